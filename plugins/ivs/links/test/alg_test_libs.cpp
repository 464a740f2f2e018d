// What the test libraries behind the bridges saw and are told to produce.
#include "plugins/ivs/links/test/alg_test_libs.h"

#include <cstdlib>
#include <cstring>

namespace kvalgs {

// The one record shared by the test libraries and the tests. It is built on first use, which C++
// makes safe between threads and independent of the order of static objects.
TestLibs& libs() {
    static TestLibs t;
    return t;
}

// Puts every listed counter, record and plan back to its default, so one test doesn't see
// another's. It takes the mutex the libraries use, so it must not be called with that mutex held.
void TestLibs::reset() {
    std::lock_guard<std::mutex> g(m);
    odInits = odCreates = odDestroys = odProcess = odFeatureCalls = odFlushes = odFailCreate =
        odFailProcess = 0;
    odDets.clear();
    odProcessTypes.clear();
    odBatchSizes.clear();
    odPicWidths.clear();
    odPicIndexes.clear();
    odPicPlanes.clear();
    odControlTypes.clear();
    mdRegions.clear();
    odLayers = 0;
    odFeat[0] = odFeat[1] = odFeat[2] = 0;
    odFeatBad = false;
    odFeatFail = false;
    odFeatLayers.clear();
    odControls.clear();
    odFeatQueries.clear();
    odFlush.clear();
    odControlFail = 0;
    odSceneLight = -1;
    mdProcess = mdCreates = mdReleases = 0;
    mdBoxes = 2;
    mdInvalid = mdSkipped = 0;
    // 64 x 48 goes with the 3072 bytes that the merging library reports for its foreground size.
    mdFgWidth = 64;
    mdFgHeight = 48;
    mdFailCreate = 0;
    mdPolicy = 3;
    mdControls.clear();
    mdSceneLight = -1;
    mdSkip = -1;
    mdControlFail = 0;
    mdFlush.clear();
    mdAlgType = mdMaxRect = -1;
    mdWord312 = 0;
    mdPlatformSize = 0;
    mdPlatform = nullptr;
    movProcess = movCreates = 0;
    movOutConf.clear();
    movOutBold.clear();
    // Starts true because the merging library only ever clears it.
    movSawList = true;
    movLastInCount = -1;
    movSideKinds.clear();
    movSideSizes.clear();
    movLastMotion.clear();
    movControls.clear();
    movSoluFunc = movSoluValue = -1;
    movThresh = -1;
    movRegions.clear();
    movFailProcess = 0;
    movPaired.clear();
    motProcess = motCreates = motReleases = 0;
    motFailEvery = 0;
    // Negative, so the tracker follows the number of detections; 0 would mean no tracks.
    motTracks = -1;
    motTrajLen = 5;
    motNullSlot = -1;
    motSceneLight = -1;
    motLastDetNum = -1;
    motLastDets.clear();
    motControls.clear();
    motLastPtz.clear();
    motLastMov = false;
    // Not -1 as elsewhere, so a create that passed -1 can be told from no create.
    motLastAlgType = -100;
    motLastLimits[0] = motLastLimits[1] = motLastLimits[2] = 0;
    tbaProcess = tbaCreates = tbaReleases = 0;
    tbaFailAt = 0;
    tbaControls.clear();
    tbaControlStatus = tbaCreateStatus = 0;
    tbaFlushSizes.clear();
    tbaTestType = -1;
    tbaSceneLight = -1;
    tbaHeatQueries = 0;
    tbaAlerts = 0;
    // Once a test plants alerts, each has one object unless the test says otherwise.
    tbaSingleObjs = 1;
    tbaListObjs = 0;
    tbaLastTrkNum = tbaLastDetNum = -1;
    tbaLastFgbg.clear();
    tbaLastTrk.clear();
    tbaLastDet.clear();
    tbaPolicy = tbaOutObjs = 0;
    tbaOutRects.clear();
    tbaFeatureLen = tbaQbicNum = tbaNumericRows = 0;
    tbaStaffCalls = tbaStaffStatus = tbaStaffWidth = tbaStaffHeight = 0;
    tbaStaff.clear();
}

}  // namespace kvalgs
