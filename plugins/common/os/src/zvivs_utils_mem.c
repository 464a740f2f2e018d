/* Memory manager: handles per module and type, accounting, backtraces, leak refusal. */
#include "plugins/common/os/zvivs_utils_mem.h"

#include <errno.h>
#include <malloc.h>
#include <stdlib.h>

#include "plugins/common/os/src/zvu_alloc.h"
#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/src/zvu_mempool.h"
#include "plugins/common/os/src/zvu_soc_mem.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"

#pragma weak ZV_SDK_memAlloc
#pragma weak ZV_SDK_memFree
#pragma weak ZV_SDK_memFlush

/* Hands out memory through handles, where a handle holds one inner instance per memory type and an
   instance reaches its back-end through a table of functions. For tracked instances, allocation
   and release keep byte counts and a tree of block sizes under the instance's lock, and destroying
   one with bytes still out is fatal. Instances hang on one module list under s_memLock, which the
   reports and statistics walk. Mem_Init comes before handle creation; Postinit then makes the
   global handle, and PreDeinit deletes it before the last DeInit reports and clears the module. */
typedef struct {
    int32_t (*init)(void);
    int32_t (*deinit)(void);
    int32_t (*create)(void** instance, const zvivs_mem_cfg_t* cfg);
    int32_t (*destroy)(void* instance);
    int32_t (*alloc)(void* instance, ZVIVS_SDK_Utils_MemAllocPrm* req);
    int32_t (*free)(void* instance, void* virt, uint64_t phys);
    /* Source comes before destination, the reverse of memmove. */
    int32_t (*copy)(void* instance, void* src, void* dst, size_t size, int32_t direction);
    int32_t (*map)(void);
    int32_t (*unmap)(void);
    /* NULL in the cpu and pool tables, so a caller has to test the slot first. */
    int32_t (*flush)(void* instance, size_t size, void* virt, uint64_t phys);
} MemOps;

/* One memory type of one handle. It is built completely before it goes on the module list and
   leaves the list before it is torn down. */
struct ZVIVS_SDK_Utils_MemInner {
    const MemOps* ops;
    /* When 0, lock and sizes stay NULL, the counters stay at 0, and a release goes to the back-end
       without a lookup. */
    int32_t track;
    char name[ZVIVS_SDK_NAME_LEN];
    /* Both sums only grow; their difference is what is in use now. */
    uint64_t allocBytes, freeBytes;
    /* Time in milliseconds of the creation or of the last report that included this instance. */
    int64_t stamp;
    int32_t bt;
    char btPath[128];
    int32_t btToFile;
    int32_t memType;
    uint32_t allocCnt, freeCnt;
    void* instance;
    ZVIVS_SDK_Osa_MutexHndl lock;
    /* Maps a block's address, as size_key picks it, to the size counted at allocation. A release
       gives no size, so it is read back from here. */
    ZVIVS_SDK_Utils_RbTreeHndl sizes;
    int32_t id;
    /* Kept whole because inner_alloc takes the default option from it. */
    zvivs_mem_cfg_t cfg;
    ZvuNode node;
};

/* Sums for one run of the report; the per-type ones go back to zero after printing. */
typedef struct {
    uint64_t allocBytes, freeBytes;
    uint64_t allocCnt, freeCnt;
    uint64_t consume;
} TypeTotal;

typedef struct {
    int32_t inited;
    /* Number of Mem_Init calls not yet matched by a DeInit. Its value also chooses the wording of
       the report's last part. */
    int32_t refCnt;
    ZvuNode list;
    int32_t count;
    int32_t nextId;
    /* Indexed by memory type. A NULL entry means the type is not available, and creating an
       instance of it fails. */
    const MemOps* ops[ZVIVS_SDK_MEMORY_TYPE_NUM];
    TypeTotal totals[ZVIVS_SDK_MEMORY_TYPE_NUM];
    /* Counters of the default allocator at the moment of TakeCoreBaseline; coreUsing is what was
       still allocated then. */
    ZVIVS_SDK_MemAllocStat core;
    uint64_t coreUsing;
    /* What the default allocator did between TakeCoreBaseline and TakeAppDelta. */
    ZVIVS_SDK_MemAllocStat app;
    uint64_t appUsing;
    ZVIVS_SDK_Utils_MemHndl global;
} MemModule;

static MemModule s_mem;
/* Kept outside s_mem, so clearing the module with memset leaves the mutex intact. Order of locks:
   this one first, then an instance's lock, as GetDebugStats does; taking them the other way round
   could deadlock. */
static pthread_mutex_t s_memLock = PTHREAD_MUTEX_INITIALIZER;

static const char* type_name(int32_t t) {
    switch (t) {
        case 0:
            return "cpu";
        case 1:
            return "pool";
        case 2:
            return "hw_host";
        case 3:
            return "hw_sub";
        default:
            return "error";
    }
}

/* ---- cpu back-end ---- */
static int32_t ops_zero(void) {
    return 0;
}
/* Fills the map and unmap slots of the cpu and pool tables. */
static int32_t ops_unsupported(void) {
    ZVU_WARN_F("ZVIVS_SDK_Utils_Mem", "Don't Support\n");
    return ZVIVS_SDK_FAIL;
}

static int32_t cpu_create(void** inst, const zvivs_mem_cfg_t* cfg) {
    (void)cfg;
    *inst = ZVIVS_SDK_MemAlloc(4);
    /* The cpu functions never read this small block; it gives the instance a non-NULL value that
       cpu_destroy releases. */
    return *inst ? 0 : ZVIVS_SDK_FAIL;
}

static int32_t cpu_destroy(void* inst) {
    if (inst) ZVIVS_SDK_MemFree(inst);
    return 0;
}

/* The 32-bit size wins when it is not 0. A request of 3000000000 bytes has size 0 and its amount
   in size64. */
static size_t req_size(const ZVIVS_SDK_Utils_MemAllocPrm* r) {
    return r->size ? (size_t)r->size : (size_t)r->size64;
}

