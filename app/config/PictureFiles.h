// Pictures stored as JPEG files under generated names, and their removal.
#pragma once

#include <cstddef>
#include <string>

namespace Zorvan {
namespace Intelli {

// Writes data to makeJpgPath(dirName, basePath); path receives it. False for a null base path
// or when the file cannot be created.
bool writeJPG(const void* data, size_t length, const char* dirName, std::string& path,
              const char* basePath);
// basePath + dirName + "/" + 7 random characters + ".jpg"; creates basePath + dirName.
std::string makeJpgPath(const char* dirName, const char* basePath);
// Removes an existing file; a missing one is not an error.
bool deletePic(const char* path);
// Removes a directory's files and the directory (one level), or a single file. 0 or -1.
int removeDir(const char* path);

}  // namespace Intelli
}  // namespace Zorvan
