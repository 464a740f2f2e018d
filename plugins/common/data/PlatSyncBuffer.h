// The SyncBuffer kind on the SoC's media memory: the hardware view is a physical block that the
// engines address, the CPU reaches it through a cached mapping, and hand-overs flush the window.
#ifndef KV_PLUGIN_DATA_PLAT_SYNC_BUFFER_H
#define KV_PLUGIN_DATA_PLAT_SYNC_BUFFER_H

#include "plugins/common/data/SyncBuffer.h"

class PlatSyncBuffer : public SyncBuffer {
public:
    PlatSyncBuffer(uint64_t size, void* ptr, void* ptrHw, uint32_t flags);
    ~PlatSyncBuffer() override;

    int replace_ptrs(void* ptr, void* ptrHw) override;
    int re_create(uint64_t size, void* ptr, void* ptrHw) override;
    int create_view(SyncBuffer** out, uint64_t offset, uint64_t size) override;
    int share_mapping(SyncBuffer* other, uint64_t offset) override;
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
    int alloc_ptr() override;
    int alloc_ptr_hw() override;

    uint32_t m_type = 0;
    uint32_t sync_state = 0;
    uint32_t last_side = 0;
    uint32_t cache_dirty = 1;
    uint32_t m_ptr_hw_alloc = 0;
    uint8_t* mapping = nullptr;

private:
    bool allocBlock();
    void flushWindow();
    void edgeCare();
    void copyWindow(bool toMapping);
    void stateFromFlags();
    void dropViews();
    int swap(uint64_t newSize, void* ptr, void* ptrHw, bool recreate);
};

#endif
