// The flat interface: size query, creation in one block, the command table and release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/test/mot_scene.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

using mottest::TempDir;

class MotCombined : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&pic_, 0, sizeof(pic_));
        pic_.width = 1280;
        pic_.height = 720;
        pic_.fps = 2500;
        std::memset(&c_, 0, sizeof(c_));
        c_.struct_size = sizeof(c_);
        c_.max_det_obj_num = 50;
        c_.max_trk_obj_num = 50;
        c_.max_trajectory_num = 100;
        c_.image_info = &pic_;
        c_.platform = kPlatform;
        cfg_ = dir_.write(
            "mot_init_config.json",
            "{\"common\": {\"AlgorithomType\": 1, \"AlgorithmSubType\": 7, \"EnableFuse\": false, "
            "\"EnableRelation\": false}}");
        c_.cfg_path = dir_.path().c_str();
    }
    int32_t size(uint32_t* out) {
        zvivs_alg_mem_cfg_t mem;
        std::memset(&mem, 0, sizeof(mem));
        zvivs_alg_mot_mem_prm_t p{0, &c_, &mem};
        int32_t rc = ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &p);
        *out = mem.heap_size;
        if (rc == 0) {
            EXPECT_EQ(48u, mem.byte_size);
        }
        return rc;
    }
    static constexpr uint8_t kPlatform[112] = {112};
    TempDir dir_;
    std::string cfg_;
    zvivs_pic_v2_t pic_;
    zvivs_alg_mot_create_t c_;
};

TEST_F(MotCombined, sizeIsTheCoreRoundedPlusOwnRecordsPlusSlack) {
    uint32_t total = 0;
    ASSERT_EQ(0, size(&total));
    zvivs_alg_mem_cfg_t core;
    std::memset(&core, 0, sizeof(core));
    zvivs_alg_mot_mem_prm_t p{0, &c_, &core};
    ASSERT_EQ(0, zvmot::MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &p));
    EXPECT_EQ(zvmot::align64(core.heap_size) + 1792u + 1024u, total);
    EXPECT_EQ(0u, total % 64);

    // Key-frame parameters that leave the selector off add nothing; switched on, its size adds.
    mot_kf_obj_type_param_t type;
    std::memset(&type, 0, sizeof(type));
    type.obj_type = 1;
    type.max_kf_num = 10;
    mot_kf_param_t kf;
    std::memset(&kf, 0, sizeof(kf));
    kf.obj_type_num = 1;
    kf.obj_type_params = &type;
    mot_create_ext_t ext;
    std::memset(&ext, 0, sizeof(ext));
    ext.kf_param = &kf;
    c_.create_ext = &ext;
    uint32_t off = 0, on = 0;
    ASSERT_EQ(0, size(&off));
    kf.enable = 1;
    ASSERT_EQ(0, size(&on));
    c_.create_ext = nullptr;
    EXPECT_EQ(total, off);
    EXPECT_GT(on, total);
}

TEST_F(MotCombined, sizeQueryRefusals) {
    uint32_t total = 0;
    c_.cfg_path = "";
    EXPECT_EQ(MOT_RET_INVALID_PRM, size(&total));
    c_.cfg_path = nullptr;
    EXPECT_EQ(MOT_RET_INVALID_PRM, size(&total));
    std::string missing = dir_.path() + "/nothing.json";
    c_.cfg_path = missing.c_str();
    EXPECT_EQ(MOT_RET_CONFIG_FILE_ERROR, size(&total));
    std::string bad = dir_.write("bad.json", "{ not json");
    c_.cfg_path = bad.c_str();
    EXPECT_EQ(MOT_RET_CONFIG_FILE_ERROR, size(&total));
    EXPECT_EQ(MOT_RET_INVALID_PRM, ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, nullptr));
}

