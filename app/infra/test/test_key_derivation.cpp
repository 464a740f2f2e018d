// The composition's running SHA-256 context is checked with the same low-level calls.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "app/infra/EVWhiteBox.h"
#include "app/infra/KeyDerivation.h"
#include "app/infra/SecurityKeyMaterial.h"
#include "app/infra/SecurityUnit.h"

#include "app/infra/test/SecurityTestUtil.h"
#include "platform/path/TestRoot.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using kv::test::Bytes;
using kv::test::toHex;

namespace {

Bytes sha256(const Bytes& data) {
    Bytes out(32);
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
    return out;
}

Bytes pattern(size_t size, unsigned seed) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(seed * 31 + i * 17);
    return out;
}

}  // namespace

TEST(SecurityUnit_Kdf, argumentChecks) {
    const Bytes f = pattern(64, 1), salt = pattern(64, 2);
    const SecUnitKeyFactor two[2] = {{f.data(), 64}, {f.data(), 64}};
    const SecUnitKeyFactor seven[7] = {{f.data(), 64}, {f.data(), 64}, {f.data(), 64},
                                       {f.data(), 64}, {f.data(), 64}, {f.data(), 64},
                                       {f.data(), 64}};
    const SecUnitKeyFactor empty[2] = {{f.data(), 64}, {f.data(), 0}};
    const SecUnitKeyFactor null[2] = {{nullptr, 64}, {f.data(), 64}};
    unsigned char key[256];
    struct Case {
        int version;
        const SecUnitKeyFactor* factors;
        int count;
        const unsigned char* salt;
        int saltCount, keyLen;
        unsigned char* buf;
        int expected;
    } cases[] = {
        {1, nullptr, 2, salt.data(), 1, 256, key, -1},
        {1, two, 1, salt.data(), 1, 256, key, -1},
        {1, seven, 7, salt.data(), 1, 256, key, -1},
        {1, empty, 2, salt.data(), 1, 256, key, -2},
        {1, null, 2, salt.data(), 1, 256, key, -2},
        {1, two, 2, nullptr, 1, 256, key, -3},
        {1, two, 2, salt.data(), 0, 256, key, -3},
        {2, two, 2, salt.data(), 1, 256, key, -4},
        {0, two, 2, salt.data(), 1, 256, key, -4},
        {1, two, 2, salt.data(), 1, 128, key, -5},
        {1, two, 2, salt.data(), 1, 256, nullptr, -5},
        // Accepted lengths that the expansion does not make.
        {1, two, 2, salt.data(), 1, 512, key, -1},
        {1, two, 2, salt.data(), 1, 1024, key, -1},
        {1, two, 2, salt.data(), 1, 2048, key, -1},
        {1, two, 2, salt.data(), 1, 256, key, 0},
        {1, seven, 6, salt.data(), 1, 256, key, 0},
        // Several faults at once: the first check in order gives the code.
        {2, seven, 7, nullptr, 0, 128, nullptr, -1},
        {2, empty, 2, nullptr, 0, 128, nullptr, -2},
        {2, two, 2, nullptr, 0, 128, nullptr, -3},
        {2, two, 2, salt.data(), 1, 128, nullptr, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(getDerivationKeyByECE1(c.version, c.factors, c.count, c.salt, c.saltCount,
                                         c.keyLen, c.buf),
                  c.expected);
    }
}

// The three steps recomputed from their definitions with EVP.
TEST(SecurityUnit_Kdf, stepsFollowTheirDefinitions) {
    using namespace Zorvan::Infra::Detail;
    const Bytes f0 = pattern(64, 3), f1 = pattern(40, 4), salt = pattern(128, 5);
    const SecUnitKeyFactor factors[2] = {{f0.data(), 64}, {f1.data(), 40}};

    Bytes extracted(128);
    ASSERT_EQ(radomExtraction(factors, 2, salt.data(), 2, extracted.data()), 0);
    // E1 uses salt block 1 under factor 1.
    unsigned int len = 0;
    Bytes e1(64);
    HMAC(EVP_sha512(), f1.data(), 40, salt.data() + 64, 64, e1.data(), &len);
    EXPECT_EQ(Bytes(extracted.begin() + 64, extracted.end()), e1);
    // E0 uses salt block 0 under factor 0.
    Bytes e0(64);
    HMAC(EVP_sha512(), f0.data(), 64, salt.data(), 64, e0.data(), &len);
    EXPECT_EQ(Bytes(extracted.begin(), extracted.begin() + 64), e0);

    Bytes composed(64);
    ASSERT_EQ(keyComposeECE1(extracted.data(), 2, composed.data()), 0);
    Bytes inverted1(e1);
    for (auto& b : inverted1) b = static_cast<unsigned char>(~b);
    EXPECT_EQ(Bytes(composed.begin(), composed.begin() + 32),
              sha256(inverted1));  // C0 = SHA-256(~E1)
    // C1 continues the context: it differs from a fresh digest of ~E0.
    Bytes inverted0(extracted.begin(), extracted.begin() + 64);
    for (auto& b : inverted0) b = static_cast<unsigned char>(~b);
    EXPECT_NE(Bytes(composed.begin() + 32, composed.end()), sha256(inverted0));

    // Three factors: the partner of an even i is (i + n - 1) mod n, so C0 feeds E1 as it is and
    // E2 inverted.
    Bytes three(3 * 64);
    for (size_t i = 0; i < three.size(); ++i) three[i] = static_cast<unsigned char>(i * 7 + 1);
    Bytes composedThree(3 * 32);
    ASSERT_EQ(keyComposeECE1(three.data(), 3, composedThree.data()), 0);
    Bytes c0Input(three.begin() + 64, three.begin() + 128);
    for (size_t k = 128; k < 192; ++k) c0Input.push_back(static_cast<unsigned char>(~three[k]));
    EXPECT_EQ(Bytes(composedThree.begin(), composedThree.begin() + 32), sha256(c0Input));
    // The whole chain: C1 feeds E0 and ~E2 (an odd i's partner is i + 1), C2 feeds E0 and ~E1,
    // each continuing the one context.
    {
        auto block = [&](int j, bool invert) {
            Bytes b(three.begin() + j * 64, three.begin() + (j + 1) * 64);
            if (invert)
                for (auto& x : b) x = static_cast<unsigned char>(~x);
            return b;
        };
        const std::pair<int, bool> feeds[3][2] = {
            {{1, false}, {2, true}}, {{0, false}, {2, true}}, {{0, false}, {1, true}}};
        SHA256_CTX ctx;
        SHA256_Init(&ctx);
        Bytes chain(3 * 32);
        for (int i = 0; i < 3; ++i) {
            for (const auto& feed : feeds[i]) {
                Bytes b = block(feed.first, feed.second);
                SHA256_Update(&ctx, b.data(), b.size());
            }
            SHA256_Final(chain.data() + i * 32, &ctx);
        }
        EXPECT_EQ(toHex(composedThree), toHex(chain));
    }

    Bytes key(32);
    ASSERT_EQ(keyExpansionECE1(composed.data(), 2, 256, key.data()), 0);
    Bytes t;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 16; ++k)
            t.push_back(composed[i * 32 + k] ^ composed[((i + 1) % 2) * 32 + 16 + k]);
    EXPECT_EQ(key, sha256(t));

    Bytes whole(32);
    ASSERT_EQ(getDerivationKeyByECE1(1, factors, 2, salt.data(), 2, 256, whole.data()), 0);
    EXPECT_EQ(whole, key);
    // Every factor byte and every salt byte counts.
    Bytes changed = f1;
    changed[39] ^= 1;
    const SecUnitKeyFactor other[2] = {{f0.data(), 64}, {changed.data(), 40}};
    Bytes otherKey(32);
    ASSERT_EQ(getDerivationKeyByECE1(1, other, 2, salt.data(), 2, 256, otherKey.data()), 0);
    EXPECT_NE(otherKey, key);
}

