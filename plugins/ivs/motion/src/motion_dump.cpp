#include "plugins/ivs/motion/src/motion_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/path/CameraPath.h"
#include "plugins/ivs/motion/src/md_inner.h"

namespace kvmotion {

int dumpMakeDir(const char* path) {
    if (!path || !*path) return ZVIVS_MOTION_EFAIL;
    const std::string dir = kv::cameraPath(path);
    // Missing parents are made too; only the directory itself must not be a link.
    for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
        mkdir(dir.substr(0, at).c_str(), 0700);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        MD_LOGE("%s return error! code:%d\n", "mkdir(path, 0700)", ZVIVS_MOTION_EFAIL);
        return ZVIVS_MOTION_EFAIL;
    }
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        MD_LOGE("%s return error! code:%d\n", "lstat(path) is a directory", ZVIVS_MOTION_EFAIL);
        return ZVIVS_MOTION_EFAIL;
    }
    return 0;
}

int dumpGrey(const char* path, const void* data, int32_t width, int32_t height, int32_t stride) {
    if (!data || width <= 0 || height <= 0 || stride < width) return ZVIVS_MOTION_EFAIL;
    const std::string file = kv::cameraPath(path);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        MD_LOGE("cannot open bin file\n");
        return ZVIVS_MOTION_EFAIL;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int rc = 0;
    for (int32_t y = 0; y < height && rc == 0; ++y) {
        const uint8_t* row = p + static_cast<size_t>(y) * stride;
        size_t left = static_cast<size_t>(width);
        while (left > 0) {
            const ssize_t n = write(fd, row, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                rc = ZVIVS_MOTION_EFAIL;
                break;
            }
            row += n;
            left -= static_cast<size_t>(n);
        }
    }
    close(fd);
    return rc;
}

}  // namespace kvmotion
