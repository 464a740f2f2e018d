// The stereo base scene through a subclass, as the people-counting scene uses it.
#include <gtest/gtest.h>

#include <cmath>

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/stereo/StereoBaseScene.h"
#include "app/config/AppDefinition.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/test/SceneDoubles.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

// Makes and destroys the scenes of these cases. createScene is defined further down, because it
// needs the complete scene type.
class StereoComponent : public IIntelliComponent {
public:
    // The scene helper builds its business configuration under the same name.
    StereoComponent() { m_name = "StereoBehavior"; }
    IIntelliScene* createScene() override;
    // Deleting through the base pointer runs the stereo destructor, which is virtual.
    void destroyScene(IIntelliScene* scene) override { delete scene; }
    std::string getSceneTypeName() override { return m_name; }
    void initInternal() override {}
};

// What a people-counting scene adds: its own calibration list for the update step.
class PeopleCountingScene : public CStereoBaseScene {
public:
    explicit PeopleCountingScene(IIntelliComponent* owner) : CStereoBaseScene(owner) {}
    // The write-backs in the order they were called, over the whole life of the scene.
    std::vector<std::string> saved;
    // updateStereoCalibrate reaches this through the virtual call, so a case can see which
    // measurement was asked for; the base still does the real write-back.
    void saveStereoCalibrate() override {
        saved.push_back("Stereo");
        CStereoBaseScene::saveStereoCalibrate();
    }
    void saveZoomRatioCalibrate() override {
        saved.push_back("ZoomRt");
        CStereoBaseScene::saveZoomRatioCalibrate();
    }
};

IIntelliScene* StereoComponent::createScene() {
    return new PeopleCountingScene(this);
}

// An analyser whose measurements a case sets.
class MeasuringAnalyser : public fwtest::RecordingAnalyser {
public:
    StereoHeightAngle heightAngle{0, 0.0f};
    float ratio = 0.0f;
    // The recording base decides success, which a case sets through results. On failure the output
    // is left alone, so the zeros a case then finds come from the scene.
    bool getCamHeightAngle(void* out) override {
        if (!fwtest::RecordingAnalyser::getCamHeightAngle(out)) return false;
        *static_cast<StereoHeightAngle*>(out) = heightAngle;
        return true;
    }
    std::vector<uint32_t> resultTypes;
    bool getCaliResult(uint32_t type, void* out) override {
        // Noted before the base answers, so failed requests are listed too.
        resultTypes.push_back(type);
        if (!fwtest::RecordingAnalyser::getCaliResult(type, out)) return false;
        *static_cast<StereoCaliResult*>(out) = {static_cast<int32_t>(type), ratio};
        return true;
    }
};

