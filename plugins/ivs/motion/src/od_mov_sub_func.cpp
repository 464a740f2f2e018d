// Sub-functions of object merging: which routine set an instance gets from its scene, the tuning
// words per sensitivity level, and the per-frame routines that merge a frame's detections with
// motion through the fusion, the simple motion tracker or a plain copy.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/ivs/motion/src/od_mov_inner.h"

namespace kvmotion {

namespace {

// ---- tuning tables ---------------------------------------------------------------------------
struct TuningRow {
    // The order is fixed: the words go to the handle by index, and the conversions below copy them
    // as one block onto the control fields that start at Human_Threshold. A swapped pair here
    // would silently change two thresholds.
    float w[10];
    uint32_t flags;
};

// Divides by ten for each level above 6: level 7 gives 0.1, level 8 gives 0.01 and level 10 gives
// 0.0001. The base is the float 0.1 widened to double, so the results carry its rounding.
float highLevelW5(int32_t L) {
    return static_cast<float>(std::pow(static_cast<double>(0.1f), L - 6));
}

void writeRow(zvivs_od_mov_handle_t* h, const TuningRow& r) {
    for (int i = 0; i < 10; ++i) h->words[i] = r.w[i];
    h->flag_word = r.flags;
}

void clearWords(zvivs_od_mov_handle_t* h) {
    for (float& w : h->words) w = 0.0f;
    h->flag_word = 0;
}

// Levels 0, 4, 5 and 6 share the default row. The climbing variant differs in the third word from
// level 7 on and, in the default row, in the third word and the flags; levels 1 to 3 are the same
// for both.
TuningRow normalRow(int32_t L, bool climb) {
    switch (L) {
        case 1:
            return {{0.8f, 0.85f, 0.1f, 0.2f, 0.1f, 10, 0.25f, 0.0001f, 0.3f, 0.35f}, 32};
        case 2:
            return {{0.7f, 0.75f, 0.1f, 0.2f, 0.1f, 10, 0.25f, 0.0001f, 0.3f, 0.25f}, 32};
        case 3:
            return {{0.6f, 0.65f, 0.1f, 0.2f, 0.1f, 10, 0.25f, 0.0001f, 0.3f, 0.25f}, 1};
        case 7:
        case 8:
        case 9:
        case 10:
            // The sixth word rises by 20 per level while the fifth falls by a factor of ten: level
            // 7 gives 10, level 8 gives 30, level 9 gives 50 and level 10 gives 70.
            return {{0.27f, 0.35f, climb ? 0.01f : 0.1f, 0.2f, highLevelW5(L),
                     static_cast<float>(20 * (L - 7) + 10), 0.25f, 0.0001f, 0.3f, 0.35f},
                    31};
        default:
            return {{0.5f, 0.55f, climb ? 0.1f : 0.2f, 0.2f, 0.1f, 10, 0.25f, 0.0001f, 0.3f, 0.35f},
                    climb ? 15u : 5u};
    }
}

// Levels 7 and 8 are computed as in normalRow, while 9 and 10 are written out because they also
// change other words: level 9 lowers the second word to 0.4, and level 10 lowers the seventh to
// 0.1 and has flags of its own.
TuningRow thermalRow(int32_t L) {
    switch (L) {
        case 1:
            return {{0.8f, 0.85f, 0.1f, 0.3f, 0.1f, 10, 0.25f, 0.00001f, 0.5f, 0.35f}, 32};
        case 2:
            return {{0.7f, 0.75f, 0.1f, 0.3f, 0.1f, 10, 0.25f, 0.00001f, 0.5f, 0.25f}, 32};
        case 3:
            return {{0.6f, 0.65f, 0.1f, 0.3f, 0.1f, 10, 0.25f, 0.00001f, 0.5f, 0.25f}, 1};
        case 7:
        case 8:
            return {{0.27f, 0.45f, 0.01f, 0.3f, highLevelW5(L),
                     static_cast<float>(20 * (L - 7) + 10), 0.25f, 0.00001f, 0.1f, 0.35f},
                    31};
        case 9:
            return {{0.27f, 0.4f, 0.01f, 0.3f, 0.001f, 50, 0.25f, 0.00001f, 0.1f, 0.35f}, 31};
        case 10:
            return {{0.27f, 0.45f, 0.01f, 0.3f, 0.0001f, 70, 0.1f, 0.00001f, 0.1f, 0.35f}, 64};
        default:
            return {{0.5f, 0.55f, 0.1f, 0.3f, 0.1f, 10, 0.25f, 0.0001f, 0.25f, 0.35f}, 5};
    }
}

// Reads sensity_level, so the level must be stored first; od_mov_update_sensity does that before
// it calls through the pointer.
int set_sub_func_ivs_normal(zvivs_od_mov_handle_t* h) {
    clearWords(h);
    writeRow(h, normalRow(h->sensity_level, false));
    return 0;
}

int set_sub_func_ivs_climb(zvivs_od_mov_handle_t* h) {
    clearWords(h);
    writeRow(h, normalRow(h->sensity_level, true));
    return 0;
}

int set_sub_func_ivs_thermal(zvivs_od_mov_handle_t* h) {
    // The packs are prepared once. A later change of sensitivity runs this routine again, and
    // without the flag it would set bg_handle back to null in packs that are already in use.
    if (!h->pack_flag) {
        h->pack_flag = 1;
        h->pack_num = h->pack_request < 2 ? h->pack_request : 2;
        for (int32_t i = 0; i < h->pack_num && h->packs; ++i) {
            od_mov_motion_part_t& p = h->packs[i];
            p.bg_handle = nullptr;
            // The first pack works at the default motion size and the second at the configured
            // size; pack_index below picks between them by level.
            p.bg_width = i == 0 ? ZVIVS_MD_DEFAULT_WIDTH : h->cfg_width;
            p.bg_height = i == 0 ? ZVIVS_MD_DEFAULT_HEIGHT : h->cfg_height;
        }
    }
    // Levels 8 to 10 select the second pack: sensitivity 79 is level 7 and stays with index 0, 80
    // is level 8 and gives index 1. Only the index is stored here; od_mov_choose_pack does the
    // copying.
    h->pack_index = h->sensity_level > 7 ? 1 : 0;
    clearWords(h);
    writeRow(h, thermalRow(h->sensity_level));
    return 0;
}

int set_sub_func_ivs_thermal_ship(zvivs_od_mov_handle_t* h) {
    h->build_bg_alg = 0;
    clearWords(h);
    return 0;
}

int set_sub_func_ivs_empty_implementation(zvivs_od_mov_handle_t* h) {
    // Marks the instance as having no motion detector of its own. bg_out_is_invalid must be set
    // after od_mov_update_sensity has cleared it, which holds because that function clears it
    // before calling this routine.
    h->build_bg_alg = kNoDetector;
    clearWords(h);
    h->motion.bg_out_is_invalid = 1;
    return 0;
}

// ---- legacy per-frame routines (named in the tables, never called by the per-frame entry) ----
int sub_func_ivs_empty_implementation_process(zvivs_od_mov_handle_t*, zvivs_pic_t*,
                                              const zvivs_od_feature_t*, int32_t,
                                              zvivs_od_frame_result_t*) {
    return 0;
}

int sub_func_ivs_md_process(zvivs_od_mov_handle_t* h, zvivs_pic_t* pic, const zvivs_od_feature_t*,
                            int32_t, zvivs_od_frame_result_t*) {
    if (!pic) return ZVIVS_MOTION_EPARAM;
    // The detector reads the resized picture, so the resize comes first and its failure skips the
    // detector. The source size is passed on for scaling the rectangles back.
    int rc = inner_resize_src_image_to_md_image(h, pic);
    if (rc == 0) rc = bg_model_Process(h, pic->image_info.width, pic->image_info.height);
    return rc;
}

// Declared ahead because the routine below calls it before its definition.
int fusion_convert_md_from_inner(zvivs_od_mov_handle_t* h, od_mov_fusion_input* in);

int sub_func_ivs_common_process(zvivs_od_mov_handle_t* h, zvivs_pic_t* pic,
                                const zvivs_od_feature_t* feature, int32_t det_layer_num,
                                zvivs_od_frame_result_t* result) {
    int rc = sub_func_ivs_md_process(h, pic, feature, det_layer_num, result);
    if (rc != 0) return rc;
    // Warm-up: during the first bg_skip_frame_num frames only the background model learns, and the
    // detections stay in result as they came. The counter rises after a successful detector run,
    // so failed frames do not shorten the warm-up.
    if (h->frame_counter < h->motion.bg_skip_frame_num) {
        h->frame_counter += 1;
        return 0;
    }
    od_mov_fusion_handle* f = h->fusion_handle;
    if (!f || !result) return ZVIVS_MOTION_EPARAM;
    od_mov_fusion_control_param* c = f->pfusion_control_handle;
    if (!c) {
        OD_LOGE("fusion_convert_control_params failed in %s:%d \n", __FILE__, __LINE__);
    } else {
        c->md_width = h->motion.bg_width;
        c->md_height = h->motion.bg_height;
        c->src_width = pic->image_info.width;
        c->src_height = pic->image_info.height;
        c->search_min_thresh = 0.001f;
        // Copies the ten words over consecutive float fields. It relies on the control structure
        // keeping them adjacent and in the order of TuningRow.
        std::memcpy(&c->Human_Threshold, h->words, sizeof h->words);
        c->fusion_flags = h->flag_word;
        c->sub_func = h->sub_func;
        // A flush request is passed on once and cleared here, so a single request does not flush
        // again in the next frame.
        if (h->flush_flag) {
            c->flush_data = 1;
            h->flush_flag = 0;
        }
    }
    od_mov_fusion_input* in = f->pfusion_input_handle;
    if (!in) {
        OD_LOGE("fusion_convert_od_result failed in %s:%d \n", __FILE__, __LINE__);
        return 0;
    }
    const int32_t n = result->count > in->max_det ? in->max_det : result->count;
    if (result->count > in->max_det) {
        OD_LOGE("fusion_convert_od_result failed in %s:%d \n", __FILE__, __LINE__);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_od_obj_info_t& s = result->objs[i];
            zvivs_od_obj_info_v2_t& d = in->dets[i];
            d.ulx = s.ulx;
            d.uly = s.uly;
            d.lrx = s.lrx;
            d.lry = s.lry;
            d.conf = s.conf;
            d.bold_type = s.bold_type;
            d.cellId = s.cellId;
            d.layerId = s.layerId;
            d.anchorId = s.anchorId;
            d.detmode = s.detmode;
            d.sub_type = s.sub_type;
        }
        in->det_num = n;
        in->det_layer_num = det_layer_num;
        in->pfeature = feature;
    }
    // From here on a failure is only logged, and the routine still returns 0.
    if (fusion_convert_md_from_inner(h, in) != 0)
        OD_LOGE("fusion_convert_md_result failed in %s:%d \n", __FILE__, __LINE__);
    rc = zvivs_od_mov_fusion_process(f, result);
    if (rc != 0) OD_LOGE("fusion_process failed in %s:%d \n", __FILE__, __LINE__);
    return 0;
}

int sub_func_ivs_thermal_ship_process(zvivs_od_mov_handle_t* h, zvivs_pic_t* pic,
                                      const zvivs_od_feature_t*, int32_t,
                                      zvivs_od_frame_result_t*) {
    if (!pic) return ZVIVS_MOTION_EPARAM;
    h->thermal_ship_counter += 1;
    // The first 250 frames all go to the detector, after that only every tenth: frame 251 is
    // skipped and frame 260 runs. A call without a picture is not counted.
    if (h->thermal_ship_counter > 250 && h->thermal_ship_counter % 10 != 0) {
        zvivs_alg_motion_dect_out_t* o = h->motion.md_out;
        if (o) {
            // A skipped frame must not hand out the rectangles of the last run again, so both
            // counts are cleared and the foreground mask is filled with a constant.
            o->md_det_num = 0;
            o->md_track_num = 0;
            if (o->fg_pic && o->fg_pic->buffer_addr1.addr1)
                std::memset(o->fg_pic->buffer_addr1.addr1, 1,
                            static_cast<size_t>(h->motion.bg_width) * h->motion.bg_height);
        }
        return 0;
    }
    int rc = inner_resize_src_image_to_md_image(h, pic);
    if (rc == 0) rc = bg_model_Process(h, pic->image_info.width, pic->image_info.height);
    return rc;
}

int sub_func_ivs_custom_process(zvivs_od_mov_handle_t* h, zvivs_pic_t* pic,
                                const zvivs_od_feature_t*, int32_t,
                                zvivs_od_frame_result_t* result) {
    if (!result) {
        OD_LOGE(" %s failed. %s\n", "(result != NULL)",
                "check result is NULL in sub_func_ivs_custom_process");
        return ZVIVS_MOTION_ENORECORD;
    }
    if (!h->motion.md_out) {
        OD_LOGE(" %s failed. %s\n", "(p_md_output != NULL)",
                "check p_md_output is NULL in sub_func_ivs_custom_process");
        return ZVIVS_MOTION_ENORECORD;
    }
    if (!pic) return ZVIVS_MOTION_EPARAM;
    int rc = inner_resize_src_image_to_md_image(h, pic);
    if (rc == 0) rc = bg_model_Process(h, pic->image_info.width, pic->image_info.height);
    if (rc != 0) return rc;
    const zvivs_alg_motion_dect_out_t* o = h->motion.md_out;
    // The incoming detections are thrown away: result is used purely as output and holds the
    // motion rectangles afterwards. Invalid motion output therefore gives an empty list, not the
    // old one.
    result->count = 0;
    if (o->invalid_flag) return 0;
    for (int32_t i = 0; i < o->md_det_num && i < ZVIVS_OD_RESULT_V1_MAX; ++i) {
        zvivs_od_obj_info_t& d = result->objs[result->count++];
        // No scaling is needed, as bg_model_Process has already brought the rectangles to the size
        // of the source picture.
        d.ulx = o->md_det[i].x0;
        d.uly = o->md_det[i].y0;
        d.lrx = o->md_det[i].x1;
        d.lry = o->md_det[i].y1;
        d.bold_type = 1;
        d.cellId = 233;
        d.layerId = 1;
        d.detmode = 0;
        d.sub_type = 0;
        d.conf = 0.9f;
    }
    return 0;
}

// ---- the interface (thermal) fusion ------------------------------------------------------------
int interface_fusion_convert(zvivs_od_mov_handle_t* h, const zvivs_od_mov_input_t* input) {
    // Fills the control block, then the detections, then the motion output. The first failed check
    // ends the conversion with an error, and both callers then leave the fusion out for this
    // frame.
    od_mov_motion_part_t& m = h->motion;
    od_mov_interface_fusion_control_param* c = m.if_control;
    od_mov_interface_fusion_input* in = m.if_input;
    if (!c) {
        OD_LOGE("pfusion_control_param is NULL in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (!in) {
        OD_LOGE("pfusion_input is NULL in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    c->src_width = input->pic->width;
    c->src_height = input->pic->height;
    c->md_width = m.bg_width;
    c->md_height = m.bg_height;
    std::memcpy(&c->Human_Threshold, h->words, sizeof h->words);
    c->caller_value = 0;
    // The request is consumed here: the flag moves into the control block and is cleared on the
    // handle.
    if (h->flush_flag) {
        OD_LOGI("[od_mov] get flush_data flag in interface_fusion_convert_control_params \n");
        c->flush_data = 1;
        h->flush_flag = 0;
        OD_LOGI("[od_mov] set flush_data flag %d \n", 0);
    }
    const zvivs_od_frame_result_v2_t* r = input->result;
    // A list that is too long is refused as a whole and not cut, because the copy below has no
    // limit of its own.
    if (r->count > in->max_obj) {
        OD_LOGE("od result num is bigger  in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (r->count < 0) {
        OD_LOGE("result num is nan  in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    for (int32_t i = 0; i < r->count; ++i) in->objs[i] = r->objs[i];
    in->obj_num = r->count;
    in->det_layer_num = input->det_layer_num;
    in->pfeature = input->pfeature;
    const zvivs_alg_motion_dect_out_t* o = m.md_out;
    if (!o) {
        OD_LOGE("pmd_result is NULL in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (o->md_det_num > in->max_md || o->md_track_num > in->max_md) {
        OD_LOGE("md result num is bigger  in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (o->md_det_num < 0 || o->md_track_num < 0) {
        OD_LOGE("md result num is nan  in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    // The counts have been checked by now, but the detector can still mark its output as unusable;
    // such rectangles and masks must not reach the fusion.
    if (o->invalid_flag) {
        OD_LOGE("input md result is invalid in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    for (int32_t i = 0; i < o->md_det_num; ++i)
        in->md_rects[i] = {o->md_det[i].x0, o->md_det[i].y0, o->md_det[i].x1, o->md_det[i].y1};
    for (int32_t i = 0; i < o->md_track_num; ++i)
        in->md_track_rects[i] = {o->md_track[i].x0, o->md_track[i].y0, o->md_track[i].x1,
                                 o->md_track[i].y1};
    in->md_num = o->md_det_num;
    in->md_track_num = o->md_track_num;
    // The byte count comes from the receiving side, so the detector's planes must hold at least
    // that many bytes. A plane that is absent is not copied.
    const size_t A = static_cast<size_t>(in->mask_width) * in->mask_height;
    if (o->fg_pic && o->fg_pic->buffer_addr1.addr1)
        std::memcpy(in->fg, o->fg_pic->buffer_addr1.addr1, A);
    if (o->bg_pic && o->bg_pic->buffer_addr1.addr1)
        std::memcpy(in->bg, o->bg_pic->buffer_addr1.addr1, A);
    return 0;
}

int sub_func_ivs_interface_fusion_process(zvivs_od_mov_handle_t* h, zvivs_pic_t* pic,
                                          const zvivs_od_feature_t* feature, int32_t det_layer_num,
                                          zvivs_od_frame_result_t* result) {
    int rc = sub_func_ivs_md_process(h, pic, feature, det_layer_num, result);
    if (rc != 0) return rc;
    // While the background is still being learned, the frame ends here and result keeps the plain
    // detections.
    if (h->frame_counter < h->motion.bg_skip_frame_num) {
        h->frame_counter += 1;
        return 0;
    }
    // The older list goes through the 128-byte records of the interface input.
    zvivs_pic_v2_t v2;
    std::memset(&v2, 0, sizeof v2);
    v2.width = pic->image_info.width;
    v2.height = pic->image_info.height;
    zvivs_od_frame_result_v2_t list;
    std::memset(&list, 0, sizeof list);
    list.size = sizeof list;
    zvivs_od_mov_input_t in;
    std::memset(&in, 0, sizeof in);
    in.pic = &v2;
    // The input record has a non-const pointer field, hence the cast. interface_fusion_convert
    // passes the pointer on and does not write through it.
    in.pfeature = const_cast<zvivs_od_feature_t*>(feature);
    in.det_layer_num = det_layer_num;
    in.result = &list;
    // Borrows the records of the fusion output as scratch space for the converted list. This works
    // because interface_fusion_convert copies them into the fusion input before
    // od_mov_fusion_process runs with that output.
    list.objs = h->motion.if_output ? h->motion.if_output->objs : nullptr;
    list.count = 0;
    // Without an output buffer or a result the list stays empty. Otherwise it is cut at
    // max_rect_num, so with 120 detections and a limit of 100 the last 20 are left out.
    for (int32_t i = 0; list.objs && result && i < result->count && i < h->max_rect_num; ++i) {
        zvivs_od_obj_info_v2_t& d = list.objs[list.count++];
        std::memset(&d, 0, sizeof d);
        d.size = sizeof d;
        d.ulx = result->objs[i].ulx;
        d.uly = result->objs[i].uly;
        d.lrx = result->objs[i].lrx;
        d.lry = result->objs[i].lry;
        d.conf = result->objs[i].conf;
        d.bold_type = result->objs[i].bold_type;
        d.cellId = result->objs[i].cellId;
        d.layerId = result->objs[i].layerId;
        d.anchorId = result->objs[i].anchorId;
        d.detmode = result->objs[i].detmode;
        d.sub_type = result->objs[i].sub_type;
    }
    // A failed conversion ends the frame with 0 and leaves result as it came in, so the caller
    // still has the unmerged detections.
    if (interface_fusion_convert(h, &in) != 0) return 0;
    rc = od_mov_fusion_process(h->fusion_row, h->motion.if_handle, h->motion.if_input,
                               h->motion.if_output, h->motion.if_control);
    if (rc != 0) {
        OD_LOGE("od_mov_fusion_process failed in %s:%d \n", __FILE__, __LINE__);
        return 0;
    }
    if (result && memcpy_zvivs_od_frame_result_v2_t_to_zvivs_od_frame_result_t(h->motion.if_output,
                                                                               result) != 0)
        OD_LOGE("memcpy_zvivs_od_frame_result_v2_t_to_zvivs_od_frame_result_t failed in %s:%d \n",
                __FILE__, __LINE__);
    return 0;
}

// ---- V3 conversions of the fusion ------------------------------------------------------------
int fusion_convert_control_params_V3(zvivs_od_mov_handle_t* h, const zvivs_od_mov_input_t* input) {
    // Uses fusion_handle, its control block and input->pic without testing them.
    // sub_func_ivs_common_process_V3 tests the fusion handle before it calls; the picture has to
    // be there.
    od_mov_fusion_control_param* c = h->fusion_handle->pfusion_control_handle;
    c->frame_word = input->det_layer_num;
    c->md_width = h->motion.bg_width;
    c->md_height = h->motion.bg_height;
    c->src_width = input->pic->width;
    c->src_height = input->pic->height;
    c->search_min_thresh = 0.001f;
    std::memcpy(&c->Human_Threshold, h->words, sizeof h->words);
    c->fusion_flags = h->flag_word;
    c->sub_func = h->sub_func;
    c->caller_value = 0;
    // The debug switches are read once per frame, so a change made while the fusion is running
    // takes effect with the next frame.
    c->debug[0] = g_od_mov_debug.time_switch.load();
    c->debug[1] = g_od_mov_debug.fgbg_switch.load();
    c->debug[2] = g_od_mov_debug.mv_cmd_en.load();
    c->debug[3] = g_od_mov_debug.feature_info.load();
    c->debug[4] = g_od_mov_debug.feature_verify.load();
    c->debug[5] = 0;
    if (h->flush_flag) {
        OD_LOGI("[od_mov] get flush_data flag in fusion_convert_control_params\n");
        c->flush_data = 1;
        h->flush_flag = 0;
        OD_LOGI("[od_mov] flush_data flag set %d \n", 0);
    }
    // A separate request from the one above: it is passed on in a field of its own, so either can
    // be raised without the other. It is also cleared after one use.
    if (h->md_track_flush_flag) {
        c->flush_md_track_data = 1;
        h->md_track_flush_flag = 0;
    }
    return 0;
}

int fusion_convert_od_result_V3(zvivs_od_mov_handle_t* h, const zvivs_od_mov_input_t* input) {
    od_mov_fusion_input* in = h->fusion_handle->pfusion_input_handle;
    const zvivs_od_frame_result_v2_t* r = input->result;
    // Checked before anything is written, so a refused list leaves the fusion input unchanged.
    if (r->count > in->max_det) {
        OD_LOGE("input od result num is larger \n");
        return ZVIVS_MOTION_EPARAM;
    }
    if (r->count < 0) OD_LOGE("input od result num is nan \n");
    if (r->count > 0 && !r->objs) return ZVIVS_MOTION_EPARAM;
    for (int32_t i = 0; i < r->count; ++i) {
        const zvivs_od_obj_info_v2_t& s = r->objs[i];
        zvivs_od_obj_info_v2_t& d = in->dets[i];
        // The size is that of the record as compiled here, not the value the caller sent.
        d.size = sizeof d;
        d.ulx = s.ulx;
        d.uly = s.uly;
        d.lrx = s.lrx;
        d.lry = s.lry;
        d.conf = s.conf;
        d.bold_type = s.bold_type;
        d.cellId = s.cellId;
        d.layerId = s.layerId;
        d.anchorId = s.anchorId;
        d.detmode = s.detmode;
        d.sub_type = s.sub_type;
        d.carried[0] = s.carried[0];
        d.carried[1] = s.carried[1];
    }
    in->det_num = r->count;
    in->det_layer_num = input->det_layer_num;
    in->pfeature = input->pfeature;
    return 0;
}

// Fetches the first metadata record and checks its type tag. The cast cannot verify what the
// pointer refers to, so the tag must be tested before another field is read. Further records are
// ignored. The three texts let each caller log its own message for an absent list, a null entry
// and a wrong tag.
const zvivs_od_fg_bg_info_t* firstFgBg(const zvivs_od_mov_input_t* input, const char* none,
                                       const char* missing, const char* wrong) {
    if (input->metadata_num < 1 || !input->metadata) {
        OD_LOGE("%s", none);
        return nullptr;
    }
    const auto* md = static_cast<const zvivs_od_fg_bg_info_t*>(input->metadata[0]);
    if (!md) {
        OD_LOGE("%s", missing);
        return nullptr;
    }
    if (md->type != ZVIVS_OD_FG_BG_INFO_TYPE) {
        OD_LOGE("%s", wrong);
        return nullptr;
    }
    return md;
}

int fusion_convert_md_result_V3(zvivs_od_mov_handle_t* h, const zvivs_od_mov_input_t* input) {
    od_mov_fusion_input* in = h->fusion_handle->pfusion_input_handle;
    const zvivs_od_fg_bg_info_t* md =
        firstFgBg(input, "smd_process get md_result failed, num = 0 \n", "metadata is error \n",
                  "smd_process get metadata failed \n");
    if (!md) return ZVIVS_MOTION_EPARAM;
    // All checks come before the first write, so a rejected record cannot leave the fusion input
    // half old and half new. The upper limits protect the rectangle arrays, and the lower ones
    // keep a negative count from being stored.
    if (md->md_det_num > in->max_md) {
        OD_LOGE("[od_mov] input md result num is larger \n");
        return ZVIVS_MOTION_EPARAM;
    }
    if (md->md_det_num < 0) {
        OD_LOGE("input md result num is nan \n");
        return ZVIVS_MOTION_EPARAM;
    }
    if (md->md_track_num > in->max_md) {
        OD_LOGE("input md result num is larger \n");
        return ZVIVS_MOTION_EPARAM;
    }
    if (md->md_track_num < 0) {
        OD_LOGE("input md track result num is nan \n");
        return ZVIVS_MOTION_EPARAM;
    }
    if (md->invalid_flag == 1) {
        OD_LOGE("input md result is invalid \n");
        return ZVIVS_MOTION_EPARAM;
    }
    if (!md->fg_image) {
        OD_LOGE("input md fg_image is invalid \n");
        return ZVIVS_MOTION_EPARAM;
    }
    if (!md->bg_image) {
        OD_LOGE("input md bg_image is invalid \n");
        return ZVIVS_MOTION_EPARAM;
    }
    // The masks are copied at the motion size: a record of another size would be read past its
    // end or only in part.
    if (md->width != in->mask_width || md->height != in->mask_height) {
        OD_LOGE("input md wh[%d, %d] is not the inner md wh[%d, %d] \n", md->width, md->height,
                in->mask_width, in->mask_height);
        return ZVIVS_MOTION_EPARAM;
    }
    // A null list is accepted as long as its count is 0, since the loops then never touch it.
    if ((md->md_det_num > 0 && !md->md_det) || (md->md_track_num > 0 && !md->md_track))
        return ZVIVS_MOTION_EPARAM;
    in->md_num = md->md_det_num;
    in->md_track_num = md->md_track_num;
    for (int32_t i = 0; i < md->md_det_num; ++i)
        in->md_rects[i] = {md->md_det[i].x0, md->md_det[i].y0, md->md_det[i].x1, md->md_det[i].y1};
    for (int32_t i = 0; i < md->md_track_num; ++i)
        in->md_track_rects[i] = {md->md_track[i].x0, md->md_track[i].y0, md->md_track[i].x1,
                                 md->md_track[i].y1};
    // The sizes were found equal above, so one byte count holds for the record and for the
    // receiving planes.
    const size_t A = static_cast<size_t>(in->mask_width) * in->mask_height;
    std::memcpy(in->fg, md->fg_image, A);
    std::memcpy(in->bg, md->bg_image, A);
    return 0;
}

int fusion_convert_md_from_inner(zvivs_od_mov_handle_t* h, od_mov_fusion_input* in) {
    const zvivs_alg_motion_dect_out_t* o = h->motion.md_out;
    // Applies the count and validity checks to the instance's own detector output, without a
    // message for the single cause; the caller logs the failure. They stand before the copies
    // because the counts drive the loops.
    if (!o || o->invalid_flag || o->md_det_num > in->max_md || o->md_track_num > in->max_md ||
        o->md_det_num < 0 || o->md_track_num < 0)
        return ZVIVS_MOTION_EPARAM;
    for (int32_t i = 0; i < o->md_det_num; ++i)
        in->md_rects[i] = {o->md_det[i].x0, o->md_det[i].y0, o->md_det[i].x1, o->md_det[i].y1};
    for (int32_t i = 0; i < o->md_track_num; ++i)
        in->md_track_rects[i] = {o->md_track[i].x0, o->md_track[i].y0, o->md_track[i].x1,
                                 o->md_track[i].y1};
    in->md_num = o->md_det_num;
    in->md_track_num = o->md_track_num;
    const size_t A = static_cast<size_t>(in->mask_width) * in->mask_height;
    if (o->fg_pic && o->fg_pic->buffer_addr1.addr1)
        std::memcpy(in->fg, o->fg_pic->buffer_addr1.addr1, A);
    if (o->bg_pic && o->bg_pic->buffer_addr1.addr1)
        std::memcpy(in->bg, o->bg_pic->buffer_addr1.addr1, A);
    return 0;
}

// ---- simple tracker -----------------------------------------------------------------------
int smd_convert_md_result(const zvivs_od_fg_bg_info_t* md, smd_input_t* in) {
    if (!md->fg_image) {
        OD_LOGE("[od_mov smd] input md result fg_image handle is NULL \n");
        return ZVIVS_MOTION_EPARAM;
    }
    if (!md->bg_image) {
        OD_LOGE("[od_mov smd] input md result bg_image handle is NULL \n");
        return ZVIVS_MOTION_EPARAM;
    }
    // Only the number of pixels has to fit, not the shape: with an inner mask of 352x288, a record
    // of 288x352 passes and one of 400x300 does not. The products are 64-bit so that large sizes
    // cannot wrap around.
    if (md->width <= 0 || md->height <= 0 ||
        static_cast<int64_t>(md->width) * md->height >
            static_cast<int64_t>(in->mask_width) * in->mask_height) {
        OD_LOGE("[od_mov smd] input md result md wh[%d, %d], inner md wh \n", md->width,
                md->height);
        return ZVIVS_MOTION_EPARAM;
    }
    if (md->md_det_num > in->max_obj)
        OD_LOGE("[od_mov smd] input md result %d is large than %d \n", md->md_det_num, in->max_obj);
    const size_t A = static_cast<size_t>(md->width) * md->height;
    std::memcpy(in->fg, md->fg_image, A);
    std::memcpy(in->bg, md->bg_image, A);
    // The input now describes the record's mask, which may be smaller than the planes. The caller
    // must put the full size back before the next call, or the check above would measure against
    // the last record.
    in->mask_width = md->width;
    in->mask_height = md->height;
    in->md_num = 0;
    for (int32_t i = 0; md->md_det && i < md->md_det_num; ++i) {
        const zvivs_md_rect_t& r = md->md_det[i];
        // Drops small motion rectangles: 30x30 is exactly 900 and goes, 31x30 is 930 and stays.
        // The filter runs before the capacity test, so dropped ones use up no slot.
        if ((r.x1 - r.x0) * (r.y1 - r.y0) <= 900) continue;
        if (in->md_num >= in->max_obj) {
            OD_LOGE("md_det_result num is bigger than max support num \n");
            break;
        }
        in->md_rects[in->md_num++] = {r.x0, r.y0, r.x1, r.y1};
    }
    return 0;
}

}  // namespace

// ---- per-frame routines ---------------------------------------------------------------------
int sub_func_ivs_empty_implementation_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                                 zvivs_od_frame_result_v2_t* out, int32_t batch) {
    // Copies the detections of each picture in the batch unchanged. It also serves other routines
    // as the way to pass a frame through when there is nothing to merge.
    for (int32_t b = 0; b < batch; ++b) {
        const zvivs_od_frame_result_v2_t* r = in[b].result;
        zvivs_od_frame_result_v2_t* o = &out[b];
        // A frame that cannot be copied gets count 0, so the caller does not read records that
        // were never written, and the batch goes on with the next one.
        if (!r || (r->count > 0 && (!r->objs || !o->objs))) {
            o->count = 0;
            continue;
        }
        int32_t n = r->count < 0 ? 0 : r->count;
        // The output array is expected to hold max_rect_num records, so a longer list is cut and
        // the loss is logged.
        if (n > h->max_rect_num) {
            OD_LOGW("[od_mov] input od result %d is larger than %d, the rest is left out \n", n,
                    h->max_rect_num);
            n = h->max_rect_num;
        }
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_od_obj_info_v2_t& s = r->objs[i];
            zvivs_od_obj_info_v2_t& d = o->objs[i];
            d.size = sizeof d;
            d.ulx = s.ulx;
            d.uly = s.uly;
            d.lrx = s.lrx;
            d.lry = s.lry;
            d.type = s.type;
            d.conf = s.conf;
            d.word24 = s.word24;
            d.bold_type = s.bold_type;
            d.cellId = s.cellId;
            d.layerId = s.layerId;
            d.anchorId = s.anchorId;
            d.detmode = s.detmode;
            d.sub_type = s.sub_type;
            d.carried[0] = s.carried[0];
            d.carried[1] = s.carried[1];
        }
        o->count = n;
    }
    return 0;
}

int sub_func_ivs_common_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                   zvivs_od_frame_result_v2_t* out, int32_t) {
    // The conversions below use the fusion handle without a test of their own, so this check must
    // stay in front of them.
    if (!h->fusion_handle) return ZVIVS_MOTION_EPARAM;
    // The three conversions fill separate parts of the fusion's state and have to come before the
    // run. A failure in one of them is logged and does not stop the steps that follow; the return
    // value is then still 0.
    if (fusion_convert_control_params_V3(h, in) != 0)
        OD_LOGE("fusion_convert_control_params_V3 failed in %s:%d \n", __FILE__, __LINE__);
    if (fusion_convert_od_result_V3(h, in) != 0)
        OD_LOGE("fusion_convert_od_result_V3 failed in %s:%d \n", __FILE__, __LINE__);
    if (fusion_convert_md_result_V3(h, in) != 0)
        OD_LOGE("fusion_convert_md_result_V3 failed in %s:%d \n", __FILE__, __LINE__);
    if (zvivs_od_mov_fusion_process_V3(h->fusion_handle, out) != 0)
        OD_LOGE("fusion_process failed in %s:%d \n", __FILE__, __LINE__);
    return 0;
}

int sub_func_ivs_smd_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                zvivs_od_frame_result_v2_t* out, int32_t) {
    zvivs_smd_handle* s = h->smd_handle;
    if (!s) {
        OD_LOGE("[od_mov smd] smd_handle is NULL in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    s->reserved = 0;
    if (!in->result) {
        OD_LOGE("[od_mov smd] input->result is NULL in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    smd_input_t* si = s->input;
    const zvivs_od_frame_result_v2_t* r = in->result;
    if (r->count > si->max_obj)
        OD_LOGW("[od_mov smd] input od result %d is large than %d \n", r->count, si->max_obj);
    int32_t n = 0;
    // Unlike the fusion conversions, this one cuts a list that is too long: the first max_obj
    // detections are tracked and the rest are ignored for this frame.
    for (int32_t i = 0; r->objs && i < r->count; ++i) {
        if (n >= si->max_obj) {
            OD_LOGW("od_result num is bigger than max support num \n");
            break;
        }
        const zvivs_od_obj_info_v2_t& o = r->objs[i];
        zvivs_od_obj_info_v2_t& d = si->objs[n++];
        setObjBox(&d, objBox(o));
        d.type = o.type;
        d.conf = o.conf;
        d.word24 = o.word24;
        d.bold_type = o.bold_type;
        d.cellId = o.cellId;
        d.layerId = o.layerId;
        d.anchorId = o.anchorId;
        d.detmode = o.detmode;
        d.sub_type = o.sub_type;
    }
    si->obj_num = n;
    // An early return from here on means that the tracker does not run at all, so its tracks
    // neither age nor lose their history in a frame without usable metadata.
    if (in->metadata_num < 1 || !in->metadata) {
        OD_LOGE("[od_mov smd] smd_process get md_result failed, num < 1 in %s:%d \n", __FILE__,
                __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    const auto* md = static_cast<const zvivs_od_fg_bg_info_t*>(in->metadata[0]);
    if (!md) {
        OD_LOGE("[od_mov smd] metadata is error in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (md->type != ZVIVS_OD_FG_BG_INFO_TYPE) {
        OD_LOGE("[od_mov smd] smd_process get metadata failed in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    // The inner mask size is the one carved at create; a smaller record sets the size it brings.
    si->mask_width = h->motion.bg_width;
    // Has to be repeated for each frame, because smd_convert_md_result overwrites both values with
    // the size of the record it accepts.
    si->mask_height = h->motion.bg_height;
    if (smd_convert_md_result(md, si) != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "smd_convert_md_result((zvivs_od_fg_bg_info_t*)input->metadata[0], "
                "pTempSmdInputHandle, input->pic->image_info.width, "
                "input->pic->image_info.height)",
                ZVIVS_MOTION_EPARAM);
        return ZVIVS_MOTION_EPARAM;
    }
    od_mov_convert_pic_to_image(in->pic, si->pic);
    // The detections are in picture coordinates and the mask in its own; the tracker needs the
    // picture size to map a box onto the mask.
    s->pic_width = in->pic->width;
    s->pic_height = in->pic->height;
    const int rc = zvivs_smd_process(s);
    if (rc != 0) {
        OD_LOGE("[od_mov smd] smd_process fail:%s:%d : ret = %d\n", __FILE__, __LINE__, rc);
        return rc;
    }
    // The tracker's output and the caller's array have separate limits, and the smaller one
    // counts.
    const int32_t cnt = s->output->count < h->max_rect_num ? s->output->count : h->max_rect_num;
    if (cnt > 0 && out->objs)
        std::memcpy(out->objs, s->output->objs, sizeof(zvivs_od_obj_info_v2_t) * cnt);
    // Without an output array nothing was copied, so the count is 0 even if the tracker found
    // moving objects.
    out->count = out->objs ? cnt : 0;
    return 0;
}

int sub_func_ivs_only_md_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                    zvivs_od_frame_result_v2_t* out, int32_t batch) {
    zvivs_pic_t pic;
    od_mov_convert_pic_to_image(in->pic, &pic);
    // Keeps the background model up to date with the picture and then passes the detections
    // through unchanged. An error in the resize or the detector ends the call before out is
    // written.
    int rc = inner_resize_src_image_to_md_image(h, &pic);
    if (rc == 0) rc = bg_model_Process(h, pic.image_info.width, pic.image_info.height);
    if (rc != 0) return rc;
    return sub_func_ivs_empty_implementation_process_V3(h, in, out, batch);
}

int sub_func_ivs_interface_fusion_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                             zvivs_od_frame_result_v2_t* out, int32_t batch) {
    zvivs_pic_t pic;
    od_mov_convert_pic_to_image(in->pic, &pic);
    int rc = inner_resize_src_image_to_md_image(h, &pic);
    if (rc == 0) rc = bg_model_Process(h, pic.image_info.width, pic.image_info.height);
    if (rc != 0) return rc;
    // During the warm-up the detections are handed on unmerged, so the caller gets a complete list
    // from the first frame on.
    if (h->frame_counter < h->motion.bg_skip_frame_num) {
        h->frame_counter += 1;
        return sub_func_ivs_empty_implementation_process_V3(h, in, out, batch);
    }
    // As with a failed fusion below, the call ends with 0 and out is not written, so its count
    // stays as the caller set it.
    if (interface_fusion_convert(h, in) != 0) return 0;
    rc = od_mov_fusion_process(h->fusion_row, h->motion.if_handle, h->motion.if_input,
                               h->motion.if_output, h->motion.if_control);
    if (rc != 0) {
        OD_LOGE("od_mov_fusion_process failed in %s:%d \n", __FILE__, __LINE__);
        return 0;
    }
    // The fusion writes to a buffer of its own; this step moves the merged list to the caller's,
    // with max_rect_num passed as the limit.
    if (memcpy_zvivs_od_frame_result_v2_t(h->motion.if_output, out, h->max_rect_num) != 0)
        OD_LOGE("memcpy_zvivs_od_frame_result_v2_t_to_zvivs_od_frame_result_t failed in %s:%d \n",
                __FILE__, __LINE__);
    return 0;
}

int sub_func_ivs_custom_process_V3(zvivs_od_mov_handle_t* h, zvivs_od_mov_input_t* in,
                                   zvivs_od_frame_result_v2_t* out, int32_t) {
    const zvivs_od_fg_bg_info_t* md =
        firstFgBg(in, "sub_func_ivs_custom_process_V3 get md_result failed, num = 0 \n",
                  "metadata is error \n", "sub_func_ivs_custom_process_V3 get metadata failed \n");
    if (!md) return ZVIVS_MOTION_EPARAM;
    if (md->invalid_flag) {
        OD_LOGE("input md result is invalid \n");
        return ZVIVS_MOTION_EPARAM;
    }
    int32_t n = 0;
    // Turns the motion rectangles of the metadata into the output; the detections in the input
    // play no part. Absent rectangles or an absent output array end the loop at once and give
    // count 0, and the list is cut at max_rect_num.
    for (int32_t i = 0; md->md_det && out->objs && i < md->md_det_num && n < h->max_rect_num; ++i) {
        zvivs_od_obj_info_v2_t& o = out->objs[n++];
        o.size = sizeof o;
        o.ulx = md->md_det[i].x0;
        o.uly = md->md_det[i].y0;
        o.lrx = md->md_det[i].x1;
        o.lry = md->md_det[i].y1;
        o.conf = 0.444f;
    }
    out->count = n;
    return 0;
}

int sub_func_ivs_thermal_ship_process_V3(zvivs_od_mov_handle_t*, zvivs_od_mov_input_t*,
                                         zvivs_od_frame_result_v2_t*, int32_t) {
    OD_LOGW("not support thermal_process_v3 \n");
    return 0;
}

// ---- shared steps -----------------------------------------------------------------------------
void od_mov_convert_pic_to_image(const zvivs_pic_v2_t* src, zvivs_pic_t* dst) {
    // Cleared first, so a null source yields an empty picture of size 0 and fields with no
    // counterpart in the newer structure are 0.
    std::memset(dst, 0, sizeof(*dst));
    if (!src) return;
    dst->image_info.width = src->width;
    dst->image_info.height = src->height;
    dst->image_info.stride = src->stride;
    dst->image_info.channel = src->channel;
    dst->image_info.color_space = static_cast<uint32_t>(src->color_space);
    dst->image_info.uv_stride = src->uv_stride;
    dst->image_info.camera_id = static_cast<int32_t>(src->camera_id);
    // The older structure has no field for the rotation, so the flags travel in the reserved word.
    dst->image_info.reserved = src->rotate_flags;
    dst->image_info.start_x = src->start_x;
    dst->image_info.start_y = src->start_y;
    // Only the addresses are taken over, not the pixels: dst refers to the source's memory and
    // must not be used after that is gone.
    dst->buffer_addr1 = src->buffer_addr1;
    dst->buffer_addr2 = src->buffer_addr2;
    dst->image_info.index = static_cast<int32_t>(src->index);
}

int inner_resize_src_image_to_md_image(zvivs_od_mov_handle_t* h, const zvivs_pic_t* pic) {
    zvivs_pic_t* dst = h->motion.p_convert_resize_image;
    // The target picture must have been set up beforehand; this function writes pixels into it and
    // does not create it.
    if (!pic || !dst || !h->motion.resize_image_made) return ZVIVS_MOTION_EPARAM;
    StageClock clock;
    const bool timed = od_mov_timing_on(h);
    if (timed) clockStart(&clock, "[MOV-TIME] resize image begin");
    // Describes the source's first plane as a one-channel gray picture, so the resize skips the
    // colour. The stride is taken over unchanged, because the rows in memory are still those of
    // the source. This expects a format whose first plane holds the brightness.
    zvivs_pic_t luma;
    std::memset(&luma, 0, sizeof luma);
    luma.image_info.width = pic->image_info.width;
    luma.image_info.height = pic->image_info.height;
    luma.image_info.stride = pic->image_info.stride;
    luma.image_info.channel = 1;
    luma.image_info.color_space = ZVIVS_COLORSPACE_GRAY;
    luma.buffer_addr1.addr1 = pic->buffer_addr1.addr1;
    luma.buffer_addr2.addr1 = pic->buffer_addr2.addr1;
    OD_LOGI("src add11:%p,add21:%p, width:%d, height:%d, color_space:%d\n", luma.buffer_addr1.addr1,
            reinterpret_cast<void*>(luma.buffer_addr2.addr1), luma.image_info.width,
            luma.image_info.height, luma.image_info.color_space);
    OD_LOGI("dst add11:%p,add21:%p, width:%d, height:%d, color_space:%d\n", dst->buffer_addr1.addr1,
            reinterpret_cast<void*>(dst->buffer_addr2.addr1), dst->image_info.width,
            dst->image_info.height, dst->image_info.color_space);
    // The platform description is passed along only if the memory query gives a nonzero type;
    // otherwise the resize gets a null pointer.
    const int rc =
        ZVIVS_ImageResize(&luma, dst, 1, nnx_mem_type_query() != 0 ? &h->platform : nullptr);
    if (rc != 0) {
        OD_LOGE("ZVIVS_ImageResize failed in %s:%d, ret = %d\n ", __FILE__, __LINE__, rc);
        return rc;
    }
    if (timed) clockMark(&clock, "[MOV-TIME] resize image begin");
    return 0;
}

int bg_model_Process(zvivs_od_mov_handle_t* h, int32_t pic_w, int32_t pic_h) {
    od_mov_motion_part_t& m = h->motion;
    if (!m.bg_handle) {
        OD_LOGE("bg_handle is NULL in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    StageClock clock;
    const bool timed = od_mov_timing_on(h);
    if (timed) clockStart(&clock, "[MOV-TIME] bg process begin");
    // A pending rebuild is sent before the frame is processed, so this frame already goes to a
    // detector that has been told to rebuild. The flag is cleared so that it happens once.
    if (m.rebuild_flag) {
        ZVIVS_ALG_MOTDECT_Control(m.bg_handle, ZVIVS_MD_CMD_REBUILD_BG, nullptr);
        m.rebuild_flag = 0;
    }
    // The detector's input picture is refilled each time from the resized image, so
    // inner_resize_src_image_to_md_image must have run for this frame. Otherwise the detector
    // would see the previous picture again.
    zvivs_pic_v2_t* pic = m.md_in->pic;
    const zvivs_pic_t* g = m.p_convert_resize_image;
    pic->width = g->image_info.width;
    pic->height = g->image_info.height;
    pic->stride = g->image_info.stride;
    pic->channel = 1;
    pic->color_space = ZVIVS_COLORSPACE_GRAY;
    pic->buffer_addr1 = g->buffer_addr1;
    pic->buffer_addr2 = g->buffer_addr2;
    int rc = ZVIVS_ALG_MOTDECT_Process(m.bg_handle, m.md_in, m.md_out);
    if (rc != 0) {
        OD_LOGE("ZVIVS_ALG_MOTDECT_Process failed ret: %d \n", rc);
        OD_LOGE("build_bg_by_md_process is failed in %s:%d ret = %d \n", __FILE__, __LINE__,
                ZVIVS_MOTION_EPARAM);
        return ZVIVS_MOTION_EPARAM;
    }
    zvivs_alg_motion_dect_out_t* o = m.md_out;
    // The counts come from the detector and drive the scaling loops below and the copies in other
    // routines, so values outside 0 to max_rect_num end the frame with an error.
    if (o->md_det_num < 0 || o->md_det_num > h->max_rect_num || o->md_track_num < 0 ||
        o->md_track_num > h->max_rect_num) {
        OD_LOGE("md_output->md_det_num is error \n");
        OD_LOGE("build_bg_by_md_process is failed in %s:%d ret = %d \n", __FILE__, __LINE__,
                ZVIVS_MOTION_EPARAM);
        return ZVIVS_MOTION_EPARAM;
    }
    // Maps a rectangle from the motion size to the source picture: x = 176 at bg_width 352 and a
    // picture width of 1920 becomes 176 * 1920 / 352 = 960. The fraction is cut off, not rounded.
    auto scale = [&](zvivs_md_rect_t& r) {
        r.x0 = static_cast<int16_t>(static_cast<float>(r.x0) * pic_w / m.bg_width);
        r.x1 = static_cast<int16_t>(static_cast<float>(r.x1) * pic_w / m.bg_width);
        r.y0 = static_cast<int16_t>(static_cast<float>(r.y0) * pic_h / m.bg_height);
        r.y1 = static_cast<int16_t>(static_cast<float>(r.y1) * pic_h / m.bg_height);
    };
    // Scales in place, so from here on md_out is in source coordinates. It must happen exactly
    // once per detector run; a second pass would enlarge the rectangles again.
    for (int32_t i = 0; i < o->md_det_num; ++i) scale(o->md_det[i]);
    for (int32_t i = 0; i < o->md_track_num; ++i) scale(o->md_track[i]);
    if (timed) clockMark(&clock, "[MOV-TIME]  bg process end");
    return 0;
}

// ---- routine tables and the selection ----------------------------------------------------------
namespace {

struct RoutineName {
    const void* routine;
    const char* name;
};

// Serves the log alone, by comparing addresses. A routine added to a set below needs a line here
// too, or the log shows an empty name for it.
const RoutineName kRoutineNames[] = {
    {reinterpret_cast<const void*>(&set_sub_func_ivs_normal), "set_sub_func_ivs_normal"},
    {reinterpret_cast<const void*>(&set_sub_func_ivs_thermal), "set_sub_func_ivs_thermal"},
    {reinterpret_cast<const void*>(&set_sub_func_ivs_thermal_ship),
     "set_sub_func_ivs_thermal_ship"},
    {reinterpret_cast<const void*>(&set_sub_func_ivs_climb), "set_sub_func_ivs_climb"},
    {reinterpret_cast<const void*>(&set_sub_func_ivs_empty_implementation),
     "set_sub_func_ivs_empty_implementation"},
    {reinterpret_cast<const void*>(&sub_func_ivs_common_process), "sub_func_ivs_common_process"},
    {reinterpret_cast<const void*>(&sub_func_ivs_thermal_ship_process),
     "sub_func_ivs_thermal_ship_process"},
    {reinterpret_cast<const void*>(&sub_func_ivs_empty_implementation_process),
     "sub_func_ivs_empty_implementation_process"},
    {reinterpret_cast<const void*>(&sub_func_ivs_md_process), "sub_func_ivs_md_process"},
    {reinterpret_cast<const void*>(&sub_func_ivs_interface_fusion_process),
     "sub_func_ivs_interface_fusion_process"},
    {reinterpret_cast<const void*>(&sub_func_ivs_custom_process), "sub_func_ivs_custom_process"},
    {reinterpret_cast<const void*>(&sub_func_ivs_common_process_V3),
     "sub_func_ivs_common_process_V3"},
    {reinterpret_cast<const void*>(&sub_func_ivs_thermal_ship_process_V3),
     "sub_func_ivs_thermal_ship_process_V3"},
    {reinterpret_cast<const void*>(&sub_func_ivs_empty_implementation_process_V3),
     "sub_func_ivs_empty_implementation_process_V3"},
    {reinterpret_cast<const void*>(&sub_func_ivs_smd_process_V3), "sub_func_ivs_smd_process_V3"},
    {reinterpret_cast<const void*>(&sub_func_ivs_only_md_process_V3),
     "sub_func_ivs_only_md_process_V3"},
    {reinterpret_cast<const void*>(&sub_func_ivs_interface_fusion_process_V3),
     "sub_func_ivs_interface_fusion_process_V3"},
    {reinterpret_cast<const void*>(&sub_func_ivs_custom_process_V3),
     "sub_func_ivs_custom_process_V3"},
};

// Groups what one kind of scene needs: the routine that sets the tuning words, and the per-frame
// routine for the older and for the newer records. Installing them together keeps the three
// consistent.
struct RoutineSet {
    od_set_params_fn params;
    od_process_fn process;
    od_process_v3_fn process_v3;
};

const RoutineSet kEmptySet = {&set_sub_func_ivs_empty_implementation,
                              &sub_func_ivs_empty_implementation_process,
                              &sub_func_ivs_empty_implementation_process_V3};
const RoutineSet kNormalSet = {&set_sub_func_ivs_normal, &sub_func_ivs_common_process,
                               &sub_func_ivs_common_process_V3};

// Stores the set on the handle. The newer routine is kept twice, so the selected one is still
// known if process_v3 is replaced. code is the number that the conversions pass to the fusion as
// sub_func.
void install(zvivs_od_mov_handle_t* h, const RoutineSet& s, int32_t code) {
    h->set_sub_func_params = s.params;
    h->process = s.process;
    h->process_v3 = s.process_v3;
    h->saved_process_v3 = s.process_v3;
    h->sub_func = code;
}

// Logs and returns the error in one expression, which keeps the refusals in the selection below to
// a single line.
int wrong(const char* text) {
    OD_LOGE("%s", text);
    return ZVIVS_MOTION_EPARAM;
}

}  // namespace

// Returns an empty string for an unknown address, never null, so the result can go straight into a
// %s.
const char* od_mov_routine_name(const void* routine) {
    for (const RoutineName& r : kRoutineNames)
        if (r.routine == routine) return r.name;
    return "";
}

int od_mov_set_func_to_handle(zvivs_od_mov_handle_t* h, const zvivs_od_mov_create_prm_t* prm) {
    if (!prm || !prm->scene) return wrong("pParam->scene is NULL! \n ");
    const zvivs_alg_scene_info_t* sc = prm->scene;
    const int32_t func = sc->func;
    // byte_size serves as a check that the caller filled in the structure this code expects; with
    // another size the fields that follow could mean something else.
    if (sc->byte_size != 256 || (func != 8 && func != 11 && func != 20 && func != 21))
        return wrong("pParam->scene->func is error ! \n");
    const int32_t S = sc->scene;
    int32_t I;
    // The handle uses its own numbering: input 1 becomes 0, 2 becomes 2 and 3 becomes 1. The
    // conditions below test the converted value, so I == 1 stands for an input of 3.
    switch (sc->imagelight) {
        case 1:
            I = 0;
            break;
        case 2:
            I = 2;
            break;
        case 3:
            I = 1;
            break;
        default:
            return wrong("image_type is unkown! \n");
    }
    h->scene_type = S;
    h->image_type = I;
    h->func = func;
    h->scene_sub_func = sc->sub_func;
    // The empty set goes in first, so a refusal further down still leaves the handle with callable
    // routines instead of unset pointers.
    install(h, kEmptySet, 0);
    const int32_t sub = sc->sub_func;
    if (func == 8) {
        switch (sub) {
            case 1:
            case 17:
            case 18:
            case 21:
                // Scenes 0 and 7 get the fusion unless the image type is 1: scene 0 with
                // imagelight 2 gives code 1, with imagelight 3 it is refused. Scene 17 is accepted
                // with any image type but only copies the detections.
                if ((S == 0 || S == 7) && I != 1)
                    install(h, kNormalSet, 1);
                else if (S == 17)
                    install(h, kEmptySet, 15);
                else if (S == 0 || S == 7)
                    return wrong("func and scene are normal , but image_type is wrong \n");
                else
                    return wrong("func is normal , but scene type is not normal \n");
                break;
            case 2:
                // The order of the tests matters. Scene 0 with image type 1 gets the thermal
                // routines and scene 17 with that type the ship routines; what is left of scenes 0
                // and 7 falls back to the normal set with code 1. Scene 7 gets it even with image
                // type 1.
                if (S == 0 && I == 1)
                    install(h,
                            {&set_sub_func_ivs_thermal, &sub_func_ivs_interface_fusion_process,
                             &sub_func_ivs_common_process_V3},
                            2);
                else if (S == 17 && I == 1)
                    install(h,
                            {&set_sub_func_ivs_thermal_ship, &sub_func_ivs_thermal_ship_process,
                             &sub_func_ivs_empty_implementation_process_V3},
                            3);
                else if (S == 7 || S == 0)
                    install(h, kNormalSet, 1);
                else if (S == 17)
                    return wrong("func is thermal , scene type or image_type is wrong \n");
                else
                    return wrong("func is thermal , but scene type is wrong \n");
                break;
            case 3:
                install(h, kEmptySet, 4);
                break;
            case 4:
                install(h,
                        {&set_sub_func_ivs_climb, &sub_func_ivs_common_process,
                         &sub_func_ivs_common_process_V3},
                        5);
                break;
            case 5:
                install(h, kEmptySet, 6);
                break;
            case 6:
                install(h, kNormalSet, 7);
                break;
            case 7:
            case 8:
            case 9:
            case 10:
            case 11:
            case 12:
            case 13:
                // These share the plain copy and differ only in the code, one above the
                // sub-function: 7 gives 8 and 13 gives 14.
                install(h, kEmptySet, sub + 1);
                break;
            case 14:
            case 15:
            case 19:
                install(h, kEmptySet, 17);
                break;
            case 20:
                install(h, kEmptySet, 21);
                break;
            default:
                return wrong("IVS sub_func is wrong ! \n");
        }
    } else if (func == 11) {
        // Only the newer per-frame routine is replaced by the tracker. The parameters stay those
        // of the empty set, so no detector of its own is chosen, and the tracker takes its
        // foreground mask from the metadata.
        if (sub == 1)
            install(h, {kEmptySet.params, kEmptySet.process, &sub_func_ivs_smd_process_V3}, 16);
        else if (sub == 2)
            install(h, kEmptySet, 18);
        else
            return wrong("IVS sub_func is wrong ! \n");
    } else if (func == 20) {
        install(h, kNormalSet, 15);
    } else {
        install(h, kEmptySet, 17);
    }
    OD_LOGI("[od_mov] run pMotod->process: %s \n",
            od_mov_routine_name(reinterpret_cast<const void*>(h->process)));
    OD_LOGI("[od_mov] run pMotod->process_v3: %s \n",
            od_mov_routine_name(reinterpret_cast<const void*>(h->process_v3)));
    OD_LOGI("[od_mov] run pMotod->set_sub_func_params: %s \n",
            od_mov_routine_name(reinterpret_cast<const void*>(h->set_sub_func_params)));
    // The limit is set after the selection, so a refused scene leaves it unchanged. Zero or a
    // negative value falls back to 100 with a warning and is not treated as an error.
    h->max_rect_num = prm->max_rect_num;
    if (h->max_rect_num <= 0) {
        OD_LOGW("pParam->max_rect_num is error \n");
        h->max_rect_num = 100;
    }
    return 0;
}

int od_mov_update_sensity(zvivs_od_mov_handle_t* h, zvivs_od_mov_create_prm_t* prm) {
    h->plat_type =
        prm->platform_config ? static_cast<int32_t>(prm->platform_config->platform_type) : 0;
    int32_t s = prm->sensitivity;
    // Brings the value into 0 to 100, so the level computed below lies between 0 and 10. The
    // division cuts off: 75 gives level 7, and only 100 gives level 10.
    if (s < 1) s = 0;
    if (s > 99) s = 100;
    // Sub-function 17 runs at the highest sensitivity whatever the caller asked for. The next line
    // writes the value in use back to the caller's parameters.
    if (prm->scene && prm->scene->sub_func == 17) s = 100;
    prm->sensitivity = s;
    // Cleared before the parameter routine is called, because the routine of the empty set raises
    // it again; the other way round, its mark would be lost.
    h->motion.bg_out_is_invalid = 0;
    h->sensity_level = s / 10;
    // od_mov_set_func_to_handle must have run before, as it installs the routine; without one the
    // call ends with an error. The level is already stored at this point, since the routines pick
    // their row by it.
    const int rc = h->set_sub_func_params ? h->set_sub_func_params(h) : ZVIVS_MOTION_EPARAM;
    if (rc != 0) OD_LOGE("[od_mov] set_sub_func_params failed \n");
    return rc;
}

int od_mov_choose_pack(zvivs_od_mov_handle_t* h, int32_t index) {
    // pack_flag is raised by the thermal parameter routine, so the other sets, which leave it
    // alone, cannot switch packs unless it was raised before. The index is checked against the
    // number of packs prepared.
    if (!h->pack_flag || !h->packs || index < 0 || index >= h->pack_num) return ZVIVS_MOTION_EPARAM;
    // Copies the whole pack over the active motion part, including its detector handle. What the
    // active part held before is not written back to its pack here.
    h->motion = h->packs[index];
    return 0;
}

}  // namespace kvmotion
