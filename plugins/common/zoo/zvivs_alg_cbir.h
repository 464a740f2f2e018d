/* Image-retrieval (CBIR) features: a handle classifies one person or vehicle at a time with two
 * classification handles (persons: attributes and appearance feature, vehicles: attributes) and
 * repacks each result into a fixed 1024-byte feature record; two records compare to a similarity
 * from 0 to 100. Records are exchanged between subsystems and written to files, so their layout
 * is fixed byte for byte (little-endian). A handle is used by one thread at a time. */
#ifndef KV_PLUGIN_ZOO_ZVIVS_ALG_CBIR_H
#define KV_PLUGIN_ZOO_ZVIVS_ALG_CBIR_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/zoo/ZooRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CBIR_MAGIC_NUM 333333
#define BALG_OC_ATTR_MAGIC_NUM_NVR 119
#define CBIR_FEAT_RECORD_SIZE 1024
#define CBIR_MAX_ATTR_GROUP 5
#define CBIR_MAX_ATTR_CLASS 20
#define CBIR_MAX_ATTR_VALUES 88 /* float values between offsets 128 and 480 */
#define CBIR_MAX_FEAT 128
#define CBIR_CMD_GET_MODEL_VERSION 15
#define CBIR_CMD_CALC_COSINE 12345
#define CBIR_CMD_PRINT_ATTR 54321

typedef struct {
    int32_t byte_size; /* 128 */
    int32_t reserved0;
    zvivs_platform_config_t* platform_config; /* 8 */
    const char* weight_path;                  /* 16 */
    uint8_t reserved1[104];
} zvivs_alg_cbir_create_t;

typedef struct {
    int32_t byte_size;      /* 128 */
    int16_t person_rect[4]; /* upper-left x, y, lower-right x, y */
    int32_t type;           /* public type code */
    int32_t reserved0;
    float confidence;
    int32_t reserved1[3];
    int32_t sub_type;
    uint8_t reserved2[88];
} zvivs_cbir_person_info_t;

typedef struct {
    int32_t byte_size; /* 256 */
    int32_t id;
    const zvivs_pic_t* image;             /* 8 */
    zvivs_cbir_person_info_t person_info; /* 16 */
    uint8_t reserved[112];
} zvivs_cbir_obj_t;

typedef struct {
    int32_t byte_size; /* 128 */
    int32_t obj_num;
    const zvivs_cbir_obj_t* obj; /* 8 */
    uint8_t reserved[112];
} zvivs_cbir_input_t;

typedef struct {
    int32_t byte_size;  /* 128 */
    int32_t mem_size;   /* 1024 */
    uint8_t* pmem_addr; /* 8: the object's feature record */
    int32_t reserved0;
    int32_t reserved1; /* 20: 0 */
    uint8_t reserved2[8];
    uint8_t reserved3[8]; /* 32: 0 */
    char version[16];     /* 40 */
    int32_t bold_type;    /* 56 */
    uint8_t reserved4[68];
} zvivs_cbir_feat_entry_t;

typedef struct {
    int32_t byte_size;              /* 128 */
    int32_t obj_num;                /* the last object handled + 1 */
    zvivs_cbir_feat_entry_t* pfeat; /* 8: an entry per input object */
    uint8_t reserved[112];
} zvivs_cbir_output_t;

/* The head of a feature record (its first 128 bytes). */
typedef struct {
    int32_t byte_size; /* 128 */
    int32_t type;      /* 119 */
    char version[16];
    int32_t bold_type; /* 1 human, 2 vehicle */
    float confidence;
    int16_t rect[4];
    int32_t mode; /* 0 attributes, 1 feature and attributes, 2 feature */
    int32_t id;
    int32_t sub_type;
    int32_t attr_num;
    int32_t attr_type[CBIR_MAX_ATTR_GROUP]; /* the class's own numbering */
    int32_t attr_type_num[CBIR_MAX_ATTR_GROUP];
    uint8_t reserved[32];
} cbir_head_info_t;

