// The MOT core: its commands and the frame pipeline's picture checks and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/src/mot_sot.h"
#include "plugins/ivs/tracker/test/mot_scene.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {
namespace {

using mottest::Det;
using mottest::TempDir;

// A core of its own, created the way the combined tracker creates it.
class Core {
public:
    Core(int alg_type, int sub_type, int W = 1920, int H = 1080, const std::string& extra = "",
         int trk = 50, int fps100 = 2500) {
        cfg_ = dir_.write("mot_init_config.json",
                          "{\"common\": {\"AlgorithomType\": " + std::to_string(alg_type) +
                              ", \"AlgorithmSubType\": " + std::to_string(sub_type) +
                              ", \"EnableFuse\": false, \"EnableRelation\": false" +
                              (extra.empty() ? "" : ", " + extra) + "}}");
        std::memset(&pic_, 0, sizeof(pic_));
        pic_.width = W;
        pic_.height = H;
        pic_.fps = fps100;
        std::memset(&c_, 0, sizeof(c_));
        c_.max_det_obj_num = 50;
        c_.max_trk_obj_num = static_cast<uint32_t>(trk);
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
    }
    ~Core() {
        if (h_) MOT_Release(h_);
    }
    mot_handle_t* h() { return h_; }
    mot_enviro_t* env() { return h_->enviro; }
    int32_t frame(const std::vector<Det>& dets, mot_output_t** out = nullptr, int type = 1,
                  const mot_mov_input_t* mov = nullptr) {
        items_.assign(dets.size(), mot_det_item_t{});
        for (size_t i = 0; i < dets.size(); ++i) {
            items_[i].type = type;
            items_[i].rect[0] = static_cast<int16_t>(dets[i].box.x0);
            items_[i].rect[1] = static_cast<int16_t>(dets[i].box.y0);
            items_[i].rect[2] = static_cast<int16_t>(dets[i].box.x1);
            items_[i].rect[3] = static_cast<int16_t>(dets[i].box.y1);
            items_[i].conf = dets[i].score;
            items_[i].ud = reinterpret_cast<void*>(i + 1);
        }
        pic_.index = static_cast<uint32_t>(n_++);
        mot_input_t in;
        std::memset(&in, 0, sizeof(in));
        in.image = &pic_;
        in.obj_info = items_.data();
        in.obj_info_num = static_cast<int32_t>(items_.size());
        in.mov_input = mov;
        mot_multifused_process_t p;
        std::memset(&p, 0, sizeof(p));
        p.ot_input = &in;
        int32_t rc = MOT_Control(h_, ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &p);
        if (out) *out = p.ot_output;
        return rc;
    }
    int live() {
        int n = 0;
        MOT_FOR_EACH_TRACK(h_->trackerlets, t) {
            (void)t;
            ++n;
        }
        return n;
    }
    zvivs_pic_v2_t pic_;

private:
    TempDir dir_;
    std::string cfg_;
    zvivs_alg_mot_create_t c_;
    std::vector<uint8_t> block_;
    mot_handle_t* h_ = nullptr;
    std::vector<mot_det_item_t> items_;
    int n_ = 0;
};

Det person(float x, float y, float w = 50, float h = 120, float s = 0.9f) {
    return {{x, y, x + w, y + h}, s, 1};
}

const mot_output_obj_t* find(const mot_output_t* out, int id) {
    for (int i = 0; out && i < out->obj_trk_num; ++i)
        if (out->obj_trk[i].major_obj && out->obj_trk[i].major_obj->obj_id == id)
            return out->obj_trk[i].major_obj;
    return nullptr;
}

// The motion input of a frame: with motion detection on, a frame without it is refused
// (-1002); a foreground marked invalid measures nothing; the foreground share of each track is
// measured in the long-static kind (2, 8) only, from a mask of its own size.
TEST(MotCore, theMotionInputFeedsTheForegroundShareOfTheLongStaticKind) {
    const int32_t mw = 192, mh = 108;
    std::vector<uint8_t> mask(static_cast<size_t>(mw) * mh, 255);
    zvivs_pic_v2_t fg;
    std::memset(&fg, 0, sizeof(fg));
    fg.width = mw;
    fg.height = mh;
    fg.stride = mw;
    fg.buffer_addr1.addr1 = mask.data();
    const struct {
        int alg, sub, invalid;
        float ratio;
    } rows[] = {{2, 8, 0, 1.0f}, {2, 8, 1, 0.0f}, {1, 7, 0, 0.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.alg) + "," + std::to_string(r.sub) + " invalid " +
                     std::to_string(r.invalid));
        Core c(r.alg, r.sub, 1920, 1080, "\"EnableMD\": true");
        ASSERT_EQ(1, c.env()->enable_md);
        EXPECT_EQ(MOT_RET_INVALID_PRM, c.frame({person(500, 400)}, nullptr, 1, nullptr));
        mot_mov_input_t mov;
        std::memset(&mov, 0, sizeof(mov));
        mov.fg_image = &fg;
        mov.is_invalid = r.invalid;
        int tracks = 0;
        for (int f = 0; f < 4; ++f) ASSERT_EQ(0, c.frame({person(500, 400)}, nullptr, 1, &mov));
        MOT_FOR_EACH_TRACK(c.h()->trackerlets, t) {
            EXPECT_FLOAT_EQ(r.ratio, t->fg_ratio);
            ++tracks;
        }
        EXPECT_EQ(1, tracks);
    }
}

TEST(MotCore, confirmationOnTheThirdMatchThenLostThenDeleted) {
    Core c(1, 7);
    mot_output_t* out = nullptr;
    ASSERT_EQ(0, c.frame({person(500, 400)}, &out));
    EXPECT_EQ(nullptr, find(out, 1));
    ASSERT_EQ(0, c.frame({person(502, 400)}, &out));
    EXPECT_EQ(nullptr, find(out, 1));
    ASSERT_EQ(0, c.frame({person(504, 400)}, &out));
    const mot_output_obj_t* o = find(out, 1);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(MOT_OUT_STATE_CONFIRMED, o->state);
    EXPECT_EQ(reinterpret_cast<void*>(1), o->userdata);
    EXPECT_EQ(3, o->trk_len);
    ASSERT_EQ(0, c.frame({person(506, 400)}, &out));
    EXPECT_EQ(MOT_OUT_STATE_TRACKED, find(out, 1)->state);
    // A pedestrian outside running mode 4 may be lost for 12 frames: lost count 13 is the last
    // kept.
    for (int k = 1; k <= 13; ++k) {
        ASSERT_EQ(0, c.frame({}, &out));
        o = find(out, 1);
        ASSERT_NE(nullptr, o) << k;
        EXPECT_EQ(MOT_OUT_STATE_LOST, o->state);
        EXPECT_EQ(1, o->is_invalid);
        EXPECT_EQ(0, o->rect[0] | o->rect[1] | o->rect[2] | o->rect[3]);  // output mode 0
        EXPECT_EQ(nullptr, o->userdata);
    }
    ASSERT_EQ(0, c.frame({}, &out));
    o = find(out, 1);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(MOT_OUT_STATE_DELETED, o->state);
    ASSERT_EQ(0, c.frame({}, &out));
    EXPECT_EQ(nullptr, find(out, 1));
    EXPECT_EQ(0, c.live());
}

// How long a track is held unmatched (running mode 0): a person 12 frames whatever the
// configuration, a vehicle the configured frames scaled by the frame rate. (Members of the
// configuration, frame rate times 100, object type, the last lost count kept.)
TEST(MotCore, aLostTrackIsHeldForTheFramesOfItsType) {
    const struct {
        const char* extra;
        int fps100, type, held;
    } cases[] = {
        {"", 2500, 1, 13},
        {"\"MaxLostFrmNum\": 40", 2500, 1, 13},
        {"", 2500, 2, 25},                       // the built-in 24
        {"\"MaxLostFrmNum\": 5", 2500, 2, 6},    // a shorter one
        {"\"MaxLostFrmNum\": 40", 2500, 2, 41},  // a longer one
        {"", 500, 2, 11},                        // 24 at 5 frames a second: 10
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.extra) + " at " + std::to_string(k.fps100) + " type " +
                     std::to_string(k.type));
        Core c(1, 7, 1920, 1080, k.extra, 50, k.fps100);
        mot_output_t* out = nullptr;
        for (int f = 0; f < 4; ++f)
            ASSERT_EQ(0, c.frame({person(500 + 2.0f * f, 400)}, &out, k.type));
        ASSERT_NE(nullptr, find(out, 1));
        for (int lost = 1; lost <= k.held; ++lost) {
            ASSERT_EQ(0, c.frame({}, &out));
            const mot_output_obj_t* o = find(out, 1);
            ASSERT_NE(nullptr, o) << lost;
            ASSERT_EQ(MOT_OUT_STATE_LOST, o->state) << lost;
        }
        ASSERT_EQ(0, c.frame({}, &out));
        ASSERT_NE(nullptr, find(out, 1));
        EXPECT_EQ(MOT_OUT_STATE_DELETED, find(out, 1)->state);
    }
}

// A walker whose detector misses one frame, in the kinds whose motion comes from the filter: the
// box-overlap kind (1, 100) and the generic kind (2, 7). The track found again starts its filter
// afresh on the box it is found with (no velocity in the state), its displacement is the step
// from the box it held in the missed frame to that box, and the walker keeps one identity.
TEST(MotCore, aWalkerFoundAgainRestartsItsFilterAndKeepsItsIdentity) {
    for (const auto& [alg, sub] : {std::pair<int, int>{1, 100}, {2, 7}}) {
        SCOPED_TRACE(std::to_string(alg) + "," + std::to_string(sub));
        Core c(alg, sub);
        mot_output_t* out = nullptr;
        std::set<int> ids;
        int refinds = 0;
        int16_t missedBox[2] = {0, 0};
        for (int f = 0; f < 30; ++f) {
            const bool seen = f != 12;
            ASSERT_EQ(0, c.frame(seen ? std::vector<Det>{person(300 + 6.0f * f, 400)}
                                      : std::vector<Det>{},
                                 &out));
            for (int i = 0; out && i < out->obj_trk_num; ++i) {
                const mot_output_obj_t* o = out->obj_trk[i].major_obj;
                if (o && !o->is_invalid && o->type == 1) ids.insert(o->obj_id);
            }
            MOT_FOR_EACH_TRACK(c.h()->trackerlets, t) {
                if (!seen) {
                    missedBox[0] = t->box[0];
                    missedBox[1] = t->box[1];
                } else if (t->matched && t->match_frm == 1 && t->age > 1) {
                    const mot_matrix_t* x = t->kalman->x_pred;
                    EXPECT_FLOAT_EQ(t->box[0], x->data[0][0]);
                    EXPECT_FLOAT_EQ(t->box[1], x->data[1][0]);
                    EXPECT_EQ(0.0f, x->data[4][0]);
                    EXPECT_EQ(t->box[0] - missedBox[0], t->vel_x);
                    EXPECT_EQ(t->box[1] - missedBox[1], t->vel_y);
                    EXPECT_EQ(13, f);
                    ++refinds;
                }
            }
        }
        EXPECT_EQ(1u, ids.size());
        EXPECT_EQ(1, refinds);
    }
}

// The gate a detection's centre must pass to be paired with a track: within a window of the
// detection's own width and height around the predicted centre, times 0.618 for a track already
// matched in the frame or one standing unmatched after 20 entries, and times (0.5, 0.3) for a
// matched track low at the bottom of the picture. People get the same window as any other type.
TEST(MotAssociation, theGateIsTheDetectionsSizeTimesTheTracksFactors) {
    Core c(1, 7);
    const struct {
        const char* what;
        int type;
        bool matched, still;
        int16_t cy;
        float fw, fh;
    } rows[] = {
        {"a fresh person", 1, false, false, 400, 1.0f, 1.0f},
        {"a fresh vehicle", 2, false, false, 400, 1.0f, 1.0f},
        {"a person standing for 20 entries", 1, false, true, 400, 0.618f, 0.618f},
        {"a matched person", 1, true, false, 400, 0.618f, 0.618f},
        {"a matched person low in the picture", 1, true, false, 1030, 0.5f, 0.3f},
        // its bottom at 1055, not below 0.98 of the picture's 1080 rows
        {"a matched person just above the bottom band", 1, true, false, 1005, 0.618f, 0.618f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        mot_tracker_t t;
        std::memset(&t, 0, sizeof(t));
        t.type = r.type;
        t.matched = r.matched ? 1 : 0;
        t.cur_move = r.still ? 0 : 1;
        t.traj_cnt = r.still ? 21 : 3;
        t.box[0] = 900;
        t.box[1] = r.cy;
        t.box[2] = 60;
        t.box[3] = 100;
        mot_det_t d;
        std::memset(&d, 0, sizeof(d));
        d.type = r.type;
        d.box[2] = 60;
        d.box[3] = 150;
        const int gx = static_cast<int>(r.fw * 60), gy = static_cast<int>(r.fh * 150);
        const struct {
            int dx, dy;
            bool pass;
        } at[] = {{gx, 0, true}, {gx + 1, 0, false}, {-gx, 0, true},
                  {0, gy, true}, {0, gy + 1, false}, {0, -gy - 1, false}};
        for (const auto& a : at) {
            d.box[0] = static_cast<int16_t>(900 + a.dx);
            d.box[1] = static_cast<int16_t>(r.cy + a.dy);
            EXPECT_EQ(a.pass, mot_track_gate(c.env(), &d, &t)) << a.dx << "/" << a.dy;
        }
    }
}

// At 10 frames a second a walker moves further between frames and its box jitters with the
// detector's steps: after a missed frame its box found 0.8 of a width beside the prediction is
// still its own.
TEST(MotCore, aSlowStreamsWalkerFoundBesideItsPredictionKeepsItsIdentity) {
    for (const auto& [alg, sub] : {std::pair<int, int>{2, 7}, {1, 7}}) {
        SCOPED_TRACE(std::to_string(alg) + "," + std::to_string(sub));
        Core c(alg, sub, 768, 576, "", 50, 1000);
        mot_output_t* out = nullptr;
        std::set<int> ids;
        for (int f = 0; f < 20; ++f) {
            const float x = 200 + 4.0f * f + (f >= 9 ? 0.8f * 25 : 0.0f);
            ASSERT_EQ(
                0, c.frame(f == 8 ? std::vector<Det>{} : std::vector<Det>{person(x, 200, 25, 75)},
                           &out));
            for (int i = 0; out && i < out->obj_trk_num; ++i) {
                const mot_output_obj_t* o = out->obj_trk[i].major_obj;
                if (o && !o->is_invalid && o->type == 1) ids.insert(o->obj_id);
            }
        }
        EXPECT_EQ(1u, ids.size());
    }
}

TEST(MotCore, twiceMatchedThenMissedIsNeverOutput) {
    Core c(1, 7);
    mot_output_t* out = nullptr;
    c.frame({person(500, 400)}, &out);
    c.frame({person(502, 400)}, &out);
    c.frame({}, &out);
    c.frame({}, &out);
    EXPECT_EQ(nullptr, find(out, 1));
    EXPECT_EQ(0, c.live());
}

TEST(MotCore, markerObjectClosesTheOutputUnlessItIsFull) {
    Core c(1, 7);
    mot_output_t* out = nullptr;
    c.frame({}, &out);
    ASSERT_EQ(1, out->obj_trk_num);
    const mot_output_obj_t* m = out->obj_trk[0].major_obj;
    EXPECT_EQ(200040850 + 6, m->obj_id);  // sensity 60
    EXPECT_EQ(3, m->type);
    EXPECT_EQ(44, m->rect[0]);
    EXPECT_EQ(1050, m->rect[3]);
    Core full(1, 7, 1920, 1080, "", 5);
    std::vector<Det> five;
    for (int i = 0; i < 5; ++i) five.push_back(person(100 + 300.0f * i, 400));
    for (int f = 0; f < 3; ++f) full.frame(five, &out);
    EXPECT_EQ(5, out->obj_trk_num);
    for (int i = 0; i < 5; ++i) EXPECT_LT(out->obj_trk[i].major_obj->obj_id, 100);
}

TEST(MotCore, pictureSizeChangeClearsTracksAndFrameRateOnlyWarns) {
    Core c(1, 7, 1280, 720);
    for (int f = 0; f < 3; ++f) c.frame({person(500 + 2.0f * f, 300)});
    EXPECT_EQ(1, c.live());
    c.pic_.fps = 1250;
    c.frame({person(506, 300)});
    EXPECT_EQ(1, c.live());
    EXPECT_EQ(1250, c.env()->alg_fps);
    c.pic_.width = 1920;
    c.pic_.height = 1080;
    mot_output_t* out = nullptr;
    c.frame({}, &out);
    EXPECT_EQ(0, c.live());
    EXPECT_EQ(1920, c.env()->image_width);
}

// Without a usable picture at creation the first frame sets the picture size and clears nothing;
// from then on a size change clears the tracks.
TEST(MotCore, theFirstFrameSetsThePictureWhenCreationHadNone) {
    Core c(1, 7, 40, 40);
    EXPECT_EQ(0, c.env()->image_info_init);
    c.pic_.width = 1280;
    c.pic_.height = 720;
    for (int f = 0; f < 3; ++f) c.frame({person(500 + 2.0f * f, 300)});
    EXPECT_EQ(1, c.live());
    EXPECT_EQ(1280, c.env()->image_width);
    EXPECT_EQ(720, c.env()->image_height);
    c.pic_.width = 1920;
    c.pic_.height = 1080;
    c.frame({});
    EXPECT_EQ(0, c.live());
    EXPECT_EQ(1080, c.env()->image_height);
}

// A new picture description sets the size and flushes: the result is the number of tracks
// cleared.
TEST(MotCore, imageInfoUpdateSetsTheSizeAndAnswersTheFlushedCount) {
    Core c(1, 7, 1280, 720);
    for (int f = 0; f < 3; ++f) c.frame({person(500 + 2.0f * f, 300)});
    ASSERT_EQ(1, c.live());
    zvivs_pic_v2_t p = c.pic_;
    p.width = 1920;
    p.height = 1080;
    EXPECT_EQ(1, MOT_Control(c.h(), ZVIVS_ALG_UPDATE_IMAGE_INFO, &p));
    EXPECT_EQ(0, c.live());
    EXPECT_EQ(1920, c.env()->image_width);
    EXPECT_EQ(1080, c.env()->image_height);
}

// Both callback commands store the function and the user handle; an unknown command is refused.
TEST(MotCore, callbackCommandsStoreTheRecordAndUnknownCommandsAreRefused) {
    Core c(1, 7);
    int user = 0;
    mot_trans_data_cb_t cb{0, [](void*, void*) -> int32_t { return 0; }, &user};
    for (const int32_t cmd :
         {ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK, ZVIVS_ALG_CMD_MOT_REG_CONVERT_CALLBACK}) {
        std::memset(c.h()->trans_data_cb, 0, sizeof(*c.h()->trans_data_cb));
        ASSERT_EQ(0, MOT_Control(c.h(), cmd, &cb)) << cmd;
        EXPECT_EQ(cb.callback_func, c.h()->trans_data_cb->callback_func) << cmd;
        EXPECT_EQ(&user, c.h()->trans_data_cb->handle) << cmd;
    }
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_UNSUPPORTED_CMD, MOT_Control(c.h(), 2, nullptr));
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_UNSUPPORTED_CMD, MOT_Control(c.h(), 4000, nullptr));
    // The commands that read a parameter refuse a missing one.
    for (const int32_t cmd :
         {ZVIVS_ALG_CMD_SET_SCENE, ZVIVS_ALG_CMD_SET_REGION, ZVIVS_ALG_UPDATE_IMAGE_INFO,
          ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK, ZVIVS_ALG_CMD_SET_PARKING_REGION_RULE,
          ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS,
          ZVIVS_ALG_CMD_MOT_UPDATE_INFO, ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM,
          ZVIVS_ALG_CMD_MOT_REG_CONVERT_CALLBACK, ZVIVS_ALG_CMD_MOT_GET_DEFAULT_THRESHOLD,
          ZVIVS_ALG_CMD_GET_VERSION, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC})
        EXPECT_EQ(MOT_RET_INVALID_PRM, MOT_Control(c.h(), cmd, nullptr)) << cmd;
    EXPECT_EQ(1, c.env()->image_info_init);
}

TEST(MotCore, flushRestartsIdentitiesOnlyInPtzFollowScenes) {
    Core c(1, 7);
    for (int f = 0; f < 3; ++f) c.frame({person(500 + 2.0f * f, 300)});
    EXPECT_EQ(1, c.env()->id_count);
    EXPECT_EQ(1, MOT_Control(c.h(), ZVIVS_ALG_CMD_FLUSH, nullptr));
    EXPECT_EQ(1, c.env()->id_count);
    c.env()->scene_info.func = 17;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_FLUSH, nullptr));
    EXPECT_EQ(0, c.env()->id_count);
}

TEST(MotCore, clearTargetsByIdentity) {
    Core c(1, 7);
    for (int f = 0; f < 3; ++f) c.frame({person(500 + 2.0f * f, 300)});
    mot_clear_targets_t ct{0, 0};
    EXPECT_EQ(MOT_RET_INVALID_TRACKER_ID, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &ct));
    ct.id = 100000;  // above the range's end
    EXPECT_EQ(MOT_RET_INVALID_TRACKER_ID, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &ct));
    ct.id = 5;
    EXPECT_EQ(MOT_RET_TRACKER_ID_NOT_FOUND,
              MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &ct));
    ct.id = c.env()->mot_max_targets_id;  // the range's end is in it
    EXPECT_EQ(MOT_RET_TRACKER_ID_NOT_FOUND,
              MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &ct));
    ct.id = 1;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &ct));
    EXPECT_EQ(0, c.live());
    ct.id = -1;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &ct));
    EXPECT_EQ(MOT_RET_INVALID_PRM, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, nullptr));
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE,
              MOT_Control(nullptr, ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &ct));
}

TEST(MotCore, updateInfoChangesOnlyWithTheRunningMode) {
    Core c(1, 7);
    for (int f = 0; f < 3; ++f) c.frame({person(500 + 2.0f * f, 300)});
    mot_update_info_t u;
    std::memset(&u, 0, sizeof(u));
    u.sensity = 80;
    u.running_mode = 0;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_UPDATE_INFO, &u));
    EXPECT_EQ(60, c.env()->sensity);
    u.running_mode = 2;
    u.sensity = 5;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_UPDATE_INFO, &u));
    EXPECT_EQ(60, c.env()->sensity);
    EXPECT_EQ(2, c.env()->system_running_mode);
    MOT_FOR_EACH_TRACK(c.h()->trackerlets, t)
    EXPECT_EQ(MOT_STATE_DELETED, t->state);  // pedestrians go in mode 2
    // Mode 3 lets faces go and keeps pedestrians.
    {
        Core m(1, 7);
        for (int f = 0; f < 3; ++f) m.frame({person(500 + 2.0f * f, 300)});
        MOT_FOR_EACH_TRACK(m.h()->trackerlets, t) t->type = 6;
        u.running_mode = 3;
        u.sensity = 0;
        EXPECT_EQ(0, MOT_Control(m.h(), ZVIVS_ALG_CMD_MOT_UPDATE_INFO, &u));
        int deleted = 0;
        MOT_FOR_EACH_TRACK(m.h()->trackerlets, t) deleted += t->state == MOT_STATE_DELETED;
        EXPECT_GT(deleted, 0);
        u.running_mode = 2;
    }
    // With a new mode a sensitivity of 1 to 9 is taken as 60, one from 10 on as it is.
    for (int32_t s : {1, 9, 10}) {
        u.running_mode = u.running_mode == 1 ? 0 : 1;
        u.sensity = s;
        EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_UPDATE_INFO, &u));
        EXPECT_EQ(s < 10 ? 60 : s, c.env()->sensity) << s;
    }
    // A new mode without a sensitivity keeps the one there is.
    u.running_mode = u.running_mode == 1 ? 0 : 1;
    u.sensity = 0;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_UPDATE_INFO, &u));
    EXPECT_EQ(10, c.env()->sensity);
}

