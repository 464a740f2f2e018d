// Files, aligned memory and time.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/osa/osa.h"

struct OSA_File {
    FILE* fp;
};

extern "C" {

void* OSA_memUAllocAlign(size_t size, size_t align) {
    if (size == 0) size = 1;
    if (align < 16) align = 16;
    void* p = nullptr;
    if (posix_memalign(&p, align, size) != 0) return nullptr;
    return p;
}

void* OSA_memUCallocAlign(size_t size, size_t align) {
    void* p = OSA_memUAllocAlign(size, align);
    if (p != nullptr) std::memset(p, 0, size == 0 ? 1 : size);
    return p;
}

int OSA_memUFree(void* block) {
    if (block == nullptr) return -1;
    std::free(block);
    return 0;
}

uint32_t OSA_getCurTimeInMsec(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

uint64_t OSA_getTimeOfJiffies(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int OSA_getTimeOfDay(OSA_TimeVal* tv) {
    if (tv == nullptr) return -1;
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return -1;
    tv->tv_sec = static_cast<int64_t>(ts.tv_sec);
    tv->tv_usec = static_cast<int64_t>(ts.tv_nsec / 1000);
    return 0;
}

int OSA_msleep(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return 0;
}

int OSA_fileOpen(const char* path, int mode, OSA_FileHndl* out) {
    if (path == nullptr || out == nullptr) return -1;
    const char* m = nullptr;
    switch (mode) {
        case OSA_FILE_READ:
            m = "rb";
            break;
        case OSA_FILE_CREATE:
        case OSA_FILE_WRITE:
            m = "wb";
            break;
        case OSA_FILE_APPEND:
            m = "ab";
            break;
        default:
            return -1;
    }
    FILE* fp = std::fopen(path, m);
    if (fp == nullptr) return -1;
    auto* f = new OSA_File{fp};
    *out = f;
    return 0;
}

int OSA_fileRead(OSA_FileHndl f, void* buf, uint32_t len) {
    if (f == nullptr || buf == nullptr) return -1;
    size_t n = std::fread(buf, 1, len, f->fp);
    if (n == 0 && std::ferror(f->fp)) return -1;
    return static_cast<int>(n);
}

int OSA_fileWrite(OSA_FileHndl f, const void* buf, uint32_t len) {
    if (f == nullptr || (buf == nullptr && len > 0)) return -1;
    size_t n = std::fwrite(buf, 1, len, f->fp);
    return n == len ? static_cast<int>(n) : -1;
}

int OSA_fileSeek(OSA_FileHndl f, int64_t offset, int whence) {
    if (f == nullptr) return -1;
    return fseeko(f->fp, offset, whence == 2 ? SEEK_END : (whence == 1 ? SEEK_CUR : SEEK_SET));
}

int OSA_fileTell(OSA_FileHndl f, int64_t* pos) {
    if (f == nullptr || pos == nullptr) return -1;
    off_t p = ftello(f->fp);
    if (p < 0) return -1;
    *pos = p;
    return 0;
}

int OSA_fileSync(OSA_FileHndl f) {
    if (f == nullptr) return -1;
    if (std::fflush(f->fp) != 0) return -1;
    return fsync(fileno(f->fp)) == 0 ? 0 : -1;
}

int OSA_fileClose(OSA_FileHndl f) {
    if (f == nullptr) return -1;
    int rc = std::fclose(f->fp);
    delete f;
    return rc == 0 ? 0 : -1;
}

int OSA_fileAccess(const char* path, int mode) {
    if (path == nullptr) return -1;
    return access(path, mode) == 0 ? 0 : -1;
}

int OSA_fileRemove(const char* path) {
    if (path == nullptr) return -1;
    return std::remove(path) == 0 ? 0 : -1;
}

}  // extern "C"
