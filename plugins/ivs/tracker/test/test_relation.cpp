// Target relations through the flat interface: a face and its body, a vehicle and its plate, one
// merge record and one output entry per target.
#include <gtest/gtest.h>

#include <vector>

#include "plugins/ivs/tracker/test/mot_scene.h"

namespace mottest {
namespace {

struct Entry {
    int major_id = -1, major_type = -1;
    std::vector<std::pair<int, int>> minors;  // id, type
};

std::vector<Entry> entries(const mot_output_t* out) {
    std::vector<Entry> e;
    if (!out) return e;
    for (int i = 0; i < out->obj_trk_num; ++i) {
        const mot_output_slot_t& s = out->obj_trk[i];
        Entry x;
        if (s.major_obj) {
            if (s.major_obj->obj_id >= 200000000) continue;  // the closing marker
            x.major_id = s.major_obj->obj_id;
            x.major_type = s.major_obj->type;
        }
        for (int k = 0; k < s.sec_obj_num; ++k)
            x.minors.push_back({s.sec_objs[k].obj_id, s.sec_objs[k].type});
        e.push_back(x);
    }
    return e;
}

Tracker::Options relationOptions() {
    Tracker::Options o;
    o.fuse = true;
    o.relation = true;
    return o;
}

TEST(MotRelation, faceAndBodyBecomeOneTargetOnceConfirmed) {
    Tracker t(relationOptions());
    ASSERT_TRUE(t.ok()) << t.createResult();
    int firstFrame = -1;
    Entry last;
    for (int f = 0; f < 12; ++f) {
        const float x = 600.0f + 3.0f * f;
        std::vector<Det> d;
        d.push_back({{x, 300, x + 120, 620}, 0.9f, 1, 1, 0});
        d.push_back({{x + 40, 310, x + 80, 360}, 0.9f, 1, 6, 0});
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process(d, &out));
        const auto e = entries(out);
        ASSERT_LE(e.size(), 1u) << "frame " << f;
        if (!e.empty() && firstFrame < 0) firstFrame = f;
        if (!e.empty()) last = e[0];
    }
    // Nothing goes out before a part is confirmed (three matched frames by default).
    EXPECT_GE(firstFrame, 2);
    EXPECT_LE(firstFrame, 4);
    EXPECT_EQ(1, last.major_type);
    EXPECT_GT(last.major_id, 0);
    ASSERT_EQ(1u, last.minors.size());
    EXPECT_EQ(6, last.minors[0].second);
    EXPECT_EQ(last.major_id, last.minors[0].first);
}

TEST(MotRelation, twoPeopleKeepTwoIdentities) {
    Tracker t(relationOptions());
    ASSERT_TRUE(t.ok());
    std::vector<Entry> e;
    for (int f = 0; f < 10; ++f) {
        std::vector<Det> d;
        for (int p = 0; p < 2; ++p) {
            const float x = 300.0f + 700.0f * p + 2.0f * f;
            d.push_back({{x, 300, x + 120, 620}, 0.9f, p + 1, 1, 0});
            d.push_back({{x + 40, 310, x + 80, 360}, 0.9f, p + 1, 6, 0});
        }
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process(d, &out));
        e = entries(out);
    }
    ASSERT_EQ(2u, e.size());
    EXPECT_NE(e[0].major_id, e[1].major_id);
    for (const Entry& x : e) {
        ASSERT_EQ(1u, x.minors.size());
        EXPECT_EQ(x.major_id, x.minors[0].first);
    }
}

TEST(MotRelation, vehicleAndItsPlateShareOneEntry) {
    Tracker::Options o = relationOptions();
    o.extra_json = "\"Wayof_Merge_CMVProcess\": 2";
    Tracker t(o);
    ASSERT_TRUE(t.ok());
    std::vector<Entry> e;
    for (int f = 0; f < 8; ++f) {
        const float y = 300.0f + 4.0f * f;
        std::vector<Det> d;
        d.push_back({{700, y, 1000, y + 260}, 0.9f, 1, 2, 0});
        d.push_back({{810, y + 200, 890, y + 225}, 0.9f, 1, 13, 0});
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process(d, &out));
        e = entries(out);
    }
    ASSERT_EQ(1u, e.size());
    EXPECT_EQ(2, e[0].major_type);
    ASSERT_EQ(1u, e[0].minors.size());
    EXPECT_EQ(13, e[0].minors[0].second);
    EXPECT_EQ(e[0].major_id, e[0].minors[0].first);
}

// A body that vanishes ends its target: the entry reports the deleted state once, then goes.
TEST(MotRelation, aVanishedTargetLeavesTheOutput) {
    Tracker t(relationOptions());
    ASSERT_TRUE(t.ok());
    for (int f = 0; f < 8; ++f) {
        std::vector<Det> d{{{600, 300, 720, 620}, 0.9f, 1, 1, 0}};
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process(d, &out));
    }
    int frames = 0;
    mot_output_t* out = nullptr;
    do {
        ASSERT_EQ(0, t.process({}, &out));
        ASSERT_LT(++frames, 60);
    } while (!entries(out).empty());
}

}  // namespace
}  // namespace mottest
