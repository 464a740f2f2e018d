/*
 * Turns the features of neighbouring images into matched keypoint pairs and a homography per pair.
 * MatchFeatureSequence converts the descriptors to integers, hands neighbouring sets to one of the
 * two matchers and then drops the integer copies, so the matchers depend on that conversion having
 * run. Both matchers end in verify, which sets the mask, inlier count, confidence and H. The
 * remaining functions stand apart from the matching: an area-averaging resize built on a weight
 * table, and a polynomial arctangent.
 */
#include "app/calibration/FeatureMatch.h"

#include <flann/flann.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "app/calibration/RansacHomography.h"

namespace Calib {

namespace {

constexpr int kDescriptorLength = 64;

// Multiplies by 2^20, so 0.5 becomes 524288 and the distance loops can run on integers.
void toFixedPoint(FeatureSet& set) {
    const std::vector<float>& d = set.descriptors.data;
    set.fixedDescriptors.resize(static_cast<size_t>(set.descriptors.rows) * kDescriptorLength);
    for (size_t i = 0; i < set.fixedDescriptors.size() && i < d.size(); ++i)
        set.fixedDescriptors[i] = TruncToInt32(static_cast<double>(d[i]) * 1048576.0);
}

// Moves the origin to the image centre, so H relates centred coordinates, not pixel positions: in
// an image 640 wide, x = 320 becomes 0.
Point2f centred(const FeatureSet& set, int32_t index) {
    const SurfKeypoint& k = set.keypoints[index];
    return Point2f{k.x - set.width * 0.5f, k.y - set.height * 0.5f};
}

void collectPoints(const FeatureSet& a, const FeatureSet& b, const PairResult& r, bool inliersOnly,
                   std::vector<Point2f>& src, std::vector<Point2f>& dst) {
    src.clear();
    dst.clear();
    for (size_t i = 0; i < r.matches.size(); ++i) {
        if (inliersOnly && (i >= r.mask.size() || r.mask[i] == 0)) continue;
        src.push_back(centred(a, r.matches[i].queryIdx));
        dst.push_back(centred(b, r.matches[i].trainIdx));
    }
}

void verify(const FeatureSet& a, const FeatureSet& b, PairResult& r, double threshold) {
    std::vector<Point2f> src, dst;
    collectPoints(a, b, r, false, src, dst);
    EstimateHomographyRansac(src, dst, &r.mask, r.H, threshold);
    int32_t inliers = 0;
    for (uint8_t m : r.mask) inliers += m != 0;
    r.inliers = inliers;
    double n = static_cast<double>(r.matches.size());
    // With 40 matches and 20 inliers this is 20 / (8 + 12) = 1. If all n matches are inliers, the
    // value passes 3 once n exceeds 240.
    r.confidence = inliers / (8 + 0.3 * n);
    // Two images that agree too well carry no information.
    if (r.confidence > 3) r.confidence = 0;
    // A second fit over the inliers alone replaces H; the mask, inlier count and confidence stay
    // those of the first fit.
    if (inliers > 5) {
        collectPoints(a, b, r, true, src, dst);
        double refined[9];
        EstimateHomographyRansac(src, dst, nullptr, refined, threshold);
        std::copy(refined, refined + 9, r.H);
    }
}

}  // namespace

void NearestTwoSad(const int32_t* query, int32_t queryCount, const int32_t* train,
                   int32_t trainCount, std::vector<FeatureMatchRecord>& out) {
    out.clear();
    out.reserve(queryCount > 0 ? queryCount : 0);
    const float scale = 1.0f / 1048576.0f;
    for (int32_t i = 0; i < queryCount; ++i) {
        const int32_t* q = query + static_cast<size_t>(i) * kDescriptorLength;
        // The start values decide the edge cases. Without train descriptors the record holds
        // distance 1024 and second distance -1024, which the ratio test rejects. If just one
        // candidate improves on the start, the second distance is 2^30 / 2^20 = 1024.
        int32_t best = 1 << 30, previous = static_cast<int32_t>(0xC0000000u), bestIndex = 0;
        for (int32_t j = 0; j < trainCount; ++j) {
            const int32_t* t = train + static_cast<size_t>(j) * kDescriptorLength;
            int64_t d = 0;
            for (int k = 0; k < kDescriptorLength; ++k)
                d += std::llabs(static_cast<int64_t>(q[k]) - t[k]);
            // The clamp keeps a large 64-bit sum from wrapping to a negative number, which would
            // win as best.
            int32_t D = d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
            // Only an improvement moves the previous value, so it is the best held before the
            // last improvement, not the true second-nearest distance.
            if (D <= best) {
                // Distances 5, 3, 4 in this order give best 3 and previous 5, because 4 improves
                // nothing. A tie makes both values equal, so the ratio test fails.
                previous = best;
                best = D;
                bestIndex = j;
            }
        }
        out.push_back(FeatureMatchRecord{i, bestIndex, best * scale, previous * scale});
    }
}

void MatchPairExhaustive(const FeatureSet& a, const FeatureSet& b, PairResult& r) {
    r.matches.clear();
    std::vector<FeatureMatchRecord> forward, backward;
    const int32_t na = a.descriptors.rows, nb = b.descriptors.rows;
    NearestTwoSad(a.fixedDescriptors.data(), na, b.fixedDescriptors.data(), nb, forward);
    std::set<std::pair<int32_t, int32_t>> kept;
    for (const FeatureMatchRecord& m : forward)
        if (m.distance < 0.7 * m.secondDistance) {
            r.matches.push_back(m);
            kept.insert({m.queryIdx, m.trainIdx});
        }
    NearestTwoSad(b.fixedDescriptors.data(), nb, a.fixedDescriptors.data(), na, backward);
    // A match found in either direction is enough. The indices are swapped back so that queryIdx
    // refers to a, and pairs kept by the forward pass are skipped so they do not enter the fit
    // twice.
    for (const FeatureMatchRecord& m : backward)
        if (m.distance < 0.7 * m.secondDistance && kept.count({m.trainIdx, m.queryIdx}) == 0)
            r.matches.push_back(
                FeatureMatchRecord{m.trainIdx, m.queryIdx, m.distance, m.secondDistance});
    verify(a, b, r, 10);
}

void MatchPairKdTree(const FeatureSet& a, const FeatureSet& b, PairResult& r) {
    r.matches.clear();
    const int32_t na = a.descriptors.rows, nb = b.descriptors.rows;
    // A ratio test needs two neighbours.
    if (na >= 2 && nb >= 1) {
        try {
            std::vector<int32_t> data(a.fixedDescriptors), queries(b.fixedDescriptors);
            flann::Matrix<int32_t> dataset(data.data(), na, kDescriptorLength);
            flann::Matrix<int32_t> query(queries.data(), nb, kDescriptorLength);
            // Four randomised KD-trees.
            flann::IndexParams indexParams;
            indexParams["algorithm"] = flann::FLANN_INDEX_KDTREE;
            indexParams["trees"] = 4;
            flann::Index<flann::L2<int32_t>> index(dataset, indexParams);
            index.buildIndex();
            std::vector<size_t> idx(static_cast<size_t>(nb) * 2);
            std::vector<float> dist(static_cast<size_t>(nb) * 2);
            flann::Matrix<size_t> indices(idx.data(), nb, 2);
            flann::Matrix<float> dists(dist.data(), nb, 2);
            // Sorted results are requested because the code below reads slot 2j as the nearest
            // neighbour and 2j + 1 as the second.
            flann::SearchParams params(32, 0, true);
            index.knnSearch(query, indices, dists, 2, params);
            // The largest second distance scales the stored distances to at most 1. It cannot be
            // zero for a stored match, since d1 < 0.5 * d2 needs a positive d2.
            float t = -1;
            for (int32_t j = 0; j < nb; ++j) t = std::max(t, dist[2 * j + 1]);
            for (int32_t j = 0; j < nb; ++j) {
                float d1 = dist[2 * j], d2 = dist[2 * j + 1];
                size_t nn = idx[2 * j];
                if (nn >= static_cast<size_t>(na)) continue;
                // On squared distances a ratio of 0.5 equals about 0.71 on plain ones. The index
                // was built over a, so nn is the query side of the record and j the train side.
                if (d1 < 0.5 * d2)
                    r.matches.push_back(
                        FeatureMatchRecord{static_cast<int32_t>(nn), j, d1 / t, d2 / t});
            }
        } catch (const std::exception&) {
            r.matches.clear();
        }
    }
    verify(a, b, r, 3);
}

// Set j is paired with set j + 1, so N sets give N - 1 results and fewer than two sets give none.
// An unknown mode returns before results is touched.
void MatchFeatureSequence(std::vector<FeatureSet>& sets, std::vector<PairResult>& results,
                          int32_t mode) {
    if (mode != 1 && mode != 2) return;
    for (FeatureSet& s : sets) toFixedPoint(s);
    results.assign(sets.size() > 1 ? sets.size() - 1 : 0, PairResult());
    for (size_t j = 0; j + 1 < sets.size(); ++j) {
        if (mode == 1)
            MatchPairExhaustive(sets[j], sets[j + 1], results[j]);
        else
            MatchPairKdTree(sets[j], sets[j + 1], results[j]);
        results[j].srcIndex = static_cast<int32_t>(j);
        results[j].dstIndex = static_cast<int32_t>(j + 1);
    }
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (FeatureSet& s : sets) std::vector<int32_t>().swap(s.fixedDescriptors);
}

// Cell d covers the source range from d * scale to (d + 1) * scale, and a weight is the share of
// the cell that a source pixel fills. For S = 5, D = 2 and scale 2.5, cell 0 gets pixels 0, 1, 2
// with 0.4, 0.4, 0.2 and cell 1 gets pixels 2, 3, 4 with 0.2, 0.4, 0.4. Entries come out in
// ascending destination order, which ResizeArea8u relies on.
int32_t ComputeAreaWeights(int32_t S, int32_t D, std::vector<AreaWeight>& table, double scale) {
    table.clear();
    for (int32_t d = 0; d < D; ++d) {
        double a = d * scale, b = a + scale;
        double cell = std::min(scale, S - a);
        int32_t last = std::min(S - 1, static_cast<int32_t>(std::floor(b)));
        // CeilPlusOne gives floor(a) + 1 here, so a = 2 gives 3 unless last caps it, and the push
        // below then covers pixel 2 in full.
        int32_t first = std::min(last, CeilPlusOne(a));
        if (first - a > 0.001)
            table.push_back(AreaWeight{first - 1, d, static_cast<float>((first - a) / cell)});
        for (int32_t k = first; k < last; ++k)
            table.push_back(AreaWeight{k, d, static_cast<float>(1 / cell)});
        if (b - last > 0.001)
            table.push_back(AreaWeight{
                last, d, static_cast<float>(std::min(cell, std::min(b - last, 1.0)) / cell)});
    }
    return static_cast<int32_t>(table.size());
}

void ResizeArea8u(const uint8_t* src, int32_t sw, int32_t sh, uint8_t* dst, int32_t dw,
                  int32_t dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    std::vector<AreaWeight> xt, yt;
    ComputeAreaWeights(sw, dw, xt, static_cast<double>(sw) / dw);
    ComputeAreaWeights(sh, dh, yt, static_cast<double>(sh) / dh);
    std::vector<float> buf(dw), sum(dw, 0.0f);
    auto writeRow = [&](int32_t dy) {
        if (dy < 0 || dy >= dh) return;
        for (int32_t x = 0; x < dw; ++x) {
            int v = RoundHalfUp(sum[x]);
            dst[static_cast<size_t>(dy) * dw + x] =
                static_cast<uint8_t>(std::min(255, std::max(0, v)));
        }
    };
    int32_t prev = yt.empty() ? 0 : yt[0].destination;
    // Each entry resizes one source row into buf and adds it to sum with its vertical weight. A
    // change of destination means that sum holds a finished row; the last row has no successor and
    // is written after the loop.
    for (const AreaWeight& y : yt) {
        std::fill(buf.begin(), buf.end(), 0.0f);
        const uint8_t* row = src + static_cast<size_t>(y.source) * sw;
        for (const AreaWeight& x : xt) buf[x.destination] += row[x.source] * x.weight;
        if (y.destination != prev) {
            writeRow(prev);
            for (int32_t x = 0; x < dw; ++x) sum[x] = y.weight * buf[x];
            prev = y.destination;
        } else {
            for (int32_t x = 0; x < dw; ++x) sum[x] += y.weight * buf[x];
        }
    }
    writeRow(prev);
}

float FastAtan2(float y, float x) {
    const float eps = static_cast<float>(std::ldexp(1.0, -52));
    float ax = std::fabs(x), ay = std::fabs(y), a, c, c2;
    if (ax >= ay) {
        c = ay / (ax + eps);
        c2 = c * c;
        a = (((-2.5397246f * c2 + 8.9140005f) * c2 - 18.667446f) * c2 + 57.283627f) * c;
    } else {
        c = ax / (ay + eps);
        c2 = c * c;
        a = 90.f - (((-2.5397246f * c2 + 8.9140005f) * c2 - 18.667446f) * c2 + 57.283627f) * c;
    }
    if (x < 0) a = 180.f - a;
    if (y < 0) a = 360.f - a;
    return a;
}

void FastAtan2Array(const float* y, const float* x, float* out, int32_t count, bool degrees) {
    // Both inputs of element i are read before out[i] is written, so out may be the same array as
    // y or x.
    for (int32_t i = 0; i < count; ++i) {
        out[i] = FastAtan2(y[i], x[i]);
        if (!degrees) out[i] *= 0.017453292f;
    }
}

}  // namespace Calib
