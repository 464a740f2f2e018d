// The vehicle-gate workflow (row 10, scene 6) and the electronic-police workflow (row 11, scene
// 34): one design with two handles of the traffic plug-in (main: detect, track, judge; extension:
// recognise the attributes of one alarm object), a calibration handle, two result threads, a
// list of the objects seen, and a per-frame result record handed out in an fmm block (area type
// 4, section 0). What differs between the two is one table (gate_ep.h). Bodies and records below
// are little-endian; offsets in bytes.
#pragma once

#include <stdint.h>

#include "app/dsp/wkf_box.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- command bodies (behind the 32-byte command head) --------------------------------------- */
#define GATE_ISCE_BYTES 820 /* scene: lanes 1..4 */
#define GATE_LANES_MAX 4
#define GATE_LANE_BYTES 56       /* from body 24 */
#define GATE_SCENE_REGIONS_MAX 4 /* 124-byte region records from body 268 */
#define GATE_ISET_BYTES 7924     /* rule count, 60 entries of 132 bytes */
#define GATE_RULES_MAX 60
#define GATE_RULE_BYTES 132
#define GATE_SHOT_BYTES 3604 /* entry count, 60 entries of 60 bytes */
#define GATE_SHOT_ENTRY_BYTES 60
#define GATE_SHOTS_PER_ENTRY 10
#define GATE_SCAL_BYTES 160
#define GATE_SCAL_LINES_MAX 2
#define GATE_UTURN_POINTS_MAX 30

/* ---- the result record (section 0 of the fmm block) ----------------------------------------- */
#define GATE_AREA_TYPE 4
#define GATE_HEAD_BYTES 172 /* {data length, track length, alarm count, ms, frmSeq, 1, flow} */
#define GATE_FLOW_OFFSET 24 /* lane count and 4 lane records of 36 bytes */
#define GATE_FLOW_BYTES 148
#define GATE_ALARM_BYTES 348 /* 24-byte head + 324-byte object part */
#define GATE_ALARMS_MAX 24
#define GATE_OBJ_BYTES 324
#define GATE_OBJS_MAX 100 /* detection entries and track entries */
#define GATE_TRACK_HEAD 32
#define GATE_TRACK_ENTRY 36
#define GATE_RESULT_BYTES 12668 /* result size = fmm size of one section + this */
#define GATE_STATE_ALARM 1
#define GATE_STATE_IDLE 7
#define GATE_PLATE_NONSTANDARD 70
#define GATE_OBJ_EXPIRY_MS 5000

/* Object-part offsets (record offset = 24 + these). */
#define GATE_OBJ_ID 0
#define GATE_OBJ_TYPE 4
#define GATE_OBJ_STATE 8
#define GATE_OBJ_RECT 12
#define GATE_OBJ_DIRECTION 20
#define GATE_OBJ_ALARM_STATE 24
#define GATE_OBJ_PLATE_STATE 28
#define GATE_OBJ_VEHICLE_ID 32
#define GATE_OBJ_VEHICLE_TYPE 36
#define GATE_OBJ_SPECIAL_TYPE 38
#define GATE_OBJ_LOGO 40
#define GATE_OBJ_COLOUR 52
#define GATE_OBJ_SPEED 56
#define GATE_OBJ_POSTURE 60
#define GATE_OBJ_VEHICLE_BOX 64
#define GATE_OBJ_WIDGETS 72
#define GATE_OBJ_CAB_PERSONS 172
#define GATE_OBJ_BELT_VALID 208
#define GATE_OBJ_BELT 209
#define GATE_OBJ_ATTR_MARK 214
#define GATE_OBJ_PLATE_TYPE 216
#define GATE_OBJ_PLATE_COLOUR 218
#define GATE_OBJ_PLATE_CONF 220
#define GATE_OBJ_PLATE_LONG 222
#define GATE_OBJ_PLATE_BOX 224
#define GATE_OBJ_PLATE_TEXT 232
#define GATE_OBJ_COUNTRY 296

/* ---- the rows ------------------------------------------------------------------------------ */
const WkfBox* WKFL_gateRow(void);
const WkfBox* WKFL_epRow(void);

/* ---- the result conversion on its own (tests, benchmarks) ----------------------------------- */
/* A converter holds what the result threads read (scene, rules, snapshot table, module flags)
 * and the object list; it turns one main result item of the plug-in into the result record,
 * exactly as the main result thread does, with the caller's clock. */
typedef struct GATE_CONV GATE_CONV;
/* ep 0: the gate's rules, 1: the electronic police's. NULL when out of memory. */
GATE_CONV* GATE_convCreate(int ep);
void GATE_convDestroy(GATE_CONV* c);
/* Bodies as the commands carry them (NULL keeps the current one); moduleFlags: "ISCN" flags. */
int GATE_convSetTables(GATE_CONV* c, const void* isce, const void* iset, const void* shot,
                       uint16_t moduleFlags);
/* Fills record (GATE_RESULT_BYTES) from a zvivs_vds_result_t; returns 1 when an alarm of the
 * record asks for recognition, else 0; -1 for a null argument. */
int GATE_convRun(GATE_CONV* c, const void* item, uint32_t frmSeq, uint32_t nowMs, uint8_t* record);
/* Recognition results (a zvivs_vds_result_t of the extension handle) applied to a record. */
int GATE_convRecognised(GATE_CONV* c, const void* item, uint8_t* record);
/* The console's printObjAttr switch of the converter (1 on, 0 off). */
int GATE_convSetPrint(GATE_CONV* c, int objAttr);
/* The record as recognition that could not run leaves it (cancellations). */
int GATE_convUnrecognised(GATE_CONV* c, uint8_t* record);
/* Objects in the list. */
int GATE_convObjects(const GATE_CONV* c);
/* The index of the alarm record the second stage would recognise, -1 for none. */
int GATE_convRecogTarget(const GATE_CONV* c, const uint8_t* record);

#ifdef __cplusplus
}
#endif
