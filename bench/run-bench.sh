#!/bin/sh
# Runs a benchmark of a build folder under Wine and prints its table.
# usage: bench/run-bench.sh <build dir> [import_bench arguments]
#   e.g. bench/run-bench.sh build/win64 --sizes 100,1000,5000 --kb 100
# usage: bench/run-bench.sh <build dir> --activity [activity_bench arguments]
#   e.g. bench/run-bench.sh build/win64 --activity --lines 100000 [--shown]
#   (the activity view needs a display: it runs inside Xvfb with a window manager)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build dir> [--sizes a,b,c] [--kb n] [--dir folder]"; \
                  echo "       $0 <build dir> --activity [--lines n] [--shown]"; exit 2; }
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$1; shift
. "$HERE/tools/wine-env.sh"

if [ "${1:-}" = --activity ]; then
    shift
    BENCH=activity_bench.exe
    in_xvfb "$0" "$BUILD_DIR" --activity "$@"
    start_wine_session
else
    BENCH=import_bench.exe
    in_wine_root "$0" "$BUILD_DIR" "$@"
    # Wine's background services first, so that they do not hold our output open.
    start_wine_server
fi
rc=0
( cd "$BUILD_DIR_ABS/bench" && $WINE ./$BENCH "$@" ) || rc=$?
end_wine_session
exit $rc
