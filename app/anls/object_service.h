// The object-detection service object ("Bmd_V2", interface slot 5, scene type 29): the commands it
// sends to the object-detection workflow, their bodies, its private record, and the application
// records it reads (the scene record's positions are those of bmd_service.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_bmd_v2_records.h"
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

/* The command bodies the workflow reads ("ISCE", "ISCN", "ISET", "SPSG", "SNPS" and "DSNP", "ICEX")
 * are those of app/workflows/workflow_bmd_v2_records.h; "GTFT" and "FTCP" are the service's own. */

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
int ANLS_bmdResult(VideoAnalyser* thiz, void* body);
int ANLS_bmdGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet);

}  // extern "C"

static_assert(sizeof(ObjGetFeatureBody) == 128, "get-feature body");
static_assert(sizeof(ObjCompareBody) == 164816, "compare body");
static_assert(offsetof(ObjCompareBody, resultNum) == 164648, "compare answer count");
static_assert(offsetof(ObjCompareBody, results) == 164656, "compare answers");
