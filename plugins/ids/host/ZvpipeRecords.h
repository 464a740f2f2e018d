/* Records that travel between the operators of the IDS graphs (the pipeline payloads named
 * "od_out" and "tba_out", and the frame's rule set), and the plug-in's own names for the result
 * and rule records of the plug-in interface. The business operator writes them, the event-plugin
 * and result operators and the host's result printers read them; this is their one definition,
 * in the host, the lowest of those libraries. Layouts are fixed byte by byte: the
 * operators that write and read them are built apart. */
#ifndef KV_IDS_HOST_ZVPIPE_RECORDS_H
#define KV_IDS_HOST_ZVPIPE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_pic.h"
#include "shared/vds/zvivs_vds_api.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in's names for the interface records. */
typedef zvivs_vds_result_t zvivs_detect_result_tag; /* 176 bytes */
typedef zvivs_rule_cfg_t zvivs_rule_cfg_info_t;     /* 224 bytes */

/* The function information of a VLM rule (function type 65697). */
#define ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE (65697u)
typedef struct zvivs_iaa_vlm_func_t {
    int32_t word[8];      /* word[0] size, word[1] function type, word[7] art_length */
    char* alarm_rule;     /* art_length characters */
    void* size_filter;    /* 140 bytes */
    uint8_t* ext_entries; /* entry_num x 64 bytes */
    int32_t entry_num;
    int32_t sub_func_type;
    int32_t copy_marker; /* non-zero (the event plugins' marker) when the three buffers are owned
                            copies */
    int32_t reserved;
} zvivs_iaa_vlm_func_t;

/* The rule set of one frame (128 bytes); the pipeline names its type "zvivs_rule_cfg_t". */
typedef struct {
    uint32_t byte_size;          /* 128 */
    uint32_t word4;              /* 42 from the business operator */
    zvivs_rule_cfg_info_t* rule; /* 8: array of num rules */
    int32_t num;                 /* 16 */
    uint8_t reserved[108];
} zvivs_rule_setrule_t;

/* Attribute entry of a detection object. */
typedef struct {
    uint32_t byte_size;
    uint32_t kind; /* 4: 6 a text or feature entry */
    uint32_t word8;
    uint32_t id; /* 12: 206 a VLM text, 125 an object feature */
    void* value; /* 16: 128-byte value record (text at 8, length at 20) */
} zvpipe_od_attr_entry_t;

/* One detection (256 bytes): pixels of the frame it was found in. */
typedef struct {
    uint32_t byte_size;
    uint32_t word4;      /* 4: 6 from the business operator */
    zvivs_rect_tag rect; /* 8: left, top, right, bottom */
    uint8_t reserved1[32];
    float conf; /* 48: 0..1 */
    uint32_t reserved2;
    int32_t type;      /* 56: algorithm object type (class) */
    int32_t sub_type;  /* 60 */
    void** attr_array; /* 64: attr_num entries, each starting as a zvpipe_od_attr_entry_t */
    int32_t attr_num;  /* 72 */
    uint32_t reserved3;
    int32_t detect_id; /* 80 */
    int32_t camera_id; /* 84 */
    uint32_t frame_id; /* 88 */
    uint8_t reserved4[12];
    uint64_t word104; /* 104 */
    uint8_t reserved5[144];
} zvpipe_od_obj_t;

/* Detection list of a frame ("od_out", 128 bytes). The business operator's code names the object
 * array "objects" and the output kind "word44"; both names reach the same word. The four words
 * from 16 tell which detector made the list: its name code, the service type (by which the debug
 * printers of the list are chosen, at the same place as in the classification list), the kind of
 * its metadata and the number of features; 0 where the producer does not say. */
typedef struct {
    uint32_t byte_size;
    uint32_t word4; /* 4: 2 from the business operator */
    union {
        zvpipe_od_obj_t* obj; /* 8 */
        zvpipe_od_obj_t* objects;
    };
    uint32_t alg_name;     /* 16 */
    int32_t service_type;  /* 20 */
    int32_t metadata_type; /* 24 */
    int32_t feat_num;      /* 28 */
    uint8_t reserved1[8];
    int32_t num; /* 40 */
    union {
        int32_t kind; /* 44: output kind (18 from the business operator, 19 the primary detector) */
        int32_t word44;
    };
    uint8_t reserved2[80];
} zvpipe_output_od_t;

