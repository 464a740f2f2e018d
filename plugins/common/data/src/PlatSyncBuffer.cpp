/*
 * Keeps a CPU view and a hardware view of one buffer consistent by copying and flushing only when
 * the side about to use it lacks the newest data. With m_type 0 both views are the same memory and
 * flushing is enough; with m_type 1 the CPU block is separate and data also moves through mapping.
 * sync_state names the side with pending data: 0 none, 1 the CPU block, 2 the mapping, 3 the
 * hardware. Callers announce each access through read(), write(), read_hw() or write_hw()
 * beforehand, and these allocate missing memory on first demand.
 */
#include "plugins/common/data/PlatSyncBuffer.h"

#include <cstring>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// Must be a power of two, because edgeCare() rounds addresses with a mask built from it.
constexpr uint64_t kCacheLine = 64;

// Tells whether the memory manager knows a CPU address, and its physical address if so. phys is
// meaningful only when true is returned.
bool physicalOf(void* virt, uint64_t* phys) {
    int32_t cached = 0;
    return ZV_SDK_memGetVirtInfo(virt, phys, &cached) == 0;
}

}  // namespace

PlatSyncBuffer::PlatSyncBuffer(uint64_t sz, void* ptr, void* ptrHw, uint32_t fl)
    : SyncBuffer(sz, ptr, ptrHw, fl) {
    // Unless flag 0x08 is set, the CPU cache is assumed to hold lines of this memory, so the first
    // write_hw() flushes even with no CPU data pending.
    cache_dirty = (flags & 0x08u) ? 0 : 1;
    const uint32_t sizeArg = static_cast<uint32_t>(size);
    if (!ptr && !ptrHw) {
        // Nothing is allocated yet; the first access from either side obtains one block that
        // serves both.
        m_type = 0;
    } else if (ptr && !ptrHw) {
        uint64_t phys = 0;
        if (physicalOf(ptr, &phys)) {
            // The caller's memory turned out to be usable by the hardware as it stands, so it
            // serves as both views. Ownership value 3 marks an address that was looked up and must
            // not be freed.
            m_ptr_hw = static_cast<uintptr_t>(phys);
            m_type = 0;
            m_ptr_hw_alloc = 3;
            mapping = static_cast<uint8_t*>(ptr);
        } else {
            // The hardware cannot reach this memory. It stays the CPU block, and alloc_ptr_hw()
            // later adds a separate hardware block.
            m_type = 1;
        }
    } else if (ptr && ptrHw) {
        uint64_t phys = 0;
        // The two pointers count as one block only if the lookup yields exactly the given hardware
        // address. Otherwise they are separate memory, and the hardware block needs a mapping of
        // its own so that the CPU can copy to and from it.
        if (physicalOf(ptr, &phys) && phys == reinterpret_cast<uintptr_t>(ptrHw)) {
            m_type = 0;
            mapping = static_cast<uint8_t*>(ptr);
        } else {
            mapping =
                static_cast<uint8_t*>(ZV_SDK_memMap(reinterpret_cast<uintptr_t>(ptrHw), sizeArg));
            if (!mapping) {
                ALG_LOGE("ZV_SDK_memMap failed");
                dropViews();
                return;
            }
            m_type = 1;
            m_ptr_hw_alloc = 2;
        }
    } else {
        mapping = static_cast<uint8_t*>(ZV_SDK_memMap(reinterpret_cast<uintptr_t>(ptrHw), sizeArg));
        if (!mapping) {
            ALG_LOGE("HI_MPI_SYS_MmapCache failed");
            dropViews();
            return;
        }
        m_type = 0;
        // The caller gave no CPU pointer, so the mapping itself becomes the CPU view. Value 2
        // makes the destructor unmap it but leave the block to its owner.
        m_ptr = mapping;
        m_ptr_hw_alloc = 2;
    }
    // A buffer starts with the side its pointers vouch for: CPU data needs a CPU pointer, hardware
    // data a hardware view of its own (a mapping of the caller's block), nothing pending without.
    const bool separateBlock = ptr && ptrHw && m_type == 1;
    if ((flags & 0x01u) && ptr)
        sync_state = last_side = 1;
    else if ((flags & 0x02u) && ptrHw && (separateBlock || !ptr))
        sync_state = last_side = 3;
    else
        sync_state = last_side = 0;
}

