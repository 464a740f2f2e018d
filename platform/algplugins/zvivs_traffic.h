/* The traffic plug-ins ("libzvivs_sdk_vds_traffic.so", its overseas build, and the road-events
 * "libzvivs_sdk_traffic_debug.so") beyond the common contract: the vehicle classes and part-box
 * sub-types they report, and the records of their plate (53) and vehicle (51) attributes. Texts
 * are fixed fields that need not be terminated. */
#ifndef KV_PLATFORM_ALGPLUGINS_ZVIVS_TRAFFIC_H
#define KV_PLATFORM_ALGPLUGINS_ZVIVS_TRAFFIC_H

#include <stdint.h>

#include "platform/algplugins/zvivs_vds_ext.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVTRF_CLASS_VEHICLE 2
#define ZVTRF_SUB_PART_FRONT 4096 /* the part box around the front plate */
#define ZVTRF_SUB_PART_REAR 4097

typedef struct {
    uint32_t byte_size;   /* 136 */
    uint32_t attrType;    /* 53 */
    int16_t rect[4];      /* 8: left, top, right, bottom in 0..1023 */
    uint32_t plate_type;  /* 16 */
    uint32_t plate_color; /* 20 */
    uint32_t confidence;  /* 24 */
    char country[4];      /* 28: three letters */
    char text[16];        /* 32 */
    char text_ext[64];    /* 48: UTF-8; used when not empty */
    uint8_t reserved[24];
} zvtrf_plate_attr_t;

typedef struct {
    uint32_t byte_size;                               /* 176 */
    uint32_t attrType;                                /* 51 */
    uint32_t vehicle_type, logo, series, year, color; /* 8 */
    uint32_t has_plate;                               /* 28 */
    zvtrf_plate_attr_t plate;                         /* 32 */
    uint8_t reserved[8];
} zvtrf_vehicle_attr_t;

/* A visibility entry of a result's scene information (road events). */
#define ZVTRF_SCENE_VISIBILITY 14
#define ZVTRF_VISIBILITY_CODE 0x501
typedef struct {
    uint32_t byte_size; /* 64 */
    uint32_t type;      /* 14 */
    uint32_t code;      /* 8: 0x501 */
    int32_t value;      /* 12: visibility figure, 0..100 and more */
    uint8_t reserved[48];
} zvtrf_visibility_t;

#ifdef __cplusplus
}
#endif

#endif
