// The records the object-detection workflow (Bmd_V2) takes as command bodies from its service and
// gives the shared detection service (app/dsp/alg_vds.h), the partner of its linked mode and the
// overlay of its track-information block. Each layout is named once, pinned by its size and
// offsets: the service, the plug-in and the partner rely on these bytes. Little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/workflows/wkfl_frame.h"
#include "app/workflows/workflow_bmd_records.h"

/* ---- command bodies ------------------------------------------------------------------------ */

/* A rule of the "ISET" body (208 bytes; the uint32 count and 4 bytes come first). */
typedef struct {
    uint8_t enable, id, type, integrity; /* type 151 human, 152 vehicle, 153 non-motor */
    uint8_t snapThr, linkageNum;         /* 4 */
    uint16_t optimalTime;                /* 6: seconds */
    uint8_t snapMode;                    /* 8: 1 optimal, 4 vehicle cross line */
    uint8_t reserved9[15];
    uint32_t linkage[5][2]; /* 24: {channel, scene type} */
    uint8_t reserved64[80];
    int32_t minW, minH, maxW, maxH; /* 144: the size filter */
    uint8_t flags; /* 160: human and non-motor flag bits (non-motor bit 3 head and shoulders) */
    uint8_t vehFeature, faceFeature; /* 161 */
    uint8_t noPlate, invalidPlate;   /* 163: vehicle filters */
    uint8_t direction;               /* 165: cross-line direction 0, 1, 2 both */
    uint8_t reserved166[2];
    int16_t line[4]; /* 168: the cross line x1, y1, x2, y2 */
    uint8_t reserved176[32];
} BMDV2_CFG_RULE;
static_assert(sizeof(BMDV2_CFG_RULE) == 208, "rule is 208 bytes");
static_assert(offsetof(BMDV2_CFG_RULE, optimalTime) == 6, "rule optimal time at 6");
static_assert(offsetof(BMDV2_CFG_RULE, snapMode) == 8, "rule snap mode at 8");
static_assert(offsetof(BMDV2_CFG_RULE, linkage) == 24, "rule linkage at 24");
static_assert(offsetof(BMDV2_CFG_RULE, minW) == 144, "rule size filter at 144");
static_assert(offsetof(BMDV2_CFG_RULE, maxH) == 156, "rule size filter ends at 160");
static_assert(offsetof(BMDV2_CFG_RULE, flags) == 160, "rule flags at 160");
static_assert(offsetof(BMDV2_CFG_RULE, noPlate) == 163, "rule plate filters at 163");
static_assert(offsetof(BMDV2_CFG_RULE, direction) == 165, "rule direction at 165");
static_assert(offsetof(BMDV2_CFG_RULE, line) == 168, "rule cross line at 168");
/* The "ISET" body (632 bytes): the rule count and at most three rules. */
#define BMDV2_CFG_RULES_MAX 3
typedef struct {
    uint32_t count;
    uint32_t reserved4;
    BMDV2_CFG_RULE rules[BMDV2_CFG_RULES_MAX];
} BMDV2_CFG_RULES;
/* Where the rules of the "ISET" body start. */
#define BMDV2_CFG_RULES_AT 8
static_assert(sizeof(BMDV2_CFG_RULES) == 632, "rule body is 632 bytes");
static_assert(offsetof(BMDV2_CFG_RULES, rules) == BMDV2_CFG_RULES_AT, "rules at 8");

/* The "ISCE" body as kept (136 bytes; 92 read at least). */
typedef struct {
    uint8_t plateHint[16]; /* 0: its first 16 bits are the local plate hint */
    uint8_t overlay;       /* 16: bit 0 face, 1 human, 2 non-motor, 3 vehicle */
    uint8_t reserved17[7];
    uint32_t depth;    /* 24 */
    char country[4];   /* 28 */
    uint8_t beauty[8]; /* 32 */
    uint8_t reserved40[16];
    uint8_t dedupEnable, dedupThreshold; /* 56 */
    uint16_t dedupTime;                  /* 58 */
    uint8_t reserved60[20];
    uint8_t faceFilter;               /* 80 */
    int8_t maxYaw, maxPitch, maxRoll; /* 81 */
    uint32_t minFaceSize;             /* 84 */
    float minQuality;                 /* 88 */
    uint8_t reserved92[44];
} BMDV2_CFG_SCENE;
static_assert(sizeof(BMDV2_CFG_SCENE) == 136, "scene body is 136 bytes");
static_assert(offsetof(BMDV2_CFG_SCENE, dedupEnable) == 56, "scene de-duplication at 56");
static_assert(offsetof(BMDV2_CFG_SCENE, faceFilter) == 80, "scene face filter at 80");
static_assert(offsetof(BMDV2_CFG_SCENE, minFaceSize) == 84, "scene face size at 84");
static_assert(offsetof(BMDV2_CFG_SCENE, minQuality) == 88, "scene face quality at 88");

/* A mask region of the "ISCN" body (128 bytes). */
typedef struct {
    uint32_t pointNum; /* at most 30 */
    uint32_t reserved4;
    int16_t points[30][2];
} BMDV2_CFG_MASK;
static_assert(sizeof(BMDV2_CFG_MASK) == 128, "mask region is 128 bytes");