static int32_t cpu_alloc(void* inst, ZVIVS_SDK_Utils_MemAllocPrm* r) {
    (void)inst;
    size_t size = req_size(r);
    /* Heap memory has no physical address here, so size_key falls to the virtual one. */
    r->phys = 0;
    if (r->align) {
        void* p = NULL;
        /* The heap's own answer for an alignment it cannot take, given before the heap is asked
         * (the address checker would otherwise end the process on the call). */
        const size_t a = (size_t)r->align;
        /* An alignment must be a power of two and a multiple of the pointer size. 64 passes; 48
           fails, as 48 & 47 is 32; 4 fails with 8-byte pointers, as 4 % 8 is 4. */
        int ret =
            (a & (a - 1)) != 0 || a % sizeof(void*) != 0 ? EINVAL : posix_memalign(&p, a, size);
        if (ret != 0) {
            ZVU_ERR_F("cpu_alloc",
                      "failed:%d virt:%p align:%d(align must be power of 2) size:%zu "
                      "EINVAL[%d],ENOMEM[%d]!\n ",
                      ret, p, (int)r->align, size, EINVAL, ENOMEM);
            r->virt = NULL;
            /* The result is EINVAL or ENOMEM, not ZVIVS_SDK_FAIL, so callers have to compare with
               0. */
            return ret;
        }
        r->virt = p;
        return 0;
    }
    r->virt = malloc(size);
    ZVU_ASSERT(r->virt != NULL);
    return 0;
}

static int32_t cpu_free(void* inst, void* virt, uint64_t phys) {
    (void)inst;
    (void)phys;
    /* Fits both paths of cpu_alloc, since memory from posix_memalign is also released with free. */
    free(virt);
    return 0;
}

static int32_t byte_copy(void* inst, void* src, void* dst, size_t size, int32_t direction) {
    (void)inst;
    (void)direction;
    /* Source and destination may overlap. The direction makes no difference to a copy between two
       mapped addresses. */
    memmove(dst, src, size);
    return 0;
}

/* The entries are matched by position, so a new member in MemOps has to be put at the same place
   in all three tables. */
static const MemOps s_cpuOps = {ops_zero, ops_zero,  cpu_create,      cpu_destroy,     cpu_alloc,
                                cpu_free, byte_copy, ops_unsupported, ops_unsupported, NULL};

/* ---- pool back-end ---- */
static int32_t pool_create(void** inst, const zvivs_mem_cfg_t* cfg) {
    /* The pool object itself becomes the instance, and the three wrappers below pass it straight
       on. Its memory is described by the virtual base, physical base and size in the
       configuration. */
    return zvu_mempool_create((ZvuMemPool**)inst, cfg->poolVirtBase, cfg->poolPhysBase,
                              cfg->poolSize);
}
static int32_t pool_destroy(void* inst) {
    return zvu_mempool_destroy(inst);
}
static int32_t pool_alloc(void* inst, ZVIVS_SDK_Utils_MemAllocPrm* r) {
    return zvu_mempool_alloc(inst, r);
}
static int32_t pool_free(void* inst, void* virt, uint64_t phys) {
    return zvu_mempool_free(inst, virt, phys);
}

static const MemOps s_poolOps = {ops_zero,  ops_zero,  pool_create,     pool_destroy,    pool_alloc,
                                 pool_free, byte_copy, ops_unsupported, ops_unsupported, NULL};

/* ---- hw_host back-end: the SoC layer's media memory ---- */
static int32_t hw_create(void** inst, const zvivs_mem_cfg_t* cfg) {
    (void)cfg;
    *inst = NULL;
    /* This back-end keeps no state per instance, so NULL is a normal instance and success shows in
       the return code. */
    return 0;
}
static int32_t hw_destroy(void* inst) {
    (void)inst;
    return 0;
}

static int32_t hw_alloc(void* inst, ZVIVS_SDK_Utils_MemAllocPrm* r) {
    (void)inst;
    char name[31];
    /* The precision stops the read at the end of r->name even if it has no terminator. With the
       4-byte prefix, 26 characters of the name fit in the 31 bytes. */
    snprintf(name, sizeof(name), "IVS_%.*s", (int)sizeof(r->name), r->name);
    uint64_t phys = 0;
    void* virt = NULL;
    int ret = ZV_SDK_memAlloc(&phys, &virt, (uint32_t)r->size, r->cacheEn, name);
    /* Success needs both addresses; a return code of 0 with either one empty does not count. */
    ZVU_ASSERT(ret == 0 && phys != 0 && virt != NULL);
    r->phys = phys;
    r->virt = virt;
    return 0;
}

static int32_t hw_free(void* inst, void* virt, uint64_t phys) {
    (void)inst;
    /* The SoC call takes the physical address first. Its error codes are folded into
       ZVIVS_SDK_FAIL. */
    return ZV_SDK_memFree(phys, virt) == 0 ? 0 : ZVIVS_SDK_FAIL;
}

static int32_t hw_flush(void* inst, size_t size, void* virt, uint64_t phys) {
    (void)inst;
    return ZV_SDK_memFlush(phys, virt, (uint32_t)size);
}

static const MemOps s_hwOps = {ops_zero, ops_zero,  hw_create, hw_destroy, hw_alloc,
                               hw_free,  byte_copy, ops_zero,  ops_zero,   hw_flush};

/* ---- module ---- */
int32_t ZVIVS_SDK_Utils_Mem_Init(void) {
    /* Later calls only add a reference; the state built by the first one stays as it is. */
    if (s_mem.inited) {
        pthread_mutex_lock(&s_memLock);
        int32_t cnt = ++s_mem.refCnt;
        pthread_mutex_unlock(&s_memLock);
        ZVU_INFO("Module mem refCnt:%d\n", cnt);
        return 0;
    }
    memset(&s_mem, 0, sizeof(s_mem));
    /* Has to follow the memset: the walks end when they come back to this list head, which zeroed
       links would never do. */
    zvu_list_init(&s_mem.list);
    s_mem.ops[0] = &s_cpuOps;
    s_mem.ops[1] = &s_poolOps;
    /* The SoC functions are weak symbols, so their addresses are NULL when no library provides
       them. Type 2 is then unsupported and the program still links. */
    s_mem.ops[2] = (ZV_SDK_memAlloc && ZV_SDK_memFree) ? &s_hwOps : NULL;
    s_mem.ops[3] = NULL;
    /* The default allocator's counters and clock restart with the module, so the first report
       covers the time since this point. */
    zvu_alloc_reset_stat();
    zvu_alloc_set_tracking(1);
    zvu_alloc_set_stamp(ZVIVS_SDK_Osa_GetCurMsTime());
    s_mem.inited = 1;
    s_mem.refCnt = 1;
    ZVU_INFO(" Module mem inited, refCnt:%d\n", s_mem.refCnt);
    return 0;
}

