// The fusion handle: its size, its carving from the module's block, release and flushes; the
// object-list conversions; the float overlap, cover ratio and running box statistics; and the
// fusion-function table with its empty row.
#include <cstring>

#include "plugins/ivs/motion/src/motion_block.h"
#include "plugins/ivs/motion/src/od_mov_fusion.h"

namespace kvmotion {

namespace {

constexpr int32_t kMaxSearchRects = 5000;
// Create passes both of these to each of the two cell handles and the size function uses the same
// values, so a change here reaches both sides at once.
constexpr int32_t kOneCellMax = 300;
constexpr int32_t kNeighbourhood = 8;
constexpr int32_t kMaxCellResults = 2400;
// Added on top of the summed pieces, so the reported size is larger than the listed carvings need.
constexpr int64_t kFusionReserve = 23288;

// The pieces create carves, in its order.
int64_t fusionPieces(int32_t W, int32_t H, int32_t max) {
    // T matches the track capacity that create sets: max = 100 gives room for 300 tracks. Both
    // products are widened to 64 bits before multiplying, so a large grid or list does not wrap.
    const int64_t T = 3 * static_cast<int64_t>(max), A = static_cast<int64_t>(W) * H;
    const int64_t obj = sizeof(zvivs_od_obj_info_v2_t), box = sizeof(od_rect_t);
    int64_t s = 0;
    addPiece(&s, sizeof(od_mov_fusion_handle));
    addPiece(&s, sizeof(od_mov_fusion_input));
    // Detections and motion rectangles form one piece because create carves them in one call and
    // splits the result by offset. Counting them as two could round differently.
    addPiece(&s, max * obj + max * box);
    addPiece(&s, max * box);
    // One byte per mask cell, first for the foreground and then for the background. The third A
    // further down is the work copy of the foreground.
    addPiece(&s, A);
    addPiece(&s, A);
    addPiece(&s, sizeof(od_mov_fusion_process_handle));
    addPiece(&s, max * box);
    addPiece(&s, A);
    addPiece(&s, max * obj);
    // Scores and indices, four bytes per entry. The search handle and the two cell handles come
    // just before these in create but are not counted here; the size function adds them itself.
    addPiece(&s, 4 * kMaxCellResults);
    addPiece(&s, 4 * kMaxCellResults);
    addPiece(&s, sizeof(feature_utils_handle));
    addPiece(&s, sizeof(inner_fusion_track_handle));
    // The arrays of the fusion track list, in carve order: matched flags, scores, indices, used
    // flags, then the tracks. A new array in create needs its line here as well, or the block runs
    // short.
    addPiece(&s, T);
    addPiece(&s, 4 * T);
    addPiece(&s, 4 * T);
    addPiece(&s, T);
    addPiece(&s, T * static_cast<int64_t>(sizeof(od_mov_fusion_track)));
    addPiece(&s, sizeof(inner_fusion_md_track_handle));
    // The motion track list has only the owner and taken arrays beside its tracks.
    addPiece(&s, 4 * T);
    addPiece(&s, T);
    addPiece(&s, T * static_cast<int64_t>(sizeof(md_track_result)));
    return alignUp(s);
}

// The empty row reports success everywhere and does nothing: no memory is asked for, the slot and
// the cursor stay as they were, and process leaves the output list unwritten, its count included.
int64_t emptyMemSize(const od_mov_fusion_create_info*) {
    return 0;
}
int emptyCreate(void**, uint8_t**, const od_mov_fusion_create_info*) {
    return 0;
}
int emptyProcess(void*, od_mov_interface_fusion_input*, zvivs_od_frame_result_v2_t*,
                 od_mov_interface_fusion_control_param*) {
    return 0;
}
int emptyRelease(void*) {
    return 0;
}

}  // namespace

// The entries are positional: size, create, process, release.
const od_mov_fusion_function_row kEmptyFusionRow = {&emptyMemSize, &emptyCreate, &emptyProcess,
                                                    &emptyRelease};

// Failure comes back as a code in the same 64-bit value as the size, so a caller has to test the
// result before allocating with it.
int64_t zvivs_od_mov_fusion_calc_memsize(int32_t md_width, int32_t md_height,
                                         int32_t max_rect_num) {
    if (md_width < 1 || md_height < 1 || max_rect_num < 1) return ZVIVS_MOTION_EFAIL;
    const int64_t search =
        feature_utils_calc_memsize_search_result_handle(max_rect_num, kMaxSearchRects);
    const int64_t cell = feature_utils_calc_memsize_cell_result_handle(kOneCellMax, kNeighbourhood);
    // A negative size from either helper is an error code; adding it in would quietly shrink the
    // total.
    if (search < 0 || cell < 0) return ZVIVS_MOTION_EFAIL;
    // The cell size counts twice because create builds two cell handles with equal limits, one for
    // results and one for output.
    return fusionPieces(md_width, md_height, max_rect_num) + search + 2 * cell + kFusionReserve;
}

// Carves the handle and everything it points to out of the caller's block, advancing a local
// cursor. The caller's cursor and handle_out are written only at the very end, so a failed create
// leaves both as they were. The block must hold at least what the size function returned for the
// same W, H and max, because no bound is passed in to check against.
int zvivs_od_mov_fusion_create(od_mov_fusion_handle** handle_out, uint8_t** cursor, int32_t W,
                               int32_t H, int32_t max) {
    if (!handle_out || !cursor || !*cursor || W < 1 || H < 1 || max < 1) return ZVIVS_MOTION_EPARAM;
    uint8_t* c = *cursor;
    const int32_t T = 3 * max;
    const size_t A = static_cast<size_t>(W) * H;
    auto* h = carveOf<od_mov_fusion_handle>(&c);
    h->md_width = W;
    h->md_height = H;
    // The control parameters live inside the handle itself, so they have no piece of their own and
    // share its lifetime.
    h->pfusion_control_handle = &h->control;
    od_mov_fusion_control_param* ctl = &h->control;
    ctl->max_rect_num = max;
    ctl->max_search_rect_num = kMaxSearchRects;
    ctl->one_cell_max_search_rect_num = kOneCellMax;
    ctl->max_track_num = T;
    // An all-zero rectangle means that no moving detection has been recorded yet; the size filter
    // on detections stays off until one is.
    ctl->max_move_obj_rect = od_rect_t{};
    auto* in = carveOf<od_mov_fusion_input>(&c);
    h->pfusion_input_handle = in;
    in->max_det = max;
    in->max_md = max;
    in->mask_width = W;
    in->mask_height = H;
    // One carving holds max detections followed by max rectangles. The rectangles start at max
    // times the detection size, so neither part can grow without changing the offset, the carve
    // and the matching piece.
    uint8_t* dets = static_cast<uint8_t*>(
        carve(&c, max * (sizeof(zvivs_od_obj_info_v2_t) + sizeof(od_rect_t))));
    in->dets = reinterpret_cast<zvivs_od_obj_info_v2_t*>(dets);
    in->md_rects = reinterpret_cast<od_rect_t*>(dets + max * sizeof(zvivs_od_obj_info_v2_t));
    in->md_track_rects = carveOf<od_rect_t>(&c, max);
    in->fg = static_cast<uint8_t*>(carve(&c, A));
    in->bg = static_cast<uint8_t*>(carve(&c, A));
    auto* p = carveOf<od_mov_fusion_process_handle>(&c);
    h->pFusionProcessHandle = p;
    p->max_md = max;
    p->max_det = max;
    p->pMDResult = carveOf<od_rect_t>(&c, max);
    p->mask_work = static_cast<uint8_t*>(carve(&c, A));
    p->dets = carveOf<zvivs_od_obj_info_v2_t>(&c, max);
    // The helper takes the same local cursor and carves its own part at this point, so the later
    // pieces follow directly after it.
    int rc = feature_utils_create_search_result_handle(&p->psearch_result_handle, &c, max,
                                                       kMaxSearchRects);
    if (rc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "feature_utils_create_search_result_handle(&(pTemp_fusion_process_handle->"
                "psearch_result_handle), &temp_buf_tmp_use, max_support_md_num, "
                "max_search_rect_num)",
                rc);
        // Returning here leaves the caller's cursor where it was, so the space already carved is
        // simply not claimed.
        return rc;
    }
    p->max_cell_result_num = kMaxCellResults;
    rc = feature_utils_create_cell_result_handle(&p->pInner_cell_result_handle, &c, kOneCellMax,
                                                 kNeighbourhood);
    if (rc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "feature_utils_create_cell_result_handle(&(pTemp_fusion_process_handle->"
                "pInner_cell_result_handle), &temp_buf_tmp_use, one_cell_max_search_rect_num, "
                "neighborhood_num)",
                rc);
        return rc;
    }
    rc = feature_utils_create_cell_result_handle(&p->pInner_cell_output_result_handle, &c,
                                                 kOneCellMax, kNeighbourhood);
    if (rc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "feature_utils_create_cell_result_handle(&(pTemp_fusion_process_handle->"
                "pInner_cell_output_result_handle), &temp_buf_tmp_use, "
                "one_cell_max_search_rect_num, neighborhood_num)",
                rc);
        return rc;
    }
    p->p_iou_score = carveOf<float>(&c, kMaxCellResults);
    p->p_index = carveOf<int32_t>(&c, kMaxCellResults);
    p->p_feature_utils_handle = carveOf<feature_utils_handle>(&c);
    auto* tl = carveOf<inner_fusion_track_handle>(&c);
    p->pInner_fusion_track_handle = tl;
    // Three tracks per allowed rectangle. The per-track arrays below are all sized by T, so
    // capacity and array lengths have to change together.
    tl->capacity = T;
    tl->next_id = 0;
    tl->matched_now = static_cast<uint8_t*>(carve(&c, T));
    tl->scores = carveOf<int32_t>(&c, T);
    tl->index = carveOf<int32_t>(&c, T);
    tl->used = static_cast<uint8_t*>(carve(&c, T));
    tl->tracks = carveOf<od_mov_fusion_track>(&c, T);
    auto* ml = carveOf<inner_fusion_md_track_handle>(&c);
    p->pInner_fusion_md_track_handle = ml;
    ml->capacity = T;
    // These two arrays also serve as scratch space when motion rectangles are merged. That needs
    // one entry per rectangle, at most max, and T = 3 * max covers it.
    ml->owner = carveOf<int32_t>(&c, T);
    ml->taken = static_cast<uint8_t*>(carve(&c, T));
    ml->tracks = carveOf<md_track_result>(&c, T);
    *cursor = c;
    *handle_out = h;
    return 0;
}

