// scenarios/parking-space on the real program with the parking-space stand-in: three cars park
// in the three spaces of a row, one drives off again. The parking-space line (loaded at start-up
// on a product that offers it) reports each change of the row's spaces with its snapshot, hands
// the occupancy to the parking statistics server, and the flow statistics' parking overlay shows
// the cars and the free spaces.
#include <map>
#include <set>

#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 300;
// A space's count is stable once it has not changed for a second (sensitivity 10 at 25 frames/s)
// of the frames the workflow counted; the event may follow the truth's moment by that and a few
// frames more, and by every frame the workflow did not count, which a loaded machine delivers
// all the same: a frame it could not take (all its slots still with the plug-in), and the results
// of a batch from the first one it found no result slot for (the core had not yet taken on the
// results before, while the program was slow to take them from it). The log names each; a batch
// holds at most the workflow's frames in flight.
const uint32_t kWindow = 40;
const char* const kNotAnalysed = "[RPSD] get yuv buffer fail";
const char* const kNoResultSlot = "get free result que fail";
const size_t kFramesInFlight = 10;

// The space (1..3) of a car whose centre lies at x on the 0..8191 grid, 0 for none.
int spaceOf(int x) {
    const int edges[3][2] = {{512, 2560}, {3072, 5120}, {5632, 7680}};
    for (int i = 0; i < 3; ++i)
        if (x > edges[i][0] && x < edges[i][1]) return i + 1;
    return 0;
}

struct Change {
    uint32_t frame;
    std::set<int> occupied;  // the spaces taken from that frame on
};

// Each frame at which the set of taken spaces changes.
std::vector<Change> truthChanges(const ScenarioRun& s) {
    std::vector<Change> out;
    std::set<int> last;
    for (const Json::Value& line : s.truth(0)) {
        std::set<int> now;
        for (const Json::Value& o : line["objects"]) {
            const Json::Value& g = o["grid"];
            if (int space = spaceOf((g[0].asInt() + g[2].asInt()) / 2)) now.insert(space);
        }
        if (now != last) out.push_back({line["seq"].asUInt(), now});
        last = now;
    }
    return out;
}

std::string lastOverlay(const ScenarioRun& s) {
    std::string last;
    for (const Json::Value& l : s.run().lines("platform.jsonl"))
        if (l["event"] == "overlayText") last = l["text"]["Text"].asString();
    return last;
}

TEST(Scenario, parkingSpace) {
    ScenarioRun s("parking-space");
    // The overlay follows the counts on a 2-second timer: the run lasts until it shows the end.
    const std::string finalOverlay = "CarNum: 2|&RemainingParkSpace: 1";
    auto shown = [&] { return lastOverlay(s).find(finalOverlay) != std::string::npos; };
    ASSERT_TRUE(s.play(kFrames, 60, shown)) << s.error();
    expectRunChecks(s, kFrames);

    const std::vector<Change> truth = truthChanges(s);
    ASSERT_EQ(truth.size(), 4u) << "three cars park, one leaves";
    std::vector<SeenEvent> changes;
    size_t snapshots = 0;
    for (const SeenEvent& e : seenEvents(s.run())) {
        if (e.code != "ParkingStatusChangeDetection") continue;
        EXPECT_EQ(e.rule, "row A");
        if (e.action == "Pulse") {
            EXPECT_EQ(e.pictures.size(), 1u) << "the scene picture";
            ++snapshots;
        } else {
            changes.push_back(e);
        }
    }
    ASSERT_EQ(changes.size(), truth.size()) << describe(seenEvents(s.run()));
    EXPECT_EQ(snapshots, truth.size()) << describe(seenEvents(s.run()));
    const size_t notAnalysed =
        timesLogged(s.run(), kNotAnalysed) + kFramesInFlight * timesLogged(s.run(), kNoResultSlot);
    for (size_t i = 0; i < truth.size(); ++i) {
        const SeenEvent& e = changes[i];
        EXPECT_EQ(e.action, "Start");
        EXPECT_GE(e.frame, truth[i].frame) << describe({e});
        EXPECT_LE(e.frame, truth[i].frame + kWindow + notAnalysed)
            << describe({e}) << dropReport(s.run());
        // Every space of the row with its count; the changed one marked.
        const Json::Value& status = e.data["ParkingStatus"];
        ASSERT_EQ(status.size(), 3u) << status.toStyledString();
        for (const Json::Value& space : status) {
            const int id = space["ID"].asInt();
            EXPECT_EQ(space["Name"].asString(), "A" + std::to_string(id));
            EXPECT_EQ(space["ParkedNumber"].asInt(), truth[i].occupied.count(id) ? 1 : 0)
                << "space " << id << " after change " << i << describe({e});
        }
    }

    // The parking overlay: cars and free spaces of the row at the end.
    EXPECT_TRUE(s.reached()) << "last overlay: " << lastOverlay(s);
}

}  // namespace