TEST(MotCore, itsParametersScaleToThePicture) {
    Core c(3, 6);
    mot_its_param_t p;
    std::memset(&p, 0, sizeof(p));
    p.regTop = 512;
    p.regBottom = 1024;
    p.line_stop = {{0, 800}, {1023, 800}};
    p.left_turn_line = {{100, 300}, {100, 300}};
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM, &p));
    EXPECT_EQ(540, c.env()->its.reg_top);
    EXPECT_EQ(1080 / 4, c.env()->its.line_far_y);
    EXPECT_EQ(1080 * 800 / 1024, c.env()->its.line_stop_y);
    EXPECT_EQ(0, c.env()->its.left_poly_enable);
    EXPECT_EQ(0, c.env()->its.left_turn_line.start.x);  // unscaled: not set
    p.left_turn_line = {{100, 300}, {200, 200}};
    p.right_turn_line = {{800, 200}, {900, 300}};
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM, &p));
    p.restrain = 1;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM, &p));
    const mot_its_cfg_t& its = c.env()->its;
    EXPECT_EQ(1, its.left_poly_enable);
    EXPECT_EQ(1, its.right_poly_enalbe);
    EXPECT_EQ(3, its.occl_restrain_level);  // restraint on without a level
    EXPECT_EQ(1, its.is_need_reg);
    // The turn lines in pixels of the 1920 x 1080 picture; the polygons stay on the 1024 grid,
    // from the picture's edge through the line's ends in order of y.
    const int16_t lines[2][4] = {{187, 316, 375, 210}, {1500, 210, 1687, 316}};
    const mot_line16_t* got[2] = {&its.left_turn_line, &its.right_turn_line};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i][0], got[i]->start.x) << i;
        EXPECT_EQ(lines[i][1], got[i]->start.y) << i;
        EXPECT_EQ(lines[i][2], got[i]->end.x) << i;
        EXPECT_EQ(lines[i][3], got[i]->end.y) << i;
    }
    const int16_t polys[2][4][2] = {{{0, 200}, {200, 200}, {100, 300}, {0, 300}},
                                    {{1023, 200}, {800, 200}, {900, 300}, {1023, 300}}};
    const mot_point16_t* poly[2] = {its.left_turn_poly, its.right_turn_poly};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(polys[i][k][0], poly[i][k].x) << i << " " << k;
            EXPECT_EQ(polys[i][k][1], poly[i][k].y) << i << " " << k;
        }
    EXPECT_EQ(static_cast<int>(1920 * 0.04), its.g_left_limit);
    EXPECT_EQ(static_cast<int>(1920 * 0.96), its.g_right_limit);
    EXPECT_EQ(static_cast<int>(1080 * 0.19), its.g_top_limit);
    EXPECT_EQ(static_cast<int>(1080 * 0.96), its.g_bottom_limit);
    EXPECT_EQ(1080, its.reg_bottom);
    // Only a line whose two ends are one point switches the polygons off; an upright one does not.
    p.left_turn_line = {{100, 300}, {100, 200}};
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM, &p));
    EXPECT_EQ(1, its.left_poly_enable);
    EXPECT_EQ(187, its.left_turn_line.end.x);
    // A slanted far line counts from its upper end; so does the stop line.
    p.line_far = {{0, 600}, {1023, 400}};
    p.line_stop = {{0, 900}, {1023, 700}};
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM, &p));
    EXPECT_EQ(1080 * 400 / 1024, its.line_far_y);
    EXPECT_EQ(1080 * 700 / 1024, its.line_stop_y);
}

// In the kind (1, 6) the frame rate of each picture decides whether new tracks are output: up to
// 3 frames a second they are, above they are not, and a picture without a rate leaves the choice.
// Other kinds keep what their configuration says.
TEST(MotCore, theOutputOfNewTracksFollowsTheFrameRateInItsKind) {
    Core c(1, 6, 1920, 1080, "", 50, 2500);
    const struct {
        int32_t fps;
        uint32_t want;
    } rows[] = {{2500, 0}, {300, 1}, {0, 1}, {301, 0}, {-5, 0}, {1, 1}};
    for (const auto& r : rows) {
        c.pic_.fps = r.fps;
        ASSERT_EQ(0, c.frame({person(500, 300)})) << r.fps;
        EXPECT_EQ(r.want, c.env()->enable_output_init_obj) << r.fps;
    }
    Core other(1, 7, 1920, 1080, "", 50, 300);
    ASSERT_EQ(0, other.frame({person(500, 300)}));
    EXPECT_EQ(0u, other.env()->enable_output_init_obj);
}

// The scan solution makes the PTZ module's scan variant once and turns PTZ tracking on; other
// solution types change nothing.
TEST(MotCore, theScanSolutionMakesItsPtzModuleOnce) {
    Core c(1, 7);
    mot_solution_func_t sf;
    std::memset(&sf, 0, sizeof(sf));
    for (const int32_t type : {0, 7}) {
        sf.solution_function = type;
        sf.value = 1;
        EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf)) << type;
        EXPECT_EQ(0, c.env()->scan_mode) << type;
        EXPECT_EQ(0, c.env()->ptzt_created) << type;
    }
    EXPECT_FALSE(mot_ptz_tracking(c.env()));
    sf.solution_function = 5;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf));
    EXPECT_EQ(1, c.env()->scan_mode);
    EXPECT_EQ(2, c.env()->ptzt_created);
    ASSERT_NE(nullptr, c.h()->ptzt);
    EXPECT_NE(nullptr, c.env()->scan_mem);
    EXPECT_TRUE(mot_ptz_tracking(c.env()));
    const void* module = c.h()->ptzt;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf));
    EXPECT_EQ(module, c.h()->ptzt);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(0, c.frame({person(500 + 2.0f * f, 300)})) << f;
}

// Fusion without tracking takes the frame's own detections: each one comes out as an object of
// the fused output.
TEST(MotCore, fusionWithoutTrackingOutputsTheFramesDetections) {
    mottest::Tracker::Options o;
    o.fuse = true;
    mottest::Tracker t(o);
    ASSERT_TRUE(t.ok()) << t.createResult();
    mot_output_t* out = nullptr;
    const std::vector<Det> dets = {{{100, 100, 150, 220}, 0.9f, 1, 1, 0},
                                   {{900, 300, 950, 420}, 0.9f, 1, 1, 0}};
    ASSERT_EQ(0, t.process(dets, &out, 1, 0, ZVIVS_ALG_CMD_MOT_FUSED_PROCESS));
    ASSERT_NE(nullptr, out);
    std::vector<uintptr_t> seen;
    for (int i = 0; i < out->obj_trk_num; ++i)
        if (out->obj_trk[i].major_obj)
            seen.push_back(reinterpret_cast<uintptr_t>(out->obj_trk[i].major_obj->userdata));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2}));
}

// With the relation output on, each frame's output record carries the relations: people inside a
// vehicle make one relation of the people and their vehicle.
TEST(MotCore, theRelationOutputReachesTheFramesRecord) {
    mot_create_ext_t ext;
    std::memset(&ext, 0, sizeof(ext));
    ext.enable_rel_output = 1;
    mottest::Tracker::Options o;
    o.fuse = o.relation = true;
    o.ext = &ext;
    mottest::Tracker t(o);
    ASSERT_TRUE(t.ok()) << t.createResult();
    mot_output_t* out = nullptr;
    for (int f = 0; f < 6; ++f) {
        const float d = 2.0f * f;
        const std::vector<Det> dets = {{{260 + d, 90, 1660 + d, 990}, 0.9f, 0, 2, 0},
                                       {{370 + d, 465, 430 + d, 615}, 0.9f, 1, 1, 0},
                                       {{470 + d, 465, 530 + d, 615}, 0.9f, 2, 1, 0}};
        ASSERT_EQ(0, t.process(dets, &out)) << f;
    }
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(1, out->obj_rel_num);
    ASSERT_NE(nullptr, out->obj_rel);
    EXPECT_EQ(2, out->obj_rel[0].rel_type);
    ASSERT_EQ(3, out->obj_rel[0].rel_num);
    EXPECT_EQ(1, out->obj_rel[0].members[0].type);
    EXPECT_EQ(2, out->obj_rel[0].members[2].type);
}

// The environment holds ten regions of 30 points: more regions or points than that, or a negative
// count, would read past the caller's records and write past the region buffer, so the counts
// stored are cut to what was copied.
TEST(MotCore, regionCountsAreCutToWhatTheBufferHolds) {
    Core c(1, 7, 1024, 1024);
    std::vector<mot_region_t> r(12);
    std::memset(r.data(), 0, r.size() * sizeof(mot_region_t));
    for (size_t i = 0; i < r.size(); ++i) {
        r[i].enable = 1;
        r[i].region_type = 1;
        r[i].region_id = static_cast<int32_t>(i + 1);
        r[i].point_num = 40;
        for (int k = 0; k < 30; ++k)
            r[i].points[k] = {static_cast<int16_t>(k), static_cast<int16_t>(100 + i)};
    }
    struct Row {
        int32_t regions, points, stored_regions, stored_points;
        bool array;
    } rows[] = {{12, 40, 10, 30, true}, {3, -2, 3, 0, true},    {-1, 4, 0, 0, true},
                {5, 4, 0, 0, false},    {10, 30, 10, 30, true}, {11, 31, 10, 30, true}};
    for (const Row& w : rows) {
        for (auto& one : r) one.point_num = w.points;
        mot_region_cfg_prm_t prm{0, w.array ? r.data() : nullptr, w.regions};
        ASSERT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_SET_REGION, &prm));
        const mot_region_cfg_t& cfg = c.env()->region_cfg;
        ASSERT_EQ(w.stored_regions, cfg.region_num) << w.regions << " " << w.points;
        for (int32_t i = 0; i < cfg.region_num; ++i) {
            EXPECT_EQ(i + 1, cfg.regions[i].region_id) << i;
            ASSERT_EQ(w.stored_points, cfg.regions[i].point_num) << i;
            if (w.stored_points) {
                EXPECT_EQ(29, cfg.regions[i].points[29].x) << i;
                EXPECT_EQ(100 + i, cfg.regions[i].points[29].y) << i;
            }
        }
    }
}

TEST(MotCore, regionsSetThePlateZoneAndTheDefaultRegion) {
    Core c(1, 6, 1024, 1024);
    mot_region_t r[2];
    std::memset(r, 0, sizeof(r));
    for (int i = 0; i < 2; ++i) {
        r[i].enable = 1;
        r[i].region_type = 1;
        r[i].point_num = 2;
    }
    r[0].points[0] = {0, 300};
    r[0].points[1] = {0, 500};
    r[1].points[0] = {0, 200};
    r[1].points[1] = {0, 400};
    mot_region_cfg_prm_t prm{0, r, 2};
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_SET_REGION, &prm));
    EXPECT_EQ(1, c.env()->reg_cfg.enable);
    EXPECT_EQ(200, c.env()->reg_cfg.top);
    EXPECT_EQ(500, c.env()->reg_cfg.bottom);
    Core ptz(1, 13);
    ptz.frame({});
    ASSERT_EQ(1, ptz.env()->region_cfg.region_num);
    const mot_region_rec_t& d = ptz.env()->region_cfg.regions[0];
    EXPECT_EQ(256u, d.words[0]);
    EXPECT_EQ(1, d.enable);
    EXPECT_EQ(1, d.region_id);
    EXPECT_EQ(1, d.region_type);
    ASSERT_EQ(4, d.point_num);
    const int16_t corners[4][2] = {{96, 54}, {1824, 54}, {1824, 1026}, {96, 1026}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners[i][0], d.points[i].x) << i;
        EXPECT_EQ(corners[i][1], d.points[i].y) << i;
    }
    // A region set before the first frame is kept: the default is made only when there is none.
    Core set(1, 13);
    mot_region_t one;
    std::memset(&one, 0, sizeof(one));
    one.enable = 1;
    one.region_id = 7;
    one.region_type = 1;
    one.point_num = 3;
    one.points[0] = {10, 10};
    one.points[1] = {500, 10};
    one.points[2] = {500, 500};
    mot_region_cfg_prm_t single{0, &one, 1};
    ASSERT_EQ(0, MOT_Control(set.h(), ZVIVS_ALG_CMD_SET_REGION, &single));
    set.frame({});
    ASSERT_EQ(1, set.env()->region_cfg.region_num);
    EXPECT_EQ(7, set.env()->region_cfg.regions[0].region_id);
    EXPECT_EQ(3, set.env()->region_cfg.regions[0].point_num);
}

// Closing unbound objects walks the output record the parameter points to: a face in state 2 that
// no caller record holds goes to state 3, every other object stays; a copy the caller kept of an
// earlier output is walked like the tracker's own record, and no record changes nothing.
TEST(MotCore, closingUnboundObjectsTakesOnlyFreeFacesOfTheGivenOutput) {
    Core c(1, 7);
    mot_output_t* out = nullptr;
    for (int f = 0; f < 4; ++f) c.frame({person(500 + 2.0f * f, 300)}, &out);
    ASSERT_NE(nullptr, out);
    ASSERT_GE(out->obj_trk_num, 1);
    int holder = 0;
    struct Row {
        int type, state;
        void* userdata;
        int after;
    };
    const Row rows[] = {
        {6, 2, nullptr, 3}, {6, 2, &holder, 2}, {6, 1, nullptr, 1},  {6, 3, nullptr, 3},
        {6, 4, nullptr, 4}, {1, 2, nullptr, 2}, {13, 2, nullptr, 2},
    };
    constexpr int kRows = sizeof(rows) / sizeof(rows[0]);
    mot_output_obj_t sec[kRows];
    auto reset = [&] {
        std::memset(sec, 0, sizeof(sec));
        for (int i = 0; i < kRows; ++i) {
            sec[i].type = rows[i].type;
            sec[i].state = rows[i].state;
            sec[i].userdata = rows[i].userdata;
        }
    };
    mot_output_slot_t& slot = out->obj_trk[out->obj_trk_num - 1];
    const mot_output_slot_t saved = slot;
    slot.sec_objs = sec;
    slot.sec_obj_num = kRows;
    mot_multifused_process_t p;
    std::memset(&p, 0, sizeof(p));
    reset();
    p.ot_output = nullptr;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS, &p));
    for (int i = 0; i < kRows; ++i) EXPECT_EQ(rows[i].state, sec[i].state) << i;
    // A record of the caller's own, slots and all.
    mot_output_slot_t mine_slot;
    std::memset(&mine_slot, 0, sizeof(mine_slot));
    mine_slot.sec_objs = sec;
    mine_slot.sec_obj_num = kRows;
    mot_output_t mine;
    std::memset(&mine, 0, sizeof(mine));
    mine.obj_trk_num = 1;
    mine.obj_trk = &mine_slot;
    p.ot_output = &mine;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS, &p));
    for (int i = 0; i < kRows; ++i) EXPECT_EQ(rows[i].after, sec[i].state) << "caller's " << i;
    reset();
    p.ot_output = out;
    EXPECT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS, &p));
    for (int i = 0; i < kRows; ++i) EXPECT_EQ(rows[i].after, sec[i].state) << "own " << i;
    EXPECT_EQ(MOT_RET_INVALID_INOUT,
              MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS, nullptr));
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE,
              MOT_Control(nullptr, ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS, &p));
    slot = saved;
}

// The region filter of the behaviour kind (sub-type 4): a detection whose centre lies outside an
// enabled region of type 1, or inside one of type 2, is out of region and no longer valid; a
// disabled region changes nothing.
TEST(MotCore, theRegionFilterKeepsWhatLiesInItsRegions) {
    Core c(1, 4);
    mot_region_t r[3];
    std::memset(r, 0, sizeof(r));
    // Points in the 1024 x 1024 grid: the left half of the picture, and its top left corner of
    // 281 x 158 pixels.
    const mot_point16_t left[4] = {{0, 0}, {511, 0}, {511, 1023}, {0, 1023}};
    const mot_point16_t corner[4] = {{0, 0}, {150, 0}, {150, 150}, {0, 150}};
    for (int i = 0; i < 3; ++i) {
        r[i].enable = i < 2 ? 1 : 0;
        r[i].region_type = i == 1 ? 2 : 1;
        r[i].point_num = 4;
        std::memcpy(r[i].points, i == 1 ? corner : left, sizeof(left));
    }
    r[2].points[1].x = r[2].points[2].x = 50;  // disabled: would keep only the far left
    mot_region_cfg_prm_t prm{0, r, 3};
    ASSERT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_SET_REGION, &prm));
    const struct {
        int16_t x0, y0;
        bool valid;
    } dets[] = {{500, 500, true}, {1500, 500, false}, {100, 100, false}, {400, 100, true}};
    mot_det_item_t items[4];
    std::memset(items, 0, sizeof(items));
    for (int i = 0; i < 4; ++i) {
        items[i].type = 1;
        items[i].det_id = i + 1;
        items[i].rect[0] = dets[i].x0;
        items[i].rect[1] = dets[i].y0;
        items[i].rect[2] = static_cast<int16_t>(dets[i].x0 + 40);
        items[i].rect[3] = static_cast<int16_t>(dets[i].y0 + 100);
        items[i].conf = 0.9f;
    }
    mot_input_t in;
    std::memset(&in, 0, sizeof(in));
    in.image = &c.pic_;
    in.obj_info = items;
    in.obj_info_num = 4;
    ASSERT_EQ(0, MOT_InputFill(c.h()->input, &in));
    MOT_InputRegionFilter(c.h()->input, c.env());
    ASSERT_EQ(4, c.h()->input->count);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dets[i].valid, c.h()->input->dets[i].valid != 0) << i;
        EXPECT_EQ(!dets[i].valid, c.h()->input->dets[i].is_out_region != 0) << i;
    }
}

// Two people claiming one detection with nearly equal similarity (kind (1, 7), running mode 4):
// the one whose trajectory boxes end higher in the picture in most compared frames goes, a tie
// keeps both, and both go when either has been lost for more than 3 frames. A difference of 0.1
// or more, or a pair of other types, is left alone.
TEST(MotAssociation, trackCompareSettlesNearlyEqualClaims) {
    const struct {
        const char* what;
        int typeB;
        float second;
        int bottomA, bottomB, lostB;
        bool goneA, goneB;
        int lostA = 0;
        int apartAt = -1;  // trajectory entry at which B stands far from A
    } rows[] = {
        {"A higher", 1, 0.75f, 590, 600, 0, true, false},
        {"B higher", 1, 0.75f, 610, 600, 0, false, true},
        {"level", 1, 0.75f, 600, 600, 0, false, false},
        {"B lost for 4 frames", 1, 0.75f, 590, 600, 4, true, true},
        {"B lost for 3 frames", 1, 0.75f, 590, 600, 3, true, false},
        {"A lost for 4 frames", 1, 0.75f, 610, 600, 0, true, true, 4},
        {"apart by 0.1", 1, 0.7f, 590, 600, 0, false, false},
        {"a person and a vehicle", 2, 0.75f, 590, 600, 0, false, false},
        // Boxes apart in the newest compared frame end the vote there; apart in an older one,
        // that frame is passed over.
        {"apart in the newest frame", 1, 0.75f, 590, 600, 0, false, false, 0, 2},
        {"apart in the oldest frame", 1, 0.75f, 590, 600, 0, true, false, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 7);
        c.env()->system_running_mode = 4;
        mot_tracker_t* A = Trackerlets_Acquire(c.h()->trackerlets);
        mot_tracker_t* B = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_TRUE(A && B);
        const struct {
            mot_tracker_t* t;
            int type, bottom;
        } both[] = {{A, 1, r.bottomA}, {B, r.typeB, r.bottomB}};
        for (const auto& b : both) {
            b.t->type = b.type;
            b.t->state = 4;
            b.t->traj_cnt = 3;
            for (int j = 0; j < 3; ++j) {
                b.t->traj_points[j][0] = 500;
                b.t->traj_points[j][1] = static_cast<int16_t>(b.bottom - 50);
                b.t->traj_sizes[j][0] = 40;
                b.t->traj_sizes[j][1] = 100;
            }
        }
        if (r.apartAt >= 0) B->traj_points[r.apartAt][0] = 800;
        B->lostFrmNum = static_cast<uint16_t>(r.lostB);
        A->lostFrmNum = static_cast<uint16_t>(r.lostA);
        mot_matching_matrix_t* m = c.h()->ops->matrix;
        ASSERT_NE(nullptr, m);
        m->row_records[0] = {static_cast<int16_t>(A->innerIndex + 1), 1, 0.8f,
                             static_cast<int16_t>(B->innerIndex + 1), 1, r.second};
        ASSERT_EQ(0, track_compare(c.h()));
        EXPECT_EQ(r.goneA, A->state == MOT_STATE_DELETED);
        EXPECT_EQ(r.goneB, B->state == MOT_STATE_DELETED);
    }
}

// The association stage: a failing checked step ends it (no later step runs), a step whose result
// is ignored does not; either way the frame returns the output built from the tracks as they are.
namespace stage {
int calls[31];
template <int Slot, int32_t Result>
int32_t stub(mot_handle_t*) {
    ++calls[Slot];
    return Result;
}
}  // namespace stage

TEST(MotCore, aFailingAssociationStepEndsOnlyTheStage) {
    Core c(1, 7);
    for (int f = 0; f < 4; ++f) ASSERT_EQ(0, c.frame({person(400, 300)}));
    ASSERT_EQ(1, c.live());
    c.env()->system_running_mode = 4;
    mot_op_fn* op = c.h()->ops->slots;
    mot_op_fn saved[31];
    std::memcpy(saved, op, sizeof(saved));
    std::memset(stage::calls, 0, sizeof(stage::calls));
    op[OPS_track_compare] = stage::stub<OPS_track_compare, 5>;
    op[OPS_global_associate] = stage::stub<OPS_global_associate, 0>;
    op[OPS_generate_new_targets] = stage::stub<OPS_generate_new_targets, 0>;
    op[OPS_update_histroy_data] = stage::stub<OPS_update_histroy_data, 0>;
    mot_output_t* out = nullptr;
    EXPECT_EQ(0, c.frame({person(404, 300)}, &out));
    EXPECT_EQ(1, stage::calls[OPS_track_compare]);
    EXPECT_EQ(1, stage::calls[OPS_global_associate]);  // an ignored result changes nothing
    EXPECT_EQ(1, stage::calls[OPS_generate_new_targets]);
    EXPECT_EQ(1, stage::calls[OPS_update_histroy_data]);

    std::memset(stage::calls, 0, sizeof(stage::calls));
    op[OPS_local_associate] = stage::stub<OPS_local_associate, -7>;
    out = nullptr;
    EXPECT_EQ(0, c.frame({person(408, 300), person(1200, 300)}, &out));
    EXPECT_EQ(1, stage::calls[OPS_local_associate]);
    EXPECT_EQ(0, stage::calls[OPS_track_compare]);
    EXPECT_EQ(0, stage::calls[OPS_global_associate]);
    EXPECT_EQ(0, stage::calls[OPS_generate_new_targets]);  // no birth for the second person
    EXPECT_EQ(0, stage::calls[OPS_update_histroy_data]);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1, c.live());
    std::memcpy(op, saved, sizeof(saved));
}

