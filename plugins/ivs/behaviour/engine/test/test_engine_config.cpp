// Scene files: the shipped ones, and the answers of the engine to broken or unusual ones.
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"
#include "plugins/ivs/behaviour/engine/test/balg_engine_fixture.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

using balgtest::EngineFixture;
using balgtest::TrackedObject;
namespace fs = std::filesystem;

namespace {

// The function type each rule module judges.
const std::map<std::string, int32_t>& moduleTypes() {
    static const std::map<std::string, int32_t> m = {
        {"iaa_alert_line", 0x10001},
        {"iaa_alert_region", 0x10002},
        {"iaa_alert_in_region", 0x10002},
        {"iaa_alert_density", 0x10002},
        {"iaa_alert_fense", 0x1000B},
        {"iaa_alert_move", 0x10049},
        {"iaa_alert_vcod", 0x10049},
        {"iaa_alert_wander", 0x10006},
        {"iaa_alert_stay", 0x10006},
        {"iaa_alert_stop", 0x10003},
        {"iaa_alert_object", 0x10003},
        {"iaa_alert_change_object", 0x10003},
        {"iaa_alert_run", 0x10005},
        {"iaa_alert_reverse", 0x10004},
        {"iaa_alert_rioter", 0x10007},
        {"iaa_alert_rioter_adapter", 0x10007},
        {"iaa_alert_vehicle_congestion_level", 0x10097},
        {"img_mode_in_region", 0x10002},
        {"img_mode_rioter", 0x10007},
        {"img_mode_obj_rioter", 0x1001A},
        {"img_mode_rioter_adapter", 0x10007},
    };
    return m;
}

// What the rule family can send: function type, alarm states and the module that serves them, for
// tracked objects (the "balg_tba" files) and for pictures judged one by one (the "balg_dba" files).
struct Reachable {
    int32_t func_type;
    uint32_t states;
    const char* module;
};
const Reachable kTracked[] = {
    {0x10001, 0x1 | 0x4, "iaa_alert_line"},
    {0x10002, 0x2 | 0x8 | 0x20, "iaa_alert_region"},
    {0x10002, 0x10, "iaa_alert_in_region"},
    {0x1000B, 0x1 | 0x4, "iaa_alert_fense"},
    {0x10049, 0x8000000, "iaa_alert_move"},
    {0x10049, 0x80000000, "iaa_alert_vcod"},
    {0x10006, 0x80, "iaa_alert_wander"},
    {0x10006, 0x100, "iaa_alert_stay"},
    {0x10003, 0x4000, "iaa_alert_stop"},
    {0x10005, 0x20000, "iaa_alert_run"},
    {0x10004, 0x40000000, "iaa_alert_reverse"},
    {0x10007, 0x400000, "iaa_alert_rioter"},
    {0x10097, 0x10, "iaa_alert_vehicle_congestion_level"},
};
// The object scene serves left and taken objects too.
const Reachable kObjects[] = {
    {0x10003, 0x800 | 0x1000, "iaa_alert_object"},
};
const Reachable kPictures[] = {
    {0x10002, 0x10, "img_mode_in_region"},
    {0x10007, 0x400000, "img_mode_rioter"},
};

bool registered(const char* name) {
    BalgTbaOperatorFunc f;
    return GetOperatorFunc(name, &f) == 0;
}

int32_t parseFile(const std::string& path, tba_config_t* cfg) {
    std::memset(cfg, 0, sizeof *cfg);
    std::snprintf(cfg->path, sizeof cfg->path, "%s", path.c_str());
    return parse_json(cfg);
}

}  // namespace

