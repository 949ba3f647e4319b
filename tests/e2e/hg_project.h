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

class HgProject {
  TempDir tmp_;  // first: the paths below are made from it

 public:
  // An initialised repository with package.json and tsconfig.json; nothing committed.
  HgProject();

  const fs::path root;
  const fs::path project;  // root/zemba/tovrel
  const fs::path bin;      // empty unless a stand-in is installed: first on the search path
  const fs::path log;      // STANDIN_DIR, for a stand-in's records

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

}  // namespace tsg::e2e
