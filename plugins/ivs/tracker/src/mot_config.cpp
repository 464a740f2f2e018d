#include <cjson/cJSON.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_json.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {

static const char kTag[] = "ZV_MOT_EnviroCreate";

// The environment's records take blocks of fixed size, so that the size the core announces does
// not move with the record's layout: the record, ten 256-byte region records, the leaving line
// and the ten part codes.
constexpr uint32_t kEnviroBlock = 2304, kRegionBlock = 2560, kLineBlock = 64, kPartCodeBlock = 64;
static_assert(sizeof(mot_enviro_t) <= kEnviroBlock, "environment block");
static_assert(10 * sizeof(mot_region_rec_t) <= kRegionBlock, "region buffer block");
static_assert(sizeof(mot_line_t) <= kLineBlock, "leaving line block");
static_assert(10 * sizeof(int32_t) <= kPartCodeBlock, "part code block");

static int32_t clampDet(uint32_t v) {
    int64_t x = v > 0x7fffffffu ? 0x7fffffff : static_cast<int64_t>(v);
    return mot_clamp(static_cast<int32_t>(x), 5, 600);
}

uint32_t ZV_MOT_EnviroCalcMem(const zvivs_alg_mot_create_t* prm) {
    int32_t n = clampDet(prm ? prm->max_det_obj_num : 0);
    return kEnviroBlock + kRegionBlock + kLineBlock + kPartCodeBlock + align64(uint64_t(n) * 4) +
           64;
}

int32_t mot_sensity_value(int32_t s, bool warn) {
    if (s == 0) return 60;
    if (s >= 1 && s <= 9) {
        if (warn)
            MOT_LOGW("[MOT Enviro Create] Sensity: %d Maybe Incorrect, Do You Mean %d?\n", s,
                     s * 10);
        return 60;
    }
    return s;
}

static void setDefaults(mot_enviro_t* e) {
    e->alg_type = 1;
    e->alg_sub_type = 7;
    e->enable_relation = 1;
    e->enable_fuse = 1;
    e->enable_rel_output = 0;
    e->max_parts_num = 5;
    e->enable_zvop_matrix = 0;
    e->max_bodyparts_filtermode_num = 10;
    e->active_trk_method = 0;
    e->max_sot_num = 20;
    e->active_sot_cnt = 0;
    e->max_sot_frame_num = 12;
    e->system_running_mode = 0;
    e->output_mode = 0;
    e->suppress_static_obj = 0;
    e->unnamed80 = 80;
    e->assocaition_frame_num = 3;
    e->assocaition_frame_lost_num = 24;
    e->lost_recover_time_num = 36;
    e->enable_pr_reg_match = 1;
    e->prRegMatchNumThs = 2;
    const float thr[13] = {0.8f, 0.8f, 0.64f, 0.64f, 0.64f, 0.3f, 0.1f,
                           0.7f, 0.7f, 0.8f,  0.56f, 0.4f,  0.56f};
    std::memcpy(e->assoc_thr, thr, sizeof(thr));
    e->unnamed_0008 = 0.008f;
    e->expand_nonvehicle_scale = 2.0f;
    e->proper_candidate_ratio = -1.0f;
    e->init_log_level = 2;
    e->merged_serial_frame = 3;
    e->merged_failed_frame = 3;
    e->func_pretty_box = 1;
    e->mot_init_targets_id = 1;
    e->mot_max_targets_id = 99999;
    e->enable_gene_overlap_dep = 1;
    e->is_use_od_metadata = 1;
}

