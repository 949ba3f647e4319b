// The stand-in repository fixture and the reading of what the stand-ins recorded.

#include "stand_in_repo.h"

#include <sstream>

namespace tsg::e2e {

std::vector<std::string> completeRunCalls() {
  return {std::string(yarnCall), std::string(hgPrevCall), std::string(yarnCall),
          std::string(hgNextCall)};
}

// The paths build on tmp_, and project on root, so the class must declare them in that order.
StandInRepo::StandInRepo()
    : root(tmp_.path() / "repo"),
      project(root / "zemba" / "tovrel"),
      bin(tmp_.path() / "bin"),
      log(tmp_.path() / "log") {
  fs::create_directories(root / ".hg");
  fs::create_directories(project);
  fs::create_directories(bin);
  fs::create_directories(log);
  fs::create_directories(tmp_.path() / "home");
  useYarn("yarn-print");
  useHg("hg-record");
}

void StandInRepo::install(std::string_view name, std::string_view script) {
  fs::path link = bin / name;
  // create_symlink fails on an existing name, so the old link goes first; this lets a test replace
  // the constructor's defaults.
  fs::remove(link);
  fs::create_symlink(fs::path(TSG_TEST_SUPPORT_DIR) / script, link);
}

void StandInRepo::useYarn(std::string_view script) {
  install("yarn", script);
}
void StandInRepo::useHg(std::string_view script) {
  install("hg", script);
}
void StandInRepo::removeFromBin(std::string_view name) {
  fs::remove(bin / name);
}

// For example, exitsWith("hg", "prev", 1) writes "1" to hg.prev.status.
void StandInRepo::prepare(std::string_view program, std::string_view key, std::string_view what,
                          std::string_view content) {
  writeFile(log / (std::string(program) + "." + std::string(key) + "." + std::string(what)),
            content);
}

void StandInRepo::writes(std::string_view program, std::string_view key, std::string_view out,
                         std::string_view err) {
  prepare(program, key, "out", out);
  // Without error text no err file is written, whereas the out file is written even when empty.
  if (!err.empty()) prepare(program, key, "err", err);
}

void StandInRepo::exitsWith(std::string_view program, std::string_view key, int status) {
  prepare(program, key, "status", std::to_string(status));
}

void StandInRepo::runs(std::string_view program, std::string_view key, std::string_view shellCode) {
  prepare(program, key, "sh", shellCode);
}

std::string StandInRepo::searchPath() const {
  return bin.string() + ":/usr/bin:/bin";
}

// This is the whole environment: nothing is inherited from the test process.
std::vector<std::string> StandInRepo::env(const std::string& searchPath) const {
  return {"PATH=" + searchPath, "HOME=" + (tmp_.path() / "home").string(),
          "STANDIN_DIR=" + log.string()};
}

RunPlan StandInRepo::checkPlan() const {
  RunPlan plan;
  plan.program = TSG_BINARY;
  plan.cwd = project.string();
  plan.env = env();
  return plan;
}

std::vector<std::string> StandInRepo::calls() const {
  return readLines(log / "calls");
}

fs::path StandInRepo::recordFile(std::string_view program, int call, std::string_view what) const {
  return log / (std::string(program) + "." + std::to_string(call) + "." + std::string(what));
}

std::string StandInRepo::record(std::string_view program, int call, std::string_view what) const {
  return readFile(recordFile(program, call, what));
}

fs::path StandInRepo::signalsFile(std::string_view program) const {
  return log / (std::string(program) + ".signals");
}

fs::path StandInRepo::readyFile(std::string_view program) const {
  return log / (std::string(program) + ".ready");
}

std::map<int, std::string> inheritedDescriptors(std::string_view listing) {
  std::map<int, std::string> descriptors;
  std::istringstream lines{std::string(listing)};
  const std::string arrow = " -> ";
  for (std::string line; std::getline(lines, line);) {
    std::size_t at = line.find(arrow);
    if (at == std::string::npos) continue;  // the "total" line
    // Finds the space before the number: in a line ending "3 -> /dev/null" it yields 3. If there
    // is no such space, npos + 1 wraps to 0 and the number is read from the start of the line.
    std::size_t nameStart = line.rfind(' ', at - 1) + 1;
    int fd = std::stoi(line.substr(nameStart, at - nameStart));
    std::string target = line.substr(at + arrow.size());
    // Bash keeps the script it runs open on descriptor 255. It is dropped only if it points into
    // the support directory, so any other file on 255 is still listed.
    bool shellScript = fd == 255 && target.starts_with(TSG_TEST_SUPPORT_DIR "/");
    if (!shellScript) descriptors[fd] = target;
  }
  return descriptors;
}

}  // namespace tsg::e2e