static void mem_report(ZVIVS_SDK_Utils_MemHndl one, const char* path);

int32_t ZVIVS_SDK_Utils_Mem_DeInit(void) {
    /* Catches a DeInit without a matching Init, which would take the count below 0. */
    if (s_mem.refCnt == 0) {
        ZVU_WARN("invalid refCnt:%d\n", s_mem.refCnt);
        return ZVIVS_SDK_FAIL;
    }
    pthread_mutex_lock(&s_memLock);
    int32_t cnt = --s_mem.refCnt;
    /* Released before reporting, because report_once takes the same non-recursive mutex and would
       block on it. */
    pthread_mutex_unlock(&s_memLock);
    if (cnt > 0) {
        ZVU_WARN("pModule->refCnt:%u\n", (unsigned)cnt);
        mem_report(NULL, NULL);
        return 0;
    }
    ZVU_INFO("pModule->refCnt:%u\n", (unsigned)cnt);
    /* Must come before the memset below: the report reads the list and the core and app figures,
       and the count of 0 makes it print the leak estimate. */
    mem_report(NULL, NULL);
    zvu_alloc_set_tracking(0);
    memset(&s_mem, 0, sizeof(s_mem));
    ZVU_INFO("Module Mem Deinited!\n");
    return 0;
}

int32_t ZVIVS_SDK_Utils_Mem_Postinit(void) {
    if (!s_mem.inited) {
        ZVU_ERR("mem module is not inited\n");
        return ZVIVS_SDK_FAIL;
    }
    /* A repeated call keeps the existing global handle. */
    if (s_mem.global) return 0;
    zvivs_mem_cfg_t cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.track = 1;
    zvu_copy_name(cfg.name, "global");
    /* Mem_Create spreads this type over the cpu and whichever hardware types have a back-end. */
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_ANY;
    cfg.reserved = -1;
    ZVU_ASSERT(ZVIVS_SDK_Utils_Mem_Create(&s_mem.global, &cfg) == 0);
    ZVU_INFO("global mem handle created\n");
    return 0;
}

int32_t ZVIVS_SDK_Utils_Mem_PreDeinit(void) {
    if (!s_mem.inited) {
        ZVU_ERR("mem module is not inited\n");
        return ZVIVS_SDK_FAIL;
    }
    if (s_mem.global) {
        /* Blocks of the global handle must be released by now, since the delete runs the leak
           check. */
        ZVU_ASSERT(ZVIVS_SDK_Utils_Mem_Delete(s_mem.global) == 0);
        /* Lets GetGlobalHdl refuse from here on and a later Postinit create a new handle. */
        s_mem.global = NULL;
    }
    return 0;
}

/* The handle stays with the module: callers borrow it, and PreDeinit deletes it. */
int32_t ZVIVS_SDK_Utils_Mem_GetGlobalHdl(ZVIVS_SDK_Utils_MemHndl* out) {
    if (!out) {
        ZVU_ERR("hndl is NULL\n");
        return ZVIVS_SDK_FAIL;
    }
    if (!s_mem.inited) {
        ZVU_ERR("mem module is not inited\n");
        return ZVIVS_SDK_FAIL;
    }
    if (!s_mem.global) {
        ZVU_ERR("please call ZVIVS_SDK_Init first\n");
        return ZVIVS_SDK_FAIL;
    }
    *out = s_mem.global;
    return 0;
}

/* Expects a type from 0 to 3, already checked by Mem_Create, because it indexes the ops table
   directly. */
static int32_t inner_create(ZVIVS_SDK_Utils_MemInner** out, const zvivs_mem_cfg_t* cfg) {
    if (!s_mem.inited) {
        ZVU_WARN(ZVU_NOT_INITED_MSG);
        zvu_fatal(__func__, __LINE__);
    }
    size_t len = strnlen(cfg->name, sizeof(cfg->name));
    if (len == 0 || len > 127) {
        ZVU_ERR("Invalid name len:%zd\n", (ssize_t)len);
        return ZVIVS_SDK_FAIL;
    }
    const MemOps* ops = s_mem.ops[cfg->memType];
    /* Returns before anything is allocated, so the caller has just its own shell to free. */
    if (!ops) return ZVIVS_SDK_FAIL;
    ZVIVS_SDK_Utils_MemInner* in = ZVIVS_SDK_MemCalloc(sizeof(*in));
    ZVU_ASSERT(in != NULL);
    in->cfg = *cfg;
    zvu_copy_name(in->name, cfg->name);
    in->track = cfg->track;
    in->memType = cfg->memType;
    in->ops = ops;
    in->stamp = ZVIVS_SDK_Osa_GetCurMsTime();
    ZVU_ASSERT(ops->init() == 0);
    ZVU_ASSERT(ops->create(&in->instance, cfg) == 0);
    if (in->track) {
        ZVIVS_SDK_Osa_MutexAttr ma;
        memset(&ma, 0, sizeof(ma));
        /* 123 characters of the name plus "_mem" make 127, which leaves room for the terminator in
           128 bytes. The tree below gets the same name. */
        snprintf(ma.name, sizeof(ma.name), "%.123s_mem", in->name);
        ZVU_ASSERT(ZVIVS_SDK_Osa_MutexCreate(&in->lock, &ma) == 0);
        ZVIVS_SDK_Utils_RbTreePrm tp;
        memset(&tp, 0, sizeof(tp));
        tp.flag = 1;
        memcpy(tp.name, ma.name, sizeof(tp.name));
        ZVU_ASSERT(ZVIVS_SDK_Utils_RbTreeCreate(&in->sizes, &tp) == 0);
    }
    /* The instance joins the list last. A report on another thread therefore never meets one whose
       lock or tree is still missing. */
    pthread_mutex_lock(&s_memLock);
    zvu_list_add_tail(&s_mem.list, &in->node);
    in->id = s_mem.nextId++;
    s_mem.count++;
    pthread_mutex_unlock(&s_memLock);
    ZVU_INFO("Create memtype[%d] handle for module[%s] ok!\n", in->memType, in->name);
    *out = in;
    return 0;
}

