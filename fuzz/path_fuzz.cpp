// Fuzz target for path values: an absolute canonical path, whatever bytes its names hold,
// renders back to its bytes, and splitting it into components and putting them together again
// (whole, in leading parts, as a join of the last one, or with ".hg" below) keeps it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "path.h"
#include "property.h"

namespace tsg {
namespace {

// Checking every leading part costs a concatenation each; longer paths check the whole only.
constexpr std::size_t maxComponentsForPrefixes = 64;

// The names of a canonical path made of the input: the pieces between '/' and NUL bytes,
// without the empty ones and without "." and "..", as getcwd and realpath never give them.
std::vector<std::string_view> canonicalNames(std::string_view input) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= input.size(); ++at) {
    if (at < input.size() && input[at] != '/' && input[at] != '\0') continue;
    const std::string_view name = input.substr(start, at - start);
    if (!name.empty() && name != "." && name != "..") names.push_back(name);
    start = at + 1;
  }
  return names;
}

// "/" followed by the first `count` names, each but the last followed by "/"; with
// `trailingSlash` the last is followed by one as well, as a directory renders.
std::string absoluteBytes(const std::vector<std::string_view>& names, std::size_t count,
                          bool trailingSlash) {
  std::string bytes = "/";
  for (std::size_t at = 0; at < count; ++at) {
    bytes.append(names[at]);
    if (at + 1 < count || trailingSlash) bytes.push_back('/');
  }
  return bytes;
}

bool isRootComponent(const PathValue& component) {
  return component.root && component.directories.empty() && !component.hasFileName();
}

bool isDirectoryComponent(const PathValue& component) {
  return !component.root && component.directories.size() == 1 && !component.hasFileName();
}

bool isFileNameComponent(const PathValue& component) {
  return !component.root && component.directories.empty() && component.hasFileName();
}

void checkParsed(const PathValue& path, const std::string& bytes) {
  require(path.root, "an absolute path has the root");
  for (const std::u32string& directory : path.directories) {
    require(!directory.empty(), "no directory name is empty");
    require(directory.find(U'/') == directory.npos, "no directory name holds a separator");
  }
  require(!path.baseName || !path.baseName->empty(), "a base name is never empty");
  require(pathToBytes(path) == bytes, "a canonical path renders back to its bytes");
}

// Root first, one directory for each name but the last, the file name last.
void checkComponentShapes(const std::vector<PathValue>& components, std::size_t nameCount) {
  require(components.size() == nameCount + 1, "one component for the root and one for each name");
  require(isRootComponent(components.front()), "the first component is the root");
  for (std::size_t at = 1; at + 1 < components.size(); ++at) {
    require(isDirectoryComponent(components[at]), "the middle components are directories");
  }
  if (components.size() >= 2) {
    require(isFileNameComponent(components.back()), "the last name is the file name");
  }
}

// A candidate of the root search: the first `count` components render as that part of the
// path, and ".hg" joined below one renders as a name inside it, the file name of the whole
// path becoming a directory.
void checkLeadingPart(const std::vector<PathValue>& components,
                      const std::vector<std::string_view>& names, std::size_t count) {
  const std::vector<PathValue> leading(components.begin(), components.begin() + count);
  const PathValue candidate = concatComponents(leading);
  const bool whole = count == components.size();
  require(pathToBytes(candidate) == absoluteBytes(names, count - 1, count > 1 && !whole),
          "a leading part of the components renders as that part of the path");
  require(pathToBytes(joinPath(candidate, pathFromLiteral(".hg"))) ==
              absoluteBytes(names, count - 1, count > 1) + ".hg",
          "\".hg\" joined below a leading part renders inside it");
}

void checkLeadingParts(const std::vector<PathValue>& components,
                       const std::vector<std::string_view>& names) {
  if (components.size() <= maxComponentsForPrefixes) {
    for (std::size_t count = 1; count < components.size(); ++count) {
      checkLeadingPart(components, names, count);
    }
  }
  checkLeadingPart(components, names, components.size());
}

void checkComponents(const PathValue& path, const std::string& bytes,
                     const std::vector<std::string_view>& names) {
  const std::vector<PathValue> components = splitComponents(path);
  checkComponentShapes(components, names.size());
  require(concatComponents(components) == path, "concatenating the components gives the path");
  checkLeadingParts(components, names);
  if (components.size() < 2) return;
  const std::vector<PathValue> allButLast(components.begin(), components.end() - 1);
  require(pathToBytes(joinPath(concatComponents(allButLast), components.back())) == bytes,
          "joining the last component below the others renders the path");
}

}  // namespace
}  // namespace tsg

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> names = tsg::canonicalNames(input);
  const std::string bytes = tsg::absoluteBytes(names, names.size(), false);
  const tsg::PathValue path = tsg::pathFromBytes(bytes);
  tsg::checkParsed(path, bytes);
  tsg::checkComponents(path, bytes, names);
  return 0;
}
