#!/bin/sh
# Runs the import benchmark of a 64-bit build folder under Wine and prints its table.
# usage: bench/run-bench.sh <win64 build dir> [import_bench arguments]
#   e.g. bench/run-bench.sh build/win64 --sizes 100,1000,5000 --kb 100
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <win64 build dir> [--sizes a,b,c] [--kb n] [--dir folder]"; exit 2; }
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$1; shift
. "$HERE/tools/wine-env.sh"

# Wine's background services first, so that they do not hold our output open.
/usr/lib/wine/wineserver -p || true  # already running is fine
$WINE cmd /c exit >/dev/null 2>&1 || true
rc=0
( cd "$BUILD_DIR_ABS/bench" && $WINE ./import_bench.exe "$@" ) || rc=$?
/usr/lib/wine/wineserver -k || true
exit $rc
