#include "app/config/ConfigFiles.h"

#include "app/infra/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Zorvan {
namespace Intelli {

bool fileExists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

bool fileReadable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool loadFile(const std::string& path, std::string& text) {
    text.clear();
    Infra::CFile file;
    const uint8_t* data = file.load(path.c_str());
    if (data == nullptr) return false;
    text.assign(reinterpret_cast<const char*>(data), file.getLength());
    file.unload();
    return true;
}

bool storeFile(const std::string& path, const std::string& text, long* written) {
    if (written != nullptr) *written = 0;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (written != nullptr) *written = static_cast<long>(done);
    return done == text.size();
}

}  // namespace Intelli
}  // namespace Zorvan
