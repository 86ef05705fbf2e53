#!/usr/bin/env bash
# Runs the sort fuzzer for the given seconds, from the committed seeds, with
# what it finds kept in a scratch folder.
# Usage: run.sh <sort_fuzz> <seconds>
set -euo pipefail
fuzzer=$(realpath "$1") seconds=$2
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
work=$(mktemp -d "${TMPDIR:-/tmp}/sort_fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$work" "$seeds"
