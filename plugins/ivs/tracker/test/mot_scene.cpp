/*
 * Builds reproducible synthetic scenes, drives the tracker library over them and condenses its
 * output into a digest. makeScene yields truth and noisy detections per frame, Tracker::process
 * feeds one frame's detections to the library, and the resulting output goes to hyps for boxes
 * with ids or to outputDigest for a bit-exact comparison. Tracker owns the config directory, the
 * picture and the memory block that its library handle works with, so it must outlive any use of
 * them. CoreRecord prepares a similar parameter record and heap without calling the library.
 */
#include "plugins/ivs/tracker/test/mot_scene.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "shared/vds/zvivs_vds_api.h"

namespace mottest {

// ---- scene
// ---------------------------------------------------------------------------------------
namespace {

struct Person {
    float x, y, vx, vy, w, h;
    int start, end;
};

}  // namespace

std::vector<Frame> makeScene(const SceneSpec& s, std::vector<int>* occluded) {
    // One generator serves all draws, so adding, removing or reordering a draw changes everything
    // after it. The people are drawn in full before the first frame, so the truth does not depend
    // on the miss, jitter or false positive settings. The standard distributions differ between
    // library implementations, and so do the scenes.
    std::mt19937 rng(s.seed);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    std::vector<Person> people(static_cast<size_t>(s.people));
    const float margin = 40.0f;
    for (int i = 0; i < s.people; ++i) {
        Person& p = people[static_cast<size_t>(i)];
        p.w = uni(45, 70);
        p.h = p.w * uni(2.3f, 2.6f);
        const float dir = (i % 2 == 0) ? 1.0f : -1.0f;
        p.vx = dir * uni(1.5f, 3.0f);
        p.vy = uni(-0.3f, 0.3f);
        // The picture must be at least 500 high here, and 600 wide for the draw of x below, or the
        // range turns upside down.
        p.y = uni(250, static_cast<float>(s.height) - 250);
        // These overrides come after the draws above, which are still consumed. At width 1920 a
        // pair starts 920 px apart and closes 4 px a frame, so the centres meet 230 frames after
        // its start.
        if (i < 4) {
            // Two pairs walk towards each other on one line and cross.
            p.y = i < 2 ? 400.0f : 700.0f;
            p.vy = 0;
            p.vx = dir * 2.0f;
            p.x = dir > 0 ? 500.0f : static_cast<float>(s.width) - 500.0f;
            // The second pair sets off 60 frames later, which keeps the two crossings apart in
            // time.
            p.start = i < 2 ? 0 : 60;
        } else if (i < s.people / 2 + 2) {
            p.x = uni(300, static_cast<float>(s.width) - 300);
            p.start = 0;
        } else {
            p.x = dir > 0 ? margin + p.w : static_cast<float>(s.width) - margin - p.w;
            p.start = static_cast<int>(uni(0, 300));
        }
        p.end = s.frames;
    }
    // Occlusions: people visible around the window lose their detections for its frames.
    struct Occ {
        int id, from, to;
    };
    std::vector<Occ> occ;
    // At most two windows exist, for the people with index 4 and 5. A length of 20 hides the first
    // in frames 200 to 219.
    const int starts[2] = {200, 400};
    for (int k = 0; k < s.occlusions && k < 2; ++k)
        occ.push_back({4 + k, starts[k], starts[k] + s.occlusion_len});
    // The caller gets zero-based indexes, whereas truth ids count from 1: index 4 is truth id 5.
    if (occluded) {
        occluded->clear();
        for (const Occ& o : occ) occluded->push_back(o.id);
    }
    std::vector<Frame> frames(static_cast<size_t>(s.frames));
    for (int f = 0; f < s.frames; ++f) {
        Frame& fr = frames[static_cast<size_t>(f)];
        for (int i = 0; i < s.people; ++i) {
            Person& p = people[static_cast<size_t>(i)];
            if (f < p.start || f >= p.end) continue;
            const int t = f - p.start;
            const float cx = p.x + p.vx * t, cy = p.y + p.vy * t;
            Box b{cx - p.w / 2, cy - p.h / 2, cx + p.w / 2, cy + p.h / 2};
            if (b.x0 < margin || b.x1 > s.width - margin || b.y0 < margin ||
                b.y1 > s.height - margin) {
                // Leaving is final because end moves to this frame. A box outside the margin in
                // its very first frame is only skipped.
                if (t > 0) p.end = f;  // walked out of the picture
                continue;
            }
            // Truth is recorded before detections are dropped, so hidden and missed people still
            // count as present.
            fr.truth.push_back({i + 1, b});
            bool hidden = false;
            for (const Occ& o : occ)
                if (o.id == i && f >= o.from && f < o.to) hidden = true;
            const bool missed = uni(0, 1) < s.miss;
            if (hidden || missed) continue;
            // Braced initialisers are evaluated from left to right, which fixes the order of the
            // four draws; function call arguments would not.
            Box d{b.x0 + uni(-s.jitter, s.jitter), b.y0 + uni(-s.jitter, s.jitter),
                  b.x1 + uni(-s.jitter, s.jitter), b.y1 + uni(-s.jitter, s.jitter)};
            // About four in five detections score high; the rest spread over 0.3 to 0.7 and
            // overlap the range of the false positives.
            const float score = uni(0, 1) < 0.8f ? uni(0.75f, 0.95f) : uni(0.3f, 0.7f);
            fr.dets.push_back({d, score, i + 1});
        }
        for (int k = 0; k < s.false_positives; ++k) {
            const float w = uni(40, 70), h = w * uni(2.0f, 2.8f);
            const float x = uni(margin + w, s.width - margin - w),
                        y = uni(margin + h, s.height - margin - h);
            fr.dets.push_back({{x - w / 2, y - h / 2, x + w / 2, y + h / 2}, uni(0.2f, 0.65f), -1});
        }
        // Shuffling keeps the position in the list from giving away who is who.
        std::shuffle(fr.dets.begin(), fr.dets.end(), rng);
    }
    return frames;
}

SceneSpec crowdSpec() {
    SceneSpec spec;
    spec.people = 50;
    spec.frames = 400;
    return spec;
}

// The fixed seed makes every call with the same side return the same side * side values.
std::vector<float> solverTable(int side) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (float& x : v) x = u(rng);
    return v;
}

