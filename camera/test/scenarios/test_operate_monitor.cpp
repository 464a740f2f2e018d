// scenarios/operate-monitor on the real program with the work-suit monitoring stand-in: the worker
// without a helmet raises one work-clothes event once the stand-in saw him ten times, with its
// scene picture and his cut-out, and the line's linked work-suit library is laid out.
#include <algorithm>

#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

// Played at the scene's pace: unpaced, the work-suit road leaves pictures out (not analysed yet).
const uint32_t kFrames = 100;
const uint32_t kSeen = 10;   // analysed images before the stand-in raises its alarm
const uint32_t kWindow = 3;  // the hand-over of the result
const char* const kLibrary = "mnt/appdata/WorkSuitData/database/WorkSuitCompData.db";

TEST(Scenario, operateMonitor) {
    ScenarioRun s("operate-monitor");
    s.keepPacing();
    ASSERT_TRUE(s.play(kFrames)) << s.error();
    expectRunChecks(s, kFrames);

    uint32_t enters = 0;
    for (const Json::Value& line : s.truth(0))
        if (enters == 0 && !line["objects"].empty()) enters = line["seq"].asUInt();
    ASSERT_GT(enters, 0u);
    // One alarm, each of its two ways sent once: the snapshot, which names the line, and the
    // notification, which names the rule; both of the same picture.
    std::vector<SeenEvent> events = seenEvents(s.run());
    ASSERT_EQ(events.size(), 2u) << describe(events);
    int snapped = 0, notified = 0;
    for (const SeenEvent& e : events) {
        (e.pictures.empty() ? notified : snapped) += 1;
        EXPECT_EQ(e.rule, e.pictures.empty() ? "helmets" : "OperateMonitor") << describe({e});
        EXPECT_EQ(e.frame, events[0].frame) << describe(events);
        EXPECT_EQ(e.code, "WorkClothesDetection") << describe({e});
        EXPECT_GE(e.frame, enters + kSeen - 1) << describe({e});
        EXPECT_LE(e.frame, enters + kSeen - 1 + kWindow) << describe({e});
    }
    EXPECT_EQ(snapped, 1);
    EXPECT_EQ(notified, 1);
    // The alarm's content: the rule compares with no work-suit group, so the clothes alarm names
    // none, and the worker's clothes are not legal.
    std::vector<Json::Value> alarms;
    for (const Json::Value& line : s.run().lines("events.jsonl"))
        if (line["doc"]["Event"][0]["Code"].asString() == "WorkClothesDetection")
            alarms.push_back(line["doc"]["Event"][0]["Data"]);
    ASSERT_EQ(alarms.size(), 1u);
    const Json::Value& alarm = alarms[0];
    EXPECT_EQ(alarm["Name"].asString(), "helmets");
    EXPECT_EQ(alarm["GroupID"].asInt(), 0) << alarm.toStyledString();
    EXPECT_EQ(alarm["Type"].asString(), "Clothes");
    EXPECT_EQ(alarm["Clothes"]["HasLegalClothes"].asInt(), 0) << alarm.toStyledString();
    ASSERT_EQ(alarm["Clothes"]["LinkGroupInfo"].size(), 1u) << alarm.toStyledString();
    EXPECT_EQ(alarm["Clothes"]["LinkGroupInfo"][0]["GroupID"].asString(), "-1");
    EXPECT_EQ(alarm["Clothes"]["LinkGroupInfo"][0]["GroupName"].asString(), "Unknow");
    ASSERT_EQ(alarm["Objects"].size(), 1u);
    EXPECT_EQ(alarm["ObjectID"], alarm["Objects"][0]["ObjectID"]);

    // The snapshot document names the line and carries the scene and the worker's cut-out.
    const std::vector<Json::Value> snaps = s.run().lines("snapshots.jsonl");
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0]["pictures"].size(), 2u);
    EXPECT_EQ(snaps[0]["doc"][0]["NormalInfo"][0]["Event"]["Events"][0]["Data"]["Name"].asString(),
              "OperateMonitor");

    const std::vector<std::string> files = databaseFiles(s);
    ASSERT_NE(std::find(files.begin(), files.end(), kLibrary), files.end());
    std::vector<Json::Value> tables;
    std::string error;
    ASSERT_TRUE(queryRows(s, kLibrary,
                          "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                          "'sqlite_%' ORDER BY name",
                          tables, error))
        << error;
    std::vector<std::string> names;
    for (const Json::Value& t : tables) names.push_back(t["name"].asString());
    EXPECT_EQ(names, (std::vector<std::string>{"FeatureValueTable", "GroupInfoTable",
                                               "WorkSuitInfoTable"}));
}

}  // namespace
