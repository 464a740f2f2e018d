// The relation step and the relation output on hand-made tracks and fused records: which tracks
// pair, which parts a merge record confirms, what the output entries and relations hold.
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
        std::memset(&ped_, 0, sizeof(ped_));
        std::memset(&cmv_, 0, sizeof(cmv_));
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
    // Every track and merge record gone, as before the first frame.
    void reset() {
        Trackerlets_ClearAll(c_);
        rel_->Rel_Clear(rel_->handle);
        Rel_Process(&h_);
        std::memset(dets_, 0, sizeof(dets_));
    }
    // Detection `det` in centre form, not taken by a track.
    mot_det_t* det(int i, int32_t type, const int16_t box[4]) {
        mot_det_t& d = dets_[i];
        std::memset(&d, 0, sizeof(d));
        d.type = type;
        d.conf = 0.9f;
        d.valid = 1;
        std::memcpy(d.box, box, sizeof(d.box));
        MOT_BoxToRect(d.box, d.rect);
        return &d;
    }
    mottest::CoreRecord rec_;
    mot_enviro_t* env_ = nullptr;
    mot_trackerlets_t* c_ = nullptr;
    mot_rel_model_t* rel_ = nullptr;
    mot_handle_t h_;
    mot_det_t dets_[16];
    mot_fused_ped_t ped_;
    mot_fused_cmv_t cmv_;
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
        {7, {500, 650, 100, 200}, {537, 570, 30, 30}, true},   // 28 of its 30 columns inside
        {7, {500, 650, 100, 200}, {541, 570, 30, 30}, false},  // 24 of 30: below the floor 85
        {4, {500, 650, 100, 200}, {541, 570, 30, 30}, true},   // sub-type 4's floor is 75
        {4, {500, 60, 40, 40}, {500, 55, 36, 36}, false},      // covers most of a body up top
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sub_type << " body cy " << r.body[1]);
        reset();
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

// A new merge record lays out its five parts by the kind of its track; a major that has moved
// passes that on to the face, head and shoulder of a person or a rider, not to a vehicle's plate.
TEST_F(MotRelStages, partLayoutAndMovedFlagByKind) {
    const struct {
        int32_t type, kind;
        int32_t parts[5][2];
        int moved_spreads;
    } rows[] = {
        {1, 1, {{1, 0}, {6, 0}, {1, 1}, {1, 2}, {1, 3}}, 1},
        {2, 2, {{2, 0}, {13, 0}, {2, 4096}, {2, 4097}, {2, 4098}}, 0},
        {3, 3, {{3, 0}, {6, 0}, {1, 1}, {1, 2}, {1, 3}}, 1},
    };
    const int16_t box[4] = {600, 500, 200, 300};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        reset();
        mot_tracker_t* t = track(r.type, box, 0, 5);
        ASSERT_NE(nullptr, t);
        t->moved_from_birth = 1;
        std::memset(&ped_, 0, sizeof(ped_));
        std::memset(&cmv_, 0, sizeof(cmv_));
        ped_.body = cmv_.body = &dets_[0];
        dets_[0].link_kind = r.type == 1 ? MOT_LINK_PED : MOT_LINK_CMV;
        dets_[0].link = r.type == 1 ? static_cast<void*>(&ped_) : static_cast<void*>(&cmv_);
        EXPECT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t* m = t->merge_info;
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(r.kind, m->kind);
        EXPECT_EQ(5, m->part_count);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(r.parts[i][0], m->parts[i].type) << i;
            EXPECT_EQ(r.parts[i][1], m->parts[i].sub_type) << i;
        }
        EXPECT_EQ(1, m->parts[0].has_moved);
        EXPECT_EQ(r.moved_spreads, m->parts[1].has_moved);
        EXPECT_EQ(r.moved_spreads, m->parts[3].has_moved);
    }
}

// The main part's height statistics and its area rings: above 3 percent of the picture the
// large ring, below 0.5 percent the small one, five values each, the oldest dropped.
TEST_F(MotRelStages, mainPartHeightsAndAreaRings) {
    const int16_t first[4] = {600, 500, 400, 200};
    mot_tracker_t* v = track(2, first, 0, 5);
    ASSERT_NE(nullptr, v);
    cmv_.body = &dets_[0];
    dets_[0].link_kind = MOT_LINK_CMV;
    dets_[0].link = &cmv_;
    const struct {
        int16_t w, h;
    } frames[] = {{400, 200}, {400, 210}, {400, 220}, {400, 230},
                  {400, 240}, {400, 250}, {96, 100},  // 0.46 percent: small
                  {96, 108},  // exactly 0.5 percent of 1920 x 1080: neither ring
                  {50, 40}};
    uint32_t stamp = 100;
    for (const auto& f : frames) {
        dets_[0].box[2] = f.w;
        dets_[0].box[3] = f.h;
        dets_[0].stamp = ++stamp;
        EXPECT_EQ(0, Rel_Process(&h_));
    }
    mot_merge_info_t* m = v->merge_info;
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(250, m->h_max);
    EXPECT_EQ(40, m->h_min);
    EXPECT_EQ(40, m->h_last);
    EXPECT_EQ(5, m->large.count);
    EXPECT_FLOAT_EQ(400.0f * 210 / (1920 * 1080), m->large.ratios[0]);  // the first one dropped
    EXPECT_FLOAT_EQ(400.0f * 250 / (1920 * 1080), m->large.ratios[4]);
    EXPECT_EQ(106u, m->large.stamp);
    EXPECT_EQ(2, m->small.count);
    EXPECT_FLOAT_EQ(96.0f * 100 / (1920 * 1080), m->small.ratios[0]);
    EXPECT_EQ(109u, m->small.stamp);
    EXPECT_FLOAT_EQ(50.0f * 40 / (1920 * 1080), m->last_ratio);
    // 3.5 percent is large too.
    dets_[0].box[2] = 300;
    dets_[0].box[3] = 240;
    EXPECT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(5, m->large.count);
    EXPECT_FLOAT_EQ(300.0f * 240 / (1920 * 1080), m->large.ratios[4]);
}

// A matched body completes its missed face from its own record: the head, else the face, else
// the shoulder narrowed to half and cut to 0.6 of its height; with no part nothing is taken. In
// running mode 4 a face is first given up when the body looks crowded or the face was missed too
// long.
TEST_F(MotRelStages, aMatchedBodyCompletesItsMissedFace) {
    const int16_t bodyBox[4] = {500, 650, 100, 200}, faceBox[4] = {500, 570, 30, 30};
    const int16_t headBox[4] = {502, 572, 32, 34}, shoulderBox[4] = {500, 590, 61, 51};
    const struct {
        int mode;
        bool head, shoulder;
        int16_t iou;
        uint16_t lost;
        int16_t want_w, want_h;  // 0: not completed
        bool deleted;
        int16_t self = 0, other = 0;  // the body's largest shares of its own and another's area
    } rows[] = {
        {0, true, true, 0, 0, 32, 34, false},      {0, false, true, 0, 0, 30, 30, false},
        {0, false, false, 0, 0, 0, 0, false},      {4, true, false, 19, 4, 32, 34, false},
        {0, true, false, 20, 5, 32, 34, false},    {4, true, false, 20, 4, 0, 0, true},
        {4, true, false, 0, 5, 0, 0, true},        {4, true, false, 0, 0, 32, 34, false, 39, 39},
        {4, true, false, 0, 0, 0, 0, true, 40, 0}, {4, true, false, 0, 0, 0, 0, true, 0, 40},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << r.mode << " iou " << r.iou << " lost " << r.lost << " head "
                     << r.head << " shares " << r.self << "/" << r.other);
        reset();
        env_->system_running_mode = 0;
        mot_tracker_t* body = track(1, bodyBox, 0, 5);
        mot_tracker_t* face = track(6, faceBox, 1, 5);
        ASSERT_TRUE(body && face);
        ASSERT_EQ(0, Rel_Process(&h_));  // paired by geometry
        ASSERT_EQ(body->merge_info, face->merge_info);
        env_->system_running_mode = r.mode;
        // The next frame: the face detection is gone, the body's record holds the other parts.
        face->matched = 0;
        face->matched_src = nullptr;
        face->lostFrmNum = r.lost;
        std::memset(&ped_, 0, sizeof(ped_));
        mot_det_t* b = det(0, 1, bodyBox);
        b->matched = 1;
        b->matched_trk = body;
        b->max_iou = r.iou;
        b->max_cover_self = r.self;
        b->max_cover_other = r.other;
        b->link_kind = MOT_LINK_PED;
        b->link = &ped_;
        body->matched_src = b;
        ped_.body = b;
        if (r.head) ped_.head = det(2, 1, headBox);
        if (r.shoulder) {
            ped_.shoulder = det(3, 1, shoulderBox);
            ped_.face = nullptr;
        }
        if (!r.head && r.shoulder) {
            ped_.part_out = ped_.shoulder;
        } else {
            ped_.part_out = ped_.head;
        }
        for (mot_det_t* d : {ped_.head, ped_.shoulder})
            if (d) {
                d->link_kind = MOT_LINK_PED;  // every part of a fused record points back to it
                d->link = &ped_;
            }
        EXPECT_EQ(0, Rel_Associate(&h_));
        EXPECT_EQ(r.deleted, face->state == MOT_STATE_DELETED);
        if (r.want_w) {
            EXPECT_EQ(1, face->matched);
            EXPECT_EQ(r.want_w, face->box[2]);
            EXPECT_EQ(r.want_h, face->box[3]);
            EXPECT_EQ(face, ped_.part_out->matched_trk);
            ASSERT_EQ(ped_.part_out, face->matched_src);
            EXPECT_EQ(&ped_, face->matched_src->link);  // the body's record
            // Taken like a match: lost counters cleared, one more hit, a full score.
            EXPECT_EQ(0, face->lostFrmNum);
            EXPECT_EQ(6, face->match_frm);
            EXPECT_EQ(6, face->hit_total);
            EXPECT_FLOAT_EQ(1.0f, face->match_score);
        } else {
            EXPECT_EQ(0, face->matched);
        }
    }
}

// Traffic plates: a plate that a vehicle paired with another plate covers by more than half is
// deleted; one inside a vehicle that holds no plate stays.
TEST_F(MotRelStages, aSecondPlateInsideAPairedVehicleIsDeleted) {
    env_->alg_type = 3;
    env_->alg_sub_type = 6;
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 560, 60, 20};
    mot_tracker_t* v = track(2, car, 0, 5);
    mot_tracker_t* p = track(13, plateBox, 1, 5);
    ASSERT_TRUE(v && p);
    ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_NE(nullptr, v->merge_info);
    ASSERT_EQ(v->merge_info, p->merge_info);
    v->merge_info->paired = 0;  // as the next frame finds it before its pair check
    // Both second plates lie in the upper half of their vehicles.
    const int16_t second[4] = {560, 450, 60, 20}, car2[4] = {1400, 500, 300, 200},
                  third[4] = {1360, 450, 60, 20};
    mot_tracker_t* q = track(13, second, 2, 5);
    mot_tracker_t* v2 = track(2, car2, 3, 5);
    mot_tracker_t* q2 = track(13, third, 4, 5);
    ASSERT_TRUE(q && v2 && q2);
    EXPECT_EQ(0, Rel_VehiclePlateProcess(&h_));
    EXPECT_EQ(MOT_STATE_DELETED, q->state);
    EXPECT_NE(MOT_STATE_DELETED, q2->state);
    EXPECT_NE(MOT_STATE_DELETED, p->state);
    // Over the paired vehicle's right edge at 750: more than half of a plate inside, or half.
    for (const int16_t cx : {749, 750}) {
        SCOPED_TRACE(cx);
        reset();
        mot_tracker_t* car1 = track(2, car, 0, 5);
        mot_tracker_t* own = track(13, plateBox, 1, 5);
        ASSERT_TRUE(car1 && own);
        ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_EQ(car1->merge_info, own->merge_info);
        car1->merge_info->paired = 0;
        const int16_t edge[4] = {cx, 450, 60, 20};
        mot_tracker_t* other = track(13, edge, 2, 5);
        ASSERT_NE(nullptr, other);
        EXPECT_EQ(0, Rel_VehiclePlateProcess(&h_));
        EXPECT_EQ(cx == 749, other->state == MOT_STATE_DELETED);
    }
}

// Traffic plates: an unseen plate lying more than a fifth inside a vehicle at least ten times its
// area, lower in the picture, counts one more frame each step and is deleted in the fourth; beside
// a smaller vehicle it counts nothing.
TEST_F(MotRelStages, aPlateHiddenUnderALargeVehicleIsDeletedInItsFourthFrame) {
    env_->alg_type = 3;
    env_->alg_sub_type = 6;
    // Pixels of the 60-wide plate inside the vehicle's right edge, and the share they make.
    const struct {
        bool large;
        int16_t inside, share;
        bool counts;
    } rows[] = {
        {true, 18, 30, true}, {false, 18, 30, false}, {true, 13, 21, true}, {true, 12, 20, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.large << " " << r.share);
        reset();
        // The vehicle's centre is lower than the plate's.
        const int16_t car[4] = {600, 500, int16_t(r.large ? 300 : 100),
                                int16_t(r.large ? 200 : 100)};
        const int16_t plateBox[4] = {int16_t(600 + car[2] / 2 + 30 - r.inside), 480, 60, 20};
        mot_tracker_t* v = track(2, car, 0, 5);
        mot_tracker_t* p = track(13, plateBox, 1, 5);
        ASSERT_TRUE(v && p);
        int16_t shares[3];
        MOT_BoxOverlapRatios(p->box, v->box, shares);
        ASSERT_EQ(r.share, shares[0]);
        p->matched = 0;
        p->matched_src = nullptr;
        for (int frame = 1; frame <= 4; ++frame) {
            EXPECT_EQ(0, Rel_VehiclePlateProcess(&h_));
            EXPECT_EQ(r.counts ? frame : 0, p->occ_bybig_num) << frame;
            EXPECT_EQ(r.counts && frame == 4, p->state == MOT_STATE_DELETED) << frame;
        }
    }
    // A plate whose record is paired counts one frame back each step.
    reset();
    const int16_t small[4] = {600, 500, 100, 100}, plateBox[4] = {600, 520, 60, 20};
    mot_tracker_t* v = track(2, small, 0, 5);
    mot_tracker_t* p = track(13, plateBox, 1, 5);
    ASSERT_TRUE(v && p);
    ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_EQ(v->merge_info, p->merge_info);
    ASSERT_EQ(1, p->merge_info->paired);
    p->matched = 0;
    p->matched_src = nullptr;
    p->occ_bybig_num = 2;
    EXPECT_EQ(0, Rel_VehiclePlateProcess(&h_));
    EXPECT_EQ(1, p->occ_bybig_num);
}

