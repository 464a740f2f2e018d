// ImgClass, RejudgeOcClip and RejudgeDoubleOcClip.
#include "plugins/ids/events/RejudgeOcClip.h"

#include <sys/time.h>

#include <cmath>
#include <cstring>

#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/zvivs_balg_oc.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/events/EventPluginUtils.h"
#include "plugins/ids/events/RejudgeClip.h"
#include "plugins/ids/events/RejudgeCommon.h"

// Judges detected objects a second time with an image classifier and, where needed, with CLIP
// features matched against prompt groups. ImgClass wraps one classifier handle with its input and
// output records. RejudgeOcClip asks the classifier first and turns to CLIP only when the
// confidence is too low, then may filter the object. RejudgeDoubleOcClip can combine a coarse
// classifier, a fine one and CLIP, as the model entry for the scene allows. Both need a successful
// Create before Process, and both write their verdict as an attribute of the object's result.
#define OC_MODULE "pelk_rejudge"

namespace {

// Wall-clock time in milliseconds: 2 s and 500000 us give 2500.0. Only differences are used here,
// and a clock adjustment between two calls would show up in them.
double nowMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

// The line is printed only when there was something to free, so a repeated Destroy stays quiet
// about the classifiers.
void release(std::unique_ptr<ImgClass>& c, const char* line) {
    if (!c) return;
    c.reset();
    ep_print(EP_YELLOW, "%s", line);
}

}  // namespace

// Failures are recorded in valid_ and logged, so a constructed object may still be unusable.
// Callers ask check_is_valid(), or meet the handle check in classify().
ImgClass::ImgClass(const zvpipe_create_tba_tag* ptba_param) {
    int32_t r = ZVIVS_BALG_OC_Init();
    if (r != 0) {
        valid_ = false;
        EP_LOGE_M(OC_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n", "ZVIVS_BALG_OC_Init()",
                  r);
    }
    zvivs_alg_oc_create_t alg_oc_param{};
    alg_oc_param.byte_size = 168;
    const zvpipe_create_base_t* base = ptba_param ? ptba_param->base : nullptr;
    if (base) {
        alg_oc_param.platform_config = base->platform_config_ptr;
        alg_oc_param.model_path = base->model_path;
        alg_oc_param.scene = base->scene;
    }
    // A missing base record is given the code -15 and so takes the same failure path as a create
    // call that fails.
    r = base ? ZVIVS_BALG_OC_Create(&p_oc_handle_, &alg_oc_param) : -15;
    if (r != 0) {
        valid_ = false;
        p_oc_handle_ = nullptr;
        EP_LOGE_M(OC_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                  "ZVIVS_BALG_OC_Create(&p_oc_handle_, &alg_oc_param)", r);
    }
    // The list and both wrappers hold addresses of this object's own members. An ImgClass
    // therefore must not be copied or moved after construction, which is why the plugins hold it
    // through unique_ptr. Later calls only refill the members behind these pointers.
    oc_list_.reserved0 = 128;
    oc_list_.obj_num = 1;
    oc_list_.obj = &oc_obj_;
    *reinterpret_cast<int32_t*>(inputvx_.reserved0) = 128;
    inputvx_.data = &oc_list_;
    *reinterpret_cast<int32_t*>(outputvx_.reserved0) = 128;
    outputvx_.data = &output_obj_;
}

// The handle has to be released before the library is shut down by DeInit. When creation failed
// there is no handle, and only DeInit runs.
ImgClass::~ImgClass() {
    if (p_oc_handle_) {
        const int32_t r = ZVIVS_BALG_OC_Release(p_oc_handle_);
        if (r != 0)
            EP_LOGE_M(OC_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                      "ZVIVS_BALG_OC_Release(p_oc_handle_)", r);
        p_oc_handle_ = nullptr;
    }
    ZVIVS_BALG_OC_DeInit();
}

// Loads the picture and the object's rectangle into the shared input record, then runs classify().
// Since the record belongs to the instance, two calls on one ImgClass must not overlap.
int32_t ImgClass::process_vx(const zvivs_pic_v2_t* pic_v2, const zvpipe_od_obj_t& object,
                             ClassifyResult* out) {
    *reinterpret_cast<int32_t*>(oc_obj_.reserved0) = 224;
    base_conver_picv2topicv1(&oc_obj_.image, pic_v2, 1);
    oc_obj_.rect = object.rect;
    oc_obj_.id = 222;
    return classify(out);
}

