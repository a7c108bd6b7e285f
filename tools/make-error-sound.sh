#!/bin/sh
# Synthesises the error sound app/error.mp3: two short descending tones with a
# soft attack and decay, about 0.6 s. Needs sox and lame. Run once; the result
# is committed and shipped beside the program.
set -eu
OUT=${1:-"$(cd "$(dirname "$0")/.." && pwd)/app/error.mp3"}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
sox -n -r 44100 -c 1 "$TMP/a.wav" synth 0.22 sine 880 sine 1320 remix 1,2 fade q 0.01 0.22 0.08 vol 0.5
sox -n -r 44100 -c 1 "$TMP/b.wav" synth 0.34 sine 660 sine 990 remix 1,2 fade q 0.01 0.34 0.18 vol 0.5
sox -n -r 44100 -c 1 "$TMP/gap.wav" trim 0 0.04
sox "$TMP/a.wav" "$TMP/gap.wav" "$TMP/b.wav" -c 2 "$TMP/error.wav" norm -3
lame --quiet -b 64 "$TMP/error.wav" "$OUT"
echo "$OUT"
