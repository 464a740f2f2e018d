#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "plugins/common/data/PlatSyncBuffer.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

std::unique_ptr<PlatSyncBuffer> platBuffer(uint64_t size, void* ptr, void* hw, uint32_t flags) {
    SyncBuffer* b = create_sync_buffer(size, ptr, hw, flags & ~0x04u);
    return std::unique_ptr<PlatSyncBuffer>(static_cast<PlatSyncBuffer*>(b));
}

struct MmzBlock {
    explicit MmzBlock(uint32_t size) : size(size) {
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
    EXPECT_EQ(b->m_type, 0u);
    EXPECT_EQ(b->read_hw(), 0);
    ASSERT_EQ(b->m_ptr_hw_alloc, 1u);
    EXPECT_EQ(b->m_ptr, static_cast<void*>(b->mapping)) << "the CPU view is the cached mapping";
    uint64_t phys = 0;
    int32_t cached = 0;
    ASSERT_EQ(ZV_SDK_memGetVirtInfo(b->m_ptr, &phys, &cached), 0);
    EXPECT_EQ(phys, b->m_ptr_hw);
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
    auto b = platBuffer(128, cpu.data(), nullptr, 0x21);
    EXPECT_EQ(b->m_type, 1u) << "ordinary memory is not media memory";
    EXPECT_EQ(b->sync_state, 1u);
    b->read_hw();
    ASSERT_NE(b->mapping, nullptr);
    EXPECT_EQ(b->mapping[77], 77) << "the window went into the own media block";
    b->write_hw();
    std::memset(b->mapping, 0xEE, 128);
    b->read();
    EXPECT_EQ(cpu[0], 0xEE) << "and came back after the engine wrote";
    b.reset();
    EXPECT_EQ(cpu[1], 0xEE) << "the caller memory stays";
}

TEST(PlatSyncBuffer_Caller, mediaBlocksOfTheCallerAreRecognised) {
    MmzBlock block(512);
    ASSERT_NE(block.virt, nullptr);
    auto b = platBuffer(512, block.virt, nullptr, 0x20);
    EXPECT_EQ(b->m_type, 0u);
    EXPECT_EQ(b->m_ptr_hw_alloc, 3u);
    EXPECT_EQ(b->m_ptr_hw, block.phys);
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
    EXPECT_EQ(both->replace_ptrs(other, reinterpret_cast<void*>(block.phys)), -1);
    EXPECT_TRUE(log.has("Physical address is diffrent(or not exists)."));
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
    ASSERT_EQ(ZV_SDK_memGetVirtInfo(cpu, &phys, &cached), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ZVOP_Matrix_Ptr_HW(m, 0, 0)), phys);
    ZVOP_Matrix_Destroy(m);
}
