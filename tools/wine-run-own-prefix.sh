#!/bin/sh
# Runs a Windows program for ctest like wine-run-captured.sh, but with a Wine
# server and registry of its own: for a program run under another locale than
# the suite's. Wine takes each process's user locale from LANG, while the
# formats of the user locale live in the shared registry (HKCU\Control Panel\
# International), rewritten by every process that starts under a locale other
# than the one recorded there. With one registry, a process of the suite that
# starts beside this one would set its formats back under its feet.
#
# The own prefix borrows the build prefix's drive C: (read, never written by
# such a program) and copies only the registry files, so that it costs no
# wineboot.
#   wine-run-own-prefix.sh <program> [args]
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
shared=$WINEPREFIX
own=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-prefix.XXXXXX")
trap 'WINEPREFIX="$own" "$WINESERVER" -k 2>/dev/null || true; rm -rf "$own"' EXIT
trap 'exit 130' INT TERM

cp -p "$shared"/*.reg "$shared"/.update-timestamp "$own"/
ln -s "$shared/drive_c" "$own/drive_c"
mkdir "$own/dosdevices"
ln -s ../drive_c "$own/dosdevices/c:"
ln -s / "$own/dosdevices/z:"

export WINEPREFIX="$own"
"$HERE/wine-run-captured.sh" "$@"
