/*
 * Hands out packet memory by policy, either straight from the configured malloc or from one block
 * run as a buddy allocator. The first call of instance freezes the configuration and builds the
 * manager; for the pool policies it also carves the block into free runs and starts the timer that
 * calls advise. Pool_Malloc splits a larger run down to the wanted order, and Pool_Free joins
 * neighbours again. The run lists and node states are guarded by m_mutex, the cached record blocks
 * by m_recordMutex, and the failure callback by a lock of its own. config must come first, on a
 * single thread, because its settings have no lock.
 */
#include "shared/base/PacketManager.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Memory {

namespace {

void* systemMalloc(size_t size) {
    return std::malloc(size);
}
void systemFree(void* p) {
    std::free(p);
}
void* systemMemcpy(void* d, const void* s, size_t n) {
    return std::memcpy(d, s, n);
}

// Configuration of the single-threaded start; read without a lock afterwards.
PacketManagerInternal::Policy g_policy = PacketManagerInternal::policyPool;
PacketManagerInternal::PoolParameter g_param = {0x200000, 1024, 8};
PacketManagerInternal::MemoryOperator g_memop = {
    Infra::TFunction1<void*, size_t>(&systemMalloc), Infra::TFunction1<void, void*>(&systemFree),
    Infra::TFunction3<void*, void*, const void*, size_t>(&systemMemcpy)};
bool g_configurable = true;
// Made by the first packet of any thread: published with release order, so that a thread that
// sees the pointer also sees the pool it points to.
std::atomic<PacketManagerInternal*> g_manager{nullptr};

// Made on first use and never deleted, so the lock outlasts the destruction of static objects at
// exit.
Infra::CMutex& failureLock() {
    static Infra::CMutex* lock = new Infra::CMutex();
    return *lock;
}
Infra::TFunction1<void, int>& failureCallback() {
    static Infra::TFunction1<void, int> callback;
    return callback;
}

// Position of the highest set bit: 1023 gives 9, 1024 gives 10, and both 0 and 1 give 0.
uint32_t log2Floor(uint64_t v) {
    uint32_t r = 0;
    while (v >>= 1) ++r;
    return r;
}

}  // namespace

void PacketManagerInternal::config(Policy policy, const MemoryOperator* memop,
                                   const PoolParameter* param) {
    if (!g_configurable) {
        INFRA_WARN(
            "PacketManagerInternal::config() failured: Packet Manager has been "
            "configured!\n");
        return;
    }
    if (policy != 0) g_policy = policy;
    if (param != nullptr) {
        // chunkSize must also be a power of two, as the pool derives its address mask and shift
        // from it.
        INFRA_ASSERT(param->chunkSize >= 1024 && param->chunkSize > 0 &&
                     param->totalSize % param->chunkSize == 0);
        INFRA_ASSERT(param->alignSize >= 4);
        g_param = *param;
    }
    if (memop != nullptr) {
        // The three operators are replaced together, so that free matches the malloc the memory
        // came from.
        INFRA_ASSERT(!memop->malloc.empty() && !memop->free.empty() && !memop->memcpy.empty());
        if (memop != &g_memop) g_memop = *memop;
    }
}

PacketManagerInternal* PacketManagerInternal::instance() {
    PacketManagerInternal* manager = g_manager.load(std::memory_order_acquire);
    if (manager == nullptr) {
        static Infra::CMutex* creation = new Infra::CMutex();
        Infra::CGuard guard(*creation);
        // Looked up again under the lock, since another thread may have built the manager between
        // the first load and the guard. The first load keeps the usual path free of locking.
        manager = g_manager.load(std::memory_order_acquire);
        if (manager == nullptr) {
            manager = new PacketManagerInternal();
            g_manager.store(manager, std::memory_order_release);
            if (std::atexit(&PacketManagerInternal::destroyAtExit) != 0)
                INFRA_INFO("atexit failed!\n");
        }
    }
    return manager;
}

