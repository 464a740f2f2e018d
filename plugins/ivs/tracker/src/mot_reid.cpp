// Re-identification features: the "mot_reid_ped" network run in batches over object crops, the
// feature model around it, and the tracker's model that attaches L2-normalised features to the
// frame's people, faces and non-motor vehicles.
#include "plugins/ivs/tracker/src/mot_reid.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {

// Number of floats reserved for one object's feature. The slots array is allocated with this
// stride, and ZV_DL_CNNProcess uses the same number to cut longer outputs.
constexpr int32_t kFeatureSlot = 512;

// The feature model. The three record arrays have max_items entries each, and entry i of results
// writes its feature into the i-th slot. All of it is reused by each call, so features handed out
// earlier are overwritten by the next ZV_REID_Process.
struct zv_reid_t {
    ZVIVS_SDK_Utils_MemHndl mem;
    zv_nnx_cnn_t* cnn;
    int32_t max_items;
    reid_feature_t* features;
    int32_t feature_count;
    reid_request_t* requests;
    reid_result_t* results;
    float* slots;
};

namespace {

// Gives a tracked CPU memory handle, or null on failure. The network and the feature model each
// hold one of their own, so either can be torn down by itself.
ZVIVS_SDK_Utils_MemHndl makeMem(const char* name) {
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.track = 1;
    std::snprintf(cfg.name, sizeof(cfg.name), "%s", name);
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    ZVIVS_SDK_Utils_MemHndl m = nullptr;
    if (ZVIVS_SDK_Utils_Mem_Create(&m, &cfg) != 0) return nullptr;
    return m;
}

// The face-quality network's release: each step reports its failure and ends the release there.
int32_t destroyQafNet(zv_nnx_cnn_t* c) {
    // The order is the reverse of creation: the engine was built from the graph and the context,
    // so it goes before them. Each handle is cleared once destroyed, which lets a repeated call
    // skip the finished steps.
    int32_t rc;
    if (c->engine) {
        if ((rc = ZVOP_NNX_Engine_Destroy(c->engine)) != 0) {
            MOT_LOGE("ZVOP_NNX_Engine_Destroy failed(ret=%d)\n", rc);
            return rc;
        }
        c->engine = nullptr;
    }
    if (c->graph) {
        if ((rc = ZVOP_NNX_Graph_Destroy(c->graph)) != 0) {
            MOT_LOGE("ZVOP_NNX_Graph_Destroy failed(ret=%d)\n", rc);
            return rc;
        }
        c->graph = nullptr;
    }
    if (c->ctx) {
        if ((rc = ZVOP_NNX_Ctx_Destroy(c->ctx)) != 0) {
            MOT_LOGE("ZVOP_NNX_Ctx_Destroy failed(ret=%d)\n", rc);
            return rc;
        }
        c->ctx = nullptr;
    }
    // Addresses of the two fields are collected, not their values, so that the loop can clear the
    // field after freeing its array.
    const char*** names[2] = {&c->in_names, &c->out_names};
    for (const char*** n : names) {
        if (!*n) continue;
        if ((rc = ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, static_cast<void*>(*n))) != 0) {
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu failed(ret=%d)\n", rc);
            return rc;
        }
        *n = nullptr;
    }
    return 0;
}

// Also cleans up after a createNet that stopped halfway, hence the test of each handle. Outside
// the face-quality network it goes on past failures; an engine, graph or context that could not be
// destroyed keeps its handle.
void destroyNet(zv_nnx_cnn_t* c) {
    if (c->qaf) {
        destroyQafNet(c);
        return;
    }
    if (c->engine && ZVOP_NNX_Engine_Destroy(c->engine) == 0) c->engine = nullptr;
    if (c->graph && ZVOP_NNX_Graph_Destroy(c->graph) == 0) c->graph = nullptr;
    if (c->ctx && ZVOP_NNX_Ctx_Destroy(c->ctx) == 0) c->ctx = nullptr;
    if (c->in_names) {
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, static_cast<void*>(c->in_names)) != 0)
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu destroy_net itNames failed!\n");
        c->in_names = nullptr;
    }
    if (c->out_names) {
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, static_cast<void*>(c->out_names)) != 0)
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu destroy_net otNames failed!\n");
        c->out_names = nullptr;
    }
}

