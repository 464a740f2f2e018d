// The IDS plug-in's build of the model zoo: its 0..1024 rectangle conversions, region selection,
// time text, memory wrappers and log module, the OD per-frame entry and the motion-detection
// selection and merge of this build.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <set>
#include <thread>

#include <sys/time.h>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/zoo/AlgBase.h"
#include "plugins/common/zoo/CnnMd.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/DetUtils.h"
#include "plugins/common/zoo/MaskPolygon.h"
#include "plugins/common/zoo/ZooIds.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"
#include "plugins/common/zoo/src/OdHandle.h"
#include "plugins/common/zoo/test/SegModelTest.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

zvivs_rect_tag R(int a, int b, int c, int d) {
    return {{static_cast<int16_t>(a), static_cast<int16_t>(b)},
            {static_cast<int16_t>(c), static_cast<int16_t>(d)}};
}

bool same(const zvivs_rect_tag& a, const zvivs_rect_tag& b) {
    return a.ul.x == b.ul.x && a.ul.y == b.ul.y && a.lr.x == b.lr.x && a.lr.y == b.lr.y;
}

class Zoo_Ids : public ZooTest {};

// The process's time zone for the life of the object, then the one before it.
class ZoneFor {
public:
    explicit ZoneFor(const char* tz) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ZoneFor(const ZoneFor&) = delete;
    ZoneFor& operator=(const ZoneFor&) = delete;
    ~ZoneFor() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// One 320 x 180 picture with a box, as the per-frame entry takes it, and room for 100 objects.
struct V3Frame {
    V3Frame() : pic(nv12(320, 180, {{100, 60, 40, 40}})), objs(100) {
        ready = base_conver_picv1tov2(&pic->pic, &v2, 1) == 0;
        v2.byte_size = 536;
        in.pic_v2 = &v2;
        out.objects = objs.data();
    }
    std::unique_ptr<Picture> pic;
    zvivs_pic_v2_t v2{};
    zvivs_od_input_v2_t in{};
    std::vector<zvivs_od_object_t> objs;
    zvivs_od_output_v2_t out{};
    bool ready = false;
};

// The segmentation models of this build end after their post-processing: the package whose graph
// asks for the elevator step gives its instances as the network found them, every frame, instead
// of one door region folded from them.
class Zoo_IdsSegModel : public SegModelTest {};

TEST_F(Zoo_IdsSegModel, segmentationRunsNoBusinessStep) {
    balg_ox_model_t* m = load("yolo_seg_wide");
    ASSERT_NE(nullptr, m);
    for (int i = 0; i < 2; ++i) {
        zvivs_alg_os_output_t out{};
        ASSERT_EQ(0, frame(m, &out)) << i << m_log.text();
        ASSERT_EQ(2, out.num_instances) << i;
        EXPECT_EQ(5, out.instances[0].bold_type);
        EXPECT_EQ(0, out.instances[1].bold_type);
    }
}

TEST_F(Zoo_Ids, rectanglesConvertBetweenPixelsAndTheRelativeFrame) {
    struct Case {
        zvivs_rect_tag in;
        int w, h;
        bool toRelative;
        zvivs_rect_tag out;
    } const cases[] = {
        {R(0, 0, 1919, 1079), 1920, 1080, true, R(0, 0, 1023, 1023)},
        {R(960, 540, 1920, 1080), 1920, 1080, true, R(512, 512, 1024, 1024)},
        {R(-1, -1, 10, 10), 1000, 1000, true, R(-1, -1, 10, 10)},   // toward zero, not -2
        {R(100, 200, 300, 400), 0, 1024, true, R(0, 200, 0, 400)},  // width 0
        {R(512, 512, 1024, 1024), 1920, 1080, false, R(960, 540, 1920, 1080)},
        {R(-1, 0, 1, 1), 1000, 1000, false, R(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        zvivs_rect_tag out{};
        m_log.clear();
        const int32_t r = c.toRelative ? RectToRect1024(&c.in, c.w, c.h, &out)
                                       : Rect1024ToRect(&c.in, c.w, c.h, &out);
        EXPECT_EQ(0, r);
        EXPECT_TRUE(same(out, c.out))
            << out.ul.x << "," << out.ul.y << "," << out.lr.x << "," << out.lr.y;
        EXPECT_TRUE(m_log.has("rect[(")) << m_log.text();
    }
    // Without a source or a destination nothing is converted, and the answer is still 0.
    const zvivs_rect_tag in = R(10, 20, 30, 40);
    zvivs_rect_tag out = R(1, 2, 3, 4);
    EXPECT_EQ(0, RectToRect1024(nullptr, 1000, 1000, &out));
    EXPECT_EQ(0, RectToRect1024(&in, 1000, 1000, nullptr));
    EXPECT_EQ(0, Rect1024ToRect(nullptr, 1000, 1000, &out));
    EXPECT_EQ(0, Rect1024ToRect(&in, 1000, 1000, nullptr));
    EXPECT_TRUE(same(out, R(1, 2, 3, 4)));
}

TEST_F(Zoo_Ids, regionSelectionUsesRelativeUnitsAndTheFirstMatchingRegion) {
    zvivs_rect_tag invalid = R(600, 600, 500, 500), wide = R(0, 0, 1024, 512),
                   inner = R(256, 256, 768, 768), outOfRange = R(-100, 0, 2048, 512),
                   tall = R(0, 0, 512, 1024);
    zvivs_od_roi_rect_t regions[3] = {};
    const auto set = [&](int i, zvivs_rect_tag* r, int camera) {
        regions[i].num = 1;
        regions[i].rect = r;
        regions[i].camera_id = camera;
        regions[i].axis_type = 3;  // ignored by this build: always 1/1024 units
    };
    zvivs_od_roi_rects_t list{regions, 0, 0};
    zvivs_rect_tag out = R(1, 2, 3, 4);
    int32_t enable = 7;
    EXPECT_EQ(0, resert_roi_rect(&list, 1000, 1000, 0, &out, &enable));
    EXPECT_EQ(0, enable);
    EXPECT_TRUE(same(out, R(1, 2, 3, 4)));
    EXPECT_EQ(-15, resert_roi_rect(&list, 1000, 1000, 0, nullptr, &enable));
    EXPECT_EQ(-15, resert_roi_rect(&list, 1000, 1000, 0, &out, nullptr));
    EXPECT_FALSE(m_log.has("preprocess_roi"));

    struct Case {
        std::vector<std::pair<zvivs_rect_tag*, int>> regions;
        int camera;
        int enable;
        zvivs_rect_tag out;
    } const cases[] = {
        {{{&inner, -1}}, 5, 1, R(250, 250, 750, 750)},                // -1 matches any camera
        {{{&invalid, 2}, {&inner, 2}}, 2, 0, R(585, 585, 488, 488)},  // the first match wins
        {{{&wide, 0}}, 0, 0, R(0, 0, 1000, 500)},                     // lr.x == width: not enabled
        {{{&tall, 0}}, 0, 0, R(0, 0, 500, 1000)},                     // lr.y == height: neither
        {{{&inner, 3}}, 4, 0, R(1, 2, 3, 4)},                         // nothing matches
        {{{&outOfRange, 0}}, 0, 0, R(-97, 0, 2000, 500)},             // no range check
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.regions.size(); ++i)
            set(static_cast<int>(i), c.regions[i].first, c.regions[i].second);
        list.num = static_cast<int32_t>(c.regions.size());
        out = R(1, 2, 3, 4);
        m_log.clear();
        EXPECT_EQ(0, resert_roi_rect(&list, 1000, 1000, c.camera, &out, &enable));
        EXPECT_EQ(c.enable, enable);
        EXPECT_TRUE(same(out, c.out))
            << out.ul.x << "," << out.ul.y << "," << out.lr.x << "," << out.lr.y;
        char line[96];
        std::snprintf(line, sizeof line, "mode(preprocess_roi), enable(%d), rect[(%d, %d),(%d,%d)]",
                      c.enable, c.out.ul.x, c.out.ul.y, c.out.lr.x, c.out.lr.y);
        EXPECT_TRUE(m_log.has(line)) << m_log.text();
    }
}

TEST_F(Zoo_Ids, timeTextIsLocalTimeInABufferOfEachThread) {
    const std::string text = get_time_string();
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\.\d{3})")))
        << text;
    const char* mine = get_time_string();
    const char* theirs = nullptr;
    std::thread([&] { theirs = get_time_string(); }).join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(mine, get_time_string());
}

// The text is the calendar time of the call in the local zone, the month counted from 1: in a
// zone five hours east of UTC its hour is that zone's.
TEST_F(Zoo_Ids, timeTextIsTheLocalTimeOfTheCall) {
    ZoneFor zone("KVT-5");
    const time_t before = time(nullptr);
    const std::string text = get_time_string();
    const time_t after = time(nullptr);
    bool matched = false;
    for (time_t t = before; t <= after && !matched; ++t) {
        struct tm lt {};
        localtime_r(&t, &lt);
        char want[40];
        std::snprintf(want, sizeof want, "%04d-%02d-%02d %02d:%02d:%02d.", lt.tm_year + 1900,
                      lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
        matched = text.compare(0, std::strlen(want), want) == 0;
    }
    EXPECT_TRUE(matched) << text;
    // Its milliseconds and microseconds are those of the time of day read around the call (tried
    // again when a second boundary falls between the readings).
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timeval t0 {
        }, t1{};
        gettimeofday(&t0, nullptr);
        const std::string now = get_time_string();
        gettimeofday(&t1, nullptr);
        if (t0.tv_sec != t1.tv_sec) continue;
        ASSERT_GE(now.size(), 27u) << now;
        const long us =
            std::atol(now.substr(20, 3).c_str()) * 1000 + std::atol(now.substr(24, 3).c_str());
        EXPECT_GE(us, static_cast<long>(t0.tv_usec)) << now;
        EXPECT_LE(us, static_cast<long>(t1.tv_usec)) << now;
        break;
    }
}

TEST_F(Zoo_Ids, memoryWrappersHandOutZeroedBlocksOfTheHandle) {
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    void* sys = create_mem_handle_and_malloc(&h, "balg_ids_test", 64);
    ASSERT_NE(nullptr, sys);
    auto* p = static_cast<uint8_t*>(balg_ox_calloc(h, 4096));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(4096, std::count(p, p + 4096, 0));
    EXPECT_EQ(nullptr, balg_ox_calloc(h, 0));
    EXPECT_EQ(nullptr, balg_ox_calloc(h, -5));
    m_log.clear();
    EXPECT_EQ(0, balg_ox_free(h, p));
    EXPECT_FALSE(m_log.has("ZVIVS_SDK_Utils_Mem_FreeCpu")) << m_log.text();  // no failure line
    // A block the handle no longer holds is not freed: its refusal is the answer, with a line.
    m_log.clear();
    EXPECT_EQ(-1, balg_ox_free(h, p));
    EXPECT_TRUE(m_log.has("ZVIVS_SDK_Utils_Mem_FreeCpu(hndl, ptr) return error! code:-1"))
        << m_log.text();
    EXPECT_EQ(0, base_mem_destroy(h, sys));
}

TEST_F(Zoo_Ids, detectionUtilitiesLogUnderTheEventPluginModule) {
    EXPECT_STREQ("pelk_rejudge", BALG_COMMON_OD_MODULE);
    const int32_t saved = alg_log_set_level("pelk_rejudge", 4);
    const int32_t savedCommon = alg_log_set_level("_common-od", 0);
    const zvivs_rect_tag inverted = R(10, 0, 5, 5);
    EXPECT_EQ(-15, utils_zvivs_rect_area(&inverted));
    EXPECT_TRUE(m_log.has("(rect->lr.x >= rect->ul.x)")) << m_log.text();
    m_log.clear();
    alg_log_set_level("pelk_rejudge", 0);
    alg_log_set_level("_common-od", 4);
    EXPECT_EQ(-15, utils_zvivs_rect_area(&inverted));
    EXPECT_EQ("", m_log.text());
    alg_log_set_level("pelk_rejudge", saved);
    alg_log_set_level("_common-od", savedCommon);

    m_env.set("OUTPUT_DATA_CHECK_DIS", "1");
    balg_ox_model_t model;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, shit_output_data_check(&model));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("OUTPUT_DATA_CHECK_DIS=1\n"));
}

