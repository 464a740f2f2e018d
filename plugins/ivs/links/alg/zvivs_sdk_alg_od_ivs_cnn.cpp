// The detector link object "alg_od_cnn": batches of frames through the detector bridge, one
// detector handle per image type, and a type-61 result in every frame's meta buffer.
#include <cstdio>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_utils_arena.h"
#include "plugins/ivs/links/alg/zvivs_alg_inner.h"
#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"

using namespace zvivs_alg;

namespace {

// Groups the frames of a buffer list by picture image type, sends each group in batches through
// the detector handle of the current type, and attaches one result record to each frame of a
// batch. Result records come from a fixed array and circulate through a queue: taken when a batch
// is prepared, published in the frame's buffer, and put back by the release callback. Create needs
// module init to have run, since it uses the module's allocator and bridge table. The object mutex
// keeps the bridge's process call apart from control requests that delete or replace handles.
constexpr uint32_t kTypeFrame = 1, kTypeFrameRight = 46, kTypeRegion = 55, kTypeFrameV2 = 63,
                   kTypeCommon = 131;
constexpr uint32_t kTypeOd = 61;
// Sixteen arenas of initial size 38000 give 608000, the figure logged when the pool is created.
constexpr int32_t kArenaNum = 16, kArenaSize = 38000;

// The picture of another image type that stands for this one: its pointer at 424 of the picture
// (392 holds the plug-in's own extension record while a call runs).
const zvivs_pic_v2_t* picExtOf(const zvivs_pic_v2_t* pic) {
    const void* ext = nullptr;
    memcpy(&ext, reinterpret_cast<const uint8_t*>(pic) + 424, sizeof ext);
    return static_cast<const zvivs_pic_v2_t*>(ext);
}

// What the bridge wrote into a result record since the record was last cleared: its leading
// objects and feature layers. The rest of the record is zero still, but for the tail words the
// link itself rewrites every frame and the feature capacities.
struct Written {
    // Both counts are clamped to the record's capacity before they are stored, so clearResult uses
    // them as loop and memset bounds without checking again.
    int32_t objs;
    int32_t layers;
};

// One detector link object. It owns the result array, the parallel written array, the queue of
// idle records, the optional arena pool and the bridge handles. freeMem releases those; the mutex
// and the object's own memory are left to its caller.
struct OdObj {
    zvivs_od_result_t* results;
    ZVIVS_SDK_Osa_QueHndl que;
    // Starts at -1 and is passed by address to the calls that create or switch handles. It indexes
    // handles, so processExt checks its range first and Control turns back on -1.
    int32_t curImgType;
    void* handles[ZVIVS_SDK_IMAGE_TYPE_NUM];
    int32_t picExt;
    zvivs_od_ivs_cnn_create_t rec;
    zvivs_sdk_list_node_t node;
    ZVIVS_SDK_Osa_MutexHndl mutex;
    int32_t resultCount;
    ZVIVS_SDK_Utils_ArenaPoolHndl arenaPool;
    Written* written;  // per result record
};

// Shared by all link objects: the allocator, the bridge function table, the object list and the
// counters used in generated names.
Module g_module;

const char* objName(zvivs_sdk_list_node_t* n) {
    return ownerOf<OdObj>(n, offsetof(OdObj, node))->rec.name;
}

void* memCalloc(size_t size, const char* name) {
    return ZVIVS_SDK_Utils_Mem_CallocCpu_WithName(g_module.mem, size, name);
}

// Accepting null lets freeMem run on an object whose creation stopped halfway.
void memFree(void* p) {
    if (p) ZVIVS_SDK_Utils_Mem_FreeCpu(g_module.mem, p);
}

// The feature buffers the bridge gave a result record: they live until the record's release, so
// a record back in the queue holds no feature memory.
void freeFeatBuffers(zvivs_od_result_t* r) {
    // All layers are walked whatever feat_layer_nr says, so a buffer in an uncounted layer is
    // released too. Each pointer is nulled because freeMem walks the same records again when the
    // object goes away.
    for (int i = 0; i < kFeatLayers; ++i)
        for (int k = 0; k < 3; ++k) {
            memRelease(rdPtr(r->feat_layers[i], kFeatBuf[k]));
            wrPtr(r->feat_layers[i], kFeatBuf[k], nullptr);
        }
    // The capacities describe the buffers just released. Left in place, they would claim room
    // behind null pointers.
    memset(featCaps(r), 0, sizeof(int32_t) * kFeatLayers * 3);
}

// Clears a record for a new frame. Clearing only what was written: zeroing the whole 11.5 KB
// record cost more than the rest of the frame.
void clearResult(zvivs_od_result_t* r, const Written& w) {
    r->feat_layer_nr = 0;
    for (int32_t i = 0; i < w.layers; ++i) {
        uint8_t* layer = r->feat_layers[i];
        // The memset below wipes the whole layer, buffer pointers included, so the three pointers
        // are saved first and written back afterwards. Otherwise their memory could no longer be
        // released.
        void* bufs[3];
        for (int k = 0; k < 3; ++k) bufs[k] = rdPtr(layer, kFeatBuf[k]);
        memset(layer, 0, sizeof(r->feat_layers[i]));
        for (int k = 0; k < 3; ++k) wrPtr(layer, kFeatBuf[k], bufs[k]);
    }
    r->obj_nr = 0;
    // The count is the one from before filtering. If the bridge wrote 5 objects and the filter
    // kept 2, entries 2 to 4 still hold data, and all five are cleared here.
    memset(r->objs, 0, sizeof(r->objs[0]) * (size_t)w.objs);
    // Release returns any non-null arena to the pool, so a pointer from an earlier frame must not
    // survive into this one.
    r->arena = nullptr;
}

// Creates the queue with room for every record and then fills it, so at the start all records are
// idle. On an error the queue is left as it is, and Create calls freeMem to delete it.
int32_t featDataMalloc(OdObj* o) {
    char name[ZVIVS_SDK_NAME_LEN];
    snprintf(name, sizeof(name), "Alg_OD_IVS_CNN_Result_%d", g_module.serial + 1);
    int32_t rc = queCreate(&o->que, name, (uint32_t)o->resultCount);
    if (rc != 0) {
        ZVIVS_IDS_ERR("od ivs cnn create que failed for status:%d", rc);
        return rc;
    }
    for (int32_t i = 0; i < o->resultCount; ++i) {
        rc = ZVIVS_SDK_Osa_QuePut(o->que, &o->results[i], 0);
        if (rc != 0) {
            ZVIVS_IDS_ERR("ZVIVS_SDK_ALG_OD_IVS_CNN put resultQue failed for status:%d", rc);
            return rc;
        }
    }
    return 0;
}

// Releases what the object owns, skipping whatever is null, so it serves both Delete and the
// failure paths of Create. The mutex must not be held by another call at this point, as the
// handles are deleted without taking it.
int32_t freeMem(OdObj* o) {
    int32_t status = 0;
    if (o->que) {
        ZVIVS_IDS_ASSERT(ZVIVS_SDK_Osa_QueDelete(o->que) == 0);
        o->que = nullptr;
    }
    if (o->results) {
        // The feature buffers are reached through pointers stored in the records, so they must go
        // before the array itself.
        for (int32_t i = 0; i < o->resultCount; ++i) freeFeatBuffers(&o->results[i]);
        memFree(o->results);
        o->results = nullptr;
    }
    memFree(o->written);
    o->written = nullptr;
    if (o->arenaPool) {
        ZVIVS_SDK_Utils_ArenaPool_Destroy(o->arenaPool);
        o->arenaPool = nullptr;
    }
    for (int i = 0; i < ZVIVS_SDK_IMAGE_TYPE_NUM; ++i) {
        if (!o->handles[i]) continue;
        status = g_module.ops->Delete(o->handles[i]);
        if (status != 0) ZVIVS_IDS_ERR("delete od handle[%d] failed, status:%d\n", i, status);
        o->handles[i] = nullptr;
    }
    return status;
}

struct Frame {
    zvivs_sdk_metabuf_t* buf;
    int32_t type;
};

// The region filter of one picture: a type-55 record, or the algorithm-common record's region
// copy in the filter form.
struct PicRegion {
    const zvivs_sdk_region_filter_t* filter;
    // Two 32-bit words, 0 and 1, followed by the 128 bytes of the common record's region. The
    // filter pointer may point into this array, so the element has to stay in place until the
    // batch has been filtered.
    uint8_t wrapped[8 + 128];
};

int32_t processExt(OdObj* o, uint32_t slot, zvivs_sdk_metabuf_list_t* list);

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_Release(uint32_t type, void* data, void* owner);

int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_PrintObjName(void) {
    printObjNames(&g_module, objName);
    return 0;
}

int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_ModuleInit(void) {
    // Read before moduleInit runs, so that the allocator is created on the first call only. A
    // repeated call keeps the allocator that existing objects took their memory from.
    bool first = !g_module.inited;
    int32_t status = moduleInit(&g_module, "Module_Alg_OD_IVS_CNN", &OD_IVS_CNN_V1);
    if (first)
        ZVIVS_IDS_ASSERT(ZVIVS_SDK_Utils_CpuMem_Create(&g_module.mem, "od_cnn_allocator") == 0);
    return status;
}

int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_DeInit(void) {
    return moduleDeInit(&g_module, objName);
}

// Works on its own copy of the caller's record, which gets only the generated name written back.
// The output pointer is set at the very end, so a failed creation leaves it untouched.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_Create(void** out, void* record) {
    if (!out || !record || !g_module.inited) return ZVIVS_VDS_EFAIL;
    zvivs_od_ivs_cnn_create_t* r = static_cast<zvivs_od_ivs_cnn_create_t*>(record);
    OdObj* o = static_cast<OdObj*>(memCalloc(sizeof(OdObj), "od_cnn_handle"));
    if (!o) {
        ZVIVS_IDS_ERR("OD_CNN Obj memory malloc error!\n");
        return ZVIVS_VDS_EFAIL;
    }
    memcpy(&o->rec, r, sizeof(o->rec));
    o->curImgType = -1;
    // Together with the batch fallback below this sets the number of records: a channel_batch of 4
    // with pic_num 0 gives 4 * 16 = 64. That is also how many frames can hold a result at the same
    // time.
    int32_t pics = o->rec.pic_num > 0 ? o->rec.pic_num : 16;
    // A limit outside the valid range becomes the record's object capacity, so the bridge is not
    // given a limit larger than one result can hold.
    if (o->rec.max_det_num < 1 || o->rec.max_det_num > ZVIVS_OD_RESULT_OBJ_MAX)
        o->rec.max_det_num = ZVIVS_OD_RESULT_OBJ_MAX;
    int32_t batch = o->rec.channel_batch > 0 ? o->rec.channel_batch : 1;
    o->resultCount = batch * pics;
    o->results = static_cast<zvivs_od_result_t*>(
        memCalloc(sizeof(zvivs_od_result_t) * (size_t)o->resultCount, "od_cnn_results"));
    ZVIVS_IDS_ASSERT(o->results);
    o->written = static_cast<Written*>(
        memCalloc(sizeof(Written) * (size_t)o->resultCount, "od_cnn_written"));
    ZVIVS_IDS_ASSERT(o->written);
    char name[ZVIVS_SDK_NAME_LEN];
    snprintf(name, sizeof(name), "%s_%d", "Alg_OD_IVS_CNN_Mutex", g_module.serial + 1);
    ZVIVS_IDS_ASSERT(mutexCreate(&o->mutex, name) == 0);
    // The pool is optional. Without it the bridge gets a null pool in its input, and Release
    // leaves the arena step out.
    if (o->rec.arena) {
        ZVIVS_SDK_Utils_ArenaPoolPrm ap;
        memset(&ap, 0, sizeof(ap));
        snprintf(ap.name, sizeof(ap.name), "Arena_OD_IVS_CNN");
        ap.count = kArenaNum;
        ap.initSize = kArenaSize;
        ZVIVS_IDS_ASSERT(ZVIVS_SDK_Utils_ArenaPool_Create(&o->arenaPool, &ap) == 0);
        ZVIVS_IDS_WARN("Create arena pool success, mem: %d\n", kArenaNum * kArenaSize);
    }
    // The name must be in the object's record before the handles are created, because that record
    // is what the bridge receives. objName reads it later, and a restart carries it over.
    snprintf(r->name, sizeof(r->name), "od_cnn_%d", g_module.liveCount);
    memcpy(o->rec.name, r->name, sizeof(r->name));
    o->picExt = (o->rec.pic_ext != 0 ||
                 (o->rec.use_scene == 1 && o->rec.scene_func == 8 && o->rec.scene_subfunc == 16))
                    ? 1
                    : 0;
    int32_t rc =
        ZVIVS_SDK_CreateMultiAlgHandle(g_module.ops->Create, o->handles, &o->rec, &o->curImgType);
    if (rc != 0) {
        freeMem(o);
        if (ZVIVS_SDK_Osa_MutexDelete(o->mutex) != 0)
            ZVIVS_IDS_ERR("Delete OD Object lock failed\n");
        memFree(o);
        return rc;
    }
    rc = featDataMalloc(o);
    if (rc != 0) {
        ZVIVS_IDS_ERR("ZVIVS_SDK_ALG_OD_IVS_CNN_FeatDataMalloc failed for status:%d", rc);
        freeMem(o);
        ZVIVS_SDK_Osa_MutexDelete(o->mutex);
        memFree(o);
        return rc;
    }
    // Added only after every step has succeeded, so the failure paths above have no list entry to
    // undo.
    moduleAdd(&g_module, &o->node, nullptr);
    *out = o;
    return 0;
}

