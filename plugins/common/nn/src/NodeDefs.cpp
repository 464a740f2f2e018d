// The definition classes: pre-processing steps and constants, inference, detector heads, shape
// operations, the tool configuration and the register-type definition.
#define KV_SOURCE_NAME "src/core/NodeDef"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"

// A required key read into a field; a failure logs the read's text, naming the key and the
// field, and fails the definition. Each constructor names its class as `fn`.
#define NEED_KEY(key, field) needKey(m_utilsFunc.get_value(*CfgValue, key, field), fn, key, #field)
#define NEED_KEY2(key, field, count) \
    needKey(m_utilsFunc.get_value(*CfgValue, key, field, count), fn, key, #field ", " #count)

namespace ZVOP {
namespace NNX {

namespace {

void printFloats(const char* label, const float* v, int32_t n, const char* format) {
    std::printf("%s", label);
    for (int32_t i = 0; i < n; ++i) std::printf(format, static_cast<double>(v[i]));
    std::printf("\n");
}

void printFloats(const char* label, const std::vector<float>& v, const char* format) {
    printFloats(label, v.data(), static_cast<int32_t>(v.size()), format);
}

// A list of length one grows to `count` copies of its value (count 0 empties it).
void broadcast(std::vector<float>& v, int32_t count) {
    if (v.size() == 1 && count >= 0) v.assign(static_cast<size_t>(count), v[0]);
}

}  // namespace

// ---- pre-processing and constants ----

CPreprocNodeDef::CPreprocNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CPreprocNodeDef";
    if (m_error_code != 0) return;
    const JsonValue& c = *CfgValue;
    if (!NEED_KEY("param/resize_mode", m_strResizeMode)) return;
    if (!NEED_KEY("param/fixed_scale", m_iIsFixedScale)) return;
    int32_t size = 3;
    if (!NEED_KEY2("param/fill_color", m_aFillColorRGB, size)) return;
    if (!NEED_KEY("param/csc_mode", m_strCscMode)) return;
    if (!NEED_KEY("param/color_space", m_color_space)) return;
    if (!NEED_KEY("param/resize_width", m_resize_width)) return;
    if (!NEED_KEY("param/resize_height", m_resize_height)) return;
    int32_t n = 3;
    if (m_utilsFunc.get_value(c, "param/mean", m_pfMean, n) == ZVOP_NNX_SOK) m_iMeanSize = n;
    n = 3;
    if (m_utilsFunc.get_value(c, "param/norm", m_pfNormalValue, n) == ZVOP_NNX_SOK)
        m_iNormalSize = n;
    m_utilsFunc.get_value(c, "param/is_cvt_first", m_is_cvt_first);
    m_utilsFunc.get_value(c, "top_data_type", m_preproc_top_data_type);
}

void CPreprocNodeDef::print_params() const {
    std::printf("resize mode\t:%s\n", m_strResizeMode.c_str());
    std::printf("scale mode\t:%d\n", m_iIsFixedScale);
    std::printf("fill color\t:%d,%d,%d\n", m_aFillColorRGB[0], m_aFillColorRGB[1],
                m_aFillColorRGB[2]);
    std::printf("csc mode\t:%s\n", m_strCscMode.c_str());
    std::printf("is_cvt_first\t:%d\n", m_is_cvt_first);
    printFloats("mean value\t:", m_pfMean, m_iMeanSize, "%0.2f,");
    printFloats("norm value\t:", m_pfNormalValue, m_iNormalSize, "%0.6f,");
    std::printf("colorspace\t:%s\n", m_color_space.c_str());
    std::printf("resize width\t:%d\n", m_resize_width);
    std::printf("resize height\t:%d\n", m_resize_height);
}

CResizeNodeDef::CResizeNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CResizeNodeDef";
    if (m_error_code != 0) return;
    if (!NEED_KEY("param/resize_mode", m_strResizeMode)) return;
    if (!NEED_KEY("param/fixed_scale", m_iIsFixedScale)) return;
    if (m_iIsFixedScale != 0) {
        int32_t len = 3;
        if (!NEED_KEY2("param/fill_color", m_aFillColorRGB, len)) return;
    }
    if (!NEED_KEY("param/resize_width", m_iWidth)) return;
    NEED_KEY("param/resize_height", m_iHeight);
}

void CResizeNodeDef::print_params() const {
    std::printf("resize width\t:%d\n", m_iWidth);
    std::printf("resize height\t:%d\n", m_iHeight);
    std::printf("resize mode\t:%s\n", m_strResizeMode.c_str());
    std::printf("scale mode\t:%d\n", m_iIsFixedScale);
    if (m_iIsFixedScale != 0)
        std::printf("fill color: %d,%d,%d\n", m_aFillColorRGB[0], m_aFillColorRGB[1],
                    m_aFillColorRGB[2]);
}

CConvertNodeDef::CConvertNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CConvertNodeDef";
    if (m_error_code != 0) return;
    if (!NEED_KEY("param/csc_mode", m_strCscMode)) return;
    NEED_KEY("param/color_space", m_color_space);
}

