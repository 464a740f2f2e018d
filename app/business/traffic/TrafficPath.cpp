#include "app/business/traffic/TrafficPath.h"

#include <filesystem>
#include <system_error>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/SDStorage.h"
#include "app/config/PathConfine.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

bool isSeparatorOrControl(unsigned char c) {
    return c == '/' || c == '\\' || c < 0x20 || c == 0x7F;
}

}  // namespace

bool makePathComponent(const std::string& text, std::string& out) {
    out.clear();
    if (text == "." || text == "..") {
        APP_WARN("appwarn path component [%s] refused\n", text.c_str());
        return false;
    }
    out.reserve(text.size());
    for (char ch : text) out += isSeparatorOrControl(static_cast<unsigned char>(ch)) ? '_' : ch;
    return true;
}

bool isPlainPathComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name)
        if (isSeparatorOrControl(static_cast<unsigned char>(ch))) return false;
    return true;
}

bool checkPathLength(const std::string& path, const char* what) {
    if (path.size() <= trafficPathMaxLength) return true;
    APP_WARN("appwarn %s path of %zu characters refused (at most %d): %s\n", what, path.size(),
             static_cast<int>(trafficPathMaxLength), path.c_str());
    return false;
}

bool resolveInsideSdCard(const std::string& path, std::string& resolved) {
    resolved.clear();
    std::string mount;
    if (path.empty() || !CSDStorage::instance()->getSDcard(mount) || mount.empty()) return false;
    return resolveInside(kv::cameraPath(mount), kv::cameraPath(path), resolved);
}

bool removeInsideSdCard(const std::string& path) {
    std::string resolved;
    if (!resolveInsideSdCard(path, resolved)) {
        APP_WARN("appwarn [%s] is not inside the SD card, not removed\n", path.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::remove_all(resolved, ec);  // a link is removed itself
    return !ec;
}

}  // namespace Intelli
}  // namespace Zorvan
