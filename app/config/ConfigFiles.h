// Small file helpers of the configuration and tools: whole-file reading and writing, existence
// and directory checks. Paths given here are already resolved (kv::cameraPath where fixed).
#pragma once

#include <string>

namespace Zorvan {
namespace Intelli {

bool fileExists(const std::string& path);
bool fileReadable(const std::string& path);
bool isDirectory(const std::string& path);
// Reads the whole file; false when it cannot be opened or read, or is empty.
bool loadFile(const std::string& path, std::string& text);
// Creates (truncates) the file and writes the text in one write; written gets the byte count.
bool storeFile(const std::string& path, const std::string& text, long* written);

}  // namespace Intelli
}  // namespace Zorvan
