/* Small value records shared by the engine's base services and the rule modules. */
#ifndef KV_IVS_BEHAVIOUR_BASE_TYPES_H
#define KV_IVS_BEHAVIOUR_BASE_TYPES_H

#include <stdint.h>

#include "shared/vds/zvivs_vds_rule_info.h"

/* Width then height of a picture (pixels). */
typedef struct {
    int32_t width;
    int32_t height;
} balg_image_size_t;

/* A position a rule tests: the anchor point chosen by the alarm position and the box size, all in
 * the 1024 x 1024 public space. */
typedef struct {
    int16_t x;
    int16_t y;
    int32_t width;
    int32_t height;
} point_size_t;

/* A segment from start to end. */
typedef struct {
    zvivs_point_t start;
    zvivs_point_t end;
} balg_line_t;

#endif
