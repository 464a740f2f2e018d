/*
 * Checks the AES, random, hash and HMAC functions of the C-style SecUnit interface against
 * published vectors and, where it is installed, the openssl command. The AES cases get a handle
 * from makeCipher, which frees itself, and pass it with a key to encrypt and decrypt; the key is
 * given on each call and must have the size set in the handle's options. Hash handles go through
 * create, update, final and destroy, while an HMAC is one call whose output the caller frees.
 * Refusals are tested with marker bytes or marker pointers, which show whether a failed call
 * touched its output.
 */
#include "app/infra/SecurityUnit.h"

#include "app/infra/test/SecurityTestUtil.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

using kv::test::Bytes;
using kv::test::fromHex;
using kv::test::toHex;

namespace {

// Lets unique_ptr release a handle through the library's own destroy function, so a failed ASSERT,
// which returns early from the test, does not leak it.
struct CipherFree {
    void operator()(SecUnitCipherInfo* c) const { SecUnit_DestroyAesCipher(c); }
};
using Cipher = std::unique_ptr<SecUnitCipherInfo, CipherFree>;

// A null first argument asks for a new handle instead of changing one. An empty iv is passed as
// null with length 0, which leaves the built-in IV in place. Refused options give an empty Cipher.
Cipher makeCipher(int mode, int bits, const Bytes& iv, int padding) {
    return Cipher(SecUnit_SetAesOption(nullptr, mode, bits, iv.empty() ? nullptr : iv.data(),
                                       iv.size(), padding));
}

// With cap 0 the buffer has 32 bytes more than the text, enough for the largest padding of 16. The
// result is cut to the returned length. A failure gives an empty vector, so a caller can tell it
// from success only where some output is expected.
Bytes encrypt(SecUnitCipherInfo* c, const Bytes& plain, const Bytes& key, size_t cap = 0) {
    Bytes out(cap != 0 ? cap : plain.size() + 32);
    int n = SecUnit_AesEncrypt1(c, plain.data(), plain.size(), key.data(),
                                static_cast<unsigned>(key.size()), out.data(), out.size());
    if (n < 0) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

// The output buffer is as large as the cipher text, because decryption demands that much room even
// when padding is removed later. The raw return value goes to result before the failure check, so
// -1 can be told from an empty text.
Bytes decrypt(SecUnitCipherInfo* c, const Bytes& content, const Bytes& key, int* result = nullptr) {
    Bytes out(content.size());
    int n = SecUnit_AesDecrypt1(c, content.data(), content.size(), key.data(),
                                static_cast<unsigned>(key.size()), out.data(), out.size());
    if (result != nullptr) *result = n;
    if (n < 0) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

const std::string kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
const std::string kIv = "000102030405060708090a0b0c0d0e0f";
// Four different 16-byte blocks, so the CBC and OFB vectors also cover the state carried from one
// block to the next, which a single block would not show.
const std::string kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

}  // namespace

// NIST SP 800-38A (F.1.1, F.2.1, F.4.1) and FIPS-197 (C.1-C.3), without padding.
TEST(SecurityUnit_Aes, publishedVectors) {
    struct Case {
        int mode;
        std::string key, iv, plain, cipher;
    } cases[] = {
        {SECUNIT_AES_ECB, kKey128, "", kPlain,
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {SECUNIT_AES_CBC, kKey128, kIv, kPlain,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {SECUNIT_AES_OFB, kKey128, kIv, kPlain,
         "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
         "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
        {SECUNIT_AES_ECB, "000102030405060708090a0b0c0d0e0f", "",
         "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {SECUNIT_AES_ECB, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
         "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {SECUNIT_AES_ECB, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher);
        Bytes key = fromHex(c.key);
        // The key size in bits follows from the key text: 16, 24 or 32 bytes give 128, 192 or 256.
        // The ECB rows have an empty iv, as that mode uses none.
        Cipher cipher = makeCipher(c.mode, static_cast<int>(key.size() * 8), fromHex(c.iv),
                                   SECUNIT_PADDING_NONE);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(toHex(encrypt(cipher.get(), fromHex(c.plain), key)), c.cipher);
        // The same handle decrypts after it has encrypted. In CBC and OFB this works only if
        // encryption leaves the handle's IV as it was; a chaining value written back to it would
        // spoil the first block here.
        EXPECT_EQ(toHex(decrypt(cipher.get(), fromHex(c.cipher), key)), c.plain);
    }
}

// The command line tool on the same bytes: count padding is PKCS#7, zero padding is "-nopad" over
// the zero-extended text, OFB runs on any length.
TEST(SecurityUnit_Aes, matchesOpenSslCommandLine) {
    if (!kv::test::haveOpenSslTool()) GTEST_SKIP() << "openssl command not installed";
    kv::test::ScopedCameraRoot root;
    // The text ends inside its third block and holds a zero byte and a byte above 0x7f, so code
    // that treated it as a C string would stop early. Its last byte is not zero.
    const Bytes plain = fromHex(
        "54686520717569636b2062726f776e20666f78206a756d7073206f7665720a00ff7f");  // 37 bytes
    const std::string key256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
    const std::string key192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
    const std::string iv = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

    Cipher cbc = makeCipher(SECUNIT_AES_CBC, 256, fromHex(iv), SECUNIT_PADDING_COUNT);
    Bytes ours = encrypt(cbc.get(), plain, fromHex(key256));
    // PKCS#7 fills the started third block: 3 * 16 = 48 bytes.
    EXPECT_EQ(ours.size(), 48u);
    EXPECT_EQ(ours, kv::test::runOpenSsl(root.path(),
                                         "enc -aes-256-cbc -K " + key256 + " -iv " + iv, plain));
    EXPECT_EQ(decrypt(cbc.get(), ours, fromHex(key256)), plain);

    Cipher ecb = makeCipher(SECUNIT_AES_ECB, 192, {}, SECUNIT_PADDING_ZERO);
    // The tool has no zero padding of its own, so the text is extended to 48 bytes by hand and
    // encrypted with padding switched off.
    Bytes zeroExtended = plain;
    zeroExtended.resize(48, 0);
    EXPECT_EQ(
        encrypt(ecb.get(), plain, fromHex(key192)),
        kv::test::runOpenSsl(root.path(), "enc -aes-192-ecb -nopad -K " + key192, zeroExtended));

    // Count padding is set here on purpose: OFB ignores it, and the output keeps the length of the
    // input.
    Cipher ofb = makeCipher(SECUNIT_AES_OFB, 192, fromHex(iv), SECUNIT_PADDING_COUNT);
    Bytes stream = encrypt(ofb.get(), plain, fromHex(key192));
    EXPECT_EQ(stream.size(), plain.size());
    EXPECT_EQ(stream, kv::test::runOpenSsl(root.path(),
                                           "enc -aes-192-ofb -K " + key192 + " -iv " + iv, plain));
    EXPECT_EQ(decrypt(ofb.get(), stream, fromHex(key192)), plain);
}

TEST(SecurityUnit_Aes, paddingRules) {
    const Bytes key(32, 0x11);
    // Exactly one block is the edge case: padding must still be added, or decryption could take
    // the text's own last bytes for padding.
    Bytes sixteen(16, 0x41);
    for (int padding : {SECUNIT_PADDING_ZERO, SECUNIT_PADDING_COUNT}) {
        SCOPED_TRACE(padding);
        for (int mode : {SECUNIT_AES_ECB, SECUNIT_AES_CBC}) {
            Cipher c = makeCipher(mode, 256, {}, padding);
            Bytes enc = encrypt(c.get(), sixteen, key);
            EXPECT_EQ(enc.size(), 32u);  // a whole block of padding
            EXPECT_EQ(decrypt(c.get(), enc, key), sixteen);
        }
    }
    // Zero padding cannot carry trailing zero bytes: they go with the padding.
    Cipher zero = makeCipher(SECUNIT_AES_ECB, 256, {}, SECUNIT_PADDING_ZERO);
    // The 5 bytes get 11 zero bytes to fill the block. Decryption then finds 2 + 11 = 13 zeros at
    // the end and removes them together, which leaves 3 bytes.
    Bytes trailing = {1, 2, 3, 0, 0};
    EXPECT_EQ(decrypt(zero.get(), encrypt(zero.get(), trailing, key), key), (Bytes{1, 2, 3}));
    // Count padding is checked by value only: 0, or 17..len-1, keep the whole length; len or more
    // fails.
    Cipher raw = makeCipher(SECUNIT_AES_ECB, 256, {}, SECUNIT_PADDING_NONE);
    // The two handles differ only in padding. Encrypting through raw and decrypting through count
    // lets the test choose the exact last byte that the padding check will see.
    Cipher count = makeCipher(SECUNIT_AES_ECB, 256, {}, SECUNIT_PADDING_COUNT);
    struct Case {
        unsigned char last;
        int expected;
    } cases[] = {{0, 32}, {16, 16}, {17, 32}, {31, 32}, {32, -1}, {200, -1}, {1, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.last));
        // The other bytes stay 0x55, so a last byte of 16 is not preceded by fifteen more 16s as
        // PKCS#7 would have it. It is still accepted and gives 32 - 16 = 16; a check of the whole
        // padding would break this row.
        Bytes plain(32, 0x55);
        plain[31] = c.last;
        int result = 0;
        decrypt(count.get(), encrypt(raw.get(), plain, key), key, &result);
        EXPECT_EQ(result, c.expected);
    }
    // Zero padding counts the zero bytes at the end (never the whole text); more than 16 of
    // them keep the whole length.
    struct ZeroCase {
        // The count stops one byte before the start of the text. For 16 zeros in 16 bytes it
        // reaches 15, which leaves 1 byte; for 32 in 32 it reaches 31, which is over 16, so the
        // length stays 32.
        size_t length, zeros;
        int expected;
    } zeroCases[] = {{32, 0, 32},  {32, 1, 31}, {32, 16, 16},
                     {32, 17, 32}, {16, 16, 1}, {32, 32, 32}};
    for (const ZeroCase& c : zeroCases) {
        SCOPED_TRACE(c.zeros);
        Bytes plain(c.length, 0x55);
        std::fill(plain.end() - static_cast<long>(c.zeros), plain.end(), 0);
        int result = 0;
        decrypt(zero.get(), encrypt(raw.get(), plain, key), key, &result);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(SecurityUnit_Aes, rejectsBadArgumentsBeforeWriting) {
    const Bytes key24(24, 7), key32(32, 7);
    Bytes plain(17, 3);
    // The marker value fills the output so that a write by a refused call shows up. The 17-byte
    // text needs 32 bytes once padded, which makes 31 the largest capacity that is too small.
    Bytes out(64, 0xEE);
    Cipher c256 = makeCipher(SECUNIT_AES_ECB, 256, {}, SECUNIT_PADDING_COUNT);
    // The handle is set to 256 bits, so a 24-byte key is refused although AES itself has a 192-bit
    // size.
    EXPECT_EQ(SecUnit_AesEncrypt1(c256.get(), plain.data(), plain.size(), key24.data(), 24,
                                  out.data(), out.size()),
              -1);
    EXPECT_EQ(
        SecUnit_AesEncrypt1(c256.get(), plain.data(), 0, key32.data(), 32, out.data(), out.size()),
        -1);
    EXPECT_EQ(SecUnit_AesEncrypt1(nullptr, plain.data(), plain.size(), key32.data(), 32, out.data(),
                                  out.size()),
              -1);
    // Output shorter than the padded length.
    EXPECT_EQ(SecUnit_AesEncrypt1(c256.get(), plain.data(), plain.size(), key32.data(), 32,
                                  out.data(), 31),
              -1);
    EXPECT_EQ(out, Bytes(64, 0xEE));
    // An output of exactly the padded length is enough.
    EXPECT_EQ(SecUnit_AesEncrypt1(c256.get(), plain.data(), plain.size(), key32.data(), 32,
                                  out.data(), 32),
              32);
    for (int mode : {SECUNIT_AES_CBC, SECUNIT_AES_OFB}) {
        Cipher exact = makeCipher(mode, 256, {}, SECUNIT_PADDING_COUNT);
        // The smallest sufficient capacity depends on the mode: OFB needs just the 17 bytes of the
        // text, CBC the padded 32.
        const size_t length = mode == SECUNIT_AES_OFB ? plain.size() : 32;
        EXPECT_EQ(SecUnit_AesEncrypt1(exact.get(), plain.data(), plain.size(), key32.data(), 32,
                                      out.data(), length),
                  static_cast<int>(length))
            << mode;
    }
    // The successful calls above have overwritten the buffer, so the marker has to be set again
    // before the next check for untouched output.
    std::fill(out.begin(), out.end(), 0xEE);

    // No padding: ECB and CBC need whole blocks, OFB takes any length.
    for (int mode : {SECUNIT_AES_ECB, SECUNIT_AES_CBC})
        EXPECT_EQ(
            SecUnit_AesEncrypt1(makeCipher(mode, 256, {}, SECUNIT_PADDING_NONE).get(), plain.data(),
                                plain.size(), key32.data(), 32, out.data(), out.size()),
            -1);
    EXPECT_EQ(out, Bytes(64, 0xEE));  // refused before any block is written
    // The temporary Cipher lives until the end of the full expression, so the pointer from get()
    // stays valid during the call. The buffer may change here, as this call succeeds.
    EXPECT_EQ(
        SecUnit_AesEncrypt1(makeCipher(SECUNIT_AES_OFB, 256, {}, SECUNIT_PADDING_NONE).get(),
                            plain.data(), plain.size(), key32.data(), 32, out.data(), out.size()),
        17);
    // OFB writes as much as it reads: a shorter output is refused.
    EXPECT_EQ(SecUnit_AesEncrypt1(makeCipher(SECUNIT_AES_OFB, 256, {}, SECUNIT_PADDING_NONE).get(),
                                  plain.data(), plain.size(), key32.data(), 32, out.data(), 16),
              -1);
    // Cipher text that is not whole blocks.
    EXPECT_EQ(SecUnit_AesDecrypt1(c256.get(), plain.data(), plain.size(), key32.data(), 32,
                                  out.data(), out.size()),
              -1);

    // Decryption refuses what encryption refuses, before it writes anything.
    const Bytes sealed(32, 9);
    std::fill(out.begin(), out.end(), 0xEE);
    // Each row spoils one argument and keeps the others valid, so a refusal can be traced to that
    // argument. The row without an output still claims a capacity of 64, which keeps the size
    // check from being the cause.
    struct Refused {
        const char* what;
        SecUnitCipherInfo* cipher;
        const unsigned char* content;
        size_t length;
        const unsigned char* key;
        unsigned keyLen;
        unsigned char* out;
        size_t cap;
    } refused[] = {
        {"no handle", nullptr, sealed.data(), 32, key32.data(), 32, out.data(), out.size()},
        {"no content", c256.get(), nullptr, 32, key32.data(), 32, out.data(), out.size()},
        {"empty content", c256.get(), sealed.data(), 0, key32.data(), 32, out.data(), out.size()},
        {"no key", c256.get(), sealed.data(), 32, nullptr, 32, out.data(), out.size()},
        {"a 24-byte key", c256.get(), sealed.data(), 32, key24.data(), 24, out.data(), out.size()},
        {"no output", c256.get(), sealed.data(), 32, key32.data(), 32, nullptr, 64},
        {"a short output", c256.get(), sealed.data(), 32, key32.data(), 32, out.data(), 31},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(SecUnit_AesDecrypt1(r.cipher, r.content, r.length, r.key, r.keyLen, r.out, r.cap),
                  -1)
            << r.what;
    // The rows share one buffer, so this single comparison after the loop covers those that were
    // given it.
    EXPECT_EQ(out, Bytes(64, 0xEE));
}

TEST(SecurityUnit_Aes, options) {
    SecUnitCipherInfo* fresh = SecUnit_CreateAesCipher();
    ASSERT_NE(fresh, nullptr);
    const Bytes iv8(8, 1), iv16(16, 2);
    struct Case {
        int mode, bits;
        const Bytes* iv;
        int padding;
    } bad[] = {{3, 256, nullptr, 2}, {-1, 256, nullptr, 2}, {0, 100, nullptr, 2},
               {1, 256, &iv8, 2},    {1, 256, nullptr, 0},  {1, 256, nullptr, 4}};
    // Each row has one option out of range: the mode, the key bits, the IV length or the padding.
    // It is tried both when creating a handle and when changing one. A null return for fresh does
    // not mean it was freed: it is used again below and destroyed once.
    for (const Case& c : bad) {
        EXPECT_EQ(SecUnit_SetAesOption(nullptr, c.mode, c.bits, c.iv ? c.iv->data() : nullptr,
                                       c.iv ? c.iv->size() : 0, c.padding),
                  nullptr);
        EXPECT_EQ(SecUnit_SetAesOption(fresh, c.mode, c.bits, c.iv ? c.iv->data() : nullptr,
                                       c.iv ? c.iv->size() : 0, c.padding),
                  nullptr);
    }
    // The handle is changed in place; a null IV keeps the one it has.
    EXPECT_EQ(
        SecUnit_SetAesOption(fresh, SECUNIT_AES_CBC, 128, iv16.data(), 16, SECUNIT_PADDING_NONE),
        fresh);
    // This call passes no IV, so the handle must still hold iv16 from the call before. The
    // comparison with withIv proves it, since in CBC another IV would change the cipher text.
    EXPECT_EQ(SecUnit_SetAesOption(fresh, SECUNIT_AES_CBC, 128, nullptr, 0, SECUNIT_PADDING_NONE),
              fresh);
    Cipher withIv = makeCipher(SECUNIT_AES_CBC, 128, iv16, SECUNIT_PADDING_NONE);
    const Bytes key(16, 9), block(16, 4);
    EXPECT_EQ(encrypt(fresh, block, key), encrypt(withIv.get(), block, key));
    SecUnit_DestroyAesCipher(fresh);
    SecUnit_DestroyAesCipher(nullptr);
}

// A new handle is CBC with a 256-bit key and count padding, like a handle whose options name
// these and keep the built-in IV.
TEST(SecurityUnit_Aes, newHandleDefaults) {
    Cipher fresh(SecUnit_CreateAesCipher());
    ASSERT_TRUE(fresh);
    Cipher named = makeCipher(SECUNIT_AES_CBC, 256, {}, SECUNIT_PADDING_COUNT);
    const Bytes key32(32, 0x5a), key16(16, 0x5a), plain(17, 0x42);
    Bytes sealed = encrypt(fresh.get(), plain, key32);
    EXPECT_EQ(sealed.size(), 32u);
    // Equal cipher text means that mode, IV and padding all agree, since a difference in one of
    // them would change the bytes or their number. The 17-byte text makes the padding take part.
    EXPECT_EQ(sealed, encrypt(named.get(), plain, key32));
    EXPECT_EQ(decrypt(named.get(), sealed, key32), plain);
    // The helper returns an empty vector for a failure; a successful call would have given 32
    // bytes.
    EXPECT_TRUE(encrypt(fresh.get(), plain, key16).empty());  // a 128-bit key is not its size
}

TEST(SecurityUnit_Random, fillsBuffer) {
    unsigned char a[64] = {}, b[64] = {};
    SecUnit_GetRandom(a, sizeof a);
    SecUnit_GetRandom(b, sizeof b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_NE(std::memcmp(a, Bytes(64, 0).data(), sizeof a), 0);
    // The whole buffer: its last bytes are as random as its first (equal by chance: 2^-128).
    for (size_t offset : {size_t{0}, size_t{48}}) {
        SCOPED_TRACE(offset);
        EXPECT_NE(std::memcmp(a + offset, b + offset, 16), 0);
    }
    // Every byte is written: over 16 fills, each position leaves the marker at least once
    // (all 16 keeping it by chance: 2^-128 per position).
    bool changed[64] = {};
    // One fill would not be enough: a random byte equals the marker once in 256 times, so among 64
    // positions some would keep it in about one run of five.
    for (int fill = 0; fill < 16; ++fill) {
        unsigned char c[64];
        std::memset(c, 0xA5, sizeof c);
        SecUnit_GetRandom(c, sizeof c);
        // The flag is only ever set, so one fill that changes a position settles it for good.
        for (size_t i = 0; i < sizeof c; ++i) changed[i] = changed[i] || c[i] != 0xA5;
    }
    for (size_t i = 0; i < 64; ++i) EXPECT_TRUE(changed[i]) << "byte " << i;
}

namespace {
// Runs a whole hash on a fresh handle and returns its hex text. The words "create" and "final"
// name the step that failed and cannot be mistaken for a digest. The cap is only what final is
// told; the real buffer has 64 bytes, enough for SHA-512.
std::string digest(int method, const std::string& text, int cap = 64) {
    SecUnitHASH* h = SecUnit_HashCreate(method);
    if (h == nullptr) return "create";
    unsigned char out[64];
    SecUnit_HashUpdate(h, text.data(), text.size());
    int n = SecUnit_HashFinal(h, cap, out);
    // Destroyed before the result is looked at, so a failed final does not leak the handle.
    SecUnit_HashDestroy(h);
    return n < 0 ? "final" : toHex(out, static_cast<size_t>(n));
}
}  // namespace

// FIPS 180 and RFC 1321 examples, and the command line on a longer text.
TEST(SecurityUnit_Hash, publishedVectorsAndCommandLine) {
    struct Case {
        int method;
        const char* tool;
        std::string abc;
    } cases[] = {
        {SECUNIT_HASH_MD5, "md5", "900150983cd24fb0d6963f7d28e17f72"},
        {SECUNIT_HASH_SHA1, "sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {SECUNIT_HASH_SHA256, "sha256",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {SECUNIT_HASH_SHA512, "sha512",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    const bool tool = kv::test::haveOpenSslTool();
    kv::test::ScopedCameraRoot root;
    std::string longer(1000, 'x');
    // The product is cut to one byte and, as 7 is odd, runs through all 256 values, zero included.
    // A thousand bytes also span several hash blocks.
    for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<char>(i * 7);
    for (const Case& c : cases) {
        EXPECT_EQ(digest(c.method, "abc"), c.abc);
        // The published vectors are checked even where the tool is missing; only this comparison
        // is left out.
        if (tool) {
            EXPECT_EQ(
                digest(c.method, longer),
                toHex(kv::test::runOpenSsl(root.path(), std::string("dgst -binary -") + c.tool,
                                           Bytes(longer.begin(), longer.end()))));
        }
    }
    EXPECT_EQ(digest(SECUNIT_HASH_SHA256, "abc", 16), "final");  // need 32, cur 16
    {
        // A final refused for lack of room must not end the message: after 16 and 31 the same
        // handle still accepts 32.
        SecUnitHASH* h = SecUnit_HashCreate(SECUNIT_HASH_SHA256);
        ASSERT_NE(h, nullptr);
        unsigned char out[32];
        EXPECT_EQ(SecUnit_HashUpdate(h, "abc", 3), 0);
        EXPECT_EQ(SecUnit_HashFinal(h, 16, out), -1);
        EXPECT_EQ(SecUnit_HashFinal(h, 31, out), -1);  // one byte short
        EXPECT_EQ(SecUnit_HashFinal(h, 32, out), 32);
        SecUnit_HashDestroy(h);
    }
    EXPECT_EQ(digest(0, "abc"), "create");
    EXPECT_EQ(digest(5, "abc"), "create");
    SecUnit_HashDestroy(nullptr);

    // Calls without a handle, data or output are refused with -1 and leave the handle's message
    // as it was.
    SecUnitHASH* h = SecUnit_HashCreate(SECUNIT_HASH_MD5);
    ASSERT_NE(h, nullptr);
    unsigned char out[64];
    EXPECT_EQ(SecUnit_HashUpdate(h, "ab", 2), 0);
    // The calls run while the table is built, between the updates with "ab" and "c"; the loop
    // below only compares their results. If one of them had added to the message or closed it, the
    // last digest would not be that of "abc".
    struct Refused {
        const char* what;
        int result;
    } refused[] = {
        {"update without a handle", SecUnit_HashUpdate(nullptr, "a", 1)},
        {"update without data", SecUnit_HashUpdate(h, nullptr, 1)},
        {"final without a handle", SecUnit_HashFinal(nullptr, sizeof out, out)},
        {"final without an output", SecUnit_HashFinal(h, sizeof out, nullptr)},
    };
    for (const Refused& r : refused) EXPECT_EQ(r.result, -1) << r.what;
    EXPECT_EQ(SecUnit_HashUpdate(h, "c", 1), 0);
    ASSERT_EQ(SecUnit_HashFinal(h, sizeof out, out), 16);
    EXPECT_EQ(toHex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
    SecUnit_HashDestroy(h);
}

// RFC 2202 (MD5, SHA-1) and RFC 4231 (SHA-256, SHA-512) test case 2, and the command line.
TEST(SecurityUnit_HashMac, publishedVectorsAndCommandLine) {
    const std::string key = "Jefe", data = "what do ya want for nothing?";
    struct Case {
        int method;
        const char* tool;
        std::string mac;
    } cases[] = {
        {SECUNIT_HMAC_MD5, "md5", "750c783e6ab0b503eaa86e310a5db738"},
        {SECUNIT_HMAC_SHA1, "sha1", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {SECUNIT_HMAC_SHA256, "sha256",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {SECUNIT_HMAC_SHA512, "sha512",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    };
    const bool tool = kv::test::haveOpenSslTool();
    kv::test::ScopedCameraRoot root;
    for (const Case& c : cases) {
        // The function allocates the output and hands it over through the pointer, so the caller
        // releases it with std::free after each successful call.
        unsigned char* out = nullptr;
        int n = SecUnit_HashMac(c.method, reinterpret_cast<const unsigned char*>(data.data()),
                                data.size(), reinterpret_cast<const unsigned char*>(key.data()),
                                key.size(), &out);
        ASSERT_GT(n, 0);
        EXPECT_EQ(toHex(out, static_cast<size_t>(n)), c.mac);
        std::free(out);
        if (tool) {
            EXPECT_EQ(toHex(kv::test::runOpenSsl(
                          root.path(), std::string("dgst -binary -") + c.tool + " -hmac " + key,
                          Bytes(data.begin(), data.end()))),
                      c.mac);
        }
    }
    // An address that is never read, only compared. Starting from null would not show whether a
    // refused call left the pointer alone or set it to null.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    const unsigned char byte = 0;
    EXPECT_EQ(SecUnit_HashMac(4, &byte, 1, &byte, 1, &out), -1);
    EXPECT_EQ(SecUnit_HashMac(SECUNIT_HMAC_SHA256, nullptr, 1, &byte, 1, &out), -1);
    EXPECT_EQ(SecUnit_HashMac(SECUNIT_HMAC_SHA256, &byte, 1, &byte, 1, nullptr), -1);
    EXPECT_EQ(SecUnit_HashMac(SECUNIT_HMAC_SHA256, &byte, 1, nullptr, 1, &out), -1);
    EXPECT_EQ(SecUnit_HashMac(-1, &byte, 1, &byte, 1, &out), -1);
    EXPECT_EQ(out, reinterpret_cast<unsigned char*>(1));  // a refused call leaves it alone
    // A key longer than HMAC takes fails without reading it and leaves no output behind.
    EXPECT_EQ(SecUnit_HashMac(SECUNIT_HMAC_SHA256, &byte, 1, &byte,
                              static_cast<size_t>(INT_MAX) + 1, &out),
              -1);
    // Unlike the refusals above, this failure does reset the pointer. The key has just one real
    // byte, so the length must be rejected before the key is read.
    EXPECT_EQ(out, nullptr);
}
