#!/usr/bin/env bash
# The screensaver at fractional scales on a compositor that offers them (KWin, virtual output,
# QPainter, no GPU): the buffers committed have the output's pixels, shown through the viewport
# at the logical size with buffer scale 1, and follow a new scale within two frames. The
# committed state is read from the program's WAYLAND_DEBUG log.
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
# 1800 x 1200 pixels, 1200 x 800 logical at 1.5.
QT_QPA_PLATFORM=offscreen KWIN_COMPOSE=Q KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
  "$work/kwin_wayland" --virtual --width 1200 --height 800 --scale 1.5 --socket "$socket" \
  --no-lockscreen --no-global-shortcuts --no-kactivities >"$work/kwin.log" 2>&1 &
kwin_pid=$!
for _ in $(seq 100); do
  [ -S "$work/runtime/$socket" ] && break
  kill -0 "$kwin_pid" 2>/dev/null || { cat "$work/kwin.log"; skip "KWin did not start"; }
  sleep 0.1
done
[ -S "$work/runtime/$socket" ] || skip "KWin made no socket"
export WAYLAND_DISPLAY=$socket

set_scale() { python3 "$here/kwin_output_scale.py" Virtual-0 "$1" || fail "KWin took no scale $1"; }

# "WxH DxD S" of each commit of the program's first surface (its window's) after line $1 of its
# log: the attached buffer's size, the viewport's destination (-1x-1: none) and the buffer scale.
commits_since() {
  python3 - "$1" "$work/saver.log" <<'PY'
import re, sys
start, surface, viewport = int(sys.argv[1]), None, None
sizes, attached, destination, scale = {}, None, "-1x-1", 1
for number, line in enumerate(open(sys.argv[2], errors="replace"), 1):
    m = re.search(r"-> wl_compositor@\d+\.create_surface\(new id wl_surface@(\d+)\)", line)
    if m and surface is None: surface = m[1]
    m = re.search(r"get_viewport\(new id wp_viewport@(\d+), wl_surface@(\d+)\)", line)
    if m and m[2] == surface: viewport = m[1]
    m = re.search(r"create_buffer\(new id wl_buffer@(\d+), 0, (\d+), (\d+),", line)
    if m: sizes[m[1]] = f"{m[2]}x{m[3]}"
    m = re.search(rf"-> wl_surface@{surface}\.attach\(wl_buffer@(\d+),", line)
    if m: attached = m[1]
    m = re.search(rf"-> wp_viewport@{viewport}\.set_destination\((-?\d+), (-?\d+)\)", line)
    if m: destination = f"{m[1]}x{m[2]}"
    m = re.search(rf"-> wl_surface@{surface}\.set_buffer_scale\((\d+)\)", line)
    if m: scale = int(m[1])
    if number > start and re.search(rf"-> wl_surface@{surface}\.commit\(\)", line) \
            and attached in sizes:
        print(sizes[attached], destination, scale)
PY
}

# Waits until the program has committed a frame of "$1" (as commits_since prints it) since line
# $2 of its log, within the second frame after; later frames keep it.
await_commits() {
  local want=$1 from=$2 seen
  for _ in $(seq 50); do
    seen=$(commits_since "$from")
    [ "$(echo "$seen" | grep -c .)" -ge 4 ] && break
    sleep 0.1
  done
  local first
  first=$(echo "$seen" | grep -n -x -F "$want" | head -1 | cut -d: -f1 || true)
  [ -n "$first" ] || fail "no frame of '$want' since the scale changed; frames: $(echo "$seen" | sort | uniq -c | tr '\n' ';')"
  [ "$first" -le 2 ] || fail "'$want' came with frame $first after the change"
  local after
  after=$(echo "$seen" | tail -n +"$first" | grep -v -x -F "$want" | head -1 || true)
  [ -z "$after" ] || fail "after '$want' a frame of '$after'"
}

# Scale, then "buffer destination buffer-scale" on the 1800 x 1200 output.
table="1.5 1800x1200 1200x800 1
2 1800x1200 900x600 1
1 1800x1200 1800x1200 1
1.25 1800x1200 1440x960 1"

for mode in "/s" "--layer background"; do
  echo "--- $mode: at each scale the output's pixels, the logical size, buffer scale 1"
  set_scale 1.5
  # shellcheck disable=SC2086
  WAYLAND_DEBUG=client "$program" $mode >"$work/saver.log" 2>&1 &
  pid=$!
  from=1
  while read -r scale buffer destination buffer_scale; do
    kill -0 "$pid" 2>/dev/null || { tail -20 "$work/saver.log"; fail "the program ended"; }
    if [ "$scale" != 1.5 ]; then
      from=$(($(wc -l <"$work/saver.log") + 1))
      set_scale "$scale"
    fi
    # Counted from the compositor's preferred scale for the surface, at the start too.
    preferred=$(python3 -c "print(round($scale * 120))")
    line=""
    for _ in $(seq 50); do
      line=$(tail -n +"$from" "$work/saver.log" | grep -n "preferred_scale($preferred)" |
             head -1 | cut -d: -f1 || true)
      [ -n "$line" ] && break
      sleep 0.1
    done
    [ -n "$line" ] || fail "no preferred scale of $preferred 120ths at $scale"
    from=$((from + line - 1))
    await_commits "$buffer $destination $buffer_scale" "$from"
    echo "scale $scale: $buffer shown at $destination"
  done <<<"$table"
  kill -TERM "$pid"
  wait "$pid" || fail "$mode ended with $? on SIGTERM"
  pid=""
done

echo "PASS"
