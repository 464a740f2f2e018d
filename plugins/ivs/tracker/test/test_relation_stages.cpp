// The relation step on hand-made tracks and fused records: which tracks pair, which parts a merge
// record confirms.
#include <gtest/gtest.h>

#include <cstring>

#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/test/mot_scene.h"

namespace zvmot {
namespace {

class MotRelStages : public ::testing::Test {
protected:
    void SetUp() override {
        rec_.configure("");
        env_ = ZV_MOT_EnviroCreate(&rec_.prm, 0);
        ASSERT_NE(nullptr, env_);
        c_ = ZV_MOT_TrackerletsCreate(env_);
        ASSERT_NE(nullptr, c_);
        rel_ = Model_RelCreate(env_, &env_->env_pool);
        ASSERT_NE(nullptr, rel_);
        std::memset(&h_, 0, sizeof(h_));
        h_.enviro = env_;
        h_.trackerlets = c_;
        h_.relation = rel_;
        std::memset(dets_, 0, sizeof(dets_));
    }
    void TearDown() override {
        Rel_Release(&rel_);
        ZV_MOT_TrackerletsRelease(&c_);
        ZV_MOT_EnviroRelease(env_);
    }
    // A confirmed track matched this frame to detection `det`, in centre form.
    mot_tracker_t* track(int32_t type, const int16_t box[4], int det, int hits) {
        mot_tracker_t* t = Trackerlets_Acquire(c_);
        if (!t) return nullptr;
        t->type = type;
        t->state = 4;
        t->is_reliable = 1;
        t->matched = 1;
        t->match_frm = static_cast<uint16_t>(hits);
        t->hit_total = static_cast<uint16_t>(hits);
        t->confidence = 0.9f;
        std::memcpy(t->box, box, sizeof(t->box));
        mot_det_t& d = dets_[det];
        d.type = type;
        d.conf = 0.9f;
        d.valid = 1;
        std::memcpy(d.box, box, sizeof(d.box));
        MOT_BoxToRect(d.box, d.rect);
        d.matched = 1;
        d.matched_trk = t;
        t->matched_src = &d;
        return t;
    }
    mottest::CoreRecord rec_;
    mot_enviro_t* env_ = nullptr;
    mot_trackerlets_t* c_ = nullptr;
    mot_rel_model_t* rel_ = nullptr;
    mot_handle_t h_;
    mot_det_t dets_[8];
};

// A face near the top of its body pairs with it by geometry whatever the image row of the body; a
// face above the body, or one that covers most of the body, stays apart.
TEST_F(MotRelStages, faceOnABodyPairsByGeometry) {
    const struct {
        int sub_type;
        int16_t body[4], face[4];
        bool paired;
    } rows[] = {
        {4, {500, 150, 100, 200}, {500, 70, 30, 30}, true},  // body top in the top tenth
        {7, {500, 150, 100, 200}, {500, 70, 30, 30}, true},
        {4, {500, 650, 100, 200}, {500, 570, 30, 30}, true},
        {7, {500, 650, 100, 200}, {500, 380, 30, 30}, false},  // far above the body
        {4, {500, 60, 40, 40}, {500, 55, 36, 36}, false},      // covers most of a body up top
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sub_type << " body cy " << r.body[1]);
        Trackerlets_ClearAll(c_);
        rel_->Rel_Clear(rel_->handle);
        Rel_Process(&h_);  // releases the records of the previous row
        env_->alg_sub_type = r.sub_type;
        mot_tracker_t* body = track(1, r.body, 0, 5);
        mot_tracker_t* face = track(6, r.face, 1, 5);
        ASSERT_TRUE(body && face);
        EXPECT_EQ(0, Rel_Process(&h_));
        ASSERT_NE(nullptr, body->merge_info);
        EXPECT_EQ(r.paired, body->merge_info == face->merge_info);
        if (r.paired) {
            EXPECT_EQ(face, body->merge_info->minor);
        }
    }
}

// A vehicle confirmed alone confirms its plate part once the plate was seen: the part is output
// from then on.
TEST_F(MotRelStages, aConfirmedVehicleConfirmsItsSeenPlatePart) {
    env_->wayof_match_cmvsectype = 1;  // the plate part from the vehicle's own record
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 580, 60, 20};
    mot_tracker_t* v = track(2, car, 0, 3);
    ASSERT_NE(nullptr, v);
    mot_det_t& plate = dets_[1];
    plate.type = 13;
    plate.conf = 0.9f;
    plate.valid = 1;
    std::memcpy(plate.box, plateBox, sizeof(plate.box));
    MOT_BoxToRect(plate.box, plate.rect);
    mot_fused_cmv_t rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.body = &dets_[0];
    rec.plate_count = 1;
    rec.plates[0] = &plate;
    dets_[0].link_kind = MOT_LINK_CMV;
    dets_[0].link = &rec;
    EXPECT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = v->merge_info;
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(2, m->kind);
    EXPECT_EQ(2, m->parts[0].state);
    EXPECT_EQ(1, m->parts[0].confirmed);
    EXPECT_EQ(2, m->parts[1].state);
    EXPECT_EQ(1, m->parts[1].confirmed);
    EXPECT_EQ(0, m->parts[2].confirmed);  // never seen
    EXPECT_GE(m->merge_id, 1);
}

}  // namespace
}  // namespace zvmot
