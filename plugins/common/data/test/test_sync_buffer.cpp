/*
 * Pins down how a buffer with a CPU view and a hardware view keeps the two consistent. A hand-over
 * names the side that wants the data; sync_state says which view is newer (0 neither, 1 CPU, 2
 * hardware) and thereby whether the active window is copied, while last_side remembers who asked
 * last. The tests set and read these fields directly on a SimSyncBuffer, whose hardware view is
 * ordinary memory they can inspect. Later tests cover ownership of the views, the memory
 * accounting and the flat ZVOP_Buffer calls, which add argument and handle checks on top.
 */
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

// Adds the host memory flag to the caller's flags, which the cast to SimSyncBuffer relies on. The
// returned pointer owns the buffer, while memory passed in through ptr and hw stays with the
// caller.
std::unique_ptr<SimSyncBuffer> simBuffer(uint64_t size, void* ptr, void* hw, uint32_t flags) {
    return std::unique_ptr<SimSyncBuffer>(static_cast<SimSyncBuffer*>(
        create_sync_buffer(size, ptr, hw, flags | ZVOP_SYNC_HOST_MEMORY)));
}

// m_ptr_hw holds an address as an integer. It may be dereferenced here because the buffers passed
// in keep their hardware view in host memory.
uint8_t* hwView(SyncBuffer& b) {
    return reinterpret_cast<uint8_t*>(b.m_ptr_hw);
}

}  // namespace

TEST(SyncBuffer_Create, derivesValidityFromThePointersGiven) {
    uint8_t a[16], b[16];
    // With 0x20 the state follows from the pointers: CPU alone gives 1, hardware alone 2, none 0.
    // If both are given, the bit 0x01 or 0x02 decides. Without any of these bits the state is 0,
    // yet last_side still names the side whose pointer was given.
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
        // Memory from the caller is not marked as the buffer's own, and a buffer created without
        // pointers has not allocated a CPU view yet.
        EXPECT_EQ(buf->m_ptr_alloc, 0u);
    }
}

TEST(SyncBuffer_HandOver, keepsTheViewsInSyncOverTheWindow) {
    std::vector<uint8_t> cpu(64);
    for (int i = 0; i < 64; ++i) cpu[i] = static_cast<uint8_t>(i);
    auto buf = simBuffer(64, cpu.data(), nullptr, 0x20);
    ASSERT_EQ(buf->sync_state, 1u);
    // The window covers bytes 8 to 23. The copies that follow are limited to it, so cpu[23] is the
    // last byte they may touch and cpu[24] the first they must leave.
    buf->set_window(8, 16);
    // The CPU is newer, so this makes the absent hardware view, copies the window into it and
    // settles the state to 0.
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

    // A window of one byte is copied too.
    buf->set_window(30, 1);
    cpu[30] = 0xCD;
    buf->read_hw();
    EXPECT_EQ(hwView(*buf)[30], 0xCD);
    EXPECT_EQ(buf->sync_state, 0u);
}

TEST(SyncBuffer_HandOver, emptyWindowCopiesNothingButSettlesTheState) {
    auto buf = simBuffer(32, nullptr, nullptr, 0);
    // Makes the hardware view and marks it newer, so that read below has a copy pending. The two
    // views are then filled differently, 7 against 0, to make any copied byte visible.
    buf->write_hw();
    std::memset(hwView(*buf), 7, 32);
    buf->alloc_ptr();
    std::memset(buf->m_ptr, 0, 32);
    // With length 0 the read moves no byte, so the CPU view keeps its 0, but the state still goes
    // from 2 to 0. A pending state does not outlive a hand-over just because the window is empty.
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
    // The read makes the CPU view and moves last_side from 2 to 1, which is why the next pointer
    // request answers with the CPU view.
    buf->read();
    EXPECT_EQ(buf->current_ptr_for_read(), buf->m_ptr);
}

