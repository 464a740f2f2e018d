// The road of the default scenario through the perimeter line: the stand-in video and platform,
// the analysis core with the real IVS workflow row and its test plug-in, the analysis service
// layer, the analyser framework, the framework core and this business line. What leaves the
// camera lands in the scenario's out folder and is checked against the generated scene.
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

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/anls/AnalyseManager.h"
#include "app/anls/anls_services.h"
#include "app/config/JsonAccess.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_core.h"
#include "app/framework/IntelliManager.h"
#include "app/workflows/wkfl_table.h"
#include "platform/components/RpcServerRelay.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/test/PictureCheck.h"
#include "platform/path/TestProcess.h"
#include "platform/path/TestRoot.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"

void loadNormal();

#if defined(KV_ROAD_IVS_PLUGIN) && defined(KV_SOURCE_DIR)

namespace {

using Zorvan::Intelli::jsonCompact;

// Many test processes run at once: their threads stay on the default policy.
const int g_schedDefault = ::setenv("KESTRAVO_OSA_SCHED", "default", 1);

void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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

std::string request(const std::string& socket, const std::string& line) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "";
    }
    std::string out = line + "\n";
    std::string answer;
    if (::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size())) {
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
    }
    ::close(fd);
    return answer;
}

// The rule's region on the algorithm's 1024 grid, from the scenario's 0..8191 points.
struct Region {
    int left, top, right, bottom;
};

// How far inside the region the generated box's centre is on the 1024 grid (negative: outside).
int depthInside(const Region& r, const ZVOP_SCENE_BOX& b, int width, int height) {
    int cx = (b.left + b.right) * 512 / width, cy = (b.top + b.bottom) * 512 / height;
    return std::min(std::min(cx - r.left, r.right - cx), std::min(cy - r.top, r.bottom - cy));
}

// The rule's region of the scenario on the 1024 grid.
Region regionOf(const Json::Value& platform) {
    const Json::Value& points =
        platform["businesses"][0]["config"]["Rule"][0]["Config"]["DetectRegion"];
    return Region{points[0][0].asInt() / 8, points[0][1].asInt() / 8, points[2][0].asInt() / 8,
                  points[2][1].asInt() / 8};
}

// Runs of event frames against the box's entries into the region, from the generated scene:
// every event frame has the box in the region, and two event frames belong to one stay unless
// the box was out between them. The plug-in finds the box to a few grid units: a frame counts as
// out when its centre is more than the margin outside, and the box is in again once its centre
// reaches the region.
void expectStaysMatchEntries(const Region& region, std::vector<uint32_t> sequences) {
    ASSERT_FALSE(sequences.empty());
    std::sort(sequences.begin(), sequences.end());
    sequences.erase(std::unique(sequences.begin(), sequences.end()), sequences.end());
    const int width = 640, height = 360, margin = 16;
    auto depth = [&](uint32_t seq) {
        ZVOP_SCENE_BOX box{};
        EXPECT_EQ(ZVOP_SCENE_objectBoxes(0, seq, &box, 1), 1);
        return depthInside(region, box, width, height);
    };
    for (uint32_t seq : sequences) EXPECT_GT(depth(seq), -margin) << seq;
    int runs = 1, entries = 1;
    bool outside = false;
    for (uint32_t seq = sequences.front() + 1; seq <= sequences.back(); ++seq) {
        int d = depth(seq);
        if (d < -margin) outside = true;
        if (d >= 0 && outside) {
            ++entries;
            outside = false;
        }
    }
    for (size_t i = 1; i < sequences.size(); ++i) {
        bool left = false;
        for (uint32_t seq = sequences[i - 1] + 1; seq < sequences[i]; ++seq)
            left |= depth(seq) < -margin;
        runs += left ? 1 : 0;
    }
    std::ostringstream trace;
    for (uint32_t seq = sequences.front(); seq <= sequences.back(); ++seq)
        trace << seq << ":" << depth(seq)
              << (std::binary_search(sequences.begin(), sequences.end(), seq) ? "* " : " ");
    EXPECT_EQ(runs, entries) << trace.str();
    EXPECT_GE(entries, 2);
}

