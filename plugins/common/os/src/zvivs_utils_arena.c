/* Arenas: zeroed blocks by bumping a cursor through 4 KiB pages, big requests from kept
 * blocks of the same size; everything is returned at once by a reset. */
#include "plugins/common/os/zvivs_utils_arena.h"

#include "plugins/common/os/src/zvu_internal.h"

// A small request is at most ARENA_BIG bytes, and a fresh page offers 4096 - 32 = 4064, so a new
// page can serve any small request. Raising ARENA_BIG above 4064 would break that.
#define ARENA_PAGE (4096)
#define ARENA_HDR (32)
#define ARENA_BIG (2048)

// The header sits at the start of the memory it describes: the payload begins 32 bytes further on,
// and freeing the header's address frees the payload with it. The same type serves as list head,
// where only the two links are used.
typedef struct ArenaHdr {
    struct ArenaHdr* next;
    struct ArenaHdr* prev;
    uint8_t* cursor;
    int32_t size;   /* whole page or block, header included */
    // For a big block this is 0 while it is handed out, and the full payload size once a reset has
    // made it reusable.
    int32_t remain; /* free bytes after the cursor */
} ArenaHdr;

// Payload addresses are computed with ARENA_HDR, not sizeof, so the two must agree. Three 8-byte
// pointers and two 4-byte integers give 32; with 4-byte pointers the sum is 20 and the build
// stops.
_Static_assert(sizeof(ArenaHdr) == ARENA_HDR, "arena header is 32 bytes");

// Every page or big block hangs on one of the four lists, and mtx guards lists and totals during
// allocation and reset. An empty head points at itself, so the object must not be moved or copied
// once set up.
struct ZVIVS_SDK_Utils_ArenaObj {
    ArenaHdr freePages;
    // Pages that were too short for some request. They may still have free bytes, but only a reset
    // puts them back into use.
    ArenaHdr busyPages;
    // Zeroed big blocks from before the last reset, waiting for a request of exactly their size;
    // the next reset frees those nobody took.
    ArenaHdr bigFree;
    ArenaHdr bigBusy;
    char name[ZVIVS_SDK_NAME_LEN];
    pthread_mutex_t mtx;
    ZVIVS_SDK_Utils_MemHndl memHdl;
    // Set only when the arena made its own memory handle. Destroy deletes this one and leaves a
    // handle lent through the parameters alone.
    ZVIVS_SDK_Utils_MemHndl ownHdl;
    // Bytes obtained from the memory handle, headers included; the arena object itself is not
    // counted.
    uint64_t totalAlloc;
    // Number of pages and big blocks ever obtained; it does not drop when a reset frees big
    // blocks.
    uint64_t totalCnt;
    // Bytes requested since the last reset, before rounding: a request for 13 adds 13 although it
    // takes 16 from its page.
    uint64_t totalUsing;
    ZvuNode node;
};

struct ZVIVS_SDK_Utils_ArenaPoolObj {
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t count;
    // Owns the arenas for the pool's whole life, whether they are handed out or not; destruction
    // walks this array, not the stack.
    ZVIVS_SDK_Utils_ArenaHndl* all;
    // Entries 0 to nFree - 1 are the arenas ready to be taken. The top is used first, so the arena
    // put back last is the next one out.
    ZVIVS_SDK_Utils_ArenaHndl* freeStack;
    int32_t nFree;
    pthread_mutex_t mtx;
    pthread_cond_t cond;
    ZVIVS_SDK_Utils_MemHndl memHdl;
    // putTotal also counts the initial filling, so a new pool of 4 starts at 4. getTotal rises
    // before the wait and getOk after it, so their difference shows callers that have not received
    // an arena.
    int32_t putTotal, getTotal, getOk;
    int32_t id;
    // Stays zeroed until the pool is registered; Destroy reads a null next pointer as "never
    // listed".
    ZvuNode node;
};

// Bookkeeping shared in form by arenas and pools, with one instance each. The lock covers the list
// and count when objects are added or removed, as well as refCnt.
typedef struct {
    ZVIVS_SDK_Osa_MutexHndl lock;
    ZvuNode list;
    int32_t inited;
    int32_t refCnt;
    int32_t count;
} ArenaModule;

