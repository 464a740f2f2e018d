// MoreAccu: the host's feature-extraction handle computes the alarm object's feature and the
// rule's classifier handle answers "positive" or "negative" in a JSON verdict. MoreAccuTest runs
// a RejudgeClip inside and a feature classifier on its CLIP features, falling back to the
// RejudgeClip verdict where the classifier cannot decide.
#pragma once

#include <memory>
#include <string>

#include "plugins/common/zoo/ZooRecords.h"
#include "plugins/ids/events/EventPlugin.h"
#include "plugins/ids/events/RejudgeClip.h"
#include "plugins/ids/events/RejudgeForeign.h"
#include "plugins/ids/events/RejudgeOcClip.h"

class MoreAccu : public EventPlugin {
public:
    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t cmd, void* param) override;
    int32_t Destroy() override;
    ~MoreAccu() override { Destroy(); }

    // 0 "positive", 1 "negative", 0 when neither is found, -1 for a text that is not JSON.
    static int32_t parse_oc_json(const char* text);

    ZVIVS_SDK_Utils_MemHndl hMem_ = nullptr;
    void* block_ = nullptr;
    int32_t max_obj_num_ = 0;
    ivs_handle_t* p_fea_hdl_ = nullptr;
    ForeignMemInfo fea_mem_info_{};
    ForeignMemInfo oc_mem_info_{};
    zvivs_vds_per_frame_cfg_t* vds_per_frame = nullptr;

private:
    void** common_cfg_ = nullptr;
    uint8_t* vlm_input_ = nullptr;
    uint8_t* feature_inputs_ = nullptr;
    void** feature_ptrs_ = nullptr;
};

class MoreAccuTest : public EventPlugin {
public:
    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override;
    ~MoreAccuTest() override { Destroy(); }

    // The decision table of the feature classifier: 0 keep, 1 filter, 2 undecided.
    static int32_t decide(int32_t bold_type, float score, int32_t* out_type);

    // The feature classifier (a classification model over CLIP features).
    std::unique_ptr<ImgClass> feat_class_;
    std::unique_ptr<RejudgeClip> rejudge_clip_;

private:
    std::vector<EventPluginResult> inner_results_;
};