void CConvertNodeDef::print_params() const {
    std::printf("cscMode\t\t:%s\n", m_strCscMode.c_str());
    std::printf("colorspace\t:%s\n", m_color_space.c_str());
}

CMeanNodeDef::CMeanNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CMeanNodeDef";
    if (m_error_code != 0) return;
    NEED_KEY2("param/mean", m_pfMean, m_iMeanSize);
}

void CMeanNodeDef::print_params() const {
    printFloats("mean value\t:", m_pfMean, m_iMeanSize, "%0.2f,");
}

CNormNodeDef::CNormNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CNormNodeDef";
    if (m_error_code != 0) return;
    NEED_KEY2("param/norm", m_pfNormalValue, m_iNormalSize);
}

void CNormNodeDef::print_params() const {
    printFloats("norm value\t:", m_pfNormalValue, m_iNormalSize, "%0.6f,");
}

CConstantsNodeDef::CConstantsNodeDef(const JsonValue* cfg) : INodeDef(cfg) {}

// ---- inference ----

CInferenceNodeDef::CInferenceNodeDef(const JsonValue* cfg, const std::vector<CnnSection>& cnn,
                                     const EngineVersions& versions)
    : INodeDef(cfg) {
    const char* fn = "CInferenceNodeDef";
    if (m_error_code != 0) return;
    const JsonValue& c = *CfgValue;
    bool found = false;
    for (const CnnSection& s : cnn) {
        if (cnnSectionName(s) == m_name) {
            m_weight_data = s.cnn_data;
            m_weight_size = cnnSectionSize(s);
            found = true;
            break;
        }
    }
    if (!found) {
        NNX_LOGE_FN(fn, "can't find node %s in json file!\n", m_name.c_str());
        m_error_code = ZVOP_NNX_EFAIL;
        return;
    }
    if (!NEED_KEY("param/cnn_engine", m_cnn_engin)) return;
    auto v = versions.find(m_cnn_engin);
    m_infer_version = v == versions.end() ? "" : v->second;

    int32_t batch = 0;
    if (m_utilsFunc.has_member(c, "param/dynamic_shape")) {
        std::vector<const JsonValue*> dynamic_shape;
        if (!need(m_utilsFunc.get_value(c, "param/dynamic_shape", dynamic_shape) == ZVOP_NNX_SOK,
                  fn,
                  "m_utilsFunc.get_value(CfgValue, \"param/dynamic_shape\", dynamic_shape) == "
                  "ZVOP_NNX_SOK"))
            return;
        std::vector<std::string> dynamic_shape_max_v;
        if (!need(m_utilsFunc.get_value(*(dynamic_shape[0]), "max", dynamic_shape_max_v) ==
                      ZVOP_NNX_SOK,
                  fn,
                  "m_utilsFunc.get_value(*(dynamic_shape[0]), \"max\", dynamic_shape_max_v) == "
                  "ZVOP_NNX_SOK"))
            return;
        // "input:N,C,H,W": the first dimension is the batch. A text without one fails the key.
        std::vector<std::string> pieces, dims;
        split_string_nonempty(dynamic_shape_max_v[0], ":", pieces);
        if (pieces.size() >= 2) split_string_nonempty(pieces[1], ",", dims);
        char* end = nullptr;
        long n = dims.empty() ? -1 : std::strtol(dims[0].c_str(), &end, 10);
        if (!need(!dims.empty() && end != dims[0].c_str() && n >= 0 && n <= INT32_MAX, fn,
                  "dynamic_shape max gives the batch"))
            return;
        batch = static_cast<int32_t>(n);
    } else if (!NEED_KEY("param/batchsize", batch)) {
        return;
    }
    m_batch = batch;

    std::vector<std::string> map_names;
    if (!NEED_KEY("param/map_input_name", map_names)) return;
    for (const std::string& item : map_names) {
        size_t colon = item.find(':');
        if (colon == std::string::npos)
            m_map_input_name[item].push_back(item);
        else
            m_map_input_name[item.substr(0, colon)].push_back(item.substr(colon + 1));
    }
    map_names.clear();
    if (!NEED_KEY("param/map_output_name", map_names)) return;
    for (const std::string& item : map_names) {
        size_t colon = item.find(':');
        if (colon == std::string::npos)
            m_map_output_name[item].push_back(item);
        else
            m_map_output_name[item.substr(0, colon)].push_back(item.substr(colon + 1));
    }

    m_utilsFunc.get_value(c, "param/infer_type", m_infer_type);
    m_utilsFunc.get_value(c, "param/recurrent_tmax", m_recurrent_tmax);
    m_utilsFunc.get_value(c, "param/net_type", m_net_type);
    m_utilsFunc.get_value(c, "param/max_roi_frame_cnt", m_max_roi_frame_cnt);
    m_utilsFunc.get_value(c, "param/core_num", m_core_num);
    m_utilsFunc.get_value(c, "param/model_priority", m_model_priority);

    // "key:value" items; an item without a value piece names nothing and is passed over.
    std::vector<std::string> items;
    if (m_utilsFunc.get_value(c, "param/bottom_no_check", items) == ZVOP_NNX_SOK) {
        for (const std::string& item : items) {
            std::vector<std::string> kv;
            split_string_nonempty(item, ":", kv);
            if (kv.size() < 2) continue;
            if (m_bottom_no_check.count(kv[0]))
                NNX_LOGW_FN(fn, "item %s is already existed\n", kv[0].c_str());
            m_bottom_no_check[kv[0]] = kv[1];
        }
    }
    items.clear();
    if (m_utilsFunc.get_value(c, "param/top_mem_type", items) == ZVOP_NNX_SOK) {
        for (const std::string& item : items) {
            std::vector<std::string> kv;
            split_string_nonempty(item, ":", kv);
            if (kv.size() < 2) continue;
            m_top_mem_type[kv[0]] = kv[1];
        }
    }
    std::vector<std::string> origin;
    if (m_utilsFunc.get_value(c, "param/top_origin", origin) == ZVOP_NNX_SOK) m_top_origin = origin;
    items.clear();
    if (m_utilsFunc.get_value(c, "param/blobname_dim0_diff", items) == ZVOP_NNX_SOK) {
        for (const std::string& name : items) {
            auto it = m_map_output_name.find(name);
            if (it != m_map_output_name.end() && !it->second.empty())
                m_blobname_dim0_diff.push_back(it->second.front());
        }
    }
    m_utilsFunc.get_value(c, "param/attr", m_attr);
}

