#include "platform/npu/builtin_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "platform/npu/svp_acl.h"

namespace kv::npu {

namespace {

constexpr float kLow = 1e-4f, kHigh = 1.0f - 1e-4f;

float logit(float p) {
    return std::log(p / (1.0f - p));
}

bool inRange(float v) {
    return v > kLow && v < kHigh;
}

// The people detector's margin levels: from the record's hit threshold up, a quarter apart.
constexpr int kMarginLevels = 13;
constexpr double kMarginStep = 0.25;

double overlap(const cv::Rect& a, const cv::Rect& b) {
    const double i = (a & b).area(), u = a.area() + b.area() - i;
    return u > 0 ? i / u : 0.0;
}

cv::Point centreOf(const cv::Rect& r) {
    return cv::Point(r.x + r.width / 2, r.y + r.height / 2);
}

// The confirmed scheme searches past the picture's left, right and bottom edges, into the
// picture mirrored there, so that a person the edge cuts (down to half their width, or their
// feet) still fills a window: half a window across, a quarter of one below. Nobody is cut by the
// top edge that the window's head room would not already hold.
constexpr double kMirrorAcross = 0.5, kMirrorBelow = 0.25;

}  // namespace

bool BuiltinDetector::isBuiltin(const uint8_t* data, size_t size) {
    return data && size >= 8 && std::memcmp(data, KV_NPU_BUILTIN_MAGIC, 8) == 0;
}

std::shared_ptr<BuiltinDetector> BuiltinDetector::parse(
    const uint8_t* data, size_t size, const std::vector<kv_npu_model_blob>& inputs,
    const std::vector<kv_npu_model_blob>& outputs) {
    if (!isBuiltin(data, size) || size < sizeof(kv_npu_builtin_detector)) return nullptr;
    auto d = std::make_shared<BuiltinDetector>();
    std::memcpy(&d->m_rec, data, sizeof d->m_rec);
    const kv_npu_builtin_detector& r = d->m_rec;
    if (r.detector[sizeof r.detector - 1] != '\0') return nullptr;
    d->m_hog = std::strcmp(r.detector, "hog_people") == 0;
    if (!d->m_hog && std::strcmp(r.detector, "planted") != 0) return nullptr;
    if ((r.variant != 7 && r.variant != 3) || r.activation > 1 || r.classes < 1 || r.classes > 80 ||
        r.class_index >= r.classes || r.layer_count < 1 ||
        r.layer_count > KV_NPU_BUILTIN_MAX_LAYERS ||
        (outputs.size() != r.layer_count && outputs.size() != 2 * size_t(r.layer_count)) ||
        !(r.score_floor >= 0.0f && r.score_floor < 1.0f))
        return nullptr;
    // One image input: the picture the detector looks at.
    const kv_npu_model_blob* image = nullptr;
    for (const kv_npu_model_blob& b : inputs)
        if (b.kind == KV_NPU_KIND_IMAGE) {
            if (image) return nullptr;
            image = &b;
        }
    if (!image || image->dim_count != 4) return nullptr;
    d->m_netH = int32_t(image->format == SVP_ACL_FORMAT_NHWC ? image->dims[1] : image->dims[2]);
    d->m_netW = int32_t(image->format == SVP_ACL_FORMAT_NHWC ? image->dims[2] : image->dims[3]);
    for (uint32_t l = 0; l < r.layer_count; ++l) {
        const kv_npu_model_blob& o = outputs[l];
        const uint32_t a = r.anchors_per_layer[l];
        if (a < 1 || a > KV_NPU_BUILTIN_MAX_ANCHORS || o.data_type != SVP_ACL_FLOAT ||
            o.format != SVP_ACL_FORMAT_NCHW || o.dim_count != 4 ||
            o.dims[1] != int64_t(a) * (5 + r.classes) || o.dims[3] <= 0 ||
            d->m_netW % o.dims[3] != 0 || o.dims[2] <= 0 || d->m_netH % o.dims[2] != 0)
            return nullptr;
        for (uint32_t k = 0; k < a; ++k)
            if (!(r.anchors[l][k][0] > 0.0f) || !(r.anchors[l][k][1] > 0.0f)) return nullptr;
    }
    // Outputs after the layers are their copies: the same tensor shapes, layer by layer.
    for (size_t l = r.layer_count; l < outputs.size(); ++l) {
        const kv_npu_model_blob& o = outputs[l];
        const kv_npu_model_blob& L = outputs[l - r.layer_count];
        if (o.data_type != L.data_type || o.format != L.format || o.dim_count != L.dim_count ||
            std::memcmp(o.dims, L.dims, sizeof o.dims) != 0)
            return nullptr;
    }
    if (d->m_hog) {
        if ((r.hog_cell != 0 && (r.hog_cell < 4 || r.hog_cell > 8)) ||
            !(r.scale_step == 0.0f || (r.scale_step >= 1.01f && r.scale_step <= 2.0f)) ||
            !(r.score_gain >= 0.0f && r.score_gain <= 100.0f) || !std::isfinite(r.score_center) ||
            !(r.confirm_weight >= 0.0f && r.confirm_weight <= 10.0f) ||
            !(r.support_weight >= 0.0f && r.support_weight <= 10.0f) ||
            !std::isfinite(r.hit_threshold))
            return nullptr;
        d->m_cell = r.hog_cell == 0 ? 8 : int32_t(r.hog_cell);
        if (d->m_netW < 8 * d->m_cell || d->m_netH < 16 * d->m_cell) return nullptr;
    }
    const size_t rest = size - sizeof(kv_npu_builtin_detector);
    if (r.box_count > 100000 || rest != size_t(r.box_count) * sizeof(kv_npu_planted_box))
        return nullptr;
    const uint8_t* p = data + sizeof(kv_npu_builtin_detector);
    for (uint32_t i = 0; i < r.box_count; ++i, p += sizeof(kv_npu_planted_box)) {
        kv_npu_planted_box b;
        std::memcpy(&b, p, sizeof b);
        if (b.cls < 0 || uint32_t(b.cls) >= r.classes || !std::isfinite(b.cx) ||
            !std::isfinite(b.cy) || !(b.w > 0.0f) || !(b.h > 0.0f) ||
            !(b.score > 0.0f && b.score < 1.0f))
            return nullptr;
        d->m_planted.push_back({b.cx, b.cy, b.w, b.h, b.score, b.cls});
    }
    return d;
}

// Bands of one value above and below (or left and right of) the picture are the letterbox of a
// keep-ratio resize and hold no person. The pre-processing centres the picture with its offset
// and size rounded down to even numbers for YUV pictures, so the two bands of one letterbox differ
// by up to 3 pixels; bands that differ more are the picture's own flat rows or columns.
cv::Rect letterboxContent(const cv::Mat& gray) {
    constexpr int kBandSlack = 3;
    auto flatRow = [&](int y) {
        const uint8_t* p = gray.ptr<uint8_t>(y);
        for (int x = 1; x < gray.cols; ++x)
            if (p[x] != p[0]) return false;
        return true;
    };
    auto flatCol = [&](int x) {
        const uint8_t v = gray.at<uint8_t>(0, x);
        for (int y = 1; y < gray.rows; ++y)
            if (gray.at<uint8_t>(y, x) != v) return false;
        return true;
    };
    int top = 0, bottom = 0, left = 0, right = 0;
    while (top < gray.rows && flatRow(top)) ++top;
    if (top == gray.rows) return cv::Rect();
    while (flatRow(gray.rows - 1 - bottom)) ++bottom;
    while (left < gray.cols && flatCol(left)) ++left;
    while (flatCol(gray.cols - 1 - right)) ++right;
    if (std::abs(top - bottom) > kBandSlack) top = bottom = 0;
    if (std::abs(left - right) > kBandSlack) left = right = 0;
    return cv::Rect(left, top, gray.cols - left - right, gray.rows - top - bottom);
}

namespace {

using V8f = float __attribute__((vector_size(32)));
using V8fAt4 = float __attribute__((vector_size(32), aligned(4)));  // 8 floats at any float
using V4f = float __attribute__((vector_size(16)));
using V4d = double __attribute__((vector_size(32)));

// The margins of the windows of one row (`count` windows one block column apart) from block
// histograms laid out row by row, bin by bin, one block column after the other (`stride` floats a
// bin), eight windows side by side: the sum detect() makes for each window, in its order (per
// block four float lanes of nine products each, the lanes' pairs added in float, their two sums
// in double, block after block from the SVM's bias), so the margins are its margins to the bit.
// The AVX2 build makes the eight windows one register wide; both builds add without fused
// multiply-adds (ISO C++ contracts none). Not cloned under ThreadSanitizer: the resolvers run
// while the library is relocated, before its runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KV_SCORE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KV_SCORE_CLONES
#endif
// The window sums stand for the chip's own arithmetic, on buffers of one call alone, as OpenCV's
// histograms beside them, which the thread sanitizer does not see either. Watched, every vector
// load became a range check: a picture took seconds, and a stop waited out a whole batch of them.
#if defined(__SANITIZE_THREAD__)
#define KV_CHIP_ARITHMETIC __attribute__((no_sanitize("thread")))
#else
#define KV_CHIP_ARITHMETIC
#endif
// Bin `k` of eight windows side by side, from their first block's row `r`.
KV_CHIP_ARITHMETIC inline const V8fAt4* binOf(const float* r, size_t k, size_t stride) {
    return reinterpret_cast<const V8fAt4*>(r + k * stride);
}

KV_SCORE_CLONES KV_CHIP_ARITHMETIC void scoreRow(const float* rows, size_t stride, int count,
                                                 const float* svm, double rho, double hit, int y,
                                                 int cell, std::vector<cv::Point>& at,
                                                 std::vector<double>& margins) {
    for (int x = 0; x < count; x += 8) {
        V4d lo = {rho, rho, rho, rho}, hi = lo;
        const float* w = svm;
        for (int bx = 0; bx < 7; ++bx)
            for (int by = 0; by < 15; ++by, w += 36) {
                const float* r = rows + size_t(by) * 36 * stride + size_t(x + bx);
                V8f a0 = w[0] * *binOf(r, 0, stride), a1 = w[1] * *binOf(r, 1, stride),
                    a2 = w[2] * *binOf(r, 2, stride), a3 = w[3] * *binOf(r, 3, stride);
                for (size_t k = 4; k < 36; k += 4) {
                    a0 = a0 + w[k] * *binOf(r, k, stride);
                    a1 = a1 + w[k + 1] * *binOf(r, k + 1, stride);
                    a2 = a2 + w[k + 2] * *binOf(r, k + 2, stride);
                    a3 = a3 + w[k + 3] * *binOf(r, k + 3, stride);
                }
                const V8f t0 = a0 + a1, t1 = a2 + a3;
                const V4f t0l = {t0[0], t0[1], t0[2], t0[3]}, t0h = {t0[4], t0[5], t0[6], t0[7]};
                const V4f t1l = {t1[0], t1[1], t1[2], t1[3]}, t1h = {t1[4], t1[5], t1[6], t1[7]};
                lo = lo + (__builtin_convertvector(t0l, V4d) + __builtin_convertvector(t1l, V4d));
                hi = hi + (__builtin_convertvector(t0h, V4d) + __builtin_convertvector(t1h, V4d));
            }
        for (int l = 0; l < 8 && x + l < count; ++l) {
            const double m = l < 4 ? lo[l] : hi[l - 4];
            if (m >= hit) at.emplace_back((x + l) * cell, y), margins.push_back(m);
        }
    }
}

// Block histograms of 36 bins, `rows` blocks a column, column after column, into `stride` floats
// a bin, one block column after the other, row after row.
KV_CHIP_ARITHMETIC void layOutByRow(const float* blocks, int columns, int rows, size_t stride,
                                    float* byRow) {
    constexpr size_t kBins = 36;
    for (int bx = 0; bx < columns; ++bx)
        for (int by = 0; by < rows; ++by) {
            const float* h = blocks + (size_t(bx) * size_t(rows) + size_t(by)) * kBins;
            float* to = byRow + size_t(by) * kBins * stride + size_t(bx);
            for (size_t b = 0; b < kBins; ++b) to[b * stride] = h[b];
        }
}

}  // namespace

// detect() scores each window with block histograms it looks up one by one; compute() over one
// window as large as the picture makes the same histograms (the same gradient, each block once),
// and the sums run over eight windows at a time.
void peopleWindows(const cv::Mat& gray, int32_t cell, double hit, std::vector<cv::Point>& at,
                   std::vector<double>& margins) {
    static const std::vector<float> svm = cv::HOGDescriptor::getDefaultPeopleDetector();
    constexpr int kBins = 36, kBlocksX = 7, kBlocksY = 15;  // a block's histogram; a window's
    at.clear();
    margins.clear();
    const int c = int(cell);
    if (c < 1 || gray.cols < 8 * c || gray.rows < 16 * c) return;
    const int across = (gray.cols - 8 * c) / c + 1, down = (gray.rows - 16 * c) / c + 1;
    const cv::HOGDescriptor whole(cv::Size(c * (across + 7), c * (down + 15)),
                                  cv::Size(2 * c, 2 * c), cv::Size(c, c), cv::Size(c, c), 9);
    std::vector<float> blocks;
    whole.compute(gray, blocks, cv::Size(c, c), cv::Size(0, 0), {cv::Point(0, 0)});
    const int columns = across + kBlocksX - 1, rows = down + kBlocksY - 1;
    if (blocks.size() != size_t(columns) * size_t(rows) * kBins) return;
    // compute() gives the blocks column by column; the sums want a row's columns side by side.
    const size_t stride = size_t((columns + 7) / 8 * 8 + 8);
    std::vector<float> byRow(stride * kBins * size_t(rows), 0.0f);
    layOutByRow(blocks.data(), columns, rows, stride, byRow.data());
    for (int y = 0; y < down; ++y)
        scoreRow(&byRow[size_t(y) * kBins * stride], stride, across, svm.data(),
                 double(svm[svm.size() - 1]), hit, y * c, c, at, margins);
}

namespace {

// OpenCV's default people SVM on cells of `cell` pixels: the descriptor keeps its layout (blocks
// of 2 x 2 cells, one cell apart, in a window of 8 x 16 cells), so the same weights apply.
cv::HOGDescriptor& peopleDescriptor(int32_t cell) {
    // One descriptor per thread and cell size: detectMultiScale keeps state of its own.
    static thread_local std::map<int32_t, cv::HOGDescriptor> descriptors;
    auto it = descriptors.find(cell);
    if (it == descriptors.end()) {
        const int c = int(cell);
        cv::HOGDescriptor h(cv::Size(8 * c, 16 * c), cv::Size(2 * c, 2 * c), cv::Size(c, c),
                            cv::Size(c, c), 9);
        h.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
        it = descriptors.emplace(cell, std::move(h)).first;
    }
    return it->second;
}

// The person inside a people window of the picture inside the letterbox: its middle half across,
// three quarters down, in the whole picture's pixels.
cv::Rect personIn(const cv::Rect& inside, const cv::Rect& w) {
    return cv::Rect(inside.x + w.x + w.width / 4, inside.y + w.y + w.height / 8, w.width / 2,
                    w.height * 3 / 4);
}

// OpenCV's pedestrian SVM trained on smaller people (Daimler's, a window of 6 x 12 cells), on
// cells of 4 pixels: a window of 24 x 48.
cv::HOGDescriptor& pedestrianDescriptor() {
    static thread_local cv::HOGDescriptor h = [] {
        cv::HOGDescriptor d(cv::Size(24, 48), cv::Size(8, 8), cv::Size(4, 4), cv::Size(4, 4), 9);
        d.setSVMDetector(cv::HOGDescriptor::getDaimlerPeopleDetector());
        return d;
    }();
    return h;
}

// The pedestrian SVM's best margin around a people window: its window 0.85, 0.98 and 1.1 times as
// tall as the people window, at the people window's middle give or take a quarter of its width
// and an eighth of its height.
double pedestrianMargin(const cv::Mat& gray, const cv::Rect& w) {
    constexpr double kNoMargin = -9.0;
    cv::HOGDescriptor& ped = pedestrianDescriptor();
    double best = kNoMargin;
    for (const double ratio : {0.85, 0.9775, 1.105}) {
        const double tall = w.height * ratio, f = ped.winSize.height / tall;
        const cv::Rect around =
            cv::Rect(int(w.x + w.width / 2 - tall / 4 - w.width / 4.0),
                     int(w.y + w.height / 2 - tall / 2 - w.height / 8.0),
                     int(tall / 2 + w.width / 2.0), int(tall + w.height / 4.0)) &
            cv::Rect(0, 0, gray.cols, gray.rows);
        if (around.width * f < ped.winSize.width || around.height * f < ped.winSize.height)
            continue;
        cv::Mat part;
        cv::resize(gray(around), part,
                   cv::Size(std::max(ped.winSize.width, int(around.width * f)),
                            std::max(ped.winSize.height, int(around.height * f))),
                   0, 0, cv::INTER_LINEAR);
        std::vector<cv::Point> at;
        std::vector<double> margins;
        ped.detect(part, at, margins, -100.0, ped.blockStride, cv::Size(0, 0));
        for (const double m : margins) best = std::max(best, m);
    }
    return best;
}

}  // namespace

void BuiltinDetector::detect(const cv::Mat& picture, std::vector<BuiltinBox>& out) const {
    out.clear();
    if (!m_hog) {
        out.insert(out.end(), m_planted.begin(), m_planted.end());
        return;
    }
    cv::Mat gray;
    if (picture.channels() == 3)
        cv::cvtColor(picture, gray, cv::COLOR_RGB2GRAY);
    else
        gray = picture;
    const cv::Rect inside = letterboxContent(gray);
    cv::HOGDescriptor& hog = peopleDescriptor(m_cell);
    if (inside.width < hog.winSize.width || inside.height < hog.winSize.height) return;
    // Every window over the lowest margin.
    std::vector<cv::Rect> windows;
    std::vector<double> margins;
    const double step = m_rec.scale_step > 0.0f ? double(m_rec.scale_step) : 1.05;
    const bool confirm = m_rec.confirm_weight > 0.0f;
    const int across = confirm ? int(kMirrorAcross * hog.winSize.width) : 0,
              below = confirm ? int(kMirrorBelow * hog.winSize.height) : 0;
    {
        // OpenCV's pyramid: its levels, sizes and resizing.
        const cv::Mat content = gray(inside);
        std::vector<double> scales;
        for (double s = 1.0; cvRound(content.cols / s) >= hog.winSize.width &&
                             cvRound(content.rows / s) >= hog.winSize.height;
             s *= step)
            scales.push_back(s);
        std::vector<std::vector<cv::Point>> at(scales.size());
        std::vector<std::vector<double>> levelMargins(scales.size());
        cv::parallel_for_(cv::Range(0, int(scales.size())), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i) {
                const cv::Size size(cvRound(content.cols / scales[size_t(i)]),
                                    cvRound(content.rows / scales[size_t(i)]));
                cv::Mat level = content;
                if (size != content.size())
                    cv::resize(content, level, size, 0, 0, cv::INTER_LINEAR_EXACT);
                if (across > 0 || below > 0) {
                    cv::Mat mirrored;
                    cv::copyMakeBorder(level, mirrored, 0, below, across, across,
                                       cv::BORDER_REFLECT_101);
                    level = mirrored;
                }
                peopleWindows(level, m_cell, double(m_rec.hit_threshold), at[size_t(i)],
                              levelMargins[size_t(i)]);
            }
        });
        std::vector<cv::Rect> found;
        std::vector<double> weights;
        for (size_t i = 0; i < scales.size(); ++i) {
            const double s = scales[i];
            const cv::Size w(cvRound(hog.winSize.width * s), cvRound(hog.winSize.height * s));
            for (size_t j = 0; j < at[i].size(); ++j) {
                found.emplace_back(cvRound((at[i][j].x - across) * s), cvRound(at[i][j].y * s),
                                   w.width, w.height);
                weights.push_back(levelMargins[i][j]);
            }
        }
        // OpenCV's search hands its windows over in the order its threads found them: sorted, the
        // groups and their means are the same on every run.
        std::vector<size_t> order(std::min(found.size(), weights.size()));
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto key = [&](size_t i) {
            const cv::Rect& w = found[i];
            return std::make_tuple(w.y, w.x, w.height, w.width, weights[i]);
        };
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
        for (size_t i : order) windows.push_back(found[i]), margins.push_back(weights[i]);
    }
    if (confirm) {
        confirmed(gray, inside, windows, margins, out);
        return;
    }
    // OpenCV's grouping (three windows make a person) from the highest margin level down: a person
    // keeps the score of the highest level that still finds it, so that a score threshold keeps
    // what the grouping at that margin keeps.
    std::vector<cv::Rect> kept;
    for (int level = kMarginLevels - 1; level >= 0; --level) {
        const double margin = double(m_rec.hit_threshold) + kMarginStep * level;
        std::vector<cv::Rect> rects;
        std::vector<double> weights;
        for (size_t i = 0; i < windows.size(); ++i)
            if (margins[i] >= margin) rects.push_back(windows[i]), weights.push_back(margins[i]);
        if (rects.size() < 3) continue;
        hog.groupRectangles(rects, weights, 2, 0.2);
        const float score = scoreOf(margin);
        for (const cv::Rect& w : rects) offer(personIn(inside, w), score, kept, out);
    }
}