PacketManagerInternal* PacketManagerInternal::current() {
    return g_manager.load(std::memory_order_acquire);
}

void PacketManagerInternal::destroyAtExit() {
    // packets released after this only free their heap parts
    PacketManagerInternal* manager = g_manager.exchange(nullptr, std::memory_order_acq_rel);
    delete manager;
}

// Takes a snapshot of the configuration, then builds the pool in order: block, nodes, list heads,
// free runs. The alignment is rounded down to a power of two, so 12 becomes 8.
PacketManagerInternal::PacketManagerInternal()
    : m_policy(g_policy),
      m_block(nullptr),
      m_base(nullptr),
      m_totalSize(g_param.totalSize),
      m_chunkSize(g_param.chunkSize),
      m_chunkCount(0),
      m_mask(g_param.chunkSize - 1),
      m_shift(log2Floor(g_param.chunkSize)),
      m_orders(0),
      m_align(1ULL << log2Floor(g_param.alignSize)),
      m_nodes(nullptr),
      m_lists(nullptr),
      m_adviseTimer(nullptr),
      m_pageSize(4096),
      m_recordBlocks(),
      m_recordCounts() {
    g_configurable = false;
    // Created under each policy, because the destructor stops it without asking which policy is in
    // force.
    m_adviseTimer = new Infra::CTimer("PacketAdvise");
    if (m_policy == policySystem) {
        Infra::Detail::logInfoUnknown("CPacketManager: System Policy\n");
        return;
    }
    if (m_policy != policyPool && m_policy != policyPoolData) return;

    m_chunkCount = static_cast<uint32_t>(m_totalSize / m_chunkSize);
    // One chunk more than needed leaves room to round the base up to a chunk boundary. A block at
    // 0x10010 with 1 KiB chunks gets base 0x10400, which uses up 1008 bytes of the spare 1024.
    m_block = static_cast<uint8_t*>(g_memop.malloc(m_chunkSize * (m_chunkCount + 1)));
    if (m_block == nullptr) {
        INFRA_FATAL("sm_param.chunkSize malloc failed!\n");
        INFRA_ASSERT(0);
    }
    m_base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_block) + m_mask) &
                                        ~static_cast<uintptr_t>(m_mask));
    // The number of list orders: 2048 chunks give 12, for runs of 1 up to 2048 chunks.
    m_orders = m_chunkCount == 0 ? 0 : log2Floor(m_chunkCount) + 1;
    // At least one element is requested, because calloc may return null for none and that would
    // look like a failure.
    m_nodes = static_cast<ChunkNode*>(
        std::calloc(m_chunkCount == 0 ? 1 : m_chunkCount, sizeof(ChunkNode)));
    if (m_nodes == nullptr) {
        INFRA_FATAL("ChunkNode malloc failed!\n");
        INFRA_ASSERT(0);
    }
    m_lists = static_cast<ChunkNode*>(std::calloc(m_orders == 0 ? 1 : m_orders, sizeof(ChunkNode)));
    if (m_lists == nullptr) {
        INFRA_FATAL("BufferList malloc failed!\n");
        INFRA_ASSERT(0);
    }
    for (uint32_t i = 0; i < m_chunkCount; ++i) {
        m_nodes[i].index = i;
        m_nodes[i].state = 0;
        m_nodes[i].address = m_base + static_cast<uint64_t>(i) * m_chunkSize;
    }
    for (uint32_t k = 0; k < m_orders; ++k) {
        m_lists[k].index = k;
        m_lists[k].state = static_cast<int32_t>(k + 1);
        // Each head is a sentinel in a circular list that points to itself when empty, so linking
        // and unlinking have no null cases.
        m_lists[k].prev = m_lists[k].next = &m_lists[k];
    }
    uint32_t next = 0;
    uint64_t remaining = m_chunkCount;
    // Carves the pool from the largest order down. 13 chunks become runs of 8, 4 and 1 at indexes
    // 0, 8 and 12. Each run thus starts at a multiple of its own length, which the buddy
    // calculation in Pool_Free depends on.
    for (int k = static_cast<int>(m_orders) - 1; k >= 0; --k) {
        uint64_t runs = remaining >> k;
        for (uint64_t r = 0; r < runs; ++r) {
            m_nodes[next].state = k + 1;
            pushBack(static_cast<uint32_t>(k), &m_nodes[next]);
            next += 1u << k;
        }
        remaining -= runs << k;
    }
    INFRA_INFO("CPacketManager: malloc total:%lu pagesize:%lublockCount:%d ManagermentSize:%lu\n",
               static_cast<unsigned long>(m_totalSize), static_cast<unsigned long>(m_chunkSize),
               static_cast<int>(m_chunkCount),
               static_cast<unsigned long>(m_chunkCount * sizeof(ChunkNode) +
                                          m_orders * sizeof(ChunkNode)));
    INFRA_INFO("AddrRange:%p/%p)\n", static_cast<void*>(m_base),
               static_cast<void*>(m_base + m_totalSize));
    m_adviseTimer->start(Infra::CTimer::Proc(&PacketManagerInternal::advise, this), 30000, 30000, 0,
                         60000);
    long page = sysconf(_SC_PAGESIZE);
    if (page > 0) m_pageSize = static_cast<uint64_t>(page);
}

