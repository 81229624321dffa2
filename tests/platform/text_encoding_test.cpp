/*
 * Checks how codeset names pick a text encoding and how the encoder converts UTF-8 lines. Only the
 * Shift-JIS family names listed choose kShiftJis, and every other name falls back to kUtf8. A
 * UTF-8 encoder returns its input as it is. The Shift-JIS fixture skips its tests whenever the
 * encoder reports another encoding, which happens when the C library offers no converter.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace tetrabloom {
namespace {

TEST(EncodingForCodeset, ShiftJisFamilyOnly) {
  for (const char* name :
       {"SHIFT_JIS", "Shift_JIS", "SJIS", "sjis", "CP932", "WINDOWS-31J", "windows-31j", "MS932"}) {
    EXPECT_EQ(EncodingForCodeset(name), TextEncoding::kShiftJis) << name;
  }
  // The empty name and a family name with a suffix both fall back to UTF-8, so a name must match
  // exactly to count.
  for (const char* name : {"UTF-8", "ANSI_X3.4-1968", "EUC-JP", "ISO-8859-1", "", "SJIS2"}) {
    EXPECT_EQ(EncodingForCodeset(name), TextEncoding::kUtf8) << name;
  }
}

TEST(TextEncoder, Utf8PassesThroughUnchanged) {
  const TextEncoder encoder(TextEncoding::kUtf8);
  const std::string line = "　標準偏差　: 0.5 … 第 1 世代を生成";
  EXPECT_EQ(encoder.Encode(line), line);
  EXPECT_EQ(encoder.Encoding(), TextEncoding::kUtf8);
}

class ShiftJisEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The encoder is built before SetUp runs, so its reported encoding shows whether a Shift-JIS
    // converter was found.
    if (encoder_.Encoding() != TextEncoding::kShiftJis) {
      GTEST_SKIP() << "no Shift-JIS converter in this C library";
    }
  }
  const TextEncoder encoder_{TextEncoding::kShiftJis};
};

TEST_F(ShiftJisEncoder, DialogueLinesBecomeCodePage932Bytes) {
  struct Case {
    const char* utf8;
    const char* sjis;
  };
  const Case cases[] = {
      {"第 1 世代を生成", "\x91\xe6 1 \x90\xa2\x91\xe3\x82\xf0\x90\xb6\x90\xac"},
      {"　標準偏差　: 0", "\x81\x40\x95\x57\x8f\x80\x95\xce\x8d\xb7\x81\x40: 0"},
      {"( 0 / 99 ) … 今回: 3 [ms]", "( 0 / 99 ) \x81\x63 \x8d\xa1\x89\xf1: 3 [ms]"},
      {"v[0] = ( 0 , -0.333333 , -0.942809 )", "v[0] = ( 0 , -0.333333 , -0.942809 )"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encoder_.Encode(c.utf8), std::string(c.sjis)) << c.utf8;
}

TEST_F(ShiftJisEncoder, UnmappableAndMalformedInputBecomesQuestionMarks) {
  EXPECT_EQ(encoder_.Encode("a\xC3\xA9z"), "a?z");  // é has no Shift-JIS form
  EXPECT_EQ(encoder_.Encode("a\xFFz"), "a?z");      // not UTF-8 at all
  EXPECT_EQ(encoder_.Encode("ab\xE7\xAC"), "ab?");  // cut off inside a character
  // A valid character before an unmappable one still converts, and each bad character gives a
  // single question mark.
  EXPECT_EQ(encoder_.Encode("\xE7\xAC\xAC\xC3\xA9"), "\x91\xe6?");
}

}  // namespace
}  // namespace tetrabloom
