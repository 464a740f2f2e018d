// Working memory of the picture kernels. Nothing is allocated per frame: every call takes its
// tables and temporary pictures from grow-only blocks, the calling unit's when an operator runs on
// a unit of the operator framework, otherwise blocks that belong to the calling thread.
#ifndef KV_PLUGIN_IMGPROC_IMG_SCRATCH_H
#define KV_PLUGIN_IMGPROC_IMG_SCRATCH_H

#include <cstddef>
#include <cstdint>

namespace kvimg {

class ImgScratch {
public:
    virtual ~ImgScratch() = default;
    // Kernel tables and row buffers; null when the block cannot grow. The previous contents are
    // not kept.
    virtual uint8_t* tables(size_t bytes) = 0;
    // Temporary pictures of a combined resize and conversion; valid while kernel tables are taken.
    virtual uint8_t* picture(size_t bytes) = 0;
};

// The calling thread's blocks (released when the thread ends).
ImgScratch& threadScratch();

}  // namespace kvimg

#endif
