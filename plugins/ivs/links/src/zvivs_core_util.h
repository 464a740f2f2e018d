// Internals shared by the link framework's modules: the reference-counted module record, the
// intrusive list, report redirection of standard output and small copy helpers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_tsk.h"
#include "plugins/ivs/links/zvivs_sdk_core_log.h"

namespace zvivs {

// Circular doubly linked node; a node pointing to itself is alone.
struct ListNode {
    ListNode* next;
    ListNode* prev;
};

// For any node type with `next` and `prev` (ListNode, the meta buffer's node).
template <typename N>
inline void listInit(N* n) {
    n->next = n->prev = n;
}
template <typename N>
inline bool listEmpty(const N* head) {
    return head->next == head;
}
template <typename N>
inline void listAddTail(N* head, N* n) {
    n->prev = head->prev;
    n->next = head;
    head->prev->next = n;
    head->prev = n;
}
template <typename N>
inline void listDel(N* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = n;
}

template <typename T, typename M>
inline T* containerOf(ListNode* n, M T::*member) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(n) -
                                reinterpret_cast<size_t>(&(static_cast<T*>(nullptr)->*member)));
}

// A process-wide, reference-counted framework module: mutex, object list and counters.
struct CoreModule {
    ZVIVS_SDK_Osa_MutexHndl mutex;
    ListNode list;
    uint32_t inited;
    uint32_t count;
    uint32_t nextId;
    uint32_t refCnt;
};

typedef const char* (*NameOf)(ListNode* node);

// The first call creates the module (mutex `lockName`), later calls count.
int32_t moduleInit(CoreModule* m, const char* lockName, const char* func);
// The last call refuses while objects are listed (logging their names) and removes the module.
int32_t moduleDeInit(CoreModule* m, NameOf nameOf, const char* func);
void moduleAdd(CoreModule* m, ListNode* n, uint32_t* id);
void moduleRemove(CoreModule* m, ListNode* n);
void moduleLock(CoreModule* m);
void moduleUnlock(CoreModule* m);

// Standard output goes to `path` (camera path, appended, created 0644) until end(); a file that
// cannot be opened leaves the output where it was.
class StdoutRedirect {
public:
    explicit StdoutRedirect(const char* path);
    ~StdoutRedirect();
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;

private:
    int m_saved = -1;
};

// Copies a name into a fixed field, cut to fit and always terminated.
inline void copyName(char* dst, size_t cap, const char* src) {
    if (cap == 0) return;
    const size_t n = src ? strnlen(src, cap - 1) : 0;
    if (n) memcpy(dst, src, n);
    dst[n] = '\0';
}

ZVIVS_SDK_Osa_MutexHndl createMutex(const char* name, int32_t debug);

// A link's task: with a policy index through the extended creation, else at priority 64.
ZVIVS_SDK_Osa_TskHndl createLinkTask(ZVIVS_SDK_Osa_TskHandler handler, uint32_t policy,
                                     uint32_t priority, uint32_t debug, void* user,
                                     const char* name);
void deleteMutex(ZVIVS_SDK_Osa_MutexHndl m);

class MutexGuard {
public:
    explicit MutexGuard(ZVIVS_SDK_Osa_MutexHndl m) : m_m(m) { ZVIVS_SDK_Osa_MutexLock(m_m); }
    ~MutexGuard() { ZVIVS_SDK_Osa_MutexUnlock(m_m); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    ZVIVS_SDK_Osa_MutexHndl m_m;
};

class PlainGuard {
public:
    explicit PlainGuard(pthread_mutex_t* m) : m_m(m) { pthread_mutex_lock(m_m); }
    ~PlainGuard() { pthread_mutex_unlock(m_m); }
    PlainGuard(const PlainGuard&) = delete;
    PlainGuard& operator=(const PlainGuard&) = delete;

private:
    pthread_mutex_t* m_m;
};

}  // namespace zvivs