static void readFile(mot_enviro_t* e, const cJSON* c) {
    int32_t v;
    uint8_t b;
    float f;
    if (mot_json_int(c, "AlgorithomType", &v))
        e->alg_type = static_cast<int16_t>(mot_clamp(v, 0, 6));
    if (mot_json_int(c, "AlgorithmSubType", &v)) e->alg_sub_type = v;
    if (mot_json_int(c, "MaxODObjNum", &v))
        e->max_det_obj_num = static_cast<int16_t>(mot_clamp(v, 5, 600));
    if (mot_json_int(c, "MaxMOTNum", &v))
        e->max_trk_obj_num = static_cast<int16_t>(mot_clamp(v, 5, 600));
    if (mot_json_int(c, "MaxTrajectoryLength", &v))
        e->max_trajectory_num = static_cast<int16_t>(mot_clamp(v, 100, 100));
    if (mot_json_switch(c, "EnableZvopMatrix", &b)) e->enable_zvop_matrix = b;
    if (mot_json_int(c, "MaxLostFrmNum", &v))
        e->assocaition_frame_lost_num = static_cast<int16_t>(mot_clamp(v, 0, 100));
    if (mot_json_int(c, "RunningMode", &v))
        e->system_running_mode = static_cast<uint8_t>(mot_clamp(v, 0, 5));
    if (mot_json_int(c, "AssocaitionFrameNum", &v))
        e->assocaition_frame_num = static_cast<int16_t>(mot_clamp(v, 1, 3));
    if (mot_json_item(c, "SotMethod")) e->active_trk_method = 0;
    if (mot_json_int(c, "MaxSotObjNum", &v))
        e->max_sot_num = static_cast<int16_t>(mot_clamp(v, 5, 600));
    if (mot_json_int(c, "MaxSotFrmNum", &v))
        e->max_sot_frame_num = static_cast<int16_t>(mot_clamp(v, 0, 20));
    mot_json_switch(c, "EnableSOT", &e->enable_sot);
    mot_json_switch(c, "ClearSOTPlateInLPRZone", &e->clear_sotplate_in_lprzone);
    mot_json_switch(c, "EnableReid", &e->enable_reid);
    mot_json_switch(c, "EnableLoadDetReid", &e->enable_load_det_reid);
    mot_json_switch(c, "EnablePrettyBox", &e->func_pretty_box);
    mot_json_switch(c, "EnableEstimatedBox", &e->switch_show_estimated_obj_func);
    mot_json_switch(c, "BlockStaticitem", &e->suppress_static_obj);
    mot_json_switch(c, "EnableRelation", &e->enable_relation);
    if (mot_json_switch(c, "EnableFuse", &b)) e->enable_fuse = b;
    if (mot_json_int(c, "max_parts_num", &v))
        e->max_parts_num = static_cast<uint8_t>(mot_clamp(v, 5, 10));
    mot_json_switch(c, "EnableMD", &e->enable_md);
    mot_json_switch(c, "OutputBbox3D", &e->enable_projection);
    if (mot_json_int(c, "OutPutMode", &v))
        e->output_mode = static_cast<uint8_t>(mot_clamp(v, 0, 2));
    mot_json_switch(c, "IsWithUmbrella", &e->is_with_umbrella);
    mot_json_switch(c, "OutputUniqueId", &e->output_unique_id);
    mot_json_switch(c, "HighGenerationRate", &e->high_generation_rate);
    if (mot_json_int(c, "LogLevel", &v)) e->init_log_level = static_cast<int8_t>(v);
    if (mot_json_int(c, "MatchThresholdLevel", &v))
        e->match_threshold_level = static_cast<int16_t>(mot_clamp(v, 0, 10));
    mot_json_switch(c, "DisableOverlapFlag", &e->disable_overlap_flag);
    mot_json_switch(c, "EnableNonzeroSubCar", &e->enable_nonzero_subcar);
    mot_json_switch(c, "IsSepPedNMN", &e->is_Sep_PedNMV);
    mot_json_switch(c, "IsUseODMetadata", &e->is_use_od_metadata);
    mot_json_switch(c, "IsFilterUnkownPlate", &e->is_filter_unkown_plate);
    mot_json_switch(c, "EnableLeaveLineDelete", &e->enable_leaveline_delete);
    mot_json_switch(c, "EnableInvertBodyScene", &e->enable_invert_body_scene);
    mot_json_switch(c, "IsPriorPlateWithInfos", &e->is_prior_plate_withinfos);
    mot_json_switch(c, "EnablePlateAsscNoLimits", &e->enable_plateassc_nolimits);
    mot_json_switch(c, "OptKalmanTimeConsum", &e->opt_kalman_time_consum);
    mot_json_switch(c, "EnableExtendStaticLossFrame", &e->enable_extend_static_lossframe);
    mot_json_switch(c, "FictionBodyfromPlate", &e->is_fiction_carbody);
    if (mot_json_int(c, "Wayof_BodyTrack_SubType", &v)) e->wayof_bodytrack_subtype = v;
    if (mot_json_int(c, "Wayof_Merge_CMVProcess", &v))
        e->wayof_merge_cmvprocess = static_cast<int16_t>(v);
    if (mot_json_int(c, "Wayof_Merge_CMVSectype", &v))
        e->wayof_match_cmvsectype = static_cast<int16_t>(v);
    if (mot_json_int(c, "EnableImageResize", &v)) e->switch_image_resize = static_cast<uint32_t>(v);
    if (mot_json_int(c, "EnablePrevImage", &v)) e->switch_sot_prev_img = static_cast<uint32_t>(v);
    if (mot_json_float(c, "ExpandNonMotorScale", &f))
        e->expand_nonvehicle_scale = f <= 0.0f ? 0.0f : (f >= 2.5f ? 2.5f : f);
    if (mot_json_float(c, "ProperCandidateRatio", &f))
        e->proper_candidate_ratio = f <= 1.0f ? 1.0f : (f > 2.5f ? 2.5f : f);
    mot_json_switch(c, "EnableprRegMatch", &e->enable_pr_reg_match);
    if (mot_json_int(c, "prRegMatchNumThs", &v)) e->prRegMatchNumThs = static_cast<int16_t>(v);
    const cJSON* arr = mot_json_item(c, "BodyPartsGeneFilterMode");
    if (arr && cJSON_IsArray(arr)) {
        uint8_t n = 0;
        for (const cJSON* it = arr->child; it && n < 10; it = it->next) {
            if (!cJSON_IsNumber(it)) continue;
            int32_t code;
            double dv = it->valuedouble;
            code = dv >= 2147483647.0
                       ? 2147483647
                       : (dv <= -2147483648.0 ? -2147483647 - 1 : static_cast<int32_t>(dv));
            e->bodyparts_filtermode[n++] = code;
        }
        e->max_bodyparts_filtermode_num = n;
    }
    if (mot_json_switch(c, "EnableSkipFramePr", &b)) e->switch_pr_skip_frame = b;
    if (mot_json_int(c, "PrSkipFrameNum", &v)) e->pr_skip_frame_num = static_cast<uint32_t>(v);
    if (mot_json_switch(c, "EnableOuputInitObj", &b)) e->enable_output_init_obj = b;
    mot_json_switch(c, "EnableOutputRelation", &e->enable_rel_output);
    if (mot_json_switch(c, "EnableGeneOverlapDep", &b)) e->enable_gene_overlap_dep = b;
    if (mot_json_switch(c, "EnableExpandNmvRect", &b)) e->enable_expand_nmv_rect = b;
    mot_json_switch(c, "EnableIDsCheck", &e->enable_ids_check);
    mot_json_switch(c, "EnableAbnTrajCheck", &e->switch_abntraj_func);
}

