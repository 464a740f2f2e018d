// A fixed-size block pool: grows by chunks of elements, never shrinks, reuses freed elements
// last-freed first. Every call takes the pool's mutex.
#pragma once

#include <cstdint>

#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Memory {
namespace Detail {

class CMemPool {
public:
    // Elements smaller than a pointer are raised to 8 bytes so a free one can hold a link.
    CMemPool(uint32_t elementSize, uint32_t elementsPerChunk);
    // Frees every chunk; elements still in use die with it.
    ~CMemPool();
    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    // Null only when a new chunk cannot be had.
    void* allocate();
    void deallocate(void* p);

    uint32_t elementSize() const { return m_elementSize; }
    uint32_t chunkCount();

private:
    struct Chunk {
        void* first;
        Chunk* previous;
    };

    Chunk* m_chunks;
    uint32_t m_elementSize;
    uint32_t m_perChunk;
    void* m_free;
    Infra::CMutex m_mutex;
};

}  // namespace Detail
}  // namespace Memory
}  // namespace Zorvan
