// The JPEG encoder: YUV 4:2:0 pictures into baseline JFIF files in memory, a flat interface
// over an opaque handle. Messages go to standard output; results are codes.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum {
    JPEGENC_HANDLE_MAGIC = 26714,
    JPEGENC_ERR_OUTPUT_FULL = -11,  // the output buffer cannot hold the file
    JPEGENC_ERR_ALLOC = -10,
    JPEGENC_ERR_GEOMETRY = -12,
    JPEGENC_PADDING_SIZE = 32,  // alignment of the allocator's blocks
};

// Input layouts of jpegenc_param_t::format.
enum {
    JPEGENC_FMT_I420 = 0,
    JPEGENC_FMT_YUV420_FULL_CHROMA_PITCH = 1,
    JPEGENC_FMT_YUYV422 = 2,  // Cb Y0 Cr Y1; read by the band encoders only
    JPEGENC_FMT_NV12 = 3,
    JPEGENC_FMT_NV21 = 4,
};

struct jpegenc_param_t {
    int32_t y_stride;           // multiple of 16
    uint32_t format;            // JPEGENC_FMT_*
    int32_t width;              // multiple of 16
    int32_t height;             // any positive value
    int32_t quality;            // 0..100 (clamped)
    uint32_t huff_mode;         // 0 standard tables, 1 optimal tables (two passes)
    uint32_t adaptive_quant;    // 1: tables from the picture's statistics (with huff_mode 1)
    uint32_t restart_interval;  // MCUs per restart interval, 0 none
    void* work_buf;             // optional caller memory for the slice buffers (null: none)
    int32_t work_size;          // used when above 3847 bytes (3975 for format 2)
    int32_t dct_mode;  // 0 default fixed-point, 1 accurate integer, 2 fast integer, 3 float (1, 2
                       // as libjpeg-turbo's)
    int32_t out_size;  // bytes available at the output buffer; the encoder never writes more
};

struct jpegenc_handle_t;

void jpegenc_init_huff_tables(void);
jpegenc_handle_t* Zorvan_jpeg_get_handle(const jpegenc_param_t* param, uint8_t* out);
int32_t Zorvan_reset_jpeg_parameters(jpegenc_handle_t* handle, const jpegenc_param_t* param,
                                     uint8_t* out);
// Bytes of the JPEG file written from the output buffer's start; 0 for an invalid handle; a
// negative code on failure.
int32_t Zorvan_jpeg_enc_frame(jpegenc_handle_t* handle, const uint8_t* plane0,
                              const uint8_t* plane1, const uint8_t* plane2);
void Zorvan_jpeg_release_handle(jpegenc_handle_t* handle);

// The encoder's memory: zero-filled blocks 32-byte aligned, the skipped distance (1..32) in the
// byte before each; null for 0 bytes or more than 0x7FFFFFDF. The free refuses, with a message, a
// block whose pad byte is not such a distance.
void* jpegenc_aligned_alloc(size_t size);
void jpegenc_aligned_free(void* ptr);

// Quality scaling of one 64-entry table (natural or zig-zag source order kept).
void jpegenc_scale_qtable(const uint8_t* base, int quality, uint8_t* out);

}  // extern "C"
