#!/bin/sh
# wine_window_test.sh SCR PREFIX HOST TESTS
# Tetrabloom.scr's window under Wine (HOST, saver_host.exe, moves it as a user or the system
# would): resized to another shape, its picture fills the new client area; covered by another
# window or minimised, it draws nothing (its CPU time, read from /proc, all but stops), and it
# draws again once it can be seen. TESTS, the window system's own tests, run on the same display.
set -u
scr=$1
host=$3
tests=$4
. "$(dirname "$0")/wine_x_session.sh"
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  exec 3>&- 4<&-
  wine_x_session_end
}
trap cleanup EXIT
failures=0

wine_x_session_start "$2" -screen 0 1024x768x24
cp "$scr" "$work/Tetrabloom.scr"
cp "$host" "$work/saver_host.exe"
cp "$tests" "$work/win32_window_tests.exe"
cd "$work" || exit 1
# A bright background: black in the picture can only be a frame fitted into a window of
# another shape.
printf '[Config]\r\nSCREENWIDTH=640\r\nSCREENHEIGHT=480\r\nInfoEnable=0\r\nBackgroundColorR=0.3\r\nBackgroundColorG=0.3\r\nBackgroundColorB=0.3\r\n' >Tetrabloom.ini

# --- The window system in process: what Wine never sends (a new DPI), covers, sizes.
wine win32_window_tests.exe >"$work/window-tests.log" 2>&1 || fail "the window system's tests"

# --- Resized: the frame follows the window.
wine saver_host.exe resize Tetrabloom.scr >"$work/resize.log" 2>&1 || fail "resized window"

# --- Covered, minimised: nothing drawn.
printf '[Config]\r\nSCREENWIDTH=320\r\nSCREENHEIGHT=240\r\nInfoEnable=0\r\n' >Tetrabloom.ini
mkfifo commands answers
wine saver_host.exe hidden Tetrabloom.scr <commands >answers 2>"$work/hidden.log" &
host_pid=$!
exec 3>commands 4<answers

# The saver's process among this prefix's: its CPU time in clock ticks (utime + stime).
saver_pid=
find_saver() {
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = Tetrabloom.scr ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    saver_pid=${p#/proc/}
    return 0
  done
  return 1
}
cpu_ticks() {
  # Fields after the parenthesised name: utime and stime are the 12th and 13th.
  sed 's/^.*) //' "/proc/$saver_pid/stat" | awk '{ print $12 + $13 }'
}
# Ticks the saver spends in 2 s.
cpu_over_2s() {
  before=$(cpu_ticks)
  sleep 2
  echo $(($(cpu_ticks) - before))
}
# Reads the host's lines (a Windows console's: CR LF) up to WORD; false at their end.
cr=$(printf '\r')
await() {
  while read -r answer <&4; do
    [ "${answer%"$cr"}" = "$1" ] && return 0
    echo "$answer" >>"$work/hidden.log"
  done
  return 1
}
ask() {
  echo "$1" >&3
  await ok
}

if await ready && find_saver; then
  drawing=$(cpu_over_2s)
  ask cover || fail "the host did not cover the window"
  covered=$(cpu_over_2s)
  ask uncover || fail "the host did not uncover the window"
  uncovered=$(cpu_over_2s)
  ask minimise || fail "the host did not minimise the window"
  minimised=$(cpu_over_2s)
  ask restore || fail "the host did not restore the window"
  restored=$(cpu_over_2s)
  echo "CPU ticks in 2 s: drawing $drawing, covered $covered, uncovered $uncovered," \
    "minimised $minimised, restored $restored"
  # An unpaced saver draws as fast as it can; waiting to be seen costs next to nothing. A quarter
  # is far from both.
  [ $((covered * 4)) -lt "$drawing" ] || fail "a covered window still draws"
  [ $((minimised * 4)) -lt "$drawing" ] || fail "a minimised window still draws"
  [ $((uncovered * 4)) -ge "$drawing" ] || fail "an uncovered window does not draw again"
  [ $((restored * 4)) -ge "$drawing" ] || fail "a restored window does not draw again"
else
  fail "the saver's window did not start"
fi
echo end >&3
wait "$host_pid" || fail "the saver did not end as it should"
host_pid=

[ "$failures" -eq 0 ] || { cat "$work"/*.log >&2; exit 1; }
cat "$work/resize.log"
echo "Tetrabloom.scr under Wine: the frame follows a resized window; hidden, nothing is drawn"
