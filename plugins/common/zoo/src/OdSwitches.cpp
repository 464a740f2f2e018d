#include "plugins/common/zoo/OdSwitches.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// The detection parameters of every head, after the head count has been checked against the
// room (three heads): the count comes first so that no head is read past the room.
int32_t readHeads(balg_ox_model_t* model, yolo_det_params* det_params, int32_t* multi_det_num) {
    *multi_det_num = 0;
    ZOO_CALL(BALG_OD_MODULE,
             "balg_ox_model_control(model, ZVOP_CMD_GET_MULTI_DET_NUM, (void *)&multi_det_num)",
             balg_ox_model_control(model, ZVOP_CMD_GET_MULTI_DET_NUM, multi_det_num));
    ZOO_CHECK_T(BALG_OD_MODULE, *multi_det_num <= BALG_OX_MAX_MULTI_DET_NUM,
                "(multi_det_num <= BALG_OX_MAX_MULTI_DET_NUM)",
                "multi_det_num >(BALG_OX_MAX_MULTI_DET_NUM)", BALG_OX_EINVAL);
    if (*multi_det_num < 0) return BALG_OX_EINVAL;
    ZOO_CALL(BALG_OD_MODULE,
             "balg_ox_model_control(model, ZVOP_CMD_GET_MODEL_DET_PARAMS, (void *)det_params)",
             balg_ox_model_control(model, ZVOP_CMD_GET_MODEL_DET_PARAMS, det_params));
    return 0;
}

void printThresholds(const char* head, const char* tail, int32_t i, int32_t classes,
                     const float* t) {
    zoo_print(ZOO_YELLOW, "[thresh]-----------------%s_%d_class(%d)---------------------------\n",
              head, i, classes);
    for (int32_t j = 0; j < classes && t; ++j)
        zoo_print(ZOO_YELLOW, "[thresh_%d(%f)  ", j, static_cast<double>(t[j]));
    std::printf("\n");
    zoo_print(ZOO_YELLOW, "[thresh]-----------------%s end ---------------------------------\n",
              tail);
}

int32_t show_thresh(balg_ox_model_t* model) {
    yolo_det_params det_params[BALG_OX_MAX_MULTI_DET_NUM] = {};
    int32_t multi_det_num = 0;
    const int32_t r = readHeads(model, det_params, &multi_det_num);
    if (r < 0) return r;
    for (int32_t i = 0; i < multi_det_num; ++i)
        printThresholds("det_params_show_det", "det_params_show_det", i, det_params[i].classes,
                        det_params[i].thresh);
    return 0;
}

// Model input slot i from frame k of the request: its picture, its debug region and, where it
// has none, the service's region list.
int32_t prepare_slot(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t k, int32_t i,
                     bool regions, bool reference) {
    auto* input = static_cast<zvivs_od_input_v2_t*>(in_out->input);
    auto* output = static_cast<zvivs_od_output_v2_t*>(in_out->output);
    balg_ox_nnx_input_t* nnx_input = model->input;
    if (!input || !output || !nnx_input || !model->output || !input[k].pic_v2)
        return BALG_OX_EINVAL;
    std::memcpy(nnx_input[i].pic_v2, input[k].pic_v2, sizeof(zvivs_pic_v2_t));
    if (reference) {
        if (!nnx_input[i].pic_v2_bg) return BALG_OX_EINVAL;
        std::memcpy(nnx_input[i].pic_v2_bg, input[k].pic_v2 + 1, sizeof(zvivs_pic_v2_t));
    }
    const balg_debug_roi_t none{};
    const balg_debug_roi_t* roi = in_out->debug_param ? &in_out->debug_param->roi : &none;
    const int32_t re_idx = i;
    nnx_input[re_idx].roi_nr = 0;
    ZOO_CALL(BALG_OD_MODULE,
             "base_conver_debug_roi( &in_out->debug_param->roi, "
             "nnx_input[re_idx].pic_v2->image_info.width, "
             "nnx_input[re_idx].pic_v2->image_info.height, nnx_input[re_idx].roi_rect, "
             "&nnx_input[re_idx].roi_nr)",
             base_conver_debug_roi(roi, nnx_input[re_idx].pic_v2->width,
                                   nnx_input[re_idx].pic_v2->height, nnx_input[re_idx].roi_rect,
                                   &nnx_input[re_idx].roi_nr));
    if (regions && nnx_input[i].roi_nr == 0 && in_out->roi_rects) {
        // A region that cannot be derived leaves the slot on the whole picture.
        if (resert_roi_rect(in_out->roi_rects, nnx_input[i].pic_v2->width,
                            nnx_input[i].pic_v2->height,
                            static_cast<int32_t>(nnx_input[i].pic_v2->camera_id),
                            nnx_input[i].roi_rect, &nnx_input[i].roi_nr) != 0)
            nnx_input[i].roi_nr = 0;
    }
    std::snprintf(model->output[i].name, sizeof model->output[i].name, "%s", "od");
    model->output[i].result = &output[k];
    return 0;
}