// With CLOSE_TRANSPOSE set, its line (in green on a terminal) and the graph keeps its output blobs
// untransposed; a graph that refuses the option fails the call with its line under the event
// plugins' module.
TEST_F(Zoo_Ids, closeTransposeSetsTheGraphOption) {
    m_env.set("CLOSE_TRANSPOSE", "1");
    zvop_graph_t g = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Graph_Create(&g, nntest::packagePath("hog_3516dv500_npu.nnx").c_str(),
                                       nntest::modelKey().c_str()));
    testing::internal::CaptureStdout();
    const int32_t r = shit_graph_set_opt(g);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, r);
    EXPECT_NE(std::string::npos, out.find("CLOSE_TRANSPOSE=1\n")) << out;
    const std::vector<int32_t>& opts = static_cast<ZVOP::NNX::IGraph*>(g)->options();
    EXPECT_NE(opts.end(),
              std::find(opts.begin(), opts.end(), ZVOP_NNX_GRAPH_OPT_SET_CLOSE_OUTBLOB_TRANSPOSE));
    EXPECT_EQ(0, ZVOP_NNX_Graph_Destroy(g));
    m_log.clear();
    testing::internal::CaptureStdout();
    EXPECT_NE(0, shit_graph_set_opt(nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(
        m_log.has("ZVOP_NNX_Graph_SetOpt(hGraph, ZVOP_NNX_GRAPH_OPT_SET_CLOSE_OUTBLOB_TRANSPOSE) "
                  "return error!"))
        << m_log.text();
}

TEST_F(Zoo_Ids, perFrameEntryChecksItsArgumentsAndRunsTheDetector) {
    auto rec = odRecord(modelDir());
    void* h = create(*rec);
    ASSERT_NE(nullptr, h);
    V3Frame frame;
    ASSERT_TRUE(frame.ready);
    zvivs_od_input_v2_t& in = frame.in;
    zvivs_od_output_v2_t& out = frame.out;
    m_log.clear();
    ASSERT_EQ(0, ZV_OD_ProcessV3(h, &in, &out, 1));
    EXPECT_TRUE(m_log.has("ZV_OD_IVS_CNN_ProcessV3 START(")) << m_log.text();
    EXPECT_TRUE(m_log.has("ZV_OD_IVS_CNN_ProcessV3 END("));
    EXPECT_GE(out.num, 1);

    struct Case {
        void* handle;
        zvivs_od_input_v2_t* in;
        zvivs_od_output_v2_t* out;
        int num;
        const char* text;
    } const cases[] = {
        {nullptr, &in, &out, 1, "ZV_OD_ProcessV3 pHandle is null"},
        {h, nullptr, &out, 1, "ZV_OD_ProcessV3 input is null"},
        {h, &in, nullptr, 1, "ZV_OD_ProcessV3 result is null"},
        {h, &in, &out, 0, "ZV_OD_ProcessV3 num is wrong"},
        {h, &in, &out, 33, "ZV_OD_ProcessV3 num is wrong"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        EXPECT_EQ(-15, ZV_OD_ProcessV3(c.handle, c.in, c.out, c.num)) << c.text;
        const std::string t = m_log.text();
        EXPECT_LT(t.find("ProcessV3 START("), t.find(c.text)) << t;
        EXPECT_NE(std::string::npos, t.find("ZV_OD_IVS_CNN_ProcessV3(pHandle, input, output, num)"))
            << t;
    }
    auto* handle = static_cast<p_od_handle*>(h);
    handle->magic_param = 7;
    m_log.clear();
    EXPECT_EQ(-15, ZV_OD_ProcessV3(h, &in, &out, 1));
    EXPECT_TRUE(m_log.has("maybe wrong handle or memory is trampled"));
    handle->magic_param = 0x140ED8;
}

// The inner entry answers for itself: 0 on a run with both guards whole and no failure line; a
// detection that fails and an end guard that was overwritten are reported by the two entries.
TEST_F(Zoo_Ids, perFrameEntryReportsAFailedDetectionAndATrampledEndGuard) {
    auto rec = odRecord(modelDir());
    void* h = create(*rec);
    ASSERT_NE(nullptr, h);
    V3Frame frame;
    ASSERT_TRUE(frame.ready);
    zvivs_od_input_v2_t& in = frame.in;
    zvivs_od_output_v2_t& out = frame.out;
    m_log.clear();
    EXPECT_EQ(0, ZV_OD_IVS_CNN_ProcessV3(h, &in, &out, 1));
    EXPECT_EQ(0, ZV_OD_ProcessV3(h, &in, &out, 1));
    EXPECT_FALSE(m_log.has("return error!")) << m_log.text();

    auto* handle = static_cast<p_od_handle*>(h);
    const uint32_t guard = handle->p_mem_check_magic[0];
    handle->p_mem_check_magic[0] = 7;
    m_log.clear();
    EXPECT_EQ(-15, ZV_OD_ProcessV3(h, &in, &out, 1));
    handle->p_mem_check_magic[0] = guard;
    std::string t = m_log.text();
    EXPECT_NE(std::string::npos, t.find("(p_od_handle->p_mem_check_magic[0] == 0x140ED8)")) << t;
    EXPECT_NE(std::string::npos, t.find("ZV_OD_IVS_CNN_ProcessV3 maybe memory is trampled")) << t;
    EXPECT_EQ(std::string::npos, t.find("ProcessV3 END(")) << t;

    in.pic_v2 = nullptr;  // nothing to detect on: the detector refuses the frame
    m_log.clear();
    const int32_t r = ZV_OD_ProcessV3(h, &in, &out, 1);
    EXPECT_LT(r, 0);
    t = m_log.text();
    EXPECT_NE(std::string::npos,
              t.find("balg_od_process(p_od_handle, input, result, num) return error! code:" +
                     std::to_string(r)))
        << t;
    EXPECT_NE(std::string::npos,
              t.find("ZV_OD_IVS_CNN_ProcessV3(pHandle, input, output, num) return error! code:" +
                     std::to_string(r)))
        << t;
    EXPECT_EQ(std::string::npos, t.find("ProcessV3 END(")) << t;
}

// The START line's counter of one call with num frames (the counter moves before any check).
int32_t counterAfter(LogCapture& log, int32_t num) {
    log.clear();
    ZV_OD_ProcessV3(nullptr, nullptr, nullptr, num);
    const std::string t = log.text();
    const size_t at = t.find("ProcessV3 START(");
    return at == std::string::npos ? -1 : std::atoi(t.c_str() + at + 16);
}

TEST_F(Zoo_Ids, processCounterRestartsInsteadOfPassingItsLimit) {
    constexpr int32_t kLimit = 0x40000000;
    int32_t c = counterAfter(m_log, 0);
    ASSERT_GE(c, 0);
    if (c > kLimit - 24) c = counterAfter(m_log, 32);  // already past the starting point: restart
    // Climb to 1073741800 with the log off (the counter is the module's, shared by every handle).
    const int32_t saved = alg_log_set_level(BALG_OD_MODULE, 0);
    while (c < kLimit - 24 - 32) {
        ZV_OD_ProcessV3(nullptr, nullptr, nullptr, 32);
        c += 32;
    }
    alg_log_set_level(BALG_OD_MODULE, saved);
    while (c < kLimit - 24) c = counterAfter(m_log, std::min(32, kLimit - 24 - c));
    ASSERT_EQ(kLimit - 24, c);
    EXPECT_EQ(kLimit, counterAfter(m_log, 24));  // reaching the limit is allowed
    EXPECT_EQ(0, counterAfter(m_log, 30));       // passing it restarts at 0
    EXPECT_TRUE(m_log.has("ZV_OD_ProcessV3 pHandle is null"));
}

TEST_F(Zoo_Ids, maskContoursFollowTheMaskWithoutClosingItsGaps) {
    // Two discs 2 pixels apart (4 in the doubled mask): closing would join them into one outline;
    // this build keeps the larger disc alone.
    zvivs_platform_config_t cfg{};
    cfg.byte_size = sizeof cfg;
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &cfg;
    ZVIVS_ALG_UTILS_HANDLE utils = nullptr;
    ASSERT_EQ(0, ZVIVS_ALG_Utils_Create(&utils, &prm));
    balg_mask_polygon_state_t state{};
    ASSERT_EQ(0, mask_polygon_state_create(&state, 160, 160, utils));
    std::vector<float> mask(160 * 160, -1.0f);
    const int discs[2][3] = {{50, 80, 25}, {98, 80, 20}};
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            for (const auto& d : discs)
                if ((x - d[0]) * (x - d[0]) + (y - d[1]) * (y - d[1]) <= d[2] * d[2])
                    mask[y * 160 + x] = 1.0f;
    const zvivs_alg_polygon_t p = closing_morphology_delete_vertex(&state, mask.data(), 160, 160,
                                                                   R(0, 0, 160, 160), 160, 160, 0);
    ASSERT_GT(p.point_num, 2u);
    for (uint32_t i = 0; i < p.point_num; ++i) EXPECT_LE(p.points[i].x, 78) << i;
    mask_polygon_state_destroy(&state);
    ZVIVS_ALG_Utils_Destroy(utils);
}

class Zoo_IdsCnnMd : public ZooTest {
protected:
    balg_ox_param_t param(int channels, int func = 8) {
        balg_ox_param_t p{};
        p.func_type = func;
        p.sub_func_type = 18;
        p.channels = channels;
        p.batch_size = 4;
        p.max_obj_num = 100;
        p.plat_config.byte_size = sizeof p.plat_config;
        p.plat_config.platform_type = 75;
        std::snprintf(p.p_model_path, sizeof p.p_model_path, "%s", modelDir().c_str());
        return p;
    }
};

TEST_F(Zoo_IdsCnnMd, selectionTakesTheIvsFunctionAndAtMostFiveChannels) {
    struct Case {
        int func, channels;
        int32_t result, num;
        const char* text;
    } const cases[] = {
        {8, 6, -15, -1, "0 < cnnmd max channels must <= 5"},
        {8, 0, -15, -1, "0 < cnnmd max channels must <= 5"},
        {11, 1, -15, 0,
         "select_smd_func_od_model p_nnx_param->func_type not ZVIVS_ALG_FUNC_TYPE_IVS"},
        {26, 1, -2, 0, "func_type:26 unsupported"},
    };
    for (const Case& c : cases) {
        balg_ox_param_t p = param(c.channels, c.func);
        balg_ox_models_t m;
        m_log.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, cnnmd_select_model(&p, &m)) << c.func << "/" << c.channels;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.num, m.num);
        EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
    }

    balg_ox_param_t p = param(3);
    p.plat_config.device[1] = 4;
    balg_ox_models_t m;
    for (int i = 0; i < 3; ++i) m.p_model_channelID_record[i] = 7;  // bound before
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, cnnmd_select_model(&p, &m));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(3, m.num);
    // No camera is bound to a newly selected model.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(-1, m.p_model_channelID_record[i]) << i;
    EXPECT_EQ(1u, p.plat_config.device[1]);  // one batch whatever was asked
    for (int i = 0; i < 3; ++i) EXPECT_EQ(modelPath("os-cnn-md"), m.pp_model_path[i]) << i;
    EXPECT_TRUE(m_log.has("os model only support choose 1 batch model"));

    // With a prefix only the first model gets a path.
    m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "os-cnn-md");
    balg_ox_models_t prefixed;
    p = param(3);
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, cnnmd_select_model(&p, &prefixed));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(3, prefixed.num);
    EXPECT_EQ(modelPath("os-cnn-md"), prefixed.pp_model_path[0]);
    EXPECT_STREQ("", prefixed.pp_model_path[1]);
    EXPECT_STREQ("", prefixed.pp_model_path[2]);
}

