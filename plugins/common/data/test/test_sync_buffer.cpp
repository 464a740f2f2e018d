#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/common/data/SyncBuffer.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/test/MemStats.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

std::unique_ptr<SimSyncBuffer> simBuffer(uint64_t size, void* ptr, void* hw, uint32_t flags) {
    return std::unique_ptr<SimSyncBuffer>(static_cast<SimSyncBuffer*>(
        create_sync_buffer(size, ptr, hw, flags | ZVOP_SYNC_HOST_MEMORY)));
}

uint8_t* hwView(SyncBuffer& b) {
    return reinterpret_cast<uint8_t*>(b.m_ptr_hw);
}

}  // namespace

TEST(SyncBuffer_Create, derivesValidityFromThePointersGiven) {
    uint8_t a[16], b[16];
    struct Case {
        void* ptr;
        void* hw;
        uint32_t flags;
        uint32_t state, side;
    } cases[] = {
        {a, nullptr, 0x20, 1, 1}, {nullptr, b, 0x20, 2, 2}, {nullptr, nullptr, 0x20, 0, 0},
        {a, b, 0x21, 1, 1},       {a, b, 0x22, 2, 2},       {a, nullptr, 0x00, 0, 1},
        {nullptr, b, 0x00, 0, 2}, {a, nullptr, 0x01, 1, 1},
    };
    for (const Case& c : cases) {
        auto buf = simBuffer(16, c.ptr, c.hw, c.flags);
        EXPECT_EQ(buf->sync_state, c.state) << "flags " << c.flags;
        EXPECT_EQ(buf->last_side, c.side) << "flags " << c.flags;
        EXPECT_EQ(buf->m_ptr_alloc, 0u);
    }
}

TEST(SyncBuffer_HandOver, keepsTheViewsInSyncOverTheWindow) {
    std::vector<uint8_t> cpu(64);
    for (int i = 0; i < 64; ++i) cpu[i] = static_cast<uint8_t>(i);
    auto buf = simBuffer(64, cpu.data(), nullptr, 0x20);
    ASSERT_EQ(buf->sync_state, 1u);
    buf->set_window(8, 16);
    EXPECT_EQ(buf->read_hw(), 0);
    ASSERT_NE(buf->m_ptr_hw, 0u);
    EXPECT_EQ(buf->m_ptr_hw_alloc, 1u);
    EXPECT_EQ(buf->sync_state, 0u);
    EXPECT_EQ(std::memcmp(hwView(*buf) + 8, cpu.data() + 8, 16), 0)
        << "the window went to the hardware view";

    // The hardware writes; a CPU write first brings the window back, then marks the CPU newer.
    buf->write_hw();
    EXPECT_EQ(buf->sync_state, 2u);
    std::memset(hwView(*buf) + 8, 0xAB, 16);
    buf->write();
    EXPECT_EQ(buf->sync_state, 1u);
    EXPECT_EQ(cpu[8], 0xAB);
    EXPECT_EQ(cpu[23], 0xAB);
    EXPECT_EQ(cpu[24], 24) << "bytes outside the window are not copied";
}

TEST(SyncBuffer_HandOver, emptyWindowCopiesNothingButSettlesTheState) {
    auto buf = simBuffer(32, nullptr, nullptr, 0);
    buf->write_hw();
    std::memset(hwView(*buf), 7, 32);
    buf->alloc_ptr();
    std::memset(buf->m_ptr, 0, 32);
    buf->set_window(4, 0);
    buf->read();
    EXPECT_EQ(buf->sync_state, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(buf->m_ptr)[4], 0);
}

TEST(SyncBuffer_HandOver, currentPointerFollowsTheLastSide) {
    auto buf = simBuffer(16, nullptr, nullptr, 0);
    void* p = buf->current_ptr_for_write();
    EXPECT_EQ(p, reinterpret_cast<void*>(buf->m_ptr_hw))
        << "nothing yet: the hardware view is made";
    EXPECT_EQ(buf->sync_state, 2u);
    EXPECT_EQ(buf->last_side, 2u);
    buf->read();
    EXPECT_EQ(buf->current_ptr_for_read(), buf->m_ptr);
}

