#!/bin/sh
# Builds the setup program from a staged payload (tools/stage-payload.sh) with
# makensis (Debian package nsis). The setup has the payload program's
# architecture: 32-bit for the practice; a 64-bit one only serves the setup
# tests on machines that cannot run 32-bit code.
#
# usage: setup/build-setup.sh <payload folder> <version> <output .exe>
set -eu
[ $# -eq 3 ] || { echo "usage: $0 <payload folder> <version> <output .exe>" >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
PAYLOAD=$(cd "$1" && pwd) VERSION=$2 OUT=$3
case "$OUT" in /*) ;; *) OUT="$(pwd)/$OUT" ;; esac

command -v makensis >/dev/null || { echo "makensis missing: apt-get install nsis" >&2; exit 1; }
case $(x86_64-w64-mingw32-objdump -f "$PAYLOAD/KELVOimport.exe") in
    *pei-i386*) TARGET=x86-unicode ;;
    *pei-x86-64*) TARGET=amd64-unicode ;;
    *) echo "$PAYLOAD/KELVOimport.exe: not a Windows program" >&2; exit 1 ;;
esac

mkdir -p "$(dirname "$OUT")"
# Warnings are errors; -V2 prints only warnings and errors.
makensis -V2 -WX -INPUTCHARSET UTF8 -DTARGET="$TARGET" -DVERSION="$VERSION" -DPAYLOAD="$PAYLOAD" \
    -DOUTFILE="$OUT" "$HERE/KELVOimport.nsi"
echo "$OUT"
