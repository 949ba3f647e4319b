// The real Mercurial working copy fixture.

#include "hg_project.h"

#include <stdexcept>

namespace tsg::e2e {

namespace {

constexpr std::string_view hgrc = "[extensions]\nevolve =\n[ui]\nusername = test <t@example.com>\n";
constexpr std::string_view packageJson =
    R"({"name":"t","version":"1.0.0","private":true,"scripts":{"tsc":"tsc"}})"
    "\n";
constexpr std::string_view tsconfigJson =
    R"({"compilerOptions":{"strict":false,"noEmit":true},"include":["*.ts"]})"
    "\n";

}  // namespace

HgProject::HgProject()
    : root(tmp_.path() / "repo"),
      project(root / "zemba" / "tovrel"),
      bin(tmp_.path() / "bin"),
      log(tmp_.path() / "log") {
  writeFile(tmp_.path() / "hgrc", hgrc);
  fs::create_directories(tmp_.path() / "home");
  fs::create_directories(bin);
  fs::create_directories(log);
  fs::create_directories(project);
  hg({"init"});
  writeFile(project / "package.json", packageJson);
  writeFile(project / "tsconfig.json", tsconfigJson);
}

void HgProject::commitSource(std::string_view source, std::string_view message) {
  writeFile(project / "a.ts", source);
  hg({"addremove", "-q"});
  hg({"commit", "-m", std::string(message)});
}

std::string HgProject::currentNode() const {
  return hg({"log", "-r", ".", "-T", "{node}"}).out;
}

void HgProject::useStandInYarn(std::string_view script) {
  fs::create_symlink(fs::path(TSG_TEST_SUPPORT_DIR) / script, bin / "yarn");
}

std::vector<std::string> HgProject::env() const {
  // npm's global prefix decides whether yarn and tsc sit in /usr/bin or /usr/local/bin.
  return {"PATH=" + bin.string() + ":/usr/local/bin:/usr/bin:/bin",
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
  plan.program = "/usr/bin/hg";
  plan.argv = std::vector<std::string>{"hg"};
  plan.argv->insert(plan.argv->end(), args.begin(), args.end());
  plan.cwd = root.string();
  plan.env = env();
  RunResult result = runBinary(plan);
  if (!result.exitedWith(0)) throw std::runtime_error("hg failed: " + result.describe());
  return result;
}

}  // namespace tsg::e2e
