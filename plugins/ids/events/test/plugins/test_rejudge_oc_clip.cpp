// RejudgeOcClip on the test classifier and image encoder: a confident classifier keeps the object
// it calls a person with the verdict attribute and drops the other; below the threshold the best
// prompt group decides; a full attribute list is not written past.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "plugins/ids/events/EventPluginUtils.h"
#include "plugins/ids/events/RejudgeOcClip.h"
#include "plugins/ids/events/test/plugins/PluginRun.h"

namespace {

using namespace rjtest;

nlohmann::json doc(double oc_thresh, int func_type = 1) {
    return {{"alg_type", "RejudgeOcClip"},
            {"param", {{"func_type", func_type}, {"oc_thresh", oc_thresh}}}};
}

class RejudgeOcClipTest : public RejudgeTest {
protected:
    // A model directory of the test models without the named file, the prompt file replaced by
    // `prompts` when that is given.
    std::string modelsWithout(const std::string& name, const std::string& leave_out,
                              const std::string& prompts = "") {
        const std::string dir = m_root.path() + "/" + name;
        std::filesystem::create_directories(dir);
        for (const auto& e : std::filesystem::directory_iterator(modelDir())) {
            const std::string file = e.path().filename().string();
            if (file == leave_out || (!prompts.empty() && file == "prompt_manager.json")) continue;
            std::filesystem::create_symlink(e.path(), dir + "/" + file);
        }
        if (!prompts.empty()) std::ofstream(dir + "/prompt_manager.json") << prompts;
        return dir;
    }
};

// A prompt file of one group (main type, sub type) with a feature of 768 ones.
std::string oneGroup(int main_type, int sub_type) {
    std::string ones = "[";
    for (int i = 0; i < 768; ++i) ones += i ? ",1" : "1";
    ones += "]";
    const std::string node = R"("prompts": ["p"], "features": [)" + ones + "]";
    if (sub_type == 0)
        return R"({"FeatureDim": 768, "ObjTypeMap": [{"Key": )" + std::to_string(main_type) +
               R"(, "Label": "a", )" + node + "}]}";
    return R"({"FeatureDim": 768, "ObjTypeMap": [{"Key": )" + std::to_string(main_type) +
           R"(, "Label": "a", "Attribute": [{"AttrName": "k", "AttrMap": [{"Key": )" +
           std::to_string(sub_type) + ", " + node + "}]}]}]}";
}

TEST_F(RejudgeOcClipTest, aConfidentClassifierKeepsItsPersonAndDropsTheRest) {
    PluginRun p("RejudgeOcClip", doc(0.8), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    EventPluginOutput out;
    // A result that arrives marked dropped is judged afresh: the kept verdict clears the mark.
    out.rows = 1;
    out.cols = 2;
    out.output.assign(2, EventPluginResult{});
    out.output[0].filter = 1;
    ASSERT_EQ(0, p.run({{20, 20, 40, 60, 235}, {120, 40, 60, 40, 30}}, {1, 1}, out))
        << m_log.text();
    EXPECT_EQ(0, out.output[0].filter);
    int32_t type = 0, sub = 0, conf = 0;
    ASSERT_TRUE(verdictOf(out.output[0], &type, &sub, &conf)) << m_log.text();
    EXPECT_EQ(0, type);  // the classifier agreed: (-1, -1), type -1 shown as 0
    EXPECT_EQ(-1, sub);
    EXPECT_EQ(0, conf);  // the verdict carries no confidence
    EXPECT_TRUE(m_log.has("output.bold_:0, sub:-1")) << m_log.text();  // as stored
    EXPECT_EQ(1, out.output[1].filter);
    EXPECT_EQ(0, out.output[1].attr_num);
    EXPECT_TRUE(m_log.has("OC result is different from zvpipeOD, fliter!"));
    freeAttrs(out);
    // Two rules a frame are refused before anything is written.
    EventPluginOutput two;
    EXPECT_EQ(-15, p.run({{20, 20, 40, 60, 235}}, {1}, two, 2));
    EXPECT_EQ(0, two.output[0].attr_num);
    EXPECT_TRUE(m_log.has("rejudge rule num must be 1"));
}

TEST_F(RejudgeOcClipTest, belowTheThresholdThePromptGroupDecides) {
    PluginRun p("RejudgeOcClip", doc(100.0), hMem());  // no class score is above 100
    ASSERT_EQ(0, p.created) << m_log.text();
    EventPluginOutput out;
    ASSERT_EQ(0, p.run({{20, 20, 40, 60, 220}, {120, 40, 60, 40, 90}, {220, 60, 50, 50, 40}},
                       {1, 1, 1}, out));
    const int32_t expected[3][2] = {
        {1, 0}, {1, 1}, {2, 0}};  // person, person's false-alarm group, motor vehicle
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, out.output[i].filter) << m_log.text();  // only negative sub types drop
        int32_t type = 0, sub = 0, conf = 0;
        ASSERT_TRUE(verdictOf(out.output[i], &type, &sub, &conf));
        EXPECT_EQ(base_conver_algtype_to_pubtype(static_cast<uint32_t>(expected[i][0]), -999),
                  type);
        EXPECT_EQ(expected[i][1], sub);
        EXPECT_EQ(0, conf);
    }
    freeAttrs(out);
}

