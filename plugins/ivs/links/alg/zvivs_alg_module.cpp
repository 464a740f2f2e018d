// The module shape shared by the link objects, their memory functions and the motion conversion.
#include "plugins/ivs/links/alg/zvivs_alg_module.h"

#include <cstdio>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/zvivs_vds_api.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"

namespace zvivs_alg {

// The attributes are zeroed first, so fields not set here are 0; a name too long for its field is
// cut, not overrun.
int32_t mutexCreate(ZVIVS_SDK_Osa_MutexHndl* out, const char* name) {
    ZVIVS_SDK_Osa_MutexAttr attr;
    memset(&attr, 0, sizeof(attr));
    snprintf(attr.name, sizeof(attr.name), "%s", name);
    attr.debug = 1;
    return ZVIVS_SDK_Osa_MutexCreate(out, &attr);
}

int32_t queCreate(ZVIVS_SDK_Osa_QueHndl* out, const char* name, uint32_t capacity) {
    ZVIVS_SDK_Osa_QueAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.capacity = capacity;
    snprintf(attr.name, sizeof(attr.name), "%s", name);
    attr.debug = 1;
    return ZVIVS_SDK_Osa_QueCreate(out, &attr);
}

// The emptiness test only decides whether to log. The get below waits without a time limit either
// way, so a caller that itself holds the records it waits for would never return.
void* queTake(ZVIVS_SDK_Osa_QueHndl q, const char* what, int line) {
    if (ZVIVS_SDK_Osa_QueIsEmpty(q)) ZVIVS_IDS_WARN("%s is empty! line : %d\n", what, line);
    void* e = nullptr;
    int32_t rc = ZVIVS_SDK_Osa_QueGet(q, &e, ZVIVS_SDK_WAIT_FOREVER);
    ZVIVS_IDS_ASSERT(rc == 0 && e);
    return e;
}

// The reference count rises even when the table's Init reports a failure, so that call too has to
// be balanced by a DeInit.
int32_t moduleInit(Module* m, const char* mutexName, const zvivs_sdk_alg_ops_t* ops) {
    int32_t status = 0;
    if (!m->inited) {
        memset(m, 0, sizeof(*m));
        // After the clearing, the head must point at itself, since listEmpty compares its next
        // pointer with the head.
        listInit(&m->list);
        ZVIVS_IDS_ASSERT(mutexCreate(&m->mutex, mutexName) == 0 && m->mutex);
        m->ops = ops;
        if (ops && ops->Init) status = ops->Init();
        m->inited = 1;
        ZVIVS_IDS_INFO("Moduel inited!\n");
    }
    __atomic_add_fetch(&m->refCnt, 1, __ATOMIC_SEQ_CST);
    return status;
}

void printObjNames(Module* m, ObjNameFn name) {
    // Stops at the head, or at a null link if the list was never initialised. The caller holds the
    // module mutex when it comes from moduleDeInit.
    for (zvivs_sdk_list_node_t* n = m->list.next; n && n != &m->list; n = n->next)
        ZVIVS_IDS_WARN(" obj name:%s\n", name ? name(n) : "");
}

// With two Inits, the first DeInit only lowers the count to 1 and returns 0; the second reaches
// the teardown. A call with the count already at 0 warns and returns 0.
int32_t moduleDeInit(Module* m, ObjNameFn name) {
    if (m->refCnt == 0) {
        ZVIVS_IDS_WARN("invalid refCnt:%d\n", m->refCnt);
        return 0;
    }
    ZVIVS_SDK_Osa_MutexLock(m->mutex);
    m->refCnt--;
    if (m->refCnt > 0) {
        ZVIVS_SDK_Osa_MutexUnlock(m->mutex);
        ZVIVS_IDS_WARN("pModule->refCnt:%u\n", (unsigned)m->refCnt);
        return 0;
    }
    if (!listEmpty(&m->list)) {
        ZVIVS_IDS_ERR(" res leak,pls check...\n");
        printObjNames(m, name);
        ZVIVS_SDK_Osa_MutexUnlock(m->mutex);
        return ZVIVS_VDS_EFAIL;
    }
    // Released before the teardown, since the mutex itself is deleted further down.
    ZVIVS_SDK_Osa_MutexUnlock(m->mutex);
    if (m->ops && m->ops->DeInit) {
        int32_t rc = m->ops->DeInit();
        if (rc != 0) {
            ZVIVS_IDS_ERR("Alg deinit failed:%d\n", rc);
            return rc;
        }
    }
    if (m->mem) {
        int32_t rc = ZVIVS_SDK_Utils_Mem_Delete(m->mem);
        if (rc != 0) {
            ZVIVS_IDS_ERR("mem handle delete failed:%d\n", rc);
            return rc;
        }
        m->mem = nullptr;
    }
    ZVIVS_IDS_INFO("pModule->refCnt:%u\n", (unsigned)m->refCnt);
    int32_t rc = ZVIVS_SDK_Osa_MutexDelete(m->mutex);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Module mutext destroy failed:%d\n", rc);
        return rc;
    }
    // Clears inited too, so the next moduleInit builds the module afresh.
    memset(m, 0, sizeof(*m));
    ZVIVS_IDS_INFO("Module Deinited!\n");
    return 0;
}

