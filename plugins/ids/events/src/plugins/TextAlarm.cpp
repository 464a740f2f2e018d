// TextAlarm: feature comparison of vision-language alarms against the rule's databases.
#include "plugins/ids/events/TextAlarm.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/zoo/ZooIds.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/events/EventPluginUtils.h"
#include "plugins/ids/events/RejudgeCommon.h"
#include "shared/vds/zvivs_vds_rule_info.h"

namespace {

constexpr uint32_t kCompareItem = 46;
constexpr int32_t kRecordBytes = 64;
constexpr int32_t kMaxDb = 10;

// The object's feature attribute: type word 6, fourth word 125; its pointer at byte 16.
const uint8_t* find_feature(const zvpipe_od_obj_t& o) {
    if (o.attr_num < 1) {
        EP_LOGE(" %s failed. %s\n", "(object->attr_num > 0)", "object attr_num is 0");
        return nullptr;
    }
    for (int32_t i = 0; i < o.attr_num; ++i) {
        const auto* a =
            o.attr_array ? static_cast<const zvpipe_od_attr_entry_t*>(o.attr_array[i]) : nullptr;
        if (!a) {
            EP_LOGE(" %s failed. %s\n", "(object->attr_array[i]!=NULL)",
                    "object attr_array[i] NULL");
            return nullptr;
        }
        if (a->kind == 6 && a->id == 125) {
            ep_print(EP_YELLOW, "success parse zvivs_obj_feature_t %p\n", a->value);
            return static_cast<const uint8_t*>(a->value);
        }
    }
    return nullptr;
}

int32_t read_i32(const uint8_t* p, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, p + at, 4);
    return v;
}

}  // namespace

int32_t TextAlarm::Create(const zvpipe_create_tba_tag*, ZVIVS_SDK_Utils_MemHndl hMem,
                          const nlohmann::json& content) {
    Destroy();
    hMem_ = hMem;
    p_qbic_hdl_ = nullptr;
    pos_thresh_ = 0.3f;
    sot_thresh_ = 0.5f;
    content_ = content;
    qbic_mem_info_ = ForeignMemInfo{};
    qbic_mem_info_.byte_size = 128;
    featur_info = TextAlarmRequest{};
    db_ids_ = static_cast<int32_t*>(balg_ox_calloc(hMem_, kMaxDb * 4));
    db_threshs_ = static_cast<float*>(balg_ox_calloc(hMem_, kMaxDb * 4));
    rejudge_param_number(content_, "pos_thresh", &pos_thresh_);
    rejudge_param_number(content_, "sot_thresh", &sot_thresh_);
    ep_print(EP_YELLOW, "ansys results(default) param: pos_thresh_: %.3f, sot_thresh_: %.3f\n",
             static_cast<double>(pos_thresh_), static_cast<double>(sot_thresh_));
    return 0;
}

int32_t TextAlarm::Control(int32_t cmd, void* param) {
    if (cmd != ZVPIPE_CMD_TBA_SET_QBIC_HANDLE) {
        EP_LOGE("%s unsupport cmd(%d)\n", "Control", cmd);
        return 0;
    }
    const auto* info = static_cast<const EventPluginAlgHandleInfo*>(param);
    EP_CHECK(info != nullptr, "(p_alg_hdl_info != NULL)",
             "TextAlarm::Control p_alg_hdl_info is  null", -15);
    if (p_qbic_hdl_) {
        p_qbic_hdl_ = info->alg_handle;
        return 0;
    }
    ep_print(EP_YELLOW, "[%s] p_alg_hdl_info->alg_handle:%p, camera_id:%d\n", "event_plugin",
             static_cast<void*>(info->alg_handle), info->camera_id);
    p_qbic_hdl_ = info->alg_handle;
    EP_CALL(
        "calloc_qbic_info(p_qbic_hdl_, hMem_, &qbic_mem_info_)",
        foreign_calloc_result(p_qbic_hdl_, 672, hMem_, &qbic_mem_info_, -1, "calloc_qbic_info"));
    return 0;
}

int32_t TextAlarm::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK(p_qbic_hdl_ != nullptr && qbic_mem_info_.result_mem_ptr != nullptr,
             "(p_qbic_hdl_ != NULL)", " set cmd qbic hdl before process", -15);
    if (!input.rules || !input.pipe_od) return 0;
    const int32_t rows = std::min(input.rules->num, output.rows);
    const int32_t cols = std::min(input.pipe_od->num, output.cols);
    for (int32_t r = 0; r < rows; ++r) {
        const zvivs_rule_cfg_info_t& rule = input.rules->rule[r];
        for (int32_t c = 0; c < cols; ++c) {
            EP_CHECK(rule.function_info_ext != nullptr, "(rule->function_info_ext != NULL)",
                     " func_ext is null", -15);
            const uint8_t* feature = find_feature(input.pipe_od->obj[c]);
            EP_CHECK(feature != nullptr, "(obj_feature != NULL)", " obj_feature is null", -15);
            EP_CALL("judge_text_alarm(obj_feature, rule, output.matrix[r * output.cols + c])",
                    judge_text_alarm(feature, rule,
                                     output.output[static_cast<size_t>(r * output.cols + c)]));
        }
    }
    return 0;
}