/* The "ISCN" body (1448 bytes). */
typedef struct {
    uint32_t featureMask; /* 0 */
    uint16_t one;         /* 4 */
    uint16_t maskNum;     /* 6: at most 10 */
    uint32_t pointNum;    /* 8: of the detection region, at most 30 */
    uint32_t reserved12;
    int16_t points[30][2];    /* 16 */
    BMDV2_CFG_MASK masks[10]; /* 136 */
    uint8_t reserved1416[32];
} BMDV2_CFG_MODULE;
static_assert(sizeof(BMDV2_CFG_MODULE) == 1448, "module body is 1448 bytes");
static_assert(offsetof(BMDV2_CFG_MODULE, maskNum) == 6, "module mask count at 6");
static_assert(offsetof(BMDV2_CFG_MODULE, points) == 16, "module detection region at 16");
static_assert(offsetof(BMDV2_CFG_MODULE, masks) == 136, "module masks at 136");

/* The "SPSG" body (168 bytes). */
typedef struct {
    uint8_t cutLimit, snapMode, cutMode, noSnap; /* cutMode 1..4 */
    uint8_t reserved4[4];
    uint32_t objMask;                                   /* 8 */
    float widthTimes, faceHeightTimes, bodyHeightTimes; /* 12, 16, 20 */
    uint8_t reserved24[144];
} BMDV2_CFG_STRATEGY;
static_assert(sizeof(BMDV2_CFG_STRATEGY) == 168, "strategy body is 168 bytes");
static_assert(offsetof(BMDV2_CFG_STRATEGY, widthTimes) == 12, "strategy ratios at 12");

/* The "SNPS" body (192 bytes): a ganged-shot request. */
typedef struct {
    uint16_t chn;
    uint8_t reserved2;
    uint8_t objType;   /* 3 */
    uint32_t snapMask; /* 4 */
    char uuid[22];     /* 8 */
    uint8_t reserved30[2];
    uint32_t pointNum; /* 32: at most 30 */
    uint8_t reserved36[4];
    int16_t points[30][2]; /* 40 */
    uint8_t reserved160[32];
} BMDV2_CFG_SNAPSHOT;
static_assert(sizeof(BMDV2_CFG_SNAPSHOT) == 192, "snapshot request is 192 bytes");
static_assert(offsetof(BMDV2_CFG_SNAPSHOT, uuid) == 8, "request uuid at 8");
static_assert(offsetof(BMDV2_CFG_SNAPSHOT, pointNum) == 32, "request region at 32");
static_assert(offsetof(BMDV2_CFG_SNAPSHOT, points) == 40, "request points at 40");

/* The "ICEX" body's fields. */
typedef struct {
    uint8_t enable;
    uint8_t reserved1[3];
    uint32_t typeMask; /* 4: bit 1 body, bit 6 face */
} BMDV2_CFG_PRIVACY;
static_assert(sizeof(BMDV2_CFG_PRIVACY) == 8, "privacy body is 8 bytes");

/* ---- records given to the detection service ------------------------------------------------ */

/* The detection region of the region filter: a list of one region. */
typedef struct {
    uint32_t count; /* 1 */
    WKFL_BMD_REGION region;
} BMDV2_DETECT_REGION;
static_assert(sizeof(BMDV2_DETECT_REGION) == 128, "detection region list is 128 bytes");

/* The partner's buffer count for the DS (0x2019). */
typedef struct {
    zvivs_vds_algorithm_t head; /* 128, 0x2019 */
    uint32_t chn;               /* 8: the DS channel */
    uint32_t mode;              /* 12: the DS mode */
    uint32_t buffers;           /* 16: the partner's vsf_vbNum */
    uint8_t reserved[108];
} BMDV2_CMD_BIND;
static_assert(sizeof(BMDV2_CMD_BIND) == 128, "bind command is 128 bytes");
static_assert(offsetof(BMDV2_CMD_BIND, buffers) == 16, "bind buffers at 16");

/* An object handed in with a frame (ext_objs of the per-frame configuration, 1152 bytes). */
typedef struct {
    uint32_t size; /* 1152 for the RS, 216 for a partner's object */
    uint32_t reserved4;
    uint32_t type;  /* 8 */
    int16_t box[4]; /* 12 */
    uint32_t conf;  /* 20 */
    uint8_t reserved24[1028];
    uint32_t id;      /* 1052 */
    uint32_t state;   /* 1056 */
    uint32_t subType; /* 1060 */
    uint8_t reserved1064[48];
    uint32_t motion; /* 1112 */
    uint8_t reserved1116[36];
} BMDV2_EXT_OBJ;
static_assert(sizeof(BMDV2_EXT_OBJ) == 1152, "handed-in object is 1152 bytes");
static_assert(offsetof(BMDV2_EXT_OBJ, box) == 12, "object box at 12");
static_assert(offsetof(BMDV2_EXT_OBJ, id) == 1052, "object id at 1052");
static_assert(offsetof(BMDV2_EXT_OBJ, subType) == 1060, "object word at 1060");
static_assert(offsetof(BMDV2_EXT_OBJ, motion) == 1112, "object motion at 1112");