namespace {
struct WhiteBoxFree {
    void operator()(EVWhiteBoxAesCipher* c) const { EVWhiteBox_DestroyAesCipher(c); }
};
using WhiteBox = std::unique_ptr<EVWhiteBoxAesCipher, WhiteBoxFree>;

Bytes runWhiteBox(const Bytes& random, const Bytes& iv, int direction, const Bytes& data) {
    WhiteBox c(EVWhiteBox_CreateAesCipher(EVWHITEBOX_CIPHER_AES));
    if (!c || EVWhiteBox_AesInit(c.get(), random.data(), 64, iv.data(), 16, direction) != 0)
        return {};
    Bytes out(data.size());
    if (EVWhiteBox_AesUpdate(c.get(), data.data(), data.size(), out.data(), out.size()) !=
        static_cast<int>(data.size()))
        return {};
    unsigned char tail[16];
    if (EVWhiteBox_AesFinal(c.get(), tail, sizeof tail) != 0) return {};
    return out;
}
}  // namespace

TEST(SecurityUnit_WhiteBox, roundTripAndOpenSslOfb) {
    const Bytes random = pattern(64, 7), iv = pattern(16, 8), data = pattern(1000, 9);
    Bytes sealed = runWhiteBox(random, iv, 0, data);
    ASSERT_EQ(sealed.size(), data.size());
    EXPECT_NE(sealed, data);
    EXPECT_EQ(runWhiteBox(random, iv, 1, sealed), data);
    EXPECT_NE(runWhiteBox(pattern(64, 10), iv, 1, sealed), data);

    // Init again restarts the stream: a cipher used for other data, then initialised with the
    // same random value and IV, seals like a fresh one; a direction of its own follows each init.
    {
        WhiteBox reused(EVWhiteBox_CreateAesCipher(EVWHITEBOX_CIPHER_AES));
        ASSERT_TRUE(reused);
        const Bytes other = pattern(64, 11);
        Bytes scratch(100);
        ASSERT_EQ(EVWhiteBox_AesInit(reused.get(), other.data(), 64, iv.data(), 16, 1), 0);
        ASSERT_EQ(EVWhiteBox_AesUpdate(reused.get(), data.data(), 100, scratch.data(), 100), 100);
        ASSERT_EQ(EVWhiteBox_AesInit(reused.get(), random.data(), 64, iv.data(), 16, 0), 0);
        Bytes again(data.size());
        ASSERT_EQ(EVWhiteBox_AesUpdate(reused.get(), data.data(), data.size(), again.data(),
                                       again.size()),
                  static_cast<int>(data.size()));
        EXPECT_EQ(again, sealed);
    }

    // The same as AES-256-OFB under the key derived from the factor block and the random value.
    const unsigned char* block = Zorvan::Infra::Security::keyMaterial().whiteBoxFactors;
    const SecUnitKeyFactor factors[2] = {{block + 64, 64}, {block, 64}};
    Bytes key(32);
    ASSERT_EQ(getDerivationKeyByECE1(1, factors, 2, random.data(), 1, 256, key.data()), 0);
    if (!kv::test::haveOpenSslTool()) GTEST_SKIP() << "openssl command not installed";
    kv::test::ScopedCameraRoot root;
    EXPECT_EQ(sealed,
              kv::test::runOpenSsl(
                  root.path(), "enc -aes-256-ofb -K " + toHex(key) + " -iv " + toHex(iv), data));
}

