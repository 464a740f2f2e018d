// The object-merging module through its flat interface: creation and its refusals, the routine
// sets and tuning words by scene and sensitivity, the commands, the pass-through, the fusion from
// motion metadata with planted detections and layers, moving-anything objects, the simple tracker
// and the console.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/motion/src/od_mov_inner.h"
#include "plugins/ivs/motion/src/od_mov_smd.h"
#include "plugins/ivs/motion/test/md_scene.h"
#include "plugins/ivs/motion/test/od_mov_test_util.h"

namespace kvmotion::test {
namespace {

class OdMovTest : public testing::Test {
protected:
    void SetUp() override { od_mov_clear_debug_switches(); }
    void TearDown() override { od_mov_clear_debug_switches(); }
};

// The benchmark's frame through fusion and pass-through: the merged lists are the pinned ones,
// the first frame of a handle and every one after it.
TEST_F(OdMovTest, BenchmarkFrameGivesThePinnedLists) {
    for (const MergePinned& p : kMergePinned) {
        SCOPED_TRACE(testing::Message() << "sub-function " << p.sub_func);
        EXPECT_EQ(p.sub_func == 1, p.tracks > 0) << "only the fusion follows the objects";
        OdMov m;
        ASSERT_EQ(m.create(makeScene(ZVIVS_ALG_FUNC_TYPE_IVS, p.sub_func), 50, 50), 0);
        MergeScene scene;
        for (int f = 0; f < 3; ++f) {
            ObjList out;
            ASSERT_EQ(m.frame(scene.dets, out, &scene.md), 0);
            EXPECT_EQ(p.count, out.list.count);
            if (f == 0) {
                EXPECT_EQ(p.tracks, MergeScene::fusionTracks(m));
            }
            EXPECT_EQ(p.digest, MergeScene::digest(out))
                << "frame " << f << " digest 0x" << std::hex << MergeScene::digest(out);
        }
    }
}

TEST_F(OdMovTest, CreationRefusals) {
    struct Case {
        int32_t func, sub, scene, light;
        uint32_t size;
        int rc;
        const char* text;
    } cases[] = {
        {8, 16, 0, 1, 256, -2, "IVS sub_func is wrong"},
        {8, 22, 0, 1, 256, -2, "IVS sub_func is wrong"},
        {11, 3, 0, 1, 256, -2, "IVS sub_func is wrong"},
        {9, 1, 0, 1, 256, -2, "pParam->scene->func is error"},
        {22, 1, 0, 1, 256, -2, "pParam->scene->func is error"},
        {8, 1, 0, 1, 200, -2, "pParam->scene->func is error"},
        {8, 1, 0, 0, 256, -2, "image_type is unkown"},
        {8, 1, 0, 3, 256, -2, "func and scene are normal , but image_type is wrong"},
        {8, 1, 3, 1, 256, -2, "func is normal , but scene type is not normal"},
        {8, 2, 3, 3, 256, -2, "func is thermal , but scene type is wrong"},
        {8, 2, 17, 1, 256, -2, "func is thermal , scene type or image_type is wrong"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        OdMov m;
        zvivs_alg_scene_info_t s = makeScene(c.func, c.sub, c.scene, c.light);
        s.byte_size = c.size;
        EXPECT_EQ(m.create(s), c.rc) << c.text;
        EXPECT_TRUE(log.has(c.text)) << c.text << "\n" << log.text();
    }
    OdMov ext;
    zvivs_platform_config_t p = makePlatform();
    zvivs_alg_scene_info_t s = makeScene();
    zvivs_od_mov_create_prm_t prm{};
    prm.platform_config = &p;
    prm.scene = &s;
    int dummy = 0;
    prm.ext_mem = &dummy;
    void* h = nullptr;
    EXPECT_EQ(ZV_OD_MOV_Create(&h, &prm), -1);
    prm.scene = nullptr;
    EXPECT_EQ(ZV_OD_MOV_Create(&h, &prm), -2);
}

TEST_F(OdMovTest, RoutineSetsByScene) {
    struct Case {
        int32_t func, sub, scene, light;
        int32_t code;
        const char* v3;
        const char* params;
    } cases[] = {
        {8, 1, 0, 1, 1, "sub_func_ivs_common_process_V3", "set_sub_func_ivs_normal"},
        {8, 21, 7, 2, 1, "sub_func_ivs_common_process_V3", "set_sub_func_ivs_normal"},
        {8, 17, 17, 3, 15, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 2, 0, 3, 2, "sub_func_ivs_common_process_V3", "set_sub_func_ivs_thermal"},
        {8, 2, 17, 3, 3, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_thermal_ship"},
        {8, 2, 7, 3, 1, "sub_func_ivs_common_process_V3", "set_sub_func_ivs_normal"},
        {8, 3, 0, 1, 4, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 4, 0, 1, 5, "sub_func_ivs_common_process_V3", "set_sub_func_ivs_climb"},
        {8, 5, 0, 1, 6, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 6, 0, 1, 7, "sub_func_ivs_common_process_V3", "set_sub_func_ivs_normal"},
        {8, 7, 0, 1, 8, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 13, 0, 1, 14, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 14, 0, 1, 17, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 9, 0, 1, 10, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 19, 0, 1, 17, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 20, 0, 1, 21, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        // Every other sub_func of a row, and the thermal sub_func on a visible-light normal scene.
        {8, 18, 0, 2, 1, "sub_func_ivs_common_process_V3", "set_sub_func_ivs_normal"},
        {8, 2, 0, 1, 1, "sub_func_ivs_common_process_V3", "set_sub_func_ivs_normal"},
        {8, 8, 0, 1, 9, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 10, 0, 1, 11, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 11, 0, 1, 12, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 12, 0, 1, 13, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {8, 15, 0, 1, 17, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {11, 1, 0, 1, 16, "sub_func_ivs_smd_process_V3", "set_sub_func_ivs_empty_implementation"},
        {11, 2, 0, 1, 18, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
        {20, 9, 5, 1, 15, "sub_func_ivs_common_process_V3", "set_sub_func_ivs_normal"},
        {21, 9, 5, 1, 17, "sub_func_ivs_empty_implementation_process_V3",
         "set_sub_func_ivs_empty_implementation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.func << "/" << c.sub << " scene " << c.scene);
        OdMov m;
        ASSERT_EQ(m.create(makeScene(c.func, c.sub, c.scene, c.light)), 0);
        EXPECT_EQ(m.h()->sub_func, c.code);
        EXPECT_STREQ(od_mov_routine_name(reinterpret_cast<const void*>(m.h()->process_v3)), c.v3);
        EXPECT_STREQ(od_mov_routine_name(reinterpret_cast<const void*>(m.h()->set_sub_func_params)),
                     c.params);
        EXPECT_EQ(m.h()->fusion_handle != nullptr, c.func == 8 || c.func == 20);
        EXPECT_EQ(m.h()->smd_handle != nullptr, c.func == 11);
        EXPECT_GT(m.prm().memsize, 0);
    }
}

TEST_F(OdMovTest, SensitivityLevelsAndTuningWords) {
    struct Case {
        int32_t sensitivity, sub, level, written;
    } cases[] = {{100, 1, 10, 100}, {99, 1, 9, 99}, {150, 1, 10, 100},
                 {-4, 1, 0, 0},     {0, 1, 0, 0},   {35, 17, 10, 100}};
    for (const Case& c : cases) {
        OdMov m;
        ASSERT_EQ(m.create(makeScene(8, c.sub, c.sub == 17 ? 17 : 0), c.sensitivity), 0);
        EXPECT_EQ(m.h()->sensity_level, c.level) << c.sensitivity;
        EXPECT_EQ(m.prm().sensitivity, c.written);
    }
    OdMov n;
    ASSERT_EQ(n.create(makeScene(8, 1), 80), 0);
    const float* w = n.h()->words;
    EXPECT_FLOAT_EQ(w[0], 0.27f);
    EXPECT_FLOAT_EQ(w[4], static_cast<float>(std::pow(static_cast<double>(0.1f), 2)));
    EXPECT_FLOAT_EQ(w[5], 30.0f);
    EXPECT_EQ(n.h()->flag_word, 31u);
    int32_t s = 30;
    ASSERT_EQ(ZV_OD_MOV_Control(n.handle(), ZVIVS_OD_CMD_SET_THRESH, &s), 0);
    EXPECT_FLOAT_EQ(w[0], 0.6f);
    EXPECT_EQ(n.h()->flag_word, 1u);
    // The command clamps as creation does.
    const struct {
        int32_t sensitivity, level;
    } commands[] = {{150, 10}, {100, 10}, {-5, 0}, {30, 3}};
    for (const auto& c : commands) {
        s = c.sensitivity;
        ASSERT_EQ(ZV_OD_MOV_Control(n.handle(), ZVIVS_OD_CMD_SET_THRESH, &s), 0);
        EXPECT_EQ(n.h()->sensity_level, c.level) << c.sensitivity;
    }
    OdMov climb;
    ASSERT_EQ(climb.create(makeScene(8, 4), 50), 0);
    EXPECT_FLOAT_EQ(climb.h()->words[2], 0.1f);
    EXPECT_EQ(climb.h()->flag_word, 15u);
    // Thermal: two packs, the chosen one following the level.
    OdMov t;
    ASSERT_EQ(t.create(makeScene(8, 2, 0, 3), 90), 0);
    EXPECT_EQ(t.h()->pack_flag, 1);
    EXPECT_EQ(t.h()->pack_num, 2);
    EXPECT_EQ(t.h()->pack_index, 1);
    EXPECT_FLOAT_EQ(t.h()->words[4], 0.001f);
    EXPECT_EQ(t.h()->flag_word, 31u);
    s = 50;
    ASSERT_EQ(ZV_OD_MOV_Control(t.handle(), ZVIVS_OD_CMD_SET_THRESH, &s), 0);
    EXPECT_EQ(t.h()->pack_index, 0);
}

// The tuning words of every level of the three parameter routines that write them.
TEST_F(OdMovTest, TuningTablesOfEveryLevel) {
    struct Row {
        float w[10];
        uint32_t flags;
    };
    auto high = [](int L, const Row& r) {
        Row o = r;
        o.w[4] = static_cast<float>(std::pow(static_cast<double>(0.1f), L - 6));
        o.w[5] = static_cast<float>(20 * (L - 7) + 10);
        return o;
    };
    auto normal = [&](int L) -> Row {
        switch (L) {
            case 1:
                return {{0.8f, 0.85f, 0.1f, 0.2f, 0.1f, 10, 0.25f, 0.0001f, 0.3f, 0.35f}, 32};
            case 2:
                return {{0.7f, 0.75f, 0.1f, 0.2f, 0.1f, 10, 0.25f, 0.0001f, 0.3f, 0.25f}, 32};
            case 3:
                return {{0.6f, 0.65f, 0.1f, 0.2f, 0.1f, 10, 0.25f, 0.0001f, 0.3f, 0.25f}, 1};
            case 7:
            case 8:
            case 9:
            case 10:
                return high(L, {{0.27f, 0.35f, 0.1f, 0.2f, 0, 0, 0.25f, 0.0001f, 0.3f, 0.35f}, 31});
            default:
                return {{0.5f, 0.55f, 0.2f, 0.2f, 0.1f, 10, 0.25f, 0.0001f, 0.3f, 0.35f}, 5};
        }
    };
    auto climb = [&](int L) -> Row {
        Row r = normal(L);
        if (L == 0 || (L >= 4 && L <= 6)) {
            r.w[2] = 0.1f;
            r.flags = 15;
        } else if (L >= 7) {
            r.w[2] = 0.01f;
        }
        return r;
    };
    auto thermal = [&](int L) -> Row {
        switch (L) {
            case 1:
                return {{0.8f, 0.85f, 0.1f, 0.3f, 0.1f, 10, 0.25f, 0.00001f, 0.5f, 0.35f}, 32};
            case 2:
                return {{0.7f, 0.75f, 0.1f, 0.3f, 0.1f, 10, 0.25f, 0.00001f, 0.5f, 0.25f}, 32};
            case 3:
                return {{0.6f, 0.65f, 0.1f, 0.3f, 0.1f, 10, 0.25f, 0.00001f, 0.5f, 0.25f}, 1};
            case 7:
            case 8:
                return high(L,
                            {{0.27f, 0.45f, 0.01f, 0.3f, 0, 0, 0.25f, 0.00001f, 0.1f, 0.35f}, 31});
            case 9:
                return {{0.27f, 0.4f, 0.01f, 0.3f, 0.001f, 50, 0.25f, 0.00001f, 0.1f, 0.35f}, 31};
            case 10:
                return {{0.27f, 0.45f, 0.01f, 0.3f, 0.0001f, 70, 0.1f, 0.00001f, 0.1f, 0.35f}, 64};
            default:
                return {{0.5f, 0.55f, 0.1f, 0.3f, 0.1f, 10, 0.25f, 0.0001f, 0.25f, 0.35f}, 5};
        }
    };
    const struct {
        const char* name;
        int32_t sub, image;
        std::function<Row(int)> want;
    } routines[] = {{"normal", 1, 1, normal}, {"climb", 4, 1, climb}, {"thermal", 2, 3, thermal}};
    for (const auto& r : routines) {
        for (int L = 0; L <= 10; ++L) {
            OdMov m;
            ASSERT_EQ(m.create(makeScene(8, r.sub, 0, r.image), L * 10), 0) << r.name << L;
            const Row want = r.want(L);
            for (int k = 0; k < 10; ++k)
                EXPECT_FLOAT_EQ(m.h()->words[k], want.w[k])
                    << r.name << " L " << L << " w" << k + 1;
            // w5 of the high levels: the float 0.1 widened, raised, rounded: to the bit.
            EXPECT_EQ(m.h()->words[4], want.w[4]) << r.name << " L " << L;
            EXPECT_EQ(m.h()->flag_word, want.flags) << r.name << " L " << L;
        }
    }
}

// In pack mode each pack's gray picture is announced with the pack's index.
TEST_F(OdMovTest, PackPicturesAreAnnouncedWithTheirIndex) {
    ScopedLogLevel level("od_mov", 4);
    LogCapture log;
    OdMov t;
    ASSERT_EQ(t.create(makeScene(8, 2, 0, 3), 90), 0);
    ASSERT_EQ(t.h()->pack_num, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(log.has("[od_mov]: create_alg_pack_md_handle " + std::to_string(i) +
                            ", create p_convert_resize_image: "))
            << i << log.text();
    EXPECT_FALSE(log.has("\ncreate p_convert_resize_image: ")) << log.text();
}

// A thermal ship instance has an internal detector: the foreground/background commands hand out
// its size, masks and counts; a missing mask buffer is refused.
TEST_F(OdMovTest, ForegroundDataOfTheInternalDetector) {
    OdMov t;
    ASSERT_EQ(t.create(makeScene(8, 2, 17, 3), 50), 0);
    ASSERT_FALSE(t.h()->pack_flag);
    // Its detector (method libivs) warms up for 200 frames and rebuilds at its first one.
    EXPECT_EQ(t.h()->motion.bg_skip_frame_num, 200);
    EXPECT_EQ(t.h()->motion.rebuild_flag, 1);
    zvivs_alg_motion_dect_out_t* o = t.h()->motion.md_out;
    ASSERT_NE(o, nullptr);
    const int32_t w = t.h()->motion.bg_width, hh = t.h()->motion.bg_height;
    ASSERT_GT(w * hh, 0);
    const size_t A = static_cast<size_t>(w) * hh;
    auto* fgPlane = static_cast<uint8_t*>(o->fg_pic->buffer_addr1.addr1);
    auto* bgPlane = static_cast<uint8_t*>(o->bg_pic->buffer_addr1.addr1);
    for (size_t i = 0; i < A; ++i) {
        fgPlane[i] = static_cast<uint8_t>(i * 7);
        bgPlane[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    int32_t size = 0;
    ASSERT_EQ(ZV_OD_MOV_Control(t.handle(), ZVIVS_OD_CMD_GET_FGBG_SIZE, &size), 0);
    EXPECT_EQ(size, w * hh);

    std::vector<uint8_t> fg(A, 0xEE), bg(A, 0xEE);
    std::vector<zvivs_md_rect_t> det(4), trk(4);
    zvivs_od_fg_bg_info_t info{};
    info.fg_image = fg.data();
    info.bg_image = bg.data();
    info.md_det = det.data();
    info.md_track = trk.data();
    info.invalid_flag = 7;
    // Two motion rectangles and one track rectangle of this frame travel with the masks.
    o->md_det[0] = {1, 2, 3, 4};
    o->md_det[1] = {5, 6, 7, 8};
    o->md_track[0] = {9, 10, 11, 12};
    o->md_det_num = 2;
    o->md_track_num = 1;
    ASSERT_EQ(ZV_OD_MOV_Control(t.handle(), ZVIVS_OD_CMD_GET_FGBG_DATA, &info), 0);
    EXPECT_EQ(std::vector<int16_t>({det[0].x0, det[0].y1, det[1].x0, det[1].y1, det[2].x0,
                                    trk[0].x0, trk[0].y1, trk[1].x0}),
              std::vector<int16_t>({1, 4, 5, 8, 0, 9, 12, 0}));
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.invalid_flag, t.h()->motion.bg_out_is_invalid);
    EXPECT_EQ(info.invalid_flag, 0);  // the sensitivity step cleared it at creation
    EXPECT_EQ(
        std::vector<int32_t>(
            {info.width, info.height, info.data_len, info.md_det_num, info.md_track_num}),
        std::vector<int32_t>({w, hh, static_cast<int32_t>(A), o->md_det_num, o->md_track_num}));
    EXPECT_EQ(std::memcmp(fg.data(), fgPlane, A), 0);
    EXPECT_EQ(std::memcmp(bg.data(), bgPlane, A), 0);
    info.bg_image = nullptr;
    EXPECT_EQ(ZV_OD_MOV_Control(t.handle(), ZVIVS_OD_CMD_GET_FGBG_DATA, &info), -2);

    std::vector<uint8_t> copy(A, 0xEE);
    zvivs_od_fg_copy_t req{};
    req.dst = copy.data();
    ASSERT_EQ(ZV_OD_MOV_Control(t.handle(), ZVIVS_OD_CMD_GET_FG, &req), 0);
    EXPECT_EQ(std::vector<int32_t>({req.width, req.height}), std::vector<int32_t>({w, hh}));
    EXPECT_EQ(std::memcmp(copy.data(), fgPlane, A), 0);
}

// The sensitivity command of a thermal instance chooses its pack by level (pack 1 above level 7)
// and asks that pack for a rebuild.
TEST_F(OdMovTest, ThermalSensitivityChoosesThePack) {
    OdMov t;
    ASSERT_EQ(t.create(makeScene(8, 2, 0, 3), 50), 0);
    ASSERT_EQ(t.h()->pack_num, 2);
    ASSERT_NE(t.h()->packs[0].if_handle, nullptr);  // every pack has its interface fusion
    ASSERT_EQ(t.h()->motion.if_handle, t.h()->packs[0].if_handle);
    ASSERT_NE(t.h()->packs[0].if_handle, t.h()->packs[1].if_handle);
    for (int32_t s : {90, 50, 80, 79}) {
        const int32_t pack = s > 79 ? 1 : 0;
        t.h()->packs[pack].rebuild_flag = 0;
        t.h()->frame_counter = 9;
        ASSERT_EQ(ZV_OD_MOV_Control(t.handle(), ZVIVS_OD_CMD_SET_THRESH, &s), 0) << s;
        EXPECT_EQ(t.h()->pack_index, pack) << s;
        EXPECT_EQ(t.h()->motion.if_handle, t.h()->packs[pack].if_handle) << s;
        EXPECT_EQ(t.h()->motion.rebuild_flag, 1) << s;
        EXPECT_EQ(t.h()->frame_counter, 0) << s;  // the new pack warms up from its first frame
    }
    // With packs the size query answers the configured motion size, whatever the chosen pack's.
    t.h()->motion.bg_width = 64;
    t.h()->motion.bg_height = 48;
    int32_t size = 0;
    ASSERT_EQ(ZV_OD_MOV_Control(t.handle(), ZVIVS_OD_CMD_GET_FGBG_SIZE, &size), 0);
    EXPECT_EQ(size, t.h()->cfg_width * t.h()->cfg_height);
    EXPECT_EQ(size, 192 * 144);
}

// Each instance keeps the fusion row chosen at its own creation: a later creation with an
// empty-row sub-function leaves an earlier thermal instance on the thermal row.
TEST_F(OdMovTest, EachInstanceKeepsItsOwnFusionRow) {
    OdMov thermal;
    ASSERT_EQ(thermal.create(makeScene(8, 2, 0, 3), 50), 0);
    OdMov empty;
    ASSERT_EQ(empty.create(makeScene(8, 14), 50), 0);
    EXPECT_EQ(thermal.h()->fusion_row, &kThermalFusionRow);
    EXPECT_EQ(empty.h()->fusion_row, &kEmptyFusionRow);
}

TEST_F(OdMovTest, MaxRectNumDefaultsWithAWarning) {
    for (int32_t v : {0, -3}) {
        LogCapture log;
        OdMov m;
        ASSERT_EQ(m.create(makeScene(8, 3), 50, v), 0);
        EXPECT_EQ(m.h()->max_rect_num, 100);
        EXPECT_TRUE(log.has("pParam->max_rect_num is error"));
    }
}

TEST_F(OdMovTest, CommandsAndNullHandles) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 1)), 0);
    zvivs_alg_version_t v{};
    ASSERT_EQ(ZV_OD_MOV_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, &v), 0);
    EXPECT_EQ(std::string(v.version).rfind("[od_mov] -version: 3. 1. 0 - ", 0), 0u);
    EXPECT_EQ(ZV_OD_MOV_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, nullptr), -2);
    int32_t word = 0;
    for (int32_t cmd : {ZVIVS_ALG_CMD_FLUSH, ZVIVS_OD_CMD_SET_THRESH, ZVIVS_OD_CMD_GET_FGBG_SIZE})
        EXPECT_EQ(ZV_OD_MOV_Control(nullptr, cmd, &word), -2) << cmd;
    for (int32_t cmd : {12, 29, 1024})
        EXPECT_EQ(ZV_OD_MOV_Control(m.handle(), cmd, &word), -2) << cmd;
    // Every command that reads or writes a record refuses a missing one; the rest need none.
    for (int32_t cmd :
         {ZVIVS_ALG_CMD_GET_VERSION, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC,
          ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, ZVIVS_OD_CMD_SET_THRESH, ZVIVS_OD_CMD_GET_FG,
          ZVIVS_OD_CMD_GET_FGBG_SIZE, ZVIVS_OD_CMD_GET_FGBG_DATA})
        EXPECT_EQ(ZV_OD_MOV_Control(m.handle(), cmd, nullptr), -2) << cmd;
    for (int32_t cmd :
         {ZVIVS_ALG_CMD_FLUSH, ZVIVS_ALG_UPDATE_IMAGE_INFO, ZVIVS_ALG_CMD_SET_SENSITY})
        EXPECT_EQ(ZV_OD_MOV_Control(m.handle(), cmd, nullptr), 0) << cmd;
    EXPECT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_OD_CMD_GET_FGBG_SIZE, &word), 0);
    EXPECT_EQ(word, 192 * 144);
    zvivs_od_fg_bg_info_t info{};
    EXPECT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_OD_CMD_GET_FGBG_DATA, &info), 0);
    EXPECT_EQ(info.invalid_flag, 1);
    EXPECT_EQ(info.valid, 0);
    zvivs_od_fg_copy_t fg{};
    EXPECT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_OD_CMD_GET_FG, &fg), -2);
    EXPECT_EQ(fg.width, 192);
    zvivs_od_solu_func_t sf{};
    sf.func = ZVIVS_OD_SOLU_FUNC_ANYTHING;
    sf.value = 1;
    ASSERT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf), 0);
    EXPECT_TRUE(m.h()->flag_word & 0x80);
    sf.value = 0;
    ASSERT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf), 0);
    EXPECT_FALSE(m.h()->flag_word & 0x80);
    EXPECT_EQ(m.h()->md_track_flush_flag, 1);
    sf.func = ZVIVS_OD_SOLU_FUNC_SCAN;
    sf.value = 1;
    ASSERT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf), 0);
    EXPECT_EQ(m.h()->process_v3, &sub_func_ivs_empty_implementation_process_V3);
    sf.value = 0;
    ASSERT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf), 0);
    EXPECT_EQ(m.h()->process_v3, &sub_func_ivs_common_process_V3);
    EXPECT_EQ(ZV_OD_MOV_Destroy(nullptr), -2);
    std::vector<uint8_t> fake(1024, 0x11);
    EXPECT_EQ(ZV_OD_MOV_Destroy(fake.data()), -15);
}

