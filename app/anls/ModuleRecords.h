// The module records of a scene handed to the algorithm: one 200-byte module record and one
// 512-byte extension per detection module. The framework's modules fill them (IntelliModule.h) and
// the analysis service layer reads them field by field; the offsets checked below are part of
// that interface. Little-endian; the pointers refer to memory that the module owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/config/AlgRecords.h"

namespace Zorvan {
namespace Intelli {

struct ModuleObjectFilter {
    uint8_t objectType;
    uint8_t reserved1[7];
    AlgSizeFilter* sizeFilter;
    uint8_t reserved16[24];
};
static_assert(sizeof(ModuleObjectFilter) == 40, "algorithm record layout");

struct ModuleSpecialRegion {
    uint32_t pointNumber;
    uint32_t reserved4;
    AlgPoint* points;
    uint32_t property;  // 20, 21 or 22; 0 without a known property
    uint8_t reserved20[20];
};
static_assert(sizeof(ModuleSpecialRegion) == 40, "algorithm record layout");

struct ModuleSizeClassifier {
    int32_t number;
    int32_t reserved4;
    float* values;
};

struct ModuleFisheyeRegion {
    int32_t x, y, hAngle, vAngle;
    int32_t mountMode;
};

struct ModuleStruct {
    uint8_t type;
    uint8_t sensitivity;
    uint8_t snapShot;
    uint8_t backgroud;
    uint8_t reserved4[4];
    uint32_t detectRegionPointNumber;
    uint32_t reserved12;
    AlgPoint* detectRegionPoints;
    uint32_t maskRegionCount;
    uint32_t reserved28;
    AlgPointArray* maskRegions;
    uint32_t trackRegionPointNumber;
    uint32_t reserved44;
    AlgPoint* trackRegionPoints;
    uint32_t sizeFilterType;
    int32_t sizeFilterMinSize[2];
    int32_t sizeFilterMaxSize[2];
    uint32_t attributes;
    ModuleSizeClassifier* sizeClassifier;
    uint8_t maxSpeed;
    uint8_t antiDisturbance;
    uint8_t shadow;
    uint8_t backlight;
    uint32_t categoryMask;
    uint8_t disturbance;
    uint8_t detectBalance;
    uint8_t accuracy;
    uint8_t contourAssistantTrack;
    uint8_t reserved100[4];
    AlgSizeFilter* sizeFilterRecord;
    ModuleObjectFilter* objectFilters;
    uint8_t objectFilterCount;
    uint8_t specialRegionCount;
    uint8_t effects;
    uint8_t forbidSnapOneMore;
    uint8_t reserved124[4];
    int32_t* objectImageSize;  // width, height
    ModuleSpecialRegion* specialRegions;
    uint8_t plateAnalyseMode;
    uint8_t plateAnalyseModeEx;
    uint8_t diffZeroOrD;
    uint8_t fisheyeIntelliMode;
    uint32_t actionMask;
    uint8_t* yellowLineSensitivity;
    ModuleFisheyeRegion* fisheyeDetectRegion;
    uint8_t* detectSensitivity;
    uint8_t reserved176[2];
    uint8_t classType;
    uint8_t speedSource;
    uint8_t reserved180;
    uint8_t speedAdjustEnable;
    uint16_t speedAdjustWaitTime;
    int32_t queueSpace;
    uint8_t featureExtractEnable;
    uint8_t swapMainDriverSeat;
    uint8_t bottomSnapEnable;
    uint8_t closeTrackFrame;
    uint8_t reserved192[8];
};
static_assert(sizeof(ModuleStruct) == 200, "algorithm record layout");
static_assert(offsetof(ModuleStruct, maskRegions) == 32, "algorithm record layout");
static_assert(offsetof(ModuleStruct, sizeFilterType) == 56, "algorithm record layout");
static_assert(offsetof(ModuleStruct, sizeFilterRecord) == 104, "algorithm record layout");
static_assert(offsetof(ModuleStruct, objectImageSize) == 128, "algorithm record layout");
static_assert(offsetof(ModuleStruct, plateAnalyseMode) == 144, "algorithm record layout");
static_assert(offsetof(ModuleStruct, yellowLineSensitivity) == 152, "algorithm record layout");
static_assert(offsetof(ModuleStruct, classType) == 178, "algorithm record layout");
static_assert(offsetof(ModuleStruct, queueSpace) == 184, "algorithm record layout");
static_assert(offsetof(ModuleStruct, closeTrackFrame) == 191, "algorithm record layout");

struct ModuleExStruct {
    uint8_t objInitFrameNum;
    uint8_t hkPlateEnable;
    uint8_t preciseModeEnable;
    uint8_t reserved3;
    uint8_t privacyEnable;
    uint8_t reserved5[3];
    uint32_t privacyTypeMask;
    uint8_t reserved12[52];
    uint8_t plateConfidenceThresh;
    uint8_t filterYellowPlateSmallCar;
    uint8_t vehTypeConfidenceThresh;
    uint8_t reserved67[445];
};
static_assert(sizeof(ModuleExStruct) == 512, "algorithm record layout");
static_assert(offsetof(ModuleExStruct, plateConfidenceThresh) == 64, "algorithm record layout");

}  // namespace Intelli
}  // namespace Zorvan
