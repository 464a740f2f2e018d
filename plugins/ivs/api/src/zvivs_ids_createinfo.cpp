// Create information: one builder per algorithm id, from the channel's platform configuration, the
// handle's configuration and its create record; and the solution-type and multi-image rules the
// builders share.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

// The platform configuration of an algorithm: the channel's, with the algorithm's own settings.
void platformOf(zvivs_ids_obj_t* obj, const zvivs_platform_config_t* src,
                zvivs_platform_config_t* dst, uint32_t algId) {
    *dst = *src;
    ZVIVS_IDS_SetAlgPlatformConfig(dst, obj, algId);
}

// Pictures per channel: 16, or the stage depth plus the extra queue length.
int32_t picNum(const zvivs_ids_obj_t* obj, uint32_t algId, bool divide) {
    int32_t num = 16;
    ZVIVS_IDS_GetMaxPicNumByAlgID(obj, algId, &num);
    int32_t chn = obj->chn_nr > 0 ? obj->chn_nr : 1;
    if (divide && chn < num) num = (num + chn - 1) / chn;
    return num;
}

int32_t limitOf(const zvivs_ids_obj_t* obj, uint32_t type) {
    int32_t v = 0;
    for (int32_t i = 0; i < obj->max_obj_nr; ++i)
        if (obj->max_obj[i].obj_type == type) v = obj->max_obj[i].max_num;
    return v;
}

int32_t sourceWord(const zvivs_ids_obj_t* obj) {
    return obj->caps.source_mode == 1 ? 4 : 8;
}

int32_t int32At(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The fields the plate recogniser and detector share.
template <typename R>
void plateInfo(zvivs_ids_obj_t* obj, R* r, const zvivs_platform_config_t* platform,
               const zvivs_ids_cfg_vpr_t& v, uint32_t algId) {
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, algId);
    r->max_obj_num = obj->max_obj_num;
    r->alg_mode = v.alg_mode;
    r->country_code = v.country_code;
    r->area_code = v.area_code;
    r->scene_type = v.scene_type;
    r->batch_size = r->platform.batch_size;
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_LightToImageType(int8_t light, int8_t lens) {
    if (light == 1 && lens == 1) return 3;
    if (light == 2 && lens == 0) return 2;
    if (light == 3 && lens == 0) return 1;
    return 0;
}

void ZVIVS_IDS_ParseSolutionType(zvivs_ids_obj_t* obj, uint32_t* use, uint32_t* func,
                                 uint32_t* subfunc) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    *use = (uint32_t)c.use_alg_scene;
    if (*use == 0) {
        *func = *subfunc = 0;
        return;
    }
    uint32_t sub = obj->caps.sub_solu_type;
    *func = (uint32_t)c.alg_scene_func;
    *subfunc = (uint32_t)c.alg_scene_sub_func;
    if (sub < 1) return;
    switch (sub & 0xF000) {
        case 0x1000:
            ZVIVS_IDS_WARN("TbaCreate use caps alg scene!\n");
            *func = 8;
            *subfunc = sub & 0xFFF;
            break;
        case 0x3000:
            *func = 11, *subfunc = sub & 0xFFF;
            break;
        case 0x4000:
            *func = 3, *subfunc = sub & 0xFFF;
            break;
        case 0xA000:
            *func = 26, *subfunc = sub & 0xFFF;
            break;
        default:
            break;
    }
}

void ZVIVS_IDS_ModifyMultiImageType(zvivs_ids_obj_t* obj, uint32_t* mask) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    if (*mask == 0 || (*mask & (*mask - 1)) == 0) {
        ZVIVS_IDS_WARN("single imageType(%d), don not need to modify!\n", (int)*mask);
        return;
    }
    if (c.alg_scene_func == 8 && (c.alg_scene_sub_func == 2 || c.alg_scene_sub_func == 16)) {
        ZVIVS_IDS_WARN("func:%d sub_func:%d not support modify multiImageType(%d), return!\n",
                       c.alg_scene_func, c.alg_scene_sub_func, (int)*mask);
        return;
    }
    if (c.alg_scene_func == 8 || c.alg_scene_func == 20 || c.alg_scene_func == 21) {
        ZVIVS_IDS_WARN("func:%d sub_func:%d, multiImageType(%d) modify to 0\n", c.alg_scene_func,
                       c.alg_scene_sub_func, (int)*mask);
        *mask = 0;
    }
}

