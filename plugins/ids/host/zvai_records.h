// Records the application (the IDS plug-in adapter) hands the AI host: the process-done callback,
// the release callbacks and the asynchronous task description. Their sizes are fixed by the
// adapter's calls.
#pragma once

#include <cstddef>
#include <cstdint>

// The host entries' own refusal: no instance behind the handle, a missing argument or a failed
// step. A failed pipeline status is answered with its own value instead.
#define ZVAI_EFAIL (-1)

extern "C" {

// Result (process-done) callback: called as callback(user, count) once per finished result.
typedef struct zvai_result_cb_tag {
    uint32_t size;  // 64
    uint32_t reserved0;
    void (*callback)(void* user, uint32_t count);
    void* user;
    uint64_t reserved[5];
} zvai_result_cb_t;

// Release callbacks: pictures and inputs the host is done with go back through them.
typedef struct zvai_release_cb_tag {
    uint64_t word0;
    int32_t (*release_frame)(void* user, void* const* pictures, uint32_t count);
    void* user;
    int32_t (*release_input)(void* user, void* input, uint32_t count);
    uint64_t reserved[4];
} zvai_release_cb_t;

// One background task: task(user), then done(user, name) when given.
typedef struct zvai_async_task_func_info_tag {
    uint64_t word0;
    const char* name;
    int32_t (*task_func)(void* user);
    void (*done_func)(void* user, const char* name);
    void* user;
} zvai_async_task_func_info_t;

// Exception callback of the application: called with a monitor report when a pool task overruns.
typedef struct zvai_except_cb_tag {
    int32_t (*func)(void* cbCtx, void* info);
    void* cbCtx;
    int32_t period_ms;
    int32_t timeout_ms;
} zvai_except_cb_t;

// The create record of an instance, filled by the adapter (zero-filled first).
typedef struct zvai_create_tag {
    void* word0;
    const char* pipeline_file;  // graph file, required
    const char* pipeline_name;  // graph name, may be null
    int32_t image_mode;
    int32_t schedule_mode;
    void* business_cfg;
    const char* model_dir;  // may be null
    int32_t max_camera_count;
    int32_t async_depth;
    int32_t parallel_create;  // 1 forces parallel operator creation
    int32_t disable_lock;     // 1 switches the input lock off
    uint8_t reserved[64];
} zvai_create_t;

// One named input as the mask-algorithm callback sees it.
typedef struct zvai_mask_input_tag {
    const char* name;
    void* data;
} zvai_mask_input_t;

// What the mask-algorithm callback is asked with: the frame, 64 buffers of 128 bytes for the
// operator types to skip and the inputs of the frame (valid during the call only).
typedef struct zvai_mask_alg_info_tag {
    void* frame;
    char** op_types;
    int32_t op_type_num;
    int32_t input_num;
    zvai_mask_input_t* inputs;
} zvai_mask_alg_info_t;

}  // extern "C"

static_assert(sizeof(zvai_result_cb_t) == 64, "result callback record is 64 bytes");
static_assert(offsetof(zvai_result_cb_t, callback) == 8 && offsetof(zvai_result_cb_t, user) == 16,
              "result callback at 8, its user at 16");
static_assert(sizeof(zvai_release_cb_t) == 64, "release callback record is 64 bytes");
static_assert(offsetof(zvai_release_cb_t, release_input) == 24, "release-input function at 24");
static_assert(sizeof(zvai_async_task_func_info_t) == 40, "task description is 40 bytes");
