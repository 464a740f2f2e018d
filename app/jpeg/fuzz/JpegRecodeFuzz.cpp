// libFuzzer target of the re-coding paths: the input is the source picture of a text band and
// of a two-picture combination.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/jpeg/JpegRecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static handle_add* band = jpegenc_get_add_handle(64, 48, 0xFFFFFF, 0, 32);
    std::vector<uint8_t> out(1 << 16);
    int32_t len = 0;
    Zorvan_Jpeg_Osd_Add(band, "fuzz", data, int32_t(size), out.data(), int32_t(out.size()), &len,
                        32, 1);
    jpegenc_combiner_param_t rec{};
    rec.combiner_mode = size ? data[0] % 8 : 0;
    rec.out_width = 128;
    rec.out_height = 48;
    rec.count = 2;
    for (int i = 0; i < 2; ++i) {
        rec.pictures[i] = data;
        rec.widths[i] = 64;
        rec.heights[i] = 48;
        rec.lengths[i] = int32_t(size);
    }
    jpegenc_combiner_t* h = jpegenc_get_combiner_handle(&rec);
    jpegenc_combiner_output_t o{out.data(), 0, int32_t(out.size())};
    jpegenc_combine(h, &rec, &o);
    jpegenc_release_combiner_handle(h);
    return 0;
}
