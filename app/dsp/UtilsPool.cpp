#include <cstddef>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/utils_pool.h"

static_assert(sizeof(UTILS_BLK_POOL_PARAM) == 80, "block-pool parameters are 80 bytes");

struct UTILS_BLK {
    OSA_ListNode link;
    UTILS_BLK_POOL* pool;
    uint32_t index;
    uint32_t refCnt;
    void* data;
};

struct UTILS_BLK_POOL {
    UTILS_BLK_POOL* next;
    UTILS_BLK_POOL_PARAM param;
    OSA_MutexHndl lock;
    uint8_t* area;
    UTILS_BLK* blocks;
    OSA_QueListHndl freeQue;
};

namespace {

constexpr uint64_t kMagic = 0x89abcdef01234567ull;
constexpr uint64_t kGuard = 0x5555555555555555ull;

struct BlkHeader {
    uint64_t magic;
    UTILS_BLK* blk;
    uint64_t guard[2];
};
static_assert(sizeof(BlkHeader) == 32, "block header is 32 bytes");

struct Registry {
    bool inited = false;
    OSA_MutexHndl lock = nullptr;
    UTILS_BLK_POOL* pools = nullptr;
    int count = 0;
} g_reg;

void freePool(UTILS_BLK_POOL* p) {
    if (p->freeQue) OSA_queListDelete(p->freeQue);
    if (p->area) OSA_memUFree(p->area);
    if (p->blocks) OSA_memUFree(p->blocks);
    if (p->lock) OSA_mutexDelete(p->lock);
    OSA_memUFree(p);
}

}  // namespace

struct UTILS_MEMPOOL {
    UTILS_MEMPOOL_PARAM param;
    OSA_QueListHndl que;
    uint32_t totalLen;
    uint32_t pad;
};
static_assert(sizeof(UTILS_MEMPOOL) == 40, "memory-pool header is 40 bytes");

namespace {
struct MemElem {
    OSA_ListNode link;
    void* data;
};
static_assert(sizeof(MemElem) == 24, "element head is 24 bytes");
}  // namespace

extern "C" {

int UTILS_blkInit(void) {
    if (g_reg.inited) return 0;
    if (OSA_mutexCreate(0, &g_reg.lock) != 0) {
        DSP_LOG(OSA_LOG_ERR, "create mutex failed\n");
        return -1;
    }
    g_reg.inited = true;
    DSP_LOG(OSA_LOG_INFO, "UTILS_BlkInit OK\n");
    return 0;
}

int UTILS_blkDeInit(void) {
    if (!g_reg.inited) return 0;
    if (g_reg.count > 0) {
        DSP_LOG(OSA_LOG_WARN, "cannot deInit, poolCnt=%d \n", g_reg.count);
        return 0;
    }
    OSA_mutexDelete(g_reg.lock);
    g_reg = Registry{};
    return 0;
}

int UTILS_blkCreatePool(const UTILS_BLK_POOL_PARAM* param, UTILS_BLK_POOL** out) {
    if (param == nullptr || out == nullptr) return -1;
    if (param->blockCnt < 1 || param->blockCnt > UTILS_BLK_MAX) {
        DSP_LOG(OSA_LOG_ERR, "Invalid para, blockCnt:%d, must <= %d\n",
                static_cast<int>(param->blockCnt), UTILS_BLK_MAX);
        return -1;
    }
    if (!g_reg.inited && UTILS_blkInit() != 0) return -1;
    auto* p = static_cast<UTILS_BLK_POOL*>(OSA_memUCallocAlign(sizeof(UTILS_BLK_POOL), 0));
    if (p == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "alloc obj failed\n");
        return -1;
    }
    p->param = *param;
    auto fail = [&](const char* msg) {
        DSP_LOG(OSA_LOG_ERR, "%s", msg);
        freePool(p);
        return -1;
    };
    if (OSA_mutexCreate(0, &p->lock) != 0) return fail("Create mutex failed\n");
    p->blocks =
        static_cast<UTILS_BLK*>(OSA_memUCallocAlign(sizeof(UTILS_BLK) * param->blockCnt, 0));
    if (p->blocks == nullptr) return fail("alloc block arr failed\n");
    size_t stride = static_cast<size_t>(param->blockSize) + sizeof(BlkHeader);
    stride = (stride + 7) & ~static_cast<size_t>(7);
    p->area = static_cast<uint8_t*>(OSA_memUCallocAlign(stride * param->blockCnt, 0));
    if (p->area == nullptr) return fail("alloc obj failed\n");
    OSA_QueAttrs qa{};
    qa.maxElems = UTILS_BLK_MAX;
    if (OSA_queListCreate(&qa, &p->freeQue) != 0) return fail("create lists failed\n");
    for (uint32_t i = 0; i < param->blockCnt; ++i) {
        UTILS_BLK* b = &p->blocks[i];
        auto* h = reinterpret_cast<BlkHeader*>(p->area + stride * i);
        *h = BlkHeader{kMagic, b, {kGuard, kGuard}};
        b->pool = p;
        b->index = i;
        b->refCnt = 0;
        b->data = h + 1;
        if (OSA_queListPut(p->freeQue, &b->link, 0) != 0) return fail("\n");
    }
    OSA_mutexLock(g_reg.lock);
    p->next = g_reg.pools;
    g_reg.pools = p;
    g_reg.count++;
    OSA_mutexUnlock(g_reg.lock);
    DSP_LOG(OSA_LOG_INFO, "%s done: blockCnt=%d blockSize=%d \n", "UTILS_blkCreatePool",
            static_cast<int>(param->blockCnt), static_cast<int>(param->blockSize));
    *out = p;
    return 0;
}

