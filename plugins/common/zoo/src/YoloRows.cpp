// Decoding of YOLO result rows and the commands of the decoding nodes, shared by the detectors
// and the instance segmentation.
#include "plugins/common/zoo/YoloRows.h"

#include <algorithm>
#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/YoloPostProc_c.h"
#include "plugins/common/zoo/DetUtils.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

// A decoded coordinate in pixels, truncated toward zero into the 16-bit range.
int16_t toPixel(float v) {
    if (!(v == v)) return 0;  // NaN
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32768;
    return static_cast<int16_t>(v);
}

constexpr int32_t kMotion = 2;
constexpr uint64_t kBadRectsTold = 1000;  // a long run of bad boxes is told this often

void tellUntold(const char* module, balg_yolo_bad_rects_t::Run& run, bool inverted) {
    if (run.untold == 0) return;
    ZOO_LOGW(module, "[balg_od] %llu more rects %s were not correct (%llu in a row)\n",
             static_cast<unsigned long long>(run.untold),
             inverted ? "beyond the picture" : "of no area",
             static_cast<unsigned long long>(run.count));
    run.untold = 0;
}

// A box the decoding drops: told with its corners at the start of a run of its kind, else
// counted.
void badRect(const char* module, balg_yolo_bad_rects_t* bad, const zvivs_rect_tag& rect) {
    const bool inverted = rect.lr.x < rect.ul.x || rect.lr.y < rect.ul.y;
    if (bad != nullptr) {
        balg_yolo_bad_rects_t::Run& run = inverted ? bad->inverted : bad->empty;
        run.seen = true;
        if (run.count++ != 0) {
            if (++run.untold == kBadRectsTold) tellUntold(module, run, inverted);
            return;
        }
    }
    // The area check tells an inverted box itself.
    utils_zvivs_rect_area(&rect);
    ZOO_LOGW(module, "[balg_od] rect (%d, %d), (%d, %d) is not correct\n", rect.ul.x, rect.ul.y,
             rect.lr.x, rect.lr.y);
}

}  // namespace

void balg_yolo_begin_decoding(const balg_yolo_rows_t& p) {
    if (p.bad_rects == nullptr) return;
    p.bad_rects->empty.seen = p.bad_rects->inverted.seen = false;
}

void balg_yolo_end_decoding(const balg_yolo_rows_t& p) {
    if (p.bad_rects == nullptr) return;
    for (const bool inverted : {false, true}) {
        balg_yolo_bad_rects_t::Run& run = inverted ? p.bad_rects->inverted : p.bad_rects->empty;
        if (run.seen) continue;
        tellUntold(p.module, run, inverted);
        run.count = 0;
    }
}

