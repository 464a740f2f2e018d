// The stand-in application adapter, function service, event frames and snapshot pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "platform/components/AppIntelliMgrPrototype.h"
#include "platform/components/FileFind.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/RpcServerRelay.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/StandInServices.h"
#include "platform/components/test/PictureCheck.h"
#include "platform/path/TestRoot.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"
#include "shared/base/Log.h"

extern "C" int kv_platform_runState(void);
extern "C" int kv_platform_exitReport(int applicationStatus, const char* sdkRefused);

namespace {

using namespace Zorvan::AppIntelli;

Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

template <class I>
Zorvan::Component::TComPtr<I> component() {
    return Zorvan::Component::getComponentInstance<I>(Zorvan::Component::ClassID::local,
                                                      Zorvan::Component::ServerInfo::none);
}

class Platform_AppServices : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = m_root.path() + "/scenario";
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { kv::platform::resetStandInPlatform(); }
    void scenario(const std::string& platformJson) {
        std::ofstream(m_dir + "/platform.json") << platformJson;
        kv::platform::resetStandInPlatform();
        initBCPClientComponentLibrary();
        initIntelliAppAdapterFactory();
    }
    std::vector<Json::Value> lines(const std::string& file, const std::string& event = "") {
        std::vector<Json::Value> out;
        std::ifstream in(m_dir + "/out/" + file);
        std::string line;
        while (std::getline(in, line)) {
            Json::Value v = parse(line);
            if (event.empty() || v["event"].asString() == event) out.push_back(v);
        }
        return out;
    }
    kv::test::ScopedCameraRoot m_root;
    std::string m_dir;
};

TEST_F(Platform_AppServices, adapterCallsAreRecordedAndRefusedAsTheScenarioSays) {
    scenario(R"({"missingComponents": ["IRPCServerRelay"]})");
    auto adapter = component<IIntelliAppAdapter>();
    ASSERT_TRUE(adapter);
    void* isp = nullptr;
    ASSERT_EQ(adapter->openIspHandle(1, &isp), 0);
    ASSERT_NE(isp, nullptr);
    LightModeParam on{};
    on.type = 2;
    on.mode = 1;
    EXPECT_TRUE(adapter->setLightParams(isp, 1, 1, &on));
    EXPECT_FALSE(adapter->setLightParams(isp, 0, 1, &on));  // the handle is channel 1's
    uint8_t beauty[faceBeautyRecordSize] = {16, 0, 1};
    EXPECT_TRUE(adapter->setFaceBeautification(1, beauty));
    EXPECT_TRUE(adapter->setSnapSceneMode(1, 4));
    EXPECT_FALSE(adapter->setSnapSceneMode(1, 5));
    EXPECT_TRUE(adapter->releaseChannel(1));
    uint8_t object[128] = {};
    object[24] = 42;
    uint8_t report[personReportRecordSize] = {136, 0, 1, 0};
    const uint8_t* objectPtr = object;
    std::memcpy(report + 8, &objectPtr, sizeof objectPtr);
    EXPECT_TRUE(adapter->reportPerson(report, 29));
    EXPECT_TRUE(adapter->setOverlayText(1, 3, parse(R"({"Rect": [0, 0, 10, 10]})"),
                                        parse(R"({"Text": "model"})")));
    EXPECT_EQ(adapter->closeIspHandle(1, &isp), 0);
    EXPECT_EQ(isp, nullptr);
    void* closed = &on;
    EXPECT_NE(adapter->closeIspHandle(1, &closed), 0);

    auto light = lines("platform.jsonl", "setLightParams");
    ASSERT_EQ(light.size(), 2u);
    EXPECT_TRUE(light[0]["accepted"].asBool());
    EXPECT_EQ(light[0]["records"][0]["mode"].asInt(), 1);
    EXPECT_FALSE(light[1]["accepted"].asBool());
    EXPECT_EQ(lines("platform.jsonl", "faceBeautification")[0]["record"][2].asInt(), 1);
    EXPECT_EQ(lines("platform.jsonl", "snapSceneMode")[0]["mode"].asInt(), 4);
    EXPECT_EQ(lines("platform.jsonl", "releaseChannel").size(), 1u);
    auto person = lines("platform.jsonl", "personReport");
    ASSERT_EQ(person.size(), 1u);
    EXPECT_EQ(person[0]["objectId"].asInt(), 42);
    EXPECT_EQ(person[0]["sceneType"].asInt(), 29);
    EXPECT_EQ(lines("platform.jsonl", "overlayText")[0]["text"]["Text"].asString(), "model");
    EXPECT_FALSE(lines("platform.jsonl", "closeIspHandle")[1]["known"].asBool());

    // A platform that refuses: no handle, and light records refused on an open one.
    scenario(R"({"appAdapter": {"refuse": ["openIspHandle"]}})");
    EXPECT_NE(adapter->openIspHandle(0, &isp), 0);
    EXPECT_EQ(isp, nullptr);
    scenario(R"({"appAdapter": {"refuse": ["setLightParams"]}})");
    ASSERT_EQ(adapter->openIspHandle(0, &isp), 0);
    EXPECT_FALSE(adapter->setLightParams(isp, 0, 1, &on));
    EXPECT_EQ(adapter->closeIspHandle(0, &isp), 0);
}