TEST(SyncBuffer_ReCreate, keepsOrDropsOwnMemoryBySize) {
    auto buf = simBuffer(32, nullptr, nullptr, 0);
    buf->alloc_ptr();
    void* first = buf->m_ptr;
    std::memset(first, 5, 32);
    EXPECT_EQ(buf->re_create(32, nullptr, nullptr), 0);
    EXPECT_EQ(buf->m_ptr, first);
    EXPECT_EQ(static_cast<uint8_t*>(buf->m_ptr)[31], 5);
    buf->alloc_ptr_hw();
    ASSERT_EQ(buf->m_ptr_hw_alloc, 1u);
    EXPECT_EQ(buf->re_create(64, nullptr, nullptr), 0);
    EXPECT_EQ(buf->m_ptr, nullptr);
    EXPECT_EQ(buf->m_ptr_hw, 0u) << "the own hardware view goes as well";
    EXPECT_EQ(buf->m_ptr_hw_alloc, 0u);
    EXPECT_EQ(buf->size, 64u);
    EXPECT_EQ(buf->window_length, 64u);
    EXPECT_EQ(buf->alloc_ptr(), 1);
    EXPECT_NE(buf->m_ptr, nullptr);
    EXPECT_EQ(buf->alloc_ptr_hw(), 1);
    EXPECT_NE(buf->m_ptr_hw, 0u);
    EXPECT_EQ(buf->m_ptr_hw_alloc, 1u);
}

TEST(SyncBuffer_HandOver, everyHandOverAnswersZero) {
    // Callers test the result of each hand-over; none of them fails, whatever the state.
    using Op = int (SyncBuffer::*)();
    const Op ops[] = {&SyncBuffer::read,    &SyncBuffer::write,    &SyncBuffer::read_write,
                      &SyncBuffer::read_hw, &SyncBuffer::write_hw, &SyncBuffer::read_write_hw,
                      &SyncBuffer::discard};
    for (uint32_t kind : {ZVOP_SYNC_HOST_MEMORY, 0u}) {
        std::unique_ptr<SyncBuffer> buf(create_sync_buffer(32, nullptr, nullptr, kind));
        for (Op first : ops)
            for (Op then : ops) {
                EXPECT_EQ(((*buf).*first)(), 0) << "flags " << kind;
                EXPECT_EQ(((*buf).*then)(), 0) << "flags " << kind;
            }
    }
}

TEST(SyncBuffer_HandOver, discardDropsThePendingCopy) {
    // Data written on the CPU side and then discarded never reach the hardware view.
    std::vector<uint8_t> cpu(32, 0), hw(32, 9);
    auto buf = simBuffer(32, cpu.data(), hw.data(), 0x21);
    buf->write();
    std::fill(cpu.begin(), cpu.end(), 7);
    EXPECT_EQ(buf->discard(), 0);
    EXPECT_EQ(buf->sync_state, 0);
    buf->read_hw();
    EXPECT_EQ(hw[0], 9);
    EXPECT_EQ(hw[31], 9);
}

TEST(SyncBuffer_ReCreate, refusesCallerMemoryOverOwnMemory) {
    LogCapture log;
    auto buf = simBuffer(32, nullptr, nullptr, 0);
    buf->alloc_ptr();
    uint8_t mine[32];
    EXPECT_EQ(buf->re_create(32, mine, nullptr), -1);
    EXPECT_TRUE(log.has("m_ptr_alloc = 1")) << log.text();
    EXPECT_EQ(buf->replace_ptrs(mine, nullptr), -1);
}

TEST(SyncBuffer_Destroy, neverFreesCallerMemory) {
    long before = memInUse("global");
    {
        std::vector<uint8_t> cpu(128, 1), hw(128, 2);
        auto buf = simBuffer(128, cpu.data(), hw.data(), 0x21);
        buf->read_hw();
        EXPECT_EQ(hw[0], 1);
    }
    EXPECT_EQ(memInUse("global"), before) << "only the check block was taken and it was given back";
}

TEST(SyncBuffer_Exchange, copiesOrSettlesTheOtherBuffersState) {
    // Modes 0 and 1 move the state between two buffers; mode 2 settles the other buffer over its
    // whole capacity, whatever its window.
    std::vector<uint8_t> cpu(32, 1), hw(32, 2);
    auto self = simBuffer(32, nullptr, nullptr, 0);
    auto other = simBuffer(32, cpu.data(), hw.data(), 0x21);
    other->set_window(0, 4);
    self->sync_state = 2;
    self->last_side = 2;
    EXPECT_EQ(self->exchange_sync_state(other.get(), 1), 0);
    EXPECT_EQ(self->sync_state, 1u);
    EXPECT_EQ(self->last_side, 1u);
    self->sync_state = 2;
    EXPECT_EQ(self->exchange_sync_state(other.get(), 0), 0);
    EXPECT_EQ(other->sync_state, 2u);
    EXPECT_EQ(self->exchange_sync_state(other.get(), 2), 0);
    EXPECT_EQ(other->sync_state, 0u);
    EXPECT_EQ(cpu[31], 2) << "state 2: the whole hardware view went to the CPU";
    std::fill(cpu.begin(), cpu.end(), 9);
    other->sync_state = 1;
    EXPECT_EQ(self->exchange_sync_state(other.get(), 2), 0);
    EXPECT_EQ(hw[31], 9) << "state 1: the whole CPU view went to the hardware";
    other->sync_state = 1;
    EXPECT_EQ(self->exchange_sync_state(other.get(), 7), 0);
    EXPECT_EQ(other->sync_state, 1u) << "an unknown mode does nothing";

    auto single = simBuffer(32, cpu.data(), nullptr, 0x01);
    EXPECT_EQ(self->exchange_sync_state(single.get(), 2), 0);
    EXPECT_EQ(single->sync_state, 1u) << "without its hardware view nothing is settled";
}