class Normal_Road : public ::testing::Test {
protected:
    // The box-perimeter scenario on this camera; snapModeMask 2 has the workflow hold the frames of
    // alerts for their snapshots (their events then carry control mask 1), 0 holds none.
    void start(int snapModeMask) {
        m_scenario = m_root.path() + "/scenario";
        writeFile(m_scenario + "/video.json",
                  readFile(std::string(KV_SOURCE_DIR) + "/scenarios/box-perimeter/video.json"));
        // Beside each scene picture with its overlay the platform writes it without one.
        Json::Value platform =
            parse(readFile(std::string(KV_SOURCE_DIR) + "/scenarios/box-perimeter/platform.json"));
        platform["snapOverlay"]["clean"] = true;
        writeFile(m_scenario + "/platform.json", platform.toStyledString());
        ZVOP_SCENE_reset();
        writeFile(m_root.path() + "/app/pd/ProductDefinition",
                  R"({"VideoAnalyse": {"SupportedScene": ["Normal"],
                                       "SupportedRules": {"Normal": {"CrossRegionDetection": {}}}},
                      "Normal": {"SupportSnapMode": 2}})");
        writeFile(m_root.path() + "/app/pd/sys_ai_pd_cfg",
                  R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal",
                      "dlopenAlgLibEn": 1, "algLibPath": "./alg/libwkfl_test_ivs.so",
                      "cfgFilePath": "./alg/ivs/cfg.json", "rulesMaxNum": 4, "alertMaxNum": 2,
                      "detectMaxNum": 16, "snapModeMask": )" +
                      std::to_string(snapModeMask) + "}]}]}");
        // The analysis takes the scenario's frames at their own size and rate.
        writeFile(m_root.path() + "/app/pd/sys_ai_svc_cfg",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal",
                      "service": "Ivs", "cost": [10, 30, 100, 10], "vigrp": "road"}]}],
                      "videoCfg": [{"tag": "road", "video": {"fps": 25, "mode": "polling",
                      "dataFormat": [{"id": 1, "imgWidth": 640, "imgHeight": 360,
                                      "imgFormat": "NV12"}]}}]})");
        writeFile(m_root.path() + "/app/alg/ivs/cfg.json", "{}");
        std::filesystem::copy_file(KV_ROAD_IVS_PLUGIN,
                                   m_root.path() + "/app/alg/libwkfl_test_ivs.so",
                                   std::filesystem::copy_options::overwrite_existing);

        ANLS_wkfTableSet(WKFL_ROW_IVS, WKFL_ivsRow());
        for (uint32_t i = 0; i < ANLS_ifRowNum; ++i)
            ANLS_ifTableSet(ANLS_ifRows[i].slot, ANLS_ifRows[i].creator);
        ASSERT_EQ(DSP_start(), 0);
        m_dspStarted = true;
        Zorvan::Intelli::registerIntelliManagerFactory();
        Zorvan::Intelli::registerAppIntelliMgrFactory();
        loadNormal();
        m_intelli = Zorvan::Component::getComponentInstance<Zorvan::Intelli::IIntelli>(
            Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
        ASSERT_TRUE(m_intelli);
        ASSERT_TRUE(m_intelli->start());
    }
    // Until the video has delivered this many frames (the box leaves and enters the region).
    void runFrames(uint32_t frames) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ZVOP_SCENE_STATS st{};
            ZVOP_SCENE_stats(0, &st);
            if (st.delivered > frames) break;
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
    Json::Value platform() const { return parse(readFile(m_scenario + "/platform.json")); }

    kv::test::ScopedCameraRoot m_root;
    std::string m_scenario;
    bool m_dspStarted = false;
    Zorvan::Component::TComPtr<Zorvan::Intelli::IIntelli> m_intelli;
};

TEST_F(Normal_Road, eventsWithoutSnapshotMaterialAreNotifiedAndFramed) {
    if (!kv::test::inOwnProcess()) return;  // the framework starts once in a process
    start(0);
    runFrames(400);
    kv::platform::shutdownStandInPlatform();

    // Notification events: stripped of the names the platform does not take.
    std::vector<Json::Value> events;
    for (const Json::Value& l : lines(out("events.jsonl")))
        for (const Json::Value& e : l["doc"]["Event"]) events.push_back(e);
    ASSERT_FALSE(events.empty()) << lines(out("realtime.jsonl")).size() << " real-time lines";
    for (const Json::Value& e : events) {
        EXPECT_EQ(e["Code"].asString(), "CrossRegionDetection");
        EXPECT_TRUE(e.isMember("Action"));
        EXPECT_EQ(e["Index"].asInt(), 0);
        EXPECT_EQ(e["CtrlMask"].asInt(), 0);
        for (const char* name : {"Source", "FrameSequence", "RuleId", "Mark", "Priority"})
            EXPECT_FALSE(e["Data"].isMember(name)) << name;
        const Json::Value& object = e["Data"]["Object"];
        EXPECT_FALSE(object.isMember("Source"));
        EXPECT_FALSE(object.isMember("FrameSequence"));
        const Json::Value& box = object["BoundingBox"];
        ASSERT_EQ(box.size(), 4u);
        for (const Json::Value& v : box) {
            EXPECT_GE(v.asInt(), 0);
            EXPECT_LE(v.asInt(), 8191);
        }
    }

    // Frame events keep them; their frames are the box's stays in the region.
    std::vector<uint32_t> sequences;
    for (const Json::Value& l : lines(out("frames.jsonl")))
        for (const Json::Value& e : l["doc"]["Event"]) {
            EXPECT_TRUE(e["Data"].isMember("Source"));
            EXPECT_TRUE(e["Data"].isMember("RuleId"));
            EXPECT_TRUE(e["Data"]["Object"].isMember("FrameSequence"));
            sequences.push_back(e["Data"]["FrameSequence"].asUInt());
        }
    EXPECT_EQ(sequences.size(), events.size());
    expectStaysMatchEntries(regionOf(platform()), sequences);

    // Real-time data: its raw bytes beside their count.
    std::vector<Json::Value> realtime = lines(out("realtime.jsonl"));
    ASSERT_FALSE(realtime.empty());
    for (const Json::Value& l : realtime) {
        std::string raw;
        ASSERT_TRUE(kv::platform::base64Decode(l["raw"].asString(), raw));
        EXPECT_EQ(raw.size(), l["rawBytes"].asUInt64());
    }
    // Without snapshot material nothing is snapshot.
    EXPECT_TRUE(lines(out("snapshots.jsonl")).empty());
}

