#include "platform/path/CameraPath.h"

#include <cstring>
#include <vector>

#include "platform/path/Environment.h"

namespace kv {

namespace {

// The root is read on every call, so a test that sets a new root sees it at once; the read holds
// the environment lock, as paths are resolved on every thread while workflows set variables.
std::string rootFromEnvironment() {
    std::string r;
    if (!environmentValue("KESTRAVO_ROOT", &r)) return {};
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

// Lexical normalisation inside the root: "." is dropped, ".." removes one component but never
// the root itself.
void appendNormalised(std::vector<std::string_view>& parts, std::string_view path) {
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
}

}  // namespace

std::string cameraRoot() {
    return rootFromEnvironment();
}

std::string cameraPath(std::string_view path) {
    const std::string rootText = rootFromEnvironment();
    std::string_view root = rootText;
    if (root.empty()) return std::string(path);
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/') {
        return std::string(path);
    }
    if (path == root) return std::string(path);

    std::vector<std::string_view> parts;
    if (path.empty() || path.front() != '/') parts.push_back("app");
    appendNormalised(parts, path);

    std::string out(root == "/" ? "" : root);
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    if (parts.empty()) out += '/';
    // Keep a trailing slash: callers build directory prefixes with it.
    if (!path.empty() && path.back() == '/' && out.back() != '/') out += '/';
    return out;
}

}  // namespace kv

extern "C" char* kv_camera_path(const char* path, char* out, size_t cap) {
    if (path == nullptr || out == nullptr) return nullptr;
    std::string resolved = kv::cameraPath(path);
    if (resolved.size() + 1 > cap) return nullptr;
    std::memcpy(out, resolved.c_str(), resolved.size() + 1);
    return out;
}
