// The CLIP text and image encoders.
#include "plugins/common/zoo/Clip.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

constexpr uint64_t kTokenBytes = MAX_TOKEN_NUM * sizeof(float);

}  // namespace

int32_t ClipBase::Show() {
    zoo_print(ZOO_YELLOW,
              "-----------------------------------------------------balg_clip----------------------"
              "--------------\n");
    zoo_print(ZOO_YELLOW, "\tnode_name:%s\n", node_name_.c_str());
    zoo_print(ZOO_YELLOW, "\talg_name:%s\n", alg_name_.c_str());
    zoo_print(ZOO_YELLOW, "\tpad_mode:%d\n", pad_mode_);
    zoo_print(ZOO_YELLOW, "\tpad_w_scale:%f\n", static_cast<double>(pad_w_scale_));
    zoo_print(ZOO_YELLOW, "\tpad_h_scale:%f\n", static_cast<double>(pad_h_scale_));
    print_ints("bold_type", obj_type_);
    print_ints("sub_type", sub_type_);
    print_names("bottom_name", bottom_names_);
    print_names("top_name", top_names_);
    return 0;
}

int32_t ClipBase::parse_alg_param() {
    void* h = get_zvop_handle();
    const char* node = node_name_.c_str();
    ZOO_CALL(BALG_OC_MODULE,
             "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/bottom\", bottom_names_)",
             zvop_get_batch_string_value(h, node, "/param/bottom", bottom_names_));
    ZOO_CALL(BALG_OC_MODULE,
             "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), \"/param/top\", "
             "top_names_)",
             zvop_get_batch_string_value(h, node, "/param/top", top_names_));
#ifdef KV_ZOO_IDS_BUILD
    // The IDS build leaves a member whose value does not read as it was, without a line.
    zvop_get_value(h, node, "/param/pad_mode", ZVOP_ValueInt, &pad_mode_, 0);
    zvop_get_value(h, node, "/param/pad_w_scale", ZVOP_ValueFloat, &pad_w_scale_, 0);
    zvop_get_value(h, node, "/param/pad_h_scale", ZVOP_ValueFloat, &pad_h_scale_, 0);
#else
    if (zvop_get_value(h, node, "/param/pad_mode", ZVOP_ValueInt, &pad_mode_, 0) != 0) {
        ZOO_LOGE(BALG_OC_MODULE, " %s failed. %s\n",
                 "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/pad_mode\", ...)",
                 "zvop_get_value get pad_mode failed");
        pad_mode_ = 0;
    }
    if (zvop_get_value(h, node, "/param/pad_w_scale", ZVOP_ValueFloat, &pad_w_scale_, 0) != 0) {
        ZOO_LOGE(
            BALG_OC_MODULE, " %s failed. %s\n",
            "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/pad_w_scale\", ...)",
            "zvop_get_value get pad_w_scale failed");
        pad_w_scale_ = 0.0f;
    }
    if (zvop_get_value(h, node, "/param/pad_h_scale", ZVOP_ValueFloat, &pad_h_scale_, 0) != 0) {
        ZOO_LOGE(
            BALG_OC_MODULE, " %s failed. %s\n",
            "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/pad_h_scale\", ...)",
            "zvop_get_value get pad_h_scale failed\n");
        pad_h_scale_ = 0.0f;
    }
#endif
    Show();
    return 0;
}

