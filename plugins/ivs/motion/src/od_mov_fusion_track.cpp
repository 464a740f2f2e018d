// The fusion track step: detections join tracks or start them, unmatched tracks continue from the
// detector's feature cells around them or from motion, tracks age, duplicates are suppressed and
// lost tracks removed.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/ivs/motion/src/od_mov_fusion.h"

namespace kvmotion {

namespace {

bool classCompatible(int32_t b1, int32_t s1, int32_t b2, int32_t s2) {
    if (b1 == b2 && s1 == s2) return true;
    return static_cast<uint32_t>(b1) * static_cast<uint32_t>(b2) == 0;
}

bool widthCompatible(const od_rect_t& a, const od_rect_t& b) {
    const int32_t wa = rectWidth(a), wb = rectWidth(b);
    return wa < 2 * wb && wb < 2 * wa;
}

bool isDetector(int32_t detmode) {
    return detmode == 0 || detmode == 2;
}

float shareOf(const od_rect_t& box, const od_mov_fusion_input* in,
              const od_mov_fusion_control_param* c) {
    return od_mov_fg_ratio(box, c->src_width, c->src_height, in->fg, in->mask_width,
                           in->mask_height);
}

void pushPoint(od_mov_fusion_track* t, const od_rect_t& box) {
    const track_point pt = make_track_point(box);
    od_mov_ring_push(&t->ring, &pt);
}

void takeDetection(od_mov_fusion_track* t, const zvivs_od_obj_info_v2_t& d) {
    t->box = objBox(d);
    t->conf = d.conf;
    t->layerId = d.layerId;
    t->cellId = d.cellId;
    t->anchorId = d.anchorId;
    t->bold_type = d.bold_type;
    t->sub_type = d.sub_type;
    t->detmode = d.detmode;
}

int fusion_Judge_od_result(od_mov_fusion_process_handle* p, od_mov_fusion_input* in,
                           od_mov_fusion_control_param* c) {
    inner_fusion_track_handle* tl = p->pInner_fusion_track_handle;
    const int32_t nd = p->det_num;
    for (int32_t k = 0; k < nd; ++k) {
        tl->used[k] = 0;
        tl->scores[k] = 0;
        tl->index[k] = 0;
        const zvivs_od_obj_info_v2_t& d = p->dets[k];
        for (int32_t j = 0; j < tl->count; ++j) {
            const od_mov_fusion_track& t = tl->tracks[j];
            if (!classCompatible(d.bold_type, d.sub_type, t.bold_type, t.sub_type)) continue;
            const int32_t s = static_cast<int32_t>(od_mov_rect_overlap_1024(objBox(d), t.box, 1));
            if (s > tl->scores[k]) {
                tl->scores[k] = s;
                tl->index[k] = j;
            }
        }
    }
    const bool thermal = c->sub_func == 2;
    for (int32_t j = 0; j < tl->count; ++j) {
        int32_t best = -1;
        for (int32_t k = 0; k < nd; ++k)
            if (tl->index[k] == j && (best < 0 || tl->scores[k] > tl->scores[best])) best = k;
        if (best < 0 || tl->scores[best] <= 250) continue;
        od_mov_fusion_track& t = tl->tracks[j];
        const zvivs_od_obj_info_v2_t& d = p->dets[best];
        if (!widthCompatible(objBox(d), t.box)) continue;
        if (thermal && d.detmode == 1 && d.bold_type == 2) continue;
        if (d.detmode == 1 && od_mov_rect_overlap_1024(objBox(d), t.box, 2) < 450) {
            tl->used[best] = 1;
            continue;
        }
        tl->matched_now[j] = 1;
        tl->used[best] = 1;
        t.matched = 1;
        t.lost_count = 0;
        t.search_keep_count = 0;
        takeDetection(&t, d);
        if (!t.is_move) t.is_move = shareOf(t.box, in, c) >= 0.25f || t.conf >= c->Human_Threshold;
        pushPoint(&t, t.box);
        update_track_size_statistics(&t);
    }
    for (int32_t k = 0; k < nd; ++k) {
        if (tl->used[k]) continue;
        const zvivs_od_obj_info_v2_t& d = p->dets[k];
        if (thermal && d.detmode == 1 && d.bold_type == 2) continue;
        const float r = shareOf(objBox(d), in, c);
        if (thermal && ((r < 0.5f && d.conf < c->Human_Threshold) || (r < 0.3f && d.conf < 0.75f)))
            continue;
        if (d.detmode == 1) {
            int32_t best = 0, owner = -1;
            const int32_t dw = rectWidth(objBox(d));
            for (int32_t j = 0; j < tl->count; ++j) {
                const od_mov_fusion_track& t = tl->tracks[j];
                const int32_t tw = rectWidth(t.box);
                if (tw > 2 * dw || 2 * tw < dw) continue;
                const int32_t s =
                    static_cast<int32_t>(od_mov_rect_overlap_1024(objBox(d), t.box, 1));
                if (s > best) {
                    best = s;
                    owner = j;
                }
            }
            if (owner >= 0 && best > 500 &&
                (tl->tracks[owner].bold_type != d.bold_type ||
                 tl->tracks[owner].sub_type != d.sub_type))
                continue;
        }
        if (tl->count >= tl->capacity) {
            OD_LOGI("Inner fusion track num is too large \n");
            break;
        }
        const int32_t j = tl->count++;
        od_mov_fusion_track& t = tl->tracks[j];
        std::memset(&t, 0, sizeof t);
        t.id = tl->next_id++;
        t.matched = 1;
        takeDetection(&t, d);
        t.is_move = r >= 0.25f || d.conf >= c->Human_Threshold;
        od_mov_ring_init(&t.ring, kFusionRing, sizeof(track_point), t.slots);
        pushPoint(&t, t.box);
        start_track_size_statistics(&t);
        tl->matched_now[j] = 1;
    }
    return 0;
}

int get_cell_results_by_point(od_mov_fusion_track* track, const feature_utils_handle* reader,
                              int32_t layer, int32_t cx, int32_t cy, int32_t max_cell_result_num,
                              float* scores, int32_t* index, feature_cell_result_handle* cells,
                              feature_cell_result_handle* out) {
    out->count = 0;
    const feature_layer_params& lp = reader->feature_inner_control_params[layer];
    const float tw = static_cast<float>(rectWidth(track->box));
    const float th = static_cast<float>(rectHeight(track->box));
    for (int32_t y = -1; y <= 1; ++y) {
        for (int32_t x = -1; x <= 1; ++x) {
            if (cx + x < 0 || cy + y < 0 || cx + x >= lp.width || cy + y >= lp.height) continue;
            const int rc = feature_utils_get_result_by_single_layer_single_cell(
                reader, layer, cx + x, cy + y, cells);
            if (rc < 0) {
                OD_LOGE("%s return error! code:%d\n",
                        "feature_utils_get_result_by_single_layer_single_cell(p_handle, "
                        "layer_index, cell_x+x, cell_y+y, pInner_cell_result_handle)",
                        rc);
                return rc;
            }
            const int32_t n =
                cells->count < max_cell_result_num ? cells->count : max_cell_result_num;
            for (int32_t i = 0; i < n; ++i) {
                scores[i] = rect_iou_float(track->box, cells->records[i].box);
                index[i] = i;
            }
            for (int32_t a = 0; a < n; ++a)
                for (int32_t b = a + 1; b < n; ++b)
                    if (scores[b] > scores[a]) {
                        std::swap(scores[a], scores[b]);
                        std::swap(index[a], index[b]);
                    }
            for (int32_t i = 0; i < n && out->count < out->capacity; ++i) {
                const search_obj_info& s = cells->records[index[i]];
                search_obj_info& d = out->records[out->count++];
                d.box = s.box;
                d.score = s.score;
                d.layerId = s.layerId;
                d.cellId = s.cellId;
                d.bold_type = s.bold_type;
                d.sub_type = s.sub_type;
                d.obj_conf = s.obj_conf;
                d.cls_conf = s.cls_conf;
                const float cw = static_cast<float>(rectWidth(s.box));
                const float ch = static_cast<float>(rectHeight(s.box));
                const float pt = (tw + th) / 2, pc = (cw + ch) / 2;
                const float st = std::sqrt((tw + pt) * (th + pt)),
                            sc = std::sqrt((cw + pc) * (ch + pc));
                const float rs = sc > 0 && st > 0 ? std::fmax(st / sc, sc / st) : 1.0f;
                float ra = (th > 0 && ch > 0 && cw > 0) ? (tw / th) / (cw / ch) : 1.0f;
                if (ra > 0) ra = std::fmax(ra, 1.0f / ra);
                const float penalty = std::exp(-(rs * ra - 1.0f));
                d.words[3] = penalty;
                d.words[4] = rs;
                d.words[5] = ra;
                d.words[6] = s.score * penalty;
            }
        }
    }
    return 0;
}

int fusion_generate_result(od_mov_fusion_process_handle* p, od_mov_fusion_input* in,
                           od_mov_fusion_control_param* c) {
    inner_fusion_track_handle* tl = p->pInner_fusion_track_handle;
    const feature_utils_handle* reader = p->p_feature_utils_handle;
    feature_cell_result_handle* out = p->pInner_cell_output_result_handle;
    for (int32_t i = 0; i < tl->count; ++i) {
        od_mov_fusion_track& t = tl->tracks[i];
        if (t.bold_type == 0 || t.bold_type == 0x10000 || tl->matched_now[i] || !t.is_move)
            continue;
        if (!(t.box.ulx > 4 && t.box.uly > 4 && t.box.lrx <= c->src_width - 5 &&
              t.box.lry <= c->src_height - 5))
            continue;
        if (t.layerId < 0 || t.layerId >= in->det_layer_num || t.layerId >= reader->layer_num) {
            std::puts("[od_mov]  feature layerid is wrong !");
            continue;
        }
        const feature_layer_params& lp = reader->feature_inner_control_params[t.layerId];
        if (t.cellId < 0 || t.cellId >= lp.cell_num || lp.width < 1) {
            std::puts("[od_mov]  feature cellIdx is wrong !");
            continue;
        }
        const int32_t cx = t.cellId % lp.width, cy = t.cellId / lp.width;
        const int rc = get_cell_results_by_point(&t, reader, t.layerId, cx, cy,
                                                 p->max_cell_result_num, p->p_iou_score, p->p_index,
                                                 p->pInner_cell_result_handle, out);
        if (rc < 0) {
            OD_LOGE(
                "%s return error! code:%d\n",
                "get_cell_results_by_point(&(pInner_fusion_track_result[i]), "
                "pfusion_process_handle->p_feature_utils_handle, layerId, cellx, celly, "
                "pfusion_process_handle->max_cell_result_num, pfusion_process_handle->p_iou_score, "
                "pfusion_process_handle->p_index, "
                "pfusion_process_handle->pInner_cell_result_handle, "
                "pfusion_process_handle->pInner_cell_output_result_handle)",
                rc);
            return rc;
        }
        const float tw = static_cast<float>(rectWidth(t.box)),
                    th = static_cast<float>(rectHeight(t.box));
        int32_t kept = 0;
        for (int32_t k = 0; k < out->count; ++k) {
            search_obj_info& s = out->records[k];
            s.words[0] = shareOf(s.box, in, c);
            s.words[1] = rect_iou_float(s.box, t.box);
            const float cw = static_cast<float>(rectWidth(s.box)),
                        ch = static_cast<float>(rectHeight(s.box));
            const float mw = t.mean_w, mh = t.mean_h;
            bool pass;
            if (s.box.ulx < mw / 2 || s.box.uly < mh / 2 || s.box.lrx > c->src_width - mw / 2 ||
                s.box.lry > c->src_height - mh / 2)
                pass = cw < 1.5f * tw && ch < 1.5f * th;
            else
                pass = (cw - mw) * (cw - mw) < std::fmax(4 * mw * mw / 100, 4 * t.var_w) &&
                       (ch - mh) * (ch - mh) < std::fmax(4 * mh * mh / 100, 4 * t.var_h);
            if (s.score > c->search_high_conf_thresh) pass = true;
            if (!pass || s.bold_type != t.bold_type || s.sub_type != t.sub_type) continue;
            if (!(s.words[1] > c->track_search_iou_thresh &&
                  (s.words[0] > c->track_search_fg_thresh || s.score > c->search_high_conf_thresh)))
                continue;
            if (kept != k) out->records[kept] = s;
            ++kept;
        }
        int32_t best = -1;
        for (int32_t k = 0; k < kept; ++k)
            if (out->records[k].score > 0.0f &&
                (best < 0 || out->records[k].score > out->records[best].score))
                best = k;
        if (best < 0 || !(out->records[best].score > c->track_search_conf_thresh)) continue;
        const search_obj_info& b = out->records[best];
        tl->matched_now[i] = 1;
        t.matched = 1;
        t.lost_count = 0;
        t.box = b.box;
        t.cellId = b.cellId;
        t.layerId = b.layerId;
        t.bold_type = b.bold_type;
        t.sub_type = b.sub_type;
        t.conf = b.score;
        t.detmode = 1;
        t.search_keep_count = b.score > c->search_high_conf_thresh ? 0 : t.search_keep_count + 1;
        pushPoint(&t, t.box);
        update_track_size_statistics(&t);
    }
    return 0;
}

int fusion_generate_by_alter_md_result(od_mov_fusion_process_handle* p, od_mov_fusion_input*,
                                       od_mov_fusion_control_param* c) {
    inner_fusion_track_handle* tl = p->pInner_fusion_track_handle;
    inner_fusion_md_track_handle* ml = p->pInner_fusion_md_track_handle;
    int32_t* owner = ml->owner;
    int32_t* score = tl->scores;
    const int32_t n = p->now_md_num;
    for (int32_t r = 0; r < n; ++r) {
        owner[r] = -1;
        score[r] = 0;
        for (int32_t j = 0; j < tl->count; ++j) {
            const int32_t s = static_cast<int32_t>(
                od_mov_rect_overlap_1024(p->pMDResult[r], tl->tracks[j].box, 1));
            if (s > score[r]) {
                score[r] = s;
                owner[r] = j;
            }
        }
    }
    for (int32_t j = 0; j < tl->count; ++j) {
        if (tl->matched_now[j]) continue;
        od_mov_fusion_track& t = tl->tracks[j];
        int32_t best = -1;
        for (int32_t r = 0; r < n; ++r)
            if (owner[r] == j && (best < 0 || score[r] > score[best])) best = r;
        if (best < 0 || score[best] <= 300) continue;
        const od_rect_t& m = p->pMDResult[best];
        const int32_t at = rectArea(t.box), am = rectArea(m);
        if (!(at < 2 * am && am < 2 * at) || !widthCompatible(t.box, m)) continue;
        if (c->sub_func == 2 && t.bold_type == 2 && rectWidth(t.box) > 250 &&
            od_mov_rect_overlap_1024(t.box, m, 2) <= 549)
            continue;
        tl->matched_now[j] = 1;
        t.detmode = 1;
        t.matched = 1;
        t.lost_count = 0;
        t.search_keep_count = 0;
        t.conf = 0.01f;
        t.box = m;
    }
    return 0;
}

int fusion_generate_by_md_det_result(od_mov_fusion_process_handle* p, od_mov_fusion_input* in,
                                     od_mov_fusion_control_param*) {
    inner_fusion_track_handle* tl = p->pInner_fusion_track_handle;
    for (int32_t j = 0; j < tl->count; ++j) {
        od_mov_fusion_track& t = tl->tracks[j];
        if (tl->matched_now[j] || t.bold_type == 2) continue;
        const int32_t at = rectArea(t.box);
        int32_t best = 0, pick = -1;
        for (int32_t r = 0; r < in->md_num; ++r) {
            const int32_t am = rectArea(in->md_rects[r]);
            if (am > 2 * at || at > 2 * am) continue;
            const int32_t s =
                static_cast<int32_t>(od_mov_rect_overlap_1024(in->md_rects[r], t.box, 1));
            if (s > best) {
                best = s;
                pick = r;
            }
        }
        if (pick < 0 || best <= 250) continue;
        tl->matched_now[j] = 1;
        t.matched = 1;
        t.lost_count = 0;
        t.detmode = 1;
        t.conf = 0.001f;
        t.box = in->md_rects[pick];
    }
    return 0;
}

int fusion_disappear_result(od_mov_fusion_process_handle* p, od_mov_fusion_input*,
                            od_mov_fusion_control_param*) {
    inner_fusion_track_handle* tl = p->pInner_fusion_track_handle;
    for (int32_t i = 0; i < tl->count; ++i) {
        od_mov_fusion_track& a = tl->tracks[i];
        if (a.bold_type == 0x10000 || a.lost_count > 5) continue;
        for (int32_t j = i + 1; j < tl->count; ++j) {
            od_mov_fusion_track& b = tl->tracks[j];
            if (b.bold_type == 0x10000 || b.bold_type != a.bold_type || b.sub_type != a.sub_type)
                continue;
            if (od_mov_rect_overlap_1024(a.box, b.box, 1) <= 500) continue;
            if (isDetector(a.detmode) && b.detmode == 1)
                b.lost_count = 100;
            else if (a.detmode == 1 && isDetector(b.detmode))
                a.lost_count = 100;
            else if (a.detmode == 1 && b.detmode == 1 &&
                     od_mov_rect_overlap_1024(a.box, b.box, 2) > 450) {
                if (!(b.conf > a.conf))
                    b.lost_count = 100;
                else
                    a.lost_count = 100;
            }
        }
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < tl->count; ++i) {
        if (tl->tracks[i].lost_count >= 5) continue;
        if (kept != i) {
            tl->tracks[kept] = tl->tracks[i];
            tl->matched_now[kept] = tl->matched_now[i];
        }
        tl->tracks[kept].ring.data = reinterpret_cast<uint8_t*>(tl->tracks[kept].slots);
        ++kept;
    }
    tl->count = kept;
    return 0;
}

}  // namespace

int fusion_trackprocess(od_mov_fusion_process_handle* p, od_mov_fusion_input* in,
                        od_mov_fusion_control_param* c) {
    inner_fusion_track_handle* tl = p->pInner_fusion_track_handle;
    std::memset(tl->matched_now, 0, static_cast<size_t>(tl->capacity));
    for (int32_t i = 0; i < tl->count; ++i) tl->tracks[i].matched = 0;
    if (fusion_Judge_od_result(p, in, c) != 0) {
        std::printf("[od_mov] fusion_Judge_od_result failed in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (fusion_generate_result(p, in, c) != 0) {
        std::printf("[od_mov] fusion_generate_result failed in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    int rc = 0;
    if (c->fusion_flags & kFuseAlterMd) rc = fusion_generate_by_alter_md_result(p, in, c);
    if (rc == 0 && (c->fusion_flags & kFuseMdDet)) rc = fusion_generate_by_md_det_result(p, in, c);
    if (rc != 0) {
        std::printf("[od_mov] fusion_generate_by_alter_md_result failed in %s:%d \n", __FILE__,
                    __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    for (int32_t i = 0; i < tl->count; ++i) {
        if (tl->matched_now[i]) continue;
        od_mov_fusion_track& t = tl->tracks[i];
        if (t.lost_count < 255) t.lost_count += 1;
        const track_point zero{};
        od_mov_ring_push(&t.ring, &zero);
    }
    if (fusion_disappear_result(p, in, c) != 0) {
        std::printf("[od_mov] fusion_disappear_result failed in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    return 0;
}

}  // namespace kvmotion
