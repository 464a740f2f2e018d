// Motion-detection module: method choice and sizes, commands, create and release refusals, frame
// skipping, the moving square through ViBe, ViBe+ and frame difference, and the result dumps.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "plugins/ivs/motion/src/md_inner.h"
#include "plugins/ivs/motion/test/gmm2_test_double.h"
#include "plugins/ivs/motion/test/md_scene.h"
#include "plugins/ivs/motion/test/motion_test_util.h"

namespace kvmotion::test {
namespace {

class MdTest : public testing::Test {
protected:
    void SetUp() override { resetMdDebugState(); }
    void TearDown() override { resetMdDebugState(); }
    ScopedEnv m_noType{"BALG_MD_ALG_TYPE", nullptr};
    ScopedEnv m_noDump{"ZVIVS_MD_DUMP_DIR", nullptr};
};

// The benchmark's scene through each method it times: the outputs are the pinned ones.
TEST_F(MdTest, BenchmarkSceneGivesThePinnedOutputs) {
    for (const MdPinned& p : kMdPinned) {
        SCOPED_TRACE(testing::Message() << "method " << p.alg);
        std::optional<ScopedGmm2Body> body;
        if (p.alg == ZVIVS_MD_ALG_GMM2_IVE) body.emplace();
        MdRunner md;
        ASSERT_EQ(md.create(p.alg), 0);
        uint64_t digest = 0;
        int64_t rects = 0, foreground = 0;
        ASSERT_TRUE(MdScene::digest(md, &digest, &rects, &foreground));
        EXPECT_GT(foreground, 0);
        EXPECT_EQ(p.rects, rects);
        EXPECT_EQ(p.foreground, foreground);
        EXPECT_EQ(p.digest, digest) << "digest 0x" << std::hex << digest;
    }
}

TEST_F(MdTest, SizesPerMethodAndEnvironment) {
    struct Case {
        int32_t type, w, h, scene;
        const char* env;
        int32_t want_w, want_h;
    } cases[] = {
        {ZVIVS_MD_ALG_GMM2_IVE, 640, 480, 0, nullptr, 192, 144},
        {ZVIVS_MD_ALG_VIBE, 64, 64, 0, nullptr, 96, 96},
        {ZVIVS_MD_ALG_VIBEPLUS, 64, 200, 0, nullptr, 96, 200},
        {ZVIVS_MD_ALG_FRAME_DIFF, 640, 480, 0, nullptr, 640, 480},
        {ZVIVS_MD_ALG_VIBEPLUS, 0, 0, 0, nullptr, 192, 144},
        // Each side is limited on its own, right at the limit.
        {ZVIVS_MD_ALG_GMM2_IVE, 193, 100, 0, nullptr, 192, 100},
        {ZVIVS_MD_ALG_GMM2_IVE, 100, 145, 0, nullptr, 100, 144},
        {ZVIVS_MD_ALG_VIBE, 97, 95, 0, nullptr, 97, 96},
        {ZVIVS_MD_ALG_VIBEPLUS, 95, 97, 0, nullptr, 96, 97},
        // The environment replaces the request; the parking scene replaces both.
        {ZVIVS_MD_ALG_FRAME_DIFF, 64, 64, 0, "1", 96, 96},
        {ZVIVS_MD_ALG_VIBEPLUS, 64, 64, 25, "1", 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " scene " << c.scene);
        ScopedEnv env("BALG_MD_ALG_TYPE", c.env);
        MdRunner md;
        ASSERT_EQ(md.create(c.type, c.w, c.h, makeScene(8, 1, c.scene)), 0);
        EXPECT_EQ(md.desc().width, c.want_w);
        EXPECT_EQ(md.desc().height, c.want_h);
        EXPECT_EQ(md.desc().stride, c.want_w);
        EXPECT_EQ(md.desc().channel, 1);
        EXPECT_EQ(md.desc().color_space, 3);
        int32_t policy = 0;
        ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_MD_CMD_GET_FGBG_POLICY, &policy), 0);
        EXPECT_EQ(policy, 3);
    }
}

// The requested size counts only with the size word; any other word keeps 192 x 144.
TEST_F(MdTest, RequestedSizeNeedsTheSizeWord) {
    zvivs_platform_config_t platform = makePlatform();
    zvivs_alg_scene_info_t scene = makeScene();
    for (int32_t magic : {ZVIVS_MD_BG_SIZE_MAGIC, ZVIVS_MD_BG_SIZE_MAGIC - 1, 1}) {
        zvivs_alg_motion_dect_prm_t prm = makeMdPrm(platform, scene, ZVIVS_MD_ALG_FRAME_DIFF, 10);
        prm.bg_size_magic = magic;
        prm.bg_width = 64;
        prm.bg_height = 40;
        void* handle = nullptr;
        ASSERT_EQ(ZVIVS_ALG_MOTDECT_Create(&handle, &prm), 0) << magic;
        zvivs_md_fg_desc_t d;
        ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(handle, ZVIVS_MD_CMD_GET_FG_DESC, &d), 0);
        const bool sized = magic == ZVIVS_MD_BG_SIZE_MAGIC;
        EXPECT_EQ(d.width, sized ? 64 : 192) << magic;
        EXPECT_EQ(d.height, sized ? 40 : 144) << magic;
        EXPECT_EQ(ZVIVS_ALG_MOTDECT_Release(handle), 0);
    }
}

