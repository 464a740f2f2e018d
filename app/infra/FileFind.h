// Lists the entries of one directory ("." and ".." included). The pattern is a directory path,
// optionally ending in '*'; no wildcard matching takes place.
#pragma once

#include <cstdint>
#include <string>

#include "app/infra/FileSystem.h"

namespace Zorvan {
namespace Infra {

struct FileFindInternal;

class CFileFind {
public:
    CFileFind();
    virtual ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // Ends a running search; true when the first entry is current.
    virtual bool findFile(const char* pattern);
    virtual bool findNextFile();
    virtual void close();
    virtual uint64_t getLength();
    virtual std::string getFileName();
    virtual std::string getFilePath();
    virtual bool isReadOnly();
    virtual bool isDirectory();
    virtual bool isHidden();
    virtual bool isNormal();

private:
    FileFindInternal* m_internal;
};

}  // namespace Infra
}  // namespace Zorvan
