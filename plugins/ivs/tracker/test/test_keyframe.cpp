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
        build(0);
    }
    void TearDown() override { EXPECT_EQ(0, ZV_KEYFRAME_Release(h_)); }

    // Sizes the block for the current parameters, checks the size against the expected one (0:
    // none given) and creates the selector in it afresh.
    void build(uint32_t expectedSize) {
        zvivs_alg_mem_cfg_t size;
        std::memset(&size, 0, sizeof(size));
        kf_mem_prm_t mp{&create_, &size};
        ASSERT_EQ(0, ZV_KEYFRAME_ConfigUpdate(nullptr, ZVIVS_ALG_CMD_MEM, &mp));
        if (expectedSize == 0) expectedSize = blockSize(1);
        EXPECT_EQ(expectedSize, size.heap_size);
        block_.assign(size.heap_size, 0xAB);
        mem_.heap_addr = block_.data();
        mem_.heap_size = size.heap_size;
        create_.mem_cfg = &mem_;
        ASSERT_EQ(0, ZV_KEYFRAME_Create(&h_, &create_));
    }

    // One four-point region spanning x0..x1 over the whole height.
    static mot_kf_region_set_t box(int16_t x0, int16_t x1) {
        mot_kf_region_set_t s;
        std::memset(&s, 0, sizeof(s));
        s.region_num = 1;
        s.regions[0].point_num = 4;
        s.regions[0].points[0] = {x0, 0};
        s.regions[0].points[1] = {x1, 0};
        s.regions[0].points[2] = {x1, 1000};
        s.regions[0].points[3] = {x0, 1000};
        return s;
    }

    // Points the parameters at the given region entries (the group lives in the fixture).
    void useRegions(mot_kf_region_filter_t* entries, int num) {
        std::memset(&regions_, 0, sizeof(regions_));
        regions_.entries = entries;
        regions_.num = num;
        param_.multi_regions_filter = &regions_;
    }

    // Configures the types 1 to n, each with one key frame.
    void useNumberedTypes(int n) {
        types_.assign(static_cast<size_t>(n), mot_kf_obj_type_param_t{});
        for (int t = 0; t < n; ++t) {
            types_[static_cast<size_t>(t)].obj_type = t + 1;
            types_[static_cast<size_t>(t)].max_kf_num = 1;
        }
        param_.obj_type_num = n;
        param_.obj_type_params = types_.data();
    }

    // The block size for n configured types of ten nodes each.
    static uint32_t blockSize(uint32_t n) {
        return (align64(88 * 10) + align64(8 * 10) + 192) * n + align64(2488 * n) + 448 * n + 768;
    }

    // One object per entry: id, moving, userdata, height; optionally its own width, type, track
    // length and move flags (newest last; empty: trk_len 3 entries of the moving flag).
    struct Obj {
        int id;
        bool moving;
        bool userdata;
        int height;
        int state = 2;
        int width = 50;
        int type = 1;
        std::vector<int32_t> motion = {};
        int sub_type = 0;
    };
    std::vector<int> frame(const std::vector<Obj>& objs) {
        objs_.assign(objs.size(), mot_output_obj_t{});
        slots_.assign(objs.size(), mot_output_slot_t{});
        motion_.assign(objs.size(), {});
        for (size_t i = 0; i < objs.size(); ++i) {
            mot_output_obj_t& o = objs_[i];
            o.obj_id = objs[i].id;
            o.type = objs[i].type;
            o.sub_type = objs[i].sub_type;
            o.state = objs[i].state;
            o.rect[0] = static_cast<int16_t>(100 + 100 * i);
            o.rect[1] = 100;
            o.rect[2] = static_cast<int16_t>(100 + 100 * i + objs[i].width);
            o.rect[3] = static_cast<int16_t>(100 + objs[i].height);
            motion_[i] = objs[i].motion;
            if (motion_[i].empty()) motion_[i].assign(3, objs[i].moving ? 1 : 0);
            o.trk_len = static_cast<int32_t>(motion_[i].size());
            o.motion = motion_[i].data();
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
    std::vector<std::vector<int32_t>> motion_;
    mot_kf_filter_group_t regions_;
    std::vector<mot_kf_obj_type_param_t> types_;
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
    const mot_kf_region_set_t inside = box(0, 200), outside = box(300, 600);
    mot_kf_region_set_t none;
    std::memset(&none, 0, sizeof(none));
    mot_kf_region_filter_t e[2];
    std::memset(e, 0, sizeof(e));
    e[0].type = 1;
    e[1].type = 2;
    e[1].detect = const_cast<mot_kf_region_set_t*>(&outside);
    useRegions(e, 2);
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
    mot_kf_param_t noTypes = param_;
    noTypes.obj_type_num = 0;
    kf_create_t typeless = create_;
    typeless.kf_param = &noTypes;
    kf_mem_prm_t cases[] = {
        {nullptr, &size}, {&create_, nullptr}, {&bare, &size}, {&typeless, &size}};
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

// Both bounds of both sides remove an object: width or height equal to a bound is out.
TEST_F(MotKeyFrame, sizeFilterBoundsOnEverySide) {
    const struct {
        int width, height, mark;
    } cases[] = {{50, 5, 2}, {50, 6, 1}, {5, 100, 2}, {6, 100, 1}, {500, 100, 2}, {499, 100, 1}};
    int id = 1;
    for (const auto& c : cases) {
        Obj o{id++, true, true, c.height};
        o.width = c.width;
        EXPECT_EQ((std::vector<int>{c.mark}), frame({o})) << c.width << "x" << c.height;
    }
}

// A disabled size entry, or one for another kind of object (which_obj_type not 0), restricts
// nothing: an object of the excluded height stays a candidate.
TEST_F(MotKeyFrame, sizeEntriesDisabledOrOfAnotherKindRestrictNothing) {
    const struct { int disable, which, mark; } cases[] = {{0, 0, 2}, {1, 0, 1}, {0, 1, 1}};
    for (const auto& c : cases) {
        size_.disable = c.disable;
        size_.which_obj_type = c.which;
        type_.which_obj_type = c.which;
        build(0);
        EXPECT_EQ((std::vector<int>{c.mark}), frame({{1, true, true, 300}}))
            << c.disable << " " << c.which;
    }
}

// An object moves when its track has more than two entries and the last two move flags are set:
// from the third frame on it goes first although the other one waited longer.
TEST_F(MotKeyFrame, movingNeedsTheLastTwoFlagsOfALongerTrack) {
    const struct {
        std::vector<int32_t> motion;
        bool moving;
    } cases[] = {{{1, 1, 1}, true},  {{0, 1, 1}, true},  {{1, 1}, false},
                 {{1, 0, 1}, false}, {{1, 1, 0}, false}, {{0, 0, 0, 1}, false}};
    for (const auto& c : cases) {
        build(0);
        Obj standing{1, false, true, 100}, other{2, false, true, 100};
        other.motion = c.motion;
        const std::vector<Obj> objs{standing, other};
        EXPECT_EQ((std::vector<int>{1, 2}), frame(objs));
        EXPECT_EQ((std::vector<int>{2, 1}), frame(objs));
        EXPECT_EQ(c.moving ? (std::vector<int>{2, 1}) : (std::vector<int>{1, 2}), frame(objs))
            << c.motion.size();
    }
}

// An object of id 0 is a candidate but never followed: every frame it starts on a fresh node at
// the end of the list with no wait, so the followed object ahead of it wins from then on.
TEST_F(MotKeyFrame, anObjectOfIdZeroStartsAfreshEveryFrame) {
    const std::vector<Obj> objs{{0, false, true, 100}, {1, false, true, 100}};
    EXPECT_EQ((std::vector<int>{1, 2}), frame(objs));
    EXPECT_EQ((std::vector<int>{2, 1}), frame(objs));
    EXPECT_EQ((std::vector<int>{2, 1}), frame(objs));
}

// While more objects move than key frames are allowed, a followed standing object is not linked
// and gets no key frame, even when the moving ones cannot take one (no userdata). A type whose
// which_obj_type is not 0 counts nothing, so its standing object stays linked and is chosen.
TEST_F(MotKeyFrame, standingObjectsStandAsideWhileMoreObjectsMove) {
    const struct {
        int which;
        std::vector<int> second;
    } cases[] = {{0, {2, 2, 2}}, {1, {1, 2, 2}}};
    for (const auto& c : cases) {
        type_.which_obj_type = c.which;
        build(0);
        const std::vector<Obj> objs{
            {1, false, true, 100}, {2, true, false, 100}, {3, true, false, 100}};
        EXPECT_EQ((std::vector<int>{1, 2, 2}), frame(objs));
        EXPECT_EQ(c.second, frame(objs)) << c.which;
    }
}

// A node without userdata ahead of the chosen one waits 2 more a frame, one behind it 1 more: the
// moving object without userdata overtakes the standing one that waited as long and comes first
// in the list.
TEST_F(MotKeyFrame, withoutUserdataTheWaitRisesByTwo) {
    EXPECT_EQ((std::vector<int>{2, 2, 2}),
              frame({{1, false, false, 100}, {2, false, false, 100}, {3, false, false, 100}}));
    EXPECT_EQ((std::vector<int>{1, 2, 2}),
              frame({{1, false, true, 100}, {2, false, true, 100}, {3, true, false, 100}}));
    EXPECT_EQ((std::vector<int>{2, 2, 1}),
              frame({{1, false, true, 100}, {2, false, true, 100}, {3, false, true, 100}}));
}

// More objects than nodes: the one that finds no free node is not followed and gets 2.
TEST_F(MotKeyFrame, objectsBeyondTheCapacityAreNotFollowed) {
    type_.max_kf_num = 11;
    build(0);
    std::vector<Obj> objs;
    for (int i = 1; i <= 11; ++i) objs.push_back({i, false, true, 100});
    std::vector<int> want(10, 1);
    want.push_back(2);
    EXPECT_EQ(want, frame(objs));
    EXPECT_EQ(want, frame(objs));
}

// With two types the block grows by the per-type terms. A region entry of type 0 applies to
// objects of every type; a mask region holding the box centre removes the object.
TEST_F(MotKeyFrame, typeZeroRegionsApplyToAllAndMasksRemove) {
    mot_kf_region_set_t inside = box(0, 200), outside = box(300, 600);
    mot_kf_obj_type_param_t types[2];
    std::memset(types, 0, sizeof(types));
    types[0].obj_type = 0;
    types[0].max_kf_num = 1;
    types[1] = type_;
    param_.obj_type_num = 2;
    param_.obj_type_params = types;
    mot_kf_region_filter_t e;
    useRegions(&e, 1);
    const uint32_t two = blockSize(2);
    const struct {
        int type;
        mot_kf_region_set_t *detect, *mask;
        int mark;
    } cases[] = {{0, &outside, nullptr, 2},
                 {0, &inside, nullptr, 1},
                 {1, nullptr, &inside, 2},
                 {1, nullptr, &outside, 1},
                 {1, &inside, &inside, 2}};
    for (const auto& c : cases) {
        std::memset(&e, 0, sizeof(e));
        e.type = c.type;
        e.detect = c.detect;
        e.mask = c.mask;
        build(two);
        EXPECT_EQ((std::vector<int>{c.mark}), frame({{1, true, true, 100}}))
            << c.type << " " << (c.detect != nullptr) << " " << (c.mask != nullptr);
    }
    param_.multi_regions_filter = nullptr;
    param_.obj_type_num = 1;
    param_.obj_type_params = &type_;
}

// When several region entries reach an object (one for every type, one for its own type), the
// answers of the last one stand, for the detection and for the mask sets.
TEST_F(MotKeyFrame, theLastRegionEntryThatReachesAnObjectDecides) {
    mot_kf_region_set_t inside = box(0, 200), outside = box(300, 600);
    mot_kf_obj_type_param_t types[2];
    std::memset(types, 0, sizeof(types));
    types[0].max_kf_num = 1;  // type 0: its region entry reaches every type
    types[1] = type_;
    param_.obj_type_num = 2;
    param_.obj_type_params = types;
    mot_kf_region_filter_t e[2];
    useRegions(e, 2);
    const uint32_t two = blockSize(2);
    const struct {
        mot_kf_region_set_t *detect0, *mask0, *detect1, *mask1;
        int mark;
    } cases[] = {{&outside, nullptr, &inside, nullptr, 1},
                 {&inside, nullptr, &outside, nullptr, 2},
                 {nullptr, &inside, nullptr, &outside, 1},
                 {nullptr, &outside, nullptr, &inside, 2}};
    int row = 0;
    for (const auto& c : cases) {
        std::memset(e, 0, sizeof(e));
        e[0].detect = c.detect0;
        e[0].mask = c.mask0;
        e[1].type = 1;
        e[1].detect = c.detect1;
        e[1].mask = c.mask1;
        build(two);
        EXPECT_EQ((std::vector<int>{c.mark}), frame({{1, true, true, 100}})) << row++;
    }
    param_.multi_regions_filter = nullptr;
    param_.obj_type_num = 1;
    param_.obj_type_params = &type_;
}

// Detection regions of one or two points hold their points and the segment between them: a box
// centred on them is a candidate, one centred elsewhere is not.
TEST_F(MotKeyFrame, detectionRegionsOfOneOrTwoPoints) {
    // The object's box is (100, 100)-(150, 200): centre (125, 150).
    const struct {
        std::vector<std::pair<int16_t, int16_t>> points;
        int mark;
    } cases[] = {{{{125, 150}}, 1},
                 {{{126, 150}}, 2},
                 {{{100, 150}, {200, 150}}, 1},
                 {{{100, 400}, {200, 400}}, 2}};
    mot_kf_region_set_t detect;
    mot_kf_region_filter_t e;
    useRegions(&e, 1);
    for (const auto& c : cases) {
        std::memset(&detect, 0, sizeof(detect));
        detect.region_num = 1;
        detect.regions[0].point_num = static_cast<int32_t>(c.points.size());
        for (size_t p = 0; p < c.points.size(); ++p)
            detect.regions[0].points[p] = {c.points[p].first, c.points[p].second};
        std::memset(&e, 0, sizeof(e));
        e.type = 1;
        e.detect = &detect;
        build(0);
        EXPECT_EQ((std::vector<int>{c.mark}), frame({{1, true, true, 100}}))
            << c.points.size() << " " << c.points[0].first;
    }
    param_.multi_regions_filter = nullptr;
}

// Only the first ten size entries are looked at: the eleventh type's entry restricts nothing,
// while the first type's entry of the same bounds does.
TEST_F(MotKeyFrame, onlyTheFirstTenSizeEntriesApply) {
    useNumberedTypes(11);
    mot_kf_size_filter_t sizes[2] = {size_, size_};
    sizes[1].type = 11;
    sizes_.entries = sizes;
    sizes_.num = 2;
    build(blockSize(11));
    Obj first{1, true, true, 300}, eleventh{2, true, true, 300};
    eleventh.type = 11;
    EXPECT_EQ((std::vector<int>{2, 1}), frame({first, eleventh}));
    sizes_.entries = &size_;
    sizes_.num = 1;
    param_.obj_type_num = 1;
    param_.obj_type_params = &type_;
}

// A freed node keeps the moving flag of its last object: a standing newcomer that takes the node
// of an ended moving object goes first in its first frame, and ranks by its wait from the next.
TEST_F(MotKeyFrame, aReusedNodeKeepsItsMovingFlagForAFrame) {
    const Obj standing{1, false, true, 100}, mover{2, true, true, 100};
    Obj ended = mover;
    ended.state = 4;
    const Obj newcomer{3, false, true, 100};
    EXPECT_EQ((std::vector<int>{1, 2}), frame({standing, mover}));
    EXPECT_EQ((std::vector<int>{2, 1}), frame({standing, mover}));
    EXPECT_EQ((std::vector<int>{2, 1}), frame({standing, ended}));
    EXPECT_EQ((std::vector<int>{2, 1}), frame({standing, newcomer}));
    EXPECT_EQ((std::vector<int>{1, 2}), frame({standing, newcomer}));
}

// Creation needs at least one type and the platform configuration; releasing no handle
// answers 1.
TEST_F(MotKeyFrame, creationRefusesNoTypesOrNoPlatform) {
    EXPECT_EQ(1, ZV_KEYFRAME_Release(nullptr));
    kf_create_t noTypes = create_;
    mot_kf_param_t none = param_;
    none.obj_type_num = 0;
    noTypes.kf_param = &none;
    kf_create_t noPlatform = create_;
    noPlatform.platform = nullptr;
    kf_create_t noParam = create_;
    noParam.kf_param = nullptr;
    kf_create_t noMemory = create_;
    noMemory.mem_cfg = nullptr;
    for (const kf_create_t* c : {&noTypes, &noPlatform, &noParam, &noMemory}) {
        void* h = nullptr;
        EXPECT_EQ(-1, ZV_KEYFRAME_Create(&h, c));
        EXPECT_EQ(nullptr, h);
    }
    void* h = nullptr;
    EXPECT_EQ(-1, ZV_KEYFRAME_Create(&h, nullptr));
    EXPECT_EQ(-1, ZV_KEYFRAME_Create(nullptr, &create_));
}

// Every type keeps region sets of its own: one type's detection region does not act as another
// type's mask.
TEST_F(MotKeyFrame, eachTypeHasItsOwnRegionSets) {
    mot_kf_region_set_t inside = box(0, 300);
    useNumberedTypes(3);
    mot_kf_region_filter_t e;
    std::memset(&e, 0, sizeof(e));
    e.type = 3;
    e.detect = &inside;
    useRegions(&e, 1);
    build(blockSize(3));
    Obj second{1, true, true, 100}, third{2, true, true, 100};
    second.type = 2;
    third.type = 3;
    EXPECT_EQ((std::vector<int>{1, 1}), frame({second, third}));
    param_.multi_regions_filter = nullptr;
    param_.obj_type_num = 1;
    param_.obj_type_params = &type_;
}

// The enable switch with enable 1 keeps the followed objects and their waits.
TEST_F(MotKeyFrame, switchingOnKeepsTheFollowedObjects) {
    const std::vector<Obj> both{{1, false, true, 100}, {2, false, true, 100}};
    EXPECT_EQ((std::vector<int>{1, 2}), frame(both));
    EXPECT_EQ(0, ZV_KEYFRAME_ConfigUpdate(h_, ZVIVS_ALG_CMD_KEYFRAME_ENABLE, &param_));
    // Any value but 0 keeps them too; a command the selector does not know changes nothing.
    param_.enable = 2;
    EXPECT_EQ(0, ZV_KEYFRAME_ConfigUpdate(h_, ZVIVS_ALG_CMD_KEYFRAME_ENABLE, &param_));
    EXPECT_EQ(0, ZV_KEYFRAME_ConfigUpdate(h_, 999, nullptr));
    EXPECT_EQ((std::vector<int>{2, 1}), frame(both));
}

// Objects of another sub-type, of a type that is not configured, or with a negative id are no
// candidates and keep the tracker's 0.
TEST_F(MotKeyFrame, objectsOfAnotherKindKeepTheirMark) {
    Obj kin{1, true, true, 100}, otherSub{2, true, true, 100}, otherType{3, true, true, 100},
        negative{-1, true, true, 100};
    otherSub.sub_type = 5;
    otherType.type = 3;
    const std::vector<Obj> objs{otherSub, negative, otherType, kin};
    for (int f = 0; f < 2; ++f) EXPECT_EQ((std::vector<int>{0, 0, 0, 1}), frame(objs)) << f;
}

// The missed frames add up over the node's use: absent three frames, seen once (without userdata,
// so it waits on), absent three more, the object is forgotten and starts again with no wait.
TEST_F(MotKeyFrame, missedFramesCountAlsoWhenNotInARow) {
    const std::vector<Obj> both{{1, false, true, 100}, {2, false, true, 100}};
    std::vector<Obj> waiting = both;
    waiting[1].userdata = false;
    EXPECT_EQ((std::vector<int>{1, 2}), frame(both));
    for (int f = 0; f < 3; ++f) frame({both[0]});
    EXPECT_EQ((std::vector<int>{1, 2}), frame(waiting));
    for (int f = 0; f < 3; ++f) frame({both[0]});
    EXPECT_EQ((std::vector<int>{1, 2}), frame(both));
}

// More tracks than ten: each type follows as many objects as the create record's track count.
TEST_F(MotKeyFrame, theTrackCountAboveTenSizesTheNodePool) {
    create_.max_trk_obj_num = 12;
    type_.max_kf_num = 12;
    build((align64(88 * 12) + align64(8 * 12) + 192) + align64(2488) + 448 + 768);
    std::vector<Obj> objs;
    for (int i = 1; i <= 13; ++i) objs.push_back({i, false, true, 100});
    std::vector<int> want(12, 1);
    want.push_back(2);
    EXPECT_EQ(want, frame(objs));
}

// A configuration update replaces the size entry of its own kind; an entry of another sub-type
// replaces nothing.
TEST_F(MotKeyFrame, sizeEntriesReachTheirOwnKindAlsoOnUpdate) {
    EXPECT_EQ((std::vector<int>{2}), frame({{1, true, true, 300}}));
    size_.max_height = 400;
    ASSERT_EQ(0, ZV_KEYFRAME_ConfigUpdate(h_, ZVIVS_ALG_CMD_KEYFRAME_CONFIG_UPDATE, &param_));
    EXPECT_EQ((std::vector<int>{1}), frame({{2, true, true, 300}}));

    size_.max_height = 300;
    size_.sub_type = 5;
    build(0);
    EXPECT_EQ((std::vector<int>{1}), frame({{1, true, true, 300}}));
}

// Region entries of a kind other than 0 restrict nothing (the type still links and chooses, it
// only counts nothing).
TEST_F(MotKeyFrame, regionEntriesOfAnotherKindRestrictNothing) {
    mot_kf_region_set_t outside = box(300, 600);
    mot_kf_region_filter_t e;
    std::memset(&e, 0, sizeof(e));
    e.type = 1;
    e.detect = &outside;
    useRegions(&e, 1);
    const struct { int which, mark; } cases[] = {{0, 2}, {1, 1}};
    for (const auto& c : cases) {
        e.which_obj_type = c.which;
        type_.which_obj_type = c.which;
        build(0);
        EXPECT_EQ((std::vector<int>{c.mark}), frame({{1, true, true, 100}})) << c.which;
    }
    param_.multi_regions_filter = nullptr;
}

}  // namespace
}  // namespace zvmot