TEST_F(MdTest, RectangleCapacityDefaultsAndClips) {
    struct Case {
        int32_t requested, capacity;
        const char* warning;
    } cases[] = {{0, 100, "max_rect_num is error"},
                 {-5, 100, "max_rect_num is error"},
                 {42, 42, nullptr},
                 {300, 300, nullptr},
                 {301, 300, "clipped"}};
    for (const Case& c : cases) {
        LogCapture log;
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBEPLUS, 0, 0, makeScene(), c.requested), 0);
        EXPECT_EQ(md.rectCapacity(), c.capacity) << c.requested;
        if (c.warning) {
            EXPECT_TRUE(log.has(c.warning)) << log.text();
        }
    }
}

TEST_F(MdTest, CreateRefusesBadRecordsAndLeavesNothing) {
    zvivs_platform_config_t platform = makePlatform();
    zvivs_alg_scene_info_t scene = makeScene();
    zvivs_alg_motion_dect_prm_t prm;
    std::memset(&prm, 0, sizeof prm);
    prm.size = sizeof prm;
    prm.platform_config = &platform;
    prm.scene = &scene;
    void* handle = reinterpret_cast<void*>(0x1);
    struct Case {
        const char* what;
        void (*spoil)(zvivs_platform_config_t*, zvivs_alg_scene_info_t*,
                      zvivs_alg_motion_dect_prm_t*);
    } cases[] = {
        {"image light 0", [](auto*, zvivs_alg_scene_info_t* s, auto*) { s->imagelight = 0; }},
        {"scene size", [](auto*, zvivs_alg_scene_info_t* s, auto*) { s->byte_size = 128; }},
        {"platform size", [](zvivs_platform_config_t* p, auto*, auto*) { p->byte_size = 100; }},
        {"no scene", [](auto*, auto*, zvivs_alg_motion_dect_prm_t* r) { r->scene = nullptr; }},
        {"size beyond 4096",
         [](auto*, auto*, zvivs_alg_motion_dect_prm_t* r) {
             r->bg_size_magic = ZVIVS_MD_BG_SIZE_MAGIC;
             r->bg_width = 4097;
             r->bg_height = 8;
             r->alg_type = ZVIVS_MD_ALG_FRAME_DIFF;
         }},
        {"zero size",
         [](auto*, auto*, zvivs_alg_motion_dect_prm_t* r) {
             r->bg_size_magic = ZVIVS_MD_BG_SIZE_MAGIC;
             r->bg_width = 0;
             r->bg_height = 100;
             r->alg_type = ZVIVS_MD_ALG_FRAME_DIFF;
         }},
    };
    for (const Case& c : cases) {
        zvivs_platform_config_t p = platform;
        zvivs_alg_scene_info_t s = scene;
        zvivs_alg_motion_dect_prm_t r = prm;
        r.platform_config = &p;
        r.scene = &s;
        c.spoil(&p, &s, &r);
        EXPECT_EQ(ZVIVS_ALG_MOTDECT_Create(&handle, &r), -1) << c.what;
        EXPECT_EQ(handle, reinterpret_cast<void*>(0x1)) << c.what;
    }
}

TEST_F(MdTest, CommandsAndNullRules) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBEPLUS), 0);
    int32_t word = 0;
    // A null handle is taken by the version and the registration only.
    EXPECT_EQ(ZVIVS_ALG_MOTDECT_Control(nullptr, ZVIVS_MD_CMD_GET_RECT_NUM, &word), -2);
    zvivs_alg_version_t version;
    std::memset(&version, 0, sizeof version);
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, &version), 0);
    ASSERT_NE(version.version, nullptr);
    EXPECT_EQ(std::string(version.version).rfind("[MD] -version: 3. 0. 0 - ", 0), 0u);
    {
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_MD_CMD_GET_RECT_NUM, nullptr), -2);
        EXPECT_TRUE(log.has("[MD]alg prm is NULL!"));
    }
    EXPECT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_ALG_CMD_FLUSH, nullptr), 0);
    EXPECT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_MD_CMD_REBUILD_BG, nullptr), 0);
    // The registration's own answer is the command's answer.
    zvivs_alg_debugcmd_reg_t refused{0, [](const zvivs_alg_debugcmd_t*) { return -7; }};
    EXPECT_EQ(ZVIVS_ALG_MOTDECT_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &refused), -7);
    // A missing argument of the frame call is -1.
    Frame f(64, 64);
    zvivs_alg_motion_dect_in_t in;
    std::memset(&in, 0, sizeof in);
    in.size = sizeof in;
    in.pic = f.pic();
    EXPECT_EQ(ZVIVS_ALG_MOTDECT_Process(nullptr, &in, &md.mutableOut()), -1);
    EXPECT_EQ(ZVIVS_ALG_MOTDECT_Process(md.handle(), nullptr, &md.mutableOut()), -1);
    EXPECT_EQ(ZVIVS_ALG_MOTDECT_Process(md.handle(), &in, nullptr), -1);
    for (int32_t cmd : {ZVIVS_ALG_UPDATE_IMAGE_INFO, ZVIVS_ALG_CMD_SET_SENSITY,
                        ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION})
        EXPECT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), cmd, &word), 0) << cmd;
    for (int32_t cmd : {12, 29, 1028}) {
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), cmd, &word), -6) << cmd;
        EXPECT_TRUE(log.has("cmd:" + std::to_string(cmd))) << log.text();
    }
}

