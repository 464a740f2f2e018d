/*
 * Drives PlatSyncBuffer through hand-overs of one byte range between the CPU and the hardware
 * engines, and compares its public fields, the bytes and the flush and block counters with what is
 * expected. read and write announce CPU access, read_hw and write_hw engine access; each may
 * allocate, copy or flush first, so a test calls them before it touches the bytes. In these tests
 * sync_state is 0 when nothing is pending, 1 when the CPU's memory is newer, 2 when the CPU wrote
 * through the mapping, and 3 when the engines' side is newer. No real engine runs: writes through
 * mapping stand for its output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/soc/ss_mpi_sys.h"
#include "plugins/common/data/PlatSyncBuffer.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// Builds a buffer through the factory and takes ownership of it. The downcast is unchecked, so the
// factory must really return a PlatSyncBuffer for the flags that remain; bit 0x04 is cleared
// whatever the caller passes. The other bits reach the factory unchanged, for example 0x21 stays
// 0x21.
std::unique_ptr<PlatSyncBuffer> platBuffer(uint64_t size, void* ptr, void* hw, uint32_t flags) {
    SyncBuffer* b = create_sync_buffer(size, ptr, hw, flags & ~0x04u);
    return std::unique_ptr<PlatSyncBuffer>(static_cast<PlatSyncBuffer*>(b));
}

// A media block that belongs to the test, not to the buffer. Declare it before the buffers that
// use it: locals are destroyed in reverse order, so those buffers let go of their mappings while
// the block still exists.
struct MmzBlock {
    explicit MmzBlock(uint32_t size) : size(size) {
        // The default initialisers of phys and virt have run by the time the body starts, so the
        // two addresses stored here are not reset afterwards.
        ZV_SDK_memAlloc(&phys, &virt, size, 1, "test");
    }
    ~MmzBlock() { ZV_SDK_memFree(phys, virt); }
    uint64_t phys = 0;
    void* virt = nullptr;
    uint32_t size;
};

}  // namespace

TEST(PlatSyncBuffer_Own, oneMediaBlockServesBothViewsWithoutCopies) {
    auto b = platBuffer(256, nullptr, nullptr, 0);
    // m_type 0 means that the CPU view and the hardware view are the same memory, so a hand-over
    // needs cache care but no copy; 1 means separate CPU memory, which has to be copied.
    EXPECT_EQ(b->m_type, 0u);
    EXPECT_EQ(b->read_hw(), 0);
    // read_hw allocated the block, as no address was given at creation. The value 1 marks a block
    // that the buffer owns and has to free.
    ASSERT_EQ(b->m_ptr_hw_alloc, 1u);
    EXPECT_EQ(b->m_ptr, static_cast<void*>(b->mapping)) << "the CPU view is the cached mapping";
    uint64_t phys = 0;
    int32_t cached = 0;
    // Translates the CPU address back to a physical one. If it matches m_ptr_hw, both views are
    // proved to lie on one block, which comparing pointers alone could not show.
    ASSERT_EQ(ZV_SDK_memGetVirtInfo(b->m_ptr, &phys, &cached), 0);
    EXPECT_EQ(phys, b->m_ptr_hw);
    // write() makes the CPU side pending (state 1). Without it the read_hw below would find
    // nothing to hand over and would not flush.
    b->write();
    std::memset(b->m_ptr, 5, 256);
    b->read_hw();
    EXPECT_EQ(b->sync_state, 0u);
    EXPECT_EQ(b->cache_dirty, 0u) << "the window was flushed for the engines";
    b->write_hw();
    EXPECT_EQ(b->sync_state, 3u);
    b->read();
    EXPECT_EQ(b->sync_state, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(b->m_ptr)[255], 5);
}

TEST(PlatSyncBuffer_Caller, ordinaryMemoryIsCopiedIntoAndOutOfMediaMemory) {
    std::vector<uint8_t> cpu(128, 0);
    for (int i = 0; i < 128; ++i) cpu[i] = static_cast<uint8_t>(i);
    // 0x21 contains bit 0x01, which vouches for the CPU data, so the buffer starts in state 1 and
    // the first read_hw has something to copy.
    auto b = platBuffer(128, cpu.data(), nullptr, 0x21);
    EXPECT_EQ(b->m_type, 1u) << "ordinary memory is not media memory";
    EXPECT_EQ(b->sync_state, 1u);
    b->read_hw();
    ASSERT_NE(b->mapping, nullptr);
    EXPECT_EQ(b->mapping[77], 77) << "the window went into the own media block";
    b->write_hw();
    // Plays the engine: the mapping is overwritten after write_hw has set state 3, so the
    // following read must copy 0xEE over the caller's old bytes.
    std::memset(b->mapping, 0xEE, 128);
    b->read();
    EXPECT_EQ(cpu[0], 0xEE) << "and came back after the engine wrote";
    // Destroying the buffer frees its own media block, while the vector remains the caller's;
    // cpu[1] would be 1 if the earlier copy had not reached it.
    b.reset();
    EXPECT_EQ(cpu[1], 0xEE) << "the caller memory stays";
}

TEST(PlatSyncBuffer_Caller, mediaBlocksOfTheCallerAreRecognised) {
    MmzBlock block(512);
    ASSERT_NE(block.virt, nullptr);
    // Only the CPU address is given, so the buffer looks up the physical one itself. The value 3
    // in m_ptr_hw_alloc records a caller's media address: there is nothing to free or unmap, but a
    // later swap must supply media memory again.
    auto b = platBuffer(512, block.virt, nullptr, 0x20);
    EXPECT_EQ(b->m_type, 0u);
    EXPECT_EQ(b->m_ptr_hw_alloc, 3u);
    EXPECT_EQ(b->m_ptr_hw, block.phys);
    // With both addresses of one block supplied there is nothing to look up, map or release, hence
    // the 0 in m_ptr_hw_alloc.
    auto both = platBuffer(512, block.virt, reinterpret_cast<void*>(block.phys), 0x21);
    EXPECT_EQ(both->m_type, 0u);
    EXPECT_EQ(both->m_ptr_hw_alloc, 0u);
    auto hwOnly = platBuffer(256, nullptr, reinterpret_cast<void*>(block.phys), 0x22);
    EXPECT_EQ(hwOnly->m_ptr_hw_alloc, 2u)
        << "a mapping of the caller's block, unmapped at destruction";
    EXPECT_EQ(hwOnly->sync_state, 3u);
    EXPECT_NE(hwOnly->m_ptr, nullptr);

    LogCapture log;
    uint8_t other[16];
    // The array lies on the stack and has no physical address, so the pair cannot be two views of
    // one block and the swap is refused.
    EXPECT_EQ(both->replace_ptrs(other, reinterpret_cast<void*>(block.phys)), -1);
    EXPECT_TRUE(log.has("Physical address is diffrent(or not exists)."));
}

TEST(PlatSyncBuffer_Caller, theFlagsCountOnlyForTheViewsGiven) {
    // CPU data needs a CPU pointer; hardware data needs a block of the caller's that the buffer
    // maps (only the hardware address, or both addresses of separate memory).
    MmzBlock block(256);
    ASSERT_NE(block.virt, nullptr);
    std::vector<uint8_t> ordinary(256), other(256);
    void* phys = reinterpret_cast<void*>(block.phys);
    // The expected state is compared with last_side as well: right after creation the side used
    // last is the side the flags vouch for, or 0 if they count for nothing.
    struct Case {
        const char* what;
        void* ptr;
        void* hw;
        uint32_t flags;
        uint32_t type, state;
    } cases[] = {
        {"neither, CPU valid", nullptr, nullptr, 0x01, 0, 0},
        {"neither, hardware valid", nullptr, nullptr, 0x02, 0, 0},
        {"media block by its CPU address, CPU valid", block.virt, nullptr, 0x01, 0, 1},
        {"media block by its CPU address, hardware valid", block.virt, nullptr, 0x02, 0, 0},
        {"ordinary memory, CPU valid", ordinary.data(), nullptr, 0x01, 1, 1},
        {"ordinary memory, hardware valid", ordinary.data(), nullptr, 0x02, 1, 0},
        {"both addresses of one block, CPU valid", block.virt, phys, 0x01, 0, 1},
        {"both addresses of one block, hardware valid", block.virt, phys, 0x02, 0, 0},
        {"separate memory and a block, CPU valid", other.data(), phys, 0x01, 1, 1},
        {"separate memory and a block, hardware valid", other.data(), phys, 0x02, 1, 3},
        {"separate memory and a block, nothing valid", other.data(), phys, 0x00, 1, 0},
        {"hardware address only, CPU valid", nullptr, phys, 0x01, 0, 0},
        {"hardware address only, hardware valid", nullptr, phys, 0x02, 0, 3},
    };
    for (const Case& c : cases) {
        // The buffer dies at the end of each pass, so a mapping of the shared block made for one
        // case is gone before the next case maps it again.
        auto b = platBuffer(256, c.ptr, c.hw, c.flags);
        EXPECT_EQ(b->m_type, c.type) << c.what;
        EXPECT_EQ(b->sync_state, c.state) << c.what;
        EXPECT_EQ(b->last_side, c.state) << c.what;
    }
}

TEST(PlatSyncBuffer_Caller, anAddressThatCannotBeMappedLeavesAnEmptyBuffer) {
    // No media block lives at this physical address, so neither form of caller memory maps.
    void* nowhere = reinterpret_cast<void*>(uintptr_t{0x40});
    std::vector<uint8_t> ordinary(256, 7);
    // The two forms fail in different calls, and the log text tells them apart: with a separate
    // CPU pointer the block is mapped by ZV_SDK_memMap, with the hardware address alone by
    // HI_MPI_SYS_MmapCache.
    struct Case {
        void* ptr;
        const char* text;
    } cases[] = {{ordinary.data(), "ZV_SDK_memMap failed"},
                 {nullptr, "HI_MPI_SYS_MmapCache failed"}};
    for (const Case& c : cases) {
        LogCapture log;
        // Flag 0x02 would give state 3 if the mapping succeeded, and the separate pointer would
        // give type 1. The zeros below therefore show that a failed creation keeps neither the
        // pointers nor the state.
        auto b = platBuffer(256, c.ptr, nowhere, 0x02);
        EXPECT_TRUE(log.has(c.text)) << c.text;
        EXPECT_EQ(b->size, 0u) << c.text;
        EXPECT_EQ(b->m_type, 0u) << c.text;
        EXPECT_EQ(b->sync_state, 0u) << c.text;
        EXPECT_EQ(b->last_side, 0u) << c.text;
        EXPECT_EQ(b->m_ptr, nullptr) << c.text;
        EXPECT_EQ(b->m_ptr_hw, 0u) << c.text;
        EXPECT_EQ(b->window_length, 0u) << c.text;
        EXPECT_EQ(b->mapping, nullptr) << c.text;
    }
    EXPECT_EQ(ordinary[0], 7);
}

TEST(PlatSyncBuffer_Swap, resizingDropsTheOwnBlockAndSwappingGivesBackTheOldMapping) {
    auto own = platBuffer(256, nullptr, nullptr, 0);
    ASSERT_EQ(own->read_hw(), 0);
    ASSERT_EQ(own->m_ptr_hw_alloc, 1u);
    // Counted after read_hw, so the number includes the buffer's own block. The later checks for
    // blocks - 1 and blocks then show the block being freed and a new one allocated.
    const uint32_t blocks = kv_soc_live_blocks();
    EXPECT_EQ(own->re_create(256, nullptr, nullptr), 0);
    EXPECT_NE(own->m_ptr, nullptr) << "the same size keeps the block";
    EXPECT_EQ(kv_soc_live_blocks(), blocks);
    // A new size frees the old block at once but allocates nothing yet. The replacement appears
    // with the next access, here write(), which is why the pointers must be null in between.
    EXPECT_EQ(own->re_create(512, nullptr, nullptr), 0);
    EXPECT_EQ(own->m_ptr, nullptr) << "no view is left on the freed block";
    EXPECT_EQ(own->m_ptr_hw, 0u);
    EXPECT_EQ(own->mapping, nullptr);
    EXPECT_EQ(own->m_ptr_hw_alloc, 0u) << "nothing is left to free";
    EXPECT_EQ(own->window_length, 512u);
    EXPECT_EQ(kv_soc_live_blocks(), blocks - 1);
    own->write();
    ASSERT_NE(own->m_ptr, nullptr);
    EXPECT_EQ(kv_soc_live_blocks(), blocks);
    // Fills all 512 bytes, 256 more than the first block held, so the new block must really have
    // the new size.
    std::memset(own->m_ptr, 1, 512);

    // Separate CPU memory over a caller block: a swap maps the new block and unmaps the old one.
    MmzBlock first(256), second(256);
    std::vector<uint8_t> cpu(256), cpu2(256);
    auto sep = platBuffer(256, cpu.data(), reinterpret_cast<void*>(first.phys), 0);
    ASSERT_EQ(sep->m_type, 1u);
    ASSERT_EQ(sep->m_ptr_hw_alloc, 2u);
    // Kept only as an address. After the swap it no longer points at a live mapping and must not
    // be read; it is passed to ZV_SDK_memUnMap to see that call fail.
    uint8_t* oldMapping = sep->mapping;
    EXPECT_EQ(sep->replace_ptrs(cpu2.data(), reinterpret_cast<void*>(second.phys)), 0);
    EXPECT_EQ(sep->m_ptr_hw, second.phys);
    // Relies on the mapping of a block having the same CPU address as the block got when it was
    // allocated.
    EXPECT_EQ(sep->mapping, static_cast<uint8_t*>(second.virt));
    EXPECT_NE(ZV_SDK_memUnMap(oldMapping, 256), 0) << "the first block is no longer mapped";
}

TEST(PlatSyncBuffer_Cache, edgeLinesSharedWithOtherMemoryAreFlushedBeforeTheCpuReads) {
    // A caller block of 200 bytes that starts `at` bytes into a cache line (8: it also ends inside
    // one; 0: it starts on a line; 56: it ends on a line).
    MmzBlock block(512);
    ASSERT_NE(block.virt, nullptr);
    // The block must start on a 64-byte line, otherwise `at` would not be the offset within a
    // cache line and the expected counts would not hold.
    ASSERT_EQ(block.phys % 64, 0u);
    struct Case {
        uint32_t flags;
        uint64_t at, start, length;
        uint32_t flushes;
    } cases[] = {
        {0x40, 8, 0, 200, 2},   // both edge lines reach outside the buffer
        {0x40, 8, 16, 32, 1},   // only the first line does
        {0x40, 8, 120, 80, 1},  // only the last line does
        {0x40, 8, 56, 64, 0},   // neither edge line leaves the buffer
        {0x40, 8, 120, 65, 1},  // the window ends one byte into a line beyond the buffer
        {0x00, 8, 0, 200, 0},   // no edge care asked for
        {0x40, 8, 16, 0, 0},    // empty window
        {0x40, 0, 16, 32, 0},   // the first line begins with the buffer
        {0x40, 56, 0, 200, 1},  // the last line ends with the buffer: only the first is flushed
    };
    for (const Case& c : cases) {
        // Both addresses are moved by the same offset, so they still name one block and the buffer
        // is created with type 0 and nothing to release.
        auto b = platBuffer(200, static_cast<uint8_t*>(block.virt) + c.at,
                            reinterpret_cast<void*>(block.phys + c.at), c.flags);
        ASSERT_EQ(b->m_type, 0u);
        ASSERT_EQ(b->m_ptr_hw_alloc, 0u);
        b->write_hw();
        b->set_window(c.start, c.length);
        // Taken after write_hw, because that call may flush a dirty cache itself and would
        // otherwise be counted as edge care.
        uint32_t before = kv_soc_flush_count();
        b->read();
        EXPECT_EQ(kv_soc_flush_count() - before, c.flushes)
            << "flags " << c.flags << " at " << c.at << " window " << c.start << "+" << c.length;
        EXPECT_EQ(b->sync_state, 0u);
    }
}

TEST(PlatSyncBuffer_Cache, onlyAPendingCpuSideOrDirtyCacheIsFlushedForTheEngines) {
    auto b = platBuffer(128, nullptr, nullptr, 0);
    // Allocates the own block without announcing any access: the state stays 0 while the cache
    // counts as dirty, which separates the two reasons for a flush.
    b->alloc_ptr();
    ASSERT_EQ(b->cache_dirty, 1u);
    uint32_t before = kv_soc_flush_count();
    b->read_hw();
    EXPECT_EQ(kv_soc_flush_count(), before) << "nothing pending: read_hw does not flush";
    EXPECT_EQ(b->cache_dirty, 1u);
    b->write_hw();
    EXPECT_EQ(kv_soc_flush_count(), before + 1) << "a dirty cache is flushed before engines write";
    EXPECT_EQ(b->cache_dirty, 0u);
    // A CPU read touches the cache lines again: the next engine write flushes once more.
    b->read();
    EXPECT_EQ(b->cache_dirty, 1u);
    b->write_hw();
    EXPECT_EQ(kv_soc_flush_count(), before + 2);

    // Separate memory written through the mapping: read_hw flushes without copying.
    std::vector<uint8_t> cpu(128, 3);
    auto sep = platBuffer(128, cpu.data(), nullptr, 0x01);
    sep->read_hw();
    sep->write_hw();
    // The engines' side is current after write_hw, so the write pointer is the mapping and not the
    // vector. State 2 records this, so that the next read_hw flushes the mapping rather than
    // copying the vector's old bytes over it.
    auto* map = static_cast<uint8_t*>(sep->current_ptr_for_write());
    EXPECT_EQ(map, sep->mapping);
    EXPECT_EQ(sep->sync_state, 2u);
    EXPECT_EQ(sep->cache_dirty, 1u) << "the CPU writes through the mapping's cache";
    map[0] = 77;
    before = kv_soc_flush_count();
    sep->read_hw();
    EXPECT_EQ(kv_soc_flush_count(), before + 1);
    EXPECT_EQ(cpu[0], 3) << "no copy to the CPU memory";
    EXPECT_EQ(sep->mapping[0], 77);
}

TEST(PlatSyncBuffer_Caller, hardwareDataWithoutAHardwareViewLeavesTheCpuMemoryAlone) {
    // Ordinary memory marked as hardware-valid has no mapping to copy from: reading keeps the
    // caller's bytes instead of filling them from a fresh block.
    std::vector<uint8_t> cpu(64, 9);
    auto b = platBuffer(64, cpu.data(), nullptr, 0x02);
    ASSERT_EQ(b->m_type, 1u);
    ASSERT_EQ(b->sync_state, 0u) << "nothing is pending without a hardware view";
    b->read();
    EXPECT_EQ(b->sync_state, 0u);
    // Still null: read() did not allocate a block either, since there was nothing to fetch from
    // one.
    EXPECT_EQ(b->mapping, nullptr);
    EXPECT_EQ(cpu[0], 9);
}

TEST(PlatSyncBuffer_Matrix, imagePlanesLiveInMediaMemory) {
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 4, 16, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0), 0);
    ZVOP_Matrix_Write(m);
    auto* cpu = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, 0, 0));
    ASSERT_NE(cpu, nullptr);
    cpu[3] = 42;
    ZVOP_Matrix_Read_HW(m);
    uint64_t phys = 0;
    int32_t cached = 0;
    // The physical address is derived from the CPU pointer and then compared with the one that the
    // matrix gives out for the same element. Equality means that the value written at cpu[3] needs
    // no copy to be visible to the engines.
    ASSERT_EQ(ZV_SDK_memGetVirtInfo(cpu, &phys, &cached), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ZVOP_Matrix_Ptr_HW(m, 0, 0)), phys);
    ZVOP_Matrix_Destroy(m);
}

TEST(PlatSyncBuffer_Caller, separateMemoryTravelsBothWaysThroughTheMapping) {
    std::vector<uint8_t> cpu(128, 1);
    auto b = platBuffer(128, cpu.data(), nullptr, 0x01);
    ASSERT_EQ(b->m_type, 1u);
    b->read_hw();
    ASSERT_NE(b->mapping, nullptr);
    // The CPU writes its own memory while the engines' side is current: write_hw copies first.
    b->write();
    cpu[5] = 42;
    // read() later copies the window back from the mapping, so a CPU byte that the engines leave
    // alone must be in the mapping before they start. Without this copy the 42 would be replaced
    // by the old 1.
    b->write_hw();
    EXPECT_EQ(b->mapping[5], 42) << "the CPU's window reached the media block";
    EXPECT_EQ(b->sync_state, 3u);
    // Reading after the engines wrote hands out the mapping itself.
    b->mapping[6] = 43;
    EXPECT_EQ(b->current_ptr_for_read(), static_cast<void*>(b->mapping));
    EXPECT_EQ(b->last_side, 2u);
    EXPECT_EQ(b->cache_dirty, 1u);
    EXPECT_EQ(cpu[6], 1) << "handing out the mapping copies nothing";
    b->read();
    EXPECT_EQ(b->current_ptr_for_read(), static_cast<void*>(cpu.data()));
    EXPECT_EQ(cpu[6], 43);
}

TEST(PlatSyncBuffer_View, viewsTakeTheStateAndTheMappingAtTheirOffset) {
    auto b = platBuffer(256, nullptr, nullptr, 0);
    // Allocates the block and sets state 3 first, so that the view has a mapping and a state to
    // take over.
    b->write_hw();
    ASSERT_NE(b->mapping, nullptr);
    SyncBuffer* raw = nullptr;
    // A null raw pointer makes create_view build a new buffer, which the caller then owns. Its
    // mapping points into the parent's block, so the view has to be destroyed before the parent,
    // as the order of declaration ensures here.
    ASSERT_EQ(b->create_view(&raw, 16, 64), 0);
    std::unique_ptr<PlatSyncBuffer> view(static_cast<PlatSyncBuffer*>(raw));
    EXPECT_EQ(view->mapping, b->mapping + 16);
    EXPECT_EQ(view->size, 64u);
    // 0x40 is the flag that asks for edge care: a view can share its first and last cache line
    // with the rest of the parent's block.
    EXPECT_EQ(view->flags, 0x40u);
    EXPECT_EQ(view->sync_state, 3u);
    EXPECT_EQ(view->last_side, 3u);
    EXPECT_EQ(view->cache_dirty, b->cache_dirty);
    EXPECT_EQ(view->m_ptr_hw_alloc, 0u) << "a view owns nothing";
    // Resetting an existing view moves it to the new offset.
    ASSERT_EQ(b->create_view(&raw, 32, 16), 0);
    EXPECT_EQ(view->mapping, b->mapping + 32);
    EXPECT_EQ(view->window_length, 16u);

    // A mapping is shared only with a buffer that has none.
    auto bare = platBuffer(16, nullptr, nullptr, 0);
    EXPECT_EQ(b->share_mapping(bare.get(), 8), 0);
    EXPECT_EQ(bare->mapping, b->mapping + 8);
    // Offset 64 would move the mapping if it were taken over; the view keeps the 32 it got from
    // create_view.
    EXPECT_EQ(b->share_mapping(view.get(), 64), 0);
    EXPECT_EQ(view->mapping, b->mapping + 32) << "an existing mapping stays";

    // Mode 0 gives this buffer's state away, any other mode takes the other's.
    bare->sync_state = 1;
    bare->last_side = 1;
    bare->cache_dirty = 0;
    EXPECT_EQ(b->exchange_sync_state(bare.get(), 5), 0);
    EXPECT_EQ(b->sync_state, 1u);
    EXPECT_EQ(b->last_side, 1u);
    EXPECT_EQ(b->cache_dirty, 0u);
    b->write_hw();
    // Set to differ from the parent's value, so the 0 expected below can only come from the
    // exchange.
    bare->cache_dirty = 1;
    EXPECT_EQ(b->exchange_sync_state(bare.get(), 0), 0);
    EXPECT_EQ(bare->sync_state, 3u);
    EXPECT_EQ(bare->last_side, 3u);
    EXPECT_EQ(bare->cache_dirty, 0u);
}

TEST(PlatSyncBuffer_Swap, callerMemoryIsSwappedOnlyForItsOwnKind) {
    MmzBlock first(256), second(256);
    ASSERT_NE(first.virt, nullptr);
    ASSERT_NE(second.virt, nullptr);
    void* firstHw = reinterpret_cast<void*>(first.phys);
    void* secondHw = reinterpret_cast<void*>(second.phys);

    // Both addresses of one block: the new pair must be one block too.
    auto both = platBuffer(256, first.virt, firstHw, 0);
    {
        LogCapture log;
        // Both addresses are valid media addresses but belong to different blocks, so accepting
        // them would leave the CPU and the engines on different memory.
        EXPECT_EQ(both->replace_ptrs(second.virt, firstHw), -1);
        EXPECT_TRUE(log.has("Physical address is diffrent(or not exists)."));
        EXPECT_EQ(both->m_ptr, first.virt) << "a refusal changes nothing";
        EXPECT_EQ(both->m_ptr_hw, first.phys);
    }
    EXPECT_EQ(both->replace_ptrs(second.virt, secondHw), 0);
    EXPECT_EQ(both->m_ptr, second.virt);
    EXPECT_EQ(both->m_ptr_hw, second.phys);
    EXPECT_EQ(both->mapping, static_cast<uint8_t*>(second.virt));

    // Only the hardware address: the CPU view follows the new mapping.
    auto hwOnly = platBuffer(256, nullptr, firstHw, 0x02);
    ASSERT_EQ(hwOnly->m_ptr_hw_alloc, 2u);
    uint8_t* firstMapping = hwOnly->mapping;
    // The mapping of the first block belongs to the buffer and has to be released in the swap; the
    // block itself stays the caller's.
    EXPECT_EQ(hwOnly->replace_ptrs(nullptr, secondHw), 0);
    EXPECT_NE(ZV_SDK_memUnMap(firstMapping, 256), 0) << "the first block is no longer mapped";
    EXPECT_EQ(hwOnly->m_ptr_hw, second.phys);
    EXPECT_EQ(hwOnly->m_ptr, static_cast<void*>(hwOnly->mapping));
    EXPECT_EQ(hwOnly->mapping, static_cast<uint8_t*>(second.virt));
    EXPECT_EQ(hwOnly->sync_state, 3u) << "the state restarts from the flags";

    // Separate CPU memory over an own block: the CPU memory is swapped, the block stays.
    std::vector<uint8_t> cpu(256), cpu2(256);
    auto sep = platBuffer(256, cpu.data(), nullptr, 0);
    sep->read_hw();
    ASSERT_EQ(sep->m_ptr_hw_alloc, 1u);
    uint8_t* own = sep->mapping;
    // Only the CPU side is replaced. The own block still fits, as the size is unchanged, so the
    // mapping pointer must stay the same.
    EXPECT_EQ(sep->replace_ptrs(cpu2.data(), nullptr), 0);
    EXPECT_EQ(sep->m_ptr, static_cast<void*>(cpu2.data()));
    EXPECT_EQ(sep->mapping, own);
    {
        LogCapture log;
        EXPECT_EQ(sep->replace_ptrs(nullptr, secondHw), -1) << "no hardware address for own memory";
        EXPECT_TRUE(log.has("ptr_hw = "));
    }
}

TEST(PlatSyncBuffer_Cache, aCacheCleanAtCreationIsNotFlushedBeforeTheEnginesWrite) {
    struct Case {
        uint32_t flags;
        // `dirty` serves twice: it is the expected cache_dirty after allocation and also the
        // expected number of flushes in write_hw, since a dirty cache costs exactly one.
        uint32_t dirty;
    } cases[] = {{0x00, 1}, {0x08, 0}};
    for (const Case& c : cases) {
        auto b = platBuffer(128, nullptr, nullptr, c.flags);
        ASSERT_EQ(b->alloc_ptr(), 1);
        EXPECT_EQ(b->cache_dirty, c.dirty) << c.flags;
        const uint32_t before = kv_soc_flush_count();
        b->write_hw();
        EXPECT_EQ(kv_soc_flush_count() - before, c.dirty) << c.flags;
        // A CPU read dirties the cache; a swap starts over from the flags.
        b->read();
        ASSERT_EQ(b->cache_dirty, 1u);
        ASSERT_EQ(b->re_create(128, nullptr, nullptr), 0);
        EXPECT_EQ(b->cache_dirty, c.dirty) << c.flags;
    }
}

TEST(PlatSyncBuffer_Caller, separateMemoryHandsOutTheSideThatWasLastCurrent) {
    std::vector<uint8_t> cpu(64, 4);
    auto b = platBuffer(64, cpu.data(), nullptr, 0);
    ASSERT_EQ(b->m_type, 1u);
    EXPECT_EQ(b->current_ptr_for_read(), nullptr) << "no side is current yet";
    EXPECT_EQ(b->current_ptr_for_write(), nullptr);
    // Makes the CPU side current although nothing is pending; from here on the pointer getters
    // have a side to hand out.
    b->read();
    ASSERT_EQ(b->sync_state, 0u);
    EXPECT_EQ(b->current_ptr_for_write(), static_cast<void*>(cpu.data()));
    EXPECT_EQ(b->sync_state, 1u) << "the CPU memory is now newer";
    cpu[3] = 21;
    b->read_hw();
    ASSERT_NE(b->mapping, nullptr);
    EXPECT_EQ(b->mapping[3], 21) << "the pending CPU window was copied for the engines";

    // The CPU writes its own memory after the engines wrote: the engines' result comes first.
    b->write_hw();
    b->mapping[9] = 33;
    // The engines' byte has to be fetched before the CPU memory becomes the newer side. Otherwise
    // the next copy to the mapping would overwrite the 33 with the vector's old 4.
    b->write();
    EXPECT_EQ(cpu[9], 33);
    EXPECT_EQ(b->sync_state, 1u);

    // Written through the mapping while the engines' side was current: a read copies it back.
    b->write_hw();
    auto* map = static_cast<uint8_t*>(b->current_ptr_for_write());
    ASSERT_EQ(map, b->mapping);
    ASSERT_EQ(b->sync_state, 2u);
    map[11] = 55;
    b->read();
    EXPECT_EQ(cpu[11], 55);
    EXPECT_EQ(b->sync_state, 0u);
}

TEST(PlatSyncBuffer_Cache, aDiscardedCpuSideIsNotFlushed) {
    auto b = platBuffer(64, nullptr, nullptr, 0x08);
    b->write();
    ASSERT_EQ(b->sync_state, 1u);
    // Drops the pending CPU side without a flush or a copy. What read_hw then finds is state 0,
    // and with nothing pending it does not flush.
    EXPECT_EQ(b->discard(), 0);
    EXPECT_EQ(b->sync_state, 0u);
    const uint32_t before = kv_soc_flush_count();
    b->read_hw();
    EXPECT_EQ(kv_soc_flush_count(), before);
}

TEST(PlatSyncBuffer_View, anExistingBufferMadeAViewOwnsNothingOfItsOwn) {
    auto b = platBuffer(256, nullptr, nullptr, 0);
    b->write_hw();
    MmzBlock block(128);
    ASSERT_NE(block.virt, nullptr);
    // Starts with its own media address and state 1, so the nulls and the state 3 checked below
    // must come from create_view and not from creation.
    auto target = platBuffer(128, block.virt, nullptr, 0x01);
    ASSERT_EQ(target->m_ptr_hw_alloc, 3u);
    SyncBuffer* raw = target.get();
    ASSERT_EQ(b->create_view(&raw, 64, 32), 0);
    EXPECT_EQ(raw, target.get());
    EXPECT_EQ(target->flags, 0x40u);
    EXPECT_EQ(target->size, 32u);
    EXPECT_EQ(target->m_ptr, nullptr);
    EXPECT_EQ(target->m_ptr_hw, 0u);
    EXPECT_EQ(target->m_ptr_hw_alloc, 0u);
    // The mapping is the one pointer that the view receives: 64 bytes into the parent's block,
    // with a size of 32.
    EXPECT_EQ(target->mapping, b->mapping + 64);
    EXPECT_EQ(target->sync_state, 3u);
}

TEST(PlatSyncBuffer_Swap, aCallerMediaAddressMustStayMediaMemory) {
    MmzBlock block(128);
    ASSERT_NE(block.virt, nullptr);
    auto b = platBuffer(128, block.virt, nullptr, 0);
    ASSERT_EQ(b->m_ptr_hw_alloc, 3u);
    std::vector<uint8_t> ordinary(128);
    LogCapture log;
    // The buffer was given one address and derived the other from it. Ordinary memory has no
    // physical address to derive, so the swap is refused and both old addresses stay in place.
    EXPECT_EQ(b->replace_ptrs(ordinary.data(), nullptr), -1);
    EXPECT_TRUE(log.has("Physical address does not exists."));
    EXPECT_EQ(b->m_ptr, block.virt);
    EXPECT_EQ(b->m_ptr_hw, block.phys);
}

TEST(PlatSyncBuffer_Caller, aMappedCallerBlockIsUnmappedButNeverFreed) {
    MmzBlock block(128);
    ASSERT_NE(block.virt, nullptr);
    const uint32_t blocks = kv_soc_live_blocks();
    auto b = platBuffer(128, nullptr, reinterpret_cast<void*>(block.phys), 0x02);
    ASSERT_EQ(b->m_ptr_hw_alloc, 2u);
    uint8_t* mapping = b->mapping;
    ASSERT_NE(mapping, nullptr);
    b.reset();
    // A non-zero result means there was no such mapping left to remove, so the destructor has
    // already done it.
    EXPECT_NE(ZV_SDK_memUnMap(mapping, 128), 0) << "the buffer's mapping is gone";
    EXPECT_EQ(kv_soc_live_blocks(), blocks) << "the caller's block stays";
    uint64_t phys = 0;
    int32_t cached = 0;
    EXPECT_EQ(ZV_SDK_memGetVirtInfo(block.virt, &phys, &cached), 0);
}

TEST(PlatSyncBuffer_Caller, separateMemoryCopiesOnlyTheActiveWindowInPlace) {
    std::vector<uint8_t> cpu(128);
    for (int i = 0; i < 128; ++i) cpu[i] = static_cast<uint8_t>(i);
    auto b = platBuffer(128, cpu.data(), nullptr, 0x01);
    // Creates the block before the first hand-over, so that it can be filled with a marker. 0xAA
    // is 170 and the vector holds 0 to 127, so a copied byte cannot be mistaken for an untouched
    // one.
    ASSERT_EQ(b->alloc_ptr_hw(), 1);
    std::memset(b->mapping, 0xAA, 128);
    // Start 16 and length 32 select bytes 16 to 47. The checks at 15, 16, 47 and 48 sit on both
    // sides of each border, in both copy directions, and also show that bytes keep their offset.
    b->set_window(16, 32);
    b->read_hw();
    EXPECT_EQ(b->cache_dirty, 0u) << "the copied window was flushed";
    EXPECT_EQ(b->mapping[15], 0xAA);
    EXPECT_EQ(b->mapping[16], 16);
    EXPECT_EQ(b->mapping[47], 47);
    EXPECT_EQ(b->mapping[48], 0xAA);
    b->write_hw();
    std::memset(b->mapping, 0x55, 128);
    b->read();
    EXPECT_EQ(cpu[15], 15);
    EXPECT_EQ(cpu[16], 0x55);
    EXPECT_EQ(cpu[47], 0x55);
    EXPECT_EQ(cpu[48], 48);
    // A window of one byte is copied too.
    b->set_window(100, 1);
    b->write();
    cpu[100] = 7;
    b->read_hw();
    EXPECT_EQ(b->mapping[100], 7);
}

TEST(PlatSyncBuffer_Caller, separateMemoryWrittenThroughTheMappingComesBackOnWrite) {
    std::vector<uint8_t> cpu(64, 2);
    auto b = platBuffer(64, cpu.data(), nullptr, 0);
    b->read();
    b->read_hw();
    ASSERT_EQ(b->cache_dirty, 1u) << "nothing pending: read_hw leaves the cache as it was";
    uint32_t before = kv_soc_flush_count();
    b->write_hw();
    EXPECT_EQ(kv_soc_flush_count(), before + 1) << "a dirty cache is flushed before engines write";
    auto* map = static_cast<uint8_t*>(b->current_ptr_for_write());
    ASSERT_EQ(map, b->mapping);
    map[4] = 66;
    // State 2 means that the newest bytes are in the mapping. write() has to copy them back before
    // it makes the vector the current side, or the 66 would be lost.
    b->write();
    EXPECT_EQ(cpu[4], 66);
    EXPECT_EQ(b->sync_state, 1u);
}

TEST(PlatSyncBuffer_Swap, aRefusedOrFailedSwapIsReportedAndKeepsTheSize) {
    // No media block lives at this physical address, so mapping it fails.
    void* nowhere = reinterpret_cast<void*>(uintptr_t{0x40});
    MmzBlock block(256);
    ASSERT_NE(block.virt, nullptr);
    std::vector<uint8_t> cpu(256);
    struct Case {
        const char* what;
        int kind;  // 0 own block, 1 a caller block mapped, 2 separate memory over it
        bool recreate;
        void* ptr;
        void* hw;
        const char* text;
    } cases[] = {
        {"CPU memory for an own block, swap", 0, false, cpu.data(), nullptr, "ptr = "},
        {"CPU memory for an own block, re-create", 0, true, cpu.data(), nullptr, "ptr = "},
        {"unmappable block, swap", 1, false, nullptr, nowhere, "ZV_SDK_memMap failed."},
        {"unmappable block, re-create", 1, true, nullptr, nowhere, "HI_MPI_SYS_MmapCache failed."},
        {"separate memory, unmappable block, swap", 2, false, cpu.data(), nowhere,
         "ZV_SDK_memMap failed."},
        {"separate memory, unmappable block, re-create", 2, true, cpu.data(), nowhere,
         "HI_MPI_SYS_MmapCache failed."},
    };
    for (const Case& c : cases) {
        void* hw = reinterpret_cast<void*>(block.phys);
        std::vector<uint8_t> own(256);
        auto b = c.kind == 0   ? platBuffer(256, nullptr, nullptr, 0)
                 : c.kind == 1 ? platBuffer(256, nullptr, hw, 0x02)
                               : platBuffer(256, own.data(), hw, 0);
        // The own block must exist already, so that the buffer has a CPU view of its own and the
        // refusal is about replacing that view.
        if (c.kind == 0) {
            ASSERT_EQ(b->alloc_ptr(), 1) << c.what;
        }
        LogCapture log;
        // re_create asks for 512 bytes while the buffer has 256, so a size stored before the
        // failure was noticed would show up in the last check.
        const int rc = c.recreate ? b->re_create(512, c.ptr, c.hw) : b->replace_ptrs(c.ptr, c.hw);
        EXPECT_EQ(rc, -1) << c.what;
        EXPECT_TRUE(log.has(c.text)) << c.what;
        EXPECT_EQ(b->size, 256u) << c.what;
    }
}

TEST(PlatSyncBuffer_Cache, cpuDataOfTheOwnBlockIsFlushedBeforeTheEnginesReadIt) {
    auto b = platBuffer(256, nullptr, nullptr, 0);
    b->write();
    std::memset(b->m_ptr, 6, 256);
    ASSERT_EQ(b->sync_state, 1u);
    // Counted after write(), so the difference of 1 belongs to read_hw alone: one flush for the
    // whole window.
    const uint32_t before = kv_soc_flush_count();
    b->read_hw();
    EXPECT_EQ(kv_soc_flush_count() - before, 1u) << "the engines would read stale memory";
    EXPECT_EQ(b->cache_dirty, 0u);
    EXPECT_EQ(b->sync_state, 0u);
}

// Edge care is for a caller's block given with both addresses only: an own block, a caller's
// media address and a mapping of a caller's physical address are read without edge flushes,
// whatever their size and offset.
TEST(PlatSyncBuffer_Cache, edgeLinesAreCaredForOnlyInACallersBlockGivenWithBothAddresses) {
    MmzBlock block(512);
    ASSERT_NE(block.virt, nullptr);
    ASSERT_EQ(block.phys % 64, 0u);
    // The same 200 bytes at offset 8 cost two flushes when both addresses are given. Using that
    // geometry again makes the zeros here depend on the kind of buffer alone.
    uint8_t* virt = static_cast<uint8_t*>(block.virt) + 8;
    void* hw = reinterpret_cast<void*>(block.phys + 8);
    struct Case {
        const char* what;
        void* ptr;
        void* hw;
        uint32_t alloc;
    } cases[] = {
        {"own block", nullptr, nullptr, 1},
        {"mapping of a caller's physical address", nullptr, hw, 2},
        {"caller's media address", virt, nullptr, 3},
    };
    for (const Case& c : cases) {
        auto b = platBuffer(200, c.ptr, c.hw, 0x40);
        // Also allocates the block in the first case; before this call that buffer has none and
        // m_ptr_hw_alloc would not yet be 1.
        b->write_hw();
        ASSERT_EQ(b->m_ptr_hw_alloc, c.alloc) << c.what;
        ASSERT_EQ(b->sync_state, 3u) << c.what;
        const uint32_t before = kv_soc_flush_count();
        b->read();
        EXPECT_EQ(kv_soc_flush_count() - before, 0u) << c.what;
        EXPECT_EQ(b->sync_state, 0u) << c.what;
    }
}

TEST(PlatSyncBuffer_Swap, aNewCpuPointerNeedsACpuPointerToReplace) {
    std::vector<uint8_t> cpu(64);
    for (bool recreate : {false, true}) {
        // No block is allocated here, so there is no CPU pointer at all to replace. Both ways of
        // swapping must refuse this, even though the size stays the same.
        auto b = platBuffer(64, nullptr, nullptr, 0);
        LogCapture log;
        const int rc =
            recreate ? b->re_create(64, cpu.data(), nullptr) : b->replace_ptrs(cpu.data(), nullptr);
        EXPECT_EQ(rc, -1) << recreate;
        EXPECT_TRUE(log.has("ptr = ")) << recreate;
        EXPECT_EQ(b->m_ptr, nullptr) << "the buffer stays without CPU memory";
    }
}

TEST(PlatSyncBuffer_Swap, aHardwareAddressAloneIsRefusedForABlockGivenWithBothAddresses) {
    MmzBlock first(256), second(256);
    ASSERT_NE(first.virt, nullptr);
    ASSERT_NE(second.virt, nullptr);
    auto b = platBuffer(256, first.virt, reinterpret_cast<void*>(first.phys), 0);
    ASSERT_EQ(b->m_type, 0u);
    ASSERT_EQ(b->m_ptr_hw_alloc, 0u);
    LogCapture log;
    // Accepting this would move the hardware view to the second block while the CPU view stayed on
    // the first.
    EXPECT_EQ(b->replace_ptrs(nullptr, reinterpret_cast<void*>(second.phys)), -1);
    EXPECT_TRUE(log.has("ptr_hw = "));
    EXPECT_EQ(b->m_ptr_hw, first.phys) << "the CPU view would no longer match the hardware view";
    EXPECT_EQ(b->m_ptr, first.virt);
}

// An accepted swap starts the hand-over afresh from the creation flags: the new memory holds what
// the flags vouch for, not what the old memory held.
TEST(PlatSyncBuffer_Swap, anAcceptedSwapRestartsTheStateFromTheFlags) {
    struct Case {
        uint32_t flags;
        // 0x09 combines 0x01, CPU data valid, with 0x08, cache clean at creation, hence state 1
        // with a clean cache.
        uint32_t state, dirty;
    } cases[] = {{0x01, 1, 1}, {0x09, 1, 0}, {0x00, 0, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> cpu(64), cpu2(64);
        auto b = platBuffer(64, cpu.data(), nullptr, c.flags);
        // This pair of calls brings every case to state 3 with a clean cache. None of the expected
        // states is 3, so the values after the swap must have been set by it.
        b->read_hw();
        b->write_hw();
        ASSERT_EQ(b->sync_state, 3u);
        ASSERT_EQ(b->cache_dirty, 0u);
        ASSERT_EQ(b->replace_ptrs(cpu2.data(), nullptr), 0) << c.flags;
        EXPECT_EQ(b->sync_state, c.state) << c.flags;
        EXPECT_EQ(b->last_side, c.state) << c.flags;
        EXPECT_EQ(b->cache_dirty, c.dirty) << c.flags;
    }
}

// A view of separate CPU memory shares its parent's block: it never allocates a block of its own
// for a CPU view it does not have (the CPU memory is always the caller's).
TEST(PlatSyncBuffer_View, aViewOfSeparateMemoryAllocatesNoBlockOfItsOwn) {
    std::vector<uint8_t> cpu(128, 1);
    auto b = platBuffer(128, cpu.data(), nullptr, 0);
    b->read_hw();
    ASSERT_NE(b->mapping, nullptr);
    SyncBuffer* raw = nullptr;
    ASSERT_EQ(b->create_view(&raw, 32, 64), 0);
    std::unique_ptr<PlatSyncBuffer> view(static_cast<PlatSyncBuffer*>(raw));
    ASSERT_EQ(view->m_type, 1u);
    // alloc_ptr returns 0 when it allocated nothing and 1 when it did. Allocating here would give
    // the view a block apart from its parent's, and the two would stop seeing the same bytes.
    EXPECT_EQ(view->alloc_ptr(), 0) << "no CPU memory to give";
    EXPECT_EQ(view->m_ptr, nullptr);
    EXPECT_EQ(view->mapping, b->mapping + 32) << "the parent's block stays the view's";
    EXPECT_EQ(view->m_ptr_hw_alloc, 0u);
}
