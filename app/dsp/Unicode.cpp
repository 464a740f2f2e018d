// Text encodings. The GBK mapping is taken once from the C library's CP936 converter and kept in
// two lookup tables, so the conversions themselves never call the converter.
#include <iconv.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "app/dsp/dsp_log.h"
#include "app/dsp/unicode.h"

namespace {

// Converts text between GBK, UCS-2, UTF-8, UCS-4 and Windows-1252, with UCS-2 as the middle step
// between GBK and UTF-8 in both directions. The string functions loop over single-character
// converters and differ on bad input: some skip it, some stop there, and the conversion from UCS-2
// to GBK fails. Both GBK character functions call tables() first, which fills the shared tables
// once; after that they are only read, so threads need no lock to convert. Results also differ in
// kind: a count of units, a count of bytes, or a needed size.
std::once_flag g_once;
std::vector<uint16_t> g_toGbk;    // UCS-2 -> GBK (two-byte value, 0 = unmapped)
std::vector<uint16_t> g_fromGbk;  // (lead - 0x81) * 256 + trail -> UCS-2 (0 = unmapped)

void buildTables() {
    // Both tables are zeroed before the converter is opened. If neither name opens, every lookup
    // then finds 0, so pairs count as unmapped while single bytes still convert.
    g_toGbk.assign(65536, 0);
    g_fromGbk.assign(126 * 256, 0);
    iconv_t cd = iconv_open("UCS-2LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UCS-2LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        DSP_LOG(OSA_LOG_ERR, "GBK tables unavailable\n");
        return;
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[4];
            char* ip = in;
            char* op = out;
            size_t il = 2, ol = sizeof out;
            // Puts the converter back in its initial state, so a pair that failed cannot affect
            // the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Of the 4 bytes offered, exactly 2 must be left, which means the pair gave a single
            // UCS-2 unit. A pair that gives more or fails keeps its 0.
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 2) continue;
            // The output is little-endian, so the first byte is the low half of the unit.
            uint16_t u = static_cast<uint16_t>(static_cast<uint8_t>(out[0]) |
                                               (static_cast<uint8_t>(out[1]) << 8));
            // For the pair B0 A1 the index is 47 * 256 + 161 = 12193.
            g_fromGbk[(lead - 0x81) * 256 + trail] = u;
            // If several pairs decode to the same unit, the first in lead and trail order is the
            // one used for encoding; the others still decode.
            if (g_toGbk[u] == 0) g_toGbk[u] = static_cast<uint16_t>((lead << 8) | trail);
        }
    iconv_close(cd);
}

void tables() {
    std::call_once(g_once, buildTables);
}

// The one single byte of CP936 that is not ASCII: 0x80 is the euro sign.
constexpr uint8_t kGbkEuroByte = 0x80;
constexpr uint16_t kEuro = 0x20AC;

// Windows-1252: 0x80-0x9F differ from Latin-1; 0 marks the five undefined bytes.
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Returns 0 for an undefined byte as well as for byte 0, so callers must look at the byte itself
// to tell the two apart.
uint32_t cp1252(uint8_t b) {
    return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : b;
}

// Picks the length from the size of cp, then fills the bytes from last to first, six bits each.
// 0x20AC takes three: AC, then 82, and the remaining 2 joins the lead as E2. When the sequence
// does not fit, it returns -1 and writes nothing.
int utf8Encode(uint32_t cp, uint8_t* out, size_t cap) {
    int n = cp < 0x80        ? 1
            : cp < 0x800     ? 2
            : cp < 0x10000   ? 3
            : cp < 0x200000  ? 4
            : cp < 0x4000000 ? 5
                             : 6;
    if (static_cast<size_t>(n) > cap) return -1;
    if (n == 1) {
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    static const uint8_t lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    for (int i = n - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    out[0] = static_cast<uint8_t>(lead[n] | cp);
    return n;
}

// Decodes one sequence of up to six bytes; 0 on an invalid one.
int utf8Decode(const uint8_t* s, size_t len, uint32_t* cp) {
    // Reads s[0] before len is checked, so the caller must pass at least one byte.
    int n = Unicode_utf8SeqLen(s[0]);
    if (n == 0) {
        *cp = s[0];
        return 1;
    }
    if (n < 0 || static_cast<size_t>(n) > len) return 0;
    // Keeps the payload bits of the lead byte: 0x1F for a two-byte sequence, 0x0F for three, 0x01
    // for six.
    uint32_t v = s[0] & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[i] & 0x3F);
    }
    *cp = v;
    return n;
}

}  // namespace