// A minor completed from its major's fused record takes the detection's feature: the first one as
// it is, later ones blended in at a fifth.
TEST_F(MotRelStages, aCompletedFaceBlendsTheFeatureItTakes) {
    const int16_t bodyBox[4] = {500, 650, 100, 200}, faceBox[4] = {500, 570, 30, 30};
    const int16_t headBox[4] = {502, 572, 32, 34};
    for (const int32_t before : {0, 1}) {
        SCOPED_TRACE(before);
        reset();
        mot_tracker_t* body = track(1, bodyBox, 0, 5);
        mot_tracker_t* face = track(6, faceBox, 1, 5);
        ASSERT_TRUE(body && face);
        ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_EQ(body->merge_info, face->merge_info);
        mot_reid_store_t store;
        std::memset(&store, 0, sizeof(store));
        store.update_count = before;
        store.feature[0] = 1.0f;
        face->reid = &store;
        face->matched = 0;
        face->matched_src = nullptr;
        std::memset(&ped_, 0, sizeof(ped_));
        mot_det_t* b = det(0, 1, bodyBox);
        b->matched = 1;
        b->matched_trk = body;
        b->link_kind = MOT_LINK_PED;
        b->link = &ped_;
        body->matched_src = b;
        ped_.body = b;
        ped_.head = ped_.part_out = det(2, 1, headBox);
        ped_.head->link_kind = MOT_LINK_PED;
        ped_.head->link = &ped_;
        float feature[2] = {0.0f, 1.0f};
        ped_.head->has_feature = 1;
        ped_.head->feature = feature;
        ped_.head->feature_length = 2;
        EXPECT_EQ(0, Rel_Associate(&h_));
        face->reid = nullptr;  // the store lives in this loop only
        ASSERT_EQ(1, face->matched);
        EXPECT_EQ(1, store.valid);
        EXPECT_EQ(before + 1, store.update_count);
        EXPECT_FLOAT_EQ(before ? 0.8f : 0.0f, store.feature[0]);
        EXPECT_FLOAT_EQ(before ? 0.2f : 1.0f, store.feature[1]);
    }
}

// A plate whose vehicle record names the vehicle joins the vehicle's track through that record,
// however far apart their boxes are.
TEST_F(MotRelStages, aPlateJoinsTheVehicleItsRecordNames) {
    env_->alg_sub_type = 7;
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {1500, 900, 60, 20};
    mot_tracker_t* v = track(2, car, 0, 5);
    ASSERT_NE(nullptr, v);
    ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_NE(nullptr, v->merge_info);
    v->merge_info->paired = 0;
    mot_tracker_t* p = track(13, plateBox, 1, 5);
    ASSERT_NE(nullptr, p);
    cmv_.body = &dets_[0];
    cmv_.out1 = &dets_[0];
    cmv_.plate_count = 1;
    cmv_.plates[0] = &dets_[1];
    for (int i : {0, 1}) {
        dets_[i].link_kind = MOT_LINK_CMV;
        dets_[i].link = &cmv_;
    }
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_NE(nullptr, p->merge_info);
    EXPECT_EQ(v->merge_info, p->merge_info);
    EXPECT_EQ(p, v->merge_info->minor);
}

// Pairing by geometry, case by case: which major a face or plate joins in its first frame.
TEST_F(MotRelStages, geometryPairsByKindAndMode) {
    const struct {
        const char* what;
        int mode, majorType;
        int16_t major[4];
        int minorType;
        int16_t minor[4];
        bool paired;
    } rows[] = {
        {"a face on a rider", 0, 3, {500, 650, 100, 200}, 6, {500, 570, 30, 30}, true},
        {"a face on a rider, people only",
         1,
         3,
         {500, 650, 100, 200},
         6,
         {500, 570, 30, 30},
         false},
        {"a face on a body, people only", 1, 1, {500, 650, 100, 200}, 6, {500, 570, 30, 30}, true},
        {"a plate low in its vehicle", 0, 2, {600, 500, 300, 200}, 13, {600, 520, 60, 20}, true},
        {"a plate above a tenth over the centre",
         0,
         2,
         {600, 500, 300, 200},
         13,
         {600, 470, 60, 20},
         false},
        {"a plate 83 % inside", 0, 2, {600, 500, 300, 200}, 13, {730, 520, 60, 20}, false},
        {"a plate 85 % inside", 0, 2, {600, 500, 300, 200}, 13, {729, 520, 60, 20}, false},
        {"a plate 86 % inside", 0, 2, {600, 500, 300, 200}, 13, {728, 520, 60, 20}, true},
        {"a plate in a wide vehicle less than five plates across, taller than wide",
         0,
         2,
         {600, 500, 450, 460},
         13,
         {600, 520, 120, 100},
         true},
        {"a plate in a wide tall vehicle less than five plates across",
         0,
         2,
         {600, 500, 500, 300},
         13,
         {600, 520, 120, 80},
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        env_->alg_sub_type = 7;
        env_->system_running_mode = static_cast<uint8_t>(r.mode);
        mot_tracker_t* v = track(r.majorType, r.major, 0, 5);
        mot_tracker_t* w = track(r.minorType, r.minor, 1, 5);
        ASSERT_TRUE(v && w);
        ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_NE(nullptr, w->merge_info);
        EXPECT_EQ(r.paired, v->merge_info == w->merge_info);
    }
    env_->system_running_mode = 0;
    // Of two bodies that fit a face equally well, the first in the container takes it.
    reset();
    const int16_t body[4] = {500, 650, 100, 200}, face[4] = {500, 570, 30, 30};
    mot_tracker_t* first = track(1, body, 0, 5);
    mot_tracker_t* second = track(1, body, 1, 5);
    mot_tracker_t* f = track(6, face, 2, 5);
    ASSERT_TRUE(first && second && f);
    ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_NE(nullptr, f->merge_info);
    EXPECT_EQ(first->merge_info, f->merge_info);
}

// Which lone tracks get a merge record of their own in their frame: an unconfirmed one only where
// initial objects are output, in the traffic kind (not a plate there with plate skipping on), or in
// sub-types 4 and 5; in sub-type 5 never a minor.
TEST_F(MotRelStages, whichTracksGetARecordOfTheirOwn) {
    const struct {
        const char* what;
        int alg, sub, initObj, prSkip, type;
        bool reliable, record;
    } rows[] = {
        {"unconfirmed vehicle", 1, 7, 0, 0, 2, false, false},
        {"unconfirmed vehicle, initial objects", 1, 7, 1, 0, 2, false, true},
        {"unconfirmed vehicle, traffic", 3, 6, 0, 0, 2, false, true},
        {"unconfirmed plate, traffic", 3, 6, 0, 0, 13, false, true},
        {"unconfirmed plate, traffic, plate skipping", 3, 6, 0, 1, 13, false, false},
        {"unconfirmed vehicle, traffic, plate skipping", 3, 6, 0, 1, 2, false, true},
        {"plate in sub-type 5", 1, 5, 0, 0, 13, true, false},
        {"vehicle in sub-type 5", 1, 5, 0, 0, 2, true, true},
    };
    const int16_t type0 = env_->alg_type;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        env_->alg_type = static_cast<int16_t>(r.alg);
        env_->alg_sub_type = r.sub;
        env_->enable_output_init_obj = static_cast<uint8_t>(r.initObj);
        env_->switch_pr_skip_frame = static_cast<uint8_t>(r.prSkip);
        const int16_t box[4] = {600, 500, 300, 200};
        mot_tracker_t* t = track(r.type, box, 0, 5);
        ASSERT_NE(nullptr, t);
        t->is_reliable = r.reliable ? 1 : 0;
        ASSERT_EQ(0, Rel_Process(&h_));
        EXPECT_EQ(r.record, t->merge_info != nullptr);
    }
    env_->alg_type = type0;
    env_->alg_sub_type = 7;
    env_->enable_output_init_obj = 0;
    env_->switch_pr_skip_frame = 0;
}

// A person's body that has not moved takes the face's moved flag, and passes it on to the head
// and shoulder.
TEST_F(MotRelStages, aStillBodyTakesItsFacesMovedFlag) {
    env_->alg_sub_type = 7;
    const int16_t bodyBox[4] = {500, 650, 100, 200}, faceBox[4] = {500, 570, 30, 30};
    mot_tracker_t* body = track(1, bodyBox, 0, 5);
    mot_tracker_t* face = track(6, faceBox, 1, 5);
    ASSERT_TRUE(body && face);
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = body->merge_info;
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(m, face->merge_info);
    body->moved_from_birth = 0;
    face->moved_from_birth = 1;
    for (int i : {0, 1}) {
        dets_[i].link_kind = MOT_LINK_PED;
        dets_[i].link = &ped_;
    }
    ped_.body = &dets_[0];
    ped_.face = &dets_[1];
    ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_EQ(1, m->paired);
    EXPECT_EQ(1, m->parts[1].has_moved);
    EXPECT_EQ(1, m->parts[0].has_moved);
}

// In kind (1, 7) a confirmed pair lays out the motion cells of the body and of the face: inner
// cells a quarter of the size about the centre, the body's outer cell its box, the face's twice
// the inner reach.
TEST_F(MotRelStages, motionCellsOfTheBodyAndTheFace) {
    env_->alg_sub_type = 7;
    const int16_t bodyBox[4] = {500, 650, 100, 200}, faceBox[4] = {500, 570, 30, 30};
    mot_tracker_t* body = track(1, bodyBox, 0, 5);
    mot_tracker_t* face = track(6, faceBox, 1, 5);
    ASSERT_TRUE(body && face);
    for (int i : {0, 1}) {
        dets_[i].link_kind = MOT_LINK_PED;
        dets_[i].link = &ped_;
    }
    ped_.body = &dets_[0];
    ped_.face = &dets_[1];
    for (int frame = 0; frame < 6; ++frame) ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = body->merge_info;
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(m, face->merge_info);
    ASSERT_GT(m->merge_id, 0);
    const mot_part_info_t& b = m->parts[0];
    const mot_part_info_t& f = m->parts[1];
    ASSERT_EQ(1, b.cells_ready);
    ASSERT_EQ(1, f.cells_ready);
    EXPECT_EQ((std::vector<int16_t>{475, 600, 525, 700}),
              std::vector<int16_t>(b.inner_cell, b.inner_cell + 4));
    EXPECT_EQ((std::vector<int16_t>{450, 550, 550, 750}),
              std::vector<int16_t>(b.outer_cell, b.outer_cell + 4));
    EXPECT_EQ((std::vector<int16_t>{493, 563, 507, 577}),
              std::vector<int16_t>(f.inner_cell, f.inner_cell + 4));
    EXPECT_EQ((std::vector<int16_t>{486, 556, 514, 584}),
              std::vector<int16_t>(f.outer_cell, f.outer_cell + 4));
}

// A body exactly half the picture high keeps the divisor 4; one row more takes 8.
TEST_F(MotRelStages, motionCellsOfABodyHalfThePictureHigh) {
    env_->alg_sub_type = 7;
    for (const int16_t h : {540, 542}) {
        SCOPED_TRACE(h);
        reset();
        const int16_t bodyBox[4] = {900, 540, 200, h};
        mot_tracker_t* body = track(1, bodyBox, 0, 5);
        ASSERT_NE(nullptr, body);
        std::memset(&ped_, 0, sizeof(ped_));
        dets_[0].link_kind = MOT_LINK_PED;
        dets_[0].link = &ped_;
        ped_.body = &dets_[0];
        for (int frame = 0; frame < 6; ++frame) ASSERT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t* m = body->merge_info;
        ASSERT_NE(nullptr, m);
        const mot_part_info_t& b = m->parts[0];
        ASSERT_EQ(1, b.cells_ready);
        EXPECT_EQ(b.inner_cell[3] - 540, h / (h == 540 ? 4 : 8));
        dets_[0].link = nullptr;
        dets_[0].link_kind = 0;
    }
}

// The vehicle kinds' post-processing: in sub-type 15 matched by window a confirmed window
// confirms the body; in sub-type 5 the other parts follow the window, an empty history given one
// entry.
TEST_F(MotRelStages, vehiclePartsFollowTheirWindow) {
    const struct {
        int sub, way;
        bool bodyConfirmed;
    } rows[] = {{15, 4098, true}, {7, 4098, false}, {15, 0, false}};
    const int16_t car[4] = {600, 500, 300, 200};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sub << "/" << r.way);
        reset();
        env_->alg_sub_type = r.sub;
        env_->wayof_match_cmvsectype = r.way;
        mot_tracker_t* v = track(2, car, 0, 5);
        ASSERT_NE(nullptr, v);
        ASSERT_EQ(0, Rel_Process(&h_));  // no record names the body: the body part is unseen
        mot_merge_info_t* m = v->merge_info;
        ASSERT_NE(nullptr, m);
        ASSERT_EQ(0, m->parts[0].confirmed);
        m->parts[4].confirmed = 1;
        ASSERT_EQ(0, Rel_Process(&h_));
        EXPECT_EQ(r.bodyConfirmed, m->parts[0].confirmed == 1);
    }
    reset();
    env_->alg_sub_type = 5;
    env_->wayof_match_cmvsectype = 0;
    env_->wayof_merge_cmvprocess = 0;  // the head, tail and window parts get no detections
    mot_tracker_t* v = track(2, car, 0, 5);
    ASSERT_NE(nullptr, v);
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = v->merge_info;
    ASSERT_NE(nullptr, m);
    mot_part_info_t& window = m->parts[4];
    window.confirmed = 1;
    window.state = 4;
    window.history_len = 1;
    window.hist_motion[0] = 1;
    ASSERT_EQ(0, m->parts[2].history_len);
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(16, window.state);
    ASSERT_GT(window.history_len, 0);
    EXPECT_EQ(1, m->parts[2].confirmed);
    EXPECT_EQ(window.state, m->parts[2].state);
    EXPECT_EQ(1, m->parts[2].history_len);
    EXPECT_EQ(window.hist_motion[window.history_len - 1], m->parts[2].hist_motion[0]);
    env_->alg_sub_type = 7;
}

// Counters of a merge record and its parts that reach 65535 read 65534 after the step.
TEST_F(MotRelStages, countersStopBelowTheirLargestValue) {
    env_->alg_sub_type = 7;
    const int16_t bodyBox[4] = {500, 650, 100, 200}, faceBox[4] = {500, 570, 30, 30};
    mot_tracker_t* body = track(1, bodyBox, 0, 5);
    mot_tracker_t* face = track(6, faceBox, 1, 5);
    ASSERT_TRUE(body && face);
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = body->merge_info;
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(m, face->merge_info);
    // The next frame's fused record names both: the pair check passes and counts once more.
    std::memset(&ped_, 0, sizeof(ped_));
    for (int i : {0, 1}) {
        dets_[i].link_kind = MOT_LINK_PED;
        dets_[i].link = &ped_;
    }
    ped_.body = &dets_[0];
    ped_.face = &dets_[1];
    const int16_t top = static_cast<int16_t>(65534);
    m->merged_frames = m->pair_frames = top;
    m->parts[0].hit_run = m->parts[0].hit_total = top;
    ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_EQ(1, m->paired);
    EXPECT_EQ(65534, static_cast<uint16_t>(m->merged_frames));
    EXPECT_EQ(65534, static_cast<uint16_t>(m->pair_frames));
    EXPECT_EQ(65534, static_cast<uint16_t>(m->parts[0].hit_run));
    EXPECT_EQ(65534, static_cast<uint16_t>(m->parts[0].hit_total));
}

