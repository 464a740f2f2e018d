// The object-detection service object ("Bmd_V2", interface slot 5, scene type 29): the commands it
// sends to the object-detection workflow, their bodies, its private record, and the application
// records it reads (the scene record's positions are those of bmd_service.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "platform/osa/osa.h"

extern "C" {

#define OBJ_SLOT 5
#define OBJ_N_DEFAULT 3
#define OBJ_ARRAY 200
#define OBJ_RULES_MAX 3
#define OBJ_LINKS_MAX 5
#define OBJ_MASKS_MAX 10
#define OBJ_WIDGETS_MAX 8
#define OBJ_CMP_MAX 20
#define OBJ_TRACK_BYTES 8192
#define OBJ_FEATURE_BYTES 8192
#define OBJ_FEATURE_RECORD 8232

/* "ISCE", 136 bytes. */
typedef struct {
    uint8_t plateHint[16];
    uint8_t overlayBits; /* bit 0 face, 1 human, 2 non-motor, 3 vehicle */
    uint8_t pad17[7];
    uint32_t depth;
    uint8_t country[4];
    uint8_t beauty[8];
    uint8_t pad40[16];
    uint8_t dedupEnable;
    uint8_t dedupThreshold;
    uint16_t dedupTime;
    uint8_t pad60[20];
    uint8_t faceFilterEnable;
    int8_t maxYaw;
    int8_t maxPitch;
    int8_t maxRoll;
    uint32_t minFaceSize;
    float minQuality;
    uint8_t pad92[44];
} ObjSceneBody;

typedef struct {
    uint32_t num;
    uint32_t zero;
    AnlsPoint16 pts[ANLS_REGION_POINTS];
} ObjMaskRegion; /* 128 bytes */

/* "ISCN", 1448 bytes. */
typedef struct {
    uint32_t featureMask;
    uint16_t one;
    uint16_t maskNum;
    uint32_t detectNum;
    uint32_t pad12;
    AnlsPoint16 detect[ANLS_REGION_POINTS];
    ObjMaskRegion masks[OBJ_MASKS_MAX];
    uint8_t pad1416[32];
} ObjModuleBody;

typedef struct {
    uint32_t channel;
    uint32_t sceneType;
} ObjLink;

/* One rule record of "ISET", 208 bytes. */
typedef struct {
    uint8_t enable;
    uint8_t ruleId;
    uint8_t ruleType;
    uint8_t integrityFilter;
    uint8_t snapThreshold;
    uint8_t linkNum;
    uint16_t optimalTime;
    uint8_t snapMode;
    uint8_t pad9[15];
    ObjLink links[OBJ_LINKS_MAX];
    uint8_t pad64[80];
    int32_t sizeFilter[4]; /* least width, least height, greatest width, greatest height */
    uint8_t flags;         /* human / non-motor flag bits; vehicle: snap mode */
    uint8_t vehicleFeature;
    uint8_t faceFeature;
    uint8_t noPlateFilter;
    uint8_t invalidPlateFilter;
    uint8_t crossDirection;
    uint8_t pad166[2];
    int16_t crossLine[4];
    uint8_t pad176[32];
} ObjRuleBody;

/* "ISET", 632 bytes. */
typedef struct {
    uint32_t count;
    uint32_t pad;
    ObjRuleBody rules[OBJ_RULES_MAX];
} ObjRulesBody;

/* "SPSG", 168 bytes. */
typedef struct {
    uint8_t cutOutLimit;
    uint8_t snapMode;
    uint8_t cutOutMode;
    uint8_t noSnapCtl;
    uint32_t pad4;
    uint32_t objTypeMask;
    float widthTimes;
    float faceHeightTimes;
    float bodyHeightTimes;
    uint8_t pad24[144];
} ObjStrategyBody;

/* "SNPS", 192 bytes; "DSNP" uses its first eight bytes. */
typedef struct {
    uint16_t channel;
    uint8_t pad2;
    uint8_t objType;
    uint32_t snapMask;
    char uuid[22];
    uint8_t pad30[2];
    uint32_t pointNum;
    uint32_t pad36;
    AnlsPoint16 pts[ANLS_REGION_POINTS];
    uint8_t pad160[32];
} ObjDetailSnapBody;

/* The detail-snapshot request the application hands to detailSnapShotEx. */
typedef struct {
    uint16_t channel;
    uint8_t pad2;
    uint8_t objType;
    uint32_t snapMask;
    char uuid[24];
    uint32_t pointNum;
    uint32_t pad36;
    const void* points; /* {int32 x, int32 y} */
} ObjDetailSnapRequest;

/* "GTFT", 128 bytes. */
typedef struct {
    uint32_t pointNum;
    uint32_t pad4;
    AnlsPoint16 pts[ANLS_REGION_POINTS];
} ObjGetFeatureBody;

typedef struct {
    uint32_t id;
    int32_t score;
} ObjCmpEntry;

/* "FTCP", 164816 bytes. */
typedef struct {
    uint8_t count;
    uint8_t pad1[7];
    uint8_t features[OBJ_CMP_MAX][OBJ_FEATURE_RECORD];
    uint8_t resultNum;
    uint8_t pad164649[7];
    ObjCmpEntry results[OBJ_CMP_MAX];
} ObjCompareBody;

/* The compare targets and answer the application hands to ftCmpProcess. */
typedef struct {
    uint32_t count;
    uint32_t pad;
    const uint8_t* features; /* count feature records of 8232 bytes */
} ObjCompareTargets;
typedef struct {
    uint32_t count;
    uint32_t pad;
    const ObjCmpEntry* list;
} ObjCompareResult;

/* Private record. */
typedef struct {
    ANLS_SVC_HEAD head;
    IVF_NODE* node;
    OSA_MutexHndl lock;
    VideoAnalysePacket packet;
    uint16_t videoSource;
    uint16_t n;                    /* attrRstNumPerFrame */
    VideoAnalyseEvent* events;     /* 200 */
    VideoAnalyseObject* objects;   /* 200 */
    VideoAnalyseAttr* attrBlocks;  /* n */
    VideoAnalyseTrack* uuidBlocks; /* n: one uuid block per record */
    uint8_t* nonMotorPlates;       /* n x 256 */
    char* plateTexts;              /* n x 64 */
    char* nonMotorPlateTexts;      /* n x 64 */
    uint8_t* track;                /* 8192 */
    uint8_t* widgets;              /* n x 8 x 64 */
    ObjCmpEntry* cmpResults;       /* 20 */
    char* featureVersions;         /* n x 32 */
    uint8_t* featureVectors;       /* n x 8192 */
    uint8_t isPrintIvaDebug;
    VideoAnalyser* table;
} objPriv;

int ANLS_objectCreate(void* node, void** object, void* params);
int ANLS_objectResult(VideoAnalyser* thiz, void* body);
int ANLS_objectGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet);

}  // extern "C"

