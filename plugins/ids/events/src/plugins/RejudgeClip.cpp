// RejudgeClip (base features) and RejudgeClipV2 (prompt groups).
#include "plugins/ids/events/RejudgeClip.h"

#include <stdexcept>
#include <string>
#include <unordered_set>

#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/events/RejudgeCommon.h"

namespace {

const std::vector<std::string> kPerson{"人"};
const std::vector<std::string> kMotor{"机动车"};
const std::vector<std::string> kNonMotor{"非机动车"};
const std::vector<std::string> kAnimal{"动物", "猫", "狗", "牛", "马", "羊", "猪", "鸟"};
const std::vector<std::string> kStall{"摊位", "蔬菜摊", "水果摊", "杂货摊", "小吃摊", "摊贩"};
const std::vector<std::string> kAdvertising{"广告牌", "灯箱", "易拉宝", "展板", "横幅"};
const std::vector<std::string> kGarbage{"垃圾袋", "打包垃圾", "纸屑", "垃圾堆"};
const std::vector<std::string> kTrashCan{"垃圾桶"};
const std::vector<std::string> kParasol{"遮阳伞"};
const std::vector<std::string> kFurniture{"桌子", "椅子", "凳子"};
const std::vector<std::string> kBox{"盒子"};
const std::vector<std::string> kLaundry{"晾挂的衣物", "晾挂的被褥"};

bool among(const std::unordered_set<std::string>& top, const std::vector<std::string>& group) {
    for (const std::string& label : group)
        if (top.count(label)) return true;
    return false;
}

void print_filtered(const char* name, int32_t type, const std::vector<std::string>& top) {
    if (name)
        ep_print(EP_YELLOW, "[ReJudge]%s src_alarm_type:%d is filted ", name, type);
    else
        ep_print(EP_YELLOW, "[ReJudge]src_alarm_type is filted");
    ep_print(EP_YELLOW, "[ReJudge]names:");
    for (size_t i = 0; i < top.size(); ++i)
        ep_print(EP_YELLOW, "[%ld]:%s ", static_cast<long>(i), top[i].c_str());
    ep_print(EP_YELLOW, "\n");
}

// The types 1, 2 and 4 of get_ids_filter; -1 for another type.
int32_t ids_verdict(const std::unordered_set<std::string>& top, const std::string& best,
                    int32_t type) {
    switch (type) {
        case 1:
            return among(top, kPerson) || best == "非机动车" ? 0 : 1;
        case 2:
            return among(top, kMotor) ? 0 : 1;
        case 4:
            if (among(top, kPerson) || among(top, kMotor) || among(top, kNonMotor)) return 1;
            return among(top, kAnimal) ? 0 : 1;
        default:
            return EVENT_PLUGIN_EFAIL;
    }
}

}  // namespace

void rejudge_print_scores(const BaseFeatureSet& set) {
    for (size_t j = 0; j < set.scores.size() && j < set.ranked_names.size(); ++j)
        ep_print(EP_YELLOW, "%10s  %f\n", set.ranked_names[j].c_str(),
                 static_cast<double>(set.scores[j]));
    ep_print(EP_YELLOW, "\n\n");
}

int32_t rejudge_load_base_features(const zvpipe_create_tba_tag* ptba_param, const char* who,
                                   std::unique_ptr<BaseFeatureSet>* out) {
    const std::string null_path = std::string(who) + "::Create model path is null";
    EP_CHECK(ptba_param && ptba_param->base && ptba_param->base->model_path,
             "(ptba_param->base->model_path != NULL)", null_path.c_str(), -15);
    *out = std::make_unique<BaseFeatureSet>(std::string(ptba_param->base->model_path) + "/all");
    BaseFeatureSet& set = **out;
    // A set without rows would filter every alarm, one with rows but no matching labels judge by
    // the wrong names: both are refused here instead of deciding every frame wrongly.
    const std::string unusable = std::string(who) + "::Create base features and labels unusable";
    EP_CHECK(set.count > 0 && set.count == static_cast<int32_t>(set.names.size()),
             "(base_feat_->count > 0 && base_feat_->count == base_feat_->names.size())",
             unusable.c_str(), -15);
    for (int32_t i = 0; i < set.count; ++i) {
        const float* row = set.features.get() + static_cast<size_t>(i) * set.dim;
        set.query(row);
        rejudge_print_scores(set);
        set.compare_last_feature(row, set.dim);
    }
    return 0;
}

