// The simple object tracker: stable ids for per-frame detections without identities, by greedy
// box-overlap matching, with a confirmation time for new tracks and a lose time for vanished ones.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int16_t left, top, right, bottom;
} SOT_RECT;

typedef struct {
    uint8_t version; /* only 0 */
    uint8_t pad;
    uint16_t frameRate;
    uint16_t trackerId;
    uint8_t unused[8];
    uint8_t pad2[2];
    uint32_t confirmMs; /* 0 means 1000 */
    uint32_t loseMs;    /* 0 means 5000 */
    uint32_t maxTracks; /* 0 means 100 */
    uint8_t similarity; /* percent; 0 means 50 */
} SOT_TRACKER_PARAM;

typedef struct {
    SOT_RECT box;
    uint8_t payload[8];
} SOT_DETECTION; /* 16 bytes */

typedef struct {
    uint32_t count;
    SOT_DETECTION* items;
} SOT_DETECTIONS;

typedef struct {
    int32_t id;
    uint32_t pointNum; /* at most 30 */
    struct {
        int16_t x, y;
    } points[30];
} SOT_REGION; /* 128 bytes */

/* Track states. */
#define SOT_ST_NEW 0
#define SOT_ST_CONFIRMED 1
#define SOT_ST_TRACKED 2
#define SOT_ST_LOST 3
#define SOT_ST_MISSING 4
#define SOT_ST_CONFIRMING 5

typedef struct {
    uint32_t objId;
    SOT_RECT box;
    uint8_t state;
    uint8_t pad[3];
    uint32_t rgnCount;
    int32_t rgnIds[32];
    const void* payload; /* of the detection matched in this frame, or null */
} SOT_OUT_ITEM;          /* 160 bytes */

typedef struct {
    uint32_t count;
    SOT_OUT_ITEM* items; /* capacity: the maximal track count */
} SOT_OUTPUT;

typedef struct SOT_TRACKER_IF {
    void* priv;
    int (*process)(struct SOT_TRACKER_IF* t, const SOT_DETECTIONS* in, SOT_OUTPUT* out);
    int (*reset)(struct SOT_TRACKER_IF* t);
    int (*setRegions)(struct SOT_TRACKER_IF* t, uint32_t count, const SOT_REGION* regions);
    int (*control)(struct SOT_TRACKER_IF* t, uint32_t code, const void* value);
} SOT_TRACKER_IF;

int SOT_createHandle(SOT_TRACKER_IF** tracker, const SOT_TRACKER_PARAM* param);
int SOT_destroyHandle(SOT_TRACKER_IF* tracker);
int SOT_process(SOT_TRACKER_IF* tracker, const SOT_DETECTIONS* in, SOT_OUTPUT* out);
int SOT_reset(SOT_TRACKER_IF* tracker);
int SOT_setRegions(SOT_TRACKER_IF* tracker, uint32_t count, const SOT_REGION* regions);
int SOT_control(SOT_TRACKER_IF* tracker, uint32_t code, const void* value);

#ifdef __cplusplus
}
#endif