// Resolves the model file, then builds context, graph and engine, collects the blob names and
// binds the output matrix. It releases nothing when it fails: whatever was created stays in c, and
// the caller must pass c to destroyNet.
int32_t createNet(zv_nnx_cnn_t* c, const zv_nnx_cnn_prm_t* p) {
    // The feature model leaves the name and both nodes null and gets these defaults; the
    // face-quality filter supplies its own.
    const char* name = p->model_name ? p->model_name : "mot_reid_ped";
    const char* dir = p->model_dir ? p->model_dir : "";
    const int32_t found = ZVOP_NNX_Utils_GetModelPath(
        dir, name, c->model_path, static_cast<int32_t>(sizeof(c->model_path)),
        static_cast<const zvivs_platform_config_t*>(p->platform));
    if (c->qaf)
        MOT_LOGI("QAF load model_dir:%s model_name:%s, model_path:%s\n", dir, name, c->model_path);
    if (found != 0) {
        if (c->qaf) MOT_LOGE("Get ModelPath failed!!!\n");
        MOT_LOGE("select_model failed!!!\n");
        return MOT_RET_FAIL;
    }
    if (c->qaf) {
        MOT_LOGI("choose model:%s\n", c->model_path);
    } else {
        MOT_LOGW("choose model:%s\n", c->model_path);
    }
    if (!p->model_key || !p->model_key[0]) {
        MOT_LOGE("nnx model key is empty!!!\n");
        return MOT_RET_FAIL;
    }
    c->input_node = p->input_node ? p->input_node : "data_preporcess";
    c->output_node = p->output_node ? p->output_node : "float_feature";
    zvivs_platform_config_t plat;
    // The pointer is untyped and is read in full here, so it must refer to a complete platform
    // record; ZV_NNX_CNN_Create has already refused a null one.
    std::memcpy(&plat, p->platform, sizeof(plat));
    if (ZVOP_NNX_Ctx_Create(&c->ctx, &plat) != 0) {
        MOT_LOGE("create context failed!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (ZVOP_NNX_Graph_Create(&c->graph, c->model_path, p->model_key) != 0) {
        MOT_LOGE("create graph failed!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    int32_t rc = ZVOP_NNX_Engine_Create(&c->engine, c->graph, c->ctx);
    if (rc != 0) {
        MOT_LOGE("create engine failed!ret=%d\n", rc);
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    // Called without an array the function reports the count; the second call then fills an array
    // of that size. A count of 0 is an error because the processing code feeds in_names[0] without
    // a further test.
    if (ZVOP_NNX_Graph_GetInputBlobNames(c->graph, nullptr, &c->in_num) != 0 || c->in_num == 0) {
        MOT_LOGE("Get input blob num failed\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    c->in_names =
        static_cast<const char**>(ZVIVS_SDK_Utils_Mem_CallocCpu(c->mem, sizeof(char*) * c->in_num));
    if (!c->in_names) {
        MOT_LOGE("Alloc mem for itName failed\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (ZVOP_NNX_Graph_GetInputBlobNames(c->graph, c->in_names, &c->in_num) != 0) {
        MOT_LOGE("Get input blob name failed\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    // The same two-step query for the outputs. At least one is needed, since out_names[0] is bound
    // below.
    if (ZVOP_NNX_Graph_GetOutputBlobNames(c->graph, nullptr, &c->out_num) != 0 || c->out_num == 0) {
        MOT_LOGE(c->qaf ? "Get output blob num failed\n" : "Get input blob num failed\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    c->out_names = static_cast<const char**>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(c->mem, sizeof(char*) * c->out_num));
    if (!c->out_names) {
        MOT_LOGE(c->qaf ? "Alloc mem for itName failed\n" : "Alloc mem for otNames failed\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (ZVOP_NNX_Graph_GetOutputBlobNames(c->graph, c->out_names, &c->out_num) != 0) {
        MOT_LOGE("Get output blob name failed\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    c->batch = ZVOP_NNX_Engine_GetBatchSize(c->engine);
    if (c->qaf && c->batch <= 0) {
        MOT_LOGE("Get batch_size failed\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    // A size of 0 or less becomes 1, so the batch loops always advance and the image array has at
    // least one slot.
    if (c->batch < 1) c->batch = 1;
    int32_t type = 0;
    // The face-quality network binds the result of every output blob in turn; the last stays.
    const uint32_t bound = c->qaf ? c->out_num : 1;
    for (uint32_t i = 0; i < bound; ++i) {
        rc = ZVOP_NNX_Engine_GetResult(c->engine, c->out_names[i], &type, &c->output);
        if (rc != 0 || !c->output) {
            MOT_LOGE("Get result failed(ret=%d) \n", rc);
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
    }
    ZVOP_Matrix_Read(c->output);
    return 0;
}

}  // namespace

// Owns the network wrapper and its memory handle. Whatever createNet returns, the caller sees a
// failure as MOT_RET_FAIL and its pointer unwritten; null arguments alone give the invalid-handle
// code.
int32_t ZV_NNX_CNN_Create(zv_nnx_cnn_t** out, const zv_nnx_cnn_prm_t* p) {
    if (!out || !p) {
        MOT_LOGE("[ZV_NNX_CNN]: input param ppHandle(%p) or pParam(%p)is null!\n",
                 static_cast<void*>(out), static_cast<const void*>(p));
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (!p->platform) {
        MOT_LOGE("[ZV_NNX_CNN]: zv_nnx Create param platform_config is NULL!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    ZVIVS_SDK_Utils_MemHndl mem = makeMem("MOT_NNCAPI");
    if (!mem) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_Create failed\n");
        return MOT_RET_FAIL;
    }
    auto* c = static_cast<zv_nnx_cnn_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, sizeof(zv_nnx_cnn_t)));
    if (!c) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_CallocCpu alloc %d bytes failed\n",
                 static_cast<int32_t>(sizeof(zv_nnx_cnn_t)));
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return MOT_RET_FAIL;
    }
    // Must be set before createNet, which allocates the name arrays from it.
    c->mem = mem;
    c->max_items = p->max_items;
    c->model_key = p->model_key;
    c->qaf = p->qaf;
    int32_t rc = createNet(c, p);
    if (rc == ZVIVS_ALG_RET_ERROR_INVALID_HANDLE) MOT_LOGE("create net failed!!!\n");
    if (rc == 0) {
        // One slot per batch position, so this has to wait until createNet has learned the batch
        // size. The slots start out null and are filled by the processing calls.
        c->images = static_cast<zvop_image_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(
            mem, sizeof(zvop_image_t) * static_cast<size_t>(c->batch)));
        if (!c->images) {
            const size_t bytes = sizeof(zvop_image_t) * static_cast<size_t>(c->batch);
            if (c->qaf) {
                MOT_LOGE("ZVIVS_SDK_Utils_Mem_CallocCpu alloc %ld bytes for sync_image failed\n",
                         static_cast<long>(bytes));
            } else {
                MOT_LOGE("ZVIVS_SDK_Utils_Mem_CallocCpu alloc %d bytes for sync_image failed\n",
                         static_cast<int32_t>(bytes));
            }
            rc = MOT_RET_FAIL;
        }
    }
    // The image array is the last allocation that can fail, so it is null here and only the
    // network parts need undoing. The wrapper is freed before the memory handle it came from.
    if (rc != 0) {
        destroyNet(c);
        // The quality filter reports its own creation failure.
        if (!c->qaf) MOT_LOGE("create_cnn_engine failed, ret_code is %d\n", MOT_RET_FAIL);
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, c);
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return MOT_RET_FAIL;
    }
    *out = c;
    return 0;
}

// Turns requests into normalised features, one result per request and in the same order. The
// caller provides the result records, each with a feature pointer to room for kFeatureSlot floats.
// An error can come after some results have been written, so they count only when 0 is returned.
int32_t ZV_DL_CNNProcess(zv_nnx_cnn_t* c, const reid_request_list_t* in, reid_result_list_t* out) {
    if (!c || !in || !out) {
        MOT_LOGE("[ZV_DL_CNN]: input param pHandle(%p) or in(%p) or out(%p) is null!\n",
                 static_cast<void*>(c), static_cast<const void*>(in), static_cast<void*>(out));
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    // Returns before out->count is touched, so a caller with an empty list must have set that
    // count itself, as ZV_REID_Process does.
    if (in->count < 1) return 0;
    if (!c->images || !in->items || !out->items) {
        MOT_LOGE("input param is null!p_nnx_model:%p sync_image:%p, output:%p, handle:%p\n",
                 static_cast<void*>(c->engine), static_cast<void*>(c->images),
                 static_cast<void*>(out->items), static_cast<void*>(c));
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    // Requests beyond max_items are dropped without an error; with a limit of 8, a list of 11
    // gives 8 results.
    const int32_t n = in->count < c->max_items ? in->count : c->max_items;
    out->count = 0;
    for (int32_t start = 0; start < n; start += c->batch) {
        const int32_t m = n - start < c->batch ? n - start : c->batch;
        for (int32_t j = 0; j < m; ++j) {
            const reid_request_t& r = in->items[start + j];
            zvivs_pic_t pic;
            if (!r.image) {
                MOT_LOGE("input param is null!image_v2:%p, image:%p\n", r.image,
                         static_cast<void*>(&pic));
                return MOT_RET_FAIL;
            }
            if (MOT_Utils_PicV2ToImage(r.image, &pic) != 0) return MOT_RET_FAIL;
            // The slot may still hold the image of an earlier batch or call. It is destroyed and
            // cleared first, so that a failed creation leaves an empty slot and not a dead handle.
            if (c->images[j]) {
                ZVOP_Image_Destroy(c->images[j]);
                c->images[j] = nullptr;
            }
            int32_t rc = ZVOP_Image_SmartCreate_FromZVivsPicImg(&c->images[j], &pic, 32);
            if (rc != 0) {
                MOT_LOGE("[ZV_NNX_CNN]create input image error!ret=%d\n", rc);
                return rc;
            }
            ZVOP_Rect_t rout{{0, 0}, {0, 0}};
            // The crop region is what the preprocessing node makes of the request's rectangle; the
            // request itself stays unchanged.
            rc = AlignRectForNode(c->engine, c->input_node, &c->images[j], r.rect, &rout);
            if (rc != 0) {
                MOT_LOGE(
                    "[ZV_NNX_CNN]zvivsRectToZvop failed!image:%dx%d, cs:%d, rect:%d_%d_%d_%d\n",
                    pic.image_info.width, pic.image_info.height,
                    static_cast<int32_t>(pic.image_info.color_space), r.rect[0], r.rect[1],
                    r.rect[2], r.rect[3]);
                return rc;
            }
            const int32_t roi[4] = {rout.ul.x, rout.ul.y, rout.lr.x, rout.lr.y};
            rc = ZVOP_Image_SetROI(c->images[j], roi);
            if (rc != 0) {
                MOT_LOGE("[od]ZVOP_Image_SetROI failed!ret=%d\n", rc);
                return rc;
            }
        }
        // The last batch may be short. Only its m images are passed, as the slots behind them can
        // still hold older ones.
        int32_t rc = ZVOP_NNX_Engine_SetInputImg(c->engine, c->in_names[0], c->images, m);
        if (rc != 0) {
            MOT_LOGE("ZVOP_NNX_Engine_SetInputImg error!ret=%d\n", rc);
            return rc;
        }
        rc = ZVOP_NNX_Engine_Run(c->engine);
        if (rc != 0) {
            MOT_LOGE("ZVOP_NNX_Engine_Run error!ret=%d\n", rc);
            return rc;
        }
        ZVOP_Matrix_Read(c->output);
        const int32_t dims = ZVOP_Matrix_Ndims(c->output);
        // Dimensions that the output lacks count as 1. A matrix of batch by 256 gives C 256, H 1,
        // W 1 and length 256; batch by 128 by 2 by 1 also gives 256.
        const int32_t C = dims > 1 ? ZVOP_Matrix_Size(c->output, 1) : 1;
        const int32_t H = dims > 2 ? ZVOP_Matrix_Size(c->output, 2) : 1;
        const int32_t W = dims > 3 ? ZVOP_Matrix_Size(c->output, 3) : 1;
        const int32_t L = C * H * W;
        for (int32_t j = 0; j < m; ++j) {
            // Row j belongs to request start + j, because the images were filled in that order.
            int32_t at[4] = {j, 0, 0, 0};
            if (!ZVOP_Matrix_Ptr2(c->output, at)) {
                MOT_LOGE("get_nnx_model_output error!ret=%d\n", MOT_RET_FAIL);
                return MOT_RET_FAIL;
            }
            // Cannot trigger while n is held to max_items above; it guards the result array should
            // that limit change.
            if (out->count >= c->max_items) continue;
            reid_result_t& res = out->items[out->count];
            res.size = static_cast<int32_t>(sizeof(reid_result_t));
            res.h = H;
            res.w = W;
            res.c = C;
            res.length = L;
            // Longer features than a slot are cut to the slot; the length says what was kept.
            const int32_t keep = L < kFeatureSlot ? L : kFeatureSlot;
            // An output with no values leaves the feature memory as it was and reports a length of
            // 0.
            if (keep > 0) {
                double sum = 0.0;
                int32_t k = 0;
                // Flattens channel by channel, then by row and column. The limit is tested in the
                // innermost loop only; once keep values are stored, the outer loops run out
                // without adding more.
                for (int32_t cc = 0; cc < C; ++cc)
                    for (int32_t hh = 0; hh < H; ++hh)
                        for (int32_t ww = 0; ww < W && k < keep; ++ww, ++k) {
                            // The address is asked for element by element, so gaps between rows or
                            // channels of the matrix do not matter.
                            int32_t idx[4] = {j, cc, hh, ww};
                            const float v =
                                *static_cast<const float*>(ZVOP_Matrix_Ptr2(c->output, idx));
                            res.feature[k] = v;
                            sum += double(v) * v;
                        }
                // The norm covers just the values that were kept, so a feature cut to its slot
                // still has length one. Values 3 and 4 give a norm of 5 and become 0.6 and 0.8; an
                // all-zero feature stays zero instead of being divided by zero.
                const double norm = std::sqrt(sum);
                for (int32_t i = 0; i < keep; ++i)
                    res.feature[i] = norm > 0 ? static_cast<float>(res.feature[i] / norm) : 0.0f;
                res.length = keep;
            }
            // Carries the caller's own number through, which is how a result is matched to its
            // detection.
            res.index = in->items[start + j].index;
            ++out->count;
        }
    }
    return 0;
}

// The face-quality network's release: the image slots, their array, then the network; the first
// failing step ends it with -2 or its code, and the wrapper is then kept.
static int32_t releaseQaf(zv_nnx_cnn_t* c) {
    if (c->images) {
        for (int32_t i = 0; i < c->batch; ++i) {
            // A slot is empty if no batch ever reached it or if an earlier, failed release already
            // destroyed its image.
            if (!c->images[i]) continue;
            if (ZVOP_Image_Destroy(c->images[i]) != 0) {
                MOT_LOGE("[QAF]ZVOP_Image_Destroy failed\n");
                return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
            }
            c->images[i] = nullptr;
        }
        const int32_t rc = ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, static_cast<void*>(c->images));
        if (rc != 0) {
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu failed(ret=%d)\n", rc);
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        // With the array cleared, a repeated release goes straight on to the network.
        c->images = nullptr;
    }
    const int32_t rc = destroyQafNet(c);
    if (rc != 0) return rc;
    // The handle is stored inside the block about to be freed, so it is copied out first.
    ZVIVS_SDK_Utils_MemHndl mem = c->mem;
    ZVIVS_SDK_Utils_Mem_FreeCpu(mem, c);
    ZVIVS_SDK_Utils_Mem_Delete(mem);
    return 0;
}

// The two kinds differ in what an error means for the caller. For the face-quality network a
// failing step leaves the wrapper alive; for the others the release runs to its end, so the
// wrapper is gone even when a code other than 0 comes back.
int32_t ZV_NNX_CNN_Release(zv_nnx_cnn_t* c) {
    if (!c) {
        MOT_LOGE("[OC]: input param ppHandle(%p) null!\n", static_cast<void*>(c));
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    int32_t rc = 0;
    if (c->qaf) return releaseQaf(c);
    if (c->images) {
        for (int32_t i = 0; i < c->batch; ++i)
            if (c->images[i] && ZVOP_Image_Destroy(c->images[i]) != 0) {
                MOT_LOGE("[ZV_NNX_CNN]ZVOP_Image_Destroy failed\n");
                MOT_LOGE("cnn_handle release failed!\n");
                rc = ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
            }
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, static_cast<void*>(c->images)) != 0) {
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu sync_image failed!\n");
            MOT_LOGE("cnn_handle release failed!\n");
            rc = ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
    }
    // Must precede the freeing of c, which holds the engine, graph and context handles as well as
    // the name arrays.
    destroyNet(c);
    ZVIVS_SDK_Utils_MemHndl mem = c->mem;
    ZVIVS_SDK_Utils_Mem_FreeCpu(mem, c);
    ZVIVS_SDK_Utils_Mem_Delete(mem);
    return rc;
}

// Allocates the arrays first and loads the network last. max_items must be at least 1, and it
// sizes the arrays as well as the network's own limit.
int32_t ZV_REID_Create(zv_reid_t** out, const zv_reid_create_t* p) {
    if (!out || !p || p->max_items < 1) return MOT_RET_FAIL;
    ZVIVS_SDK_Utils_MemHndl mem = makeMem("MOT_FEATURE_REID");
    if (!mem) return MOT_RET_FAIL;
    auto* m = static_cast<zv_reid_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, sizeof(zv_reid_t)));
    if (!m) {
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return MOT_RET_FAIL;
    }
    m->mem = mem;
    m->max_items = p->max_items;
    const size_t n = static_cast<size_t>(p->max_items);
    m->features = static_cast<reid_feature_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(mem, n * sizeof(reid_feature_t)));
    m->requests = static_cast<reid_request_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(mem, n * sizeof(reid_request_t)));
    m->results =
        static_cast<reid_result_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, n * sizeof(reid_result_t)));
    m->slots =
        static_cast<float*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, n * kFeatureSlot * sizeof(float)));
    zv_nnx_cnn_prm_t cp;
    // The model name, the node names and the qaf flag stay zero, which selects the defaults of
    // createNet and the lenient release.
    std::memset(&cp, 0, sizeof(cp));
    cp.size = static_cast<int32_t>(sizeof(cp));
    cp.max_items = p->max_items;
    cp.model_dir = p->model_dir;
    cp.model_key = p->model_key;
    cp.platform = p->platform;
    // The tests run from left to right, so the network is not loaded when an array is missing.
    // ZV_REID_Delete accepts the half-built model, skipping null members.
    if (!m->features || !m->requests || !m->results || !m->slots ||
        ZV_NNX_CNN_Create(&m->cnn, &cp) != 0) {
        m->cnn = nullptr;
        ZV_REID_Delete(m);
        return MOT_RET_FAIL;
    }
    // Each result gets its own stretch of the common block: results[2].feature starts at float
    // 1024.
    for (size_t i = 0; i < n; ++i) m->results[i].feature = m->slots + i * kFeatureSlot;
    *out = m;
    return 0;
}

// Runs the requests and lends the results to the caller. The list and the features behind it are
// the model's own memory, valid until the next call or the delete, and must not be freed.
int32_t ZV_REID_Process(zv_reid_t* m, const reid_request_list_t* in, reid_feature_list_t* out) {
    if (!m || !in || !out) return MOT_RET_FAIL;
    if (!m->cnn) return MOT_RET_FAIL;
    // Holds the count between 0 and max_items: with room for 8, a count of -1 becomes 0, 5 stays 5
    // and 20 becomes 8.
    const int32_t n = in->count < m->max_items ? (in->count > 0 ? in->count : 0) : m->max_items;
    if (n > 0 && in->items)
        std::memcpy(m->requests, in->items, static_cast<size_t>(n) * sizeof(reid_request_t));
    reid_request_list_t req{m->requests, n};
    // The count must start at 0, because ZV_DL_CNNProcess leaves it alone for an empty list and it
    // is used right below.
    reid_result_list_t res{0, m->results};
    const int32_t rc = ZV_DL_CNNProcess(m->cnn, &req, &res);
    if (rc != 0) {
        MOT_LOGE("ZV_DL_CNNProcess Failed!\n");
        return rc;
    }
    // The network's results carry the index but not the object pointer. Pairing by position works
    // because each request gives one result in request order; a change that skipped requests would
    // attach features to the wrong objects.
    for (int32_t j = 0; j < res.count; ++j) {
        m->features[j].index = res.items[j].index;
        m->features[j].feature = res.items[j].feature;
        m->features[j].length = res.items[j].length;
        m->features[j].object = m->requests[j].object;
    }
    m->feature_count = res.count;
    out->count = res.count;
    out->items = m->features;
    return 0;
}

// Frees the arrays, the network and then the model itself. The result is that of the network's
// release, and the model is gone whatever it says.
int32_t ZV_REID_Delete(zv_reid_t* m) {
    if (!m) return MOT_RET_FAIL;
    ZVIVS_SDK_Utils_MemHndl mem = m->mem;
    for (void* p : {static_cast<void*>(m->slots), static_cast<void*>(m->results),
                    static_cast<void*>(m->requests), static_cast<void*>(m->features)})
        if (p) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, p);
    const int32_t rc = m->cnn ? ZV_NNX_CNN_Release(m->cnn) : 0;
    ZVIVS_SDK_Utils_Mem_FreeCpu(mem, m);
    ZVIVS_SDK_Utils_Mem_Delete(mem);
    return rc;
}

// Cosine similarity moved from the range -1 to 1 into 0 to 1: the same direction gives about 1,
// unrelated features 0.5, opposite ones about 0. A result of -1 lies outside that range and marks
// a missing feature, an unknown mode or unequal lengths.
float ZV_REID_FeatureSimilarity(const float* a, int32_t la, const float* b, int32_t lb,
                                int32_t mode) {
    if (!a || !b) return -1.0f;
    if (mode != 1) {
        MOT_LOGE("now unsupport the ohter feature compare mode!!!\n");
        return -1.0f;
    }
    if (la != lb) return -1.0f;
    // Two empty features count as neither alike nor different.
    if (la < 1) return 0.5f;
    float dot = 0.0f, A = 0.0f, B = 0.0f;
    for (int32_t i = 0; i < la; ++i) {
        dot = std::fmaf(a[i], b[i], dot);
        A = std::fmaf(a[i], a[i], A);
        B = std::fmaf(b[i], b[i], B);
    }
    // The small term keeps an all-zero feature from dividing by zero; the result is then 0.5. For
    // 1,0 against 0.6,0.8 the dot product is 0.6 and both squared norms are 1, which gives about
    // 0.8. Inputs need not be normalised.
    const double s = (double(dot) / (std::sqrt(double(A) * double(B)) + 0.000001) + 1.0) * 0.5;
    return static_cast<float>(s);
}

// Takes a single length for both features, so the caller must make sure beforehand that they are
// equally long.
float FeatureCompare(const float* a, const float* b, int32_t length) {
    if (!a || !b) {
        MOT_LOGE("Invalid Input Params NULL == obja || NULL == objb (%f)\n", -1.0);
        return -1.0f;
    }
    return ZV_REID_FeatureSimilarity(a, length, b, length, 1);
}

// The fixed 256 bytes hold the model's own record and the requests that the creation's floor of
// eight adds over the environment's floor of five objects.
static_assert(sizeof(dec_reid_t) <= 128, "the model record and three requests fit in 256 bytes");
static_assert(sizeof(reid_request_t) == 32, "a request is counted as 32 bytes");
// Tells how much pool memory Model_REIDCreate needs, so the two must change together. The index
// array takes 4 bytes per detection, the requests 32 bytes per object, counted by the larger of
// the two limits. With 100 detections and 64 tracks that is 400 + 3200 + 256 = 3856 bytes before
// alignment.
uint32_t Model_REIDCalcMem(const mot_enviro_t* env) {
    const int32_t d = env->max_det_obj_num, t = env->max_trk_obj_num;
    return align64(4ull * static_cast<uint64_t>(d)) + align64(uint64_t(d > t ? d : t) * 32u) + 256;
}

// Null is returned both when the feature is switched off and when the pool runs out. The record,
// index and requests come from the environment's pool, while the feature model has memory of its
// own.
dec_reid_t* Model_REIDCreate(mot_enviro_t* env) {
    if (!env || !env->enable_reid) return nullptr;
    MOT_MemPool* pool = &env->env_pool;
    static const char kTag[] = "Model_REIDCreate";
    auto* r = static_cast<dec_reid_t*>(MOT_ALLOC(pool, sizeof(dec_reid_t), kTag));
    if (!r) return nullptr;
    std::memset(r, 0, sizeof(*r));
    r->env = env;
    // At least eight requests are provided for: 5 becomes 8, 20 stays 20. ProcODInput still
    // applies the environment's own number as its limit.
    r->max_num = env->max_reid_num > 8 ? env->max_reid_num : 8;
    r->create.size = 40;
    r->create.platform = env->has_platform ? env->platform_cfg : nullptr;
    r->create.model_dir = env->model_path;
    r->create.max_items = r->max_num;
    r->create.model_key = env->model_key;
    // A model that cannot be loaded does not fail the creation. The record stays usable with a
    // null model, and ZV_REID_Process then answers each call with MOT_RET_FAIL.
    if (ZV_REID_Create(&r->model, &r->create) != 0) {
        std::printf("ZV_REID_Create error!\n");
        r->model = nullptr;
    }
    r->index = static_cast<int32_t*>(MOT_ALLOC(
        pool, 4ull * static_cast<uint64_t>(env->max_det_obj_num > 0 ? env->max_det_obj_num : 1),
        kTag));
    r->requests.items = static_cast<reid_request_t*>(
        MOT_ALLOC(pool, uint64_t(r->max_num) * sizeof(reid_request_t), kTag));
    if (!r->index || !r->requests.items) {
        // Only the model is deleted here; the blocks already taken from the pool are not returned
        // by this function.
        if (r->model) ZV_REID_Delete(r->model);
        return nullptr;
    }
    // ProcODInput runs the network through FeatProcess, so a replacement must have the same
    // signature and the same lending of results.
    r->FeatProcess = ZV_REID_Process;
    r->ProcODInput = ProcODInput;
    r->FeatureCompare = FeatureCompare;
    return r;
}

// Deletes the model and clears the record and the caller's pointer, even if the delete reports an
// error. The pool blocks themselves are not freed here. A second call finds null and returns 0.
int32_t Model_REIDRelease(dec_reid_t** pr) {
    if (!pr || !*pr) return 0;
    dec_reid_t* r = *pr;
    int32_t rc = 0;
    if (r->model) {
        rc = ZV_REID_Delete(r->model);
        if (rc != 0) std::printf("ZV_REID_Delete error ret:%d!\n", rc);
    }
    std::memset(r, 0, sizeof(*r));
    *pr = nullptr;
    return rc;
}

// Picks the largest eligible detections of a frame, runs them through the network and attaches the
// features to the detections themselves. Detections that are not picked are left untouched, so
// their feature fields must already be in order when the call is made.
int32_t ProcODInput(dec_reid_t* r, const void* image, int32_t num, mot_det_t* dets) {
    if (!r || (num > 0 && !dets)) {
        MOT_LOGE("Invalid Input Prm %p == dec_reid || %p == od_input \n", static_cast<void*>(r),
                 static_cast<void*>(dets));
        return MOT_RET_FAIL;
    }
    if (!r->env->enable_reid || num <= 0) return 0;
    // The index array has one place per max_det_obj_num, so detections beyond that are ignored
    // before the sort writes to it.
    if (num > r->env->max_det_obj_num) num = r->env->max_det_obj_num;
    auto area = [&](int32_t i) {
        const int16_t* q = dets[i].rect;
        // The product is formed in 32 bits because it outgrows the 16-bit coordinates quickly: 400
        // by 300 is already 120000.
        return int32_t(q[2] - q[0]) * int32_t(q[3] - q[1]);
    };
    for (int32_t i = 0; i < num; ++i) r->index[i] = i;
    // Bubble sort, largest area first, over the indices so that the detections stay in place.
    // Areas 20, 50 and 30 end as index order 1, 2, 0. The strict comparison keeps equal areas in
    // their original order, and also guarantees that the passes come to an end.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = num - 1; i > 0; --i)
            if (area(r->index[i - 1]) < area(r->index[i])) {
                const int32_t t = r->index[i];
                r->index[i] = r->index[i - 1];
                r->index[i - 1] = t;
                swapped = true;
            }
    }
    r->requests.count = 0;
    // The smaller number wins: with max_reid_num 5 the array has room for 8, but 5 requests are
    // made. Since the order is by area, the smallest objects go without a feature.
    const int32_t limit = r->max_num < r->env->max_reid_num ? r->max_num : r->env->max_reid_num;
    for (int32_t k = 0; k < num && r->requests.count < limit; ++k) {
        mot_det_t* d = &dets[r->index[k]];
        // Detections skipped here and below do not use up a request, so smaller eligible ones move
        // up.
        if (!d->valid) continue;
        const bool eligible = d->type == 6 || d->type == 3 ||
                              (d->type == 1 && (d->sub_type == 0 || d->sub_type == 5));
        if (!eligible) continue;
        reid_request_t& q = r->requests.items[r->requests.count++];
        q.image = image;
        std::memcpy(q.rect, d->rect, sizeof(q.rect));
        // The position in dets, not the rank after sorting, so that it still means something to
        // the caller.
        q.index = r->index[k];
        // The pointer comes back with the feature and is written through below; dets must not move
        // in between.
        q.object = d;
    }
    reid_feature_list_t feats{0, nullptr};
    // Also called when nothing was eligible. That gives an empty list and 0, but with a null model
    // it still returns an error.
    const int32_t rc = r->FeatProcess(r->model, &r->requests, &feats);
    MOT_LOGI("ZV_REID_Process reid_input_num:%d, reid_output_num:%d\n", r->requests.count,
             feats.count);
    if (rc != 0) {
        MOT_LOGE("ZV_REID_Process Error ret %d\n", rc);
        return rc;
    }
    for (int32_t j = 0; j < feats.count; ++j) {
        auto* d = static_cast<mot_det_t*>(feats.items[j].object);
        if (!d) continue;
        // The length is recorded even when the feature turns out too long to be attached, so
        // has_feature and not the length tells whether there is one.
        d->feature_length = feats.items[j].length;
        if (feats.items[j].length <= MOT_OBJ_FEATURE_LENGTH) {
            d->has_feature = 1;
            // Only the pointer is stored. It leads into the model's slots, which the next run
            // overwrites, so a feature needed beyond this frame has to be copied.
            d->feature = feats.items[j].feature;
        } else {
            MOT_LOGE("the feat len %d is longer than predefined MOT_OBJ_FEATURE_LENGTH %d\n",
                     feats.items[j].length, MOT_OBJ_FEATURE_LENGTH);
        }
    }
    return 0;
}

// Asks the preprocessing node to fit a rectangle to what it can process. Both networks call it
// just before setting the region of interest, and on failure they give up the batch.
int32_t AlignRectForNode(zvop_engine_t engine, const char* node, zvop_image_t* image,
                         const int16_t* rect, ZVOP_Rect_t* out) {
    ZVOP_Rect_t in{{rect[0], rect[1]}, {rect[2], rect[3]}};
    // Holds pointers to the local input rectangle and the caller's result, which are both in scope
    // for the one call that uses them.
    zvop_nnx_align_rect_t a{1, 0, image, &in, out};
    const int32_t rc = ZVOP_NNX_Node_Control(engine, node, ZVOP_NNX_NODE_PREPROC_ALIGN_RECT, &a);
    if (rc != 0)
        MOT_LOGE("align rect[%hd_%hd_%hd_%hd] in image[%d_%d] failed\n", rect[0], rect[1], rect[2],
                 rect[3], ZVOP_Image_Width(*image), ZVOP_Image_Height(*image));
    return rc;
}

// Returns 1 if an area is left, 0 if the rectangle collapsed to a line or a point, and
// MOT_RET_FAIL for a null argument. The result is therefore compared with 1 and not tested for
// being nonzero. out is written in the case of 0 too.
int32_t ClipRectToImage(const int16_t* in, int16_t* out, const int32_t* size) {
    if (!in || !out || !size) {
        MOT_LOGE("func param is invalid!\n");
        return MOT_RET_FAIL;
    }
    const int32_t W = size[0], H = size[1];
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    out[0] = static_cast<int16_t>(clamp(in[0], 0, W - 1));
    out[1] = static_cast<int16_t>(clamp(in[1], 0, H - 1));
    // The far edges end at the last pixel as well. With a width of 1920, 1900 to 2000 becomes 1900
    // to 1919. A box wholly outside, 2000 to 2100, gives 1919 twice, and one from -50 to -10 gives
    // 0 twice; both are then reported as empty.
    out[2] = static_cast<int16_t>(in[2] < W ? (in[2] > 0 ? in[2] : 0) : (W - 1 > 0 ? W - 1 : 0));
    out[3] = static_cast<int16_t>(in[3] < H ? (in[3] > 0 ? in[3] : 0) : (H - 1 > 0 ? H - 1 : 0));
    return out[0] != out[2] && out[1] != out[3] ? 1 : 0;
}

}  // namespace zvmot
