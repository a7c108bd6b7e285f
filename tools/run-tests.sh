#!/bin/sh
# Runs the whole test suite of a build folder (32- or 64-bit) under Wine and Xvfb,
# in the Wine root of tools/wine-root.sh.
# usage: tools/run-tests.sh <build dir> [ctest args]
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build dir> [ctest args]"; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=$1; shift
. "$HERE/wine-env.sh"

in_xvfb "$0" "$BUILD_DIR" "$@"
start_wine_session

# On a machine that runs no 32-bit code, the suite of a 32-bit build cannot run.
if ! runs_here "$BUILD_DIR_ABS"; then
    end_wine_session
    echo "*** $BUILD_DIR: this machine cannot execute 32-bit x86 code (no 32-bit program starts under Wine here)."
    echo "*** The 32-bit suite is NOT run. KELVO_REQUIRE_32BIT=1 makes this an error."
    echo "*** Only its checks that start no Windows program run (label host):"
    rc=0
    ( cd "$BUILD_DIR_ABS" && ctest --output-on-failure -L host "$@" ) || rc=$?
    [ "${KELVO_REQUIRE_32BIT:-0}" = 1 ] && exit 1
    exit $rc
fi

echo "Testing $BUILD_DIR_ABS/KELVOimport.exe, SHA-256 $(sha256sum "$BUILD_DIR_ABS/KELVOimport.exe" | cut -d' ' -f1)"
rc=0
( cd "$BUILD_DIR_ABS" && ctest --output-on-failure -j 2 --timeout 600 "$@" ) || rc=$?

end_wine_session
exit $rc
