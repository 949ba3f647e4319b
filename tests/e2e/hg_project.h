// A real Mercurial working copy (evolve enabled through its own HGRCPATH file) with a tiny
// TypeScript project in zemba/tovrel, for runs against real hg, yarn and tsc. HOME points
// into the scratch directory, so neither tool writes into the real home.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_binary.h"
#include "temp_dir.h"

namespace tsg::e2e {

// The package.json of a new project: a "tsc" script for yarn run.
inline constexpr std::string_view packageJsonWithTsc =
    R"({"name":"t","version":"1.0.0","private":true,"scripts":{"tsc":"tsc"}})"
    "\n";

class HgProject {
  TempDir tmp_;  // first: the paths below are made from it

 public:
  // An initialised repository with package.json and tsconfig.json; nothing committed.
  HgProject();
  // The same, with the given version of the TypeScript compiler first on the search path.
  explicit HgProject(std::string_view typescriptVersion);

  const fs::path root;
  const fs::path project;      // root/zemba/tovrel
  const fs::path bin;          // empty unless a stand-in is installed: first on the search path
  const fs::path log;          // STANDIN_DIR, for a stand-in's records
  const fs::path compilerBin;  // a pinned compiler's bin folder, or empty

  // Writes a file of the project (package.json, tsconfig.json), committed with the next
  // commitSource.
  void writeProjectFile(std::string_view name, std::string_view content);
  // Writes the project's a.ts, adds every new file and commits.
  void commitSource(std::string_view source, std::string_view message);
  // The working copy's revision, as a node id.
  std::string currentNode() const;
  // Puts tests/support/<script> first on the search path under the name yarn.
  void useStandInYarn(std::string_view script);

  std::vector<std::string> env() const;
  // The built binary, started by its path in cwd.
  RunPlan checkPlan(const fs::path& cwd) const;
  // Runs the real hg in the repository root; throws unless it exits 0.
  RunResult hg(const std::vector<std::string>& args) const;
};

// The pinned TypeScript versions the tests run against, and where each is installed.
std::vector<std::string> typescriptVersions();
fs::path typescriptBin(std::string_view version);

}  // namespace tsg::e2e
