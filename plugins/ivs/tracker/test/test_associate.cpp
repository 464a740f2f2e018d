// The association stages on hand-placed tracks and detections of a real MOT core: the similarity
// of a track and a detection by kind, which pairs of types may meet, the score windows of the
// high/low-score kind, the long-static re-find, fast objects, the generated-or-detected pairing
// and the appearance stage; and the track update and birth that the stages feed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_reid.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/test/mot_scene.h"

namespace zvmot {
namespace {

using mottest::TempDir;

// A core of its own (1920 x 1080) whose frame detections are the test's own array.
class Core {
public:
    Core(int alg_type, int sub_type, const std::string& extra = "") {
        dir_.write("mot_init_config.json",
                   "{\"common\": {\"AlgorithomType\": " + std::to_string(alg_type) +
                       ", \"AlgorithmSubType\": " + std::to_string(sub_type) +
                       ", \"EnableFuse\": false, \"EnableRelation\": false" +
                       (extra.empty() ? "" : ", " + extra) + "}}");
        std::memset(&pic_, 0, sizeof(pic_));
        pic_.width = 1920;
        pic_.height = 1080;
        pic_.fps = 2500;
        std::memset(&c_, 0, sizeof(c_));
        c_.max_det_obj_num = 50;
        c_.max_trk_obj_num = 50;
        c_.cfg_path = dir_.path().c_str();
        c_.image_info = &pic_;
        zvivs_alg_mem_cfg_t mem;
        std::memset(&mem, 0, sizeof(mem));
        zvivs_alg_mot_mem_prm_t mp{0, &c_, &mem};
        EXPECT_EQ(0, MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &mp));
        block_.assign(mem.heap_size, 0);
        c_.mem_cfg.heap_addr = block_.data();
        c_.mem_cfg.heap_size = mem.heap_size;
        EXPECT_EQ(0, MOT_Create(&h_, &c_));
        dets_.reserve(16);
    }
    ~Core() {
        if (h_) MOT_Release(h_);
    }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    bool ok() const { return h_ != nullptr; }
    mot_handle_t* h() { return h_; }
    mot_enviro_t* env() { return h_->enviro; }

