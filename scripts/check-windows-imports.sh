#!/bin/sh
# check-windows-imports.sh OBJDUMP PROGRAM...
# Fails when a Windows program imports a DLL that does not come with Windows (a compiler runtime
# such as libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll left dynamic).
set -eu
objdump=$1
shift
status=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  echo "$(basename "$program"): $(echo $dlls)"
  for dll in $dlls; do
    case "$dll" in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
        winmm.dll | opengl32.dll | windowscodecs.dll | comctl32.dll | msvcrt.dll | ucrtbase.dll | \
        api-ms-win-*.dll | ntdll.dll | ws2_32.dll | bcrypt.dll) ;;
      *)
        echo "$(basename "$program") imports $dll, which does not come with Windows" >&2
        status=1
        ;;
    esac
  done
done
exit $status
