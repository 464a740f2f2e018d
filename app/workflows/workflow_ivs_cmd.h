// The commands the IVS service sends to the IVS workflow: their bodies, as both sides read and
// write them ("ISCE", "ISCN" and "ICEX" share the scene body; "SCAL" and "TCAL" the staff body).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/workflows/wkfl_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Points in one line of a rule. The value fixes the layout: 30 points of 4 bytes are the 120 bytes
// of a line in IvsRuleRegion, so another number changes the size of the rule body and stops the
// build at the size checks below.
#define IVS_REGION_POINTS 30
// Ten regions of 124 bytes fill bytes 144 to 1383 of the scene body, which is why the padding
// after them starts at 1384.
#define IVS_MASK_REGIONS 10
#define IVS_STAFF_SETS WKFL_STAFF_SETS
#define IVS_VERT_STAFFS WKFL_VERT_STAFFS
// Length of both parallel arrays in IvsRuleVehicles: 12 one-byte flags and 12 four-byte sub types
// take its first 60 bytes.
#define IVS_VEHICLE_TYPES 12

typedef WKFL_POINT16 IvsPoint16;
typedef WKFL_REGION30 IvsRegion30;

/* "ISCE", "ISCN", "ICEX": 2400 bytes. */
typedef struct {
    // Counts the bytes before the extra record, which starts at 2352. The extra and privacy fields
    // lie behind it, so this is less than the 2400 bytes of the whole body.
    uint32_t size; /* 2352 */
    uint32_t zero4;
    // The bits combine: a value of 5 names the scene and the mask regions, bits 0 and 2.
    uint32_t partMask; /* bit 0 scene, 1 detection region, 2 mask regions, 3 size filter */
    uint32_t sceneType;
    IvsRegion30 detect;
    uint32_t maskNum;
    IvsRegion30 masks[IVS_MASK_REGIONS];
    // The number in a padding name is its byte offset in the struct, here 16 + 124 + 4 + 1240 =
    // 1384. A field put into padding has to take its own size from it, or the fields behind it
    // move and the offset checks fail.
    uint8_t pad1384[32];
    uint32_t sizeFilterOn;
    uint8_t pad1420[104];
    uint32_t sizeKind; /* 1 box, 2 range */
    uint32_t pad1528;
    // The box and the range have storage of their own rather than a union; sizeKind tells which of
    // them counts.
    int16_t sizeBox[4];
    uint32_t sizeRangeA;
    uint32_t sizeRangeB;
    uint8_t pad1548[516];
    uint32_t paramMask;
    uint32_t param[10];
    uint8_t pad2108[244];
    int16_t extraX, extraY;
    uint32_t extraC, extraD;
    uint8_t pad2364[20];
    uint16_t extraFlag;
    uint16_t extraE;
    uint8_t pad2388[4];
    uint8_t privacyEnable;
    uint8_t pad2393[3];
    uint32_t privacyTypeMask;
} ivsVdsSceneCfg;

typedef WKFL_LINE16 IvsLine16;
typedef WKFL_STAFF_SET IvsStaffSet;

/* "SCAL", "TCAL": 1968 bytes. */
typedef struct {
    WKFL_STAFF_CFG staff;
    // Keeps the test fields at 1952 behind the 1820 bytes of the staff configuration (1820 + 132).
    uint8_t pad1820[132];
    uint16_t testMode; /* 1 horizontal, 2 vertical screen-point test, 0 metric-length test */
    uint16_t testType;
    uint32_t lengthCm;
    int16_t sx, sy;
    int16_t ex, ey;
} ivsVdsStaffCfg;

/* "SNPO": 36 bytes; setAnalyseObject's record has the same layout. */
typedef struct {
    uint32_t ruleId;
    uint32_t indexInGroup;
    char uuid[24];
    uint32_t minZoom;
} IvsUserObject;

/* "ISET": 852 bytes. */
typedef struct {
    uint32_t size; /* 160, or 268 for two polylines */
    uint32_t num1;
    IvsPoint16 line1[IVS_REGION_POINTS];
    // Sits at 128 (4 + 4 + 120) however few points line1 holds, because both lines reserve room
    // for the full 30 points and num1 and num2 say how many are filled.
    uint32_t num2;
    IvsPoint16 line2[IVS_REGION_POINTS];
    uint8_t pad252[16];
} IvsRuleRegion;

