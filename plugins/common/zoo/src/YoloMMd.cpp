// The multi-camera YOLO detector: per-camera hidden-state slots swapped through the engine.
#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/zvivs_alg_cmd.h"

namespace {

constexpr int32_t kHidCycle = 1999;

}  // namespace

YoloMMd::~YoloMMd() {
    destroy_buffers();
}

void YoloMMd::destroy_buffers() {
    for (auto& slot : feature_buffer_)
        for (zvop_matrix_t m : slot)
            if (m) ZVOP_Matrix_Destroy(m);
    feature_buffer_.clear();
}

int32_t YoloMMd::Create(const std::string& alg_type, const std::string& node_name,
                        balg_ox_model_t* model) {
    ZOO_CALL(BALG_OD_MODULE, "YoloMd::Create", YoloMd::Create(alg_type, node_name, model));
    keep_negative_types_ = true;
    // Stored states are matched to the inputs by position. A model without hidden-state blobs
    // runs without a stored state; its cameras still keep their own warm-up counts.
    ZOO_CHECK_T(BALG_OD_MODULE, hid_in_names_.size() == hid_out_names_.size(),
                "(hid_in_names_.size() == hid_out_names_.size())",
                "hidden-state lists of different lengths", BALG_OX_EINVAL);
    slots_ = model->nnx_param ? model->nnx_param->batch_size : model->batch_size;
    ZOO_CHECK_T(BALG_OD_MODULE, slots_ > 0, "(batch_size > 0)", "no camera slots", BALG_OX_EINVAL);
    // The output records are the model's only once every slot has its stored state.
    balg_ox_nnx_output_t* output = nnx_model_->output;
    nnx_model_->output = nullptr;
    ZOO_CALL(BALG_OD_MODULE, "Create_feature_Buffer()", Create_feature_Buffer());
    nnx_model_->output = output;
    return 0;
}

int32_t YoloMMd::Create_feature_Buffer() {
    for (int32_t k = 0; k < slots_; ++k) {
        hid_reset_flags_.push_back(0);
        hid_frame_counts_.push_back(0);
        std::vector<zvop_matrix_t> list;
        for (size_t i = 0; i < hid_in_names_.size(); ++i) {
            zvop_matrix_t in = nullptr, out = nullptr;
            int32_t type = 65535;
            ZOO_CALL_NZ(
                BALG_OD_MODULE,
                "ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, (const "
                "char*)hid_in_names_[i].c_str(), &hid_mat)",
                ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, hid_in_names_[i].c_str(), &in));
            ZOO_CALL_NZ(BALG_OD_MODULE,
                        "ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, (const "
                        "char*)hid_out_names_[i].c_str(), &type, &hid_mat_out)",
                        ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, hid_out_names_[i].c_str(),
                                                  &type, &out));
            int64_t a = 1, b = 1;
            int32_t sizes[8] = {};
            const int32_t nd = ZVOP_Matrix_Ndims(in);
            for (int32_t d = 0; d < 4; ++d) {
                if (d < nd) a *= ZVOP_Matrix_Size(in, d);
                if (d < ZVOP_Matrix_Ndims(out)) b *= ZVOP_Matrix_Size(out, d);
            }
            for (int32_t d = 0; d < nd && d < 8; ++d) sizes[d] = ZVOP_Matrix_Size(in, d);
            if (a != b) {
                ZOO_LOGE(BALG_OD_MODULE, "input hid's size is not match with output hid's size");
                feature_buffer_.push_back(list);
                return BALG_OX_EFAIL;
            }
            zvop_matrix_t m = nullptr;
            ZOO_CALL_NZ(BALG_OD_MODULE,
                        "ZVOP_Matrix_Create2(&mat, ndims, sizes, NULL, type, NULL, NULL, 0)",
                        ZVOP_Matrix_Create2(&m, nd, sizes, nullptr,
                                            static_cast<uint32_t>(ZVOP_Matrix_Type(in)), nullptr,
                                            nullptr, 0));
            ZVOP_Matrix_Write(m);
            list.push_back(m);
        }
        feature_buffer_.push_back(list);
    }
    return 0;
}