// A skip count below 1 is stored; every frame is then refused until a usable count comes.
TEST_F(MdTest, SkipCountBelowOneRefusesFramesUntilReplaced) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 64), 0);
    Frame f(64, 64);
    zvivs_alg_skip_frame_t skip;
    std::memset(&skip, 0, sizeof skip);
    for (int32_t bad : {0, -2}) {
        skip.skip_frame = bad;
        ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_ALG_CMD_SKIP_FRAME, &skip), 0);
        LogCapture log;
        EXPECT_EQ(md.process(f), -2) << bad;
        EXPECT_TRUE(log.has("[MD] input_pic is NULL, please check it!")) << log.text();
    }
    skip.skip_frame = 1;
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_ALG_CMD_SKIP_FRAME, &skip), 0);
    md.resetOutput();
    EXPECT_EQ(md.process(f), 0);
    EXPECT_EQ(md.out().skipped_flag, 0);
    EXPECT_EQ(md.out().invalid_flag, 0);
}

// The picture description fills the whole caller record: whatever it held beyond the five
// words is cleared.
TEST_F(MdTest, PictureDescriptionClearsTheWholeRecord) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 100, 60), 0);
    zvivs_md_fg_desc_t got;
    std::memset(&got, 0xCD, sizeof got);
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_MD_CMD_GET_FG_DESC, &got), 0);
    zvivs_md_fg_desc_t want;
    std::memset(&want, 0, sizeof want);
    want.width = 100;
    want.height = 60;
    want.stride = 100;
    want.channel = 1;
    want.color_space = 3;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
}

int failingGmm2(IAlgUtils*, zvop_matrix_t*, zvop_matrix_t*, uint32_t, zvop_matrix_t*,
                zvop_matrix_t*, zvop_matrix_t*, zvop_buffer_t*,
                const zvivs_alg_utils_gmm2_ive_param_tag*) {
    return -9;
}

// A method that fails its frame hands its code (here the operator framework's -1) to the caller,
// and the output is not reported.
TEST_F(MdTest, MethodFailureIsTheFrameResult) {
    ScopedGmm2Body body(&failingGmm2);
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE), 0);
    Frame f(320, 240);
    md.mutableOut().md_det_num = 55;
    EXPECT_EQ(md.process(f), -1);
    EXPECT_EQ(md.out().md_det_num, 55);
}

// A handle keeps the log level and the profiling switch of the environment.
TEST_F(MdTest, HandleTakesLevelAndProfileFromTheEnvironment) {
    ScopedEnv level("ZVIVS_MD_LOG_LEVEL", "5");
    ScopedEnv profile("ZVIVS_MD_PROFILE", "2");
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 48), 0);
    const auto* h = static_cast<const md_handle_t*>(md.handle());
    EXPECT_EQ(h->log_level, 5);
    EXPECT_EQ(h->profile, 2);
}

// An output record without one of its four destinations: a processed frame is refused with -2, a
// skipped one is answered as invalid and not skipped.
TEST_F(MdTest, OutputWithoutADestinationIsRefused) {
    for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(missing);
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 320, 240), 0);
        Frame f(320, 240);
        auto cut = [&] {
            zvivs_alg_motion_dect_out_t& o = md.mutableOut();
            if (missing == 0) o.fg_pic = nullptr;
            if (missing == 1) o.bg_pic = nullptr;
            if (missing == 2) o.md_det = nullptr;
            if (missing == 3) o.md_track = nullptr;
        };
        cut();
        EXPECT_EQ(md.process(f), ZVIVS_MOTION_EPARAM);
        md.resetOutput();
        ASSERT_EQ(md.process(f), 0);
        zvivs_alg_skip_frame_t skip;
        std::memset(&skip, 0, sizeof skip);
        skip.skip_frame = 2;
        ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_ALG_CMD_SKIP_FRAME, &skip), 0);
        md.resetOutput();
        md.mutableOut().skipped_flag = 1;
        cut();
        ASSERT_EQ(md.process(f), 0);  // the counter stood at 0: this frame is skipped
        EXPECT_EQ(md.out().invalid_flag, 1);
        EXPECT_EQ(md.out().skipped_flag, 0);
    }
}

// Stage timing is on with the handle's own switch, or with the console's switch while the console
// commands are enabled.
TEST_F(MdTest, StageTimingFollowsTheHandleOrTheEnabledConsole) {
    struct Case {
        const char* env;
        int32_t console_time, cmd_en;
        bool printed;
    } cases[] = {
        {nullptr, 0, 0, false}, {nullptr, 1, 1, true}, {nullptr, 1, 0, false},
        {nullptr, 0, 1, false}, {"1", 0, 0, true},
    };
    for (const Case& c : cases) {
        ScopedEnv env("ZVIVS_MD_TIME_SWITCH", c.env);
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 64), 0);
        g_md_debug.time_switch = c.console_time;
        g_md_debug.md_cmd_en = c.cmd_en;
        Frame f(64, 64);
        testing::internal::CaptureStdout();
        ASSERT_EQ(md.process(f), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        resetMdDebugState();
        for (const char* label : {"[MD-TIME] START", "[MD-TIME] resize ext", "[MD-TIME] bg process",
                                  "[MD-TIME] copy fgbg"})
            EXPECT_EQ(out.find(label) != std::string::npos, c.printed)
                << label << " env " << (c.env ? c.env : "-") << " console " << c.console_time
                << " cmd_en " << c.cmd_en;
    }
}

