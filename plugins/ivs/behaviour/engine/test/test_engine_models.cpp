// The model-based auxiliary sub-modules over the model zoo's test packages: attribute features of
// alarm objects, the classification modules before and after the rules, the own gallery, and the
// wrapper creating and releasing them together.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/zoo/AlgBase.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_models.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_oc_utils.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"

namespace {

std::string modelDir() {
    return KV_ZOO_TEST_MODELS_DIR;
}

// A 64 x 64 NV12 picture of grey 128 with a bright box.
struct Picture {
    zvivs_pic_t pic{};
    std::vector<uint8_t> data;
};
struct Box {
    int x, y, w, h;
};
std::unique_ptr<Picture> nv12(int width, int height, const std::vector<Box>& boxes) {
    auto p = std::make_unique<Picture>();
    p->data.assign(static_cast<size_t>(width) * height * 3 / 2, 128);
    for (const Box& b : boxes)
        for (int y = b.y; y < b.y + b.h && y < height; ++y)
            for (int x = b.x; x < b.x + b.w && x < width; ++x)
                p->data[static_cast<size_t>(y) * width + x] = 255;
    zvivs_pic_t& pic = p->pic;
    pic.image_info.width = width;
    pic.image_info.height = height;
    pic.image_info.stride = width;
    pic.image_info.color_space = ZVIVS_COLORSPACE_NV12;
    pic.image_info.uv_stride = width;
    pic.buffer_addr1.addr1 = p->data.data();
    pic.buffer_addr1.addr2 = p->data.data() + static_cast<size_t>(width) * height;
    return p;
}

// The framework set up as the plug-in's bring-up does, with the classification key of this
// build's test packages.
class OcTest : public nntest::NnTest {
protected:
    void SetUp() override {
        NnTest::SetUp();
        ASSERT_EQ(0, ZVIVS_ImgProc_RegisterUnitOps());
        ASSERT_EQ(0, ZVIVS_Kernels_RegisterUnitOps());
        ZVIVS_Convert_RegisterUnitOps();
        ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_OC, nntest::modelKey().c_str()));
        m_env.unset("BLAG_OC_MODEL_PREFIX_NAME");
        m_env.unset("NNX_COMMON_RULE_ATTR_PRINT");
        for (size_t i = 0; i < kModules.size(); ++i)
            m_levels[i] = alg_log_set_level(kModules[i], 3);
    }
    void TearDown() override {
        for (size_t i = 0; i < kModules.size(); ++i) alg_log_set_level(kModules[i], m_levels[i]);
        balg_ox_clear_loaded_models();
        balg_ox_set_model_key(BALG_KEY_OC, nullptr);
        NnTest::TearDown();
    }
    // Errors and warnings of the modules reach the captured log.
    const std::vector<const char*> kModules = {
        "balg_ox",        "balg_oc",           "balg_cbir",
        ATTR_MODULE_NAME, DBSELF_MODULE_NAME,  RMOC_MODULE_NAME,
        SDOC_MODULE_NAME, COMATTR_MODULE_NAME, "balg_tba_3rd"};
    int32_t m_levels[9] = {};
};

constexpr uint32_t kMove = 0x10049, kRegion = 0x10002;

// One frame: the picture (bright box at 8..32 of 64 x 64), its alerts and their objects.
struct Frame {
    std::unique_ptr<Picture> pic;
    std::vector<uint8_t> pic_v2_area = std::vector<uint8_t>(1024);
    zvivs_pic_v2_t* pic_v2 = nullptr;
    tba_input_store_t in{};
    std::vector<zvivs_pub_obj_info_t> objs;
    std::vector<zvivs_iaa_func_head_t> funcs;
    std::vector<zvivs_alert_info_t> alerts;
    zvivs_alg_tba_output_t result{};
    tba_output_store_t out{};

    explicit Frame(size_t n) : objs(n), funcs(n), alerts(n) {
        pic = nv12(64, 64, {Box{8, 8, 24, 24}});
        pic_v2 = reinterpret_cast<zvivs_pic_v2_t*>(pic_v2_area.data());
        base_conver_picv1tov2(&pic->pic, pic_v2, 1);
        in.pic_v2 = pic_v2;
        result.alert_info_ptr = alerts.data();
        out.result = &result;
    }
    // Alert i: one object of `type` at the 1024-space rectangle, raised by a rule of `func`.
    void alert(size_t i, uint32_t func, int type, uint32_t id, int l, int t, int r, int b) {
        zvivs_pub_obj_info_t& o = objs[i];
        o = {};
        o.byte_size = 216;
        o.id = id;
        o.type = type;
        o.conf = 80;
        o.rect[0] = static_cast<int16_t>(l);
        o.rect[1] = static_cast<int16_t>(t);
        o.rect[2] = static_cast<int16_t>(r);
        o.rect[3] = static_cast<int16_t>(b);
        funcs[i] = {};
        funcs[i].func_type = func;
        zvivs_alert_info_t& a = alerts[i];
        a = {};
        a.alarm = 1;
        a.obj_nr = 1;
        a.obj_info[0] = &o;
        a.function_nr = 1;
        a.function_info_ptr[0] = &funcs[i];
        result.alert_nr = static_cast<int32_t>(i + 1);
    }
};

class EngineModels : public OcTest {
protected:
    void SetUp() override {
        OcTest::SetUp();
        std::memset(&param, 0, sizeof param);
        param.byte_size = sizeof param;
        param.basic_param.func_type = 8;
        param.basic_param.sub_func_type = 1;
        zvivs_platform_config_t plat{};
        plat.byte_size = sizeof plat;
        plat.platform_type = 75;
        plat.device[1] = 4;
        std::memcpy(param.basic_param.platform_config, &plat, sizeof plat);
        param.basic_param.video_info.image.width = 64;
        param.basic_param.video_info.image.height = 64;
        param.cap_param.max_alarm_num = 8;
        dir = modelDir();
        param.p_src_path = dir.c_str();
    }
    template <class F>
    int32_t quiet(F f) {
        testing::internal::CaptureStdout();
        const int32_t r = f();
        testing::internal::GetCapturedStdout();
        return r;
    }
    tba_param_t param;
    std::string dir;
};

