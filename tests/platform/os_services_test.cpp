// The small OS services: threads, large blocks, the directory lookup, the tick; and on Windows the
// file behaviour of the settings store that only Windows has.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/file_exists.h"
#include "platform/ini_profile.h"
#include "platform/large_block.h"
#include "platform/thread.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
// Names of the Win32 profile API, which would rename ours.
#undef GetProfileInt
#undef GetProfileString
#undef WriteProfileString
#endif

namespace tetrabloom {
namespace {

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

// Thread entry: adds one to the shared atomic counter passed as the argument, so runs can be
// counted without a lock.
void* AddOne(void* argument) {
  static_cast<std::atomic<int>*>(argument)->fetch_add(1);
  return nullptr;
}

// Reading the counter only after every JoinThread is what lets a count of 4 mean that each of the
// four threads ran exactly once.
TEST(Thread, EveryStartedThreadRunsOnceAndIsJoined) {
  std::atomic<int> runs{0};
  ThreadHandle threads[4];
  for (ThreadHandle& t : threads) ASSERT_TRUE(StartThread(t, AddOne, &runs));
  for (ThreadHandle& t : threads) JoinThread(t);
  EXPECT_EQ(runs.load(), 4);
}

TEST(LargeBlock, AlignedZeroedAndWritable) {
  // The sizes are one byte, exactly one page, and three pages plus five bytes, so the last byte
  // checked lies in a page that is only partly used.
  for (const std::size_t bytes : {std::size_t{1}, kLargeBlockPage, 3 * kLargeBlockPage + 5}) {
    auto* block = static_cast<unsigned char*>(MapLargeBlock(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kLargeBlockPage, 0u) << bytes;
    // The whole range is prefaulted first; a fresh block must then read as zero at both ends and
    // accept a full fill.
    EXPECT_TRUE(PrefaultForWrite(block, block + bytes));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[bytes - 1], 0);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    UnmapLargeBlock(block, bytes);
  }
  // A request for the largest size_t cannot be mapped, and MapLargeBlock must return nullptr for
  // it.
  EXPECT_EQ(MapLargeBlock(~std::size_t{0}), nullptr);  // cannot be had, and says so
}

TEST(Clock, TickAdvancesInMilliseconds) {
  const std::uint32_t start = TickCount();
  std::uint32_t now = start;
  // Spins until the tick moves: the coarsest system clock steps in about 16 ms.
  for (int i = 0; i < 100000000 && now == start; ++i) now = TickCount();
  // Unsigned subtraction keeps the step right even if the tick wraps between the two reads: start
  // 0xFFFFFFFF and now 15 give a step of 16.
  const std::uint32_t step = now - start;
  // A step of 0 means the loop ran out without the tick moving; the upper bound of 100 rejects a
  // tick that counts in units much coarser than milliseconds.
  EXPECT_GE(step, 1u);
  EXPECT_LE(step, 100u);
}

TEST(DirectoryEntryExists, FilesAndDirectoriesByUtf8Name) {
  TempDir dir;
  const std::string sub = dir / "\xE8\xA8\xAD\xE5\xAE\x9A \xC3\xBC";  // "設定 ü"
  // The path is built from the same bytes read as UTF-8, so std::filesystem creates the folder
  // under the very name the platform functions are later given as a narrow string.
  const std::filesystem::path subPath(
      std::u8string(reinterpret_cast<const char8_t*>(sub.c_str()), sub.size()));
  ASSERT_TRUE(std::filesystem::create_directory(subPath));
  EXPECT_TRUE(DirectoryEntryExists(sub));
  EXPECT_FALSE(DirectoryEntryExists(sub + "/Tetrabloom.ini"));
  // An empty name must report false.
  EXPECT_FALSE(DirectoryEntryExists(""));

  // The settings store reaches the same file by the same UTF-8 name.
  const std::string ini = sub + "/Tetrabloom.ini";
  ASSERT_TRUE(WriteProfileString("Config", "K", "1", ini));
  EXPECT_TRUE(DirectoryEntryExists(ini));
  EXPECT_TRUE(std::filesystem::is_regular_file(subPath / "Tetrabloom.ini"));
  EXPECT_EQ(ReadProfileInt("Config", "K", 0, ini), 1);
}

#ifdef _WIN32
// Reads the file's Win32 attribute bits by its narrow name.
DWORD Attributes(const std::string& path) {
  return GetFileAttributesA(path.c_str());
}

// Detects Wine by looking for the wine_get_version export in ntdll.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Rewriting a hidden file must change only the value, leave no other entry in the folder, and keep
// the file hidden; only that last check is skipped under Wine.
TEST(IniProfileWin32, ReplacementKeepsTheFileAttributes) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  WriteBytes(path, "[Config]\r\nK=1\r\n");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(Attributes(path) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(WriteProfileString("Config", "K", "2", path));
  EXPECT_EQ(ReadBytes(path), "[Config]\r\nK=2\r\n");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.ini"});
  if (UnderWine()) GTEST_SKIP() << "Wine's ReplaceFileW gives the file the new file's attributes";
  EXPECT_TRUE(Attributes(path) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(IniProfileWin32, ReadOnlyFileIsLeftAsItWas) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  WriteBytes(path, "[Config]\nK=old\n");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // A read-only file makes the write fail with EACCES while the old bytes stay and no temporary is
  // left; the attribute is cleared afterwards so TempDir can remove the file.
  const ProfileStatus status = WriteProfileString("Config", "K", "new", path);
  EXPECT_EQ(status.error, EACCES) << status.Message();
  EXPECT_EQ(ReadBytes(path), "[Config]\nK=old\n");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.ini"});  // no temporary left
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(IniProfileWin32, FileHeldOpenWithoutSharingIsReported) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  WriteBytes(path, "[Config]\nK=old\n");
  // A share mode of 0 denies every other open, so both loading and writing meet a sharing
  // violation; the load must report it as EACCES and the write must fail without touching the
  // file.
  const HANDLE held =
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ProfileDocument doc;
  const ProfileStatus status = LoadProfile(path, doc);
  EXPECT_EQ(status.error, EACCES) << status.Message();
  EXPECT_FALSE(WriteProfileString("Config", "K", "new", path));
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(path), "[Config]\nK=old\n");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.ini"});
}
#endif

}  // namespace
}  // namespace tetrabloom
