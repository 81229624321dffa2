#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user's desktop will read: the
# layout, that each file is well-formed, and that the installed program, started the way a saver
# host starts it, draws into the host's window and ends on SIGTERM.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"

for f in libexec/xscreensaver/Tetrabloom bin/Tetrabloom bin/Tetrabloom_CodeTest \
         share/xscreensaver/config/tetrabloom.xml \
         share/applications/screensavers/tetrabloom.desktop share/man/man6/Tetrabloom.6 \
         share/man/man1/Tetrabloom_CodeTest.1 \
         share/icons/hicolor/16x16/apps/tetrabloom.png share/icons/hicolor/24x24/apps/tetrabloom.png \
         share/icons/hicolor/32x32/apps/tetrabloom.png share/icons/hicolor/48x48/apps/tetrabloom.png \
         share/icons/hicolor/256x256/apps/tetrabloom.png; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/Tetrabloom" ] || fail "bin/Tetrabloom is not executable"
[ "$(readlink "$prefix/bin/Tetrabloom")" = "../libexec/xscreensaver/Tetrabloom" ] ||
  fail "bin/Tetrabloom does not lead to the hack"
# Nothing outside the prefix's usual folders.
extra=$(cd "$prefix" && ls | grep -vxE 'bin|libexec|share' || true)
[ -z "$extra" ] || fail "unexpected top-level folders: $extra"

# The host's configuration file: XML naming the program and its --root invocation.
python3 - "$prefix/share/xscreensaver/config/tetrabloom.xml" <<'PY'
import sys, xml.dom.minidom
root = xml.dom.minidom.parse(sys.argv[1]).documentElement
assert root.tagName == "screensaver" and root.getAttribute("name") == "Tetrabloom", "root element"
assert any(c.getAttribute("arg") == "--root" for c in root.getElementsByTagName("command"))
assert root.getElementsByTagName("_description"), "description"
PY
desktop-file-validate "$prefix/share/applications/screensavers/tetrabloom.desktop" ||
  fail "desktop entry"
grep -qx 'Categories=Screensaver;' "$prefix/share/applications/screensavers/tetrabloom.desktop" ||
  fail "desktop entry is not a screensaver"
for size in 16 24 32 48 256; do
  python3 - "$prefix/share/icons/hicolor/${size}x${size}/apps/tetrabloom.png" "$size" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(32)
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", data[16:24])
assert width == height == int(sys.argv[2]), f"{width}x{height}"
PY
done
# The manual pages render without warnings.
for page in man6/Tetrabloom.6 man1/Tetrabloom_CodeTest.1; do
  man_out=$(MANWIDTH=80 man -l "$prefix/share/man/$page" 2>&1 >/dev/null)
  [ -z "$man_out" ] || fail "man $page: $man_out"
done
MANWIDTH=80 man -l "$prefix/share/man/man6/Tetrabloom.6" 2>/dev/null | grep -q 'XSCREENSAVER_WINDOW' ||
  fail "manual page lacks the host's variable"

# The installed program as a host starts it: --root into a window named by XSCREENSAVER_WINDOW.
if ! command -v Xvfb >/dev/null; then
  echo "no Xvfb: the run of the installed program is skipped"
  exit 0
fi
. "$(dirname "$0")/../support/xvfb.sh"
# shellcheck disable=SC2046
xvfb_start $(xvfb_range 140-160) -screen 0 640x480x24 || fail "no X server could be started"
xvfb=$xvfb_pid
export DISPLAY=$xvfb_display
# The root window stands for the host's window: a window without children to cover the drawing.
window=$(xwininfo -root | awk '/Window id:/ {print $4}')
[ -n "$window" ] || fail "no root window id"
cd "$work"
ASAN_OPTIONS=detect_leaks=0 XSCREENSAVER_WINDOW=$window \
  "$prefix/bin/Tetrabloom" --root > "$work/hack.log" 2>&1 &
hack=$!
drawn=0
for _ in $(seq 100); do
  sleep 0.1
  kill -0 "$hack" 2>/dev/null || break
  colours=$(import -window root -format '%k' info: 2>/dev/null || echo 0)
  if [ "${colours:-0}" -gt 16 ]; then drawn=1; break; fi
done
[ "$drawn" = 1 ] || { cat "$work/hack.log" >&2; fail "nothing drawn into the host's window"; }
kill -TERM "$hack"
status=0
wait "$hack" || status=$?
[ "$status" = 0 ] || { cat "$work/hack.log" >&2; fail "exit $status after SIGTERM"; }
echo "installed layout, files and the --root run are as expected"
