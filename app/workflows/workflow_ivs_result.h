// The result block of the IVS workflow, as its result thread writes it and the IVS service reads
// it: an fmm block of area type 0 with room for 7 sections (app/dsp/ivf_fmm.h).
//
// Section 0 (analysis result) holds the header and the alert records; section 6 (second-stage
// result) holds the same header and one record. Section 1 is the object list in the platform's
// 8192 x 8192 space, sections 3 and 4 the linked events and objects. Little-endian throughout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define IVS_RZT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define IVS_RZT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define IVS_RZT_AREA_TYPE 0
#define IVS_RZT_SECTIONS 7
#define IVS_RZT_SEC_ANALYSE 0
#define IVS_RZT_SEC_OBJ_LIST 1
#define IVS_RZT_SEC_LINKED_EVENT 3
#define IVS_RZT_SEC_LINKED_OBJ 4
#define IVS_RZT_SEC_VLM 6

#define IVS_RZT_ALERT_OBJ_MAX 10
#define IVS_RZT_TRAJ_MAX 36
#define IVS_RZT_SINGLE_SIZE 6412 /* header and one alert record (user snapshot, second stage) */

/* Byte 15 of an alert record. */
#define IVS_RZT_VLM_WAIT 0x01      /* waits for, or went through, the second stage */
#define IVS_RZT_VLM_CONFIRMED 0x03 /* verdict 1 */
#define IVS_RZT_VLM_REJECTED 0x05  /* verdict 2 */

typedef struct {
    int32_t x1, y1, x2, y2;
} IVS_RZT_TRAJ_BOX;

/* Alert object, 632 bytes; boxes in the 1024 x 1024 space. */
typedef struct {
    uint32_t id;
    uint32_t type; /* mapped object type */
    uint32_t state;
    uint32_t subType; /* mapped sub type */
    int16_t cx, cy;   /* centre */
    int16_t width, height;
    char uuid[24];
    uint16_t frameRate;
    uint16_t reserved;
    uint32_t trajNum;                        /* at most 36 */
    IVS_RZT_TRAJ_BOX traj[IVS_RZT_TRAJ_MAX]; /* oldest first */
} IVS_RZT_ALERT_OBJ;

/* Alert record, 6340 bytes. */
typedef struct {
    uint16_t ruleId;
    uint16_t objNum; /* at most 10 */
    uint16_t ruleType;
    uint16_t funcType; /* low 16 bits of the function type; 0x49 for SMD */
    uint32_t cause;    /* the function's alarm bits */
    uint8_t reserved[3];
    uint8_t vlm;      /* IVS_RZT_VLM_*: bit 0 second stage, bits 1-7 verdict */
    uint32_t eventId; /* given by the second stage */
    IVS_RZT_ALERT_OBJ obj[IVS_RZT_ALERT_OBJ_MAX];
} IVS_RZT_ALERT;

/* Header of sections 0 and 6, 72 bytes. */
typedef struct {
    uint32_t total;      /* 72 + alerts x 6340 + the bytes used in section 1 */
    uint32_t objListLen; /* bytes used in section 1 */
    uint32_t alertNum;
    uint32_t timeMs;   /* when the block was finished */
    uint32_t modeBits; /* low three bits: packet mode bits */
    uint32_t frmSeq;
    uint8_t reserved0[8];
    uint8_t nonRt; /* 1: the non-real-time hook was called for this block */
    uint8_t reserved1[39];
} IVS_RZT_HEADER;

/* Section 1 header, 32 bytes; 48-byte objects follow. */
#define IVS_RZT_OBJ_LIST_KIND 71
#define IVS_RZT_OBJ_LIST_KIND_135 199
#define IVS_RZT_OBJ_LIST_ENTRY 48
typedef struct {
    uint8_t kind;
    uint8_t reserved0;
    uint16_t used; /* 32 + 48 per object */
    uint8_t num;
    uint8_t reserved1[27];
} IVS_RZT_OBJ_LIST_HDR;

/* A section 1 entry: an entry head, the object record {kind, 40, id, state}, the box record in
 * the 8192 space {0x84, 16, 0x100, centre and half sizes} and the motion record {0x86, 12,
 * three speeds}. */
