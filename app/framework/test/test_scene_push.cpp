// The scene's life with its analyser: construction, the configuration push and its order, the
// video analyse format and its listeners, work states and deinit.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/framework/ConfigToSystemSingle.h"
#include "app/framework/test/FakeExtConfigMgr.h"
#include "app/framework/test/FrameworkScene.h"
#include "app/framework/test/SceneDoubles.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using fwtest::parse;
using fwtest::TestScene;

namespace {

class ScenePush : public ::testing::Test {
protected:
    void SetUp() override {
        fwtest::cameraRoot();
        m_config = &kv::test::registerFakeExtConfigMgr();
        fwtest::standInComponents();
        m_config->forget("Encode");
        m_config->forget("VideoImageControl");
        m_level = Zorvan::Infra::getLogLevel();
        Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelDebug);
    }
    void TearDown() override { Zorvan::Infra::setLogLevel(m_level); }

    // "Encode" with a snapshot stream of this size and rate at channel 0, or elements short.
    static Json::Value encode(int width, int height, double fps, bool enable = true,
                              int formats = 3) {
        Json::Value channel;
        for (int i = 0; i < formats; ++i) channel["SnapFormat"].append(Json::objectValue);
        if (formats > 2) {
            Json::Value& snap = channel["SnapFormat"][2];
            snap["VideoEnable"] = enable;
            snap["Video"]["Width"] = width;
            snap["Video"]["Height"] = height;
            snap["Video"]["FPS"] = fps;
        }
        Json::Value all(Json::arrayValue);
        all.append(channel);
        return all;
    }

    kv::test::FakeExtConfigMgr* m_config = nullptr;
    int m_level = 4;
};

const char* const kRules = R"([{"Type":"CrossRegionDetection","Class":"SmokeDetection"},
                               {"Type":"LeftDetection"}])";

}  // namespace

TEST_F(ScenePush, sceneTypeFromTheComponentName) {
    fwtest::SceneComponent unknown("NoSuchScene");
    TestScene orphanedName(&unknown);
    std::string out = kv::test::captured([&] { EXPECT_EQ(orphanedName.getSceneType(), 238); });
    EXPECT_NE(out.find("appwarn wrong Type: [NoSuchScene]"), std::string::npos);
    TestScene noOwner(nullptr);
    EXPECT_EQ(noOwner.getSceneType(), 238);
    fwtest::SceneComponent traffic("Traffic");
    EXPECT_EQ(TestScene(&traffic).getSceneType(), 6);
    // Without an owner there are no capacities either.
    EXPECT_EQ(noOwner.getSceneCapSetting(), nullptr);
    EXPECT_FALSE(noOwner.isSupportSceneCap(4));
    EXPECT_TRUE(TestScene(&traffic).isSupportSceneCap(4));
    EXPECT_FALSE(TestScene(&traffic).isSupportSceneCap(128));
}

// What the base answers where a business line keeps its operations: notifications go to the
// event notifier (no warn mode), and calibrate areas are taken and handed over even when the
// configuration has none.
TEST_F(ScenePush, baseAnswersWhereALineKeepsTheOperation) {
    fwtest::SceneComponent normal("Normal");
    TestScene scene(&normal);
    EXPECT_FALSE(scene.IIntelliScene::isWarnMode(0));
    EXPECT_FALSE(scene.reservedQuery());
    EXPECT_TRUE(scene.onCalibrateAreaConfig(parse(R"([{"Type":"Any"}])")));
    CalibrateAreaStruct* areas = nullptr;
    uint32_t count = 7;
    EXPECT_TRUE(scene.getStructCalibrateArea(areas, count));
    EXPECT_EQ(areas, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(scene.releaseStructCalibrateArea(areas, count));
    // The base takes every configured area: the effect mask has all bits.
    scene.m_cfgCalibrateArea = parse(R"([{"Type":"Cross","Area":[[8,8]]},{"Type":"Any"},
                                         {"Type":"Cross"},{"Type":"Any"}])");
    ASSERT_TRUE(scene.getStructCalibrateArea(areas, count));
    EXPECT_NE(areas, nullptr);
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(scene.releaseStructCalibrateArea(areas, count));
}

