// RejudgeOd, RejudgeOdClip, RejudgeOc and RejudgeDoubleOcClip on the test detector (bright
// squares), classifier (bright person, dark motor vehicle) and image encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/path/TestRoot.h"
#include "plugins/ids/events/EventPluginUtils.h"
#include "plugins/ids/events/RejudgeOd.h"
#include "plugins/ids/events/test/plugins/PluginRun.h"

namespace {

using namespace rjtest;

nlohmann::json doc(const std::string& alg, int func_type = 1,
                   nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json param = {{"func_type", func_type}};
    param.update(extra);
    return {{"alg_type", alg}, {"param", param}};
}

class RejudgeOdOcTest : public RejudgeTest {};

TEST_F(RejudgeOdOcTest, secondDetectorKeepsTheObjectsItsBoxesOverlap) {
    struct Case {
        int func_type;
        int kept_square, kept_grey;
    } const cases[] = {{1, 1, 0}, {2, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func_type);
        PluginRun p("RejudgeOd", doc("RejudgeOd", c.func_type), hMem());
        ASSERT_EQ(0, p.created) << m_log.text();
        EventPluginOutput out;
        // A bright square the detector finds, and an empty grey area.
        ASSERT_EQ(0, p.run({{40, 40, 60, 60, 255}, {200, 60, 50, 50, 128}}, {1, 1}, out))
            << m_log.text();
        EXPECT_EQ(c.kept_square ? 0 : 1, out.output[0].filter) << m_log.text();
        EXPECT_EQ(c.kept_grey ? 0 : 1, out.output[1].filter);
    }
    // Objects beside the square (drawn first, in the background grey, so the square stays whole):
    // against the detector's box of the square, an overlap of 0.46 fits, a smaller one not.
    {
        PluginRun p("RejudgeOd", doc("RejudgeOd"), hMem());
        EventPluginOutput out;
        m_log.clear();
        ASSERT_EQ(0, p.run({{60, 40, 60, 60, 128}, {70, 40, 60, 60, 128}, {40, 40, 60, 60, 255}},
                           {1, 1, 1}, out));
        EXPECT_EQ(0, out.output[0].filter) << m_log.text();
        EXPECT_EQ(1, out.output[1].filter) << m_log.text();
        EXPECT_EQ(0, out.output[2].filter);
        EXPECT_TRUE(m_log.has("pipe_od obj_id: 0, iou: 0.46")) << m_log.text();
    }
    // An object already filtered is not examined.
    PluginRun p("RejudgeOd", doc("RejudgeOd"), hMem());
    EventPluginOutput out;
    out.rows = 1;
    out.cols = 1;
    out.output.assign(1, EventPluginResult{});
    out.output[0].filter = 1;
    ASSERT_EQ(0, p.run({{40, 40, 60, 60, 255}}, {1}, out));
    EXPECT_EQ(1, out.output[0].filter);
}

// The box tests of both plugins by a table of boxes against an object at (0, 0, 100, 100) of type 1
// and sub type 5.
TEST(RejudgeOdBoxes, fitAndVerdictFollowOverlapClassAndConfidence) {
    zvpipe_od_obj_t obj{};
    obj.rect = {{0, 0}, {100, 100}};
    obj.type = 1;
    obj.sub_type = 5;
    auto box = [](int16_t right, int32_t cls, int32_t sub, float conf) {
        zvivs_od_object_t b{};
        b.rect = {{0, 0}, {right, 100}};  // IoU right / 100 for right up to 100
        b.bold_type = cls;
        b.sub_type = sub;
        b.confidence = conf;
        return b;
    };
    struct Fit {
        int16_t right;
        int32_t cls, sub, func_type;
        bool fits;
    } const fits[] = {
        {41, 1, 0, 1, true}, {39, 1, 0, 1, false},  // the overlap must pass 0.4
        {80, 9, 5, 1, true}, {80, 9, 6, 1, false},  // the sub class alone suffices for bit 1
        {80, 4, 6, 2, true}, {80, 3, 6, 2, false},  // bit 2: classes 1, 2 and 4 only
        {80, 2, 6, 2, true}, {80, 9, 6, 3, false},
        {80, 9, 5, 3, true}, {80, 1, 5, 0, false},  // no check selected: nothing fits
    };
    for (const Fit& c : fits) {
        SCOPED_TRACE(testing::Message()
                     << c.right << " " << c.cls << " " << c.sub << " " << c.func_type);
        double overlap = -1.0;
        EXPECT_EQ(c.fits,
                  rejudge_od_fits(obj, box(c.right, c.cls, c.sub, 0.5f), c.func_type, &overlap));
        EXPECT_NEAR(c.right / 100.0, overlap, 1e-6);
    }
    struct Verdict {
        std::vector<zvivs_od_object_t> boxes;
        int32_t verdict;
    } const verdicts[] = {
        {{}, -1},
        {{box(50, 1, 5, 0.99f)}, -1},  // an IoU of exactly 0.5 is no best box
        {{box(90, 1, 5, 0.8f)}, -1},   // a confidence of exactly 0.8 leaves it to the labels
        {{box(90, 1, 5, 0.81f)}, 0},
        {{box(90, 1, 6, 0.9f)}, 1},  // the sub class must match too
        {{box(90, 2, 5, 0.9f)}, 1},
        // The largest overlap decides; of equal overlaps the first.
        {{box(60, 2, 5, 0.9f), box(95, 1, 5, 0.9f)}, 0},
        {{box(95, 1, 5, 0.9f), box(95, 2, 5, 0.9f)}, 0},
        {{box(95, 1, 5, 0.5f), box(60, 1, 5, 0.9f)}, -1},  // the best box is not confident
    };
    for (const Verdict& c : verdicts) {
        SCOPED_TRACE(testing::Message() << c.boxes.size() << " boxes");
        std::vector<zvivs_od_object_t> copy = c.boxes;
        zvivs_od_output_v2_t out{};
        out.num = static_cast<int32_t>(copy.size());
        out.objects = copy.data();
        EXPECT_EQ(c.verdict, rejudge_od_box_verdict(obj, out));
    }
}

TEST_F(RejudgeOdOcTest, withoutAConfidentBoxTheBaseLabelsDecide) {
    PluginRun p("RejudgeOdClip", doc("RejudgeOdClip"), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    EventPluginOutput out;
    // The square decides by the detector (class 1 = type 1); the dark motor vehicle and the dark
    // "person" have no box and go to the labels; type 7 is always kept.
    ASSERT_EQ(0, p.run({{40, 40, 60, 60, 255},
                        {130, 40, 50, 50, 40},
                        {200, 100, 50, 50, 40},
                        {260, 20, 40, 40, 40}},
                       {1, 2, 1, 7}, out))
        << m_log.text();
    EXPECT_EQ(0, out.output[0].filter);
    EXPECT_TRUE(m_log.has("OD result is same with zvpipeOD, Not fliter"));
    EXPECT_EQ(0, out.output[1].filter);
    EXPECT_EQ(1, out.output[2].filter);
    EXPECT_EQ(0, out.output[3].filter);
    EXPECT_TRUE(m_log.has("use clip!"));
    // A frame of one object is judged as well.
    EventPluginOutput one;
    ASSERT_EQ(0, p.run({{200, 100, 50, 50, 40}}, {1}, one)) << m_log.text();
    EXPECT_EQ(1, one.output[0].filter);
}

// A model directory beside the test models: every model but those left out, and base features of
// chosen rows of the test set (by index) under chosen labels.
std::string modelDirWith(const std::string& dir, const std::vector<std::string>& leave_out,
                         const std::vector<std::pair<int, std::string>>& base) {
    std::filesystem::create_directories(dir);
    for (const auto& e : std::filesystem::directory_iterator(modelDir())) {
        const std::string name = e.path().filename().string();
        if (name == "all_array.bin" || name == "all_text.txt") continue;
        if (std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end()) continue;
        std::filesystem::create_symlink(e.path(), dir + "/" + name);
    }
    std::ifstream in(sideFile("all_array.bin"), std::ios::binary);
    const std::vector<char> rows((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    const size_t row = 768 * sizeof(float);
    std::ofstream array(dir + "/all_array.bin", std::ios::binary);
    std::string text = "[";
    for (const auto& b : base) {
        array.write(rows.data() + row * static_cast<size_t>(b.first),
                    static_cast<std::streamsize>(row));
        text += (text.size() > 1 ? ", '" : "'") + b.second + "'";
    }
    std::ofstream(dir + "/all_text.txt") << text << "]\n";
    return dir;
}

// The labels a dark motor vehicle without a box is judged by: with the test rows of luma 40, 170
// and 220 (less and less like it), "机动车" ranked third still keeps it; without an image encoder
// the object keeps the flag it had.
TEST_F(RejudgeOdOcTest, theThirdRankedLabelCountsAndAFailingEncoderKeepsTheAlarm) {
    kv::test::ScopedCameraRoot root;
    const std::vector<std::pair<int, std::string>> base = {
        {1, "垃圾桶"}, {2, "树叶"}, {0, "机动车"}};
    struct Case {
        const char* what;
        std::vector<std::string> leave_out;
        int32_t filter;
    } const cases[] = {
        {"third label", {}, 0},
        {"no image encoder", {"clip_image_3519dv500_npu.nnx"}, 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir =
            modelDirWith(root.path() + "/models" + std::to_string(k++), c.leave_out, base);
        PluginRun p("RejudgeOdClip", doc("RejudgeOdClip"), hMem(), dir);
        ASSERT_EQ(0, p.created) << m_log.text();
        m_log.clear();
        EventPluginOutput out;
        ASSERT_EQ(0, p.run({{130, 40, 50, 50, 40}}, {2}, out)) << m_log.text();
        EXPECT_EQ(c.filter, out.output[0].filter) << m_log.text();
        EXPECT_TRUE(m_log.has("use clip!"));
        EXPECT_EQ(c.leave_out.empty(),
                  !m_log.has("oc_clip_->process(pic_v2, pipe_od, &clip_output)"))
            << m_log.text();
    }
}

// Without a classifier for the scene every frame fails at its first object and no flag is written.
TEST_F(RejudgeOdOcTest, classifierWithoutModelFailsTheFrameAndWritesNoFlag) {
    kv::test::ScopedCameraRoot root;
    const std::string dir =
        modelDirWith(root.path() + "/models", {"oc_normal_visible_3519dv500_npu.nnx"}, {{0, "人"}});
    PluginRun p("RejudgeOc", doc("RejudgeOc"), hMem(), dir);
    ASSERT_EQ(0, p.created) << m_log.text();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        m_log.clear();
        EventPluginOutput out;
        out.rows = 1;
        out.cols = 2;
        out.output.assign(2, EventPluginResult{});
        out.output[1].filter = 1;
        EXPECT_EQ(-15, p.run({{20, 20, 40, 60, 235}, {120, 40, 60, 40, 30}}, {2, 1}, out));
        EXPECT_EQ(0, out.output[0].filter);
        EXPECT_EQ(1, out.output[1].filter);
        EXPECT_TRUE(m_log.has("Model Not created. please check it")) << m_log.text();
    }
}

TEST_F(RejudgeOdOcTest, classifierKeepsOnlyItsOwnClass) {
    PluginRun p("RejudgeOc", doc("RejudgeOc"), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    EventPluginOutput out;
    // Bright person (class 1), dark object called a person (class 2 differs), dark motor vehicle,
    // and a person whose sub type differs from the classifier's.
    auto run = [&](std::vector<int> types, std::vector<GreyBox> boxes, int rules) {
        out = EventPluginOutput{};
        return p.run(boxes, types, out, rules);
    };
    ASSERT_EQ(0, run({1, 1, 2},
                     {{20, 20, 40, 60, 235}, {120, 40, 60, 40, 30}, {220, 60, 50, 50, 30}}, 2));
    EXPECT_EQ(0, out.output[0].filter);
    EXPECT_EQ(1, out.output[1].filter);
    EXPECT_EQ(0, out.output[2].filter);
    for (size_t k = 3; k < out.output.size(); ++k)
        EXPECT_EQ(0, out.output[k].filter);  // row 1 untouched
    // Two bright persons: the first with a sub type the classifier does not give is filtered; the
    // second, already filtered, stays so although the classifier agrees.
    const std::vector<GreyBox> boxes = {{20, 20, 40, 60, 235}, {120, 20, 40, 60, 235}};
    auto f = frame(boxes);
    auto d = detections(boxes, {1, 1});
    d->objs[0].sub_type = 3;
    auto r = rules(1);
    EventPluginDebugParam debug{};
    const EventPluginInput in{&f->v2, &d->od, &r->set, &debug};
    EventPluginOutput two;
    two.rows = 1;
    two.cols = 2;
    two.output.assign(2, EventPluginResult{});
    two.output[1].filter = 1;
    m_log.clear();
    testing::internal::CaptureStdout();
    const int32_t rc = p.plugin->Process(in, two);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, rc) << m_log.text();
    EXPECT_EQ(1, two.output[0].filter);
    EXPECT_EQ(1, two.output[1].filter);
    // Only the first object is judged by the classifier's class.
    const std::string log = m_log.text();
    const std::string differs = "OC result is different from zvpipeOD, fliter!";
    const size_t first = log.find(differs);
    EXPECT_NE(std::string::npos, first) << log;
    EXPECT_EQ(std::string::npos, log.find(differs, first + 1)) << log;
    EXPECT_FALSE(m_log.has("OC result is same with zvpipeOD"));
}

// The debug bits show the document and the plugin's parameters; its function type and size filter
// change those lines only, never a verdict.
TEST_F(RejudgeOdOcTest, classifierShowsItsParametersAndIsNotSwayedByThem) {
    const std::vector<GreyBox> boxes = {{20, 20, 40, 60, 235}, {120, 40, 60, 40, 30}};
    struct Case {
        int func_type;
        nlohmann::json extra;
        const char* func_line;
        const char* filter_line;
    };
    const Case cases[] = {
        {1, nlohmann::json::object(), "func_type_:1\n", "[size_filter]mode:0 method:0 "},
        {2,
         {{"size_filter", {{"filter_mode", 1}, {"filter_method", 2}}}},
         "func_type_:2\n",
         "[size_filter]mode:1 method:2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func_line);
        PluginRun p("RejudgeOc", doc("RejudgeOc", c.func_type, c.extra), hMem());
        ASSERT_EQ(0, p.created) << m_log.text();
        auto f = frame(boxes);
        auto d = detections(boxes, {1, 1});
        auto r = rules(1);
        EventPluginOutput out;
        std::string shown;
        ASSERT_EQ(0, p.runShowing(*f, *d, *r, out, shown)) << m_log.text();
        EXPECT_EQ(0, out.output[0].filter);
        EXPECT_EQ(1, out.output[1].filter);
        EXPECT_NE(std::string::npos, shown.find("Show JSON content")) << shown;
        EXPECT_NE(std::string::npos, shown.find("\"alg_type\": \"RejudgeOc\"")) << shown;
        EXPECT_NE(std::string::npos, shown.find("RejudgeOc::show_param\n")) << shown;
        EXPECT_NE(std::string::npos, shown.find(c.func_line)) << shown;
        EXPECT_NE(std::string::npos, shown.find(c.filter_line)) << shown;
        // Without a debug record nothing is shown.
        const EventPluginInput quiet{&f->v2, &d->od, &r->set, nullptr};
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, p.plugin->Process(quiet, out));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
}

// Destroy gives the model back at once: the plugin then judges nothing.
TEST_F(RejudgeOdOcTest, classifierAfterDestroyJudgesNothing) {
    PluginRun p("RejudgeOc", doc("RejudgeOc"), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    EventPluginOutput out;
    ASSERT_EQ(0, p.run({{20, 20, 40, 60, 235}}, {1}, out));
    EXPECT_EQ(0, p.plugin->Destroy());
    EXPECT_EQ(nullptr, static_cast<RejudgeOc*>(p.plugin.get())->img_class_);
    out.output.assign(1, EventPluginResult{});
    m_log.clear();
    EXPECT_EQ(-15, p.run({{20, 20, 40, 60, 235}}, {1}, out));
    EXPECT_EQ(0, out.output[0].filter);
    EXPECT_EQ(0, p.plugin->Destroy());  // a second Destroy finds nothing to give back
}

// With filtering on and no model for the scene, the verdict is the object's own: an object of a
// type whose verdict has no sub type gets no attribute, an object without type always gets one.
TEST_F(RejudgeOdOcTest, doubleClassifierWithFilteringAnnotatesOnlySubTypedOrUntypedObjects) {
    PluginRun p("RejudgeDoubleOcClip", doc("RejudgeDoubleOcClip", 1, {{"disable_fliter", 0}}),
                hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    EventPluginOutput out;
    ASSERT_EQ(0, p.run({{20, 20, 40, 40, 128}, {120, 40, 40, 40, 128}}, {3, 0}, out))
        << m_log.text();
    EXPECT_EQ(0, out.output[0].filter);
    EXPECT_EQ(0, out.output[0].attr_num);
    int32_t type = -1, sub = -1, conf = -1;
    ASSERT_TRUE(verdictOf(out.output[1], &type, &sub, &conf));
    EXPECT_EQ(0, type);
    EXPECT_EQ(0, sub);
    EXPECT_EQ(110, conf);  // not 194: marked sure
    freeAttrs(out);
    EventPluginOutput two;
    EXPECT_EQ(-15, p.run({{20, 20, 40, 40, 128}}, {3}, two, 2));
}

// A prompt file whose vectors are not as long as the CLIP feature is refused: scoring would read
// past the feature.
TEST_F(RejudgeOdOcTest, doubleClassifierRefusesPromptsOfAnotherLength) {
    const std::string dir = m_root.path() + "/short_prompts";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/short.json") << R"({"FeatureDim": 1024, "ObjTypeMap": []})";
    const nlohmann::json models =
        nlohmann::json::array({{{"sub_func", 1}, {"cap", 4}, {"prompt", "short.json"}}});
    PluginRun p("RejudgeDoubleOcClip", doc("RejudgeDoubleOcClip", 1, {{"model", models}}), hMem(),
                dir);
    EXPECT_NE(0, p.created);
    EXPECT_TRUE(m_log.has("is not the CLIP feature's 768")) << m_log.text();
}

TEST_F(RejudgeOdOcTest, doubleClassifierAnnotatesWithoutDropping) {
    // Coarse classifier only for sub-function 1, CLIP only for 2.
    nlohmann::json models =
        nlohmann::json::array({{{"sub_func", 1}, {"cap", 1}, {"coarse", "oc_normal_visible"}},
                               {{"sub_func", 2}, {"cap", 4}, {"prompt", "prompt_manager.json"}},
                               // A later entry of the same sub-function is not chosen.
                               {{"sub_func", 1}, {"cap", 4}, {"prompt", "prompt_manager.json"}}});
    PluginRun coarse("RejudgeDoubleOcClip", doc("RejudgeDoubleOcClip", 1, {{"model", models}}),
                     hMem());
    ASSERT_EQ(0, coarse.created) << m_log.text();
    EventPluginOutput out;
    ASSERT_EQ(0, coarse.run({{20, 20, 40, 60, 235}, {120, 40, 60, 40, 30}}, {1, 1}, out))
        << m_log.text();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, out.output[i].filter);
        int32_t type = 0, sub = 0, conf = 0;
        ASSERT_TRUE(verdictOf(out.output[i], &type, &sub, &conf));
        EXPECT_EQ(base_conver_algtype_to_pubtype(i == 0 ? 1 : 2, -999), type);
        EXPECT_EQ(110, conf);  // not 194: marked sure
    }
    freeAttrs(out);

    auto rec = tbaRecord(modelDir());
    PluginRun clip("RejudgeDoubleOcClip", doc("RejudgeDoubleOcClip", 1, {{"model", models}}),
                   hMem());
    ASSERT_EQ(0, clip.created);
    // Sub-function 2 needs its own creation record.
    testing::internal::CaptureStdout();
    clip.plugin->Destroy();
    rec->scene.sub_func = 2;
    ASSERT_EQ(0, clip.plugin->Create(&rec->tba, hMem(),
                                     doc("RejudgeDoubleOcClip", 1, {{"model", models}})));
    testing::internal::GetCapturedStdout();
    EventPluginOutput clip_out;
    // The margin of a 320 x 180 frame is 2 pixels on every side.
    ASSERT_EQ(0, clip.run({{20, 20, 40, 60, 220},
                           {120, 40, 60, 40, 40},
                           {1, 120, 40, 40, 40},
                           {280, 60, 40, 40, 40},
                           {200, 140, 40, 40, 40}},
                          {1, 1, 1, 1, 1}, clip_out));
    const int32_t expected[5] = {1, 2, 1, 1, 1};  // the near-edge objects keep their own type
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        int32_t type = 0, sub = 0, conf = 0;
        ASSERT_TRUE(verdictOf(clip_out.output[i], &type, &sub, &conf));
        EXPECT_EQ(base_conver_algtype_to_pubtype(static_cast<uint32_t>(expected[i]), -999), type);
        EXPECT_EQ(0, conf);  // CLIP only: no confidence
    }
    EXPECT_TRUE(m_log.has("near_region_edge"));
    freeAttrs(clip_out);
}

// One frame of boxes with their own confidences through a plugin; the verdict attribute of each.
std::vector<std::array<int32_t, 3>> verdicts(PluginRun& p, const std::vector<GreyBox>& boxes,
                                             const std::vector<int>& types,
                                             const std::vector<float>& confs,
                                             const std::vector<int>& subs = {}) {
    auto f = frame(boxes);
    auto d = detections(boxes, types);
    for (size_t i = 0; i < confs.size(); ++i) d->objs[i].conf = confs[i];
    for (size_t i = 0; i < subs.size(); ++i) d->objs[i].sub_type = subs[i];
    auto r = rules(1);
    EventPluginDebugParam debug{};
    const EventPluginInput in{&f->v2, &d->od, &r->set, &debug};
    EventPluginOutput out;
    out.rows = 1;
    out.cols = static_cast<int32_t>(boxes.size());
    out.output.assign(boxes.size(), EventPluginResult{});
    testing::internal::CaptureStdout();
    const int32_t rc = p.plugin->Process(in, out);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, rc);
    std::vector<std::array<int32_t, 3>> got;
    for (const EventPluginResult& res : out.output) {
        std::array<int32_t, 3> v{-100, -100, -100};
        verdictOf(res, &v[0], &v[1], &v[2]);
        got.push_back(v);
    }
    freeAttrs(out);
    return got;
}

// Without a model entry the objects are annotated from their own type and confidence (a mark of
// 1.1 or 1.2 for sure types, the truncated percentage for type 194); with CLIP only, an object
// whose box keeps exactly the margin, or whose confidence is exactly 1, is still encoded.
TEST_F(RejudgeOdOcTest, doubleClassifierOwnVerdictsAndTheBoundsOfTheClipStep) {
    {
        PluginRun none("RejudgeDoubleOcClip", doc("RejudgeDoubleOcClip"), hMem());
        ASSERT_EQ(0, none.created) << m_log.text();
        const auto v =
            verdicts(none, {{20, 20, 30, 30, 128}, {120, 20, 30, 30, 128}, {220, 20, 30, 30, 128}},
                     {194, 4, 7}, {0.456f, 0.456f, 0.456f}, {3, 2, 5});
        const int32_t confs[3] = {45, 120, 110};
        const uint32_t types[3] = {194, 4, 7};
        const int32_t subs[3] = {3, 2, 0};  // the object's own sub type for 194 and 4 only
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(base_conver_algtype_to_pubtype(types[i], -999), v[i][0]);
            EXPECT_EQ(subs[i], v[i][1]);
            EXPECT_EQ(confs[i], v[i][2]);
        }
    }
    nlohmann::json models =
        nlohmann::json::array({{{"sub_func", 1}, {"cap", 4}, {"prompt", "prompt_manager.json"}}});
    PluginRun clip("RejudgeDoubleOcClip", doc("RejudgeDoubleOcClip", 1, {{"model", models}}),
                   hMem());
    ASSERT_EQ(0, clip.created) << m_log.text();
    // Dark boxes called persons: CLIP makes them motor vehicles where it runs. The margin of a
    // 320 x 180 frame is 2: the first box starts at (2, 2), the second ends at (318, 178).
    const auto v = verdicts(
        clip,
        {{2, 2, 30, 30, 40}, {289, 149, 30, 30, 40}, {120, 40, 40, 40, 40}, {200, 40, 40, 40, 40}},
        {1, 1, 1, 1}, {0.9f, 0.9f, 1.0f, 1.01f});
    const int32_t expected[4] = {2, 2, 2, 1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(base_conver_algtype_to_pubtype(static_cast<uint32_t>(expected[i]), -999),
                  v[i][0]);
    }
}

// The document's keys: a number of the wrong type keeps the default, a negative cool-down gives
// 10, and every element of "model" adds an entry. The animal threshold decides the mark of a
// type-4 verdict: the object's own confidence 1.0 is above 0.9 but not above 1.0.
TEST_F(RejudgeOdOcTest, doubleClassifierReadsItsDocument) {
    const struct {
        const char* what;
        nlohmann::json extra;
        float animal_thresh;
        int32_t disable_fliter, cool_down;
        size_t models;
        int32_t animal_conf;
    } cases[] = {
        {"defaults", nlohmann::json::object(), 0.9f, 1, 10, 0, 120},
        {"given",
         {{"animal_thresh", 1.0},
          {"disable_fliter", 2},
          {"clip_cool_down_time", 3},
          {"model", nlohmann::json::array({7, {{"sub_func", 9}}})}},
         1.0f,
         2,
         3,
         2,
         45},
        {"wrong types and a negative cool-down",
         {{"animal_thresh", "1.0"},
          {"disable_fliter", "0"},
          {"clip_cool_down_time", -5},
          {"model", {{"sub_func", 1}}}},
         0.9f,
         1,
         10,
         0,
         120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PluginRun p("RejudgeDoubleOcClip", doc("RejudgeDoubleOcClip", 1, c.extra), hMem());
        ASSERT_EQ(0, p.created) << m_log.text();
        const auto& d = dynamic_cast<RejudgeDoubleOcClip&>(*p.plugin);
        EXPECT_EQ(c.animal_thresh, d.animal_thresh_);
        EXPECT_EQ(c.disable_fliter, d.disable_fliter_);
        EXPECT_EQ(c.cool_down, d.clip_cool_down_time_);
        ASSERT_EQ(c.models, d.vec_model_info_.size());
        for (const auto& m : d.vec_model_info_) {  // what an element lacks stays at its default
            EXPECT_EQ(0, m.cap);
            EXPECT_TRUE(m.coarse_name.empty() && m.fine_name.empty() && m.prompt_name.empty());
        }
        const auto v = verdicts(p, {{120, 20, 30, 30, 128}}, {4}, {0.456f});
        EXPECT_EQ(c.animal_conf, v[0][2]);
    }
}

// In scene function 8, sub-function 5, CLIP runs but its verdict is not taken: the dark boxes
// called persons stay persons (elsewhere CLIP makes them motor vehicles).
TEST_F(RejudgeOdOcTest, doubleClassifierIgnoresClipInSubFunctionFive) {
    const nlohmann::json models =
        nlohmann::json::array({{{"sub_func", 1}, {"cap", 4}, {"prompt", "prompt_manager.json"}},
                               {{"sub_func", 5}, {"cap", 4}, {"prompt", "prompt_manager.json"}}});
    const nlohmann::json content = doc("RejudgeDoubleOcClip", 1, {{"model", models}});
    PluginRun p("RejudgeDoubleOcClip", content, hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    const std::vector<GreyBox> boxes{{120, 40, 40, 40, 40}};
    EXPECT_EQ(base_conver_algtype_to_pubtype(2, -999), verdicts(p, boxes, {1}, {0.9f})[0][0]);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, p.plugin->Destroy());
    const auto& d = dynamic_cast<RejudgeDoubleOcClip&>(*p.plugin);
    EXPECT_TRUE(!d.clip_ && !d.prompt_manager_ && !d.img_class_coarse_ && !d.img_class_fine_);
    ASSERT_EQ(8, p.rec->scene.func);
    p.rec->scene.sub_func = 5;
    const int32_t created = p.plugin->Create(&p.rec->tba, hMem(), content);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, created) << m_log.text();
    m_log.clear();
    const auto v = verdicts(p, boxes, {1}, {0.9f});
    EXPECT_TRUE(m_log.has("img_clip_ run")) << m_log.text();
    EXPECT_EQ(base_conver_algtype_to_pubtype(1, -999), v[0][0]);
    EXPECT_EQ(0, v[0][2]);  // CLIP only: no confidence
}

// A model the selected entry asks for and that cannot be made fails Create with -15, naming it;
// a document without "param" fails it with -1.
TEST_F(RejudgeOdOcTest, doubleClassifierModelsThatCannotBeMadeFailItsCreate) {
    kv::test::ScopedCameraRoot root;
    const std::string noClip =
        modelDirWith(root.path() + "/no_clip", {"clip_image_3519dv500_npu.nnx"}, {{0, "人"}});
    const struct {
        const char* what;
        nlohmann::json model;
        std::string dir;
        const char* log;
    } cases[] = {
        {"coarse",
         {{"sub_func", 1}, {"cap", 1}, {"coarse", "oc_missing"}},
         modelDir(),
         "img_class_coarse_ check_is_valid failed"},
        {"fine",
         {{"sub_func", 1}, {"cap", 2}, {"coarse", "oc_normal_visible"}, {"fine", "oc_missing"}},
         modelDir(),
         "img_class_fine_ check_is_valid failed"},
        {"CLIP",
         {{"sub_func", 1}, {"cap", 4}, {"prompt", "prompt_manager.json"}},
         noClip,
         "clip_ check_is_valid failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        PluginRun p("RejudgeDoubleOcClip",
                    doc("RejudgeDoubleOcClip", 1, {{"model", nlohmann::json::array({c.model})}}),
                    hMem(), c.dir);
        EXPECT_EQ(-15, p.created);
        EXPECT_TRUE(m_log.has(c.log)) << m_log.text();
    }
    m_log.clear();
    PluginRun bare("RejudgeDoubleOcClip", nlohmann::json{{"alg_type", "RejudgeDoubleOcClip"}},
                   hMem());
    EXPECT_EQ(-1, bare.created);
    EXPECT_TRUE(m_log.has("content param is not exist"));
}

// The fine classifier with CLIP is no CLIP-only verdict: the confidence stays (1.1 for a sure
// type); Destroy frees every model.
TEST_F(RejudgeOdOcTest, doubleClassifierFineWithClipKeepsItsConfidence) {
    const nlohmann::json models = nlohmann::json::array({{{"sub_func", 1},
                                                          {"cap", 6},
                                                          {"fine", "oc_normal_visible"},
                                                          {"prompt", "prompt_manager.json"}}});
    PluginRun p("RejudgeDoubleOcClip", doc("RejudgeDoubleOcClip", 1, {{"model", models}}), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    const auto v = verdicts(p, {{120, 40, 40, 40, 40}}, {1}, {0.9f});
    EXPECT_EQ(110, v[0][2]);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, p.plugin->Destroy());
    testing::internal::GetCapturedStdout();
    const auto& d = dynamic_cast<RejudgeDoubleOcClip&>(*p.plugin);
    EXPECT_TRUE(!d.clip_ && !d.prompt_manager_ && !d.img_class_coarse_ && !d.img_class_fine_);
}

// More detections than the result matrix has columns: only the matrix's columns are annotated.
TEST_F(RejudgeOdOcTest, doubleClassifierWritesOnlyTheMatrixColumns) {
    PluginRun p("RejudgeDoubleOcClip", doc("RejudgeDoubleOcClip"), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    const std::vector<GreyBox> boxes{{20, 20, 30, 30, 128}, {120, 20, 30, 30, 128}};
    auto f = frame(boxes);
    auto d = detections(boxes, {7, 7});
    auto r = rules(1);
    EventPluginDebugParam debug{};
    const EventPluginInput in{&f->v2, &d->od, &r->set, &debug};
    EventPluginOutput out;
    out.rows = 1;
    out.cols = 1;
    out.output.assign(2, EventPluginResult{});
    testing::internal::CaptureStdout();
    const int32_t rc = p.plugin->Process(in, out);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, rc);
    EXPECT_EQ(1, out.output[0].attr_num);
    EXPECT_EQ(0, out.output[1].attr_num);
    freeAttrs(out);
}

// Both detector plugins judge one rule only; without their detector model every frame fails
// with -15 and writes no flag.
TEST_F(RejudgeOdOcTest, detectorPluginsRefuseTwoRulesAndAMissingDetector) {
    kv::test::ScopedCameraRoot root;
    const std::string dir = modelDirWith(root.path() + "/models",
                                         {"od-visible-universal_3519dv500_npu.nnx"}, {{0, "人"}});
    for (const char* cls : {"RejudgeOd", "RejudgeOdClip"}) {
        SCOPED_TRACE(cls);
        {
            m_log.clear();
            PluginRun p(cls, doc(cls), hMem());
            ASSERT_EQ(0, p.created) << m_log.text();
            EXPECT_FALSE(m_log.has("[BALG_OX]FUNC CALL")) << m_log.text();  // a sound detector
            EventPluginOutput two;
            EXPECT_EQ(-15, p.run({{40, 40, 60, 60, 255}}, {1}, two, 2));
            EXPECT_TRUE(m_log.has("rejudge rule num must be 1")) << m_log.text();
        }
        m_log.clear();
        PluginRun p(cls, doc(cls), hMem(), dir);
        ASSERT_EQ(0, p.created) << m_log.text();
        EventPluginOutput out;
        EXPECT_EQ(-15, p.run({{200, 60, 50, 50, 128}}, {1}, out));
        ASSERT_FALSE(out.output.empty());
        EXPECT_EQ(0, out.output[0].filter);
        EXPECT_TRUE(m_log.has("Model Not created. please check it")) << m_log.text();
        EXPECT_TRUE(m_log.has("ZV_OD_Create(&p_od_handle_, &alg_od_param)")) << m_log.text();
        testing::internal::CaptureStdout();
        const int32_t destroyed = p.plugin->Destroy();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, destroyed);
    }
}

}  // namespace

