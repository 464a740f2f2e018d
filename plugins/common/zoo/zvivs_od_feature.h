/* The detector's raw output layers as the object-detection service exports them after a run: one
 * feature record per frame and detection layer (the layer's tensor, the network's input size, its
 * anchors and classes) and the 512-byte anchor record the detector fills when it sets the layer
 * up. The object-merging library decodes the tensors again from these records. The records and
 * their data stay valid for the frame in which they are handed over.
 *
 * The export and the merging name some fields differently; each such field carries both names
 * (an anonymous union), so one record serves both sides. Arrays of feature records (eight per
 * detection result of the link object) have a stride of 104 bytes. */
#ifndef KV_PLUGIN_ZOO_ZVIVS_OD_FEATURE_H
#define KV_PLUGIN_ZOO_ZVIVS_OD_FEATURE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_META_ANCHOR_MAGIC 512
#define ZVIVS_META_ANCHOR_VERSION 519
#define ZVIVS_META_ANCHOR_MAX_ANCHORS 8
#define ZVIVS_META_ANCHOR_MAX_CLASSES 32
#define BALG_OD_FEAT_MAX_ANCHORS ZVIVS_META_ANCHOR_MAX_ANCHORS
#define BALG_OD_FEAT_MAX_CLASSES ZVIVS_META_ANCHOR_MAX_CLASSES

/* Anchor record of a layer (512 bytes). */
typedef struct {
    union {
        int32_t magic; /* 512 (0 in the record of a detector without detection layers) */
        int32_t byte_size;
    };
    union {
        int32_t version; /* 4: 519 (110 in that record) */
        int32_t type;
    };
    int32_t anchor_num;                              /* 8 */
    int32_t class_num;                               /* 12 */
    float anchors[ZVIVS_META_ANCHOR_MAX_ANCHORS][2]; /* 16: (width, height), net pixels */
    union {
        int32_t bold_type[ZVIVS_META_ANCHOR_MAX_CLASSES]; /* 80: object type per class */
        int32_t obj_type[ZVIVS_META_ANCHOR_MAX_CLASSES];
    };
    int32_t sub_type[ZVIVS_META_ANCHOR_MAX_CLASSES]; /* 208 */
    union {
        int32_t is_use_letterbox; /* 336: the first pre-processing node's scale mode */
        int32_t scale_mode;
    };
    union {
        int32_t is_nhwc; /* 340: 0 channel-major (c, h, w), 1 pixel-major (h, w, c) */
        int32_t order;
    };
    union {
        int32_t
            is_change_act; /* 344: the node's eleventh word, 1 for the doubled-sigmoid box terms */
        int32_t det_word11;
    };
    union {
        int32_t width_stride; /* 348: row step of the tensor in elements (cells) */
        int32_t row_step;
    };
    int16_t roi_rect[4];  /* 352: left, top, right, bottom in 0..1023 of the picture */
    int32_t roi_enable;   /* 360 */
    int32_t business_bit; /* 364: bit 0 of the detector's business-logic flags */
    uint8_t reserved[144];
} zvivs_meta_anchor_data_t;
typedef zvivs_meta_anchor_data_t zvivs_od_anchor_data_t;

/* Feature record of one frame and one detection layer (104 bytes). */
typedef struct zvivs_od_feature_s {
    union {
        int32_t height; /* cells */
        int32_t h;
    };
    union {
        int32_t width; /* 4 */
        int32_t w;
    };
    union {
        int32_t channel_num; /* 8: values per cell */
        int32_t c;
    };
    int32_t reserved0;
    union {
        float* feature; /* 16: feature buffer */
        float* feat;
    };
    union {
        int32_t feature_len; /* 24: its capacity in elements */
        int32_t feat_len;
    };
    int32_t net_width;  /* 28: network input size */
    int32_t net_height; /* 32 */
    int32_t anchor_num; /* 36: anchors of this layer */
    int32_t layer_num;  /* 40: output layers of the detection node that holds it */
    int32_t class_num;  /* 44 */
    union {
        int32_t coord_num; /* 48: box terms per anchor (the node's third word) */
        int32_t det_word3;
    };
    int32_t reserved1;
    union {
        float* data; /* 56: the layer's tensor */
        float* feat_data;
    };
    union {
        int32_t data_len; /* 64: capacity on entry, values written on return */
        int32_t feat_data_len;
    };
    int32_t reserved2;
    union {
        zvivs_meta_anchor_data_t* meta_anchor_data; /* 72 */
        zvivs_meta_anchor_data_t* anchors_data;
    };
    int32_t anchors_len; /* 80: 128 (32-bit words) */
    int32_t thresh;      /* 84: first class's confidence threshold x 100 */
    uint8_t reserved3[16];
} zvivs_od_feature_t;

#ifdef __cplusplus
}
#define KV_ZOO_FEATURE_ASSERT(c, m) static_assert(c, m)
#else
#define KV_ZOO_FEATURE_ASSERT(c, m) _Static_assert(c, m)
#endif

KV_ZOO_FEATURE_ASSERT(sizeof(zvivs_meta_anchor_data_t) == 512, "anchor record is 512 bytes");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_meta_anchor_data_t, anchors) == 16, "anchors at 16");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_meta_anchor_data_t, bold_type) == 80, "types at 80");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_meta_anchor_data_t, sub_type) == 208, "sub types at 208");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_meta_anchor_data_t, is_use_letterbox) == 336, "scale at 336");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_meta_anchor_data_t, width_stride) == 348, "stride at 348");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_meta_anchor_data_t, roi_rect) == 352, "region at 352");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_meta_anchor_data_t, roi_enable) == 360, "enable at 360");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_meta_anchor_data_t, business_bit) == 364,
                      "business bit at 364");
KV_ZOO_FEATURE_ASSERT(sizeof(zvivs_od_feature_t) == 104, "feature record is 104 bytes");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_od_feature_t, feature) == 16, "feature buffer at 16");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_od_feature_t, net_width) == 28, "net size at 28");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_od_feature_t, coord_num) == 48, "third word at 48");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_od_feature_t, data) == 56, "data at 56");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_od_feature_t, data_len) == 64, "data length at 64");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_od_feature_t, meta_anchor_data) == 72, "anchors at 72");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_od_feature_t, anchors_len) == 80, "anchor length at 80");
KV_ZOO_FEATURE_ASSERT(offsetof(zvivs_od_feature_t, thresh) == 84, "threshold at 84");

#undef KV_ZOO_FEATURE_ASSERT

#endif
