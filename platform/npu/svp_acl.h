/* Stand-in of the chip's NPU runtime (SVP ACL), executed on the CPU. A model is our own
 * container: a header that names the inputs and outputs with their shapes, row strides, element
 * types, layouts and input image formats, followed by an ONNX network run through OpenCV's DNN
 * module (see svp_acl_model.h for the layout). Our own declarations, written from what the
 * plug-ins' NPU engine expects. */
#ifndef KV_PLATFORM_NPU_SVP_ACL_H
#define KV_PLATFORM_NPU_SVP_ACL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps these symbols visible to the program and its plug-ins even when the library is built with
   hidden visibility. */
#define KV_NPU_EXPORT __attribute__((visibility("default")))

/* 0 is success and any other value a failure, so compare with SVP_ACL_SUCCESS rather than testing
   the result as a boolean. */
typedef int svp_acl_error;
#define SVP_ACL_SUCCESS 0
/* The numbers are compiled into the callers, so changing one breaks plug-ins that are not rebuilt. */
#define SVP_ACL_ERROR_INVALID_PARAM 100000
#define SVP_ACL_ERROR_UNINITIALIZE 100001
#define SVP_ACL_ERROR_REPEAT_INITIALIZE 100002
#define SVP_ACL_ERROR_INVALID_FILE 100003
#define SVP_ACL_ERROR_INVALID_MODEL_ID 100005
#define SVP_ACL_ERROR_PARSE_MODEL 100009
#define SVP_ACL_ERROR_INVALID_DEVICE 107001
#define SVP_ACL_ERROR_BAD_ALLOC 200000
#define SVP_ACL_ERROR_EXECUTE 500000

/* These are not the ONNX type codes that onnx_tensor_check.cpp reads: FLOAT is 0 here and 1 there,
   where 10 is FLOAT16. Map one to the other, never cast. The values also have gaps (no 5, and 107
   after 8), so they do not suit a dense table. */
typedef enum {
    SVP_ACL_FLOAT = 0,
    SVP_ACL_FLOAT16 = 1,
    SVP_ACL_INT8 = 2,
    SVP_ACL_INT32 = 3,
    SVP_ACL_UINT8 = 4,
    SVP_ACL_INT16 = 6,
    SVP_ACL_UINT16 = 7,
    SVP_ACL_UINT32 = 8,
    SVP_ACL_BOOL = 107,
} svp_acl_data_type;

/* The order of the dims: a 224 x 224 RGB sample is 1, 3, 224, 224 in NCHW and 1, 224, 224, 3 in
   NHWC. ND gives no meaning to the axes. */
typedef enum {
    SVP_ACL_FORMAT_NCHW = 0,
    SVP_ACL_FORMAT_NHWC = 1,
    SVP_ACL_FORMAT_ND = 2
} svp_acl_format;

/* Input image formats of the input stage. */
#define SVP_ACL_YUV420SP_U8 1   /* NV12 */
#define SVP_ACL_RGB888_U8 3     /* packed RGB */
#define SVP_ACL_YUV400_U8 4     /* gray */
/* Lies between the image codes 4 and 262, so a range comparison cannot tell images from features;
   test the codes themselves. */
#define SVP_ACL_FEATURE_MAP 260 /* no image: a feature input */
#define SVP_ACL_FEATURE_MAP_2 261
/* Laid out as NV12 but with V before U in the interleaved half-resolution plane. Either takes 3/2
   bytes a pixel without row padding: 640 x 480 is 460800 bytes. */
#define SVP_ACL_YVU420SP_U8 262 /* NV21 */
/* The planar formats hold three whole planes one after another, where the packed ones interleave
   three bytes per pixel; both take the same space when rows are not padded. */
#define SVP_ACL_BGR_PLANAR_U8 264
#define SVP_ACL_RGB_PLANAR_U8 265
#define SVP_ACL_BGR888_U8 266 /* packed BGR */

/* These limits size arrays inside the public structs, so changing one changes their layout, and
   the library and its callers must be rebuilt together. */
#define SVP_ACL_MAX_DIM_CNT 8
#define SVP_ACL_MAX_TENSOR_NAME_LEN 128
#define SVP_ACL_MAX_BATCH_NUM 100

/* Storage supplied by the caller. Only the first dim_count entries of dims count, at most 8, and
   as a C string the name has room for 127 characters and its terminator. */
typedef struct {
    char name[SVP_ACL_MAX_TENSOR_NAME_LEN];
    size_t dim_count;
    int64_t dims[SVP_ACL_MAX_DIM_CNT];
} svp_acl_mdl_io_dims;

/* batch_count tells how many entries of batch are meaningful and cannot exceed 100. These are the
   sample counts a model accepts, not a list of samples. */
typedef struct {
    size_t batch_count;
    uint64_t batch[SVP_ACL_MAX_BATCH_NUM];
} svp_acl_mdl_batch;

/* Width comes before height here, while NCHW and NHWC dims put height first; take care when
   comparing the two. mean and scale have three entries, one for each colour channel. */
