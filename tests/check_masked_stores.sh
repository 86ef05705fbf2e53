#!/usr/bin/env bash
# Checks the machine code of the sorts for AVX masked stores (vpmaskmovd,
# vmaskmovps and their 64-bit forms with a memory destination): on AMD's
# Zen 1 to Zen 3 each is microcoded, about 12 cycles, so the AVX2 passes
# store whole vectors instead. Masked loads are cheap everywhere and allowed;
# AVX-512's masked stores (with a mask register) are other instructions.
# Usage: check_masked_stores.sh <objdump> <sorts.a>
set -euo pipefail
objdump=$1 archive=$2
code=$("$objdump" -d --no-show-raw-insn "$archive")
found=$(awk '
  /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
  /^ *[0-9a-f]+:\t/ {
    split($0, field, "\t")
    op = field[2]; args = field[2]
    sub(/ .*/, "", op)
    sub(/^[^ ]+ +/, "", args)
    sub(/ *#.*$/, "", args)
    # AT&T order: a store names memory last.
    if (op ~ /^v(p)?maskmov(d|q|ps|pd)$/ && args ~ /\)$/) print fn, op, args
  }' <<<"$code")
# The check must have read code: the AVX2 passes themselves.
if ! grep -q vpermd <<<"$code"; then
  echo "FAIL: no AVX2 code found in $archive" >&2
  exit 1
fi
if [ -n "$found" ]; then
  echo "FAIL: masked stores in the sorts' machine code:" >&2
  echo "$found" >&2
  exit 1
fi
echo "no AVX masked store in $(basename "$archive")"