// Classifies from a feature already computed. The input record is cleared first, so no picture or
// rectangle from an earlier process_vx() call stays beside the feature.
int32_t ImgClass::process_feature(void* feature, ClassifyResult* out) {
    oc_obj_ = zvivs_alg_oc_input_obj_t{};
    *reinterpret_cast<int32_t*>(oc_obj_.reserved0) = 224;
    oc_obj_.id = 333;
    oc_obj_.extinput = feature;
    return classify(out);
}

// Common last step of both process calls, which must have filled oc_obj_ before. The caller's
// result is written only on success, so its starting values survive an error.
int32_t ImgClass::classify(ClassifyResult* out) {
    EP_CHECK_M(OC_MODULE, p_oc_handle_ != nullptr, "(p_oc_handle_ != NULL)",
               "Model Not created. please check it", -15);
    // The output record is reset for each call so nothing from the previous object remains. The
    // reset also clears the attribute pointer and capacity, which is why they are set again right
    // after it.
    output_obj_ = zvivs_alg_oc_output_obj_t{};
    output_obj_.attr = output_attr_;
    output_obj_.attr_capacity = 4;
    const int32_t r = ZVIVS_BALG_OC_ProcessVx(p_oc_handle_, &inputvx_, &outputvx_);
    if (r < 0) {
        EP_LOGE_M(OC_MODULE, "%s return error! code:%d\n",
                  "ZVIVS_BALG_OC_ProcessVx(p_oc_handle_, inputvx, outputvx)", r);
        return r;
    }
    out->bold_type = output_obj_.bold_type;
    out->sub_type = output_obj_.sub_type;
    out->confidence = output_obj_.score;
    return 0;
}

// Negative conversion results, -999 included, become 0, so an attribute never carries a negative
// public type.
int32_t verdict_pub_type(int32_t bold_type) {
    const int32_t pub = base_conver_algtype_to_pubtype(static_cast<uint32_t>(bold_type), -999);
    return pub < 0 ? 0 : pub;
}

// Sorts one classifier result into three cases; only kUnsure sends RejudgeOcClip on to CLIP. The
// comparison is strict and negated, so with a threshold of 0.8 a confidence of exactly 0.8 is
// unsure, and so is a NaN.
OcVerdict oc_verdict(const ClassifyResult& oc, int32_t obj_type, int32_t obj_sub_type,
                     int32_t func_type, float oc_thresh) {
    if (!(oc.confidence > oc_thresh)) return OcVerdict::kUnsure;
    // Agreement means equal type and sub-type, with one exception: a detected type 1 also agrees
    // with classifier type 3, whatever the sub-types are.
    const bool same = (obj_type == oc.bold_type && obj_sub_type == oc.sub_type) ||
                      (obj_type == 1 && oc.bold_type == 3);
    // Bit 1 of func_type accepts agreement, bit 2 accepts classifier types 1 to 4, and either one
    // is enough when both are set. A detected type 5 classified as 3 stands under func_type 2 but
    // is filtered under func_type 1. With neither bit set, every confident result is filtered.
    const bool stands =
        ((func_type & 1) && same) || ((func_type & 2) && oc.bold_type >= 1 && oc.bold_type <= 4);
    return stands ? OcVerdict::kStands : OcVerdict::kFiltered;
}

// Appends the verdict and then patches in the confidence, because the shared append function
// writes 0 there. On failure the list is unchanged, and both causes return the same code but log
// different lines.
int32_t out_attr_bold_type_sub_type(EventPluginResult& result, const ClassifyResult& verdict,
                                    int32_t conf_percent, const char* who) {
    const int32_t pub = verdict_pub_type(verdict.bold_type);
    const int32_t r = rejudge_append_bold_type_attr(result, pub, verdict.sub_type);
    if (r == 0) {
        // The nested object's confidence: the last attribute's object, 128 bytes past its boundary.
        auto* block = reinterpret_cast<uint8_t*>(result.attr[result.attr_num - 1]);
        void* data = nullptr;
        // Four 32-bit fields precede the data pointer in the record, which puts it at byte 16.
        // Reading it back finds the nested object without repeating the alignment arithmetic of
        // the append function.
        std::memcpy(&data, block + 16, sizeof data);
        static_cast<zvivs_pub_obj_info_t*>(data)->conf = conf_percent;
        return 0;
    }
    if (r == -2) {
        // A full list stays as it is; the verdict is then kept without its attribute.
        EP_LOGE(" %s failed. %s\n", "(attr_num < EVENT_PLUGIN_ATTR_MAX)",
                "attribute list is full, verdict not attached");
        return EVENT_PLUGIN_EFAIL;
    }
    ep_print(EP_RED, "%s::out_attr_bold_type_sub_type ZVIVS_SDK_MemCalloc's res is null\n", who);
    return EVENT_PLUGIN_EFAIL;
}

