/* What the program's workflows and the outside algorithm plug-ins exchange beyond the common VDS
 * contract (plugins/common/zvivs_vds_api.h, rules in plugins/common/zvivs_vds_rule_info.h): the
 * select-picture callback and its record, the second stage's verdict attribute, the feature-match
 * entry of the body plug-in, the attribute kinds and command codes the contract does not name, and
 * a command buffer large enough for every command record. Nothing here repeats a contract record.
 */
#ifndef KV_PLATFORM_ALGPLUGINS_ZVIVS_VDS_EXT_H
#define KV_PLATFORM_ALGPLUGINS_ZVIVS_VDS_EXT_H

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Similarity of two feature records (zvivs_feat_match_t), 0..100 or so; negative on failure. */
typedef int (*ZVIVS_CBIR_FeatMatchFn)(const void* a, const void* b, void* reserved);

typedef struct zvivs_select_pic_info zvivs_select_pic_info_t;

/* Called on the plug-in's threads (user is the registered user word). */
typedef int32_t (*zvivs_input_signal_fn)(void* user);
/* Writes the decision for the object into *decision (1 take, 0 skip, other values by workflow). */
typedef int32_t (*zvivs_select_pic_fn)(void* user, zvivs_select_pic_info_t* info, void* reserved,
                                       uint64_t* decision);

/* Pixel formats of a picture's color_space. */
#define ZVIVS_PIX_NV12 ZVIVS_COLORSPACE_NV12
#define ZVIVS_PIX_NV21 ZVIVS_COLORSPACE_NV21

/* Per-frame configuration kinds beyond the contract's object list (ZVIVS_PER_FRAME_CFG_TYPE). */
#define ZVIVS_PFC_KIND_OBJECTS ZVIVS_PER_FRAME_CFG_TYPE
#define ZVIVS_PFC_KIND_DETECTIONS 5
#define ZVIVS_PFC_KIND_REJUDGE 7

/* Attribute kinds the workflows read that the contract does not name. */
#define ZVIVS_OBJ_ATTR_FACE_BOX 49
#define ZVIVS_OBJ_ATTR_FACE 50
#define ZVIVS_OBJ_ATTR_VEHICLE 51
#define ZVIVS_OBJ_ATTR_NONMOTOR 52
#define ZVIVS_OBJ_ATTR_HUMAN 60
#define ZVIVS_OBJ_ATTR_FACE_ANGLE 67
#define ZVIVS_OBJ_ATTR_PLATE_TRACK 68
#define ZVIVS_OBJ_ATTR_PART_BOX 92
#define ZVIVS_OBJ_ATTR_QUALITY 103
#define ZVIVS_OBJ_ATTR_SELECT_OUT 115
#define ZVIVS_OBJ_ATTR_VERDICT 152

/* Command codes the contract does not name. */
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_DIRECTION_MODEL 0x2011
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_PLATE_HINT 0x2013

/* A command record of UpdateAlgorithmInfo: the contract's head and room for the largest payload
 * the workflows send. */
typedef struct {
    zvivs_vds_algorithm_t head; /* byte size 64 or 128, command code */
    uint8_t payload[120];
} zvivs_vds_algorithm_cmd_t;

/* The data-conversion callback of code 0x2039: (user, {uint32 mode, source, destination}). */
typedef int (*ZVIVS_DataConvertCbFn)(void* user, void* convert);

/* Kind 152: the second stage's verdict {+12 4097, +16 data, +24 1}; data: class at +16,
 * confidence x 100 at +24, sub type at +28. */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t attrType;
    uint32_t reserved0;
    uint32_t value;   /* 12: 4097 */
    const void* data; /* 16 */
    uint32_t count;   /* 24: 1 */
    uint8_t reserved1[128 - 28];
} zvivs_attr_verdict_t;

typedef struct {
    uint8_t reserved0[16];
    uint32_t cls; /* 16 */
    uint32_t reserved1;
    uint32_t conf;     /* 24 */
    uint32_t sub_type; /* 28 */
    uint8_t reserved2[64 - 32];
} zvivs_verdict_data_t;

/* Feature record handed to ZVIVS_CBIR_FeatMatch (160 bytes). */
typedef struct {
    uint32_t size; /* 160 */
    uint32_t reserved0[3];
    const void* data; /* 16 */
    uint32_t length;  /* 24 */
    uint8_t reserved1[160 - 28];
} zvivs_feat_match_t;

/* What the select-picture callback is told about an object. */
struct zvivs_select_pic_info {
    uint32_t size;
    uint32_t reserved0;
    int16_t rect[4]; /* 8: pixels */
    uint32_t obj_id; /* 16 */
    uint32_t type;   /* 20 */
    uint32_t state;  /* 24 */
    uint32_t reserved1;
    uint32_t incomplete; /* 32 */
    uint32_t best;       /* 36 */
    uint32_t reserved2;
    float yaw; /* 44: face angle */
    uint32_t reserved3;
    float quality_summary; /* 52 */
    uint8_t reserved4[64 - 56];
    uint32_t camera_id; /* 64 */
    uint32_t frame_id;  /* 68 */
    uint32_t reserved5;
    uint32_t obj_relate; /* 76 */
    uint32_t count;      /* 80 */
    uint32_t is_updated; /* 84 */
    uint8_t reserved6[93 - 88];
    uint8_t out_all_relate_obj; /* 93 */
    uint8_t reserved7[128 - 94];
};

#ifdef __cplusplus
}  // extern "C"
#define ZVIVS_EXT_ASSERT_(cond, what) static_assert(cond, what)
#else
#define ZVIVS_EXT_ASSERT_(cond, what) _Static_assert(cond, what)
#endif
ZVIVS_EXT_ASSERT_(sizeof(zvivs_vds_algorithm_cmd_t) == 128, "command buffer is 128 bytes");
ZVIVS_EXT_ASSERT_(sizeof(zvivs_attr_verdict_t) == 128, "verdict record is 128 bytes");
ZVIVS_EXT_ASSERT_(sizeof(zvivs_feat_match_t) == 160, "feature match record is 160 bytes");
ZVIVS_EXT_ASSERT_(offsetof(zvivs_select_pic_info_t, out_all_relate_obj) == 93, "select +93");
ZVIVS_EXT_ASSERT_(sizeof(zvivs_select_pic_info_t) == 128, "select record is 128 bytes");
#undef ZVIVS_EXT_ASSERT_

#endif