// More detections than the result matrix has columns: the second, a dark object called a person
// that the classifier would drop, lies past the matrix and is neither flagged nor annotated.
TEST_F(RejudgeOcClipTest, onlyTheMatrixColumnsAreJudged) {
    PluginRun p("RejudgeOcClip", doc(0.8), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    EventPluginOutput out;
    out.rows = 1;
    out.cols = 1;
    out.output.assign(2, EventPluginResult{});
    ASSERT_EQ(0, p.run({{20, 20, 40, 60, 235}, {120, 40, 60, 40, 30}}, {1, 1}, out))
        << m_log.text();
    EXPECT_EQ(0, out.output[0].filter);
    EXPECT_EQ(1, out.output[0].attr_num);
    EXPECT_EQ(0, out.output[1].filter);
    EXPECT_EQ(0, out.output[1].attr_num);
    EXPECT_FALSE(m_log.has("OC result is different from zvpipeOD, fliter!")) << m_log.text();
    freeAttrs(out);
}

TEST_F(RejudgeOcClipTest, aFullAttributeListIsNotAppendedTo) {
    const nlohmann::json double_doc = {{"alg_type", "RejudgeDoubleOcClip"},
                                       {"param", {{"func_type", 1}}}};
    for (const auto& c : {std::make_pair("RejudgeOcClip", doc(0.8)),
                          std::make_pair("RejudgeDoubleOcClip", double_doc)}) {
        SCOPED_TRACE(c.first);
        PluginRun p(c.first, c.second, hMem());
        ASSERT_EQ(0, p.created);
        EventPluginOutput out;
        out.rows = 1;
        out.cols = 1;
        out.output.assign(1, EventPluginResult{});
        zvivs_obj_attr_t sentinel{};
        for (auto& a : out.output[0].attr) a = &sentinel;
        out.output[0].attr_num = EVENT_PLUGIN_ATTR_MAX;
        EXPECT_EQ(-1, p.run({{20, 20, 40, 60, 235}}, {1}, out));
        EXPECT_EQ(EVENT_PLUGIN_ATTR_MAX, out.output[0].attr_num);
        for (auto* a : out.output[0].attr) EXPECT_EQ(&sentinel, a);
    }
}

TEST(RejudgeOcClipVerdict, theClassifierDecidesOnlyAboveItsThreshold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t func_type;
        int32_t obj_type, obj_sub;
        ClassifyResult oc;
        OcVerdict want;
    } const cases[] = {
        {1, 2, 0, {2, 0, 0.8f}, OcVerdict::kUnsure},  // at the threshold: CLIP decides
        {1, 2, 0, {2, 0, 0.81f}, OcVerdict::kStands},
        {1, 2, 0, {2, 0, nan}, OcVerdict::kUnsure},
        {1, 2, 0, {2, 1, 0.9f}, OcVerdict::kFiltered},  // another sub type
        {1, 1, 0, {3, 5, 0.95f}, OcVerdict::kStands},   // a pipeline person the classifier calls 3
        {1, 2, 0, {3, 5, 0.95f}, OcVerdict::kFiltered},
        {2, 2, 0, {4, 7, 0.9f}, OcVerdict::kStands},  // any class 1 to 4
        {2, 2, 0, {1, 7, 0.9f}, OcVerdict::kStands},
        {2, 2, 0, {5, 0, 0.9f}, OcVerdict::kFiltered},
        {2, 2, 0, {0, 0, 0.9f}, OcVerdict::kFiltered},
        {2, 2, 0, {2, 0, 0.9f}, OcVerdict::kStands},
        {0, 2, 0, {2, 0, 0.9f}, OcVerdict::kFiltered},  // no bit: every confident verdict drops
        {0, 1, 0, {3, 0, 0.9f}, OcVerdict::kFiltered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.func_type << " " << c.obj_type << "/" << c.obj_sub << " "
                     << c.oc.bold_type << "/" << c.oc.sub_type << " " << c.oc.confidence);
        EXPECT_EQ(c.want, oc_verdict(c.oc, c.obj_type, c.obj_sub, c.func_type, 0.8f));
    }
}

