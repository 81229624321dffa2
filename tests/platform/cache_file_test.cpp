/*
 * Checks the per-user cache files: a write replaces a file whole inside a cache folder that only
 * the owner may enter, a read is capped in size, and names that could leave the folder are
 * refused. The fixture gives each test a fresh temporary directory and points XDG_CACHE_HOME at
 * its cache subfolder, so the cache folder is dir_/cache/tetrabloom. The later cases plant
 * symbolic links or loosen folder modes, and expect both calls to refuse instead of touching
 * anything outside.
 */
#include "platform/cache_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tetrabloom {
namespace {

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

// Lists only the entry names directly inside folder, so a test can show that no temporary file or
// stray entry was left after a write.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class CacheFile : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_ / "cache/tetrabloom"; }
  static std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }

  // dir_ must be declared before cache_: members are built in declaration order, and cache_'s
  // value is computed from dir_.
  TempDir dir_;
  test_support::ScopedEnv cache_{"XDG_CACHE_HOME", dir_ / "cache"};
};

TEST_F(CacheFile, WrittenWholeInAPrivateFolderAndReadBack) {
  ASSERT_TRUE(WriteCacheFile("a.bin", Bytes("first")));
  ASSERT_TRUE(WriteCacheFile("a.bin", Bytes("second, longer")));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ReadCacheFile("a.bin", 64, bytes));
  EXPECT_EQ(bytes, Bytes("second, longer"));
  struct stat st {};
  ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((Folder() + "/a.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Names(Folder()), std::set<std::string>{"a.bin"}) << "no temporary file is left";

  // A cap of 4 bytes is below the 14 bytes of "second, longer", so the read fails and leaves the
  // output vector empty instead of holding part of the file.
  EXPECT_FALSE(ReadCacheFile("a.bin", 4, bytes)) << "above the cap";
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadCacheFile("missing.bin", 64, bytes));
  for (const char* name : {"", "../a.bin", ".hidden", "sub/a.bin"}) {
    EXPECT_FALSE(WriteCacheFile(name, Bytes("x"))) << name;
    EXPECT_FALSE(ReadCacheFile(name, 64, bytes)) << name;
  }
}

TEST_F(CacheFile, NeitherReadNorWrittenThroughALink) {
  ASSERT_TRUE(WriteCacheFile("made.bin", Bytes("made")));
  const std::string target = dir_ / "users-file";
  WriteBytes(target, "the user's own");
  ASSERT_EQ(::symlink(target.c_str(), (Folder() + "/a.bin").c_str()), 0);
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(ReadCacheFile("a.bin", 64, bytes));
  ASSERT_TRUE(WriteCacheFile("a.bin", Bytes("cache")));
  EXPECT_EQ(ReadBytes(target), "the user's own");
  ASSERT_TRUE(ReadCacheFile("a.bin", 64, bytes)) << "the link itself was replaced";
  EXPECT_EQ(bytes, Bytes("cache"));
}

TEST_F(CacheFile, NoneInAFolderOthersMayWriteTo) {
  ASSERT_TRUE(WriteCacheFile("a.bin", Bytes("made")));
  ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(ReadCacheFile("a.bin", 64, bytes));
  EXPECT_FALSE(WriteCacheFile("b.bin", Bytes("x")));
}

TEST_F(CacheFile, NoneWhereTheCacheFolderIsALink) {
  const std::string elsewhere = dir_ / "elsewhere";
  ASSERT_EQ(::mkdir((dir_ / "cache").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), Folder().c_str()), 0);
  EXPECT_FALSE(WriteCacheFile("a.bin", Bytes("x")));
  EXPECT_TRUE(Names(elsewhere).empty());
}

}  // namespace
}  // namespace tetrabloom
