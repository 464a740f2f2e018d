/*
 * Provides the base of the synchronised buffers, the function that chooses between the two kinds,
 * and the kind that uses ordinary memory for both sides. SimSyncBuffer follows the same hand-over
 * contract as the SoC kind, but its hardware side is a second CPU block, so synchronising is a
 * plain copy of the window. sync_state is 0 when nothing is pending, 1 when the CPU side is newer
 * and 2 when the hardware side is. Each access is announced first, and missing blocks are
 * allocated on first demand.
 */
#include "plugins/common/data/SyncBuffer.h"

#ifdef KV_DATA_HAVE_SOC
#include "plugins/common/data/PlatSyncBuffer.h"
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plugins/common/data/HandleRegistry.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/src/DataMem.h"

namespace {

// The environment is read once per process, so setting the variable after the first buffer was
// created has no effect.
bool handleCheckDisabled() {
    static std::once_flag once;
    static bool disabled = false;
    std::call_once(once, [] { disabled = std::getenv("DISABLE_MATRIX_HANDLE_CHECK") != nullptr; });
    return disabled;
}

// Warned once per process, by whichever thread first falls back to the global handle.
std::atomic<bool> g_warnedGlobal{false};

}  // namespace

void* get_global_mem_handle(int quiet) {
    // exchange() returns the previous value, so of several threads arriving together just one
    // prints the warning. quiet suppresses this warning but not the error below.
    if (!quiet && !g_warnedGlobal.exchange(true)) {
        ALG_LOGW("SyncBuffer is using global mem handle.\n");
    }
    void* h = kvdata::globalMemHandle();
    if (!h) ALG_LOGE("Get global mem handle failed\n");
    return h;
}

SyncBuffer::SyncBuffer(uint64_t sz, void* ptr, void* ptrHw, uint32_t fl)
    : flags(fl),
      size(sz),
      m_ptr(ptr),
      m_ptr_hw(reinterpret_cast<uintptr_t>(ptrHw)),
      window_length(sz) {
    // Uses the quiet form, so this internal allocation does not use up the one warning meant for
    // buffers that lack a handle of their own.
    if (!handleCheckDisabled()) m_check_ptr = kvdata::allocCpu(get_global_mem_handle(1), 8);
    kvdata::registerHandle(this, kvdata::HandleKind::Buffer);
}

// Does not release m_check_ptr; each derived destructor calls check_free() for that.
SyncBuffer::~SyncBuffer() {
    kvdata::unregisterHandle(this);
    magic = kDeadMagic;
}

// A buffer's own handle comes first, and the global one is only the fallback.
void* SyncBuffer::memHandle() const {
    return mem_handle ? mem_handle : get_global_mem_handle(0);
}

// The block came from the global handle, so it must go back there and not to memHandle(). The
// pointer is cleared only if the release succeeded.
void SyncBuffer::check_free() {
    if (!m_check_ptr) return;
    if (kvdata::freeCpu(get_global_mem_handle(1), m_check_ptr) == 0)
        m_check_ptr = nullptr;
    else
        ALG_LOGE("m_check_ptr free fail\n");
}

SyncBuffer* create_sync_buffer(uint64_t size, void* ptr, void* ptrHw, uint32_t flags) {
    if (flags & 0x20u) {
        // Flag 0x20 asks for the data side to be derived from the pointers. The mask 0x23 removes
        // that flag and both side bits, then the matching one is set: 0x22 with only a CPU pointer
        // becomes 0x01. With two pointers the caller's bits decide, CPU first, and if neither is
        // set the flags stay unchanged.
        uint32_t cleared = flags & ~0x23u;
        if (!ptr && !ptrHw)
            flags = cleared;
        else if (ptr && !ptrHw)
            flags = cleared | 0x01u;
        else if (!ptr && ptrHw)
            flags = cleared | 0x02u;
        else if (flags & 0x01u)
            flags = cleared | 0x01u;
        else if (flags & 0x02u)
            flags = cleared | 0x02u;
    }
#ifdef KV_DATA_HAVE_SOC
    // Flag 0x04 requests ordinary memory even where the SoC layer is present.
    if (!(flags & 0x04u)) return new PlatSyncBuffer(size, ptr, ptrHw, flags);
#endif
    // Without the SoC layer every buffer is an ordinary-memory one (the same hand-over contract).
    return new SimSyncBuffer(size, ptr, ptrHw, flags);
}

SimSyncBuffer::SimSyncBuffer(uint64_t sz, void* ptr, void* ptrHw, uint32_t fl)
    : SyncBuffer(sz, ptr, ptrHw, fl) {
    stateFromFlags(ptr, ptrHw);
}

