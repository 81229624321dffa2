#!/bin/sh
# wine_dpi_test.sh SCR PREFIX HOST
# Tetrabloom.scr under Wine at 96 and 144 DPI (Wine's LogPixels): per-monitor DPI aware, full
# screen filling the monitor and the framed window's client area at SCREENWIDTH x SCREENHEIGHT,
# both in device pixels (HOST, saver_host.exe, reads them as a per-monitor aware program).
set -u
scr=$1
host=$3
. "$(dirname "$0")/wine_x_session.sh"
trap wine_x_session_end EXIT
failures=0

wine_x_session_start "$2" -screen 0 1024x768x24
cp "$scr" "$work/Tetrabloom.scr"
cp "$host" "$work/saver_host.exe"
cd "$work" || exit 1
printf '[Config]\r\nSCREENWIDTH=640\r\nSCREENHEIGHT=480\r\n' >Tetrabloom.ini
for dpi in 96 144; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  # Wine's processes read the DPI when they start: the desktop's too.
  wineserver -w
  if ! wine saver_host.exe dpi Tetrabloom.scr 640 480 >"$work/dpi-$dpi.log" 2>&1; then
    echo "FAIL: at $dpi DPI" >&2
    cat "$work/dpi-$dpi.log" >&2
    failures=$((failures + 1))
  fi
  grep -q "LogPixels $dpi" "$work/dpi-$dpi.log" || {
    echo "FAIL: Wine did not run at $dpi DPI" >&2
    failures=$((failures + 1))
  }
done
[ "$failures" -eq 0 ] || exit 1
cat "$work"/dpi-*.log
echo "Tetrabloom.scr under Wine: sizes in device pixels at 96 and 144 DPI"
