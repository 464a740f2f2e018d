// Truth against tracks: scenes of frames with their truth boxes, the hypotheses a tracker gave for
// them, and the identity figures (IoU 0.5 matching, switches and IDF1 by optimal identity
// assignment). Shared by the tracker's tests and benchmark and the plaza tool of the camera.
#pragma once

#include <vector>

namespace mottest {

struct Box {
    float x0, y0, x1, y1;
};

struct Truth {
    int id;
    Box box;
};

struct Det {
    Box box;
    float score;
    int truth;      // -1 for a false positive
    int type = -1;  // -1: the kind the frame call names
    int sub_type = 0;
};

struct Frame {
    std::vector<Truth> truth;
    std::vector<Det> dets;
};

struct Hyp {
    int id;
    Box box;
};

struct Score {
    double idf1 = 0;
    int switches = 0;
    int gt = 0;
    int matches = 0;
    int id_tp = 0;
};

// hyps[f] are the hypotheses of frame f; switches are counted per truth id.
Score scoreTracks(const std::vector<Frame>& scene, const std::vector<std::vector<Hyp>>& hyps);
// Pairs of people who pass each other: their boxes overlap, and their order across the picture at
// the first frame of the overlap is the reverse of the order at its last frame.
int crossings(const std::vector<Frame>& scene);
// Switches of one truth id within [from, to).
int switchesOf(const std::vector<Frame>& scene, const std::vector<std::vector<Hyp>>& hyps,
               int truth_id, int from, int to);

// Intersection over union of two boxes; 0 for boxes that do not meet.
float boxIou(const Box& a, const Box& b);

}  // namespace mottest
