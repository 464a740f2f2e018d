// scenarios/object-monitor on the real program with the left-and-taken stand-ins on channel 0:
// the case standing from the start is taken away (one removal event the frame after it goes), the
// bag put down later stays (one placement event once it stood for the stand-in's 25 images), each
// with a decodable scene snapshot.
#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 200;
const uint32_t kStand =
    25;  // analysed images a new object stands before the stand-in calls it left
const uint32_t kWindow = 3;  // the hand-over of the result

TEST(Scenario, objectMonitor) {
    ScenarioRun s("object-monitor");
    ASSERT_TRUE(s.play(kFrames)) << s.error();
    expectRunChecks(s, kFrames);

    // The truth: object 0 (the case) is there from frame 1 and gone after its last frame, object 1
    // (the bag) comes later and stays.
    uint32_t caseLast = 0, bagFirst = 0;
    for (const Json::Value& line : s.truth(0))
        for (const Json::Value& o : line["objects"]) {
            if (o["index"].asInt() == 0) caseLast = line["seq"].asUInt();
            if (o["index"].asInt() == 1 && bagFirst == 0) bagFirst = line["seq"].asUInt();
        }
    ASSERT_GT(caseLast, 0u);
    ASSERT_GT(bagFirst, 0u);

    std::vector<SeenEvent> placed, taken;
    for (const SeenEvent& e : seenEvents(s.run())) {
        if (e.code == "ObjectPlacementDetection") placed.push_back(e);
        if (e.code == "ObjectRemovalDetection") taken.push_back(e);
    }
    ASSERT_EQ(placed.size(), 1u) << describe(seenEvents(s.run()));
    ASSERT_EQ(taken.size(), 1u) << describe(seenEvents(s.run()));
    EXPECT_EQ(placed[0].rule, "left");
    EXPECT_EQ(placed[0].channel, 0);
    EXPECT_GE(placed[0].frame, bagFirst + kStand - 1) << describe(placed);
    EXPECT_LE(placed[0].frame, bagFirst + kStand - 1 + kWindow) << describe(placed);
    EXPECT_EQ(taken[0].rule, "taken");
    EXPECT_GE(taken[0].frame, caseLast + 1) << describe(taken);
    EXPECT_LE(taken[0].frame, caseLast + 1 + kWindow) << describe(taken);
    EXPECT_EQ(placed[0].pictures.size(), 1u);
    EXPECT_EQ(taken[0].pictures.size(), 1u);
}

}  // namespace