TEST_F(ScenePush, updateConfigBeforeTheHandlersOnlyStores) {
    fwtest::SceneSetup s;
    CBusinessConfig config(0, 3, "Normal");
    std::string out = kv::test::captured(
        [&] { s.scene->updateConfig(config, std::make_shared<Json::Value>(parse(kRules))); });
    EXPECT_NE(out.find("appwarn m_iupdateSingleCfg is NULL!!!"), std::string::npos);
    EXPECT_EQ(s.scene->getBusinessConfig().getPresetId(), 3);
    EXPECT_TRUE(s.scene->m_rules.empty());
    // The rule frame and the effective rules a caller reads are null documents, not missing.
    ASSERT_NE(s.scene->getAppliedRulesDoc(), nullptr);
    EXPECT_TRUE(s.scene->getAppliedRulesDoc()->isNull());
    ASSERT_NE(s.scene->m_cfgRulesEffective, nullptr);
    EXPECT_TRUE(s.scene->m_cfgRulesEffective->isNull());
}

TEST_F(ScenePush, callOrder) {
    fwtest::SceneSetup s;
    s.cap(sceneCapCalibrateArea);
    s.configure(R"({"Scene":{"Jitter":2},"CalibrateArea":[{"Type":"Cross","Area":[[80,8]]}]})",
                R"([{"Type":"Vehicle"}])", kRules);
    EXPECT_TRUE(s.start());
    EXPECT_EQ(s.analyser->calls,
              (std::vector<std::string>{"setScene", "setModuleConfig", "setModuleConfigEx",
                                        "setClass", "setRuleConfig", "setCalibrateArea", "start",
                                        "setModuleState 0 0"}));
    EXPECT_EQ(s.scene->hooks,
              (std::vector<std::string>{"fillDetailSceneStruct", "beforeStartSettingInter",
                                        "afterStartSettingInter"}));
    EXPECT_EQ(s.analyser->handler, s.scene.get());
    EXPECT_EQ(s.analyser->scene.jitter, 2);
    EXPECT_EQ(s.analyser->modules.size(), 1u);
    EXPECT_EQ(s.analyser->classCode, 55u);  // "SmokeDetection": the first of its two rows
    ASSERT_EQ(s.analyser->ruleCount, 2u);
    EXPECT_EQ(s.analyser->rules[1][0], 2);
    ASSERT_EQ(s.analyser->areas.size(), 1u);
    EXPECT_EQ(s.analyser->areas[0].type, 3);
    EXPECT_EQ(s.analyser->areas[0].points[0].x, 10);
    // The scene keeps one reference while bound.
    EXPECT_EQ(s.analyser->addRef(), 3);
    s.analyser->release();
}

TEST_F(ScenePush, failedStepsDoNotStopTheSequence) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", R"([{"Type":"CrossRegionDetection","Class":5}])");
    s.analyser->results["setScene"] = false;
    s.analyser->results["start"] = false;
    bool started = true;
    std::string out = kv::test::captured([&] { started = s.start(); });
    EXPECT_FALSE(started);
    EXPECT_NE(out.find("apperror setScene failed!"), std::string::npos);
    // No modules: both lines, and the step still succeeds; no calibrate areas without bit 1.
    EXPECT_NE(out.find("apperror setModuleConfig failed!"), std::string::npos);
    EXPECT_NE(out.find("apperror setModuleConfigEx failed!"), std::string::npos);
    EXPECT_NE(out.find("appdebug2 no setCalibrateArea"), std::string::npos);
    EXPECT_NE(out.find("appwarn index error\n"), std::string::npos);  // "Class" is no text
    EXPECT_NE(out.find("apperror start analyser failed!"), std::string::npos);
    EXPECT_EQ(s.analyser->calls, (std::vector<std::string>{"setScene", "setRuleConfig", "start",
                                                           "setModuleState 0 0"}));

    fwtest::AnalyserHolder fresh;
    IConfigToSystemSingle pusher(s.scene.get());
    pusher.setAnalyser(fresh.get());
    EXPECT_TRUE(pusher.setModuleToSystem());
    EXPECT_TRUE(pusher.setClassToSystem());
    out = kv::test::captured([&] { EXPECT_TRUE(pusher.setRuleToSystem()); });
    EXPECT_EQ(out.find("apperror setRuleConfig failed!"), std::string::npos);
    fresh->results["setRuleConfig"] = false;
    out = kv::test::captured([&] { EXPECT_FALSE(pusher.setRuleToSystem()); });
    EXPECT_NE(out.find("apperror setRuleConfig failed!"), std::string::npos);
    pusher.setAnalyser(nullptr);
    EXPECT_FALSE(pusher.setSceneToSystem());
    EXPECT_FALSE(pusher.setModuleToSystem());
    EXPECT_FALSE(pusher.setRuleToSystem());
    EXPECT_FALSE(pusher.setClassToSystem());
    EXPECT_FALSE(pusher.setCalibrateAreaToSystem());
    EXPECT_TRUE(pusher.setVideoAnalyseFormatToSystem());
}

