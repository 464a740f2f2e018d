/*
 * Feeds hand-built little-endian bodies to the user target parser and the snapshot control table,
 * and checks the ids handed out for user targets. Controls go through a fixed cycle: an add stores
 * one with its arrival time, expiry drops those that waited too long, and an apply with a matching
 * id uses one up. Times are passed in as plain millisecond values, so the tests need no clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/workflows/pds_ctrl.h"

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

std::vector<uint8_t> snpo(uint32_t count, uint32_t entries) {
    std::vector<uint8_t> b(4 + 60 * entries, 0);
    // The announced count is independent of the records present, which lets a case claim more
    // targets than the body carries.
    put32(b, 0, count);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t e = 4 + 60 * i;
        put32(b, e, 10 + i);
        // Stored as 0xFFFB; the parser has to read it back as signed 16-bit to give -5.
        put16(b, e + 4, uint16_t(-5));
        put16(b, e + 6, 20);
        put16(b, e + 8, 300);
        put16(b, e + 10, 400);
        put32(b, e + 12, 2);
        b[e + 16] = 1;
        b[e + 17] = 6;
        memset(&b[e + 20], 'U', 24);  // a full uuid without terminator
        put32(b, e + 44, 3);
        put32(b, e + 48, 1000);
        put32(b, e + 52, 2000);
        put32(b, e + 56, 30);
    }
    return b;
}

TEST(PdsCtrl, userTargetsAreReadWithinTheBody) {
    PDS_USER_TARGET out[4];
    uint32_t n = 99;
    const auto two = snpo(2, 2);
    ASSERT_EQ(0, PDS_parseUserTargets(two.data(), uint32_t(two.size()), out, 4, &n));
    ASSERT_EQ(2u, n);
    EXPECT_EQ(11u, out[1].ruleId);
    EXPECT_EQ(-5, out[1].box.left);
    EXPECT_EQ(400, out[1].box.bottom);
    EXPECT_EQ(2u, out[1].userType);
    EXPECT_EQ(1, out[1].alarmKind);
    EXPECT_EQ(6, out[1].taskType);
    // The source field has no terminator, so the parsed copy needs one of its own, or this read
    // would run past the 24 characters.
    EXPECT_EQ(std::string(24, 'U'), std::string(out[1].uuid));
    EXPECT_EQ(3u, out[1].shotIndex);
    EXPECT_EQ(1000u, out[1].pan);
    EXPECT_EQ(2000u, out[1].tilt);
    EXPECT_EQ(30u, out[1].zoom);
    const struct {
        uint32_t count, entries, max;
        // The second count checks for overflow: 0x80000000 * 60 is 0 in 32-bit arithmetic, so a
        // size computed that way would seem to fit. The third fits its body but not the two output
        // slots.
        int want;
    } cases[] = {{3, 2, 4, -1}, {0x80000000u, 2, 4, -1}, {3, 3, 2, -1}, {0, 0, 4, 0}};
    for (const auto& c : cases) {
        const auto b = snpo(c.count, c.entries);
        EXPECT_EQ(c.want, PDS_parseUserTargets(b.data(), uint32_t(b.size()), out, c.max, &n))
            << c.count;
        // The count is reset on refusal too, so the 2 from the first parse does not linger.
        EXPECT_EQ(0u, n);
    }
    EXPECT_EQ(-1, PDS_parseUserTargets(two.data(), 3, out, 4, &n));
}

TEST(PdsCtrl, userTargetIdsWrapWithinTheirRange) {
    // A counter outside the range, such as a zeroed one, starts at 2000000.
    uint32_t next = 0;
    EXPECT_EQ(2000000u, PDS_nextUserTargetId(&next));
    EXPECT_EQ(2000001u, next);
    // 2999999 is still handed out; only the next call wraps.
    next = 2999999;
    EXPECT_EQ(2999999u, PDS_nextUserTargetId(&next));
    EXPECT_EQ(2000000u, PDS_nextUserTargetId(&next));
}

std::vector<uint8_t> snct(uint16_t type, uint16_t id, uint16_t secs, uint16_t snap) {
    std::vector<uint8_t> b(8);
    put16(b, 0, type);
    put16(b, 2, id);
    put16(b, 4, secs);
    put16(b, 6, snap);
    return b;
}

TEST(PdsCtrl, snapshotControlsTakeTenEntriesAndExpireAfter30Seconds) {
    PDS_SNAP_CTRLS t{};
    // i is both the id and the offset of the arrival time, so the ids left after expiry show which
    // times were dropped.
    for (uint16_t i = 0; i < 11; ++i) {
        const auto b = snct(1, i, 0, 1);
        EXPECT_EQ(0,
                  PDS_snapCtrlAdd(&t, 0, b.data(), 8, 1000 + i));  // the 11th is logged, not taken
    }
    EXPECT_EQ(10u, t.active);
    // The temporary body lives until the end of the full expression, so its pointer is valid
    // during the call.
    EXPECT_EQ(-1, PDS_snapCtrlAdd(&t, 0, snct(1, 1, 0, 1).data(), 7, 0));
    PDS_snapCtrlExpire(&t, 31004);  // 1000 ... 1003 are over 30000 ms old, 1004 exactly
    EXPECT_EQ(6u, t.active);
    int stop = 0, has = 0;
    uint32_t adj = 0;
    PDS_snapCtrlApply(&t, 3, 1, 0, 0, &stop, &has, &adj);  // expired
    EXPECT_EQ(0, stop);
    PDS_snapCtrlApply(&t, 4, 1, 0, 0, &stop, &has, &adj);
    EXPECT_EQ(1, stop);
    EXPECT_EQ(5u, t.active);
    PDS_snapCtrlApply(&t, 4, 1, 0, 0, &stop, &has, &adj);  // applied once
    EXPECT_EQ(0, stop);
}

TEST(PdsCtrl, shortenedIntervalOnlyWhenTheWaitLeftExceedsTheCut) {
    // The cut is secs * 1000 and is compared with interval - elapsed; equality still counts and
    // gives 0. In the third case 4000 ms are left against a cut of 5000, and an unsigned
    // subtraction would wrap to a huge wait.
    const struct {
        uint32_t shotType, interval, elapsed;
        uint16_t secs;
        int has;
        uint32_t adjusted;
    } cases[] = {
        {1, 10000, 2000, 3, 1, 5000},  // 10000 - 2000 - 3000
        {1, 10000, 5000, 5, 1, 0},     // exactly the wait left
        {1, 10000, 6000, 5, 0, 0},     // less left than the cut
        {1, 10000, 10000, 1, 0, 0},    // already due
        {2, 10000, 2000, 3, 0, 0},     // another shot type
    };
    for (const auto& c : cases) {
        PDS_SNAP_CTRLS t{};
        ASSERT_EQ(0, PDS_snapCtrlAdd(&t, 0, snct(2, 77, c.secs, 1).data(), 8, 0));
        // Start values differ from every expected result, so an output left unwritten fails the
        // checks.
        int stop = 1, has = -1;
        uint32_t adj = 99;
        PDS_snapCtrlApply(&t, 77, c.shotType, c.interval, c.elapsed, &stop, &has, &adj);
        EXPECT_EQ(0, stop);
        EXPECT_EQ(c.has, has) << c.elapsed;
        if (c.has) {
            EXPECT_EQ(c.adjusted, adj);
        }
        // The control is used up even when it changes nothing, as with the other shot type.
        EXPECT_EQ(0u, t.active);
    }
}

}  // namespace