// Needs a "param" entry in the content. The threshold is set to 0.8 before the parameters are
// read, so a missing "oc_thresh" keeps that value. Prompts load before the two models, so a bad
// prompt file ends the call before either model is opened.
int32_t RejudgeOcClip::Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                              const nlohmann::json& content) {
    take_content(content);
    oc_thresh_ = 0.8f;
    if (!content_.is_object() || !content_.contains("param")) {
        EP_LOGE("content param is not exist\n");
        EP_LOGE("%s return error! code:%d\n", "parse_self_content()", -1);
        return EVENT_PLUGIN_EFAIL;
    }
    rejudge_param_number(content_, "oc_thresh", &oc_thresh_);
    prompt_manager_ = rejudge_load_prompts(
        ptba_param && ptba_param->base ? ptba_param->base->model_path : nullptr,
        EVENT_PLUGIN_MODULE);
    // A prompt file that cannot be read as one (not JSON, wrong types, mismatched features) ends
    // Create with the missing-model code: the load's error must not leave the plugin, and a
    // plugin whose prompts are half read would judge by the wrong groups.
    EP_CHECK(prompt_manager_ != nullptr, "(prompt_manager_ != NULL)",
             "RejudgeOcClip::Create prompt_manager_ is null", -15);
    clip_ = std::make_unique<Clip>(ptba_param, hMem);
    img_class_ = std::make_unique<ImgClass>(ptba_param);
    return 0;
}

// Handles exactly one rule per call. The first object that fails ends the loop with its code,
// while the results of the objects before it stay written.
int32_t RejudgeOcClip::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK(input.rules && input.rules->num == 1, "(rules->num == 1)",
             "rejudge rule num must be 1", -15);
    EP_CHECK(img_class_ && clip_ && prompt_manager_, "(img_class_ != NULL)",
             "RejudgeOcClip not created", -15);
    const int32_t param_e = input.debug ? input.debug->param_e : 0;
    const int32_t feature_e = input.debug ? input.debug->feature_e : 0;
    rejudge_show(content_, param_e, "RejudgeOcClip::show_param", func_type_, size_filter_);
    if (!input.pipe_od || input.pipe_od->num <= 0) return 0;
    // The output may have fewer places than there are objects. With 10 objects and 6 columns, only
    // the first 6 are judged.
    const int32_t n = std::min(input.pipe_od->num, output.cols);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = rejudge(input.pic_v2, input.pipe_od->obj[i],
                                  output.output[static_cast<size_t>(i)], feature_e);
        if (r < 0) return r;
    }
    return 0;
}