void CInferenceNodeDef::print_params() const {
    std::printf("infer engine\t:%s\n", m_cnn_engin.c_str());
    std::printf("infer version\t:%s\n", m_infer_version.c_str());
    std::printf("weight data\t:%p\n", m_weight_data);
    std::printf("wetght size\t:0x%llx\n", static_cast<unsigned long long>(m_weight_size));
    std::printf("batch size\t:%d\n", m_batch);
    std::printf("infer datatype\t:%s\n", m_infer_type.c_str());
    std::printf("map input name\t:");
    for (const auto& e : m_map_input_name)
        for (const std::string& v : e.second)
            std::printf("%s -> %s,  ", e.first.c_str(), v.c_str());
    std::printf("\nmap output name\t:");
    for (const auto& e : m_map_output_name)
        for (const std::string& v : e.second)
            std::printf("%s -> %s,  ", e.first.c_str(), v.c_str());
    std::printf("\noutput mem type\t:");
    for (const auto& e : m_top_mem_type)
        std::printf("%s >> %s,  ", e.first.c_str(), e.second.c_str());
    std::printf("\n");
}

// ---- detector heads ----

namespace {

void printHeadLists(const std::vector<float>& thresh, const std::vector<float>& nms) {
    printFloats("thresh\t\t:", thresh, "%0.2f,");
    printFloats("nms class\t:", nms, "%0.2f, ");
}

}  // namespace

