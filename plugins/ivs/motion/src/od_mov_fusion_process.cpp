// One frame of the detection-motion fusion: the motion rectangles are chosen, merged under class-2
// tracks and searched in the detector's feature layers, candidates become objects, the tracks are
// stepped, and the tracks updated this frame (with the moving-anything motion tracks in V3) are
// reported. Two short cuts report detections or motion alone.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/motion/src/od_mov_fusion.h"

namespace kvmotion {

namespace {

// The box is in source pixels while the mask has its own grid, so both sizes go along. The mask is
// a parameter because some callers measure on the full foreground and others on the work copy.
float fgShare(const od_rect_t& box, const od_mov_fusion_control_param* c, const uint8_t* mask,
              const od_mov_fusion_input* in) {
    return od_mov_fg_ratio(box, c->src_width, c->src_height, mask, in->mask_width, in->mask_height);
}

// colour holds the rest of the terminal sequence after the escape character, such as the bracket
// and code for green; the line ends with a reset so later output is not tinted.
void colourLine(const char* colour, const char* text) {
    ZVIVS_SDK_Printf("\x1b%s%s\x1b[m\n", colour, text);
}

// Debug check that only prints. Each detection is read back from the feature layers by its cell id
// and compared with what the detector reported, so it has to run after the feature info is loaded
// and the cell ids are rewritten.
void verifyFeatures(od_mov_fusion_process_handle* p, od_mov_fusion_input* in) {
    if (in->det_num <= 0) {
        colourLine("[1;32m", " [od_mov] NO OD RESULT ");
        return;
    }
    const feature_utils_handle* r = p->p_feature_utils_handle;
    int32_t total = 0;
    for (int32_t i = 0; i < in->det_num; ++i) {
        const zvivs_od_obj_info_v2_t& d = in->dets[i];
        if (d.bold_type == 0 || d.bold_type == 0x10000) continue;
        search_obj_info back;
        // A layer index out of range skips the lookup; the record then stays zero and the
        // comparison below reports the mismatch.
        std::memset(&back, 0, sizeof back);
        if (d.layerId >= 0 && d.layerId < r->layer_num)
            feature_utils_get_result_by_cell_id(r->p_feature[d.layerId], d.cellId, d.anchorId,
                                                d.layerId, &back,
                                                &r->feature_inner_control_params[d.layerId]);
        int32_t bad = 0;
        const int16_t own[4] = {d.ulx, d.uly, d.lrx, d.lry};
        const int16_t got[4] = {back.box.ulx, back.box.uly, back.box.lrx, back.box.lry};
        // Each edge may differ by up to 3 pixels: 100 against 103 passes, 100 against 104 counts
        // as one mismatch. Classes must be equal and the score may differ by 1e-5.
        for (int k = 0; k < 4; ++k) bad += std::abs(own[k] - got[k]) > 3;
        bad += d.bold_type != back.bold_type;
        bad += d.sub_type != back.sub_type;
        bad += std::fabs(d.conf - back.score) > 1e-5f;
        total += bad;
        if (!bad) continue;
        colourLine("[1;31m", " [od_mov] FEATURE VERIFY FAILED ");
        ZVIVS_SDK_Printf(
            "\x1b[1;31m output ulx:%d uly:%d lrx:%d lry%d conf:%.4f bold_type:%d "
            "sub_type:%d\t\x1b[m\n",
            d.ulx, d.uly, d.lrx, d.lry, d.conf, d.bold_type, d.sub_type);
        ZVIVS_SDK_Printf(
            "\x1b[1;31m verify ulx:%d uly:%d lrx:%d lry%d conf:%.4f bold_type:%d "
            "sub_type:%d\t\x1b[m\n",
            back.box.ulx, back.box.uly, back.box.lrx, back.box.lry, back.score, back.bold_type,
            back.sub_type);
        colourLine("[1;31m", " ----------------------------------------------- ");
    }
    // Also printed when every detection was skipped, since the total is then still 0.
    if (total == 0) colourLine("[1;32m", " [od_mov] FEATURE VERIFY PASSED ");
}

// Works for both result layouts because the fields have the same names. It leaves size and type
// alone, so a caller that needs them writes them itself.
template <typename Obj>
void copyDetFields(const zvivs_od_obj_info_v2_t& s, Obj* d) {
    d->ulx = s.ulx;
    d->uly = s.uly;
    d->lrx = s.lrx;
    d->lry = s.lry;
    d->conf = s.conf;
    d->bold_type = s.bold_type;
    d->sub_type = s.sub_type;
    d->cellId = s.cellId;
    d->layerId = s.layerId;
    d->anchorId = s.anchorId;
    d->detmode = s.detmode;
}

// The largest confident, clearly moving detection outside class 2 widens max_move_obj_rect.
void find_max_moving_od_rect(od_mov_fusion_input* in, od_mov_fusion_control_param* c) {
    for (int32_t i = 0; i < in->det_num; ++i) {
        const zvivs_od_obj_info_v2_t& d = in->dets[i];
        const od_rect_t b = objBox(d);
        // The rectangle is kept in the control parameters from frame to frame and only ever
        // replaced by one of larger area, so it acts as a high-water mark.
        if (d.bold_type != 2 && fgShare(b, c, in->fg, in) > 0.25f && d.conf > 0.9f &&
            rectArea(b) > rectArea(c->max_move_obj_rect))
            c->max_move_obj_rect = b;
    }
}

// Copies the detections the fusion will work on into p->dets and leaves the input list as it is.
// With sub_func 2, detections outside class 2 that are more than twice as wide or as high as the
// largest moving one are dropped: with 40 x 60 on record, a width of 80 stays and 81 goes.
void postprocess_input_od_result(od_mov_fusion_process_handle* p, od_mov_fusion_input* in,
                                 od_mov_fusion_control_param* c) {
    const bool thermal = c->sub_func == 2;
    // This runs before the filter so that a large moving detection of the current frame raises the
    // limit before it is measured against it.
    if (thermal) find_max_moving_od_rect(in, c);
    const od_rect_t& mm = c->max_move_obj_rect;
    // All zeros is the starting value set at creation and means there is nothing to compare with
    // yet.
    const bool have_max = mm.ulx || mm.uly || mm.lrx || mm.lry;
    int32_t n = 0;
    for (int32_t i = 0; i < in->det_num && n < p->max_det; ++i) {
        const zvivs_od_obj_info_v2_t& d = in->dets[i];
        if (thermal && d.bold_type != 2 && have_max &&
            (rectWidth(objBox(d)) > 2 * rectWidth(mm) ||
             rectHeight(objBox(d)) > 2 * rectHeight(mm)))
            continue;
        copyDetFields(d, &p->dets[n++]);
    }
    p->det_num = n;
}

// Motion often breaks one object into several rectangles. Those that overlap the same class-2
// track are joined into their bounding box, so the object is searched once. The tracks still hold
// the state of the previous step, because tracking runs later in the frame.
void mergeUnderClassTwo(od_mov_fusion_process_handle* p, od_mov_fusion_control_param* c) {
    inner_fusion_track_handle* tl = p->pInner_fusion_track_handle;
    int32_t* owner = p->pInner_fusion_md_track_handle->owner;
    const int32_t n = p->now_md_num;
    for (int32_t j = 0; j < n; ++j) owner[j] = -1;
    const int32_t keep = static_cast<int32_t>(c->max_search_keep_num);
    for (int32_t t = 0; t < tl->count; ++t) {
        const od_mov_fusion_track& tr = tl->tracks[t];
        // Tracks that were not matched last time, or have been kept alive by search up to the
        // limit, may not claim rectangles.
        if (!tr.matched || tr.search_keep_count >= keep || tr.bold_type != 2) continue;
        // The first track in the list that overlaps enough takes the rectangle; the owner test
        // stops later tracks from taking it over.
        for (int32_t j = 0; j < n; ++j)
            if (owner[j] < 0 && od_mov_rect_overlap_1024(tr.box, p->pMDResult[j], 3) > 450)
                owner[j] = t;
    }
    uint8_t* merged = p->pInner_fusion_md_track_handle->taken;
    for (int32_t j = 0; j < n; ++j) merged[j] = 0;
    for (int32_t u = 0; u < n; ++u) {
        // Rectangles without an owner stay as they are. In each owned group the one with the
        // lowest index grows to cover the others, which are marked as merged.
        if (owner[u] < 0 || merged[u]) continue;
        od_rect_t& b = p->pMDResult[u];
        for (int32_t v = u + 1; v < n; ++v) {
            if (owner[v] != owner[u] || merged[v]) continue;
            const od_rect_t& o = p->pMDResult[v];
            b.ulx = o.ulx < b.ulx ? o.ulx : b.ulx;
            b.uly = o.uly < b.uly ? o.uly : b.uly;
            b.lrx = o.lrx > b.lrx ? o.lrx : b.lrx;
            b.lry = o.lry > b.lry ? o.lry : b.lry;
            merged[v] = 1;
        }
    }
    // Closes the gaps in place; k never runs ahead of j, so no unread rectangle is overwritten. If
    // 0 and 2 belong to one track and 1 to none, 0 becomes their union, 1 stays and the count
    // drops from 3 to 2.
    int32_t k = 0;
    for (int32_t j = 0; j < n; ++j)
        if (!merged[j]) p->pMDResult[k++] = p->pMDResult[j];
    p->now_md_num = k;
}

// Decides for each searched rectangle whether it still needs an object, and if so which candidate
// fits best. Queue i belongs to pMDResult[i], so the rectangles must not be reordered between the
// search and this step.
void judgeSearchEntries(od_mov_fusion_process_handle* p, od_mov_fusion_input* in,
                        od_mov_fusion_control_param* c) {
    feature_search_result_handle* s = p->psearch_result_handle;
    // Two thirds of the source height: 720 for a height of 1080.
    const float tall = 2.0f * c->src_height / 3.0f;
    for (int32_t i = 0; i < s->now_queue_num; ++i) {
        search_obj_queue_t& q = s->p_queue[i];
        const od_rect_t& r = p->pMDResult[i];
        bool invalid = false;
        for (int32_t k = 0; k < p->det_num && !invalid; ++k) {
            const zvivs_od_obj_info_v2_t& d = p->dets[k];
            const od_rect_t db = objBox(d);
            // Only detections above Human_Threshold and narrower than this limit can rule a
            // rectangle out.
            if (!(d.conf > c->Human_Threshold) || !(rectWidth(db) < tall)) continue;
            // D is the share of the detection inside the rectangle, E the share of the rectangle
            // inside the detection. With areas 400 for the rectangle, 100 for the detection and 60
            // in common, D = 0.6 and E = 0.15: a class-2 detection leaves the rectangle open, any
            // other class closes it.
            const float D = rect_cover_ratio_float(r, db), E = rect_cover_ratio_float(db, r);
            invalid = d.bold_type == 2 ? D > 0.8f : (D > 0.5f || E > 0.8f);
        }
        if (!invalid && rectHeight(r) > tall) invalid = true;
        // valid 0 means the rectangle is already explained or too tall, and both later steps skip
        // it. valid 1 with a null best means it is open but no candidate was good enough.
        q.valid = invalid ? 0 : 1;
        q.best = nullptr;
        if (invalid) continue;
        float best_score = 0.0f;
        for (search_obj_node_t* n = q.head; n; n = n->next) {
            search_obj_info* cand = n->record;
            const float ov = rect_iou_float(r, cand->box);
            // Measured on the work mask, where well-covered detections have been erased, so a
            // candidate lying on a known object scores low.
            const float share = fgShare(cand->box, c, p->mask_work, in);
            // Either way in is enough: strong foreground with a loose overlap, or some score with
            // a tighter overlap.
            const bool sel =
                (share > c->search_fg_thresh && ov > 0.15f) || (cand->score > 0.1f && ov > 0.4f);
            // words[0] is read again by the two steps that follow, so it has to be written for
            // every candidate before they run.
            cand->words[0] = share;
            cand->words[1] = ov;
            cand->words[2] = sel ? 1.0f : 0.0f;
            // The comparison is strict, so of two equal scores the one earlier in the queue stays,
            // and a score of 0 is not taken.
            if (sel && cand->score > 0.0f && cand->score > best_score) {
                best_score = cand->score;
                q.best = n;
            }
        }
    }
}

// Turns the best candidate of an open rectangle into a detection by appending it to p->dets, where
// the tracker sees it like the others. It needs enough foreground and the confidence threshold,
// and stops when the list is full.
void promoteCandidates(od_mov_fusion_process_handle* p, od_mov_fusion_control_param* c) {
    feature_search_result_handle* s = p->psearch_result_handle;
    for (int32_t i = 0; i < s->now_queue_num && p->det_num < p->max_det; ++i) {
        search_obj_queue_t& q = s->p_queue[i];
        if (q.valid != 1 || !q.best) continue;
        const search_obj_info* b = q.best->record;
        if (!(b->words[0] > c->search_fg_thresh && b->score > 0.0f &&
              b->score >= c->search_obj_conf_thresh))
            continue;
        zvivs_od_obj_info_v2_t& d = p->dets[p->det_num++];
        setObjBox(&d, b->box);
        d.conf = b->score;
        d.bold_type = b->bold_type;
        d.sub_type = b->sub_type;
        d.layerId = b->layerId;
        d.cellId = b->cellId;
        d.anchorId = b->anchorId;
        // 1 marks an object that came from the motion search rather than from the detector's own
        // list.
        d.detmode = 1;
        // Closes the rectangle so that it is not also kept as a weak one.
        q.valid = 0;
    }
}

// Reduces the motion list to rectangles whose best candidate has enough foreground but too low a
// score. Everything else is dropped, including rectangles without a candidate. The list is packed
// in place, so afterwards index i no longer matches queue i and nothing that relies on that
// pairing may follow.
void keepWeakRectangles(od_mov_fusion_process_handle* p, od_mov_fusion_control_param* c) {
    feature_search_result_handle* s = p->psearch_result_handle;
    int32_t k = 0;
    for (int32_t i = 0; i < s->now_queue_num && k < p->max_md; ++i) {
        const search_obj_queue_t& q = s->p_queue[i];
        if (q.valid != 1 || !q.best) continue;
        const search_obj_info* b = q.best->record;
        if (b->words[0] > c->search_fg_thresh && b->score < c->search_obj_conf_thresh)
            p->pMDResult[k++] = p->pMDResult[i];
    }
    p->now_md_num = k;
}

int fusion_common_process(od_mov_fusion_handle* h) {
    od_mov_fusion_process_handle* p = h->pFusionProcessHandle;
    od_mov_fusion_input* in = h->pfusion_input_handle;
    od_mov_fusion_control_param* c = h->pfusion_control_handle;
    // Everything below that reads cells or searches layers depends on this, so it comes first.
    int rc = feature_utils_get_feature_info(p->p_feature_utils_handle, in->pfeature,
                                            in->det_layer_num, c->src_width, c->src_height);
    if (rc != 0) {
        std::printf("[od_mov] feature_utils_get_feature_info failed in %s:%d \n", __FILE__,
                    __LINE__);
        return rc;
    }
    for (int32_t i = 0; i < in->det_num; ++i) {
        search_obj_info so;
        // The conversion does not fill score or words, so the record is cleared for each
        // detection.
        std::memset(&so, 0, sizeof so);
        od_result_to_search_obj_info(&in->dets[i], &so);
        rc = feature_utils_modify_od_result_cellid(p->p_feature_utils_handle, &so);
        if (rc < 0) {
            OD_LOGE("%s return error! code:%d\n",
                    "feature_utils_modify_od_result_cellid(pfusion_process_handle->"
                    "p_feature_utils_handle, &search_obj_info)",
                    rc);
            std::printf("[od_mov] modify_od_result_cellid failed in %s:%d \n", __FILE__, __LINE__);
            return rc;
        }
        // The new cell id goes back into the input, so the later copy into p->dets, and through it
        // the tracks, carry it. That is why this loop comes before the detections are filtered.
        in->dets[i].cellId = so.cellId;
    }
    OD_LOGI("[od_mov] feature_verify: %d \n", c->debug[4]);
    if (c->debug[4]) verifyFeatures(p, in);
    if (c->debug[3]) feature_utils_print_feature_info(p->p_feature_utils_handle);

    // choose_and_convert_md_result
    c->use_md_track_result = 0;
    // The tracked motion list replaces the raw one only when it is not empty and the counts differ
    // by at least 20. With 30 raw rectangles, 50 tracked ones switch the source and 49 do not.
    const int32_t diff = in->md_track_num - in->md_num;
    const od_rect_t* src = in->md_rects;
    int32_t count = in->md_num;
    if (in->md_track_num != 0 && (diff > 19 || diff < -19)) {
        c->use_md_track_result = 1;
        src = in->md_track_rects;
        count = in->md_track_num;
    }
    // pMDResult has room for max_md rectangles, so extra ones are cut off; a negative count
    // becomes an empty list.
    if (count > p->max_md) count = p->max_md;
    if (count < 0) count = 0;
    // A private copy, because merging and packing rewrite the rectangles while the input lists
    // must stay as delivered.
    std::memcpy(p->pMDResult, src, sizeof(od_rect_t) * count);
    p->now_md_num = count;

    postprocess_input_od_result(p, in, c);
    // Merging comes before the search so that queues are built for the joined rectangles.
    mergeUnderClassTwo(p, c);

    const size_t mask_bytes = static_cast<size_t>(in->mask_width) * in->mask_height;
    // Erasing happens in the work copy. in->fg stays whole, since the test for global motion below
    // still needs the full foreground.
    std::memcpy(p->mask_work, in->fg, mask_bytes);
    for (int32_t k = 0; k < p->det_num; ++k) {
        const od_rect_t b = objBox(p->dets[k]);
        // Only detections that are more than half foreground are erased; a mostly still box would
        // otherwise wipe out motion of something passing through it.
        if (fgShare(b, c, in->fg, in) > 0.5f)
            od_mov_clear_rects_in_mask(&b, 1, c->src_width, c->src_height, p->mask_work,
                                       in->mask_width, in->mask_height);
    }
    rc = feature_utils_get_result_by_multi_layer_multi_rects(
        p->p_feature_utils_handle, p->now_md_num, p->pMDResult, 0, in->det_layer_num,
        p->psearch_result_handle, c->search_min_thresh, c->Human_Threshold);
    if (rc < 0) {
        OD_LOGE(
            "%s return error! code:%d\n",
            "feature_utils_get_result_by_multi_layer_multi_rects(pfusion_process_handle->"
            "p_feature_utils_handle, pfusion_process_handle->now_md_num, "
            "pfusion_process_handle->pMDResult, 0, pfusion_input_handle->det_layer_num, "
            "pfusion_control_handle->search_min_thresh, pfusion_control_handle->Human_Threshold, "
            "pfusion_process_handle->psearch_result_handle)",
            rc);
        std::printf("[od_mov] get_all_od_search_boxes failed in %s:%d \n", __FILE__, __LINE__);
        return rc;
    }
    // The corners are inclusive, so the last pixel is width - 1 and height - 1.
    const od_rect_t whole{0, 0, static_cast<int16_t>(c->src_width - 1),
                          static_cast<int16_t>(c->src_height - 1)};
    // Much foreground together with more than 20 rectangles after merging suggests that the whole
    // picture moves. The motion list is then not used to create or select objects and goes to the
    // tracker unjudged.
    const bool global_motion = fgShare(whole, c, in->fg, in) > 0.15f && p->now_md_num > 20;
    if (!global_motion) {
        judgeSearchEntries(p, in, c);
        // Judging must come first, as it sets valid, best and words[0]. Promotion comes before the
        // packing because it still relies on queue entries that packing cuts loose from their
        // rectangles.
        if (c->fusion_flags & kFuseMdToObj) promoteCandidates(p, c);
        if (c->fusion_flags & kFuseKeepWeakMd) keepWeakRectangles(p, c);
    }
    rc = fusion_trackprocess(p, in, c);
    if (rc != 0) {
        std::printf("[od_mov] fusion_trackprocess failed in %s:%d \n", __FILE__, __LINE__);
        return rc;
    }
    // Runs after the object tracks have been stepped.
    if (c->fusion_flags & kFuseAnything) fusion_md_track_process(p, c);
    return 0;
}

// Walks the tracks and hands each reportable one to put with its output index. A track counts when
// it was matched this frame and has not used up its search allowance. The result is the number
// written, at most cap.
template <typename Put>
int32_t trackResult(od_mov_fusion_handle* h, int32_t cap, Put put) {
    const od_mov_fusion_control_param* c = h->pfusion_control_handle;
    const inner_fusion_track_handle* tl = h->pFusionProcessHandle->pInner_fusion_track_handle;
    const int32_t keep = static_cast<int32_t>(c->max_search_keep_num);
    int32_t n = 0;
    for (int32_t i = 0; i < tl->count && n < cap; ++i) {
        const od_mov_fusion_track& t = tl->tracks[i];
        if (t.matched != 1 || t.search_keep_count >= keep) continue;
        put(n++, t);
    }
    return n;
}

template <typename Obj>
void putTrack(Obj* o, const od_mov_fusion_track& t) {
    o->ulx = t.box.ulx;
    o->uly = t.box.uly;
    o->lrx = t.box.lrx;
    o->lry = t.box.lry;
    o->conf = t.conf;
    o->bold_type = t.bold_type;
    o->sub_type = t.sub_type;
    o->cellId = t.cellId;
    o->layerId = t.layerId;
    o->anchorId = t.anchorId;
    o->detmode = t.detmode;
}

// Writes a motion rectangle as an object without a class. The box is taken by value, so clipping
// leaves the source list unchanged. For a width of 640, ulx -5 becomes 0 and lrx 700 becomes 639.
template <typename Obj>
void putMotion(Obj* o, od_rect_t b, const od_mov_fusion_control_param* c) {
    if (b.ulx < 0) b.ulx = 0;
    if (b.uly < 0) b.uly = 0;
    const int16_t xm = static_cast<int16_t>(c->src_width - 1),
                  ym = static_cast<int16_t>(c->src_height - 1);
    if (b.ulx > xm) b.ulx = xm;
    if (b.lrx > xm) b.lrx = xm;
    if (b.uly > ym) b.uly = ym;
    if (b.lry > ym) b.lry = ym;
    o->ulx = b.ulx;
    o->uly = b.uly;
    o->lrx = b.lrx;
    o->lry = b.lry;
    // There is no detector score behind plain motion, so a fixed low confidence is given, and -1
    // in the cell fields says that no feature cell belongs to it.
    o->conf = 0.1f;
    o->bold_type = 0;
    o->cellId = o->layerId = o->anchorId = -1;
    o->detmode = 1;
}

// Class 2 is judged by confidence alone, so a still object of that class is reported too. All
// others need both enough foreground and enough confidence.
bool reportDetection(const zvivs_od_obj_info_v2_t& d, od_mov_fusion_handle* h) {
    const od_mov_fusion_control_param* c = h->pfusion_control_handle;
    const od_mov_fusion_input* in = h->pfusion_input_handle;
    if (d.bold_type == 2) return d.conf > c->type2_conf_thresh;
    return fgShare(objBox(d), c, in->fg, in) > c->od_fg_thresh && d.conf > c->Human_Threshold;
}

// The older result type has a fixed array, so the configured maximum is held to that limit.
int32_t capOf(const od_mov_fusion_handle* h, int32_t limit) {
    const int32_t m = h->pfusion_control_handle->max_rect_num;
    return m < limit ? m : limit;
}

// The entry steps both versions share; 1 when the caller goes on with the full fusion.
int entryFlush(od_mov_fusion_handle* h, const char* name, bool v3) {
    od_mov_fusion_control_param* c = h->pfusion_control_handle;
    // The request is cleared only after the flush succeeded, so after a failure it is tried again
    // on the next call. The function itself returns 0 when the caller may go on and the error code
    // otherwise.
    if (c->flush_data) {
        std::printf("[od_mov] get flush_data flag in %s\n", name);
        const int rc = zvivs_od_mov_fusion_flush_cache_data(h);
        if (rc < 0) {
            OD_LOGE("%s return error! code:%d\n", "zvivs_od_mov_fusion_flush_cache_data(pHandle)",
                    rc);
            return rc;
        }
        c->flush_data = 0;
        std::printf("[od_mov] set flush_data flag %d in %s\n", 0, name);
    }
    // Only the V3 entry acts on this request. After a full flush in the same call it clears the
    // motion tracks a second time, which changes nothing further.
    if (v3 && c->flush_md_track_data) {
        const int rc = zvivs_od_mov_fusion_flush_md_track_cache_data(
            h->pFusionProcessHandle->pInner_fusion_md_track_handle);
        if (rc < 0) {
            OD_LOGE("%s return error! code:%d\n",
                    "zvivs_od_mov_fusion_flush_md_track_cache_data(pTemp_fusion_handle->"
                    "pFusionProcessHandle->pInner_fusion_md_track_handle)",
                    rc);
            return rc;
        }
        c->flush_md_track_data = 0;
        std::puts("[od_mov] flush md track data ok");
    }
    return 0;
}

// Result getters: each fills the list up to its capacity and writes the count.

int get_track_result_only_md_result(od_mov_fusion_handle* h, zvivs_od_frame_result_t* out) {
    const od_mov_fusion_control_param* c = h->pfusion_control_handle;
    const od_mov_fusion_input* in = h->pfusion_input_handle;
    const int32_t cap = capOf(h, ZVIVS_OD_RESULT_V1_MAX);
    int32_t n = 0;
    // The older entry reports the tracked motion rectangles here, whereas the V3 getter reports
    // the raw ones.
    for (int32_t i = 0; i < in->md_track_num && n < cap; ++i)
        putMotion(&out->objs[n++], in->md_track_rects[i], c);
    out->count = n;
    return 0;
}

int get_track_result_only_od_result(od_mov_fusion_handle* h, zvivs_od_frame_result_t* out) {
    const od_mov_fusion_input* in = h->pfusion_input_handle;
    const int32_t cap = capOf(h, ZVIVS_OD_RESULT_V1_MAX);
    int32_t n = 0;
    // Works on the detector's list as delivered: the size filter and the cell id rewrite belong to
    // the full fusion, which is skipped on this path.
    for (int32_t i = 0; i < in->det_num && n < cap; ++i)
        if (reportDetection(in->dets[i], h)) copyDetFields(in->dets[i], &out->objs[n++]);
    out->count = n;
    return 0;
}

int zvivs_od_mov_fusion_get_result(od_mov_fusion_handle* h, zvivs_od_frame_result_t* out) {
    const int32_t cap = capOf(h, ZVIVS_OD_RESULT_V1_MAX);
    out->count = trackResult(
        h, cap, [&](int32_t k, const od_mov_fusion_track& t) { putTrack(&out->objs[k], t); });
    return 0;
}

int get_track_result_only_md_result_V3(od_mov_fusion_handle* h, zvivs_od_frame_result_v2_t* out) {
    const od_mov_fusion_control_param* c = h->pfusion_control_handle;
    const od_mov_fusion_input* in = h->pfusion_input_handle;
    // The list has no fixed array, so objs must have room for max_rect_num records.
    const int32_t cap = c->max_rect_num;
    int32_t n = 0;
    for (int32_t i = 0; i < in->md_num && n < cap; ++i) {
        // putMotion does not write size, so it is set before the index moves on.
        out->objs[n].size = sizeof(zvivs_od_obj_info_v2_t);
        putMotion(&out->objs[n++], in->md_rects[i], c);
    }
    out->count = n;
    return 0;
}

int get_track_result_only_od_result_V3(od_mov_fusion_handle* h, zvivs_od_frame_result_v2_t* out) {
    const od_mov_fusion_input* in = h->pfusion_input_handle;
    const int32_t cap = h->pfusion_control_handle->max_rect_num;
    int32_t n = 0;
    for (int32_t i = 0; i < in->det_num && n < cap; ++i)
        if (reportDetection(in->dets[i], h)) {
            // Copies the whole record, then overwrites type with the class code, in line with what
            // the fused results report.
            out->objs[n] = in->dets[i];
            out->objs[n++].type = in->dets[i].bold_type;
        }
    out->count = n;
    return 0;
}

int zvivs_od_mov_fusion_get_result_V3(od_mov_fusion_handle* h, zvivs_od_frame_result_v2_t* out) {
    const od_mov_fusion_control_param* c = h->pfusion_control_handle;
    const int32_t cap = c->max_rect_num;
    int32_t n = trackResult(h, cap, [&](int32_t k, const od_mov_fusion_track& t) {
        out->objs[k].size = sizeof(zvivs_od_obj_info_v2_t);
        putTrack(&out->objs[k], t);
        // The fusion follows the class as the library type code; callers read it as the type.
        out->objs[k].type = t.bold_type;
    });
    // Motion tracks only fill the room left behind the object tracks, so objects win when the list
    // is nearly full. Tracks not marked as moving are left out.
    if (c->fusion_flags & kFuseAnything) {
        const inner_fusion_md_track_handle* ml =
            h->pFusionProcessHandle->pInner_fusion_md_track_handle;
        for (int32_t i = 0; i < ml->count && n < cap; ++i) {
            const md_track_result& m = ml->tracks[i];
            if (!m.moving) continue;
            zvivs_od_obj_info_v2_t& o = out->objs[n++];
            o.size = sizeof(zvivs_od_obj_info_v2_t);
            setObjBox(&o, m.box);
            // These entries carry confidence 0 and cell fields of 0, unlike the motion-only path,
            // which writes 0.1 and -1.
            o.type = 0;
            o.conf = 0.0f;
            o.bold_type = 0;
            o.cellId = 0;
            o.layerId = 0;
            o.anchorId = 0;
            o.detmode = 1;
        }
    }
    out->count = n;
    return 0;
}

}  // namespace

int zvivs_od_mov_fusion_process(od_mov_fusion_handle* h, zvivs_od_frame_result_t* out) {
    if (!h || !out) {
        std::puts("[od_mov] fusion handle is NULL ");
        return ZVIVS_MOTION_EPARAM;
    }
    // A pending flush is carried out before the short cuts, so it also takes effect on frames that
    // skip the fusion.
    int rc = entryFlush(h, "zvivs_od_mov_fusion_process", false);
    if (rc != 0) return rc;
    const od_mov_fusion_control_param* c = h->pfusion_control_handle;
    // Motion alone is reported only with sub_func 2; with any other value this flag is ignored. If
    // both short-cut flags are set, motion wins. Neither path steps the tracks, so they keep the
    // state of the last fused frame.
    if ((c->fusion_flags & kFuseOnlyMd) && c->sub_func == 2)
        return get_track_result_only_md_result(h, out);
    if (c->fusion_flags & kFuseOnlyOd) return get_track_result_only_od_result(h, out);
    rc = fusion_common_process(h);
    if (rc != 0) {
        std::printf("[od_mov]  fusion_common_process failed in %s:%d \n", __FILE__, __LINE__);
        return rc;
    }
    return zvivs_od_mov_fusion_get_result(h, out);
}

int zvivs_od_mov_fusion_process_V3(od_mov_fusion_handle* h, zvivs_od_frame_result_v2_t* out) {
    // Here the object array belongs to the caller, so it is checked along with the list.
    if (!h || !out || !out->objs) {
        std::puts("[od_mov] fusion handle is NULL ");
        return ZVIVS_MOTION_EPARAM;
    }
    int rc = entryFlush(h, "zvivs_od_mov_fusion_process_V3", true);
    if (rc != 0) return rc;
    const od_mov_fusion_control_param* c = h->pfusion_control_handle;
    if ((c->fusion_flags & kFuseOnlyMd) && c->sub_func == 2)
        return get_track_result_only_md_result_V3(h, out);
    if (c->fusion_flags & kFuseOnlyOd) return get_track_result_only_od_result_V3(h, out);
    // On failure out is left unwritten, count included, so the caller has to look at the return
    // code before reading the list.
    rc = fusion_common_process(h);
    if (rc != 0) {
        std::printf("[od_mov]  fusion_common_process failed in %s:%d \n", __FILE__, __LINE__);
        return rc;
    }
    return zvivs_od_mov_fusion_get_result_V3(h, out);
}

}  // namespace kvmotion
