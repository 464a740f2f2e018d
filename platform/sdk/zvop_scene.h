// What the stand-in video input shows and counts, for tests and scenario tools. Not part of the
// platform's interface: the program never calls these.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int32_t left, top, right, bottom; /* pixels of the delivered frame, right/bottom exclusive */
} ZVOP_SCENE_BOX;

/* The boxes of the generated objects of channel chn in frame frmSeq at the current frame size;
 * returns the number written (at most max), -1 for a channel without a generated scene. */
int ZVOP_SCENE_objectBoxes(int chn, uint32_t frmSeq, ZVOP_SCENE_BOX* out, int max);

typedef struct {
    uint32_t frmSeq;
    uint16_t width, height, stride, format; /* format: ZVOP_YUV_FMT_* */
} ZVOP_SCENE_FRAME_INFO;

/* A copy of frame frmSeq of channel chn while it is out (delivered and not released yet), as the
 * platform lends a held frame to its snapshot service: returns the frame's bytes (stride x
 * height x 3 / 2) and fills info; the bytes are copied to out when out is not null (-1 when size
 * is too small). 0 when the channel holds no such frame, -1 for a bad argument. */
int ZVOP_SCENE_lendFrame(int chn, uint32_t frmSeq, void* out, uint32_t size,
                         ZVOP_SCENE_FRAME_INFO* info);

/* The generated scene's frame frmSeq of channel chn as it is delivered at width x height in the
 * format: the bytes written (width x height x 3 / 2), -1 for a channel without a generated scene,
 * a bad size or format, or a buffer that is too small. */
int ZVOP_SCENE_renderFrame(int chn, uint32_t frmSeq, int width, int height, int format, void* out,
                           uint32_t size);

typedef struct {
    uint32_t opens;     /* ZVOP_YUV_open calls that succeeded */
    uint32_t closes;    /* ZVOP_YUV_close calls that succeeded */
    uint32_t delivered; /* frames handed out */
    uint32_t released;  /* frames handed back */
    uint32_t playsOnce; /* 1: the channel's source has an end (a file played once, a scene of
                           "frames"); 0: it plays without end */
    uint32_t length;    /* the frames such a source holds, 0 when not known */
    uint32_t ended;     /* 1 once it has delivered its last frame */
} ZVOP_SCENE_STATS;

int ZVOP_SCENE_stats(int chn, ZVOP_SCENE_STATS* out);

/* 1 when the loaded scenario's video.json was refused (the camera has no video channel), else 0;
 * a scenario not loaded yet is not loaded by the question. */
int ZVOP_SCENE_videoRefused(void);

/* Memory blocks currently allocated through ZVOP_MEM_blockAlloc. */
int ZVOP_SCENE_liveMemBlocks(void);

/* Holds back the first frame of every channel (1) or of the unpaced channels only (2), or lets
   go (0): a channel that has delivered nothing yet answers ZVOP_YUV_getFrame with no frame while
   held, and starts its clock when let go. The platform holds every channel while it sets the
   camera up before the video starts, and the unpaced ones while it starts the businesses. */
void ZVOP_SCENE_holdStart(int hold);

/* Forgets the loaded scenario and the counters; the next call reads the scenario again. */
void ZVOP_SCENE_reset(void);

#ifdef __cplusplus
}
#endif
