#!/bin/sh
# The soak: KELVOimport.exe of a 64-bit build folder under Wine and Xvfb, fed
# thousands of documents by tests/soak/SoakDriver.cpp (see there for what it
# checks). Not part of `make test`; `make soak BUILD=<root> [SOAK_ARGS=...]`.
# usage: tests/soak/run-soak.sh <win64 build dir> [--docs 20000] [--seed 1] [--checkpoints 8] [--sound]
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <win64 build dir> [--docs n] [--seed n] [--checkpoints n] [--sound]"; exit 2; }
HERE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=$1; shift
. "$HERE/tools/wine-env.sh"

if [ -z "${KELVO_IN_XVFB:-}" ]; then
    export KELVO_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$BUILD_DIR" "$@"
fi

# A window manager, or every hide of a top-level window costs about 2 s under Wine.
openbox >/dev/null 2>&1 &
OPENBOX=$!

# The error sound plays into ALSA's null device: no sound card needed, nothing recorded.
SOUND_DIR="$BUILD_DIR_ABS/soak-sound"
mkdir -p "$SOUND_DIR"
cat > "$SOUND_DIR/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type plug slave { pcm "null" format S16_LE rate 44100 channels 2 } }
CONF
export ALSA_CONFIG_PATH="$SOUND_DIR/asound.conf"

# Without --sound the program runs without the error sound (error.mp3 absent):
# Wine's MCI driver for MPEG is switched off too, since under Wine 8 every
# failed attempt to open the sound through it keeps a thread, an event and a
# completion port for good, which would hide a leak of the program's own.
case " $* " in
    *" --sound "*) ;;
    *) export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mciqtz32=d" ;;
esac

# Wine's background services and desktop process first, as for the tests.
/usr/lib/wine/wineserver -p || true  # already running is fine
$WINE cmd /c exit >/dev/null 2>&1 || true
$WINE explorer.exe /desktop >/dev/null 2>&1 </dev/null &
$WINE cmd /c exit >/dev/null 2>&1 || true

rc=0
# Wine and GStreamer chatter of the program goes to a file; the rest is shown after the run.
WINE_LOG="$BUILD_DIR_ABS/soak-wine.log"
( cd "$BUILD_DIR_ABS/tests" && $WINE ./soak_driver.exe "$@" 2>"$WINE_LOG" ) || rc=$?
grep -v -e "GStreamer" -e "^$" "$WINE_LOG" | tail -n 20 >&2 || true

/usr/lib/wine/wineserver -k || true
kill $OPENBOX 2>/dev/null || true
exit $rc