extern "C" {

// ucs4Len counts bytes, not characters, and the result is the number of UTF-8 bytes written,
// without a terminator. When the output is full, it stops at a character boundary and returns what
// fitted.
int UCS4ToUtf8(const uint32_t* ucs4, size_t ucs4Len, uint8_t* utf8, size_t utf8Size) {
    if (ucs4 == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "ucs4 is invalid\n");
        return 0;
    }
    if (utf8 == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "utf8 is invalid\n");
        return 0;
    }
    if (ucs4Len % 4 != 0) {
        DSP_LOG(OSA_LOG_ERR, "UCS4ToUtf8 ucs4Len error\n");
        return 0;
    }
    size_t used = 0;
    for (size_t i = 0; i < ucs4Len / 4; ++i) {
        uint32_t cp = ucs4[i];
        DSP_LOG(OSA_LOG_DBG2, "UCS4ToUtf8==>unicode[%d] = %#x\n", static_cast<int>(i), cp);
        // The six-byte form holds 31 bits, so larger values have no encoding and are skipped.
        if (cp >= 0x80000000u) continue;
        int n = utf8Encode(cp, utf8 + used, utf8Size - used);
        if (n < 0) {
            DSP_LOG(OSA_LOG_ERR, "UCS4ToUtf8 utf8Size error\n");
            break;
        }
        used += static_cast<size_t>(n);
    }
    return static_cast<int>(used);
}

// Tries the two-byte table first, then the single bytes. ASCII reaches the second step because the
// table holds only pairs with a lead of 0x81 or more. Unit 0 and unmapped units give -1, as does a
// buffer that is too small.
int Unicode_ucs2ToGbkChar(uint16_t unit, uint8_t* out, size_t outSize) {
    tables();
    if (out == nullptr) return -1;
    uint16_t g = g_toGbk.empty() ? 0 : g_toGbk[unit];
    if (g != 0) {
        if (outSize < 2) return -1;
        out[0] = static_cast<uint8_t>(g >> 8);
        out[1] = static_cast<uint8_t>(g & 0xff);
        return 2;
    }
    if ((unit >= 1 && unit <= 255) || unit == kEuro) {
        if (outSize < 1) return -1;
        out[0] = unit == kEuro ? kGbkEuroByte : static_cast<uint8_t>(unit);
        return 1;
    }
    return -1;
}

// Returns the number of units converted, not bytes. A unit without a GBK form ends the call with
// -1, and the text before it stays in out.
int Unicode_ucs2ToGbk(const uint16_t* ucs2, size_t maxUnits, uint8_t* out, size_t outSize) {
    if (ucs2 == nullptr || out == nullptr || outSize == 0) return -1;
    // Clearing the whole buffer supplies the terminator, so the loop never writes one.
    std::memset(out, 0, outSize);
    size_t used = 0;
    int units = 0;
    for (size_t i = 0; i < maxUnits && ucs2[i] != 0; ++i) {
        uint8_t tmp[2];
        int n = Unicode_ucs2ToGbkChar(ucs2[i], tmp, sizeof tmp);
        if (n < 0) return -1;
        // With outSize 4, the first pair fits (0 + 2 < 4) but the second does not (2 + 2 = 4),
        // which leaves two zero bytes. A pair is never split.
        if (used + static_cast<size_t>(n) >= outSize) break;  // room for the terminator stays
        std::memcpy(out + used, tmp, static_cast<size_t>(n));
        used += static_cast<size_t>(n);
        ++units;
    }
    return units;
}

int Unicode_gbkCharToUcs2(const uint8_t* gbk, size_t len, uint16_t* unit) {
    tables();
    if (gbk == nullptr || unit == nullptr || len == 0) return -1;
    uint8_t lead = gbk[0];
    // A lead byte that is last in the input or followed by 0 is no pair; it falls through and is
    // returned as a single byte.
    if (lead >= 0x81 && lead <= 0xFE && len >= 2 && gbk[1] != 0) {
        uint16_t u = g_fromGbk.empty() ? 0 : g_fromGbk[(lead - 0x81) * 256 + gbk[1]];
        if (u == 0) return -1;
        *unit = u;
        return 2;
    }
    *unit = lead == kGbkEuroByte ? kEuro : lead;
    return 1;
}

// Returns the number of units. The terminator is written only if there is room after the last
// unit, so a result equal to maxUnits is not terminated.
int Unicode_gbkToUcs2(const char* gbk, uint16_t* out, size_t maxUnits) {
    if (gbk == nullptr || out == nullptr) return 0;
    if (maxUnits > 0) out[0] = 0;
    size_t len = std::strlen(gbk), pos = 0, n = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(gbk);
    while (pos < len && n < maxUnits) {
        uint16_t u = 0;
        int used = Unicode_gbkCharToUcs2(s + pos, len - pos, &u);
        if (used < 0) {
            // Inside this loop the call fails only on a full pair, so two bytes are present and
            // pos cannot pass len.
            pos += 2;  // an unmapped pair is skipped
            continue;
        }
        out[n++] = u;
        pos += static_cast<size_t>(used);
    }
    if (n < maxUnits) out[n] = 0;
    return static_cast<int>(n);
}