TEST(BalgSceneFiles, everyShippedFileIsServedByRegisteredModules) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(KV_BALG_CONFIG_DIR))
        names.insert(e.path().filename().string());
    for (const char* scene : {"normal", "article", "elevator", "panotraffic", "ivea_normal",
                              "ivea_pano", "pids_ia", "pids_rars"})
        for (const char* kind : {"balg_tba_", "balg_dba_"})
            EXPECT_EQ(1u, names.count(std::string(kind) + scene + ".json")) << kind << scene;
    auto cfg = std::make_unique<tba_config_t>();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(0, parseFile(std::string(KV_BALG_CONFIG_DIR) + "/" + name, cfg.get()));
        EXPECT_STREQ("V2.0.0", cfg->version);
        EXPECT_GT(cfg->cap_param.max_rule_num, 0);
        EXPECT_GT(cfg->cap_param.max_ot_obj_num, 0);
        EXPECT_LE(cfg->cap_param.max_ot_traj_len, 100);
        for (int32_t i = 0; i < cfg->lib_rule_nr; ++i) {
            const balg_lib_rule_t& r = cfg->lib_rules[i];
            EXPECT_TRUE(registered(r.name)) << r.name;
            auto it = moduleTypes().find(r.name);
            if (it != moduleTypes().end()) {
                EXPECT_EQ(it->second, r.iaa_func_type) << r.name;
            }
        }
        const bool pictures = name.rfind("balg_dba_", 0) == 0;
        std::vector<Reachable> wanted(pictures ? std::begin(kPictures) : std::begin(kTracked),
                                      pictures ? std::end(kPictures) : std::end(kTracked));
        if (name == "balg_tba_article.json")
            wanted.insert(wanted.end(), std::begin(kObjects), std::end(kObjects));
        for (const Reachable* want = wanted.data(); want != wanted.data() + wanted.size(); ++want) {
            if (!registered(want->module)) continue;  // not built yet: nothing can serve it
            // the first entry of the type that holds the states is the one the engine takes
            const balg_lib_rule_t* served = nullptr;
            for (int32_t i = 0; i < cfg->lib_rule_nr && served == nullptr; ++i)
                if (cfg->lib_rules[i].iaa_func_type == want->func_type &&
                    (cfg->lib_rules[i].alarm_states & want->states) == want->states)
                    served = &cfg->lib_rules[i];
            ASSERT_NE(nullptr, served) << "function type " << want->func_type;
            EXPECT_STREQ(want->module, served->name);
        }
    }
}

TEST(BalgSceneFiles, fileChosenByFunctionTypeAndSourceMode) {
    struct Case {
        int32_t func, sub, source_mode;
        const char* file;
    } cases[] = {
        {8, 10, 0, "balg_tba_elevator.json"},    {8, 15, 0, "balg_tba_panotraffic.json"},
        {8, 5, 0, "balg_tba_article.json"},      {8, 3, 0, "balg_tba_normal.json"},
        {8, 3, 1, "balg_dba_normal.json"},       {15, 2, 0, "balg_tba_elevator.json"},
        {15, 4, 0, "balg_tba_article.json"},     {20, 2, 0, "balg_tba_ivea_pano.json"},
        {20, 1, 1, "balg_dba_ivea_normal.json"}, {21, 3, 0, "balg_tba_pids_rars.json"},
        {21, 1, 0, "balg_tba_pids_ia.json"},     {15, 1, 0, "balg_tba_elevator.json"},
        {15, 3, 0, "balg_tba_elevator.json"},    {15, 0, 0, "balg_tba_article.json"},
    };
    for (const Case& c : cases) {
        zvivs_alg_scene_info_t s{};
        s.func = c.func;
        s.sub_func = c.sub;
        char name[BALG_TBA_MAX_NAME_LENGTH] = {0};
        ASSERT_EQ(0, json_get_name_by_scene(&s, c.source_mode, name, sizeof name));
        EXPECT_STREQ(c.file, name);
    }
    zvivs_alg_scene_info_t s{};
    s.func = 26;
    char name[BALG_TBA_MAX_NAME_LENGTH] = {0};
    EXPECT_EQ(-2, json_get_name_by_scene(&s, 0, name, sizeof name));
    EXPECT_EQ(-15, json_get_name_by_scene(nullptr, 0, name, sizeof name));
}

TEST(BalgSceneFiles, entriesBeyondTwentyAreDroppedAndDisabledOnesCostNothing) {
    kv::test::ScopedCameraRoot root;
    std::string rules;
    for (int i = 0; i < 26; ++i) {
        if (!rules.empty()) rules += ",";
        rules += "{\"name\":\"m" + std::to_string(i) + "\",\"iaa_func_type\":" + std::to_string(i) +
                 (i == 3   ? ",\"enable\":0"
                  : i == 4 ? ",\"enable\":2"
                           : "") +
                 (i == 1   ? ",\"alarm_states\":[\"all\",\"all\",\"all\",\"all\",\"all\",\"all\","
                             "\"all\",\"all\",\"all\",\"all\",\"in_region\"]}"
                  : i == 2 ? ",\"alarm_states\":\"in_region\"}"
                           : ",\"alarm_states\":[\"in_region\",\"in_region\",\"nope\"]}");
    }
    const std::string text =
        "{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"custom_param\":{},"
        "\"hyper_param\":{},\"support_lib_rule\":[" +
        rules + "]}";
    const std::string path = root.path() + "/scene.json";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    auto cfg = std::make_unique<tba_config_t>();
    balgtest::LogCapture log;
    ASSERT_EQ(0, parseFile(path, cfg.get()));
    ASSERT_EQ(20, cfg->lib_rule_nr);
    EXPECT_STREQ("m0", cfg->lib_rules[0].name);
    EXPECT_STREQ("m4",
                 cfg->lib_rules[3].name);  // the disabled entry took no slot, "enable" 2 keeps
    EXPECT_EQ(0u, cfg->lib_rules[1].alarm_states);  // a name past the tenth is not read
    EXPECT_STREQ("m2", cfg->lib_rules[2].name);
    EXPECT_EQ(0u, cfg->lib_rules[2].alarm_states);  // states that are no list are not read
    EXPECT_STREQ("m20", cfg->lib_rules[19].name);
    EXPECT_EQ(32u, cfg->lib_rules[0].alarm_states);  // a name given twice counts twice
    EXPECT_EQ(10, cfg->hyper_param.long_interval);
}

