#include "app/infra/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/infra/FileFind.h"
#include "shared/base/InfraLog.h"

namespace Zorvan {
namespace Infra {

struct FileInternal {
    FILE* m_stream = nullptr;
    uint8_t* m_buffer = nullptr;
    uint32_t m_length = 0;
    uint32_t m_position = 0;
    IFileSystem* m_opt = nullptr;
};

namespace {

uint32_t streamPosition(IFileSystem* opt, FILE* stream) {
    int64_t position = opt->ftello(stream);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

// The back end's extended operations, or null (and a warning) when it has none.
IFileSystem2* extendedBackEnd(IFileSystem* opt, const char* operation) {
    IFileSystem2* extended = dynamic_cast<IFileSystem2*>(opt);
    if (extended == nullptr)
        INFRA_WARN("CFile::current file system does not support %s.", operation);
    return extended;
}

}  // namespace

CFile::CFile() : m_internal(new FileInternal) {
    m_internal->m_opt = FileDefaultOpt::instance();
}

CFile::~CFile() {
    close();
    std::free(m_internal->m_buffer);
    delete m_internal;
}

const char* CFile::modeText(uint32_t flags, char* buffer, size_t size) {
    std::string mode;
    bool create = (flags & openCreate) != 0;
    bool append = (flags & openAppend) != 0;
    switch (flags & 0xF) {
        case openRead:
            mode = "rb";
            break;
        case openWrite:
            mode = append ? "ab" : "wb";
            break;
        case openReadWrite:
            mode = create ? (append ? "ab+" : "wb+") : "rb+";
            break;
        default:
            break;
    }
    if (!mode.empty()) {
        if (flags & openCloseOnExec) mode += "e";
        if (flags & openDirect) mode += "d";
    }
    std::strncpy(buffer, mode.c_str(), size - 1);
    buffer[size - 1] = '\0';
    return buffer;
}

bool CFile::open(const char* path, uint32_t flags) {
    FileInternal* f = m_internal;
    if (f->m_stream != nullptr) close();
    std::free(f->m_buffer);
    f->m_buffer = nullptr;
    f->m_opt = FileDefaultOpt::instance();
    INFRA_ASSERT(m_internal->m_opt);
    char mode[16];
    modeText(flags, mode, sizeof mode);
    if (mode[0] == '\0') {
        INFRA_ERROR("this:%p CFile::open() dwFlags:%d is invalid\n", static_cast<void*>(this),
                    static_cast<int>(flags));
        return false;
    }
    if (path == nullptr) return false;
    f->m_stream = f->m_opt->fopen(path, mode);
    if (f->m_stream == nullptr) return false;
    f->m_position = streamPosition(f->m_opt, f->m_stream);
    if ((flags & openCreate) && !(flags & openAppend)) {
        f->m_length = 0;
    } else {
        FileInfo info;
        f->m_length = f->m_opt->stat(path, info) == 0 ? static_cast<uint32_t>(info.size) : 0;
    }
    return true;
}

void CFile::close() {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) return;
    f->m_opt->fclose(f->m_stream);
    f->m_stream = nullptr;
    f->m_length = 0;
    f->m_position = 0;
    std::free(f->m_buffer);
    f->m_buffer = nullptr;
    f->m_opt = FileDefaultOpt::instance();
}

uint8_t* CFile::load(const char* path) {
    FileInternal* f = m_internal;
    if (f->m_buffer != nullptr) return f->m_buffer;
    if (!open(path, openAppend)) return nullptr;
    if (f->m_length == 0) {
        f->m_length = seek(0, 2);
        seek(0, 0);
    }
    if (f->m_length == 0) return nullptr;
    f->m_buffer = static_cast<uint8_t*>(std::malloc(f->m_length));
    if (f->m_buffer == nullptr) return nullptr;
    seek(0, 0);
    long n = read(f->m_buffer, f->m_length);
    if (n != static_cast<long>(f->m_length)) {
        INFRA_WARN("this:%p CFile::load() length:%d, ret:%d\n", static_cast<void*>(this),
                   static_cast<int>(f->m_length), static_cast<int>(n));
        unload();
        return nullptr;
    }
    return f->m_buffer;
}

void CFile::unload() {
    close();
    std::free(m_internal->m_buffer);
    m_internal->m_buffer = nullptr;
}

long CFile::read(void* buffer, unsigned long length) {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) return -1;
    size_t n = f->m_opt->fread(buffer, 1, length, f->m_stream);
    f->m_position += static_cast<uint32_t>(n);
    return static_cast<long>(n);
}

long CFile::write(const void* data, unsigned long length) {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) return -1;
    size_t n = f->m_opt->fwrite(data, 1, length, f->m_stream);
    if (n < length)
        INFRA_WARN("fwrite failed, expected:%lu, actual:%lu\n", length,
                   static_cast<unsigned long>(n));
    f->m_position = streamPosition(f->m_opt, f->m_stream);
    if (f->m_position > f->m_length) f->m_length = f->m_position;
    return static_cast<long>(n);
}