int32_t init_batch(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end, int32_t start,
                   bool regions, bool reference) {
    if (!model || !in_out) return BALG_OX_EINVAL;
    ZOO_CHECK_T(BALG_OD_MODULE,
                end >= start &&
                    static_cast<uint32_t>(end - start) <= static_cast<uint32_t>(model->batch_size),
                "(((ivs_uint32_t)(end - start)) <= model->batch_size)", "bs<= batch_size error",
                BALG_OX_EINVAL);
    for (int32_t k = start; k < end; ++k) {
        const int32_t r = prepare_slot(model, in_out, k, k - start, regions, reference);
        if (r < 0) return r;
    }
    return 0;
}

}  // namespace

OdDebugSwitches& od_debug_switches() {
    static OdDebugSwitches s;  // freed when the plug-in is unloaded
    return s;
}

int32_t od_debug_param_copy(balg_od_debug_param_t* debug_param) {
    ZOO_CHECK(BALG_OD_MODULE, (debug_param != NULL), "od_debug_param_copy", BALG_OX_EINVAL);
    balg_od_debug_param_t* d = debug_param;
    const OdDebugSwitches& s = od_debug_switches();
    d->time_e = s.time_e.load(kRelaxed);
    d->input_e = s.input_e.load(kRelaxed);
    d->param_e = s.param_e.load(kRelaxed);
    d->feature_e = s.feature_e.load(kRelaxed);
    d->output_e = s.output_e.load(kRelaxed);
    d->model_param.result_e = s.result_e.load(kRelaxed);
    d->model_param.show_e = s.show_e.load(kRelaxed);
    d->model_param.profile_e = s.profile_e.load(kRelaxed);
    d->model_param.mem_e = s.mem_e.load(kRelaxed);
    d->model_param.thresh_e = s.thresh_e.load(kRelaxed);
    d->model_param.thresh_100 = s.thresh_100.load(kRelaxed);
    d->roi.mode = s.roi_mode.load(kRelaxed);
    d->roi.rect.ul.x = static_cast<int16_t>(s.roi_left.load(kRelaxed));
    d->roi.rect.ul.y = static_cast<int16_t>(s.roi_top.load(kRelaxed));
    d->roi.rect.lr.x = static_cast<int16_t>(s.roi_right.load(kRelaxed));
    d->roi.rect.lr.y = static_cast<int16_t>(s.roi_bottom.load(kRelaxed));
    d->cnnmd_mode = s.cnnmd_mode.load(kRelaxed);
    d->generate_mode = s.generate_mode.load(kRelaxed);
    d->disforward = s.disforward.load(kRelaxed);
    return 0;
}

void od_debug_param_clear() {
    OdDebugSwitches& s = od_debug_switches();
    for (std::atomic<int32_t>* f :
         {&s.time_e, &s.input_e, &s.param_e, &s.feature_e, &s.output_e, &s.result_e, &s.show_e,
          &s.profile_e, &s.mem_e, &s.thresh_e, &s.thresh_100, &s.roi_mode, &s.roi_left, &s.roi_top,
          &s.roi_right, &s.roi_bottom, &s.cnnmd_mode, &s.generate_mode, &s.disforward})
        f->store(0, kRelaxed);
}

int32_t thresh_line_sensity(balg_ox_model_t*, balg_od_thresh_param_t* params, int32_t num,
                            const int32_t* sensity) {
    if (!params || !sensity) return BALG_OX_EINVAL;
    int32_t s = *sensity;
    s = s < 0 ? 0 : (s > 100 ? 100 : s);
    float t = static_cast<float>(s) / 100.0f;
    if (t < 0.0001f) t = 0.0001f;
    for (int32_t i = 0; i < num; ++i)
        for (int32_t j = 0; j < params[i].class_num; ++j) params[i].thresh[j] = t;
    return 0;
}

