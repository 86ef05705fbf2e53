#!/usr/bin/env bash
# No timed interval of the Windows program under Wine takes a fresh page.
# The Windows counters read nothing there, so the Wine process's page-fault
# count is read from outside, from /proc, while the program waits at a pause
# before and after each sort call (sortbench_observed.exe); every call of the
# whole run must take none.
#
# Usage: wine_page_faults.sh <sortbench_observed.exe> <wine runner>
set -uo pipefail
exe=$1 runner=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
how=$("$runner" --how "$exe") || fail "the runner cannot run $exe"
echo "$how"
# An emulator's process takes faults of its own as it first translates code
# the program had not run before: up to 2 a call are let pass there, still
# far fewer than one fresh array of the smallest size (20 pages) would take.
allowed=0
case $how in *qemu*) allowed=2 ;; esac

coproc observed { exec "$runner" "$exe" 2>&1 >/dev/null; }
pid=$observed_PID
to_program=${observed[1]}
from_program=${observed[0]}

# Minor and major faults of the whole process: fields 10 and 12 of its stat,
# counted after the name, which may hold blanks.
faults() {
  local stat
  read -r stat < "/proc/$pid/stat" || return 1
  stat=${stat##*) }
  set -- $stat
  echo $(( $8 + ${10} ))
}

calls=0 faulty=0 warmed=0 before=0
# A busy emulator takes seconds for a step; two minutes means a hang.
while true; do
  read -r -t 120 when sort count <&"$from_program"
  case $? in
    0) ;;
    1) break ;;  # the program's end
    *) kill "$pid"; fail "no word from the program for 120 s" ;;
  esac
  now=$(faults) || fail "cannot read /proc/$pid/stat"
  case $when in
    warm)
      # The runner execs Wine, which runs the program in this same process
      # and names it after the executable (cut to 15 characters).
      name=$(cat "/proc/$pid/comm")
      wanted=$(basename "$exe")
      [ "$name" = "${wanted:0:15}" ] || fail "process $pid is [$name], not the Windows program"
      warmed=1 ;;
    before) before=$now ;;
    after)
      calls=$((calls + 1))
      echo "$sort $count: $((now - before)) page faults"
      [ $((now - before)) -le "$allowed" ] || faulty=$((faulty + 1)) ;;
    *) fail "unexpected line from the program: [$when $sort $count]" ;;
  esac
  echo >&"$to_program"
done
exec {to_program}>&-
wait "$pid"
status=$?
[ "$warmed" -eq 1 ] || fail "the program never reached its first pause (exit status $status)"
[ "$status" -eq 0 ] || fail "run status $status"
[ "$calls" -eq 48 ] || fail "$calls sort calls observed, expected 48"
limit="no page fault"
[ "$allowed" -eq 0 ] || limit="at most $allowed page faults"
[ "$faulty" -eq 0 ] && { echo "every one of the $calls sort calls took $limit"; exit 0; }
fail "$faulty of the $calls sort calls took page faults, where $allowed a call are let pass"