// The index is the serial before it is raised. Add, add, remove, add hands out 0, 1 and 2, while
// liveCount goes 1, 2, 1, 2, so an index is not reused while the module lives.
void moduleAdd(Module* m, zvivs_sdk_list_node_t* node, int32_t* index) {
    ZVIVS_SDK_Osa_MutexLock(m->mutex);
    listAddTail(&m->list, node);
    if (index) *index = m->serial;
    m->serial++;
    m->liveCount++;
    ZVIVS_SDK_Osa_MutexUnlock(m->mutex);
}

// Call it once for each added node: the count falls even if the node is already unlinked.
void moduleRemove(Module* m, zvivs_sdk_list_node_t* node) {
    ZVIVS_SDK_Osa_MutexLock(m->mutex);
    listDel(node);
    m->liveCount--;
    ZVIVS_SDK_Osa_MutexUnlock(m->mutex);
}

int32_t picImageType(const void* picV2) {
    if (!picV2) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(picV2);
    return ZVIVS_SDK_GetPicImageType(p[48], p[49]);
}

// Clears all ten records, then fills one for each polygon; polygons past the tenth are dropped and
// unused records stay zero. The list starts with a 4-byte count, so polygon 2 is read from 4 + 2 *
// 124 = 252 and lands at bytes 24 to 147 of its record.
void buildRegionRecords(const uint8_t* prm, const uint8_t* list, int32_t num,
                        uint8_t (*regions)[256]) {
    memset(regions, 0, 256 * (size_t)kRegionRecMax);
    for (int32_t i = 0; i < num && i < kRegionRecMax; ++i) {
        wr32(regions[i], 0, 256);
        wr32(regions[i], 8, 1);
        wr32(regions[i], 12, rd32(prm, 24));
        wr32(regions[i], 16, i);
        wr32(regions[i], 20, 1);
        memcpy(regions[i] + 24, list + 4 + 124 * (size_t)i, 124);
    }
}

void memRelease(void* p) {
    if (p) ZVIVS_SDK_MemFree(p);
}

// A report that is off leaves the start at 0, so enable must not be switched on between
// construction and add.
Stopwatch::Stopwatch(const zvivs_sdk_alg_time_report_t* r)
    : startUs(r && r->enable ? ZVIVS_SDK_Osa_GetCurUsTime() : 0) {}

void Stopwatch::add(zvivs_sdk_alg_time_report_t* r, uint32_t countA, uint32_t countB) const {
    if (!r || !r->enable) return;
    // Whole milliseconds are added and the rest is cut: a call of 2900 us adds 2, and one of 900
    // us adds 0.
    r->time += (uint32_t)((ZVIVS_SDK_Osa_GetCurUsTime() - startUs) / 1000);
    r->countA += countA;
    r->countB += countB;
}

}  // namespace zvivs_alg

extern "C" int32_t ZVIVS_SDK_Utils_CpuMem_Create(ZVIVS_SDK_Utils_MemHndl* handle,
                                                 const char* name) {
    if (!handle) {
        ZVIVS_IDS_ERR("mem handel is NULL!\n");
        return ZVIVS_VDS_EFAIL;
    }
    zvivs_mem_cfg_t cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.track = 1;
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    if (name) snprintf(cfg.name, sizeof(cfg.name), "%.127s", name);
    return ZVIVS_SDK_Utils_Mem_Create(handle, &cfg);
}

// Returns zeroed host memory, or null when the handle is null or the allocation fails. The size
// goes in size64 with size left at 0, and the name is cut to 15 characters.
extern "C" void* ZVIVS_SDK_Utils_Mem_CallocCpu_WithName(ZVIVS_SDK_Utils_MemHndl handle, size_t size,
                                                        const char* name) {
    if (!handle) {
        ZVIVS_IDS_ERR("mem handel is NULL!\n");
        return nullptr;
    }
    ZVIVS_SDK_Utils_MemAllocPrm prm;
    memset(&prm, 0, sizeof(prm));
    prm.size = 0;
    prm.size64 = size;
    prm.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    prm.option = 1;
    if (name) snprintf(prm.name, sizeof(prm.name), "%.15s", name);
    int32_t rc = ZVIVS_SDK_Utils_Mem_Alloc(handle, &prm);
    if (rc != 0 || !prm.virt) {
        ZVIVS_IDS_ERR("ZVIVS_SDK_Utils_Mem_Alloc is fail, status:%d\n", rc);
        return nullptr;
    }
    memset(prm.virt, 0, size);
    return prm.virt;
}

// Rearranges a motion record into the other layout. The first 36 bytes keep their place, but the
// word at 36 moves to 412, because 36 and 40 in the result take the words from 88 and 92. The
// buffers must not overlap; 96 bytes are read and the result is written up to byte 416.
extern "C" int32_t ZVIVS_SDK_OdMotionToMdResult(const void* motionInfo, void* mdResult) {
    using namespace zvivs_alg;
    uint8_t* d = static_cast<uint8_t*>(mdResult);
    const uint8_t* s = static_cast<const uint8_t*>(motionInfo);
    memcpy(d, s, 32);
    memcpy(d + 32, s + 32, 4);
    const size_t from[6] = {40, 48, 56, 64, 72, 80};
    const size_t to[6] = {128, 136, 144, 256, 264, 272};
    // Six 8-byte words move in two groups of three: 40, 48 and 56 go to 128 onwards, and 64, 72
    // and 80 go to 256 onwards.
    for (int i = 0; i < 6; ++i) wr64(d, to[i], rd64(s, from[i]));
    wr32(d, 412, rd32(s, 36));
    wr32(d, 36, rd32(s, 88));
    wr32(d, 40, rd32(s, 92));
    wr32(d, 408, 536);
    return 0;
}
