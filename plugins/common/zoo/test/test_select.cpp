// Detector model selection by function, sub-function, scene, sub-scene and image type.
#include <cstring>
#include <string>

#include "plugins/common/zoo/OdSelect.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

// Checks which model file od_select_model picks for a record, and which status and log line come
// with a refusal. The fixture's helper turns five selection numbers into a record, runs the
// selection and cuts the path down to the bare model name. Tests that need another platform, a
// null argument or one table alone build their record by hand. Log text and environment variables
// carry over from call to call within a test, so the order of steps and the clearing of m_log
// matter. The last test follows a refusal on through handle creation.
class Zoo_Select : public ZooTest {
protected:
    // The chosen model names ("" when refused) and the status.
    int32_t choose(int func, int sub, int scene, int subscene, int image, std::string* name,
                   std::string* second = nullptr) {
        balg_ox_param_t p{};
        p.func_type = func;
        p.sub_func_type = sub;
        p.scene_type = scene;
        p.sub_scene_type = subscene;
        p.image_type = image;
        p.plat_config.platform_type = 75;
        std::snprintf(p.p_model_path, sizeof p.p_model_path, "/m");
        // The list has no initialiser, so its paths and num are read only after r turned out to be
        // 0.
        balg_ox_models_t m;
        // googletest allows one stdout capture at a time, so this helper can't be called while a
        // test holds a capture of its own.
        testing::internal::CaptureStdout();
        const int32_t r = od_select_model(&p, &m);
        testing::internal::GetCapturedStdout();
        // Example: /m/od-infrared-universal_3516dv500_npu.nnx has 42 characters; less 3 for the
        // head and 18 for the tail, the 21 of od-infrared-universal remain.
        auto strip = [](const char* path) {
            std::string s = path;
            const std::string head = "/m/", tail = "_3516dv500_npu.nnx";
            // The size test keeps at least one character for the name; a path that fails either
            // test comes back whole and shows up in the comparison. The tail is cut by length, not
            // matched.
            if (s.rfind(head, 0) == 0 && s.size() > head.size() + tail.size())
                s = s.substr(3, s.size() - 3 - tail.size());
            return s;
        };
        *name = r == 0 ? strip(m.pp_model_path[0]) : "";
        // A caller that passes second gets the other model only when the list holds exactly two;
        // without second, a pair looks like a single model.
        if (second) *second = r == 0 && m.num == 2 ? strip(m.pp_model_path[1]) : "";
        return r;
    }
};

