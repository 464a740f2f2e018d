#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/PacketHandler.h"
#include "app/analyser/TaskMgr.h"
#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/business/traffic/SplitGroup.h"
#include "app/business/traffic/TimelySnap.h"
#include "app/business/traffic/test/TrafficTestEnv.h"
#include "platform/components/PtzIntelliAppMgr.h"

using namespace Zorvan::Intelli;
using trtest::parse;

namespace {

class TimelySnapTest : public trtest::TrafficTest {
protected:
    void TearDown() override {
        snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg("null"));
        trtest::TrafficTest::TearDown();
    }
    static CTimelySnap* snap() { return CTimelySnap::instance(); }
    static std::shared_ptr<Json::Value> cfg(const std::string& text) {
        return std::make_shared<Json::Value>(parse(text));
    }
    static CTimelySnap::TimelyObject object(uint32_t id, uint32_t utc, uint32_t interval) {
        CTimelySnap::TimelyObject o;
        std::memset(&o, 0, sizeof o);
        o.objectId = id;
        o.utc = utc;
        o.interval = interval;
        return o;
    }
};

// A running "TrafficIllegal" analyser of channel 0 on the fake service layer, for the cycles that
// snap; stopped and the manager dropped at the end.
class RunningIllegalAnalyser : public Zorvan::Intelli::IPacketHandler {
public:
    RunningIllegalAnalyser() {
        antest::fakeAnls().reset();
        CDevAnalyserResourceMgr::destroyInstance();
        uint32_t version = noResourceVersion;
        analyser = CDevAnalyserResourceMgr::instance()->getAnalyser(0, version, "TrafficIllegal");
        fake = antest::fakeAnls().last();
        if (analyser == nullptr || fake == nullptr) return;
        fake->objectBytes = sizeof(CTimelySnap::AnalyseObjectCommand);
        analyser->enter();
        analyser->start(this);
        analyser->leave();
    }
    ~RunningIllegalAnalyser() override {
        if (analyser != nullptr) {
            analyser->enter();
            analyser->stop();
            analyser->leave();
        }
        CDevAnalyserResourceMgr::instance()->stop();
        CDevAnalyserResourceMgr::destroyInstance();
    }
    void handlePacket(const VideoAnalysePacket*, bool, int) override {}
    int snaps() { return fake->count("setAnalyseObject"); }
    CTimelySnap::AnalyseObjectCommand lastCommand() {
        CTimelySnap::AnalyseObjectCommand command;
        std::memset(&command, 0, sizeof command);
        std::lock_guard<std::mutex> lock(fake->mutex);
        if (fake->lastObjects.size() >= sizeof command)
            std::memcpy(&command, fake->lastObjects.data(), sizeof command);
        return command;
    }

    CAnalyser* analyser = nullptr;
    antest::FakeVideoAnalyser* fake = nullptr;
};

// The tour commands the thread sent, as "channel:command".
std::vector<std::string> tourCommands(const std::vector<Json::Value>& lines) {
    std::vector<std::string> commands;
    for (const Json::Value& line : lines)
        if (line["event"] == "ptzTour")
            commands.push_back(std::to_string(line["doc"]["channel"].asInt()) + ":" +
                               std::to_string(line["doc"]["command"].asInt()));
    return commands;
}

}  // namespace

TEST_F(TimelySnapTest, onlyAnIntegerSnapModeTwoMakesAChannelTimed) {
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": 1}, {"SnapMode": 2}])"));
    EXPECT_TRUE(snap()->isThreadRunning());
    EXPECT_FALSE(snap()->isTimelyChannel(0));
    EXPECT_TRUE(snap()->isTimelyChannel(1));
    EXPECT_FALSE(snap()->isTimelyChannel(2));
    EXPECT_FALSE(snap()->isTimelyChannel(-1));
    EXPECT_TRUE(snap()->isTimelySnapRule(1, "TrafficParkingB"));
    EXPECT_FALSE(snap()->isTimelySnapRule(0, "TrafficParking"));
    EXPECT_FALSE(snap()->isTimelySnapRule(1, "TrafficJam"));

    // Not an array: the thread stops, the configuration stays.
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"({"SnapMode": 2})"));
    EXPECT_FALSE(snap()->isThreadRunning());
    EXPECT_TRUE(snap()->isTimelyChannel(1));
    // A text does not count.
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": "2"}])"));
    EXPECT_FALSE(snap()->isTimelyChannel(0));
    EXPECT_FALSE(snap()->isThreadRunning());
    // Nor does a fraction that would round down to 2.
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": 2.5}])"));
    EXPECT_FALSE(snap()->isTimelyChannel(0));
    EXPECT_FALSE(snap()->isThreadRunning());
}

