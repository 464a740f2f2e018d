// scenarios/object-detect on the real program with the body-and-vehicle detection stand-in: each
// of the two vehicles is snapped once as it reaches the count line (scene picture and vehicle
// cut-out), counted in the flow statistics overlay, and the statistics' minute pass writes the
// day's total into the day-total table.
#include <algorithm>

#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 300;
const int kLineX = 4096;      // the rule's line, on the 0..8191 grid
const uint32_t kWindow = 10;  // frames an event may follow the truth's moment
const char* const kDayTotals = "mnt/appdata/Database/TraficFlowShow_V2.db";

// The first frame each object's box reaches the line, by object index.
std::vector<uint32_t> truthLineFrames(const ScenarioRun& s) {
    std::vector<uint32_t> out;
    for (const Json::Value& line : s.truth(0))
        for (const Json::Value& o : line["objects"]) {
            const Json::Value& g = o["grid"];
            const size_t index = o["index"].asUInt();
            if (out.size() <= index) out.resize(index + 1, 0);
            if (out[index] == 0 && g[0].asInt() <= kLineX && g[2].asInt() >= kLineX)
                out[index] = line["seq"].asUInt();
        }
    return out;
}

TEST(Scenario, objectDetect) {
    ScenarioRun s("object-detect");
    // The statistics write their day total once a minute: the run lasts until the row is there.
    auto dayRow = [&s] {
        std::vector<Json::Value> rows;
        std::string error;
        return queryRows(s, kDayTotals,
                         "SELECT VehicleFlow FROM TraficFlowShowTable WHERE VehicleFlow > 0", rows,
                         error) &&
               !rows.empty();
    };
    ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, dayRow)) << s.error();
    expectRunChecks(s, kFrames);

    const std::vector<uint32_t> truth = truthLineFrames(s);
    ASSERT_EQ(truth.size(), 2u);
    std::vector<SeenEvent> snaps;
    for (const SeenEvent& e : seenEvents(s.run()))
        if (e.action == "Pulse") snaps.push_back(e);
    ASSERT_EQ(snaps.size(), 2u) << describe(seenEvents(s.run()));
    for (size_t i = 0; i < 2; ++i) {
        const SeenEvent& e = snaps[i];
        EXPECT_EQ(e.code, "TrafficJunction");
        EXPECT_EQ(e.rule, "vehicles");
        EXPECT_EQ(e.data["Vehicle"]["ObjectType"].asString(), "Vehicle");
        EXPECT_GE(e.frame, truth[i]) << describe({e});
        EXPECT_LE(e.frame, truth[i] + kWindow) << describe({e});
        const Json::Value& box = e.data["Vehicle"]["BoundingBox"];
        EXPECT_LE(box[0].asInt(), kLineX + 512) << describe({e});
        EXPECT_GE(box[2].asInt(), kLineX - 512) << describe({e});
        EXPECT_EQ(e.pictures.size(), 2u) << "the scene and the vehicle's cut-out";
    }

    // The overlay of the day's motor vehicles counts both.
    std::string last;
    for (const Json::Value& l : s.run().lines("platform.jsonl"))
        if (l["event"] == "overlayText" && !l["text"]["Text"].asString().empty())
            last = l["text"]["Text"].asString();
    EXPECT_NE(last.find(": 2"), std::string::npos) << last;

    EXPECT_TRUE(s.reached()) << "no day-total row within the run";
    std::vector<Json::Value> rows;
    std::string error;
    ASSERT_TRUE(queryRows(s, kDayTotals, "SELECT * FROM TraficFlowShowTable", rows, error))
        << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["VehicleFlow"].asInt(), 2);
    EXPECT_EQ(rows[0]["NonVehicleFlow"].asInt(), 0);
    EXPECT_EQ(rows[0]["Channel"].asInt(), 0);
    EXPECT_EQ(rows[0]["PresetID"].asInt(), 1);
    const std::vector<std::string> files = databaseFiles(s);
    EXPECT_NE(std::find(files.begin(), files.end(), kDayTotals), files.end());
}

}  // namespace