// Method profiling is on with the handle's own switch, or with the console's switch while the
// console commands are enabled; the console's switch alone does not turn it on.
TEST_F(MdTest, MethodProfilingFollowsTheHandleOrTheEnabledConsole) {
    struct Case {
        const char* env;
        int32_t console_profile, cmd_en;
        int32_t on;
    } cases[] = {
        {nullptr, 0, 0, 0}, {nullptr, 1, 1, 1}, {nullptr, 1, 0, 0},
        {nullptr, 0, 1, 0}, {"1", 0, 0, 1},
    };
    for (const Case& c : cases) {
        ScopedEnv env("ZVIVS_MD_PROFILE", c.env);
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 64), 0);
        g_md_debug.md_profile = c.console_profile;
        g_md_debug.md_cmd_en = c.cmd_en;
        Frame f(64, 64);
        const int rc = md.process(f);
        resetMdDebugState();
        ASSERT_EQ(rc, 0);
        const auto* h = static_cast<const md_handle_t*>(md.handle());
        EXPECT_EQ(h->timing.profile_on, c.on) << "env " << (c.env ? c.env : "-") << " console "
                                              << c.console_profile << " cmd_en " << c.cmd_en;
    }
}

TEST_F(MdTest, ReleaseChecksTheMagicWord) {
    EXPECT_EQ(ZVIVS_ALG_MOTDECT_Release(nullptr), -2);
    std::vector<uint8_t> fake(4096, 0xAB);
    EXPECT_EQ(ZVIVS_ALG_MOTDECT_Release(fake.data()), -15);
    EXPECT_EQ(fake[0], 0xAB);
}

TEST_F(MdTest, SmdSecondSubFunctionIsAnEmptyHandle) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBEPLUS, 0, 0, makeScene(ZVIVS_ALG_FUNC_TYPE_SMD, 2)), 0);
    EXPECT_EQ(md.desc().width, 0);
    EXPECT_EQ(md.desc().height, 0);
    EXPECT_EQ(md.desc().stride, 0);
    EXPECT_EQ(md.desc().channel, 1);
    EXPECT_EQ(md.desc().color_space, 3);
    EXPECT_EQ(md.rectCapacity(), 0);
    int32_t policy = 7;
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_MD_CMD_GET_FGBG_POLICY, &policy), 0);
    EXPECT_EQ(policy, 0);
    Frame f(320, 240);
    md.mutableOut().md_det_num = 77;
    const zvivs_alg_motion_dect_out_t before = md.out();
    EXPECT_EQ(md.process(f), 0);
    EXPECT_EQ(std::memcmp(&before, &md.out(), sizeof before), 0);
    // The empty method sizes no pictures, so a caller may hand over only one of them, or none:
    // the frame still answers 0 and the record is left as it was, with the frame's lines printed.
    ScopedLogLevel infoLines("MD", 5);
    for (int which = 0; which < 3; ++which) {
        md.resetOutput();
        if (which != 0) md.mutableOut().fg_pic = nullptr;
        if (which != 1) md.mutableOut().bg_pic = nullptr;
        md.mutableOut().md_det = nullptr;
        md.mutableOut().md_det_num = 3;
        const zvivs_alg_motion_dect_out_t partial = md.out();
        EXPECT_EQ(md.process(f), 0) << which;
        EXPECT_EQ(std::memcmp(&partial, &md.out(), sizeof partial), 0) << which;
    }
}

// The libivs method is accepted but does nothing: every frame answers create's empty result as
// a valid frame.
TEST_F(MdTest, LibivsFramesGiveTheEmptyResult) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_LIBIVS, 64, 48), 0);
    int32_t policy = 0;
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_MD_CMD_GET_FGBG_POLICY, &policy), 0);
    EXPECT_EQ(policy, 3);
    Frame f(320, 240);
    for (int i = 0; i < 2; ++i) {
        md.mutableOut().md_det_num = 9;
        md.mutableOut().invalid_flag = 1;
        ASSERT_EQ(md.process(f), 0);
        EXPECT_EQ(md.out().md_det_num, 0);
        EXPECT_EQ(md.out().md_track_num, 0);
        EXPECT_EQ(md.out().invalid_flag, 0);
        EXPECT_EQ(md.out().fg_pic->width, 64);
    }
}

// A processed frame clears both flags whatever the caller's record held.
TEST_F(MdTest, ProcessedFrameClearsTheFlags) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 48), 0);
    Frame f(64, 48);
    md.mutableOut().invalid_flag = 1;
    md.mutableOut().skipped_flag = 1;
    ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(md.out().invalid_flag, 0);
    EXPECT_EQ(md.out().skipped_flag, 0);
}