typedef struct {
    int32_t input_format;
    int32_t src_image_size_w;
    int32_t src_image_size_h;
    float mean[3];
    float scale[3];
} svp_acl_mdl_aipp_info;

/* Incomplete types: callers cannot allocate or copy them, only pass on the pointers that the
   create functions return. Their contents can therefore change without rebuilding the callers. */
typedef struct svp_acl_data_buffer svp_acl_data_buffer;
typedef struct svp_acl_mdl_dataset svp_acl_mdl_dataset;
typedef struct svp_acl_mdl_desc svp_acl_mdl_desc;
typedef struct svp_acl_mdl_config_handle svp_acl_mdl_config_handle;

/* Configuration options of a load with a configuration handle. */
#define SVP_ACL_MDL_PRIORITY_INT32 0
#define SVP_ACL_MDL_LOAD_TYPE_SIZET 1
#define SVP_ACL_MDL_PATH_PTR 2
#define SVP_ACL_MDL_MEM_ADDR_PTR 3
#define SVP_ACL_MDL_MEM_SIZET 4
/* A value for the load type option, not an option itself. It shares the number 3 with
   SVP_ACL_MDL_MEM_ADDR_PTR, so the two cannot be cases of one switch. */
#define SVP_ACL_MDL_LOAD_FROM_MEM 3

/* Comes before any model is loaded. The fuzz target calls it once per process, with a null path,
   through a function-local static. */
KV_NPU_EXPORT svp_acl_error svp_acl_init(const char* config_path);
KV_NPU_EXPORT svp_acl_error svp_acl_finalize(void);
KV_NPU_EXPORT svp_acl_error svp_acl_rt_set_device(int32_t device_id);
KV_NPU_EXPORT svp_acl_error svp_acl_rt_reset_device(int32_t device_id);
KV_NPU_EXPORT svp_acl_error svp_acl_rt_set_op_wait_timeout(uint32_t timeout_ms);

/* The id is returned through model_id and is to be read only after SVP_ACL_SUCCESS. Each
   successful load is paired with svp_acl_mdl_unload. */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_load_from_mem(const void* model, size_t size,
                                                      uint32_t* model_id);
KV_NPU_EXPORT svp_acl_mdl_config_handle* svp_acl_mdl_create_config_handle(void);
/* The value is untyped, so the compiler cannot catch a mismatch: the option's suffix (INT32,
   SIZET, PTR) tells what value and size have to describe. */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_set_config_opt(svp_acl_mdl_config_handle* h, int32_t attr,
                                                       const void* value, size_t size);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_load_with_config(const svp_acl_mdl_config_handle* h,
                                                         uint32_t* model_id);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_destroy_config_handle(svp_acl_mdl_config_handle* h);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_unload(uint32_t model_id);

KV_NPU_EXPORT svp_acl_mdl_desc* svp_acl_mdl_create_desc(void);
/* Ties an existing descriptor to a loaded model; the queries below mean something only after this
   has succeeded. */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_get_desc(svp_acl_mdl_desc* desc, uint32_t model_id);
/* The fuzz target passes the descriptor here even when its creation returned null, so null has to
   be accepted. */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_destroy_desc(svp_acl_mdl_desc* desc);
KV_NPU_EXPORT size_t svp_acl_mdl_get_num_inputs(const svp_acl_mdl_desc* desc);
KV_NPU_EXPORT size_t svp_acl_mdl_get_num_outputs(const svp_acl_mdl_desc* desc);
/* Sizes are for one sample (batch 1), rows padded to the default stride. */
KV_NPU_EXPORT size_t svp_acl_mdl_get_input_size_by_index(const svp_acl_mdl_desc* desc,
                                                         size_t index);
KV_NPU_EXPORT size_t svp_acl_mdl_get_output_size_by_index(const svp_acl_mdl_desc* desc,
                                                          size_t index);
/* Bytes from the start of one row to the next, to be given to svp_acl_create_data_buffer with the
   matching size. Rows of 40 bytes at a stride of 64 take 192 bytes for three rows, not 120. */
KV_NPU_EXPORT size_t svp_acl_mdl_get_input_default_stride(const svp_acl_mdl_desc* desc,
                                                          size_t index);
KV_NPU_EXPORT size_t svp_acl_mdl_get_output_default_stride(const svp_acl_mdl_desc* desc,
                                                           size_t index);
KV_NPU_EXPORT const char* svp_acl_mdl_get_input_name_by_index(const svp_acl_mdl_desc* desc,
                                                              size_t index);
KV_NPU_EXPORT const char* svp_acl_mdl_get_output_name_by_index(const svp_acl_mdl_desc* desc,
                                                               size_t index);
