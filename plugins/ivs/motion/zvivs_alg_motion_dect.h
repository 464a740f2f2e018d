/* Motion detection of the intrusion/behaviour plug-in ("MD"): the frame's luma plane shrinks to a
 * small grey picture, a background model runs on it, and the caller gets the foreground and
 * background pictures, the motion rectangles of the frame and the rectangles of motion tracks that
 * lasted a few frames.
 *
 * Calling order: ZVIVS_ALG_MOTDECT_Init once; ZVIVS_ALG_MOTDECT_Control(NULL, 8, reg) for the
 * console command; per channel Create, then commands 1026, 1025 and 1027 to size the output,
 * Process per frame and Control between frames, Release; ZVIVS_ALG_MOTDECT_DeInit last.
 *
 * A handle is one block taken at create (sized by a dry run first); nothing is allocated per frame
 * and nothing is locked, so a handle belongs to one thread at a time. The caller owns the output
 * record and everything it points to. Results are 0 or the negative codes below, which object
 * merging (zvivs_od_mov.h) shares. */
#ifndef KV_IVS_MOTION_ZVIVS_ALG_MOTION_DECT_H
#define KV_IVS_MOTION_ZVIVS_ALG_MOTION_DECT_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/zvivs_vds_api.h"

/* ---- return codes ------------------------------------------------------------------------------
 */
#define ZVIVS_MOTION_EFAIL (-1)      /* a general failure: memory, an engine, a dump */
#define ZVIVS_MOTION_EPARAM (-2)     /* an invalid argument or record, or a failed step */
#define ZVIVS_MOTION_EPICTURE (-3)   /* a picture of a colour space or size it cannot use */
#define ZVIVS_MOTION_EBADCMD (-6)    /* a control command it does not answer */
#define ZVIVS_MOTION_ESENSITY (-7)   /* object merging: a sensitivity it cannot set at creation */
#define ZVIVS_MOTION_ENORECORD (-15) /* a missing record, a wrong handle or a failed check */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- control commands shared by the algorithm libraries ---------------------------------------
 */
#define ZVIVS_ALG_CMD_GET_VERSION 5
#define ZVIVS_ALG_CMD_FLUSH 7
#define ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC 8
#define ZVIVS_ALG_CMD_SET_REGION 12
#define ZVIVS_ALG_UPDATE_IMAGE_INFO 14
#define ZVIVS_ALG_CMD_SET_SENSITY 21
#define ZVIVS_ALG_CMD_SKIP_FRAME 25
#define ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK 29
#define ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION 31

/* Function types of the scene record. */
#define ZVIVS_ALG_FUNC_TYPE_IVS 8
#define ZVIVS_ALG_FUNC_TYPE_SMD 11
#define ZVIVS_ALG_FUNC_TYPE_IVEA 20

/* Commands of motion detection. */
#define ZVIVS_MD_CMD_REBUILD_BG 1024
#define ZVIVS_MD_CMD_GET_FG_DESC 1025
#define ZVIVS_MD_CMD_GET_FGBG_POLICY 1026
#define ZVIVS_MD_CMD_GET_RECT_NUM 1027

/* Requested methods (alg_type of the create record). */
#define ZVIVS_MD_ALG_VIBEPLUS 0
#define ZVIVS_MD_ALG_VIBE 1
#define ZVIVS_MD_ALG_LIBIVS 2
#define ZVIVS_MD_ALG_GMM2_IVE 3
#define ZVIVS_MD_ALG_FRAME_DIFF 4

/* bg_size_magic that makes Create take bg_width and bg_height. */
#define ZVIVS_MD_BG_SIZE_MAGIC 5170517
#define ZVIVS_MD_DEFAULT_WIDTH 192
#define ZVIVS_MD_DEFAULT_HEIGHT 144

/* ---- debug-console registration (command 8) -------------------------------------------------- */
typedef int32_t (*zvivs_alg_debug_func_t)(int32_t argc, char** argv);

/* The record handed to the registration function: the console name, then its handler. */
typedef struct {
    char name[32];
    zvivs_alg_debug_func_t func; /* 32 */
    uint8_t reserved[88];
} zvivs_alg_debugcmd_t;

typedef int32_t (*zvivs_alg_debugcmd_reg_fn)(const zvivs_alg_debugcmd_t* cmd);

typedef struct {
    uint64_t reserved;
    zvivs_alg_debugcmd_reg_fn cbFunc; /* 8 */
} zvivs_alg_debugcmd_reg_t;

/* Parameter of command 5: the version text's address lands in `version`. */
typedef struct {
    uint32_t size;
    uint32_t reserved0;
    const char* version; /* 8 */
    uint8_t reserved1[112];
} zvivs_alg_version_t;

/* Parameter of command 25. */
typedef struct {
    uint32_t size;
    uint32_t reserved0;
    void* reserved1;
    int32_t skip_frame; /* 16 */
    uint8_t reserved2[108];
} zvivs_alg_skip_frame_t;

