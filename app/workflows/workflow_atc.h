// The ATC workflow's command bodies, result buffer, plug-in records and object memories, shared by
// the workflow, its service and the tests. Result buffer (13,360 bytes, always handed on whole): a
// 16-byte head {events + object section length, object section length, event count, frame
// sequence}, up to 128 events of 64 bytes {rule id, rule type, pre-record seconds, 0, object id,
// object type, subtype, 0, centre x, centre y, width, height, state}, then the object section
// (32-byte head {172, _, length, count} and 36-byte objects).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ATC_RESULT_SIZE 13360u
#define ATC_SLOTS 16u
#define ATC_RULES_MAX 16u
#define ATC_RULE_BYTES 400u
#define ATC_ISET_BYTES 6408u
#define ATC_EVENTS_MAX 128u
#define ATC_EVENT_BYTES 64u
#define ATC_OBJS_MAX 128u
#define ATC_OBJ_KIND 172u
#define ATC_TARGETS_MAX 128u
#define ATC_LIST_NODES 1024u
#define ATC_LINKS 8192u
#define ATC_LINK_GRID 32u
#define ATC_VLM_RULE 4095u
#define ATC_LINK_MAX_AGE_MS 604800000ull
#define ATC_SUBTYPES_MAX 24u
#define ATC_REGIONS_MAX 10u
#define ATC_HEAD_BYTES 16u
#define ATC_REJUDGE_CFG_TYPE 7u

/* ---- "ISET" ------------------------------------------------------------------------------- */
/* A rule of "ISET", 400 bytes. */
typedef struct {
    uint32_t ruleId;
    uint32_t enable;
    uint32_t sensitivity;
    uint32_t minStaticSec; /* 12 */
    uint32_t repeatSec;    /* 16 */
    uint32_t type;         /* 20: 1 moved (re-judged first), 2 left */
    uint32_t relHuman;     /* 24: the related-human flag (the service's scene word) */
    uint32_t subtypeNum;   /* 28 */
    uint32_t subtypes[ATC_SUBTYPES_MAX];
    /* 128: the size filter as the plug-in takes it. Mode 1: the workflow filters (method bits 1
     * rectangle, 2 area; combination 0 either side out, 1 both; the sizes and areas unsigned);
     * any other mode: the plug-in does. */
    zvivs_iaa_size_filter_t filter;
    uint8_t reserved268[4];
    zvivs_polyline_t region; /* 272 */
    uint8_t reserved396[4];
} AtcRule;

/* "ISET": the rule count (at most 16) and the rules. */
typedef struct {
    uint32_t count;
    uint32_t reserved4;
    AtcRule rules[ATC_RULES_MAX];
} AtcRuleBody;

/* "SFMT": the video format. */
typedef struct {
    uint32_t width, height; /* the low 16 bits of each */
} AtcFormatBody;

/* ---- "ISCN" ------------------------------------------------------------------------------- */
/* A region list of the region-filter command: a count and 10 regions. */
typedef struct {
    uint32_t num;
    zvivs_polyline_t regions[ATC_REGIONS_MAX];
} AtcRegionSet;

/* "ISCN", 2504 bytes: the sensitivity, the regions looked in and those left out. */
typedef struct {
    uint32_t sensitivity;
    uint32_t reserved4;
    AtcRegionSet detect; /* 8 */
    uint32_t reserved1252;
    AtcRegionSet masks; /* 1256 */
    uint32_t reserved2500;
} AtcModuleBody;

/* ---- the result buffer ---------------------------------------------------------------------- */
typedef struct {
    uint32_t length; /* of the events and the object section */
    uint32_t objLen; /* of the object section, 0 without one */
    uint32_t eventNum;
    uint32_t frameSeq;
} AtcResultHead;

/* An event's object part, what the alarm-object list keeps of it. */
typedef struct {
    uint32_t id;
    uint32_t type;
    uint32_t subtype; /* 8 (the service names it the object's state byte) */
    uint32_t reserved12;
    int32_t cx, cy, w, h; /* 16 */
    uint32_t state;       /* 32 */
    uint8_t reserved36[12];
} AtcEventObject;

typedef struct {
    uint32_t ruleId;
    uint32_t ruleType;     /* 1 moved, 2 left */
    uint32_t preRecordSec; /* 8: the rule's minimum static seconds + 5 (+ the re-judge's delay) */
    uint32_t reserved12;
    AtcEventObject obj; /* 16 */
} AtcEvent;

/* ---- plug-in records --------------------------------------------------------------------------
 */
/* The sensitivity command (0x200d). */
typedef struct {
    zvivs_vds_algorithm_t head;
    uint32_t sensitivity; /* 8 */
    uint8_t reserved[116];
} AtcSensCmd;

