#!/bin/sh
# The scan tests of a pass in 32-bit assembly, which check_scan_tests.sh
# cannot trace (it follows the C++ lines the compiler's code came from): the
# function's machine code must hold six vector compares in the order of the
# counting scan's three (less, equal, greater) and the distribution's three,
# three popcnt and three loads of a row of the compress table. It counts
# instructions and does not follow which result feeds which: that the
# distribution uses its own compares is left to reading the code, and that
# it distributes right to the test that holds it to the C++ passes.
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