TEST(SyncBuffer_ReCreate, keepsOrDropsOwnMemoryBySize) {
    auto buf = simBuffer(32, nullptr, nullptr, 0);
    buf->alloc_ptr();
    void* first = buf->m_ptr;
    std::memset(first, 5, 32);
    // The same size with no pointers given keeps the own memory and its contents; the byte at 31
    // proves that nothing was cleared.
    EXPECT_EQ(buf->re_create(32, nullptr, nullptr), 0);
    EXPECT_EQ(buf->m_ptr, first);
    EXPECT_EQ(static_cast<uint8_t*>(buf->m_ptr)[31], 5);
    buf->alloc_ptr_hw();
    ASSERT_EQ(buf->m_ptr_hw_alloc, 1u);
    // A different size drops both own views and widens the window to the new size. New memory is
    // not made here but by the alloc calls below, which answer 1 for success, unlike the
    // hand-overs with their 0.
    EXPECT_EQ(buf->re_create(64, nullptr, nullptr), 0);
    EXPECT_EQ(buf->m_ptr, nullptr);
    EXPECT_EQ(buf->m_ptr_alloc, 0u);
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
    // The second kind lacks the host memory flag, so the buffer is used through SyncBuffer alone
    // and its fields are left untouched.
    for (uint32_t kind : {ZVOP_SYNC_HOST_MEMORY, 0u}) {
        std::unique_ptr<SyncBuffer> buf(create_sync_buffer(32, nullptr, nullptr, kind));
        // All 49 ordered pairs of the seven operations run on one buffer. Each pair starts from
        // the state the previous one left, so the calls meet many different states.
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
    // Marks the CPU as newer. Without the discard, read_hw would now copy the sevens over the
    // nines in hw.
    buf->write();
    std::fill(cpu.begin(), cpu.end(), 7);
    EXPECT_EQ(buf->discard(), 0);
    EXPECT_EQ(buf->sync_state, 0);
    // Discard set the state to 0, so this finds nothing to copy.
    buf->read_hw();
    EXPECT_EQ(hw[0], 9);
    EXPECT_EQ(hw[31], 9);
}

TEST(SyncBuffer_ReCreate, refusesCallerMemoryOverOwnMemory) {
    LogCapture log;
    auto buf = simBuffer(32, nullptr, nullptr, 0);
    // From here the buffer owns its CPU view. Neither call may put a caller's pointer in its
    // place, even at an unchanged size.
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
        // Declared after the vectors and therefore destroyed before them, so the caller's memory
        // is still valid when the buffer goes.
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
    // A window of 4 bytes, while the checks for mode 2 look at byte 31: they pass only if that
    // mode ignores the window.
    other->set_window(0, 4);
    self->sync_state = 2;
    self->last_side = 2;
    // Mode 1 pulls: self had 2 and takes state 1 and side 1 from the other buffer.
    EXPECT_EQ(self->exchange_sync_state(other.get(), 1), 0);
    EXPECT_EQ(self->sync_state, 1u);
    EXPECT_EQ(self->last_side, 1u);
    self->sync_state = 2;
    self->last_side = 2;
    // Mode 0 pushes the opposite way, so the other buffer ends with the 2 and 2 of self. That also
    // sets up the hardware-newer state for the mode 2 call that follows.
    EXPECT_EQ(self->exchange_sync_state(other.get(), 0), 0);
    EXPECT_EQ(other->sync_state, 2u);
    EXPECT_EQ(other->last_side, 2u);
    EXPECT_EQ(self->exchange_sync_state(other.get(), 2), 0);
    EXPECT_EQ(other->sync_state, 0u);
    EXPECT_EQ(cpu[31], 2) << "state 2: the whole hardware view went to the CPU";
    // Gives the CPU view a value that differs from the hardware view, so that the copy in the
    // other direction can be seen.
    std::fill(cpu.begin(), cpu.end(), 9);
    other->sync_state = 1;
    EXPECT_EQ(self->exchange_sync_state(other.get(), 2), 0);
    EXPECT_EQ(hw[31], 9) << "state 1: the whole CPU view went to the hardware";
    other->sync_state = 1;
    EXPECT_EQ(self->exchange_sync_state(other.get(), 7), 0);
    EXPECT_EQ(other->sync_state, 1u) << "an unknown mode does nothing";

    // Mode 2 does not make an absent view, unlike the hand-overs, which allocate the view of the
    // side that asks. With nowhere to copy to, the pending state has to stay.
    auto single = simBuffer(32, cpu.data(), nullptr, 0x01);
    EXPECT_EQ(self->exchange_sync_state(single.get(), 2), 0);
    EXPECT_EQ(single->sync_state, 1u) << "without its hardware view nothing is settled";
    auto hwOnly = simBuffer(32, nullptr, hw.data(), 0x02);
    EXPECT_EQ(self->exchange_sync_state(hwOnly.get(), 2), 0);
    EXPECT_EQ(hwOnly->sync_state, 2u) << "nor without its CPU view";
}

TEST(SyncBuffer_View, aViewTakesTheStateButNoMemory) {
    auto buf = simBuffer(64, nullptr, nullptr, 0);
    // Gives the buffer state 1 and side 1, so the values found in the view can only come from here
    // and not from a default of 0.
    buf->write();
    SyncBuffer* view = nullptr;
    ASSERT_EQ(buf->create_view(&view, 16, 8), 0);
    // Owns the view until the end of the test. The second create_view receives the same pointer
    // and resets that object in place, so it must not be released in between.
    std::unique_ptr<SyncBuffer> own(view);
    auto* v = static_cast<SimSyncBuffer*>(view);
    EXPECT_EQ(v->size, 8u);
    EXPECT_EQ(v->flags, 0u) << "a view vouches for no data of its own";
    EXPECT_EQ(v->m_ptr, nullptr);
    EXPECT_EQ(v->sync_state, 1u);
    EXPECT_EQ(v->last_side, 1u);
    // Changes the parent's state to 2, which lets the final check tell a freshly taken state from
    // the earlier 1.
    buf->write_hw();
    uint8_t stale[8];
    // Fills the view with values the reset has to clear. The pointers lead to a local array marked
    // as own memory, so the reset must forget them without trying to free them.
    v->m_ptr = stale;
    v->m_ptr_alloc = 1;
    v->m_ptr_hw = reinterpret_cast<uintptr_t>(stale);
    v->flags = 0x21;
    int tag = 0;
    // The handle is compared by address alone. Both buffers get null back as soon as that is done,
    // so neither keeps the address of a local variable as its memory handle.
    buf->mem_handle = &tag;
    ASSERT_EQ(buf->create_view(&view, 0, 16), 0) << "an existing view is reset in place";
    buf->mem_handle = nullptr;
    EXPECT_EQ(v->mem_handle, &tag) << "it takes this buffer's memory handle";
    v->mem_handle = nullptr;
    EXPECT_EQ(v->m_ptr_hw, 0u);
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
    // Makes an own hardware view and leaves the hardware newer. The next call therefore has both a
    // view to preserve and a state to restart.
    buf->write_hw();
    EXPECT_EQ(buf->sync_state, 2u);
    const uintptr_t ownHw = buf->m_ptr_hw;
    ASSERT_NE(ownHw, 0u);
    // The new CPU memory counts as valid because of the flag 0x01 given at creation, so the state
    // goes from 2 back to 1 and the old hardware contents no longer take precedence.
    EXPECT_EQ(buf->replace_ptrs(b, nullptr), 0);
    EXPECT_EQ(buf->m_ptr, b);
    EXPECT_EQ(buf->m_ptr_hw, ownHw) << "no hardware pointer given: its own view stays";
    EXPECT_EQ(buf->sync_state, 1u) << "restarted from the creation flags";
    EXPECT_EQ(buf->last_side, 1u);
    EXPECT_EQ(buf->re_create(16, b, nullptr), 0);
    EXPECT_EQ(buf->m_ptr_hw, ownHw) << "the same size keeps the own view too";
    LogCapture log;
    // The pointer a would be accepted alone. The refused hardware pointer makes the whole call
    // fail before either side changes, so m_ptr remains b.
    EXPECT_EQ(buf->replace_ptrs(a, h), -1) << "its hardware view is its own";
    EXPECT_TRUE(log.has("ptr_hw = ")) << log.text();
    EXPECT_EQ(buf->m_ptr, b) << "a refused call changes nothing";
}

TEST(SyncBuffer_CheckBlock, everyBufferShowsInTheAccountingUnlessDisabled) {
    // The variable is read once per process: each test case runs as its own process under ctest.
    if (std::getenv("DISABLE_MATRIX_HANDLE_CHECK")) {
        // With the check switched off a buffer carries no check block, and there is nothing to
        // find in the accounting.
        auto quiet = simBuffer(8, nullptr, nullptr, 0);
        EXPECT_EQ(quiet->m_check_ptr, nullptr);
        return;
    }
    // The level is taken before the buffer exists, so growth after creation and the return to the
    // same value after reset both belong to this buffer.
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
    // Bad arguments are answered with -2. 0x01 and 0x02 exclude each other, and each needs its own
    // pointer; a size of 0 is refused as well.
    EXPECT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x03), -2);
    EXPECT_TRUE(log.has(checkText("(flag & mask) != mask")));
    EXPECT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x01), -2);
    EXPECT_TRUE(log.has(checkText("ptr != NULL")));
    EXPECT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x02), -2);
    EXPECT_TRUE(log.has(checkText("ptr_HW != NULL")));
    EXPECT_EQ(ZVOP_Buffer_Create(&b, 0, nullptr, nullptr, 0x04), -2);
    // With 0x20 also set, 0x01 no longer demands a pointer. The validity is derived instead, and
    // without pointers that gives state 0.
    ASSERT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x25), 0);
    EXPECT_EQ(static_cast<SimSyncBuffer*>(b)->sync_state, 0u);

    // The start must lie inside the buffer even for an empty window: 16 of 16 is refused, while
    // start 4 with length 0 is accepted further down.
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
    // 1 + 16 = 17 runs past the 16 bytes. The first half of the logged condition catches sums that
    // wrap around, which the comparison with the size alone would let through.
    EXPECT_EQ(ZVOP_Buffer_SetActiveRange(b, 1, 16), -2);
    EXPECT_TRUE(log.has(checkText("start + length >= start && start + length <= buffer_size")));
    EXPECT_EQ(ZVOP_Buffer_Size(b), 16u);
    ASSERT_EQ(ZVOP_Buffer_Destroy(b), 0);

    // A destroyed handle, a foreign pointer and a matrix are all refused without touching them.
    int local = 0;
    // Clears the earlier lines, so the checks below see only what the calls on bad handles log.
    // The variable b still holds the old address, because destroy took the handle by value.
    log.clear();
    EXPECT_EQ(ZVOP_Buffer_Is_Valid(b), 0);
    EXPECT_EQ(ZVOP_Buffer_Read(b), -2);
    EXPECT_TRUE(log.has(checkText("ZVOP_Buffer_Is_Valid(buffer) != 0")));
    EXPECT_EQ(ZVOP_Buffer_Read(&local), -2);
    // Calls that return a size or a pointer cannot pass on -2, so they report a refused handle as
    // 0 or null.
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
    // Attaching the same memory handle again is accepted; a different one is refused once a handle
    // is set.
    EXPECT_EQ(ZVOP_Buffer_AddMemHandle(b, &tag), 0);
    EXPECT_EQ(ZVOP_Buffer_AddMemHandle(b, &tag), 0);
    EXPECT_EQ(ZVOP_Buffer_AddMemHandle(b, mem), -1);
    ZVOP_Buffer_Destroy(b);
}