void CFile::flush() {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) return;
    f->m_opt->fflush(f->m_stream);
    f->m_position = streamPosition(f->m_opt, f->m_stream);
    if (f->m_position > f->m_length) f->m_length = f->m_position;
}

uint32_t CFile::seek(int64_t offset, int whence) {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) return 0;
    if (whence == 1 && (offset & 0xFFFFFFFFLL) == 0) return f->m_position;
    if (whence == 0 && offset == static_cast<int64_t>(f->m_position)) return f->m_position;
    if (whence != 0 && whence != 1 && whence != 2) {
        whence = 0;
        offset = 0;
        if (f->m_position == 0) return 0;
    }
    if (f->m_opt->fseek(f->m_stream, static_cast<long>(offset), whence) < 0) return 0;
    f->m_position = streamPosition(f->m_opt, f->m_stream);
    return f->m_position;
}

uint32_t CFile::getPosition() {
    return m_internal->m_stream == nullptr ? 0 : m_internal->m_position;
}

uint32_t CFile::getLength() {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) return 0;
    if (f->m_length == 0) {
        uint32_t position = f->m_position;
        f->m_length = seek(0, 2);
        seek(position, 0);
    }
    return f->m_length;
}

char* CFile::gets(char* buffer, int size) {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) return nullptr;
    char* line = f->m_opt->fgets(buffer, size, f->m_stream);
    if (line != nullptr) f->m_position += static_cast<uint32_t>(std::strlen(line));
    return line;
}

long CFile::puts(const char* text) {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) return 0;
    if (f->m_opt->fputs(text, f->m_stream) < 0) return -1;
    long length = static_cast<long>(std::strlen(text));
    f->m_position += static_cast<uint32_t>(length);
    if (f->m_position > f->m_length) f->m_length = f->m_position;
    return length;
}

bool CFile::isOpen() {
    return m_internal->m_stream != nullptr;
}

long CFile::writev(const struct iovec* vectors, int count) {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) return -1;
    IFileSystem2* opt = extendedBackEnd(f->m_opt, "writev");
    if (opt == nullptr) return -1;
    ssize_t n = opt->writev(f->m_stream, vectors, count);
    if (n <= 0) return static_cast<long>(n);
    f->m_position += static_cast<uint32_t>(n);
    if (f->m_position > f->m_length) f->m_length = f->m_position;
    return static_cast<long>(n);
}

bool CFile::setvbuf(char* buffer, int mode, size_t size) {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) {
        INFRA_WARN("CFile::setvbuf failed, file has not been opened!\n");
        return false;
    }
    IFileSystem2* opt = extendedBackEnd(f->m_opt, "setvbuf");
    if (opt == nullptr) return false;
    if (!opt->setvbuf(f->m_stream, buffer, mode, size)) {
        INFRA_WARN("CFile::setvbuf failed\n");
        return false;
    }
    return true;
}

bool CFile::fallocate(int mode, int64_t offset, int64_t length) {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) {
        INFRA_ERROR("CFile::getHandle failed, file has not been opened!\n");
        return false;
    }
    IFileSystem2* opt = extendedBackEnd(f->m_opt, "fallocate");
    if (opt == nullptr) return false;
    if (!opt->fallocate(f->m_stream, mode, offset, length)) {
        INFRA_WARN("CFile::fallocate failed\n");
        return false;
    }
    return true;
}

bool CFile::fstat(FileStatus& status) {
    FileInternal* f = m_internal;
    if (f->m_stream == nullptr) {
        INFRA_ERROR("CFile::getHandle failed, file has not been opened!\n");
        return false;
    }
    IFileSystem2* opt = extendedBackEnd(f->m_opt, "fstat");
    if (opt == nullptr) return false;
    if (!opt->fstat(f->m_stream, status)) {
        INFRA_WARN("CFile::fstat failed\n");
        return false;
    }
    return true;
}

bool CFile::rename(const char* from, const char* to) {
    return FileDefaultOpt::instance()->rename(from, to) == 0;
}

bool CFile::remove(const char* path) {
    return FileDefaultOpt::instance()->remove(path) == 0;
}

bool CFile::makeDirectory(const char* path) {
    return FileDefaultOpt::instance()->mkdir(path) == 0;
}

bool CFile::removeDirectory(const char* path) {
    return FileDefaultOpt::instance()->rmdir(path) == 0;
}

