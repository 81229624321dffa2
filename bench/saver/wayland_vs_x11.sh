#!/bin/bash
# The scene on Wayland against the X11 path on the same machine, rounds interleaved: ours as a
# wallpaper layer on one output of sway running headless (pixman, as an unprivileged user:
# sway refuses root), and ours under a saver host on an Xvfb of the same size (--root). Both show
# 60 frames a second: the compositor's frame callbacks pace the layer, --max-fps 60 the X11 run.
#
# Per run: fps and CPU milliseconds per frame (program + display server, and the program's part)
# over the last two thirds; start → the first buffer (Wayland: the first attach; X11: the first damage) and →
# the first scene frame (Wayland: the second attach, the first GL swap; X11: the first frame
# that is not one colour). Wayland's frames and attaches come from the client's protocol log
# (WAYLAND_DEBUG=client), X11's from frame_counter (X DAMAGE). Per size: medians over rounds,
# and the median of the per-round ratios Wayland ÷ X11. --baseline adds another build's layer to
# each round (before and after a change), and the ratios Wayland ÷ baseline.
#
#   bench/saver/wayland_vs_x11.sh [--seconds 12] [--rounds 3] [--size 800x600]
#       [--program build/release/saver/Tetrabloom] [--baseline OTHER] [--display FIRST[-LAST]]
set -u
here=$(cd "$(dirname "$0")" && pwd)
seconds=12
rounds=3
size=800x600
program="$here/../../build/release/saver/Tetrabloom"
counter="$here/../../build/release/bench/render/frame_counter"
displays=""
baseline=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --display) displays=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--rounds N] [--size WxH] [--program P] [--baseline B]" \
            "[--display D]" >&2
       exit 2 ;;
  esac
done
program=$(readlink -f "$program")
counter=$(readlink -f "$counter")
[ -x "$counter" ] || { echo "no frame_counter at $counter (build target frame_counter)" >&2; exit 1; }
for tool in sway Xvfb python3; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
done
skip() { echo "cannot run: $*" >&2; exit 1; }
. "$here/../../tests/integration/test_user.sh"
. "$here/../../tests/support/xvfb.sh"
range=$(xvfb_range 140-159 "$displays")
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

sway_pid=""
cleanup() {
  [ -n "$sway_pid" ] && kill "$sway_pid" 2> /dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2> /dev/null
  test_user_end
}
trap cleanup EXIT
test_user_start "$program" tbbench setpriv runtime config
ways="wayland x11"
if [ -n "$baseline" ]; then
  cp "$baseline" "$work/bin/Tetrabloom-baseline"
  chmod 755 "$work/bin/Tetrabloom-baseline"
  ways="wayland baseline x11"
fi
runtime=$work/runtime
chmod 700 "$runtime"
printf 'xwayland disable\noutput HEADLESS-1 resolution %s\n' "$size" > "$home/sway.cfg"
env_user=(env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$work/config"
          PATH="$work/bin:/usr/bin:/bin" LP_NUM_THREADS="$LP_NUM_THREADS")
"${as_user[@]}" "${env_user[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 sway -c "$home/sway.cfg" > "$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 100); do
  socket=$(cd "$runtime" && ls wayland-* 2> /dev/null | grep -v lock | head -1) || true
  [ -n "$socket" ] && break
  sleep 0.1
