# make run   installs what is missing, builds the release preset and starts Tetrabloom_CodeTest.
# make test  installs what is missing, then builds and runs the tests under release, asan, tsan and
#            fuzz (the image decoders' fuzz targets, a few seconds each).
# make snapshot  writes build/snapshot.png: a seeded frame drawn offscreen, no display needed.
JOBS ?= $(shell nproc)
PRESETS ?= release asan tsan fuzz

.PHONY: all deps build run test bench snapshot format clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

run: build
	./build/release/benchmark/Tetrabloom_CodeTest

test: deps
	@set -e; for p in $(PRESETS); do \
	  echo "== $$p =="; \
	  cmake --preset $$p; \
	  cmake --build --preset $$p -j $(JOBS); \
	  ctest --preset $$p -j $(JOBS); \
	done

bench: build
	./build/release/bench/generator/generator_bench

snapshot: build
	./build/release/bench/render/snapshot_tool build/snapshot.png --seed 1 --seconds 30

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
