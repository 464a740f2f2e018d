#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "plugins/ids/business/IdsVlmPrompt.h"
#include "plugins/ids/business/test/IdsCtrlTest.h"

namespace {

using idstest::HostRec;
using idstest::IdsCtrlTest;
using idstest::Opt;
using idstest::Summary;
using zvai::PromptInfo;
using zvai::VlmPromptConfig;

// T and U with groups G (A, B) and H (B) of T.
zvai::ObjectAttrMap TestMap() {
    zvai::ObjectAttrMap m;
    auto& t = m.objects["T"];
    t.objectType = "T";
    t.objectName = "Tee";
    t.attributeGroups["G"].attributes["A"].prompt = "pA";
    t.attributeGroups["G"].attributes["B"].prompt = "pB";
    t.attributeGroups["H"].attributes["B"].prompt = "pHB";
    m.objects["U"].objectName = "You";
    m.objects["V"].objectName = "Vee";
    return m;
}

// "type:index{group op attr=index,...}" of every object, in key order.
std::string Objects(const std::map<std::string, zvai::PromptObject>& objects) {
    std::string s;
    for (const auto& o : objects) {
        s += o.first + ":" + std::to_string(o.second.index) + "{";
        for (const auto& c : o.second.conditions)
            s += c.second.expression + "/" + c.second.prompt + "=" +
                 std::to_string(c.second.index) + ",";
        s += "}";
    }
    return s;
}

TEST(VlmPromptAnalysis, PromptsAsTermsConditionsAndLogic) {
    const zvai::ObjectAttrMap map = TestMap();
    struct Case {
        const char* prompt;
        int32_t result;
        const char* logic;
        const char* op;
        const char* objects;
    } cases[] = {
        {"Q [T]|[L]", 0, "L", "", "T:0{}"},
        {"[T]:[G=A]|[L]", 0, "L", "", "T:0{G=A/pA=0,}"},  // the question keeps its first byte
        {"Q [T]", 0, "unknown", "", "T:0{}"},
        {"a|b|[L]", 0, "L", "", ""},
        {"[T]|[K]|[L]", 0, "L", "", "T:0{}"},  // only the last "|" starts the section
        {"Q [T]|[L] tail", 0, "L", "", "T:0{}"},
        // The logic section is the last "|" of the first line that has one, and the question
        // ends at the last occurrence of that section's text.
        {"[T]|[L]\n[OR][U]|[L]", 0, "L", "OR", "T:0{}U:1{}"},
        {"[T][OR][U]", 0, "unknown", "OR", "T:0{}U:1{}"},
        {"[T][OR]", 0, "unknown", "", "T:0{}"},
        {"[OR][T]", 0, "unknown", "OR", "T:0{}"},
        {"[T]:[G=A][AND][U]", 0, "unknown", "AND", "T:0{G=A/pA=0,}U:1{}"},
        {"[T]:[G=A][OR][U][AND][V]", 0, "unknown", "OR", "T:0{G=A/pA=0,}U:1{}"},
        {"[T]:[G = A]&[H!=B]", 0, "unknown", "", "T:0{G=A/pA=0,H!=B/pHB=1,}"},
        {"[T]:[G=A]&[G=B]&[H>=B]", 0, "unknown", "", "T:0{G=A/pA=0,H>=B/pHB=2,}"},
        {"[T]:[G is A]&[H=B]", 0, "unknown", "", "T:0{H=B/pHB=0,}"},
        {"[T]:[G=A][OR][T][OR][U]", 0, "unknown", "OR", "T:0{G=A/pA=0,}U:2{}"},
        {"x:y", 0, "unknown", "", ":0{}"},
        {"[W]|[L]", -1, "L", "", ""},
        {"[W]:[G=A]", -1, "unknown", "", ""},  // a conditioned term of a type the map lacks
        {"[T]:[G=Z]", -1, "unknown", "", ""},
        {"x:[G=A]", -1, "unknown", "", ""},
    };
    for (const Case& c : cases) {
        PromptInfo info;
        ASSERT_EQ(c.result, zvai::prompt_analysis(map, true, c.prompt, info)) << c.prompt;
        if (c.result != 0) continue;
        EXPECT_EQ(c.prompt, info.prompt);
        EXPECT_EQ(c.logic, info.logic) << c.prompt;
        EXPECT_EQ(c.op, info.logicOp) << c.prompt;
        EXPECT_EQ(c.objects, Objects(info.objects)) << c.prompt;
    }
}

TEST(VlmPromptAnalysis, ListMergesObjectsAndRefusesWhatItCannotAnalyse) {
    const zvai::ObjectAttrMap map = TestMap();
    idstest::IdsLog log;
    VlmPromptConfig config;
    ASSERT_EQ(0, zvai::prompt_analysis(map, true, {"[T]:[G=A]", "[U][OR][T]:[H=B]"}, config));
    ASSERT_EQ(2u, config.prompts.size());
    EXPECT_EQ(0, config.prompts[0].index);
    EXPECT_EQ(1, config.prompts[1].index);
    EXPECT_EQ("T:0{G=A/pA=0,H=B/pHB=1,}U:1{}", Objects(config.objects));
    // A later prompt's condition on a group already merged leaves the first one as it was.
    VlmPromptConfig again;
    ASSERT_EQ(0, zvai::prompt_analysis(map, true, {"[T]:[G=A]&[H=B]", "[U][OR][T]:[G=B]"}, again));
    EXPECT_EQ("T:0{G=A/pA=0,H=B/pHB=1,}U:1{}", Objects(again.objects));

    // A failing prompt keeps those before it; before initialisation nothing is analysed; an empty
    // list is fine; a prompt longer than the bound never reaches the matcher.
    VlmPromptConfig partial;
    EXPECT_EQ(-1, zvai::prompt_analysis(map, true, {"[T]", "[W]", "[U]"}, partial));
    EXPECT_EQ(1u, partial.prompts.size());
    EXPECT_TRUE(log.Contains("analysis prompt [W] failed"));
    VlmPromptConfig early;
    EXPECT_EQ(-1, zvai::prompt_analysis(map, false, {"[T]"}, early));
    EXPECT_TRUE(early.prompts.empty());
    EXPECT_TRUE(log.Contains("init first!!"));
    EXPECT_TRUE(log.Contains(":prompt_analysis:")) << log.text();  // the line names its function
    EXPECT_EQ(0, zvai::prompt_analysis(map, true, std::vector<std::string>{}, early));
    std::string huge(100 * 1024, 'a');
    huge = "[T]:[G=A]" + huge + "|[L]";
    PromptInfo info;
    EXPECT_EQ(-1, zvai::prompt_analysis(map, true, huge, info));
    EXPECT_TRUE(info.prompt.empty());
    std::string edge(zvai::kVlmPromptMaxBytes - 3, 'a');
    EXPECT_EQ(0, zvai::prompt_analysis(map, true, "[T]" + edge, info));

    zvai::PromptManager manager;
    EXPECT_NE(0, manager.init("/nonexistent/attr.json"));
    EXPECT_FALSE(manager.valid());
    EXPECT_TRUE(log.Contains("object attribute map init failed"));
    EXPECT_EQ(-1, manager.prompt_analysis("[T]", info));
    // A readable configuration makes the manager ready, answered with 0.
    const std::string path =
        ::testing::TempDir() + "vlm_attr_" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << R"({"objectAttr": [{"objectType": "T", "objectName": "Tee"}]})";
    zvai::PromptManager ready;
    EXPECT_EQ(0, ready.init(path));
    EXPECT_TRUE(ready.valid());
    EXPECT_EQ(0, ready.prompt_analysis("[T]", info));
    std::remove(path.c_str());
}

const char kAttr[] = R"({"solutionType": "VLM", "objectAttr": [
  {"objectType": "person", "objectName": "Person", "attributeGroups": [
    {"attributeGroupType": "color", "attributes": [{"attributeType": "red", "prompt": "a red shirt"}]}]},
  {"objectType": "car", "objectName": "Car"}]})";