done
[ -n "$socket" ] || skip "sway did not start"
xvfb_start $range -screen 0 "${size}x24" || exit 1

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# One Wayland run of the program named $1 (default Tetrabloom): prints "fps cpu_ms program_ms
# first_ms picture_ms".
wayland_run() {
  local log=$work/wl.log start settle_ticks settle_sway end_ticks end_sway pid
  start=$(date +%s%6N)
  { exec "${as_user[@]}" "${env_user[@]}" WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client \
      "${1:-Tetrabloom}" --layer background --output HEADLESS-1; } 2> "$log" &
  pid=$!
  sleep "$(python3 -c "print($seconds / 3)")"
  settle_ticks=$(ticks "$pid"); settle_sway=$(ticks "$sway_pid"); local settle=$(date +%s%6N)
  sleep "$(python3 -c "print($seconds * 2 / 3)")"
  end_ticks=$(ticks "$pid"); end_sway=$(ticks "$sway_pid"); local end=$(date +%s%6N)
  kill -TERM "$pid"; wait "$pid" 2> /dev/null
  python3 - "$log" "$start" "$settle" "$end" "$((end_ticks - settle_ticks))" \
    "$((end_sway - settle_sway))" "$hz" << 'PY'
import re, sys
log, start, settle, end, ticks, sway_ticks, hz = sys.argv[1], *map(int, sys.argv[2:])
# libwayland stamps each line with CLOCK_REALTIME microseconds, cut to 32 bits.
wrap = lambda t: t % (1 << 32)
attaches, frames = [], []
for line in open(log, errors="replace"):
    m = re.match(r"\[\s*(\d+)\.(\d+)\]\s+-> wl_surface@\d+\.(attach|frame)\(", line)
    if not m:
        continue
    t = int(m.group(1)) * 1000 + int(m.group(2))
    (attaches if m.group(3) == "attach" else frames).append(t)
since = lambda t, origin: ((t - wrap(origin)) % (1 << 32)) / 1000.0  # ms
settled = [t for t in frames if since(t, settle) >= 0 and since(t, settle) <= (end - settle) / 1000]
fps = len(settled) / ((end - settle) / 1e6)
program = ticks * 1000.0 / hz / max(len(settled), 1)
cpu = program + sway_ticks * 1000.0 / hz / max(len(settled), 1)
first = since(attaches[0], start) if attaches else float("nan")
# The first GL swap: the first attach after the first frame callback asked for.
drawn = [t for t in attaches if frames and (t - frames[0]) % (1 << 32) < 1 << 31]
picture = since(drawn[0], start) if drawn else float("nan")
print(f"{fps:.1f} {cpu:.2f} {program:.2f} {first:.0f} {picture:.0f}")
PY
}

baseline_run() { wayland_run Tetrabloom-baseline; }

# One X11 run: the same figures from frame_counter.
x11_run() {
  DISPLAY=$xvfb_display XDG_CONFIG_HOME="$work/config" "$counter" --seconds "$seconds" \
    --server-pid "$xvfb_pid" -- "$program" --root --max-fps 60 2> /dev/null |
    python3 -c '
import sys
f = dict(kv.split("=") for kv in sys.stdin.read().split())
print(f["fps"], f["cpu_ms"], f["program_ms"], f["first_ms"], f["picture_ms"])'
}

echo "size $size, $rounds rounds of $seconds s, interleaved"
printf "%-8s %6s %8s %10s %9s %11s\n" run fps cpu_ms program_ms first_ms picture_ms
: > "$work/rows"
for round in $(seq "$rounds"); do
  # The two Wayland builds take turns at going first.
  [ -n "$baseline" ] && ways=$([ $((round % 2)) = 1 ] && echo "wayland baseline x11" ||
                               echo "baseline wayland x11")
  for way in $ways; do
    row=$(${way}_run)
    printf "%-8s %6s %8s %10s %9s %11s\n" "$way" $row
    echo "$round $way $row" >> "$work/rows"
  done
done
python3 - "$work/rows" << 'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
names = ["fps", "cpu_ms", "program_ms", "first_ms", "picture_ms"]
by = {}
for r in rows:
    by.setdefault(r[1], {}).setdefault(int(r[0]), [float(v) for v in r[2:]])
print("medians       " + " ".join(f"{n:>10}" for n in names))
for way in by:
    cols = list(zip(*by[way].values()))
    print(f"{way:<13} " + " ".join(f"{statistics.median(c):>10.2f}" for c in cols))
for other in [w for w in by if w != "wayland"]:
    ratios = [[w / x if x else float("nan") for w, x in zip(by["wayland"][k], by[other][k])]
              for k in by["wayland"]]
    print(f"{'wayland/' + other:<13} " +
          " ".join(f"{statistics.median(c):>10.2f}" for c in zip(*ratios)))
PY
