// The ATC workflow's command bodies, result buffer and object memories, shared by the workflow,
// its service and the tests. Result buffer (13,360 bytes, always handed on whole): a 16-byte head
// {events + object section length, object section length, event count, frame sequence}, up to
// 128 events of 64 bytes {rule id, rule type, pre-record seconds, 0, object id, object type,
// subtype, 0, centre x, centre y, width, height, state}, then the object section (32-byte head
// {172, _, length, count} and 36-byte objects).
#pragma once

#include <stdint.h>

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

/* The object type of an event by the subtype the vision-language plug-in gave. */
uint32_t WKFL_atcTypeOfSubtype(uint32_t subtype);
/* The subtype of a classification code. */
uint32_t WKFL_atcSubtypeOfClass(uint32_t code);
/* 1 when the rule's 140-byte size filter removes a w x h object. */
int WKFL_atcSizeFiltered(const uint8_t* filter, int32_t w, int32_t h);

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
#endif
