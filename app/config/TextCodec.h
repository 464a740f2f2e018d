// Conversions of the algorithm's text fields into UTF-8, cut at a byte limit (never in the
// middle of a character).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zorvan {
namespace Intelli {

// NUL-terminated text of the two-byte Chinese code page (at most maxIn bytes read).
std::string gbkTextToUtf8(const char* text, size_t maxIn, size_t maxOut);
// UCS-4 / UCS-2 code units up to the first 0 (at most maxUnits read).
std::string ucs4TextToUtf8(const uint32_t* text, size_t maxUnits, size_t maxOut);
std::string ucs2TextToUtf8(const uint16_t* text, size_t maxUnits, size_t maxOut);

}  // namespace Intelli
}  // namespace Zorvan