// A model path that cannot be made fails the selection with its own line, with or without a
// prefix; a path that can be made writes no failure line.
TEST_F(Zoo_IdsCnnMd, selectionReportsAModelPathThatCannotBeMade) {
    struct Case {
        const char* prefix;  // nullptr: the built-in name
        uint32_t platform;
        bool fails;
        const char* text;
    } const cases[] = {
        {"os-cnn-md", 999, true, "[BALG_OX]FUNC CALL ZVOP_NNX_Utils_GetModelPath("},
        {nullptr, 999, true, "(zvop_char_t*)\"os-cnn-md\", model_path, len, "},
        {"os-cnn-md", 75, false, nullptr},
        {nullptr, 75, false, nullptr},
    };
    for (const Case& c : cases) {
        if (c.prefix) {
            m_env.set("BLAG_OD_MODEL_PREFIX_NAME", c.prefix);
        } else {
            m_env.unset("BLAG_OD_MODEL_PREFIX_NAME");
        }
        balg_ox_param_t p = param(2);
        p.plat_config.platform_type = c.platform;
        balg_ox_models_t m;
        m_log.clear();
        testing::internal::CaptureStdout();
        const int32_t r = cnnmd_select_model(&p, &m);
        testing::internal::GetCapturedStdout();
        const std::string t = m_log.text();
        SCOPED_TRACE(t);
        if (c.fails) {
            EXPECT_LT(r, 0) << c.platform;
            EXPECT_NE(std::string::npos, t.find(c.text));
            EXPECT_NE(std::string::npos, t.find("code:" + std::to_string(r)));
        } else {
            EXPECT_EQ(0, r);
            EXPECT_EQ(std::string::npos, t.find("return error"));
        }
    }
}