static ArenaModule s_arenaMod;
static ArenaModule s_poolMod;

/* ---- header lists (circular, the head is a header without payload) ---- */
static void hl_init(ArenaHdr* h) {
    h->next = h->prev = h;
}
static int hl_empty(const ArenaHdr* h) {
    return h->next == h;
}
// The node's own links keep their old values, so callers must push it onto another list or free it
// straight away.
static void hl_unlink(ArenaHdr* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
}
static void hl_push_front(ArenaHdr* head, ArenaHdr* n) {
    n->next = head->next;
    n->prev = head;
    head->next->prev = n;
    head->next = n;
}

/* ---- module lifecycles ---- */
static int32_t arena_module_init(ArenaModule* m, const char* func) {
    if (m->inited) {
        ZVIVS_SDK_Osa_MutexLock(m->lock);
        int32_t cnt = ++m->refCnt;
        ZVIVS_SDK_Osa_MutexUnlock(m->lock);
        ZVU_INFO_F(func, " refValue:%d\n", cnt);
        return 0;
    }
    memset(m, 0, sizeof(*m));
    zvu_list_init(&m->list);
    ZVIVS_SDK_Osa_MutexAttr ma;
    memset(&ma, 0, sizeof(ma));
    zvu_copy_name(ma.name, "Arean_ThrPool");
    ma.debug = 1;
    int32_t ret = ZVIVS_SDK_Osa_MutexCreate(&m->lock, &ma);
    m->inited = 1;
    m->refCnt = 1;
    return ret;
}

int32_t ZVIVS_SDK_Utils_Arena_Init(void) {
    return arena_module_init(&s_arenaMod, __func__);
}
int32_t ZVIVS_SDK_Utils_ArenaPool_Init(void) {
    return arena_module_init(&s_poolMod, __func__);
}

static void arena_summary(ZVIVS_SDK_Utils_ArenaHndl a);

// Drops one reference and tears the module down with the last one. A call without a prior init, or
// one that leaves references behind, returns 0 and changes nothing else.
static int32_t arena_module_deinit(ArenaModule* m, const char* func, const char* notInited,
                                   int isPool) {
    if (!m->inited) {
        ZVU_WARN_F(func, "%s\n", notInited);
        return 0;
    }
    if (m->refCnt < 1) {
        ZVU_ERR_F(func, " Invalid refCnt:%d\n ", m->refCnt);
        return 0;
    }
    ZVIVS_SDK_Osa_MutexLock(m->lock);
    int32_t cnt = --m->refCnt;
    ZVIVS_SDK_Osa_MutexUnlock(m->lock);
    if (cnt > 0) {
        ZVU_WARN_F(func, "pModule->refCnt:%u\n", (unsigned)cnt);
        return 0;
    }
    // Objects still listed take the module lock when they are destroyed, so the lock and list are
    // left in place and the call fails.
    if (!zvu_list_empty(&m->list)) {
        if (isPool) {
            ZVU_REPORT("Arean pool leak, pls check...\n");
        } else {
            ZVU_ERR_F(func, "Arean leak, pls check...\n");
            for (ZvuNode* n = m->list.next; n != &m->list; n = n->next)
                arena_summary(ZVU_CONTAINER(n, struct ZVIVS_SDK_Utils_ArenaObj, node));
        }
        return ZVIVS_SDK_FAIL;
    }
    int32_t ret = ZVIVS_SDK_Osa_MutexDelete(m->lock);
    if (ret != 0) {
        ZVU_ERR_F(func, "Destroy Monitor mutex faield:%d\n", ret);
        return ret;
    }
    memset(m, 0, sizeof(*m));
    ZVU_INFO_F(func, "Module Deinited!\n");
    return 0;
}

int32_t ZVIVS_SDK_Utils_Arena_DeInit(void) {
    return arena_module_deinit(&s_arenaMod, __func__, "Call ZVIVS_SDK_Utils_Arena_Init First!", 0);
}

