// Names that reach the file system from outside: event texts (a plate, an overlay text, a
// configuration's class or code) become SD-card directories and upload names. Such a text is
// turned into one path component here, and a whole path is checked against the length the
// stored rows and the record service take.
#pragma once

#include <string>

namespace Zorvan {
namespace Intelli {

// Paths of pictures, records and their directories hold at most this many characters.
enum { trafficPathMaxLength = 127 };

// A text as one path component: separators ('/', '\\') and control characters become '_',
// everything else (UTF-8 included) is kept. "." and ".." are refused (false, out empty); the empty
// text is an empty component.
bool makePathComponent(const std::string& text, std::string& out);

// A name that is already one plain component: not empty, not "." or "..", without separators or
// control characters.
bool isPlainPathComponent(const std::string& name);

// The path fits the stored rows (at most trafficPathMaxLength characters); a longer one is logged
// with what it was meant for and refused, never cut.
bool checkPathLength(const std::string& path, const char* what);

// The path (camera form) resolved on this machine when it lies inside the mount directory of the
// SD card (after resolving, the last component not followed); false without a card or outside it.
bool resolveInsideSdCard(const std::string& path, std::string& resolved);
// Removes the file or directory tree at path when it lies inside the SD card; links are removed,
// never followed. True when nothing is left there.
bool removeInsideSdCard(const std::string& path);

}  // namespace Intelli
}  // namespace Zorvan