// A block that cannot be mapped leaves an empty buffer: no view of the caller's addresses is
// kept, so later demands ask the memory manager for 0 bytes instead of handing out an address
// the CPU cannot reach.
void PlatSyncBuffer::dropViews() {
    size = 0;
    m_type = 0;
    m_ptr = nullptr;
    m_ptr_hw = 0;
    set_window(0, 0);
    sync_state = last_side = 0;
}

// Restarts the state after a swap of pointers. CPU data (0x01) wins if both bits are set.
void PlatSyncBuffer::stateFromFlags() {
    if (flags & 0x01u) {
        sync_state = last_side = 1;
    } else if (flags & 0x02u) {
        sync_state = last_side = 3;
    } else {
        sync_state = last_side = 0;
    }
}

PlatSyncBuffer::~PlatSyncBuffer() {
    // Ownership decides the release: 1 is a block from allocBlock() and is freed, 2 is a mapping
    // and is undone, while 0 and 3 belong to someone else. The size must still be the one used for
    // the mapping.
    if (m_ptr_hw_alloc == 1) {
        auto h = static_cast<ZVIVS_SDK_Utils_MemHndl>(memHandle());
        if (ZVIVS_SDK_Utils_Mem_FreeExt(h, mapping, m_ptr_hw, ZVIVS_SDK_MEMORY_TYPE_HW_HOST) != 0)
            ALG_LOGE("m_ptr_hw free fail\n");
    } else if (m_ptr_hw_alloc == 2 && mapping) {
        ZV_SDK_memUnMap(mapping, static_cast<uint32_t>(size));
    }
    check_free();
}

// Obtains a cached block that both sides can reach and records it as owned. m_ptr is left to the
// callers, since with m_type 1 it must keep pointing to the separate CPU block. On failure no
// member has changed.
bool PlatSyncBuffer::allocBlock() {
    ZVIVS_SDK_Utils_MemAllocPrm prm;
    std::memset(&prm, 0, sizeof prm);
    prm.size = static_cast<int32_t>(size);
    prm.cacheEn = 1;
    std::strncpy(prm.name, "PlatSyncBuffer", sizeof prm.name - 1);
    prm.memType = ZVIVS_SDK_MEMORY_TYPE_HW_HOST;
    auto h = static_cast<ZVIVS_SDK_Utils_MemHndl>(memHandle());
    if (!h || ZVIVS_SDK_Utils_Mem_Alloc(h, &prm) < 0 || !prm.virt) return false;
    mapping = static_cast<uint8_t*>(prm.virt);
    m_ptr_hw = static_cast<uintptr_t>(prm.phys);
    m_ptr_hw_alloc = 1;
    return true;
}

// Returns 1 if a CPU pointer is available. With m_type 1 that pointer comes from the caller, so
// none is ever allocated here.
int PlatSyncBuffer::alloc_ptr() {
    if (m_type != 0) return m_ptr ? 1 : 0;
    if (m_ptr) return 1;
    if (!allocBlock()) return 0;
    m_ptr = mapping;
    return 1;
}

int PlatSyncBuffer::alloc_ptr_hw() {
    if (m_ptr_hw) return 1;
    if (!allocBlock()) return 0;
    // With a single block the CPU view must follow the new allocation; with separate blocks the
    // caller's pointer stays.
    if (m_type == 0) m_ptr = mapping;
    return 1;
}

// Flushes only the current window, not the whole buffer. Nothing happens while either address is
// missing.
void PlatSyncBuffer::flushWindow() {
    if (window_length == 0 || !m_ptr_hw || !mapping) return;
    ZV_SDK_memFlush(m_ptr_hw + window_start, mapping + window_start,
                    static_cast<uint32_t>(window_length));
}

// Applies to views (flag 0x40) that own no memory. Their first or last cache line may also hold
// bytes of neighbouring data, so those lines are flushed one byte each. For a view at 0x1010 of
// 0x100 bytes, the start rounds down to 0x1000 and the end 0x1110 rounds up to 0x1140, so both
// edges are treated. At 0x1000 with the same size neither is.
void PlatSyncBuffer::edgeCare() {
    if (window_length == 0 || m_ptr_hw_alloc != 0 || !(flags & 0x40u) || !mapping) return;
    const uint64_t P = m_ptr_hw + window_start, E = P + window_length;
    if ((P & ~(kCacheLine - 1)) < m_ptr_hw) ZV_SDK_memFlush(P, mapping + window_start, 1);
    if (((E + kCacheLine - 1) & ~(kCacheLine - 1)) > m_ptr_hw + size)
        ZV_SDK_memFlush(E, mapping + window_start + window_length, 1);
}

