#include <gtest/gtest.h>

#include "app/workflows/pds_drive.h"

namespace {

PDS_RECT centred(int cx, int cy, int halfW, int halfH) {
    return PDS_RECT{int16_t(cx - halfW), int16_t(cy - halfH), int16_t(cx + halfW),
                    int16_t(cy + halfH)};
}

TEST(PdsDrive, aCarJustBelowMayHideThePlate) {
    // a: height 100 units = 105 pixels; within twice that below it occludes.
    const PDS_RECT a = centred(512, 300, 50, 50);
    const struct {
        int bx, by, want;
    } cases[] = {
        {512, 400, 2},  // 105 pixels below
        {512, 200, 1},  // above
        {512, 300, 1},  // level
        {512, 495, 2},  // 195 units = 206 pixels below 210
        {512, 504, 1},  // 204 units = 215 pixels
        {512, 520, 1},  // 220 units = 232 pixels
        {700, 350, 1},  // 188 units = 352 pixels across
    };
    for (const auto& c : cases) {
        const int got = PDS_occludeBy(a, centred(c.bx, c.by, 50, 50));
        EXPECT_EQ(c.want, got) << c.bx << "," << c.by;
    }
}

TEST(PdsDrive, verdictAfterAWindowOf20FramesFollowingAChange) {
    PDS_OCCLUDE o{};
    for (int i = 0; i < 19; ++i) EXPECT_EQ(0, PDS_occludeUpdate(&o, 2, 0, 1));
    EXPECT_EQ(0, o.judging);
    EXPECT_EQ(0, PDS_occludeUpdate(&o, 2, 0, 1));  // 20th: judging starts with a change from 0
    EXPECT_EQ(1, o.judging);
    int ended = 0;
    for (int i = 1; i < 20; ++i) ended += PDS_occludeUpdate(&o, 2, 0, 1);
    EXPECT_EQ(1, ended);
    EXPECT_EQ(2, o.verdict);
    // Clear again: a new window; a short relapse restarts it, 20 clear frames give verdict 1.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, PDS_occludeUpdate(&o, 1, 0, 1));
    EXPECT_EQ(0, PDS_occludeUpdate(&o, 2, 0, 1));
    for (int i = 0; i < 19; ++i) EXPECT_EQ(0, PDS_occludeUpdate(&o, 1, 0, 1)) << i;
    EXPECT_EQ(1, PDS_occludeUpdate(&o, 1, 0, 1));
    EXPECT_EQ(1, o.verdict);
    EXPECT_EQ(0, PDS_occludeUpdate(&o, 1, 0, 1));  // no change: no new window
    EXPECT_EQ(0, o.changed);
}

TEST(PdsDrive, driveOutCandidateMustBeNarrow) {
    EXPECT_TRUE(PDS_driveOutAspectOk(PDS_RECT{0, 0, 112, 100}));   // 1.98
    EXPECT_FALSE(PDS_driveOutAspectOk(PDS_RECT{0, 0, 113, 100}));  // 2.0001
    EXPECT_FALSE(PDS_driveOutAspectOk(PDS_RECT{0, 0, 10, 0}));
}

}  // namespace
