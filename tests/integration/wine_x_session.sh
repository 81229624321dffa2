# Sourced by the Wine integration tests: an Xvfb server and a Wine prefix of the test's own (the
# prefix's desktop process must start with that display). Sets work, DISPLAY, WINEPREFIX; the
# caller's EXIT trap calls wine_x_session_end (wine_saver_test_start sets one that does).
# wine_x_session_start PREFIX [XVFB_SCREEN...]   e.g. -screen 0 800x600x24
# wine_x_session_start_two_monitors PREFIX W1xH1 W2xH2   two monitors (below)
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEDEBUG WINEDLLOVERRIDES

. "$(dirname "$0")/../support/xvfb.sh"
work=$(mktemp -d)
xvfb_pid=

wine_x_session_start() {
  WINEPREFIX=$1
  shift
  export WINEPREFIX
  [ $# -gt 0 ] || set -- -screen 0 800x600x24
  # shellcheck disable=SC2046
  xvfb_start $(xvfb_range 1001-1099) "$@" || exit 1
  DISPLAY=$xvfb_display
  export DISPLAY
  mkdir -p "$WINEPREFIX"
  wine wineboot -u >/dev/null 2>&1
}

# The same with two monitors, W1xH1 and W2xH2 side by side: a Xephyr of two screens joined by
# Xinerama on the Xvfb. Its RandR is left out: Wine reads monitors from RandR where it has it, and
# Xephyr's says one output.
#   wine_x_session_start_two_monitors PREFIX W1xH1 W2xH2
xephyr_pid=
wine_x_session_start_two_monitors() {
  WINEPREFIX=$1
  export WINEPREFIX
  # shellcheck disable=SC2046
  set -- $(xvfb_range 1001-1099) "$2" "$3"
  xvfb_start "$1" "$2" -screen 0 2048x1024x24 || exit 1
  n=$((${xvfb_display#:} + 1))
  while [ "$n" -le "$2" ]; do
    if [ ! -e "/tmp/.X$n-lock" ]; then
      : >"$work/xephyr-ready"
      DISPLAY=$xvfb_display Xephyr ":$n" -displayfd 4 -screen "$3" -screen "$4" +xinerama \
        -extension RANDR -nolisten tcp -ac 4>"$work/xephyr-ready" >/dev/null 2>&1 &
      xephyr_pid=$!
      for _ in $(seq 100); do
        [ -s "$work/xephyr-ready" ] || ! kill -0 "$xephyr_pid" 2>/dev/null && break
        sleep 0.1
      done
      [ -s "$work/xephyr-ready" ] && break
      kill "$xephyr_pid" 2>/dev/null
      xephyr_pid=
    fi
    n=$((n + 1))
  done
  [ -n "$xephyr_pid" ] || { echo "no Xephyr could be started" >&2; exit 1; }
  DISPLAY=:$n
  export DISPLAY
  mkdir -p "$WINEPREFIX"
  wine wineboot -u >/dev/null 2>&1
}

wine_x_session_end() {
  wineserver -k >/dev/null 2>&1
  [ -n "$xephyr_pid" ] && kill "$xephyr_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}

# The head of a test of the saver: a session with the "edit" verb; on exit the saver started last
# (saver_pid) is killed and the session ended; fail reports a check and counts it in failures.
#   wine_saver_test_start PREFIX
wine_saver_test_start() {
  saver_pid=
  trap wine_saver_test_end EXIT
  failures=0
  wine_x_session_start "$1"
  wine_register_edit_verb
}

wine_saver_test_end() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null
  wine_x_session_end
}

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# Wine's .ini class (inifile) has "open" and "print" but no "edit": this prefix's "edit" leaves a
# mark beside the file, FILE.edited. (Wine 8 reads classes from HKEY_CLASSES_ROOT only, not the
# user's.)
wine_register_edit_verb() {
  cat >"$work/edit.reg" <<'REG'
REGEDIT4

[HKEY_CLASSES_ROOT\inifile\shell\edit\command]
@="C:\\windows\\system32\\cmd.exe /c echo edit> \"%1.edited\""
REG
  wine regedit /S "$(winepath -w "$work/edit.reg")" >/dev/null 2>&1
}