struct Called {
    std::atomic<int> calls{0};
    Json::Value last;
    std::atomic<bool> slow{false};
    static void proc(const Json::Value& request, void* user) {
        auto* self = static_cast<Called*>(user);
        if (self->slow) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        self->last = request;
        ++self->calls;
    }
};

TEST_F(Platform_AppServices, registeredFunctionsAreCalledFromTheScenarioAndTheSocket) {
    scenario(R"({"functionCalls": [{"afterMs": 0, "name": "enableOptiSnap",
                                     "request": {"third": true}}]})");
    auto functions = component<IIntelliFunctionSvr>();
    ASSERT_TRUE(functions);
    Called called;
    ASSERT_TRUE(functions->registerFunction("enableOptiSnap", &Called::proc, &called));
    EXPECT_FALSE(functions->registerFunction("enableOptiSnap", &Called::proc, &called));
    EXPECT_FALSE(functions->registerFunction("", &Called::proc, &called));

    // The scenario's timeline runs with the platform's start.
    startIntelliAppSdk("");
    for (int i = 0; i < 500 && called.calls == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(called.calls, 1);
    EXPECT_TRUE(called.last["third"].asBool());

    auto relay = component<IRPCServerRelay>();
    ASSERT_TRUE(relay);
    auto* stand = dynamic_cast<kv::platform::CRpcServerRelay*>(relay.get());
    ASSERT_NE(stand, nullptr);
    Json::Value answer = parse(stand->call(
        R"({"service": "intelliFunction", "method": "enableOptiSnap", "params": {"first": 2}})"));
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(called.calls, 2);
    EXPECT_EQ(called.last["first"].asInt(), 2);

    // Unregistering waits for a call in progress; afterwards nothing reaches the function.
    called.slow = true;
    std::thread caller(
        [] { kv::platform::callStandInFunction("enableOptiSnap", Json::Value(), "test"); });
    while (called.calls == 2 && lines("platform.jsonl", "functionCall").size() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(functions->unregisterFunction("enableOptiSnap"));
    EXPECT_EQ(called.calls, 3);
    caller.join();
    EXPECT_FALSE(functions->unregisterFunction("enableOptiSnap"));
    EXPECT_FALSE(kv::platform::callStandInFunction("enableOptiSnap", Json::Value(), "test"));
    answer = parse(stand->call(R"({"service": "intelliFunction", "method": "enableOptiSnap"})"));
    EXPECT_FALSE(answer["result"].asBool());
    auto calls = lines("platform.jsonl", "functionCall");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0]["source"].asString(), "scenario");
    EXPECT_EQ(calls[1]["source"].asString(), "socket");
    EXPECT_FALSE(calls[3]["called"].asBool());
}

