#include "app/config/PathConfine.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Zorvan {
namespace Intelli {

std::string canonicalDirectory(const std::string& dir) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::path(dir), ec);
    if (ec) return std::string();
    while (!resolved.empty() && !resolved.has_filename() && resolved != resolved.root_path())
        resolved = resolved.parent_path();
    return resolved.string();
}

bool resolveInside(const std::string& root, const std::string& path, std::string& resolved) {
    resolved.clear();
    if (root.empty() || path.empty()) return false;
    const fs::path base = canonicalDirectory(root);
    if (base.empty()) return false;
    std::error_code ec;
    fs::path target = fs::path(path).lexically_normal();
    while (!target.empty() && !target.has_filename()) target = target.parent_path();
    // The parent with its links resolved; the last component itself is never followed.
    const fs::path parent = fs::weakly_canonical(target.parent_path(), ec);
    if (ec || target.filename().empty() || target.filename() == "." || target.filename() == "..")
        return false;
    const fs::path full = parent / target.filename();
    const fs::path relative = full.lexically_relative(base);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return false;
    resolved = full.string();
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
