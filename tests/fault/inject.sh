#!/usr/bin/env bash
# Faults injected into the real program from outside: each allocation of the
# first size failing in turn, and standard output that cannot be written.
# Usage: inject.sh <sortbench> <fail_alloc.so>
set -uo pipefail
program=$1 preload=$2
fail=0
expect() {  # what, wanted status, actual status
  if [ "$3" -ne "$2" ]; then echo "FAIL: $1: exit status $3, expected $2" >&2; fail=1; fi
}

# The requests of one size, in order: the driver's four arrays (1-4), then
# each trial's scratch keys and scratch tags: merge sort 5-10, dolvane sort
# 11-16. At the largest size six more come first, where the heap keeps what
# is freed: the run's peak, taken once before the first size. Every one of
# them is failed once, at the smallest and the largest size.
for bytes in 40000 5120000; do
  requests=16
  [ "$bytes" = 5120000 ] && requests=22
  for n in $(seq 1 $requests); do
    err=$(FAIL_ALLOC_SIZE=$bytes FAIL_ALLOC_AT=$n LD_PRELOAD=$preload "$program" 2>&1 >/dev/null </dev/null)
    status=$?
    expect "allocation $n of $bytes bytes" 2 $status
    if [ "$err" != "sortbench: out of memory: cannot allocate $bytes bytes" ]; then
      echo "FAIL: allocation $n of $bytes bytes: standard error was [$err]" >&2; fail=1
    fi
    echo "allocation $n of $bytes bytes failed: exit $status, stderr: $err"
  done
done

# Output that cannot be written: the run goes on and ends with status 3.
"$program" >&- 2>/dev/null </dev/null
status=$?
expect "standard output closed" 3 $status
echo "standard output closed: exit $status"
# A pipe whose reader is gone (sortbench | true): the process ignores
# SIGPIPE, sees the write fail and ends with status 3, not by the signal
# (141). The reader has exited before the program starts, and the program
# starts with SIGPIPE at its default whatever this shell inherited.
exec {pipe}> >(:)
wait $!
env --default-signal=PIPE "$program" >&$pipe 2>/dev/null </dev/null
status=$?
exec {pipe}>&-
expect "standard output a pipe with no reader" 3 $status
echo "standard output a pipe with no reader: exit $status"
if [ -w /dev/full ]; then
  "$program" >/dev/full 2>/dev/null </dev/null
  status=$?
  expect "standard output on /dev/full" 3 $status
  echo "standard output on /dev/full: exit $status"
fi
exit $fail