// Pairs whose tracks share no fused record are checked by how much of the major the minor covers:
// a rider's face only while its top stays within 1.5 face heights of the non-motor vehicle's top;
// in the traffic kind a plate without a record of its own needs more of the vehicle (30 %) than one
// with (10 %). A failed check counts a failed frame.
TEST_F(MotRelStages, aPairWithoutACommonRecordIsCheckedByCoverage) {
    const struct {
        const char* what;
        int type, sub, major, minor;
        int16_t majorBox[4], start[4], next[4];
        bool ownRecord;
        int failed;
        bool vehiclePlate = false;  // the vehicle's own record holds a plate
    } rows[] = {
        {"a face 50 below the vehicle's top",
         1,
         7,
         3,
         6,
         {500, 500, 100, 200},
         {500, 420, 100, 40},
         {500, 470, 100, 40},
         false,
         0},
        {"a face 70 below the vehicle's top",
         1,
         7,
         3,
         6,
         {500, 500, 100, 200},
         {500, 420, 100, 40},
         {500, 490, 100, 40},
         false,
         1},
        {"a plate over a fifth of the vehicle, no record",
         3,
         6,
         2,
         13,
         {600, 500, 200, 100},
         {600, 520, 80, 50},
         {600, 520, 80, 50},
         false,
         1},
        {"a plate over a fifth of the vehicle, its own record",
         3,
         6,
         2,
         13,
         {600, 500, 200, 100},
         {600, 520, 80, 50},
         {600, 520, 80, 50},
         true,
         0},
        {"a face 58 below the vehicle's top",
         1,
         7,
         3,
         6,
         {500, 500, 100, 200},
         {500, 420, 100, 40},
         {500, 478, 100, 40},
         false,
         0},
        {"a plate over a quarter of the vehicle, no record",
         3,
         6,
         2,
         13,
         {600, 500, 200, 100},
         {600, 520, 100, 50},
         {600, 520, 100, 50},
         false,
         1},
        {"a plate over exactly a tenth of the vehicle, its own record",
         3,
         6,
         2,
         13,
         {600, 500, 200, 100},
         {600, 520, 40, 50},
         {600, 520, 40, 50},
         true,
         1},
        {"a plate inside the vehicle, no common record, mode (1, 6)",
         1,
         6,
         2,
         13,
         {600, 500, 200, 100},
         {600, 520, 80, 50},
         {600, 520, 80, 50},
         false,
         1},
        {"a plate covering a third of a vehicle whose record has its own plate",
         3,
         6,
         2,
         13,
         {600, 500, 200, 100},
         {600, 520, 120, 60},
         {600, 520, 120, 60},
         false,
         1,
         true},
    };
    const int16_t type0 = env_->alg_type;
    const int32_t sub0 = env_->alg_sub_type;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        env_->alg_type = static_cast<int16_t>(r.type);
        env_->alg_sub_type = r.sub;
        mot_tracker_t* v = track(r.major, r.majorBox, 0, 5);
        mot_tracker_t* w = track(r.minor, r.start, 1, 5);
        ASSERT_TRUE(v && w);
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t* m = v->merge_info;
        ASSERT_NE(nullptr, m);
        ASSERT_EQ(m, w->merge_info);
        std::memcpy(w->box, r.next, sizeof(r.next));
        std::memcpy(dets_[1].box, r.next, sizeof(r.next));
        MOT_BoxToRect(dets_[1].box, dets_[1].rect);
        std::memset(&cmv_, 0, sizeof(cmv_));
        if (r.ownRecord) {
            cmv_.plate_count = 1;
            cmv_.plates[0] = &dets_[1];
            dets_[1].link_kind = MOT_LINK_CMV;
            dets_[1].link = &cmv_;
        }
        if (r.vehiclePlate) {
            cmv_.body = &dets_[0];
            cmv_.plate_count = 1;
            cmv_.plates[0] = det(2, 13, r.next);
            dets_[0].link_kind = MOT_LINK_CMV;
            dets_[0].link = &cmv_;
        }
        ASSERT_EQ(0, Rel_Process(&h_));
        EXPECT_EQ(m, v->merge_info);
        EXPECT_EQ(1, m->paired);
        EXPECT_EQ(r.failed, m->failed_frames);
        dets_[1].link = nullptr;
        dets_[1].link_kind = 0;
    }
    env_->alg_type = type0;
    env_->alg_sub_type = sub0;
}

// Traffic plates and the vehicles over them: a seen plate lying more than half inside an unpaired
// vehicle joins the vehicle's merge record; an unseen plate lying more than half inside a vehicle
// of another record is deleted. Less than half does neither.
TEST_F(MotRelStages, trafficPlatesByTheShareOfThemInsideAVehicle) {
    const int16_t type0 = env_->alg_type;
    const int32_t sub0 = env_->alg_sub_type;
    env_->alg_type = 3;
    env_->alg_sub_type = 6;
    const struct {
        bool seen;
        int16_t cx;  // of the 60-wide plate over the car's right edge at 750
        int inside;
        bool acted;
    } rows[] = {{true, 744, 60, true},   {true, 756, 40, false}, {false, 744, 60, true},
                {false, 756, 40, false}, {true, 749, 51, true},  {true, 750, 50, false},
                {false, 749, 51, true},  {false, 750, 50, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.seen ? "seen " : "unseen ") << r.inside);
        reset();
        const int16_t car[4] = {600, 500, 300, 200}, plate[4] = {r.cx, 560, 60, 20};
        mot_tracker_t* v = track(2, car, 0, 5);
        ASSERT_NE(nullptr, v);
        ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_NE(nullptr, v->merge_info);
        v->merge_info->paired = 0;  // as the next frame finds it before its pair check
        mot_tracker_t* p = track(13, plate, 1, 5);
        ASSERT_NE(nullptr, p);
        int16_t shares[3];
        MOT_BoxOverlapRatios(p->box, v->box, shares);
        ASSERT_EQ(r.inside, shares[0]);
        if (!r.seen) {
            p->matched = 0;
            p->matched_src = nullptr;
        }
        EXPECT_EQ(0, Rel_VehiclePlateProcess(&h_));
        if (r.seen) {
            EXPECT_EQ(r.acted, p->merge_info != nullptr && p->merge_info == v->merge_info);
        } else {
            EXPECT_EQ(r.acted, p->state == MOT_STATE_DELETED);
        }
    }
    env_->alg_type = type0;
    env_->alg_sub_type = sub0;
}

// A traffic plate found under a vehicle of another merge record: when both records hold tracks,
// one side is deleted by their identities (the plate when only the vehicle's record has one, or
// when both have one in this kind; the vehicle when only the plate's has one; with neither, only a
// vehicle that moved, and only when static objects are suppressed). A plate joining a vehicle's
// record pushes out the plate that record held.
TEST_F(MotRelStages, aPlateUnderAVehicleOfAnotherRecord) {
    const int16_t type0 = env_->alg_type;
    const int32_t sub0 = env_->alg_sub_type;
    const uint8_t suppress0 = env_->suppress_static_obj;
    env_->alg_type = 3;
    env_->alg_sub_type = 6;
    const struct {
        const char* what;
        int32_t carId, plateId;
        bool suppress, moved;
        bool carGone, plateGone;
    } rows[] = {
        {"only the vehicle's record has an id", 5, 0, false, false, false, true},
        {"both records have ids", 5, 7, false, false, false, true},
        {"only the plate's record has an id", 0, 7, false, false, true, false},
        {"neither, a moved vehicle, static objects suppressed", 0, 0, true, true, true, false},
        {"neither, a still vehicle, static objects suppressed", 0, 0, true, false, false, false},
        {"neither, static objects kept", 0, 0, false, true, false, false},
    };
    const int16_t car[4] = {600, 500, 300, 200}, far[4] = {1500, 900, 60, 20},
                  under[4] = {600, 560, 60, 20};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        env_->suppress_static_obj = r.suppress;
        mot_tracker_t* v = track(2, car, 0, 5);
        mot_tracker_t* p = track(13, far, 1, 5);
        ASSERT_TRUE(v && p);
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t *mv = v->merge_info, *mp = p->merge_info;
        ASSERT_TRUE(mv && mp && mv != mp);
        mv->merge_id = r.carId;
        mp->merge_id = r.plateId;
        mv->paired = mp->paired = 0;
        v->moved_from_birth = r.moved;
        std::memcpy(p->box, under, sizeof(under));
        std::memcpy(dets_[1].box, under, sizeof(under));
        MOT_BoxToRect(dets_[1].box, dets_[1].rect);
        EXPECT_EQ(0, Rel_VehiclePlateProcess(&h_));
        EXPECT_EQ(r.carGone, v->state == MOT_STATE_DELETED);
        EXPECT_EQ(r.plateGone, p->state == MOT_STATE_DELETED);
        EXPECT_EQ(mv, v->merge_info);  // no track changes record
        EXPECT_EQ(mp, p->merge_info);
    }

    // The vehicle's record holds an unseen plate; a seen plate without a record joins it and the
    // unseen one goes.
    reset();
    env_->suppress_static_obj = 0;
    mot_tracker_t* v = track(2, car, 0, 5);
    mot_tracker_t* old = track(13, under, 1, 5);
    ASSERT_TRUE(v && old);
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = v->merge_info;
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(m, old->merge_info);
    m->paired = 0;
    old->matched = 0;
    old->matched_src = nullptr;
    const int16_t second[4] = {610, 565, 60, 20};
    mot_tracker_t* fresh = track(13, second, 2, 5);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(0, Rel_VehiclePlateProcess(&h_));
    EXPECT_EQ(m, fresh->merge_info);
    EXPECT_EQ(fresh, m->minor);
    EXPECT_EQ(MOT_STATE_DELETED, old->state);
    EXPECT_EQ(nullptr, old->merge_info);
    EXPECT_NE(MOT_STATE_DELETED, v->state);

    env_->alg_type = type0;
    env_->alg_sub_type = sub0;
    env_->suppress_static_obj = suppress0;
}

// A merge record's main part over its first frames: unconfirmed (4) until its run of hits reaches
// `assocaition_frame_num` (3), then newly confirmed (2) and tracked (4); with initial objects
// output it is initial (1) before that; a non-motor vehicle of sub-type 1, and in kind (1, 7) with
// running mode 4 a small body of sub-type 5 (smaller side 1 to 44), are confirmed at once.
TEST_F(MotRelStages, aMainPartIsConfirmedByItsRunOfHits) {
    const int16_t type0 = env_->alg_type;
    const int32_t sub0 = env_->alg_sub_type;
    const struct {
        const char* what;
        int alg, sub, mode, type, subType;
        int16_t w, h;
        uint8_t initObj;
        int hits;  // the track's run of hits before the first frame
        int states[4];
    } rows[] = {
        {"a body", 1, 7, 0, 1, 0, 60, 150, 0, 1, {4, 4, 2, 4}},
        {"a body, initial objects output", 1, 7, 0, 1, 0, 60, 150, 1, 1, {1, 1, 2, 4}},
        {"a body seen twice, initial objects output", 1, 7, 0, 1, 0, 60, 150, 1, 2, {1, 2, 4, 4}},
        {"a non-motor vehicle of sub-type 1", 1, 1, 0, 3, 0, 80, 120, 0, 1, {2, 4, 4, 4}},
        {"a non-motor vehicle of sub-type 7", 1, 7, 0, 3, 0, 80, 120, 0, 1, {4, 4, 2, 4}},
        {"a small body of sub-type 5, mode 4", 1, 7, 4, 1, 5, 44, 100, 0, 1, {2, 4, 4, 4}},
        {"a body of sub-type 5 45 wide, mode 4", 1, 7, 4, 1, 5, 45, 100, 0, 1, {4, 4, 2, 4}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        env_->alg_type = static_cast<int16_t>(r.alg);
        env_->alg_sub_type = r.sub;
        env_->system_running_mode = static_cast<uint8_t>(r.mode);
        env_->enable_output_init_obj = r.initObj;
        const int16_t box[4] = {500, 500, r.w, r.h};
        mot_tracker_t* t = track(r.type, box, 0, r.hits);
        ASSERT_NE(nullptr, t);
        t->sub_type = r.subType;
        dets_[0].sub_type = r.subType;
        dets_[0].userdata = &dets_[0];
        // The track's fused record holds it as its body.
        std::memset(&ped_, 0, sizeof(ped_));
        std::memset(&cmv_, 0, sizeof(cmv_));
        if (r.type == 1) {
            ped_.body = &dets_[0];
            dets_[0].link_kind = MOT_LINK_PED;
            dets_[0].link = &ped_;
        } else {
            cmv_.body = &dets_[0];
            dets_[0].link_kind = MOT_LINK_CMV;
            dets_[0].link = &cmv_;
        }
        bool named = false;
        for (int f = 0; f < 4; ++f) {
            ASSERT_EQ(0, Rel_Process(&h_));
            ASSERT_NE(nullptr, t->merge_info) << f;
            const mot_part_info_t& p0 = t->merge_info->parts[0];
            EXPECT_EQ(r.states[f], p0.state) << "frame " << f;
            named = named || r.states[f] <= 2;
            EXPECT_EQ(named, t->merge_info->merge_id > 0) << "frame " << f;
        }
        dets_[0].link = nullptr;
    }
    env_->alg_type = type0;
    env_->alg_sub_type = sub0;
    env_->system_running_mode = 0;
    env_->enable_output_init_obj = 0;
}

// A pair whose check fails in a later frame: a person pair loses its body at once (in kind (1, 7)
// with running mode 4 the face as well); a vehicle keeps its plate for `merged_failed_frame` (3)
// failed frames and then, the two equally sure, leaves the record to the plate.
TEST_F(MotRelStages, aPairThatFailsItsCheck) {
    for (const int mode : {0, 4}) {
        SCOPED_TRACE(mode);
        reset();
        env_->alg_sub_type = 7;
        env_->system_running_mode = static_cast<uint8_t>(mode);
        const int16_t body[4] = {500, 150, 100, 200}, face[4] = {500, 70, 30, 30};
        mot_tracker_t* b = track(1, body, 0, 5);
        mot_tracker_t* f = track(6, face, 1, 5);
        ASSERT_TRUE(b && f);
        ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_NE(nullptr, b->merge_info);
        ASSERT_EQ(b->merge_info, f->merge_info);
        ASSERT_EQ(0, Rel_Process(&h_));  // no fused record names both: the check fails
        EXPECT_EQ(MOT_STATE_DELETED, b->state);
        EXPECT_EQ(1, b->match_frm) << "a removed track's run of hits restarts";
        EXPECT_EQ(nullptr, b->merge_info);
        EXPECT_EQ(mode == 4, f->state == MOT_STATE_DELETED);
        env_->system_running_mode = 0;
    }
    // Sub-type 11 removes the weaker track instead: of two equally sure tracks, the plate.
    for (const int sub : {7, 11}) {
        SCOPED_TRACE(sub);
        reset();
        env_->alg_sub_type = sub;
        const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 560, 60, 20};
        mot_tracker_t* v = track(2, car, 0, 5);
        mot_tracker_t* p = track(13, plateBox, 1, 5);
        ASSERT_TRUE(v && p);
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t* m = v->merge_info;
        ASSERT_NE(nullptr, m);
        ASSERT_EQ(m, p->merge_info);
        // The plate moves off the car.
        const int16_t away[4] = {1500, 900, 60, 20};
        std::memcpy(p->box, away, sizeof(away));
        std::memcpy(dets_[1].box, away, sizeof(away));
        MOT_BoxToRect(dets_[1].box, dets_[1].rect);
        for (int frame = 1; frame <= 3; ++frame) {
            ASSERT_EQ(0, Rel_Process(&h_));
            EXPECT_EQ(m, v->merge_info) << frame;
            EXPECT_EQ(1, m->paired) << frame;
            EXPECT_EQ(frame, m->failed_frames) << frame;
        }
        ASSERT_EQ(0, Rel_Process(&h_));
        EXPECT_NE(MOT_STATE_DELETED, v->state);
        if (sub == 7) {
            EXPECT_NE(m, v->merge_info);  // a record of its own now
            EXPECT_EQ(m, p->merge_info);
            EXPECT_NE(v, m->major);
            EXPECT_NE(MOT_STATE_DELETED, p->state);
        } else {
            EXPECT_EQ(MOT_STATE_DELETED, p->state);
        }
    }
    env_->alg_sub_type = 7;
}

