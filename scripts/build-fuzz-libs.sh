#!/usr/bin/env bash
# Builds libpng and libjpeg-turbo from the Debian sources in SRC (install-deps.sh fuzz SRC) with
# the fuzzer's coverage instrumentation and AddressSanitizer, as static libraries under OUT
# (include/, lib/). Nothing is done when OUT holds a build made with the same flags.
# Usage: build-fuzz-libs.sh SRC OUT
set -euo pipefail
src=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
# No UBSan here: the libraries are not ours to fix, and the fuzz targets stop at the first report.
flags="-O1 -g -fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer"
stamp="$out/.built"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$flags" ]; then
  exit 0
fi
rm -rf "$out"
mkdir -p "$out/include" "$out/lib"
jobs=$(nproc)

jpeg=$(find "$src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
png=$(find "$src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
if [ -z "$jpeg" ] || [ -z "$png" ]; then
  echo "build-fuzz-libs.sh: no libpng or libjpeg-turbo source in $src" >&2
  exit 1
fi

common=(-G "Unix Makefiles" -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=None
  "-DCMAKE_C_FLAGS=$flags" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

# The C code only: SIMD is assembly the fuzzer cannot see into.
cmake -S "$jpeg" -B "$out/build-jpeg" "${common[@]}" -DENABLE_SHARED=0 -DWITH_SIMD=0 \
  -DWITH_TURBOJPEG=0 >/dev/null
cmake --build "$out/build-jpeg" --target jpeg-static -j "$jobs" >/dev/null
cp "$out/build-jpeg/libjpeg.a" "$out/lib/"
cp "$out/build-jpeg/jconfig.h" "$jpeg/jpeglib.h" "$jpeg/jmorecfg.h" "$jpeg/jerror.h" \
  "$out/include/"

cmake -S "$png" -B "$out/build-png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF >/dev/null
cmake --build "$out/build-png" --target png_static -j "$jobs" >/dev/null
cp "$out/build-png/libpng16.a" "$out/lib/libpng.a"
cp "$png/png.h" "$png/pngconf.h" "$out/build-png/pnglibconf.h" "$out/include/"

rm -rf "$out/build-jpeg" "$out/build-png"
echo "$flags" >"$stamp"
