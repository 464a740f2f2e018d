// The records the two body and vehicle detection workflows (bmd, row 7, and the object detection
// of bmd_v2, row 8) give their plug-ins and take from their services, and the attribute codes they
// both derive from the plug-in's classes. Each layout is named once here and pinned by its size
// and offsets: the plug-ins and the services rely on these bytes. Little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/algplugins/zvivs_vds_ext.h"
#include "shared/vds/zvivs_vds_api.h"

/* ---- shared by both workflows ------------------------------------------------------------ */

/* A region: its point count (at most 30) and the points {int16 x, int16 y} on the 0..1023 grid. */
typedef struct {
    uint32_t pointNum;
    int16_t points[30][2];
} WKFL_BMD_REGION;
static_assert(sizeof(WKFL_BMD_REGION) == 124, "region is 124 bytes");

/* A region list of at most 10 regions (the count, then the regions). */
typedef struct {
    uint32_t count;
    WKFL_BMD_REGION regions[10];
} WKFL_BMD_REGIONS;
static_assert(sizeof(WKFL_BMD_REGIONS) == 1244, "region list is 1244 bytes");

/* An entry of the object-size filter: object type (1 human, 2 vehicle, 17 non-motor, 6 face, 0
 * other) and the least and greatest width and height in the 0..1023 space. */
typedef struct {
    uint32_t type, minW, maxW, minH, maxH;
} WKFL_BMD_SIZE_ENTRY;
static_assert(sizeof(WKFL_BMD_SIZE_ENTRY) == 20, "size-filter entry is 20 bytes");

/* The object-size filter command (0x2001): the entry list, its count and the camera. */
typedef struct {
    zvivs_vds_algorithm_t head; /* 128, 0x2001 */
    const void* entries;        /* 8 */
    uint32_t count;             /* 16 */
    uint32_t camera;            /* 20 */
    uint8_t reserved[104];
} WKFL_BMD_SIZE_FILTER;
static_assert(sizeof(WKFL_BMD_SIZE_FILTER) == 128, "size-filter command is 128 bytes");
static_assert(offsetof(WKFL_BMD_SIZE_FILTER, entries) == 8, "size-filter list at 8");
static_assert(offsetof(WKFL_BMD_SIZE_FILTER, count) == 16, "size-filter count at 16");
static_assert(offsetof(WKFL_BMD_SIZE_FILTER, camera) == 20, "size-filter camera at 20");

/* The region-filter command's own words (WKFL_REGION_FILTER.more, from byte 24). */
typedef struct {
    uint32_t camera; /* 24 */
    uint8_t reserved28[12];
    uint32_t objType; /* 40: per-rule mode: 1, 2, 17, 5 plate, 6 face; else 0 */
    uint8_t reserved44[84];
} WKFL_BMD_REGION_MORE;
static_assert(sizeof(WKFL_BMD_REGION_MORE) == 104, "region-filter words are 104 bytes");
static_assert(offsetof(WKFL_BMD_REGION_MORE, objType) == 16, "object type at 40 of the command");

/* The local plate hint (0x2013): the camera and the province prefix's leading bytes. */
typedef struct {
    zvivs_vds_algorithm_t head; /* 64, 0x2013 */
    uint32_t camera;            /* 8 */
    uint8_t prefix[4];          /* 12 */
    uint8_t reserved[48];
} WKFL_BMD_PLATE_HINT;
static_assert(sizeof(WKFL_BMD_PLATE_HINT) == 64, "plate-hint command is 64 bytes");
static_assert(offsetof(WKFL_BMD_PLATE_HINT, prefix) == 12, "plate hint at 12");

/* The "SFMT" body: the picture's new width and height. */
typedef struct {
    uint32_t width, height;
} WKFL_BMD_FORMAT;
static_assert(sizeof(WKFL_BMD_FORMAT) == 8, "format body is 8 bytes");

#ifdef __cplusplus
#include <string.h>

#include "app/workflows/wkfl_frame.h"

