// The people-counting scene data packet, decoded by a reader of its own: header, the blocks of
// the three kinds in order, head counts and the counting-line counters of the channel's server.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/numberstat/NumberStatScenePacket.h"
#include "app/business/videostatserver/CVideoStatServer.h"

using namespace Zorvan::Intelli;
using stattest::parse;

namespace {

uint32_t le(const uint8_t* at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}

struct Item {
    uint32_t area, type, value;
};
struct Block {
    uint32_t plan, type;
    std::vector<Item> items;
};

// Decodes a whole packet; a malformed one fails the test.
std::vector<Block> decode(const Zorvan::Memory::CPacket& packet) {
    std::vector<Block> blocks;
    const uint8_t* p = packet.getBuffer();
    const uint64_t length = packet.getLength();
    EXPECT_GE(length, 8u);
    if (length < 8) return blocks;
    EXPECT_EQ(le(p, 2), 13u);
    EXPECT_EQ(le(p + 2, 2), 0u);
    EXPECT_EQ(le(p + 4, 4), length);
    uint64_t at = 8;
    while (at + 8 <= length) {
        Block b{p[at], le(p + at + 2, 2), {}};
        EXPECT_EQ(p[at + 1], 0u);
        EXPECT_EQ(le(p + at + 4, 2), 0u);
        const uint32_t blockLength = le(p + at + 6, 2);
        EXPECT_GE(blockLength, 8u);
        EXPECT_LE(at + blockLength, length);
        if (blockLength < 8 || at + blockLength > length) return blocks;
        for (uint64_t i = at + 8; i < at + blockLength; i += 8) {
            EXPECT_EQ(le(p + i + 2, 2), 0u);
            b.items.push_back({p[i], p[i + 1], le(p + i + 4, 4)});
        }
        blocks.push_back(b);
        at += blockLength;
    }
    EXPECT_EQ(at, length);
    return blocks;
}

class NumberStat_ScenePacket : public stattest::StatTest {};

}  // namespace

TEST_F(NumberStat_ScenePacket, oneHeadCountAreaGivesTheTwentyFourByteExample) {
    AreaCountMap manNums;
    manNums[2][3] = {3, 5};
    Zorvan::Memory::CPacket packet;
    ASSERT_TRUE(constructScenePacket(packet, {}, manNums, {}, nullptr));
    const uint8_t expected[24] = {13, 0, 0,  0, 24, 0, 0, 0, 2, 0, 0x0E, 0x02,
                                  0,  0, 16, 0, 3,  3, 0, 0, 5, 0, 0,    0};
    ASSERT_EQ(packet.getLength(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(packet.getBuffer(), packet.getBuffer() + 24),
              std::vector<uint8_t>(expected, expected + 24));

    Zorvan::Memory::CPacket none;
    EXPECT_FALSE(constructScenePacket(none, {}, {}, {}, nullptr));
}

TEST_F(NumberStat_ScenePacket, kindsInOrderPlansAndAreasAscendingLowBytesOnly) {
    AreaCountMap queues, manNums, lines;
    queues[1][7] = {7, 4};
    queues[1][2] = {2, 9};
    queues[0x105][0x203] = {0, 1};  // made by a count update: the key counts, not the id
    manNums[0][1] = {1, 0xAABBCCDD};
    lines[3][1] = {1, 0};  // no server: zeros
    Zorvan::Memory::CPacket packet;
    ASSERT_TRUE(constructScenePacket(packet, queues, manNums, lines, nullptr));
    const std::vector<Block> blocks = decode(packet);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].type, 291u);
    EXPECT_EQ(blocks[0].plan, 1u);
    ASSERT_EQ(blocks[0].items.size(), 2u);
    EXPECT_EQ(blocks[0].items[0].area, 2u);
    EXPECT_EQ(blocks[0].items[0].value, 9u);
    EXPECT_EQ(blocks[0].items[1].area, 7u);
    EXPECT_EQ(blocks[0].items[1].value, 4u);
    EXPECT_EQ(blocks[1].type, 291u);
    EXPECT_EQ(blocks[1].plan, 5u);
    ASSERT_EQ(blocks[1].items.size(), 1u);
    EXPECT_EQ(blocks[1].items[0].area, 3u);
    EXPECT_EQ(blocks[1].items[0].type, 3u);
    EXPECT_EQ(blocks[2].type, 526u);
    ASSERT_EQ(blocks[2].items.size(), 1u);
    EXPECT_EQ(blocks[2].items[0].value, 0xAABBCCDDu);
    EXPECT_EQ(blocks[3].type, 16u);
    ASSERT_EQ(blocks[3].items.size(), 2u);
    EXPECT_EQ(blocks[3].items[0].type, 1u);
    EXPECT_EQ(blocks[3].items[1].type, 2u);
    EXPECT_EQ(blocks[3].items[0].value, 0u);
}

// A counting area takes 16 bytes (entered, exited), 24 with passes counted; the values are the
// area's time-section counters.
TEST_F(NumberStat_ScenePacket, countingAreaCarriesTheServersSectionCounters) {
    struct Case {
        const char* definition;
        std::vector<uint32_t> types;
    } cases[] = {
        {R"({"NumberStatMult": [{}]})", {1, 2}},
        {R"({"NumberStatMult": [{"SupportedRules": [{"NumberStat": {"SupportPassed": true}}]}]})",
         {1, 2, 4}},
    };
    for (const Case& c : cases) {
        platform(parse(c.definition));
        CVideoStatServer server(0, uniqueDirectory());
        ASSERT_TRUE(server.registerStatRule(1, 4, 0, Json::Value()));
        IVideoStatServer::InsideMan m{};
        m.ruleType = "NumberStat";
        m.plan = 1;
        m.area = 4;
        const uint32_t values[8] = {5, 3, 7, 0, 0, 0, 0, 0};  // entered, exited, passed
        std::copy(values, values + 8, m.values);
        ASSERT_TRUE(server.appendInsideMan(m));
        uint32_t counts[8] = {};
        server.getAreaSectionCounts(1, 4, counts);
        EXPECT_EQ(counts[0], 5u) << c.definition;
        EXPECT_EQ(counts[1], 3u);
        EXPECT_EQ(counts[2], 2u);
        uint32_t untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        server.getAreaSectionCounts(1, 5, untouched);
        EXPECT_EQ(untouched[0], 9u);

        AreaCountMap lines;
        lines[1][4] = {4, 0};
        lines[1][6] = {6, 0};  // not held by the server: zeros
        Zorvan::Memory::CPacket packet;
        ASSERT_TRUE(constructScenePacket(packet, {}, {}, lines, &server)) << c.definition;
        const std::vector<Block> blocks = decode(packet);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(packet.getLength(), 8u + 8u + 2 * 8 * c.types.size()) << c.definition;
        ASSERT_EQ(blocks[0].items.size(), 2 * c.types.size());
        for (size_t i = 0; i < c.types.size(); ++i) {
            const Item& held = blocks[0].items[i];
            const Item& other = blocks[0].items[c.types.size() + i];
            EXPECT_EQ(held.area, 4u);
            EXPECT_EQ(other.area, 6u);
            EXPECT_EQ(held.type, c.types[i]);
            EXPECT_EQ(other.type, c.types[i]);
            EXPECT_EQ(other.value, 0u);
        }
        EXPECT_EQ(blocks[0].items[0].value, 5u);
        EXPECT_EQ(blocks[0].items[1].value, 3u);
        if (c.types.size() > 2) {
            EXPECT_EQ(blocks[0].items[2].value, 7u);  // the passed count, not the inside one
        }
    }
}