// A module entry's size filter: its three words, the first two points of "filter_rect" and the
// first two values of "filter_area" and "filter_ratio"; shorter ranges and an empty point list set
// nothing.
TEST(BalgSceneFiles, sizeFilterOfAModuleEntry) {
    kv::test::ScopedCameraRoot root;
    const std::string text =
        "{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"custom_param\":{},"
        "\"hyper_param\":{},\"support_lib_rule\":["
        "{\"name\":\"a\",\"size_filter\":{\"filter_mode\":1,\"filter_method\":2,"
        "\"filter_coupled\":1,\"filter_rect\":[[10,20],[300,400],[5,5]],"
        "\"filter_area\":[100,2000,7],\"filter_ratio\":[1,9]}},"
        "{\"name\":\"b\",\"size_filter\":{\"filter_rect\":[],\"filter_area\":[5]}}]}";
    const std::string path = root.path() + "/scene.json";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    auto cfg = std::make_unique<tba_config_t>();
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, parseFile(path, cfg.get()));
    ASSERT_EQ(2, cfg->lib_rule_nr);
    const zvivs_iaa_size_filter_t& a = cfg->lib_rules[0].size_filter;
    EXPECT_EQ(1, a.mode);
    EXPECT_EQ(2, a.method);
    EXPECT_EQ(1, a.coupled_size_filtering);
    EXPECT_EQ(10, a.filter_rect.ul.x);
    EXPECT_EQ(20, a.filter_rect.ul.y);
    EXPECT_EQ(300, a.filter_rect.lr.x);
    EXPECT_EQ(400, a.filter_rect.lr.y);
    EXPECT_EQ(100, a.filter_area.min);
    EXPECT_EQ(2000, a.filter_area.max);
    EXPECT_EQ(1, a.filter_ratio.min);
    EXPECT_EQ(9, a.filter_ratio.max);
    const zvivs_iaa_size_filter_t& b = cfg->lib_rules[1].size_filter;
    EXPECT_EQ(0, b.filter_rect.ul.x);
    EXPECT_EQ(0, b.filter_rect.lr.y);
    EXPECT_EQ(0, b.filter_area.min);
    EXPECT_EQ(0, b.filter_area.max);
    EXPECT_NE(std::string::npos, out.take().find("filter_rect point_num:0 is not enable"));
}

// The article switch takes out both object modules, whatever their place, and keeps the order of
// the others.
TEST(BalgSceneFiles, articleCutTakesOutBothObjectModules) {
    auto cfg = std::make_unique<tba_config_t>();
    std::memset(cfg.get(), 0, sizeof *cfg);
    const char* names[] = {"iaa_alert_change_object", "iaa_alert_line",          "iaa_alert_object",
                           "iaa_alert_region",        "iaa_alert_change_object", "iaa_alert_stay"};
    for (const char* n : names)
        std::snprintf(cfg->lib_rules[cfg->lib_rule_nr++].name, sizeof cfg->lib_rules[0].name, "%s",
                      n);
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, cut_object_rule(cfg.get()));
    ASSERT_EQ(3, cfg->lib_rule_nr);
    EXPECT_STREQ("iaa_alert_line", cfg->lib_rules[0].name);
    EXPECT_STREQ("iaa_alert_region", cfg->lib_rules[1].name);
    EXPECT_STREQ("iaa_alert_stay", cfg->lib_rules[2].name);
    const std::string printed = out.take();
    EXPECT_NE(std::string::npos, printed.find("cut rule :iaa_alert_change_object"));
    EXPECT_NE(std::string::npos, printed.find("cut rule :iaa_alert_object"));
}