TEST_F(MotCombined, createsInAnExactBlockAt32ByteAlignment) {
    uint32_t total = 0;
    ASSERT_EQ(0, size(&total));
    std::vector<uint8_t> raw(total + 128);
    uint8_t* base = raw.data();
    while (reinterpret_cast<uintptr_t>(base) % 64 != 32) ++base;
    c_.mem_cfg.heap_addr = base;
    c_.mem_cfg.heap_size = total;
    void* h = nullptr;
    ASSERT_EQ(0, ZVIVS_ALG_MOT_Create(&h, &c_));
    ASSERT_NE(nullptr, h);
    mot_alg_type_t at{0, 0, 0};
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Control(h, ZVIVS_ALG_CMD_MOT_GET_ALG_TYPE, &at));
    EXPECT_EQ(1, at.alg_type);
    EXPECT_EQ(7, at.alg_sub_type);
    zvivs_alg_mot_version_t v{0, nullptr};
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Control(h, ZVIVS_ALG_CMD_GET_VERSION, &v));
    ASSERT_NE(nullptr, v.version);
    EXPECT_EQ(0, std::strncmp(v.version, "MOT(", 4));
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, &v));
    EXPECT_EQ(0, std::strncmp(v.version, "mot-1.0.0-", 10));
    EXPECT_EQ(MOT_RET_INVALID_PRM,
              ZVIVS_ALG_MOT_Control(h, ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, nullptr));
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_UNSUPPORTED_CMD, ZVIVS_ALG_MOT_Control(h, 2, nullptr));
    float thr = 0;
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MOT_GET_DEFAULT_THRESHOLD, &thr));
    EXPECT_FLOAT_EQ(0.8f, thr);
    EXPECT_EQ(MOT_RET_INVALID_PRM,
              ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MOT_GET_DEFAULT_THRESHOLD, nullptr));
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE,
              ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_FLUSH, nullptr));
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Release(h));
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE, ZVIVS_ALG_MOT_Release(nullptr));
}

TEST_F(MotCombined, creationRefusesWhatItCannotHold) {
    uint32_t total = 0;
    ASSERT_EQ(0, size(&total));
    void* h = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(MOT_RET_INVALID_PRM, ZVIVS_ALG_MOT_Create(&h, nullptr));
    EXPECT_EQ(MOT_RET_INVALID_PRM, ZVIVS_ALG_MOT_Create(&h, &c_));  // no heap
    std::vector<uint8_t> small(total / 2);
    c_.mem_cfg.heap_addr = small.data();
    c_.mem_cfg.heap_size = static_cast<uint32_t>(small.size());
    EXPECT_NE(0, ZVIVS_ALG_MOT_Create(&h, &c_));
    EXPECT_EQ(reinterpret_cast<void*>(0x1), h);  // *out is written only on success
    // A configuration that cannot be read ends creation with the reader's code.
    std::vector<uint8_t> block(total);
    c_.mem_cfg.heap_addr = block.data();
    c_.mem_cfg.heap_size = total;
    c_.cfg_path = nullptr;
    EXPECT_EQ(MOT_RET_CONFIG_FILE_ERROR, ZVIVS_ALG_MOT_Create(&h, &c_));
    const std::string missing = dir_.path() + "/nothing.json";
    c_.cfg_path = missing.c_str();
    EXPECT_EQ(MOT_RET_CONFIG_FILE_ERROR, ZVIVS_ALG_MOT_Create(&h, &c_));
    EXPECT_EQ(reinterpret_cast<void*>(0x1), h);
}

// The core is created in the rest of the block and only then asked for its size: a block short of
// the announced size that still holds what the core carves creates a handle that tracks (one that
// cannot hold the core fails in the core's own creation, above).
TEST_F(MotCombined, theCoreCarvesFromTheRestOfTheBlock) {
    uint32_t total = 0;
    ASSERT_EQ(0, size(&total));
    zvivs_alg_mem_cfg_t core;
    std::memset(&core, 0, sizeof(core));
    zvivs_alg_mot_mem_prm_t cp{0, &c_, &core};
    ASSERT_EQ(0, zvmot::MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &cp));
    std::vector<uint8_t> raw(total + 64);
    uint8_t* base = raw.data();
    while (reinterpret_cast<uintptr_t>(base) % 64 != 0) ++base;
    // The handle's own records before the core take 512 bytes and the core's size holds 1024 bytes
    // of slack: a block of the core's size alone leaves the core 512 bytes less than it announced.
    const uint32_t shortBlock = zvmot::align64(core.heap_size);
    ASSERT_LT(shortBlock, total);
    c_.mem_cfg.heap_addr = base;
    c_.mem_cfg.heap_size = shortBlock;
    void* h = nullptr;
    ASSERT_EQ(0, ZVIVS_ALG_MOT_Create(&h, &c_));
    ASSERT_NE(nullptr, h);
    mot_input_t in;
    std::memset(&in, 0, sizeof(in));
    zvivs_pic_v2_t frame = pic_;
    in.image = &frame;
    mot_multifused_process_t p;
    std::memset(&p, 0, sizeof(p));
    p.ot_input = &in;
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Control(h, ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &p));
    EXPECT_NE(nullptr, p.ot_output);
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Release(h));
}

