#!/usr/bin/env bash
# The real xsecurelock with README's XSECURELOCK_SAVER line: locked, Tetrabloom draws into the
# window xsecurelock gives it on each monitor; the unlock dialog closing (SIGUSR1) restarts its
# scene in the same process; unlocked, nothing of it is left running. The unlock dialog is a helper
# of this test's own (xsecurelock takes an absolute XSECURELOCK_AUTH whose name starts with
# "auth_"): it fails the first time and succeeds the second. Run as an unprivileged user made for
# the test, as under root; where that is not possible it skips (exit 77).
#   xsecurelock_test.sh TETRABLOOM README
set -euo pipefail
program=$(realpath "$1")
readme=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; [ -n "${work:-}" ] && cat "$work/xsecurelock.log" >&2 2>/dev/null; exit 1; }

command -v xsecurelock >/dev/null || skip "xsecurelock is not installed (Debian package xsecurelock)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || skip "no Xvfb or xdotool"

# README's line, as printed there: XSECURELOCK_SAVER=<path> xsecurelock
grep -q -E '^ *XSECURELOCK_SAVER=[^ ]*Tetrabloom[^ ]* +xsecurelock *$' "$readme" ||
  fail "README has no XSECURELOCK_SAVER line"

. "$(dirname "$0")/test_user.sh"
. "$(dirname "$0")/../support/xvfb.sh"
xvfb_pid=""
locker=""
cleanup() {
  [ -n "$locker" ] && kill "$locker" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  test_user_end
}
trap cleanup EXIT
test_user_start "$program" tbpow runuser

# Fails the first time (the dialog closes, the saver is told to restart), succeeds the second.
cat > "$work/bin/auth_test" <<'AUTH'
#!/bin/sh
count="$HOME/auth-count"
n=$(cat "$count" 2>/dev/null || echo 0)
echo $((n + 1)) > "$count"
sleep 0.5
[ "$n" -ge 1 ]
AUTH
chmod 755 "$work/bin/auth_test"

# shellcheck disable=SC2046
xvfb_start $(xvfb_range 170-199) -screen 0 640x480x24 -ac || skip "no free display number"
display=$xvfb_display

# Xvfb has no DPMS: blanking stays off.
"${as_user[@]}" env -i HOME="$home" DISPLAY="$display" PATH="/usr/bin:/bin" \
  ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS="${TSAN_OPTIONS:-}" \
  XSECURELOCK_SAVER="$work/bin/Tetrabloom" XSECURELOCK_AUTH="$work/bin/auth_test" \
  XSECURELOCK_SAVER_RESET_ON_AUTH_CLOSE=1 XSECURELOCK_BLANK_TIMEOUT=-1 \
  XSECURELOCK_BLANK_DPMS_STATE=on \
  xsecurelock > "$work/xsecurelock.log" 2>&1 &
locker=$!

pid=""
for _ in $(seq 150); do
  pid=$(pgrep -u "$user" -x Tetrabloom | head -1 || true)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || fail "locking ran no Tetrabloom"
environ=$(tr '\0' '\n' < "/proc/$pid/environ")
window=$(sed -n 's/^XSCREENSAVER_WINDOW=//p' <<< "$environ")
index=$(sed -n 's/^XSCREENSAVER_SAVER_INDEX=//p' <<< "$environ")
[[ "$window" =~ ^[0-9]+$ ]] || fail "the saver got XSCREENSAVER_WINDOW '$window', not a decimal id"
tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- '-root' || fail "the saver was not run with -root"
# The screen as shown: the locker holds the pointer grab a read of its window would need.
drawn() {
  local colours
  colours=$(DISPLAY=$display import -window root -format '%k' info: 2>/dev/null || echo 0)
  [ "${colours:-0}" -gt 16 ]
}
ok=0
for _ in $(seq 100); do
  drawn && { ok=1; break; }
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ "$ok" = 1 ] || fail "nothing drawn into window $window"

# A key opens the dialog; it fails and closes, and the saver gets SIGUSR1: the same process
# restarts its scene and draws on.
DISPLAY=$display xdotool key space
for _ in $(seq 100); do
  [ "$(cat "$home/auth-count" 2>/dev/null || echo 0)" -ge 1 ] && break
  sleep 0.1
done
[ "$(cat "$home/auth-count" 2>/dev/null || echo 0)" -ge 1 ] || fail "the unlock dialog never ran"
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "Tetrabloom ($pid) ended on the dialog's closing"
[ "$(pgrep -u "$user" -x Tetrabloom | wc -l)" = 1 ] || fail "a second Tetrabloom runs"
ok=0
for _ in $(seq 50); do drawn && { ok=1; break; }; sleep 0.1; done
[ "$ok" = 1 ] || fail "nothing drawn after the dialog closed"

# Unlocked: xsecurelock ends, and its saver with it.
DISPLAY=$display xdotool key space
for _ in $(seq 100); do
  kill -0 "$locker" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$locker" 2>/dev/null && fail "xsecurelock is still locked"
wait "$locker" || fail "xsecurelock ended with $?"
locker=""
for _ in $(seq 50); do
  [ -z "$(pgrep -u "$user" -x Tetrabloom || true)" ] && break
  sleep 0.1
done
[ -z "$(pgrep -u "$user" -x Tetrabloom || true)" ] || fail "Tetrabloom still runs after the unlock"
echo "xsecurelock ran Tetrabloom in window $window (saver index '${index:-unset}'), restarted its scene" \
  "on SIGUSR1 and ended it on the unlock"
