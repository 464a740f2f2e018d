// MoreAccu (host feature extraction and classifier handles) and MoreAccuTest (RejudgeClip with a
// feature classifier on its CLIP features).
#include "plugins/ids/events/MoreAccu.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iostream>

#include "plugins/common/zoo/ZooIds.h"
#include "plugins/common/zoo/zvivs_balg_oc.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/events/EventPluginUtils.h"
#include "shared/vds/zvivs_vds_rule_info.h"

namespace {

constexpr uint32_t kFeatureItem = 44;
constexpr uint32_t kVerdictItem = 132;
constexpr size_t kFeatureInputBytes = 1152;

uint8_t* carve(uintptr_t& p, size_t bytes) {
    p = (p + 31) & ~uintptr_t(31);
    auto* at = reinterpret_cast<uint8_t*>(p);
    p += bytes;
    return at;
}

template <class T>
void put(uint8_t* base, size_t at, T v) {
    std::memcpy(base + at, &v, sizeof v);
}

// The first entry of kind 1 in a list of 64-byte entries: its handle (byte 8).
ivs_handle_t* first_kind1(const uint8_t* entries, int32_t count) {
    for (int32_t i = 0; entries && i < count; ++i) {
        const uint8_t* e = entries + static_cast<size_t>(i) * 64;
        int32_t kind = 0;
        std::memcpy(&kind, e + 20, 4);
        if (kind != 1) continue;
        ivs_handle_t* h = nullptr;
        std::memcpy(&h, e + 8, sizeof h);
        return h;
    }
    return nullptr;
}

ivs_handle_t* find_classifier_handle(const zvivs_rule_cfg_info_t& rule) {
    const auto* vlm = rule.function_nr >= 1
                          ? static_cast<const zvivs_iaa_vlm_func_t*>(rule.function_info_ptr[0])
                          : nullptr;
    if (vlm && static_cast<uint32_t>(vlm->word[1]) == ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE)
        if (ivs_handle_t* h = first_kind1(vlm->ext_entries, vlm->entry_num)) return h;
    if (!rule.function_info_ext) return nullptr;
    const auto* ext = reinterpret_cast<const uint8_t*>(rule.function_info_ext);
    int32_t count = 0;
    const uint8_t* list = nullptr;
    std::memcpy(&count, ext + 20, 4);
    std::memcpy(&list, ext + 24, sizeof list);
    return first_kind1(list, count);
}

}  // namespace

int32_t MoreAccu::Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                         const nlohmann::json&) {
    Destroy();
    hMem_ = hMem;
    p_fea_hdl_ = nullptr;
    fea_mem_info_ = ForeignMemInfo{};
    fea_mem_info_.byte_size = 128;
    oc_mem_info_ = ForeignMemInfo{};
    // At least one feature-input block: the classifier call writes block 0.
    max_obj_num_ = std::max(ptba_param && ptba_param->base ? ptba_param->base->max_obj_num : 0, 1);
    // A configured object count whose block size does not fit the allocator's size fails as an
    // allocation would, instead of wrapping to a block too small for its records.
    const int64_t bytes = static_cast<int64_t>(max_obj_num_) * 1160 + 1440;
    block_ = bytes <= INT32_MAX ? balg_ox_calloc(hMem_, static_cast<int32_t>(bytes)) : nullptr;
    EP_CHECK(block_ != nullptr, "(block != NULL)",
             "MoreAccu::Create per-frame block allocation failed", -1);
    uintptr_t p = reinterpret_cast<uintptr_t>(block_);
    vds_per_frame =
        reinterpret_cast<zvivs_vds_per_frame_cfg_t*>(carve(p, sizeof(zvivs_vds_per_frame_cfg_t)));
    common_cfg_ = reinterpret_cast<void**>(carve(p, 2 * sizeof(void*)));
    vlm_input_ = carve(p, 128 + 32);
    feature_inputs_ = carve(p, kFeatureInputBytes * static_cast<size_t>(max_obj_num_));
    feature_ptrs_ =
        reinterpret_cast<void**>(carve(p, sizeof(void*) * static_cast<size_t>(max_obj_num_)));
    for (int32_t i = 0; i < max_obj_num_; ++i)
        put<void*>(feature_inputs_ + kFeatureInputBytes * static_cast<size_t>(i), 1128,
                   &feature_ptrs_[i]);
    common_cfg_[1] = vlm_input_;
    vds_per_frame->in_alg_results = common_cfg_;
    vds_per_frame->ext_objs = feature_inputs_;
    return 0;
}