// Sorts the buffers into one list per image type and runs processExt on each list that is not
// empty. A frame with no type-63 picture, or with a picture of an unsuitable type, is skipped and
// gets no result.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_Process(void* handle, uint32_t slot,
                                         zvivs_sdk_metabuf_list_t* list, void*) {
    OdObj* o = static_cast<OdObj*>(handle);
    ZVIVS_IDS_ASSERT(o && list);
    zvivs_sdk_metabuf_list_t sub[ZVIVS_SDK_IMAGE_TYPE_NUM];
    memset(sub, 0, sizeof(sub));
    for (uint32_t k = 0; k < list->count && k < ZVIVS_SDK_METABUF_MAX_BUFS; ++k) {
        zvivs_sdk_metabuf_t* b = list->bufs[k];
        if (!b) continue;
        const zvivs_pic_v2_t* pic = nullptr;
        for (uint32_t e = 0; e < b->elemCount && e < ZVIVS_SDK_METABUF_MAX_ELEMS; ++e)
            if (b->elems[e].algType == kTypeFrameV2 && b->elems[e].data) {
                pic = static_cast<const zvivs_pic_v2_t*>(b->elems[e].data);
                break;
            }
        if (!pic) {
            ZVIVS_IDS_WARN("pic was not found\n");
            continue;
        }
        int32_t type = picImageType(pic);
        if (o->rec.multi_image_type == 0 && type != o->rec.image_type) {
            if (o->picExt && picExtOf(pic)) type = picImageType(picExtOf(pic));
            if (type != o->rec.image_type) {
                ZVIVS_IDS_INFO("skipped image_type:%d, algImageType:%d\n", type, o->rec.image_type);
                continue;
            }
        }
        // The type indexes the array of lists here and the handle array later, so a value outside
        // the range must be dropped.
        if (type < 0 || type >= ZVIVS_SDK_IMAGE_TYPE_NUM) continue;
        sub[type].bufs[sub[type].count++] = b;
    }
    int32_t status = 0;
    for (int t = 0; t < ZVIVS_SDK_IMAGE_TYPE_NUM; ++t) {
        ZVIVS_IDS_INFO("OD CNN Process Ext image_type:%d, AlgDataList[%d].numBufs:%d\n", t, t,
                       (int)sub[t].count);
        if (sub[t].count == 0) continue;
        // The sublists were zeroed, so the tag and counter fields have to be carried over from the
        // caller's list by hand.
        sub[t].tag = list->tag;
        sub[t].counter = list->counter;
        sub[t].counterStorage = list->counterStorage;
        // Combined with OR so that a later group's success does not hide an earlier failure. The
        // value is nonzero after any failure but need not equal one of the individual codes.
        status |= processExt(o, slot, &sub[t]);
    }
    return status;
}