// Each row is one selection, and rows that differ in one field show what decides: {15, 8, 28}
// gives the gasstation, barrel or fuelinggun model for sub-scene 1, 5 or 6 and is refused for 2.
// Row {8, 3, 99, 9, 9} still gets a model, so that sub-function accepts scene, sub-scene and image
// numbers that no other row uses.
TEST_F(Zoo_Select, everyFunctionHasItsTable) {
    struct Case {
        int func, sub, scene, subscene, image;
        const char* name;  // null: refused with -2
        const char* message;
    };
    // Names are compared whole and messages are looked up in the log as written, so spelling and
    // double spaces, as in the func_type(5) row, must match what the selection code prints.
    const Case cases[] = {
        {8, 1, 0, 0, 2, "od-infrared-universal", nullptr},
        {8, 18, 0, 0, 1, "od-thermal-universal", nullptr},
        {8, 1, 17, 0, 0, nullptr,
         "un support scene_type(ZVIVS_SCENE_TYPE_WATER) please use ivea sub_func"},
        {8, 20, 7, 0, 2, "od-visible-indoor", nullptr},
        {8, 1, 24, 0, 0, "od-visible-animal", nullptr},
        {8, 1, 3, 0, 0, nullptr, "IVS NORMAL scene_type(3) image_type:0 unsupported!"},
        {8, 1, 0, 0, 3, nullptr, "IVS NORMAL scene_type(0) image_type:3 unsupported!"},
        {8, 2, 14, 0, 1, "od-thermal-personcount", nullptr},
        {8, 2, 14, 0, 0, nullptr, "IVS THERMAL scene_type (14) image_type(0) unsupported!"},
        {8, 3, 99, 9, 9, "od-visible-indoor", nullptr},
        {8, 4, 0, 0, 1, "od-climb-thermal-universal", nullptr},
        {8, 6, 3, 0, 0, nullptr, nullptr},
        {8, 7, 0, 0, 2, "od-visible-machineshop", nullptr},
        {8, 7, 0, 0, 1, "od-thermal-machineshop", nullptr},
        {8, 12, 24, 1, 0, "od-bird-animal", nullptr},
        {8, 12, 24, 2, 1, nullptr, "IVS ANIMAL sub_scene_type (2) image_type(1) not match!"},
        {8, 13, 0, 0, 0, "od-visible-airportuniversal", nullptr},
        {8, 13, 0, 0, 1, "od-thermal-airportuniversal", nullptr},
        {8, 13, 0, 0, 2, nullptr, "IVS AIRPORT sub_scene_type (0) image_type(2) not match!"},
        {8, 13, 23, 0, 0, "od-visible-airportHD", nullptr},
        {8, 13, 23, 0, 1, nullptr, "IVS AIRPORT scene_type (23) image_type(1) not match!"},
        {8, 2, 15, 0, 1, "od-thermal-hand", nullptr},
        {8, 2, 17, 0, 1, "od-thermal-water", nullptr},
        {8, 14, 1, 0, 0, "od-shortcut-traffic", nullptr},
        {8, 14, 5, 0, 0, "od-shortcut", nullptr},
        {8, 14, 23, 0, 0, nullptr, "please check subscene, default 0(UNKOWN) is not allowed"},
        {8, 14, 23, 2, 1, nullptr,
         "Not supported image type, now only support visible and infrared"},
        {8, 14, 23, 3, 2, "od-infrared-near_target_position", nullptr},
        {8, 14, 23, 1, 0, "od-visible-super_high_position", nullptr},
        {8, 14, 23, 4, 0, nullptr, "please check subscene, 4 is invalid"},
        {8, 15, 23, 2, 2, "od-infrared-smart_panotraffic_high", nullptr},
        {8, 15, 0, 0, 1, "od-visible-smart_panotraffic_normal", nullptr},
        {8, 15, 23, 4, 0, nullptr, "please check subscene, 4 is invalid"},
        {8, 15, 23, 1, 1, nullptr,
         "Not supported image type, now only support visible and infrared"},
        {8, 1, 1, 0, 0, nullptr, "IVS NORMAL scene_type(1) image_type:0 unsupported!"},
        {8, 16, 0, 0, 2, nullptr, "IVS_THERMAL_FUSION dosen't support image_type: 2"},
        {8, 19, 0, 0, 0, "od-visible-ivstrovix", nullptr},
        {8, 5, 0, 0, 0, nullptr, "IVS NORMAL func_type(5)  unsupported!"},
        {11, 2, 7, 0, 0, "smd-visible-urvapet", nullptr},
        {11, 2, 1, 0, 0, "smd-visible-onlyod", nullptr},
        {11, 3, 0, 0, 0, nullptr, "func:ZVIVS_ALG_FUNC_TYPE_SMD sub_func:3 unsupported!"},
        {15, 3, 7, 0, 0, "od-visible-elevator-shortcut", nullptr},
        {15, 8, 28, 6, 0, "od-visible-article-fuelinggun", nullptr},
        {15, 8, 28, 2, 0, nullptr, "func:ZVIVS_ALG_FUNC_TYPE_OM sub_func:8 unsupported!"},
        {15, 9, 29, 4, 0, "od-visible-article-shortcut-vehicle-mounted", nullptr},
        {15, 3, 0, 7, 0, "od-visible-elevator-gasjar", nullptr},
        {15, 4, 0, 7, 0, "od-visible-article-normal", nullptr},
        {15, 4, 8, 7, 0, "od-visible-article-atm", nullptr},
        {15, 5, 0, 7, 0, "od-visible-article-traffic", nullptr},
        {15, 6, 0, 7, 0, "od-visible-article-dangerous", nullptr},
        {15, 8, 0, 7, 0, "od-visible-article-emergemcy", nullptr},
        {15, 8, 23, 7, 0, "od-visible-article-parking", nullptr},
        {15, 8, 28, 1, 0, "od-visible-article-gasstation", nullptr},
        {15, 8, 28, 5, 0, "od-visible-article-barrel", nullptr},
        {15, 9, 0, 7, 0, "od-visible-article-shortcut", nullptr},
        {15, 9, 1, 7, 0, "od-visible-article-shortcut-parking", nullptr},
        {15, 9, 26, 1, 0, "od-visible-article-shortcut-carrybag", nullptr},
        {15, 9, 26, 2, 0, nullptr, "func:ZVIVS_ALG_FUNC_TYPE_OM sub_func:9 unsupported!"},
        {15, 3, 8, 0, 0, nullptr, "func:ZVIVS_ALG_FUNC_TYPE_OM sub_func:3 unsupported!"},
        {17, 2, 21, 3, 0, "ptzt-od-thermal-uav", nullptr},
        {17, 2, 21, 3, 2, nullptr,
         "PTZT THERMAL scene_type(21) sub_scene_type(3) image_type(2) unsupported!"},
        {17, 1, 17, 0, 1, "ptzt-od-thermal-water", nullptr},
        {17, 4, 24, 1, 0, "ptzt-od-universal-bird", nullptr},
        {17, 5, 0, 0, 2, nullptr,
         "PTZT AIRPORT scene_type (0) sub_scene_type(0) image_type(2) unsupported!"},
        {17, 7, 23, 3, 0, "od-visible-smart_panotraffic_near", nullptr},
        {17, 9, 0, 0, 0, nullptr, "PTZT NORMAL func_type(9)  unsupported!"},
        {20, 1, 0, 0, 2, "od-ivea-normal-visible", nullptr},
        {20, 2, 0, 0, 1, nullptr, "ZVIVS_ALG_SUB_FUNC_IVEA_PANO: image_type (1) not match!"},
        {20, 3, 0, 0, 0, nullptr, "func:ZVIVS_ALG_FUNC_TYPE_IVEA sub_func:3 unsupported!"},
        {26, 5, 0, 0, 1, "od-tids-climb-thermal", nullptr},
        {26, 3, 0, 0, 2, "od-tids-fusion-infrared", nullptr},
        {26, 8, 0, 0, 0, "od-tids-uav-visible", nullptr},
        {26, 1, 0, 0, 3, nullptr, "ZVIVS_ALG_SUB_FUNC_TIDS_NORMAL: image_type (3) not match!"},
        {26, 9, 0, 0, 0, nullptr, "func:ZVIVS_ALG_FUNC_TYPE_TIDS, sub_func:9 unsupported!"},
        {9, 1, 0, 0, 0, nullptr, "balg_nnx_select_od_model func_type:9 unsupported!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "func " << c.func << " sub " << c.sub << " scene " << c.scene
                     << " sub-scene " << c.subscene << " image " << c.image);
        // Some messages occur in more than one row: "please check subscene, 4 is invalid" is
        // expected for sub-functions 14 and 15. A line left over from the first would let the
        // second pass.
        m_log.clear();
        std::string name;
        const int32_t r = choose(c.func, c.sub, c.scene, c.subscene, c.image, &name);
        if (c.name) {
            EXPECT_EQ(r, 0) << m_log.text();
            EXPECT_EQ(name, c.name);
        } else {
            // -2 means the record is well formed but no model fits it; -15 is the answer to a
            // missing pointer or a foreign function type in the tests below.
            EXPECT_EQ(r, -2);
            if (c.message) {
                EXPECT_TRUE(m_log.has(c.message)) << m_log.text();
            }
        }
    }
}

