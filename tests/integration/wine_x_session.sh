# Sourced by the Wine integration tests: an Xvfb server and a Wine prefix of the test's own (the
# prefix's desktop process must start with that display). Sets work, DISPLAY, WINEPREFIX; the
# caller's EXIT trap calls wine_x_session_end.
# wine_x_session_start PREFIX [XVFB_SCREEN...]   e.g. -screen 0 800x600x24
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEDEBUG WINEDLLOVERRIDES

work=$(mktemp -d)
xvfb_pid=

wine_x_session_start() {
  WINEPREFIX=$1
  shift
  export WINEPREFIX
  [ $# -gt 0 ] || set -- -screen 0 800x600x24
  # Xvfb names its display on the descriptor it is given once it is ready.
  Xvfb -displayfd 3 "$@" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  DISPLAY=:$(head -n 1 "$work/display")
  export DISPLAY
  mkdir -p "$WINEPREFIX"
  wine wineboot -u >/dev/null 2>&1
}

wine_x_session_end() {
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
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
