// Matching of SURF features between consecutive images of a sequence. Mode 1: exhaustive nearest
// neighbours by the sum of absolute differences in both directions, ratio 0.7, checked by a
// homography with a 10-pixel threshold. Mode 2: a FLANN KD-tree with squared Euclidean
// distances, ratio 0.5, threshold 3. Descriptors are compared as 32-bit fixed point. Also the
// small numeric helpers of the feature detector.
#pragma once

#include <stdint.h>

#include <vector>

#include "app/calibration/CalibSupport.h"

namespace Calib {

struct SurfKeypoint {
    float x, y;
    float size;   // -1 marks a keypoint to drop
    float angle;  // degrees; -1 until the orientation is computed
    float response;
    int32_t octave;
    int32_t laplacian;  // sign of the trace
    float weight;
};
static_assert(sizeof(SurfKeypoint) == 32, "keypoint record");

struct SurfDescriptors {
    std::vector<float> data;  // rows x 64
    int32_t cols = 0;
    int32_t rows = 0;
};

struct FeatureSet {
    int32_t imageIndex = 0;
    int32_t width = 0, height = 0;
    SurfDescriptors descriptors;
    std::vector<int32_t> fixedDescriptors;  // filled and released by the matcher
    std::vector<SurfKeypoint> keypoints;
};

struct FeatureMatchRecord {
    int32_t queryIdx;  // keypoint of the first image
    int32_t trainIdx;  // keypoint of the second image
    float distance;
    float secondDistance;
};

struct PairResult {
    int32_t srcIndex = 0, dstIndex = 0;
    std::vector<FeatureMatchRecord> matches;
    std::vector<uint8_t> mask;
    int32_t inliers = 0;
    double H[9] = {};
    double confidence = 0;
};

void MatchFeatureSequence(std::vector<FeatureSet>& sets, std::vector<PairResult>& results,
                          int32_t mode);
void MatchPairExhaustive(const FeatureSet& a, const FeatureSet& b, PairResult& result);
void MatchPairKdTree(const FeatureSet& a, const FeatureSet& b, PairResult& result);
void NearestTwoSad(const int32_t* query, int32_t queryCount, const int32_t* train,
                   int32_t trainCount, std::vector<FeatureMatchRecord>& out);

struct AreaWeight {
    int32_t source;
    int32_t destination;
    float weight;
};
int32_t ComputeAreaWeights(int32_t sourceLength, int32_t destinationLength,
                           std::vector<AreaWeight>& table, double scale);
void ResizeArea8u(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                  int32_t dstWidth, int32_t dstHeight);
// Both truncate toward zero (for negative x RoundHalfUp is not nearest rounding: -1.2 gives 0).
inline int32_t RoundHalfUp(double x) {
    return TruncToInt32(x + 0.5);
}
inline int32_t CeilPlusOne(double x) {
    return TruncToInt32(x + 1);
}
float FastAtan2(float y, float x);
void FastAtan2Array(const float* y, const float* x, float* out, int32_t count, bool degrees);

}  // namespace Calib
