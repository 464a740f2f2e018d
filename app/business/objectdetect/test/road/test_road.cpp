// The road of an object-detection camera: the stand-in video and platform, the analysis core with
// the least object-detection workflow row (ObjectDetectRow), the analysis service layer by the
// default service table, the analyser framework, the framework core and this business line. A
// person on its bicycle must leave the camera as one snapshot holding both, with the summary's
// "TrafficJunction" event and pictures of the reported frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/anls/AnalyseManager.h"
#include "app/anls/anls_services.h"
#include "app/business/objectdetect/test/road/ObjectDetectRow.h"
#include "app/config/FaceSnapShot.h"
#include "app/config/JsonAccess.h"
#include "app/config/NorShareCfg.h"
#include "app/dsp/dsp_core.h"
#include "app/framework/IntelliManager.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/test/PictureCheck.h"
#include "platform/path/TestProcess.h"
#include "platform/path/TestRoot.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"

void loadObjectDetect();

namespace {

// Many test processes run at once: their threads stay on the default policy.
const int g_schedDefault = ::setenv("KESTRAVO_OSA_SCHED", "default", 1);

const int kWidth = 640, kHeight = 360;
const uint32_t kFirstReport = 40, kReportPeriod = 60;

void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

Json::Value parse(const std::string& text) {
    Json::Value v;
    Zorvan::Intelli::jsonParse(text, v, nullptr);
    return v;
}

std::vector<Json::Value> lines(const std::string& path) {
    std::vector<Json::Value> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(parse(line));
    return out;
}

// A person walking its bicycle across the picture, the bicycle just below its upper body.
const char* kVideo = R"({"paced": true, "channels": [
    {"source": "scene", "width": 640, "height": 360, "fps": 25, "background": 64, "noise": 6,
     "seed": 3, "objects": [
       {"x": 80, "y": 60, "w": 48, "h": 120, "vx": 2, "vy": 0, "luma": 220},
       {"x": 64, "y": 150, "w": 80, "h": 60, "vx": 2, "vy": 0, "luma": 160}]}]})";

const char* kPlatform = R"({"appName": "Kestravo", "videoChannels": 1,
  "configs": {
    "VideoWidget": [{"FontSize": 10,
                     "TimeTitle": {"EncodeBlend": true, "FrontColor": [255, 255, 255, 0],
                                   "Rect": [0, 0, 3000, 400]},
                     "ChannelTitle": {"EncodeBlend": true, "FrontColor": [255, 255, 255, 0],
                                      "Rect": [0, 7700, 3000, 8191], "TextAlign": 0}}],
    "ChannelTitle": [{"Name": "Crossing"}],
    "Encode": [{"SnapFormat": [{"Video": {"Width": 640, "Height": 360}}]}]},
  "businesses": [
    {"channel": 0, "sceneType": "ObjectDetect", "status": {"Status": 0, "Type": 0, "Value": 1},
     "config": {
       "Global": {"Scene": {"PtzPresetId": 1}},
       "Module": [],
       "Rule": [
         {"Class": "ObjectDetect", "Type": "HumanTrait", "Name": "people", "Id": 1,
          "Enable": true,
          "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191], [0, 8191]]},
          "EventHandler": {"SnapshotEnable": true}},
         {"Class": "ObjectDetect", "Type": "NonMotorDetect", "Name": "bikes", "Id": 2,
          "Enable": true,
          "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191], [0, 8191]]},
          "EventHandler": {"SnapshotEnable": true}}]}}]})";