TEST(Buffer_Interface, reCreateResizesOwnMemoryAndRefusesCallerMemoryOverIt) {
    LogCapture log;
    zvop_buffer_t b = nullptr;
    ASSERT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x04), 0);
    // Asking for the pointer makes the own memory, so the following ReCreate has something to
    // resize.
    ASSERT_NE(ZVOP_Buffer_Ptr(b), nullptr);
    EXPECT_EQ(ZVOP_Buffer_ReCreate(b, 64, nullptr, nullptr), 0);
    EXPECT_EQ(ZVOP_Buffer_Size(b), 64u);
    uint64_t start = 1, length = 0;
    ZVOP_Buffer_GetActiveRange(b, &start, &length);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(length, 64u);
    uint8_t mine[64];
    // The arguments are well formed, so the answer is -1 from the buffer itself and not the -2 of
    // the argument checks.
    EXPECT_EQ(ZVOP_Buffer_ReCreate(b, 64, mine, nullptr), -1);
    EXPECT_TRUE(log.has("ptr = "));
    EXPECT_NE(ZVOP_Buffer_Ptr(b), static_cast<void*>(mine));
    ZVOP_Buffer_Destroy(b);
}

// Each flat hand-over reaches its own buffer operation: from a hardware-newer buffer with both
// views, the state, side and CPU bytes each leaves tell the operations apart.
TEST(Buffer_Interface, eachHandOverCallsItsOwnOperation) {
    struct Row {
        const char* name;
        int (*call)(zvop_buffer_t);
        int cpuByte;
        uint32_t stateAfter, sideAfter;
    } rows[] = {
        {"Discard", ZVOP_Buffer_Discard, 1, 0, 0},
        {"Read", ZVOP_Buffer_Read, 2, 0, 1},
        {"Write", ZVOP_Buffer_Write, 2, 1, 1},
        {"ReadWrite", ZVOP_Buffer_ReadWrite, 2, 1, 1},
        {"ReadWrite_HW", ZVOP_Buffer_ReadWrite_HW, 1, 2, 2},
    };
    for (const Row& r : rows) {
        zvop_buffer_t b = nullptr;
        ASSERT_EQ(ZVOP_Buffer_Create(&b, 16, nullptr, nullptr, 0x04), 0) << r.name;
        // Both pointers are fetched before anything is filled, so both views exist and a hand-over
        // under test has no need to make one.
        auto* cpu = static_cast<uint8_t*>(ZVOP_Buffer_Ptr(b));
        auto* hw = static_cast<uint8_t*>(ZVOP_Buffer_Ptr_HW(b));
        ASSERT_NE(cpu, nullptr) << r.name;
        ASSERT_NE(hw, nullptr) << "the hardware view is made on demand";
        // The views differ, so a CPU byte of 2 afterwards means that the hardware view was copied
        // back, and 1 that it was not.
        std::memset(cpu, 1, 16);
        std::memset(hw, 2, 16);
        auto* sim = static_cast<SimSyncBuffer*>(b);
        // Set after the pointer requests, so that the state under test is exactly this one. Side 0
        // is neither CPU nor hardware, which makes the side written by the operation recognizable.
        sim->sync_state = 2;
        sim->last_side = 0;
        EXPECT_EQ(r.call(b), 0) << r.name;
        EXPECT_EQ(cpu[0], r.cpuByte) << r.name;
        EXPECT_EQ(sim->sync_state, r.stateAfter) << r.name;
        EXPECT_EQ(sim->last_side, r.sideAfter) << r.name;
        EXPECT_EQ(ZVOP_Buffer_Destroy(b), 0) << r.name;
    }
}

