#include "app/infra/EncryptHandler.h"
#include "app/infra/SecurityKeyMaterial.h"

#include "app/infra/test/SecurityTestUtil.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string md5Hex(const EncryptHandler* /*unused*/, EncryptHandler* h, const std::string& text) {
    h->update(h, text.data(), static_cast<uint32_t>(text.size()));
    char out[33] = {};
    h->finalHex(h, out);
    return out;
}

kv::test::Bytes md5(const kv::test::Bytes& data) {
    kv::test::Bytes out(16);
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_md5(), nullptr);
    return out;
}

// The chained digest written out from its definition, over EVP's MD5.
std::string reference(const std::string& input, int start) {
    const char* text = Zorvan::Infra::Security::keyMaterial().recordDigestText;
    kv::test::Bytes d(17, 0);
    for (size_t offset = 0, k = 0; offset < input.size(); offset += 32, ++k) {
        kv::test::Bytes piece(
            input.begin() + static_cast<long>(offset),
            input.begin() + static_cast<long>(std::min(input.size(), offset + 32)));
        piece.insert(piece.end(), d.begin(), d.begin() + 16);
        kv::test::Bytes first = md5(piece);
        std::copy(first.begin(), first.end(), d.begin());
        d[16] = static_cast<unsigned char>(text[(start + k) % 163]);
        kv::test::Bytes second = md5(d);
        std::copy(second.begin(), second.end(), d.begin());
    }
    return kv::test::toHex(md5(kv::test::Bytes(d.begin(), d.begin() + 16)));
}

}  // namespace

TEST(RecordDigest_EncryptHandler, rfc1321AndReuse) {
    EncryptHandler* h = newEncryptHandler();
    ASSERT_NE(h, nullptr);
    struct Case {
        std::string text, hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(md5Hex(nullptr, h, c.text), c.hex);  // update after final restarts

    // final writes 16 bytes, not one more, and gives the same bytes again until an update.
    unsigned char a[17], b[17];
    a[16] = b[16] = 0xA5;
    h->update(h, "abc", 3);
    h->final(h, a);
    h->final(h, b);
    EXPECT_EQ(kv::test::toHex(a, 16), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(kv::test::toHex(a, 16), kv::test::toHex(b, 16));
    EXPECT_EQ(a[16], 0xA5);
    EXPECT_EQ(b[16], 0xA5);

    // A handler without its state takes nothing.
    EncryptHandler stateless = *h;
    stateless.state = nullptr;
    stateless.update(&stateless, "abc", 3);
    freeEncryptHandler(h);
}

TEST(RecordDigest_EncryptHandler, emptyUpdatesAndNullOutputsLeaveTheMessage) {
    EncryptHandler* h = newEncryptHandler();
    ASSERT_NE(h, nullptr);
    // An empty or null update after a final does not open a new message: the digest stays.
    unsigned char a[16], b[16];
    h->update(h, "abc", 3);
    h->final(h, a);
    h->update(h, "x", 0);
    h->update(h, nullptr, 3);
    h->final(h, b);
    EXPECT_EQ(kv::test::toHex(b, 16), "900150983cd24fb0d6963f7d28e17f72");

    // A null output neither finishes the open message nor writes anything.
    h->update(h, "a", 1);
    h->final(h, nullptr);
    h->finalHex(h, nullptr);
    EXPECT_EQ(md5Hex(nullptr, h, "bc"), "900150983cd24fb0d6963f7d28e17f72");
    freeEncryptHandler(h);
    freeEncryptHandler(nullptr);  // nothing to free
}

TEST(RecordDigest_Key, chainsOverPieces) {
    // 32 bytes is one piece, 33 two; 163 * 32 + 40 bytes reach piece 162 (the zero byte) and 163
    // (index 0 again); start indices that wrap.
    struct Case {
        size_t length;
        int start;
    } cases[] = {{1, 0}, {32, 0}, {33, 0}, {64, 5}, {163 * 32 + 40, 0}, {100, 162}, {100, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string input(c.length, '\0');
        for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>('A' + i % 47);
        char out[33] = {};
        ASSERT_EQ(recordKeyDigest(out, sizeof out, input.data(),
                                  static_cast<unsigned>(input.size()), c.start),
                  32);
        EXPECT_EQ(std::string(out), reference(input, c.start));
    }
    // Pieces are distinct from a shorter input's.
    char a[33] = {}, b[33] = {};
    recordKeyDigest(a, 33, "0123456789012345678901234567890123", 32, 0);
    recordKeyDigest(b, 33, "0123456789012345678901234567890123", 33, 0);
    EXPECT_STRNE(a, b);
}

TEST(RecordDigest_Key, rejectsBadArguments) {
    char out[40];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(recordKeyDigest(nullptr, 33, "abc", 3, 0), 0);
    EXPECT_EQ(recordKeyDigest(out, 31, "abc", 3, 0), 0);
    EXPECT_EQ(recordKeyDigest(out, 33, nullptr, 3, 0), 0);
    EXPECT_EQ(recordKeyDigest(out, 33, "abc", 0, 0), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(recordKeyDigest(out, 32, "abc", 3, 0), 32);
    EXPECT_EQ(out[32], 'x');  // no terminator written
}
