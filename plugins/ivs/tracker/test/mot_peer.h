// The IoU matcher the tracker is measured against: a ByteTrack-style reference tracker over the
// same detections. Shared by the tracker's tests and benchmark and the plaza tool of the camera.
#pragma once

#include <vector>

#include "plugins/ivs/tracker/test/mot_score.h"

namespace mottest {

// ByteTrack-style reference: Kalman filter, high and low score stages, IoU, greedy matching.
class ByteTrackLike {
public:
    explicit ByteTrackLike(float high = 0.6f, float low = 0.1f, float new_thresh = 0.7f,
                           int buffer = 30);
    std::vector<Hyp> update(const std::vector<Det>& dets);

    struct Track {
        double x[8];
        double P[8][8];
        int id;
        int lost;
        bool confirmed;
        int hits;
    };

private:
    std::vector<Track> tracks_;
    int next_id_ = 1;
    float high_, low_, new_thresh_;
    int buffer_;
};

}  // namespace mottest
