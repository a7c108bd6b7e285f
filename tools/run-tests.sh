#!/bin/sh
# Runs the whole test suite of a build folder under Wine and Xvfb.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build dir> [ctest args]"; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=$1; shift
. "$HERE/wine-env.sh"

in_xvfb "$0" "$BUILD_DIR" "$@"
start_wine_session

rc=0
( cd "$BUILD_DIR_ABS" && ctest --output-on-failure -j 2 --timeout 600 "$@" ) || rc=$?

end_wine_session
exit $rc
