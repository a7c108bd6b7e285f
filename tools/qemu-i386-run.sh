#!/bin/sh
# Runs ONE 32-bit Windows console program under Debian 13's Wine 10 with its
# 32-bit part in user-mode qemu-i386, on a machine whose processor offers no
# 32-bit code segment (there Wine's WoW64 mode cannot start a 32-bit program):
#
#   tools/qemu-i386-run.sh <program.exe> [its arguments...]
#
# for example tools/qemu-i386-run.sh build/win32/tests/boundary_tests.exe.
# Ends with the program's exit code. Only for single console test programs, not
# for the suite or programs with windows to drive; not part of `make test`.
# Run as root. Slow to make: the first run makes a Debian 13 root from Debian's
# packages (several minutes) and a Wine prefix in it (about a minute); after
# that a run takes some seconds plus the emulated program's own time.
#
# How: the root (amd64, with qemu-user and Wine's 32-bit loader from
# wine32:i386 beside the 64-bit Wine) is kept in KELVO_I386_ROOT (default
# /var/cache/kelvo/i386-root). The program runs in a user namespace of its own,
# whose own binfmt_misc instance (Linux 6.7 or later) hands 32-bit Linux
# programs to qemu-i386: nothing outside the run sees that registration, and
# every mount is gone when the run ends. The prefix is a 64-bit one, so Wine's
# server and background services run natively; only 32-bit processes (the
# program, and the start.exe that runs it) are emulated.
set -eu

[ $# -ge 1 ] || { echo "usage: $0 <program.exe> [arguments...]" >&2; exit 2; }
# As root: the root, its prefix and the locks belong to root.
[ "$(id -u)" = 0 ] || { echo "$0: run it as root" >&2; exit 1; }
[ -f "$1" ] || { echo "$0: no such program: $1" >&2; exit 2; }
PROGRAM=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift

ROOT=${KELVO_I386_ROOT:-/var/cache/kelvo/i386-root}
SUITE=trixie
MIRROR=${KELVO_ROOT_MIRROR:-http://deb.debian.org/debian}
PACKAGES="qemu-user wine32:i386 wine64 wine locales"
# The stamp names what the root was made of: another package list makes a new root.
STAMP="$SUITE $PACKAGES"

root_ready() {
    [ -f "$ROOT/.kelvo-i386-root" ] && [ "$(cat "$ROOT/.kelvo-i386-root")" = "$STAMP" ]
}

make_root() {
    command -v debootstrap >/dev/null ||
        { apt-get update -qq && apt-get install -y -qq --no-install-recommends debootstrap >/dev/null; }
    echo "Making the qemu-i386 Wine root in $ROOT (Debian $SUITE, once; several minutes)"
    rm -rf "$ROOT"
    debootstrap --variant=minbase "$SUITE" "$ROOT" "$MIRROR" >"$ROOT.log" 2>&1 ||
        { echo "debootstrap failed, see $ROOT.log"; exit 1; }
    cp /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true
    # apt-get runs natively: proc, sys and dev in a mount namespace of its own.
    unshare --mount --propagation private sh -c '
        root=$1 packages=$2
        mount -t proc proc "$root/proc"
        mount --rbind /sys "$root/sys"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
        exec chroot "$root" sh -c "
            set -e
            export DEBIAN_FRONTEND=noninteractive
            dpkg --add-architecture i386
            apt-get update -qq
            apt-get install -y -qq --no-install-recommends $packages
            apt-get clean
            echo de_DE.UTF-8 UTF-8 >/etc/locale.gen
            locale-gen >/dev/null"' sh "$ROOT" "$PACKAGES" >>"$ROOT.log" 2>&1 ||
        { echo "setting up $ROOT failed, see $ROOT.log"; exit 1; }
    echo "$STAMP" >"$ROOT/.kelvo-i386-root"
}

if ! root_ready; then
    mkdir -p "$(dirname "$ROOT")"
    # One maker at a time; a second caller waits and then finds the root made.
    exec 9>"$ROOT.lock"
    flock 9
    root_ready || make_root
    exec 9>&-
fi

# Inside the user namespace (its root is the caller): binfmt_misc of its own,
# 32-bit x86 ELF executables and shared objects run as programs go to
# qemu-i386, opened now ("F") so that it is found from inside the root; then
# proc, sys, dev, a fresh /tmp and the folder above the program's (at its own
# path: a test program finds the build's KELVOimport.exe beside its folder).
NAMESPACE_SCRIPT='
    set -e
    root=$1 folder=$2 shared=$3; shift 3
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || {
        echo "qemu-i386-run: no binfmt_misc of a user namespace of its own (Linux 6.7 or later needed)" >&2
        exit 1; }
    elf=":kelvo-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00"
    mask="\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"
    printf "%s\n" "$elf:$mask:$root/usr/bin/qemu-i386:F" >/proc/sys/fs/binfmt_misc/register
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mkdir -p "$root$shared"
    mount --bind "$shared" "$root$shared"
    exec chroot "$root" sh -c "$ROOT_SCRIPT" sh "$folder" "$@"'

# Inside the root: the 64-bit prefix made once by the native Wine (its server
# then writes it out), the program started by the 32-bit loader.
ROOT_SCRIPT='
    folder=$1; shift
    export WINEPREFIX=/var/cache/kelvo-prefix WINEDEBUG=${KELVO_WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # The practice'"'"'s locale, as in the suite.
    export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
    # No display: Wine tries Wayland, which wants a runtime folder.
    export XDG_RUNTIME_DIR=/tmp
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Making the Wine prefix $WINEPREFIX in the root (once; about a minute)" >&2
        /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver -w
    fi
    /usr/lib/wine/wineserver -p
    cd "$folder"
    rc=0
    /usr/lib/wine/wine "$@" || rc=$?
    /usr/lib/wine/wineserver -k || true
    exit $rc'
export ROOT_SCRIPT

# One run at a time: the runs share the root's prefix.
exec 9>"$ROOT.run.lock"
flock 9
exec unshare --user --map-root-user --mount --propagation private --pid --fork \
    sh -c "$NAMESPACE_SCRIPT" sh "$ROOT" "$(dirname "$PROGRAM")" "$(dirname "$(dirname "$PROGRAM")")" "$PROGRAM" "$@"