// Callback attached to each published result, with the link object as owner. The arena and the
// feature buffers are given back before the record is queued, because from then on another thread
// may take it for a new frame.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_Release(uint32_t type, void* data, void* owner) {
    if (type != kTypeOd || !data || !owner) {
        ZVIVS_IDS_WARN("%s,%d, unexpected metadata type:%d!\n", __func__, __LINE__, (int)type);
        return ZVIVS_VDS_EFAIL;
    }
    OdObj* o = static_cast<OdObj*>(owner);
    zvivs_od_result_t* r = static_cast<zvivs_od_result_t*>(data);
    if (r->arena && o->arenaPool) {
        int32_t rc = ZVIVS_SDK_Utils_ArenaPool_Put(
            o->arenaPool, static_cast<ZVIVS_SDK_Utils_ArenaHndl>(r->arena));
        if (rc != 0) ZVIVS_IDS_ERR("Put arena handle failed! status: %d\n", rc);
        r->arena = nullptr;
    }
    freeFeatBuffers(r);
    ZVIVS_IDS_ASSERT(ZVIVS_SDK_Osa_QuePut(o->que, r, 0) == 0);
    return 0;
}

// Config command 0 restarts the detector from a new record and command 4 may rebuild the current
// handle. A flush goes to every handle, and other requests go to the handle of the current type.
// The calls into the bridge are made under the object's mutex, and each return after locking has
// to unlock it.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_Control(void* handle, void* prm) {
    OdObj* o = static_cast<OdObj*>(handle);
    if (!o || !prm) {
        ZVIVS_IDS_WARN("Input hndl or prm is null.\n");
        return ZVIVS_VDS_EFAIL;
    }
    // Without a current type there is no valid index into the handle array, so the request is
    // dropped and reported as success.
    if (o->curImgType == -1) {
        ZVIVS_IDS_WARN("curImgType is unknownType(-1), can't restart.\n");
        return 0;
    }
    const zvivs_sdk_alg_od_control_t* c = static_cast<const zvivs_sdk_alg_od_control_t*>(prm);
    const zvivs_sdk_alg_ops_t* ops = g_module.ops;
    int32_t rc = 0;
    if (c->kind == ZVIVS_SDK_ALG_CTRL_CONFIG && c->cmd == 0) {
        if (!ops->Create || !ops->Delete) {
            ZVIVS_IDS_WARN("funcTable is null.\n");
            return ZVIVS_VDS_EFAIL;
        }
        if (!c->param) {
            ZVIVS_IDS_WARN("OD CNN create parameters is NULL\n");
            return ZVIVS_VDS_EFAIL;
        }
        zvivs_od_ivs_cnn_create_t next;
        memcpy(&next, c->param, sizeof(next));
        // The restart keeps the name given at creation, whatever name the new record carries.
        memcpy(next.name, o->rec.name, sizeof(next.name));
        if (next.max_det_num < 1 || next.max_det_num > ZVIVS_OD_RESULT_OBJ_MAX)
            next.max_det_num = ZVIVS_OD_RESULT_OBJ_MAX;
        ZVIVS_SDK_Osa_MutexLock(o->mutex);
        // Judged by the record in force before the restart. This scene replaces the handles of all
        // image types, the other branch only those of the old and the new type.
        if (o->rec.scene_func == 26 && o->rec.scene_subfunc == 1) {
            for (int i = 0; i < ZVIVS_SDK_IMAGE_TYPE_NUM; ++i)
                if (o->handles[i]) {
                    ZVIVS_IDS_ASSERT(ops->Delete(o->handles[i]) == 0);
                    o->handles[i] = nullptr;
                }
            rc = ZVIVS_SDK_CreateMultiAlgHandle(ops->Create, o->handles, &next, &o->curImgType);
        } else {
            if (o->handles[o->curImgType]) {
                ZVIVS_IDS_ASSERT(ops->Delete(o->handles[o->curImgType]) == 0);
                o->handles[o->curImgType] = nullptr;
            }
            ZVIVS_IDS_WARN("OD_IVS_CNN RESTART curImgType:%d, switch to image type:%d\n",
                           o->curImgType, next.image_type);
            // An out-of-range type leaves curImgType a valid index, but the old handle is already
            // gone, so the restart fails with that slot empty.
            if (next.image_type >= 0 && next.image_type < ZVIVS_SDK_IMAGE_TYPE_NUM) {
                o->curImgType = next.image_type;
                // An object with a handle per image type may hold one for the new type already:
                // it is replaced, not lost.
                if (o->handles[o->curImgType]) {
                    ZVIVS_IDS_ASSERT(ops->Delete(o->handles[o->curImgType]) == 0);
                    o->handles[o->curImgType] = nullptr;
                }
                rc = ops->Create(&o->handles[o->curImgType], &next);
            } else {
                rc = ZVIVS_VDS_EFAIL;
            }
        }
        if (rc != 0) {
            ZVIVS_SDK_Osa_MutexUnlock(o->mutex);
            ZVIVS_IDS_WARN("OD CNN restart failed, status:%d\n", rc);
            return ZVIVS_VDS_EFAIL;
        }
        // Copied only once the new handle exists, so a failed restart leaves the previous record
        // in place.
        memcpy(&o->rec, &next, sizeof(next));
        ZVIVS_SDK_Osa_MutexUnlock(o->mutex);
        return rc;
    }
    if (c->kind == ZVIVS_SDK_ALG_CTRL_CONFIG && c->cmd == 4) {
        if (!ops->Create || !ops->Delete || !ops->Control) {
            ZVIVS_IDS_ERR("funcTable is null !!!\n");
            return ZVIVS_VDS_EFAIL;
        }
        if (!c->param) {
            ZVIVS_IDS_ERR("parm is null !!!\n");
            return ZVIVS_VDS_EFAIL;
        }
        ZVIVS_SDK_Osa_MutexLock(o->mutex);
        // A reference to the array slot, so the delete and create below change the object's own
        // handle and not a local copy.
        void*& h = o->handles[o->curImgType];
        // The bridge is asked first. If it refuses, the existing handle stays as it is and nothing
        // is rebuilt.
        rc = h ? ops->Control(h, prm) : ZVIVS_VDS_EFAIL;
        if (rc != 0) {
            ZVIVS_SDK_Osa_MutexUnlock(o->mutex);
            ZVIVS_IDS_ERR("OD_IVS_CNN CONTROL_REBUILD refused, status:%d\n", rc);
            // Negative codes pass through unchanged, while a positive one becomes the general
            // failure code: -3 stays -3, but 5 does not reach the caller.
            return rc < 0 ? rc : ZVIVS_VDS_EFAIL;
        }
        const uint8_t* p = static_cast<const uint8_t*>(c->param);
        const zvivs_alg_scene_info_t* scene =
            static_cast<const zvivs_alg_scene_info_t*>(rdPtr(p, 16));
        // Read after the bridge call, so any change the bridge makes to the parameter block is
        // seen here. Only the value 2 leads to a rebuild.
        int32_t flag = rd32(p, 24);
        ZVIVS_IDS_INFO("OD_IVS_CNN CONTROL_REBUILD curImgType:%d, rebuild_flag:%d\n", o->curImgType,
                       flag);
        if (flag == 2) {
            ZVIVS_IDS_ASSERT(ops->Delete(h) == 0);
            h = nullptr;
            if (scene) o->rec.sub_scene = scene->subscene;
            ZVIVS_IDS_INFO("OD_CNN CONTROL_REBUILD curImgType:%d, sub_scene:%d\n", o->curImgType,
                           o->rec.sub_scene);
            // The image type is overridden in a copy because an object with several types may
            // currently be on another type than its configured one. The new sub_scene stays in the
            // object's record and shows up in later results.
            zvivs_od_ivs_cnn_create_t rec = o->rec;
            rec.image_type = o->curImgType;
            rc = ops->Create(&h, &rec);
            if (rc != 0) {
                ZVIVS_SDK_Osa_MutexUnlock(o->mutex);
                ZVIVS_IDS_WARN("OD CNN rebuild failed, status:%d\n", rc);
                return ZVIVS_VDS_EFAIL;
            }
        }
        ZVIVS_SDK_Osa_MutexUnlock(o->mutex);
        return rc;
    }
    // With no Control entry in the bridge table, the remaining requests do nothing and count as
    // success.
    if (!ops->Control) return 0;
    ZVIVS_SDK_Osa_MutexLock(o->mutex);
    if (c->kind == ZVIVS_SDK_ALG_CTRL_FLUSH) {
        // A failing handle is logged and the loop goes on, so the other image types are still
        // flushed.
        for (int i = 0; i < ZVIVS_SDK_IMAGE_TYPE_NUM; ++i) {
            if (!o->handles[i]) continue;
            rc = ops->Control(o->handles[i], prm);
            if (rc != 0)
                ZVIVS_IDS_ERR("Set OD IVS CNN flush fail, imageType:%d status:%d\n", i, rc);
            else
                ZVIVS_IDS_INFO("Set OD IVS CNN flush success, imageType:%d\n", i);
        }
    } else if (o->handles[o->curImgType]) {
        rc = ops->Control(o->handles[o->curImgType], prm);
    }
    ZVIVS_SDK_Osa_MutexUnlock(o->mutex);
    return rc;
}

