// The tracker's identities on real video, the whole road: the plaza scenario (Debian's vtest.avi,
// the HOG people package, the IVS plug-in as the camera root ships it) played unpaced by the real
// program with the tracker's own log on (BALG_MOT_LOG_LEVEL=4), the tracks read back from the
// lines it writes for every frame, and their identity figures against the truth tracks read by eye
// (plugins/ivs/tracker/test/plaza_tracks.json): per stretch the identity switches, IDF1 and the
// truth boxes matched, on the stretch the tracker was tuned on and on those kept apart, beside the
// same figures of the IoU matcher (the ByteTrack-style reference) over the same detections.
//
//   camera_plaza_tracks [--record FILE]
//
// --record writes what the road handed the tracker, frame by frame, in the form of the tracker
// test's recording (plugins/ivs/tracker/test/plaza_detections.txt) up to the last annotated frame.
// Exit status 1 when the run or the reading fails. Run by hand; it takes about a minute.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "camera/test/CameraRun.h"
#include "plugins/ivs/tracker/test/mot_peer.h"
#include "plugins/ivs/tracker/test/plaza_video.h"

namespace {

using kv::e2e::CameraRun;
using kv::e2e::Plugin;
using mottest::Det;
using mottest::Hyp;

const uint32_t kFrames = 795;

// The per-frame lines of the tracker's log (its input and output debug texts).
struct Road {
    std::vector<std::vector<Det>> dets;  // dets[f - 1]
    std::vector<std::vector<Hyp>> hyps;  // hyps[f - 1]: the people it reported with a box
};

template <typename T>
T& at(std::vector<T>& v, int frame) {
    if (v.size() < static_cast<size_t>(frame)) v.resize(static_cast<size_t>(frame));
    return v[static_cast<size_t>(frame) - 1];
}

bool readRoad(const std::string& log, Road* road) {
    std::ifstream in(log);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        int frame = 0, pos = 0, id = 0, type = 0, sub = 0, state = 0, move = 0, invalid = 0;
        int l = 0, t = 0, r = 0, b = 0;
        float conf = 0;
        size_t k = line.find("[DEBUG_INPUT_DET][Frame_Index:");
        if (k != std::string::npos &&
            std::sscanf(line.c_str() + k,
                        "[DEBUG_INPUT_DET][Frame_Index:%d]:[%d] det_id:%d type:%d sub_type:%d "
                        "rect:[%d %d %d %d] conf:%f",
                        &frame, &pos, &id, &type, &sub, &l, &t, &r, &b, &conf) == 10 &&
            frame >= 1) {
            Det d{};
            d.box = {float(l), float(t), float(r), float(b)};
            d.score = conf;
            d.truth = -1;
            d.type = type;
            d.sub_type = sub;
            at(road->dets, frame).push_back(d);
            continue;
        }
        k = line.find("[DEBUG_TRK_OUTPUT][Frame_Index:");
        if (k != std::string::npos &&
            std::sscanf(line.c_str() + k,
                        "[DEBUG_TRK_OUTPUT][Frame_Index:%d] obj_id:%d conf: %f type:%d "
                        "sub_type:%d state:%d ismove:%d is_invalid:%d rect:[%d %d %d %d]",
                        &frame, &id, &conf, &type, &sub, &state, &move, &invalid, &l, &t, &r,
                        &b) == 12 &&
            frame >= 1) {
            std::vector<Hyp>& h = at(road->hyps, frame);
            if (type == 1 && !invalid) h.push_back({id, {float(l), float(t), float(r), float(b)}});
        }
    }
    return !road->dets.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::string record;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc) {
            record = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--record FILE]\n", argv[0]);
            return 1;
        }
    }
    std::string why;
    std::vector<mottest::PlazaStretch> stretches;
    if (!mottest::readPlazaTruth(KV_PLAZA_TRACKS, &stretches, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    ::setenv("BALG_MOT_LOG_LEVEL", "4", 1);
    ::setenv("OPENCV_FOR_THREADS_NUM", "4", 1);
    CameraRun run;
    Json::Value video;
    video["paced"] = false;
    video["channels"][0]["source"] = "file", video["channels"][0]["loop"] = false;
    video["channels"][0]["path"] = KV_VTEST_VIDEO;
    if (!run.layOut(std::string(KV_SOURCE_DIR) + "/scenarios/plaza", Plugin::Ivs) ||
        !run.writeScenarioFile("video.json", video) || !run.lengthenBackstop() || !run.start()) {
        std::fprintf(stderr, "the run did not start: %s\n", run.error().c_str());
        return 1;
    }
    const bool all = run.waitForFrames(kFrames, 300);
    if (all) run.waitForQuiet(1500, 30);
    run.stop(10);
    Road road;
    if (!all || !readRoad(run.root() + "/run.log", &road)) {
        std::fprintf(stderr,
                     "the video did not play to its end, or the log holds no tracker lines\n");
        return 1;
    }
    // The IoU matcher over the same detections, for comparison.
    std::vector<std::vector<Hyp>> peer;
    mottest::ByteTrackLike iou;
    for (const std::vector<Det>& dets : road.dets) peer.push_back(iou.update(dets));
    std::printf("%-14s %-8s %8s %6s %8s %-9s | %s\n", "stretch", "use", "switches", "IDF1",
                "matched", "frames", "IoU matcher: switches, IDF1, matched");
    int last = 0;
    for (const mottest::PlazaStretch& s : stretches) {
        const mottest::Score sc = mottest::scoreStretch(s, road.hyps);
        const mottest::Score p = mottest::scoreStretch(s, peer);
        std::printf("%-14s %-8s %8d %6.3f %4d/%-4d %3d-%-5d | %d %6.3f %4d\n", s.name.c_str(),
                    s.tuning ? "tuned" : "apart", sc.switches, sc.idf1, sc.matches, sc.gt,
                    s.frames.front(), s.frames.back(), p.switches, p.idf1, p.matches);
        if (s.frames.back() > last) last = s.frames.back();
    }
    if (!record.empty()) {
        road.dets.resize(static_cast<size_t>(last));
        if (!mottest::writeRoadDetections(record, road.dets,
                                          "What the plaza road handed the tracker on frames 1 to " +
                                              std::to_string(last) +
                                              " of vtest.avi (scenarios/plaza, played unpaced by "
                                              "camera_plaza_tracks), in the order it got it.")) {
            std::fprintf(stderr, "cannot write %s\n", record.c_str());
            return 1;
        }
        std::printf("recorded %s\n", record.c_str());
    }
    return 0;
}
