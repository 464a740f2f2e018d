/* The stand-in NPU's model container, little-endian:
 *
 *   header   "KVNPUMDL", u32 version (1), u32 blob count, u32 net type (0 plain, 2 recurrent),
 *            u32 aicpu task count, u32 batch count, u64 batches[8] (the dynamic batches; empty
 *            means batch 1 only), u64 network size
 *   blobs    per blob (inputs first, in order, then outputs):
 *            char name[64], u32 direction (0 input, 1 output), u32 kind, u32 data type, u32 format,
 *            u32 image format, u32 dim count, i64 dims[8] (one sample), u64 row stride in bytes,
 *            u64 size in bytes for one sample (0: computed), f32 mean[3], f32 scale[3]
 *   network  the ONNX bytes
 *
 * Kinds: 0 feature tensor, 1 image input (dims N, C, H, W of the network's input; the buffer
 * holds the picture in the image format; the input stage converts it to the network's colour
 * order RGB (BGR for the BGR formats) and computes (x - mean) * scale per channel), 2 the task
 * buffer ("task_buf"), 3 the work buffer ("work_buf"), 4 the batch-shape input
 * ("svp_acl_mbatch_shape_data"). Tensors are laid out with every row of the innermost dimension
 * padded to the row stride. The network's inputs and outputs carry the blobs' names; feature
 * and image tensors are handed to it as 32-bit floats.
 *
 * Built-in detectors. Instead of ONNX bytes the network may be a kv_npu_builtin_detector record
 * (magic "KVNPUDET"): a classical detector that runs on the container's one image input (the
 * picture the input stage decoded, 8-bit, before mean and scale) and writes its boxes into the
 * output tensors as a YOLO network of the named variant would, so that the package's own YOLO
 * decoding gives them back:
 *   "hog_people"  OpenCV's HOG people detector (its default SVM) on cells of `hog_cell` pixels
 *                 (0: OpenCV's 8; 4 sees people half as tall, from about 48 pixels: the SVM on
 *                 the picture's pyramid from twice its size, without enlarging it), window
 *                 stride one cell, pyramid step `scale_step` (0: 1.05), hit threshold
 *                 `hit_threshold` (the lowest margin looked at), the bands of a letterbox left
 *                 out (two bands of one value that differ by at most 3 pixels: the keep-ratio
 *                 resize rounds a YUV picture's offset and size down to even numbers).
 *                 With `confirm_weight` 0, windows are grouped as OpenCV groups them (three
 *                 make a person) at margin levels from `hit_threshold` up, 0.25 apart, highest
 *                 first; a person found at level m (and at no higher one) scores 1 / (1 +
 *                 exp(-score_gain * (m - score_center))) (score_gain 0: 1), so a score threshold
 *                 keeps what the grouping at that margin keeps. With `confirm_weight` above 0
 *                 (at most 10), the search also reaches past the picture's left and right
 *                 edges by half a window and past its bottom by a quarter of one, into the
 *                 picture mirrored there (without repeating the edge), and the windows fall into
 *                 clusters of similar windows (OpenCV's partition, 0.2 apart), each a person at
 *                 the windows' mean weighted by their margin over `hit_threshold`, with m = its
 *                 best window's margin + confirm_weight * the best margin of OpenCV's Daimler
 *                 pedestrian SVM (cells of 4 pixels, on the mirrored picture too) around that
 *                 window + `support_weight` (0 to 10) * ln(its windows), scored as above, its box
 *                 the part inside the picture; from the highest score down, a person is dropped
 *                 whose box overlaps a kept one by an IoU of 0.3 or more, lies inside one by 0.7
 *                 of its area while at least half as tall, or holds the centre of one less than
 *                 half as tall; a person written (from `score_floor` up) whose centre lies in a
 *                 kept box more than twice as tall replaces that one. A box is the person inside
 *                 the detection window (its middle half across, three quarters down); boxes below
 *                 `score_floor` are not written; every box is class `class_index`;
 *   "planted"     the `box_count` kv_npu_planted_box records after the record, on every sample.
 * Output i is layer i: float, NCHW, dims (1, anchors_per_layer[i] * (5 + classes), H, W), its
 * stride the input's width over W. There are `layer_count` outputs, or twice as many: then output
 * layer_count + i has layer i's shape and gets a copy of it (the layers as a graph output of their
 * own, for a package that exports its detection layers beside decoding them). A box (centre cx, cy,
 * size w, h in network pixels) goes to the layer and anchor whose size ratios lie in range and are
 * nearest to 1, at the cell holding its centre; per anchor the channels are tx, ty, tw, th,
 * objectness, then one logit per class: variant 7 (YOLO v5): size t = logit(sqrt(w / anchor_w) /
 * 2); variant 3 (YOLO v3): size t = ln(w / anchor_w); activation 1 (smooth logistic): centre t =
 * logit((cx / stride - cell - 0.5) / 2 + 0.5); activation 0 (logistic):        centre t = logit(cx
 * / stride - cell); objectness logit(score), the box's class +20 and the other classes -20; cells
 * without a box have objectness -20. A box that fits no layer is not written; of two boxes in one
 * cell and anchor the higher score stays. */
