# Sourced: the pieces every script that runs Wine shares, and only functions
# (tools/wine-env.sh sources it with the environment they expect: WINE,
# WINESERVER, WINEPREFIX; scripts that ctest runs find those set already).
#   wine_path                   a Unix path as Windows programs under Wine name it
#   in_xvfb                     the calling script again inside a virtual display
#   start_window_manager        the window manager of that display
#   start_wine_server, start_wine_desktop, start_wine_session, end_wine_session
#   runs_here                   whether a build's programs can run on this machine
#   record_sound_into           what is played goes into a file

# The Windows path of a Unix path: Wine's drive Z: is the Unix root.
#   wine_path <unix path>
wine_path() {
    printf 'Z:%s\n' "$1" | tr / '\\'
}

# Runs the calling script again inside a virtual X display (Xvfb), unless it
# already runs in one; KELVO_SCREEN sets its size (default 1024x768x24). Wine
# runs in the root of tools/wine-root.sh: the script enters it first.
#   in_xvfb "$0" <its arguments>
in_xvfb() {
    in_wine_root "$@"
    if [ -z "${KELVO_IN_XVFB:-}" ]; then
        export KELVO_IN_XVFB=1
        exec xvfb-run -a -s "-screen 0 ${KELVO_SCREEN:-1024x768x24}" "$@"
    fi
}

# A window manager for the display: without one every hide or destroy of a
# top-level window costs about 2 s under Wine, which waits for a manager that
# never answers. end_wine_session (or stop_window_manager) ends it.
start_window_manager() {
    openbox >/dev/null 2>&1 &
    KELVO_OPENBOX=$!
}

stop_window_manager() {
    [ -z "${KELVO_OPENBOX:-}" ] || kill "$KELVO_OPENBOX" 2>/dev/null || true
    KELVO_OPENBOX=
}

# Wine's background services, kept running between programs, on a made prefix.
# The prefix is made first: a server started before it exists makes a prefix
# without the 32-bit system folder (syswow64), where no 32-bit program starts.
start_wine_server() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$WINE" wineboot -i >/dev/null 2>&1 || true
        "$WINESERVER" -w
    fi
    "$WINESERVER" -p || true  # already running is fine
    "$WINE" cmd /c exit >/dev/null 2>&1 || true
}

# Wine's desktop process, started before any program with windows so that it
# does not inherit that program's output pipes: ctest waits for whoever holds
# them (the first program that creates a window, as any COM apartment does,
# would otherwise start it).
start_wine_desktop() {
    "$WINE" explorer.exe /desktop >/dev/null 2>&1 </dev/null &
    "$WINE" cmd /c exit >/dev/null 2>&1 </dev/null || true
}

# A Wine session for programs with windows, inside the virtual display: the
# window manager, Wine's background services and the desktop process.
start_wine_session() {
    start_window_manager
    start_wine_server
    start_wine_desktop
}

end_wine_session() {
    "$WINESERVER" -k || true
    stop_window_manager
}

# Whether the programs of a build folder can run on this machine, asked of its
# platform_tests.exe (with Wine's server running). A 32-bit build runs in Wine's
# WoW64 mode, which needs the processor's 32-bit code segment; some virtual
# machines' kernels offer none, and there no 32-bit program starts at all. A
# 64-bit build, or one without that program, counts as runnable.
#   runs_here <build dir>
runs_here() {
    probe="$1/tests/platform_tests.exe"
    [ -f "$probe" ] || return 0
    i686-w64-mingw32-objdump -f "$probe" 2>/dev/null | grep -q "file format pei-i386" || return 0
    "$WINE" "$probe" --gtest_list_tests >/dev/null 2>&1
}

# ALSA's default device becomes a file device that records what is played into
# <wav> (through the null device: no sound card needed); /dev/null keeps nothing.
#   record_sound_into <configuration file> <wav>
record_sound_into() {
    mkdir -p "$(dirname "$1")"
    sed "s|@KELVO_SOUND_WAV@|$2|" "$KELVO_PROJECT/tools/asound-record.conf.in" >"$1"
    export ALSA_CONFIG_PATH="$1"
}