// A prompt for a camera that a supporting type has no operator for fails with the camera and the
// type in its text.
TEST_F(IdsCtrlTest, PromptForACameraWithoutItsOperatorNamesCameraAndType) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    WriteGraph(
        {{"od0", "od", "od", false, base}, {"res0", "res", "integration_op_result_pelk", true}},
        {{"attrJsonPath", "attr.json"}});
    std::ofstream(m_root->path() + "/model/ids_business/attr.json") << kAttr;
    SetControls({{"od0", {51001}}});
    m_biz = MakeDirect();
    ASSERT_TRUE(m_biz->PromptManagerReady());
    std::string text = "[person]|[alarm]";
    HostRec<16> text_rec;
    text_rec.Ptr(8, text.c_str());
    HostRec<64> r;
    r.Ptr(8, text_rec.get()).I32(36, 999);
    const size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8331, r.get()).empty());
    EXPECT_EQ(1u, m_log->Count("camera 999's odopName is empty!!!"));
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(1u, m_log->Count("Failed to fill the FillVlmConfig!!!"));
}

TEST_F(IdsCtrlTest, PromptCommandGivesEachReceiverItsAnalysedPrompt) {
    WriteGraph(idstest::AllNodes(), {{"attrJsonPath", "attr.json"}});
    std::ofstream(m_root->path() + "/model/ids_business/attr.json") << kAttr;
    SetControls({{"vqa0", {51001}}, {"ad0", {51001}}});
    m_biz = MakeDirect();
    ASSERT_TRUE(m_biz->PromptManagerReady());
    Created("vqa", 4);
    std::string text = "[person]:[color=red][OR][car]|[alarm]";
    HostRec<16> text_rec;
    text_rec.Ptr(8, text.c_str());
    HostRec<64> r;
    r.Ptr(8, text_rec.get()).I32(36, 4);
    std::vector<zvai::BusinessOpOption> list = Ctrl(8331, r.get());
    ASSERT_EQ((std::vector<Opt>{{1, "ad0", 0}, {2, "ad0", 51001}, {2, "vqa0", 51001}}),
              Summary(list));
    EXPECT_EQ(4, list[0].active.camera_id);  // the record's camera, at offset 36
    EXPECT_NE(list[1].ctrl.op_param.get(), list[2].ctrl.op_param.get());  // one each
    const auto* config = static_cast<const VlmPromptConfig*>(list[2].ctrl.op_param.get());
    ASSERT_EQ(1u, config->prompts.size());
    const PromptInfo& p = config->prompts[0];
    EXPECT_EQ("alarm", p.logic);
    EXPECT_EQ("OR", p.logicOp);
    // Terms are numbered in the prompt's order; the configuration-wide table in the key order.
    ASSERT_EQ(2u, p.objects.size());
    EXPECT_EQ(0, p.objects.at("person").index);
    EXPECT_EQ(1, p.objects.at("car").index);
    ASSERT_EQ(2u, config->objects.size());
    EXPECT_EQ(0, config->objects.at("car").index);
    const auto& person = config->objects.at("person");
    EXPECT_EQ(1, person.index);
    EXPECT_EQ("Person", person.objectName);
    ASSERT_EQ(1u, person.conditions.size());
    EXPECT_EQ("color=red", person.conditions.at("color").expression);
    EXPECT_EQ("a red shirt", person.conditions.at("color").prompt);

    // A type the map lacks: no control option, the host call still succeeds.
    text = "[dog]|[x]";
    text_rec.Ptr(8, text.c_str());
    size_t mark = LogMark();
    list = Ctrl(8331, r.get());
    EXPECT_EQ((std::vector<Opt>{{1, "ad0", 0}}), Summary(list));
    EXPECT_TRUE(m_log->Contains("cannot find name of type dog"));
    EXPECT_EQ(2u, m_log->Count("text info([dog]|[x]) analysis failed, status:-1"));
    EXPECT_EQ(0u, FailedStepsSince(mark));
    // 100 KiB of prompt is refused without a crash; a record without text fails the command.
    text = "[person]:[color=red]" + std::string(100 * 1024, 'x') + "|[alarm]";
    text_rec.Ptr(8, text.c_str());
    list = Ctrl(8331, r.get());
    EXPECT_EQ((std::vector<Opt>{{1, "ad0", 0}}), Summary(list));
    text_rec.Ptr(8, nullptr);
    mark = LogMark();
    EXPECT_TRUE(Ctrl(8331, r.get()).empty());
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(1u, m_log->Count("Failed to fill the FillVlmConfig!!!"));
}

TEST_F(IdsCtrlTest, PromptCommandNeedsAReadyPromptManager) {
    Build(idstest::AllNodes(), {{"vqa0", {51001}}});
    ASSERT_FALSE(m_biz->PromptManagerReady());
    const std::string text = "[person]|[x]";
    HostRec<16> text_rec;
    text_rec.Ptr(8, text.c_str());
    HostRec<64> r;
    r.Ptr(8, text_rec.get());
    EXPECT_TRUE(Ctrl(8331, r.get()).empty());
    EXPECT_TRUE(m_log->Contains("PromptManager must be valid here!"));
    EXPECT_TRUE(m_log->Contains("Failed to fill the FillVlmConfig!!!"));
}

}  // namespace
