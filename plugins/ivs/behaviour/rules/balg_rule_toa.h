/* The left/taken-object image sub-algorithm: on a 192 x 128 luminance copy of every frame it
 * follows the motion boxes, turns boxes that stay still inside a rule region into candidates,
 * promotes spots that differ from the rule's background long and steadily enough into alarm
 * tracks, and decides by edge energy whether a spot gained an object (left) or lost one (taken).
 * Everything lives in the memory its creator hands it (BALG_TOA_MEM_SIZE bytes). */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_TOA_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_TOA_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"

#define BALG_TOA_MEM_SIZE 0x500000
#define BALG_TOA_MAX_ROI 4
#define BALG_TOA_WORK_W 192
#define BALG_TOA_WORK_H 128
#define BALG_TOA_FIRST_ID 10200000
#define BALG_TOA_LAST_ID 10290000

typedef struct {
    int32_t byte_size; /* 128 */
    void* heap;
    uint32_t heap_size;
    int32_t width; /* the engine's video size */
    int32_t height;
    int32_t alarm_frames[BALG_TOA_MAX_ROI];
    int32_t repeat_frames[BALG_TOA_MAX_ROI];
    int32_t fps;
    int32_t rule_rect_num;
    zvivs_polyline_t polygons[BALG_TOA_MAX_ROI]; /* 1024 x 1024 space */
    uint32_t rule_types[BALG_TOA_MAX_ROI];       /* alarm-state masks */
} toa_create_prm;

typedef struct {
    int32_t byte_size; /* 128 */
    int32_t det_num;
    int32_t fps;
    const zvivs_rect_t* det_rects; /* input-image pixels */
    const float* det_conf;
    const zvivs_pic_v2_t* image;
    const zvivs_alg_fgbg_info_t* fg_bg_info; /* its detection rectangles are the motion boxes */
    int32_t time_switch;
} toa_input;

/* One rule's reports of a frame (1024 x 1024 space). */
typedef struct {
    int32_t capacity;
    int32_t num;
    zvivs_rect_t* rects;
    int32_t* types; /* 0x800 left, 0x1000 taken, or 0 */
    int32_t* ids;
} toa_output;

typedef struct balg_toa_handle balg_toa_handle_t;

/* 0, -15 (bad parameter, more than 4 rules), -2 (a rule without a left or taken state) or -1
 * (memory too small). */
int32_t ZVIVS_TOA_Create(balg_toa_handle_t** handle, const toa_create_prm* prm);
/* One frame; fills one output per rule. */
int32_t ZVIVS_TOA_Process(balg_toa_handle_t* handle, const toa_input* input, toa_output* outputs);
/* Command 3 writes the memory size into *result; -2 without a result, -3 for another command. */
int32_t ZVIVS_TOA_Control(int32_t cmd, int32_t* result);

/* The edge energy of a box of an 8-bit plane (stride BALG_TOA_WORK_W): the sum over its interior
 * of |Gx| / (p + 1) + |Gy| / (p + 1) of the 3 x 3 Sobel responses. */
int64_t balg_toa_edge_energy(const uint8_t* plane, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

#endif
