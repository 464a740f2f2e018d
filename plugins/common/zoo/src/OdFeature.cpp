// Feature-map export of the detectors: the sizes of a detection layer, and per frame its raw
// tensor with the metadata a consumer needs to decode it (anchors, classes, region, order).
#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

constexpr int32_t kAnchorWords = 128;
const int32_t kNchw[4] = {0, 1, 2, 3};
const int32_t kNhwc[4] = {0, 2, 3, 1};

int32_t matSizes(zvop_matrix_t mat, int32_t sizes[4], int32_t steps[4]) {
    const int32_t dims = ZVOP_Matrix_Ndims(mat);
    if (dims <= 0) return BALG_OX_EINVAL;
    for (int32_t d = 0; d < 4; ++d) {
        sizes[d] = d < dims ? ZVOP_Matrix_Size(mat, d) : 1;
        if (steps) steps[d] = d < dims ? ZVOP_Matrix_Stepi(mat, d) : 0;
        if (sizes[d] <= 0) return BALG_OX_EINVAL;
    }
    return 0;
}

// The node of `bottom_names` that holds detection layer `layer_id`: its index, its parameters,
// the layer's index inside it and the classes of the nodes before it.
int32_t findNode(zvop_engine_t engine, const std::vector<std::string>& bottom_names,
                 int32_t layer_id, yolo_det_params* params, int32_t* inner,
                 int32_t* classes_before) {
    int32_t rest = layer_id, before = 0;
    for (size_t k = 0; k < bottom_names.size(); ++k) {
        std::memset(params, 0, sizeof *params);
        const int32_t r = ZVOP_NNX_Node_Control(engine, bottom_names[k].c_str(),
                                                ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, params);
        if (r != 0) {
            ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                     "ZVOP_NNX_Node_Control(model->hEngine, bottom_names[bot_index].c_str(), "
                     "ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, &pDetParams)",
                     r);
            return r;
        }
        if (rest < params->layer_num) {
            *inner = rest;
            *classes_before = before;
            return 0;
        }
        rest -= params->layer_num;
        before += params->classes;
    }
    ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n", "(layer_id < layers of the detection nodes)",
             "no detection node holds the layer");
    return BALG_OX_EINVAL;
}

// The region as left, top, right, bottom in 0..1023 of the picture.
int32_t init_roi(const balg_ox_nnx_input_t* input, int16_t* roi, int32_t* enable) {
    if (!input || input->roi_nr == 0) {
        roi[0] = roi[1] = 0;
        roi[2] = roi[3] = 1023;
        *enable = 0;
        return 0;
    }
    ZOO_CHECK_T(BALG_OD_MODULE, input->roi_nr == 1, "(input->roi_nr == 1)", "input->roi_nr equal 1",
                BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OD_MODULE, input->roi_rect != nullptr, "(input->roi_rect != NULL)",
                "input->roi_rect is null error", BALG_OX_EINVAL);
    const int32_t W = input->pic_v2 ? input->pic_v2->width : 0,
                  H = input->pic_v2 ? input->pic_v2->height : 0;
    auto scale = [](int32_t v, int32_t d) {
        return static_cast<int16_t>(d != 0 ? v * 1024 / d : 0);
    };
    roi[0] = scale(input->roi_rect->ul.x, W);
    roi[1] = scale(input->roi_rect->ul.y, H);
    roi[2] = scale(input->roi_rect->lr.x, W);
    roi[3] = scale(input->roi_rect->lr.y, H);
    *enable = 1;
    return 0;
}

}  // namespace

zvop_matrix_t zvop_engine_get_mat(zvop_engine_t hEngine, const char* name) {
    int32_t type = 0xFFFF;
    zvop_matrix_t mat = nullptr;
    const int32_t r = ZVOP_NNX_Engine_GetResult(hEngine, name, &type, &mat);
    if (r != 0) {
        ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                 "ZVOP_NNX_Engine_GetResult(hEngine, name, &type, mat)", r);
        ZOO_LOGE(BALG_OD_MODULE, "zvop_engine_get_mat(%s) return error! code:%d\n", name, r);
        return nullptr;
    }
    return mat;
}

