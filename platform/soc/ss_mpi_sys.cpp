// Media memory and system calls of the chip on the CPU. Each block is page-aligned heap memory
// with a fake physical address from a private range; the table maps both ways so that engines
// which only receive physical addresses can reach the bytes.
#include "platform/soc/ss_mpi_sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace {

// Simulates the chip's media memory with heap blocks kept in one process-wide table. An allocation
// gets a fresh fake physical range and is entered in two maps, so a lookup can start from either
// kind of address and allow for an offset into the block. Buffer pools are built from the same
// allocator; they add a taken flag per block and hand out page-index handles instead of addresses.
// One mutex guards the shared state, and pointers returned to callers stay usable only while their
// block lives.
struct Block {
    uint64_t phys;
    uint8_t* virt;
    uint32_t size;
    bool cached;
    std::string name;
    uint32_t maps;
    ot_vb_pool pool;
    bool inUse;  // pool blocks only
};

struct Pool {
    uint32_t blkSize;
    std::map<uint64_t, bool> blocks;  // phys -> taken
};

// byPhys holds the block records, while byVirt and the pools refer to them by physical start, so
// the three must change together. findPhys and findVirt expect the caller to hold the mutex; alloc
// and freeBlock lock it themselves and would deadlock if called with it held.
struct MediaMemory {
    std::mutex mutex;
    std::map<uint64_t, Block> byPhys;
    std::map<uintptr_t, uint64_t> byVirt;
    std::map<ot_vb_pool, Pool> pools;
    uint64_t nextPhys = 0x100000000ull;  // above 4 GiB so truncation bugs show
    ot_vb_pool nextPool = 0;
    uint32_t flushes = 0;
    const void* lastVirtQuery = nullptr;
    uint32_t failAllocs = 0;

    Block* findPhys(uint64_t phys, uint64_t size) {
        // upper_bound gives the first block starting after phys, so one step back is the only
        // block that could contain it.
        auto it = byPhys.upper_bound(phys);
        if (it == byPhys.begin()) return nullptr;
        --it;
        Block& b = it->second;
        // The whole range must fit. With a 5000-byte block, offset 4096 with size 904 ends exactly
        // at 5000 and passes; size 905 is refused.
        if (phys < b.phys || phys - b.phys + size > b.size) return nullptr;
        return &b;
    }
    Block* findVirt(const void* virt) {
        auto v = reinterpret_cast<uintptr_t>(virt);
        auto it = byVirt.upper_bound(v);
        if (it == byVirt.begin()) return nullptr;
        --it;
        // at() finds its key because both maps are filled and erased under the same lock.
        Block& b = byPhys.at(it->second);
        if (v >= reinterpret_cast<uintptr_t>(b.virt) + b.size) return nullptr;
        return &b;
    }
    int32_t alloc(uint64_t* phys, void** virt, const char* name, uint32_t len, bool cached,
                  ot_vb_pool pool) {
        if (!phys || !virt) return OT_ERR_SYS_NULL_PTR;
        if (len == 0) return OT_ERR_SYS_ILLEGAL_PARAM;
        std::lock_guard<std::mutex> g(mutex);
        // Rejected arguments return before this point and so don't use up a requested failure.
        if (failAllocs > 0) {
            failAllocs--;
            return OT_ERR_SYS_NO_MEM;
        }
        // aligned_alloc wants a multiple of the alignment, so 5000 becomes 8192. Widening to 64
        // bits first keeps lengths close to 4 GiB from wrapping to a small number.
        uint64_t rounded = (uint64_t(len) + 4095) & ~uint64_t(4095);
        void* p = std::aligned_alloc(4096, rounded);
        if (!p) return OT_ERR_SYS_NO_MEM;
        std::memset(p, 0, rounded);
        // The block records the requested length, not the rounded one, so range checks reject the
        // padding after it.
        Block b{nextPhys, static_cast<uint8_t*>(p), len, cached, name ? name : "", 0, pool, false};
        // For 5000 bytes this advances by 12288: a first block at 0x100000000 is followed by one
        // at 0x100003000. The counter only grows, so the address of a freed block is not given to
        // a later one, and it stays page-aligned, which handles depend on.
        nextPhys += rounded + 4096;  // a gap keeps neighbouring blocks apart
        byPhys[b.phys] = b;
        byVirt[reinterpret_cast<uintptr_t>(p)] = b.phys;
        *phys = b.phys;
        *virt = p;
        return 0;
    }
    int32_t freeBlock(uint64_t phys, const void* virt) {
        std::lock_guard<std::mutex> g(mutex);
        auto it = byPhys.find(phys);
        // Both addresses must be the block's exact start. Pool blocks are refused because their
        // pool still lists them, and destroying the pool looks each one up without checking that
        // it exists.
        if (it == byPhys.end() || it->second.virt != virt ||
            it->second.pool != OT_VB_INVALID_POOL_ID)
            return OT_ERR_SYS_NOT_FOUND;
        byVirt.erase(reinterpret_cast<uintptr_t>(it->second.virt));
        std::free(it->second.virt);
        byPhys.erase(it);
        return 0;
    }
};