#include "plugins/ivs/tracker/test/mot_scene.h"

namespace mottest {
namespace {

// Create extension with the selector switched on for one type (human, one key frame).
struct KeyFrameExt {
    KeyFrameExt() {
        std::memset(&type, 0, sizeof(type));
        type.obj_type = 1;
        type.max_kf_num = 1;
        std::memset(&kf, 0, sizeof(kf));
        kf.enable = 1;
        kf.obj_type_num = 1;
        kf.obj_type_params = &type;
        std::memset(&ext, 0, sizeof(ext));
        ext.kf_param = &kf;
    }
    KeyFrameExt(const KeyFrameExt&) = delete;
    KeyFrameExt& operator=(const KeyFrameExt&) = delete;
    mot_kf_obj_type_param_t type;
    mot_kf_param_t kf;
    mot_create_ext_t ext;
};

// Through the combined tracker: the selector marks the tracker's own output objects.
TEST(MotKeyFrameCombined, outputObjectsCarryTheirMarks) {
    KeyFrameExt sel;
    Tracker::Options o;
    o.ext = &sel.ext;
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
    KeyFrameExt sel;
    Tracker::Options o;
    o.ext = &sel.ext;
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
              ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &sel.kf));
    EXPECT_EQ(MOT_RET_INVALID_PRM,
              ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, nullptr));

    mot_kf_param_t off = sel.kf;
    off.enable = 0;
    ASSERT_EQ(0, ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &off));
    for (int f = 0; f < 3; ++f) EXPECT_EQ(-1, marks()) << f;

    ASSERT_EQ(0, ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &sel.kf));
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