SimSyncBuffer::~SimSyncBuffer() {
    // Only blocks allocated here are freed; pointers supplied by the caller are left alone.
    if (m_ptr_alloc && m_ptr) {
        if (kvdata::freeCpu(memHandle(), m_ptr) != 0) ALG_LOGE("m_ptr free fail\n");
    }
    if (m_ptr_hw_alloc && m_ptr_hw) {
        if (kvdata::freeCpu(memHandle(), reinterpret_cast<void*>(m_ptr_hw)) != 0)
            ALG_LOGE("m_ptr_hw free fail\n");
    }
    check_free();
}

void SimSyncBuffer::stateFromFlags(void* ptr, void* ptrHw) {
    if (flags & 0x01u) {
        sync_state = 1;
        last_side = 1;
    } else if (flags & 0x02u) {
        sync_state = 2;
        last_side = 2;
    } else {
        sync_state = 0;
        // Nothing is pending, but the side that has a pointer is remembered, so that
        // current_ptr_for_read() returns the caller's memory instead of allocating the other side.
        last_side = ptr ? 1u : (ptrHw ? 2u : 0u);
    }
}

// Each side must keep its kind: a caller's pointer can replace only a caller's pointer, and null
// is accepted only where the side is empty or owned. A buffer created over caller memory therefore
// refuses null for that side.
int SimSyncBuffer::checkPointers(void* ptr, void* ptrHw) const {
    bool cpuOk = ptr ? (m_ptr && !m_ptr_alloc) : (!m_ptr || m_ptr_alloc);
    if (!cpuOk) {
        ALG_LOGE("ptr = %p, m_ptr = %p, m_ptr_alloc = %d\n", ptr, m_ptr,
                 static_cast<int>(m_ptr_alloc));
        return ZVOP_EFAIL;
    }
    void* hw = reinterpret_cast<void*>(m_ptr_hw);
    bool hwOk = ptrHw ? (hw && !m_ptr_hw_alloc) : (!hw || m_ptr_hw_alloc);
    if (!hwOk) {
        ALG_LOGE("ptr_hw = %p, m_ptr_hw = %p, m_ptr_hw_alloc = %d\n", ptrHw, hw,
                 static_cast<int>(m_ptr_hw_alloc));
        return ZVOP_EFAIL;
    }
    return 0;
}

int SimSyncBuffer::replace_ptrs(void* ptr, void* ptrHw) {
    if (checkPointers(ptr, ptrHw) != 0) return ZVOP_EFAIL;
    if (ptr) m_ptr = ptr;
    if (ptrHw) m_ptr_hw = reinterpret_cast<uintptr_t>(ptrHw);
    stateFromFlags(ptr, ptrHw);
    return 0;
}

int SimSyncBuffer::re_create(uint64_t newSize, void* ptr, void* ptrHw) {
    // Checked before anything is changed, so a refused call leaves the buffer as it was.
    if (checkPointers(ptr, ptrHw) != 0) return ZVOP_EFAIL;
    if (ptr) m_ptr = ptr;
    if (ptrHw) m_ptr_hw = reinterpret_cast<uintptr_t>(ptrHw);
    // Owned blocks are too small or too large for a new size, so they are released here and
    // allocated again on the next access. With an equal size they are reused.
    if (newSize != size) {
        if (m_ptr_alloc && m_ptr) {
            if (kvdata::freeCpu(memHandle(), m_ptr) == 0) {
                m_ptr = nullptr;
                m_ptr_alloc = 0;
            } else {
                ALG_LOGE("m_ptr free fail\n");
            }
        }
        if (m_ptr_hw_alloc && m_ptr_hw) {
            if (kvdata::freeCpu(memHandle(), reinterpret_cast<void*>(m_ptr_hw)) == 0) {
                m_ptr_hw = 0;
                m_ptr_hw_alloc = 0;
            } else {
                ALG_LOGE("m_ptr_hw free fail\n");
            }
        }
        size = newSize;
    }
    stateFromFlags(ptr, ptrHw);
    set_window(0, size);
    return 0;
}

// The offset is not used: the view takes only size and state and starts without pointers. An
// existing *out must be a SimSyncBuffer.
int SimSyncBuffer::create_view(SyncBuffer** out, uint64_t, uint64_t viewSize) {
    SimSyncBuffer* view;
    if (!*out) {
        view = new SimSyncBuffer(viewSize, nullptr, nullptr, 0);
        *out = view;
    } else {
        view = static_cast<SimSyncBuffer*>(*out);
        view->flags = 0;
        view->size = viewSize;
        view->m_ptr = nullptr;
        view->m_ptr_hw = 0;
        view->set_window(0, viewSize);
        view->mem_handle = mem_handle;
    }
    view->sync_state = sync_state;
    view->last_side = last_side;
    // Whatever memory the view is given later, its destructor will not free it unless the view
    // allocated it itself.
    view->m_ptr_alloc = 0;
    view->m_ptr_hw_alloc = 0;
    return 0;
}