// Gives each case a fresh product definition, empty calibrations and a list of scenes to clean up.
// Definition and calibrations must be in place before scene() is called, because the constructor
// and the first configuration read them.
class Stereo_Scene : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        // With an empty definition there is no close-up support and the view type stays 0; a case
        // that needs them writes its own.
        definition("{}");
        // The configuration component lives as long as the process: each case starts without the
        // calibrations an earlier one pushed or the scene wrote back.
        kv::platform::pushConfig("StereoCalibrate", Json::Value());
        kv::platform::pushConfig("ZoomRatioCalibrate", Json::Value());
    }
    void TearDown() override {
        // Scenes are stopped and destroyed while the product definition and the base environment
        // still exist.
        for (PeopleCountingScene* s : m_scenes) {
            s->deinit();
            m_component.destroyScene(s);
        }
        CAppDefinition::destroyInstance();
        AnalyserTest::TearDown();
    }
    void definition(const std::string& json) {
        antest::writeUnder(m_root.path(), "app/pd/ProductDefinition", json);
        // The file is read when the instance is made, so the old instance has to go for the new
        // text to count. Scenes made earlier keep their copy.
        CAppDefinition::destroyInstance();
    }
    // A scene of the channel with the scene configuration, made as the adapter makes it.
    PeopleCountingScene* scene(unsigned channel, const std::string& global = R"({"Scene": {}})") {
        auto* s = static_cast<PeopleCountingScene*>(m_component.createScene());
        // The channel comes before the configuration, as it selects the element of the calibration
        // lists.
        s->setChannel(channel);
        s->initConfigHandlers();
        CBusinessConfig config(static_cast<int>(channel), -1, "StereoBehavior");
        config.setGlobalConfig(parse(global));
        config.setModuleConfig(Json::Value(Json::arrayValue));
        config.setRuleConfig(Json::Value(Json::arrayValue));
        // This call brings the global configuration to the scene; afterwards the stereo fields and
        // the zoom region are filled.
        s->updateConfig(config, std::make_shared<Json::Value>(Json::arrayValue));
        // The fixture owns the scene from here on, so a case must not delete it.
        m_scenes.push_back(s);
        return s;
    }
    // What the configuration component holds now, or a null value when there is no component or no
    // document.
    static Json::Value current(const char* name) {
        std::shared_ptr<Json::Value> v;
        auto mgr = Zorvan::AppIntelli::getExtConfigMgr();
        if (mgr) mgr->get(name, v);
        return v ? *v : Json::Value();
    }

    StereoComponent m_component;
    std::vector<PeopleCountingScene*> m_scenes;
};

// Element 1 belongs to channel 1, so the cases using it make their scene there. Its first rule
// says 0 and the second 1, which shows that the search goes on; view type 3 has to arrive as 1.
const char* kCloseUp = R"({"StereoBehaviorMult": [{}, {
    "SupportedRules": [{"ManStandDetection": {"SupportCloseUp": 0}},
                       {"ManStandDetection": {"SupportCloseUp": 1}}],
    "ViewType": 3}]})";

}  // namespace

// Each row is a definition, two calibrations and a scene configuration, applied to a new scene on
// channel 1. The rows cover unit conversion, precedence, incomplete or misplaced elements and the
// conditions for close-up.
TEST_F(Stereo_Scene, calibrationConfigurationsFillTheStereoFields) {
    struct Case {
        const char* name;
        const char* definition;
        const char* stereo;  // "StereoCalibrate" (null: none)
        const char* zoom;    // "ZoomRatioCalibrate" (null: none)
        const char* global;
        int height;
        float angle;
        int viewType;
        float zoomRatio;
        bool closeUp;
    };
    const Case cases[] = {
        {"degrees become radians", "{}", R"([{}, {"CameraHeight": 300, "CameraAngle": 90}])",
         nullptr, R"({"Scene": {}})", 300, 1.5707963f, 0, 0.0f, false},
        {"a configured element replaces the scene's angle", "{}",
         R"([{}, {"CameraHeight": 300, "CameraAngle": 90}])", nullptr,
         R"({"Scene": {"Detail": {"CameraAngle": 45}}})", 300, 1.5707963f, 0, 0.0f, false},
        {"the scene's angle stays in degrees", "{}", nullptr, nullptr,
         R"({"Scene": {"Detail": {"CameraAngle": 90}}})", 0, 90.0f, 0, 0.0f, false},
        {"height without angle changes nothing", "{}", R"([{}, {"CameraHeight": 300}])", nullptr,
         R"({"Scene": {}})", 0, 0.0f, 0, 0.0f, false},
        {"not an array", "{}", R"({"CameraHeight": 300, "CameraAngle": 90})", nullptr,
         R"({"Scene": {}})", 0, 0.0f, 0, 0.0f, false},
        {"short for the channel", "{}", R"([{"CameraHeight": 300, "CameraAngle": 90}])", nullptr,
         R"({"Scene": {}})", 0, 0.0f, 0, 0.0f, false},
        {"zoom ratio ignored without close-up support", "{}", nullptr,
         R"([{}, {"ZoomRatio": 2.5}])", R"({"Scene": {}})", 0, 0.0f, 0, 0.0f, false},
        {"no close-up while every rule says 0, and view type 0",
         R"({"StereoBehaviorMult": [{}, {"SupportedRules": [
            {"ManStandDetection": {"SupportCloseUp": 0}}], "ViewType": 0}]})",
         nullptr, R"([{}, {"ZoomRatio": 2.5}])", R"({"Scene": {}})", 0, 0.0f, 0, 0.0f, false},
        {"close-up only for the value 1",
         R"({"StereoBehaviorMult": [{}, {"SupportedRules": [
            {"ManStandDetection": {"SupportCloseUp": 2}}]}]})",
         nullptr, R"([{}, {"ZoomRatio": 2.5}])", R"({"Scene": {}})", 0, 0.0f, 0, 0.0f, false},
        {"zoom ratio and view type with close-up support", kCloseUp, nullptr,
         R"([{}, {"ZoomRatio": 2.5}])", R"({"Scene": {}})", 0, 0.0f, 1, 2.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        definition(c.definition);
        // A row without a document pushes null, which removes what the previous row left behind.
        kv::platform::pushConfig("StereoCalibrate", c.stereo ? parse(c.stereo) : Json::Value());
        kv::platform::pushConfig("ZoomRatioCalibrate", c.zoom ? parse(c.zoom) : Json::Value());
        PeopleCountingScene* s = scene(1, c.global);
        const StereoSceneDetail& d = s->stereoDetail();
        EXPECT_EQ(d.cameraHeight, c.height);
        // A tolerance is needed because the expected angle is a rounded product: 90 * 0.017453292.
        EXPECT_NEAR(d.cameraAngle, c.angle, 1e-6);
        EXPECT_EQ(d.viewType, c.viewType);
        EXPECT_NEAR(d.zoomRatio, c.zoomRatio, 1e-6);
        EXPECT_EQ(s->isSupportCloseUp(), c.closeUp);
    }
}

