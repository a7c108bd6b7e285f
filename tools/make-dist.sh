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

# The setup program the 32-bit build made (setup/CMakeLists.txt), as it is.
SETUP="$W32/setup/$NAME-setup.exe"
[ -f "$SETUP" ] || { echo "missing $SETUP: build first (make build32)" >&2; exit 1; }
cp "$SETUP" "$ROOT/dist/"

# The program in both packages is the file the tests of $W32 ran: the same SHA-256.
echo "SHA-256 KELVOimport.exe: $(sha256sum "$EXE" | cut -d' ' -f1)"
for f in "$ZIP" "$ROOT/dist/$NAME-setup.exe"; do
    echo "SHA-256 $(basename "$f"): $(sha256sum "$f" | cut -d' ' -f1)"
done
