#!/bin/sh
# wine_monitors_test.sh SCR PREFIX HOST
# Tetrabloom.scr /s under Wine on two monitors (a Xephyr of two screens joined by Xinerama): a
# window of its own on each (HOST, saver_host.exe, finds them), the scene on the primary one and
# the other black with --monitors primary, the scene on both by default (--monitors all), and a
# click or a key on the other monitor ends it as one on the scene would.
set -u
scr=$1
host=$3
. "$(dirname "$0")/wine_x_session.sh"
saver_pid=
trap wine_saver_test_end EXIT
failures=0

wine_x_session_start_two_monitors "$2" 800x600 640x480
cp "$scr" "$work/Tetrabloom.scr"
cp "$host" "$work/saver_host.exe"
cd "$work" || exit 1
printf '[Config]\r\nSCREENWIDTH=640\r\nSCREENHEIGHT=480\r\n' >Tetrabloom.ini

wine saver_host.exe monitors Tetrabloom.scr --monitors=primary >"$work/monitors.log" 2>&1 ||
  fail "the monitors covered"

# Colours in one monitor's part of the screen: GEOMETRY as import's -crop takes it.
colours() {
  convert "$work/screen.png" -crop "$1" +repage -format '%k' info: 2>/dev/null || echo 0
}
# Starts /s with ARGS and waits up to 30 s for a picture on the primary monitor (and, unless the
# other is to stay black, there: its frame is unscaled, of fewer colours); sets primary and other
# (the colours on each).
start_saver() {
  wine Tetrabloom.scr /s "$@" >"$work/saver.log" 2>&1 &
  saver_pid=$!
  primary=0
  other=0
  for _ in $(seq 60); do
    sleep 0.5
    import -window root "$work/screen.png" 2>/dev/null || continue
    primary=$(colours 800x600+0+0)
    other=$(colours 640x480+800+0)
    [ "$primary" -gt 200 ] && { [ "${1:-}" = --monitors=primary ] || [ "$other" -gt 50 ]; } && break
  done
  args="$*"
  echo "${args:-no option}: $primary colours on the primary monitor, $other on the other"
}
# Ends /s by INPUT (xdotool's arguments) and checks that it ends with 0.
end_saver_by() {
  xdotool "$@"
  for _ in $(seq 100); do kill -0 "$saver_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$saver_pid" 2>/dev/null; then
    fail "/s did not end on $*"
  else
    wait "$saver_pid"
    status=$?
    saver_pid=
    [ "$status" -eq 0 ] || fail "/s exited with $status after $*"
  fi
}

start_saver --monitors=primary
[ "$primary" -gt 200 ] || fail "no scene on the primary monitor ($primary colours)"
[ "$other" -eq 1 ] || fail "the other monitor is not black ($other colours)"
end_saver_by mousemove 1100 200 click 1

start_saver
[ "$primary" -gt 200 ] || fail "no scene on the primary monitor with --monitors all"
[ "$other" -gt 50 ] || fail "no scene on the other monitor with --monitors all ($other colours)"
end_saver_by key Escape

[ "$failures" -eq 0 ] || { cat "$work"/*.log >&2; exit 1; }
cat "$work/monitors.log"
echo "Tetrabloom.scr under Wine on two monitors: both covered; the scene on the primary one, or on both"