// The classifier gives the first opinion. A confident one settles the filter flag at once;
// otherwise the best prompt group does. Only an object that is kept receives an attribute.
int32_t RejudgeOcClip::rejudge(const zvivs_pic_v2_t* pic_v2, const zvpipe_od_obj_t& object,
                               EventPluginResult& result, int32_t feature_e) {
    ClassifyResult oc;
    EP_CALL("img_class_->process_vx(inputvx, &outputvx)",
            img_class_->process_vx(pic_v2, object, &oc));
    EP_LOGI(
        "func_type:%d | coarse type:%d, sub_type:%d | oc_output.bold_type:%d, "
        "oc_output.sub_type:%d, "
        "oc_output.confidence: %f, oc_thresh: %f\n",
        func_type_, object.type, object.sub_type, oc.bold_type, oc.sub_type,
        static_cast<double>(oc.confidence), static_cast<double>(oc_thresh_));
    result.filter = 0;
    ClassifyResult verdict;
    const OcVerdict say = oc_verdict(oc, object.type, object.sub_type, func_type_, oc_thresh_);
    if (say == OcVerdict::kStands) {
        // An object that stands carries -1 for both types instead of the classifier's own values,
        // so the attribute does not repeat the classifier's answer.
        verdict.bold_type = -1;
        verdict.sub_type = -1;
    } else if (say == OcVerdict::kFiltered) {
        EP_LOGI("OC result is different from zvpipeOD, fliter!\n");
        result.filter = 1;
        verdict.bold_type = oc.bold_type;
        verdict.sub_type = oc.sub_type;
    } else {
        const char* text =
            "rejudge(pic_v2, outputvx->objects[0], &pipe_od->objects[i], output.matrix[i], "
            "oc_clip_, "
            "prompt_manager_, func_type_, oc_thresh_, debug_param->feature_e, classify_result)";
        // Clip takes a detection list, so the single object is wrapped in a list of one. The list
        // field is not const, hence the cast; the wrapper lives only for this call.
        zvpipe_output_od_t one{};
        one.byte_size = 128;
        one.obj = const_cast<zvpipe_od_obj_t*>(&object);
        one.num = 1;
        zvivs_balg_clip_output_t* clip_output = nullptr;
        int32_t r = clip_->process(pic_v2, &one, &clip_output);
        if (r < 0) {
            EP_LOGE("%s return error! code:%d\n", "clip->process(pic_v2, &pipe_od, &clip_output)",
                    r);
            EP_LOGE("%s return error! code:%d\n", text, r);
            return r;
        }
        // An exception from the prompt matching is turned into -1 here, so it follows the same
        // error path as a negative return and does not leave the plugin.
        try {
            r = prompt_manager_->process(clip_output->feature_data[0].data, 0, feature_e);
        } catch (const std::exception& e) {
            EP_LOGE(" %s failed. %s\n", "(prompt_manager->process)", e.what());
            r = -1;
        }
        if (r < 0) {
            EP_LOGE("%s return error! code:%d\n",
                    "prompt_manager->process((float*)clip_output->feature_data[0].feat_data, 0, "
                    "feature_e)",
                    r);
            EP_LOGE("%s return error! code:%d\n", text, r);
            return r;
        }
        if (prompt_manager_->topn_groups_.empty()) {
            // No prompt to decide by: the alarm stands, as the classifier's own kept verdict.
            ep_print(EP_RED, "%s topn_groups is empty\n", "rejudge");
            verdict.bold_type = -1;
            verdict.sub_type = -1;
        } else {
            // The first group decides alone, and a negative sub-type means rejection. A group with
            // main type 4 and sub-type -1 sets the filter, while 4 with sub-type 2 keeps the
            // object and reports those types.
            const PromptGroup& g = prompt_manager_->topn_groups_[0];
            result.filter = g.sub_type < 0 ? 1 : 0;
            verdict.bold_type = g.main_type;
            verdict.sub_type = g.sub_type;
        }
    }
    // A filtered object is finished here: the flag is its whole result, and no attribute block is
    // allocated for it.
    if (result.filter != 0) return 0;
    if (out_attr_bold_type_sub_type(result, verdict, 0, "RejudgeOcClip") != 0) {
        EP_LOGE("%s return error! code:%d\n",
                "out_attr_bold_type_sub_type(&output.matrix[i].attrs[output.matrix[i].attr_num++], "
                "classify_result)",
                -1);
        return EVENT_PLUGIN_EFAIL;
    }
    EP_LOGI("output.bold_:%d, sub:%d\n", verdict_pub_type(verdict.bold_type), verdict.sub_type);
    return 0;
}

int32_t RejudgeOcClip::Destroy() {
    release(img_class_, "img_class_ free\n");
    rejudge_free_prompts(prompt_manager_, clip_, "[Destroy] free\n");
    return 0;
}

// Defaults are set before anything is read, so each missing parameter keeps its own. A missing
// "param" is an error, but a "param" that is not an object is accepted with the defaults and an
// empty model list.
int32_t RejudgeDoubleOcClip::parse_self_content() {
    disable_fliter_ = 1;
    clip_cool_down_time_ = 10;
    animal_thresh_ = 0.9f;
    if (!content_.is_object() || !content_.contains("param")) {
        EP_LOGE("content param is not exist\n");
        return EVENT_PLUGIN_EFAIL;
    }
    const nlohmann::json& p = content_["param"];
    if (!p.is_object()) return 0;
    rejudge_param_number(content_, "animal_thresh", &animal_thresh_);
    rejudge_param_number(content_, "disable_fliter", &disable_fliter_);
    double cool_down = 0;
    // The value is first read as a double so the sign is seen before any conversion to the field's
    // type. A setting of -0.5 is therefore recognised as negative and replaced by 10.
    if (rejudge_param_number(content_, "clip_cool_down_time", &cool_down) && cool_down < 0)
        clip_cool_down_time_ = 10;
    else
        rejudge_param_number(content_, "clip_cool_down_time", &clip_cool_down_time_);
    const auto model = p.find("model");
    if (model != p.end() && model->is_array()) {
        // Each array element adds one entry. One that is not an object is added with ModelInfo's
        // defaults, and a field of the wrong type likewise keeps its default.
        for (const nlohmann::json& m : *model) {
            ModelInfo info;
            if (m.is_object()) {
                auto num = [&](const char* k, int32_t* out) {
                    const auto it = m.find(k);
                    if (it == m.end() || !it->is_number()) return;
                    try {
                        *out = zvpipe::JsonNumber<int32_t>(*it);
                    } catch (const nlohmann::json::exception&) {
                        // A number beyond the field: the entry keeps its default.
                    }
                };
                auto str = [&](const char* k, std::string* out) {
                    const auto it = m.find(k);
                    if (it != m.end() && it->is_string()) *out = it->get<std::string>();
                };
                num("sub_func", &info.sub_func);
                num("cap", &info.cap);
                str("coarse", &info.coarse_name);
                str("fine", &info.fine_name);
                str("prompt", &info.prompt_name);
            }
            vec_model_info_.push_back(info);
        }
    }
    return 0;
}