int32_t ZVIVS_SDK_Utils_ArenaPool_DeInit(void) {
    return arena_module_deinit(&s_poolMod, __func__, "Call ZVIVS_SDK_Utils_ArenaPool_Init First!",
                               1);
}

/* ---- arenas ---- */
int32_t ZVIVS_SDK_Utils_Arena_Destroy(ZVIVS_SDK_Utils_ArenaHndl a);

// Builds the object, registers it and optionally preloads one page. The handle is written to out
// only on success.
int32_t ZVIVS_SDK_Utils_Arena_Create(ZVIVS_SDK_Utils_ArenaHndl* out,
                                     const ZVIVS_SDK_Utils_ArenaPrm* prm) {
    if (!prm || !out) {
        ZVU_ERR("param is null\n");
        return ZVIVS_SDK_FAIL;
    }
    ZVU_ASSERT(s_arenaMod.inited);
    ZVIVS_SDK_Utils_MemHndl hdl = prm->memHdl;
    ZVIVS_SDK_Utils_MemHndl own = NULL;
    // Without a lent handle the arena gets a private one, whose name is cut at 120 characters so
    // that the suffix still has room.
    if (!hdl) {
        zvivs_mem_cfg_t cfg;
        memset(&cfg, 0, sizeof(cfg));
        cfg.track = 1;
        snprintf(cfg.name, sizeof(cfg.name), "%.120s_arena", prm->name);
        cfg.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
        if (ZVIVS_SDK_Utils_Mem_Create(&own, &cfg) != 0) {
            ZVU_REPORT("create mem handle err\n");
            return ZVIVS_SDK_FAIL;
        }
        hdl = own;
    }
    // The arena object lives in the same memory handle as its pages, which dictates the order of
    // release in Destroy.
    struct ZVIVS_SDK_Utils_ArenaObj* a = ZVIVS_SDK_Utils_Mem_CallocCpu(hdl, sizeof(*a));
    if (!a) {
        ZVU_ERR("out of mem\n");
        if (own) ZVIVS_SDK_Utils_Mem_Delete(own);
        return ZVIVS_SDK_FAIL;
    }
    hl_init(&a->freePages);
    hl_init(&a->busyPages);
    hl_init(&a->bigFree);
    hl_init(&a->bigBusy);
    zvu_copy_name(a->name, prm->name);
    pthread_mutex_init(&a->mtx, NULL);
    a->memHdl = hdl;
    a->ownHdl = own;
    ZVIVS_SDK_Osa_MutexLock(s_arenaMod.lock);
    zvu_list_add_tail(s_arenaMod.list.next, &a->node); /* at the front */
    s_arenaMod.count++;
    ZVIVS_SDK_Osa_MutexUnlock(s_arenaMod.lock);
    if (prm->initSize > 0) {
        // Adds the header and rounds up to 8: an initSize of 1000 gives 1032 with 1000 usable
        // bytes, 1001 gives 1040 with 1008. This first page may be smaller or larger than
        // ARENA_PAGE.
        int32_t size = (prm->initSize + ARENA_HDR + 7) & ~7;
        ArenaHdr* page = ZVIVS_SDK_Utils_Mem_CallocCpu(hdl, (size_t)size);
        if (!page) {
            // Destroy can undo this half-built arena because the lists, mutex and registration are
            // already in place.
            ZVIVS_SDK_Utils_Arena_Destroy(a);
            ZVU_ERR("out of mem\n");
            return ZVIVS_SDK_FAIL;
        }
        page->size = size;
        page->cursor = (uint8_t*)page + ARENA_HDR;
        page->remain = size - ARENA_HDR;
        hl_push_front(&a->freePages, page);
        a->totalAlloc += (uint64_t)size;
        a->totalCnt++;
    }
    *out = a;
    return 0;
}

