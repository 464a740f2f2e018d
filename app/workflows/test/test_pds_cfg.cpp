/*
 * Builds rule and plan bodies byte by byte, loads them into a PDS_CFG and checks what the lookups
 * and the region list give back. A body is a 32-bit count followed by fixed-size little-endian
 * records, 136 bytes per rule and 64 per plan. The builders set the count independently of the
 * room they allocate, so a test can announce more than the body or the table holds. A refused load
 * must leave the previously loaded table in place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/workflows/pds_cfg.h"

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, int16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(uint16_t(v) >> 8);
}

// count rules (each with `points` points starting at (10 + i, 20)); room for 18 entries.
std::vector<uint8_t> iset(uint32_t count, uint32_t points = 4, uint32_t entries = 18) {
    std::vector<uint8_t> b(4 + 136 * entries, 0);
    // The count goes in unclamped: iset(3, 4, 2) announces three rules in a body of 4 + 2 * 136 =
    // 276 bytes.
    put32(b, 0, count);
    for (uint32_t i = 0; i < count && i < entries; ++i) {
        const size_t e = 4 + 136 * i;
        b[e] = 1;
        b[e + 1] = uint8_t(i + 1);
        b[e + 2] = 1;
        b[e + 3] = 5;
        put32(b, e + 8, points);
        // At most 30 points are filled in while the record still declares the requested number, so
        // the 31-point case is refused on the declared value.
        for (uint32_t p = 0; p < points && p < 30; ++p) {
            put16(b, e + 12 + 4 * p, int16_t(10 + i + p));
            put16(b, e + 14 + 4 * p, 20);
        }
    }
    return b;
}

TEST(PdsCfg, rulesAreRefusedWholeWhenTheyPassTheTable) {
    PDS_CFG c{};
    const auto two = iset(2);
    ASSERT_EQ(0, PDS_cfgSetRules(&c, 0, two.data(), uint32_t(two.size())));
    const struct {
        uint32_t count, points, entries;
        int want;
    } cases[] = {
        {19, 4, 19, -1},   // 19 rules
        {18, 31, 18, -1},  // 31 points
        {3, 4, 2, -1},     // count beyond the body
        {18, 30, 18, 0},   // 18 rules of 30 points
    };
    for (const auto& cs : cases) {
        const auto b = iset(cs.count, cs.points, cs.entries);
        EXPECT_EQ(cs.want, PDS_cfgSetRules(&c, 0, b.data(), uint32_t(b.size())))
            << cs.count << "/" << cs.points;
        // Refused bodies leave the two rules loaded above. The accepted case stands last because
        // it replaces them, and the checks below read its table.
        EXPECT_EQ(cs.want == 0 ? cs.count : 2u, c.ruleNum);
    }
    EXPECT_EQ(30u, c.rules[17].pointNum);
    EXPECT_EQ(10 + 17 + 29, c.rules[17].pts[29][0]);
    EXPECT_EQ(-1, PDS_cfgSetRules(&c, 0, two.data(), 3));
    // Lookup goes by the id stored in the record, i + 1, not by index: 18 finds the last rule, 40
    // finds none.
    EXPECT_EQ(nullptr, PDS_cfgRule(&c, 40));
    ASSERT_NE(nullptr, PDS_cfgRule(&c, 18));
    EXPECT_EQ(5, PDS_cfgRule(&c, 18)->sensitivity);
}

TEST(PdsCfg, regionsSkipRulesWithoutPointsAndAddTheLinkFrame) {
    PDS_CFG c{};
    auto b = iset(3);
    // Points 2 and 3 stay set, at (13, 20) and (14, 20), yet the rule is skipped: two zero points
    // at the start are enough.
    for (size_t i = 0; i < 8; ++i) b[4 + 136 + 12 + i] = 0;  // rule 2: points 0 and 1 all zero
    b[4 + 2 * 136 + 7] = 1;                                  // rule 3 links
    ASSERT_EQ(0, PDS_cfgSetRules(&c, 0, b.data(), uint32_t(b.size())));
    // Room for a full table of 18 rules plus the link frame.
    PDS_REGION r[19];
    int link = 0;
    ASSERT_EQ(3u, PDS_cfgRegions(&c, 0, r, &link));
    EXPECT_EQ(1, link);
    EXPECT_EQ(1u, r[0].ruleId);
    EXPECT_EQ(3u, r[1].ruleId);
    EXPECT_EQ(100u, r[2].ruleId);
    EXPECT_EQ(4u, r[2].pointNum);
    EXPECT_EQ(1023, r[2].pts[2][0]);
    EXPECT_EQ(1023, r[2].pts[1][1]);
}

TEST(PdsCfg, plansAreRefusedWholeWhenTheyPassTheTable) {
    auto shot = [](uint32_t count, uint32_t shots) {
        // There is room for 19 plans whatever the count, so the 19-plan body is refused for its
        // count, not for missing bytes.
        std::vector<uint8_t> b(4 + 64 * 19, 0);
        put32(b, 0, count);
        for (uint32_t i = 0; i < count && i < 19; ++i) {
            const size_t e = 4 + 64 * i;
            put32(b, e, shots);
            put32(b, e + 4, 5000);
            // The tenth interval lies at 4 + 4 * 9 = 40; the one-byte shot types start at 44,
            // which puts the tenth at 53.
            put32(b, e + 40, 777);
            b[e + 44] = 1;
            b[e + 53] = 3;
            b[e + 55] = 2;
            b[e + 56] = 3;
            b[e + 57] = uint8_t(i + 1);
            b[e + 58] = 2;
        }
        return b;
    };
    PDS_CFG c{};
    auto ok = shot(1, 2);
    ASSERT_EQ(0, PDS_cfgSetPlans(&c, 0, ok.data(), uint32_t(ok.size())));
    auto b19 = shot(19, 2), b11 = shot(2, 11);
    EXPECT_EQ(-1, PDS_cfgSetPlans(&c, 0, b19.data(), uint32_t(b19.size())));
    EXPECT_EQ(-1, PDS_cfgSetPlans(&c, 0, b11.data(), uint32_t(b11.size())));
    // One byte short of the single 64-byte plan announced.
    EXPECT_EQ(-1, PDS_cfgSetPlans(&c, 0, ok.data(), 4 + 63));
    EXPECT_EQ(1u, c.planNum);
    auto b18 = shot(18, 10);
    ASSERT_EQ(0, PDS_cfgSetPlans(&c, 0, b18.data(), uint32_t(b18.size())));
    const PDS_PLAN* p = PDS_cfgPlan(&c, 18);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(10u, p->shotCount);
    EXPECT_EQ(5000u, p->interval[0]);
    EXPECT_EQ(777u, p->interval[9]);
    EXPECT_EQ(1, p->shotType[0]);
    EXPECT_EQ(3, p->shotType[9]);
    EXPECT_EQ(2, p->scalerNum);
    EXPECT_EQ(3, p->scalerDen);
    EXPECT_EQ(2, p->ruleType);
    EXPECT_EQ(nullptr, PDS_cfgPlan(&c, 19));
}

}  // namespace
