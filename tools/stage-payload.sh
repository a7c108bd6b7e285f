#!/bin/sh
# What the practice gets, in one folder: the program, the error sound and the
# German guide (UTF-8 with byte-order mark and CR LF, for Windows' editor).
# Used for the zip and the setup program alike.
#
# usage: tools/stage-payload.sh <program build dir> <version> <dest folder>
set -eu
[ $# -eq 3 ] || { echo "usage: $0 <program build dir> <version> <dest folder>" >&2; exit 2; }
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$1 VERSION=$2 DEST=$3

[ -f "$BUILD_DIR/KELVOimport.exe" ] && [ -f "$BUILD_DIR/error.mp3" ] || {
    echo "missing $BUILD_DIR/KELVOimport.exe or error.mp3: build first" >&2; exit 1; }
mkdir -p "$DEST"
cp "$BUILD_DIR/KELVOimport.exe" "$BUILD_DIR/error.mp3" "$DEST/"
{ printf '\357\273\277'; sed -e "s/@VERSION@/$VERSION/g" -e 's/$/\r/' "$ROOT/app/dist/LIESMICH.txt"; } > "$DEST/LIESMICH.txt"
