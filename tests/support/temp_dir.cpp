#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace tetrabloom::test_support {

#ifdef _WIN32
// No mkdtemp here: a random name, made with create_directory, which fails on one that exists.
TempDir::TempDir() {
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name = base / ("tetrabloom-test-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(name, error)) {
      path_ = name.string();
      return;
    }
  }
  std::abort();
}
#else
TempDir::TempDir() {
  std::string name = (std::filesystem::temp_directory_path() / "tetrabloom-test-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) std::abort();
  path_ = name;
}
#endif

TempDir::~TempDir() {
#ifndef _WIN32
  // Tests take rights away from the directory; give them back so it can be emptied.
  ::chmod(path_.c_str(), 0700);
#endif
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::set<std::string> TempDir::Entries() const {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace tetrabloom::test_support