int32_t get_engine_sizes(zvop_engine_t hEngine, const std::vector<std::string>& blob_names,
                         int32_t layer_id, int32_t sizes[4]) {
    if (blob_names.empty()) {
        sizes[0] = 1;
        sizes[1] = 16;
        sizes[2] = sizes[3] = 1;
        return 0;
    }
    zvop_matrix_t mat =
        layer_id >= 0 && static_cast<size_t>(layer_id) < blob_names.size()
            ? zvop_engine_get_mat(hEngine, blob_names[static_cast<size_t>(layer_id)].c_str())
            : nullptr;
    if (!mat || matSizes(mat, sizes, nullptr) != 0) {
        ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n", "(mat != NULL)", "mat is null error");
        ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                 "zvop_mat_get_sizes(hEngine, (const char *)blob_names[layer_id].c_str(), sizes)",
                 BALG_OX_EINVAL);
        return BALG_OX_EINVAL;
    }
    return 0;
}

int32_t od_feat_size_calc(zvivs_od_get_feature_size_t* feature_size, zvop_engine_t hEngine,
                          const std::vector<std::string>& v_det_name,
                          const std::vector<std::string>&) {
    if (!feature_size) return BALG_OX_EINVAL;
    feature_size->block[0].layer_num = static_cast<int32_t>(v_det_name.size());
    for (int b = 0; b < 2; ++b) {
        int32_t sizes[4];
        ZOO_CALL(BALG_OD_MODULE,
                 "get_engine_sizes(hEngine, v_det_name, feature_size->layer_id, sizes)",
                 get_engine_sizes(hEngine, v_det_name, feature_size->layer_id, sizes));
        zvivs_od_feat_size_block_t& blk = feature_size->block[b];
        blk.total = sizes[1] * sizes[2] * sizes[3];
        blk.width = sizes[3];
        blk.height = sizes[2];
        blk.channels = sizes[1];
    }
    feature_size->block[2].total = kAnchorWords;
    feature_size->block[2].width = 1;
    feature_size->block[2].height = 1;
    feature_size->block[2].channels = kAnchorWords;
    return 0;
}

int32_t od_feat_copy_tensor(zvop_matrix_t mat, int32_t frame, float* dst, int32_t capacity,
                            int32_t* order, int32_t* written) {
    int32_t sizes[4], steps[4];
    if (!mat || !dst || !order || !written || matSizes(mat, sizes, steps) != 0)
        return BALG_OX_EINVAL;
    const int32_t c = sizes[1], h = sizes[2], w = sizes[3];
    const int64_t len = static_cast<int64_t>(c) * h * w;
    ZOO_CHECK_T(BALG_OD_MODULE, frame >= 0 && frame < sizes[0], "(frame index < sizes[0])",
                "frame outside the layer's batch", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OD_MODULE, capacity >= len, "(feature->feat_data_len >= c * h * w)",
                "data buffer smaller than the layer", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OD_MODULE, ZVOP_Matrix_ElementSize(mat) == 4, "(element size == 4)",
                "feature layer elements are not 32-bit", BALG_OX_EINVAL);
    ZVOP_Matrix_Read(mat);
    const auto* data = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(mat, nullptr));
    if (!data) return BALG_OX_EINVAL;
    const uint8_t* base = data + static_cast<int64_t>(frame) * steps[0];
    if (ZVOP_Matrix_CheckStorageOrder(mat, kNchw) == 1) {
        *order = 0;
        for (int32_t ch = 0; ch < c; ++ch)
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* row =
                    base + static_cast<int64_t>(ch) * steps[1] + static_cast<int64_t>(y) * steps[2];
                std::memcpy(dst, row, sizeof(float) * static_cast<size_t>(w));
                dst += w;
            }
    } else if (ZVOP_Matrix_CheckStorageOrder(mat, kNhwc) == 1) {
        *order = 1;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* px =
                    base + static_cast<int64_t>(y) * steps[2] + static_cast<int64_t>(x) * steps[3];
                std::memcpy(dst, px, sizeof(float) * static_cast<size_t>(c));
                dst += c;
            }
    } else {
        ZOO_LOGE(BALG_OD_MODULE, "out mat order not in [nchw, nhwc]\n");
        ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                 "general_data_cover_order(mat, &det_order, &det_is_nhwc)", BALG_OX_EFAIL);
        return BALG_OX_EFAIL;
    }
    *written = static_cast<int32_t>(len);
    return 0;
}

