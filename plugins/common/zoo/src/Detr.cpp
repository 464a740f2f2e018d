// The DETR detector.
#include "plugins/common/zoo/Detr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/ZooLog.h"

// A query yields at most one candidate: its class with the highest logit, the score, and its box
// turned from centre and size, as fractions of the network input, into pixel corners. Sorting and
// suppression are left to detr_order. A null pointer or no classes leaves out empty.
void detr_build_candidates(const float* logits, const float* boxes, int32_t queries,
                           int32_t classes, int32_t net_w, int32_t net_h,
                           const detr_decode_opts_t& opts, std::vector<detr_candidate_t>& out) {
    out.clear();
    // An active count outside 1..classes means all classes are searched: with 80 classes, active 0
    // or 100 gives 80, and 3 gives 3. The rows keep their full width of classes either way.
    const int32_t a = opts.active < 1 || classes < opts.active ? classes : opts.active;
    if (!logits || !boxes || a < 1) return;
    const float W = static_cast<float>(net_w), H = static_cast<float>(net_h);
    for (int32_t j = 0; j < queries; ++j) {
        const float* row = logits + static_cast<int64_t>(j) * classes;
        int32_t c = 0;
        // The arg-max runs on the raw logits, which the sigmoid below cannot reorder, so exp is
        // needed once per query. The strict comparison leaves a tie with the lower class index.
        for (int32_t k = 1; k < a; ++k)
            if (row[k] > row[c]) c = k;
        float p = 1.0f / (1.0f + std::exp(-row[c]));
        // The root raises scores between 0 and 1 (0.25 becomes 0.5) and comes before the threshold
        // test, so score_thresh applies to the raised value.
        if (opts.score_sqrt) p = std::sqrt(p);
        if (p < opts.score_thresh) continue;
        const float* b = boxes + static_cast<int64_t>(j) * 4;
        // b[2] and b[3] are still fractions of the network input here, so the threshold is one
        // too. Both sides must reach it; one long side is not enough.
        if (opts.fullscreen_filter && b[2] >= opts.fullscreen_thresh &&
            b[3] >= opts.fullscreen_thresh) {
            ZOO_LOGI(BALG_OD_MODULE,
                     "Filter out object with (network input size) width: %f, height: %f\n",
                     static_cast<double>(b[2]), static_cast<double>(b[3]));
            continue;
        }
        // On a 640x480 input, a box (0.5, 0.5, 0.2, 0.4) becomes x 256 to 384 and y 144 to 336.
        detr_candidate_t d{(b[0] - b[2] / 2) * W,
                           (b[1] - b[3] / 2) * H,
                           (b[0] + b[2] / 2) * W,
                           (b[1] + b[3] / 2) * H,
                           p,
                           c};
        if (d.x1 <= 0) d.x1 = 0;
        if (d.y1 <= 0) d.y1 = 0;
        if (d.x2 > W - 1) d.x2 = W - 1;
        if (d.y2 > H - 1) d.y2 = H - 1;
        out.push_back(d);
    }
}

// Intersection over union, with sides taken as plain differences and no pixel added. Boxes 10 high
// that span x 0 to 10 and 5 to 15 share 50 of 150, which gives 0.33.
float detr_iou(const detr_candidate_t& a, const detr_candidate_t& b) {
    const float iw = std::max(0.0f, std::min(a.x2, b.x2) - std::max(a.x1, b.x1));
    const float ih = std::max(0.0f, std::min(a.y2, b.y2) - std::max(a.y1, b.y1));
    const float inter = iw * ih;
    const float uni = (a.x2 - a.x1) * (a.y2 - a.y1) + (b.x2 - b.x1) * (b.y2 - b.y1) - inter;
    return uni > 0 ? inter / uni : 0.0f;
}

// Sorts by falling score and, with nms set, drops a candidate that overlaps a better kept one by
// more than iou_thresh. Classes are not compared, so a box can suppress one of another class.
// detr_place relies on this order when it cuts the list at its maximum.
void detr_order(std::vector<detr_candidate_t>& cands, bool nms, float iou_thresh) {
    auto higher = [](const detr_candidate_t& l, const detr_candidate_t& r) {
        return l.score > r.score;
    };
    std::sort(cands.begin(), cands.end(), higher);
    if (!nms) return;
    // Compacted in place: kept candidates stay in score order.
    size_t kept = 0;
    for (size_t i = 0; i < cands.size(); ++i) {
        bool suppressed = false;
        // Comparing with kept candidates alone means that a suppressed box suppresses nothing
        // itself. An overlap equal to the threshold is kept.
        for (size_t k = 0; k < kept && !suppressed; ++k)
            suppressed = detr_iou(cands[k], cands[i]) > iou_thresh;
        // kept never exceeds i, so this write cannot overwrite a candidate still to be read.
        if (!suppressed) cands[kept++] = cands[i];
    }
    cands.resize(kept);
}

