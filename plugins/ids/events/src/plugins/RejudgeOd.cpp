// ImgOd, RejudgeOd, RejudgeOdClip and RejudgeOc.
#include "plugins/ids/events/RejudgeOd.h"

#include <cstring>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/zoo/DetUtils.h"
#include "plugins/common/zoo/zv_od_ivs_cnn.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/events/RejudgeClip.h"
#include "plugins/ids/events/RejudgeCommon.h"

#define OD_MODULE "pelk_rejudge"

namespace {

double iou(const zvivs_rect_tag& a, const zvivs_rect_tag& b) {
    return static_cast<double>(utils_rect_overlap_ratio(&a, &b, 0));
}

}  // namespace

bool rejudge_od_fits(const zvpipe_od_obj_t& o, const zvivs_od_object_t& b, int32_t func_type,
                     double* overlap) {
    const double v = iou(o.rect, b.rect);
    if (overlap != nullptr) *overlap = v;
    if (v <= 0.4) return false;
    return ((func_type & 1) && (b.bold_type == o.type || b.sub_type == o.sub_type)) ||
           ((func_type & 2) && (b.bold_type == 1 || b.bold_type == 2 || b.bold_type == 4));
}

int32_t rejudge_od_box_verdict(const zvpipe_od_obj_t& o, const zvivs_od_output_v2_t& boxes) {
    int32_t best = -1;
    double best_iou = 0.5;
    for (int32_t j = 0; j < boxes.num; ++j) {
        const double v = iou(o.rect, boxes.objects[j].rect);
        if (v > best_iou) {
            best_iou = v;
            best = j;
        }
    }
    if (best < 0 || !(boxes.objects[best].confidence > 0.8f)) return -1;
    const zvivs_od_object_t& b = boxes.objects[best];
    EP_LOGI("Use OD result confidence = %f\n", static_cast<double>(b.confidence));
    if (b.bold_type == o.type && b.sub_type == o.sub_type) {
        EP_LOGI("OD result is same with zvpipeOD, Not fliter\n");
        return 0;
    }
    EP_LOGI("OD result is different from zvpipeOD, fliter!\n");
    return 1;
}

ImgOd::ImgOd(const zvpipe_create_tba_tag* ptba_param) {
    int32_t r = ZV_OD_Init();
    if (r != 0)
        EP_LOGE_M(OD_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n", "ZV_OD_Init()", r);
    const zvpipe_create_base_t* base = ptba_param ? ptba_param->base : nullptr;
    max_obj_num = base && base->max_obj_num > 0 ? base->max_obj_num : 100;
    zvivs_od_algorithm_info_t alg_od_param{};
    alg_od_param.byte_size = 176;
    if (base) {
        alg_od_param.weight_path = base->model_path;
        alg_od_param.scene = base->scene;
        alg_od_param.platform_config_ptr = base->platform_config_ptr;
    }
    alg_od_param.max_det_num = max_obj_num;
    r = base ? ZV_OD_Create(&p_od_handle_, &alg_od_param) : -15;
    if (r != 0) {
        p_od_handle_ = nullptr;
        EP_LOGE_M(OD_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                  "ZV_OD_Create(&p_od_handle_, &alg_od_param)", r);
    }
    od_output_inner =
        static_cast<zvivs_od_output_v2_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_od_output_v2_t)));
    if (od_output_inner)
        od_output_inner->objects = static_cast<zvivs_od_object_t*>(
            ZVIVS_SDK_MemCalloc(sizeof(zvivs_od_object_t) * static_cast<size_t>(max_obj_num)));
    if (!od_output_inner || !od_output_inner->objects)
        EP_LOGE_M(OD_MODULE, " %s failed. %s\n", "(od_output_inner != NULL)",
                  "od output allocation failed");
}

ImgOd::~ImgOd() {
    if (p_od_handle_) ZV_OD_Destroy(p_od_handle_);
    p_od_handle_ = nullptr;
    if (od_output_inner) {
        ZVIVS_SDK_MemFree(od_output_inner->objects);
        ZVIVS_SDK_MemFree(od_output_inner);
        od_output_inner = nullptr;
    }
    ZV_OD_Uninit();
}

