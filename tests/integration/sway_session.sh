# Sourced after test_user.sh and test_user_start by the tests that run on sway headless as the
# test's user; the caller defines skip.
#   start_sway [VAR=VALUE...]   sway with HEADLESS-1 800 x 600 at scale 1 and HEADLESS-2 640 x 480
#                               at scale 2 beside it (sway_pid), its socket in $socket; env_user
#                               is the user's environment, with the variables given. Skips (77)
#                               when sway does not start.
#   on_wayland CMD...           runs CMD as the user in the session
sway_pid=""

start_sway() {
  runtime=$work/runtime
  mkdir -p "$runtime"
  [ -n "${made_user:-}" ] && chown "$made_user" "$runtime"
  chmod 700 "$runtime"
  cat > "$home/sway.cfg" <<CFG
xwayland disable
output HEADLESS-1 resolution 800x600 position 0 0
output HEADLESS-2 resolution 640x480 position 800 0 scale 2
CFG
  env_user=(env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" PATH="$work/bin:/usr/bin:/bin"
            TSAN_OPTIONS="${TSAN_OPTIONS:-}" "$@")
  "${as_user[@]}" "${env_user[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=2 sway -c "$home/sway.cfg" \
    >"$work/sway.log" 2>&1 &
  sway_pid=$!
  socket=""
  for _ in $(seq 100); do
    socket=$(cd "$runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -1) || true
    [ -n "$socket" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] || { cat "$work/sway.log"; skip "sway did not start headless"; }
}

on_wayland() {
  "${as_user[@]}" "${env_user[@]}" WAYLAND_DISPLAY="$socket" \
    SWAYSOCK="$(ls "$runtime"/sway-ipc.* | head -1)" "$@"
}