#ifndef KV_PLATFORM_NPU_SVP_ACL_MODEL_H
#define KV_PLATFORM_NPU_SVP_ACL_MODEL_H

#include <stdint.h>

#define KV_NPU_MODEL_MAGIC "KVNPUMDL"
#define KV_NPU_MODEL_MAX_BATCHES 8
#define KV_NPU_BLOB_NAME_LEN 64

enum {
    KV_NPU_KIND_FEATURE = 0,
    KV_NPU_KIND_IMAGE = 1,
    KV_NPU_KIND_TASK = 2,
    KV_NPU_KIND_WORK = 3,
    KV_NPU_KIND_BATCH = 4
};

#pragma pack(push, 1)
typedef struct {
    char magic[8];
    uint32_t version;
    uint32_t blob_count;
    uint32_t net_type;
    uint32_t aicpu_tasks;
    uint32_t batch_count;
    uint64_t batches[KV_NPU_MODEL_MAX_BATCHES];
    uint64_t network_size;
} kv_npu_model_header;

typedef struct {
    char name[KV_NPU_BLOB_NAME_LEN];
    uint32_t direction;
    uint32_t kind;
    uint32_t data_type;
    uint32_t format;
    uint32_t image_format;
    uint32_t dim_count;
    int64_t dims[8];
    uint64_t stride;
    uint64_t size;
    float mean[3];
    float scale[3];
} kv_npu_model_blob;

#define KV_NPU_BUILTIN_MAGIC "KVNPUDET"
#define KV_NPU_BUILTIN_MAX_LAYERS 8
#define KV_NPU_BUILTIN_MAX_ANCHORS 8

typedef struct {
    char magic[8];
    char detector[32];   /* "hog_people" or "planted" */
    uint32_t variant;    /* 7 YOLO v5, 3 YOLO v3 */
    uint32_t activation; /* 0 logistic, 1 smooth logistic */
    uint32_t classes;
    uint32_t class_index; /* hog_people: the class of its boxes */
    uint32_t layer_count; /* = the output count */
    uint32_t anchors_per_layer[KV_NPU_BUILTIN_MAX_LAYERS];
    float anchors[KV_NPU_BUILTIN_MAX_LAYERS][KV_NPU_BUILTIN_MAX_ANCHORS]
                 [2]; /* w, h in network pixels */
    float score_floor;
    float hit_threshold;
    uint32_t box_count; /* planted boxes after the record */
    uint32_t hog_cell;  /* hog_people: cell size, 0 or 4..8 */
    float scale_step;   /* hog_people: pyramid step, 0 or 1.01..2 */
    float score_gain;   /* hog_people: margin to score, 0 or above */
    float score_center;
    float confirm_weight; /* hog_people: 0 (grouping levels) or 0..10 */
    float support_weight; /* hog_people with confirm_weight: 0..10 */
} kv_npu_builtin_detector;

typedef struct {
    float cx, cy, w, h; /* network pixels */
    float score;
    int32_t cls;
} kv_npu_planted_box;
#pragma pack(pop)

#endif
