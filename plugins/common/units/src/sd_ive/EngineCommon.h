// What the engine units' kernels share: data handed to the side that touches it, the engine's
// description of a matrix, and picture records over plain matrices.
#ifndef KV_PLUGIN_UNITS_ENGINE_COMMON_H
#define KV_PLUGIN_UNITS_ENGINE_COMMON_H

#include <cstdint>
#include <cstring>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "shared/vds/zvivs_pic.h"

namespace kvunits {
namespace engine {

enum Hand { kRead, kWrite, kReadHw, kWriteHw, kReadWriteHw };

inline int hand(zvop_matrix_t m, Hand h) {
    switch (h) {
        case kRead:
            return ZVOP_Matrix_Read(m);
        case kWrite:
            return ZVOP_Matrix_Write(m);
        case kReadHw:
            return ZVOP_Matrix_Read_HW(m);
        case kWriteHw:
            return ZVOP_Matrix_Write_HW(m);
        default:
            return ZVOP_Matrix_ReadWrite_HW(m);
    }
}

// Every plane of the image, stopping quietly at the first hand-over that fails.
inline void handPlanes(zvop_image_t image, Hand h) {
    const int n = ZVOP_Image_MatrixNumber(image);
    for (int k = 0; k < n; ++k)
        if (hand(ZVOP_Image_GetMatrix(image, k), h) != 0) return;
}

// Picture colour spaces whose luma plane alone is a grey picture.
inline bool isLuma420(uint32_t cs) {
    return cs == 0 || cs == 12 || cs == 15;
}

// The engine's description of a 2-D matrix: element (0, 0) on both sides, stride in elements.
struct EngineImage {
    void* va;
    uint64_t pa;
    int32_t stride;
    int32_t width;
    int32_t height;
};

inline EngineImage describe(zvop_matrix_t m) {
    EngineImage e;
    e.va = ZVOP_Matrix_Ptr(m, 0, 0);
    e.pa = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ZVOP_Matrix_Ptr_HW(m, 0, 0)));
    const int es = ZVOP_Matrix_ElementSize(m), step = ZVOP_Matrix_Step(m);
    e.stride = es == -1 ? -step : (es == 0 ? 0 : step / es);
    e.width = ZVOP_Matrix_Cols(m);
    e.height = ZVOP_Matrix_Rows(m);
    return e;
}

// A one-plane picture record over a 2-D matrix (stride in elements, as the engine counts it).
inline void pictureOf(zvop_matrix_t m, uint32_t cs, zvivs_pic_t* p) {
    std::memset(p, 0, sizeof *p);
    p->image_info.width = ZVOP_Matrix_Cols(m);
    p->image_info.height = ZVOP_Matrix_Rows(m);
    p->image_info.stride = describe(m).stride;
    p->image_info.channel = 1;
    p->image_info.color_space = cs;
    p->buffer_addr1.addr1 = ZVOP_Matrix_Ptr(m, 0, 0);
    p->buffer_addr2.addr1 = reinterpret_cast<uintptr_t>(ZVOP_Matrix_Ptr_HW(m, 0, 0));
}

}  // namespace engine
}  // namespace kvunits

#endif
