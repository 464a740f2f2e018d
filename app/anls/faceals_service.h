// The face detection and recognition service object (interface slots 3 and 6): the commands it
// sends to the face workflows, their bodies, the workflow's face result record it reads and the
// application records it takes its values from.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

#define FACE_SLOT_DETECT 3
#define FACE_SLOT_RECOGNITION 6
#define FACE_MAX 64
#define FACE_MATCH_MAX 10
#define FACE_LIB_MAX 10
#define FACE_MASKS_MAX 10
#define FACE_TRACK_BYTES 8192
#define FACE_FEATURE_BYTES 1024
#define FACE_IDCARD_BYTES 272
#define FACE_SNAP_POINTS 15
#define FACE_CALI_POINTS 4

/* Scene record (face scenes), bytes read: the flag byte (40), the limit byte (41), maximum yaw,
 * pitch and roll (42, 43, 44), the privacy enable byte (48) and type mask word (52). */
#define ANLS_FACE_SCENE_FLAG 40
#define ANLS_FACE_SCENE_LIMIT 41
#define ANLS_FACE_SCENE_YAW 42
#define ANLS_FACE_SCENE_PITCH 43
#define ANLS_FACE_SCENE_ROLL 44
#define ANLS_FACE_SCENE_PRIVACY 48
#define ANLS_FACE_SCENE_PRIVACY_MASK 52

/* Module record (framework module record), bytes read: the level byte (1), the detect region
 * (count 8, points 16), the mask regions (count 24, list 32 of {count, points}), the filter-level
 * byte (98), the object image size pointer (128, {width, height}) and the sensitivity range
 * pointer (168, {low, high}). */
#define ANLS_FACE_MODULE_LEVEL 1
#define ANLS_FACE_MODULE_FILTER 98
#define ANLS_FACE_MODULE_IMAGE_SIZE 128
#define ANLS_FACE_MODULE_SENSITIVITY 168

/* The face libraries of a face rule (the rule's analysis list): a count and its entries. */
typedef struct {
    uint32_t libraryId;
    uint8_t trackEnable;
    uint8_t trackRuleMask;
    uint16_t trackDuration;
} FaceRuleLibrary;
typedef struct {
    uint32_t count;
    uint32_t pad;
    const FaceRuleLibrary* libs;
} FaceRuleLibraries;

/* Feature-library entry of the manager's cache (128 bytes). */
typedef struct {
    char name[64];
    uint32_t libraryId;
    uint32_t similarity;
    uint8_t reserved[56];
} FaceFeatureLibEntry;

/* "ISCE", 24 bytes. */
typedef struct {
    uint32_t flag;
    uint32_t limit;
    int8_t maxYaw;
    int8_t maxPitch;
    int8_t maxRoll;
    uint8_t pad11[5];
    uint32_t privacyEnable;
    uint32_t privacyMask;
} FaceSceneBody;

/* A region of "ISCN", 244 bytes: point count and 32-bit pairs. */
typedef struct {
    uint32_t num;
    int32_t pts[30][2];
} FaceRegion;

/* "ISCN", 2968 bytes. */
typedef struct {
    uint32_t pad0;
    uint32_t sensitivity;
    uint32_t filterLevel;
    uint8_t pad12[8];
    uint32_t imageWidth;
    uint32_t imageHeight;
    uint32_t maskNum;
    FaceRegion masks[FACE_MASKS_MAX];
    FaceRegion detect;
    uint8_t pad2716[252];
} FaceModuleBody;

/* A library of "ISET", 80 bytes. */
typedef struct {
    uint32_t libraryId;
    uint32_t pad4;
    uint8_t trackEnable;
    uint8_t trackRuleMask;
    uint16_t trackDuration;
    uint8_t pad12[68];
} FaceRuleLibBody;

/* "ISET", 948 bytes. Bytes 868-947 (the rule's extra settings) travel zero. */
typedef struct {
    int32_t minSize;
    int32_t maxSize;
    uint32_t alertThreshold;
    uint32_t ruleId;
    uint8_t featureEnable;
    uint8_t pad17;
    uint8_t qualityCheck;
    uint8_t quality;
    uint8_t liveness;
    uint8_t snapThreshold;
    uint8_t snapRectEnable;
    uint8_t faceFeatureEnable;
    uint32_t ruleWord;
    uint8_t dedupEnable;
    uint8_t pad29[3];
    uint32_t removeTime;
    uint32_t level;
    uint8_t pad40[20];
    uint8_t ruleByte;
    uint8_t rule16[2];
    uint8_t faceMode;
    uint32_t libNum;
    uint8_t pad68[64];
    FaceRuleLibBody libs[FACE_LIB_MAX];
    uint8_t extra[16];
} FaceRuleBody;

