// Path values: a file-system path as a root, directory names and a file name, with the
// parsing, splitting, joining and rendering the check needs. Pure, except
// readWorkingDirectory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsg {

// Names hold code points. A byte 0x80-0xFF of a name piece that is not well-formed UTF-8
// is held as the escape character U+DC00 + byte, so every name renders back to its bytes.
struct PathValue {
  bool root = false;  // the system root "/"
  std::vector<std::u32string> directories;
  std::optional<std::u32string> baseName;  // never empty when present
  std::vector<std::u32string> extensions;  // may hold empty pieces

  bool hasFileName() const { return baseName.has_value() || !extensions.empty(); }
  bool operator==(const PathValue&) const = default;
};

// No root, no names: renders as nothing and, on the left of a join, stands for the
// working directory.
inline const PathValue emptyPath{};

// getcwd, with a buffer doubled for as long as it is too small. Raises IOFailure.
PathValue readWorkingDirectory();

PathValue pathFromBytes(std::string_view bytes);
PathValue pathFromLiteral(std::string_view ascii);
// What the file-system calls get; never holds a NUL byte.
std::string pathToBytes(const PathValue& path);
// "/" for the root, then the names joined by "/"; escape characters stay as they are.
std::u32string pathToText(const PathValue& path);
std::u32string fileNameText(const PathValue& path);

std::vector<PathValue> splitComponents(const PathValue& path);
PathValue concatComponents(const std::vector<PathValue>& components);
// right is relative; a file name of left becomes a directory name.
PathValue joinPath(const PathValue& left, const PathValue& right);

}  // namespace tsg
