#!/usr/bin/env bash
# Runs wayland_frame_tests inside sway running headless, as an unprivileged user (sway refuses
# root; as root the test makes a user of its own, and skips with 77 where it cannot): HEADLESS-1
# 800 x 600 at scale 1, HEADLESS-2 640 x 480 at scale 2, grim to read them back.
#   wayland_frame_test.sh WAYLAND_FRAME_TESTS [GTEST ARGUMENTS...]
set -euo pipefail
tests=$(realpath "$1")
shift
skip() { echo "SKIP: $*"; exit 77; }

for tool in sway grim swaymsg; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

. "$(dirname "$0")/test_user.sh"
. "$(dirname "$0")/sway_session.sh"
cleanup() {
  [ -n "$sway_pid" ] && kill -KILL "$sway_pid" 2>/dev/null || true
  test_user_end
}
trap cleanup EXIT

test_user_start "$tests" tbframe setpriv
start_sway ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}"
# test_user_start put the tests where the user can run them, by the program's name.
on_wayland "$work/bin/Tetrabloom" "$@"