/* The re-judge request: the per-frame configuration's one input record (type 7), pointing at the
 * re-judge record {mode 1, the alarm, the objects}. */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t type;      /* 4: 7 */
    uint8_t reserved8[16];
    const void* rejudge; /* 24 */
    uint8_t reserved32[96];
} AtcRejudgeCfg;
typedef struct {
    uint32_t byte_size;               /* 128 */
    uint32_t mode;                    /* 4: 1 */
    const zvivs_alert_info_t* alarm;  /* 8 */
    uint32_t alarmNum;                /* 16: 1 */
    uint32_t objNum;                  /* 20 */
    const zvivs_pub_obj_info_t* objs; /* 24 */
    uint8_t reserved32[96];
} AtcRejudge;

/* The object type of an event by the subtype the vision-language plug-in gave. */
uint32_t WKFL_atcTypeOfSubtype(uint32_t subtype);
/* The subtype of a classification code. */
uint32_t WKFL_atcSubtypeOfClass(uint32_t code);
/* 1 when the rule's size filter (a zvivs_iaa_size_filter_t, any alignment) removes a w x h
 * object. */
int WKFL_atcSizeFiltered(const void* filter, int32_t w, int32_t h);

/* The link table: what kind of object was seen where. */
typedef struct {
    uint32_t subtype;
    int32_t cx, cy, w, h;
    int32_t index; /* -1 when free */
    uint64_t time;
    int32_t next;
} ATC_LINK;

typedef struct {
    ATC_LINK e[ATC_LINKS];
    int32_t cell[ATC_LINK_GRID][ATC_LINK_GRID];
    int32_t freeStack[ATC_LINKS];
    uint32_t freeNum;
} ATC_LINKS_T;

void WKFL_atcLinksClear(ATC_LINKS_T* t);
/* The first entry that overlaps the box by more than 0.69 of their union, -1 when none. */
int32_t WKFL_atcLinkFind(const ATC_LINKS_T* t, int32_t cx, int32_t cy, int32_t w, int32_t h);
void WKFL_atcLinkRemove(ATC_LINKS_T* t, int32_t index);
/* Enters a box (removing the entry it overlaps); -1 when no free entry remains. */
int32_t WKFL_atcLinkEnter(ATC_LINKS_T* t, uint32_t subtype, int32_t cx, int32_t cy, int32_t w,
                          int32_t h, uint64_t now);
/* Removes the entries entered more than maxAgeMs before now; returns the count removed. */
uint32_t WKFL_atcLinkAge(ATC_LINKS_T* t, uint64_t now, uint64_t maxAgeMs);

#ifdef __cplusplus
}

static_assert(offsetof(zvivs_iaa_size_filter_t, method) == 108 &&
                  offsetof(zvivs_iaa_size_filter_t, filter_rect) == 116 &&
                  offsetof(zvivs_iaa_size_filter_t, filter_area) == 124,
              "size filter");
static_assert(sizeof(AtcRule) == ATC_RULE_BYTES && offsetof(AtcRule, type) == 20 &&
                  offsetof(AtcRule, subtypeNum) == 28 && offsetof(AtcRule, subtypes) == 32 &&
                  offsetof(AtcRule, filter) == 128 && offsetof(AtcRule, region) == 272,
              "rule");
static_assert(sizeof(AtcRuleBody) == ATC_ISET_BYTES && offsetof(AtcRuleBody, rules) == 8,
              "rule body");
static_assert(sizeof(AtcRegionSet) == 1244 && sizeof(AtcModuleBody) == 2504 &&
                  offsetof(AtcModuleBody, detect) == 8 && offsetof(AtcModuleBody, masks) == 1256,
              "module body");
static_assert(sizeof(AtcResultHead) == ATC_HEAD_BYTES && sizeof(AtcEventObject) == 48 &&
                  offsetof(AtcEventObject, cx) == 16 && offsetof(AtcEventObject, state) == 32,
              "result head and event object");
static_assert(sizeof(AtcEvent) == ATC_EVENT_BYTES && offsetof(AtcEvent, preRecordSec) == 8 &&
                  offsetof(AtcEvent, obj) == 16,
              "event");
static_assert(sizeof(AtcSensCmd) == 128 && offsetof(AtcSensCmd, sensitivity) == 8,
              "sensitivity command");
static_assert(sizeof(AtcRejudgeCfg) == 128 && offsetof(AtcRejudgeCfg, rejudge) == 24 &&
                  sizeof(AtcRejudge) == 128 && offsetof(AtcRejudge, alarm) == 8 &&
                  offsetof(AtcRejudge, alarmNum) == 16 && offsetof(AtcRejudge, objNum) == 20 &&
                  offsetof(AtcRejudge, objs) == 24,
              "re-judge records");
#endif
