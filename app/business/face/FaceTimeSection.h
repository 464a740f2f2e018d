// The schedule test of the face lines: whether a moment lies inside an enabled section of its
// day in a stored weekly schedule text (42 sections "%d %02d:%02d:%02d-%02d:%02d:%02d#", Sunday
// first). Both ends of a section are excluded.
#pragma once

#include <cstdint>
#include <string>

namespace Zorvan {
namespace Intelli {

// now: seconds since 1970, read as local time.
bool isNowInTimeSection(const std::string& text, int64_t now);

}  // namespace Intelli
}  // namespace Zorvan