static void paserJsonConfig(mot_enviro_t* e) {
    mot_json_doc_t doc;
    int32_t read_ret = 0;
    int32_t rc = mot_json_open(e->cfg_path, &doc, &read_ret);
    if (rc != 0) {
        if (read_ret != 0) {
            MOT_LOGE("[Paser_JSONConfig] Failed to load json file ret=%d, ptr=[%s]\n", read_ret,
                     e->cfg_path);
        } else {
            MOT_LOGE("[Paser_JSONConfig] Get Json Ptr error: [%s] \n", e->cfg_path);
        }
        return;
    }
    if (doc.common) readFile(e, doc.common);
    mot_json_close(&doc);
    MOT_LOGW("[Paser_JSONConfig] Load json config file success: [%s] \n", e->cfg_path);
}

// A decimal number in the variable, within [lo, hi]; anything else leaves it unread.
static bool envNumber(const char* name, long lo, long hi, long* out) {
    const char* s = std::getenv(name);
    if (!s || !*s) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

static void itsPreset(mot_enviro_t* e) {
    const auto* hdr = reinterpret_cast<const zvivs_pic_v2_t*>(e->image_hdr);
    mot_its_cfg_t& its = e->its;
    its.word360 = 360;
    its.src_width = hdr->width;
    its.src_height = hdr->height;
    its.src_stride = hdr->stride;
    if (e->switch_image_resize) {
        its.x_resize_factor = its.y_resize_factor = 4.0f;
        its.scaled_width = its.src_width / 4;
        its.scaled_height = its.src_height / 4;
        its.scaled_stride = (its.scaled_width + 31) & ~31;
    } else {
        its.x_resize_factor = its.y_resize_factor = 1.0f;
        its.scaled_width = its.src_width;
        its.scaled_height = its.src_height;
        its.scaled_stride = its.src_width;
    }
    MOT_LOGW(
        "[MOT ITS Config] image: (width: %d height: %d stride: %d) resize: (x: %.3f y: %.3f) "
        "scaled: (width: %d "
        "height: %d stride: %d)\n",
        its.src_width, its.src_height, its.src_stride, its.x_resize_factor, its.y_resize_factor,
        its.scaled_width, its.scaled_height, its.scaled_stride);
}

mot_enviro_t* ZV_MOT_EnviroCreate(const zvivs_alg_mot_create_t* prm, int32_t print) {
    if (!prm || !prm->mem_cfg.heap_addr || prm->mem_cfg.heap_size == 0) {
        MOT_LOGE("[MOT Enviro Create] Invalid input memory param. heap_addr: [%p] heap_size %d \n",
                 prm ? prm->mem_cfg.heap_addr : nullptr,
                 prm ? static_cast<int>(prm->mem_cfg.heap_size) : 0);
        return nullptr;
    }
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, prm->mem_cfg.heap_addr, prm->mem_cfg.heap_size);
    auto* e = static_cast<mot_enviro_t*>(MOT_ALLOC(&pool, kEnviroBlock, kTag));
    if (!e) return nullptr;
    std::memset(e, 0, sizeof(*e));
    e->region_cfg.regions = static_cast<mot_region_rec_t*>(MOT_ALLOC(&pool, kRegionBlock, kTag));
    if (!e->region_cfg.regions) return nullptr;
    e->leaving_line_coef = static_cast<mot_line_t*>(MOT_ALLOC(&pool, kLineBlock, kTag));
    if (!e->leaving_line_coef) {
        MOT_LOGW("uninit_line is NULL\n");
    } else {
        *e->leaving_line_coef = mot_line_t{0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0};
    }
    e->bodyparts_filtermode = static_cast<int32_t*>(MOT_ALLOC(&pool, kPartCodeBlock, kTag));
    if (!e->bodyparts_filtermode) return nullptr;
    if (prm->scene_info) std::memcpy(&e->scene_info, prm->scene_info, sizeof(e->scene_info));
    e->sensity = mot_sensity_value(static_cast<int32_t>(prm->sensity), true);
    if (prm->cfg_path) std::snprintf(e->cfg_path, sizeof(e->cfg_path), "%s", prm->cfg_path);
    if (prm->model_path) std::snprintf(e->model_path, sizeof(e->model_path), "%s", prm->model_path);
    setDefaults(e);
    e->max_det_obj_num = 100;
    e->max_trk_obj_num = 100;
    e->max_trajectory_num = 100;
    if (e->cfg_path[0]) {
        paserJsonConfig(e);
    } else {
        // An empty path would name "/mot_init_config.json": not looked for, the defaults stay.
        MOT_LOGE("[Paser_JSONConfig] Failed to load json file ret=%d, ptr=[%s]\n",
                 MOT_RET_CONFIG_FILE_ERROR, e->cfg_path);
    }
    long v;
    if (envNumber("BALG_MOT_LOG_LEVEL", 0, 6, &v))
        alg_log_set_level(MOT_LOG_MODULE, static_cast<int32_t>(v));
    if (envNumber("BALG_MOT_TIME_SWITCH", 0, 1, &v)) e->env_time_switch = static_cast<uint8_t>(v);
    e->max_det_obj_num = static_cast<int16_t>(clampDet(prm->max_det_obj_num));
    e->max_trk_obj_num = static_cast<int16_t>(clampDet(prm->max_trk_obj_num));
    e->max_trajectory_num = static_cast<int16_t>(
        mot_clamp(static_cast<int32_t>(prm->max_trajectory_num & 0x7fffffff), 100, 100));
    e->max_reid_num = e->max_trk_obj_num;
    e->max_ids_check_num = e->max_trk_obj_num;
    e->mot_init_targets_id = 1;
    e->mot_max_targets_id = 99999;
    e->det_index = static_cast<int32_t*>(MOT_ALLOC(&pool, uint64_t(e->max_det_obj_num) * 4, kTag));
    if (!e->det_index) return nullptr;
    e->env_pool = pool;
    if (prm->alg_type != 0) e->alg_type = static_cast<int16_t>(prm->alg_type);
    e->create_ext = prm->create_ext;
    if (prm->create_ext) {
        const mot_create_ext_t* ext = prm->create_ext;
        e->system_running_mode = static_cast<uint8_t>(ext->running_mode);
        if (ext->id_range && ext->id_range->enable) {
            const mot_id_range_t* r = ext->id_range;
            if (!(1 <= r->min && r->min < r->max)) {
                MOT_LOGE(
                    "[MOT Enviro Create] MOT ID range [%d, %d] set error, please set id range of "
                    "[1, int32]\n",
                    r->min, r->max);
                return nullptr;
            }
            MOT_LOGW("[[MOT Enviro Create]] MOT ID range set to [%d, %d]\n", r->min, r->max);
            e->mot_init_targets_id = r->min;
            e->mot_max_targets_id = r->max;
        }
        if (ext->enable_rel_output) e->enable_rel_output = 1;
        if (ext->model_key) std::snprintf(e->model_key, sizeof(e->model_key), "%s", ext->model_key);
    } else {
        e->system_running_mode = 0;
    }
    if (prm->suppress_static_obj) e->suppress_static_obj = 1;
    if (prm->image_info) {
        std::memcpy(e->image_hdr, prm->image_info, sizeof(e->image_hdr));
        const auto* hdr = reinterpret_cast<const zvivs_pic_v2_t*>(e->image_hdr);
        e->image_info_init = (hdr->width > 49 && hdr->height > 49) ? 1 : 0;
        e->alg_fps = hdr->fps;
        e->image_width =
            static_cast<int16_t>(hdr->width > 32767 ? 32767 : (hdr->width < 0 ? 0 : hdr->width));
        e->image_height =
            static_cast<int16_t>(hdr->height > 32767 ? 32767 : (hdr->height < 0 ? 0 : hdr->height));
    }
    if (e->alg_fps >= 101 && e->alg_fps <= 599) {
        e->assocaition_frame_lost_num =
            static_cast<int16_t>(e->assocaition_frame_lost_num * e->alg_fps / 1200);
        MOT_LOGW("[MOT Enviro Create] alg_fps < 600, set aflm:%d\n", e->assocaition_frame_lost_num);
    } else if (e->alg_fps >= 1 && e->alg_fps <= 99) {
        MOT_LOGW("[MOT Enviro Create] alg_fps set %d must * 100 \n", e->alg_fps);
        if (e->alg_fps <= 5) {
            e->assocaition_frame_lost_num =
                static_cast<int16_t>(e->assocaition_frame_lost_num * e->alg_fps / 12);
            MOT_LOGW("[MOT Enviro Create] alg_fps < 6, set aflm:%d\n",
                     e->assocaition_frame_lost_num);
        }
    }
    if (prm->platform) {
        std::memcpy(e->platform_cfg, prm->platform, sizeof(e->platform_cfg));
        e->has_platform = 1;
    }
    if (!e->enable_relation) e->max_parts_num = 1;
    if (e->system_running_mode == 4) e->conf_split_thr = 0.0f;
    const int32_t a = e->alg_type, s = e->alg_sub_type;
    if (a == 3 && s == 6) {
        e->assocaition_frame_num = 2;
        e->switch_abntraj_func = 0;
        e->enable_output_init_obj = 1;
        itsPreset(e);
        e->sot_max_lost_frame_num = 4;
    } else if (a == 1 && s == 6) {
        e->enable_pr_reg_match = 0;
        e->enable_sot = 0;
    } else if (a == 2 && s == 8) {
        e->assocaition_frame_num = 2;
        e->enable_pr_reg_match = 0;
        e->switch_abntraj_func = 0;
    } else if (s == 4) {
        e->enable_pr_reg_match = 0;
        e->switch_abntraj_func = 0;
    } else if (s == 5) {
        e->enable_pr_reg_match = 0;
        e->wayof_match_cmvsectype2 = 4098;
    } else if (s == 11) {
        if (e->match_threshold_level >= 1 && e->match_threshold_level <= 10) {
            float k = (10 - e->match_threshold_level) * 0.1f;
            e->local_thr *= k;
            e->global_thr *= k;
            MOT_LOGW(
                "Match Threshold have been changed, local_thr: %.4f global_thr: %.4f level: %d.\n",
                e->local_thr, e->global_thr, e->match_threshold_level);
        }
        e->enable_pr_reg_match = 0;
    } else if (s == 14) {
        e->enable_pr_reg_match = 0;
        e->disable_overlap_flag = 1;
    } else {
        e->enable_pr_reg_match = 0;
    }
    if (print) ZV_MOT_EnviroPrint(e);
    return e;
}

