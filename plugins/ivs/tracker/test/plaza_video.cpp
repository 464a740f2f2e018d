/*
 * Moves the plaza data between its files and the scorer's types. The truth comes from JSON, and
 * the detections from a text format of one line per box, which the writer here also produces.
 * Files number frames from 1 while the vectors start at 0, so each crossing between them shifts by
 * one. scoreStretch then lines up a tracker's per-frame output with the annotated frames and
 * leaves the figures to scoreTracks.
 */
#include "plugins/ivs/tracker/test/plaza_video.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace mottest {

bool readPlazaTruth(const std::string& path, std::vector<PlazaStretch>* out, std::string* why) {
    out->clear();
    std::ifstream in(path);
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    // Parsing without exceptions turns bad or unreadable input into a discarded value. `contains`
    // has to come before the lookup, since [] on a const object requires the key to exist.
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("stretches") ||
        !doc["stretches"].is_array()) {
        *why = path + ": not a truth file";
        return false;
    }
    // Lives outside the stretch loop, so a letter keeps its id through the whole file: A gets 1, B
    // gets 2, and A in a later stretch is 1 again.
    std::map<std::string, int> ids;
    for (const nlohmann::json& s : doc["stretches"]) {
        PlazaStretch st;
        st.name = s.value("name", "");
        // A stretch without "use", or with another value, counts as kept apart.
        st.tuning = s.value("use", "") == "tuning";
        if (!s.contains("frames") || !s["frames"].is_array()) {
            *why = path + ": stretch \"" + st.name + "\" has no frames";
            return false;
        }
        for (const nlohmann::json& f : s["frames"]) {
            if (!f.contains("frame") || !f["frame"].is_number_integer() || !f.contains("people") ||
                !f["people"].is_object()) {
                *why = path + ": a frame of \"" + st.name + "\" is not {frame, people}";
                return false;
            }
            Frame fr;
            for (const auto& [letter, box] : f["people"].items()) {
                if (!box.is_array() || box.size() != 4) {
                    *why = path + ": person " + letter + " has no box of four values";
                    return false;
                }
                const int id = ids.emplace(letter, static_cast<int>(ids.size()) + 1).first->second;
                fr.truth.push_back({id,
                                    {box[0].get<float>(), box[1].get<float>(), box[2].get<float>(),
                                     box[3].get<float>()}});
            }
            st.frames.push_back(f["frame"].get<int>());
            st.truth.push_back(std::move(fr));
        }
        out->push_back(std::move(st));
    }
    return true;
}

bool readRoadDetections(const std::string& path, std::vector<std::vector<Det>>* dets,
                        std::string* why) {
    dets->clear();
    std::ifstream in(path);
    if (!in) {
        *why = "cannot read " + path;
        return false;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // Skipped lines are still counted in n, so the error message gives the line's true place
        // in the file.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int frame = 0;
        Det d{};
        d.truth = -1;
        if (!(s >> frame >> d.type >> d.sub_type >> d.box.x0 >> d.box.y0 >> d.box.x1 >> d.box.y1 >>
              d.score) ||
            frame < 1) {
            *why = path + ":" + std::to_string(n) + ": not a detection line";
            return false;
        }
        // Frames the file passes over become empty entries: a first line for frame 3 makes three
        // frames, two of them empty. Empty frames after the last detection leave no trace in the
        // file, so the result can be shorter than the recording.
        if (dets->size() < static_cast<size_t>(frame)) dets->resize(static_cast<size_t>(frame));
        (*dets)[static_cast<size_t>(frame) - 1].push_back(d);
    }
    return true;
}

bool writeRoadDetections(const std::string& path, const std::vector<std::vector<Det>>& dets,
                         const std::string& header) {
    std::ofstream out(path);
    std::istringstream h(header);
    // The prefix makes the reader skip every header line.
    for (std::string line; std::getline(h, line);) out << "# " << line << "\n";
    out << "# frame type sub-type left top right bottom confidence\n";
    for (size_t f = 0; f < dets.size(); ++f)
        for (const Det& d : dets[f]) {
            char line[96];
            // Rounds the values: a score of 0.876 is read back as 0.88, and %g keeps six
            // significant digits of a coordinate.
            std::snprintf(line, sizeof line, "%zu %d %d %g %g %g %g %.2f\n", f + 1, d.type,
                          d.sub_type, d.box.x0, d.box.y0, d.box.x1, d.box.y1, d.score);
            out << line;
        }
    return static_cast<bool>(out);
}

// Entry k of `at` must belong to truth[k]. An annotated frame past the end of hyps gets an empty
// list, so its people count as missed: frames 5 and 10 with 8 frames of hyps give hyps[4] and an
// empty list. Hypotheses on frames without annotation are left out and do not lower IDF1.
Score scoreStretch(const PlazaStretch& s, const std::vector<std::vector<Hyp>>& hyps) {
    std::vector<std::vector<Hyp>> at;
    for (int f : s.frames)
        at.push_back(f >= 1 && static_cast<size_t>(f) <= hyps.size()
                         ? hyps[static_cast<size_t>(f) - 1]
                         : std::vector<Hyp>{});
    return scoreTracks(s.truth, at);
}

}  // namespace mottest
