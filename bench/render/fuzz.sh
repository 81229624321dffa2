#!/usr/bin/env bash
# Runs each image decoder's fuzz target for a while (default 10 minutes each) and prints the
# executions and any findings. Builds the `fuzz` preset (clang) first.
# bench/render/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 >/dev/null
for name in png jpeg bmp dds; do
  work=build/fuzz/tests/fuzz/corpus_$name
  mkdir -p "$work" "build/fuzz/findings_$name"
  echo "== $name: ${seconds}s"
  ./build/fuzz/tests/fuzz/fuzz_$name -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="build/fuzz/findings_$name/" -print_final_stats=1 \
    "$work" "tests/fuzz/corpus/$name" 2>&1 | grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Done" || true
  echo "findings: $(ls "build/fuzz/findings_$name" | wc -l)"
done
