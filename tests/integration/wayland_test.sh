#!/usr/bin/env bash
# The screensaver on a real Wayland compositor: sway running headless with two outputs of
# different sizes, as an unprivileged user (sway refuses root; as root the test makes a user of
# its own, and skips with 77 where it cannot). grim reads each output back, wtype types,
# wl_click.py clicks.
#   wayland_test.sh TETRABLOOM
set -euo pipefail
program=$(realpath "$1")
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in sway grim wtype python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

. "$(dirname "$0")/test_user.sh"
. "$(dirname "$0")/sway_session.sh"
pid=""
cover_pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "$cover_pid" ] && kill -KILL "$cover_pid" 2>/dev/null || true
  [ -n "$sway_pid" ] && kill -KILL "$sway_pid" 2>/dev/null || true
  test_user_end
}
trap cleanup EXIT

test_user_start "$program" tbway setpriv
cp "$(dirname "$0")/wl_click.py" "$work/bin/"
chmod 755 "$work/bin/wl_click.py"

# "WxH black|plain|scene" of an output, read back by grim as a PPM: all black, one colour (the
# compositor's own background), or more.
output_state() {
  on_wayland grim -t ppm -o "$1" - | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace(): at += 1
    end = at
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[at:end]); at = end
pixels = data[at + 1:]
first = pixels[:3]
if not any(pixels):
    shown = "black"
elif pixels == first * (len(pixels) // 3):
    shown = "plain"
else:
    shown = "scene"
print(f"{int(fields[1])}x{int(fields[2])} {shown}")'
}

# Waits until output $1 shows "$2" ("800x600 scene").
await_output() {
  for _ in $(seq 100); do
    [ "$(output_state "$1" 2>/dev/null || true)" = "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$work/saver.log"; fail "the saver ended early"; }
    sleep 0.1
  done
  cat "$work/saver.log"
  fail "$1 shows '$(output_state "$1")', never '$2'"
}

saver_env=()
saver_cmd=(Tetrabloom)
# Starts the program (with the variables in saver_env) with the arguments after "--" and waits until output $1 shows the scene at
# $2 (WxH).
start_saver() {
  local output=$1 size=$2
  shift 3
  # exec: $pid is the program's own, for its signals.
  { exec "${as_user[@]}" "${env_user[@]}" WAYLAND_DISPLAY="$socket" "${saver_env[@]}" "${saver_cmd[@]}" "$@"; } \
    >"$work/saver.log" 2>&1 &
  pid=$!
  await_output "$output" "$size scene"
}