// Returns zeroed memory that stays valid until the next reset or destroy; single blocks cannot be
// given back. Zeroing is not done here: new memory comes from the calloc call and reused memory
// was cleared by the reset.
void* ZVIVS_SDK_Utils_Arena_Alloc(ZVIVS_SDK_Utils_ArenaHndl a, int32_t size) {
    if (size < 1) {
        ZVU_ERR("arean illegal size:%d\n", size);
        return NULL;
    }
    ZVU_ASSERT(a != NULL);
    void* out = NULL;
    pthread_mutex_lock(&a->mtx);
    a->totalUsing += (uint64_t)size;
    if (size > ARENA_BIG) {
        ArenaHdr* blk = NULL;
        // Only an exact match is taken: a kept block of 3000 payload bytes serves a request for
        // 3000, but not one for 2999.
        for (ArenaHdr* b = a->bigFree.next; b != &a->bigFree; b = b->next)
            if (b->remain == size) {
                blk = b;
                hl_unlink(b);
                break;
            }
        if (!blk) {
            blk = ZVIVS_SDK_Utils_Mem_CallocCpu(a->memHdl, (size_t)size + ARENA_HDR);
            if (!blk) {
                pthread_mutex_unlock(&a->mtx);
                ZVU_ERR("out of mem\n");
                return NULL;
            }
            a->totalAlloc += (uint64_t)size + ARENA_HDR;
            a->totalCnt++;
        }
        hl_push_front(&a->bigBusy, blk);
        blk->size = size + ARENA_HDR;
        // Marks the whole block as used, so the debug listing reports its full size as in use.
        blk->remain = 0;
        blk->cursor = (uint8_t*)blk + blk->size;
        out = (uint8_t*)blk + ARENA_HDR;
    } else {
        // Rounding each piece up to 8 keeps the cursor on an 8-byte step, so 13 takes 16 bytes and
        // 16 takes 16.
        int32_t need = (size + 7) & ~7;
        ArenaHdr* p = a->freePages.next;
        while (p != &a->freePages) {
            // Saved first, because retiring the page below rewrites its links.
            ArenaHdr* next = p->next;
            if (p->remain >= need) {
                out = p->cursor;
                p->cursor += need;
                p->remain -= need;
                break;
            }
            /* Too short once: retired until the next reset, so later walks stay short. */
            hl_unlink(p);
            hl_push_front(&a->busyPages, p);
            p = next;
        }
        // Getting here without a result means the walk has retired every free page, so the new
        // page becomes the only one on the list.
        if (!out) {
            ArenaHdr* page = ZVIVS_SDK_Utils_Mem_CallocCpu(a->memHdl, ARENA_PAGE);
            if (!page) {
                pthread_mutex_unlock(&a->mtx);
                ZVU_ERR("out of mem\n");
                return NULL;
            }
            page->size = ARENA_PAGE;
            hl_push_front(&a->freePages, page);
            a->totalAlloc += ARENA_PAGE;
            a->totalCnt++;
            out = (uint8_t*)page + ARENA_HDR;
            page->cursor = (uint8_t*)page + ARENA_HDR + need;
            page->remain = ARENA_PAGE - ARENA_HDR - need;
        }
    }
    pthread_mutex_unlock(&a->mtx);
    return out;
}

void* ZVIVS_SDK_Utils_Arena_Calloc(ZVIVS_SDK_Utils_ArenaHndl a, int32_t size) {
    return ZVIVS_SDK_Utils_Arena_Alloc(a, size);
}

// Clears the whole payload, since Alloc promises zeroed bytes and does not track which parts were
// written.
static void page_reset(ArenaHdr* p) {
    p->cursor = (uint8_t*)p + ARENA_HDR;
    p->remain = p->size - ARENA_HDR;
    memset(p->cursor, 0, (size_t)p->remain);
}