// A refused create leaves the caller's handle null, not whatever it held before.
TEST(Buffer_Interface, aRefusedCreateClearsTheHandle) {
    int stale = 0;
    zvop_buffer_t b = &stale;
    // The size of 0 is what gets refused here; the variable starts with a non-null address to show
    // that it is overwritten.
    EXPECT_EQ(ZVOP_Buffer_Create(&b, 0, nullptr, nullptr, 0x04), -2);
    EXPECT_EQ(b, nullptr);
}

TEST(Buffer_Interface, aMatrixBufferStaysOwnedByItsMatrix) {
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 2, 8, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0x04), 0);
    zvop_buffer_t b = ZVOP_Matrix_GetBuffer(m);
    EXPECT_EQ(ZVOP_Buffer_Size(b), 16u);
    // The handle is valid but belongs to the matrix, hence -1 and not -2. The read that follows
    // shows that the matrix still works after the refused call.
    EXPECT_EQ(ZVOP_Buffer_Destroy(b), -1);
    EXPECT_EQ(ZVOP_Matrix_Read(m), 0);
    ZVOP_Matrix_Destroy(m);
    EXPECT_EQ(ZVOP_Buffer_Is_Valid(b), 0) << "the buffer went with its matrix";
}

namespace {

// A buffer of 16 bytes with the views asked for, the CPU one filled with 1 and the hardware one
// with 2, in the given state.
std::unique_ptr<SimSyncBuffer> preparedBuffer(bool cpu, bool hw, uint32_t state, uint32_t side) {
    auto buf = simBuffer(16, nullptr, nullptr, 0);
    if (cpu) {
        EXPECT_EQ(buf->alloc_ptr(), 1);
        std::memset(buf->m_ptr, 1, 16);
        EXPECT_EQ(buf->alloc_ptr(), 1) << "an existing view answers 1 too";
    }
    if (hw) {
        EXPECT_EQ(buf->alloc_ptr_hw(), 1);
        std::memset(hwView(*buf), 2, 16);
    }
    // Written last, so the state and side come from the caller's row and not from the steps above.
    buf->sync_state = state;
    buf->last_side = side;
    return buf;
}

}  // namespace