TEST_F(MotCombined, createRecordAlgTypeOverridesTheFile) {
    c_.alg_type = 4;
    uint32_t total = 0;
    ASSERT_EQ(0, size(&total));
    std::vector<uint8_t> block(total);
    c_.mem_cfg.heap_addr = block.data();
    c_.mem_cfg.heap_size = total;
    void* h = nullptr;
    ASSERT_EQ(0, ZVIVS_ALG_MOT_Create(&h, &c_));
    mot_alg_type_t at{0, 0, 0};
    ASSERT_EQ(0, ZVIVS_ALG_MOT_Control(h, ZVIVS_ALG_CMD_MOT_GET_ALG_TYPE, &at));
    EXPECT_EQ(4, at.alg_type);
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Release(h));
}

// The file's "EnableKf" and "EnableQaf" give way to the create record: with neither a key-frame
// parameter nor the quality switch there is no selector to command and no filter to create (the
// directory holds no face model), and the output keeps the core's key-frame mark.
TEST_F(MotCombined, theFilesFilterSwitchesGiveWayToTheCreateRecord) {
    dir_.write("mot_init_config.json",
               "{\"common\": {\"AlgorithmSubType\": 7, \"EnableKf\": true, \"EnableQaf\": true, "
               "\"EnableFuse\": false, \"EnableRelation\": false}}");
    c_.model_path = dir_.path().c_str();
    uint32_t total = 0;
    ASSERT_EQ(0, size(&total));
    std::vector<uint8_t> block(total);
    c_.mem_cfg.heap_addr = block.data();
    c_.mem_cfg.heap_size = total;
    void* h = nullptr;
    ASSERT_EQ(0, ZVIVS_ALG_MOT_Create(&h, &c_));
    mot_kf_param_t kf;
    std::memset(&kf, 0, sizeof(kf));
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE,
              ZVIVS_ALG_MOT_Control(h, ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &kf));
    mot_det_item_t item;
    std::memset(&item, 0, sizeof(item));
    item.type = 1;
    item.conf = 0.9f;
    item.ud = &item;
    mot_input_t in;
    std::memset(&in, 0, sizeof(in));
    zvivs_pic_v2_t frame = pic_;
    in.image = &frame;
    in.obj_info = &item;
    in.obj_info_num = 1;
    mot_multifused_process_t p;
    std::memset(&p, 0, sizeof(p));
    p.ot_input = &in;
    int majors = 0;
    for (int f = 0; f < 6; ++f) {
        frame.index = static_cast<uint32_t>(f);
        const int16_t x = static_cast<int16_t>(400 + 4 * f);
        item.rect[0] = x;
        item.rect[1] = 200;
        item.rect[2] = static_cast<int16_t>(x + 60);
        item.rect[3] = 380;
        ASSERT_EQ(0, ZVIVS_ALG_MOT_Control(h, ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &p)) << f;
        ASSERT_NE(nullptr, p.ot_output);
        for (int i = 0; i < p.ot_output->obj_trk_num; ++i)
            if (const mot_output_obj_t* m = p.ot_output->obj_trk[i].major_obj) {
                ++majors;
                EXPECT_EQ(0, m->is_keyframe) << f;
            }
    }
    EXPECT_GT(majors, 0);
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Release(h));
}

