/*
 * Drives RunConsoleDialogue with scripted input on string streams and a FakeClock, then compares
 * the entire output with transcripts assembled from kOpening, the offer and report helpers, and
 * kClosing. The clock makes every timed step print a known value, and its read count shows how
 * many steps were timed. The cases cover the Y, y and n answers, benchmarking after a stop, end of
 * input, a non-classic global locale and Shift-JIS output.
 */
#include "benchmark/console_dialogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tetrabloom {
namespace {

// Each timed interval lasts the next of `intervals` (cycling); a gap passes between intervals.
// Starts just below 2^32 so that the first interval crosses the wrap of the counter.
class FakeClock {
 public:
  explicit FakeClock(std::vector<std::uint32_t> intervals) : intervals_(std::move(intervals)) {}

  // Odd reads close an interval and even reads add the 1000 ms gap. With intervals {4}, read 0
  // gives 0xFFFFFFFF and read 1 wraps to 3, so the dialogue only gets 4 ms if it subtracts with
  // unsigned wrap-around.
  std::uint32_t operator()() {
    const bool endOfInterval = reads_ % 2 == 1;
    if (endOfInterval) {
      now_ += intervals_[(reads_ / 2) % intervals_.size()];
    } else {
      now_ += 1000;
    }
    ++reads_;
    return now_;
  }

  int Reads() const { return reads_; }

 private:
  std::vector<std::uint32_t> intervals_;
  std::uint32_t now_ = 0xFFFFFFFFu - 1000u;
  int reads_ = 0;
};

struct Transcript {
  int exitCode;
  std::string output;
  std::string errors;
};

// The clock is passed through std::ref so the test's own FakeClock advances and counts reads, not
// a copy of it.
Transcript RunScript(const std::string& script, FakeClock& clock,
                     TextEncoding encoding = TextEncoding::kUtf8) {
  std::istringstream input(script);
  std::ostringstream output;
  std::ostringstream errors;
  const int exitCode = RunConsoleDialogue(input, output, errors, std::ref(clock), encoding);
  return {exitCode, output.str(), errors.str()};
}

// The unit tetrahedron listings and the report on generation 1, identical in every run.
const std::string kOpening = R"(Tetrabloom_CodeTest

単位正四面体の生成(底面正三角形から生成)

v[0] = ( 0 , -0.333333 , -0.942809 )
v[1] = ( 0.816497 , -0.333333 , 0.471405 )
v[2] = ( -0.816497 , -0.333333 , 0.471405 )
v[3] = ( 0 , 1 , 0 )

|v[0]| = 1
|v[1]| = 1
|v[2]| = 1
|v[3]| = 1

単位正四面体の生成(正六面体から生成)

v[0] = ( 0.57735 , 0.57735 , -0.57735 )
v[1] = ( -0.57735 , 0.57735 , 0.57735 )
v[2] = ( 0.57735 , -0.57735 , 0.57735 )
v[3] = ( -0.57735 , -0.57735 , -0.57735 )

|v[0]| = 1
|v[1]| = 1
|v[2]| = 1
|v[3]| = 1

世代生成

第 1 世代を生成

計算結果の表示は省略します。
所要時間は 0 [ms]でした。

)";

const std::string kClosing = "\n適当にキーを押すと終わります\n\n";

// Callers pass 12 bytes per centroid, for example 4 centroids gives 48 and 16 gives 192.
std::string MemoryLines(const std::string& count, const std::string& bytes) {
  return "　この世代では重心座標を " + count + "個保持するので、この座標データだけで\n" +
         "　メモリを " + bytes + " [BYTE] 消費します\n\n";
}

// number is the generation being offered. count and bytes describe that generation.
std::string GenerationOffer(int number, const std::string& count, const std::string& bytes) {
  return "第 " + std::to_string(number) +
         " 世代を生成してみますか？( Y:結果表示あり / y:計算時間だけ表示 / n:しない)\n" +
         MemoryLines(count, bytes);
}

