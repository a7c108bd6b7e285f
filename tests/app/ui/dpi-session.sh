# Sourced after tools/wine-session.sh: the DPI of this prefix's Wine session
# (WINE, WINESERVER, WINEPREFIX set by tools/wine-env.sh).

DPI_KEY='HKCU\Control Panel\Desktop'

# The value LogPixels now holds (decimal), empty when there is none.
session_dpi_value() {
    value=$("$WINE" reg query "$DPI_KEY" /v LogPixels 2>/dev/null </dev/null | tr -d '\r' |
        awk '$1 == "LogPixels" { print $3 }')
    [ -z "$value" ] || echo $((value))
}

# Sets LogPixels (removes it when empty) and starts the session again with it:
# Wine's background services and the desktop process, none holding the
# caller's output (ctest waits for whoever does).
set_session_dpi() {
    if [ -n "$1" ]; then
        "$WINE" reg add "$DPI_KEY" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 </dev/null
    else
        "$WINE" reg delete "$DPI_KEY" /v LogPixels /f >/dev/null 2>&1 </dev/null || true
    fi
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    "$WINESERVER" -p >/dev/null 2>&1 </dev/null
    start_wine_desktop
}
