# Sourced with BUILD_DIR set: the Wine environment of that build folder, as the tests and the demo use it.
BUILD_DIR_ABS=$(cd "$BUILD_DIR" && pwd)
export WINEPREFIX="$BUILD_DIR_ABS/wineprefix"
export WINEDEBUG=-all
# No menu builder: it reads every saved shortcut in the background and races with cleanups.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINE=/usr/lib/wine/wine64
# The practice's locale.
export LANG=de_DE.UTF-8
export LC_ALL=de_DE.UTF-8
mkdir -p "$WINEPREFIX"
