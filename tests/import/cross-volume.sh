#!/bin/sh
# Runs the CrossVolume cases of import_tests with the two sorting folders on other
# volumes than the watch folder: "erfolgreich importiert" on /dev/shm, and
# "fehlerhafte Dateien" on a tiny tmpfs that is full (when we may mount, as root).
# usage: cross-volume.sh <import_tests.exe>
set -eu
TESTS=$1
WINE=${WINE:?run through tools/run-tests.sh, which sets up the Wine environment}
. "$(dirname "$0")/../../tools/wine-session.sh"

base=$(mktemp -d /tmp/kelvo-xv.XXXXXX)
shm=$(mktemp -d /dev/shm/kelvo-xv.XXXXXX)
full=""
cleanup() {
    [ -n "$full" ] && umount "$full" 2>/dev/null || true
    rm -rf "$base" "$shm"
    [ -n "$full" ] && rmdir "$full" 2>/dev/null || true
}
trap cleanup EXIT

mkdir -p "$base/watch" "$shm/ok"
ln -s "$shm/ok" "$base/watch/erfolgreich importiert"
if [ "$(id -u)" = 0 ] && full=$(mktemp -d /tmp/kelvo-full.XXXXXX) && mount -t tmpfs -o size=64k tmpfs "$full"; then
    # Leave almost no room: a document of a few KB no longer fits.
    dd if=/dev/zero of="$full/fuell.bin" bs=4k count=15 2>/dev/null || true
    ln -s "$full" "$base/watch/fehlerhafte Dateien"
    export KELVO_XV_FULL=1
else
    full=""
    mkdir -p "$shm/err"
    ln -s "$shm/err" "$base/watch/fehlerhafte Dateien"
fi

KELVO_XV_WATCH=$(wine_path "$base/watch")
export KELVO_XV_WATCH
"$WINE" "$TESTS" --gtest_filter='CrossVolume*' --gtest_also_run_disabled_tests