TEST_F(Normal_Road, eventsWithSnapshotMaterialGetOnePictureOfTheirHeldFrame) {
    if (!kv::test::inOwnProcess()) return;  // the framework starts once in a process
    start(2);
    runFrames(400);

    // trackObject over the request socket: a box off the grid is refused; one on it is tracked,
    // the analysis stops and the rule frames are no longer drawn.
    const std::string socket = m_scenario + "/rpc.sock";
    std::string bad = request(socket, jsonCompact(parse(R"({"service": "devIntelliTracker",
        "method": "trackObject", "params": {"object": {"BoundingBox": [9000, 0, 9100, 100]}}})")));
    EXPECT_FALSE(parse(bad)["result"].asBool()) << bad;
    std::string good = request(socket, jsonCompact(parse(R"({"service": "devIntelliTracker",
        "method": "trackObject", "params": {"object": {"BoundingBox": [100, 200, 300, 500],
        "TrackTimeOut": 30}}})")));
    EXPECT_TRUE(parse(good)["result"].asBool()) << good;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    size_t stopped = lines(out("realtime.jsonl")).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_LE(lines(out("realtime.jsonl")).size(), stopped + 2);  // the analysis stopped
    kv::platform::shutdownStandInPlatform();
    int stopRuleFrames = 0;
    for (const Json::Value& l : lines(out("platform.jsonl")))
        stopRuleFrames += l["event"].asString() == "stopRuleFrame" ? 1 : 0;
    EXPECT_EQ(stopRuleFrames, 1);

    // Events with snapshot material reach the platform through their snapshot documents.
    EXPECT_TRUE(lines(out("events.jsonl")).empty());
    std::vector<Json::Value> snapshots = lines(out("snapshots.jsonl"));
    ASSERT_FALSE(snapshots.empty()) << lines(out("realtime.jsonl")).size() << " real-time lines";
    const int width = 640, height = 360;
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2);
    std::vector<uint32_t> sequences;
    int decoded = 0;
    for (const Json::Value& s : snapshots) {
        const Json::Value& doc = s["doc"][0];
        EXPECT_EQ(doc["TaskInfo"]["SnapMode"].asString(), "Precise");
        uint32_t seq = doc["SnapEncodeInfo"][0]["Sequence"].asUInt();
        sequences.push_back(seq);
        EXPECT_EQ(doc["TaskInfo"]["GroupID"].asUInt(), seq);
        const Json::Value& normal = doc["NormalInfo"][0];
        EXPECT_EQ(normal["Storage"]["PositionMark"].asUInt(), 7u);
        EXPECT_EQ(normal["Osd"].size(), 2u);  // the scenario's time and channel titles
        EXPECT_EQ(normal["Osd"][1]["Text"][0].asString(), "Road");
        EXPECT_EQ(normal["Event"]["Events"][0]["Code"].asString(), "CrossRegionDetection");
        if (s["pictures"].size() != 1u) {
            ADD_FAILURE() << "snapshot " << s["number"] << " without its picture: " << s["missing"];
            continue;
        }
        if (decoded++ >= 12) continue;            // a sample is decoded
        EXPECT_EQ(s["overlaid"], s["pictures"]);  // the titles and the region are drawn in
        kv::test::DecodedLuma luma;
        ASSERT_TRUE(
            kv::test::decodeLumaFile(m_scenario + "/out/" + s["clean"][0].asString(), luma));
        EXPECT_EQ(luma.width, width);
        EXPECT_EQ(luma.height, height);
        ASSERT_EQ(ZVOP_SCENE_renderFrame(0, seq, width, height, ZVOP_YUV_FMT_NV12, frame.data(),
                                         static_cast<uint32_t>(frame.size())),
                  static_cast<int>(frame.size()));
        EXPECT_GT(kv::test::lumaPsnr(luma, frame.data(), width, 0, 0), 30.0) << seq;
    }
    // One snapshot per event: one per alert frame, none twice.
    std::vector<uint32_t> unique = sequences;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    expectStaysMatchEntries(regionOf(platform()), sequences);
}

}  // namespace

#endif
