// The scene's records for the analyser: the 216-byte scene record, the class record, the
// calibrate areas with their staffs and the video analyse format. They are shared with the
// analysis service layer and the algorithm plug-ins: little-endian, 64-bit pointers into memory
// that whoever fills the record owns, and the offsets checked below are part of that interface.
// The framework's scenes fill them (app/framework/SceneRecords.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/config/AlgRecords.h"

namespace Zorvan {
namespace Intelli {

// Polyline or polygon: point count, then (at +8) the points.
typedef AlgPointArray ScenePolyline;
static_assert(sizeof(ScenePolyline) == 16, "algorithm record layout");

// Tracking block of a type-0 scene.
struct SceneTrackBlock {
    uint8_t trackOverlapPercent;
    uint8_t trackDistLimit;
    uint8_t trackTimeLimit;
};

struct SceneLane {
    int8_t laneNumber;
    int8_t mode;
    int8_t directionMask;
    int8_t redLightCardNum;
    uint8_t reserved4[4];
    ScenePolyline stopLine;
    uint8_t leftLineType;
    uint8_t rightLineType;
    uint8_t reserved26[6];
    ScenePolyline leftLine;
    ScenePolyline rightLine;
    ScenePolyline detectLine;
    uint8_t afterDetectLine;  // passed through to the traffic workflows
    uint8_t reserved81[7];
    ScenePolyline preLine;
    ScenePolyline postLine;
    uint8_t reserved120[8];
};
static_assert(sizeof(SceneLane) == 128, "algorithm record layout");
static_assert(offsetof(SceneLane, stopLine) == 8, "algorithm record layout");
static_assert(offsetof(SceneLane, leftLineType) == 24, "algorithm record layout");
static_assert(offsetof(SceneLane, leftLine) == 32, "algorithm record layout");
static_assert(offsetof(SceneLane, rightLine) == 48, "algorithm record layout");
static_assert(offsetof(SceneLane, detectLine) == 64, "algorithm record layout");
static_assert(offsetof(SceneLane, preLine) == 88, "algorithm record layout");
static_assert(offsetof(SceneLane, afterDetectLine) == 80, "algorithm record layout");
static_assert(offsetof(SceneLane, postLine) == 104, "algorithm record layout");

struct SceneLaneExtended {
    uint8_t reserved0[8];
    ScenePolyline waitingLine;
    uint8_t isBorderRight;
    uint8_t isBorderLeft;
    uint8_t reserved26[262];
};
static_assert(sizeof(SceneLaneExtended) == 288, "algorithm record layout");
static_assert(offsetof(SceneLaneExtended, waitingLine) == 8, "algorithm record layout");
static_assert(offsetof(SceneLaneExtended, isBorderRight) == 24, "algorithm record layout");

struct SceneSpeedLimit {
    uint8_t laneNumber;
    uint8_t differCarSize;
    uint8_t reserved2[2];  // the big cars' speeds; the scene base does not read them
    uint8_t maxSpeed;
    uint8_t minSpeed;
    uint8_t smallCarMaxSpeed;
    uint8_t smallCarMinSpeed;
    uint8_t reserved8[24];
};
static_assert(sizeof(SceneSpeedLimit) == 32, "algorithm record layout");

struct SceneAdjustLevel {
    uint8_t type;
    uint8_t time;
    uint8_t level;
    uint8_t reserved3;
    uint8_t tnfEnable;
    uint8_t lumaThreshold;
    uint16_t sensitivity;
    uint8_t reserved8[16];
};
static_assert(sizeof(SceneAdjustLevel) == 24, "algorithm record layout");

// Detail of the traffic scene types (6, 26, 34, 72, 91); offsets from the start of the detail.
struct SceneTrafficDetail {
    uint16_t cameraHeight;
    uint16_t cameraDistance;
    uint16_t nearPoint;
    uint16_t farPoint;
    float nearDistance;
    float farDistance;
    uint8_t type;
    uint8_t adjustLightColor;
    uint8_t laneNumber;  // lanes, laneExtended and speedLimits have this many records
    uint8_t groupsNumber;
    uint8_t reserved20[4];
    SceneLane* lanes;
    void* lightGroups;
    const char* provincePrefix;   // plate province prefix text; null when none
    ScenePolyline* leftBoundary;  // electronic police: the junction's left and right boundaries
    ScenePolyline* rightBoundary;
    uint8_t yellowPlateLetter;
    uint8_t hangingWordPlate;
    uint8_t nonStdPolicePlate;
    uint8_t adjustLevel;
    uint8_t reserved68[4];
    SceneLaneExtended* laneExtended;
    uint8_t reserved80[8];
    uint8_t reportMode;
    uint8_t reserved89[7];
    SceneSpeedLimit* speedLimits;
    uint8_t reserved104[2];
    uint8_t adjustLevelSepNum;
    uint8_t peopleDetectAreaNumber;
    uint8_t reserved108[4];
    SceneAdjustLevel* adjustLevelSep;
    ScenePolyline* peopleDetectArea;
    const char* countryArea;  // plate country-area text; null when none
    uint8_t reserved136[16];
    ScenePolyline* YellowBoxDetectRegion;
    uint8_t reserved160[16];
};
static_assert(sizeof(SceneTrafficDetail) == 176, "algorithm record layout");

// Detail of a type-31 (face analysis) scene.
struct SceneFaceDetail {
    uint8_t needScencImg;
    uint8_t numOfAssistImg;
    uint8_t maxFaceYaw;
    uint8_t maxFacePitch;
    uint8_t maxFaceRoll;
};

// The business line's part of the scene record, read according to the scene type.
union SceneDetail {
    SceneTrackBlock* tracking;  // type 0; null when absent
    const char* plateHints;     // type 29; null when absent
    SceneFaceDetail face;       // type 31
    SceneTrafficDetail traffic;
    uint8_t bytes[176];
};
static_assert(sizeof(SceneDetail) == 176, "algorithm record layout");

struct SceneStruct {
    uint8_t type;  // algorithm scene code
    uint8_t id;
    uint8_t disturbance;
    uint8_t jitter;
    uint8_t dejitter;
    uint8_t depth;
    uint8_t switchMode;
    uint8_t trackFrameMode;
    uint8_t reserved8[16];
    uint32_t longitude;
    uint32_t latitude;
    uint8_t reserved32[8];
    SceneDetail detail;
};
static_assert(sizeof(SceneStruct) == 216, "algorithm record layout");
static_assert(offsetof(SceneStruct, trackFrameMode) == 7, "algorithm record layout");
static_assert(offsetof(SceneStruct, longitude) == 24, "algorithm record layout");
static_assert(offsetof(SceneStruct, latitude) == 28, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail) == 40, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.cameraHeight) == 40, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.nearDistance) == 48, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.farDistance) == 52, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.type) == 56, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.groupsNumber) == 59, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.lanes) == 64, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.lightGroups) == 72, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.yellowPlateLetter) == 104,
              "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.adjustLevel) == 107, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.laneExtended) == 112, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.reportMode) == 128, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.speedLimits) == 136, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.adjustLevelSepNum) == 146,
              "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.peopleDetectAreaNumber) == 147,
              "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.adjustLevelSep) == 152,
              "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.peopleDetectArea) == 160,
              "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.cameraDistance) == 42,
              "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.farPoint) == 46, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.provincePrefix) == 80,
              "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.rightBoundary) == 96, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.countryArea) == 168, "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.traffic.YellowBoxDetectRegion) == 192,
              "algorithm record layout");
