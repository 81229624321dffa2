#!/bin/sh
# Runs a Windows program under Wine (64-bit): CTest's emulator for the cross build. WINEPREFIX
# comes from the caller; Wine's own diagnostics stay off unless WINEDEBUG says otherwise.
WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko prompts: the programs need neither.
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEDEBUG WINEDLLOVERRIDES
exec wine "$@"
