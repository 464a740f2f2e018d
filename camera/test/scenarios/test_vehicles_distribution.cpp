// scenarios/vehicles-distribution on the real program with the vehicle-distribution stand-in:
// four cars wait in lane 1 (a congestion rule) and three in lane 2 (a vehicle limit of 2). The
// camera's clock starts just before 10:00: the manager's five-minute step writes each lane's
// largest count of the period, the hour step rolls them up, the limit rule raises its event once
// and the picture's vehicle-count frame lists it, and the request services answer with the same
// counts: the video statistics finder over both tables, "vehiclesDistribution" with the vehicles
// inside a region it is asked about.
#include <ctime>
#include <map>

#include "camera/test/scenarios/StatsRunChecks.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 250;
const char* const kFiveMinuteDb = "mnt/appdata/Database/VehiclesDistri5M.db";
const char* const kHourDb = "mnt/appdata/Database/VehiclesDistri1H.db";

Json::Value grid(std::initializer_list<std::pair<int, int>> points) {
    Json::Value out(Json::arrayValue);
    for (const auto& p : points) {
        Json::Value xy(Json::arrayValue);
        xy.append(p.first);
        xy.append(p.second);
        out.append(xy);
    }
    return out;
}

TEST(Scenario, vehiclesDistribution) {
    ScenarioRun s("vehicles-distribution");
    const Json::Value rules =
        readJsonFile(s.dir() + "/platform.json")["businesses"][0]["config"]["Rule"];
    ASSERT_EQ(rules.size(), 2u);
    std::vector<std::pair<std::string, Json::Value>> lanes;
    for (const Json::Value& r : rules)
        lanes.emplace_back(r["Name"].asString(), r["Config"]["DetectRegion"]);
    const Json::Value whole = grid({{0, 0}, {8191, 0}, {8191, 8191}, {0, 8191}});
    const Json::Value left = lanes[0].second;

    // The run lasts until both tables have their rows; the services are asked while the
    // program still runs.
    std::map<std::string, Json::Value> found;     // granularity -> doFind answer
    std::map<std::string, Json::Value> inRegion;  // "whole", "left" -> answer
    std::string requestError;
    auto recorded = [&] {
        std::vector<Json::Value> five, hour;
        std::string error;
        if (!queryRows(s, kFiveMinuteDb, "SELECT * FROM VehiclesDistriInfo", five, error) ||
            !queryRows(s, kHourDb, "SELECT * FROM VehiclesDistriInfo", hour, error) ||
            five.size() < 2 || hour.size() < 2)
            return false;
        for (const char* granularity : {"Day", "Week"}) {
            Json::Value condition;
            condition["StartTime"] = clockText(s, "09:00:00");
            condition["EndTime"] = clockText(s, "11:00:00");
            condition["Channel"] = 0;
            condition["ClassType"] = "VehiclesDistri";
            condition["Granularity"] = granularity;
            for (const auto& l : lanes) condition["RuleNameList"].append(l.first);
            if (!searchAll(s, kStatisticsFinder, condition, found[granularity], requestError))
                return true;
        }
        for (const auto& [name, region] :
             {std::make_pair("whole", whole), std::make_pair("left", left)}) {
            Json::Value params;
            params["Channel"] = 0;
            params["Region"] = region;
            if (!scenarioRequest(s, "vehiclesDistribution", "getRealTimeVehiclesInfoByRegion",
                                 params, inRegion[name], requestError))
                return true;
        }
        return true;
    };
    ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, recorded)) << s.error();
    expectRunChecks(s, kFrames);
    EXPECT_TRUE(s.reached()) << "no vehicle rows within the run\n" << s.tail();
    ASSERT_NE(s.run().clockStart(), 0) << "the scenario sets the camera's clock";

    const std::map<std::string, int> want = truthCountsIn(s, lanes);
    ASSERT_EQ(want.at("lane 1"), 4);
    ASSERT_EQ(want.at("lane 2"), 3);

    // One five-minute row per lane at 10:00:00 with the period's largest count, and the hour's
    // roll-up; each row names its rule's type (1 congestion, 2 vehicle limit).
    const int64_t tenAsUtc = clockMomentAsUtc(s, 10, 0, 0);
    std::map<std::string, std::string> hourStamps;  // rule name -> its hour row's time, as text
    for (const char* db : {kFiveMinuteDb, kHourDb}) {
        std::vector<Json::Value> rows;
        std::map<std::string, int> got;
        ASSERT_TRUE(namedRows(s, db, "VehiclesDistriInfo", "RuleName", "VehiclesNum", rows, got));
        ASSERT_EQ(rows.size(), 2u) << db;
        for (const Json::Value& r : rows) {
            // The vehicles' hour row is stamped with the time of its roll-up, the tick's own.
            EXPECT_TRUE(timedInTheMinuteOf(r["UTC"].asInt64(), tenAsUtc)) << db;
            EXPECT_EQ(r["Channel"].asInt(), 0) << db;
            if (db == kHourDb) {
                const std::time_t stamp = static_cast<std::time_t>(r["UTC"].asInt64());
                std::tm tm{};
                gmtime_r(&stamp, &tm);
                char text[32];
                std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
                hourStamps[r["RuleName"].asString()] = text;
            }
        }
        EXPECT_EQ(got, want) << db;
        EXPECT_EQ(rows[0]["RuleType"].asInt(), 1) << db;
        EXPECT_EQ(rows[1]["RuleType"].asInt(), 2) << db;
    }

    // The limit rule's one alarm as the lane goes over its threshold; the congestion lane none.
    std::vector<SeenEvent> limits;
    for (const SeenEvent& e : seenEvents(s.run())) {
        EXPECT_EQ(e.code, "VehicleLimitDetection") << describe({e});
        if (e.code == "VehicleLimitDetection") limits.push_back(e);
    }
    ASSERT_EQ(limits.size(), 1u) << describe(seenEvents(s.run()));
    EXPECT_EQ(limits[0].rule, "lane 2");
    EXPECT_EQ(limits[0].action, "Start");
    // The lane holds its three cars from the first picture on, so the limit alarms at the first
    // analysed picture, with the workflow's smoothed count (0.2 of the count plus 0.8 of the
    // last estimate, from 0): 0.6, rounded to 1.
    EXPECT_EQ(limits[0].data["VehicleQuantity"].asInt(), 1) << describe(limits);
    EXPECT_EQ(limits[0].data["DetectRegion"], lanes[1].second);

    // A vehicle-count frame per analysed picture (block 0x51: 16-byte records {16, 0, rule id,
    // rule type, 0, vehicles, queue}, one per rule event): the first lists the alarm with its
    // count, the others are empty.
    std::vector<DataFrame> frames;
    ASSERT_TRUE(insertedDataFrames(s, frames));
    ASSERT_FALSE(frames.empty()) << "no data frame left the camera";
    EXPECT_LE(frames.size(), kFrames);
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string& p = frames[i].payload;
        EXPECT_EQ(frames[i].sequence, i);
        ASSERT_EQ(frameField(p, 0, 2), 0x51u) << "frame " << i;
        ASSERT_EQ(frameField(p, 4, 4), p.size()) << "frame " << i;
        ASSERT_EQ(p.size(), i == 0 ? 24u : 8u) << "frame " << i;
    }
    const std::string& alarm = frames[0].payload;
    EXPECT_EQ(frameField(alarm, 8, 2), 16u);
    EXPECT_EQ(frameField(alarm, 11, 1), rules[1]["Id"].asUInt());
    EXPECT_EQ(frameField(alarm, 12, 2), 198u);  // vehicle limit
    EXPECT_EQ(frameField(alarm, 16, 2), limits[0].data["VehicleQuantity"].asUInt());
    EXPECT_EQ(frameField(alarm, 18, 2), 0u);

    // The finder files each lane under its rule type.
    ASSERT_TRUE(requestError.empty()) << requestError;
    for (const char* granularity : {"Day", "Week"}) {
        const Json::Value& answer = found[granularity];
        ASSERT_TRUE(answer["result"].asBool()) << granularity << answer.toStyledString();
        const Json::Value& info = answer["reply"]["Info"]["VehiclesDistri"];
        std::map<std::string, int> got;
        for (const char* type : {"CongestionDetection", "VehicleLimitDetection"})
            for (const Json::Value& item : info[type]["DataList"]) {
                got[item["RuleName"].asString()] = item["VehiclesNum"].asInt();
                // "Day" reads the five-minute rows, timed within their minute.
                EXPECT_EQ(item["LocalTime"].asString().substr(0, 17),
                          clockText(s, "10:00:00").substr(0, 17))
                    << granularity;
                // "Week" reads the hour rows, each with its own stamp (a loaded machine's
                // roll-up may come a second or more after the full hour).
                if (std::string(granularity) == "Week") {
                    EXPECT_EQ(item["LocalTime"].asString(), hourStamps[item["RuleName"].asString()])
                        << granularity;
                }
            }
        EXPECT_EQ(got, want) << granularity << answer.toStyledString();
        EXPECT_EQ(info["CongestionDetection"]["DataList"][0]["RuleName"].asString(), "lane 1");
        EXPECT_EQ(info["VehicleLimitDetection"]["DataList"][0]["RuleName"].asString(), "lane 2");
    }

    // The running analysis counts the vehicles of a region it is asked about.
    ASSERT_TRUE(inRegion["whole"]["result"].asBool()) << inRegion["whole"].toStyledString();
    EXPECT_EQ(inRegion["whole"]["reply"]["VehiclesInfo"]["VehicleQuantity"].asInt(),
              want.at("lane 1") + want.at("lane 2"));
    EXPECT_EQ(inRegion["left"]["reply"]["VehiclesInfo"]["VehicleQuantity"].asInt(),
              want.at("lane 1"));
}

}  // namespace
