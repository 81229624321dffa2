# Sourced after test_user.sh by the tests that run on sway headless as the test's user. The caller
# sets env_user (the user's environment), runtime (its XDG_RUNTIME_DIR) and a sway configuration
# in $home/sway.cfg, and defines skip.
#   start_sway OUTPUTS   starts sway with that many headless outputs (sway_pid) and waits for its
#                        socket ($socket); skips (77) when it does not come
#   on_wayland CMD...    runs CMD as the user in the session
sway_pid=""

start_sway() {
  "${as_user[@]}" "${env_user[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS="$1" sway -c "$home/sway.cfg" \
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
