#!/bin/sh
# Checks that a program imports exactly GetPatient and WriteExtDokPatient from
# KelvoEdaUtils.dll, undecorated: the library is delay-loaded (the program loads
# it itself at start, see app/KELVOimport.cpp), so it must not be in the
# load-time import table, and its delay-import descriptor (found through the
# symbol dlltool gives it) must name exactly these two functions, each with its
# address slot first holding the code that loads and binds it: a slot that
# holds 0 (or points outside the program's code) makes the first call jump
# there.
# usage: check-archive-imports.sh <objdump> <program.exe> [<objdump> <program.exe> ...]
set -eu
status=0
while [ $# -ge 2 ]; do
    objdump=$1; exe=$2; shift 2
    nm=${objdump%objdump}nm
    if [ ! -f "$exe" ]; then
        echo "FAIL: $exe not built"; status=1; continue
    fi
    if "$objdump" -p "$exe" | grep -qi "DLL Name: kelvoedautils.dll"; then
        echo "FAIL: $exe links KelvoEdaUtils.dll at load time"; status=1; continue
    fi
    descriptor=$("$nm" "$exe" | awk '$3 ~ /^_*DELAY_IMPORT_DESCRIPTOR_.*KelvoEdaUtils/ { print $1 }')
    if [ -z "$descriptor" ]; then
        echo "FAIL: $exe has no delay import of KelvoEdaUtils.dll"; status=1; continue
    fi
    names=$(python3 - "$exe" "$descriptor" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
va = int(sys.argv[2], 16)
pe = struct.unpack_from('<I', data, 0x3c)[0]
machine, nsections, _, _, _, optsize, _ = struct.unpack_from('<HHIIIHH', data, pe + 4)
opt = pe + 24
magic = struct.unpack_from('<H', data, opt)[0]
base = struct.unpack_from('<Q', data, opt + 24)[0] if magic == 0x20b else struct.unpack_from('<I', data, opt + 28)[0]
sections = []
for i in range(nsections):
    s = opt + optsize + 40 * i
    vsize, vaddr, rawsize, rawptr = struct.unpack_from('<IIII', data, s + 8)
    flags = struct.unpack_from('<I', data, s + 36)[0]
    sections.append((vaddr, max(vsize, rawsize), rawptr, flags))
def off(rva):
    for vaddr, size, rawptr, _ in sections:
        if vaddr <= rva < vaddr + size:
            return rawptr + rva - vaddr
    raise SystemExit('address outside the image')
def in_code(rva):
    IMAGE_SCN_MEM_EXECUTE = 0x20000000
    return any(vaddr <= rva < vaddr + size and flags & IMAGE_SCN_MEM_EXECUTE
               for vaddr, size, _, flags in sections)
def cstr(rva):
    o = off(rva)
    return data[o:data.index(b'\0', o)].decode()
attrs, dllname, hmod, iat, int_ = struct.unpack_from('<IIIII', data, off(va - base))
# dlltool's descriptors hold RVAs (attribute 1).
if not attrs & 1:
    dllname, iat, int_ = dllname - base, iat - base, int_ - base
ptr = 8 if magic == 0x20b else 4
fmt = '<Q' if ptr == 8 else '<I'
names = []
o = off(int_)
while True:
    entry = struct.unpack_from(fmt, data, o)[0]
    if entry == 0:
        break
    name = cstr(entry + 2) if not entry >> (ptr * 8 - 1) else '#%d' % (entry & 0xffff)
    slot = struct.unpack_from(fmt, data, off(iat) + o - off(int_))[0]
    if not in_code(slot - base):
        raise SystemExit('the address slot of %s first holds %#x, not the code that binds it' % (name, slot))
    names.append(name)
    o += ptr
print(cstr(dllname) + ':' + ' '.join(sorted(names)))
PY
) || { echo "FAIL: $exe: its delay import cannot be read or is broken (above)"; status=1; continue; }
    if [ "$names" = "KelvoEdaUtils.dll:GetPatient WriteExtDokPatient" ]; then
        echo "ok: $exe delay-imports $names"
    else
        echo "FAIL: $exe imports from KelvoEdaUtils.dll: '$names'"; status=1
    fi
done
exit $status