// Coordinates arrive divided by 8 without the remainder: 800 and 1600 give 100 and 200, 8191 gives
// 1023 and 9 gives 1. The Stereo entry before and the second ZoomRt entry must leave no trace.
TEST_F(Stereo_Scene, zoomRegionComesFromTheFirstZoomEntry) {
    PeopleCountingScene* s = scene(0, R"({"Scene": {}, "CalibrateArea": [
        {"Method": "Stereo", "Area": [[80, 80]]},
        {"Method": "ZoomRt", "Area": [[800, 1600], [8191, 8191], [9, 15]]},
        {"Method": "ZoomRt", "Area": [[8, 8]]}]})");
    const AlgPointArray& region = s->stereoDetail().zoomRegion;
    // Stops the case here if the count is wrong, since the lines below index three points.
    ASSERT_EQ(region.count, 3u);
    ASSERT_NE(region.points, nullptr);
    EXPECT_EQ(region.points[0].x, 100);
    EXPECT_EQ(region.points[0].y, 200);
    EXPECT_EQ(region.points[1].x, 1023);
    EXPECT_EQ(region.points[2].x, 1);
    // A second configuration replaces the region (the old points are freed: checked under ASan).
    s->onCalibrateAreaConfig(parse(R"([{"Method": "ZoomRt", "Area": [[16, 16]]}])"));
    // The new list has one point, so a count of 1 shows that the region was replaced and not
    // extended.
    EXPECT_EQ(s->stereoDetail().zoomRegion.count, 1u);
}

