// Module records, mutex helpers and report redirection of the link framework.
#include "plugins/ivs/links/src/zvivs_core_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/path/CameraPath.h"
#include "plugins/common/zvivs_vds_api.h"

namespace zvivs {

// Keeps the reference-counted module records of the link framework, wraps mutex and task creation,
// and redirects standard output for the lifetime of an object. The first moduleInit builds a
// record, further calls only count, and the matching last moduleDeInit takes it down if its object
// list is empty. In between, moduleAdd and moduleRemove change the list and the counters under the
// record's mutex, so they need a module that has been initialised. Failures in the mutex and task
// helpers assert, so their callers get no error code.
ZVIVS_SDK_Osa_MutexHndl createMutex(const char* name, int32_t debug) {
    ZVIVS_SDK_Osa_MutexAttr attr;
    memset(&attr, 0, sizeof(attr));
    copyName(attr.name, sizeof(attr.name), name);
    attr.debug = debug;
    ZVIVS_SDK_Osa_MutexHndl m = nullptr;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_MutexCreate(&m, &attr) == 0 && m != nullptr);
    return m;
}

ZVIVS_SDK_Osa_TskHndl createLinkTask(ZVIVS_SDK_Osa_TskHandler handler, uint32_t policy,
                                     uint32_t priority, uint32_t debug, void* user,
                                     const char* name) {
    ZVIVS_SDK_Osa_TskHndl tsk = nullptr;
    // The priority argument counts only with a non-zero policy: a caller passing policy 0 and
    // priority 80 still gets 64.
    if (policy != 0) {
        ZVIVS_SDK_Osa_TskAttrEx ta;
        memset(&ta, 0, sizeof(ta));
        ta.handler = handler;
        ta.policy = policy;
        ta.priority = priority;
        ta.debug = debug;
        ta.userData = user;
        copyName(ta.name, sizeof(ta.name), name);
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_TskCreateEx(&tsk, &ta) == 0);
    } else {
        ZVIVS_SDK_Osa_TskAttr ta;
        memset(&ta, 0, sizeof(ta));
        ta.handler = handler;
        ta.priority = 64;
        ta.debug = debug;
        ta.userData = user;
        copyName(ta.name, sizeof(ta.name), name);
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_TskCreate(&tsk, &ta) == 0);
    }
    return tsk;
}

void deleteMutex(ZVIVS_SDK_Osa_MutexHndl m) {
    if (m) ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_MutexDelete(m) == 0);
}

int32_t moduleInit(CoreModule* m, const char* lockName, const char* func) {
    if (m->inited) {
        ZVIVS_SDK_Osa_MutexLock(m->mutex);
        uint32_t cnt = ++m->refCnt;
        ZVIVS_SDK_Osa_MutexUnlock(m->mutex);
        ZVIVS_SDK_Utils_LogPrint(2, 2, "[ZVIVS_SDK_CORE] (%s):Module refCnt:%d\n", func, (int)cnt);
        return 0;
    }
    // Zeroing restarts nextId, so the first object added to a new module gets id 0. The list head
    // has to be set up afterwards, because a head of null pointers would not read as empty.
    memset(m, 0, sizeof(*m));
    listInit(&m->list);
    ZVIVS_SDK_Osa_MutexAttr attr;
    memset(&attr, 0, sizeof(attr));
    copyName(attr.name, sizeof(attr.name), lockName);
    attr.debug = 1;
    int32_t ret = ZVIVS_SDK_Osa_MutexCreate(&m->mutex, &attr);
    m->inited = 1;
    m->count = 0;
    m->refCnt = 1;
    ZVIVS_SDK_Utils_LogPrint(2, 2, "[ZVIVS_SDK_CORE] (%s):Moduel inited!\n", func);
    return ret;
}

