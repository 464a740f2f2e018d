#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/workflows/pds_recog.h"

namespace {

PDS_VEHICLE_REC rec(uint32_t mask, PDS_RECT box) {
    PDS_VEHICLE_REC r{};
    r.typeMask = mask;
    r.box = box;
    return r;
}

PDS_RECT centred(int cx, int cy, int half = 20) {
    return PDS_RECT{int16_t(cx - half), int16_t(cy - half), int16_t(cx + half), int16_t(cy + half)};
}

void setPlate(PDS_VEHICLE_REC* r, const char* text, PDS_RECT box) {
    memset(r->plateText, 0, sizeof r->plateText);
    strncpy(r->plateText, text, sizeof r->plateText - 1);
    r->plateBox = box;
    r->typeMask |= 2u;
}

TEST(PdsRecog, rectOverlapAgainstTheSmallerAreaAboveTheSizeRatio) {
    const struct {
        PDS_RECT a, b;
        int t, want;
    } cases[] = {
        {{0, 0, 100, 100}, {50, 0, 150, 100}, 80, 50},  // same size, half covered
        {{0, 0, 100, 100}, {0, 0, 50, 50}, 80, 0},      // 25 % size ratio, threshold 80
        {{0, 0, 100, 100}, {0, 0, 50, 50}, 0, 100},     // no threshold: fully inside the smaller
        {{0, 0, 100, 100}, {100, 0, 200, 100}, 0, 0},   // touching edges
        {{0, 0, 100, 100}, {10, 10, 10, 50}, 0, 0},     // empty box
        {{0, 0, 100, 100}, {0, 0, 90, 100}, 90, 0},     // ratio exactly 90 does not exceed 90
        {{0, 0, 100, 100}, {0, 0, 91, 100}, 90, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, PDS_rectOverlap(c.a, c.b, c.t)) << c.b.right << " " << c.t;
}

TEST(PdsRecog, wantedPlatePositionIsScaledAroundTheCentreAndClamped) {
    const PDS_RECT car = centred(500, 500, 100);
    const struct {
        int pcx, pcy;
        uint32_t zoomTo, zoomFrom;
        int16_t x, y;
    } cases[] = {
        {520, 540, 2, 1, 552, 592},  // offsets doubled
        {294, 500, 1, 1, 306, 512},  // 512 - 206
        {100, 900, 1, 1, 170, 853},  // 112 and 912 clamp
        {500, 500, 3, 0, 512, 512},  // no zoom before
        {490, 470, 3, 2, 497, 467},  // -10 x 3 / 2 = -15, -30 x 3 / 2 = -45
    };
    for (const auto& c : cases) {
        int16_t x = 0, y = 0;
        PDS_wantedPlatePos(car, centred(c.pcx, c.pcy, 10), c.zoomTo, c.zoomFrom, &x, &y);
        EXPECT_EQ(c.x, x) << c.pcx;
        EXPECT_EQ(c.y, y) << c.pcy;
    }
    int16_t x = 0, y = 0;
    PDS_wantedPlatePos(car, centred(88, 888, 10), 1, 1, &x, &y);  // computed 100 and 900
    EXPECT_EQ(170, x);
    EXPECT_EQ(853, y);
}

TEST(PdsRecog, sensitivityWindowsAroundTheCentre) {
    EXPECT_EQ(1, PDS_ruleSensitivity(0, 0));
    EXPECT_EQ(10, PDS_ruleSensitivity(0, 11));
    EXPECT_EQ(7, PDS_ruleSensitivity(0, 7));
    const struct {
        int cx, cy, s, want;
    } cases[] = {
        {462, 562, 1, 0},  {461, 512, 1, -1},
        {512, 563, 1, -1},                    // offset 51: strictly between 461 and 563
        {1, 1022, 10, 0},  {0, 512, 10, -1},  // offset 512
        {0, 512, 0, 0},                       // no window
    };
    for (const auto& c : cases) {
        const PDS_VEHICLE_REC r =
            rec(1, PDS_RECT{int16_t(c.cx), int16_t(c.cy), int16_t(c.cx), int16_t(c.cy)});
        EXPECT_EQ(c.want, PDS_pickCentred(&r, 1, c.s)) << c.cx << "," << c.cy << " s" << c.s;
    }
    // The nearest to the centre wins, the first of equals, plate-only records (mask 2) ignored.
    std::vector<PDS_VEHICLE_REC> recs{rec(2, centred(512, 512)), rec(1, centred(600, 512)),
                                      rec(4, centred(512, 540)), rec(8, centred(540, 512))};
    EXPECT_EQ(2, PDS_pickCentred(recs.data(), uint32_t(recs.size()), 10));
}

TEST(PdsRecog, plateOfAVehicleComesFromItsBestCoveringPartBox) {
    const PDS_RECT car{100, 100, 300, 300};
    std::vector<PDS_VEHICLE_REC> recs{rec(1, car), rec(4, {100, 200, 300, 300}),
                                      rec(8, {100, 150, 300, 290}),
                                      rec(8, {250, 100, 400, 300})};  // the last one covers 33 %
    setPlate(&recs[1], "FRONT", {150, 250, 200, 270});
    setPlate(&recs[2], "REAR", {150, 260, 200, 280});
    setPlate(&recs[3], "OTHER", {300, 260, 350, 280});
    {
        auto r = recs;
        PDS_pickPlateForCar(r.data(), uint32_t(r.size()), 0);
        EXPECT_STREQ("FRONT", r[0].plateText);  // both cover 100 %: 4097 must cover more
        EXPECT_EQ(3u, r[0].typeMask);
    }
    {
        auto r = recs;
        r[1].typeMask = 4;  // the 4096 part has no plate
        PDS_pickPlateForCar(r.data(), uint32_t(r.size()), 0);
        EXPECT_STREQ("", r[0].plateText);  // 4097 does not cover more: nothing
    }
    {
        // A part box takes its vehicle's plate.
        auto r = recs;
        setPlate(&r[0], "CAR", {150, 250, 200, 270});
        r[1].typeMask = 4;
        PDS_pickPlateForCar(r.data(), uint32_t(r.size()), 1);
        EXPECT_STREQ("CAR", r[1].plateText);
        r[3].typeMask = 8;
        memset(r[3].plateText, 0, sizeof r[3].plateText);
        PDS_pickPlateForCar(r.data(), uint32_t(r.size()), 3);  // only a third of it lies on the car
        EXPECT_STREQ("", r[3].plateText);
        EXPECT_EQ(8u, r[3].typeMask);
    }
}

TEST(PdsRecog, plateVoteNeedsItsThresholdAndAMoveMarksTheVehicle) {
    // Five frames of one text among nineteen, the rest each with another text.
    std::vector<PDS_VEHICLE_REC> store(PDS_PLATE_STORE);
    for (uint32_t i = 0; i < PDS_PLATE_STORE; ++i) {
        char t[16];
        snprintf(t, sizeof t, i % 4 == 0 ? "WANTED" : "N%u", i);  // 0, 4, 8, 12, 16
        setPlate(&store[i], t, centred(500, 500, 10));
    }
    int best = -1, moved = -1, votes = -1;
    PDS_updateBestPlate(store.data(), PDS_PLATE_STORE, &best, &moved, &votes);
    EXPECT_EQ(5, votes);
    EXPECT_EQ(16, best);  // the larger index of the winning text
    EXPECT_EQ(0, moved);
    EXPECT_EQ(5 * 255 / 9, store[16].plateConfidence);
    EXPECT_FALSE(votes >= 9);  // threshold 9: no plate result
    EXPECT_TRUE(votes >= 5);   // threshold 5: reported

    // The same text 65 units further along x marks it moved; 64 does not.
    for (int shift : {64, 65}) {
        std::vector<PDS_VEHICLE_REC> s(3);
        setPlate(&s[0], "AB1", centred(300, 300, 10));
        setPlate(&s[1], "AB1", centred(300 + shift, 300, 10));
        setPlate(&s[2], "AB1", centred(300, 300, 10));
        PDS_updateBestPlate(s.data(), 3, &best, &moved, &votes);
        EXPECT_EQ(shift > 64 ? 1 : 0, moved) << shift;
        EXPECT_EQ(3, votes);
    }
    // Equal votes: the text that entered the table last wins.
    std::vector<PDS_VEHICLE_REC> s(4);
    setPlate(&s[0], "ONE", centred(300, 300, 10));
    setPlate(&s[1], "TWO", centred(300, 300, 10));
    setPlate(&s[2], "TWO", centred(300, 300, 10));
    setPlate(&s[3], "ONE", centred(300, 300, 10));
    PDS_updateBestPlate(s.data(), 4, &best, &moved, &votes);
    EXPECT_EQ(2, best);
    EXPECT_EQ(2, votes);
    // No plate in the store.
    std::vector<PDS_VEHICLE_REC> none(3);
    none[0].plateConfidence = 50;
    PDS_updateBestPlate(none.data(), 3, &best, &moved, &votes);
    EXPECT_EQ(0, best);
    EXPECT_EQ(0, votes);
    EXPECT_EQ(0, none[0].plateConfidence);
}

TEST(PdsRecog, vehicleTypeVoteKeepsTheFirstCountedOfEquals) {
    std::vector<PDS_VEHICLE_REC> store(6);
    const uint16_t types[] = {3, 7, 7, 3, 9, 1};
    for (size_t i = 0; i < 6; ++i) store[i].vehicleType = types[i];
    uint32_t type = 99, votes = 99;
    PDS_voteVehicleType(store.data(), 6, &type, &votes);
    EXPECT_EQ(3u, type);
    EXPECT_EQ(2u, votes);
    store[5].vehicleType = 7;
    PDS_voteVehicleType(store.data(), 6, &type, &votes);
    EXPECT_EQ(7u, type);
    EXPECT_EQ(3u, votes);
    PDS_voteVehicleType(store.data(), 0, &type, &votes);
    EXPECT_EQ(0u, votes);
}

}  // namespace