// The applied list is stored directly, so the mask is tested without the copy that a scene's first
// check makes.
TEST_F(Stereo_Scene, changeMaskSkipsBlankAreasAndWrapsAt32) {
    PeopleCountingScene* s = scene(0);
    s->storeCalibrate(parse(R"([{"Method": "Stereo", "Area": [[1, 1]]},
                                {"Method": "ZoomRt", "Area": [[2, 2]]}])"));
    struct Case {
        const char* list;
        uint32_t mask;
    };
    // In the third row the blank entry 0 is skipped, while entry 1 has lost its Area and counts as
    // changed, giving 2. In the last row [0, 1] is enough to make the area non-blank, and the
    // missing entry 1 sets no bit, giving 1.
    const Case cases[] = {
        {R"([{"Method": "Stereo", "Area": [[1, 1]]}, {"Method": "ZoomRt", "Area": [[2, 2]]}])", 0},
        {R"([{"Method": "Stereo", "Area": [[5, 1]]}, {"Method": "ZoomRt", "Area": [[2, 2]]}])", 1},
        {R"([{"Method": "Stereo", "Area": [[0, 0], [0, 0]]}, {"Method": "ZoomRt"}])", 2},
        {R"([{"Method": "Stereo", "Area": []}, {"Method": "ZoomRt", "Area": [[3, 3]]}])", 2},
        {R"([{"Method": "Stereo", "Area": [[0, 0], [0, 1]]}])", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(s->effectCalibrateMask(parse(c.list)), c.mask) << c.list;
    Json::Value many(Json::arrayValue);
    // Every one of the 34 entries differs: the first two from the stored marks, the rest because
    // nothing is stored at their index.
    for (int i = 0; i < 34; ++i) many.append(parse(R"({"Method": "Stereo", "Area": [[9, 9]]})"));
    EXPECT_EQ(s->effectCalibrateMask(many), 0xffffffffu);  // indexes 32 and 33 wrap to bits 0, 1
}

// The flag belongs to the object, so the check of the first scene must not use up that of the
// second.
TEST_F(Stereo_Scene, firstCheckStartsFromACopyInEveryScene) {
    const Json::Value list = parse(R"([{"Method": "Stereo", "Area": [[1, 1]]}])");
    PeopleCountingScene* first = scene(0);
    PeopleCountingScene* second = scene(1);
    EXPECT_FALSE(first->isCalibrateChanged(list));
    EXPECT_FALSE(second->isCalibrateChanged(list));
    // The copy was made by the call before, so an empty list is now a real change.
    EXPECT_TRUE(second->isCalibrateChanged(parse("[]")));
    // Checking does not store: the applied list is still the one copied first, not the empty one.
    EXPECT_EQ(second->appliedCalibrate(), list);
}

// A scene made after another has run its first check (a second channel, or a business started
// again) keeps the stored calibration of its unchanged marks: no re-measurement is written over
// it, not even the zeros of an analyser that cannot measure yet.
TEST_F(Stereo_Scene, aLaterSceneKeepsTheStoredCalibrationOfUnchangedMarks) {
    kv::platform::pushConfig("StereoCalibrate",
                             parse(R"([{}, {"CameraHeight": 300, "CameraAngle": 90}])"));
    const Json::Value list = parse(R"([{"Method": "Stereo", "Area": [[8, 8], [16, 16]]}])");
    // Uses up the first check of the scene on channel 0, the situation the second scene then has
    // to cope with.
    scene(0)->updateStereoCalibrate(list);
    PeopleCountingScene* later = scene(1);
    MeasuringAnalyser* analyser = new MeasuringAnalyser;
    // If a measurement were taken after all, its failure would put zeros over the 300 and 90
    // checked below.
    analyser->results["getCamHeightAngle"] = false;
    later->setAnalyser(analyser);
    // The case gives up its own reference; the scene holds the analyser, so the pointer can still
    // be used below.
    analyser->release();
    later->updateStereoCalibrate(list);
    // An unchanged list returns before the areas are sent, so neither areas nor write-backs may
    // show up.
    EXPECT_EQ(analyser->count("setCalibrateArea"), 0);
    EXPECT_TRUE(later->saved.empty());
    EXPECT_EQ(current("StereoCalibrate")[1]["CameraHeight"].asInt(), 300);
    EXPECT_EQ(current("StereoCalibrate")[1]["CameraAngle"].asInt(), 90);
}

// Follows one scene through three lists: the starting marks, a changed stereo mark and a moved
// zoom mark, then through two failed measurements. The stored 300, 90 and 1.5 differ from the
// analyser's 420, 0.5 and 3.0, so each write-back can be told from the old value.
TEST_F(Stereo_Scene, updateStepAppliesChangedAreasAndWritesMeasurementsBack) {
    definition(kCloseUp);
    kv::platform::pushConfig("StereoCalibrate",
                             parse(R"([{}, {"CameraHeight": 300, "CameraAngle": 90}])"));
    kv::platform::pushConfig("ZoomRatioCalibrate", parse(R"([{}, {"ZoomRatio": 1.5}])"));
    PeopleCountingScene* s = scene(1, R"({"Scene": {}, "CalibrateArea": [
        {"Type": "Stereo", "Method": "Stereo", "Area": [[8, 8], [16, 16]]},
        {"Type": "ZoomRt", "Method": "ZoomRt", "Area": [[24, 24]]}]})");
    MeasuringAnalyser* analyser = new MeasuringAnalyser;
    analyser->heightAngle = {420, 0.5f};
    analyser->ratio = 3.0f;
    s->setAnalyser(analyser);
    analyser->release();

    // Has one stereo point where the next list has two, so that entry 0 is the sole difference
    // between them.
    const Json::Value old = parse(R"([{"Method": "Stereo", "Area": [[8, 8]]},
                                      {"Method": "ZoomRt", "Area": [[24, 24]]}])");
    s->updateStereoCalibrate(old);  // the first check: nothing changed
    EXPECT_EQ(analyser->count("setCalibrateArea"), 0);
    s->updateStereoCalibrate(parse(R"([{"Method": "Stereo", "Area": [[8, 8], [16, 16]]},
                                       {"Method": "ZoomRt", "Area": [[24, 24]]}])"));
    // Mask 1: the areas are sent in one call, and the write-back loop finds just the Stereo entry.
    EXPECT_EQ(analyser->count("setCalibrateArea"), 1);
    EXPECT_EQ(s->saved, std::vector<std::string>{"Stereo"});
    EXPECT_EQ(current("StereoCalibrate")[1]["CameraHeight"].asInt(), 420);
    EXPECT_NEAR(current("StereoCalibrate")[1]["CameraAngle"].asDouble(), 0.5, 1e-6);
    // Entry 1 did not change, so the stored ratio is still 1.5 although the analyser would report
    // 3.0.
    EXPECT_NEAR(current("ZoomRatioCalibrate")[1]["ZoomRatio"].asDouble(), 1.5, 1e-6);
    // A moved zoom mark writes the measured zoom ratio back.
    s->updateStereoCalibrate(parse(R"([{"Method": "Stereo", "Area": [[8, 8], [16, 16]]},
                                       {"Method": "ZoomRt", "Area": [[32, 32]]}])"));
    // The list grows over the case: Stereo is from the earlier update, ZoomRt from this one.
    EXPECT_EQ(s->saved, (std::vector<std::string>{"Stereo", "ZoomRt"}));
    EXPECT_NEAR(current("ZoomRatioCalibrate")[1]["ZoomRatio"].asDouble(), 3.0, 1e-6);

    // A failed measurement writes zeros back.
    analyser->results["getCamHeightAngle"] = false;
    analyser->results["getCaliResult"] = false;
    // Called directly, since the write-backs themselves do not ask whether any mark has changed.
    s->saveStereoCalibrate();
    s->saveZoomRatioCalibrate();
    // Comparing with Json::Value(0) also checks that the height is stored as an integer.
    EXPECT_EQ(current("StereoCalibrate")[1]["CameraHeight"], Json::Value(0));
    EXPECT_EQ(current("StereoCalibrate")[1]["CameraAngle"].asDouble(), 0.0);
    EXPECT_EQ(current("ZoomRatioCalibrate")[1]["ZoomRatio"].asDouble(), 0.0);
}