// Each hand-over: the view it makes, the copy it makes, and the state and side it leaves.
TEST(SyncBuffer_HandOver, eachHandOverByItsTable) {
    using Op = int (SyncBuffer::*)();
    // A CPU operation copies if the state is 2 and a hardware view exists, a hardware operation if
    // it is 1 and a CPU view exists. The plain reads then settle the state to 0, whereas the
    // writing forms mark their own side as newer. If the source view is absent, the reads make no
    // copy and leave the state as it was. Example: write_hw in state 1 first copies the CPU byte 1
    // across, then sets state 2.
    struct Row {
        const char* name;
        Op op;
        bool cpu, hw;  // views before
        uint32_t state;
        int cpuByte, hwByte;  // first byte of each view after (-1: no view)
        uint32_t stateAfter, sideAfter;
    } rows[] = {
        {"read, hardware newer", &SyncBuffer::read, true, true, 2, 2, 2, 0, 1},
        {"read, only hardware", &SyncBuffer::read, false, true, 2, 2, 2, 0, 1},
        {"read, no hardware view", &SyncBuffer::read, true, false, 2, 1, -1, 2, 1},
        {"read, CPU newer", &SyncBuffer::read, true, true, 1, 1, 2, 1, 1},
        {"write, hardware newer", &SyncBuffer::write, true, true, 2, 2, 2, 1, 1},
        {"write, settled", &SyncBuffer::write, true, true, 0, 1, 2, 1, 1},
        {"write, CPU newer", &SyncBuffer::write, true, true, 1, 1, 2, 1, 1},
        {"read_write, hardware newer", &SyncBuffer::read_write, true, true, 2, 2, 2, 1, 1},
        {"read_hw, CPU newer", &SyncBuffer::read_hw, true, true, 1, 1, 1, 0, 2},
        {"read_hw, only CPU", &SyncBuffer::read_hw, true, false, 1, 1, 1, 0, 2},
        {"read_hw, no CPU view", &SyncBuffer::read_hw, false, true, 1, -1, 2, 1, 2},
        {"read_hw, hardware newer", &SyncBuffer::read_hw, true, true, 2, 1, 2, 2, 2},
        {"write_hw, CPU newer", &SyncBuffer::write_hw, true, true, 1, 1, 1, 2, 2},
        {"write_hw, settled", &SyncBuffer::write_hw, true, true, 0, 1, 2, 2, 2},
        {"write_hw, hardware newer", &SyncBuffer::write_hw, true, true, 2, 1, 2, 2, 2},
        {"read_write_hw, CPU newer", &SyncBuffer::read_write_hw, true, true, 1, 1, 1, 2, 2},
        {"discard", &SyncBuffer::discard, true, true, 1, 1, 2, 0, 0},
    };
    for (const Row& r : rows) {
        // Side 0 at the start means that a 1 or 2 found afterwards was set by the operation.
        auto buf = preparedBuffer(r.cpu, r.hw, r.state, 0);
        EXPECT_EQ(((*buf).*r.op)(), 0) << r.name;
        EXPECT_EQ(buf->m_ptr ? static_cast<uint8_t*>(buf->m_ptr)[0] : -1, r.cpuByte) << r.name;
        EXPECT_EQ(buf->m_ptr_hw ? hwView(*buf)[0] : -1, r.hwByte) << r.name;
        EXPECT_EQ(buf->sync_state, r.stateAfter) << r.name;
        EXPECT_EQ(buf->last_side, r.sideAfter) << r.name;
    }
}

