#!/bin/sh
# The scan tests of a pass in 32-bit assembly, which check_scan_tests.sh
# cannot trace (it follows the C++ lines the compiler's code came from): in
# the function's machine code, the counting scan's three vector compares
# (less, equal, greater) and then the distribution's three again, each
# counting result counted (popcnt) and each distribution result taking its
# row of the compress table.
# Usage: check_asm_scan_tests.sh <objdump> <library> <function>
objdump=$1
library=$2
function=$3
code=$("$objdump" -dr --no-show-raw-insn "$library" | awk -v fn="<$function>:" '
    /^[0-9a-f]+ <.*>:$/ { inside = $2 == fn; next }
    inside')
if [ -z "$code" ]; then
    echo "FAIL: no $function in $library" >&2
    exit 1
fi
compares=$(printf '%s\n' "$code" | awk '$2 ~ /^vpcmp/ { printf "%s%s", sep, $2; sep = " " }')
counts=$(printf '%s\n' "$code" | grep -c '	popcnt')
rows=$(printf '%s\n' "$code" | grep -c 'R_386_32	_ZN7dolvane4avx214compress_lanesE$')
want="vpcmpgtd vpcmpeqd vpcmpgtd vpcmpgtd vpcmpeqd vpcmpgtd"
if [ "$compares" != "$want" ] || [ "$counts" -ne 3 ] || [ "$rows" -ne 3 ]; then
    echo "FAIL: $function: compares \"$compares\" (want \"$want\"), $counts popcnt (want 3)," \
         "$rows compress table rows (want 3)" >&2
    exit 1
fi
echo "$function: three tests in the counting scan, three in the distribution"
