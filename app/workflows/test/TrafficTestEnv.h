// What the traffic workflow tests share beside SceneTestEnv.h: waiting until the channel has every
// frame back, and driving an unpaced scene until it has delivered a number of frames.
#pragma once

#include <cstdint>

#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {

// The channel's counters once every delivered frame came back, or after 3 s.
inline ZVOP_SCENE_STATS framesBack() {
    ZVOP_SCENE_STATS st{};
    for (int i = 0; i < 300; ++i) {
        ZVOP_SCENE_stats(0, &st);
        if (st.delivered == st.released) break;
        OSA_msleep(10);
    }
    return st;
}

// Waits until the channel delivered n frames (at most 150 s, longer in a checking build); returns
// the count delivered.
inline uint32_t deliverFrames(uint32_t n) {
    ZVOP_SCENE_STATS st{};
    for (int i = 0; i < 1500 * KV_TEST_SLOWDOWN; ++i) {
        ZVOP_SCENE_stats(0, &st);
        if (st.delivered >= n) break;
        OSA_msleep(100);
    }
    return st.delivered;
}

// An unpaced 320 x 180 scene for the frame-burst tests.
inline const char* burstScene() {
    return R"({"paced": false, "depth": 32, "channels": [
        {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 2, "background": 60,
         "objects": [{"x": 20, "y": 60, "w": 40, "h": 40, "vx": 6, "vy": 0, "luma": 240}]}]})";
}

}  // namespace wkfltest
