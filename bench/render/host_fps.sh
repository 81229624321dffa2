#!/bin/bash
# Frames per second and CPU per frame under a saver host: the program draws into the root window
# of an Xvfb of each size (`--root`, as xscreensaver starts it), with the default settings in a
# fresh settings folder, so the scene is the near-empty one of the first seconds. Beside it, in
# the same run and interleaved with it round by round, xscreensaver's sierpinski3d at depth 3
# where it is installed (apt-get install xscreensaver-gl).
#
# Frames are counted from outside both programs by frame_counter (the X DAMAGE extension on the
# root window: damaged area ÷ window area), whatever way each presents. Per run: fps over the last
# two thirds, CPU milliseconds per frame shown of program + X server, exec → first damage and →
# first picture (a frame that is not one colour), peak RSS. Per size: the median of each figure
# over the rounds, and the median of the per-round ratios ours ÷ peer.
#
# Each size gets a fresh server started with large malloc thresholds, the state a long-running
# server is in: a fresh Xvfb otherwise pages in new zero-filled memory for every large request for
# a random while (40 s and more), and a peer presenting with XPutImage then costs the server
# 12.6 ms a frame instead of 0.45. Then one throw-away run of each program before the rounds.
#
#   bench/render/host_fps.sh [--seconds 12] [--rounds 3] [--sizes "800x600 1920x1080 3840x2160"]
#       [--program build/release/saver/Tetrabloom] [--extra "ARGS"] [--peer-args "ARGS"]
#       [--egl] [--baseline OTHER-BUILD] [--counter build/release/bench/render/frame_counter]
#       [--display FIRST[-LAST]] [--settle 0.333]
# --extra adds arguments to ours (and the baseline), --peer-args replaces the peer's
# ("--depth 3 --delay 0"); --egl adds an interleaved run of ours presenting through EGL
# (TETRABLOOM_X11_GL=egl); --baseline one of another build of the program (an earlier commit's);
# --display the X display numbers the servers may take (the first free one; FIRST alone: FIRST to
# FIRST+19; by default TETRABLOOM_DISPLAYS, else 90-109); --settle the share of each run before
# the counted part.
# A scene of one particle of 4^(N-1) tetrahedra for the whole counted part, against the peer's
# --depth N-1 (N = 10: 262,144): --extra "--no-panel --no-bursts --generations N --growth-ms G"
# reaches generation N at G * (1 + (N-1)(N-2)/2) ms of scene time and holds it at full size for
# (N-1) G - 2000 ms (a second of fading in and one of fading out); e.g. N = 10, G = 1200:
# --seconds 53 --settle 0.887.
set -u
here=$(dirname "$0")
seconds=12
rounds=3
sizes="800x600 1920x1080 3840x2160"
program="$here/../../build/release/saver/Tetrabloom"
counter="$here/../../build/release/bench/render/frame_counter"
extra=""
peerArgs="--depth 3 --delay 0"
egl=0
baseline=""
peer=/usr/libexec/xscreensaver/sierpinski3d
displays=""
settle=0.333
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --counter) counter=$2; shift 2 ;;
    --display) displays=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --extra) extra=$2; shift 2 ;;
    --peer-args) peerArgs=$2; shift 2 ;;
    --egl) egl=1; shift ;;
    --baseline) baseline=$(readlink -f "$2"); shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--rounds N] [--sizes \"WxH ...\"] [--program P]" \
            "[--extra ARGS] [--peer-args ARGS] [--egl] [--baseline P] [--counter C]" \
            "[--display FIRST[-LAST]] [--settle F]" >&2
       exit 2 ;;
  esac
done
. "$here/../../tests/support/xvfb.sh"
range=$(xvfb_range 90-109 "$displays")
program=$(readlink -f "$program")
counter=$(readlink -f "$counter")
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
[ -x "$counter" ] || { echo "no frame_counter at $counter (build target frame_counter)" >&2; exit 1; }
command -v Xvfb > /dev/null || { echo "Xvfb is missing" >&2; exit 1; }
[ -x "$peer" ] || echo "no peer at $peer: ours alone" >&2
# Unpaced where the program paces itself under hosts.
if "$program" --help 2>&1 | grep -q -- "--max-fps"; then extra="--max-fps 0 $extra"; fi
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
unset XSCREENSAVER_WINDOW

work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
mkdir -p "$work/home/config"

median() {
  tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) print "nan"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# run SECONDS COMMAND...: one run counted by frame_counter; prints its key=value line.
run() {
  local length=$1; shift
  (cd "$work/home" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
     "$counter" --seconds "$length" --settle "$settle" --server-pid "$xvfb_pid" -- "$@" 2> /dev/null)
}

# field KEY LINE: the value of KEY in a frame_counter line.
field() {
  echo "$2" | tr ' ' '\n' | awk -F= -v k="$1" '$1 == k { print $2 }'
}

# Runs of one kind, per round: runs[kind] holds the lines, one per round.
declare -A runs
kinds="ours"
[ -n "$baseline" ] && kinds="$kinds baseline"
[ "$egl" = 1 ] && kinds="$kinds egl"
[ -x "$peer" ] && kinds="$kinds peer"

# shellcheck disable=SC2086
launch() {
  case "$1" in
    ours) run "$2" "$program" --root $extra ;;
    baseline) run "$2" "$baseline" --root $extra ;;
    egl) TETRABLOOM_X11_GL=egl run "$2" "$program" --root $extra ;;
    peer) run "$2" "$peer" --root $peerArgs ;;
  esac
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; LP_NUM_THREADS=$LP_NUM_THREADS"
echo "ours: $program --root $extra"
[ -x "$peer" ] && echo "peer: $peer --root $peerArgs"
for size in $sizes; do
  # shellcheck disable=SC2086
  GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456 \
    xvfb_start $range -screen 0 "${size}x24" || exit 1
    export DISPLAY=$xvfb_display
  for kind in $kinds; do launch "$kind" 4 > /dev/null; done
  for kind in $kinds; do runs[$kind]=""; done
  for _ in $(seq "$rounds"); do
    for kind in $kinds; do
      line=$(launch "$kind" "$seconds")
      runs[$kind]="${runs[$kind]}${line}"$'\n'
    done
  done
  xvfb_stop

  echo
  echo "== $size: medians over $rounds rounds"
  printf "%-9s %8s %8s %8s %8s %9s %9s %10s\n" kind fps cpu_ms prog_ms xsrv_ms first_ms picture_ms peak_rss_kb
  for kind in $kinds; do
    row=""
    for key in fps cpu_ms program_ms server_ms first_ms picture_ms peak_rss_kb; do
      row="$row $(echo "${runs[$kind]}" | while read -r l; do [ -n "$l" ] && field "$key" "$l"; done | median)"
    done
    # shellcheck disable=SC2086
    printf "%-9s %8.1f %8.2f %8.2f %8.2f %9.0f %9.0f %10.0f\n" "$kind" $row
  done
  # Per-round ratios against each other kind, then their median.
  for other in $kinds; do
    [ "$other" = ours ] && continue
    out=""
    for key in fps cpu_ms picture_ms peak_rss_kb; do
      ratios=$(paste -d'|' <(echo "${runs[ours]}") <(echo "${runs[$other]}") | while IFS='|' read -r a b; do
        if [ -z "$a" ] || [ -z "$b" ]; then continue; fi
        awk -v x="$(field "$key" "$a")" -v y="$(field "$key" "$b")" 'BEGIN { if (y > 0) printf "%.3f\n", x / y }'
      done | tr '\n' ' ')
      out="$out $key $(echo "$ratios" | median) ($ratios)"
    done
    echo "ours/$other:$out"
  done
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
done