bool CFile::statFS(const char* path, uint64_t& available, uint64_t& total, uint64_t& free) {
    return FileDefaultOpt::instance()->statfs(path, &available, &total, &free) == 0;
}

bool CFile::access(const char* path, int mode) {
    return FileDefaultOpt::instance()->access(path, mode) == 0;
}

bool CFile::stat(const char* path, FileInfo& info) {
    return FileDefaultOpt::instance()->stat(path, info) == 0;
}

bool CFile::makeDirectories(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        INFRA_WARN("the path is unvalid");
        return false;
    }
    std::string p = path;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        std::string prefix = p.substr(0, i);
        if (!access(prefix.c_str(), F_OK) && !makeDirectory(prefix.c_str())) {
            INFRA_ERROR("make directory failed.");
            return false;
        }
    }
    return makeDirectory(p.c_str());
}

bool CFile::removeDirectoryTree(const char* path, bool removeSelf) {
    if (path == nullptr || path[0] == '\0') {
        INFRA_WARN("the path is unvalid");
        return false;
    }
    std::string pattern = path;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, "/*") == 0) {
    } else if (pattern.back() == '/') {
        pattern += "*";
    } else {
        pattern += "/*";
    }
    if (pattern.size() > 1023) pattern.resize(1023);
    CFileFind find;
    if (!find.findFile(pattern.c_str())) {
        INFRA_WARN("the path does not exist");
        return false;
    }
    do {
        std::string name = find.getFileName();
        if (name == "." || name == "..") continue;
        std::string full = find.getFilePath();
        // The listing follows links; a link is removed as a link, so that what it points to,
        // outside the tree, is never emptied.
        struct ::stat link;
        bool isLink = ::lstat(full.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        if (find.isDirectory() && !isLink)
            removeDirectoryTree(full.c_str(), true);
        else
            remove(full.c_str());
    } while (find.findNextFile());
    find.close();
    if (!removeSelf) return true;
    pattern.pop_back();  // the '*'
    return removeDirectory(pattern.c_str());
}

// ---- CFileFind -------------------------------------------------------------------------------

struct FileFindInternal {
    long m_handle = -1;
    FileInfo m_info{};
    IFileSystem* m_opt = nullptr;
    std::string m_directory;
};

CFileFind::CFileFind() : m_internal(new FileFindInternal) {
    m_internal->m_opt = FileDefaultOpt::instance();
}

CFileFind::~CFileFind() {
    close();
    delete m_internal;
}

bool CFileFind::findFile(const char* pattern) {
    close();
    if (pattern == nullptr || pattern[0] == '\0') return false;
    FileFindInternal* f = m_internal;
    f->m_opt = FileDefaultOpt::instance();
    std::string text = pattern;
    size_t separator = text.find_last_of("/\\");
    std::string search = text;
    if (separator != std::string::npos) {
        f->m_directory = text.substr(0, separator + 1);
    } else {
        // No directory part: the pattern itself names the directory.
        if (!text.empty() && text.back() == '*') text.pop_back();
        if (text.empty()) text = ".";
        f->m_directory = text + "/";
        search = f->m_directory;
    }
    std::memset(&f->m_info, 0, sizeof f->m_info);
    std::strncpy(f->m_info.name, f->m_directory.c_str(), sizeof f->m_info.name - 1);
    f->m_handle = f->m_opt->findfirst(search.c_str(), f->m_info);
    return f->m_handle != -1;
}

bool CFileFind::findNextFile() {
    FileFindInternal* f = m_internal;
    if (f->m_handle == -1) return false;
    std::strncpy(f->m_info.name, f->m_directory.c_str(), sizeof f->m_info.name - 1);
    f->m_info.name[sizeof f->m_info.name - 1] = '\0';
    return f->m_opt->findnext(f->m_handle, f->m_info) == 0;
}

void CFileFind::close() {
    FileFindInternal* f = m_internal;
    if (f->m_handle == -1) return;
    f->m_opt->findclose(f->m_handle);
    f->m_handle = -1;
}

uint64_t CFileFind::getLength() {
    return m_internal->m_info.size;
}

std::string CFileFind::getFileName() {
    return m_internal->m_info.name;
}

std::string CFileFind::getFilePath() {
    return m_internal->m_directory + m_internal->m_info.name;
}

bool CFileFind::isReadOnly() {
    return (m_internal->m_info.attrib & 0x01) != 0;
}

bool CFileFind::isDirectory() {
    return (m_internal->m_info.attrib & 0x10) != 0;
}

bool CFileFind::isHidden() {
    return (m_internal->m_info.attrib & 0x02) != 0;
}

bool CFileFind::isNormal() {
    return m_internal->m_info.attrib == 0;
}

}  // namespace Infra
}  // namespace Zorvan
