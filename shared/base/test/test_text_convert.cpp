#include "shared/base/TextConvert.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// glibc's iconv as the oracle: the converted bytes, and whether the whole input converted.
struct IconvResult {
    std::string bytes;
    bool complete;
};

IconvResult iconvConvert(const char* to, const char* from, const std::string& input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {"<no iconv>", false};
    std::string out(input.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(input.data());
    char* dst = out.data();
    size_t inLeft = input.size(), outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return {out, r != static_cast<size_t>(-1) && inLeft == 0};
}

std::string gbk(const std::string& utf8, int outSize, int* result = nullptr) {
    std::vector<char> out(static_cast<size_t>(outSize) + 4, 'Z');
    int r = utf8ToGbk(utf8.c_str(), out.data(), static_cast<int>(utf8.size()), outSize);
    if (result != nullptr) *result = r;
    EXPECT_EQ(out[static_cast<size_t>(outSize)], 'Z');  // nothing past the budget
    return std::string(out.data());
}

std::string utf8(const std::string& gbkText, int* result = nullptr) {
    std::vector<char> out(gbkText.size() * 3 + 4, '\0');
    int r = gbkToUtf8(gbkText.c_str(), out.data(), static_cast<int>(out.size()) - 1);
    if (result != nullptr) *result = r;
    return std::string(out.data(), static_cast<size_t>(r < 0 ? 0 : r));
}

std::string utf8Of(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

}  // namespace

// Every GBK pair and every character that has a GBK form, against iconv's code page 936.
TEST(TextConvert_Gbk, everyPairMatchesIconv) {
    int pairs = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x01; trail <= 0xFF; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            IconvResult expected = iconvConvert("UTF-8", "CP936", pair);
            if (!expected.complete || expected.bytes.size() < 2) continue;
            ++pairs;
            ASSERT_EQ(utf8(pair), expected.bytes) << std::hex << lead << " " << trail;
        }
    }
    EXPECT_GT(pairs, 21000);
    for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;
        const std::string text = utf8Of(cp);
        IconvResult expected = iconvConvert("CP936", "UTF-8", text);
        if (!expected.complete) continue;
        ASSERT_EQ(gbk(text, 8), expected.bytes) << std::hex << cp;
    }
}