// A classification that fails (here on a rectangle outside the picture) ends the frame with its
// code: the object judged before it keeps its flag, the objects after it are not judged.
TEST_F(RejudgeOdOcTest, classifierFailingOnAnObjectEndsTheFrameWithItsCode) {
    PluginRun p("RejudgeOc", doc("RejudgeOc"), hMem());
    ASSERT_EQ(0, p.created) << m_log.text();
    // A bright box called a motor vehicle, the broken one, and another bright box so called.
    const std::vector<GreyBox> boxes = {
        {20, 20, 40, 60, 235}, {120, 20, 40, 60, 235}, {220, 20, 40, 60, 235}};
    auto f = frame(boxes);
    auto d = detections(boxes, {2, 1, 2});
    d->objs[1].rect = {{3000, 3000}, {2000, 2000}};
    auto r = rules(1);
    const EventPluginInput in{&f->v2, &d->od, &r->set, nullptr};
    EventPluginOutput out;
    out.rows = 1;
    out.cols = 3;
    out.output.assign(3, EventPluginResult{});
    m_log.clear();
    EXPECT_EQ(-1, p.plugin->Process(in, out));
    EXPECT_EQ(1, out.output[0].filter);
    EXPECT_EQ(0, out.output[1].filter);
    EXPECT_EQ(0, out.output[2].filter);
    EXPECT_TRUE(
        m_log.has("ZVIVS_BALG_OC_ProcessVx(p_oc_handle_, inputvx, outputvx) return error! "
                  "code:-1"))
        << m_log.text();
    EXPECT_TRUE(m_log.has("img_class_->process_vx(inputvx, &outputvx) return error! code:-1"));
}
