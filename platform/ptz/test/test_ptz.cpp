/*
 * Sends the simulated head on channel 0 from a set start to an absolute target, polls until it
 * arrives, then checks the zoom, field of view and focus answers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ptz/ptz.h"

namespace {

TEST(Ptz_Sim, movesTowardTheTargetAndSettles) {
    // Pan counts hundredths of a degree: from 35000 up to 36000 and on to 500 is 1500, the other
    // way round 34500.
    ASSERT_EQ(PTZ_SIM_setPosition(0, 35000, 0, 10), 0);
    PTZ_ABS_MOVE_CMD cmd{};
    cmd.pan = 500;  // the short way: through 0
    cmd.tilt = 300;
    cmd.zoomType = PTZ_ZOOM_VALUE;
    cmd.zoom = 20;
    ASSERT_EQ(moveAbsolutelyWithZoom(0, &cmd, 0), 0);
    int32_t pan = 0, tilt = 0, zoom = 0;
    uint8_t focus = 0;
    // Gives up after 200 sleeps of 10 ms, about 2 s; the checks below then report the last values
    // read.
    for (int i = 0; i < 200; ++i) {  // 1500 hundredths at 120 degrees per second: about 125 ms
        getAbsolutelyPosition(0, &pan, &tilt);
        getZoomValue(0, &zoom);
        getFocusstatus(0, &focus);
        if (pan == 500 && tilt == 300 && zoom == 20 && focus == PTZ_FOCUS_SETTLED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(pan, 500);
    EXPECT_EQ(tilt, 300);
    EXPECT_EQ(zoom, 20);
    EXPECT_EQ(focus, PTZ_FOCUS_SETTLED);
    int32_t real = 0, fov1 = 0, fov2 = 0;
    getZoomRealValue(0, &real);
    EXPECT_EQ(real, 200);
    ASSERT_EQ(getFovVal(0, 10, &fov1), 0);
    ASSERT_EQ(getFovVal(0, 20, &fov2), 0);
    EXPECT_EQ(fov1, 6000);
    EXPECT_LT(fov2, fov1);
    EXPECT_EQ(getFovVal(0, 9, &fov1), -1);
    EXPECT_EQ(getAbsolutelyPosition(PTZ_MAX_CHANNELS, &pan, &tilt), -1);
    PTZ_SIM_holdFocus(0, 1);
    getFocusstatus(0, &focus);
    EXPECT_NE(focus, PTZ_FOCUS_SETTLED);
    // Lets go again, so the hold does not outlast this test on channel 0.
    PTZ_SIM_holdFocus(0, 0);
}

}  // namespace
