#include "platform/components/test/PictureCheck.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "app/jpeg/JpegDecoder.h"

namespace kv {
namespace test {

bool decodeLuma(const std::vector<uint8_t>& jpeg, DecodedLuma& out) {
    if (jpeg.empty()) return false;
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    if (ctx == nullptr) return false;
    JPEG_DEC_PARAM_S param{jpeg.data(), static_cast<int32_t>(jpeg.size()), JPEG_OUT_YUV420,
                           JPEG_IDCT_ZV_DEFAULT};
    std::vector<uint8_t> planes[4];
    JPEG_DEC_OUTPUT_S result{};
    const int capacity = 4 * 1024 * 1024;
    for (int i = 0; i < 4; ++i) {
        planes[i].assign(capacity, 0);
        result.plane[i] = planes[i].data();
        result.buffersize[i] = capacity;
    }
    result.down_sample = 8;
    int rc = JPEG_Dec_Decode(ctx, &param, &result);
    JPEG_Dec_Close(ctx);
    if (rc < 0 || result.width <= 0 || result.height <= 0) return false;
    out.width = result.width;
    out.height = result.height;
    out.luma.resize(static_cast<size_t>(out.width) * out.height);
    int stride = result.stride[0] > 0 ? result.stride[0] : out.width;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.luma[static_cast<size_t>(y) * out.width + x] =
                planes[0][static_cast<size_t>(y) * stride + x];
    return true;
}

bool decodeLumaFile(const std::string& path, DecodedLuma& out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    return decodeLuma(bytes, out);
}

double lumaPsnr(const DecodedLuma& decoded, const uint8_t* plane, int stride, int x, int y) {
    double sum = 0;
    for (int row = 0; row < decoded.height; ++row)
        for (int col = 0; col < decoded.width; ++col) {
            double d =
                static_cast<double>(decoded.luma[static_cast<size_t>(row) * decoded.width + col]) -
                plane[static_cast<size_t>(y + row) * stride + x + col];
            sum += d * d;
        }
    double mse = sum / (static_cast<double>(decoded.width) * decoded.height);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace test
}  // namespace kv
