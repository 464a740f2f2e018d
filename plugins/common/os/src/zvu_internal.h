/* Shared internals of the utility library: log line forms, the fatal assertion,
 * the module registry and report redirection. Never installed for callers. */
#ifndef ZVU_INTERNAL_H
#define ZVU_INTERNAL_H

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_utils_log.h"

#define ZVU_TAG "[zvivs_utils] "
#define ZVU_RED "\033[0;32;31m"
#define ZVU_NONE "\033[m"
#define ZVU_SVN (1539889)

#define ZVU_ERR_F(func, fmt, ...) \
    ZVIVS_SDK_Utils_LogPrint(0, 1, ZVU_TAG "ERROR  (%s|%d): " fmt, func, __LINE__, ##__VA_ARGS__)
#define ZVU_WARN_F(func, fmt, ...) \
    ZVIVS_SDK_Utils_LogPrint(1, 8, ZVU_TAG "WARN  (%s|%d): " fmt, func, __LINE__, ##__VA_ARGS__)
#define ZVU_INFO_F(func, fmt, ...) \
    ZVIVS_SDK_Utils_LogPrint(2, 2, ZVU_TAG "(%s):" fmt, func, ##__VA_ARGS__)
#define ZVU_ERR(fmt, ...) ZVU_ERR_F(__func__, fmt, ##__VA_ARGS__)
#define ZVU_WARN(fmt, ...) ZVU_WARN_F(__func__, fmt, ##__VA_ARGS__)
#define ZVU_INFO(fmt, ...) ZVU_INFO_F(__func__, fmt, ##__VA_ARGS__)
#define ZVU_REPORT(fmt, ...) ZVIVS_SDK_Utils_LogPrint(3, 0, ZVU_TAG fmt, ##__VA_ARGS__)

/* Broken calling contracts and unrecoverable primitive failures end here. */
void zvu_fatal(const char* func, int line) __attribute__((noreturn));
#define ZVU_ASSERT(cond)                            \
    do {                                            \
        if (!(cond)) zvu_fatal(__func__, __LINE__); \
    } while (0)

#define ZVU_NOT_INITED_MSG " Call ZVIVS_SDK_Init First And ZVIVS_SDK_Deinit when destroy!!\n"

/* Copies a name into a 128-byte field, cut at 127 characters. */
void zvu_copy_name(char dst[128], const char* src);

/* ---- doubly linked circular object list ---- */
typedef struct ZvuNode {
    struct ZvuNode* prev;
    struct ZvuNode* next;
} ZvuNode;

#define ZVU_CONTAINER(ptr, type, member) ((type*)((char*)(ptr)-offsetof(type, member)))

static inline void zvu_list_init(ZvuNode* head) {
    head->prev = head->next = head;
}
static inline int zvu_list_empty(const ZvuNode* head) {
    return head->next == head;
}
static inline void zvu_list_add_tail(ZvuNode* head, ZvuNode* n) {
    n->prev = head->prev;
    n->next = head;
    head->prev->next = n;
    head->prev = n;
}
static inline void zvu_list_del(ZvuNode* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->prev = n->next = n;
}

/* ---- module registry ---- */
typedef struct ZvuModule {
    ZVIVS_SDK_Osa_MutexHndl lock; /* Osa mutex named after the module */
    pthread_mutex_t* plainLock;   /* the mutex module's own, statically allocated */
    ZvuNode list;
    int32_t inited;
    int32_t nextId;
    int32_t count;
    uint32_t refCnt;
} ZvuModule;

typedef const char* (*ZvuNameOf)(ZvuNode* node);

typedef struct ZvuModuleDesc {
    const char* lockName;
    const char* initFunc;
    const char* deinitFunc;
    const char* printFunc; /* function field of the leak lines */
    ZvuNameOf nameOf;
} ZvuModuleDesc;

int zvu_module_init(ZvuModule* m, const ZvuModuleDesc* d);
int zvu_module_deinit(ZvuModule* m, const ZvuModuleDesc* d);
void zvu_module_lock(ZvuModule* m);
void zvu_module_unlock(ZvuModule* m);
/* Fatal when the module is down; warns first when `warn` is set. */
void zvu_module_require(const ZvuModule* m, const char* func, int warn);
/* Appends under the module lock and returns the new object's id. */
int32_t zvu_module_add(ZvuModule* m, ZvuNode* n);
void zvu_module_remove(ZvuModule* m, ZvuNode* n);

/* ---- report redirection of standard output to a file ---- */
/* A console's file word names a file below the program's working directory, resolved as every
 * camera path is. A word that climbs out (".."), or a full path outside the run's own root (on a
 * camera: any full path), is refused (0) with a warning: the word is outside input and must not
 * choose where on the camera a file is written. */
int zvu_console_file(const char* word, char* out, size_t cap);
typedef struct {
    int saved;
} ZvuRedirect;
void zvu_redirect_begin(ZvuRedirect* r, const char* path);
void zvu_redirect_end(ZvuRedirect* r);

/* Put/get counters of a queue or message queue and their report row. */
typedef struct {
    uint32_t putTotal, putOk, putFail;
    uint32_t getTotal, getOk, getFail;
    uint32_t full, empty;
    int64_t lastReport;
} ZvuQueStats;

void zvu_que_stats_reset(ZvuQueStats* st);
/* Under the queue's lock, which its putters and getters count under: copies the counters for a row
 * and starts the next report period; returns the time the period ended. */
int64_t zvu_que_stats_take(ZvuQueStats* live, ZvuQueStats* copy);
/* One report row of a copy taken at `now`; `idWidth` is 6 for queues and 3 for message queues. */
void zvu_que_stats_row(int idWidth, int32_t id, const char* name, uint32_t capacity, uint32_t count,
                       int countColoured, const ZvuQueStats* st, int64_t now);

/* Condition attribute on CLOCK_MONOTONIC and the relative deadline rule. */
int zvu_cond_init_mono(pthread_cond_t* cond, pthread_condattr_t* attr);
void zvu_deadline(struct timespec* ts, uint32_t timeoutMs);

/* Mutex attribute of the queues' locks: spins briefly before sleeping where the C library can. */
int zvu_queue_mutex_init(pthread_mutex_t* mtx);

/* Build date and time texts of the library. */
const char* zvu_build_date(void);
const char* zvu_build_time(void);

/* Time base of the time module, for the microsecond stamp. */
int64_t zvu_time_base(void);

#endif
