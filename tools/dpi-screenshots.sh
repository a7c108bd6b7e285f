#!/bin/sh
# Screenshots of KELVOimport.exe at 96, 144 and 192 DPI, for a person to look
# at: the import, settings and failed documents pages at each DPI, as ui_dpi_tests shows
# them, taken with ImageMagick's import from the X screen Wine draws on (2048 x
# 1536, so that the window fits at 192 DPI). The DPI the prefix had is restored.
# usage: tools/dpi-screenshots.sh [build dir]     (default build/win64)
# The pictures: <build dir>/dpi-shots/kelvo-<dpi>-<page>.png
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=${1:-build/win64}
. "$HERE/wine-env.sh"
KELVO_SCREEN=2048x1536x24 in_xvfb "$0" "$@"
TESTS="$BUILD_DIR_ABS/tests/ui_dpi_tests.exe"
[ -f "$TESTS" ] || { echo "missing $TESTS: build first (make build64)" >&2; exit 1; }
start_wine_session
. "$KELVO_PROJECT/tests/app/ui/dpi-session.sh"
SHOTS="$BUILD_DIR_ABS/dpi-shots"
mkdir -p "$SHOTS"

saved=$(session_dpi_value)
for dpi in 96 144 192; do
    set_session_dpi "$dpi"
    out="$SHOTS/run-$dpi.txt"
    KELVO_UI_DPI=$dpi KELVO_UI_HOLD_SECONDS=4 "$WINE" "$TESTS" >"$out" 2>&1 &
    run=$!
    for page in import settings failed; do
        tries=0
        until grep -q "^hold $page" "$out" 2>/dev/null; do
            tries=$((tries + 1))
            [ $tries -le 600 ] && kill -0 $run 2>/dev/null || break
            sleep 0.1
        done
        sleep 1
        import -window root "$SHOTS/kelvo-$dpi-$page.png"
        echo "$SHOTS/kelvo-$dpi-$page.png"
    done
    wait $run || echo "ui_dpi_tests failed at $dpi DPI, see $out"
done
set_session_dpi "$saved"
end_wine_session