typedef struct {
    uint32_t size;
    uint32_t funcType;
    uint32_t zero8;
    uint32_t one;
    uint32_t alarmMask;
    uint32_t objMask;
    uint32_t trackEnable;
    uint8_t pad28[104];
    uint32_t trackKind; /* 1 box, 2 pair */
    uint32_t pad136;
    // trackKind decides whether this box or the pair after it is meant; they do not overlap.
    int16_t trackBox[4];
    uint32_t trackPair[2];
    uint8_t pad156[8];
    uint32_t p[5];
    uint32_t vehicleFilter[4];
    uint8_t pad200[120];
} IvsRuleFunc;

/* The gathering function's own use of the record. */
typedef struct {
    // The first four fields match those of IvsRuleFunc, so size and funcType sit at the same
    // offsets in both. From byte 16 on the meanings differ: sensitivity here, alarmMask there.
    uint32_t size;
    uint32_t funcType;
    uint32_t zero8;
    uint32_t one;
    uint32_t sensitivity;
    int16_t minRect[4];
    uint32_t alarmSeconds;
    uint32_t repeatSeconds;
    // Fills the record up to 320 bytes, the size of IvsRuleFunc, with which it shares a union.
    uint8_t pad36[284];
} IvsRuleFuncGather;

typedef struct {
    uint32_t a, b;
    uint8_t zero[16];
} IvsRuleExtra;

/* The vehicle-type selection of a stay rule, 96 bytes. */
typedef struct {
    // enable[i] belongs to subType[i]. An entry with its flag at 0 still has a meaning: it names a
    // sub type that the rule rejects.
    uint8_t enable[IVS_VEHICLE_TYPES];
    int32_t subType[IVS_VEHICLE_TYPES];
    // Entries from this index on are no selection, even though their zero bytes look like sub type
    // 0. With 0 here the result thread does no vehicle selection for the rule.
    uint8_t num; /* the number of types given */
    uint8_t pad61[35];
} IvsRuleVehicles;

typedef struct {
    uint8_t index;
    uint8_t count;
    uint8_t ruleId;
    uint8_t enable;
    uint8_t five;
    uint8_t trackEnable;
    uint8_t ruleType;
    uint8_t pad7;
    uint8_t patrolEnable;
    uint8_t pad9[3];
    /* Where on an object's box the rule's point lies, in the plug-in's code (the rule record's
     * alarm_pos): 0 leaves the choice to the plug-in's own configuration. */
    uint32_t alarmPos;
    uint8_t pad16[8];
    uint32_t regionKind; /* 0 polyline, 1 polygon, 3 two polylines */
    uint32_t funcType;
    IvsRuleRegion region;
    // Both views are 320 bytes, so extraNum stays at 620 whichever is used. The message's own
    // funcType lies in front of the union and can be read without choosing a view.
    union {
        IvsRuleFunc func;
        IvsRuleFuncGather gather;
    };
    uint32_t extraNum;
    // Five entries of 24 bytes take bytes 624 to 743 whatever extraNum says, so regionOptions does
    // not move.
    IvsRuleExtra extras[5];
    uint8_t regionOptions[3];
    uint8_t pad747[5];
    IvsRuleVehicles vehicles;
    uint32_t algMode;
} ivsVdsRuleMsg;

#ifdef __cplusplus
}

