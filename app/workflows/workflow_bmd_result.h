// The result block of the body and vehicle detection workflow, as its result thread writes it and
// the body and vehicle detection service reads it: an fmm block of area type 18
// (app/dsp/ivf_fmm.h) with room for 4 sections when linked events are on, else 1.
//
// Section 0 holds a 368-byte header, N object records of 352 bytes (N = attrRstNumPerFrame, 16
// when the configuration gives 0), the track area behind the N records (it ends by byte 16752)
// and the feature blocks from byte 16752. Sections 1 and 2 are the linked events and objects.
// Rectangles are {int16 left, top, right, bottom} in the 1024 x 1024 space; little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define BMD_RZT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define BMD_RZT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define BMD_RZT_AREA_TYPE 18
#define BMD_RZT_SEC_ANALYSE 0
#define BMD_RZT_SEC_EVENT 1
#define BMD_RZT_SEC_OBJECT 2
#define BMD_RZT_HEADER_SIZE 368
#define BMD_RZT_RECORD_SIZE 352
#define BMD_RZT_FEATURE_OFFSET 16752
#define BMD_RZT_FEATURE_SIZE 8204
#define BMD_RZT_FEATURE_DATA 8192
#define BMD_RZT_RECORDS_MAX 46 /* records that fit before the feature blocks */
#define BMD_RZT_LINKED_MAX 100
#define BMD_RZT_ID_OFFSET 100000u

/* Object types of a record. */
#define BMD_RZT_FACE 1
#define BMD_RZT_HUMAN 2
#define BMD_RZT_VEHICLE 4
#define BMD_RZT_NONMOTOR 8

typedef struct {
    int16_t left, top, right, bottom;
} BMD_RZT_RECT;

/* Section 0 header. */
typedef struct {
    uint32_t recordBytes; /* 352 per record written */
    uint32_t trackLen;    /* bytes of the track area, 0 without track elements */
    uint32_t reserved0;
    uint32_t featureBytes; /* 8204 per feature block */
    uint8_t reserved1[16];
    uint32_t timeMs; /* the frame's time stamp / 1000 */
    uint32_t reserved2;
    uint32_t frmSeq;
    uint32_t numOfObject;
    uint32_t numOfDetect; /* track elements */
    uint32_t numOfFeature;
    uint8_t reserved3[BMD_RZT_HEADER_SIZE - 56];
} BMD_RZT_HEADER;

/* Object record, 352 bytes; fields not named are 0. */
typedef struct {
    uint32_t type;         /* 0 */
    uint32_t id;           /* 4: output id */
    uint32_t relativeId;   /* 8: output id of the paired object */
    uint32_t frmSeq;       /* 12 */
    uint32_t relativeFlag; /* 16 */
    uint32_t blackList;    /* 20: 0 */
    uint8_t reserved0[12];
    uint32_t crossLine; /* 36: 0 */
    uint8_t reserved1[8];
    BMD_RZT_RECT rect; /* 48 */
    uint32_t color;    /* 56 */
    int16_t ruleId;    /* 60 */
    int16_t cutMode;   /* 62 */
    uint8_t reserved2[32];
    uint32_t seconds; /* 96: wall-clock seconds when the frame entered Process */
    uint8_t reserved3[4];
    uint8_t typeInfo[8]; /* 104: vehicle logo, series, year, type (int16 each); non-motor type,
                            rider flag */
    uint16_t attrBits;   /* 112 */
    uint8_t reserved4;
    uint8_t hatType; /* 115 */
    uint8_t face[6]; /* 116: skin colour, eye, mouth, attractiveness, mask, beard */
    uint8_t reserved5[2];
    uint8_t windowNum;   /* 124 */
    uint8_t phone;       /* 125 */
    uint8_t phoneMask;   /* 126 */
    uint8_t belt;        /* 127 */
    uint8_t beltMask;    /* 128 */
    uint8_t smoking;     /* 129 */
    uint8_t smokingMask; /* 130 */
    uint8_t reserved6;
    uint8_t windows[16]; /* 132: two window rectangles; 143..148 overlap for the other types */
    uint8_t reserved7[4];
    uint32_t upperColor;   /* 152 */
    uint32_t lowerColor;   /* 156: vehicle: sun-visor bits, sun-visor mask */
    BMD_RZT_RECT bodyRect; /* 160 */
    uint8_t reserved8[4];
    uint8_t faceRect[8];      /* 172: face cut-out rectangle; vehicle: 176 decoration count */
    uint8_t decoType[8];      /* 180 */
    BMD_RZT_RECT decoRect[8]; /* 188 */
    uint8_t decoScore[8];     /* 252 */
    BMD_RZT_RECT plateRect;   /* 260 */
    uint32_t plateColor;      /* 268: 0xRRGGBB */
    int16_t plateType;        /* 272 */
    int16_t plateSubType;     /* 274 */
    char plateText[64];       /* 276: 16 bytes for a one-row plate */
    char country[3];          /* 340 */
    uint8_t reserved9;
    uint32_t plateId; /* 344 */
    uint8_t twoRow;   /* 348 */
    uint8_t reserved10[3];
} BMD_RZT_RECORD;

