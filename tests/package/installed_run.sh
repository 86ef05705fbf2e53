#!/usr/bin/env bash
# Installs a package into a scratch root as a user would (dpkg -x for a
# Debian package, unzip for the Windows zip), checks that the program and
# its texts are there, and runs the installed program through run_test's
# whole-run check (SORTBENCH_RUNNER, when set, runs it: an emulator, Wine).
# Usage: installed_run.sh <package> <program in the root> <run_test>
set -euo pipefail
package=$1 program=$2 run_test=$3
root=$(mktemp -d "${TMPDIR:-/tmp}/sortbench-installed.XXXXXX")
trap 'rm -rf "$root"' EXIT
case $package in
  *.deb)
    dpkg -x "$package" "$root"
    texts="usr/share/doc/sortbench/README.md usr/share/doc/sortbench/usage.txt
           usr/share/doc/sortbench/copyright usr/share/doc/sortbench/changelog.gz" ;;
  *.zip)
    unzip -q "$package" -d "$root"
    folder=$(dirname "$program")
    texts="$folder/README.txt $folder/LICENSE.txt" ;;
  *) echo "unknown kind of package: $package" >&2; exit 2 ;;
esac
fail=0
for file in $program $texts; do
  [ -s "$root/$file" ] || { echo "FAIL: $package installs no $file" >&2; fail=1; }
done
[ $fail -eq 0 ] || exit 1
[ -x "$root/$program" ] || { echo "FAIL: $program is not executable" >&2; exit 1; }
echo "$package: $(cd "$root" && find . -type f | sort | tr '\n' ' ')"
# Not from inside the root: the program must find nothing there it needs.
cd /
"$run_test" "$root/$program" "$root/$program" "$root/$program" --gtest_filter=whole_run.output_layout_and_exit_status
