#include "plugins/common/imgproc/src/ImgScratch.h"

#include <cstdlib>

namespace kvimg {

CallScratch::~CallScratch() {
    std::free(m_tables.data);
    std::free(m_picture.data);
}

uint8_t* CallScratch::tables(size_t bytes) {
    return grow(m_tables, bytes);
}

uint8_t* CallScratch::picture(size_t bytes) {
    return grow(m_picture, bytes);
}

// A call that runs several kernels keeps the largest block it asked for; contents are not kept.
uint8_t* CallScratch::grow(Block& b, size_t bytes) {
    if (b.data && bytes <= b.size) return b.data;
    std::free(b.data);
    b.data = nullptr;
    b.size = 0;
    // 8-byte aligned for the kernels' tables and row buffers; never a zero-byte request.
    void* p = std::malloc(bytes > 0 ? bytes : 1);
    if (!p) return nullptr;
    b.data = static_cast<uint8_t*>(p);
    b.size = bytes;
    return b.data;
}

}  // namespace kvimg