// ---- output digest
// -------------------------------------------------------------------------------------
namespace {

// 64-bit FNV-1a: each byte is xored in before the multiplication, so the order of the calls
// matters as much as the values.
struct Fnv {
    uint64_t h;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    // Hashes field by field, and arrays by content, so that padding and the arrays' addresses,
    // which may vary between runs, stay out. A new output field goes unnoticed until it is added
    // here, and adding it changes every digest.
    void object(const mot_output_obj_t& o) {
        value(o.obj_id);
        value(o.state);
        bytes(o.rect, sizeof o.rect);
        value(o.type);
        value(o.sub_type);
        value(o.is_keyframe);
        value(o.trk_len);
        // A negative length counts as zero, as the conversion to size_t would otherwise make it
        // huge.
        const size_t n = o.trk_len > 0 ? static_cast<size_t>(o.trk_len) : 0;
        if (o.traj_points) bytes(o.traj_points, n * sizeof o.traj_points[0]);
        if (o.traj_sizes) bytes(o.traj_sizes, n * sizeof o.traj_sizes[0]);
        if (o.source) bytes(o.source, n * sizeof o.source[0]);
        if (o.motion) bytes(o.motion, n * sizeof o.motion[0]);
        value(o.userdata);
        value(o.is_invalid);
        value(o.conf);
        value(o.match_frames);
        value(o.age);
        value(o.lost_frames);
    }
};

}  // namespace

const CrowdRun kCrowdRuns[3] = {
    {7, false, 0x6120319cc4def774ull},
    {100, false, 0x81822a5767d42042ull},
    {7, true, 0xdee1c027fb5fedafull},
};

// Zero starts a fresh hash. Passing one frame's digest as the next frame's seed chains a whole run
// into one number.
uint64_t outputDigest(const mot_output_t* out, uint64_t seed) {
    Fnv f{seed ? seed : 14695981039346656037ull};
    if (!out) {
        f.value(-1);
        return f.h;
    }
    f.value(out->obj_trk_num);
    for (int i = 0; i < out->obj_trk_num && out->obj_trk; ++i) {
        const mot_output_slot_t& s = out->obj_trk[i];
        if (s.major_obj) f.object(*s.major_obj);
        f.value(s.sec_obj_num);
        for (int k = 0; k < s.sec_obj_num && s.sec_objs; ++k) f.object(s.sec_objs[k]);
    }
    f.value(out->obj_rel_num);
    for (int i = 0; i < out->obj_rel_num && out->obj_rel; ++i) {
        const mot_relation_t& r = out->obj_rel[i];
        f.value(r.rel_type);
        f.value(r.rel_num);
        for (int k = 0; k < r.rel_num && r.members; ++k) {
            f.value(r.members[k].id);
            f.value(r.members[k].type);
            f.value(r.members[k].sub_type);
        }
    }
    return f.h;
}