// The kind-bound association steps run for their kinds only.
TEST(MotCore, kindBoundAssociationStepsRunForTheirKinds) {
    const int slots[4] = {OPS_long_static_associate, OPS_last_associate,
                          OPS_post_process_fastmoveobj, OPS_deal_contradiction};
    const struct {
        int alg, sub;
        int runs[4];  // long static, last, fast objects, contradiction
    } kinds[] = {
        {1, 7, {0, 0, 0, 0}}, {2, 8, {1, 0, 0, 0}}, {1, 100, {0, 1, 0, 0}},
        {1, 1, {0, 0, 1, 0}}, {1, 6, {0, 0, 1, 0}}, {1, 5, {0, 0, 0, 1}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(std::to_string(k.alg) + "/" + std::to_string(k.sub));
        Core c(k.alg, k.sub);
        mot_op_fn* op = c.h()->ops->slots;
        op[OPS_long_static_associate] = stage::stub<OPS_long_static_associate, 0>;
        op[OPS_last_associate] = stage::stub<OPS_last_associate, 0>;
        op[OPS_post_process_fastmoveobj] = stage::stub<OPS_post_process_fastmoveobj, 0>;
        op[OPS_deal_contradiction] = stage::stub<OPS_deal_contradiction, 0>;
        std::memset(stage::calls, 0, sizeof(stage::calls));
        c.frame({person(400, 300)});
        for (int i = 0; i < 4; ++i) EXPECT_EQ(k.runs[i], stage::calls[slots[i]]) << slots[i];
    }
}

// Local association takes the tracks whose confidence lies above the split, global the ones at
// or below it; in running mode 4 the split is 0.
namespace split {
int matchedBeforeGlobal = -1, matchedAfterGlobal = -1;
int32_t global(mot_handle_t* h) {
    mot_tracker_t* t = nullptr;
    MOT_FOR_EACH_TRACK(h->trackerlets, x) t = x;
    matchedBeforeGlobal = t ? t->matched : -1;
    const int32_t rc = global_associate(h);
    matchedAfterGlobal = t ? t->matched : -1;
    return rc;
}
}  // namespace split

TEST(MotCore, theConfidenceSplitDividesLocalAndGlobalAssociation) {
    const struct {
        int running_mode;
        float confidence;
        int local, global;
    } rows[] = {{0, 0.3f, 0, 1}, {0, 0.31f, 1, 1}, {0, 0.05f, 0, 1}, {4, 0.05f, 1, 1}};
    for (const auto& r : rows) {
        Core c(1, 7);
        for (int f = 0; f < 4; ++f) ASSERT_EQ(0, c.frame({person(400, 300)}));
        ASSERT_EQ(1, c.live());
        if (r.running_mode == 4) {
            c.env()->system_running_mode = 4;
            c.env()->conf_split_thr = 0.0f;
        }
        MOT_FOR_EACH_TRACK(c.h()->trackerlets, t) t->confidence = r.confidence;
        mot_op_fn* op = c.h()->ops->slots;
        const mot_op_fn saved = op[OPS_global_associate];
        op[OPS_global_associate] = split::global;
        split::matchedBeforeGlobal = split::matchedAfterGlobal = -1;
        EXPECT_EQ(0, c.frame({person(402, 300)}));
        op[OPS_global_associate] = saved;
        EXPECT_EQ(r.local, split::matchedBeforeGlobal) << r.running_mode << " " << r.confidence;
        EXPECT_EQ(r.global, split::matchedAfterGlobal) << r.running_mode << " " << r.confidence;
    }
}

// A track's confidence: the scores of its last matched run (at most 20 earlier entries), with
// more weight the longer the run; an unmatched frame multiplies it by 0.85.
TEST(MotTrackLife, confidenceFollowsTheMatchedRun) {
    Core c(1, 7);
    for (int f = 0; f < 6; ++f) ASSERT_EQ(0, c.frame({person(400, 300)}));
    mot_tracker_t* t = nullptr;
    MOT_FOR_EACH_TRACK(c.h()->trackerlets, x) t = x;
    ASSERT_NE(nullptr, t);
    ASSERT_GE(t->traj_cnt, 5);
    const int32_t n = t->traj_cnt;
    for (int32_t i = 0; i < n; ++i) {
        t->traj_lost[i] = 0;
        t->traj_score[i] = 0.9f;
    }
    t->traj_score[n - 5] = 0.0f;  // the run stops at a zero score: four entries count
    t->match_score = 0.9f;
    const float want = (1.0f - std::exp(-1.2f * std::sqrt(5.0f))) * 0.9f;
    EXPECT_NEAR(want, mot_track_confidence(t), 1e-5);
    EXPECT_NEAR(0.84f, t->confidence, 0.005);
    t->traj_score[n - 5] = 0.9f;
    t->traj_lost[n - 3] = 1;  // a lost entry stops it: two count
    EXPECT_NEAR((1.0f - std::exp(-1.2f * std::sqrt(3.0f))) * 0.9f, mot_track_confidence(t), 1e-5);
    t->match_score = 0.0f;
    t->traj_lost[n - 1] = 1;
    EXPECT_EQ(0.0f, mot_track_confidence(t));
    // Unmatched: 0.85 of the last value per frame.
    t->traj_lost[n - 1] = 0;
    t->match_score = 0.9f;
    const float before = mot_track_confidence(t);
    t->matched = 0;
    t->new_flag = 0;
    refresh_confidence(c.h());
    EXPECT_NEAR(before * 0.85f, t->confidence, 1e-6);
}

// How long a track may go unmatched, by type and kind.
TEST(MotTrackLife, framesWithoutAssociationByTypeAndKind) {
    const struct {
        int alg_type, sub_type, running_mode, type, static80;
        int want;  // -1: the configured lost-frame count
    } rows[] = {
        {1, 7, 0, 3, 0, 48},  {1, 7, 0, 6, 0, 12}, {1, 7, 4, 6, 0, -1},  {1, 7, 0, 2, 0, -1},
        {1, 7, 0, 13, 0, -1}, {1, 4, 0, 3, 0, -1}, {1, 4, 0, 6, 0, -1},  {2, 8, 0, 1, 0, 12},
        {2, 8, 0, 1, 1, 300}, {2, 8, 0, 3, 0, -1}, {2, 8, 0, 6, 1, 300}, {1, 1, 0, 3, 0, 48},
        {1, 7, 0, 1, 0, 12},  {1, 7, 4, 1, 0, -1},
    };
    for (const auto& r : rows) {
        Core c(r.alg_type, r.sub_type);
        c.env()->system_running_mode = static_cast<uint8_t>(r.running_mode);
        mot_tracker_t t;
        std::memset(&t, 0, sizeof(t));
        t.type = r.type;
        t.static80 = static_cast<uint8_t>(r.static80);
        t.box[0] = 960;
        t.box[1] = 540;
        t.box[2] = 100;
        t.box[3] = 100;
        const int want = r.want < 0 ? c.env()->assocaition_frame_lost_num : r.want;
        EXPECT_EQ(want, SubSet_AssociateFrame(c.env(), &t))
            << r.alg_type << "/" << r.sub_type << " mode " << r.running_mode << " type " << r.type;
    }
    // Sub-type 1 vehicles: 3 frames when the box reaches the border, else by their static flags.
    Core c(1, 1, 1920, 1080, "\"EnableExtendStaticLossFrame\": true");
    mot_tracker_t t;
    std::memset(&t, 0, sizeof(t));
    t.type = 2;
    t.box[0] = 960;
    t.box[1] = 540;
    t.box[2] = 100;
    t.box[3] = 100;
    EXPECT_EQ(c.env()->assocaition_frame_lost_num, SubSet_AssociateFrame(c.env(), &t));
    t.static20 = 1;
    EXPECT_EQ(36, SubSet_AssociateFrame(c.env(), &t));
    t.static40 = 1;
    EXPECT_EQ(66, SubSet_AssociateFrame(c.env(), &t));
    t.static80 = 1;
    EXPECT_EQ(120, SubSet_AssociateFrame(c.env(), &t));
    t.box[0] = 50;  // left edge at 0
    EXPECT_EQ(3, SubSet_AssociateFrame(c.env(), &t));
    EXPECT_EQ(24, SubSet_AssociateFrame(nullptr, &t));
    EXPECT_EQ(24, SubSet_AssociateFrame(c.env(), nullptr));
}

// The deletion pass on one track at a time, 1920 x 1080, the default association frames (a person
// allowed 12): what every live track is held to, the rules of an unmatched person outside running
// mode 4, the plates under the skip switch, and a long-static track that the pass leaves alone.
TEST(MotTrackLife, theDeletionPassByTheTracksPlaceAndState) {
    struct Row {
        const char* what;
        int type, state;
        bool reliable, matched;
        int16_t cx, birth_x;
        int16_t vel_long_x;
        int age, lost, dissociate, active;
        bool static80, skip;
        int want;
    };
    const Row rows[] = {
        {"an unconfirmed track matched at the left edge", 1, 1, false, true, 10, 10, 0, 1, 0, 0, 0,
         false, false, MOT_STATE_DELETED},
        {"an unconfirmed track matched inside", 1, 1, false, true, 500, 500, 0, 1, 0, 0, 0, false,
         false, 1},
        {"an unconfirmed track unmatched", 1, 1, false, false, 500, 500, 0, 1, 0, 1, 0, false,
         false, MOT_STATE_DELETED},
        {"a long-static unconfirmed track unmatched", 1, 1, false, false, 500, 500, 0, 1, 0, 1, 0,
         true, false, 1},
        {"a confirmed track at the border after 11 active frames", 1, 4, true, true, 10, 10, 0, 20,
         0, 0, 11, false, false, MOT_STATE_LOST},
        {"a confirmed track at the border after 10 active frames", 1, 4, true, true, 10, 10, 0, 20,
         0, 0, 10, false, false, 4},
        {"a lost person unmatched for 13 frames", 1, 16, true, false, 500, 500, 0, 20, 13, 13, 0,
         false, false, MOT_STATE_DELETED},
        {"a lost person unmatched for 12 frames", 1, 16, true, false, 500, 500, 0, 20, 12, 12, 0,
         false, false, MOT_STATE_LOST},
        {"a person across the picture to the left edge, heading out", 1, 4, true, false, 20, 1000,
         -30, 20, 0, 1, 0, false, false, MOT_STATE_DELETED},
        {"a person across the picture to the left edge, heading out, held 11 frames", 1, 4, true,
         false, 20, 1000, -30, 20, 0, 1, 11, false, false, MOT_STATE_DELETED},
        {"a person across the picture to the left edge, heading out, 10 frames old", 1, 4, true,
         false, 20, 1000, -30, 10, 0, 1, 0, false, false, 4},
        {"a person a third of the picture to the left edge, heading out", 1, 4, true, false, 20,
         700, -30, 20, 0, 1, 0, false, false, 4},
        {"a person across the picture to the left edge, turning back", 1, 4, true, false, 20, 1000,
         30, 20, 0, 1, 0, false, false, 4},
        {"a person long unmatched, predicted onto the right edge", 1, 4, true, false, 1900, 1900,
         20, 20, 0, 10, 0, false, false, 4},
        {"a person long unmatched, predicted a pixel past it", 1, 4, true, false, 1900, 1900, 21,
         20, 0, 10, 0, false, false, MOT_STATE_DELETED},
        {"a person unmatched for its lost threshold, predicted past the edge", 1, 4, true, false,
         1900, 1900, 21, 20, 0, 8, 0, false, false, 4},
        {"a plate within the skip frames", 13, 1, false, false, 500, 500, 0, 3, 3, 1, 0, false,
         true, 1},
        {"a plate past the skip frames", 13, 1, false, false, 500, 500, 0, 5, 4, 1, 0, false, true,
         MOT_STATE_DELETED},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 7);
        c.env()->switch_pr_skip_frame = r.skip ? 1 : 0;
        c.env()->pr_skip_frame_num = 3;
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = r.type;
        t->state = static_cast<uint8_t>(r.state);
        t->is_reliable = r.reliable ? 1 : 0;
        t->matched = r.matched ? 1 : 0;
        t->box[0] = r.cx;
        t->box[1] = 500;
        t->box[2] = 40;
        t->box[3] = 100;
        t->birth_box[0] = r.birth_x;
        t->birth_box[1] = 500;
        t->vel_long_x = r.vel_long_x;
        t->age = static_cast<uint16_t>(r.age);
        t->lostFrmNum = static_cast<uint16_t>(r.lost);
        t->dissociateFrames = static_cast<uint16_t>(r.dissociate);
        t->activeTrackFrmNum = static_cast<int16_t>(r.active);
        t->static80 = r.static80 ? 1 : 0;
        ASSERT_EQ(0, delete_invalid_trackers(c.h()));
        EXPECT_EQ(r.want, t->state);
    }
}

// A confirmed track missed for the first time is lost and moves by its predicted step, except
// long-static tracks of kind (2, 8) and still tracks of kind (1, 6), which stay where they are.
TEST(MotTrackLife, aLostTrackMovesByItsStepUnlessItsKindHoldsItStill) {
    const struct {
        int a, s;
        bool static20, static80, moves;
    } rows[] = {
        {2, 8, false, false, true}, {2, 8, false, true, false}, {2, 8, true, false, true},
        {1, 6, false, false, true}, {1, 6, true, false, false}, {1, 7, true, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + "/" + std::to_string(r.s) + " still " +
                     std::to_string(r.static20) + std::to_string(r.static80));
        Core c(r.a, r.s);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 2;
        t->state = MOT_STATE_TRACKED;
        t->is_reliable = 1;
        t->static20 = r.static20 ? 1 : 0;
        t->static80 = r.static80 ? 1 : 0;
        const int16_t box[4] = {500, 500, 100, 100};
        std::memcpy(t->box, box, sizeof(box));
        t->vel_x = 10;
        t->vel_y = -4;
        ASSERT_EQ(0, update_tracklets_info(c.h()));
        EXPECT_EQ(MOT_STATE_LOST, t->state);
        EXPECT_EQ(1, t->lostFrmNum);
        EXPECT_EQ(r.moves ? 510 : 500, t->box[0]);
        EXPECT_EQ(r.moves ? 496 : 500, t->box[1]);
    }
    // Sub-type 1: a vehicle moves by its weighted velocity, every other type by its long one.
    for (const int type : {2, 1}) {
        SCOPED_TRACE(type);
        Core c(1, 1);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = type;
        t->state = MOT_STATE_TRACKED;
        t->is_reliable = 1;
        const int16_t box[4] = {500, 500, 100, 100};
        std::memcpy(t->box, box, sizeof(box));
        t->vel_x = 10;
        t->vel_y = -4;
        t->vel_weighted_x = 7;
        t->vel_weighted_y = -2;
        t->vel_long_x = 3;
        t->vel_long_y = 1;
        ASSERT_EQ(0, update_tracklets_info(c.h()));
        EXPECT_EQ(MOT_STATE_LOST, t->state);
        EXPECT_EQ(type == 2 ? 507 : 503, t->box[0]);
        EXPECT_EQ(type == 2 ? 498 : 501, t->box[1]);
    }
}

// Kind (3, 6): a lost plate counts its lost frames and ends at the correlation tracker's lost
// limit; a lost vehicle is not held to that limit.
TEST(MotTrackLife, aLostPlateOfTheTrafficKindEndsAtItsLostLimit) {
    const struct {
        int type, lostBefore;
        bool gone;
    } rows[] = {{13, 2, false}, {13, 3, true}, {2, 3, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " " + std::to_string(r.lostBefore));
        Core c(3, 6);
        ASSERT_EQ(4u, c.env()->sot_max_lost_frame_num);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = r.type;
        t->state = MOT_STATE_LOST;
        t->is_reliable = 1;
        t->age = 20;
        const int16_t box[4] = {900, 500, 100, 40};
        std::memcpy(t->box, box, sizeof(box));
        std::memcpy(t->birth_box, box, sizeof(box));
        t->lostFrmNum = 1;
        t->obj_state_lost = r.lostBefore;
        ASSERT_EQ(0, delete_invalid_trackers(c.h()));
        EXPECT_EQ(r.gone, t->state == MOT_STATE_DELETED);
        EXPECT_EQ(r.type == 13 ? 2 : 1, t->lostFrmNum);
    }
}

// An unconfirmed track matched with its centre at an edge ends: within 16 pixels of the left or the
// top, 10 of the bottom, 15 of the right (1920 x 1080).
TEST(MotTrackLife, anUnconfirmedTrackAtAnEdgeEnds) {
    const struct {
        int16_t cx, cy;
        bool gone;
    } rows[] = {{15, 500, true},   {16, 500, false},   {500, 15, true},   {500, 16, false},
                {500, 1070, true}, {500, 1069, false}, {1905, 500, true}, {1904, 500, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.cx) + ", " + std::to_string(r.cy));
        Core c(1, 7);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 1;
        t->state = 1;
        t->matched = 1;
        t->age = 1;
        const int16_t box[4] = {r.cx, r.cy, 40, 100};
        std::memcpy(t->box, box, sizeof(box));
        std::memcpy(t->birth_box, box, sizeof(box));
        ASSERT_EQ(0, delete_invalid_trackers(c.h()));
        EXPECT_EQ(r.gone ? MOT_STATE_DELETED : 1, t->state);
    }
}

// The far-lane rule of kind (1, 6) with the plate zone set: a vehicle born below the zone's top
// that went wholly above it and comes back down over it goes; in any other kind it stays.
TEST(MotTrackLife, farLaneVehiclesGoInTheirKindOnly) {
    for (const int sub : {6, 7}) {
        for (const int type : {2, 3, 13, 1}) {
            SCOPED_TRACE(std::to_string(sub) + " type " + std::to_string(type));
            Core c(1, sub);
            c.env()->reg_cfg.enable = 1;
            c.env()->reg_cfg.top = 300;
            mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
            ASSERT_NE(nullptr, t);
            t->type = type;
            t->state = 4;
            t->is_reliable = 1;
            t->matched = 1;
            t->box[0] = 900;
            t->box[2] = 80;
            t->box[3] = 60;
            t->birth_box[0] = 900;
            t->birth_box[1] = 600;
            t->box[1] = 200;  // wholly above the top: 200 + 30 + 20 < 300
            ASSERT_EQ(0, delete_invalid_trackers(c.h()));
            EXPECT_EQ(4, t->state);
            t->box[1] = 330;
            ASSERT_EQ(0, delete_invalid_trackers(c.h()));
            // People never drive in a far lane.
            EXPECT_EQ(sub == 6 && type != 1 ? MOT_STATE_DELETED : 4, t->state);
        }
    }
    // A vehicle whose centre alone went above the top (its lower part stayed below it) goes
    // once its upper edge is back below the top, not before.
    Core c(1, 6);
    c.env()->reg_cfg.enable = 1;
    c.env()->reg_cfg.top = 300;
    mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
    ASSERT_NE(nullptr, t);
    t->type = 2;
    t->state = 4;
    t->is_reliable = 1;
    t->matched = 1;
    t->box[0] = t->birth_box[0] = 900;
    t->box[2] = 80;
    t->box[3] = 60;
    t->birth_box[1] = 600;
    const struct {
        int16_t cy;
        int state;
    } steps[] = {{280, 4}, {320, 4}, {340, MOT_STATE_DELETED}};  // 280 + 30 + 20 > 300
    for (const auto& st : steps) {
        t->box[1] = st.cy;
        ASSERT_EQ(0, delete_invalid_trackers(c.h()));
        EXPECT_EQ(st.state, t->state) << st.cy;
        EXPECT_EQ(0, t->far_lane_flags[1]);
    }
}

// The lost-frame threshold at the border, from where the track was born and where it is.
TEST(MotTrackLife, lostThresholdByPlaceAndSize) {
    Core c(1, 7);
    const int W = 1920, H = 1080;
    const struct {
        int type;
        int16_t birth_x, birth_y, x, y, w, h;
        uint8_t static80;
        int want;
    } rows[] = {
        {2, 100, 100, 100, 100, 50, 50, 1, 36},    // long-static
        {2, 100, 100, 100, 100, 1200, 50, 0, 11},  // wider than 0.6 W
        {1, 100, 100, 100, 100, 1200, 50, 0, 8},   // a person is not cut by its size
        {2, 100, 100, 1800, 1000, 50, 50, 0, 2},   // both fifths changed
        {1, 100, 100, 100, 1000, 50, 50, 0, 4},    // a person far in y
        {1, 100, 100, 100, 300, 50, 50, 0, 8},     // a person near where it was born
        {2, 100, 100, 100, 1000, 50, 50, 0, 8},    // a vehicle far in y
        {1, 100, 100, 100, 800, 50, 50, 0, 4},     // a person three fifths down
        {1, 100, 100, 100, 600, 50, 50, 0, 8},     // a person two fifths down
        {1, 100, 100, 1300, 100, 50, 50, 0, 4},    // a person three fifths to the right
        {2, 100, 100, 100, 100, 50, 433, 0, 11},   // taller than 0.4 H
        {2, 100, 100, 100, 100, 50, 432, 0, 8},    // 0.4 H tall
    };
    for (const auto& r : rows) {
        mot_tracker_t t;
        std::memset(&t, 0, sizeof(t));
        t.type = r.type;
        t.birth_box[0] = r.birth_x;
        t.birth_box[1] = r.birth_y;
        t.box[0] = r.x;
        t.box[1] = r.y;
        t.box[2] = r.w;
        t.box[3] = r.h;
        t.static80 = r.static80;
        EXPECT_EQ(r.want, mot_lost_threshold(&t, c.env(), W, H))
            << r.type << " (" << r.x << "," << r.y << ") " << r.w;
    }
    // The traffic kinds give a track three fifths from where it was born 2.
    for (const int a : {1, 3}) {
        Core k(a, 6);
        mot_tracker_t t;
        std::memset(&t, 0, sizeof(t));
        t.type = 1;
        t.birth_box[0] = t.box[0] = 100;
        t.birth_box[1] = 100;
        t.box[1] = 800;
        t.box[2] = t.box[3] = 50;
        EXPECT_EQ(2, mot_lost_threshold(&t, k.env(), W, H)) << a;
        t.box[1] = 600;
        EXPECT_EQ(8, mot_lost_threshold(&t, k.env(), W, H)) << a;
    }
}

// Behaviour analysis (sub-type 4) keeps a lost track for the association's lost frames and not
// one more; other kinds leave that to the lost-state update.
TEST(MotTrackLife, behaviourAnalysisDropsTracksLostForTheLostFrames) {
    for (const int sub : {4, 7}) {
        for (const int less : {0, 1}) {
            SCOPED_TRACE(std::to_string(sub) + (less ? " one frame less" : " the lost frames"));
            Core c(1, sub);
            mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
            ASSERT_NE(nullptr, t);
            t->type = 3;
            t->state = MOT_STATE_LOST;
            t->is_reliable = 1;
            t->box[0] = 900;
            t->box[1] = 500;
            t->box[2] = 60;
            t->box[3] = 100;
            std::memcpy(t->birth_box, t->box, sizeof(t->box));
            t->age = 30;
            const int L = c.env()->assocaition_frame_lost_num;
            ASSERT_GT(L, 1);
            t->lostFrmNum = static_cast<uint16_t>(L - less);
            ASSERT_EQ(0, delete_invalid_trackers(c.h()));
            EXPECT_EQ(sub == 4 && !less ? MOT_STATE_DELETED : MOT_STATE_LOST, t->state);
        }
    }
}

// Rules of the deletion pass that need a kind, a merge or a correlation tracker: a lost non-motor
// vehicle near the top that came from far below goes once twice its lost frames pass its lost
// threshold (8 here); a person whose merge shrank to a fifth of its height goes with its minor
// part after more than 3 lost frames; a small person of the structured-data mode goes after 2
// lost frames; a track of the traffic kind whose correlation tracker lost it goes after 5 frames.
TEST(MotTrackLife, theDeletionPassByKindMergeAndCorrelationTracker) {
    const struct {
        const char* what;
        int a, s, mode, type, lost;
        bool merge, sot;
        int sotLost;
        bool gone, minorGone;
        int y, hLast;  // 0: the row's usual place and last height
    } rows[] = {
        {"a non-motor vehicle at the top lost 5 frames", 1, 7, 0, 3, 5, false, false, 0, true,
         false, 0, 0},
        {"a non-motor vehicle at the top lost 4 frames", 1, 7, 0, 3, 4, false, false, 0, false,
         false, 0, 0},
        {"a shrunk merge lost 4 frames", 1, 7, 0, 1, 4, true, false, 0, true, true, 0, 0},
        {"a shrunk merge lost 3 frames", 1, 7, 0, 1, 3, true, false, 0, false, false, 0, 0},
        {"a small person of mode 4 lost 2 frames", 1, 7, 4, 1, 2, true, false, 0, true, true, 0, 0},
        {"a small person of mode 4 lost 1 frame", 1, 7, 4, 1, 1, true, false, 0, false, false, 0,
         0},
        {"a vehicle whose correlation tracker lost it 5 frames", 3, 6, 0, 2, 0, false, true, 4,
         true, false, 0, 0},
        {"a vehicle whose correlation tracker lost it 4 frames", 3, 6, 0, 2, 0, false, true, 3,
         false, false, 0, 0},
        {"a non-motor vehicle below the top tenth lost 5 frames", 1, 7, 0, 3, 5, false, false, 0,
         false, false, 150, 0},
        {"a merge back to 1.6 times its smallest height lost 4 frames", 1, 7, 0, 1, 4, true, false,
         0, false, false, 0, 160},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(r.a, r.s);
        c.env()->system_running_mode = r.mode;
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        mot_tracker_t* minor = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_TRUE(t && minor);
        minor->type = 6;
        minor->state = MOT_STATE_TRACKED;
        minor->is_reliable = 1;
        minor->matched = 1;
        minor->box[0] = 1500;
        minor->box[1] = 800;
        minor->box[2] = 40;
        minor->box[3] = 40;
        std::memcpy(minor->birth_box, minor->box, sizeof(minor->box));
        t->type = r.type;
        t->state = r.sot ? MOT_STATE_TRACKED : MOT_STATE_LOST;
        t->is_reliable = 1;
        t->matched = r.sot ? 1 : 0;
        t->age = 30;
        const bool top = r.type == 3;
        t->box[0] = 900;
        t->box[1] = r.y != 0 ? r.y : (top ? 50 : 500);
        t->box[2] = 30;
        t->box[3] = 40;
        std::memcpy(t->birth_box, t->box, sizeof(t->box));
        if (top) t->birth_box[1] = 600;
        t->lostFrmNum = static_cast<uint16_t>(r.lost);
        t->traj_cnt = 2;
        for (int i = 0; i < 2; ++i) {
            t->traj_points[i][0] = t->box[0];
            t->traj_points[i][1] = t->box[1];
            t->traj_sizes[i][0] = 30;
            t->traj_sizes[i][1] = 40;
        }
        mot_merge_info_t mi;
        std::memset(&mi, 0, sizeof(mi));
        mi.merge_id = 7;
        mi.major = t;
        mi.minor = minor;
        mi.h_max = 600;
        mi.h_min = 100;
        mi.h_last = r.hLast != 0 ? r.hLast : (r.mode == 4 ? 400 : 120);
        if (r.merge) t->merge_info = &mi;
        int dummy = 0;
        if (r.sot) {
            t->sot_handle = reinterpret_cast<sot_tracker_t*>(&dummy);
            t->obj_state = 16;
            t->obj_state_lost = static_cast<int16_t>(r.sotLost);
        }
        ASSERT_EQ(0, delete_invalid_trackers(c.h()));
        EXPECT_EQ(r.gone, t->state == MOT_STATE_DELETED);
        EXPECT_EQ(r.minorGone, minor->state == MOT_STATE_DELETED);
        if (r.sot) {
            EXPECT_EQ(r.gone ? 32 : 16, t->obj_state);
        }
        t->sot_handle = nullptr;
        t->merge_info = nullptr;
    }
}

