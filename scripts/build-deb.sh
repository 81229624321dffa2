#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own: the build dependencies named in
# debian/control (installed by install-deps.sh deb, through mk-build-deps, when missing),
# dpkg-buildpackage on a copy of the checkout under build/deb/ (it writes its results beside the
# source folder, which keeps them there), then lintian on the .changes and its packages, failing
# on any error or warning.
#   build-deb.sh   (JOBS=N for parallel jobs; the results land in build/deb/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/deb
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)

rm -rf "$out"
src=$out/src/tetrabloom-$version
mkdir -p "$src"
# The checkout as it stands, uncommitted edits included, without its builds.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude=./build -cf - . | tar -xf - -C "$src"
fi

if ! (cd "$src" && dpkg-checkbuilddeps 2>/dev/null); then
  bash "$root/scripts/install-deps.sh" deb
  (cd "$src" && dpkg-checkbuilddeps)
fi

(cd "$src" && dpkg-buildpackage -us -uc -b --jobs-try="${JOBS:-$(nproc)}")
mv "$out"/src/*.deb "$out"/src/*.buildinfo "$out"/src/*.changes "$out"/
rm -rf "$out/src"

changes=$out/tetrabloom_${version}_${arch}.changes
lintian --fail-on error,warning "$changes"
echo "lintian: no errors or warnings in $changes"
ls -l "$out"/*.deb
