#!/bin/bash
# The demo behind "make run": KELVOimport.exe (the shipped 32-bit build) against
# the stand-in archive, in a demo program folder under <build>/demo, under Wine.
#
# With DISPLAY set the program opens on that display and the demo waits until
# it is closed; without, it runs for about 20 seconds under Xvfb. Then the demo
# prints the log, the sorting folders, the archive store and a screenshot path.
#
# usage: tools/demo.sh [build root]      (default: build)
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD_ROOT=${1:-build}
case "$BUILD_ROOT" in /*) ;; *) BUILD_ROOT="$ROOT/$BUILD_ROOT" ;; esac
BUILD_DIR="$BUILD_ROOT/win32"
DEMO="$BUILD_ROOT/demo"
PROGRAM="$DEMO/KELVO"          # the program folder, as a practice would set it up
SCANS="$DEMO/Scans"            # the watch folder the scanner fills
SHOT="$DEMO/screenshot.png"
HEADLESS_SECONDS=${KELVO_DEMO_SECONDS:-20}

for f in "$BUILD_DIR/KELVOimport.exe" "$BUILD_DIR/error.mp3" "$BUILD_DIR/archive-sim/KelvoEdaUtils.dll"; do
    [ -f "$f" ] || { echo "missing $f: build first (make build32 BUILD=${1:-build})" >&2; exit 1; }
done

. "$HERE/wine-env.sh"
in_wine_root "$0" "$@"

# The shipped 32-bit program; on a machine that runs no 32-bit code the 64-bit
# build of the same code, and the demo says so.
if [ -z "${KELVO_DEMO_BUILD:-}" ]; then
    KELVO_DEMO_BUILD=$BUILD_DIR
    start_wine_server
    if ! runs_here "$BUILD_DIR_ABS"; then
        echo "*** This machine cannot execute 32-bit x86 code: the demo shows the 64-bit build of the same program."
        KELVO_DEMO_BUILD="$BUILD_ROOT/win64"
    fi
    "$WINESERVER" -k || true
    export KELVO_DEMO_BUILD
fi
BUILD_DIR=$KELVO_DEMO_BUILD
. "$HERE/wine-env.sh"

if [ -z "${KELVO_IN_XVFB:-}" ]; then
    # ---- prepare the demo folder -------------------------------------------
    rm -rf "$DEMO"
    mkdir -p "$PROGRAM/Temp" "$SCANS"
    cp "$BUILD_DIR/KELVOimport.exe" "$BUILD_DIR/error.mp3" "$BUILD_DIR/archive-sim/KelvoEdaUtils.dll" "$PROGRAM/"
    # The stand-in archive's patients (Nummer;Nachname;Vorname;Geburtsdatum).
    printf '%s\r\n' \
        '# Demo-Patienten des simulierten Archivs' \
        '12345;Muster;Max;01.02.1960' \
        '4711;Beispiel;Erika;24.12.1975' \
        '20001;Schmidt;Anna;17.08.1988' > "$PROGRAM/Patienten.txt"

    # The scanned documents waiting in the watch folder.
    printf '%%PDF-1.4 Befund Max Muster\n' > "$SCANS/12345-Befund.pdf"
    printf '%%PDF-1.4 Laborwerte\n' > "$SCANS/4711-Labor.pdf"
    printf '%%PDF-1.4 Arztbrief\n' > "$SCANS/20001-Arztbrief.pdf"
    printf '%%PDF-1.4 unbekannter Patient\n' > "$SCANS/99999-Unbekannt.pdf"
    printf '%%PDF-1.4 ohne Patientennummer\n' > "$SCANS/Scan0001.pdf"
    truncate -s 51200000 "$SCANS/12345-Roentgen.pdf"   # 50 MB: too large for the archive
fi

# No display: the same script again inside a virtual one.
[ -n "${DISPLAY:-}" ] || in_xvfb "$0" "$BUILD_ROOT"

# ---- settings: watch folder and automatic start -----------------------------
start_wine_server
SCANS_WIN=$(wine_path "$SCANS")
# KELVOimport.ini as the program writes it: ANSI (cp1252), CR LF.
printf '[AppEinst]\r\n\xdcberwachungspfad=%s\r\nStartenMitWindows=False\r\nAutomUeberwachtung=True\r\nInWindowsTray=False\r\n' \
    "$SCANS_WIN" > "$PROGRAM/KELVOimport.ini"

WINELOG="$DEMO/wine.log"
: > "$WINELOG"
if [ -n "${KELVO_IN_XVFB:-}" ]; then
    # Headless: a window manager, and the sound recorded into a file instead of a sound card.
    start_window_manager
    record_sound_into "$DEMO/asound.conf" "$DEMO/sound.wav"
    echo "Starte KELVOimport.exe unter Xvfb fuer ${HEADLESS_SECONDS} Sekunden ..."
    ( cd "$PROGRAM" && "$WINE" KELVOimport.exe >>"$WINELOG" 2>&1 ) &
    sleep "$HEADLESS_SECONDS"
    import -window root "$SHOT" 2>/dev/null || SHOT=""
    # Close the window as the operator would; the program ends with it.
    "$WINE" taskkill /im KELVOimport.exe >/dev/null 2>&1 || true
    sleep 2
    end_wine_session
    wait 2>/dev/null || true
else
    echo "Starte KELVOimport.exe auf $DISPLAY. Beenden: Fenster schliessen oder Tray-Menue \"Beenden\"."
    ( cd "$PROGRAM" && "$WINE" KELVOimport.exe >>"$WINELOG" 2>&1 ) &
    APP=$!
    # A picture of the window once the first import cycle has run.
    sleep 10
    WID=$(xwininfo -name "KELVO Import App $("$HERE/version.sh")" 2>/dev/null | awk '/Window id:/ {print $4}')
    if [ -n "$WID" ]; then import -window "$WID" "$SHOT" 2>/dev/null || SHOT=""; else SHOT=""; fi
    wait "$APP" || true
fi

# ---- what happened -----------------------------------------------------------
echo
echo "=== Log: $PROGRAM/KELVOimport.log"
if [ -f "$PROGRAM/KELVOimport.log" ]; then iconv -f CP1252 -t UTF-8 "$PROGRAM/KELVOimport.log" | tr -d '\r'; else echo "(kein Log)"; fi
echo
echo "=== Überwachungsordner: $SCANS"
for d in "$SCANS" "$SCANS/erfolgreich importiert" "$SCANS/fehlerhafte Dateien"; do
    echo "--- ${d#$DEMO/}"
    [ -d "$d" ] && find "$d" -maxdepth 1 -type f -printf '%f (%s Bytes)\n' | sort
done
echo
echo "=== Archiv (simuliert): $PROGRAM/Archiv"
if [ -d "$PROGRAM/Archiv" ]; then
    (cd "$PROGRAM/Archiv" && find . -type f ! -name index.csv | sort)
    [ -f "$PROGRAM/Archiv/index.csv" ] && { echo "--- index.csv"; cat "$PROGRAM/Archiv/index.csv" | tr -d '\r'; }
else
    echo "(leer)"
fi
if [ -f "$DEMO/sound.wav" ]; then
    # The recording's header may be unfinished: read the samples as raw data.
    tail -c +45 "$DEMO/sound.wav" > "$DEMO/sound.raw"
    PEAK=$(sox -t raw -e signed -b 16 -r 44100 -c 2 "$DEMO/sound.raw" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
    rm -f "$DEMO/sound.raw"
    echo
    echo "=== Fehlerton: aufgezeichnet in $DEMO/sound.wav (maximale Amplitude ${PEAK:-?}; 0 = still)"
fi
echo
if [ -n "$SHOT" ] && [ -f "$SHOT" ]; then echo "=== Bildschirmfoto: $SHOT"; else echo "=== Kein Bildschirmfoto"; fi
echo "=== Wine-Ausgaben: $WINELOG"