// What the core answers comes back through the handle unchanged: the refusals of the per-frame
// commands and of the forwarded ones, and the identity checks of clearing one target.
TEST(MotCombinedRoutes, theCoresAnswersComeBackThroughTheHandle) {
    mottest::Tracker t(mottest::Tracker::Options{});
    ASSERT_TRUE(t.ok()) << t.createResult();
    mot_output_t* out = nullptr;
    ASSERT_EQ(0, t.process({{{400, 200, 460, 380}, 0.9f, 1}}, &out));
    zvivs_pic_v2_t pic;
    std::memset(&pic, 0, sizeof(pic));
    mot_input_t noPicture;
    std::memset(&noPicture, 0, sizeof(noPicture));
    mot_multifused_process_t noInput, noImage;
    std::memset(&noInput, 0, sizeof(noInput));
    std::memset(&noImage, 0, sizeof(noImage));
    noImage.ot_input = &noPicture;
    mot_clear_targets_t outside{0, 0}, unheld{0, 77};
    const struct {
        int32_t cmd;
        void* prm;
        int32_t rc;
    } rows[] = {
        {ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &noInput, MOT_RET_INVALID_IN},
        {ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &noImage, MOT_RET_INVALID_PRM},
        {ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &outside, MOT_RET_INVALID_TRACKER_ID},
        {ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &unheld, -1008},
        {ZVIVS_ALG_CMD_MOT_GET_ALG_TYPE, nullptr, MOT_RET_INVALID_INOUT},
        {ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS, nullptr, MOT_RET_INVALID_INOUT},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.rc, ZVIVS_ALG_MOT_Control(t.handle(), r.cmd, r.prm)) << r.cmd;
    // Fusion without tracking needs the fusion stage, which this handle does not have.
    mot_input_t in;
    std::memset(&in, 0, sizeof(in));
    in.image = &pic;
    mot_multifused_process_t fused;
    std::memset(&fused, 0, sizeof(fused));
    fused.ot_input = &in;
    EXPECT_LT(ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_FUSED_PROCESS, &fused), 0);
}

// Every command that needs a handle refuses a missing one before it looks at its parameter, the
// per-frame ones too: nothing reaches the core.
TEST(MotCombinedRoutes, aMissingHandleIsRefusedByEveryCommandThatNeedsOne) {
    zvivs_pic_v2_t pic;
    std::memset(&pic, 0, sizeof(pic));
    mot_input_t in;
    std::memset(&in, 0, sizeof(in));
    in.image = &pic;
    mot_multifused_process_t p;
    std::memset(&p, 0, sizeof(p));
    p.ot_input = &in;
    mot_kf_param_t kf;
    std::memset(&kf, 0, sizeof(kf));
    mot_clear_targets_t clear{0, 1};
    const struct {
        int32_t cmd;
        void* prm;
    } rows[] = {{ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &p},
                {ZVIVS_ALG_CMD_MOT_FUSED_PROCESS, &p},
                {ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &kf},
                {ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS, &clear},
                {ZVIVS_ALG_CMD_FLUSH, nullptr}};
    for (const auto& r : rows)
        EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE, ZVIVS_ALG_MOT_Control(nullptr, r.cmd, r.prm))
            << r.cmd;
    EXPECT_EQ(nullptr, p.ot_output);
}