// Maps network pixels onto the picture region at (rx, ry) of size rw by rh. Both sizes act as
// divisors and must not be 0. Objects are appended at res->num, so the count has to be reset for a
// new frame.
void detr_place(const std::vector<detr_candidate_t>& cands, int32_t net_w, int32_t net_h, float rx,
                float ry, float rw, float rh, const std::vector<int32_t>& obj_type,
                const std::vector<int32_t>& sub_type, int32_t max_num, zvivs_od_output_v2_t* res) {
    // Network pixels per picture pixel, hence the divisions below: 640 over 1280 gives 0.5, so an
    // x of 100.7 is cut to 100 and lands at 200.
    const float sx = static_cast<float>(net_w) / rw, sy = static_cast<float>(net_h) / rh;
    for (const detr_candidate_t& d : cands) {
        if (res->num >= max_num) break;
        zvivs_od_object_t& o = res->objects[res->num];
        o.rect.ul.x = static_cast<int16_t>(static_cast<int16_t>(d.x1) / sx + rx);
        o.rect.ul.y = static_cast<int16_t>(static_cast<int16_t>(d.y1) / sy + ry);
        o.rect.lr.x = static_cast<int16_t>(static_cast<int16_t>(d.x2) / sx + rx);
        o.rect.lr.y = static_cast<int16_t>(static_cast<int16_t>(d.y2) / sy + ry);
        o.confidence = d.score;
        // The class index selects both types, so both lists must reach past the highest class;
        // DetrDecode checks this before decoding.
        o.bold_type = obj_type[static_cast<size_t>(d.cls)];
        o.sub_type = sub_type[static_cast<size_t>(d.cls)];
        ++res->num;
    }
}

// Reads the query and class counts from the two output shapes after checking that they fit
// together. Logits [1,300,80] with boxes [1,300,4] give 300 and 80.
int32_t detr_result_shape(zvop_matrix_t logits, zvop_matrix_t boxes, int32_t* queries,
                          int32_t* classes) {
    // The shapes come from the model package: [.., Q, C] and [.., Q, 4], leading sizes 1.
    const int32_t ln = ZVOP_Matrix_Ndims(logits), bn = ZVOP_Matrix_Ndims(boxes);
    // The rank tests come first because the sizes are then asked for at positions counted back
    // from the end, which need a rank of at least 2.
    bool shaped = ln >= 2 && ln <= 4 && bn == ln && ZVOP_Matrix_Size(boxes, bn - 1) == 4 &&
                  ZVOP_Matrix_Size(boxes, bn - 2) == ZVOP_Matrix_Size(logits, ln - 2);
    for (int32_t d = 0; shaped && d < ln - 2; ++d)
        shaped = ZVOP_Matrix_Size(logits, d) == 1 && ZVOP_Matrix_Size(boxes, d) == 1;
    ZOO_CHECK_T(BALG_OD_MODULE, shaped, "(logits [1,Q,C], boxes [1,Q,4])",
                "unexpected DETR output shapes\n", BALG_OX_EINVAL);
    *queries = ZVOP_Matrix_Size(logits, ln - 2);
    *classes = ZVOP_Matrix_Size(logits, ln - 1);
    return 0;
}