class ObjectDetect_Road : public ::testing::Test {
protected:
    void start() {
        m_scenario = m_root.path() + "/scenario";
        writeFile(m_scenario + "/platform.json", kPlatform);
        writeFile(m_scenario + "/video.json", kVideo);
        ZVOP_SCENE_reset();
        writeFile(m_root.path() + "/app/pd/ProductDefinition",
                  R"({"VideoAnalyse": {"SupportedScene": ["ObjectDetect"],
                        "SupportedRules": {"ObjectDetect": {"HumanTrait": {},
                                                            "NonMotorDetect": {}}}},
                      "ObjectDetect": [{}]})");
        // No service configuration: scene 29 takes the Bmd_V2 service and workflow row 8 of
        // the default service table.
        writeFile(m_root.path() + "/app/pd/sys_ai_pd_cfg",
                  R"({"supportScene": ["videoAnalyseSceneObjectDetect"],
                      "algCfg": [{"chnId": 0, "algCaps": [
                        {"sceneType": "videoAnalyseSceneObjectDetect"}]}]})");

        WkfBox row = odroad::objectDetectRow(kFirstReport, kReportPeriod);
        ANLS_wkfTableSet(8, &row);
        for (uint32_t i = 0; i < ANLS_ifRowNum; ++i)
            ANLS_ifTableSet(ANLS_ifRows[i].slot, ANLS_ifRows[i].creator);
        ASSERT_EQ(DSP_start(), 0);
        m_dspStarted = true;
        Zorvan::Intelli::registerIntelliManagerFactory();
        Zorvan::Intelli::registerAppIntelliMgrFactory();
        loadObjectDetect();
        m_intelli = Zorvan::Component::getComponentInstance<Zorvan::Intelli::IIntelli>(
            Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
        ASSERT_TRUE(m_intelli);
        ASSERT_TRUE(m_intelli->start());
    }
    // Until this many snapshots were written, or the video passed the frames that report them.
    void runUntil(size_t snapshots) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const uint32_t lastFrame = kFirstReport + kReportPeriod * static_cast<uint32_t>(snapshots);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (lines(out("snapshots.jsonl")).size() >= snapshots) break;
            ZVOP_SCENE_STATS st{};
            ZVOP_SCENE_stats(0, &st);
            if (st.delivered > lastFrame + 100) break;
        }
    }
    void TearDown() override {
        kv::platform::shutdownStandInPlatform();
        if (m_intelli) m_intelli->stop();
        ANLS_MgrDeInit();
        if (m_dspStarted) {
            EXPECT_EQ(DSP_stop(), 0);
        }
        ZVOP_SCENE_STATS st{};
        ZVOP_SCENE_stats(0, &st);
        EXPECT_EQ(st.delivered, st.released);  // every frame went back to the platform
        for (uint32_t i = 0; i < ANLS_WKF_ROWS; ++i) ANLS_wkfTableSet(i, nullptr);
        for (uint32_t i = 0; i < ANLS_IF_SLOTS; ++i) ANLS_ifTableSet(i, nullptr);
        kv::platform::resetStandInPlatform();
    }
    std::string out(const char* file) const { return m_scenario + "/out/" + file; }

    kv::test::ScopedCameraRoot m_root;
    std::string m_scenario;
    bool m_dspStarted = false;
    Zorvan::Component::TComPtr<Zorvan::Intelli::IIntelli> m_intelli;
};

// The pixels of a cut-out "Rect" on the 0..8191 grid, as the snapshot service cuts and encodes it.
struct Cut {
    int x, y, width, height;
};
Cut cutOf(const Json::Value& rect) {
    auto at = [&](int i) { return static_cast<long>(rect[i].asInt()); };
    const int x1 = static_cast<int>(at(0) * kWidth / 8192) & ~1;
    const int y1 = static_cast<int>(at(1) * kHeight / 8192) & ~1;
    const int x2 = std::min(kWidth, (static_cast<int>(at(2) * kWidth / 8192) + 2) & ~1);
    const int y2 = std::min(kHeight, (static_cast<int>(at(3) * kHeight / 8192) + 2) & ~1);
    // The encoder takes whole 16-pixel blocks: the cut grows to the right, or left at the border.
    const int width = (x2 - x1 + 15) & ~15;
    return Cut{std::min(x1, kWidth - width), y1, width, y2 - y1};
}

