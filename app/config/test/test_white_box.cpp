#include "app/config/WhiteBoxEncz.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Zorvan::Intelli;

TEST(Config_WhiteBox, encryptionRoundTrip) {
    kv::test::ScopedCameraRoot root;  // the security unit reads its settings in the root
    uint8_t input[100];
    for (int i = 0; i < 100; ++i) input[i] = static_cast<uint8_t>(i * 7);
    CWhiteBoxEncz encz;
    uint8_t iv[16], key[64];
    Zorvan::Memory::CPacket packet;
    ASSERT_TRUE(encz.encrypt(input, sizeof(input), iv, key, packet));
    EXPECT_GE(packet.getSize(), 132u);    // the pool may round the capacity up
    EXPECT_EQ(packet.getLength(), 100u);  // a stream mode: as long as the input
    EXPECT_NE(std::memcmp(packet.getBuffer(), input, 16), 0);

    std::vector<uint8_t> plain;
    ASSERT_TRUE(CWhiteBoxEncz::decrypt(packet.getBuffer(), packet.getLength(), iv, key, plain));
    ASSERT_EQ(plain.size(), sizeof(input));
    EXPECT_EQ(std::memcmp(plain.data(), input, sizeof(input)), 0);

    key[0] ^= 1;  // other key material: other plain text
    std::vector<uint8_t> wrong;
    CWhiteBoxEncz::decrypt(packet.getBuffer(), packet.getLength(), iv, key, wrong);
    EXPECT_FALSE(wrong.size() == sizeof(input) &&
                 std::memcmp(wrong.data(), input, sizeof(input)) == 0);
    // Without its IV the receiver has nothing to decrypt with.
    EXPECT_FALSE(
        CWhiteBoxEncz::decrypt(packet.getBuffer(), packet.getLength(), nullptr, key, plain));
    EXPECT_TRUE(plain.empty());
}

TEST(Config_WhiteBox, eachObjectHasItsOwnMaterial) {
    kv::test::ScopedCameraRoot root;
    const uint8_t input[8] = {1, 2, 3};
    CWhiteBoxEncz first, second;
    uint8_t iv1[16], key1[64], iv2[16], key2[64];
    Zorvan::Memory::CPacket p1, p2;
    ASSERT_TRUE(first.encrypt(input, sizeof(input), iv1, key1, p1));
    ASSERT_TRUE(second.encrypt(input, sizeof(input), iv2, key2, p2));
    EXPECT_NE(std::memcmp(iv1, iv2, 16), 0);
    EXPECT_NE(std::memcmp(key1, key2, 64), 0);
}

TEST(Config_WhiteBox, plainModeAndBadArguments) {
    kv::test::ScopedCameraRoot root;
    const uint8_t input[5] = {9, 8, 7, 6, 5};
    CWhiteBoxEncz encz;
    uint8_t iv[16], key[64];
    std::memset(iv, 0xAA, sizeof(iv));
    std::memset(key, 0xAA, sizeof(key));
    Zorvan::Memory::CPacket packet;
    ASSERT_TRUE(encz.encrypt(input, sizeof(input), iv, key, packet, false));
    ASSERT_EQ(packet.getLength(), 5u);
    EXPECT_EQ(std::memcmp(packet.getBuffer(), input, 5), 0);
    EXPECT_EQ(iv[0], 0xAA);
    EXPECT_EQ(key[63], 0xAA);

    Zorvan::Memory::CPacket none;
    EXPECT_FALSE(encz.encrypt(input, sizeof(input), nullptr, key, none));
    EXPECT_FALSE(encz.encrypt(nullptr, 0, iv, key, none));
    EXPECT_FALSE(encz.encrypt(input, sizeof(input), iv, nullptr, none));
    EXPECT_EQ(key[0], 0xAA);
}

// Feature vectors come in every length: each is encrypted whole, with room for the cipher's last
// block (also where the packet's own rounding leaves no more than asked for, which lengths up to
// past one pool chunk cover), and decrypts to itself.
TEST(Config_WhiteBox, blocksOfEveryLengthRoundTrip) {
    kv::test::ScopedCameraRoot root;
    std::vector<size_t> lengths;
    for (size_t length = 1; length <= 1100; ++length) lengths.push_back(length);
    lengths.push_back(4096);
    for (size_t length : lengths) {
        std::vector<uint8_t> input(length);
        for (size_t i = 0; i < length; ++i) input[i] = static_cast<uint8_t>(i * 13 + 5);
        CWhiteBoxEncz encz;
        uint8_t iv[16], key[64];
        Zorvan::Memory::CPacket packet;
        ASSERT_TRUE(encz.encrypt(input.data(), length, iv, key, packet)) << length;
        ASSERT_GE(packet.getSize(), length + 32) << length;
        ASSERT_EQ(packet.getLength(), length);
        std::vector<uint8_t> plain;
        ASSERT_TRUE(CWhiteBoxEncz::decrypt(packet.getBuffer(), packet.getLength(), iv, key, plain))
            << length;
        ASSERT_EQ(plain, input) << length;
    }
}

// A block the cipher refuses (an empty one) is not reported as encrypted, and the caller's IV
// and key buffers keep what they held.
TEST(Config_WhiteBox, aRefusedBlockLeavesTheBuffersAlone) {
    kv::test::ScopedCameraRoot root;
    const uint8_t input[4] = {1, 2, 3, 4};
    CWhiteBoxEncz encz;
    uint8_t iv[16], key[64];
    std::memset(iv, 0x55, sizeof(iv));
    std::memset(key, 0x55, sizeof(key));
    Zorvan::Memory::CPacket packet;
    EXPECT_FALSE(encz.encrypt(input, 0, iv, key, packet));
    EXPECT_EQ(packet.getLength(), 0u);  // the new packet holds nothing of an encryption
    for (uint8_t b : iv) EXPECT_EQ(b, 0x55);
    for (uint8_t b : key) EXPECT_EQ(b, 0x55);
}
