// The object-merging module: its one block (sized by a dry run), the motion part of an instance
// or of each pack, the per-frame entry with its feature-layer checks, the control commands and
// the destruction.
#define KV_SOURCE_NAME "src/zvivs_od_mov"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/motion/src/od_mov_inner.h"

using namespace kvmotion;

namespace {

// The motion records of one motion part: input record with its picture, output record, both
// result pictures with their planes and both rectangle arrays.
void addMotionRecords(int64_t* s, int32_t w, int32_t h, int32_t max) {
    addPiece(s, sizeof(zvivs_alg_motion_dect_in_t));
    addPiece(s, sizeof(zvivs_pic_v2_t));
    addPiece(s, sizeof(zvivs_alg_motion_dect_out_t));
    for (int i = 0; i < 2; ++i) {
        addPiece(s, sizeof(zvivs_pic_v2_t));
        // Both planes are counted whether or not the detector turns out to deliver them.
        // carveMotionRecords takes a plane only for a gray picture that the detector's policy asks
        // for, so this part of the sum is an upper limit. The width is widened first so the
        // product is formed in 64 bits.
        addPiece(s, static_cast<int64_t>(w) * h);
    }
    // Counts 8 bytes per rectangle, for the md_det and md_track arrays that carveMotionRecords
    // takes with max_rect_num elements each; with max 200 that is 1600 bytes per array.
    addPiece(s, 8 * static_cast<int64_t>(max));
    addPiece(s, 8 * static_cast<int64_t>(max));
}

// Counts the pieces that carveInterfaceRecords takes later, in the same order. A piece added or
// resized in one of the two functions has to change in the other as well, or the block no longer
// fits what Create carves.
void addInterfaceRecords(int64_t* s, int32_t w, int32_t h, int32_t max) {
    addPiece(s, sizeof(od_mov_interface_fusion_input));
    addPiece(s, static_cast<int64_t>(max) * sizeof(zvivs_od_obj_info_v2_t));
    addPiece(s, 8 * static_cast<int64_t>(max));
    addPiece(s, 8 * static_cast<int64_t>(max));
    // Two one-byte-per-pixel masks of the motion part's size, fg and bg of the input record.
    addPiece(s, static_cast<int64_t>(w) * h);
    addPiece(s, static_cast<int64_t>(w) * h);
    addPiece(s, sizeof(zvivs_od_frame_result_v2_t));
    addPiece(s, static_cast<int64_t>(max) * sizeof(zvivs_od_obj_info_v2_t));
    // The control record and its two tables of 4-byte entries form one piece, because
    // carveInterfaceRecords places the tables directly behind the record.
    addPiece(s, sizeof(od_mov_interface_fusion_control_param) +
                    4 * (kClassMapEntries + kSecondTableEntries));
}

// Runs the same two setup calls as Create on a throwaway handle and adds up what Create will carve
// from the block. The result is the byte count, a negative code when the scene or sensitivity is
// refused, or 0 when the size can't be determined or doesn't fit 32 bits.
int64_t zvivs_od_mov_calcmemsize(zvivs_od_mov_create_prm_t* prm,
                                 const od_mov_fusion_function_row* row) {
    auto* h = new (std::nothrow) zvivs_od_mov_handle_t();
    auto* packs = new (std::nothrow) od_mov_motion_part_t[kPackRoom]();
    // Either allocation alone may have failed, so both pointers are given back; deleting a null
    // pointer does nothing.
    if (!h || !packs) {
        OD_LOGE("%s in %s:%d malloc failed \n", "zvivs_od_mov_calcmemsize", KV_SOURCE_FILE_NAME,
                __LINE__);
        delete h;
        delete[] packs;
        return 0;
    }
    // These starting values are the ones Create gives the real handle before it makes the same
    // calls. If they differ, the dry run may settle on another pack layout or detector and the
    // size no longer fits.
    h->packs = packs;
    h->pack_request = kPackRoom;
    h->build_bg_alg = kNoDetector;
    h->cfg_width = ZVIVS_MD_DEFAULT_WIDTH;
    h->cfg_height = ZVIVS_MD_DEFAULT_HEIGHT;
    int64_t s = 0;
    // A refused scene or sensitivity is the creation's refusal too (-2, -7), not a size of 0.
    const int64_t refusal = od_mov_set_func_to_handle(h, prm) != 0 ? -2
                            : od_mov_update_sensity(h, prm) != 0   ? -7
                                                                   : 0;
    // The negative value travels through Create as its own return code, which keeps it apart from
    // 0, the answer for a failed calculation.
    if (refusal != 0) {
        OD_LOGE("calcmemsize fail %s:%d \n", KV_SOURCE_FILE_NAME, __LINE__);
        delete h;
        delete[] packs;
        return refusal;
    }
    // Read only after both setup calls, since nothing in this function sets max_rect_num,
    // pack_flag or pack_num itself.
    const int32_t max = h->max_rect_num;
    const int32_t parts = h->pack_flag ? h->pack_num : 1;
    addPiece(&s, sizeof(zvivs_od_mov_handle_t));
    // The table is counted with all kPackRoom entries even outside pack mode, because Create
    // carves it in full before it knows the mode.
    addPiece(&s, sizeof(od_mov_motion_part_t) * kPackRoom);
    for (int32_t p = 0; p < parts; ++p) {
        // Outside pack mode no detector exists yet that could report its size, so the default size
        // stands in for it; in pack mode the setup calls have left a size in each entry.
        const int32_t w = h->pack_flag ? packs[p].bg_width : ZVIVS_MD_DEFAULT_WIDTH;
        const int32_t ht = h->pack_flag ? packs[p].bg_height : ZVIVS_MD_DEFAULT_HEIGHT;
        addMotionRecords(&s, w, ht, max);
        // Only the record of the gray picture lies in the block. Its pixels come from
        // ZVIVS_ImageCreateEmpty and are given back separately in releaseParts.
        addPiece(&s, sizeof(zvivs_pic_t));
    }
    const int32_t W = ZVIVS_MD_DEFAULT_WIDTH, H = ZVIVS_MD_DEFAULT_HEIGHT;
    bool ok = true;
    if (h->func == 8 || h->func == 20) {
        // One fusion object serves the whole instance and is counted at the default size, while
        // the interface records and the function row's own handle are counted per part. Here 0
        // already means failure.
        const int64_t f = zvivs_od_mov_fusion_calc_memsize(W, H, max);
        if (f <= 0) ok = false;
        // A failed f still enters the sum, but ok is false by then and the sum is thrown away
        // below.
        s = alignUp(s) + f;
        for (int32_t p = 0; ok && p < parts; ++p) {
            const int32_t w = h->pack_flag ? packs[p].bg_width : W;
            const int32_t ht = h->pack_flag ? packs[p].bg_height : H;
            addInterfaceRecords(&s, w, ht, max);
            // The field order is maximum, height, width. Create fills the same record in the same
            // order, so swapping two values here would size the part for another shape.
            const od_mov_fusion_create_info info{max, ht, w};
            const int64_t r = od_mov_fusion_calc_memsize(row, &info);
            // Unlike the shared fusion object, a row may need no memory at all: 0 is accepted and
            // only a negative answer fails.
            if (r < 0) ok = false;
            s = alignUp(s) + r;
        }
    }
    if (ok && h->func == 11) {
        const int64_t m = zvivs_smd_calc_memsize(max, W, H);
        if (m <= 0) ok = false;
        s = alignUp(s) + m;
    }
    // Freed only here because the loops above still read the pack sizes from this table.
    delete h;
    delete[] packs;
    if (!ok) {
        OD_LOGE("%s in %s:%d malloc failed \n", "zvivs_od_mov_calcmemsize", KV_SOURCE_FILE_NAME,
                __LINE__);
        return 0;
    }
    // Spare bytes on top of the sum. Create compares what it really carved against this total, so
    // the reserve covers small differences such as other alignment gaps.
    s += 1024;
    // prm->memsize is a 32-bit field, so a larger sum is reported as 0, which Create treats as
    // failure. A sum of exactly INT32_MAX still passes.
    return s > INT32_MAX ? 0 : s;
}

// The internal motion detector of a motion part; no detector for build_bg_alg 4.
int createDetector(zvivs_od_mov_handle_t* h, od_mov_motion_part_t* m,
                   const zvivs_od_mov_create_prm_t* prm, bool explicit_size, int32_t index) {
    // bg_width and bg_height keep the values set before the call. The gray picture and the fusion
    // parts are then built from those, as no detector will report a size.
    if (h->build_bg_alg == kNoDetector) {
        m->bg_handle = nullptr;
        m->bg_skip_frame_num = 0;
        m->rebuild_flag = 0;
        return 0;
    }
    zvivs_alg_motion_dect_prm_t mp;
    // Zeroing leaves bg_size_magic and both size fields at 0 unless explicit_size is set; only
    // pack mode asks for a size, and otherwise carveMotionRecords reads back the one the detector
    // has.
    std::memset(&mp, 0, sizeof mp);
    mp.size = sizeof mp;
    mp.platform_config = prm->platform_config;
    mp.scene = prm->scene;
    mp.max_rect_num = h->max_rect_num;
    static const int32_t kTypes[4] = {ZVIVS_MD_ALG_LIBIVS, ZVIVS_MD_ALG_VIBE, ZVIVS_MD_ALG_VIBEPLUS,
                                      ZVIVS_MD_ALG_GMM2_IVE};
    // Values 0 to 3 index the table, so 2 gives ZVIVS_MD_ALG_VIBEPLUS. Anything else becomes -1
    // instead of reading past the table.
    mp.alg_type = h->build_bg_alg >= 0 && h->build_bg_alg <= 3 ? kTypes[h->build_bg_alg] : -1;
    if (explicit_size) {
        mp.bg_size_magic = ZVIVS_MD_BG_SIZE_MAGIC;
        mp.bg_width = m->bg_width;
        mp.bg_height = m->bg_height;
        OD_LOGI("alocate_memory_to_md_handle width:%d, height:%d \n", m->bg_width, m->bg_height);
    }
    if (ZVIVS_ALG_MOTDECT_Create(&m->bg_handle, &mp) != 0) {
        // Cleared so that releaseParts, which runs when Create fails, doesn't try to release a
        // detector that was never made.
        m->bg_handle = nullptr;
        OD_LOGE("ZVIVS_ALG_MOTDECT_Create in %s:%d \n", KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    // Algorithm 0 gets 200 here and algorithms 1 to 3 get 5.
    m->bg_skip_frame_num = h->build_bg_alg == 0 ? 200 : 5;
    m->rebuild_flag = 1;
    if (index >= 0)
        OD_LOGI("[od_mov]: create_alg_pack_md_handle %d, run build_bg_alg skip frame:%d \n", index,
                m->bg_skip_frame_num);
    return 0;
}

// `index` is the pack's index in pack mode, -1 for the instance's own motion part.
int carveMotionRecords(zvivs_od_mov_handle_t* h, od_mov_motion_part_t* m, uint8_t** cursor,
                       int32_t index) {
    // Needs a created detector, since its picture layout, policy and rectangle count decide what
    // is carved. The pieces follow the order in addMotionRecords.
    m->md_in = carveOf<zvivs_alg_motion_dect_in_t>(cursor);
    m->md_in->size = sizeof(zvivs_alg_motion_dect_in_t);
    m->md_in->pic = carveOf<zvivs_pic_v2_t>(cursor);
    m->md_out = carveOf<zvivs_alg_motion_dect_out_t>(cursor);
    m->md_out->size = sizeof(zvivs_alg_motion_dect_out_t);
    zvivs_md_fg_desc_t desc;
    int32_t policy = 0, boxes = 0;
    ZVIVS_ALG_MOTDECT_Control(m->bg_handle, ZVIVS_MD_CMD_GET_FG_DESC, &desc);
    ZVIVS_ALG_MOTDECT_Control(m->bg_handle, ZVIVS_MD_CMD_GET_FGBG_POLICY, &policy);
    ZVIVS_ALG_MOTDECT_Control(m->bg_handle, ZVIVS_MD_CMD_GET_RECT_NUM, &boxes);
    // The detector's own size replaces the requested or default one. The gray picture, the masks
    // and the fusion parts are sized from these fields afterwards, so this has to happen before
    // they are built.
    m->bg_width = desc.width;
    m->bg_height = desc.height;
    // The rectangle arrays below are carved for max_rect_num entries, so a detector that works
    // with a different count is refused rather than paired with arrays of another length.
    if (boxes != h->max_rect_num) {
        if (index >= 0)
            OD_LOGE(
                "[od_mov]: create_alg_pack_md_handle %d fgbg_boxnum is not equal to "
                "max_rect_num in %s:%d \n",
                index, KV_SOURCE_FILE_NAME, __LINE__);
        else
            OD_LOGE("fgbg_boxnum is not equal to max_rect_num in %s:%d \n", KV_SOURCE_FILE_NAME,
                    __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (index >= 0) {
        OD_LOGI(
            "[od_mov]: create_alg_pack_md_handle %d update build_bg_alg-> %d width->%d "
            "height->%d \n",
            index, h->build_bg_alg, m->bg_width, m->bg_height);
        OD_LOGI(
            "[od_mov]: create_alg_pack_md_handle %d, IVE build_bg_alg-> %d width->%d "
            "height->%d \n",
            index, h->build_bg_alg, m->bg_width, m->bg_height);
    } else {
        OD_LOGI("[od_mov]:  update build_bg_alg-> %d width->%d height->%d \n", h->build_bg_alg,
                m->bg_width, m->bg_height);
        OD_LOGI("[od_mov]:  IVE build_bg_alg-> %d width->%d height->%d \n", h->build_bg_alg,
                m->bg_width, m->bg_height);
    }
    // Bit 0 of the policy stands for the foreground picture and bit 1 for the background. Policy 3
    // carves both; policy 1 carves only the foreground and leaves bg_pic untouched.
    zvivs_pic_v2_t** pics[2] = {&m->md_out->fg_pic, &m->md_out->bg_pic};
    for (int i = 0; i < 2; ++i) {
        if (!(policy & (1 << i))) continue;
        zvivs_pic_v2_t* p = carveOf<zvivs_pic_v2_t>(cursor);
        // The descriptor is copied over the beginning of the picture record. That relies on its
        // fields lying in the same order as the leading fields of zvivs_pic_v2_t, so the two types
        // have to change together.
        std::memcpy(p, &desc, sizeof desc);
        // Comes after the copy, which would otherwise overwrite the plane address. Only a gray
        // picture gets a plane from the block, one byte per pixel.
        if (desc.color_space == ZVIVS_COLORSPACE_GRAY)
            p->buffer_addr1.addr1 = carve(cursor, static_cast<size_t>(m->bg_width) * m->bg_height);
        *pics[i] = p;
    }
    m->md_out->md_det = carveOf<zvivs_md_rect_t>(cursor, h->max_rect_num);
    m->md_out->md_track = carveOf<zvivs_md_rect_t>(cursor, h->max_rect_num);
    return 0;
}

// Passes on the queried memory type, except that 1 becomes 0x10001. Picture creation and the log
// lines both use it, so they report the same value.
int32_t pictureMemType() {
    const int32_t t = nnx_mem_type_query();
    return t == 1 ? 0x10001 : t;
}

// Builds the gray picture in the motion part's current size, which means the detector, if there is
// one, must already have reported its own. In pack mode this runs once per pack and copies the
// same platform configuration each time.
int carveGrayPicture(zvivs_od_mov_handle_t* h, od_mov_motion_part_t* m, uint8_t** cursor,
                     const zvivs_od_mov_create_prm_t* prm, int32_t index) {
    m->p_convert_resize_image = carveOf<zvivs_pic_t>(cursor);
    if (prm->platform_config) std::memcpy(&h->platform, prm->platform_config, sizeof h->platform);
    const int rc = ZVIVS_ImageCreateEmpty(m->p_convert_resize_image, m->bg_width, m->bg_height,
                                          ZVIVS_COLORSPACE_GRAY, pictureMemType());
    if (rc != 0) {
        OD_LOGE("ZVIVS_ImageCreateEmpty failed in %s:%d \n", KV_SOURCE_FILE_NAME, __LINE__);
        return rc;
    }
    // The picture pointer is set by carving, before the creation can fail, so it can't tell
    // whether a picture exists. This flag does, and releaseParts goes by it.
    m->resize_image_made = 1;
    const zvivs_pic_t* g = m->p_convert_resize_image;
    if (index >= 0)
        OD_LOGI(
            "[od_mov]: create_alg_pack_md_handle %d, create p_convert_resize_image: %p, vir "
            "addr1: %p, addr2: %p, addr3: %p, phy addr1:%p, addr2:%p, addr3:%p memtype:%d\n",
            index, static_cast<const void*>(g), g->buffer_addr1.addr1, g->buffer_addr1.addr2,
            g->buffer_addr1.addr3, reinterpret_cast<void*>(g->buffer_addr2.addr1),
            reinterpret_cast<void*>(g->buffer_addr2.addr2),
            reinterpret_cast<void*>(g->buffer_addr2.addr3), pictureMemType());
    else
        OD_LOGI(
            "create p_convert_resize_image: %p, vir addr1: %p, addr2: %p, addr3: %p, phy "
            "addr1:%p, addr2:%p, addr3:%p , memtype:%d\n",
            static_cast<const void*>(g), g->buffer_addr1.addr1, g->buffer_addr1.addr2,
            g->buffer_addr1.addr3, reinterpret_cast<void*>(g->buffer_addr2.addr1),
            reinterpret_cast<void*>(g->buffer_addr2.addr2),
            reinterpret_cast<void*>(g->buffer_addr2.addr3), pictureMemType());
    return 0;
}

// Prepares the fixed input, output and control records for one part's fusion function. All
// pointers lead into the instance's block, so nothing here is released on its own.
void carveInterfaceRecords(od_mov_motion_part_t* m, uint8_t** cursor, int32_t max) {
    auto* in = carveOf<od_mov_interface_fusion_input>(cursor);
    in->max_obj = max;
    in->objs = carveOf<zvivs_od_obj_info_v2_t>(cursor, max);
    in->max_md = max;
    in->md_rects = carveOf<od_rect_t>(cursor, max);
    in->md_track_rects = carveOf<od_rect_t>(cursor, max);
    // Taken from the motion part after the detector's size has replaced the configured one, so the
    // masks match the pictures that the detector delivers.
    in->mask_width = m->bg_width;
    in->mask_height = m->bg_height;
    const size_t A = static_cast<size_t>(m->bg_width) * m->bg_height;
    in->fg = static_cast<uint8_t*>(carve(cursor, A));
    in->bg = static_cast<uint8_t*>(carve(cursor, A));
    m->if_input = in;
    auto* out = carveOf<zvivs_od_frame_result_v2_t>(cursor);
    out->size = sizeof(zvivs_od_frame_result_v2_t);
    out->objs = carveOf<zvivs_od_obj_info_v2_t>(cursor, max);
    m->if_output = out;
    uint8_t* c =
        static_cast<uint8_t*>(carve(cursor, sizeof(od_mov_interface_fusion_control_param) +
                                                4 * (kClassMapEntries + kSecondTableEntries)));
    // The tables sit in the tail of the same piece: class_map starts right behind the record and
    // second_table follows kClassMapEntries 32-bit entries later. Both table lengths are part of
    // the size in addInterfaceRecords.
    auto* ctl = reinterpret_cast<od_mov_interface_fusion_control_param*>(c);
    ctl->class_map = reinterpret_cast<int32_t*>(c + sizeof(od_mov_interface_fusion_control_param));
    ctl->second_table = ctl->class_map + kClassMapEntries;
    m->if_control = ctl;
}

// The index only labels the output; the values come from p, which the callers fill from h->motion,
// the working copy of the chosen pack, and not from the table.
void printPack(const char* begin, const char* end, int32_t index, const od_mov_motion_part_t& p) {
    OD_LOGI("%s\n", begin);
    OD_LOGI(
        "[od_mov]: index: %d, bg_handle: %p, bg_width: %d, bg_height: %d, rebuild_flag: %d, "
        "bg_skip_frame_num: %d, bg_out_is_invalid: %d, p_convert_resize_image:%p \n",
        index, p.bg_handle, p.bg_width, p.bg_height, p.rebuild_flag, p.bg_skip_frame_num,
        p.bg_out_is_invalid, static_cast<void*>(p.p_convert_resize_image));
    OD_LOGI("%s\n", end);
}

// Prints the table entries themselves. The callers check pack_flag first, as pack_num has a
// meaning only in pack mode.
void printPacks(zvivs_od_mov_handle_t* h, const char* begin, const char* end) {
    OD_LOGI("%s\n", begin);
    for (int32_t i = 0; i < h->pack_num; ++i)
        OD_LOGI(
            "[od_mov]: index: %d, bg_handle: %p, bg_width: %d, bg_height: %d, rebuild_flag: %d, "
            "bg_skip_frame_num: %d, bg_out_is_invalid: %d, p_convert_resize_image:%p \n",
            i, h->packs[i].bg_handle, h->packs[i].bg_width, h->packs[i].bg_height,
            h->packs[i].rebuild_flag, h->packs[i].bg_skip_frame_num, h->packs[i].bg_out_is_invalid,
            static_cast<void*>(h->packs[i].p_convert_resize_image));
    OD_LOGI("%s\n", end);
}

// Releases what an instance holds beside its block: gray pictures and motion detectors.
int releaseParts(zvivs_od_mov_handle_t* h, bool stop_at_failure) {
    // Destroy stops at the first failure and returns its code, while the failure path of Create
    // goes on and frees as much as it can. Pictures go first for all parts, then the detectors.
    const int32_t parts = h->pack_flag ? h->pack_num : 1;
    for (int32_t i = 0; i < parts; ++i) {
        od_mov_motion_part_t& m = h->pack_flag ? h->packs[i] : h->motion;
        // Parts that never got a picture, or whose picture is already gone, are skipped. This lets
        // the function run on a half-built instance and lets a stopped Destroy be called again.
        if (!m.resize_image_made) continue;
        const int rc = ZVIVS_ImageDestroy(m.p_convert_resize_image);
        if (rc != 0) {
            OD_LOGE("ZVIVS_ImageDestroy fail in %s:%d, ret=%d \n", KV_SOURCE_FILE_NAME, __LINE__,
                    rc);
            if (stop_at_failure) return rc;
        }
        // Reached after a failed release too when stop_at_failure is false, so the picture is not
        // tried a second time.
        m.resize_image_made = 0;
    }
    for (int32_t i = 0; i < parts; ++i) {
        od_mov_motion_part_t& m = h->pack_flag ? h->packs[i] : h->motion;
        if (!m.bg_handle) continue;
        const int rc = ZVIVS_ALG_MOTDECT_Release(m.bg_handle);
        if (rc != 0) {
            OD_LOGE("ZVIVS_ALG_MOTDECT_Release fail in %s:%d, ret=%d \n", KV_SOURCE_FILE_NAME,
                    __LINE__, rc);
            if (stop_at_failure) return rc;
        }
        m.bg_handle = nullptr;
    }
    // In pack mode h->motion is a copy of one pack and still holds the handle just released.
    // Copying the entry again brings over the cleared fields; an index outside the table falls
    // back to pack 0.
    if (h->pack_flag)
        h->motion = h->packs[h->pack_index >= 0 && h->pack_index < h->pack_num ? h->pack_index : 0];
    return 0;
}

// Builds one motion part in a fixed order: detector, its records, then the gray picture, which
// needs the size the detector reported. On failure the part stays half built and Create's fail
// path cleans it up.
int motionPart(zvivs_od_mov_handle_t* h, od_mov_motion_part_t* m, uint8_t** cursor,
               const zvivs_od_mov_create_prm_t* prm, bool pack, int32_t index) {
    if (createDetector(h, m, prm, pack, pack ? index : -1) != 0) return ZVIVS_MOTION_EPARAM;
    if (!pack) OD_LOGI("[od_mov]:  run build_bg_alg skip frame:%d \n", m->bg_skip_frame_num);
    // The records are filled by asking the detector, so without one they are left out and md_out
    // is never set; the control commands test for that case.
    if (h->build_bg_alg != kNoDetector) {
        const int rc = carveMotionRecords(h, m, cursor, pack ? index : -1);
        if (rc != 0) return rc;
    }
    return carveGrayPicture(h, m, cursor, prm, pack ? index : -1);
}

// Compares each layer's data_len with the layouts it could have, where S is width * height *
// anchors. Either there are classes + 5 values per cell, or classes + 4 plus a multiple of 4. The
// check only logs: it stops at the first mismatch and the frame is processed all the same.
void featureLayerCheck(const zvivs_od_mov_input_t* in) {
    if (!in->pfeature) return;
    const int32_t n = in->det_layer_num > kFeatureMaxLayers ? kFeatureMaxLayers : in->det_layer_num;
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_od_feature_t& f = in->pfeature[i];
        const int64_t S = static_cast<int64_t>(f.width) * f.height * f.anchor_num;
        const int64_t len = f.data_len;
        const bool exact = len == S * (f.class_num + 5);
        // With a 20x20 layer, 1 anchor and 3 classes, S is 400. The exact length is 3200; a length
        // of 26800 leaves a rest of 24000, which is 15 times 1600 and passes as the second form.
        const int64_t rest = len - S * (f.class_num + 4);
        // The test on S comes first because a layer with an empty side would make the modulo
        // divide by zero.
        const bool anchor_free = S > 0 && rest % (4 * S) == 0;
        if (!exact && !anchor_free) {
            OD_LOGE("ERROR detect len, please check it!\n");
            return;
        }
    }
}

// Corrects width and height in the caller's own layer array when width * height * channels doesn't
// agree with data_len. Both sides get the same factor, which keeps their ratio up to rounding.
void featureLayerRestore(zvivs_od_mov_input_t* in) {
    if (!in->pfeature) return;
    const int32_t n = in->det_layer_num > kFeatureMaxLayers ? kFeatureMaxLayers : in->det_layer_num;
    for (int32_t i = 0; i < n; ++i) {
        zvivs_od_feature_t& f = in->pfeature[i];
        const int64_t prod = static_cast<int64_t>(f.width) * f.height * f.channel_num;
        const int64_t E = f.data_len;
        // Layers that already agree are left alone, and a zero or negative value would make the
        // division or the root below meaningless.
        if (prod == E || prod <= 0 || E <= 0) continue;
        const double hi = static_cast<double>(prod > E ? prod : E),
                     lo = static_cast<double>(prod > E ? E : prod);
        // The mismatch lies in the area, so each side changes by its square root. For 40x40 with
        // 64 channels the product is 102400; with data_len 25600 the ratio is 4, k is 2 and the
        // layer becomes 20x20.
        const double k = std::sqrt(hi / lo);
        if (prod > E) {
            // The cast cuts off the fraction, so for ratios without a whole root the new product
            // only comes near data_len: a side of 40 divided by 1.414 becomes 28.
            f.width = static_cast<int32_t>(f.width / k);
            f.height = static_cast<int32_t>(f.height / k);
        } else {
            f.width = static_cast<int32_t>(f.width * k);
            f.height = static_cast<int32_t>(f.height * k);
        }
    }
}

void printObjects(const char* title, const zvivs_od_frame_result_v2_t* r) {
    // The level is tested before the loop, so a frame with many objects costs nothing when the
    // list wouldn't be printed. A missing result is skipped silently.
    if (alg_log_get_level("od_mov") <= 3 || !r || !r->objs) return;
    OD_LOGI("%s", title);
    for (int32_t i = 0; i < r->count; ++i) {
        const zvivs_od_obj_info_v2_t& o = r->objs[i];
        OD_LOGI(
            "i: %d, ulx:%d, uly:%d, lrx:%d, lry:%d, bold_type: %d, sub_type:%d, detmode: %d conf: "
            "%f layerId: %d, cellId:%d, anchorId:%d \n",
            i, o.ulx, o.uly, o.lrx, o.lry, o.bold_type, o.sub_type, o.detmode, o.conf, o.layerId,
            o.cellId, o.anchorId);
    }
}

// Copies one mask as a single run of bytes, so it assumes rows without padding between them. The
// destination must hold all the bytes given by the caller; a missing picture, plane or destination
// is answered with ZVIVS_MOTION_EPARAM.
int copyMask(const zvivs_pic_v2_t* pic, uint8_t* dst, size_t bytes) {
    if (!dst) return ZVIVS_MOTION_EPARAM;
    if (!pic || !pic->buffer_addr1.addr1) return ZVIVS_MOTION_EPARAM;
    std::memcpy(dst, pic->buffer_addr1.addr1, bytes);
    return 0;
}

}  // namespace

extern "C" {

int ZV_OD_MOV_Init(void) {
    OD_LOGI("od_mov <%s %s %d>\n", __DATE__, __TIME__, OD_MOV_BUILD_NUMBER);
    int32_t v = 0;
    const char* e = std::getenv("OD_MOV_LOG_LEVEL");
    // The level changes only when the variable is set and parses as a decimal number; otherwise
    // the current one stays.
    if (e && parseDecimal(e, &v)) {
        std::printf("OD_MOV_LOG_LEVEL:%d\n", v);
        const int32_t old = alg_log_set_level("od_mov", v);
        std::printf("od_mov_log_level:%d\n\n", old);
    }
    // One line per level, so the output shows which levels the current setting lets through.
    OD_LOGF("[OD_MOV]only for test log level ignore print\n");
    OD_LOGE("[OD_MOV]only for test log level ignore print\n");
    OD_LOGW("[OD_MOV]only for test log level ignore print\n");
    OD_LOGI("[OD_MOV]only for test log level ignore print\n");
    OD_LOGD("[OD_MOV]only for test log level ignore print\n");
    OD_LOGI("ZVIVS_ALG_MOTDECT_Init\n");
    const int rc = ZVIVS_ALG_MOTDECT_Init();
    // Only negative codes count as failure; a positive one is dropped and 0 is returned.
    if (rc < 0) {
        OD_LOGE("%s return error! code:%d\n", "ZVIVS_ALG_MOTDECT_Init()", rc);
        return rc;
    }
    return 0;
}

int ZV_OD_MOV_DeInit(void) {
    OD_LOGI("ZVIVS_ALG_MOTDECT_DeInit\n");
    const int rc = ZVIVS_ALG_MOTDECT_DeInit();
    if (rc < 0) {
        OD_LOGE("%s return error! code:%d\n", "ZVIVS_ALG_MOTDECT_DeInit()", rc);
        return rc;
    }
    return 0;
}

// Sizes the block with a dry run, allocates it once and carves the handle and its records out of
// it. The order of the stages is fixed: function row, size, memory, utilities, handle, motion
// parts, fusion. handle_out is written only after everything has succeeded, while prm->memsize is
// written back as soon as the size is known.
int ZV_OD_MOV_Create(void** handle_out, zvivs_od_mov_create_prm_t* prm) {
    if (!handle_out || !prm || !prm->scene) {
        OD_LOGE("pParam->scene is NULL! \n ");
        return ZVIVS_MOTION_EPARAM;
    }
    if (!prm->platform_config || prm->platform_config->byte_size != 112) {
        OD_LOGE("pParam->platform_config is error ! \n");
        return ZVIVS_MOTION_EPARAM;
    }
    const od_mov_fusion_function_row* row = nullptr;
    // Chosen before sizing, because the dry run asks this row how much memory its own handle
    // needs.
    int rc = od_mov_fusion_select_func(prm, &row);
    if (rc < 0) {
        OD_LOGE("%s return error! code:%d\n", "od_mov_fusion_select_func(pParam)", rc);
        return rc;
    }
    if (prm->ext_mem) {
        OD_LOGE("Not Support ext's mem, please check it \n");
        return ZVIVS_MOTION_EFAIL;
    }
    const int64_t need = zvivs_od_mov_calcmemsize(prm, row);
    // Three outcomes are kept apart: a negative size is a refusal code, 0 becomes
    // ZVIVS_MOTION_EFAIL after memsize has been written, and the rest fits 32 bits because the dry
    // run limits it.
    if (need < 0) return static_cast<int>(need);
    prm->memsize = static_cast<int32_t>(need);
    OD_LOGI("[od_mov] pParam->memsize:%d \n", prm->memsize);
    if (need == 0) {
        OD_LOGE("zvivs_od_mov_calcmemsize is failed ! \n");
        return ZVIVS_MOTION_EFAIL;
    }
    OD_LOGI("\n\033[33m[od_mov] call ZVIVS_SDK_Utils_Mem_Create begin\033[0m\n");
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.track = 1;
    // One byte less than the field is copied, and the zeroing above leaves the last byte as
    // terminator.
    std::strncpy(cfg.name, "od_mov", sizeof cfg.name - 1);
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    rc = ZVIVS_SDK_Utils_Mem_Create(&mem, &cfg);
    // A null handle counts as failure even with code 0, in which case ZVIVS_MOTION_EFAIL is
    // returned so that the caller doesn't see success.
    if (rc != 0 || !mem) {
        OD_LOGE("%s return error! code:%d\n",
                "ZVIVS_SDK_Utils_Mem_Create(&p_mem_handle, &mem_create_param)", rc);
        return rc != 0 ? rc : ZVIVS_MOTION_EFAIL;
    }
    void* block = ZVIVS_SDK_Utils_Mem_CallocCpu(mem, static_cast<size_t>(need));
    if (!block) {
        OD_LOGE("[od_mov] ZVIVS_SDK_Utils_Mem_CallocCpu failded in %s:%d \n", KV_SOURCE_FILE_NAME,
                __LINE__);
        rc = ZVIVS_SDK_Utils_Mem_Delete(mem);
        // A failure while deleting the memory handle takes the place of the allocation error as
        // return code.
        if (rc != 0) {
            OD_LOGE("%s return error! code:%d\n", "ZVIVS_SDK_Utils_Mem_Delete(p_mem_handle)", rc);
            return rc;
        }
        return ZVIVS_MOTION_EFAIL;
    }
    OD_LOGI("\033[33m[od_mov] call ZVIVS_SDK_Utils_Mem_Create end\033[0m\n");
    ZVIVS_ALG_UTILS_HANDLE utils = nullptr;
    ZVIVS_ALG_Utils_CreatePrm up;
    std::memset(&up, 0, sizeof up);
    up.platform_config = prm->platform_config;
    up.handle_name = "mov_utils";
    up.mem_handle = mem;
    rc = ZVIVS_ALG_Utils_Create(&utils, &up);
    // The instance doesn't exist yet, so the cleanup is written out here; later failures all go
    // through fail.
    if (rc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "ZVIVS_ALG_Utils_Create(&p_utils_handle, &algutils_create_param)", rc);
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, block);
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return rc;
    }
    // All carving moves this one cursor forward, so its distance from the block's start is the
    // amount used, which is checked at the end.
    uint8_t* cursor = static_cast<uint8_t*>(block);
    auto* h = carveOf<zvivs_od_mov_handle_t>(&cursor);
    // The carved bytes are only raw memory; constructing the handle in place gives its members
    // their initial values before any is set.
    new (h) zvivs_od_mov_handle_t();
    h->p_sys_mem = block;
    h->p_mem_handle = mem;
    h->p_utils_handle = utils;
    h->fusion_row = row;
    // Undoes whatever has been built so far. The handle lies inside the block, so everything that
    // reads it runs before the block is freed, and the block goes before the memory handle it came
    // from. utils, mem and block are locals and stay usable after that.
    auto fail = [&](int code) {
        releaseParts(h, false);
        if (h->fusion_handle) zvivs_od_mov_fusion_release(h->fusion_handle);
        ZVIVS_ALG_Utils_Destroy(utils);
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, block);
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return code;
    };
    get_od_mov_env_info(h);
    od_mov_clear_debug_switches();
    h->plat_type = static_cast<int32_t>(prm->platform_config->platform_type);
    h->pack_flag = 0;
    h->pack_request = kPackRoom;
    // Carved right behind the handle, as counted in the dry run, and before the setup call below
    // so the pack table is in place when the function is selected.
    h->packs = carveOf<od_mov_motion_part_t>(&cursor, kPackRoom);
    h->cfg_width = ZVIVS_MD_DEFAULT_WIDTH;
    h->cfg_height = ZVIVS_MD_DEFAULT_HEIGHT;
    if (od_mov_set_func_to_handle(h, prm) != 0) return fail(ZVIVS_MOTION_EPARAM);
    OD_LOGI("[od_mov] sub_func is %d, scene_type is %d, image_type is %d plat_type is %d \n",
            h->sub_func, h->scene_type, h->image_type, h->plat_type);
    OD_LOGI("[od_mov] max_rect_num is %d \n", h->max_rect_num);
    h->flush_flag = 0;
    // Starts without a detector and with the default size; od_mov_update_sensity runs after this
    // and the parts are then built from whatever the handle holds.
    h->build_bg_alg = kNoDetector;
    h->motion.bg_width = ZVIVS_MD_DEFAULT_WIDTH;
    h->motion.bg_height = ZVIVS_MD_DEFAULT_HEIGHT;
    if (od_mov_update_sensity(h, prm) != 0) return fail(ZVIVS_MOTION_ESENSITY);
    OD_LOGI("[od_mov]:  create sensity -> %d \n", h->sensity_level);
    OD_LOGI("[od_mov]:  run build_bg_alg-> %d width->%d height->%d \n", h->build_bg_alg,
            h->motion.bg_width, h->motion.bg_height);
    if (h->pack_flag) {
        for (int32_t i = 0; i < h->pack_num; ++i) {
            rc = motionPart(h, &h->packs[i], &cursor, prm, true, i);
            if (rc != 0) {
                OD_LOGE("create_alg_pack_handle failed in %d, %s:%d \n", i, KV_SOURCE_FILE_NAME,
                        __LINE__);
                return fail(rc);
            }
        }
    } else {
        rc = motionPart(h, &h->motion, &cursor, prm, false, -1);
        if (rc != 0) return fail(rc == ZVIVS_MOTION_EPARAM ? ZVIVS_MOTION_EPARAM : rc);
    }
    // The same two function numbers decide in the dry run whether this memory is counted, so both
    // conditions have to stay equal.
    const bool fused = h->func == 8 || h->func == 20;
    if (fused) {
        // Runs after the motion parts, so outside pack mode h->motion already holds the size the
        // detector reported.
        rc = zvivs_od_mov_fusion_create(&h->fusion_handle, &cursor, h->motion.bg_width,
                                        h->motion.bg_height, h->max_rect_num);
        if (rc != 0) {
            // Cleared so that fail doesn't release an object whose creation went wrong.
            h->fusion_handle = nullptr;
            OD_LOGE("zvivs_od_mov_fusion_create failed in %s:%d \n", KV_SOURCE_FILE_NAME, __LINE__);
            return fail(rc);
        }
    }
    if (h->func == 11) {
        rc = zvivs_smd_create(&h->smd_handle, &cursor, h->max_rect_num, h->motion.bg_width,
                              h->motion.bg_height);
        if (rc != 0) {
            OD_LOGE("zvivs_smd_create failed \n");
            return fail(rc);
        }
    }
    if (fused) {
        const int32_t parts = h->pack_flag ? h->pack_num : 1;
        // Each part gets its own fusion handle and interface records in its own size. The dry run
        // counts the two in the opposite order, which changes alignment gaps but not the pieces
        // themselves.
        for (int32_t i = 0; i < parts; ++i) {
            od_mov_motion_part_t& m = h->pack_flag ? h->packs[i] : h->motion;
            const od_mov_fusion_create_info info{h->max_rect_num, m.bg_height, m.bg_width};
            rc = od_mov_fusion_create(row, &m.if_handle, &cursor, &info);
            if (rc != 0) {
                if (h->pack_flag) {
                    OD_LOGE("create_alg_pack_fusion_handle %d fusion create failed \n", i);
                    OD_LOGE("create_alg_pack_handle failed in %d, %s:%d \n", i, KV_SOURCE_FILE_NAME,
                            __LINE__);
                } else {
                    OD_LOGE("fusion create failed \n");
                }
                return fail(rc);
            }
            carveInterfaceRecords(&m, &cursor, h->max_rect_num);
        }
    }
    if (h->pack_flag) {
        printPacks(h, "[od_mov]: ******************alg_pack_handle_info begin***************** ",
                   "[od_mov]: ******************alg_pack_handle_info end***************** ");
        // Done after each pack has its detector, picture, fusion handle and interface records, so
        // the chosen entry is complete when it is taken over as the working part.
        od_mov_choose_pack(h, h->pack_index);
        printPack("[od_mov]: ******************choose alg_pack_handle_info begin***************** ",
                  "[od_mov]: ******************choose alg_pack_handle_info end***************** ",
                  h->pack_index, h->motion);
    }
    // Marks the instance as usable. Process, Control and Destroy refuse a handle without this
    // value.
    h->check_info = kOdMovCheck;
    OD_LOGI("[od_mov]: create check_info: %x \n", h->check_info);
    const int64_t used = cursor - static_cast<uint8_t*>(block);
    OD_LOGI("[od_mov] sys_used_num: %d \n", static_cast<int>(used));
    // Last check that carving stayed within the allocated size. The mark is removed again before
    // the block is given back.
    if (used > need) {
        OD_LOGE("sys_used_num(%d) is over than alloced memory size %d\n", static_cast<int>(used),
                static_cast<int>(need));
        h->check_info = 0;
        return fail(ZVIVS_MOTION_EFAIL);
    }
    *handle_out = h;
    return 0;
}

// Checks the call and hands the frame to the function stored in process_v3, which was picked at
// creation and can be swapped by a control command. Only input[0] is checked, logged and adjusted
// here; the whole batch is passed on.
int ZV_OD_MOV_Process(void* handle, zvivs_od_mov_input_t* input, zvivs_od_frame_result_v2_t* output,
                      int32_t batch) {
    auto* h = static_cast<zvivs_od_mov_handle_t*>(handle);
    if (!h || !input || !output || batch < 1) {
        OD_LOGE("handle is NULL \n");
        return ZVIVS_MOTION_EPARAM;
    }
    // Turns down a handle whose creation didn't finish or whose destruction has begun.
    if (h->check_info != kOdMovCheck) {
        OD_LOGE("handle is NULL \n");
        return ZVIVS_MOTION_EPARAM;
    }
    StageClock clock;
    const bool timed = od_mov_timing_on(h);
    if (timed) clockStart(&clock, "[MOV-TIME] START");
    if (!input[0].result || !input[0].pic) {
        OD_LOGE("input result is NULL \n");
        return ZVIVS_MOTION_EPARAM;
    }
    printObjects("*****************input result \n", input[0].result);
    // Looks at the layers as the caller delivered them; featureLayerRestore changes their sizes
    // only after processing has succeeded.
    featureLayerCheck(&input[0]);
    // Without a process function the frame fails with ZVIVS_MOTION_EPARAM. On failure the layer
    // sizes stay as they are and no output is logged.
    const int rc = h->process_v3 ? h->process_v3(h, input, output, batch) : ZVIVS_MOTION_EPARAM;
    if (rc != 0) {
        OD_LOGE("od_mov process failed in %s:%d, ret = %d\n ", KV_SOURCE_FILE_NAME, __LINE__, rc);
        return rc;
    }
    if (timed) clockMark(&clock, "[MOV-TIME] process");
    featureLayerRestore(&input[0]);
    printObjects("*****************output result \n", &output[0]);
    return 0;
}

int ZV_OD_MOV_Control(void* handle, int32_t cmd, void* param) {
    auto* h = static_cast<zvivs_od_mov_handle_t*>(handle);
    // The version and the debug registration don't touch an instance, so they work without a
    // handle. A handle that is passed anyway must still carry the mark.
    if (!h && cmd != ZVIVS_ALG_CMD_GET_VERSION && cmd != ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC)
        return ZVIVS_MOTION_EPARAM;
    if (h && h->check_info != kOdMovCheck) return ZVIVS_MOTION_EPARAM;
    switch (cmd) {
        case ZVIVS_ALG_CMD_GET_VERSION:
            if (!param) return ZVIVS_MOTION_EPARAM;
            static_cast<zvivs_alg_version_t*>(param)->version = od_mov_version_text();
            return 0;
        case ZVIVS_ALG_CMD_FLUSH:
            OD_LOGI("[od_mov] get cmd_flush \n");
            h->frame_counter = 0;
            // Only the working part is marked for rebuilding; the entries of the pack table are
            // not changed here.
            h->motion.rebuild_flag = 1;
            h->flush_flag = 1;
            return 0;
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC: {
            if (!param) return ZVIVS_MOTION_EPARAM;
            const auto* reg = static_cast<const zvivs_alg_debugcmd_reg_t*>(param);
            // Without a callback the module doesn't register itself, but the request is still
            // forwarded to the motion detector below.
            if (reg->cbFunc) {
                zvivs_alg_debugcmd_t rec;
                std::memset(&rec, 0, sizeof rec);
                std::strncpy(rec.name, "od_mov", sizeof rec.name - 1);
                rec.func = &od_mov_debug_callback;
                // The record is a local variable, so the receiver has to copy what it wants to
                // keep.
                reg->cbFunc(&rec);
            }
            // A null handle is passed because the registration concerns the detector module, not
            // one detector. Its answer doesn't affect the result.
            ZVIVS_ALG_MOTDECT_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, param);
            return 0;
        }
        case ZVIVS_ALG_UPDATE_IMAGE_INFO:
            OD_LOGW("[od_mov] ZVIVS_ALG_UPDATE_IMAGE_INFO has not supported yet!\n");
            return 0;
        case ZVIVS_ALG_CMD_SET_SENSITY:
            // Answers 0 without changing anything, so a caller can't tell from the code that the
            // request had no effect.
            OD_LOGW(
                "[od_mov] ZVIVS_ALG_CMD_SET_SENSITY has not supported yet, please use "
                "ZVIVS_OD_CMD_SET_THRESH instead!\n");
            return 0;
        case ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION: {
            if (!param) return ZVIVS_MOTION_EPARAM;
            const auto* s = static_cast<const zvivs_od_solu_func_t*>(param);
            // Switching the option on only sets its flag bit; switching it off also requests a
            // flush of the motion tracks through md_track_flush_flag. A function number other than
            // the two handled here returns 0 without effect.
            if (s->func == ZVIVS_OD_SOLU_FUNC_ANYTHING) {
                if (s->value) {
                    h->flag_word |= kFuseAnything;
                } else {
                    h->flag_word &= ~kFuseAnything;
                    h->md_track_flush_flag = 1;
                }
                ZVIVS_SDK_Printf("\33[1m\33[40;33m[od_mov] support anything:%d\33[0m\n",
                                 (h->flag_word & kFuseAnything) ? 1 : 0);
            } else if (s->func == ZVIVS_OD_SOLU_FUNC_SCAN) {
                // Scan mode swaps in an empty process function, and leaving it puts back the one
                // kept in saved_process_v3. The swap takes effect with the next frame.
                h->process_v3 =
                    s->value ? &sub_func_ivs_empty_implementation_process_V3 : h->saved_process_v3;
                ZVIVS_SDK_Printf("\33[1m\33[40;33m[od_mov] support scan mode:%d\33[0m\n", s->value);
            }
            return 0;
        }
        case ZVIVS_OD_CMD_SET_THRESH: {
            if (!param) return ZVIVS_MOTION_EPARAM;
            int32_t s = *static_cast<const int32_t*>(param);
            // The value is limited to 0 to 100 and then divided by 10, giving levels 0 to 10: 57
            // becomes 5, 100 becomes 10 and -4 becomes 0.
            s = s < 0 ? 0 : (s > 100 ? 100 : s);
            h->sensity_level = s / 10;
            OD_LOGI("[od_mov]:  control sensity -> %d \n", h->sensity_level);
            // Lets the selected function derive its parameters from the new level. If it fails,
            // the level already stored remains.
            const int rc = h->set_sub_func_params ? h->set_sub_func_params(h) : ZVIVS_MOTION_EPARAM;
            if (rc != 0) {
                OD_LOGE("ZVIVS_OD_CMD_SET_THRESH failed \n");
                return rc;
            }
            if (h->pack_flag) {
                printPacks(h,
                           "[od_mov]: ******************control alg_pack_handle_info "
                           "begin***************** ",
                           "[od_mov]: ******************control alg_pack_handle_info "
                           "end***************** ");
                // The flag is set in the table before the pack is chosen, so that the working part
                // taken from this entry carries it. The frame count restarts with it.
                if (h->pack_index >= 0 && h->pack_index < h->pack_num)
                    h->packs[h->pack_index].rebuild_flag = 1;
                h->frame_counter = 0;
                od_mov_choose_pack(h, h->pack_index);
                printPack(
                    "[od_mov]: ******************control choose alg_pack_handle_info "
                    "begin***************** ",
                    "[od_mov]: ******************control choose alg_pack_handle_info "
                    "end***************** ",
                    h->pack_index, h->motion);
            }
            return 0;
        }
        case ZVIVS_OD_CMD_GET_FG: {
            if (!param) return ZVIVS_MOTION_EPARAM;
            auto* p = static_cast<zvivs_od_fg_copy_t*>(param);
            // The size is written before any test that can fail, so a caller without a destination
            // gets ZVIVS_MOTION_EPARAM but still learns the size it has to provide.
            p->width = h->motion.bg_width;
            p->height = h->motion.bg_height;
            // Without an internal detector there is no mask to copy.
            if (h->build_bg_alg == kNoDetector || !h->motion.md_out) return ZVIVS_MOTION_EPARAM;
            return copyMask(h->motion.md_out->fg_pic, p->dst,
                            static_cast<size_t>(h->motion.bg_width) * h->motion.bg_height);
        }
        // In pack mode the configured size is reported instead of the current pack's, so the
        // answer doesn't change when another pack is chosen.
        case ZVIVS_OD_CMD_GET_FGBG_SIZE:
            if (!param) return ZVIVS_MOTION_EPARAM;
            *static_cast<int32_t*>(param) = h->pack_flag ? h->cfg_width * h->cfg_height
                                                         : h->motion.bg_width * h->motion.bg_height;
            return 0;
        case ZVIVS_OD_CMD_GET_FGBG_DATA: {
            if (!param) return ZVIVS_MOTION_EPARAM;
            auto* info = static_cast<zvivs_od_fg_bg_info_t*>(param);
            info->invalid_flag = h->motion.bg_out_is_invalid;
            // Without a detector this command succeeds and reports the data as invalid, leaving
            // the other fields untouched, whereas ZVIVS_OD_CMD_GET_FG returns an error in the same
            // case.
            if (h->build_bg_alg == kNoDetector || !h->motion.md_out) {
                info->invalid_flag = 1;
                return 0;
            }
            const zvivs_alg_motion_dect_out_t* o = h->motion.md_out;
            const size_t A = static_cast<size_t>(h->motion.bg_width) * h->motion.bg_height;
            info->width = h->motion.bg_width;
            info->height = h->motion.bg_height;
            info->valid = 1;
            info->data_len = static_cast<int32_t>(A);
            info->md_det_num = o->md_det_num;
            info->md_track_num = o->md_track_num;
            // Both masks are required: if the detector supplies only one, or a destination is
            // missing, the command fails although sizes and counts have already been filled in.
            if (copyMask(o->fg_pic, info->fg_image, A) != 0 ||
                copyMask(o->bg_pic, info->bg_image, A) != 0)
                return ZVIVS_MOTION_EPARAM;
            // The rectangle lists are optional. A caller that passes an array must have room for
            // as many entries as the detector reports, since the count is not limited here.
            if (info->md_det && o->md_det_num > 0)
                std::memcpy(info->md_det, o->md_det, sizeof(zvivs_md_rect_t) * o->md_det_num);
            if (info->md_track && o->md_track_num > 0)
                std::memcpy(info->md_track, o->md_track, sizeof(zvivs_md_rect_t) * o->md_track_num);
            return 0;
        }
        default:
            return ZVIVS_MOTION_EPARAM;
    }
}