    // A live, confirmed, tracked track with the box (cx, cy, w, h), its mean size that box's.
    mot_tracker_t* track(int type, int cx, int cy, int w, int h, float conf = 0.9f) {
        mot_tracker_t* t = Trackerlets_Acquire(h_->trackerlets);
        if (!t) return nullptr;
        t->type = type;
        t->state = MOT_STATE_TRACKED;
        t->is_reliable = 1;
        t->confidence = conf;
        t->age = 5;
        t->cur_move = t->moving = 1;
        const int16_t b[4] = {static_cast<int16_t>(cx), static_cast<int16_t>(cy),
                              static_cast<int16_t>(w), static_cast<int16_t>(h)};
        std::memcpy(t->box, b, sizeof(b));
        std::memcpy(t->birth_box, b, sizeof(b));
        t->scale_w = static_cast<int16_t>(w);
        t->scale_h = static_cast<int16_t>(h);
        return t;
    }
    // A valid detection of the frame; the pointer holds until the next reset().
    mot_det_t* det(int type, int cx, int cy, int w, int h, float conf = 0.9f, int sub = 0) {
        dets_.emplace_back();
        mot_det_t& d = dets_.back();
        std::memset(&d, 0, sizeof(d));
        d.det_id = static_cast<int32_t>(dets_.size());
        d.type = type;
        d.sub_type = sub;
        d.conf = conf;
        d.valid = 1;
        const int16_t b[4] = {static_cast<int16_t>(cx), static_cast<int16_t>(cy),
                              static_cast<int16_t>(w), static_cast<int16_t>(h)};
        mot_det_set_box(&d, b);
        h_->od_dets = dets_.data();
        h_->od_num = static_cast<int32_t>(dets_.size());
        return &d;
    }
    void resetMatrix() { MatchingMatrixReset(h_->ops->matrix); }

private:
    TempDir dir_;
    zvivs_pic_v2_t pic_;
    zvivs_alg_mot_create_t c_;
    std::vector<uint8_t> block_;
    mot_handle_t* h_ = nullptr;
    std::vector<mot_det_t> dets_;
};

// A bare track record for the similarity alone (no trajectory buffers are read in these kinds).
mot_tracker_t bareTrack(int type, int cx, int cy, int w, int h, int age = 5) {
    mot_tracker_t t;
    std::memset(&t, 0, sizeof(t));
    t.type = type;
    t.state = MOT_STATE_TRACKED;
    t.age = static_cast<uint16_t>(age);
    t.box[0] = static_cast<int16_t>(cx);
    t.box[1] = static_cast<int16_t>(cy);
    t.box[2] = static_cast<int16_t>(w);
    t.box[3] = static_cast<int16_t>(h);
    t.scale_w = static_cast<int16_t>(w);
    t.scale_h = static_cast<int16_t>(h);
    return t;
}

mot_det_t bareDet(int type, int cx, int cy, int w, int h) {
    mot_det_t d;
    std::memset(&d, 0, sizeof(d));
    d.type = type;
    d.valid = 1;
    const int16_t b[4] = {static_cast<int16_t>(cx), static_cast<int16_t>(cy),
                          static_cast<int16_t>(w), static_cast<int16_t>(h)};
    mot_det_set_box(&d, b);
    return d;
}

// The image's half diagonal of 1920 x 1080.
const float kE = std::sqrt(540.0f * 540.0f + 960.0f * 960.0f);

// J = 1 - (distance + half the size change) / E, times the appearance factor 0.8; the kind's
// refusals and the vehicles' overlap fallback.
TEST(MotAssociation, similarityByKind) {
    const float shift100 = 1.0f - 150.0f / kE;  // 1.5 x 100 across: about 0.864
    const struct {
        const char* what;
        int a, s, type;
        int cx, cy, w, h, age;
        int dx, dy, dw, dh;
        int still;
        float want;
    } rows[] = {
        {"a person on its place", 1, 7, 1, 900, 500, 60, 150, 5, 0, 0, 0, 0, 0, 0.8f},
        {"a person 100 across", 1, 7, 1, 900, 500, 60, 150, 5, 100, 0, 0, 0, 0, 0.8f * shift100},
        {"a person 60 down and taller", 1, 7, 1, 900, 500, 60, 150, 5, 0, 60, 0, 40, 0,
         0.8f * (1.0f - (60.0f + 20.0f) / kE)},
        {"a person 200 across is below the position cut", 1, 7, 1, 900, 500, 60, 150, 5, 200, 0, 0,
         0, 0, 0.0f},
        {"a small vehicle 200 across has no overlap fallback", 1, 7, 2, 900, 500, 300, 200, 5, 200,
         0, 0, 0, 0, 0.0f},
        {"a large vehicle 200 across overlaps 60 %", 1, 7, 2, 900, 500, 800, 400, 5, 200, 0, 0, 0,
         0, 0.8f * 0.8f},
        {"a long-still vehicle 200 across overlaps 60 %", 1, 7, 2, 900, 500, 800, 400, 5, 200, 0, 0,
         0, 1000, 0.8f * 0.8f},
        {"a very large vehicle 150 across overlaps 82 %", 1, 7, 2, 900, 500, 1600, 800, 5, 150, 0,
         0, 0, 0, 0.8f * 0.82f},
        {"a large vehicle 570 across overlaps 16 %", 1, 7, 2, 900, 500, 800, 400, 5, 570, 0, 0, 0,
         0, 0.8f * 0.8f},
        {"a large vehicle 585 across overlaps 15 %", 1, 7, 2, 900, 500, 800, 400, 5, 585, 0, 0, 0,
         0, 0.0f},
        {"a large vehicle 100 across keeps its J", 1, 7, 2, 900, 500, 800, 400, 5, 100, 0, 0, 0, 0,
         0.8f * shift100},
        {"a long-still vehicle below 0.9 is refused", 1, 7, 2, 900, 500, 800, 400, 5, 100, 0, 0, 0,
         81, 0.0f},
        {"a vehicle still for 80 frames is not", 1, 7, 2, 900, 500, 800, 400, 5, 100, 0, 0, 0, 80,
         0.8f * shift100},
        {"a long-still vehicle on its place", 1, 7, 2, 900, 500, 800, 400, 5, 0, 0, 0, 0, 81, 0.8f},
        {"another kind has no position cut", 1, 6, 1, 900, 500, 60, 150, 30, 200, 0, 0, 0, 0,
         0.8f * (1.0f - 300.0f / kE)},
        {"at a distance of E or more", 1, 6, 1, 900, 500, 60, 150, 30, 800, 0, 0, 0, 0, -0.8f},
        {"an old person at the border below 0.9", 1, 7, 1, 40, 500, 60, 150, 11, 80, 0, 0, 0, 0,
         0.0f},
        {"a young person at the border", 1, 7, 1, 40, 500, 60, 150, 10, 80, 0, 0, 0, 0,
         0.8f * (1.0f - 120.0f / kE)},
        {"an old person at the border on its place", 1, 7, 1, 40, 500, 60, 150, 11, 0, 0, 0, 0, 0,
         0.8f},
        {"kind (1, 10) keeps the old person at the border", 1, 10, 1, 40, 500, 60, 150, 11, 80, 0,
         0, 0, 0, 0.8f * (1.0f - 120.0f / kE)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(r.a, r.s);
        ASSERT_TRUE(c.ok());
        mot_tracker_t t = bareTrack(r.type, r.cx, r.cy, r.w, r.h, r.age);
        t.still_cnt = r.still;
        mot_det_t d = bareDet(r.type, r.cx + r.dx, r.cy + r.dy, r.w + r.dw, r.h + r.dh);
        EXPECT_NEAR(r.want, mot_track_similarity(c.env(), nullptr, &t, &d), 2e-3f);
    }
}

// Global association solves with `global_thr`, and with 0.58 in kind (1, 10): a pair of 0.59 (a
// person 193 across, J = 0.737, times 0.8) is taken there and not in kind (1, 6).
TEST(MotAssociation, globalAssociationThresholdOfTheKind) {
    for (const int sub : {10, 6}) {
        SCOPED_TRACE(sub);
        Core c(1, sub);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(1, 900, 500, 200, 300, 0.2f);
        ASSERT_NE(nullptr, t);
        mot_det_t* d = c.det(1, 1093, 500, 200, 300);
        ASSERT_NEAR(0.59f, mot_track_similarity(c.env(), nullptr, t, d), 5e-3f);
        ASSERT_EQ(0, global_associate(c.h()));
        EXPECT_EQ(sub == 10 ? t : nullptr, d->matched_trk);
    }
}

// The size agreement z = exp(-1.5 (|sh - h| / (sh + h) + |sw - w| / (sw + w))) against a track's
// mean size: a person whose top reaches the picture's top edge, a small vehicle at the border
// past age 10, and plates of the traffic kinds.
TEST(MotAssociation, sizeAgreementRefusals) {
    const struct {
        const char* what;
        int a, s, type;
        int cy, h, age, scale_h;
        bool refused;
    } rows[] = {
        // h 200 against a mean of 40: 160 / 240 gives z = e^-1, below 0.5.
        {"a person through the top edge, sizes apart", 1, 7, 1, 60, 200, 5, 40, true},
        {"a person through the top edge, sizes alike", 1, 7, 1, 60, 200, 5, 150, false},
        // 130 / 270: z = 0.486, just below 0.5.
        {"a person through the top edge, sizes just apart", 1, 7, 1, 60, 200, 5, 70, true},
        {"a person lower down, sizes apart", 1, 7, 1, 500, 200, 5, 40, false},
        {"running mode 4 returns before the person rules", 1, 7, 1, 60, 200, 5, 40, false},
        {"a small vehicle at the top border past age 10", 1, 7, 2, 52, 100, 11, 30, true},
        {"the same vehicle at age 10", 1, 7, 2, 52, 100, 10, 30, false},
        {"the same vehicle away from the border", 1, 7, 2, 500, 100, 11, 30, false},
        // 53 / 147: z = 0.582, below the limit 0.6 of kind (1, 7)
        {"a vehicle at the border just below its kind's limit", 1, 7, 2, 52, 100, 11, 47, true},
        // 66 / 134: z = 0.478, below the limit 0.5 of kind (1, 6)
        {"a vehicle of kind (1, 6) just below its limit", 1, 6, 2, 52, 100, 11, 34, true},
        {"a plate of the traffic kind, sizes apart", 3, 6, 13, 500, 100, 5, 30, true},
        {"a plate of the traffic kind, sizes alike", 3, 6, 13, 500, 100, 5, 90, false},
        {"a plate of the perimeter kind", 1, 7, 13, 500, 100, 5, 30, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(r.a, r.s);
        ASSERT_TRUE(c.ok());
        if (std::string(r.what).find("running mode 4") != std::string::npos)
            c.env()->system_running_mode = 4;
        mot_tracker_t t = bareTrack(r.type, 900, r.cy, 60, r.h, r.age);
        t.scale_h = static_cast<int16_t>(r.scale_h);
        mot_det_t d = bareDet(r.type, 900, r.cy, 60, r.h);
        const float s = mot_track_similarity(c.env(), nullptr, &t, &d);
        if (r.refused) {
            EXPECT_EQ(0.0f, s);
        } else {
            EXPECT_NEAR(0.8f, s, 1e-4f);
        }
    }
}

// The predicted box moves by the velocity the kind reads: the recent step for young tracks of
// kind (1, 6), the long step for old tracks of kind (3, 6), the Kalman step otherwise.
TEST(MotAssociation, similarityPredictsByTheKindsVelocity) {
    // Sub-type 1 moves vehicles by the weighted step and other types by the short one; sub-type
    // 5 moves vehicles by the Kalman step.
    const struct {
        int a, s, age;
        int want;  // 0 velocity, 1 recent, 2 long, 3 short, 4 weighted
        int type = 1;
    } rows[] = {{1, 6, 20, 1}, {1, 6, 21, 0},   {3, 6, 20, 0},   {3, 6, 21, 2},
                {1, 7, 5, 0},  {1, 1, 5, 4, 2}, {1, 1, 5, 3, 1}, {1, 5, 5, 0, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + "/" + std::to_string(r.s) + " age " +
                     std::to_string(r.age) + " type " + std::to_string(r.type));
        Core c(r.a, r.s);
        ASSERT_TRUE(c.ok());
        mot_tracker_t t = bareTrack(r.type, 900, 500, 60, 150, r.age);
        t.vel_x = 40;
        t.vel_recent_x = 80;
        t.vel_long_x = 120;
        t.vel_short_x = 160;
        t.vel_weighted_x = 200;
        const int at[] = {40, 80, 120, 160, 200};
        for (int k = 0; k < 5; ++k) {
            mot_det_t d = bareDet(r.type, 900 + at[k], 500, 60, 150);
            const float s = mot_track_similarity(c.env(), nullptr, &t, &d);
            if (k == r.want) {
                EXPECT_NEAR(0.8f, s, 1e-4f) << at[k];
            } else {
                EXPECT_LT(s, 0.79f) << at[k];
            }
        }
    }
}

// With re-identification the appearance factor is the features' agreement: below 0.8 refuses,
// and a track whose last agreement was above 0.9 refuses a drop of more than 0.08.
TEST(MotAssociation, appearanceFactorOfTheSimilarity) {
    const struct {
        const char* what;
        int type, updates;
        float agreement, last;
        float want;
    } rows[] = {
        {"agreeing features", 1, 1, 0.95f, 0.0f, 0.95f},
        {"features below 0.8", 1, 1, 0.7f, 0.0f, 0.0f},
        {"a drop from 0.99 to 0.85", 1, 1, 0.85f, 0.99f, 0.0f},
        {"a drop from 0.95 to 0.88", 1, 1, 0.88f, 0.95f, 0.88f},
        {"a face may drop", 6, 1, 0.85f, 0.99f, 0.85f},
        {"a non-motor vehicle counts 0.8", 3, 1, 0.7f, 0.99f, 0.8f},
        {"a store never updated", 1, 0, 0.95f, 0.85f, 0.8f},
        {"a store never updated after 0.99", 1, 0, 0.95f, 0.99f, 0.0f},
        // at the edges
        {"features of 0.79", 1, 1, 0.79f, 0.0f, 0.0f},
        {"features of 0.81", 1, 1, 0.81f, 0.0f, 0.81f},
        {"a drop from 0.95 to 0.86", 1, 1, 0.86f, 0.95f, 0.0f},
        {"a drop from 0.9 itself", 1, 1, 0.81f, 0.9f, 0.81f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        mot_reid_store_t store;
        std::memset(&store, 0, sizeof(store));
        Core c(1, 6);
        ASSERT_TRUE(c.ok());
        c.env()->enable_reid = 1;
        mot_tracker_t t = bareTrack(r.type, 900, 500, 60, 150, 5);
        t.reid = &store;
        store.update_count = r.updates;
        store.last_similarity = r.last;
        store.length = 2;
        store.feature[0] = 1.0f;
        // The comparison is (cos + 1) / 2 of the two features.
        const float cosine = 2.0f * r.agreement - 1.0f;
        float f[2] = {cosine, std::sqrt(1.0f - cosine * cosine)};
        mot_det_t d = bareDet(r.type, 900, 500, 60, 150);
        d.has_feature = 1;
        d.feature = f;
        d.feature_length = 2;
        dec_reid_t module;  // only its presence counts here
        std::memset(&module, 0, sizeof(module));
        EXPECT_NEAR(r.want, mot_track_similarity(c.env(), &module, &t, &d), 1e-3f);
        if (r.type == 3) {
            EXPECT_EQ(0.8f, store.last_similarity);
        }
    }
}

// Which types of track and detection may meet in the confidence stages.
TEST(MotAssociation, typePairsThatMayMeet) {
    const struct {
        const char* what;
        int a, s, mode;
        int detType, trkType, detSub, trkSub;
        bool sep, trkLongStatic;
        bool matched;
    } rows[] = {
        {"person on a non-motor track", 1, 7, 0, 1, 3, 0, 0, false, false, true},
        {"... kept apart", 1, 7, 0, 1, 3, 0, 0, true, false, false},
        {"... a long-static track", 1, 7, 0, 1, 3, 0, 0, false, true, false},
        {"non-motor on a person track", 1, 7, 0, 3, 1, 0, 0, false, false, true},
        {"... kept apart", 1, 7, 0, 3, 1, 0, 0, true, false, false},
        {"... a long-static person track", 1, 7, 0, 3, 1, 0, 0, false, true, true},
        {"... in running mode 4", 1, 7, 4, 3, 1, 0, 0, false, false, true},
        {"... in running mode 1", 1, 7, 1, 3, 1, 0, 0, false, false, false},
        {"person on a vehicle track", 1, 7, 0, 1, 2, 0, 0, false, false, false},
        {"face on a person track", 1, 7, 0, 6, 1, 0, 0, false, false, false},
        {"unknown on a person track", 1, 7, 0, 0, 1, 0, 0, false, false, true},
        {"unknown on a long-static non-motor track", 1, 7, 0, 0, 3, 0, 0, false, true, false},
        {"unknown on a non-motor track", 1, 7, 0, 0, 3, 0, 0, false, false, true},
        {"person on an umbrella track", 1, 7, 0, 1, 7, 0, 0, false, false, false},
        {"person on an umbrella track, sub-type 4", 1, 4, 0, 1, 7, 0, 0, false, false, true},
        {"umbrella on a person track, sub-type 4", 1, 4, 0, 7, 1, 0, 0, false, false, true},
        // Sub-type 4 opens only the person-umbrella pair; every other pair keeps its rule.
        {"person on a non-motor track kept apart, sub-type 4", 1, 4, 0, 1, 3, 0, 0, true, false,
         false},
        {"non-motor on a person track kept apart, sub-type 4", 1, 4, 0, 3, 1, 0, 0, true, false,
         false},
        {"non-motor on an umbrella track, sub-type 4", 1, 4, 0, 3, 7, 0, 0, false, false, false},
        {"umbrella on a non-motor track, sub-type 4", 1, 4, 0, 7, 3, 0, 0, false, false, false},
        {"kind (2, 8): person and type 4", 2, 8, 1, 1, 4, 0, 0, false, false, true},
        {"kind (2, 8): type 4 and person", 2, 8, 1, 4, 1, 0, 0, false, false, true},
        {"kind (2, 8): persons of sub-types adding to 10000", 2, 8, 1, 1, 1, 4000, 6000, false,
         false, true},
        {"kind (2, 8): persons of other sub-types", 2, 8, 1, 1, 1, 4000, 5000, false, false, false},
        {"kind (2, 8): vehicles of other sub-types", 2, 8, 1, 2, 2, 1, 2, false, false, true},
        {"kind (2, 8): non-motor of other sub-types", 2, 8, 1, 3, 3, 1, 2, false, false, true},
        {"kind (2, 8): unknown and a vehicle", 2, 8, 1, 0, 2, 0, 0, false, false, true},
        {"kind (2, 8): person on a non-motor track", 2, 8, 0, 1, 3, 0, 0, false, false, false},
        {"equal types of other sub-types", 1, 7, 1, 2, 2, 1, 2, false, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(r.a, r.s);
        ASSERT_TRUE(c.ok());
        c.env()->system_running_mode = static_cast<uint8_t>(r.mode);
        c.env()->is_Sep_PedNMV = r.sep ? 1 : 0;
        mot_tracker_t* t = c.track(r.trkType, 900, 500, 60, 150);
        ASSERT_NE(nullptr, t);
        t->sub_type = r.trkSub;
        t->static80 = r.trkLongStatic ? 1 : 0;
        mot_det_t* d = c.det(r.detType, 904, 500, 60, 150, 0.9f, r.detSub);
        c.resetMatrix();
        ASSERT_EQ(0, local_associate(c.h()));
        EXPECT_EQ(r.matched, t->matched == 1);
        EXPECT_EQ(r.matched, d->matched == 1);
        if (r.matched) {
            EXPECT_EQ(t, d->matched_trk);
        }
    }
}

// The gate's predicted centre by kind and type: each velocity is set apart from the others by
// more than the window (the detection's width, 60), so only the expected one lets it pass.
TEST(MotAssociation, theGatePredictsByTheKindsVelocity) {
    const struct {
        const char* what;
        int a, s, type, age;
        bool major;
        int offset;
    } rows[] = {
        {"a young face of a merged body", 1, 7, 6, 4, true, 200},
        {"a face of a merged body after 4 frames", 1, 7, 6, 5, true, 100},
        {"a young face on its own", 1, 7, 6, 4, false, 100},
        {"a non-motor vehicle", 1, 7, 3, 5, false, 400},
        {"kind (1, 6), 20 frames old", 1, 6, 1, 20, false, 300},
        {"kind (1, 6), 21 frames old", 1, 6, 1, 21, false, 100},
        {"kind (3, 6), 20 frames old", 3, 6, 2, 20, false, 100},
        {"kind (3, 6), 21 frames old", 3, 6, 2, 21, false, 400},
        {"sub-type 1, a vehicle", 1, 1, 2, 5, false, 500},
        {"sub-type 1, a person", 1, 1, 1, 5, false, 200},
        {"sub-type 5, a vehicle", 1, 5, 2, 5, false, 100},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(r.a, r.s);
        ASSERT_TRUE(c.ok());
        mot_tracker_t body = bareTrack(1, 900, 600, 60, 150);
        mot_merge_info_t merge;
        std::memset(&merge, 0, sizeof(merge));
        merge.major = &body;
        mot_tracker_t t = bareTrack(r.type, 900, 500, 60, 150, r.age);
        t.merge_info = r.major ? &merge : nullptr;
        // Down as much as across: a centre predicted on the wrong side in y misses by twice
        // the step, more than the window's 150.
        t.vel_x = t.vel_y = 100;
        t.vel_short_x = t.vel_short_y = 200;
        t.vel_recent_x = t.vel_recent_y = 300;
        t.vel_long_x = t.vel_long_y = 400;
        t.vel_weighted_x = t.vel_weighted_y = 500;
        mot_det_t d = bareDet(r.type, 900 + r.offset, 500 + r.offset, 60, 150);
        EXPECT_TRUE(mot_track_gate(c.env(), &d, &t));
        for (int other : {100, 200, 300, 400, 500}) {
            if (other == r.offset) continue;
            d = bareDet(r.type, 900 + other, 500 + r.offset, 60, 150);
            EXPECT_FALSE(mot_track_gate(c.env(), &d, &t)) << other;
        }
    }
}

// The proper-candidate ratio widens the window of sub-type 1 only, and only below 2.5.
TEST(MotAssociation, theProperCandidateRatioWidensSubType1) {
    const struct {
        int s;
        float ratio;
        bool pass;
    } rows[] = {{1, 2.0f, true}, {1, 2.5f, false}, {7, 2.0f, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.s) + " " + std::to_string(r.ratio));
        Core c(1, r.s);
        ASSERT_TRUE(c.ok());
        c.env()->proper_candidate_ratio = r.ratio;
        const mot_tracker_t t = bareTrack(1, 900, 500, 60, 150);
        const mot_det_t d = bareDet(1, 1000, 500, 60, 150);
        EXPECT_EQ(r.pass, mot_track_gate(c.env(), &d, &t));
    }
}

// The last stage of the high/low-score kind accepts by `last_thr_hs`: an overlap of 0.75 scores
// 0.6, above 0.56 though below the global 0.64.
TEST(MotAssociation, theLastStageAcceptsByItsOwnThreshold) {
    Core c(1, 100);
    ASSERT_TRUE(c.ok());
    c.env()->last_thr_hs = 0.56f;
    c.env()->global_thr = 0.64f;
    mot_tracker_t* t = c.track(1, 900, 500, 70, 150);
    t->is_reliable = 0;
    t->state = MOT_STATE_NEW;
    mot_det_t* d = c.det(1, 910, 500, 70, 150, 0.9f);
    c.resetMatrix();
    ASSERT_EQ(0, last_associate(c.h()));
    EXPECT_EQ(t, d->matched_trk);
    EXPECT_NEAR(0.6f, t->match_score, 1e-3f);
}

// A detection an earlier stage took stays with that stage's track; a deleted track takes nothing;
// two tracks of one detection: the better one.
TEST(MotAssociation, theSolversPairsGoToTheTrackUpdateOnce) {
    Core c(1, 7);
    ASSERT_TRUE(c.ok());
    mot_tracker_t* near = c.track(1, 900, 500, 60, 150);
    mot_tracker_t* far = c.track(1, 930, 500, 60, 150);
    mot_tracker_t* gone = c.track(1, 1400, 500, 60, 150);
    gone->state = MOT_STATE_DELETED;
    mot_det_t* d = c.det(1, 902, 500, 60, 150);
    mot_det_t* taken = c.det(1, 1400, 500, 60, 150);
    taken->matched = 1;
    c.resetMatrix();
    ASSERT_EQ(0, local_associate(c.h()));
    EXPECT_EQ(near, d->matched_trk);
    EXPECT_EQ(1, near->matched);
    EXPECT_EQ(0, far->matched);
    EXPECT_EQ(0, gone->matched);
    EXPECT_EQ(nullptr, taken->matched_trk);
    // The match score is the solver's cell: J of 2 pixels across, times 0.8.
    EXPECT_NEAR(0.8f * (1.0f - 3.0f / kE), near->match_score, 1e-4f);
    EXPECT_EQ(902, near->box[0]);
}

// Local association accepts by its own threshold, not by the global one: the pair scores
// 0.8 (1 - 3 / E) = 0.798.
TEST(MotAssociation, localAssociationAcceptsByItsOwnThreshold) {
    const struct {
        float local, global;
        bool matched;
    } rows[] = {{0.79f, 0.81f, true}, {0.81f, 0.79f, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.local) + " / " + std::to_string(r.global));
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        c.env()->local_thr = r.local;
        c.env()->global_thr = r.global;
        mot_tracker_t* t = c.track(1, 900, 500, 60, 150);
        mot_det_t* d = c.det(1, 902, 500, 60, 150);
        c.resetMatrix();
        ASSERT_EQ(0, local_associate(c.h()));
        EXPECT_EQ(r.matched ? t : nullptr, d->matched_trk);
        EXPECT_EQ(r.matched, t->matched == 1);
    }
}

// In the plate kind a detection that an earlier stage took is no candidate at all: the track
// takes the free detection beside it instead of losing the frame to the taken one.
TEST(MotAssociation, thePlateKindLeavesTakenDetectionsOut) {
    Core c(3, 6);
    ASSERT_TRUE(c.ok());
    mot_tracker_t* t = c.track(2, 900, 500, 200, 150);
    mot_det_t* taken = c.det(2, 902, 500, 200, 150);
    taken->matched = 1;
    mot_det_t* free = c.det(2, 930, 500, 200, 150);
    c.resetMatrix();
    ASSERT_EQ(0, local_associate(c.h()));
    EXPECT_EQ(t, free->matched_trk);
    EXPECT_EQ(nullptr, taken->matched_trk);
    EXPECT_EQ(930, t->box[0]);
}

// The high/low-score kind splits by detection score: above `det_high_thr` local, from above
// `det_low_thr` to `det_high_thr` global (confirmed tracks that are not lost only), and the last
// stage takes the unconfirmed tracks with the high-score detections.
TEST(MotAssociation, scoreWindowsOfTheHighLowKind) {
    const struct {
        float score;
        bool reliable;
        int state;
        bool local, global, last;
    } rows[] = {
        {0.71f, true, MOT_STATE_TRACKED, true, false, false},
        {0.7f, true, MOT_STATE_TRACKED, false, true, false},
        {0.11f, true, MOT_STATE_TRACKED, false, true, false},
        {0.1f, true, MOT_STATE_TRACKED, false, false, false},
        {0.5f, true, MOT_STATE_LOST, false, false, false},
        {0.5f, false, MOT_STATE_NEW, false, false, false},
        {0.71f, false, MOT_STATE_NEW, true, false, true},
        {0.7f, false, MOT_STATE_NEW, false, false, false},
        {1.0f, false, MOT_STATE_NEW, true, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.score) + (r.reliable ? " confirmed " : " new ") +
                     std::to_string(r.state));
        const struct {
            int32_t (*stage)(mot_handle_t*);
            bool want;
        } stages[] = {
            {local_associate, r.local}, {global_associate, r.global}, {last_associate, r.last}};
        for (const auto& st : stages) {
            Core c(1, 100);
            ASSERT_TRUE(c.ok());
            mot_tracker_t* t = c.track(1, 900, 500, 60, 150, 0.05f);
            t->is_reliable = r.reliable ? 1 : 0;
            t->state = static_cast<uint8_t>(r.state);
            c.det(1, 902, 500, 60, 150, r.score);
            c.resetMatrix();
            ASSERT_EQ(0, st.stage(c.h()));
            EXPECT_EQ(st.want, t->matched == 1);
        }
    }
}

// Long-static objects are found again by their mean box, and only at a similarity of 0.92 or more.
TEST(MotAssociation, longStaticObjectsAreFoundByTheirMeanBox) {
    const struct {
        const char* what;
        bool longStatic;
        int dx;
        bool matched;
    } rows[] = {
        {"36 across the mean", true, 36, true},   // 1 - 54 / E = 0.951
        {"70 across the mean", true, 70, false},  // 1 - 105 / E = 0.905
        {"not long-static", false, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(2, 8);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(2, 900, 500, 200, 100);
        t->static80 = r.longStatic ? 1 : 0;
        t->static_mean[0] = 880;
        t->static_mean[1] = 500;
        t->static_mean[2] = 200;
        t->static_mean[3] = 100;
        mot_det_t* d = c.det(2, 880 + r.dx, 500, 200, 100);
        ASSERT_EQ(0, MotOPS_IDSLongStaticAssociation(c.h()));
        EXPECT_EQ(r.matched, t->matched == 1);
        if (r.matched) {
            const float D = 1.5f * r.dx;
            EXPECT_NEAR(1.0f - D / kE, t->match_score, 1e-3f);
            EXPECT_EQ(t, d->matched_trk);
        }
    }
}

// A lost still track is looked for around the mean of its last 20 matched boxes, with their mean
// size as the window, in the kinds that keep such a mean; elsewhere around its predicted centre
// with the detection's size.
TEST(MotAssociation, lostStillTracksAreLookedForAtTheirMeanBox) {
    const struct {
        const char* what;
        int a, s, parking;
        bool long_static, lost;
        bool atMean, atBox, smallNearMean;
    } rows[] = {
        {"roadside parking", 1, 5, 0, false, true, true, false, true},
        {"roadside parking of area type 1", 1, 5, 1, false, true, false, true, false},
        {"kind (2, 8)", 2, 8, 0, false, true, true, false, true},
        {"sub-type 1", 1, 1, 0, false, true, true, false, true},
        {"sub-type 1, not lost", 1, 1, 0, false, false, false, true, false},
        {"kind (1, 6): the mean size, the predicted centre", 1, 6, 0, false, true, false, true,
         false},
        {"kind (1, 6), long-static: the mean centre", 1, 6, 0, true, true, true, false, true},
        {"kind (3, 6), long-static", 3, 6, 0, true, true, true, false, true},
        {"kind (1, 7) keeps no mean", 1, 7, 0, true, true, false, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(r.a, r.s);
        ASSERT_TRUE(c.ok());
        c.env()->parking_rule.parking_area_type = r.parking;
        mot_tracker_t* t = c.track(2, 900, 500, 100, 80);
        t->state = static_cast<uint8_t>(r.lost ? MOT_STATE_LOST : MOT_STATE_TRACKED);
        t->static20 = 1;
        t->static80 = r.long_static ? 1 : 0;
        t->match_cnt = 21;
        for (int i = 0; i < 21; ++i) {
            t->match_points[i][0] = 700;
            t->match_points[i][1] = 500;
            t->match_sizes[i][0] = 100;
            t->match_sizes[i][1] = 80;
        }
        const mot_det_t atMean = bareDet(2, 700, 500, 100, 80);
        const mot_det_t atBox = bareDet(2, 900, 500, 100, 80);
        const mot_det_t small = bareDet(2, 760, 500, 20, 16);  // inside the mean window only
        EXPECT_EQ(r.atMean, mot_track_gate(c.env(), &atMean, t));
        EXPECT_EQ(r.atBox, mot_track_gate(c.env(), &atBox, t));
        EXPECT_EQ(r.smallNearMean, mot_track_gate(c.env(), &small, t));
    }
}

// Roadside parking compares a fused vehicle's car body with the track's: the allowed change of
// the body's size, relative to the picture's half diagonal, is 0.2 for small bodies, 0.3 for
// bodies large in one direction, 0.4 for large ones; near the picture's bottom the height change
// counts half.
TEST(MotAssociation, roadsideParkingComparesTheCarBodies) {
    const float L = kE;
    const struct {
        const char* what;
        int pw, ph;
        float dwL, dhL;
        int bottom;
        bool matched;
    } rows[] = {
        {"small bodies, a change of 0.15", 400, 300, 0.15f, 0.0f, 600, true},
        {"small bodies, a change of 0.25", 400, 300, 0.25f, 0.0f, 600, false},
        {"tall bodies, a change of 0.25", 400, 600, 0.25f, 0.0f, 800, true},
        {"bodies 540 high, a change of 0.25", 400, 540, 0.25f, 0.0f, 800, true},
        {"bodies 539 high, a change of 0.25", 400, 539, 0.25f, 0.0f, 800, false},
        {"bodies 620 wide, a change of 0.25", 620, 300, 0.25f, 0.0f, 600, true},
        {"bodies 619 wide, a change of 0.25", 619, 300, 0.25f, 0.0f, 600, false},
        {"wide bodies, a change of 0.25", 700, 300, 0.25f, 0.0f, 600, true},
        {"wide bodies, a change of 0.35", 700, 300, 0.35f, 0.0f, 600, false},
        {"large bodies, a change of 0.35", 700, 600, 0.35f, 0.0f, 800, true},
        {"large bodies, a change of 0.45", 700, 600, 0.45f, 0.0f, 800, false},
        {"small bodies, the height 0.3 higher", 400, 300, 0.0f, 0.3f, 600, false},
        {"... near the picture's bottom", 400, 300, 0.0f, 0.3f, 1000, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 5);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(2, 900, 500, 300, 200);
        t->part_box.valid = 1;
        const int16_t top = static_cast<int16_t>(r.bottom - r.ph);
        const int16_t part[4] = {100, top, static_cast<int16_t>(100 + r.pw),
                                 static_cast<int16_t>(r.bottom)};
        std::memcpy(t->part_box.rect, part, sizeof(part));
        t->part_box.age = static_cast<int16_t>(t->age);
        mot_det_t body = bareDet(2, 0, 0, 0, 0);
        const int16_t w = static_cast<int16_t>(r.pw + r.dwL * L);
        const int16_t h = static_cast<int16_t>(r.ph + r.dhL * L);
        const int16_t rect[4] = {100, static_cast<int16_t>(r.bottom - h),
                                 static_cast<int16_t>(100 + w), static_cast<int16_t>(r.bottom)};
        mot_det_set_rect(&body, rect);
        mot_fused_cmv_t cmv;
        std::memset(&cmv, 0, sizeof(cmv));
        cmv.body = &body;
        mot_det_t* d = c.det(2, 902, 500, 300, 200);
        d->link_kind = MOT_LINK_CMV;
        d->link = &cmv;
        c.resetMatrix();
        ASSERT_EQ(0, local_associate(c.h()));
        EXPECT_EQ(r.matched, t->matched == 1);
    }
}

// Roadside parking pairs a generated box with a detected one by the upper 48 % of the car body;
// the first such detection in the array wins.
TEST(MotAssociation, generatedAndDetectedBoxesMeetByTheirBodiesTop) {
    // The track's body (750, 400)-(1050, 600): its top 48 % is (900, 448) 300 x 96.
    const struct {
        const char* what;
        bool trackGenerated, detGenerated, partBox, detMatched;
        int shift;  // of the first box, across
        int taken;  // 0 by none, 1 the first detection, 2 the second
    } rows[] = {
        {"a detected track and a generated box", false, true, true, false, 0, 1},
        {"both detected", false, false, true, false, 0, 0},
        {"the track keeps no body", false, true, false, false, 0, 0},
        {"the first box is another track's", false, true, true, true, 0, 2},
        {"the first box apart", false, true, true, false, 600, 2},
        // Half over the body's top, 150 across: 0.8 (1 - 225 / E) = 0.637, not above 0.64.
        {"the first box scores below the threshold", false, true, true, false, 150, 2},
        {"a generated track and a box without body", true, false, true, false, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 5);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(2, 900, 500, 300, 200);
        t->generated_flag = r.trackGenerated ? 1 : 0;
        t->part_box.valid = r.partBox ? 1 : 0;
        const int16_t part[4] = {750, 400, 1050, 600};
        std::memcpy(t->part_box.rect, part, sizeof(part));
        t->scale_h = 96;
        mot_det_t* first = c.det(2, 900 + r.shift, 448, 300, 96);
        first->generated = r.detGenerated ? 1 : 0;
        first->matched = r.detMatched ? 1 : 0;
        mot_det_t* second = c.det(2, 900, 448, 300, 96);
        second->generated = first->generated;
        ASSERT_EQ(0, deal_contradiction_generated_or_detection(c.h()));
        EXPECT_EQ(r.taken == 1 ? t : nullptr, first->matched_trk);
        EXPECT_EQ(r.taken == 2 ? t : nullptr, second->matched_trk);
        EXPECT_EQ(r.taken != 0, t->matched == 1);
        if (r.taken) {
            EXPECT_NEAR(0.8f, t->match_score, 1e-4f);
            EXPECT_EQ(1, t->generated_flag);
        }
    }
}

// The appearance stage: features that agree by 0.88 or more, times the size agreement, at least
// `reid_thr`, within 2.5 times the track's box.
TEST(MotAssociation, appearanceStageByFeatureAndSize) {
    const struct {
        const char* what;
        float agreement;
        int updates, dx, detH, detType;
        bool matched;
        int detW = 60;
    } rows[] = {
        {"agreeing features", 0.95f, 1, 0, 150, 1, true},
        {"agreeing features 100 across", 0.95f, 1, 100, 150, 1, true},
        {"features agreeing by 0.87", 0.87f, 1, 0, 150, 1, false},
        {"features agreeing by 0.885", 0.885f, 1, 0, 150, 1, true},
        {"a store never updated", 0.95f, 0, 0, 150, 1, false},
        {"outside the search box", 0.95f, 1, 400, 150, 1, false},
        {"sizes apart", 0.95f, 1, 0, 40, 1, false},
        {"another type", 0.95f, 1, 0, 150, 3, false},
        // The search box ends at x 975: 5 % of a box 100 wide inside it is enough, 4 % is not.
        {"5 % in the search box", 0.95f, 1, 120, 150, 1, true, 100},
        {"4 % in the search box", 0.95f, 1, 121, 150, 1, false, 100},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        mot_reid_store_t store;
        std::memset(&store, 0, sizeof(store));
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(1, 900, 500, 60, 150);
        mot_reid_store_t* own = t->reid;
        t->reid = &store;
        store.update_count = r.updates;
        store.length = 2;
        store.feature[0] = 1.0f;
        const float cosine = 2.0f * r.agreement - 1.0f;
        float f[2] = {cosine, std::sqrt(1.0f - cosine * cosine)};
        mot_det_t* d = c.det(r.detType, 900 + r.dx, 500, r.detW, r.detH);
        d->has_feature = 1;
        d->feature = f;
        d->feature_length = 2;
        ASSERT_EQ(0, reid_associate(c.h()));
        EXPECT_EQ(r.matched, t->matched == 1);
        if (r.matched) {
            // The feature agreement times the size agreement with the track's 60 x 150.
            const float z = std::exp(-1.5f * (std::fabs(60.0f - r.detW) / (60.0f + r.detW) +
                                              std::fabs(150.0f - r.detH) / (150.0f + r.detH)));
            EXPECT_NEAR(r.agreement * z, t->match_score, 1e-3f);
        }
        t->reid = own;
    }
}

// The camera's convert callback for the re-projection: the reference patch around the picture's
// centre stays, every other point moves 27 grid units (about 50 pixels of 1920) to the right; the
// call numbered `fail_at` fails.
namespace ptzshift {
int calls = 0, fail_at = 0;
int32_t shift(void*, void* request) {
    auto* r = static_cast<uint8_t*>(request);
    uint8_t* in = *reinterpret_cast<uint8_t**>(r + 16);
    uint8_t* out = *reinterpret_cast<uint8_t**>(r + 24);
    int16_t pts[4];
    std::memcpy(pts, in + 72, sizeof(pts));
    if (++calls == fail_at) return -3;
    const int16_t ref[4] = {480, 455, 544, 568};
    if (std::memcmp(pts, ref, sizeof(pts)) != 0) {
        pts[0] = static_cast<int16_t>(pts[0] + 27);
        pts[2] = static_cast<int16_t>(pts[2] + 27);
    }
    std::memcpy(out + 72, pts, sizeof(pts));
    return 0;
}
}  // namespace ptzshift

// Moving cameras: every track with two trajectory entries is re-projected to the camera's current
// position, once the core has handed the camera's callback on; a failing conversion stops the
// stage with its code, the tracks before it keeping their new boxes.
TEST(MotAssociation, tracksFollowTheCameraUntilAConversionFails) {
    const struct {
        const char* what;
        bool handle;
        int fail_at;
        int32_t rc;
        int ax, bx;
    } rows[] = {
        {"every conversion succeeds", true, 0, 0, 550, 1050},
        {"the second track's first conversion fails", true, 4, -3, 550, 1000},
        {"a callback without its user handle is not handed on", false, 0, 0, 500, 1000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        ptz_info_t info;
        std::memset(&info, 0, sizeof(info));
        ptzt_info_t module;
        std::memset(&module, 0, sizeof(module));
        module.env = c.env();
        module.ptz_info = &info;
        int token = 0;
        mot_trans_data_cb_t cb{0, ptzshift::shift, r.handle ? &token : nullptr};
        ptzt_info_t* const ownModule = c.h()->ptzt;
        mot_trans_data_cb_t* const ownCb = c.h()->trans_data_cb;
        c.h()->ptzt = &module;
        c.h()->trans_data_cb = &cb;
        mot_ptz_point_t seen[3][2];
        std::memset(seen, 0, sizeof(seen));
        mot_tracker_t* a = c.track(1, 500, 500, 80, 160);
        mot_tracker_t* b = c.track(1, 1000, 500, 80, 160);
        mot_tracker_t* young = c.track(1, 1500, 500, 80, 160);
        const int counts[3] = {2, 2, 1};
        mot_tracker_t* all[3] = {a, b, young};
        mot_ptz_point_t* ownPtz[3];
        for (int k = 0; k < 3; ++k) {
            all[k]->traj_cnt = static_cast<int16_t>(counts[k]);
            ownPtz[k] = all[k]->motion_ptz;
            all[k]->motion_ptz = seen[k];
        }
        ptzshift::calls = 0;
        ptzshift::fail_at = r.fail_at;
        EXPECT_EQ(r.rc, update_ptzt_info(c.h()));
        EXPECT_EQ(r.handle ? 1 : 0, info.ready);
        EXPECT_NEAR(r.ax, a->box[0], 2);
        EXPECT_NEAR(r.bx, b->box[0], 2);
        EXPECT_EQ(1500, young->box[0]);
        EXPECT_EQ(80, a->box[2]);
        c.h()->ptzt = nullptr;  // without the PTZ module the stage leaves the tracks alone
        ptzshift::calls = 0;
        EXPECT_EQ(0, update_ptzt_info(c.h()));
        EXPECT_EQ(0, ptzshift::calls);
        for (int k = 0; k < 3; ++k) all[k]->motion_ptz = ownPtz[k];
        c.h()->ptzt = ownModule;
        c.h()->trans_data_cb = ownCb;
    }
}

// Fast objects: the later of two detections with equal overlap wins; a track of the detection's
// type overlapping it more takes it instead when it is moving or young, and an old still one
// (which its own pass skips in kind (1, 6)) leaves it to nobody; a tracked track with nothing near
// loses its matched source.
TEST(MotAssociation, fastObjectsByOverlap) {
    {
        Core c(1, 1);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(1, 900, 500, 60, 150);
        mot_det_t* left = c.det(1, 840, 500, 60, 150);
        mot_det_t* right = c.det(1, 960, 500, 60, 150);
        ASSERT_EQ(0, post_process_fastmoveobj(c.h()));
        EXPECT_EQ(t, right->matched_trk);
        EXPECT_EQ(nullptr, left->matched_trk);
        EXPECT_EQ(960, t->box[0]);
        EXPECT_GT(t->match_score, 0.15f);
    }
    // A better track that is long-static is not handled in its own turn: only the first
    // track's turn can hand it the detection.
    const struct {
        int age;
        bool moving;
        int taker;  // 0 nobody, 1 the first track, 2 the better one
        bool longStatic = false;
    } rows[] = {{10, false, 2},       {11, false, 0},      {11, true, 2},
                {10, false, 2, true}, {11, true, 2, true}, {11, false, 0, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.age) + (r.moving ? " moving" : " still"));
        Core c(1, 6);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(2, 960, 500, 100, 100);        // IoU with d 42 %
        mot_tracker_t* better = c.track(2, 1010, 500, 100, 100);  // 81 %
        better->moving = r.moving ? 1 : 0;
        better->age = static_cast<uint16_t>(r.age);
        better->static80 = r.longStatic ? 1 : 0;
        mot_det_t* d = c.det(2, 1000, 500, 100, 100);
        ASSERT_EQ(0, post_process_fastmoveobj(c.h()));
        mot_tracker_t* want = r.taker == 0 ? nullptr : (r.taker == 1 ? t : better);
        EXPECT_EQ(want, d->matched_trk);
        EXPECT_EQ(0, t->matched);
        if (r.taker == 2) {
            EXPECT_NEAR(0.81f, better->match_score, 1e-4f);
        }
    }
    {
        Core c(1, 1);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(1, 900, 500, 60, 150);
        mot_det_t* other = c.det(1, 1600, 500, 60, 150);
        t->matched_src = other;
        t->match_frm = 7;
        ASSERT_EQ(0, post_process_fastmoveobj(c.h()));
        EXPECT_EQ(0, t->matched);
        EXPECT_EQ(nullptr, t->matched_src);
        EXPECT_EQ(0, t->match_frm);
    }
    // Non-motor vehicles: 10 % is enough in sub-type 1; a box at most 149 high is grown before
    // it is compared; in kind (1, 6) a track still for 20 frames is left alone.
    const struct {
        const char* what;
        int sub, dx, h;
        bool still20, taken;
    } nmv[] = {
        {"sub-type 1, 10 %", 1, 81, 150, false, true},
        {"sub-type 1, 9 %", 1, 82, 150, false, false},
        {"sub-type 1, 149 high, grown", 1, 90, 149, false, true},
        {"sub-type 1, 150 high, as it is", 1, 90, 150, false, false},
        {"kind (1, 6), on its place", 6, 0, 150, false, true},
        {"kind (1, 6), still for 20 frames", 6, 0, 150, true, false},
    };
    for (const auto& r : nmv) {
        SCOPED_TRACE(r.what);
        Core c(1, r.sub);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(3, 900, 500, 100, r.h);
        t->static20 = r.still20 ? 1 : 0;
        mot_det_t* d = c.det(3, 900 + r.dx, 500, 100, r.h);
        ASSERT_EQ(0, post_process_fastmoveobj(c.h()));
        EXPECT_EQ(r.taken ? t : nullptr, d->matched_trk);
    }
    // Against the direction of travel in y: a non-motor track whose last seen entry lies below
    // its first leaves a detection above that entry; lost entries do not count, the oldest
    // stands in when all later ones are lost; people are not held to their direction.
    const struct {
        const char* what;
        int type, h;
        bool newestLost, taken;
    } travel[] = {
        {"non-motor, detection against its travel", 3, 140, false, false},
        {"non-motor, later entries lost", 3, 140, true, true},
        {"person, detection against its travel", 1, 150, false, true},
    };
    for (const auto& r : travel) {
        SCOPED_TRACE(r.what);
        Core c(1, 1);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(r.type, 900, 450, 100, r.h);
        const int16_t ys[3] = {300, 400, 450};
        t->traj_cnt = 3;
        for (int j = 0; j < 3; ++j) {
            t->traj_points[j][0] = 900;
            t->traj_points[j][1] = ys[j];
            t->traj_lost[j] = (j > 0 && r.newestLost) ? 1 : 0;
        }
        mot_det_t* d = c.det(r.type, 900, 300, 100, r.h);
        ASSERT_EQ(0, post_process_fastmoveobj(c.h()));
        EXPECT_EQ(r.taken ? t : nullptr, d->matched_trk);
    }
    {
        // Kind (1, 6): a vehicle born taller than half the picture is left after 19 frames only
        // while it is less than half the picture high.
        const struct {
            int h;
            bool taken;
        } tall[] = {{540, true}, {539, false}};
        for (const auto& r : tall) {
            SCOPED_TRACE(r.h);
            Core c(1, 6);
            ASSERT_TRUE(c.ok());
            mot_tracker_t* t = c.track(2, 900, 540, 300, r.h);
            t->birth_box[3] = 600;
            t->age = 20;
            mot_det_t* d = c.det(2, 900, 540, 300, r.h);
            ASSERT_EQ(0, post_process_fastmoveobj(c.h()));
            EXPECT_EQ(r.taken ? t : nullptr, d->matched_trk);
        }
    }
    {
        // A better track needs more than 15 % even when the first one found only 15 %.
        Core c(1, 6);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(2, 927, 500, 100, 100);        // IoU with d 15 %
        mot_tracker_t* better = c.track(2, 1072, 500, 100, 100);  // 16 %
        mot_det_t* d = c.det(2, 1000, 500, 100, 100);
        ASSERT_EQ(0, post_process_fastmoveobj(c.h()));
        EXPECT_EQ(better, d->matched_trk);
        EXPECT_EQ(0, t->matched);
    }
}

// Roadside parking: a vehicle whose car body changes size by more than 0.5 (plus 0.1 a frame since
// the body was taken) of the new body's size within 6 frames is marked deleted, the update still
// done; the new body is kept with the track's age. The update's state step then refreshes a
// confirmed track to tracked, so the mark holds for a track not yet confirmed.
TEST(MotTrackLife, aCarBodyThatChangesSizeTooFastEndsTheTrack) {
    const struct {
        const char* what;
        int gap, w, h;
        bool confirmed;
        int state;
    } rows[] = {
        {"the same body", 0, 200, 100, false, MOT_STATE_NEW},
        {"a body 30 % lower", 0, 200, 70, false, MOT_STATE_NEW},
        {"a body 60 % lower", 0, 200, 40, false, MOT_STATE_DELETED},
        {"a body 34 % lower (limit 0.5)", 0, 200, 66, false, MOT_STATE_DELETED},
        {"a body 33 % lower", 0, 200, 67, false, MOT_STATE_NEW},
        {"a body 60 % narrower", 0, 80, 100, false, MOT_STATE_DELETED},
        {"a body 60 % lower 4 frames on (limit 0.9)", 4, 200, 40, false, MOT_STATE_DELETED},
        {"a body 50 % lower 5 frames on (limit 1.0)", 5, 200, 50, false, MOT_STATE_NEW},
        {"a body 80 % lower 6 frames on", 6, 200, 20, false, MOT_STATE_NEW},
        {"a confirmed track, a body 60 % lower", 0, 200, 40, true, MOT_STATE_TRACKED},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 5);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(2, 900, 500, 300, 200);
        t->is_reliable = r.confirmed ? 1 : 0;
        t->state = static_cast<uint8_t>(r.confirmed ? MOT_STATE_TRACKED : MOT_STATE_NEW);
        t->age = 20;
        t->part_box.valid = 1;
        t->part_box.age = static_cast<int16_t>(20 - r.gap);
        const int16_t part[4] = {800, 400, 1000, 500};
        std::memcpy(t->part_box.rect, part, sizeof(part));
        mot_det_t body = bareDet(2, 0, 0, 0, 0);
        const int16_t rect[4] = {800, 400, static_cast<int16_t>(800 + r.w),
                                 static_cast<int16_t>(400 + r.h)};
        mot_det_set_rect(&body, rect);
        mot_fused_cmv_t cmv;
        std::memset(&cmv, 0, sizeof(cmv));
        cmv.body = &body;
        mot_det_t* d = c.det(2, 905, 500, 300, 200);
        d->link_kind = MOT_LINK_CMV;
        d->link = &cmv;
        mot_track_update(c.h(), t, d, 0.7f);
        EXPECT_EQ(r.state, t->state);
        EXPECT_EQ(905, t->box[0]);
        EXPECT_EQ(21, t->age);
        EXPECT_EQ(20, t->part_box.age);
        EXPECT_EQ(0, std::memcmp(rect, t->part_box.rect, sizeof(rect)));
    }
}

// Birth: a detection overlapping a matched track of its type and sub-type by more than the
// threshold (IoU per cent) is not born: 35 for vehicles, 42 for their windows, 30 for non-motor
// vehicles, 23 for people; a track neither matched nor lost does not count.
TEST(MotTrackLife, birthIsRefusedBesideATrackOfTheSameKind) {
    const struct {
        const char* what;
        int type, sub, shift;
        bool matched, lost;
        bool born;
    } rows[] = {
        // 100 x 100 boxes: a shift of 45 gives an IoU of 37 %, 52 of 31 %, 60 of 25 %, 62 of 23 %.
        {"a vehicle at 37 %", 2, 0, 45, true, false, false},
        {"a vehicle at 36 %", 2, 0, 47, true, false, false},
        {"a vehicle at 35 %", 2, 0, 48, true, false, true},
        {"a plate at 92 %", 13, 0, 4, true, false, false},
        {"a plate at 90 %", 13, 0, 5, true, false, true},
        {"a vehicle window at 37 %", 2, 4098, 45, true, false, true},
        {"a rear window at 37 %", 2, 4099, 45, true, false, true},
        {"a vehicle window at 44 %", 2, 4098, 39, true, false, false},
        {"a non-motor vehicle at 31 %", 3, 0, 52, true, false, false},
        {"a person at 25 %", 1, 0, 60, true, false, false},
        {"a person at 23 %", 1, 0, 62, true, false, true},
        {"a vehicle beside a lost track", 2, 0, 45, false, true, false},
        {"a vehicle beside a track neither matched nor lost", 2, 0, 45, false, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(r.type, 500, 500, 100, 100);
        t->sub_type = r.sub;
        t->matched = r.matched ? 1 : 0;
        if (r.lost) t->state = MOT_STATE_LOST;
        mot_det_t* d = c.det(r.type, 500 + r.shift, 500, 100, 100, 0.9f, r.sub);
        c.resetMatrix();
        EXPECT_EQ(r.born ? 1 : 0, generate_new_targets(c.h()));
        EXPECT_EQ(r.born, d->matched_trk != nullptr && d->matched_trk != t);
    }
    // Kind (1, 6) refuses above the IoU threshold, and a box lying in the other by its IoU above
    // a third of it (11 for vehicles); other kinds refuse any box lying in the other.
    const struct {
        int s, shift, trackSide;
        bool born;
    } kinds[] = {
        {6, 48, 100, true}, {6, 47, 100, false}, {6, 0, 300, true},
        {6, 0, 250, false}, {7, 0, 300, false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE("1/" + std::to_string(k.s) + " shift " + std::to_string(k.shift) + " side " +
                     std::to_string(k.trackSide));
        Core c(1, k.s);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(2, 500, 500, k.trackSide, k.trackSide);
        t->matched = 1;
        mot_det_t* d = c.det(2, 500 + k.shift, 500, 100, 100, 0.9f, 0);
        c.resetMatrix();
        EXPECT_EQ(k.born ? 1 : 0, generate_new_targets(c.h()));
        EXPECT_EQ(k.born, d->matched_trk != nullptr && d->matched_trk != t);
    }
    // The thresholds of other kinds and switches: vehicles of sub-type 11 at 50 %, faces of
    // sub-type 4 at 10 % with the high generation rate (else 30 %), plates of the traffic kind
    // at 10 % (else 90 %). A shift of 40 gives 43 %, 30 gives 54 %, 80 gives 11 %.
    const struct {
        const char* what;
        int a, s, type, shift;
        const char* extra;
        bool born;
    } thresholds[] = {
        {"a vehicle of sub-type 11 at 43 %", 1, 11, 2, 40, "", true},
        {"a vehicle of sub-type 11 at 54 %", 1, 11, 2, 30, "", false},
        {"a face of sub-type 4 at 11 %", 1, 4, 6, 80, "", true},
        {"a face of sub-type 4 at 11 %, high generation rate", 1, 4, 6, 80,
         "\"HighGenerationRate\": true", false},
        {"a plate of the traffic kind at 11 %", 3, 6, 13, 80, "", false},
        {"a plate at 11 %", 1, 7, 13, 80, "", true},
    };
    for (const auto& k : thresholds) {
        SCOPED_TRACE(k.what);
        Core c(k.a, k.s, k.extra);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(k.type, 500, 500, 100, 100);
        t->matched = 1;
        mot_det_t* d = c.det(k.type, 500 + k.shift, 500, 100, 100, 0.9f, 0);
        c.resetMatrix();
        EXPECT_EQ(k.born ? 1 : 0, generate_new_targets(c.h()));
        EXPECT_EQ(k.born, d->matched_trk != nullptr && d->matched_trk != t);
    }
    // A box lying 99 % in a larger track is refused though its IoU is small; 98 % is born.
    for (const int shift : {101, 102}) {
        SCOPED_TRACE(shift);
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(2, 500, 500, 300, 300);
        t->matched = 1;
        mot_det_t* d = c.det(2, 500 + shift, 500, 100, 100, 0.9f, 0);
        int16_t ov[3];
        MOT_BoxOverlapRatios(d->box, t->box, ov);
        ASSERT_EQ(shift == 101 ? 99 : 98, ov[0]);
        ASSERT_LT(ov[2], 35);
        c.resetMatrix();
        EXPECT_EQ(shift == 101 ? 0 : 1, generate_new_targets(c.h()));
    }
}

// What a kind gives a track at birth: sub-type 100 confirms a detection scored above
// `birth_score_thr` (0.8), sub-type 1 every non-motor vehicle, sub-type 15 a plate when the
// vehicle matching way is 4098; kind (2, 8) lets every type but 0, 1, 4, 6, 15 and 16 become
// long-static. A plate starts with the plate status 1.
TEST(MotTrackLife, birthGivesTheKindsConfirmationAndLongStaticLeave) {
    const struct {
        int a, s, type;
        float conf;
        bool reliable, longStatic;
        int wayofMatch;  // `wayof_match_cmvsectype`
    } rows[] = {
        {1, 100, 1, 0.81f, true, false, 0},   {1, 100, 1, 0.8f, false, false, 0},
        {1, 1, 3, 0.5f, true, false, 0},      {1, 1, 1, 0.9f, false, false, 0},
        {2, 8, 2, 0.9f, false, true, 0},      {2, 8, 1, 0.9f, false, false, 0},
        {2, 8, 15, 0.9f, false, false, 0},    {2, 8, 16, 0.9f, false, false, 0},
        {2, 8, 17, 0.9f, false, true, 0},     {2, 8, 6, 0.9f, false, false, 0},
        {2, 8, 4, 0.9f, false, false, 0},     {2, 8, 3, 0.9f, false, true, 0},
        {1, 15, 13, 0.9f, true, false, 4098}, {1, 15, 13, 0.9f, false, false, 4097},
        {1, 7, 13, 0.9f, false, false, 4098},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + "/" + std::to_string(r.s) + " type " +
                     std::to_string(r.type) + " score " + std::to_string(r.conf));
        Core c(r.a, r.s);
        ASSERT_TRUE(c.ok());
        c.env()->wayof_match_cmvsectype = r.wayofMatch;
        mot_det_t* d = c.det(r.type, 500, 500, 100, 100, r.conf);
        c.resetMatrix();
        ASSERT_EQ(1, generate_new_targets(c.h()));
        mot_tracker_t* t = d->matched_trk;
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(r.reliable, t->is_reliable == 1);
        EXPECT_EQ(r.longStatic, t->long_static_ok == 1);
        if (r.type == 13) {
            EXPECT_EQ(1, t->plate_status);
        }
    }
}

// A plate track updated with a reading-less plate marks its plate unseen; the plate's edge value
// is taken either way.
TEST(MotTrackLife, aPlateWithoutReadingIsMarkedUnseen) {
    Core c(1, 7);
    ASSERT_TRUE(c.ok());
    mot_tracker_t* t = c.track(13, 900, 500, 80, 30);
    t->plate_seen = 1;
    mot_det_t* d = c.det(13, 902, 500, 80, 30);
    d->plate_edge = 17;
    mot_track_update(c.h(), t, d, 0.8f);
    EXPECT_EQ(0, t->plate_seen);
    EXPECT_EQ(17, t->plate_edge);
    EXPECT_EQ(t, d->matched_trk);
}

// A matched detection's feature is blended into the track's: a tenth of the new one for a body,
// a fifth for a face; the first feature is taken whole.
TEST(MotTrackLife, theTracksFeatureFollowsItsDetections) {
    for (const int type : {1, 6}) {
        SCOPED_TRACE(type);
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(type, 900, 500, 60, 150);
        ASSERT_NE(nullptr, t);
        mot_reid_store_t store;
        std::memset(&store, 0, sizeof(store));
        t->reid = &store;
        float f[2] = {1.0f, 0.0f};
        mot_det_t* d = c.det(type, 902, 500, 60, 150);
        d->has_feature = 1;
        d->feature = f;
        d->feature_length = 2;
        store.last_similarity = 0.5f;
        mot_track_update(c.h(), t, d, 0.8f);
        EXPECT_EQ(1, store.update_count);
        EXPECT_FLOAT_EQ(0.5f, store.prev_similarity);  // the similarity before this one
        EXPECT_FLOAT_EQ(1.0f, store.feature[0]);
        float g[2] = {0.0f, 1.0f};
        mot_det_t* e = c.det(type, 904, 500, 60, 150);
        e->has_feature = 1;
        e->feature = g;
        e->feature_length = 2;
        mot_track_update(c.h(), t, e, 0.8f);
        const float rate = type == 6 ? 0.2f : 0.1f;
        EXPECT_EQ(2, store.update_count);
        EXPECT_FLOAT_EQ(1.0f - rate, store.feature[0]);
        EXPECT_FLOAT_EQ(rate, store.feature[1]);
        t->reid = nullptr;
    }
}

// With the abnormal-trajectory check a person whose 5 newest direction values (the agreement of
// its recent and earlier motion, in hundredths) all lie below -80 goes; so does one whose 6 newest
// values are 0 with an earlier motion of 11 pixels or more.
TEST(MotTrackLife, abnormalTrajectoriesEndTheTrack) {
    const struct {
        const char* what;
        bool on;
        int type, n, dir, reversing, early;
        bool deleted;
    } rows[] = {
        {"turning back for 5 entries", true, 1, 8, -90, 5, 0, true},
        {"turning back for 4 entries", true, 1, 8, -90, 4, 0, false},
        {"turning back by -80", true, 1, 8, -80, 5, 0, false},
        {"turning back, the check off", false, 1, 8, -90, 5, 0, false},
        {"turning back, a vehicle", true, 2, 8, -90, 5, 0, false},
        {"standing after moving 11 pixels", true, 1, 8, 0, 6, 11, true},
        {"standing after moving 10 pixels", true, 1, 8, 0, 6, 10, false},
        {"standing for 5 entries only", true, 1, 8, 0, 5, 11, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        c.env()->switch_abntraj_func = r.on ? 1 : 0;
        mot_tracker_t* t = c.track(r.type, 900, 500, 60, 150);
        t->traj_cnt = static_cast<int16_t>(r.n);
        for (int i = 0; i < r.n; ++i) {
            const bool last = i >= r.n - r.reversing;
            t->traj_dir[i] = static_cast<int16_t>(last ? r.dir : 50);
            t->traj_vec_early[i][0] = static_cast<int16_t>(last ? r.early : 0);
            t->traj_vec_early[i][1] = 0;
        }
        ASSERT_EQ(0, del_invalid_objects(c.h()));
        EXPECT_EQ(r.deleted, t->state == MOT_STATE_DELETED);
    }
    // A box taller than half the picture is not judged.
    for (const int h : {540, 541}) {
        SCOPED_TRACE(h);
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        c.env()->switch_abntraj_func = 1;
        mot_tracker_t* t = c.track(1, 900, 500, 60, h);
        t->traj_cnt = 8;
        for (int i = 0; i < 8; ++i) t->traj_dir[i] = static_cast<int16_t>(i >= 3 ? -90 : 50);
        ASSERT_EQ(0, del_invalid_objects(c.h()));
        EXPECT_EQ(h == 540, t->state == MOT_STATE_DELETED);
    }
    // A person with a merge record is judged only while its main part's heights run from a
    // fifth of the largest back to within 1.5 times the smallest; it goes with both parts.
    const struct {
        int hMax, hLast;
        bool deleted;
    } merges[] = {{500, 150, true}, {490, 150, false}, {500, 151, false}};
    for (const auto& m : merges) {
        SCOPED_TRACE(std::to_string(m.hMax) + " " + std::to_string(m.hLast));
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        c.env()->switch_abntraj_func = 1;
        mot_tracker_t* t = c.track(1, 900, 500, 60, 150);
        mot_tracker_t* face = c.track(6, 900, 440, 20, 20);
        ASSERT_TRUE(t && face);
        t->traj_cnt = 8;
        for (int i = 0; i < 8; ++i) t->traj_dir[i] = static_cast<int16_t>(i >= 3 ? -90 : 50);
        mot_merge_info_t mi;
        std::memset(&mi, 0, sizeof(mi));
        mi.major = t;
        mi.minor = face;
        mi.h_max = static_cast<int16_t>(m.hMax);
        mi.h_min = 100;
        mi.h_last = static_cast<int16_t>(m.hLast);
        t->merge_info = &mi;
        ASSERT_EQ(0, del_invalid_objects(c.h()));
        EXPECT_EQ(m.deleted, t->state == MOT_STATE_DELETED);
        EXPECT_EQ(m.deleted, face->state == MOT_STATE_DELETED);
        t->merge_info = nullptr;
    }
}

// A lost face that the border pass ends at the bottom edge takes its merge's major part along
// once it is 6 frames old; at another edge, or younger, the major part stays.
TEST(MotTrackLife, aFaceLostAtTheBottomTakesItsBodyAlong) {
    const struct {
        const char* what;
        int cx, cy, age;
        bool majorGone;
    } rows[] = {
        {"at the bottom, 6 frames old", 900, 1060, 6, true},
        {"at the bottom, 5 frames old", 900, 1060, 5, false},
        {"at the left edge, its bottom 30 pixels above the picture's", 10, 1030, 6, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        mot_tracker_t* face = c.track(6, r.cx, r.cy, 40, 40);
        mot_tracker_t* body = c.track(1, r.cx, r.cy - 200, 80, 200);
        ASSERT_TRUE(face && body);
        face->state = MOT_STATE_LOST;
        face->matched = 0;
        face->age = static_cast<uint16_t>(r.age);
        face->lostFrmNum = 8;  // its lost threshold: near where it was born, outside mode 4
        mot_merge_info_t mi;
        std::memset(&mi, 0, sizeof(mi));
        mi.major = body;
        mi.minor = face;
        face->merge_info = &mi;
        ASSERT_EQ(0, delete_invalid_trackers(c.h()));
        EXPECT_EQ(MOT_STATE_DELETED, face->state);
        EXPECT_EQ(r.majorGone, body->state == MOT_STATE_DELETED);
        face->merge_info = nullptr;
    }
}

// An update takes the detection's crowding, clears the lost counters and, for a track with a
// correlation tracker, marks it matched (8) with no lost frames.
TEST(MotTrackLife, anUpdateClearsTheLostCountsAndTakesTheCrowding) {
    Core c(1, 7);
    ASSERT_TRUE(c.ok());
    mot_tracker_t* t = c.track(2, 900, 500, 200, 150);
    ASSERT_NE(nullptr, t);
    int dummy = 0;
    t->sot_handle = reinterpret_cast<sot_tracker_t*>(&dummy);
    t->obj_state = 16;
    t->obj_state_lost = 3;
    t->m_lost_frame_num = 4;
    t->moss_pro_num = 2;
    t->lostFrmNum = 5;
    t->activeTrackFrmNum = 6;
    t->dissociateFrames = 7;
    mot_det_t* d = c.det(2, 910, 505, 200, 150);
    d->max_cover_self = 11;
    d->max_cover_other = 22;
    d->max_iou = 33;
    mot_track_update(c.h(), t, d, 0.7f);
    EXPECT_EQ(11, t->crowding[0]);
    EXPECT_EQ(22, t->crowding[1]);
    EXPECT_EQ(33, t->crowding[2]);
    EXPECT_EQ(8, t->obj_state);
    EXPECT_EQ(0, t->obj_state_lost);
    EXPECT_EQ(0, t->m_lost_frame_num);
    EXPECT_EQ(0, t->moss_pro_num);
    EXPECT_EQ(0, t->lostFrmNum);
    EXPECT_EQ(0, t->activeTrackFrmNum);
    EXPECT_EQ(0, t->dissociateFrames);
    EXPECT_FLOAT_EQ(0.7f, t->match_score);
    EXPECT_EQ(910, t->box[0]);
    EXPECT_EQ(910, t->det_box[0]);
    EXPECT_EQ(1, d->matched);
    EXPECT_EQ(t, d->matched_trk);
    t->sot_handle = nullptr;
}

// The state after an update, with the default three association frames: confirmation on the
// third match, or with the skip-frame switch once the track is three frames old (twice when both
// hold, so the previous state reads 2); with the initial-object output an unconfirmed track reads
// new and already has its identity. A small person of the structured-data mode is confirmed on
// its first match.
TEST(MotTrackLife, theStateAfterAnUpdateFollowsTheSwitches) {
    const struct {
        const char* what;
        int mode, init, skip, matchFrm, age, state, side;
        bool reliableBefore;
        int wantState, wantPrev;
        bool reliable, identity;
    } rows[] = {
        {"matched twice", 0, 0, 0, 2, 2, 1, 100, false, 1, 0, false, false},
        {"matched three times", 0, 0, 0, 3, 3, 1, 100, false, 2, 1, true, true},
        {"matched three times, skip frames", 0, 0, 1, 3, 3, 1, 100, false, 2, 2, true, true},
        {"matched three times in two frames' age, skip frames", 0, 0, 1, 3, 2, 1, 100, false, 2, 1,
         true, true},
        {"matched once, three frames old, skip frames", 0, 0, 1, 1, 3, 1, 100, false, 2, 1, true,
         true},
        {"matched once, three frames old", 0, 0, 0, 1, 3, 1, 100, false, 1, 0, false, false},
        {"initial objects, matched once", 0, 1, 0, 1, 1, 1, 100, false, 1, 1, false, true},
        {"initial objects, matched once, two frames old, skip frames", 0, 1, 1, 1, 2, 1, 100, false,
         1, 1, false, true},
        {"initial objects, matched once, three frames old, skip frames", 0, 1, 1, 1, 3, 1, 100,
         false, 2, 1, true, true},
        {"confirmed", 0, 0, 0, 5, 5, 2, 100, true, 4, 2, true, true},
        {"a person of side 44 in mode 4", 4, 0, 0, 1, 1, 1, 44, false, 2, 1, true, true},
        {"a person of side 45 in mode 4", 4, 0, 0, 1, 1, 1, 45, false, 1, 0, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 7);
        ASSERT_TRUE(c.ok());
        ASSERT_EQ(3, c.env()->assocaition_frame_num);
        c.env()->system_running_mode = static_cast<uint8_t>(r.mode);
        c.env()->enable_output_init_obj = static_cast<uint8_t>(r.init);
        c.env()->switch_pr_skip_frame = static_cast<uint8_t>(r.skip);
        mot_tracker_t* t = c.track(1, 900, 500, r.side, 150);
        ASSERT_NE(nullptr, t);
        t->is_reliable = r.reliableBefore ? 1 : 0;
        t->state = static_cast<uint8_t>(r.state);
        t->prev_state = 0;
        t->match_frm = static_cast<uint16_t>(r.matchFrm);
        t->age = static_cast<uint16_t>(r.age);
        t->track_id = -2;
        t->id_wanted = 1;
        mot_track_refresh_state(c.h(), t);
        EXPECT_EQ(r.wantState, t->state);
        EXPECT_EQ(r.wantPrev, t->prev_state);
        EXPECT_EQ(r.reliable, t->is_reliable == 1);
        EXPECT_EQ(r.identity, t->track_id > 0) << t->track_id;
    }
}

// Which detections birth skips or lets through, beside one track 45 pixels away (IoU 37 %, above
// every threshold met here): paired detections and those marked -1 are skipped (the latter born
// with the disable-overlap flag, as are refused ones); a marked non-motor vehicle is born without
// the test; in the traffic kind only confirmed tracks block, a vehicle detection by a track that
// is matched or has a source, another by one matched, lost or without a source; in mode 4 a
// person of sub-type 5 is born beside a track whose last size is 34 pixels or less.
TEST(MotTrackLife, birthSkipsAndPassesByMarksKindsAndSwitches) {
    enum Src { NONE, WITH };
    const struct {
        const char* what;
        int a, s, mode, type, sub;
        bool track, reliable, matched;
        Src src;
        int lastSize;  // the track's last trajectory size, 0: none
        bool paired;
        int mark, disable;
        bool born;
    } rows[] = {
        // clang-format off
        {"a detection paired in the matrix", 1, 7, 0, 2, 0, false, true, true, NONE, 0, true, 0, 0, false},
        {"a detection marked -1", 1, 7, 0, 1, 0, false, true, true, NONE, 0, false, -1, 0, false},
        {"a detection marked -1, overlap disabled", 1, 7, 0, 1, 0, false, true, true, NONE, 0, false, -1, 1, true},
        {"a marked non-motor vehicle", 1, 7, 0, 3, 0, true, true, true, NONE, 0, false, 1, 0, true},
        {"an unmarked non-motor vehicle", 1, 7, 0, 3, 0, true, true, true, NONE, 0, false, 0, 0, false},
        {"a refused vehicle, overlap disabled", 1, 7, 0, 2, 0, true, true, true, NONE, 0, false, 0, 1, true},
        {"a plate beside an unconfirmed plate, traffic", 3, 6, 0, 13, 0, true, false, true, NONE, 0, false, 0, 0, true},
        {"a plate beside a confirmed plate, traffic", 3, 6, 0, 13, 0, true, true, true, NONE, 0, false, 0, 0, false},
        {"a vehicle beside an unmatched vehicle with a source, traffic", 3, 6, 0, 2, 0, true, true, false, WITH, 0, false, 0, 0, false},
        {"a vehicle beside an unmatched vehicle without one, traffic", 3, 6, 0, 2, 0, true, true, false, NONE, 0, false, 0, 0, true},
        {"a plate beside an unmatched plate without a source, traffic", 3, 6, 0, 13, 0, true, true, false, NONE, 0, false, 0, 0, false},
        {"a plate beside an unmatched plate with one, traffic", 3, 6, 0, 13, 0, true, true, false, WITH, 0, false, 0, 0, true},
        {"a person beside one last 34 wide, mode 4", 1, 7, 4, 1, 5, true, true, true, NONE, 34, false, 0, 0, true},
        {"a person beside one last 35 wide, mode 4", 1, 7, 4, 1, 5, true, true, true, NONE, 35, false, 0, 0, false},
        // clang-format on
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(r.a, r.s);
        ASSERT_TRUE(c.ok());
        c.env()->system_running_mode = static_cast<uint8_t>(r.mode);
        c.env()->disable_overlap_flag = static_cast<uint8_t>(r.disable);
        mot_det_t source;
        std::memset(&source, 0, sizeof(source));
        mot_tracker_t* t = nullptr;
        if (r.track) {
            t = c.track(r.type, 500, 500, 100, 100);
            ASSERT_NE(nullptr, t);
            t->sub_type = r.sub;
            t->is_reliable = r.reliable ? 1 : 0;
            t->matched = r.matched ? 1 : 0;
            t->matched_src = r.src == WITH ? &source : nullptr;
            if (r.lastSize != 0) {
                t->traj_cnt = 1;
                t->traj_sizes[0][0] = static_cast<int16_t>(r.lastSize);
                t->traj_sizes[0][1] = 100;
            }
        }
        mot_det_t* d = c.det(r.type, 545, 500, 100, 100, 0.9f, r.sub);
        d->face_pair_mark = static_cast<int8_t>(r.mark);
        c.resetMatrix();
        if (r.paired) c.h()->ops->matrix->row_match[0] = 1;
        EXPECT_EQ(r.born ? 1 : 0, generate_new_targets(c.h()));
        EXPECT_EQ(r.born, d->matched_trk != nullptr && d->matched_trk != t);
        if (t) t->matched_src = nullptr;
    }
}

// A face born marks the next detection of the same caller's object for birth without the overlap
// test; a detection of another object is not marked.
TEST(MotTrackLife, aFaceBornMarksTheNextDetectionOfItsObject) {
    Core c(1, 7);
    ASSERT_TRUE(c.ok());
    int objectA = 0, objectB = 0;
    mot_det_t* face = c.det(6, 500, 400, 40, 40);
    mot_det_t* body = c.det(1, 500, 500, 80, 200);
    mot_det_t* other = c.det(1, 900, 500, 80, 200);
    face->userdata = &objectA;
    body->userdata = &objectA;
    other->userdata = &objectB;
    c.resetMatrix();
    EXPECT_EQ(3, generate_new_targets(c.h()));
    EXPECT_EQ(1, body->face_pair_mark);
    EXPECT_EQ(0, other->face_pair_mark);
}

// Sub-type 1 with the extended static loss: a still, sheltered track lost for a second frame or
// more is not counted lost for that frame; without shelter, stillness or the switch, or lost for
// its first frame, it is.
TEST(MotTrackLife, aStillShelteredTrackLosesNoFrame) {
    const struct {
        bool extend;
        int shelter, lostBefore, still, lostAfter;
    } rows[] = {{true, 1, 1, 1, 1}, {true, 1, 0, 1, 1}, {true, 0, 1, 1, 2},
                {true, 1, 1, 0, 2}, {true, 1, 3, 1, 3}, {false, 1, 1, 1, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.extend) + " " + std::to_string(r.shelter) + " " +
                     std::to_string(r.lostBefore) + " " + std::to_string(r.still));
        Core c(1, 1, r.extend ? "\"EnableExtendStaticLossFrame\": true" : "");
        ASSERT_TRUE(c.ok());
        mot_tracker_t* t = c.track(2, 900, 500, 200, 150);
        ASSERT_NE(nullptr, t);
        t->state = r.lostBefore > 0 ? MOT_STATE_LOST : MOT_STATE_TRACKED;
        t->matched = 0;
        t->lostFrmNum = static_cast<uint16_t>(r.lostBefore);
        t->shelter_code = static_cast<int16_t>(r.shelter);
        t->static20 = static_cast<uint8_t>(r.still);
        ASSERT_EQ(0, update_tracklets_info(c.h()));
        EXPECT_EQ(MOT_STATE_LOST, t->state);
        EXPECT_EQ(r.lostAfter, t->lostFrmNum);
    }
}

}  // namespace
}  // namespace zvmot
