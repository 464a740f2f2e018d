// Where record files may be written and read on request: regular files with a record-file
// extension (".csv", ".backup", any case) inside the application data area "/mnt/appdata" (not a
// sibling such as "/mnt/appdata2"), reached without a parent-directory component and without a
// link leading out, so no request can touch a database, a setting or a file elsewhere.
#pragma once

#include <cstddef>
#include <string>

namespace Zorvan {
namespace Intelli {

// ".csv" or ".backup" after the last dot, compared without regard to case.
bool hasRecordFileExtension(const std::string& name);

// True with the resolved path (a path of this machine) when path lies strictly inside the data
// area, reached without a parent-directory component; its last component is not followed.
bool resolveDataAreaPath(const std::string& path, std::string& resolved);

// True with the resolved path (a path of this machine) when path names a record file in the
// data area: an existing entry there must be a regular file, not a link.
bool resolveRecordFile(const std::string& path, std::string& resolved);

// The whole regular file (resolved path, not a link), at most maxBytes; false when it cannot be
// read, is a link or is larger.
bool readWholeFile(const std::string& resolved, size_t maxBytes, std::string& out);

// Writes data to a new or truncated regular file (a link is not followed); false on failure.
bool writeWholeFile(const std::string& resolved, const std::string& data);

}  // namespace Intelli
}  // namespace Zorvan
