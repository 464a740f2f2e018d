/*
 * Converts text between encodings in two stages that meet in 16-bit units. utf8ToGbk decodes into
 * a temporary unit array and then looks the units up in the GBK tables; gbkToUtf8 looks the pairs
 * up first and hands the units to ucs2ToUtf8. One table of sequence lengths drives decoding, the
 * choice of length and encoding alike. The string overloads allocate a buffer for the longest
 * possible result and call the pointer forms.
 */
#include "shared/base/TextConvert.h"

#include "shared/base/GbkTables.h"
#include "shared/base/InfraLog.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace Zorvan::Infra::Detail;

// A lead byte belongs to a row when (byte & mask) == lead; min and max bound the values for which
// that length is the shortest form.
struct Utf8Row {
    uint8_t mask, lead;
    uint32_t max, min;
};
// Row k describes sequences of k + 1 bytes.
const Utf8Row kUtf8Rows[6] = {{0x80, 0x00, 0x7F, 0},
                              {0xE0, 0xC0, 0x7FF, 0x80},
                              {0xF0, 0xE0, 0xFFFF, 0x800},
                              {0xF8, 0xF0, 0x1FFFFF, 0x10000},
                              {0xFC, 0xF8, 0x3FFFFFF, 0x200000},
                              {0xFE, 0xFC, 0x7FFFFFFF, 0x4000000}};

// Decodes one sequence at text[0..avail); returns its length, 0 when it is not a valid sequence.
int decodeUtf8(const uint8_t* text, int avail, uint32_t& value) {
    const uint8_t lead = text[0];
    for (int k = 0; k < 6; ++k) {
        if ((lead & kUtf8Rows[k].mask) != kUtf8Rows[k].lead) continue;
        // Checked before the continuation bytes are read, so a sequence cut off by the limit is
        // rejected without reading past it.
        if (k + 1 > avail) return 0;
        // Keeps the payload bits of the lead byte. E4 BD A0 matches row 2: 0xE4 & 0x0F = 4, then
        // 0x13D, then 0x4F60.
        uint32_t v = k == 0 ? lead : lead & (0x7Fu >> (k + 1));
        for (int i = 1; i <= k; ++i) {
            if ((text[i] & 0xC0) != 0x80) return 0;
            v = v << 6 | (text[i] & 0x3F);
        }
        if (v < kUtf8Rows[k].min || v > kUtf8Rows[k].max) return 0;  // over-long form
        value = v;
        return k + 1;
    }
    return 0;
}

// Bytes of the UTF-8 form of a code point (0 for values from 0x80000000).
int utf8Length(uint32_t value) {
    for (int k = 0; k < 6; ++k)
        if (value <= kUtf8Rows[k].max) return k + 1;
    return 0;
}

// Fills from the last byte back, six bits at a time; what remains goes into the lead byte. U+20AC
// with length 3 gives AC, then 82, then E2. The length must be the one utf8Length returns.
void encodeUtf8(uint32_t value, int length, uint8_t* out) {
    if (length == 1) {
        out[0] = static_cast<uint8_t>(value);
        return;
    }
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
        value >>= 6;
    }
    out[0] = static_cast<uint8_t>(kUtf8Rows[length - 1].lead | value);
}

// A negative index means there is no page for that high byte; a 0, from here or from a page, means
// no pair.
uint16_t gbkPairOf(uint16_t unit) {
    int page = ucs2GbkPageIndex[unit >> 8];
    return page < 0 ? 0 : ucs2ToGbkPages[page][unit & 0xFF];
}

uint16_t singleByteUnit(uint8_t byte) {
    return byte == 0x80 ? 0x20AC : byte;
}

}  // namespace

int utf8ToGbk(const char* utf8, void* out, int utf8Len, int outSize) {
    if (utf8 == nullptr || utf8[0] == '\0') return 0;
    const size_t length = std::strlen(utf8);
    uint16_t* units = static_cast<uint16_t*>(std::calloc(length + 1, sizeof(uint16_t)));
    if (units == nullptr) return 0;

    const uint8_t* text = reinterpret_cast<const uint8_t*>(utf8);
    const int limit = utf8Len < static_cast<int>(length) ? utf8Len : static_cast<int>(length);
    size_t count = 0;
    for (int i = 0; i < limit;) {
        if (text[i] < 0x80) {
            units[count++] = text[i++];
            continue;
        }
        uint32_t value = 0;
        int used = decodeUtf8(text + i, limit - i, value);
        if (used == 0) {
            ++i;  // skip the broken byte and go on
            continue;
        }
        units[count++] = static_cast<uint16_t>(value);
        i += used;
    }

    uint8_t* dst = static_cast<uint8_t*>(out);
    if (dst == nullptr) outSize = 0;
    if (outSize > 0) std::memset(dst, 0, static_cast<size_t>(outSize));
    int written = 0, converted = 0;
    for (size_t k = 0; k < count && units[k] != 0; ++k) {
        const uint16_t unit = units[k];
        uint8_t bytes[2];
        int size;
        uint16_t pair = unit == 0x20AC ? 0 : gbkPairOf(unit);
        if (unit == 0x20AC) {
            bytes[0] = 0x80;
            size = 1;
        } else if (pair != 0) {
            bytes[0] = static_cast<uint8_t>(pair >> 8);
            bytes[1] = static_cast<uint8_t>(pair);
            size = 2;
        } else if (unit < 0x80) {
            bytes[0] = static_cast<uint8_t>(unit);
            size = 1;
        } else {
            std::free(units);
            return -1;
        }
        // The extra 1 keeps a cleared byte as terminator. With outSize 4 a first pair needs 3 and
        // fits, a second needs 5 and ends the text, so 1 is returned.
        if (written + size + 1 > outSize) break;
        std::memcpy(dst + written, bytes, static_cast<size_t>(size));
        written += size;
        ++converted;
    }
    std::free(units);
    return converted;
}