// ---- tracker driver
// ------------------------------------------------------------------------------
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kv_mot_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp needs a terminated, writable string, since it puts the final name in place of the X
    // characters.
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // Only the files this object wrote live here.
    for (const char* n : {"mot_init_config.json", "cfg.json", "cfg.conf", "cfg", "mot_reid_ped.nnx",
                          "qaf_face.nnx", "model.key", "empty.json", "bad.json", "platform.ini"})
        std::remove((path_ + "/" + n).c_str());
    rmdir(path_.c_str());
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
    std::string p = path_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on file before a
    // reader gets the path.
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

Tracker::Tracker(const Options& o) : o_(o) {
    char tmpl[] = "/tmp/kv_mot_trk_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    // extra_json is pasted as bare members into the "common" object, without braces or a leading
    // comma. With a config_file this text is unused, and with it the type, fuse and relation
    // options.
    std::string json = "{ \"common\": { \"AlgorithomType\": " + std::to_string(o.alg_type) +
                       ", \"AlgorithmSubType\": " + std::to_string(o.alg_sub_type) +
                       ", \"EnableFuse\": " + (o.fuse ? "true" : "false") +
                       ", \"EnableRelation\": " + (o.relation ? "true" : "false") +
                       (o.extra_json.empty() ? "" : ", " + o.extra_json) + " } }";
    if (o.config_file.empty()) {
        std::ofstream(dir_ + "/mot_init_config.json") << json;
    } else {
        std::ifstream in(o.config_file, std::ios::binary);
        std::ofstream(dir_ + "/mot_init_config.json", std::ios::binary) << in.rdbuf();
    }
    items_.reserve(1024);
    pic_.assign(sizeof(zvivs_pic_v2_t), 0);
    auto* p = reinterpret_cast<zvivs_pic_v2_t*>(pic_.data());
    p->width = o.width;
    p->height = o.height;
    p->stride = o.width;
    p->fps = o.fps100;
    p->byte_size = sizeof(zvivs_pic_v2_t);
    if (o.luma) {
        luma_.assign(static_cast<size_t>(o.width) * static_cast<size_t>(o.height), 128);
        p->buffer_addr1.addr1 = luma_.data();
    }
    zvivs_alg_mot_create_t c;
    std::memset(&c, 0, sizeof(c));
    c.struct_size = sizeof(c);
    c.max_det_obj_num = static_cast<uint32_t>(o.max_det);
    c.max_trk_obj_num = static_cast<uint32_t>(o.max_trk);
    c.max_trajectory_num = 100;
    c.alg_type = o.create_alg_type;
    c.cfg_path = dir_.c_str();
    c.model_path = o.model_path.empty() ? dir_.c_str() : o.model_path.c_str();
    c.image_info = p;
    c.create_ext = o.ext;
    c.alg_qaf_enable = o.qaf;
    static const uint8_t kPlatform[112] = {112};
    c.platform = o.platform ? o.platform : kPlatform;
    zvivs_alg_mem_cfg_t mem;
    std::memset(&mem, 0, sizeof(mem));
    zvivs_alg_mot_mem_prm_t mp{0, &c, &mem};
    // The first call has no handle yet: it asks how large a block these parameters need. Creation
    // below then uses the same record with the block filled in.
    create_rc_ = ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &mp);
    if (create_rc_ != 0) return;
    size_ = mem.heap_size;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // With a size of 10000 and pages of 4096, body is 12288 and the mapping 16384, one page more
    // for the guard.
    const size_t body = (size_ + page - 1) / page * page;
    map_size_ = body + page;
    void* m = mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    map_ = static_cast<uint8_t*>(m);
    if (o.guard_page) {
        mprotect(map_ + body, page, PROT_NONE);
        // The block ends exactly where the protected page begins, so a write one byte past it
        // faults at once. Its start is then no longer page aligned: in the example it lies 2288
        // bytes into the mapping.
        block_ = map_ + body - size_;
    } else {
        block_ = map_;
    }
    c.mem_cfg.heap_addr = block_;
    c.mem_cfg.heap_size = size_;
    create_rc_ = ZVIVS_ALG_MOT_Create(&handle_, &c);
    if (create_rc_ != 0) handle_ = nullptr;
}

Tracker::~Tracker() {
    // The release must come before the unmapping, because the tracker's heap is that mapping.
    if (handle_) ZVIVS_ALG_MOT_Release(handle_);
    if (map_) munmap(map_, map_size_);
    if (!dir_.empty()) {
        std::remove((dir_ + "/mot_init_config.json").c_str());
        rmdir(dir_.c_str());
    }
}

