// Synthetic pedestrian scenes with known truth and a small driver that runs the tracker's flat
// interface over a scene. Shared by the tests and the benchmark; the scenes are scored with
// mot_score.h, and the ByteTrack-style reference tracker is mot_peer.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/ivs/tracker/test/mot_peer.h"
#include "plugins/ivs/tracker/test/mot_score.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"
#include "shared/vds/zvivs_vds_api.h"

namespace mottest {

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

// The benchmark's crowd: 50 pedestrians over 400 frames.
SceneSpec crowdSpec();

// A 64-bit FNV-1a digest of everything a frame's output record says (slots, major and secondary
// objects with their trajectories, relations), folded into `seed`: two runs whose digests over a
// sequence agree gave the same outputs.
uint64_t outputDigest(const mot_output_t* out, uint64_t seed);

// The tracker configurations the benchmark times over the crowd, each with the digest of its
// outputs over the whole crowd as this build must give it (a test holds the tracker to it, and the
// benchmark fails when its own run does not give it). A change that alters what the tracker
// outputs updates the digests here, deliberately.
struct CrowdRun {
    int sub_type;
    bool shipped;  // the shipped configuration file, the kind as the perimeter road creates it
    uint64_t digest;
};
extern const CrowdRun kCrowdRuns[3];

// The solver's benchmark table: side x side similarities uniform in [0, 1), of a fixed seed.
std::vector<float> solverTable(int side);

// The tracker through its flat interface, with its configuration in a directory of its own.
class Tracker {
public:
    struct Options {
        int alg_type = 1;
        int create_alg_type =
            0;  // the create record's algorithm type (non-zero wins over the file)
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
        const void* platform = nullptr;  // the host platform record (a 112-byte one of type 0)
    };
    explicit Tracker(const Options& o);
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;
    bool ok() const { return handle_ != nullptr; }
    int32_t createResult() const { return create_rc_; }
    void* handle() const { return handle_; }
    uint32_t blockSize() const { return size_; }
    // One frame; the detections' ud is their index + 1. Returns the command's result. The command
    // is the tracking one unless another per-frame command (fusion without tracking) is given.
    int32_t process(const std::vector<Det>& dets, mot_output_t** out, int type = 1,
                    int sub_type = 0, int32_t cmd = ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS);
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

// How the benchmark creates the tracker of a crowd run: room for the crowd, and the shipped
// configuration file (KV_MOT_CONFIG_DIR) with the algorithm type the perimeter scene's tracking
// link gives, or a file of the run's sub-type.
Tracker::Options crowdOptions(const CrowdRun& run);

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
