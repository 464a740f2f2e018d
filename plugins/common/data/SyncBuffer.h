// Storage with a CPU view and a hardware view under every matrix, image and buffer handle.
// Callers announce which view they are about to use (read/write/..._hw) and then take its pointer;
// the buffer brings that view up to date over its active window first.
#ifndef KV_PLUGIN_DATA_SYNC_BUFFER_H
#define KV_PLUGIN_DATA_SYNC_BUFFER_H

#include <cstddef>
#include <cstdint>

#include "plugins/common/data/zvop_types.h"

class SyncBuffer {
public:
    static constexpr uint32_t kMagic = 0x579CBFFEu;
    static constexpr uint32_t kDeadMagic = 0xDEADBFFEu;

    SyncBuffer(uint64_t size, void* ptr, void* ptrHw, uint32_t flags);
    virtual ~SyncBuffer();
    SyncBuffer(const SyncBuffer&) = delete;
    SyncBuffer& operator=(const SyncBuffer&) = delete;

    virtual int replace_ptrs(void* ptr, void* ptrHw) = 0;
    virtual int re_create(uint64_t size, void* ptr, void* ptrHw) = 0;
    virtual int reserved4() { return ZVOP_EFAIL; }
    virtual int create_view(SyncBuffer** out, uint64_t offset, uint64_t size) = 0;
    virtual int share_mapping(SyncBuffer*, uint64_t) { return 0; }
    virtual int reserved7() { return ZVOP_EFAIL; }
    virtual int exchange_sync_state(SyncBuffer*, int) { return 0; }
    virtual int discard() = 0;
    virtual int read() = 0;
    virtual int write() = 0;
    virtual int read_write() = 0;
    virtual int read_hw() = 0;
    virtual int write_hw() = 0;
    virtual int read_write_hw() = 0;
    virtual void* current_ptr_for_read() = 0;
    virtual void* current_ptr_for_write() = 0;
    virtual void* current_ptr_for_read_write() = 0;
    virtual int is_host_memory() { return 0; }
    virtual int alloc_ptr() = 0;
    virtual int alloc_ptr_hw() = 0;

    void check_free();
    void set_window(uint64_t start, uint64_t length) {
        window_start = start;
        window_length = length;
    }

    void* m_check_ptr = nullptr;
    uint32_t magic = kMagic;
    uint32_t flags = 0;
    uint64_t size = 0;
    void* m_ptr = nullptr;
    uintptr_t m_ptr_hw = 0;
    uint64_t window_start = 0;
    uint64_t window_length = 0;
    void* mem_handle = nullptr;
    // The matrix that owns this buffer (null for a stand-alone buffer handle).
    const void* owner = nullptr;

protected:
    void* memHandle() const;
};

// Both views in ordinary CPU memory; a hand-over copies the active window between them.
class SimSyncBuffer : public SyncBuffer {
public:
    SimSyncBuffer(uint64_t size, void* ptr, void* ptrHw, uint32_t flags);
    ~SimSyncBuffer() override;

    int replace_ptrs(void* ptr, void* ptrHw) override;
    int re_create(uint64_t size, void* ptr, void* ptrHw) override;
    int create_view(SyncBuffer** out, uint64_t offset, uint64_t size) override;
    int exchange_sync_state(SyncBuffer* other, int mode) override;
    int discard() override;
    int read() override;
    int write() override;
    int read_write() override { return write(); }
    int read_hw() override;
    int write_hw() override;
    int read_write_hw() override { return write_hw(); }
    void* current_ptr_for_read() override;
    void* current_ptr_for_write() override;
    void* current_ptr_for_read_write() override { return current_ptr_for_write(); }
    int is_host_memory() override { return 1; }
    int alloc_ptr() override;
    int alloc_ptr_hw() override;

    uint32_t sync_state = 0;
    uint32_t last_side = 0;
    uint32_t m_ptr_alloc = 0;
    uint32_t m_ptr_hw_alloc = 0;

private:
    int checkPointers(void* ptr, void* ptrHw) const;
    void stateFromFlags(void* ptr, void* ptrHw);
    void copyWindow(bool toHw);
};

// Builds a buffer of the kind the flags ask for (0x04: ordinary memory). Arguments are not checked
// here.
SyncBuffer* create_sync_buffer(uint64_t size, void* ptr, void* ptrHw, uint32_t flags);
void* get_global_mem_handle(int quiet);

#endif
