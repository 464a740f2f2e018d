// The parking workflow's analyse record (PDS_ANALYSE_RZT) and the per-vehicle judgement pieces
// that fill it: alarm, drive-in/out and idle entries, cascade entries, the track list, the
// uuid, the report box, the plate attachment and the centre ring with its park/move test.
// The record's bytes travel unchanged as the section of the fmm result block, so every offset
// is fixed; writers take the buffer's room and refuse what would not fit.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PDS_RZT_HEAD_BYTES 92u
#define PDS_ALARM_ENTRY_BYTES 260u
#define PDS_VEHICLE_REC_BYTES 212u
#define PDS_CASCADE_ENTRY_BYTES 28u
#define PDS_MAX_ALARM_ENTRIES 32u
#define PDS_TRACK_HEAD_BYTES 32u
#define PDS_TRACK_ENTRY_BYTES 36u
#define PDS_TRACK_LIST_MAX_BYTES 5432u
#define PDS_UUID_BYTES 24u
#define PDS_CENTRE_RING 10u
#define PDS_DRIVE_IN_INDEX 101u
#define PDS_DRIVE_OUT_INDEX 102u

/* Record head offsets. */
#define PDS_RZT_DATA_LEN 0u
#define PDS_RZT_TRACK_LEN 4u
#define PDS_RZT_ALARM_NUM 8u
#define PDS_RZT_CASCADE_NUM 12u
#define PDS_RZT_TIME 16u
#define PDS_RZT_FRAME_SEQ 20u

typedef struct {
    int16_t left, top, right, bottom; /* 0..1023 frame space */
} PDS_RECT;

#ifdef __cplusplus
#define PDS_REC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define PDS_REC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ---- the record as it lies in the buffer (little-endian, 4-byte aligned) ------------------- */
/* The head. */
typedef struct {
    uint32_t dataLen;    /* bytes after the head */
    uint32_t trackLen;   /* 4 */
    uint32_t alarmNum;   /* 8 */
    uint32_t cascadeNum; /* 12 */
    uint32_t timeMs;     /* 16 */
    uint32_t frameSeq;   /* 20 */
    uint8_t reserved24[68];
} PDS_REC_HEAD;
PDS_REC_ASSERT(sizeof(PDS_REC_HEAD) == PDS_RZT_HEAD_BYTES, "record head");
PDS_REC_ASSERT(offsetof(PDS_REC_HEAD, trackLen) == PDS_RZT_TRACK_LEN, "track length");
PDS_REC_ASSERT(offsetof(PDS_REC_HEAD, alarmNum) == PDS_RZT_ALARM_NUM, "alarm count");
PDS_REC_ASSERT(offsetof(PDS_REC_HEAD, cascadeNum) == PDS_RZT_CASCADE_NUM, "cascade count");
PDS_REC_ASSERT(offsetof(PDS_REC_HEAD, timeMs) == PDS_RZT_TIME, "time");
PDS_REC_ASSERT(offsetof(PDS_REC_HEAD, frameSeq) == PDS_RZT_FRAME_SEQ, "frame sequence");

