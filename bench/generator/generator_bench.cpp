// Making generations 10 to 13 (allocation plus subdivision, as the console times it) against the
// floor for fresh memory of the same size: an mmap'd block with huge pages, each of two threads
// faulting in its half at once and filling it with streaming stores. Prints the median ratio.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "generator/subdivision.h"

namespace tetrabloom {
namespace {

using Clock = std::chrono::steady_clock;

const UnitTetrahedron& Unit() {
  static const UnitTetrahedron unit = MakeUnitTetrahedron(true, 1.0f);
  return unit;
}

// Generations 1 .. 12 made once and kept as parents.
const Generation* Parent(int number) {
  static std::vector<GenerationPtr> made;
  if (made.empty()) made.emplace_back(MakeFirstGeneration());
  while (static_cast<int>(made.size()) < number) {
    made.emplace_back(MakeNextGeneration(made.back().get(), Unit()));
  }
  return made[number - 1].get();
}

void BM_MakeGeneration(benchmark::State& state) {
  const int number = static_cast<int>(state.range(0));
  const Generation* parent = Parent(number - 1);
  for (auto _ : state) {
    const auto start = Clock::now();
    Generation* g = MakeNextGeneration(parent, Unit());
    const auto stop = Clock::now();
    benchmark::DoNotOptimize(g->centroids);
    ReleaseGeneration(g);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetBytesProcessed(state.iterations() * GenerationBlockBytes(number));
}

void FillStreaming(char* begin, char* end) {
#ifdef MADV_POPULATE_WRITE
  madvise(begin, end - begin, MADV_POPULATE_WRITE);
#endif
  const __m128 value = _mm_set1_ps(1.0f);
  for (char* p = begin; p < end; p += 16) _mm_stream_ps(reinterpret_cast<float*>(p), value);
  _mm_sfence();
}

void BM_FreshMemoryFloor(benchmark::State& state) {
  const std::size_t bytes = GenerationBlockBytes(static_cast<int>(state.range(0)));
  const std::size_t huge = 2u << 20;
  const std::size_t length = (bytes + huge - 1) / huge * huge;
  for (auto _ : state) {
    const auto start = Clock::now();
    void* raw =
        mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    auto* block =
        reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(raw) + huge - 1) / huge * huge);
    madvise(block, length, MADV_HUGEPAGE);
    const std::size_t half = length / 2 / huge * huge;
    std::thread other(FillStreaming, block + half, block + length);
    FillStreaming(block, block + half);
    other.join();
    const auto stop = Clock::now();
    munmap(raw, length + huge);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->DenseRange(10, 13)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_MakeGeneration)->Apply(Sizes);
BENCHMARK(BM_FreshMemoryFloor)->Apply(Sizes);

// Keeps the console output and remembers the medians for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    const auto made = medians_.find("BM_MakeGeneration");
    const auto floor = medians_.find("BM_FreshMemoryFloor");
    if (made == medians_.end() || floor == medians_.end()) return;
    std::printf("\n%-11s %12s %12s %8s %8s\n", "generation", "made [ms]", "floor [ms]", "ratio",
                "target");
    for (const auto& [args, ms] : made->second) {
      const auto f = floor->second.find(args);
      if (f == floor->second.end()) continue;
      const double limit = args == "13" ? 1.15 : 1.3;
      std::printf("%-11s %12.2f %12.2f %8.3f %8.2f %s\n", args.c_str(), ms, f->second,
                  ms / f->second, limit, ms / f->second <= limit ? "ok" : "OVER");
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> medians_;
};

}  // namespace
}  // namespace tetrabloom

int main(int argc, char** argv) {
  // Many short repetitions, interleaved across all benchmarks, so that the ratios compare like
  // with like on a noisy machine; flags given on the command line come later and win.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char repetitions[] = "--benchmark_repetitions=40";
  static char minTime[] = "--benchmark_min_time=0.1";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {interleave, repetitions, minTime, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  tetrabloom::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