// Mode 0 passes the state to the other buffer and mode 1 takes it from there. Mode 2 settles the
// other buffer by copying its newer side over the older one, across its full size and not just the
// window.
int SimSyncBuffer::exchange_sync_state(SyncBuffer* otherBase, int mode) {
    auto* other = static_cast<SimSyncBuffer*>(otherBase);
    if (mode == 0) {
        other->sync_state = sync_state;
        other->last_side = last_side;
    } else if (mode == 1) {
        sync_state = other->sync_state;
        last_side = other->last_side;
    } else if (mode == 2) {
        // Both views settle even at capacity 0, where there is nothing to copy.
        if (other->m_ptr && other->m_ptr_hw) {
            auto* hw = reinterpret_cast<void*>(other->m_ptr_hw);
            if (other->sync_state == 1 && other->size) std::memcpy(hw, other->m_ptr, other->size);
            if (other->sync_state == 2 && other->size) std::memcpy(other->m_ptr, hw, other->size);
            other->sync_state = 0;
        }
    }
    return 0;
}

// Returns 1 if a CPU block exists or could be allocated, else 0. An existing block is never
// replaced.
int SimSyncBuffer::alloc_ptr() {
    if (m_ptr) return 1;
    void* p = kvdata::allocCpu(memHandle(), size);
    if (!p) return 0;
    m_ptr = p;
    m_ptr_alloc = 1;
    return 1;
}

int SimSyncBuffer::alloc_ptr_hw() {
    if (m_ptr_hw) return 1;
    void* p = kvdata::allocCpu(memHandle(), size);
    if (!p) return 0;
    m_ptr_hw = reinterpret_cast<uintptr_t>(p);
    m_ptr_hw_alloc = 1;
    return 1;
}

void SimSyncBuffer::copyWindow(bool toHw) {
    if (!m_ptr || !m_ptr_hw || window_length == 0) return;
    // The window is kept inside the capacity by every interface that sets it.
    auto* cpu = static_cast<uint8_t*>(m_ptr) + static_cast<int32_t>(window_start);
    auto* hw = reinterpret_cast<uint8_t*>(m_ptr_hw) + static_cast<int32_t>(window_start);
    if (toHw)
        std::memcpy(hw, cpu, window_length);
    else
        std::memcpy(cpu, hw, window_length);
}

int SimSyncBuffer::discard() {
    sync_state = 0;
    return 0;
}

int SimSyncBuffer::read() {
    alloc_ptr();
    // State 1 is left as it is, since the hardware side still lacks the CPU's data.
    if (sync_state == 2 && m_ptr_hw) {
        copyWindow(false);
        sync_state = 0;
    }
    last_side = 1;
    return 0;
}

int SimSyncBuffer::write() {
    alloc_ptr();
    // Newer hardware data is fetched before the CPU writes, so that a partial write leaves the
    // rest of the window current.
    if (sync_state == 2) copyWindow(false);
    sync_state = 1;
    last_side = 1;
    return 0;
}

int SimSyncBuffer::read_hw() {
    alloc_ptr_hw();
    if (sync_state == 1 && m_ptr) {
        copyWindow(true);
        sync_state = 0;
    }
    last_side = 2;
    return 0;
}

int SimSyncBuffer::write_hw() {
    alloc_ptr_hw();
    // As in write(), the other side's pending data is brought over first, because the coming write
    // may not cover the whole window.
    if (sync_state == 1) copyWindow(true);
    sync_state = 2;
    last_side = 2;
    return 0;
}

// Returns the side used last without copying anything. If no side was used, an existing hardware
// block is preferred, then an existing CPU block, and otherwise a hardware block is allocated.
void* SimSyncBuffer::current_ptr_for_read() {
    if (last_side == 2) {
        alloc_ptr_hw();
        return reinterpret_cast<void*>(m_ptr_hw);
    }
    if (last_side == 1) {
        alloc_ptr();
        return m_ptr;
    }
    if (m_ptr_hw) return reinterpret_cast<void*>(m_ptr_hw);
    if (m_ptr) return m_ptr;
    alloc_ptr_hw();
    return reinterpret_cast<void*>(m_ptr_hw);
}

void* SimSyncBuffer::current_ptr_for_write() {
    uint32_t side = last_side;
    void* p = current_ptr_for_read();
    if (side == 2) {
        sync_state = 2;
    } else if (side == 1) {
        sync_state = 1;
    } else {
        // No side had been chosen, so it is worked out from the pointer returned. Storing it in
        // last_side makes later calls return the same block.
        uint32_t s = (p && p == reinterpret_cast<void*>(m_ptr_hw)) ? 2u : 1u;
        sync_state = s;
        last_side = s;
    }
    return p;
}
