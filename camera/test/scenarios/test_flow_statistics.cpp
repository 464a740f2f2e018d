// scenarios/flow-statistics on the real program with the body-and-vehicle stand-in telling people,
// vehicles and non-motor vehicles by their shape: three people, two cars and a bicycle pass. Each
// is snapped once by its rule, the flow statistics count them by kind in the overlay, and the
// statistics' minute pass, past the camera clock's 10:00, writes the five-minute row of the period
// and the day's totals; the flow statistics service's search answers with the same counts.
#include <map>

#include "camera/test/scenarios/StatsRunChecks.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 300;
const char* const kFiveMinuteDb = "mnt/appdata/Database/TraficFlow5Minute_V2.db";
const char* const kDayDb = "mnt/appdata/Database/TraficFlowShow_V2.db";

struct Kinds {
    int humans = 0, vehicles = 0, nonMotor = 0;
};

// The scene's objects by the kind their box's shape gives (the stand-in's rule, README.md).
Kinds truthKinds(const ScenarioRun& s) {
    std::map<int, Json::Value> boxes;  // object index -> its first box (pixels)
    for (const Json::Value& line : s.truth(0))
        for (const Json::Value& o : line["objects"])
            if (boxes.count(o["index"].asInt()) == 0) boxes[o["index"].asInt()] = o["box"];
    Kinds k;
    for (const auto& [index, b] : boxes) {
        const double w = b[2].asInt() - b[0].asInt(), h = b[3].asInt() - b[1].asInt();
        if (h >= 1.5 * w)
            ++k.humans;
        else if (w >= 1.3 * h)
            ++k.vehicles;
        else
            ++k.nonMotor;
    }
    return k;
}

TEST(Scenario, flowStatistics) {
    ScenarioRun s("flow-statistics");
    // Paced: the statistics' pass takes a minute anyway, and unpaced the six objects' snapshot
    // outputs outrun the analysis's buffers for results that are not real-time (dropped, as the
    // analysis layer does when it has none free).
    s.keepPacing();
    // The statistics' pass runs once a minute: the run lasts until the five-minute row of the
    // period that ended at 10:00 is there, and the service is asked while the program runs.
    Json::Value found;
    std::string requestError;
    auto written = [&] {
        std::vector<Json::Value> rows;
        std::string error;
        if (!queryRows(s, kFiveMinuteDb, "SELECT * FROM TraficFlow5MinutesTable", rows, error) ||
            rows.empty())
            return false;
        Json::Value condition;
        condition["StartTime"] = clockText(s, "09:00:00");
        condition["EndTime"] = clockText(s, "11:00:00");
        condition["Channel"] = 0;
        condition["PresetID"].append(1);
        condition["ClassType"] = 0;
        condition["Granularity"] = "Hour";
        searchAll(s, kFlowStatistics, condition, found, requestError);
        return true;
    };
    ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, written)) << s.error();
    expectRunChecks(s, kFrames);
    EXPECT_TRUE(s.reached()) << "no five-minute row within the run\n" << s.tail();
    ASSERT_NE(s.run().clockStart(), 0) << "the scenario sets the camera's clock";

    const Kinds want = truthKinds(s);
    ASSERT_EQ(want.humans, 3);
    ASSERT_EQ(want.vehicles, 2);
    ASSERT_EQ(want.nonMotor, 1);

    // One notification per object, by the rule of its kind (the people's snapshots may share a
    // document), and every snapshot document with its pictures.
    std::map<std::string, int> snapped;
    for (const SeenEvent& e : seenEvents(s.run())) {
        if (e.action == "Start") ++snapped[e.rule];
        if (e.action == "Pulse") {
            EXPECT_GE(e.pictures.size(), 2u) << describe({e});
        }
    }
    EXPECT_EQ(snapped["people"], want.humans)
        << describe(seenEvents(s.run())) << dropReport(s.run());
    EXPECT_EQ(snapped["vehicles"], want.vehicles) << describe(seenEvents(s.run()));
    EXPECT_EQ(snapped["bikes"], want.nonMotor) << describe(seenEvents(s.run()));

    // The overlay's day counts.
    std::string last;
    for (const Json::Value& l : s.run().lines("platform.jsonl"))
        if (l["event"] == "overlayText" && !l["text"]["Text"].asString().empty())
            last = l["text"]["Text"].asString();
    EXPECT_NE(last.find("MotorVehicle: " + std::to_string(want.vehicles)), std::string::npos)
        << last;
    EXPECT_NE(last.find("NoMotorVehicle: " + std::to_string(want.nonMotor)), std::string::npos)
        << last;
    EXPECT_NE(last.find("People: " + std::to_string(want.humans)), std::string::npos) << last;

    // The period 09:55-10:00 in one five-minute row, the day's totals in the day row.
    for (const char* db : {kFiveMinuteDb, kDayDb}) {
        std::vector<Json::Value> rows;
        std::string error;
        const std::string table =
            db == kFiveMinuteDb ? "TraficFlow5MinutesTable" : "TraficFlowShowTable";
        ASSERT_TRUE(queryRows(s, db, "SELECT * FROM " + table, rows, error)) << db << ": " << error;
        ASSERT_EQ(rows.size(), 1u) << db;
        EXPECT_EQ(rows[0]["HumanFlow"].asInt(), want.humans) << db;
        EXPECT_EQ(rows[0]["VehicleFlow"].asInt(), want.vehicles) << db;
        EXPECT_EQ(rows[0]["NonVehicleFlow"].asInt(), want.nonMotor) << db;
        EXPECT_EQ(rows[0]["PresetID"].asInt(), 1) << db;
        EXPECT_EQ(rows[0]["Channel"].asInt(), 0) << db;
        EXPECT_EQ(rows[0]["ClassType"].asInt(), 0) << db;
        if (db == kFiveMinuteDb) {
            EXPECT_EQ(rows[0]["StartTime"].asInt64(), clockMomentAsUtc(s, 9, 55, 0));
        }
    }

    // The service's hour of 09:00 holds the period's counts.
    ASSERT_TRUE(requestError.empty()) << requestError;
    ASSERT_TRUE(found["result"].asBool()) << found.toStyledString();
    ASSERT_EQ(found["reply"]["info"].size(), 1u) << found.toStyledString();
    const Json::Value& hour = found["reply"]["info"][0];
    EXPECT_EQ(hour["Vehicles"].asInt(), want.vehicles + want.nonMotor) << found.toStyledString();
    EXPECT_EQ(hour["MotoVehicles"].asInt(), want.nonMotor) << found.toStyledString();
    EXPECT_EQ(hour["VehicleTypeFlow"]["PasserbyVehicles"].asInt(), want.humans)
        << found.toStyledString();
    EXPECT_EQ(hour["Period"].asInt(), 60);
}

}  // namespace
