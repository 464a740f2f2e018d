// The algorithm rule block: one 512-byte record per configured rule, filled by the rule object
// and handed unchanged to the analysis service layer, which reads it field by field. A common
// head, then a detail area whose layout depends on the rule type; every rule type's layout is
// one structure below, all overlaying the same area. Pointer members refer to memory that the
// rule object owns for its lifetime; bytes a rule does not set stay zero.
//
// Coordinates in the block use the algorithm's 1024 grid (configured value / 8, truncated
// toward zero) unless a field says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/config/AlgRecords.h"

namespace Zorvan {
namespace Intelli {

struct LinkClassRecord;  // the rule's links to other channels' scenes (rule base)

// A point list of the block: pointNumber, then the points (AlgPointArray's layout).
typedef AlgPointArray RulePointList;
static_assert(sizeof(RulePointList) == 16, "point list layout");
static_assert(offsetof(RulePointList, points) == 8, "point list layout");

// Size limits of the older perimeter filter (1024 grid).
struct RuleSize {
    int32_t w;
    int32_t h;
};
struct RuleSizeFilter {
    uint32_t type;  // "ByLength" 0, "ByArea" 1, "ByWidthHeight" 0
    RuleSize minSize;
    RuleSize maxSize;
};
static_assert(sizeof(RuleSizeFilter) == 20, "size filter layout");
static_assert(offsetof(RuleSizeFilter, minSize) == 4, "size filter layout");
static_assert(offsetof(RuleSizeFilter, maxSize) == 12, "size filter layout");

// Optional tracking record of a perimeter rule; the rules of this family leave it null.
struct RuleTrackRecord {
    uint32_t kind;  // 0 box, 1 pair
    int32_t values[4];
};

// "AccuracySnap" of the cross-region rule: 0 or 1 each.
struct RuleAccuracySnap {
    uint8_t normal;
    uint8_t reserved;
    uint8_t humanBody;
};

// ---- perimeter rules (normal business line) -------------------------------------------------

// Cross line, rule type 0.
struct CrossLineRuleDetail {
    RulePointList line;  // pointNumber 32, points 40
    uint64_t triggerPositionMask;
    uint8_t direction;  // 0 left to right, 1 right to left, 2 both
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint16_t trackDuration;
    uint16_t regression;
    uint8_t sensitivity;
    const RuleTrackRecord* track;
    uint8_t patrolLinkage;
};

// Cross fence, rule type 19: two lines, no regression.
struct CrossFenceRuleDetail {
    RulePointList upstairsLine;
    RulePointList downstairsLine;
    uint64_t triggerPositionMask;
    uint8_t direction;
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint16_t trackDuration;
    uint8_t sensitivity;  // the fence has no sensitivity key: always 0
    const RuleTrackRecord* track;
    uint8_t patrolLinkage;
};

// Cross region, rule type 1.
struct CrossRegionRuleDetail {
    RulePointList region;
    uint16_t minDuration;
    uint16_t reportInterval;
    uint64_t actionMask;  // "Appear" 1, "Disappear" 2, "Inside" 4, "Cross" 8
    uint8_t direction;    // "Enter" 0, "Leave" 1, "Both" 2
    uint16_t minTargets;
    uint16_t maxTargets;
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint16_t trackDuration;
    uint16_t regression;
    uint8_t sensitivity;
    RuleAccuracySnap* accuracySnap;
    const RuleTrackRecord* track;
    uint8_t patrolLinkage;
};

// Left object 3, taken object 20 and parking 21 share one layout; the parking-only fields stay
// zero in the other two.
struct AreaStayRuleDetail {
    RulePointList region;
    uint16_t minDuration;
    uint64_t triggerPositionMask;
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint16_t trackDuration;
    uint16_t regression;
    uint8_t sensitivity;
    uint8_t laneNumber;
    uint8_t removeDuplication;
    uint8_t movedCarFlag;
    uint8_t parkingAgainFlag;
    uint8_t reduceReport;
    uint16_t parkingNumThreshold;
    uint16_t disappearThresholdSecond;
    const RuleTrackRecord* track;
    uint8_t patrolLinkage;
};

// Loitering, rule type 6.
struct WanderRuleDetail {
    RulePointList region;
    uint16_t minDuration;
    uint16_t reportInterval;
    uint64_t triggerPositionMask;
    uint16_t triggerTargetsNumber;
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint16_t trackDuration;
    uint16_t regression;
    uint8_t sensitivity;
    const RuleTrackRecord* track;
    uint8_t patrolLinkage;
};

// Fast motion, rule type 7.
struct MoveRuleDetail {
    RulePointList region;
    uint16_t minDuration;
    uint64_t triggerPositionMask;
    uint64_t detectTypeMask;  // "FastMove" 1, "AbruptSpeedup" 2, "AbruptSlowdown" 4
    uint8_t triggerSpeed;
    uint8_t sensitivity;
    uint8_t patrolLinkage;
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint16_t trackDuration;
    uint16_t regression;
    const RuleTrackRecord* track;
};

// Gathering, rule type 9.
struct RioterRuleDetail {
    RulePointList region;
    uint16_t minDuration;
    uint8_t sensitivity;
    int32_t minDetectRect[4];  // x0, y0, x1, y1
    uint16_t reportInterval;
    uint16_t trackDuration;
    uint16_t regression;
    uint8_t patrolLinkage;
};

// Smart motion, rule type 186. Its "smartMotionType" also replaces the head's object-type mask.
// The timing and count fields are filled on the patrol-linkage path, not by the rule.
struct SmartMotionRuleDetail {
    uint32_t enable;
    uint32_t smartMotionType;
    uint32_t minDuration;
    uint32_t reportInterval;
    uint16_t minTargets;
    uint16_t maxTargets;  // 0 means 100 to the algorithm
    uint8_t level;        // 8 for level 3, 5 for 2, 2 otherwise
    uint8_t sensitivity;
    uint8_t mode;
    const RuleTrackRecord* track;
    RulePointList* polygons;  // unscaled points
    uint32_t polygonCount;
};

// ---- face and counting rules ----------------------------------------------------------------

struct RuleDuplicateRemoval {
    uint8_t enable;
    uint32_t time;
    uint32_t accuracy;
    uint8_t reserved[4];
};

// Face detection 23 and face analysis 127.
struct FaceRuleDetail {
    RulePointList region;
    uint64_t faceTypeMask;  // bit (1 << code) per "HumanFaceTypes" name
    int32_t minDuration;
    uint16_t triggerTargets;
    uint16_t trackDuration;  // always 30
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint8_t featureEnable;
    uint8_t featureFilter;
    uint8_t minQuality;
    void* analysisList;  // not filled by the rule; face analysis frees it when set
    uint8_t livenessFilter;
    uint8_t snapThreshold;
    uint8_t snapObjRectEnable;
    uint8_t featureExtractEnable;
    RuleDuplicateRemoval* duplicateRemoval;
    uint8_t faceAnalysisMode;
};

// People counting, rule type 14.
struct NumberStatRuleDetail {
    RulePointList region;
    uint32_t entrance;     // 1 when "Type" is "Entrance"
    int32_t direction[4];  // x0, y0, x1, y1
    uint16_t recordInterval;
    AlgSizeFilter* sizeFilter;  // always referenced
    int32_t detectLine[4];
};

// Area head count, rule type 142.
struct AreaManNumRuleDetail {
    RulePointList region;
};

// Queue, rule type 29.
struct QueueRuleDetail {
    uint8_t reserved[16];
    RulePointList region;
};

// ---- object detection (VehicleDetect 152, HumanTrait 151, NonMotorDetect 153) ----------------

struct VehicleDetectRuleDetail {
    uint8_t snapThreshold;
    uint8_t vehWithPlate;
    uint8_t invalidPlate;
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint8_t integrityFilter;
    uint8_t excludeRegionNum;
    RulePointList detectRegion;
    RulePointList* excludeRegions;
    RulePointList detectLine;  // pointNumber 88, points 96
    uint8_t featureExtractEnable;
    uint8_t snapMode;   // "Optimal" 1, "Crossline" 4, "Fulltrack" 6
    uint8_t direction;  // "LeftToRight" 0, "RightToLeft" 1, "Both" 2
    uint8_t directionStats;
    uint8_t vehicleTrack;
    uint8_t trackScale;
    uint16_t trackDuration;
    uint8_t plateList;  // "TrafficBlackList" 1, "TrafficRedList" 2
    uint8_t vecQualityFilterEnable;
    uint8_t vecQualityThres;
    uint8_t plateQualityThres;
    uint16_t optimalTime;
};

struct HumanTraitRuleDetail {  // videoAnalyseHumanTrait
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint8_t integrityFilter;
    uint8_t snapThreshold;
    uint8_t faceFeatureExtractEnable;
    uint8_t featureExtractEnable;
    uint8_t faceSnapEnable;
    uint8_t bodySnapEnable;
    uint8_t snapMode;
    uint8_t direction;
    RulePointList detectLine;
    RulePointList detectRegion;
    RulePointList* excludeRegions;
    uint8_t excludeRegionNum;
    uint8_t directionStats;
    uint16_t optimalTime;
};

struct NonMotorDetectRuleDetail {  // nonMotorDetectnConfig
    RuleSizeFilter* sizeFilter;
    AlgSizeFilter* newSizeFilter;
    uint8_t integrityFilter;
    uint8_t excludeRegionNum;
    uint8_t snapThreshold;
    RulePointList detectRegion;
    RulePointList* excludeRegions;
    uint8_t faceFeatureExtractEnable;
    uint8_t featureExtractEnable;
    uint8_t faceSnapEnable;
    uint8_t snapMode;
    RulePointList detectLine;
    uint8_t direction;
    uint8_t directionStats;
    uint8_t snapSpeedAdaptation;  // "DicoriaObjSnapSpeedAdp"
    uint8_t humanBodyFeatureExtractEnable;
    uint8_t reserved108;
    uint8_t plateSnapEnable;
    uint8_t reserved110;
    uint8_t headShoulderSnapEnable;
    uint16_t optimalTime;
};

// ---- operate monitor (work clothes 182, work statistics 184) --------------------------------

// Colour entry of a work-clothes item: red, green, blue, then 0.
struct RuleColorEntry {
    uint8_t rgb[3];
    uint8_t zero;
};

// Standard-layout description record of the work-clothes rule.
struct WorkClothesDescription {
    uint8_t multiColorHelmet;  // the rule's "Enable" when the rule type is "Helmet"
    uint8_t reserved1[2];
    uint8_t workClothes;  // the rule's "Enable" when the rule type is "WorkClothes"
    uint8_t reserved4[5];
    uint8_t detectMultiColor;
    uint8_t reserved10[2];
    uint32_t helmetColorMask;
    uint32_t alarmTime;
    uint32_t alarmRepeatTime;
};

enum WorkClothesItemKind {
    workItemClothes = 1,
    workItemHelmet = 2,
    workItemHat = 3,
    workItemApron = 4,
    workItemMask = 5,
    workItemGlove = 6,
    workItemShoeCover = 7,
    workItemBoot = 8,
    workItemSafeBelt = 12,
    workItemVest = 13,
};

// One protective-equipment item: a common part, then a variant chosen by the kind.
struct WorkClothesItem {
    uint8_t kind;
    uint8_t objectRectEnable;  // link-database items
    uint16_t alarmTime;        // link-database items
    uint32_t alarmRepeatTime;  // link-database items
    uint8_t sensitivity;
    uint8_t reserved9[39];
    union {
        struct {  // kind 2
            RuleColorEntry* colors;
            uint8_t colorCount;
            uint8_t typeLegal;
            uint8_t enable;
            uint8_t hasColorList;
            uint8_t typeLegalAgain;
        } helmet;
        struct {  // kinds 3 to 13
            uint8_t enable;
            uint8_t variant;  // hat: 0 helmet, 1 normal hat, 2 no hat; others: "DetectType"
            uint8_t typeLegal;
        } equipment;
        struct {  // kind 1
            int32_t cutoutPolicy;
            uint8_t enable;
            uint8_t detectMode;  // 0 "Registration", 1 "Attribute"
            uint8_t typeLegal;
            uint8_t worn;
            RuleColorEntry* colors;
            uint8_t colorCount;
        } clothes;
    };
};

struct WorkClothesLinkGroup {
    uint8_t reserved[3];
    uint8_t count;
    uint32_t* ids;
};

struct WorkClothesRuleDetail {
    RulePointList region;
    WorkClothesDescription* description;
    uint32_t itemCount;
    uint8_t legalAlarmType;
    uint8_t itemLayout;  // 1 link-database items, 2 tooling items, 0 none
    WorkClothesItem* items;
    AlgSizeFilter* newSizeFilter;
    WorkClothesLinkGroup* linkGroup;
    uint32_t minDuration;
    uint32_t reportInterval;
    uint8_t sensitivity;
    uint8_t objectRectEnable;
};

struct WorkStatRecord {
    uint32_t triggerNum;
    uint32_t conditionExpr;
    uint32_t reserved8;
    uint32_t alarmTime;
    uint32_t alarmRepeatTime;
    uint8_t noWorker;
    uint8_t singleWorker;
};

struct WorkStatRuleDetail {
    WorkStatRecord* record;
    uint32_t descriptionCount;
    RulePointList region;
};

// ---- road damage 285, parking spaces 245/213/246, object monitor 236/237 --------------------

struct RoadDamageRuleDetail {  // videoAnalyseRoadDamageBroken
    RulePointList region;
    uint16_t minDuration;
    uint16_t reportInterval;
    uint16_t sensitivity;
    AlgSizeFilter* sizeFilter;
    uint64_t detectionTypeMask;  // "RoadPothole" 1, "RoadCrazing" 2, horizontal 4, vertical 8
    uint16_t disappearThresholdSecond;
};

struct ParkingSpaceEntry {
    RulePointList region;
    uint32_t id;
};

struct ParkingRuleDetail {
    ParkingSpaceEntry* spaces;
    uint32_t spaceCount;
    uint16_t reportInterval;  // car-park status only
    uint16_t reserved46;
    uint8_t reserved48;
    uint8_t parkingType;
    uint8_t sensitivity;
    uint8_t realParkingNum;
    uint8_t thresholdType;  // limit only
    uint8_t thresholdVal;   // limit only
};

struct ObjectMonitorRuleDetail {
    RulePointList region;
    uint16_t minDuration;
    uint8_t sensitivity;
    uint8_t objectTypeNum;
    AlgSizeFilter* newSizeFilter;
    uint8_t unused[8];  // left zero by these rules; the service reads the type list behind it
    uint32_t* objectTypes;
};

// ---- the block --------------------------------------------------------------------------------

enum { ruleBlockDetailSize = 480 };

struct VideoAnalyseRuleConfig {
    uint8_t id;  // the rule number in the scene, 1..N
    uint8_t enable;
    uint8_t ruleType;  // low byte; the code is ruleType + 256 x ruleTypeHigh
    uint8_t trigSource;
    uint32_t objectTypeMask;
    uint32_t objectCategoryMask;
    uint8_t priority;
    uint8_t trackEnable;
    uint16_t detectModeMask;
    uint8_t snapEnable;
    uint8_t ruleTypeHigh;
    uint8_t headReserved[6];
    LinkClassRecord* linkClass;
    union Detail {
        uint8_t raw[ruleBlockDetailSize];
        CrossLineRuleDetail crossLine;
        CrossFenceRuleDetail crossFence;
        CrossRegionRuleDetail crossRegion;
        AreaStayRuleDetail areaStay;
        WanderRuleDetail wander;
        MoveRuleDetail move;
        RioterRuleDetail rioter;
        SmartMotionRuleDetail smartMotion;
        FaceRuleDetail face;
        NumberStatRuleDetail numberStat;
        AreaManNumRuleDetail areaManNum;
        QueueRuleDetail queue;
        VehicleDetectRuleDetail vehicle;
        HumanTraitRuleDetail humanTrait;
        NonMotorDetectRuleDetail nonMotor;
        WorkClothesRuleDetail workClothes;
        WorkStatRuleDetail workStat;
        RoadDamageRuleDetail roadDamage;
        ParkingRuleDetail parking;
        ObjectMonitorRuleDetail objectMonitor;
    } detail;