int32_t ZVIVS_SDK_Utils_Mem_Create(ZVIVS_SDK_Utils_MemHndl* out, const zvivs_mem_cfg_t* cfg) {
    ZVU_ASSERT(out != NULL && cfg != NULL);
    if (cfg->memType < -1 || cfg->memType > 3) {
        ZVU_ERR("Invalid memTYPE :%d\n", cfg->memType);
        return ZVIVS_SDK_FAIL;
    }
    size_t len = strnlen(cfg->name, sizeof(cfg->name));
    if (len == 0 || len > 127) {
        ZVU_ERR("Invalid name len:%zd\n", (ssize_t)len);
        return ZVIVS_SDK_FAIL;
    }
    ZVIVS_SDK_Utils_MemHndl h = ZVIVS_SDK_MemCalloc(sizeof(*h));
    ZVU_ASSERT(h != NULL);
    if (cfg->memType == ZVIVS_SDK_MEMORY_TYPE_ANY) {
        /* The pool, type 1, is not in this list, so an ANY handle has no pool instance and asking
           it for one is refused. */
        static const int32_t anyTypes[] = {0, 2, 3};
        for (size_t i = 0; i < sizeof(anyTypes) / sizeof(anyTypes[0]); ++i) {
            int32_t t = anyTypes[i];
            /* The cpu type is not skipped: its table is set by Mem_Init, and if that has not run,
               inner_create stops with a fatal error. */
            if (t != 0 && !s_mem.ops[t]) continue;
            /* Each instance gets its own copy with a real type, as ANY cannot index the ops table. */
            zvivs_mem_cfg_t c = *cfg;
            c.memType = t;
            ZVU_ASSERT(inner_create(&h->inner[t], &c) == 0);
        }
    } else {
        int32_t ret = inner_create(&h->inner[cfg->memType], cfg);
        if (ret != 0) {
            /* Reached, for example, with type 3, which has no back-end; the empty shell would
               otherwise leak. */
            ZVIVS_SDK_MemFree(h);
            return ret;
        }
    }
    h->type = cfg->memType;
    *out = h;
    return 0;
}

static void inner_destroy(ZVIVS_SDK_Utils_MemInner* in) {
    /* Off the list first: the statistics walk it under the list's lock and take each instance's
     * lock, which goes below. */
    pthread_mutex_lock(&s_memLock);
    zvu_list_del(&in->node);
    s_mem.count--;
    pthread_mutex_unlock(&s_memLock);
    if (in->track) {
        ZVIVS_SDK_Osa_MutexLock(in->lock);
        /* Three blocks counted at 64 bytes with two released give 192 against 128, so 64 bytes are
           reported and the process is taken down as fatal. */
        if (in->allocBytes != in->freeBytes) {
            ZVU_ERR("%s memleak[%zu byte]: alloc:%zu byte, free:%zu byte! allocCnt:%u freeCnt:%u\n",
                    in->name, (size_t)(in->allocBytes - in->freeBytes), (size_t)in->allocBytes,
                    (size_t)in->freeBytes, in->allocCnt, in->freeCnt);
            zvu_fatal(__func__, __LINE__);
        }
        ZVU_ASSERT(ZVIVS_SDK_Utils_RbTreeDelete(in->sizes) == 0);
        /* The mutex has to be free before it is deleted on the next line. */
        ZVIVS_SDK_Osa_MutexUnlock(in->lock);
        ZVU_ASSERT(ZVIVS_SDK_Osa_MutexDelete(in->lock) == 0);
    }
    /* The back-end goes after the leak check, since a pool's blocks live inside the instance
       destroyed here. */
    ZVU_ASSERT(in->ops->destroy(in->instance) == 0);
    ZVU_ASSERT(in->ops->deinit() == 0);
    ZVIVS_SDK_MemFree(in);
}

/* Types without an instance are NULL because the handle came zeroed from MemCalloc. The handle
   must not be used afterwards. */
int32_t ZVIVS_SDK_Utils_Mem_Delete(ZVIVS_SDK_Utils_MemHndl h) {
    ZVU_ASSERT(h != NULL);
    for (int t = 0; t < ZVIVS_SDK_MEMORY_TYPE_NUM; ++t)
        if (h->inner[t]) inner_destroy(h->inner[t]);
    ZVIVS_SDK_MemFree(h);
    return 0;
}

/* Allocation and release have to arrive at the same key. A type 2 block is filed under its virtual
   address, so a release that gives only the physical one finds nothing and is refused. */
static uintptr_t size_key(const ZVIVS_SDK_Utils_MemInner* in, void* virt, uint64_t phys) {
    return (in->memType == 3 || !virt) ? (uintptr_t)phys : (uintptr_t)virt;
}

