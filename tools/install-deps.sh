#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need, when missing,
# and generates the German locale the tests run under.
set -eu

PACKAGES="cmake ninja-build g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 googletest wine64 xvfb xauth openbox \
x11-utils imagemagick locales gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
alsa-utils sox lame zip unzip"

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

for loc in de_DE.UTF-8 en_US.UTF-8; do
    if ! locale -a 2>/dev/null | grep -qi "^$(echo "$loc" | sed 's/UTF-8/utf8/')\$"; then
        $SUDO sed -i "s/^# *$loc UTF-8/$loc UTF-8/" /etc/locale.gen
        grep -q "^$loc UTF-8" /etc/locale.gen || echo "$loc UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
        NEED_LOCALE_GEN=1
    fi
done
if [ "${NEED_LOCALE_GEN:-0}" = 1 ]; then $SUDO locale-gen >/dev/null; fi
exit 0
