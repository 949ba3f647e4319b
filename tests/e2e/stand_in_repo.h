// A throwaway repository for runs against stand-ins of yarn and hg: <tmp>/repo with ".hg"
// and zemba/tovrel, a bin directory that puts the chosen stand-ins first on the search
// path, and the directory where the stand-ins record their calls (see support/standin.sh).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "run_binary.h"
#include "temp_dir.h"

namespace tsg::e2e {

// Call records as support/standin.sh writes them.
inline constexpr std::string_view yarnCall = "yarn [run] [tsc] [--strict]";
inline constexpr std::string_view hgPrevCall = "hg [prev]";
inline constexpr std::string_view hgNextCall = "hg [next]";
std::vector<std::string> completeRunCalls();

class StandInRepo {
  TempDir tmp_;  // first: the paths below are made from it

 public:
  // Starts with yarn-print and hg-record, which write nothing unless told to.
  StandInRepo();

  const fs::path& tmp() const { return tmp_.path(); }
  const fs::path root;     // holds .hg
  const fs::path project;  // root/zemba/tovrel
  const fs::path bin;      // the stand-ins, first on the search path
  const fs::path log;      // STANDIN_DIR

  // Installs tests/support/<script> in bin under the name yarn or hg.
  void useYarn(std::string_view script);
  void useHg(std::string_view script);
  void removeFromBin(std::string_view name);
  // What a stand-in does for a key: yarn's call number (1 or 2) or hg's argument.
  void writes(std::string_view program, std::string_view key, std::string_view out,
              std::string_view err = {});
  void exitsWith(std::string_view program, std::string_view key, int status);
  void runs(std::string_view program, std::string_view key, std::string_view shellCode);
  void yarnWrites(int call, std::string_view out) { writes("yarn", std::to_string(call), out); }

  std::string searchPath() const;  // bin, then /usr/bin:/bin
  std::vector<std::string> env(const std::string& searchPath) const;
  std::vector<std::string> env() const { return env(searchPath()); }
  // The built binary, started by its path in the project directory with env().
  RunPlan checkPlan() const;

  std::vector<std::string> calls() const;
  // A record of the n-th call of a stand-in: "cwd", "fds" or "stdin".
  fs::path recordFile(std::string_view program, int call, std::string_view what) const;
  std::string record(std::string_view program, int call, std::string_view what) const;
  fs::path signalsFile(std::string_view program) const;
  fs::path readyFile(std::string_view program) const;

 private:
  void install(std::string_view name, std::string_view script);
  void prepare(std::string_view program, std::string_view key, std::string_view what,
               std::string_view content);
};

// Descriptor number to link target, from an `ls -l /proc/<pid>/fd` listing, leaving out
// the descriptor a shell keeps on the script it runs (a file of the support directory).
std::map<int, std::string> inheritedDescriptors(std::string_view listing);

}  // namespace tsg::e2e
