#!/bin/sh
# The package for the practice: dist/KELVOimport-<version>-win32.zip with the
# 32-bit program, the error sound and the German guide. The stand-in archive
# library is not part of it: the practice uses the maker's KelvoEdaUtils.dll.
#
# usage: tools/make-dist.sh [build root]      (default: build)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${1:-build}
case "$BUILD_ROOT" in /*) ;; *) BUILD_ROOT="$ROOT/$BUILD_ROOT" ;; esac
W32="$BUILD_ROOT/win32"

. "$ROOT/tools/version.sh"
VERSION=$(kelvo_version "$ROOT")
[ -n "$VERSION" ] || { echo "no version in app/version.h" >&2; exit 1; }

EXE="$W32/KELVOimport.exe"
[ -f "$EXE" ] && [ -f "$W32/error.mp3" ] || { echo "missing $EXE or error.mp3: build first (make build32)" >&2; exit 1; }
# Shipped is the 32-bit program: the practice's archive library is a 32-bit DLL.
i686-w64-mingw32-objdump -f "$EXE" | grep -q "file format pei-i386" || { echo "$EXE is not a 32-bit program" >&2; exit 1; }

NAME="KELVOimport-$VERSION"
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
mkdir "$STAGE/$NAME"
cp "$EXE" "$W32/error.mp3" "$STAGE/$NAME/"
# The guide for Windows' editor: UTF-8 with byte-order mark, CR LF.
{ printf '\357\273\277'; sed -e "s/@VERSION@/$VERSION/" -e 's/$/\r/' "$ROOT/app/dist/LIESMICH.txt"; } > "$STAGE/$NAME/LIESMICH.txt"

mkdir -p "$ROOT/dist"
ZIP="$ROOT/dist/$NAME-win32.zip"
rm -f "$ZIP"
(cd "$STAGE" && zip -q -X -r "$ZIP" "$NAME")
unzip -l "$ZIP"
echo "$ZIP"
# The program in the package is the file the tests of $W32 ran: the same SHA-256.
echo "SHA-256 KELVOimport.exe: $(sha256sum "$EXE" | cut -d' ' -f1)"
echo "SHA-256 $(basename "$ZIP"): $(sha256sum "$ZIP" | cut -d' ' -f1)"
