# Sourced by the Wine integration tests: an Xvfb server and a Wine prefix of the test's own (the
# prefix's desktop process must start with that display). Sets work, DISPLAY, WINEPREFIX; the
# caller's EXIT trap calls wine_x_session_end (wine_saver_test_start sets one that does).
# wine_x_session_start PREFIX [XVFB_SCREEN...]   e.g. -screen 0 800x600x24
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
  xvfb_start $(xvfb_range 1000-1099) "$@" || exit 1
  DISPLAY=$xvfb_display
  export DISPLAY
  mkdir -p "$WINEPREFIX"
  wine wineboot -u >/dev/null 2>&1
}

wine_x_session_end() {
  wineserver -k >/dev/null 2>&1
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