/* A snap-line segment of "SPSG", 20 bytes. */
typedef struct {
    uint8_t direction;
    uint8_t pad[3];
    int32_t start[2];
    int32_t end[2];
} FaceSnapSegment;

/* "SPSG", 152 bytes. */
typedef struct {
    uint32_t word[4];
    uint32_t optimalTime;
    uint32_t interval;
    uint16_t pad24;
    uint16_t value26;
    float imageWidthTimes;
    float faceHeightTimes;
    float bodyHeightTimes;
    FaceSnapSegment lines[5];
    uint8_t pad140[4];
    uint16_t lineMark;
    uint16_t lineSeven;
    uint32_t maxSnapNum;
} FaceStrategyBody;

/* "SNPS", 188 bytes. */
typedef struct {
    uint32_t request;
    uint32_t pad4;
    uint8_t bytes[22];
    uint8_t byte30;
    uint8_t pad31;
    uint32_t pointNum;
    int32_t pts[FACE_SNAP_POINTS][2];
    uint8_t byte31;
    uint8_t pad157[31];
} FaceSnapBody;

/* "SCAL", 284 bytes; the application's record has the same first 272 bytes. */
typedef struct {
    uint8_t points[FACE_CALI_POINTS][64];
    uint32_t pointCount;
    uint32_t word;
    uint8_t next[8];
    uint8_t pad272[12];
} FaceCalibrateBody;

/* "FDFT", 804 bytes. */
typedef struct {
    char name[64];
    uint32_t libraryId;
    uint32_t similarity;
    uint8_t pad72[8];
} FaceLibBody;
typedef struct {
    uint32_t count;
    FaceLibBody libs[FACE_LIB_MAX];
} FaceLibsBody;

/* "ANLS", 292 bytes. */
typedef struct {
    ANLS_ANALYSER_STATE states[ANLS_STATE_MAX];
    uint32_t count;
    ANLS_ANALYSER_STATE own;
} FaceStatesBody;

/* The face workflow's result record (section 0): 144-byte head, face records, track section. */
typedef struct {
    uint32_t dataLen;
    uint32_t trackLen;
    uint32_t faceNum;
    uint32_t pad12;
    uint64_t tick;
    uint32_t seconds;
    uint32_t micros;
    uint16_t imageWidth;
    uint16_t imageHeight;
    uint32_t sceneWord;
    uint32_t alertThreshold;
    uint32_t ruleId;
    uint32_t frameSeq;
    uint8_t pad52[7];
    uint8_t isSnap;
    uint8_t cutOutMode;
    uint8_t noSnapCtl;
    uint8_t pad62[2];
    char uuid[22];
    uint8_t pad86[2];
    char featureVersion[32];
    uint8_t pad120[24];
} FaceRecordHead;

typedef struct {
    uint32_t libraryId;
    uint16_t zero;
    uint8_t similarity;
    uint8_t libraryType;
    uint32_t faceId;
} FaceRecordMatch;

#define FACE_RECORD_SIZE 1908
/* Positions inside a face record. */
#define FACE_REC_STATE 0
#define FACE_REC_ID 4
#define FACE_REC_BOX 8
#define FACE_REC_ATTR_A 32
#define FACE_REC_ATTR_B 36
#define FACE_REC_SCORE 39
#define FACE_REC_MATCH_NUM 40
#define FACE_REC_MATCHES 44
#define FACE_REC_YAW 164
#define FACE_REC_PITCH 165
#define FACE_REC_ROLL 166
#define FACE_REC_QUALITY 168
#define FACE_REC_BYTE176 176
#define FACE_REC_FEATURE_LEN 178
#define FACE_REC_FEATURE 180
#define FACE_REC_BYTE1204 1204
#define FACE_REC_WORD1205 1205
#define FACE_REC_BODY 1212
#define FACE_REC_CONFIDENCE 1340
#define FACE_REC_NO_MATCH 1341
#define FACE_REC_BOX2 1888
#define FACE_REC_SEND 1904

/* Face objects of the packet: svc40[0] the confidence (0..255), svc80 the send flag. The
 * attribute block carries the feature version in its face extension
 * (ANLS_ATTR_FACE_FEATURE_VERSION). */

