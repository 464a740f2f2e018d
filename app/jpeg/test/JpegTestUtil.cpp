/*
 * Generates test pictures, writes and reads them as files, runs shell commands, and produces JPEG
 * streams together with reference decodes to compare against. For lossless streams, losslessJpeg
 * turns a picture into prediction differences, using predictFor away from the edges, and hands
 * them to losslessFrame, which writes the markers and packs the entropy-coded bits through
 * putBits. Because losslessFrame accepts arbitrary differences and header fields, it can also be
 * driven directly with streams no picture would give. turboDecodePlanes decodes through TurboJPEG,
 * and psnr scores two byte buffers.
 */
#include "app/jpeg/test/JpegTestUtil.h"

#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace JpegTest {

// Sums two sine patterns, a horizontal ramp and small noise, with a phase shift per channel so the
// channels differ. The same arguments repeat the same noise, since the generator is seeded only
// from seed and wraps as unsigned arithmetic.
Picture naturalPicture(int width, int height, int channels, uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.pixels.resize(static_cast<size_t>(width) * height * channels);
    uint32_t rng = seed * 2654435761u + 12345u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                rng = rng * 1664525u + 1013904223u;
                // Four bits of the generator give noise from -7.5 to 7.5. With the other terms the
                // value stays roughly between 20 and 236, so flat clipped areas do not appear.
                double noise = ((rng >> 24) & 15) - 7.5;
                double v = 128 + 60 * std::sin(x * 0.05 + c) * std::cos(y * 0.037 - c * 0.5) +
                           30 * std::sin((x + 2 * y) * 0.21 + c * 1.7) +
                           20.0 * (x - width / 2) / (width + 1) + noise;
                p.pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
    return p;
}

TempDir::TempDir() {
    // mkdtemp rewrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kv_jpeg_XXXXXX";
    char* d = mkdtemp(tmpl);
    m_dir = d ? d : "/tmp";
}

TempDir::~TempDir() {
    // The constructor falls back to /tmp itself when no directory could be made; this test keeps
    // the shared directory from being deleted.
    if (m_dir != "/tmp") run("rm -rf '" + m_dir + "'");
}

bool writePnm(const std::string& path, const Picture& pic) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // One channel gives a binary greymap (P5); any other count is labelled P6, which readers take
    // as three interleaved bytes per pixel.
    fprintf(f, "P%d\n%d %d\n255\n", pic.channels == 1 ? 5 : 6, pic.width, pic.height);
    fwrite(pic.pixels.data(), 1, pic.pixels.size(), f);
    fclose(f);
    return true;
}

// A file that cannot be opened gives an empty vector, the same result as an empty file.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    size_t n = fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return n == data.size();
}

bool run(const std::string& command) {
    // True only for a zero status from system. In a compound command such as "a; b" the
    // redirection covers just the last part.
    return system((command + " 2>/dev/null").c_str()) == 0;
}

// Decodes to separate planes at eighths/8 of the full size, without colour conversion. Returns
// false if the header or the decode fails, and out may already be resized by then.
bool turboDecodePlanes(const std::vector<uint8_t>& jpeg, Planes& out, int eighths) {
    tjhandle h = tjInitDecompress();
    if (!h) return false;
    int w = 0, hh = 0, ss = 0, cs = 0;
    bool ok = tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &w, &hh, &ss, &cs) == 0;
    if (ok) {
        // Rounds up, to match TurboJPEG's scaled sizes: a width of 101 at 4 eighths gives (404 +
        // 7) / 8 = 51.
        w = (w * eighths + 7) / 8;
        hh = (hh * eighths + 7) / 8;
        out.width = w;
        out.height = hh;
        out.count = ss == TJSAMP_GRAY ? 1 : 3;
        unsigned char* planes[3] = {};
        int strides[3] = {};
        for (int i = 0; i < out.count; ++i) {
            out.w[i] = tjPlaneWidth(i, w, ss);
            out.h[i] = tjPlaneHeight(i, hh, ss);
            out.data[i].assign(static_cast<size_t>(out.w[i]) * out.h[i], 0);
            planes[i] = out.data[i].data();
            // Rows are packed with no padding, so the stride equals the plane width and out.data
            // can be compared directly.
            strides[i] = out.w[i];
        }
        ok = tjDecompressToYUVPlanes(h, jpeg.data(), jpeg.size(), planes, w, strides, hh,
                                     TJFLAG_ACCURATEDCT) == 0;
    }
    tjDestroy(h);
    return ok;
}