TEST(SyncBuffer_View, aViewTakesTheStateButNoMemory) {
    auto buf = simBuffer(64, nullptr, nullptr, 0);
    buf->write();
    SyncBuffer* view = nullptr;
    ASSERT_EQ(buf->create_view(&view, 16, 8), 0);
    std::unique_ptr<SyncBuffer> own(view);
    auto* v = static_cast<SimSyncBuffer*>(view);
    EXPECT_EQ(v->size, 8u);
    EXPECT_EQ(v->flags, 0u) << "a view vouches for no data of its own";
    EXPECT_EQ(v->m_ptr, nullptr);
    EXPECT_EQ(v->sync_state, 1u);
    EXPECT_EQ(v->last_side, 1u);
    buf->write_hw();
    uint8_t stale[8];
    v->m_ptr = stale;
    v->m_ptr_alloc = 1;
    v->flags = 0x21;
    ASSERT_EQ(buf->create_view(&view, 0, 16), 0) << "an existing view is reset in place";
    EXPECT_EQ(v->flags, 0u);
    EXPECT_EQ(v->m_ptr, nullptr);
    EXPECT_EQ(v->m_ptr_alloc, 0u);
    EXPECT_EQ(v->size, 16u);
    EXPECT_EQ(v->window_length, 16u);
    EXPECT_EQ(v->sync_state, 2u);
}

TEST(SyncBuffer_Replace, swapsCallerMemoryAndRestartsTheState) {
    uint8_t a[16], b[16], h[16];
    auto buf = simBuffer(16, a, nullptr, 0x01);
    buf->write_hw();
    EXPECT_EQ(buf->sync_state, 2u);
    EXPECT_EQ(buf->replace_ptrs(b, nullptr), 0);
    EXPECT_EQ(buf->m_ptr, b);
    EXPECT_EQ(buf->sync_state, 1u) << "restarted from the creation flags";
    EXPECT_EQ(buf->last_side, 1u);
    LogCapture log;
    EXPECT_EQ(buf->replace_ptrs(a, h), -1) << "its hardware view is its own";
    EXPECT_TRUE(log.has("ptr_hw = ")) << log.text();
    EXPECT_EQ(buf->m_ptr, b) << "a refused call changes nothing";
}

TEST(SyncBuffer_CheckBlock, everyBufferShowsInTheAccountingUnlessDisabled) {
    // The variable is read once per process: each test case runs as its own process under ctest.
    if (std::getenv("DISABLE_MATRIX_HANDLE_CHECK")) {
        auto quiet = simBuffer(8, nullptr, nullptr, 0);
        EXPECT_EQ(quiet->m_check_ptr, nullptr);
        return;
    }
    long before = memInUse("global");
    auto buf = simBuffer(8, nullptr, nullptr, 0);
    EXPECT_NE(buf->m_check_ptr, nullptr);
    EXPECT_GT(memInUse("global"), before)
        << "every live buffer shows in the global handle's accounting";
    buf.reset();
    EXPECT_EQ(memInUse("global"), before);
}

