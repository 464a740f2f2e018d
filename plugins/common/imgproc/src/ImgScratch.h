// Working memory of the picture kernels: an operator body on a unit of the operator framework
// takes it from the unit; a direct call allocates it for that call and frees it before it returns.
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

// The blocks of one direct call, freed when it goes out of scope.
class CallScratch : public ImgScratch {
public:
    CallScratch() = default;
    CallScratch(const CallScratch&) = delete;
    CallScratch& operator=(const CallScratch&) = delete;
    ~CallScratch() override;
    uint8_t* tables(size_t bytes) override;
    uint8_t* picture(size_t bytes) override;

private:
    struct Block {
        uint8_t* data = nullptr;
        size_t size = 0;
    };
    static uint8_t* grow(Block& b, size_t bytes);
    Block m_tables, m_picture;
};

}  // namespace kvimg

#endif