// A pair's counters over its frames: stable once more than three frames merged, the main part's
// first box kept, and a pair with a lost track neither paired nor counting merged frames.
TEST_F(MotRelStages, aPairCountsItsMergedFramesUntilATrackIsLost) {
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 560, 60, 20};
    mot_tracker_t* v = track(2, car, 0, 5);
    mot_tracker_t* p = track(13, plateBox, 1, 5);
    ASSERT_TRUE(v && p);
    cmv_.body = &dets_[0];
    dets_[0].link_kind = MOT_LINK_CMV;
    dets_[0].link = &cmv_;
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = v->merge_info;
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(m, p->merge_info);
    // The parts start from their tracks' hits; the body was seen in this frame, the plate part
    // (the plate has no record naming a plate) was not.
    EXPECT_EQ(5, m->parts[0].hit_total);
    EXPECT_EQ(4, m->parts[1].hit_total);
    // A moving vehicle moves its plate part too.
    v->moving = 1;
    const int16_t moved[4] = {620, 500, 300, 200};
    std::memcpy(dets_[0].box, moved, sizeof(moved));
    int stableFrames = 0;
    for (int frame = 0; frame < 6; ++frame) {
        const int before = m->merged_frames;
        ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_EQ(before + 1, m->merged_frames) << frame;
        EXPECT_EQ(m->merged_frames > 3, m->stable == 1) << m->merged_frames;
        stableFrames += m->stable;
    }
    EXPECT_GT(stableFrames, 0);
    EXPECT_EQ(0, std::memcmp(m->parts[0].first_box, car, sizeof(car)));
    EXPECT_EQ(moved[0], m->parts[0].box[0]);
    EXPECT_EQ(1, m->parts[0].moving);
    EXPECT_EQ(1, m->parts[1].moving);
    // A frame whose record holds no body: the main part's history repeats its place, unmoved.
    dets_[0].box[1] = 510;
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_part_info_t& body = m->parts[0];
    ASSERT_GT(body.history_len, 0);
    ASSERT_LT(body.history_len, 100);
    body.hist_motion[body.history_len - 1] = 1;
    body.hist_pred[body.history_len - 1] = 1;
    cmv_.body = nullptr;
    ASSERT_EQ(0, Rel_Process(&h_));
    const int k = body.history_len - 1;
    EXPECT_EQ(0, body.hit_run);
    EXPECT_EQ(1, body.miss_run);
    EXPECT_EQ(0, body.hist_motion[k]);
    EXPECT_EQ(0, body.hist_pred[k]);
    EXPECT_EQ(body.hist_point[k - 1][0], body.hist_point[k][0]);
    EXPECT_EQ(510, body.hist_point[k][1]);
    EXPECT_EQ(body.hist_size[k - 1][1], body.hist_size[k][1]);
    cmv_.body = &dets_[0];
    p->state = 16;
    p->matched = 0;
    p->matched_src = nullptr;
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(0, m->paired);
    EXPECT_EQ(0, m->merged_frames);
    EXPECT_EQ(1, m->stable) << "never cleared";
}

// Records and their tracks: a clear counts the records it resets, a record that lost its only
// track turns its confirmed parts deleted and leaves the others as they were, and an empty track
// cannot be detached. A static-object setting beyond 1 never confirms.
TEST_F(MotRelStages, recordsWithoutTracksAndTheStaticSetting) {
    EXPECT_EQ(-1006, Rel_DetachTracker(nullptr));
    const int16_t car[4] = {600, 500, 300, 200}, car2[4] = {1400, 500, 300, 200};
    mot_tracker_t* v = track(2, car, 0, 5);
    mot_tracker_t* v2 = track(2, car2, 1, 5);
    ASSERT_TRUE(v && v2);
    auto carRecord = [this] {
        cmv_.body = &dets_[0];
        dets_[0].link_kind = MOT_LINK_CMV;
        dets_[0].link = &cmv_;
    };
    carRecord();
    for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = v->merge_info;
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(1, m->parts[0].confirmed);
    ASSERT_EQ(0, m->parts[1].confirmed);
    const int32_t plateState = m->parts[1].state;
    EXPECT_EQ(0, Rel_DetachTracker(v));
    EXPECT_EQ(nullptr, v->merge_info);
    EXPECT_EQ(nullptr, m->major);
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(1, m->reset_pending);
    EXPECT_EQ(MOT_STATE_DELETED, m->parts[0].state);
    EXPECT_EQ(plateState, m->parts[1].state);
    ASSERT_NE(nullptr, v->merge_info) << "the track got a record of its own again";
    // The emptied record waits for the next step; the two tracks hold one each.
    EXPECT_EQ(3, rel_->Rel_Clear(rel_->handle));

    for (const int32_t setting : {0, 2}) {
        SCOPED_TRACE(setting);
        reset();
        env_->suppress_static_obj = setting;
        mot_tracker_t* t = track(2, car, 0, 5);
        ASSERT_NE(nullptr, t);
        t->moved_from_birth = 1;
        carRecord();
        for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_NE(nullptr, t->merge_info);
        EXPECT_EQ(setting == 0, t->merge_info->parts[0].confirmed == 1);
    }
    env_->suppress_static_obj = 0;
}

// The relation output module, with room for relations.
class MotRelOutput : public MotRelStages {
protected:
    void SetUp() override {
        MotRelStages::SetUp();
        env_->enable_rel_output = 1;
        out_ = ZV_MOT_OutputCreate(env_);
        ASSERT_NE(nullptr, out_);
    }
    void TearDown() override {
        ZV_MOT_OutputRelease(&out_);
        MotRelStages::TearDown();
    }
    // A track whose own fused record holds it as its body.
    mot_tracker_t* bodyTrack(int32_t type, const int16_t box[4], int i, float conf) {
        mot_tracker_t* t = track(type, box, i, 5);
        if (!t) return nullptr;
        dets_[i].conf = conf;
        if (type == 1) {
            peds_[i].body = &dets_[i];
            dets_[i].link_kind = MOT_LINK_PED;
            dets_[i].link = &peds_[i];
        } else {
            cmvs_[i].body = &dets_[i];
            dets_[i].link_kind = MOT_LINK_CMV;
            dets_[i].link = &cmvs_[i];
        }
        return t;
    }
    mot_output_t* frame() {
        mot_output_reset(out_);
        EXPECT_EQ(0, Rel_Process(&h_));
        return Rel_MergeOutput(&h_, out_);
    }
    mot_output_module_t* out_ = nullptr;
    mot_fused_ped_t peds_[16] = {};
    mot_fused_cmv_t cmvs_[16] = {};
};

// A tracked body whose detection confidence is above 1.0 is output without box and user data and
// as lost; a plain one keeps both.
TEST_F(MotRelOutput, anOverConfidentBodyIsOutputWithoutItsBox) {
    const int16_t box[4] = {500, 400, 100, 200};
    for (const float conf : {0.9f, 1.0f, 1.5f}) {
        SCOPED_TRACE(conf);
        reset();
        std::memset(peds_, 0, sizeof(peds_));
        ASSERT_NE(nullptr, bodyTrack(1, box, 0, conf));
        dets_[0].userdata = &dets_[0];
        frame();  // newly confirmed
        mot_output_t* o = frame();
        ASSERT_EQ(1, o->obj_trk_num);
        const mot_output_obj_t* major = o->obj_trk[0].major_obj;
        ASSERT_NE(nullptr, major);
        const bool over = conf > 1.0f;
        EXPECT_EQ(over ? 3 : 2, major->state);
        EXPECT_EQ(over, major->rect[2] == 0);
        EXPECT_EQ(over ? nullptr : &dets_[0], major->userdata);
    }
}

// No more entries than the output holds.
TEST_F(MotRelOutput, mergesBeyondTheCapacityWaitForTheNextFrame) {
    const int16_t a[4] = {300, 400, 200, 150}, b[4] = {1200, 400, 200, 150};
    ASSERT_NE(nullptr, bodyTrack(2, a, 0, 0.9f));
    ASSERT_NE(nullptr, bodyTrack(2, b, 1, 0.9f));
    EXPECT_EQ(2, frame()->obj_trk_num);
    out_->capacity = 1;
    EXPECT_EQ(1, frame()->obj_trk_num);
    out_->capacity = static_cast<int16_t>(env_->max_trk_obj_num);
}

// People inside a vehicle make one relation: the people, then the vehicle, each pointing at its
// output entry; a relation holds ten elements, so at most nine people before their vehicle.
TEST_F(MotRelOutput, peopleInAVehicleMakeOneRelationOfAtMostTen) {
    const int16_t car[4] = {960, 540, 1400, 900};
    for (const int people : {2, 11}) {
        SCOPED_TRACE(people);
        reset();
        std::memset(peds_, 0, sizeof(peds_));
        std::memset(cmvs_, 0, sizeof(cmvs_));
        mot_tracker_t* v = bodyTrack(2, car, 0, 0.9f);
        ASSERT_NE(nullptr, v);
        for (int k = 0; k < people; ++k) {
            const int16_t box[4] = {static_cast<int16_t>(400 + 100 * k), 540, 60, 150};
            ASSERT_NE(nullptr, bodyTrack(1, box, 1 + k, 0.9f));
        }
        frame();
        ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
        ASSERT_EQ(1, out_->rel_count);
        const mot_relation_t& r = out_->relations[0];
        EXPECT_EQ(2, r.rel_type);
        const int want = people < 9 ? people + 1 : 10;
        ASSERT_EQ(want, r.rel_num);
        for (int k = 0; k + 1 < want; ++k) EXPECT_EQ(1, r.members[k].type) << k;
        EXPECT_EQ(2, r.members[want - 1].type);
        EXPECT_EQ(v->merge_info->merge_id, r.members[want - 1].id);
        EXPECT_NE(nullptr, r.members[want - 1].metaData);
        EXPECT_EQ(64u, r.members[0].byte_size);
    }
}

// A lost major's box by output mode: nothing, its last detection, or the track's own box; the
// estimated-box switch shows the track's box in every mode.
TEST_F(MotRelOutput, aLostMajorsBoxFollowsTheOutputMode) {
    const struct {
        int mode, estimated;
        int16_t want[4];
    } rows[] = {
        {0, 0, {0, 0, 0, 0}},         {1, 0, {500, 400, 700, 600}},  // the last detection
        {2, 0, {550, 420, 750, 620}},                                // the track's predicted box
        {0, 1, {550, 420, 750, 620}}, {1, 1, {550, 420, 750, 620}},
    };
    const int16_t seen[4] = {600, 500, 200, 200}, predicted[4] = {650, 520, 200, 200};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " estimated " << r.estimated);
        reset();
        std::memset(cmvs_, 0, sizeof(cmvs_));
        env_->output_mode = static_cast<uint8_t>(r.mode);
        env_->switch_show_estimated_obj_func = static_cast<uint8_t>(r.estimated);
        mot_tracker_t* v = bodyTrack(2, seen, 0, 0.9f);
        ASSERT_NE(nullptr, v);
        frame();
        v->matched = 0;  // missed: the track goes on at its prediction
        v->matched_src = nullptr;
        std::memcpy(v->box, predicted, sizeof(v->box));
        mot_output_t* o = frame();
        ASSERT_EQ(1, o->obj_trk_num);
        const mot_output_obj_t* major = o->obj_trk[0].major_obj;
        ASSERT_NE(nullptr, major);
        EXPECT_EQ(3, major->state);
        EXPECT_EQ(0, std::memcmp(r.want, major->rect, sizeof(r.want)))
            << major->rect[0] << " " << major->rect[1] << " " << major->rect[2] << " "
            << major->rect[3];
    }
    env_->output_mode = 0;
    env_->switch_show_estimated_obj_func = 0;
}

// Where a plate is seen alone, sub-type 11 can make up the car around it: 1.5 plate widths to
// each side, five plate heights above and one below.
TEST_F(MotRelOutput, aPlateAloneMakesUpItsCar) {
    env_->alg_sub_type = 11;
    env_->is_fiction_carbody = 1;
    const int16_t plate[4] = {600, 500, 60, 20};
    mot_tracker_t* p = track(13, plate, 0, 5);
    ASSERT_NE(nullptr, p);
    cmvs_[0].plate_count = 1;
    cmvs_[0].plates[0] = &dets_[0];
    dets_[0].link_kind = MOT_LINK_CMV;
    dets_[0].link = &cmvs_[0];
    dets_[0].userdata = &dets_[0];
    dets_[0].conf = 0.6f;
    mot_output_t* o = frame();
    ASSERT_EQ(1, o->obj_trk_num);
    const mot_output_slot_t& s = o->obj_trk[0];
    ASSERT_EQ(1, s.sec_obj_num);
    EXPECT_EQ(13, s.sec_objs[0].type);
    ASSERT_NE(nullptr, s.major_obj);
    EXPECT_EQ(2, s.major_obj->type);
    EXPECT_FLOAT_EQ(0.6f, s.major_obj->conf);  // the plate's own, not the minor's 1.0
    EXPECT_EQ(nullptr, s.major_obj->userdata);
    const int16_t want[4] = {480, 390, 720, 530};
    EXPECT_EQ(0, std::memcmp(want, s.major_obj->rect, sizeof(want)));
    // By the picture's right and bottom edges the made-up car stops at the last column and row.
    reset();
    std::memset(cmvs_, 0, sizeof(cmvs_));
    const int16_t corner[4] = {1880, 1060, 60, 20};
    ASSERT_NE(nullptr, track(13, corner, 0, 5));
    cmvs_[0].plate_count = 1;
    cmvs_[0].plates[0] = &dets_[0];
    dets_[0].link_kind = MOT_LINK_CMV;
    dets_[0].link = &cmvs_[0];
    dets_[0].userdata = &dets_[0];
    o = frame();
    ASSERT_EQ(1, o->obj_trk_num);
    ASSERT_NE(nullptr, o->obj_trk[0].major_obj);
    EXPECT_EQ(1919, o->obj_trk[0].major_obj->rect[2]);
    EXPECT_EQ(1079, o->obj_trk[0].major_obj->rect[3]);
    env_->alg_sub_type = 7;
    env_->is_fiction_carbody = 0;
}

// A plate seen without its vehicle brings the further special plates of its own fused record.
TEST_F(MotRelOutput, aPlateAloneBringsTheSpecialPlatesOfItsRecord) {
    const int16_t plate[4] = {600, 500, 60, 20}, second[4] = {900, 500, 60, 20};
    ASSERT_NE(nullptr, track(13, plate, 0, 5));
    mot_det_t* extra = det(1, 13, second);
    extra->sub_type = 128;
    cmvs_[0].plate_count = 2;
    cmvs_[0].plates[0] = &dets_[0];
    cmvs_[0].plates[1] = extra;
    dets_[0].link_kind = MOT_LINK_CMV;
    dets_[0].link = &cmvs_[0];
    dets_[0].userdata = &dets_[0];
    mot_output_t* o = frame();
    ASSERT_EQ(1, o->obj_trk_num);
    const mot_output_slot_t& s = o->obj_trk[0];
    EXPECT_EQ(nullptr, s.major_obj);
    ASSERT_EQ(2, s.sec_obj_num);
    EXPECT_EQ(128, s.sec_objs[1].sub_type);
    EXPECT_EQ(0, std::memcmp(extra->rect, s.sec_objs[1].rect, sizeof(extra->rect)));
}