// Fills the settings from the node's parameters. The reads wrapped in ZOO_CALL have no fallback
// value here, while business_logic, ignore_check and do_nms get a default when their read fails.
int32_t Detr::parse_alg_param() {
    void* h = get_zvop_handle();
    const char* node = node_name_.c_str();
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/bottom\", bottom_names_)",
             zvop_get_batch_string_value(h, node, "/param/bottom", bottom_names_));
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), \"/param/top\", "
             "top_names_)",
             zvop_get_batch_string_value(h, node, "/param/top", top_names_));
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/classes/num\", "
             "ZVOP_ValueInt, &class_num_, 0)",
             zvop_get_value(h, node, "/param/classes/num", ZVOP_ValueInt, &class_num_, 0));
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/classes/obj_type\", obj_type_)",
             zvop_get_batch_int_value(h, node, "/param/classes/obj_type", obj_type_));
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/classes/sub_type\", sub_type_)",
             zvop_get_batch_int_value(h, node, "/param/classes/sub_type", sub_type_));
    ZOO_CALL(
        BALG_OD_MODULE,
        "zvop_get_batch_float_value(get_zvop_handle(), node_name_.c_str(), "
        "\"/param/classes/activation_thresh\", score_thresh_)",
        zvop_get_batch_float_value(h, node, "/param/classes/activation_thresh", score_thresh_));
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_batch_float_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/classes/nms_thresh\", nms_thresh_)",
             zvop_get_batch_float_value(h, node, "/param/classes/nms_thresh", nms_thresh_));
    detmode_.assign(1, ZVIVS_OD_DETMODE_NORMAL);
    pre_class_num_.assign(1, 0);
    pre_layer_num_.assign(1, 0);
    max_num_scale_.assign(1, 1.0f);
    src_thresh_.assign(1, score_thresh_);
    // Any non-zero return selects the default: a missing key as well as a value that is not an
    // integer. zvop_get_value logs its own errors first, so an absent optional key shows error
    // lines too.
    if (zvop_get_value(h, node, "/param/business_logic", ZVOP_ValueInt, &business_logic_, 0) != 0) {
        zoo_print(
            ZOO_YELLOW,
            "/param/business_logic please check nnx json config default set business_logic_=0\n");
        business_logic_ = 0;
    }
    if (zvop_get_value(h, node, "/param/ignore_check", ZVOP_ValueInt, &ignore_check_, 0) != 0) {
        zoo_print(ZOO_YELLOW, "/param/ignore_check not set, default set ignore_check=0\n");
        ignore_check_ = 0;
    }
    // Both type lists are indexed by class and must match class_num_ exactly, unless ignore_check_
    // is set. That flag does not lift the test of the model's own class count in DetrDecode.
    if (!ignore_check_ && (class_num_ != static_cast<int32_t>(obj_type_.size()) ||
                           class_num_ != static_cast<int32_t>(sub_type_.size()))) {
        ZOO_LOGE(BALG_OD_MODULE, "obj_type_ %d or sub_type_ %d size not match class_num_ %d\n",
                 static_cast<int32_t>(obj_type_.size()), static_cast<int32_t>(sub_type_.size()),
                 class_num_);
        return BALG_OX_EFAIL;
    }
    // The default here is on, so a configuration without do_nms must provide nms_thresh to pass
    // the check below.
    if (zvop_get_value(h, node, "/param/classes/do_nms", ZVOP_ValueInt, &do_nms_, 0) != 0) {
        zoo_print(ZOO_YELLOW, "/param/classes/do_nms not set, default set do_nms=1\n");
        do_nms_ = 1;
    }
    // The decoder reads the first entry of each threshold list in use.
    ZOO_CHECK_T(BALG_OD_MODULE, !score_thresh_.empty(), "(!score_thresh_.empty())",
                "activation_thresh is empty", BALG_OX_EFAIL);
    ZOO_CHECK_T(BALG_OD_MODULE, !do_nms_ || !nms_thresh_.empty(), "(!nms_thresh_.empty())",
                "do_nms is set, but nms_thresh is empty", BALG_OX_EFAIL);
    det_names_.clear();
    feat_names_.clear();
    return 0;
}

// The names and the model are stored before parsing, because parse_alg_param looks its keys up
// under node_name_. The model is kept as a pointer and read again while decoding, so it must stay
// alive until then.
int32_t Detr::Create(const std::string& alg_type, const std::string& node_name,
                     balg_ox_model_t* model) {
    if (!model) return BALG_OX_EINVAL;
    alg_name_ = alg_type;
    node_name_ = node_name;
    nnx_model_ = model;
    max_od_num_ = model->max_obj_num;
    ZOO_CALL(BALG_OD_MODULE, "parse_alg_param()", parse_alg_param());
    Show();
    ZOO_CALL(BALG_OD_MODULE, "carve_block", carve_block(false));
    return 0;
}

int32_t Detr::Control(int32_t cmd, void*) {
    ZOO_LOGE(BALG_OD_MODULE, "%s unsupport cmd(%d)\n", "Control", cmd);
    return 0;
}

int32_t Detr::Destroy() {
    return yolo_destroy(false, false);
}

