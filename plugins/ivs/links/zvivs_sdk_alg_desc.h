/* The algorithm descriptor: how a link object (one file per algorithm, e.g. "alg_od_cnn") plugs
 * into the link framework.
 *
 * Registering a link object
 * -------------------------
 * 1. The object provides one descriptor initialiser, `int32_t
 * ZVIVS_SDK_Init_<X>_Desc(zvivs_sdk_alg_desc_t*)`, that fills `name`, `resCount` (result slots it
 * writes per buffer, 1 for every object of this plug-in) and its functions; the caller has set
 * `algId` (1..255, the algorithm-type numbering of zvivs_sdk_metabuf.h) before. The business
 * layer's descriptor lookup (`ZVIVS_IDS_GetAlgDesc`) maps an algorithm id to that initialiser; the
 * pipeline reader (zvivs_sdk_pipeline.h) calls the lookup for every entry of the pipeline file and
 * attaches the result to the container.
 * 2. Init and DeInit run once per base link that holds the algorithm (attach and destruction);
 *    they bring the algorithm library up and down (reference-count inside when several links or
 *    containers share it).
 * 3. Create(&handle, createInfo) runs per channel (or per channel and camera on a multi-camera
 *    link) on the link task; `createInfo` is the business layer's creation information. Delete
 *    ends the handle. Control(handle, payload) carries configuration (`zvivs_sdk_alg_od_control_s`
 *    records in this plug-in). Create, Delete, Control and Process of one handle never overlap.
 * 4. Process(handle, startSlot, list, ctx) runs one batch. For every buffer of `list` it writes its
 *    results into elements [startSlot, startSlot + resCount): algType = its id, data, user (handed
 *    back to the release function) and a release function, which the last link calls exactly once
 *    when the buffer is done (never for elements marked borrowed). Inputs are read from the
 *    buffer's other elements (type 1 "frame", 63 "frame-v2", ...). `ctx` is null on the thread
 *    pool path; on a synchronous link (run flag 2) it is a zvivs_sdk_alg_ctx_t through which the
 *    algorithm may keep a buffer beyond the call (Clone, then drop the original from `list`) and
 *    hand the clone on later (Release), or return more or other buffers in `list` (at most 16).
 * 5. The object reports its own time through zvivs_sdk_alg_time_report_t and
 *    ZVIVS_SDK_Utils_MetaBufAddAlgTime while the buffer's first timing entry is valid.
 * Optional: PostProcess(list) after each Process (or the output hook with run flag 8), Flush
 * (required by synchronous links that flush per handle), Debug(handle) for "algdebug". */
#ifndef ZVIVS_SDK_ALG_DESC_H
#define ZVIVS_SDK_ALG_DESC_H

#include <stdint.h>

#include "plugins/ivs/links/zvivs_sdk_metabuf.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_SDK_ALG_NAME_LEN (128)

typedef int32_t (*zvivs_sdk_alg_init_fn)(void);
typedef int32_t (*zvivs_sdk_alg_process_fn)(void* handle, uint32_t startSlot,
                                            zvivs_sdk_metabuf_list_t* list, void* ctx);
typedef int32_t (*zvivs_sdk_alg_post_fn)(zvivs_sdk_metabuf_list_t* list);
typedef int32_t (*zvivs_sdk_alg_control_fn)(void* handle, void* prm);
typedef int32_t (*zvivs_sdk_alg_create_fn)(void** handle, void* createInfo);
typedef int32_t (*zvivs_sdk_alg_delete_fn)(void* handle);
typedef int32_t (*zvivs_sdk_alg_flush_fn)(void* handle, zvivs_sdk_metabuf_list_t* list, void* ctx);
typedef int32_t (*zvivs_sdk_alg_debug_fn)(void* handle);

typedef struct {
    uint32_t algId;
    char name[ZVIVS_SDK_ALG_NAME_LEN];
    uint32_t resCount; /* result slots filled in every buffer */
    zvivs_sdk_alg_init_fn Init;
    zvivs_sdk_alg_process_fn Process;
    zvivs_sdk_alg_post_fn PostProcess; /* optional */
    zvivs_sdk_alg_control_fn Control;  /* optional */
    zvivs_sdk_alg_create_fn Create;
    zvivs_sdk_alg_delete_fn Delete;
    zvivs_sdk_alg_flush_fn Flush; /* optional; required by per-handle flushing synchronous links */
    zvivs_sdk_alg_init_fn DeInit;
    zvivs_sdk_alg_debug_fn Debug; /* optional */
} zvivs_sdk_alg_desc_t;

/* Clone(link, src, out[0] = clone, mode): mode 0 every element of the clone is borrowed; mode 1
 * the clone takes over the elements of type 1 and 13 (cleared in src), the rest borrowed. */
typedef int32_t (*zvivs_sdk_metabuf_clone_fn)(void* link, zvivs_sdk_metabuf_t* src,
                                              zvivs_sdk_metabuf_t** out, uint32_t mode);
/* Gives a clone back to the link (its owned elements are released there). */
typedef int32_t (*zvivs_sdk_metabuf_free_fn)(void* link, zvivs_sdk_metabuf_t* buf);

/* Context of synchronous Process and of Flush calls. */
typedef struct {
    void* link;
    zvivs_sdk_metabuf_clone_fn Clone;
    zvivs_sdk_metabuf_free_fn Release;
} zvivs_sdk_alg_ctx_t;

#ifdef __cplusplus
}
#endif

#endif