TEST_F(OdMovTest, PassThroughCopiesEveryBatchEntry) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 3)), 0);
    ObjList a, b, oa, ob;
    zvivs_od_obj_info_v2_t o = makeObj(10, 20, 30, 40, 0.7f, 2, 0, 5);
    o.word24 = 77;
    o.carried[0] = 8;
    o.carried[1] = 9;
    o.type = 6;
    o.reserved2[0] = 0xEE;
    a.set({o, makeObj(1, 2, 3, 4, 0.1f)});
    b.set({makeObj(5, 6, 7, 8, 0.2f)});
    zvivs_pic_v2_t pic{};
    pic.width = kSrcW;
    pic.height = kSrcH;
    zvivs_od_mov_input_t in[2]{};
    in[0].pic = in[1].pic = &pic;
    in[0].result = &a.list;
    in[1].result = &b.list;
    zvivs_od_frame_result_v2_t out[2] = {oa.list, ob.list};
    ASSERT_EQ(ZV_OD_MOV_Process(m.handle(), in, out, 2), 0);
    ASSERT_EQ(out[0].count, 2);
    ASSERT_EQ(out[1].count, 1);
    const zvivs_od_obj_info_v2_t& r = out[0].objs[0];
    EXPECT_EQ(r.ulx, 10);
    EXPECT_EQ(r.lry, 40);
    EXPECT_EQ(r.bold_type, 2);
    EXPECT_EQ(r.sub_type, 5);
    EXPECT_EQ(r.word24, 77);
    EXPECT_EQ(r.carried[0], 8);
    EXPECT_EQ(r.carried[1], 9);
    EXPECT_EQ(r.type, 6);
    EXPECT_EQ(r.reserved2[0], 0);  // reserved bytes are not copied
    EXPECT_EQ(out[1].objs[0].ulx, 5);
    zvivs_od_frame_result_v2_t* kept = in[0].result;
    in[0].result = nullptr;
    EXPECT_EQ(ZV_OD_MOV_Process(m.handle(), in, out, 1), -2);
    EXPECT_EQ(ZV_OD_MOV_Process(nullptr, in, out, 1), -2);
    // The first record decides, whatever the later records of the batch hold.
    in[0].result = kept;
    zvivs_pic_v2_t* framePic = in[0].pic;
    in[0].pic = nullptr;
    EXPECT_EQ(ZV_OD_MOV_Process(m.handle(), in, out, 2), -2);
    in[0].pic = framePic;
    in[0].result = nullptr;
    // The output holds the instance's object count: more detections than that are cut to it.
    OdMov small;
    ASSERT_EQ(small.create(makeScene(8, 3), 50, 2), 0);
    ObjList three, room(2);
    three.set({makeObj(1, 1, 9, 9, 0.5f), makeObj(2, 2, 9, 9, 0.5f), makeObj(3, 3, 9, 9, 0.5f)});
    in[0].result = &three.list;
    ASSERT_EQ(ZV_OD_MOV_Process(small.handle(), in, &room.list, 1), 0);
    EXPECT_EQ(room.list.count, 2);
    EXPECT_EQ(room.list.objs[1].ulx, 2);
}

