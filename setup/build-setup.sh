#!/bin/sh
# Builds the setup program from a staged payload (tools/stage-payload.sh) and
# the folder-access helper (setup/FolderAccess.cpp) with makensis (Debian
# package nsis). The setup has the payload program's architecture: 32-bit for
# the practice; a 64-bit one only serves the setup tests on machines that
# cannot run 32-bit code. The helper must be of the same architecture.
#
# usage: setup/build-setup.sh <payload folder> <FolderAccess.exe> <version> <output .exe>
set -eu
[ $# -eq 4 ] || { echo "usage: $0 <payload folder> <FolderAccess.exe> <version> <output .exe>" >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
PAYLOAD=$(cd "$1" && pwd) HELPER=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") VERSION=$3 OUT=$4
case "$OUT" in /*) ;; *) OUT="$(pwd)/$OUT" ;; esac

command -v makensis >/dev/null || { echo "makensis missing: apt-get install nsis" >&2; exit 1; }
machine() {
    case $(x86_64-w64-mingw32-objdump -f "$1") in
        *pei-i386*) echo x86-unicode ;;
        *pei-x86-64*) echo amd64-unicode ;;
        *) echo "$1: not a Windows program" >&2; exit 1 ;;
    esac
}
TARGET=$(machine "$PAYLOAD/KELVOimport.exe")
[ "$(machine "$HELPER")" = "$TARGET" ] || { echo "$HELPER: not built for $TARGET" >&2; exit 1; }

mkdir -p "$(dirname "$OUT")"
# Warnings are errors; -V2 prints only warnings and errors.
makensis -V2 -WX -INPUTCHARSET UTF8 -DTARGET="$TARGET" -DVERSION="$VERSION" -DPAYLOAD="$PAYLOAD" \
    -DHELPER="$HELPER" -DOUTFILE="$OUT" "$HERE/KELVOimport.nsi"
echo "$OUT"
