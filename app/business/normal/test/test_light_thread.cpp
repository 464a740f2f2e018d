// The light-mode thread of the perimeter scene against the stand-in application adapter.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/business/normal/NormalScene.h"
#include "app/business/normal/test/NormalCamera.h"
#include "app/business/normal/test/NormalTestEnv.h"

using namespace Zorvan::Intelli;
using nltest::eventually;
using nltest::ResultBuilder;
using nltest::SceneCamera;
using nltest::TrackFrameBuilder;

namespace {

class Normal_LightThread : public nltest::NormalTest {
protected:
    void SetUp() override {
        NormalTest::SetUp();
        setProductDefinition(R"({"Normal": {"AILightMode": {"SupportAppControl": true}}})");
    }
    // A result whose frame asks for the mode.
    static ResultBuilder request(int mode) {
        ResultBuilder r;
        TrackFrameBuilder frame;
        frame.object(1, 1, {TrackFrameBuilder::presence(), TrackFrameBuilder::speed(mode ? 4 : 0)});
        r.track(frame.bytes());
        return r;
    }
    std::vector<int> sentModes() {
        std::vector<int> modes;
        for (const Json::Value& line : platformEvents("setLightParams"))
            modes.push_back(line["records"][0]["mode"].asInt());
        return modes;
    }
};

}  // namespace

TEST_F(Normal_LightThread, modesAreSentOnChangeAndTheThreadEndsBeforeTheHandleCloses) {
    SceneCamera camera(0);
    CNormalScene& scene = *camera.scene;
    scene.beforeStartSettingInter();
    ASSERT_NE(scene.getIspHandle(), nullptr);
    scene.afterStartSettingInter();
    ASSERT_TRUE(eventually([&] { return scene.isLightModeRunning(); }));
    for (int mode : {1, 1, 0, 0, 1}) {
        ResultBuilder r = request(mode);
        scene.appSetLightMode(r.get());
    }
    ASSERT_TRUE(eventually([&] { return sentModes().size() >= 3; }));
    scene.deinitInter();
    EXPECT_FALSE(scene.isLightModeRunning());
    EXPECT_EQ(scene.getIspHandle(), nullptr);
    std::vector<Json::Value> lines = outputLines("platform.jsonl");
    size_t lastLight = 0, close = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i]["event"].asString() == "setLightParams") lastLight = i;
        if (lines[i]["event"].asString() == "closeIspHandle") close = i;
    }
    EXPECT_LT(lastLight, close);  // nothing uses the handle once it is closed
    std::vector<int> modes = sentModes();
    // 1, 0, 1, then the idle tick switches the light off again (last mode 1).
    ASSERT_GE(modes.size(), 3u);
    EXPECT_EQ((std::vector<int>(modes.begin(), modes.begin() + 3)), (std::vector<int>{1, 0, 1}));
    for (size_t i = 3; i < modes.size(); ++i) EXPECT_EQ(modes[i], 0);
    for (const Json::Value& line : platformEvents("setLightParams")) {
        EXPECT_EQ(line["count"].asUInt(), 1u);  // one record per call
        EXPECT_EQ(line["records"][0]["type"].asInt(), 2);
        EXPECT_TRUE(line["accepted"].asBool());
    }

    // A second start opens the handle again and runs a new thread; a start while it is still
    // open keeps that handle rather than leaking it for a new one.
    scene.beforeStartSettingInter();
    void* const handle = scene.getIspHandle();
    ASSERT_NE(handle, nullptr);
    const size_t opens = platformEvents("openIspHandle").size();
    scene.beforeStartSettingInter();
    EXPECT_EQ(scene.getIspHandle(), handle);
    EXPECT_EQ(platformEvents("openIspHandle").size(), opens);
    scene.afterStartSettingInter();
    EXPECT_TRUE(eventually([&] { return scene.isLightModeRunning(); }));
    scene.deinitInter();
}

TEST_F(Normal_LightThread, aRefusedSwitchOffIsRetriedOnEveryIdleTick) {
    SceneCamera camera(0);
    CNormalScene& scene = *camera.scene;
    scene.beforeStartSettingInter();
    scene.afterStartSettingInter();
    ResultBuilder on = request(1);
    scene.appSetLightMode(on.get());
    ASSERT_TRUE(eventually([&] { return sentModes() == std::vector<int>{1}; }));
    writeScenario(R"({"appAdapter": {"refuse": ["setLightParams"]}})");
    ResultBuilder off = request(0);
    scene.appSetLightMode(off.get());
    ASSERT_TRUE(eventually([&] { return sentModes().size() >= 4; }, 3000));
    writeScenario("{}");
    size_t refused = sentModes().size();
    ASSERT_TRUE(eventually([&] {
        std::vector<Json::Value> l = platformEvents("setLightParams");
        return !l.empty() && l.back()["accepted"].asBool() && l.back()["records"][0]["mode"] == 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t settled = sentModes().size();
    EXPECT_LE(settled, refused + 2);  // once off is taken, the idle thread sends nothing more
    scene.deinitInter();
}

TEST_F(Normal_LightThread, withoutAnIspHandleTheThreadEndsByItself) {
    writeScenario(R"({"appAdapter": {"refuse": ["openIspHandle"]}})");
    SceneCamera camera(0);
    CNormalScene& scene = *camera.scene;
    scene.beforeStartSettingInter();
    EXPECT_EQ(scene.getIspHandle(), nullptr);
    scene.afterStartSettingInter();
    EXPECT_TRUE(eventually([&] { return !scene.isLightModeRunning(); }));
    scene.deinitInter();
    EXPECT_TRUE(platformEvents("closeIspHandle").empty());
}

TEST_F(Normal_LightThread, aResultWithoutTrackDataAsksForOffEvenOnAFullQueue) {
    SceneCamera camera(0);
    CNormalScene& scene = *camera.scene;  // no thread: the queue only fills
    ResultBuilder on = request(1);
    for (int i = 0; i < 300; ++i) scene.appSetLightMode(on.get());
    EXPECT_EQ(scene.lightQueueSize(), 256u);
    ResultBuilder none;
    scene.appSetLightMode(none.get());
    EXPECT_EQ(scene.lightQueueSize(), 256u);
    // Frames without groups ask for nothing (the full queue still loses its oldest first).
    ResultBuilder empty;
    empty.track(TrackFrameBuilder().bytes());
    scene.appSetLightMode(empty.get());
    EXPECT_EQ(scene.lightQueueSize(), 255u);

    scene.beforeStartSettingInter();
    scene.afterStartSettingInter();
    // Ones and a zero: on first, then off.
    ASSERT_TRUE(eventually([&] { return sentModes().size() >= 2; }));
    EXPECT_EQ(sentModes()[0], 1);
    EXPECT_EQ(sentModes()[1], 0);
    scene.deinitInter();
}
