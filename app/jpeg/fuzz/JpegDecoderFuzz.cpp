// libFuzzer target of the decoder: every output type, IDCT mode and scale into planes of a fixed
// size (the first byte selects them).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/jpeg/JpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    static JpegParserRecord* parser = JPEG_Parser_Open();
    if (size < 2 || size > (1u << 24)) return 0;
    const int mode = data[0] & 15;  // IDCT modes 0..14 and one invalid value
    static const int kTypes[4] = {5, 1, 3, 4};
    const int csp = kTypes[(data[0] >> 4) & 3];
    static const int kScales[8] = {8, 4, 2, 1, 3, 5, 6, 7};
    JPEG_DEC_PARAM_S param{data + 1, static_cast<int32_t>(size - 1), csp, mode};
    JPEG_PARSER_RESULT_S head{};
    JPEG_Parser_Start(parser, &param, &head);
    const int cap = 256 * 256;
    std::vector<uint8_t> planes[4];
    JPEG_DEC_OUTPUT_S out{};
    for (int i = 0; i < 4; ++i) {
        planes[i].resize(cap);
        out.plane[i] = planes[i].data();
        out.buffersize[i] = cap;
    }
    out.down_sample = kScales[(data[0] >> 6) | ((size & 1) << 2)];
    JPEG_Dec_Decode(ctx, &param, &out);
    return 0;
}
