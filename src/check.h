// The run result of one compiler run and the interfaces of the check's steps, in the
// order the driver calls them. Each step is implemented in the file named beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "path.h"

namespace tsg {

// One line of the compiler's standard output that holds ": error TS", without its
// newline. A view into the run's captured output, which outlives it.
using ErrorLine = std::string_view;

struct TSCResult {
  std::int64_t numErrors = 0;     // always errors.size()
  std::vector<ErrorLine> errors;  // in the order the compiler wrote them
  // Keeps alive the captured output that `errors` views.
  std::shared_ptr<const void> storage;
};

// repo_root.cpp: the nearest ancestor of the working directory that holds a ".hg"
// directory, the working directory itself (emptyPath) tried last.
std::optional<PathValue> findRepoRoot(const std::vector<PathValue>& components);
[[noreturn]] void failNoProjectLocation();
// repo_root.cpp: root/zemba/tovrel resolved to its canonical absolute form.
PathValue canonicalProjectDir(const PathValue& repoRoot);

// Which revision a compiler run is for, as a failure names it.
enum class Revision { Current, Previous };
std::string_view revisionName(Revision revision);

// compiler_run.cpp: enters projectDir and runs "yarn run tsc --strict" there.
TSCResult runTSC(const PathValue& projectDir, Revision revision);

// checkout.cpp: runs "hg" with args in the working directory; fails unless it exits 0.
void runCheckout(std::span<const std::string_view> args);

// verdict.cpp: writes the pass line or the regression report; never returns.
[[noreturn]] void compareResults(const TSCResult& current, const TSCResult& previous);

}  // namespace tsg
