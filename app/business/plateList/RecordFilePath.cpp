#include "app/business/plateList/RecordFilePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "app/config/PathConfine.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char kDataArea[] = "/mnt/appdata";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool hasParentComponent(const std::string& path) {
    for (size_t start = 0;;) {
        size_t slash = path.find('/', start);
        if (path.compare(start, slash == std::string::npos ? std::string::npos : slash - start,
                         "..") == 0)
            return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

}  // namespace

bool hasRecordFileExtension(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = lower(base.substr(dot + 1));
    return extension == "csv" || extension == "backup";
}

bool resolveDataAreaPath(const std::string& path, std::string& resolved) {
    resolved.clear();
    const std::string area = std::string(kDataArea) + "/";
    if (path.compare(0, area.size(), area) != 0 || hasParentComponent(path) ||
        path.find('\\') != std::string::npos)
        return false;
    return resolveInside(kv::cameraPath(kDataArea), kv::cameraPath(path), resolved);
}

bool resolveRecordFile(const std::string& path, std::string& resolved) {
    resolved.clear();
    std::string inside;
    if (!hasRecordFileExtension(path) || !resolveDataAreaPath(path, inside)) return false;
    struct stat st;
    if (::lstat(inside.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    resolved = inside;
    return true;
}

bool readWholeFile(const std::string& resolved, size_t maxBytes, std::string& out) {
    out.clear();
    // Not blocking: a pipe or a device under the name is opened at once and then refused.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) <= maxBytes;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < out.size()) {
            ssize_t n = ::read(fd, &out[done], out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

bool writeWholeFile(const std::string& resolved, const std::string& data) {
    const int fd =
        ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

}  // namespace Intelli
}  // namespace Zorvan