const balg_attr_feature_t* attachment(const zvivs_pub_obj_info_t& o) {
    for (int32_t i = 0; i < o.attr_num; ++i) {
        const auto* a = reinterpret_cast<const balg_attr_feature_t*>(o.attr_data[i]);
        if (a && a->kind == BALG_ATTR_KIND) return a;
    }
    return nullptr;
}

TEST_F(EngineModels, attributeFeaturesOfMotionAlarmsOnce) {
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_attr_create(&h, &param); })) << m_log.text();
    Frame f(4);
    f.alert(0, kMove, 1, 11, 160, 160, 480, 480);    // person of a motion alarm
    f.alert(1, kRegion, 1, 12, 160, 160, 480, 480);  // region rule: not described
    f.alert(2, kMove, 2, 13, 640, 640, 960, 960);    // vehicle
    f.alert(3, kMove, 8, 14, 640, 640, 960, 960);    // neither kind
    f.objs[2].sub_type = 5;
    ASSERT_EQ(0, quiet([&] { return balg_tba_attr_process(h, &f.in, &f.out); }));
    const balg_attr_feature_t* person = attachment(f.objs[0]);
    ASSERT_NE(nullptr, person);
    EXPECT_EQ(128u, person->byte_size);
    EXPECT_EQ(1, person->obj_type);
    EXPECT_EQ(1024, person->feat_len);
    EXPECT_EQ(0, std::memcmp(person->head, "V1.2.3.240101", 13));
    const auto* rec = reinterpret_cast<const cbir_feat_record_t*>(person->feat_data);
    EXPECT_EQ(119, rec->head.type);
    EXPECT_EQ(1, rec->head.mode);
    EXPECT_EQ(128, rec->feat_channel);
    EXPECT_EQ(nullptr, attachment(f.objs[1]));
    const balg_attr_feature_t* vehicle = attachment(f.objs[2]);
    ASSERT_NE(nullptr, vehicle);
    EXPECT_EQ(44u, vehicle->kind);
    EXPECT_EQ(2, vehicle->obj_type);
    EXPECT_EQ(5, vehicle->sub_type);
    const int16_t box[4] = {640, 640, 960, 960};
    EXPECT_EQ(0, std::memcmp(box, vehicle->rect, sizeof box));
    EXPECT_EQ(0, f.objs[3].attr_num);
    // The next frame passes the described ids over.
    for (auto& o : f.objs) o.attr_num = 0;
    ASSERT_EQ(0, quiet([&] { return balg_tba_attr_process(h, &f.in, &f.out); }));
    EXPECT_EQ(0, f.objs[0].attr_num);
    EXPECT_EQ(0, f.objs[2].attr_num);
    EXPECT_EQ(-2, balg_tba_attr_control(nullptr, 1536, nullptr));
    EXPECT_EQ(-15, balg_tba_attr_process(nullptr, &f.in, &f.out));
    EXPECT_EQ(0, quiet([&] { return balg_tba_attr_destroy(h); }));
}

// At most 50 objects are described in one frame; the ring remembers the last 100 described ids, so
// the 101st pushes out the first, which is then described again, while the third is still known.
TEST_F(EngineModels, attributeFeaturesFiftyAFrameAndARingOfAHundred) {
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_attr_create(&h, &param); })) << m_log.text();
    const auto describe = [&](std::vector<uint32_t> ids) {
        Frame f(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) f.alert(i, kMove, 1, ids[i], 160, 160, 480, 480);
        EXPECT_EQ(0, quiet([&] { return balg_tba_attr_process(h, &f.in, &f.out); }));
        std::vector<int32_t> attached;
        for (const auto& o : f.objs) attached.push_back(o.attr_num);
        return attached;
    };
    std::vector<uint32_t> first(51);
    for (uint32_t i = 0; i < 51; ++i) first[i] = 1000 + i;
    std::vector<int32_t> got = describe(first);
    EXPECT_EQ(std::vector<int32_t>(50, 1), std::vector<int32_t>(got.begin(), got.begin() + 50));
    EXPECT_EQ(0, got[50]);  // the 51st of the frame
    std::vector<uint32_t> second(50);
    for (uint32_t i = 0; i < 50; ++i) second[i] = 2000 + i;
    EXPECT_EQ(std::vector<int32_t>(50, 1), describe(second));
    EXPECT_EQ(std::vector<int32_t>{1}, describe({3000}));
    EXPECT_EQ((std::vector<int32_t>{1, 0}), describe({1000, 1002}));  // 1000 takes the slot of 1001
    EXPECT_EQ(0, quiet([&] { return balg_tba_attr_destroy(h); }));
}

// Without its model the attribute module is not made: its create answers the failure and hands
// back no handle.
TEST_F(EngineModels, attributeModuleWithoutItsModelIsNotMade) {
    const std::string missing = dir + "/no-such-model-directory";
    param.p_src_path = missing.c_str();
    void* h = &param;  // any earlier value is replaced
    EXPECT_GT(0, quiet([&] { return balg_tba_attr_create(&h, &param); }));
    EXPECT_EQ(nullptr, h);
}

namespace {

zvivs_alg_debug_func_t g_attrConsole = nullptr;
int32_t keepAttrConsole(void* reg) {
    const auto* r = static_cast<const balg_rule_callback_t*>(reg);
    if (std::string(r->name) == ATTR_MODULE_NAME) g_attrConsole = r->func;
    return 0;
}

}  // namespace

