// scenarios/road-damage on the real program with the road-damage stand-in (every bright box of the
// picture is a pothole, reported after three analysed images): one road-damage event at the frame
// the pothole comes into view, its evidence snapshot with the redundant-info record, and the
// group's row in the line's database.
#include <cstdio>
#include <memory>

#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 150;
const uint32_t kWindow = 5;  // the stand-in's three images and the hand-over of the result
const char* const kDatabase = "mnt/appdata/RoadDamage.db";

// The line's result thread takes a result slot without waiting and ends the batch when none is
// free, with this line: a machine too busy to read the results as fast as the unpaced video
// comes sheds them, and the stand-in's one alert goes with its image. The last run keeps the
// video's own pace, which gives the reader its real-time slack: a shed there is results lost, not
// a busy machine.
const char* const kShed = "Get frame buffer failed";
const int kAttempts = 3;

TEST(Scenario, roadDamage) {
    std::unique_ptr<ScenarioRun> run;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        run = std::make_unique<ScenarioRun>("road-damage");
        ScenarioRun& s = *run;
        if (attempt == kAttempts) s.keepPacing();
        auto shedWithoutEvent = [&] {
            return seenEvents(s.run()).empty() && s.run().log().find(kShed) != std::string::npos;
        };
        // The event, its snapshot and its row come after the last frame on a busy machine: the
        // run lasts until they are there. Asked only once the analysis has dealt with every
        // frame, so no event by then after a shed result will not come.
        ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, [&] {
            return (!seenEvents(s.run()).empty() && !s.run().lines("snapshots.jsonl").empty() &&
                    rowsIn(s, kDatabase, "RoadDamage_TrafficCar") > 0) ||
                   shedWithoutEvent();
        })) << s.error();
        if (!shedWithoutEvent()) break;
        ASSERT_LT(attempt, kAttempts)
            << "the run at the video's own pace shed the alert's results (" << kShed
            << ") and raised no event\n"
            << s.tail();
        std::printf("run %d of %d shed the alert's results (\"%s\"): played again\n", attempt,
                    kAttempts, kShed);
    }
    ScenarioRun& s = *run;
    EXPECT_TRUE(s.reached()) << "no event, snapshot and row within the run\n" << s.tail();
    expectRunChecks(s, kFrames);

    uint32_t appears = 0;
    Json::Value box;
    for (const Json::Value& line : s.truth(0))
        if (appears == 0 && !line["objects"].empty()) {
            appears = line["seq"].asUInt();
            box = line["objects"][0]["grid"];
        }
    ASSERT_GT(appears, 0u);

    std::vector<SeenEvent> events = seenEvents(s.run());
    ASSERT_EQ(events.size(), 1u) << describe(events);
    const SeenEvent& e = events[0];
    EXPECT_EQ(e.code, "RoadDamage");
    EXPECT_EQ(e.action, "Start");
    EXPECT_EQ(e.rule, "potholes");
    EXPECT_EQ(e.data["Object"]["ObjectType"].asString(), "RoadPothole");
    EXPECT_GE(e.frame, appears) << describe(events);
    EXPECT_LE(e.frame, appears + kWindow) << describe(events);
    const Json::Value& found = e.data["Object"]["BoundingBox"];
    // The pothole moves down the picture: its box is where the truth's was, shifted a little.
    EXPECT_NEAR(found[0].asInt(), box[0].asInt(), 128);
    EXPECT_NEAR(found[2].asInt(), box[2].asInt(), 128);
    EXPECT_EQ(e.pictures.size(), 1u);

    const std::vector<Json::Value> snaps = s.run().lines("snapshots.jsonl");
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0]["doc"][0]["TaskInfo"]["SnapMode"].asString(), "Evidence");
    EXPECT_EQ(snaps[0]["attachments"].size(), 1u) << "the redundant-info record";
    const Json::Value group = snaps[0]["doc"][0]["TaskInfo"]["GroupID"];

    std::vector<Json::Value> rows;
    std::string error;
    ASSERT_TRUE(queryRows(s, kDatabase, "SELECT * FROM RoadDamage_TrafficCar", rows, error))
        << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["GroupID"], group);
    EXPECT_EQ(rows[0]["EventCode"].asString(), "1701");
    EXPECT_EQ(rows[0]["Event"].asString(), "Road damage");
    EXPECT_EQ(rows[0]["CountInGroup"].asInt(), 1);
    EXPECT_EQ(rows[0]["Channel"].asInt(), 0);
}

}  // namespace