// The object is never destroyed, so calls made during static destruction still find a working
// mutex and tables.
MediaMemory& mem() {
    static MediaMemory* m = new MediaMemory;  // lives to the end of the process
    return *m;
}

}  // namespace

extern "C" {

int32_t ss_mpi_sys_get_version(ot_mpp_version* version) {
    if (!version) return OT_ERR_SYS_NULL_PTR;
    std::snprintf(version->version, sizeof(version->version), "KV_SOC_STANDIN_V1.0.0");
    return 0;
}

int32_t ss_mpi_sys_mmz_alloc(uint64_t* phys_addr, void** virt_addr, const char* mmb, const char*,
                             uint32_t len) {
    return mem().alloc(phys_addr, virt_addr, mmb, len, false, OT_VB_INVALID_POOL_ID);
}

int32_t ss_mpi_sys_mmz_alloc_cached(uint64_t* phys_addr, void** virt_addr, const char* mmb,
                                    const char*, uint32_t len) {
    return mem().alloc(phys_addr, virt_addr, mmb, len, true, OT_VB_INVALID_POOL_ID);
}

int32_t ss_mpi_sys_mmz_free(uint64_t phys_addr, void* virt_addr) {
    return mem().freeBlock(phys_addr, virt_addr);
}

int32_t ss_mpi_sys_flush_cache(uint64_t phys_addr, void* virt_addr, uint32_t size) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    if (size == 0) return OT_ERR_SYS_ILLEGAL_PARAM;
    Block* b = m.findPhys(phys_addr, size);
    if (!b) return OT_ERR_SYS_ILLEGAL_PARAM;
    // A null virtual address skips the match and only the physical range is checked. The counter
    // below rises only for calls that pass the checks.
    if (virt_addr && static_cast<uint8_t*>(virt_addr) != b->virt + (phys_addr - b->phys))
        return OT_ERR_SYS_ILLEGAL_PARAM;
    m.flushes++;
    return 0;
}

int32_t ss_mpi_sys_get_virt_mem_info(const void* virt_addr, ot_sys_virt_mem_info* info) {
    if (!virt_addr || !info) return OT_ERR_SYS_NULL_PTR;
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    // Recorded before the lookup, so an address that belongs to no block is remembered too.
    m.lastVirtQuery = virt_addr;
    Block* b = m.findVirt(virt_addr);
    if (!b) return OT_ERR_SYS_NOT_FOUND;
    info->phys_addr = b->phys + (static_cast<const uint8_t*>(virt_addr) - b->virt);
    info->is_cached = b->cached ? 1 : 0;
    return 0;
}

void* ss_mpi_sys_mmap(uint64_t phys_addr, uint32_t size) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    Block* b = size ? m.findPhys(phys_addr, size) : nullptr;
    if (!b) return nullptr;
    // Mappings are counted per block, not per range; the pointer returned is plain block memory at
    // the same offset.
    b->maps++;
    return b->virt + (phys_addr - b->phys);
}

// Gives the same pointer as the plain mapping and leaves the block's cached flag as allocated.
void* ss_mpi_sys_mmap_cached(uint64_t phys_addr, uint32_t size) {
    return ss_mpi_sys_mmap(phys_addr, size);
}

int32_t ss_mpi_sys_munmap(const void* virt_addr, uint32_t size) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    if (!virt_addr) return OT_ERR_SYS_NULL_PTR;
    Block* b = m.findVirt(virt_addr);
    // Needs an outstanding mapping and a range that ends inside the block. Any address in the
    // block will do, since only the block's count goes down.
    if (!b || b->maps == 0 ||
        static_cast<const uint8_t*>(virt_addr) - b->virt + uint64_t(size) > b->size)
        return OT_ERR_SYS_ILLEGAL_PARAM;
    b->maps--;
    return 0;
}

ot_vb_pool ss_mpi_vb_create_pool(uint32_t blk_size, uint32_t blk_cnt) {
    if (blk_size == 0 || blk_cnt == 0) return OT_VB_INVALID_POOL_ID;
    auto& m = mem();
    ot_vb_pool id;
    {
        // The lock covers only the registration of the pool, because alloc below takes the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> g(m.mutex);
        id = m.nextPool++;
        m.pools[id].blkSize = blk_size;
    }
    for (uint32_t i = 0; i < blk_cnt; i++) {
        uint64_t phys;
        void* virt;
        if (m.alloc(&phys, &virt, "vb_pool", blk_size, true, id) != 0) {
            // Blocks made so far are already listed in the pool, so destroying it frees them. If
            // the third of four allocations fails, the first two are released and the id is not
            // reused.
            ss_mpi_vb_destroy_pool(id);
            return OT_VB_INVALID_POOL_ID;
        }
        std::lock_guard<std::mutex> g(m.mutex);
        m.pools[id].blocks[phys] = false;
    }
    return id;
}