// A timed request of the scenario goes through the relay as a socket line would, in the order of
// its time, and its answer is kept in platform.jsonl.
TEST_F(Platform_AppServices, timedRequestsGoThroughTheRelayAndTheirAnswersAreKept) {
    scenario(R"({"businesses": [],
                 "requests": [{"afterMs": 20, "service": "nosuch", "method": "get"},
                              {"afterMs": 0, "service": "platform", "method": "updateConfig",
                               "params": {"channel": 0}},
                              {"afterMs": 0, "method": "no service: skipped"}]})");
    startIntelliAppSdk("");
    for (int i = 0; i < 1000 && lines("platform.jsonl", "request").size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto requests = lines("platform.jsonl", "request");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["service"].asString(), "platform");
    EXPECT_FALSE(requests[0]["answer"]["result"].asBool());
    EXPECT_EQ(requests[0]["answer"]["reply"]["error"].asString(), "no such business running");
    EXPECT_EQ(requests[1]["service"].asString(), "nosuch");
    EXPECT_FALSE(requests[1]["answer"]["result"].asBool());
    EXPECT_FALSE(requests[1]["answer"]["reason"].asString().empty());
}

// The platform's own "updateConfig" reaches only a business that runs, with a configuration.
TEST_F(Platform_AppServices, aConfigurationChangeNeedsARunningBusiness) {
    scenario(R"({"businesses": []})");
    startIntelliAppSdk("");
    auto relay = component<IRPCServerRelay>();
    auto* stand = dynamic_cast<kv::platform::CRpcServerRelay*>(relay.get());
    ASSERT_NE(stand, nullptr);
    struct Case {
        const char* params;
        const char* error;
        const char* reason;  // what the refusal says
    } cases[] = {
        {R"({"channel": 0, "sceneType": "Normal", "config": {"Rule": []}})",
         "no such business running",
         R"(platform updateConfig refused: no business "Normal" runs on channel 0 (running: )"
         R"(none))"},
        {R"({"channel": "0", "sceneType": "Normal", "config": {}})", "no such business running",
         R"(platform updateConfig refused: "channel" must be the channel number of a running )"
         R"(business, not "0" (running: none))"},
        {R"({"channel": 0})", "no such business running",
         R"(platform updateConfig refused: "sceneType" must be the scene type of a running )"
         R"(business, not null (running: none))"},
        {"{}", "no such business running",
         R"(platform updateConfig refused: "channel" must be the channel number of a running )"
         R"(business, not null (running: none))"},
    };
    for (const Case& c : cases) {
        Json::Value answer = parse(stand->call(
            std::string(R"({"service": "platform", "method": "updateConfig", "params": )") +
            c.params + "}"));
        EXPECT_FALSE(answer["result"].asBool()) << c.params;
        EXPECT_EQ(answer["reply"]["error"].asString(), c.error) << c.params;
        EXPECT_EQ(answer["reason"].asString(), c.reason) << c.params;
    }
    EXPECT_TRUE(lines("platform.jsonl", "businessConfig").empty());
}

// A business that tells its broker of each value it refused in the configuration it is handed
// ("refuse": the reasons), then logs on as a business that runs its other rules does.
class RefusingBusiness : public IIntelliBusinessPrototype {
public:
    void init(IIntelliSceneBroker* broker, const Json::Value&) override { m_broker = broker; }
    void updateConfig(const Json::Value& config) override {
        m_config = config;
        if (m_started) refuse();
    }
    bool start() override {
        m_started = true;
        refuse();
        return true;
    }
    void stop() override { m_started = false; }

private:
    void refuse() {
        for (const Json::Value& why : m_config["refuse"]) m_broker->reportRefusal(why.asString());
        KV_LOG(Zorvan::Infra::logLevelWarn, "Test", "the other rules run\n");
    }
    IIntelliSceneBroker* m_broker = nullptr;
    Json::Value m_config;
    bool m_started = false;
};