// Around the frame the layers are checked (a length that fits neither layout is logged, the frame
// goes on) and their grid is restored to the recorded element count.
TEST_F(OdMovTest, FeatureLayersAreCheckedThenRestored) {
    struct Case {
        int32_t w, h, channels, len;
        bool logged;
        int32_t want_w, want_h;
    } cases[] = {
        {10, 10, 8, 800, false, 10, 10},    // anchors: 100 cells x (3 classes + 5)
        {10, 10, 15, 1500, false, 10, 10},  // anchor-free: 100 x (3 + 4) + 2 x 4 x 100
        {10, 10, 1, 300, false, 17, 17},    // 100 x 7 - 4 x 100; 100 -> 300 values: x sqrt(3)
        {10, 10, 8, 801, true, 10, 10},     // within a factor too small to change the grid
        {20, 20, 8, 800, true, 10, 10},     // 3200 values recorded as 800: halved
        {5, 5, 8, 800, true, 10, 10},       // 200 recorded as 800: doubled
        {0, 10, 8, 800, true, 0, 10},       // no cells: left alone
    };
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 3)), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " len " << c.len);
        Layer layer(10, 10, 1, 3);
        layer.rec.width = c.w;
        layer.rec.height = c.h;
        layer.rec.channel_num = c.channels;
        layer.rec.data_len = c.len;
        ObjList dets, out;
        dets.set({makeObj(1, 2, 3, 4, 0.5f)});
        LogCapture log;
        ASSERT_EQ(m.frame(dets, out, nullptr, &layer), 0);
        EXPECT_EQ(out.list.count, 1);
        EXPECT_EQ(log.has("ERROR detect len"), c.logged) << log.text();
        EXPECT_EQ(layer.rec.width, c.want_w);
        EXPECT_EQ(layer.rec.height, c.want_h);
        EXPECT_EQ(layer.rec.data_len, c.len);
    }
}

