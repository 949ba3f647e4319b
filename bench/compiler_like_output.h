// Synthetic compiler output for the benchmarks: error lines in the shape the compiler
// writes them, with some repeats, mixed with the non-error lines around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace tsg::bench {

// One error line of file `file`, at a position taken from `random`.
inline std::string errorLineText(std::uint32_t file, std::mt19937& random) {
  std::uniform_int_distribution<int> position(1, 999);
  return "src/file" + std::to_string(file) + ".ts(" + std::to_string(position(random)) + "," +
         std::to_string(position(random) % 120) +
         "): error TS7006: Parameter 'x' implicitly has an 'any' type.";
}

// About `size` bytes: roughly one error line in three, the rest context and summary lines.
inline std::string compilerLikeOutput(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<std::uint32_t> file(0, 4999);
  std::string output;
  output.reserve(size + 256);
  while (output.size() < size) {
    switch (kind(random)) {
      case 0:
      case 1:
        output += errorLineText(file(random), random);
        break;
      case 2:
        output += "    const value = compute(x, y, options.mode);";
        break;
      case 3:
        output += "                  ~~~~~~~~~";
        break;
      case 4:
        output += "src/file" + std::to_string(file(random)) + ".ts:12:5 - warning: unused import";
        break;
      default:  // an empty line
        break;
    }
    output += '\n';
  }
  return output;
}

}  // namespace tsg::bench