// The leaving line (y = 500, positive below it) ends lost vehicles: one whose newest point lies
// at least its box height from the line goes after two thirds of the lost frames (more than 99
// pixels away) or half of them (closer), never from 200 pixels on; a closer one goes unless it is
// only just lost. A long-static one goes once its bottom centre is past the line, and any vehicle
// that crossed the line from its first point goes after more than two lost frames.
TEST(MotTrackLife, theLeavingLineEndsLostVehiclesByTheirDistance) {
    const struct {
        const char* what;
        int16_t y, size_h, box_h;  // newest point and its height, the box's height
        int16_t first_y;           // 0: a single trajectory point
        bool static80;
        int lost;  // -1, -2: two thirds or half of the lost frames; -3: half less one
        int dissociate;
        bool gone;
    } rows[] = {
        {"150 pixels away, two thirds lost", 350, 40, 50, 0, false, -1, 0, true},
        {"80 pixels away, half lost", 420, 40, 50, 0, false, -2, 0, true},
        {"80 pixels away, one frame short of half", 420, 40, 50, 0, false, -3, 0, false},
        {"200 pixels away, two thirds lost", 300, 40, 50, 0, false, -1, 0, true},
        {"201 pixels away stays", 299, 40, 50, 0, false, 100, 100, false},
        {"closer than its height, just lost", 470, 40, 50, 0, false, 2, 2, false},
        {"closer than its height, lost three frames", 470, 40, 50, 0, false, 3, 0, true},
        {"closer than its height, dissociated three frames", 470, 40, 50, 0, false, 1, 3, true},
        {"long-static, bottom past the line", 480, 60, 60, 0, true, 3, 0, true},
        {"long-static, bottom on the line", 470, 60, 60, 0, true, 3, 0, false},
        {"long-static, bottom past the line, just lost", 480, 60, 60, 0, true, 2, 2, false},
        {"crossed the line, lost three frames", 490, 40, 0, 400, false, 3, 0, true},
        {"crossed the line, lost two frames", 490, 40, 0, 400, false, 2, 0, false},
        {"came from below the line", 490, 40, 0, 600, false, 3, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 7);
        mot_enviro_t* e = c.env();
        ASSERT_NE(nullptr, e->leaving_line_coef);
        e->leaving_line_coef->A = 0;
        e->leaving_line_coef->B = 1;
        e->leaving_line_coef->C = -500;
        e->leaving_line_coef->D = 1;
        const int L = e->assocaition_frame_lost_num;
        ASSERT_GE(L, 9);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 2;
        t->state = MOT_STATE_LOST;
        t->is_reliable = 1;
        t->static80 = r.static80 ? 1 : 0;
        t->box[0] = 900;
        t->box[1] = r.y;
        t->box[2] = 60;
        t->box[3] = r.box_h;
        int n = 0;
        if (r.first_y) {
            t->traj_points[0][0] = 900;
            t->traj_points[0][1] = r.first_y;
            t->traj_sizes[0][0] = 60;
            t->traj_sizes[0][1] = r.size_h;
            n = 1;
        }
        t->traj_points[n][0] = 900;
        t->traj_points[n][1] = r.y;
        t->traj_sizes[n][0] = 60;
        t->traj_sizes[n][1] = r.size_h;
        t->traj_cnt = static_cast<int16_t>(n + 1);
        const int lost = r.lost == -1   ? (L / 3) * 2
                         : r.lost == -2 ? L / 2
                         : r.lost == -3 ? L / 2 - 1
                                        : r.lost;
        t->lostFrmNum = static_cast<uint16_t>(lost);
        t->dissociateFrames = static_cast<uint16_t>(r.dissociate);
        ASSERT_EQ(0, MotOPS_LeavingLine(c.h()));
        EXPECT_EQ(r.gone, t->state == MOT_STATE_DELETED);
        EXPECT_EQ(std::abs(r.y - 500), t->leave_distance);
    }
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE, MotOPS_LeavingLine(nullptr));
}

// The pair pass: two tracks of one type whose boxes meet keep the larger of their own crowding and
// the pair's IoU (33 % here) when either is matched, 0 when neither is; where both overlap, a
// track held for more than 5 frames that is not lost keeps its state as the one before. A
// long-static partner and a partner of another type change nothing.
TEST(MotTrackLife, crowdingOfTracksWhoseBoxesMeet) {
    const struct {
        const char* what;
        bool matchedA, matchedB;
        int typeB, staticB, stateB;
        int16_t preset;
        int wantA, wantB;
        int prevB;
    } rows[] = {
        {"neither matched", false, false, 1, 0, 4, 60, 0, 0, 4},
        {"one matched, smaller crowding before", true, false, 1, 0, 4, 10, 33, 33, 4},
        {"one matched, larger crowding before", false, true, 1, 0, 4, 60, 60, 60, 4},
        {"a lost partner keeps its previous state", true, false, 1, 0, 16, 10, 33, 33, 1},
        {"a partner of another type", false, false, 3, 0, 4, 60, 60, 60, 1},
        {"a long-static partner", false, false, 1, 1, 4, 60, 60, 60, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 7);
        mot_tracker_t* A = Trackerlets_Acquire(c.h()->trackerlets);
        mot_tracker_t* B = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_TRUE(A && B);
        const struct {
            mot_tracker_t* t;
            int type, state, cx;
            bool matched;
            int static80;
        } both[] = {{A, 1, 4, 500, r.matchedA, 0},
                    {B, r.typeB, r.stateB, 550, r.matchedB, r.staticB}};
        for (const auto& b : both) {
            b.t->type = b.type;
            b.t->state = static_cast<uint8_t>(b.state);
            b.t->prev_state = 1;
            b.t->is_reliable = 1;
            b.t->matched = b.matched ? 1 : 0;
            b.t->static80 = static_cast<uint8_t>(b.static80);
            b.t->box[0] = static_cast<int16_t>(b.cx);
            b.t->box[1] = 500;
            b.t->box[2] = 100;
            b.t->box[3] = 100;
            std::memcpy(b.t->birth_box, b.t->box, sizeof(b.t->box));
            b.t->age = 30;
            b.t->activeTrackFrmNum = 6;
            b.t->crowding[2] = r.preset;
        }
        ASSERT_EQ(0, delete_invalid_trackers(c.h()));
        EXPECT_EQ(r.wantA, A->crowding[2]);
        EXPECT_EQ(r.wantB, B->crowding[2]);
        EXPECT_EQ(r.prevB, B->prev_state);
    }
}

// A small box inside a large one: it lies wholly in the large box, which it covers by less than
// one per cent, so the pair's crowding is taken but no track keeps its state as the one before.
TEST(MotTrackLife, aSmallBoxInsideALargeOneKeepsThePreviousStates) {
    Core c(1, 7);
    mot_tracker_t* A = Trackerlets_Acquire(c.h()->trackerlets);
    mot_tracker_t* B = Trackerlets_Acquire(c.h()->trackerlets);
    ASSERT_TRUE(A && B);
    const int16_t boxes[2][4] = {{500, 500, 10, 10}, {500, 500, 1000, 800}};
    mot_tracker_t* both[2] = {A, B};
    for (int k = 0; k < 2; ++k) {
        mot_tracker_t* t = both[k];
        t->type = 1;
        t->state = MOT_STATE_TRACKED;
        t->prev_state = 1;
        t->is_reliable = 1;
        t->matched = 1;
        std::memcpy(t->box, boxes[k], sizeof(boxes[k]));
        std::memcpy(t->birth_box, t->box, sizeof(t->box));
        t->age = 30;
        t->activeTrackFrmNum = 6;
    }
    ASSERT_EQ(0, delete_invalid_trackers(c.h()));
    EXPECT_EQ(1, A->prev_state);
    EXPECT_EQ(1, B->prev_state);
}

// Plate association of the plate-reading kind: step one pairs by text (more than four agreeing
// characters, at most the error threshold, inside the position gate), step two by position a
// text that shares no character, only with an unconfirmed track.
TEST(MotPlateAssociation, byTextThenByPositionForUnconfirmedTracks) {
    const struct {
        const char* text;
        int16_t dx;  // detection centre x minus the track's
        bool confirmed;
        bool matched;
    } rows[] = {
        {"AB1234", 0, true, true},      // six agreeing characters
        {"AB123", 0, true, true},       // a lost last character: five agree, one error
        {"AB12", 0, true, false},       // four agree: not more than the threshold
        {"AB1234", 600, true, true},    // 320/1024 of the width: inside the gate
        {"AB1234", 1100, true, false},  // 586/1024: outside
        {"ZZZZZZ", 20, false, true},    // no character shared: step two, unconfirmed track
        {"ZZZZZZ", 20, true, false},    // ... never with a confirmed one
        {"AZZZZZ", 20, false, false},   // one shared character: neither step
    };
    for (const auto& r : rows) {
        Core c(3, 6);
        mot_handle_t* h = c.h();
        mot_tracker_t* t = Trackerlets_Acquire(h->trackerlets);
        ASSERT_NE(nullptr, t);
        t->state = r.confirmed ? MOT_STATE_TRACKED : MOT_STATE_NEW;
        t->is_reliable = r.confirmed ? 1 : 0;
        t->type = 13;
        t->sub_type = 1;
        t->age = 3;
        t->box[0] = 800;
        t->box[1] = 600;
        t->box[2] = 120;
        t->box[3] = 40;
        t->plate_count = 1;
        std::snprintf(t->plate_text[0], sizeof(t->plate_text[0]), "%s", "AB1234");
        t->m_lost_frame_num = 1;
        mot_plate_info_t info;
        std::memset(&info, 0, sizeof(info));
        info.conf = 0.9f;
        std::snprintf(info.str, sizeof(info.str), "%s", r.text);
        mot_det_t d;
        std::memset(&d, 0, sizeof(d));
        d.type = 13;
        d.sub_type = 1;
        d.valid = 1;
        d.plate_info = &info;
        d.box[0] = static_cast<int16_t>(800 + r.dx);
        d.box[1] = 600;
        d.box[2] = 120;
        d.box[3] = 40;
        h->od_dets = &d;
        h->od_num = 1;
        MotOPS_PalteStrAssociation(h);
        EXPECT_EQ(r.matched, d.matched == 1) << r.text << " dx " << r.dx;
        EXPECT_EQ(r.matched, t->matched == 1) << r.text << " dx " << r.dx;
        h->od_dets = nullptr;
        h->od_num = 0;
    }
}

// A track lost for three frames and matched again: the three predicted points give way to the
// straight line between the last matched point before the gap and the first after it.
TEST(MotHistoryGap, aFilledGapIsTheStraightLineBetweenItsEnds) {
    Core c(1, 7);
    for (int f = 0; f < 6; ++f) ASSERT_EQ(0, c.frame({person(400.0f + 10 * f, 300)}));
    for (int f = 0; f < 3; ++f) ASSERT_EQ(0, c.frame({}));
    ASSERT_EQ(0, c.frame({person(490, 320)}));
    mot_tracker_t* t = nullptr;
    MOT_FOR_EACH_TRACK(c.h()->trackerlets, x) t = x;
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(1, c.live());
    ASSERT_TRUE(t->matched);
    const int32_t e = t->traj_cnt - 1, s = e - 4;
    ASSERT_GE(s, 0);
    EXPECT_EQ(0, t->traj_lost[s]);
    for (int32_t j = 1; j < 4; ++j) EXPECT_EQ(1, t->traj_lost[s + j]) << j;
    EXPECT_EQ(0, t->traj_lost[e]);
    const int32_t sx = (t->traj_points[e][0] - t->traj_points[s][0]) / 4;
    const int32_t sy = (t->traj_points[e][1] - t->traj_points[s][1]) / 4;
    ASSERT_EQ(5, sy);  // 20 pixels down over four steps
    for (int32_t j = 1; j < 4; ++j) {
        EXPECT_EQ(t->traj_points[s][0] + j * sx, t->traj_points[s + j][0]) << j;
        EXPECT_EQ(t->traj_points[s][1] + j * sy, t->traj_points[s + j][1]) << j;
    }
}

// The input stage's plate lines: a 32-byte plate text without a terminating NUL is printed whole
// and nothing past it; a plate without text is refused in the plate-reading kind with its line.
namespace inputlog {
std::string text;
int write(void*, int, const char* format, va_list* args) {
    char buf[1024];
    va_list copy;
    va_copy(copy, *args);
    std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    text += buf;
    return 0;
}
}  // namespace inputlog

TEST(MotInputLog, plateLinesPrintTheirTextsSafely) {
    Core c(3, 6);
    mot_plate_info_t full, none;
    std::memset(&full, 0, sizeof(full));
    std::memset(&none, 0, sizeof(none));
    std::memset(full.str, 'A', sizeof(full.str));  // no NUL in its 32 bytes
    full.conf = 0.9f;
    full.cand_num = 0x42424242;  // the bytes after the text: "BBBB", no NUL
    mot_det_item_t items[2];
    std::memset(items, 0, sizeof(items));
    for (int i = 0; i < 2; ++i) {
        items[i].type = 13;
        items[i].det_id = 7 + i;
        items[i].rect[0] = static_cast<int16_t>(100 + 300 * i);
        items[i].rect[1] = 100;
        items[i].rect[2] = static_cast<int16_t>(220 + 300 * i);
        items[i].rect[3] = 140;
        items[i].conf = 0.9f;
    }
    items[0].plate_info = &full;
    items[1].plate_info = &none;
    mot_input_t in;
    std::memset(&in, 0, sizeof(in));
    in.image = &c.pic_;
    in.plate_info = items;
    in.plate_info_num = 2;
    const int32_t level = alg_log_get_level("mot");
    alg_log_set_level("mot", 5);
    inputlog::text.clear();
    alg_log_writer_t hook{&inputlog::write, nullptr};
    alg_log_set_output(&hook);
    MOT_InputFill(c.h()->input, &in);
    alg_log_set_output(nullptr);
    alg_log_set_level("mot", level);
    const std::string& t = inputlog::text;
    EXPECT_NE(
        std::string::npos,
        t.find("[ 2 ] [Plate] color: 0 type: 0 conf:0.90 str:" + std::string(32, 'A') + ".\n"))
        << t;
    EXPECT_EQ(std::string::npos, t.find("BBB"));
    EXPECT_NE(std::string::npos,
              t.find("[DJKK][FilterNoPlateStr][Frame_idx:0]:det_id:8, rect[400, 100, 520, 140] "
                     "type:13, plate_info_str:, conf:0.900.\n"))
        << t;
    EXPECT_EQ(1, c.h()->input->count);
}

TEST(MotCore, frameRefusalsLeaveNoOutput) {
    Core c(1, 7);
    mot_multifused_process_t p;
    std::memset(&p, 0, sizeof(p));
    EXPECT_EQ(MOT_RET_INVALID_IN, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &p));
    mot_input_t in;
    std::memset(&in, 0, sizeof(in));
    p.ot_input = &in;
    EXPECT_EQ(MOT_RET_INVALID_PRM, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &p));
    EXPECT_EQ(nullptr, p.ot_output);
    EXPECT_EQ(MOT_RET_INVALID_INOUT,
              MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, nullptr));
    EXPECT_EQ(MOT_RET_INVALID_PRM, MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_FUSED_PROCESS, &p));
    in.image = &c.pic_;
    EXPECT_EQ(MOT_RET_INVALID_ENVIRO,
              MOT_Control(c.h(), ZVIVS_ALG_CMD_MOT_FUSED_PROCESS, &p));  // no fusion
}

// Every command that works on a handle refuses a missing one and changes nothing; the scene
// command copies the whole scene record into the environment.
TEST(MotCore, handleCommandsNeedTheirHandleAndTheSceneIsCopiedWhole) {
    Core c(1, 7);
    uint8_t prm[512] = {0};
    for (const int32_t cmd :
         {ZVIVS_ALG_CMD_FLUSH, ZVIVS_ALG_CMD_SET_SCENE, ZVIVS_ALG_CMD_SET_REGION,
          ZVIVS_ALG_UPDATE_IMAGE_INFO, ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK,
          ZVIVS_ALG_CMD_SET_PARKING_REGION_RULE, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION,
          ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, ZVIVS_ALG_CMD_MOT_UPDATE_INFO,
          ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM, ZVIVS_ALG_CMD_MOT_REG_CONVERT_CALLBACK,
          ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS, ZVIVS_ALG_CMD_MOT_GET_ALG_TYPE})
        EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE, MOT_Control(nullptr, cmd, prm)) << cmd;
    zvivs_alg_scene_info_t scene;
    std::memset(&scene, 0, sizeof(scene));
    scene.byte_size = sizeof(scene);
    scene.func = 17;
    scene.sub_func = 3;
    EXPECT_EQ(MOT_RET_INVALID_PRM, MOT_Control(c.h(), ZVIVS_ALG_CMD_SET_SCENE, nullptr));
    EXPECT_EQ(0, c.env()->scene_info.func);
    ASSERT_EQ(0, MOT_Control(c.h(), ZVIVS_ALG_CMD_SET_SCENE, &scene));
    EXPECT_EQ(0, std::memcmp(&scene, &c.env()->scene_info, sizeof(scene)));
    EXPECT_TRUE(mot_ptz_follow(c.env()));
}

TEST(MotCore, outsideDetectionsAreRejectedBeforeTracking) {
    Core c(1, 7, 640, 360);
    mot_output_t* out = nullptr;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Det> bad = {
        {{10, 10, 10, 50}, 0.9f, 1},     // x0 = x1
        {{600, 10, 640, 50}, 0.9f, 1},   // x1 = width
        {{100, 50, 60, 100}, 0.9f, 1},   // inverted
        {{-5, 10, 30, 50}, 0.9f, 1},     // outside
        {{100, 100, 150, 200}, nan, 1},  // no real confidence
    };
    for (int f = 0; f < 4; ++f) c.frame(bad, &out);
    EXPECT_EQ(0, c.live());
    EXPECT_EQ(0, c.h()->od_num);
}

// One track through the output step: what it shows by whether it was matched (the track box, or
// the detection's own box with part fusion; the caller's user data and the plate record of the
// detection), and unmatched by the output mode (none, the last detection box, the track box) or
// the estimated-box switch; a track without identity or not wanted is left out.
TEST(MotOutput, eachTrackShowsItsBoxByMatchAndOutputMode) {
    struct Row {
        const char* what;
        int alg_type, alg_sub_type;
        bool matched, fuse, estimated;
        uint8_t output_mode;
        int32_t track_id, type;
        uint8_t wanted, state;
        bool shown;
        int32_t obj_id, out_state;
        int16_t rect[4];
    };
    // Track box (300, 300, 100, 200): corners (250, 200, 350, 400); last detection box (320, 300,
    // 80, 160): corners (280, 220, 360, 380); matched detection's corners (240, 190, 360, 410).
    const Row rows[] = {
        {"matched", 1, 7, true, false, false, 0, 5, 1, 1, 4, true, 5, 2, {250, 200, 350, 400}},
        {"matched with part fusion",
         1,
         7,
         true,
         true,
         false,
         0,
         5,
         1,
         1,
         4,
         true,
         5,
         2,
         {240, 190, 360, 410}},
        {"unmatched, mode 0", 1, 7, false, false, false, 0, 5, 1, 1, 16, true, 5, 3, {0, 0, 0, 0}},
        {"unmatched, mode 1",
         1,
         7,
         false,
         false,
         false,
         1,
         5,
         1,
         1,
         16,
         true,
         5,
         3,
         {280, 220, 360, 380}},
        {"unmatched, mode 2",
         1,
         7,
         false,
         false,
         false,
         2,
         5,
         1,
         1,
         16,
         true,
         5,
         3,
         {250, 200, 350, 400}},
        {"unmatched, estimated box",
         1,
         7,
         false,
         false,
         true,
         1,
         5,
         1,
         1,
         16,
         true,
         5,
         3,
         {250, 200, 350, 400}},
        {"no identity yet", 1, 7, true, false, false, 0, 0, 1, 1, 2, false, 0, 0, {0, 0, 0, 0}},
        {"not wanted", 1, 7, true, false, false, 0, 5, 1, 0, 2, false, 0, 0, {0, 0, 0, 0}},
        {"new", 1, 7, true, false, false, 0, 5, 1, 1, 1, true, 5, 0, {250, 200, 350, 400}},
        {"confirmed", 1, 7, true, false, false, 0, 5, 1, 1, 2, true, 5, 1, {250, 200, 350, 400}},
        {"held by the single-object tracker",
         1,
         7,
         true,
         false,
         false,
         0,
         5,
         1,
         1,
         8,
         true,
         5,
         2,
         {250, 200, 350, 400}},
        {"deleted", 1, 7, false, false, false, 0, 5, 1, 1, 32, true, 5, 4, {0, 0, 0, 0}},
        {"about to go", 1, 7, false, false, false, 0, 5, 1, 1, 64, true, 5, 2, {0, 0, 0, 0}},
        {"a loitering kind's type 65536",
         2,
         8,
         true,
         false,
         false,
         0,
         5,
         65536,
         1,
         4,
         true,
         10005,
         2,
         {250, 200, 350, 400}},
        {"type 65536 elsewhere",
         1,
         7,
         true,
         false,
         false,
         0,
         5,
         65536,
         1,
         4,
         true,
         5,
         2,
         {250, 200, 350, 400}},
    };
    mot_plate_info_t plate;
    std::memset(&plate, 0, sizeof(plate));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(r.alg_type, r.alg_sub_type);
        c.env()->enable_fuse = r.fuse ? 1 : 0;
        c.env()->switch_show_estimated_obj_func = r.estimated ? 1 : 0;
        c.env()->output_mode = r.output_mode;
        mot_det_t src;
        std::memset(&src, 0, sizeof(src));
        const int16_t srcRect[4] = {240, 190, 360, 410};
        std::memcpy(src.rect, srcRect, sizeof(srcRect));
        src.userdata = reinterpret_cast<void*>(0x77);
        src.plate_info = &plate;
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->track_id = r.track_id;
        t->id_wanted = r.wanted;
        t->type = r.type;
        t->state = r.state;
        t->matched_src = r.matched ? &src : nullptr;
        const int16_t box[4] = {300, 300, 100, 200}, det[4] = {320, 300, 80, 160};
        std::memcpy(t->box, box, sizeof(box));
        std::memcpy(t->det_box, det, sizeof(det));
        t->confidence = 0.75f;
        t->match_frm = 9;
        t->age = 12;
        t->traj_cnt = 2;
        t->traj_move[1] = 0;
        t->moving = 1;
        mot_output_reset(c.h()->output);
        const mot_output_t* out = mot_output_tracks(c.h());
        ASSERT_EQ(r.shown ? 2 : 1, out->obj_trk_num);  // the marker closes the list
        if (!r.shown) continue;
        const mot_output_obj_t* o = out->obj_trk[0].major_obj;
        EXPECT_EQ(r.obj_id, o->obj_id);
        EXPECT_EQ(r.out_state, o->state);
        EXPECT_EQ((std::vector<int16_t>(r.rect, r.rect + 4)),
                  (std::vector<int16_t>(o->rect, o->rect + 4)));
        EXPECT_EQ(r.matched ? 0 : 1, o->is_invalid);
        EXPECT_EQ(r.matched ? src.userdata : nullptr, o->userdata);
        EXPECT_EQ(r.matched ? &plate : nullptr, o->link);
        EXPECT_EQ(r.type, o->type);
        EXPECT_FLOAT_EQ(0.75f, o->conf);
        EXPECT_EQ(9, o->match_frames);
        EXPECT_EQ(12, o->age);
        EXPECT_EQ(2, o->trk_len);
        EXPECT_EQ(t->traj_points, o->traj_points);
        // A deleted track's newest move flag is its moving flag.
        EXPECT_EQ(r.out_state == 4 ? 1 : 0, o->motion[1]);
        EXPECT_EQ(0, out->obj_trk[0].sec_obj_num);
        EXPECT_EQ(1, t->output_done);
    }
}

