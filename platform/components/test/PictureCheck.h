// Checks of the pictures that the stand-in snapshot service writes: decoded with libjpeg-turbo
// and compared with the frame they were made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {
namespace test {

struct DecodedLuma {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> luma;  // width x height
};

// False when the bytes do not decode.
bool decodeLuma(const std::vector<uint8_t>& jpeg, DecodedLuma& out);
bool decodeLumaFile(const std::string& path, DecodedLuma& out);
// PSNR in dB of the decoded luma against the region (x, y, width x height of the decoded
// picture) of a luma plane with the given stride; 99 for identical samples.
double lumaPsnr(const DecodedLuma& decoded, const uint8_t* plane, int stride, int x, int y);

}  // namespace test
}  // namespace kv
