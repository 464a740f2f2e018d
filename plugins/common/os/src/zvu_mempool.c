/* Region pool: 32-byte headers inside the region, blocks in address order. */
#include "plugins/common/os/src/zvu_mempool.h"

#include <errno.h>
#include <time.h>

#include "plugins/common/os/src/zvu_internal.h"

#define HDR (32)

typedef struct Block {
    struct Block* prev;
    struct Block* next;
    int32_t used;
    int32_t pad;
    uintptr_t data;
} Block;

_Static_assert(sizeof(Block) == HDR, "block header is 32 bytes");

struct ZvuMemPool {
    Block* head;
    uintptr_t base;
    void* virtBase;
    uint64_t physBase;
    uintptr_t end;
    int32_t size;
    int32_t maxFree;
    pthread_mutex_t mtx;
    pthread_cond_t cond;
    pthread_condattr_t condAttr;
};

static int32_t payload(const ZvuMemPool* p, const Block* b) {
    uintptr_t stop = b->next ? (uintptr_t)b->next : p->end;
    return (int32_t)(stop - b->data);
}

static void recompute_max(ZvuMemPool* p) {
    int32_t m = 0;
    for (Block* b = p->head; b; b = b->next)
        if (!b->used && payload(p, b) > m) m = payload(p, b);
    p->maxFree = m;
}

int32_t zvu_mempool_create(ZvuMemPool** out, void* virtBase, uint64_t physBase, int32_t size) {
    ZVU_ASSERT(out != NULL);
    ZVU_ASSERT(virtBase != NULL || physBase != 0);
    ZVU_ASSERT(size > HDR);
    ZvuMemPool* p = ZVIVS_SDK_MemCalloc(sizeof(*p));
    ZVU_ASSERT(p != NULL);
    p->virtBase = virtBase;
    p->physBase = physBase;
    p->base = virtBase ? (uintptr_t)virtBase : (uintptr_t)physBase;
    p->size = size;
    p->end = p->base + (uintptr_t)size;
    /* A pool known only by its physical range keeps its headers in that range: the caller's
     * physical base must then be addressable, as on a flat-mapped chip. */
    Block* b = (Block*)p->base;
    memset(b, 0, sizeof(*b));
    b->data = p->base + HDR;
    p->head = b;
    p->maxFree = size - HDR;
    ZVU_ASSERT(pthread_mutex_init(&p->mtx, NULL) == 0);
    ZVU_ASSERT(zvu_cond_init_mono(&p->cond, &p->condAttr) == 0);
    *out = p;
    return 0;
}

int32_t zvu_mempool_destroy(ZvuMemPool* p) {
    ZVU_ASSERT(p != NULL);
    ZVU_ASSERT(pthread_cond_destroy(&p->cond) == 0);
    pthread_condattr_destroy(&p->condAttr);
    ZVU_ASSERT(pthread_mutex_destroy(&p->mtx) == 0);
    ZVIVS_SDK_MemFree(p);
    return 0;
}

int32_t zvu_mempool_max_free(ZvuMemPool* p) {
    pthread_mutex_lock(&p->mtx);
    int32_t m = p->maxFree;
    pthread_mutex_unlock(&p->mtx);
    return m;
}

/* Returns 1 when the request was served (or would be, when probing). */
static int try_alloc(ZvuMemPool* p, ZVIVS_SDK_Utils_MemAllocPrm* req) {
    int32_t size = req->size;
    uintptr_t align = req->align ? req->align : 1;
    if (size > p->maxFree) return 0;
    for (Block* b = p->head; b; b = b->next) {
        if (b->used) continue;
        uintptr_t pad = (align - (b->data % align)) % align;
        int32_t avail = payload(p, b);
        if ((intptr_t)avail <= (intptr_t)pad || avail - (int32_t)pad < size) continue;
        if (req->probe == 1) return 1;
        if (pad > 0) {
            /* Slide the header forward; the gap joins the previous block or is lost. */
            Block moved = *b;
            Block* nb = (Block*)((uintptr_t)b + pad);
            *nb = moved;
            nb->data = (uintptr_t)nb + HDR;
            if (nb->prev)
                nb->prev->next = nb;
            else
                p->head = nb;
            if (nb->next) nb->next->prev = nb;
            b = nb;
            avail -= (int32_t)pad;
        }
        /* The next header goes at an 8-byte boundary after the data, so headers stay aligned. */
        int32_t used = (size + 7) & ~7;
        if (used + HDR < avail) {
            Block* rest = (Block*)(b->data + (uintptr_t)used);
            memset(rest, 0, sizeof(*rest));
            rest->prev = b;
            rest->next = b->next;
            rest->data = (uintptr_t)rest + HDR;
            if (b->next) b->next->prev = rest;
            b->next = rest;
        }
        b->used = 1;
        if (p->virtBase) {
            req->virt = (void*)b->data;
            req->phys = p->physBase ? p->physBase + (b->data - (uintptr_t)p->virtBase) : 0;
        } else {
            req->virt = NULL;
            req->phys = b->data;
        }
        recompute_max(p);
        return 1;
    }
    return 0;
}