/* Metadata list of the rule engine: up to ten entries (type 25 a heat map). */
#define ZVPIPE_META_MAX (10)
#define ZVPIPE_META_HEATMAP (25)

typedef struct {
    uint32_t byte_size;
    uint32_t type;   /* 4 */
    uint32_t word8;  /* 8 */
    uint32_t word12; /* 12: word8 x word12 bytes of data */
    uint8_t* data;   /* 16 */
    uint8_t reserved[104];
} zvpipe_meta_entry_t;

typedef struct {
    uint32_t byte_size;
    uint32_t reserved0;
    zvpipe_meta_entry_t* entry[ZVPIPE_META_MAX]; /* 8 */
    int32_t num;                                 /* 88 */
    uint8_t reserved1[36];
} zvpipe_meta_list_t;

/* Pipe event ("tba_out", 128 bytes): the alerts of one frame. */
typedef struct {
    uint32_t byte_size;                 /* 128 */
    int32_t kind;                       /* 4: 5 from the event-plugin operator */
    zvivs_alert_info_t* alert_info_ptr; /* 8 */
    int32_t alert_nr;                   /* 16 */
    uint32_t reserved0;
    zvpipe_meta_list_t* meta; /* 24: may be null */
    uint8_t reserved1[96];
} zvpipe_event_t;

#ifdef __cplusplus
}
#define ZVPIPE_REC_ASSERT(c, m) static_assert(c, m)
#else
#define ZVPIPE_REC_ASSERT(c, m) _Static_assert(c, m)
#endif

ZVPIPE_REC_ASSERT(sizeof(zvpipe_od_obj_t) == 256, "detection is 256 bytes");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_obj_t, rect) == 8, "detection 8");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_obj_t, conf) == 48, "detection 48");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_obj_t, type) == 56, "detection 56");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_obj_t, attr_array) == 64, "detection 64");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_obj_t, attr_num) == 72, "detection 72");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_obj_t, detect_id) == 80, "detection 80");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_obj_t, camera_id) == 84, "detection 84");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_obj_t, frame_id) == 88, "detection 88");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_obj_t, word104) == 104, "detection 104");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_attr_entry_t, id) == 12, "attribute entry 12");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_od_attr_entry_t, value) == 16, "attribute entry 16");
ZVPIPE_REC_ASSERT(sizeof(zvpipe_output_od_t) == 128, "detection list is 128 bytes");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_output_od_t, obj) == 8, "detection list 8");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_output_od_t, objects) == 8, "detection list 8");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_output_od_t, alg_name) == 16, "detection list 16");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_output_od_t, service_type) == 20, "detection list 20");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_output_od_t, metadata_type) == 24, "detection list 24");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_output_od_t, feat_num) == 28, "detection list 28");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_output_od_t, num) == 40, "detection list 40");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_output_od_t, kind) == 44, "detection list 44");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_output_od_t, word44) == 44, "detection list 44");
ZVPIPE_REC_ASSERT(sizeof(zvpipe_event_t) == 128, "pipe event is 128 bytes");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_event_t, alert_info_ptr) == 8, "pipe event 8");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_event_t, alert_nr) == 16, "pipe event 16");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_event_t, meta) == 24, "pipe event 24");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_meta_list_t, num) == 88, "metadata list 88");
ZVPIPE_REC_ASSERT(offsetof(zvpipe_meta_entry_t, data) == 16, "metadata entry 16");
ZVPIPE_REC_ASSERT(sizeof(zvivs_rule_setrule_t) == 128, "rule set is 128 bytes");
ZVPIPE_REC_ASSERT(offsetof(zvivs_rule_setrule_t, rule) == 8, "rule set 8");
ZVPIPE_REC_ASSERT(offsetof(zvivs_rule_setrule_t, num) == 16, "rule set 16");

#undef ZVPIPE_REC_ASSERT

#endif