int32_t od_feat_default_copy(balg_ox_model_t* model, int32_t, zvivs_od_feature_t* feature) {
    if (!model || !feature) return BALG_OX_EINVAL;
    feature->h = 1;
    feature->w = 1;
    feature->c = 16;
    const int32_t need = feature->w * feature->h * feature->c;
    for (int k = 0; k < 2; ++k) {
        const int32_t cap = k == 0 ? feature->feat_data_len : feature->feat_len;
        float* buf = k == 0 ? feature->feat_data : feature->feat;
        if (cap < need || !buf) {
            ZOO_LOGE(BALG_OD_MODULE,
                     "[OD][ZV_OD_GetFeatureByLayerid] INOUT[feat_data_len(%d)] < "
                     "OD[w_s(%d)_w(%d)*h(%d)*c_s(%d)_c(%d)]return\n",
                     cap, 1, feature->w, feature->h, 16, feature->c);
            return BALG_OX_EFAIL;
        }
        std::memset(buf, 0, sizeof(float) * static_cast<size_t>(need));
    }
    feature->net_width = model->width;
    feature->net_height = model->height;
    feature->anchor_num = feature->layer_num = feature->class_num = feature->det_word3 = 0;
    feature->anchors_len = kAnchorWords;
    feature->thresh = 35;
    if (feature->anchors_data) {
        std::memset(feature->anchors_data, 0, sizeof *feature->anchors_data);
        feature->anchors_data->type = 110;
    }
    return 0;
}

