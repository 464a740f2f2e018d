// Area resize of one plane: every destination pixel is the weighted mean of the source pixels its
// footprint covers. Enlargement in either axis goes to the bilinear resize.
#define KV_SOURCE_NAME "src/imgpreprocess/common/SimdBaseResizeArea"

#include <cmath>

#include "plugins/common/imgproc/src/ImgInternal.h"
#include "plugins/common/imgproc/src/ImgLog.h"

namespace kvimg {

// Averages the source pixels under each destination pixel, weighting each by the overlap of its
// row times that of its column. The size ratios are settled first: a ratio below 1 on either axis
// hands the whole job to resizeBilinear, the only user of the scratch. The C entry point below
// runs the same routine with call-local memory.
int resizeArea(const uint8_t* src, size_t sw, size_t sh, size_t ss, uint8_t* dst, size_t dw,
               size_t dh, size_t ds, size_t C, ImgScratch& scratch) {
    if (C < 1 || C > 4) {
        IMG_LOGE("ResizeArea", "channelCount only support[1,4], current is %ld\n",
                 static_cast<long>(C));
        return ZVOP_EFAIL;
    }
    const float scaleX = static_cast<float>(sw) / static_cast<float>(dw);
    if (scaleX < 1.0f) return resizeBilinear(src, sw, sh, ss, dst, dw, dh, ds, C, scratch);
    const float scaleY = static_cast<float>(sh) / static_cast<float>(dh);
    if (scaleY < 1.0f) return resizeBilinear(src, sw, sh, ss, dst, dw, dh, ds, C, scratch);
    // Both ratios are at least 1 from here on, so a footprint is about one source pixel or more on
    // each axis.
    for (size_t y = 0; y < dh; ++y) {
        const float sy0 = static_cast<float>(y) * scaleY;
        const float sy1 = static_cast<float>(y + 1) * scaleY;
        int64_t y0 = static_cast<int64_t>(std::floor(sy0));
        if (y0 < 0) y0 = 0;
        // y1 is exclusive. With 5 rows reduced to 2 the ratio is 2.5: output row 0 reads rows 0 to
        // 2, output row 1 reads rows 2 to 4. The clamp stops a product rounded just above sh from
        // adding a row past the end.
        int64_t y1 = static_cast<int64_t>(std::ceil(sy1));
        if (y1 > static_cast<int64_t>(sh)) y1 = static_cast<int64_t>(sh);
        const int64_t yLast = y1 - 1;
        for (size_t x = 0; x < dw; ++x) {
            const float sx0 = static_cast<float>(x) * scaleX;
            const float sx1 = static_cast<float>(x + 1) * scaleX;
            int64_t x0 = static_cast<int64_t>(std::floor(sx0));
            if (x0 < 0) x0 = 0;
            int64_t x1 = static_cast<int64_t>(std::ceil(sx1));
            if (x1 > static_cast<int64_t>(sw)) x1 = static_cast<int64_t>(sw);
            const int64_t xLast = x1 - 1;
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float wsum = 0.0f;
            for (int64_t k = y0; k < y1; ++k) {
                const float wy = k == y0      ? 1.0f - (sy0 - static_cast<float>(y0))
                                 : k == yLast ? sy1 - static_cast<float>(yLast)
                                              : 1.0f;
                const uint8_t* row = src + static_cast<size_t>(k) * ss;
                for (int64_t l = x0; l < x1; ++l) {
                    // For 5 columns to 2, pixel 0 weights columns 0, 1, 2 by 1, 1, 0.5 and pixel 1
                    // weights columns 2, 3, 4 by 0.5, 1, 1; the shared column is split between
                    // them.
                    const float wx = l == x0      ? 1.0f - (sx0 - static_cast<float>(x0))
                                     : l == xLast ? sx1 - static_cast<float>(xLast)
                                                  : 1.0f;
                    const float w = wy * wx;
                    const uint8_t* px = row + static_cast<size_t>(l) * C;
                    for (size_t c = 0; c < C; ++c)
                        acc[c] = std::fmaf(static_cast<float>(px[c]), w, acc[c]);
                    wsum += w;
                }
            }
            uint8_t* out = dst + y * ds + x * C;
            for (size_t c = 0; c < C; ++c) {
                // Dividing by the summed weights keeps the brightness whatever the footprint: 10,
                // 20, 30 weighted 1, 1, 0.5 give 45 / 2.5 = 18.
                float v = acc[c] / wsum;
                if (v < 0.0f) v = 0.0f;
                if (v > 255.0f) v = 255.0f;
                // Truncates rather than rounds, so 18.9 is stored as 18.
                out[c] = static_cast<uint8_t>(static_cast<int>(v));
            }
        }
    }
    return 0;
}

}  // namespace kvimg

extern "C" int ResizeArea(const uint8_t* src, size_t src_width, size_t src_height,
                          size_t src_stride, uint8_t* dst, size_t dst_width, size_t dst_height,
                          size_t dst_stride, size_t channel_count) {
    // Stays empty unless the call falls through to the bilinear path; its destructor frees the
    // tables on return.
    kvimg::CallScratch scratch;
    return kvimg::resizeArea(src, src_width, src_height, src_stride, dst, dst_width, dst_height,
                             dst_stride, channel_count, scratch);
}