int32_t zvu_mempool_alloc(ZvuMemPool* p, ZVIVS_SDK_Utils_MemAllocPrm* req) {
    ZVU_ASSERT(p != NULL && req != NULL);
    struct timespec deadline;
    if (req->waitMs != 0 && req->waitMs != ZVIVS_SDK_WAIT_FOREVER)
        zvu_deadline(&deadline, req->waitMs);
    int32_t result = 0;
    pthread_mutex_lock(&p->mtx);
    pthread_cleanup_push(ZVIVS_SDK_Osa_MutexCleanupUnlock, &p->mtx);
    req->phys = 0;
    for (;;) {
        /* A size of nothing (a request that carried its size only in size64, which a region of
         * 32-bit size cannot serve) would get a block without payload, and its caller would
         * write over the next header: refused, without waiting for a free that cannot help. */
        if (req->size <= 0) {
            result = ZVIVS_SDK_FAIL;
            break;
        }
        if (try_alloc(p, req)) {
            result = 0;
            break;
        }
        if (req->waitMs == 0) {
            result = ZVIVS_SDK_FAIL;
            break;
        }
        int ret;
        if (req->waitMs == ZVIVS_SDK_WAIT_FOREVER) {
            ret = pthread_cond_wait(&p->cond, &p->mtx);
            if (ret != 0) {
                ZVU_ERR("pthread_cond_wait failed, ret:%d\n", ret);
                result = ZVIVS_SDK_FAIL;
                break;
            }
        } else {
            ret = pthread_cond_timedwait(&p->cond, &p->mtx, &deadline);
            if (ret == ETIMEDOUT) {
                result = ZVIVS_SDK_TIMEOUT;
                break;
            }
            if (ret != 0) {
                ZVU_ERR("pthread_cond_timedwait failed, ret:%d\n", ret);
                result = ZVIVS_SDK_FAIL;
                break;
            }
        }
    }
    if (result != 0) {
        int32_t used = 0;
        for (Block* b = p->head; b; b = b->next)
            if (b->used) used += payload(p, b);
        ZVU_ERR("total size %d, used %d,alloc size %d, mem pool max free size :%d\n", p->size, used,
                req->size, p->maxFree);
    }
    pthread_cleanup_pop(1);
    return result;
}

int32_t zvu_mempool_free(ZvuMemPool* p, void* virt, uint64_t phys) {
    ZVU_ASSERT(p != NULL);
    uintptr_t addr = p->virtBase ? (uintptr_t)virt : (uintptr_t)phys;
    pthread_mutex_lock(&p->mtx);
    /* Only the data address of a used block is accepted: anything else would corrupt the list. */
    Block* b = NULL;
    if (addr >= p->base + HDR && addr < p->end)
        for (Block* it = p->head; it; it = it->next)
            if (it->data == addr && it->used) {
                b = it;
                break;
            }
    if (!b) {
        pthread_mutex_unlock(&p->mtx);
        ZVU_ERR("AV free point illegal %p\n\r", (void*)addr);
        return ZVIVS_SDK_FAIL;
    }
    b->used = 0;
    if (b->prev && !b->prev->used) {
        Block* prev = b->prev;
        prev->next = b->next;
        if (b->next) b->next->prev = prev;
        b = prev;
    }
    if (b->next && !b->next->used) {
        Block* next = b->next;
        b->next = next->next;
        if (next->next) next->next->prev = b;
    }
    if (payload(p, b) > p->maxFree) p->maxFree = payload(p, b);
    pthread_cond_signal(&p->cond);
    pthread_mutex_unlock(&p->mtx);
    return 0;
}
