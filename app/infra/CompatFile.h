// Global-namespace compatibility files: own a Zorvan::Infra::CFile / CFileFind and forward.
#pragma once

#include <cstdint>
#include <string>

namespace Zorvan {
namespace Infra {
class CFile;
class CFileFind;
}  // namespace Infra
}  // namespace Zorvan

class CFile {
public:
    CFile();
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual bool Open(const char* path, uint32_t flags);
    virtual void Close();
    // 0 where the library reports -1 (for example a file that is not open).
    virtual unsigned long Read(void* buffer, unsigned long length);
    virtual unsigned long Write(const void* data, unsigned long length);
    virtual void Flush();
    virtual uint32_t Seek(int64_t offset, int origin);
    virtual uint32_t GetPosition();
    virtual uint32_t GetLength();
    virtual char* Gets(char* buffer, int size);
    virtual long Puts(const char* text);
    virtual bool IsOpened();

    static bool Rename(const char* from, const char* to);
    static bool Remove(const char* path);
    static bool MakeDirectory(const char* path);
    static bool StatFS(const char* path, uint64_t& available, uint64_t& total, uint64_t& free);
    static bool Access(const char* path, int mode);

private:
    Zorvan::Infra::CFile* m_file;
};

class CFileFind {
public:
    CFileFind();
    virtual ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    virtual bool FindFile(const char* pattern);
    virtual bool FindNextFile();
    virtual void Close();
    std::string GetFileName();

private:
    Zorvan::Infra::CFileFind* m_find;
};