class RefusingManager : public IAppIntelliMgrPrototype {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("RefusingManager", 1, 0, 0, "", __DATE__);
    }
    const std::set<std::string>& getSupportedScenes() override { return m_scenes; }
    const std::vector<std::string>& getCustomTemplateNames() override { return m_names; }
    IIntelliBusinessPrototype* onBusinessCreate(uint32_t, const Json::Value&,
                                                const std::string&) override {
        return new RefusingBusiness;
    }
    void onBusinessDestory(IIntelliBusinessPrototype* business) override { delete business; }

private:
    std::set<std::string> m_scenes{"Normal"};
    std::vector<std::string> m_names;
};

class RefusingManagerFactory
    : public Zorvan::Component::TLocalFactory<IAppIntelliMgrPrototype::IFactory> {
public:
    IAppIntelliMgrPrototype* create() override { return &m_manager; }

private:
    RefusingManager m_manager;
};

// What a business refused of the configuration it was last handed (a rule it leaves out while
// the others run) lets the run go on, but its exit report is not clean: status 1 and the reasons
// listed, with no business failed. A configuration handed later through "platform updateConfig"
// starts afresh: taken whole, the run ends clean; refused, the answer is false with the reasons
// (joined by "; "), which are the relay's reason although the business logged on after them.
TEST_F(Platform_AppServices, aBusinessThatRefusedPartOfItsConfigurationRunsButNotCleanly) {
    RefusingManagerFactory factory;
    const std::string refusing = R"({"businesses": [{"channel": 0, "sceneType": "Normal",
        "config": {"refuse": ["rule a is refused", "rule b is refused"]}}]})";
    const std::string change = R"({"service": "platform", "method": "updateConfig", "params":
        {"channel": 0, "sceneType": "Normal", "config": %s}})";
    auto changeWith = [&](const char* config) {
        std::string line = change;
        return line.replace(line.find("%s"), 2, config);
    };
    struct Case {
        std::string scenario;
        const char* update;  // the configuration handed through the relay, or null
        bool updated;
        std::vector<std::string> refusals;
    } cases[] = {
        {refusing, nullptr, false, {"rule a is refused", "rule b is refused"}},
        {refusing, R"({"refuse": []})", true, {}},
        {R"({"businesses": [{"channel": 0, "sceneType": "Normal", "config": {}}]})",
         R"({"refuse": ["rule c is refused", "rule d is refused"]})",
         false,
         {"rule c is refused", "rule d is refused"}},
        {R"({"businesses": [{"channel": 0, "sceneType": "Normal", "config": {}}]})",
         nullptr,
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario + " " + (c.update != nullptr ? c.update : "no update"));
        scenario(c.scenario);
        testing::internal::CaptureStderr();
        startIntelliAppSdk("");
        EXPECT_EQ(kv_platform_runState(), 1);  // running, not failed at its start
        if (c.update != nullptr) {
            auto* relay =
                dynamic_cast<kv::platform::CRpcServerRelay*>(component<IRPCServerRelay>().get());
            ASSERT_NE(relay, nullptr);
            const Json::Value answer = parse(relay->call(changeWith(c.update)));
            EXPECT_EQ(answer["result"].asBool(), c.updated) << answer;
            if (!c.updated) {
                EXPECT_EQ(answer["reply"]["refused"].asString(),
                          "rule c is refused; rule d is refused");
                EXPECT_EQ(answer["reason"].asString(),
                          "platform updateConfig refused: rule c is refused; rule d is refused");
            }
        }
        testing::internal::CaptureStdout();
        const int status = kv_platform_exitReport(-1, "");
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const Json::Value report = parse([&] {
            std::ifstream in(m_dir + "/out/exit.json");
            return std::string(std::istreambuf_iterator<char>(in), {});
        }());
        const int expected = c.refusals.empty() ? 0 : 1;
        EXPECT_EQ(status, expected);
        EXPECT_EQ(report["status"].asInt(), expected);
        EXPECT_EQ(report["clean"].asBool(), c.refusals.empty());
        EXPECT_EQ(report["failedBusinesses"].asUInt(), 0u);
        std::vector<std::string> refusals;
        for (const Json::Value& why : report["refusals"]) refusals.push_back(why.asString());
        EXPECT_EQ(refusals, c.refusals);
    }
}