int32_t MoreAccu::Control(int32_t cmd, void* param) {
    if (cmd != ZVPIPE_CMD_TBA_UPDATE_EXTRACT_FEATURE_HANDLE) {
        EP_LOGE("%s unsupport cmd(%d)\n", "Control", cmd);
        return 0;
    }
    const auto* info = static_cast<const EventPluginAlgHandleInfo*>(param);
    EP_CHECK(info != nullptr, "(p_alg_hdl_info != NULL)",
             "MoreAccuV2::Control p_alg_hdl_info is  null", -15);
    ep_print(EP_YELLOW, "[%s] First :p_alg_hdl_info->alg_handle:%p, camera_id:%d\n", "event_plugin",
             static_cast<void*>(info->alg_handle), info->camera_id);
    if (!p_fea_hdl_) {
        p_fea_hdl_ = info->alg_handle;
        EP_CALL(
            "calloc_fea_info(p_fea_hdl_, hMem_, &fea_mem_info_)",
            foreign_calloc_result(p_fea_hdl_, 688, hMem_, &fea_mem_info_, 4, "malloc_fea_info"));
    }
    p_fea_hdl_ = info->alg_handle;
    return 0;
}

int32_t MoreAccu::parse_oc_json(const char* text) {
    if (!text) {
        EP_LOGE("Not found oc_json\n");
        return 0;
    }
    EP_LOGI("OC_STR: %s\n", text);
    try {
        const nlohmann::json root = nlohmann::json::parse(text);
        if (!root.is_object() || !root.contains("Objects") || !root["Objects"].is_array()) {
            std::printf("Objects key is missing or not an array.\n");
        } else if (root["Objects"].empty()) {
            std::printf("Objects array is empty.\n");
        } else {
            const nlohmann::json& o = root["Objects"][0];
            if (o.is_object() && o.contains("Attribute") && o["Attribute"].is_array() &&
                !o["Attribute"].empty()) {
                for (const nlohmann::json& a : o["Attribute"]) {
                    if (!a.is_object() || !a.contains("Data") || !a.contains("DataType")) continue;
                    if (!a["DataType"].is_string() || a["DataType"].get<std::string>() != "string")
                        continue;
                    if (!a["Data"].is_array() || a["Data"].empty()) continue;
                    for (const nlohmann::json& d : a["Data"]) {
                        if (!d.is_string()) continue;
                        std::string v = d.get<std::string>();
                        std::transform(v.begin(), v.end(), v.begin(),
                                       [](unsigned char c) { return std::tolower(c); });
                        if (v == "positive") return 0;
                        if (v == "negative") return 1;
                    }
                }
                std::printf("Attribute Dont find a data named postive or negative\n");
            }
        }
    } catch (const nlohmann::json::exception& e) {
        std::cerr << "Error parsing JSON: " << e.what() << std::endl;
        return EVENT_PLUGIN_EFAIL;
    }
    EP_LOGE("Not found oc_json\n");
    return 0;
}

