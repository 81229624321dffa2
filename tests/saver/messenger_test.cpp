/*
 * Checks the bytes BuildMessengerPayload produces and when AnnounceMessengerStatus and
 * ClearMessengerStatus send them through the null window system's copy-data channel. Expected
 * payloads are written as UTF-16 text in which each \\0 is a literal backslash followed by a zero
 * digit. That text is then encoded here and closed by four zero bytes.
 */
#include "saver/messenger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/null/null_window.h"

namespace tetrabloom {
namespace {

// Encodes each UTF-16 code unit low byte first, the little-endian layout the payload is compared
// against.
std::vector<std::uint8_t> Utf16(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

TEST(MessengerPayload, ExactTextsAndSizes) {
  struct Case {
    std::vector<std::uint8_t> payload;
    std::u16string text;
    std::size_t characters, cbData;
  };
  const Case cases[] = {
      {BuildMessengerPayload("Games", 1, "Tetrabloom", "Fernwhistle"),
       u"\\0Games\\01\\0{0} - {1}\\0Tetrabloom\\0Fernwhistle\\0\\0\\0", 52, 108},
      {BuildMessengerPayload("Music", 0, "", ""), u"\\0Music\\00\\0{0} - {1}\\0\\0\\0\\0\\0", 31,
       66},
      {BuildMessengerPayload("Games", 1, "…永遠に三角…", ""),
       u"\\0Games\\01\\0{0} - {1}\\0…永遠に三角…\\0\\0\\0\\0", 38, 80},
  };
  // cbData is twice the character count plus the four trailing zero bytes: 52 characters give 104
  // + 4 = 108, and 31 give 62 + 4 = 66.
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.size(), c.characters);
    std::vector<std::uint8_t> expected = Utf16(c.text);
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(c.payload, expected);
    EXPECT_EQ(c.payload.size(), c.cbData);
  }
}

TEST(MessengerStatus, ModesDecideWhatIsSentAtStartAndAtExit) {
  struct Case {
    int mode;
    std::size_t atStart, atExit;
  };
  // Modes 0 and below send nothing, 1 and 2 announce at start and send the clearing payload at
  // exit, and 5 sends only the clearing payload; the receiver is registered again after every
  // reset.
  for (const Case c :
       {Case{0, 0, 0}, Case{-3, 0, 0}, Case{1, 1, 2}, Case{2, 1, 2}, Case{5, 0, 1}}) {
    ResetNullWindowSystem();
    AddNullCopyDataReceiver("MsnMsgrUIManager");
    AnnounceMessengerStatus(c.mode);
    EXPECT_EQ(NullCopyDataSent().size(), c.atStart) << c.mode;
    ClearMessengerStatus(c.mode);
    const std::vector<NullCopyData> sent = NullCopyDataSent();
    ASSERT_EQ(sent.size(), c.atExit) << c.mode;
    for (const NullCopyData& d : sent) EXPECT_EQ(d.identifier, 0x547u);
    if (c.atStart == 1) {
      EXPECT_EQ(sent.front().data.size(), c.mode == 1 ? 108u : 80u);
    }
    if (c.atExit > c.atStart) {
      EXPECT_EQ(sent.back().data, BuildMessengerPayload("Music", 0, "", ""));
    }
  }
  ResetNullWindowSystem();  // no receiver: nothing goes anywhere, nothing fails
  AnnounceMessengerStatus(1);
  EXPECT_TRUE(NullCopyDataSent().empty());
}

}  // namespace
}  // namespace tetrabloom