// The attribute module's console: its words, answers and switches.
TEST_F(EngineModels, attributeConsoleWords) {
    zvivs_alg_debugcmd_reg_t reg{};
    reg.byte_size = sizeof reg;
    reg.cbFunc = keepAttrConsole;
    g_attrConsole = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_attr_control(nullptr, 8, &reg); }));
    ASSERT_NE(nullptr, g_attrConsole);
    const auto console = [](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        return g_attrConsole(static_cast<int32_t>(argv.size()), argv.data());
    };
    const int32_t level = alg_log_get_level(ATTR_MODULE_NAME);
    struct Case {
        std::vector<std::string> words;
        int32_t ret;
        const char* printed;
    } cases[] = {
        {{"alg"}, -2, "debug cmd argc must >2"},
        {{"alg", "help"}, 0, "[cmd_help]balg_tba_attr support env"},
        {{"alg", "loglevel"}, -2, "[logger_help]eg:"},
        {{"alg", "loglevel", "7"}, -2, "[loglevel]invalid loglevel 7"},
        {{"alg", "loglevel", "4"}, 0, "[loglevel][balg_tba_attr]set loglevel:4"},
        {{"alg", "env"}, 0, "NNX_COMMON_RULE_ATTR_PRINT"},
        {{"alg", "output", "2"}, 0, "[output][balg_tba_attr]output_switch:2"},
        {{"alg", "time"}, -2, "[time_help]eg:"},
        {{"alg", "cmd", "0"}, 0, "[cmd]eg:"},
        {{"alg", "nonsense"}, -2, "[cmd_help]eg: echo ivs_0 alg balg_tba_attr time 1/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        testing::internal::CaptureStdout();
        const int32_t r = console(c.words);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.ret, r);
        EXPECT_NE(std::string::npos, out.find(c.printed)) << out;
    }
    EXPECT_EQ(4, alg_log_get_level(ATTR_MODULE_NAME));
    alg_log_set_level(ATTR_MODULE_NAME, level);

    // Print flag 1 prints the head lines of each described object, 2 its head table.
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_attr_create(&h, &param); }));
    for (const int32_t flag : {1, 2}) {
        SCOPED_TRACE(flag);
        ASSERT_EQ(0, quiet([&] { return console({"alg", "output", std::to_string(flag)}); }));
        Frame f(1);
        f.alert(0, kMove, 1, 20 + flag, 160, 160, 480, 480);
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, balg_tba_attr_process(h, &f.in, &f.out));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(flag == 1,
                  out.find("[head] obj_id: " + std::to_string(20 + flag)) != std::string::npos)
            << out;
        EXPECT_EQ(flag == 2, out.find("[head]\tbyte_size") != std::string::npos) << out;
        EXPECT_NE(std::string::npos, out.find("[attr] feature_version:"));
    }
    ASSERT_EQ(0, quiet([&] { return console({"alg", "cmd", "0"}); }));
    EXPECT_EQ(0, quiet([&] { return balg_tba_attr_destroy(h); }));
}

TEST_F(EngineModels, recentIdRingAndTheFilter) {
    int32_t ring[100] = {};
    zvivs_pub_obj_info_t o{};
    o.type = 1;
    o.id = 5;
    EXPECT_EQ(0, balg_rule_attr(&o, ring, kMove));
    EXPECT_EQ(1, balg_rule_attr(&o, ring, kRegion));
    o.id = 0;  // a zero id is in a fresh ring
    EXPECT_EQ(1, balg_rule_attr(&o, ring, kMove));
    o.id = 5;
    o.type = 8;
    EXPECT_EQ(1, balg_rule_attr(&o, ring, kMove));
    o.type = 2;
    EXPECT_EQ(0, balg_rule_attr(&o, ring, kMove));
    ring[99] = 5;  // the ring's last slot counts too
    EXPECT_EQ(1, balg_rule_attr(&o, ring, kMove));
}

TEST_F(EngineModels, sdocGivesVehiclesTheModelsSubType) {
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_sdoc_create(&h, &param); }));
    Frame f(3);
    f.alert(0, kMove, 2, 21, 640, 640, 960, 960);  // grey: class 1 (type 2, sub type 9)
    f.alert(1, kMove, 2, 22, 640, 640, 960, 960);
    f.objs[1].sub_type = 4;                        // already set: left alone
    f.alert(2, kMove, 1, 23, 640, 640, 960, 960);  // a person: left alone
    ASSERT_EQ(0, quiet([&] { return balg_tba_sdoc_process(h, &f.in, &f.out); }));
    EXPECT_EQ(9, f.objs[0].sub_type);
    EXPECT_EQ(4, f.objs[1].sub_type);
    EXPECT_EQ(0, f.objs[2].sub_type);
    // A type-24 object is taken to the model as well: without a picture its classification
    // fails and ends the step, while a person's object never reaches the model.
    Frame g(1);
    g.in.pic_v2 = nullptr;
    g.alert(0, kMove, 1, 24, 640, 640, 960, 960);
    EXPECT_EQ(0, quiet([&] { return balg_tba_sdoc_process(h, &g.in, &g.out); }));
    g.alert(0, kMove, 24, 25, 640, 640, 960, 960);
    EXPECT_EQ(-15, quiet([&] { return balg_tba_sdoc_process(h, &g.in, &g.out); }));
    // With its picture it is classified against type code 14, which the model has no class of:
    // it keeps sub type 0.
    g.in.pic_v2 = g.pic_v2;
    ASSERT_EQ(0, quiet([&] { return balg_tba_sdoc_process(h, &g.in, &g.out); }));
    EXPECT_EQ(0, g.objs[0].sub_type);
    EXPECT_EQ(0, quiet([&] { return balg_tba_sdoc_destroy(h); }));
}