int32_t thresh_src_sensity(balg_ox_model_t* model, balg_od_thresh_param_t* params, int32_t num,
                           const int32_t*) {
    if (!params) return BALG_OX_EINVAL;
    balg_od_thresh_param_t temp_params[BALG_OX_MAX_MULTI_DET_NUM] = {};
    ZOO_CALL(BALG_OD_MODULE,
             "balg_ox_model_control(model, ZVOP_CMD_GET_SRC_THRESH, (void *)temp_params)",
             balg_ox_model_control(model, ZVOP_CMD_GET_SRC_THRESH, temp_params));
    for (int32_t i = 0; i < num && i < BALG_OX_MAX_MULTI_DET_NUM; ++i)
        for (int32_t j = 0;
             j < params[i].class_num && j < temp_params[i].class_num && temp_params[i].thresh; ++j)
            params[i].thresh[j] = temp_params[i].thresh[j];
    return 0;
}

int32_t set_thresh_by_detect_sensity(balg_ox_model_t* model, const int32_t* sensity,
                                     thresh_rule_t rule) {
    ZOO_CHECK(BALG_OD_MODULE, (model != NULL), "set_thresh_by_detect_sensity model is  null",
              BALG_OX_EINVAL);
    yolo_det_params det_params[BALG_OX_MAX_MULTI_DET_NUM] = {};
    int32_t multi_det_num = 0;
    const int32_t r = readHeads(model, det_params, &multi_det_num);
    if (r < 0) return r;
    float room[BALG_OX_MAX_MULTI_DET_NUM][BALG_OX_MAX_CLASS_PER_HEAD] = {};
    balg_od_thresh_param_t thresh_params[BALG_OX_MAX_MULTI_DET_NUM] = {};
    for (int32_t i = 0; i < multi_det_num; ++i) {
        // The room holds 100 classes: a head with more is refused before anything is changed.
        ZOO_CHECK_T(
            BALG_OD_MODULE,
            det_params[i].classes >= 0 && det_params[i].classes <= BALG_OX_MAX_CLASS_PER_HEAD,
            "(classes <= BALG_OX_MAX_CLASS_PER_HEAD)", "detection head has more than 100 classes",
            BALG_OX_EINVAL);
        thresh_params[i].class_num = det_params[i].classes;
        thresh_params[i].thresh = room[i];
    }
    ZOO_CALL(BALG_OD_MODULE,
             "thresh_call_back(model, thresh_params, multi_det_num, (void *)sensity)",
             rule(model, thresh_params, multi_det_num, sensity));
    for (int32_t i = 0; i < multi_det_num; ++i) {
        zoo_print(ZOO_YELLOW,
                  "[thresh]---------------thresh_param_show_det_%d_class(%d)-----------------------"
                  "----\n",
                  i, thresh_params[i].class_num);
        for (int32_t j = 0; j < thresh_params[i].class_num; ++j)
            zoo_print(ZOO_YELLOW, "[thresh_%d(%f)  ", j,
                      static_cast<double>(thresh_params[i].thresh[j]));
        std::printf("\n");
        zoo_print(
            ZOO_YELLOW,
            "[thresh]---------------thresh_param_show_det end ---------------------------------\n");
    }
    ZOO_CALL(BALG_OD_MODULE,
             "balg_ox_model_control(model, ZVOP_CMD_SET_MODEL_THRESH, (void *)&thresh_params)",
             balg_ox_model_control(model, ZVOP_CMD_SET_MODEL_THRESH, thresh_params));
    return 0;
}