TEST(RejudgeDoubleOcClipVerdict, theThreePartialVerdictsCombine) {
    const ClassifyResult none{-1, -1, 0.0f};
    struct Case {
        const char* what;
        ClassifyResult coarse, fine, clip;
        bool clip_only;
        ClassifyResult want;  // from the object's type (2 unless said), sub type 0
        int32_t obj_type;
    } const cases[] = {
        {"confident animal: the fine sub type, marked 1.2",
         {4, 2, 0.95f},
         {4, 7, 0.8f},
         none,
         false,
         {4, 7, 1.2f},
         2},
        {"animal at its threshold: not marked",
         {4, 0, 0.9f},
         {4, 1, 0.5f},
         none,
         false,
         {4, 1, 0.9f * 0.5f},
         2},
        {"a fine type of its own keeps the sub type",
         {4, 2, 0.85f},
         {5, 7, 0.8f},
         none,
         false,
         {4, 0, 0.85f * 0.8f},
         2},
        {"no coarse verdict: the object's type, marked 1.1",
         none,
         none,
         none,
         false,
         {2, 0, 1.1f},
         2},
        {"coarse 0.1 is no weight", {194, 0, 0.1f}, {194, 2, 0.4f}, none, false, {194, 2, 0.4f}, 2},
        {"CLIP above 0.3 decides",
         {194, 1, 0.5f},
         {194, 3, 0.6f},
         {7, 2, 0.31f},
         false,
         {7, 0, 0.5f * 0.6f},
         2},
        {"CLIP just below 0.3 does not",
         {2, 0, 0.9f},
         {2, 1, 0.5f},
         {4, 5, 0.29999998f},
         false,
         {2, 0, 1.1f},
         2},
        {"a float 0.3 is above the double 0.3",
         {2, 0, 0.9f},
         {2, 1, 0.5f},
         {4, 5, 0.3f},
         false,
         {4, 0, 1.1f},
         2},
        {"CLIP without a sub type is missing",
         {194, 0, 0.5f},
         {194, 0, 0.5f},
         {7, -1, 0.9f},
         false,
         {194, 0, 0.25f},
         2},
        {"CLIP alone: its type, confidence 0",
         {2, 0, 1.0f},
         {2, 3, 0.7f},
         {4, 6, 0.5f},
         true,
         {4, 0, 0.0f},
         2},
        {"CLIP alone keeps an animal's fine sub type",
         {4, 0, 1.0f},
         {4, 2, 0.95f},
         {4, 1, 0.9f},
         true,
         {4, 2, 0.0f},
         4},
        {"CLIP alone and missing: confidence 0",
         {3, 0, 1.0f},
         {3, 0, 0.6f},
         none,
         true,
         {3, 0, 0.0f},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClassifyResult r{c.obj_type, 0, 0.0f};
        double_oc_verdict(c.coarse, c.fine, c.clip, c.clip_only, 0.9f, &r);
        EXPECT_EQ(c.want.bold_type, r.bold_type);
        EXPECT_EQ(c.want.sub_type, r.sub_type);
        EXPECT_FLOAT_EQ(c.want.confidence, r.confidence);
    }
}

TEST_F(RejudgeOcClipTest, createNeedsTheParamObject) {
    PluginRun p("RejudgeOcClip", nlohmann::json{{"alg_type", "RejudgeOcClip"}}, hMem());
    EXPECT_EQ(-1, p.created);
    EXPECT_TRUE(m_log.has("content param is not exist"));
    // A threshold that is no number keeps the default 0.8; a number replaces it.
    for (const auto& c :
         {std::make_pair(nlohmann::json("0.3"), 0.8f), std::make_pair(nlohmann::json(0.6), 0.6f)}) {
        SCOPED_TRACE(c.first.dump());
        PluginRun q("RejudgeOcClip",
                    {{"alg_type", "RejudgeOcClip"}, {"param", {{"oc_thresh", c.first}}}}, hMem());
        ASSERT_EQ(0, q.created) << m_log.text();
        EXPECT_EQ(c.second, dynamic_cast<RejudgeOcClip&>(*q.plugin).oc_thresh_);
    }
}

// Below the threshold the best prompt group decides alone: a negative sub type drops the alarm
// without an attribute, any other keeps it with the group's public type and sub type.
TEST_F(RejudgeOcClipTest, theBestPromptGroupsSubTypeDropsOrKeeps) {
    struct Case {
        int main_type, sub_type;
        int32_t filter;
    } const cases[] = {{1, -2, 1}, {1, -1, 1}, {4, 0, 0}, {2, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.main_type << "/" << c.sub_type);
        const std::string dir =
            modelsWithout("group" + std::to_string(c.main_type) + "_" + std::to_string(c.sub_type),
                          "", oneGroup(c.main_type, c.sub_type));
        PluginRun p("RejudgeOcClip", doc(100.0), hMem(), dir);
        ASSERT_EQ(0, p.created) << m_log.text();
        EventPluginOutput out;
        ASSERT_EQ(0, p.run({{20, 20, 40, 60, 220}}, {1}, out)) << m_log.text();
        EXPECT_EQ(c.filter, out.output[0].filter);
        int32_t type = 0, sub = 0, conf = 0;
        if (c.filter) {
            EXPECT_EQ(0, out.output[0].attr_num);
        } else {
            ASSERT_TRUE(verdictOf(out.output[0], &type, &sub, &conf));
            EXPECT_EQ(base_conver_algtype_to_pubtype(static_cast<uint32_t>(c.main_type), -999),
                      type);
            EXPECT_EQ(c.sub_type, sub);
        }
        freeAttrs(out);
    }
}

// A failing image encoder ends the frame with its code at the object the classifier was unsure
// about; the object judged before it keeps its verdict.
TEST_F(RejudgeOcClipTest, aFailingImageEncoderEndsTheFrameWithItsCode) {
    PluginRun p("RejudgeOcClip", doc(0.8), hMem(),
                modelsWithout("no_clip", "clip_image_3519dv500_npu.nnx"));
    ASSERT_EQ(0, p.created) << m_log.text();
    EventPluginOutput out;
    out.rows = 1;
    out.cols = 2;
    out.output.assign(2, EventPluginResult{});
    m_log.clear();
    EXPECT_EQ(-15, p.run({{220, 60, 40, 60, 235}, {20, 20, 40, 60, 160}}, {1, 1}, out));
    EXPECT_TRUE(m_log.has("clip->process(pic_v2, &pipe_od, &clip_output) return error! code:-15"))
        << m_log.text();
    EXPECT_EQ(1, out.output[0].attr_num);
    EXPECT_EQ(0, out.output[1].filter);
    EXPECT_EQ(0, out.output[1].attr_num);
    freeAttrs(out);
}

// The debug bits show the document and the parameters under the plugin's own title; Destroy gives
// the models back at once, so the plugin then judges nothing, and a second Destroy is harmless.
TEST_F(RejudgeOcClipTest, showsItsParametersAndJudgesNothingAfterDestroy) {
    PluginRun p("RejudgeOcClip", doc(0.8, 2), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    EXPECT_EQ(0, p.plugin->Control(12345, nullptr));
    const std::vector<GreyBox> boxes{{20, 20, 40, 60, 235}};
    auto f = frame(boxes);
    auto d = detections(boxes, {1});
    auto r = rules(1);
    EventPluginOutput out;
    std::string shown;
    ASSERT_EQ(0, p.runShowing(*f, *d, *r, out, shown)) << m_log.text();
    EXPECT_NE(std::string::npos, shown.find("\"alg_type\": \"RejudgeOcClip\"")) << shown;
    EXPECT_NE(std::string::npos, shown.find("RejudgeOcClip::show_param\nfunc_type_:2\n")) << shown;
    freeAttrs(out);

    testing::internal::CaptureStdout();
    EXPECT_EQ(0, p.plugin->Destroy());
    const std::string freed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, freed.find("img_class_ free\n")) << freed;
    EXPECT_NE(std::string::npos, freed.find("[prompt_manager_] free\n")) << freed;
    EXPECT_NE(std::string::npos, freed.find("[Destroy] free\n")) << freed;
    out.output.assign(1, EventPluginResult{});
    EXPECT_EQ(-15, p.run({{20, 20, 40, 60, 235}}, {1}, out));
    EXPECT_EQ(0, out.output[0].attr_num);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, p.plugin->Destroy());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

}  // namespace
