#!/bin/sh
# The scan tests of a pass in 32-bit assembly, which check_scan_tests.sh
# cannot trace (it follows the C++ lines the compiler's code came from): the
# function's machine code must hold six vector compares in the order of the
# counting scan's three (less, equal, greater) and the distribution's three,
# three popcnt and three loads of a row of the compress table, each as many
# times as the pass has vectors of keys, one after the other (over two
# vectors, each class's second popcnt counts its first vector's lanes in the
# distribution). It counts instructions and does not follow which result
# feeds which: that the distribution uses its own compares is left to
# reading the code, and that it distributes right to the test that holds it
# to the C++ passes.
# Usage: check_asm_scan_tests.sh <objdump> <library> <function>:<vectors>...
objdump=$1
library=$2
shift 2
listing=$("$objdump" -dr --no-show-raw-insn "$library")
status=0
for entry in "$@"; do
    function=${entry%:*}
    vectors=${entry##*:}
    code=$(printf '%s\n' "$listing" | awk -v fn="<$function>:" '
        /^[0-9a-f]+ <.*>:$/ { inside = $2 == fn; next }
        inside')
    if [ -z "$code" ]; then
        echo "FAIL: no $function in $library" >&2
        status=1
        continue
    fi
    compares=$(printf '%s\n' "$code" | awk '$2 ~ /^vpcmp/ { printf "%s%s", sep, $2; sep = " " }')
    counts=$(printf '%s\n' "$code" | grep -c '	popcnt')
    rows=$(printf '%s\n' "$code" | grep -c 'R_386_32	_ZN7dolvane4avx214compress_lanesE$')
    want=""
    for scan in counting distribution; do
        for test in vpcmpgtd vpcmpeqd vpcmpgtd; do
            i=0
            while [ "$i" -lt "$vectors" ]; do
                want="$want${want:+ }$test"
                i=$((i + 1))
            done
        done
    done
    if [ "$compares" != "$want" ] || [ "$counts" -ne $((3 * vectors)) ] || [ "$rows" -ne $((3 * vectors)) ]; then
        echo "FAIL: $function: compares \"$compares\" (want \"$want\"), $counts popcnt (want $((3 * vectors)))," \
             "$rows compress table rows (want $((3 * vectors)))" >&2
        status=1
        continue
    fi
    echo "$function: three tests in the counting scan, three in the distribution, over $vectors vector(s) of keys"
done
exit $status
