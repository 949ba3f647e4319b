// The driver: one straight sequence of steps, from the working directory to the verdict.
// Every run ends in the top-level handler.
#include <string_view>

#include "check.h"
#include "checkout.h"
#include "interrupt.h"
#include "std_streams.h"
#include "top_level.h"

namespace tsg {

namespace {
constexpr std::string_view runCurrentMessage = "Running tsc --strict against current revision.\n";
constexpr std::string_view checkoutPrevMessage = "Checking out hg prev.\n";
constexpr std::string_view runPreviousMessage = "Running tsc --strict against previous revision.\n";
constexpr std::string_view checkoutNextMessage = "Checking out hg next.\n";

// An interrupt that arrives between two steps ends the run before the next one.
void announce(std::string_view message) {
  throwIfInterrupted();
  putStdout(message);
}
}  // namespace

[[noreturn]] void main() {
  // Nothing is written, and the working directory stays as it is, until the project
  // directory is known.
  PathValue workingDirectory = readWorkingDirectory();
  std::optional<PathValue> repoRoot = findRepoRoot(splitComponents(workingDirectory));
  if (!repoRoot) failNoProjectLocation();
  const PathValue projectDir = canonicalProjectDir(*repoRoot);

  announce(runCurrentMessage);
  TSCResult current = runTSC(projectDir, Revision::Current);
  announce(checkoutPrevMessage);
  runCheckout(hgPrevArgs);
  announce(runPreviousMessage);
  TSCResult previous = runTSC(projectDir, Revision::Previous);
  announce(checkoutNextMessage);
  runCheckout(hgNextArgs);
  throwIfInterrupted();
  compareResults(current, previous);
}

}  // namespace tsg

int main(int argc, char** argv) {
  // Arguments are not looked at; argv[0] names the program in a failure line.
  tsg::topLevelHandler(argc > 0 ? argv[0] : nullptr, [] { tsg::main(); });
}