// The calibrate-area step alone: without scene-capacity bit 1 it pushes nothing and answers true;
// with it, the analyser's answer, a refusal with its warning.
TEST_F(ScenePush, calibrateAreaStepAnswers) {
    struct Case {
        bool bit1, accepts, result;
        int pushes;
        const char* line;
    } cases[] = {
        {false, true, true, 0, "appdebug2 no setCalibrateArea"},
        {false, false, true, 0, "appdebug2 no setCalibrateArea"},
        {true, true, true, 1, nullptr},
        {true, false, false, 1, "appwarn set calibrate failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bit1) + " " + std::to_string(c.accepts));
        fwtest::SceneSetup s;
        if (c.bit1) s.cap(sceneCapCalibrateArea);
        s.configure(R"({"CalibrateArea":[{"Type":"Cross","Area":[[80,8]]}]})", "[]", kRules);
        fwtest::AnalyserHolder analyser;
        if (!c.accepts) analyser->results["setCalibrateArea"] = false;
        IConfigToSystemSingle pusher(s.scene.get());
        pusher.setAnalyser(analyser.get());
        bool result = !c.result;
        std::string out = kv::test::captured([&] { result = pusher.setCalibrateAreaToSystem(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(analyser->count("setCalibrateArea"), c.pushes);
        if (c.line != nullptr)
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("set calibrate failed"), std::string::npos) << out;
    }
}

namespace {

// A business line's pusher that notes the channel its scene hook is given, before the scene record.
class ChannelPusher : public IConfigToSystemSingle {
public:
    using IConfigToSystemSingle::IConfigToSystemSingle;
    void beforeSetScene(unsigned channel) override { seen.push_back(channel); }
    std::vector<unsigned> seen;
};

// A scene that counts the hand-back of its calibrate areas.
class ReleasingScene : public fwtest::TestScene {
public:
    using TestScene::TestScene;
    bool releaseStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t count) override {
        ++released;
        return TestScene::releaseStructCalibrateArea(areas, count);
    }
    int released = 0;
};

}  // namespace

// Each push answers the analyser's refusal of its own record with false and its line; the module
// step answers for the extended modules last, so a refused module array alone is only logged.
TEST_F(ScenePush, eachPushAnswersTheAnalysersRefusal) {
    struct Case {
        const char* refused;
        bool (IConfigToSystemSingle::*step)();
        bool result;
        const char* line;
    } cases[] = {
        {"setScene", &IConfigToSystemSingle::setSceneToSystem, false, "apperror setScene failed!"},
        {"setModuleConfig", &IConfigToSystemSingle::setModuleToSystem, true,
         "apperror setModuleConfig failed!"},
        {"setModuleConfigEx", &IConfigToSystemSingle::setModuleToSystem, false,
         "apperror setModuleConfigEx failed!"},
        {"setClass", &IConfigToSystemSingle::setClassToSystem, false, "apperror setClass failed!"},
        {"setRuleConfig", &IConfigToSystemSingle::setRuleToSystem, false,
         "apperror setRuleConfig failed!"},
        {nullptr, &IConfigToSystemSingle::setModuleToSystem, true, nullptr},
        {nullptr, &IConfigToSystemSingle::setClassToSystem, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused ? c.refused : "none");
        fwtest::SceneSetup s;
        s.configure(R"({"Scene":{"Jitter":2}})", R"([{"Type":"Vehicle"}])", kRules);
        fwtest::AnalyserHolder analyser;
        if (c.refused) analyser->results[c.refused] = false;
        IConfigToSystemSingle pusher(s.scene.get());
        pusher.setAnalyser(analyser.get());
        bool result = !c.result;
        std::string out = kv::test::captured([&] { result = (pusher.*c.step)(); });
        EXPECT_EQ(result, c.result);
        if (c.refused) {
            EXPECT_EQ(analyser->count(c.refused), 1);
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("failed!"), std::string::npos) << out;
        }
    }
}

// The scene record goes out after the line's hook has seen the scene's channel; the calibrate
// areas built for the push are handed back to the scene whether the analyser took them or not.
TEST_F(ScenePush, sceneHookFirstAndCalibrateAreasHandedBack) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", kRules);
    fwtest::AnalyserHolder analyser;
    ChannelPusher pusher(s.scene.get());
    pusher.setAnalyser(analyser.get());
    EXPECT_TRUE(pusher.setSceneToSystem());
    EXPECT_EQ(pusher.seen, std::vector<unsigned>{s.scene->getChannel()});
    pusher.setAnalyser(nullptr);
    EXPECT_FALSE(pusher.setSceneToSystem());
    EXPECT_EQ(pusher.seen.size(), 1u) << "no hook without an analyser";

    for (bool accepts : {true, false}) {
        SCOPED_TRACE(accepts);
        fwtest::SceneSetup r;
        auto* scene = new ReleasingScene(&r.component);
        r.scene.reset(scene);
        r.cap(sceneCapCalibrateArea);
        r.configure(R"({"CalibrateArea":[{"Type":"Cross","Area":[[80,8]]}]})", "[]", kRules);
        fwtest::AnalyserHolder a;
        if (!accepts) a->results["setCalibrateArea"] = false;
        IConfigToSystemSingle areas(scene);
        areas.setAnalyser(a.get());
        EXPECT_EQ(accepts, areas.setCalibrateAreaToSystem());
        EXPECT_EQ(a->count("setCalibrateArea"), 1);
        EXPECT_EQ(scene->released, 1);
    }
}