// A return of 0 does not mean that the module is gone: it is also given when refCnt was already 0
// and when other users remain. With two users the first call goes from 2 to 1 and returns, and
// only the second goes on to the teardown.
int32_t moduleDeInit(CoreModule* m, NameOf nameOf, const char* func) {
    if (m->refCnt == 0) {
        ZVIVS_SDK_Utils_LogPrint(1, 8, "[ZVIVS_SDK_CORE] WARN  (%s|%d): invalid refCnt:%d\n", func,
                                 __LINE__, (int)m->refCnt);
        return 0;
    }
    ZVIVS_SDK_Osa_MutexLock(m->mutex);
    uint32_t cnt = --m->refCnt;
    ZVIVS_SDK_Osa_MutexUnlock(m->mutex);
    if (cnt > 0) {
        ZVIVS_SDK_Utils_LogPrint(1, 8, "[ZVIVS_SDK_CORE] WARN  (%s|%d): pModule->refCnt:%u\n", func,
                                 __LINE__, cnt);
        return 0;
    }
    // With objects still listed the record keeps its mutex, list and inited mark at refCnt 0, so a
    // later moduleInit takes the counting path and continues with the same list.
    if (!listEmpty(&m->list)) {
        ZVIVS_SDK_Utils_LogPrint(0, 1, "[ZVIVS_SDK_CORE] ERROR  (%s|%d):  res leak,pls check...\n",
                                 func, __LINE__);
        ZVIVS_SDK_Osa_MutexLock(m->mutex);
        for (ListNode* n = m->list.next; n != &m->list; n = n->next)
            ZVIVS_SDK_Utils_LogPrint(1, 8, "[ZVIVS_SDK_CORE] WARN  (%s|%d):  obj name:%s\n", func,
                                     __LINE__, nameOf(n));
        ZVIVS_SDK_Osa_MutexUnlock(m->mutex);
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_SDK_Utils_LogPrint(2, 2, "[ZVIVS_SDK_CORE] (%s):pModule->refCnt:%u\n", func, cnt);
    int32_t ret = ZVIVS_SDK_Osa_MutexDelete(m->mutex);
    if (ret != 0) {
        ZVIVS_SDK_Utils_LogPrint(
            0, 1, "[ZVIVS_SDK_CORE] ERROR  (%s|%d): Module mutext destroy failed:%d\n", func,
            __LINE__, ret);
        return ret;
    }
    // Clearing inited makes the next moduleInit build the record again. The mutex handle is part
    // of the record, so its deletion has to come first.
    memset(m, 0, sizeof(*m));
    ZVIVS_SDK_Utils_LogPrint(2, 2, "[ZVIVS_SDK_CORE] (%s):Module Deinited!\n", func);
    return 0;
}

// Ids are handed out under the mutex and are not reused after a removal: add, add, remove, add
// gives 0, 1 and 2, while count ends at 2.
void moduleAdd(CoreModule* m, ListNode* n, uint32_t* id) {
    MutexGuard g(m->mutex);
    listAddTail(&m->list, n);
    if (id) *id = m->nextId;
    m->nextId++;
    m->count++;
}

// The node must be in this module's list, since count is lowered without a check. It is left
// pointing to itself.
void moduleRemove(CoreModule* m, ListNode* n) {
    MutexGuard g(m->mutex);
    listDel(n);
    m->count--;
}

void moduleLock(CoreModule* m) {
    ZVIVS_SDK_Osa_MutexLock(m->mutex);
}
void moduleUnlock(CoreModule* m) {
    ZVIVS_SDK_Osa_MutexUnlock(m->mutex);
}

StdoutRedirect::StdoutRedirect(const char* path) {
    if (!path || !path[0]) return;
    // Text still buffered belongs to the old target, so it is flushed before descriptor 1 changes.
    fflush(stdout);
    std::string resolved = kv::cameraPath(path);
    int fd = open(resolved.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    int saved = dup(1);
    if (saved < 0) {
        close(fd);
        return;
    }
    // From here descriptor 1 refers to the file by itself, so fd can be closed. The duplicate does
    // not inherit O_CLOEXEC.
    dup2(fd, 1);
    close(fd);
    m_saved = saved;
}

StdoutRedirect::~StdoutRedirect() {
    // Flushed before the switch back; otherwise buffered text meant for the file would appear on
    // the original output.
    fflush(stdout);
    if (m_saved < 0) return;
    dup2(m_saved, 1);
    close(m_saved);
}

}  // namespace zvivs