    unsigned getRuleType() const { return ruleType + 256u * ruleTypeHigh; }
    void setRuleType(unsigned code) {
        ruleType = static_cast<uint8_t>(code & 0xFF);
        ruleTypeHigh = static_cast<uint8_t>(code >> 8);
    }
};

static_assert(sizeof(VideoAnalyseRuleConfig) == 512, "rule block layout");

#define KV_RULE_BLOCK_AT(field, offset) \
    static_assert(offsetof(VideoAnalyseRuleConfig, field) == (offset), "rule block layout")
#define KV_RULE_DETAIL_AT(type, field, offset) \
    static_assert(32 + offsetof(type, field) == (offset), "rule block layout")

// Common head.
KV_RULE_BLOCK_AT(id, 0);
KV_RULE_BLOCK_AT(enable, 1);
KV_RULE_BLOCK_AT(ruleType, 2);
KV_RULE_BLOCK_AT(trigSource, 3);
KV_RULE_BLOCK_AT(objectTypeMask, 4);
KV_RULE_BLOCK_AT(objectCategoryMask, 8);
KV_RULE_BLOCK_AT(priority, 12);
KV_RULE_BLOCK_AT(trackEnable, 13);
KV_RULE_BLOCK_AT(detectModeMask, 14);
KV_RULE_BLOCK_AT(snapEnable, 16);
KV_RULE_BLOCK_AT(ruleTypeHigh, 17);
KV_RULE_BLOCK_AT(linkClass, 24);
KV_RULE_BLOCK_AT(detail, 32);

// Cross line (the scene's dump prints these).
KV_RULE_DETAIL_AT(CrossLineRuleDetail, line.count, 32);
KV_RULE_DETAIL_AT(CrossLineRuleDetail, line.points, 40);
KV_RULE_DETAIL_AT(CrossLineRuleDetail, triggerPositionMask, 48);
KV_RULE_DETAIL_AT(CrossLineRuleDetail, direction, 56);
KV_RULE_DETAIL_AT(CrossLineRuleDetail, sizeFilter, 64);
KV_RULE_DETAIL_AT(CrossLineRuleDetail, newSizeFilter, 72);
KV_RULE_DETAIL_AT(CrossLineRuleDetail, trackDuration, 80);
KV_RULE_DETAIL_AT(CrossLineRuleDetail, regression, 82);
// HumanTrait, VehicleDetect, NonMotorDetect.
KV_RULE_DETAIL_AT(HumanTraitRuleDetail, faceSnapEnable, 52);
KV_RULE_DETAIL_AT(HumanTraitRuleDetail, bodySnapEnable, 53);
KV_RULE_DETAIL_AT(VehicleDetectRuleDetail, detectLine.count, 88);
KV_RULE_DETAIL_AT(VehicleDetectRuleDetail, detectLine.points, 96);
KV_RULE_DETAIL_AT(VehicleDetectRuleDetail, snapMode, 105);
KV_RULE_DETAIL_AT(VehicleDetectRuleDetail, direction, 106);
KV_RULE_DETAIL_AT(NonMotorDetectRuleDetail, faceSnapEnable, 82);
// Road damage.
KV_RULE_DETAIL_AT(RoadDamageRuleDetail, minDuration, 48);
KV_RULE_DETAIL_AT(RoadDamageRuleDetail, reportInterval, 50);
KV_RULE_DETAIL_AT(RoadDamageRuleDetail, sensitivity, 52);
KV_RULE_DETAIL_AT(RoadDamageRuleDetail, detectionTypeMask, 64);
KV_RULE_DETAIL_AT(RoadDamageRuleDetail, disappearThresholdSecond, 72);
// Object placement and removal: the object-monitor service reads them at these offsets.
KV_RULE_DETAIL_AT(ObjectMonitorRuleDetail, minDuration, 48);
KV_RULE_DETAIL_AT(ObjectMonitorRuleDetail, sensitivity, 50);
KV_RULE_DETAIL_AT(ObjectMonitorRuleDetail, objectTypeNum, 51);
KV_RULE_DETAIL_AT(ObjectMonitorRuleDetail, newSizeFilter, 56);
KV_RULE_DETAIL_AT(ObjectMonitorRuleDetail, objectTypes, 72);
// Work-clothes items free their colour lists at these offsets.
static_assert(offsetof(WorkClothesItem, helmet.colors) == 48, "work-clothes item layout");
static_assert(offsetof(WorkClothesItem, clothes.colors) == 56, "work-clothes item layout");
static_assert(offsetof(WorkClothesLinkGroup, count) == 3, "link-group layout");

#undef KV_RULE_BLOCK_AT
#undef KV_RULE_DETAIL_AT

// The traffic analysers' snapshot settings, handed to the service layer beside the rule blocks:
// the snapshot counts of setTrafficSnapTimes (8 bytes each) and the snapshot settings of
// setSnapShotConfig (80 bytes each).
struct SnapTimesRecord {
    uint32_t ruleType;  // application rule type
    int32_t total;
};
static_assert(sizeof(SnapTimesRecord) == 8, "snapshot-times record");

struct SnapShotConfigRecord {
    uint32_t reserved0;
    uint32_t ruleType;  // application rule type (incident services: the low 16 bits)
    uint32_t total;
    uint32_t reserved12;
    const uint32_t* shotTypes;      // total entries
    const uint32_t* shotIntervals;  // total entries
    uint8_t snapMode;
    uint8_t percent;
    uint8_t ruleId;
    uint8_t extra;  // parking: "mediumMultiply"
    uint8_t reserved36[44];
};
static_assert(sizeof(SnapShotConfigRecord) == 80, "snapshot-setting record");
static_assert(offsetof(SnapShotConfigRecord, shotTypes) == 16, "snapshot-setting record");
static_assert(offsetof(SnapShotConfigRecord, snapMode) == 32, "snapshot-setting record");
static_assert(offsetof(SnapShotConfigRecord, extra) == 35, "snapshot-setting record");

}  // namespace Intelli
}  // namespace Zorvan
