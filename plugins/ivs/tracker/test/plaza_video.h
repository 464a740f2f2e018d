// The plaza video (Debian's vtest.avi, scenarios/plaza) for the tracker's identity: the truth
// tracks read by eye on stretches of it (plaza_tracks.json), and what the plaza road hands the
// tracker frame by frame (plaza_detections.txt, recorded from the real road by the camera's
// plaza_tracks tool). Frames are numbered from 1, as the tracker counts them.
#pragma once

#include <string>
#include <vector>

#include "plugins/ivs/tracker/test/mot_score.h"

namespace mottest {

struct PlazaStretch {
    std::string name;
    bool tuning = false;       // false: kept apart from the tuning
    std::vector<int> frames;   // the annotated frames, in order
    std::vector<Frame> truth;  // truth[k] for frames[k]; one id per letter of the file
};

// False, with the reason, when the file cannot be read or is not of the expected form.
bool readPlazaTruth(const std::string& path, std::vector<PlazaStretch>* out, std::string* why);

// dets[f - 1]: what the tracker got on frame f, in the order it got it (type, sub-type, box,
// score; truth -1).
bool readRoadDetections(const std::string& path, std::vector<std::vector<Det>>* dets,
                        std::string* why);
bool writeRoadDetections(const std::string& path, const std::vector<std::vector<Det>>& dets,
                         const std::string& header);

// The identity figures of a stretch, from the tracks of every frame (hyps[f - 1] for frame f).
Score scoreStretch(const PlazaStretch& s, const std::vector<std::vector<Hyp>>& hyps);

}  // namespace mottest
