# Sourced with BUILD_DIR set: the Wine environment of that build folder, as the tests and the demo use it.
BUILD_DIR_ABS=$(cd "$BUILD_DIR" && pwd)
export WINEPREFIX="$BUILD_DIR_ABS/wineprefix"
export WINEDEBUG=-all
# No menu builder: it reads every saved shortcut in the background and races with cleanups.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINE=/usr/lib/wine/wine64
# The practice's locale.
export LANG=de_DE.UTF-8
export LC_ALL=de_DE.UTF-8
mkdir -p "$WINEPREFIX"

# Runs the calling script again inside Xvfb, unless it already runs there:
#   in_xvfb "$0" <its arguments>
in_xvfb() {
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
    /usr/lib/wine/wineserver -p || true  # already running is fine
    $WINE cmd /c exit >/dev/null 2>&1 || true
    $WINE explorer.exe /desktop >/dev/null 2>&1 </dev/null &
    $WINE cmd /c exit >/dev/null 2>&1 || true
}

end_wine_session() {
    /usr/lib/wine/wineserver -k || true
    [ -z "${KELVO_OPENBOX:-}" ] || kill "$KELVO_OPENBOX" 2>/dev/null || true
}
