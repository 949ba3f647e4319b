// The directory test of the repository-root search, exposed so it can be checked on its
// own; findRepoRoot and canonicalProjectDir are declared in check.h.
#pragma once

#include "path.h"

namespace tsg {

// The marker whose presence as a directory makes a candidate the repository root.
const PathValue& hgDirName();

// Whether path names a directory, symbolic links followed. Any failure to inspect it
// (missing, not searchable, a link loop, ...) is a plain "no", never a failure.
bool isDirectory(const PathValue& path);

}  // namespace tsg