int32_t MoreAccu::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK(input.rules && input.rules->num == 1, "(rules->num == 1)",
             "more accu rule num must be 1", -15);
    EP_CHECK(vds_per_frame != nullptr, "(vds_per_frame != NULL)", "MoreAccu not created", -15);
    const int32_t n = input.pipe_od ? std::min(input.pipe_od->num, output.cols) : 0;
    EP_LOGI("pipe_od->num: %d\n", input.pipe_od ? input.pipe_od->num : 0);
    if (n <= 0 || !input.pic_v2) return 0;
    EP_CHECK(p_fea_hdl_ != nullptr && fea_mem_info_.result_mem_ptr != nullptr,
             "(p_fea_hdl_ != NULL)", "set cmd feature handle before process", -15);
    zvivs_pic_v2_t tmp_pic_v2 = *input.pic_v2;
    tmp_pic_v2.per_frame_cfg = vds_per_frame;
    zvivs_pic_v2_t* images[1] = {&tmp_pic_v2};
    const zvivs_rule_cfg_info_t& rule = input.rules->rule[0];
    for (int32_t c = 0; c < n; ++c) {
        const zvpipe_od_obj_t& o = input.pipe_od->obj[c];
        const char* get_text =
            "process_get_feature(p_fea_hdl_, &tmp_pic_v2, &fea_mem_info_, &pipe_od->objects[c], "
            "&pp_feature_result)";
        // The object's box as a four-point polygon in the 0..1023 space.
        zvivs_rect_tag rect1024{};
        int32_t r = ImageRectConvertToRect1024(&rect1024, &o.rect, input.pic_v2->width,
                                               input.pic_v2->height);
        if (r < 0) {
            // The chain of calls the conversion ran under, innermost first.
            for (const char* call :
                 {"ImageRectConvertToRect1024(&rect, &pipe_od->rect, img_size->width, "
                  "img_size->height)",
                  "pipe_od_to_vds_vlm_perframe((zvivs_vlm_input_perframe_t "
                  "*)vds_per_frame->common_cfg[1], obj_info, img_size)",
                  "vds_per_frame_cfg((zvivs_vds_per_frame_cfg_t*)image->per_frame_cfg, mem_info, "
                  "obj_info, &img_size)",
                  get_text})
                EP_LOGE("%s return error! code:%d\n", call, r);
            return r;
        }
        std::memset(vds_per_frame, 0, sizeof *vds_per_frame);
        vds_per_frame->byte_size = 128;
        vds_per_frame->type = 2;
        vds_per_frame->in_alg_results = common_cfg_;
        vds_per_frame->in_alg_result_nr = 2;
        vds_per_frame->ext_objs = feature_inputs_;
        common_cfg_[0] = &fea_mem_info_;
        common_cfg_[1] = vlm_input_;
        std::memset(vlm_input_, 0, 160);
        put<int32_t>(vlm_input_, 0, 128);
        put<int32_t>(vlm_input_, 4, 7);
        uint8_t* polygon = vlm_input_ + 128;
        put<void*>(vlm_input_, 8, polygon);
        put<int32_t>(polygon, 0, 4);
        const int16_t pts[8] = {rect1024.ul.x, rect1024.ul.y, rect1024.lr.x, rect1024.ul.y,
                                rect1024.lr.x, rect1024.lr.y, rect1024.ul.x, rect1024.lr.y};
        std::memcpy(polygon + 4, pts, sizeof pts);
        const ForeignProcessImageMulti process =
            foreign_entry<ForeignProcessImageMulti>(p_fea_hdl_, 520);
        EP_CHECK(process != nullptr, "(ProcessImageMulti != NULL)", "handle without process entry",
                 -15);
        void* result = nullptr;
        r = process(p_fea_hdl_, 1, images, &result);
        if (r < 0) {
            EP_LOGE("%s return error! code:%d\n",
                    "p_fea_hdl->ProcessImageMulti(p_fea_hdl, 1, &image, pResult)", r);
            EP_LOGE("%s return error! code:%d\n", get_text, r);
            return r;
        }
        const ForeignResult fea(fea_mem_info_.result_mem_ptr, fea_mem_info_.result_mem_size);
        if (!result) EP_LOGE(" %s failed. %s\n", "(result != NULL)", "result is null");
        // The feature item is the object's feature record itself; the classifier reads it.
        void* obj_feature =
            result ? const_cast<uint8_t*>(fea.find_item(result, kFeatureItem)) : nullptr;

        ivs_handle_t* oc = find_classifier_handle(rule);
        if (!oc) {
            EP_LOGE("rule id: %d, od idx: %d has some error, not filter, please check it \n",
                    rule.rule_id, c);
            continue;
        }
        // The classifier's result memory, grown when it asks for more than held.
        ForeignMemInfo need{};
        const ForeignMemInfoFn size_of = foreign_entry<ForeignMemInfoFn>(oc, 688);
        EP_CHECK(size_of != nullptr, "(GetFrameResultMemInfo != NULL)",
                 "handle without result-memory entry", -15);
        r = size_of(oc, &need);
        if (r < 0) {
            EP_LOGE("%s return error! code:%d\n",
                    "p_oc_hdl->GetFrameResultMemInfo(p_oc_hdl, &hdl_mem_info)", r);
            EP_LOGE("%s return error! code:%d\n",
                    "calloc_oc_mem_info(oc_handle, hMem_, &oc_mem_info_)", r);
            return r;
        }
        if (!oc_mem_info_.result_mem_ptr || oc_mem_info_.result_mem_size < need.result_mem_size) {
            if (oc_mem_info_.result_mem_ptr) balg_ox_free(hMem_, oc_mem_info_.result_mem_ptr);
            oc_mem_info_ = ForeignMemInfo{};
            r = foreign_calloc_result(oc, 688, hMem_, &oc_mem_info_, 4, "malloc_fea_info");
            if (r < 0) {
                EP_LOGE("%s return error! code:%d\n", "calloc_fea_info(p_oc_hdl, hMem, mem_info)",
                        r);
                EP_LOGE("%s return error! code:%d\n",
                        "calloc_oc_mem_info(oc_handle, hMem_, &oc_mem_info_)", r);
                return r;
            }
        }
        // One feature input for the classifier.
        common_cfg_[0] = &oc_mem_info_;
        vds_per_frame->in_alg_result_nr = 1;
        vds_per_frame->ext_obj_nr = 1;
        uint8_t* block0 = feature_inputs_;
        std::memset(block0, 0, 1128);
        std::memset(block0 + 1136, 0, kFeatureInputBytes - 1136);
        put<int32_t>(block0, 0, static_cast<int32_t>(kFeatureInputBytes));
        put<int32_t>(block0, 8, 65537);
        put<int64_t>(block0, 12, need.result_mem_size);
        put<int64_t>(block0, 1056, 2);
        put<int32_t>(block0, 1136, 1);
        feature_ptrs_[0] = obj_feature;
        result = nullptr;
        const ForeignProcessImageMulti classify = foreign_entry<ForeignProcessImageMulti>(oc, 520);
        EP_CHECK(classify != nullptr, "(ProcessImageMulti != NULL)", "handle without process entry",
                 -15);
        r = classify(oc, 1, images, &result);
        if (r < 0) {
            EP_LOGE("%s return error! code:%d\n",
                    "p_fea_hdl->ProcessImageMulti(p_fea_hdl, 1, &image, pResult)", r);
            EP_LOGE("%s return error! code:%d\n",
                    "process_input_feature_getoc(oc_handle, &tmp_pic_v2, &oc_mem_info_, "
                    "obj_feature, &pp_oc_result)",
                    r);
            return r;
        }
        const ForeignResult ocr(oc_mem_info_.result_mem_ptr, oc_mem_info_.result_mem_size);
        const uint8_t* verdict = result ? ocr.find_item(result, kVerdictItem) : nullptr;
        int32_t filter = 0;
        if (verdict) {
            // The text must end inside the result memory.
            const uint8_t* text = ocr.pointer_at(verdict, 8, 1);
            const size_t room =
                text
                    ? static_cast<size_t>(static_cast<const uint8_t*>(oc_mem_info_.result_mem_ptr) +
                                          oc_mem_info_.result_mem_size - text)
                    : 0;
            const bool ended = text && std::memchr(text, '\0', room) != nullptr;
            filter = parse_oc_json(ended ? reinterpret_cast<const char*>(text) : nullptr);
        }
        output.output[static_cast<size_t>(c)].filter = filter;
    }
    return 0;
}

