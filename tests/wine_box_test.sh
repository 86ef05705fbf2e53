#!/usr/bin/env bash
# The Windows failure path for real: the executables with a broken contender
# run under Wine (the runner picks 32- or 64-bit Wine for each) on a private
# virtual display, each in a Japanese
# locale (ANSI code page 932) and one again in a US English locale (code
# page 1252), and every message box they open is checked and dismissed as a
# user would: its window is named "info", its text is the sort's Japanese
# failure text whatever the locale's code page, and the run halts while it
# is open. Each run's first box is kept as a screenshot where xwd and netpbm
# are installed. Skipped (exit 77) where Xvfb or xdotool is missing; fails
# where the runner cannot run the executables.
#
# Usage: wine_box_test.sh <broken merge .exe> <broken dolvane .exe> <native broken merge> <native broken dolvane> <wine runner>
set -uo pipefail
broken_merge_exe=$1 broken_dolvane_exe=$2 native_merge=$3 native_dolvane=$4 runner=$5

wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in Xvfb xdotool localedef python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
screenshots=1
for tool in xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null 2>&1 || { echo "no screenshots: $tool is not installed"; screenshots=0; }
done
for exe in "$broken_merge_exe" "$broken_dolvane_exe"; do
  "$runner" --how "$exe" || { echo "FAIL: the runner cannot run $exe" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sortbench-box.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && WINEPREFIX=$WINEPREFIX "$wineserver" -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The locales in a private folder: the machine's settings stay as they are.
mkdir -p "$work/locale"
for locale in ja_JP en_US; do
  localedef -i $locale -f UTF-8 "$work/locale/$locale.UTF-8" >/dev/null 2>&1 ||
    { echo "SKIP: no $locale locale source (Debian package locales)"; exit 77; }
done
# Set for Wine alone: this shell has no use for them.
in_locale() { local locale=$1; shift; env LOCPATH="$work/locale" LANG=$locale.UTF-8 LC_ALL=$locale.UTF-8 "$@"; }

# A display of our own; Xvfb names a free number itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -1 "$work/display")

export WINEPREFIX=$work/prefix WINEDEBUG=-all
# The runner sets the new prefix up first, in this locale. Wine draws the
# window frames itself, so a box shows its caption with no window manager on
# the display.
in_locale ja_JP "$runner" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
"$wineserver" -w

# Screenshots go to the folder the test runs in, named after the executable's
# tree (win32, win64).
shots=$PWD
tree=$(basename "$(dirname "$(dirname "$(readlink -f "$broken_merge_exe")")")")

# Runs one broken executable in a locale and answers its boxes; $2 is the
# UTF-8 text the boxes must show.
check_run() {
  local exe=$1 text=$2 native=$3 locale=$4 name
  name=$tree.$(basename "$exe" .exe).$locale
  local out=$work/$name.out trace=$work/$name.trace
  # Wine's message-box channel traces each box's text as UTF-16.
  SORTBENCH_WINEDEBUG=trace+msgbox in_locale "$locale" "$runner" "$exe" >"$out" 2>"$trace" &
  local pid=$! boxes=0
  local window
  while :; do
    # The next box, or the end of the run: polled, at most 120 s.
    window=""
    for _ in $(seq 1200); do
      window=$(xdotool search --onlyvisible --name '^info$' 2>/dev/null | head -1)
      [ -n "$window" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$window" ]; then
      kill -0 "$pid" 2>/dev/null || break
      fail "$name: no box named info appeared within 120 s"
    fi
    boxes=$((boxes + 1))
    # xdotool's search ignores case; the caption must be exactly "info".
    local caption
    caption=$(xdotool getwindowname "$window" 2>/dev/null)
    [ "$caption" = "info" ] || fail "$name: box $boxes: caption [$caption], expected [info]"
    # The run waits while the box is open: no further output (the stream may
    # hold it in its buffer, so no new box either) until it is dismissed.
    local out_before traced_before
    out_before=$(stat -c %s "$out")
    traced_before=$(grep -c MSGBOX_OnInit "$trace")
    sleep 0.5
    [ "$(stat -c %s "$out")" = "$out_before" ] || fail "$name: box $boxes: output went on while it was open"
    [ "$(grep -c MSGBOX_OnInit "$trace")" = "$traced_before" ] || fail "$name: box $boxes: the run went on while it was open"
    xdotool search --onlyvisible --name '^info$' 2>/dev/null | grep -qx "$window" ||
      fail "$name: box $boxes: closed by itself"
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # What the user sees of the run's first box, kept beside the test.
    if [ "$boxes" -eq 1 ] && [ "$screenshots" -eq 1 ]; then
      local picture=$shots/$name.png
      xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$picture" 2>/dev/null &&
        [ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
        fail "$name: no screenshot of its first box"
      echo "$name: its first box, ${WIDTH}x$HEIGHT, in $picture"
    fi
    # Click its OK button, at the middle of the box's bottom, as a user would.
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 24)) click 1
    for _ in $(seq 200); do
      xdotool search --onlyvisible --name '^info$' 2>/dev/null | grep -qx "$window" || break
      sleep 0.05
    done
    xdotool search --onlyvisible --name '^info$' 2>/dev/null | grep -qx "$window" &&
      fail "$name: box $boxes: still open 10 s after its OK button was clicked"
  done
  wait "$pid"
  local status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1"
  [ "$boxes" -eq 24 ] || fail "$name: $boxes boxes, expected 24"
  # Each box's text as the box holds it (Wine's message-box trace), against
  # the text written here in UTF-8; the caption was checked by the window's
  # name.
  python3 - "$trace" "$text" <<'PY' || fail "$name: box texts"
import re, sys
trace, text = open(sys.argv[1], encoding="utf-8", errors="replace").read(), sys.argv[2]
shown = [re.sub(r"\\([0-9a-f]{4})", lambda m: chr(int(m.group(1), 16)), t)
         for t in re.findall(r'trace:msgbox:MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"', trace)]
wrong = [t for t in shown if t != text]
print(f"{len(shown)} boxes traced, {len(wrong)} with another text{': ' + wrong[0] if wrong else ''}")
sys.exit(0 if len(shown) == 24 and not wrong else 1)
PY
  # The same layout as the native broken run's, times (and their padding) aside.
  local expected=$work/$name.native
  "$native" >"$expected" 2>/dev/null </dev/null
  local times='s/[0-9]+\.[0-9]+/T/g; s/ +T/ T/g'
  if ! diff <(sed -E "$times" "$expected") <(sed -E "$times" "$out") >"$work/diff"; then
    fail "$name: output layout differs from the native broken run's: $(head -c 2000 "$work/diff")"
  fi
  echo "$name: 24 boxes named info with the text [$text], the run halted at each, exit 1, layout as native"
}

check_run "$broken_merge_exe" "mergeソートに失敗しました" "$native_merge" ja_JP
check_run "$broken_dolvane_exe" "dolvaneソートに失敗しました" "$native_dolvane" ja_JP
# Code page 1252: bytes handed to the box as they stand would read as Latin
# letters here.
check_run "$broken_dolvane_exe" "dolvaneソートに失敗しました" "$native_dolvane" en_US
