#include "app/infra/MemPool.h"

#include <cstdlib>

#include "shared/base/Guard.h"

namespace Zorvan {
namespace Memory {
namespace Detail {

CMemPool::CMemPool(uint32_t elementSize, uint32_t elementsPerChunk)
    : m_chunks(nullptr),
      m_elementSize(elementSize < 8 ? 8 : elementSize),
      m_perChunk(elementsPerChunk == 0 ? 1 : elementsPerChunk),
      m_free(nullptr) {
    // Elements stay aligned for their links.
    m_elementSize =
        (m_elementSize + alignof(void*) - 1) & ~static_cast<uint32_t>(alignof(void*) - 1);
}

CMemPool::~CMemPool() {
    while (m_chunks != nullptr) {
        Chunk* previous = m_chunks->previous;
        std::free(m_chunks);
        m_chunks = previous;
    }
}

void* CMemPool::allocate() {
    Infra::CGuard guard(m_mutex);
    if (m_free == nullptr) {
        size_t bytes = sizeof(Chunk) + static_cast<size_t>(m_elementSize) * m_perChunk;
        Chunk* chunk = static_cast<Chunk*>(std::malloc(bytes));
        if (chunk == nullptr) return nullptr;
        char* elements = reinterpret_cast<char*>(chunk + 1);
        chunk->first = elements;
        chunk->previous = m_chunks;
        m_chunks = chunk;
        for (uint32_t i = 0; i < m_perChunk; ++i) {
            void* next = i + 1 < m_perChunk ? elements + (i + 1) * m_elementSize : nullptr;
            *reinterpret_cast<void**>(elements + i * m_elementSize) = next;
        }
        m_free = elements;
    }
    void* element = m_free;
    m_free = *static_cast<void**>(element);
    return element;
}

void CMemPool::deallocate(void* p) {
    if (p == nullptr) return;
    Infra::CGuard guard(m_mutex);
    *static_cast<void**>(p) = m_free;
    m_free = p;
}

uint32_t CMemPool::chunkCount() {
    Infra::CGuard guard(m_mutex);
    uint32_t n = 0;
    for (Chunk* c = m_chunks; c != nullptr; c = c->previous) ++n;
    return n;
}

}  // namespace Detail
}  // namespace Memory
}  // namespace Zorvan
