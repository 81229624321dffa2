# Sourced (sh or bash) by the tests and benchmarks that need an X server of their own; programs
# run it through sh -c.
#   xvfb_start FIRST LAST [XVFB ARGUMENTS...]
# starts Xvfb on the first display from :FIRST to :LAST that it can have, with -noreset (the
# server outlives its last client) and -nolisten tcp, and returns once the server accepts
# connections: xvfb_display is ":N", xvfb_pid the server's process, a child of the caller. A
# display with a lock file is in use (another test's, a person's) and is passed over; one taken
# between that look and the start makes Xvfb exit, and the next is tried. Fails (1) with a line on
# stderr when none of the range could be had.
xvfb_start() {
  _xvfb_first=$1
  _xvfb_n=$1
  _xvfb_last=$2
  shift 2
  _xvfb_ready=$(mktemp)
  xvfb_display=
  xvfb_pid=
  while [ "$_xvfb_n" -le "$_xvfb_last" ]; do
    if [ ! -e "/tmp/.X$_xvfb_n-lock" ]; then
      # The server writes its number to the descriptor once it accepts connections.
      Xvfb ":$_xvfb_n" -displayfd 3 -noreset -nolisten tcp "$@" 3>"$_xvfb_ready" >/dev/null 2>&1 &
      xvfb_pid=$!
      _xvfb_wait=0
      while [ ! -s "$_xvfb_ready" ] && [ "$_xvfb_wait" -lt 100 ] &&
        kill -0 "$xvfb_pid" 2>/dev/null; do
        sleep 0.1
        _xvfb_wait=$((_xvfb_wait + 1))
      done
      if [ -s "$_xvfb_ready" ]; then
        xvfb_display=":$_xvfb_n"
        rm -f "$_xvfb_ready"
        return 0
      fi
      kill "$xvfb_pid" 2>/dev/null || true
      wait "$xvfb_pid" 2>/dev/null || true
      xvfb_pid=
    fi
    _xvfb_n=$((_xvfb_n + 1))
  done
  rm -f "$_xvfb_ready"
  echo "no X server could be started on :$_xvfb_first to :$_xvfb_last" >&2
  return 1
}

# Ends the server of the last xvfb_start, if any, and waits for it.
xvfb_stop() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=
}

# "FIRST LAST" for xvfb_start: GIVEN where the caller was given a range ("FIRST-LAST", or FIRST
# alone for FIRST to FIRST+19), else TETRABLOOM_DISPLAYS, else DEFAULT.
#   xvfb_range DEFAULT [GIVEN]
xvfb_range() {
  _xvfb_range=${2:-${TETRABLOOM_DISPLAYS:-$1}}
  case "$_xvfb_range" in
    *-*) echo "${_xvfb_range%-*} ${_xvfb_range#*-}" ;;
    *) echo "$_xvfb_range $((_xvfb_range + 19))" ;;
  esac
}