// The pointer requests: which view by the last side, which view is made, what is marked newer.
TEST(SyncBuffer_HandOver, currentPointersByTheirTable) {
    // Side 1 or 2 picks its view, which is made if absent. With side 0 an existing hardware view
    // wins, then an existing CPU view; if there is neither, the hardware view is made. Requests
    // for reading leave state and side alone. Requests for writing set both to the returned side,
    // as in the sixth row, where state 1 becomes 2.
    struct Row {
        uint32_t side;
        bool cpu, hw;
        bool forWrite;
        uint32_t state;
        bool returnsHw;
        uint32_t stateAfter, sideAfter;
        bool cpuAfter, hwAfter;
    } rows[] = {
        {2, false, false, false, 1, true, 1, 2, false, true},
        {1, false, false, false, 2, false, 2, 1, true, false},
        {0, true, true, false, 1, true, 1, 0, true, true},
        {0, true, false, false, 2, false, 2, 0, true, false},
        {0, false, false, false, 1, true, 1, 0, false, true},
        {2, true, true, true, 1, true, 2, 2, true, true},
        {1, true, true, true, 2, false, 1, 1, true, true},
        {0, true, false, true, 0, false, 1, 1, true, false},
        {0, false, true, true, 0, true, 2, 2, false, true},
    };
    for (const Row& r : rows) {
        auto buf = preparedBuffer(r.cpu, r.hw, r.state, r.side);
        void* p = r.forWrite ? buf->current_ptr_for_write() : buf->current_ptr_for_read();
        // The rows carry no name, so the message is put together from the inputs that tell them
        // apart.
        const auto row = testing::Message() << "side " << r.side << " cpu " << r.cpu << " hw "
                                            << r.hw << " write " << r.forWrite;
        EXPECT_EQ(buf->m_ptr != nullptr, r.cpuAfter) << row;
        EXPECT_EQ(buf->m_ptr_hw != 0, r.hwAfter) << row;
        EXPECT_EQ(p, r.returnsHw ? static_cast<void*>(hwView(*buf)) : buf->m_ptr) << row;
        EXPECT_NE(p, nullptr) << row;
        EXPECT_EQ(buf->sync_state, r.stateAfter) << row;
        EXPECT_EQ(buf->last_side, r.sideAfter) << row;
    }
}

