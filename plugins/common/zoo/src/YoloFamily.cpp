// The single-camera YOLO detectors: the memory plan of Create, the command set, Destroy, and the
// pre-processing of the hidden-state and two-picture classes.
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/YoloRows.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"

namespace {

constexpr int32_t kHidCycle = 1999;

// Plan A (one picture per slot) or plan B (two).
uint64_t planSize(int32_t n, int32_t M, bool two) {
    const uint64_t N = static_cast<uint64_t>(n), objs = static_cast<uint64_t>(M > 0 ? M : 0);
    const uint64_t handles = balg_align32(N * sizeof(zvop_image_t));
    uint64_t A = (two ? 2 * handles : handles) + N * sizeof(balg_ox_nnx_input_t);
    for (uint64_t i = 0; i < N; ++i)
        A = balg_align32(A) + (two ? 2 * BALG_OX_PIC_AREA : BALG_OX_PIC_AREA) +
            objs * sizeof(zvivs_rect_tag);
    return balg_align32(A) + N * sizeof(balg_ox_nnx_output_t) + 1024;
}

int32_t common_create(OdBase& od, const std::string& alg_type, const std::string& node_name,
                      balg_ox_model_t* model) {
    if (!model) return BALG_OX_EINVAL;
    od.alg_name_ = alg_type;
    od.node_name_ = node_name;
    od.nnx_model_ = model;
    od.max_od_num_ = model->max_obj_num;
    return 0;
}

}  // namespace

int32_t OdBase::carve_block(bool two) {
    const int32_t n = nnx_model_->batch_size, M = max_od_num_;
    const uint64_t S = planSize(n, M, two);
    p_sys_mem_ = create_mem_handle_and_malloc(&p_mem_handle_, alg_name_.c_str(), S);
    ZOO_CHECK_T(BALG_OD_MODULE, p_sys_mem_ != NULL, "p_sys_mem_ != NULL",
                "create_mem_handle_and_malloc malloc fail!\n", BALG_OX_EINVAL);
    uint64_t p = reinterpret_cast<uintptr_t>(p_sys_mem_);
    const uint64_t end = p + S;
    nnx_model_->sync_image =
        balg_carve<zvop_image_t>(p, static_cast<uint64_t>(n) * sizeof(zvop_image_t));
    if (two)
        nnx_model_->refer_image =
            balg_carve<zvop_image_t>(p, static_cast<uint64_t>(n) * sizeof(zvop_image_t));
    nnx_model_->input =
        balg_carve<balg_ox_nnx_input_t>(p, static_cast<uint64_t>(n) * sizeof(balg_ox_nnx_input_t));
    for (int32_t i = 0; i < n; ++i) {
        balg_ox_nnx_input_t& in = nnx_model_->input[i];
        in.pic_v2 = balg_carve<zvivs_pic_v2_t>(p, BALG_OX_PIC_AREA);
        if (two) {
            in.pic_v2_bg = reinterpret_cast<zvivs_pic_v2_t*>(static_cast<uintptr_t>(p));
            p += BALG_OX_PIC_AREA;
        }
        in.roi_rect = reinterpret_cast<zvivs_rect_tag*>(static_cast<uintptr_t>(p));
        p += static_cast<uint64_t>(M > 0 ? M : 0) * sizeof(zvivs_rect_tag);
    }
    nnx_model_->output = balg_carve<balg_ox_nnx_output_t>(
        p, static_cast<uint64_t>(n) * sizeof(balg_ox_nnx_output_t));
    return p <= end ? 0 : BALG_OX_EINVAL;
}

int32_t OdBase::yolo_destroy(bool two, bool utils) {
    ZOO_LOGW(BALG_OD_MODULE, "[%s]\n", "Destroy");
    if (!nnx_model_) return 0;
    if (nnx_model_->sync_image)
        ZOO_CALL(BALG_OD_MODULE,
                 "zvop_image_destroy(nnx_model_->sync_image, nnx_model_->batch_size)",
                 zvop_image_destroy(nnx_model_->sync_image, nnx_model_->batch_size));
    if (two && nnx_model_->refer_image)
        ZOO_CALL(BALG_OD_MODULE,
                 "zvop_image_destroy(nnx_model_->refer_image, nnx_model_->batch_size)",
                 zvop_image_destroy(nnx_model_->refer_image, nnx_model_->batch_size));
    if (utils) {
        ZOO_CALL(BALG_OD_MODULE, "base_mem_alg_utils_destory(utils_handle_)",
                 base_mem_alg_utils_destory(utils_handle_));
        utils_handle_ = nullptr;
    }
    if (p_sys_mem_) {
        ZOO_CALL(BALG_OD_MODULE, "base_mem_destroy(p_mem_handle_, p_sys_mem_)",
                 base_mem_destroy(p_mem_handle_, p_sys_mem_));
        // Everything below lay in the block.
        nnx_model_->sync_image = nnx_model_->refer_image = nullptr;
        nnx_model_->input = nullptr;
        nnx_model_->output = nullptr;
        p_sys_mem_ = nullptr;
        p_mem_handle_ = nullptr;
    }
    return 0;
}

