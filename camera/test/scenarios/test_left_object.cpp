// scenarios/left-object on the real program with the IVS plug-in: the behaviour engine's
// scene-change module (balg_tba_normal.json serves function 0x10003 with the left and taken states
// through "iaa_alert_change_object") raises one left-object event for the bag put down and one
// taken-object event for the case taken away, each with its snapshot.
#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 360;
// The module looks once a second (every 25th frame from frame 1); a change is reported on its
// fifth look: two still looks make the track, then the rules' three seconds ("MinDuration").
const uint32_t kLook = 25, kLooks = 5;

uint32_t firstLookAtOrAfter(uint32_t frame) {
    return frame <= 1 ? 1 : 1 + (frame - 1 + kLook - 1) / kLook * kLook;
}

TEST(Scenario, leftObject) {
    ScenarioRun s("left-object");
    ASSERT_TRUE(s.play(kFrames)) << s.error();
    expectRunChecks(s, kFrames);

    // Object 0 (the case) stands from frame 1 and is gone after its last frame; object 1 (the
    // bag) is put down later and stays.
    uint32_t caseGone = 0, bagDown = 0;
    Json::Value bagBox, caseBox;
    for (const Json::Value& line : s.truth(0))
        for (const Json::Value& o : line["objects"]) {
            if (o["index"].asInt() == 0) caseGone = line["seq"].asUInt() + 1, caseBox = o["grid"];
            if (o["index"].asInt() == 1 && bagDown == 0)
                bagDown = line["seq"].asUInt(), bagBox = o["grid"];
        }
    ASSERT_GT(caseGone, 1u);
    ASSERT_GT(bagDown, 1u);

    std::vector<SeenEvent> left, taken;
    for (const SeenEvent& e : seenEvents(s.run())) {
        if (e.code == "LeftDetection") left.push_back(e);
        if (e.code == "TakenAwayDetection") taken.push_back(e);
    }
    ASSERT_EQ(left.size(), 1u) << describe(seenEvents(s.run()));
    ASSERT_EQ(taken.size(), 1u) << describe(seenEvents(s.run()));
    const struct {
        const SeenEvent& event;
        uint32_t change;
        const Json::Value& box;
        const char* rule;
    } cases[] = {{left[0], bagDown, bagBox, "left"}, {taken[0], caseGone, caseBox, "taken"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.event.rule, c.rule);
        EXPECT_EQ(c.event.action, "Start");
        EXPECT_NEAR(c.event.frame, firstLookAtOrAfter(c.change) + kLooks * kLook, kLook)
            << describe({c.event});
        // The reported spot is where the object stood.
        const Json::Value& found = c.event.data["Object"]["BoundingBox"];
        EXPECT_NEAR(found[0].asInt(), c.box[0].asInt(), 256) << describe({c.event});
        EXPECT_NEAR(found[1].asInt(), c.box[1].asInt(), 256) << describe({c.event});
        EXPECT_EQ(c.event.pictures.size(), 1u);
    }
}

}  // namespace
