#!/bin/sh
# Runs the 32-bit build's console test programs one after another under
# tools/qemu-i386-run.sh, for a machine whose processor offers no 32-bit code
# segment (where `make test` skips the 32-bit suite):
#
#   tools/qemu-i386-tests.sh build/win32
#
# Not part of `make test`: the first run makes the emulation's Debian root
# (several minutes), then the programs take two to three minutes together. The
# programs that need a display (activity view, ui_*, setup, the multi-instance
# drivers) cannot run there. Left out: the crash cases that touch address 0,
# since under the emulation Wine learns no fault's kind and reports an illegal
# instruction where Windows reports an access violation. Run as root.
set -u
[ $# -eq 1 ] || { echo "usage: $0 <32-bit build dir>" >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
TESTS=$1/tests

PROGRAMS="import_tests fault_tests archive_sim_tests platform_tests boundary_tests support_settings_tests
support_autostart_tests log_tests warning_tests theme_tests site_check_tests watch_folder_rules_tests"

failed=""
for program in $PROGRAMS; do
    case $program in
        support_settings_tests) left_out='Anywhere/Crash.EndsTheProcessWithTheCodeAndOneLogLine/*' ;;
        *) left_out= ;;
    esac
    echo "=== $program${left_out:+ (without $left_out)}"
    log=$(mktemp)
    "$HERE/qemu-i386-run.sh" "$TESTS/$program.exe" ${left_out:+"--gtest_filter=-$left_out"} >"$log" 2>&1
    rc=$?
    grep -E '^\[  (PASSED|FAILED) ' "$log" | sort -u
    [ $rc -eq 0 ] || { failed="$failed $program"; tail -40 "$log"; }
    rm -f "$log"
done
if [ -n "$failed" ]; then
    echo "FAILED under qemu-i386:$failed"
    exit 1
fi
echo "All 32-bit console test programs passed under qemu-i386."
