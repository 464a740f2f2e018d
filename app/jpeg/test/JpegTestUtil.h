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

// A small writer of lossless Huffman frames (T.81 Annex H): one DHT of 16 symbols (difference
// categories 0..15; 17 with category16) with 5-bit codes, one interleaved scan, RSTn markers after
// every restartInterval pixels when it is set.
struct LosslessFrame {
    int width = 0, height = 0, channels = 1;
    int precision = 8, predictor = 1, pointTransform = 0;
    int table = 0;            // DC table the scan names
    bool defineTable = true;  // false: the frame brings no DHT (the scan's table is missing)
    bool category16 = false;  // the table holds category 16 too (which a DC table may not)
    int restartInterval = 0;
    int firstSampling = 0x11;  // H and V of the first component (the others have 1 and 1)
};
// The prediction of a lossless sample by predictor p (T.81 Table H.1) from its left, upper and
// upper-left neighbours.
int predictFor(int p, int ra, int rb, int rc);
// diffs: one difference per sample, in scan order (MCU by MCU, components interleaved, a
// component's blocks in the MCU row by row).
std::vector<uint8_t> losslessFrame(const LosslessFrame& frame, const std::vector<int>& diffs);
// The frame of a picture with its own differences under the predictor: samples of `precision`
// bits, predicted as the decoder predicts them (one component: the planar scan's rules; three:
// the RGB scan's), prediction starting anew at each restart.
std::vector<uint8_t> losslessJpeg(const Picture& pic, int predictor, int precision = 8,
                                  int restartInterval = 0);

}  // namespace JpegTest
