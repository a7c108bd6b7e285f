#!/bin/sh
# Installs the Debian packages the build needs, when missing. Wine and what runs
# with it (display, sound, locales) live in the Debian 13 root that
# tools/wine-root.sh makes from debootstrap on first use.
set -eu

PACKAGES="cmake ninja-build g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 googletest debootstrap zip unzip nsis"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

exit 0