/* ---- records ----------------------------------------------------------------------------------
 */
/* A motion rectangle, in pixels of the source frame. */
typedef struct {
    int16_t x0;
    int16_t y0;
    int16_t x1;
    int16_t y1;
} zvivs_md_rect_t;

/* Create record (128 bytes). */
typedef struct {
    uint32_t size; /* 128 */
    uint32_t reserved0;
    const zvivs_platform_config_t* platform_config; /* 8: byte size 112 */
    const zvivs_alg_scene_info_t* scene;            /* 16: byte size 256 */
    int32_t alg_type;                               /* 24: ZVIVS_MD_ALG_* */
    int32_t max_rect_num;                           /* 28: below 1 gives 100; above 300 gives 300 */
    void* reserved_ptr;                             /* 32 */
    int32_t bg_size_magic;                          /* 40 */
    int32_t bg_width;                               /* 44 */
    int32_t bg_height;                              /* 48 */
    uint8_t reserved1[76];
} zvivs_alg_motion_dect_prm_t;

/* Input record (128 bytes): only the picture's luma plane is read. */
typedef struct {
    uint32_t size; /* 128 */
    uint32_t reserved0;
    zvivs_pic_v2_t* pic; /* 8 */
    uint8_t reserved1[112];
} zvivs_alg_motion_dect_in_t;

/* Output record (128 bytes). The caller gives fg_pic and bg_pic pixel buffers of the MD picture
 * size (command 1025) and rectangle arrays of command 1027's capacity. */
typedef struct {
    uint32_t size; /* 128 */
    int32_t reserved0;
    int32_t md_det_num;        /* 8 */
    int32_t md_track_num;      /* 12 */
    zvivs_pic_v2_t* fg_pic;    /* 16: 0 background, 255 foreground */
    zvivs_pic_v2_t* bg_pic;    /* 24 */
    zvivs_md_rect_t* md_det;   /* 32 */
    zvivs_md_rect_t* md_track; /* 40 */
    int32_t invalid_flag;      /* 48: 1 when the frame gave no valid output */
    int32_t skipped_flag;      /* 52: 1 when the frame was skipped and the last result repeated */
    uint8_t reserved1[72];
} zvivs_alg_motion_dect_out_t;

/* Parameter of command 1025 (128 bytes): the leading words of a picture record. */
typedef struct {
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t channel;
    int32_t color_space; /* 3: grey */
    uint8_t reserved[108];
} zvivs_md_fg_desc_t;

int ZVIVS_ALG_MOTDECT_Init(void);
int ZVIVS_ALG_MOTDECT_DeInit(void);
int ZVIVS_ALG_MOTDECT_Create(void** handle, const zvivs_alg_motion_dect_prm_t* prm);
int ZVIVS_ALG_MOTDECT_Process(void* handle, const zvivs_alg_motion_dect_in_t* input,
                              zvivs_alg_motion_dect_out_t* output);
int ZVIVS_ALG_MOTDECT_Control(void* handle, int32_t cmd, void* param);
int ZVIVS_ALG_MOTDECT_Release(void* handle);

#ifdef __cplusplus
}
#define KV_MD_ASSERT(c, m) static_assert(c, m)
#else
#define KV_MD_ASSERT(c, m) _Static_assert(c, m)
#endif

KV_MD_ASSERT(sizeof(zvivs_alg_debugcmd_t) == 128, "console record is 128 bytes");
KV_MD_ASSERT(offsetof(zvivs_alg_debugcmd_reg_t, cbFunc) == 8, "registration function at 8");
KV_MD_ASSERT(sizeof(zvivs_alg_version_t) == 128, "version record is 128 bytes");
KV_MD_ASSERT(offsetof(zvivs_alg_skip_frame_t, skip_frame) == 16, "skip count at 16");
KV_MD_ASSERT(sizeof(zvivs_md_rect_t) == 8, "motion rectangle is 8 bytes");
KV_MD_ASSERT(sizeof(zvivs_alg_motion_dect_prm_t) == 128, "create record is 128 bytes");
KV_MD_ASSERT(offsetof(zvivs_alg_motion_dect_prm_t, alg_type) == 24, "method at 24");
KV_MD_ASSERT(offsetof(zvivs_alg_motion_dect_prm_t, bg_size_magic) == 40, "size magic at 40");
KV_MD_ASSERT(sizeof(zvivs_alg_motion_dect_in_t) == 128, "input record is 128 bytes");
KV_MD_ASSERT(sizeof(zvivs_alg_motion_dect_out_t) == 128, "output record is 128 bytes");
KV_MD_ASSERT(offsetof(zvivs_alg_motion_dect_out_t, fg_pic) == 16, "foreground at 16");
KV_MD_ASSERT(offsetof(zvivs_alg_motion_dect_out_t, invalid_flag) == 48, "invalid flag at 48");
KV_MD_ASSERT(sizeof(zvivs_md_fg_desc_t) == 128, "picture description is 128 bytes");

#undef KV_MD_ASSERT

#endif