static_assert(offsetof(SceneStruct, detail.face.maxFaceRoll) == 44, "algorithm record layout");

struct ClassStruct {
    uint32_t classCode;
    uint8_t reserved4[60];
};
static_assert(sizeof(ClassStruct) == 64, "algorithm record layout");

struct CalibrateStaff {
    int32_t startX;
    int32_t startY;
    int32_t endX;
    int32_t endY;
    int32_t length;  // hundredths
    uint8_t type;    // staff type code
    uint8_t reserved21[11];
};
static_assert(sizeof(CalibrateStaff) == 32, "algorithm record layout");
static_assert(offsetof(CalibrateStaff, type) == 20, "algorithm record layout");

struct CalibrateAreaStruct {
    uint8_t type;     // area type code
    uint8_t method;   // 2 for "ZoomRt"
    uint8_t subType;  // 5 for a five-point "Stereo" area
    uint8_t reserved3[5];
    uint32_t pointNumber;
    uint32_t reserved12;
    AlgPoint* points;
    uint32_t staffNumber;
    uint32_t reserved28;
    CalibrateStaff* staffs;
    uint8_t reserved40[16];
    void* extra;  // left null by the scene base; released with the record
    uint8_t valid;
    uint8_t reserved65[23];
};
static_assert(sizeof(CalibrateAreaStruct) == 88, "algorithm record layout");
static_assert(offsetof(CalibrateAreaStruct, pointNumber) == 8, "algorithm record layout");
static_assert(offsetof(CalibrateAreaStruct, points) == 16, "algorithm record layout");
static_assert(offsetof(CalibrateAreaStruct, staffNumber) == 24, "algorithm record layout");
static_assert(offsetof(CalibrateAreaStruct, staffs) == 32, "algorithm record layout");
static_assert(offsetof(CalibrateAreaStruct, extra) == 56, "algorithm record layout");
static_assert(offsetof(CalibrateAreaStruct, valid) == 64, "algorithm record layout");

// The size, rate and orientation of the video the analyser sees.
struct VideoAnalyseFormat {
    int32_t width;
    int32_t height;
    float fps;
    uint8_t mirror;
    uint8_t flip;
    uint8_t rotate90;
    uint8_t reserved15[113];
};
static_assert(sizeof(VideoAnalyseFormat) == 128, "algorithm record layout");
static_assert(offsetof(VideoAnalyseFormat, fps) == 8, "algorithm record layout");
static_assert(offsetof(VideoAnalyseFormat, mirror) == 12, "algorithm record layout");
static_assert(offsetof(VideoAnalyseFormat, flip) == 13, "algorithm record layout");
static_assert(offsetof(VideoAnalyseFormat, rotate90) == 14, "algorithm record layout");

}  // namespace Intelli
}  // namespace Zorvan
