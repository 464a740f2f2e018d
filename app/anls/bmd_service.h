// The body and vehicle detection service object ("Bmd", interface slot 4): the commands it sends to
// its workflow, their bodies, its private record, and the application records it reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "platform/osa/osa.h"

extern "C" {

#define BMD_SLOT 4
#define BMD_N_DEFAULT 16
#define BMD_RULES_MAX 4
#define BMD_FEATURE_BYTES 8192
#define BMD_EXTRA_BYTES 8192
#define BMD_DECO_MAX 8
#define BMD_PLATES_MAX 10000
#define BMD_MASKS_MAX 10

/* Scene record of the object scenes (type 29), bytes this layer reads: the depth (byte 5), then in
 * the detail area the plate-hint / province text pointer (40), a byte (48) and a word (52) copied
 * unchanged, the duplicate-removal record pointer (56), four object-rectangle enables (64: face,
 * human, non-motor, vehicle), the country code (68), three track enables (72: human, non-motor,
 * vehicle), the face beauty record (76, 8 bytes: enable, level, model type, edge-enhancement
 * level, black edge, white edge, brightness, saturation) and a pointer (88) to a record whose
 * fourth word points to the face filter. */
#define ANLS_OBJ_SCENE_DEPTH 5
#define ANLS_OBJ_SCENE_PROVINCE 40
#define ANLS_OBJ_SCENE_BYTE 48
#define ANLS_OBJ_SCENE_WORD 52
#define ANLS_OBJ_SCENE_DEDUP 56
#define ANLS_OBJ_SCENE_RECT_EN 64
#define ANLS_OBJ_SCENE_COUNTRY 68
#define ANLS_OBJ_SCENE_TRACK_EN 72
#define ANLS_OBJ_SCENE_BEAUTY 76
#define ANLS_OBJ_SCENE_FILTER_HOLDER 88
#define ANLS_OBJ_FILTER_IN_HOLDER 24

typedef struct {
    uint8_t enable;
    uint8_t pad[3];
    uint32_t removeTime;
    uint32_t threshold;
} AnlsDedupRecord;

typedef struct {
    uint8_t enable;
    uint8_t pad[3];
    uint32_t maxYaw;
    uint32_t minFaceSize;
    float minQuality;
    int8_t maxPitch;
    int8_t maxRoll;
    uint8_t pad2[2];
} AnlsFaceFilter;

/* "ISCE", 92 bytes. */
typedef struct {
    uint8_t pad0[2];
    uint8_t provinceNum;
    uint8_t pad3[5];
    char province[16];
    uint32_t depth;
    uint8_t byteValue;
    uint8_t pad29[3];
    uint32_t wordValue;
    uint8_t fdrEnable;
    uint8_t pad37[3];
    uint32_t fdrRemoveTime;
    uint32_t fdrThreshold;
    uint8_t rectEnable[4];
    uint8_t country[4];
    uint8_t trackEnable[3];
    uint8_t pad59;
    uint8_t beautyEnable;
    uint8_t beautyLevel;
    uint8_t pad62[2];
    uint8_t dedupEnable;
    uint8_t pad65[3];
    uint32_t dedupRemoveTime;
    uint32_t dedupThreshold;
    uint8_t faceFilterEnable;
    uint8_t pad77[3];
    uint32_t maxYaw;
    uint32_t minFaceSize;
    float minQuality;
} BmdSceneBody;

/* "ISCN", 2512 bytes. */
typedef struct {
    uint8_t pad0[20];
    uint32_t detectNum; /* 1 */
    AnlsRegion30 detect;
    uint8_t pad148[1116];
    uint32_t maskNum;
    AnlsRegion30 masks[BMD_MASKS_MAX];
    uint8_t featureEnable; /* bit 0 human, 1 vehicle, 2 non-motor, 3 face */
    uint8_t pad2509[3];
} BmdModuleBody;

/* One rule of "ISET", 2680 bytes. */
typedef struct {
    uint32_t enable;
    uint32_t ruleId;
    uint32_t ruleType;      /* 151 human, 152 vehicle, 153 non-motor */
    uint32_t sizeFilter[5]; /* type, min width, min height, max width, max height */
    uint8_t integrityFilter;
    uint8_t snapThreshold;
    uint8_t snapMode;
    uint8_t direction; /* snap-line crossing: 0, 1, 2 both */
    int16_t line[4];   /* start x, y, end x, y; start left of the end */
    uint8_t pad44[8];
    uint8_t faceSnapFilter;
    uint8_t bodySnapFilter;
    uint8_t nonMotorSnapFilter;
    uint8_t nonFaceFeatureEnable;
    uint8_t faceFeatureEnable;
    uint8_t pad57;
    uint8_t directionStatModelEnable;
    uint8_t dicoriaObjSnapSpeedAdpEnable;
    uint8_t pad60[124];
    uint32_t detectNum; /* 1 */
    AnlsRegion30 detect[BMD_MASKS_MAX];
    uint32_t maskNum;
    AnlsRegion30 masks[BMD_MASKS_MAX];
    uint8_t plateRecordType;
    uint8_t trackEnable;
    uint8_t trackDuration;
    uint8_t trackScale;
    uint8_t vehWithPlate;
    uint8_t invalidPlate;
    uint8_t pad2678[2];
} BmdRuleBody;

/* "ISET", 10724 bytes. */
typedef struct {
    uint32_t count;
    BmdRuleBody rules[BMD_RULES_MAX];
} BmdRulesBody;

/* "SPSG", 64 bytes. */
typedef struct {
    uint32_t word[4];
    uint32_t zero;
    uint32_t objTypeMask;
    float widthRatio;
    float heightRatio;
    float bodyRatio;
    uint8_t pad36[28];
} BmdStrategyBody;

/* "SRPC", 800024 bytes. */
typedef struct {
    uint32_t recordType;
    uint32_t recordOp;
    uint32_t plateNum;
    uint32_t pad;
    uint64_t zero;
    uint8_t plates[BMD_PLATES_MAX][80];
} BmdRecordPlateBody;

/* Private record of the service. */
typedef struct {
    ANLS_SVC_HEAD head;
    IVF_NODE* node;
    OSA_MutexHndl lock;
    VideoAnalysePacket packet;
    VideoAnalyseEvent* events;
    VideoAnalyseObject* objects;
    uint8_t* faceQuality;    /* N x 32 */
    VideoAnalyseAttr* attrs; /* N */
    uint8_t* features;       /* N x 8192 */
    uint8_t* extraData;      /* 8192 */
    uint8_t* decorations;    /* 8 x 64 */
    char* plateTexts;        /* N x 65 */
    uint8_t isPrintIvaDebug;
    uint32_t videoSource;
    uint32_t n;
    uint32_t objCnt, vechCnt, humanCnt, nonVechCnt, faceCnt;
    uint64_t statStart;
    uint32_t resultSnapDebugEn, humanFaceSnapFilter, bodySnapFilter, nomotorFaceSnapFilter,
        nonmotorSnapFilter;
    VideoAnalyser* table;
} bmdPriv;

int ANLS_bmdVdsCreate(void* node, void** object, void* params);
int ANLS_bmdVdsResult(VideoAnalyser* thiz, void* body);
int ANLS_bmdVdsGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet);
void ANLS_bmdVdsStats(bmdPriv* p);

}  // extern "C"

