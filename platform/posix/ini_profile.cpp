#include "platform/ini_profile.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace tetrabloom {
namespace {

ProfileStatus Failure(int error, const std::string& path, std::string step) {
  return ProfileStatus{error, path, std::move(step)};
}

ProfileStatus Refusal(const std::string& path, std::string step) {
  return ProfileStatus{EPERM, path, "not written: " + std::move(step), true};
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Whose links and folders may redirect the user's settings: the user's own and root's. Anyone
// else's link (one planted in /tmp or a shared folder) could point at any file of the user's.
bool Trusted(uid_t owner) {
  return owner == ::geteuid() || owner == 0;
}

// Where a profile path leads: its final folder held open (so that a store works on the folder
// that was checked, whatever is renamed meanwhile) and the last name in it, which is not a link.
struct Location {
  Fd folder;
  std::string name;
  bool foreign = false;  // refused at a link of another user's
};

std::deque<std::string> SplitPath(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) parts.emplace_back(path, begin, end - begin);
    begin = end + 1;
  }
  return parts;
}

// Walks path one name at a time, following links by hand so that each one can be judged. 0 or
// an errno value; ENOENT with an open folder when only the last name is missing.
int Resolve(const std::string& path, Location& where) {
  if (path.empty()) return ENOENT;
  std::deque<std::string> parts = SplitPath(path);
  Fd folder(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return errno;
  if (parts.empty()) parts.emplace_back(".");  // "/" itself: a folder, refused by the caller
  int links = 0;
  while (!parts.empty()) {
    const std::string name = std::move(parts.front());
    parts.pop_front();
    if (name == "." && !parts.empty()) continue;
    Fd entry(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (entry.Get() < 0 || ::fstat(entry.Get(), &st) != 0) {
      const int error = errno;
      if (error != ENOENT || !parts.empty()) return error;
      where.folder.Reset(folder.Release());
      where.name = name;
      return ENOENT;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat folderSt;
      if (::fstat(folder.Get(), &folderSt) != 0) return errno;
      if (!Trusted(st.st_uid) || !Trusted(folderSt.st_uid)) {
        where.foreign = true;
        return EPERM;
      }
      if (++links > 40) return ELOOP;
      std::string text(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
      for (;;) {
        const ssize_t n = ::readlinkat(entry.Get(), "", text.data(), text.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < text.size()) {
          text.resize(static_cast<std::size_t>(n));
          break;
        }
        text.resize(text.size() * 2);
      }
      if (text.empty()) return ENOENT;
      std::deque<std::string> more = SplitPath(text);
      if (more.empty()) more.emplace_back(".");
      parts.insert(parts.begin(), more.begin(), more.end());
      if (text[0] == '/') {
        folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.Get() < 0) return errno;
      }
      continue;
    }
    if (parts.empty()) {
      where.folder.Reset(folder.Release());
      where.name = name;
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    folder.Reset(entry.Release());
  }
  return ENOENT;
}

ProfileStatus ResolveFailure(int error, const Location& where, const std::string& path) {
  if (where.foreign) return Refusal(path, "a link of another user's is not followed");
  return Failure(error, path, error == ELOOP ? "cannot follow the link" : "cannot find the file");
}

bool SameFile(const struct stat& st, std::uint64_t device, std::uint64_t inode) {
  return static_cast<std::uint64_t>(st.st_dev) == device &&
         static_cast<std::uint64_t>(st.st_ino) == inode;
}

// Puts temp at name only while name is free.
int LinkWithoutReplacing(int folder, const std::string& temp, const std::string& name) {
  if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link never replaces either.
  if (::linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0) return errno;
  ::unlinkat(folder, temp.c_str(), 0);
  return 0;
}

}  // namespace

ProfileStatus LoadProfile(const std::string& path, ProfileDocument& doc) {
  doc = ProfileDocument{};
  Location where;
  const int resolved = Resolve(path, where);
  if (where.folder.Get() < 0) {
    // A missing folder on the way reads as a missing file, as for any reader.
    if (resolved == ENOENT || resolved == ENOTDIR) return {};
    return ResolveFailure(resolved, where, path);
  }
  struct stat folderSt;
  if (::fstat(where.folder.Get(), &folderSt) != 0)
    return Failure(errno, path, "cannot open the file");
  doc.source.loaded = true;
  doc.source.folderDevice = static_cast<std::uint64_t>(folderSt.st_dev);
  doc.source.folderInode = static_cast<std::uint64_t>(folderSt.st_ino);
  if (resolved == ENOENT) return {};

  // Opened without following and without blocking (a FIFO); what is read is what is replaced.
  const Fd file(::openat(where.folder.Get(), where.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) {
    const int error = errno;
    doc = ProfileDocument{};
    if (error == ENOENT) return {};  // gone since the walk
    // O_NOFOLLOW's refusal: a link was put there since the walk.
    if (error == ELOOP) return Refusal(path, "the file changed while it was opened");
    return Failure(error, path, "cannot open the file");
  }
  struct stat st;
  if (::fstat(file.Get(), &st) != 0) return Failure(errno, path, "cannot open the file");
  std::vector<std::uint8_t> bytes;
  const FileReadStatus read = ReadOpenFileCapped(file.Get(), kProfileFileMax, bytes);
  const ProfileSource source = doc.source;
  ProfileStatus status = FinishProfileLoad(read, bytes, path, doc);
  if (!status) return status;
  doc.source = source;
  doc.source.device = static_cast<std::uint64_t>(st.st_dev);
  doc.source.inode = static_cast<std::uint64_t>(st.st_ino);
  return status;
}

ProfileStatus StoreProfile(const ProfileDocument& doc, const std::string& path) {
  Location where;
  const int resolved = Resolve(path, where);
  if (where.folder.Get() < 0) return ResolveFailure(resolved, where, path);
  const int dir = where.folder.Get();
  const std::string& name = where.name;

  struct stat folderSt;
  if (::fstat(dir, &folderSt) != 0) return Failure(errno, path, "cannot examine the folder");
  if (doc.source.loaded && !SameFile(folderSt, doc.source.folderDevice, doc.source.folderInode)) {
    return Refusal(path, "the file's folder changed since it was read");
  }
  struct stat st;
  const bool exists = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return Failure(errno, path, "cannot examine the file");
  if (exists && S_ISDIR(st.st_mode)) return Failure(EISDIR, path, "not a regular file");
  if (exists && !S_ISREG(st.st_mode)) return Failure(EINVAL, path, "not a regular file");
  // Only the file that was read is replaced, and only the user's own.
  const bool expected = doc.existed && doc.source.loaded;
  if (exists && !expected) {
    return Refusal(path, doc.source.loaded ? "a file appeared there since it was read"
                                           : "a file is already there");
  }
  if (!exists && expected) return Refusal(path, "the file went away since it was read");
  if (exists && !SameFile(st, doc.source.device, doc.source.inode)) {
    return Refusal(path, "the file changed since it was read");
  }
  if (exists && st.st_uid != ::geteuid()) return Refusal(path, "the file is another user's");

  static std::atomic<unsigned> counter{0};
  std::string temp;
  Fd fd;
  for (int attempt = 0; fd.Get() < 0; ++attempt) {
    temp = "." + name + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    fd.Reset(::openat(dir, temp.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      exists ? 0600 : 0666));
    if (fd.Get() < 0 && (errno != EEXIST || attempt == 100)) {
      return Failure(errno, path, "cannot create a temporary file in the file's folder");
    }
  }
  if (exists) {
    // Best effort: keep who may read the settings; failures leave the usual new-file rights.
    if (::fchown(fd.Get(), static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not a group of the user's: the file keeps the user's (a cast to void does not silence
      // glibc's warn_unused_result under _FORTIFY_SOURCE).
    }
    (void)::fchmod(fd.Get(), st.st_mode & 07777);
  }

  const auto fail = [&](int error, const char* step) {
    fd.Reset();
    ::unlinkat(dir, temp.c_str(), 0);
    return Failure(error, path, step);
  };
  if (!WriteAll(fd.Get(), EncodeProfile(doc))) {
    return fail(errno, "cannot write the temporary file");
  }
  if (::fsync(fd.Get()) != 0) return fail(errno, "cannot flush the temporary file to disk");
  const int closed = ::close(fd.Release());  // closed even when it fails
  const int closeError = errno;
  if (closed != 0) return fail(closeError, "cannot write the temporary file");

  if (exists) {
    // Checked again right before the rename: the window left is inside this one folder.
    struct stat now;
    if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(now, doc.source.device, doc.source.inode)) {
      fail(0, "");
      return Refusal(path, "the file changed since it was read");
    }
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
      return fail(errno, "cannot replace the file");
    }
  } else if (const int error = LinkWithoutReplacing(dir, temp, name); error != 0) {
    fail(0, "");
    if (error == EEXIST) return Refusal(path, "a file appeared there since it was read");
    return Failure(error, path, "cannot create the file");
  }

  // Make the rename itself durable; the data is already safe either way.
  const Fd sync(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (sync.Get() >= 0) (void)::fsync(sync.Get());
  return {};
}

}  // namespace tetrabloom