// With no analyser to lock, the measurement counts as failed, so the stored 300 is replaced by 0
// and the failure is logged.
TEST_F(Stereo_Scene, withoutAnalyserTheWriteBackStoresZeros) {
    kv::platform::pushConfig("StereoCalibrate",
                             parse(R"([{"CameraHeight": 300, "CameraAngle": 90}])"));
    PeopleCountingScene* s = scene(0);
    std::string log = kv::test::captured([&] { s->saveStereoCalibrate(); });
    EXPECT_NE(log.find("saveStereoCalibrate failed!"), std::string::npos);
    EXPECT_EQ(current("StereoCalibrate")[0]["CameraHeight"], Json::Value(0));
}

// Each push to an observed configuration has to end in one stop, one transfer of the scene and one
// start.
TEST_F(Stereo_Scene, observersReconfigureAndRestartTheAnalysis) {
    definition(kCloseUp);
    PeopleCountingScene* s = scene(1);
    fwtest::AnalyserHolder analyser;
    s->setAnalyser(analyser.get());
    // Attaches the observers; the pushes below reach the scene through them.
    s->afterStartSettingInter();
    kv::platform::pushConfig("StereoCalibrate",
                             parse(R"([{}, {"CameraHeight": 250, "CameraAngle": 90}])"));
    // The observer receives the whole document and reads it as one element: no height and angle.
    EXPECT_EQ(s->stereoDetail().cameraHeight, 0);
    // This document is a single object, so its ratio is found; the close-up support of channel 1
    // lets it through.
    kv::platform::pushConfig("ZoomRatioCalibrate", parse(R"({"ZoomRatio": 2})"));
    EXPECT_NEAR(s->stereoDetail().zoomRatio, 2.0f, 1e-6);
    // Two pushes were made, one per configuration, and each restarts the analysis once.
    EXPECT_EQ(analyser->count("stop"), 2);
    EXPECT_EQ(analyser->count("setScene"), 2);
    EXPECT_EQ(analyser->count("start"), 2);
    // The scene passes itself to start, so it must be the handler that the analyser knows.
    EXPECT_EQ(analyser->handler, s);

    s->deinitInter();
    kv::platform::pushConfig("ZoomRatioCalibrate", parse(R"({"ZoomRatio": 4})"));
    // After the detach the pushed 4 no longer arrives, and the 2 from before stays.
    EXPECT_NEAR(s->stereoDetail().zoomRatio, 2.0f, 1e-6);
}