int32_t MoreAccu::Destroy() {
    if (fea_mem_info_.result_mem_ptr) balg_ox_free(hMem_, fea_mem_info_.result_mem_ptr);
    fea_mem_info_.result_mem_ptr = nullptr;
    if (block_) balg_ox_free(hMem_, block_);
    block_ = nullptr;
    vds_per_frame = nullptr;
    if (oc_mem_info_.result_mem_ptr) balg_ox_free(hMem_, oc_mem_info_.result_mem_ptr);
    oc_mem_info_.result_mem_ptr = nullptr;
    return 0;
}

int32_t MoreAccuTest::decide(int32_t bold_type, float score, int32_t* out_type) {
    const double s = score;
    if (bold_type == 65537) {
        *out_type = s > 0.9 ? 65537 : 65538;
        return s > 0.9 ? 0 : 1;
    }
    if (bold_type == 65538) {
        *out_type = s < 0.1 ? 65537 : 65538;
        return s < 0.1 ? 0 : 1;
    }
    *out_type = 165537;
    return 2;
}

int32_t MoreAccuTest::Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                             const nlohmann::json& content) {
    Destroy();
    rejudge_clip_ = std::make_unique<RejudgeClip>();
    rejudge_clip_->Create(ptba_param, hMem, content);
    feat_class_ = std::make_unique<ImgClass>(ptba_param);
    return 0;
}

