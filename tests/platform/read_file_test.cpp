/*
 * Checks ReadFileCapped on a file exactly at the cap, one byte over it, an empty file, a missing
 * name and a folder, each with its FileReadFailure and errno value. The output vector starts with
 * three bytes, so each case also shows it is replaced: 8 bytes on success, and none when the file
 * is empty or the read fails.
 */
#include "platform/read_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tetrabloom {
namespace {

using test_support::TempDir;
using test_support::WriteBytes;

TEST(ReadFileCapped, ReadsUpToTheCapAndRefusesWhatIsNotAFile) {
  TempDir dir;
  WriteBytes(dir / "eight", "12345678");
  WriteBytes(dir / "empty", "");
  ASSERT_TRUE(std::filesystem::create_directory(dir / "sub"));
  struct Case {
    std::string name;
    std::size_t cap;
    FileReadFailure failure;
    int error;
    std::size_t size;
  } cases[] = {
      {"eight", 8, FileReadFailure::kNone, 0, 8},  // exactly the cap
      {"eight", 7, FileReadFailure::kTooLarge, EFBIG, 0},
      {"empty", 0, FileReadFailure::kNone, 0, 0},
      {"missing", 8, FileReadFailure::kMissing, ENOENT, 0},
      {"sub", 8, FileReadFailure::kDirectory, EISDIR, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes{1, 2, 3};
    const FileReadStatus status = ReadFileCapped(dir / c.name, c.cap, bytes);
    EXPECT_EQ(status.failure, c.failure) << c.name << " cap " << c.cap;
    EXPECT_EQ(status.error, c.error) << c.name << " cap " << c.cap;
    EXPECT_EQ(bytes.size(), c.size) << c.name << " cap " << c.cap;
  }
#ifndef _WIN32
  // A plain blocking open of a FIFO for reading waits for a writer, so this case would hang unless
  // ReadFileCapped refuses the FIFO without such a wait.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::vector<std::uint8_t> bytes;
  // Refused at once: no writer is waited for.
  EXPECT_EQ(ReadFileCapped(dir / "fifo", 8, bytes).failure, FileReadFailure::kNotRegular);
#endif
}

}  // namespace
}  // namespace tetrabloom
