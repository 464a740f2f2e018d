#include "platform/components/test/PictureCheck.h"

#include <turbojpeg.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace kv {
namespace test {

bool decodeLuma(const std::vector<uint8_t>& jpeg, DecodedLuma& out) {
    if (jpeg.empty()) return false;
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr) return false;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    bool ok = tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsamp,
                                  &colorspace) == 0 &&
              width > 0 && height > 0;
    if (ok) {
        // Gray output of a YCbCr picture is its luma plane as stored.
        out.luma.assign(static_cast<size_t>(width) * height, 0);
        ok = tjDecompress2(decoder, jpeg.data(), jpeg.size(), out.luma.data(), width, width, height,
                           TJPF_GRAY, 0) == 0;
    }
    tjDestroy(decoder);
    if (!ok) return false;
    out.width = width;
    out.height = height;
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