int32_t ZVIVS_IDS_ConvertSourceMode(int32_t sourceMode, int32_t* out) {
    *out = sourceMode == 1 ? 2 : sourceMode == 2 ? 1 : 0;
    return 0;
}

int32_t ZVIVS_IDS_SetOdCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_od_create_t* r,
                                  const zvivs_platform_config_t* platform, int32_t sw) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_OD);
    r->scene_type = r->scene_type2 = c.alg_scene;
    r->sub_scene = c.alg_sub_scene;
    r->image_type = c.alg_image_type;
    r->sensitivity = c.alg_sensitivity;
    r->scene_func = c.alg_scene_func;
    r->scene_subfunc = c.alg_scene_sub_func;
    r->word1 = 1;
    r->model_path = r->model_path2 = c.od.model_path;
    r->min_width = c.od.obj_minwidht;
    r->min_height = c.od.obj_minheight;
    r->alg_type_valid = c.od.alg_type_valid;
    r->func_type = c.od.func_type;
    r->alg_type = c.od.alg_type;
    r->use_feat = c.od.use_feat;
    r->conf_threshold = c.od.obj_confThreshold;
    r->fd_fill_in_od = c.od.alg_fd_fill_in_od;
    r->batch_size = obj->caps.batch_size;
    r->source_word = sourceWord(obj);
    r->sw = sw;
    r->max_obj_num = limitOf(obj, 0);
    r->max_face_num = limitOf(obj, 6);
    r->max_body_num = limitOf(obj, 1);
    ZVIVS_IDS_WARN("maxObjNum:%d\n", r->max_obj_num);
    ZVIVS_IDS_WARN("maxFaceNum:%d\n", r->max_face_num);
    ZVIVS_IDS_WARN("maxBodyNum:%d\n", r->max_body_num);
    if (r->max_obj_num < 1) r->max_obj_num = 100;
    if (r->max_face_num < 1) r->max_face_num = 32;
    if (r->max_body_num < 1) r->max_body_num = 100;
    r->pic_num = picNum(obj, ZVIVS_VDS_ALGID_OD, true);
    return 0;
}

int32_t ZVIVS_IDS_SetOdTextCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_od_create_t* r,
                                      const zvivs_platform_config_t* platform, int32_t sw) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_OD_TEXT);
    r->scene_type = c.alg_scene;
    r->image_type = c.alg_image_type;
    r->sensitivity = c.alg_sensitivity;
    r->model_path = r->model_path2 = c.od_text.model_path;
    r->min_width = c.od_text.obj_minwidht;
    r->min_height = c.od_text.obj_minheight;
    r->alg_type_valid = c.od_text.alg_type_valid;
    r->alg_type = c.od_text.alg_type;
    r->conf_threshold = c.od_text.obj_confThreshold;
    r->batch_size = obj->caps.batch_size;
    r->max_obj_num = obj->max_obj_num;
    r->sw = sw;
    r->pic_num = picNum(obj, ZVIVS_VDS_ALGID_OD_TEXT, true);
    return 0;
}