float BuiltinDetector::scoreOf(double margin) const {
    const double gain = m_rec.score_gain > 0.0f ? double(m_rec.score_gain) : 1.0;
    return float(1.0 / (1.0 + std::exp(-gain * (margin - double(m_rec.score_center)))));
}

void BuiltinDetector::offer(const cv::Rect& r, float score, std::vector<cv::Rect>& kept,
                            std::vector<BuiltinBox>& out) const {
    for (const cv::Rect& k : kept)
        if (overlap(k, r) >= 0.3) return;
    kept.push_back(r);
    if (score >= m_rec.score_floor) write(r, score, out);
}

void BuiltinDetector::write(const cv::Rect& r, float score, std::vector<BuiltinBox>& out) const {
    out.push_back({r.x + r.width / 2.0f, r.y + r.height / 2.0f, float(r.width), float(r.height),
                   std::min(score, kHigh - kLow), int32_t(m_rec.class_index)});
}

void BuiltinDetector::confirmed(const cv::Mat& gray, const cv::Rect& inside,
                                const std::vector<cv::Rect>& rects,
                                const std::vector<double>& weights,
                                std::vector<BuiltinBox>& out) const {
    // No window, no person; OpenCV's partition would index into the empty list.
    if (rects.empty()) return;
    std::vector<int> labels;
    const int clusters = cv::partition(rects, labels, cv::SimilarRects(0.2));
    struct Cluster {
        int n = 0;
        size_t best = 0;
        double top = -1e300, sum = 0, x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<Cluster> c(size_t(std::max(clusters, 0)));
    const double hit = double(m_rec.hit_threshold);
    for (size_t i = 0; i < rects.size(); ++i) {
        Cluster& k = c[size_t(labels[i])];
        const double e = weights[i] - hit + 0.01;  // a window's weight in its cluster's mean
        k.n++;
        if (weights[i] > k.top) k.top = weights[i], k.best = i;
        k.sum += e;
        k.x += e * rects[i].x;
        k.y += e * rects[i].y;
        k.w += e * rects[i].width;
        k.h += e * rects[i].height;
    }
    // A person's margin: the people SVM's best window, the pedestrian SVM's best margin around it
    // and the windows that found it (a person draws many, a chance pattern few). The pedestrian
    // SVM too looks into the mirrored picture, up to two of the smallest windows' widths past the
    // edges; a box is the part of the person inside the picture.
    const int mirror = 2 * peopleDescriptor(m_cell).winSize.width;
    cv::Mat content;
    cv::copyMakeBorder(gray(inside), content, mirror, mirror, mirror, mirror,
                       cv::BORDER_REFLECT_101);
    std::vector<std::pair<float, cv::Rect>> found;
    for (const Cluster& k : c) {
        const double margin =
            k.top +
            double(m_rec.confirm_weight) *
                pedestrianMargin(content, rects[k.best] + cv::Point(mirror, mirror)) +
            double(m_rec.support_weight) * std::log(double(k.n));
        const cv::Rect w(int(k.x / k.sum), int(k.y / k.sum), int(k.w / k.sum), int(k.h / k.sum));
        found.emplace_back(scoreOf(margin), personIn(inside, w) & inside);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // From the best down, a box is dropped that overlaps a kept one (IoU 0.3), that lies mostly
    // inside one (0.7 of it) and is at least half as tall (a part of that person: legs, a torso),
    // or that holds the centre of one less than half as tall: that window took a person and what
    // stands around them for one person twice as tall (two people side by side, a person and
    // their mirror image at the edge). A box that comes later and is less than half as tall as a
    // kept one holding its centre takes that one's place for the same reason.
    std::vector<std::pair<float, cv::Rect>> kept;
    for (const auto& [score, r] : found) {
        bool dropped = false;
        for (const auto& [keptScore, k] : kept)
            dropped = dropped || overlap(k, r) >= 0.3 ||
                      ((k & r).area() >= 0.7 * r.area() && 2 * r.height >= k.height) ||
                      (r.contains(centreOf(k)) && 2 * k.height < r.height);
        if (dropped) continue;
        if (score >= m_rec.score_floor)
            kept.erase(std::remove_if(kept.begin(), kept.end(),
                                      [&](const auto& e) {
                                          return e.second.contains(centreOf(r)) &&
                                                 2 * r.height < e.second.height;
                                      }),
                       kept.end());
        kept.emplace_back(score, r);
    }
    for (const auto& [score, r] : kept)
        if (score >= m_rec.score_floor) write(r, score, out);
}

void BuiltinDetector::encode(const std::vector<BuiltinBox>& boxes,
                             const std::vector<BuiltinLayer>& layers) const {
    const kv_npu_builtin_detector& r = m_rec;
    const int32_t per = int32_t(5 + r.classes);
    auto at = [&](const BuiltinLayer& L, int32_t ch, int32_t y, int32_t x) {
        return reinterpret_cast<float*>(L.data + (size_t(ch) * L.height + size_t(y)) * L.stride) +
               x;
    };
    for (size_t l = 0; l < layers.size(); ++l) {
        const BuiltinLayer& L = layers[l];
        for (int32_t ch = 0; ch < L.channels; ++ch) {
            const int32_t k = ch % per;
            const float v = k >= 4 ? -20.0f : 0.0f;
            for (int32_t y = 0; y < L.height; ++y)
                for (int32_t x = 0; x < L.width; ++x) *at(L, ch, y, x) = v;
        }
    }
    std::map<std::tuple<size_t, int32_t, int32_t, uint32_t>, float> taken;
    for (const BuiltinBox& b : boxes) {
        bool found = false;
        float bestCost = 0.0f, t[4] = {};
        size_t bl = 0;
        int32_t bx = 0, by = 0;
        uint32_t ba = 0;
        for (size_t l = 0; l < layers.size(); ++l) {
            const BuiltinLayer& L = layers[l];
            const float stride = float(m_netW) / float(L.width),
                        strideY = float(m_netH) / float(L.height);
            const int32_t cx = std::min(int32_t(std::floor(b.cx / stride)), L.width - 1);
            const int32_t cy = std::min(int32_t(std::floor(b.cy / strideY)), L.height - 1);
            if (cx < 0 || cy < 0) continue;
            const float rx = b.cx / stride - float(cx), ry = b.cy / strideY - float(cy);
            const float sx = r.activation == 1 ? (rx - 0.5f) / 2.0f + 0.5f : rx;
            const float sy = r.activation == 1 ? (ry - 0.5f) / 2.0f + 0.5f : ry;
            if (!inRange(sx) || !inRange(sy)) continue;
            for (uint32_t a = 0; a < r.anchors_per_layer[l]; ++a) {
                const float qw = b.w / r.anchors[l][a][0], qh = b.h / r.anchors[l][a][1];
                float tw, th;
                if (r.variant == 7) {
                    const float sw = std::sqrt(qw) / 2.0f, sh = std::sqrt(qh) / 2.0f;
                    if (!inRange(sw) || !inRange(sh)) continue;
                    tw = logit(sw);
                    th = logit(sh);
                } else {
                    tw = std::log(qw);
                    th = std::log(qh);
                }
                const float cost = std::fabs(std::log(qw)) + std::fabs(std::log(qh));
                if (found && cost >= bestCost) continue;
                found = true;
                bestCost = cost;
                t[0] = logit(sx);
                t[1] = logit(sy);
                t[2] = tw;
                t[3] = th;
                bl = l;
                bx = cx;
                by = cy;
                ba = a;
            }
        }
        if (!found) continue;
        const auto slot = std::make_tuple(bl, by, bx, ba);
        auto it = taken.find(slot);
        if (it != taken.end() && it->second >= b.score) continue;
        taken[slot] = b.score;
        const BuiltinLayer& L = layers[bl];
        const int32_t base = int32_t(ba) * per;
        for (int k = 0; k < 4; ++k) *at(L, base + k, by, bx) = t[k];
        *at(L, base + 4, by, bx) = logit(b.score);
        for (uint32_t c = 0; c < r.classes; ++c)
            *at(L, base + 5 + int32_t(c), by, bx) = int32_t(c) == b.cls ? 20.0f : -20.0f;
    }
}

}  // namespace kv::npu