static int32_t inner_alloc(ZVIVS_SDK_Utils_MemInner* in, ZVIVS_SDK_Utils_MemAllocPrm* r) {
    /* An option of 0 means that the caller did not choose one. The default is written into the
       caller's request. */
    if (r->option == 0) r->option = in->cfg.defaultOption;
    int32_t ret = in->ops->alloc(in->instance, r);
    if (ret == 0 && in->track && (r->virt || r->phys)) {
        /* Every block is in the size tree, cpu blocks too, so that a release of memory this
         * handle never handed out is refused instead of reaching the allocator. */
        size_t size = in->memType == 0 ? malloc_usable_size(r->virt) : req_size(r);
        /* Held for the tree and the counters, not during the back-end call above, so a slow
           allocation does not hold up other threads' accounting. */
        ZVIVS_SDK_Osa_MutexLock(in->lock);
        ZVU_ASSERT(ZVIVS_SDK_Utils_RbTreeInsert(in->sizes, size_key(in, r->virt, r->phys), size) ==
                   0);
        /* For cpu blocks this is the usable size of the heap block, so a request of 100 bytes may
           add more than 100. The release subtracts the size stored in the tree, which keeps both
           sums comparable. */
        in->allocBytes += size;
        in->allocCnt++;
        ZVIVS_SDK_Osa_MutexUnlock(in->lock);
    }
    /* Pool blocks are left out of the traces. A failed allocation is traced too, as the result is
       not tested. */
    if (in->bt == 1 && in->memType != 1)
        zvu_print_bt(1, req_size(r), r->virt, r->phys, 1, in->btPath);
    return ret;
}

/* The tree entry goes before the memory does. If the block were freed first, another thread could
   be given the same address and insert it while the old entry still stood. With both addresses
   empty the lookup is skipped, and for the cpu type free(NULL) does nothing. */
static int32_t inner_free(ZVIVS_SDK_Utils_MemInner* in, void* virt, uint64_t phys) {
    if (in->bt == 1 && in->memType != 1) zvu_print_bt(0, 0, virt, phys, 1, in->btPath);
    if (in->track && (virt || phys)) {
        ZVIVS_SDK_Osa_MutexLock(in->lock);
        ZVIVS_SDK_Utils_RbTreeNode* n =
            ZVIVS_SDK_Utils_RbTreeFind(in->sizes, size_key(in, virt, phys));
        /* A second release of the same block ends here as well, because the first one erased its
           entry. */
        if (n == NULL) {
            ZVIVS_SDK_Osa_MutexUnlock(in->lock);
            ZVU_ERR("%s: block virt:%p phys:0x%llx was not allocated here, not freed\n", in->name,
                    virt, (unsigned long long)phys);
            return ZVIVS_SDK_FAIL;
        }
        /* Read before the erase, which ends the life of the node. */
        size_t size = (size_t)n->value;
        ZVIVS_SDK_Utils_RbTreeErase(in->sizes, n);
        in->freeBytes += size;
        in->freeCnt++;
        ZVIVS_SDK_Osa_MutexUnlock(in->lock);
    }
    ZVU_ASSERT(in->ops->free(in->instance, virt, phys) == 0);
    return 0;
}

/* Finds the inner handle for `memType`, with the messages of the public calls. */
static ZVIVS_SDK_Utils_MemInner* pick(ZVIVS_SDK_Utils_MemHndl h, int32_t memType, int checkSame) {
    /* Checked just for calls in which the caller names a type; the others pass the handle's own
       type or the one in the request. */
    if (checkSame && h->type != ZVIVS_SDK_MEMORY_TYPE_ANY && memType != h->type) {
        ZVU_ERR("type(%d) is not the same with create type(%d)\n", memType, h->type);
        return NULL;
    }
    if (memType < 0 || memType > 3) {
        ZVU_ERR("Invalid memTYPE :%d\n", memType);
        return NULL;
    }
    if (!h->inner[memType]) {
        ZVU_ERR("unsupported memTYPE :%d\n", memType);
        return NULL;
    }
    return h->inner[memType];
}

int32_t ZVIVS_SDK_Utils_Mem_Alloc(ZVIVS_SDK_Utils_MemHndl h, ZVIVS_SDK_Utils_MemAllocPrm* r) {
    ZVU_ASSERT(h != NULL && r != NULL);
    /* A negative size is refused even when size64 is set. One of the two has to be non-zero. */
    if ((r->size == 0 && r->size64 == 0) || r->size < 0) {
        ZVU_ERR("unsupported size :%d  %zu\n", r->size, (size_t)r->size64);
        return ZVIVS_SDK_FAIL;
    }
    ZVIVS_SDK_Utils_MemInner* in =
        pick(h, h->type == ZVIVS_SDK_MEMORY_TYPE_ANY ? r->memType : h->type, 0);
    if (!in) return ZVIVS_SDK_FAIL;
    return inner_alloc(in, r);
}

/* Returns NULL for size 0 or a handle without a cpu instance; a refused heap request meets the
   assert below instead. */
static void* alloc_cpu(ZVIVS_SDK_Utils_MemHndl h, size_t size, uint32_t align, int clear) {
    ZVU_ASSERT(h != NULL);
    if (size == 0) {
        ZVU_ERR("unsupported size :%zu\n", size);
        return NULL;
    }
    if (!h->inner[0]) {
        ZVU_ERR("unsupported memTYPE :%d\n", 0);
        return NULL;
    }
    ZVIVS_SDK_Utils_MemAllocPrm r;
    memset(&r, 0, sizeof(r));
    /* Sizes up to 2147483647 fit the signed field. Larger ones go into size64 while size stays 0,
       which is what req_size looks for. */
    if (size <= 2147483647u)
        r.size = (int32_t)size;
    else
        r.size64 = size;
    r.align = align;
    r.memType = 0;
    ZVU_ASSERT(inner_alloc(h->inner[0], &r) == 0 && r.virt != NULL);
    if (clear) memset(r.virt, 0, size);
    return r.virt;
}

void* ZVIVS_SDK_Utils_Mem_AllocCpu(ZVIVS_SDK_Utils_MemHndl h, size_t size) {
    return alloc_cpu(h, size, 0, 0);
}
void* ZVIVS_SDK_Utils_Mem_CallocCpu(ZVIVS_SDK_Utils_MemHndl h, size_t size) {
    return alloc_cpu(h, size, 0, 1);
}
void* ZVIVS_SDK_Utils_Mem_CallocAllignCpu(ZVIVS_SDK_Utils_MemHndl h, size_t size, uint32_t align) {
    /* An align of 0 becomes 64. Other values must satisfy the rules in cpu_alloc, as a refusal
       there reaches the assert in alloc_cpu. */
    return alloc_cpu(h, size, align ? align : 64, 0);
}