CYoloPostNodeDef::CYoloPostNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CYoloPostNodeDef";
    if (m_error_code != 0) return;
    const JsonValue& c = *CfgValue;
    if (!NEED_KEY("param/yolo_type", m_str_proc_type) || !NEED_KEY("param/nms", m_nms_all) ||
        !NEED_KEY("param/activate_type", m_str_activate_type) ||
        !NEED_KEY("param/multi_objects", m_multi_objects) ||
        !NEED_KEY("param/batch_group_size", m_batch_group_size) ||
        !NEED_KEY("param/max_object_num", m_max_obj_num) ||
        !NEED_KEY("param/classes/num", m_class_num) ||
        !NEED_KEY("param/classes/activation_thresh", m_thresh) ||
        !NEED_KEY("param/anchors/num", m_layer_num) || !NEED_KEY("param/anchors/boxes", m_anchors))
        return;
    if (m_str_activate_type == "default") {
        const std::string& t = m_str_proc_type;
        m_str_activate_type = t == "v4" || t == "v5" || t == "v5_rot180" || t == "v7"
                                  ? "smooth_logistic"
                                  : "logistic";
        std::printf("yolo node param/activate_type is default , %s use default activate_type:%s\n",
                    t.c_str(), m_str_activate_type.c_str());
    }
    m_nms_class_thresh.clear();
    m_utilsFunc.get_value(c, "param/classes/nms_thresh", m_nms_class_thresh);
    m_utilsFunc.get_value(c, "param/net_w", m_net_w);
    m_utilsFunc.get_value(c, "param/net_h", m_net_h);
    m_utilsFunc.get_value(c, "param/user_data_chn_num", m_user_data_chn_num);
    m_utilsFunc.get_value(c, "param/input_protocol", m_input_protocol);
    m_utilsFunc.get_value(c, "param/opt_mode", m_opt_mode);
}

void CYoloPostNodeDef::print_params() const {
    std::printf("yolo type\t:%s\n", m_str_proc_type.c_str());
    std::printf("activa type\t:%s\n", m_str_activate_type.c_str());
    std::printf("multi objs\t:%d\n", m_multi_objects);
    std::printf("nms all\t\t:%0.2f\n", static_cast<double>(m_nms_all));
    std::printf("class num\t:%d\n", m_class_num);
    std::printf("max obj num\t:%d\n", m_max_obj_num);
    std::printf("batch group size:%d\n", m_batch_group_size);
    std::printf("layer num\t:%d\n", m_layer_num);
    printHeadLists(m_thresh, m_nms_class_thresh);
    std::printf("anchors\t\t:");
    for (size_t i = 0; i < m_anchors.size(); ++i) {
        if (i > 0) std::printf("\t\t ");
        for (float a : m_anchors[i]) std::printf("%0.2f, ", static_cast<double>(a));
        std::printf("\n");
    }
}

CVLFusionHeadNodeDef::CVLFusionHeadNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CVLFusionHeadNodeDef";
    if (m_error_code != 0) return;
    const JsonValue& c = *CfgValue;
    if (!NEED_KEY("param/nms", m_nms_all) ||
        !NEED_KEY("param/batch_group_size", m_batch_group_size) ||
        !NEED_KEY("param/max_object_num", m_max_obj_num) ||
        !NEED_KEY("param/pre_nms_top_n", m_pre_nms_top_n) ||
        !NEED_KEY("param/classes/num", m_class_num) ||
        !NEED_KEY("param/classes/activation_thresh", m_thresh) ||
        !NEED_KEY("param/disable_minus_one", m_disable_minus_one) ||
        !NEED_KEY("param/score_agg", m_score_agg))
        return;
    m_nms_class_thresh.clear();
    m_utilsFunc.get_value(c, "param/classes/nms_thresh", m_nms_class_thresh);
    m_utilsFunc.get_value(c, "param/classes/minimum_attr_thresh", m_min_attr_thresh);
    m_utilsFunc.get_value(c, "param/enable_centerness", m_enable_centerness);
    broadcast(m_nms_class_thresh, m_class_num);
    broadcast(m_thresh, m_class_num);
    broadcast(m_min_attr_thresh, m_class_num);
}

void CVLFusionHeadNodeDef::print_params() const {
    std::printf("score_agg\t:%s\n", m_score_agg.c_str());
    std::printf("disable_minus_one\t:%d\n", m_disable_minus_one);
    std::printf("nms all\t\t:%0.2f\n", static_cast<double>(m_nms_all));
    std::printf("class num\t:%d\n", m_class_num);
    std::printf("max obj num\t:%d\n", m_max_obj_num);
    std::printf("batch group size:%d\n", m_batch_group_size);
    std::printf("pre_nms_top_n\t:%d\n", m_pre_nms_top_n);
    printHeadLists(m_thresh, m_nms_class_thresh);
    if (!m_min_attr_thresh.empty())
        printFloats("minimum_attr_thresh\t:", m_min_attr_thresh, "%0.2f, ");
}