int32_t rejudge_label_verdict(const std::vector<std::string>& top, const std::string& best,
                              int32_t type) {
    const std::unordered_set<std::string> set(top.begin(), top.end());
    return ids_verdict(set, best, type);
}

int32_t RejudgeClip::get_ids_filter(const std::vector<std::string>& top, const std::string& best,
                                    int32_t type) {
    const std::unordered_set<std::string> set(top.begin(), top.end());
    const int32_t v = ids_verdict(set, best, type);
    if (v < 0) {
        ep_print(EP_RED, "[ReJudge]%s unsupprt src_alarm_type(%d)\n", "get_ids_filter", type);
        return 0;
    }
    if (v) print_filtered("get_ids_filter", type, top);
    return v;
}

int32_t RejudgeClip::get_object_filter(const std::vector<std::string>& top) {
    const std::unordered_set<std::string> set(top.begin(), top.end());
    const int32_t v = among(set, kPerson) || among(set, kMotor) || among(set, kAnimal) ? 0 : 1;
    if (v) print_filtered(nullptr, 0, top);
    return v;
}

int32_t RejudgeClip::get_icity_filter(const std::vector<std::string>& top, const std::string& best,
                                      int32_t type) {
    const std::unordered_set<std::string> set(top.begin(), top.end());
    int32_t v = ids_verdict(set, best, type);
    if (v < 0) {
        const std::vector<std::string>* group = nullptr;
        switch (type) {
            case 7:
                group = &kParasol;
                break;
            case 17:
                group = &kTrashCan;
                break;
            case 18:
                group = &kFurniture;
                break;
            case 19:
                group = &kGarbage;
                break;
            case 22:
                group = &kAdvertising;
                break;
            case 30:
                group = &kLaundry;
                break;
            case 38:
                group = &kBox;
                break;
            case 86:
                group = &kStall;
                break;
            default:
                break;
        }
        if (!group) {
            ep_print(EP_RED, "[ReJudge]%s unsupprt src_alarm_type(%d)\n", "get_icity_filter", type);
            return 0;
        }
        v = among(set, *group) ? 0 : 1;
    }
    if (v) print_filtered("get_icity_filter", type, top);
    return v;
}

int32_t RejudgeClip::Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                            const nlohmann::json& content) {
    take_content(content);
    const int32_t r = rejudge_load_base_features(ptba_param, "RejudgeClip", &base_feat_);
    if (r < 0) return r;
    clip_ = std::make_unique<Clip>(ptba_param, hMem);
    clip_output_ = nullptr;
    return 0;
}

int32_t RejudgeClip::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK(input.rules && input.rules->num == 1, "(rules->num == 1)",
             "rejudge rule num must be 1", -15);
    EP_CHECK(clip_ && base_feat_, "(clip_ != NULL)", "RejudgeClip not created", -15);
    clip_output_ = nullptr;
    const int32_t param_e = input.debug ? input.debug->param_e : 0;
    const int32_t feature_e = input.debug ? input.debug->feature_e : 0;
    rejudge_show(content_, param_e, "RejudgeClip::show_param", func_type_, size_filter_);
    zvivs_balg_clip_output_t* out = nullptr;
    EP_CALL("clip_->process(pic_v2, pipe_od, &clip_output_)",
            clip_->process(input.pic_v2, input.pipe_od, &out));
    clip_output_ = out;
    EP_CALL("rejudge(clip_output_, pipe_od, debug_param->feature_e, func_type_, output)",
            rejudge(clip_output_, input.pipe_od, feature_e, func_type_, output));
    return 0;
}