TEST(SecurityUnit_WhiteBox, rejectsBadArguments) {
    EXPECT_EQ(EVWhiteBox_CreateAesCipher(0), nullptr);
    EXPECT_EQ(EVWhiteBox_CreateAesCipher(2), nullptr);
    WhiteBox c(EVWhiteBox_CreateAesCipher(EVWHITEBOX_CIPHER_AES));
    ASSERT_TRUE(c);
    {
        // Before its first init a cipher has no key: it writes nothing.
        unsigned char in[16] = {}, out[16];
        EXPECT_EQ(EVWhiteBox_AesUpdate(c.get(), in, sizeof in, out, sizeof out), -1);
        EXPECT_EQ(EVWhiteBox_AesFinal(c.get(), out, sizeof out), -1);
    }
    const Bytes random = pattern(65, 1), iv = pattern(16, 2);
    EXPECT_EQ(EVWhiteBox_AesInit(c.get(), random.data(), 63, iv.data(), 16, 0), -1);
    EXPECT_EQ(EVWhiteBox_AesInit(c.get(), random.data(), 65, iv.data(), 16, 0), -1);
    EXPECT_EQ(EVWhiteBox_AesInit(c.get(), random.data(), 64, iv.data(), 15, 0), -1);
    EXPECT_EQ(EVWhiteBox_AesInit(c.get(), random.data(), 64, iv.data(), 17, 0), -1);
    EXPECT_EQ(EVWhiteBox_AesInit(c.get(), nullptr, 64, iv.data(), 16, 0), -1);
    ASSERT_EQ(EVWhiteBox_AesInit(c.get(), random.data(), 64, iv.data(), 16, 0), 0);
    unsigned char in[32] = {}, out[32];
    EXPECT_EQ(EVWhiteBox_AesUpdate(c.get(), in, 0, out, 32), -1);
    EXPECT_EQ(EVWhiteBox_AesUpdate(c.get(), in, 32, out, 16), -1);  // would overrun the output
    EXPECT_EQ(EVWhiteBox_AesUpdate(nullptr, in, 32, out, 32), -1);
    EXPECT_EQ(EVWhiteBox_AesFinal(c.get(), out, 15), -1);
    EXPECT_EQ(EVWhiteBox_AesFinal(c.get(), out, 16), 0);
    EVWhiteBox_DestroyAesCipher(nullptr);
}

