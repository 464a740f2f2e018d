// Base64 of RFC 4648 (standard alphabet, '=' padding), over OpenSSL's block coder.
//
// Two ways to read a text: strict, for requests from outside, where anything but whole padded
// groups of the alphabet is refused; lenient, for the stored files that have always been read up
// to their first character outside the alphabet (a '=', a line end, a stray byte), keeping every
// whole byte before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zorvan {
namespace Infra {

enum class Base64Mode { strict, lenient };

// Padded text of len bytes; 4 characters for every 3 bytes begun.
std::string base64Encode(const uint8_t* data, size_t len);

// Decodes text[0..len) into out (replaced). Strict: false unless the text is whole groups of four
// alphabet characters with at most two '=' at its end (the empty text is valid). Lenient: reads
// the characters up to the first one outside the alphabet and is true.
bool base64Decode(const char* text, size_t len, Base64Mode mode, std::string& out);
inline bool base64Decode(const std::string& text, Base64Mode mode, std::string& out) {
    return base64Decode(text.data(), text.size(), mode, out);
}

}  // namespace Infra
}  // namespace Zorvan
