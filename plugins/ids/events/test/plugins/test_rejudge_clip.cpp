// RejudgeClip and RejudgeClipV2 on the test image encoder: objects of the colour their label or
// prompt group stands for are kept, others filtered; the label checks by type; the refusals of
// sets that would decide every alarm one way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "plugins/ids/events/RejudgeClip.h"
#include "plugins/ids/events/test/plugins/PluginRun.h"

namespace {

using namespace rjtest;

nlohmann::json doc(const std::string& alg, int func_type = 1) {
    return {{"alg_type", alg}, {"param", {{"func_type", func_type}}}};
}

class RejudgeClipTest : public RejudgeTest {};

TEST_F(RejudgeClipTest, baseFeaturesKeepTheObjectsTheirLabelsName) {
    PluginRun p("RejudgeClip", doc("RejudgeClip"), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    // Before its first frame there is no CLIP output to hand on.
    zvivs_balg_clip_output_t* none = nullptr;
    EXPECT_EQ(-1, static_cast<RejudgeClip*>(p.plugin.get())->get_clip_output(&none));
    EXPECT_EQ(nullptr, none);
    // A bright person, a dark "person" (motor-vehicle colour), a dark motor vehicle.
    EventPluginOutput out;
    ASSERT_EQ(0, p.run({{20, 20, 40, 60, 220}, {120, 40, 60, 40, 40}, {220, 60, 50, 50, 40}},
                       {1, 1, 2}, out))
        << m_log.text();
    EXPECT_EQ(0, out.output[0].filter);
    EXPECT_EQ(1, out.output[1].filter);
    EXPECT_EQ(0, out.output[2].filter);
    EXPECT_TRUE(m_log.has("[ReJudge]json_func_type(1) idx(2) filter(0)"));
    zvivs_balg_clip_output_t* clip = nullptr;
    ASSERT_EQ(0, static_cast<RejudgeClip*>(p.plugin.get())->get_clip_output(&clip));
    EXPECT_EQ(3, clip->len);
    // Two rules a frame are refused before anything is written.
    EventPluginOutput two;
    EXPECT_EQ(-15, p.run({{20, 20, 40, 60, 220}}, {1}, two, 2));
    EXPECT_TRUE(m_log.has("rejudge rule num must be 1"));
}

TEST(RejudgeClipChecks, labelTablesByObjectType) {
    using V = std::vector<std::string>;
    struct Case {
        V top;
        int type;
        int ids, object, icity;
    } const cases[] = {
        {{"人", "猫", "垃圾桶"}, 1, 0, 0, 0},
        {{"非机动车", "猫", "垃圾桶"}, 1, 0, 0, 0},  // best label non-motor keeps a person alarm
        {{"垃圾桶", "猫", "非机动车"}, 1, 1, 0, 1},  // e4 + 0.5 e3 + 0.3 e2
        {{"机动车"}, 2, 0, 0, 0},
        {{"猫", "狗"}, 4, 0, 0, 0},
        {{"猫", "人"}, 4, 1, 0, 1},
        {{"狗", "非机动车"}, 4, 1, 0, 1},  // a non-motor label among an animal's drops it too
        {{}, 4, 1, 1, 1},
        {{"遮阳伞"}, 7, 0, 1, 0},
        {{"垃圾桶"}, 17, 0, 1, 0},
        {{"人"}, 17, 0, 0, 1},
        {{"晾挂的被褥"}, 30, 0, 1, 0},
        {{"晾挂的衣物"}, 30, 0, 1, 0},
        {{"凳子"}, 18, 0, 1, 0},
        {{"遮阳伞"}, 18, 0, 1, 1},
        {{"纸屑"}, 19, 0, 1, 0},
        {{"横幅"}, 22, 0, 1, 0},
        {{"盒子"}, 38, 0, 1, 0},
        {{"摊贩"}, 38, 0, 1, 1},
        {{"摊贩"}, 86, 0, 1, 0},
        {{"盒子"}, 86, 0, 1, 1},
        {{"人"}, 99, 0, 0, 0},  // unsupported types are kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << (c.top.empty() ? "-" : c.top[0]));
        const std::string best = c.top.empty() ? "" : c.top[0];
        testing::internal::CaptureStdout();
        const int ids = RejudgeClip::get_ids_filter(c.top, best, c.type);
        const int object = RejudgeClip::get_object_filter(c.top);
        const int icity = RejudgeClip::get_icity_filter(c.top, best, c.type);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.ids, ids);
        EXPECT_EQ(c.object, object);
        EXPECT_EQ(c.icity, icity);
    }
}

TEST_F(RejudgeClipTest, checkSelectionLastCheckDecides) {
    // func_type 3: the type-free check runs last; func_type 0 leaves every flag as it was; 4 runs
    // the city check alone, which judges a person like the ids check.
    for (const auto& c : {std::make_pair(3, 0), std::make_pair(0, 0), std::make_pair(4, 1)}) {
        SCOPED_TRACE(c.first);
        PluginRun p("RejudgeClip", doc("RejudgeClip", c.first), hMem());
        ASSERT_EQ(0, p.created);
        EventPluginOutput out;
        // A dark object of type 1: ids filters, the type-free check keeps (motor vehicle is near).
        ASSERT_EQ(0, p.run({{120, 40, 60, 40, 40}}, {1}, out));
        EXPECT_EQ(c.second, out.output[0].filter);
    }
}

TEST_F(RejudgeClipTest, promptGroupsOfTheObjectsTypeDecideV2) {
    PluginRun p("RejudgeClipV2", doc("RejudgeClipV2"), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    // Right after the load each prompt is listed with its two best matches.
    EXPECT_NE(std::string::npos, p.create_stdout.find("-------------Prompt: ")) << p.create_stdout;
    EXPECT_NE(std::string::npos, p.create_stdout.find("个 分数：Score")) << p.create_stdout;
    EventPluginOutput out;
    // A bright person, a shadow (the person's false-alarm group), a dark motor vehicle and a
    // shadow called a motor vehicle (judged by the motor vehicle's prompts only: it stands).
    ASSERT_EQ(0, p.run({{20, 20, 40, 60, 220},
                        {120, 40, 60, 40, 90},
                        {220, 60, 50, 50, 40},
                        {280, 100, 30, 40, 90}},
                       {1, 1, 2, 2}, out))
        << m_log.text();
    EXPECT_EQ(0, out.output[0].filter);
    EXPECT_EQ(1, out.output[1].filter);
    EXPECT_EQ(0, out.output[2].filter);
    EXPECT_EQ(0, out.output[3].filter);
    EXPECT_TRUE(m_log.has("[RejudgeClipV2]json_func_type(1) idx(1) filter(1)"));
}

TEST_F(RejudgeClipTest, setsThatWouldDecideEveryAlarmOneWayAreRefused) {
    const std::string empty = m_root.path() + "/empty";
    std::filesystem::create_directories(empty);
    std::ofstream(empty + "/prompt_manager.json") << R"({"ObjTypeMap": []})";
    std::ofstream(empty + "/all_array.bin");
    std::ofstream(empty + "/all_text.txt") << "['人']";
    // Base features without rows would filter every alarm.
    m_log.clear();
    {
        PluginRun p("RejudgeClip", doc("RejudgeClip"), hMem(), empty);
        EXPECT_EQ(-15, p.created);
        EXPECT_TRUE(m_log.has("RejudgeClip::Create base features and labels unusable"))
            << m_log.text();
    }
    // A broken prompt file ends Create with an error code, not an exception.
    std::ofstream(empty + "/prompt_manager.json")
        << R"({"ObjTypeMap": [{"Key": 1, "Label": "a", "prompts": ["x"],
        "features": [[1, 2]]}]})";
    for (const char* cls : {"RejudgeClipV2", "RejudgeOcClip"}) {
        SCOPED_TRACE(cls);
        m_log.clear();
        PluginRun p(cls, doc(cls), hMem(), empty);
        EXPECT_EQ(-15, p.created);
        EXPECT_TRUE(m_log.has("Inconsistent feature dimension")) << m_log.text();
    }
    // Prompts of another length than the CLIP feature would be scored past its end.
    for (const char* text :
         {R"({"FeatureDim": 1024, "ObjTypeMap": []})",
          R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": "a", "prompts": ["x"],
          "features": [[1, 2]]}]})"}) {
        std::ofstream(empty + "/prompt_manager.json") << text;
        for (const char* cls : {"RejudgeClipV2", "RejudgeOcClip"}) {
            SCOPED_TRACE(std::string(cls) + " " + text);
            m_log.clear();
            PluginRun p(cls, doc(cls), hMem(), empty);
            EXPECT_EQ(-15, p.created);
            EXPECT_TRUE(m_log.has("is not the CLIP feature's 768")) << m_log.text();
        }
    }
}