TEST(BalgSceneFiles, brokenFilesAreRefused) {
    kv::test::ScopedCameraRoot root;
    auto cfg = std::make_unique<tba_config_t>();
    struct Case {
        const char* text;
        int32_t code;
    } cases[] = {
        {"{\"version\":\"V2.0.1\"}", -89},
        {"{\"cap_param\":{}}", -15},
        {"{\"version\":\"V2.0.0\",\"function_param\":{}}", -15},
        {"{\"version\":\"V2.0.0\",\"cap_param\":[]}", -2},
        // each required section, missing (the others all there) and of the wrong kind
        {"{\"version\":\"V2.0.0\",\"function_param\":{},\"custom_param\":{},\"hyper_param\":{},"
         "\"support_lib_rule\":[]}",
         -15},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{},\"custom_param\":{},\"hyper_param\":{},"
         "\"support_lib_rule\":[]}",
         -15},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"hyper_param\":{},"
         "\"support_lib_rule\":[]}",
         -15},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"custom_param\":{},"
         "\"support_lib_rule\":[]}",
         -15},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"custom_param\":{},"
         "\"hyper_param\":{}}",
         -15},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":1,\"custom_param\":{},"
         "\"hyper_param\":{},\"support_lib_rule\":[]}",
         -2},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"custom_param\":[],"
         "\"hyper_param\":{},\"support_lib_rule\":[]}",
         -2},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"custom_param\":{},"
         "\"hyper_param\":\"x\",\"support_lib_rule\":[]}",
         -2},
    };
    const std::string path = root.path() + "/scene.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs(c.text, f);
        std::fclose(f);
        EXPECT_EQ(c.code, parseFile(path, cfg.get()));
    }
    EXPECT_EQ(-12003, parseFile(root.path() + "/missing.json", cfg.get()));
    // the sections read before the failing one keep what they read
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":7},\"function_param\":{}}",
               f);
    std::fclose(f);
    EXPECT_EQ(-15, parseFile(path, cfg.get()));
    EXPECT_EQ(7, cfg->cap_param.max_rule_num);
}

// The scene file is outside input: numbers beyond any range, deep nesting and wrong types get the
// parser's answer and a log line, never an exception out of the reader.
TEST(BalgSceneFiles, outsideInputGetsAnAnswerNotAnAbort) {
    kv::test::ScopedCameraRoot root;
    auto cfg = std::make_unique<tba_config_t>();
    const std::string sections =
        "\"cap_param\":{},\"function_param\":{},\"custom_param\":{},\"hyper_param\":{}";
    const auto withRule = [&](const std::string& rule) {
        return "{\"version\":\"V2.0.0\"," + sections + ",\"support_lib_rule\":[" + rule + "]}";
    };
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    struct Case {
        std::string text;
        int32_t code;
        const char* line;
    } cases[] = {
        {"1e999", -12003, "JSON parse error"},
        {"{\"version\": 66e666}", -12003, "JSON parse error"},
        {"{\"version\":\"V2.0.0\"," + sections + ",\"support_lib_rule\":[-1e400]}", -12003,
         "JSON parse error"},
        {deep, -15, "version is null"},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":" + deep + "}}", -15,
         "function_param is null"},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":5000000000}}", -12003,
         "max_rule_num: number out of range"},
        {"{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":-2147483649}}", -12003,
         "number out of range"},
        {withRule("{\"name\":\"x\",\"iaa_func_type\":18446744073709551615}"), -12003,
         "iaa_func_type: number out of range"},
        {withRule("{\"name\":\"x\",\"size_filter\":{\"filter_area\":[1e300,2]}}"), -12003,
         "filter_area: number out of range"},
        {withRule("{\"name\":\"x\",\"size_filter\":{\"filter_rect\":[[70000,1]]}}"), -12003,
         "filter_rect: number out of range"},
        {withRule("{\"name\":\"x\",\"size_filter\":{\"filter_rect\":[7]}}"), -12003, "JSON error"},
        {withRule("{\"name\":\"x\",\"size_filter\":{\"filter_ratio\":[{},2]}}"), -12003,
         "type must be number"},
        {"{\"version\":[1],\"cap_param\":\"x\"}", -2, "parse_cap_param"},
    };
    const std::string path = root.path() + "/scene.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::fclose(f);
        balgtest::LogCapture log;
        EXPECT_EQ(c.code, parseFile(path, cfg.get()));
        EXPECT_TRUE(log.has(c.line)) << log.text();
    }
    // Values of the wrong type are ignored, as the file format says, and the file is taken.
    const std::string wrongTypes =
        "{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":\"9\",\"max_alarm_num\":2.5},"
        "\"function_param\":{\"third_module\":[1]},\"custom_param\":{\"EC_mode\":null},"
        "\"hyper_param\":{\"long_interval\":{}},\"calibration_param\":{\"init_param\":{"
        "\"camera_height\":\"high\"}},\"support_lib_rule\":[7,{\"name\":3,\"id\":300,"
        "\"alarm_states\":[1,\"in_region\"]}]}";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs(wrongTypes.c_str(), f);
    std::fclose(f);
    ASSERT_EQ(0, parseFile(path, cfg.get()));
    EXPECT_EQ(0, cfg->cap_param.max_rule_num);
    EXPECT_EQ(0, cfg->cap_param.max_alarm_num);
    EXPECT_EQ(10, cfg->hyper_param.long_interval);
    EXPECT_EQ(0.0, cfg->calibration_param.init_param.camera_height);
    ASSERT_EQ(1, cfg->lib_rule_nr);
    EXPECT_STREQ("", cfg->lib_rules[0].name);
    EXPECT_EQ(300 & 0xFF, cfg->lib_rules[0].id);
    EXPECT_EQ(16u, cfg->lib_rules[0].alarm_states);
    // The ends of the 32-bit range are numbers like any other.
    const std::string ends =
        "{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":-2147483648,"
        "\"max_alarm_num\":2147483647}," +
        sections.substr(sections.find("\"function_param\"")) + ",\"support_lib_rule\":[]}";
    f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs(ends.c_str(), f);
    std::fclose(f);
    ASSERT_EQ(0, parseFile(path, cfg.get()));
    EXPECT_EQ(INT32_MIN, cfg->cap_param.max_rule_num);
    EXPECT_EQ(INT32_MAX, cfg->cap_param.max_alarm_num);
}