int32_t ZVIVS_IDS_SetOdIvsCnnCreateInfo(zvivs_ids_obj_t* obj, zvivs_od_ivs_cnn_create_t* r,
                                        const zvivs_platform_config_t* platform, int32_t) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_OD_IVS_CNN);
    r->multi_image_type = (uint32_t)c.multi_image_type;
    r->image_type = c.alg_image_type;
    r->scene_type = c.alg_scene;
    r->model_path = c.od_ivs_cnn.model_path;
    r->sensitivity = c.alg_sensitivity;
    r->channel_batch = obj->caps.batch_size;
    r->pic_num = picNum(obj, ZVIVS_VDS_ALGID_OD_IVS_CNN, true);
    r->max_det_num = obj->max_obj_num;
    r->min_width = c.od_ivs_cnn.obj_minwidht;
    r->min_height = c.od_ivs_cnn.obj_minheight;
    r->conf_threshold = 0;
    r->keep_filtered = c.od_ivs_cnn.saveOutRegionObj != -1 ? c.od_ivs_cnn.saveOutRegionObj : 1;
    uint32_t use, func, sub;
    ZVIVS_IDS_ParseSolutionType(obj, &use, &func, &sub);
    r->use_scene = (int32_t)use;
    r->scene_func = (int32_t)func;
    r->scene_subfunc = (int32_t)sub;
    r->skip_frames = 0;
    r->sub_scene = c.alg_sub_scene;
    int32_t chn = obj->chn_nr > 0 ? obj->chn_nr : 1;
    r->cams_per_channel = (obj->caps.max_channel_nr + chn - 1) / chn;
    r->instance_seg = c.od_ivs_cnn.output_instanceSegInfo;
    r->frame_rule = c.od_ivs_cnn.is_update_rule;
    ZVIVS_IDS_ConvertSourceMode(obj->caps.source_mode, &r->frame_rule_source);
    return 0;
}

int32_t ZVIVS_IDS_SetOtCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_ot_create_t* r,
                                  const uint8_t* camera, const zvivs_platform_config_t* platform) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_OT);
    r->flag = 1;
    if (camera) {
        memcpy(r->camera36, camera, sizeof(r->camera36));
        memcpy(r->camera, camera, sizeof(r->camera));
    }
    r->max_obj[0] = r->max_obj[1] = obj->max_obj_num;
    r->max_obj[2] = 0;
    ZVIVS_IDS_WARN("ot maxObjNum:%d\n", obj->max_obj_num);
    r->word1 = 1;
    r->word4 = 4;
    r->model_path = c.ot.model_path;
    r->scene = c.alg_scene;
    r->max_active = c.ot.max_active_trk_obj_num;
    r->suppress_static = c.ot.suppress_static_obj;
    if (camera && obj->ext) memcpy(&r->suppress_static, obj->ext + 400, 4);
    r->pic_num = picNum(obj, ZVIVS_VDS_ALGID_OT, false);
    return 0;
}

int32_t ZVIVS_IDS_SetOtIvsCnnCreateInfo(zvivs_ids_obj_t* obj, zvivs_ot_ivs_cnn_create_t* r,
                                        const uint8_t* camera,
                                        const zvivs_platform_config_t* platform) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_OT_IVS_CNN);
    r->multi_image_type = (uint32_t)c.multi_image_type;
    ZVIVS_IDS_ModifyMultiImageType(obj, &r->multi_image_type);
    r->image_type = c.alg_image_type;
    r->batch_size = 1;
    r->max_det_obj_num = r->max_trk_obj_num = obj->max_obj_num;
    if (c.ot_ivs_cnn.max_od_num > 0)
        r->max_det_obj_num = r->max_trk_obj_num = c.ot_ivs_cnn.max_od_num;
    r->max_trajectory_num = c.ot_ivs_cnn.max_trajectory_num;
    r->result_depth = c.ot_ivs_cnn.max_pic_num != 0
                          ? c.ot_ivs_cnn.max_pic_num
                          : picNum(obj, ZVIVS_VDS_ALGID_OT_IVS_CNN, false);
    r->model = c.ot_ivs_cnn.model_path;
    if (camera) memcpy(r->camera, camera, sizeof(r->camera));
    r->scene_type = c.alg_scene;
    r->sensitivity = c.alg_sensitivity;
    r->max_active_trk_obj_num = c.ot_ivs_cnn.max_active_trk_obj_num;
    r->alg_type = c.ot_ivs_cnn.alg_type;
    r->max_channel_nr = obj->caps.max_channel_nr;
    uint32_t use, func, sub;
    ZVIVS_IDS_ParseSolutionType(obj, &use, &func, &sub);
    r->use_scene = (int32_t)use;
    r->scene_func = (int32_t)func;
    r->scene_subfunc = (int32_t)sub;
    return 0;
}