TEST_F(OdMovTest, FusionKeepsDetectionsAndHandsFlushOnce) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 1)), 0);      // level 5: Human_Threshold 0.5, flags 5
    EXPECT_NE(m.h()->motion.if_handle, nullptr);  // the interface fusion exists without packs too
    FgBg md(192, 144, kSrcW, kSrcH);
    ObjList dets, out;
    dets.set({makeObj(200, 200, 400, 600, 0.9f, 1), makeObj(1000, 300, 1200, 700, 0.8f, 2)});
    md.fg.fill(200, 200, 400, 600);
    md.rects({{200, 200, 400, 600}});
    ASSERT_EQ(m.frame(dets, out, &md), 0);
    ASSERT_EQ(out.list.count, 2);
    EXPECT_EQ(out.list.objs[0].ulx, 200);
    EXPECT_EQ(out.list.objs[1].bold_type, 2);
    const int32_t first_id =
        m.h()->fusion_handle->pFusionProcessHandle->pInner_fusion_track_handle->tracks[0].id;
    // The flush also starts the warm-up count again and asks for a background rebuild.
    m.h()->frame_counter = 9;
    m.h()->motion.rebuild_flag = 0;
    ASSERT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_ALG_CMD_FLUSH, nullptr), 0);
    EXPECT_EQ(m.h()->frame_counter, 0);
    EXPECT_EQ(m.h()->motion.rebuild_flag, 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(m.frame(dets, out, &md), 0);
    ASSERT_EQ(m.frame(dets, out, &md), 0);
    const std::string text = testing::internal::GetCapturedStdout();
    size_t n = 0;
    for (size_t at = text.find("get flush_data flag in zvivs_od_mov_fusion_process_V3");
         at != std::string::npos;
         at = text.find("get flush_data flag in zvivs_od_mov_fusion_process_V3", at + 1))
        ++n;
    EXPECT_EQ(n, 1u);
    const auto* tl = m.h()->fusion_handle->pFusionProcessHandle->pInner_fusion_track_handle;
    EXPECT_GE(tl->tracks[0].id, first_id + 2);  // ids run on after a flush
    EXPECT_EQ(out.list.count, 2);
}