/* findFace: the request (time-out in ms first) and the answer. */
typedef struct {
    uint32_t timeoutMs;
    uint8_t reserved[60];
} FaceFindRequest;
typedef struct {
    uint32_t found;
    uint32_t pad;
    const uint8_t* idCard; /* FACE_IDCARD_BYTES, valid until the next identity-card result */
} FaceFindResult;

/* setFaceFocus: {enable byte, pad, 16-bit value}. */
#define ANLS_FACE_FOCUS_VALUE 2

int ANLS_faceAlsCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(FaceFeatureLibEntry) == 128, "feature-library entry");
static_assert(sizeof(FaceSceneBody) == 24, "scene body");
static_assert(offsetof(FaceSceneBody, maxYaw) == 8, "scene angles");
static_assert(offsetof(FaceSceneBody, privacyEnable) == 16, "scene privacy");
static_assert(sizeof(FaceRegion) == 244, "region");
static_assert(sizeof(FaceModuleBody) == 2968, "module body");
static_assert(offsetof(FaceModuleBody, imageWidth) == 20, "module image size");
static_assert(offsetof(FaceModuleBody, maskNum) == 28, "module masks");
static_assert(offsetof(FaceModuleBody, detect) == 2472, "module detect region");
static_assert(sizeof(FaceRuleLibBody) == 80, "rule library");
static_assert(sizeof(FaceRuleBody) == 948, "rule body");
static_assert(offsetof(FaceRuleBody, featureEnable) == 16, "rule enables");
static_assert(offsetof(FaceRuleBody, ruleWord) == 24, "rule word");
static_assert(offsetof(FaceRuleBody, removeTime) == 32, "rule remove time");
static_assert(offsetof(FaceRuleBody, ruleByte) == 60, "rule byte");
static_assert(offsetof(FaceRuleBody, faceMode) == 63, "rule face mode");
static_assert(offsetof(FaceRuleBody, libNum) == 64, "rule library count");
static_assert(offsetof(FaceRuleBody, libs) == 132, "rule libraries");
static_assert(sizeof(FaceSnapSegment) == 20, "snap segment");
static_assert(sizeof(FaceStrategyBody) == 152, "strategy body");
static_assert(offsetof(FaceStrategyBody, optimalTime) == 16, "strategy optimal time");
static_assert(offsetof(FaceStrategyBody, value26) == 26, "strategy value");
static_assert(offsetof(FaceStrategyBody, imageWidthTimes) == 28, "strategy ratios");
static_assert(offsetof(FaceStrategyBody, lines) == 40, "strategy lines");
static_assert(offsetof(FaceStrategyBody, lineMark) == 144, "strategy line mark");
static_assert(offsetof(FaceStrategyBody, maxSnapNum) == 148, "strategy snap count");
static_assert(sizeof(FaceSnapBody) == 188, "snapshot body");
static_assert(offsetof(FaceSnapBody, byte30) == 30, "snapshot byte 30");
static_assert(offsetof(FaceSnapBody, pts) == 36, "snapshot points");
static_assert(offsetof(FaceSnapBody, byte31) == 156, "snapshot byte 31");
static_assert(sizeof(FaceCalibrateBody) == 284, "calibration body");
static_assert(offsetof(FaceCalibrateBody, pointCount) == 256, "calibration count");
static_assert(sizeof(FaceLibsBody) == 804, "feature libraries body");
static_assert(sizeof(FaceStatesBody) == 292, "analyser states body");
static_assert(offsetof(FaceStatesBody, count) == 256, "analyser state count");
static_assert(sizeof(FaceRecordHead) == 144, "face record head");
static_assert(offsetof(FaceRecordHead, tick) == 16, "record tick");
static_assert(offsetof(FaceRecordHead, imageWidth) == 32, "record image size");
static_assert(offsetof(FaceRecordHead, alertThreshold) == 40, "record alert threshold");
static_assert(offsetof(FaceRecordHead, frameSeq) == 48, "record frame");
static_assert(offsetof(FaceRecordHead, isSnap) == 59, "record snapshot byte");
static_assert(offsetof(FaceRecordHead, uuid) == 64, "record identifier");
static_assert(offsetof(FaceRecordHead, featureVersion) == 88, "record feature version");
static_assert(sizeof(FaceRecordMatch) == 12, "record match");