// The checks are compiled in C++ units only, so a C file that includes this header does not notice
// a moved field by itself. Both sides exchange these structs as raw bytes, and a change here has
// to reach sender and receiver together.
static_assert(sizeof(ivsVdsSceneCfg) == 2400, "scene body");
static_assert(offsetof(ivsVdsSceneCfg, detect) == 16, "detection region");
static_assert(offsetof(ivsVdsSceneCfg, maskNum) == 140, "mask count");
static_assert(offsetof(ivsVdsSceneCfg, masks) == 144, "mask regions");
static_assert(offsetof(ivsVdsSceneCfg, sizeFilterOn) == 1416, "size filter flag");
static_assert(offsetof(ivsVdsSceneCfg, sizeKind) == 1524, "size filter kind");
static_assert(offsetof(ivsVdsSceneCfg, sizeBox) == 1532, "size filter box");
static_assert(offsetof(ivsVdsSceneCfg, sizeRangeA) == 1540, "size filter range");
static_assert(offsetof(ivsVdsSceneCfg, sizeRangeB) == 1544, "size filter range end");
static_assert(offsetof(ivsVdsSceneCfg, paramMask) == 2064, "parameter mask");
static_assert(offsetof(ivsVdsSceneCfg, param) == 2068, "parameters");
static_assert(offsetof(ivsVdsSceneCfg, extraX) == 2352, "extra record");
static_assert(offsetof(ivsVdsSceneCfg, extraFlag) == 2384, "extra flag");
static_assert(offsetof(ivsVdsSceneCfg, extraE) == 2386, "extra fifth value");
static_assert(offsetof(ivsVdsSceneCfg, privacyEnable) == 2392, "privacy enable");
static_assert(offsetof(ivsVdsSceneCfg, privacyTypeMask) == 2396, "privacy mask");
static_assert(sizeof(ivsVdsStaffCfg) == 1968, "staff body");
static_assert(offsetof(ivsVdsStaffCfg, staff.sets) == 12, "staff sets");
static_assert(offsetof(ivsVdsStaffCfg, testMode) == 1952, "test mode");
static_assert(offsetof(ivsVdsStaffCfg, lengthCm) == 1956, "test length");
static_assert(offsetof(ivsVdsStaffCfg, sx) == 1960, "test start");
static_assert(offsetof(ivsVdsStaffCfg, ex) == 1964, "test end");
static_assert(sizeof(IvsUserObject) == 36, "user snapshot body");
static_assert(sizeof(IvsRuleRegion) == 268, "rule region block");
static_assert(offsetof(IvsRuleRegion, num2) == 128, "second line");
static_assert(sizeof(IvsRuleFunc) == 320, "function record");
static_assert(offsetof(IvsRuleFunc, trackEnable) == 24, "track enable");
static_assert(offsetof(IvsRuleFunc, trackKind) == 132, "track kind");
static_assert(offsetof(IvsRuleFunc, trackBox) == 140, "track box");
static_assert(offsetof(IvsRuleFunc, trackPair) == 148, "track pair");
static_assert(offsetof(IvsRuleFunc, p) == 164, "parameters");
static_assert(offsetof(IvsRuleFunc, vehicleFilter) == 184, "vehicle filter");
static_assert(sizeof(IvsRuleFuncGather) == 320, "gathering record");
static_assert(offsetof(IvsRuleFuncGather, minRect) == 20, "gathering region");
static_assert(offsetof(IvsRuleFuncGather, alarmSeconds) == 28, "gathering threshold");
static_assert(sizeof(ivsVdsRuleMsg) == 852, "rule body");
static_assert(offsetof(ivsVdsRuleMsg, patrolEnable) == 8, "patrol enable");
static_assert(offsetof(ivsVdsRuleMsg, alarmPos) == 12, "alarm position");
static_assert(offsetof(ivsVdsRuleMsg, regionKind) == 24, "region kind");
static_assert(offsetof(ivsVdsRuleMsg, funcType) == 28, "function type");
static_assert(offsetof(ivsVdsRuleMsg, region) == 32, "region block");
static_assert(offsetof(ivsVdsRuleMsg, func) == 300, "function block");
static_assert(offsetof(ivsVdsRuleMsg, extraNum) == 620, "extra count");
static_assert(offsetof(ivsVdsRuleMsg, extras) == 624, "extra entries");
static_assert(offsetof(ivsVdsRuleMsg, regionOptions) == 744, "region options");
static_assert(offsetof(ivsVdsRuleMsg, vehicles) == 752, "vehicle selection");
static_assert(sizeof(IvsRuleVehicles) == 96 && offsetof(IvsRuleVehicles, subType) == 12 &&
                  offsetof(IvsRuleVehicles, num) == 60,
              "vehicle selection layout");
static_assert(offsetof(ivsVdsRuleMsg, algMode) == 848, "algorithm mode");
#endif