// Switching detect-anything off drops the motion tracks it built, at the next frame.
TEST_F(OdMovTest, DetectAnythingOffDropsTheMotionTracks) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 1)), 0);
    FgBg md(192, 144, kSrcW, kSrcH);
    ObjList dets, out;
    zvivs_od_solu_func_t sf{};
    sf.func = ZVIVS_OD_SOLU_FUNC_ANYTHING;
    sf.value = 1;
    ASSERT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf), 0);
    md.fg.fill(200, 200, 400, 600);
    md.rects({{200, 200, 400, 600}}, true);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(m.frame(dets, out, &md), 0);
    const auto* tracks = m.h()->fusion_handle->pFusionProcessHandle->pInner_fusion_md_track_handle;
    ASSERT_GT(tracks->next_id, 0);
    const int32_t before = tracks->next_id;
    sf.value = 0;
    ASSERT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf), 0);
    md.rects({}, true);
    ASSERT_EQ(m.frame(dets, out, &md), 0);
    EXPECT_EQ(tracks->count, 0);
    EXPECT_EQ(tracks->next_id, 0) << "was " << before;
}

// Merged objects go on to the tracker as detector objects: the class the fusion follows (the
// library type code) is their type too, on the full fusion (level 5) and on the detections-only
// report (level 1, flag 0x20), whatever the output room held before.
TEST_F(OdMovTest, MergedObjectsCarryTheirClassAsTheirType) {
    for (int32_t sensitivity : {50, 10}) {
        SCOPED_TRACE(sensitivity);
        OdMov m;
        ASSERT_EQ(m.create(makeScene(8, 1), sensitivity), 0);
        FgBg md(192, 144, kSrcW, kSrcH);
        ObjList dets, out;
        zvivs_od_obj_info_v2_t human = makeObj(200, 200, 400, 600, 0.9f, 1);
        zvivs_od_obj_info_v2_t car = makeObj(1000, 300, 1200, 700, 0.9f, 3);
        human.type = 1;
        car.type = 3;
        dets.set({human, car});
        md.fg.fill(200, 200, 400, 600);
        md.fg.fill(1000, 300, 1200, 700);
        md.rects({{200, 200, 400, 600}, {1000, 300, 1200, 700}});
        for (auto& o : out.objs) o.type = 77;
        ASSERT_EQ(m.frame(dets, out, &md), 0);
        ASSERT_EQ(out.list.count, 2);
        for (int32_t i = 0; i < out.list.count; ++i) {
            EXPECT_EQ(out.list.objs[i].type, out.list.objs[i].bold_type);
            EXPECT_TRUE(out.list.objs[i].type == 1 || out.list.objs[i].type == 3);
        }
    }
}

TEST_F(OdMovTest, InvalidMetadataKeepsTheLastMotionAndTheFrameGoesOn) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 1)), 0);
    FgBg md(192, 144, kSrcW, kSrcH);
    ObjList dets, out;
    dets.set({makeObj(200, 200, 400, 600, 0.9f)});
    md.rects({{100, 100, 300, 300}});
    ASSERT_EQ(m.frame(dets, out, &md), 0);
    const od_mov_fusion_input* fin = m.h()->fusion_handle->pfusion_input_handle;
    EXPECT_EQ(fin->md_num, 1);
    md.rects({{10, 10, 50, 50}, {60, 60, 90, 90}});
    md.info.invalid_flag = 1;
    {
        LogCapture log;
        ASSERT_EQ(m.frame(dets, out, &md), 0);
        EXPECT_TRUE(log.has("input md result is invalid"));
    }
    EXPECT_EQ(fin->md_num, 1);
    EXPECT_EQ(fin->md_rects[0].ulx, 100);
    EXPECT_EQ(out.list.count, 1);
    // Metadata of another size than the motion picture is refused, not read.
    md.info.invalid_flag = 0;
    md.info.width = 320;
    {
        LogCapture log;
        ASSERT_EQ(m.frame(dets, out, &md), 0);
        EXPECT_TRUE(log.has("is not the inner md wh")) << log.text();
    }
    EXPECT_EQ(fin->md_num, 1);
    // Too many detections for the fusion: the conversion refuses them and copies nothing.
    ObjList many(60);
    many.list.count = 51;
    EXPECT_EQ(m.frame(many, out, &md), 0);
}