static_assert(sizeof(AnlsDedupRecord) == 12, "duplicate-removal record");
static_assert(sizeof(AnlsFaceFilter) == 20, "face filter");
static_assert(sizeof(BmdSceneBody) == 92, "scene body");
static_assert(offsetof(BmdSceneBody, province) == 8, "province text");
static_assert(offsetof(BmdSceneBody, depth) == 24, "depth");
static_assert(offsetof(BmdSceneBody, fdrEnable) == 36, "first duplicate removal");
static_assert(offsetof(BmdSceneBody, rectEnable) == 48, "rectangle enables");
static_assert(offsetof(BmdSceneBody, country) == 52, "country");
static_assert(offsetof(BmdSceneBody, trackEnable) == 56, "track enables");
static_assert(offsetof(BmdSceneBody, beautyEnable) == 60, "beauty");
static_assert(offsetof(BmdSceneBody, dedupEnable) == 64, "duplicate removal");
static_assert(offsetof(BmdSceneBody, faceFilterEnable) == 76, "face filter");
static_assert(offsetof(BmdSceneBody, minQuality) == 88, "face quality");
static_assert(sizeof(BmdModuleBody) == 2512, "module body");
static_assert(offsetof(BmdModuleBody, detectNum) == 20, "detect count");
static_assert(offsetof(BmdModuleBody, maskNum) == 1264, "mask count");
static_assert(offsetof(BmdModuleBody, featureEnable) == 2508, "feature enable");
static_assert(sizeof(BmdRuleBody) == 2680, "rule body");
static_assert(offsetof(BmdRuleBody, sizeFilter) == 12, "rule size filter");
static_assert(offsetof(BmdRuleBody, integrityFilter) == 32, "rule snap bytes");
static_assert(offsetof(BmdRuleBody, line) == 36, "rule snap line");
static_assert(offsetof(BmdRuleBody, faceSnapFilter) == 52, "rule filters");
static_assert(offsetof(BmdRuleBody, directionStatModelEnable) == 58, "rule statistics");
static_assert(offsetof(BmdRuleBody, detectNum) == 184, "rule detect regions");
static_assert(offsetof(BmdRuleBody, maskNum) == 1428, "rule mask regions");
static_assert(offsetof(BmdRuleBody, plateRecordType) == 2672, "rule vehicle bytes");
static_assert(offsetof(BmdRuleBody, vehWithPlate) == 2676, "rule plate filters");
static_assert(sizeof(BmdRulesBody) == 10724, "rules body");
static_assert(sizeof(BmdStrategyBody) == 64, "strategy body");
static_assert(offsetof(BmdStrategyBody, widthRatio) == 24, "strategy ratios");
static_assert(sizeof(BmdRecordPlateBody) == 800024, "record-plate body");
