// The multi-data interface of the traffic-facility (TFOM) plug-in: the handle slots from byte
// 624 on, the 64-byte data-list elements a frame is handed in with, and the result records the
// workflow reads back. Offsets are those both sides rely on; the records are read and written
// by offset so that either side may be built apart.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handle slots (byte offsets in the 928-byte table; each takes the table address). */
#define ZVIVS_TFOM_SLOT_PROCESS_MULTI 624 /* (h, 1, void** heads, 0) */
#define ZVIVS_TFOM_SLOT_RELEASE_MULTI 632 /* (h, count, void** items) */
#define ZVIVS_TFOM_SLOT_GET_MULTI 640     /* (h, int32_t* count, void** items, void* extra) */
#define ZVIVS_TFOM_SLOT_REG_RELEASE 648   /* (h, const zvivs_cb_info_t*) */

/* Data-list element kinds. */
#define ZVIVS_TFOM_DATA_BASE 0x105u /* the base picture's image record */
#define ZVIVS_TFOM_DATA_LIVE 0x106u /* the live frame's image record */
#define ZVIVS_TFOM_DATA_ALG 0xc01u  /* the 256-byte algorithm data record */

#define ZVIVS_TFOM_ELEM_BYTES 64u
#define ZVIVS_TFOM_HEAD_COUNT 8  /* head element: elements that follow */
#define ZVIVS_TFOM_HEAD_FIRST 16 /* head element: address of the first of them */
#define ZVIVS_TFOM_HEAD_PRIV 24  /* head element: the host's private pointer */
#define ZVIVS_TFOM_ELEM_TYPE 8
#define ZVIVS_TFOM_ELEM_REC 16

/* Algorithm data record (256 bytes). */
#define ZVIVS_TFOM_ALG_KIND 8   /* address of the 128-byte kind record (kind at 8) */
#define ZVIVS_TFOM_ALG_RULES 32 /* address of the rule-list head */
#define ZVIVS_TFOM_ALG_SEQ 80
#define ZVIVS_TFOM_ALG_FPS 84
#define ZVIVS_TFOM_KIND_A 18u
#define ZVIVS_TFOM_KIND_B 19u

/* Rule-list head (128 bytes): 8 the first rule record's address, 16 the rule count. Rule
 * record (224 bytes): 4 the rule id. */
#define ZVIVS_TFOM_LIST_RULES 8
#define ZVIVS_TFOM_LIST_COUNT 16
#define ZVIVS_TFOM_RULE_BYTES 224u

/* Result item: 8 the result data's address. Result data: 16 alarm count, 24 alarms (312 bytes
 * each), 32 object count, 40 objects (216 bytes each), 56 the frame's head element. */
#define ZVIVS_TFOM_ITEM_DATA 8
#define ZVIVS_TFOM_RES_ALARM_NR 16
#define ZVIVS_TFOM_RES_ALARMS 24
#define ZVIVS_TFOM_RES_OBJ_NR 32
#define ZVIVS_TFOM_RES_OBJS 40
#define ZVIVS_TFOM_RES_FRAME 56
#define ZVIVS_TFOM_RES_BYTES 64u
/* Alarm (312 bytes): 8 object count, 16 up to 10 object addresses, 96 the rule's address (its
 * id at 4). Object (216 bytes): 4 id, 8 rectangle l, t, r, b (int16), 16 type, 20 state. */
#define ZVIVS_TFOM_ALARM_BYTES 312u
#define ZVIVS_TFOM_ALARM_OBJ_NR 8
#define ZVIVS_TFOM_ALARM_OBJS 16
#define ZVIVS_TFOM_ALARM_OBJ_MAX 10u
#define ZVIVS_TFOM_ALARM_RULE 96
#define ZVIVS_TFOM_OBJ_BYTES 216u

typedef int32_t (*ZVIVS_TFOM_ProcessMultiFn)(void* h, int32_t count, void** heads, void* unused);
typedef int32_t (*ZVIVS_TFOM_ReleaseMultiFn)(void* h, int32_t count, void** items);
typedef int32_t (*ZVIVS_TFOM_GetMultiFn)(void* h, int32_t* count, void** items, void* extra);
/* The host's release-multi callback: the head elements of the frames handed back. */
typedef int32_t (*ZVIVS_TFOM_ReleaseCb)(void* user, void** heads, int32_t count);

#ifdef __cplusplus
}
#endif
