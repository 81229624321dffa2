#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/instance_lock_seam.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#endif

namespace tetrabloom {
namespace {

using test_support::TempDir;

std::string UniqueName() {
  TempDir dir;  // its random part makes the name unique on this machine
  return "tetrabloom-lock-test" + dir.Path().substr(dir.Path().rfind('-'));
}

#ifdef _WIN32
// A named mutex: a second taker, even in the same process, sees it held.
TEST(InstanceLock, SecondTakerSeesItHeld) {
  const std::string name = UniqueName();
  std::string first, second;
  ASSERT_EQ(AcquireInstanceLock(name, first), InstanceLock::kAcquired) << first;
  EXPECT_EQ(AcquireInstanceLock(name, second), InstanceLock::kHeldElsewhere) << second;
  EXPECT_EQ(first, second);
}

#else

constexpr uid_t kNobody = 65534;

// Every place the lock may go, inside one temporary folder: runtime, tmp and cache.
class InstanceLockPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"run", "tmp", "cache"}) {
      ASSERT_EQ(::mkdir((dir_ / sub).c_str(), 0700), 0);
    }
  }
  void TearDown() override {
    for (int fd : held_) ::close(fd);
  }
  // Holds an flock on path as another process would.
  void HoldLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    held_.push_back(fd);
  }
  std::string OursUnderTmp() const {
    return dir_ / ("tmp/tetrabloom-" + std::to_string(::geteuid()));
  }

  TempDir dir_;
  const std::string name_ = UniqueName();
  test_support::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_ / "run"};
  test_support::ScopedEnv tmp_{"TMPDIR", dir_ / "tmp"};
  test_support::ScopedEnv cache_{"XDG_CACHE_HOME", dir_ / "cache"};
  std::vector<int> held_;
};

TEST_F(InstanceLockPlaces, RuntimeFolderThenOurTmpFolderThenTheCache) {
  std::string where;
  ASSERT_EQ(AcquireInstanceLock(name_, where), InstanceLock::kAcquired) << where;
  EXPECT_EQ(where, dir_ / ("run/" + name_ + ".lock"));
  std::string again;
  EXPECT_EQ(AcquireInstanceLock(name_, again), InstanceLock::kHeldElsewhere) << again;
  EXPECT_EQ(again, where);

  // A runtime folder others may write to is not private.
  ASSERT_EQ(::chmod((dir_ / "run").c_str(), 0777), 0);
  ASSERT_EQ(AcquireInstanceLock(name_, where), InstanceLock::kAcquired) << where;
  EXPECT_EQ(where, OursUnderTmp() + "/" + name_ + ".lock");
  struct stat st {};
  ASSERT_EQ(::lstat(OursUnderTmp().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  {
    test_support::ScopedEnv unset("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(AcquireInstanceLock(name_, where), InstanceLock::kHeldElsewhere) << where;
  }

  // Our tmp folder made a link (even to a folder of ours): the cache folder.
  ASSERT_EQ(::rename(OursUnderTmp().c_str(), (dir_ / "moved").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "moved").c_str(), OursUnderTmp().c_str()), 0);
  ASSERT_EQ(AcquireInstanceLock(name_ + "x", where), InstanceLock::kAcquired) << where;
  EXPECT_EQ(where, dir_ / ("cache/tetrabloom/" + name_ + "x.lock"));
}

TEST_F(InstanceLockPlaces, ReleaseRemovesOnlyItsOwnFile) {
  std::string where;
  ASSERT_EQ(AcquireInstanceLock(name_, where), InstanceLock::kAcquired) << where;
  ReleaseInstanceLock(name_);
  EXPECT_FALSE(std::filesystem::exists(where));
  ASSERT_EQ(AcquireInstanceLock(name_, where), InstanceLock::kAcquired) << where;
  EXPECT_TRUE(std::filesystem::exists(where));
  ReleaseInstanceLock(name_);
  ReleaseInstanceLock(name_);  // no longer held: nothing happens

  // A lock another process holds is not ours to remove.
  HoldLock(where);
  EXPECT_EQ(AcquireInstanceLock(name_, where), InstanceLock::kHeldElsewhere);
  ReleaseInstanceLock(name_);
  EXPECT_TRUE(std::filesystem::exists(where));
}

// Another process released the lock (removing the file) between our opening of the file and our
// locking of it: the orphan's lock is worth nothing, as a third taker makes the file anew and
// locks that. We must hold the file that is at the path.
TEST_F(InstanceLockPlaces, ALockOnAFileRemovedMeanwhileIsTakenAgain) {
  static int removals = 0;
  removals = 0;
  instance_lock_seam::afterOpen = [](const char* path) {
    if (removals++ == 0) ::unlink(path);
  };
  std::string where;
  const InstanceLock lock = AcquireInstanceLock(name_, where);
  instance_lock_seam::afterOpen = nullptr;
  ASSERT_EQ(lock, InstanceLock::kAcquired) << where;
  EXPECT_EQ(removals, 2);
  const int fd = ::open(where.c_str(), O_RDWR);
  ASSERT_GE(fd, 0) << where;
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

// Another user who made the lock file or our tmp folder first, and holds the lock, cannot keep
// us from starting.
TEST_F(InstanceLockPlaces, PlacesMadeByAnotherUserArePassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  const std::string runtimeLock = dir_ / ("run/" + name_ + ".lock");
  HoldLock(runtimeLock);
  ASSERT_EQ(::chown(runtimeLock.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::mkdir(OursUnderTmp().c_str(), 0700), 0);
  HoldLock(OursUnderTmp() + "/" + name_ + ".lock");
  ASSERT_EQ(::chown(OursUnderTmp().c_str(), kNobody, kNobody), 0);

  std::string where;
  ASSERT_EQ(AcquireInstanceLock(name_, where), InstanceLock::kAcquired) << where;
  EXPECT_EQ(where, dir_ / ("cache/tetrabloom/" + name_ + ".lock"));
}

TEST_F(InstanceLockPlaces, NoPrivatePlaceIsUnavailableAndSaysWhy) {
  // Folders the (unprivileged) taker can neither write to nor make anything in.
  const std::string closed = dir_ / "closed";
  ASSERT_EQ(::mkdir(closed.c_str(), 0500), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(closed.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", closed);
  test_support::ScopedEnv tmp("TMPDIR", closed);
  test_support::ScopedEnv cache("XDG_CACHE_HOME", closed);
  EXPECT_TRUE(test_support::RunUnprivileged([&] {
    std::string why;
    const InstanceLock lock = AcquireInstanceLock(name_, why);
    return lock == InstanceLock::kUnavailable && why.find(closed + "/" + name_) == 0 &&
           why.find(closed + "/tetrabloom-") != std::string::npos &&
           why.find(closed + "/tetrabloom:") != std::string::npos;
  }));
}

#endif  // _WIN32

}  // namespace
}  // namespace tetrabloom