// In output mode 2 a missed face (the record's minor part) shows its track's box, not its last
// detection.
TEST_F(MotRelOutput, aMissedFaceShowsItsTracksBoxInOutputModeTwo) {
    env_->alg_type = 1;
    env_->alg_sub_type = 7;
    env_->output_mode = 2;
    const int16_t bodyBox[4] = {500, 150, 100, 200}, faceBox[4] = {500, 70, 30, 30},
                  predicted[4] = {510, 75, 30, 30};
    mot_tracker_t* body = track(1, bodyBox, 0, 5);
    mot_tracker_t* face = track(6, faceBox, 1, 5);
    ASSERT_TRUE(body && face);
    dets_[0].userdata = &dets_[0];
    dets_[1].userdata = &dets_[1];
    frame();
    ASSERT_NE(nullptr, body->merge_info);
    ASSERT_EQ(face, body->merge_info->minor);
    face->matched = 0;
    face->matched_src = nullptr;
    std::memcpy(face->box, predicted, sizeof(predicted));
    mot_output_t* o = frame();
    env_->output_mode = 0;
    ASSERT_EQ(1, o->obj_trk_num);
    const mot_output_slot_t& s = o->obj_trk[0];
    ASSERT_GE(s.sec_obj_num, 1);
    const mot_output_obj_t& f = s.sec_objs[0];
    EXPECT_EQ(6, f.type);
    int16_t want[4];
    MOT_BoxToRect(predicted, want);
    EXPECT_EQ(0, std::memcmp(want, f.rect, sizeof(want)))
        << f.rect[0] << " " << f.rect[1] << " " << f.rect[2] << " " << f.rect[3];
}

// A record without its id yet is not output; a person who keeps the ids of vehicles it was in
// makes a relation of its own: those vehicles, then itself.
TEST_F(MotRelOutput, aRecordWithoutItsIdAndAPersonKeepingItsVehicles) {
    const int16_t box[4] = {500, 400, 100, 200};
    mot_tracker_t* t = bodyTrack(1, box, 0, 0.9f);
    ASSERT_NE(nullptr, t);
    dets_[0].userdata = &dets_[0];
    ASSERT_EQ(1, frame()->obj_trk_num);
    mot_merge_info_t* m = t->merge_info;
    ASSERT_NE(nullptr, m);
    const int32_t id = m->merge_id;
    ASSERT_GT(id, 0);
    m->merge_id = 0;
    mot_output_reset(out_);
    EXPECT_EQ(0, Rel_MergeOutput(&h_, out_)->obj_trk_num);
    m->merge_id = id;
    mot_output_reset(out_);
    ASSERT_EQ(1, Rel_MergeOutput(&h_, out_)->obj_trk_num);
    m->related_ids[0] = 777;
    m->related_count = 1;
    ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
    ASSERT_EQ(1, out_->rel_count);
    const mot_relation_t& r = out_->relations[0];
    ASSERT_EQ(2, r.rel_num);
    EXPECT_EQ(777, r.members[0].id);
    EXPECT_EQ(2, r.members[0].type);
    EXPECT_EQ(nullptr, r.members[0].metaData);
    EXPECT_EQ(id, r.members[1].id);
    EXPECT_EQ(1, r.members[1].type);
    EXPECT_NE(nullptr, r.members[1].metaData);
}

// A minor object's box is cleared when it leaves the picture or has no width or height; a box
// within the picture, up to its last column and row, is kept.
TEST_F(MotRelOutput, aMinorBoxOutsideThePictureIsCleared) {
    ASSERT_EQ(1920, env_->image_width);
    ASSERT_EQ(1080, env_->image_height);
    const struct {
        const char* what;
        int16_t box[4];  // the plate's centre box
        bool kept;
    } rows[] = {
        {"inside", {600, 500, 60, 20}, true},
        {"up to the last column and row", {1889, 1069, 60, 20}, true},
        {"past the last column", {1890, 500, 60, 20}, false},
        {"past the last row", {600, 1070, 60, 20}, false},
        {"left of the picture", {29, 500, 60, 20}, false},
        {"from the first column and row", {30, 10, 60, 20}, true},
        {"above the picture", {600, 9, 60, 20}, false},
        {"no width", {600, 500, 1, 20}, false},
        {"no height", {600, 500, 60, 1}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        mot_tracker_t* p = track(13, r.box, 0, 5);
        ASSERT_NE(nullptr, p);
        std::memset(cmvs_, 0, sizeof(cmvs_));
        cmvs_[0].plate_count = 1;
        cmvs_[0].plates[0] = &dets_[0];
        dets_[0].link_kind = MOT_LINK_CMV;
        dets_[0].link = &cmvs_[0];
        dets_[0].userdata = &dets_[0];
        mot_output_t* o = frame();
        ASSERT_EQ(1, o->obj_trk_num);
        const mot_output_slot_t& s = o->obj_trk[0];
        ASSERT_EQ(1, s.sec_obj_num);
        const int16_t none[4] = {};
        const int16_t* want = r.kept ? dets_[0].rect : none;
        EXPECT_EQ(0, std::memcmp(want, s.sec_objs[0].rect, sizeof(none)))
            << dets_[0].rect[0] << " " << dets_[0].rect[1] << " " << dets_[0].rect[2] << " "
            << dets_[0].rect[3] << " -> " << s.sec_objs[0].rect[0] << " " << s.sec_objs[0].rect[1]
            << " " << s.sec_objs[0].rect[2] << " " << s.sec_objs[0].rect[3];
    }
}

// A target deleted in kind (1, 7) says in its last motion entry whether it moved: by its motion
// cells (outside count above 0.08, ring count above 0.4 of the inner one), a body taller than 0.8
// of the picture by any count off its inner cell, a body of more than 599 inner cells (a face of
// more than 99) far from where it started; a deleted face by its own cells (a short run mostly
// outside counts as moved); the identity check's mark overrides it.
TEST_F(MotRelOutput, aDeletedTargetsLastMotionEntryTellsWhetherItMoved) {
    env_->alg_type = 1;
    env_->alg_sub_type = 7;
    const struct {
        int32_t inner, ring, outside;
        int16_t h_max;
        int16_t reid;  // reid_motion_flag with the identity check on; -1 with it off
        int32_t moved;
        int part = 0;                // the deleted part whose cells are set: 0 the body, 1 its face
        bool far = false;            // the part ends far from its first box
        uint8_t moving = 0;          // the part's own moving flag
        bool faceConfirmed = false;  // a confirmed face beside the deleted body
        int16_t startX = 0;          // else the first centre's column, 10 by 10 at row 10
        int16_t history = 0;         // the body's history length when not 0
        int16_t startY = 0;          // else the first centre's row, 10
    } rows[] = {
        {100, 0, 0, 200, -1, 0},
        {100, 0, 8, 200, -1, 0},
        {100, 0, 9, 200, -1, 1},
        {100, 40, 0, 200, -1, 0},
        {100, 41, 0, 200, -1, 1},
        {100, 1, 0, 864, -1, 0},
        {100, 1, 0, 865, -1, 1},
        {100, 0, 0, 900, -1, 0},
        {100, 0, 9, 200, 1, 0},
        {100, 0, 0, 200, 2, 1},
        {100, 0, 0, 200, 0, 0},
        {600, 0, 0, 200, -1, 1, 0, true},
        {599, 0, 0, 200, -1, 0, 0, true},
        {600, 0, 0, 200, -1, 0, 0, false},
        {100, 0, 0, 200, -1, 1, 1, true},
        {99, 0, 0, 200, -1, 0, 1, true},
        {100, 0, 0, 200, -1, 0, 1, false},
        {1, 1, 1, 200, -1, 0, 1, false},
        {0, 1, 1, 200, -1, 1, 1, false},
        {100, 0, 31, 200, -1, 1, 1, false, 1},
        {100, 0, 30, 200, -1, 0, 1, false, 1},
        {100, 41, 0, 200, -1, 1, 1, false, 1},
        {100, 40, 0, 200, -1, 0, 1, false, 1},
        // A body that left its cells beside a confirmed face keeps its own moving flag.
        {100, 0, 9, 200, -1, 0, 0, false, 0, true},
        {100, 0, 9, 200, -1, 1, 0, false, 1, true},
        // Far means more than 1.5 first widths off for the body, 3 for the face.
        {600, 0, 0, 200, -1, 1, 0, false, 0, false, 26},
        {600, 0, 0, 200, -1, 0, 0, false, 0, false, 25},
        {100, 0, 0, 200, -1, 1, 1, false, 0, false, 41},
        {100, 0, 0, 200, -1, 0, 1, false, 0, false, 40},
        // A history of one entry has that entry rewritten.
        {100, 0, 9, 200, -1, 1, 0, false, 0, false, 0, 1},
        // Vertically: 1.5 first heights for the body, 3 for the face, measured downwards too.
        {600, 0, 0, 200, -1, 0, 0, false, 0, false, 0, 0, 8},
        {600, 0, 0, 200, -1, 1, 0, false, 0, false, 0, 0, 26},
        {100, 0, 0, 200, -1, 0, 1, false, 0, false, 0, 0, 25},
        {100, 0, 0, 200, -1, 1, 1, false, 0, false, 0, 0, 41},
    };
    const int16_t box[4] = {500, 400, 100, 200};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.inner << " " << r.ring << " " << r.outside << " " << r.h_max << " "
                     << r.reid << " part " << r.part << (r.far ? " far" : ""));
        reset();
        std::memset(peds_, 0, sizeof(peds_));
        ASSERT_NE(nullptr, bodyTrack(1, box, 0, 0.9f));
        frame();
        frame();
        mot_output_reset(out_);
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t* m = dets_[0].matched_trk->merge_info;
        ASSERT_NE(nullptr, m);
        ASSERT_GT(m->merge_id, 0);
        mot_part_info_t& p0 = m->parts[0];
        ASSERT_GT(p0.history_len, 0);
        p0.state = MOT_STATE_DELETED;
        p0.cells_ready = 1;
        p0.cell_cnt[0] = 100;  // a still body, unless its own row says otherwise
        p0.cell_cnt[1] = 0;
        p0.cell_cnt[2] = 0;
        p0.reid_motion_flag = r.reid < 0 ? 0 : r.reid;
        p0.moving = 0;
        mot_part_info_t& p = m->parts[r.part];
        p.state = MOT_STATE_DELETED;
        p.cells_ready = 1;
        p.confirmed = 1;
        p.moving = r.moving;
        p.cell_cnt[0] = r.inner;
        p.cell_cnt[1] = r.ring;
        p.cell_cnt[2] = r.outside;
        const int16_t ends[4] = {0, 0, 20, 20}, farStart[4] = {500, 10, 10, 10},  // far across
            nearStart[4] = {10, 10, 10, 10};
        std::memcpy(p.rect, ends, sizeof(ends));
        std::memcpy(p.first_box, r.far ? farStart : nearStart, sizeof(ends));
        if (r.startX) p.first_box[0] = r.startX;
        if (r.faceConfirmed) m->parts[1].confirmed = 1;
        if (r.history) p0.history_len = r.history;
        if (r.startY) p.first_box[1] = r.startY;
        m->h_max = r.h_max;
        env_->enable_ids_check = r.reid >= 0;
        mot_output_t* o = Rel_MergeOutput(&h_, out_);
        env_->enable_ids_check = 0;
        ASSERT_EQ(1, o->obj_trk_num);
        const mot_output_obj_t* major = o->obj_trk[0].major_obj;
        ASSERT_NE(nullptr, major);
        EXPECT_EQ(4, major->state);
        ASSERT_GT(major->trk_len, 0);
        EXPECT_EQ(r.moved, major->motion[major->trk_len - 1]);
    }
}

// A vehicle's fused record adds its special plates (sub-types 128, 129, 19, 8, 20) as further
// minor objects, a non-motor vehicle's record every plate; in the traffic kinds a vehicle's head
// and tail come too. They show the detection's box and the target's state (0, or 4 once deleted).
TEST_F(MotRelOutput, aFusedRecordAddsItsSpecialPlatesAndParts) {
    const struct {
        const char* what;
        int type, alg, sub;
        int plateSub;
        bool deleted;
        int minors;             // 0 none, else the further objects expected
        bool headUsed = false;  // the head already taken by the relation this frame
    } rows[] = {
        {"a vehicle's special plate", 2, 1, 7, 128, false, 1},
        {"a vehicle's plate of kind 20", 2, 1, 7, 20, false, 1},
        {"a vehicle's ordinary plate", 2, 1, 7, 0, false, 0},
        {"a non-motor vehicle's ordinary plate", 3, 1, 7, 0, false, 1},
        {"a deleted vehicle's special plate", 2, 1, 7, 129, true, 1},
        {"a traffic vehicle's plate, head and tail", 2, 3, 6, 19, false, 3},
        {"a vehicle's plate, head and tail in kind (1, 6)", 2, 1, 6, 19, false, 3},
        {"a traffic vehicle's head taken this frame", 2, 3, 6, 19, false, 2, true},
    };
    const int16_t car[4] = {600, 500, 300, 200}, plate[4] = {600, 560, 60, 20},
                  head[4] = {600, 520, 200, 100}, tail[4] = {600, 540, 220, 110};
    const int16_t type0 = env_->alg_type;
    const int32_t sub0 = env_->alg_sub_type;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        std::memset(cmvs_, 0, sizeof(cmvs_));
        env_->alg_type = static_cast<int16_t>(r.alg);
        env_->alg_sub_type = r.sub;
        mot_tracker_t* v = bodyTrack(r.type, car, 0, 0.9f);
        ASSERT_NE(nullptr, v);
        mot_det_t* p = det(2, 13, plate);
        p->sub_type = r.plateSub;
        cmvs_[0].plate_count = 1;
        cmvs_[0].plates[0] = p;
        if (r.minors == 3 || r.headUsed) {
            cmvs_[0].head = det(3, 2, head);
            cmvs_[0].head->sub_type = 4096;
            cmvs_[0].tail = det(4, 2, tail);
            cmvs_[0].tail->sub_type = 4097;
        }
        frame();
        if (r.deleted) v->state = MOT_STATE_DELETED;
        if (r.headUsed) cmvs_[0].head->rel_used = 1;
        mot_output_t* o = frame();
        ASSERT_EQ(1, o->obj_trk_num);
        const mot_output_slot_t& s = o->obj_trk[0];
        ASSERT_EQ(r.minors, s.sec_obj_num);
        if (r.minors == 0) continue;
        const mot_output_obj_t& extra = s.sec_objs[0];
        EXPECT_EQ(13, extra.type);
        EXPECT_EQ(r.plateSub, extra.sub_type);
        EXPECT_EQ(r.deleted ? 4 : 0, extra.state);
        EXPECT_EQ(0, std::memcmp(p->rect, extra.rect, sizeof(extra.rect)));
        if (r.minors == 3) {
            EXPECT_EQ(4096, s.sec_objs[1].sub_type);
            EXPECT_EQ(4097, s.sec_objs[2].sub_type);
        }
        if (r.headUsed) {
            EXPECT_EQ(4097, s.sec_objs[1].sub_type);
        }
    }
    env_->alg_type = type0;
    env_->alg_sub_type = sub0;
}

