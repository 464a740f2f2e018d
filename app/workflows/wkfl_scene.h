// What the scene workflows (PTD, CDM, smoke and fire, people counting, illegal building, water
// affairs, work-suit monitoring) share beyond the frame: the plug-in picture record of a frame,
// the 36-byte object records of an object section, and a workflow row.
#pragma once

#include <stdint.h>

#include "app/dsp/wkf_box.h"
#include "app/workflows/wkfl_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The picture record of a frame: sizes, colour space (15 for NV21, 12 for NV12), both planes'
 * addresses (the chroma plane follows height x stride), fps x 100, the private reference, the
 * record size and the frame sequence. -1 (record zeroed) for another pixel format. */
int WKFL_scenePicture(const WKFL_FRAME_REC* d, uint32_t fps100, void* priv, zvivs_pic_v2_t* img);

/* An object of an object section, on the plug-in's 0..1023 scale. */
typedef struct {
    uint32_t id, type, state;
    int16_t cx, cy, halfW, halfH;
} WKFL_SCENE_OBJ;
/* The object section {tag, 0, length 32 + 36 x n, n, zeros to 32} and its 36-byte records (each
 * coordinate masked to 13 bits and multiplied by 8); returns the length. */
uint32_t WKFL_sceneObjects(uint8_t tag, const WKFL_SCENE_OBJ* objs, uint32_t n, uint8_t* out);

/* A workflow row of the six operations with the data thread pinned by cpuMask (0: not pinned)
 * and one input of video. */
WkfBox WKFL_sceneRow(int (*create)(const SubIliParam*, void**), int (*del)(void*),
                     int (*config)(void*, void*), int (*size)(void*), int (*process)(void*, void*),
                     int (*result)(void*, void*, int32_t), uint16_t cpuMask);

#ifdef __cplusplus
}
#endif