TEST_F(Platform_AppServices, snapshotsEncodeTheHeldFrameAndItsCutOuts) {
    std::ofstream(m_dir + "/video.json") << R"({"paced": false, "depth": 4, "channels": [
        {"source": "scene", "width": 640, "height": 360, "noise": 6, "seed": 3,
         "objects": [{"x": 100, "y": 80, "w": 64, "h": 48, "vx": 0, "vy": 0, "luma": 230}]}]})";
    ZVOP_SCENE_reset();
    scenario(R"({"missingComponents": ["IRPCServerRelay"]})");
    auto frames = component<IEventFrameMgr>();
    auto snaps = component<ISnapService>();
    ASSERT_TRUE(frames);
    ASSERT_TRUE(snaps);

    ZVOP_YUV_OPEN_PARAM open{};
    ZVOP_YUV_HANDLE video = nullptr;
    ASSERT_EQ(ZVOP_YUV_open(&open, &video), 0);
    ZVOP_YUV_FRAME frame{};
    ASSERT_EQ(ZVOP_YUV_getFrame(video, &frame), 0);
    const auto* luma = reinterpret_cast<const uint8_t*>(frame.virAddr);

    Json::Value doc = parse(R"([{"TaskInfo": {"GroupID": 1}, "SnapEncodeInfo": [
        {"Channel": 0, "Rect": null}, {"Channel": 0, "Rect": [1280, 1821, 2100, 2912]},
        {"Channel": 0, "Rect": [5, 5, 5, 9]}, {"Channel": 0, "Sequence": 77}]}])");
    for (int i = 0; i < 3; ++i) doc[0]["SnapEncodeInfo"][i]["Sequence"] = frame.frmSeq;
    ASSERT_TRUE(snaps->sendSnap(doc, {}));
    kv::test::DecodedLuma whole, cut;
    ASSERT_TRUE(kv::test::decodeLumaFile(m_dir + "/out/snap_1_0.jpg", whole));
    EXPECT_EQ(whole.width, 640);
    EXPECT_EQ(whole.height, 360);
    EXPECT_GT(kv::test::lumaPsnr(whole, luma, frame.stride, 0, 0), 30.0);
    // The box (100, 80)-(164, 128) is inside the cut-out (100, 80) of 64 x 48 pixels.
    ASSERT_TRUE(kv::test::decodeLumaFile(m_dir + "/out/snap_1_1.jpg", cut));
    EXPECT_EQ(cut.width % 16, 0);
    EXPECT_GE(cut.width, 64);
    EXPECT_GE(cut.height, 48);
    EXPECT_GT(kv::test::lumaPsnr(cut, luma, frame.stride, 100, 80), 30.0);
    EXPECT_GT(cut.luma[static_cast<size_t>(20) * cut.width + 30], 200);

    // A frame given back has no picture, and no other frame stands in for it.
    ASSERT_EQ(ZVOP_YUV_releaseFrame(video, &frame), 0);
    ASSERT_TRUE(snaps->sendSnap(doc, {}));
    ASSERT_EQ(ZVOP_YUV_close(&video), 0);
    auto snapshots = lines("snapshots.jsonl");
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0]["pictures"].size(), 2u);
    ASSERT_EQ(snapshots[0]["missing"].size(), 2u);
    EXPECT_EQ(snapshots[0]["missing"][0]["reason"].asString(), "bad Rect");
    EXPECT_EQ(snapshots[0]["missing"][1]["reason"].asString(), "frame not held");
    EXPECT_EQ(snapshots[1]["pictures"].size(), 0u);
    EXPECT_EQ(snapshots[1]["missing"].size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/out/snap_2_0.jpg"));

    // Real-time data carries its raw bytes.
    static const uint8_t raw[] = {1, 2, 3, 250};
    frames->realTimeData(0, parse(R"({"UTC": 1})"), BPTool::CBinaryData(raw, sizeof raw));
    auto realtime = lines("realtime.jsonl");
    ASSERT_EQ(realtime.size(), 1u);
    EXPECT_EQ(realtime[0]["rawBytes"].asUInt(), 4u);
    std::string decoded;
    ASSERT_TRUE(kv::platform::base64Decode(realtime[0]["raw"].asString(), decoded));
    EXPECT_EQ(decoded, std::string(reinterpret_cast<const char*>(raw), sizeof raw));

    // An inserted track frame carries the data it puts into the stream, a crowd frame its block;
    // a track block shorter than it declares is refused.
    std::vector<uint8_t> track = {2, 0, 0, 0, 9, 9, 4, 0, 0, 0, 'Z', 'V', 'A', 'V'};
    frames->insertFrame(0, parse(R"({"TrackType": "ZvopTrack"})"),
                        BPTool::CBinaryData(track.data(), track.size()));
    EXPECT_EQ(frames->insertFrame(0, parse(R"({"TrackType": "ZvopTrack"})"),
                                  BPTool::CBinaryData(track.data(), track.size() - 1)),
              -1);
    frames->insertFrame(0, parse(R"({"TrackType": "CrowdDistriMapTrack"})"),
                        BPTool::CBinaryData(raw, sizeof raw));
    auto inserted = lines("insertedFrames.jsonl");
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_EQ(inserted[0]["dataBytes"].asUInt(), 4u);
    ASSERT_TRUE(kv::platform::base64Decode(inserted[0]["raw"].asString(), decoded));
    EXPECT_EQ(decoded, "ZVAV");
    ASSERT_TRUE(kv::platform::base64Decode(inserted[1]["block"].asString(), decoded));
    EXPECT_EQ(decoded, std::string(reinterpret_cast<const char*>(raw), sizeof raw));
}

