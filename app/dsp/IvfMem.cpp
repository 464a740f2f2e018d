// Block pools: 64 size classes in 256-byte steps, at most 5 free blocks cached per class, so a
// running frame road recycles its message blocks instead of asking the system.
#include <cstring>

#include "app/dsp/IvfInternal.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"

namespace {

constexpr int kClasses = 64;
constexpr int kMaxCached = 5;
constexpr uint32_t kMagicBase = 0xfeb0ca1cu;

struct IVF_MEM_BLK {
    uint32_t poolId;
    uint32_t magicNo;
    IVF_MEM_BLK* next;
};
static_assert(sizeof(IVF_MEM_BLK) == 16, "block header is 16 bytes");

struct IVF_MEM_POOL {
    uint32_t blkSize;  // 0: class unused
    uint16_t sysCnt;   // blocks taken from the system and not returned
    uint8_t poolId;
    uint8_t freeCnt;
    IVF_MEM_BLK* freeList;
};

OSA_MutexHndl g_lock = nullptr;
IVF_MEM_POOL* g_pools = nullptr;

uint32_t magicOf(uint32_t id) {
    return kMagicBase | (id << 5);
}

}  // namespace

int IVF_memStart() {
    if (g_pools != nullptr) return 0;
    if (OSA_mutexCreate(0, &g_lock) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return -1;
    }
    g_pools = static_cast<IVF_MEM_POOL*>(OSA_memUCallocAlign(sizeof(IVF_MEM_POOL) * kClasses, 0));
    if (g_pools == nullptr) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        OSA_mutexDelete(g_lock);
        g_lock = nullptr;
        return -1;
    }
    for (int i = 0; i < kClasses; ++i) g_pools[i].poolId = static_cast<uint8_t>(i);
    return 0;
}

int IVF_memStop() {
    if (g_pools == nullptr) return 0;
    OSA_mutexLock(g_lock);
    for (int i = 0; i < kClasses; ++i) {
        IVF_MEM_BLK* b = g_pools[i].freeList;
        while (b != nullptr) {
            IVF_MEM_BLK* next = b->next;
            OSA_memUFree(b);
            b = next;
        }
    }
    OSA_memUFree(g_pools);
    g_pools = nullptr;
    OSA_mutexUnlock(g_lock);
    OSA_mutexDelete(g_lock);
    g_lock = nullptr;
    return 0;
}

extern "C" void* IVF_memAlloc(uint32_t size) {
    if (g_pools == nullptr) {
        IVF_LOG(OSA_LOG_WARN, "never init !!!\n");
        return nullptr;
    }
    if (size > 0xffffffffu - 16 - 255) return nullptr;
    uint32_t blkSize = (size + 16 + 255) & ~255u;
    OSA_mutexLock(g_lock);
    IVF_MEM_POOL* pool = nullptr;
    for (int i = 0; i < kClasses && pool == nullptr; ++i)
        if (g_pools[i].blkSize == blkSize) pool = &g_pools[i];
    for (int i = 0; i < kClasses && pool == nullptr; ++i)
        if (g_pools[i].blkSize == 0) {
            pool = &g_pools[i];
            pool->blkSize = blkSize;
        }
    if (pool == nullptr) {
        OSA_mutexUnlock(g_lock);
        IVF_LOG(OSA_LOG_WARN, "No suitable mem pool for the size!\n");
        return nullptr;
    }
    IVF_MEM_BLK* b = pool->freeList;
    if (b != nullptr) {
        pool->freeList = b->next;
        pool->freeCnt--;
    } else {
        b = static_cast<IVF_MEM_BLK*>(OSA_memUAllocAlign(blkSize, 0));
        if (b == nullptr) {
            OSA_mutexUnlock(g_lock);
            return nullptr;
        }
        pool->sysCnt++;
    }
    b->poolId = pool->poolId;
    b->magicNo = magicOf(pool->poolId);
    b->next = nullptr;
    OSA_mutexUnlock(g_lock);
    return reinterpret_cast<uint8_t*>(b) + sizeof(IVF_MEM_BLK);
}

extern "C" int IVF_memFree(void* block) {
    if (block == nullptr) return -1;
    auto* b = reinterpret_cast<IVF_MEM_BLK*>(static_cast<uint8_t*>(block) - sizeof(IVF_MEM_BLK));
    if (b->poolId >= kClasses || b->magicNo != magicOf(b->poolId)) {
        IVF_LOG(OSA_LOG_ERR, "Put Block to Pool fail,magicNo:%d poolId:%d\n", b->magicNo,
                b->poolId);
        return -1;
    }
    if (g_pools == nullptr) {  // pools already stopped: the block was its holder's, give it back
        b->magicNo = 0;
        OSA_memUFree(b);
        return 0;
    }
    OSA_mutexLock(g_lock);
    IVF_MEM_POOL* pool = &g_pools[b->poolId];
    if (pool->freeCnt < kMaxCached) {
        b->poolId = 0;
        b->magicNo = 0;
        b->next = pool->freeList;
        pool->freeList = b;
        pool->freeCnt++;
    } else {
        b->magicNo = 0;
        OSA_memUFree(b);
        pool->sysCnt--;
    }
    OSA_mutexUnlock(g_lock);
    return 0;
}

extern "C" int IVF_memPrint(void) {
    if (g_pools == nullptr) return 0;
    OSA_mutexLock(g_lock);
    int used = 0;
    uint64_t bytes = 0;
    for (int i = 0; i < kClasses; ++i) {
        if (g_pools[i].blkSize == 0) continue;
        IVF_LOG(OSA_LOG_INFO, "poolId[%d] size:%d, Cnt:%d\n", i, g_pools[i].blkSize,
                g_pools[i].sysCnt);
        ++used;
        bytes += static_cast<uint64_t>(g_pools[i].blkSize) * g_pools[i].sysCnt;
    }
    IVF_LOG(OSA_LOG_INFO, "poolUsedCnt:%d, poolMemUsedSize:%d Byte\n", used,
            static_cast<int>(bytes));
    OSA_mutexUnlock(g_lock);
    return 0;
}

int IVF_memClassInfo(uint32_t size, uint32_t* blkSize, uint32_t* sysCnt, uint32_t* freeCnt) {
    if (g_pools == nullptr) return -1;
    uint32_t want = (size + 16 + 255) & ~255u;
    OSA_mutexLock(g_lock);
    int rc = -1;
    for (int i = 0; i < kClasses; ++i)
        if (g_pools[i].blkSize == want) {
            if (blkSize) *blkSize = want;
            if (sysCnt) *sysCnt = g_pools[i].sysCnt;
            if (freeCnt) *freeCnt = g_pools[i].freeCnt;
            rc = 0;
            break;
        }
    OSA_mutexUnlock(g_lock);
    return rc;
}
