#!/bin/sh
# Checks that a program imports exactly GetPatient and WriteExtDokPatient from
# KelvoEdaUtils.dll, undecorated.
# usage: check-archive-imports.sh <objdump> <program.exe> [<objdump> <program.exe> ...]
set -eu
status=0
while [ $# -ge 2 ]; do
    objdump=$1; exe=$2; shift 2
    if [ ! -f "$exe" ]; then
        echo "FAIL: $exe not built"; status=1; continue
    fi
    names=$("$objdump" -p "$exe" | awk '
        /DLL Name:/ { inlib = (tolower($3) == "kelvoedautils.dll"); next }
        inlib && NF == 0 { inlib = 0 }
        inlib && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print $NF }' | sort | tr '\n' ' ')
    if [ "$names" = "GetPatient WriteExtDokPatient " ]; then
        echo "ok: $exe imports $names"
    else
        echo "FAIL: $exe imports from KelvoEdaUtils.dll: '$names'"; status=1
    fi
done
exit $status
