// scenarios/crowd-map on the real program with the crowd distribution map stand-in: five people
// stand in the picture (three in the area "entrance", two in "hall") while a sixth walks through
// and leaves. The camera's clock starts just before 10:00, so the recording's five-minute step and
// the hour step both come within seconds: each area's count at 10:00:00 in the five-minute rows,
// the hour's largest count in the hour rows, and the video statistics finder's searches over both.
#include <map>

#include "camera/test/scenarios/StatsRunChecks.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 250;
const char* const kFiveMinuteDb = "mnt/appdata/Database/CrowdDistri5M.db";
const char* const kHourDb = "mnt/appdata/Database/CrowdDistri1H.db";

TEST(Scenario, crowdMap) {
    ScenarioRun s("crowd-map");
    const Json::Value rule =
        readJsonFile(s.dir() + "/platform.json")["businesses"][0]["config"]["Rule"][0];
    const Json::Value& regions = rule["Config"]["PeopleStatRegions"];
    ASSERT_EQ(regions.size(), 2u);

    // The run lasts until both tables have their rows; the finder is asked while the program
    // still runs, over the five-minute rows ("Day") and the hour rows ("Week").
    std::map<std::string, Json::Value> found;  // granularity -> doFind answer
    std::string requestError;
    auto recorded = [&] {
        std::vector<Json::Value> five, hour;
        std::string error;
        if (!queryRows(s, kFiveMinuteDb, "SELECT * FROM CrowdDistriMin", five, error) ||
            !queryRows(s, kHourDb, "SELECT * FROM CrowdDistriMin", hour, error) || five.empty() ||
            hour.empty())
            return false;
        for (const char* granularity : {"Day", "Week"}) {
            Json::Value condition;
            condition["StartTime"] = clockText(s, "09:00:00");
            condition["EndTime"] = clockText(s, "11:00:00");
            condition["Channel"] = 0;
            condition["ClassType"] = "CrowdDistriMap";
            condition["Granularity"] = granularity;
            for (const Json::Value& r : regions) condition["AreaNameList"].append(r["Name"]);
            if (!searchAll(s, kStatisticsFinder, condition, found[granularity], requestError))
                break;
        }
        return true;
    };
    ASSERT_TRUE(s.play(kFrames, 90, recorded)) << s.error();
    expectRunChecks(s, kFrames);
    EXPECT_TRUE(s.reached()) << "no crowd rows within the run\n" << s.tail();
    ASSERT_NE(s.run().clockStart(), 0) << "the scenario sets the camera's clock";

    std::vector<std::pair<std::string, Json::Value>> areas;
    for (const Json::Value& r : regions) areas.emplace_back(r["Name"].asString(), r["Region"]);
    const std::map<std::string, int> want = truthCountsIn(s, areas);
    ASSERT_EQ(want.at("entrance"), 3);
    ASSERT_EQ(want.at("hall"), 2);

    // One five-minute step at 10:00:00 (the camera's local time, stored as the finder reads
    // it), one row per area; the hour step rolls the hour up into one row per area.
    const int64_t tenAsUtc = clockMomentAsUtc(s, 10, 0, 0);
    for (const char* db : {kFiveMinuteDb, kHourDb}) {
        std::vector<Json::Value> rows;
        std::map<std::string, int> got;
        ASSERT_TRUE(namedRows(s, db, "CrowdDistriMin", "RegionName", "PeopleNum", rows, got));
        ASSERT_EQ(rows.size(), 2u) << db;
        EXPECT_EQ(got, want) << db;
        for (const Json::Value& r : rows) {
            EXPECT_EQ(r["UTC"].asInt64(), tenAsUtc) << db;
            EXPECT_EQ(r["Channel"].asInt(), 0) << db;
        }
    }

    // The finder answers both searches with the same counts.
    ASSERT_TRUE(requestError.empty()) << requestError;
    for (const char* granularity : {"Day", "Week"}) {
        const Json::Value& answer = found[granularity];
        ASSERT_TRUE(answer["result"].asBool()) << granularity << answer.toStyledString();
        const Json::Value& list =
            answer["reply"]["Info"]["CrowdDistriMap"]["CrowdDistriMap"]["DataList"];
        std::map<std::string, int> got;
        for (const Json::Value& item : list) {
            got[item["AreaName"].asString()] = item["PeopleNum"].asInt();
            EXPECT_EQ(item["LocalTime"].asString(), clockText(s, "10:00:00")) << granularity;
        }
        EXPECT_EQ(got, want) << granularity << answer.toStyledString();
        EXPECT_EQ(answer["reply"]["Found"].asInt(), 2) << granularity;
    }
}

}  // namespace
