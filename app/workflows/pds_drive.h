// The parking workflow's drive-in / drive-out cues: whether a vehicle's plate is hidden by a car
// just below it in the picture, judged over windows of 20 frames, and the aspect test of a
// plate-appear (drive-out) candidate.
#pragma once

#include <stdint.h>

#include "app/workflows/pds_record.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PDS_OCCLUDE_FRAMES 20u
#define PDS_OCCLUDE_CLEAR_MIN 16u

typedef struct {
    uint8_t judging; /* set after the first 20 frames of the vehicle */
    uint32_t frames; /* frames before judging, then of the window */
    uint8_t state;   /* 1 clear, 2 maybe occluded; 0 not yet seen */
    uint8_t changed; /* a window is running */
    uint32_t clear;  /* clear frames of the window */
    uint8_t verdict; /* 0 none yet, 1 occluded none, 2 may be occluded */
} PDS_OCCLUDE;

/* 2 when b's centre lies lower than a's (y grows downwards) and within twice a's box height, in
 * the pixels of a 1920 x 1080 frame; else 1. */
int PDS_occludeBy(PDS_RECT a, PDS_RECT b);

/* One frame of vehicle id with this frame's occlusion state s (1 or 2). Returns 1 when a window
 * ended with a verdict on this frame, else 0. */
int PDS_occludeUpdate(PDS_OCCLUDE* o, int s, int32_t chn, uint32_t id);

/* Whether a box is narrow enough for a plate-appear candidate: width / height x 1.77 below 2. */
int PDS_driveOutAspectOk(PDS_RECT box);

#ifdef __cplusplus
}
#endif
