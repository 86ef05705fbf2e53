#!/usr/bin/env bash
# Builds every package a second time, from a copy of the sources in a
# scratch folder, and compares it byte for byte with the first build's: a
# different path, a later time, another umask, trees holding the program
# alone.
# Usage: rebuild.sh <sources> <first build's packages> <first 32-bit exe> <first 64-bit exe>
set -euo pipefail
source_dir=$1 packages=$2 exe32=$3 exe64=$4
jobs=${JOBS:-4}
# The first build's time, which the copy has no history to find.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
# Group-writable files, as many desktops give their users.
umask 002
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sortbench-rebuild.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/sources
mkdir -p "$copy"
# The files the first build saw: tracked and new ones, as they are now.
(cd "$source_dir" && git ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar -cf - --null -T -) | tar -xf - -C "$copy"

# The program alone in each tree, with the flags make gives it.
build() {
  local tree=$1
  shift
  cmake -S "$copy" -B "$scratch/$tree" -DCMAKE_BUILD_TYPE=Release -DSORTBENCH_TESTS=OFF \
    -DSORTBENCH_BENCHMARKS=OFF "$@" >"$scratch/$tree.log" 2>&1 &&
    cmake --build "$scratch/$tree" -j "$jobs" --target sortbench >>"$scratch/$tree.log" 2>&1 ||
    { cat "$scratch/$tree.log" >&2; exit 1; }
}
build release
build linux32 -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/toolchain-i686-linux.cmake"
build arm64 -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/toolchain-aarch64-linux.cmake"
build win32 -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/toolchain-i686-w64-mingw32.cmake"
build win64 -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/toolchain-x86_64-w64-mingw32.cmake"
"$copy/scripts/package" "$scratch/packages" "$scratch/release" "$scratch/linux32" "$scratch/arm64" \
  --windows "$scratch/win32" "$scratch/win64" >/dev/null

fail=0
same() {
  local first=$1 second=$2
  if [ ! -f "$first" ]; then
    echo "FAIL: the first build has no $(basename "$first")" >&2
    fail=1
  elif cmp -s "$first" "$second"; then
    echo "same: $(sha256sum "$first" | cut -c1-64) $first"
  else
    echo "FAIL: $first differs: $(sha256sum "$first" | cut -c1-64) first," \
      "$(sha256sum "$second" | cut -c1-64) second" >&2
    fail=1
  fi
}
same "$exe32" "$scratch/win32/sortbench.exe"
same "$exe64" "$scratch/win64/sortbench.exe"
for package in "$scratch"/packages/*; do
  same "$packages/$(basename "$package")" "$package"
done
[ "$(ls "$scratch/packages" | wc -l)" -eq 4 ] || { echo "FAIL: the second build made $(ls "$scratch/packages")" >&2; fail=1; }
exit $fail
