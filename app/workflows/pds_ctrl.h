// The parking workflow's user targets ("SNPO") and snapshot controls ("SNCT"): the bodies read
// within their length, the user-target id sequence, and the ten-entry control table with its
// expiry and its effect on a running alarm's shots.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/workflows/pds_record.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PDS_USER_TARGET_BYTES 60u
#define PDS_USER_ID_FIRST 2000000u
#define PDS_USER_ID_LAST 2999999u
#define PDS_SNAP_CTRL_NUM 10u
#define PDS_SNAP_CTRL_BYTES 8u
#define PDS_SNAP_CTRL_LIFE_MS 30000u

/* A user target of the "SNPO" body (after its 32-bit count), as it lies in the body. */
typedef struct {
    uint32_t ruleId;             /* 0 */
    PDS_RECT box;                /* 4 */
    uint32_t userType;           /* 12 */
    uint8_t alarmKind, taskType; /* 16, 17 */
    uint8_t reserved18[2];
    char uuid[PDS_UUID_BYTES];           /* 20 */
    uint32_t shotIndex, pan, tilt, zoom; /* 44 .. 56 */
} PDS_USER_TARGET_REC;
PDS_REC_ASSERT(sizeof(PDS_USER_TARGET_REC) == PDS_USER_TARGET_BYTES, "user target record");
PDS_REC_ASSERT(offsetof(PDS_USER_TARGET_REC, userType) == 12, "user type at 12");
PDS_REC_ASSERT(offsetof(PDS_USER_TARGET_REC, uuid) == 20, "uuid at 20");
PDS_REC_ASSERT(offsetof(PDS_USER_TARGET_REC, shotIndex) == 44, "shot index at 44");

/* The "SNCT" body. */
typedef struct {
    uint16_t ctrlType, vehicleId, seconds, snapType;
} PDS_SNAP_CTRL_REC;
PDS_REC_ASSERT(sizeof(PDS_SNAP_CTRL_REC) == PDS_SNAP_CTRL_BYTES, "snapshot control record");

typedef struct {
    uint32_t ruleId;
    PDS_RECT box;
    uint32_t userType; /* 1 filter, 2 located shot, other: planned shots */
    uint8_t alarmKind;
    uint8_t taskType;
    char uuid[PDS_UUID_BYTES + 1];
    uint32_t shotIndex;
    uint32_t pan, tilt, zoom;
} PDS_USER_TARGET;

/* Reads the "SNPO" body: a 32-bit count and count entries of 60 bytes. -1 with a log when the
 * count passes the body or `max`; else the entries and their number in *n. */
int PDS_parseUserTargets(const uint8_t* body, uint32_t len, PDS_USER_TARGET* out, uint32_t max,
                         uint32_t* n);

/* The id for the next user target of type 2 or 3; advances *next, wrapping 2999999 to 2000000. */
uint32_t PDS_nextUserTargetId(uint32_t* next);

typedef struct {
    uint8_t inUse;
    uint16_t ctrlType; /* 1 stop the shots, 2 shorten the wait */
    uint16_t vehicleId;
    uint16_t seconds;
    uint16_t snapType;
    uint32_t arrivalMs;
} PDS_SNAP_CTRL;

typedef struct {
    PDS_SNAP_CTRL e[PDS_SNAP_CTRL_NUM];
    uint32_t active;
} PDS_SNAP_CTRLS;

/* "SNCT": the first free entry takes the body; a full table is logged. 0, or -1 for a body
 * shorter than 8 bytes. */
int PDS_snapCtrlAdd(PDS_SNAP_CTRLS* t, int32_t chn, const uint8_t* body, uint32_t len,
                    uint32_t nowMs);

/* Clears the entries that arrived more than 30000 ms ago. */
void PDS_snapCtrlExpire(PDS_SNAP_CTRLS* t, uint32_t nowMs);

/* Applies and clears every entry for vehicleId. shotType is the plan's shot type at the alarm's
 * shot index, interval its interval and elapsedMs the time since the interval started. *stop is
 * set by a type-1 entry; a type-2 entry sets *hasAdjusted and the shortened interval *adjusted. */
void PDS_snapCtrlApply(PDS_SNAP_CTRLS* t, uint32_t vehicleId, uint32_t shotType, uint32_t interval,
                       uint32_t elapsedMs, int* stop, int* hasAdjusted, uint32_t* adjusted);

#ifdef __cplusplus
}
#endif