TEST_F(ScenePush, configToSystemAfterDeinit) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", kRules);
    s.scene->setAnalyser(s.analyser.get());
    s.scene->deinit();
    EXPECT_EQ(s.scene->lockAnalyser(), nullptr);
    bool ok = true;
    std::string out = kv::test::captured([&] { ok = s.scene->configToSystem(); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("appwarn failed"), std::string::npos);
    EXPECT_TRUE(s.analyser->calls.empty());
    EXPECT_FALSE(s.scene->startAnalyser());
    // The reference went back; a second deinit finds no analyser.
    EXPECT_EQ(s.analyser->addRef(), 2);
    s.analyser->release();
    s.scene->deinit();
    EXPECT_EQ(std::count(s.scene->hooks.begin(), s.scene->hooks.end(), "deinitInter"), 2);
    // Never bound: null is ignored.
    fwtest::SceneSetup unbound;
    unbound.scene->setAnalyser(nullptr);
    EXPECT_EQ(unbound.scene->lockAnalyser(), nullptr);
    EXPECT_FALSE(unbound.scene->configToSystem());
}

TEST_F(ScenePush, formatOnlyWithCapacitySevenAndTheConfigurations) {
    {
        fwtest::SceneSetup s;  // bit 7 but neither configuration: listeners only
        s.cap(sceneCapVideoFormat);
        s.configure("{}", "[]", kRules);
        EXPECT_TRUE(s.start());
        EXPECT_EQ(s.analyser->count("setFormat"), 0);
        EXPECT_EQ(m_config->attachedCount("Encode"), 1u);
    }
    EXPECT_EQ(m_config->attachedCount("Encode"), 0u);
    m_config->preset("Encode", encode(1920, 1080, 25.0));
    m_config->preset("VideoImageControl", parse(R"([{"Mirror":true,"Flip":false,"Rotate90":1}])"));
    {
        fwtest::SceneSetup s;  // no bit 7: neither format nor listeners
        s.configure("{}", "[]", kRules);
        EXPECT_TRUE(s.start());
        EXPECT_EQ(s.analyser->count("setFormat"), 0);
        EXPECT_EQ(m_config->attachedCount("Encode"), 0u);
    }
    fwtest::SceneSetup s;
    s.cap(sceneCapVideoFormat);
    s.configure("{}", "[]", kRules);
    EXPECT_TRUE(s.start());
    ASSERT_EQ(s.analyser->formats.size(), 1u);
    VideoAnalyseFormat f = s.analyser->formats[0];
    EXPECT_EQ(f.width, 1920);
    EXPECT_EQ(f.height, 1080);
    EXPECT_FLOAT_EQ(f.fps, 25.0f);
    EXPECT_EQ(f.mirror, 1);
    EXPECT_EQ(f.flip, 0);
    EXPECT_EQ(f.rotate90, 1);
    auto order = s.analyser->calls;
    EXPECT_LT(std::find(order.begin(), order.end(), "setFormat"),
              std::find(order.begin(), order.end(), "start"));
    EXPECT_EQ(m_config->attachedCount("Encode"), 1u);
    EXPECT_EQ(m_config->attachedCount("VideoImageControl"), 1u);

    // A change pushes again; one the update refuses does not.
    m_config->change("Encode", encode(1280, 720, 12.5));
    ASSERT_EQ(s.analyser->formats.size(), 2u);
    EXPECT_EQ(s.analyser->formats[1].width, 1280);
    EXPECT_EQ(s.analyser->formats[1].mirror, 1);
    std::string out =
        kv::test::captured([&] { m_config->change("Encode", encode(640, 480, 5, false)); });
    EXPECT_NE(out.find("update video format failed[0]"), std::string::npos);
    m_config->change("Encode", encode(640, 480, 5, true, 2));
    m_config->change("Encode", encode(640, 480, 1e300));  // no float holds it
    EXPECT_EQ(s.analyser->formats.size(), 2u);
    EXPECT_EQ(s.scene->getVideoAnalyseFormat().width, 1280);
    m_config->change("VideoImageControl",
                     parse(R"([{"Mirror":false,"Flip":true,"Rotate90":257}])"));
    ASSERT_EQ(s.analyser->formats.size(), 3u);
    EXPECT_EQ(s.analyser->formats[2].flip, 1);
    EXPECT_EQ(s.analyser->formats[2].rotate90, 1);
    // An image control without the channel's element is refused and not pushed.
    out = kv::test::captured([&] { m_config->change("VideoImageControl", parse("[]")); });
    EXPECT_NE(out.find("update video format failed[0]"), std::string::npos);
    EXPECT_EQ(s.analyser->formats.size(), 3u);

    // The format step alone: without an analyser it answers true and sends nothing; a refused
    // format answers false with its warning.
    IConfigToSystemSingle pusher(s.scene.get());
    EXPECT_TRUE(pusher.setVideoAnalyseFormatToSystem());
    fwtest::AnalyserHolder refusing;
    refusing->results["setFormat"] = false;
    pusher.setAnalyser(refusing.get());
    out = kv::test::captured([&] { EXPECT_FALSE(pusher.setVideoAnalyseFormatToSystem()); });
    EXPECT_NE(out.find("appwarn set videoAnalyseFormat failed!"), std::string::npos);
    EXPECT_EQ(refusing->formats.size(), 1u);
    fwtest::AnalyserHolder accepting;
    pusher.setAnalyser(accepting.get());
    out = kv::test::captured([&] { EXPECT_TRUE(pusher.setVideoAnalyseFormatToSystem()); });
    EXPECT_EQ(out.find("appwarn set videoAnalyseFormat failed!"), std::string::npos);
    ASSERT_EQ(accepting->formats.size(), 1u);
    EXPECT_EQ(accepting->formats[0].width, 1280);

    // deinit detaches; a late delivery changes the values but pushes nothing.
    s.scene->deinit();
    EXPECT_EQ(m_config->attachedCount("Encode"), 0u);
    s.scene->onEncodeConfigChanged("Encode", std::make_shared<Json::Value>(encode(800, 600, 10)));
    EXPECT_EQ(s.analyser->formats.size(), 3u);
}