// The marker object's identity carries the scene parameter and the sensitivity's tens (none from
// 100 on); its box and one trajectory point scale with the picture.
TEST(MotOutput, theMarkerObjectCarriesSceneAndSensitivity) {
    const struct {
        int W, H, sub_func, sensity;
        int32_t id;
        int16_t rect[4];
    } rows[] = {
        {1920, 1080, 0, 60, 200040856, {44, 978, 150, 1050}},
        {1280, 720, 3, 99, 203040859, {29, 652, 100, 700}},
        {1280, 720, 20, 100, 220040850, {29, 652, 100, 700}},
    };
    for (const auto& r : rows) {
        Core c(1, 7, r.W, r.H);
        c.env()->scene_info.sub_func = r.sub_func;
        c.env()->sensity = r.sensity;
        mot_output_reset(c.h()->output);
        const mot_output_t* out = mot_output_tracks(c.h());
        ASSERT_EQ(1, out->obj_trk_num);
        const mot_output_obj_t* m = out->obj_trk[0].major_obj;
        EXPECT_EQ(r.id, m->obj_id) << r.sensity;
        EXPECT_EQ(3, m->state);
        EXPECT_EQ(3, m->type);
        EXPECT_EQ((std::vector<int16_t>(r.rect, r.rect + 4)),
                  (std::vector<int16_t>(m->rect, m->rect + 4)));
        ASSERT_EQ(1, m->trk_len);
        EXPECT_EQ((r.rect[0] + r.rect[2]) / 2, m->traj_points[0][0]);
        EXPECT_EQ((r.rect[1] + r.rect[3]) / 2, m->traj_points[0][1]);
        EXPECT_EQ(r.rect[2] - r.rect[0], m->traj_sizes[0][0]);
        EXPECT_EQ(r.rect[3] - r.rect[1], m->traj_sizes[0][1]);
        EXPECT_EQ(1, m->source[0]);
        EXPECT_EQ(0, m->motion[0]);
    }
}

// How a vehicle is covered by the matched vehicles in front of it (bottoms lower): fully (1), over
// its left side from above (4) or from inside (7), across it from inside (3), within it from
// above (5), from inside towards its right (9); the code of the last occluder that raised the
// coverage and matched a condition stands.
TEST(MotShelter, theMatchedVehiclesInFrontGiveTheCode) {
    using R = std::array<int16_t, 4>;
    const R s = {200, 200, 400, 400};
    const struct {
        const char* what;
        std::vector<R> front;
        int type, state;
        bool matched;
        int16_t code;
    } rows[] = {
        {"covered whole", {{150, 150, 450, 450}}, 2, 4, true, 1},
        {"covered 99 %", {{202, 150, 450, 450}}, 2, 4, true, 0},
        {"left side level with the top", {{100, 200, 300, 450}}, 2, 4, true, 0},
        {"left side from above", {{100, 100, 300, 450}}, 2, 4, true, 4},
        {"left side from inside", {{100, 300, 300, 450}}, 2, 4, true, 7},
        {"across from inside", {{100, 300, 500, 450}}, 2, 4, true, 3},
        {"within from above", {{250, 100, 350, 450}}, 2, 4, true, 5},
        {"within from inside", {{250, 300, 350, 450}}, 2, 4, true, 9},
        {"right side from inside", {{300, 300, 500, 450}}, 2, 4, true, 9},
        {"right side from above", {{300, 100, 500, 450}}, 2, 4, true, 0},
        {"behind", {{100, 100, 300, 400}}, 2, 4, true, 0},
        {"unmatched", {{150, 150, 450, 450}}, 2, 4, false, 0},
        {"deleted", {{150, 150, 450, 450}}, 2, 32, true, 0},
        {"a person", {{150, 150, 450, 450}}, 1, 4, true, 0},
        {"more cover without a condition keeps the code",
         {{250, 350, 350, 450}, {300, 100, 500, 450}, {100, 300, 300, 450}},
         2,
         4,
         true,
         9},
        {"more cover with a condition takes it",
         {{250, 350, 350, 450}, {100, 300, 300, 450}},
         2,
         4,
         true,
         7},
        {"the same cover again keeps the first code",
         {{250, 300, 350, 450}, {100, 300, 300, 450}},
         2,
         4,
         true,
         9},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, 1);
        auto add = [&](const R& q) {
            mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
            t->type = 2;
            t->state = 4;
            t->matched = 1;
            t->box[0] = static_cast<int16_t>((q[0] + q[2]) / 2);
            t->box[1] = static_cast<int16_t>((q[1] + q[3]) / 2);
            t->box[2] = static_cast<int16_t>(q[2] - q[0]);
            t->box[3] = static_cast<int16_t>(q[3] - q[1]);
            return t;
        };
        mot_tracker_t* S = add(s);
        S->shelter_code = 66;
        S->matched = 0;
        for (const R& q : r.front) {
            mot_tracker_t* o = add(q);
            o->type = r.type;
            o->state = static_cast<uint8_t>(r.state);
            o->matched = r.matched ? 1 : 0;
        }
        ASSERT_EQ(0, update_shelter_rel(c.h()));
        EXPECT_EQ(r.code, S->shelter_code);
    }
}

// The frame counters stop one short of their 16-bit limit; the step refuses a missing handle.
TEST(MotOps, frameCountersNeverWrap) {
    Core c(1, 7);
    mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
    ASSERT_NE(nullptr, t);
    t->lostFrmNum = 0xFFFF;
    t->match_frm = 0xFFFF;
    t->age = 0xFFFE;
    t->dissociateFrames = 0xFFFF;
    t->hit_run = 7;
    ASSERT_EQ(0, MotOPS_TrackPostProcess(c.h()));
    EXPECT_EQ(0xFFFE, t->lostFrmNum);
    EXPECT_EQ(0xFFFE, t->match_frm);
    EXPECT_EQ(0xFFFE, t->age);
    EXPECT_EQ(0xFFFE, t->dissociateFrames);
    EXPECT_EQ(7, t->hit_run);
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE, MotOPS_TrackPostProcess(nullptr));
    // A missing table is reported and is no failure.
    mot_ops_t* none = nullptr;
    EXPECT_EQ(0, MotOPS_OperationDestroy(&none));
    EXPECT_EQ(0, MotOPS_OperationDestroy(nullptr));
}

// A vehicle standing still in the generic kind (1, 7): the still count raises K once above 19
// frames (age above 30), J above 39 (age above 60) and I from 30 (age above 120); a non-motor
// vehicle gets I only above 79, and not in kind (1, 6).
TEST(MotHistoryFlags, staticFlagsRiseWithTheStillCountAndAge) {
    const struct {
        const char* what;
        int sub, type, age, still;
        uint8_t k, j, i;
    } rows[] = {
        {"vehicle, still 20, age 31", 7, 2, 31, 19, 1, 0, 0},
        {"vehicle, still 20, age 30", 7, 2, 30, 19, 0, 0, 0},
        {"vehicle, still 19", 7, 2, 31, 18, 0, 0, 0},
        {"vehicle, still 40, age 61", 7, 2, 61, 39, 1, 1, 0},
        {"vehicle, still 40, age 60", 7, 2, 60, 39, 1, 0, 0},
        {"vehicle, still 39, age 61", 7, 2, 61, 38, 1, 0, 0},
        {"vehicle, still 30, age 121", 7, 2, 121, 29, 1, 0, 1},
        {"vehicle, still 29, age 121", 7, 2, 121, 28, 1, 0, 0},
        {"vehicle, still 30, age 120", 7, 2, 120, 29, 1, 0, 0},
        {"non-motor, still 30, age 121", 7, 3, 121, 29, 1, 0, 0},
        {"non-motor, still 80, age 121", 7, 3, 121, 79, 1, 1, 1},
        {"non-motor, still 79, age 121", 7, 3, 121, 78, 1, 1, 0},
        {"non-motor, still 80, age 120", 7, 3, 120, 79, 1, 1, 0},
        {"non-motor, still 80, kind (1, 6)", 6, 3, 121, 79, 1, 1, 0},
        {"person, still 80", 7, 1, 121, 79, 0, 0, 0},
        {"sub-type 1 vehicle, still 20, age 31", 1, 2, 31, 19, 1, 0, 0},
        {"sub-type 1 vehicle, still 19, age 31", 1, 2, 31, 18, 0, 0, 0},
        {"sub-type 1 vehicle, still 80, age 121", 1, 2, 121, 79, 1, 1, 1},
        {"sub-type 1 vehicle, still 79, age 121", 1, 2, 121, 78, 1, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(1, r.sub);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = r.type;
        t->state = 4;
        t->matched = 1;
        const int16_t box[4] = {500, 500, 100, 100};
        std::memcpy(t->box, box, sizeof(box));
        std::memcpy(t->birth_box, box, sizeof(box));
        t->age = static_cast<uint16_t>(r.age);
        t->still_cnt = r.still;
        // Ten matched points in one place: sub-type 1's direction checks see no motion either.
        t->match_cnt = 10;
        for (int e = 0; e < 10; ++e) {
            t->match_points[e][0] = t->match_points[e][1] = 500;
            t->match_sizes[e][0] = t->match_sizes[e][1] = 100;
        }
        ASSERT_EQ(0, update_histroy_data(c.h()));
        EXPECT_EQ(0, t->cur_move);
        EXPECT_EQ(r.still + 1, t->still_cnt);
        EXPECT_EQ(r.k, t->static20);
        EXPECT_EQ(r.j, t->static40);
        EXPECT_EQ(r.i, t->static80);
    }
}

// Kind (1, 7): a moving frame of a track already moving clears the static flags by the run of
// moving frames: I past 10, J at 8 to 10, K at 5 to 7; a track not yet moving keeps them. Without
// the static-item switch every track counts as moved from its birth point.
TEST(MotHistoryFlags, movingFramesClearTheStaticFlagsByTheirRun) {
    const struct {
        int runBefore;
        bool wasMoving;
        uint8_t k, j, i;
    } rows[] = {{10, true, 1, 1, 0}, {9, true, 1, 0, 1}, {7, true, 1, 0, 1},  {6, true, 0, 1, 1},
                {4, true, 0, 1, 1},  {3, true, 1, 1, 1}, {10, false, 1, 1, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.runBefore) + (r.wasMoving ? " moving" : " not moving"));
        Core c(1, 7);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 1;
        t->state = 4;
        t->matched = 1;
        t->age = 20;
        // One entry 100 pixels to the left: the person has walked far enough to move.
        t->traj_cnt = 1;
        t->traj_points[0][0] = 400;
        t->traj_points[0][1] = 500;
        t->traj_sizes[0][0] = 40;
        t->traj_sizes[0][1] = 100;
        const int16_t box[4] = {500, 500, 40, 100};
        std::memcpy(t->box, box, sizeof(box));
        std::memcpy(t->birth_box, box, sizeof(box));
        t->moving_cnt = r.runBefore;
        t->moving = r.wasMoving ? 1 : 0;
        t->static20 = t->static40 = t->static80 = 1;
        ASSERT_EQ(0, update_histroy_data(c.h()));
        ASSERT_EQ(1, t->cur_move);
        EXPECT_EQ(r.runBefore + 1, t->moving_cnt);
        EXPECT_EQ(r.k, t->static20);
        EXPECT_EQ(r.j, t->static40);
        EXPECT_EQ(r.i, t->static80);
        EXPECT_EQ(1, t->moved_from_birth);
    }
}

// A still track whose box grows past 0.8 of the picture's height from a birth box below half of
// it is moving.
TEST(MotHistoryFlags, aBoxGrownPastMostOfThePictureMoves) {
    for (const int16_t birthH : {539, 540}) {
        SCOPED_TRACE(birthH);
        Core c(1, 7);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 2;
        t->state = 4;
        t->matched = 1;
        t->age = 20;
        const int16_t box[4] = {960, 540, 600, 870};
        std::memcpy(t->box, box, sizeof(box));
        std::memcpy(t->birth_box, box, sizeof(box));
        t->birth_box[3] = birthH;
        ASSERT_EQ(0, update_histroy_data(c.h()));
        EXPECT_EQ(0, t->cur_move);
        EXPECT_EQ(birthH < 540 ? 1 : 0, t->moving);
    }
}

// The input stage runs its filters by kind: the region check (sub-types 4 and 13, the scanning
// scenes), the overlap filter (all but the roadside-parking sub-type 5), the vehicle occlusion
// (sub-types 1 and 5, kinds (1, 6) and (3, 6)), the plate overlap filter (sub-type 11), the size
// check of the scanning scenes and the containment filter of kind (2, 8).
TEST(MotCore, theInputFiltersRunByKind) {
    const struct {
        const char* what;
        int alg_type, sub;
        uint8_t valid;      // of the first
        int32_t occlusion;  // of the first
    } rows[] = {
        {"caller's region mark, sub-type 4", 1, 4, 0, 0},
        {"caller's region mark, sub-type 7", 1, 7, 1, 0},
        {"face holding a face, sub-type 7", 1, 7, 0, 0},
        {"face holding a face, sub-type 5 (parking filter instead)", 2, 5, 1, 0},
        {"face holding a face, kind (2, 6)", 2, 6, 0, 0},
        {"smaller plate, sub-type 11", 2, 11, 0, 0},
        {"smaller plate, sub-type 7", 2, 7, 1, 0},
        {"narrow vehicle, sub-type 13", 1, 13, 0, 0},
        {"narrow vehicle, sub-type 7", 1, 7, 1, 0},
        {"car doubled by class 48, kind (2, 8)", 2, 8, 0, 0},
        {"car doubled by class 48, kind (2, 7)", 2, 7, 1, 0},
        {"car in front, sub-type 1", 2, 1, 1, 1},
        {"car in front, sub-type 5", 2, 5, 1, 1},
        {"car in front, kind (1, 6)", 1, 6, 1, 1},
        {"car in front, kind (3, 6)", 3, 6, 1, 1},
        {"car in front, kind (2, 6)", 2, 6, 1, 0},
    };
    auto box = [](int32_t type, int32_t sub, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
        mot_det_item_t it;
        std::memset(&it, 0, sizeof(it));
        it.type = type;
        it.sub_type = sub;
        it.rect[0] = x0;
        it.rect[1] = y0;
        it.rect[2] = x1;
        it.rect[3] = y1;
        it.conf = 0.9f;
        it.ud = reinterpret_cast<void*>(1);
        return it;
    };
    for (const auto& r0 : rows) {
        SCOPED_TRACE(r0.what);
        std::vector<mot_det_item_t> dets;
        const std::string what = r0.what;
        if (what.find("region") != std::string::npos) {
            dets = {box(1, 0, 100, 100, 200, 300)};
            dets[0].is_out_region = 1;
        } else if (what.find("face") != std::string::npos) {
            dets = {box(6, 0, 100, 100, 200, 200), box(6, 0, 120, 120, 180, 180)};
        } else if (what.find("plate") != std::string::npos) {
            dets = {box(13, 0, 100, 100, 200, 140), box(13, 0, 95, 95, 205, 145)};
        } else if (what.find("narrow") != std::string::npos) {
            dets = {box(2, 0, 100, 100, 199, 300)};
        } else if (what.find("class 48") != std::string::npos) {
            dets = {box(2, 0, 100, 100, 300, 300), box(2, 48, 100, 100, 300, 300)};
        } else {
            dets = {box(2, 0, 200, 200, 400, 400), box(2, 0, 150, 150, 450, 450)};
        }
        Core c(r0.alg_type, r0.sub);
        std::vector<mot_det_item_t> objects(dets.rbegin(), dets.rend());
        mot_input_t in;
        std::memset(&in, 0, sizeof(in));
        in.image = &c.pic_;
        in.obj_info = objects.data();
        in.obj_info_num = static_cast<int32_t>(objects.size());
        ASSERT_EQ(0, c.h()->LoadInput(c.h(), &in));
        ASSERT_EQ(static_cast<int32_t>(dets.size()), c.h()->od_num);
        EXPECT_EQ(r0.valid, c.h()->od_dets[0].valid);
        EXPECT_EQ(r0.occlusion, c.h()->od_dets[0].occlusion_code);
    }
}

// The fused output in three passes: fused vehicle records (a car with its first plate; a non-motor
// vehicle with its rider's parts in running modes 0 and 4, which empties the rider, or with its
// first plate otherwise), then pedestrian records (a body and its parts; parts alone take a slot
// without a major object), then the detections no record took; every object of a slot carries
// the slot's number.
TEST(MotOutput, fusedRecordsFillSlotsInThreePasses) {
    const struct {
        uint8_t mode;
        std::vector<std::vector<int>> slots;  // per slot: major (0: none), then secondaries
    } rows[] = {
        {0, {{1, 2}, {4, 6, 7, 8, 9}, {17}, {11, 12}, {0, 13}, {14}}},
        {4, {{1, 2}, {4, 6, 7, 8, 9}, {17}, {11, 12}, {0, 13}, {14}}},
        {3, {{1, 2}, {4, 5}, {17}, {10, 6, 7, 8, 9}, {11, 12}, {0, 13}, {14}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.mode));
        Core c(1, 7);
        c.env()->system_running_mode = r.mode;
        // Detections 1 to 18 by number: type, sub-type; 15 and 16 are not valid.
        const int types[19] = {0, 2, 13, 13, 3, 13, 6, 1, 1, 1, 1, 1, 6, 1, 7, 2, 1, 2, 13};
        const int subs[19] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 1, 0, 5, 0, 0, 0};
        mot_det_t d[19];
        std::memset(d, 0, sizeof(d));
        for (int i = 1; i <= 18; ++i) {
            d[i].type = types[i];
            d[i].sub_type = subs[i];
            d[i].valid = i == 15 || i == 16 ? 0 : 1;
            d[i].rect[0] = static_cast<int16_t>(10 * i);
            d[i].rect[1] = 20;
            d[i].rect[2] = static_cast<int16_t>(10 * i + 5);
            d[i].rect[3] = 40;
            d[i].conf = 0.5f;
            d[i].userdata = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
        }
        mot_fused_ped_t ped[4];
        mot_fused_cmv_t cmv[5];
        mot_nofused_t nofused[3];
        std::memset(ped, 0, sizeof(ped));
        std::memset(cmv, 0, sizeof(cmv));
        std::memset(nofused, 0, sizeof(nofused));
        cmv[0].fused = 1;
        cmv[0].body = &d[1];
        cmv[0].plate_count = 2;
        cmv[0].plates[0] = &d[2];
        cmv[0].plates[1] = &d[3];
        cmv[1].body = &d[1];  // not fused
        cmv[2].fused = 1;
        cmv[2].body = &d[4];
        cmv[2].plate_count = 1;
        cmv[2].plates[0] = &d[5];
        cmv[2].rider_count = 1;
        cmv[2].riders[0] = &ped[0];
        cmv[3].fused = 1;
        cmv[3].body = &d[16];  // a body not valid
        cmv[4].fused = 1;
        cmv[4].body = &d[17];
        cmv[4].plates[0] = &d[18];  // not counted
        ped[0].face = &d[6];
        ped[0].head = &d[7];
        ped[0].shoulder = &d[8];
        ped[0].upper = &d[9];
        ped[0].body = &d[10];
        ped[1].body = &d[11];
        ped[1].face = &d[12];
        ped[2].head = &d[13];
        ped[3].face = &d[15];  // nothing present: no slot
        nofused[0].used = 1;
        nofused[0].det = &d[14];
        nofused[1].used = 1;
        nofused[1].det = &d[15];
        nofused[2].det = &d[3];  // not listed
        mot_fuse_model_t f;
        std::memset(&f, 0, sizeof(f));
        f.cmv = cmv;
        f.cmv_num = 5;
        f.ped = ped;
        f.ped_num = 4;
        f.nofused = nofused;
        f.nofused_num = 3;
        // An output module with room for secondary objects.
        std::unique_ptr<mot_enviro_t> env(new mot_enviro_t());
        env->max_trk_obj_num = 8;
        env->max_parts_num = 5;
        env->enable_relation = 1;
        std::vector<uint8_t> block(ZV_MOT_OutputCalcMem(env.get()) + 128);
        MOT_MemPoolInit(&env->env_pool, block.data(), static_cast<int64_t>(block.size()));
        mot_output_module_t* mine = ZV_MOT_OutputCreate(env.get());
        ASSERT_NE(nullptr, mine);
        mot_output_module_t* own = c.h()->output;
        c.h()->output = mine;
        c.h()->fuse = &f;
        mot_output_reset(mine);
        const mot_output_t* out = mot_output_fused(c.h());
        c.h()->fuse = nullptr;
        c.h()->output = own;
        ASSERT_EQ(static_cast<int32_t>(r.slots.size()), out->obj_trk_num);
        for (int32_t k = 0; k < out->obj_trk_num; ++k) {
            const mot_output_slot_t& s = out->obj_trk[k];
            std::vector<int> got{
                s.major_obj ? static_cast<int>(reinterpret_cast<uintptr_t>(s.major_obj->userdata))
                            : 0};
            for (int32_t i = 0; i < s.sec_obj_num; ++i) {
                got.push_back(
                    static_cast<int>(reinterpret_cast<uintptr_t>(s.sec_objs[i].userdata)));
                EXPECT_EQ(k + 1, s.sec_objs[i].obj_id);
            }
            EXPECT_EQ(r.slots[k], got) << k;
            if (!s.major_obj) continue;
            const int n = got[0];
            EXPECT_EQ(k + 1, s.major_obj->obj_id);
            EXPECT_EQ(0, s.major_obj->state);
            EXPECT_EQ(types[n], s.major_obj->type);
            EXPECT_EQ(subs[n], s.major_obj->sub_type);
            EXPECT_EQ(10 * n, s.major_obj->rect[0]);
            EXPECT_EQ(40, s.major_obj->rect[3]);
            EXPECT_FLOAT_EQ(0.5f, s.major_obj->conf);
            EXPECT_EQ(1, s.major_obj->match_frames);
        }
        const bool riderTaken = r.mode == 0 || r.mode == 4;
        EXPECT_EQ(riderTaken ? nullptr : &d[10], ped[0].body);
        EXPECT_EQ(riderTaken ? nullptr : &d[6], ped[0].face);
    }
}

// The output stops at its capacity: with as many tracks as slots no marker object follows.
TEST(MotOutput, aFullOutputHasNoMarker) {
    Core c(1, 7, 1920, 1080, "", 5);
    const int32_t cap = c.h()->output->capacity;
    ASSERT_EQ(5, cap);
    for (int i = 0; i < cap; ++i) {
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->track_id = i + 1;
        t->id_wanted = 1;
        t->state = 4;
    }
    mot_output_reset(c.h()->output);
    const mot_output_t* out = mot_output_tracks(c.h());
    ASSERT_EQ(cap, out->obj_trk_num);
    for (int i = 0; i < cap; ++i) EXPECT_EQ(i + 1, out->obj_trk[i].major_obj->obj_id);
}

// Sub-types 1 and 5: while a vehicle's moving flag is set, its static flags fall when its newest
// move flags show motion again: K with more than 1 of the newest 5, J with more than 2 of the
// newest 8, I with more than 3 of the newest 10; a vehicle not moving keeps them.
TEST(MotHistoryFlags, newestMoveFlagsClearTheStaticFlags) {
    const struct {
        const char* what;
        std::vector<int> moved;  // entries (of the 10 before this frame's) with a move flag
        uint8_t moving;
        uint8_t k, j, i;
    } rows[] = {
        {"two of the newest five", {8, 9}, 1, 0, 1, 1},
        {"one of the newest five", {9}, 1, 1, 1, 1},
        {"three of the newest eight", {3, 4, 5}, 1, 1, 0, 1},
        {"four of the newest ten", {1, 2, 4, 5}, 1, 1, 1, 0},
        {"three of the newest ten", {1, 2, 4}, 1, 1, 1, 1},
        {"not moving", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 1, 1, 1},
    };
    for (const int sub : {1, 5})
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.what) + " in sub-type " + std::to_string(sub));
            Core c(1, sub);
            mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
            ASSERT_NE(nullptr, t);
            t->type = 2;
            t->state = 4;
            t->matched = 1;
            const int16_t box[4] = {500, 500, 100, 100};
            std::memcpy(t->box, box, sizeof(box));
            std::memcpy(t->birth_box, box, sizeof(box));
            t->age = 10;
            t->traj_cnt = 10;
            for (int e = 0; e < 10; ++e) {
                t->traj_points[e][0] = 500;
                t->traj_points[e][1] = 500;
                t->traj_sizes[e][0] = t->traj_sizes[e][1] = 100;
                t->traj_move[e] = 0;
            }
            for (const int e : r.moved) t->traj_move[e] = 1;
            // Ten matched points in one place: the direction checks see no motion.
            t->match_cnt = 10;
            for (int e = 0; e < 10; ++e) {
                t->match_points[e][0] = t->match_points[e][1] = 500;
                t->match_sizes[e][0] = t->match_sizes[e][1] = 100;
            }
            t->moving = r.moving;
            t->static20 = t->static40 = t->static80 = 1;
            ASSERT_EQ(0, update_histroy_data(c.h()));
            ASSERT_EQ(0, t->cur_move);
            EXPECT_EQ(r.k, t->static20);
            EXPECT_EQ(r.j, t->static40);
            EXPECT_EQ(r.i, t->static80);
        }
}

