# Sourced by the machine-code checks. They read the line tables of a second
# build of the sorts with -g; its code must equal the plain build's,
# instruction for instruction, so what is checked is the code that runs.

# open_object_pair <objdump> <plain.a> <lines.a>: both archives' objects
# into $work/plain and $work/lines, removed on exit.
open_object_pair() {
  objdump=$1 plain=$(realpath "$2") lines=$(realpath "$3")
  work=$(mktemp -d "${TMPDIR:-/tmp}/object_pair.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/plain" "$work/lines"
  (cd "$work/plain" && ar x "$plain")
  (cd "$work/lines" && ar x "$lines")
}

code() { "$objdump" -d --no-show-raw-insn "$1" | tail -n +3; }

# same_code <object>: true when both builds have the object, with the same
# code; else says which is wrong.
same_code() {
  [ -f "$work/plain/$1" ] || { echo "FAIL: no $1 in $plain" >&2; return 1; }
  [ -f "$work/lines/$1" ] || { echo "FAIL: no $1 in $lines" >&2; return 1; }
  if ! cmp -s <(code "$work/plain/$1") <(code "$work/lines/$1"); then
    echo "FAIL: $1: the build with line tables differs from the plain one" >&2
    return 1
  fi
}