int32_t Detr::Show() {
    zoo_print(ZOO_YELLOW,
              "-----------------------------------------------------balg_od------------------------"
              "------------\n");
    zoo_print(ZOO_YELLOW, "\tnode_name:%s\n", node_name_.c_str());
    zoo_print(ZOO_YELLOW, "\talg_name:%s\n", alg_name_.c_str());
    zoo_print(ZOO_YELLOW, "\tbusiness_logic_:%d\n", business_logic_);
    zoo_print(ZOO_YELLOW, "\tmax_od_num:%d\n", max_od_num_);
    zoo_print(ZOO_YELLOW, "\tdo_nms:%d\n", do_nms_);
    auto ints = [](const char* name, const std::vector<int32_t>& v) {
        zoo_print(ZOO_YELLOW, "\t%s(%d):", name, static_cast<int32_t>(v.size()));
        for (int32_t x : v) zoo_print(ZOO_YELLOW, "\t %d", x);
        zoo_print(ZOO_YELLOW, "\n");
    };
    auto floats = [](const char* name, const std::vector<float>& v) {
        zoo_print(ZOO_YELLOW, "\t%s(%d):", name, static_cast<int32_t>(v.size()));
        for (float x : v) zoo_print(ZOO_YELLOW, "\t %f", static_cast<double>(x));
        zoo_print(ZOO_YELLOW, "\n");
    };
    ints("bold_type", obj_type_);
    ints("sub_type", sub_type_);
    floats("score_thresh", score_thresh_);
    floats("nms_thresh", nms_thresh_);
    return 0;
}

int32_t Detr::PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) {
    DetrDecode(input, output, bs);  // logged inside; a decoding failure never fails the frame
    return 0;
}

// Turns one frame's engine outputs into objects: fetch both matrices, check their shapes, build
// candidates, order them and place them in the picture. The first output name must be that of the
// logits and the second that of the boxes.
int32_t Detr::DetrDecode(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) {
    ZOO_CHECK_T(BALG_OD_MODULE, bs == 1, "bs == 1", "Batch size must be 1 for Detr.!\n",
                BALG_OX_EINVAL);
    if (!nnx_model_ || !input || !output || !input[0].pic_v2) return BALG_OX_EINVAL;
    // This has to happen before detr_place, which appends at res->num and depends on a fresh
    // count.
    ZOO_CALL(BALG_OD_MODULE, "output->clear(bs)", balg_ox::clear(output, bs));
    ZOO_CHECK_T(BALG_OD_MODULE, nnx_model_->output_names.size() >= 2, "(output_names.size() >= 2)",
                "a DETR model has two outputs", BALG_OX_EINVAL);
    zvop_matrix_t lm = nullptr, bm = nullptr;
    int32_t type = 0;
    const bool ok =
        ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, nnx_model_->output_names[0].c_str(), &type,
                                  &lm) == ZVOP_NNX_SOK &&
        ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, nnx_model_->output_names[1].c_str(), &type,
                                  &bm) == ZVOP_NNX_SOK;
    ZOO_CHECK_T(BALG_OD_MODULE, ok && lm && bm, "status == ZVOP_NNX_SOK",
                "ZVOP_NNX_Engine_GetResult failed\n", BALG_OX_EINVAL);
    int32_t Q = 0, C = 0;
    ZOO_CALL(BALG_OD_MODULE, "detr_result_shape(lm, bm, &Q, &C)",
             detr_result_shape(lm, bm, &Q, &C));
    // Every class the arg-max can pick needs a type.
    ZOO_CHECK_T(
        BALG_OD_MODULE,
        C <= static_cast<int32_t>(obj_type_.size()) && C <= static_cast<int32_t>(sub_type_.size()),
        "(C <= obj_type_.size())", "the model has more classes than type entries\n",
        BALG_OX_EINVAL);
    ZVOP_Matrix_Read(lm);
    ZVOP_Matrix_Read(bm);
    detr_decode_opts_t opts;
    opts.score_thresh = score_thresh_[0];
    detr_build_candidates(static_cast<const float*>(ZVOP_Matrix_Ptr2(lm, nullptr)),
                          static_cast<const float*>(ZVOP_Matrix_Ptr2(bm, nullptr)), Q, C,
                          nnx_model_->width, nnx_model_->height, opts, cands_);
    // With NMS off the threshold list may be empty, so it is not indexed then; detr_order does not
    // use the 1.0.
    detr_order(cands_, do_nms_ != 0, do_nms_ ? nms_thresh_[0] : 1.0f);
    auto* res = static_cast<zvivs_od_output_v2_t*>(output[0].result);
    if (!res || !res->objects) return BALG_OX_EINVAL;
    const int32_t Wp = input[0].pic_v2->width, Hp = input[0].pic_v2->height;
    ZOO_CHECK_T(BALG_OD_MODULE, Wp > 0 && Hp > 0, "(picture width > 0 && height > 0)",
                "empty picture\n", BALG_OX_EINVAL);
    // The region is the whole picture and each axis has its own scale, so boxes from a 640x640
    // input grow by 2 and 1.5 on a 1280x960 picture. This fits an input resized without borders.
    detr_place(cands_, nnx_model_->width, nnx_model_->height, 0, 0, static_cast<float>(Wp),
               static_cast<float>(Hp), obj_type_, sub_type_, nnx_model_->max_obj_num, res);
    return 0;
}
