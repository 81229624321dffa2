/*
 * Finds and checks the user's own folders. An environment value counts only when it is an absolute
 * path, and the cache folder is made when missing. OpenPrivateFolder checks the owner and mode
 * through the descriptor it returns, so later *at calls act on the folder that was checked.
 */
#include "platform/posix/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tetrabloom {

const char* AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::string UserCacheFolder() {
  std::string cache;
  if (const char* xdg = AbsoluteEnv("XDG_CACHE_HOME")) {
    cache = xdg;
  } else if (const char* home = AbsoluteEnv("HOME")) {
    cache = std::string(home) + "/.cache";
  } else {
    return {};
  }
  MakeFolder(cache);
  cache += "/tetrabloom";
  MakeFolder(cache);
  return cache;
}

int OpenPrivateFolder(const std::string& path, bool noFollow, bool exactly0700, std::string& why) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) {
    why = errno == ELOOP     ? "a symbolic link"
          : errno == ENOTDIR ? "not a folder"
                             : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (st.st_uid != ::geteuid()) {
    why = "owned by another user";
  } else if (exactly0700 ? (st.st_mode & 0777) != 0700 : (st.st_mode & 022) != 0) {
    why = "others may write to it";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

void MakeFolder(const std::string& path) {
  // The chmod sets exactly 0700, whatever the umask took away; a folder that already existed is
  // left unchanged.
  if (::mkdir(path.c_str(), 0700) == 0) (void)::chmod(path.c_str(), 0700);
}

}  // namespace tetrabloom