TEST_F(Stereo_Scene, withoutConfigurationComponentNothingIsWritten) {
    // The component registry of this process always has the stand-in; a scene whose manager is
    // gone behaves as one built without it.
    struct NoManager : PeopleCountingScene {
        using PeopleCountingScene::PeopleCountingScene;
        // The manager is a protected member, so it takes a derived type to let go of it.
        void drop() {
            m_extConfigMgr = Zorvan::Component::TComPtr<Zorvan::AppIntelli::IExtConfigMgr>();
        }
    };
    // A local object outside m_scenes: it is destroyed at the end of the case, not by TearDown.
    NoManager bare(&m_component);
    bare.drop();
    // The refusal is checked inside the capture, because the capture returns the log and not the
    // result of the call.
    std::string log = kv::test::captured(
        [&] { EXPECT_FALSE(bare.setConfig("StereoCalibrate", Json::Value(1))); });
    EXPECT_NE(log.find("apperror set cfg [StereoCalibrate] false!"), std::string::npos);
}

// Fractions: the configured angle keeps its fraction before it becomes radians, the scene's own
// angle is taken as whole degrees.
TEST_F(Stereo_Scene, anglesKeepOrDropTheirFraction) {
    kv::platform::pushConfig("StereoCalibrate",
                             parse(R"([{"CameraHeight": 120, "CameraAngle": 45.5}])"));
    PeopleCountingScene* configured = scene(0);
    // 45.5 degrees give about 0.7941; cut to 45 first, they would give about 0.7854 and miss the
    // tolerance.
    EXPECT_NEAR(configured->stereoDetail().cameraAngle, 45.5f * 0.017453292f, 1e-6);
    // Clears the calibration, which would otherwise replace the angle of the next scene.
    kv::platform::pushConfig("StereoCalibrate", Json::Value());
    PeopleCountingScene* own = scene(0, R"({"Scene": {"Detail": {"CameraAngle": 45.7}}})");
    EXPECT_NEAR(own->stereoDetail().cameraAngle, 45.0f, 1e-6);
}