TEST(SecurityUnit_KeyMaterial, fileOverridesDefaults) {
    using namespace Zorvan::Infra::Security;
    kv::test::ScopedCameraRoot root;
    const std::string path = keyMaterialPath();
    EXPECT_EQ(path, root.path() + "/mnt/appdata/security/keyMaterial.json");
    KeyMaterial loaded{};
    EXPECT_TRUE(loadKeyMaterial(path, loaded));  // no file: the built-in values
    EXPECT_EQ(std::memcmp(&loaded, &defaultKeyMaterial(), sizeof loaded), 0);

    std::filesystem::create_directories(root.path() + "/mnt/appdata/security");
    const std::string text(162, 'k');
    {
        std::ofstream f(path);
        f << "{\"aesDefaultIv\":\"00112233445566778899aabbccddeeff\",\"recordDigestText\":\""
          << text << "\"}";
    }
    EXPECT_TRUE(loadKeyMaterial(path, loaded));
    EXPECT_EQ(toHex(loaded.aesDefaultIv, 16), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(std::string(loaded.recordDigestText), text);
    EXPECT_EQ(std::memcmp(loaded.whiteBoxFactors, defaultKeyMaterial().whiteBoxFactors, 128), 0);

    const std::string deep(1001, '[');
    for (const char* bad :
         {"{\"whiteBoxFactors\":\"00ff\"}",
          "{\"aesDefaultIv\":\"zz112233445566778899aabbccddeeff\"}",
          "{\"recordDigestText\":\"short\"}", "[1,2]", "not json", deep.c_str()}) {
        SCOPED_TRACE(std::string(bad).substr(0, 40));
        std::ofstream(path) << bad;
        EXPECT_FALSE(loadKeyMaterial(path, loaded));
        EXPECT_EQ(std::memcmp(&loaded, &defaultKeyMaterial(), sizeof loaded), 0);
    }
}