int32_t ZVIVS_SDK_Utils_Mem_Free(ZVIVS_SDK_Utils_MemHndl h, void* virt, uint64_t phys) {
    ZVU_ASSERT(h != NULL);
    /* The address alone does not tell which of the instances owns the block, so an ANY handle
       needs the call that names the type. */
    if (h->type == ZVIVS_SDK_MEMORY_TYPE_ANY) {
        ZVU_ERR("Create handle with memtype of ANY, please call ZVIVS_SDK_Utils_Mem_FreeExt\n");
        return ZVIVS_SDK_FAIL;
    }
    ZVIVS_SDK_Utils_MemInner* in = pick(h, h->type, 0);
    return in ? inner_free(in, virt, phys) : ZVIVS_SDK_FAIL;
}

int32_t ZVIVS_SDK_Utils_Mem_FreeExt(ZVIVS_SDK_Utils_MemHndl h, void* virt, uint64_t phys,
                                    int32_t memType) {
    ZVU_ASSERT(h != NULL);
    /* For a handle of one type the given type must match it; for an ANY handle it selects the
       instance. */
    ZVIVS_SDK_Utils_MemInner* in = pick(h, memType, 1);
    return in ? inner_free(in, virt, phys) : ZVIVS_SDK_FAIL;
}

int32_t ZVIVS_SDK_Utils_Mem_FreeCpu(ZVIVS_SDK_Utils_MemHndl h, void* virt) {
    ZVU_ASSERT(h != NULL);
    if (!h->inner[0]) {
        ZVU_ERR("unsupported memTYPE of cpu\n");
        return ZVIVS_SDK_FAIL;
    }
    /* Serves cpu and ANY handles alike. The physical address is 0, so the lookup goes by virt. */
    return inner_free(h->inner[0], virt, 0);
}

int32_t ZVIVS_SDK_Utils_Mem_CopyExt(ZVIVS_SDK_Utils_MemHndl h, void* src, void* dst, size_t size,
                                    int32_t direction, int32_t memType) {
    ZVU_ASSERT(h != NULL && src != NULL && dst != NULL);
    if (size == 0) {
        ZVU_ERR("unsupported size :%zu\n", size);
        return ZVIVS_SDK_FAIL;
    }
    ZVIVS_SDK_Utils_MemInner* in = pick(h, memType, 1);
    if (!in) return ZVIVS_SDK_FAIL;
    /* The tables all use byte_copy, which returns 0, so the result is not passed on. */
    in->ops->copy(in->instance, src, dst, size, direction);
    return 0;
}

void ZVIVS_SDK_Utils_Mem_TakeCoreBaseline(void) {
    pthread_mutex_lock(&s_memLock);
    ZVIVS_SDK_MemAllocGetStat(&s_mem.core);
    /* With 1000 bytes allocated and 200 released so far, 800 count as in use by the core. */
    s_mem.coreUsing = s_mem.core.allocBytes - s_mem.core.freeBytes;
    pthread_mutex_unlock(&s_memLock);
}

void ZVIVS_SDK_Utils_Mem_TakeAppDelta(void) {
    ZVIVS_SDK_MemAllocStat now;
    ZVIVS_SDK_MemAllocGetStat(&now);
    pthread_mutex_lock(&s_memLock);
    /* Continuing with that baseline, counters of 5000 and 3000 leave 2000 in use, of which 1200
       belong to the application: 4000 allocated and 2800 released since the baseline. The baseline
       therefore has to be taken first. */
    s_mem.appUsing = now.allocBytes - now.freeBytes - s_mem.coreUsing;
    s_mem.app.allocBytes = now.allocBytes - s_mem.core.allocBytes;
    s_mem.app.freeBytes = now.freeBytes - s_mem.core.freeBytes;
    s_mem.app.allocCnt = now.allocCnt - s_mem.core.allocCnt;
    s_mem.app.freeCnt = now.freeCnt - s_mem.core.freeCnt;
    pthread_mutex_unlock(&s_memLock);
}

static void row(const char* name, const char* type, int track, uint64_t a, uint64_t f, uint32_t ac,
                uint32_t fc, uint32_t consume) {
    /* The column widths match the header text in report_once, so change both together. */
    ZVU_REPORT("|%64s|%8s|%6d|%32zu|%32zu|%32zu|%10u|%10u|%10u|\n", name, type, track, (size_t)a,
               (size_t)f, (size_t)(a - f), ac, fc, consume);
}

static void add_total(TypeTotal* t, uint64_t a, uint64_t f, uint64_t ac, uint64_t fc,
                      uint64_t consume) {
    t->allocBytes += a;
    t->freeBytes += f;
    t->allocCnt += ac;
    t->freeCnt += fc;
    t->consume += consume;
}

/* The time column is the span since the last look: a stamp of 1000 and a now of 6000 print 5000.
   The stamp then moves on, and GetDebugStats moves the same one, so each of them shortens the next
   span of the other. */
static void inner_row(ZVIVS_SDK_Utils_MemInner* in, TypeTotal* grand, int64_t now) {
    uint32_t consume = (uint32_t)(now - in->stamp);
    in->stamp = now;
    row(in->name, type_name(in->memType), in->track, in->allocBytes, in->freeBytes, in->allocCnt,
        in->freeCnt, consume);
    if (in->memType >= 0 && in->memType < ZVIVS_SDK_MEMORY_TYPE_NUM)
        add_total(&s_mem.totals[in->memType], in->allocBytes, in->freeBytes, in->allocCnt,
                  in->freeCnt, consume);
    add_total(grand, in->allocBytes, in->freeBytes, in->allocCnt, in->freeCnt, consume);
}

/* With an instance given, it prints that row alone; with NULL, the default allocator and the whole
   list. The caller must not hold s_memLock, which the second case takes. */