TEST_F(MdTest, UnknownMethodFailsEveryFrame) {
    MdRunner md;
    ASSERT_EQ(md.create(9), 0);
    Frame f(320, 240);
    EXPECT_NE(md.process(f), 0);
    EXPECT_NE(md.process(f), 0);
}

TEST_F(MdTest, SkipThreeProcessesEveryThirdFrame) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 320, 240), 0);
    zvivs_alg_skip_frame_t skip;
    std::memset(&skip, 0, sizeof skip);
    skip.skip_frame = 3;
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_ALG_CMD_SKIP_FRAME, &skip), 0);
    Frame f(320, 240);
    for (int i = 0; i < 9; ++i) {
        md.resetOutput();
        ASSERT_EQ(md.process(f), 0);
        EXPECT_EQ(md.out().skipped_flag, i % 3 == 0 ? 0 : 1) << "frame " << i;
        EXPECT_EQ(md.out().invalid_flag, 0);
    }
}

TEST_F(MdTest, FrameDifferenceThresholdAndFirstFrames) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 64), 0);
    Frame f(64, 64, 100);
    for (int i = 0; i < 2; ++i) {
        if (i == 1) f.draw({8, 8, 8, 200});
        ASSERT_EQ(md.process(f), 0);
        for (uint8_t v : md.fg()) ASSERT_EQ(v, 0) << "frame " << i;
    }
    f.fill(100);
    f.draw({10, 20, 6, 120});  // exactly 20 from the last frame's ground
    f.draw({40, 20, 6, 119});  // 19
    ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(md.fg()[22 * 64 + 12], 255);
    EXPECT_EQ(md.fg()[22 * 64 + 42], 0);
    EXPECT_EQ(md.out().md_det_num, 0);
}

// A 24 x 24 square moving 4 px a frame over 320 x 240 after ten still frames.
void runMovingSquare(int32_t type) {
    MdRunner md;
    ASSERT_EQ(md.create(type, 320, 240), 0);
    Frame f(320, 240, 60);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(md.process(f), 0);
        EXPECT_EQ(md.out().md_det_num, 0) << "still frame " << i;
        EXPECT_EQ(md.out().md_track_num, 0);
    }
    int tracked_from = -1;
    for (int i = 0; i < 30; ++i) {
        Square s{20 + 4 * i, 100, 24, 200};
        f.fill(60);
        f.draw(s);
        ASSERT_EQ(md.process(f), 0);
        EXPECT_TRUE(hasRectAround(md.out().md_det, md.out().md_det_num, s, 3)) << "frame " << i;
        for (int k = 0; k < md.out().md_det_num; ++k) {
            const zvivs_md_rect_t& r = md.out().md_det[k];
            EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= 319 && r.y1 <= 239);
        }
        if (md.out().md_track_num > 0 && tracked_from < 0) tracked_from = i;
        for (int v : md.fg()) ASSERT_TRUE(v == 0 || v == 255);
    }
    EXPECT_EQ(tracked_from, 4);
}

TEST_F(MdTest, MovingSquareViBePlus) {
    runMovingSquare(ZVIVS_MD_ALG_VIBEPLUS);
}

TEST_F(MdTest, MovingSquareViBe) {
    runMovingSquare(ZVIVS_MD_ALG_VIBE);
}

// A ViBe handle at the frame's size that has followed one square moving right for eight frames.
void trackOneMovingSquare(MdRunner& md, Frame& f) {
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBE, f.width(), f.height()), 0);
    ASSERT_EQ(md.process(f), 0);
    for (int i = 0; i < 8; ++i) {
        f.fill(60);
        f.draw({20 + 4 * i, 100, 24, 200});
        ASSERT_EQ(md.process(f), 0);
    }
}

// A track that misses its rectangle is still reported for a few frames: its rectangle reaches the
// caller although the frame has no motion rectangle of its own.
TEST_F(MdTest, TrackWithoutARectangleThisFrameIsCopiedOut) {
    MdRunner md;
    Frame f(320, 240, 60);
    ASSERT_NO_FATAL_FAILURE(trackOneMovingSquare(md, f));
    ASSERT_EQ(md.out().md_track_num, 1);
    const zvivs_md_rect_t last = md.out().md_track[0];
    // The track lies on the square's path, so a caller's array left as it was cannot match it.
    EXPECT_GE(last.x0, 10);
    EXPECT_LE(last.x1, 80);
    EXPECT_GE(last.y0, 90);
    EXPECT_LE(last.y1, 134);
    EXPECT_GT(last.x1, last.x0);
    EXPECT_GT(last.y1, last.y0);
    std::memset(md.out().md_track, 0, sizeof(zvivs_md_rect_t));
    f.fill(60);
    ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(md.out().md_det_num, 0);
    ASSERT_EQ(md.out().md_track_num, 1);
    EXPECT_EQ(md.out().md_track[0].x0, last.x0);
    EXPECT_EQ(md.out().md_track[0].x1, last.x1);
}