TEST_F(ObjectDetect_Road, aPersonAndItsBicycleGiveOneSnapshotWithBoth) {
    if (!kv::test::inOwnProcess()) return;  // the framework starts once in a process
    start();
    runUntil(4);
    kv::platform::shutdownStandInPlatform();

    std::vector<Json::Value> snapshots = lines(out("snapshots.jsonl"));
    // A snapshot's frame goes back to the row just after its document is written.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (odroad::objectDetectRowStats().released < snapshots.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const odroad::RowStats stats = odroad::objectDetectRowStats();
    ASSERT_GE(stats.reported, 2u);
    ASSERT_GE(snapshots.size(), 2u) << stats.reported << " reported";
    EXPECT_LE(snapshots.size(), stats.reported);
    const std::set<uint32_t> reported(stats.reportedFrames.begin(), stats.reportedFrames.end());

    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
    std::set<uint32_t> snapped;
    std::set<std::string> leadingCodes;
    for (const Json::Value& s : snapshots) {
        SCOPED_TRACE(Zorvan::Intelli::jsonCompact(s).substr(0, 3000));
        ASSERT_EQ(s["doc"].size(), 1u);
        const Json::Value& doc = s["doc"][0];
        EXPECT_EQ(doc["TaskInfo"]["SnapMode"].asString(), "Precise");
        const Json::Value& encode = doc["SnapEncodeInfo"];
        ASSERT_GE(encode.size(), 2u);
        const uint32_t seq = encode[0]["Sequence"].asUInt();
        EXPECT_TRUE(reported.count(seq)) << seq;
        EXPECT_TRUE(snapped.insert(seq).second) << "frame " << seq << " snapshot twice";
        const uint32_t person = 2 * seq, bike = 2 * seq + 1;

        // Both objects of the pair in the one snapshot: their scene pictures and cut-outs, all
        // of the reported frame.
        std::set<uint32_t> ids, cutTypes;
        for (const Json::Value& e : encode) {
            EXPECT_EQ(e["Sequence"].asUInt(), seq);
            ids.insert(e["ObjectId"].asUInt());
            if (e["Flag"].asInt() == 1) {
                cutTypes.insert(e["ObjectType"].asUInt());
                EXPECT_EQ(e["ObjectId"].asUInt(), e["ObjectType"].asUInt() == 2 ? person : bike);
            }
        }
        EXPECT_EQ(ids, (std::set<uint32_t>{person, bike}));
        EXPECT_EQ(cutTypes, (std::set<uint32_t>{2, 3}));  // the person's and the vehicle's

        // The task holds the two events; the outgoing one is the summary of the first.
        const Json::Value& normal = doc["NormalInfo"];
        ASSERT_GE(normal.size(), 2u);
        EXPECT_EQ(normal[0]["Sequence"].asUInt(), seq);
        EXPECT_EQ(normal[1]["UniqueSequence"].asUInt(), seq + 1);  // the second event
        const Json::Value& event = normal[0]["Event"]["Events"][0];
        EXPECT_EQ(event["Action"].asString(), "Pulse");
        EXPECT_EQ(event["Data"]["Class"].asString(), "ObjectDetect");
        const std::string code = event["Code"].asString();
        leadingCodes.insert(code);
        if (code == "HumanTrait") {
            // The person came first; the vehicle's "TrafficJunction" is the second event.
            EXPECT_EQ(event["Data"]["Name"].asString(), "people");
            EXPECT_EQ(event["Data"]["HumanAttributes"]["ObjectID"].asUInt(), person);
            EXPECT_EQ(event["Data"]["HumanAttributes"]["RelativeID"].asUInt(), bike);
            EXPECT_EQ(normal[0]["ModifyInEventPathByType"].asString(),
                      ".Events.[0].Data.SceneImage");
        } else {
            // The vehicle came first: the outgoing event is its "TrafficJunction" summary.
            EXPECT_EQ(code, "TrafficJunction");
            EXPECT_EQ(event["Data"]["Name"].asString(), "bikes");
            EXPECT_EQ(event["Data"]["CommInfo"]["SnapCategory"].asString(), "NonMotor");
            const Json::Value& nonMotor = event["Data"]["NonMotor"];
            EXPECT_EQ(nonMotor["ObjectID"].asUInt(), bike);
            EXPECT_EQ(nonMotor["RelativeID"].asUInt(), person);
            EXPECT_EQ(nonMotor["RiderList"].size(), 1u);
            EXPECT_EQ(normal[0]["ModifyInEventPathByType"].asString(),
                      ".Events.[0].Data.NonMotor.SceneImage");
        }

        // The pictures, decoded by the program's decoder, are the reported frame.
        ASSERT_EQ(s["pictures"].size(), encode.size()) << s["missing"];
        ASSERT_EQ(ZVOP_SCENE_renderFrame(0, seq, kWidth, kHeight, ZVOP_YUV_FMT_NV12, frame.data(),
                                         static_cast<uint32_t>(frame.size())),
                  static_cast<int>(frame.size()));
        for (Json::ArrayIndex i = 0; i < encode.size(); ++i) {
            kv::test::DecodedLuma luma;
            ASSERT_TRUE(
                kv::test::decodeLumaFile(m_scenario + "/out/" + s["pictures"][i].asString(), luma));
            const Json::Value& rect = encode[i]["Rect"];
            const Cut cut = rect.size() == 4u ? cutOf(rect) : Cut{0, 0, kWidth, kHeight};
            EXPECT_EQ(luma.width, cut.width) << i;
            EXPECT_EQ(luma.height, cut.height) << i;
            EXPECT_GT(kv::test::lumaPsnr(luma, frame.data(), kWidth, cut.x, cut.y), 30.0) << i;
        }
    }
    // Both orders of the pair reached the platform.
    EXPECT_EQ(leadingCodes, (std::set<std::string>{"HumanTrait", "TrafficJunction"}));
    // The held frames went back with their snapshots.
    EXPECT_EQ(stats.released, snapshots.size());
}

