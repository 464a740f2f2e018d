// The large-model check of the perimeter line on the simulated camera: the rejudge scenario
// (scenarios/rejudge: 360 unpaced frames, a walker and then a dim square cross the perimeter
// region one after the other) with the workflows' test plug-in as the first stage and the
// camera's re-judging plug-in "./alg/libzvivs_sdk_ivs_vlm_debug.so" as the second. Its networks
// call the bright walker a person and the dim square not: the walker's alerts come back
// confirmed, the square's not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "camera/test/CameraRun.h"

namespace {

using kv::e2e::CameraRun;
using kv::e2e::Plugin;

const std::string kScenario = std::string(KV_SOURCE_DIR) + "/scenarios/rejudge";
const uint32_t kFrames = 360;
const int kRegionLo = 1000, kRegionHi = 7000;  // the perimeter region, on the 0..8191 grid

// One perimeter event the platform received in a snapshot document.
struct Seen {
    uint32_t frame = 0;
    int64_t objectId = 0;
    bool hasLlm = false;
    int64_t llmState = -1;
};

std::vector<Seen> snapshotEvents(const CameraRun& run) {
    std::vector<Seen> out;
    for (const Json::Value& line : run.lines("snapshots.jsonl"))
        for (const Json::Value& doc : line["doc"])
            for (const Json::Value& info : doc["NormalInfo"])
                for (const Json::Value& e : info["Event"]["Events"]) {
                    const Json::Value& data = e["Data"];
                    Seen s;
                    s.frame = data["FrameSequence"].asUInt();
                    s.objectId = data["Object"]["ObjectID"].asInt64();
                    s.hasLlm = data.isMember("LLM");
                    if (s.hasLlm) s.llmState = data["LLM"]["State"].asInt64();
                    out.push_back(s);
                }
    return out;
}

// The first frame each object's centre is inside the region, in the order the objects arrive.
std::vector<uint32_t> truthEntries(const CameraRun& run) {
    std::map<int, uint32_t> first;
    for (const Json::Value& line : run.lines("truth_0.jsonl"))
        for (const Json::Value& o : line["objects"]) {
            const Json::Value& g = o["grid"];
            int cx = (g[0].asInt() + g[2].asInt()) / 2, cy = (g[1].asInt() + g[3].asInt()) / 2;
            bool inside = cx > kRegionLo && cx < kRegionHi && cy > kRegionLo && cy < kRegionHi;
            int index = o["index"].asInt();
            if (inside && first.find(index) == first.end()) first[index] = line["seq"].asUInt();
        }
    std::vector<uint32_t> out;
    for (const auto& [index, frame] : first) out.push_back(frame);
    std::sort(out.begin(), out.end());
    return out;
}

// The first event frame of each object, in the order the objects raised them.
std::vector<uint32_t> eventEntries(const std::vector<Seen>& events) {
    std::map<int64_t, uint32_t> first;
    for (const Seen& s : events) {
        auto it = first.find(s.objectId);
        if (it == first.end() || s.frame < it->second) first[s.objectId] = s.frame;
    }
    std::vector<uint32_t> out;
    for (const auto& [id, frame] : first) out.push_back(frame);
    std::sort(out.begin(), out.end());
    return out;
}

class Rejudge : public ::testing::Test {
protected:
    // Lays the scenario out: the test plug-in in the IVS entry, reporting the scene's boxes as
    // persons down to the dim square, and a product whose perimeter line offers the large-model
    // check (the scenario's business switches it on).
    void layOut(bool withSecondStage) {
        ASSERT_TRUE(m_run.layOut(kScenario, Plugin::Test)) << m_run.error();
        std::ofstream(m_run.root() + "/app/alg/testCfg.json")
            << "{\"objType\": 0, \"threshold\": 70}\n";
        const std::string pdPath = m_run.root() + "/app/pd/ProductDefinition";
        Json::Value pd;
        {
            std::ifstream in(pdPath);
            Json::CharReaderBuilder b;
            std::string errs;
            ASSERT_TRUE(Json::parseFromStream(b, in, &pd, &errs)) << errs;
        }
        pd["NormalMulti"][0]["LLM"]["Support"] = true;
        std::ofstream(pdPath) << Json::StyledWriter().write(pd);
        if (!withSecondStage) {
            std::error_code ec;
            ASSERT_TRUE(std::filesystem::remove(
                m_run.root() + "/app/alg/libzvivs_sdk_ivs_vlm_debug.so", ec))
                << ec.message();
        }
    }
    void run() {
        ASSERT_TRUE(m_run.start()) << m_run.error();
        bool all = m_run.waitForFrames(kFrames, 60);
        if (all) m_run.waitForQuiet(1000, 20);
        bool stopped = m_run.stop(10);
        EXPECT_TRUE(all) << "the video did not deliver its " << kFrames << " frames\n" << tail();
        EXPECT_TRUE(stopped);
        EXPECT_EQ(m_run.termSignal(), 0) << tail();
        EXPECT_EQ(m_run.exitStatus(), 0) << tail();
        Json::Value report = m_run.document("exit.json");
        ASSERT_TRUE(report.isObject()) << tail();
        EXPECT_EQ(report["failedBusinesses"].asUInt(), 0u);
        EXPECT_EQ(report["liveMemBlocks"].asUInt(), 0u);
        EXPECT_EQ(report["socLiveBlocks"].asUInt(), 0u);
        m_events = snapshotEvents(m_run);
        m_truth = truthEntries(m_run);
        ASSERT_EQ(m_truth.size(), 2u);
    }
    std::string tail() const {
        std::string log = m_run.log();
        return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
    }

