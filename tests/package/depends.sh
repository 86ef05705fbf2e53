#!/usr/bin/env bash
# The Debian package's Depends line is what dpkg-shlibdeps finds its program
# needs: the native package only, as dpkg knows the host's libraries alone.
# Usage: depends.sh <package.deb>
set -euo pipefail
package=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/sortbench-depends.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg -x "$package" "$root"
mkdir "$root/debian"
touch "$root/debian/control"
needed=$(cd "$root" && dpkg-shlibdeps -O usr/bin/sortbench 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
declared=$(dpkg-deb -f "$package" Depends)
echo "needed:   $needed"
echo "declared: $declared"
[ -n "$needed" ] && [ "$needed" = "$declared" ]
