// A picture in media memory for the SoC-layer tests: a cv::Mat view over the block plus the
// plug-in picture record that describes it.
#pragma once

#include <opencv2/core.hpp>

#include <cstring>

#include "plugins/common/soc/zv_sdk_mem.h"
#include "shared/vds/zvivs_pic.h"

namespace kvsoc {

struct MediaBlock {
    uint64_t pa = 0;
    void* va = nullptr;
    uint32_t size = 0;
    explicit MediaBlock(uint32_t n) : size(n) { ZV_SDK_memAlloc(&pa, &va, n, 1, "test"); }
    ~MediaBlock() { ZV_SDK_memFree(pa, va); }
    MediaBlock(const MediaBlock&) = delete;
    MediaBlock& operator=(const MediaBlock&) = delete;
};

// One plane of rows x cols elements of `cvType` with a stride of `strideElems` elements.
struct MediaPlane {
    MediaBlock block;
    cv::Mat mat;
    int strideElems;
    MediaPlane(int rows, int cols, int cvType, int strideElems_)
        : block(uint32_t(rows) * uint32_t(strideElems_) * uint32_t(CV_ELEM_SIZE(cvType)) + 64),
          mat(rows, cols, cvType, block.va, size_t(strideElems_) * CV_ELEM_SIZE(cvType)),
          strideElems(strideElems_) {}
    void* va() const { return block.va; }
    uint64_t pa() const { return block.pa; }
};

// A gray, NV21 or planar picture record over its own planes.
struct MediaPicture {
    MediaPlane y;
    MediaPlane c;  // NV21 chroma (V/U interleaved) or unused
    zvivs_pic_t pic{};
    MediaPicture(int w, int h, int cs, int stride = 0, int cvType = CV_8UC1)
        : y(h, w, cvType, stride ? stride : ((w + 15) & ~15)),
          c(cs == 15 || cs == 12 ? h / 2 : 1, cs == 15 || cs == 12 ? w / 2 : 1, CV_8UC2,
            (stride ? stride : ((w + 15) & ~15)) / 2) {
        std::memset(&pic, 0, sizeof(pic));
        pic.image_info.width = w;
        pic.image_info.height = h;
        pic.image_info.stride = y.strideElems;
        pic.image_info.uv_stride = y.strideElems;
        pic.image_info.color_space = cs;
        pic.buffer_addr1.addr1 = y.va();
        pic.buffer_addr2.addr1 = uintptr_t(y.pa());
        if (cs == 15 || cs == 12) {
            pic.buffer_addr1.addr2 = c.va();
            pic.buffer_addr2.addr2 = uintptr_t(c.pa());
        }
    }
};

}  // namespace kvsoc
