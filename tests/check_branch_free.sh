#!/usr/bin/env bash
# Checks the machine code of the sorts' hot selects: every instruction that
# the line tables trace to one of the given functions (wherever it was
# inlined) must be free of conditional branches. A key's class and a merge's
# pick are random, so a compiler that turns such a select into a branch makes
# the sort mispredict on about every other element.
#
# The line tables come from a second build (object_pair.sh).
# Usage: check_branch_free.sh <objdump> <plain.a> <lines.a> [<object source>:]<source>:<function>...
# The object is the one compiled from <object source>, by default <source>
# itself; a function defined in a header names the source that includes it.
set -euo pipefail
. "$(dirname "$0")/object_pair.sh"
open_object_pair "$1" "$2" "$3"
shift 3
fail=0
for entry in "$@"; do
  source=${entry%%:*} function=${entry#*:}
  object=$(basename "$source").o
  if [[ $function == *:* ]]; then
    source=${function%%:*} function=${function#*:}
  fi
  same_code "$object" || { fail=1; continue; }
  # The function's lines: from its definition (a line that starts in column
  # 0 and names it) to the first closing brace in column 0.
  read -r first last < <(awk -v f="$function" '
    !from && $0 ~ "^[A-Za-z].*[ *&]" f "\\(" && $0 !~ /;[[:space:]]*$/ { from = NR }
    from && /^}/ { print from, NR; exit }' "$source") || true
  if [ -z "${first:-}" ]; then
    echo "FAIL: no definition of $function in $source" >&2
    fail=1
    continue
  fi
  # Each instruction with the source line it comes from; the conditional
  # branches of aarch64 (b.cond, cbz, cbnz, tbz, tbnz) and x86 (jcc, loop,
  # jecxz) among those on the function's lines.
  report=$("$objdump" -d -l --no-show-raw-insn "$work/lines/$object" | awk -v file="$(basename "$source")" \
    -v first="$first" -v last="$last" '
    /^[_A-Za-z].*\(\):$/ || /^[0-9a-f]+ <.*>:$/ { where = $0 }
    /^\/.*:[0-9]+/ {
      split($1, at, ":")
      n = split(at[1], path, "/")
      line = (path[n] == file) ? at[2] + 0 : 0
      next
    }
    /^ *[0-9a-f]+:\t/ {
      if (line < first || line > last) next
      split($0, field, "\t")
      op = field[2]
      sub(/ .*/, "", op)
      ++found
      if (op ~ /^(b\.|cbn?z$|tbn?z$|loop|j[er]?cxz$)/ || (op ~ /^j/ && op !~ /^jmp/)) {
        ++branches
        print "  line " line ": " field[2] " " field[3] "   in " where
      }
    }
    END { print "instructions " found + 0 " branches " branches + 0 }')
  summary=$(tail -n 1 <<<"$report")
  read -r _ found _ branches <<<"$summary"
  if [ "$found" -eq 0 ]; then
    echo "FAIL: $function ($object, lines $first-$last): no instruction traced to it" >&2
    fail=1
  elif [ "$branches" -ne 0 ]; then
    echo "FAIL: $function ($object, lines $first-$last): $branches conditional branches" >&2
    head -n -1 <<<"$report" >&2
    fail=1
  else
    echo "$function: $found instructions from lines $first-$last of $(basename "$source"), no conditional branch"
  fi
done
exit $fail
