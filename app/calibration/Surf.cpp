/*
 * Finds SURF keypoints in grey images, describes each with 64 numbers and pairs them between two
 * images. An integral image reduces a box sum to four reads, and both detection and orientation
 * work from it. Detection takes maxima of a box-filter Hessian determinant over position and
 * filter size, refines and sorts them; SurfExtract then orients and describes them, dropping those
 * it cannot. MatchImagePair runs this on both images, hands the sets to the sequence matcher and
 * collects the pairs its mask keeps. Descriptor row k belongs to keypoint k, so the two must be
 * reordered or removed together.
 */
#include "app/calibration/Surf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/calibration/CalibSupport.h"

namespace Calib {

namespace {

// Gradients are 20 x 20 differences inside a patch one pixel larger each way. The descriptor loops
// split them into 4 x 4 cells of 5 x 5, so this value is tied to them.
constexpr int kPatch = 20;
constexpr int kOriRadius = 6;

// Sums modulo 2^32: every box sum of an image is below 2^32, so differences stay exact whatever
// the image size.
struct Integral {
    std::vector<uint32_t> sum;
    int32_t rows = 0, cols = 0;  // image height + 1, width + 1
};

// Row 0 and column 0 stay zero, so boxes touching the image edge need no special case. For the
// pixels 1 2 / 3 4 the last two rows are 0 1 3 and 0 4 10, and the lower right pixel comes back as
// 10 - 3 - 4 + 1 = 4. Image rows must be stored without padding.
void BuildIntegralImage(const GrayImage& img, Integral& ii) {
    ii.rows = img.height + 1;
    ii.cols = img.width + 1;
    ii.sum.assign(static_cast<size_t>(ii.rows) * ii.cols, 0);
    for (int32_t y = 0; y < img.height; ++y) {
        uint32_t rowSum = 0;
        const uint8_t* src = img.data + static_cast<size_t>(y) * img.width;
        uint32_t* prev = &ii.sum[static_cast<size_t>(y) * ii.cols];
        uint32_t* cur = prev + ii.cols;
        for (int32_t x = 0; x < img.width; ++x) {
            rowSum += src[x];
            cur[x + 1] = prev[x + 1] + rowSum;
        }
    }
}

// Corners are positions in the integral image, so x1 and y1 lie just past the last pixel of the
// box.
struct BoxDef {
    int x0, y0, x1, y1, weight;
};

struct ScaledBox {
    int32_t p0, p1, p2, p3;  // offsets of (x0, y0), (x0, y1), (x1, y0), (x1, y1)
    float w;
};

// The weights of each pattern add up to zero, so a flat area gives no response whatever its
// brightness. The Hessian patterns are drawn on a 9 x 9 filter, the Haar ones on 4 x 4.
const BoxDef kDxx[3] = {{0, 2, 3, 7, 1}, {3, 2, 6, 7, -2}, {6, 2, 9, 7, 1}};
const BoxDef kDyy[3] = {{2, 0, 7, 3, 1}, {2, 3, 7, 6, -2}, {2, 6, 7, 9, 1}};
const BoxDef kDxy[4] = {{1, 1, 4, 4, 1}, {5, 1, 8, 4, -1}, {1, 5, 4, 8, -1}, {5, 5, 8, 8, 1}};
const BoxDef kHaarX[2] = {{0, 0, 2, 4, -1}, {2, 0, 4, 4, 1}};
// Top minus bottom: positive means brightness growing upwards, while image y grows downwards.
// SurfExtract negates the sum for this reason when it forms the angle.
const BoxDef kHaarY[2] = {{0, 0, 4, 2, 1}, {0, 2, 4, 4, -1}};

// Dividing each weight by the area after rounding makes responses averages per pixel, comparable
// between filter sizes. From base 9 to size 15, the box (0, 2)-(3, 7) becomes (0, 3)-(5, 12) with
// weight 1 / 45.
void ScaleBoxPattern(const BoxDef* src, ScaledBox* dst, int n, int base, int size, int32_t stride) {
    float ratio = static_cast<float>(size) / base;
    for (int k = 0; k < n; ++k) {
        int x0 = RoundHalfUp(ratio * src[k].x0), y0 = RoundHalfUp(ratio * src[k].y0);
        int x1 = RoundHalfUp(ratio * src[k].x1), y1 = RoundHalfUp(ratio * src[k].y1);
        dst[k].p0 = x0 + y0 * stride;
        dst[k].p1 = x0 + y1 * stride;
        dst[k].p2 = x1 + y0 * stride;
        dst[k].p3 = x1 + y1 * stride;
        int area = (x1 - x0) * (y1 - y0);
        dst[k].w = area != 0 ? static_cast<float>(src[k].weight) / area : 0.0f;
    }
}

// Takes p as the filter's top left corner in the integral image. Nothing is checked here, so the
// caller must keep the filter's right and lower edges inside the table.
float boxResponse(const uint32_t* p, const ScaledBox* box, int n) {
    double d = 0;
    for (int k = 0; k < n; ++k) {
        uint32_t s = p[box[k].p0] + p[box[k].p3] - p[box[k].p1] - p[box[k].p2];
        d += box[k].w * static_cast<double>(s);
    }
    return static_cast<float>(d);
}

// Responses of one filter size, sampled every step pixels. Samples too close to the border for the
// filter to fit stay zero.
struct Layer {
    int32_t size = 0, step = 1, rows = 0, cols = 0;
    std::vector<float> det, trace;
};

void ComputeHessianLayer(const Integral& ii, Layer& L) {
    if (L.size >= ii.rows || L.size >= ii.cols) return;
    ScaledBox dx[3], dy[3], dxy[4];
    ScaleBoxPattern(kDxx, dx, 3, 9, L.size, ii.cols);
    ScaleBoxPattern(kDyy, dy, 3, 9, L.size, ii.cols);
    ScaleBoxPattern(kDxy, dxy, 4, 9, L.size, ii.cols);
    int32_t samplesI = 1 + (ii.rows - 1 - L.size) / L.step;
    int32_t samplesJ = 1 + (ii.cols - 1 - L.size) / L.step;
    // Results are stored at the sample of the filter's centre, not of its corner. That puts all
    // layers of an octave on one grid, which FindLayerMaxima needs when it reads three layers at
    // the same index. Size 15 at step 1 gives a margin of 7.
    int32_t margin = (L.size / 2) / L.step;
    for (int32_t i = 0; i < samplesI; ++i) {
        const uint32_t* p = &ii.sum[static_cast<size_t>(i) * L.step * ii.cols];
        float* det = &L.det[static_cast<size_t>(i + margin) * L.cols + margin];
        float* tr = &L.trace[static_cast<size_t>(i + margin) * L.cols + margin];
        for (int32_t j = 0; j < samplesJ; ++j, p += L.step) {
            float Dxx = boxResponse(p, dx, 3), Dyy = boxResponse(p, dy, 3),
                  Dxy = boxResponse(p, dxy, 4);
            // The determinant is positive where brightness curves the same way in both directions,
            // as on a blob; the trace is then positive for a dark blob and negative for a bright
            // one.
            det[j] = Dxx * Dyy - 0.81f * Dxy * Dxy;
            tr[j] = Dxx + Dyy;
        }
    }
}

// Quadratic refinement of a maximum from its 3 x 3 x 3 neighbourhood n[layer][3 x 3].
bool RefineKeypoint(const float n[3][9], int dx, int dy, int ds, SurfKeypoint& kp) {
    // In b and A, the negated gradient and the second differences, index 4 is the centre, 3 and 5
    // its left and right, 1 and 7 above and below. Solving A x = b finds the peak of the fitted
    // quadratic. With 8, 10, 9 along a row and no cross terms, b is -0.5, A is -3 and the peak
    // lies 0.167 samples to the right.
    float b[3] = {-(n[1][5] - n[1][3]) / 2, -(n[1][7] - n[1][1]) / 2, -(n[2][4] - n[0][4]) / 2};
    float A[3][3] = {
        {n[1][3] - 2 * n[1][4] + n[1][5], (n[1][8] - n[1][6] - n[1][2] + n[1][0]) / 4,
         (n[2][5] - n[2][3] - n[0][5] + n[0][3]) / 4},
        {(n[1][8] - n[1][6] - n[1][2] + n[1][0]) / 4, n[1][1] - 2 * n[1][4] + n[1][7],
         (n[2][7] - n[2][1] - n[0][7] + n[0][1]) / 4},
        {(n[2][5] - n[2][3] - n[0][5] + n[0][3]) / 4, (n[2][7] - n[2][1] - n[0][7] + n[0][1]) / 4,
         n[0][4] - 2 * n[1][4] + n[2][4]}};
    auto det3 = [](const float m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    float d = det3(A);
    if (d == 0 || !std::isfinite(d)) return false;
    double inv = 1.0 / d;
    float x[3];
    // Cramer's rule: column c of A is replaced by b to get component c.
    for (int c = 0; c < 3; ++c) {
        float M[3][3];
        std::memcpy(M, A, sizeof M);
        for (int r = 0; r < 3; ++r) M[r][c] = b[r];
        x[c] = static_cast<float>(det3(M) * inv);
    }
    // An offset of more than one sample falls outside the neighbourhood the quadratic was fitted
    // to, so the candidate is refused.
    bool ok = (x[0] != 0 || x[1] != 0 || x[2] != 0) && std::fabs(x[0]) <= 1 &&
              std::fabs(x[1]) <= 1 && std::fabs(x[2]) <= 1;
    if (ok) {
        // Offsets are in samples and layers; dx, dy and ds turn them into pixels and filter size.
        kp.x += x[0] * dx;
        kp.y += x[1] * dy;
        kp.size = static_cast<float>(RoundHalfUp(kp.size + x[2] * ds));
    }
    return ok;
}

void FindLayerMaxima(const Layer& below, const Layer& L, const Layer& above, int32_t octave,
                     float threshold, std::vector<SurfKeypoint>& out) {
    if (L.det.empty() || below.det.empty() || above.det.empty()) return;
    const int32_t step = L.step, size = L.size;
    // Taken from the layer above because its filter is the largest of the three. The extra sample
    // keeps the whole 3 x 3 neighbourhood within computed responses.
    const int32_t margin = (above.size / 2) / step + 1;
    const int32_t cols = L.cols;
    for (int32_t i = margin; i < L.rows - margin; ++i) {
        for (int32_t j = margin; j < L.cols - margin; ++j) {
            size_t at = static_cast<size_t>(i) * cols + j;
            float v = L.det[at];
            if (!(v > threshold)) continue;
            float n[3][9];
            const Layer* layers[3] = {&below, &L, &above};
            for (int l = 0; l < 3; ++l) {
                const float* d = &layers[l]->det[at];
                const float vals[9] = {d[-cols - 1], d[-cols],    d[-cols + 1], d[-1],      d[0],
                                       d[1],         d[cols - 1], d[cols],      d[cols + 1]};
                std::memcpy(n[l], vals, sizeof vals);
            }
            // The value must exceed all 26 neighbours strictly, so two equal adjacent peaks cancel
            // each other instead of giving duplicates.
            bool maximum = true;
            for (int l = 0; l < 3 && maximum; ++l)
                for (int k = 0; k < 9; ++k)
                    if (!(l == 1 && k == 4) && !(v > n[l][k])) {
                        maximum = false;
                        break;
                    }
            if (!maximum) continue;
            SurfKeypoint kp;
            // Undoes the storage margin to find the filter's corner, then adds half the filter to
            // reach its centre. With size 18, step 2 and j = 20 this is 2 * (20 - 4) + 8.5 = 40.5.
            kp.x = step * (j - (size / 2) / step) + (size - 1) * 0.5f;
            kp.y = step * (i - (size / 2) / step) + (size - 1) * 0.5f;
            kp.size = static_cast<float>(size);
            kp.angle = -1;
            kp.response = v;
            kp.octave = octave;
            float t = L.trace[at];
            kp.laplacian = (t > 0) - (t < 0);
            kp.weight = 1.0f;
            // Sizes within an octave are evenly spaced, so the gap to the layer below also holds
            // for the one above.
            if (RefineKeypoint(n, step, step, size - below.size, kp)) out.push_back(kp);
        }
    }
}

void DetectHessianKeypoints(const Integral& ii, std::vector<SurfKeypoint>& keypoints, int octaves,
                            int layersPer, float threshold) {
    const int32_t height = ii.rows - 1, width = ii.cols - 1;
    // The first and last layer of an octave serve only as neighbours. With two layers per octave,
    // the first octave has sizes 9, 15, 21 and 27, and maxima are sought at 15 and 21.
    const int per = layersPer + 2;
    std::vector<Layer> layers(static_cast<size_t>(octaves) * per);
    for (int o = 0; o < octaves; ++o)
        for (int k = 0; k < per; ++k) {
            Layer& L = layers[static_cast<size_t>(o) * per + k];
            L.size = (9 + 6 * k) << o;
            L.step = 1 << o;
            L.rows = height / L.step;
            L.cols = width / L.step;
            L.det.assign(static_cast<size_t>(L.rows) * L.cols, 0.0f);
            L.trace.assign(static_cast<size_t>(L.rows) * L.cols, 0.0f);
            ComputeHessianLayer(ii, L);
        }
    std::vector<SurfKeypoint> found;
    for (int o = 0; o < octaves; ++o)
        for (int k = 1; k <= layersPer; ++k) {
            size_t base = static_cast<size_t>(o) * per;
            // A layer whose filter does not fit the image has no responses.
            const Layer& L = layers[base + k];
            if (L.size >= ii.rows || L.size >= ii.cols) continue;
            // The layer above needs its own test: its zeros would otherwise count as beaten
            // neighbours and let false maxima through. The layer below is smaller and fits
            // whenever this one does.
            if (layers[base + k + 1].size >= ii.rows || layers[base + k + 1].size >= ii.cols)
                continue;
            FindLayerMaxima(layers[base + k - 1], L, layers[base + k + 1], o, threshold, found);
        }
    std::stable_sort(found.begin(), found.end(), KeypointOrder);
    // Appending keeps keypoints already in the list in front of the sorted new ones.
    keypoints.insert(keypoints.end(), found.begin(), found.end());
}

// Normalised to sum to 1 and centred at (n - 1) / 2, so an even length such as 20 peaks between
// its two middle entries.
std::vector<float> gaussianKernel(int n, double sigma) {
    std::vector<float> k(n);
    double sum = 0, scale = -0.5 / (sigma * sigma);
    std::vector<double> t(n);
    for (int i = 0; i < n; ++i) {
        double x = i - (n - 1) * 0.5;
        t[i] = std::exp(scale * x * x);
        sum += t[i];
    }
    for (int i = 0; i < n; ++i) k[i] = static_cast<float>(t[i] / sum);
    return k;
}

}  // namespace

// Strongest response first; the later fields only break ties, so that the order does not depend on
// how the keypoints were found.
bool KeypointOrder(const SurfKeypoint& a, const SurfKeypoint& b) {
    if (a.response != b.response) return a.response > b.response;
    if (a.size != b.size) return a.size > b.size;
    if (a.octave != b.octave) return a.octave > b.octave;
    if (a.y != b.y) return a.y > b.y;
    return a.x < b.x;
}

// With an empty image or no keypoints it returns early and leaves descriptors as they were, so a
// caller has to check them, as MatchImagePair does.
void SurfExtract(const GrayImage& image, std::vector<SurfKeypoint>& keypoints,
                 SurfDescriptors& descriptors, int32_t type) {
    if (image.data == nullptr || image.width <= 0 || image.height <= 0) return;
    Integral ii;
    BuildIntegralImage(image, ii);
    // Type 1 searches one octave, type 2 four octaves with a higher threshold. Any other type
    // detects nothing, and only the keypoints passed in are described.
    if (type == 1) DetectHessianKeypoints(ii, keypoints, 1, 4, 300);
    if (type == 2) DetectHessianKeypoints(ii, keypoints, 4, 2, 700);
    const size_t N = keypoints.size();
    if (N == 0) return;
    std::vector<float> desc(N * 64, 0.0f);

    // Orientation samples in a circle of radius 6 and their Gaussian weights (sigma 2.5).
    std::vector<float> g = gaussianKernel(2 * kOriRadius + 1, 2.5);
    std::vector<int> sx, sy;
    std::vector<float> sw;
    for (int i = -kOriRadius; i <= kOriRadius; ++i)
        for (int j = -kOriRadius; j <= kOriRadius; ++j)
            if (i * i + j * j <= kOriRadius * kOriRadius) {
                sx.push_back(i);
                sy.push_back(j);
                sw.push_back(g[i + kOriRadius] * g[j + kOriRadius]);
            }
    const int samples = static_cast<int>(sx.size());
    std::vector<float> h = gaussianKernel(kPatch, 3.3);
    float DW[kPatch][kPatch];
    for (int r = 0; r < kPatch; ++r)
        for (int c = 0; c < kPatch; ++c) DW[r][c] = h[r] * h[c];

    std::vector<float> X(samples), Y(samples), angle(samples);
    std::vector<uint8_t> window;
    uint8_t patch[kPatch + 1][kPatch + 1];
    for (size_t k = 0; k < N; ++k) {
        SurfKeypoint& kp = keypoints[k];
        // Scale of the keypoint, with filter size 9 standing for 1.2. Size 15 gives s = 2, Haar
        // filters of w = 8 pixels, orientation samples up to 12 pixels away and a window of 42
        // pixels.
        float s = kp.size * 1.2f / 9.0f;
        int w = 2 * RoundHalfUp(2 * s);
        if (ii.rows < w || ii.cols < w || w <= 0) {
            // A size of -1 marks the keypoint for removal at the end; erasing it here would shift
            // the rows of desc against the keypoints.
            kp.size = -1;
            continue;
        }
        ScaledBox hx[2], hy[2];
        ScaleBoxPattern(kHaarX, hx, 2, 4, w, ii.cols);
        ScaleBoxPattern(kHaarY, hy, 2, 4, w, ii.cols);
        int used = 0;
        for (int q = 0; q < samples; ++q) {
            int px = RoundHalfUp(kp.x + sx[q] * s - (w - 1) / 2.0f);
            int py = RoundHalfUp(kp.y + sy[q] * s - (w - 1) / 2.0f);
            // Samples whose filter would leave the image are skipped and the others packed to the
            // front, so only the first used entries of X and Y are valid.
            if (px < 0 || px >= ii.cols - w || py < 0 || py >= ii.rows - w) continue;
            const uint32_t* p = &ii.sum[static_cast<size_t>(py) * ii.cols + px];
            X[used] = boxResponse(p, hx, 2) * sw[q];
            Y[used] = boxResponse(p, hy, 2) * sw[q];
            ++used;
        }
        if (used == 0) {
            kp.size = -1;
            continue;
        }
        FastAtan2Array(Y.data(), X.data(), angle.data(), used, true);
        float bestX = 0, bestY = 0, bestMod = 0;
        // Slides a sector reaching just under 30 degrees to either side round the circle and keeps
        // the one with the longest summed gradient. The test above 330 handles the wrap: an angle
        // of 355 against d = 5 differs by 350 and still counts.
        for (int d = 0; d < 360; d += 5) {
            float sumX = 0, sumY = 0;
            for (int q = 0; q < used; ++q) {
                int diff = std::abs(RoundHalfUp(angle[q]) - d);
                if (diff < 30 || diff > 330) {
                    sumX += X[q];
                    sumY += Y[q];
                }
            }
            float mod = sumX * sumX + sumY * sumY;
            if (mod > bestMod) {
                bestMod = mod;
                bestX = sumX;
                bestY = sumY;
            }
        }
        kp.angle = FastAtan2(-bestY, bestX);

        // The oriented window of 21 s around the keypoint, resampled to 21 x 21.
        int n = TruncToInt32(21 * s);
        if (n <= 0) {
            kp.size = -1;
            continue;
        }
        window.assign(static_cast<size_t>(n) * n, 0);
        float theta = kp.angle * 0.017453292f;
        float sinT = std::sin(theta), cosT = std::cos(theta);
        float o = -(n - 1) / 2.0f;
        // Start of the window: its upper left corner relative to the centre, rotated by theta.
        // Stepping along a row adds (cosT, sinT), so the window's x axis follows the dominant
        // gradient and the descriptor turns with the image.
        float startX = kp.x + o * cosT - o * sinT;
        float startY = kp.y + o * sinT + o * cosT;
        for (int r = 0; r < n; ++r) {
            double px = startX - r * sinT, py = startY + r * cosT;
            for (int c = 0; c < n; ++c, px += cosT, py += sinT) {
                int ix = TruncToInt32(px), iy = TruncToInt32(py);
                int value;
                // Bilinear interpolation reads the pixel to the right and the row below, hence the
                // limits one short of the edge. Elsewhere the nearest border pixel stands in.
                if (ix >= 0 && ix < image.width - 1 && iy >= 0 && iy < image.height - 1) {
                    float a = static_cast<float>(px - ix), b = static_cast<float>(py - iy);
                    const uint8_t* p = image.data + static_cast<size_t>(iy) * image.width + ix;
                    value = RoundHalfUp(p[0] * (1 - a) * (1 - b) + p[1] * a * (1 - b) +
                                        p[image.width] * (1 - a) * b + p[image.width + 1] * a * b);
                } else {
                    int cx = std::min(std::max(RoundHalfUp(px), 0), image.width - 1);
                    int cy = std::min(std::max(RoundHalfUp(py), 0), image.height - 1);
                    value = image.data[static_cast<size_t>(cy) * image.width + cx];
                }
                window[static_cast<size_t>(r) * n + c] =
                    static_cast<uint8_t>(std::min(255, std::max(0, value)));
            }
        }
        // Averaging the window down to a fixed size makes descriptors of large and small keypoints
        // comparable.
        ResizeArea8u(window.data(), n, n, &patch[0][0], kPatch + 1, kPatch + 1);
        float DX[kPatch][kPatch], DY[kPatch][kPatch];
        for (int r = 0; r < kPatch; ++r)
            for (int c = 0; c < kPatch; ++c) {
                float dw = DW[r][c];
                DX[r][c] =
                    (patch[r][c + 1] - patch[r][c] + patch[r + 1][c + 1] - patch[r + 1][c]) * dw;
                DY[r][c] =
                    (patch[r + 1][c] - patch[r][c] + patch[r + 1][c + 1] - patch[r][c + 1]) * dw;
            }
        float* vec = &desc[k * 64];
        double square = 0;
        // Each cell adds four numbers: the sums of DX and DY and the sums of their absolute
        // values, which tell alternating gradients from a flat cell. 4 x 4 cells of four make the
        // 64 columns.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j, vec += 4) {
                for (int y = i * 5; y < i * 5 + 5; ++y)
                    for (int x = j * 5; x < j * 5 + 5; ++x) {
                        float tx = DX[y][x], ty = DY[y][x];
                        vec[0] += tx;
                        vec[1] += ty;
                        vec[2] += std::fabs(tx);
                        vec[3] += std::fabs(ty);
                    }
                for (int q = 0; q < 4; ++q) square += static_cast<double>(vec[q]) * vec[q];
            }
        // Unit length removes the effect of contrast. The tiny term prevents a division by zero on
        // a flat patch, whose vector stays zero.
        float scale = static_cast<float>(1.0 / (std::sqrt(square) + 2.220446049250313e-16));
        // The cell loop has moved vec past the end of its row, so it is set back first.
        vec = &desc[k * 64];
        for (int q = 0; q < 64; ++q) vec[q] *= scale;
    }
    // Keypoints that could not be described go, with their rows.
    std::vector<SurfKeypoint> kept;
    descriptors.data.clear();
    for (size_t k = 0; k < N; ++k) {
        if (!(keypoints[k].size > 0)) continue;
        kept.push_back(keypoints[k]);
        descriptors.data.insert(descriptors.data.end(), desc.begin() + k * 64,
                                desc.begin() + (k + 1) * 64);
    }
    keypoints.swap(kept);
    descriptors.cols = 64;
    descriptors.rows = static_cast<int32_t>(keypoints.size());
}

// Returns 1 on success and -1 when either image yields no described keypoints or matching fails.
// The mode selects both the detector settings and the matcher's behaviour.
int32_t MatchImagePair(const GrayImage& image1, const GrayImage& image2,
                       std::vector<MatchedPair>& pairs, int32_t mode) {
    pairs.clear();
    std::vector<FeatureSet> sets(2);
    const GrayImage* images[2] = {&image1, &image2};
    for (int i = 0; i < 2; ++i) {
        FeatureSet& s = sets[i];
        s.imageIndex = i;
        s.width = images[i]->width;
        s.height = images[i]->height;
        SurfExtract(*images[i], s.keypoints, s.descriptors, mode);
        if (s.descriptors.cols != 64 || s.keypoints.empty()) return -1;
    }
    std::vector<PairResult> results;
    MatchFeatureSequence(sets, results, mode);
    if (results.empty()) return -1;
    return CollectMatchedPairs(sets[0].keypoints, sets[1].keypoints, results[0], mode, pairs);
}

int32_t CollectMatchedPairs(const std::vector<SurfKeypoint>& keypoints1,
                            const std::vector<SurfKeypoint>& keypoints2, const PairResult& r,
                            int32_t mode, std::vector<MatchedPair>& pairs) {
    pairs.clear();
    int32_t matchpts = 0;
    // Counts over the shorter of matches and mask, the same range the loop below walks.
    for (size_t i = 0; i < r.matches.size() && i < r.mask.size(); ++i) matchpts += r.mask[i] != 0;
    // Only mode 2 asks for a minimum: 9 marked matches give -1 there, with pairs left empty. In
    // another mode even none marked returns 1, so a caller has to look at the size of pairs.
    if (mode == 2 && matchpts < 10) {
        CalibPrintf("Matchpts =%d < %d,return -1\n", matchpts, 10);
        return -1;
    }
    for (size_t i = 0; i < r.matches.size() && i < r.mask.size(); ++i) {
        if (r.mask[i] == 0) continue;
        // The cast turns a negative index into a huge one, so a single upper comparison rejects
        // both kinds.
        const size_t q = static_cast<size_t>(r.matches[i].queryIdx),
                     t = static_cast<size_t>(r.matches[i].trainIdx);
        // the matcher only gives indices of the two sets; one outside them is no pair
        if (q >= keypoints1.size() || t >= keypoints2.size()) continue;
        pairs.push_back(
            MatchedPair{keypoints1[q].x, keypoints1[q].y, keypoints2[t].x, keypoints2[t].y});
    }
    return 1;
}

}  // namespace Calib