int32_t Tracker::process(const std::vector<Det>& dets, mot_output_t** out, int type, int sub_type,
                         int32_t cmd) {
    items_.assign(dets.size(), mot_det_item_t{});
    for (size_t i = 0; i < dets.size(); ++i) {
        mot_det_item_t& it = items_[i];
        // A detection with a type of its own brings its sub type too; the arguments serve only
        // those with a negative type.
        it.type = dets[i].type >= 0 ? dets[i].type : type;
        it.sub_type = dets[i].type >= 0 ? dets[i].sub_type : sub_type;
        // Clamps to the picture, then cuts off the fraction: at width 1920, -3.2 becomes 0, 100.9
        // becomes 100 and 1931.7 becomes 1919.
        auto clampX = [&](float v) {
            return static_cast<int16_t>(std::min<float>(std::max<float>(v, 0), o_.width - 1));
        };
        auto clampY = [&](float v) {
            return static_cast<int16_t>(std::min<float>(std::max<float>(v, 0), o_.height - 1));
        };
        it.rect[0] = clampX(dets[i].box.x0);
        it.rect[1] = clampY(dets[i].box.y0);
        it.rect[2] = clampX(dets[i].box.x1);
        it.rect[3] = clampY(dets[i].box.y1);
        it.conf = dets[i].score;
        it.det_id = static_cast<int32_t>(i);
        // The position plus one is a nonzero tag that repeats from run to run, unlike a real
        // address. It is never meant to be dereferenced.
        it.ud = reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1));
    }
    auto* p = reinterpret_cast<zvivs_pic_v2_t*>(pic_.data());
    // The index advances with each call, including calls that fail or carry no detections.
    p->index = static_cast<uint32_t>(frame_++);
    mot_input_t in;
    std::memset(&in, 0, sizeof(in));
    in.image = p;
    in.obj_info_num = static_cast<int32_t>(items_.size());
    in.obj_info = items_.data();
    mot_multifused_process_t prm;
    std::memset(&prm, 0, sizeof(prm));
    prm.struct_size = sizeof(prm);
    prm.ot_input = &in;
    int32_t rc = ZVIVS_ALG_MOT_Control(handle_, cmd, &prm);
    if (out) *out = prm.ot_output;
    return rc;
}

std::vector<Hyp> Tracker::hyps(const mot_output_t* out) const {
    std::vector<Hyp> h;
    if (!out) return h;
    for (int i = 0; i < out->obj_trk_num; ++i) {
        const mot_output_obj_t* o = out->obj_trk[i].major_obj;
        // Slots without a major object and objects marked invalid yield nothing, and secondary
        // objects are not reported.
        if (!o || o->is_invalid) continue;
        h.push_back({o->obj_id,
                     {float(o->rect[0]), float(o->rect[1]), float(o->rect[2]), float(o->rect[3])}});
    }
    return h;
}

Tracker::Options crowdOptions(const CrowdRun& run) {
    Tracker::Options o;
    o.alg_sub_type = run.sub_type;
    o.max_det = 128;
    o.max_trk = 128;
    if (run.shipped) {
        // The config file replaces the generated JSON, so the sub type set above has no effect in
        // this case.
        o.config_file = KV_MOT_CONFIG_DIR "/mot_init_config.json";
        o.create_alg_type = 2;
    }
    return o;
}

// prm points into this same object, at pic and heap, so a copied or moved record would still refer
// to the old one's picture.
CoreRecord::CoreRecord(uint32_t heap_bytes, uint32_t max_det, uint32_t max_trk) {
    std::memset(&pic, 0, sizeof(pic));
    pic.width = 1920;
    pic.height = 1080;
    pic.fps = 2500;
    std::memset(&prm, 0, sizeof(prm));
    prm.max_det_obj_num = max_det;
    prm.max_trk_obj_num = max_trk;
    prm.image_info = &pic;
    heap.assign(heap_bytes, 0);
    prm.mem_cfg.heap_addr = heap.data();
    prm.mem_cfg.heap_size = static_cast<uint32_t>(heap.size());
}

void CoreRecord::configure(const std::string& common) {
    // The path is kept in a member because prm holds only a pointer to its characters. Another
    // call rewrites the same file and renews the pointer.
    path = dir.write("cfg.json", "{ \"common\": { " + common + " } }");
    prm.cfg_path = path.c_str();
}

}  // namespace mottest