TEST_F(TimelySnapTest, switchingTheModeOffDropsTheObjects) {
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": 2}])"));
    snap()->addObject(object(1, 100, 10), false);
    snap()->addObject(object(2, 100, 10), true);
    EXPECT_EQ(snap()->objectCount(), 2u);
    // The split groups go with the mode too.
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 1, "TrafficIllegal"), nullptr);
    task->setStopOnDestruction(false);
    CSplitGroup::instance()->addTask(4, task);
    ASSERT_EQ(CSplitGroup::instance()->groupCount(), 1u);
    // So do the snapshot tasks of the framework.
    auto pending = std::make_shared<CSnapTask>(SnapContext(0, 1, "TrafficIllegal"), nullptr);
    pending->setStopOnDestruction(false);
    ASSERT_TRUE(CTaskMgr::instance()->addTask(pending));
    ASSERT_EQ(CTaskMgr::instance()->size(), 1u);
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": 0}])"));
    EXPECT_EQ(snap()->objectCount(), 0u);
    EXPECT_EQ(CTaskMgr::instance()->size(), 0u);
    EXPECT_EQ(CSplitGroup::instance()->groupCount(), 0u);
    EXPECT_FALSE(CSplitGroup::instance()->isTimerRunning());
}

TEST_F(TimelySnapTest, cyclesPauseAndResumeTheTour) {
    CTimelySnap::CycleState state;
    // Nothing held after a paused tour: the next cycle asks to resume it.
    state.pause = true;
    snap()->runCycle(1000, state, Zorvan::Component::TComPtr<Zorvan::PTZ::IPtzIntelliAppMgr>());
    EXPECT_TRUE(state.needReset);
    // A due object of a channel without a running "TrafficIllegal" analyser is left alone.
    state = CTimelySnap::CycleState();
    snap()->addObject(object(5, 1000, 30), true);
    snap()->runCycle(1030, state, Zorvan::Component::TComPtr<Zorvan::PTZ::IPtzIntelliAppMgr>());
    EXPECT_FALSE(state.pause);
    EXPECT_EQ(snap()->snappingCount(), 0u);

    // The PTZ target of each mode.
    CTimelySnap::TimelyObject o = object(1, 0, 0);
    o.panA = 10;
    o.tiltA = 20;
    o.zoomA = 100;
    o.panB = 30;
    o.tiltB = 40;
    o.zoomB = 40;
    o.zoomRatio = 5;
    int32_t pan, tilt, zoom;
    o.mode = 0;
    CTimelySnap::ptzTarget(o, pan, tilt, zoom);
    EXPECT_EQ(pan * 10000 + tilt * 100 + zoom, 10 * 10000 + 20 * 100 + 100);
    o.mode = 1;
    CTimelySnap::ptzTarget(o, pan, tilt, zoom);
    EXPECT_EQ(pan * 10000 + tilt * 100 + zoom, 30 * 10000 + 40 * 100 + 40);
    o.mode = 2;
    CTimelySnap::ptzTarget(o, pan, tilt, zoom);
    EXPECT_EQ(pan, 10);
    EXPECT_EQ(zoom, 70);
    // The ratio counts from zoom B towards zoom A.
    o.zoomRatio = 2;
    CTimelySnap::ptzTarget(o, pan, tilt, zoom);
    EXPECT_EQ(zoom, 52);
}

// A snapshot of the second table that timed out makes its object due again.
TEST_F(TimelySnapTest, anObjectOfTheSecondTableIsSnappedAgainAfterItsTimeOut) {
    RunningIllegalAnalyser running;
    ASSERT_TRUE(running.analyser != nullptr && running.fake != nullptr);
    auto ptz = Zorvan::Intelli::localComponent<Zorvan::PTZ::IPtzIntelliAppMgr>();
    snap()->addObject(object(8, 1000, 10), true);
    CTimelySnap::CycleState state;
    snap()->runCycle(1010, state, ptz);
    ASSERT_EQ(running.snaps(), 1);
    snap()->runCycle(1041, state, ptz);  // given up
    EXPECT_EQ(snap()->snappingCount(), 0u);
    snap()->runCycle(1042, state, ptz);
    EXPECT_EQ(running.snaps(), 2);
    EXPECT_EQ(snap()->snappingCount(), 1u);
}

