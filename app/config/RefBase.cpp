#include "app/config/RefBase.h"

#include "shared/base/Guard.h"

#include <algorithm>
#include <list>
#include <utility>
#include <vector>

namespace Zorvan {
namespace Intelli {

// Hash map from id to object: the hash of an id is the id, its bucket hash % bucket count.
class CRefBaseRegistry {
public:
    explicit CRefBaseRegistry(size_t buckets)
        : m_buckets(std::min<size_t>(199, std::max<size_t>(7, buckets))), m_counter(1) {}

    static CRefBaseRegistry& instance() {
        static CRefBaseRegistry* registry = new CRefBaseRegistry(17);  // never destroyed
        return *registry;
    }

    uint32_t nextId() {
        Infra::CRecursiveGuard guard(m_counterMutex);
        return ++m_counter;
    }

    void enter(uint32_t id, CRefBase* object) {
        Infra::CRecursiveGuard guard(m_mapMutex);
        Bucket& bucket = m_buckets[id % m_buckets.size()];
        removeFirst(bucket, id);
        bucket.emplace_back(id, object);
    }

    void remove(uint32_t id) {
        Infra::CRecursiveGuard guard(m_mapMutex);
        removeFirst(m_buckets[id % m_buckets.size()], id);
    }

    CRefBase* find(uint32_t id) {
        Infra::CRecursiveGuard guard(m_mapMutex);
        for (const auto& entry : m_buckets[id % m_buckets.size()])
            if (entry.first == id) return entry.second;
        return nullptr;
    }

private:
    typedef std::list<std::pair<uint32_t, CRefBase*>> Bucket;

    static void removeFirst(Bucket& bucket, uint32_t id) {
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (it->first == id) {
                bucket.erase(it);
                return;
            }
        }
    }

    std::vector<Bucket> m_buckets;
    uint32_t m_counter;
    Infra::CRecursiveMutex m_counterMutex;
    Infra::CRecursiveMutex m_mapMutex;
};

CRefBase::CRefBase(bool registered)
    : m_id(0), m_registry(&CRefBaseRegistry::instance()), m_refCount(1), m_registered(registered) {
    m_id = m_registry->nextId();
    // The base's own id: a derived getId is not yet in effect during construction.
    if (m_registered) m_registry->enter(m_id, this);
}

CRefBase::~CRefBase() {
    if (m_registered) m_registry->remove(m_id);
}

int CRefBase::addRef() {
    Infra::CRecursiveGuard guard(m_mutex);
    return ++m_refCount;
}

int CRefBase::release() {
    int count;
    {
        Infra::CRecursiveGuard guard(m_mutex);
        count = --m_refCount;
    }
    if (count == 0) delete this;
    return count;
}

CRefBase* CRefBase::findRegistered(uint32_t id) {
    return CRefBaseRegistry::instance().find(id);
}

}  // namespace Intelli
}  // namespace Zorvan