int32_t RejudgeClip::rejudge(const zvivs_balg_clip_output_t* clip_output,
                             const zvpipe_output_od_t* pipe_od, int32_t feature_e,
                             int32_t func_type, EventPluginOutput& output) {
    const int32_t n = std::min({clip_output->len, pipe_od->num, output.cols});
    std::vector<std::string> top;
    top.reserve(3);
    for (int32_t i = 0; i < n; ++i) {
        const float* feature = clip_output->feature_data[i].data;
        base_feat_->query(feature);
        if (feature_e) rejudge_print_scores(*base_feat_);
        base_feat_->compare_last_feature(feature, base_feat_->dim);
        const size_t k = std::min<size_t>(
            std::min<size_t>(base_feat_->count, base_feat_->ranked_names.size()), 3);
        top.assign(base_feat_->ranked_names.begin(),
                   base_feat_->ranked_names.begin() + static_cast<std::ptrdiff_t>(k));
        const std::string best = k > 0 ? top[0] : std::string();
        const int32_t type = pipe_od->obj[i].type;
        int32_t& flag = output.output[static_cast<size_t>(i)].filter;
        if (func_type & 1) flag = get_ids_filter(top, best, type);
        if (func_type & 2) flag = get_object_filter(top);
        if (func_type & 4) flag = get_icity_filter(top, best, type);
        EP_LOGI("[ReJudge]json_func_type(%d) idx(%d) filter(%d)\n", func_type, i, flag);
    }
    return 0;
}

int32_t RejudgeClip::get_clip_output(zvivs_balg_clip_output_t** out) const {
    if (!out || !clip_output_) return EVENT_PLUGIN_EFAIL;
    *out = clip_output_;
    return 0;
}

int32_t RejudgeClip::Destroy() {
    if (base_feat_) {
        base_feat_.reset();
        ep_print(EP_YELLOW, "[%s] free\n", "Destroy");
    }
    if (clip_) {
        clip_.reset();
        ep_print(EP_YELLOW, "[%s] free\n", "Destroy");
    }
    clip_output_ = nullptr;
    return 0;
}

void rejudge_check_prompt_dim(const ClipPromptManager& prompts) {
    // Scoring reads that many values of the CLIP feature: a longer vector would read past it.
    if (prompts.feature_dim_ != MAX_CLIP_FEATURE_DIMS)
        throw std::runtime_error("prompt FeatureDim " + std::to_string(prompts.feature_dim_) +
                                 " is not the CLIP feature's " +
                                 std::to_string(MAX_CLIP_FEATURE_DIMS));
}

std::unique_ptr<ClipPromptManager> rejudge_load_prompts(const char* model_path,
                                                        const char* module) {
    std::unique_ptr<ClipPromptManager> m;
    try {
        m = std::make_unique<ClipPromptManager>(model_path ? model_path : "", 1);
        rejudge_check_prompt_dim(*m);
        m->self_test();
    } catch (const std::exception& e) {
        EP_LOGE_M(module, " %s failed. %s\n", "(prompt_manager_ load)", e.what());
        return nullptr;
    }
    // Without prompts the plugin still comes up; its CLIP verdict then finds no group and keeps
    // the alarm, which the user learns from this line.
    if (m->prompt_num_ <= 0)
        EP_LOGW_M(module, "prompt_manager.json is missing or holds no prompt: %s\n",
                  "the CLIP verdict keeps every alarm");
    return m;
}

