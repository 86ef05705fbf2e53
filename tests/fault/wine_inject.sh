#!/usr/bin/env bash
# Each heap request of the Windows program's run failing in turn, under Wine:
# one line on standard error (a Windows text line, CR LF) and exit status 2.
# The program keeps the six arrays it warms at the largest size and serves
# every later array from them, so those six are the only requests of the
# run's sizes: a seventh of the largest size, or any of the first size, never
# comes, and such a run ends normally.
#
# Usage: wine_inject.sh <sortbench_fail_alloc.exe> <wine runner>
set -uo pipefail
exe=$1 runner=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/sortbench-inject.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$runner" --how "$exe" || exit 1
fail=0
run() {  # bytes, n, wanted status, wanted standard error
  FAIL_ALLOC_SIZE=$1 FAIL_ALLOC_AT=$2 "$runner" "$exe" >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  local err
  err=$(sed -n l "$work/err" | paste -sd" ")
  echo "request $2 of $1 bytes failing: exit $status, stderr: [$err]"
  if [ "$status" -ne "$3" ]; then
    echo "FAIL: request $2 of $1 bytes: exit status $status, expected $3; the end of its output:" >&2
    tail -n 4 "$work/out" | iconv -f CP932 -t UTF-8 | tr -d '\r' | sed 's/^/  /' >&2
    fail=1
  fi
  if ! cmp -s "$work/err" <(printf '%s' "$4"); then
    echo "FAIL: request $2 of $1 bytes: standard error was [$err]" >&2; fail=1
  fi
}
for n in 1 2 3 4 5 6; do
  run 5120000 $n 2 $'sortbench: out of memory: cannot allocate 5120000 bytes\r\n'
done
run 5120000 7 0 ''
run 40000 1 0 ''
exit $fail
