#!/usr/bin/env bash
# The Windows failure path for real: the 64-bit executables with a broken
# contender run under Wine on a private virtual display, in a Japanese locale
# (ANSI code page 932), and every MessageBoxA they open is checked and
# dismissed as a user would: its window is named "info", its text is the
# sort's failure text as Wine decoded it through code page 932, and the run
# halts while it is open. Skipped (exit 77) where Xvfb, xdotool or Wine is
# missing.
#
# Usage: wine_box_test.sh <broken merge .exe> <broken dolvane .exe> <native broken merge> <native broken dolvane>
set -uo pipefail
broken_merge_exe=$1 broken_dolvane_exe=$2 native_merge=$3 native_dolvane=$4

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || true)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in Xvfb xdotool localedef python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -n "$wine" ] || { echo "SKIP: wine64 is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sortbench-box.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && WINEPREFIX=$WINEPREFIX "$wineserver" -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The Japanese locale in a private folder: the machine's settings stay as they are.
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 ||
  { echo "SKIP: no ja_JP locale source (Debian package locales)"; exit 77; }
export LOCPATH=$work/locale LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

# A display of our own; Xvfb names a free number itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -1 "$work/display")

export WINEPREFIX=$work/prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w

# Runs one broken executable and answers its boxes; $2 is the UTF-8 text
# the boxes must show.
check_run() {
  local exe=$1 text=$2 native=$3 name
  name=$(basename "$exe" .exe)
  local out=$work/$name.out trace=$work/$name.trace
  # Wine's message-box channel traces each box's text, decoded to UTF-16.
  WINEDEBUG=trace+msgbox "$wine" "$exe" >"$out" 2>"$trace" &
  local pid=$! boxes=0
  while kill -0 "$pid" 2>/dev/null; do
    local window
    window=$(timeout 120 xdotool search --sync --onlyvisible --name '^info$' 2>/dev/null | head -1)
    if [ -z "$window" ]; then
      kill -0 "$pid" 2>/dev/null || break
      fail "$name: no box named info appeared within 120 s"
    fi
    boxes=$((boxes + 1))
    # The run waits while the box is open: nothing more reaches the output.
    local before after
    before=$(stat -c %s "$out")
    sleep 0.5
    after=$(stat -c %s "$out")
    [ "$before" = "$after" ] || fail "$name: box $boxes: output went on ($before -> $after bytes) while it was open"
    xdotool windowactivate --sync "$window" key --clearmodifiers Return 2>/dev/null ||
      xdotool key --window "$window" Return
    for _ in $(seq 200); do xdotool search --onlyvisible --name '^info$' >/dev/null 2>&1 || break; sleep 0.05; done
  done
  wait "$pid"
  local status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1"
  [ "$boxes" -eq 24 ] || fail "$name: $boxes boxes, expected 24"
  # Each box's text as Wine decoded the bytes through code page 932, and
  # its caption, against the text written here in UTF-8.
  python3 - "$trace" "$text" <<'PY' || fail "$name: box texts"
import re, sys
trace, text = open(sys.argv[1], encoding="utf-8", errors="replace").read(), sys.argv[2]
def decode(s):
    return re.sub(r"\\u?([0-9a-f]{4})", lambda m: chr(int(m.group(1), 16)), s)
calls = [m for m in re.finditer(r'MessageBox\w*\W[^\n]*?L"((?:[^"\\]|\\.)*)"[^\n]*?L"((?:[^"\\]|\\.)*)"', trace)]
shown = [(decode(m.group(1)), decode(m.group(2))) for m in calls]
# Each box is traced once per API layer; count the distinct calls by layer.
layers = {}
for m in calls:
    layers.setdefault(m.group(0).split("(")[0].split()[-1], []).append(m)
wanted = (text, "info")
per_layer = max((len(v) for v in layers.values()), default=0)
bad = [s for s in shown if s != wanted]
print(f"{len(shown)} traced message-box calls, {per_layer} in the busiest layer; wrong: {bad[:2]}")
sys.exit(0 if shown and not bad and per_layer == 24 else 1)
PY
  # The same layout as the native broken run's, times aside.
  local expected=$work/$name.native
  "$native" >"$expected" 2>/dev/null </dev/null
  if ! diff <(sed -E 's/[0-9]+\.[0-9]+/T/g' "$expected") <(sed -E 's/[0-9]+\.[0-9]+/T/g' "$out") >/dev/null; then
    fail "$name: output layout differs from the native broken run's"
  fi
  echo "$name: 24 boxes named info with the text [$text], the run halted at each, exit 1, layout as native"
}

check_run "$broken_merge_exe" "mergeソートに失敗しました" "$native_merge"
check_run "$broken_dolvane_exe" "dolvaneソートに失敗しました" "$native_dolvane"
