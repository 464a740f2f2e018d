// scenarios/plate-lists on the real program: a traffic product that offers the plate black and
// red lists. The road-damage line leaves its snapshot group and its row in the traffic event
// database; the scenario's timed requests fill both lists through "RecordUpdater" and find the
// black-listed plate through "RecordFinder"; the list databases hold the rows, read back with the
// sqlcipher shell.
#include <cstdio>
#include <memory>

#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 150;
const size_t kRequests = 7;  // the timed requests of platform.json

std::vector<Json::Value> requests(const ScenarioRun& s) {
    std::vector<Json::Value> out;
    for (const Json::Value& line : s.run().lines("platform.jsonl"))
        if (line["event"].asString() == "request") out.push_back(line);
    return out;
}

std::vector<Json::Value> rowsOf(const ScenarioRun& s, const std::string& db,
                                const std::string& sql) {
    std::vector<Json::Value> rows;
    std::string error;
    EXPECT_TRUE(queryRows(s, db, sql, rows, error)) << db << ": " << error;
    return rows;
}

// The timed requests' answers and the two list databases: what the lists' services did, whatever
// became of the traffic line's event.
void expectListsFilled(const ScenarioRun& s) {
    // The requests in the order of the timeline: the two lists' ids, one insert into each, the
    // black-listed plate found.
    std::vector<Json::Value> answers = requests(s);
    ASSERT_EQ(answers.size(), kRequests);
    const char* methods[] = {"factory.instance", "factory.instance", "insert",  "insert",
                             "startFind",        "doFind",           "stopFind"};
    for (size_t i = 0; i < kRequests; ++i) {
        EXPECT_EQ(answers[i]["method"].asString(), methods[i]) << i;
        EXPECT_TRUE(answers[i]["answer"]["result"].asBool()) << i << ": " << answers[i];
    }
    // platform.json addresses the lists by the ids the program hands out.
    EXPECT_EQ(answers[0]["answer"]["reply"]["result"].asUInt(), 2u);
    EXPECT_EQ(answers[1]["answer"]["reply"]["result"].asUInt(), 3u);
    EXPECT_EQ(answers[2]["answer"]["reply"]["recno"].asUInt(), 1u);
    const Json::Value& found = answers[5]["answer"]["reply"];
    ASSERT_EQ(found["found"].asUInt(), 1u) << found;
    EXPECT_EQ(found["records"][0]["PlateNumber"].asString(), "AB123");
    // Every value comes back as the insert gave it.
    const Json::Value inserted = s.platform()["requests"][2]["params"]["record"];
    for (const std::string& key : inserted.getMemberNames())
        EXPECT_EQ(found["records"][0][key], inserted[key]) << key;

    struct List {
        const char* db;
        const char* table;
        const char* plate;
        const char* owner;
    } lists[] = {{"mnt/appdata/database/TrafficBlackList.db", "TrafficBlackList", "AB123", "Lee"},
                 {"mnt/appdata/database/TrafficRedList.db", "TrafficRedList", "CD456", "Kim"}};
    for (const List& l : lists) {
        std::vector<Json::Value> rows = rowsOf(s, l.db, std::string("SELECT * FROM ") + l.table);
        ASSERT_EQ(rows.size(), 1u) << l.table;
        EXPECT_EQ(rows[0]["PlateNumber"].asString(), l.plate);
        EXPECT_EQ(rows[0]["MasterOfCar"].asString(), l.owner);
        EXPECT_EQ(rows[0]["CancelTime"].asString(), "2027-12-31 23:59:59");
    }
}

// The road-damage line takes a result slot without waiting and ends the batch when none is
// free, with this line: a machine too busy to read the results as fast as the unpaced video comes
// sheds them, and the stand-in's one alert goes with its image; the event then never comes. The
// last run keeps the video's own pace, which gives the reader its real-time slack: a shed there is
// results lost, not a busy machine.
const char* const kShed = "Get frame buffer failed";
const int kAttempts = 3;

TEST(Scenario, plateLists) {
    std::unique_ptr<ScenarioRun> run;
    bool shed = false;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        run = std::make_unique<ScenarioRun>("plate-lists");
        ScenarioRun& s = *run;
        if (attempt == kAttempts) s.keepPacing();
        auto shedWithoutEvent = [&] {
            return seenEvents(s.run()).empty() && s.run().log().find(kShed) != std::string::npos;
        };
        // The road-damage event, its snapshot and its row may come after the last frame on a busy
        // machine: the run lasts until they and every timed request's answer are there. Asked only
        // once the analysis has dealt with every frame, so no event by then after a shed result
        // will not come.
        ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, [&] {
            return requests(s).size() >= kRequests &&
                   ((!seenEvents(s.run()).empty() && !s.run().lines("snapshots.jsonl").empty() &&
                     rowsIn(s, "mnt/appdata/RoadDamage.db", "RoadDamage_TrafficCar") > 0) ||
                    shedWithoutEvent());
        })) << s.error();
        shed = shedWithoutEvent();
        if (!shed || attempt == kAttempts) break;
        std::printf("run %d of %d shed the alert's results (\"%s\"): played again\n", attempt,
                    kAttempts, kShed);
    }
    ScenarioRun& s = *run;
    EXPECT_TRUE(s.reached()) << "the timed requests, the event or its row did not all come\n"
                             << s.tail();
    expectRunChecks(s, kFrames);
    expectListsFilled(s);
    ASSERT_FALSE(shed) << "the run at the video's own pace shed the alert's results (" << kShed
                       << ") and raised no event\n"
                       << s.tail();

    // The traffic line: one road-damage event, its snapshot group stored in the event database.
    std::vector<SeenEvent> events = seenEvents(s.run());
    ASSERT_EQ(events.size(), 1u) << describe(events);
    EXPECT_EQ(events[0].code, "RoadDamage");
    const std::vector<Json::Value> snaps = s.run().lines("snapshots.jsonl");
    ASSERT_EQ(snaps.size(), 1u);
    const Json::Value group = snaps[0]["doc"][0]["TaskInfo"]["GroupID"];
    std::vector<Json::Value> cars =
        rowsOf(s, "mnt/appdata/RoadDamage.db", "SELECT GroupID FROM RoadDamage_TrafficCar");
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0]["GroupID"], group);
}

}  // namespace