// The foreground share of each track's box in the motion mask (scaled to the mask, clipped to it),
// and its smoothed value; lost and deleted tracks, and a frame whose motion input is invalid, are
// left alone.
TEST(MotOps, foregroundShareOfTheTrackBoxes) {
    Core c(2, 8);
    const int32_t mw = 192, mh = 108;  // a tenth of the picture
    std::vector<uint8_t> mask(static_cast<size_t>(mw) * mh, 0);
    // The box (100, 100, 40, 60) covers mask rows 7 to 12 and columns 8 to 11; its first three
    // rows are foreground. The box (100, 20, 40, 60) reaches above the picture: rows 0 to 4, of
    // which row 0 is foreground.
    for (int32_t y = 7; y < 10; ++y)
        for (int32_t x = 8; x < 12; ++x) mask[static_cast<size_t>(y) * mw + x] = 255;
    for (int32_t x = 8; x < 12; ++x) mask[static_cast<size_t>(x)] = 255;
    mask[static_cast<size_t>(12) * mw + 8] = 254;  // not foreground
    const struct {
        int16_t cy;
        uint8_t state;
        float ratio, smooth;
    } rows[] = {{100, 4, 0.5f, 0.47f}, {20, 2, 0.2f, 0.2f}, {100, 16, 0.9f, 0.2f}};
    mot_tracker_t* t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t[i]);
        t[i]->state = rows[i].state;
        const int16_t box[4] = {100, rows[i].cy, 40, 60};
        std::memcpy(t[i]->box, box, sizeof(box));
        t[i]->fg_ratio = 0.9f;
        t[i]->fg_ratio_smooth = 0.2f;
    }
    c.h()->fg_plane = mask.data();
    c.h()->fg_width = mw;
    c.h()->fg_height = mh;
    c.h()->fg_stride = mw;
    c.h()->mov_invalid = 1;
    ASSERT_EQ(0, calc_fg_ercent(c.h()));
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(0.9f, t[i]->fg_ratio) << i;
    c.h()->mov_invalid = 0;
    ASSERT_EQ(0, calc_fg_ercent(c.h()));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(i == 2 ? 0.9f : rows[i].ratio, t[i]->fg_ratio) << i;
        EXPECT_NEAR(rows[i].smooth, t[i]->fg_ratio_smooth, 1e-6) << i;
    }
    c.h()->fg_plane = nullptr;
}

// The lost-state update of plate tracks: a matched plate is seen and its running plate-match count
// grows; an unmatched one counts a lost frame, and ends (mark 0x4000) when a plate-match count was
// running (reason 8) or when, already lost, its plate lost count passes 4 (reason 12). Deleted
// tracks and other types are left alone.
TEST(MotPlateLost, unmatchedPlatesCountAndEnd) {
    const struct {
        const char* what;
        int type, state;
        bool matched;
        int16_t match_cnt, status, lost;
        int16_t want_match_cnt, want_status, want_lost;
        uint16_t want_frames;
        uint16_t want_mask;
        float want_reason;
    } rows[] = {
        {"matched, counting", 13, 4, true, 3, 1, 2, 4, 1, 2, 7, 0, 0},
        {"matched, not counting", 13, 4, true, 0, 1, 2, 0, 1, 2, 7, 0, 0},
        {"unmatched", 13, 4, false, 0, 1, 2, 0, 1, 3, 8, 0, 0},
        {"unmatched while counting", 13, 4, false, 2, 1, 2, 0, 32, 3, 8, 0x4000, 8},
        {"lost, past 4", 13, 16, false, 0, 16, 3, 0, 32, 5, 8, 0x4000, 12},
        {"lost, at 4", 13, 16, false, 0, 16, 2, 0, 16, 4, 8, 0, 0},
        {"deleted", 13, 32, false, 2, 1, 2, 2, 1, 2, 7, 0, 0},
        {"a vehicle", 2, 4, false, 2, 1, 2, 2, 1, 2, 7, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = r.type;
        t->state = static_cast<uint8_t>(r.state);
        t->matched = r.matched ? 1 : 0;
        t->plate_seen = r.matched ? 0 : 1;
        t->plate_match_cnt = r.match_cnt;
        t->plate_status = r.status;
        t->m_lost_frame_num = r.lost;
        t->lostFrmNum = 7;
        ASSERT_EQ(0, MotOPS_DJPlateLostStateUpdate(c.h()));
        const bool touched = r.type == 13 && r.state != 32;
        EXPECT_EQ(touched == r.matched ? 1 : 0, t->plate_seen);
        EXPECT_EQ(r.want_match_cnt, t->plate_match_cnt);
        EXPECT_EQ(r.want_status, t->plate_status);
        EXPECT_EQ(r.want_lost, t->m_lost_frame_num);
        EXPECT_EQ(r.want_frames, t->lostFrmNum);
        EXPECT_EQ(r.want_mask, t->plate_reason_mask);
        EXPECT_FLOAT_EQ(r.want_reason, t->plate_reason_value[0]);
    }
}

// The plate branch of the track update (unmatched plates of kind (3, 6)): weak correlation results
// while the plate is seen and followed start a plate-match count, which the unmatched frame then
// ends at once (reason 8); a lost plate counts its lost frames in the track's own counter and
// ends past 4 (reason 12).
TEST(MotPlateLost, weakCorrelationEndsASeenPlate) {
    const struct {
        const char* what;
        uint8_t seen;
        int16_t active;
        float psr;
        int16_t high;
        int32_t c0, c1, c2;
        int16_t status;
        uint16_t frames;
        bool reset;
        int16_t want_status;
        uint16_t want_frames;
        float want_reason;
    } rows[] = {
        {"psr 6.9", 1, 3, 6.9f, 0, 0, 0, 0, 1, 7, true, 32, 7, 8},
        {"psr 7", 1, 3, 7.0f, 0, 0, 0, 0, 1, 7, false, 1, 7, 0},
        {"three high responses", 1, 3, 20, 3, 0, 0, 0, 1, 7, true, 32, 7, 8},
        {"two high responses", 1, 3, 20, 2, 0, 0, 0, 1, 7, false, 1, 7, 0},
        {"third counter 5 below psr 10", 1, 3, 9.9f, 0, 0, 0, 5, 1, 7, true, 32, 7, 8},
        {"third counter 5 at psr 10", 1, 3, 10, 0, 0, 0, 5, 1, 7, false, 1, 7, 0},
        {"first counter 5", 1, 3, 20, 0, 5, 0, 0, 1, 7, true, 32, 7, 8},
        {"first counter 4", 1, 3, 20, 0, 4, 0, 0, 1, 7, false, 1, 7, 0},
        {"second counter 5", 1, 3, 20, 0, 0, 5, 0, 1, 7, true, 32, 7, 8},
        {"second counter 4", 1, 3, 20, 0, 0, 4, 0, 1, 7, false, 1, 7, 0},
        {"not seen", 0, 3, 1, 0, 0, 0, 0, 1, 7, false, 1, 7, 0},
        {"not followed", 1, 0, 1, 0, 0, 0, 0, 1, 7, false, 1, 7, 0},
        {"lost, past 4", 0, 3, 20, 0, 0, 0, 0, 16, 4, false, 32, 5, 12},
        {"lost, at 4", 0, 3, 20, 0, 0, 0, 0, 16, 3, false, 16, 4, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 13;
        t->state = 8;
        t->plate_seen = r.seen;
        t->activeTrackFrmNum = r.active;
        t->sot_psr = r.psr;
        t->sot_res = 3.0f;
        t->high_resp_cnt = r.high;
        t->sot_cnt[0] = r.c0;
        t->sot_cnt[1] = r.c1;
        t->sot_cnt[2] = r.c2;
        t->plate_status = r.status;
        t->lostFrmNum = r.frames;
        t->m_lost_frame_num = 2;
        Sub_UpdateDJTrackletsInfo(c.h(), t);
        EXPECT_EQ(0, t->plate_seen);
        EXPECT_EQ(3, t->m_lost_frame_num);
        EXPECT_EQ(0, t->plate_match_cnt);
        EXPECT_EQ(r.want_status, t->plate_status);
        EXPECT_EQ(r.want_frames, t->lostFrmNum);
        EXPECT_FLOAT_EQ(r.want_reason, t->plate_reason_value[0]);
        EXPECT_EQ(r.want_status == 32 ? 0x4000 : 0, t->plate_reason_mask);
        EXPECT_FLOAT_EQ(r.reset ? 500.0f : r.psr, t->sot_psr);
        EXPECT_FLOAT_EQ(r.reset ? 0.0f : 3.0f, t->sot_res);
        EXPECT_EQ(r.reset ? 0 : r.high, t->high_resp_cnt);
        EXPECT_EQ(r.reset ? 0 : r.c0, t->sot_cnt[0]);
        EXPECT_EQ(r.c1, t->sot_cnt[1]);
        EXPECT_EQ(r.reset ? 0 : r.c2, t->sot_cnt[2]);
    }
}

namespace {

// A plate followed by the correlation tracker, away from every limit and region, its correlation
// results quiet.
mot_tracker_t* followedPlate(Core& c) {
    mot_its_cfg_t& its = c.env()->its;
    its.g_left_limit = 0;
    its.g_right_limit = 1920;
    its.g_bottom_limit = 1080;
    its.line_far_y = 0;
    its.headMode = 0;
    its.left_poly_enable = its.right_poly_enalbe = 0;
    its.m_restrain = 0;
    its.x_resize_factor = its.y_resize_factor = 1.0f;
    mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
    if (!t) return nullptr;
    t->type = 13;
    t->state = 8;
    t->plate_status = 1;
    t->in_det_region = 0;
    t->plate_seen = 0;
    t->activeTrackFrmNum = 3;
    t->moss_pro_num = 5;
    const int16_t box[4] = {960, 540, 200, 40};
    std::memcpy(t->box, box, sizeof(box));
    std::memcpy(t->sot_box, box, sizeof(box));
    t->sot_ratio = 0.3f;
    t->sot_psr = 20;
    t->sot_res = 1;
    return t;
}

}  // namespace

// Plates followed by the correlation tracker, by the reasons their state raises: a plate marked for
// ending goes; a lone drift of the correlation box (0x10, only while the plate is unseen) ends it;
// inside the detection region a followed plate with a reason among 0x1e3e becomes lost instead;
// any other reason ends it. Plates matched, lost, ended, counting or not followed are skipped.
TEST(MotPlateMosse, reasonsEndOrLoseAFollowedPlate) {
    struct Row {
        const char* what;
        void (*set)(mot_tracker_t*, mot_its_cfg_t*);
        int want_state;
        int16_t want_status;
        uint16_t want_mask;
        float want_value0, want_value1;
    };
    const Row rows[] = {
        {"nothing wrong", [](mot_tracker_t*, mot_its_cfg_t*) {}, 8, 1, 0, 0, 0},
        {"marked for ending",
         [](mot_tracker_t* t, mot_its_cfg_t*) { t->plate_reason_mask = 0x4000; }, 32, 32, 0x4000, 0,
         0},
        {"box drifting, unseen",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->plate_seen = 0;
             t->sot_shift[0] = 80;  // four fifths of the correlation box's 100
             t->sot_shift[1] = -3;
         },
         32, 32, 0x10, 80, -3},
        {"box drifting less, unseen",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->plate_seen = 0;
             t->sot_shift[0] = 79;
         },
         8, 1, 0, 0, 0},
        {"box drifting, seen", [](mot_tracker_t* t, mot_its_cfg_t*) { t->sot_shift[0] = 80; }, 8, 1,
         0, 0, 0},
        {"beside the left limit, followed",
         [](mot_tracker_t*, mot_its_cfg_t* its) { its->g_left_limit = 1000; }, 16, 16, 0, 960, 540},
        {"beside the left limit, not followed",
         [](mot_tracker_t* t, mot_its_cfg_t* its) {
             its->g_left_limit = 1000;
             t->activeTrackFrmNum = 0;
         },
         32, 32, 0x2, 960, 540},
        {"beside the left limit, out of the detection region",
         [](mot_tracker_t* t, mot_its_cfg_t* its) {
             its->g_left_limit = 1000;
             t->in_det_region = 2;
         },
         32, 32, 0x2, 960, 540},
        {"head mode: bottom past its limit",
         [](mot_tracker_t*, mot_its_cfg_t* its) {
             its->headMode = 1;
             its->g_bottom_limit = 550;
         },
         16, 16, 0, 960, 540},
        {"above the far line", [](mot_tracker_t*, mot_its_cfg_t* its) { its->line_far_y = 540; },
         32, 32, 0x1, 960, 540},
        {"a further count above 1, unseen",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->plate_seen = 0;
             t->sot_further[0] = 2;
         },
         16, 16, 0, 2, 0},
        {"a second further count above 2, unseen",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->plate_seen = 0;
             t->sot_further[1] = 3;
         },
         16, 16, 0, 3, 0},
        {"further counts, seen",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->sot_further[0] = 2;
             t->sot_further[1] = 3;
         },
         8, 1, 0, 0, 0},
        {"followed for 450 frames", [](mot_tracker_t* t, mot_its_cfg_t*) { t->moss_pro_num = 450; },
         32, 32, 0x100, 0, 0},
        {"followed for 449 frames", [](mot_tracker_t* t, mot_its_cfg_t*) { t->moss_pro_num = 449; },
         8, 1, 0, 0, 0},
        {"head mode, followed for 50 frames",
         [](mot_tracker_t* t, mot_its_cfg_t* its) {
             its->headMode = 1;
             t->moss_pro_num = 50;
         },
         32, 32, 0x100, 0, 0},
        {"a third high response",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->high_resp_cnt = 2;
             t->sot_res = 51;
         },
         16, 16, 0, 51, 0},
        {"a third high response at ratio 0.2",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->high_resp_cnt = 2;
             t->sot_res = 51;
             t->sot_ratio = 0.2f;
         },
         16, 16, 0, 51, 0},
        {"a response of 74 at ratio 0.15",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->high_resp_cnt = 2;
             t->sot_res = 74;
             t->sot_ratio = 0.15f;
         },
         8, 1, 0, 0, 0},
        {"a third response of 201 at ratio 0.1",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->high_resp_cnt = 2;
             t->sot_res = 201;
             t->sot_ratio = 0.1f;
         },
         16, 16, 0, 201, 0},
        {"matched",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->matched = 1;
             t->plate_reason_mask = 0x4000;
         },
         8, 1, 0x4000, 0, 0},
        {"lost",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->plate_status = 16;
             t->plate_reason_mask = 0x4000;
         },
         8, 16, 0x4000, 0, 0},
        {"counting",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->plate_match_cnt = 1;
             t->plate_reason_mask = 0x4000;
         },
         8, 1, 0x4000, 0, 0},
        {"not followed yet",
         [](mot_tracker_t* t, mot_its_cfg_t*) {
             t->moss_pro_num = 0;
             t->plate_reason_mask = 0x4000;
         },
         8, 1, 0x4000, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_tracker_t* t = followedPlate(c);
        ASSERT_NE(nullptr, t);
        t->plate_seen = 1;
        t->in_det_region = 1;
        t->sot_box[2] = 100;  // half the box's width
        r.set(t, &c.env()->its);
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(r.want_state, t->state);
        EXPECT_EQ(r.want_status, t->plate_status);
        EXPECT_EQ(r.want_mask, t->plate_reason_mask);
        EXPECT_FLOAT_EQ(r.want_value0, t->plate_reason_value[0]);
        EXPECT_FLOAT_EQ(r.want_value1, t->plate_reason_value[1]);
        if (r.want_state == 16) {
            EXPECT_EQ(0, t->lostFrmNum);
        }
        if (r.want_state != 8 && r.want_mask != 0x4000) {
            EXPECT_EQ(8, t->prev_state);
        }
    }
}