// The parameter record: the file's capacities, the caller's limits only lowering them, and the
// adjustments by function and scene.
TEST(BalgSceneFiles, parameterRecordMergesCapacitiesAndAdjustsByScene) {
    auto cfg = std::make_unique<tba_config_t>();
    cfg->cap_param.max_rule_num = 8;
    cfg->cap_param.max_alarm_num = 32;
    cfg->cap_param.max_ot_obj_num = 64;
    cfg->cap_param.max_od_obj_num = 50;
    cfg->cap_param.max_ot_traj_len = 150;
    cfg->function_param.third_module = 0x111;
    cfg->lib_rule_nr = 12;
    struct Case {
        const char* name;
        bool capability;
        int32_t alarms, rules, ot, od;  // the caller's limits
        int32_t func, sub, scene;
        // expected
        int32_t max_alarm, real_alarm, max_rule, max_ot, max_od, sub_libs, sensity, third;
        const char* warning;
    } cases[] = {
        {"no limits", false, 0, 0, 0, 0, 8, 0, 0, 64, 64, 8, 64, 50, 12, 5, 0x111, nullptr},
        {"fewer alarms", true, 16, 0, 0, 0, 8, 0, 0, 16, 16, 8, 64, 50, 12, 5, 0x111,
         "create prm max_ruleno(0) is not in (0,8] please check prm"},
        {"too many alarms", true, 100, 8, 64, 50, 8, 0, 0, 64, 64, 8, 64, 50, 12, 5, 0x111,
         "create prm max_alarm_num(100), is not in (0,64] please check prm"},
        {"every limit lower", true, 64, 4, 32, 20, 8, 0, 0, 64, 64, 4, 32, 20, 12, 5, 0x111,
         nullptr},
        {"too many objects", true, 64, 8, 99, 50, 8, 0, 0, 64, 64, 8, 64, 50, 12, 5, 0x111,
         "create prm max_ot_objno(99) is not in (0,64] please check prm"},
        {"od limit", true, 64, 8, 64, 51, 8, 0, 0, 64, 64, 8, 64, 50, 12, 5, 0x111,
         "create prm max_od_objno(51) is not in (0,50] please check prm"},
        {"limits of one", true, 1, 1, 1, 1, 8, 0, 0, 1, 1, 1, 1, 1, 12, 5, 0x111, nullptr},
        {"sub-function 18", false, 0, 0, 0, 0, 8, 18, 0, 64, 64, 8, 64, 50, 12, 9, 0x110,
         "switched third_module -> 272, const_param sensity -> 9"},
        {"scene 17", false, 0, 0, 0, 0, 8, 0, 17, 64, 64, 8, 64, 50, 12, 5, 0x110,
         "switched third_module -> 272 with func_type:8"},
        {"sub-function 2, scene 25", false, 0, 0, 0, 0, 8, 2, 25, 64, 64, 8, 64, 50, 12, 5, 0x111,
         "switched const_param sensity -> 5"},
        {"other function", false, 0, 0, 0, 0, 15, 18, 17, 64, 64, 8, 64, 50, 12, 5, 0x111, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        balgtest::EngineSession s;
        s.capability.max_alarm_num = c.alarms;
        s.capability.max_rule_num = c.rules;
        s.capability.max_ot_obj_num = c.ot;
        s.capability.max_od_obj_num = c.od;
        if (!c.capability) s.create.capability = nullptr;
        s.scene.func = c.func;
        s.scene.sub_func = c.sub;
        s.scene.scene = c.scene;
        tba_param_t p;
        balgtest::LogCapture log;
        ASSERT_EQ(0, balg_tba_param_parse(&p, &s.create, cfg.get(), 0));
        EXPECT_EQ(856, p.byte_size);
        EXPECT_EQ(c.max_alarm, p.cap_param.max_alarm_num);
        EXPECT_EQ(c.real_alarm, p.cap_param.real_max_alarm_num);
        EXPECT_EQ(c.max_rule, p.cap_param.max_rule_num);
        EXPECT_EQ(c.max_ot, p.cap_param.max_ot_obj_num);
        EXPECT_EQ(c.max_od, p.cap_param.max_od_obj_num);
        EXPECT_EQ(100, p.cap_param.max_ot_traj_len);
        EXPECT_EQ(c.sub_libs, p.cap_param.max_sub_lib_num);
        EXPECT_EQ(c.sensity, p.custom_param.sensity);
        EXPECT_EQ(c.third, p.function_param.third_module);
        EXPECT_EQ(25, p.basic_param.video_info.rate);  // 2500 hundredths
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.has(c.warning)) << log.text();
        }
    }
    // More alarms than objects: the objects follow the alarms.
    cfg->cap_param.max_alarm_num = 96;
    balgtest::EngineSession s;
    s.create.capability = nullptr;
    tba_param_t p;
    ASSERT_EQ(0, balg_tba_param_parse(&p, &s.create, cfg.get(), 0));
    EXPECT_EQ(96, p.cap_param.max_ot_obj_num);
    EXPECT_EQ(96, p.cap_param.max_alarm_num);
    EXPECT_EQ(96, p.cap_param.real_max_alarm_num);
    // the output trajectory length is held at 100 from the first value past it
    for (const auto& len : {std::pair<int32_t, int32_t>{101, 100}, {100, 100}, {99, 99}}) {
        cfg->cap_param.max_ot_traj_len = len.first;
        ASSERT_EQ(0, balg_tba_param_parse(&p, &s.create, cfg.get(), 0));
        EXPECT_EQ(len.second, p.cap_param.max_ot_traj_len) << len.first;
    }
    // the scene's picture kind: infrared 2 stays 2, thermal 3 becomes 1, any other 0
    for (const auto& kind : {std::pair<int32_t, int32_t>{2, 2}, {3, 1}, {1, 0}, {7, 0}}) {
        s.scene.imagelight = kind.first;
        ASSERT_EQ(0, balg_tba_param_parse(&p, &s.create, cfg.get(), 0));
        EXPECT_EQ(kind.second, p.basic_param.image_type) << kind.first;
    }
    // the caller's switches, when given, are taken as they are
    const zvivs_alg_tba_switch_t off{1, 0, 1};
    s.create.capability = &s.capability;
    s.capability.switches = &off;
    ASSERT_EQ(0, balg_tba_param_parse(&p, &s.create, cfg.get(), 0));
    EXPECT_EQ(1, p.cap_param.article_disabled);
    EXPECT_EQ(0, p.cap_param.attr_feat_disabled);
    EXPECT_EQ(1, p.cap_param.db_compare_disabled);
    s.capability.switches = nullptr;
}

