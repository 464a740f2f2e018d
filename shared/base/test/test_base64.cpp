#include <gtest/gtest.h>

#include <string>

#include "shared/base/Base64.h"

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
