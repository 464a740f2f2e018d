// The test motion detection and object merging: planted motion boxes, echoed or planted merged
// objects, and a record of the side kinds and commands that reach them.
#include <cstring>

#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/test/alg_test_libs.h"
#include "plugins/ivs/motion/zvivs_od_mov.h"

using kvalgs::libs;

namespace {
// One motion detector instance: Create allocates it, Process counts its frames in it and Release
// frees it. What a test plants or reads back lives in libs() instead, so it outlasts the handle.
struct MdHandle {
    int frames;
};
struct MovHandle {
    zvivs_od_obj_info_v2_t out[100];
};
}  // namespace

// ---- motion detection
// ------------------------------------------------------------------------------
extern "C" int ZVIVS_ALG_MOTDECT_Init(void) {
    return 0;
}
extern "C" int ZVIVS_ALG_MOTDECT_DeInit(void) {
    return 0;
}
// The settings are recorded before the planted failure is checked, so a refused create still shows
// what it was asked for. In that case no handle is written and mdCreates stays as it was.
extern "C" int ZVIVS_ALG_MOTDECT_Create(void** h, const zvivs_alg_motion_dect_prm_t* p) {
    // -1 stands for a create that came without a scene.
    libs().mdSceneLight = p->scene ? p->scene->imagelight : -1;
    libs().mdAlgType = p->alg_type;
    libs().mdMaxRect = p->max_rect_num;
    libs().mdWord312 = reinterpret_cast<uint64_t>(p->reserved_ptr);
    libs().mdPlatformSize = p->platform_config ? p->platform_config->byte_size : 0;
    libs().mdPlatform = p->platform_config;
    if (libs().mdFailCreate) return -15;
    *h = new MdHandle{0};
    libs().mdCreates++;
    return 0;
}
extern "C" int ZVIVS_ALG_MOTDECT_Process(void* h, const zvivs_alg_motion_dect_in_t* in,
                                         zvivs_alg_motion_dect_out_t* out) {
    libs().mdProcess++;
    static_cast<MdHandle*>(h)->frames++;
    // The call has been counted by now, so a refused frame still shows in mdProcess. The
    // foreground address must be set because its first byte is written next.
    if (!in || !in->pic || !out->fg_pic || !out->bg_pic || !out->fg_pic->buffer_addr1.addr1)
        return -2;
    // One marked byte is enough to show that the caller's own plane was reached; the rest of the
    // plane keeps its contents.
    static_cast<uint8_t*>(out->fg_pic->buffer_addr1.addr1)[0] = 255;
    out->md_det_num = libs().mdBoxes;
    out->md_track_num = 1;
    // Every box is the same. With the default of 2 boxes the output is {10, 10, 20, 20} twice,
    // while the track count stays 1.
    for (int i = 0; i < out->md_det_num; ++i) out->md_det[i] = {10, 10, 20, 20};
    out->invalid_flag = libs().mdInvalid;
    out->skipped_flag = libs().mdSkipped;
    return 0;
}
extern "C" int ZVIVS_ALG_MOTDECT_Control(void*, int32_t cmd, void* param) {
    {
        // The lock ends with this block because the region command below takes the same mutex
        // again, and a std::mutex locked twice by one thread would hang.
        std::lock_guard<std::mutex> g(libs().m);
        libs().mdControls.push_back(cmd);
    }
    // One command number can be planted to fail. It is recorded first, but refused before any
    // parameter is read or written.
    if (cmd == libs().mdControlFail) return -15;
    switch (cmd) {
        case ZVIVS_ALG_CMD_FLUSH: {
            const int32_t* f = static_cast<const int32_t*>(param);
            // A flush without parameters leaves an empty vector, which tells it apart from one
            // that brought three words, even three zeros.
            libs().mdFlush = f ? std::vector<int32_t>{f[0], f[1], f[2]} : std::vector<int32_t>{};
            return 0;
        }
        case ZVIVS_ALG_CMD_SKIP_FRAME:
            libs().mdSkip = static_cast<zvivs_alg_skip_frame_t*>(param)->skip_frame;
            return 0;
        case ZVIVS_MD_CMD_GET_FGBG_POLICY:
            *static_cast<int32_t*>(param) = libs().mdPolicy;
            return 0;
        case ZVIVS_MD_CMD_GET_FG_DESC: {
            auto* d = static_cast<zvivs_md_fg_desc_t*>(param);
            // Fields not set below read as zero. The stride equals the width, so a 64 x 48 plane
            // has rows of 64 bytes without padding.
            memset(d, 0, sizeof(*d));
            d->width = libs().mdFgWidth;
            d->height = libs().mdFgHeight;
            d->stride = libs().mdFgWidth;
            d->channel = 1;
            d->color_space = 3;
            return 0;
        }
        case ZVIVS_MD_CMD_GET_RECT_NUM:
            *static_cast<int32_t*>(param) = 100;
            return 0;
        case ZVIVS_ALG_CMD_SET_REGION: {
            // {byte size, .., region array at 8, region count at 16}; refused all the same
            const uint8_t* cfg = static_cast<const uint8_t*>(param);
            const uint8_t* regions = nullptr;
            int32_t num = 0;
            // The pointer and the count are copied out bytewise from their offsets, so no struct
            // type is needed for the configuration.
            memcpy(&regions, cfg + 8, sizeof(regions));
            memcpy(&num, cfg + 16, sizeof(num));
            std::lock_guard<std::mutex> g(libs().m);
            libs().mdRegions.clear();
            // A null array gives an empty list whatever the count says. Each region is kept as its
            // own 256 byte copy, so region 1 is bytes 256 to 511 and stays readable after the
            // caller frees its memory.
            for (int32_t i = 0; i < num && regions; ++i)
                libs().mdRegions.emplace_back(regions + 256 * i, regions + 256 * (i + 1));
            return -6;
        }
        case ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK:
            return -6;
        // Commands without a case succeed, leaving only their number in mdControls.
        default:
            return 0;
    }
}
extern "C" int ZVIVS_ALG_MOTDECT_Release(void* h) {
    delete static_cast<MdHandle*>(h);
    libs().mdReleases++;
    return 0;
}