// Switching the selector off forgets every object it followed: after the selector was full of
// people who have since left, the next people get their key frames in the first frame it is back
// on (a selector that still held the old people would have no node for them and mark them 2).
TEST(MotCombinedRoutes, keyFrameSwitchOffForgetsTheFollowedObjects) {
    mot_kf_obj_type_param_t type;
    std::memset(&type, 0, sizeof(type));
    type.obj_type = 1;
    type.max_kf_num = 10;
    mot_kf_param_t kf;
    std::memset(&kf, 0, sizeof(kf));
    kf.enable = 1;
    kf.obj_type_num = 1;
    kf.obj_type_params = &type;
    mot_create_ext_t ext;
    std::memset(&ext, 0, sizeof(ext));
    ext.kf_param = &kf;
    mottest::Tracker::Options o;
    o.ext = &ext;
    o.max_trk = 10;  // the selector's ten nodes
    mottest::Tracker t(o);
    ASSERT_TRUE(t.ok()) << t.createResult();
    // Ten people in a row, at the top or the bottom of the picture, walking right.
    auto people = [](int frame, float y) {
        std::vector<mottest::Det> d;
        for (int k = 0; k < 10; ++k) {
            const float x = 60.0f + 180.0f * k + 2.0f * frame;
            d.push_back({{x, y, x + 60, y + 160}, 0.9f, k});
        }
        return d;
    };
    mot_output_t* out = nullptr;
    int frame = 0;
    for (; frame < 8; ++frame) ASSERT_EQ(0, t.process(people(frame, 100), &out));
    int followed = 0;
    for (int i = 0; i < out->obj_trk_num; ++i)
        if (out->obj_trk[i].major_obj && out->obj_trk[i].major_obj->is_keyframe == 1) ++followed;
    ASSERT_EQ(10, followed);
    mot_kf_param_t off = kf;
    off.enable = 0;
    ASSERT_EQ(0, ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &off));
    // The first people leave; the next ones take over the tracks while the selector is off.
    for (int f = 0; f < 80; ++f, ++frame) ASSERT_EQ(0, t.process(people(frame, 800), &out));
    ASSERT_EQ(0, ZVIVS_ALG_MOT_Control(t.handle(), ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL, &kf));
    ASSERT_EQ(0, t.process(people(frame, 800), &out));
    int keys = 0, humans = 0;
    for (int i = 0; i < out->obj_trk_num; ++i) {
        const mot_output_obj_t* m = out->obj_trk[i].major_obj;
        if (!m || m->type != 1 || m->obj_id < 0) continue;
        ++humans;
        EXPECT_GT(m->rect[1], 700);  // the later people
        if (m->is_keyframe == 1) ++keys;
    }
    EXPECT_EQ(10, humans);
    EXPECT_EQ(10, keys);
}

int32_t g_regs = 0;
mot_debug_func_t g_func = nullptr;
int32_t registerCmd(const mot_debug_cmd_reg_t* r) {
    ++g_regs;
    if (std::strcmp(r->name, "mot") == 0) g_func = r->func;
    return 0;
}

TEST_F(MotCombined, consoleCommandRegistersAndSwitches) {
    g_regs = 0;
    g_func = nullptr;
    zvivs_alg_mot_debug_reg_t reg{0, registerCmd};
    EXPECT_EQ(0, ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg));
    EXPECT_EQ(1, g_regs);
    ASSERT_NE(nullptr, g_func);
    EXPECT_EQ(MOT_RET_INVALID_PRM,
              ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, nullptr));
    char a0[] = "alg", mot[] = "mot", ll[] = "loglevel", seven[] = "7", two[] = "2",
         input[] = "input", ver[] = "version", zero[] = "0", bogus[] = "bogus", help[] = "help";
    char* lv[] = {a0, ll, seven};
    EXPECT_EQ(-2, g_func(3, lv));
    char* in[] = {a0, input, two};
    EXPECT_EQ(0, g_func(3, in));
    int32_t t, i, o;
    zvmot::mot_console_read(&t, &i, &o);
    EXPECT_EQ(2, i);
    char* in0[] = {a0, input, zero};
    EXPECT_EQ(0, g_func(3, in0));
    char* v0[] = {a0, ver, zero};
    EXPECT_EQ(0, g_func(3, v0));
    char* one[] = {a0};
    EXPECT_EQ(0, g_func(1, one));
    char* b[] = {a0, bogus};
    EXPECT_EQ(-2, g_func(2, b));
    char* h[] = {mot, help};
    EXPECT_EQ(0, g_func(2, h));
    char* u[] = {a0, bogus, two};
    EXPECT_EQ(0, g_func(3, u));
}

