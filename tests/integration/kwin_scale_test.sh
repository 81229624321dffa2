#!/usr/bin/env bash
# The screensaver at fractional scales on a compositor that offers them (KWin, two virtual
# outputs, QPainter, no GPU): on each output the buffers committed have the output's pixels,
# shown through the viewport at the logical size with buffer scale 1, and follow a new scale
# within two frames. The committed state is read from the program's WAYLAND_DEBUG log.
#   kwin_scale_test.sh TETRABLOOM
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in kwin_wayland python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
kwin_pid=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "$kwin_pid" ] && kill -KILL "$kwin_pid" 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# A fresh home: KWin keeps the last scale it was given in its settings.
mkdir -m 700 "$work/runtime" "$work/home"
# The packaged binary carries a file capability that a container may refuse to exec; a copy
# carries none.
cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home/.config
socket=tetrabloom-scale
# Two outputs of 1800 x 1200 pixels, 1200 x 800 logical at 1.5.
QT_QPA_PLATFORM=offscreen KWIN_COMPOSE=Q KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
  "$work/kwin_wayland" --virtual --output-count 2 --width 1200 --height 800 --scale 1.5 \
  --socket "$socket" \
  --no-lockscreen --no-global-shortcuts --no-kactivities >"$work/kwin.log" 2>&1 &
kwin_pid=$!
disown "$kwin_pid"
for _ in $(seq 100); do
  [ -S "$work/runtime/$socket" ] && break
  kill -0 "$kwin_pid" 2>/dev/null || { cat "$work/kwin.log"; skip "KWin did not start"; }
  sleep 0.1
done
[ -S "$work/runtime/$socket" ] || skip "KWin made no socket"
export WAYLAND_DISPLAY=$socket

# "WxH DxD S" of each commit of the program's surface on output $3 since its preferred scale
# became $2 120ths after line $1 of its log: the attached buffer's size, the viewport's
# destination (-1x-1: none) and the buffer scale. Nothing until that scale has come.
commits_since() {
  python3 - "$work/saver.log" "$@" <<'PY'
import re, sys
log, start, preferred, output = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
lines = open(log, errors="replace").read().splitlines()
# The output each surface is on in the end: the one it entered, else the one it asked for (KWin
# sends a cover no enter). The compositor may send its scale before it enters.
outputs, on, xdg_surfaces, toplevels = {}, {}, {}, {}
for line in lines:
    if m := re.search(r"wl_output@(\d+)\.name\(\"([^\"]*)\"\)", line): outputs[m[1]] = m[2]
    if m := re.search(r"get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)", line):
        xdg_surfaces[m[1]] = m[2]
    if m := re.search(r"xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)", line):
        toplevels[m[2]] = xdg_surfaces[m[1]]
    if m := re.search(r"xdg_toplevel@(\d+)\.set_fullscreen\(wl_output@(\d+)\)", line):
        on.setdefault(toplevels[m[1]], outputs.get(m[2]))
    if m := re.search(r"get_layer_surface\(new id [^,]*, wl_surface@(\d+), wl_output@(\d+),", line):
        on.setdefault(m[1], outputs.get(m[2]))
for line in lines:
    if m := re.search(r"wl_surface@(\d+)\.enter\(wl_output@(\d+)\)", line):
        on[m[1]] = outputs.get(m[2])
viewports, fractionals, sizes, attached, destination, scale = {}, {}, {}, {}, {}, {}
counting = False
for number, line in enumerate(lines, 1):
    def find(pattern):
        return re.search(pattern, line)
    if m := find(r"get_viewport\(new id wp_viewport@(\d+), wl_surface@(\d+)\)"):
        viewports[m[1]] = m[2]
    if m := find(r"get_fractional_scale\(new id wp_fractional_scale_v1@(\d+), wl_surface@(\d+)\)"):
        fractionals[m[1]] = m[2]
    if m := find(r"create_buffer\(new id wl_buffer@(\d+), 0, (\d+), (\d+),"):
        sizes[m[1]] = f"{m[2]}x{m[3]}"
    if m := find(r"-> wl_surface@(\d+)\.attach\(wl_buffer@(\d+),"): attached[m[1]] = m[2]
    if m := find(r"-> wp_viewport@(\d+)\.set_destination\((-?\d+), (-?\d+)\)"):
        destination[viewports[m[1]]] = f"{m[2]}x{m[3]}"
    if m := find(r"-> wl_surface@(\d+)\.set_buffer_scale\((\d+)\)"): scale[m[1]] = m[2]
    if number > start and (m := find(r"wp_fractional_scale_v1@(\d+)\.preferred_scale\((\d+)\)")):
        surface = fractionals[m[1]]
        counting = counting or (m[2] == preferred and on.get(surface) == output)
    if counting and (m := find(r"-> wl_surface@(\d+)\.commit\(\)")):
        surface = m[1]
        if on.get(surface) == output and attached.get(surface) in sizes:
            print(sizes[attached[surface]], destination.get(surface, "-1x-1"),
                  scale.get(surface, "1"))
PY
}

