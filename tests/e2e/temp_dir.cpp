// Scratch directories and file helpers for the fixtures.

#include "temp_dir.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tsg::e2e {

// Creates a uniquely named directory, deletes its tree when the object goes, and writes, reads and
// polls for files. readLines goes through readFile, so a file that cannot be opened reads as empty
// text and gives no lines.
TempDir::TempDir() {
  std::string pattern = "/tmp/tsg-e2e-XXXXXX";
  // mkdtemp writes the chosen name over the six X characters, so it needs the string's own buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code reports failure without throwing, which would terminate the
  // program from a destructor.
  fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!stream) throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::vector<std::string> readLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream stream(readFile(file));
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool waitForFile(const fs::path& file, std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  while (!fs::exists(file)) {
    // The deadline is looked at only after a failed check, so a zero wait still checks once.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace tsg::e2e