// The track rectangles come from the track array: a track kept through a gap stays where it was
// while this frame's only rectangle is elsewhere.
TEST_F(MdTest, TrackRectanglesAreNotTheFrameRectangles) {
    MdRunner md;
    Frame f(320, 240, 60);
    ASSERT_NO_FATAL_FAILURE(trackOneMovingSquare(md, f));
    ASSERT_EQ(md.out().md_track_num, 1);
    const zvivs_md_rect_t last = md.out().md_track[0];
    f.fill(60);
    f.draw({240, 20, 24, 200});
    ASSERT_EQ(md.process(f), 0);
    ASSERT_GE(md.out().md_det_num, 1);
    EXPECT_GE(md.out().md_det[0].x0, 200);
    ASSERT_EQ(md.out().md_track_num, 1);
    EXPECT_EQ(md.out().md_track[0].x0, last.x0);
    EXPECT_EQ(md.out().md_track[0].y0, last.y0);
}

TEST_F(MdTest, MovingSquareDownscaledStaysInsideTheFrame) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBEPLUS), 0);
    ASSERT_EQ(md.desc().width, 192);
    Frame f(320, 240, 60);
    ASSERT_EQ(md.process(f), 0);
    for (int i = 0; i < 12; ++i) {
        Square s{20 + 4 * i, 100, 24, 200};
        f.fill(60);
        f.draw(s);
        ASSERT_EQ(md.process(f), 0);
        EXPECT_TRUE(hasRectAround(md.out().md_det, md.out().md_det_num, s, 6)) << i;
    }
    EXPECT_EQ(md.out().fg_pic->width, 192);
    EXPECT_EQ(md.out().fg_pic->stride, 192);
}

TEST_F(MdTest, TwoViBeHandlesGiveTheSameResults) {
    MdRunner a, b;
    ASSERT_EQ(a.create(ZVIVS_MD_ALG_VIBE), 0);
    ASSERT_EQ(b.create(ZVIVS_MD_ALG_VIBE), 0);
    Frame f(320, 240, 60);
    for (int i = 0; i < 15; ++i) {
        f.fill(static_cast<uint8_t>(60 + (i % 3)));
        f.draw({30 + 6 * i, 40 + 2 * i, 30, 180});
        f.draw({200, 150 - 3 * i, 16, 20});
        ASSERT_EQ(a.process(f), 0);
        ASSERT_EQ(b.process(f), 0);
        ASSERT_EQ(a.fg(), b.fg()) << i;
        ASSERT_EQ(a.out().md_det_num, b.out().md_det_num);
        EXPECT_EQ(std::memcmp(a.out().md_det, b.out().md_det,
                              sizeof(zvivs_md_rect_t) * a.out().md_det_num),
                  0);
    }
}

TEST_F(MdTest, ViBePlusRebuildGivesAnEmptyFrame) {
    MdRunner md;
    Frame f(160, 120, 60);
    ASSERT_NO_FATAL_FAILURE(startViBePlusWithOneSquare(md, f));
    EXPECT_GT(md.out().md_det_num, 0);
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_ALG_CMD_FLUSH, nullptr), 0);
    ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(md.out().md_det_num, 0);
    for (uint8_t v : md.fg()) ASSERT_EQ(v, 0);
    ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(md.out().md_det_num, 0);  // the square is now background
}

TEST_F(MdTest, ResultDumpsGoUnderTheCameraRoot) {
    NestedCameraRoot root;
    ScopedEnv dump("ZVIVS_MD_DUMP_DIR", "anything");
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 48), 0);
    Frame f(64, 48);
    ASSERT_EQ(md.process(f), 0);
    ASSERT_EQ(md.process(f), 0);
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(root.path()) / "app/md_dump";
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The dump index runs for the process: two consecutive indexes, the same in both folders.
    std::set<std::string> first;
    for (const char* sub : {"YUV_result_fg", "YUV_result_bg"}) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / sub)) {
            EXPECT_EQ(fs::file_size(e.path()), 64u * 48u);
            names.insert(e.path().filename().string());
        }
        ASSERT_EQ(names.size(), 2u) << sub;
        int index[2], k = 0;
        for (const std::string& n : names) {
            char tail[8] = {};
            ASSERT_EQ(std::sscanf(n.c_str(), "64_48_%7d%4s", &index[k], tail), 2) << n;
            EXPECT_EQ(n.size(), std::string("64_48_0000000.yuv").size()) << n;
            EXPECT_STREQ(tail, ".yuv") << n;
            ++k;
        }
        EXPECT_EQ(index[1], index[0] + 1) << sub;
        if (first.empty()) first = names;
        EXPECT_EQ(names, first) << sub;
    }
}

// An invalid frame has no result to dump: it is answered with 0 and writes no file.
TEST_F(MdTest, ResultDumpLeavesInvalidFramesOut) {
    NestedCameraRoot root;
    ScopedEnv dump("ZVIVS_MD_DUMP_DIR", "1");
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 48), 0);
    Frame f(64, 48);
    ASSERT_EQ(md.process(f), 0);
    zvivs_alg_skip_frame_t skip;
    std::memset(&skip, 0, sizeof skip);
    skip.skip_frame = 2;
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_ALG_CMD_SKIP_FRAME, &skip), 0);
    md.resetOutput();
    md.mutableOut().fg_pic = nullptr;  // the skipped frame's copy fails: invalid
    ASSERT_EQ(md.process(f), 0);
    ASSERT_EQ(md.out().invalid_flag, 1);
    namespace fs = std::filesystem;
    const fs::path bg = fs::path(root.path()) / "app/md_dump/YUV_result_bg";
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(bg)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(MdTest, ResultDumpRefusesALinkedDirectory) {
    NestedCameraRoot root;
    ScopedEnv dump("ZVIVS_MD_DUMP_DIR", "1");
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(root.path()) / "elsewhere");
    fs::create_symlink(fs::path(root.path()) / "elsewhere", fs::path(root.path()) / "app/md_dump");
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 48), 0);
    Frame f(64, 48);
    EXPECT_NE(md.process(f), 0);
    EXPECT_TRUE(fs::is_empty(fs::path(root.path()) / "elsewhere"));
}

