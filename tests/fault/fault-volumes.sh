#!/bin/sh
# Runs the Volume cases of fault_tests with the two sorting folders and the
# archive's store on small volumes of their own, which the cases fill up and
# remount read-only between ticks (through the control script written here).
# Mounting needs root (and a system that allows it); without, the cases report
# themselves skipped.
# usage: fault-volumes.sh <fault_tests.exe>
set -eu
TESTS=$1
WINE=${WINE:?run through tools/run-tests.sh, which sets up the Wine environment}
. "$(dirname "$0")/../../tools/wine-session.sh"

base=$(mktemp -d /tmp/kelvo-fault.XXXXXX)
mounted=""
cleanup() {
    for m in $mounted; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
    rm -rf "$base"
}
trap cleanup EXIT INT TERM

mkdir -p "$base/watch" "$base/home" "$base/ok" "$base/err" "$base/arch"
mount_all() {
    for v in ok err arch; do
        mount -t tmpfs -o size=256k,mode=0777 "kelvo-$v" "$base/$v" || return 1
        mounted="$mounted $base/$v"
    done
}
if [ "$(id -u)" = 0 ] && mount_all 2>/dev/null; then
    ln -s "$base/ok" "$base/watch/erfolgreich importiert"
    ln -s "$base/err" "$base/watch/fehlerhafte Dateien"
    ln -s "$base/arch" "$base/home/Archiv"

    # The control script the cases run through /bin/sh: "<ro|rw> <ok|err|arch> <marker>"
    # remounts a volume and then writes its exit status into <marker> (Wine gives
    # the caller no handle to wait on).
    cat >"$base/ctl.sh" <<CTL
#!/bin/sh
status=2
case "\$1:\$2" in
    ro:ok|ro:err|ro:arch|rw:ok|rw:err|rw:arch) mount -o "remount,\$1" "$base/\$2"; status=\$? ;;
esac
case "\$3" in
    "$base"/ctl.sh.done-*) echo \$status >"\$3.tmp" && mv "\$3.tmp" "\$3" ;;
esac
CTL
    KELVO_FAULT_WATCH=$(wine_path "$base/watch")
    KELVO_FAULT_HOME=$(wine_path "$base/home")
    export KELVO_FAULT_WATCH KELVO_FAULT_HOME
    export KELVO_FAULT_CTL="$base/ctl.sh"
fi

"$WINE" "$TESTS" --gtest_filter='*Volume*'
