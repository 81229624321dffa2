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

test_user_start "$tests" tbframe setpriv runtime
runtime=$work/runtime
chmod 700 "$runtime"
cat > "$home/sway.cfg" <<CFG
xwayland disable
output HEADLESS-1 resolution 800x600 position 0 0
output HEADLESS-2 resolution 640x480 position 800 0 scale 2
CFG
env_user=(env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" PATH="$work/bin:/usr/bin:/bin"
          ASAN_OPTIONS="${ASAN_OPTIONS:-}" TSAN_OPTIONS="${TSAN_OPTIONS:-}"
          LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")
start_sway 2
# test_user_start put the tests where the user can run them, by the program's name.
on_wayland "$work/bin/Tetrabloom" "$@"