// Invalidates every pointer the arena has handed out. Pages are all kept for reuse, while a big
// block survives only if it was in use since the previous reset.
int32_t ZVIVS_SDK_Utils_Arena_Reset(ZVIVS_SDK_Utils_ArenaHndl a) {
    ZVU_ASSERT(a != NULL);
    pthread_mutex_lock(&a->mtx);
    a->totalUsing = 0;
    for (ArenaHdr* p = a->freePages.next; p != &a->freePages; p = p->next) page_reset(p);
    while (!hl_empty(&a->busyPages)) {
        ArenaHdr* p = a->busyPages.next;
        hl_unlink(p);
        page_reset(p);
        hl_push_front(&a->freePages, p);
    }
    for (ArenaHdr* b = a->bigBusy.next; b != &a->bigBusy; b = b->next) {
        memset((uint8_t*)b + ARENA_HDR, 0, (size_t)(b->size - ARENA_HDR));
        // Restores the payload size that Alloc compares with: a block for 3000 bytes has size
        // 3032, so this becomes 3000 again.
        b->remain = b->size - ARENA_HDR;
    }
    // The old leftovers must go before the busy blocks move over; in the opposite order the blocks
    // just cleared would be freed too.
    while (!hl_empty(&a->bigFree)) {
        ArenaHdr* b = a->bigFree.next;
        hl_unlink(b);
        a->totalAlloc -= (uint64_t)b->size;
        ZVIVS_SDK_Utils_Mem_FreeCpu(a->memHdl, b);
    }
    while (!hl_empty(&a->bigBusy)) {
        ArenaHdr* b = a->bigBusy.next;
        hl_unlink(b);
        hl_push_front(&a->bigFree, b);
    }
    pthread_mutex_unlock(&a->mtx);
    return 0;
}

static void free_all(ZVIVS_SDK_Utils_ArenaHndl a, ArenaHdr* head) {
    while (!hl_empty(head)) {
        ArenaHdr* b = head->next;
        hl_unlink(b);
        ZVIVS_SDK_Utils_Mem_FreeCpu(a->memHdl, b);
    }
}

// Frees the lists without taking the arena's mutex, so no other thread may still be using the
// arena. Null is accepted and returns 0.
int32_t ZVIVS_SDK_Utils_Arena_Destroy(ZVIVS_SDK_Utils_ArenaHndl a) {
    if (!a) return 0;
    free_all(a, &a->freePages);
    free_all(a, &a->busyPages);
    free_all(a, &a->bigFree);
    free_all(a, &a->bigBusy);
    pthread_mutex_destroy(&a->mtx);
    ZVIVS_SDK_Osa_MutexLock(s_arenaMod.lock);
    zvu_list_del(&a->node);
    s_arenaMod.count--;
    ZVIVS_SDK_Osa_MutexUnlock(s_arenaMod.lock);
    // Copied out because the next call frees the object holding it. The handle goes last, as the
    // object was allocated from it.
    ZVIVS_SDK_Utils_MemHndl own = a->ownHdl;
    ZVIVS_SDK_Utils_Mem_FreeCpu(a->memHdl, a);
    if (own) ZVIVS_SDK_Utils_Mem_Delete(own);
    return 0;
}

static void arena_totals(ZVIVS_SDK_Utils_ArenaHndl a) {
    ZVU_REPORT("Arena Total   :\n");
    ZVU_REPORT("  Total Cnts                 = %10lu\n", (unsigned long)a->totalCnt);
    ZVU_REPORT("  Total Alloc Bytes          = %10lu\n", (unsigned long)a->totalAlloc);
    ZVU_REPORT("  Total Using Bytes          = %10lu\n", (unsigned long)a->totalUsing);
    ZVU_REPORT("\n");
}

static void arena_summary(ZVIVS_SDK_Utils_ArenaHndl a) {
    ZVU_REPORT("%-24s Arena:\n", a->name);
    arena_totals(a);
}

// The caller's counter runs on across lists, so numbers are unique within one dump. Used bytes
// include the header: a page with one 8-byte piece shows 4096 - 4056 = 40.
static void block_lines(ArenaHdr* head, const char* fmt, int* number) {
    for (ArenaHdr* b = head->next; b != head; b = b->next) {
        ZVIVS_SDK_Utils_LogPrint(3, 0, fmt, (*number)++);
        ZVU_REPORT("  Block Total bytes          = %10lu\n", (unsigned long)b->size);
        ZVU_REPORT("  Block Using bytes          = %10lu\n", (unsigned long)(b->size - b->remain));
    }
}