PacketManagerInternal::~PacketManagerInternal() {
    // The timer must be finished first, since advise walks the lists and nodes freed below.
    m_adviseTimer->stopAndWait();
    for (void*& head : m_recordBlocks) {
        while (head != nullptr) {
            // The link lies in the block itself, so it is read before the block is freed.
            void* next = *static_cast<void**>(head);
            std::free(head);
            head = next;
        }
    }
    if (m_policy != policySystem && m_block != nullptr) g_memop.free(m_block);
    std::free(m_nodes);
    std::free(m_lists);
    delete m_adviseTimer;
}

void PacketManagerInternal::unlink(ChunkNode* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = node->next = nullptr;
    // State 0 keeps Pool_Free from taking this node for a free buddy until it heads a run again.
    node->state = 0;
}

// Pool_Malloc takes from the front, so the run freed last is the first to be used again.
void PacketManagerInternal::pushFront(uint32_t order, ChunkNode* node) {
    ChunkNode* head = &m_lists[order];
    node->next = head->next;
    node->prev = head;
    head->next->prev = node;
    head->next = node;
    node->state = static_cast<int32_t>(order + 1);
}

void PacketManagerInternal::pushBack(uint32_t order, ChunkNode* node) {
    ChunkNode* head = &m_lists[order];
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
    node->state = static_cast<int32_t>(order + 1);
}

// The caller holds m_mutex. As the mutex is not recursive, code already inside it must use this
// method and not freeBytes.
uint64_t PacketManagerInternal::freeBytesLocked() {
    uint64_t chunks = 0;
    for (uint32_t k = 0; k < m_orders; ++k)
        for (ChunkNode* n = m_lists[k].next; n != &m_lists[k]; n = n->next) chunks += 1ULL << k;
    return chunks * m_chunkSize;
}

uint64_t PacketManagerInternal::freeBytes() {
    Infra::CGuard guard(m_mutex);
    return freeBytesLocked();
}

