#!/bin/sh
# Several KELVOimport.exe of a build folder on one watch folder, under Wine and
# Xvfb (tests/soak/MultiDriver.cpp says what is checked). Not part of `make
# test` (the suite runs a smaller version); `make soak-multi [MULTI_DOCS=2000]`.
# The same documents (one seed) go through one instance alone, then two and
# three instances with one of them killed and started again half-way; then two
# instances start at the same moment on MULTI_PRELOADED documents already there,
# and one instance alone on the same.
# usage: tests/soak/run-multi.sh <build dir> [documents] [preloaded]
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build dir> [documents] [preloaded]"; exit 2; }
HERE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=$1
DOCS=${2:-2000}
PRELOADED=${3:-500}
. "$HERE/tools/wine-env.sh"

in_xvfb "$0" "$@"
start_wine_session

rc=0
WINE_LOG="$BUILD_DIR_ABS/multi-wine.log"
run() {
    ( cd "$BUILD_DIR_ABS/tests" && $WINE ./multi_driver.exe "$@" 2>>"$WINE_LOG" ) || rc=1
    echo
}
: >"$WINE_LOG"
run --instances 1 --docs "$DOCS"
run --instances 2 --docs "$DOCS" --kill
run --instances 3 --docs "$DOCS" --kill
run --instances 1 --preloaded "$PRELOADED"
run --instances 2 --preloaded "$PRELOADED"
grep -v -e "GStreamer" -e "^$" "$WINE_LOG" | tail -n 20 >&2 || true

end_wine_session
exit $rc
