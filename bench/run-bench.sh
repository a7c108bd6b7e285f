#!/bin/sh
# Runs a benchmark of one or more build folders under Wine and prints its tables.
# usage: bench/run-bench.sh <build dir> [<build dir>...] [import_bench arguments]
#   e.g. bench/run-bench.sh build/win64 build/win32 --sizes 100,1000,5000 --kb 100
#   (--flush-records: each size once more with every claim record flushed to disk)
#   With several build folders (the 64- and the 32-bit build, say) the import
#   benchmark runs in each, one after the other, and ends with their own work
#   per document against the copy+delete baseline side by side.
# usage: bench/run-bench.sh <build dir> --activity [activity_bench arguments]
#   e.g. bench/run-bench.sh build/win64 --activity --lines 100000 [--shown]
#   (the activity view needs a display: it runs inside Xvfb with a window manager)
# usage: bench/run-bench.sh <build dir> --startup [startup_bench arguments]
#   e.g. bench/run-bench.sh build/win64 --startup --runs 5 --filed 100000
#   (the real program's start, first day against after a year; inside Xvfb too)
# usage: bench/run-bench.sh <build dir> --history 0,10000,100000 [--history-docs 200]
#   (the import pass's own work with that many documents filed before, directly
#   in "erfolgreich importiert" and by month)
# usage: bench/run-bench.sh <build dir> --failed-history 0,1000,5000 [--history-docs 200]
#   (the same with that many failed documents and their reasons kept, the
#   reasons in their own folder and beside the claims as versions before kept them)
# A 32-bit build runs in Wine's WoW64 mode through the same wine64 launcher.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build dir> [<build dir>...] [--sizes a,b,c] [--kb n] [--dir folder] [--flush-records]"; \
                  echo "       $0 <build dir> [--history 0,10000,100000] [--history-docs n]"; \
                  echo "       $0 <build dir> [--failed-history 0,1000,5000] [--history-docs n]"; \
                  echo "       $0 <build dir> --activity [--lines n] [--shown]"; \
                  echo "       $0 <build dir> --startup [--runs n] [--filed n] [--reasons n] [--journal-kb n] [--watch-s n]"; exit 2; }
HERE=$(cd "$(dirname "$0")/.." && pwd)

if [ "${2:-}" = --startup ]; then
    BUILD_DIR=$1; shift 2
    . "$HERE/tools/wine-env.sh"
    in_xvfb "$0" "$BUILD_DIR" --startup "$@"
    # The program plays no sound here; ALSA gets the null device.
    record_sound_into "$BUILD_DIR_ABS/startup-sound/asound.conf" /dev/null
    start_wine_session
    rc=0
    ( cd "$BUILD_DIR_ABS/bench" && $WINE ./startup_bench.exe "$@" ) || rc=$?
    end_wine_session
    exit $rc
fi

if [ "${2:-}" = --activity ]; then
    BUILD_DIR=$1; shift 2
    . "$HERE/tools/wine-env.sh"
    in_xvfb "$0" "$BUILD_DIR" --activity "$@"
    start_wine_session
    rc=0
    ( cd "$BUILD_DIR_ABS/bench" && $WINE ./activity_bench.exe "$@" ) || rc=$?
    end_wine_session
    exit $rc
fi

if [ -z "${KELVO_IN_ROOT:-}" ]; then
    # Into the Wine root first, with the build folders named on the command line.
    BUILD_DIR=$1
    . "$HERE/tools/wine-env.sh"
    in_wine_root "$0" "$@"
fi
BUILDS=
while [ $# -ge 1 ] && [ "${1#--}" = "$1" ]; do BUILDS="$BUILDS $1"; shift; done
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
rc=0
for BUILD_DIR in $BUILDS; do
    . "$HERE/tools/wine-env.sh"
    echo "== $BUILD_DIR"
    # Wine's background services first, so that they do not hold our output open.
    start_wine_server
    echo 1 >"$OUT/rc"
    # The tables as they come; the ratio lines are kept for the end.
    ( cd "$BUILD_DIR_ABS/bench" && { brc=0; $WINE ./import_bench.exe "$@" || brc=$?; echo $brc >"$OUT/rc"; } ) |
        tee "$OUT/run" | grep -av '^ratio ' || true
    brc=$(cat "$OUT/rc")
    [ "$brc" -eq 0 ] || rc=$brc
    end_wine_session
    echo
    if grep -aq '^ratio ' "$OUT/run"; then
        grep -a '^ratio ' "$OUT/run" | sed "s|^ratio |$(basename "$BUILD_DIR")\||" >>"$OUT/ratios"
    elif [ "$brc" -eq 0 ]; then
        :  # a run without ratio lines (--history, --failed-history): its tables say it all
    else
        echo "$(basename "$BUILD_DIR")|no result (import_bench exit code $brc)|||||" >>"$OUT/ratios"
    fi
done

# Own work per document against the copy+delete baseline of the same run, and the
# file-system calls per document, the builds side by side.
[ -f "$OUT/ratios" ] || exit $rc
awk -F'|' '
    $2 ~ /^no result/ { missing[++nm] = $1 ": " $2; next }
    { build = $1; pass = $2
      if (!(build in hasBuild)) { hasBuild[build] = 1; builds[++nb] = build }
      if (!(pass in hasPass)) { hasPass[pass] = 1; passes[++np] = pass }
      cell[build, pass] = sprintf("%6s %6s %6s %6s", $3, $4, $5, $6) }
    END {
      for (m = 1; m <= nm; m++) print missing[m]
      if (nb == 0) exit
      printf "own work / copy+delete baseline, ms per document; file-system calls per document\n%-20s", ""
      for (b = 1; b <= nb; b++) printf " | %-27s", builds[b] ": own  base ratio  calls"
      printf "\n"
      for (q = 1; q <= np; q++) {
        printf "%-20s", passes[q]
        for (b = 1; b <= nb; b++) printf " | %-27s", cell[builds[b], passes[q]]
        printf "\n"
      }
    }' "$OUT/ratios"
exit $rc
