#include "app/infra/CompatFile.h"

#include "app/infra/File.h"
#include "app/infra/FileFind.h"

CFile::CFile() : m_file(new Zorvan::Infra::CFile()) {}
CFile::~CFile() {
    delete m_file;
}

bool CFile::Open(const char* path, uint32_t flags) {
    return m_file->open(path, flags);
}
void CFile::Close() {
    m_file->close();
}

unsigned long CFile::Read(void* buffer, unsigned long length) {
    long n = m_file->read(buffer, length);
    return n < 0 ? 0 : static_cast<unsigned long>(n);
}

unsigned long CFile::Write(const void* data, unsigned long length) {
    long n = m_file->write(data, length);
    return n < 0 ? 0 : static_cast<unsigned long>(n);
}

void CFile::Flush() {
    m_file->flush();
}
uint32_t CFile::Seek(int64_t offset, int origin) {
    return m_file->seek(offset, origin);
}
uint32_t CFile::GetPosition() {
    return m_file->getPosition();
}
uint32_t CFile::GetLength() {
    return m_file->getLength();
}
char* CFile::Gets(char* buffer, int size) {
    return m_file->gets(buffer, size);
}
long CFile::Puts(const char* text) {
    return m_file->puts(text);
}
bool CFile::IsOpened() {
    return m_file->isOpen();
}

bool CFile::Rename(const char* from, const char* to) {
    return Zorvan::Infra::CFile::rename(from, to);
}
bool CFile::Remove(const char* path) {
    return Zorvan::Infra::CFile::remove(path);
}
bool CFile::MakeDirectory(const char* path) {
    return Zorvan::Infra::CFile::makeDirectory(path);
}
bool CFile::StatFS(const char* path, uint64_t& available, uint64_t& total, uint64_t& free) {
    return Zorvan::Infra::CFile::statFS(path, available, total, free);
}
bool CFile::Access(const char* path, int mode) {
    return Zorvan::Infra::CFile::access(path, mode);
}

CFileFind::CFileFind() : m_find(new Zorvan::Infra::CFileFind()) {}
CFileFind::~CFileFind() {
    delete m_find;
}
bool CFileFind::FindFile(const char* pattern) {
    return m_find->findFile(pattern);
}
bool CFileFind::FindNextFile() {
    return m_find->findNextFile();
}
void CFileFind::Close() {
    m_find->close();
}
std::string CFileFind::GetFileName() {
    return m_find->getFileName();
}
