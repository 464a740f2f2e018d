// Key-frame selection over hand-made tracker outputs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugins/ivs/tracker/src/mot_keyframe.h"
#include "plugins/ivs/tracker/src/mot_utils.h"

namespace zvmot {
namespace {

class MotKeyFrame : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&type_, 0, sizeof(type_));
        type_.obj_type = 1;
        type_.max_kf_num = 1;
        std::memset(&size_, 0, sizeof(size_));
        size_.type = 1;
        size_.min_width = 5;
        size_.max_width = 500;
        size_.min_height = 5;
        size_.max_height = 300;
        std::memset(&sizes_, 0, sizeof(sizes_));
        sizes_.entries = &size_;
        sizes_.num = 1;
        std::memset(&param_, 0, sizeof(param_));
        param_.enable = 1;
        param_.obj_type_num = 1;
        param_.obj_type_params = &type_;
        param_.size_filter = &sizes_;
        std::memset(&create_, 0, sizeof(create_));
        create_.max_trk_obj_num = 8;
        create_.kf_param = &param_;
        create_.platform = platform_;
        zvivs_alg_mem_cfg_t size;
        std::memset(&size, 0, sizeof(size));
        kf_mem_prm_t mp{&create_, &size};
        ASSERT_EQ(0, ZV_KEYFRAME_ConfigUpdate(nullptr, ZVIVS_ALG_CMD_MEM, &mp));
        EXPECT_EQ((align64(88 * 10) + align64(8 * 10) + 192) + align64(2488) + 448 + 768,
                  size.heap_size);
        block_.assign(size.heap_size, 0xAB);
        mem_.heap_addr = block_.data();
        mem_.heap_size = size.heap_size;
        create_.mem_cfg = &mem_;
        ASSERT_EQ(0, ZV_KEYFRAME_Create(&h_, &create_));
    }
    void TearDown() override { EXPECT_EQ(0, ZV_KEYFRAME_Release(h_)); }

    // One object per entry: id, moving, userdata, height.
    struct Obj {
        int id;
        bool moving;
        bool userdata;
        int height;
        int state = 2;
    };
    std::vector<int> frame(const std::vector<Obj>& objs) {
        objs_.assign(objs.size(), mot_output_obj_t{});
        slots_.assign(objs.size(), mot_output_slot_t{});
        for (size_t i = 0; i < objs.size(); ++i) {
            mot_output_obj_t& o = objs_[i];
            o.obj_id = objs[i].id;
            o.type = 1;
            o.state = objs[i].state;
            o.rect[0] = static_cast<int16_t>(100 + 100 * i);
            o.rect[1] = 100;
            o.rect[2] = static_cast<int16_t>(150 + 100 * i);
            o.rect[3] = static_cast<int16_t>(100 + objs[i].height);
            motion_[i][0] = motion_[i][1] = motion_[i][2] = objs[i].moving ? 1 : 0;
            o.trk_len = 3;
            o.motion = motion_[i];
            o.userdata = objs[i].userdata ? &objs_ : nullptr;
            slots_[i].major_obj = &o;
        }
        mot_output_t out;
        std::memset(&out, 0, sizeof(out));
        out.obj_trk_num = static_cast<int32_t>(objs.size());
        out.obj_trk = slots_.data();
        kf_process_in_t in{128, 0, &out};
        kf_process_out_t res{128, 0, nullptr};
        EXPECT_EQ(0, ZV_KEYFRAME_Process(h_, &in, &res));
        EXPECT_EQ(&out, res.mot_output);
        std::vector<int> marks;
        for (const auto& o : objs_) marks.push_back(o.is_keyframe);
        return marks;
    }

    mot_kf_obj_type_param_t type_;
    mot_kf_size_filter_t size_;
    mot_kf_filter_group_t sizes_;
    mot_kf_param_t param_;
    kf_create_t create_;
    zvivs_alg_mem_cfg_t mem_;
    uint8_t platform_[112] = {112};
    std::vector<uint8_t> block_;
    void* h_ = nullptr;
    std::vector<mot_output_obj_t> objs_;
    std::vector<mot_output_slot_t> slots_;
    int32_t motion_[8][3];
};