int32_t ss_mpi_vb_destroy_pool(ot_vb_pool pool) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    auto it = m.pools.find(pool);
    if (it == m.pools.end()) return OT_ERR_SYS_NOT_FOUND;
    // Frees taken blocks as well as idle ones, so their handles and addresses stop resolving.
    for (auto& [phys, taken] : it->second.blocks) {
        (void)taken;
        auto b = m.byPhys.find(phys);
        m.byVirt.erase(reinterpret_cast<uintptr_t>(b->second.virt));
        std::free(b->second.virt);
        m.byPhys.erase(b);
    }
    m.pools.erase(it);
    return 0;
}

// A block handle is its index in the stand-in's physical range, in pages.
static ot_vb_blk handleOf(uint64_t phys) {
    // Starts are page-aligned, so the shift loses nothing and physOf reverses it. A block at
    // 0x100003000 has handle 3.
    return static_cast<ot_vb_blk>((phys - 0x100000000ull) >> 12);
}
static uint64_t physOf(ot_vb_blk blk) {
    return 0x100000000ull + (uint64_t(blk) << 12);
}

ot_vb_blk ss_mpi_vb_get_blk(ot_vb_pool pool, uint64_t blk_size, const char*) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    auto it = m.pools.find(pool);
    // A request smaller than the pool's block size still gets a full block; a larger one fails.
    if (it == m.pools.end() || blk_size > it->second.blkSize) return OT_VB_INVALID_HANDLE;
    // The map is ordered by address, so the lowest free block is taken first.
    for (auto& [phys, taken] : it->second.blocks) {
        if (!taken) {
            taken = true;
            return handleOf(phys);
        }
    }
    return OT_VB_INVALID_HANDLE;
}

int32_t ss_mpi_vb_release_blk(ot_vb_blk blk) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    // Only a block's first page is a key. For a two-page block with handle 3, handle 4 finds
    // nothing.
    auto b = m.byPhys.find(physOf(blk));
    if (blk == OT_VB_INVALID_HANDLE || b == m.byPhys.end() ||
        b->second.pool == OT_VB_INVALID_POOL_ID)
        return OT_ERR_SYS_NOT_FOUND;
    m.pools[b->second.pool].blocks[b->first] = false;
    return 0;
}

uint64_t ss_mpi_vb_handle_to_phys_addr(ot_vb_blk blk) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    auto b = m.byPhys.find(physOf(blk));
    // Zero can signal failure because media addresses start at 4 GiB.
    return (blk != OT_VB_INVALID_HANDLE && b != m.byPhys.end() &&
            b->second.pool != OT_VB_INVALID_POOL_ID)
               ? b->first
               : 0;
}

ot_vb_blk ss_mpi_vb_phys_addr_to_handle(uint64_t phys_addr) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    // Any address inside the block works, and the handle returned is that of its start.
    Block* b = m.findPhys(phys_addr, 1);
    if (!b || b->pool == OT_VB_INVALID_POOL_ID) return OT_VB_INVALID_HANDLE;
    return handleOf(b->phys);
}

ot_vb_pool ss_mpi_vb_handle_to_pool_id(ot_vb_blk blk) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    auto b = m.byPhys.find(physOf(blk));
    if (blk == OT_VB_INVALID_HANDLE || b == m.byPhys.end()) return OT_VB_INVALID_POOL_ID;
    // Blocks allocated outside a pool already carry the invalid pool id, so they need no separate
    // test.
    return b->second.pool;
}

void* kv_soc_phys_to_virt(uint64_t phys_addr, uint64_t size) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    // A size of zero is looked up as one byte, so the address itself must still lie inside a
    // block.
    Block* b = m.findPhys(phys_addr, size ? size : 1);
    return b ? b->virt + (phys_addr - b->phys) : nullptr;
}

uint32_t kv_soc_live_blocks(void) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    // Pool blocks count from the creation of their pool, whether taken or not.
    return static_cast<uint32_t>(m.byPhys.size());
}

uint32_t kv_soc_flush_count(void) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    return m.flushes;
}

const void* kv_soc_last_virt_query(void) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    return m.lastVirtQuery;
}

const char* kv_soc_block_name(uint64_t phys_addr) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    Block* b = m.findPhys(phys_addr, 1);
    // The text belongs to the block record and dies with it.
    return b ? b->name.c_str() : nullptr;
}

void kv_soc_fail_next_allocs(uint32_t count) {
    auto& m = mem();
    std::lock_guard<std::mutex> g(m.mutex);
    // Replaces any remaining count instead of adding to it. Pool blocks use it up too: with a
    // count of 2, creating a pool fails on its first block and leaves one failure pending.
    m.failAllocs = count;
}

}  // extern "C"