CDetrNodeDef::CDetrNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CDetrNodeDef";
    if (m_error_code != 0) return;
    const JsonValue& c = *CfgValue;
    if (!NEED_KEY("param/nms", m_nms_all) ||
        !NEED_KEY("param/batch_group_size", m_batch_group_size) ||
        !NEED_KEY("param/max_object_num", m_max_obj_num) ||
        !NEED_KEY("param/classes/num", m_class_num) ||
        !NEED_KEY("param/classes/activation_thresh", m_thresh))
        return;
    m_nms_class_thresh.clear();
    m_utilsFunc.get_value(c, "param/classes/nms_thresh", m_nms_class_thresh);
    broadcast(m_nms_class_thresh, m_class_num);
    broadcast(m_thresh, m_class_num);
}

void CDetrNodeDef::print_params() const {
    std::printf("nms all\t\t:%0.2f\n", static_cast<double>(m_nms_all));
    std::printf("class num\t:%d\n", m_class_num);
    std::printf("max obj num\t:%d\n", m_max_obj_num);
    std::printf("batch group size:%d\n", m_batch_group_size);
    printHeadLists(m_thresh, m_nms_class_thresh);
}

// ---- shape and other definitions ----

CSplitNodeDef::CSplitNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    if (m_error_code != 0) return;
    m_utilsFunc.get_value(*CfgValue, "param/top_data_type", m_split_top_data_type);
}

CPermuteNodeDef::CPermuteNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CPermuteNodeDef";
    if (m_error_code != 0) return;
    if (!NEED_KEY("param/order", m_order)) return;
    need(m_order.size() == 4, fn, "m_order.size() == 4");
}

void CPermuteNodeDef::print_params() const {
    std::printf("order nums\t: %d\n", static_cast<int>(m_order.size()));
    std::printf("order\t\t:");
    for (int32_t v : m_order) std::printf("%d", v);
    std::printf("\n");
}

CFlattenNodeDef::CFlattenNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CFlattenNodeDef";
    if (m_error_code != 0) return;
    if (!NEED_KEY("param/axis", m_axis)) return;
    NEED_KEY("param/end_axis", m_end_axis);
}

void CFlattenNodeDef::print_params() const {
    std::printf("axis\t\t: %d\n", m_axis);
    std::printf("end_axis\t: %d\n", m_end_axis);
}

CSTNNodeDef::CSTNNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    if (m_error_code != 0) return;
    const JsonValue& c = *CfgValue;
    m_utilsFunc.get_value(c, "param/theta_1_1", m_theta_1_1);
    m_utilsFunc.get_value(c, "param/theta_1_2", m_theta_1_2);
    m_utilsFunc.get_value(c, "param/theta_1_3", m_theta_1_3);
    m_utilsFunc.get_value(c, "param/theta_2_1", m_theta_2_1);
    m_utilsFunc.get_value(c, "param/theta_2_2", m_theta_2_2);
    m_utilsFunc.get_value(c, "param/theta_2_3", m_theta_2_3);
}

void CSTNNodeDef::print_params() const {
    std::printf("theta_1_1\t: %f\n", static_cast<double>(m_theta_1_1));
    std::printf("theta_1_2\t: %f\n", static_cast<double>(m_theta_1_2));
    std::printf("theta_1_3\t: %f\n", static_cast<double>(m_theta_1_3));
    std::printf("theta_2_1\t: %f\n", static_cast<double>(m_theta_2_1));
    std::printf("theta_2_2\t: %f\n", static_cast<double>(m_theta_2_2));
    std::printf("theta_2_3\t: %f\n", static_cast<double>(m_theta_2_3));
    std::printf("\n");
}

CResultTransformNodeDef::CResultTransformNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CResultTransformNodeDef";
    if (m_error_code != 0) return;
    NEED_KEY("param/trans_type", m_trans_type);
}

void CResultTransformNodeDef::print_params() const {
    std::printf("trans_type\t: %s\n", m_trans_type.c_str());
    std::printf("\n");
}

CCustomNodeDef::CCustomNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CCustomNodeDef";
    if (m_error_code != 0) return;
    NEED_KEY("param/custom_type", m_custom_type);
}

