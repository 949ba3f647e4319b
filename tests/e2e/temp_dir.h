// A scratch directory per test, removed with everything in it when the test ends, and
// the few file helpers the tests build their fixtures with.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tsg::e2e {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir();  // a new directory below /tmp, by its canonical path
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Creates missing parent directories.
void writeFile(const fs::path& file, std::string_view content);
std::string readFile(const fs::path& file);
// The file's lines without their newlines; no lines for a missing file.
std::vector<std::string> readLines(const fs::path& file);
// Polls until the file exists; false when it has not appeared within the time.
bool waitForFile(const fs::path& file, std::chrono::milliseconds within);

}  // namespace tsg::e2e