// The overlap is the intersection over the union: a small detection of another class inside a
// large motion area overlaps it by less than the tolerance, so the motion area still joins.
TEST_F(Zoo_IdsCnnMd, motionOverlappingByLessThanTheToleranceJoins) {
    const balg_ox_param_t p = param(1);
    zvivs_od_object_t det_objs[3] = {}, motion_objs[1] = {};
    zvivs_od_output_v2_t det{}, motion{};
    det.objects = det_objs;
    motion.objects = motion_objs;
    det_objs[0].rect = R(100, 100, 102, 102);  // 4 pixels
    det_objs[0].bold_type = 2;
    det.num = 1;
    motion_objs[0].rect = R(0, 0, 3000, 3000);  // IoU 4 / 9e6
    motion_objs[0].bold_type = 3;
    motion.num = 1;
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 3));
    ASSERT_EQ(2, det.num);
    EXPECT_EQ(3, det_objs[1].bold_type);
    // A larger share of the detection's area is an overlap that keeps the motion area out.
    motion_objs[0].rect = R(0, 0, 200, 200);
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 3));
    EXPECT_EQ(2, det.num);
}

// Motion areas are compared with the detections present when the merge starts, not with the
// motion areas it appended: two overlapping areas both join an empty list, up to its limit.
TEST_F(Zoo_IdsCnnMd, motionAreasAreNotComparedWithEachOther) {
    const balg_ox_param_t p = param(1);
    zvivs_od_object_t det_objs[2] = {}, motion_objs[3] = {};
    zvivs_od_output_v2_t det{}, motion{};
    det.objects = det_objs;
    motion.objects = motion_objs;
    motion_objs[0].rect = R(0, 0, 20, 20);
    motion_objs[1].rect = R(10, 10, 30, 30);
    motion_objs[2].rect = R(40, 40, 50, 50);
    for (auto& o : motion_objs) o.bold_type = 3;
    motion.num = 3;
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 2));
    ASSERT_EQ(2, det.num);
    EXPECT_TRUE(same(R(10, 10, 30, 30), det_objs[1].rect));
}

