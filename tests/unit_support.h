// Shared fixtures for the unit tests: temporary directories, stand-in programs put first
// on PATH, and restoring the working directory that a step changes.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tsg::test {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tsg-unit-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    nftw(
        path_.c_str(),
        [](const char* file, const struct stat*, int, struct FTW*) { return ::remove(file); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << content;
  ::chmod(path.c_str(), mode);
}

inline void writeScript(const std::string& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body, 0755);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Everything a descriptor gives until end of file.
inline std::string readAll(int fd) {
  std::string text;
  char buffer[8192];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, got);
  return text;
}

inline bool fileExists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// Puts a directory first on PATH for the lifetime of the object.
class PathPrefix {
 public:
  explicit PathPrefix(const std::string& dir, bool keepRest = true) {
    const char* old = std::getenv("PATH");
    saved_ = old ? old : "";
    std::string path = keepRest ? dir + ":" + saved_ : dir;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathPrefix() { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// Restores the working directory when the test ends.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard() {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) throw std::runtime_error("getcwd");
    saved_ = buffer;
  }
  ~WorkingDirectoryGuard() { [[maybe_unused]] int ignored = ::chdir(saved_.c_str()); }

 private:
  std::string saved_;
};

// Waits (bounded) until a file appears; a stand-in writes it when it has started.
inline bool waitForFile(const std::string& path, int tenthsOfSeconds = 300) {
  for (int i = 0; i < tenthsOfSeconds; ++i) {
    if (fileExists(path)) return true;
    ::usleep(100 * 1000);
  }
  return false;
}

}  // namespace tsg::test
