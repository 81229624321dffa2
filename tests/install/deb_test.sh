#!/usr/bin/env bash
# Installs the Debian package with apt, runs the installed programs as a user would (no display
# needed), purges the package and checks that none of its files or folders is left behind.
#   deb_test.sh DIR   (DIR holds tetrabloom_<version>_<arch>.deb; needs root or sudo)
set -euo pipefail
dir=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

shopt -s nullglob
debs=("$dir"/tetrabloom_*.deb)
[ ${#debs[@]} = 1 ] || fail "expected one tetrabloom_*.deb in $dir, found ${#debs[@]}"
[ -n "$(echo "$dir"/tetrabloom-dbgsym_*.deb)" ] || fail "no debug symbols package in $dir"
# Never take away a copy the user installed.
if [ "$(dpkg-query -W -f='${db:Status-Status}' tetrabloom 2>/dev/null)" = installed ]; then
  fail "tetrabloom is installed already; remove it first"
fi

# Every package the control file recommends or suggests, alternatives included, is one apt knows.
if compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
  for field in Recommends Suggests; do
    for p in $(dpkg-deb -f "${debs[0]}" "$field" | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g'); do
      [ -n "$(apt-cache policy "$p" | awk '/Candidate:/ && $2 != "(none)"')" ] ||
        fail "$field names $p, which apt does not offer"
    done
  done
else
  echo "apt has no package lists: the check of Recommends and Suggests is skipped"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Without the recommended packages: what the programs need at run time is installed already here.
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${debs[0]}"
dpkg -L tetrabloom > "$work/files"

[ "$(command -v Tetrabloom)" = /usr/bin/Tetrabloom ] || fail "Tetrabloom is not on PATH"
cd "$work"
Tetrabloom --help > help.txt || fail "--help exit $?"
grep -q -- --snapshot help.txt || fail "--help does not list --snapshot"
env -u DISPLAY Tetrabloom --snapshot "$work/shot.png" --size 160x120 --seconds 2 --seed 1 ||
  fail "snapshot exit $?"
python3 - "$work/shot.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
assert struct.unpack(">II", data[16:24]) == (160, 120), "size"
PY
# The console benchmark: answering "n" at once ends the dialogue without the long runs.
printf 'n\nn\n' | Tetrabloom_CodeTest > codetest.txt || fail "Tetrabloom_CodeTest exit $?"
[ -s codetest.txt ] || fail "Tetrabloom_CodeTest printed nothing"
for page in Tetrabloom Tetrabloom_CodeTest; do
  [ "$(man -w "$page")" = "$(grep -m1 "/man[0-9]/$page\.[0-9]\.gz$" files)" ] ||
    fail "man -w $page: $(man -w "$page" 2>&1)"
done
# The files where hosts look for them.
for f in /usr/libexec/xscreensaver/Tetrabloom /usr/share/xscreensaver/config/tetrabloom.xml \
         /usr/share/applications/screensavers/tetrabloom.desktop \
         /usr/share/icons/hicolor/48x48/apps/tetrabloom.png /usr/share/doc/tetrabloom/copyright; do
  grep -qx "$f" files || fail "the package lacks $f"
done

"${sudo_cmd[@]}" apt-get purge -y -o DPkg::Lock::Timeout=600 tetrabloom
[ "$(dpkg-query -W -f='${db:Status-Status}' tetrabloom 2>/dev/null || true)" != installed ] ||
  fail "still installed after purge"
left=()
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  if [ -L "$path" ] || [ -f "$path" ]; then
    left+=("$path")
  elif [ -d "$path" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
    left+=("$path/")  # a folder no other package owns
  fi
done < "$work/files"
[ ${#left[@]} = 0 ] || fail "left after purge: ${left[*]}"
echo "installed, ran --help, a snapshot, Tetrabloom_CodeTest and man; purged without a trace"
