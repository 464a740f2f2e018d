#include <cstring>

#include "app/dsp/com_objmag.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"

static_assert(sizeof(COM_OBJMAG_PARAM) == 48, "parameters are 48 bytes");
static_assert(sizeof(COM_OBJ_NODE) == 48, "object node is 48 bytes");

struct COM_OBJMAG {
    COM_OBJ_NODE active;  // list head
    OSA_MutexHndl lock;
    COM_OBJMAG_PARAM param;
    COM_OBJ_NODE* slots;
    uint8_t* privBase;
    COM_OBJ_NODE** lostList;
    uint32_t idleCnt;
    uint32_t lostCnt;
    uint32_t serial;
};

namespace {

bool argsOk(const void* a, const void* b, const char* name) {
    if (a != nullptr && b != nullptr) return true;
    DSP_LOG(OSA_LOG_ERR, "%s input param error!!!\n", name);
    return false;
}

void unlink(COM_OBJ_NODE* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = n;
}

void resetLocked(COM_OBJMAG* m) {
    m->active.next = m->active.prev = &m->active;
    m->idleCnt = m->param.maxNum;
    m->lostCnt = 0;
    m->serial = 0;
    std::memset(m->slots, 0, sizeof(COM_OBJ_NODE) * m->param.maxNum);
    if (m->privBase)
        std::memset(m->privBase, 0, static_cast<size_t>(m->param.maxNum) * m->param.privSize);
    std::memset(m->lostList, 0, sizeof(COM_OBJ_NODE*) * m->param.maxNum);
}

// Looks the id up in the active list; *broken tells a null link apart from an absent id.
COM_OBJ_NODE* findLocked(COM_OBJMAG* m, uint32_t id, bool* broken = nullptr) {
    for (COM_OBJ_NODE* n = m->active.next; n != &m->active; n = n->next) {
        if (n == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "OSA_listForEach pObjInfo is NULL\n");
            if (broken) *broken = true;
            return nullptr;
        }
        if (n->objId == id) return n;
    }
    return nullptr;
}

// Takes the first free slot for a new object and appends it to the active list; called with the
// manager locked.
int COM_objMagAdd(COM_OBJMAG* m, uint32_t id, COM_OBJ_NODE** node) {
    uint32_t i = 0;
    while (i < m->param.maxNum && m->slots[i].slotFlag != 0) ++i;
    if (i == m->param.maxNum) {
        DSP_LOG(OSA_LOG_ERR, "no empty info buffer! index %d, idle buf num %d\n",
                static_cast<int>(i), static_cast<int>(m->idleCnt));
        return -1;
    }
    COM_OBJ_NODE* n = &m->slots[i];
    std::memset(n, 0, sizeof *n);
    if (m->privBase) {
        n->priv = m->privBase + static_cast<size_t>(i) * m->param.privSize;
        std::memset(n->priv, 0, m->param.privSize);
    }
    n->slotFlag = 1;
    n->objId = id;
    if (m->param.serialMode == 1) n->serial = m->serial++;
    m->idleCnt--;
    n->prev = m->active.prev;
    n->next = &m->active;
    m->active.prev->next = n;
    m->active.prev = n;
    *node = n;
    return 0;
}

// The allocator takes a 32-bit size: a larger area is refused rather than cut to its low bits,
// which would hand back a block smaller than the counts the manager then writes through.
void* allocArea(uint64_t count, uint64_t each) {
    const uint64_t bytes = count * each;
    if (each != 0 && bytes / each != count) return nullptr;
    if (bytes > UINT32_MAX) return nullptr;
    return IVF_memAlloc(static_cast<uint32_t>(bytes));
}

}  // namespace

extern "C" {

int COM_objMagCreate(const COM_OBJMAG_PARAM* param, COM_OBJMAG** out) {
    if (!argsOk(param, out, "COM_objMagCreate")) return -1;
    *out = nullptr;
    if (param->maxNum == 0) {
        DSP_LOG(OSA_LOG_ERR, "Invalid param, maxNum:%d\n", static_cast<int>(param->maxNum));
        return -1;
    }
    auto* m = static_cast<COM_OBJMAG*>(IVF_memAlloc(sizeof(COM_OBJMAG)));
    if (m == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "alloc manger failed\n");
        return -1;
    }
    std::memset(m, 0, sizeof *m);
    m->param = *param;
    int st = OSA_mutexCreate(0, &m->lock);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_mutexCreate failed! ret is %d. \n", st);
        IVF_memFree(m);
        return -1;
    }
    auto fail = [&](const char* msg) {
        DSP_LOG(OSA_LOG_ERR, "%s", msg);
        if (m->lostList) IVF_memFree(m->lostList);
        if (m->privBase) IVF_memFree(m->privBase);
        if (m->slots) IVF_memFree(m->slots);
        OSA_mutexDelete(m->lock);
        IVF_memFree(m);
        return -1;
    };
    m->slots = static_cast<COM_OBJ_NODE*>(allocArea(param->maxNum, sizeof(COM_OBJ_NODE)));
    if (m->slots == nullptr) return fail("alloc ObjBase failed\n");
    if (param->privSize != 0) {
        m->privBase = static_cast<uint8_t*>(allocArea(param->maxNum, param->privSize));
        if (m->privBase == nullptr) return fail("alloc UsrPrivBase failed\n");
    }
    m->lostList = static_cast<COM_OBJ_NODE**>(allocArea(param->maxNum, sizeof(COM_OBJ_NODE*)));
    if (m->lostList == nullptr) return fail("alloc ObjBase failed\n");
    resetLocked(m);
    DSP_LOG(OSA_LOG_INFO, "%s done: obj maxNum=%d \n", "COM_objMagCreate",
            static_cast<int>(param->maxNum));
    *out = m;
    return 0;
}