int32_t OdBase::yolo_control(int32_t cmd, void* params, bool feature_sizes) {
    if (cmd == ZVOP_CMD_GET_FEATURE_SIZE && feature_sizes) {
        if (!params) return BALG_OX_EINVAL;
        ZOO_CALL(BALG_OD_MODULE,
                 "od_feat_size_calc((zvivs_od_get_feature_size_t*)params, nnx_model_->hEngine, "
                 "det_names_, "
                 "feat_names_)",
                 od_feat_size_calc(static_cast<zvivs_od_get_feature_size_t*>(params),
                                   nnx_model_->hEngine, det_names_, feat_names_));
        return 0;
    }
    const int32_t r =
        balg_yolo_commands(BALG_OD_MODULE, nnx_model_ ? nnx_model_->hEngine : nullptr,
                           bottom_names_, src_thresh_, src_thresh_buf_, obj_type_, cmd, params);
    if (r != 1) return r;
    ZOO_LOGE(BALG_OD_MODULE, "%s unsupport cmd(%d)\n", "Control", cmd);
    return 0;
}

// ---- YoloCommon ----

int32_t YoloCommon::Create(const std::string& alg_type, const std::string& node_name,
                           balg_ox_model_t* model) {
    ZOO_CALL(BALG_OD_MODULE, "common_create", common_create(*this, alg_type, node_name, model));
    // The class goes on whatever the parsing reports (it reports no failure); the per-layer lists
    // and the class counts are checked apart.
    parse_alg_param();
    ZOO_CALL(BALG_OD_MODULE, "check_layer_lists()", check_layer_lists());
    ZOO_CALL(
        BALG_OD_MODULE,
        "zvop_yolo_det_num_update(nnx_model_->hEngine, bottom_names_, max_num_scale_, max_od_num_)",
        zvop_yolo_det_num_update(
            model->hEngine, bottom_names_,
            std::vector<float>(
                max_num_scale_.begin(),
                max_num_scale_.begin() + static_cast<ptrdiff_t>(bottom_names_.size())),
            max_od_num_));
    return carve_block(false);
}

int32_t YoloCommon::Control(int32_t cmd, void* prm) {
    if (cmd == ZVOP_CMD_HIDX_RESET) {
        ZOO_LOGI(BALG_OD_MODULE, "flush OK\n");
        return 0;
    }
    return yolo_control(cmd, prm, true);
}

int32_t YoloCommon::Destroy() {
    return yolo_destroy(false, false);
}

int32_t YoloCommon::PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                                int32_t bs) {
    ZOO_CALL(BALG_OD_MODULE, "OdBase::yolo_base_post(input, output, bs)",
             yolo_base_post(input, output, bs));
    return 0;
}

// ---- YoloMd, YoloOdMd ----

int32_t YoloMd::parse_alg_param() {
    OdBase::parse_alg_param();
    const size_t layer = motion_layer();
    if (layer < detmode_.size()) detmode_[layer] = ZVIVS_OD_DETMODE_MOTION;
    // A model without these runs without a hidden state.
    if (zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), "/param/hid_in",
                                    hid_in_names_) != 0)
        hid_in_names_.clear();
    if (zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), "/param/hid_out",
                                    hid_out_names_) != 0)
        hid_out_names_.clear();
    if (hid_in_names_.size() != hid_out_names_.size()) {
        hid_in_names_.clear();
        hid_out_names_.clear();
    }
    return 0;
}