// A person is in a vehicle when the vehicle's box covers more than 92 % of the person's (a person
// that was in it stays in it down to 92 %, 91 % at most is not); a person outside every vehicle on
// its first frame is marked so and makes no relation.
TEST_F(MotRelOutput, aPersonIsInAVehicleThatCoversMoreThan92Percent) {
    const int16_t car[4] = {960, 540, 1400, 900};  // x 260..1660
    const struct {
        int16_t cx;  // of the 60-wide person over the car's right edge
        int inside;
        bool related;
    } rows[] = {{1633, 95, true}, {1636, 90, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.inside);
        reset();
        std::memset(peds_, 0, sizeof(peds_));
        std::memset(cmvs_, 0, sizeof(cmvs_));
        mot_tracker_t* v = bodyTrack(2, car, 0, 0.9f);
        const int16_t box[4] = {r.cx, 540, 60, 150};
        mot_tracker_t* h = bodyTrack(1, box, 1, 0.9f);
        ASSERT_TRUE(v && h);
        dets_[0].userdata = &dets_[0];  // both seen in every frame
        dets_[1].userdata = &dets_[1];
        int16_t shares[3];
        MOT_BoxOverlapRatios(h->box, v->box, shares);
        ASSERT_EQ(r.inside, shares[0]);
        // The person moved to the box for the next frame; the share of it the car covers.
        auto moveTo = [&](const int16_t(&to)[4]) {
            std::memcpy(h->box, to, sizeof(to));
            std::memcpy(dets_[1].box, to, sizeof(to));
            MOT_BoxToRect(dets_[1].box, dets_[1].rect);
            MOT_BoxOverlapRatios(h->box, v->box, shares);
            return shares[0];
        };
        frame();
        ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
        ASSERT_NE(nullptr, h->merge_info);
        EXPECT_EQ(!r.related, h->merge_info->not_in_vehicle);
        ASSERT_EQ(r.related ? 1 : 0, out_->rel_count);
        if (!r.related) continue;
        ASSERT_EQ(2, out_->relations[0].rel_num);
        EXPECT_EQ(h->merge_info->merge_id, out_->relations[0].members[0].id);
        EXPECT_EQ(v->merge_info->merge_id, out_->relations[0].members[1].id);
        EXPECT_EQ(v->merge_info->merge_id, h->merge_info->related_vehicle_id);
        // Once in the vehicle, 92 % inside is still in it.
        const int16_t edge[4] = {1618, 540, 100, 150};
        ASSERT_EQ(92, moveTo(edge));
        frame();
        ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
        EXPECT_EQ(1, out_->rel_count);
        EXPECT_EQ(v->merge_info->merge_id, h->merge_info->related_vehicle_id);
        // At 91 % it has left the vehicle.
        const int16_t left[4] = {1619, 540, 100, 150};
        ASSERT_EQ(91, moveTo(left));
        frame();
        ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
        EXPECT_EQ(0, out_->rel_count);
        EXPECT_EQ(0, h->merge_info->related_vehicle_id);
        // The person moves on to stand some 85 % inside: no longer in the vehicle.
        const int16_t out[4] = {1639, 540, 60, 150};
        const int16_t share = moveTo(out);
        ASSERT_GT(share, 80);
        ASSERT_LE(share, 91);
        frame();
        ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
        EXPECT_EQ(0, out_->rel_count);
        EXPECT_EQ(0, h->merge_info->related_vehicle_id);
    }
}

// In the traffic kind a plate the correlation tracker keeps shows its track's box as tracked (2);
// with the plate zone cleared and the vehicle's bottom past the stop line it is lost (3) without a
// box; a plate the tracker does not keep has no box, whatever the output mode.
TEST_F(MotRelOutput, aTrafficPlateKeptByTheCorrelationTracker) {
    const int16_t type0 = env_->alg_type;
    const int32_t sub0 = env_->alg_sub_type;
    env_->alg_type = 3;
    env_->alg_sub_type = 6;
    const struct {
        const char* what;
        int32_t state;
        uint8_t clear;
        int16_t stop;
        int out;
        bool box;
        uint8_t mode;  // output_mode
    } rows[] = {
        {"kept", MOT_STATE_SOT, 0, 500, 2, true, 0},
        {"kept, the vehicle past the stop line", MOT_STATE_SOT, 1, 500, 3, false, 0},
        {"kept, the vehicle before the stop line", MOT_STATE_SOT, 1, 700, 2, true, 0},
        {"not kept", MOT_STATE_LOST, 0, 500, 3, false, 0},
        {"kept, boxes of the last detection", MOT_STATE_SOT, 0, 500, 2, true, 1},
        {"not kept, boxes of the last detection", MOT_STATE_LOST, 0, 500, 3, false, 1},
    };
    const int16_t car[4] = {600, 500, 300, 200}, plate[4] = {600, 560, 60, 20};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        std::memset(cmvs_, 0, sizeof(cmvs_));
        env_->clear_sotplate_in_lprzone = r.clear;
        env_->its.line_stop_y = r.stop;
        env_->output_mode = r.mode;
        mot_tracker_t* v = bodyTrack(2, car, 0, 0.9f);
        mot_tracker_t* p = track(13, plate, 1, 5);
        ASSERT_TRUE(v && p);
        dets_[0].userdata = &dets_[0];
        dets_[1].userdata = &dets_[1];
        cmvs_[1].plate_count = 1;  // the plate's own record
        cmvs_[1].plates[0] = &dets_[1];
        dets_[1].link_kind = MOT_LINK_CMV;
        dets_[1].link = &cmvs_[1];
        frame();
        ASSERT_NE(nullptr, v->merge_info);
        ASSERT_EQ(v->merge_info, p->merge_info);
        p->matched = 0;
        p->matched_src = nullptr;
        mot_output_reset(out_);
        ASSERT_EQ(0, Rel_Process(&h_));
        p->state = r.state;  // as the correlation tracker leaves it
        mot_output_t* o = Rel_MergeOutput(&h_, out_);
        ASSERT_EQ(1, o->obj_trk_num);
        const mot_output_slot_t& s = o->obj_trk[0];
        ASSERT_EQ(1, s.sec_obj_num);
        const mot_output_obj_t& plateOut = s.sec_objs[0];
        EXPECT_EQ(13, plateOut.type);
        EXPECT_EQ(r.out, plateOut.state);
        int16_t want[4] = {};
        if (r.box) MOT_BoxToRect(plate, want);
        EXPECT_EQ(0, std::memcmp(want, plateOut.rect, sizeof(want)))
            << plateOut.rect[0] << " " << plateOut.rect[1] << " " << plateOut.rect[2] << " "
            << plateOut.rect[3];
    }
    env_->alg_type = type0;
    env_->alg_sub_type = sub0;
    env_->clear_sotplate_in_lprzone = 0;
    env_->output_mode = 0;
}

// While the vehicle itself is lost its track's box stands in for it: a person stays in it while
// that box covers 92 % or more of the person.
TEST_F(MotRelOutput, aLostVehiclesTrackBoxHoldsItsPeople) {
    const int16_t car[4] = {960, 540, 1400, 900};  // x 260..1660
    for (const int16_t cx : {int16_t(1633), int16_t(1636)}) {
        SCOPED_TRACE(cx);
        reset();
        std::memset(peds_, 0, sizeof(peds_));
        std::memset(cmvs_, 0, sizeof(cmvs_));
        mot_tracker_t* v = bodyTrack(2, car, 0, 0.9f);
        const int16_t inside[4] = {1600, 540, 60, 150};
        mot_tracker_t* h = bodyTrack(1, inside, 1, 0.9f);
        ASSERT_TRUE(v && h);
        dets_[0].userdata = &dets_[0];
        dets_[1].userdata = &dets_[1];
        frame();
        ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
        ASSERT_EQ(1, out_->rel_count);  // in the vehicle
        // The vehicle is missed (its part lost); the person stands at the vehicle's edge.
        v->matched = 0;
        v->matched_src = nullptr;
        const int16_t edge[4] = {cx, 540, 60, 150};
        std::memcpy(h->box, edge, sizeof(edge));
        std::memcpy(dets_[1].box, edge, sizeof(edge));
        MOT_BoxToRect(dets_[1].box, dets_[1].rect);
        int16_t shares[3];
        MOT_BoxOverlapRatios(h->box, v->box, shares);
        frame();
        ASSERT_EQ(16, v->merge_info->parts[0].state);
        ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
        ASSERT_EQ(cx == 1633 ? 95 : 90, shares[0]);
        EXPECT_EQ(cx == 1633 ? 1 : 0, out_->rel_count);
        if (cx != 1633) continue;
        // A person already holding ten vehicle ids takes no eleventh from a vehicle being reset.
        mot_merge_info_t* hm = h->merge_info;
        for (int k = 0; k < 10; ++k) hm->related_ids[k] = 100 + k;
        hm->related_count = 10;
        v->merge_info->reset_pending = 1;
        ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
        EXPECT_EQ(10, hm->related_count);
        EXPECT_EQ(109, hm->related_ids[9]);
        v->merge_info->reset_pending = 0;
    }
}

// A merge's entry holds at most max_parts_num - 1 minor objects: its own parts first, then the
// further plates, head and tail of its fused record, whatever is left over is not output.
TEST_F(MotRelOutput, anEntryHoldsNoMoreMinorObjectsThanItsParts) {
    ZV_MOT_OutputRelease(&out_);
    env_->max_parts_num = 3;
    out_ = ZV_MOT_OutputCreate(env_);
    ASSERT_NE(nullptr, out_);
    env_->alg_type = 3;
    env_->alg_sub_type = 6;
    const int16_t car[4] = {600, 500, 300, 200}, plate[4] = {600, 560, 60, 20},
                  head[4] = {600, 520, 200, 100};
    for (const bool ownParts : {true, false}) {
        SCOPED_TRACE(ownParts ? "four confirmed parts" : "three special plates and a head");
        reset();
        std::memset(cmvs_, 0, sizeof(cmvs_));
        mot_tracker_t* v = bodyTrack(2, car, 0, 0.9f);
        ASSERT_NE(nullptr, v);
        if (!ownParts) {
            cmvs_[0].plate_count = 3;
            for (int k = 0; k < 3; ++k) {
                cmvs_[0].plates[k] = det(2 + k, 13, plate);
                cmvs_[0].plates[k]->sub_type = 128;
            }
            cmvs_[0].head = det(5, 2, head);
        }
        frame();
        mot_output_reset(out_);
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t* m = v->merge_info;
        ASSERT_NE(nullptr, m);
        if (ownParts) {
            for (int i = 1; i < 5; ++i) {
                m->parts[i].confirmed = 1;
                m->parts[i].type = 100 + i;
                m->parts[i].state = 2;
            }
        }
        mot_output_t* o = Rel_MergeOutput(&h_, out_);
        ASSERT_EQ(1, o->obj_trk_num);
        const mot_output_slot_t& s = o->obj_trk[0];
        ASSERT_EQ(2, s.sec_obj_num);
        if (ownParts) {
            EXPECT_EQ(101, s.sec_objs[0].type);
            EXPECT_EQ(102, s.sec_objs[1].type);
        } else {
            EXPECT_EQ(13, s.sec_objs[1].type);
        }
    }
}

// A minor object carries its part's counters, plate information and a confidence of 1.0; a
// further plate of the fused record its own plate information and counters of 1, and is not
// output a second time once a part took it this frame.
TEST_F(MotRelOutput, minorObjectsCarryTheirPartsCountersAndPlates) {
    env_->alg_type = 3;
    env_->alg_sub_type = 6;
    const int16_t car[4] = {600, 500, 300, 200}, plate[4] = {600, 560, 60, 20};
    mot_plate_info_t info{};
    for (const bool tracked : {false, true}) {
        SCOPED_TRACE(tracked ? "the record's plate taken by a part" : "a free special plate");
        reset();
        std::memset(cmvs_, 0, sizeof(cmvs_));
        mot_tracker_t* v = bodyTrack(2, car, 0, 0.9f);
        ASSERT_NE(nullptr, v);
        dets_[0].userdata = &dets_[0];
        mot_det_t* sp = tracked ? (track(13, plate, 1, 5), &dets_[1]) : det(1, 13, plate);
        sp->sub_type = 129;
        sp->userdata = sp;
        sp->plate_info = &info;
        cmvs_[0].plate_count = 1;  // the vehicle's record, and the plate's own
        cmvs_[0].plates[0] = sp;
        if (tracked) {
            cmvs_[1].plate_count = 1;
            cmvs_[1].plates[0] = sp;
            sp->link_kind = MOT_LINK_CMV;
            sp->link = &cmvs_[1];
        }
        frame();
        for (mot_det_t& d : dets_) d.rel_used = 0;  // the next frame's detections
        mot_output_reset(out_);
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t* m = v->merge_info;
        ASSERT_NE(nullptr, m);
        if (tracked) {
            ASSERT_EQ(sp, m->parts[1].det);
            m->parts[1].confirmed = 1;  // seen long enough
            m->parts[1].miss_run = 3;   // as counted over earlier frames
            m->parts[1].state_frames = 7;
        }
        mot_output_t* o = Rel_MergeOutput(&h_, out_);
        ASSERT_EQ(1, o->obj_trk_num);
        const mot_output_slot_t& s = o->obj_trk[0];
        ASSERT_EQ(1, s.sec_obj_num);
        const mot_output_obj_t& po = s.sec_objs[0];
        EXPECT_EQ(13, po.type);
        EXPECT_EQ(129, po.sub_type);
        EXPECT_FLOAT_EQ(1.0f, po.conf);
        EXPECT_EQ(tracked ? 3 : 1, po.lost_frames);
        EXPECT_EQ(tracked ? 7 : 1, po.match_frames);
        EXPECT_EQ(&info, po.plate_info);
        EXPECT_EQ(nullptr, po.projection);  // what the relation output does not fill stays empty
        EXPECT_EQ(nullptr, po.link);
        EXPECT_EQ(0, po.age);
    }
}

// The major object names its merge and, with projection on, points at its track's projection.
TEST_F(MotRelOutput, theMajorObjectTakesItsTracksProjection) {
    const int16_t box[4] = {500, 400, 100, 200};
    for (const uint8_t projection : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(projection));
        reset();
        std::memset(peds_, 0, sizeof(peds_));
        env_->enable_projection = projection;
        mot_tracker_t* t = bodyTrack(1, box, 0, 0.9f);
        ASSERT_NE(nullptr, t);
        dets_[0].userdata = &dets_[0];
        mot_output_t* o = frame();
        ASSERT_EQ(1, o->obj_trk_num);
        const mot_output_obj_t* major = o->obj_trk[0].major_obj;
        ASSERT_NE(nullptr, major);
        ASSERT_NE(nullptr, t->merge_info);
        EXPECT_EQ(t->merge_info->merge_id, major->obj_id);
        EXPECT_EQ(projection ? &t->projection : nullptr, major->projection);
    }
    env_->enable_projection = 0;
}