int32_t ImgOd::process_vx(const zvivs_pic_v2_t* pic_v2) {
    EP_CHECK_M(OD_MODULE, p_od_handle_ != nullptr && od_output_inner && od_output_inner->objects,
               "(p_od_handle_ != NULL)", "Model Not created. please check it", -15);
    zvivs_od_input_v2_t input{};
    input.pic_v2 = const_cast<zvivs_pic_v2_t*>(pic_v2);
    od_output_inner->num = 0;
    const int32_t r = ZV_OD_ProcessV3(p_od_handle_, &input, od_output_inner, 1);
    if (r < 0) {
        EP_LOGE_M(OD_MODULE, "%s return error! code:%d\n",
                  "ZV_OD_ProcessV3(p_od_handle_, input, od_output_inner, 1)", r);
        return r;
    }
    return 0;
}

int32_t RejudgeOd::Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl,
                          const nlohmann::json& content) {
    take_content(content);
    img_od_ = std::make_unique<ImgOd>(ptba_param);
    return 0;
}

int32_t RejudgeOd::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK(input.rules && input.rules->num == 1, "(rules->num == 1)",
             "rejudge rule num must be 1", -15);
    EP_CHECK(img_od_ != nullptr, "(img_od_ != NULL)", "RejudgeOd not created", -15);
    rejudge_show(content_, input.debug ? input.debug->param_e : 0, "RejudgeOd::show_param",
                 func_type_, size_filter_);
    EP_CALL("img_od_->process_vx(&input_, &od_output_inner)", img_od_->process_vx(input.pic_v2));
    const zvivs_od_output_v2_t& boxes = *img_od_->od_output_inner;
    const int32_t n = input.pipe_od ? std::min(input.pipe_od->num, output.cols) : 0;
    for (int32_t i = 0; i < n; ++i) {
        EventPluginResult& result = output.output[static_cast<size_t>(i)];
        if (result.filter == 1) continue;
        const zvpipe_od_obj_t& o = input.pipe_od->obj[i];
        bool fit = false;
        for (int32_t j = 0; j < boxes.num && !fit; ++j) {
            const zvivs_od_object_t& b = boxes.objects[j];
            double v = 0.0;
            if (!rejudge_od_fits(o, b, func_type_, &v)) continue;
            fit = true;
            EP_LOGI("od_output obj_bold_type: %d, pipe_od obj_id: %d, iou: %f, Not fliter it\n",
                    b.bold_type, i, v);
        }
        if (!fit) {
            EP_LOGI("pipe_od not suit any target, fliter it \n");
            result.filter = 1;
        }
    }
    return 0;
}

int32_t RejudgeOd::Destroy() {
    img_od_.reset();
    return 0;
}

int32_t RejudgeOdClip::Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                              const nlohmann::json& content) {
    take_content(content);
    const int32_t r = rejudge_load_base_features(ptba_param, "RejudgeOdClip", &base_feat_);
    if (r < 0) return r;
    oc_clip_ = std::make_unique<Clip>(ptba_param, hMem);
    img_od_ = std::make_unique<ImgOd>(ptba_param);
    return 0;
}