int32_t YoloMMd::register_cameraid(int32_t camera_id) {
    if (cid_matchList.count(camera_id)) return 0;
    if (static_cast<int32_t>(cid_matchList.size()) >= slots_) {
        ZOO_LOGE(BALG_OD_MODULE, "cameraId is Full,please check if delete camearaid correctly\n");
        return BALG_OX_EFAIL;
    }
    int32_t slot = 0;
    for (;; ++slot) {
        bool held = false;
        for (const auto& kv : cid_matchList)
            if (kv.second == slot) held = true;
        if (!held) break;
    }
    if (slot >= slots_) {
        ZOO_LOGE(BALG_OD_MODULE, "unsupport_num of %d should < %d\n",
                 static_cast<int32_t>(cid_matchList.size()), slots_);
        return BALG_OX_EFAIL;
    }
    cid_matchList[camera_id] = slot;
    hid_reset_flags_[static_cast<size_t>(slot)] = 1;
    return 0;
}

int32_t YoloMMd::clear_feature(int32_t slot) {
    if (slot < 0 || slot >= slots_) {
        ZOO_LOGE(BALG_OD_MODULE, "unsupport  feature ind:%d > batchsize:%d\n", slot, slots_);
        return BALG_OX_EFAIL;
    }
    for (zvop_matrix_t m : feature_buffer_[static_cast<size_t>(slot)]) {
        ZVOP_Matrix_Write(m);
        void* p = ZVOP_Matrix_Ptr2(m, nullptr);
        if (!p) {
            ZOO_LOGE(BALG_OD_MODULE, "ZVOP_Matrix_Ptr2 hid hid_mat  failed\n");
            return BALG_OX_EUNSUPPORTED;
        }
        int64_t bytes = ZVOP_Matrix_ElementSize(m);
        int32_t s[4] = {1, 1, 1, 1};
        for (int32_t d = 0; d < 4 && d < ZVOP_Matrix_Ndims(m); ++d) s[d] = ZVOP_Matrix_Size(m, d);
        for (int32_t v : s) bytes *= v;
        ZVIVS_SDK_Printf("\33[1;33mcid: %d, has size %d %d %d %d %d\n\33[m", slot, s[0], s[1], s[2],
                         s[3], ZVOP_Matrix_Type(m));
        std::memset(p, 0, static_cast<size_t>(bytes));
        ZVOP_Matrix_Read(m);
    }
    return 0;
}

int32_t YoloMMd::feature_intoModel(int32_t slot) {
    if (slot < 0 || slot >= slots_) {
        ZOO_LOGE(BALG_OD_MODULE, "unsupport  feature ind:%d > batchsize:%d\n", slot, slots_);
        return BALG_OX_EFAIL;
    }
    for (size_t i = 0; i < hid_in_names_.size(); ++i) {
        zvop_matrix_t in = nullptr;
        ZOO_CALL_NZ(BALG_OD_MODULE,
                    "ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, (const "
                    "char*)hid_in_names_[i].c_str(), &hid_mat)",
                    ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, hid_in_names_[i].c_str(), &in));
        ZOO_CALL(BALG_OD_MODULE, "zvop_matrix_data_conver(utils_handle_, hid_mat, hid_mid)",
                 zvop_matrix_data_conver(utils_handle_, in,
                                         feature_buffer_[static_cast<size_t>(slot)][i]));
    }
    return 0;
}

int32_t YoloMMd::feature_fromModel(int32_t slot) {
    if (slot < 0 || slot >= slots_) {
        ZOO_LOGE(BALG_OD_MODULE, "unsupport  feature ind:%d > batchsize:%d\n", slot, slots_);
        return BALG_OX_EFAIL;
    }
    for (size_t i = 0; i < hid_out_names_.size(); ++i) {
        zvop_matrix_t out = nullptr;
        int32_t type = 65535;
        ZOO_CALL_NZ(
            BALG_OD_MODULE,
            "ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, (const "
            "char*)hid_out_names_[i].c_str(), &type, &hid_mat)",
            ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, hid_out_names_[i].c_str(), &type, &out));
        ZOO_CALL(BALG_OD_MODULE, "zvop_matrix_data_conver(utils_handle_, hid_mid, hid_mat)",
                 zvop_matrix_data_conver(utils_handle_,
                                         feature_buffer_[static_cast<size_t>(slot)][i], out));
    }
    return 0;
}

