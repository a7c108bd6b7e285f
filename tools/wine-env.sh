# Sourced with BUILD_DIR set: the Wine environment of that build folder, as the
# tests, the demo, the soak and the benchmarks use it. Every Wine run happens in
# the Debian 13 root of tools/wine-root.sh: a script calls in_wine_root (or
# in_xvfb, which enters the root first) before it runs Wine.
BUILD_DIR_ABS=$(cd "$BUILD_DIR" && pwd)
KELVO_PROJECT=$(cd "$(dirname "$0")" && pwd)
while [ ! -f "$KELVO_PROJECT/tools/wine-root.sh" ] && [ "$KELVO_PROJECT" != / ]; do
    KELVO_PROJECT=$(dirname "$KELVO_PROJECT")
done
. "$KELVO_PROJECT/tools/wine-root.sh"
export WINEPREFIX="$BUILD_DIR_ABS/wineprefix"
export WINEDEBUG=${KELVO_WINEDEBUG:--all}
# No menu builder: it reads every saved shortcut in the background and races with cleanups.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
# The practice's locale.
export LANG=de_DE.UTF-8
export LC_ALL=de_DE.UTF-8
mkdir -p "$WINEPREFIX"

# Runs the calling script again inside Xvfb, unless it already runs there:
#   in_xvfb "$0" <its arguments>
in_xvfb() {
    in_wine_root "$@"
    if [ -z "${KELVO_IN_XVFB:-}" ]; then
        export KELVO_IN_XVFB=1
        exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
    fi
}

# A Wine session for programs with windows, inside Xvfb: a window manager (or
# every hide of a top-level window costs about 2 s under Wine), then Wine's
# background services and the desktop process, started before any test so that
# they do not inherit a test's output pipes (ctest would wait for them until the
# end of the run: the first program that creates a window, as any COM apartment
# does, would otherwise start the desktop process).
start_wine_session() {
    openbox >/dev/null 2>&1 &
    KELVO_OPENBOX=$!
    start_wine_server
    $WINE explorer.exe /desktop >/dev/null 2>&1 </dev/null &
    $WINE cmd /c exit >/dev/null 2>&1 || true
}

# Wine's background services, kept running between programs, on a made prefix.
# The prefix is made first: a server started before it exists makes a prefix
# without the 32-bit system folder (syswow64), where no 32-bit program starts.
start_wine_server() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        $WINE wineboot -i >/dev/null 2>&1 || true
        "$WINESERVER" -w
    fi
    "$WINESERVER" -p || true  # already running is fine
    $WINE cmd /c exit >/dev/null 2>&1 || true
}

# ALSA's default device becomes a file device that records what is played into
# <wav> (through the null device: no sound card needed); /dev/null keeps nothing.
#   record_sound_into <configuration file> <wav>
record_sound_into() {
    sed "s|@KELVO_SOUND_WAV@|$2|" "$KELVO_PROJECT/tools/asound-record.conf.in" >"$1"
    export ALSA_CONFIG_PATH="$1"
}

end_wine_session() {
    "$WINESERVER" -k || true
    [ -z "${KELVO_OPENBOX:-}" ] || kill "$KELVO_OPENBOX" 2>/dev/null || true
}
