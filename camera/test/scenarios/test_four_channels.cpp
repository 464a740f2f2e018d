// scenarios/four-channels on the real program: four channels of the perimeter line
// ("MultiVideoAnalyse"), each walker crosses its own channel's tripwire once; every channel raises
// exactly its own event and gets every frame back.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 250;
const uint32_t kWindow = 50;  // the detector's batch, the tracker's and the rule's confirmation

// The perimeter line takes a frame slot without waiting and leaves the frame unanalysed when none
// is free, with this line: four channels on a machine too busy to analyse them as fast as the
// unpaced videos come shed frames, and a walker's crossing can go with them. The last run keeps
// the videos' own pace, which gives the line its real-time slack: a missed event there is a fault,
// not a busy machine.
const char* const kShed = "OSA_queGet fail!";
const int kAttempts = 3;

// Every channel raised an event other than a stop.
bool everyChannelAlarmed(const ScenarioRun& s) {
    const std::vector<SeenEvent> events = seenEvents(s.run());
    for (int channel = 0; channel < 4; ++channel)
        if (std::none_of(events.begin(), events.end(), [&](const SeenEvent& e) {
                return e.channel == channel && e.action != "Stop";
            }))
            return false;
    return true;
}

TEST(Scenario, fourChannels) {
    std::unique_ptr<ScenarioRun> run;
    bool shed = false;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        run = std::make_unique<ScenarioRun>("four-channels");
        if (attempt == kAttempts) run->keepPacing();
        ASSERT_TRUE(run->play(kFrames)) << run->error();
        shed = !everyChannelAlarmed(*run) && run->run().log().find(kShed) != std::string::npos;
        if (!shed || attempt == kAttempts) break;
        std::printf("run %d of %d shed frames (\"%s\") and missed an event: played again\n",
                    attempt, kAttempts, kShed);
    }
    ScenarioRun& s = *run;
    ASSERT_EQ(s.channels(), 4);
    expectRunChecks(s, kFrames);
    ASSERT_FALSE(shed) << "the run at the videos' own pace shed frames (" << kShed
                       << ") and missed an event";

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