int32_t ZVIVS_IDS_SetOdCnnMovCreateInfo(zvivs_ids_obj_t* obj, zvivs_od_cnn_mov_create_t* r,
                                        const zvivs_platform_config_t* platform) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_OD_CNN_MOV);
    r->max_obj_num = obj->max_obj_num;
    r->multiplier = 1;
    r->multi_image_type = (uint32_t)c.multi_image_type;
    ZVIVS_IDS_ModifyMultiImageType(obj, &r->multi_image_type);
    r->image_type = c.alg_image_type;
    r->scene_type = c.alg_scene;
    r->sensitivity = c.alg_sensitivity;
    r->model_path = c.od_cnn_mov.model_path;
    r->gen_fgbg_data = c.od_cnn_mov.gen_fgbg_data;
    memcpy(r->trans_data, obj->trans_data, sizeof(r->trans_data));
    r->max_channel_nr = obj->caps.max_channel_nr;
    // Objects that motion alone found carry no confidence: they must pass.
    r->conf_threshold = 0;
    uint32_t use, func, sub;
    ZVIVS_IDS_ParseSolutionType(obj, &use, &func, &sub);
    r->use_scene = (int32_t)use;
    r->scene_func = (int32_t)func;
    r->scene_subfunc = (int32_t)sub;
    r->result_depth = picNum(obj, ZVIVS_VDS_ALGID_OD_CNN_MOV, false);
    return 0;
}

