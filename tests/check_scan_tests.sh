#!/usr/bin/env bash
# Checks the machine code of the dolvane passes over short ranges: each pass
# tests every key three times in its counting scan and three times again in
# its distribution. Both scans test the same keys against the same pivot, so
# a compiler would gladly keep the first results for the second (the vector
# passes keep it from doing so with an empty asm statement between them), or
# drop a test whose count goes unused. Source lines marked "// counting test"
# or "// distribution test" hold those tests; each run of counting lines and
# the run of distribution lines after it are one pass's. In every copy of a
# pass in the object (a function, and the call sites in the header it was
# inlined through) that has a test traced to the pass's lines (through the
# inlined-by chains of the line tables), each of those lines must have as
# many tests traced to it as it makes: vector compares, one for each
# compare call, or for a scalar test made with an operator, one instruction
# that takes its result from the flags (one compare may set them for several
# tests). A pass written as a loop over its vectors, unrolled, makes its
# lines' tests once a vector: lines marked "..., each vector" must each have
# as many as the one of their pass that has the most. A test the compiler
# dropped, in any copy of the pass the program runs, leaves its line without
# one there.
#
# The line tables come from a second build of the same sources with -g; its
# code must equal the plain build's, instruction for instruction, so what is
# checked is the code that runs. Each entry names the number of lines it
# expects to find marked, so a test cannot leave with its mark unnoticed.
# Usage: check_scan_tests.sh <objdump> <plain.a> <lines.a> <object source>:<header>:<marked lines>...
set -euo pipefail
. "$(dirname "$0")/object_pair.sh"
open_object_pair "$1" "$2" "$3"
shift 3
fail=0
for entry in "$@"; do
  source=${entry%%:*} rest=${entry#*:}
  header=${rest%%:*} expected_lines=${rest#*:}
  object=$(basename "$source").o
  same_code "$object" || { fail=1; continue; }
  # Each marked line: its pass (a run of counting lines and the distribution
  # lines after it), the compare calls on it and whether they are vector
  # intrinsics (else operators, one a line).
  marked=$(awk '/\/\/ (counting|distribution) test(, each vector)?$/ {
      counting = $0 ~ /counting test/
      if (counting && !in_counting) ++pass
      in_counting = counting
      unrolled = $0 ~ /, each vector$/
      n = gsub(/_cmp(lt|eq|gt)_ep[iu]32|_cmp(lt|eq|gt)_epu32_mask|vc(lt|eq|gt)q_u32/, "&")
      print FNR, pass, (n ? n : 1), (n ? "vector" : "scalar"), unrolled
    }' "$header")
  found_lines=$(grep -c . <<<"$marked" || true)
  if [ "$found_lines" -ne "$expected_lines" ]; then
    echo "FAIL: $(basename "$header"): $found_lines lines marked as tests, $expected_lines expected" >&2
    fail=1
    continue
  fi
  # Per function of the object: the vector compares and the instructions
  # taking a scalar test's result traced to each line of the header. objdump prints an
  # instruction's location when it changes: the innermost file and line,
  # then one "inlined by" line for each function it was inlined into; after
  # an instruction, "inlined by" lines alone start a new chain below the same
  # innermost line.
  found=$("$objdump" -d -l --inlines --no-show-raw-insn "$work/lines/$object" | awk -v file="$(basename "$header")" '
    function at(text,   parts, path, n) {
      split(text, parts, ":")
      n = split(parts[1], path, "/")
      return path[n] == file ? parts[2] + 0 : 0
    }
    /^[0-9a-f]+ <.*>:$/ { fn = $2; inner = 0; chain = ""; next }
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
      if (op ~ /^(v?pcmp|cm(eq|hi|hs|gt|ge|lt|le|tst))/) kind = "vector"
      else if (op ~ /^(adc|sbb|sbc|set[a-z]+|cmov[a-z]+|cinc|cset|csetm|csinc|csinv|csel|cneg|csneg)[lqwb]?$/) kind = "scalar"
      else next
      # Each inlined copy of a pass apart: a line counts for the copy named
      # by the call sites in the header it was inlined through.
      n = split((inner ? inner : "") chain, lines, " ")
      for (i = 1; i <= n; ++i) {
        copy = ""
        for (j = i + 1; j <= n; ++j) copy = copy "," lines[j]
        ++count[fn "|" copy " " lines[i] " " kind]
      }
    }
    END { for (k in count) print k, count[k] }')
  # Every function with a compare on any of a pass's lines must have them
  # all on every one of them.
  report=$(awk '
    NR == FNR { pass[$1] = $2; wanted[$1] = $3; kind[$1] = $4; unrolled[$1] = $5; lines[$2] = lines[$2] " " $1; next }
    { got[$1 " " $2 " " $3] = $4; if ($2 in pass && $3 == kind[$2]) fns[$1 " " pass[$2]] = 1 }
    END {
      checked = 0
      for (k in fns) {
        split(k, f, " ")
        n = split(lines[f[2]], ls, " ")
        # A pass unrolled over its vectors makes each of its lines tests
        # once a vector: every such line as many times as the most.
        most = 1
        for (i = 1; i <= n; ++i) {
          if (!unrolled[ls[i]]) continue
          times = int((got[f[1] " " ls[i] " vector"] + 0) / wanted[ls[i]])
          if (times > most) most = times
        }
        for (i = 1; i <= n; ++i) {
          have = got[f[1] " " ls[i] " " kind[ls[i]]] + 0
          want = unrolled[ls[i]] ? wanted[ls[i]] * most : wanted[ls[i]]
          if (have < want) print ls[i], have, want, f[1]
        }
        ++checked
      }
      print "checked", checked
    }' <(echo "$marked") <(echo "$found"))
  summary=$(tail -n 1 <<<"$report")
  if [ "${summary#checked }" -eq 0 ]; then
    echo "FAIL: $(basename "$header"): no test traced to its marked lines in $object" >&2
    fail=1
  elif [ "$(wc -l <<<"$report")" -gt 1 ]; then
    echo "FAIL: $(basename "$header"): tests missing in $object" >&2
    head -n -1 <<<"$report" | sort -n | while read -r line have wanted fn; do
      echo "  line $line, $have of $wanted tests in ${fn%:}: $(sed -n "${line}p" "$header" | sed 's/^ *//')" >&2
    done
    fail=1
  else
    echo "$(basename "$header"): $expected_lines marked lines, every pass's tests in each of its ${summary#checked } copies in $object"
  fi
done
exit $fail
