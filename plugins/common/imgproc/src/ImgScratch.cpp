#include "plugins/common/imgproc/src/ImgScratch.h"

#include <memory>
#include <new>

namespace kvimg {

namespace {

struct Block {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    uint8_t* grow(size_t bytes) {
        if (bytes <= size && data) return data.get();
        // Whole pages, so that slowly growing requests do not reallocate every time.
        if (bytes > SIZE_MAX - 4095) return nullptr;
        const size_t rounded = (bytes + 4095) & ~static_cast<size_t>(4095);
        data.reset();
        size = 0;
        data.reset(new (std::nothrow) uint8_t[rounded]);
        if (!data) return nullptr;
        size = rounded;
        return data.get();
    }
};

class ThreadScratch : public ImgScratch {
public:
    uint8_t* tables(size_t bytes) override { return m_tables.grow(bytes); }
    uint8_t* picture(size_t bytes) override { return m_picture.grow(bytes); }

private:
    Block m_tables, m_picture;
};

}  // namespace

ImgScratch& threadScratch() {
    thread_local ThreadScratch scratch;
    return scratch;
}

}  // namespace kvimg
