// Locating the repository root above the working directory and resolving the project
// directory below it to its canonical absolute form.
#include "repo_root.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "check.h"
#include "failure.h"

namespace tsg {

namespace {

struct FreeDeleter {
  void operator()(char* bytes) const { std::free(bytes); }
};

// realpath with a buffer of its own, so no path length limit applies.
std::string resolveCanonicalBytes(const PathValue& path) {
  const std::string bytes = pathToBytes(path);
  const std::unique_ptr<char, FreeDeleter> resolved(realpath(bytes.c_str(), nullptr));
  if (!resolved) {
    const int error = errno;
    raiseSystemFailure(op::resolveCanonicalPath, error, pathToText(path));
  }
  return std::string(resolved.get());
}

}  // namespace

const PathValue& hgDirName() {
  static const PathValue name = pathFromLiteral(".hg");
  return name;
}

bool isDirectory(const PathValue& path) {
  const std::string bytes = pathToBytes(path);
  struct stat status;
  int result;
  do {
    result = stat(bytes.c_str(), &status);
  } while (result != 0 && errno == EINTR);
  return result == 0 && S_ISDIR(status.st_mode);
}

// Ancestors are tried nearest first and the working directory itself last, so a
// repository enclosing the working directory wins over a ".hg" inside it.
std::optional<PathValue> findRepoRoot(const std::vector<PathValue>& components) {
  for (std::size_t kept = components.size(); kept-- > 0;) {
    PathValue candidate = concatComponents({components.begin(), components.begin() + kept});
    if (isDirectory(joinPath(candidate, hgDirName()))) return candidate;
  }
  return std::nullopt;
}

void failNoProjectLocation() {
  raiseUserError("Couldn't determine Quorvel project location.");
}

PathValue canonicalProjectDir(const PathValue& repoRoot) {
  const PathValue zembaDir = joinPath(repoRoot, pathFromLiteral("zemba"));
  const PathValue projectDir = joinPath(zembaDir, pathFromLiteral("tovrel"));
  return pathFromBytes(resolveCanonicalBytes(projectDir));
}

}  // namespace tsg
