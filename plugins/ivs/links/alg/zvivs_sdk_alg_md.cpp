// The motion-detection link module "alg_md": each frame's picture through the motion bridge, and
// the motion result (foreground and background pictures, motion boxes) as a type-127 entry.
#include <cstdio>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"

using namespace zvivs_alg;

namespace {

// The type of a metabuf entry decides its handling: Process takes its picture from a type-63 entry
// and publishes its result as type 127, and ReleaseResults refuses every other type.
constexpr uint32_t kTypeFrameV2 = 63, kTypeMd = 127;

// One detector instance. The results array owns the records and the queue circulates pointers to
// them: a record is in the queue while free, and out of it from Process until either a failure or
// ReleaseResults puts it back.
struct zvivs_sdk_md_obj_t {
    // After Create this holds the values as the bridge rewrote them (policy, foreground size,
    // rectangle limit), not just what the caller passed, so buffers must be sized from here.
    zvivs_md_create_t rec;
    zvivs_sdk_md_result_t* results;
    int32_t resultNum;
    ZVIVS_SDK_Osa_QueHndl que;
    void* alg;
    // Held around each bridge Process and Control call and around the whole rebuild, so a frame
    // cannot run on an algorithm handle that is being replaced.
    ZVIVS_SDK_Osa_MutexHndl lock;
    zvivs_sdk_list_node_t node;
    int32_t index;
};

Module g_module;

// The list links only the embedded nodes, so the object is recovered by subtracting the offset of
// its node member. This works only for nodes that sit inside a zvivs_sdk_md_obj_t.
const char* objName(zvivs_sdk_list_node_t* n) {
    return ownerOf<zvivs_sdk_md_obj_t>(n, offsetof(zvivs_sdk_md_obj_t, node))->rec.name;
}

// A limit below 1 falls back to 100 rectangles: 0 or -5 gives 100, while 250 stays 250.
int32_t rectCapacity(const zvivs_md_create_t& r) {
    return r.max_obj_num < 1 ? 100 : r.max_obj_num;
}

// A result picture over one of the record's planes.
void setPicture(uint8_t* rec, uint8_t* plane, const zvivs_md_create_t& r) {
    // The descriptor is kept as raw bytes inside the result record and viewed here as a picture.
    // It is zeroed first, so fields not set below don't keep values from an earlier setup.
    zvivs_pic_v2_t* p = reinterpret_cast<zvivs_pic_v2_t*>(rec);
    memset(p, 0, sizeof(*p));
    p->width = r.fg_width;
    p->height = r.fg_height;
    // Stride equals width with one channel, which matches the width times height bytes that
    // MallocFBGImage allocates for a plane. Padding the stride would require larger planes.
    p->stride = r.fg_width;
    p->channel = 1;
    p->color_space = rd32(&r, 136);
    p->byte_size = sizeof(*p);
    p->buffer_addr1.addr1 = plane;
}

// Releases both planes of every record but keeps the records. The pointers are cleared and the
// descriptors rebuilt with a null plane, so neither a second call nor a reader of the descriptor
// meets a freed address.
void freeImages(zvivs_sdk_md_obj_t* o) {
    for (int32_t i = 0; i < o->resultNum; ++i) {
        zvivs_sdk_md_result_t& r = o->results[i];
        memRelease(r.fg_buf);
        memRelease(r.bg_buf);
        r.fg_buf = r.bg_buf = nullptr;
        setPicture(r.fg, nullptr, o->rec);
        setPicture(r.bg, nullptr, o->rec);
    }
}

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_MD_ReleaseResults(uint32_t type, void* data, void* owner);

int32_t ZVIVS_SDK_ALG_MD_PrintObjName(void) {
    printObjNames(&g_module, objName);
    return 0;
}

// Allocates the planes the policy asks for: bit 0 selects foreground, bit 1 background. With
// policy 3 and 320 x 240, each record gets two planes of 76800 bytes. The parameters come
// separately from the object because a rebuild passes its new record before storing it. On
// failure, planes allocated so far stay attached to their records for the caller to free.
int32_t ZVIVS_SDK_MD_MallocFBGImage(void* obj, const zvivs_md_create_t* prm) {
    zvivs_sdk_md_obj_t* o = static_cast<zvivs_sdk_md_obj_t*>(obj);
    // Negative sizes count as 0, and the factors are widened before multiplying so the product
    // isn't computed in 32 bits. A product of 0 skips both allocations.
    size_t bytes = (size_t)(prm->fg_width > 0 ? prm->fg_width : 0) *
                   (size_t)(prm->fg_height > 0 ? prm->fg_height : 0);
    for (int32_t i = 0; i < o->resultNum; ++i) {
        zvivs_sdk_md_result_t& r = o->results[i];
        if ((prm->fgbg_policy & 1) && bytes) {
            r.fg_buf = static_cast<uint8_t*>(ZVIVS_SDK_MemCalloc(bytes));
            if (!r.fg_buf) {
                ZVIVS_IDS_ERR("MD malloc memory for result's fg image is failed!!!\n");
                return ZVIVS_VDS_EFAIL;
            }
        }
        if ((prm->fgbg_policy & 2) && bytes) {
            r.bg_buf = static_cast<uint8_t*>(ZVIVS_SDK_MemCalloc(bytes));
            if (!r.bg_buf) {
                ZVIVS_IDS_ERR("MD malloc memory for result's bg image is failed!!!\n");
                return ZVIVS_VDS_EFAIL;
            }
        }
        // Both descriptors are written whatever the policy, so a picture that was not requested
        // has its dimensions but a null plane.
        setPicture(r.fg, r.fg_buf, *prm);
        setPicture(r.bg, r.bg_buf, *prm);
    }
    return 0;
}

int32_t ZVIVS_SDK_MD_FreeFBGImage(void* obj) {
    freeImages(static_cast<zvivs_sdk_md_obj_t*>(obj));
    return 0;
}

// Serves Destroy and also the failing exits of Create, where the object may be only partly built.
// That is why each member is tested before it is released.
int32_t ZVIVS_SDK_MD_FreeMemory(void* obj) {
    zvivs_sdk_md_obj_t* o = static_cast<zvivs_sdk_md_obj_t*>(obj);
    if (!o) return 0;
    if (o->results) {
        // The plane and rectangle pointers live inside the records, so they must be released
        // before the array itself.
        freeImages(o);
        for (int32_t i = 0; i < o->resultNum; ++i) {
            memRelease(o->results[i].det);
            memRelease(o->results[i].trk);
        }
        memRelease(o->results);
    }
    if (o->que) ZVIVS_SDK_Osa_QueDelete(o->que);
    if (o->alg && g_module.ops && g_module.ops->Delete) {
        // A failing bridge Delete is only logged, and the teardown carries on so the lock and the
        // object are still released.
        int32_t rc = g_module.ops->Delete(o->alg);
        if (rc != 0) ZVIVS_IDS_ERR("Destory alg handle failed, status:%d\n", rc);
    }
    if (o->lock && ZVIVS_SDK_Osa_MutexDelete(o->lock) != 0)
        ZVIVS_IDS_ERR("Delete MD Object lock failed\n");
    memRelease(o);
    return 0;
}

// The first call builds the list, mutex and function table; later calls only add a reference. If
// the mutex cannot be created, inited is still 0 and the next call starts from the beginning.
int32_t ZVIVS_SDK_MD_ModuleInit(void) {
    if (!g_module.inited) {
        memset(&g_module, 0, sizeof(g_module));
        listInit(&g_module.list);
        if (mutexCreate(&g_module.mutex, "Module_Sdk_Alg_MD") != 0) return ZVIVS_VDS_EPARAM;
        const zvivs_sdk_alg_ops_t* ops = &MD_V1;
        if (!ops->Init) {
            ZVIVS_IDS_ERR("MD Module function table is NULL!!!\n");
            // The mutex already exists at this point, so it is deleted before the zeroing wipes
            // its handle.
            ZVIVS_SDK_Osa_MutexDelete(g_module.mutex);
            memset(&g_module, 0, sizeof(g_module));
            return ZVIVS_VDS_EPARAM;
        }
        g_module.ops = ops;
        int32_t rc = ops->Init();
        g_module.inited = 1;
        g_module.refCnt = 1;
        return rc;
    }
    __atomic_add_fetch(&g_module.refCnt, 1, __ATOMIC_SEQ_CST);
    return 0;
}

int32_t ZVIVS_SDK_ALG_MD_DeInit(void) {
    return moduleDeInit(&g_module, objName);
}

// Builds an instance in a fixed order: algorithm, free queue, result records, lock, planes,
// rectangle arrays, then registration. It needs ModuleInit to have run, and the output pointer is
// written only on success.
int32_t ZVIVS_SDK_MD_Create(void** out, void* record) {
    if (!out || !record || !g_module.inited) return ZVIVS_VDS_EFAIL;
    zvivs_md_create_t* r = static_cast<zvivs_md_create_t*>(record);
    zvivs_sdk_md_obj_t* o =
        static_cast<zvivs_sdk_md_obj_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_md_obj_t)));
    if (!o) return ZVIVS_VDS_EFAIL;
    memcpy(&o->rec, r, sizeof(o->rec));
    // The generated name goes into the caller's record as well as the object's copy. With
    // liveCount at 2, both read "md_2".
    snprintf(r->name, sizeof(r->name), "md_%d", g_module.liveCount);
    memcpy(o->rec.name, r->name, sizeof(r->name));
    if (!g_module.ops->Create) {
        ZVIVS_IDS_ERR("MD Module function create is NULL!!!\n");
        ZVIVS_SDK_MD_FreeMemory(o);
        return ZVIVS_VDS_EFAIL;
    }
    // This has to come before any buffer is sized: the bridge writes the library's output policy,
    // foreground size and possibly a larger rectangle limit back into o->rec, and the allocations
    // below read them.
    int32_t rc = g_module.ops->Create(&o->alg, &o->rec);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Create motion detection alg failed, status:%d\n", rc);
        // Cleared so that FreeMemory does not pass a handle from a failed Create to the bridge's
        // Delete.
        o->alg = nullptr;
        ZVIVS_SDK_MD_FreeMemory(o);
        return rc;
    }
    ZVIVS_IDS_INFO("fg image info:size:(%d %d)\n", o->rec.fg_width, o->rec.fg_height);
    // The number of records bounds how many results can be outstanding at once. A pic_num of 4
    // gives 4 records; 0 or a negative value gives 16.
    o->resultNum = o->rec.pic_num > 0 ? o->rec.pic_num : 16;
    char name[ZVIVS_SDK_NAME_LEN];
    snprintf(name, sizeof(name), "Alg_MDResult_%d", g_module.serial + 1);
    // The queue is as deep as there are records, so it has room for all of them when every one is
    // free.
    ZVIVS_IDS_ASSERT(queCreate(&o->que, name, (uint32_t)o->resultNum) == 0);
    o->results = static_cast<zvivs_sdk_md_result_t*>(
        ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_md_result_t) * (size_t)o->resultNum));
    if (!o->results) {
        ZVIVS_IDS_ERR("MD malloc memory for result is failed!!!\n");
        o->resultNum = 0;
        ZVIVS_SDK_MD_FreeMemory(o);
        return ZVIVS_VDS_EFAIL;
    }
    snprintf(name, sizeof(name), "%s_%d", "Alg_MD_Mutex", g_module.serial + 1);
    ZVIVS_IDS_ASSERT(mutexCreate(&o->lock, name) == 0);
    if (ZVIVS_SDK_MD_MallocFBGImage(o, &o->rec) != 0) {
        ZVIVS_SDK_MD_FreeMemory(o);
        return ZVIVS_VDS_EFAIL;
    }
    // Each rectangle takes 8 bytes, so the default limit of 100 makes 800 bytes for each of the
    // two arrays.
    size_t rects = (size_t)rectCapacity(o->rec) * 8;
    for (int32_t i = 0; i < o->resultNum; ++i) {
        zvivs_sdk_md_result_t& res = o->results[i];
        res.det = ZVIVS_SDK_MemCalloc(rects);
        res.trk = ZVIVS_SDK_MemCalloc(rects);
        if (!res.det || !res.trk) {
            if (!res.det)
                ZVIVS_IDS_ERR("Malloc for pObj->pMDResult[%d].md_det_result failed\n", i);
            else
                ZVIVS_IDS_ERR("Malloc for pObj->pMDResult[%d].md_trk_result failed\n", i);
            ZVIVS_SDK_MD_FreeMemory(o);
            return ZVIVS_VDS_EFAIL;
        }
        // A record enters the queue only after its planes and both rectangle arrays exist, so
        // Process never takes a half-built one.
        ZVIVS_IDS_ASSERT(ZVIVS_SDK_Osa_QuePut(o->que, &res, 0) == 0);
    }
    // Registration comes last, so the failing exits above can free the object without unlinking it
    // from the module list.
    moduleAdd(&g_module, &o->node, &o->index);
    *out = o;
    return 0;
}