// Every section starts from its defaults before it is read, whatever the record held before.
TEST(BalgSceneFiles, sectionsStartFromTheirDefaults) {
    kv::test::ScopedCameraRoot root;
    auto cfg = std::make_unique<tba_config_t>();
    const std::string path = root.path() + "/scene.json";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs(
        "{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"custom_param\":{},"
        "\"hyper_param\":{},\"support_lib_rule\":[]}",
        f);
    std::fclose(f);
    std::memset(cfg.get(), 0x5A, sizeof *cfg);
    std::snprintf(cfg->path, sizeof cfg->path, "%s", path.c_str());
    ASSERT_EQ(0, parse_json(cfg.get()));
    EXPECT_STREQ("V2.0.0", cfg->version);
    const balg_cap_param_t zeroCap{};
    EXPECT_EQ(0, std::memcmp(&zeroCap, &cfg->cap_param, sizeof zeroCap));
    const balg_function_param_t zeroFunc{};
    EXPECT_EQ(0, std::memcmp(&zeroFunc, &cfg->function_param, sizeof zeroFunc));
    const balg_custom_param_t zeroCustom{};
    EXPECT_EQ(0, std::memcmp(&zeroCustom, &cfg->custom_param, sizeof zeroCustom));
    const balg_calibration_param_t zeroCal{};
    EXPECT_EQ(0, std::memcmp(&zeroCal, &cfg->calibration_param, sizeof zeroCal));
    EXPECT_EQ(10, cfg->hyper_param.long_interval);
    EXPECT_EQ(3, cfg->hyper_param.idle_jitter);
    EXPECT_EQ(10, cfg->hyper_param.abnormal_jitter);
    EXPECT_EQ(0, cfg->hyper_param.trajectory_filter_enable);
    EXPECT_EQ(0, cfg->lib_rule_nr);
    // A file without its module list fails, with the list read as empty.
    f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs(
        "{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"custom_param\":{},"
        "\"hyper_param\":{}}",
        f);
    std::fclose(f);
    cfg->lib_rule_nr = 7;
    EXPECT_EQ(-15, parse_json(cfg.get()));
    EXPECT_EQ(0, cfg->lib_rule_nr);
}