namespace wkfl {
namespace bmd {
// A copy of a command body (or its leading record) of type T; the body has no alignment.
template <class T>
T bodyAs(const void* body) {
    T v;
    memcpy(&v, body, sizeof v);
    return v;
}
// "SFMT": the service's first video format takes the body's width and height.
inline void takeFormat(WKFL_FRAME* f, const void* body) {
    const auto fmt = bodyAs<WKFL_BMD_FORMAT>(body);
    f->svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(fmt.width);
    f->svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(fmt.height);
}
}  // namespace bmd
}  // namespace wkfl

namespace wkfl {
namespace bmd {

// The size-filter command of `count` entries for `camera`, zeroed but for its fields.
inline WKFL_BMD_SIZE_FILTER sizeFilter(const void* entries, uint32_t count, uint32_t camera) {
    WKFL_BMD_SIZE_FILTER r;
    memset(&r, 0, sizeof r);
    r.head.byte_size = sizeof r;
    r.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SIZE_FILTER;
    r.entries = entries, r.count = count, r.camera = camera;
    return r;
}
// The face entry of the size filter: faces of at least `faceSize` pixels of a width x height
// picture (0 for an unknown side).
inline WKFL_BMD_SIZE_ENTRY faceSizeEntry(uint32_t faceSize, uint32_t width, uint32_t height) {
    return {6, width != 0 ? faceSize * 1024 / width : 0, 1023,
            height != 0 ? faceSize * 1024 / height : 0, 1023};
}
// The plate-hint command for `camera` with the first `bytes` (at most 4) of the prefix.
inline WKFL_BMD_PLATE_HINT plateHint(uint32_t camera, const uint8_t* prefix, size_t bytes) {
    WKFL_BMD_PLATE_HINT r;
    memset(&r, 0, sizeof r);
    r.head.byte_size = sizeof r;
    r.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_PLATE_HINT;
    r.camera = camera;
    memcpy(r.prefix, prefix, bytes < sizeof r.prefix ? bytes : sizeof r.prefix);
    return r;
}

// Attribute codes of the records from the plug-in's classes.
// Gender: 1 male, 2 female, 0 unknown.
inline uint8_t genderCode(uint32_t cls) {
    return cls == 0 ? 1 : (cls == 1 ? 2 : 0);
}
// Age in years of an age class (child, young, adult, middle-aged, old); 0 unknown.
inline uint8_t ageOfClass(uint32_t cls) {
    static const uint8_t kAge[5] = {0, 10, 20, 30, 60};
    return cls < 5 ? kAge[cls] : 0;
}
// Glasses: 1 none, 3 sun glasses, 2 glasses of another kind; 0 unknown.
inline uint8_t glassesCode(uint32_t cls) {
    static const uint8_t kGlasses[6] = {1, 3, 2, 2, 2, 2};
    return cls < 6 ? kGlasses[cls] : 0;
}
// Hat bits: 1 without a hat, 2 with one of the three kinds; 0 unknown.
inline uint8_t hatBits(uint32_t cls) {
    return cls == 0 ? 1 : (cls >= 1 && cls <= 3 ? 2 : 0);
}
// Hat type of a hat class: 1, 3, 2 for classes 1, 2, 3; 0 for none or unknown.
inline uint8_t hatType(uint32_t cls) {
    return cls == 1 ? 1 : (cls == 2 ? 3 : (cls == 3 ? 2 : 0));
}

}  // namespace bmd
}  // namespace wkfl
#endif

/* ---- the body and vehicle detection workflow (bmd) ------------------------------------------ */

