#!/bin/sh
# Runs a Windows program under Wine for ctest (the builds' emulator). Its output
# goes through a file, so that a Wine helper process that outlives the program
# (a console host, say) cannot keep ctest's output pipe open and the test from
# ending.
out=$(mktemp)
rc=0
/usr/lib/wine/wine64 "$@" >"$out" 2>&1 </dev/null || rc=$?
cat "$out"
rm -f "$out"
exit $rc
