// The JPEG decoder: a flat interface over an opaque decoder context.
//
// One call of JPEG_Dec_Decode decodes one picture (sequential or progressive, Huffman- or
// arithmetic-coded, lossless, or JPEG-LS) into the caller's planes or into a file. Results are 0
// or more on success and negative codes on failure; messages go to standard output. A context is
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

enum {
    JPEG_DEC_LIB_VERSION = 0x4000000,
};

// IDCT modes of JPEG_DEC_PARAM_S::idctflag.
enum {
    JPEG_IDCT_ZV_DEFAULT = 0,
    JPEG_IDCT_ISLOW = 1,
};

// Output types of JPEG_DEC_PARAM_S::csptype.
enum {
    JPEG_OUT_YUV420 = 1,
    JPEG_OUT_YUV400 = 3,
    JPEG_OUT_YUV444 = 4,
    JPEG_OUT_TYPES = 5,  // the picture's own layout
};

struct JPEG_DEC_OPEN_PARAM_S {
    int32_t nWidth;
    int32_t nHeight;
};

struct JPEG_DEC_PARAM_S {
    const uint8_t* data;
    int32_t length;
    int32_t csptype;   // in: requested output type; out: the type used
    int32_t idctflag;  // IDCT mode
};

struct JPEG_DEC_EXIF_BUFFER_S {
    uint8_t* buffer;
    int32_t capacity;
    int32_t length;  // out
};

struct JPEG_DEC_EXIF_S {
    uint32_t enable;  // 1: copy the APP1 Exif payload
    JPEG_DEC_EXIF_BUFFER_S* buffer;
};

struct JPEG_DEC_OUTPUT_S {
    uint8_t* plane[4];      // null first plane (or capacity below 1): file output
    int32_t buffersize[4];  // capacity of each plane in bytes
    int32_t stride[4];      // in: requested pitches (0: the library's); out: pitches used
    int32_t width;          // out; 0 after a failure
    int32_t height;         // out; 0 after a failure
    int32_t bits;           // out: sample precision
    int32_t jpeg_type;      // out: layout code (0 after conversion to 4:2:0)
    int32_t coding_type;    // out: 0 SOF0, 1 SOF1, 2 SOF2, 3 SOF3, 9 SOF9, 10 SOF10, 16 SOF55
    int32_t reserved0;
    FILE* out_file;       // destination of file output
    int32_t down_sample;  // in/out: output scale in eighths
    int32_t reserved1;
    JPEG_DEC_EXIF_S* exif;
};

struct JPEG_PARSER_RESULT_S {
    int32_t width;
    int32_t height;
    int32_t jpeg_type;
    int32_t coding_type;
    int32_t bits;
};

struct MJpegDecodeContext;
struct JpegParserRecord;

int32_t JPEG_Dec_lib_getVersion(void);
int32_t JPEG_Dec_lib_checkVersion(int32_t version);
const char* JPEG_Dec_lib_svnVersion(void);
int32_t JPEG_Dec_Prepare(int32_t value);

MJpegDecodeContext* JPEG_Dec_Open(const JPEG_DEC_OPEN_PARAM_S* param);
int32_t JPEG_Dec_Decode(MJpegDecodeContext* ctx, JPEG_DEC_PARAM_S* param, JPEG_DEC_OUTPUT_S* out);
MJpegDecodeContext* JPEG_Dec_Close(MJpegDecodeContext* ctx);

JpegParserRecord* JPEG_Parser_Open(void);
int32_t JPEG_Parser_Start(JpegParserRecord* parser, const JPEG_DEC_PARAM_S* param,
                          JPEG_PARSER_RESULT_S* result);
void JPEG_Parser_Close(JpegParserRecord* parser);

}  // extern "C"
