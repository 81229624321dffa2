# make run       installs what is missing, builds the release preset and starts the screensaver
#                (Saver mode) on the current display; without a display it writes a snapshot.
# make codetest  the same, then starts the console benchmark Tetrabloom_CodeTest.
# make test      installs what is missing, then builds and runs the tests under release, asan,
#                tsan and fuzz (the image decoders' fuzz targets, a few seconds each).
# make snapshot  writes build/snapshot.png: a seeded frame drawn offscreen, no display needed.
# make windows  installs the cross compiler and Wine, cross-builds the console benchmark, the
#               screensaver (Tetrabloom.scr) and the portable tests for Windows (build/windows) and
#               runs them under Wine, with the console transcript compared against the release
#               build's; the native build gives the default texture and the icon file. It also
#               packs build/windows/Tetrabloom-windows.zip: both programs, README.txt and the
#               licence, for a Windows user to unpack and install.
# make deb      the Debian package, built as Debian builds its own (build dependencies from
#               debian/control, dpkg-buildpackage, lintian allowing no error or warning):
#               build/deb/tetrabloom_<version>_<arch>.deb and its -dbgsym package. Alias: package.
# make deb-test  make deb, then installs the package with apt, runs the installed programs, purges
#               it and checks that nothing is left (needs root or sudo).
JOBS ?= $(shell nproc)
PRESETS ?= release asan tsan fuzz

.PHONY: all deps build run codetest test windows scalar-test bench snapshot install deb deb-test \
	package format clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Without a display there is nothing to show a window on: draw a snapshot instead.
run: build
	@if [ -n "$$DISPLAY" ]; then ./build/release/saver/Tetrabloom /s; else \
	  echo "make run: no display (DISPLAY is not set): drawing a snapshot offscreen instead"; \
	  ./build/release/saver/Tetrabloom --snapshot build/snapshot.png --seed 1 --seconds 30; fi

codetest: build
	./build/release/benchmark/Tetrabloom_CodeTest

test: deps
	@set -e; for p in $(PRESETS); do \
	  echo "== $$p =="; \
	  if [ $$p = fuzz ]; then bash scripts/install-deps.sh fuzz build/fuzz-src; fi; \
	  cmake --preset $$p; \
	  cmake --build --preset $$p -j $(JOBS); \
	  ctest --preset $$p -j $(JOBS); \
	done

windows: deps
	@bash scripts/install-deps.sh windows
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target Tetrabloom_CodeTest tetrabloom_resources app_icon
	cmake --preset windows \
	  -DTETRABLOOM_REFERENCE_CODETEST=$(CURDIR)/build/release/benchmark/Tetrabloom_CodeTest \
	  -DTETRABLOOM_HOST_DEFAULT_TEXTURE=$(CURDIR)/build/release/resources/default_texture.png \
	  -DTETRABLOOM_HOST_APP_ICON=$(CURDIR)/build/release/saver/Tetrabloom.ico
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS)
	@echo "make windows: the package is build/windows/Tetrabloom-windows.zip"

# The generator's scalar kernel (never compiled on x86-64 otherwise) against the same bit-exact tests.
scalar-test: deps
	cmake -S . -B build/scalar -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTETRABLOOM_WERROR=ON \
	  -DTETRABLOOM_SCALAR=ON -DTETRABLOOM_BUILD_BENCH=OFF
	cmake --build build/scalar -j $(JOBS) --target generator_tests
	./build/scalar/tests/generator/generator_tests

bench: build
	./build/release/bench/generator/generator_bench

# make install PREFIX=/usr/local (add DESTDIR=... to stage it elsewhere)
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

deb:
	@bash scripts/install-deps.sh deb
	JOBS=$(JOBS) bash scripts/build-deb.sh

deb-test: deb
	bash tests/install/deb_test.sh build/deb

package: deb

snapshot: build
	./build/release/saver/Tetrabloom --snapshot build/snapshot.png --seed 1 --seconds 30

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i

clean:
	rm -rf build