// Every refused metadata entry, and a detection list larger than the fusion's room, leaves the
// fusion input of the last frame as it was (motion rectangles, masks, detections); the frame goes
// on.
TEST_F(OdMovTest, RefusedInputKeepsTheLastFrameInTheFusion) {
    struct Case {
        const char* what;
        std::function<void(FgBg&, ObjList&)> spoil;
        bool no_metadata;
    } cases[] = {
        {"no metadata", [](FgBg&, ObjList&) {}, true},
        {"no first entry", [](FgBg& md, ObjList&) { md.entries[0] = nullptr; }, false},
        {"not foreground data", [](FgBg& md, ObjList&) { md.info.type = 2; }, false},
        {"too many rectangles", [](FgBg& md, ObjList&) { md.info.md_det_num = 51; }, false},
        {"a negative rectangle count", [](FgBg& md, ObjList&) { md.info.md_det_num = -1; }, false},
        {"too many track rectangles", [](FgBg& md, ObjList&) { md.info.md_track_num = 51; }, false},
        {"a negative track count", [](FgBg& md, ObjList&) { md.info.md_track_num = -1; }, false},
        {"no foreground mask", [](FgBg& md, ObjList&) { md.info.fg_image = nullptr; }, false},
        {"no background mask", [](FgBg& md, ObjList&) { md.info.bg_image = nullptr; }, false},
        {"no rectangle list", [](FgBg& md, ObjList&) { md.info.md_det = nullptr; }, false},
        {"too many detections", [](FgBg&, ObjList& d) { d.list.count = 51; }, false},
    };
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 1)), 0);
    const od_mov_fusion_input* fin = m.h()->fusion_handle->pfusion_input_handle;
    for (const Case& c : cases) {
        FgBg md(192, 144, kSrcW, kSrcH);
        ObjList dets(60), out;
        dets.set({makeObj(200, 200, 400, 600, 0.9f)});
        md.rects({{100, 100, 300, 300}});
        md.fg.fill(100, 100, 300, 300);
        md.bg.fill(100, 100, 300, 300);
        ASSERT_EQ(m.frame(dets, out, &md), 0) << c.what;
        const std::vector<uint8_t> fg(fin->fg, fin->fg + 192 * 144),
            bg(fin->bg, fin->bg + 192 * 144);
        ASSERT_EQ(fin->md_num, 1);
        md.rects({{10, 10, 50, 50}, {60, 60, 90, 90}}, true);
        md.fg.fill(1000, 500, 1500, 900);
        md.bg.fill(1000, 500, 1500, 900);
        dets.set({makeObj(500, 200, 700, 600, 0.8f), makeObj(900, 200, 1100, 600, 0.8f)});
        c.spoil(md, dets);
        ASSERT_EQ(m.frame(dets, out, c.no_metadata ? nullptr : &md), 0) << c.what;
        const bool dets_refused = std::string(c.what) == "too many detections";
        EXPECT_EQ(fin->md_num, dets_refused ? 2 : 1) << c.what;
        EXPECT_EQ(fin->md_rects[0].ulx, dets_refused ? 10 : 100) << c.what;
        if (!dets_refused) {
            EXPECT_EQ(fin->md_track_num, 0) << c.what;
            EXPECT_TRUE(std::equal(fg.begin(), fg.end(), fin->fg)) << c.what;
            EXPECT_TRUE(std::equal(bg.begin(), bg.end(), fin->bg)) << c.what;
        }
        EXPECT_EQ(fin->det_num, dets_refused ? 1 : 2) << c.what;
        EXPECT_EQ(fin->dets[0].ulx, dets_refused ? 200 : 500) << c.what;
    }
}

// Every frame hands the five console switches to the fusion's control record.
TEST_F(OdMovTest, ConsoleSwitchesReachTheFusionEveryFrame) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 1)), 0);
    g_od_mov_debug.time_switch = 0;  // keeps the frame quiet
    g_od_mov_debug.fgbg_switch = 2;
    g_od_mov_debug.mv_cmd_en = 3;
    g_od_mov_debug.feature_info = 0;
    g_od_mov_debug.feature_verify = 5;
    FgBg md(192, 144, kSrcW, kSrcH);
    ObjList dets, out;
    testing::internal::CaptureStdout();
    const int rc = m.frame(dets, out, &md);
    testing::internal::GetCapturedStdout();
    od_mov_clear_debug_switches();
    ASSERT_EQ(rc, 0);
    const int32_t* d = m.h()->fusion_handle->pfusion_control_handle->debug;
    EXPECT_EQ(std::vector<int32_t>(d, d + 6), std::vector<int32_t>({0, 2, 3, 0, 5, 0}));
}

TEST_F(OdMovTest, FeatureSearchFindsWhatTheDetectorDropped) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 1), 50), 0);  // flags 5: candidates become objects
    Layer l(20, 20, 1, 1, 640);
    l.meta.is_use_letterbox = 1;
    // An object at cell (10, 10): centre 0.525 of the network, below the detector's threshold.
    l.plant(10, 10, 0, 0.4f);
    FgBg md(192, 144, kSrcW, kSrcH);
    // Its source box: centre (1008, 588), 192 x 192.
    md.fg.fill(912, 492, 1104, 684);
    md.rects({{900, 480, 1110, 690}});
    ObjList dets, out;
    dets.list.count = 0;
    ASSERT_EQ(m.frame(dets, out, &md, &l), 0);
    ASSERT_EQ(out.list.count, 1);
    const zvivs_od_obj_info_v2_t& o = out.list.objs[0];
    EXPECT_EQ(o.detmode, 1);
    EXPECT_EQ(o.bold_type, 1);
    EXPECT_NEAR(o.conf, 0.4f, 1e-3f);
    EXPECT_NEAR(o.ulx, 912, 2);
    EXPECT_NEAR(o.lry, 684, 2);
    EXPECT_EQ(o.cellId, 210);
}

// A 100 x 120 blob: steadily across the picture, or shaking on the spot.
void runBlob(bool anything, bool moving, int* reported) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 1)), 0);
    if (anything) {
        zvivs_od_solu_func_t sf{};
        sf.func = ZVIVS_OD_SOLU_FUNC_ANYTHING;
        sf.value = 1;
        ASSERT_EQ(ZV_OD_MOV_Control(m.handle(), ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &sf), 0);
    }
    FgBg md(192, 144, kSrcW, kSrcH);
    ObjList dets, out;
    *reported = 0;
    for (int i = 0; i < 40; ++i) {
        const int x = moving ? 100 + 20 * i : 600 + (i % 2 ? 3 : -3);
        md.fg.clear();
        md.fg.fill(x, 400, x + 100, 520);
        md.rects({{static_cast<int16_t>(x), 400, static_cast<int16_t>(x + 100), 520}});
        dets.list.count = 0;
        ASSERT_EQ(m.frame(dets, out, &md), 0);
        for (int k = 0; k < out.list.count; ++k) {
            const zvivs_od_obj_info_v2_t& o = out.list.objs[k];
            if (o.detmode == 1 && o.bold_type == 0) {
                ++*reported;
                EXPECT_NEAR(o.ulx, x, 2);
            }
        }
    }
}

TEST_F(OdMovTest, MovingAnythingNeedsTheSwitchAndRealTravel) {
    int n = 0;
    runBlob(true, true, &n);
    EXPECT_GT(n, 10);
    runBlob(true, false, &n);
    EXPECT_EQ(n, 0);
    runBlob(false, true, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(OdMovTest, SimpleTrackerReportsMovingObjects) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(11, 1)), 0);
    FgBg md(192, 144, kSrcW, kSrcH);
    ObjList dets, out;
    // A walking person on foreground, a parked car without.
    for (int i = 0; i < 6; ++i) {
        const int16_t x = static_cast<int16_t>(100 + 40 * i);
        md.fg.clear();
        md.fg.fill(x, 300, x + 100, 600);
        md.rects({{x, 300, static_cast<int16_t>(x + 100), 600}});
        dets.set({makeObj(x, 300, x + 100, 600, 0.9f, 1), makeObj(1200, 500, 1500, 700, 0.9f, 2)});
        ASSERT_EQ(m.frame(dets, out, &md), 0);
        ASSERT_EQ(out.list.count, 1) << i;
        EXPECT_EQ(out.list.objs[0].bold_type, 1);
    }
    // The person stops: its box now overlaps its last report more than its foreground share.
    md.fg.clear();
    md.fg.fill(300, 300, 350, 600);
    dets.set({makeObj(300, 300, 400, 600, 0.9f, 1)});
    ASSERT_EQ(m.frame(dets, out, &md), 0);
    ASSERT_EQ(m.frame(dets, out, &md), 0);
    EXPECT_EQ(out.list.count, 0);
    // Without metadata the frame stops with -2.
    EXPECT_EQ(m.frame(dets, out, nullptr), -2);
}

