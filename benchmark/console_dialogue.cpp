/*
 * Runs the console benchmark dialogue: two unit-tetrahedron listings, then generations built one
 * at a time on request until an exact "n" or kMaxDialogueGeneration, then 100 timed rebuilds of
 * the newest generation from the one before it. Every line goes through a LineWriter, which
 * formats in the classic locale, encodes and flushes. Generations are held as owning pointers in a
 * vector reserved for the maximum count. On a bad_alloc the dialogue prints one message on the
 * error stream, releases every generation and returns kExitOutOfMemory.
 */
#include "benchmark/console_dialogue.h"

#include <cmath>
#include <istream>
#include <locale>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/subdivision.h"

namespace tetrabloom {
namespace {

// The dialogue's texts, kept together so the exact wording is easy to check.
constexpr std::string_view kTitle = "Tetrabloom_CodeTest";
constexpr std::string_view kTriangleHeading = "単位正四面体の生成(底面正三角形から生成)";
constexpr std::string_view kCubeHeading = "単位正四面体の生成(正六面体から生成)";
constexpr std::string_view kGenerationsHeading = "世代生成";
constexpr std::string_view kFirstGeneration = "第 1 世代を生成";
constexpr std::string_view kListingSkipped = "計算結果の表示は省略します。";
constexpr std::string_view kElapsedBefore = "所要時間は ";
constexpr std::string_view kElapsedAfter = " [ms]でした。";
constexpr std::string_view kOrdinal = "第 ";
constexpr std::string_view kGenerationOffer =
    " 世代を生成してみますか？( Y:結果表示あり / y:計算時間だけ表示 / n:しない)";
constexpr std::string_view kCountBefore = "　この世代では重心座標を ";
constexpr std::string_view kCountAfter = "個保持するので、この座標データだけで";
constexpr std::string_view kMemoryBefore = "　メモリを ";
constexpr std::string_view kMemoryAfter = " [BYTE] 消費します";
constexpr std::string_view kRefusalFirst = "第 14 世代の生成は重心座標 ";
constexpr std::string_view kRefusalMemory = "個の保持(メモリ ";
constexpr std::string_view kRefusalFirstEnd = " [BYTE])";
constexpr std::string_view kRefusalSecond = "に対応できないため計算できません。ここで終わりです。";
constexpr std::string_view kBenchmarkTitle = " 世代を100回生成するベンチマークテスト";
constexpr std::string_view kBenchmarkOffer =
    " 世代を100回生成するベンチマークテストを行いますか？( y:行う / n:行わない)";
constexpr std::string_view kProgressMiddle = " / 99 ) … 今回: ";
constexpr std::string_view kMilliseconds = " [ms]";
constexpr std::string_view kMinimum = "最小処理時間: ";
constexpr std::string_view kMaximum = "最大処理時間: ";
constexpr std::string_view kMean = "平均処理時間: ";
constexpr std::string_view kDeviation = "　標準偏差　: ";
constexpr std::string_view kClosing = "適当にキーを押すと終わります";

// Formats each line in the classic locale, whatever the global or the stream's locale says,
// then writes it in the output encoding and flushes it.
class LineWriter {
 public:
  // The locale is fixed on the private buffer only, so numbers print with a '.' and no grouping
  // while the caller's stream keeps its own locale.
  LineWriter(std::ostream& output, TextEncoding encoding) : output_(output), encoder_(encoding) {
    buffer_.imbue(std::locale::classic());
  }

  template <typename... Parts>
  void Line(const Parts&... parts) {
    buffer_.str(std::string());
    (buffer_ << ... << parts);
    const std::string text = encoder_.Encode(buffer_.view());
    output_.write(text.data(), static_cast<std::streamsize>(text.size()));
    output_.put('\n');
    output_.flush();
  }

  void Blank() {
    output_.put('\n');
    output_.flush();
  }