/* The index comes back through the pointer and the status as the result, so a failed lookup cannot
   be mistaken for index 0. */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_get_input_index_by_name(const svp_acl_mdl_desc* desc,
                                                                const char* name, size_t* index);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_get_output_index_by_name(const svp_acl_mdl_desc* desc,
                                                                 const char* name, size_t* index);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_get_input_dims(const svp_acl_mdl_desc* desc, size_t index,
                                                       svp_acl_mdl_io_dims* dims);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_get_output_dims(const svp_acl_mdl_desc* desc, size_t index,
                                                        svp_acl_mdl_io_dims* dims);
/* No status is returned, and 0 is also SVP_ACL_FLOAT, so a zero cannot be read as an error. Keep
   index below svp_acl_mdl_get_num_inputs. */
KV_NPU_EXPORT svp_acl_data_type svp_acl_mdl_get_input_data_type(const svp_acl_mdl_desc* desc,
                                                                size_t index);
KV_NPU_EXPORT svp_acl_data_type svp_acl_mdl_get_output_data_type(const svp_acl_mdl_desc* desc,
                                                                 size_t index);
KV_NPU_EXPORT svp_acl_format svp_acl_mdl_get_input_format(const svp_acl_mdl_desc* desc,
                                                          size_t index);
KV_NPU_EXPORT svp_acl_format svp_acl_mdl_get_output_format(const svp_acl_mdl_desc* desc,
                                                           size_t index);
/* Takes the model's id, not a descriptor as the queries around it do. */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_get_first_aipp_info(uint32_t model_id, size_t index,
                                                            svp_acl_mdl_aipp_info* info);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_get_dynamic_batch(const svp_acl_mdl_desc* desc,
                                                          svp_acl_mdl_batch* batch);
KV_NPU_EXPORT svp_acl_error svp_acl_ext_get_mdl_net_type(const svp_acl_mdl_desc* desc,
                                                         int32_t* net_type);
KV_NPU_EXPORT svp_acl_error svp_acl_ext_get_mdl_aicpu_task_num(uint32_t model_id, uint32_t* num);

/* Describes memory the caller provides. In the fuzz target that memory outlives the execution and
   is released by the caller, separately from this handle. */
KV_NPU_EXPORT svp_acl_data_buffer* svp_acl_create_data_buffer(void* data, size_t size,
                                                              size_t stride);
KV_NPU_EXPORT svp_acl_error svp_acl_destroy_data_buffer(const svp_acl_data_buffer* buf);
KV_NPU_EXPORT void* svp_acl_get_data_buffer_addr(const svp_acl_data_buffer* buf);
KV_NPU_EXPORT size_t svp_acl_get_data_buffer_size(const svp_acl_data_buffer* buf);
KV_NPU_EXPORT size_t svp_acl_get_data_buffer_stride(const svp_acl_data_buffer* buf);
KV_NPU_EXPORT svp_acl_error svp_acl_update_data_buffer(svp_acl_data_buffer* buf, void* data,
                                                       size_t size, size_t stride);

KV_NPU_EXPORT svp_acl_mdl_dataset* svp_acl_mdl_create_dataset(void);
/* The fuzz target destroys the data buffers before the datasets that list them, so destroying a
   dataset must not touch its buffers. */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_destroy_dataset(const svp_acl_mdl_dataset* ds);
/* There is no index argument: position follows the order of the calls, so add buffers in the order
   of the model's inputs or outputs. */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_add_dataset_buffer(svp_acl_mdl_dataset* ds,
                                                           svp_acl_data_buffer* buf);
KV_NPU_EXPORT size_t svp_acl_mdl_get_dataset_num_buffers(const svp_acl_mdl_dataset* ds);
KV_NPU_EXPORT svp_acl_data_buffer* svp_acl_mdl_get_dataset_buffer(const svp_acl_mdl_dataset* ds,
                                                                  size_t index);

/* The number of samples of the next execution (must be one of the model's batches). */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_set_dynamic_batch_size(uint32_t model_id,
                                                               svp_acl_mdl_dataset* ds,
                                                               size_t index, uint64_t batch);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_set_total_t(uint32_t model_id, svp_acl_mdl_dataset* ds,
                                                    uint64_t total_t);
/* Both datasets have the same type, so swapped arguments compile when neither pointer is const.
   Each needs a buffer for every input or output of the model, and the model has to stay loaded
   until the call returns. */
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_execute(uint32_t model_id, const svp_acl_mdl_dataset* input,
                                                svp_acl_mdl_dataset* output);

KV_NPU_EXPORT svp_acl_error svp_acl_mdl_init_dump(void);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_set_dump(const char* config_path);
KV_NPU_EXPORT svp_acl_error svp_acl_mdl_finalize_dump(void);

/* For tests: number of loaded models and whether the runtime is initialised. */
KV_NPU_EXPORT uint32_t kv_npu_loaded_models(void);
KV_NPU_EXPORT int32_t kv_npu_initialised(void);
/* Stripes of the models' loops run so far, all models together: an execution that takes long
 * (a network on the host's processors under load) is seen to go on while no frame comes out. */
KV_NPU_EXPORT uint64_t kv_npu_stripes_run(void);

#ifdef __cplusplus
}
#endif

#endif
