// The traffic-facility (TFOM) workflow's command bodies and result data, shared by the workflow
// and its service. Result data: a 20-byte head {length of all sections, object section length,
// alarm section count, time in ms (default section only), frame sequence}, the alarm sections
// (528 bytes: rule id, rule type, 1, object count, 32 entries of 16 bytes {id, type, l, t, r, b})
// or one default section {first rule's id and type, 7, 0}, then the object section (32-byte head
// {246, _, length, count} and 36-byte entries, written by WKFL_sceneObjects).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TFOM_RESULT_SIZE 16836u
#define TFOM_ISET_BYTES 3268u
#define TFOM_ISET_ENTRIES 24u
#define TFOM_ENTRY_BYTES 136u
#define TFOM_REGION_POINTS 30u
#define TFOM_LIST_RULES 12u
#define TFOM_PCFG_BYTES 136u
#define TFOM_PCFG_PATH 128u
#define TFOM_FILE_MAX 4194304u
#define TFOM_PICTURE_BYTES 12441600u
#define TFOM_PICTURE_MAX_SIDE 8192u

#define TFOM_HEAD_BYTES 20u
#define TFOM_SECTION_BYTES 528u
#define TFOM_SECTION_OBJS 32u
#define TFOM_SECTIONS_MAX 24u
#define TFOM_DEFAULT_STATUS 7u
#define TFOM_OBJ_HEAD_BYTES 32u
#define TFOM_OBJ_BYTES 36u
#define TFOM_OBJS_MAX 100u
#define TFOM_OBJ_KIND 246u

/* "SFMT": the video format. */
typedef struct {
    uint32_t width, height;
    uint8_t mirror, flip; /* 8, 9 */
} TfomFormatBody;

/* "PCFG": the base picture's size and its file. */
typedef struct {
    uint32_t width, height;
    char path[TFOM_PCFG_PATH]; /* 8 */
} TfomPictureBody;

/* An "ISET" rule entry; the body is a 32-bit count and TFOM_ISET_ENTRIES of them. */
typedef struct {
    uint8_t enable;
    uint8_t ruleId;
    uint8_t kind; /* 1 or 2: the rule list it joins */
    uint8_t sensitivity;
    uint32_t alarmThreshold;  /* 4: seconds */
    uint32_t repeatAlarmTime; /* 8: seconds */
    uint32_t pointNum;        /* 12: the region, at most TFOM_REGION_POINTS */
    int16_t points[TFOM_REGION_POINTS][2];
} TfomRuleEntry;

/* The "ISET" body. */
typedef struct {
    uint32_t count;
    TfomRuleEntry rules[TFOM_ISET_ENTRIES];
} TfomRuleSet;

/* The result data's head. */
typedef struct {
    uint32_t length;   /* of all sections */
    uint32_t objLen;   /* of the object section */
    uint32_t alarmNum; /* alarm sections (or the one default section) */
    uint32_t timeMs;   /* the default section's only */
    uint32_t frameSeq;
} TfomDataHead;

/* An object of an alarm section. */
typedef struct {
    uint32_t id;
    uint32_t type;
    int16_t l, t, r, b;
} TfomAlarmObject;

/* An alarm section, or the default one {first rule's id and type, 7, 0}. */
typedef struct {
    uint32_t ruleId;
    uint32_t ruleType;
    uint32_t status; /* 1, the default section's TFOM_DEFAULT_STATUS */
    uint32_t objNum;
    TfomAlarmObject objs[TFOM_SECTION_OBJS];
} TfomSection;

/* One plug-in result converted into the result data (out holds TFOM_RESULT_SIZE bytes); the rule
 * lookup is the caller's (ruleOf: the stored rule's type by id, -1 for an unknown id). Returns
 * the data length; *opened the count of alarm sections opened. The conversion the result thread
 * runs, exposed for the benchmark. */
uint32_t WKFL_tfomConvert(const void* resultData, uint32_t frmSeq, uint32_t nowMs,
                          int (*ruleOf)(void* user, uint32_t ruleId), void* user,
                          uint32_t defaultId, uint32_t defaultType, uint8_t* out, uint32_t* opened);

#ifdef __cplusplus
}

static_assert(offsetof(TfomFormatBody, flip) == 9, "format body");
static_assert(sizeof(TfomPictureBody) == TFOM_PCFG_BYTES && offsetof(TfomPictureBody, path) == 8,
              "picture body");
static_assert(sizeof(TfomRuleEntry) == TFOM_ENTRY_BYTES &&
                  offsetof(TfomRuleEntry, pointNum) == 12 && offsetof(TfomRuleEntry, points) == 16,
              "rule entry");
static_assert(4 + TFOM_ISET_ENTRIES * sizeof(TfomRuleEntry) == TFOM_ISET_BYTES &&
                  sizeof(TfomRuleSet) == TFOM_ISET_BYTES,
              "rule body");
static_assert(sizeof(TfomDataHead) == TFOM_HEAD_BYTES && offsetof(TfomDataHead, timeMs) == 12,
              "result head");
static_assert(sizeof(TfomAlarmObject) == 16 && offsetof(TfomAlarmObject, l) == 8, "alarm object");
static_assert(sizeof(TfomSection) == TFOM_SECTION_BYTES && offsetof(TfomSection, objs) == 16,
              "alarm section");
#endif
