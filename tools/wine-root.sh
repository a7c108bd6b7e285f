# Sourced: the Debian 13 root in which every Wine run of this project happens.
#
# Why a root of its own: the shipped program is 32-bit. Wine runs 32-bit Windows
# code inside its 64-bit process (WoW64 mode), needing no 32-bit Linux library,
# only Wine's i386 PE modules. Debian 12's Wine 8 crashes on 32-bit windows with
# an edit control; Debian 13's Wine 10 runs them. So both builds, the tests, the
# demo, the soak and the benchmark run under Wine 10 in this root; the host
# only cross-compiles.
#
# The root is made once from Debian's packages (debootstrap, then apt-get) and
# kept in KELVO_WINE_ROOT (default /var/cache/kelvo/wine-root). It is entered in a
# private mount namespace: proc, sys, dev and the project folder (at its own path)
# are mounted there only, so every mount is gone when the command ends, whatever
# way it ends.

KELVO_ROOT_SUITE=trixie
KELVO_ROOT_MIRROR=${KELVO_ROOT_MIRROR:-http://deb.debian.org/debian}
# What runs inside: Wine, a display without a screen, a window manager, sound
# through GStreamer into ALSA, fonts, the German locale, ctest, the archive
# import check (objdump), and faketime to prove date independence.
KELVO_ROOT_PACKAGES="wine64 xvfb xauth openbox x11-utils imagemagick locales \
gstreamer1.0-plugins-base gstreamer1.0-plugins-good alsa-utils sox cmake \
fonts-liberation faketime binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 \
libx11-6 libxext6 libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 \
libxfixes3 libxinerama1 libfreetype6 libfontconfig1"
KELVO_ROOT=${KELVO_WINE_ROOT:-/var/cache/kelvo/wine-root}
# The stamp names what the root was made of: another package list makes a new root.
KELVO_ROOT_STAMP="$KELVO_ROOT_SUITE $KELVO_ROOT_PACKAGES"

# Runs a command in the root, in a mount namespace of its own:
#   kelvo_chroot "<folders to show>" <folder to start in> <command...>
# proc, sys, dev, a fresh /tmp and /dev/shm, and the folders to show (each at its
# own path) are mounted there only, so every mount is gone when the command
# ends, however it ends. Inside a plain chroot (no mount at "/", as on a machine
# being set up in one) no private namespace can be had: the mounts are then made
# here and undone when the command ends.
KELVO_CHROOT_SCRIPT='
    root=$1 binds=$2 here=$3 undo=$4; shift 4
    mounted=""
    undo_mounts() { for m in $mounted; do umount -l "$m" 2>/dev/null || true; done; }
    [ "$undo" = 0 ] || trap undo_mounts EXIT INT TERM
    put() { target=$1; shift; mount "$@" "$target" || exit 1; mounted="$target $mounted"; }
    put "$root/proc" -t proc proc
    put "$root/sys" --rbind /sys
    put "$root/dev" --rbind /dev
    put "$root/dev/shm" -t tmpfs -o mode=1777 tmpfs
    put "$root/tmp" -t tmpfs -o mode=1777 tmpfs
    for dir in $binds; do
        mkdir -p "$root$dir"
        put "$root$dir" --bind "$dir"
    done
    set -- chroot "$root" sh -c "cd \"\$0\" && exec \"\$@\"" "$here" "$@"
    [ "$undo" = 1 ] || exec "$@"
    rc=0
    "$@" || rc=$?
    exit $rc'
kelvo_chroot() {
    binds=$1 here=$2
    shift 2
    if unshare --mount --propagation private true 2>/dev/null; then
        unshare --mount --propagation private sh -c "$KELVO_CHROOT_SCRIPT" sh "$KELVO_ROOT" "$binds" "$here" 0 "$@"
    else
        sh -c "$KELVO_CHROOT_SCRIPT" sh "$KELVO_ROOT" "$binds" "$here" 1 "$@"
    fi
}

kelvo_root_ready() {
    [ -f "$KELVO_ROOT/.kelvo-root" ] && [ "$(cat "$KELVO_ROOT/.kelvo-root")" = "$KELVO_ROOT_STAMP" ]
}

# Makes the root when it is missing or was made of other packages.
ensure_wine_root() {
    kelvo_root_ready && return 0
    mkdir -p "$(dirname "$KELVO_ROOT")"
    (
        # One maker at a time; a second caller waits and then finds the root made.
        flock 9
        kelvo_root_ready && exit 0
        echo "Making the Wine root in $KELVO_ROOT (Debian $KELVO_ROOT_SUITE, once; a few minutes)"
        rm -rf "$KELVO_ROOT"
        debootstrap --variant=minbase "$KELVO_ROOT_SUITE" "$KELVO_ROOT" "$KELVO_ROOT_MIRROR" >"$KELVO_ROOT.log" 2>&1 ||
            { echo "debootstrap failed, see $KELVO_ROOT.log"; exit 1; }
        cp /etc/resolv.conf "$KELVO_ROOT/etc/resolv.conf" 2>/dev/null || true
        kelvo_chroot "" / sh -c '
            set -e
            export DEBIAN_FRONTEND=noninteractive
            apt-get update -qq
            apt-get install -y -qq --no-install-recommends $1
            # Wine'"'"'s i386 PE modules (WoW64 mode) from the i386 package, nothing else of it.
            dpkg --add-architecture i386
            apt-get update -qq
            cd /tmp && rm -rf libwine-i386 && mkdir libwine-i386 && cd libwine-i386
            apt-get download -qq libwine:i386
            dpkg-deb -x libwine_*_i386.deb x
            cp -r x/usr/lib/i386-linux-gnu/wine/i386-windows/. /usr/lib/x86_64-linux-gnu/wine/i386-windows/
            cd /tmp && rm -rf libwine-i386
            apt-get clean
            for loc in de_DE en_US; do echo "$loc.UTF-8 UTF-8"; done >/etc/locale.gen
            locale-gen >/dev/null' sh "$KELVO_ROOT_PACKAGES" >>"$KELVO_ROOT.log" 2>&1 ||
            { echo "setting up the Wine root failed, see $KELVO_ROOT.log"; exit 1; }
        echo "$KELVO_ROOT_STAMP" >"$KELVO_ROOT/.kelvo-root"
    ) 9>"$KELVO_ROOT.lock"
}

# Runs the calling script again inside the root, unless it already runs there:
#   in_wine_root "$0" <its arguments>
# KELVO_PROJECT (and BUILD_DIR_ABS, wherever it is) appear inside at their own
# paths, so build folders, ctest's files and the scripts keep their paths.
in_wine_root() {
    [ -z "${KELVO_IN_ROOT:-}" ] || return 0
    ensure_wine_root || exit 1
    binds="$KELVO_PROJECT ${BUILD_DIR_ABS:-}"
    # A display of the caller's (the demo on a desktop) is reached through its socket.
    [ -z "${DISPLAY:-}" ] || [ ! -d /tmp/.X11-unix ] || binds="$binds /tmp/.X11-unix"
    export KELVO_IN_ROOT=1
    kelvo_chroot "$binds" "$(pwd)" "$@"
    exit $?
}
