#!/usr/bin/env bash
# The real xscreensaver, in a fresh home whose ~/.xscreensaver holds exactly README's programs
# line: activated, it must run Tetrabloom drawing into its window; deactivated, the process must
# be gone. xscreensaver refuses to run hacks as root, so as root the test makes an unprivileged
# user of its own; where it cannot, it skips (exit 77).
#   xscreensaver_test.sh TETRABLOOM README
set -euo pipefail
program=$(realpath "$1")
readme=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v xscreensaver >/dev/null && command -v xscreensaver-command >/dev/null ||
  skip "xscreensaver is not installed (Debian package xscreensaver)"
command -v Xvfb >/dev/null || skip "no Xvfb"

# README's line, exactly as printed there.
line=$(grep -m1 -E '^ *"Tetrabloom" +Tetrabloom --root \\n\\$' "$readme" | sed 's/^ *//') ||
  fail "README has no programs line for xscreensaver"

. "$(dirname "$0")/test_user.sh"
. "$(dirname "$0")/../support/xvfb.sh"
pid=""
xvfb_pid=""
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  test_user_end
}
trap cleanup EXIT
test_user_start "$program" tbxss runuser

cat > "$home/.xscreensaver" <<XS
mode:		one
selected:	0
timeout:	0:30:00
lock:		False
splash:		False
fade:		False
unfade:		False
programs:								      \\
  $line
XS
[ -n "$made_user" ] && chown "$user" "$home/.xscreensaver"

# shellcheck disable=SC2046
xvfb_start $(xvfb_range 170-199) -screen 0 640x480x24 -ac || skip "no free display number"
display=$xvfb_display

env_user=(env -i HOME="$home" DISPLAY="$display" PATH="$work/bin:/usr/bin:/bin"
          ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS="${TSAN_OPTIONS:-}")
"${as_user[@]}" "${env_user[@]}" xscreensaver -no-splash > "$work/xscreensaver.log" 2>&1 &
daemon=$!
ready=0
for _ in $(seq 100); do
  if "${as_user[@]}" "${env_user[@]}" xscreensaver-command -time >/dev/null 2>&1; then
    ready=1; break
  fi
  sleep 0.1
done
[ "$ready" = 1 ] || { cat "$work/xscreensaver.log" >&2; fail "xscreensaver did not start"; }

"${as_user[@]}" "${env_user[@]}" xscreensaver-command -activate >/dev/null
for _ in $(seq 150); do
  pid=$(pgrep -u "$user" -x Tetrabloom | head -1 || true)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { cat "$work/xscreensaver.log" >&2; fail "activating ran no Tetrabloom"; }
window=$(tr '\0' '\n' < "/proc/$pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
[ -n "$window" ] || fail "the hack got no XSCREENSAVER_WINDOW"
drawn=0
for _ in $(seq 100); do
  colours=$(DISPLAY=$display import -window "$window" -format '%k' info: 2>/dev/null || echo 0)
  if [ "${colours:-0}" -gt 16 ]; then drawn=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ "$drawn" = 1 ] || { cat "$work/xscreensaver.log" >&2; fail "nothing drawn into window $window"; }

"${as_user[@]}" "${env_user[@]}" xscreensaver-command -deactivate >/dev/null
gone=0
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then gone=1; break; fi
  sleep 0.1
done
[ "$gone" = 1 ] || fail "Tetrabloom ($pid) still runs after the deactivation"
echo "xscreensaver ran README's entry, it drew into window $window and ended with the host"