int32_t TextAlarm::judge_text_alarm(const uint8_t* feature, const zvivs_rule_cfg_info_t& rule,
                                    EventPluginResult& result) {
    const zvivs_rule_func_ext_info_t& ext = *rule.function_info_ext;
    const int32_t entries = ext.db_info ? std::max(ext.db_num, 0) : 0;
    featur_info = TextAlarmRequest{};
    featur_info.byte_size = 128;
    featur_info.kind = 101;
    featur_info.feat_word = read_i32(feature, 24);
    std::memcpy(&featur_info.feature, feature + 16, sizeof(void*));
    featur_info.count = 1;
    featur_info.feat_dims = read_i32(feature, 12);
    featur_info.db_num = std::min(entries, kMaxDb);
    for (int32_t k = 0; k < featur_info.db_num; ++k) {
        db_ids_[k] = ext.db_info[k].db_id;
        db_threshs_[k] = 0.01f;
    }
    featur_info.db_ids = db_ids_;
    featur_info.db_threshs = db_threshs_;

    const ForeignFeatureCompare compare = foreign_entry<ForeignFeatureCompare>(p_qbic_hdl_, 640);
    EP_CHECK(compare != nullptr, "(featureCompareSyncV2 != NULL)",
             "handle without comparison entry", -15);
    void* p_result = qbic_mem_info_.result_mem_ptr;
    int32_t rc = compare(p_qbic_hdl_, 1, &featur_info, &p_result);
    if (rc < 0) {
        EP_LOGE("%s return error! code:%d\n",
                "p_qbic_hdl->featureCompareSyncV2(p_qbic_hdl, 1, featur_info, &p_result)", rc);
        return rc;
    }
    const char* inner =
        "judge_text_alarm_inner(qbic_result, rule, matrix_ele.fliter, pos_thresh_, sot_thresh_, "
        "dbID)";
    // The result lies in the memory the plugin gave the peer; nothing outside it is read.
    const ForeignResult res(qbic_mem_info_.result_mem_ptr, qbic_mem_info_.result_mem_size);
    const uint8_t* item = res.find_item(p_result, kCompareItem);
    auto fail = [&](const char* cond, const char* msg, int32_t code) {
        EP_LOGE(" %s failed. %s\n", cond, msg);
        EP_LOGE("%s return error! code:%d\n", inner, code);
        return code;
    };
    if (!item) return fail("(qbic_results != NULL)", "qbic_results is null", -15);
    const uint8_t* header = res.pointer_at(item, 8, 24);
    if (!header) return fail("(qbic_results->result != NULL)", "qbic_results->result is null", -15);
    const int32_t qbic_num = read_i32(header, 16);
    if (qbic_num <= 0) return fail("(qbic_num > 0)", "qbic_num <= 0 error", -15);
    auto* records = const_cast<uint8_t*>(
        res.pointer_at(header, 8, static_cast<size_t>(qbic_num) * kRecordBytes));
    if (!records)
        return fail("(qbic_results->result->pstFeatureCompareResult != NULL)",
                    "qbic_results->result->pstFeatureCompareResult is null", -15);

    // The rule's positive threshold.
    const auto* vlm = rule.function_nr >= 1
                          ? static_cast<const zvivs_iaa_vlm_func_t*>(rule.function_info_ptr[0])
                          : nullptr;
    const char* pos_error = nullptr;
    if (rule.function_nr != 1 || !vlm)
        pos_error = "rule function nr must be 1\n";
    else if (static_cast<uint32_t>(vlm->word[1]) != ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE)
        pos_error = "rule function type must be ZVIVS_IAA_FUNC_TYPE_VLM_RULE\n";
    if (pos_error || vlm->sub_func_type != 1) {
        if (pos_error)
            EP_LOGE("%s", pos_error);
        else
            EP_LOGE("rule function type get error sub_func_type: %d\n", vlm->sub_func_type);
        EP_LOGE("%s return error! code:%d\n", "get_rule_pos_thresh_by_rule(rule, &pos_thresh)", -2);
        EP_LOGE("%s return error! code:%d\n", inner, -2);
        return EVENT_PLUGIN_EPARAM;
    }
    float pos = static_cast<float>(vlm->word[4]) / 10000.0f;
    if (!(pos > 0.0f && pos <= 1.0f)) {
        pos = pos_thresh_;
        EP_LOGW("rule sensity is invalid, value(%d)-mode(%d), set default pos thresh value: %.4f\n",
                vlm->word[4], vlm->sub_func_type, static_cast<double>(pos));
    }

    int32_t filter = 0, pos_idx = -1, dbID = -1;
    float sot = sot_thresh_;
    bool decided = false;
    for (int32_t j = 0; j < qbic_num && !decided; ++j) {
        uint8_t* rec = records + static_cast<size_t>(j) * kRecordBytes;
        const int32_t id = read_i32(rec, 4);
        float sim = 0;
        std::memcpy(&sim, rec + 8, 4);
        int32_t k = 0;
        while (k < entries && ext.db_info[k].db_id != id) ++k;
        if (k == entries || ext.db_info[k].db_type != 1) continue;
        const int32_t t = ext.db_info[k].db_thresh;
        if (t >= 1 && t <= 100) {
            sot = static_cast<float>(t) / 100.0f;
        } else {
            sot = sot_thresh_;
            EP_LOGW("db_id(%d) similarity(%d) is invalid, set default sot thresh: %.4f\n", k, t,
                    static_cast<double>(sot_thresh_));
        }
        dbID = id;
        if (sim < pos * 100.0f) {
            filter = 1;
            ep_print(EP_YELLOW, "db_id:%d similarity:%f < pos_thresh(%f)\n", id,
                     static_cast<double>(sim), static_cast<double>(pos * 100.0f));
            decided = true;
        } else {
            pos_idx = j;
        }
    }
    if (!decided) {
        if (pos_idx == -1) return fail("(pos_idx != -1)", "pos_idx == -1 error", -15);
        float m = -INFINITY;
        for (int32_t j = 0; j < qbic_num; ++j) {
            float s = 0;
            std::memcpy(&s, records + static_cast<size_t>(j) * kRecordBytes + 8, 4);
            m = std::max(m, s);
        }
        float sum = 0.0f;
        for (int32_t j = 0; j < qbic_num; ++j) {
            float s = 0;
            std::memcpy(&s, records + static_cast<size_t>(j) * kRecordBytes + 8, 4);
            sum += std::exp(s - m);
        }
        float share_pos = 0.0f;
        for (int32_t j = 0; j < qbic_num; ++j) {
            uint8_t* rec = records + static_cast<size_t>(j) * kRecordBytes;
            float s = 0;
            std::memcpy(&s, rec + 8, 4);
            const float share = std::exp(s - m) / sum;
            std::memcpy(rec + 32, &share, 4);
            if (j == pos_idx) share_pos = share;
        }
        if (share_pos < sot) {
            filter = 1;
            ep_print(EP_YELLOW, "softSim:%f < sot_thresh(%f)\n", static_cast<double>(share_pos),
                     static_cast<double>(sot));
        }
    }
    // The judgement only ever raises the flag; the record carries it as it then stands.
    if (filter) result.filter = 1;

    // Both attributes, or neither: a list without room for two stays as it is.
    if (result.attr_num < 0 || result.attr_num > EVENT_PLUGIN_ATTR_MAX - 2) {
        EP_LOGE(" %s failed. %s\n", "(attr_num + 2 <= EVENT_PLUGIN_ATTR_MAX)",
                "attribute list is full");
        return EVENT_PLUGIN_EFAIL;
    }
    const size_t copy_bytes = static_cast<size_t>(qbic_num) * kRecordBytes + 128;
    auto* copy = static_cast<uint8_t*>(ZVIVS_SDK_MemCalloc(copy_bytes));
    auto* text = static_cast<uint8_t*>(ZVIVS_SDK_MemCalloc(128));
    if (!copy || !text) {
        ZVIVS_SDK_MemFree(copy);
        ZVIVS_SDK_MemFree(text);
        EP_LOGE(
            "%s return error! code:%d\n",
            "get_mem_qbic_from_shared_mem(&matrix_ele.attrs[matrix_ele.attr_num++], qbic_result)",
            -1);
        return EVENT_PLUGIN_EFAIL;
    }
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(copy) + 31) & ~uintptr_t(31);
    auto* copy_header = reinterpret_cast<uint8_t*>(aligned + 32);
    auto* copy_records = reinterpret_cast<uint8_t*>(aligned + 96);
    std::memcpy(copy, item, 8);
    std::memcpy(copy + 8, &copy_header, sizeof(void*));
    std::memcpy(copy_header, header, 8);
    std::memcpy(copy_header + 8, &copy_records, sizeof(void*));
    std::memcpy(copy_header + 16, &qbic_num, 4);
    std::memcpy(copy_records, records, static_cast<size_t>(qbic_num) * kRecordBytes);
    const int32_t size128 = 128, type171 = 171;
    std::memcpy(text, &size128, 4);
    std::memcpy(text + 4, &type171, 4);
    std::memcpy(text + 8, &result.filter, 4);
    std::memcpy(text + 16, &dbID, 4);
    result.attr[result.attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(copy);
    result.attr[result.attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(text);
    return 0;
}

int32_t TextAlarm::Destroy() {
    if (qbic_mem_info_.result_mem_ptr) balg_ox_free(hMem_, qbic_mem_info_.result_mem_ptr);
    qbic_mem_info_.result_mem_ptr = nullptr;
    if (db_ids_) balg_ox_free(hMem_, db_ids_);
    if (db_threshs_) balg_ox_free(hMem_, db_threshs_);
    db_ids_ = nullptr;
    db_threshs_ = nullptr;
    return 0;
}

EVENT_PLUGIN_REGISTER(TextAlarm)