// Command 0 prints one arena's totals, 1 hands them to the caller, 2 lists its blocks and 3 covers
// all registered arenas. Other commands do nothing, and the result is 0 in every case.
int32_t ZVIVS_SDK_Utils_Arena_Debug(ZVIVS_SDK_Utils_ArenaHndl a, const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    switch (prm->cmd) {
        case 0:
            if (a) arena_summary(a);
            break;
        case 1:
            if (a && prm->param) {
                ZVIVS_SDK_Utils_ArenaTotals* t = prm->param;
                pthread_mutex_lock(&a->mtx);
                // Adds instead of assigning, so a caller can sum several arenas into one struct,
                // which it must clear beforehand.
                t->totalAlloc += a->totalAlloc;
                t->totalUsing += a->totalUsing;
                t->totalCnt += a->totalCnt;
                pthread_mutex_unlock(&a->mtx);
            }
            break;
        case 2:
            if (a) {
                pthread_mutex_lock(&a->mtx);
                int number = 0;
                ZVU_REPORT("%-24s Arena:\n", a->name);
                block_lines(&a->freePages, ZVU_TAG "Arena PageBlockFree %-4d:\n", &number);
                block_lines(&a->busyPages, ZVU_TAG "Arena PageBlockBusy %-4d:\n", &number);
                block_lines(&a->bigBusy, ZVU_TAG "Arena BigBlock %-4d:\n", &number);
                block_lines(&a->bigFree, ZVU_TAG "Arena BigBlock %-4d:\n", &number);
                arena_totals(a);
                pthread_mutex_unlock(&a->mtx);
            }
            break;
        case 3: {
            int64_t cnt = 0, alloc = 0, used = 0;
            // Before the module is initialised the list links are null, so the inited test has to
            // come before the walk uses n.
            for (ZvuNode* n = s_arenaMod.list.next; s_arenaMod.inited && n != &s_arenaMod.list;
                 n = n->next) {
                ZVIVS_SDK_Utils_ArenaHndl x =
                    ZVU_CONTAINER(n, struct ZVIVS_SDK_Utils_ArenaObj, node);
                arena_summary(x);
                cnt += (int64_t)x->totalCnt;
                alloc += (int64_t)x->totalAlloc;
                used += (int64_t)x->totalUsing;
            }
            ZVU_REPORT("Total %8d Cnts, %14lld Bytes allocs, %12lld Bytes in used\n\n", (int)cnt,
                       (long long)alloc, (long long)used);
            break;
        }
        default:
            break;
    }
    return 0;
}

