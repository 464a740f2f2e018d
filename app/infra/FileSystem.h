// The file-system back end behind CFile and CFileFind: an abstract interface and its default
// implementation over the C library's buffered streams and POSIX calls.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <cstdio>

namespace Zorvan {
namespace Infra {

struct FileInfo {
    char name[260];
    // From stat: the low 16 bits of the POSIX mode (0x4000 a directory). From findnext: 0x10 for
    // a directory, plus 0x01 when the owner may not write.
    uint16_t attrib;
    uint64_t ctime;
    uint64_t atime;
    uint64_t mtime;
    uint64_t size;
};

struct FileStatus {
    uint64_t allocated;  // blocks x 512
    uint64_t size;
    uint64_t inode;
};

class IFileSystem {
public:
    virtual ~IFileSystem() {}
    virtual FILE* fopen(const char* path, const char* mode) = 0;
    virtual void fclose(FILE* stream) = 0;
    virtual size_t fread(void* buffer, size_t size, size_t count, FILE* stream) = 0;
    virtual size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) = 0;
    // Flushes the stream and synchronises its descriptor to the device.
    virtual int fflush(FILE* stream) = 0;
    virtual int fseek(FILE* stream, long offset, int whence) = 0;
    virtual long ftell(FILE* stream) = 0;
    virtual char* fgets(char* buffer, int size, FILE* stream) = 0;
    virtual int fputs(const char* text, FILE* stream) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int remove(const char* path) = 0;
    // Handle of a directory search, or -1. On entry of findnext, info.name holds the directory.
    virtual long findfirst(const char* pattern, FileInfo& info) = 0;
    virtual int findnext(long handle, FileInfo& info) = 0;
    virtual int findclose(long handle) = 0;
    virtual int mkdir(const char* path) = 0;
    virtual int rmdir(const char* path) = 0;
    virtual int statfs(const char* path, uint64_t* available, uint64_t* total, uint64_t* free) = 0;
    virtual int access(const char* path, int mode) = 0;
    virtual int stat(const char* path, FileInfo& info) = 0;
    virtual ssize_t writev(int fd, const struct iovec* vectors, int count) = 0;
    virtual int fseeko(FILE* stream, int64_t offset, int whence) = 0;
    virtual int64_t ftello(FILE* stream) = 0;
};

class IFileSystem2 : public IFileSystem {
public:
    using IFileSystem::writev;
    virtual ssize_t writev(FILE* stream, const struct iovec* vectors, int count) = 0;
    virtual bool setvbuf(FILE* stream, char* buffer, int mode, size_t size) = 0;
    virtual bool fallocate(FILE* stream, int mode, int64_t offset, int64_t length) = 0;
    virtual bool fstat(FILE* stream, FileStatus& status) = 0;
};

class FileDefaultOpt : public IFileSystem2 {
public:
    // The process-wide back end.
    static FileDefaultOpt* instance();

    FILE* fopen(const char* path, const char* mode) override;
    void fclose(FILE* stream) override;
    size_t fread(void* buffer, size_t size, size_t count, FILE* stream) override;
    size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) override;
    int fflush(FILE* stream) override;
    int fseek(FILE* stream, long offset, int whence) override;
    long ftell(FILE* stream) override;
    char* fgets(char* buffer, int size, FILE* stream) override;
    int fputs(const char* text, FILE* stream) override;
    int rename(const char* from, const char* to) override;
    int remove(const char* path) override;
    long findfirst(const char* pattern, FileInfo& info) override;
    int findnext(long handle, FileInfo& info) override;
    int findclose(long handle) override;
    int mkdir(const char* path) override;
    int rmdir(const char* path) override;
    int statfs(const char* path, uint64_t* available, uint64_t* total, uint64_t* free) override;
    int access(const char* path, int mode) override;
    int stat(const char* path, FileInfo& info) override;
    ssize_t writev(int fd, const struct iovec* vectors, int count) override;
    int fseeko(FILE* stream, int64_t offset, int whence) override;
    int64_t ftello(FILE* stream) override;
    ssize_t writev(FILE* stream, const struct iovec* vectors, int count) override;
    bool setvbuf(FILE* stream, char* buffer, int mode, size_t size) override;
    bool fallocate(FILE* stream, int mode, int64_t offset, int64_t length) override;
    bool fstat(FILE* stream, FileStatus& status) override;
};

}  // namespace Infra
}  // namespace Zorvan
