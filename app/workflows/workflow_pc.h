// The people-counting workflow's result block and its packer, shared by the workflow, its service
// and the benchmark. The block is an fmm block (area type 3, section 0): a 160-byte head
// {payload length, track length, frame sequence, packing time ms, alert records}, the alert
// records (16-byte head {rule id, rule type, 0, entries, in, out} and 48-byte person entries) and
// the track information (a 32-byte head, tag 0x4D, and 52-byte entries).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PC_HEAD_BYTES 160u
#define PC_ALERT_HEAD_BYTES 16u
#define PC_ENTRY_BYTES 48u
#define PC_ENTRIES_MAX 120u
#define PC_ALERT_BYTES (PC_ALERT_HEAD_BYTES + PC_ENTRIES_MAX * PC_ENTRY_BYTES) /* 5776 */
#define PC_TRACK_HEAD_BYTES 32u
#define PC_TRACK_ENTRY_BYTES 52u
#define PC_RULES_MAX 13u
#define PC_ATTR_KIND 37u
#define PC_AREA_TYPE 3u

/* The section's head. */
typedef struct {
    uint32_t payloadLen; /* after the head: alert records and track information */
    uint32_t trackLen;   /* 0 without track entries */
    uint32_t frmSeq;
    uint32_t packMs; /* packing time */
    uint32_t alertNum;
    uint8_t reserved[140];
} PcResultHeader;

/* A person entry of an alert record (and of the base list). */
typedef struct {
    uint32_t id;
    uint32_t value;     /* the people-counting attribute's value */
    uint32_t state;     /* 1 new, 2 seen before, 3 lost or left the queue; or the operation */
    uint32_t stayTime;  /* seconds: stay, queue or the attribute's time */
    int16_t rect[4];    /* 16 */
    uint32_t queueTime; /* 24: seconds, when the person left the queue */
    uint32_t reserved;
    uint8_t leaveTs[8]; /* 32: the 64-bit queue-leave time stamp, unaligned */
    uint32_t type;      /* 40: base entries */
    uint32_t subType;   /* 44: base entries */
} PcPersonEntry;

/* An alert record: its head, then entryNum person entries. */
typedef struct {
    uint8_t ruleId, ruleType;
    uint16_t reserved;
    uint32_t entryNum;
    uint32_t inNum, outNum; /* rule type 14 */
} PcAlertHead;
typedef struct {
    PcAlertHead head;
    PcPersonEntry entries[PC_ENTRIES_MAX];
} PcAlertRecord;

/* The track information: its head (tag 0x4D), then its entries. */
typedef struct {
    uint8_t tag;
    uint8_t reserved0;
    uint16_t length; /* the head included */
    uint8_t count;
    uint8_t reserved1[27];
} PcTrackHead;
typedef struct {
    uint32_t word0;
    uint8_t one; /* 4: 1 */
    uint8_t reserved0[3];
    uint8_t type; /* 8: 11 */
    uint8_t reserved1;
    uint16_t length; /* 10: 44, the bytes after the first 8 */
    uint32_t id;     /* 12 */
    uint8_t state;   /* 16 */
    uint8_t reserved2[3];
    uint16_t mark20;        /* 20: 0x1084 */
    uint8_t byte22, byte23; /* 0, 1 */
    uint8_t reserved3[4];
    uint16_t cx, cy, halfW, halfH; /* 28: in the 8192 space */
    uint16_t mark36;               /* 36: 0x1090 */
    uint16_t reserved4;
    uint32_t stayTime; /* 40 */
    uint8_t reserved5[8];
} PcTrackEntry;

/* A region of "ISET": point count and 30 pairs of int32, 244 bytes. */
typedef struct {
    uint32_t num;
    int32_t pts[30][2];
} PcRegion;

/* "ISET", 1292 bytes. */
typedef struct {
    uint8_t ruleId;
    uint8_t ruleType;
    uint8_t maskNum;
    uint8_t pad3;
    PcRegion masks[4];
    PcRegion detect;
    uint32_t enable;
    uint32_t words[4]; /* rule type 14: the line x1, y1, x2, y2 */
    uint8_t pad1244[48];
} PcRuleBody;

