#!/usr/bin/env bash
# Boots the guest's floppy image in Bochs on an emulated Tiger Lake CPU
# (AVX-512), headless, and passes when the guest's report, written to its
# serial line, ends with no failure. Exit 77 (skipped) where Bochs or its
# BIOS images are not installed.
#   run.sh FLOPPY_IMAGE GUEST_ELF [TIME_LIMIT_SECONDS]
# The guest's ELF file names the function where a CPU exception stopped it.
set -uo pipefail
image=$1
guest=$2
limit=${3:-600}
bios=/usr/share/bochs/BIOS-bochs-latest
vga_bios=/usr/share/vgabios/vgabios.bin
if ! command -v bochs >/dev/null 2>&1; then
  echo "skipped: bochs is not installed (Debian packages bochs, bochsbios, vgabios)"
  exit 77
fi
for rom in "$bios" "$vga_bios"; do
  if [ ! -r "$rom" ]; then
    echo "skipped: $rom is missing (Debian packages bochsbios, vgabios)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sortbench-bochs.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Bochs writes to its disk images: the guest gets a copy.
cp "$image" "$work/floppy.img"
# No display: this build has no text-only one, but its VNC display waits for
# no viewer with timeout=0. Sound off (its ALSA set-up crashes without a
# card). The guest reports on its serial line, kept in a file; the boot
# sector, before the serial line is set up, on the debug port (port 0xE9),
# which Bochs writes to its standard output. The magic breakpoint (xchg bx, bx) that ends the guest stops in the
# debugger, whose commands come from standard input: continue, then quit.
cat >"$work/bochsrc" <<EOF
cpu: model=tigerlake
memory: guest=256, host=256
romimage: file=$bios
vgaromimage: file=$vga_bios
floppya: 1_44=$work/floppy.img, status=inserted
boot: floppy
display_library: rfb, options="timeout=0"
com1: enabled=1, mode=file, dev=$work/serial.txt
port_e9_hack: enabled=1
magic_break: enabled=1
sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy
speaker: enabled=0
clock: sync=none
log: $work/bochs.log
EOF

# The VNC display listens on every address of the machine; in a network
# namespace of its own, where one can be made, nothing outside reaches it.
isolate=()
if unshare --net true 2>/dev/null; then
  isolate=(unshare --net)
fi
start=$(date +%s)
printf 'c\nq\n' | timeout "$limit" "${isolate[@]}" bochs -q -f "$work/bochsrc" >"$work/stdout.txt" 2>&1
status=$?
elapsed=$(( $(date +%s) - start ))

echo "--- Bochs's CPU: $(grep -o 'Using pre-defined CPU configuration: .*' "$work/bochs.log")"
echo "--- its AVX-512 features: $(grep -oE '\s(avx512[a-z0-9_]*)$' "$work/bochs.log" | tr -d '\t' | awk '!seen[$0]++' | tr '\n' ' ')"
echo "--- the guest's report (${elapsed} s in Bochs):"
cat "$work/serial.txt" 2>/dev/null
eip=$(grep -o 'at eip 0x[0-9a-f]*' "$work/serial.txt" 2>/dev/null | head -n 1 | cut -d' ' -f3)
if [ -n "$eip" ] && command -v addr2line >/dev/null 2>&1; then
  echo "--- the exception's eip is in: $(addr2line -f -C -e "$guest" "$eip" | head -n 1)"
fi
if [ "$status" -eq 124 ]; then
  echo "FAIL: Bochs did not finish within $limit s"
elif ! grep -qx 'guest: end, 0 failures' "$work/serial.txt" 2>/dev/null; then
  echo "FAIL: the guest did not report a run without failures"
else
  exit 0
fi
echo "--- the end of Bochs's output:"
tail -n 20 "$work/stdout.txt"
echo "--- the end of its log:"
tail -n 20 "$work/bochs.log"
exit 1
