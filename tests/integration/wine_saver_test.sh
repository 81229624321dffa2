#!/bin/sh
# wine_saver_test.sh SCR PREFIX HOST
# Tetrabloom.scr under Wine on an Xvfb server of its own: /c writes the settings and asks the shell
# to "edit" them, /p 0 fails with -3, /p in a parent window (HOST, saver_host.exe) fills it and
# ends with it, /s draws the scene full screen, a second instance leaves at once, a key ends the
# first, and a messenger window gets the status at start and exit (HOST again). PREFIX is a Wine prefix of this test's own: its desktop process
# must start with the X display, which the shared prefix of the unit tests never has.
set -u
scr=$1
WINEPREFIX=$2
host=$3
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

work=$(mktemp -d)
xvfb_pid=
saver_pid=
cleanup() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Xvfb names its display on the descriptor it is given once it is ready.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

mkdir -p "$WINEPREFIX"
wine wineboot -u >/dev/null 2>&1
# Wine's .ini class (inifile) has "open" and "print" but no "edit": this prefix's "edit" leaves a
# mark beside the file. (Wine 8 reads classes from HKEY_CLASSES_ROOT only, not the user's.)
cat >"$work/edit.reg" <<'REG'
REGEDIT4

[HKEY_CLASSES_ROOT\inifile\shell\edit\command]
@="C:\\windows\\system32\\cmd.exe /c echo edit> \"%1.edited\""
REG
wine regedit /S "$(winepath -w "$work/edit.reg")" >/dev/null 2>&1
cp "$scr" "$work/Tetrabloom.scr"
cp "$host" "$work/saver_host.exe"
cd "$work" || exit 1

# --- /c: 26 keys written, then the "edit" verb on the file.
wine Tetrabloom.scr /c >"$work/configure.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "/c exited with $status"
keys=$(grep -c '=' Tetrabloom.ini 2>/dev/null || echo 0)
[ "$keys" -eq 26 ] || fail "/c wrote $keys keys, not 26"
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
# --- /p HWND: a child filling the host's window, ended by the window's end.
wine saver_host.exe preview Tetrabloom.scr >"$work/preview.log" 2>&1 || fail "/p in a parent window"

# --- The messenger: the announcement at start, the clearing at exit.
printf '[Config]\r\nMessengerMode=1\r\n' >Tetrabloom.ini
wine saver_host.exe messenger Tetrabloom.scr >"$work/messenger.log" 2>&1 || fail "the messenger"

[ "$failures" -eq 0 ] || { cat "$work"/*.log >&2; exit 1; }
cat "$work/messenger.log"
echo "Tetrabloom.scr under Wine: /c, /p 0, /p HWND, /s, second instance, key and messenger as expected"