// Which pointers may be handed to which buffer, by both calls; a refusal changes nothing.
TEST(SyncBuffer_Replace, pointerRulesOfReplaceAndReCreate) {
    uint8_t a[16], a2[16], h[16], h2[16];
    // Caller memory can be exchanged for other caller memory but not withdrawn: null for a side
    // whose pointer is the only one held is refused. A hardware pointer cannot be added to a
    // buffer that was created without one.
    struct Row {
        const char* name;
        void* ptr;
        void* hw;
        uint32_t flags;
        void* newPtr;
        void* newHw;
        int result;
        const char* line;
    } rows[] = {
        {"caller CPU memory, none given", a, nullptr, 0x01, nullptr, nullptr, -1, "ptr = "},
        {"caller hardware memory, none given", nullptr, h, 0x02, nullptr, nullptr, -1, "ptr_hw = "},
        {"no hardware memory, some given", nullptr, nullptr, 0, nullptr, h2, -1, "ptr_hw = "},
        {"caller hardware memory, other given", nullptr, h, 0x02, nullptr, h2, 0, nullptr},
        {"caller memory on both sides", a, h, 0x01, a2, h2, 0, nullptr},
    };
    for (const Row& r : rows) {
        for (bool recreate : {false, true}) {
            LogCapture log;
            auto buf = simBuffer(16, r.ptr, r.hw, r.flags);
            // Neither 1 nor 2, so a state restarted by a successful call can be told from one that
            // a refused call left alone.
            buf->sync_state = 0;
            buf->last_side = 0;
            const int result = recreate ? buf->re_create(16, r.newPtr, r.newHw)
                                        : buf->replace_ptrs(r.newPtr, r.newHw);
            const auto row = testing::Message() << r.name << (recreate ? " (re_create)" : "");
            EXPECT_EQ(result, r.result) << row;
            if (r.line) {
                EXPECT_TRUE(log.has(r.line)) << row << log.text();
            }
            void* wantPtr = r.result == 0 && r.newPtr ? r.newPtr : r.ptr;
            void* wantHw = r.result == 0 && r.newHw ? r.newHw : r.hw;
            if (r.ptr || r.result == 0) {
                EXPECT_EQ(buf->m_ptr, wantPtr) << row;
            }
            EXPECT_EQ(reinterpret_cast<void*>(buf->m_ptr_hw), wantHw) << row;
            if (r.result == 0) {
                // The restart uses the creation flags: 0x01 gives state 1, and the remaining
                // accepted row, created with 0x02, gives 2.
                EXPECT_EQ(buf->sync_state, r.flags & 0x01u ? 1u : 2u) << "restarted, " << row;
            } else {
                EXPECT_EQ(buf->sync_state, 0u) << "untouched, " << row;
            }
        }
    }
    // A new size never frees the caller's memory.
    LogCapture log;
    auto buf = simBuffer(16, a, nullptr, 0x01);
    // The buffer now claims 32 bytes over an array of 16, so no hand-over may follow. The test
    // looks at the fields alone.
    EXPECT_EQ(buf->re_create(32, a, nullptr), 0);
    EXPECT_EQ(buf->m_ptr, a);
    EXPECT_EQ(buf->size, 32u);
    EXPECT_FALSE(log.has("free fail")) << log.text();
}

