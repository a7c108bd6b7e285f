#!/bin/sh
# The probe: KELVOimport.exe of a build folder under Wine and Xvfb files a batch
# through a slow stand-in archive while bench/ProbeDriver.cpp asks its
# window for an answer every few milliseconds. Not part of `make test`;
# `make probe [PROBE_ARGS=...]`. A 32-bit build is skipped where this machine
# runs no 32-bit code.
# KELVO_PROBE_SHOT=<seconds>: a screenshot that long after the start, mid-batch,
# into <build dir>/probe-shot.png (to see that the window paints meanwhile).
# usage: bench/run-probe.sh <build dir> [--docs 300] [--delay 50] [--interval 50]
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build dir> [--docs n] [--delay ms] [--interval ms]"; exit 2; }
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$1; shift
. "$HERE/tools/wine-env.sh"

in_xvfb "$0" "$BUILD_DIR" "$@"

# No alert sounds in this batch; ALSA gets the null device all the same.
record_sound_into "$BUILD_DIR_ABS/soak-sound/asound.conf" /dev/null

start_wine_session
if ! runs_here "$BUILD_DIR_ABS"; then
    end_wine_session
    echo "probe: $BUILD_DIR: this machine cannot execute 32-bit x86 code; no result."
    exit 0
fi

rc=0
WINE_LOG="$BUILD_DIR_ABS/probe-wine.log"
echo "probe: $BUILD_DIR_ABS/KELVOimport.exe"
if [ -n "${KELVO_PROBE_SHOT:-}" ]; then
    ( sleep "$KELVO_PROBE_SHOT"; import -window root "$BUILD_DIR_ABS/probe-shot.png" ) &
fi
( cd "$BUILD_DIR_ABS/bench" && $WINE ./probe_driver.exe "$@" 2>"$WINE_LOG" ) || rc=$?
grep -v -e "GStreamer" -e "^$" "$WINE_LOG" | tail -n 20 >&2 || true

end_wine_session
exit $rc
