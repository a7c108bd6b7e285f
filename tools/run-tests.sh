#!/bin/sh
# Runs the whole test suite of a 64-bit build folder under Wine and Xvfb.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <win64 build dir> [ctest args]"; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=$1; shift
. "$HERE/wine-env.sh"

if [ -z "${KELVO_IN_XVFB:-}" ]; then
    export KELVO_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$BUILD_DIR" "$@"
fi

# A window manager, or every hide of a top-level window costs about 2 s under Wine.
openbox >/dev/null 2>&1 &
OPENBOX=$!

# Start Wine's background services before ctest, so that they do not inherit
# ctest's output pipes.
/usr/lib/wine/wineserver -p
$WINE cmd /c exit >/dev/null 2>&1 || true
# The desktop process too: the first program that creates a window (any COM
# apartment does) would otherwise start it with that test's output pipe, and
# ctest would wait for it until the end of the run.
$WINE explorer.exe /desktop >/dev/null 2>&1 </dev/null &
$WINE cmd /c exit >/dev/null 2>&1 || true

rc=0
( cd "$BUILD_DIR_ABS" && ctest --output-on-failure -j 2 --timeout 600 "$@" ) || rc=$?

/usr/lib/wine/wineserver -k || true
kill $OPENBOX 2>/dev/null || true
exit $rc