// The scene picture gets the overlay of its frame's "NormalInfo" element, and a clean copy beside
// it when the scenario asks; cut-outs stay as they are.
TEST_F(Platform_AppServices, scenePicturesCarryTheirOverlayAndACleanCopyWhenAsked) {
    std::ofstream(m_dir + "/video.json") << R"({"paced": false, "depth": 4, "channels": [
        {"source": "scene", "width": 640, "height": 360, "noise": 0, "seed": 3, "objects": []}]})";
    ZVOP_SCENE_reset();
    scenario(R"({"missingComponents": ["IRPCServerRelay"], "snapOverlay": {"clean": true}})");
    auto snaps = component<ISnapService>();
    ASSERT_TRUE(snaps);
    ZVOP_YUV_OPEN_PARAM open{};
    ZVOP_YUV_HANDLE video = nullptr;
    ASSERT_EQ(ZVOP_YUV_open(&open, &video), 0);
    ZVOP_YUV_FRAME frame{};
    ASSERT_EQ(ZVOP_YUV_getFrame(video, &frame), 0);
    const auto* luma = reinterpret_cast<const uint8_t*>(frame.virAddr);

    Json::Value doc = parse(R"([{"TaskInfo": {"GroupID": 1},
        "SnapEncodeInfo": [{"Channel": 0, "Rect": null}, {"Channel": 0, "Rect": [0, 0, 2048, 2048]}],
        "NormalInfo": [{"Channel": 0, "Osd": [{"Rect": [0, 0, 3000, 400], "Text": ["Road"]}],
            "Event": {"Events": [{"Data": {"DetectLine": [[4096, 0], [4096, 8191]]}}]}}]}])");
    for (int i = 0; i < 2; ++i) doc[0]["SnapEncodeInfo"][i]["Sequence"] = frame.frmSeq;
    doc[0]["NormalInfo"][0]["Sequence"] = frame.frmSeq;
    ASSERT_TRUE(snaps->sendSnap(doc, {}));

    kv::test::DecodedLuma drawn, clean, cut;
    ASSERT_TRUE(kv::test::decodeLumaFile(m_dir + "/out/snap_1_0.jpg", drawn));
    ASSERT_TRUE(kv::test::decodeLumaFile(m_dir + "/out/snap_1_0_clean.jpg", clean));
    ASSERT_TRUE(kv::test::decodeLumaFile(m_dir + "/out/snap_1_1.jpg", cut));
    EXPECT_GT(kv::test::lumaPsnr(clean, luma, frame.stride, 0, 0), 30.0);
    EXPECT_GT(kv::test::lumaPsnr(cut, luma, frame.stride, 0, 0), 30.0);
    // The tripwire down the middle of the scene picture.
    int differ = 0;
    for (int y = 40; y < 320; ++y)
        differ += std::abs(drawn.luma[static_cast<size_t>(y) * 640 + 320] -
                           luma[static_cast<size_t>(y) * frame.stride + 320]) > 30;
    EXPECT_GT(differ, 250);
    ASSERT_EQ(ZVOP_YUV_releaseFrame(video, &frame), 0);
    ASSERT_EQ(ZVOP_YUV_close(&video), 0);
    auto snapshots = lines("snapshots.jsonl");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0]["pictures"], parse(R"(["snap_1_0.jpg", "snap_1_1.jpg"])"));
    EXPECT_EQ(snapshots[0]["overlaid"], parse(R"(["snap_1_0.jpg"])"));
    EXPECT_EQ(snapshots[0]["clean"], parse(R"(["snap_1_0_clean.jpg"])"));
}

}  // namespace

