// The identity check over hand-made human merges and features.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/ivs/tracker/src/mot_ids_check.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/test/mot_scene.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {
namespace {

class MotIdsCheck : public ::testing::Test {
protected:
    static constexpr int kMerges = 12;
    void SetUp() override {
        rec_.configure("\"EnableIDsCheck\": true");
        env_ = ZV_MOT_EnviroCreate(&prm_, 0);
        ASSERT_NE(nullptr, env_);
        h_ = Model_IDsCheckCreate(env_);
        ASSERT_NE(nullptr, h_);
        std::memset(merges_, 0, sizeof(merges_));
        std::memset(parts_, 0, sizeof(parts_));
        std::memset(dets_, 0, sizeof(dets_));
        for (int i = 0; i < kMerges; ++i) {
            mot_merge_info_t& m = merges_[i];
            m.kind = 1;
            m.merge_id = 100 + i;
            m.part_count = 5;
            m.parts = parts_[i];
            mot_part_info_t& p = parts_[i][0];
            p.type = 1;
            p.state = 4;
            p.confidence = 0.9f;
            const int16_t r[4] = {int16_t(50 + 150 * i), 200, int16_t(110 + 150 * i), 400};
            std::memcpy(p.rect, r, sizeof(r));
            MOT_RectToBox(p.rect, p.box);
            p.det = &dets_[i];
        }
    }
    void TearDown() override {
        Model_IDsCheckRelease(&h_);
        ZV_MOT_EnviroRelease(env_);
    }
    // A feature pointing at the given angle (degrees) in the plane.
    void feed(int merge, float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        float f[2] = {std::cos(a), std::sin(a)};
        ids_check_obj_t* r = record(merge);
        ASSERT_NE(nullptr, r);
        reid_feature_t item{merges_[merge].merge_id, f, 2, r};
        reid_feature_list_t list{1, &item};
        IDsCheck_AddFeatures(h_, &list, &pic_);
    }
    ids_check_obj_t* record(int merge) {
        for (mot_dlist_node_t* n = ZV_UTILS_DListHead(h_->list); n; n = n->next) {
            auto* r = static_cast<ids_check_obj_t*>(n->element);
            if (r->merge == &merges_[merge]) return r;
        }
        return nullptr;
    }
    mottest::CoreRecord rec_;
    zvivs_pic_v2_t& pic_ = rec_.pic;
    zvivs_alg_mot_create_t& prm_ = rec_.prm;
    mot_enviro_t* env_ = nullptr;
    mot_ids_check_t* h_ = nullptr;
    mot_merge_info_t merges_[kMerges];
    mot_part_info_t parts_[kMerges][5];
    mot_det_t dets_[kMerges];
};

// Similar features: 0 degrees; unlike ones: 90 degrees and more (similarity at most 0.5).
TEST_F(MotIdsCheck, twoSwitchesInARowDeleteTheMerge) {
    ASSERT_EQ(0, IDsCheck_Add(h_, &merges_[0]));
    EXPECT_EQ(&merges_[0], IDsCheck_Find(h_, &merges_[0]));
    for (int i = 0; i < 4; ++i) feed(0, 0);
    ids_check_obj_t* r = record(0);
    EXPECT_EQ(0, r->switch_run);
    feed(0, 180);  // 5 features: 4 comparisons, all low -> first switch
    EXPECT_EQ(1, r->switch_run);
    EXPECT_EQ(0, r->deleted);
    feed(0, 0);  // like most of the earlier ones: the run ends
    EXPECT_EQ(0, r->switch_run);
    feed(0, 180);
    EXPECT_EQ(1, r->switch_run);
    feed(0, 120);  // unlike the first ones again: the second switch in a row
    EXPECT_EQ(1, r->deleted);
    EXPECT_EQ(1, merges_[0].reset_pending);
    EXPECT_EQ(MOT_STATE_DELETED, parts_[0][0].state);
    // The next removal pass drops the record.
    IDsCheck_Remove(h_, nullptr);
    EXPECT_EQ(nullptr, record(0));
}

// The merge deleted for a switch marks the watched people its newest feature looks like (at least
// half of their features but the last, and only people with more than two), and itself.
TEST_F(MotIdsCheck, aDeletedMergeMarksItsLookalikes) {
    const struct {
        int merge;
        float angle;
        int features;
        int16_t flag;
    } others[] = {{1, 120, 3, 2}, {2, 0, 3, 0}, {3, 120, 2, 0}, {4, 58, 3, 2}};  // 62 apart: 0.735
    for (const auto& o : others) {
        ASSERT_EQ(0, IDsCheck_Add(h_, &merges_[o.merge]));
        for (int i = 0; i < o.features; ++i) feed(o.merge, o.angle);
    }
    // Half of the compared features alike is enough: two of the first three of four.
    ASSERT_EQ(0, IDsCheck_Add(h_, &merges_[5]));
    for (float a : {120.f, 120.f, 0.f, 0.f}) feed(5, a);
    ASSERT_EQ(0, IDsCheck_Add(h_, &merges_[0]));
    for (float a : {0.f, 0.f, 0.f, 0.f, 180.f, 120.f}) feed(0, a);
    ASSERT_EQ(1, record(0)->deleted);
    EXPECT_EQ(2, parts_[0][0].reid_motion_flag);
    EXPECT_EQ(2, parts_[0][4].reid_motion_flag);
    for (const auto& o : others) {
        EXPECT_EQ(o.flag, parts_[o.merge][0].reid_motion_flag) << o.merge;
        EXPECT_EQ(0, record(o.merge)->deleted) << o.merge;
    }
    EXPECT_EQ(2, parts_[5][0].reid_motion_flag);
    EXPECT_EQ(nullptr, IDsCheck_Find(h_, nullptr));
    EXPECT_EQ(nullptr, IDsCheck_Find(nullptr, &merges_[1]));
}

// Five features: the newest against the four earlier ones; a switch needs more than half (three)
// below 0.69 (60 degrees apart is 0.75, 75 degrees 0.63).
TEST_F(MotIdsCheck, aSwitchNeedsMostComparisonsLow) {
    const struct {
        float earlier[4];
        float newest;
        int run;
    } cases[] = {{{0, 0, 90, 90}, 90, 0}, {{0, 0, 0, 90}, 90, 1}, {{0, 0, 0, 0}, 60, 0},
                 {{0, 0, 0, 0}, 75, 1},   {{0, 0, 0, 0}, 67, 0},  // 0.695
                 {{0, 0, 0, 0}, 68, 1}};                          // 0.687
    int merge = 3;
    for (const auto& c : cases) {
        IDsCheck_Add(h_, &merges_[merge]);
        for (float a : c.earlier) feed(merge, a);
        feed(merge, c.newest);
        EXPECT_EQ(c.run, record(merge)->switch_run) << merge;
        ++merge;
    }
}

// A record is found by its merge and that merge's identity together: a merge record that took
// another identity since, or another merge with the watched identity, is not the watched one.
TEST_F(MotIdsCheck, aRecordIsFoundByItsMergeAndItsIdentity) {
    ASSERT_EQ(0, IDsCheck_Add(h_, &merges_[7]));
    EXPECT_EQ(&merges_[7], IDsCheck_Find(h_, &merges_[7]));
    merges_[8].merge_id = merges_[7].merge_id;
    EXPECT_EQ(nullptr, IDsCheck_Find(h_, &merges_[8]));
    merges_[7].merge_id += 1000;
    EXPECT_EQ(nullptr, IDsCheck_Find(h_, &merges_[7]));
}

TEST_F(MotIdsCheck, fourFeaturesAreNeverChecked) {
    IDsCheck_Add(h_, &merges_[1]);
    feed(1, 0);
    feed(1, 180);
    feed(1, 0);
    feed(1, 180);
    EXPECT_EQ(0, record(1)->switch_run);
    EXPECT_EQ(4, record(1)->count);
}

TEST_F(MotIdsCheck, featuresKeepTheLastThirtyOne) {
    IDsCheck_Add(h_, &merges_[2]);
    for (int i = 0; i < 40; ++i) feed(2, 0);
    EXPECT_EQ(31, record(2)->count);
}

// More than eight detected candidates: eight are chosen, the others first in the next frame.
TEST_F(MotIdsCheck, atMostEightMergesAFrameLongestWaitingFirst) {
    for (int i = 0; i < 10; ++i) IDsCheck_Add(h_, &merges_[i]);
    auto selected = [&]() {
        std::vector<int> s;
        for (int i = 0; i < 10; ++i)
            if (record(i)->kf_state == 1) s.push_back(i);
        return s;
    };
    IDsCheck_KeyFrameSelect(h_, &pic_);
    const auto first = selected();
    ASSERT_EQ(8u, first.size());
    IDsCheck_KeyFrameSelect(h_, &pic_);
    const auto second = selected();
    ASSERT_EQ(8u, second.size());
    for (int i = 0; i < 10; ++i) {
        const bool inFirst = std::find(first.begin(), first.end(), i) != first.end();
        const bool inSecond = std::find(second.begin(), second.end(), i) != second.end();
        EXPECT_TRUE(inFirst || inSecond) << i;
    }
}

TEST_F(MotIdsCheck, candidatesExcludeLowBoxesUnrealBoxesAndCoveredOnes) {
    for (int i = 0; i < 4; ++i) IDsCheck_Add(h_, &merges_[i]);
    parts_[0][0].rect[3] = 1030;      // bottom at 0.95 of the height or below it
    parts_[1][0].confidence = 1.01f;  // a confidence above 1 is no real box
    // Merge 3 lies almost wholly over merge 2.
    std::memcpy(parts_[3][0].rect, parts_[2][0].rect, sizeof(parts_[2][0].rect));
    parts_[3][0].rect[0] = static_cast<int16_t>(parts_[3][0].rect[0] + 2);
    IDsCheck_KeyFrameSelect(h_, &pic_);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(2, record(i)->kf_state) << i;
}

// How much of a person's box other persons cover decides whether it is checked: up to 79 % by
// the most covering one, and more than 40 % by no more than one of them. (The top rows of the box,
// 200 to 400, that each of two others covers; 0 for none.)
TEST_F(MotIdsCheck, candidatesByHowMuchOthersCoverThem) {
    const struct {
        const char* what;
        int rowsA, rowsB;
        int kf_state;
    } rows[] = {
        {"79 % by one", 158, 0, 1},
        {"80 % by one", 160, 0, 2},
        {"41 % by two", 82, 82, 2},
        {"41 % and 40 %", 82, 80, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        for (int i = 0; i < 3; ++i) IDsCheck_Add(h_, &merges_[i]);
        // Merge 0 spans rows 200 to 400; A covers its top rows, B its bottom rows, same columns.
        const int16_t x0 = parts_[0][0].rect[0], x1 = parts_[0][0].rect[2];
        const int16_t a[4] = {x0, static_cast<int16_t>(r.rowsA ? 200 + r.rowsA - 200 : -500), x1,
                              static_cast<int16_t>(r.rowsA ? 200 + r.rowsA : -300)};
        const int16_t b[4] = {x0, static_cast<int16_t>(r.rowsB ? 400 - r.rowsB : 900), x1,
                              static_cast<int16_t>(r.rowsB ? 600 - r.rowsB : 1000)};
        std::memcpy(parts_[1][0].rect, a, sizeof(a));
        std::memcpy(parts_[2][0].rect, b, sizeof(b));
        IDsCheck_KeyFrameSelect(h_, &pic_);
        EXPECT_EQ(r.kf_state, record(0)->kf_state);
    }
}

TEST_F(MotIdsCheck, releasedMergesLoseTheirRecords) {
    IDsCheck_Add(h_, &merges_[5]);
    merges_[5].reset_pending = 1;
    EXPECT_EQ(&merges_[5], IDsCheck_Remove(h_, &merges_[5]));
    EXPECT_EQ(nullptr, record(5));
    IDsCheck_Add(h_, &merges_[6]);
    merges_[6].merge_id = 999;  // the merge record was released and taken again
    IDsCheck_Remove(h_, nullptr);
    EXPECT_EQ(nullptr, record(6));
}

// The check's share of the carve: its list, two node-sized arrays, the records and 256 bytes for
// the handle and the key-frame record; the creation stays within it.
TEST_F(MotIdsCheck, sizeCoversWhatTheCreationTakes) {
    const uint32_t M = static_cast<uint32_t>(env_->max_ids_check_num);
    auto a64 = [](uint64_t v) { return static_cast<uint32_t>((v + 63) & ~uint64_t(63)); };
    EXPECT_EQ(ZV_UTILS_DListCalcMem(M) + 2 * a64(M * sizeof(ids_check_kf_node_t)) +
                  a64(M * sizeof(ids_check_obj_t)) + 256,
              Model_IDsCheckCalcMem(env_));
    const uint32_t before = env_->env_pool.used;
    mot_ids_check_t* other = Model_IDsCheckCreate(env_);
    ASSERT_NE(nullptr, other);
    EXPECT_LE(env_->env_pool.used - before, Model_IDsCheckCalcMem(env_));
    ids_check_obj_t* records = other->records;
    IDsCheck_Add(other, &merges_[0]);
    EXPECT_EQ(0, Model_IDsCheckRelease(&other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(nullptr, records[0].merge);  // released records hold no merge
}

// Two features compare by their cosine; features of no length count as half alike, features of
// different lengths cannot be compared.
TEST(MotIdsCheckFeatures, similarityOfEmptyAndUnequalFeatures) {
    static ids_check_feat_t a, b;
    std::memset(&a, 0, sizeof(a));
    std::memset(&b, 0, sizeof(b));
    EXPECT_FLOAT_EQ(0.5f, IDsCheck_FeatureSimilarity(&a, &b));
    a.length = 2;
    a.feature[0] = 1.0f;
    EXPECT_FLOAT_EQ(-1.0f, IDsCheck_FeatureSimilarity(&a, &b));
    EXPECT_FLOAT_EQ(-1.0f, IDsCheck_FeatureSimilarity(&a, nullptr));
}

}  // namespace
}  // namespace zvmot
