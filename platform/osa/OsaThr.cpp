// Named threads with a scheduling policy and priority. A real-time policy the system refuses
// (no CAP_SYS_NICE in a container or a test run) falls back to the default policy with a
// warning, so the analysis still runs, only without real-time guarantees.
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/osa/osa.h"

// The creation record's layout is what the callers fill: entry, policy, priority, 12 zero bytes,
// user pointer, name, 16 zero bytes.
static_assert(sizeof(OSA_ThrCreate) == 56, "thread creation record is 56 bytes");
static_assert(offsetof(OSA_ThrCreate, policy) == 8 && offsetof(OSA_ThrCreate, priority) == 10,
              "policy and priority follow the entry");
static_assert(offsetof(OSA_ThrCreate, user) == 24 && offsetof(OSA_ThrCreate, name) == 32,
              "user pointer and name follow the 12 zero bytes");

struct OSA_Thr {
    pthread_t tid{};
    OSA_ThrEntry entry = nullptr;
    void* user = nullptr;
    std::string name;
};

namespace {

std::atomic<bool> g_warnedPolicy{false};

void* trampoline(void* arg) {
    auto* t = static_cast<OSA_Thr*>(arg);
    if (!t->name.empty()) {
        std::string n = t->name.substr(0, 15);  // the kernel keeps 15 characters
        pthread_setname_np(pthread_self(), n.c_str());
    }
    t->entry(t->user);
    return nullptr;
}

// KESTRAVO_OSA_SCHED=default keeps every thread on the default policy: test runs and shared
// machines must not have real-time threads of many processes starve a CPU.
bool realTimeDisabled() {
    const char* v = std::getenv("KESTRAVO_OSA_SCHED");
    return v != nullptr && std::strcmp(v, "default") == 0;
}

int sysPolicy(int policy) {
    return policy == OSA_SCHED_FIFO ? SCHED_FIFO : SCHED_OTHER;
}

}  // namespace

extern "C" {

int OSA_thrGetMinPri(int policy) {
    return sched_get_priority_min(sysPolicy(policy));
}
int OSA_thrGetMaxPri(int policy) {
    return sched_get_priority_max(sysPolicy(policy));
}

int OSA_thrCreateEx(const OSA_ThrCreate* attrs, OSA_ThrHndl* out) {
    if (attrs == nullptr || out == nullptr || attrs->entry == nullptr) return -1;
    auto* t = new (std::nothrow) OSA_Thr;
    if (t == nullptr) return -1;
    t->entry = attrs->entry;
    t->user = attrs->user;
    if (attrs->name != nullptr) t->name = attrs->name;

    int rc = -1;
    if (attrs->policy == OSA_SCHED_FIFO && !realTimeDisabled()) {
        pthread_attr_t pa;
        pthread_attr_init(&pa);
        pthread_attr_setinheritsched(&pa, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&pa, SCHED_FIFO);
        sched_param sp{};
        int lo = OSA_thrGetMinPri(OSA_SCHED_FIFO), hi = OSA_thrGetMaxPri(OSA_SCHED_FIFO);
        int pri = attrs->priority;
        sp.sched_priority = pri < lo ? lo : (pri > hi ? hi : pri);
        pthread_attr_setschedparam(&pa, &sp);
        rc = pthread_create(&t->tid, &pa, trampoline, t);
        pthread_attr_destroy(&pa);
        if (rc != 0 && !g_warnedPolicy.exchange(true)) {
            OSA_logWriteV2(
                OSA_LOG_WARN, "osa", __FILE__, __LINE__,
                "real-time policy refused (%s) for thread %s, using the default policy\n",
                std::strerror(rc), t->name.c_str());
        }
    }
    if (rc != 0) rc = pthread_create(&t->tid, nullptr, trampoline, t);
    if (rc != 0) {
        delete t;
        return -1;
    }
    *out = t;
    return 0;
}

int OSA_thrDelete(OSA_ThrHndl t) {
    if (t == nullptr) return -1;
    if (pthread_equal(t->tid, pthread_self())) {
        pthread_detach(t->tid);  // a thread releasing its own handle cannot wait for itself
    } else {
        pthread_join(t->tid, nullptr);
    }
    delete t;
    return 0;
}

int OSA_thrGetPid(void) {
    return static_cast<int>(getpid());
}
int OSA_thrGetTid(void) {
    return static_cast<int>(syscall(SYS_gettid));
}

}  // extern "C"