int32_t RejudgeClipV2::Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                              const nlohmann::json& content) {
    take_content(content);
    prompt_manager_ = rejudge_load_prompts(
        ptba_param && ptba_param->base ? ptba_param->base->model_path : nullptr,
        "new_rejudge_clip");
    EP_CHECK_M("new_rejudge_clip", prompt_manager_ != nullptr, "(prompt_manager_ != NULL)",
               "RejudgeClipV2::Create prompt_manager_ is null", -15);
    clip_ = std::make_unique<Clip>(ptba_param, hMem);
    clip_output_ = nullptr;
    return 0;
}

int32_t RejudgeClipV2::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK_M("new_rejudge_clip", input.rules && input.rules->num == 1, "(rules->num == 1)",
               "rejudge rule num must be 1", -15);
    EP_CHECK_M("new_rejudge_clip", clip_ && prompt_manager_, "(clip_ != NULL)",
               "RejudgeClipV2 not created", -15);
    clip_output_ = nullptr;
    const int32_t param_e = input.debug ? input.debug->param_e : 0;
    const int32_t feature_e = input.debug ? input.debug->feature_e : 0;
    rejudge_show(content_, param_e, "RejudgeClipV2::show_param", func_type_, size_filter_);
    zvivs_balg_clip_output_t* out = nullptr;
    EP_CALL_M("new_rejudge_clip", "clip_->process(pic_v2, pipe_od, &clip_output_)",
              clip_->process(input.pic_v2, input.pipe_od, &out));
    clip_output_ = out;
    EP_CALL_M("new_rejudge_clip",
              "rejudge(clip_output_, pipe_od, debug_param->feature_e, func_type_, output)",
              rejudge(clip_output_, input.pipe_od, feature_e, output));
    return 0;
}

int32_t RejudgeClipV2::rejudge(const zvivs_balg_clip_output_t* clip_output,
                               const zvpipe_output_od_t* pipe_od, int32_t feature_e,
                               EventPluginOutput& output) {
    const int32_t n = std::min({clip_output->len, pipe_od->num, output.cols});
    for (int32_t i = 0; i < n; ++i) {
        const int32_t bold_type = pipe_od->obj[i].type;
        int32_t r;
        try {
            r = prompt_manager_->process(clip_output->feature_data[i].data, bold_type, feature_e);
        } catch (const std::exception& e) {
            EP_LOGE_M("new_rejudge_clip", " %s failed. %s\n", "(prompt_manager_->process)",
                      e.what());
            r = -1;
        }
        if (r < 0) {
            EP_LOGE_M("new_rejudge_clip", "%s return error! code:%d\n",
                      "prompt_manager_->process((float*)p_clip_output->feature_data[i].feat_data, "
                      "bold_type, feature_e)",
                      r);
            return r;
        }
        int32_t& flag = output.output[static_cast<size_t>(i)].filter;
        if (prompt_manager_->topn_groups_.empty()) {
            ep_print(EP_RED, "%s topn_groups is empty\n", "rejudge");
            flag = 0;
            continue;
        }
        flag = prompt_manager_->topn_groups_[0].sub_type != 0 ? 1 : 0;
        EP_LOGW_M("new_rejudge_clip", "[RejudgeClipV2]json_func_type(%d) idx(%d) filter(%d)\n",
                  func_type_, i, flag);
    }
    return 0;
}

void rejudge_free_prompts(std::unique_ptr<ClipPromptManager>& prompt_manager,
                          std::unique_ptr<Clip>& clip, const char* clip_line) {
    if (prompt_manager) {
        prompt_manager.reset();
        ep_print(EP_YELLOW, "[prompt_manager_] free\n");
    }
    if (clip) {
        clip.reset();
        ep_print(EP_YELLOW, "%s", clip_line);
    }
}

int32_t RejudgeClipV2::Destroy() {
    rejudge_free_prompts(prompt_manager_, clip_, "[Destroy] free\n");
    clip_output_ = nullptr;
    return 0;
}

EVENT_PLUGIN_REGISTER(RejudgeClip)
EVENT_PLUGIN_REGISTER(RejudgeClipV2)
