#!/bin/sh
# The soak: KELVOimport.exe of a build folder under Wine and Xvfb, fed
# thousands of documents by tests/soak/SoakDriver.cpp (see there for what it
# checks). Not part of `make test`; `make soak BUILD=<root> [SOAK_ARGS=...]`.
# usage: tests/soak/run-soak.sh <build dir> [--docs 20000] [--seed 1] [--checkpoints 8] [--sound] [--keep-view] [--by-month]
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build dir> [--docs n] [--seed n] [--checkpoints n] [--sound] [--keep-view] [--by-month]"; exit 2; }
HERE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=$1; shift
. "$HERE/tools/wine-env.sh"

in_xvfb "$0" "$BUILD_DIR" "$@"

# The error sound plays into ALSA's null device: no sound card needed, nothing recorded.
record_sound_into "$BUILD_DIR_ABS/soak-sound/asound.conf" /dev/null

# Without --sound the program runs without the error sound (error.mp3 absent):
# Wine's MCI driver for MPEG is switched off too, since under Wine 8 every
# failed attempt to open the sound through it keeps a thread, an event and a
# completion port for good, which would hide a leak of the program's own.
case " $* " in
    *" --sound "*) ;;
    *) export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mciqtz32=d" ;;
esac

start_wine_session

rc=0
# Wine and GStreamer chatter of the program goes to a file; the rest is shown after the run.
WINE_LOG="$BUILD_DIR_ABS/soak-wine.log"
( cd "$BUILD_DIR_ABS/tests" && $WINE ./soak_driver.exe "$@" 2>"$WINE_LOG" ) || rc=$?
grep -v -e "GStreamer" -e "^$" "$WINE_LOG" | tail -n 20 >&2 || true

end_wine_session
exit $rc
