// scenarios/crowd-map on the real program with the crowd distribution map stand-in: five people
// stand in the picture (three in the area "entrance", two in "hall") while a sixth walks through
// and leaves. Every analysed picture sends its crowd frame with the areas' counts; the walker puts
// "entrance" over its limit, which raises crowd events naming the area and its count. The camera's
// clock starts just before 10:00, so the recording's five-minute step and the hour step both come
// within seconds: each area's count at 10:00:00 in the five-minute rows, the hour's largest count
// in the hour rows, and the video statistics finder's searches over both.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "camera/test/ScenarioRun.h"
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
    ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, recorded)) << s.error();
    expectRunChecks(s, kFrames);
    EXPECT_TRUE(s.reached()) << "no crowd rows within the run\n" << s.tail();
    ASSERT_NE(s.run().clockStart(), 0) << "the scenario sets the camera's clock";

    std::vector<std::pair<std::string, Json::Value>> areas;
    for (const Json::Value& r : regions) areas.emplace_back(r["Name"].asString(), r["Region"]);
    const std::map<std::string, int> want = truthCountsIn(s, areas);
    ASSERT_EQ(want.at("entrance"), 3);
    ASSERT_EQ(want.at("hall"), 2);

    std::map<uint32_t, std::map<std::string, int>> truthAt;  // frame -> area -> people
    for (const Json::Value& line : s.truth(0)) {
        truthAt[line["seq"].asUInt()] = truthCountsAt(line, areas);
    }

    // A crowd frame per analysed picture, stamped with its result's time stamp, its crowd buffer
    // (16-bit words: the people in the areas, the number of areas, then each area's count) as
    // some picture of the truth has it; while the walker passes in front of someone (or just
    // beside) the two are one bright shape, one person fewer.
    // The fewest and the most people the truth has in "entrance" and "hall".
    int least[2] = {1 << 30, 1 << 30}, most[2] = {0, 0};
    for (const auto& frame : truthAt)
        for (int k = 0; k < 2; ++k) {
            const int n = frame.second.at(k == 0 ? "entrance" : "hall");
            least[k] = std::min(least[k], n);
            most[k] = std::max(most[k], n);
        }
    size_t crowdFrames = 0, seenApart = 0;
    // The result time stamp of each crowd frame, in the order of the pictures, and the people
    // "entrance" counted (pictures analysed within one millisecond share a stamp).
    std::vector<std::pair<uint64_t, int>> entranceAt;
    for (const Json::Value& line : s.run().lines("insertedFrames.jsonl")) {
        ASSERT_EQ(line["doc"]["TrackType"].asString(), "CrowdDistriMapTrack");
        const std::string words = unbase64(line["block"].asString());
        const uint64_t pts = line["doc"]["PTS"].asUInt64();
        if (!entranceAt.empty()) {
            ASSERT_GE(pts, entranceAt.back().first) << "out of order";
        }
        ASSERT_EQ(words.size(), 8u) << "frame " << pts;
        const int got[3] = {static_cast<int>(frameField(words, 0, 2)),
                            static_cast<int>(frameField(words, 4, 2)),
                            static_cast<int>(frameField(words, 6, 2))};
        EXPECT_EQ(frameField(words, 2, 2), 2u) << "frame " << pts;
        EXPECT_EQ(got[0], got[1] + got[2]) << "frame " << pts;
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(got[k + 1] >= least[k] - 1 && got[k + 1] <= most[k])
                << "frame " << pts << " area " << k << ": " << got[k + 1];
        ++crowdFrames;
        seenApart += got[1] == 4 ? 1 : 0;
        entranceAt.emplace_back(pts, got[1]);
    }
    EXPECT_GE(crowdFrames, kFrames / 2);
    EXPECT_LE(crowdFrames, kFrames);
    EXPECT_GT(seenApart, 0u) << "no frame shows the walker on its own in \"entrance\"";

    // The walker puts "entrance" over its limit of 3. The camera takes a change of an area's
    // level once three more analysed pictures confirm it: the event comes with the fourth picture
    // over the limit, and the next only after four pictures back within it (the walker passing
    // in front of someone and parting again). The events, as the camera sent them, are those.
    const int limit = regions[0]["PeopleNumLimit"].asInt();
    std::vector<uint64_t> wantFrames;  // the time stamps of the pictures that raise an event
    {
        int rise = 0, fall = 0;
        bool raised = false;
        for (const auto& seen : entranceAt) {
            if (seen.second > limit) {
                fall = 0;
                if (!raised && rise++ == 3) raised = true, wantFrames.push_back(seen.first);
            } else {
                rise = 0;
                if (raised && ++fall == 4) raised = false, fall = 0;
            }
        }
    }
    ASSERT_EQ(wantFrames.size(), 2u) << "the walker makes \"entrance\" go over its limit twice";
    // Each crowd event names that area, its polygon and its count at the event's picture; the
    // general alarm is off, so no crowd circles.
    const std::vector<SeenEvent> events = seenEvents(s.run());
    ASSERT_EQ(events.size(), wantFrames.size()) << describe(events);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(static_cast<uint64_t>(events[i].data["PTS"].asDouble()), wantFrames[i])
            << describe({events[i]});
    for (const SeenEvent& e : events) {
        EXPECT_EQ(e.code, "CrowdDetection") << describe({e});
        EXPECT_EQ(e.action, "Start") << describe({e});
        EXPECT_EQ(e.rule, "crowd") << describe({e});
        ASSERT_EQ(truthAt.count(e.frame), 1u) << describe({e});
        EXPECT_GT(truthAt[e.frame].at("entrance"), regions[0]["PeopleNumLimit"].asInt())
            << describe({e});
        EXPECT_EQ(e.data["AlarmMask"].asInt(), 2) << describe({e});
        EXPECT_EQ(e.data["CrowdList"].size(), 0u) << describe({e});
        const Json::Value& list = e.data["RegionList"];
        ASSERT_EQ(list.size(), 1u) << describe({e}) << e.data.toStyledString();
        EXPECT_EQ(list[0]["Name"].asString(), "entrance");
        EXPECT_EQ(list[0]["RegionID"].asInt(), 0);
        EXPECT_EQ(list[0]["DetectRegion"], regions[0]["Region"]);
        EXPECT_EQ(list[0]["PeopleNum"].asInt(), truthAt[e.frame].at("entrance")) << describe({e});
    }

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
            if (std::string(db) == kFiveMinuteDb) {
                EXPECT_TRUE(timedInTheMinuteOf(r["UTC"].asInt64(), tenAsUtc)) << db;
            } else {
                EXPECT_EQ(r["UTC"].asInt64(), tenAsUtc) << db;
            }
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
            // "Day" reads the five-minute rows, timed within their minute.
            EXPECT_EQ(item["LocalTime"].asString().substr(0, 17),
                      clockText(s, "10:00:00").substr(0, 17))
                << granularity;
            if (std::string(granularity) == "Week") {
                EXPECT_EQ(item["LocalTime"].asString(), clockText(s, "10:00:00")) << granularity;
            }
        }
        EXPECT_EQ(got, want) << granularity << answer.toStyledString();
        EXPECT_EQ(answer["reply"]["Found"].asInt(), 2) << granularity;
    }
}

}  // namespace
