#!/bin/sh
# wine_saver_test.sh SCR PREFIX HOST
# Tetrabloom.scr under Wine on an Xvfb server of its own: /c writes the settings and asks the shell
# to "edit" them, /p 0 fails with -3, /p in a parent window (HOST, saver_host.exe) fills it,
# follows its size and ends with it, /s draws the scene full screen, a second instance leaves at
# once, a key ends the first, a messenger window gets the status at start and exit (HOST again),
# and the saver's string resource 1 is its name. PREFIX is a Wine prefix of this test's own.
set -u
scr=$1
host=$3
. "$(dirname "$0")/wine_x_session.sh"
wine_saver_test_start "$2"
cp "$scr" "$work/Tetrabloom.scr"
cp "$host" "$work/saver_host.exe"
cd "$work" || exit 1

# --- /c: every key written (the 26 of the file's first version, then BatteryFps, MonitorsMatch
# and Monitors), then the "edit" verb on the file (the one here: a file in the current
# folder is the settings file).
: >Tetrabloom.ini
wine Tetrabloom.scr /c >"$work/configure.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "/c exited with $status"
keys=$(grep -c '=' Tetrabloom.ini 2>/dev/null || echo 0)
[ "$keys" -eq 29 ] || fail "/c wrote $keys keys, not 29"
# The verb's command runs on its own: the mark may come after /c has ended.
for _ in $(seq 100); do grep -q edit Tetrabloom.ini.edited 2>/dev/null && break; sleep 0.1; done
grep -q edit Tetrabloom.ini.edited 2>/dev/null || fail "/c did not ask the shell to edit Tetrabloom.ini"

# --- /p 0: no such window, -3 (Wine hands the shell its low byte).
wine Tetrabloom.scr /p 0 >/dev/null 2>&1
status=$?
[ "$status" -eq 253 ] || fail "/p 0 exited with $status, not 253 (-3)"

# --- /s: the scene full screen; a second instance leaves at once; a key ends the first.
wine Tetrabloom.scr /s >"$work/saver.log" 2>&1 &
saver_pid=$!
colours=0
for _ in $(seq 60); do
  sleep 0.5
  import -window root "$work/screen.png" 2>/dev/null || continue
  colours=$(identify -format '%k' "$work/screen.png" 2>/dev/null || echo 0)
  [ "$colours" -gt 200 ] && break
done
[ "$colours" -gt 200 ] || fail "/s drew no scene ($colours colours on the screen)"
wine Tetrabloom.scr /s >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] || fail "a second /s exited with $status, not 0"
xdotool key Escape
for _ in $(seq 100); do kill -0 "$saver_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$saver_pid" 2>/dev/null; then
  fail "/s did not end on a key"
else
  wait "$saver_pid"
  status=$?
  saver_pid=
  [ "$status" -eq 0 ] || fail "/s exited with $status after a key"
fi
# --- /p HWND: a child filling the host's window and following its size, ended by the window's end.
wine saver_host.exe preview Tetrabloom.scr >"$work/preview.log" 2>&1 || fail "/p in a parent window"

# --- The messenger: the announcement at start, the clearing at exit.
printf '[Config]\r\nMessengerMode=1\r\n' >Tetrabloom.ini
wine saver_host.exe messenger Tetrabloom.scr >"$work/messenger.log" 2>&1 || fail "the messenger"

# --- The name in the Screen Saver settings list: string resource 1.
wine saver_host.exe name Tetrabloom.scr >"$work/name.log" 2>&1 || fail "string resource 1"

[ "$failures" -eq 0 ] || { cat "$work"/*.log >&2; exit 1; }
cat "$work/messenger.log"
echo "Tetrabloom.scr under Wine: /c, /p 0, /p HWND, /s, second instance, key, messenger and name as expected"