TEST_F(Zoo_IdsCnnMd, motionOverAPersonClassBecomesAPersonInEveryScene) {
    const balg_ox_param_t p = param(1);  // not a climbing scene
    zvivs_od_object_t det_objs[4] = {}, motion_objs[2] = {};
    zvivs_od_output_v2_t det{}, motion{};
    det.objects = det_objs;
    motion.objects = motion_objs;
    det_objs[0].rect = R(0, 0, 10, 10);
    det_objs[0].bold_type = 1;
    det_objs[0].sub_type = 2;
    det.num = 1;
    motion_objs[0].rect = R(5, 5, 15, 15);
    motion_objs[0].bold_type = 3;
    motion_objs[0].sub_type = 4;
    motion.num = 1;
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 4));
    ASSERT_EQ(2, det.num);
    EXPECT_EQ(1, det_objs[1].bold_type);
    EXPECT_EQ(0, det_objs[1].sub_type);
    // Person sub types 1 to 3 take the motion in; sub type 4 ends the scan like another class.
    for (const int32_t sub : {1, 3, 4}) {
        SCOPED_TRACE(sub);
        det_objs[0].sub_type = sub;
        det.num = 1;
        ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 4));
        EXPECT_EQ(sub == 4 ? 1 : 2, det.num);
    }
    det_objs[0].sub_type = 2;
    det.num = 2;

    // An overlap with another class ends the scan: dropped, though a fitting person comes later.
    det_objs[0] = zvivs_od_object_t{};
    det_objs[0].rect = R(0, 0, 10, 10);
    det_objs[0].bold_type = 2;
    det_objs[1] = zvivs_od_object_t{};
    det_objs[1].rect = R(0, 0, 12, 12);
    det_objs[1].bold_type = 1;
    det_objs[1].sub_type = 1;
    det.num = 2;
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 4));
    EXPECT_EQ(2, det.num);

    // Full detection results take nothing more.
    motion_objs[0].rect = R(50, 50, 60, 60);
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 2));
    EXPECT_EQ(2, det.num);
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 3));
    EXPECT_EQ(3, det.num);
}

}  // namespace