// Covers sequences of one to three bytes, which is what fits in a 16-bit unit. C3 A9 gives (3 <<
// 6) | 0x29 = 0xE9. Longer leads and stray continuation bytes return -1.
int Unicode_utf8CharToUcs2(uint16_t* unit, const uint8_t* s, size_t len) {
    if (unit == nullptr || s == nullptr || len == 0) return -1;
    if (s[0] < 0x80) {
        *unit = s[0];
        return 1;
    }
    if ((s[0] & 0xE0) == 0xC0) {
        if (len < 2 || (s[1] & 0xC0) != 0x80) return -1;
        uint16_t v = static_cast<uint16_t>(((s[0] & 0x1F) << 6) | (s[1] & 0x3F));
        if (v < 0x80) return -1;  // overlong
        *unit = v;
        return 2;
    }
    if ((s[0] & 0xF0) == 0xE0) {
        if (len < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) return -1;
        uint16_t v =
            static_cast<uint16_t>(((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
        // Values below 0x800 have a shorter form, so three bytes for them are overlong.
        if (v < 0x800) return -1;
        *unit = v;
        return 3;
    }
    return -1;
}

// There is no output limit and no terminator: out needs room for up to len units, since each unit
// uses at least one byte.
int Unicode_utf8ToUcs2(uint16_t* out, const char* utf8, size_t len) {
    if (out == nullptr || utf8 == nullptr) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8);
    size_t pos = 0;
    int n = 0;
    while (pos < len && s[pos] != 0) {
        uint16_t u;
        int used = Unicode_utf8CharToUcs2(&u, s + pos, len - pos);
        if (used < 0) {
            // Moving by one byte finds the next valid lead. A four-byte sequence disappears whole,
            // because its continuation bytes fail one by one too.
            ++pos;
            continue;
        }
        out[n++] = u;
        pos += static_cast<size_t>(used);
    }
    return n;
}

int Unicode_utf8ToGbk(const char* utf8, uint8_t* out, size_t limit, size_t outSize) {
    if (utf8 == nullptr || out == nullptr || utf8[0] == '\0') return 0;
    size_t len = strnlen(utf8, limit);
    // One unit per input byte is the worst case, and the extra element holds the terminator.
    std::vector<uint16_t> tmp(len + 1, 0);
    int units = Unicode_utf8ToUcs2(tmp.data(), utf8, len);
    tmp[static_cast<size_t>(units)] = 0;
    return Unicode_ucs2ToGbk(tmp.data(), static_cast<size_t>(units), out, outSize);
}

int Unicode_ucs2CharToUtf8(uint8_t* out, uint16_t unit, size_t outSize) {
    if (out == nullptr) return -1;
    return utf8Encode(unit, out, outSize);
}

// Stops at the zero unit or before the first character that does not fit. Returns bytes and writes
// no terminator; Unicode_gbkToUtf8 provides its own.
int Unicode_ucs2ToUtf8(uint8_t* out, const uint16_t* ucs2, size_t outSize) {
    if (out == nullptr || ucs2 == nullptr) return 0;
    DSP_LOG(OSA_LOG_DBG2, "=====> op = %p, s = %p\n", static_cast<void*>(out),
            static_cast<const void*>(ucs2));
    size_t used = 0;
    for (size_t i = 0; ucs2[i] != 0; ++i) {
        int n = utf8Encode(ucs2[i], out + used, outSize - used);
        if (n < 0) break;
        used += static_cast<size_t>(n);
    }
    return static_cast<int>(used);
}

int Unicode_gbkToUtf8(const char* gbk, uint8_t* out, size_t outSize) {
    if (gbk == nullptr || out == nullptr || outSize == 0) return 0;
    std::memset(out, 0, outSize);
    size_t len = std::strlen(gbk);
    if (len == 0) return 0;
    DSP_LOG(OSA_LOG_INFO, "===> len: %zu\n", len);
    std::vector<uint16_t> tmp(len + 1, 0);
    // No GBK byte yields more than one unit, so len + 1 always leaves room for the terminator that
    // the next call searches for.
    Unicode_gbkToUcs2(gbk, tmp.data(), len + 1);
    int ret = Unicode_ucs2ToUtf8(out, tmp.data(), outSize - 1);  // the cleared last byte terminates
    DSP_LOG(OSA_LOG_INFO, "===> ret: %d\n", ret);
    return ret;
}

uint32_t Unicode_utf8FirstChar(const char* utf8, int* len) {
    if (utf8 == nullptr || utf8[0] == '\0') {
        if (len) *len = 0;
        return 0;
    }
    uint16_t u;
    // Three bytes is the longest sequence accepted, and strnlen keeps the read within a shorter
    // string.
    int n = Unicode_utf8CharToUcs2(&u, reinterpret_cast<const uint8_t*>(utf8), strnlen(utf8, 3));
    if (n < 0) {
        if (len) *len = 0;
        return 0;
    }
    if (len) *len = n;
    return u;
}

// Works in two passes: measure, then write. If out is null or too small, nothing is written and
// the needed size with terminator is returned; success is 0. A lone byte 0x80 becomes three bytes,
// so the size asked for is 4.
int Unicode_cp1252ToUtf8(char* out, size_t outSize, const uint8_t* in, size_t len) {
    if (in == nullptr) return -1;
    size_t need = 0;
    size_t n = 0;
    for (; n < len; ++n) {
        uint32_t cp = cp1252(in[n]);
        if (cp == 0 && in[n] != 0) break;  // undefined in the code page: conversion stops
        if (in[n] == 0) break;
        uint8_t tmp[4];
        need += static_cast<size_t>(utf8Encode(cp, tmp, sizeof tmp));
    }
    if (out == nullptr || outSize < need + 1) return static_cast<int>(need + 1);
    size_t used = 0;
    // The first pass proved the room, so a fixed limit of 4 is enough here; no Windows-1252
    // character takes more than three bytes.
    for (size_t i = 0; i < n; ++i)
        used += static_cast<size_t>(
            utf8Encode(cp1252(in[i]), reinterpret_cast<uint8_t*>(out) + used, 4));
    out[used] = '\0';
    return 0;
}

// Returns 0 for ASCII and -1 for a continuation byte, so callers must handle both before using the
// result as a length.
int Unicode_utf8SeqLen(uint8_t lead) {
    if (lead < 0x80) return 0;
    if (lead < 0xC0) return -1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    return 6;
}

// Finds each character by searching all 256 bytes. Characters outside the code page are dropped,
// while a malformed sequence ends the conversion. Each sequence gives at most one byte, so len
// bytes of output suffice; no terminator is added.
int Unicode_utf8ToCp1252(const uint8_t* utf8, size_t len, uint8_t* out) {
    if (utf8 == nullptr || out == nullptr) return 0;
    size_t pos = 0;
    int n = 0;
    while (pos < len) {
        uint32_t cp;
        int used = utf8Decode(utf8 + pos, len - pos, &cp);
        if (used == 0) break;
        pos += static_cast<size_t>(used);
        // Every byte, 0xFF too: its "ÿ" has a byte and is no character to drop.
        for (int b = 0; b < 256; ++b)
            if (cp1252(static_cast<uint8_t>(b)) == cp && (cp != 0 || b == 0)) {
                out[n++] = static_cast<uint8_t>(b);
                break;
            }
    }
    return n;
}

// Both counts work in two directions: outSize enters as capacity and leaves as bytes written,
// unitCount enters as units wanted and leaves as units consumed.
int Unicode_readUcs2ToUtf8(uint8_t* out, size_t* outSize, const void* src, int* unitCount,
                           UNICODE_READ_FN read) {
    if (out == nullptr || outSize == nullptr || src == nullptr || unitCount == nullptr ||
        read == nullptr)
        return -1;
    // Each unit that is read needs at least one byte, so a capacity below the unit count is
    // refused at once.
    if (*unitCount <= 0 || static_cast<size_t>(*unitCount) > *outSize) return -1;
    size_t used = 0;
    int consumed = 0;
    for (int i = 0; i < *unitCount; ++i) {
        uint16_t u;
        if (read(src, static_cast<size_t>(i), 1, &u) < 0) {
            // A unit that cannot be read counts as consumed but gives no output.
            ++consumed;
            continue;
        }
        uint8_t tmp[4];
        int n = utf8Encode(u, tmp, sizeof tmp);
        // The unit that does not fit is not counted, so a caller can resume from it. With capacity
        // 4 and two three-byte characters, unitCount becomes 1 and outSize 3.
        if (used + static_cast<size_t>(n) > *outSize) break;
        std::memcpy(out + used, tmp, static_cast<size_t>(n));
        used += static_cast<size_t>(n);
        ++consumed;
    }
    *unitCount = consumed;
    *outSize = used;
    return 0;
}

}  // extern "C"
