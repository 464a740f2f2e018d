// The encrypted feature blocks of face snapshots, read back as a receiver reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/business/facedetection/FaceFeatureBlocks.h"
#include "app/config/WhiteBoxEncz.h"
#include "shared/base/ScopedLogLevel.h"
#include "shared/base/test/Capture.h"

namespace {

using namespace Zorvan::Intelli;

std::vector<uint8_t> decrypt(const EncryptedFeatureRecord& block) {
    std::vector<uint8_t> plain;
    EXPECT_TRUE(CWhiteBoxEncz::decrypt(block.packet.getBuffer(),
                                       static_cast<size_t>(block.packet.getLength()),
                                       block.header.iv, block.header.key, plain));
    return plain;
}

TEST(FaceFeatureBlocks, headerLayoutAndEachVectorDecrypts) {
    std::string hex = "0123456789ABCDEF0123456789ABCDEF";
    std::vector<uint8_t> hexVector(hex.begin(), hex.end());
    hexVector.push_back(0);
    std::vector<uint8_t> raw(1024);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 1);
    const struct {
        std::vector<uint8_t> vector;
        std::vector<uint8_t> plain;
    } cases[] = {
        {hexVector, std::vector<uint8_t>(hex.begin(), hex.end())},
        {raw, std::vector<uint8_t>(raw.begin(), raw.end() - 1)},  // the last byte closes any vector
    };
    for (const auto& c : cases) {
        std::vector<FaceFeatureSource> result(1);
        result[0].objectId = 5;
        result[0].vector = c.vector.data();
        result[0].length = static_cast<uint32_t>(c.vector.size());
        result[0].version = "V1.2.3-abcdefghijklm";  // 20 characters, 13 kept
        auto features = buildFaceFeatures(&result, "AB");
        ASSERT_TRUE(features);
        auto block = features->findFeatureByType(5, 0, "HumanFace", CFaceFeatures::floatFeature);
        ASSERT_TRUE(block);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&block->header);
        uint32_t magic;
        std::memcpy(&magic, bytes, 4);
        EXPECT_EQ(0x7604FEFFu, magic);
        EXPECT_EQ(0, std::memcmp(bytes + 4, "ENCODEFV", 8));
        EXPECT_EQ(0, std::memcmp(bytes + 12, "AB\0\0\0\0\0\0", 8));
        EXPECT_EQ(1, bytes[100]);
        EXPECT_EQ(0, std::memcmp(bytes + 104, "V1.2.3-abcdef", 13));
        EXPECT_EQ(0, bytes[117] | bytes[118] | bytes[119]);
        EXPECT_EQ(c.plain, decrypt(*block));
    }
}

TEST(FaceFeatureBlocks, emptyPlaintextGetsNoBlock) {
    // The white-box unit refuses zero bytes: the face goes without its attachment.
    std::vector<uint8_t> terminator = {0};
    std::vector<FaceFeatureSource> result(2);
    result[0].objectId = 5;
    result[0].vector = terminator.data();
    result[0].length = 1;
    // A vector pointer with no length is no vector at all.
    result[1].objectId = 6;
    result[1].vector = terminator.data();
    result[1].length = 0;
    auto features = buildFaceFeatures(&result, "AB");
    ASSERT_TRUE(features);
    EXPECT_EQ(0u, features->getFeatureMapSizeByType(CFaceFeatures::floatFeature));
}

TEST(FaceFeatureBlocks, firstBlockOfAnIdStaysAndKindsAreKept) {
    std::vector<uint8_t> a = {'A', 'A', 0}, b = {'B', 'B', 0};
    std::vector<FaceFeatureSource> result(3);
    result[0].objectId = 1;
    result[0].vector = a.data();
    result[0].length = 3;
    result[0].version = "7";  // a single character is a version too
    result[1].objectId = 1;
    result[1].vector = b.data();
    result[1].length = 3;
    result[2].objectId = 2;  // no vector: no block
    auto features = buildFaceFeatures(&result, "");
    ASSERT_TRUE(features);
    EXPECT_EQ(1u, features->getFeatureMapSizeByType(CFaceFeatures::floatFeature));
    const auto first = features->findFeatureByType(1, 0, "HumanFace", 0);
    ASSERT_TRUE(first);
    EXPECT_EQ((std::vector<uint8_t>{'A', 'A'}), decrypt(*first));
    EXPECT_EQ(0, std::memcmp(first->header.tag, "7\0", 2));
    EXPECT_EQ(0u, features->getFeatureMapSizeByType(CFaceFeatures::unsupportedFeature));
    EXPECT_FALSE(features->addFeatureByType(features->newRecord(), 3, 0, "HumanFace",
                                            CFaceFeatures::unsupportedFeature));
    EXPECT_EQ(0u, features->getFeatureMapSizeByType(CFaceFeatures::hashFeature));
    // A block of the second kind is found under its kind only.
    EXPECT_TRUE(features->addFeatureByType(features->newRecord(), 1, 0, "HumanFace",
                                           CFaceFeatures::hashFeature));
    EXPECT_EQ(1u, features->getFeatureMapSizeByType(CFaceFeatures::hashFeature));
    EXPECT_TRUE(features->findFeatureByType(1, 0, "HumanFace", CFaceFeatures::hashFeature));
    EXPECT_FALSE(features->findFeatureByType(1, 0, "HumanFace", 2));
    EXPECT_FALSE(buildFaceFeatures(nullptr, ""));
    std::vector<FaceFeatureSource> none;
    auto empty = buildFaceFeatures(&none, "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(0u, empty->getFeatureMapSizeByType(0));
}

// Every block header made shows the product's capability report: one line per face with a vector
// (three faces, three lines), none for a result without vectors; reading the serial shows none.
TEST(FaceFeatureBlocks, eachBlockHeaderShowsTheCapabilityReport) {
    const kv::test::ScopedLogLevel shown(6);
    std::vector<uint8_t> vector = {'A', 'A', 0};
    std::vector<FaceFeatureSource> three(3), none(2);
    for (uint32_t i = 0; i < 3; ++i) {
        three[i].objectId = i + 1;
        three[i].vector = vector.data();
        three[i].length = 3;
        if (i < 2) none[i].objectId = i + 1;
    }
    auto lines = [](const std::function<void()>& body) {
        const std::string out = kv::test::captured(body);
        int n = 0;
        for (size_t at = out.find("algCapsReport:"); at != std::string::npos;
             at = out.find("algCapsReport:", at + 1))
            ++n;
        return n;
    };
    std::shared_ptr<CFaceFeatures> features;
    EXPECT_EQ(3, lines([&] { features = buildFaceFeatures(&three, "AB"); }));
    ASSERT_TRUE(features);
    EXPECT_EQ(3u, features->getFeatureMapSizeByType(CFaceFeatures::floatFeature));
    EXPECT_EQ(0, lines([&] { buildFaceFeatures(&none, "AB"); }));
    EXPECT_EQ(0, lines([] { featureEncodeSerial(); }));
}

}  // namespace