// Moves the window between the separate CPU block and the mapping. It is needed for m_type 1 only,
// where the two do not overlap in purpose: m_ptr is the caller's memory, mapping the hardware's.
void PlatSyncBuffer::copyWindow(bool toMapping) {
    if (window_length == 0 || !m_ptr || !mapping) return;
    uint8_t* cpu = static_cast<uint8_t*>(m_ptr) + window_start;
    uint8_t* map = mapping + window_start;
    if (toMapping)
        std::memcpy(map, cpu, window_length);
    else
        std::memcpy(cpu, map, window_length);
}

// Forgets pending data without moving it. Pointers, last_side and cache_dirty stay as they are.
int PlatSyncBuffer::discard() {
    sync_state = 0;
    return 0;
}

// Prepares a CPU read. A state of 1 is left alone, because the CPU already has the newest data and
// the hardware still has to receive it.
int PlatSyncBuffer::read() {
    alloc_ptr();
    if (m_type == 0) {
        if (sync_state == 3) {
            edgeCare();
            sync_state = 0;
        }
    } else if (m_type == 1 && (sync_state == 2 || sync_state == 3)) {
        if (sync_state == 3) edgeCare();
        copyWindow(false);
        sync_state = 0;
    }
    last_side = 1;
    // Reading also brings lines into the CPU cache, so the next write_hw() has to flush although
    // nothing was written.
    cache_dirty = 1;
    return 0;
}

int PlatSyncBuffer::write() {
    alloc_ptr();
    if (m_type == 0) {
        if (sync_state == 3) edgeCare();
    } else if (m_type == 1 && (sync_state == 2 || sync_state == 3)) {
        if (sync_state == 3) edgeCare();
        // Newer data is fetched even though the CPU is about to write, because it may overwrite
        // only part of the window and the rest must stay current.
        copyWindow(false);
    }
    sync_state = 1;
    last_side = 1;
    cache_dirty = 1;
    return 0;
}

int PlatSyncBuffer::read_hw() {
    alloc_ptr_hw();
    if (m_type == 0) {
        if (sync_state == 1) {
            flushWindow();
            cache_dirty = 0;
        }
    } else if (m_type == 1) {
        if (sync_state == 1) {
            // The copy passes through the CPU cache, so the flush has to follow it; in the reverse
            // order the hardware could miss the copied bytes.
            copyWindow(true);
            flushWindow();
            cache_dirty = 0;
        } else if (sync_state == 2) {
            // The CPU wrote straight into the mapping, so there is nothing to copy and a flush is
            // enough.
            flushWindow();
            cache_dirty = 0;
        }
    }
    sync_state = 0;
    last_side = 3;
    return 0;
}

int PlatSyncBuffer::write_hw() {
    alloc_ptr_hw();
    if (m_type == 0) {
        // A flush is due even without pending CPU data if the cache may hold lines of the block.
        // Written back later, such lines could overwrite what the hardware has produced.
        if (sync_state == 1 || cache_dirty == 1) {
            flushWindow();
            cache_dirty = 0;
        }
    } else if (m_type == 1) {
        if (sync_state == 1) {
            copyWindow(true);
            flushWindow();
            cache_dirty = 0;
        } else if (sync_state == 2 || cache_dirty == 1) {
            flushWindow();
            cache_dirty = 0;
        }
    }
    sync_state = 3;
    last_side = 3;
    return 0;
}

void* PlatSyncBuffer::current_ptr_for_read() {
    if (m_type == 0) {
        read();
        return m_ptr;
    }
    // With separate blocks the side used last is returned as it is, which saves the copy that
    // read() would make. Before any side has been used the result is null.
    if (last_side == 1) return m_ptr;
    if (last_side == 2 || last_side == 3) {
        // Hardware data is now read through the mapping, so the side becomes 2. sync_state is
        // kept, and a later read() still copies the data to the CPU block.
        last_side = 2;
        cache_dirty = 1;
        return mapping;
    }
    return nullptr;
}

void* PlatSyncBuffer::current_ptr_for_write() {
    if (m_type == 0) {
        write();
        return m_ptr;
    }
    if (last_side == 1) {
        sync_state = 1;
        return m_ptr;
    }
    if (last_side == 2 || last_side == 3) {
        // State 2 records that the newest data is in the mapping: read_hw() then only flushes,
        // while read() copies it back to the CPU block.
        sync_state = 2;
        cache_dirty = 1;
        return mapping;
    }
    return nullptr;
}