int32_t YoloMMd::PreProcess(balg_ox_nnx_input_t* input, int32_t bs) {
    if (bs != 1) {
        ZOO_LOGE(BALG_OD_MODULE, "ONLY support bs==1\n");
        return BALG_OX_EFAIL;
    }
    ZOO_CHECK_T(BALG_OD_MODULE, input && input[0].pic_v2, "(input[0].pic_v2 != NULL)", "no picture",
                BALG_OX_EINVAL);
    const int32_t cam = static_cast<int32_t>(input[0].pic_v2->camera_id);
    ZOO_CALL(BALG_OD_MODULE, "register_cameraid(input[0].pic_v2->image_info.camera_id)",
             register_cameraid(cam));
    // One picture: the failure texts name index 0.
    static const char* const kTexts[3] = {
        "base_conver_picv2topicv1(&pic, input[0].pic_v2, 1)",
        "ZVOP_Image_SmartCreate_FromZVivsPicImg(&nnx_model_->sync_image[0], &pic, "
        "ZVOP_BUFFER_F_READ_KEEP)",
        "zvop_image_roi_set(nnx_model_->hEngine, "
        "const_cast<ivs_char_t*>(nnx_model_->preproc_names[0].c_str()), "
        "&nnx_model_->sync_image[0], input[0].roi_nr, input[0].roi_rect, 1)"};
    ZOO_CHECK_T(BALG_OD_MODULE, nnx_model_ && nnx_model_->sync_image,
                "(nnx_model_->sync_image != NULL)", "no image handles", BALG_OX_EINVAL);
    const int32_t prepared =
        prepare_image(input[0].pic_v2, &nnx_model_->sync_image[0], input[0], kTexts);
    if (prepared < 0) return prepared;
    const int32_t s = cid_matchList[cam];
    const auto us = static_cast<size_t>(s);
    if (hid_reset_flags_[us] == 1) {
        ZOO_CALL(BALG_OD_MODULE,
                 "clear_feature(cid_matchList[input[0].pic_v2->image_info.camera_id])",
                 clear_feature(s));
        hid_reset_flags_[us] = 0;
        hid_frame_counts_[us] = 0;
    }
    ZOO_CALL(BALG_OD_MODULE,
             "feature_intoModel(cid_matchList[input[0].pic_v2->image_info.camera_id])",
             feature_intoModel(s));
    if (++hid_frame_counts_[us] > kHidCycle) {
        hid_reset_flags_[us] = 1;
        hid_frame_counts_[us] = 0;
        ZVIVS_SDK_Printf("\033[1;33m[%s][%s]hidx memset\n\033[m", "balg_od", "PreProcess");
    }
    return bind_images(bs, false);
}

int32_t YoloMMd::PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) {
    const int32_t cam = static_cast<int32_t>(input[0].pic_v2->camera_id);
    const auto it = cid_matchList.find(cam);
    ZOO_CHECK_T(BALG_OD_MODULE, it != cid_matchList.end(), "(camera registered)",
                "camera holds no slot", BALG_OX_EINVAL);
    // The warm-up of the motion layer counts this camera's frames.
    hid_frame_count_ = hid_frame_counts_[static_cast<size_t>(it->second)];
    ZOO_CALL(BALG_OD_MODULE, "yolo_base_post_video(input, output, bs)",
             yolo_base_post(input, output, bs));
    ZOO_CALL(BALG_OD_MODULE,
             "feature_fromModel(cid_matchList[input[0].pic_v2->image_info.camera_id])",
             feature_fromModel(it->second));
    return 0;
}

int32_t YoloMMd::Control(int32_t cmd, void* prm) {
    if (cmd != ZVOP_CMD_HIDX_RESET) return YoloMd::Control(cmd, prm);
    // The motion detection sends this command without a record: refused, nothing changes.
    ZOO_CHECK_T(BALG_OD_MODULE, prm != NULL, "(alg_flush != NULL)",
                "hidden-state reset needs the flush record", BALG_OX_EINVAL);
    const auto* flush = static_cast<const zvivs_alg_flush_t*>(prm);
    ZOO_CHECK_T(BALG_OD_MODULE, flush->option_type == 0, "alg_flush->option_type == 0",
                "only support flush opt_type==0", BALG_OX_EINVAL);
    const auto it = cid_matchList.find(flush->camera_id);
    if (it != cid_matchList.end()) {
        hid_reset_flags_[static_cast<size_t>(it->second)] = 0;
        hid_frame_counts_[static_cast<size_t>(it->second)] = 0;
        cid_matchList.erase(it);
    } else {
        ZOO_LOGW(BALG_OD_MODULE, "camid:%d not found in alg's mem, please check it\n",
                 flush->camera_id);
    }
    ZVIVS_SDK_Printf("\33[1;33m[%s][%s]hidx memset\n\33[m", "balg_od", "Control");
    return 0;
}

int32_t YoloMMd::Destroy() {
    ZOO_LOGW(BALG_OD_MODULE, "[%s]\n", "Destroy");
    destroy_buffers();
    return YoloMd::Destroy();
}
