#include "platform/path/Environment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

extern char** environ;

namespace kv {

namespace {

struct EnvironmentState {
    std::shared_mutex lock;
    std::vector<char**> tables;  // every table made here, kept for readers that may walk them
    std::vector<char*> entries;  // "NAME=value" strings added here
};

// Never destroyed: threads still resolving paths while the process exits keep a valid state.
EnvironmentState& state() {
    static EnvironmentState* s = new EnvironmentState;
    return *s;
}

// Adds a new "NAME=value" entry: a copy of the current table with the entry at its end replaces
// environ in one compare-and-swap, and no table is ever freed, so a reader walks the old table or
// the new one. Plug-ins carry their own copy of this code and lock; the swap keeps an addition
// made at the same moment by another copy (the loser copies the winner's table and tries again).
int append(EnvironmentState& s, const char* name, const char* value) {
    const size_t nameLen = std::strlen(name), valueLen = std::strlen(value);
    char* entry = new (std::nothrow) char[nameLen + valueLen + 2];
    if (entry == nullptr) return -1;
    std::memcpy(entry, name, nameLen);
    entry[nameLen] = '=';
    std::memcpy(entry + nameLen + 1, value, valueLen + 1);
    s.entries.push_back(entry);
    for (;;) {
        char** current = __atomic_load_n(&environ, __ATOMIC_ACQUIRE);
        size_t n = 0;
        while (current != nullptr && current[n] != nullptr) ++n;
        char** table = new (std::nothrow) char*[n + 2];
        if (table == nullptr) return -1;
        for (size_t i = 0; i < n; ++i) table[i] = current[i];
        table[n] = entry;
        table[n + 1] = nullptr;
        if (__atomic_compare_exchange_n(&environ, &current, table, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            s.tables.push_back(table);
            return 0;
        }
        delete[] table;  // never published
    }
}

}  // namespace

bool environmentValue(const char* name, std::string* value) {
    if (name == nullptr || value == nullptr) return false;
    std::shared_lock<std::shared_mutex> l(state().lock);
    const char* v = std::getenv(name);
    if (v == nullptr) return false;
    value->assign(v);
    return true;
}

int setEnvironment(const char* name, const char* value) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) return -1;
    EnvironmentState& s = state();
    std::unique_lock<std::shared_mutex> l(s.lock);
    if (value == nullptr) return ::unsetenv(name);
    // An existing name is overwritten in its slot (the C library keeps the old text); only a new
    // name grows the table.
    if (std::getenv(name) != nullptr) return ::setenv(name, value, 1);
    return append(s, name, value);
}

}  // namespace kv

extern "C" int kv_set_environment(const char* name, const char* value) {
    return kv::setEnvironment(name, value);
}