// Can be called again on the same instance: models from an earlier call are freed before new ones
// load. If a check fails partway, members already built stay held until Destroy() or the next
// Create().
int32_t RejudgeDoubleOcClip::Create(const zvpipe_create_tba_tag* ptba_param,
                                    ZVIVS_SDK_Utils_MemHndl hMem, const nlohmann::json& content) {
    take_content(content);
    Destroy();
    // Parsing appends to this list and Destroy() does not touch it, so without the clear a second
    // Create would still find the old entries first.
    vec_model_info_.clear();
    if (parse_self_content() != 0) {
        EP_LOGE("%s return error! code:%d\n", "parse_self_content()", -1);
        return EVENT_PLUGIN_EFAIL;
    }
    EP_CHECK(
        ptba_param && ptba_param->base && ptba_param->base->scene && ptba_param->base->model_path,
        "(ptba_param->base->scene != NULL)", "RejudgeDoubleOcClip::Create create record incomplete",
        -15);
    zvpipe_create_base_t* base = ptba_param->base;
    ModelInfo chosen;
    // The first entry with the scene's sub_func wins, and later duplicates are ignored. With no
    // match, `chosen` keeps ModelInfo's defaults, cap included.
    for (const ModelInfo& m : vec_model_info_)
        if (m.sub_func == base->scene->sub_func) {
            chosen = m;
            break;
        }
    // Builds one classifier from a model name by lending the shared base record a different path.
    // The path buffer is local to this lambda, so the saved pointer has to be put back before
    // returning, or the record would point to dead stack memory.
    auto classifier = [&](const std::string& name) {
        char path[256] = {};
        ZVOP_NNX_Utils_GetModelPath(base->model_path, name.c_str(), path, sizeof path,
                                    base->platform_config_ptr);
        // The classifier reads its model file from the record; the directory comes back after it.
        char* saved = base->model_path;
        base->model_path = path;
        auto c = std::make_unique<ImgClass>(ptba_param);
        base->model_path = saved;
        return c;
    };
    // The bits of cap choose the stages: 1 for the coarse classifier, 2 for the fine one, 4 for
    // the prompts with CLIP. A cap of 5 loads coarse and CLIP and leaves the fine pointer empty,
    // which run_classifications() takes as a skipped stage.
    if (chosen.cap & 1) {
        img_class_coarse_ = classifier(chosen.coarse_name);
        EP_CHECK(img_class_coarse_->check_is_valid(),
                 "(img_class_coarse_->check_is_valid() != false)",
                 "RejudgeDoubleOcClip::Create img_class_coarse_ check_is_valid failed", -15);
    }
    if (chosen.cap & 2) {
        img_class_fine_ = classifier(chosen.fine_name);
        EP_CHECK(img_class_fine_->check_is_valid(), "(img_class_fine_->check_is_valid() != false)",
                 "RejudgeDoubleOcClip::Create img_class_fine_ check_is_valid failed", -15);
    }
    if (chosen.cap & 4) {
        std::string dir = base->model_path;
        // A slash is added only when the directory lacks one, so "models" and "models/" lead to
        // the same prompt file.
        const std::string file = (!dir.empty() && dir.back() == '/')
                                     ? dir + chosen.prompt_name
                                     : dir + "/" + chosen.prompt_name;
        // For func 8 with sub_func 5, CLIP is still loaded and run, but its top group is not taken
        // over. The CLIP verdict then counts as missing.
        use_clip_ = (base->scene->func == 8 && base->scene->sub_func == 5) ? 0 : 1;
        // Loading, the dimension check and the self test share one handler, so an exception from
        // any of them ends Create with EVENT_PLUGIN_ECHECK before the CLIP model is opened.
        try {
            prompt_manager_ = std::make_unique<ClipPromptManager>(file, 2);
            rejudge_check_prompt_dim(*prompt_manager_);
            prompt_manager_->self_test();
        } catch (const std::exception& e) {
            EP_LOGE(" %s failed. %s\n", "(prompt_manager_ load)", e.what());
            return EVENT_PLUGIN_ECHECK;
        }
        // Without prompts the CLIP verdict stays missing and the classifiers' verdict is final.
        if (prompt_manager_->prompt_num_ <= 0)
            EP_LOGW("prompt file is missing or holds no prompt: %s\n", "CLIP decides nothing");
        clip_ = std::make_unique<Clip>(ptba_param, hMem);
        EP_CHECK(clip_->check_is_valid(), "(clip_->check_is_valid() != false)",
                 "RejudgeDoubleOcClip::Create clip_ check_is_valid failed", -15);
    }
    return 0;
}