void* PacketManagerInternal::Pool_Malloc(size_t& size) {
    // Finds the smallest order whose run holds size. With 1 KiB chunks, 1024 gives 1023 >> 9 = 1
    // and order 0, while 1025 gives 1024 >> 9 = 2 and order 1. Size 0 still takes one chunk.
    uint64_t scaled = size == 0 ? 0 : (static_cast<uint64_t>(size) - 1) >> (m_shift - 1);
    uint32_t k = scaled == 0 ? 0 : log2Floor(scaled);
    m_mutex.enter();
    // Looks for the first order from k upwards that has a free run. Reaching m_orders means no
    // single run is large enough, even if the free bytes add up to more than the request.
    uint32_t j = k;
    while (j < m_orders && m_lists[j].next == &m_lists[j]) ++j;
    if (j >= m_orders) {
        uint64_t freeSize = freeBytesLocked();
        m_mutex.leave();
        INFRA_WARN("CPacket No Free Space, totalSize:%u, freeSize:%u \n",
                   static_cast<unsigned>(m_totalSize), static_cast<unsigned>(freeSize));
        return nullptr;
    }
    ChunkNode* run = m_lists[j].next;
    unlink(run);
    // Halves the run until it has order k. For order 1 out of an order 3 run at index 8, the runs
    // at 8 (4 chunks) and 12 (2 chunks) go back to the lists and index 14 is handed out.
    while (j > k) {
        --j;
        pushFront(j, run);  // the lower half stays free
        run = &m_nodes[run->index + (1u << j)];
    }
    // Stores the order for Pool_Free, which gets only an address. ~k is negative, so it cannot
    // equal the positive state of a free run. It is set under the mutex because freeing a
    // neighbour reads it.
    run->state = ~static_cast<int32_t>(k);
    m_mutex.leave();
    size = static_cast<size_t>((1ULL << k) * m_chunkSize);
    return run->address;
}

// p must be the start of a run from Pool_Malloc, because only the first node of a run carries its
// order.
void PacketManagerInternal::Pool_Free(void* p) {
    if (p == nullptr) return;
    int64_t id = (static_cast<uint8_t*>(p) - m_base) >> m_shift;
    INFRA_ASSERT(id >= 0);
    Infra::CGuard guard(m_mutex);
    uint32_t index = static_cast<uint32_t>(id);
    // i is the order plus 1, the state a free buddy of equal size would have: state -2 gives order
    // 1 and i = 2.
    uint32_t i = static_cast<uint32_t>(~m_nodes[index].state) + 1;
    m_nodes[index].state = 0;
    while (i < m_orders) {
        // Flipping one bit of the index gives the neighbour the run was split from. Freeing index
        // 14 at order 1 finds 12, then 8, and undoes the split step by step. Joining stops at a
        // buddy that is in use, split into smaller runs or beyond the end of a pool whose chunk
        // count is not a power of two.
        uint32_t buddy = index ^ (1u << (i - 1));
        if (buddy >= m_chunkCount || m_nodes[buddy].state != static_cast<int32_t>(i)) break;
        unlink(&m_nodes[buddy]);
        index &= ~(1u << (i - 1));
        ++i;
    }
    pushFront(i - 1, &m_nodes[index]);
}

// Under the system policy size stays as asked; under a pool policy it becomes the run size.
void* PacketManagerInternal::allocate(size_t& size) {
    if (m_policy == policySystem) return g_memop.malloc(size);
    return Pool_Malloc(size);
}

void PacketManagerInternal::deallocate(void* p) {
    if (m_policy == policySystem)
        g_memop.free(p);
    else
        Pool_Free(p);
}

void* PacketManagerInternal::copy(void* destination, const void* source, size_t size) {
    // Without a pool (policy 1, and 4 with its wrapping packets) every copy is the operator's.
    if (m_policy != policyPool && m_policy != policyPoolData)
        return g_memop.memcpy(destination, source, size);
    const uint8_t* d = static_cast<const uint8_t*>(destination);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    // Only the start addresses are compared. The configured memcpy is used when both lie in the
    // pool; a source or destination elsewhere goes through the standard one.
    bool inPool =
        d >= m_base && d < m_base + m_totalSize && s >= m_base && s < m_base + m_totalSize;
    if (inPool) return g_memop.memcpy(destination, source, size);
    return std::memcpy(destination, source, size);
}

