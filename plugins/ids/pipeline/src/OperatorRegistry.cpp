#define KV_SOURCE_NAME "src/calculator/operator_registry"

#include "plugins/ids/pipeline/OperatorRegistry.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

namespace {

// Init and DeInit may load models for seconds and may log: they run outside the registry mutex.
// While one runs the type is in a passing state; a second registration of the same type waits
// for it, other types and lookups go on.
enum class TypeState { kInitialising, kReady, kDeinitialising };

struct TypeEntry {
    OperatorFunc table;
    TypeState state = TypeState::kInitialising;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, TypeEntry> types;
    std::map<std::string, int32_t> counts;
};

Registry& TheRegistry() {
    static std::shared_ptr<Registry> registry = std::make_shared<Registry>();
    return *registry;
}

}  // namespace

bool SameOperatorFunc(const OperatorFunc& a, const OperatorFunc& b) {
    return a.Init == b.Init && a.Create == b.Create && a.Control == b.Control &&
           a.Process == b.Process && a.Destroy == b.Destroy && a.DeInit == b.DeInit;
}

Status OperatorRegistry::Register(const std::string& type) {
    Registry& r = TheRegistry();
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        count = ++r.counts[type];
    }
    ZVPIPE_LOG(INFO) << "reg type: " << type << "  count===" << count;
    return OkStatus;
}

Status OperatorRegistry::Register(const std::string& type, const OperatorFunc& table) {
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.mutex);
    for (;;) {
        auto it = r.types.find(type);
        if (it == r.types.end()) break;
        if (!SameOperatorFunc(it->second.table, table)) {
            lock.unlock();
            ZVPIPE_LOG(ERROR) << "operator type :" << type
                              << " has been registered, but the func not same!";
            return StatusBuilder(kAlreadyExists, __LINE__, KV_SOURCE_FILE_NAME)
                   << " operator " << type << " already registed! but the func not same\n";
        }
        if (it->second.state == TypeState::kReady) {
            lock.unlock();
            ZVPIPE_LOG(INFO) << "operator type :" << type << " has been registered!";
            return OkStatus;
        }
        // Another pipeline initialises or releases this type right now.
        r.changed.wait(lock);
    }
    TypeEntry& entry = r.types[type];
    entry.table = table;
    int32_t (*init)() = table.Init;
    lock.unlock();
    if (init) init();
    lock.lock();
    r.types[type].state = TypeState::kReady;
    lock.unlock();
    r.changed.notify_all();
    return OkStatus;
}

namespace {

// With the registry mutex held (by `lock`) and the type ready: runs its DeInit outside the mutex
// and removes it. A registration of the type meanwhile waits until it is gone.
void UnRegisterReady(Registry& r, std::unique_lock<std::mutex>& lock,
                     std::map<std::string, TypeEntry>::iterator it, const std::string& type) {
    it->second.state = TypeState::kDeinitialising;
    int32_t (*deinit)() = it->second.table.DeInit;
    lock.unlock();
    ZVPIPE_LOG(INFO) << "UnRegister Operator type: " << type << " OK!\n";
    if (deinit) deinit();
    lock.lock();
    r.types.erase(type);
    lock.unlock();
    r.changed.notify_all();
}

}  // namespace

Status OperatorRegistry::UnRegister(const std::string& type) {
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.mutex);
    auto it = r.types.find(type);
    while (it != r.types.end() && it->second.state != TypeState::kReady) {
        r.changed.wait(lock);
        it = r.types.find(type);
    }
    if (it == r.types.end()) {
        return StatusBuilder(kNotFound, __LINE__, KV_SOURCE_FILE_NAME)
               << " operator " << type << "  is not registed!\n";
    }
    UnRegisterReady(r, lock, it, type);
    return OkStatus;
}

int32_t OperatorRegistry::GetFuncCount(const std::string& type) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.counts.find(type);
    if (it == r.counts.end()) return -1;
    if (--it->second > 0) return it->second;
    r.counts.erase(it);
    return 0;
}

int32_t OperatorRegistry::Release(const std::string& type) {
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.mutex);
    auto count = r.counts.find(type);
    if (count == r.counts.end()) return -1;
    if (--count->second > 0) return count->second;
    r.counts.erase(count);
    // The last holder: the count and the table go in one hold of the mutex, so a pipeline that
    // registers the type now either counts before this (and keeps it) or waits for the removal
    // and initialises the type again.
    auto it = r.types.find(type);
    while (it != r.types.end() && it->second.state != TypeState::kReady) {
        r.changed.wait(lock);
        // A holder that came meanwhile keeps the type.
        if (r.counts.count(type) != 0) return 0;
        it = r.types.find(type);
    }
    if (it != r.types.end()) UnRegisterReady(r, lock, it, type);
    return 0;
}

const OperatorFunc* OperatorRegistry::FindOperatorFunc(const std::string& type) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.types.find(type);
    if (it == r.types.end() || it->second.state != TypeState::kReady) return nullptr;
    return &it->second.table;
}

}  // namespace zvpipe
