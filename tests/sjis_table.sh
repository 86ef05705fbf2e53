#!/usr/bin/env bash
# Writes a header of the Shift_JIS bytes of every non-ASCII string literal in
# the given sources, made by this machine's iconv: the tests then need no
# converter of their own where they run, emulators included.
# Usage: sjis_table.sh <header> <source>...
set -euo pipefail
out=$1
shift
tmp=$(mktemp "$out.XXXXXX")
trap 'rm -f "$tmp"' EXIT
{
  echo "// Made by tests/sjis_table.sh from the tests' texts; do not edit."
  echo "#pragma once"
  echo
  echo "struct sjis_entry {"
  echo "    const char* utf8;"
  echo "    const char* bytes;"
  echo "};"
  echo
  echo "inline const sjis_entry sjis_table[] = {"
  # Literals without escapes only: one with an escape is left out, and the
  # test that needs it fails on the missing entry.
  LC_ALL=C grep -oh '"[^"\\]*"' "$@" | LC_ALL=C grep '[^ -~]' | LC_ALL=C sort -u |
    while IFS= read -r literal; do
      text=${literal:1:${#literal}-2}
      bytes=$(printf '%s' "$text" | iconv -f UTF-8 -t CP932 | od -An -v -tx1 | tr -d ' \n' | sed 's/../\\x&/g')
      printf '    {%s, "%s"},\n' "$literal" "$bytes"
    done
  echo "};"
} >"$tmp"
mv "$tmp" "$out"
trap - EXIT