 private:
  std::ostream& output_;
  TextEncoder encoder_;
  std::ostringstream buffer_;
};

// Generation k sits at index k - 1; the newest is at the back.
using GenerationList = std::vector<GenerationPtr>;

// Because generation k sits at index k - 1, the size is the newest generation's number, and an
// empty list gives 0.
int NewestNumber(const GenerationList& list) {
  return static_cast<int>(list.size());
}

void ReleaseAll(GenerationList& list) {
  while (!list.empty()) list.pop_back();  // newest first
}

// Makes the generation after the newest one (generation 1 when the list is empty) and appends
// it. False when the memory for it cannot be had; the list is then unchanged.
bool AppendNextGeneration(GenerationList& list, const UnitTetrahedron& unit) {
  try {
    // An empty list passes nullptr, so MakeNextGeneration starts from nothing; otherwise the
    // newest generation is its input. Only bad_alloc is caught, and any other exception leaves
    // this function.
    GenerationPtr next(MakeNextGeneration(list.empty() ? nullptr : list.back().get(), unit));
    list.push_back(std::move(next));  // capacity reserved up front: cannot throw
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Names the generation and its block size, then frees every generation made so far before handing
// back the exit code.
int ReportOutOfMemory(std::ostream& errors, int number, GenerationList& list) {
  errors << "Tetrabloom_CodeTest: out of memory: generation " << number
         << " could not be made (it needs a block of " << GenerationBlockBytes(number) << " bytes)"
         << std::endl;
  ReleaseAll(list);
  return kExitOutOfMemory;
}

void ListVertices(LineWriter& out, const Vertex4 (&vertices)[4]) {
  for (int i = 0; i < 4; ++i) {
    const Vertex4& v = vertices[i];
    out.Line("v[", i, "] = ( ", v.x, " , ", v.y, " , ", v.z, " )");
  }
  out.Blank();
  for (int i = 0; i < 4; ++i) out.Line("|v[", i, "]| = ", VertexLength(vertices[i]));
  out.Blank();
}

// Only an exact "Y" lists the centroids, taking x, y, z from each group of four floats; any other
// answer prints the skipped line and the elapsed milliseconds.
void ReportGeneration(LineWriter& out, const Generation& generation, const std::string& answer,
                      std::uint32_t elapsed) {
  if (answer == "Y") {
    const float* c = generation.centroids;
    for (std::int32_t i = 0; i < generation.count; ++i, c += 4) {
      out.Line("c[", i, "] = ( ", c[0], " , ", c[1], " , ", c[2], " )");
    }
  } else {
    out.Line(kListingSkipped);
    out.Line(kElapsedBefore, elapsed, kElapsedAfter);
  }
  out.Blank();
}

// The two lines on the centroid count and the bytes of its coordinates, then a blank line.
void PrintMemoryNeed(LineWriter& out, std::int32_t count) {
  // With generation 4 offered next, count is 4^3 = 64 and the line shows 768 bytes.
  const std::uint32_t bytes = 12u * static_cast<std::uint32_t>(count);
  out.Line(kCountBefore, count, kCountAfter);
  out.Line(kMemoryBefore, bytes, kMemoryAfter);
  out.Blank();
}

}  // namespace

// The mean is the 64-bit sum over 100, rounded once to float; the deviation sums float squares of
// each difference. For 50 runs of 1 ms and 50 of 3 ms: mean 2, each square 1, total 100, deviation
// 1.
BenchmarkStatistics ComputeBenchmarkStatistics(
    const std::array<std::uint32_t, kBenchmarkRuns>& times) {
  BenchmarkStatistics s{times[0], times[0], 0.0f, 0.0f};
  // A 64-bit sum: a 32-bit one would wrap past 2^32 ms and put the mean below the minimum.
  std::uint64_t sum = 0;
  for (std::uint32_t t : times) {
    if (t < s.minimum) s.minimum = t;
    if (t > s.maximum) s.maximum = t;
    sum += t;
  }
  s.mean = static_cast<float>(static_cast<double>(sum) / 100.0);
  float total = 0.0f;
  for (std::uint32_t t : times) {
    const float d = static_cast<float>(static_cast<double>(t) - static_cast<double>(s.mean));
    const float square = d * d;
    total = total + square;
  }
  const float quotient = total / 100.0f;
  s.deviation = std::sqrt(quotient);
  return s;
}

float VertexLength(const Vertex4& vertex) {
  const double x = vertex.x, y = vertex.y, z = vertex.z;
  // For (1, 2, 2) the sum is 9 and the length 3.
  const float sum = static_cast<float>(x * x + y * y + z * z);
  return std::sqrt(sum);
}

int RunConsoleDialogue(std::istream& input, std::ostream& output, std::ostream& errors,
                       const MillisecondClock& clock, TextEncoding encoding) {
  LineWriter out(output, encoding);
  std::string answer;
  // std::getline leaves answer as it was once the input has run dry; the dialogue relies on it.
  const auto readAnswer = [&] { std::getline(input, answer); };

  out.Line(kTitle);
  out.Blank();

  out.Line(kTriangleHeading);
  out.Blank();
  // The line read here only pauses the dialogue; its text is overwritten before anything looks at
  // it.
  readAnswer();
  ListVertices(out, MakeUnitTetrahedron(true, 1.0f).vertices);

  out.Line(kCubeHeading);
  out.Blank();
  readAnswer();
  // The cube listing shows the corners in the order 1, 0, 3, 2: part of the program's output.
  const UnitTetrahedron cube = MakeUnitTetrahedron(false, 1.0f);
  const Vertex4 cubeListing[4] = {cube.vertices[1], cube.vertices[0], cube.vertices[3],
                                  cube.vertices[2]};
  ListVertices(out, cubeListing);

  // Generations are grown from the unit made with true, the same call as the first listing, not
  // from the cube variant.
  const UnitTetrahedron unit = MakeUnitTetrahedron(true, 1.0f);
  GenerationList generations;
  // Reserving kMaxDialogueGeneration slots keeps push_back from reallocating: the loop stops at
  // that count and the benchmark pops before each append.
  generations.reserve(kMaxDialogueGeneration);

  out.Line(kGenerationsHeading);
  out.Blank();
  out.Line(kFirstGeneration);
  out.Blank();
  try {
    generations.emplace_back(MakeFirstGeneration());
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(errors, 1, generations);
  }
  // Starting from "y" makes the first report show the skipped line with an elapsed time of 0
  // rather than listing generation 1.
  answer.assign(1, 'y');  // not = "y": GCC 12 warns falsely (-Wrestrict)
  std::uint32_t elapsed = 0;

  for (;;) {
    ReportGeneration(out, *generations.back(), answer, elapsed);
    const int newest = NewestNumber(generations);
    // At the maximum the next generation is refused, not offered: 4^13 = 67,108,864 centroids,
    // shown with 805,306,368 bytes.
    if (newest == kMaxDialogueGeneration) {
      const std::int32_t count = IntPow(4, kMaxDialogueGeneration);
      out.Line(kRefusalFirst, count, kRefusalMemory, 12u * static_cast<std::uint32_t>(count),
               kRefusalFirstEnd);
      out.Line(kRefusalSecond);
      out.Blank();
      break;
    }
    out.Line(kOrdinal, newest + 1, kGenerationOffer);
    PrintMemoryNeed(out, IntPow(4, newest));
    readAnswer();
    // Only an exact "n" stops; any other line builds the next generation. Once input runs dry the
    // last answer stays, so a last answer other than "n" keeps building up to the maximum.
    if (answer == "n") break;

    const std::uint32_t start = clock();
    const bool made = AppendNextGeneration(generations, unit);
    const std::uint32_t end = clock();
    if (!made) return ReportOutOfMemory(errors, newest + 1, generations);
    // Unsigned subtraction keeps the span right across a clock wrap: start 4294967290 and end 5
    // give 11.
    elapsed = end - start;
  }

  // The newest generation is removed so each run rebuilds it from its predecessor. If only
  // generation 1 was made, the list empties and each run makes generation 1 anew.
  const int benchmarked = NewestNumber(generations);
  generations.pop_back();
  out.Line(kOrdinal, benchmarked, kBenchmarkOffer);
  PrintMemoryNeed(out, IntPow(4, benchmarked - 1));
  readAnswer();

  if (answer != "n") {
    out.Line(kOrdinal, benchmarked, kBenchmarkTitle);
    out.Blank();
    std::array<std::uint32_t, kBenchmarkRuns> times{};
    // Each run appends, times and removes one generation, leaving the list as it was; the title
    // repeats before every run and the counter goes 0 to 99.
    for (int i = 0; i < kBenchmarkRuns; ++i) {
      out.Line(kOrdinal, benchmarked, kBenchmarkTitle);
      const std::uint32_t start = clock();
      const bool made = AppendNextGeneration(generations, unit);
      const std::uint32_t end = clock();
      if (!made) return ReportOutOfMemory(errors, benchmarked, generations);
      times[i] = end - start;
      generations.pop_back();
      out.Line("( ", i, kProgressMiddle, times[i], kMilliseconds);
    }
    const BenchmarkStatistics s = ComputeBenchmarkStatistics(times);
    out.Blank();
    out.Line(kMinimum, s.minimum, kMilliseconds);
    out.Line(kMaximum, s.maximum, kMilliseconds);
    out.Line(kMean, s.mean, kMilliseconds);
    out.Line(kDeviation, s.deviation);
    out.Blank();
  }

  // Frees what is left before the closing line; the final read waits for one line or for end of
  // input.
  ReleaseAll(generations);
  out.Blank();
  out.Line(kClosing);
  out.Blank();
  readAnswer();
  return kExitSuccess;
}

}  // namespace tetrabloom