TEST(Buffer_Interface, checksArgumentsAndHandles) {
    LogCapture log;
    zvop_buffer_t b = nullptr;
    EXPECT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x03), -2);
    EXPECT_TRUE(log.has(checkText("(flag & mask) != mask")));
    EXPECT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x01), -2);
    EXPECT_TRUE(log.has(checkText("ptr != NULL")));
    EXPECT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x02), -2);
    EXPECT_TRUE(log.has(checkText("ptr_HW != NULL")));
    EXPECT_EQ(ZVOP_Buffer_Create(&b, 0, nullptr, nullptr, 0x04), -2);
    ASSERT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x25), 0);
    EXPECT_EQ(static_cast<SimSyncBuffer*>(b)->sync_state, 0u);

    EXPECT_EQ(ZVOP_Buffer_SetActiveRange(b, 16, 0), -2);
    EXPECT_TRUE(log.has(checkText("start < buffer_size")));
    EXPECT_EQ(ZVOP_Buffer_SetActiveRange(b, 3, 5), 0);
    uint64_t start = 0, length = 0;
    EXPECT_EQ(ZVOP_Buffer_GetActiveRange(b, &start, &length), 0);
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(ZVOP_Buffer_GetActiveRange(b, nullptr, &length), -2);
    EXPECT_TRUE(log.has(checkText("start != NULL")));
    EXPECT_EQ(ZVOP_Buffer_SetActiveRange(b, 4, 0), 0) << "an empty window";
    EXPECT_EQ(ZVOP_Buffer_GetActiveRange(b, &start, &length), 0);
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ZVOP_Buffer_SetActiveRange(b, 0, 16), 0);
    EXPECT_EQ(ZVOP_Buffer_SetActiveRange(b, 1, 16), -2);
    EXPECT_TRUE(log.has(checkText("start + length >= start && start + length <= buffer_size")));
    EXPECT_EQ(ZVOP_Buffer_Size(b), 16u);
    ASSERT_EQ(ZVOP_Buffer_Destroy(b), 0);

    // A destroyed handle, a foreign pointer and a matrix are all refused without touching them.
    int local = 0;
    log.clear();
    EXPECT_EQ(ZVOP_Buffer_Is_Valid(b), 0);
    EXPECT_EQ(ZVOP_Buffer_Read(b), -2);
    EXPECT_TRUE(log.has(checkText("ZVOP_Buffer_Is_Valid(buffer) != 0")));
    EXPECT_EQ(ZVOP_Buffer_Read(&local), -2);
    EXPECT_EQ(ZVOP_Buffer_Size(&local), 0u);
    EXPECT_EQ(ZVOP_Buffer_Ptr(b), nullptr);
    EXPECT_EQ(ZVOP_Buffer_Destroy(b), -2);
    EXPECT_EQ(ZVOP_Buffer_Read(nullptr), -2);
    EXPECT_TRUE(log.has(checkText("buffer != NULL")));
}

TEST(Buffer_Interface, callerMemoryIsHandedBackUnchanged) {
    uint8_t mem[32];
    zvop_buffer_t b = nullptr;
    ASSERT_EQ(ZVOP_Buffer_Create(&b, sizeof mem, mem, nullptr, 0x05), 0);
    EXPECT_EQ(ZVOP_Buffer_Ptr(b), mem);
    int tag = 0;
    EXPECT_EQ(ZVOP_Buffer_AddMemHandle(b, &tag), 0);
    EXPECT_EQ(ZVOP_Buffer_AddMemHandle(b, &tag), 0);
    EXPECT_EQ(ZVOP_Buffer_AddMemHandle(b, mem), -1);
    ZVOP_Buffer_Destroy(b);
}

TEST(Buffer_Interface, reCreateResizesOwnMemoryAndRefusesCallerMemoryOverIt) {
    LogCapture log;
    zvop_buffer_t b = nullptr;
    ASSERT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x04), 0);
    ASSERT_NE(ZVOP_Buffer_Ptr(b), nullptr);
    EXPECT_EQ(ZVOP_Buffer_ReCreate(b, 64, nullptr, nullptr), 0);
    EXPECT_EQ(ZVOP_Buffer_Size(b), 64u);
    uint64_t start = 1, length = 0;
    ZVOP_Buffer_GetActiveRange(b, &start, &length);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(length, 64u);
    uint8_t mine[64];
    EXPECT_EQ(ZVOP_Buffer_ReCreate(b, 64, mine, nullptr), -1);
    EXPECT_TRUE(log.has("ptr = "));
    EXPECT_NE(ZVOP_Buffer_Ptr(b), static_cast<void*>(mine));
    ZVOP_Buffer_Destroy(b);
}

TEST(Buffer_Interface, aMatrixBufferStaysOwnedByItsMatrix) {
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 2, 8, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0x04), 0);
    zvop_buffer_t b = ZVOP_Matrix_GetBuffer(m);
    EXPECT_EQ(ZVOP_Buffer_Size(b), 16u);
    EXPECT_EQ(ZVOP_Buffer_Destroy(b), -1);
    EXPECT_EQ(ZVOP_Matrix_Read(m), 0);
    ZVOP_Matrix_Destroy(m);
    EXPECT_EQ(ZVOP_Buffer_Is_Valid(b), 0) << "the buffer went with its matrix";
}