int32_t ClipBase::PostProcess(balg_ox_nnx_input_t*, balg_ox_nnx_output_t* output, int32_t bs) {
    for (int32_t j = 0; j < bs; ++j) {
        auto* f = static_cast<zvivs_alg_oc_feature_t*>(output[j].result);
        ZOO_CHECK_T(BALG_CLIP_MODULE, f != NULL, "(output[j].result != NULL)",
                    "output record without feature", BALG_OX_EINVAL);
        f->tag = 128;
    }
    for (size_t b = 0; b < bottom_names_.size(); ++b) {
        balg_ox_mat_info_t m{};
        ZOO_CALL(BALG_CLIP_MODULE, "bottom(b)", bottom(b, &m, BALG_CLIP_MODULE));
        const int32_t c = m.size[1], h = m.size[2], w = m.size[3];
        const int32_t rowd = m.step[3] > 0 ? m.step[2] / m.step[3] : w;
        const int64_t slice = static_cast<int64_t>(c) * h * rowd;
        const int64_t bytes = static_cast<int64_t>(c) * h * w * static_cast<int64_t>(sizeof(float));
        for (int32_t j = 0; j < bs; ++j) {
            auto* f = static_cast<zvivs_alg_oc_feature_t*>(output[j].result);
            ZOO_CHECK_T(BALG_CLIP_MODULE, f->capacity <= 0 || bytes <= f->capacity,
                        "(feature bytes <= capacity)",
                        "the embedding is larger than the caller's buffer", BALG_OX_EINVAL);
            // Record j takes element j of the batch (the blob's first size).
            const float* src = static_cast<const float*>(m.data) + (j < m.size[0] ? j : 0) * slice;
            if (f->data) {
                if (h == 1 && w == 1 && rowd == 1) {
                    std::memcpy(f->data, src, static_cast<size_t>(c) * sizeof(float));
                } else {
                    for (int32_t r = 0; r < c; ++r)
                        for (int32_t s = 0; s < h; ++s)
                            std::memcpy(f->data + (static_cast<int64_t>(r) * h + s) * w,
                                        src + (static_cast<int64_t>(r) * h + s) * rowd,
                                        static_cast<size_t>(w) * sizeof(float));
                }
            }
            f->tag = 128;
            f->height = h;
            f->width = w;
            f->channels = c;
            f->feature_type = 0;
            f->feature_norm = 0;
        }
    }
    return 0;
}

int32_t ClipBase::Control(int32_t cmd, void* prm) {
    switch (cmd) {
        case ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION:
            ZOO_CALL(BALG_CLIP_MODULE,
                     "balg_ox_model_version(nnx_model_, (zvivs_feature_version_array_t*)params)",
                     balg_ox_model_version(nnx_model_, static_cast<zvivs_feature_version_t*>(prm)));
            return 0;
        case ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM:
            return append_feature_sizes(prm, BALG_CLIP_MODULE);
        default:
            ZOO_LOGW(BALG_CLIP_MODULE, "%s unsupport cmd(%d)\n", "Control", cmd);
            return 0;
    }
}

int32_t ClipImage::Create(const std::string& alg_type, const std::string& node_name,
                          balg_ox_model_t* model) {
    ZOO_CALL(BALG_CLIP_MODULE, "bind_model()", bind_model(alg_type, node_name, model));
    ZOO_CALL(BALG_CLIP_MODULE, "parse_alg_param()", parse_alg_param());
    return carve_block(0, 0, BALG_CLIP_MODULE);
}