// The create pass prints the configuration and asks no module for its log name; the sizing pass
// does, and refuses a module the registry does not know. Both take the caller's three switches.
TEST(BalgSceneFiles, createPassShowsAndSizingPassRegisters) {
    kv::test::ScopedCameraRoot root;
    const std::string path = root.path() + "/balg_tba_normal.json";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs(
        "{\"version\":\"V2.0.0\",\"cap_param\":{},\"function_param\":{},\"custom_param\":{},"
        "\"hyper_param\":{},\"support_lib_rule\":[{\"name\":\"iaa_alert_nothing\"}]}",
        f);
    std::fclose(f);
    balgtest::EngineSession s;
    s.scene.sub_func = 3;
    s.create.article_weight_path = root.path().c_str();
    const zvivs_alg_tba_switch_t sw{0, 1, 1};
    s.capability.switches = &sw;
    auto cfg = std::make_unique<tba_config_t>();
    balgtest::LogCapture log;
    testing::internal::CaptureStdout();
    const int32_t shown = balg_tba_config_parse(cfg.get(), &s.create, 1);
    const int32_t sized = balg_tba_config_parse(cfg.get(), &s.create, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, shown);
    EXPECT_EQ(-15, sized) << "iaa_alert_nothing is no registered module";
    EXPECT_EQ(0, cfg->cap_param.article_disabled);
    EXPECT_EQ(1, cfg->cap_param.attr_feat_disabled);
    EXPECT_EQ(1, cfg->cap_param.db_compare_disabled);
    EXPECT_EQ(1, cfg->lib_rule_nr);
}

// The parameter record needs every record of the create and a scene record of 256 bytes.
TEST(BalgSceneFiles, parameterRecordRefusesIncompleteCreates) {
    auto cfg = std::make_unique<tba_config_t>();
    struct Case {
        const char* what;
        void (*spoil)(balgtest::EngineSession&);
    } cases[] = {
        {"video", [](balgtest::EngineSession& s) { s.create.pvideo_info = nullptr; }},
        {"platform", [](balgtest::EngineSession& s) { s.create.platform_config = nullptr; }},
        {"directory", [](balgtest::EngineSession& s) { s.create.article_weight_path = nullptr; }},
        {"scene", [](balgtest::EngineSession& s) { s.create.scene = nullptr; }},
        {"short scene", [](balgtest::EngineSession& s) { s.scene.byte_size -= 1; }},
        {"long scene", [](balgtest::EngineSession& s) { s.scene.byte_size += 1; }},
    };
    tba_param_t p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        balgtest::EngineSession s;
        c.spoil(s);
        balgtest::LogCapture log;
        EXPECT_EQ(-15, balg_tba_param_parse(&p, &s.create, cfg.get(), 0));
    }
    balgtest::EngineSession s;
    balgtest::LogCapture log;
    EXPECT_EQ(-15, balg_tba_param_parse(&p, nullptr, cfg.get(), 0));
    EXPECT_EQ(-15, balg_tba_param_parse(&p, &s.create, nullptr, 0));
    EXPECT_EQ(0, balg_tba_param_parse(&p, &s.create, cfg.get(), 0));
}

class BalgSceneCreate : public EngineFixture {};

