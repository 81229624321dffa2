/*
 * Tests RunSnapshot, which runs the scene for a simulated time at a fixed frame step and writes
 * one picture, returning 0 on success. The fixture skips without GL, points textures at one
 * temporary folder and writes pictures into another, and fixes 5 particles and 5 generations. The
 * tests check that a seed gives byte-identical files and that another seed differs. They check
 * that a snapshot's own file in the texture folder is never loaded as a texture, that a size of 0
 * falls back to SCREENWIDTH and SCREENHEIGHT, and that bad options fail with a message.
 */
#include "saver/snapshot.h"

#include <fstream>
#include <iterator>

#include "tests/render/render_fixture.h"

namespace tetrabloom {
namespace {

// Whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!GlAvailable(why)) GTEST_SKIP() << "no EGL device for an offscreen context: " << why;
    settings.TextureDir = dir.Path();
    settings.RandomParticles = 5;
    settings.GenerationMax = 5;
  }
  int Run(const SnapshotOptions& options) {
    testing::internal::CaptureStdout();
    const int code = RunSnapshot(options, settings);
    // Discards the output, captured only to keep the test log quiet.
    testing::internal::GetCapturedStdout();
    return code;
  }
  ImageDir dir;  // textures
  ImageDir out;  // pictures, apart: a picture in dir would become a texture
  Settings settings;
};

TEST_F(SnapshotTest, SameSeedSamePicture) {
  dir.SolidPng("a.png", {200, 100, 50});
  dir.SolidPng("b.png", {50, 100, 200});
  settings.TextureNum = 2;
  SnapshotOptions options{.file = out.File("one.png"),
                          .width = 200,
                          .height = 150,
                          .seconds = 30.0,
                          .frameMs = 16.666666,
                          .seedGiven = true,
                          .seed = 77};
  ASSERT_EQ(Run(options), 0);
  options.file = out.File("two.png");
  ASSERT_EQ(Run(options), 0);
  const std::vector<char> one = FileBytes(out.File("one.png"));
  EXPECT_GT(one.size(), 100u);
  // Same seed and options must give the same bytes.
  EXPECT_EQ(one, FileBytes(out.File("two.png")));
  options.file = out.File("three.png");
  options.seed = 78;
  ASSERT_EQ(Run(options), 0);
  EXPECT_NE(one, FileBytes(out.File("three.png")));
}

TEST_F(SnapshotTest, ItsOwnPictureInTheTextureFolderIsNoTexture) {
  dir.SolidPng("a.png", {200, 100, 50});
  settings.TextureNum = 4;  // room for the picture, were it taken
  SnapshotOptions options{.file = dir.File("shot.png"),
                          .width = 160,
                          .height = 120,
                          .seconds = 30.0,
                          .frameMs = 16.666666,
                          .seedGiven = true,
                          .seed = 5};
  ASSERT_EQ(Run(options), 0);
  const std::vector<char> first = FileBytes(dir.File("shot.png"));
  ASSERT_EQ(Run(options), 0);
  // Had the first shot been loaded as a second texture, this run's picture would differ.
  EXPECT_EQ(first, FileBytes(dir.File("shot.png")));
  // Named through another spelling of the same folder.
  options.file = dir.Path() + "/./shot.png";
  ASSERT_EQ(Run(options), 0);
  EXPECT_EQ(first, FileBytes(dir.File("shot.png")));
}

TEST_F(SnapshotTest, SizeFromTheSettingsAndNoUpdateAtZeroSeconds) {
  settings.SCREENWIDTH = 64;
  settings.SCREENHEIGHT = 40;
  const SnapshotOptions options{.file = dir.File("still.png"),
                                .width = 0,
                                .height = 0,
                                .seconds = 0.0,
                                .frameMs = 16.666666,
                                .seedGiven = true,
                                .seed = 1};
  ASSERT_EQ(Run(options), 0);  // the camera has not run: eye = at
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ReadImageFile(options.file, bytes, error)) << error;
  DecodedImage image;
  ASSERT_TRUE(DecodeImage(bytes, image, error)) << error;
  // A width and height of 0 take the settings' 64 x 40.
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 40);
}

TEST_F(SnapshotTest, BadOptionsAndUnwritableFilesFailWithAMessage) {
  SnapshotOptions options{.file = dir.File("x.png"),
                          .width = 0,
                          .height = 0,
                          .seconds = 1.0,
                          .frameMs = 0.0,
                          .seedGiven = true,
                          .seed = 1};
  // Stderr is collected across all four failing runs and searched afterwards.
  testing::internal::CaptureStderr();
  // A frame step of 0 is rejected, and its message names --frame-ms.
  EXPECT_NE(Run(options), 0);
  options.frameMs = 16.0;
  options.seconds = -1.0;
  EXPECT_NE(Run(options), 0);
  options.seconds = 1.0;
  // A width this large is expected to be rejected.
  options.width = 20000;
  EXPECT_NE(Run(options), 0);
  options.width = 32;
  // The parent folder does not exist, which gives the "cannot write" message.
  options.file = dir.File("missing/x.png");
  EXPECT_NE(Run(options), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("--frame-ms"), std::string::npos) << err;
  EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
}

}  // namespace
}  // namespace tetrabloom
