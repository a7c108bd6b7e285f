# Sourced with BUILD_DIR set: the Wine environment of that build folder, as the
# tests, the demo, the soak and the benchmarks use it, with the shared pieces of
# tools/wine-session.sh. Every Wine run happens in the Debian 13 root of
# tools/wine-root.sh: a script calls in_wine_root (or in_xvfb, which enters the
# root first) before it runs Wine.
BUILD_DIR_ABS=$(cd "$BUILD_DIR" && pwd)
KELVO_PROJECT=$(cd "$(dirname "$0")" && pwd)
while [ ! -f "$KELVO_PROJECT/tools/wine-root.sh" ] && [ "$KELVO_PROJECT" != / ]; do
    KELVO_PROJECT=$(dirname "$KELVO_PROJECT")
done
. "$KELVO_PROJECT/tools/wine-root.sh"
. "$KELVO_PROJECT/tools/wine-session.sh"
export WINEPREFIX="$BUILD_DIR_ABS/wineprefix"
export WINEDEBUG=${KELVO_WINEDEBUG:--all}
# No menu builder: it reads every saved shortcut in the background and races with cleanups.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
# The practice's locale.
export LANG=de_DE.UTF-8
export LC_ALL=de_DE.UTF-8
mkdir -p "$WINEPREFIX"