# The saver's exit code in $code once it ends within $1 tenths of a second, or fails.
exit_within() {
  for _ in $(seq "$1"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      code=0
      wait "$pid" || code=$?
      pid=""
      return 0
    fi
    sleep 0.1
  done
  fail "the saver did not end in time"
}

start_sway ASAN_OPTIONS=detect_leaks=0

echo "--- /s: full screen on the first output, the second covered; a key ends it with 0"
start_saver HEADLESS-1 800x600 -- /s
state=$(output_state HEADLESS-2)
[ "$state" = "640x480 black" ] || fail "output 2 shows '$state', not a black cover"
# An output that comes is covered too.
on_wayland swaymsg -q create_output
on_wayland swaymsg -q output HEADLESS-3 resolution 320x240 position 1120 0
await_output HEADLESS-3 "320x240 black"
on_wayland swaymsg -q output HEADLESS-3 disable
on_wayland wtype -s 300 -k Escape
exit_within 30
[ "$code" = 0 ] || { cat "$work/saver.log"; fail "a key ended it with $code"; }

echo "--- /s: a click on the second output's cover ends it with 0"
start_saver HEADLESS-1 800x600 -- /s
on_wayland python3 "$work/bin/wl_click.py" 1000 200 1120 600
exit_within 30
[ "$code" = 0 ] || { cat "$work/saver.log"; fail "a click ended it with $code"; }

echo "--- --layer background --output: on that output alone, at its size, until SIGTERM"
# Output 2 is 320 x 240 at scale 2: buffers of its pixels, the first a black one.
saver_env=(WAYLAND_DEBUG=client)
start_saver HEADLESS-2 640x480 -- --layer background --output HEADLESS-2
saver_env=()
grep -q 'set_buffer_scale(2)' "$work/saver.log" || fail "no buffer scale 2 on output 2"
sizes=$(grep -o 'create_buffer(new id wl_buffer@[0-9]*, 0, [0-9]*, [0-9]*' "$work/saver.log" |
        sed 's/.*, 0, //' | sort -u | tr '\n' ' ')
[ "$sizes" = "640, 480 " ] || fail "output 2's buffers are $sizes, not 640 x 480"
state=$(output_state HEADLESS-1)
[ "${state#* }" != scene ] || fail "output 1 shows the scene, not only output 2"
# Keys and clicks are not its own.
on_wayland wtype -k Escape
on_wayland python3 "$work/bin/wl_click.py" 1000 200 1120 600
kill -0 "$pid" 2>/dev/null || fail "input ended the layer"
# A full-screen window over the layer: the compositor stops sending it frame callbacks, and the
# layer must stop drawing, not draw on unpaced; it draws again once the window goes.
commits() { grep -c 'wl_surface@[0-9]*\.commit()' "$work/saver.log"; }
{ exec "${as_user[@]}" "${env_user[@]}" WAYLAND_DISPLAY="$socket" Tetrabloom /s --output HEADLESS-2; } \
  >"$work/cover.log" 2>&1 &
cover_pid=$!
for _ in $(seq 100); do
  on_wayland swaymsg -t get_tree | grep -q '"fullscreen_mode": 1' && break
  kill -0 "$cover_pid" 2>/dev/null || { cat "$work/cover.log"; fail "the full-screen window ended"; }
  sleep 0.1
done
# A frame already asked for may still come.
sleep 0.5
before=$(commits)
sleep 2
hidden=$(($(commits) - before))
[ "$hidden" = 0 ] || fail "the layer drew $hidden frames in 2 s under a full-screen window"
kill -TERM "$cover_pid"
wait "$cover_pid" || true
cover_pid=""
before=$(commits)
sleep 2
shown=$(($(commits) - before))
[ "$shown" -ge 10 ] || fail "the layer drew $shown frames in 2 s once shown again"
kill -TERM "$pid"
exit_within 30
[ "$code" = 0 ] || { cat "$work/saver.log"; fail "SIGTERM ended the layer with $code"; }

echo "--- as swaylock-plugin starts it: the connection handed over, the output named"
# WAYLAND_SOCKET: a connection made by the parent, inherited; no WAYLAND_DISPLAY.
cat > "$work/bin/hand_over.py" <<'PY'
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.pop("WAYLAND_DISPLAY")))
os.set_inheritable(s.fileno(), True)
os.environ["WAYLAND_SOCKET"] = str(s.fileno())
os.execvp(sys.argv[1], sys.argv[1:])
PY
saver_env=(SWAYLOCK_PLUGIN_OUTPUT_NAME=HEADLESS-2)
saver_cmd=(python3 "$work/bin/hand_over.py" Tetrabloom)
start_saver HEADLESS-2 640x480 -- --layer background
saver_env=()
saver_cmd=(Tetrabloom)
state=$(output_state HEADLESS-1)
[ "${state#* }" != scene ] || fail "output 1 shows the scene, not only the output named"
kill -TERM "$pid"
exit_within 30
[ "$code" = 0 ] || { cat "$work/saver.log"; fail "SIGTERM ended the layer with $code"; }

echo "--- --layer background: every output at its own size, one more when it comes"
start_saver HEADLESS-1 800x600 -- --layer background
await_output HEADLESS-2 "640x480 scene"
on_wayland swaymsg -q output HEADLESS-3 enable
await_output HEADLESS-3 "320x240 scene"
on_wayland swaymsg -q output HEADLESS-3 disable
kill -0 "$pid" 2>/dev/null || fail "an output's removal ended the layer"

echo "--- the compositor going away ends the layer with 253"
kill -KILL "$sway_pid"
sway_pid=""
exit_within 20
[ "$code" = 253 ] || { cat "$work/saver.log"; fail "the compositor's loss gave $code"; }
grep -q "the display went away" "$work/saver.log" || fail "no line about the lost display"

echo "PASS"