// Runs detection on each metabuf that carries a picture. The return value is the status of the
// last frame handed to the bridge, so a later success replaces an earlier failure, and it is 0 if
// no frame got that far.
int32_t ZVIVS_SDK_MD_Process(void* handle, uint32_t slot, zvivs_sdk_metabuf_list_t* list, void*) {
    ZVIVS_IDS_INFO("========= IN\n");
    zvivs_sdk_md_obj_t* o = static_cast<zvivs_sdk_md_obj_t*>(handle);
    if (!o || !list) {
        ZVIVS_IDS_ERR("parameter hdl is NULL\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (slot >= 32) {
        ZVIVS_IDS_ERR("parameter error! index(%u) is out of range(%d)\n", slot, 32);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t status = 0;
    for (uint32_t k = 0; k < list->count && k < ZVIVS_SDK_METABUF_MAX_BUFS; ++k) {
        zvivs_sdk_metabuf_t* b = list->bufs[k];
        ZVIVS_IDS_ASSERT(b);
        if (b->elemCount > ZVIVS_SDK_METABUF_MAX_ELEMS) {
            ZVIVS_IDS_ERR("%s, %d, count(%u) is out of range\n", __func__, __LINE__, b->elemCount);
            // An impossible element count ends the whole batch, unlike a buffer without a picture,
            // which is merely skipped.
            break;
        }
        void* image = nullptr;
        for (uint32_t e = 0; e < b->elemCount; ++e)
            if (b->elems[e].algType == kTypeFrameV2 && b->elems[e].data) {
                image = b->elems[e].data;
                break;
            }
        if (!image) {
            ZVIVS_IDS_ERR("Not a vaild frame!!\n");
            continue;
        }
        // From here the record must return to the queue by exactly one path: the put below when
        // the bridge fails, or ReleaseResults once it is published. Losing it shrinks the pool for
        // good.
        auto* r =
            static_cast<zvivs_sdk_md_result_t*>(queTake(o->que, "pObj->MDResultQue", __LINE__));
        // Records are reused, so the last frame's counts must go. The result starts out invalid
        // because the MD_V1 bridge returns 0 even when the library fails on a picture; such a
        // frame is then published as invalid with no boxes.
        r->counters[0] = r->counters[1] = 0;
        r->det_num = r->trk_num = 0;
        r->invalid_flag = 1;
        r->skipped_flag = 0;
        // The bridge reads a picture count at offset 0 and the picture pointer at offset 8; here
        // it is always one picture.
        uint8_t in[16];
        wr32(in, 0, 1);
        wrPtr(in, 8, image);
        zvivs_sdk_alg_time_report_t report = timeReportOf(b);
        ZVIVS_SDK_Osa_MutexLock(o->lock);
        status = g_module.ops->Process(o->alg, in, r, &report);
        ZVIVS_SDK_Osa_MutexUnlock(o->lock);
        addTime(b, slot, report);
        if (status != 0) {
            ZVIVS_IDS_ASSERT(ZVIVS_SDK_Osa_QuePut(o->que, r, 0) == 0);
            continue;
        }
        // The entry carries the object as its owner and ReleaseResults as its callback, which is
        // how the record finds its way back to this instance's queue.
        publish(b, slot, kTypeMd, r, o, ZVIVS_SDK_MD_ReleaseResults);
    }
    ZVIVS_IDS_INFO("========= Out\n");
    return status;
}

int32_t ZVIVS_SDK_MD_ReleaseResults(uint32_t type, void* data, void* owner) {
    if (type != kTypeMd || !data || !owner) {
        ZVIVS_IDS_WARN("%s,%d, unexpected metadata type:%d!\n", __func__, __LINE__, (int)type);
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_IDS_ASSERT(ZVIVS_SDK_Osa_QuePut(static_cast<zvivs_sdk_md_obj_t*>(owner)->que, data, 0) ==
                     0);
    return 0;
}

// Kind 2 with command 1 is handled here as a rebuild, because it changes buffers this module owns.
// Other requests go to the bridge under the lock, or return 0 with a warning if there is no
// algorithm handle or no bridge Control.
int32_t ZVIVS_SDK_MD_Control(void* handle, void* prm) {
    zvivs_sdk_md_obj_t* o = static_cast<zvivs_sdk_md_obj_t*>(handle);
    if (!o || !prm) {
        ZVIVS_IDS_ERR("Input hndl(%p) or prm(%p) is null\n", handle, prm);
        return ZVIVS_VDS_EPARAM;
    }
    const zvivs_sdk_alg_od_control_t* c = static_cast<const zvivs_sdk_alg_od_control_t*>(prm);
    const zvivs_sdk_alg_ops_t* ops = g_module.ops;
    if (c->kind == 2 && c->cmd == 1) {
        if (!ops->Create || !ops->Delete) {
            ZVIVS_IDS_ERR("funcTable is null.\n");
            return ZVIVS_VDS_EFAIL;
        }
        if (!c->param) {
            ZVIVS_IDS_ERR("MD parameters is NULL\n");
            return ZVIVS_VDS_EFAIL;
        }
        ZVIVS_IDS_INFO("Rebuild MD handle\n");
        zvivs_md_create_t next;
        // The parameter must point to a complete create record, since all of it is copied. The
        // instance keeps its existing name whatever that record says.
        memcpy(&next, c->param, sizeof(next));
        memcpy(next.name, o->rec.name, sizeof(next.name));
        ZVIVS_SDK_Osa_MutexLock(o->lock);
        ZVIVS_IDS_ASSERT(ops->Delete(o->alg) == 0);
        o->alg = nullptr;
        // The bridge fills the policy and foreground size into next, so the comparison below is
        // only meaningful after this call.
        ZVIVS_IDS_ASSERT(ops->Create(&o->alg, &next) == 0);
        if (next.fgbg_policy != o->rec.fgbg_policy || next.fg_width != o->rec.fg_width ||
            next.fg_height != o->rec.fg_height) {
            ZVIVS_IDS_INFO(
                "rebuild md handle, policy[%d, %d] or width[%d, %d] or height[%d, %d] change, need "
                "to remalloc "
                "memery for fg bg image.\n",
                o->rec.fgbg_policy, next.fgbg_policy, o->rec.fg_width, next.fg_width,
                o->rec.fg_height, next.fg_height);
            freeImages(o);
            int32_t rc = ZVIVS_SDK_MD_MallocFBGImage(o, &next);
            if (rc != 0) {
                ZVIVS_IDS_ERR("ZVIVS_SDK_MD_MallocFBGImage failed, status:%d\n", rc);
                ZVIVS_SDK_Osa_MutexUnlock(o->lock);
                return rc;
            }
        }
        // The rectangle arrays were sized at create.
        next.max_obj_num = o->rec.max_obj_num;
        memcpy(&o->rec, &next, sizeof(next));
        ZVIVS_SDK_Osa_MutexUnlock(o->lock);
        return 0;
    }
    if (!o->alg || !ops->Control) {
        ZVIVS_IDS_WARN("algHandle or control is NULL!");
        return 0;
    }
    ZVIVS_SDK_Osa_MutexLock(o->lock);
    int32_t rc = ops->Control(o->alg, prm);
    ZVIVS_SDK_Osa_MutexUnlock(o->lock);
    if (rc != 0)
        ZVIVS_IDS_ERR("control failed, status:%d\n", rc);
    else
        ZVIVS_IDS_INFO("control success\n");
    return rc;
}

int32_t ZVIVS_SDK_MD_Destroy(void* handle) {
    zvivs_sdk_md_obj_t* o = static_cast<zvivs_sdk_md_obj_t*>(handle);
    ZVIVS_IDS_INFO("========= %s IN\n", __func__);
    if (!o) return 0;
    // The list node is embedded in the object, so it must be unlinked before the memory is freed.
    moduleRemove(&g_module, &o->node);
    ZVIVS_SDK_MD_FreeMemory(o);
    ZVIVS_IDS_INFO("========= %s Out\n", __func__);
    return 0;
}

// Publishes the module's entry points. Init has to run before Create, which fails while the module
// is not initialised.
int32_t ZVIVS_SDK_Init_MD_Desc(zvivs_sdk_alg_desc_t* desc) {
    if (!desc) return ZVIVS_VDS_EFAIL;
    snprintf(desc->name, sizeof(desc->name), "alg_md");
    desc->resCount = 1;
    desc->Init = ZVIVS_SDK_MD_ModuleInit;
    desc->Process = ZVIVS_SDK_MD_Process;
    desc->Control = ZVIVS_SDK_MD_Control;
    desc->Create = ZVIVS_SDK_MD_Create;
    desc->Delete = ZVIVS_SDK_MD_Destroy;
    desc->DeInit = ZVIVS_SDK_ALG_MD_DeInit;
    return 0;
}

}  // extern "C"