// Share of foreground bytes inside a rectangle of the motion picture.
double fgShare(const MdRunner& md, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += md.fg()[static_cast<size_t>(y) * md.desc().width + x] != 0;
    return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
}

// ViBe's samples lie within 10 of the first picture: a patch 35 brighter is beyond every sample
// for the thermal radius 25 and within the radius 30 of about a quarter of them otherwise.
TEST_F(MdTest, ViBeThermalPicturesUseTheSmallerRadius) {
    for (int32_t light : {1, 3}) {
        MdRunner md;
        ASSERT_EQ(
            md.create(ZVIVS_MD_ALG_VIBE, 96, 96, makeScene(ZVIVS_ALG_FUNC_TYPE_IVS, 1, 0, light)),
            0);
        ASSERT_EQ(md.desc().width, 96);
        Frame f(96, 96, 100);
        ASSERT_EQ(md.process(f), 0);
        f.draw({30, 30, 30, 135});
        ASSERT_EQ(md.process(f), 0);
        const double share = fgShare(md, 34, 34, 56, 56);
        if (light == 3) {
            EXPECT_EQ(share, 1.0);
        } else {
            EXPECT_LT(share, 0.8);
        }
    }
}

// ViBe+'s radius over a flat first picture is its floor: 18 for thermal pictures, 20 otherwise;
// a patch 24 brighter is within the floor of a quarter of the samples, or of 3 in 20.
TEST_F(MdTest, ViBePlusThermalPicturesUseTheLowerRadiusFloor) {
    double share[2] = {0, 0};
    int k = 0;
    for (int32_t light : {1, 3}) {
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBEPLUS, 96, 96,
                            makeScene(ZVIVS_ALG_FUNC_TYPE_IVS, 1, 0, light)),
                  0);
        Frame f(96, 96, 100);
        ASSERT_EQ(md.process(f), 0);
        f.draw({30, 30, 30, 124});
        ASSERT_EQ(md.process(f), 0);
        share[k++] = fgShare(md, 34, 34, 56, 56);
    }
    EXPECT_LT(share[0], 0.6);
    EXPECT_GT(share[1], 0.95);
}

// A blinking pixel's level tops out at 150, so once its neighbours stop changing it stays out of
// the updates for 110 more frames (150 down to 40) before it learns again. The pixel next to a
// patch that blinks for 30 frames turns to 115 when the patch stops (still background for its
// samples around 100): its background mean still holds at frame 108 and has risen by 130, on a
// thermal picture where every unheld pixel updates one sample per frame.
TEST_F(MdTest, ViBePlusBlinkLevelTopsOutAt150) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBEPLUS, 96, 96, makeScene(ZVIVS_ALG_FUNC_TYPE_IVS, 1, 0, 3)),
              0);
    Frame f(96, 96, 100);
    ASSERT_EQ(md.process(f), 0);
    for (int n = 0; n < 30; ++n) {
        f.draw({40, 40, 4, static_cast<uint8_t>(n % 2 ? 100 : 255)});
        ASSERT_EQ(md.process(f), 0);
    }
    f.draw({40, 40, 4, 100});
    f.at(44, 41) = 115;
    int held = -1, learnt = -1;
    for (int k = 1; k <= 130; ++k) {
        ASSERT_EQ(md.process(f), 0);
        if (k == 108) held = md.bg()[41 * 96 + 44];
        if (k == 130) learnt = md.bg()[41 * 96 + 44];
    }
    EXPECT_LE(held, 100);
    EXPECT_GE(learnt, 104);
}

// A ViBe+ object that stops stays foreground for 40 frames, then feeds its value into its
// samples and fades into the background.
TEST_F(MdTest, ViBePlusAbsorbsLongLastingForeground) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBEPLUS, 96, 96), 0);
    Frame f(96, 96, 60);
    ASSERT_EQ(md.process(f), 0);
    f.draw({30, 30, 30, 200});
    for (int i = 1; i <= 45; ++i) {
        ASSERT_EQ(md.process(f), 0);
        const double share = fgShare(md, 36, 36, 54, 54);
        if (i <= 42) {
            ASSERT_EQ(share, 1.0) << "frame " << i;
        } else if (i == 45) {
            EXPECT_EQ(share, 0.0);
        }
    }
}

// The outputs of a method over a busy scene, folded frame by frame into one digest: noise on a
// textured ground, squares crossing it, a patch that flickers (blinking pixels), one that stops
// (absorbed after 40 frames), one that jumps from black to white.
struct BusyScene {
    uint64_t digest = 14695981039346656037ull;
    int with_rects = 0;
};