TEST_F(EngineModels, rmocChoosesOneObjectAndKeepsStatistics) {
    param.custom_param.priority_mode = 2;
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_rmoc_create(&h, &param); }));
    Frame f(0);
    std::vector<tba_mot_obj> objs(3);
    for (size_t i = 0; i < objs.size(); ++i) {
        tba_mot_obj& o = objs[i];
        std::memset(&o, 0, sizeof o);
        o.id = static_cast<int32_t>(30 + i);
        o.base_info.rect = {{10, 10}, {40, 40}};
        o.attr_info.rm_priority = 3;
    }
    objs[0].statistics_info.oc_statistics.oc_count = 4;
    objs[1].statistics_info.oc_statistics.oc_count = 2;
    objs[1].statistics_info.oc_statistics.credible_oc = 1;
    objs[2].base_info.rect = {{10, 10}, {25, 26}};  // 15 x 16: too small
    objs[2].statistics_info.oc_statistics.oc_count = 0;
    f.in.p_tba_obj = objs.data();
    f.in.max_obj_num = 3;
    f.in.tba_obj_nr = 3;
    EXPECT_EQ(1, rmoc_choice_filter(&objs[2], &param));
    ASSERT_EQ(0, quiet([&] { return balg_tba_rmoc_process(h, &f.in); }));
    const balg_oc_statistics_t& s = objs[1].statistics_info.oc_statistics;
    EXPECT_EQ(3, s.oc_count);
    EXPECT_EQ(4, objs[0].statistics_info.oc_statistics.oc_count);
    EXPECT_EQ(2, s.oc_num);       // the model's first group: two classes
    EXPECT_EQ(0, s.credible_oc);  // scores outside 0..1 clear an earlier credible type
    // The slot behind the live objects holds a removed object's record: it is never chosen.
    objs[2].base_info.rect = {{10, 10}, {40, 40}};
    objs[2].attr_info.rm_priority = 9;
    f.in.tba_obj_nr = 2;
    ASSERT_EQ(0, quiet([&] { return balg_tba_rmoc_process(h, &f.in); }));
    EXPECT_EQ(0, objs[2].statistics_info.oc_statistics.oc_count);
    EXPECT_EQ(4, objs[1].statistics_info.oc_statistics.oc_count);  // the less classified one
    EXPECT_EQ(0, quiet([&] { return balg_tba_rmoc_destroy(h); }));
}

// The statistics of one classification: means over the last five, the credible type from the
// fourth sure output on (a mean above 0.99), cleared by an output outside 0...1.
TEST(BalgClassStatistics, runningMeansAndTheCredibleType) {
    zvivs_alg_oc_attr_t attr{};
    attr.class_num = 2;
    attr.out_type[0] = 1;
    attr.out_sub_type[0] = 3;
    attr.out_type[1] = 2;
    attr.out_sub_type[1] = 7;
    zvivs_alg_oc_output_obj_t out{};
    out.attr_num = 1;
    out.attr = &attr;
    balg_oc_statistics_t s{};
    const auto classify = [&](float a, float b) {
        attr.out_conf[0] = a;
        attr.out_conf[1] = b;
        return update_oc_statistcs_info(&out, &s);
    };
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(0, classify(0.2f, 0.995f));
        EXPECT_EQ(0, s.credible_oc) << i;  // sure, but not yet often enough
    }
    ASSERT_EQ(0, classify(0.2f, 0.995f));
    EXPECT_EQ(1, s.credible_oc);
    EXPECT_EQ(2, s.credible_type);
    EXPECT_EQ(7, s.credible_sub_type);
    EXPECT_EQ(2, s.oc_num);
    EXPECT_FLOAT_EQ(0.2f, s.oc_score[0]);
    // a mean of exactly 0.99 is not above it: the credible fields stay as they are
    balg_oc_statistics_t edge{};
    edge.oc_count = 10;
    edge.oc_score[1] = 0.99f;
    s = edge;
    ASSERT_EQ(0, classify(0.0f, 0.99f));
    EXPECT_EQ(0, s.credible_oc);
    // from the fifth classification on a new confidence weighs one fifth
    s = balg_oc_statistics_t{};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(0, classify(0.5f, 0.5f));
    ASSERT_EQ(0, classify(1.0f, 0.5f));
    EXPECT_FLOAT_EQ(0.5f * 4.0f / 5.0f + 1.0f / 5.0f, s.oc_score[0]);
    // equal means: the earlier class is the best
    s = balg_oc_statistics_t{};
    s.oc_count = 4;
    s.oc_score[0] = s.oc_score[1] = 0.999f;
    ASSERT_EQ(0, classify(0.999f, 0.999f));
    EXPECT_EQ(1, s.credible_type);
    // one output outside 0...1 clears it
    ASSERT_EQ(0, classify(1.2f, 0.5f));
    EXPECT_EQ(0, s.credible_oc);
}

// Which tracked objects the classification may take: big enough, clear of the border in the
// scenes of function 8, of type 2 in its sub-function 7, and not lost.
TEST_F(EngineModels, rmocChoiceFilterSkipsSmallBorderWrongTypeAndLostObjects) {
    param.basic_param.video_info.image.width = 1000;
    param.basic_param.video_info.image.height = 800;  // margin: 0.015 x 800 = 12
    const struct {
        int32_t func, sub;
        int16_t l, t, r, b;
        int32_t type, state, skipped;
    } cases[] = {
        {8, 0, 100, 100, 200, 200, 2, 0, 0},
        {8, 0, 100, 100, 115, 116, 2, 0, 1},  // 15 x 16 = 240 pixels
        {8, 0, 100, 100, 356, 101, 2, 0, 1},  // 256 x 1: still small
        {8, 0, 100, 100, 357, 101, 2, 0, 0},  // 257 x 1: big enough
        {8, 0, 11, 100, 200, 200, 2, 0, 1},   // left within the margin
        {8, 0, 12, 100, 200, 200, 2, 0, 0},
        {8, 0, 100, 11, 200, 200, 2, 0, 1},   // top within the margin
        {8, 0, 100, 100, 989, 200, 2, 0, 1},  // right beyond 1000 - 12
        {8, 0, 100, 100, 988, 788, 2, 0, 0},
        {8, 0, 100, 100, 200, 789, 2, 0, 1},  // bottom beyond 800 - 12
        {5, 0, 0, 0, 200, 200, 2, 0, 0},      // other functions keep no margin
        {8, 7, 0, 0, 200, 200, 2, 0, 0},      // nor sub-function 7, which wants type 2
        {8, 7, 100, 100, 200, 200, 1, 0, 1},
        {5, 7, 100, 100, 200, 200, 1, 0, 0},
        {8, 0, 100, 100, 200, 200, 2, 2, 0},
        {8, 0, 100, 100, 200, 200, 2, 3, 1},  // lost
    };
    for (const auto& c : cases) {
        param.basic_param.func_type = c.func;
        param.basic_param.sub_func_type = c.sub;
        tba_mot_obj o;
        std::memset(&o, 0, sizeof o);
        o.base_info.rect = {{c.l, c.t}, {c.r, c.b}};
        o.base_info.obj_type = c.type;
        o.base_info.state = c.state;
        EXPECT_EQ(c.skipped, rmoc_choice_filter(&o, &param))
            << c.func << "/" << c.sub << " " << c.l << "," << c.t << "," << c.r << "," << c.b
            << " type " << c.type << " state " << c.state;
    }
}

