#!/bin/sh
# wine_settings_test.sh SCR PREFIX
# Where Tetrabloom.scr keeps its settings under Wine, started as Windows starts a saver (in the
# system folder, by its short name) and by hand: Tetrabloom.ini in the current folder when one is
# there, else %APPDATA%\Tetrabloom\Tetrabloom.ini, which /c makes (folder included); --settings
# FILE in every mode; a relative TextureDir taken from the settings file's folder. Which file a run
# read shows in its stderr: a FontColorR that is not a number is reported with the file's path.
set -u
scr=$1
. "$(dirname "$0")/wine_x_session.sh"
wine_saver_test_start "$2"
appdata_win=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
appdata=$(winepath -u "$appdata_win" 2>/dev/null)
system32="$WINEPREFIX/drive_c/windows/system32"
[ -d "$appdata" ] || { echo "no APPDATA folder ($appdata_win)" >&2; exit 1; }
mkdir -p "$work/here" "$work/bin"
cp "$scr" "$work/bin/Tetrabloom.scr"
saver_win=$(winepath -w "$work/bin/Tetrabloom.scr")
short_win=$(wine cmd /c for %I in \("$saver_win"\) do @echo %~sI 2>/dev/null | tr -d '\r')
saved="$appdata/Tetrabloom/Tetrabloom.ini"

# run FOLDER LOG ARGS...: the saver started in FOLDER by its full Windows name.
run() {
  (cd "$1" && shift 2 && wine "$saver_win" "$@") >"$work/$2" 2>&1
}
# expect_read LOG WHAT MARK: the run's stderr names the marked file as read.
# Every key /c writes: the 26 of the file's first version, then BatteryFps, MonitorsMatch and
# Monitors.
keys=29

expect_read() {
  grep -q "FontColorR \"$3\" is not a number" "$work/$1" || fail "$2 (log: $(cat "$work/$1"))"
}

# --- /c with no file in the current folder: the folder and file under APPDATA, every key.
rm -rf "$appdata/Tetrabloom"
run "$work/here" configure.log /c
[ -f "$saved" ] || fail "/c did not make $saved"
[ "$(grep -c '=' "$saved" 2>/dev/null || echo 0)" -eq "$keys" ] || fail "/c wrote not $keys keys"
[ -e "$work/here/Tetrabloom.ini" ] && fail "/c wrote into the current folder"
grep -q 'Tetrabloom\\Tetrabloom.ini' "$work/configure.log" || fail "/c did not say where it wrote"
for _ in $(seq 100); do [ -e "$saved.edited" ] && break; sleep 0.1; done
[ -e "$saved.edited" ] || fail "/c did not open the APPDATA file in the editor"

# --- The same file for /p and /s, from the system folder, also by the short 8.3 name (the idle
# run); a relative TextureDir from that file's folder.
sed -i 's/^FontColorR *=.*/FontColorR=appdata/; s/^TextureDir *=.*/TextureDir=pics/' "$saved"
mkdir -p "$appdata/Tetrabloom/pics"
printf 'not a picture' >"$appdata/Tetrabloom/pics/broken.png"
run "$system32" preview.log /p 0
expect_read preview.log "/p from the system folder did not read the APPDATA file" appdata
[ -n "$short_win" ] && [ "$short_win" != "$saver_win" ] || fail "no short name for $saver_win"
(cd "$system32" && wine "$short_win" /s) >"$work/saver.log" 2>&1 &
saver_pid=$!
for _ in $(seq 100); do grep -q 'broken.png' "$work/saver.log" && break; sleep 0.2; done
xdotool key Escape
for _ in $(seq 100); do kill -0 "$saver_pid" 2>/dev/null || break; sleep 0.1; done
kill "$saver_pid" 2>/dev/null
saver_pid=
expect_read saver.log "/s by the short name did not read the APPDATA file" appdata
grep -q 'Tetrabloom\\pics[\\/]broken.png' "$work/saver.log" ||
  fail "TextureDir=pics was not taken from the settings folder (log: $(cat "$work/saver.log"))"

# --- A file in the current folder wins, for reading and for /c; APPDATA's is left as it was.
printf '[Config]\r\nFontColorR=here\r\n' >"$work/here/Tetrabloom.ini"
cp "$saved" "$work/appdata.before"
run "$work/here" here.log /p 0
expect_read here.log "/p did not read the current folder's file" here
run "$work/here" configure-here.log /c
[ "$(grep -c '=' "$work/here/Tetrabloom.ini")" -eq "$keys" ] || fail "/c did not write the current folder's file"
cmp -s "$saved" "$work/appdata.before" || fail "/c with a file here changed the APPDATA file"

# --- --settings FILE in every mode: /c makes its folder, /p reads it.
run "$work/here" named.log /c --settings 'named\deeper\mine.ini'
[ "$(grep -c '=' "$work/here/named/deeper/mine.ini" 2>/dev/null || echo 0)" -eq "$keys" ] ||
  fail "/c --settings did not make named\\deeper\\mine.ini"
sed -i 's/^FontColorR *=.*/FontColorR=named/' "$work/here/named/deeper/mine.ini"
run "$system32" named-preview.log /p 0 --settings "$(winepath -w "$work/here/named/deeper/mine.ini")"
expect_read named-preview.log "/p --settings did not read the named file" named

[ "$failures" -eq 0 ] || exit 1
echo "Tetrabloom.scr under Wine: the settings file of every start as expected"
