#!/bin/sh
# wine-session.sh start|stop PREFIX
# start: makes the Wine prefix when it is missing and keeps one wineserver running for it, so the
# test programs after it do not each start and stop a server. stop: ends that server.
set -eu
action=$1
WINEPREFIX=$2
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
case "$action" in
  start)
    mkdir -p "$WINEPREFIX"
    # Persistent until killed (its output detached, or CTest would wait for it); a server already running for the prefix is kept as it is.
    wineserver -p >/dev/null 2>&1 || true
    # Creates or updates the prefix and waits until it is ready.
    wine wineboot -u >/dev/null 2>&1
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
