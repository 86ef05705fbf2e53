#!/usr/bin/env bash
# Checks a Windows build of sortbench without running it: a console
# executable for the expected machine, importing the counter calls, the
# wide console and message-box calls that show the code page 932 texts
# (with the conversion to UTF-16), and needing no DLL beyond the system's.
# Usage: check_pe.sh <exe> i386|x86-64
set -euo pipefail
exe=$1 arch=$2
case $arch in
  i386) objdump=i686-w64-mingw32-objdump format=pei-i386 ;;
  x86-64) objdump=x86_64-w64-mingw32-objdump format=pei-x86-64 ;;
  *) echo "unknown machine $arch" >&2; exit 2 ;;
esac
dump=$("$objdump" -p "$exe")
fail=0
expect() { grep -qE "$1" <<<"$dump" || { echo "FAIL: $2" >&2; fail=1; }; }
expect "file format $format" "not $format"
expect "^Subsystem[[:space:]]+0+3[[:space:]]" "not a console (CUI) executable"
# Imported names, grouped by DLL.
imports=$(awk '/DLL Name:/ {dll=toupper($3)} /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ {print dll, $3}' <<<"$dump")
for want in "KERNEL32.DLL QueryPerformanceFrequency" "KERNEL32.DLL QueryPerformanceCounter" \
            "KERNEL32.DLL GetConsoleMode" "KERNEL32.DLL WriteConsoleW" "KERNEL32.DLL MultiByteToWideChar" \
            "USER32.DLL MessageBoxW"; do
  grep -qx "$want" <<<"$imports" || { echo "FAIL: does not import $want" >&2; fail=1; }
done
# Only DLLs that come with Windows: no C++ or gcc runtime DLLs.
while read -r dll; do
  case $dll in
    KERNEL32.DLL|USER32.DLL|MSVCRT.DLL|ADVAPI32.DLL|NTDLL.DLL|API-MS-WIN-*) ;;
    *) echo "FAIL: needs $dll" >&2; fail=1 ;;
  esac
done < <(awk '/DLL Name:/ {print toupper($3)}' <<<"$dump" | sort -u)
[ $fail -eq 0 ] && echo "$exe: $format console executable, system DLLs only: $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$dump")"
exit $fail
