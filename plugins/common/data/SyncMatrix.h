// The record behind a matrix handle: shape, steps, element type, quantisation and active ranges
// over one owned SyncBuffer.
#ifndef KV_PLUGIN_DATA_SYNC_MATRIX_H
#define KV_PLUGIN_DATA_SYNC_MATRIX_H

#include <cstdint>

#include "plugins/common/data/SyncBuffer.h"

struct SyncMatrix {
    static constexpr int max_dim = 5;
    static constexpr uint32_t kMagic = 0x579C9A1Cu;
    static constexpr uint32_t kDeadMagic = 0xDEAD9A1Cu;

    static int element_size(uint32_t type);

    int ndim() const { return ndims; }
    uint32_t get_type() const { return type; }
    int size(int i) const { return sizes[i]; }

    // Recomputes the buffer window from the active ranges.
    void update_window();

    uint32_t magic = kMagic;
    int32_t ndims = 0;
    uint32_t type = 0;
    int32_t elem_size = 0;
    int32_t rows = -1;
    int32_t cols = -1;
    int32_t step = -1;
    int32_t sizes[max_dim] = {};
    int32_t steps[max_dim] = {};
    float scale = 1.0f;
    float bias = 0.0f;
    int32_t starts[max_dim] = {};
    int32_t lengths[max_dim] = {};
    SyncBuffer* m_sync_buffer = nullptr;
};

// Valid live matrix behind a handle, or null.
SyncMatrix* syncMatrixOf(void* handle);

#endif