// Takes the instance down in steps and returns at the first one that fails. Until check_info is
// cleared near the end the handle stays valid, so the call can be repeated and goes on with what
// is left.
int ZV_OD_MOV_Destroy(void* handle) {
    auto* h = static_cast<zvivs_od_mov_handle_t*>(handle);
    if (!h) {
        OD_LOGE("pHandle in destroy is NULL");
        return ZVIVS_MOTION_EPARAM;
    }
    OD_LOGI("destroy check_info: %x \n", h->check_info);
    if (h->check_info != kOdMovCheck) return ZVIVS_MOTION_ENORECORD;
    const int32_t parts = h->pack_flag ? h->pack_num : 1;
    // All parts are checked before anything is released, so a missing picture record ends the call
    // with the instance still whole.
    for (int32_t i = 0; i < parts; ++i) {
        const od_mov_motion_part_t& m = h->pack_flag ? h->packs[i] : h->motion;
        if (!m.p_convert_resize_image) {
            OD_LOGE("pMotod->p_convert_resize_image in destroy is NULL");
            return ZVIVS_MOTION_EPARAM;
        }
        const zvivs_pic_t* g = m.p_convert_resize_image;
        OD_LOGI(
            "destroy p_convert_resize_image: %p, vir addr1: %p, addr2: %p, addr3: %p, phy "
            "addr1:%p, addr2:%p, addr3:%p \n",
            static_cast<const void*>(g), g->buffer_addr1.addr1, g->buffer_addr1.addr2,
            g->buffer_addr1.addr3, reinterpret_cast<void*>(g->buffer_addr2.addr1),
            reinterpret_cast<void*>(g->buffer_addr2.addr2),
            reinterpret_cast<void*>(g->buffer_addr2.addr3));
    }
    // Pictures and detectors lie outside the block and need their own release while the handle
    // that points to them still exists.
    int rc = releaseParts(h, true);
    if (rc != 0) return rc;
    if (h->func == 8 && h->fusion_handle) {
        rc = zvivs_od_mov_fusion_release(h->fusion_handle);
        if (rc != 0) {
            OD_LOGE("zvivs_od_mov_fusion_release fail in %s:%d, ret=%d \n", KV_SOURCE_FILE_NAME,
                    __LINE__, rc);
            return rc;
        }
    }
    if (h->func == 11 && h->smd_handle) {
        rc = zvivs_smd_destory(h->smd_handle);
        if (rc != 0) {
            OD_LOGE("zvivs_smd_destory fail in %s:%d, ret=%d \n", KV_SOURCE_FILE_NAME, __LINE__,
                    rc);
            return rc;
        }
    }
    // For memory that belongs to the caller the handle is only wiped, which also removes the
    // check_info mark; the block is not freed here.
    if (h->ext_mem_flag) {
        std::memset(h, 0, sizeof(*h));
        OD_LOGI("[od_mov] ZV_OD_MOV_Destroy success \n ");
        return 0;
    }
    if (!h->p_mem_handle) {
        OD_LOGE(" %s failed. %s\n", "(pMotod->p_mem_handle != NULL)",
                "check pMotod->p_mem_handle is NULL in ZV_OD_MOV_Destroy");
        return ZVIVS_MOTION_ENORECORD;
    }
    if (!h->p_sys_mem) {
        OD_LOGE(" %s failed. %s\n", "(pMotod->p_sys_mem != NULL)",
                "check pMotod->p_sys_mem is NULL in ZV_OD_MOV_Destroy");
        return ZVIVS_MOTION_ENORECORD;
    }
    // Copied to locals because the handle lies inside the block that is about to be freed.
    ZVIVS_SDK_Utils_MemHndl mem = h->p_mem_handle;
    void* block = h->p_sys_mem;
    ZVIVS_ALG_UTILS_HANDLE utils = h->p_utils_handle;
    // Cleared while the block still exists, so that later calls with this handle value are not
    // accepted on the strength of an old mark.
    h->check_info = 0;
    // The utilities were created with the memory handle, so they go first, then the block, and the
    // memory handle itself last.
    rc = ZVIVS_ALG_Utils_Destroy(utils);
    if (rc < 0) {
        OD_LOGE("%s return error! code:%d\n", "ZVIVS_ALG_Utils_Destroy(pMotod->p_utils_handle)",
                rc);
        return rc;
    }
    rc = ZVIVS_SDK_Utils_Mem_FreeCpu(mem, block);
    if (rc < 0) {
        OD_LOGE("%s return error! code:%d\n",
                "ZVIVS_SDK_Utils_Mem_FreeCpu(pMotod->p_mem_handle, pMotod->p_sys_mem)", rc);
        return rc;
    }
    rc = ZVIVS_SDK_Utils_Mem_Delete(mem);
    if (rc < 0) {
        OD_LOGE("%s return error! code:%d\n", "ZVIVS_SDK_Utils_Mem_Delete(p_mem_handle)", rc);
        return rc;
    }
    OD_LOGI("[od_mov] ZV_OD_MOV_Destroy success \n ");
    return 0;
}

}  // extern "C"