// The listeners call the scene's own operations, so a business line's override is the one that
// hears a change.
TEST_F(ScenePush, formatListenersReachABusinessLinesOverride) {
    struct OverridingScene : TestScene {
        using TestScene::TestScene;
        void onEncodeConfigChanged(const char*, const std::shared_ptr<Json::Value>&) override {
            hooks.push_back("encode");
        }
        void onVideoImageControlChanged(const char*, const std::shared_ptr<Json::Value>&) override {
            hooks.push_back("imageControl");
        }
    };
    fwtest::SceneSetup s;
    s.cap(sceneCapVideoFormat);
    OverridingScene scene(&s.component);
    scene.attachSomeConfig();
    m_config->change("Encode", encode(1280, 720, 12.5));
    m_config->change("VideoImageControl", parse(R"([{"Mirror":true}])"));
    scene.detachSomeConfig();
    EXPECT_EQ(scene.hooks, (std::vector<std::string>{"encode", "imageControl"}));
    EXPECT_EQ(scene.getVideoAnalyseFormat().width, 0);  // the base's update did not run
    EXPECT_EQ(m_config->attachedCount("Encode"), 0u);
    EXPECT_EQ(m_config->attachedCount("VideoImageControl"), 0u);
}

// Without its pusher a scene ignores a change (the format included); without the configuration
// manager it reads nothing and subscribes to nothing.
TEST_F(ScenePush, formatWithoutPusherOrConfigurationManager) {
    fwtest::SceneSetup s;
    s.cap(sceneCapVideoFormat);
    TestScene unpushed(&s.component);
    unpushed.onEncodeConfigChanged("Encode",
                                   std::make_shared<Json::Value>(encode(1280, 720, 12.5)));
    unpushed.onVideoImageControlChanged(
        "VideoImageControl", std::make_shared<Json::Value>(parse(R"([{"Mirror":true}])")));
    EXPECT_EQ(unpushed.getVideoAnalyseFormat().width, 0);
    EXPECT_EQ(unpushed.getVideoAnalyseFormat().mirror, 0);

    // The manager's factory is withdrawn for this case and put back after it.
    struct Withdrawn {
        Withdrawn() { factory().unregisterFactory(iid()); }
        ~Withdrawn() { factory().registerFactory(iid()); }
        static kv::test::FakeExtConfigMgr::Factory& factory() {
            static kv::test::FakeExtConfigMgr::Factory spare;
            return spare;
        }
        static const char* iid() { return Zorvan::AppIntelli::IExtConfigMgr::IFactory::iid(); }
    };
    m_config->preset("Encode", encode(1920, 1080, 25.0));
    m_config->preset("VideoImageControl", parse(R"([{"Mirror":true}])"));
    {
        Withdrawn withdrawn;
        ASSERT_FALSE(Zorvan::AppIntelli::getExtConfigMgr());
        std::string out = kv::test::captured([&] { EXPECT_FALSE(s.scene->updateFromExtConfig()); });
        EXPECT_NE(out.find("IExtConfigMgr is null"), std::string::npos) << out;
        s.scene->attachSomeConfig();
        s.scene->detachSomeConfig();
    }
    EXPECT_EQ(s.scene->getVideoAnalyseFormat().width, 0);
    EXPECT_EQ(s.scene->getVideoAnalyseFormat().mirror, 0);
    EXPECT_EQ(m_config->attachedCount("Encode"), 0u);
    EXPECT_EQ(m_config->attachedCount("VideoImageControl"), 0u);
    ASSERT_TRUE(Zorvan::AppIntelli::getExtConfigMgr());
}

