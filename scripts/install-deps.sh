#!/usr/bin/env bash
# Installs the packages the build, tests and benchmarks need; does nothing when all are present.
# `install-deps.sh windows` installs instead what the Windows cross build (make windows) adds;
# `install-deps.sh deb` what the Debian package (make deb) needs besides its build dependencies,
# which mk-build-deps installs from debian/control.
set -euo pipefail

# clang-format is pinned to one major version: a newer release formats unchanged code differently.
# locales: the tests build a decimal-comma and a Shift-JIS locale with localedef.
# fonts-dejavu-core: the overlay's font tests need at least one installed face.
packages=(
  build-essential cmake pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format-14 locales
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libx11-dev x11-utils xvfb xdotool openbox imagemagick
  desktop-file-utils man-db
  python3-glad libegl-dev libegl1 libegl-mesa0 libgl1-mesa-dri
  libpng-dev libjpeg-dev clang libclang-rt-14-dev
)

# The cross compiler with the posix thread model, Wine to run the programs and tests, and
# GoogleTest's source, built for Windows inside the build.
if [ "${1:-}" = windows ]; then
  packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest libgl1 libglx-mesa0)
fi

if [ "${1:-}" = deb ]; then
  packages=(build-essential debhelper devscripts equivs lintian git man-db python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