void balg_yolo_decode_rows(const balg_yolo_rows_t& p, const void* rows, size_t row_step,
                           int32_t count, size_t node, balg_ox_nnx_input_t* input,
                           balg_ox_nnx_output_t* output, int32_t bs) {
    const char* module = p.module;
    const std::vector<int32_t>& obj_type = *p.obj_type;
    const std::vector<int32_t>& sub_type = *p.sub_type;
    const auto* base = static_cast<const uint8_t*>(rows);
    for (int32_t r = 0; r < count; ++r) {
        zvivs_alg_utils_yolopost_result_t row;
        std::memcpy(&row, base + static_cast<size_t>(r) * row_step, sizeof row);
        // A row is the node's record: its batch and class indices are checked before they index.
        if (row.batch < 0 || row.batch >= bs) continue;
        auto* out = static_cast<zvivs_od_output_v2_t*>(output[row.batch].result);
        const zvivs_pic_v2_t* pic = input[row.batch].pic_v2;
        if (!out || !out->objects || !pic) continue;
        if (out->num >= p.max_od_num) continue;
        const int64_t c = static_cast<int64_t>(row.cls) + (*p.pre_class_num)[node];
        if (c < 0 || c >= static_cast<int64_t>(obj_type.size()) ||
            c >= static_cast<int64_t>(sub_type.size())) {
            ZOO_LOGI(module, "classId(%d): outside the class list of %d, skip it\n",
                     static_cast<int32_t>(c), static_cast<int32_t>(obj_type.size()));
            continue;
        }
        if (!p.keep_negative_types && (obj_type[c] < 0 || sub_type[c] < 0)) {
            ZOO_LOGI(module, "classId(%d): obj_type_[classId]:%d, sub_type_[classId]:%d, skip it\n",
                     static_cast<int32_t>(c), obj_type[c], sub_type[c]);
            continue;
        }
        zvivs_od_object_t& o = out->objects[out->num];
        std::memset(&o, 0, sizeof o);
        o.confidence = row.score;
        o.cell_id = row.cell;
        o.layer_id = row.layer + (*p.pre_layer_num)[node];
        o.anchor_id = row.anchor;
        o.bold_type = obj_type[c];
        o.sub_type = sub_type[c];
        o.det_type = p.detmode ? (*p.detmode)[node] : 0;
        o.index = out->num;
        const int32_t W = pic->width, H = pic->height;
        const float fw = static_cast<float>(W), fh = static_cast<float>(H);
        o.rect.ul.x = toPixel((row.x - row.w / 2) * fw);
        o.rect.ul.y = toPixel((row.y - row.h / 2) * fh);
        o.rect.lr.x = toPixel((row.x + row.w / 2) * fw);
        o.rect.lr.y = toPixel((row.y + row.h / 2) * fh);
        if (o.rect.ul.x < 0) o.rect.ul.x = 0;
        if (o.rect.ul.y < 0) o.rect.ul.y = 0;
        if (o.rect.ul.x >= o.rect.lr.x) o.rect.lr.x = o.rect.ul.x;
        if (o.rect.ul.y >= o.rect.lr.y) o.rect.lr.y = o.rect.ul.y;
        if (o.rect.lr.x >= W) o.rect.lr.x = static_cast<int16_t>(W - 1);
        if (o.rect.lr.y >= H) o.rect.lr.y = static_cast<int16_t>(H - 1);
        // (The area check, without its line for an inverted box: told below, once per run.)
        if (o.rect.lr.x > o.rect.ul.x && o.rect.lr.y > o.rect.ul.y)
            ++out->num;
        else
            badRect(module, p.bad_rects, o.rect);
    }
}

int32_t balg_yolo_decode_nodes(const balg_yolo_rows_t& p, balg_ox_nnx_input_t* input,
                               balg_ox_nnx_output_t* output, int32_t bs) {
    if (!input || !output || !p.bottoms || !p.pre_class_num || !p.pre_layer_num || !p.obj_type ||
        !p.sub_type)
        return BALG_OX_EINVAL;
    const char* module = p.module;
    const size_t n = p.bottoms->size();
    balg_yolo_begin_decoding(p);
    ZOO_CHECK_T(module,
                p.pre_class_num->size() >= n && p.pre_layer_num->size() >= n &&
                    (!p.detmode || p.detmode->size() >= n),
                "(per-layer lists hold one entry per bottom)",
                "pre_class_num or pre_layer_num is shorter than bottom", BALG_OX_EINVAL);
    for (size_t i = 0; i < n; ++i) {
        if (p.skip_motion && p.detmode && (*p.detmode)[i] == kMotion) continue;
        int32_t type = 65535;
        zvop_matrix_t p_out_mat = nullptr;
        ZOO_CALL_NZ(
            module,
            "ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, bottom_names_[i].c_str(), &type, "
            "&p_out_mat)",
            ZVOP_NNX_Engine_GetResult(p.engine, (*p.bottoms)[i].c_str(), &type, &p_out_mat));
        ZOO_CHECK_T(module, ZVOP_NNX_RESULT_YOLO == type, "(NetResultYolo == type)",
                    "NetResultYolo != type error", BALG_OX_EINVAL);
        int32_t start = 0, h = 0;
        ZOO_CALL_NZ(module, "ZVOP_Matrix_GetActiveRange(p_out_mat, 0, &start, &h)",
                    ZVOP_Matrix_GetActiveRange(p_out_mat, 0, &start, &h));
        if (h <= 0) continue;
        ZVOP_Matrix_Read(p_out_mat);
        const auto* first = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(p_out_mat, nullptr));
        const int32_t step = ZVOP_Matrix_Stepi(p_out_mat, 0);
        ZOO_CHECK_T(
            module,
            first && step >= static_cast<int32_t>(sizeof(zvivs_alg_utils_yolopost_result_t)),
            "(rows && row_step >= sizeof(zvivs_alg_utils_yolopost_result_t))",
            "yolo result rows unreadable", BALG_OX_EINVAL);
        balg_yolo_decode_rows(p, first + static_cast<int64_t>(start) * step,
                              static_cast<size_t>(step), h, i, input, output, bs);
    }
    balg_yolo_end_decoding(p);
    return 0;
}

