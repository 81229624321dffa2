#!/bin/bash
# What the scene on a second monitor costs: /s on two 1920 x 1080 monitors side by side (one Xvfb
# screen of 3840 x 1080 split into two RandR monitors), --monitors all against --monitors primary,
# interleaved round by round, for each frame size (SCREENWIDTH x SCREENHEIGHT: the monitor's own,
# shown from the window image, and 800 x 600, scaled by the driver).
#
# Frames are counted by frame_counter on the root window (DAMAGE: damaged area ÷ the root's area).
# Each frame shown damages one monitor with primary and both with all, so the scene's frames are
# the counted ones times 2 with primary; CPU per frame (program + X server) is divided the same
# way. Per size: the medians over the rounds and the median of the per-round ratios all ÷ primary.
#
#   bench/saver/monitors_cost.sh [--seconds 12] [--rounds 3] [--sizes "1920x1080 800x600"]
#       [--program build/release/saver/Tetrabloom] [--counter build/release/bench/render/frame_counter]
#       [--display FIRST[-LAST]]
set -u
here=$(dirname "$0")
seconds=12
rounds=3
sizes="1920x1080 800x600"
program="$here/../../build/release/saver/Tetrabloom"
counter="$here/../../build/release/bench/render/frame_counter"
displays=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --counter) counter=$2; shift 2 ;;
    --display) displays=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--rounds N] [--sizes \"WxH ...\"] [--program P]" \
            "[--counter C] [--display FIRST[-LAST]]" >&2
       exit 2 ;;
  esac
done
. "$here/../../tests/support/xvfb.sh"
range=$(xvfb_range 90-109 "$displays")
program=$(readlink -f "$program")
counter=$(readlink -f "$counter")
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
[ -x "$counter" ] || { echo "no frame_counter at $counter (build target frame_counter)" >&2; exit 1; }
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
mkdir -p "$work/home"

median() {
  tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) print "nan"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
field() {
  echo "$2" | tr ' ' '\n' | awk -F= -v k="$1" '$1 == k { print $2 }'
}

# run WHICH: one run; prints "fps cpu_ms" of the scene's frames.
run() {
  local line share
  line=$(cd "$work/home" && HOME="$work/home" "$counter" --seconds "$seconds" \
           --server-pid "$xvfb_pid" -- "$program" /s --settings "$work/home/Tetrabloom.ini" \
           --monitors "$1" 2> /dev/null)
  # The share of the root one frame damages.
  share=1
  [ "$1" = primary ] && share=0.5
  awk -v f="$(field fps "$line")" -v c="$(field cpu_ms "$line")" -v s="$share" \
    'BEGIN { printf "%.2f %.3f\n", f / s, c * s }'
}

# A long-running server's malloc state (see host_fps.sh).
GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456 \
  xvfb_start $range -screen 0 3840x1080x24 || exit 1
export DISPLAY=$xvfb_display
xrandr --setmonitor '*left' 1920/508x1080/286+0+0 screen > /dev/null
xrandr --setmonitor right 1920/508x1080/286+1920+0 none > /dev/null

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; LP_NUM_THREADS=$LP_NUM_THREADS"
echo "monitors: $(xrandr --listmonitors | tail -n +2 | tr -s ' ' | tr '\n' ';')"
for size in $sizes; do
  printf "[Config]\nSCREENWIDTH=%s\nSCREENHEIGHT=%s\n" "${size%x*}" "${size#*x}" \
    > "$work/home/Tetrabloom.ini"
  declare -A fps=() cpu=()
  ratios_fps="" ratios_cpu=""
  for which in all primary; do seconds=4 run "$which" > /dev/null; done
  for _ in $(seq "$rounds"); do
    read -r fa ca < <(run all)
    read -r fp cp < <(run primary)
    fps[all]="${fps[all]:-} $fa"; cpu[all]="${cpu[all]:-} $ca"
    fps[primary]="${fps[primary]:-} $fp"; cpu[primary]="${cpu[primary]:-} $cp"
    ratios_fps="$ratios_fps $(awk -v a="$fa" -v p="$fp" 'BEGIN { print (p > 0) ? a / p : "nan" }')"
    ratios_cpu="$ratios_cpu $(awk -v a="$ca" -v p="$cp" 'BEGIN { print (p > 0) ? a / p : "nan" }')"
  done
  echo
  echo "== frame $size on two 1920x1080 monitors: medians over $rounds rounds of ${seconds} s"
  printf "%-9s %8s %14s\n" monitors fps cpu_ms/frame
  for which in all primary; do
    printf "%-9s %8.1f %14.2f\n" "$which" "$(echo "${fps[$which]}" | median)" \
      "$(echo "${cpu[$which]}" | median)"
  done
  printf "all / primary, median of the rounds' ratios: fps %.2f, cpu per frame %.2f\n" \
    "$(echo "$ratios_fps" | median)" "$(echo "$ratios_cpu" | median)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