void CCustomNodeDef::print_params() const {
    std::printf("custom_type\t: %s\n", m_custom_type.c_str());
    std::printf("\n");
}

CTransposeNodeDef::CTransposeNodeDef(const JsonValue* cfg) : INodeDef(cfg) {}

CTransposeNodeDef::CTransposeNodeDef(const std::string& name,
                                     const std::vector<std::string>& bottom,
                                     const std::vector<std::string>& top)
    : INodeDef(nullptr, NoRead{}) {
    m_name = name;
    m_type = NodeTypeTranspose;
    m_bottom = bottom;
    m_top = top;
}

CCnnProfileNodeDef::CCnnProfileNodeDef(const JsonValue* cfg) : INodeDef(cfg) {
    const char* fn = "CCnnProfileNodeDef";
    if (m_error_code != 0) return;
    if (!need(m_utilsFunc.get_value(*CfgValue, "param/alg_name", m_alg_name) == ZVOP_NNX_SOK, fn,
              "ret == ZVOP_NNX_SOK"))
        return;
    need(m_utilsFunc.get_value(*CfgValue, "param/alg_version", m_alg_version) == ZVOP_NNX_SOK, fn,
         "ret == ZVOP_NNX_SOK");
}

void CCnnProfileNodeDef::print_params() const {
    std::printf("algName\t\t:%s\n", m_alg_name.c_str());
}

CRegisterNodeDef::CRegisterNodeDef(const JsonValue* cfg, const RegisteredOps& registered)
    : INodeDef(cfg) {
    const char* fn = "CRegisterNodeDef";
    std::memset(&m_registerNodeParam, 0, sizeof m_registerNodeParam);
    std::memset(&m_register_node_share, 0, sizeof m_register_node_share);
    // The binding runs even after a failed base read, so a node object whose base keys are
    // broken still reports a type it cannot bind.
    switch (m_type) {
        case NodeTypeTopN:
        case NodeTypeProposal:
        case NodeTypeROIAlign:
        case NodeTypeAlgutils: {
            RegisterOpFiller fill = findRegisterOpFiller(static_cast<int32_t>(m_type));
            int32_t ret =
                fill ? fill(&m_register_node_share, &m_registerNodeParam) : ZVOP_NNX_EFAIL;
            if (!need(ret == ZVOP_NNX_SOK, fn, "ret == ZVOP_NNX_SOK")) return;
            break;
        }
        case NodeTypeRegister: {
            NodeParamValue v{};
            std::string op;
            if (get_nodedef_value(this, *CfgValue, "/register_name", &v, 0) == 0 &&
                v.type == ZVOP_ValueString)
                op = v.value.str;
            auto it = registered.find(op);
            if (it == registered.end()) {
                std::printf("error : register_name:%s is not in register_node_param\n", op.c_str());
                m_error_code = ZVOP_NNX_EFAIL;
                return;
            }
            m_registerNodeParam = it->second;
            break;
        }
        default:
            std::printf(
                "m_type:%d is not NodeTypeTopN or NodeTypeRegister or NodeTypeProposal or "
                "NodeTypeROIAlign\n",
                static_cast<int>(m_type));
            m_error_code = ZVOP_NNX_EFAIL;
            return;
    }
    if (m_error_code != 0) return;
    m_register_node_share.input_num = static_cast<int32_t>(m_bottom.size());
    m_register_node_share.output_num = static_cast<int32_t>(m_top.size());
    m_register_node_share.param_ctx = this;
    m_register_node_share.get_param = &get_nodedef_param;
    if (m_registerNodeParam.node_parse) {
        int32_t ret = m_registerNodeParam.node_parse(&m_register_node_share);
        need(ret == ZVOP_NNX_SOK, fn, "ret == ZVOP_NNX_SOK");
    }
}

// The parse made the op's handle; a node built from this definition gives it back through the op's
// destroy, but a package refused after its parse builds no node, and the handle would be lost.
CRegisterNodeDef::~CRegisterNodeDef() {
    if (m_register_node_share.handle && m_registerNodeParam.destroy)
        m_registerNodeParam.destroy(&m_register_node_share);
}

void CRegisterNodeDef::print_params() const {
    if (m_registerNodeParam.dump_params)
        m_registerNodeParam.dump_params(const_cast<RegisterNodeShare*>(&m_register_node_share));
}

}  // namespace NNX
}  // namespace ZVOP