// Runs the combined classification for each object and attaches the outcome; it does not write the
// filter flag itself. An error ends the loop, and objects already handled keep their attributes.
int32_t RejudgeDoubleOcClip::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK(input.rules && input.rules->num == 1, "(rules->num == 1)",
             "rejudge rule num must be 1", -15);
    const int32_t param_e = input.debug ? input.debug->param_e : 0;
    if (param_e & 2) rejudge_show(content_, 2, "", func_type_, size_filter_);
    if (param_e & 1) {
        ep_print(EP_YELLOW, "RejudgeDoubleOcClip::show_param\n");
        ep_print(EP_YELLOW, "func_type_:\t        %d\n", func_type_);
        ep_print(EP_YELLOW, "disable_fliter_:\t   %d\n", disable_fliter_);
        ep_print(EP_YELLOW, "clip_cool_down_time_:\t %d\n", clip_cool_down_time_);
        ep_print(EP_YELLOW, "vec_model_info_(%ld):\n", static_cast<long>(vec_model_info_.size()));
        for (const ModelInfo& m : vec_model_info_)
            ep_print(
                EP_YELLOW,
                "sub_func: %d | cap: %d | coarse_name: %s | fine_name: %s | prompt_name: %s \n",
                m.sub_func, m.cap, m.coarse_name.c_str(), m.fine_name.c_str(),
                m.prompt_name.c_str());
        const EventPluginSizeFilter& sf = size_filter_;
        ep_print(EP_YELLOW, "[size_filter]mode:%d method:%d min_size(%d,%d) max_size(%d,%d)\n",
                 sf.mode, sf.method, sf.min_w, sf.min_h, sf.max_w, sf.max_h);
    }
    if (!input.pipe_od) return 0;
    const int32_t n = std::min(input.pipe_od->num, output.cols);
    for (int32_t i = 0; i < n; ++i) {
        const zvpipe_od_obj_t& object = input.pipe_od->obj[i];
        // The detector's type is the starting value because double_oc_verdict() falls back to it
        // when the coarse stage gave none. The sub-type starts at 0, which means none was
        // confirmed.
        ClassifyResult verdict{object.type, 0, 0.0f};
        EP_CALL("run_classifications(pic_v2, &pipe_od->objects[i], classify_result, debug_param)",
                run_classifications(input.pic_v2, object, &verdict, input.debug));
        // With disable_fliter_ at its default of 1, every object gets an attribute. At 0, an
        // object of non-zero type whose sub-type was not confirmed gets none.
        if (verdict.sub_type > 0 || object.type == 0 || disable_fliter_ > 0) {
            // The fraction is cut off, so 0.755 becomes 75. The fixed values 1.1 and 1.2 set by
            // double_oc_verdict() become 110 and 120, so this number can exceed 100.
            const int32_t conf = static_cast<int32_t>(verdict.confidence * 100.0f);
            if (out_attr_bold_type_sub_type(output.output[static_cast<size_t>(i)], verdict, conf,
                                            "RejudgeDoubleOcClip") != 0) {
                EP_LOGE("%s return error! code:%d\n",
                        "out_attr_bold_type_sub_type(&output.matrix[i].attrs[output.matrix[i].attr_"
                        "num++], "
                        "classify_result)",
                        -1);
                return EVENT_PLUGIN_EFAIL;
            }
            EP_LOGI("oc_output.bold_:%d, sub:%d\n", verdict.bold_type, verdict.sub_type);
        }
    }
    return 0;
}

