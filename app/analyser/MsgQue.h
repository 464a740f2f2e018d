// A bounded message queue with priority levels: messages of a higher level stand before those of
// a lower level, and within a level in sending order. List nodes come from a block pool (64 per
// chunk), so a steady queue allocates nothing; a counting semaphore holds the number of queued
// messages, so a receiver can wait without the queue's mutex.
#pragma once

#include <iterator>
#include <list>
#include <new>
#include <vector>

#include "app/infra/PoolAllocator.h"
#include "shared/base/Mutex.h"
#include "shared/base/Semaphore.h"

namespace Zorvan {
namespace Utils {

template <class T>
class TMsgQue {
public:
    TMsgQue(int maxMessages, int levels)
        : m_max(maxMessages), m_levels(levels > 0 ? levels : 1), m_count(0) {
        m_insert.assign(static_cast<size_t>(m_levels), m_list.end());
    }
    virtual ~TMsgQue() {}
    TMsgQue(const TMsgQue&) = delete;
    TMsgQue& operator=(const TMsgQue&) = delete;

    // False for a level outside [0, levels), a full queue or a node the pool cannot give.
    bool sendMessage(const T& message, int level) {
        if (level < 0 || level >= m_levels) return false;
        m_mutex.enter();
        if (m_count >= m_max) {
            m_mutex.leave();
            return false;
        }
        Iterator at = m_insert[static_cast<size_t>(level)];
        Iterator node;
        try {
            node = m_list.insert(at, message);
        } catch (...) {
            m_mutex.leave();
            return false;
        }
        // The levels above that shared this insertion point now insert before the new node.
        for (int l = level + 1; l < m_levels; ++l) {
            if (m_insert[static_cast<size_t>(l)] != at) break;
            m_insert[static_cast<size_t>(l)] = node;
        }
        ++m_count;
        m_sem.post();
        m_mutex.leave();
        return true;
    }

    // Copies the front message out; remove false only peeks. With wait the call blocks until a
    // message is there.
    bool recvMessage(T& message, bool wait, bool remove) {
        m_mutex.enter();
        if (m_sem.tryPend() != 0) {
            if (!wait) {
                m_mutex.leave();
                return false;
            }
            m_mutex.leave();
            m_sem.pend();
            m_mutex.enter();
        }
        message = m_list.front();
        if (!remove) {
            m_sem.post();
            m_mutex.leave();
            return true;
        }
        popFront();
        m_mutex.leave();
        return true;
    }

    void clear() {
        m_mutex.enter();
        while (!m_list.empty() && m_sem.tryPend() == 0) popFront();
        m_mutex.leave();
    }

    int size() {
        m_mutex.enter();
        int n = m_count;
        m_mutex.leave();
        return n;
    }
    int maxSize() const { return m_max; }

private:
    typedef std::list<T, Memory::TPoolAllocator<T>> List;
    typedef typename List::iterator Iterator;

    // Insertion points at the front node move to the next one, from the highest level down.
    void popFront() {
        Iterator front = m_list.begin();
        Iterator next = std::next(front);
        for (int l = m_levels - 1; l >= 0; --l) {
            if (m_insert[static_cast<size_t>(l)] != front) break;
            m_insert[static_cast<size_t>(l)] = next;
        }
        m_list.erase(front);
        --m_count;
    }

    List m_list;
    std::vector<Iterator> m_insert;
    Infra::CMutex m_mutex;
    Infra::CSemaphore m_sem;
    int m_max;
    int m_levels;
    int m_count;
};

}  // namespace Utils
}  // namespace Zorvan