static void report_once(ZVIVS_SDK_Utils_MemInner* only, const char* path) {
    ZvuRedirect r;
    zvu_redirect_begin(&r, path);
    ZVU_REPORT(
        "|------------------------------------Utils Debug "
        "Start:mem--------------------------------------------|\n");
    ZVU_REPORT("--------------C Library Stats Start -----------------\n");
    struct mallinfo2 mi = mallinfo2();
    ZVU_REPORT("arena:%zu ordblks:%zu hblkhd:%zu uordblks:%zu fordblks:%zu keepcost:%zu\n",
               mi.arena, mi.ordblks, mi.hblkhd, mi.uordblks, mi.fordblks, mi.keepcost);
    ZVU_REPORT("--------------C Library Stats End -------------------\n");
    ZVU_REPORT("MemInfo refCnt:%d \n", s_mem.refCnt);
    ZVU_REPORT(
        "|                                                            name|    type| Debug|        "
        "       Alloc(Byte)      |               Free(Byte)       |             Using(Byte)        "
        "|  AllocCnt|   freeCnt|   Consume|\n");
    ZVU_REPORT(
        "|----------------------------------------------------------------|--------|------|--------"
        "------------------------|--------------------------------|--------------------------------"
        "|----------|----------|----------|\n");
    TypeTotal grand;
    memset(&grand, 0, sizeof(grand));
    int64_t now = ZVIVS_SDK_Osa_GetCurMsTime();
    ZVIVS_SDK_MemAllocStat def;
    /* Fetched for both cases, since the detail part at the end uses it even for a single instance. */
    ZVIVS_SDK_MemAllocGetStat(&def);
    if (only) {
        inner_row(only, &grand, now);
    } else {
        /* Held for the whole walk, so inner_destroy cannot unlink and free an instance while its
           row is printed. */
        pthread_mutex_lock(&s_memLock);
        uint32_t consume = (uint32_t)(now - zvu_alloc_get_stamp());
        zvu_alloc_set_stamp(now);
        row("Default", "cpu", 1, def.allocBytes, def.freeBytes, (uint32_t)def.allocCnt,
            (uint32_t)def.freeCnt, consume);
        /* The default allocator belongs to no handle; its figures are added to the cpu total. */
        add_total(&s_mem.totals[0], def.allocBytes, def.freeBytes, def.allocCnt, def.freeCnt,
                  consume);
        add_total(&grand, def.allocBytes, def.freeBytes, def.allocCnt, def.freeCnt, consume);
        for (ZvuNode* n = s_mem.list.next; n != &s_mem.list; n = n->next)
            inner_row(ZVU_CONTAINER(n, ZVIVS_SDK_Utils_MemInner, node), &grand, now);
        pthread_mutex_unlock(&s_memLock);
    }
    for (int t = 0; t < ZVIVS_SDK_MEMORY_TYPE_NUM; ++t) {
        TypeTotal* tt = &s_mem.totals[t];
        if (tt->allocBytes || tt->freeBytes)
            row("TOTAL", type_name(t), 1, tt->allocBytes, tt->freeBytes, (uint32_t)tt->allocCnt,
                (uint32_t)tt->freeCnt, (uint32_t)tt->consume);
        /* Without this the next report would add its rows to the sums of this one. */
        memset(tt, 0, sizeof(*tt));
    }
    row("TOTAL", "all", 1, grand.allocBytes, grand.freeBytes, (uint32_t)grand.allocCnt,
        (uint32_t)grand.freeCnt, (uint32_t)grand.consume);
    ZVU_REPORT("Detail of Default item:\n");
    /* While references remain, the application's share is worked out live against the baseline. At
       0 the figures saved by TakeAppDelta are used, because releases since then are put down to
       the core. */
    if (s_mem.refCnt != 0) {
        ZVU_REPORT(
            "Core using[%10zu byte]: alloc:%10zu  free:%10zu Bytes, allocCnt:%6u freeCnt:%6u pls "
            "CHECK!!!\n",
            (size_t)s_mem.coreUsing, (size_t)s_mem.core.allocBytes, (size_t)s_mem.core.freeBytes,
            (unsigned)s_mem.core.allocCnt, (unsigned)s_mem.core.freeCnt);
        ZVU_REPORT(
            "APP  using[%10zu byte]: alloc:%10zu  free:%10zu Bytes, allocCnt:%6u freeCnt:%6u pls "
            "CHECK!!!\n",
            (size_t)(def.allocBytes - def.freeBytes - s_mem.coreUsing),
            (size_t)(def.allocBytes - s_mem.core.allocBytes),
            (size_t)(def.freeBytes - s_mem.core.freeBytes),
            (unsigned)(def.allocCnt - s_mem.core.allocCnt),
            (unsigned)(def.freeCnt - s_mem.core.freeCnt));
        ZVU_REPORT(
            "Make Sure Num of Call ZVIVS_SDK_Init == ZVIVS_SDK_DeInit to release all mem!\n");
    } else {
        /* If the core allocated 1000, the application released 2800 and the total released is now
           3700, the core gave back 900 and 100 may have leaked. */
        uint64_t coreFreed = def.freeBytes - s_mem.app.freeBytes;
        ZVU_REPORT(
            "Core Maybe memleak[%10zu byte]: alloc:%10zu  free:%10zu Bytes, allocCnt:%6u "
            "freeCnt:%6u pls CHECK!!!\n",
            (size_t)(s_mem.core.allocBytes - coreFreed), (size_t)s_mem.core.allocBytes,
            (size_t)coreFreed, (unsigned)s_mem.core.allocCnt,
            (unsigned)(def.freeCnt - s_mem.app.freeCnt));
        ZVU_REPORT(
            "APP  Maybe memleak[%10zu byte]: alloc:%10zu  free:%10zu Bytes, allocCnt:%6u "
            "freeCnt:%6u pls CHECK!!!\n",
            (size_t)s_mem.appUsing, (size_t)s_mem.app.allocBytes, (size_t)s_mem.app.freeBytes,
            (unsigned)s_mem.app.allocCnt, (unsigned)s_mem.app.freeCnt);
    }
    ZVU_REPORT(
        "|------------------------------------Utils Debug "
        "End:mem--------------------------------------------|\n\n\n");
    /* Closes the redirection started at the top, so a new early return in between would have to
       end it too. */
    zvu_redirect_end(&r);
}

