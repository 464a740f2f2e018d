// Test link objects of the plug-in built for the tests (ids 4-8): what they saw and what they are
// told to produce. The host reaches the probe through the test library's ZVIVS_TEST_Probe.
#pragma once

#include <atomic>
#include <cstdint>

struct IvsTestProbe {
    std::atomic<int> creates[17];
    std::atomic<int> deletes[17];
    std::atomic<int> processed[17];  // buffers per algorithm
    std::atomic<int> controls[17];
    std::atomic<int> soluControls[17];  // control records of kind 5 (solution functions)
    std::atomic<int> flushControls[17];
    std::atomic<int> videoControls[17];
    std::atomic<int> lastSoluFunc[17];  // the solution function of the last kind-5 record
    std::atomic<int>
        movThreshold;  // the confidence threshold of the last motion-merge create record
    std::atomic<int> liveResults;  // results of the test algorithms not yet released
    // What the algorithms make of a frame.
    std::atomic<int> movObjects;     // detections of motion (type 81) per frame, confidence 0
    std::atomic<int> tracksFromMov;  // the tracker turns type-81 detections into tracks (type 62)
    std::atomic<int> tbaAlerts;      // the engine raises this many single-object alerts per track
    std::atomic<int>
        tbaGroupAlert;          // with tbaAlerts: one alert instead, whose objects are all tracks
    std::atomic<int> tbaCargo;  // not 0: each engine object carries a vehicle-cargo attribute of
                                // this state
    std::atomic<int> trajectoryLen;  // points of each track's trajectory
    std::atomic<int> failCreate;     // the algorithm id whose Create fails
    // Sees every control record a test algorithm receives, on the link's task, during the call.
    std::atomic<void (*)(uint32_t algId, const void* control)> onControl;
};

extern "C" typedef IvsTestProbe* (*ZVIVS_TEST_ProbeFn)(void);