// ---- object merging
// ----------------------------------------------------------------------------------
extern "C" int ZV_OD_MOV_Init(void) {
    return 0;
}
extern "C" int ZV_OD_MOV_DeInit(void) {
    return 0;
}
extern "C" int ZV_OD_MOV_Create(void** h, zvivs_od_mov_create_prm_t*) {
    *h = new MovHandle();
    libs().movCreates++;
    return 0;
}
// Records what came in, then either echoes the input list or writes the planted objects. The lock
// is held to the end, so the records of one call don't mix with those of another or with a reset.
extern "C" int ZV_OD_MOV_Process(void*, zvivs_od_mov_input_t* in, zvivs_od_frame_result_v2_t* out,
                                 int32_t) {
    auto& L = libs();
    L.movProcess++;
    std::lock_guard<std::mutex> g(L.m);
    // movSawList stays false until the next reset, so one frame without a list is enough to show.
    // The records below keep the values of the frame before.
    if (!in->result) {
        L.movSawList = false;
        return -2;
    }
    L.movLastInCount = in->result->count;
    L.movSideKinds.clear();
    L.movSideSizes.clear();
    L.movLastMotion.clear();
    L.movPaired.clear();
    // Each side block starts with its byte size and then its kind, so word 1 is the kind and word
    // 0 the size.
    for (int32_t i = 0; i < in->metadata_num; ++i) {
        L.movSideKinds.push_back(static_cast<int32_t*>(in->metadata[i])[1]);
        L.movSideSizes.push_back(static_cast<int32_t*>(in->metadata[i])[0]);
        if (L.movSideKinds.back() == 46) {
            // {size, kind, list}; the list: {_, count, objects of 128 bytes}
            const auto* list = static_cast<const uint8_t*>(
                zvivs_alg::rdPtr(static_cast<const uint8_t*>(in->metadata[i]), 8));
            const auto* objs =
                list ? static_cast<const uint8_t*>(zvivs_alg::rdPtr(list, 8)) : nullptr;
            // Without an object array the count is taken as 0, and at most 100 objects are copied.
            const int32_t n = objs ? zvivs_alg::rd32(list, 4) : 0;
            for (int32_t k = 0; k < n && k < 100; ++k)
                L.movPaired.emplace_back(objs + 128 * k, objs + 128 * (k + 1));
        }
        if (L.movSideKinds.back() == ZVIVS_OD_FG_BG_INFO_TYPE) {
            const auto* p = static_cast<const uint8_t*>(in->metadata[i]);
            // If several blocks of this kind come in one call, the last one is kept.
            L.movLastMotion.assign(p, p + 128);
        }
    }
    // The planted status is returned after the inputs are recorded and before the output is
    // touched.
    if (L.movFailProcess) return L.movFailProcess;
    // No planted confidences means echo mode: the input count and objects are passed through
    // unchanged.
    if (L.movOutConf.empty()) {
        out->count = in->result->count;
        for (int32_t i = 0; i < out->count; ++i) out->objs[i] = in->result->objs[i];
        return 0;
    }
    out->count = (int32_t)L.movOutConf.size();
    for (int32_t i = 0; i < out->count; ++i) {
        memset(&out->objs[i], 0, sizeof(out->objs[i]));
        out->objs[i].conf = L.movOutConf[(size_t)i];
        out->objs[i].bold_type = i < (int)L.movOutBold.size() ? L.movOutBold[(size_t)i] : 0;
        // Type and left edge carry the index, so order can be checked after the merge: the third
        // object has type 102 and ulx 2. A missing bold type reads as 0.
        out->objs[i].type = 100 + i;
        out->objs[i].ulx = (int16_t)i;
    }
    return 0;
}
extern "C" int ZV_OD_MOV_Control(void*, int32_t cmd, void* param) {
    auto& L = libs();
    std::lock_guard<std::mutex> g(L.m);
    L.movControls.push_back(cmd);
    if (cmd == ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION && param) {
        auto* s = static_cast<zvivs_od_solu_func_t*>(param);
        L.movSoluFunc = s->func;
        L.movSoluValue = s->value;
    }
    // 3072 bytes, which matches the 64 x 48 foreground that reset() plants for motion detection.
    // It is fixed and doesn't follow changes to mdFgWidth or mdFgHeight.
    if (cmd == ZVIVS_OD_CMD_GET_FGBG_SIZE && param) *static_cast<int32_t*>(param) = 64 * 48;
    if (cmd == ZVIVS_OD_CMD_SET_THRESH && param) L.movThresh = *static_cast<const int32_t*>(param);
    if (cmd == ZVIVS_ALG_CMD_SET_REGION && param) {
        // {byte size 128, count, records of 256 bytes}
        const uint8_t* cfg = static_cast<const uint8_t*>(param);
        int32_t n;
        const uint8_t* recs;
        memcpy(&n, cfg + 4, 4);
        memcpy(&recs, cfg + 8, sizeof(recs));
        // Each region command replaces the list of the one before.
        L.movRegions.clear();
        for (int32_t i = 0; i < n; ++i)
            L.movRegions.emplace_back(recs + 256 * i, recs + 256 * (i + 1));
    }
    return 0;
}
extern "C" int ZV_OD_MOV_Destroy(void* h) {
    delete static_cast<MovHandle*>(h);
    return 0;
}