int32_t od_feat_frame_copy(balg_ox_model_t* model, const char* name, zvivs_od_feature_t* feature,
                           int32_t i, int32_t layer_id,
                           const std::vector<std::string>& bottom_names,
                           const std::vector<int32_t>& obj_type,
                           const std::vector<int32_t>& sub_type, int32_t business_logic) {
    if (!model || !feature || !name) return BALG_OX_EINVAL;
    zvop_matrix_t mat = zvop_engine_get_mat(model->hEngine, name);
    ZOO_CHECK(BALG_OD_MODULE, (mat != NULL), "mat is null error", BALG_OX_EINVAL);
    int32_t sizes[4], steps[4];
    if (matSizes(mat, sizes, steps) != 0) {
        ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                 "zvop_mat_get_sizes(model->hEngine, name, sizes)", BALG_OX_EINVAL);
        return BALG_OX_EINVAL;
    }
    ZOO_CHECK_T(BALG_OD_MODULE, feature->anchors_data != nullptr, "(feature->anchors_data != NULL)",
                "feature->anchors_data is null error", BALG_OX_EINVAL);
    feature->c = sizes[1];
    feature->h = sizes[2];
    feature->w = sizes[3];
    int32_t order = 0, written = 0;
    {
        const int32_t r = od_feat_copy_tensor(mat, i, feature->feat_data, feature->feat_data_len,
                                              &order, &written);
        if (r < 0) return r;
    }
    feature->feat_data_len = written;
    yolo_det_params p;
    int32_t inner = 0, classes_before = 0;
    ZOO_CALL(BALG_OD_MODULE, "find_det_node",
             findNode(model->hEngine, bottom_names, layer_id, &p, &inner, &classes_before));
    const int32_t anchors = p.numboxes ? p.numboxes[inner] : 0;
    // The anchor record has room for 8 anchors and 32 classes: a node with more is refused.
    ZOO_CHECK_T(BALG_OD_MODULE,
                anchors >= 0 && anchors <= BALG_OD_FEAT_MAX_ANCHORS && p.classes >= 0 &&
                    p.classes <= BALG_OD_FEAT_MAX_CLASSES,
                "(anchors <= 8 && classes <= 32)", "detection layer beyond the anchor record",
                BALG_OX_EINVAL);
    feature->net_width = model->width;
    feature->net_height = model->height;
    feature->anchor_num = anchors;
    feature->layer_num = p.layer_num;
    feature->class_num = p.classes;
    feature->det_word3 = p.coords;
    feature->anchors_len = kAnchorWords;
    feature->thresh = p.thresh && p.classes > 0 ? static_cast<int32_t>(p.thresh[0] * 100.0f) : 0;
    zvivs_od_anchor_data_t* a = feature->anchors_data;
    std::memset(a, 0, sizeof *a);
    a->byte_size = 512;
    a->type = 519;
    a->order = order;
    a->row_step = steps[2] / 4;
    a->business_bit = business_logic & 1;
    {
        const int32_t r = init_roi(model->input, a->roi_rect, &a->roi_enable);
        if (r < 0) {
            ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                     "init_roi(model->input, &p_anchor_data->roi_rect, &p_anchor_data->roi_enable)",
                     r);
            return r;
        }
    }
    a->anchor_num = anchors;
    a->class_num = p.classes;
    int32_t skip = 0;
    for (int32_t l = 0; l < inner && p.numboxes; ++l) skip += p.numboxes[l];
    for (int32_t k = 0; k < anchors && p.anchors; ++k) {
        a->anchors[k][0] = p.anchors[2 * (skip + k)];
        a->anchors[k][1] = p.anchors[2 * (skip + k) + 1];
    }
    for (int32_t k = 0; k < p.classes; ++k) {
        const size_t q = static_cast<size_t>(classes_before + k);
        const int32_t t = q < obj_type.size() ? obj_type[q] : 0;
        a->obj_type[k] = (t == 3 && (business_logic & 1)) ? 1 : t;
        a->sub_type[k] = q < sub_type.size() ? sub_type[q] : 0;
    }
    a->det_word11 = p.activate_type;
    if (!model->preproc_names.empty()) {
        uint32_t resize_flag = 0;
        const int32_t r = ZVOP_NNX_Node_Control(model->hEngine, model->preproc_names[0].c_str(),
                                                ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE, &resize_flag);
        if (r != 0) {
            ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                     "ZVOP_NNX_Node_Control(model->hEngine, model->preproc_names[0].c_str(), "
                     "ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE, &resize_flag)",
                     r);
            ZOO_LOGE(BALG_OD_MODULE, "%s return error! code:%d\n",
                     "init_meta_anchor_data(p_anchor_data, layer_id, model, bottom_names, "
                     "obj_type, sub_type)",
                     r);
            return r;
        }
        a->scale_mode = static_cast<int32_t>(resize_flag);
    }
    return 0;
}

int32_t od_feat_reset_bold_sub_type(zvivs_od_feature_t* feature,
                                    const std::vector<int32_t>& obj_type,
                                    const std::vector<int32_t>& sub_type, int32_t business_logic) {
    ZOO_CHECK(BALG_OD_MODULE, (feature != NULL), "feature is null error", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (feature->anchors_data != NULL),
              "feature->anchors_data is null error", BALG_OX_EINVAL);
    if ((business_logic & 3) != 3) return 0;
    zvivs_od_anchor_data_t* a = feature->anchors_data;
    for (int32_t i = 0; i < a->class_num && i < BALG_OD_FEAT_MAX_CLASSES; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (k < obj_type.size() && k < sub_type.size() && obj_type[k] == 3 && sub_type[k] == 0) {
            a->obj_type[i] = 1;
            a->sub_type[i] = 10000;
        }
    }
    return 0;
}
