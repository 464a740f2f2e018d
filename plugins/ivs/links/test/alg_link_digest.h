// The link-object benchmark's runs without a test framework: batches of four frames through a link
// object over the test libraries (ten planted detections), every published record digested with
// the link's own pointers left out. A test pins the digests below and the benchmark checks its
// runs against them, so that a change to what a link publishes is deliberate (then the numbers
// here change with it).
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "plugins/ivs/links/test/alg_test_util.h"

namespace kvalgs {

constexpr int kLinkBatch = 4;
constexpr int kLinkRounds =
    24;  // more than a link keeps records for: reused records are among them

// The test libraries as the benchmark sets them: ten planted 40 x 40 detections.
inline void plantLinkDetections() {
    libs().odDets.assign(10, PlantedDet{{0, 0, 40, 40}, 0, 0.9f, 1});
}

struct Frames {
    std::vector<std::unique_ptr<Buffer>> bufs;
    std::vector<Buffer*> raw;
    explicit Frames(int n) {
        for (int i = 0; i < n; ++i) {
            bufs.emplace_back(new Buffer((uint32_t)i));
            raw.push_back(bufs.back().get());
        }
    }
    void release() {
        for (auto& b : bufs) b->release(2);
    }
};

// FNV-1a over what a link published.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    // A record with the given [from, to) byte ranges taken out.
    void addMasked(const void* p, size_t n,
                   std::initializer_list<std::pair<size_t, size_t>> holes) {
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(p),
                                  static_cast<const uint8_t*>(p) + n);
        for (auto& r : holes) memset(copy.data() + r.first, 0, r.second - r.first);
        add(copy.data(), n);
    }
};

inline void digestOd(Digest& d, const void* p) {
    auto* r = static_cast<const zvivs_od_result_t*>(p);
    d.add(&r->obj_nr, 4);
    for (int32_t i = 0; i < r->obj_nr && i < ZVIVS_OD_RESULT_OBJ_MAX; ++i)
        d.addMasked(&r->objs[i], 104, {{88, 96}});
    d.add(&r->image_type,
          offsetof(zvivs_od_result_t, arena) - offsetof(zvivs_od_result_t, image_type));
}

// The tracks with their whole arrays: an entry past the track length that was not cleared shows.
inline void digestOt(Digest& d, const void* p) {
    auto* e = static_cast<const zvivs_ot_results_t*>(p);
    d.add(e, 8);
    for (uint32_t i = 0; i < e->obj_nr; ++i) {
        const zvivs_ot_result_t* t = e->objs[i];
        d.addMasked(t, sizeof(*t), {{64, 96}});
        d.add(t->obj_center, 4 * 100);
        d.add(t->obj_size, 8 * 100);
        d.add(t->createByOt, 4 * 100);
        d.add(t->obj_motion_status, 4 * 100);
    }
}

inline void digestMov(Digest& d, const void* p) {
    auto* r = static_cast<const zvivs_od_mov_result_t*>(p);
    d.add(&r->obj_nr, 4);
    for (int32_t i = 0; i < r->obj_nr && i < ZVIVS_OD_RESULT_OBJ_MAX; ++i)
        d.addMasked(&r->objs[i], 104, {{88, 96}});
    d.add(r->motion, sizeof(r->motion));
}

inline void digestMd(Digest& d, const void* p) {
    auto* r = static_cast<const zvivs_sdk_md_result_t*>(p);
    d.add(&r->det_num, 4);
    d.add(&r->trk_num, 4);
    if (r->det) d.add(r->det, 8 * (size_t)r->det_num);
    if (r->trk) d.add(r->trk, 8 * (size_t)r->trk_num);
    d.add(&r->invalid_flag, 8);
}

inline void digestTba(Digest& d, const void* p) {
    auto* r = static_cast<const zvivs_tba_frame_result_t*>(p);
    d.add(r, 8);
    d.add(&r->ext_obj_nr, 4);
    d.add(&r->obj_info_nr, 4);
}

inline zvivs_od_result_t* sharedDetections() {
    static zvivs_od_result_t r;
    r.obj_nr = 10;
    for (int i = 0; i < 10; ++i) {
        r.objs[i].rect[2] = r.objs[i].rect[3] = 40;
        r.objs[i].type = 1;
        r.objs[i].conf = 0.9f;
    }
    return &r;
}

inline void feedDetections(Frames& f) {
    for (auto& b : f.bufs) b->add(61, sharedDetections());
}

// One link's run: the slot it reads, the frames' input, the type it publishes, its digest and
// the digest of its rounds that the test pins.
struct LinkSpec {
    const char* name;
    uint32_t slot;
    void (*feed)(Frames&);
    uint32_t type;
    void (*digest)(Digest&, const void*);
    uint64_t pinned;
};

inline const LinkSpec kDetectorLink{"detector", 2, nullptr, 61, digestOd, 0xf2e84ff6ff419983ull};
inline const LinkSpec kTrackerLink{"tracker", 3,        feedDetections,
                                   62,        digestOt, 0xe6cf2130b171b803ull};
inline const LinkSpec kMergeLink{"merge", 3, feedDetections, 81, digestMov, 0x2b887af992fd7c83ull};
inline const LinkSpec kMotionLink{"motion", 2, nullptr, 127, digestMd, 0xd2541dd5e510df83ull};
inline const LinkSpec kBehaviourLink{"behaviour", 3,         feedDetections,
                                     56,          digestTba, 0x9a0f0ef5a8feb383ull};

inline zvivs_od_ivs_cnn_create_t linkOdRecord() {
    auto r = odRecord();
    r.pic_num = 16;
    return r;
}

// One batch through the link and back to the frames.
inline int32_t linkBatch(LinkObject& obj, Frames& f, const LinkSpec& s) {
    if (s.feed) s.feed(f);
    const int32_t ret = obj.process(f.raw, s.slot);
    f.release();
    if (s.feed) {
        for (auto& b : f.bufs) b->b->elemCount = 2;
    }
    return ret;
}

// The rounds digested; false when a batch failed or a frame had no result.
inline bool digestLink(LinkObject& obj, Frames& f, const LinkSpec& s, uint64_t* digest) {
    Digest d;
    uint32_t published = 0;
    bool ok = true;
    for (int round = 0; round < kLinkRounds; ++round) {
        if (s.feed) s.feed(f);
        ok = ok && obj.process(f.raw, s.slot) == 0;
        for (auto& b : f.bufs) {
            const void* p = b->data(s.type);
            if (p) {
                s.digest(d, p);
                ++published;
            }
        }
        f.release();
        if (s.feed) {
            for (auto& b : f.bufs) b->b->elemCount = 2;
        }
    }
    *digest = d.h;
    return ok && published == (uint32_t)(kLinkRounds * kLinkBatch);
}

}  // namespace kvalgs