/* The vehicle record of an alarm entry. */
typedef struct {
    uint32_t alarmState, objState, typeMask, objId; /* 0 .. 12 */
    uint16_t vehicleType, logo, confidence;         /* 16 .. 20 */
    uint16_t reserved22;
    uint32_t color;        /* 24 */
    uint16_t series, year; /* 28, 30 */
    PDS_RECT box;          /* 32 */
    uint16_t plateType;    /* 40 */
    uint16_t plateColor;   /* 42 */
    PDS_RECT plateBox;     /* 44 */
    char plateText[64];    /* 52 */
    uint8_t reserved116[64];
    char country[3]; /* 180 */
    uint8_t reserved183[9];
    uint16_t plateConfidence; /* 192 */
    uint16_t plateEncoding;   /* 194 */
    uint32_t pan, tilt, zoom; /* 196 .. 204 */
    uint8_t taskType;         /* 208 */
    uint8_t reserved209[3];
} PDS_REC_VEHICLE;
PDS_REC_ASSERT(sizeof(PDS_REC_VEHICLE) == PDS_VEHICLE_REC_BYTES, "vehicle record");
PDS_REC_ASSERT(offsetof(PDS_REC_VEHICLE, color) == 24, "colour at 24");
PDS_REC_ASSERT(offsetof(PDS_REC_VEHICLE, box) == 32, "box at 32");
PDS_REC_ASSERT(offsetof(PDS_REC_VEHICLE, plateBox) == 44, "plate box at 44");
PDS_REC_ASSERT(offsetof(PDS_REC_VEHICLE, plateText) == 52, "plate text at 52");
PDS_REC_ASSERT(offsetof(PDS_REC_VEHICLE, country) == 180, "country at 180");
PDS_REC_ASSERT(offsetof(PDS_REC_VEHICLE, plateConfidence) == 192, "plate confidence at 192");
PDS_REC_ASSERT(offsetof(PDS_REC_VEHICLE, pan) == 196, "PTZ at 196");
PDS_REC_ASSERT(offsetof(PDS_REC_VEHICLE, taskType) == 208, "task type at 208");

/* An alarm entry: its head, then the vehicle. */
typedef struct {
    uint32_t ruleId, ruleType, alarmWord, index, detectState, word20; /* 0 .. 20 */
    char uuid[PDS_UUID_BYTES];                                        /* 24: NUL-padded */
    PDS_REC_VEHICLE vehicle;                                          /* 48 */
} PDS_REC_ALARM;
PDS_REC_ASSERT(sizeof(PDS_REC_ALARM) == PDS_ALARM_ENTRY_BYTES, "alarm entry");
PDS_REC_ASSERT(offsetof(PDS_REC_ALARM, detectState) == 16, "detection state at 16");
PDS_REC_ASSERT(offsetof(PDS_REC_ALARM, uuid) == 24, "uuid at 24");
PDS_REC_ASSERT(offsetof(PDS_REC_ALARM, vehicle) == 48, "vehicle at 48");

typedef struct {
    uint32_t ruleId, ruleType, objId, vehicleType, trackState; /* 0 .. 16 */
    PDS_RECT box;                                              /* 20 */
} PDS_REC_CASCADE;
PDS_REC_ASSERT(sizeof(PDS_REC_CASCADE) == PDS_CASCADE_ENTRY_BYTES, "cascade entry");

typedef struct {
    uint8_t kind; /* 116 */
    uint8_t reserved1;
    uint16_t length;  /* 2: the whole list */
    uint8_t entryNum; /* 4 */
    uint8_t reserved5[27];
} PDS_REC_TRACK_HEAD;
PDS_REC_ASSERT(sizeof(PDS_REC_TRACK_HEAD) == PDS_TRACK_HEAD_BYTES, "track list head");

typedef struct {
    uint8_t reserved0[4];
    uint8_t word4; /* 1 */
    uint8_t reserved5[3];
    uint8_t kind; /* 8: 16 */
    uint8_t reserved9;
    uint16_t length; /* 10: 28 */
    uint32_t objId;  /* 12 */
    uint8_t state;   /* 16 */
    uint8_t reserved17[3];
    uint32_t tag; /* 20: 0x01001084 */
    uint8_t reserved24[4];
    uint16_t cx, cy, halfW, halfH; /* 28 .. 34: 0..8191 space */
} PDS_REC_TRACK;
PDS_REC_ASSERT(sizeof(PDS_REC_TRACK) == PDS_TRACK_ENTRY_BYTES, "track entry");
PDS_REC_ASSERT(offsetof(PDS_REC_TRACK, objId) == 12, "object id at 12");
PDS_REC_ASSERT(offsetof(PDS_REC_TRACK, tag) == 20, "entry tag at 20");
PDS_REC_ASSERT(offsetof(PDS_REC_TRACK, cx) == 28, "centre at 28");

