// Test libraries behind the bridges of the link objects: they record what reaches them and return
// what a test plants. One process-wide state, cleared by TestLibs::reset() in every fixture.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "shared/vds/zvivs_vds_api.h"

namespace kvalgs {

struct PlantedDet {
    int16_t rect[4];
    int32_t coarse;  // library coarse class
    float conf;
    int32_t fine;  // fine class
    // The library's further words: 16, cell 24, layer 28, anchor 32, mode 36, sub-type 40, 44, 48.
    int32_t extra2 = 0, cell = 0, layer = 0, anchor = 0, detType = 0, subType = 0, extra3 = 0,
            extra4 = 0;
};

// A detection as the tracker received it.
struct SeenDet {
    int32_t type, det_id, sub_type, cell_id, layer_id, det_type;
    const void* ud;
};

struct TestLibs {
    std::mutex m;
    // Detector.
    std::atomic<int> odInits{0}, odCreates{0}, odDestroys{0}, odProcess{0}, odFeatureCalls{0},
        odFlushes{0};
    std::atomic<int> odFailCreate{0}, odFailProcess{0};
    std::vector<PlantedDet> odDets;
    std::vector<int> odProcessTypes;  // image type of the handle of every call
    std::vector<int> odBatchSizes;
    std::vector<int> odPicWidths;  // width of the first picture of every call
    // The first picture's frame index and first plane address of every call.
    std::vector<int> odPicIndexes;
    std::vector<const void*> odPicPlanes;
    // Every command with the image type of the handle it went to (-1 without a handle).
    std::vector<std::pair<int32_t, int>> odControlTypes;
    int odLayers = 0;
    int odFeat[3] = {0, 0, 0};
    bool odFeatBad = false;
    bool odFeatFail = false;                     // the feature export answers -15
    std::vector<std::vector<int>> odFeatLayers;  // sizes by layer; empty: odFeat for every layer
    std::vector<int> odControls;
    // Every feature-size question: {byte size, layer asked for, 1 when the answer part came
    // zeroed}.
    std::vector<std::vector<int>> odFeatQueries;
    std::vector<int32_t> odFlush;  // the last flush record: byte size, camera, option
    int odControlFail = 0;         // the command that answers -15
    int odSceneLight = -1;         // the last create's scene image light; -1 without a scene
    // Motion detection.
    std::atomic<int> mdProcess{0}, mdCreates{0}, mdReleases{0};
    int mdBoxes = 2;
    int mdInvalid = 0, mdSkipped = 0;  // the flags each processed picture answers
    int mdFgWidth = 64;                // the foreground picture's width the library answers
    int mdFgHeight = 48;               // and its height
    int mdFailCreate = 0;              // the create answers -15
    int mdPolicy = 3;                  // its foreground/background output policy
    std::vector<int> mdControls;       // every command it received, in order
    int mdSceneLight = -1;             // the last create's scene image light; -1 without a scene
    int mdSkip = -1;                   // the last skip-frames count
    int mdControlFail = 0;             // the command that answers -15
    std::vector<int32_t> mdFlush;      // the last flush record: byte size, camera, option
    // The last create's parameter: method, box capacity, pass-through word, and the platform
    // configuration it points to (its byte size, its address).
    int32_t mdAlgType = -1, mdMaxRect = -1;
    uint64_t mdWord312 = 0;
    uint32_t mdPlatformSize = 0;
    const void* mdPlatform = nullptr;
    std::vector<std::vector<uint8_t>> mdRegions;  // the 256-byte records of the last region set
    // Object merging.
    std::atomic<int> movProcess{0}, movCreates{0};
    std::vector<float> movOutConf;  // objects the merging returns; empty: echo the input list
    std::vector<int> movOutBold;
    bool movSawList = true;  // every call had an object list
    int movLastInCount = -1;
    std::vector<int> movSideKinds;       // kinds of the last call's side records
    std::vector<int> movSideSizes;       // and their size words
    std::vector<uint8_t> movLastMotion;  // the last call's motion record (128 bytes); empty: none
    std::vector<int> movControls;
    int movSoluFunc = -1, movSoluValue = -1;
    int movThresh = -1;                            // the last sensitivity command's value
    std::vector<std::vector<uint8_t>> movRegions;  // region records of the last command 12
    int movFailProcess = 0;                        // nonzero: what Process answers
    std::vector<std::vector<uint8_t>> movPaired;   // the last call's paired objects (128 bytes)
    // Tracker.
    std::atomic<int> motProcess{0}, motCreates{0}, motReleases{0};
    int motFailEvery = 0;  // every n-th call fails
    int motTracks = -1;    // tracks per frame; -1: one per detection
    int motTrajLen = 5;
    int motNullSlot = -1;    // a slot given without an object; -1: none
    int motSceneLight = -1;  // the last create record's scene light; -1: no scene
    int motLastDetNum = -1;
    std::vector<SeenDet> motLastDets;  // the last call's detections
    std::vector<int> motControls;      // every other command the tracker received, in order
    std::vector<float> motLastPtz;     // the last call's pan, tilt and zoom; empty without them
    bool motLastMov = false;           // the last call had a motion input with its foreground
    int motLastAlgType = -100;         // the last create record's algorithm type
    uint32_t motLastLimits[3] = {0, 0, 0};  // its detections, tracks and trajectory length
    // Behaviour engine.
    std::atomic<int> tbaProcess{0}, tbaCreates{0}, tbaReleases{0};
    int tbaAlerts = 0;      // alerts per frame
    int tbaSingleObjs = 1;  // objects of the single form
    int tbaListObjs = 0;    // objects of the list form
    int tbaLastTrkNum = -1, tbaLastDetNum = -1;
    std::vector<uint8_t> tbaLastFgbg;  // the last call's foreground/background item; empty: none
    std::vector<uint8_t> tbaLastTrk;   // the last call's tracked-object records, 256 bytes each
    std::vector<uint8_t> tbaLastDet;   // the last call's detected-object records, 116 bytes each
    int tbaFailAt = 0;                 // > 0: the call of this number fails
    int tbaHeatQueries = 0;            // heat-map queries received
    std::vector<int> tbaControls;      // every command with a handle, in order
    int tbaControlStatus = 0;          // the answer to every article command (1024 and above)
    int tbaCreateStatus = 0;           // != 0: the engine's create fails with it
    std::vector<int> tbaFlushSizes;    // the byte size of every flush record, in order
    int tbaTestType = -1;              // the last calibration test's type
    int tbaSceneLight = -1;            // the last create record's scene light
    int tbaPolicy = 0;   // object-output policy (bit 0 objects, bit 1 their attributes)
    int tbaOutObjs = 0;  // objects of the output, each with a trajectory and a move value
    std::vector<std::array<int16_t, 4>> tbaOutRects;  // their rectangles (and further words)
    int tbaFeatureLen = 0;   // > 0: every alert object carries a feature of this many bytes
    int tbaQbicNum = 0;      // > 0: ... and a feature-compare result of this many records
    int tbaNumericRows = 0;  // > 0: the alerts' function is a numeric analysis with this table
    // The last staff calibration the engine was given, and its answer.
    int tbaStaffCalls = 0, tbaStaffStatus = 0, tbaStaffWidth = 0, tbaStaffHeight = 0;
    std::vector<uint8_t> tbaStaff;
    void reset();
};

TestLibs& libs();

}  // namespace kvalgs
