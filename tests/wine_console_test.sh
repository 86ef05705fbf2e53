#!/usr/bin/env bash
# The Windows console path: sortbench.exe under Wine with its standard output
# on a terminal (a pseudo-terminal made by script), in a US English locale,
# whose code page (1252) would show the program's code page 932 bytes as
# Latin letters. The console must get the texts as characters, so the
# verdict line reads as Japanese on the UTF-8 terminal, while a file in the
# same locale still gets the code page 932 bytes and CR LF line ends.
# Skipped (exit 77) where script or the locale's source is missing.
#
# Usage: wine_console_test.sh <sortbench.exe> <wine runner>
set -uo pipefail
exe=$1 runner=$2
for tool in script localedef; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/sortbench-console.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
"$runner" --how "$exe" || fail "the runner cannot run $exe"

# The locale in a private folder: the machine's settings stay as they are.
localedef -i en_US -f UTF-8 "$work/en_US.UTF-8" >/dev/null 2>&1 ||
  { echo "SKIP: no en_US locale source (Debian package locales)"; exit 77; }
LOCPATH=$work LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 \
  script -qec "'$runner' '$exe'" "$work/terminal" </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
# What reached the terminal, control sequences and all: the verdict must be
# there in UTF-8.
verdict=$(grep -aoE 'このPCでは、(merge|dolvane)ソートの方が速いです' "$work/terminal" | head -1)
[ -n "$verdict" ] || fail "no verdict in Japanese on the terminal; its end: $(tail -c 400 "$work/terminal" | od -c)"
echo "sortbench.exe on a terminal in en_US.UTF-8: exit 0, verdict [$verdict]"

LOCPATH=$work LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 "$runner" "$exe" >"$work/file" 2>/dev/null </dev/null
status=$?
[ "$status" -eq 0 ] || fail "to a file: exit status $status, expected 0"
# Either verdict: this run may time the sorts otherwise.
last=$(tail -n 1 "$work/file")
found=""
for sort in merge dolvane; do
  wanted=$(printf '%s\r' "このPCでは、${sort}ソートの方が速いです" | iconv -f UTF-8 -t CP932) || fail "iconv has no CP932"
  [ "$last" = "$wanted" ] && found=$sort
done
[ -n "$found" ] || fail "to a file: last line is not a verdict in code page 932 with CR LF: $(printf '%s' "$last" | od -c)"
echo "sortbench.exe to a file in en_US.UTF-8: exit 0, the verdict's code page 932 bytes and CR LF"
