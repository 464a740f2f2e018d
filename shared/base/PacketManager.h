// The process-wide packet manager: packet memory from the system heap or from one pool block
// split into power-of-two runs of fixed-size chunks (a buddy allocator). Every 30 s a timer
// hands the pages of large free runs back to the system (they stay mapped, reading as zeros).
//
// Configure before the first packet; the start-up uses policy 3 with 12 MiB, 1 KiB chunks and
// alignment 4. Once the manager exists, config refuses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/base/Function.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Infra {
class CTimer;
}
namespace Memory {

class PacketManagerInternal {
public:
    struct PoolParameter {
        uint64_t totalSize;  // a multiple of chunkSize
        uint64_t chunkSize;  // a power of two, at least 1024
        uint64_t alignSize;  // at least 4; the largest power of two not above it is used
    };

    struct MemoryOperator {
        Infra::TFunction1<void*, size_t> malloc;
        Infra::TFunction1<void, void*> free;
        Infra::TFunction3<void*, void*, const void*, size_t> memcpy;
    };

    enum Policy {
        policySystem = 1,    // one heap block per packet
        policyPool = 2,      // one pool run per packet (data, extra area and record together)
        policyPoolData = 3,  // data from the pool; extra area and record from the heap
        policyNone = 4,      // no packets
    };

    // Policy 0 and null arguments leave that part unchanged. Violating the parameter rules ends
    // the process.
    static void config(Policy policy, const MemoryOperator* memop, const PoolParameter* param);
    static PacketManagerInternal* instance();
    // The manager if it exists (null before the first packet and after exit).
    static PacketManagerInternal* current();

    // Pool runs: size in bytes, on success the real run size.
    void* Pool_Malloc(size_t& size);
    void Pool_Free(void* p);

    // The manager's operations for packets (by policy).
    void* allocate(size_t& size);
    void deallocate(void* p);
    void* copy(void* destination, const void* source, size_t size);

    Policy policy() const { return m_policy; }
    uint8_t* poolBase() const { return m_base; }
    uint64_t alignment() const { return m_align; }
    // Bytes in free runs (counted under the mutex).
    uint64_t freeBytes();
    // Gives the pages of free runs of 8 KiB and more back to the system (the timer's procedure).
    void advise(unsigned long);

    // Heap blocks of packet records (policy 3), recycled so that a steady flow of packets
    // makes no system allocation after warm-up.
    void* takeRecordBlock(size_t size);
    void giveRecordBlock(void* block, size_t size);

    // Receives 0x1000000D when a packet could not get memory; empty by default.
    static void setPacketFailureCallback(Infra::TFunction1<void, int> callback);
    static void notifyFailure(int code);

private:
    struct ChunkNode {
        uint32_t index;
        int32_t state;  // order + 1: heads a free run; ~order: heads a run in use; 0: inside
        uint8_t* address;
        ChunkNode* prev;
        ChunkNode* next;
    };

    PacketManagerInternal();
    ~PacketManagerInternal();
    static void destroyAtExit();
    void unlink(ChunkNode* node);
    void pushFront(uint32_t order, ChunkNode* node);
    void pushBack(uint32_t order, ChunkNode* node);
    uint64_t freeBytesLocked();

    Policy m_policy;
    uint8_t* m_block;
    uint8_t* m_base;
    uint64_t m_totalSize;
    uint64_t m_chunkSize;
    uint32_t m_chunkCount;
    uint64_t m_mask;
    uint32_t m_shift;
    uint32_t m_orders;
    uint64_t m_align;
    ChunkNode* m_nodes;
    ChunkNode* m_lists;
    Infra::CMutex m_mutex;
    Infra::CTimer* m_adviseTimer;
    uint64_t m_pageSize;

    // Free record blocks, linked through their first word; one list per small block size.
    enum { kRecordSizes = 8, kRecordStep = 64, kRecordCacheLimit = 4096 };
    void* m_recordBlocks[kRecordSizes];
    uint32_t m_recordCounts[kRecordSizes];
    Infra::CMutex m_recordMutex;
};

}  // namespace Memory
}  // namespace Zorvan
