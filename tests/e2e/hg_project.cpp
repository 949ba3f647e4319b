// The real Mercurial working copy fixture.

#include "hg_project.h"

#include <algorithm>
#include <stdexcept>

namespace tsg::e2e {

namespace {

// An empty value enables an extension that ships with or is installed for hg. The username is
// needed because a commit without one can abort.
constexpr std::string_view hgrc = "[extensions]\nevolve =\n[ui]\nusername = test <t@example.com>\n";
// With noEmit tsc writes no JavaScript files, which addremove would otherwise commit. Strictness
// is off here, so it has to come from the command line.
constexpr std::string_view tsconfigJson =
    R"({"compilerOptions":{"strict":false,"noEmit":true},"include":["*.ts"]})"
    "\n";

}  // namespace

HgProject::HgProject() : HgProject(std::string_view{}) {}

// The paths are set in the header's order, starting from tmp_. The hgrc file and the directories
// must exist before hg init, which runs in root with the environment from env().
HgProject::HgProject(std::string_view typescriptVersion)
    : root(tmp_.path() / "repo"),
      project(root / "zemba" / "tovrel"),
      bin(tmp_.path() / "bin"),
      log(tmp_.path() / "log"),
      compilerBin(typescriptVersion.empty() ? fs::path() : typescriptBin(typescriptVersion)) {
  if (!compilerBin.empty() && !fs::exists(compilerBin / "tsc"))
    throw std::runtime_error("no TypeScript " + std::string(typescriptVersion) + " in " +
                             compilerBin.string() + ": run scripts/install-test-deps");
  writeFile(tmp_.path() / "hgrc", hgrc);
  fs::create_directories(tmp_.path() / "home");
  fs::create_directories(bin);
  fs::create_directories(log);
  // Creates root on the way, the directory hg starts in.
  fs::create_directories(project);
  hg({"init"});
  writeFile(project / "package.json", packageJsonWithTsc);
  writeFile(project / "tsconfig.json", tsconfigJson);
}

void HgProject::writeProjectFile(std::string_view name, std::string_view content) {
  writeFile(project / name, content);
}

// Needs a change to commit: with the same source and no other edits hg exits with 1, and hg()
// throws.
void HgProject::commitSource(std::string_view source, std::string_view message) {
  writeFile(project / "a.ts", source);
  hg({"addremove", "-q"});
  hg({"commit", "-m", std::string(message)});
}

std::string HgProject::currentNode() const {
  return hg({"log", "-r", ".", "-T", "{node}"}).out;
}

// Works once per project, as create_symlink throws when bin/yarn already exists.
void HgProject::useStandInYarn(std::string_view script) {
  fs::create_symlink(fs::path(TSG_TEST_SUPPORT_DIR) / script, bin / "yarn");
}

std::vector<std::string> HgProject::env() const {
  // npm's global prefix decides whether yarn and tsc sit in /usr/bin or /usr/local/bin.
  std::string compilerFirst = compilerBin.empty() ? "" : compilerBin.string() + ":";
  return {"PATH=" + bin.string() + ":" + compilerFirst + "/usr/local/bin:/usr/bin:/bin",
          "HOME=" + (tmp_.path() / "home").string(), "HGRCPATH=" + (tmp_.path() / "hgrc").string(),
          "STANDIN_DIR=" + log.string()};
}

RunPlan HgProject::checkPlan(const fs::path& cwd) const {
  RunPlan plan;
  plan.program = TSG_BINARY;
  plan.cwd = cwd.string();
  plan.env = env();
  return plan;
}

RunResult HgProject::hg(const std::vector<std::string>& args) const {
  RunPlan plan;
  // An absolute path, so nothing in bin can take the place of hg.
  plan.program = "/usr/bin/hg";
  plan.argv = std::vector<std::string>{"hg"};
  plan.argv->insert(plan.argv->end(), args.begin(), args.end());
  plan.cwd = root.string();
  plan.env = env();
  RunResult result = runBinary(plan);
  if (!result.exitedWith(0)) throw std::runtime_error("hg failed: " + result.describe());
  return result;
}

std::vector<std::string> typescriptVersions() {
  std::vector<std::string> versions;
  std::string_view list = TSG_TYPESCRIPT_VERSIONS;
  while (!list.empty()) {
    // For "5.4,5.5" the comma is at 3, and removing 4 characters leaves "5.5". There find gives
    // npos, which min turns into the size 3, and the second min keeps remove_prefix within the
    // list. An empty list gives no versions.
    std::size_t comma = std::min(list.find(','), list.size());
    versions.emplace_back(list.substr(0, comma));
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return versions;
}

fs::path typescriptBin(std::string_view version) {
  return fs::path(TSG_COMPILERS_DIR) / ("typescript-" + std::string(version)) / "node_modules" /
         ".bin";
}

}  // namespace tsg::e2e