TEST(TextConvert_Gbk, utf8ToGbkCases) {
    struct Case {
        std::string input;
        int outSize;
        std::string expected;
        int result;
    } cases[] = {
        {"\xE4\xB8\xAD\xE6\x96\x87", 5, "\xD6\xD0\xCE\xC4", 2},
        {"\xE4\xB8\xAD\xE6\x96\x87", 4, "\xD6\xD0", 1},
        {"ab", 1, "", 0},  // room for the terminator only: it is written, nothing else
        {"\xE2\x82\xAC", 4, "\x80", 1},  // euro: one byte
        {"\xC4\x80", 4, "\xA8\xA1", 1},  // U+0100 best fit
        {"\xC7\x95", 4, "\xA8\xB5", 1},  // U+01D5
        {"\xC3\xA0", 4, "\xA8\xA4", 1},  // U+00E0
        {"\xE2\x80\xBE\xE2\x88\x98\xE2\x88\xBC", 8, "\xA3\xFE\xA1\xE3\xA1\xAB", 3},
        {"\xE3\x86\x93\xE3\x88\xAC\xE3\x8A\x87", 8, "\xB6\xFE\xCB\xAE\xB0\xCB", 3},
        {"\xEF\xA4\x90\xEF\xA8\x80", 8, "\xCC\x7D\xC7\xD0", 2},  // U+F910, U+FA00
        {"ab\xE0\xB8\x81z", 8, "ab", -1},                        // U+0E01 has no GBK form
        {"a\x01"
         "b",
         8,
         "a\x01"
         "b",
         3},  // only the 0 unit ends the text
        // Broken sequences are skipped byte by byte: bad follower, early end, over-long, stray
        // follower; a 5-byte form decodes and keeps its low 16 bits (U+204E2D -> U+4E2D).
        {"A\xE4\x41"
         "B",
         8, "AAB", 3},
        {"A\xE4\xB8", 8, "A", 1},
        {"\xC0\x80x\xE0\x80\xAFy", 8, "xy", 2},
        {"\x80\xBFq", 8, "q", 1},
        {"\xF8\x88\x84\xB8\xAD", 8, "\xD6\xD0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        int result = 0;
        EXPECT_EQ(gbk(c.input, c.outSize, &result), c.expected);
        EXPECT_EQ(result, c.result);
    }
    // utf8Len bounds the input.
    char out[8] = {};
    EXPECT_EQ(utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87", out, 3, 8), 1);
    EXPECT_STREQ(out, "\xD6\xD0");
    EXPECT_EQ(utf8ToGbk(nullptr, out, 3, 8), 0);
    EXPECT_EQ(utf8ToGbk("", out, 3, 8), 0);
    EXPECT_STREQ(out, "\xD6\xD0");  // an empty input leaves the output alone
}

// Broken UTF-8 that iconv skips the same way (//IGNORE) converts to the same GBK bytes.
TEST(TextConvert_Gbk, invalidUtf8LikeIconvIgnore) {
    for (const std::string input :
         {"A\xE4\x41"
          "B",
          "A\xE4\xB8", "\xC0\x80x", "\x80\xBFq", "\xE4\xB8\xAD\xFF\xE6\x96\x87"}) {
        SCOPED_TRACE(input);
        IconvResult expected = iconvConvert("CP936//IGNORE", "UTF-8", input);
        EXPECT_EQ(gbk(input, 16), expected.bytes);
    }
}

TEST(TextConvert_Gbk, gbkToUtf8Cases) {
    struct Case {
        std::string input, expected;
    } cases[] = {
        {"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"\x80", "\xE2\x82\xAC"},
        {"ok\xD6", "ok\xC3\x96"},                 // lead byte at the end: a single byte
        {"a\xD6\xD0\xA2\xA0z", "a\xE4\xB8\xAD"},  // A2A0 is no character: the text ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        int result = 0;
        EXPECT_EQ(utf8(c.input, &result), c.expected);
        EXPECT_EQ(result, static_cast<int>(c.expected.size()));
        // The text form sizes its own buffer: every case fits, however short the input.
        EXPECT_EQ(gbkToUtf8(c.input), c.expected);
    }
    // iconv stops at the same invalid pair, with the same bytes before it.
    IconvResult oracle = iconvConvert("UTF-8", "CP936", "a\xD6\xD0\xA2\xA0z");
    EXPECT_FALSE(oracle.complete);
    EXPECT_EQ(oracle.bytes, "a\xE4\xB8\xAD");
    EXPECT_EQ(gbkToUtf8(std::string("\xD6\xD0\xCE\xC4")), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(utf8ToGbk(std::string("x\xE4\xB8\xAD")), "x\xD6\xD0");
    EXPECT_EQ(gbkToUtf8(nullptr, nullptr, 4), 0);
}

TEST(TextConvert_Ucs, ucs2AndUcs4) {
    // A unit that does not fit is skipped (the budget shrinks by one) and smaller ones still go.
    const uint16_t units[] = {0x4E2D, 0x41, 0};
    char out[8] = {};
    EXPECT_EQ(ucs2ToUtf8(out, units, 2), 1);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(ucs2ToUtf8(out, units, 3), 3);
    EXPECT_EQ(ucs2ToUtf8(out, units, 4), 4);
    EXPECT_EQ(std::string(out, 4),
              "\xE4\xB8\xAD"
              "A");
    // The skipped unit still takes one byte of the budget: a two-byte unit behind it no longer
    // fits.
    const uint16_t wideFirst[] = {0x4E2D, 0xE9, 0};
    EXPECT_EQ(ucs2ToUtf8(out, wideFirst, 2), 0);
    EXPECT_EQ(ucs2ToUtf8(out, wideFirst, 4), 3);

    const uint32_t points[] = {0x41, 0x4E2D, 0x1F600, 0, 0x7FFFFFFF, 0x80000000u};
    char wide[32];
    int n = UCS4ToUtf8(points, sizeof points, wide, sizeof wide);
    EXPECT_EQ(std::string(wide, static_cast<size_t>(n)),
              std::string("A\xE4\xB8\xAD\xF0\x9F\x98\x80", 8) + std::string(1, '\0') +
                  "\xFD\xBF\xBF\xBF\xBF\xBF");
    EXPECT_EQ(
        iconvConvert("UTF-8", "UCS-4LE", std::string(reinterpret_cast<const char*>(points), 12))
            .bytes,
        "A\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(UCS4ToUtf8(points, 6, wide, sizeof wide), 0);
    const uint32_t emoji = 0x1F600;
    EXPECT_EQ(UCS4ToUtf8(&emoji, 4, wide, 3), 0);
    EXPECT_EQ(UCS4ToUtf8(points, 12, wide, 5), 4);  // stops before the emoji
    // The first sequence that does not fit ends the conversion: a short one after it is not
    // written.
    const uint32_t emojiBetween[] = {0x41, 0x1F600, 0x42};
    EXPECT_EQ(UCS4ToUtf8(emojiBetween, sizeof emojiBetween, wide, 4), 1);
    EXPECT_EQ(UCS4ToUtf8(nullptr, 4, wide, 5), 0);
    EXPECT_EQ(UCS4ToUtf8(points, 4, nullptr, 5), 0);
}