    CameraRun m_run;
    std::vector<Seen> m_events;
    std::vector<uint32_t> m_truth;
};

// With the plug-in in "./alg/" the perimeter line brings the second stage up on the re-judging
// plug-in's own graph file and hands it alerts: each such alert first reaches the platform
// marked as waiting for the check ("LLM"."State" 1, both movers). The walker's come back
// confirmed (verdict 3: a second document with "LLM"."State" 2); the square's come back not
// confirmed (verdict 5: the program marks the document a false alarm, "LLM"."State" 3, drops it
// as a misreport and withdraws its warning), so no document of the square is ever confirmed and
// no false alarm reaches the platform. The entries are the same as without the check.
TEST_F(Rejudge, secondStageConfirmsTheWalkerAndRejectsTheSquare) {
    ASSERT_NO_FATAL_FAILURE(layOut(true));
    ASSERT_NO_FATAL_FAILURE(run());
    const std::string log = m_run.log();
    EXPECT_NE(log.find("ivsVlmCfg/cfg/ivs_model_cfg"), std::string::npos) << tail();
    EXPECT_EQ(log.find("ADL_vdsOpen"), std::string::npos) << tail();
    ASSERT_EQ(eventEntries(m_events), m_truth);

    // The movers by the frame of their first event: the walker enters first.
    std::map<int64_t, uint32_t> firstFrame;
    for (const Seen& s : m_events) {
        auto it = firstFrame.find(s.objectId);
        if (it == firstFrame.end() || s.frame < it->second) firstFrame[s.objectId] = s.frame;
    }
    int64_t walker = -1, square = -1;
    for (const auto& [id, frame] : firstFrame) {
        if (frame == m_truth[0]) walker = id;
        if (frame == m_truth[1]) square = id;
    }
    ASSERT_NE(walker, -1);
    ASSERT_NE(square, -1);
    std::map<int64_t, std::map<int64_t, int>> states;  // object -> "LLM"."State" -> documents
    for (const Seen& s : m_events)
        if (s.hasLlm) ++states[s.objectId][s.llmState];
    for (const auto& [id, byState] : states)
        for (const auto& [state, n] : byState)
            EXPECT_TRUE(state == 1 || state == 2) << "object " << id << " state " << state;
    EXPECT_GT(states[walker][1], 0) << "the walker's alerts wait for the check";
    EXPECT_GT(states[walker][2], 0) << "the walker's alerts come back confirmed";
    EXPECT_GT(states[square][1], 0) << "the square's alerts wait for the check";
    EXPECT_EQ(states[square].count(2), 0u) << "the square is never confirmed";
    // The square's verdicts: false alarms, dropped by the program, their warnings withdrawn.
    EXPECT_NE(log.find("event misreport!"), std::string::npos) << tail();
    EXPECT_NE(log.find("(delWarn) create task"), std::string::npos) << tail();
}

// Without the plug-in the second stage stays off (its open fails once, with a log line) and the
// run is the plain perimeter run: the same entries, no event carries a large-model state.
TEST_F(Rejudge, withoutThePluginTheSecondStageStaysOff) {
    ASSERT_NO_FATAL_FAILURE(layOut(false));
    ASSERT_NO_FATAL_FAILURE(run());
    const std::string log = m_run.log();
    EXPECT_NE(log.find("ADL_vdsOpen"), std::string::npos) << tail();
    EXPECT_EQ(log.find("ivsVlmCfg/cfg/ivs_model_cfg"), std::string::npos);
    ASSERT_FALSE(m_events.empty());
    for (const Seen& s : m_events) EXPECT_FALSE(s.hasLlm) << "frame " << s.frame;
    EXPECT_EQ(log.find("event misreport!"), std::string::npos);
    EXPECT_EQ(eventEntries(m_events), m_truth);
}

}  // namespace