/* ---- arena pools ---- */
int32_t ZVIVS_SDK_Utils_ArenaPool_Create(ZVIVS_SDK_Utils_ArenaPoolHndl* out,
                                         const ZVIVS_SDK_Utils_ArenaPoolPrm* prm) {
    ZVU_ASSERT(out != NULL && prm != NULL);
    ZVU_ASSERT(s_poolMod.inited);
    if (prm->count < 1) {
        ZVU_REPORT("alloc err\n");
        return ZVIVS_SDK_FAIL;
    }
    zvivs_mem_cfg_t cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.track = 1;
    zvu_copy_name(cfg.name, prm->name);
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    ZVIVS_SDK_Utils_MemHndl hdl = NULL;
    if (ZVIVS_SDK_Utils_Mem_Create(&hdl, &cfg) != 0) {
        ZVU_REPORT("create mem handle err\n");
        return ZVIVS_SDK_FAIL;
    }
    struct ZVIVS_SDK_Utils_ArenaPoolObj* p = ZVIVS_SDK_Utils_Mem_CallocCpu(hdl, sizeof(*p));
    if (p != NULL) {
        p->all = ZVIVS_SDK_Utils_Mem_CallocCpu(hdl, sizeof(*p->all) * (size_t)prm->count);
        p->freeStack =
            ZVIVS_SDK_Utils_Mem_CallocCpu(hdl, sizeof(*p->freeStack) * (size_t)prm->count);
    }
    // Either array may have failed alone, so each is released only if present, then the object,
    // and the handle last.
    if (p == NULL || p->all == NULL || p->freeStack == NULL) {
        // the arrays grow with the caller's count: running out of memory is an answer, not a crash
        ZVU_REPORT("alloc err\n");
        if (p != NULL) {
            if (p->all != NULL) ZVIVS_SDK_Utils_Mem_FreeCpu(hdl, p->all);
            if (p->freeStack != NULL) ZVIVS_SDK_Utils_Mem_FreeCpu(hdl, p->freeStack);
            ZVIVS_SDK_Utils_Mem_FreeCpu(hdl, p);
        }
        ZVIVS_SDK_Utils_Mem_Delete(hdl);
        return ZVIVS_SDK_FAIL;
    }
    p->memHdl = hdl;
    pthread_mutex_init(&p->mtx, NULL);
    pthread_cond_init(&p->cond, NULL);
    zvu_copy_name(p->name, prm->name);
    p->count = prm->count;
    for (int32_t i = 0; i < prm->count; ++i) {
        ZVIVS_SDK_Utils_ArenaPrm ap;
        memset(&ap, 0, sizeof(ap));
        snprintf(ap.name, sizeof(ap.name), "%.100s_arenapool_%d", prm->name, i);
        // All arenas share the pool's handle and so own none; it must outlive every one of them.
        ap.memHdl = hdl;
        ap.initSize = prm->initSize;
        if (ZVIVS_SDK_Utils_Arena_Create(&p->all[i], &ap) != 0) {
            // Limits the cleanup to arenas that exist: if creation fails at i = 2, Destroy handles
            // entries 0 and 1 only. The pool is not listed yet, so Destroy skips the unlinking.
            p->count = i;
            ZVIVS_SDK_Utils_ArenaPool_Destroy(p);
            return ZVIVS_SDK_FAIL;
        }
        p->freeStack[p->nFree++] = p->all[i];
        p->putTotal++;
    }
    ZVIVS_SDK_Osa_MutexLock(s_poolMod.lock);
    zvu_list_add_tail(s_poolMod.list.next, &p->node);
    p->id = s_poolMod.count++;
    ZVIVS_SDK_Osa_MutexUnlock(s_poolMod.lock);
    *out = p;
    return 0;
}

// Blocks without a timeout until an arena is free, then passes it to the caller, who returns it
// with Put.
int32_t ZVIVS_SDK_Utils_ArenaPool_Get(ZVIVS_SDK_Utils_ArenaPoolHndl p,
                                      ZVIVS_SDK_Utils_ArenaHndl* out) {
    ZVU_ASSERT(p != NULL && out != NULL);
    pthread_mutex_lock(&p->mtx);
    // Waiting on the condition is a cancellation point and holds the mutex again when the thread
    // is cancelled; the handler then releases it so other users are not locked out.
    pthread_cleanup_push(ZVIVS_SDK_Osa_MutexCleanupUnlock, &p->mtx);
    p->getTotal++;
    while (p->nFree == 0) pthread_cond_wait(&p->cond, &p->mtx);
    p->getOk++;
    *out = p->freeStack[--p->nFree];
    // The argument 1 runs the handler, which is the unlock on the normal path. Push and pop must
    // stay paired in the same block.
    pthread_cleanup_pop(1);
    return 0;
}

int32_t ZVIVS_SDK_Utils_ArenaPool_Put(ZVIVS_SDK_Utils_ArenaPoolHndl p,
                                      ZVIVS_SDK_Utils_ArenaHndl a) {
    if (!a) {
        ZVU_REPORT("arena handle is null\n");
        return ZVIVS_SDK_FAIL;
    }
    ZVU_ASSERT(p != NULL);
    pthread_mutex_lock(&p->mtx);
    /* The stack holds at most `count` arenas: a second put of the same arena is refused. */
    for (int32_t i = 0; i < p->nFree; ++i)
        if (p->freeStack[i] == a) {
            pthread_mutex_unlock(&p->mtx);
            ZVU_ERR("arena %s put twice\n", a->name);
            return ZVIVS_SDK_FAIL;
        }
    ZVU_ASSERT(p->nFree < p->count);
    int wasEmpty = p->nFree == 0;
    p->freeStack[p->nFree] = a;
    // Clears the arena before another thread can take it, so Get hands out empty ones. The arena's
    // mutex is taken inside the pool's, an order other code must keep.
    ZVIVS_SDK_Utils_Arena_Reset(a);
    p->nFree++;
    p->putTotal++;
    if (wasEmpty) pthread_cond_signal(&p->cond);
    pthread_mutex_unlock(&p->mtx);
    return 0;
}

