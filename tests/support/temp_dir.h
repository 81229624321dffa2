// A temporary directory per test, and whole-file reads and writes.
#pragma once

#include <set>
#include <string>

namespace tetrabloom::test_support {

// A fresh directory under the system's temporary directory, removed with everything in it
// (whatever its permissions were left at) when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The names of the entries directly inside.
  std::set<std::string> Entries() const;

 private:
  std::string path_;
};

// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// Replaces the file's contents with bytes.
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace tetrabloom::test_support