int UTILS_blkDeletePool(UTILS_BLK_POOL* pool) {
    if (pool == nullptr) return -1;
    OSA_mutexLock(g_reg.lock);
    for (UTILS_BLK_POOL** l = &g_reg.pools; *l != nullptr; l = &(*l)->next)
        if (*l == pool) {
            *l = pool->next;
            g_reg.count--;
            break;
        }
    OSA_mutexUnlock(g_reg.lock);
    freePool(pool);
    return 0;
}

int UTILS_blkFreeCount(UTILS_BLK_POOL* pool) {
    return pool == nullptr ? -1 : OSA_queListGetCount(pool->freeQue);
}

int UTILS_blkGet(UTILS_BLK_POOL* pool, UTILS_BLK** block, int32_t waitMs) {
    if (pool == nullptr || block == nullptr) return -1;
    int freeCnt = OSA_queListGetCount(pool->freeQue);
    if (freeCnt <= static_cast<int>(pool->param.blockCnt / 8))
        DSP_LOG(OSA_LOG_INFO, "%s queCnt=%d \n", "UTILS_blkGet", freeCnt);
    OSA_ListNode* n = nullptr;
    int st = OSA_queListGet(pool->freeQue, &n, waitMs);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_queListGet fail\n");
        return st;
    }
    if (n == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "NULL == pNode\n");
        return -1;
    }
    auto* b = reinterpret_cast<UTILS_BLK*>(n);
    OSA_mutexLock(pool->lock);
    b->refCnt++;
    OSA_mutexUnlock(pool->lock);
    *block = b;
    return 0;
}

void* UTILS_blkGetPtr(UTILS_BLK* block) {
    if (block == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pBlkObj NULL\n");
        return nullptr;
    }
    return block->data;
}

int UTILS_blkPtr2Handle(void* data, UTILS_BLK** block) {
    if (data == nullptr || block == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pBlock null\n");
        return -1;
    }
    auto* h = static_cast<BlkHeader*>(data) - 1;
    if (h->magic != kMagic) {
        DSP_LOG(OSA_LOG_ERR, "wrong magicNum 0x%x 0x%x \n",
                static_cast<unsigned>(h->magic & 0xffffffffu),
                static_cast<unsigned>(h->magic >> 32));
        *block = nullptr;
        return -1;
    }
    *block = h->blk;
    return 0;
}

int UTILS_blkRef(UTILS_BLK* block) {
    if (block == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "get blk obj failed\n");
        return -1;
    }
    if (block->pool == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pPoolObj NULL\n");
        return -1;
    }
    OSA_mutexLock(block->pool->lock);
    block->refCnt++;
    OSA_mutexUnlock(block->pool->lock);
    return 0;
}

int UTILS_blkPut(UTILS_BLK* block) {
    if (block == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pBlkObj NULL\n");
        return -1;
    }
    UTILS_BLK_POOL* p = block->pool;
    if (p == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pPoolObj NULL\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    if (block->refCnt == 0) {
        OSA_mutexUnlock(p->lock);
        DSP_LOG(OSA_LOG_ERR, "refCnt already 0!\n");
        return -1;
    }
    bool last = --block->refCnt == 0;
    OSA_mutexUnlock(p->lock);
    if (!last) return 0;
    if (p->param.releaseCb != nullptr) p->param.releaseCb(block->data, p->param.user);
    int st = OSA_queListPut(p->freeQue, &block->link, 0);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_queListPut fail \n");
        return st;
    }
    return 0;
}

int UTILS_blkPutPtr(void* data) {
    UTILS_BLK* b = nullptr;
    if (UTILS_blkPtr2Handle(data, &b) != 0) {
        DSP_LOG(OSA_LOG_ERR, "UTILS_blkPtr2Handle\n");
        return -1;
    }
    if (UTILS_blkPut(b) != 0) {
        DSP_LOG(OSA_LOG_ERR, "UTILS_blkPut\n");
        return -1;
    }
    return 0;
}