// The console's loglevel sets the module's level (0 to 6) and its time, input and output
// sub-commands set the switches every handle reads at its next frame.
TEST(MotConsole, loglevelAndSwitchesReachTheirTargets) {
    const int32_t level = alg_log_get_level("mot");
    int32_t t0, i0, o0;
    zvmot::mot_console_read(&t0, &i0, &o0);
    char a0[] = "alg", ll[] = "loglevel", tm[] = "time", in[] = "input", out[] = "output",
         zero[] = "0", one[] = "1", five[] = "5", minus[] = "-1";
    const struct {
        char* sub;
        char* value;
        int32_t rc;
    } rows[] = {{ll, five, 0}, {ll, zero, 0}, {ll, minus, -2},
                {tm, one, 0},  {in, five, 0}, {out, one, 0}};
    for (const auto& r : rows) {
        char* argv[] = {a0, r.sub, r.value};
        EXPECT_EQ(r.rc, zvmot::zvmot_func_debug(3, argv)) << r.sub << " " << r.value;
    }
    EXPECT_EQ(0, alg_log_get_level("mot"));  // the refused -1 left the 0 in place
    char* l5[] = {a0, ll, five};
    EXPECT_EQ(0, zvmot::zvmot_func_debug(3, l5));
    EXPECT_EQ(5, alg_log_get_level("mot"));
    int32_t t, i, o;
    zvmot::mot_console_read(&t, &i, &o);
    EXPECT_EQ(1, t);
    EXPECT_EQ(5, i);
    EXPECT_EQ(1, o);
    // Back to how the process had them.
    alg_log_set_level("mot", level);
    const std::string ts = std::to_string(t0), is = std::to_string(i0), os = std::to_string(o0);
    std::vector<char> tv(ts.begin(), ts.end()), iv(is.begin(), is.end()), ov(os.begin(), os.end());
    tv.push_back('\0');
    iv.push_back('\0');
    ov.push_back('\0');
    char* rt[] = {a0, tm, tv.data()};
    char* ri[] = {a0, in, iv.data()};
    char* ro[] = {a0, out, ov.data()};
    zvmot::zvmot_func_debug(3, rt);
    zvmot::zvmot_func_debug(3, ri);
    zvmot::zvmot_func_debug(3, ro);
}

// The frame prints of the console switches: only the value 1 prints, on the next frame of a
// handle; the version sub-command prints only with a non-zero value.
TEST(MotConsole, framePrintsOnlyWithTheValueOne) {
    int32_t t0, i0, o0;
    zvmot::mot_console_read(&t0, &i0, &o0);
    char a0[] = "alg", in[] = "input", out[] = "output", ver[] = "version", zero[] = "0",
         one[] = "1", two[] = "2";
    auto console = [&](char* sub, char* value) {
        char* argv[] = {a0, sub, value};
        return zvmot::zvmot_func_debug(3, argv);
    };
    mottest::Tracker t(mottest::Tracker::Options{});
    ASSERT_TRUE(t.ok()) << t.createResult();
    int frame = 0;
    auto printed = [&](char* inValue, char* outValue) {
        console(in, inValue);
        console(out, outValue);
        const float x = 400.0f + 2.0f * frame++;
        testing::internal::CaptureStdout();
        mot_output_t* o = nullptr;
        const int32_t rc = t.process({{{x, 200, x + 60, 380}, 0.9f, 1}}, &o);
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, rc);
        return text;
    };
    for (int f = 0; f < 3; ++f) printed(zero, zero);
    std::string text = printed(two, two);
    EXPECT_EQ(std::string::npos, text.find("[mot_input]")) << text;
    EXPECT_EQ(std::string::npos, text.find("[mot_output]")) << text;
    text = printed(one, zero);
    EXPECT_NE(std::string::npos, text.find("[mot_input]obj_info_num:1 ")) << text;
    EXPECT_NE(std::string::npos, text.find("[mot_input]id:0 type:1 subtype:0 conf:0.90")) << text;
    EXPECT_EQ(std::string::npos, text.find("[mot_output]")) << text;
    text = printed(zero, one);
    EXPECT_EQ(std::string::npos, text.find("[mot_input]")) << text;
    EXPECT_NE(std::string::npos, text.find("[mot_output]obj_trk_num:")) << text;
    EXPECT_NE(std::string::npos, text.find("[mot_output]id:1 state:")) << text;
    testing::internal::CaptureStdout();
    console(ver, zero);
    text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, text.find("[version]")) << text;
    testing::internal::CaptureStdout();
    console(ver, one);
    text = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, text.find(std::string(" [version][") + zvmot::MOT_CoreVersion()))
        << text;
    // Back to how the process had them.
    const std::string is = std::to_string(i0), os = std::to_string(o0);
    std::vector<char> iv(is.begin(), is.end()), ov(os.begin(), os.end());
    iv.push_back('\0');
    ov.push_back('\0');
    console(in, iv.data());
    console(out, ov.data());
}