/* The head and the i-th alarm entry of a record. */
static inline PDS_REC_HEAD* PDS_recHead(uint8_t* rec) {
    return (PDS_REC_HEAD*)rec;
}
static inline const PDS_REC_HEAD* PDS_recHeadC(const uint8_t* rec) {
    return (const PDS_REC_HEAD*)rec;
}
static inline const PDS_REC_ALARM* PDS_recAlarm(const uint8_t* rec, uint32_t i) {
    return (const PDS_REC_ALARM*)(rec + PDS_RZT_HEAD_BYTES + i * PDS_ALARM_ENTRY_BYTES);
}

/* The 212-byte vehicle record, in memory. */
typedef struct {
    uint32_t alarmState;
    uint32_t objState;
    uint32_t typeMask; /* 1 vehicle, 4 / 8 part boxes, bit 1 a plate */
    uint32_t objId;
    uint16_t vehicleType, logo, confidence;
    uint32_t color;
    uint16_t series, year;
    PDS_RECT box;
    uint16_t plateType, plateColor;
    PDS_RECT plateBox;
    char plateText[64];
    char country[3];
    uint16_t plateConfidence, plateEncoding;
    uint32_t pan, tilt, zoom;
    uint8_t taskType;
} PDS_VEHICLE_REC;

/* The 48-byte head of an alarm entry. */
typedef struct {
    uint32_t ruleId, ruleType;
    uint32_t alarmWord; /* 1 parking / drive alarms, 0 reports and idle entries */
    uint32_t index;
    uint32_t detectState;
    uint32_t word20;
    char uuid[PDS_UUID_BYTES];
} PDS_ALARM_HEAD;

typedef struct {
    uint32_t ruleId, ruleType, objId, vehicleType, trackState;
    PDS_RECT box;
} PDS_CASCADE_ENTRY;

typedef struct {
    uint32_t objId;
    uint8_t state;
    uint32_t regionNum;
    PDS_RECT box;
} PDS_TRACK_ENTRY;

/* A record under construction: the slot's result buffer and its room. */
typedef struct {
    uint8_t* buf;
    uint32_t cap;
    int32_t chn;
} PDS_RZT;

/* Writes the 212 bytes of v at out. */
void PDS_writeVehicleRec(uint8_t* out, const PDS_VEHICLE_REC* v);

/* Clears the head; -1 when the room cannot hold the head. */
int PDS_rztInit(PDS_RZT* r, uint32_t timeMs, uint32_t frameSeq);

/* Appends an alarm entry (data length + 260, count + 1). -1 with a log at 32 entries, when the
 * room is short, or once cascade entries or the track list follow the entries. */
int PDS_rztAddAlarm(PDS_RZT* r, const PDS_ALARM_HEAD* head, const PDS_VEHICLE_REC* v);

/* Appends a cascade entry (data length + 28); -1 when the room is short or the track list is
 * already written. */
int PDS_rztAddCascade(PDS_RZT* r, const PDS_CASCADE_ENTRY* c);

/* Writes the track list after the entries: entries with an id, a state and a region, until the
 * list would pass 5432 bytes or the room. Returns the entries written, -1 when not even the
 * head fits or a list is already there. */
int PDS_rztAddTrackList(PDS_RZT* r, const PDS_TRACK_ENTRY* e, uint32_t n);

/* The idle entry: rule id / type of the first enabled rule (none: 0 and 1), detection state 7.
 * Written only into a record without alarm entries; returns 1 when written, 0 when the record
 * already holds entries, -1 on a write failure. */
int PDS_rztAddIdle(PDS_RZT* r, int haveRule, uint32_t ruleId, uint32_t ruleType);

