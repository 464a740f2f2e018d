/* Counted heap allocator: the utility library's own records never come from memory handles. */
#include "plugins/common/os/zvivs_mem_alloc.h"

#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include "plugins/common/os/src/zvu_alloc.h"
#include "plugins/common/os/src/zvu_internal.h"

typedef struct {
    int tracking;
    uint64_t allocBytes, freeBytes, allocCnt, freeCnt;
    int64_t stamp;
    int bt;
    int btToFile;
    char btPath[256];
} AllocState;

static AllocState s_alloc;
/* The counters are guarded by a plain mutex: the memory module's Osa mutex is itself
 * allocated here, so using it would recurse. */
static pthread_mutex_t s_allocLock = PTHREAD_MUTEX_INITIALIZER;

void zvu_alloc_set_tracking(int on) {
    __atomic_store_n(&s_alloc.tracking, on, __ATOMIC_RELEASE);
}

void zvu_alloc_reset_stat(void) {
    pthread_mutex_lock(&s_allocLock);
    s_alloc.allocBytes = s_alloc.freeBytes = s_alloc.allocCnt = s_alloc.freeCnt = 0;
    pthread_mutex_unlock(&s_allocLock);
}

void zvu_alloc_set_bt(int on, int toFile, const char* path) {
    pthread_mutex_lock(&s_allocLock);
    s_alloc.bt = on;
    s_alloc.btToFile = toFile;
    snprintf(s_alloc.btPath, sizeof(s_alloc.btPath), "%s", path ? path : "");
    pthread_mutex_unlock(&s_allocLock);
}

int zvu_alloc_get_bt(void) {
    return s_alloc.bt;
}
int64_t zvu_alloc_get_stamp(void) {
    return s_alloc.stamp;
}
void zvu_alloc_set_stamp(int64_t ms) {
    s_alloc.stamp = ms;
}

void ZVIVS_SDK_MemAllocGetStat(ZVIVS_SDK_MemAllocStat* out) {
    if (!out) return;
    pthread_mutex_lock(&s_allocLock);
    out->allocBytes = s_alloc.allocBytes;
    out->freeBytes = s_alloc.freeBytes;
    out->allocCnt = s_alloc.allocCnt;
    out->freeCnt = s_alloc.freeCnt;
    pthread_mutex_unlock(&s_allocLock);
}

void zvu_print_bt(int isAlloc, size_t size, const void* virt, uint64_t phy, int toFile,
                  const char* path) {
    void* frames[15];
    int n = backtrace(frames, 15);
    char** syms = backtrace_symbols(frames, n);
    ZvuRedirect r = {-1};
    if (toFile && path && path[0]) zvu_redirect_begin(&r, path);
    fputs("\n", stdout);
    if (isAlloc)
        ZVU_REPORT("Alloc %d Bytes, addr_virt %p, addr_phy %p!\n", (int)size, virt,
                   (void*)(uintptr_t)phy);
    else
        ZVU_REPORT("Free addr_virt %p, addr_phy %p!\n", virt, (void*)(uintptr_t)phy);
    for (int i = 0; syms && i < n; ++i) ZVU_REPORT("%s\n", syms[i]);
    zvu_redirect_end(&r);
    free(syms);
}

void* ZVIVS_SDK_MemAlloc(size_t size) {
    if (size == 0) {
        ZVU_ERR("Invalid Size:0\n");
        return NULL;
    }
    void* p = malloc(size);
    if (!p) {
        ZVU_ERR("malloc failed!\n");
        return NULL;
    }
    if (__atomic_load_n(&s_alloc.tracking, __ATOMIC_ACQUIRE)) {
        pthread_mutex_lock(&s_allocLock);
        s_alloc.allocBytes += malloc_usable_size(p);
        s_alloc.allocCnt++;
        int bt = s_alloc.bt, toFile = s_alloc.btToFile;
        char path[256];
        memcpy(path, s_alloc.btPath, sizeof(path));
        pthread_mutex_unlock(&s_allocLock);
        if (bt) zvu_print_bt(1, size, p, 0, toFile, path);
    }
    return p;
}

void* ZVIVS_SDK_MemCalloc(size_t size) {
    if (size == 0) {
        ZVU_ERR("unsupported size :%zu\n", size);
        return NULL;
    }
    void* p = ZVIVS_SDK_MemAlloc(size);
    if (p) memset(p, 0, size);
    return p;
}

void ZVIVS_SDK_MemFree(void* ptr) {
    ZVU_ASSERT(ptr != NULL);
    char path[256];
    pthread_mutex_lock(&s_allocLock);
    if (__atomic_load_n(&s_alloc.tracking, __ATOMIC_ACQUIRE)) {
        s_alloc.freeBytes += malloc_usable_size(ptr);
        s_alloc.freeCnt++;
    }
    /* A free is recorded whenever backtraces are on, counted or not. */
    int bt = s_alloc.bt, toFile = s_alloc.btToFile;
    memcpy(path, s_alloc.btPath, sizeof(path));
    pthread_mutex_unlock(&s_allocLock);
    if (bt) zvu_print_bt(0, 0, ptr, 0, toFile, path);
    free(ptr);
}
