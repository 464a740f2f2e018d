#include <gtest/gtest.h>

#include <string>

#include "app/infra/Base64.h"
#include "app/infra/Md5Core.h"

using Zorvan::Infra::base64Decode;
using Zorvan::Infra::base64Encode;
using Zorvan::Infra::Base64Mode;

namespace {

std::string encode(const std::string& bytes) {
    return base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(Base64_Codec, roundTripsEveryTailLength) {
    // RFC 4648's test vectors, and bytes that are not text.
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\x10\xfb", 4), "AP8Q+w=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.bytes), c.text);
        for (Base64Mode mode : {Base64Mode::strict, Base64Mode::lenient}) {
            std::string out = "stale";
            EXPECT_TRUE(base64Decode(c.text, mode, out)) << c.text;
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    std::string out;
    ASSERT_TRUE(base64Decode(encode(big), Base64Mode::strict, out));
    EXPECT_EQ(out, big);
}

TEST(Base64_Codec, strictRefusesWhatLenientReadsUpTo) {
    // text, strict verdict, what lenient mode keeps (the whole bytes before the first character
    // outside the alphabet).
    const struct {
        std::string text;
        bool strict;
        std::string lenient;
    } cases[] = {
        {"Zm9", false, "fo"},         // no padding
        {"Zm9vY", false, "foo"},      // one character of a group holds no whole byte
        {"Zg=a", false, "f"},         // data after the padding
        {"Z===", false, ""},          // three padding characters
        {"Zm 9v", false, "f"},        // a blank
        {"Zm9v\n", false, "foo"},     // a line end
        {"Zm9v!Zm9v", false, "foo"},  // a stray byte
        {"====", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(base64Decode(c.text, Base64Mode::strict, out), c.strict) << c.text;
        EXPECT_TRUE(base64Decode(c.text, Base64Mode::lenient, out)) << c.text;
        EXPECT_EQ(out, c.lenient) << c.text;
    }
    std::string out = "stale";
    EXPECT_TRUE(base64Decode(nullptr, 0, Base64Mode::strict, out));
    EXPECT_EQ(out, "");
}

TEST(Md5_Core, finishWipesTheMessageAndKeepsTheDigest) {
    using namespace Zorvan::Infra::Detail;
    Md5State md5{};
    ASSERT_TRUE(md5Init(md5));
    const std::string text =
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    for (size_t at = 0; at < text.size(); at += 7)  // pieces across block boundaries
        md5Update(md5, reinterpret_cast<const uint8_t*>(text.data()) + at,
                  static_cast<uint32_t>(std::min<size_t>(7, text.size() - at)));
    EXPECT_NE(md5.context, nullptr);
    md5Finish(md5);
    EXPECT_EQ(md5.context, nullptr);  // the chaining words, length and buffer are gone
    EXPECT_EQ(md5.finished, 1);
    char hex[33] = {};
    md5Hex(md5.digest, hex);
    EXPECT_STREQ(hex, "57edf4a22be3c955ac49da2e2107b67a");
    md5Finish(md5);  // again: the same digest
    md5Hex(md5.digest, hex);
    EXPECT_STREQ(hex, "57edf4a22be3c955ac49da2e2107b67a");
    md5Update(md5, reinterpret_cast<const uint8_t*>("abc"), 3);  // a new message
    md5Finish(md5);
    md5Hex(md5.digest, hex);
    EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    md5Release(md5);
}