// Outside priority mode 2 the motion state outranks the classification count, and in mode 2 an
// object of priority 0 is never classified.
TEST_F(EngineModels, rmocChoiceKeysFollowThePriorityMode) {
    const struct {
        int32_t mode;
        int32_t priority[2], motion[2], count[2];
        float speed[2];      // velocity means x = speed, y = -speed: velocity 2 |speed|
        int32_t classified;  // -1: none
    } cases[] = {
        {0, {3, 3}, {1, 5}, {0, 9}, {0, 0}, 1},
        {2, {3, 3}, {5, 1}, {9, 0}, {0, 0}, 1},
        {2, {3, 3}, {1, 5}, {4, 4}, {0, 0}, 1},
        {0, {3, 4}, {5, 1}, {0, 9}, {0, 0}, 1},
        {2, {0, 0}, {5, 5}, {0, 0}, {0, 0}, -1},
        {0, {0, 0}, {5, 5}, {0, 0}, {0, 0}, -1},    // chosen, but its priority 0 keeps it from the
                                                    // model
        {0, {3, 3}, {5, 5}, {4, 4}, {1, 2}, 1},     // the faster one, all else equal
        {2, {3, 3}, {5, 5}, {4, 4}, {-3, 1}, 0},    // velocity from the magnitudes
        {0, {3, 4}, {5, 5}, {4, 4}, {2, 0.5f}, 1},  // a higher priority outranks a faster one
    };
    for (const auto& c : cases) {
        param.custom_param.priority_mode = c.mode;
        void* h = nullptr;
        ASSERT_EQ(0, quiet([&] { return balg_tba_rmoc_create(&h, &param); }));
        Frame f(0);
        std::vector<tba_mot_obj> objs(2);
        for (size_t i = 0; i < objs.size(); ++i) {
            tba_mot_obj& o = objs[i];
            std::memset(&o, 0, sizeof o);
            o.id = static_cast<int32_t>(50 + i);
            o.base_info.rect = {{10, 10}, {40, 40}};
            o.attr_info.rm_priority = c.priority[i];
            o.attr_info.geometry_motion_state = c.motion[i];
            o.statistics_info.oc_statistics.oc_count = c.count[i];
            o.statistics_info.geomotry_pack.global_geometry_stat.velocity_x_mean = c.speed[i];
            o.statistics_info.geomotry_pack.global_geometry_stat.velocity_y_mean = -c.speed[i];
        }
        f.in.p_tba_obj = objs.data();
        f.in.max_obj_num = 2;
        f.in.tba_obj_nr = 2;
        ASSERT_EQ(0, quiet([&] { return balg_tba_rmoc_process(h, &f.in); }));
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(c.count[i] + (i == c.classified ? 1 : 0),
                      objs[i].statistics_info.oc_statistics.oc_count)
                << "mode " << c.mode << " object " << i;
        EXPECT_EQ(0, quiet([&] { return balg_tba_rmoc_destroy(h); }));
    }
}

// A handle that is null or whose magic word is spoilt is refused by every operation.
TEST_F(EngineModels, classificationModulesRefuseSpoiltHandles) {
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_sdoc_create(&h, &param); }));
    Frame f(0);
    EXPECT_EQ(-15, quiet([&] { return balg_tba_rmoc_process(nullptr, &f.in); }));
    EXPECT_EQ(-15, quiet([&] { return balg_tba_sdoc_process(nullptr, &f.in, &f.out); }));
    EXPECT_EQ(-15, quiet([&] { return balg_tba_comattr_process(nullptr, &f.in, &f.out); }));
    EXPECT_EQ(-15, quiet([&] { return balg_tba_sdoc_control(nullptr, 1536, nullptr); }));
    EXPECT_EQ(-15, quiet([&] { return balg_tba_comattr_destroy(nullptr); }));
    // Another module's handle carries another magic word.
    EXPECT_EQ(-15, quiet([&] { return balg_tba_rmoc_process(h, &f.in); }));
    EXPECT_EQ(-15, quiet([&] { return balg_tba_comattr_destroy(h); }));
    int32_t& magic = *static_cast<int32_t*>(h);
    ASSERT_EQ(441, magic);
    magic = 440;
    EXPECT_EQ(-15, quiet([&] { return balg_tba_sdoc_process(h, &f.in, &f.out); }));
    EXPECT_EQ(-15, quiet([&] { return balg_tba_sdoc_destroy(h); }));
    magic = 441;
    EXPECT_EQ(0, quiet([&] { return balg_tba_sdoc_process(h, &f.in, &f.out); }));
    EXPECT_EQ(-2, quiet([&] { return balg_tba_sdoc_control(h, 1537, nullptr); }));
    EXPECT_EQ(0, quiet([&] { return balg_tba_sdoc_destroy(h); }));
}