BusyScene runBusyScene(int32_t method, int w, int h, int32_t light) {
    BusyScene out;
    MdRunner md;
    EXPECT_EQ(md.create(method, w, h, makeScene(ZVIVS_ALG_FUNC_TYPE_IVS, 1, 0, light)), 0);
    if (!md.handle()) return out;
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    std::vector<uint8_t> ground(static_cast<size_t>(w) * h);
    for (auto& g : ground) g = static_cast<uint8_t>(40 + next() % 120);
    auto fold = [&out](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t k = 0; k < n; ++k) out.digest = (out.digest ^ b[k]) * 1099511628211ull;
    };
    Frame f(w, h);
    for (int i = 0; i < 60; ++i) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f.at(x, y) =
                    static_cast<uint8_t>(ground[static_cast<size_t>(y) * w + x] + next() % 7);
        f.draw({2 + 3 * i, 10, 14, 230});
        f.draw({w - 20 - i, h - 30, 9, 5});
        f.draw({w / 2, 20, 12, static_cast<uint8_t>(i % 2 ? 250 : 10)});
        if (i > 5) f.draw({10, h / 2, 16, 200});
        f.draw({w - 12, 2, 6, static_cast<uint8_t>(i < 20 ? 0 : 255)});
        EXPECT_EQ(md.process(f), 0);
        fold(md.fg().data(), md.fg().size());
        fold(md.bg().data(), md.bg().size());
        fold(&md.out().md_det_num, sizeof md.out().md_det_num);
        fold(md.out().md_det, sizeof(zvivs_md_rect_t) * md.out().md_det_num);
        out.with_rects += md.out().md_det_num > 0;
    }
    return out;
}

// ViBe+'s outputs over a busy scene, folded frame by frame into one digest: noise on a textured
// ground, squares crossing it, a patch that flickers (blinking pixels), one that stops (absorbed
// after 40 frames), one that jumps from black to white, thermal and visible pictures and a width
// that is no multiple of 16. The digests are those of the plain per-pixel model, so any faster form
// has to keep every bit.
TEST_F(MdTest, ViBePlusOutputsStayBitExact) {
    struct Case {
        int w, h;
        int32_t light;
        uint64_t digest;
    };
    const Case cases[] = {
        {100, 96, 1, 0xc20cda0cd49543f1ull},
        {100, 96, 3, 0x59cb2ea8e23ae77dull},
        {192, 144, 1, 0x7f3fd55b12eacaf3ull},
        {101, 97, 3, 0x48f589bee50b2acdull},
    };
    for (const Case& c : cases) {
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBEPLUS, c.w, c.h,
                            makeScene(ZVIVS_ALG_FUNC_TYPE_IVS, 1, 0, c.light)),
                  0);
        uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        };
        std::vector<uint8_t> ground(static_cast<size_t>(c.w) * c.h);
        for (auto& g : ground) g = static_cast<uint8_t>(40 + next() % 120);
        uint64_t digest = 14695981039346656037ull;
        auto fold = [&digest](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            for (size_t k = 0; k < n; ++k) digest = (digest ^ b[k]) * 1099511628211ull;
        };
        Frame f(c.w, c.h);
        int with_rects = 0;
        for (int i = 0; i < 60; ++i) {
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    f.at(x, y) =
                        static_cast<uint8_t>(ground[static_cast<size_t>(y) * c.w + x] + next() % 7);
            f.draw({2 + 3 * i, 10, 14, 230});
            f.draw({c.w - 20 - i, c.h - 30, 9, 5});
            f.draw({c.w / 2, 20, 12, static_cast<uint8_t>(i % 2 ? 250 : 10)});
            if (i > 5) f.draw({10, c.h / 2, 16, 200});
            f.draw({c.w - 12, 2, 6, static_cast<uint8_t>(i < 20 ? 0 : 255)});
            ASSERT_EQ(md.process(f), 0);
            fold(md.fg().data(), md.fg().size());
            fold(md.bg().data(), md.bg().size());
            fold(&md.out().md_det_num, sizeof md.out().md_det_num);
            fold(md.out().md_det, sizeof(zvivs_md_rect_t) * md.out().md_det_num);
            with_rects += md.out().md_det_num > 0;
        }
        EXPECT_GT(with_rects, 50);
        EXPECT_EQ(digest, c.digest)
            << c.w << "x" << c.h << " light " << c.light << std::hex << " digest 0x" << digest;
    }
}

// ViBe over the busy scene: its matching radius (30, 25 on thermal pictures), the sample swaps of
// its segmentation and the walks of its update all show in the digest.
TEST_F(MdTest, ViBeOutputsStayBitExact) {
    struct Case {
        int w, h;
        int32_t light;
        uint64_t digest;
    };
    const Case cases[] = {
        {100, 96, 1, 0x9141d4336d5bed48ull},
        {100, 96, 3, 0x3d7c58cb43d0c84bull},
        {101, 97, 1, 0x0defd2db184e7481ull},
    };
    for (const Case& c : cases) {
        const BusyScene r = runBusyScene(ZVIVS_MD_ALG_VIBE, c.w, c.h, c.light);
        EXPECT_GT(r.with_rects, 50);
        EXPECT_EQ(r.digest, c.digest)
            << c.w << "x" << c.h << " light " << c.light << std::hex << " digest 0x" << r.digest;
    }
}

}  // namespace
}  // namespace kvmotion::test
