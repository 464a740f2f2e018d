// The parking-space (RPSD) workflow's rule table, result block and counting, shared by the
// workflow, its service, the tests and the benchmark. Rule table ("ISET"): the rule count (8-bit),
// 7 spare bytes, rules of 8,056 bytes (status part at 0, poll part at 16, threshold part at 40,
// 50 spaces of 160 bytes from 56). Result: an fmm block of area type 28 with section 1 (status
// blocks and the track block at 320,536), section 2 (threshold blocks) and section 3 (polls).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RPSD_RESULT_SIZE 979000u
#define RPSD_TABLE_BYTES 331048u
#define RPSD_RULE_BYTES 8056u
#define RPSD_RULES_MAX 40u
#define RPSD_SPACES_MAX 50u
#define RPSD_SPACE_BYTES 160u
#define RPSD_SPACES_AT 56u
#define RPSD_POINTS_MAX 30u
#define RPSD_CARS_MAX 150u
#define RPSD_AREA_TYPE 28u
#define RPSD_SEC1_BYTES 336920u
#define RPSD_SEC23_BYTES 320528u
#define RPSD_BLOCK_BYTES 8012u
#define RPSD_TRACK_AT 320536u
#define RPSD_STATUS_AT 56u
#define RPSD_EVENTS_AT 48u
#define RPSD_TRACK_KIND 0xB0u

/* Space fields (byte offsets in a 160-byte space). */
#define RPSD_SP_ID 0
#define RPSD_SP_POLY 4
#define RPSD_SP_TYPE 128
#define RPSD_SP_CHANGED 129
#define RPSD_SP_NOW 132
#define RPSD_SP_PREV 136
#define RPSD_SP_STABLE 140
#define RPSD_SP_STATUS 144
#define RPSD_SP_FRAMES 148
#define RPSD_SP_POLL 152
#define RPSD_SP_THRESHOLD 156

typedef struct {
    uint32_t id;
    int16_t cx, cy;
} RPSD_CAR;

/* One frame's counting over the rule table: per status-rule space the cars whose centre lies in
 * its polygon, the stable frame counter and the stable count (a change sets the space's changed
 * flag). Rules and spaces beyond their rooms are not looked at. */
void WKFL_rpsdCountSpaces(uint8_t* table, const RPSD_CAR* cars, uint32_t carNum);

#ifdef __cplusplus
}
#endif