int32_t RejudgeOdClip::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK(input.rules && input.rules->num == 1, "(rules->num == 1)",
             "rejudge rule num must be 1", -15);
    EP_CHECK(img_od_ && oc_clip_ && base_feat_, "(img_od_ != NULL)", "RejudgeOdClip not created",
             -15);
    rejudge_show(content_, input.debug ? input.debug->param_e : 0, "RejudgeOdClip::show_param",
                 func_type_, size_filter_);
    const int32_t feature_e = input.debug ? input.debug->feature_e : 0;
    if (!input.pipe_od || input.pipe_od->num <= 0) return 0;
    const int32_t n = std::min(input.pipe_od->num, output.cols);
    std::vector<std::string> top;
    top.reserve(3);
    for (int32_t i = 0; i < n; ++i) {
        EventPluginResult& result = output.output[static_cast<size_t>(i)];
        const zvpipe_od_obj_t& o = input.pipe_od->obj[i];
        EP_CALL("img_od_->process_vx(&input_, &od_output_inner)",
                img_od_->process_vx(input.pic_v2));
        const zvivs_od_output_v2_t& boxes = *img_od_->od_output_inner;
        const int32_t by_od = rejudge_od_box_verdict(o, boxes);
        if (by_od >= 0) {
            result.filter = by_od;
            continue;
        }
        EP_LOGI("use clip!\n");
        zvivs_balg_clip_output_t* clip_output = nullptr;
        const int32_t r = oc_clip_->process(input.pic_v2, input.pipe_od, &clip_output);
        if (r < 0) {
            EP_LOGE("%s return error! code:%d\n",
                    "oc_clip_->process(pic_v2, pipe_od, &clip_output)", r);
            continue;
        }
        const float* feature = clip_output->feature_data[i].data;
        base_feat_->query(feature);
        if (feature_e) rejudge_print_scores(*base_feat_);
        base_feat_->compare_last_feature(feature, base_feat_->dim);
        const size_t k = std::min<size_t>(
            std::min<size_t>(base_feat_->count, base_feat_->ranked_names.size()), 3);
        top.assign(base_feat_->ranked_names.begin(),
                   base_feat_->ranked_names.begin() + static_cast<std::ptrdiff_t>(k));
        const int32_t v = rejudge_label_verdict(top, k > 0 ? top[0] : std::string(), o.type);
        if (v < 0) {
            ep_print(EP_RED, "[ReJudge]unsupprt src_alarm_type(%d)\n", o.type);
            result.filter = 0;
            continue;
        }
        result.filter = v;
        if (v) {
            ep_print(EP_YELLOW, "[ReJudge]src_alarm_type:%d is filted ", o.type);
            ep_print(EP_YELLOW, "[ReJudge]names:");
            for (size_t t = 0; t < top.size(); ++t)
                ep_print(EP_YELLOW, "[%ld]:%s ", static_cast<long>(t), top[t].c_str());
            ep_print(EP_YELLOW, "\n");
        }
    }
    return 0;
}

int32_t RejudgeOdClip::Destroy() {
    if (img_od_) {
        img_od_.reset();
        ep_print(EP_YELLOW, "img_class free\n");
    }
    if (base_feat_) {
        base_feat_.reset();
        ep_print(EP_YELLOW, "[%s] free\n", "Destroy");
    }
    if (oc_clip_) {
        oc_clip_.reset();
        ep_print(EP_YELLOW, "[%s] free\n", "Destroy");
    }
    return 0;
}

int32_t RejudgeOc::Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl,
                          const nlohmann::json& content) {
    take_content(content);
    img_class_ = std::make_unique<ImgClass>(ptba_param);
    return 0;
}

int32_t RejudgeOc::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK(img_class_ != nullptr, "(img_class_ != NULL)", "RejudgeOc not created", -15);
    rejudge_show(content_, input.debug ? input.debug->param_e : 0, "RejudgeOc::show_param",
                 func_type_, size_filter_);
    const int32_t n = input.pipe_od ? std::min(input.pipe_od->num, output.cols) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const zvpipe_od_obj_t& o = input.pipe_od->obj[i];
        ClassifyResult oc;
        EP_CALL("img_class_->process_vx(inputvx, &outputvx)",
                img_class_->process_vx(input.pic_v2, o, &oc));
        EventPluginResult& result = output.output[static_cast<size_t>(i)];
        if (result.filter == 1) continue;
        if (oc.bold_type == o.type && oc.sub_type == o.sub_type) {
            EP_LOGI("OC result is same with zvpipeOD, Not fliter\n");
            result.filter = 0;
        } else {
            EP_LOGI("OC result is different from zvpipeOD, fliter!\n");
            result.filter = 1;
        }
    }
    return 0;
}

int32_t RejudgeOc::Destroy() {
    img_class_.reset();
    return 0;
}

EVENT_PLUGIN_REGISTER(RejudgeOd)
EVENT_PLUGIN_REGISTER(RejudgeOdClip)
EVENT_PLUGIN_REGISTER(RejudgeOc)
