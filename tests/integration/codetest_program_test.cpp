// Tetrabloom_CodeTest as a whole: real streams, real clock, real memory limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC marks AddressSanitizer and ThreadSanitizer builds with these macros; the out-of-memory test
// reads TETRABLOOM_SANITIZED to skip itself.
#define TETRABLOOM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports the same sanitizers through __has_feature instead, so both compilers end up
// defining the one macro.
#define TETRABLOOM_SANITIZED 1
#endif
#endif

namespace {

using tetrabloom::test_support::ProgramRun;
using tetrabloom::test_support::RunProgram;
using tetrabloom::test_support::TempDir;

// addressSpace defaults to RLIM_INFINITY, the rlimit value for no limit; only the out-of-memory
// test passes a bound.
ProgramRun RunCodeTest(const std::string& input, const std::vector<std::string>& environment,
                       rlim_t addressSpace = RLIM_INFINITY) {
  return RunProgram({TETRABLOOM_CODETEST_PATH}, input, environment, addressSpace);
}

// Enter at both listings, Enter at the offers of generations 2 to 13; then `rest`.
std::string UpToGenerationThirteen(const std::string& rest) {
  // For example, UpToGenerationThirteen("n\n\n") sends 14 newlines and then "n\n\n", so the `n`
  // answers the first question after the generation 13 offer has been accepted.
  return std::string(2 + 12, '\n') + rest;
}

// An empty `part` always counts as found, since std::string::find returns 0 for it.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CodeTestProgram, ShortDialogueBenchmarksGenerationOneAndExitsZero) {
  // The answers are Enter at both listings, `n` to the generation 2 offer, `y` to the benchmark of
  // generation 1, and Enter for the closing key.
  const ProgramRun run = RunCodeTest("\n\nn\ny\n\n", {"LC_ALL=C"});
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
  // rfind with position 0 only matches at the start, so this checks that the output begins with
  // the title.
  EXPECT_EQ(
      run.output.rfind("Tetrabloom_CodeTest\n\n単位正四面体の生成(底面正三角形から生成)\n\n", 0),
      0u);
  EXPECT_TRUE(Contains(run.output, "\nv[2] = ( -0.816497 , -0.333333 , 0.471405 )\n"));
  EXPECT_TRUE(Contains(run.output,
                       "\n第 1 世代を100回生成するベンチマークテストを行いますか？( y:行う / "
                       "n:行わない)\n　この世代では重心座標を 1個保持するので、"
                       "この座標データだけで\n　メモリを 12 [BYTE] 消費します\n\n"));
  EXPECT_TRUE(
      Contains(run.output, "\n第 1 世代を100回生成するベンチマークテスト\n( 99 / 99 ) … 今回: "));
  EXPECT_TRUE(Contains(run.output, "\n最小処理時間: "));
  EXPECT_TRUE(Contains(run.output, "\n　標準偏差　: "));
  // The closing prompt must be the very end of the output, with nothing printed after it.
  const std::string closing = "\n\n\n適当にキーを押すと終わります\n\n";
  // Without this check, a short output would make the size subtraction wrap, and substr would
  // throw instead of failing the test.
  ASSERT_GE(run.output.size(), closing.size());
  EXPECT_EQ(run.output.substr(run.output.size() - closing.size()), closing);
}