void PacketManagerInternal::advise(unsigned long) {
    if (m_policy != policyPool && m_policy != policyPoolData) return;
    // Held for the whole walk: madvise drops the contents of the pages, so no run may be handed
    // out meanwhile.
    Infra::CGuard guard(m_mutex);
    uint64_t advised = 0;
    for (uint32_t k = 0; k < m_orders; ++k) {
        uint64_t d = (1ULL << k) * m_chunkSize;
        // With 1 KiB chunks this passes over orders 0 to 2 and begins with runs of 8192 bytes.
        if (d <= 8191) continue;
        for (ChunkNode* n = m_lists[k].next; n != &m_lists[k]; n = n->next) {
            uintptr_t run = reinterpret_cast<uintptr_t>(n->address);
            // Rounds inwards to whole pages, so that a page shared with a neighbouring run is left
            // alone. An 8192-byte run starting 0x400 into a 4096-byte page loses 3072 bytes at the
            // front, and of the remaining 5120 one page is advised.
            uintptr_t a = (run + m_pageSize - 1) & ~static_cast<uintptr_t>(m_pageSize - 1);
            uint64_t len = (d - (a - run)) & ~(m_pageSize - 1);
            if (len < m_pageSize) continue;
            if (madvise(reinterpret_cast<void*>(a), len, MADV_DONTNEED) == 0)
                advised += len;
            else
                INFRA_ERROR("madvise failed, errno: %d, alignPtr: %p, adviseLen: %p\n", errno,
                            reinterpret_cast<void*>(a), reinterpret_cast<void*>(len));
        }
    }
    INFRA_TRACE("free: %#llx, advise: %#llx\n", static_cast<unsigned long long>(freeBytesLocked()),
                static_cast<unsigned long long>(advised));
}

void* PacketManagerInternal::takeRecordBlock(size_t size) {
    // Sizes 1 to 64 go to slot 0, 65 to 128 to slot 1, and so on up to 512 in slot 7; larger
    // blocks are not cached.
    size_t slot = (size + kRecordStep - 1) / kRecordStep - 1;
    if (slot < kRecordSizes) {
        {
            Infra::CGuard guard(m_recordMutex);
            void* block = m_recordBlocks[slot];
            if (block != nullptr) {
                m_recordBlocks[slot] = *static_cast<void**>(block);
                --m_recordCounts[slot];
                return block;
            }
        }
        // The full step is allocated, 128 bytes for a request of 100, so that a cached block fits
        // each size of its slot. The lock is already released here.
        return std::malloc((slot + 1) * kRecordStep);
    }
    return std::malloc(size);
}

void PacketManagerInternal::giveRecordBlock(void* block, size_t size) {
    if (block == nullptr) return;
    // size must fall in the same slot as when the block was taken, or a later taker could get a
    // block too small for it.
    size_t slot = (size + kRecordStep - 1) / kRecordStep - 1;
    if (slot < kRecordSizes) {
        Infra::CGuard guard(m_recordMutex);
        // A full slot lets the block fall through to free, which bounds the memory held by the
        // cache.
        if (m_recordCounts[slot] < kRecordCacheLimit) {
            *static_cast<void**>(block) = m_recordBlocks[slot];
            m_recordBlocks[slot] = block;
            ++m_recordCounts[slot];
            return;
        }
    }
    std::free(block);
}

void PacketManagerInternal::setPacketFailureCallback(Infra::TFunction1<void, int> callback) {
    Infra::CGuard guard(failureLock());
    failureCallback() = callback;
}

void PacketManagerInternal::notifyFailure(int code) {
    Infra::CGuard guard(failureLock());
    Infra::TFunction1<void, int>& callback = failureCallback();
    // The callback runs with the lock held, and the lock is not recursive. It must therefore not
    // set another callback or create a packet whose failure would be reported again.
    if (!callback.empty()) callback(code);
}

}  // namespace Memory
}  // namespace Zorvan
