#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/business/traffic/TimelySnap.h"
#include "app/business/traffic/test/TrafficTestEnv.h"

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
}

TEST_F(TimelySnapTest, switchingTheModeOffDropsTheObjects) {
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": 2}])"));
    snap()->addObject(object(1, 100, 10), false);
    snap()->addObject(object(2, 100, 10), true);
    EXPECT_EQ(snap()->objectCount(), 2u);
    snap()->onSnapModeCfg("TrafficIllegalSnapMode", cfg(R"([{"SnapMode": 0}])"));
    EXPECT_EQ(snap()->objectCount(), 0u);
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
}