// A new object is reported in its first frame when more than a quarter of its box is foreground.
// The box (100, 150)-(300, 300) is mask columns 10 .. 29 and rows 20 .. 39: 400 pixels.
TEST_F(OdMovTest, SimpleTrackerReportsANewObjectAboveAQuarterForeground) {
    for (int rows : {5, 6}) {
        OdMov m;
        ASSERT_EQ(m.create(makeScene(11, 1)), 0);
        FgBg md(192, 144, kSrcW, kSrcH);
        for (int y = 20; y < 20 + rows; ++y)  // whole rows: the columns beside the box too
            for (int x = 0; x < 192; ++x) md.fg.px[static_cast<size_t>(y) * 192 + x] = 255;
        ObjList dets, out;
        dets.set({makeObj(100, 150, 300, 300, 0.9f)});
        ASSERT_EQ(m.frame(dets, out, &md), 0);
        EXPECT_EQ(out.list.count, rows == 6 ? 1 : 0) << rows * 20 << " of 400";
    }
}

// What reaches the simple tracker: at most its capacity of detections, motion rectangles above
// 900 pixels, and only a mask no larger than the inner one.
TEST_F(OdMovTest, SimpleTrackerInputWithinItsLimits) {
    OdMov m;
    ASSERT_EQ(m.create(makeScene(11, 1), 50, 5), 0);
    const zvivs_smd_handle* s = m.h()->smd_handle;
    ASSERT_NE(s, nullptr);
    FgBg md(192, 144, kSrcW, kSrcH);
    md.rects({{100, 100, 130, 130}, {300, 100, 331, 130}, {500, 100, 517, 153}});  // 900, 930, 901
    ObjList dets, out;
    std::vector<zvivs_od_obj_info_v2_t> many;
    for (int i = 0; i < 7; ++i) {
        const int16_t x = static_cast<int16_t>(100 + 200 * i);
        many.push_back(makeObj(x, 500, static_cast<int16_t>(x + 100), 700, 0.9f));
    }
    std::copy(many.begin(), many.end(), dets.objs.begin());
    dets.list.count = 7;
    {
        LogCapture log;
        ASSERT_EQ(m.frame(dets, out, &md), 0);
        EXPECT_TRUE(log.has("od_result num is bigger than max support num")) << log.text();
    }
    EXPECT_EQ(s->input->obj_num, 5);
    ASSERT_EQ(s->input->md_num, 2);
    EXPECT_EQ(s->input->md_rects[0].ulx, 300);
    EXPECT_EQ(s->input->md_rects[1].ulx, 500);
    EXPECT_LE(out.list.count, 5);
    // Without the detection list or either mask the frame is refused.
    for (int what = 0; what < 3; ++what) {
        FgBg part(192, 144, kSrcW, kSrcH);
        if (what == 1) part.info.fg_image = nullptr;
        if (what == 2) part.info.bg_image = nullptr;
        ObjList none;
        EXPECT_EQ(m.frame(what == 0 ? none : dets, out, &part, nullptr, what == 0), -2) << what;
    }
    // A mask larger than the inner one is refused before anything is copied, and so is one
    // without a positive side (a negative side makes a small or negative area).
    FgBg big(384, 144, kSrcW, kSrcH);
    EXPECT_EQ(m.frame(dets, out, &big), -2);
    for (const auto& wh : {std::pair<int32_t, int32_t>{0, 144}, {-1, 5}, {-192, -144}}) {
        FgBg odd(192, 144, kSrcW, kSrcH);
        odd.info.width = wh.first;
        odd.info.height = wh.second;
        LogCapture log;
        EXPECT_EQ(m.frame(dets, out, &odd), -2) << wh.first << " x " << wh.second;
        EXPECT_TRUE(log.has("inner md wh")) << log.text();
    }
}

// ---- console --------------------------------------------------------------------------------
// Stage timing is on with the instance's own switch (read at creation), or with the console's
// switch while the console commands are enabled.
TEST_F(OdMovTest, StageTimingFollowsTheInstanceOrTheEnabledConsole) {
    struct Case {
        const char* env;
        int32_t console_time, cmd_en;
        bool printed;
    } cases[] = {
        {nullptr, 0, 0, false}, {nullptr, 1, 1, true}, {nullptr, 1, 0, false},
        {nullptr, 0, 1, false}, {"1", 0, 0, true},
    };
    for (const Case& c : cases) {
        ScopedEnv env("OD_MOV_TIME_SWITCH", c.env);
        OdMov m;
        ASSERT_EQ(m.create(makeScene(8, 1)), 0);
        g_od_mov_debug.time_switch = c.console_time;
        g_od_mov_debug.mv_cmd_en = c.cmd_en;
        FgBg md(192, 144, kSrcW, kSrcH);
        ObjList dets, out;
        testing::internal::CaptureStdout();
        const int rc = m.frame(dets, out, &md);
        const std::string text = testing::internal::GetCapturedStdout();
        od_mov_clear_debug_switches();
        EXPECT_EQ(rc, 0);
        for (const char* label : {"[MOV-TIME] START", "[MOV-TIME] process"})
            EXPECT_EQ(text.find(label) != std::string::npos, c.printed)
                << label << " env " << (c.env ? c.env : "-") << " console " << c.console_time
                << " cmd_en " << c.cmd_en;
    }
}

