// OS abstraction of the analysis stack (OSA_*), on POSIX.
//
// Every call returns 0 on success and non-zero on failure unless a result is named.
// Time-outs are in milliseconds: 0 does not wait, OSA_TIMEOUT_FOREVER (-1) waits for ever.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OSA_TIMEOUT_NONE 0
#define OSA_TIMEOUT_FOREVER (-1)

/* ---- log ---------------------------------------------------------------------------------- */
/* Levels: 1 error, 2 warning, 3 information, 4 and 5 debug detail, 6 message trace. */
#define OSA_LOG_ERR 1
#define OSA_LOG_WARN 2
#define OSA_LOG_INFO 3
#define OSA_LOG_DBG 4
#define OSA_LOG_DBG2 5
#define OSA_LOG_TRACE 6

void OSA_logWriteV2(int level, const char* module, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

/* Lines up to this level go to standard error (default 2, or $KESTRAVO_OSA_LOG_LEVEL). */
void OSA_logSetLevel(int level);
int OSA_logGetLevel(void);

/* An observer that sees every line at every level (tests, a scenario recorder); NULL removes it.
 * The text is the formatted message without any prefix. */
typedef void (*OSA_LogHook)(void* user, int level, const char* module, const char* text);
void OSA_logSetHook(OSA_LogHook hook, void* user);

/* ---- memory ------------------------------------------------------------------------------- */
void* OSA_memUAllocAlign(size_t size, size_t align);  /* align 0: default (16) */
void* OSA_memUCallocAlign(size_t size, size_t align); /* zero-filled */
int OSA_memUFree(void* block);

/* ---- mutexes and semaphores ---------------------------------------------------------------- */
typedef struct OSA_Mutex* OSA_MutexHndl;
int OSA_mutexCreate(int type, OSA_MutexHndl* out); /* type 0: plain; 1: recursive */
int OSA_mutexLock(OSA_MutexHndl m);
int OSA_mutexUnlock(OSA_MutexHndl m);
int OSA_mutexDelete(OSA_MutexHndl m);

typedef struct OSA_Sem* OSA_SemHndl;
int OSA_semCreate(uint32_t initial, OSA_SemHndl* out);
int OSA_semPend(OSA_SemHndl s, int32_t timeoutMs);
int OSA_semPost(OSA_SemHndl s);
/* Posts only when the count is 0, so a wake-up signal never piles up. */
int OSA_semPostWhenEmpty(OSA_SemHndl s);
int OSA_semGetCnt(OSA_SemHndl s, uint32_t* count);
int OSA_semDelete(OSA_SemHndl s);

/* ---- pointer queues (FIFO of fixed capacity; nothing is allocated per element) -------------- */
typedef struct {
    uint16_t maxElems; /* capacity */
    uint16_t reserved[7];
} OSA_QueAttrs;

typedef struct OSA_Que* OSA_QueHndl;
int OSA_queCreate(const OSA_QueAttrs* attrs, OSA_QueHndl* out);
int OSA_quePut(OSA_QueHndl q, void* elem, int32_t timeoutMs);
int OSA_queGet(OSA_QueHndl q, void** elem, int32_t timeoutMs);
int OSA_queGetCount(OSA_QueHndl q); /* number queued, -1 for a null queue */
int OSA_queDelete(OSA_QueHndl q);

/* ---- list queues: caller-owned elements that begin with two link pointers ------------------ */
typedef struct OSA_ListNode {
    struct OSA_ListNode* next;
    struct OSA_ListNode* prev;
} OSA_ListNode;

typedef struct OSA_QueList* OSA_QueListHndl;
int OSA_queListCreate(const OSA_QueAttrs* attrs, OSA_QueListHndl* out);
int OSA_queListPut(OSA_QueListHndl q, OSA_ListNode* elem, int32_t timeoutMs);
int OSA_queListGet(OSA_QueListHndl q, OSA_ListNode** elem, int32_t timeoutMs);
int OSA_queListGetCount(OSA_QueListHndl q);
int OSA_queListDelete(OSA_QueListHndl q);

/* ---- threads ------------------------------------------------------------------------------- */
#define OSA_SCHED_OTHER 0
#define OSA_SCHED_FIFO 1

typedef int (*OSA_ThrEntry)(void* user);

/* 56 bytes. */
typedef struct {
    OSA_ThrEntry entry;
    uint16_t policy; /* 0 default, 1 real-time first-in-first-out */
    uint16_t priority;
    uint8_t reserved0[12];
    void* user;
    const char* name;
    uint8_t reserved1[16];
} OSA_ThrCreate;

typedef struct OSA_Thr* OSA_ThrHndl;
/* Starts the thread at once. A policy or priority the system refuses falls back to the default
 * policy with one warning line; with KESTRAVO_OSA_SCHED=default in the environment (test runs,
 * shared machines) every thread runs on the default policy. */
int OSA_thrCreateEx(const OSA_ThrCreate* attrs, OSA_ThrHndl* out);
/* Waits until the thread's entry has returned and releases the handle. Threads are ended
 * cooperatively by their owners (flags, a stop element) before this is called. */
int OSA_thrDelete(OSA_ThrHndl t);
int OSA_thrGetMinPri(int policy);
int OSA_thrGetMaxPri(int policy);
int OSA_thrGetPid(void);
int OSA_thrGetTid(void);

/* ---- time ---------------------------------------------------------------------------------- */
uint32_t OSA_getCurTimeInMsec(void); /* monotonic, wraps; use only differences */
uint64_t OSA_getTimeOfJiffies(void); /* monotonic milliseconds, does not wrap */

/* Wall-clock time, as gettimeofday gives it. */
typedef struct {
    int64_t tv_sec;
    int64_t tv_usec;
} OSA_TimeVal;
int OSA_getTimeOfDay(OSA_TimeVal* tv);
int OSA_msleep(uint32_t ms);

/* ---- files --------------------------------------------------------------------------------- */
#define OSA_FILE_READ 0
#define OSA_FILE_CREATE 1 /* write from the start (truncates), like OSA_FILE_WRITE */
#define OSA_FILE_WRITE 2  /* write from the start (truncates) */
#define OSA_FILE_APPEND 3

typedef struct OSA_File* OSA_FileHndl;
int OSA_fileOpen(const char* path, int mode, OSA_FileHndl* out);
int OSA_fileRead(OSA_FileHndl f, void* buf, uint32_t len); /* bytes read, -1 on error */
int OSA_fileWrite(OSA_FileHndl f, const void* buf,
                  uint32_t len);                              /* bytes written, negative on error */
int OSA_fileSeek(OSA_FileHndl f, int64_t offset, int whence); /* 0 from start, 2 from end */
int OSA_fileTell(OSA_FileHndl f, int64_t* pos);
int OSA_fileSync(OSA_FileHndl f);
int OSA_fileClose(OSA_FileHndl f);
int OSA_fileAccess(const char* path, int mode); /* 0: accessible */
int OSA_fileRemove(const char* path);

#ifdef __cplusplus
}
#endif