TEST_F(MotKeyFrame, equalMovingObjectsTakeTurns) {
    const std::vector<Obj> two{{1, true, true, 100}, {2, true, true, 100}};
    EXPECT_EQ((std::vector<int>{1, 2}), frame(two));
    EXPECT_EQ((std::vector<int>{2, 1}), frame(two));
    EXPECT_EQ((std::vector<int>{1, 2}), frame(two));
}

TEST_F(MotKeyFrame, withoutUserdataNeverAKeyFrame) {
    for (int f = 0; f < 3; ++f) EXPECT_EQ((std::vector<int>{2}), frame({{1, true, false, 100}}));
}

TEST_F(MotKeyFrame, sizeFilterBoundsExclude) {
    EXPECT_EQ((std::vector<int>{2}), frame({{1, true, true, 300}}));  // height = max height
    EXPECT_EQ((std::vector<int>{1}), frame({{2, true, true, 299}}));
}

// The configuration's region filters reach the entry of their own type, the first entry as well:
// an object centred outside its type's detection regions is no candidate, one inside is, and a
// detection set without regions restricts nothing. Another type's regions do not apply.
TEST_F(MotKeyFrame, regionFiltersOfTheConfigurationDecide) {
    const auto box = [](int16_t x0, int16_t x1) {
        mot_kf_region_set_t s;
        std::memset(&s, 0, sizeof(s));
        s.region_num = 1;
        s.regions[0].point_num = 4;
        s.regions[0].points[0] = {x0, 0};
        s.regions[0].points[1] = {x1, 0};
        s.regions[0].points[2] = {x1, 1000};
        s.regions[0].points[3] = {x0, 1000};
        return s;
    };
    const mot_kf_region_set_t inside = box(0, 200), outside = box(300, 600);
    mot_kf_region_set_t none;
    std::memset(&none, 0, sizeof(none));
    mot_kf_region_filter_t e[2];
    std::memset(e, 0, sizeof(e));
    e[0].type = 1;
    e[1].type = 2;
    e[1].detect = const_cast<mot_kf_region_set_t*>(&outside);
    static mot_kf_filter_group_t regions;  // the fixture's parameters keep pointing at it
    std::memset(&regions, 0, sizeof(regions));
    regions.entries = e;
    regions.num = 2;
    param_.multi_regions_filter = &regions;
    const struct {
        const mot_kf_region_set_t* detect;
        int mark;
    } cases[] = {{&outside, 2}, {&inside, 1}, {&none, 1}};
    int id = 1;
    for (const auto& c : cases) {
        e[0].detect = const_cast<mot_kf_region_set_t*>(c.detect);
        ASSERT_EQ(0, ZV_KEYFRAME_ConfigUpdate(h_, ZVIVS_ALG_CMD_KEYFRAME_CONFIG_UPDATE, &param_));
        EXPECT_EQ((std::vector<int>{c.mark}), frame({{id++, true, true, 100}}))
            << c.detect->region_num;
    }
    param_.multi_regions_filter = nullptr;
}

// A node learns that its object moves from the second frame on; from then on it goes first even
// against a longer wait.
TEST_F(MotKeyFrame, movingObjectsComeFirst) {
    const std::vector<Obj> objs{{1, false, true, 100}, {2, true, true, 100}};
    EXPECT_EQ((std::vector<int>{1, 2}), frame(objs));
    EXPECT_EQ((std::vector<int>{2, 1}), frame(objs));
    EXPECT_EQ((std::vector<int>{2, 1}), frame(objs));
}

