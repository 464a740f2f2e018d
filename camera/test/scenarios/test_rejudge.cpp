// scenarios/rejudge on the real program with the IVS plug-in as the first stage and the
// re-judging plug-in as the second: every region crossing of the walker and of the dim square
// reaches the platform as an alert waiting for the check ("LLM"."State" 1); the walker's come back
// confirmed (a second document with state 2), the square's are dropped as false alarms.
#include <map>

#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 360;
const uint32_t kWindow = 10;  // the detector's batch and the rule's confirmation on the far side

// The large-model states of the documents of each (frame, object) of the region rule.
std::map<std::pair<uint32_t, int64_t>, std::vector<int64_t>> llmStates(const ScenarioRun& s) {
    std::map<std::pair<uint32_t, int64_t>, std::vector<int64_t>> out;
    for (const Json::Value& line : s.run().lines("snapshots.jsonl"))
        for (const Json::Value& info : line["doc"][0]["NormalInfo"])
            for (const Json::Value& e : info["Event"]["Events"]) {
                const Json::Value& data = e["Data"];
                out[{data["FrameSequence"].asUInt(), data["Object"]["ObjectID"].asInt64()}]
                    .push_back(data.isMember("LLM") ? data["LLM"]["State"].asInt64() : -1);
            }
    return out;
}

TEST(Scenario, rejudge) {
    ScenarioRun s("rejudge");
    ASSERT_TRUE(s.play(kFrames)) << s.error();
    expectRunChecks(s, kFrames);
    const std::string log = s.run().log();
    EXPECT_NE(log.find("ivsVlmCfg/cfg/ivs_model_cfg"), std::string::npos)
        << "the second stage is up";

    // Object 0 is the walker, object 1 the dim square; each enters and leaves the region once.
    const std::vector<Crossing> truth = truthCrossings(s, 0, gridRect(1000, 1000, 7000, 7000));
    ASSERT_EQ(truth.size(), 4u);
    std::vector<SeenEvent> events = seenEvents(s.run());
    ASSERT_EQ(events.size(), truth.size()) << describe(events);
    const auto states = llmStates(s);
    std::map<int, int64_t> objectOf;  // scene index -> the plug-in's object id
    for (size_t i = 0; i < truth.size(); ++i) {
        // The events come in the order of their frames, as the crossings do.
        const SeenEvent& e = events[i];
        EXPECT_EQ(e.code, "CrossRegionDetection");
        EXPECT_EQ(e.direction, truth[i].entering ? "Enter" : "Leave") << describe({e});
        EXPECT_GE(e.frame, truth[i].frame) << describe({e});
        EXPECT_LE(e.frame, truth[i].frame + kWindow) << describe({e});
        const int64_t id = e.data["Object"]["ObjectID"].asInt64();
        if (objectOf.count(truth[i].index) == 0) objectOf[truth[i].index] = id;
        EXPECT_EQ(objectOf[truth[i].index], id) << "one track per mover";
        const std::vector<int64_t> seen = states.at({e.frame, id});
        // The walker: waiting, then confirmed; the square: waiting only, its verdict a false alarm.
        const std::vector<int64_t> want =
            truth[i].index == 0 ? std::vector<int64_t>{1, 2} : std::vector<int64_t>{1};
        EXPECT_EQ(seen, want) << "object " << truth[i].index << describe({e});
    }
    EXPECT_NE(log.find("event misreport!"), std::string::npos);
}

}  // namespace