TEST_F(EngineModels, comattrKeepsToItsPool) {
    param.cap_param.max_alarm_num = 1;
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_comattr_create(&h, &param); }));
    Frame f(2);
    f.alert(0, kMove, 1, 41, 160, 160, 480, 480);
    f.alert(1, kMove, 1, 42, 160, 160, 480, 480);
    ASSERT_EQ(0, quiet([&] { return balg_tba_comattr_process(h, &f.in, &f.out); }));
    EXPECT_EQ(0, f.objs[0].attr_num);  // the attribute model's groups carry no kind-272 result
    EXPECT_EQ(-2, balg_tba_comattr_control(h, 1536, nullptr));
    EXPECT_EQ(0, quiet([&] { return balg_tba_comattr_destroy(h); }));
}

// Each classification module registers its console handler under its own name, and the handler
// takes only the commands addressed to that name; a registration without its record is refused.
TEST_F(EngineModels, classificationModulesRegisterTheirConsoleHandlers) {
    static std::vector<balg_rule_callback_t> registered;
    zvivs_alg_debugcmd_reg_t reg{};
    reg.byte_size = sizeof reg;
    reg.cbFunc = [](void* entry) -> int32_t {
        registered.push_back(*static_cast<const balg_rule_callback_t*>(entry));
        return 0;
    };
    using Control = int32_t (*)(void*, int32_t, void*);
    const struct {
        Control control;
        const char* name;
    } modules[] = {{balg_tba_rmoc_control, RMOC_MODULE_NAME},
                   {balg_tba_sdoc_control, SDOC_MODULE_NAME},
                   {balg_tba_comattr_control, COMATTR_MODULE_NAME}};
    for (const auto& m : modules) {
        registered.clear();
        EXPECT_EQ(-15, quiet([&] {
            return m.control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, nullptr);
        })) << m.name;
        EXPECT_TRUE(registered.empty()) << m.name;
        ASSERT_EQ(0,
                  quiet([&] { return m.control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg); }))
            << m.name;
        zvivs_alg_debug_func_t handler = nullptr;
        for (const balg_rule_callback_t& e : registered)
            if (std::strcmp(e.name, m.name) == 0) handler = e.func;
        ASSERT_NE(nullptr, handler) << m.name;
        std::string own = m.name, other = "balg_tba_other", help = "help";
        char* mine[] = {&own[0], &help[0]};
        char* foreign[] = {&other[0], &help[0]};
        EXPECT_EQ(-2, quiet([&] { return handler(2, foreign); })) << m.name;
        EXPECT_EQ(-2, quiet([&] { return handler(0, mine); })) << m.name;
        EXPECT_EQ(0, quiet([&] { return handler(2, mine); })) << m.name;
    }
    registered.clear();
}

class EngineGallery : public EngineModels {
protected:
    void SetUp() override {
        EngineModels::SetUp();
        gallery =
            std::filesystem::path(::testing::TempDir()) / ("dbself_" + std::to_string(::getpid()));
        std::filesystem::create_directories(gallery);
        const std::string pkg = "oc_wupin_visible_3516dv500_npu.nnx";
        std::filesystem::remove(gallery / pkg);
        std::filesystem::create_symlink(std::filesystem::path(modelDir()) / pkg, gallery / pkg);
        dir = gallery.string();
        param.p_src_path = dir.c_str();
    }
    void TearDown() override {
        std::filesystem::remove_all(gallery);
        EngineModels::TearDown();
    }
    // Lines of 512 values: feature c = W[c % 128] * m + B[c % 128], as the test network gives.
    void writeGallery(const std::vector<float>& ms, int dims = 512, int digits = 0) {
        std::ofstream g(gallery / "galley_feature.txt");
        if (digits > 0) g << std::fixed << std::setprecision(digits);
        for (float m : ms) {
            for (int c = 0; c < dims; ++c) {
                const int k = c % 128;
                g << (((k % 7) - 3) / 3.0f * m + ((k * 5) % 11) / 10.0f)
                  << (c + 1 < dims ? " " : "");
            }
            g << "\n";
        }
    }
    std::filesystem::path gallery;
};