// A restart by the observer sends the rules again; the zoom ratio is asked with method type 2;
// the start keeps only the applied entries that name a method; a channel element that is no
// object is left as it is by the write-back.
TEST_F(Stereo_Scene, restartSendsRulesAndWriteBackKeepsOddElements) {
    definition(kCloseUp);
    PeopleCountingScene* s = scene(1);
    MeasuringAnalyser* analyser = new MeasuringAnalyser;
    analyser->ratio = 2.0f;
    s->setAnalyser(analyser);
    analyser->release();
    // The middle entry has no Method, so the start has to drop it and keep its neighbours in
    // order.
    s->storeCalibrate(parse(R"([{"Method": "Stereo"}, {"Area": [[1, 1]]}, {"Method": "ZoomRt"}])"));
    s->afterStartSettingInter();
    EXPECT_EQ(s->appliedCalibrate(), parse(R"([{"Method": "Stereo"}, {"Method": "ZoomRt"}])"));
    // Counted before the push, so that rules sent earlier do not matter to the check.
    const int rulesBefore = analyser->count("setRuleConfig");
    kv::platform::pushConfig("ZoomRatioCalibrate", parse(R"({"ZoomRatio": 2})"));
    EXPECT_EQ(analyser->count("setRuleConfig"), rulesBefore + 1);
    // The total is 1: nothing but the observer has started this analyser.
    EXPECT_EQ(analyser->count("start"), 1);
    // The scene stops observing before the odd documents are pushed; otherwise each push would
    // restart the analysis.
    s->deinitInter();

    // Channel 1 finds the number 7 here and a text below, neither of which can take a key.
    kv::platform::pushConfig("ZoomRatioCalibrate", parse(R"([{}, 7])"));
    kv::platform::pushConfig("StereoCalibrate", parse(R"([{}, "text"])"));
    s->saveZoomRatioCalibrate();
    s->saveStereoCalibrate();
    // The measurement is asked for before the element is looked at, so the request is seen
    // although nothing is written.
    EXPECT_EQ(analyser->resultTypes, std::vector<uint32_t>{2});
    EXPECT_EQ(current("ZoomRatioCalibrate"), parse(R"([{}, 7])"));
    EXPECT_EQ(current("StereoCalibrate"), parse(R"([{}, "text"])"));
}

// Only the marks that changed go to the analyser: a moved zoom mark sends its own area alone.
TEST_F(Stereo_Scene, onlyChangedAreasReachTheAnalyser) {
    PeopleCountingScene* s = scene(0, R"({"Scene": {}, "CalibrateArea": [
        {"Type": "Stereo", "Method": "Stereo", "Area": [[8, 8], [16, 16]]},
        {"Type": "ZoomRt", "Method": "ZoomRt", "Area": [[24, 24]]}]})");
    MeasuringAnalyser* analyser = new MeasuringAnalyser;
    s->setAnalyser(analyser);
    analyser->release();
    // The scene's first check: the list is copied and nothing is sent.
    s->updateStereoCalibrate(parse(R"([{"Method": "Stereo", "Area": [[8, 8], [16, 16]]},
                                       {"Method": "ZoomRt", "Area": [[24, 24]]}])"));
    // Entry 1 moves from 24 to 32 while entry 0 stays, which gives mask 2.
    s->updateStereoCalibrate(parse(R"([{"Method": "Stereo", "Area": [[8, 8], [16, 16]]},
                                       {"Method": "ZoomRt", "Area": [[32, 32]]}])"));
    ASSERT_EQ(analyser->count("setCalibrateArea"), 1);
    // Must hold before the first area is read below.
    ASSERT_EQ(analyser->areas.size(), 1u);
    EXPECT_EQ(analyser->areas[0].method, 2);
}

