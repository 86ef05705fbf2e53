#!/usr/bin/env bash
# Checks the machine code of the dolvane passes kept in registers: each pass
# tests every key three times in its counting scan and three times again in
# its distribution. Both scans test the same registers against the same
# pivot, so a compiler would gladly keep the first results for the second;
# an empty asm statement between them stops it. Every source line marked
# "// counting test" or "// distribution test" must have as many compare
# instructions traced to it (through the inlined-by chains of the line
# tables) as it has compare calls; a compare the compiler dropped leaves its
# line without one.
#
# The line tables come from a second build of the same sources with -g; its
# code must equal the plain build's, instruction for instruction, so what is
# checked is the code that runs.
# Usage: check_scan_tests.sh <objdump> <plain.a> <lines.a> <object source>:<header>...
set -euo pipefail
objdump=$1 plain=$(realpath "$2") lines=$(realpath "$3")
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/scan_tests.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/plain" "$work/lines"
(cd "$work/plain" && ar x "$plain")
(cd "$work/lines" && ar x "$lines")
code() { "$objdump" -d --no-show-raw-insn "$1" | tail -n +3; }
fail=0
for entry in "$@"; do
  source=${entry%%:*} header=${entry#*:}
  object=$(basename "$source").o
  [ -f "$work/plain/$object" ] || { echo "FAIL: no $object in $plain" >&2; fail=1; continue; }
  [ -f "$work/lines/$object" ] || { echo "FAIL: no $object in $lines" >&2; fail=1; continue; }
  if ! cmp -s <(code "$work/plain/$object") <(code "$work/lines/$object"); then
    echo "FAIL: $object: the build with line tables differs from the plain one" >&2
    fail=1
    continue
  fi
  # Each marked line with the number of compare calls on it.
  marked=$(awk '/\/\/ (counting|distribution) test$/ {
      n = gsub(/_cmp(lt|eq|gt)_ep[iu]32|_cmp(lt|eq|gt)_epu32_mask|vc(lt|eq|gt)q_u32/, "&")
      print FNR, n
    }' "$header")
  if [ -z "$marked" ]; then
    echo "FAIL: no line of $header is marked as a test" >&2
    fail=1
    continue
  fi
  # Compare instructions traced to each line of the header. objdump prints
  # an instruction's location when it changes: the innermost file and line,
  # then one "inlined by" line for each function it was inlined into; after
  # an instruction, "inlined by" lines alone start a new chain below the
  # same innermost line.
  found=$("$objdump" -d -l --inlines --no-show-raw-insn "$work/lines/$object" | awk -v file="$(basename "$header")" '
    function at(text,   parts, path, n) {
      split(text, parts, ":")
      n = split(parts[1], path, "/")
      return path[n] == file ? parts[2] + 0 : 0
    }
    /^\/.*:[0-9]+/ { inner = at($1); chain = ""; fresh = 1; next }
    /^inlined by / {
      if (!fresh) chain = ""
      fresh = 1
      line = at($3)
      if (line) chain = chain " " line
      next
    }
    /^ *[0-9a-f]+:\t/ {
      fresh = 0
      split($0, field, "\t")
      op = field[2]
      sub(/ .*/, "", op)
      if (op !~ /^(v?pcmp|cm(eq|hi|hs|gt|ge|lt|le|tst))/) next
      delete seen
      if (inner) seen[inner] = 1
      n = split(chain, lines, " ")
      for (i = 1; i <= n; ++i) seen[lines[i]] = 1
      for (l in seen) ++count[l]
    }
    END { for (l in count) print l, count[l] }')
  while read -r line wanted; do
    got=$(awk -v l="$line" '$1 == l { print $2 }' <<<"$found")
    got=${got:-0}
    if [ "$got" -lt "$wanted" ]; then
      echo "FAIL: $(basename "$header"):$line: $got compare instructions for $wanted compare calls: $(sed -n "${line}p" "$header" | sed 's/^ *//')" >&2
      fail=1
    fi
  done <<<"$marked"
  echo "$(basename "$header"): $(wc -l <<<"$marked") marked lines in $object, each with its compares"
done
exit $fail
