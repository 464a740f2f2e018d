// The track container (identities, clearing by mark, identity and running mode) and the PTZ
// conversion of a box through the caller's callback.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/test/mot_scene.h"

namespace zvmot {
namespace {

class MotTracks : public ::testing::Test {
protected:
    void SetUp() override {
        rec_.configure("");
        env_ = ZV_MOT_EnviroCreate(&rec_.prm, 0);
        ASSERT_NE(nullptr, env_);
        env_->mot_init_targets_id = 1;
        env_->mot_max_targets_id = 99999;
        c_ = ZV_MOT_TrackerletsCreate(env_);
        ASSERT_NE(nullptr, c_);
    }
    void TearDown() override {
        ZV_MOT_TrackerletsRelease(&c_);
        ZV_MOT_EnviroRelease(env_);
    }
    mot_tracker_t* live(int32_t id, int32_t type, int32_t state) {
        mot_tracker_t* t = Trackerlets_Acquire(c_);
        if (t) {
            t->track_id = id;
            t->type = type;
            t->state = static_cast<uint8_t>(state);
        }
        return t;
    }
    int count() {
        int n = 0;
        MOT_FOR_EACH_TRACK(c_, t) {
            (void)t;
            ++n;
        }
        return n;
    }
    mottest::CoreRecord rec_;
    mot_enviro_t* env_ = nullptr;
    mot_trackerlets_t* c_ = nullptr;
};

// Identities run through the range and wrap; one held by a live track is skipped.
TEST_F(MotTracks, identitiesWrapAndSkipThoseInUse) {
    env_->id_count = 99998;
    EXPECT_EQ(99999, Trackerlets_NewId(c_, env_));
    EXPECT_EQ(1, Trackerlets_NewId(c_, env_));
    ASSERT_NE(nullptr, live(2, 1, 4));
    EXPECT_EQ(3, Trackerlets_NewId(c_, env_));
}

// The start of the range, a wrap on a held identity, identities held through a merge record, and
// exhaustion when every candidate is held.
TEST_F(MotTracks, identitiesFromTheRangeAndTheMergeRecords) {
    env_->mot_init_targets_id = 5;
    env_->mot_max_targets_id = 50;
    env_->id_count = 0;
    EXPECT_EQ(5, Trackerlets_NewId(c_, env_));  // below the range: its start
    mot_tracker_t* top = live(50, 1, 4);
    ASSERT_NE(nullptr, top);
    env_->id_count = 49;
    EXPECT_EQ(5, Trackerlets_NewId(c_, env_));  // 50 is held: wraps to the start
    mot_merge_info_t merge;
    std::memset(&merge, 0, sizeof(merge));
    merge.merge_id = 6;
    mot_tracker_t* part = live(-1, 6, 4);
    ASSERT_NE(nullptr, part);
    part->merge_info = &merge;
    EXPECT_EQ(7, Trackerlets_NewId(c_, env_));  // 6 is the merge record's
    part->merge_info = nullptr;
    // Every candidate held: no identity.
    ASSERT_TRUE(Trackerlets_ClearAll(c_) >= 0);
    env_->mot_init_targets_id = 1;
    env_->mot_max_targets_id = c_->n;
    for (int32_t id = 1; id <= c_->n; ++id) ASSERT_NE(nullptr, live(id, 1, 4)) << id;
    env_->id_count = 0;
    EXPECT_EQ(-1, Trackerlets_NewId(c_, env_));
    env_->mot_max_targets_id = 99999;  // free identities lie beyond the n candidates tried
    env_->id_count = 0;
    EXPECT_EQ(-1, Trackerlets_NewId(c_, env_));
    env_->mot_max_targets_id = c_->n;
    Trackerlets_ClearById(c_, env_, 9);
    env_->id_count = 0;
    EXPECT_EQ(9, Trackerlets_NewId(c_, env_));
}

// With unique identities the date and time of day are added to the count.
TEST_F(MotTracks, uniqueIdentitiesCarryTheDateAndTime) {
    env_->output_unique_id = 1;
    env_->id_count = 41;
    auto stamp = [] {
        std::time_t now = std::time(nullptr);
        std::tm tmv;
        localtime_r(&now, &tmv);
        return tmv.tm_mon * 100000000 + tmv.tm_mday * 1440000 + tmv.tm_hour * 60 + tmv.tm_min;
    };
    const int32_t before = stamp();
    const int32_t id = Trackerlets_NewId(c_, env_);
    const int32_t after = stamp();
    EXPECT_TRUE(id == 42 + before || id == 42 + after) << id;
    EXPECT_EQ(42, env_->id_count);
}

// A deleted track leaves its merge record's major or minor place; a live one loses its frame's
// match marks.
TEST_F(MotTracks, clearingMarkedTracksDetachesThemFromTheirMerge) {
    mot_merge_info_t merge;
    std::memset(&merge, 0, sizeof(merge));
    mot_tracker_t* major = live(3, 1, MOT_STATE_DELETED);
    mot_tracker_t* minor = live(4, 6, MOT_STATE_DELETED);
    mot_tracker_t* kept = live(5, 1, 4);
    ASSERT_TRUE(major && minor && kept);
    merge.major = major;
    merge.minor = minor;
    major->merge_info = minor->merge_info = &merge;
    mot_det_t det;
    std::memset(&det, 0, sizeof(det));
    kept->matched = 1;
    kept->assoc_mark2 = 1;
    kept->matched_src = &det;
    // The slot's correlation target outlives the track: the next track of the slot reuses it.
    int target = 0;
    major->sot_handle = reinterpret_cast<sot_tracker_t*>(&target);
    major->sot_disp[0] = 4;
    major->sot_disp[1] = 5;
    major->sot_box[3] = 6;
    major->track_id = 3;
    major->id_wanted = 0;
    EXPECT_EQ(0, Trackerlets_ClearMarked(c_));
    EXPECT_EQ(reinterpret_cast<sot_tracker_t*>(&target), major->sot_handle);
    EXPECT_EQ(4, major->sot_disp[0]);
    EXPECT_EQ(5, major->sot_disp[1]);
    EXPECT_EQ(6, major->sot_box[3]);
    major->sot_handle = nullptr;
    EXPECT_EQ(-1, major->track_id);
    EXPECT_EQ(1, major->id_wanted);
    EXPECT_EQ(nullptr, merge.major);
    EXPECT_EQ(nullptr, merge.minor);
    EXPECT_EQ(1, count());
    EXPECT_EQ(0, kept->assoc_mark2);
    EXPECT_EQ(nullptr, kept->matched_src);
    // A reset slot starts over but keeps its place and its filter.
    EXPECT_EQ(nullptr, major->merge_info);
    EXPECT_FLOAT_EQ(0.75f, major->confidence);
    EXPECT_EQ(0, major->innerIndex);
    EXPECT_EQ(1, minor->innerIndex);
    EXPECT_NE(nullptr, major->kalman);
    EXPECT_NE(nullptr, major->traj_points);
}

namespace detachlog {
std::vector<const mot_tracker_t*> seen;
int32_t detach(mot_tracker_t* t) {
    seen.push_back(t);
    t->merge_info = nullptr;
    return 0;
}
}  // namespace detachlog

// Clearing by identity takes the merge record's identity where a track has one, and lets the
// record's own detach operation take the track out.
TEST_F(MotTracks, clearingByIdentityFollowsTheMergeRecord) {
    detachlog::seen.clear();
    mot_merge_info_t merge;
    std::memset(&merge, 0, sizeof(merge));
    merge.merge_id = 12;
    merge.detach = detachlog::detach;
    mot_tracker_t* body = live(3, 1, 4);
    mot_tracker_t* face = live(-1, 6, 4);
    mot_tracker_t* other = live(12, 1, 4);  // its own identity, but...
    ASSERT_TRUE(body && face && other);
    body->merge_info = face->merge_info = &merge;
    mot_merge_info_t elsewhere;
    std::memset(&elsewhere, 0, sizeof(elsewhere));
    elsewhere.merge_id = 30;
    other->merge_info = &elsewhere;  // ...a record of another identity
    EXPECT_EQ(-1008, Trackerlets_ClearById(c_, env_, 3));
    EXPECT_EQ(0, Trackerlets_ClearById(c_, env_, 12));
    EXPECT_EQ(1, count());
    ASSERT_EQ(2u, detachlog::seen.size());
    EXPECT_EQ(body, detachlog::seen[0]);
    EXPECT_EQ(face, detachlog::seen[1]);
    EXPECT_EQ(12, other->track_id);
    other->merge_info = nullptr;
}

// The container's size holds every record it carves, with no more than a little slack.
TEST_F(MotTracks, theContainerFitsTheSizeItAnnounces) {
    const int32_t sub = env_->alg_sub_type;
    // The PTZ tracking kind (sub-type 13) also carves every track's PTZ points.
    for (const int32_t s : {sub, 13}) {
        SCOPED_TRACE(s);
        env_->alg_sub_type = s;
        const uint32_t size = ZV_MOT_TrackerletsCalcMem(env_);
        // A block that held something before: every slot still starts empty.
        std::vector<uint8_t> raw(size + 64, 0xab);
        uint8_t* base = raw.data();
        while (reinterpret_cast<uintptr_t>(base) % 64 != 0) ++base;
        const MOT_MemPool saved = env_->env_pool;
        MOT_MemPoolInit(&env_->env_pool, base, size);
        mot_trackerlets_t* c = ZV_MOT_TrackerletsCreate(env_);
        EXPECT_NE(nullptr, c);
        if (c && s == 13) {
            EXPECT_NE(nullptr, c->tracks[0].motion_ptz);
        }
        if (c) {
            EXPECT_EQ(nullptr, c->tracks[1].sot_handle);
            EXPECT_EQ(0, c->tracks[1].sot_disp[1]);
            EXPECT_EQ(-1, c->tracks[1].track_id);
            EXPECT_EQ(0, c->tracks[1].state);
        }
        MOT_MemPoolInit(&env_->env_pool, base, size - 192);
        EXPECT_EQ(nullptr, ZV_MOT_TrackerletsCreate(env_));
        env_->env_pool = saved;
    }
    env_->alg_sub_type = sub;
}

// A pre-deleted track survives one pass as deleted and leaves at the next; a live one only loses
// its frame's match.
TEST_F(MotTracks, markedTracksLeaveInTwoPasses) {
    mot_tracker_t* pre = live(5, 1, MOT_STATE_PREDEL);
    mot_tracker_t* kept = live(6, 1, 4);
    ASSERT_TRUE(pre && kept);
    kept->matched = 1;
    EXPECT_EQ(0, Trackerlets_ClearMarked(c_));
    EXPECT_EQ(MOT_STATE_DELETED, pre->state);
    EXPECT_EQ(2, count());
    EXPECT_EQ(0, kept->matched);
    EXPECT_EQ(0, Trackerlets_ClearMarked(c_));
    EXPECT_EQ(1, count());
    EXPECT_EQ(-1, pre->track_id);  // the slot is reset
}

TEST_F(MotTracks, clearingByIdentity) {
    ASSERT_NE(nullptr, live(99999, 1, 4));
    ASSERT_NE(nullptr, live(7, 1, 4));
    EXPECT_EQ(-1007, Trackerlets_ClearById(c_, env_, 0));
    EXPECT_EQ(-1007, Trackerlets_ClearById(c_, env_, 100000));
    EXPECT_EQ(-1008, Trackerlets_ClearById(c_, env_, 8));
    EXPECT_EQ(0, Trackerlets_ClearById(c_, env_, 99999));
    EXPECT_EQ(1, count());
    EXPECT_EQ(1, Trackerlets_ClearAll(c_));
    EXPECT_EQ(0, count());
}

TEST_F(MotTracks, runningModeThreeMarksFacesOnly) {
    mot_tracker_t* face = live(1, 6, 4);
    mot_tracker_t* person = live(2, 1, 4);
    ASSERT_TRUE(face && person);
    Trackerlets_ClearByRunningMode(c_, 3);
    EXPECT_EQ(MOT_STATE_DELETED, face->state);
    EXPECT_EQ(4, person->state);
}

// The camera's PTZ value of each frame: pan and tilt come times 100; a frame without the value,
// or with one that is not a number, is refused and the value of the frame before stays.
TEST_F(MotTracks, ptzValueOfTheFrame) {
    ptzt_info_t* m = Model_PTZTCreate(env_);
    ASSERT_NE(nullptr, m);
    mot_ptz_value_t v{1234.0f, -250.0f, 3.0f};
    mot_per_frame_info_t per{0, &v};
    mot_input_t in;
    std::memset(&in, 0, sizeof(in));
    EXPECT_EQ(MOT_RET_FAIL, updatePtzInfo(m, &in));
    in.per_frame_info = &per;
    ASSERT_EQ(0, updatePtzInfo(m, &in));
    EXPECT_FLOAT_EQ(12.34f, m->ptz_info->p);
    EXPECT_FLOAT_EQ(-2.5f, m->ptz_info->t);
    EXPECT_FLOAT_EQ(3.0f, m->ptz_info->z);
    for (float* bad : {&v.p, &v.t, &v.z}) {
        const float keep = *bad;
        *bad = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(MOT_RET_FAIL, updatePtzInfo(m, &in));
        *bad = keep;
    }
    EXPECT_FLOAT_EQ(12.34f, m->ptz_info->p);
    EXPECT_FLOAT_EQ(3.0f, m->ptz_info->z);
    per.ptz_info = nullptr;
    EXPECT_EQ(MOT_RET_FAIL, updatePtzInfo(m, &in));
    EXPECT_EQ(0, Model_PTZTRelease(&m));
}

// The convert callback: records what it is asked and maps every point to itself.
namespace ptzcb {
std::vector<std::vector<int16_t>> asked;
// Of each request: its size and two words, then the input and the output block's PTZ values.
std::vector<std::vector<float>> heads;
int32_t same(void*, void* request) {
    auto* r = static_cast<uint8_t*>(request);
    uint8_t* in = *reinterpret_cast<uint8_t**>(r + 16);
    uint8_t* out = *reinterpret_cast<uint8_t**>(r + 24);
    int16_t pts[4];
    std::memcpy(pts, in + 72, sizeof(pts));
    asked.push_back(std::vector<int16_t>(pts, pts + 4));
    uint32_t words[4];
    std::memcpy(words, r, sizeof(words));
    float ptz[6];
    std::memcpy(ptz, in + 16, 3 * sizeof(float));
    std::memcpy(ptz + 3, out + 16, 3 * sizeof(float));
    heads.push_back({float(words[0]), float(words[1] == 0 && words[2] == 1 && words[3] == 1),
                     ptz[0], ptz[1], ptz[2], ptz[3], ptz[4], ptz[5]});
    std::memcpy(out + 72, pts, sizeof(pts));
    return 0;
}
// A camera that turned: every point leans left by an eighth of its row and drops by 40.
int32_t skew(void*, void* request) {
    auto* r = static_cast<uint8_t*>(request);
    uint8_t* in = *reinterpret_cast<uint8_t**>(r + 16);
    uint8_t* out = *reinterpret_cast<uint8_t**>(r + 24);
    int16_t pts[4];
    std::memcpy(pts, in + 72, sizeof(pts));
    for (int k = 0; k < 4; k += 2) {
        pts[k] = static_cast<int16_t>(pts[k] - pts[k + 1] / 8);
        pts[k + 1] = static_cast<int16_t>(pts[k + 1] + 40);
    }
    std::memcpy(out + 72, pts, sizeof(pts));
    return 0;
}
// The same camera turned the other way: points lean right.
int32_t lean(void*, void* request) {
    auto* r = static_cast<uint8_t*>(request);
    uint8_t* in = *reinterpret_cast<uint8_t**>(r + 16);
    uint8_t* out = *reinterpret_cast<uint8_t**>(r + 24);
    int16_t pts[4];
    std::memcpy(pts, in + 72, sizeof(pts));
    for (int k = 0; k < 4; k += 2) {
        pts[k] = static_cast<int16_t>(pts[k] + pts[k + 1] / 8);
        pts[k + 1] = static_cast<int16_t>(pts[k + 1] + 40);
    }
    std::memcpy(out + 72, pts, sizeof(pts));
    return 0;
}
}  // namespace ptzcb

// Before a callback is ready the box stays; with one, the reference patch around pixel
// (960, 540) is asked first, at the same pixels whatever the frame's size (a D1 frame's points
// lie beyond its right edge), and a callback that moves nothing leaves the box where it was.
TEST_F(MotTracks, ptzConversionAsksTheReferencePatchFirst) {
    ptz_info_t info;
    std::memset(&info, 0, sizeof(info));
    ptz_value_t a, b;
    std::memset(&a, 0, sizeof(a));
    std::memset(&b, 0, sizeof(b));
    const int16_t src[4] = {400, 300, 480, 460};
    int16_t dst[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, ptztCalc3dlocation(&info, src, &a, dst, &b, 1920, 1080));
    EXPECT_EQ(0, std::memcmp(src, dst, sizeof(src)));
    // A registered callback is not asked before it is made ready.
    info.cb.callback_func = ptzcb::skew;
    ptzcb::asked.clear();
    std::memset(dst, 0, sizeof(dst));
    EXPECT_EQ(0, ptztCalc3dlocation(&info, src, &a, dst, &b, 1920, 1080));
    EXPECT_EQ(0, std::memcmp(src, dst, sizeof(src)));
    info.cb.callback_func = nullptr;
    EXPECT_EQ(-15, ptztCalc3dlocation(nullptr, src, &a, dst, &b, 1920, 1080));
    EXPECT_EQ(-15, ptztCalc3dlocation(&info, src, &a, nullptr, &b, 1920, 1080));
    info.ready = 1;
    info.cb.callback_func = ptzcb::same;
    const struct {
        int32_t W, H;
        std::vector<int16_t> ref;
    } cases[] = {{1920, 1080, {480, 455, 544, 568}},
                 {3840, 2160, {240, 227, 272, 284}},
                 {704, 576, {1309, 853, 1483, 1066}},
                 {640, 360, {1440, 1365, 1632, 1706}}};
    for (const auto& c : cases) {
        ptzcb::asked.clear();
        ASSERT_EQ(0, ptztCalc3dlocation(&info, src, &a, dst, &b, c.W, c.H)) << c.W;
        ASSERT_EQ(3u, ptzcb::asked.size());
        EXPECT_EQ(c.ref, ptzcb::asked[0]) << c.W;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(src[k], dst[k], 8) << c.W << " " << k;
    }
    // The reference patch is asked at the new position on both sides, the box's edges from the
    // old position to the new one; every request is 64 bytes with its two words 1.
    a.p = 1.5f;
    a.t = 2.5f;
    a.z = 3.5f;
    b.p = 4.5f;
    b.t = 5.5f;
    b.z = 6.5f;
    ptzcb::heads.clear();
    ASSERT_EQ(0, ptztCalc3dlocation(&info, src, &a, dst, &b, 1920, 1080));
    const std::vector<std::vector<float>> heads = {{64, 1, 4.5f, 5.5f, 6.5f, 4.5f, 5.5f, 6.5f},
                                                   {64, 1, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f},
                                                   {64, 1, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f}};
    EXPECT_EQ(heads, ptzcb::heads);
    // The new box encloses the four moved corners (its right edge from the top right one here),
    // shifted by what the reference patch moved: the patch dropped as far as the box did.
    info.cb.callback_func = ptzcb::skew;
    std::memset(dst, 0, sizeof(dst));
    ASSERT_EQ(0, ptztCalc3dlocation(&info, src, &a, dst, &b, 1920, 1080));
    EXPECT_EQ((std::vector<int16_t>{418, 300, 534, 461}), std::vector<int16_t>(dst, dst + 4));
    // Leaning the other way the top left corner is the leftmost.
    info.cb.callback_func = ptzcb::lean;
    ASSERT_EQ(0, ptztCalc3dlocation(&info, src, &a, dst, &b, 1920, 1080));
    EXPECT_EQ((std::vector<int16_t>{346, 300, 462, 461}), std::vector<int16_t>(dst, dst + 4));
}

}  // namespace
}  // namespace zvmot
