// Helpers of the JPEG tests: generated pictures, a temporary directory, the reference codecs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace JpegTest {

struct Picture {
    int width = 0, height = 0, channels = 3;
    std::vector<uint8_t> pixels;  // interleaved
};

// A smooth, textured picture that compresses like a photograph.
Picture naturalPicture(int width, int height, int channels, uint32_t seed = 1);

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

private:
    std::string m_dir;
};

bool writePnm(const std::string& path, const Picture& pic);
std::vector<uint8_t> readFile(const std::string& path);
bool writeFile(const std::string& path, const std::vector<uint8_t>& data);
// Runs a command line; true when it exits with 0.
bool run(const std::string& command);

// Reference planar decode by libjpeg-turbo (accurate integer IDCT, no upsampling).
struct Planes {
    int width = 0, height = 0, count = 0;
    int w[3] = {}, h[3] = {};
    std::vector<uint8_t> data[3];
};
// eighths: output scale in eighths (8 full size, 4 half, ...).
bool turboDecodePlanes(const std::vector<uint8_t>& jpeg, Planes& out, int eighths = 8);

double psnr(const uint8_t* a, const uint8_t* b, size_t n);

}  // namespace JpegTest