double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    // Identical buffers, and empty ones, would divide by zero below, so they score a fixed 99. For
    // scale, a difference of 1 in every byte gives about 48.1.
    if (se == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * n / se);
}

namespace {

// Appends the low len bits of v, highest first. acc and n carry the unfinished byte between calls,
// so one pair must serve the whole scan.
void putBits(std::vector<uint8_t>& out, uint32_t& acc, int& n, uint32_t v, int len) {
    for (int i = len - 1; i >= 0; --i) {
        acc = (acc << 1) | ((v >> i) & 1);
        if (++n == 8) {
            out.push_back(static_cast<uint8_t>(acc));
            // Inside entropy-coded data an 0xFF byte must be followed by a zero, or a decoder
            // would read it as the start of a marker.
            if (acc == 0xFF) out.push_back(0);
            acc = 0;
            n = 0;
        }
    }
}

}  // namespace

// ra is the left neighbour, rb the one above and rc the one above left. The shifts round down for
// negative differences: selector 5 with 100, 97, 100 gives 100 + (-3 >> 1) = 98. Selector 7 shares
// the default branch with unlisted values.
int predictFor(int p, int ra, int rb, int rc) {
    switch (p) {
        case 1:
            return ra;
        case 2:
            return rb;
        case 3:
            return rc;
        case 4:
            return ra + rb - rc;
        case 5:
            return ra + ((rb - rc) >> 1);
        case 6:
            return rb + ((ra - rc) >> 1);
        default:
            return (ra + rb) >> 1;
    }
}