// Merges the three opinions into *result, whose incoming type and sub-type matter as fallbacks.
// Take coarse type 4 at 0.5, fine type 4 with sub-type 12 at 0.8, no CLIP opinion and a threshold
// of 0.9: the result is type 4, sub-type 12, confidence 0.4. With coarse at 0.95 the confidence
// becomes 1.2 instead.
void double_oc_verdict(const ClassifyResult& coarse, const ClassifyResult& fine,
                       const ClassifyResult& clip, bool clip_only, float animal_thresh,
                       ClassifyResult* result) {
    // The product is used only when the coarse confidence is above 0.1. A coarse stage that did
    // not run has confidence 0, and multiplying by it would wipe out the fine stage's value.
    result->confidence =
        coarse.confidence > 0.1f ? fine.confidence * coarse.confidence : fine.confidence;
    const int32_t t = coarse.bold_type == -1 ? result->bold_type : coarse.bold_type;
    result->bold_type = t;
    // The fine sub-type counts only if the fine type agrees with the chosen one and that type is
    // 194 or 4. Otherwise the sub-type stays as the caller set it.
    if (fine.bold_type == t && (t == 194 || t == 4)) result->sub_type = fine.sub_type;
    const bool clip_missing = clip.bold_type == -1 || clip.sub_type == -1;
    bool final_verdict = false;
    // These values lie above 1 and replace the product. Type 4 gets 1.2 only above the threshold
    // and not when CLIP works alone, type 194 keeps its product, and all other types get 1.1.
    if (t == 4) {
        if (!clip_only && coarse.confidence > animal_thresh) result->confidence = 1.2f;
    } else if (t != 194) {
        result->confidence = 1.1f;
    }
    // Missing is decided by the types, not the confidence, because an unused CLIP verdict starts
    // with confidence 1.0. The classifiers' verdict is then final, with confidence 0 if there were
    // no classifiers.
    if (clip_missing) {
        if (clip_only) result->confidence = 0.0f;
        final_verdict = true;
    }
    if (!final_verdict) {
        // CLIP may replace the type but not raise the confidence. For clip type 7 at 0.5, the type
        // becomes 7, the sub-type 0, and the confidence stays what the earlier steps left. The
        // comparison is made in double, where a float 0.3 is slightly larger than 0.3 and so
        // passes.
        if (static_cast<double>(clip.confidence) > 0.3) {
            result->bold_type = clip.bold_type;
            if (clip.bold_type != 194 && clip.bold_type != 4) result->sub_type = 0;
            ep_print(EP_GREEN, "update clip type:\n");
        }
        if (clip_only) result->confidence = 0.0f;
    }
}

