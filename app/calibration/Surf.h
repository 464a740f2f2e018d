// SURF features of 8-bit grey images (integral image, box-filter Hessian over octaves and
// layers, non-maximum suppression with quadratic refinement, Haar-wavelet orientation, 64-value
// descriptors) and the image pair matcher that turns two images into point pairs.
#pragma once

#include <stdint.h>

#include <vector>

#include "app/calibration/FeatureMatch.h"

namespace Calib {

struct GrayImage {
    const uint8_t* data;  // rows of width bytes
    int32_t width;
    int32_t height;
};

struct MatchedPair {
    float x1, y1;  // keypoint in image 1
    float x2, y2;  // keypoint in image 2
};

// type 1: 1 octave, 4 layers, threshold 300; type 2: 4 octaves, 2 layers, threshold 700; any
// other type detects nothing and describes the keypoints already given.
void SurfExtract(const GrayImage& image, std::vector<SurfKeypoint>& keypoints,
                 SurfDescriptors& descriptors, int32_t type);
// 1 with the pairs of the matches the homography check kept; -1 (no pairs) without features, or
// in mode 2 with fewer than 10 pairs.
int32_t MatchImagePair(const GrayImage& image1, const GrayImage& image2,
                       std::vector<MatchedPair>& pairs, int32_t mode);

// The positions of the keypoints of every match whose inlier mask byte is set, in match order: 1,
// or -1 (no pairs, "Matchpts =..." printed) in mode 2 with fewer than 10 of them.
int32_t CollectMatchedPairs(const std::vector<SurfKeypoint>& keypoints1,
                            const std::vector<SurfKeypoint>& keypoints2, const PairResult& result,
                            int32_t mode, std::vector<MatchedPair>& pairs);

// Keypoint order of the detector: larger response, size, octave, y first; then smaller x.
bool KeypointOrder(const SurfKeypoint& a, const SurfKeypoint& b);

}  // namespace Calib
