// Deletions and writes that a path from outside (a database row, a peer's report, a listing)
// decides are confined to one directory: the path must lie inside it once ".." and the symbolic
// links of its parent are resolved; its last component is never followed, so a link there names
// the link itself.
#pragma once

#include <string>

namespace Zorvan {
namespace Intelli {

// The directory with its links resolved and without a trailing separator; empty when it cannot be
// resolved.
std::string canonicalDirectory(const std::string& dir);

// True with the resolved path when path lies strictly inside root (not root itself, not above it);
// false, resolved empty, otherwise or when either path is empty.
bool resolveInside(const std::string& root, const std::string& path, std::string& resolved);

}  // namespace Intelli
}  // namespace Zorvan
