// scenarios/four-channels on the real program: four channels of the perimeter line
// ("MultiVideoAnalyse"), each walker crosses its own channel's tripwire once; every channel raises
// exactly its own event and gets every frame back.
#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 250;
const uint32_t kWindow = 50;  // the detector's batch, the tracker's and the rule's confirmation

TEST(Scenario, fourChannels) {
    ScenarioRun s("four-channels");
    ASSERT_TRUE(s.play(kFrames)) << s.error();
    ASSERT_EQ(s.channels(), 4);
    expectRunChecks(s, kFrames);

    const std::vector<SeenEvent> events = seenEvents(s.run());
    for (int channel = 0; channel < 4; ++channel) {
        // The walker's centre passing x = 4096, whichever way it walks.
        std::vector<Crossing> truth;
        for (const Crossing& c : truthCrossings(s, channel, gridRect(4096, -1, 8192, 8192)))
            if (!c.appearing) truth.push_back(c);
        ASSERT_EQ(truth.size(), 1u) << "channel " << channel;
        std::vector<SeenEvent> mine;
        for (const SeenEvent& e : events)
            if (e.channel == channel && e.action != "Stop") mine.push_back(e);
        ASSERT_EQ(mine.size(), 1u) << "channel " << channel << describe(events);
        EXPECT_EQ(mine[0].code, "CrossLineDetection");
        EXPECT_EQ(mine[0].rule, "gate" + std::to_string(channel));
        EXPECT_GE(mine[0].frame, truth[0].frame) << describe(mine);
        EXPECT_LE(mine[0].frame, truth[0].frame + kWindow) << describe(mine);
        EXPECT_EQ(mine[0].pictures.size(), 1u) << describe(mine);
    }
}

}  // namespace