typedef struct {
    uint8_t reserved0[4];
    uint8_t group; /* 4: 1 */
    uint8_t reserved5[3];
    uint8_t kind; /* 8: 1 person, 8, 16 vehicle, 0 in the Vlm scene */
    uint8_t reserved9;
    uint16_t objLen; /* 10: 40 */
    uint32_t id;     /* 12 */
    uint8_t state;   /* 16: 4 for the plug-in's 0 */
    uint8_t reserved17[3];
    uint8_t boxTag;    /* 20: 0x84 */
    uint8_t boxLen;    /* 21: 16 */
    uint16_t boxFlags; /* 22: 0x100 */
    uint8_t reserved24[4];
    int16_t cx, cy, halfW, halfH; /* 28 */
    uint8_t motionTag;            /* 36: 0x86 */
    uint8_t motionLen;            /* 37: 12 */
    uint8_t reserved38[2];
    uint16_t speed[3]; /* 40: 1 each while the object moves */
    uint8_t reserved46[2];
} IVS_RZT_LIST_OBJ;

/* Section 3: uint32 count, then these. */
typedef struct {
    uint32_t num;
} IVS_RZT_LINKED_EVENT_HDR;
typedef struct {
    uint16_t ruleId; /* 1 */
    uint16_t type;   /* 151 */
    uint32_t objNum; /* 1 */
    uint32_t objId;
    uint32_t frmSeq;
} IVS_RZT_LINKED_EVENT;

/* Section 4: uint32 count, uint32 0, then these. */
typedef struct {
    uint32_t num;
    uint32_t reserved;
} IVS_RZT_LINKED_OBJ_HDR;
typedef struct {
    uint32_t frmSeq;
    uint32_t id;
    uint32_t type;      /* the plug-in's object type */
    uint32_t moveState; /* 1 still, 2 moving, 0 unknown */
    int32_t x1, y1, x2, y2;
    int32_t cx, cy;
    uint32_t state;
    uint32_t reserved;
    uint64_t timeMs;
} IVS_RZT_LINKED_OBJ;

IVS_RZT_STATIC_ASSERT(sizeof(IVS_RZT_ALERT_OBJ) == 632, "alert object");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_ALERT_OBJ, cx) == 16, "alert object centre");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_ALERT_OBJ, uuid) == 24, "alert object uuid");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_ALERT_OBJ, frameRate) == 48, "alert object frame rate");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_ALERT_OBJ, trajNum) == 52, "alert object trajectory");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_ALERT_OBJ, traj) == 56, "alert object boxes");
IVS_RZT_STATIC_ASSERT(sizeof(IVS_RZT_ALERT) == 6340, "alert record");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_ALERT, cause) == 8, "alert cause");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_ALERT, vlm) == 15, "alert second stage");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_ALERT, eventId) == 16, "alert event id");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_ALERT, obj) == 20, "alert objects");
IVS_RZT_STATIC_ASSERT(sizeof(IVS_RZT_HEADER) == 72, "section 0 header");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_HEADER, frmSeq) == 20, "header frame sequence");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_HEADER, nonRt) == 32, "header non-real-time mark");
IVS_RZT_STATIC_ASSERT(sizeof(IVS_RZT_HEADER) + sizeof(IVS_RZT_ALERT) == IVS_RZT_SINGLE_SIZE,
                      "single-record section");
IVS_RZT_STATIC_ASSERT(sizeof(IVS_RZT_OBJ_LIST_HDR) == 32, "object list header");
IVS_RZT_STATIC_ASSERT(sizeof(IVS_RZT_LIST_OBJ) == IVS_RZT_OBJ_LIST_ENTRY, "object list entry");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_LIST_OBJ, kind) == 8 &&
                          offsetof(IVS_RZT_LIST_OBJ, id) == 12 &&
                          offsetof(IVS_RZT_LIST_OBJ, boxTag) == 20 &&
                          offsetof(IVS_RZT_LIST_OBJ, cx) == 28 &&
                          offsetof(IVS_RZT_LIST_OBJ, motionTag) == 36 &&
                          offsetof(IVS_RZT_LIST_OBJ, speed) == 40,
                      "object list entry layout");
IVS_RZT_STATIC_ASSERT(sizeof(IVS_RZT_LINKED_EVENT) == 16, "linked event");
IVS_RZT_STATIC_ASSERT(sizeof(IVS_RZT_LINKED_OBJ) == 56, "linked object");
IVS_RZT_STATIC_ASSERT(sizeof(IVS_RZT_LINKED_EVENT_HDR) == 4 && sizeof(IVS_RZT_LINKED_OBJ_HDR) == 8,
                      "linked section heads");
IVS_RZT_STATIC_ASSERT(offsetof(IVS_RZT_LINKED_OBJ, timeMs) == 48, "linked object time");

#ifdef __cplusplus
}
#endif