# Waits until the program has committed $4 frames (at least) on output $3 since its preferred
# scale became $2 (after line $1 of the log); frame $5 at the latest is "$6", and the later ones
# keep it.
await_commits() {
  local from=$1 preferred=$2 output=$3 frames=$4 within=$5 want=$6 seen="" first after
  for _ in $(seq 50); do
    seen=$(commits_since "$from" "$preferred" "$output")
    [ "$(echo "$seen" | grep -c .)" -ge "$frames" ] && break
    sleep 0.1
  done
  first=$(echo "$seen" | grep -n -x -F "$want" | head -1 | cut -d: -f1 || true)
  [ -n "$first" ] ||
    fail "$output: no frame of '$want'; frames: $(echo "$seen" | sort | uniq -c | tr '\n' ';')"
  [ "$first" -le "$within" ] || fail "$output: '$want' came with frame $first after the change"
  after=$(echo "$seen" | tail -n +"$first" | grep -v -x -F "$want" | head -1 || true)
  [ -z "$after" ] || fail "$output: after '$want' a frame of '$after'"
}

# The scales of the two outputs, then the logical size each shows its 1800 x 1200 buffers at.
# The second output stands right of the first: the first never grows past 1200 logical pixels
# wide, or the two would overlap and the window be on both.
table="1.5 1.5 1200x800 1200x800
2 1.25 900x600 1440x960
1.5 1 1200x800 1800x1200"

# /s: the window on the first output, a black cover on the second, drawn once a configure.
# --layer: the scene drawn on each.
for mode in "/s" "--layer background"; do
  echo "--- $mode: on each output its pixels at the logical size, buffer scale 1"
  python3 "$here/kwin_output_scale.py" Virtual-0 1.5 Virtual-1 1.5 || fail "KWin took no scale"
  # shellcheck disable=SC2086
  # Mesa's EGL on Wayland leaves blocks at exit that a sanitized build would report.
  WAYLAND_DEBUG=client ASAN_OPTIONS=detect_leaks=0 "$program" $mode >"$work/saver.log" 2>&1 &
  pid=$!
  from=0
  while read -r scale0 scale1 logical0 logical1; do
    kill -0 "$pid" 2>/dev/null || { tail -20 "$work/saver.log"; fail "the program ended"; }
    if [ "$scale0 $scale1" != "1.5 1.5" ]; then
      from=$(wc -l <"$work/saver.log")
      python3 "$here/kwin_output_scale.py" Virtual-0 "$scale0" Virtual-1 "$scale1" ||
        fail "KWin took no scales $scale0, $scale1"
    fi
    # A frame drawn before the change may still come.
    await_commits "$from" "$(python3 -c "print(round($scale0 * 120))")" Virtual-0 4 2 \
      "1800x1200 $logical0 1"
    # A cover is drawn on each configure, at once at the new scale and size.
    if [ "$mode" = /s ]; then second=(1 1); else second=(4 2); fi
    await_commits "$from" "$(python3 -c "print(round($scale1 * 120))")" Virtual-1 "${second[@]}" \
      "1800x1200 $logical1 1"
    echo "scales $scale0, $scale1: 1800x1200 shown at $logical0 and $logical1"
  done <<<"$table"
  kill -TERM "$pid"
  wait "$pid" || fail "$mode ended with $? on SIGTERM"
  pid=""
done

echo "PASS"