// Runs the loaded stages in the order coarse, fine, CLIP and passes their opinions to
// double_oc_verdict(). *result is changed only in that last step, so an error in a stage leaves
// the caller's starting verdict intact.
int32_t RejudgeDoubleOcClip::run_classifications(const zvivs_pic_v2_t* pic_v2,
                                                 const zvpipe_od_obj_t& object,
                                                 ClassifyResult* result,
                                                 const EventPluginDebugParam* debug) {
    const bool timed = debug && debug->time_e;
    const int32_t feature_e = debug ? debug->feature_e : 0;
    // A type of -1 marks a stage that gave no opinion, and the merging relies on it for the coarse
    // and CLIP stages.
    ClassifyResult coarse{-1, -1, 0.0f}, fine{-1, -1, 0.0f}, clip{-1, -1, 1.0f};
    double mark = timed ? nowMs() : 0.0;
    // Each call restarts the mark, so a line shows the cost of its own stage and not the total so
    // far.
    auto lap = [&](const char* name) {
        if (!timed) return;
        const double now = nowMs();
        std::printf("%s :\t\tcost = %.3f ms\n", name, now - mark);
        mark = now;
    };
    if (img_class_coarse_) {
        EP_LOGI("img_class_coarse_ run\n");
        EP_CALL("img_class_coarse_->process_vx(inputvx, &outputvx)",
                img_class_coarse_->process_vx(pic_v2, object, &coarse));
        lap("img_class_coarse process");
    }
    if (img_class_fine_) {
        EP_LOGI("img_class_fine_ run\n");
        EP_CALL("img_class_fine_->process_vx(inputvx, &outputvx)",
                img_class_fine_->process_vx(pic_v2, object, &fine));
        lap("img_class_fine   process");
    }
    // With no classifier loaded, the detector's own answer fills both places. The coarse
    // confidence of 1.0 keeps the product equal to the detector's confidence. An object of type 0
    // is left out, so its opinions stay at -1.
    if (!img_class_coarse_ && !img_class_fine_ && object.type > 0) {
        coarse = {object.type, 0, 1.0f};
        fine = {object.type, object.sub_type, object.conf};
    }
    if (clip_ && prompt_manager_ && object.conf <= 1.0f) {
        const int32_t w = pic_v2 ? static_cast<int32_t>(pic_v2->width) : 0,
                      h = pic_v2 ? static_cast<int32_t>(pic_v2->height) : 0;
        // Objects near the picture's edge skip CLIP; the margin is 1.5% of the shorter side, cut
        // to whole pixels. For 1920x1080 it is 16, so the rectangle must lie within 16 to 1904
        // across and 16 to 1064 down. A skipped object keeps a missing CLIP verdict.
        const int32_t m = static_cast<int32_t>(std::min(w, h) * 0.015);
        if (object.rect.ul.x >= m && object.rect.ul.y >= m && object.rect.lr.x <= w - m &&
            object.rect.lr.y <= h - m) {
            EP_LOGI("img_clip_ run\n");
            zvpipe_output_od_t one{};
            one.byte_size = 128;
            one.obj = const_cast<zvpipe_od_obj_t*>(&object);
            one.num = 1;
            zvivs_balg_clip_output_t* clip_output = nullptr;
            EP_CALL("clip_->process(pic_v2, &pipe_od, &clip_output)",
                    clip_->process(pic_v2, &one, &clip_output));
            int32_t r;
            try {
                r = prompt_manager_->process(clip_output->feature_data[0].data, 0, feature_e);
            } catch (const std::exception& e) {
                EP_LOGE(" %s failed. %s\n", "(prompt_manager_->process)", e.what());
                r = -1;
            }
            EP_CALL(
                "prompt_manager_->process((float*)clip_output->feature_data[0].feat_data, 0, "
                "debug_param->feature_e)",
                r);
            // With no matching group, or with use_clip_ at 0, `clip` keeps its -1 types. The
            // group's average serves as the CLIP confidence tested against 0.3 later.
            if (use_clip_ && !prompt_manager_->topn_groups_.empty()) {
                const PromptGroup& g = prompt_manager_->topn_groups_[0];
                clip = {g.main_type, g.sub_type, g.average};
            }
            lap("img_clip        process");
        } else {
            EP_LOGI("near_region_edge\n");
        }
    }
    EP_LOGI("This frame_id: %d, target_id: %d \n", pic_v2 ? static_cast<int32_t>(pic_v2->index) : 0,
            object.detect_id);
    // True when CLIP is the only loaded stage, even if this object skipped it at the edge. The
    // merging then sets the confidence to 0 in every case.
    const bool clip_only = clip_ && !img_class_coarse_ && !img_class_fine_;
    ep_print(EP_YELLOW, "coarse_bold_type:%6d, coarse_sub_type:%6d, coarse_confidence:%.3f\n",
             coarse.bold_type, coarse.sub_type, static_cast<double>(coarse.confidence));
    ep_print(EP_YELLOW, "  fine_bold_type:%6d,   fine_sub_type:%6d,   fine_confidence:%.3f\n",
             fine.bold_type, fine.sub_type, static_cast<double>(fine.confidence));
    ep_print(EP_YELLOW, "  clip_bold_type:%6d,   clip_sub_type:%6d,   clip_confidence:%.3f\n",
             clip.bold_type, clip.sub_type, static_cast<double>(clip.confidence));
    double_oc_verdict(coarse, fine, clip, clip_only, animal_thresh_, result);
    ep_print(EP_RED, "result_bold_type:%6d, result_sub_type:%6d, result_confidence:%.6f\n",
             result->bold_type, result->sub_type, static_cast<double>(result->confidence));
    return 0;
}

// Create() also calls this first, when the members may still be empty, so each step has to accept
// an empty pointer. The parsed settings and the model list are kept.
int32_t RejudgeDoubleOcClip::Destroy() {
    release(img_class_coarse_, "img_class_coarse_ free\n");
    release(img_class_fine_, "img_class_fine_ free\n");
    rejudge_free_prompts(prompt_manager_, clip_, "[clip_] free\n");
    return 0;
}

EVENT_PLUGIN_REGISTER(RejudgeOcClip)
EVENT_PLUGIN_REGISTER(RejudgeDoubleOcClip)
