/*
 * Turns JSON creation entries into the fixed-size records an operator is created from, and checks
 * which fields get a value, which entries are refused with -3 and which log line explains it.
 * Several tests go through Records, a detector record linked to base, scene and platform blocks,
 * whose Read calls GetCreateFromJson. Others call the scene and platform readers on a record of
 * their own. Records start zeroed, so a zero afterwards means that nothing was stored, and a test
 * that must tell clearing from leaving alone plants a value first.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "plugins/ids/business/IdsCreateReaders.h"
#include "plugins/ids/business/test/IdsLog.h"

namespace {

using nlohmann::json;

// The later tests expect byte_size values of 128, 256 and 112 as plain numbers, and those are the
// sizes pinned here. A field added to one of these records fails this test first. Equal sizes do
// not prove equal layouts: two swapped fields of the same width still pass.
TEST(IdsCreateRecords, SizesOfEveryType) {
    struct Row {
        const char* type;
        size_t size;
    };
    const Row rows[] = {
        {"base", sizeof(zvpipe_create_base_t)},
        {"od", sizeof(zvpipe_create_od_tag)},
        {"oc", sizeof(zvpipe_create_oc_tag)},
        {"md", sizeof(zvpipe_md_create_tag)},
        {"adapter", sizeof(zvpipe_create_adapter_tag)},
        {"general_filter", sizeof(zvpipe_create_general_filter_tag)},
        {"rpc", sizeof(zvpipe_create_rpc_tag)},
        {"image_cache", sizeof(zvpipe_create_cache_tag)},
        {"tba", sizeof(zvpipe_create_tba_tag)},
        {"sp", sizeof(zvpipe_create_sp_tag)},
        {"os", sizeof(zvpipe_create_os_tag)},
        {"func_ocr", sizeof(zvpipe_create_func_ocr_tag)},
        {"func_ba", sizeof(zvpipe_create_func_ba_tag)},
        {"image_generate", sizeof(zvpipe_create_ig_tag)},
        {"vqa", sizeof(zvpipe_create_vqa_tag)},
        {"ad", sizeof(zvpipe_create_ad_tag)},
        {"vlm", sizeof(zvpipe_create_vlm_tag)},
        {"keypoint", sizeof(zvpipe_create_keypoint_tag)},
        {"vote_pelk", sizeof(zvpipe_create_vote_tag)},
        {"image_info", sizeof(zvpipe_image_info_t)},
        {"mota_param", sizeof(zvpipe_mota_param_t)},
        {"capability", sizeof(zvpipe_tba_capability_t)},
    };
    for (const auto& r : rows) EXPECT_EQ(128u, r.size) << r.type;
    EXPECT_EQ(256u, sizeof(zvpipe_create_mot_tag));
    EXPECT_EQ(64u, sizeof(zvpipe_mot_id_range_t));
    EXPECT_EQ(24u, sizeof(business_create_ids_t));
    EXPECT_EQ(256u, sizeof(zvivs_alg_scene_info_t));
    EXPECT_EQ(112u, sizeof(zvivs_platform_config_t));
}

// The members point at each other, so a copied Records would still lead to the original's blocks.
// The tests therefore declare a fresh one for each entry they read.
struct Records {
    zvpipe_create_od_tag od{};
    zvpipe_create_base_t base{};
    zvivs_alg_scene_info_t scene{};
    zvivs_platform_config_t plat{};
    // The links have to exist before Read: a nested "scene" object reaches the scene member
    // through base.scene, and a "platform_config_ptr" object has plat as its target.
    Records() {
        od.base = &base;
        base.scene = &scene;
        base.platform_config_ptr = &plat;
    }
    // The reader gets the record's size and the address of its byte_size instead of the record
    // itself, which lets one function serve different record types. A null sensity address stands
    // for a type that has no such field.
    int32_t Read(const std::string& text, bool with_sensity = true) {
        return zvai::GetCreateFromJson(text, "od0", sizeof(od), &od.byte_size, &base,
                                       with_sensity ? &od.sensity : nullptr);
    }
};

// One entry fills three levels: "sensity" lands in the detector record, "max_obj_num" in the base
// and "func" in the scene, and each of these records also gets its own byte_size. The entry has no
// platform part, which is no reason to refuse it.
TEST(IdsCreateReaders, CreateEntryOfTheDetector) {
    Records r;
    ASSERT_EQ(0, r.Read(R"({"base": {"max_obj_num": 50, "scene": {"func": 3}}, "sensity": 7})"));
    EXPECT_EQ(128u, r.od.byte_size);
    EXPECT_EQ(128u, r.base.byte_size);
    EXPECT_EQ(50, r.base.max_obj_num);
    EXPECT_EQ(256u, r.scene.byte_size);
    EXPECT_EQ(3, r.scene.func);
    EXPECT_EQ(7, r.od.sensity);
}

TEST(IdsCreateReaders, SensityConversions) {
    struct Case {
        const char* text;
        int32_t rc;
        int32_t sensity;
    };
    // Fractions are cut towards zero, so 2.7 gives 2 and -3.5 gives -3, not -4. A boolean counts
    // as a number, a string or an array does not, and a missing key leaves the field at 0 with a
    // successful result.
    const Case cases[] = {{R"({"sensity": 2.7})", 0, 2},  {R"({"sensity": -3.5})", 0, -3},
                          {R"({"sensity": true})", 0, 1}, {R"({"sensity": "high"})", -3, 0},
                          {R"({"sensity": [1]})", -3, 0}, {R"({"other": 1})", 0, 0}};
    for (const auto& c : cases) {
        idstest::IdsLog log;
        Records r;
        EXPECT_EQ(c.rc, r.Read(c.text)) << c.text;
        EXPECT_EQ(c.sensity, r.od.sensity) << c.text;
        if (c.rc != 0) {
            EXPECT_TRUE(log.Contains("type must be number, but is")) << c.text;
        }
    }
    // A type without a sensitivity ignores the key.
    Records r;
    EXPECT_EQ(0, r.Read(R"({"sensity": 9})", false));
    EXPECT_EQ(0, r.od.sensity);
}

// Numbers a field cannot hold, values nested 1000 deep and values of the wrong type refuse the
// entry with its log line, wherever they sit.
TEST(IdsCreateReaders, NumbersOutOfRangeDeepNestingAndWrongTypesRefuseTheEntry) {
    // The brackets balance, so this is well-formed JSON: an array nested 1000 deep. The refusal
    // expected for it is therefore about the type of the value, not about its syntax.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    struct Case {
        std::string text;
        const char* log;
    };
    // 1e999 exceeds a double, so the parser itself fails, while 1e300 parses and is refused only
    // when it is stored. 2147483648 is one above the largest int32_t. 4294967296 is 2 to the power
    // of 32 and would turn into 0 if it were simply cut to 32 bits, which is why a range check has
    // to come before the conversion.
    const Case cases[] = {
        {"1e999", "Parse create param failed, opName: od0"},
        {R"({"sensity": 1e999})", "Parse create param failed"},
        {R"({"sensity": 2147483648})", "out of range"},
        {R"({"sensity": -1e300})", "out of range"},
        {R"({"base": {"max_obj_num": 1e10}})", "out of range"},
        {R"({"base": {"scene": {"func": 4294967296}}})", "out of range"},
        {R"({"base": {"scene": {"obj_type_num": 1, "obj_type": [1e20]}}})", "out of range"},
        {R"({"base": {"platform_config_ptr": {"batch_size": 1e300}}})", "out of range"},
        {R"({"base": {"platform_config_ptr": {"device": {"chip_id": -1}}}})", "out of range"},
        {R"({"base": {"platform_config_ptr": {"device": {"ZVOP_NNX_GPP_CPU": 4294967296}}}})",
         "out of range"},
        {R"({"sensity": )" + deep + "}", "type must be number"},
        {R"({"base": {"scene": {"obj_type_num": 1, "obj_type": )" + deep + "}}}",
         "type must be number"},
        {R"({"base": {"scene": {"angle": {"a": 1}}}})", "type must be number"},
        {R"({"base": {"platform_config_ptr": {"device": {"NPU": {"type": 1280}}}}})",
         "type must be string"},
    };
    for (const Case& c : cases) {
        // The deep entries are over 2000 characters long, so the trace keeps 80 characters and the
        // log output below is cut as well.
        SCOPED_TRACE(c.text.substr(0, 80));
        idstest::IdsLog log;
        Records r;
        EXPECT_EQ(-3, r.Read(c.text));
        EXPECT_TRUE(log.Contains(c.log)) << log.text().substr(0, 2000);
    }
}

TEST(IdsCreateReaders, EmptyAndOddEntries) {
    struct Case {
        const char* text;
        int32_t rc;
        uint32_t byte_size;
    };
    // null and containers without elements count as empty and are refused before the size is
    // written, as is text that breaks off. A lone 5 or "x" is not empty: it passes, the record
    // gets its 128, and no field is found in it.
    const Case cases[] = {{"null", -3, 0},       {"{}", -3, 0}, {"[]", -3, 0},    {"", -3, 0},
                          {"{\"base\":", -3, 0}, {"5", 0, 128}, {"\"x\"", 0, 128}};
    for (const auto& c : cases) {
        idstest::IdsLog log;
        Records r;
        EXPECT_EQ(c.rc, r.Read(c.text)) << c.text;
        EXPECT_EQ(c.byte_size, r.od.byte_size) << c.text;
        // Holds for the accepted entries too: without a usable "base" key the base record is not
        // even given its size.
        EXPECT_EQ(0u, r.base.byte_size) << c.text;
    }
    idstest::IdsLog log;
    Records r;
    r.Read("null");
    EXPECT_TRUE(log.Contains("Get create param return null, opName: od0"));
}

// An empty "base" object is accepted, unlike an empty entry. The scene keeps byte_size 0 because
// the base names no scene, so that word tells a scene that was read from one that was not.
TEST(IdsCreateReaders, EmptyBaseGivesItsSizeOnly) {
    Records r;
    ASSERT_EQ(0, r.Read(R"({"base": {}})"));
    EXPECT_EQ(128u, r.base.byte_size);
    EXPECT_EQ(0, r.base.max_obj_num);
    EXPECT_EQ(0u, r.scene.byte_size);
}

// A "base" that is no object still gives the base record its size, and nothing else.
TEST(IdsCreateReaders, ABaseThatIsNoObjectGivesItsSizeOnly) {
    for (const char* text : {R"({"base": 5})", R"({"base": [1]})", R"({"base": null})"}) {
        Records r;
        // The planted 9 has to survive, which shows that the base record is not cleared. The scene
        // reader behaves differently and resets its record when its value is no object.
        r.base.max_obj_num = 9;
        ASSERT_EQ(0, r.Read(text)) << text;
        EXPECT_EQ(128u, r.base.byte_size) << text;
        EXPECT_EQ(9, r.base.max_obj_num) << text;
        EXPECT_EQ(0u, r.scene.byte_size) << text;
    }
}

TEST(IdsCreateReaders, SceneFieldsAndLists) {
    zvivs_alg_scene_info_t scene{};
    // Some keys and fields do not match one to one: "sub_scene" fills subscene, and "stream_type"
    // is written to two words of the record. Fields reached through SceneWord are addressed by
    // byte offset, so a wrong offset constant shows up here as a neighbour's number.
    ASSERT_TRUE(zvai::ReadSceneInfo(json::parse(R"({"scene": 1, "func": 3, "position": 4,
        "lens": 5, "sensor_num": 6, "imagelight": 2, "daynight": 7, "stitch": 8, "angle": 9,
        "sub_scene": 10, "obj_type_num": 1, "obj_type": [4], "obj_action_num": 0,
        "obj_action": [5, 6], "sub_func": 11, "channels": 12, "country_code": 13,
        "stream_type": 2})"),
                                    scene));
    EXPECT_EQ(256u, scene.byte_size);
    EXPECT_EQ(1, scene.scene);
    EXPECT_EQ(3, scene.func);
    EXPECT_EQ(4, zvai::SceneWord(scene, zvai::kScenePosition));
    EXPECT_EQ(5, zvai::SceneWord(scene, zvai::kSceneLens));
    EXPECT_EQ(6, zvai::SceneWord(scene, zvai::kSceneSensorNum));
    EXPECT_EQ(2, scene.imagelight);
    EXPECT_EQ(7, scene.daynight);
    EXPECT_EQ(8, zvai::SceneWord(scene, zvai::kSceneStitch));
    EXPECT_EQ(9, scene.angle);
    EXPECT_EQ(10, scene.subscene);
    EXPECT_EQ(1, zvai::SceneWord(scene, zvai::kSceneObjTypeNum));
    // A list with a count of 1 is stored as the value itself, here 4, in the place that would
    // otherwise hold an array address.
    EXPECT_EQ(4, zvai::SceneWord(scene, zvai::kSceneObjType));
    // The count decides, not the list: with "obj_action_num" 0 the values 5 and 6 are ignored, and
    // both halves of the eight-byte place stay 0.
    EXPECT_EQ(0, zvai::SceneWord(scene, zvai::kSceneObjAction));
    EXPECT_EQ(0, zvai::SceneWord(scene, zvai::kSceneObjAction + 4));
    EXPECT_EQ(11, scene.sub_func);
    EXPECT_EQ(12, scene.channels);
    EXPECT_EQ(13, zvai::SceneWord(scene, zvai::kSceneCountryCode));
    EXPECT_EQ(2, zvai::SceneWord(scene, zvai::kSceneStreamType));
    EXPECT_EQ(2, zvai::SceneWord(scene, zvai::kSceneStreamTypeCfg));
    // Not an object: cleared, with its size.
    scene.func = 9;
    EXPECT_TRUE(zvai::ReadSceneInfo(json(3), scene));
    EXPECT_EQ(256u, scene.byte_size);
    EXPECT_EQ(0, scene.func);
}

// A list of more than one value has no array in the cleared record: its count is kept and its
// values are not stored (never written through the empty address); the operator is still created.
// A list shorter than its count, or a value of the wrong kind, fails that operator's creation.
TEST(IdsCreateReaders, SceneListsThatCannotBeHeldKeepOnlyTheirCount) {
    {
        idstest::IdsLog log;
        zvivs_alg_scene_info_t scene{};
        EXPECT_TRUE(
            zvai::ReadSceneInfo(json::parse(R"({"obj_type_num": 2, "obj_type": [1, 2]})"), scene));
        EXPECT_EQ(2, zvai::SceneWord(scene, zvai::kSceneObjTypeNum));
        // Both halves are checked because a value left in either one would read as part of an
        // array address.
        EXPECT_EQ(0, zvai::SceneWord(scene, zvai::kSceneObjType));
        EXPECT_EQ(0, zvai::SceneWord(scene, zvai::kSceneObjType + 4));
        EXPECT_TRUE(log.Contains("has no array"));
    }
    {
        Records r;
        // The same kind of list inside a whole entry: three values cannot be held, yet the entry
        // is accepted with 0.
        EXPECT_EQ(0,
                  r.Read(R"({"base": {"scene": {"obj_action_num": 3, "obj_action": [1, 2, 3]}}})"));
    }
    // In order: two values for a count of 3, no value for a count of 1, a string where a number
    // belongs, and an explicit null, which is not treated like a missing key.
    const char* bad[] = {
        R"({"base": {"scene": {"obj_action_num": 3, "obj_action": [1, 2]}}})",
        R"({"base": {"scene": {"obj_type_num": 1, "obj_type": []}}})",
        R"({"base": {"scene": {"func": "x"}}})",
        R"({"base": {"max_obj_num": null}})",
    };
    for (const char* text : bad) {
        Records r;
        EXPECT_EQ(-3, r.Read(text)) << text;
    }
}

TEST(IdsCreateReaders, CustomSceneInfo) {
    struct Case {
        int32_t type;
        int32_t func, sub_func;
        const char* log;
    };
    // The low twelve bits of the type become sub_func and the digit above them picks func: 0x1005
    // gives 8 and 5, 0x3005 gives 11 and 5, and 0x1FFF gives 4095. With 2 or 9 in that digit the
    // scene keeps the planted 3 and 7, and the log shows the whole type in decimal, 0x2005 as
    // 8197.
    const Case cases[] = {{0x1005, 8, 5, "Set scene info to IVS, func= 8 ,sub_func= 5"},
                          {0x3005, 11, 5, "Set scene info to SMD, func= 11 ,sub_func= 5"},
                          {0x1FFF, 8, 0xFFF, "Set scene info to IVS, func= 8 ,sub_func= 4095"},
                          {0x2005, 3, 7, "Unsupported input subSolutionType:  8197 !"},
                          {0x9005, 3, 7, "Unsupported input subSolutionType:  36869 !"}};
    for (const auto& c : cases) {
        idstest::IdsLog log;
        zvivs_alg_scene_info_t scene{};
        scene.func = 3;
        scene.sub_func = 7;
        zvai::CustomSceneInfo(c.type, scene);
        EXPECT_EQ(c.func, scene.func) << c.type;
        EXPECT_EQ(c.sub_func, scene.sub_func) << c.type;
        EXPECT_TRUE(log.Contains(c.log)) << log.text();
    }
}

}  // namespace

TEST(IdsCreateReaders, PlatformConfigurationThroughTheFrameworkContext) {
    struct Case {
        const char* json;
        uint32_t batch;  // the configuration's batch word afterwards
    };
    // The batch word ends at 1 when the key is missing and also when the framework refuses 0.
    // Neither case changes the return value, so a caller cannot see from it that a batch size was
    // dropped.
    const Case cases[] = {
        {R"({})", 1},
        {R"({"batch_size": 4})", 4},
        {R"({"batch_size": 0})", 1},  // refused by the framework, reading goes on
        {R"({"batch_size": 2, "device": {"chip_id": 1, "ZVOP_NNX_GPP_CPU": 1,
             "NPU": {"type": "ZVOP_NNX_SPP_NPU", "sched_plocy": "ZVOP_NNX_SCHED_BIND", "core": 1}}})",
         2},
    };
    for (const Case& c : cases) {
        zvivs_platform_config_t cfg{};
        // A wrong size planted beforehand, so the 112 expected below must have been written by the
        // reader.
        cfg.byte_size = 7;
        EXPECT_EQ(0, zvai::ReadPlatformConfig(nlohmann::json::parse(c.json), cfg)) << c.json;
        EXPECT_EQ(112u, cfg.byte_size) << c.json;
        EXPECT_EQ(c.batch, cfg.device[1]) << c.json;
    }
    // A device value of 0 switches the unit off (switch flag 0), any other value on.
    struct Unit {
        const char* json;
        uint32_t arm, vgs;  // the enable words of "ZVOP_NNX_GPP_CPU" and "ZVOP_NNX_SPP_HAU"
    };
    const Unit units[] = {
        {R"({"device": {"ZVOP_NNX_GPP_CPU": 0, "ZVOP_NNX_SPP_HAU": 0}})", 0, 0},
        {R"({"device": {"ZVOP_NNX_GPP_CPU": 1, "ZVOP_NNX_SPP_HAU": 0}})", 1, 0},
        {R"({"device": {"ZVOP_NNX_GPP_CPU": 0, "ZVOP_NNX_SPP_HAU": 1}})", 0, 1},
    };
    for (const Unit& u : units) {
        zvivs_platform_config_t cfg{};
        EXPECT_EQ(0, zvai::ReadPlatformConfig(nlohmann::json::parse(u.json), cfg)) << u.json;
        // The unit selection is set to 1 as soon as "device" names these units, even if both are
        // switched off. Only the enable words tell whether a unit runs.
        EXPECT_EQ(1u, cfg.accunit_select) << u.json;
        EXPECT_EQ(u.arm, cfg.arm_enable) << u.json;
        EXPECT_EQ(u.vgs, cfg.vgs_enable) << u.json;
    }
    zvivs_platform_config_t cfg{};
    // A value of the wrong type leaves this function as an exception, not as a return code, so a
    // direct caller needs its own handler.
    EXPECT_THROW(zvai::ReadPlatformConfig(nlohmann::json::parse(R"({"batch_size": "four"})"), cfg),
                 nlohmann::json::exception);  // the caller turns it into a refused entry
}
