// Re-coding encoded pictures without pixels: a text band added above a baseline 4:2:0 JPEG, and
// two to four such pictures combined into one. The sources are decoded to quantised coefficients
// only and coded again with the standard tables.
#pragma once

#include <cstdint>

extern "C" {

struct jpegenc_combiner_param_t {
    int32_t combiner_mode;  // 0..6
    int32_t out_width;
    int32_t out_height;
    int32_t count;  // 2, 3 or 4
    const uint8_t* pictures[4];
    int32_t widths[4];
    int32_t heights[4];
    int32_t lengths[4];
};

struct jpegenc_combiner_output_t {
    uint8_t* buffer;
    int32_t length;    // out: bytes of the combined file, -1 after a failure
    int32_t capacity;  // bytes available at buffer
};

struct jpegenc_combiner_t;
struct handle_add;

jpegenc_combiner_t* jpegenc_get_combiner_handle(const jpegenc_combiner_param_t* layout);
// 0; -1 a source cannot be parsed or decoded (or the output does not fit); -4 a source has
// another size than the record says; -5 geometry refused.
int32_t jpegenc_combine(jpegenc_combiner_t* handle, const jpegenc_combiner_param_t* layout,
                        jpegenc_combiner_output_t* out);
void jpegenc_release_combiner_handle(jpegenc_combiner_t* handle);

handle_add* jpegenc_get_add_handle(int32_t width, int32_t height, uint32_t colour,
                                   uint8_t background, int32_t bandHeight);
// 0; -1 no decoder; -2 source not decodable; -3 geometry refused; -4 output buffer too small.
int32_t Zorvan_Jpeg_Osd_Add(handle_add* handle, const char* text, const uint8_t* src,
                            int32_t srcLength, uint8_t* out, int32_t outCapacity,
                            int32_t* outLength, int32_t bandHeight, int32_t fontScale);
void jpegenc_release_add_handle(handle_add* handle);

}  // extern "C"