// Both observers go at the stop, and a scene destroyed while it still observes takes them along:
// no configuration change reaches a stopped or destroyed scene.
TEST_F(Stereo_Scene, observersLeaveWithTheStopOrTheScene) {
    // Compared with a count taken beforehand, because the configuration component is shared by the
    // whole process.
    const size_t stereoBefore = kv::platform::configObservers("StereoCalibrate");
    const size_t zoomBefore = kv::platform::configObservers("ZoomRatioCalibrate");
    PeopleCountingScene* stopped = scene(0);
    stopped->afterStartSettingInter();
    EXPECT_EQ(kv::platform::configObservers("StereoCalibrate"), stereoBefore + 1);
    EXPECT_EQ(kv::platform::configObservers("ZoomRatioCalibrate"), zoomBefore + 1);
    stopped->deinitInter();
    EXPECT_EQ(kv::platform::configObservers("StereoCalibrate"), stereoBefore);
    EXPECT_EQ(kv::platform::configObservers("ZoomRatioCalibrate"), zoomBefore);
    {
        // Lives on the stack and is never stopped, so the end of the block leaves the detaching to
        // the destructor.
        PeopleCountingScene destroyed(&m_component);
        destroyed.setChannel(1);
        destroyed.afterStartSettingInter();
        EXPECT_EQ(kv::platform::configObservers("ZoomRatioCalibrate"), zoomBefore + 1);
    }
    // Back to the starting counts: the destructor has removed both observers.
    EXPECT_EQ(kv::platform::configObservers("StereoCalibrate"), stereoBefore);
    EXPECT_EQ(kv::platform::configObservers("ZoomRatioCalibrate"), zoomBefore);
}

// The restart sends the class of the scene's rules again, as the first start did.
TEST_F(Stereo_Scene, restartSendsTheClassAgain) {
    // Made by hand, because the scene helper configures empty rule lists and here a rule with a
    // class is needed.
    auto* s = static_cast<PeopleCountingScene*>(m_component.createScene());
    // Registered at once, so that TearDown stops and destroys the scene.
    m_scenes.push_back(s);
    s->setChannel(0);
    s->initConfigHandlers();
    CBusinessConfig config(0, -1, "StereoBehavior");
    config.setGlobalConfig(parse(R"({"Scene": {}})"));
    config.setModuleConfig(Json::Value(Json::arrayValue));
    config.setRuleConfig(parse(R"([{"Class": "Normal"}])"));
    s->updateConfig(config, std::make_shared<Json::Value>(parse(R"([{"Class": "Normal"}])")));
    MeasuringAnalyser* analyser = new MeasuringAnalyser;
    s->setAnalyser(analyser);
    analyser->release();
    s->afterStartSettingInter();
    // The difference is checked, as classes may have been sent before the push.
    const int before = analyser->count("setClass");
    kv::platform::pushConfig("ZoomRatioCalibrate", parse(R"({"ZoomRatio": 2})"));
    EXPECT_EQ(analyser->count("setClass"), before + 1);
    // Checks which class was sent as well as the number of calls: Normal reaches the analyser as
    // 7.
    EXPECT_EQ(analyser->classCode, 7u);
    s->deinitInter();
}