// Tears down the three helper handles in the order create built them and stops at the first error,
// leaving the later ones alone. No memory is freed here, because the handle and its arrays are
// part of the caller's block.
int zvivs_od_mov_fusion_release(od_mov_fusion_handle* h) {
    if (!h) {
        OD_LOGE("[od_mov] pTemp_fusion_handle is NULL  in %s: %d\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    od_mov_fusion_process_handle* p = h->pFusionProcessHandle;
    if (!p) {
        OD_LOGE("[od_mov] pTemp_fusion_process_handle is NULL  in %s: %d\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    int rc = feature_utils_destory_search_result_handle(p->psearch_result_handle);
    if (rc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "feature_utils_destory_search_result_handle(pTemp_fusion_process_handle->"
                "psearch_result_handle)",
                rc);
        return rc;
    }
    rc = feature_utils_destory_cell_result_handle(p->pInner_cell_result_handle);
    if (rc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "feature_utils_destory_cell_result_handle(pTemp_fusion_process_handle->"
                "pInner_cell_result_handle)",
                rc);
        return rc;
    }
    rc = feature_utils_destory_cell_result_handle(p->pInner_cell_output_result_handle);
    if (rc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "feature_utils_destory_cell_result_handle(pTemp_fusion_process_handle->"
                "pInner_cell_output_result_handle)",
                rc);
        return rc;
    }
    return 0;
}

// Motion track ids start again from 0 after this. The whole capacity is cleared, not just the
// entries in use, so no old record shows through when a slot is taken again.
int zvivs_od_mov_fusion_flush_md_track_cache_data(inner_fusion_md_track_handle* ml) {
    OD_CHECK(ml != nullptr, "(md_track_handle != NULL)",
             "check pHandle is NULL in zvivs_od_mov_fusion_flush_md_track_cache_data");
    ml->next_id = 0;
    ml->count = 0;
    std::memset(ml->tracks, 0, sizeof(md_track_result) * ml->capacity);
    return 0;
}

// Empties both track lists. For the fusion tracks only the count is reset: their records and
// next_id stay, so numbering carries on, while the motion tracks are wiped and renumbered by the
// call at the end. max_move_obj_rect is not touched either.
int zvivs_od_mov_fusion_flush_cache_data(od_mov_fusion_handle* pHandle) {
    OD_CHECK(pHandle != nullptr, "(pHandle != NULL)",
             "check pHandle is NULL in zvivs_od_mov_fusion_flush_cache_data");
    od_mov_fusion_process_handle* p = pHandle->pFusionProcessHandle;
    OD_CHECK(p != nullptr, "(pTemp_fusion_handle->pFusionProcessHandle != NULL)",
             "check pFusionProcessHandle is NULL in zvivs_od_mov_fusion_flush_cache_data");
    OD_CHECK(p->pInner_fusion_track_handle != nullptr,
             "(pTemp_fusion_process_handle->pInner_fusion_track_handle != NULL)",
             "check pTemp_fusion_track_handle is NULL in zvivs_od_mov_fusion_flush_cache_data");
    p->pInner_fusion_track_handle->count = 0;
    OD_CHECK(p->pInner_fusion_md_track_handle != nullptr,
             "(pTemp_fusion_process_handle->pInner_fusion_md_track_handle != NULL)",
             "check pInner_fusion_md_track_handle is NULL in "
             "zvivs_od_mov_fusion_flush_md_track_cache_data");
    return zvivs_od_mov_fusion_flush_md_track_cache_data(p->pInner_fusion_md_track_handle);
}

// The older list has a fixed array, so a longer source is refused outright rather than cut short,
// and dst is then left untouched. The two record types differ, hence the copy field by field; size
// and type are not carried over.
int memcpy_zvivs_od_frame_result_v2_t_to_zvivs_od_frame_result_t(
    const zvivs_od_frame_result_v2_t* src, zvivs_od_frame_result_t* dst) {
    if (!src || !dst || (src->count > 0 && !src->objs)) return ZVIVS_MOTION_EPARAM;
    if (src->count > ZVIVS_OD_RESULT_V1_MAX) {
        OD_LOGE(" result is bigger than %d in %s:%d \n", ZVIVS_OD_RESULT_V1_MAX, __FILE__,
                __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    // A negative count is treated as an empty list, which is also why a null objs is accepted for
    // counts of zero or less.
    const int32_t n = src->count < 0 ? 0 : src->count;
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_od_obj_info_v2_t& s = src->objs[i];
        zvivs_od_obj_info_t& d = dst->objs[i];
        d.ulx = s.ulx;
        d.uly = s.uly;
        d.lrx = s.lrx;
        d.lry = s.lry;
        d.conf = s.conf;
        d.bold_type = s.bold_type;
        d.sub_type = s.sub_type;
        d.layerId = s.layerId;
        d.cellId = s.cellId;
        d.anchorId = s.anchorId;
        d.detmode = s.detmode;
    }
    dst->count = n;
    return 0;
}

// Here source and destination records have the same type, so whole records are copied, size and
// type included. capacity is the room in dst->objs; a longer list is refused and nothing is
// written. The two arrays must not overlap, since memcpy is used.
int memcpy_zvivs_od_frame_result_v2_t(const zvivs_od_frame_result_v2_t* src,
                                      zvivs_od_frame_result_v2_t* dst, int32_t capacity) {
    if (!src || !dst || (src->count > 0 && (!src->objs || !dst->objs))) return ZVIVS_MOTION_EPARAM;
    if (src->count > capacity) {
        OD_LOGE(" result is bigger than %d in %s:%d \n", capacity, __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    const int32_t n = src->count < 0 ? 0 : src->count;
    // The test keeps memcpy away from an objs pointer that may be null when the list is empty.
    if (n > 0) std::memcpy(dst->objs, src->objs, sizeof(zvivs_od_obj_info_v2_t) * n);
    dst->count = n;
    return 0;
}

// Fills position, class and cell fields only. The confidence is not copied into score, and score
// and words keep what they held, so a caller clears the record first.
int od_result_to_search_obj_info(const zvivs_od_obj_info_v2_t* o, search_obj_info* so) {
    if (!o || !so) {
        OD_LOGE(" p_src_info == NULL || p_dst_info == NULL in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    so->box = objBox(*o);
    so->bold_type = o->bold_type;
    so->sub_type = o->sub_type;
    so->cellId = o->cellId;
    so->layerId = o->layerId;
    so->anchorId = o->anchorId;
    so->detmode = o->detmode;
    so->reserved1 = 0;
    return 0;
}

namespace {

// Widths are plain differences without a +1: x ranges 0..10 and 5..15 share 5. Boxes that merely
// touch do not intersect, because the comparison is strict, and inter is then left unwritten.
bool intersection(const od_rect_t& a, const od_rect_t& b, float* inter) {
    const int32_t ix0 = a.ulx > b.ulx ? a.ulx : b.ulx, iy0 = a.uly > b.uly ? a.uly : b.uly;
    const int32_t ix1 = a.lrx < b.lrx ? a.lrx : b.lrx, iy1 = a.lry < b.lry ? a.lry : b.lry;
    if (!(static_cast<float>(ix0) < static_cast<float>(ix1) &&
          static_cast<float>(iy0) < static_cast<float>(iy1)))
        return false;
    *inter = static_cast<float>((ix1 - ix0) * (iy1 - iy0));
    return true;
}

}  // namespace

// Intersection over union. With areas of 100 each and 50 in common the result is 50 / (100 + 100 -
// 50), about 0.33.
float rect_iou_float(const od_rect_t& a, const od_rect_t& b) {
    float i = 0.0f;
    if (!intersection(a, b, &i)) return 0.0f;
    return i / (static_cast<float>(rectArea(a)) + static_cast<float>(rectArea(b)) - i + 1e-6f);
}

// The share of b that a covers, so the order of the arguments matters. With 50 in common, b of
// area 100 gives 0.5; swapped, with a of area 400 as the divisor, it gives 0.125.
float rect_cover_ratio_float(const od_rect_t& a, const od_rect_t& b) {
    float i = 0.0f;
    if (!intersection(a, b, &i)) return 0.0f;
    return i / (static_cast<float>(rectArea(b)) + 1e-6f);
}

// Seeds the statistics from the first box: the mean is the size itself, the second moment its
// square and the variance zero. A negative width or height counts as 0.
void start_track_size_statistics(od_mov_fusion_track* t) {
    const int32_t w = rectWidth(t->box), h = rectHeight(t->box);
    t->stat_count = 1;
    t->mean_w = w > 0 ? static_cast<float>(w) : 0.0f;
    t->mean_w2 = t->mean_w * t->mean_w;
    t->var_w = 0.0f;
    t->mean_h = h > 0 ? static_cast<float>(h) : 0.0f;
    t->mean_h2 = t->mean_h * t->mean_h;
    t->var_h = 0.0f;
}

// Keeps a mean and a mean of squares for width and height, and takes the variance as mean of
// squares minus squared mean. The weight of a new box is 1/k, with k limited to 10, so beyond ten
// samples it is a moving average that forgets old sizes.
void update_track_size_statistics(od_mov_fusion_track* t) {
    const int32_t wi = rectWidth(t->box), hi = rectHeight(t->box);
    const float w = wi > 0 ? static_cast<float>(wi) : 0.0f;
    const float h = hi > 0 ? static_cast<float>(hi) : 0.0f;
    const int32_t n = t->stat_count;
    const int32_t k = n < 10 ? n : 10;
    t->stat_count = k;
    // With a count of 0, k would be 0 and the divisions below would fail. The statistics are
    // zeroed and this box is not entered; the next update then starts with k = 1.
    if (n == 0) {
        t->mean_w = t->mean_w2 = t->var_w = 0.0f;
        t->mean_h = t->mean_h2 = 0.0f;
    } else {
        // With k = 1 the old mean gets weight 0, so the first update replaces the starting size.
        // Start at width 20, then update with 30 and 40: the mean goes 30, then 0.5 * 30 + 20 =
        // 35; the squares go 900, then 1250; the variance ends at 1250 - 1225 = 25.
        const float a = static_cast<float>(k - 1) / static_cast<float>(k);
        t->mean_w = a * t->mean_w + w / k;
        t->mean_w2 = a * t->mean_w2 + w * w / k;
        t->mean_h = a * t->mean_h + h / k;
        t->mean_h2 = a * t->mean_h2 + h * h / k;
        // Rounding can push this difference slightly below zero, so it is clamped before it is
        // stored.
        const float vw = t->mean_w2 - t->mean_w * t->mean_w;
        t->var_w = vw > 0.0f ? vw : 0.0f;
    }
    // The stored count settles at 11, since k stays at 10 from there on.
    t->stat_count = k + 1;
    const float vh = t->mean_h2 - t->mean_h * t->mean_h;
    t->var_h = vh > 0.0f ? vh : 0.0f;
}

// The box with its centre. The sums are formed as int, so 16-bit coordinates cannot overflow, and
// the halves drop the fraction: edges 3 and 8 give 5.
track_point make_track_point(const od_rect_t& b) {
    return {b, (b.ulx + b.lrx) / 2, (b.uly + b.lry) / 2};
}

// A func other than the IVS one only logs a warning; a row is still chosen. Sub-functions 14 and
// 15 get the row that does nothing, and every other value gets the thermal row.
int od_mov_fusion_select_func(const zvivs_od_mov_create_prm_t* param,
                              const od_mov_fusion_function_row** row) {
    if (!param || !param->scene || !row) return ZVIVS_MOTION_EPARAM;
    if (param->scene->func != ZVIVS_ALG_FUNC_TYPE_IVS)
        OD_LOGW("invalid func, now only support func of ZVIVS_ALG_FUNC_TYPE_IVS!!\n");
    const int32_t sub = param->scene->sub_func;
    *row = (sub == 14 || sub == 15) ? &kEmptyFusionRow : &kThermalFusionRow;
    return 0;
}

int64_t od_mov_fusion_calc_memsize(const od_mov_fusion_function_row* row,
                                   const od_mov_fusion_create_info* info) {
    if (!row) {
        OD_LOGE("fusion_function is NULL, please check it!\n");
        return ZVIVS_MOTION_EFAIL;
    }
    // The row's answer is passed through unchanged, so a negative value here is an error code and
    // 0 is what the empty row gives.
    return row->MemSize(info);
}

int od_mov_fusion_create(const od_mov_fusion_function_row* row, void** slot, uint8_t** cursor,
                         const od_mov_fusion_create_info* info) {
    if (!row) {
        OD_LOGE("fusion_function is NULL, please check it!\n");
        return ZVIVS_MOTION_EFAIL;
    }
    // Only negative codes count as failure; a positive one is folded into 0.
    const int rc = row->Create(slot, cursor, info);
    if (rc < 0) {
        OD_LOGE("%s return error! code:%d\n",
                "fusion_function->Create(pHandle, buf_tmp_use, p_od_mov_fusion_create_info)", rc);
        return rc;
    }
    return 0;
}

int od_mov_fusion_process(const od_mov_fusion_function_row* row, void* handle,
                          od_mov_interface_fusion_input* input, zvivs_od_frame_result_v2_t* output,
                          od_mov_interface_fusion_control_param* control) {
    if (!row) {
        OD_LOGE("fusion_function is NULL, please check it!\n");
        return ZVIVS_MOTION_EFAIL;
    }
    // Same convention as for create: negative codes are logged and returned, anything else becomes
    // 0. The handle is passed on unchecked, because the empty row works without one.
    const int rc = row->Process(handle, input, output, control);
    if (rc < 0) {
        OD_LOGE("%s return error! code:%d\n",
                "fusion_function->Process(pHandle, p_od_mov_fusion_input, p_od_mov_fusion_output, "
                "p_od_mov_fusion_contorl_param)",
                rc);
        return rc;
    }
    return 0;
}

}  // namespace kvmotion