int32_t ZVIVS_IDS_SetTbaCreateInfo(zvivs_ids_obj_t* obj, zvivs_tba_create_t* r,
                                   const zvivs_platform_config_t* platform, const uint8_t* camera) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    // The record and its video record and scene block are cleared by the caller.
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_TBA);
    uint32_t use, func, sub;
    ZVIVS_IDS_ParseSolutionType(obj, &use, &func, &sub);
    r->heatmap = c.tba.use_heatmap;
    r->mode = (int32_t)func;
    r->max_alert_nr = obj->caps.max_alert_nr;
    r->max_rule_nr = obj->caps.max_rule_nr;
    r->det_capacity = c.tba.input_od_num > 0 ? c.tba.input_od_num : obj->max_obj_num;
    r->trk_capacity = c.tba.input_ot_num > 0 ? c.tba.input_ot_num : obj->max_obj_num;
    int32_t larger = r->det_capacity > r->trk_capacity ? r->det_capacity : r->trk_capacity;
    r->objs_per_alert = (int32_t)((double)larger * 1.28);
    int32_t k = 0;
    for (int32_t i = 0; i < c.tba.output_attr_type_num && i < ZVIVS_IDS_TBA_ATTR_SLOTS; ++i)
        if (c.tba.output_attr_type[i] != ZVIVS_OBJ_ATTR_TRAJECTORY)
            r->attr_types[k++] = c.tba.output_attr_type[i];
    r->result_depth = 16;
    ZVIVS_IDS_GetMaxPicNumByAlgID(obj, ZVIVS_VDS_ALGID_TBA, &r->result_depth);
    r->obj_info = c.tba.output_obj_from_tba;
    r->gpu_id = c.tba.gpu_id;
    r->alert_obj_policy = c.tba.alert_obj_policy;
    r->filter_take_left = c.tba.filter_surveillance_takeandleft;
    r->mount_angle = c.tba.mount_angle;
    r->model_path = c.tba.model_path;
    r->image_type = c.alg_image_type;
    r->scene_type = c.alg_scene;
    r->sub_scene = c.alg_sub_scene;
    r->max_channel_nr = obj->caps.max_channel_nr;
    r->use_scene = (int32_t)use;
    r->scene_subfunc = (int32_t)sub;
    ZVIVS_IDS_ConvertSourceMode(obj->caps.source_mode, &r->source_code);
    int32_t camId = -1;
    if (r->video && camera) {
        zvivs_video_info_t* v = r->video;
        v->width = int32At(camera);
        v->height = int32At(camera + 4);
        v->word12 = int32At(camera + 12);
        v->color_space = int32At(camera + 16);
        v->word20 = int32At(camera + 20);
        if (v->width == 0 || v->height == 0) {
            v->width = 1920;
            v->height = 1080;
        }
        v->stride = v->width;
        v->fps = int32At(camera + 44);
        if (v->fps == 0) v->fps = 1234;
        camId = int32At(camera + 24);
    }
    if ((r->heatmap == 1 || c.od.solu_func_cached == 1) && obj->chinfo_tree && obj->chinfo_lock &&
        camera) {
        ZVIVS_SDK_Osa_MutexLock(obj->chinfo_lock);
        zvivs_ids_chn_info_t* rec = ZVIVS_IDS_ChnInfoGet(obj, camId, 0);
        if (r->heatmap == 1 && r->scene) {
            const uint8_t* hm = rec ? reinterpret_cast<const uint8_t*>(rec) + 132 : nullptr;
            int32_t value = hm ? int32At(hm + 8) : 0;
            if (hm && value >= 0 && int32At(hm + 16) == 0) {
                r->scene[0] = value, r->scene[1] = 0, r->scene[2] = 1;
            } else if (!hm) {
                r->scene[0] = r->scene[1] = r->scene[2] = 0;
            }
        }
        if (c.od.solu_func_cached == 1 && rec) {
            const uint8_t* s1 = ZVIVS_IDS_CHN_INFO_SOLU(rec, 1);
            const uint8_t* s3 = ZVIVS_IDS_CHN_INFO_SOLU(rec, 3);
            const uint8_t* s4 = ZVIVS_IDS_CHN_INFO_SOLU(rec, 4);
            if (int32At(s1 + 8) > 0) r->attr_feature_disabled = 1 - int32At(s1 + 16);
            if (int32At(s3 + 8) > 0) r->tag3 = int32At(s3 + 16);
            if (int32At(s4 + 8) > 0) r->tag4 = int32At(s4 + 16);
        }
        ZVIVS_SDK_Osa_MutexUnlock(obj->chinfo_lock);
    }
    return 0;
}

int32_t ZVIVS_IDS_SetFaoaCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_faoa_create_t* r,
                                    const zvivs_platform_config_t* platform) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_FAOA);
    r->batch_size = r->platform.batch_size;
    r->model_path = c.faoa.model_path;
    if (r->video) {
        zvivs_video_info_t* v = r->video;
        v->width = c.faoa.resize_width;
        v->height = c.faoa.resize_height;
        if (v->width == 0 || v->height == 0) {
            v->width = 352;
            v->height = 288;
        }
        v->stride = v->width;
        v->word12 = 2;
        v->color_space = 15;
        v->word20 = v->width / 2;
        v->fps = c.faoa.fps;
    }
    return 0;
}

int32_t ZVIVS_IDS_SetMdCreateInfo(zvivs_ids_obj_t* obj, zvivs_md_create_t* r,
                                  const zvivs_platform_config_t* platform) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_MOTION_DETECTION);
    r->alg_type = c.md.algType;
    r->max_obj_num = obj->max_obj_num;
    r->image_type = c.alg_image_type;
    uint32_t use, func, sub;
    ZVIVS_IDS_ParseSolutionType(obj, &use, &func, &sub);
    r->use_scene = (int32_t)use;
    r->scene_func = (int32_t)func;
    r->scene_subfunc = (int32_t)sub;
    r->max_channel_nr = obj->caps.max_channel_nr;
    r->pic_num = 0;
    ZVIVS_IDS_GetMaxPicNumByAlgID(obj, ZVIVS_VDS_ALGID_MOTION_DETECTION, &r->pic_num);
    return 0;
}