/* The further record of a linked-mode frame: the partner's scene objects (kind 5). */
typedef struct {
    uint32_t size;    /* 128 */
    uint32_t kind;    /* 5 */
    const void* objs; /* 8: 216-byte object records */
    uint32_t count;   /* 16 */
    uint8_t reserved20[108];
} BMDV2_SCENE_OBJS;
static_assert(sizeof(BMDV2_SCENE_OBJS) == 128, "scene-object record is 128 bytes");
static_assert(offsetof(BMDV2_SCENE_OBJS, count) == 16, "scene-object count at 16");

/* ---- the linked mode's cascade messages ---------------------------------------------------- */

/* The head every message starts with; alone (type 10) it is the unbind notice. */
typedef struct {
    uint16_t fromChn, fromScene; /* the sender */
    uint16_t reserved4;
    uint16_t toChn, toScene; /* 6 */
    uint16_t reserved10;
    uint32_t type; /* 12: 11 a command, 10 the unbind notice */
    uint8_t reserved16[8];
} BMDV2_LINK_HEAD;
static_assert(sizeof(BMDV2_LINK_HEAD) == 24, "cascade head is 24 bytes");
static_assert(offsetof(BMDV2_LINK_HEAD, toChn) == 6, "cascade target at 6");
static_assert(offsetof(BMDV2_LINK_HEAD, type) == 12, "cascade type at 12");

/* A command (type 11): 0 bind (payload the sender's create record), 1 unbind, 2 frame. */
typedef struct {
    BMDV2_LINK_HEAD head;
    uint32_t cmd;    /* 24 */
    uint32_t length; /* 28: of the payload at 32 */
} BMDV2_LINK_CMD;
static_assert(sizeof(BMDV2_LINK_CMD) == 32, "cascade command head is 32 bytes");

/* The frame command's payload (at 32). */
typedef struct {
    uint32_t firstNum, secondNum; /* 32 */
    const uint8_t* first;         /* 40: the sender's scene objects, 216-byte records */
    const uint8_t* second;        /* 48: its detected objects, 216-byte records */
    const uint8_t* const* motion; /* 56: the motion bytes of the second list */
    const WKFL_FRAME_REC* desc;   /* 64 */
} BMDV2_LINK_FRAME;
static_assert(sizeof(BMDV2_LINK_FRAME) == 40, "frame payload is 40 bytes");
static_assert(offsetof(BMDV2_LINK_FRAME, desc) == 32, "frame descriptor at 64");

/* ---- the overlay record of a track-information block -------------------------------------- */

/* A box as the overlay takes it: centre and size, each x 8 in the 1024 space (so x 4 of the sums
 * and differences of the corners). */
typedef struct {
    uint16_t cx, cy, w, h;
} BMDV2_OV_BOX;

/* The record's head (32 bytes): tag 103, the length with the head, the element count. */
typedef struct {
    uint8_t tag;
    uint8_t reserved1;
    uint16_t length;
    uint8_t count;
    uint8_t reserved5[27];
} BMDV2_OV_HEAD;
static_assert(sizeof(BMDV2_OV_HEAD) == 32, "overlay head is 32 bytes");

/* An element's head: its object type, its length after 8 bytes, the object id. */
typedef struct {
    uint8_t reserved0[4];
    uint8_t one; /* 4 */
    uint8_t reserved5[3];
    uint8_t type; /* 8 */
    uint8_t reserved9;
    uint16_t length; /* 10 */
    uint32_t id;     /* 12 */
} BMDV2_OV_ELEM_HEAD;

/* An element of a human, non-motor vehicle or face (36 bytes). */
typedef struct {
    BMDV2_OV_ELEM_HEAD h;
    uint8_t state; /* 16 */
    uint8_t reserved17[3];
    uint32_t form; /* 20: 0x01001084 */
    uint8_t reserved24[4];
    BMDV2_OV_BOX box; /* 28 */
} BMDV2_OV_ELEM;
static_assert(sizeof(BMDV2_OV_ELEM) == 36, "overlay element is 36 bytes");
static_assert(offsetof(BMDV2_OV_ELEM, box) == 28, "overlay element box at 28");

/* An element of a vehicle or plate (44 bytes). */
typedef struct {
    BMDV2_OV_ELEM_HEAD h;
    BMDV2_OV_BOX box; /* 16 */
    uint8_t one;      /* 24 */
    uint8_t state;    /* 25 */
    uint8_t reserved26[2];
    uint32_t form; /* 28: 0x01001084 */
    uint8_t reserved32[4];
    BMDV2_OV_BOX box2; /* 36 */
} BMDV2_OV_VEHICLE;
static_assert(sizeof(BMDV2_OV_VEHICLE) == 44, "overlay vehicle element is 44 bytes");
static_assert(offsetof(BMDV2_OV_VEHICLE, box2) == 36, "overlay vehicle box at 36");