/* What a parking or drive alarm entry is made of: the vehicle, its rule and its alarm. */
typedef struct {
    uint32_t ruleId, ruleType;
    uint32_t objId;
    PDS_RECT box;       /* the vehicle's own box */
    PDS_RECT reportBox; /* PDS_getReportRect */
    uint8_t taskType;
    const char* uuid; /* up to 23 characters */
    uint32_t alarmState;
    uint32_t shotIndex;
    uint32_t snapType;  /* parking: 1 car, 2 end, 3 plate */
    uint32_t driveKind; /* drive: 3 in, 4 out */
    int havePtz;
    uint32_t pan, tilt, zoom;
} PDS_ENTRY_SRC;

/* The parking alarm entry: detection state 4 with the report box for snapshot type 1, 1 with the
 * vehicle's box for 2, 2 with the report box for 3, else 0 without a box; stamps the record with
 * the time and frame sequence. 0, or -1 (logged) when it cannot be written. */
int PDS_rztAddParkAlarm(PDS_RZT* r, const PDS_ENTRY_SRC* s, uint32_t nowMs, uint32_t frameSeq);

/* The drive-in (index 101) or drive-out (102) entry with detection state 4 and the report box;
 * the alarm state is kept only when it is 1 or 2. 0 or -1. */
int PDS_rztAddDriveAlarm(PDS_RZT* r, const PDS_ENTRY_SRC* s, uint32_t nowMs, uint32_t frameSeq);

/* "%01X%04X%08X%08X" of the channel's low byte, 26, the object id and the time. */
void PDS_makeUuid(int32_t chn, uint32_t objId, uint32_t nowMs, char out[PDS_UUID_BYTES]);

/* The part box whose top + bottom is larger (sub-type 4096 on equality) when partFlag is set and
 * a part box is known (typeMask bits 4 / 8), else the vehicle box. */
PDS_RECT PDS_getReportRect(int partFlag, uint32_t typeMask, PDS_RECT box, PDS_RECT part4096,
                           PDS_RECT part4097);

/* A plug-in plate to attach to v. text16 / text64 are the plug-in's fields (not trusted to be
 * terminated: cut with a log). Returns 1 when kept, 0 when its bottom edge lies in the upper
 * third of the vehicle box. */
typedef struct {
    PDS_RECT box;
    uint16_t type, color, confidence;
    char country[3];
    const char* text16; /* 16 bytes */
    const char* text64; /* 64 bytes */
} PDS_PLATE_IN;
int PDS_attachPlate(PDS_VEHICLE_REC* v, const PDS_PLATE_IN* p);

/* Type mask of a plug-in object of the given sub-type (4096: 4, 4097: 8, else 1). */
uint32_t PDS_typeMaskOf(uint32_t subType);

/* Whether a record reaches the tracker: type-mask bit 0 and confidence above 39. */
int PDS_trackerEligible(const PDS_VEHICLE_REC* v);

/* The ring of the ten newest centres and the park / move state of one alarm. */
typedef struct {
    int32_t x[PDS_CENTRE_RING], y[PDS_CENTRE_RING];
    uint32_t num;    /* held, up to 10 */
    uint32_t newest; /* index of the newest */
} PDS_CENTRE_RING_T;

void PDS_centrePush(PDS_CENTRE_RING_T* ring, PDS_RECT box);
/* The k-th newest centre (0 newest); k < num. */
void PDS_centreAt(const PDS_CENTRE_RING_T* ring, uint32_t k, int32_t* x, int32_t* y);

typedef struct {
    uint8_t parked;
    int32_t parkX, parkY;
    uint32_t moveCount;
} PDS_PARK_STATE;

enum { PDS_PARK_WAIT = 0, PDS_PARK_STILL, PDS_PARK_NOW_PARKED, PDS_PARK_MOVING };
/* One frame's judgement: WAIT while fewer than ten centres; MOVING when the newest centre lies
 * above 200 squared from the sixth-newest (not parked) or above 800 from the park centre for the
 * third frame in a row (parked; the state is cleared); NOW_PARKED when it parks (park centre =
 * mean of the six newest); STILL otherwise. */
int PDS_parkJudge(PDS_PARK_STATE* s, const PDS_CENTRE_RING_T* ring);

#ifdef __cplusplus
}
#endif