int COM_objMagDelete(COM_OBJMAG* m) {
    if (m == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s input param error!!!\n", "COM_objMagDelete");
        return -1;
    }
    IVF_memFree(m->lostList);
    if (m->privBase) IVF_memFree(m->privBase);
    IVF_memFree(m->slots);
    OSA_mutexDelete(m->lock);
    IVF_memFree(m);
    return 0;
}

int COM_objMagReset(COM_OBJMAG* m) {
    if (m == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s input param error!!!\n", "COM_objMagReset");
        return -1;
    }
    OSA_mutexLock(m->lock);
    resetLocked(m);
    OSA_mutexUnlock(m->lock);
    return 0;
}

int COM_objMagGetNodeById(COM_OBJMAG* m, uint32_t id, COM_OBJ_NODE** node) {
    if (!argsOk(m, node, "COM_objMagGetNodeById")) return -1;
    bool broken = false;
    if (COM_OBJ_NODE* n = findLocked(m, id, &broken)) *node = n;
    return broken ? -1 : 0;
}

int COM_objMagNodeUpdate(COM_OBJMAG* m, uint32_t id, COM_OBJ_NODE** node) {
    if (!argsOk(m, node, "COM_objMagNodeUpdate")) return -1;
    OSA_mutexLock(m->lock);
    COM_OBJ_NODE* n = findLocked(m, id);
    if (n != nullptr) {
        n->state = COM_OBJ_SEEN;
        n->frameCnt += n->missCnt;
        n->missCnt = 0;
    } else {
        if (COM_objMagAdd(m, id, &n) != 0) {
            DSP_LOG(OSA_LOG_ERR, "COM_objMagAdd new obj error! id %d\n", static_cast<int>(id));
            OSA_mutexUnlock(m->lock);
            return -1;
        }
        n->state = COM_OBJ_NEW;
    }
    n->seen = 1;
    n->frameCnt++;
    *node = n;
    OSA_mutexUnlock(m->lock);
    return 0;
}

int COM_objMagCheckLost(COM_OBJMAG* m, COM_OBJ_NODE*** lostList, uint32_t* lostCnt) {
    if (!argsOk(m, lostList, "COM_objMagCheckLost") || !argsOk(m, lostCnt, "COM_objMagCheckLost"))
        return -1;
    OSA_mutexLock(m->lock);
    if (m->lostCnt != 0) {
        DSP_LOG(OSA_LOG_ERR, "lostList not NULL, should free lostList first!\n");
        OSA_mutexUnlock(m->lock);
        return -1;
    }
    for (COM_OBJ_NODE* n = m->active.next; n != &m->active; n = n->next) {
        if (n->seen) continue;
        if (++n->missCnt > m->param.lostThreshold && n->slotFlag == 1) {
            n->state = COM_OBJ_LOST;
            n->slotFlag = 2;
            m->lostList[m->lostCnt++] = n;
        }
    }
    *lostList = m->lostList;
    *lostCnt = m->lostCnt;
    OSA_mutexUnlock(m->lock);
    return 0;
}

int COM_objMagStateReset(COM_OBJMAG* m) {
    if (m == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s input param error!!!\n", "COM_objMagStateReset");
        return -1;
    }
    OSA_mutexLock(m->lock);
    for (uint32_t i = 0; i < m->lostCnt; ++i) {
        COM_OBJ_NODE* n = m->lostList[i];
        if (n == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "lost obj is null!\n");
            continue;
        }
        if (n->slotFlag != 2) {
            DSP_LOG(OSA_LOG_ERR, "lost obj infoFlag is error!!! %d\n", n->slotFlag);
            continue;
        }
        unlink(n);
        n->slotFlag = 0;
        m->idleCnt++;
        m->lostList[i] = nullptr;
    }
    m->lostCnt = 0;
    for (COM_OBJ_NODE* n = m->active.next; n != &m->active; n = n->next) n->seen = 0;
    OSA_mutexUnlock(m->lock);
    return 0;
}

}  // extern "C"