TEST_F(ScenePush, formatUpdatesFromOutsideDocuments) {
    fwtest::SceneSetup s;
    s.cap(sceneCapVideoFormat);
    TestScene& scene = *s.scene;
    EXPECT_FALSE(scene.updateFromConfigEncode(nullptr));
    EXPECT_FALSE(scene.updateFromConfigVideoImageControl(nullptr));
    // A rate that is text reads as 0; nothing throws.
    Json::Value odd = encode(0, 0, 0);
    odd[0]["SnapFormat"][2]["Video"]["FPS"] = "fast";
    EXPECT_TRUE(scene.updateFromConfigEncode(std::make_shared<Json::Value>(odd)));
    EXPECT_EQ(scene.getVideoAnalyseFormat().width, 0);
    // A size that is no integer (read as 0 it gave the analysis a picture of no width) is named,
    // and the format keeps its values.
    // A rate with a fraction keeps it; a snapshot stream list of two has no stream 2.
    ASSERT_TRUE(scene.updateFromConfigEncode(std::make_shared<Json::Value>(encode(1, 1, 12.5))));
    EXPECT_FLOAT_EQ(scene.getVideoAnalyseFormat().fps, 12.5f);
    EXPECT_FALSE(
        scene.updateFromConfigEncode(std::make_shared<Json::Value>(encode(2, 2, 2, true, 2))));
    EXPECT_EQ(scene.getVideoAnalyseFormat().width, 1);
    ASSERT_TRUE(scene.updateFromConfigEncode(std::make_shared<Json::Value>(encode(640, 360, 25))));
    for (const char* width : {R"("wide")", "640.5", "-2147483649"}) {
        odd = encode(800, 600, 10);
        odd[0]["SnapFormat"][2]["Video"]["Width"] = parse(width);
        std::string out;
        out = kv::test::captured([&] {
            EXPECT_FALSE(scene.updateFromConfigEncode(std::make_shared<Json::Value>(odd))) << width;
        });
        EXPECT_NE(out.find(std::string("appwarn video format Video.Width is ") + width +
                           ", not an integer from -2147483648 to 2147483647: the format keeps its "
                           "previous values"),
                  std::string::npos)
            << out;
        EXPECT_EQ(scene.getVideoAnalyseFormat().width, 640) << width;
        EXPECT_EQ(scene.getVideoAnalyseFormat().height, 360) << width;
    }
    EXPECT_TRUE(scene.updateFromConfigVideoImageControl(
        std::make_shared<Json::Value>(parse(R"([{"Mirror":"yes","Rotate90":[1]}])"))));
    EXPECT_EQ(scene.getVideoAnalyseFormat().mirror, 0);
    // The rotation keeps the low 8 bits of its number.
    EXPECT_TRUE(scene.updateFromConfigVideoImageControl(
        std::make_shared<Json::Value>(parse(R"([{"Mirror":false,"Flip":true,"Rotate90":511}])"))));
    EXPECT_EQ(scene.getVideoAnalyseFormat().mirror, 0);
    EXPECT_EQ(scene.getVideoAnalyseFormat().flip, 1);
    EXPECT_EQ(scene.getVideoAnalyseFormat().rotate90, 255);
    for (const char* text : {"null", "{}", R"({"SnapFormat":[]})", "[5]", R"([{"SnapFormat":7}])",
                             R"([{"SnapFormat":[1,2,{"VideoEnable":"true"}]}])"})
        EXPECT_FALSE(scene.updateFromConfigEncode(std::make_shared<Json::Value>(parse(text))))
            << text;
    // A channel number equal to the array size fails both.
    s.scene->setChannel(1);
    EXPECT_FALSE(scene.updateFromConfigEncode(std::make_shared<Json::Value>(encode(1, 1, 1))));
    EXPECT_FALSE(scene.updateFromConfigVideoImageControl(
        std::make_shared<Json::Value>(parse(R"([{"Mirror":true}])"))));
    s.scene->setChannel(0);

    // "Encode" missing: the image-control update alone gives the result.
    m_config->preset("VideoImageControl", parse(R"([{"Mirror":true}])"));
    EXPECT_TRUE(scene.updateFromExtConfig());
    m_config->forget("VideoImageControl");
    EXPECT_FALSE(scene.updateFromExtConfig());
    m_config->preset("Encode", encode(10, 20, 30));
    m_config->preset("VideoImageControl", parse("[]"));
    EXPECT_TRUE(scene.updateFromExtConfig());
    EXPECT_EQ(scene.getVideoAnalyseFormat().height, 20);
}

