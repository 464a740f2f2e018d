#include "plugins/common/data/HandleRegistry.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace kvdata {

namespace {

// Sharded by address so that threads working on different objects rarely meet on one lock.
struct Shard {
    std::shared_mutex lock;
    std::unordered_map<const void*, HandleKind> live;
};

constexpr size_t kShards = 16;

std::array<Shard, kShards>& shards() {
    static std::array<Shard, kShards> s;
    return s;
}

Shard& shardOf(const void* p) {
    auto v = reinterpret_cast<uintptr_t>(p);
    return shards()[(v >> 6) % kShards];
}

}  // namespace

void registerHandle(const void* object, HandleKind kind) {
    Shard& s = shardOf(object);
    std::unique_lock<std::shared_mutex> g(s.lock);
    s.live[object] = kind;
}

void unregisterHandle(const void* object) {
    Shard& s = shardOf(object);
    std::unique_lock<std::shared_mutex> g(s.lock);
    s.live.erase(object);
}

bool isLiveHandle(const void* object, HandleKind kind) {
    if (!object) return false;
    Shard& s = shardOf(object);
    std::shared_lock<std::shared_mutex> g(s.lock);
    auto it = s.live.find(object);
    return it != s.live.end() && it->second == kind;
}

}  // namespace kvdata
