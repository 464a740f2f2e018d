#include "app/infra/ZipFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <string>

namespace Zorvan {
namespace Auxs {

struct ZipFileInternal {
    gzFile stream = nullptr;
    int fd = -1;
};

namespace {
// zlib counts in int: longer requests are cut to what one call can take.
unsigned clampLength(unsigned long length) {
    return length > static_cast<unsigned long>(INT_MAX) ? static_cast<unsigned>(INT_MAX)
                                                        : static_cast<unsigned>(length);
}
}  // namespace

CZipFile::CZipFile() : m_zip(nullptr) {}

CZipFile::~CZipFile() {
    close();
    delete m_zip;
}

bool CZipFile::open(const char* path, uint32_t flags) {
    if (path == nullptr) return false;
    const bool create = (flags & openCreate) != 0;
    const bool append = (flags & openAppend) != 0;
    int fdFlags = O_RDONLY;
    const char* mode = "";
    switch (flags & 0xF) {
        case openRead:
            mode = "rb";
            break;
        case openWrite:
            fdFlags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
            mode = append ? "ab" : "wb";
            break;
        case openReadWrite:
            if (!create) {
                mode = "rb+";
            } else {
                fdFlags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
                mode = append ? "ab+" : "wb+";
            }
            break;
        default:
            break;  // no direction: the stream cannot be made
    }
    if (flags & openCloseOnExec) fdFlags |= O_CLOEXEC;

    int fd = ::open(path, fdFlags, 0666);
    if (fd < 0) return false;
    // zlib refuses "+" (a gzip stream reads or writes, never both): the direction is what counts.
    std::string gzMode;
    for (const char* c = mode; *c != '\0'; ++c)
        if (*c != '+') gzMode += *c;
    gzFile stream = gzMode.empty() ? nullptr : gzdopen(fd, gzMode.c_str());
    if (stream == nullptr) {
        ::close(fd);
        return false;
    }
    if (m_zip == nullptr) m_zip = new ZipFileInternal;
    close();
    m_zip->stream = stream;
    m_zip->fd = fd;
    return true;
}

void CZipFile::close() {
    if (m_zip == nullptr) return;
    if (m_zip->stream != nullptr) {
        gzclose(m_zip->stream);  // completes the stream and closes the descriptor
    } else if (m_zip->fd >= 0) {
        ::close(m_zip->fd);
    }
    m_zip->stream = nullptr;
    m_zip->fd = -1;
}

long CZipFile::read(void* buffer, unsigned long length) {
    if (!isOpen()) return 0;
    return gzread(m_zip->stream, buffer, clampLength(length));
}

long CZipFile::write(const void* data, unsigned long length) {
    if (!isOpen()) return 0;
    return gzwrite(m_zip->stream, data, clampLength(length));
}

void CZipFile::flush() {
    if (!isOpen()) return;
    gzflush(m_zip->stream, Z_FINISH);
    ::fsync(m_zip->fd);
}

uint32_t CZipFile::seek(int64_t offset, int whence) {
    if (!isOpen()) return 0;
    const int how = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    if (gzseek(m_zip->stream, static_cast<z_off_t>(offset), how) < 0) return 0;
    return getPosition();
}

uint32_t CZipFile::getPosition() {
    if (!isOpen()) return 0;
    z_off_t position = gztell(m_zip->stream);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

uint32_t CZipFile::getLength() {
    if (!isOpen()) return 0;
    const uint32_t position = getPosition();
    uint32_t length = 0;
    if (seek(0, 2) != 0) length = getPosition();
    seek(position, 0);
    return length;
}

char* CZipFile::gets(char* buffer, int size) {
    if (!isOpen()) return nullptr;
    return gzgets(m_zip->stream, buffer, size);
}

long CZipFile::puts(const char* text) {
    if (!isOpen()) return 0;
    return gzputs(m_zip->stream, text);
}

bool CZipFile::isOpen() {
    return m_zip != nullptr && m_zip->stream != nullptr;
}

}  // namespace Auxs
}  // namespace Zorvan
