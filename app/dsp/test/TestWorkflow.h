// A workflow row written for the tests: it binds the test plug-in, asks for 320 x 180 NV12 at
// 25 fps, finds the bright box in every frame and hands it back as a one-section result block.
#pragma once

#include <cstdint>
#include <string>

#include "app/dsp/ivf.h"
#include "app/dsp/wkf_box.h"

namespace dsptest {

// Behaviour switches, taken from the scene mask of the "ICRT" request.
constexpr uint64_t kMaskNoStart = 1;     // never calls OpControl(1): the service stays paused
constexpr uint64_t kMaskHoldFrames = 2;  // keeps every frame for a non-real-time result ("SPCP")
// Makes no result to send: each result is handed back either filled but with a failure code, or
// with a success code and an empty area (first word 0).
constexpr uint64_t kMaskWithholdResults = 4;
// A workflow command that starts a paused service, as an analyser's configuration does once it
// is bound to the service and can receive its results.
constexpr uint32_t kTagStart = IVF_TAG('T', 'S', 'T', 'A');

// Where the tests install the test plug-in inside their camera root.
constexpr const char* kPluginPath = "./alg/libdsp_test_plugin.so";
// Copies the built plug-in to kPluginPath under the root.
void installPlugin(const std::string& root);

constexpr uint16_t kSectionBox = 7;
constexpr uint16_t kAreaType = 0x51;
constexpr uint32_t kResultSize = 256;

struct BoxResult {
    uint32_t frmSeq;
    int32_t box[4];  // left, top, right (exclusive), bottom (exclusive); all -1 when none
};

WkfBox testWorkflowRow();

struct WorkflowStats {
    uint32_t created, deleted, processed, configs;
    uint32_t onCpu1Only;  // 1: frames were processed on a thread pinned to CPU 1, 2: not
    uint32_t withheld;    // results handed back unsendable (kMaskWithholdResults)
};
WorkflowStats testWorkflowStats();
void testWorkflowReset();

}  // namespace dsptest
