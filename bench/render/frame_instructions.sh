#!/bin/bash
# Instructions per frame of the near-empty frame, step by step (clear, + grid, + particles,
# + panel, + copy, + present) and whole (through the window surface, and from the window's
# shared image), counted by callgrind: figures a loaded machine does not move, for before and
# after on the same scene. Runs frame_cost_bench --count on an Xvfb of its own; llvmpipe's
# rasteriser threads are counted with the program.
#
#   bench/render/frame_instructions.sh [--sizes 800x600,1920x1080] [--count 3] [--gl glx]
#       [--bench build/release/bench/render/frame_cost_bench] [--display FIRST[-LAST]]
# --display: the X display numbers its server may take (the first free one; FIRST alone: FIRST
# to FIRST+19; by default TETRABLOOM_DISPLAYS, else 90-109).
# Slow: about 4 minutes at 800 × 600 on two cores, most of it compiling the driver's shaders.
set -u
here=$(dirname "$0")
sizes="800x600,1920x1080"
count=3
gl=glx
bench="$here/../../build/release/bench/render/frame_cost_bench"
displays=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    --gl) gl=$2; shift 2 ;;
    --bench) bench=$2; shift 2 ;;
    --display) displays=$2; shift 2 ;;
    *) echo "usage: $0 [--sizes WxH,...] [--count N] [--gl glx|egl] [--bench P]" \
            "[--display FIRST[-LAST]]" >&2
       exit 2 ;;
  esac
done
. "$here/../../tests/support/xvfb.sh"
range=$(xvfb_range 90-109 "$displays")
bench=$(readlink -f "$bench")
[ -x "$bench" ] || { echo "no frame_cost_bench at $bench" >&2; exit 1; }
command -v valgrind > /dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }

work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT

# A screen as large as the largest size.
largest=$(echo "$sizes" | tr ',' '\n' | sort -t x -k1,1n | tail -n1)
# shellcheck disable=SC2086
xvfb_start $range -screen 0 "${largest}x24" || exit 1

# callgrind counts every byte a `rep movsb` moves as an instruction, and glibc copies with it
# from some length on: rows of 3840 pixels then counted 33 M a frame where rows of 1920 counted
# 0.8 M, for the same memcpy. Copies by vector loops at every length count alike.
tunables="glibc.cpu.x86_rep_movsb_threshold=0x10000000${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}"
(cd "$work" && DISPLAY=$xvfb_display LP_NUM_THREADS=${LP_NUM_THREADS:-2} GLIBC_TUNABLES=$tunables \
   valgrind --tool=callgrind \
   "$bench" --count "$count" --gl "$gl" --sizes "$sizes" > /dev/null 2> "$work/log") ||
  { tail -n 20 "$work/log" >&2; exit 1; }

echo "instructions per frame (millions), $count frames per step, LP_NUM_THREADS=${LP_NUM_THREADS:-2}"
# shellcheck disable=SC2012
for dump in $(cd "$work" && ls callgrind.out.*.* | sort -V); do
  name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$work/$dump")
  total=$(sed -n 's/^totals: //p' "$work/$dump" | cut -d' ' -f1)
  echo "$name|$total"
done | awk -F'|' -v count="$count" '{
  split($1, p, " "); size = p[1]; step = substr($1, length(p[1]) + length(p[2]) + 3)
  per = $2 / count / 1e6
  if (size != last) { printf "%s, presented through %s\n", size, p[2]; previous = 0; last = size }
  if (step ~ /^frame/) printf "  %-16s %8.2f\n", step, per
  else { printf "  %-16s %8.2f  (step %+.2f)\n", step, per, per - previous; previous = per }
}'