// Expects diffs in scan order, channels interleaved within each pixel. The scan's length follows
// diffs.size(), not the width and height in the header.
std::vector<uint8_t> losslessFrame(const LosslessFrame& fr, const std::vector<int>& diffs) {
    const int W = fr.width, H = fr.height, N = fr.channels;
    std::vector<uint8_t> f = {0xFF, 0xD8};
    const int symbols = fr.category16 ? 17 : 16;
    if (fr.defineTable) {
        f.insert(f.end(), {0xFF, 0xC4, 0, static_cast<uint8_t>(3 + 16 + symbols),
                           static_cast<uint8_t>(fr.table)});
        // All symbols get 5-bit codes. Listed in ascending order, they receive canonical codes
        // equal to their own values, which is why the scan can write a category directly as 5
        // bits.
        for (int l = 1; l <= 16; ++l) f.push_back(static_cast<uint8_t>(l == 5 ? symbols : 0));
        for (int s = 0; s < symbols; ++s) f.push_back(static_cast<uint8_t>(s));
    }
    if (fr.restartInterval)
        f.insert(f.end(), {0xFF, 0xDD, 0, 4, static_cast<uint8_t>(fr.restartInterval >> 8),
                           static_cast<uint8_t>(fr.restartInterval)});
    const uint8_t sof[] = {0xFF,
                           0xC3,
                           0,
                           static_cast<uint8_t>(8 + 3 * N),
                           static_cast<uint8_t>(fr.precision),
                           static_cast<uint8_t>(H >> 8),
                           static_cast<uint8_t>(H),
                           static_cast<uint8_t>(W >> 8),
                           static_cast<uint8_t>(W),
                           static_cast<uint8_t>(N)};
    f.insert(f.end(), sof, sof + sizeof(sof));
    for (int c = 0; c < N; ++c) {
        f.push_back(static_cast<uint8_t>(c + 1));
        f.push_back(static_cast<uint8_t>(c ? 0x11 : fr.firstSampling));
        f.push_back(0);
    }
    f.insert(f.end(), {0xFF, 0xDA, 0, static_cast<uint8_t>(6 + 2 * N), static_cast<uint8_t>(N)});
    for (int c = 0; c < N; ++c) {
        f.push_back(static_cast<uint8_t>(c + 1));
        f.push_back(static_cast<uint8_t>(fr.table << 4));
    }
    f.insert(f.end(),
             {static_cast<uint8_t>(fr.predictor), 0, static_cast<uint8_t>(fr.pointTransform)});
    uint32_t acc = 0;
    int n = 0;
    int pixel = 0, marker = 0;
    for (size_t i = 0; i < diffs.size(); ++i) {
        // True at the first channel of each pixel, so a restart marker never splits a pixel. With
        // an interval of 4, markers precede pixels 4, 8 and so on, but not pixel 0, and none
        // follows the last pixel.
        if (fr.restartInterval && i % size_t(N) == 0) {
            if (pixel && pixel % fr.restartInterval == 0) {
                while (n) putBits(f, acc, n, 1, 1);
                // The partial byte is first filled with ones, since markers must be byte aligned.
                // Marker numbers cycle through 0 to 7.
                f.insert(f.end(), {0xFF, static_cast<uint8_t>(0xD0 + marker++ % 8)});
            }
            ++pixel;
        }
        // Differences are taken modulo 65536 and brought into -32768..32767, so 40000 is coded as
        // -25536.
        int d = diffs[i] & 0xFFFF;
        if (d >= 32768) d -= 65536;
        int ssss = 0;
        // Counts the bits in the magnitude: 0 gives category 0, 3 gives 2, and -32768 gives 16.
        for (int a = std::abs(d); a; a >>= 1) ++ssss;
        putBits(f, acc, n, static_cast<uint32_t>(ssss), 5);
        // Categories 0 and 16 each stand for a single value and carry no extra bits. Negative
        // values are offset so their top bit is 0: in category 2, -3 becomes -3 + 4 - 1 = 0,
        // written 00, while 3 is written 11.
        if (ssss && ssss < 16)
            putBits(f, acc, n, static_cast<uint32_t>(d < 0 ? d + (1 << ssss) - 1 : d), ssss);
    }
    while (n) putBits(f, acc, n, 1, 1);
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

// The prediction choices here must mirror the decoder's exactly, as each difference is only
// meaningful against the same predicted value. One-channel and multi-channel pictures follow
// different edge rules.
std::vector<uint8_t> losslessJpeg(const Picture& pic, int predictor, int precision,
                                  int restartInterval) {
    const int W = pic.width, H = pic.height, N = pic.channels;
    const int half = 1 << (precision - 1);
    auto at = [&](int x, int y, int c) {
        return int(pic.pixels[(static_cast<size_t>(y) * W + x) * N + c]);
    };
    std::vector<int> diffs;
    diffs.reserve(pic.pixels.size());
    int ry = 0, rx = 0;  // where the last restart interval began
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int i = y * W + x;
            if (restartInterval && i && i % restartInterval == 0) {
                ry = y;
                rx = x;
            }
            // An interval's first line is one picture width long and may wrap onto the next row.
            // With width 5 and interval 7, the restart falls at x = 2, y = 1, and the line runs on
            // through x = 0 and 1 of row 2.
            const bool firstLine = y == ry || (y == ry + 1 && x < rx);
            for (int c = 0; c < N; ++c) {
                int pred;
                if (N == 1) {
                    // planar scan: the first line of an interval from the left, its first sample
                    // (and the first sample of any row of that line) from half the range
                    const bool left = x == 0 || (y == ry && x == rx);
                    if (firstLine)
                        pred = left ? half : at(x - 1, y, c);
                    else if (left)
                        pred = at(x, y - 1, c);
                    else
                        pred = predictFor(predictor, at(x - 1, y, c), at(x, y - 1, c),
                                          at(x - 1, y - 1, c));
                } else if (y == ry && x == rx) {
                    pred = half;  // RGB scan: the interval's first pixel
                } else if (firstLine || x == 0) {
                    // from the left; a row's first pixel from the row above
                    pred = x ? at(x - 1, y, c) : at(0, y - 1, c);
                } else {
                    pred = predictFor(predictor, at(x - 1, y, c), at(x, y - 1, c),
                                      at(x - 1, y - 1, c));
                }
                diffs.push_back(at(x, y, c) - pred);
            }
        }
    LosslessFrame fr;
    fr.width = W;
    fr.height = H;
    fr.channels = N;
    fr.precision = precision;
    fr.predictor = predictor;
    fr.restartInterval = restartInterval;
    return losslessFrame(fr, diffs);
}

}  // namespace JpegTest
