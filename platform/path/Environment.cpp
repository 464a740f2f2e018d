#include "platform/path/Environment.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kv {

namespace {

// One block per table this code makes: the block this copy made before (so that its blocks stay
// reachable from its own state also after the C library's setenv has put a table of its own in
// environ), the table it replaced (so that every table stays reachable from environ through the
// ones after it), the table itself (n + 2 pointers), and the text of the entry it added, which must
// live as long as any table that holds it.
//   void* previous | char** replaced | char* table[n + 2] | "NAME=value"

// Plain data with a constant initialiser and no destructor: a copy of this code in a plug-in
// leaves nothing of its own on the heap when it is unloaded, and threads still resolving paths
// while the process exits keep a valid lock.
struct EnvironmentState {
    pthread_rwlock_t lock;
    void* newest;  // the block of the last table this copy made
};
EnvironmentState g_state = {PTHREAD_RWLOCK_INITIALIZER, nullptr};

class ReadLock {
public:
    ReadLock() { pthread_rwlock_rdlock(&g_state.lock); }
    ~ReadLock() { pthread_rwlock_unlock(&g_state.lock); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
};

class WriteLock {
public:
    WriteLock() { pthread_rwlock_wrlock(&g_state.lock); }
    ~WriteLock() { pthread_rwlock_unlock(&g_state.lock); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
};

// Adds a new "NAME=value" entry: a copy of the current table with the entry at its end replaces
// environ in one compare-and-swap, and no table is ever freed, so a reader walks the old table or
// the new one. Plug-ins carry their own copy of this code and lock; the swap keeps an addition
// made at the same moment by another copy (the loser copies the winner's table and tries again).
int append(const char* name, const char* value) {
    const size_t nameLen = std::strlen(name), valueLen = std::strlen(value);
    for (;;) {
        char** current = __atomic_load_n(&environ, __ATOMIC_ACQUIRE);
        size_t n = 0;
        while (current != nullptr && current[n] != nullptr) ++n;
        const size_t tableBytes = (n + 4) * sizeof(char*);
        auto* block = static_cast<char**>(std::malloc(tableBytes + nameLen + valueLen + 2));
        if (block == nullptr) return -1;
        char* entry = reinterpret_cast<char*>(block) + tableBytes;
        std::memcpy(entry, name, nameLen);
        entry[nameLen] = '=';
        std::memcpy(entry + nameLen + 1, value, valueLen + 1);
        block[0] = static_cast<char*>(g_state.newest);
        block[1] = reinterpret_cast<char*>(current);
        char** table = block + 2;
        for (size_t i = 0; i < n; ++i) table[i] = current[i];
        table[n] = entry;
        table[n + 1] = nullptr;
        if (__atomic_compare_exchange_n(&environ, &current, table, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            g_state.newest = block;
            return 0;
        }
        std::free(block);  // never published
    }
}

}  // namespace

bool environmentValue(const char* name, std::string* value) {
    if (name == nullptr || value == nullptr) return false;
    ReadLock l;
    const char* v = std::getenv(name);
    if (v == nullptr) return false;
    value->assign(v);
    return true;
}

int setEnvironment(const char* name, const char* value) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) return -1;
    WriteLock l;
    if (value == nullptr) return ::unsetenv(name);
    // An existing name is overwritten in its slot (the C library keeps the old text); only a new
    // name grows the table.
    if (std::getenv(name) != nullptr) return ::setenv(name, value, 1);
    return append(name, value);
}

}  // namespace kv

extern "C" int kv_set_environment(const char* name, const char* value) {
    return kv::setEnvironment(name, value);
}