// Destroys all arenas, including those still handed out, so none may be in use and no thread may
// be waiting in Get.
int32_t ZVIVS_SDK_Utils_ArenaPool_Destroy(ZVIVS_SDK_Utils_ArenaPoolHndl p) {
    if (!p || !p->memHdl) return 0;
    for (int32_t i = 0; i < p->count; ++i) ZVIVS_SDK_Utils_Arena_Destroy(p->all[i]);
    pthread_mutex_destroy(&p->mtx);
    pthread_cond_destroy(&p->cond);
    if (p->node.next) {
        ZVIVS_SDK_Osa_MutexLock(s_poolMod.lock);
        zvu_list_del(&p->node);
        s_poolMod.count--;
        ZVIVS_SDK_Osa_MutexUnlock(s_poolMod.lock);
    }
    // Kept in a local because the pool object is itself freed through this handle before the
    // handle is deleted.
    ZVIVS_SDK_Utils_MemHndl hdl = p->memHdl;
    ZVIVS_SDK_Utils_Mem_FreeCpu(hdl, p->all);
    ZVIVS_SDK_Utils_Mem_FreeCpu(hdl, p->freeStack);
    ZVIVS_SDK_Utils_Mem_FreeCpu(hdl, p);
    ZVIVS_SDK_Utils_Mem_Delete(hdl);
    return 0;
}

// Sums the totals of all the pool's arenas, idle ones included; the number in use is count minus
// nFree.
static void pool_row(ZVIVS_SDK_Utils_ArenaPoolHndl p) {
    int64_t alloc = 0, used = 0, cnt = 0;
    for (int32_t i = 0; i < p->count; ++i) {
        alloc += (int64_t)p->all[i]->totalAlloc;
        used += (int64_t)p->all[i]->totalUsing;
        cnt += (int64_t)p->all[i]->totalCnt;
    }
    ZVU_REPORT("|%6d|%-80s|%5d|%5d|%10d|%10d|%10d|%10lld|%10lld|%10d|\n", p->id, p->name, p->count,
               p->count - p->nFree, p->putTotal, p->getTotal, p->getOk, (long long)alloc,
               (long long)used, (int)cnt);
}

// Prints a table with one row for the given pool, or for every registered pool when the handle is
// null. Commands other than 0 print nothing.
int32_t ZVIVS_SDK_Utils_ArenaPool_Debug(ZVIVS_SDK_Utils_ArenaPoolHndl one,
                                        const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    if (prm->cmd != 0) return 0;
    ZVU_REPORT(
        "|------------------------------------------------------------ Debug Start:Arena "
        "Pool----------------------------------------------------------------------------------|"
        "\n");
    ZVU_REPORT("cnt:%d\n", s_poolMod.count);
    ZVU_REPORT(
        "|    Id|                                                                                | "
        "    |Using|       Put|                  Get|                        Mem Info|\n");
    ZVU_REPORT(
        "|      |                                                                            Name| "
        "Size|  Num|     Total|     Total|        Ok|Total Size|      Used| Alloc Cnt|\n");
    ZVU_REPORT(
        "|------|--------------------------------------------------------------------------------|-"
        "----|-----|----------|----------|----------|----------|----------|----------|\n");
    if (one) {
        pool_row(one);
    } else {
        for (ZvuNode* n = s_poolMod.list.next; s_poolMod.inited && n != &s_poolMod.list;
             n = n->next)
            pool_row(ZVU_CONTAINER(n, struct ZVIVS_SDK_Utils_ArenaPoolObj, node));
    }
    ZVU_REPORT(
        "|------------------------------------------------------------ Debug End:Arena "
        "Pool------------------------------------------------------------------------------------|"
        "\n");
    return 0;
}