// Every published result must have been released before this runs, since Release goes through the
// owner pointer to the object and its queue. The list node lies inside the object, so it is
// unlinked before the memory is freed.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_Delete(void* handle) {
    OdObj* o = static_cast<OdObj*>(handle);
    if (!o) return ZVIVS_VDS_EFAIL;
    ZVIVS_IDS_INFO("========= %s IN\n", __func__);
    int32_t rc = freeMem(o);
    if (rc != 0) ZVIVS_IDS_ERR("OD_IVS_CNN free mem failed, status = %d !\n", rc);
    moduleRemove(&g_module, &o->node);
    ZVIVS_SDK_Osa_MutexDelete(o->mutex);
    memFree(o);
    ZVIVS_IDS_INFO("========= %s Out\n", __func__);
    return rc;
}

// Release is not part of the descriptor: it travels with each published result instead.
int32_t ZVIVS_SDK_Init_OD_IVS_CNN_Desc(zvivs_sdk_alg_desc_t* desc) {
    if (!desc) return ZVIVS_VDS_EFAIL;
    snprintf(desc->name, sizeof(desc->name), "alg_od_cnn");
    desc->resCount = 1;
    desc->Init = ZVIVS_SDK_ALG_OD_IVS_CNN_ModuleInit;
    desc->Process = ZVIVS_SDK_ALG_OD_IVS_CNN_Process;
    desc->Control = ZVIVS_SDK_ALG_OD_IVS_CNN_Control;
    desc->Create = ZVIVS_SDK_ALG_OD_IVS_CNN_Create;
    desc->Delete = ZVIVS_SDK_ALG_OD_IVS_CNN_Delete;
    desc->DeInit = ZVIVS_SDK_ALG_OD_IVS_CNN_DeInit;
    ZVIVS_IDS_INFO(" %s desc create!\n", desc->name);
    return 0;
}

}  // extern "C"