int32_t balg_yolo_read_layer_lists(const char* module, void* h, const char* node,
                                   std::vector<int32_t>& pre_class, std::vector<int32_t>& pre_layer,
                                   std::vector<float>& scale) {
    ZOO_CALL_NZ(
        module,
        "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), \"/param/pre_class_num\", "
        "pre_class_num_)",
        zvop_get_batch_int_value(h, node, "/param/pre_class_num", pre_class));
    ZOO_CALL_NZ(
        module,
        "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), \"/param/pre_layer_num\", "
        "pre_layer_num_)",
        zvop_get_batch_int_value(h, node, "/param/pre_layer_num", pre_layer));
    ZOO_CALL_NZ(module,
                "zvop_get_batch_float_value(get_zvop_handle(), node_name_.c_str(), "
                "\"/param/max_object_num_scale\", max_num_scale_)",
                zvop_get_batch_float_value(h, node, "/param/max_object_num_scale", scale));
    return 0;
}

int32_t balg_yolo_commands(const char* module, zvop_engine_t engine,
                           const std::vector<std::string>& bottoms,
                           const std::vector<std::vector<float>>& src_thresh,
                           std::vector<std::array<float, BALG_OX_MAX_CLASS_PER_HEAD>>& thresh_buf,
                           const std::vector<int32_t>& obj_type, int32_t cmd, void* params) {
    switch (cmd) {
        case ZVOP_CMD_GET_MULTI_DET_NUM:
        case ZVOP_CMD_GET_MODEL_DET_PARAMS:
        case ZVOP_CMD_SET_MODEL_THRESH:
        case ZVOP_CMD_GET_SRC_THRESH:
        case ZVOP_CMD_GET_OBJ_TYPE:
            if (!params) return BALG_OX_EINVAL;
            break;
        default:
            return 1;
    }
    switch (cmd) {
        case ZVOP_CMD_GET_MULTI_DET_NUM:
            *static_cast<int32_t*>(params) = static_cast<int32_t>(bottoms.size());
            return 0;
        case ZVOP_CMD_GET_MODEL_DET_PARAMS:
            ZOO_CALL(module,
                     "zvop_yolo_det_params_operator(nnx_model_->hEngine, bottom_names_, "
                     "ZVOP_CMD_GET_MODEL_DET_PARAMS, "
                     "params)",
                     zvop_yolo_det_params_operator(engine, bottoms, cmd, params));
            return 0;
        case ZVOP_CMD_SET_MODEL_THRESH:
            ZOO_CALL(module,
                     "zvop_yolo_det_params_operator(nnx_model_->hEngine, bottom_names_, "
                     "ZVOP_CMD_SET_MODEL_THRESH, "
                     "params)",
                     zvop_yolo_det_params_operator(engine, bottoms, cmd, params));
            return 0;
        case ZVOP_CMD_GET_SRC_THRESH: {
            // One buffer per object: two channels' detectors never share it.
            auto* out = static_cast<balg_od_thresh_param_t*>(params);
            thresh_buf.resize(src_thresh.size());
            for (size_t i = 0; i < src_thresh.size(); ++i) {
                const size_t n = std::min<size_t>(src_thresh[i].size(), BALG_OX_MAX_CLASS_PER_HEAD);
                std::copy(src_thresh[i].begin(), src_thresh[i].begin() + static_cast<ptrdiff_t>(n),
                          thresh_buf[i].begin());
                out[i].class_num = static_cast<int32_t>(n);
                out[i].thresh = thresh_buf[i].data();
            }
            return 0;
        }
        default:  // ZVOP_CMD_GET_OBJ_TYPE
            std::copy(obj_type.begin(), obj_type.end(), static_cast<int32_t*>(params));
            return 0;
    }
}