int32_t YoloMd::Create(const std::string& alg_type, const std::string& node_name,
                       balg_ox_model_t* model) {
    ZOO_CALL(BALG_OD_MODULE, "common_create", common_create(*this, alg_type, node_name, model));
    parse_alg_param();
    ZOO_CALL(BALG_OD_MODULE, "check_layer_lists()", check_layer_lists());
    ZOO_CHECK_T(BALG_OD_MODULE, motion_layer() < bottom_names_.size(),
                "(motion_layer < bottom_names_.size())",
                "the model has no output layer for its motion layer", BALG_OX_EINVAL);
    ZOO_CALL(BALG_OD_MODULE, "carve_block", carve_block(false));
    const bool single = std::strcmp(utils_name(), "yolo_md") == 0;
    ZOO_CALL(BALG_OD_MODULE,
             single ? "base_mem_alg_utils_create(&utils_handle_, p_mem_handle_, "
                      "&model->nnx_param->plat_config, \"yolo_md\")"
                    : "base_mem_alg_utils_create(&utils_handle_, p_mem_handle_, "
                      "&model->nnx_param->plat_config, \"yolo_mmd\")",
             base_mem_alg_utils_create(&utils_handle_, p_mem_handle_,
                                       &model->nnx_param->plat_config, utils_name()));
    return 0;
}

int32_t YoloMd::Control(int32_t cmd, void* prm) {
    if (cmd == ZVOP_CMD_HIDX_RESET) {
        hid_frame_count_ = 0;
        ZVIVS_SDK_Printf("\33[1;33m[%s][%s]hidx memset\n\33[m", "balg_od", "Control");
        return 0;
    }
    return yolo_control(cmd, prm, answers_feature_sizes());
}

int32_t YoloMd::Destroy() {
    return yolo_destroy(false, true);
}

int32_t YoloMd::PreProcess(balg_ox_nnx_input_t* input, int32_t bs) {
    ZOO_CALL(BALG_OD_MODULE, "prepare_images(input, bs)", prepare_images(input, bs, false));
    if (hid_frame_count_ != 0)
        ZOO_CALL(BALG_OD_MODULE,
                 "balg_ox_model_set_hid(utils_handle_, nnx_model_, hid_in_names_, hid_out_names_)",
                 balg_ox_model_set_hid(utils_handle_, nnx_model_, hid_in_names_, hid_out_names_));
    else
        ZOO_CALL(BALG_OD_MODULE,
                 "balg_ox_model_init_hid(nnx_model_, hid_in_names_, hid_out_names_)",
                 balg_ox_model_init_hid(nnx_model_, hid_in_names_, hid_out_names_));
    if (hid_frame_count_ + 1 > kHidCycle) {
        hid_frame_count_ = 0;
        ZVIVS_SDK_Printf("\033[1;33m[%s][%s]hidx memset\n\033[m", "balg_od", "PreProcess");
    } else {
        ++hid_frame_count_;
    }
    return bind_images(bs, false);
}

int32_t YoloMd::PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) {
    ZOO_CALL(BALG_OD_MODULE, "OdBase::yolo_base_post(input, output, bs)",
             yolo_base_post(input, output, bs));
    return 0;
}

// ---- YoloChange ----

int32_t YoloChange::Create(const std::string& alg_type, const std::string& node_name,
                           balg_ox_model_t* model) {
    ZOO_CALL(BALG_OD_MODULE, "common_create", common_create(*this, alg_type, node_name, model));
    parse_alg_param();
    ZOO_CALL(BALG_OD_MODULE, "check_layer_lists()", check_layer_lists());
    ZOO_CHECK_T(BALG_OD_MODULE, model->input_names.size() >= 2, "(input_names.size() >= 2)",
                "a two-picture model needs two input blobs", BALG_OX_EINVAL);
    return carve_block(true);
}

int32_t YoloChange::Control(int32_t, void*) {
    return 0;
}

int32_t YoloChange::Destroy() {
    return yolo_destroy(true, false);
}

int32_t YoloChange::PreProcess(balg_ox_nnx_input_t* input, int32_t bs) {
    ZOO_CALL(BALG_OD_MODULE, "prepare_images(input, bs)", prepare_images(input, bs, false));
    ZOO_CALL(BALG_OD_MODULE, "bind_images(bs)", bind_images(bs, false));
    ZOO_CALL(BALG_OD_MODULE, "prepare_images(input, bs, reference)",
             prepare_images(input, bs, true));
    ZOO_CALL(BALG_OD_MODULE, "bind_images(bs, reference)", bind_images(bs, true));
    return 0;
}

int32_t YoloChange::PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                                int32_t bs) {
    ZOO_CALL(BALG_OD_MODULE, "OdBase::yolo_base_post(input, output, bs)",
             yolo_base_post(input, output, bs));
    return 0;
}
