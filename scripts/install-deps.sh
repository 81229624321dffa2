#!/usr/bin/env bash
# Installs what the build, tests and benchmarks need; does nothing when all are present. The build
# dependencies are debian/control's alone: where dpkg-checkbuilddeps finds one missing,
# mk-build-deps installs them (as the package tetrabloom-build-deps). The lists below name only
# what the tests, benchmarks and the other builds add.
# `install-deps.sh windows` installs instead what the Windows cross build (make windows) adds;
# `install-deps.sh deb` what the Debian package (make deb) needs besides its build dependencies.
# `install-deps.sh fuzz DIR` also fetches the Debian sources of libpng and libjpeg-turbo into DIR
# (once), for the fuzz preset's instrumented builds of them.
set -euo pipefail
control=$(cd "$(dirname "$0")/.." && pwd)/debian/control

# devscripts, equivs, dpkg-dev: mk-build-deps and dpkg-checkbuilddeps, which read debian/control.
# python3: the include check and the tests' helpers.
# clang-format is pinned to one major version: a newer release formats unchanged code differently.
# GoogleTest and Google Benchmark: the tests and benchmarks (the package builds neither).
# locales: the tests build a decimal-comma and a Shift-JIS locale with localedef.
# fonts-dejavu-core: the overlay's font tests need at least one installed face.
# libxdamage-dev: the benchmarks' frame counter.
# xvfb, xserver-xephyr (two monitors nested in an Xvfb), x11-utils, xdotool, openbox, imagemagick:
# the tests' X servers, window manager, keys and screenshots.
# desktop-file-utils, man-db: the install test checks the desktop entry and the manual pages.
# xscreensaver, xsecurelock: tests run README's lines under the real hosts.
# The Mesa drivers: GL at run time (llvmpipe) for the tests.
# clang, libclang-rt-14-dev: the fuzz preset.
# sway, grim, wtype: the Wayland test runs the saver on sway headless, reads outputs back, types.
# kwin-wayland: the one compositor here that offers fractional scales; a test runs the saver on
# its virtual outputs (31 MB to fetch).
packages=(
  devscripts equivs dpkg-dev python3
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format-14 locales fonts-dejavu-core libxdamage-dev
  x11-utils xvfb xserver-xephyr xdotool openbox imagemagick
  desktop-file-utils man-db xscreensaver xsecurelock
  libegl1 libegl-mesa0 libgl1-mesa-dri libglx-mesa0
  clang libclang-rt-14-dev
  sway grim wtype kwin-wayland
)
build_deps=1

# The cross compiler with the posix thread model, Wine to run the programs and tests, and
# GoogleTest's source, built for Windows inside the build.
if [ "${1:-}" = windows ]; then
  packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest libgl1 libglx-mesa0)
  build_deps=0
fi

if [ "${1:-}" = deb ]; then
  packages=(build-essential devscripts equivs dpkg-dev lintian git man-db python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
root_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
  root_cmd=(--root-cmd sudo)
fi
export DEBIAN_FRONTEND=noninteractive

updated=0
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  updated=1
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ "$build_deps" = 1 ] && ! dpkg-checkbuilddeps "$control" 2>/dev/null; then
  echo "Installing the build dependencies of debian/control"
  [ "$updated" = 1 ] || "${sudo_cmd[@]}" apt-get update
  # mk-build-deps leaves its own .buildinfo and .changes in the current folder.
  work=$(mktemp -d)
  (cd "$work" && mk-build-deps --install --remove "${root_cmd[@]}" \
    --tool 'apt-get -y --no-install-recommends' "$control")
  rm -rf "$work"
  dpkg-checkbuilddeps "$control"
fi

if [ "${1:-}" != fuzz ]; then
  exit 0
fi

# The image libraries' sources, as Debian builds them (its patches applied by dpkg-source).
dir=${2:?install-deps.sh fuzz DIR}
if [ -f "$dir/.fetched" ]; then
  exit 0
fi
if ! dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q "install ok installed"; then
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends dpkg-dev
fi
# apt-get source needs deb-src entries: the configured deb entries again, as deb-src (deb822 on
# Debian 12, one-line sources.list on older set-ups).
if ! apt-get indextargets --format '$(IDENTIFIER)' | grep -qx Sources; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tetrabloom-deb-src.sources >/dev/null
  else
    grep -hE '^deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -e 's/^deb/deb-src/' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tetrabloom-deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update
fi
# The newest version first; an older one where a mirror lacks it (a security pool lagging behind).
fetch_source() {
  local version
  for version in "" $(apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -Vr); do
    if (cd "$dir" && apt-get source --only-source "$1${version:+=$version}"); then
      return 0
    fi
  done
  echo "install-deps.sh: cannot fetch the source of $1" >&2
  return 1
}
rm -rf "$dir"
mkdir -p "$dir"
fetch_source libpng1.6
fetch_source libjpeg-turbo
touch "$dir/.fetched"