// After the reasons: a followed plate unread for more than 8 frames ends (reason 6), and a track
// whose box has no width or height ends with mark 0x80; deleted tracks are left as they are.
TEST(MotPlateMosse, longUnreadPlatesAndEmptyBoxesEnd) {
    const struct {
        const char* what;
        int state;
        int16_t lost, w;
        int16_t want_status;
        uint16_t want_mask;
    } rows[] = {
        {"unread for 9 frames", 4, 9, 100, 32, 0x4000},
        {"unread for 8 frames", 4, 8, 100, 1, 0},
        {"no width", 4, 0, 0, 32, 0x80},
        {"deleted, unread for 9 frames", 32, 9, 100, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 13;
        t->state = static_cast<uint8_t>(r.state);
        t->matched = 1;  // past the reasons
        t->plate_status = 1;
        t->plate_seen = 1;
        t->m_lost_frame_num = r.lost;
        const int16_t box[4] = {960, 540, r.w, 40};
        std::memcpy(t->box, box, sizeof(box));
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(r.want_status, t->plate_status);
        EXPECT_EQ(r.want_mask, t->plate_reason_mask);
        if (r.want_mask == 0x4000) {
            EXPECT_EQ(0, t->plate_seen);
            EXPECT_FLOAT_EQ(6.0f, t->plate_reason_value[0]);
        }
    }
}

namespace {

// Plate tracks reading "AB1234" (sub type 1, 120 x 40 on row 600) and one plate detection, for the
// cases of the plate association.
struct PlateRig {
    Core c{3, 6};
    mot_plate_info_t info;
    std::vector<mot_plate_info_t> cands;
    mot_det_t d;
    PlateRig() {
        std::memset(&info, 0, sizeof(info));
        std::memset(&d, 0, sizeof(d));
        info.conf = 0.9f;
        d.type = 13;
        d.sub_type = 1;
        d.valid = 1;
        d.plate_info = &info;
    }
    mot_tracker_t* track(int16_t cx, bool confirmed) {
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        if (!t) return nullptr;
        t->state = confirmed ? MOT_STATE_TRACKED : MOT_STATE_NEW;
        t->is_reliable = confirmed ? 1 : 0;
        t->type = 13;
        t->sub_type = 1;
        t->age = 3;
        const int16_t box[4] = {cx, 600, 120, 40};
        std::memcpy(t->box, box, sizeof(box));
        t->plate_count = 1;
        std::snprintf(t->plate_text[0], sizeof(t->plate_text[0]), "%s", "AB1234");
        t->m_lost_frame_num = 1;
        t->plate_edge = 50;
        return t;
    }
    void detect(const char* text, int16_t cx, int16_t cy, int16_t w = 120, int16_t h = 40) {
        std::snprintf(info.str, sizeof(info.str), "%s", text);
        const int16_t box[4] = {cx, cy, w, h};
        std::memcpy(d.box, box, sizeof(box));
    }
    void readings(const std::vector<const char*>& texts) {
        cands.assign(texts.size(), info);
        for (size_t i = 0; i < texts.size(); ++i)
            std::snprintf(cands[i].str, sizeof(cands[i].str), "%s", texts[i]);
        info.cand_num = static_cast<int32_t>(texts.size());
        info.cands = cands.data();
    }
    void run() {
        mot_handle_t* h = c.h();
        h->od_dets = &d;
        h->od_num = 1;
        MotOPS_PalteStrAssociation(h);
        h->od_dets = nullptr;
        h->od_num = 0;
    }
};

}  // namespace

// Step two of plate association (a text sharing no character with the track's newest reading,
// an unconfirmed track): the displacement counts the track's position offset only while its plate
// lost count is 0, boxes of another size must lie within two of their widths and heights, a box
// under half the track's area or 9 heights away is refused, and in the plate-reading kind an edge
// value far from the track's refuses a box more than two sizes away. A box found while the plate
// was not lost is no longer valid and so is not taken.
TEST(MotPlateAssociation, byPositionWithinTheSizeAndEdgeRules) {
    const struct {
        const char* what;
        int16_t lost, ox;
        int16_t dx, dy, w, h;
        int16_t edge;
        bool matched, valid;
    } rows[] = {
        {"lost once, offset not counted", 1, 500, 20, 0, 120, 40, 50, true, true},
        {"not lost, offset counted", 0, 500, 20, 0, 120, 40, 50, false, true},
        {"not lost, offset brings it home", 0, 20, 20, 0, 120, 40, 50, false, false},
        {"another size, near", 1, 0, 20, 0, 150, 40, 50, true, true},
        {"another size, three widths away", 1, 0, 460, 0, 150, 40, 50, false, true},
        {"under half the area", 1, 0, 20, 0, 60, 30, 50, false, true},
        {"nine heights below", 1, 0, 0, 360, 120, 40, 50, false, true},
        {"eight heights below", 1, 0, 0, 320, 120, 40, 50, true, true},
        {"far edge value, more than two heights below", 1, 0, 0, 100, 120, 40, 130, false, true},
        {"far edge value, near", 1, 0, 0, 60, 120, 40, 130, true, true},
        {"wider, three heights below", 1, 0, 0, 120, 156, 40, 50, false, true},
        {"taller, three heights below", 1, 0, 0, 156, 120, 52, 50, false, true},
        {"shorter, three heights below", 1, 0, 0, 90, 120, 30, 50, false, true},
        {"edge value half off, more than two heights below", 1, 0, 0, 100, 120, 40, 75, true, true},
        {"same size, over two widths aside", 1, 0, 260, 0, 120, 40, 50, false, true},
        {"not lost, four heights below", 0, 0, 0, 160, 120, 40, 50, true, true},
        {"wide box near the picture's middle line", 1, 0, 955, 0, 500, 40, 50, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        PlateRig rig;
        mot_tracker_t* t = rig.track(800, false);
        ASSERT_NE(nullptr, t);
        t->m_lost_frame_num = r.lost;
        t->pos_offset.x = r.ox;
        rig.detect("ZZZZZZ", static_cast<int16_t>(800 + r.dx), static_cast<int16_t>(600 + r.dy),
                   r.w, r.h);
        rig.d.plate_edge = r.edge;
        rig.run();
        EXPECT_EQ(r.matched, t->matched == 1);
        EXPECT_EQ(r.valid, rig.d.valid == 1);
        if (r.matched) {
            EXPECT_FLOAT_EQ(1.0f, t->match_score);
        }
    }
}

// A full trajectory (100 entries) drops its oldest entry from every per-entry array at once, so
// entry i of each array still belongs to one frame, and the new entry comes last; the matched-only
// trajectory does the same.
TEST(MotHistory, aFullTrajectoryDropsItsOldestEntryFromEveryArray) {
    Core c(1, 7);
    mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(100, c.env()->max_trajectory_num);
    t->type = 1;
    t->state = 4;
    t->matched = 1;
    t->match_score = 0.25f;
    const int16_t box[4] = {500, 600, 50, 60};
    std::memcpy(t->box, box, sizeof(box));
    std::memcpy(t->birth_box, box, sizeof(box));
    t->traj_cnt = 100;
    t->match_cnt = 100;
    for (int i = 0; i < 100; ++i) {
        t->traj_points[i][0] = static_cast<int16_t>(i);
        t->traj_points[i][1] = static_cast<int16_t>(2 * i);
        t->traj_sizes[i][0] = 3 * i;
        t->traj_sizes[i][1] = 4 * i;
        t->traj_lost[i] = i < 90 ? i % 2 : 0;  // the newest run matched: no gap to fill
        t->traj_move[i] = i % 3 == 0;
        t->traj_score[i] = static_cast<float>(i);
        t->traj_reid[i] = static_cast<float>(-i);
        t->traj_dir[i] = static_cast<int16_t>(5 * i);
        t->traj_vec_recent[i][0] = static_cast<int16_t>(6 * i);
        t->traj_vec_early[i][1] = static_cast<int16_t>(7 * i);
        t->match_points[i][0] = static_cast<int16_t>(8 * i);
        t->match_sizes[i][1] = 9 * i;
    }
    ASSERT_EQ(0, update_histroy_data(c.h()));
    ASSERT_EQ(100, t->traj_cnt);
    for (int i = 0; i < 99; ++i) {
        const int o = i + 1;
        ASSERT_EQ(o, t->traj_points[i][0]) << i;
        ASSERT_EQ(2 * o, t->traj_points[i][1]) << i;
        ASSERT_EQ(3 * o, t->traj_sizes[i][0]) << i;
        ASSERT_EQ(4 * o, t->traj_sizes[i][1]) << i;
        ASSERT_EQ(o < 90 ? o % 2 : 0, t->traj_lost[i]) << i;
        ASSERT_EQ(o % 3 == 0 ? 1 : 0, t->traj_move[i]) << i;
        ASSERT_FLOAT_EQ(static_cast<float>(o), t->traj_score[i]) << i;
        ASSERT_FLOAT_EQ(static_cast<float>(-o), t->traj_reid[i]) << i;
        ASSERT_EQ(5 * o, t->traj_dir[i]) << i;
        ASSERT_EQ(6 * o, t->traj_vec_recent[i][0]) << i;
        ASSERT_EQ(7 * o, t->traj_vec_early[i][1]) << i;
        ASSERT_EQ(8 * o, t->match_points[i][0]) << i;
        ASSERT_EQ(9 * o, t->match_sizes[i][1]) << i;
    }
    EXPECT_EQ(500, t->traj_points[99][0]);
    EXPECT_EQ(600, t->traj_points[99][1]);
    EXPECT_EQ(50, t->traj_sizes[99][0]);
    EXPECT_EQ(60, t->traj_sizes[99][1]);
    EXPECT_EQ(0, t->traj_lost[99]);
    EXPECT_FLOAT_EQ(0.25f, t->traj_score[99]);
    EXPECT_FLOAT_EQ(0.0f, t->traj_reid[99]);  // no re-identification
    EXPECT_EQ(100, t->match_cnt);
    EXPECT_EQ(500, t->match_points[99][0]);
    EXPECT_EQ(60, t->match_sizes[99][1]);
    // Unmatched, the new entry is marked lost and the matched-only trajectory is left alone.
    t->matched = 0;
    ASSERT_EQ(0, update_histroy_data(c.h()));
    EXPECT_EQ(1, t->traj_lost[99]);
    EXPECT_EQ(0, t->traj_lost[98]);
    EXPECT_EQ(500, t->match_points[99][0]);
    EXPECT_EQ(8, t->match_points[0][0]);
}

// After the motion update a track whose box has left the picture is deleted: its left edge past
// the width or its top past the height, or its right or bottom edge below 0; a box touching the
// picture's edge stays.
TEST(MotOps, tracksOutOfTheSceneAreDeleted) {
    const struct {
        int16_t cx, cy;
        bool deleted;
    } rows[] = {{1941, 500, true}, {1940, 500, false}, {-21, 500, true}, {-20, 500, false},
                {500, 1101, true}, {500, 1100, false}, {500, -21, true}, {500, -20, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.cx) + ", " + std::to_string(r.cy));
        Core c(1, 7);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 1;
        t->state = 4;
        const int16_t box[4] = {r.cx, r.cy, 40, 40};
        std::memcpy(t->box, box, sizeof(box));
        std::memcpy(t->det_box, box, sizeof(box));
        ASSERT_EQ(0, update_motion_model(c.h()));
        ASSERT_EQ(r.cx, t->box[0]);  // a track without motion stays where it is
        ASSERT_EQ(r.cy, t->box[1]);
        EXPECT_EQ(r.deleted ? MOT_STATE_DELETED : 4, t->state);
    }
}

// Kind (2, 8): a vehicle standing still becomes long-static once its still count passes 79 at an
// age above 79 (when long-static tracking is allowed); its first static frame takes the mean of
// its 20 newest entries as the static box, and every 20th static frame moves that box a tenth of
// the way to the newest entry.
TEST(MotHistoryFlags, aParkedVehicleBecomesLongStaticWithItsMeanBox) {
    const struct {
        const char* what;
        int age, still;
        uint8_t allowed;
        int32_t counter;
        int16_t mean[4];
        uint8_t i;
        int32_t want_counter;
        int16_t want_mean[4];
    } rows[] = {
        {"first static frame", 80, 79, 1, 0, {0, 0, 0, 0}, 1, 1, {508, 500, 185, 100}},
        {"twentieth static frame", 80, 90, 1, 19, {400, 300, 80, 60}, 1, 20, {410, 320, 82, 64}},
        {"another static frame", 80, 90, 1, 20, {400, 300, 80, 60}, 1, 21, {400, 300, 80, 60}},
        {"still 79", 80, 78, 1, 0, {0, 0, 0, 0}, 0, 0, {0, 0, 0, 0}},
        {"age 79", 79, 79, 1, 0, {0, 0, 0, 0}, 0, 0, {0, 0, 0, 0}},
        {"not allowed", 80, 79, 0, 0, {0, 0, 0, 0}, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(2, 8);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 2;
        t->state = 4;
        t->matched = 1;
        const int16_t box[4] = {500, 500, 100, 100};
        std::memcpy(t->box, box, sizeof(box));
        std::memcpy(t->birth_box, box, sizeof(box));
        // 60 entries in one place but for the 19 newest before this frame, 9 pixels to the right
        // and 190 wide (the means of the 20 newest with this frame's: 508.55 and 185.5).
        t->traj_cnt = 60;
        t->match_cnt = 60;
        for (int e = 0; e < 60; ++e) {
            const int16_t x = e >= 41 ? 509 : 500;
            t->traj_points[e][0] = t->match_points[e][0] = x;
            t->traj_points[e][1] = t->match_points[e][1] = 500;
            t->traj_sizes[e][0] = e >= 41 ? 190 : 100;
            t->traj_sizes[e][1] = 100;
            t->match_sizes[e][0] = t->match_sizes[e][1] = 100;
        }
        t->age = static_cast<uint16_t>(r.age);
        t->still_cnt = r.still;
        t->long_static_ok = r.allowed;
        t->static_counter = r.counter;
        std::memcpy(t->static_mean, r.mean, sizeof(r.mean));
        ASSERT_EQ(0, update_histroy_data(c.h()));
        ASSERT_EQ(0, t->cur_move);
        EXPECT_EQ(r.still + 1, t->still_cnt);
        EXPECT_EQ(r.i, t->static80);
        EXPECT_EQ(r.want_counter, t->static_counter);
        EXPECT_EQ((std::vector<int16_t>(r.want_mean, r.want_mean + 4)),
                  (std::vector<int16_t>(t->static_mean, t->static_mean + 4)));
    }
}

// The road projection of a live vehicle from its fused record: the gradient from the leaving
// line (parking types 1 and 4) or from the berth's side lines (others; none set here: 0), the
// second gradient in type 3, the threshold (1.5 times the rule's in type 3, never below it) and the
// body's box lowered to its tail's bottom; the ground segment runs from P0 to P6, or from P4 to P2
// for a negative gradient. Lost tracks, other types and tracks without a record only clear theirs.
TEST(MotOps, projectionOfAVehicleFromItsFusedRecord) {
    const struct {
        const char* what;
        int32_t parking_type;
        float slope;
        bool tail;
        int type, state;
        bool record, projected;
    } rows[] = {
        {"type 1", 1, 0.5f, false, 2, 4, true, true},
        {"type 1, falling leaving line", 1, -0.5f, false, 2, 4, true, true},
        {"type 1 with a tail below the body", 1, 0.5f, true, 2, 4, true, true},
        {"type 4", 4, 0.5f, false, 2, 2, true, true},
        {"type 3", 3, 0.5f, false, 2, 4, true, true},
        {"type 0", 0, 0.5f, false, 2, 4, true, true},
        {"lost", 1, 0.5f, false, 2, 16, true, false},
        {"a person", 1, 0.5f, false, 1, 4, true, false},
        {"no record", 1, 0.5f, false, 2, 4, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(2, 1);
        mot_enviro_t* e = c.env();
        e->parking_rule.parking_area_type = r.parking_type;
        e->leaving_line_coef->E = r.slope;
        std::memset(&e->berth_area, 0, sizeof(e->berth_area));
        mot_det_t body, tail, src;
        std::memset(&body, 0, sizeof(body));
        std::memset(&tail, 0, sizeof(tail));
        std::memset(&src, 0, sizeof(src));
        const int16_t br[4] = {400, 300, 800, 600}, tr[4] = {450, 450, 750, 650};
        mot_det_set_rect(&body, br);
        mot_det_set_rect(&tail, tr);
        body.type = tail.type = 2;
        tail.sub_type = 4097;
        body.valid = tail.valid = 1;
        mot_fused_cmv_t rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.body = &body;
        if (r.tail) rec.tail = &tail;
        src = body;
        src.link_kind = r.record ? MOT_LINK_CMV : MOT_LINK_NONE;
        src.link = &rec;
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = r.type;
        t->state = static_cast<uint8_t>(r.state);
        t->matched_src = &src;
        std::memcpy(t->box, body.box, sizeof(body.box));
        t->projection.len[0] = 99;
        ASSERT_EQ(0, cal_projection_info(c.h()));
        EXPECT_EQ(64, t->projection.code);
        if (!r.projected) {
            EXPECT_EQ(0, t->projection.len[0]);
            EXPECT_EQ(0, t->projection.seg[0] | t->projection.seg[1] | t->projection.seg[2]);
            continue;
        }
        const float t0 = MOT_ParkingProjThreshold(&e->parking_rule);
        const float lean = 1080 * r.slope / 1920;
        const bool leaning = r.parking_type == 1 || r.parking_type == 4;
        const float x = leaning ? lean : 0.0f;
        const float d = r.parking_type == 3 ? lean : 0.0f;
        const float thr = r.parking_type == 3 ? 1.5f * t0 : t0;
        int16_t box[4] = {400, 300, 800, 600};
        if (r.tail) box[3] = 650;
        mot_point16_t P[8];
        MOT_ProjectBox3D(box, P, thr, x == 0.0f ? 0.0001f : x, d);
        const bool back = x < 0;
        EXPECT_EQ(back ? P[4].x : P[0].x, t->projection.seg[0]);
        EXPECT_EQ(back ? P[4].y : P[0].y, t->projection.seg[1]);
        EXPECT_EQ(back ? P[2].x : P[6].x, t->projection.seg[2]);
        EXPECT_EQ(back ? P[2].y : P[6].y, t->projection.seg[3]);
        auto len = [](mot_point16_t a, mot_point16_t b) {
            return static_cast<int16_t>(
                std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y)));
        };
        EXPECT_EQ(len(P[0], P[4]), t->projection.len[0]);
        EXPECT_EQ(len(P[0], P[1]), t->projection.len[1]);
        EXPECT_EQ(len(P[1], P[2]), t->projection.len[2]);
        EXPECT_EQ((P[3].x + P[6].x) / 2, t->projection.top[0]);
        EXPECT_EQ(P[3].y, t->projection.top[1]);
        EXPECT_FLOAT_EQ(std::atan(x), t->projection.angle1);
        EXPECT_FLOAT_EQ(leaning ? std::atan(x) : std::atan(d), t->projection.angle2);
    }
}

// Outside the detection region an unseen plate whose lost stretch turns back and forth (the angle
// between successive steps alternating 0 and 180 degrees: spread 90 above 35) has an abnormal
// trajectory and ends (0x20, kind 1, mean and spread); a straight stretch does not.
TEST(MotPlateMosse, aLostStretchTurningBackAndForthIsAbnormal) {
    for (const bool zigzag : {true, false}) {
        SCOPED_TRACE(zigzag ? "back and forth" : "straight");
        Core c(3, 6);
        mot_tracker_t* t = followedPlate(c);
        ASSERT_NE(nullptr, t);
        t->traj_cnt = 12;
        // Steps of 10 pixels: +, +, -, -, ... or all +.
        int16_t x = 500;
        for (int e = 0; e < 12; ++e) {
            t->traj_points[e][0] = x;
            t->traj_points[e][1] = 500;
            t->traj_lost[e] = 1;
            x = static_cast<int16_t>(x + ((!zigzag || e % 4 < 2) ? 10 : -10));
        }
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(zigzag ? 0x20 : 0, t->plate_reason_mask);
        EXPECT_EQ(zigzag ? MOT_STATE_DELETED : 8, t->state);
        if (zigzag) {
            EXPECT_FLOAT_EQ(1.0f, t->plate_reason_value[0]);
            EXPECT_NEAR(90.0f, t->plate_reason_value[1], 0.01f);
            EXPECT_NEAR(90.0f, t->plate_reason_value[2], 0.01f);
        }
    }
}

// The correlation counters a followed plate's step resets: the third above 4 at a psr below 10,
// the first above 4 with a template change above 3.69 (a candidate for 0x400 where occlusion
// restraint asks for it), the second above 4 likewise.
TEST(MotPlateMosse, correlationCountersResetByTheirRules) {
    const struct {
        const char* what;
        int32_t c0, c1, c2;
        float psr, res;
        int32_t restrain;
        int32_t want0, want1, want2;
        uint16_t mask;
    } rows[] = {
        {"third at psr 9", 0, 0, 5, 9, 1, 0, 0, 0, 0, 0},
        {"third at psr 10", 0, 0, 5, 10, 1, 0, 0, 0, 5, 0},
        {"first and second at 3.7", 5, 5, 0, 20, 3.7f, 0, 0, 0, 0, 0},
        {"first and second at 3.69", 5, 5, 0, 20, 3.69f, 0, 5, 5, 0, 0},
        {"first at 3.7 under restraint", 5, 0, 0, 20, 3.7f, 1, 0, 0, 0, 0x400},
        {"a change above 99 under restraint", 0, 0, 0, 20, 99.5f, 1, 0, 0, 0, 0x400},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_its_cfg_t& its = c.env()->its;
        mot_tracker_t* t = followedPlate(c);
        ASSERT_NE(nullptr, t);
        its.m_restrain = r.restrain;
        its.occl_restrain_level = 2;
        t->plate_seen = 1;
        t->in_det_region = 2;
        t->activeTrackFrmNum = 0;
        t->sot_box[1] = 100;  // above 0.4 of the picture: no high response
        t->sot_psr = r.psr;
        t->sot_res = r.res;
        t->sot_cnt[0] = r.c0;
        t->sot_cnt[1] = r.c1;
        t->sot_cnt[2] = r.c2;
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(r.want0, t->sot_cnt[0]);
        EXPECT_EQ(r.want1, t->sot_cnt[1]);
        EXPECT_EQ(r.want2, t->sot_cnt[2]);
        EXPECT_EQ(r.mask, t->plate_reason_mask);
    }
}

// Step one's position gate: the larger normalised distance must stay below 512 of the 1024 grid,
// or below 150 for a track whose plate is of type 43 or colour 9.
TEST(MotPlateAssociation, theTextStepsPositionGate) {
    const struct {
        int32_t plate_type, color;
        int16_t dx;
        bool matched;
    } rows[] = {{0, 0, 958, true},  {0, 0, 960, false}, {0, 0, 300, true},  {43, 0, 300, false},
                {0, 9, 300, false}, {43, 0, 279, true}, {43, 0, 281, true}, {43, 0, 282, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.plate_type) + "/" + std::to_string(r.color) + " at " +
                     std::to_string(r.dx));
        PlateRig rig;
        rig.info.conf = 0;  // an unscored reading
        mot_tracker_t* t = rig.track(300, true);
        ASSERT_NE(nullptr, t);
        t->plate_edge = 0;
        t->plate_type = r.plate_type;
        t->plate_color = r.color;
        rig.detect("AB1234", static_cast<int16_t>(300 + r.dx), 600);
        rig.run();
        EXPECT_EQ(r.matched, t->matched == 1);
    }
}

// Step two's choice between two unconfirmed tracks marked with one box: the first in the list
// holds it unless a later one is closer and has been lost for fewer frames.
TEST(MotPlateAssociation, theCloserTrackLostForFewerFramesTakesTheBox) {
    for (const int16_t lostNear : {1, 3}) {
        SCOPED_TRACE(lostNear);
        PlateRig rig;
        rig.info.conf = 0;  // an unscored reading
        mot_tracker_t* tracks[2];
        const int16_t cx[2] = {800, 1000}, lost[2] = {2, lostNear};
        for (int i = 0; i < 2; ++i) {
            mot_tracker_t* t = tracks[i] = rig.track(cx[i], false);
            ASSERT_NE(nullptr, t);
            t->plate_edge = 0;
            t->m_lost_frame_num = lost[i];
        }
        rig.detect("ZZZZZZ", 980, 600);
        rig.run();
        EXPECT_EQ(lostNear == 1 ? 0 : 1, tracks[0]->matched);
        EXPECT_EQ(lostNear == 1 ? 1 : 0, tracks[1]->matched);
    }
}

// Step one's errors are the longer text's length less the agreeing characters, against the
// threshold of "prRegMatchNumThs" (0 to 3 as they are; 4 or more, or negative, 2). A plate of
// sub type 19, 8 or 20 compares each candidate reading, keeping the most agreeing characters and
// the fewest errors of any; candidates announced without a list count as no match.
TEST(MotPlateAssociation, textStepErrorsThresholdAndCandidates) {
    const struct {
        const char* text;
        int16_t ths;
        int32_t sub_type;
        std::vector<const char*> cands;
        bool listless;  // two candidates announced, no list
        bool matched;
    } rows[] = {
        {"AB1234XYZ", 2, 1, {}, false, false},  // six agree, three errors
        {"AB1234XYZ", 3, 1, {}, false, true},
        {"AB1234XYZ", 4, 1, {}, false, false},
        {"AB1234", -1, 1, {}, false, true},
        {"QQQQQQ", 2, 19, {"ZZZZZZ", "AB1234"}, false, true},
        {"QQQQQQ", 2, 8, {"AB1234XYZ", "AB12"}, false, true},  // six agree in one, two errors in
                                                               // the other
        {"QQQQQQ", 2, 1, {"AB1234"}, false, false},  // another sub type reads the text itself
        {"AB1234", 2, 20, {}, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " ths " + std::to_string(r.ths) + " sub type " +
                     std::to_string(r.sub_type));
        PlateRig rig;
        rig.c.env()->prRegMatchNumThs = r.ths;
        mot_tracker_t* t = rig.track(800, true);
        ASSERT_NE(nullptr, t);
        t->sub_type = r.sub_type;
        rig.detect(r.text, 800, 600);
        if (!r.cands.empty()) rig.readings(r.cands);
        if (r.listless) rig.info.cand_num = 2;
        rig.run();
        EXPECT_EQ(r.matched, t->matched == 1);
        EXPECT_EQ(r.matched, rig.d.matched == 1);
    }
}

// Step one's score: agreeing characters less 0.0001 per pixel of the larger centre distance,
// taken when above 4; of several candidate readings the most agreeing one counts; a track or a
// detection of sub type 0 takes no part.
TEST(MotPlateAssociation, textStepScoreCandidatesAndSubTypes) {
    const struct {
        const char* what;
        const char* text;
        int32_t trackSub, detSub;
        int16_t dx;
        std::vector<const char*> cands;
        bool matched;
    } rows[] = {
        {"five agree 1000 pixels away", "AB1235", 1, 1, 1000, {}, true},
        {"the better second candidate", "QQQQQQ", 19, 1, 0, {"AB1299", "AB1234"}, true},
        {"track of sub type 0", "AB1234", 0, 1, 0, {}, false},
        {"detection of sub type 0", "AB1234", 1, 0, 0, {}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        PlateRig rig;
        rig.c.env()->image_width = 4000;
        mot_tracker_t* t = rig.track(300, true);
        ASSERT_NE(nullptr, t);
        t->sub_type = r.trackSub;
        rig.d.sub_type = r.detSub;
        rig.detect(r.text, static_cast<int16_t>(300 + r.dx), 600);
        if (!r.cands.empty()) rig.readings(r.cands);
        rig.run();
        EXPECT_EQ(r.matched, t->matched == 1);
    }
    // The track's newest reading is the one compared: the last of its history.
    PlateRig rig;
    mot_tracker_t* t = rig.track(800, true);
    ASSERT_NE(nullptr, t);
    std::snprintf(t->plate_text[0], sizeof(t->plate_text[0]), "%s", "ZZZZZZ");
    std::snprintf(t->plate_text[1], sizeof(t->plate_text[1]), "%s", "AB1234");
    t->plate_count = 2;
    rig.detect("AB1234", 800, 600);
    rig.run();
    EXPECT_EQ(1, t->matched);
}

// Two confirmed tracks reading the same text: the box goes to the nearer one.
TEST(MotPlateAssociation, theTextStepPrefersTheNearerTrack) {
    PlateRig rig;
    mot_tracker_t* far = rig.track(300, true);
    mot_tracker_t* near = rig.track(1000, true);
    ASSERT_NE(nullptr, far);
    ASSERT_NE(nullptr, near);
    rig.detect("AB1234", 900, 600);
    rig.run();
    EXPECT_EQ(0, far->matched);
    EXPECT_EQ(1, near->matched);
}

// Two unconfirmed tracks equally close to the box: the first keeps it even though the later one
// has been lost for fewer frames.
TEST(MotPlateAssociation, equallyCloseTracksLeaveTheBoxToTheFirst) {
    PlateRig rig;
    rig.info.conf = 0;  // an unscored reading
    mot_tracker_t* tracks[2];
    const int16_t lost[2] = {3, 1};
    for (int i = 0; i < 2; ++i) {
        mot_tracker_t* t = tracks[i] = rig.track(800, false);
        ASSERT_NE(nullptr, t);
        t->plate_edge = 0;
        t->m_lost_frame_num = lost[i];
    }
    rig.detect("ZZZZZZ", 820, 600);
    rig.run();
    EXPECT_EQ(1, tracks[0]->matched);
    EXPECT_EQ(0, tracks[1]->matched);
}

// A confirmed track in its first frame is not left out of step two: it cannot take the box, yet
// the box it finds while not lost no longer starts a track.
TEST(MotPlateAssociation, aConfirmedFirstFrameTrackStillClearsTheBoxItFinds) {
    PlateRig rig;
    mot_tracker_t* t = rig.track(800, true);
    ASSERT_NE(nullptr, t);
    t->age = 1;
    t->m_lost_frame_num = 0;
    rig.detect("ZZZZZZ", 820, 600);
    rig.run();
    EXPECT_EQ(0, t->matched);
    EXPECT_EQ(0, rig.d.valid);
}

// Step two: which unconfirmed tracks take part ("EnableSkipFramePr" on: lost for at most
// "PrSkipFrameNum" frames; off: older than one frame), and boxes accepted at the edges of the
// size, area, edge-value and closeness rules.
TEST(MotPlateAssociation, positionStepTracksAndBounds) {
    const struct {
        const char* what;
        uint32_t skip, skipNum;
        uint16_t lostFrm;
        int32_t age;
        int16_t dx, dy, w, h, edge;
        bool matched;
    } rows[] = {
        {"lost for as many frames as allowed", 1, 2, 2, 3, 20, 0, 120, 40, 50, true},
        {"lost for one more", 1, 2, 3, 3, 20, 0, 120, 40, 50, false},
        {"one frame old", 0, 0, 0, 1, 20, 0, 120, 40, 50, false},
        {"two frames old", 0, 0, 0, 2, 20, 0, 120, 40, 50, true},
        {"a wider box within a fifth, two and a half heights below", 0, 0, 0, 3, 0, 100, 130, 40,
         50, true},
        {"a smaller box above half the area", 0, 0, 0, 3, 20, 0, 100, 30, 50, true},
        {"an edge value 20 away, two and a half heights below", 0, 0, 0, 3, 0, 100, 120, 40, 70,
         true},
        {"far away, closeness under a fifth", 0, 0, 0, 3, 230, 400, 120, 45, 50, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        PlateRig rig;
        rig.c.env()->switch_pr_skip_frame = r.skip;
        rig.c.env()->pr_skip_frame_num = r.skipNum;
        mot_tracker_t* t = rig.track(800, false);
        ASSERT_NE(nullptr, t);
        t->lostFrmNum = r.lostFrm;
        t->age = r.age;
        rig.detect("ZZZZZZ", static_cast<int16_t>(800 + r.dx), static_cast<int16_t>(600 + r.dy),
                   r.w, r.h);
        rig.d.plate_edge = r.edge;
        rig.run();
        EXPECT_EQ(r.matched, t->matched == 1);
    }
}

// Of two unconfirmed tracks marked with one box, a later one lost for fewer frames but farther
// away does not take the box from the first.
TEST(MotPlateAssociation, aFartherTrackLostForFewerFramesLeavesTheBox) {
    PlateRig rig;
    mot_tracker_t* nearer = rig.track(1000, false);
    mot_tracker_t* farther = rig.track(800, false);
    ASSERT_NE(nullptr, nearer);
    ASSERT_NE(nullptr, farther);
    nearer->m_lost_frame_num = 2;
    farther->m_lost_frame_num = 1;
    rig.detect("ZZZZZZ", 980, 600);
    rig.run();
    EXPECT_EQ(1, nearer->matched);
    EXPECT_EQ(0, farther->matched);
}

// Plate association refreshes the edge value of every valid plate detection with text from the
// single-object tracking's current image: the box divided by the resize factors, rows at the
// scaled stride. Other detections keep theirs.
TEST(MotPlateAssociation, edgeValuesFromTheScaledWorkingImage) {
    PlateRig rig;
    mot_handle_t* h = rig.c.h();
    mot_enviro_t* env = rig.c.env();
    const int32_t sw = 480, sh = 270, stride = 512;
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * sh);
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < stride; ++x)
            plane[static_cast<size_t>(y * stride + x)] = static_cast<uint8_t>(y + x / 8);
    mot_sot_model_t model;
    std::memset(&model, 0, sizeof(model));
    model.cur_img_pic.image_info.width = sw;
    model.cur_img_pic.image_info.height = sh;
    model.cur_img_pic.image_info.stride = sw;
    model.cur_img_pic.buffer_addr1.addr1 = plane.data();
    mot_sot_model_t* const own = h->sot;
    h->sot = &model;
    env->switch_image_resize = 1;
    env->its.x_resize_factor = env->its.y_resize_factor = 4.0f;
    env->its.scaled_stride = stride;
    mot_plate_info_t vinfo = rig.info;
    std::snprintf(vinfo.str, sizeof(vinfo.str), "%s", "AB1234");
    mot_det_t dets[3];
    std::memset(dets, 0, sizeof(dets));
    const int16_t rect[4] = {1000, 400, 1100, 440};
    for (mot_det_t& d : dets) {
        d.valid = 1;
        d.sub_type = 1;
        d.plate_info = &vinfo;
        d.plate_edge = 7;
        std::memcpy(d.rect, rect, sizeof(rect));
    }
    dets[0].type = 13;
    dets[1].type = 1;
    // A box reaching past the image is read only inside it.
    dets[2].type = 13;
    const int16_t beyond[4] = {1800, 1000, 3000, 2000};
    std::memcpy(dets[2].rect, beyond, sizeof(beyond));
    h->od_dets = dets;
    h->od_num = 3;
    MotOPS_PalteStrAssociation(h);
    h->od_dets = nullptr;
    h->od_num = 0;
    h->sot = own;
    const int16_t scaled[4] = {250, 100, 275, 110};
    EXPECT_EQ(MOT_Utils_RegionMean(scaled, plane.data(), stride), dets[0].plate_edge);
    EXPECT_GT(dets[0].plate_edge, 90);
    EXPECT_EQ(7, dets[1].plate_edge);
    const int16_t inside[4] = {450, 250, 480, 270};
    EXPECT_EQ(MOT_Utils_RegionMean(inside, plane.data(), stride), dets[2].plate_edge);
}