// The report printed when an answer other than exact Y makes a generation.
std::string TimeOnly(std::uint32_t ms) {
  return "計算結果の表示は省略します。\n所要時間は " + std::to_string(ms) + " [ms]でした。\n\n";
}

std::string BenchmarkOffer(int number, const std::string& count, const std::string& bytes) {
  return "第 " + std::to_string(number) +
         " 世代を100回生成するベンチマークテストを行いますか？( y:行う / n:行わない)\n" +
         MemoryLines(count, bytes);
}

// The title appears once with a blank line, then once more on each of the 100 progress lines. Each
// line shows the run index out of 99 and time(i) for that run.
std::string BenchmarkRuns(int number, const std::function<std::uint32_t(int)>& time) {
  const std::string title =
      "第 " + std::to_string(number) + " 世代を100回生成するベンチマークテスト\n";
  std::string text = title + "\n";
  for (int i = 0; i < 100; ++i) {
    text +=
        title + "( " + std::to_string(i) + " / 99 ) … 今回: " + std::to_string(time(i)) + " [ms]\n";
  }
  return text;
}

// The values are strings because the test pins the dialogue's formatting, for example six
// significant digits giving "28.8661".
std::string Statistics(const std::string& minimum, const std::string& maximum,
                       const std::string& mean, const std::string& deviation) {
  return "\n最小処理時間: " + minimum + " [ms]\n最大処理時間: " + maximum +
         " [ms]\n平均処理時間: " + mean + " [ms]\n　標準偏差　: " + deviation + "\n\n";
}

TEST(ConsoleDialogue, ExactCapitalYListsTheCentroids) {
  FakeClock clock({4});
  // Seven lines in all. After the two leading empty lines, Y and Y make generations 2 and 3, n
  // declines generation 4, n declines the benchmark, and the last empty line answers the closing
  // wait.
  const Transcript t = RunScript("\n\nY\nY\nn\nn\n\n", clock);
  const std::string expected = kOpening + GenerationOffer(2, "4", "48") +
                               "c[0] = ( 0 , -0.166667 , -0.471405 )\n"
                               "c[1] = ( 0.408248 , -0.166667 , 0.235702 )\n"
                               "c[2] = ( -0.408248 , -0.166667 , 0.235702 )\n"
                               "c[3] = ( 0 , 0.5 , 0 )\n"
                               "\n" +
                               GenerationOffer(3, "16", "192") +
                               "c[0] = ( 0 , -0.25 , -0.707107 )\n"
                               "c[1] = ( 0.204124 , -0.25 , -0.353553 )\n"
                               "c[2] = ( -0.204124 , -0.25 , -0.353553 )\n"
                               "c[3] = ( 0 , 0.0833333 , -0.471405 )\n"
                               "c[4] = ( 0.408248 , -0.25 , 2.98023e-08 )\n"
                               "c[5] = ( 0.612372 , -0.25 , 0.353553 )\n"
                               "c[6] = ( 0.204124 , -0.25 , 0.353553 )\n"
                               "c[7] = ( 0.408248 , 0.0833333 , 0.235702 )\n"
                               "c[8] = ( -0.408248 , -0.25 , 2.98023e-08 )\n"
                               "c[9] = ( -0.204124 , -0.25 , 0.353553 )\n"
                               "c[10] = ( -0.612372 , -0.25 , 0.353553 )\n"
                               "c[11] = ( -0.408248 , 0.0833333 , 0.235702 )\n"
                               "c[12] = ( 0 , 0.416667 , -0.235702 )\n"
                               "c[13] = ( 0.204124 , 0.416667 , 0.117851 )\n"
                               "c[14] = ( -0.204124 , 0.416667 , 0.117851 )\n"
                               "c[15] = ( 0 , 0.75 , 0 )\n"
                               "\n" +
                               GenerationOffer(4, "64", "768") + BenchmarkOffer(3, "16", "192") +
                               kClosing;
  EXPECT_EQ(t.output, expected);
  EXPECT_EQ(t.exitCode, kExitSuccess);
  EXPECT_EQ(t.errors, "");
  EXPECT_EQ(clock.Reads(), 4);  // two timed steps; the listings are outside them
}

