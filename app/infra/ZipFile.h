// A CFile whose contents are gzip-compressed on disk (zlib's gzip stream on a descriptor of its
// own). The stream operations are zlib's; whole-file load, writev and the path operations are
// CFile's. The stream only ever reads or writes: "+" in a mode only picks the direction. It
// cannot seek from the end, so getLength gives 0. Failures show in the results only.
#pragma once

#include "app/infra/File.h"

namespace Zorvan {
namespace Auxs {

struct ZipFileInternal;

class CZipFile : public Infra::CFile {
public:
    CZipFile();
    ~CZipFile() override;

    // Low 4 bits 0: read; 1: write (openAppend appends); 2: read, or with openCreate write
    // (truncated, or appended with openAppend); others: false. A failed open leaves a stream
    // that is already open as it is.
    bool open(const char* path, uint32_t flags) override;
    void close() override;
    // Decompressed bytes read, -1 on error, 0 while closed.
    long read(void* buffer, unsigned long length) override;
    // Uncompressed bytes taken, 0 on error or while closed.
    long write(const void* data, unsigned long length) override;
    // Completes the current gzip member (later writes start a new one) and syncs the descriptor.
    void flush() override;
    // whence 1 current, 2 end, anything else start; the uncompressed position, 0 on failure.
    uint32_t seek(int64_t offset, int whence) override;
    uint32_t getPosition() override;
    uint32_t getLength() override;
    char* gets(char* buffer, int size) override;
    long puts(const char* text) override;
    bool isOpen() override;

private:
    ZipFileInternal* m_zip;
};

}  // namespace Auxs
}  // namespace Zorvan