static_assert(sizeof(ObjSceneBody) == 136, "scene body");
static_assert(offsetof(ObjSceneBody, overlayBits) == 16, "overlay bits");
static_assert(offsetof(ObjSceneBody, depth) == 24, "depth");
static_assert(offsetof(ObjSceneBody, country) == 28, "country");
static_assert(offsetof(ObjSceneBody, beauty) == 32, "beauty");
static_assert(offsetof(ObjSceneBody, dedupEnable) == 56, "duplicate removal");
static_assert(offsetof(ObjSceneBody, dedupTime) == 58, "duplicate-removal time");
static_assert(offsetof(ObjSceneBody, faceFilterEnable) == 80, "face filter");
static_assert(offsetof(ObjSceneBody, minFaceSize) == 84, "face size");
static_assert(offsetof(ObjSceneBody, minQuality) == 88, "face quality");
static_assert(sizeof(ObjMaskRegion) == 128, "mask region");
static_assert(sizeof(ObjModuleBody) == 1448, "module body");
static_assert(offsetof(ObjModuleBody, detectNum) == 8, "detect count");
static_assert(offsetof(ObjModuleBody, detect) == 16, "detect points");
static_assert(offsetof(ObjModuleBody, masks) == 136, "mask regions");
static_assert(sizeof(ObjRuleBody) == 208, "rule record");
static_assert(offsetof(ObjRuleBody, optimalTime) == 6, "optimal time");
static_assert(offsetof(ObjRuleBody, snapMode) == 8, "snap mode");
static_assert(offsetof(ObjRuleBody, links) == 24, "links");
static_assert(offsetof(ObjRuleBody, sizeFilter) == 144, "size filter");
static_assert(offsetof(ObjRuleBody, flags) == 160, "flags");
static_assert(offsetof(ObjRuleBody, crossDirection) == 165, "cross direction");
static_assert(offsetof(ObjRuleBody, crossLine) == 168, "cross line");
static_assert(sizeof(ObjRulesBody) == 632, "rules body");
static_assert(sizeof(ObjStrategyBody) == 168, "strategy body");
static_assert(offsetof(ObjStrategyBody, objTypeMask) == 8, "strategy mask");
static_assert(offsetof(ObjStrategyBody, widthTimes) == 12, "strategy ratios");
static_assert(sizeof(ObjDetailSnapBody) == 192, "detail snapshot body");
static_assert(offsetof(ObjDetailSnapBody, uuid) == 8, "detail snapshot uuid");
static_assert(offsetof(ObjDetailSnapBody, pointNum) == 32, "detail snapshot count");
static_assert(offsetof(ObjDetailSnapBody, pts) == 40, "detail snapshot points");
static_assert(sizeof(ObjGetFeatureBody) == 128, "get-feature body");
static_assert(sizeof(ObjCompareBody) == 164816, "compare body");
static_assert(offsetof(ObjCompareBody, resultNum) == 164648, "compare answer count");
static_assert(offsetof(ObjCompareBody, results) == 164656, "compare answers");