TEST_F(BalgSceneCreate, createAnswersForVersionModuleAndDirectory) {
    const std::string normal = "balg_tba_normal.json";
    writeSceneFile(normal, "{\"version\":\"V2.0.1\"}");
    EXPECT_EQ(-89, createEngine());
    writeSceneFile(normal, "{\"cap_param\":{}}");
    EXPECT_EQ(-15, createEngine());
    writeSceneFile(
        normal,
        "{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":4,\"max_alarm_num\":8,\"max_ot_"
        "obj_num\":"
        "8,\"max_record_frame_num\":16},\"function_param\":{},\"custom_param\":{},\"hyper_param\":{"
        "},"
        "\"support_lib_rule\":[{\"name\":\"iaa_alert_nothing\",\"iaa_func_type\":65537}]}");
    EXPECT_EQ(-15, createEngine());
    EXPECT_EQ(nullptr, handle);
    const std::string dir(250, 'd');
    create.article_weight_path = dir.c_str();
    EXPECT_EQ(-1001, createEngine());
    // the longest path taken has 255 characters: 234 + "/" + the 20 of the file name
    const std::string longest(234, 'd'), past(235, 'd');
    create.article_weight_path = longest.c_str();
    EXPECT_EQ(-12003, createEngine());  // taken, then not found
    create.article_weight_path = past.c_str();
    EXPECT_EQ(-1001, createEngine());
    create.article_weight_path = modelDir.c_str();
    installSceneFiles();
    ASSERT_EQ(0, createEngine());
}

// A create record of another size, or with a sub-record of another version, makes no engine: the
// check's code comes back before any scene file is read.
TEST_F(BalgSceneCreate, aCreateRecordTheChecksRefuseMakesNoEngine) {
    const struct {
        const char* what;
        void (*spoil)(balgtest::EngineSession&);
        int32_t rc;
    } cases[] = {
        {"record size", [](balgtest::EngineSession& s) { s.create.byte_size = 124; }, -15},
        {"memory version", [](balgtest::EngineSession& s) { s.mem.byte_size = 44; }, -2},
        {"platform version", [](balgtest::EngineSession& s) { s.platform[0] = 104; }, -2},
        {"scene version", [](balgtest::EngineSession& s) { s.scene.byte_size = 255; }, -2},
        {"no capability", [](balgtest::EngineSession& s) { s.create.capability = nullptr; }, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil(*this);
        balgtest::LogCapture log;
        EXPECT_EQ(c.rc, createEngine());
        EXPECT_EQ(nullptr, handle);
        EXPECT_TRUE(log.has("check_tba_create_prm(prm) return error!")) << log.text();
        if (handle != nullptr) ZVIVS_ALG_TBA_Release(handle);
        handle = nullptr;
        create.byte_size = sizeof create;
        mem.byte_size = sizeof mem;
        platform[0] = 112;
        scene.byte_size = sizeof scene;
        create.capability = &capability;
    }
    ASSERT_EQ(0, createEngine());
}

TEST_F(BalgSceneCreate, everyShippedSceneMakesAnEngine) {
    struct Case {
        int32_t func, sub, source_mode;
    } cases[] = {{8, 0, 0},  {8, 5, 0},  {8, 10, 0}, {8, 15, 0}, {15, 4, 0}, {20, 1, 0},
                 {20, 2, 0}, {21, 1, 0}, {21, 2, 0}, {8, 0, 1},  {20, 2, 1}, {21, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.func) + "/" + std::to_string(c.sub) + "/" +
                     std::to_string(c.source_mode));
        scene.func = c.func;
        scene.sub_func = c.sub;
        create.img_source_mode = c.source_mode;
        ASSERT_EQ(0, createEngine());
        TrackedObject o(1, 1);
        o.at(100, 100, 200, 300);
        EXPECT_EQ(0, frame({&o}));
        EXPECT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
    }
}

// With the article switch off the object modules leave the entries before any module is asked for
// its log name; the other entries keep their order.
TEST_F(BalgSceneCreate, articleSwitchCutsTheObjectModules) {
    scene.sub_func = 5;  // the article scene lists the object module
    zvivs_alg_tba_switch_t switches{};
    capability.switches = &switches;
    auto whole = std::make_unique<tba_config_t>(), cut = std::make_unique<tba_config_t>();
    ASSERT_EQ(0, balg_tba_config_parse(whole.get(), &create, 0));
    switches.article_disabled = 1;
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, balg_tba_config_parse(cut.get(), &create, 0));
    const std::string printed = out.take();
    EXPECT_EQ(1, cut->cap_param.article_disabled);
    EXPECT_NE(std::string::npos, printed.find("cut rule :iaa_alert_object"));
    std::vector<std::string> kept;
    for (int32_t i = 0; i < whole->lib_rule_nr; ++i) {
        const std::string name = whole->lib_rules[i].name;
        if (name != "iaa_alert_object" && name != "iaa_alert_change_object") kept.push_back(name);
    }
    ASSERT_LT(kept.size(), static_cast<size_t>(whole->lib_rule_nr));
    ASSERT_EQ(kept.size(), static_cast<size_t>(cut->lib_rule_nr));
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], cut->lib_rules[i].name);
    EXPECT_LT(printed.find("cut rule :"), printed.find("LoggerRegisterStart"));
}