// Without prompts (no prompt file, or one without prompts) the prompt plugins still come up, say
// so, and their CLIP verdict keeps the alarm it would have decided: RejudgeClipV2 the shadow that
// the prompts filter; RejudgeOcClip the grey object its classifier is unsure about (the shadow it
// is sure is no person).
TEST_F(RejudgeClipTest, withoutPromptsTheClipVerdictKeepsTheAlarm) {
    const std::string dir = m_root.path() + "/no_prompts";
    std::filesystem::create_directories(dir);
    for (const auto& e : std::filesystem::directory_iterator(modelDir()))
        if (e.path().filename() != "prompt_manager.json")
            std::filesystem::create_symlink(e.path(), dir + "/" + e.path().filename().string());
    for (const char* file : {"", R"({"ObjTypeMap": []})"}) {
        SCOPED_TRACE(*file ? "empty prompt file" : "no prompt file");
        std::filesystem::remove(dir + "/prompt_manager.json");
        if (*file) std::ofstream(dir + "/prompt_manager.json") << file;
        struct Case {
            const char* cls;
            int32_t shadow;
        } const cases[] = {{"RejudgeClipV2", 0}, {"RejudgeOcClip", 1}};
        for (const Case& c : cases) {
            const char* cls = c.cls;
            SCOPED_TRACE(cls);
            m_log.clear();
            PluginRun p(cls, doc(cls), hMem(), dir);
            ASSERT_EQ(0, p.created) << m_log.text();
            EXPECT_TRUE(m_log.has("is missing or holds no prompt")) << m_log.text();
            EventPluginOutput out;
            ASSERT_EQ(0, p.run({{120, 40, 60, 40, 90}, {20, 20, 40, 60, 160}}, {1, 1}, out))
                << m_log.text();
            EXPECT_EQ(c.shadow, out.output[0].filter);
            EXPECT_EQ(0, out.output[1].filter);
            freeAttrs(out);
        }
    }
}

}  // namespace
