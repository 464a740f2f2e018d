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
    char** table = nullptr;  // the table this file made last, while it is still environ
    size_t capacity = 0;
    std::vector<char**> retired;  // kept for readers that may still walk them
    std::vector<char*> entries;   // "NAME=value" strings added here
};

// Never destroyed: threads still resolving paths while the process exits keep a valid state.
EnvironmentState& state() {
    static EnvironmentState* s = new EnvironmentState;
    return *s;
}

// Appends a new "NAME=value" entry. In the table made here while room is left: the slot after
// the end is cleared first and the entry is published with one store, so a reader sees the old
// end or the new entry. Otherwise a bigger table is made and published; the old one stays.
int append(EnvironmentState& s, const char* name, const char* value) {
    const size_t nameLen = std::strlen(name), valueLen = std::strlen(value);
    char* entry = new (std::nothrow) char[nameLen + valueLen + 2];
    if (entry == nullptr) return -1;
    std::memcpy(entry, name, nameLen);
    entry[nameLen] = '=';
    std::memcpy(entry + nameLen + 1, value, valueLen + 1);
    size_t n = 0;
    while (environ != nullptr && environ[n] != nullptr) ++n;
    if (environ == s.table && n + 2 <= s.capacity) {
        s.table[n + 1] = nullptr;
        __atomic_store_n(&s.table[n], entry, __ATOMIC_RELEASE);
        s.entries.push_back(entry);
        return 0;
    }
    const size_t capacity = 2 * (n + 2) < 64 ? 64 : 2 * (n + 2);
    char** table = new (std::nothrow) char*[capacity]();
    if (table == nullptr) {
        delete[] entry;
        return -1;
    }
    for (size_t i = 0; i < n; ++i) table[i] = environ[i];
    table[n] = entry;
    if (s.table != nullptr) s.retired.push_back(s.table);
    s.table = table;
    s.capacity = capacity;
    s.entries.push_back(entry);
    __atomic_store_n(&environ, table, __ATOMIC_RELEASE);
    return 0;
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