int gbkToUtf8(const char* gbk, void* out, int outSize) {
    if (gbk == nullptr || gbk[0] == '\0') return 0;
    const size_t length = std::strlen(gbk);
    uint16_t* units = static_cast<uint16_t*>(std::calloc(length + 1, sizeof(uint16_t)));
    if (units == nullptr) return 0;
    if (out != nullptr && outSize > 0) std::memset(out, 0, static_cast<size_t>(outSize));

    const uint8_t* text = reinterpret_cast<const uint8_t*>(gbk);
    size_t count = 0;
    for (size_t i = 0; i < length;) {
        const uint8_t lead = text[i];
        // Reading text[i + 1] stays in bounds, as the last byte is followed by the NUL; a lead
        // byte at the very end is taken as a single byte.
        if (lead >= 0x81 && lead <= 0xFE && text[i + 1] != 0) {
            uint16_t unit = gbkPairToUcs2[lead - 0x81][text[i + 1]];
            if (unit == 0) break;  // not a GBK character: the text ends here
            units[count++] = unit;
            i += 2;
        } else {
            units[count++] = singleByteUnit(lead);
            ++i;
        }
    }
    units[count] = 0;
    int written = out != nullptr ? ucs2ToUtf8(out, units, outSize) : 0;
    std::free(units);
    return written;
}

int ucs2ToUtf8(void* out, const uint16_t* units, int outSize) {
    if (out == nullptr || units == nullptr) return 0;
    uint8_t* dst = static_cast<uint8_t*>(out);
    int budget = outSize, written = 0;
    for (const uint16_t* unit = units; *unit != 0 && budget > 0; ++unit) {
        int size = utf8Length(*unit);
        if (size > budget) {
            // With outSize 5 and two 3-byte units before an 'A', the first leaves 2, the skipped
            // second leaves 1 and the 'A' takes it: 4 bytes written.
            --budget;  // skipped; smaller units after it may still fit
            continue;
        }
        encodeUtf8(*unit, size, dst + written);
        written += size;
        budget -= size;
    }
    return written;
}

int UCS4ToUtf8(const uint32_t* ucs4, int ucs4Len, char* utf8, int utf8Size) {
    if (ucs4 == nullptr) {
        INFRA_WARN("ucs4 is invalid\n");
        return 0;
    }
    if (utf8 == nullptr) {
        INFRA_WARN("utf8 is invalid\n");
        return 0;
    }
    if (ucs4Len % 4 != 0) {
        INFRA_WARN("UCS4ToUtf8 ucs4Len error\n");
        return 0;
    }
    int written = 0;
    // ucs4Len counts bytes, so 8 means two code points. Values from 0x80000000 have no form and
    // are left out.
    for (int i = 0; i < ucs4Len / 4; ++i) {
        int size = utf8Length(ucs4[i]);
        if (size == 0) continue;
        if (written + size > utf8Size) {
            INFRA_WARN("UCS4ToUtf8 utf8Size error\n");
            return written;
        }
        encodeUtf8(ucs4[i], size, reinterpret_cast<uint8_t*>(utf8) + written);
        written += size;
    }
    return written;
}

std::string utf8ToGbk(const std::string& utf8) {
    // An input byte yields at most two GBK bytes, so the text and its terminator fit. The returned
    // count is not used: when a character has no GBK form, the result is the part before it.
    const size_t size = utf8.size() * 3 + 3;
    char* buffer = static_cast<char*>(std::calloc(size, 1));
    if (buffer == nullptr) return std::string();
    utf8ToGbk(utf8.c_str(), buffer, static_cast<int>(utf8.size()), static_cast<int>(size));
    std::string result(buffer);
    std::free(buffer);
    return result;
}

std::string gbkToUtf8(const std::string& gbk) {
    // The worst growth is the single byte 0x80, which becomes the three bytes E2 82 AC; the 3
    // extra bytes leave room for the NUL that ends the result.
    const size_t size = gbk.size() * 3 + 3;
    char* buffer = static_cast<char*>(std::calloc(size, 1));
    if (buffer == nullptr) return std::string();
    gbkToUtf8(gbk.c_str(), buffer, static_cast<int>(size));
    std::string result(buffer);
    std::free(buffer);
    return result;
}
