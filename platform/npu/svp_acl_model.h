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
 * and image tensors are handed to it as 32-bit floats. */
#ifndef KV_PLATFORM_NPU_SVP_ACL_MODEL_H
#define KV_PLATFORM_NPU_SVP_ACL_MODEL_H

#include <stdint.h>

#define KV_NPU_MODEL_MAGIC "KVNPUMDL"
#define KV_NPU_MODEL_MAX_BATCHES 8
#define KV_NPU_BLOB_NAME_LEN 64

enum { KV_NPU_KIND_FEATURE = 0, KV_NPU_KIND_IMAGE = 1, KV_NPU_KIND_TASK = 2, KV_NPU_KIND_WORK = 3, KV_NPU_KIND_BATCH = 4 };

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
#pragma pack(pop)

#endif
