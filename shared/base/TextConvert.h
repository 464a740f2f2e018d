// Text encoding conversion between UTF-8 (RFC 2279 forms of 1 to 6 bytes), GBK (code page 936,
// with best-fit forms for some characters GBK lacks), UCS-2 and UCS-4, on built-in tables (no
// locale). All functions are reentrant and never write past their budget.
#pragma once

#include <cstdint>
#include <string>

// Converts at most utf8Len bytes of the NUL-terminated text; the output is cleared and ends with a
// NUL within outSize. Returns the characters converted (a character that does not fit ends the
// text), 0 for a null or empty input, -1 when a character has no GBK form (what came before
// stays written).
int utf8ToGbk(const char* utf8, void* out, int utf8Len, int outSize);
// Converts the NUL-terminated GBK text (an invalid pair ends it); returns the bytes written. The
// output's outSize bytes are cleared first; no terminator is added beyond them.
int gbkToUtf8(const char* gbk, void* out, int outSize);
// Converts the 0-terminated units into at most outSize bytes (a unit that does not fit is skipped);
// returns the bytes written, without a terminator.
int ucs2ToUtf8(void* out, const uint16_t* units, int outSize);
// Converts ucs4Len bytes (a multiple of 4) of code points; returns the bytes written, without a
// terminator; a code point that does not fit ends the conversion.
int UCS4ToUtf8(const uint32_t* ucs4, int ucs4Len, char* utf8, int utf8Size);

// Whole-text forms (a work buffer of 3 bytes per input byte and 3 more).
std::string utf8ToGbk(const std::string& utf8);
std::string gbkToUtf8(const std::string& gbk);