// An object missing in six frames loses its node: back, it starts again with no wait and the
// first in the list wins; missing in five it keeps its wait and is chosen. (Standing objects, so
// that the wait alone ranks them.)
TEST_F(MotKeyFrame, sixMissedFramesForgetAnObject) {
    const struct {
        int absent;
        std::vector<int> back;
    } cases[] = {{5, {2, 1}}, {6, {1, 2}}};
    const std::vector<Obj> both{{1, false, true, 100}, {2, false, true, 100}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        EXPECT_EQ((std::vector<int>{1, 2}), frame(both));  // 2 now waits 1
        for (int f = 0; f < c.absent; ++f) EXPECT_EQ((std::vector<int>{1}), frame({both[0]}));
        EXPECT_EQ(c.back, frame(both)) << c.absent;
    }
}

TEST_F(MotKeyFrame, switchingOffForgetsEveryObject) {
    frame({{1, true, true, 100}, {2, true, true, 100}});
    param_.enable = 0;
    EXPECT_EQ(0, ZV_KEYFRAME_ConfigUpdate(h_, ZVIVS_ALG_CMD_KEYFRAME_ENABLE, &param_));
    // Both start again with no waiting: the first in the list wins again.
    EXPECT_EQ((std::vector<int>{1, 2}), frame({{1, true, true, 100}, {2, true, true, 100}}));
    EXPECT_EQ(-1, ZV_KEYFRAME_ConfigUpdate(nullptr, ZVIVS_ALG_CMD_KEYFRAME_ENABLE, &param_));
    EXPECT_EQ(1, ZV_KEYFRAME_Process(nullptr, nullptr, nullptr));
    kf_process_in_t in{128, 0, nullptr};
    EXPECT_EQ(3, ZV_KEYFRAME_Process(h_, &in, nullptr));
    mot_output_t out;
    std::memset(&out, 0, sizeof(out));
    kf_process_in_t some{128, 0, &out};
    EXPECT_EQ(4, ZV_KEYFRAME_Process(h_, &some, nullptr));
}

// The memory-size command refuses a record without its memory information, its create record or
// the create record's key-frame parameters, and writes nothing.
TEST_F(MotKeyFrame, theMemorySizeCommandRefusesIncompleteRecords) {
    zvivs_alg_mem_cfg_t size;
    std::memset(&size, 0, sizeof(size));
    size.heap_size = 77;
    kf_create_t bare = create_;
    bare.kf_param = nullptr;
    kf_mem_prm_t cases[] = {{nullptr, &size}, {&create_, nullptr}, {&bare, &size}};
    for (kf_mem_prm_t& mp : cases) {
        EXPECT_EQ(-1, ZV_KEYFRAME_ConfigUpdate(nullptr, ZVIVS_ALG_CMD_MEM, &mp));
        EXPECT_EQ(77u, size.heap_size);
    }
    EXPECT_EQ(-2, ZV_KEYFRAME_ConfigUpdate(nullptr, ZVIVS_ALG_CMD_MEM, nullptr));
}

// An object last seen in output state 4 (its track ended) is forgotten at once: back, it starts
// with no wait and the first in the list wins.
TEST_F(MotKeyFrame, anEndedObjectIsForgottenAtOnce) {
    const std::vector<Obj> both{{1, false, true, 100}, {2, false, true, 100}};
    EXPECT_EQ((std::vector<int>{1, 2}), frame(both));  // 2 now waits 1
    std::vector<Obj> ended = both;
    ended[1].state = 4;
    ended[1].userdata = false;  // not chosen: it waits on
    frame(ended);
    EXPECT_EQ((std::vector<int>{1, 2}), frame(both));
}

}  // namespace
}  // namespace zvmot

#include "plugins/ivs/tracker/test/mot_scene.h"