TEST(ConsoleDialogue, AnythingButExactYReportsOnlyTheTime) {
  // Enter, lowercase y, uppercase N, a word and Y with a blank all make the next generation.
  FakeClock clock({5, 7, 11, 13, 17});
  const Transcript t = RunScript("\n\n\ny\nN\nyes\nY \nn\nn\n\n", clock);
  const std::string expected =
      kOpening + GenerationOffer(2, "4", "48") + TimeOnly(5) + GenerationOffer(3, "16", "192") +
      TimeOnly(7) + GenerationOffer(4, "64", "768") + TimeOnly(11) +
      GenerationOffer(5, "256", "3072") + TimeOnly(13) + GenerationOffer(6, "1024", "12288") +
      TimeOnly(17) + GenerationOffer(7, "4096", "49152") + BenchmarkOffer(6, "1024", "12288") +
      kClosing;
  EXPECT_EQ(t.output, expected);
  EXPECT_EQ(t.exitCode, kExitSuccess);
  EXPECT_EQ(clock.Reads(), 10);
}

// Declining generation 2 leaves generation 1 as the newest, so the benchmark offer names 1
// centroid and 12 bytes. Intervals 0..99 make run i take i ms: minimum 0, maximum 99, mean 49.5,
// population deviation 28.8661.
TEST(ConsoleDialogue, NoAtTheFirstOfferBenchmarksGenerationOne) {
  std::vector<std::uint32_t> intervals;
  for (std::uint32_t i = 0; i < 100; ++i) intervals.push_back(i);
  FakeClock clock(intervals);
  // After the two leading lines, n declines generation 2 and y accepts the benchmark. The final
  // empty line answers the closing wait.
  const Transcript t = RunScript("\n\nn\ny\n\n", clock);
  const std::string expected = kOpening + GenerationOffer(2, "4", "48") +
                               BenchmarkOffer(1, "1", "12") +
                               BenchmarkRuns(1, [](int i) { return i; }) +
                               Statistics("0", "99", "49.5", "28.8661") + kClosing;
  EXPECT_EQ(t.output, expected);
  EXPECT_EQ(t.exitCode, kExitSuccess);
  EXPECT_EQ(t.errors, "");
  // One hundred runs at two reads each. Generation 1's 0 ms in kOpening is printed without a clock
  // read.
  EXPECT_EQ(clock.Reads(), 200);
}

TEST(ConsoleDialogue, BenchmarksTheNewestGenerationAfterAStop) {
  FakeClock clock({3});
  // Empty answers make generations 2 and 3, n stops at generation 4, and an empty answer at the
  // benchmark offer runs the benchmark on generation 3.
  const Transcript t = RunScript("\n\n\n\nn\n\n\n", clock);
  const std::string expected =
      kOpening + GenerationOffer(2, "4", "48") + TimeOnly(3) + GenerationOffer(3, "16", "192") +
      TimeOnly(3) + GenerationOffer(4, "64", "768") + BenchmarkOffer(3, "16", "192") +
      BenchmarkRuns(3, [](int) { return 3u; }) + Statistics("3", "3", "3", "0") + kClosing;
  EXPECT_EQ(t.output, expected);
  EXPECT_EQ(t.exitCode, kExitSuccess);
  // Two generation steps plus 100 benchmark runs, each timed with two reads.
  EXPECT_EQ(clock.Reads(), 2 * (2 + 100));
}

