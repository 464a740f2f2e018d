// Synthetic pedestrian scenes with known truth, an identity scorer (IoU 0.5 matching, switches and
// IDF1 by optimal identity assignment), a ByteTrack-style reference tracker, and a small driver
// that runs the tracker's flat interface over a scene. Shared by the tests and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/zvivs_vds_api.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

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

struct SceneSpec {
    int width = 1920;
    int height = 1080;
    int fps100 = 2500;
    int frames = 600;
    int people = 12;
    float jitter = 3.0f;
    float miss = 0.1f;
    int false_positives = 2;
    int occlusions = 2;
    int occlusion_len = 20;
    uint32_t seed = 12345;
};

std::vector<Frame> makeScene(const SceneSpec& spec, std::vector<int>* occluded_ids = nullptr);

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

// A 64-bit FNV-1a digest of everything a frame's output record says (slots, major and secondary
// objects with their trajectories, relations), folded into `seed`: two runs whose digests over a
// sequence agree gave the same outputs.
uint64_t outputDigest(const mot_output_t* out, uint64_t seed);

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

// The tracker through its flat interface, with its configuration in a directory of its own.
class Tracker {
public:
    struct Options {
        int alg_type = 1;
        int alg_sub_type = 7;
        std::string extra_json;   // further members of "common"
        std::string config_file;  // when set, this file is the configuration (the rest unused)
        bool luma = false;        // the picture carries an 8-bit plane (plane() to paint it)
        bool fuse = false;
        bool relation = false;
        int max_det = 100;
        int max_trk = 100;
        int width = 1920;
        int height = 1080;
        int fps100 = 2500;
        bool guard_page = false;
        mot_create_ext_t* ext = nullptr;
        uint32_t qaf = 0;
        std::string model_path;
    };
    explicit Tracker(const Options& o);
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;
    bool ok() const { return handle_ != nullptr; }
    int32_t createResult() const { return create_rc_; }
    void* handle() const { return handle_; }
    uint32_t blockSize() const { return size_; }
    // One frame; the detections' ud is their index + 1. Returns the command's result.
    int32_t process(const std::vector<Det>& dets, mot_output_t** out, int type = 1,
                    int sub_type = 0);
    std::vector<Hyp> hyps(const mot_output_t* out) const;
    const std::string& dir() const { return dir_; }
    uint8_t* block() const { return block_; }
    uint8_t* plane() { return luma_.empty() ? nullptr : luma_.data(); }

private:
    std::string dir_;
    void* handle_ = nullptr;
    int32_t create_rc_ = 0;
    uint8_t* map_ = nullptr;
    size_t map_size_ = 0;
    uint8_t* block_ = nullptr;
    uint32_t size_ = 0;
    int frame_ = 0;
    Options o_;
    std::vector<uint8_t> pic_;
    std::vector<uint8_t> luma_;
    std::vector<mot_det_item_t> items_;
};

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

// A 1920 x 1080 picture description and a create record of the MOT core over a heap of its own,
// for the tests of single modules; configure() points the record at a file of "common" members.
struct CoreRecord {
    explicit CoreRecord(uint32_t heap_bytes = 1u << 22, uint32_t max_det = 32,
                        uint32_t max_trk = 32);
    CoreRecord(const CoreRecord&) = delete;
    CoreRecord& operator=(const CoreRecord&) = delete;
    void configure(const std::string& common);
    TempDir dir;
    std::string path;
    zvivs_pic_v2_t pic;
    zvivs_alg_mot_create_t prm;
    std::vector<uint8_t> heap;
};

}  // namespace mottest