// In sub-type 4 a minor object is invalid while its part is lost or deleted, has no box or is
// marked invalid, even when the output mode still shows the part's last box.
TEST_F(MotRelOutput, subTypeFourMarksALostOrDeletedMinorInvalid) {
    env_->alg_sub_type = 4;
    env_->output_mode = 1;
    const struct {
        int32_t state;
        bool box, invalid;
        int want;
    } rows[] = {
        {2, true, false, 0},  {16, true, false, 1}, {32, true, false, 1},
        {2, false, false, 1}, {2, true, true, 1},
    };
    const int16_t car[4] = {600, 500, 300, 200};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << (r.box ? " box" : "") << r.invalid);
        reset();
        std::memset(cmvs_, 0, sizeof(cmvs_));
        mot_tracker_t* v = bodyTrack(2, car, 0, 0.9f);
        ASSERT_NE(nullptr, v);
        frame();
        mot_output_reset(out_);
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_part_info_t& p = v->merge_info->parts[1];
        p.confirmed = 1;
        p.type = 13;
        p.state = r.state;
        p.invalid = r.invalid;
        p.userdata = r.state == 2 ? &dets_[0] : nullptr;
        const int16_t seen[4] = {570, 550, 630, 570}, none[4] = {};
        std::memcpy(p.rect, r.box ? seen : none, sizeof(seen));
        mot_output_t* o = Rel_MergeOutput(&h_, out_);
        ASSERT_EQ(1, o->obj_trk_num);
        ASSERT_EQ(1, o->obj_trk[0].sec_obj_num);
        EXPECT_EQ(r.want, o->obj_trk[0].sec_objs[0].is_invalid);
    }
    env_->alg_sub_type = 7;
    env_->output_mode = 0;
}

// In sub-type 4 the major object is invalid when its part is marked so or its box is empty (x0, y0
// and x1 not positive, y1 below 1); a box reaching row 1 from the corner is not empty.
TEST_F(MotRelOutput, subTypeFourMarksAnInvalidOrEmptyMajor) {
    env_->alg_sub_type = 4;
    const struct {
        bool invalid;
        int16_t rect[4];
        int want;
    } rows[] = {
        {false, {450, 300, 550, 500}, 0}, {true, {450, 300, 550, 500}, 1}, {false, {0, 0, 0, 0}, 1},
        {false, {-5, -5, 0, 1}, 0},       {false, {-5, -5, 0, 0}, 1},
    };
    const int16_t box[4] = {500, 400, 100, 200};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.invalid << " " << r.rect[3]);
        reset();
        std::memset(peds_, 0, sizeof(peds_));
        mot_tracker_t* t = bodyTrack(1, box, 0, 0.9f);
        ASSERT_NE(nullptr, t);
        dets_[0].userdata = &dets_[0];
        frame();
        mot_output_reset(out_);
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_part_info_t& p0 = t->merge_info->parts[0];
        ASSERT_NE(nullptr, p0.userdata);
        p0.invalid = r.invalid;
        std::memcpy(p0.rect, r.rect, sizeof(r.rect));
        mot_output_t* o = Rel_MergeOutput(&h_, out_);
        ASSERT_EQ(1, o->obj_trk_num);
        ASSERT_NE(nullptr, o->obj_trk[0].major_obj);
        EXPECT_EQ(r.want, o->obj_trk[0].major_obj->is_invalid);
    }
    env_->alg_sub_type = 7;
}

// In kind (1, 6), output mode 2, a missed body whose face is matched this frame is shown as a box
// of its last size hanging from the face: centred on the face, its top at the face's top.
TEST_F(MotRelOutput, aMissedBodyHangsFromItsMatchedFace) {
    env_->alg_type = 1;
    env_->alg_sub_type = 6;
    env_->output_mode = 2;
    const int16_t bodyBox[4] = {500, 400, 100, 200}, faceBox[4] = {530, 330, 30, 40};
    mot_tracker_t* body = bodyTrack(1, bodyBox, 0, 0.9f);
    mot_tracker_t* face = track(6, faceBox, 1, 5);
    ASSERT_TRUE(body && face);
    dets_[0].userdata = &dets_[0];
    frame();
    mot_merge_info_t* m = body->merge_info;
    ASSERT_NE(nullptr, m);
    mot_output_reset(out_);
    ASSERT_EQ(0, Rel_Process(&h_));
    m->major = body;  // the record's body and its face, matched this frame
    m->minor = face;
    face->matched = 1;
    m->parts[0].userdata = nullptr;  // the body missed
    const int16_t last[4] = {450, 300, 550, 500};
    std::memcpy(m->parts[0].rect, last, sizeof(last));
    mot_output_t* o = Rel_MergeOutput(&h_, out_);
    ASSERT_EQ(1, o->obj_trk_num);
    const mot_output_obj_t* major = o->obj_trk[0].major_obj;
    ASSERT_NE(nullptr, major);
    const int16_t want[4] = {480, 310, 580, 510};
    EXPECT_EQ(0, std::memcmp(want, major->rect, sizeof(want)))
        << major->rect[0] << " " << major->rect[1] << " " << major->rect[2] << " "
        << major->rect[3];
    env_->output_mode = 0;
    env_->alg_sub_type = 7;
}

// No more relations than the output holds: a vehicle with its person beyond them waits.
TEST_F(MotRelOutput, relationsBeyondTheCapacityAreNotWritten) {
    const int16_t left[4] = {500, 540, 600, 400}, right[4] = {1400, 540, 600, 400};
    const int16_t p1[4] = {500, 540, 60, 150}, p2[4] = {1400, 540, 60, 150};
    ASSERT_NE(nullptr, bodyTrack(2, left, 0, 0.9f));
    ASSERT_NE(nullptr, bodyTrack(2, right, 1, 0.9f));
    ASSERT_NE(nullptr, bodyTrack(1, p1, 2, 0.9f));
    ASSERT_NE(nullptr, bodyTrack(1, p2, 3, 0.9f));
    frame();
    ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
    ASSERT_EQ(2, out_->rel_count);
    const int32_t capacity = out_->rel_capacity;
    ASSERT_GE(capacity, 2);
    frame();
    out_->rel_capacity = 1;
    ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
    out_->rel_capacity = capacity;
    EXPECT_EQ(1, out_->rel_count);
    EXPECT_EQ(2, out_->relations[0].rel_num);
    EXPECT_EQ(0, out_->relations[1].rel_num) << "nothing past the last relation";
}

// A vehicle already holding ten people of a pending reset takes no eleventh id: the person is
// listed in the relation itself.
TEST_F(MotRelOutput, aVehicleHoldsAtMostTenPeoplesIds) {
    const int16_t car[4] = {960, 540, 1400, 900}, inside[4] = {1000, 540, 60, 150};
    mot_tracker_t* v = bodyTrack(2, car, 0, 0.9f);
    mot_tracker_t* h = bodyTrack(1, inside, 1, 0.9f);
    ASSERT_TRUE(v && h);
    dets_[0].userdata = &dets_[0];
    dets_[1].userdata = &dets_[1];
    frame();
    mot_merge_info_t* vm = v->merge_info;
    mot_merge_info_t* hm = h->merge_info;
    ASSERT_TRUE(vm && hm);
    for (int k = 0; k < 10; ++k) vm->related_ids[k] = 100 + k;
    vm->related_count = 10;
    hm->reset_pending = 1;
    ASSERT_EQ(0, Rel_RelationOutput(&h_, out_));
    EXPECT_EQ(10, vm->related_count);
    EXPECT_EQ(109, vm->related_ids[9]);
    ASSERT_EQ(1, out_->rel_count);
    const mot_relation_t& r = out_->relations[0];
    // The person, the vehicle, then as many of the vehicle's people as the relation still holds.
    ASSERT_EQ(10, r.rel_num);
    EXPECT_EQ(hm->merge_id, r.members[0].id);
    EXPECT_EQ(vm->merge_id, r.members[1].id);
    EXPECT_EQ(2, r.members[1].type);
    for (int k = 2; k < 10; ++k) {
        EXPECT_EQ(100 + k - 2, r.members[k].id) << k;
        EXPECT_EQ(1, r.members[k].type) << k;
    }
}

// The merge records in use, in list order.
int usedRecords(const mot_rel_model_t* rel) {
    int n = 0;
    for (mot_dlist_node_t* node = ZV_UTILS_DListHead(rel->handle->list); node; node = node->next)
        ++n;
    return n;
}

// A plate completed from its vehicle's record is tracked again (its old state kept as the previous
// one); a body completed from its face's record keeps its state. Both take the detection's box.
TEST_F(MotRelStages, anUnmatchedHalfTakesItsPartnersDetection) {
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 560, 60, 20};
    {
        SCOPED_TRACE("plate");
        reset();
        mot_tracker_t* v = track(2, car, 0, 5);
        mot_tracker_t* p = track(13, plateBox, 1, 5);
        ASSERT_TRUE(v && p);
        ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_EQ(v->merge_info, p->merge_info);
        p->matched = 0;
        p->matched_src = nullptr;
        p->state = 16;
        p->lostFrmNum = 2;
        const int16_t seen[4] = {604, 562, 64, 22};
        std::memset(&cmv_, 0, sizeof(cmv_));
        cmv_.body = &dets_[0];
        cmv_.plate_count = 1;
        cmv_.plates[0] = det(2, 13, seen);
        cmv_.out2 = cmv_.plates[0];
        dets_[0].link_kind = MOT_LINK_CMV;
        dets_[0].link = &cmv_;
        ASSERT_EQ(0, Rel_Associate(&h_));
        EXPECT_EQ(1, p->matched);
        EXPECT_EQ(cmv_.out2, p->matched_src);
        EXPECT_EQ(p, cmv_.out2->matched_trk);
        EXPECT_EQ(seen[2], p->box[2]);
        EXPECT_EQ(4, p->state);
        EXPECT_EQ(16, p->prev_state);
        EXPECT_EQ(0, p->lostFrmNum);
        EXPECT_EQ(6, p->match_frm);
        dets_[0].link = nullptr;
        dets_[0].link_kind = 0;
    }
    const int16_t bodyBox[4] = {500, 650, 100, 200}, faceBox[4] = {500, 570, 30, 30};
    for (const int mode : {0, 4}) {
        SCOPED_TRACE(mode);
        reset();
        env_->system_running_mode = 0;
        mot_tracker_t* body = track(1, bodyBox, 0, 5);
        mot_tracker_t* face = track(6, faceBox, 1, 5);
        ASSERT_TRUE(body && face);
        ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_EQ(body->merge_info, face->merge_info);
        env_->system_running_mode = static_cast<uint8_t>(mode);
        body->matched = 0;
        body->matched_src = nullptr;
        body->state = 16;
        const int16_t seen[4] = {506, 652, 104, 204};
        std::memset(&ped_, 0, sizeof(ped_));
        ped_.face = &dets_[1];
        ped_.body = det(2, 1, seen);
        ped_.body_out = ped_.body;
        dets_[1].link_kind = MOT_LINK_PED;
        dets_[1].link = &ped_;
        ASSERT_EQ(0, Rel_Associate(&h_));
        EXPECT_EQ(1, body->matched);
        EXPECT_EQ(ped_.body, body->matched_src);
        EXPECT_EQ(seen[0], body->box[0]);
        EXPECT_EQ(16, body->state);
        dets_[1].link = nullptr;
        dets_[1].link_kind = 0;
    }
    env_->system_running_mode = 0;
}

// A clear lets go of every record at once: the next step releases them before it hands out new
// ones, so the pair that is still seen takes one record, not a second one beside the old.
TEST_F(MotRelStages, aClearedRecordIsReleasedByTheNextStep) {
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 560, 60, 20};
    mot_tracker_t* v = track(2, car, 0, 5);
    mot_tracker_t* p = track(13, plateBox, 1, 5);
    ASSERT_TRUE(v && p);
    ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_EQ(1, usedRecords(rel_));
    EXPECT_EQ(1, rel_->Rel_Clear(rel_->handle));
    EXPECT_EQ(nullptr, v->merge_info);
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(1, usedRecords(rel_));
    ASSERT_NE(nullptr, v->merge_info);
    EXPECT_EQ(v->merge_info, p->merge_info);
    // Both tracks gone: the record goes back at the step after the one that finds it empty.
    Trackerlets_ClearAll(c_);
    ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(0, usedRecords(rel_));
}

// A record forgets a track that no longer points back to it, and a detached track leaves its slot
// empty while its partner stays.
TEST_F(MotRelStages, aRecordLetsGoOfATrackThatLeftIt) {
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 560, 60, 20};
    mot_tracker_t* v = track(2, car, 0, 5);
    mot_tracker_t* p = track(13, plateBox, 1, 5);
    ASSERT_TRUE(v && p);
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = v->merge_info;
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(0, Rel_DetachTracker(v));
    EXPECT_EQ(nullptr, v->merge_info);
    EXPECT_EQ(nullptr, m->major);
    EXPECT_EQ(p, m->minor);
    EXPECT_EQ(MOT_RET_INVALID_TRACKER, Rel_DetachTracker(nullptr));
    reset();
    v = track(2, car, 0, 5);
    p = track(13, plateBox, 1, 5);
    ASSERT_TRUE(v && p);
    ASSERT_EQ(0, Rel_Process(&h_));
    m = v->merge_info;
    ASSERT_NE(nullptr, m);
    v->merge_info = nullptr;  // the track was handed elsewhere, and is not seen this frame
    v->matched = 0;
    v->matched_src = nullptr;
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(nullptr, m->major);
    EXPECT_EQ(p, m->minor);
    EXPECT_EQ(m, p->merge_info);
    EXPECT_NE(MOT_STATE_DELETED, v->state);
}

// A part's counters over hits and misses: a miss adds to both miss counters and ends the run of
// hits, a hit ends the run of misses, and the detection a part takes is marked as used.
TEST_F(MotRelStages, aPartCountsItsHitsAndMisses) {
    const int16_t bike[4] = {600, 500, 100, 150};
    mot_tracker_t* n = track(3, bike, 0, 5);
    ASSERT_TRUE(n);
    std::memset(&cmv_, 0, sizeof(cmv_));
    cmv_.body = &dets_[0];
    dets_[0].link_kind = MOT_LINK_CMV;
    dets_[0].link = &cmv_;
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = n->merge_info;
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(1, dets_[0].rel_used);
    const mot_part_info_t& body = m->parts[0];
    const mot_part_info_t& face = m->parts[1];  // no rider: missed every frame
    EXPECT_EQ(5, body.hit_run);
    EXPECT_EQ(1, face.miss_run);
    EXPECT_EQ(1, face.miss_total);
    EXPECT_EQ(16, face.state) << "unconfirmed and missed";
    cmv_.body = nullptr;
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(0, body.hit_run);
    EXPECT_EQ(1, body.miss_run);
    EXPECT_EQ(1, body.miss_total);
    EXPECT_EQ(2, face.miss_total);
    cmv_.body = &dets_[0];
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(1, body.hit_run);
    EXPECT_EQ(0, body.miss_run);
    EXPECT_EQ(1, body.miss_total);
    EXPECT_EQ(3, face.miss_run);
    dets_[0].link = nullptr;
    dets_[0].link_kind = 0;
}