int32_t MoreAccuTest::Process(const EventPluginInput& input, EventPluginOutput& output) {
    EP_CHECK(input.rules && input.rules->num == 1, "(rules->num == 1)",
             "more accu rule num must be 1", -15);
    EP_CHECK(rejudge_clip_ != nullptr, "(rejudge_clip_ != NULL)", "MoreAccuTest not created", -15);
    const int32_t n = input.pipe_od ? std::max(input.pipe_od->num, 0) : 0;
    EventPluginOutput inner;
    inner.rows = 1;
    inner.cols = n;
    inner.output.swap(inner_results_);
    inner.output.assign(static_cast<size_t>(n), EventPluginResult{});
    int32_t r = rejudge_clip_->Process(input, inner);
    inner_results_.swap(inner.output);
    if (r < 0) {
        EP_LOGE("%s return error! code:%d\n", "rejudge_clip_->Process(input, output_rejudge)", r);
        return r;
    }
    zvivs_balg_clip_output_t* clip_output = nullptr;
    r = rejudge_clip_->get_clip_output(&clip_output);
    if (r < 0) {
        EP_LOGE("%s return error! code:%d\n", "rejudge_clip_->get_clip_results(&clip_output)", r);
        return r;
    }
    const char* step =
        "more_accurate(feat_class_, clip_output, pipe_od, debug_param->feature_e, output)";
    const int32_t records = std::min({clip_output->len, n, output.cols});
    for (int32_t i = 0; i < records; ++i) {
        if (!feat_class_ || !feat_class_->p_oc_handle_) {
            EP_LOGE_M("pelk_rejudge", " %s failed. %s\n", "(p_oc_handle_ != NULL)",
                      "OC_Model Not created. please check it");
            EP_LOGE("%s return error! code:%d\n", step, -15);
            return EVENT_PLUGIN_ECHECK;
        }
        ClassifyResult verdict;
        r = feat_class_->process_feature(clip_output->feature_data[i].data, &verdict);
        if (r < 0) {
            EP_LOGE(
                "%s return error! code:%d\n",
                "base->process_vx((float*)p_clip_output->feature_data[i].feat_data, &output_vx)",
                r);
            EP_LOGE("%s return error! code:%d\n", step, r);
            return r;
        }
        ep_print(EP_YELLOW, "OC_result bold_type:%d, score: %.4f\n", verdict.bold_type,
                 static_cast<double>(verdict.confidence));
        int32_t out_type = 0;
        const int32_t filter = decide(verdict.bold_type, verdict.confidence, &out_type);
        output.output[static_cast<size_t>(i)].filter = filter;
        ep_print(EP_YELLOW, "[FeatureClass]oc out_type:%d filter(%d)\n", out_type, filter);
    }
    for (int32_t k = 0; k < std::min(n, output.cols); ++k) {
        if (output.output[static_cast<size_t>(k)].filter != 2) continue;
        output.output[static_cast<size_t>(k)].filter =
            inner_results_[static_cast<size_t>(k)].filter;
        ep_print(EP_YELLOW, "[MoreAccuTest]rejudge oc with clip, i:%d, fliter:%d\n", k,
                 inner_results_[static_cast<size_t>(k)].filter);
    }
    return 0;
}

int32_t MoreAccuTest::Destroy() {
    feat_class_.reset();
    if (rejudge_clip_) {
        rejudge_clip_->Destroy();
        rejudge_clip_.reset();
    }
    return 0;
}

EVENT_PLUGIN_REGISTER(MoreAccu)
EVENT_PLUGIN_REGISTER(MoreAccuTest)