// The angle table: 16 cosines from 1 to cos 30 degrees, 32 from there to -cos 30, 16 down to -1,
// each entry the exact angle of its cosine; cosines beyond the range give 0 and pi.
TEST(MotPlateMosse, angleTableEntries) {
    const double c30 = 0.8660254;
    const struct {
        float c;
        double cosine;  // of the entry the cosine falls on
    } rows[] = {
        {1.0f, 1.0},
        {0.8660254f, c30},
        {0.95f, 1.0 - (1.0 - c30) * 6 / 15.0},     // entry 6
        {0.0f, c30 - 2 * c30 * 16 / 31.0},         // entry 32
        {-0.5f, c30 - 2 * c30 * 24 / 31.0},        // entry 40
        {-0.867f, -c30},                           // entry 48, the last band's first
        {-0.9f, -c30 - (1.0 - c30) * 4 / 15.0},    // entry 52
        {-0.99f, -c30 - (1.0 - c30) * 14 / 15.0},  // entry 62
        {-1.0f, -1.0},
    };
    for (const auto& r : rows) EXPECT_NEAR(std::acos(r.cosine), mot_angle_table(r.c), 1e-5) << r.c;
    EXPECT_EQ(0.0f, mot_angle_table(1.5f));
    EXPECT_FLOAT_EQ(3.1415925f, mot_angle_table(-1.5f));
}

// The high-response band of a ratio between 0.11 and 0.2 is (75, 70): a third high response
// above 75 raises 0x8, a response below 70 starts the count again.
TEST(MotPlateMosse, theMiddleRatioBand) {
    const struct {
        float res;
        uint16_t mask;
        int16_t count;
    } rows[] = {{100.0f, 0x8, 0}, {74.0f, 0, 2}, {60.0f, 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.res);
        Core c(3, 6);
        mot_tracker_t* t = followedPlate(c);
        ASSERT_NE(nullptr, t);
        t->sot_ratio = 0.115f;
        t->sot_res = r.res;
        t->high_resp_cnt = 2;
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(r.mask, t->plate_reason_mask);
        EXPECT_EQ(r.count, t->high_resp_cnt);
    }
}

// A lost plate is not ended by its plate lost count: only a followed one is.
TEST(MotPlateMosse, aLostPlateOutlivesThePlateLostLimit) {
    Core c(3, 6);
    mot_tracker_t* t = followedPlate(c);
    ASSERT_NE(nullptr, t);
    t->plate_status = 16;
    t->m_lost_frame_num = 9;
    ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
    EXPECT_EQ(16, t->plate_status);
    EXPECT_NE(0x4000, t->plate_reason_mask);
}

// The high-response thresholds of each ratio band: a response above the upper one counts on, one
// below the lower one clears the count, one between them (or at either) leaves it.
TEST(MotPlateMosse, highResponseThresholdsOfEachBand) {
    const struct {
        float ratio, res;
        int16_t count;
    } rows[] = {
        {0.05f, 201, 2}, {0.05f, 200, 1}, {0.05f, 180, 1}, {0.05f, 179, 0},
        {0.15f, 76, 2},  {0.15f, 75, 1},  {0.15f, 70, 1},  {0.15f, 69, 0},
        {0.3f, 51, 2},   {0.3f, 50, 1},   {0.3f, 45, 1},   {0.3f, 44, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.ratio) + " res " + std::to_string(r.res));
        Core c(3, 6);
        mot_tracker_t* t = followedPlate(c);
        ASSERT_NE(nullptr, t);
        t->sot_ratio = r.ratio;
        t->sot_res = r.res;
        t->high_resp_cnt = 1;
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(r.count, t->high_resp_cnt);
    }
}

// The edge limits and the correlation tracker's vertical shift at their bounds: the centre beyond
// the right limit, with the head mode the bottom edge beyond the bottom limit (0x2); a vertical
// shift of four fifths of the box (0x10). The corners are clamped to 1024 on the grid: a right
// edge past the picture lies on a turn region's edge at 1024, not inside it.
TEST(MotPlateMosse, limitsShiftAndGridBounds) {
    const struct {
        const char* what;
        int32_t rightLimit, bottomLimit, headMode;
        int16_t shiftY;
        uint16_t mask;
    } rows[] = {
        {"centre on the right limit", 960, 1080, 0, 0, 0},
        {"centre past the right limit", 959, 1080, 0, 0, 0x2},
        {"bottom edge on the bottom limit", 1920, 560, 1, 0, 0},
        {"bottom edge past the bottom limit", 1920, 559, 1, 0, 0x2},
        {"vertical shift under four fifths", 1920, 1080, 0, 31, 0},
        {"vertical shift of four fifths", 1920, 1080, 0, 32, 0x10},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_tracker_t* t = followedPlate(c);
        ASSERT_NE(nullptr, t);
        mot_its_cfg_t& its = c.env()->its;
        its.g_right_limit = r.rightLimit;
        its.g_bottom_limit = r.bottomLimit;
        its.headMode = r.headMode;
        t->sot_shift[1] = r.shiftY;
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(r.mask, t->plate_reason_mask);
    }
    Core c(3, 6);
    mot_tracker_t* t = followedPlate(c);
    ASSERT_NE(nullptr, t);
    const int16_t box[4] = {1900, 540, 200, 40};  // right edge 2000 of 1920: 1024 on the grid
    std::memcpy(t->box, box, sizeof(box));
    mot_its_cfg_t& its = c.env()->its;
    its.g_right_limit = 1920;
    const mot_point16_t edgeRegion[4] = {{1000, 400}, {1024, 400}, {1024, 600}, {1000, 600}};
    its.left_poly_enable = 1;
    std::memcpy(its.left_turn_poly, edgeRegion, sizeof(edgeRegion));
    t->plate_seen = 1;
    t->cross_cnt1 = 5;
    ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
    EXPECT_EQ(0, t->cross_cnt1);
}

// Inside the detection region a shift as large as the correlation box with a long follow (0x110)
// loses the plate, not ends it: lost from this frame on, its mask cleared. The turn regions are
// on the 1024 grid: the right corners at x 1060 of 1920 lie at 565, inside a region from 560.
TEST(MotPlateMosse, aLargeShiftLosesAndTheCornersLieOnTheGrid) {
    Core c(3, 6);
    mot_tracker_t* t = followedPlate(c);
    ASSERT_NE(nullptr, t);
    t->in_det_region = 1;
    t->sot_shift[0] = 200;
    t->moss_pro_num = 450;
    t->lostFrmNum = 4;
    ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
    EXPECT_EQ(MOT_STATE_LOST, t->state);
    EXPECT_EQ(16, t->plate_status);
    EXPECT_EQ(0, t->lostFrmNum);
    EXPECT_EQ(0, t->plate_reason_mask);

    Core g(3, 6);
    mot_tracker_t* u = followedPlate(g);
    ASSERT_NE(nullptr, u);
    u->in_det_region = 1;
    u->plate_seen = 1;
    const mot_point16_t leftTurn[4] = {{560, 400}, {700, 400}, {700, 600}, {560, 600}};
    g.env()->its.left_poly_enable = 1;
    std::memcpy(g.env()->its.left_turn_poly, leftTurn, sizeof(leftTurn));
    u->cross_cnt1 = 3;
    ASSERT_EQ(0, MovingPlate_MOSSE(g.h()));
    EXPECT_EQ(4, u->cross_cnt1);
}

// Spreads a little above 35 degrees are abnormal: two right-angle turns among the eight newest
// steps of a lost stretch (kind 1), or among the nine angles of significant moves while the
// newest steps run straight (kind 2).
TEST(MotPlateMosse, aSpreadJustAbove35IsAbnormal) {
    const struct {
        const char* what;
        int32_t n;
        std::vector<int> up;  // steps (point e minus point e - 1) that go down instead of right
        float kind;
    } rows[] = {
        {"lost stretch", 12, {6, 7, 8}, 1.0f},
        {"significant moves", 20, {3, 4}, 2.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_tracker_t* t = followedPlate(c);
        ASSERT_NE(nullptr, t);
        t->traj_cnt = r.n;
        int16_t x = 500, y = 500;
        for (int e = 0; e < r.n; ++e) {
            if (e > 0) {
                const bool down = std::find(r.up.begin(), r.up.end(), e) != r.up.end();
                x = static_cast<int16_t>(x + (down ? 0 : 10));
                y = static_cast<int16_t>(y + (down ? 10 : 0));
            }
            t->traj_points[e][0] = x;
            t->traj_points[e][1] = y;
            t->traj_lost[e] = 1;
        }
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(0x20, t->plate_reason_mask);
        EXPECT_EQ(MOT_STATE_DELETED, t->state);
        EXPECT_FLOAT_EQ(r.kind, t->plate_reason_value[0]);
        EXPECT_GT(t->plate_reason_value[2], 35.0f);
        EXPECT_LT(t->plate_reason_value[2], 45.0f);
    }
}

// The bound of 35 degrees itself: one turn of 107.9 degrees (table entry 37) among the eight
// newest steps of a lost stretch spreads 35.7 (kind 1); two turns of 85.2 degrees (entry 30) among
// the nine angles of significant moves, outside the newest steps, spread 35.4 (kind 2).
TEST(MotPlateMosse, spreadsBetween35And36AreAbnormal) {
    using Step = std::pair<int16_t, int16_t>;
    auto steps = [](std::vector<std::pair<int, Step>> runs) {
        std::vector<Step> out;
        for (const auto& r : runs) out.insert(out.end(), static_cast<size_t>(r.first), r.second);
        return out;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;  // point e minus point e - 1, from e = 1
        float kind;
    } rows[] = {
        {"lost stretch", steps({{6, {10, 0}}, {5, {-3, 10}}}), 1.0f},
        {"significant moves", steps({{2, {10, 0}}, {2, {1, 10}}, {15, {-10, 2}}}), 2.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_tracker_t* t = followedPlate(c);
        ASSERT_NE(nullptr, t);
        const int32_t n = static_cast<int32_t>(r.steps.size()) + 1;
        t->traj_cnt = n;
        int16_t x = 500, y = 500;
        for (int32_t e = 0; e < n; ++e) {
            if (e > 0) {
                x = static_cast<int16_t>(x + r.steps[static_cast<size_t>(e - 1)].first);
                y = static_cast<int16_t>(y + r.steps[static_cast<size_t>(e - 1)].second);
            }
            t->traj_points[e][0] = x;
            t->traj_points[e][1] = y;
            t->traj_lost[e] = 1;
        }
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(0x20, t->plate_reason_mask);
        EXPECT_FLOAT_EQ(r.kind, t->plate_reason_value[0]);
        EXPECT_GT(t->plate_reason_value[2], 35.0f);
        EXPECT_LE(t->plate_reason_value[2], 36.0f);
    }
}

// Crossing the turn regions: a plate whose right corners lie in the left-turn region counts
// crossings in the first counter, one whose left corners lie in the right-turn region in the
// second (also when both hold); anywhere else both start again; more than 10 crossings raise 0x2,
// which loses a followed plate inside the detection region.
TEST(MotPlateMosse, turnRegionCrossingsCount) {
    // The plate's corners (860, 520, 1060, 560) on the 1024 grid: x 458 and 565, y 493 and 530.
    const mot_point16_t leftTurn[4] = {{500, 400}, {700, 400}, {700, 600}, {500, 600}};
    const mot_point16_t rightTurn[4] = {{400, 400}, {480, 400}, {480, 600}, {400, 600}};
    const mot_point16_t elsewhere[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const struct {
        const char* what;
        bool left, right, away;
        int16_t c1, c2;
        int16_t want1, want2;
        int state;
    } rows[] = {
        {"right corners in the left-turn region", true, false, false, 5, 7, 6, 7, 8},
        {"the eleventh crossing", true, false, false, 10, 0, 11, 0, 16},
        {"both regions", true, true, false, 5, 7, 5, 8, 8},
        {"left corners in the right-turn region", false, true, false, 5, 10, 5, 11, 16},
        {"neither", true, true, true, 5, 7, 0, 0, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_its_cfg_t& its = c.env()->its;
        mot_tracker_t* t = followedPlate(c);
        ASSERT_NE(nullptr, t);
        its.left_poly_enable = r.left;
        its.right_poly_enalbe = r.right;
        std::memcpy(its.left_turn_poly, r.away ? elsewhere : leftTurn, sizeof(leftTurn));
        std::memcpy(its.right_turn_poly, r.away ? elsewhere : rightTurn, sizeof(rightTurn));
        t->plate_seen = 1;
        t->in_det_region = 1;
        t->cross_cnt1 = r.c1;
        t->cross_cnt2 = r.c2;
        ASSERT_EQ(0, MovingPlate_MOSSE(c.h()));
        EXPECT_EQ(r.want1, t->cross_cnt1);
        EXPECT_EQ(r.want2, t->cross_cnt2);
        EXPECT_EQ(r.state, t->state);
    }
}

// In the traffic kind a matched plate is marked seen and a running plate-match count grows (a
// count of 0 stays); the confidence pass leaves a track born in this frame at its birth value.
TEST(MotTrackLife, aMatchedTrafficPlateCountsOnAndANewbornKeepsItsConfidence) {
    for (const int count : {0, 2}) {
        SCOPED_TRACE(count);
        Core c(3, 6);
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 13;
        t->state = MOT_STATE_TRACKED;
        t->is_reliable = 1;
        t->matched = 1;
        t->plate_seen = 0;
        t->plate_match_cnt = static_cast<int16_t>(count);
        t->match_score = 0.9f;
        ASSERT_EQ(0, update_tracklets_info(c.h()));
        EXPECT_EQ(1, t->plate_seen);
        EXPECT_EQ(count == 0 ? 0 : count + 1, t->plate_match_cnt);
    }
    Core c(1, 7);
    mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
    ASSERT_NE(nullptr, t);
    t->type = 1;
    t->state = MOT_STATE_NEW;
    t->matched = 1;
    t->new_flag = 1;
    t->confidence = 0.75f;
    t->match_score = 0.2f;
    ASSERT_EQ(0, refresh_confidence(c.h()));
    EXPECT_FLOAT_EQ(0.75f, t->confidence);
    t->new_flag = 0;
    ASSERT_EQ(0, refresh_confidence(c.h()));
    EXPECT_NE(0.75f, t->confidence);
}

// The traffic kind with both turn regions: a vehicle born below the stop line (y 700) that comes
// between it and the far line (y 300) records the crossing; after it, one over the far line, the
// left-turn line (x 400) or the right-turn line (x 1500) records that, and one whose last three
// matched points then move back (down after the far line, right after the left turn, left after
// the right turn) goes with its minor part.
TEST(MotTrackLife, aTrafficVehicleThatTurnsBackAfterTheStopLineGoes) {
    // Flags as four characters: stop, far, left, right ('-' when clear).
    const struct {
        const char* what;
        int birthY;
        const char* before;
        int16_t cx, cy;
        int16_t pts[6];  // the last three matched points, oldest first (x, y)
        const char* after;
        bool gone;
    } rows[] = {
        // clang-format off
        {"crossing the stop line", 900, "----", 960, 650, {960, 800, 960, 720, 960, 650}, "s---", false},
        {"born on the stop line", 700, "----", 960, 650, {960, 800, 960, 720, 960, 650}, "----", false},
        {"on the stop line", 900, "----", 960, 700, {960, 800, 960, 750, 960, 700}, "----", false},
        {"beyond the far line at once", 900, "----", 960, 250, {960, 800, 960, 500, 960, 250}, "----", false},
        {"over the far line", 900, "s---", 960, 250, {960, 400, 960, 330, 960, 250}, "sf--", false},
        {"short of the far line", 900, "s---", 960, 350, {960, 450, 960, 400, 960, 350}, "s---", false},
        {"after the far line, coming back down", 900, "sf--", 960, 500, {960, 300, 960, 400, 960, 500}, "sf--", true},
        {"after the far line, going on", 900, "sf--", 960, 500, {960, 650, 960, 580, 960, 500}, "sf--", false},
        {"after the far line, not steadily down", 900, "sf--", 960, 500, {960, 450, 960, 400, 960, 500}, "sf--", false},
        {"over the left-turn line", 900, "s---", 350, 500, {600, 550, 450, 520, 350, 500}, "s-l-", false},
        {"after the left turn, coming back right", 900, "s-l-", 450, 500, {300, 500, 380, 500, 450, 500}, "s-l-", true},
        {"after the left turn, going on left", 900, "s-l-", 300, 500, {450, 500, 380, 500, 300, 500}, "s-l-", false},
        {"after the left turn, not steadily right", 900, "s-l-", 450, 500, {500, 500, 380, 500, 450, 500}, "s-l-", false},
        {"over the right-turn line", 900, "s---", 1600, 500, {1300, 520, 1450, 510, 1600, 500}, "s--r", false},
        {"after the right turn, coming back left", 900, "s--r", 1500, 500, {1700, 500, 1600, 500, 1500, 500}, "s--r", true},
        {"after the right turn, not steadily left", 900, "s--r", 1650, 500, {1700, 500, 1600, 500, 1650, 500}, "s--r", false},
        {"left of the left-turn line beyond the far line", 900, "s---", 350, 250, {600, 400, 450, 330, 350, 250}, "sf--", false},
        {"right of the right-turn line beyond the far line", 900, "s---", 1600, 250, {1300, 400, 1450, 330, 1600, 250}, "sf--", false},
        // clang-format on
    };
    auto flag = [](const char* f, int i) { return static_cast<uint8_t>(f[i] != '-' ? 1 : 0); };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Core c(3, 6);
        mot_its_cfg_t& its = c.env()->its;
        its.left_poly_enable = its.right_poly_enalbe = 1;
        its.line_stop_y = 700;
        its.line_far_y = 300;
        its.left_turn_line.start = {400, 500};  // its larger x
        its.left_turn_line.end = {100, 600};
        its.right_turn_line.start = {1500, 500};  // its smaller x
        its.right_turn_line.end = {1800, 600};
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        mot_tracker_t* minor = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_TRUE(t && minor);
        minor->type = 13;
        minor->state = MOT_STATE_TRACKED;
        t->type = 2;
        t->state = MOT_STATE_TRACKED;
        t->is_reliable = 1;
        t->matched = 1;
        t->box[0] = r.cx;
        t->box[1] = r.cy;
        t->box[2] = 200;
        t->box[3] = 150;
        t->birth_box[0] = 960;
        t->birth_box[1] = static_cast<int16_t>(r.birthY);
        t->line_stop = flag(r.before, 0);
        t->line_far = flag(r.before, 1);
        t->line_left = flag(r.before, 2);
        t->line_right = flag(r.before, 3);
        t->stop_point = {960, 650};
        // Four entries, the second a lost one the rule skips.
        const int16_t xs[4] = {r.pts[0], 0, r.pts[2], r.pts[4]};
        const int16_t ys[4] = {r.pts[1], 0, r.pts[3], r.pts[5]};
        t->traj_cnt = 4;
        for (int i = 0; i < 4; ++i) {
            t->traj_points[i][0] = xs[i];
            t->traj_points[i][1] = ys[i];
            t->traj_sizes[i][0] = 200;
            t->traj_sizes[i][1] = 150;
            t->traj_lost[i] = i == 1 ? 1 : 0;
        }
        mot_merge_info_t mi;
        std::memset(&mi, 0, sizeof(mi));
        mi.merge_id = 9;
        mi.major = t;
        mi.minor = minor;
        t->merge_info = &mi;
        ASSERT_EQ(0, del_invalid_objects(c.h()));
        EXPECT_EQ(flag(r.after, 0), t->line_stop);
        EXPECT_EQ(flag(r.after, 1), t->line_far);
        EXPECT_EQ(flag(r.after, 2), t->line_left);
        EXPECT_EQ(flag(r.after, 3), t->line_right);
        if (r.before[0] == '-' && r.after[0] == 's') {
            EXPECT_EQ(r.cx, t->stop_point.x);
            EXPECT_EQ(r.cy, t->stop_point.y);
        }
        EXPECT_EQ(r.gone, t->state == MOT_STATE_DELETED);
        EXPECT_EQ(r.gone, minor->state == MOT_STATE_DELETED);
        t->merge_info = nullptr;
    }
}

// The small-person rule of the structured-data mode needs more than one trajectory entry.
TEST(MotTrackLife, aSmallPersonWithOneTrajectoryEntryIsNotJudgedBySize) {
    for (const int entries : {1, 2}) {
        SCOPED_TRACE(entries);
        Core c(1, 7);
        c.env()->system_running_mode = 4;
        mot_tracker_t* t = Trackerlets_Acquire(c.h()->trackerlets);
        ASSERT_NE(nullptr, t);
        t->type = 1;
        t->state = MOT_STATE_LOST;
        t->is_reliable = 1;
        t->matched = 0;
        t->age = 30;
        const int16_t box[4] = {900, 500, 30, 40};
        std::memcpy(t->box, box, sizeof(box));
        std::memcpy(t->birth_box, box, sizeof(box));
        t->lostFrmNum = 2;
        t->traj_cnt = static_cast<int16_t>(entries);
        for (int i = 0; i < entries; ++i) {
            t->traj_points[i][0] = 900;
            t->traj_points[i][1] = 500;
            t->traj_sizes[i][0] = 30;
            t->traj_sizes[i][1] = 40;
        }
        ASSERT_EQ(0, delete_invalid_trackers(c.h()));
        EXPECT_EQ(entries > 1, t->state == MOT_STATE_DELETED);
    }
}

}  // namespace
}  // namespace zvmot