/* A rule of the "ISET" body (2680 bytes; four follow the uint32 count). */
typedef struct {
    uint32_t enable, id, type;                   /* 0: type 151 human, 152 vehicle, 153 non-motor */
    uint32_t filterType, minW, minH, maxW, maxH; /* 12: the size filter */
    uint8_t integrity, snapThr, snapMode, snapDir; /* 32: snapDir 0, 1, 2 both */
    int16_t line[4];                               /* 36: the snap line x0, y0, x1, y1 */
    uint8_t reserved44[8];
    uint8_t faceSnap, bodySnap, nonMotorSnap; /* 52: logged only */
    uint8_t nonFaceFeat, faceFeat;            /* 55 */
    uint8_t reserved57;
    uint8_t dirModel, speedAdapt; /* 58 */
    uint8_t reserved60[124];
    WKFL_BMD_REGIONS detect;                                      /* 184 */
    WKFL_BMD_REGIONS mask;                                        /* 1428 */
    uint8_t plateRecType, trackEnable, trackDuration, trackScale; /* 2672 */
    uint8_t vehWithPlate, invalidPlate;                           /* 2676 */
    uint8_t reserved2678[2];
} BMD_CFG_RULE;
static_assert(sizeof(BMD_CFG_RULE) == 2680, "rule is 2680 bytes");
static_assert(offsetof(BMD_CFG_RULE, filterType) == 12, "rule size filter at 12");
static_assert(offsetof(BMD_CFG_RULE, integrity) == 32, "rule snap bytes at 32");
static_assert(offsetof(BMD_CFG_RULE, line) == 36, "rule snap line at 36");
static_assert(offsetof(BMD_CFG_RULE, faceSnap) == 52, "rule snap filters at 52");
static_assert(offsetof(BMD_CFG_RULE, nonFaceFeat) == 55, "rule features at 55");
static_assert(offsetof(BMD_CFG_RULE, dirModel) == 58, "rule direction model at 58");
static_assert(offsetof(BMD_CFG_RULE, detect) == 184, "rule detect regions at 184");
static_assert(offsetof(BMD_CFG_RULE, mask) == 1428, "rule mask regions at 1428");
static_assert(offsetof(BMD_CFG_RULE, vehWithPlate) == 2676, "rule plate filters at 2676");

#define BMD_CFG_RULES 4
/* The "ISET" body: the rule count (at most 4) and four rules. */
typedef struct {
    uint32_t count;
    BMD_CFG_RULE rules[BMD_CFG_RULES];
} BMD_CFG_RULE_SET;
static_assert(sizeof(BMD_CFG_RULE_SET) == 10724, "rule body is 10724 bytes");

/* The "ISCE" body (92 bytes). */
typedef struct {
    uint8_t reserved0[2];
    uint8_t prefixNum; /* 2 */
    uint8_t reserved3[5];
    uint8_t prefix[16]; /* 8: the province prefix text */
    uint32_t depth;     /* 24 */
    uint8_t word28;
    uint8_t reserved29[3];
    uint32_t word32;
    uint8_t fdrEnable; /* 36: the de-duplication record a first time (not used) */
    uint8_t reserved37[3];
    uint32_t fdrTime, fdrThreshold; /* 40, 44 */
    uint8_t rectEnable[4];          /* 48 */
    uint8_t country[4];             /* 52: 0 = none */
    uint8_t trackEnable[3];         /* 56 */
    uint8_t reserved59;
    uint8_t beautyEnable, beautyLevel; /* 60 */
    uint8_t reserved62[2];
    uint8_t dedupEnable; /* 64 */
    uint8_t reserved65[3];
    uint32_t dedupTime, dedupThreshold; /* 68, 72 */
    uint8_t angleEnable;                /* 76 */
    uint8_t reserved77[3];
    uint32_t angle, minFaceSize; /* 80, 84 */
    float minQuality;            /* 88 */
} BMD_CFG_SCENE;
static_assert(sizeof(BMD_CFG_SCENE) == 92, "scene body is 92 bytes");
static_assert(offsetof(BMD_CFG_SCENE, prefix) == 8, "scene prefix at 8");
static_assert(offsetof(BMD_CFG_SCENE, country) == 52, "scene country at 52");
static_assert(offsetof(BMD_CFG_SCENE, dedupEnable) == 64, "scene de-duplication at 64");
static_assert(offsetof(BMD_CFG_SCENE, dedupThreshold) == 72, "scene threshold at 72");
static_assert(offsetof(BMD_CFG_SCENE, angleEnable) == 76, "scene angle filter at 76");
static_assert(offsetof(BMD_CFG_SCENE, minQuality) == 88, "scene face quality at 88");