int32_t ZVIVS_IDS_SetVprCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_plate_create_t* r,
                                   const zvivs_platform_config_t* platform) {
    plateInfo(obj, r, platform, obj->cfg.vpr, ZVIVS_VDS_ALGID_VPR);
    r->model_path = obj->cfg.vpr.model_path;
    r->pic_num = 16;
    r->source_word = sourceWord(obj);
    return 0;
}

int32_t ZVIVS_IDS_SetVpdCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_vpd_create_t* r,
                                   const zvivs_platform_config_t* platform) {
    plateInfo(obj, r, platform, obj->cfg.vpd, ZVIVS_VDS_ALGID_VPD);
    // A copy, not a pointer into the configuration; a longer path is cut, and the record cleared
    // above keeps the terminator.
    const char* src = obj->cfg.vpd.model_path;
    memcpy(r->model_path, src, strnlen(src, sizeof(r->model_path) - 1));
    return 0;
}

int32_t ZVIVS_IDS_SetRvFusionCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_rvfusion_create_t* r,
                                        const zvivs_platform_config_t* platform) {
    const zvivs_ids_cfg_rvfusion_t& v = obj->cfg.rvfusion;
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_RVFUSION);
    r->max_video_obj = v.max_video_obj;
    r->max_radar_obj = v.max_radar_obj;
    r->max_output_obj = v.max_output_obj;
    r->rv_fusion_method = v.rv_fusion_method;
    return 0;
}

int32_t ZVIVS_IDS_SetTrVdsCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_tr_create_t* r,
                                     const zvivs_platform_config_t* platform) {
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_TR_VDS);
    r->batch_size = r->platform.batch_size;
    r->use_alg_scene = obj->cfg.use_alg_scene;
    r->alg_scene_sub_func = obj->cfg.alg_scene_sub_func;
    r->model_path = obj->cfg.tr.model_path;
    return 0;
}

int32_t ZVIVS_IDS_SetCommonVoteCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_vote_create_t* r,
                                          const zvivs_platform_config_t* platform) {
    const zvivs_ids_cfg_vote_t& v = obj->cfg.common_vote;
    memset(r, 0, sizeof(*r));
    r->obj_max_num = v.obj_max_num;
    r->item_max_num = v.item_max_num;
    r->update_mode = v.update_mode;
    r->vote_policy = v.vote_policy;
    r->max_pic_num = v.max_pic_num;
    // The vote takes its batch from the text recogniser's settings: it runs on that one's output.
    zvivs_platform_config_t p;
    platformOf(obj, platform, &p, ZVIVS_VDS_ALGID_TR_VDS);
    r->batch_size = p.batch_size;
    return 0;
}

int32_t ZVIVS_IDS_SetMeasureCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_measure_create_t* r,
                                       const zvivs_platform_config_t* platform,
                                       const uint8_t* camera) {
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_OBJECT_MEASURE);
    r->flag = 1;
    if (camera) {
        memcpy(r->camera36, camera, sizeof(r->camera36));
        r->fps = int32At(camera + 44);
    }
    return 0;
}

int32_t ZVIVS_IDS_SetCbirPCreateInfo(zvivs_ids_obj_t* obj, zvivs_ids_cbir_create_t* r,
                                     const zvivs_platform_config_t* platform) {
    memset(r, 0, sizeof(*r));
    platformOf(obj, platform, &r->platform, ZVIVS_VDS_ALGID_CBIR_P);
    r->batch_size = r->platform.batch_size;
    r->flag = 1;
    r->model_path = r->model_path2 = obj->cfg.cbir.model_path;
    r->max_obj_num = obj->max_obj_num;
    r->flags = 1 << 3;
    ZVIVS_IDS_WARN("cbir create info:model path:%s\n", obj->cfg.cbir.model_path);
    return 0;
}

}  // extern "C"
