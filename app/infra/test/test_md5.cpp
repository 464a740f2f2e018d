#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/infra/Md5.h"
#include "app/infra/Md5Core.h"

TEST(TextConvert_Md5, rfc1321AndReuse) {
    struct Case {
        std::string text, hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        Zorvan::Utils::CMd5 md5;
        md5.update(c.text.data(), static_cast<unsigned>(c.text.size()));
        char out[33] = {};
        md5.hex(out);
        EXPECT_EQ(std::string(out), c.hex);
        char again[33] = {};
        md5.hex(again);
        EXPECT_STREQ(again, out);
        md5.update(c.text.data(), static_cast<unsigned>(c.text.size()));  // starts a new digest
        md5.hex(again);
        EXPECT_STREQ(again, out);
    }
    Zorvan::Utils::CMd5 md5;
    md5.update("ab", 2);
    md5.init();
    md5.update(nullptr, 3);
    md5.update("abc", 3);
    char out[33] = {};
    md5.hex(out);
    EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72");
    md5.hex(nullptr);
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
