#!/bin/sh
# Runs ui_dpi_tests at 96, 144 and 192 DPI. Wine 10 takes the DPI from the value
# LogPixels of HKCU\Control Panel\Desktop (winecfg's screen resolution; without
# it from HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts),
# each program when it starts, and the monitors' DPI once per session, from the
# program that first lists the displays. So every DPI needs a session of its
# own: the Wine session of this prefix is started again for each, and once more
# at the end with the value it had. Runs alone (RUN_SERIAL): any other program
# would see the changed DPI.
# usage: dpi-tests.sh <ui_dpi_tests.exe>
set -eu
TESTS=$1
WINE=${WINE:?run through tools/run-tests.sh, which sets up the Wine environment}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../../tools/wine-session.sh"
. "$HERE/dpi-session.sh"

saved=$(session_dpi_value)
trap 'set_session_dpi "$saved"' EXIT
rc=0
for dpi in 96 144 192; do
    echo "=== $dpi DPI"
    set_session_dpi "$dpi"
    KELVO_UI_DPI=$dpi "$WINE" "$TESTS" || rc=1
done
exit $rc
