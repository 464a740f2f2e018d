/* Control codes and argument records that the algorithm libraries of the plug-in share: the
 * version, flush and debug-registration commands, and the sensitivity value filter. Every record
 * begins with its byte size where callers set one. */
#ifndef KV_PLUGIN_ZOO_ZVIVS_ALG_CMD_H
#define KV_PLUGIN_ZOO_ZVIVS_ALG_CMD_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/os/zvivs_sdk.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_ALG_CMD_MEM 3
#define ZVIVS_ALG_CMD_GET_VERSION 5
#define ZVIVS_ALG_CMD_FLUSH 7
#define ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC 8
#define ZVIVS_ALG_CMD_SET_SENSITY 21

typedef struct {
    uint8_t reserved0[8];
    const char* version; /* 8: set to the library's build-information text */
    uint8_t reserved1[112];
} zvivs_alg_version_s;

typedef struct {
    int32_t byte_size;   /* 128 */
    int32_t camera_id;   /* the flushed channel */
    int32_t option_type; /* 0: flush that camera */
    uint8_t reserved[116];
} zvivs_alg_flush_t;

/* What a library hands the console's registration function: its module name and dispatcher. */
typedef struct {
    ZVIVS_SDK_DebugCmd cmd; /* zero-padded 32-byte name, then the handler */
    uint8_t reserved[88];
} zvivs_alg_debug_callback_t;

typedef int32_t (*zvivs_alg_debugcmd_reg_fn)(const ZVIVS_SDK_DebugCmd* cmd);

typedef struct {
    int32_t byte_size; /* 128 */
    int32_t reserved0;
    zvivs_alg_debugcmd_reg_fn cbFunc; /* 8: ZVIVS_SDK_DebugCmdReg */
    uint8_t reserved1[112];
} zvivs_alg_debugcmd_reg_t;

typedef struct {
    int32_t reserved0[2];
    int32_t value;     /* 8: sensitivity 0..100 */
    int32_t camera_id; /* 12 */
    int32_t keep;      /* 16: 1 leaves the thresholds as they are */
    int32_t reserved1[3];
} zvivs_value_filter_s;

/* The size filter (command 1033): entries of 128 bytes, each bounding an object's width and height
 * in 1/1024 of the picture (inclusive); an entry whose `disabled` word is nonzero is not applied.
 */
#define ZVIVS_ALG_CMD_SET_SIZE_FILTER 1033
typedef struct {
    int32_t reserved0;
    int32_t min_width; /* 4 */
    int32_t max_width;
    int32_t min_height;
    int32_t max_height;
    int32_t disabled; /* 20 */
    uint8_t reserved1[104];
} zvivs_bbox_filter_s;

typedef struct {
    int32_t type;                     /* byte size, not read */
    int32_t cmd;                      /* 4: command code, not read */
    zvivs_bbox_filter_s* bbox_filter; /* 8 */
    int32_t num;                      /* 16 */
    int32_t camera_id;                /* 20: -1 every camera */
    uint8_t reserved[104];
} zvivs_rect_filter_s;

#ifdef __cplusplus
}
static_assert(sizeof(zvivs_alg_version_s) == 128, "version record is 128 bytes");
static_assert(sizeof(zvivs_alg_flush_t) == 128, "flush record is 128 bytes");
static_assert(sizeof(zvivs_alg_debug_callback_t) == 128, "debug callback record is 128 bytes");
static_assert(offsetof(zvivs_alg_debugcmd_reg_t, cbFunc) == 8, "registration function at 8");
static_assert(offsetof(zvivs_value_filter_s, keep) == 16, "value filter switch at 16");
static_assert(sizeof(zvivs_bbox_filter_s) == 128 && offsetof(zvivs_bbox_filter_s, disabled) == 20,
              "size-filter entry of 128 bytes, switch at 20");
static_assert(sizeof(zvivs_rect_filter_s) == 128 && offsetof(zvivs_rect_filter_s, num) == 16 &&
                  offsetof(zvivs_rect_filter_s, camera_id) == 20,
              "size-filter record of 128 bytes");
#endif

#endif
