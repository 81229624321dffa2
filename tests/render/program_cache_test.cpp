// The effect's and the panel's programs taken from the cache on a later start: the same pixels, and
// a cache file the driver cannot use is made again from source.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/render/render_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tetrabloom {
namespace {

using test_support::ReadBytes;
using test_support::WriteBytes;

class ProgramCache : public RenderTest {
 protected:
  void SetUp() override {
    // After the first context: the driver keeps its own cache where it was when that was made.
    RenderTest::SetUp();
    cache_.emplace("XDG_CACHE_HOME", dir_.Path());
    settings.infoEnable = true;
  }
  // A start, one frame of a particle with the panel, and the renderer released again.
  Picture Start() {
    Init();
    AddParticle({0.0f, 0.5f, 0.0f});
    Look({1.5f, 1.5f, -2.5f}, {0.0f, 0.5f, 0.0f});
    Picture p = Frame(2.5f);
    ReleaseRenderer();
    scene.particles.clear();
    return p;
  }
  // Each cache file's bytes by name.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    return files;
  }
  // When each cache file was last written.
  std::map<std::string, std::filesystem::file_time_type> Written() const {
    std::map<std::string, std::filesystem::file_time_type> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      written[entry.path().filename().string()] = entry.last_write_time();
    }
    return written;
  }

  test_support::TempDir dir_;
  std::optional<test_support::ScopedEnv> cache_;
  const std::string folder_ = dir_ / "tetrabloom";
};

TEST_F(ProgramCache, ALaterStartTakesTheProgramsAndDrawsTheSamePixels) {
  const Picture compiled = Start();
  const std::map<std::string, std::string> files = Files();
  // The effect's three techniques and the panel's sprite.
  ASSERT_EQ(files.size(), 4u);
  const auto written = Written();

  const Picture cached = Start();
  EXPECT_TRUE(cached.rgb == compiled.rgb);
  EXPECT_TRUE(Files() == files);
  EXPECT_TRUE(Written() == written) << "a program was made again";
}

TEST_F(ProgramCache, AFileTheDriverCannotUseIsMadeAgainFromSource) {
  const Picture compiled = Start();
  const std::map<std::string, std::string> files = Files();
  ASSERT_EQ(files.size(), 4u);
  const std::string other = files.begin()->second;
  struct Case {
    const char* what;
    std::string (*spoil)(const std::string& bytes, const std::string& other);
  };
  const Case cases[] = {
      {"empty", [](const std::string&, const std::string&) { return std::string(); }},
      {"cut short",
       [](const std::string& b, const std::string&) { return b.substr(0, b.size() / 2); }},
      {"not ours",
       [](const std::string& b, const std::string&) { return std::string(b.size(), 'x'); }},
      {"another program's", [](const std::string&, const std::string& o) { return o; }},
      {"the driver's part changed",
       [](const std::string& b, const std::string&) {
         std::string s = b;
         for (std::size_t i = s.size() - 64; i < s.size(); ++i) s[i] = static_cast<char>(~s[i]);
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> spoilt;
    for (const auto& [name, bytes] : files) {
      spoilt[name] = c.spoil(bytes, other);
      WriteBytes(folder_ + "/" + name, spoilt[name]);
    }
    EXPECT_TRUE(Start().rgb == compiled.rgb);
    // Made again: another start takes every file as it is.
    const std::map<std::string, std::string> remade = Files();
    ASSERT_EQ(remade.size(), 4u);
    for (const auto& [name, bytes] : remade) {
      EXPECT_TRUE(bytes != spoilt[name] || name == files.begin()->first) << name;
    }
    const auto written = Written();
    EXPECT_TRUE(Start().rgb == compiled.rgb);
    EXPECT_TRUE(Written() == written) << "a file made again was not taken";
  }
}

}  // namespace
}  // namespace tetrabloom
