#include "app/config/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace Zorvan {
namespace Intelli {

namespace {

void appendCodePoint(std::string& out, uint32_t c, size_t maxOut) {
    char bytes[4];
    size_t n;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        bytes[0] = static_cast<char>(c);
        n = 1;
    } else if (c < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (c >> 18));
        bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
        n = 4;
    }
    if (out.size() + n <= maxOut) out.append(bytes, n);
}

}  // namespace

std::string gbkTextToUtf8(const char* text, size_t maxIn, size_t maxOut) {
    std::string out;
    if (text == nullptr) return out;
    size_t length = 0;
    while (length < maxIn && text[length] != 0) ++length;
    if (length == 0) return out;
    iconv_t cd = ::iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::string buffer(length * 3 + 4, '\0');
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char* outPtr = &buffer[0];
    size_t outLeft = buffer.size();
    while (inLeft > 0) {
        if (::iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        ++in;  // skip a byte that is not part of a valid character
        --inLeft;
    }
    ::iconv_close(cd);
    buffer.resize(buffer.size() - outLeft);
    // Cut at the limit on a character boundary.
    size_t cut = buffer.size() < maxOut ? buffer.size() : maxOut;
    while (cut > 0 && cut < buffer.size() && (static_cast<unsigned char>(buffer[cut]) & 0xC0) == 0x80)
        --cut;
    buffer.resize(cut);
    return buffer;
}

std::string ucs4TextToUtf8(const uint32_t* text, size_t maxUnits, size_t maxOut) {
    std::string out;
    if (text == nullptr) return out;
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) appendCodePoint(out, text[i], maxOut);
    return out;
}

std::string ucs2TextToUtf8(const uint16_t* text, size_t maxUnits, size_t maxOut) {
    std::string out;
    if (text == nullptr) return out;
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) appendCodePoint(out, text[i], maxOut);
    return out;
}

}  // namespace Intelli
}  // namespace Zorvan
