// Mutexes, semaphores and the two queue kinds. Queues are fixed rings sized at creation, so
// putting and getting never allocate.
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "platform/osa/osa.h"

struct OSA_Mutex {
    pthread_mutex_t m;
};

struct OSA_Sem {
    std::mutex m;
    std::condition_variable cv;
    uint32_t count = 0;
};

namespace {

// Waits on cv until pred() holds or the time-out passes; returns pred().
template <typename Pred>
bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int32_t timeoutMs,
             Pred pred) {
    if (pred()) return true;
    if (timeoutMs == 0) return false;
    if (timeoutMs < 0) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

// A bounded ring of pointers with blocking put and get.
struct Ring {
    std::mutex m;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    std::vector<void*> slots;
    size_t head = 0;
    size_t count = 0;

    explicit Ring(size_t cap) : slots(cap) {}

    int put(void* e, int32_t timeoutMs) {
        std::unique_lock<std::mutex> lock(m);
        if (!waitFor(lock, notFull, timeoutMs, [&] { return count < slots.size(); })) return -1;
        slots[(head + count) % slots.size()] = e;
        ++count;
        notEmpty.notify_one();
        return 0;
    }
    int get(void** e, int32_t timeoutMs) {
        std::unique_lock<std::mutex> lock(m);
        if (!waitFor(lock, notEmpty, timeoutMs, [&] { return count > 0; })) return -1;
        *e = slots[head];
        head = (head + 1) % slots.size();
        --count;
        notFull.notify_one();
        return 0;
    }
    int size() {
        std::lock_guard<std::mutex> lock(m);
        return static_cast<int>(count);
    }
};

}  // namespace

struct OSA_Que {
    explicit OSA_Que(size_t cap) : ring(cap) {}
    Ring ring;
};

struct OSA_QueList {
    explicit OSA_QueList(size_t cap) : ring(cap) {}
    Ring ring;
};

extern "C" {

int OSA_mutexCreate(int type, OSA_MutexHndl* out) {
    if (out == nullptr) return -1;
    auto* m = new (std::nothrow) OSA_Mutex;
    if (m == nullptr) return -1;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, type == 1 ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
    int rc = pthread_mutex_init(&m->m, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        delete m;
        return -1;
    }
    *out = m;
    return 0;
}

int OSA_mutexLock(OSA_MutexHndl m) {
    return m == nullptr ? -1 : pthread_mutex_lock(&m->m);
}
int OSA_mutexUnlock(OSA_MutexHndl m) {
    return m == nullptr ? -1 : pthread_mutex_unlock(&m->m);
}

int OSA_mutexDelete(OSA_MutexHndl m) {
    if (m == nullptr) return -1;
    pthread_mutex_destroy(&m->m);
    delete m;
    return 0;
}

int OSA_semCreate(uint32_t initial, OSA_SemHndl* out) {
    if (out == nullptr) return -1;
    auto* s = new (std::nothrow) OSA_Sem;
    if (s == nullptr) return -1;
    s->count = initial;
    *out = s;
    return 0;
}

int OSA_semPend(OSA_SemHndl s, int32_t timeoutMs) {
    if (s == nullptr) return -1;
    std::unique_lock<std::mutex> lock(s->m);
    if (!waitFor(lock, s->cv, timeoutMs, [&] { return s->count > 0; })) return -1;
    --s->count;
    return 0;
}

int OSA_semPost(OSA_SemHndl s) {
    if (s == nullptr) return -1;
    std::lock_guard<std::mutex> lock(s->m);
    ++s->count;
    s->cv.notify_one();
    return 0;
}

int OSA_semPostWhenEmpty(OSA_SemHndl s) {
    if (s == nullptr) return -1;
    std::lock_guard<std::mutex> lock(s->m);
    if (s->count == 0) {
        s->count = 1;
        s->cv.notify_one();
    }
    return 0;
}

int OSA_semGetCnt(OSA_SemHndl s, uint32_t* count) {
    if (s == nullptr || count == nullptr) return -1;
    std::lock_guard<std::mutex> lock(s->m);
    *count = s->count;
    return 0;
}

int OSA_semDelete(OSA_SemHndl s) {
    if (s == nullptr) return -1;
    delete s;
    return 0;
}

int OSA_queCreate(const OSA_QueAttrs* attrs, OSA_QueHndl* out) {
    if (attrs == nullptr || out == nullptr || attrs->maxElems == 0) return -1;
    auto* q = new (std::nothrow) OSA_Que(attrs->maxElems);
    if (q == nullptr) return -1;
    *out = q;
    return 0;
}

int OSA_quePut(OSA_QueHndl q, void* elem, int32_t timeoutMs) {
    return q == nullptr ? -1 : q->ring.put(elem, timeoutMs);
}

int OSA_queGet(OSA_QueHndl q, void** elem, int32_t timeoutMs) {
    return (q == nullptr || elem == nullptr) ? -1 : q->ring.get(elem, timeoutMs);
}

int OSA_queGetCount(OSA_QueHndl q) {
    return q == nullptr ? -1 : q->ring.size();
}

int OSA_queDelete(OSA_QueHndl q) {
    if (q == nullptr) return -1;
    delete q;
    return 0;
}

int OSA_queListCreate(const OSA_QueAttrs* attrs, OSA_QueListHndl* out) {
    if (attrs == nullptr || out == nullptr || attrs->maxElems == 0) return -1;
    auto* q = new (std::nothrow) OSA_QueList(attrs->maxElems);
    if (q == nullptr) return -1;
    *out = q;
    return 0;
}

int OSA_queListPut(OSA_QueListHndl q, OSA_ListNode* elem, int32_t timeoutMs) {
    if (q == nullptr || elem == nullptr) return -1;
    elem->next = elem->prev = elem;
    return q->ring.put(elem, timeoutMs);
}

int OSA_queListGet(OSA_QueListHndl q, OSA_ListNode** elem, int32_t timeoutMs) {
    if (q == nullptr || elem == nullptr) return -1;
    void* e = nullptr;
    int rc = q->ring.get(&e, timeoutMs);
    if (rc == 0) *elem = static_cast<OSA_ListNode*>(e);
    return rc;
}

int OSA_queListGetCount(OSA_QueListHndl q) {
    return q == nullptr ? -1 : q->ring.size();
}

int OSA_queListDelete(OSA_QueListHndl q) {
    if (q == nullptr) return -1;
    delete q;
    return 0;
}

}  // extern "C"