TEST_F(ScenePush, workStates) {
    fwtest::SceneSetup s("Normal", {{1, true, true}}, 1);
    s.configure("{}", "[]", "[]");
    s.scene->setAnalyser(s.analyser.get());
    auto states = [](const char* text) { return std::make_shared<Json::Value>(parse(text)); };
    // No element for channel 1.
    s.scene->setWorkState(states(R"([[{"PtzPresetId":1,"Mode":["TrigDetect"],"Type":"Normal"}]])"));
    EXPECT_TRUE(s.analyser->workStates.empty());
    // Entries without the keys, with an empty or odd "Mode" or another type are skipped; the
    // first that passes is the only one applied.
    s.scene->setWorkState(states(R"([[], [
        {"Mode":["TrigDetect"],"Type":"Normal"},
        {"PtzPresetId":1,"Mode":[],"Type":"Normal"},
        {"PtzPresetId":1,"Mode":"TrigDetect","Type":"Normal"},
        {"PtzPresetId":1,"Mode":["TrigDetect"],"Type":"Traffic"},
        {"PtzPresetId":1,"Mode":["AlltimeDetect"],"Type":"Normal"},
        {"PtzPresetId":1,"Mode":["TrigDetect"],"Type":"Normal"}]])"));
    EXPECT_EQ(s.analyser->workStates, (std::vector<uint32_t>{0}));
    s.scene->setWorkState(
        states(R"([[], [{"PtzPresetId":1,"Mode":["TrigDetect"],"Type":"Normal"}]])"));
    EXPECT_EQ(s.analyser->workStates, (std::vector<uint32_t>{0, 1}));
    std::string out = kv::test::captured([&] {
        s.scene->setWorkState(states(R"([[], [{"PtzPresetId":1,"Mode":[7],"Type":"Normal"}]])"));
    });
    EXPECT_NE(out.find("wrong VideoAnalyse Mode: "), std::string::npos);
    EXPECT_EQ(s.analyser->workStates.size(), 2u);
    s.scene->setWorkState(nullptr);
    s.scene->setWorkState(states(R"({"a":1})"));
    // Without an analyser nothing is applied.
    s.scene->deinit();
    s.scene->setWorkState(
        states(R"([[], [{"PtzPresetId":1,"Mode":["TrigDetect"],"Type":"Normal"}]])"));
    EXPECT_EQ(s.analyser->workStates.size(), 2u);
}