/* Bytes of one result block for a rule capacity: ((rules x 6240 + 32) + (rules x 361 + 10) x 16
 * + the fmm frame of one section) rounded up to 1 KiB; 0 for no rules. */
uint32_t WKFL_pcCapacity(uint32_t rules);
/* The track-information budget: rules x 6240 + 32. */
uint32_t WKFL_pcTrackBudget(uint32_t rules);

/* The packer keeps the rules' ids, types and person managers and the work areas. */
typedef struct WKFL_PC_PACKER WKFL_PC_PACKER;
/* Print flags of the packer's logs. */
#define PC_PRINT_RESULT 1u
#define PC_PRINT_OBJ 2u
#define PC_PRINT_TRACK 4u

WKFL_PC_PACKER* WKFL_pcPackerCreate(uint32_t ruleCapacity, uint32_t maxManNum, uint32_t fps,
                                    uint32_t chn);
void WKFL_pcPackerDelete(WKFL_PC_PACKER* p);
/* Adds a rule (types 14, 29, 142, 169); -1 when the capacity is used up or the type is unknown. */
int WKFL_pcPackerAddRule(WKFL_PC_PACKER* p, uint8_t ruleId, uint8_t ruleType);
/* Drops every rule and its person manager. */
void WKFL_pcPackerClearRules(WKFL_PC_PACKER* p);
void WKFL_pcPackerSetPrint(WKFL_PC_PACKER* p, uint32_t flags);
/* Packs one plug-in result for frame `seq` into buf (the capacity's bytes); the payload length
 * (0: nothing to deliver), -1 on bad arguments. *alerts: alert records opened, 0 when the
 * packing ran out of room (no snapshot is asked for such a result). */
int32_t pc_packResult(WKFL_PC_PACKER* p, const zvivs_vds_result_t* r, uint32_t seq, void* buf,
                      uint32_t capacity, uint32_t* alerts);

#ifdef __cplusplus
}

static_assert(sizeof(PcResultHeader) == PC_HEAD_BYTES && offsetof(PcResultHeader, packMs) == 12 &&
                  offsetof(PcResultHeader, alertNum) == 16,
              "result head");
static_assert(sizeof(PcPersonEntry) == PC_ENTRY_BYTES && offsetof(PcPersonEntry, rect) == 16 &&
                  offsetof(PcPersonEntry, queueTime) == 24 &&
                  offsetof(PcPersonEntry, leaveTs) == 32 && offsetof(PcPersonEntry, type) == 40,
              "person entry");
static_assert(sizeof(PcAlertHead) == PC_ALERT_HEAD_BYTES && offsetof(PcAlertHead, entryNum) == 4 &&
                  offsetof(PcAlertHead, outNum) == 12 && sizeof(PcAlertRecord) == PC_ALERT_BYTES,
              "alert record");
static_assert(sizeof(PcTrackHead) == PC_TRACK_HEAD_BYTES && offsetof(PcTrackHead, count) == 4,
              "track head");
static_assert(sizeof(PcTrackEntry) == PC_TRACK_ENTRY_BYTES && offsetof(PcTrackEntry, id) == 12 &&
                  offsetof(PcTrackEntry, mark20) == 20 && offsetof(PcTrackEntry, byte23) == 23 &&
                  offsetof(PcTrackEntry, cx) == 28 && offsetof(PcTrackEntry, mark36) == 36 &&
                  offsetof(PcTrackEntry, stayTime) == 40,
              "track entry");
static_assert(sizeof(PcRegion) == 244, "region");
static_assert(sizeof(PcRuleBody) == 1292 && offsetof(PcRuleBody, masks) == 4 &&
                  offsetof(PcRuleBody, detect) == 980 && offsetof(PcRuleBody, enable) == 1224 &&
                  offsetof(PcRuleBody, words) == 1228,
              "rule body");
#endif
