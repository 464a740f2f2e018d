// RejudgeOcClip: an object classifier decides an alarm when it is confident, else the CLIP
// feature's best prompt group does; a kept object carries the decided type as its verdict
// attribute. ImgClass holds one classification model for it, RejudgeDoubleOcClip and MoreAccuTest.
#pragma once

#include <memory>

#include "plugins/common/zoo/ZooRecords.h"
#include "plugins/ids/events/Clip.h"
#include "plugins/ids/events/ClipPromptManager.h"
#include "plugins/ids/events/EventPlugin.h"

struct ClassifyResult {
    int32_t bold_type = -1;
    int32_t sub_type = -1;
    float confidence = 0.0f;
};

class ImgClass {
public:
    explicit ImgClass(const zvpipe_create_tba_tag* ptba_param);
    ~ImgClass();
    ImgClass(const ImgClass&) = delete;
    ImgClass& operator=(const ImgClass&) = delete;

    bool check_is_valid() const { return valid_; }
    // One object of the frame through the model; its class into out. 0, -15 without a model, or
    // the model's code.
    int32_t process_vx(const zvivs_pic_v2_t* pic_v2, const zvpipe_od_obj_t& object,
                       ClassifyResult* out);
    // One feature vector (a feature classifier's input) through the model; as process_vx.
    int32_t process_feature(void* feature, ClassifyResult* out);

    void* p_oc_handle_ = nullptr;
    bool valid_ = true;

private:
    // The model over the prepared input entry.
    int32_t classify(ClassifyResult* out);

    zvivs_alg_oc_input_obj_t oc_obj_{};
    zvivs_alg_oc_input_t oc_list_{};
    zvivs_alg_oc_wrapper_t inputvx_{};
    zvivs_alg_oc_output_obj_t output_obj_{};
    zvivs_alg_oc_attr_t output_attr_[4]{};
    zvivs_alg_oc_wrapper_t outputvx_{};
};

class RejudgeOcClip : public EventPlugin {
public:
    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override;
    ~RejudgeOcClip() override { Destroy(); }

    std::unique_ptr<ClipPromptManager> prompt_manager_;
    float oc_thresh_ = 0.8f;
    std::unique_ptr<Clip> clip_;
    std::unique_ptr<ImgClass> img_class_;

private:
    int32_t rejudge(const zvivs_pic_v2_t* pic_v2, const zvpipe_od_obj_t& object,
                    EventPluginResult& result, int32_t feature_e);
};

class RejudgeDoubleOcClip : public EventPlugin {
public:
    struct ModelInfo {
        int32_t sub_func = 0;
        int32_t cap = 0;
        std::string coarse_name;
        std::string fine_name;
        std::string prompt_name;
    };

    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override;
    ~RejudgeDoubleOcClip() override { Destroy(); }

    // The verdict of one object (classify_result comes in as (object type, 0, 0)).
    int32_t run_classifications(const zvivs_pic_v2_t* pic_v2, const zvpipe_od_obj_t& object,
                                ClassifyResult* result, const EventPluginDebugParam* debug);

    std::unique_ptr<ClipPromptManager> prompt_manager_;
    std::unique_ptr<Clip> clip_;
    std::unique_ptr<ImgClass> img_class_coarse_;
    std::unique_ptr<ImgClass> img_class_fine_;
    int32_t disable_fliter_ = 1;
    int32_t clip_cool_down_time_ = 10;
    int32_t use_clip_ = 1;
    std::vector<ModelInfo> vec_model_info_;
    float animal_thresh_ = 0.9f;

private:
    int32_t parse_self_content();
};

// The public object type the verdict attribute stores for an algorithm type (-1, none, as 0).
int32_t verdict_pub_type(int32_t bold_type);

// The classifier's say on an alarm object: it decides only above its threshold (strictly; a
// confidence that is not a number never decides), and then keeps the alarm when bit 0 of func_type
// is set and it agrees with the pipeline (same type and sub type, or a pipeline person it calls
// type 3), or when bit 1 is set and its type is 1 to 4.
enum class OcVerdict { kStands, kFiltered, kUnsure };
OcVerdict oc_verdict(const ClassifyResult& oc, int32_t obj_type, int32_t obj_sub_type,
                     int32_t func_type, float oc_thresh);

// RejudgeDoubleOcClip's verdict from its three partial ones; result holds the object's type on
// entry. The confidence is fine x coarse above a coarse 0.1, then marked 1.2 for a confident
// animal (4) or 1.1 for any type but 194; a CLIP verdict with both types decides above 0.3.
void double_oc_verdict(const ClassifyResult& coarse, const ClassifyResult& fine,
                       const ClassifyResult& clip, bool clip_only, float animal_thresh,
                       ClassifyResult* result);

// Appends the verdict attribute (public type of bold_type, sub type, confidence in percent) to
// the object's result; -1 after its log lines when the block cannot be allocated or the list is
// full.
int32_t out_attr_bold_type_sub_type(EventPluginResult& result, const ClassifyResult& verdict,
                                    int32_t conf_percent, const char* who);
