#include "app/infra/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"

namespace Zorvan {
namespace Infra {

namespace {
FileDefaultOpt* g_fileSystem = nullptr;

void destroyFileSystem() {
    delete g_fileSystem;
    g_fileSystem = nullptr;
}
}  // namespace

FileDefaultOpt* FileDefaultOpt::instance() {
    if (g_fileSystem == nullptr) {
        static CMutex creation;
        CGuard guard(creation);
        if (g_fileSystem == nullptr) {
            g_fileSystem = new FileDefaultOpt();
            if (std::atexit(destroyFileSystem) != 0) INFRA_INFO("atexit failed!\n");
        }
    }
    return g_fileSystem;
}

FILE* FileDefaultOpt::fopen(const char* path, const char* mode) {
    INFRA_ASSERT(mode != NULL);
    size_t len = std::strlen(mode);
    INFRA_ASSERT(len > 0);
    bool r = std::strchr(mode, 'r') != nullptr;
    bool plus = std::strchr(mode, '+') != nullptr;
    bool a = std::strchr(mode, 'a') != nullptr;
    bool w = std::strchr(mode, 'w') != nullptr;
    int flags = 0;
    if (!r) flags |= O_CREAT;
    if (plus)
        flags |= O_RDWR;
    else if (!r && (w || a))
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (a) flags |= O_APPEND;
    if (w) flags |= O_TRUNC;
    if (std::strchr(mode, 'e') != nullptr) flags |= O_CLOEXEC;
    std::string streamMode = mode;
    size_t direct = streamMode.find('d');
    if (direct != std::string::npos) {
        flags |= O_DIRECT;
        streamMode.erase(direct, 1);
    }
    int fd = ::open(path, flags, 0666);
    if (fd < 0) {
        INFRA_WARN("this:%p _open get error, errno:%d, errmsg:%s\n", static_cast<void*>(this),
                   errno, std::strerror(errno));
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, streamMode.c_str());
    if (stream == nullptr) {
        INFRA_WARN("this:%p _fdopen get error, errno:%d, errmsg:%s\n", static_cast<void*>(this),
                   errno, std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    if (direct != std::string::npos)
        ::setvbuf(stream, nullptr, _IONBF, 0);
    else
        ::setvbuf(stream, nullptr, _IOFBF, 16384);
    return stream;
}

void FileDefaultOpt::fclose(FILE* stream) {
    if (stream != nullptr) ::fclose(stream);
}

size_t FileDefaultOpt::fread(void* buffer, size_t size, size_t count, FILE* stream) {
    ::clearerr(stream);
    size_t n = ::fread(buffer, size, count, stream);
    if (::ferror(stream))
        INFRA_WARN(
            "this:%p fread failed or file is ending, expected:%lu, actual:%lu, errno:%d, "
            "errmsg:%s\n",
            static_cast<void*>(this), static_cast<unsigned long>(count),
            static_cast<unsigned long>(n), errno, std::strerror(errno));
    return n;
}

size_t FileDefaultOpt::fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    ::clearerr(stream);
    size_t n = ::fwrite(data, size, count, stream);
    if (::ferror(stream))
        INFRA_WARN("this:%p fwrite failed, expected:%lu, actual:%lu, errno:%d, errmsg:%s\n",
                   static_cast<void*>(this), static_cast<unsigned long>(count),
                   static_cast<unsigned long>(n), errno, std::strerror(errno));
    return n;
}

int FileDefaultOpt::fflush(FILE* stream) {
    ::fflush(stream);
    return ::fsync(::fileno(stream));
}

int FileDefaultOpt::fseek(FILE* stream, long offset, int whence) {
    return ::fseek(stream, offset, whence);
}

long FileDefaultOpt::ftell(FILE* stream) {
    return ::ftell(stream);
}

char* FileDefaultOpt::fgets(char* buffer, int size, FILE* stream) {
    ::clearerr(stream);
    char* line = ::fgets(buffer, size, stream);
    if (line == nullptr && ::ferror(stream))
        INFRA_WARN("this:%p fgets failed, errno:%d, errmsg:%s\n", static_cast<void*>(this), errno,
                   std::strerror(errno));
    return line;
}

int FileDefaultOpt::fputs(const char* text, FILE* stream) {
    int ret = ::fputs(text, stream);
    if (ret == EOF)
        INFRA_WARN("this:%p fputs failed, errno:%d, errmsg:%s\n", static_cast<void*>(this), errno,
                   std::strerror(errno));
    return ret;
}

int FileDefaultOpt::rename(const char* from, const char* to) {
    int ret = ::rename(from, to);
    if (ret == -1)
        INFRA_WARN("this:%p rename failed, errno:%d, errmsg:%s\n", static_cast<void*>(this), errno,
                   std::strerror(errno));
    return ret;
}

int FileDefaultOpt::remove(const char* path) {
    int ret = ::remove(path);
    if (ret == -1 && errno != ENOENT)
        INFRA_WARN("this:%p remove failed, errno:%d, errmsg:%s\n", static_cast<void*>(this), errno,
                   std::strerror(errno));
    return ret;
}

long FileDefaultOpt::findfirst(const char* pattern, FileInfo& info) {
    if (pattern == nullptr || pattern[0] == '\0') return -1;
    char directory[1024];
    std::strncpy(directory, pattern, sizeof directory - 1);
    directory[sizeof directory - 1] = '\0';
    size_t len = std::strlen(directory);
    if (len > 0 && directory[len - 1] == '*') directory[len - 1] = '\0';
    DIR* dir = ::opendir(directory);
    if (dir == nullptr) {
        INFRA_WARN("this:%p opendir failed, errno:%d, errmsg:%s\n", static_cast<void*>(this), errno,
                   std::strerror(errno));
        return -1;
    }
    long handle = reinterpret_cast<long>(dir);
    if (findnext(handle, info) != 0) {
        ::closedir(dir);
        return -1;
    }
    return handle;
}

int FileDefaultOpt::findnext(long handle, FileInfo& info) {
    if (handle == -1 || handle == 0) return -1;
    DIR* dir = reinterpret_cast<DIR*>(handle);
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) return -1;
    std::string full = std::string(info.name) + "/" + entry->d_name;
    struct ::stat st;
    if (::stat(full.c_str(), &st) != 0) {
        INFRA_ERROR("this:%p FileDefaultOpt::findnext, stat failed ,err:%s\n",
                    static_cast<void*>(this), std::strerror(errno));
        return -1;
    }
    std::strncpy(info.name, entry->d_name, sizeof info.name - 1);
    info.name[sizeof info.name - 1] = '\0';
    info.size = static_cast<uint64_t>(st.st_size);
    info.mtime = static_cast<uint64_t>(st.st_mtime);
    info.atime = static_cast<uint64_t>(st.st_atime);
    info.ctime = static_cast<uint64_t>(st.st_ctime);
    uint16_t attrib = 0;
    if (S_ISDIR(st.st_mode)) attrib |= 0x10;
    if ((st.st_mode & S_IWUSR) == 0) attrib |= 0x01;
    info.attrib = attrib;
    return 0;
}

int FileDefaultOpt::findclose(long handle) {
    if (handle == -1 || handle == 0) return -1;
    ::closedir(reinterpret_cast<DIR*>(handle));
    return 0;
}

int FileDefaultOpt::mkdir(const char* path) {
    int ret = ::mkdir(path, 0777);
    if (ret == -1 && errno != EEXIST)
        INFRA_WARN("this:%p mkdir failed, errno:%d, errmsg:%s\n", static_cast<void*>(this), errno,
                   std::strerror(errno));
    return ret;
}

int FileDefaultOpt::rmdir(const char* path) {
    int ret = ::rmdir(path);
    if (ret == -1)
        INFRA_WARN("this:%p rmdir failed, errno:%d, errmsg:%s\n", static_cast<void*>(this), errno,
                   std::strerror(errno));
    return ret;
}

int FileDefaultOpt::statfs(const char* path, uint64_t* available, uint64_t* total, uint64_t* free) {
    if (available) *available = 0;
    if (total) *total = 0;
    if (free) *free = 0;
    struct statvfs st;
    if (::statvfs(path, &st) != 0) {
        INFRA_WARN("this:%p statfs failed, errno:%d, errmsg:%s\n", static_cast<void*>(this), errno,
                   std::strerror(errno));
        return -1;
    }
    uint64_t block = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    if (available) *available = block * st.f_bavail;
    if (total) *total = block * st.f_blocks;
    if (free) *free = block * st.f_bfree;
    return 0;
}

int FileDefaultOpt::access(const char* path, int mode) {
    return ::access(path, mode);
}

int FileDefaultOpt::stat(const char* path, FileInfo& info) {
    struct ::stat st;
    if (::stat(path, &st) != 0) {
        INFRA_WARN("this:%p stat failed, errno:%d, errmsg:%s\n", static_cast<void*>(this), errno,
                   std::strerror(errno));
        return -1;
    }
    std::strncpy(info.name, path, sizeof info.name - 1);
    info.name[sizeof info.name - 1] = '\0';
    info.attrib = static_cast<uint16_t>(st.st_mode & 0xFFFF);
    info.ctime = static_cast<uint64_t>(st.st_ctime);
    info.atime = static_cast<uint64_t>(st.st_atime);
    info.mtime = static_cast<uint64_t>(st.st_mtime);
    info.size = static_cast<uint64_t>(st.st_size);
    return 0;
}

ssize_t FileDefaultOpt::writev(int fd, const struct iovec* vectors, int count) {
    return ::writev(fd, vectors, count);
}

int FileDefaultOpt::fseeko(FILE* stream, int64_t offset, int whence) {
    return ::fseeko(stream, static_cast<off_t>(offset), whence);
}

int64_t FileDefaultOpt::ftello(FILE* stream) {
    return ::ftello(stream);
}

ssize_t FileDefaultOpt::writev(FILE* stream, const struct iovec* vectors, int count) {
    ::fflush(stream);  // keep the stream's buffered bytes ahead of the vectors
    return ::writev(::fileno(stream), vectors, count);
}

bool FileDefaultOpt::setvbuf(FILE* stream, char* buffer, int mode, size_t size) {
    if (::setvbuf(stream, buffer, mode, size) != 0) {
        INFRA_WARN("FileDefaultOpt::setvbuf failed\n");
        return false;
    }
    return true;
}

bool FileDefaultOpt::fallocate(FILE* stream, int mode, int64_t offset, int64_t length) {
    int fd = ::fileno(stream);
    if (fd < 0) {
        INFRA_ERROR("fileno failed, errno:%d, errmesg:%s\n", errno, std::strerror(errno));
        return false;
    }
    if (::fallocate(fd, mode, static_cast<off_t>(offset), static_cast<off_t>(length)) != 0) {
        INFRA_ERROR("fallocate failed, errno:%d, errmesg:%s\n", errno, std::strerror(errno));
        return false;
    }
    return true;
}

bool FileDefaultOpt::fstat(FILE* stream, FileStatus& status) {
    int fd = ::fileno(stream);
    if (fd < 0) {
        INFRA_ERROR("::fileno failed, errno:%d, errmesg:%s\n", errno, std::strerror(errno));
        return false;
    }
    struct ::stat st;
    if (::fstat(fd, &st) != 0) {
        INFRA_ERROR("::fstat failed, errno:%d, errmesg:%s\n", errno, std::strerror(errno));
        return false;
    }
    status.allocated = static_cast<uint64_t>(st.st_blocks) * 512;
    status.size = static_cast<uint64_t>(st.st_size);
    status.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

}  // namespace Infra
}  // namespace Zorvan
