// TextAlarm: the alarm objects of vision-language rules carry a feature; the host's feature
// comparison compares it with the rule's databases, and an object whose best database scores
// below the rule's positive threshold, or whose softmax share falls below the database's, is
// filtered. Every judged object gets the comparison copy and a text-alarm record as attributes.
#pragma once

#include "plugins/ids/events/EventPlugin.h"
#include "plugins/ids/events/RejudgeForeign.h"

// The comparison request (128 bytes).
struct TextAlarmRequest {
    int32_t byte_size;
    int32_t reserved0;
    int32_t kind;       // 8: 101
    int32_t feat_word;  // 12
    void* feature;      // 16
    int64_t count;      // 24: 1
    int32_t feat_dims;  // 32
    int32_t db_num;     // 36
    int32_t* db_ids;    // 40
    float* db_threshs;  // 48
    uint8_t reserved1[72];
};
static_assert(sizeof(TextAlarmRequest) == 128, "comparison request is 128 bytes");

class TextAlarm : public EventPlugin {
public:
    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t cmd, void* param) override;
    int32_t Destroy() override;
    ~TextAlarm() override { Destroy(); }

    ZVIVS_SDK_Utils_MemHndl hMem_ = nullptr;
    ivs_handle_t* p_qbic_hdl_ = nullptr;
    ForeignMemInfo qbic_mem_info_{};
    TextAlarmRequest featur_info{};
    int32_t* db_ids_ = nullptr;
    float* db_threshs_ = nullptr;
    float pos_thresh_ = 0.3f;
    float sot_thresh_ = 0.5f;

private:
    int32_t judge_text_alarm(const uint8_t* feature, const zvivs_rule_cfg_info_t& rule,
                             EventPluginResult& result);
};