namespace {

// Objects of one result that pass the size and region tests move to the front.
void filterObjects(const OdObj* o, zvivs_od_result_t* r, const zvivs_sdk_region_filter_t* filter,
                   int32_t commonType) {
    // In place: a kept object moves only when one before it was dropped. A copy through a local
    // with its flag written in between stalled on every object.
    int32_t kept = 0;
    for (int32_t i = 0; i < r->obj_nr && i < ZVIVS_OD_RESULT_OBJ_MAX; ++i) {
        const zvivs_od_obj_t& ob = r->objs[i];
        // The rectangle holds two corners, so {10, 20, 50, 100} is 40 wide and 80 high.
        int32_t w = ob.rect[2] - ob.rect[0], h = ob.rect[3] - ob.rect[1];
        // Types 6 and 13 pass at any size but still face the region test. Other types must reach
        // both minimums.
        bool sizeOk =
            ob.type == 6 || ob.type == 13 || (w >= o->rec.min_width && h >= o->rec.min_height);
        if (!sizeOk) continue;
        // A flag of 1 drops the object unless keep_filtered is 1 and the common type is 0 or 4, in
        // which case it stays and carries the flag. A frame without a common record has type 0,
        // and without a filter the flag is 0.
        int32_t out = filter ? ZVIVS_SDK_CheckRegionFilter(filter, ob.rect, (uint32_t)ob.type) : 0;
        if (out == 1 && !(o->rec.keep_filtered == 1 && (commonType == 4 || commonType == 0)))
            continue;
        // With three objects and the second dropped, the first stays where it is, the third is
        // copied from index 2 to 1, and the count ends at 2.
        if (kept != i) r->objs[kept] = ob;
        r->objs[kept++].region_flag = out;
    }
    r->obj_nr = kept;
}

// The input record zeroed, but for its picture slots from `slots` on, which are zero already.
void clearInput(OdInput* in, uint32_t slots) {
    // Several of these arrays hold pointers into the metadata of earlier frames. A new frame that
    // lacks such an element would otherwise be processed with the old frame's picture, region or
    // rules.
    in->num = 0;
    in->reserved0 = 0;
    memset(in->pics, 0, sizeof(in->pics[0]) * slots);
    memset(in->picsV2, 0, sizeof(in->picsV2[0]) * slots);
    memset(in->commonType, 0, sizeof(in->commonType[0]) * slots);
    in->arenaPool = nullptr;
    memset(in->regionFilter, 0, sizeof(in->regionFilter[0]) * slots);
    memset(in->ruleCfg, 0, sizeof(in->ruleCfg[0]) * slots);
}

// For each batch it gathers the input, settles the handle, takes a record per frame, runs the
// bridge, filters and publishes. Once records are taken, every one is published even if no handle
// exists, because they return to the queue through Release.
int32_t processExt(OdObj* o, uint32_t slot, zvivs_sdk_metabuf_list_t* list) {
    if (slot > 31) {
        ZVIVS_IDS_ERR("parameter error! startIdx(%u) is out of range\n", slot);
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_IDS_INFO("========= %s In\n", __func__);
    // Kept per thread, so calls running at the same time on different threads do not overwrite
    // each other's input.
    static thread_local OdInput in;
    // Slots of `in` that may hold an earlier batch's pictures: only those are cleared again.
    static thread_local uint32_t inUsed = kMaxBatch;
    PicRegion regions[kMaxBatch];
    const zvivs_sdk_alg_ops_t* ops = g_module.ops;
    int32_t batchSize = o->rec.platform.batch_size > 0 ? o->rec.platform.batch_size : 1;
    // The region, result and input arrays have kMaxBatch slots, so a larger configured batch is
    // cut down to that.
    if (batchSize > kMaxBatch) batchSize = kMaxBatch;
    int32_t status = 0;
    for (uint32_t start = 0; start < list->count; start += (uint32_t)batchSize) {
        uint32_t n = list->count - start;
        if (n > (uint32_t)batchSize) n = (uint32_t)batchSize;
        // The larger of the old and new count is cleared. After a batch of 4, a batch of 2 clears
        // 4 slots; a following batch of 3 clears only 3, as the fourth is zero already.
        clearInput(&in, inUsed > n ? inUsed : n);
        // Set before any picture is gathered, so the early return further down still leaves the
        // right count for the next call.
        inUsed = n;
        for (uint32_t j = 0; j < n; ++j)
            regions[j].filter = nullptr;  // a wrapped copy is written whole
        in.num = (int32_t)n;
        in.arenaPool = o->arenaPool;
        const zvivs_pic_v2_t* firstPic = nullptr;
        for (uint32_t j = 0; j < n; ++j) {
            zvivs_sdk_metabuf_t* b = list->bufs[start + j];
            for (uint32_t e = 0; e < b->elemCount && e < ZVIVS_SDK_METABUF_MAX_ELEMS; ++e) {
                const zvivs_sdk_metabuf_elem_t& el = b->elems[e];
                if (!el.data) continue;
                switch (el.algType) {
                    case kTypeFrame:
                    case kTypeFrameRight:
                        memcpy(&in.pics[j], el.data, sizeof(zvivs_pic_t));
                        break;
                    case kTypeRegion:
                        // A type-55 record and the region of a common record fill the same slot,
                        // so when a frame has both, the later element wins.
                        regions[j].filter = static_cast<const zvivs_sdk_region_filter_t*>(el.data);
                        in.regionFilter[j] = el.data;
                        break;
                    case kTypeCommon: {
                        const zvivs_ids_alg_comm_t* cm =
                            static_cast<const zvivs_ids_alg_comm_t*>(el.data);
                        in.commonType[j] = cm->type;
                        in.ruleCfg[j] = cm->rules;
                        if (cm->region) {
                            wr32(regions[j].wrapped, 0, 0);
                            wr32(regions[j].wrapped, 4, 1);
                            memcpy(regions[j].wrapped + 8, cm->region, 128);
                            regions[j].filter = reinterpret_cast<const zvivs_sdk_region_filter_t*>(
                                regions[j].wrapped);
                            in.regionFilter[j] = regions[j].filter;
                        }
                        break;
                    }
                    case kTypeFrameV2:
                        in.picsV2[j] = static_cast<const zvivs_pic_v2_t*>(el.data);
                        // One picture is enough to choose the handle, since Process has already
                        // grouped the list by image type.
                        if (!firstPic) firstPic = static_cast<const zvivs_pic_v2_t*>(el.data);
                        break;
                    default:
                        break;
                }
            }
        }
        bool haveHandle = true;
        if (o->rec.multi_image_type != 0) {
            // A picture of a type the object keeps no handle for ends the run: its frames and
            // the rest of the list get no result records.
            int32_t rc = ZVIVS_SDK_UpdateImageTypeMultiHandle(firstPic, nullptr, o->handles,
                                                              nullptr, &o->curImgType);
            // No record of this batch has been taken from the queue yet, so none is lost by
            // leaving here.
            if (rc != 0) return rc;
        } else if (o->picExt == 1) {
            for (uint32_t j = 0; j < n; ++j) {
                const zvivs_pic_v2_t* p = in.picsV2[j];
                if (!p || picImageType(p) == o->rec.image_type || !picExtOf(p)) continue;
                const zvivs_pic_v2_t* ext = picExtOf(p);
                ZVIVS_IDS_INFO("use pic_ext, pic_ext->image_type=%d\n", picImageType(ext));
                memcpy(&in.pics[j], ext, 36);
                in.pics[j].image_info.index = (int32_t)ext->index;
                in.pics[j].buffer_addr1 = ext->buffer_addr1;
                in.pics[j].buffer_addr2 = ext->buffer_addr2;
            }
        }
        if (o->curImgType < 0 || o->curImgType >= ZVIVS_SDK_IMAGE_TYPE_NUM ||
            !o->handles[o->curImgType])
            haveHandle = false;
        zvivs_od_result_t* results[kMaxBatch];
        for (uint32_t j = 0; j < n; ++j) {
            results[j] = static_cast<zvivs_od_result_t*>(
                queTake(o->que, "ZVIVS_SDK_ALG_OD_IVS_CNN_Process pObj->ODResultQue", __LINE__));
            // The queue holds pointers into the results array, so the distance from its start is
            // the index of the matching written entry.
            Written& w = o->written[results[j] - o->results];
            clearResult(results[j], w);
            // Reset right after clearing, so if the bridge does not run for this batch, the next
            // user of the record has nothing to clear.
            w = Written{0, 0};
        }
        zvivs_sdk_metabuf_t* first = list->bufs[start];
        if (haveHandle) {
            // The rules are set on the handle and not per picture, so they are passed on only when
            // the batch is a single frame.
            if (o->rec.frame_rule == 1 && o->rec.frame_rule_source == 1 && n == 1) {
                const zvivs_ids_rule_frame_t* rules =
                    static_cast<const zvivs_ids_rule_frame_t*>(in.ruleCfg[0]);
                zvivs_sdk_alg_od_control_t c;
                memset(&c, 0, sizeof(c));
                c.byte_size = 24;
                c.cmd = 9;
                c.param = const_cast<zvivs_ids_rule_frame_t*>(rules);
                int32_t rc = ops->Control ? ops->Control(o->handles[o->curImgType], &c) : 0;
                if (rc != 0)
                    ZVIVS_IDS_ERR("Update rule failed, status:%d\n", rc);
                else
                    ZVIVS_IDS_INFO("Update rule success\n");
            }
            // One report covers the whole batch, and its time is booked on the first frame's
            // buffer only.
            zvivs_sdk_alg_time_report_t report = timeReportOf(first);
            // Held across the bridge call so that a restart or rebuild in Control cannot delete
            // the handle while it is in use.
            ZVIVS_SDK_Osa_MutexLock(o->mutex);
            status = ops->Process(o->handles[o->curImgType], &in, results, &report);
            ZVIVS_SDK_Osa_MutexUnlock(o->mutex);
            addTime(first, slot, report);
            // The bridge writes the objects and layers it counts; the region filter below only
            // moves objects down.
            for (uint32_t j = 0; j < n; ++j) {
                int32_t c = results[j]->obj_nr, l = results[j]->feat_layer_nr;
                Written& w = o->written[results[j] - o->results];
                // Taken before filterObjects lowers obj_nr, and clamped so that a count outside
                // the capacity cannot send clearResult past the end of the record.
                w.objs = c < 0 ? 0 : c > ZVIVS_OD_RESULT_OBJ_MAX ? ZVIVS_OD_RESULT_OBJ_MAX : c;
                w.layers = l < 0 ? 0 : l > kFeatLayers ? kFeatLayers : l;
            }
        }
        for (uint32_t j = 0; j < n; ++j) {
            zvivs_od_result_t* r = results[j];
            if (haveHandle) filterObjects(o, r, regions[j].filter, in.commonType[j]);
            // clearResult does not reset these words, so they are set for each frame, also when
            // the detector did not run.
            r->image_type = o->rec.image_type;
            r->word256 = 256;
            r->scene_type = o->rec.scene_type;
            r->scene_func = o->rec.scene_func;
            r->scene_subfunc = o->rec.scene_subfunc;
            r->sub_scene = o->rec.sub_scene;
            // Comes last because the record now belongs to the frame's buffer, and a release may
            // put it back in the queue at any time.
            publish(list->bufs[start + j], slot, kTypeOd, r, o, ZVIVS_SDK_ALG_OD_IVS_CNN_Release);
        }
    }
    ZVIVS_IDS_INFO("========= %s Out\n", __func__);
    return status;
}

}  // namespace