// The thread that paused the tour resumes it when it is stopped.
TEST_F(TimelySnapTest, theThreadResumesThePausedTourWhenItStops) {
    RunningIllegalAnalyser running;
    ASSERT_TRUE(running.analyser != nullptr && running.fake != nullptr);
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": 2}])"));
    ASSERT_TRUE(snap()->isThreadRunning());
    snap()->addObject(object(9, 0, 0), false);
    for (int i = 0; i < 400 && snap()->snappingCount() == 0; ++i) Zorvan::Infra::CThread::sleep(50);
    ASSERT_EQ(snap()->snappingCount(), 1u) << "no snapshot within 20 s";
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": 0}])"));
    EXPECT_FALSE(snap()->isThreadRunning());
    EXPECT_EQ(tourCommands(outputLines("platform.jsonl")),
              (std::vector<std::string>{"0:15", "0:16"}));
}

TEST_F(TimelySnapTest, aDueObjectPausesTheTourAndIsSnappedOnceUntilItsSnapshotTimesOut) {
    RunningIllegalAnalyser running;
    ASSERT_TRUE(running.analyser != nullptr && running.fake != nullptr);
    auto ptz = Zorvan::Intelli::localComponent<Zorvan::PTZ::IPtzIntelliAppMgr>();
    ASSERT_TRUE(ptz);
    // The second table is looked at first; its object here is not due yet.
    CTimelySnap::TimelyObject parked = object(3, 1000, 30);
    std::memcpy(parked.uuid, "uuid-of-the-parked-car", sizeof parked.uuid);
    parked.position[0] = 0x1122334455667788ull;
    parked.position[1] = 42;
    parked.value0 = -7;
    parked.value1 = 9;
    parked.mode = 1;
    parked.panB = 11;
    parked.tiltB = 22;
    parked.zoomB = 33;
    snap()->addObject(parked, false);
    snap()->addObject(object(7, 1000, 100), true);

    CTimelySnap::CycleState state;
    snap()->runCycle(1029, state, ptz);  // nothing due: the tour goes on
    EXPECT_FALSE(state.pause);
    EXPECT_EQ(running.snaps(), 0);
    snap()->runCycle(1030, state, ptz);
    EXPECT_TRUE(state.pause);
    EXPECT_FALSE(state.needReset);
    EXPECT_EQ(snap()->snappingCount(), 1u);
    ASSERT_EQ(running.snaps(), 1);
    const CTimelySnap::AnalyseObjectCommand command = running.lastCommand();
    EXPECT_EQ(command.count, 1);
    EXPECT_EQ(command.reserved, 0);
    EXPECT_EQ(command.position[0], 0x1122334455667788ull);
    EXPECT_EQ(command.position[1], 42u);
    EXPECT_EQ(command.type, 2);
    EXPECT_EQ(command.mode, 1);
    EXPECT_EQ(std::string(command.uuid, sizeof command.uuid), "uuid-of-the-parked-car");
    EXPECT_EQ(command.value0, -7);
    EXPECT_EQ(command.value1, 9);
    EXPECT_EQ(command.pan * 10000 + command.tilt * 100 + command.zoom, 11 * 10000 + 22 * 100 + 33);

    // While its snapshot is in progress nothing else is snapped; 30 s later it is given up.
    snap()->runCycle(1060, state, ptz);
    EXPECT_EQ(snap()->snappingCount(), 1u);
    snap()->runCycle(1061, state, ptz);
    EXPECT_EQ(snap()->snappingCount(), 0u);
    EXPECT_EQ(running.snaps(), 1);
    // The tour stays paused with nothing to snap in the second table: it is to be resumed, and
    // the thread starts over with both flags clear (it then sends the resume command).
    snap()->runCycle(1062, state, ptz);
    EXPECT_TRUE(state.needReset);
    EXPECT_EQ(running.snaps(), 1);
    state = CTimelySnap::CycleState();
    // The object whose snapshot timed out is due again.
    snap()->runCycle(1063, state, ptz);
    EXPECT_EQ(running.snaps(), 2);
    EXPECT_EQ(snap()->snappingCount(), 1u);
    EXPECT_EQ(tourCommands(outputLines("platform.jsonl")),
              (std::vector<std::string>{"0:15", "0:15"}));

    // A refused snapshot leaves the object waiting and asks for the tour to be resumed.
    snap()->runCycle(1100, state, ptz);  // the one in progress times out
    running.fake->setStatus("setAnalyseObject", -1);
    state = CTimelySnap::CycleState();
    snap()->runCycle(1101, state, ptz);
    EXPECT_TRUE(state.pause);
    EXPECT_TRUE(state.needReset);
    EXPECT_EQ(snap()->snappingCount(), 0u);

    // Switching the mode off forgets the snapshot in progress with the objects.
    running.fake->setStatus("setAnalyseObject", 0);
    snap()->runCycle(1102, state, ptz);
    ASSERT_EQ(snap()->snappingCount(), 1u);
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": 0}])"));
    EXPECT_EQ(snap()->snappingCount(), 0u);
    EXPECT_EQ(snap()->objectCount(), 0u);
}