// Makes a new view, or turns the buffer already in *out into one, which must then be a
// PlatSyncBuffer too. The view takes over the parent's state, and its mapping starts offset bytes
// into the parent's; m_ptr and m_ptr_hw are left empty.
int PlatSyncBuffer::create_view(SyncBuffer** out, uint64_t offset, uint64_t viewSize) {
    PlatSyncBuffer* view;
    if (!*out) {
        view = new PlatSyncBuffer(viewSize, nullptr, nullptr, 0x40);
        *out = view;
    } else {
        view = static_cast<PlatSyncBuffer*>(*out);
        view->flags = 0x40;
        view->size = viewSize;
        view->m_ptr = nullptr;
        view->m_ptr_hw = 0;
        view->set_window(0, viewSize);
        view->mem_handle = mem_handle;
    }
    view->m_type = m_type;
    view->sync_state = sync_state;
    view->last_side = last_side;
    view->cache_dirty = cache_dirty;
    // The memory stays the parent's, so the view's destructor frees nothing and the view must not
    // be used after that memory is released.
    view->m_ptr_hw_alloc = 0;
    view->mapping = mapping ? mapping + offset : nullptr;
    return 0;
}

int PlatSyncBuffer::share_mapping(SyncBuffer* otherBase, uint64_t offset) {
    auto* other = static_cast<PlatSyncBuffer*>(otherBase);
    // Gives a view its mapping when the parent's block was allocated only after the view was made.
    // An existing mapping is kept.
    if (!other->mapping && mapping) other->mapping = mapping + offset;
    return 0;
}

int PlatSyncBuffer::exchange_sync_state(SyncBuffer* otherBase, int mode) {
    auto* other = static_cast<PlatSyncBuffer*>(otherBase);
    // Mode 0 passes the state from this buffer to the other one; any other mode goes the opposite
    // way.
    PlatSyncBuffer* from = mode == 0 ? this : other;
    PlatSyncBuffer* to = mode == 0 ? other : this;
    to->sync_state = from->sync_state;
    to->last_side = from->last_side;
    to->cache_dirty = from->cache_dirty;
    return 0;
}

