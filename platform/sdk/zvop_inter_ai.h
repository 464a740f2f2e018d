// Results an application hands straight to the platform (ZVOP_INTER_AI_pushResult): object
// boxes for privacy masking and face boxes, and whole-frame motion objects with their features.
// The program finds the function by name through the platform library; it may be absent.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVOP_INTER_AI_KIND_FEATURES 0x10040u /* objects with their features */
#define ZVOP_INTER_AI_KIND_BOXES 0x20040u    /* boxes (privacy masking, faces) */

/* Entry, 88 bytes; boxes in the 8192 x 8192 space. */
typedef struct {
    uint16_t size;    /* 88 */
    uint16_t objKind; /* 1 face, 2 person, 3 non-motor vehicle, 4 vehicle */
    uint32_t objId;
    int32_t x1, y1, x2, y2;
    const char* version; /* 24: feature version text, or null */
    uint32_t versionLen; /* 32 */
    uint32_t reserved0;
    const void* feature; /* 40 */
    int32_t featureSize; /* 48 */
    uint8_t reserved1[88 - 52];
} ZVOP_INTER_AI_ENTRY;

/* Data block, 136 bytes. */
typedef struct {
    uint16_t flag; /* 1, or 0 */
    uint8_t reserved0[6];
    uint32_t kind; /* 8: ZVOP_INTER_AI_KIND_* */
    uint16_t reserved1;
    uint16_t entryNum;                  /* 14 */
    const ZVOP_INTER_AI_ENTRY* entries; /* 16 */
    uint8_t reserved2[136 - 24];
} ZVOP_INTER_AI_BLOCK;

/* Push record, 64 bytes. */
typedef struct {
    uint16_t size; /* 64 */
    uint16_t chn;
    uint32_t frmSeq;
    const ZVOP_INTER_AI_BLOCK* blocks; /* 8 */
    uint16_t blockNum;                 /* 16: 1 */
    uint8_t reserved[64 - 18];
} ZVOP_INTER_AI_RESULT;

/* 0 when the platform took the result. */
int ZVOP_INTER_AI_pushResult(const ZVOP_INTER_AI_RESULT* result);
typedef int (*ZVOP_INTER_AI_pushResultFn)(const ZVOP_INTER_AI_RESULT* result);

#ifdef __cplusplus
}  // extern "C"
static_assert(sizeof(ZVOP_INTER_AI_ENTRY) == 88, "push entry is 88 bytes");
static_assert(sizeof(ZVOP_INTER_AI_BLOCK) == 136, "push data block is 136 bytes");
static_assert(sizeof(ZVOP_INTER_AI_RESULT) == 64, "push record is 64 bytes");
#endif