int32_t od_control_set_thresh(balg_ox_model_t* model, int32_t cmd, void* prm) {
    ZOO_CHECK(BALG_OD_MODULE, (model != NULL), "od_control_cmd_set_thresh model is  null",
              BALG_OX_EINVAL);
    switch (cmd) {
        case ZVIVS_OD_SET_THRESH_SHOW:
            return show_thresh(model);
        case ZVIVS_OD_SET_THRESH_EXT_DSGIGN:
            if (!prm) return BALG_OX_EINVAL;
            ZOO_CALL(BALG_OD_MODULE,
                     "set_model_thresh(model, (ivs_sint32_t *)prm, thresh_line_sensity)",
                     set_thresh_by_detect_sensity(model, static_cast<const int32_t*>(prm),
                                                  thresh_line_sensity));
            return 0;
        case ZVIVS_OD_SET_THRESH_SRC_THRESH:
            ZOO_CALL(BALG_OD_MODULE,
                     "set_model_thresh(model, (ivs_sint32_t *)prm, thresh_src_sensity)",
                     set_thresh_by_detect_sensity(model, static_cast<const int32_t*>(prm),
                                                  thresh_src_sensity));
            return 0;
        case ZVIVS_OD_SET_THRESH_VAlUE_FILTER_LINER: {
            const auto* value_filter = static_cast<const zvivs_value_filter_s*>(prm);
            if (!value_filter) return BALG_OX_EINVAL;
            if (value_filter->keep == 1) return 0;
            ZOO_CALL(
                BALG_OD_MODULE,
                "set_model_thresh(model, &value_filter->value, thresh_line_sensity)",
                set_thresh_by_detect_sensity(model, &value_filter->value, thresh_line_sensity));
            return 0;
        }
        default:
            ZOO_LOGE(BALG_OD_MODULE, "%s un support set thresh cmd \n", "od_control_set_thresh");
            return BALG_OX_ETHRESHCMD;
    }
}

int32_t model_process_inner(balg_ox_model_t* model, balg_od_model_param_t* model_param) {
    if (!model || !model_param) return BALG_OX_EINVAL;
    if (model_param->show_e) model_debug_nnx_show(model);
    if (model_param->mem_e) model_debug_nnx_meminfo(model->hEngine);
    if (model_param->thresh_e) {
        int32_t& t100 = model_param->thresh_100;
        t100 = t100 < 0 ? 0 : (t100 > 100 ? 100 : t100);
        int32_t r = 0;
        switch (model_param->thresh_e % 10) {
            case 1:
                r = od_control_set_thresh(model, ZVIVS_OD_SET_THRESH_SHOW, nullptr);
                if (r < 0)
                    ZOO_LOG_RET(BALG_OD_MODULE,
                                "od_control_set_thresh(model, ZVIVS_OD_SET_THRESH_SHOW, NULL)", r);
                break;
            case 4:
                r = od_control_set_thresh(model, ZVIVS_OD_SET_THRESH_EXT_DSGIGN, &t100);
                if (r < 0)
                    ZOO_LOG_RET(BALG_OD_MODULE,
                                "od_control_set_thresh(model, ZVIVS_OD_SET_THRESH_EXT_DSGIGN, "
                                "(void *)&model_param->thresh_100)",
                                r);
                break;
            case 5:
                r = od_control_set_thresh(model, ZVIVS_OD_SET_THRESH_SRC_THRESH, nullptr);
                if (r < 0)
                    ZOO_LOG_RET(
                        BALG_OD_MODULE,
                        "od_control_set_thresh(model, ZVIVS_OD_SET_THRESH_SRC_THRESH, NULL)", r);
                break;
            default:
                break;
        }
        if (model_param->thresh_e >= -9 && model_param->thresh_e <= 9)
            od_debug_switches().thresh_e.store(0, kRelaxed);
    }
    if (model_param->profile_e > 0)
        model_debug_nnx_profile(model->hEngine, model_param->profile_e);
    else if (model_param->profile_e < 0)
        model_debug_nnx_profile_off(model->hEngine, model_param->profile_e);
    if (model_param->profile_e != 0) {
        std::atomic<int32_t>& p = od_debug_switches().profile_e;
        int32_t cur = p.load(kRelaxed);
        while (cur > 0 && !p.compare_exchange_weak(cur, cur - 1, kRelaxed)) {
        }
    }
    return 0;
}

int32_t balg_ox_model_init_od(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end,
                              int32_t start) {
    return init_batch(model, in_out, end, start, true, false);
}

int32_t balg_ox_model_init_change(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end,
                                  int32_t start) {
    return init_batch(model, in_out, end, start, false, true);
}

int32_t balg_ox_model_init_cnnmd(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end,
                                 int32_t start) {
    return init_batch(model, in_out, end, start, false, false);
}
