/*
 * Writes files through POSIX calls and turns each failure into a text with the path and the
 * system's message. writeWholeFile and appendLine only return that text; the OrSay pair calls
 * them, prints the first failure of a path and counts the later ones. The counts sit in one map
 * for the whole process, guarded by a mutex, which unwrittenFiles copies out and
 * forgetUnwrittenFiles empties.
 */
#include "platform/scenario/OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kv::scenario {

namespace {

std::string because(const std::string& path, int error) {
    return path + " (" + std::strerror(error) + ")";
}

// Writes all of [data, data + size) at the file's current end; false with errno on a short write.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // write may take fewer bytes than offered: of 100 it may take 60, and the next turn offers
        // the other 40.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 does not set errno, and callers read errno for the reason.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

struct Unwritten {
    std::mutex mutex;
    std::map<std::string, uint32_t> files;
};

Unwritten& unwritten() {
    // Never deleted, so code that still runs during exit finds the map and its mutex alive.
    static Unwritten* u = new Unwritten;  // written to until the process's last moment
    return *u;
}

// Counts the failure; true the first time for this path.
bool noteUnwritten(const std::string& path) {
    Unwritten& u = unwritten();
    std::lock_guard<std::mutex> lock(u.mutex);
    // A new path starts at 0: the first failure returns true and stores 1, the second returns
    // false and stores 2.
    return u.files[path]++ == 0;
}

}  // namespace

bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
    // The part file lies in the same folder as the target, so the rename stays within one
    // directory and replaces the old file in one step.
    const std::string part = path + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = because(path, errno);
        return false;
    }
    bool ok = writeAll(fd, static_cast<const char*>(data), size);
    // errno is saved at once because close and unlink below may overwrite it.
    int why = ok ? 0 : errno;
    // close can be the first call to report a failed write; an earlier reason is kept when there
    // is one.
    if (::close(fd) != 0 && ok) ok = false, why = errno;
    if (ok && ::rename(part.c_str(), path.c_str()) != 0) ok = false, why = errno;
    if (!ok) {
        ::unlink(part.c_str());
        error = because(path, why);
    }
    return ok;
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string& error) {
    return writeWholeFile(path, text.data(), text.size(), error);
}

bool appendLine(const std::string& path, const std::string& line, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = because(path, errno);
        return false;
    }
    struct stat before {};
    // Without a known size nothing is cut: `before` would still hold 0, and truncating to that
    // would empty the file.
    const bool sized = ::fstat(fd, &before) == 0;
    bool ok = writeAll(fd, line.data(), line.size());
    int why = ok ? 0 : errno;
    if (!ok && sized) {
        // Taken back when the file system lets it; else the reader drops an unreadable last line.
        const int cut = ::ftruncate(fd, before.st_size);
        (void)cut;
    }
    if (::close(fd) != 0 && ok) ok = false, why = errno;
    if (!ok) error = because(path, why);
    return ok;
}

bool writeWholeFileOrSay(const char* who, const std::string& path, const void* data, size_t size) {
    std::string error;
    if (writeWholeFile(path, data, size, error)) return true;
    // noteUnwritten must run on every failure, printed or not, since it also does the counting.
    if (noteUnwritten(path))
        std::fprintf(stderr, "%s: error: %s could not be written: it is left out\n", who,
                     error.c_str());
    return false;
}

bool appendLineOrSay(const char* who, const std::string& path, const std::string& line) {
    std::string error;
    if (appendLine(path, line, error)) return true;
    if (noteUnwritten(path))
        std::fprintf(stderr,
                     "%s: error: a line of %s could not be written: it is left out (the lines of "
                     "this file that are lost are counted in the exit report)\n",
                     who, error.c_str());
    return false;
}

std::map<std::string, uint32_t> unwrittenFiles() {
    Unwritten& u = unwritten();
    // The map is copied under the lock, so the caller can walk its copy while other threads note
    // failures.
    std::lock_guard<std::mutex> lock(u.mutex);
    return u.files;
}

void forgetUnwrittenFiles() {
    Unwritten& u = unwritten();
    std::lock_guard<std::mutex> lock(u.mutex);
    u.files.clear();
}

}  // namespace kv::scenario
