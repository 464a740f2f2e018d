// A buffered file with a cached length and position, whole-file loading and path operations.
// Length and position are 32-bit: files beyond 4 GiB are outside what CFile tracks.
// Paths are used as given; fixed camera paths are resolved by the caller (kv::cameraPath).
#pragma once

#include <sys/uio.h>

#include <cstdint>

#include "app/infra/FileSystem.h"

namespace Zorvan {
namespace Infra {

struct FileInternal;

class CFile {
public:
    enum OpenFlags {
        openRead = 0x0,       // "rb"
        openWrite = 0x1,      // "wb"; with openAppend "ab"
        openReadWrite = 0x2,  // "rb+"; with openCreate "wb+"; with both "ab+"
        openCloseOnExec = 0x80,
        openCreate = 0x1000,
        openAppend = 0x2000,
        openDirect = 0x10000,
    };

    CFile();
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual bool open(const char* path, uint32_t flags);
    virtual void close();
    // The whole file in a buffer owned by the CFile (not NUL-terminated; getLength bytes),
    // valid until unload, close, open or destruction. Null for an empty or unreadable file.
    virtual uint8_t* load(const char* path);
    virtual void unload();
    // -1 when closed.
    virtual long read(void* buffer, unsigned long length);
    virtual long write(const void* data, unsigned long length);
    virtual void flush();
    // whence 0 start, 1 current, 2 end; returns the position (0 when closed or on failure).
    virtual uint32_t seek(int64_t offset, int whence);
    virtual uint32_t getPosition();
    virtual uint32_t getLength();
    virtual char* gets(char* buffer, int size);
    virtual long puts(const char* text);
    virtual bool isOpen();
    virtual long writev(const struct iovec* vectors, int count);
    virtual bool setvbuf(char* buffer, int mode, size_t size);
    virtual bool fallocate(int mode, int64_t offset, int64_t length);
    virtual bool fstat(FileStatus& status);
    virtual int reserved1() { return 0; }
    virtual int reserved2() { return 0; }

    // The mode text open would use for flags ("" for invalid flags).
    static const char* modeText(uint32_t flags, char* buffer, size_t size);

    static bool rename(const char* from, const char* to);
    static bool remove(const char* path);
    // False also when the directory already exists.
    static bool makeDirectory(const char* path);
    static bool removeDirectory(const char* path);
    static bool statFS(const char* path, uint64_t& available, uint64_t& total, uint64_t& free);
    static bool access(const char* path, int mode);
    static bool stat(const char* path, FileInfo& info);
    // Creates every missing directory of the path; false when the last one already existed.
    static bool makeDirectories(const char* path);
    // Removes everything below the path, and the directory itself with removeSelf.
    static bool removeDirectoryTree(const char* path, bool removeSelf);

private:
    FileInternal* m_internal;
};

}  // namespace Infra
}  // namespace Zorvan