// A vehicle confirms a plate part that was seen but not yet confirmed, in the frame its own run of
// hits reaches the threshold: in traffic mode only with skipped plate frames, and a plate seen
// late only in mode (1, 6), which sets a new plate part back to initial.
TEST_F(MotRelStages, aVehicleConfirmsItsPlatePartByMode) {
    const int16_t type0 = env_->alg_type;
    const int32_t sub0 = env_->alg_sub_type;
    env_->wayof_match_cmvsectype = 1;  // the plate part from the vehicle's own record
    const struct {
        const char* what;
        int alg, sub, skip, hits, plateFrom, frames;
        bool confirmed;
    } rows[] = {
        {"seen with a confirmed vehicle", 1, 7, 0, 3, 0, 1, true},
        {"traffic, no skipped frames", 3, 6, 0, 3, 0, 1, false},
        {"traffic, skipped frames", 3, 6, 1, 3, 0, 1, true},
        {"seen late", 1, 7, 0, 1, 2, 3, false},
        {"seen late, mode (1, 6)", 1, 6, 0, 1, 2, 3, true},
    };
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 580, 60, 20};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        env_->alg_type = static_cast<int16_t>(r.alg);
        env_->alg_sub_type = r.sub;
        env_->switch_pr_skip_frame = static_cast<uint8_t>(r.skip);
        mot_tracker_t* v = track(2, car, 0, r.hits);
        ASSERT_NE(nullptr, v);
        std::memset(&cmv_, 0, sizeof(cmv_));
        cmv_.body = &dets_[0];
        dets_[0].link_kind = MOT_LINK_CMV;
        dets_[0].link = &cmv_;
        for (int frame = 0; frame < r.frames; ++frame) {
            if (frame == r.plateFrom) {
                cmv_.plate_count = 1;
                cmv_.plates[0] = det(1, 13, plateBox);
            }
            ASSERT_EQ(0, Rel_Process(&h_));
        }
        mot_merge_info_t* m = v->merge_info;
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(1, m->parts[0].confirmed);
        EXPECT_EQ(r.confirmed, m->parts[1].confirmed == 1) << m->parts[1].state;
        dets_[0].link = nullptr;
        dets_[0].link_kind = 0;
    }
    env_->alg_type = type0;
    env_->alg_sub_type = sub0;
    env_->switch_pr_skip_frame = 0;
}

// With initial objects output and static objects held back, a still body that has reached the
// threshold is neither initial nor confirmed; once it has moved it is newly confirmed.
TEST_F(MotRelStages, aStillBodyPastTheThresholdIsNotInitial) {
    env_->suppress_static_obj = 1;
    env_->enable_output_init_obj = 1;
    const int16_t body[4] = {500, 650, 100, 200};
    mot_tracker_t* b = track(1, body, 0, 5);
    ASSERT_NE(nullptr, b);
    b->moved_from_birth = 0;
    std::memset(&ped_, 0, sizeof(ped_));
    ped_.body = &dets_[0];
    dets_[0].link_kind = MOT_LINK_PED;
    dets_[0].link = &ped_;
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = b->merge_info;
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(0, m->parts[0].confirmed);
    EXPECT_NE(1, m->parts[0].state);
    b->moved_from_birth = 1;
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(1, m->parts[0].confirmed);
    EXPECT_EQ(2, m->parts[0].state);
    // Output as initial while its run is short, a still body that reaches the threshold leaves the
    // initial state for the plain seen (4) or missed (16) one; without a detection record of its
    // own (no userdata) it reads missed.
    reset();
    b = track(1, body, 0, 1);
    ASSERT_NE(nullptr, b);
    b->moved_from_birth = 0;
    dets_[0].link_kind = MOT_LINK_PED;
    dets_[0].link = &ped_;
    ASSERT_EQ(0, Rel_Process(&h_));
    m = b->merge_info;
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(1, m->parts[0].state);
    EXPECT_EQ(1, m->parts[0].confirmed);
    for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_GE(m->parts[0].hit_run, 3);
    EXPECT_EQ(16, m->parts[0].state);
    dets_[0].link = nullptr;
    dets_[0].link_kind = 0;
    env_->suppress_static_obj = 0;
    env_->enable_output_init_obj = 0;
}

// Two records meet when a minor's fused record names a major of another record: one side is
// deleted and neither track changes record. Which one depends on the records' ids, the major's
// type and the sub-type.
TEST_F(MotRelStages, twoRecordsMeetingThroughAFusedRecord) {
    const int32_t sub0 = env_->alg_sub_type;
    const struct {
        const char* what;
        int sub, majorType, minorType, majorHits;
        bool majorDeleted, minorDeleted;
    } rows[] = {
        {"both named", 7, 2, 13, 5, true, false},
        {"both named, sub-type 15", 15, 2, 13, 5, false, true},
        {"both named, a non-motor major", 7, 3, 6, 5, false, true},
        {"the major's record not yet named", 7, 2, 13, 1, true, false},
    };
    const int16_t major[4] = {400, 500, 200, 200}, minor[4] = {1500, 300, 40, 40};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset();
        env_->alg_sub_type = r.sub;
        mot_tracker_t* a = track(r.majorType, major, 0, r.majorHits);
        mot_tracker_t* b = track(r.minorType, minor, 1, 5);
        ASSERT_TRUE(a && b);
        // Each track's own fused record: the major's body, the minor's face or plate.
        mot_fused_cmv_t majorRecord;
        std::memset(&majorRecord, 0, sizeof(majorRecord));
        majorRecord.body = &dets_[0];
        dets_[0].link_kind = MOT_LINK_CMV;
        dets_[0].link = &majorRecord;
        std::memset(&ped_, 0, sizeof(ped_));
        std::memset(&cmv_, 0, sizeof(cmv_));
        if (r.minorType == 6) {
            ped_.face = &dets_[1];
            dets_[1].link_kind = MOT_LINK_PED;
            dets_[1].link = &ped_;
        } else {
            cmv_.plate_count = 1;
            cmv_.plates[0] = &dets_[1];
            dets_[1].link_kind = MOT_LINK_CMV;
            dets_[1].link = &cmv_;
        }
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t* P = a->merge_info;
        mot_merge_info_t* Q = b->merge_info;
        ASSERT_TRUE(P && Q);
        ASSERT_NE(P, Q);
        ASSERT_EQ(r.majorHits >= 3, P->merge_id > 0);
        ASSERT_GT(Q->merge_id, 0);
        // The next frame the minor's record names the major's detection.
        if (r.minorType == 6) {
            ped_.body_out = &dets_[0];
        } else {
            cmv_.out1 = &dets_[0];
        }
        ASSERT_EQ(0, Rel_Process(&h_));
        EXPECT_EQ(r.majorDeleted, a->state == MOT_STATE_DELETED);
        EXPECT_EQ(r.minorDeleted, b->state == MOT_STATE_DELETED);
        EXPECT_EQ(P, a->merge_info);
        EXPECT_EQ(Q, b->merge_info);
        for (int i : {0, 1}) {
            dets_[i].link = nullptr;
            dets_[i].link_kind = 0;
        }
    }
    env_->alg_sub_type = sub0;

    // A plate whose record lost its vehicle joins a new vehicle named by its fused record; the
    // old vehicle leaves the record and is deleted.
    reset();
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 560, 60, 20};
    mot_tracker_t* oldCar = track(2, car, 0, 5);
    mot_tracker_t* p = track(13, plateBox, 1, 5);
    ASSERT_TRUE(oldCar && p);
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = p->merge_info;
    ASSERT_EQ(m, oldCar->merge_info);
    oldCar->state = 16;
    oldCar->matched = 0;
    oldCar->matched_src = nullptr;
    const int16_t car2[4] = {1400, 500, 300, 200};
    mot_tracker_t* newCar = track(2, car2, 2, 5);
    ASSERT_NE(nullptr, newCar);
    std::memset(&cmv_, 0, sizeof(cmv_));
    cmv_.plate_count = 1;
    cmv_.plates[0] = &dets_[1];
    cmv_.out1 = &dets_[2];
    dets_[1].link_kind = MOT_LINK_CMV;
    dets_[1].link = &cmv_;
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(m, newCar->merge_info);
    EXPECT_EQ(newCar, m->major);
    EXPECT_EQ(p, m->minor);
    EXPECT_EQ(MOT_STATE_DELETED, oldCar->state);
    EXPECT_EQ(nullptr, oldCar->merge_info);
    dets_[1].link = nullptr;
    dets_[1].link_kind = 0;
}

// A vehicle pair whose check keeps failing splits at the limit: a plate weaker in hits and
// confidence is removed only when it alone was missed; both seen, both stay in the record.
TEST_F(MotRelStages, aWeakerPlateStaysWhenBothAreSeenAtTheSplit) {
    env_->alg_sub_type = 7;
    for (const bool plateSeen : {true, false}) {
        SCOPED_TRACE(plateSeen);
        reset();
        const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 560, 60, 20};
        mot_tracker_t* v = track(2, car, 0, 9);
        mot_tracker_t* p = track(13, plateBox, 1, 5);
        ASSERT_TRUE(v && p);
        p->confidence = 0.5f;
        ASSERT_EQ(0, Rel_Process(&h_));
        mot_merge_info_t* m = v->merge_info;
        ASSERT_NE(nullptr, m);
        ASSERT_EQ(m, p->merge_info);
        const int16_t away[4] = {1500, 900, 60, 20};
        std::memcpy(p->box, away, sizeof(away));
        for (int frame = 1; frame <= 3; ++frame) ASSERT_EQ(0, Rel_Process(&h_));
        ASSERT_EQ(3, m->failed_frames);
        if (!plateSeen) {
            p->matched = 0;
            p->matched_src = nullptr;
        }
        ASSERT_EQ(0, Rel_Process(&h_));
        EXPECT_NE(MOT_STATE_DELETED, v->state);
        EXPECT_EQ(!plateSeen, p->state == MOT_STATE_DELETED);
        EXPECT_EQ(m, v->merge_info);
        if (plateSeen) {
            EXPECT_EQ(m, p->merge_info);
        }
    }
}

// A non-motor vehicle completes its missed face from the nearest rider of its record, by the
// rider's head; the face takes the box and the detection but keeps its state.
TEST_F(MotRelStages, aNonMotorVehicleCompletesItsFaceFromTheNearestRider) {
    const int16_t bike[4] = {500, 650, 100, 200}, faceBox[4] = {500, 570, 30, 30};
    mot_tracker_t* n = track(3, bike, 0, 5);
    mot_tracker_t* f = track(6, faceBox, 1, 5);
    ASSERT_TRUE(n && f);
    ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_EQ(n->merge_info, f->merge_info);
    f->matched = 0;
    f->matched_src = nullptr;
    f->state = 16;
    const int16_t nearHead[4] = {504, 572, 32, 34}, farHead[4] = {900, 300, 32, 34};
    mot_fused_ped_t riders[2];
    std::memset(riders, 0, sizeof(riders));
    riders[0].head = det(2, 1, farHead);
    riders[0].part_out = riders[0].head;
    riders[1].head = det(3, 1, nearHead);
    riders[1].part_out = riders[1].head;
    std::memset(&cmv_, 0, sizeof(cmv_));
    cmv_.body = &dets_[0];
    cmv_.rider_count = 2;
    cmv_.riders[0] = &riders[0];
    cmv_.riders[1] = &riders[1];
    dets_[0].link_kind = MOT_LINK_CMV;
    dets_[0].link = &cmv_;
    ASSERT_EQ(0, Rel_Associate(&h_));
    EXPECT_EQ(1, f->matched);
    EXPECT_EQ(riders[1].head, f->matched_src);
    EXPECT_EQ(f, riders[1].head->matched_trk);
    EXPECT_EQ(nearHead[0], f->box[0]);
    EXPECT_EQ(16, f->state);
    dets_[0].link = nullptr;
    dets_[0].link_kind = 0;
}

// A vehicle whose plate failed the check and was then lost takes a new plate named by the plate's
// fused record: the old plate is removed and the record counts the join as a fresh pair.
TEST_F(MotRelStages, aNewPlateJoiningAFailingRecordStartsAFreshCount) {
    env_->alg_sub_type = 7;
    const int16_t car[4] = {600, 500, 300, 200}, plateBox[4] = {600, 560, 60, 20};
    mot_tracker_t* v = track(2, car, 0, 5);
    mot_tracker_t* old = track(13, plateBox, 1, 5);
    ASSERT_TRUE(v && old);
    ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = v->merge_info;
    ASSERT_EQ(m, old->merge_info);
    const int16_t away[4] = {1500, 900, 60, 20};
    std::memcpy(old->box, away, sizeof(away));
    for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(0, Rel_Process(&h_));
    ASSERT_EQ(2, m->failed_frames);
    old->state = 16;
    old->matched = 0;
    old->matched_src = nullptr;
    const int16_t fresh[4] = {1700, 300, 60, 20};  // apart from the vehicle: no geometry
    mot_tracker_t* p = track(13, fresh, 2, 5);
    ASSERT_NE(nullptr, p);
    std::memset(&cmv_, 0, sizeof(cmv_));
    cmv_.plate_count = 1;
    cmv_.plates[0] = &dets_[2];
    cmv_.out1 = &dets_[0];
    dets_[2].link_kind = MOT_LINK_CMV;
    dets_[2].link = &cmv_;
    ASSERT_EQ(0, Rel_Process(&h_));
    EXPECT_EQ(m, p->merge_info);
    EXPECT_EQ(p, m->minor);
    EXPECT_EQ(MOT_STATE_DELETED, old->state);
    EXPECT_EQ(0, m->failed_frames);
    EXPECT_EQ(1, m->paired);
    dets_[2].link = nullptr;
    dets_[2].link_kind = 0;
}

// The face feeds the motion history of the face part; the upper-body part has no track of its
// own, so its entries carry no motion flag and no moving mark of the face.
TEST_F(MotRelStages, anUpperBodyPartTakesNoMotionFromTheFace) {
    const int16_t bodyBox[4] = {500, 650, 100, 200}, faceBox[4] = {500, 570, 30, 30};
    const int16_t upperBox[4] = {500, 620, 90, 100};
    mot_tracker_t* body = track(1, bodyBox, 0, 5);
    mot_tracker_t* face = track(6, faceBox, 1, 5);
    ASSERT_TRUE(body && face);
    face->cur_move = 1;
    face->moving = 1;
    std::memset(&ped_, 0, sizeof(ped_));
    for (int i : {0, 1}) {
        dets_[i].link_kind = MOT_LINK_PED;
        dets_[i].link = &ped_;
    }
    ped_.body = &dets_[0];
    ped_.face = &dets_[1];
    ped_.upper = det(2, 1, upperBox);
    ped_.upper->link_kind = MOT_LINK_PED;
    ped_.upper->link = &ped_;
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(0, Rel_Process(&h_));
    mot_merge_info_t* m = body->merge_info;
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(m, face->merge_info);
    const mot_part_info_t& f = m->parts[1];
    const mot_part_info_t& u = m->parts[4];
    ASSERT_GT(f.history_len, 0);
    ASSERT_GT(u.history_len, 0);
    EXPECT_EQ(1, f.hist_motion[f.history_len - 1]);
    EXPECT_EQ(0, u.hist_motion[u.history_len - 1]);
    EXPECT_EQ(0, u.moving);
    for (int i : {0, 1, 2}) {
        dets_[i].link = nullptr;
        dets_[i].link_kind = 0;
    }
}
}  // namespace
}  // namespace zvmot