TEST_F(EngineGallery, alarmsResemblingTheGalleryAreDropped) {
    // The bright object's mean m is near 1.98; a gallery entry of the same m matches.
    Frame f(3);
    f.alert(0, kMove, 1, 51, 160, 160, 480, 480);  // bright: in the gallery
    f.alert(1, kMove, 1, 52, 640, 640, 960, 960);  // grey
    f.alert(2, kMove, 1, 53, 640, 640, 960, 960);
    f.alerts[2].alarm = 2;  // found in a host database: dropped anyway
    void* h = nullptr;
    EXPECT_EQ(-1, quiet([&] { return balg_tba_dbself_create(&h, &param); }));  // no gallery file
    writeGallery({1.98f});
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); })) << m_log.text();
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &f.in, &f.out); }));
    ASSERT_EQ(1, f.result.alert_nr);
    EXPECT_EQ(52u, f.alerts[0].obj_info[0]->id);
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));

    // Another length than the model's feature: the comparison stops, the object stays unflagged
    // and the frame goes on.
    writeGallery({1.98f}, 100);
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); }));
    Frame g(1);
    g.alert(0, kMove, 1, 61, 160, 160, 480, 480);
    m_log.clear();
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &g.in, &g.out); }));
    EXPECT_EQ(1, g.result.alert_nr);
    EXPECT_TRUE(m_log.has("query dims != galley dims")) << m_log.text();
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));

    // A blank line gives an entry of no values: the comparison stops at it, so a matching entry
    // after it is never reached and the bright object keeps its alert.
    writeGallery({1.98f});
    {
        std::ifstream in(gallery / "galley_feature.txt");
        const std::string matching((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        std::ofstream(gallery / "galley_feature.txt") << "\n" << matching;
    }
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); }));
    Frame blank(1);
    blank.alert(0, kMove, 1, 62, 160, 160, 480, 480);  // bright
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &blank.in, &blank.out); }));
    EXPECT_EQ(1, blank.result.alert_nr);
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));

    // One alert per status: an alert stays while one of its objects is unlike the gallery, and
    // goes when all are like it or it has none.
    writeGallery({1.98f});
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); }));
    Frame m(3);
    m.alert(0, kMove, 1, 71, 160, 160, 480, 480);  // bright
    m.alert(1, kMove, 1, 72, 640, 640, 960, 960);  // grey
    m.alert(2, kMove, 1, 73, 160, 160, 480, 480);
    std::vector<zvivs_pub_obj_info_t*> mixed{&m.objs[1], &m.objs[0]}, alike{&m.objs[0]}, none{};
    m.alerts[0].obj_nr_ext = 2;
    m.alerts[0].obj_info_ext = mixed.data();
    m.alerts[1].obj_nr_ext = 1;
    m.alerts[1].obj_info_ext = alike.data();
    m.alerts[2].obj_nr_ext = 0;
    m.alerts[2].obj_info_ext = none.data();
    m.out.policy_type = 1;
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &m.in, &m.out); }));
    ASSERT_EQ(1, m.result.alert_nr);
    EXPECT_EQ(2, m.alerts[0].obj_nr_ext);
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));

    // A left-object alarm is exempt from the comparison; and with one alert per status at most
    // max_alarm_num squared objects are compared a frame: an object past that cannot keep its
    // alert.
    param.cap_param.max_alarm_num = 1;
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); }));
    Frame e(1);
    e.alert(0, 0x10003, 1, 81, 160, 160, 480, 480);  // bright
    e.funcs[0].status = 0x1000;
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &e.in, &e.out); }));
    EXPECT_EQ(1, e.result.alert_nr);
    Frame b(2);
    b.alert(0, kMove, 1, 91, 160, 160, 480, 480);  // bright, compared
    b.alert(1, kMove, 1, 92, 640, 640, 960, 960);  // grey, past the budget
    std::vector<zvivs_pub_obj_info_t*> both{&b.objs[0], &b.objs[1]};
    b.alerts[0].obj_nr_ext = 2;
    b.alerts[0].obj_info_ext = both.data();
    b.result.alert_nr = 1;
    b.out.policy_type = 1;
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &b.in, &b.out); }));
    EXPECT_EQ(0, b.result.alert_nr);
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));

    // 513 values in a line are refused at create.
    writeGallery({1.0f}, 513);
    EXPECT_EQ(-15, quiet([&] { return balg_tba_dbself_create(&h, &param); }));
}

// The best entry decides: a matching entry before an unlike one still flags the object. The model
// is the feature model whatever function the engine runs; one alert per object compares at most
// max_alarm_num alerts a frame, and an exempt alarm is never compared in either policy. A gallery
// of more lines than it holds is refused at create.
TEST_F(EngineGallery, theBestEntryDecidesWithinTheFramesLimits) {
    writeGallery({1.98f, -50.0f});
    param.basic_param.func_type = 20;
    param.basic_param.sub_func_type = 0;
    param.cap_param.max_alarm_num = 1;
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); })) << m_log.text();
    // One alert per object: only the first alert is compared.
    Frame f(2);
    f.alert(0, kMove, 1, 51, 160, 160, 480, 480);  // bright: dropped
    f.alert(1, kMove, 1, 52, 160, 160, 480, 480);  // bright, past max_alarm_num: stays
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &f.in, &f.out); }));
    ASSERT_EQ(1, f.result.alert_nr);
    EXPECT_EQ(52u, f.alerts[0].obj_info[0]->id);
    // One alert per status: the exempt left-object alarm stays with its bright object.
    Frame e(1);
    e.alert(0, 0x10003, 1, 61, 160, 160, 480, 480);
    e.funcs[0].status = 0x1000;
    std::vector<zvivs_pub_obj_info_t*> bright{&e.objs[0]};
    e.alerts[0].obj_nr_ext = 1;
    e.alerts[0].obj_info_ext = bright.data();
    e.out.policy_type = 1;
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &e.in, &e.out); }));
    EXPECT_EQ(1, e.result.alert_nr);
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));
    // 501 lines: more than the gallery holds.
    std::vector<float> many(501, 1.0f);
    writeGallery(many);
    EXPECT_EQ(-15, quiet([&] { return balg_tba_dbself_create(&h, &param); }));
    writeGallery(std::vector<float>(500, 1.0f));
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); })) << "500 lines fit";
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));
    // The console registration is the one command, and it needs its record.
    zvivs_alg_debugcmd_reg_t reg{};
    reg.byte_size = sizeof reg;
    reg.cbFunc = [](void*) -> int32_t { return 0; };
    EXPECT_EQ(0, quiet([&] {
                  return balg_tba_dbself_control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg);
              }));
    EXPECT_EQ(-15, quiet([&] {
        return balg_tba_dbself_control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, nullptr);
    }));
    EXPECT_EQ(-2, quiet([&] {
        return balg_tba_dbself_control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC + 1, &reg);
    }));
}

