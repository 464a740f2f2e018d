// Records the application (the IDS plug-in adapter) hands the AI host: the process-done callback,
// the release callbacks and the asynchronous task description. Their sizes are fixed by the
// adapter's calls.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // extern "C"

static_assert(sizeof(zvai_result_cb_t) == 64, "result callback record is 64 bytes");
static_assert(offsetof(zvai_result_cb_t, callback) == 8 && offsetof(zvai_result_cb_t, user) == 16,
              "result callback at 8, its user at 16");
static_assert(sizeof(zvai_release_cb_t) == 64, "release callback record is 64 bytes");
static_assert(offsetof(zvai_release_cb_t, release_input) == 24, "release-input function at 24");
static_assert(sizeof(zvai_async_task_func_info_t) == 40, "task description is 40 bytes");