// The line registers its two shared configurations with its component: once the framework has
// started, the face snapshot strategy and the object-detection snapshot document are there for
// the scene to follow.
TEST_F(ObjectDetect_Road, theLinesSharedConfigurationsComeUpWithTheStart) {
    if (!kv::test::inOwnProcess()) return;  // the framework starts once in a process
    start();
    using namespace Zorvan::Intelli;
    EXPECT_NE(getNorShareCfgInterface("FaceSnapshot", snapStrategySignalId, 0), nullptr);
    EXPECT_NE(getNorShareCfgInterface("ObjectDetectSnapshot", norShareCfgSignalId, 0), nullptr);
    kv::platform::shutdownStandInPlatform();
}

// The channel's face snapshot strategy for the line's class, as it stands when the line starts,
// reaches the analysis with the line's own snapshot-type mask: the line's default class strategy
// cuts out head and shoulders (cut-out mode 3), a record the line never read would carry 0.
TEST_F(ObjectDetect_Road, theStartingStrategyIsTheFaceSnapshotOfTheLinesClass) {
    if (!kv::test::inOwnProcess()) return;  // the framework starts once in a process
    start();
    using namespace Zorvan::Intelli;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    odroad::RowStats stats = odroad::objectDetectRowStats();
    while (stats.strategies == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stats = odroad::objectDetectRowStats();
    }
    ASSERT_GT(stats.strategies, 0u);
    EXPECT_EQ(stats.snapMode, 0);  // "Realtime"
    EXPECT_EQ(stats.cutMode, 3);   // "Cephalothorax"
    EXPECT_EQ(stats.objMask, 0xFFFFFFFFu & ~(1u << 4));

    // Stopped, the line follows the strategy no more: a procedure attached for its class now is
    // the only one there.
    auto* signal = static_cast<CSnapStrategySignal*>(
        getNorShareCfgInterface("FaceSnapshot", snapStrategySignalId, 0));
    ASSERT_NE(signal, nullptr);
    kv::platform::shutdownStandInPlatform();
    m_intelli->stop();
    int calls = 0;
    ISnapStrategySignal::Proc proc;
    proc.call = [&calls](const FaceSnapStrategy*) { ++calls; };
    proc.id = &calls;
    EXPECT_EQ(signal->attach("ObjectDetect", proc), 1);
    signal->detach("ObjectDetect", &calls);
}

}  // namespace
