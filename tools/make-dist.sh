#!/bin/sh
# The packages for the practice: the setup program
# dist/KELVOimport-<version>-setup.exe and dist/KELVOimport-<version>-win32.zip,
# both with the 32-bit program, the error sound and the German guide. The
# stand-in archive library is not part of them: the practice uses the maker's
# KelvoEdaUtils.dll.
#
# usage: tools/make-dist.sh [build root]      (default: build)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${1:-build}
case "$BUILD_ROOT" in /*) ;; *) BUILD_ROOT="$ROOT/$BUILD_ROOT" ;; esac
W32="$BUILD_ROOT/win32"

VERSION=$("$ROOT/tools/version.sh")

EXE="$W32/KELVOimport.exe"
[ -f "$EXE" ] || { echo "missing $EXE: build first (make build32)" >&2; exit 1; }
# Shipped is the 32-bit program: the practice's archive library is a 32-bit DLL.
i686-w64-mingw32-objdump -f "$EXE" | grep -q "file format pei-i386" || { echo "$EXE is not a 32-bit program" >&2; exit 1; }

NAME="KELVOimport-$VERSION"
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
"$ROOT/tools/stage-payload.sh" "$W32" "$VERSION" "$STAGE/$NAME"

mkdir -p "$ROOT/dist"
ZIP="$ROOT/dist/$NAME-win32.zip"
rm -f "$ZIP"
(cd "$STAGE" && zip -q -X -r "$ZIP" "$NAME")
unzip -l "$ZIP"
echo "$ZIP"

"$ROOT/setup/build-setup.sh" "$STAGE/$NAME" "$VERSION" "$ROOT/dist/$NAME-setup.exe"