void ZV_MOT_EnviroRelease(mot_enviro_t* e) {
    if (!e) return;
    if (e->region_cfg.regions) std::memset(e->region_cfg.regions, 0, 10 * sizeof(mot_region_rec_t));
    if (e->leaving_line_coef) std::memset(e->leaving_line_coef, 0, sizeof(mot_line_t));
    if (e->bodyparts_filtermode) std::memset(e->bodyparts_filtermode, 0, 10 * sizeof(int32_t));
    if (e->det_index) std::memset(e->det_index, 0, uint64_t(e->max_det_obj_num) * 4);
    std::memset(e, 0, sizeof(*e));
}

#define ENV_I(name) MOT_LOGW(" " #name ": %d \n", static_cast<int>(e->name))
#define ENV_I_NOSP(name) MOT_LOGW(" " #name ": %d\n", static_cast<int>(e->name))

void ZV_MOT_EnviroPrint(const mot_enviro_t* e) {
    if (!MOT_LOG_ON(2)) return;
    MOT_LOGW("---------------------------------MOT Envs Create------------------------------- \n");
    ENV_I(init_log_level);
    ENV_I(alg_type);
    ENV_I(alg_sub_type);
    MOT_LOGW(" scene_info: %d - %d \n", e->scene_info.scene, e->scene_info.subscene);
    ENV_I(id_count);
    ENV_I(sensity);
    ENV_I_NOSP(image_info_init);
    ENV_I(alg_fps);
    ENV_I(image_width);
    ENV_I(image_height);
    ENV_I(max_det_obj_num);
    ENV_I(max_trk_obj_num);
    ENV_I(max_trajectory_num);
    ENV_I(max_parts_num);
    ENV_I(max_bodyparts_filtermode_num);
    MOT_LOGW(" cfg_path: %s \n", e->cfg_path);
    MOT_LOGW(" model_path: %s \n", e->model_path);
    ENV_I(enable_relation);
    ENV_I(enable_fuse);
    MOT_LOGW(" enable_rel output: %d \n", e->enable_rel_output);
    MOT_LOGW(" enable_zvop matrix: %d \n", static_cast<int>(e->enable_zvop_matrix));
    ENV_I(enable_sot);
    ENV_I(enable_md);
    ENV_I_NOSP(clear_sotplate_in_lprzone);
    ENV_I(active_trk_method);
    ENV_I_NOSP(active_sot_cnt);
    ENV_I(max_sot_num);
    ENV_I(max_sot_frame_num);
    ENV_I(system_running_mode);
    ENV_I(output_mode);
    ENV_I(suppress_static_obj);
    ENV_I(lost_recover_time_num);
    ENV_I(assocaition_frame_num);
    ENV_I(assocaition_frame_lost_num);
    ENV_I(max_reid_num);
    ENV_I(enable_reid);
    ENV_I(enable_load_det_reid);
    MOT_LOGW(" json_version: %s \n", e->json_version);
    ENV_I(is_with_umbrella);
    ENV_I(output_unique_id);
    ENV_I(high_generation_rate);
    MOT_LOGW(" expand_nonvehicle_scale: %.2f \n", e->expand_nonvehicle_scale);
    ENV_I(use_feature_correspondence);
    ENV_I(merged_serial_frame);
    ENV_I(merged_failed_frame);
    ENV_I(func_pretty_box);
    ENV_I(enable_projection);
    ENV_I(switch_cyclist_human_func);
    ENV_I(switch_multi_plates_fused);
    ENV_I(switch_abntraj_func);
    ENV_I(switch_longterm_static_func);
    ENV_I(switch_show_estimated_obj_func);
    ENV_I(premit_adjust_root);
    ENV_I(switch_image_resize);
    ENV_I(switch_sot_prev_img);
    ENV_I(sot_max_lost_frame_num);
    ENV_I(switch_pr_skip_frame);
    ENV_I(pr_skip_frame_num);
    ENV_I(enable_output_init_obj);
    ENV_I(mot_init_targets_id);
    ENV_I(mot_max_targets_id);
    ENV_I(enable_gene_overlap_dep);
    ENV_I(enable_expand_nmv_rect);
    ENV_I(enable_ids_check);
    ENV_I(max_ids_check_num);
    ENV_I(enable_pr_reg_match);
    ENV_I(prRegMatchNumThs);
    ENV_I_NOSP(disable_overlap_flag);
    ENV_I(enable_nonzero_subcar);
    ENV_I(enable_leaveline_delete);
    ENV_I(enable_invert_body_scene);
    ENV_I(enable_extend_static_lossframe);
    ENV_I(enable_plateassc_nolimits);
    ENV_I(opt_kalman_time_consum);
    ENV_I(wayof_merge_cmvprocess);
    ENV_I(wayof_match_cmvsectype);
    ENV_I(wayof_bodytrack_subtype);
    ENV_I(is_Sep_PedNMV);
    ENV_I(is_fiction_carbody);
    ENV_I(is_use_od_metadata);
    ENV_I(match_threshold_level);
    ENV_I(is_filter_unkown_plate);
    ENV_I(is_prior_plate_withinfos);
    const mot_create_ext_t* ext = e->create_ext;
    if (ext) {
        MOT_LOGW(
            "[MOT Create_Ext]running_mode: %d kf_param: %p, id_range: %p specific_type_trk_num: "
            "%p\n",
            static_cast<int>(ext->running_mode), static_cast<void*>(ext->kf_param),
            static_cast<void*>(ext->id_range), static_cast<void*>(ext->specific_type_trk_num));
        if (ext->id_range)
            MOT_LOGW("[MOT Create_Ext Id_Range]enable: %d value:(min: %d max: %d)\n",
                     static_cast<int>(ext->id_range->enable), ext->id_range->min,
                     ext->id_range->max);
        if (ext->kf_param) {
            const mot_kf_param_t* k = ext->kf_param;
            MOT_LOGW(
                "[MOT Create_Ext Kf_Param]enable: %d obj_type_num: %d obj_type_params: %p "
                "multi_regions_filter: "
                "%p size_filter: %p\n",
                static_cast<int>(k->enable), static_cast<int>(k->obj_type_num),
                static_cast<void*>(k->obj_type_params), static_cast<void*>(k->multi_regions_filter),
                static_cast<void*>(k->size_filter));
            for (uint32_t i = 0; k->obj_type_params && i < k->obj_type_num && i < 64; ++i) {
                const mot_kf_obj_type_param_t& p = k->obj_type_params[i];
                MOT_LOGW(
                    "[MOT Create_Ext Kf_Param]obj_id: %d max_kf_num: %d which_obj_type: %d "
                    "obj_type: %d "
                    "sub_type: %d qa_score_th: %d\n",
                    p.obj_id, p.max_kf_num, p.which_obj_type, p.obj_type, p.sub_type,
                    p.qa_score_th);
            }
        }
        if (ext->specific_type_trk_num && ext->specific_type_trk_num->entries)
            for (int32_t i = 0; i < ext->specific_type_trk_num->num && i < 64; ++i) {
                const mot_specific_type_entry_t& s = ext->specific_type_trk_num->entries[i];
                MOT_LOGW("[MOT Create_Ext Specific_Type]obj_type: %d sub_type: %d obj_num: %d\n",
                         s.obj_type, s.sub_type, s.obj_num);
            }
    }
    MOT_LOGW("----------------------------------- END --------------------------------------- \n");
}

}  // namespace zvmot