/* Byte positions inside a record whose fields overlap by object type. */
#define BMD_RZT_AGE 143
#define BMD_RZT_UPPER 144
#define BMD_RZT_LOWER 145
#define BMD_RZT_GLASSES 146
#define BMD_RZT_EXPRESSION 148
#define BMD_RZT_DECO_NUM 176

/* Track area: a 32-byte header, then per object an 8-byte header and its elements. */
#define BMD_RZT_TRACK_TAG 103
#define BMD_RZT_TRACK_HEADER 32
#define BMD_RZT_TRACK_OBJ_HEADER 8
#define BMD_RZT_TRACK_DESC 12      /* faces, humans, non-motor vehicles */
#define BMD_RZT_TRACK_LONG_DESC 20 /* vehicles, plates */
#define BMD_RZT_TRACK_POS 16

/* The track area's head: the tag, the area's length with the head, the object count. */
typedef struct {
    uint8_t tag; /* BMD_RZT_TRACK_TAG */
    uint8_t reserved1;
    uint16_t length;
    uint8_t count;
    uint8_t reserved5[27];
} BMD_RZT_TRACK_AREA_HEAD;

/* An object's header in the track area. */
typedef struct {
    uint8_t reserved0[4];
    uint8_t one; /* 4: 1 */
    uint8_t reserved5[3];
} BMD_RZT_TRACK_OBJECT;

/* The element of a face, human or non-motor vehicle: its type (6, 1, 17), the length 28. */
typedef struct {
    uint8_t type;
    uint8_t reserved1;
    uint16_t length;
    uint32_t id;
    uint8_t state; /* 8 */
    uint8_t reserved9[3];
} BMD_RZT_TRACK_BRIEF;

/* The element of a vehicle or plate: its type (2, 5), the length 36 and the position. */
typedef struct {
    uint8_t type;
    uint8_t reserved1;
    uint16_t length;
    uint32_t id;
    int16_t pos[4]; /* 8: centre x, centre y, half width, half height, each x 8 */
    uint8_t one;    /* 16: 1 */
    uint8_t state;  /* 17 */
    uint8_t reserved18[2];
} BMD_RZT_TRACK_BOXED;

/* The position record that ends an object: kind 0x84, size 16, the position. */
typedef struct {
    uint8_t kind, size, reserved2, one;
    uint8_t reserved4[4];
    int16_t pos[4]; /* 8 */
} BMD_RZT_TRACK_POSITION;

/* Feature block. */
typedef struct {
    uint32_t id;     /* output id of the record that owns it */
    uint32_t valid;  /* 1 */
    uint32_t length; /* at most 8192 */
    uint8_t data[BMD_RZT_FEATURE_DATA];
} BMD_RZT_FEATURE;

/* Section 1: uint32 count, then these. */
typedef struct {
    int16_t ruleId;
    uint16_t type; /* 151 */
    uint32_t objType;
    uint32_t objId;
    uint32_t freq; /* the result record's word at byte 52 */
} BMD_RZT_EVENT;

/* Section 2: uint32 count, then these. */
typedef struct {
    uint32_t freq;
    uint32_t id;
    uint32_t objType;
    int32_t left, top, right, bottom;
    int32_t cx, cy;
    uint8_t state;
    uint8_t reserved[3];
} BMD_RZT_OBJECT;

BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_HEADER) == BMD_RZT_HEADER_SIZE, "section 0 header");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_HEADER, timeMs) == 32, "header time");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_HEADER, numOfFeature) == 52, "header counts");
BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_RECORD) == BMD_RZT_RECORD_SIZE, "object record");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, rect) == 48, "record rectangle");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, ruleId) == 60, "record rule id");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, seconds) == 96, "record seconds");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, attrBits) == 112, "record attribute bits");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, face) == 116, "record face attributes");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, windowNum) == 124, "record windows");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, upperColor) == 152, "record upper colour");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, bodyRect) == 160, "record body rectangle");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, faceRect) == 172, "record face rectangle");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, decoType) == 180, "record decorations");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, decoScore) == 252, "record decoration scores");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, plateRect) == 260, "record plate rectangle");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, plateText) == 276, "record plate text");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, country) == 340, "record country");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, plateId) == 344, "record plate id");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_RECORD, twoRow) == 348, "record two-row flag");
BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_FEATURE) == BMD_RZT_FEATURE_SIZE, "feature block");
BMD_RZT_STATIC_ASSERT(BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * BMD_RZT_RECORDS_MAX <=
                          BMD_RZT_FEATURE_OFFSET,
                      "records before the features");
BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_TRACK_AREA_HEAD) == BMD_RZT_TRACK_HEADER, "track head");
BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_TRACK_OBJECT) == BMD_RZT_TRACK_OBJ_HEADER, "track object");
BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_TRACK_BRIEF) == BMD_RZT_TRACK_DESC, "track element");
BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_TRACK_BOXED) == BMD_RZT_TRACK_LONG_DESC, "track element");
BMD_RZT_STATIC_ASSERT(offsetof(BMD_RZT_TRACK_BOXED, state) == 17, "track element state");
BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_TRACK_POSITION) == BMD_RZT_TRACK_POS, "track position");
BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_EVENT) == 16, "linked event");
BMD_RZT_STATIC_ASSERT(sizeof(BMD_RZT_OBJECT) == 40, "linked object");

#undef BMD_RZT_STATIC_ASSERT

#ifdef __cplusplus
}
#endif