typedef struct {
    cbir_head_info_t head;
    float attr[CBIR_MAX_ATTR_VALUES]; /* 128 */
    int32_t feat_type;                /* 480 */
    int32_t feat_channel;             /* 484 */
    uint64_t feat_addr;               /* 488 */
    int32_t feat_version;             /* 496 */
    uint8_t reserved[12];
    float feat[CBIR_MAX_FEAT]; /* 512 */
} cbir_feat_record_t;

/* A record unpacked for comparison. */
typedef struct {
    int32_t num;
    int32_t softmax_flag;
    int32_t class_id[CBIR_MAX_ATTR_CLASS];
    float confidence[CBIR_MAX_ATTR_CLASS];
} cbir_attr_group_t;

typedef struct {
    cbir_head_info_t head_info;
    cbir_attr_group_t attr_group[CBIR_MAX_ATTR_GROUP];
    int32_t attr_group_num;
    int32_t feat_type;
    int32_t feat_channel;
    int32_t feat_version;
    float feat[256];
} cbir_feat;

int32_t ZVIVS_ALG_CBIR_P_Create(void** pHandle, const zvivs_alg_cbir_create_t* prm);
int32_t ZVIVS_ALG_CBIR_P_GetFeature(void* handle, const zvivs_cbir_input_t* in,
                                    zvivs_cbir_output_t* out);
int32_t ZVIVS_ALG_CBIR_P_Control(void* handle, int32_t cmd, void* prm);
int32_t ZVIVS_ALG_CBIR_P_Release(void* handle);

/* Comparison of a query with a gallery record (the gallery's version 10000 becomes 1). */
int32_t cbir_feat_match(const cbir_feat* query, cbir_feat* gallery, float* similarity,
                        int32_t print_flag);
/* record: CBIR_FEAT_RECORD_SIZE bytes. -15 for a record outside the format's limits. */
int32_t cbir_parse_feat(const uint8_t* record, cbir_feat* out, int32_t print_switch);
int32_t cbir_control_print_attr_inner(const char* file_name, cbir_feat* out);
int32_t cbir_control_print_attr(const char* file_name);
/* names: two file-name addresses; the similarity is printed. */
int32_t cbir_control_calc_consin(const char* const* names);
int32_t cbir_io_head(const char* module, const cbir_head_info_t* head, int32_t print_switch);
int32_t cbir_io_attr(const char* module, const cbir_attr_group_t* groups, int32_t count,
                     int32_t print_switch);
int32_t cbir_debug_callback(int32_t argc, char** argv);

#ifdef __cplusplus
}
static_assert(sizeof(cbir_head_info_t) == 128, "feature head of 128 bytes");
static_assert(sizeof(cbir_feat_record_t) == 1024, "feature record of 1024 bytes");
static_assert(offsetof(cbir_feat_record_t, feat_type) == 480, "feature type at 480");
static_assert(offsetof(cbir_feat_record_t, feat_version) == 496, "feature version at 496");
static_assert(offsetof(cbir_feat_record_t, feat) == 512, "feature at 512");
static_assert(sizeof(zvivs_cbir_obj_t) == 256, "CBIR object of 256 bytes");
static_assert(sizeof(zvivs_cbir_person_info_t) == 128, "person info of 128 bytes");
static_assert(sizeof(zvivs_cbir_feat_entry_t) == 128, "CBIR output entry of 128 bytes");
static_assert(offsetof(zvivs_cbir_feat_entry_t, version) == 40, "entry version at 40");
static_assert(offsetof(zvivs_cbir_feat_entry_t, bold_type) == 56, "entry type at 56");
static_assert(sizeof(zvivs_cbir_output_t) == 128, "CBIR output of 128 bytes");
static_assert(sizeof(zvivs_cbir_input_t) == 128, "CBIR input of 128 bytes");
static_assert(sizeof(zvivs_alg_cbir_create_t) == 128, "CBIR create record of 128 bytes");
#endif

#endif