int UTILS_blkDump(UTILS_BLK_POOL* pool) {
    if (pool == nullptr) return -1;
    DSP_LOG(OSA_LOG_INFO, "BlockPool[%s] blockCnt:%u, inUse:%u\n", pool->param.name,
            pool->param.blockCnt,
            pool->param.blockCnt - static_cast<uint32_t>(OSA_queListGetCount(pool->freeQue)));
    if (pool->param.dumpCb == nullptr) {
        DSP_LOG(OSA_LOG_WARN, "blkDumpCb is NULL!\n");
        return -1;
    }
    for (uint32_t i = 0; i < pool->param.blockCnt; ++i)
        if (pool->param.dumpCb(pool->blocks[i].data, pool->param.user) != 0) return -1;
    return 0;
}

int UTILS_blkPrintPoolCnt(void) {
    DSP_LOG(OSA_LOG_INFO, "poolCnt=%d \n", g_reg.count);
    return 0;
}

int UTILS_memPoolCreate(const UTILS_MEMPOOL_PARAM* param, UTILS_MEMPOOL** out) {
    if (param == nullptr || out == nullptr || param->elemCnt == 0 || param->elemCnt > 0xffff) {
        DSP_LOG(OSA_LOG_ERR, "invalid param input\n");
        return -1;
    }
    uint64_t total = sizeof(UTILS_MEMPOOL) +
                     static_cast<uint64_t>(param->elemCnt) * (sizeof(MemElem) + param->elemSize);
    if (total > 0xffffffffu) {
        DSP_LOG(OSA_LOG_ERR, "invalid param input\n");
        return -1;
    }
    auto* p = static_cast<UTILS_MEMPOOL*>(OSA_memUCallocAlign(total, 0));
    if (p == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "failed to mem alloc");
        return -1;
    }
    p->param = *param;
    p->totalLen = static_cast<uint32_t>(total);
    OSA_QueAttrs qa{};
    qa.maxElems = static_cast<uint16_t>(param->elemCnt);
    if (OSA_queListCreate(&qa, &p->que) != 0) {
        DSP_LOG(OSA_LOG_ERR, "failed to utils que create\n");
        OSA_memUFree(p);
        return -1;
    }
    auto* base = reinterpret_cast<uint8_t*>(p + 1);
    for (uint32_t i = 0; i < param->elemCnt; ++i) {
        auto* e = reinterpret_cast<MemElem*>(base + static_cast<size_t>(i) *
                                                        (sizeof(MemElem) + param->elemSize));
        e->data = e + 1;
        if (OSA_queListPut(p->que, &e->link, 0) != 0) {
            DSP_LOG(OSA_LOG_ERR, "failed to put osa que list\n");
            OSA_queListDelete(p->que);
            OSA_memUFree(p);
            return -1;
        }
    }
    DSP_LOG(OSA_LOG_INFO, "UTILS_memPoolCreate len %d\n", static_cast<int>(p->totalLen));
    *out = p;
    return 0;
}

int UTILS_memPoolGet(UTILS_MEMPOOL* pool, void** data) {
    if (pool == nullptr || data == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid param input\n");
        return -1;
    }
    OSA_ListNode* n = nullptr;
    if (OSA_queListGet(pool->que, &n, 0) != 0) {
        DSP_LOG(OSA_LOG_ERR, "failed to get que list\n");
        return -1;
    }
    *data = reinterpret_cast<MemElem*>(n)->data;
    return 0;
}

int UTILS_memPoolPut(UTILS_MEMPOOL* pool, void* data) {
    if (pool == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid param input\n");
        return -1;
    }
    auto* first = reinterpret_cast<uint8_t*>(pool + 1);
    auto* end = reinterpret_cast<uint8_t*>(pool) + pool->totalLen;
    auto* d = static_cast<uint8_t*>(data);
    size_t stride = sizeof(MemElem) + pool->param.elemSize;
    if (d < first + sizeof(MemElem) || d >= end || (d - first - sizeof(MemElem)) % stride != 0) {
        DSP_LOG(OSA_LOG_ERR, "invalid mem addr %p\n", data);
        return -1;
    }
    auto* e = reinterpret_cast<MemElem*>(d - sizeof(MemElem));
    if (OSA_queListPut(pool->que, &e->link, 0) != 0) {
        DSP_LOG(OSA_LOG_ERR, "failed to put que list\n");
        return -1;
    }
    return 0;
}

int UTILS_memPoolDel(UTILS_MEMPOOL* pool) {
    if (pool == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid param input\n");
        return -1;
    }
    int st = OSA_queListDelete(pool->que);
    OSA_memUFree(pool);
    return st;
}

int UTILS_memPoolGetCnt(UTILS_MEMPOOL* pool) {
    if (pool == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid param input\n");
        return -1;
    }
    return OSA_queListGetCount(pool->que);
}

}  // extern "C"