// The threshold: an entry a little above 0.55 like the bright object flags it, one a little
// below does not (the entry is made from the object's feature and a direction square to it).
TEST_F(EngineGallery, anEntryFlagsOnlyAboveTheThreshold) {
    std::vector<double> q(512), v(512);
    for (int c = 0; c < 512; ++c) {
        const int k = c % 128;
        q[c] = ((k % 7) - 3) / 3.0 * 1.98 + ((k * 5) % 11) / 10.0;
        v[c] = (c % 2 == 0 ? 1.0 : -1.0) * (1 + c % 5);
    }
    auto dot = [](const std::vector<double>& a, const std::vector<double>& b) {
        double s = 0;
        for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
        return s;
    };
    const double qq = dot(q, q), along = dot(v, q) / qq;
    for (int c = 0; c < 512; ++c) v[c] -= along * q[c];
    const double qn = std::sqrt(qq), vn = std::sqrt(dot(v, v));
    for (const auto& row : {std::pair<double, size_t>{0.58, 0u}, {0.52, 1u}}) {
        SCOPED_TRACE(row.first);
        const double sine = std::sqrt(1 - row.first * row.first);
        {
            std::ofstream g(gallery / "galley_feature.txt");
            g << std::setprecision(9);
            for (int c = 0; c < 512; ++c)
                g << (row.first * q[c] / qn + sine * v[c] / vn) << (c + 1 < 512 ? " " : "\n");
        }
        void* h = nullptr;
        ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); })) << m_log.text();
        Frame f(1);
        f.alert(0, kMove, 1, 51, 160, 160, 480, 480);  // bright
        ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &f.in, &f.out); }));
        EXPECT_EQ(row.second, static_cast<size_t>(f.result.alert_nr));
        EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));
    }
}

// A line is one feature whatever the length of its text: 512 values written with 30 decimals
// (about 17 000 characters) are read as one entry that matches the bright object.
TEST_F(EngineGallery, aLineIsReadWholeHoweverLongItsNumbers) {
    writeGallery({1.98f}, 512, 30);
    ASSERT_GT(std::filesystem::file_size(gallery / "galley_feature.txt"), 16384u);
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); })) << m_log.text();
    Frame f(2);
    f.alert(0, kMove, 1, 81, 160, 160, 480, 480);  // bright: in the gallery
    f.alert(1, kMove, 1, 82, 640, 640, 960, 960);  // grey
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &f.in, &f.out); }));
    ASSERT_EQ(1, f.result.alert_nr);
    EXPECT_EQ(82u, f.alerts[0].obj_info[0]->id);
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));
}

// A last line without its line end is a feature too; an empty gallery flags nothing, yet the
// step still removes an alert a host database found earlier in the frame.
TEST_F(EngineGallery, aLastLineWithoutItsEndCountsAndAnEmptyGalleryFlagsNothing) {
    writeGallery({1.98f});
    {
        std::ifstream in(gallery / "galley_feature.txt");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ('\n', text.back());
        text.pop_back();
        std::ofstream(gallery / "galley_feature.txt", std::ios::trunc) << text;
    }
    void* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); })) << m_log.text();
    Frame f(2);
    f.alert(0, kMove, 1, 51, 160, 160, 480, 480);  // bright: in the gallery
    f.alert(1, kMove, 1, 52, 640, 640, 960, 960);  // grey
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &f.in, &f.out); }));
    ASSERT_EQ(1, f.result.alert_nr);
    EXPECT_EQ(52u, f.alerts[0].obj_info[0]->id);
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));

    std::ofstream(gallery / "galley_feature.txt", std::ios::trunc).flush();
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_create(&h, &param); })) << m_log.text();
    Frame e(3);
    e.alert(0, kMove, 1, 61, 160, 160, 480, 480);  // bright
    e.alert(1, kMove, 1, 62, 640, 640, 960, 960);
    e.alert(2, kMove, 1, 63, 160, 160, 480, 480);
    e.alerts[1].alarm = 2;  // found in a host database
    ASSERT_EQ(0, quiet([&] { return balg_tba_dbself_process(h, &e.in, &e.out); }));
    ASSERT_EQ(2, e.result.alert_nr);
    EXPECT_EQ(61u, e.alerts[0].obj_info[0]->id);
    EXPECT_EQ(63u, e.alerts[1].obj_info[0]->id);
    EXPECT_EQ(0, quiet([&] { return balg_tba_dbself_destroy(h); }));
}

TEST_F(EngineModels, wrapperCreatesRunsAndReleasesTheModelModules) {
    param.function_param.third_module =
        BALG_3RD_BIT_RMOC | BALG_3RD_BIT_ATTR | BALG_3RD_BIT_SDOC | BALG_3RD_BIT_COMATTR;
    balg_3rd_handle_t* h = nullptr;
    ASSERT_EQ(0, quiet([&] { return BALG_TBA_THIRD_Create(&h, &param); }));
    ASSERT_NE(nullptr, h->p_attr_handle);
    Frame f(1);
    f.alert(0, kMove, 2, 71, 640, 640, 960, 960);
    std::vector<tba_mot_obj> objs(1);
    std::memset(objs.data(), 0, sizeof(tba_mot_obj));
    objs[0].id = 71;
    objs[0].base_info.rect = {{10, 10}, {40, 40}};
    objs[0].attr_info.rm_priority = 1;
    f.in.p_tba_obj = objs.data();
    f.in.max_obj_num = 1;
    f.in.tba_obj_nr = 1;
    ASSERT_EQ(0, quiet([&] { return BALG_TBA_THIRD_Process(h, &f.in); }));
    EXPECT_EQ(1, objs[0].statistics_info.oc_statistics.oc_count);
    ASSERT_EQ(0, quiet([&] { return BALG_TBA_THIRD_Process_After(h, &f.in, &f.out); }));
    EXPECT_EQ(9, f.objs[0].sub_type);
    EXPECT_NE(nullptr, attachment(f.objs[0]));
    EXPECT_EQ(0, quiet([&] { return BALG_TBA_THIRD_Destroy(h); }));

    // A sub-module that cannot be created fails the wrapper and leaves nothing behind.
    param.function_param.third_module = BALG_3RD_BIT_SDOC | BALG_3RD_BIT_DBSELF;
    h = nullptr;
    EXPECT_EQ(-1, quiet([&] { return BALG_TBA_THIRD_Create(&h, &param); }));  // no gallery file
    EXPECT_EQ(nullptr, h);
}

}  // namespace
