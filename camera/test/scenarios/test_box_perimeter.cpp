// scenarios/box-perimeter on the real program with the IVS plug-in: every time the bouncing box's
// centre enters or leaves the perimeter region, one region event with that direction and a
// snapshot, a few frames after the truth's moment.
#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 300;
// Frames an event may follow the truth's crossing: the detector's batch of 4 frames and the
// rules' confirmation of a few frames on the far side.
const uint32_t kWindow = 10;

TEST(Scenario, boxPerimeter) {
    ScenarioRun s("box-perimeter");
    ASSERT_TRUE(s.play(kFrames)) << s.error();
    expectRunChecks(s, kFrames);

    const std::vector<Crossing> truth = truthCrossings(s, 0, gridRect(1600, 1600, 6600, 6600));
    ASSERT_GE(truth.size(), 4u) << "the scene should enter and leave the region twice";
    std::vector<SeenEvent> events;
    for (const SeenEvent& e : seenEvents(s.run()))
        if (e.action != "Stop") events.push_back(e);
    ASSERT_EQ(events.size(), truth.size()) << describe(events);
    for (size_t i = 0; i < truth.size(); ++i) {
        const SeenEvent& e = events[i];
        EXPECT_EQ(e.code, "CrossRegionDetection") << describe({e});
        EXPECT_EQ(e.rule, "perimeter");
        EXPECT_EQ(e.direction, truth[i].entering ? "Enter" : "Leave") << describe({e});
        EXPECT_GE(e.frame, truth[i].frame) << describe({e});
        EXPECT_LE(e.frame, truth[i].frame + kWindow) << describe({e});
        EXPECT_EQ(e.pictures.size(), 1u) << describe({e});
    }
}

}  // namespace