static void mem_report(ZVIVS_SDK_Utils_MemHndl one, const char* path) {
    if (one) {
        /* Each type of the handle gets a complete report of its own, header included. */
        for (int t = 0; t < ZVIVS_SDK_MEMORY_TYPE_NUM; ++t)
            if (one->inner[t]) report_once(one->inner[t], path);
    } else {
        report_once(NULL, path);
    }
}

/* Each call flips the state, so the same command switches the traces on and then off again.
   Without a path the stored one is empty. */
static void toggle_bt(ZVIVS_SDK_Utils_MemInner* in, const char* path) {
    in->btToFile = path != NULL;
    snprintf(in->btPath, sizeof(in->btPath), "%.126s", path ? path : "");
    in->bt = !in->bt;
    ZVU_WARN("%s set print backtrace:%d\n", in->name, in->bt);
}

int32_t ZVIVS_SDK_Utils_Mem_Debug(void* object, const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    /* Two levels of command: cmd has to be 2, and the number behind param then selects the report
       with 0 or the backtrace switch with 1. A NULL param does nothing and returns 0. */
    if (prm->cmd != 2) {
        ZVU_ERR("Invalid cmd:0x%x\n", prm->cmd);
        return ZVIVS_SDK_FAIL;
    }
    if (!prm->param) return 0;
    int32_t what = *(const int32_t*)prm->param;
    /* NULL stands for the whole module, including the default allocator. */
    ZVIVS_SDK_Utils_MemHndl one = object;
    if (what == 0) {
        mem_report(one, prm->path);
        return 0;
    }
    if (what == 1) {
        ZvuRedirect r;
        zvu_redirect_begin(&r, prm->path);
        if (one) {
            for (int t = 0; t < ZVIVS_SDK_MEMORY_TYPE_NUM; ++t)
                if (one->inner[t]) toggle_bt(one->inner[t], prm->path);
        } else {
            /* The default allocator and each instance flip their own flag. An instance already
               switched on through its handle is therefore switched off by the module-wide command. */
            int on = !zvu_alloc_get_bt();
            zvu_alloc_set_bt(on, prm->path != NULL, prm->path);
            ZVU_WARN("%s set print backtrace:%d\n", "Default", on);
            pthread_mutex_lock(&s_memLock);
            /* Before Mem_Init and after the last DeInit the list links are zero, so the inited
               test has to come before n is followed. */
            for (ZvuNode* n = s_mem.list.next; s_mem.inited && n != &s_mem.list; n = n->next)
                toggle_bt(ZVU_CONTAINER(n, ZVIVS_SDK_Utils_MemInner, node), prm->path);
            pthread_mutex_unlock(&s_memLock);
        }
        zvu_redirect_end(&r);
        return 0;
    }
    ZVU_ERR("Invalid cmd:0x%x\n", what);
    return ZVIVS_SDK_FAIL;
}

int32_t ZVIVS_SDK_Utils_Mem_GetDebugStats(ZVIVS_SDK_Utils_MemStat* entries, uint32_t* count) {
    ZVU_ASSERT(count != NULL);
    /* Asks for the number of entries to provide: three instances give 4, with one more for the
       default allocator. */
    if (!entries) {
        *count = (uint32_t)s_mem.count + 1;
        return 0;
    }
    /* On entry count is the room in the array, on return the number filled. The lock keeps the
       listed instances alive during the copy. */
    pthread_mutex_lock(&s_memLock);
    uint32_t n = 0;
    int64_t now = ZVIVS_SDK_Osa_GetCurMsTime();
    for (ZvuNode* it = s_mem.list.next; s_mem.inited && it != &s_mem.list && n < *count;
         it = it->next, ++n) {
        ZVIVS_SDK_Utils_MemInner* in = ZVU_CONTAINER(it, ZVIVS_SDK_Utils_MemInner, node);
        ZVIVS_SDK_Utils_MemStat* e = &entries[n];
        /* Points into the instance, so the name is valid until its handle is deleted. */
        e->name = in->name;
        e->track = (uint32_t)in->track;
        e->memType = (uint32_t)in->memType;
        /* The counters move under the instance's own lock, on every thread that allocates. */
        if (in->lock) ZVIVS_SDK_Osa_MutexLock(in->lock);
        e->allocBytes = (int32_t)in->allocBytes;
        e->freeBytes = (int32_t)in->freeBytes;
        e->usingBytes = (int32_t)(in->allocBytes - in->freeBytes);
        e->allocCnt = in->allocCnt;
        e->freeCnt = in->freeCnt;
        e->consumeMs = (uint32_t)(now - in->stamp);
        /* Starts a new span, so a second query right after this one shows a value near 0. */
        in->stamp = now;
        if (in->lock) ZVIVS_SDK_Osa_MutexUnlock(in->lock);
    }
    /* Instances come first, so with three of them and room for three the default entry is left
       out. */
    if (n < *count) {
        ZVIVS_SDK_MemAllocStat def;
        ZVIVS_SDK_MemAllocGetStat(&def);
        ZVIVS_SDK_Utils_MemStat* e = &entries[n++];
        e->name = "Default";
        e->track = s_mem.inited ? 1u : 0u;
        e->memType = 0;
        e->allocBytes = (int32_t)def.allocBytes;
        e->freeBytes = (int32_t)def.freeBytes;
        e->usingBytes = (int32_t)(def.allocBytes - def.freeBytes);
        e->allocCnt = (uint32_t)def.allocCnt;
        e->freeCnt = (uint32_t)def.freeCnt;
        /* Unlike the instances above, the default allocator keeps its stamp here; the full report
           is what moves it. */
        e->consumeMs = (uint32_t)(now - zvu_alloc_get_stamp());
    }
    pthread_mutex_unlock(&s_memLock);
    *count = n;
    return 0;
}