TEST(CodeTestProgram, RefusesGenerationFourteenAndOffersThirteen) {
  // The offers follow 4^(g-1) centroids at 12 bytes each: generation 1 holds 1 (12 bytes),
  // generation 13 holds 16777216 (201326592 bytes), and generation 14 would hold 67108864
  // (805306368 bytes).
  const ProgramRun run = RunCodeTest(UpToGenerationThirteen("n\n\n"), {"LC_ALL=C"});
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(Contains(run.output,
                       "\n第 13 世代を生成してみますか？( Y:結果表示あり / y:計算時間だけ表示 / "
                       "n:しない)\n　この世代では重心座標を 16777216個保持するので、"
                       "この座標データだけで\n　メモリを 201326592 [BYTE] 消費します\n\n"
                       "計算結果の表示は省略します。\n所要時間は "));
  EXPECT_TRUE(Contains(run.output,
                       " [ms]でした。\n\n第 14 世代の生成は重心座標 67108864個の保持(メモリ "
                       "805306368 [BYTE])\nに対応できないため計算できません。ここで終わりです。\n\n"
                       "第 13 世代を100回生成するベンチマークテストを行いますか？( y:行う / "
                       "n:行わない)\n　この世代では重心座標を 16777216個保持するので、"
                       "この座標データだけで\n　メモリを 201326592 [BYTE] 消費します\n\n\n"
                       "適当にキーを押すと終わります\n\n"));
  // Generation 14 is refused before it is offered, so its question never appears.
  EXPECT_FALSE(Contains(run.output, "第 14 世代を生成してみますか"));
}

TEST(CodeTestProgram, OutOfMemoryNamesTheGenerationAndExitsNonZero) {
#ifdef TETRABLOOM_SANITIZED
  GTEST_SKIP() << "sanitizers reserve far more address space than the limit allows";
#else
  // Generations 1 to 12 fit in 256 MiB of address space; generation 13 alone needs 268 MB.
  const ProgramRun run = RunCodeTest(UpToGenerationThirteen("\n\n"), {"LC_ALL=C"}, 256u << 20);
  ASSERT_TRUE(run.exited) << "killed instead of exiting";
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.errors,
            "Tetrabloom_CodeTest: out of memory: generation 13 could not be made (it needs a "
            "block of 268435516 bytes)\n");
  EXPECT_TRUE(Contains(run.output, "\n第 13 世代を生成してみますか？"));
  EXPECT_FALSE(Contains(run.output, "第 14 世代の生成は"));
  // Running out of memory ends the program before the refusal message and before the closing
  // prompt.
  EXPECT_FALSE(Contains(run.output, "適当にキーを押すと終わります"));
#endif
}

TEST(CodeTestProgram, ShiftJisLocaleGetsShiftJisBytes) {
  const char* localedef = "/usr/bin/localedef";
  if (access(localedef, X_OK) != 0) GTEST_SKIP() << "no localedef";
  TempDir locales;
  // The locale is built in a temporary folder and chosen through LOCPATH, so nothing outside the
  // test changes.
  const std::string target = locales / "ja_JP.SJIS";
  // Shift_JIS is not ASCII-compatible (0x5C), so localedef warns; the locale is still made.
  RunProgram({localedef, "--no-warnings=ascii", "-c", "-i", "ja_JP", "-f", "SHIFT_JIS", target}, "",
             {});
  // The locale's existence is checked on disk rather than through localedef's result, because
  // localedef is run for its output file only.
  if (access(target.c_str(), F_OK) != 0) GTEST_SKIP() << "cannot build a ja_JP.SJIS locale here";

  const ProgramRun run =
      RunCodeTest("\n\nn\nn\n", {"LOCPATH=" + locales.Path(), "LC_ALL=ja_JP.SJIS"});
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  // "第 1 世代を生成" and "適当にキーを押すと終わります" in code page 932.
  EXPECT_TRUE(Contains(run.output, "\n\x91\xe6 1 \x90\xa2\x91\xe3\x82\xf0\x90\xb6\x90\xac\n"));
  EXPECT_TRUE(Contains(run.output,
                       "\n\x93\x4b\x93\x96\x82\xc9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb7\x82\xc6"
                       "\x8f\x49\x82\xed\x82\xe8\x82\xdc\x82\xb7\n\n"));
  EXPECT_TRUE(Contains(run.output, "\nv[0] = ( 0 , -0.333333 , -0.942809 )\n"));
  // The UTF-8 bytes of the same text must be absent, so the prompt was re-encoded rather than
  // passed through.
  EXPECT_FALSE(Contains(run.output, "適当"));
}

}  // namespace