// Help lists every slot of the command table, the three empty ones too; the frame prints show
// the picture they were given and the newest entry of an object's motion and source arrays.
TEST(MotConsole, helpListsEverySlotAndPrintsShowTheNewestEntries) {
    char a0[] = "alg", help[] = "help";
    char* argv[] = {a0, help};
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, zvmot::zvmot_func_debug(2, argv));
    std::string text = testing::internal::GetCapturedStdout();
    size_t slots = 0;
    for (size_t at = text.find("mot support "); at != std::string::npos;
         at = text.find("mot support ", at + 1))
        ++slots;
    EXPECT_EQ(10u, slots) << text;

    std::vector<uint8_t> picture(536, 0);
    const int32_t size[2] = {640, 360};
    memcpy(picture.data(), size, sizeof(size));
    mot_input_t in;
    memset(&in, 0, sizeof(in));
    in.image = picture.data();
    char pointer[32];
    snprintf(pointer, sizeof(pointer), "%p", static_cast<const void*>(picture.data()));
    testing::internal::CaptureStdout();
    zvmot::MOT_PrintInput(&in);
    text = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, text.find(std::string("[mot_input]image:") + pointer)) << text;
    EXPECT_NE(std::string::npos, text.find("[mot_input]img_w:640 img_h:360 ")) << text;

    int32_t motion[3] = {0, 0, 1}, source[3] = {1, 1, 0};
    int32_t once[1] = {1};
    mot_output_obj_t moving, fresh, single;
    memset(&moving, 0, sizeof(moving));
    memset(&fresh, 0, sizeof(fresh));
    memset(&single, 0, sizeof(single));
    single.obj_id = 9;
    single.trk_len = 1;
    single.motion = single.source = once;
    const int16_t rect[4] = {11, 12, 13, 14};
    memcpy(single.rect, rect, sizeof(rect));
    moving.obj_id = 7;
    moving.trk_len = 3;
    moving.motion = motion;
    moving.source = source;
    fresh.obj_id = 8;
    fresh.motion = motion;
    fresh.source = source;
    mot_output_slot_t slots3[4];
    memset(slots3, 0, sizeof(slots3));
    slots3[0].major_obj = &moving;
    slots3[2].major_obj = &fresh;
    slots3[3].major_obj = &single;
    mot_output_t out;
    memset(&out, 0, sizeof(out));
    out.obj_trk_num = 4;
    out.obj_trk = slots3;
    testing::internal::CaptureStdout();
    zvmot::MOT_PrintOutput(&out);
    text = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, text.find("[mot_output]obj_trk_num:4 ")) << text;
    EXPECT_NE(std::string::npos, text.find("id:9 state:0 rect:[11,12,13,14] ")) << text;
    EXPECT_NE(std::string::npos, text.find("trk_len:1 motion:1 source:1")) << text;
    EXPECT_NE(std::string::npos, text.find("trk_len:3 motion:1 source:0")) << text;
    EXPECT_NE(std::string::npos, text.find("[mot_output]id:8 ")) << text;
    EXPECT_NE(std::string::npos, text.find("trk_len:0 motion:0 source:0")) << text;
    size_t lines = 0;
    for (size_t at = text.find("[mot_output]id:"); at != std::string::npos;
         at = text.find("[mot_output]id:", at + 1))
        ++lines;
    EXPECT_EQ(3u, lines) << "the slot without a major object prints nothing";
}

}  // namespace