TEST_F(OdMovTest, ConsoleThroughTheDebugRegistry) {
    ScopedLogLevel level("od_mov", alg_log_get_level("od_mov"));
    zvivs_alg_debugcmd_reg_t reg{0, &registerWithSdk};
    ASSERT_EQ(ZV_OD_MOV_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runConsole({"od_mov", "help"}), 0);
    const std::string help = testing::internal::GetCapturedStdout();
    size_t lines = 0, empty = 0;
    for (size_t at = help.find("od_mov support "); at != std::string::npos;
         at = help.find("od_mov support ", at + 1)) {
        ++lines;
        if (help.compare(at + 15, 1, "\n") == 0) ++empty;
    }
    EXPECT_EQ(lines, 16u);
    EXPECT_EQ(empty, 7u);
    EXPECT_EQ(runConsole({"od_mov", "loglevel", "7"}), -2);
    EXPECT_EQ(runConsole({"od_mov", "loglevel", "-1"}), -2);
    EXPECT_EQ(runConsole({"od_mov", "loglevel", "6"}), 0);
    EXPECT_EQ(alg_log_get_level("od_mov"), 6);
    EXPECT_EQ(runConsole({"od_mov", "loglevel", "3"}), 0);
    EXPECT_EQ(runConsole({"od_mov", "time", "1"}), 0);
    EXPECT_EQ(runConsole({"od_mov", "time", "0"}), 0);
    EXPECT_EQ(g_od_mov_debug.time_switch.load(), 0);
    EXPECT_EQ(g_od_mov_debug.mv_cmd_en.load(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runConsole({"od_mov", "version", "0"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("version:"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runConsole({"od_mov", "version", "1"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[OD_MOV] version: 3.1.0 - "),
              std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runConsole({"od_mov", "build_cmd", "1"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[build_cmd][od_mov]build_key_cmd:"),
              std::string::npos);
    EXPECT_EQ(runConsole({"od_mov", "help", "1"}), -2);
    EXPECT_EQ(runConsole({"od_mov", "fgbg", "1"}), 0);
    EXPECT_EQ(g_od_mov_debug.fgbg_switch.load(), 1);
    EXPECT_EQ(runConsole({"od_mov", "feature_info", "1"}), 0);
    EXPECT_EQ(runConsole({"od_mov", "feature_verify", "1"}), 0);
    EXPECT_EQ(runConsole({"od_mov", "cmd_en", "0"}), 0);
    EXPECT_EQ(g_od_mov_debug.mv_cmd_en.load(), 0);
    EXPECT_EQ(runConsole({"od_mov", "cmd_en", "1"}), 0);
    // A second creation clears the switches for everyone.
    OdMov m;
    ASSERT_EQ(m.create(makeScene(8, 3)), 0);
    EXPECT_EQ(
        std::vector<int32_t>({g_od_mov_debug.time_switch.load(), g_od_mov_debug.fgbg_switch.load(),
                              g_od_mov_debug.mv_cmd_en.load(), g_od_mov_debug.feature_info.load(),
                              g_od_mov_debug.feature_verify.load()}),
        std::vector<int32_t>(5, 0));
    // The motion library's own console came with the registration.
    EXPECT_EQ(runConsole({"MD", "version", "0"}), 0);
    ZVIVS_SDK_DebugCmdUnReg("od_mov");
    ZVIVS_SDK_DebugCmdUnReg("MD");
}

// The switch commands: each sets its own word; "time" and "fgbg" with a non-zero value also turn
// the command enable on, the feature switches leave it alone.
TEST_F(OdMovTest, ConsoleSwitchesAndTheCommandEnable) {
    struct Case {
        const char* cmd;
        std::atomic<int32_t>* word;
        int32_t enable_after;
    };
    const Case cases[] = {{"time", &g_od_mov_debug.time_switch, 1},
                          {"fgbg", &g_od_mov_debug.fgbg_switch, 1},
                          {"feature_info", &g_od_mov_debug.feature_info, 0},
                          {"feature_verify", &g_od_mov_debug.feature_verify, 0}};
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        od_mov_clear_debug_switches();
        std::string args[3] = {"od_mov", c.cmd, "2"};
        char* argv[3] = {args[0].data(), args[1].data(), args[2].data()};
        EXPECT_EQ(od_mov_debug_callback(3, argv), 0) << c.cmd;
        EXPECT_EQ(c.word->load(), 2) << c.cmd;
        EXPECT_EQ(g_od_mov_debug.mv_cmd_en.load(), c.enable_after) << c.cmd;
        // Switched off, a switch leaves the command enable as it was.
        od_mov_clear_debug_switches();
        std::string off[3] = {"od_mov", c.cmd, "0"};
        char* offv[3] = {off[0].data(), off[1].data(), off[2].data()};
        EXPECT_EQ(od_mov_debug_callback(3, offv), 0) << c.cmd;
        EXPECT_EQ(g_od_mov_debug.mv_cmd_en.load(), 0) << c.cmd;
    }
    testing::internal::GetCapturedStdout();
    od_mov_clear_debug_switches();
}

// A console line without its command, a command other than "help" without its value, or a value
// that is no decimal number, is refused and changes no switch.
TEST_F(OdMovTest, ConsoleRefusesLinesWithoutCommandOrValue) {
    od_mov_clear_debug_switches();
    testing::internal::CaptureStdout();
    std::string args[2] = {"od_mov", "time"};
    char* argv[2] = {args[0].data(), args[1].data()};
    EXPECT_EQ(od_mov_debug_callback(1, argv), -2);
    EXPECT_EQ(od_mov_debug_callback(2, argv), -2);
    // A value that is not a whole decimal number is refused like an unknown command.
    for (const char* value : {"1x", "abc", "99999999999"}) {
        std::string line[3] = {"od_mov", "time", value};
        char* linev[3] = {line[0].data(), line[1].data(), line[2].data()};
        EXPECT_EQ(od_mov_debug_callback(3, linev), -2) << value;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_od_mov_debug.time_switch.load(), 0);
    EXPECT_EQ(g_od_mov_debug.mv_cmd_en.load(), 0);
}

// What the fusion is handed for one frame: the control record carries the motion and picture
// sizes, the search floor, the instance's tuning words, flags and code; the input record the
// detections with their carried words and both masks of the metadata.
TEST_F(OdMovTest, TheFusionIsHandedTheFramesValuesAndTheInstancesWords) {
    for (int32_t sub : {1, 4}) {
        SCOPED_TRACE(sub);
        OdMov m;
        ASSERT_EQ(m.create(makeScene(8, sub), 80), 0);
        FgBg md(192, 144, kSrcW, kSrcH);
        md.fg.fill(200, 200, 400, 600);
        md.bg.fill(1000, 300, 1200, 700);
        md.rects({{200, 200, 400, 600}}, true);
        md.trk[1] = {7, 7, 9, 9};  // past the count: not handed on
        ObjList dets, out;
        zvivs_od_obj_info_v2_t o = makeObj(200, 200, 400, 600, 0.9f, 1);
        o.carried[0] = 0x11;
        o.carried[1] = 0x22;
        dets.set({o});
        ASSERT_EQ(m.frame(dets, out, &md), 0);
        const od_mov_fusion_control_param* c = m.h()->fusion_handle->pfusion_control_handle;
        EXPECT_EQ(c->md_width, 192);
        EXPECT_EQ(c->md_height, 144);
        EXPECT_EQ(c->src_width, kSrcW);
        EXPECT_EQ(c->src_height, kSrcH);
        EXPECT_EQ(c->search_min_thresh, 0.001f);
        EXPECT_EQ(std::memcmp(&c->Human_Threshold, m.h()->words, sizeof m.h()->words), 0);
        EXPECT_EQ(c->Human_Threshold, 0.27f);
        EXPECT_EQ(c->fusion_flags, m.h()->flag_word);
        EXPECT_EQ(c->sub_func, sub == 1 ? 1 : 5);
        EXPECT_EQ(c->caller_value, 0u);
        const od_mov_fusion_input* in = m.h()->fusion_handle->pfusion_input_handle;
        ASSERT_EQ(in->det_num, 1);
        EXPECT_EQ(in->dets[0].carried[0], 0x11);
        EXPECT_EQ(in->dets[0].carried[1], 0x22);
        EXPECT_EQ(in->dets[0].conf, 0.9f);
        ASSERT_EQ(in->mask_width * in->mask_height, 192 * 144);
        EXPECT_EQ(std::memcmp(in->fg, md.fg.px.data(), md.fg.px.size()), 0);
        EXPECT_EQ(std::memcmp(in->bg, md.bg.px.data(), md.bg.px.size()), 0);
        ASSERT_EQ(in->md_num, 1);
        EXPECT_EQ(in->md_rects[0].lrx, 400);
        ASSERT_EQ(in->md_track_num, 1);
        EXPECT_EQ(in->md_track_rects[0].lry, 600);
        EXPECT_NE(in->md_track_rects[1].ulx, 7);
    }
}

// The instance keeps the log level of OD_MOV_LOG_LEVEL (3 without it); no handle, no reading.
TEST_F(OdMovTest, InstanceLogLevelFromTheEnvironment) {
    EXPECT_EQ(get_od_mov_env_info(nullptr), -15);
    for (const char* env : {"5", static_cast<const char*>(nullptr)}) {
        ScopedEnv level("OD_MOV_LOG_LEVEL", env);
        OdMov m;
        ASSERT_EQ(m.create(makeScene(8, 1)), 0);
        EXPECT_EQ(m.h()->log_level, env ? 5 : 3);
    }
}

}  // namespace
}  // namespace kvmotion::test