int32_t ClipText::Create(const std::string& alg_type, const std::string& node_name,
                         balg_ox_model_t* model) {
    ZOO_CALL(BALG_CLIP_MODULE, "bind_model()", bind_model(alg_type, node_name, model));
    ZOO_CALL(BALG_CLIP_MODULE, "parse_alg_param()", parse_alg_param());
    ZOO_CALL(BALG_CLIP_MODULE, "carve_block()", carve_block(0, kTokenBytes + 32, BALG_CLIP_MODULE));
    input_zvop_data_.data = carve_end_;
    ZOO_CHECK_T(BALG_CLIP_MODULE, !model->input_names.empty(), "(input_names.size() > 0)",
                "model without input", BALG_OX_EINVAL);
    ZOO_CALL_NZ(
        BALG_CLIP_MODULE,
        "ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, nnx_model_->input_names[0].c_str(), "
        "&textualInMat_)",
        ZVOP_NNX_Engine_GetInput(model->hEngine, model->input_names[0].c_str(), &textualInMat_));
    input_zvop_data_.data_type = ZVOP_Matrix_Type(textualInMat_);
    input_zvop_data_.dims = ZVOP_Matrix_Ndims(textualInMat_);
    int64_t values = 1;
    for (int32_t d = 0; d < 4 && d < input_zvop_data_.dims; ++d) {
        input_zvop_data_.size[d] = ZVOP_Matrix_Size(textualInMat_, d);
        input_zvop_data_.step[d] = ZVOP_Matrix_Stepi(textualInMat_, d);
        values *= input_zvop_data_.size[d];
        ZOO_LOGI(BALG_CLIP_MODULE, "[PreProcess]input:%s, size[%d]=%d, step[%d]=%d \n",
                 model->input_names[0].c_str(), d, input_zvop_data_.size[d], d,
                 input_zvop_data_.step[d]);
    }
    if (input_zvop_data_.data_type != ZVOP_MATRIX_32F) {
        ZOO_LOGE(BALG_CLIP_MODULE, " %s failed. %s\n", "(zvop_data.data_type == ZVOP_MATRIX_32F)",
                 "input type must be ZVOP_MATRIX_32F");
        ZOO_LOG_RET(BALG_CLIP_MODULE,
                    "init_zvop_data(textualInMat_, input_zvop_data_, &buf_tmp_use)",
                    BALG_OX_EINVAL);
        return BALG_OX_EINVAL;
    }
    // One slot of 512 ids per batch entry: a smaller blob is refused rather than overrun.
    ZOO_CHECK_T(BALG_CLIP_MODULE, values >= static_cast<int64_t>(MAX_TOKEN_NUM) * model->batch_size,
                "(input values >= 512 * batch_size)",
                "text input blob holds fewer than 512 ids per batch entry", BALG_OX_EINVAL);
    const std::string vocab =
        std::string(model->nnx_param ? model->nnx_param->p_model_path : "") + "/vocab.txt";
    FILE* f = std::fopen(vocab.c_str(), "r");
    if (!f) {
        ZOO_LOGE(BALG_CLIP_MODULE, "vocab_file:%s not exists\n", vocab.c_str());
        return BALG_OX_EFAIL;
    }
    std::fclose(f);
    try {
        tokenizer_.reset(new wp::FullTokenizer(vocab, true));
    } catch (const std::exception& e) {
        ZOO_LOGE(BALG_CLIP_MODULE, "vocab_file:%s: %s\n", vocab.c_str(), e.what());
        return BALG_OX_EFAIL;
    }
    return 0;
}

int32_t ClipText::PreProcess(balg_ox_nnx_input_t* input, int32_t bs) {
    ZOO_CHECK_T(BALG_CLIP_MODULE, textualInMat_ != NULL && tokenizer_ != nullptr,
                "(textualInMat_ != NULL)", "no text input", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_CLIP_MODULE, bs <= nnx_model_->batch_size, "(bs <= batch_size)",
                "more texts than the batch", BALG_OX_EINVAL);
    for (int32_t i = 0; i < bs; ++i)
        ZOO_CHECK_T(BALG_CLIP_MODULE, input[i].extinput != NULL, "(input[i].extinput!=NULL)",
                    "text is null", BALG_OX_EINVAL);
    ZVOP_Matrix_Write(textualInMat_);
    auto* dst = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(textualInMat_, nullptr));
    ZOO_CHECK_T(BALG_CLIP_MODULE, dst != NULL, "(ZVOP_Matrix_Ptr2 != NULL)",
                "text input without data", BALG_OX_EINVAL);
    auto* tokens = static_cast<float*>(input_zvop_data_.data);
    for (int32_t i = 0; i < bs; ++i) {
        string_to_tokens(*tokenizer_, static_cast<const char*>(input[i].extinput), tokens);
        ZOO_CALL(BALG_CLIP_MODULE,
                 "ZVIVS_SDK_Utils_Mem_CopyExt(p_mem_handle_, tokens, dst + 2048 * i, 2048, ...)",
                 ZVIVS_SDK_Utils_Mem_CopyExt(
                     p_mem_handle_, tokens, dst + kTokenBytes * static_cast<uint64_t>(i),
                     kTokenBytes, ZVIVS_SDK_COPY_DIRECT_HTOH, ZVIVS_SDK_MEMORY_TYPE_HOST_CPU));
    }
    ZVOP_Matrix_Read_HW(textualInMat_);
    return 0;
}

int32_t ClipText::Destroy() {
    const int32_t r = destroy_common(BALG_CLIP_MODULE);
    tokenizer_.reset();
    return r;
}
