// The motion benchmark's scenes without a test framework: 24 frames of a 1080p textured ground with
// sensor noise and three squares crossing it, digested through each motion-detection method over
// two passes (foreground, background, rectangles); and one frame of object merging (20
// detections, 10 motion rectangles with their foreground) digested through fusion and
// pass-through. A test pins the digests below and the benchmark checks its own runs against them,
// so that a change to the outputs is deliberate (then the numbers here change with it).
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "plugins/ivs/motion/test/od_mov_test_util.h"

namespace kvmotion::test {

struct MdScene {
    static constexpr int kW = 1920, kH = 1080, kFrames = 24;

    static std::vector<std::unique_ptr<Frame>>& frames() {
        static std::vector<std::unique_ptr<Frame>> v = [] {
            std::vector<std::unique_ptr<Frame>> made;
            std::mt19937 rng(11);
            std::vector<uint8_t> ground(static_cast<size_t>(kW) * kH);
            for (auto& p : ground) p = static_cast<uint8_t>(50 + rng() % 50);
            for (int i = 0; i < kFrames; ++i) {
                auto f = std::make_unique<Frame>(kW, kH);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        f->at(x, y) = static_cast<uint8_t>(ground[static_cast<size_t>(y) * kW + x] +
                                                           rng() % 5);
                f->draw({100 + 40 * i, 200, 160, 220});
                f->draw({1600 - 30 * i, 600, 120, 20});
                f->draw({900, 100 + 25 * i, 200, 240});
                made.push_back(std::move(f));
            }
            return made;
        }();
        return v;
    }

    // Two passes over the scene from a fresh handle, every frame's outputs folded into a 64-bit
    // FNV-1a digest; false when a frame failed.
    static bool digest(MdRunner& md, uint64_t* h, int64_t* rects, int64_t* foreground) {
        *h = 14695981039346656037ull;
        *rects = 0;
        *foreground = 0;
        auto fold = [h](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            for (size_t k = 0; k < n; ++k) *h = (*h ^ b[k]) * 1099511628211ull;
        };
        auto& all = frames();
        for (size_t k = 0; k < 2 * all.size(); ++k) {
            if (md.process(*all[k % all.size()]) != 0) return false;
            fold(md.fg().data(), md.fg().size());
            fold(md.bg().data(), md.bg().size());
            fold(&md.out().md_det_num, sizeof md.out().md_det_num);
            fold(md.out().md_det,
                 sizeof(zvivs_md_rect_t) * static_cast<size_t>(md.out().md_det_num));
            *rects += md.out().md_det_num;
            for (uint8_t v : md.fg()) *foreground += v != 0;
        }
        return true;
    }
};

// What a test pins per method (GMM2 with the running-Gaussian body the tests give the IVE unit):
// the digest, the rectangles and the foreground pixels of the two passes.
struct MdPinned {
    int32_t alg;
    uint64_t digest;
    int64_t rects;
    int64_t foreground;
};
inline const MdPinned kMdPinned[] = {
    {ZVIVS_MD_ALG_VIBEPLUS, 0x3fd0c2490f9876f5ull, 234, 109811},
    {ZVIVS_MD_ALG_FRAME_DIFF, 0x3ab26e2bbaa19df9ull, 0, 32096},
    {ZVIVS_MD_ALG_GMM2_IVE, 0x694a2ea8e50d4893ull, 224, 103120},
};
inline const MdPinned* mdPinned(int32_t alg) {
    for (const MdPinned& p : kMdPinned)
        if (p.alg == alg) return &p;
    return nullptr;
}

// One frame of object merging on 1080p pictures.
struct MergeScene {
    FgBg md{ZVIVS_MD_DEFAULT_WIDTH, ZVIVS_MD_DEFAULT_HEIGHT, kSrcW, kSrcH};
    ObjList dets;

    MergeScene() {
        for (int r = 0; r < 10; ++r) {
            const int16_t x = static_cast<int16_t>(60 + 180 * r),
                          y = static_cast<int16_t>(100 + 60 * r);
            md.fg.fill(x, y, x + 150, y + 300);
            md.det[r] = {x, y, static_cast<int16_t>(x + 150), static_cast<int16_t>(y + 300)};
            md.trk[r] = md.det[r];
        }
        md.info.md_det_num = 10;
        md.info.md_track_num = 10;
        for (int d = 0; d < 20; ++d) {
            const int16_t x = static_cast<int16_t>(40 + 90 * d),
                          y = static_cast<int16_t>(80 + 40 * d);
            dets.objs[d] = makeObj(x, y, static_cast<int16_t>(x + 140),
                                   static_cast<int16_t>(y + 320), 0.4f + 0.02f * d, 1 + d % 2);
        }
        dets.list.count = 20;
    }
    // The merged list of one frame as a 64-bit FNV-1a digest (boxes, confidence, types).
    static uint64_t digest(const ObjList& out) {
        uint64_t h = 14695981039346656037ull;
        auto fold = [&h](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
        };
        fold(&out.list.count, sizeof out.list.count);
        for (int i = 0; i < out.list.count; ++i) {
            const zvivs_od_obj_info_v2_t& o = out.objs[static_cast<size_t>(i)];
            const int16_t box[4] = {o.ulx, o.uly, o.lrx, o.lry};
            fold(box, sizeof box);
            fold(&o.conf, sizeof o.conf);
            fold(&o.bold_type, sizeof o.bold_type);
            fold(&o.sub_type, sizeof o.sub_type);
            fold(&o.detmode, sizeof o.detmode);
        }
        return h;
    }
    // The fusion's object tracks (none without a fusion).
    static int32_t fusionTracks(OdMov& m) {
        const od_mov_fusion_handle* f = m.h()->fusion_handle;
        if (f == nullptr || f->pFusionProcessHandle == nullptr ||
            f->pFusionProcessHandle->pInner_fusion_track_handle == nullptr)
            return 0;
        return f->pFusionProcessHandle->pInner_fusion_track_handle->count;
    }
};

// The merge's sub-functions the benchmark times (1 fusion, 3 pass-through), with the digest of
// the merged list, its length and the fusion's tracks after the first frame that a test pins.
struct MergePinned {
    int32_t sub_func;
    uint64_t digest;
    int32_t count;
    int32_t tracks;
};
inline const MergePinned kMergePinned[] = {
    {1, 0x978b40615dcffa6dull, 20, 20},
    {3, 0x978b40615dcffa6dull, 20, 0},
};
inline const MergePinned* mergePinned(int32_t sub_func) {
    for (const MergePinned& p : kMergePinned)
        if (p.sub_func == sub_func) return &p;
    return nullptr;
}

}  // namespace kvmotion::test
