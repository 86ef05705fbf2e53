#!/bin/sh
# Every instruction of the 32-bit sorts' assembly functions unwinds to the
# test that called them: gdb steps through each function from its first
# instruction until it has returned, taking a backtrace at every step, and
# each must reach the test's body through the call-saving helper, every
# frame on the way a named function (a wrong frame description leaves gdb
# an unknown frame, from which its guesses may still find the rest); and in
# the helper's frame the registers the function must give back must read
# the marks the helper put in them (a wrong rule for where one was saved
# still unwinds), inside what the function calls too.
# Usage: check_unwind.sh <gdb> <call_saving_tests>
gdb=$1
tests=$2
commands=$(mktemp)
trap 'rm -f "$commands"' EXIT
status=0
for case in MergeSteps:sortbench_merge_left_run_i386 SmallSort:sortbench_merge_small_i386 \
            Distribution:sortbench_distribute_i386 Distribution:sortbench_distribute_sse2_i386 \
            RegisterPasses:sortbench_register_passes_2_8_i386 RegisterPasses:sortbench_register_passes_9_16_i386; do
    test=${case%%:*}
    function=${case#*:}
    # From the entry, where the stack pointer is at the return address,
    # until the return has popped it; at most 20000 steps.
    cat >"$commands" <<GDB
set pagination off
set style enabled off
break $function
run --gtest_filter=CallSaving.${test}*
delete
set \$top = \$sp
set \$n = 0
while \$sp <= \$top && \$n < 20000
  echo ==step\n
  bt
  select-frame function sortbench_call_saving
  printf "==regs %x %x %x %x\n", \$ebx, \$esi, \$edi, \$ebp
  select-frame 0
  stepi
  set \$n = \$n + 1
end
echo ==step\n
bt
kill
GDB
    out=$("$gdb" -nx -batch -x "$commands" "$tests" 2>&1)
    taken=$(printf '%s\n' "$out" | grep -c '^==step')
    # A step's backtrace is the lines from its mark to the next.
    reached=$(printf '%s\n' "$out" | awk '/^==step/ { open = 1; next } open && /^#[0-9]+ .* \?\? / { open = 0 }
                                          open && /CallSaving_.*TestBody/ { open = 0; good++ } END { print good + 0 }')
    # Every step inside the function, all but the last, after its return.
    read_regs=$(printf '%s\n' "$out" | grep -c '^==regs')
    marked=$(printf '%s\n' "$out" | grep -cx '==regs 1badb002 2badb003 3badb004 4badb005')
    echo "$function: $reached of $taken steps unwound to the test's body," \
         "$marked of $((taken - 1)) with the caller's registers as it left them"
    if [ "$read_regs" -ne $((taken - 1)) ] || [ "$marked" -ne "$read_regs" ]; then
        printf '%s\n' "$out" | grep '^==regs' | grep -vx '==regs 1badb002 2badb003 3badb004 4badb005' | head -5
        status=1
    fi
    # The function's own loop alone is dozens of steps.
    if [ "$taken" -lt 50 ] || [ "$reached" -ne "$taken" ]; then
        printf '%s\n' "$out" | awk '/^==step/ { if (open && !shown) { printf "%s", block; shown = 1 } block = ""; open = 1 }
                                    { block = block $0 "\n" } /^#[0-9]+ .* \?\? / { bad = 1 }
                                    /CallSaving_.*TestBody/ { if (!bad) open = 0; bad = 0 }
                                    END { if (open && !shown) printf "%s", block }' | head -30
        status=1
    fi
done
exit $status