// Swaps caller memory for caller memory of the same kind (the table of accepted cases).
int PlatSyncBuffer::swap(uint64_t newSize, void* ptr, void* ptrHw, bool recreate) {
    void* hwOld = reinterpret_cast<void*>(m_ptr_hw);
    auto refuse = [&](bool cpuSide) {
        if (cpuSide)
            ALG_LOGE("ptr = %p, m_ptr = %p, m_type = %d, m_ptr_hw_alloc = %d\n", ptr, m_ptr,
                     static_cast<int>(m_type), static_cast<int>(m_ptr_hw_alloc));
        else
            ALG_LOGE("ptr_hw = %p, m_ptr_hw = %p, m_type = %d, m_ptr_hw_alloc = %d\n", ptrHw, hwOld,
                     static_cast<int>(m_type), static_cast<int>(m_ptr_hw_alloc));
        return ZVOP_EFAIL;
    };
    // A new mapping covers the new size, whereas the old one is undone with the old size. That is
    // why re_create() updates size only after this method has returned.
    const uint32_t mapSize = static_cast<uint32_t>(recreate ? newSize : size);
    if (ptr && !ptrHw) {
        if (!m_ptr) return refuse(true);
        // Accepted are a buffer with no hardware address yet, one whose address was looked up from
        // the caller's pointer, and a separate CPU block beside an owned hardware block. In the
        // last case only m_ptr changes.
        const bool caseA =
            (m_type == 0 && (m_ptr_hw_alloc == 0 || m_ptr_hw_alloc == 3) && !m_ptr_hw) ||
            (m_type == 1 && !m_ptr_hw);
        const bool caseB = m_type == 0 && m_ptr_hw_alloc == 3 && m_ptr_hw;
        const bool caseC = m_type == 1 && m_ptr_hw_alloc == 1;
        if (!caseA && !caseB && !caseC) return refuse(true);
        if (m_ptr_hw_alloc == 3) {
            uint64_t phys = 0;
            if (!physicalOf(ptr, &phys)) {
                ALG_LOGE("Physical address does not exists.\n");
                return ZVOP_EFAIL;
            }
            m_ptr_hw = static_cast<uintptr_t>(phys);
            mapping = static_cast<uint8_t*>(ptr);
        }
        m_ptr = ptr;
    } else if (ptr && ptrHw) {
        if (m_type == 0 && m_ptr_hw_alloc == 0 && m_ptr && m_ptr_hw) {
            uint64_t phys = 0;
            if (!physicalOf(ptr, &phys) || phys != reinterpret_cast<uintptr_t>(ptrHw)) {
                ALG_LOGE("Physical address is diffrent(or not exists).\n");
                return ZVOP_EFAIL;
            }
            m_ptr = ptr;
            m_ptr_hw = reinterpret_cast<uintptr_t>(ptrHw);
            mapping = static_cast<uint8_t*>(ptr);
        } else if (m_type == 1 && m_ptr_hw && (m_ptr_hw_alloc == 0 || m_ptr_hw_alloc == 2)) {
            // Only a mapping made by this buffer is undone; with ownership 0 it belongs to another
            // buffer.
            if (mapping && m_ptr_hw_alloc == 2)
                ZV_SDK_memUnMap(mapping, static_cast<uint32_t>(size));
            mapping =
                static_cast<uint8_t*>(ZV_SDK_memMap(reinterpret_cast<uintptr_t>(ptrHw), mapSize));
            if (!mapping) {
                ALG_LOGE(recreate ? "HI_MPI_SYS_MmapCache failed.\n" : "ZV_SDK_memMap failed.\n");
                return ZVOP_EFAIL;
            }
            m_ptr_hw_alloc = 2;
            m_ptr = ptr;
            m_ptr_hw = reinterpret_cast<uintptr_t>(ptrHw);
        } else {
            return refuse(true);
        }
    } else if (!ptr && ptrHw) {
        const bool ok =
            m_type == 0 && m_ptr_hw &&
            (m_ptr ? m_ptr_hw_alloc == 2 : (m_ptr_hw_alloc == 0 || m_ptr_hw_alloc == 2));
        if (!ok) return refuse(false);
        if (m_ptr_hw_alloc == 2) {
            if (mapping) ZV_SDK_memUnMap(mapping, static_cast<uint32_t>(size));
            mapping =
                static_cast<uint8_t*>(ZV_SDK_memMap(reinterpret_cast<uintptr_t>(ptrHw), mapSize));
            if (!mapping) {
                ALG_LOGE(recreate ? "HI_MPI_SYS_MmapCache failed.\n" : "ZV_SDK_memMap failed.\n");
                return ZVOP_EFAIL;
            }
            m_ptr = mapping;
        }
        m_ptr_hw = reinterpret_cast<uintptr_t>(ptrHw);
    } else {
        // With no pointers given, nothing is swapped. This is accepted only for a single-block
        // buffer whose memory, if any, does not depend on a CPU pointer the caller would have to
        // renew.
        const bool ok =
            m_type == 0 && (m_ptr ? (m_ptr_hw_alloc == 1 || (m_ptr_hw_alloc == 2 && !m_ptr_hw))
                                  : (!m_ptr_hw || m_ptr_hw_alloc == 1 || m_ptr_hw_alloc == 3));
        if (!ok) return refuse(true);
    }
    // The memory counts as newly handed over, so earlier pending state is dropped and the flags
    // decide again.
    cache_dirty = (flags & 0x08u) ? 0 : 1;
    stateFromFlags();
    return 0;
}

int PlatSyncBuffer::replace_ptrs(void* ptr, void* ptrHw) {
    return swap(size, ptr, ptrHw, false);
}

int PlatSyncBuffer::re_create(uint64_t newSize, void* ptr, void* ptrHw) {
    int rc = swap(newSize, ptr, ptrHw, true);
    if (rc != 0) return rc;
    // An owned block is kept when the size is unchanged. Going from 1000 to 2000 bytes frees it,
    // and the next access allocates 2000.
    if (newSize != size) {
        if (m_ptr_hw_alloc == 1) {
            if (!m_ptr_hw) {
                ALG_LOGE("m_ptr_hw is null\n");
                return ZVOP_EFAIL;
            }
            auto h = static_cast<ZVIVS_SDK_Utils_MemHndl>(memHandle());
            ZVIVS_SDK_Utils_Mem_FreeExt(h, mapping, m_ptr_hw, ZVIVS_SDK_MEMORY_TYPE_HW_HOST);
            m_ptr_hw = 0;
            mapping = nullptr;
            m_ptr_hw_alloc = 0;
            // With a single block m_ptr pointed into the memory just freed. With m_type 1 it is
            // the caller's and stays valid.
            if (m_type == 0) m_ptr = nullptr;
        }
        size = newSize;
    }
    set_window(0, size);
    return 0;
}