TEST_F(ScenePush, getConfigAndCleanConfig) {
    fwtest::SceneSetup s;
    std::string out = kv::test::captured([&] {
        EXPECT_EQ(s.scene->getConfig(
                      Zorvan::Component::TComPtr<Zorvan::AppIntelli::IExtConfigMgr>(), "Encode"),
                  nullptr);
    });
    EXPECT_NE(out.find("appwarn configMgr is nullptr !"), std::string::npos);
    m_config->preset("Encode", parse("[1]"));
    auto value = s.scene->getConfig(Zorvan::AppIntelli::getExtConfigMgr(), "Encode");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ((*value)[0].asInt(), 1);

    // Null entries are skipped and the tables still end empty; handlers go back to the component.
    s.configure("{}", R"([{"Type":"Vehicle"}])", kRules);
    s.scene->m_rules[9] = nullptr;
    s.scene->m_handlers[9] = nullptr;
    s.scene->m_modules.push_back(nullptr);
    s.scene->cleanConfig();
    EXPECT_TRUE(s.scene->m_rules.empty());
    EXPECT_TRUE(s.scene->m_handlers.empty());
    EXPECT_TRUE(s.scene->m_modules.empty());
    EXPECT_EQ(s.component.released, (std::vector<int>{1, 3}));
}

// A scene whose last rule went still tells the analyser: no rules, as count 0 and no array, so
// the rules it had stop.
TEST_F(ScenePush, ruleStepSendsAnEmptySetForASceneWithoutRules) {
    fwtest::SceneSetup none;
    fwtest::AnalyserHolder analyser;
    IConfigToSystemSingle pusher(none.scene.get());
    pusher.setAnalyser(analyser.get());
    analyser->ruleCount = 9;
    EXPECT_TRUE(pusher.setRuleToSystem());
    EXPECT_EQ(analyser->count("setRuleConfig"), 1);
    EXPECT_EQ(analyser->ruleCount, 0u);
    EXPECT_TRUE(analyser->ruleArrayNull);
}