TEST(ConsoleDialogue, EndOfInputBehavesLikeTheLineReader) {
  struct Case {
    const char* script;
    bool benchmarkRuns;
  };
  const Case cases[] = {
      // A last line without a line break is an answer, and later reads leave it standing.
      {"\n\nn", false},
      // After a final line break the next read gives an empty answer: the benchmark runs.
      {"\n\nn\n", true},
      // Nothing left for the closing wait.
      {"\n\nn\nn", false},
      {"\n\nn\nn\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.script)));
    FakeClock clock({2});
    const Transcript t = RunScript(c.script, clock);
    // Every script declines generation 2, so each transcript reaches the benchmark offer for
    // generation 1.
    std::string expected = kOpening + GenerationOffer(2, "4", "48") + BenchmarkOffer(1, "1", "12");
    if (c.benchmarkRuns) {
      expected += BenchmarkRuns(1, [](int) { return 2u; }) + Statistics("2", "2", "2", "0");
    }
    expected += kClosing;
    EXPECT_EQ(t.output, expected);
    EXPECT_EQ(t.exitCode, kExitSuccess);
  }
}

// Groups digits in threes with '.' and writes ',' as the decimal mark.
struct CommaNumpunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // A single group size of 3 applies to all groups. Under this facet, 1500 would print as 1.500 if
  // the dialogue used it.
  std::string do_grouping() const override { return "\3"; }
};

TEST(ConsoleDialogue, NumbersKeepTheClassicFormatUnderAnotherLocale) {
  // The facet is installed both as the global locale and on the output stream. The expected 1500
  // ms (not 1.500) shows the dialogue formats numbers classically under either.
  const std::locale comma(std::locale::classic(), new CommaNumpunct);
  // std::locale::global returns the locale it replaces. It is restored right after the run so
  // later tests get the earlier global locale back.
  const std::locale previous = std::locale::global(comma);
  FakeClock clock({1500});
  // Three empty answers make generations 2 to 4 at 1500 ms each. n declines generation 5, n
  // declines the benchmark, and the input then ends before the closing wait.
  std::istringstream input("\n\n\n\n\nn\nn\n");
  std::ostringstream output;
  output.imbue(comma);
  std::ostringstream errors;
  const int exitCode =
      RunConsoleDialogue(input, output, errors, std::ref(clock), TextEncoding::kUtf8);
  std::locale::global(previous);

  const std::string expected =
      kOpening + GenerationOffer(2, "4", "48") + TimeOnly(1500) + GenerationOffer(3, "16", "192") +
      TimeOnly(1500) + GenerationOffer(4, "64", "768") + TimeOnly(1500) +
      GenerationOffer(5, "256", "3072") + BenchmarkOffer(4, "64", "768") + kClosing;
  EXPECT_EQ(output.str(), expected);
  EXPECT_EQ(exitCode, kExitSuccess);
}

TEST(ConsoleDialogue, ShiftJisOutputKeepsNumbersAndLineBreaks) {
  // An encoder that reports an encoding other than the one requested means Shift-JIS is not
  // available here, so the test is skipped rather than failed.
  if (TextEncoder(TextEncoding::kShiftJis).Encoding() != TextEncoding::kShiftJis) {
    GTEST_SKIP() << "no Shift-JIS converter in this C library";
  }
  FakeClock clock({1});
  const Transcript t = RunScript("\n\nn\nn\n", clock, TextEncoding::kShiftJis);
  const TextEncoder sjis(TextEncoding::kShiftJis);
  std::string expected;
  std::istringstream lines(kOpening + GenerationOffer(2, "4", "48") + BenchmarkOffer(1, "1", "12") +
                           kClosing);
  // Each line is encoded separately and '\n' is appended as a raw byte. The expected text
  // therefore assumes line breaks pass through the encoder unchanged.
  for (std::string line; std::getline(lines, line);) expected += sjis.Encode(line) + "\n";
  EXPECT_EQ(t.output, expected);
  // Spot checks that do not lean on the encoder under test.
  EXPECT_NE(t.output.find("\n\x91\xe6 1 \x90\xa2\x91\xe3\x82\xf0\x90\xb6\x90\xac\n"),
            std::string::npos);
  // ASCII coordinates must come through byte for byte.
  EXPECT_NE(t.output.find("\nv[1] = ( 0.816497 , -0.333333 , 0.471405 )\n"), std::string::npos);
  // The UTF-8 form of a character from the transcript must be absent, showing that no text was
  // written unencoded.
  EXPECT_EQ(t.output.find("第"), std::string::npos);
}

}  // namespace
}  // namespace tetrabloom