namespace mottest {
namespace {

// Through the combined tracker: the selector marks the tracker's own output objects.
TEST(MotKeyFrameCombined, outputObjectsCarryTheirMarks) {
    mot_kf_obj_type_param_t type;
    std::memset(&type, 0, sizeof(type));
    type.obj_type = 1;
    type.max_kf_num = 1;
    mot_kf_param_t kf;
    std::memset(&kf, 0, sizeof(kf));
    kf.enable = 1;
    kf.obj_type_num = 1;
    kf.obj_type_params = &type;
    mot_create_ext_t ext;
    std::memset(&ext, 0, sizeof(ext));
    ext.kf_param = &kf;
    Tracker::Options o;
    o.ext = &ext;
    Tracker t(o);
    ASSERT_TRUE(t.ok()) << t.createResult();
    int keys = 0, others = 0;
    for (int f = 0; f < 10; ++f) {
        const float x = 500.0f + 4.0f * f;
        std::vector<Det> d{{{x, 300, x + 60, 450}, 0.9f, 1},
                           {{x + 600, 300, x + 660, 450}, 0.9f, 2}};
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process(d, &out));
        int frameKeys = 0;
        for (int i = 0; out && i < out->obj_trk_num; ++i) {
            const mot_output_obj_t* m = out->obj_trk[i].major_obj;
            if (!m || m->type != 1) continue;
            if (m->is_keyframe == 1) ++frameKeys;
            if (m->is_keyframe == 2) ++others;
        }
        EXPECT_LE(frameKeys, 1);
        keys += frameKeys;
    }
    EXPECT_GT(keys, 3);
    EXPECT_GT(others, 3);
}

// Command 1036 with the enable word 0 switches the selector off for the following frames (the
// output objects keep the core's 0); with 1 it marks them again. Its refusals come first.
TEST(MotKeyFrameCombined, controlCommandSwitchesMarkingOffAndOn) {
    mot_kf_obj_type_param_t type;
    std::memset(&type, 0, sizeof(type));
    type.obj_type = 1;
    type.max_kf_num = 1;
    mot_kf_param_t kf;
    std::memset(&kf, 0, sizeof(kf));
    kf.enable = 1;
    kf.obj_type_num = 1;
    kf.obj_type_params = &type;
    mot_create_ext_t ext;
    std::memset(&ext, 0, sizeof(ext));
    ext.kf_param = &kf;
    Tracker::Options o;
    o.ext = &ext;
    Tracker t(o);
    ASSERT_TRUE(t.ok()) << t.createResult();
    int frame = 0;
    // Marks (1 or 2) the frame's human outputs got; -1 when a human output kept the core's 0.
    auto marks = [&]() {
        const float x = 500.0f + 4.0f * frame++;
        std::vector<Det> d{{{x, 300, x + 60, 450}, 0.9f, 1}};
        mot_output_t* out = nullptr;
        EXPECT_EQ(0, t.process(d, &out));
        int marked = 0;
        for (int i = 0; out && i < out->obj_trk_num; ++i) {
            const mot_output_obj_t* m = out->obj_trk[i].major_obj;
            if (!m || m->type != 1) continue;
            if (m->is_keyframe == 0) return -1;
            ++marked;
        }
        return marked;
    };
    for (int f = 0; f < 3; ++f) marks();
    EXPECT_GT(marks(), 0);

    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE,
              ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &kf));
    EXPECT_EQ(MOT_RET_INVALID_PRM,
              ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, nullptr));

    mot_kf_param_t off = kf;
    off.enable = 0;
    ASSERT_EQ(0, ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &off));
    for (int f = 0; f < 3; ++f) EXPECT_EQ(-1, marks()) << f;

    ASSERT_EQ(0, ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &kf));
    EXPECT_GT(marks(), 0);
}

// Without a selector the command has no slot to reach.
TEST(MotKeyFrameCombined, controlCommandNeedsASelector) {
    Tracker t(Tracker::Options{});
    ASSERT_TRUE(t.ok()) << t.createResult();
    mot_kf_param_t kf;
    std::memset(&kf, 0, sizeof(kf));
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE,
              ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &kf));
}

}  // namespace
}  // namespace mottest