// Precedence runs from a model file in the record, over the environment variable, to the tables.
// The pair is chosen first because the variable, once set, would hide the tables.
TEST_F(Zoo_Select, theElevatorPairAndTheOverrides) {
    std::string first, second;
    ASSERT_EQ(0, choose(15, 1, 0, 0, 0, &first, &second));
    EXPECT_EQ(first, "od-visible-elevator-normal");
    EXPECT_EQ(second, "od-visible-elevator-corridor");
    m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "my-model");
    // Function type 9 has no table and gets -2 without the variable, so a 0 can only come from the
    // override.
    ASSERT_EQ(0, choose(9, 1, 0, 0, 0, &first));  // the variable wins over the tables
    EXPECT_EQ(first, "my-model");
    balg_ox_param_t p{};
    p.func_type = 8;
    // The path names a file, not a directory, and must come back unchanged although the variable
    // is still set and the platform type is 0.
    std::snprintf(p.p_model_path, sizeof p.p_model_path, "/models/mine.nnx");
    balg_ox_models_t m;
    ASSERT_EQ(0, od_select_model(&p, &m));  // a model file wins over the variable
    EXPECT_STREQ(m.pp_model_path[0], "/models/mine.nnx");
    EXPECT_EQ(m.num, 1);
    EXPECT_EQ(-15, od_select_model(nullptr, &m));
}