// A buffer gives back every view it made itself and its check block.
TEST(SyncBuffer_Destroy, givesBackItsOwnViewsAndTheCheckBlock) {
    long before = memInUse("global");
    LogCapture log;
    {
        auto buf = simBuffer(256, nullptr, nullptr, 0);
        // The write makes the CPU view and the read_hw after it the hardware view, so the buffer
        // owns both when it is destroyed.
        buf->write();
        buf->read_hw();
        ASSERT_EQ(buf->m_ptr_alloc, 1u);
        ASSERT_EQ(buf->m_ptr_hw_alloc, 1u);
        EXPECT_GT(memInUse("global"), before);
        // The block is absent when the check is disabled. Releasing it by hand clears the pointer,
        // so the destructor has no block left to give back a second time.
        if (buf->m_check_ptr) {
            buf->check_free();
            EXPECT_EQ(buf->m_check_ptr, nullptr) << "given back once";
        }
    }
    EXPECT_EQ(memInUse("global"), before);
    EXPECT_FALSE(log.has("free fail")) << "every free succeeded: " << log.text();
    // Creating with derived flags leaves no derivation bit behind.
    uint8_t a[16], b[16];
    // A CPU pointer turns 0x20 into the bit 0x01. With no pointers the derivation bit simply goes.
    // With both, neither side can be preferred, so 0x20 stays and the state is 0.
    EXPECT_EQ(simBuffer(16, a, nullptr, 0x20)->flags, 0x05u);
    EXPECT_EQ(simBuffer(16, nullptr, nullptr, 0x20)->flags, 0x04u);
    auto both = simBuffer(16, a, b, 0x20);
    EXPECT_EQ(both->flags, 0x24u) << "both pointers and no bit: the caller's flags stay";
    EXPECT_EQ(both->sync_state, 0u);
    EXPECT_EQ(both->last_side, 1u);
}

// The one-time warning of a buffer on the global handle comes once at most.
TEST(SyncBuffer_CheckBlock, theGlobalHandleWarningComesOnce) {
    LogCapture log;
    auto one = simBuffer(8, nullptr, nullptr, 0);
    auto two = simBuffer(8, nullptr, nullptr, 0);
    // Three allocations on two buffers give the warning several occasions to appear, so a repeat
    // per buffer or per view would show in the count.
    one->alloc_ptr();
    two->alloc_ptr();
    one->alloc_ptr_hw();
    const std::string text = log.text();
    size_t n = 0;
    // Searching on from p + 1 steps past the match just counted, so the loop moves forward and
    // ends at npos.
    for (size_t p = text.find("SyncBuffer is using global mem handle."); p != std::string::npos;
         p = text.find("SyncBuffer is using global mem handle.", p + 1))
        ++n;
    // An upper bound and not an exact count, since an earlier buffer in the same process may
    // already have used up the warning.
    EXPECT_LE(n, 1u) << text;
    EXPECT_FALSE(log.has("Get global mem handle failed")) << "the handle is there";
}
