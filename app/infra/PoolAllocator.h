// A standard-library allocator for node containers (std::list, std::map, ...) that takes every
// node of one type from one fixed-size block pool, created on first use and freed at exit.
//
//     std::list<Message, Zorvan::Memory::TPoolAllocator<Message>> queue;
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "app/infra/MemPool.h"
#include "shared/base/Log.h"

namespace Zorvan {
namespace Memory {

namespace Pool {
// Adds no lock of its own: the pool already takes its mutex.
struct NullMutex {
    void enter() {}
    void leave() {}
};
}  // namespace Pool

template <class T, class PoolType = Detail::CMemPool, class Mutex = Pool::NullMutex,
          unsigned nextSize = 64, unsigned maxSize = 0>
class TPoolAllocator {
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;

    template <class U>
    struct rebind {
        typedef TPoolAllocator<U, PoolType, Mutex, nextSize, maxSize> other;
    };

    TPoolAllocator() noexcept {}
    template <class U>
    TPoolAllocator(const TPoolAllocator<U, PoolType, Mutex, nextSize, maxSize>&) noexcept {}

    T* allocate(size_t n) {
        if (n != 1)
            Infra::Detail::assertionFailed("n == 1", __PRETTY_FUNCTION__, __FILE__, __LINE__);
        PoolType* p = pool();
        void* element = p != nullptr ? p->allocate() : nullptr;
        if (element == nullptr) throw std::bad_alloc();
        return static_cast<T*>(element);
    }

    void deallocate(T* p, size_t n) {
        if (n != 1)
            Infra::Detail::assertionFailed("n == 1", __PRETTY_FUNCTION__, __FILE__, __LINE__);
        if (PoolType* pool = s_pool) pool->deallocate(p);
    }

    // The pool of this element type, created on first use and never destroyed: containers that
    // live to the end of the process (or are destroyed at its exit) keep their elements, and what
    // those elements own, valid and reachable.
    static PoolType* pool() {
        static bool created = [] {
            s_pool = new PoolType(static_cast<uint32_t>(sizeof(T)), nextSize);
            return true;
        }();
        (void)created;
        return s_pool;
    }

    template <class U>
    bool operator==(const TPoolAllocator<U, PoolType, Mutex, nextSize, maxSize>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const TPoolAllocator<U, PoolType, Mutex, nextSize, maxSize>&) const {
        return false;
    }

private:
    static PoolType* s_pool;
};

template <class T, class PoolType, class Mutex, unsigned nextSize, unsigned maxSize>
PoolType* TPoolAllocator<T, PoolType, Mutex, nextSize, maxSize>::s_pool = nullptr;

}  // namespace Memory
}  // namespace Zorvan