/* The "ISCN" body (2512 bytes): the detect region and the mask regions, the extract bits (0
 * human, 1 vehicle, 2 non-motor, 3 face). */
typedef struct {
    uint8_t reserved0[20];
    WKFL_BMD_REGIONS detect; /* 20: one region */
    WKFL_BMD_REGIONS mask;   /* 1264 */
    uint8_t extract;         /* 2508 */
    uint8_t reserved2509[3];
} BMD_CFG_MODULE;
static_assert(sizeof(BMD_CFG_MODULE) == 2512, "module body is 2512 bytes");
static_assert(offsetof(BMD_CFG_MODULE, detect) == 20, "module detect region at 20");
static_assert(offsetof(BMD_CFG_MODULE, mask) == 1264, "module mask regions at 1264");
static_assert(offsetof(BMD_CFG_MODULE, extract) == 2508, "module extract bits at 2508");

/* The "SPSG" body (64 bytes read of it: 36). */
typedef struct {
    uint32_t word0, snapMode, cutMode, word3, word4, snapObjMask; /* 0 .. 20 */
    float widthRatio, heightRatio, bodyRatio;                     /* 24, 28, 32 */
} BMD_CFG_STRATEGY;
static_assert(sizeof(BMD_CFG_STRATEGY) == 36, "strategy fields end at 36");
static_assert(offsetof(BMD_CFG_STRATEGY, snapObjMask) == 20, "strategy object mask at 20");

/* The set-up command (0x2000): the 512-byte block, the camera and the video buffers less one. */
typedef struct {
    zvivs_vds_algorithm_t head; /* 128, 0x2000 */
    void* block;                /* 8 */
    uint32_t camera;            /* 16 */
    uint32_t buffers;           /* 20 */
    uint8_t reserved[104];
} BMD_CMD_INIT;
static_assert(sizeof(BMD_CMD_INIT) == 128, "set-up command is 128 bytes");
static_assert(offsetof(BMD_CMD_INIT, buffers) == 20, "set-up buffers at 20");

/* An entry of the bmd size-filter list: the shared entry in a 128-byte slot. */
typedef struct {
    WKFL_BMD_SIZE_ENTRY e;
    uint8_t reserved[108];
} BMD_SIZE_SLOT;
static_assert(sizeof(BMD_SIZE_SLOT) == 128, "size-filter slot is 128 bytes");

/* The direction-model command (0x2011): its 128-byte block and the word 1. */
typedef struct {
    zvivs_vds_algorithm_t head; /* 128, 0x2011 */
    void* block;                /* 8 */
    uint32_t one;               /* 16 */
    uint8_t reserved[108];
} BMD_CMD_DIRECTION;
static_assert(sizeof(BMD_CMD_DIRECTION) == 128, "direction-model command is 128 bytes");
/* Its block: the size 128 and, with the direction model on, 3 at byte 28. */
typedef struct {
    uint32_t size;
    uint8_t reserved4[24];
    uint32_t model; /* 28 */
    uint8_t reserved32[96];
} BMD_DIRECTION_BLOCK;
static_assert(sizeof(BMD_DIRECTION_BLOCK) == 128, "direction-model block is 128 bytes");
static_assert(offsetof(BMD_DIRECTION_BLOCK, model) == 28, "direction model at 28");

/* The flush command (0x200F): the camera and the word 1. */
typedef struct {
    zvivs_vds_algorithm_t head; /* 64, 0x200F */
    uint32_t camera;            /* 8 */
    uint32_t one;               /* 12 */
    uint8_t reserved[48];
} BMD_CMD_FLUSH;
static_assert(sizeof(BMD_CMD_FLUSH) == 64, "flush command is 64 bytes");