namespace {
struct FindCalls {
    int calls = 0;
    void onFind(const std::string&, const std::string&, const Json::Value&, Json::Value& reply) {
        ++calls;
        reply["Result"] = true;
    }
};
}  // namespace

// The relay's "fileFind" reaches the handler of the request's "Scene"; a request without one, or
// of a scene no handler serves, is refused with the scenes that are served.
TEST_F(Platform_AppServices, fileFindRequestsNameTheSceneTheyMiss) {
    scenario(R"({"businesses": []})");
    auto find = component<IFileFind>();
    ASSERT_TRUE(find);
    FindCalls seen;
    const IFileFind::FindProc proc(&FindCalls::onFind, &seen);
    ASSERT_EQ(find->attach("Traffic", proc, &seen), 1);
    auto relay = component<IRPCServerRelay>();
    auto* stand = dynamic_cast<kv::platform::CRpcServerRelay*>(relay.get());
    ASSERT_NE(stand, nullptr);
    const struct {
        const char* params;
        bool result;
        const char* reason;
    } cases[] = {
        {R"({"Scene": "Traffic"})", true, ""},
        {"{}", false,
         R"(fileFind GetCount needs "Scene": the scene of a record search (attached: Traffic))"},
        {R"({"Scene": 5})", false,
         R"(fileFind GetCount needs "Scene": the scene of a record search (attached: Traffic))"},
        {R"({"Scene": "Parking"})", false,
         R"(fileFind GetCount: no record search of the scene "Parking" is attached (attached: )"
         R"(Traffic))"},
    };
    for (const auto& c : cases) {
        Json::Value answer = parse(
            stand->call(std::string(R"({"service": "fileFind", "method": "GetCount", "params": )") +
                        c.params + "}"));
        EXPECT_EQ(answer["result"].asBool(), c.result) << c.params;
        EXPECT_EQ(answer["reason"].asString(), c.reason) << c.params;
    }
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(find->detach("Traffic", proc, &seen), 1);
}