// Each table refuses a record of another function type and a missing record or list with -15,
// before it looks at the record's scene.
TEST_F(Zoo_Select, eachTableTakesOnlyItsOwnFunctionType) {
    const struct {
        int32_t (*select)(balg_ox_param_t*, balg_ox_models_t*);
        int func;
        const char* condition;
    } tables[] = {
        {select_ivs_od_model, 8, "(ZVIVS_ALG_FUNC_TYPE_IVS == p_nnx_param->func_type)"},
        {select_smd_od_model, 11, "(ZVIVS_ALG_FUNC_TYPE_SMD == p_nnx_param->func_type)"},
        {select_om_od_model, 15, "(ZVIVS_ALG_FUNC_TYPE_OM == p_nnx_param->func_type)"},
        {select_ptzt_od_model, 17, "(ZVIVS_ALG_FUNC_TYPE_PTZT == p_nnx_param->func_type)"},
        {select_ivea_od_model, 20, "(ZVIVS_ALG_FUNC_TYPE_IVEA == p_nnx_param->func_type)"},
        {select_tids_od_model, 26, "(ZVIVS_ALG_FUNC_TYPE_TIDS == p_nnx_param->func_type)"},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.func);
        balg_ox_param_t p{};
        // A foreign type for each table: 11 for the one that takes 8, and 8 for the other five.
        p.func_type = t.func == 8 ? 11 : 8;
        p.sub_func_type = 1;
        p.plat_config.platform_type = 75;
        std::snprintf(p.p_model_path, sizeof p.p_model_path, "/m");
        balg_ox_models_t m{};
        m_log.clear();
        EXPECT_EQ(-15, t.select(&p, &m));
        EXPECT_TRUE(m_log.has(t.condition)) << m_log.text();
        // With the type now right, a -15 has to come from the null pointer.
        p.func_type = t.func;
        EXPECT_EQ(-15, t.select(&p, nullptr));
        EXPECT_EQ(-15, t.select(nullptr, &m));
    }
}

// A platform the path composition does not know fails every way to a path, with the
// composition's own status (not a refusal) and the call in the log.
TEST_F(Zoo_Select, aFailedPathCompositionPassesItsStatusOn) {
    struct Case {
        const char* prefix;  // null: by the tables
        const char* call;
    };
    // The table row has to come first: the variable set for the second row is not taken back and
    // would win over the tables.
    const Case cases[] = {
        {nullptr, "(zvop_char_t*)\"od-visible-universal\", model_path, len, pplatform_config)"},
        {"my-model",
         "model_prefix_name, nnx_models->pp_model_path[0], "
         "sizeof(nnx_models->pp_model_path[0]), pplatform_config)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix ? c.prefix : "tables");
        if (c.prefix) m_env.set("BLAG_OD_MODEL_PREFIX_NAME", c.prefix);
        // Both rows look for the same FUNC CALL prefix, so a line from the first would otherwise
        // answer for the second.
        m_log.clear();
        balg_ox_param_t p{};
        p.func_type = 8;
        p.sub_func_type = 1;
        // Function type 8 with sub-function 1 is a selection the tables know, which leaves the
        // platform as the cause of failure.
        p.plat_config.platform_type = 9999;
        std::snprintf(p.p_model_path, sizeof p.p_model_path, "/m");
        balg_ox_models_t m;
        testing::internal::CaptureStdout();
        const int32_t r = od_select_model(&p, &m);
        testing::internal::GetCapturedStdout();
        // The composition's exact number is left open; the test only rules out success and the
        // tables' refusal.
        EXPECT_NE(r, 0);
        EXPECT_NE(r, -2);
        EXPECT_TRUE(m_log.has("[BALG_OX]FUNC CALL ")) << m_log.text();
        EXPECT_TRUE(m_log.has(c.call)) << m_log.text();
    }
}

// Shows that creation hands on the selection's -2 and answers a record without a scene with -15,
// giving no handle in either case.
TEST_F(Zoo_Select, aRefusedSelectionLeavesNoHandle) {
    auto rec = odRecord(modelDir(), 8, 5);
    int32_t status = 0;
    EXPECT_EQ(create(*rec, &status), nullptr);
    EXPECT_EQ(status, -2);
    auto noScene = odRecord(modelDir());
    noScene->info.scene = nullptr;
    EXPECT_EQ(-15, ZV_OD_CalcMemSize(&noScene->info));
    EXPECT_EQ(create(*noScene, &status), nullptr);
    EXPECT_EQ(status, -15);
    // A refused creation leaves the caller's handle slot as it was.
    for (const CreateRecord* refused : {rec.get(), noScene.get()}) {
        // A real address marks the slot; starting from null, a slot that had been cleared would
        // look the same as one left alone.
        int32_t mark = 0;
        void* out = &mark;
        EXPECT_LT(ZV_OD_IVS_CNN_Create(&out, &refused->info), 0);
        EXPECT_EQ(out, &mark);
    }
    // The region settings hold an entry per channel, at least one.
    for (int channels : {0, 2}) {
        auto r = odRecord(modelDir(), 8, 1, 0, 1, channels);
        // An error status is negative and would fail this too, so 0 channels has to give a real
        // size above 4194304 bytes.
        EXPECT_GT(OD_IVS_CNN_CalcMemSize(&r->info), 0x400000);
    }
}

}  // namespace
