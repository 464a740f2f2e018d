// The record behind an image handle: size, internal colour-space code, element type and plane
// matrices.
#ifndef KV_PLUGIN_DATA_SYNC_IMAGE_H
#define KV_PLUGIN_DATA_SYNC_IMAGE_H

#include <cstdint>

#include "plugins/common/data/SyncMatrix.h"

struct SyncImageRoi {
    int16_t ulx, uly, lrx, lry;
};

struct SyncImage {
    static constexpr int max_matrix = 4;
    static constexpr uint32_t kMagic = 0x579C18AEu;
    static constexpr uint32_t kDeadMagic = 0xDEAD18AEu;

    SyncMatrix* sync_matrix(int i) const { return matrices[i]; }

    uint32_t magic = kMagic;
    int32_t width = 0;
    int32_t height = 0;
    int32_t color_space = 0;
    uint32_t type = 0;
    int32_t owned = 0;
    int32_t num_matrix = 0;
    SyncMatrix* matrices[max_matrix] = {};
    SyncImageRoi roi = {};
};

SyncImage* syncImageOf(void* handle);
// Maps an interface colour space to the internal code, 25 for a 16-bit grey image.
int internalColorSpace(int32_t colorSpace, int elementSize);

#endif
