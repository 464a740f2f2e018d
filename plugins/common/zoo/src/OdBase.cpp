// The detector base class: the detection flow, parameter parsing, generic pre-processing, YOLO
// row decoding, business steps, feature copy and the parameter print.
#include "plugins/common/zoo/OdBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/DetUtils.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

// These three are values of bold_type, the object type carried by each detection; obj_type_ holds
// the same codes in the class table.
constexpr int32_t kPerson = 1;
constexpr int32_t kNonMotor = 3;
constexpr int32_t kRider = 65536;
// Written to sub_type rather than to the type. It marks entries that started as kNonMotor, so they
// can still be told from ordinary persons once their type has become kPerson.
constexpr int32_t kFusedSubType = 10000;

void printInts(const char* name, const std::vector<int32_t>& v) {
    // The cast matters: %d reads an int from the variable arguments, and a raw size_t may be wider
    // than that.
    zoo_print(ZOO_YELLOW, "\t%s(%d)", name, static_cast<int32_t>(v.size()));
    for (int32_t x : v) zoo_print(ZOO_YELLOW, "\t %d", x);
    zoo_print(ZOO_YELLOW, "\n");
}

void printNames(const char* name, const std::vector<std::string>& v) {
    zoo_print(ZOO_YELLOW, "\t%s:", name);
    for (const std::string& x : v) zoo_print(ZOO_YELLOW, "\t %s", x.c_str());
    zoo_print(ZOO_YELLOW, "\n");
}

// Drops each rider box that the matcher did not flag and closes the gaps in place, keeping the
// remaining objects in their order. With a non-motor, an unflagged rider and a person at indexes
// 0, 1 and 2, the person is copied from 2 to 1 and num becomes 2.
int32_t bond_rider_with_motor_fuse(zvivs_od_output_v2_t* output, int32_t flags) {
    ZOO_CHECK(BALG_OD_MODULE, (output != NULL), "bond_rider_with_motor_fuse output is null",
              BALG_OX_EINVAL);
    // match below has a fixed BALG_OD_MAX_DETECT_NUM entries and is indexed by object, so a larger
    // num must be refused before the matching starts.
    ZOO_CHECK(BALG_OD_MODULE, (output->num <= BALG_OD_MAX_DETECT_NUM),
              "bond_rider_with_motor_fuse detect num is more than BALG_OD_MAX_DETECT_NUM\n",
              BALG_OX_EINVAL);
    int32_t match[BALG_OD_MAX_DETECT_NUM] = {};
    const balg_merge_info_t info{kNonMotor, kRider, 2, 0.9f};
    utils_merge_object_match_flag(output, &info, match);
    int32_t cnt = 0;
    // Both low bits must be set: flags 3 gives true, while flags 2 still filters the riders but
    // leaves the sub types of non-motors alone.
    const bool fused = (flags & 3) == 3;
    for (int32_t ii = 0; ii < output->num; ++ii) {
        zvivs_od_object_t& o = output->objects[ii];
        if (o.bold_type == kRider) {
            if (!match[ii]) continue;
            // A rider that is kept loses its cell, layer and anchor ids. This has to precede the
            // copy below, which carries the object to its final slot.
            o.cell_id = o.layer_id = o.anchor_id = 0;
        } else if (o.bold_type == kNonMotor && fused) {
            o.sub_type = kFusedSubType;
        }
        // cnt never exceeds ii, so the copy cannot overwrite an object that the loop has yet to
        // read. Until the first rider is dropped, source and destination are the same slot.
        ZOO_CALL(BALG_OD_MODULE,
                 "balg_utils_copy_obj_info_v2(&output->objects[cnt], &output->objects[ii])",
                 balg_utils_copy_obj_info_v2(&output->objects[cnt], &output->objects[ii]));
        ++cnt;
    }
    output->num = cnt;
    return 0;
}

// Merges overlapping non-motor and person boxes, then turns the non-motors that are left into
// persons. The relabelling must come second, because merge_info names kNonMotor as one of the two
// types to pair.
int32_t person_motor_merge(zvivs_od_output_v2_t* output) {
    const balg_merge_info_t merge_info{kNonMotor, kPerson, 5, 0.4f};
    ZOO_CALL(BALG_OD_MODULE, "utils_merge_two_object(output, &merge_info)",
             utils_merge_two_object(output, &merge_info));
    for (int32_t i = 0; i < output->num; ++i)
        if (output->objects[i].bold_type == kNonMotor) output->objects[i].bold_type = kPerson;
    return 0;
}

}  // namespace

// Runs one batch through the whole flow. The order is fixed: PreProcess binds the images that the
// engine reads, PostProcess needs the results of that run, and BusinessLogic edits the objects
// already placed in output.
int32_t OdBase::Forward(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) {
    if (!nnx_model_) return BALG_OX_EINVAL;
    ZOO_CALL(BALG_OD_MODULE, "PreProcess(input, bs)", PreProcess(input, bs));
    ZOO_CALL(BALG_OD_MODULE, "ZVOP_NNX_Engine_Run(nnx_model_->hEngine)",
             ZVOP_NNX_Engine_Run(nnx_model_->hEngine));
    ZOO_CALL(BALG_OD_MODULE, "PostProcess(input, output, bs)", PostProcess(input, output, bs));
    ZOO_CALL(BALG_OD_MODULE, "BusinessLogic(input, output, bs)", BusinessLogic(input, output, bs));
    return 0;
}

// Builds one engine image from one source picture in three steps: convert the picture structure,
// create the image from it, then attach the regions of interest. texts holds the log text of these
// steps in the same order, so the two must be changed together.
int32_t OdBase::prepare_image(const zvivs_pic_v2_t* src, zvop_image_t* image,
                              const balg_ox_nnx_input_t& in, const char* const texts[3]) {
    // A model without preprocessing names is accepted and passes an empty name on to the region
    // call.
    const char* pre = nnx_model_->preproc_names.empty() ? "" : nnx_model_->preproc_names[0].c_str();
    zvivs_pic_t pic;
    // Zeroing first means that a field the conversion does not fill reads as zero instead of stack
    // garbage.
    std::memset(&pic, 0, sizeof pic);
    ZOO_CALL(BALG_OD_MODULE, texts[0], base_conver_picv2topicv1(&pic, src, 1));
    ZOO_CALL(BALG_OD_MODULE, texts[1],
             ZVOP_Image_SmartCreate_FromZVivsPicImg(image, &pic, ZVOP_BUFFER_F_READ_KEEP));
    ZOO_CALL(BALG_OD_MODULE, texts[2],
             zvop_image_roi_set(nnx_model_->hEngine, pre, image, in.roi_nr, in.roi_rect, 1));
    return 0;
}

// Fills the first bs slots of one of the model's two image arrays: refer_image from pic_v2_bg when
// reference is true, otherwise sync_image from pic_v2. It stops at the first failure and returns
// that code, leaving the slots before it already filled.
int32_t OdBase::prepare_images(balg_ox_nnx_input_t* input, int32_t bs, bool reference) {
    if (bs > 0 && (!input || !nnx_model_ || !nnx_model_->sync_image)) return BALG_OX_EINVAL;
    // A batch may be smaller than the model's batch size but not larger: with batch_size 4, bs 4
    // passes and bs 5 is refused.
    if (bs > nnx_model_->batch_size) return BALG_OX_EINVAL;
    zvop_image_t* images = reference ? nnx_model_->refer_image : nnx_model_->sync_image;
    if (bs > 0 && !images) return BALG_OX_EINVAL;
    static const char* const kPicture[3] = {
        "base_conver_picv2topicv1(&pic, input[i].pic_v2, 1)",
        "ZVOP_Image_SmartCreate_FromZVivsPicImg(&nnx_model_->sync_image[i], &pic, "
        "ZVOP_BUFFER_F_READ_KEEP)",
        "zvop_image_roi_set(nnx_model_->hEngine, "
        "const_cast<ivs_char_t*>(nnx_model_->preproc_names[0].c_str()), "
        "&nnx_model_->sync_image[i], input[i].roi_nr, input[i].roi_rect, 1)"};
    static const char* const kReference[3] = {
        "base_conver_picv2topicv1(&pic, input[i].pic_v2_bg, 1)",
        "ZVOP_Image_SmartCreate_FromZVivsPicImg(&nnx_model_->refer_image[i], &pic, "
        "ZVOP_BUFFER_F_READ_KEEP)",
        "zvop_image_roi_set(nnx_model_->hEngine, "
        "const_cast<ivs_char_t*>(nnx_model_->preproc_names[0].c_str()), "
        "&nnx_model_->refer_image[i], input[i].roi_nr, input[i].roi_rect, 1)"};
    for (int32_t i = 0; i < bs; ++i) {
        const int32_t r = prepare_image(reference ? input[i].pic_v2_bg : input[i].pic_v2,
                                        &images[i], input[i], reference ? kReference : kPicture);
        if (r < 0) return r;
    }
    return 0;
}

// Hands the prepared array to the engine under the matching input name: input 0 takes the
// pictures, input 1 the reference pictures. prepare_images must have filled the same array first,
// with the same bs and reference.
int32_t OdBase::bind_images(int32_t bs, bool reference) {
    if (!nnx_model_) return BALG_OX_EINVAL;
    const size_t slot = reference ? 1 : 0;
    // A model with a single input name has size 1, so slot 1 is refused here instead of reading
    // past the end of input_names.
    if (nnx_model_->input_names.size() <= slot) return BALG_OX_EINVAL;
    ZOO_CALL(BALG_OD_MODULE,
             reference ? "ZVOP_NNX_Engine_SetInputImg(nnx_model_->hEngine, "
                         "nnx_model_->input_names[1].c_str(), "
                         "nnx_model_->refer_image, bs)"
                       : "ZVOP_NNX_Engine_SetInputImg(nnx_model_->hEngine, "
                         "nnx_model_->input_names[0].c_str(), "
                         "nnx_model_->sync_image, bs)",
             ZVOP_NNX_Engine_SetInputImg(
                 nnx_model_->hEngine, nnx_model_->input_names[slot].c_str(),
                 reference ? nnx_model_->refer_image : nnx_model_->sync_image, bs));
    return 0;
}

// Handles the main pictures only. A detector that also feeds reference pictures has to call both
// helpers again with reference set to true.
int32_t OdBase::PreProcess(balg_ox_nnx_input_t* input, int32_t bs) {
    const int32_t r = prepare_images(input, bs, false);
    if (r < 0) return r;
    return bind_images(bs, false);
}

// Loads the detector's settings from the node's configuration, checks that the class tables agree,
// remaps the non-motor classes and prints the result. The bottom names come first because the
// per-layer lists and the threshold lookup both depend on them.
int32_t OdBase::parse_alg_param() {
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
             "ZVOP_ValueInt, "
             "&class_num_, 0)",
             zvop_get_value(h, node, "/param/classes/num", ZVOP_ValueInt, &class_num_, 0));
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/classes/obj_type\", "
             "obj_type_)",
             zvop_get_batch_int_value(h, node, "/param/classes/obj_type", obj_type_));
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/classes/sub_type\", "
             "sub_type_)",
             zvop_get_batch_int_value(h, node, "/param/classes/sub_type", sub_type_));
    // With several bottoms the per-layer lists come from the configuration, and detmode_ gets one
    // normal entry per bottom, so three bottoms give three entries.
    if (bottom_names_.size() > 1) {
        std::vector<int32_t> pre_class, pre_layer;
        std::vector<float> scale;
        const int32_t r =
            balg_yolo_read_layer_lists(BALG_OD_MODULE, h, node, pre_class, pre_layer, scale);
        if (r < 0) return r;
        pre_class_num_.insert(pre_class_num_.end(), pre_class.begin(), pre_class.end());
        pre_layer_num_.insert(pre_layer_num_.end(), pre_layer.begin(), pre_layer.end());
        max_num_scale_.insert(max_num_scale_.end(), scale.begin(), scale.end());
        for (size_t i = 0; i < bottom_names_.size(); ++i)
            detmode_.push_back(ZVIVS_OD_DETMODE_NORMAL);
    } else {
        // With at most one bottom no lists are read. One neutral entry goes into each instead,
        // which gives a single bottom the one entry per list that check_layer_lists demands.
        detmode_.push_back(ZVIVS_OD_DETMODE_NORMAL);
        pre_class_num_.push_back(0);
        pre_layer_num_.push_back(0);
        max_num_scale_.push_back(1.0f);
    }
    // The detection names are optional. Clearing the list on failure removes anything a partial
    // read left behind, and an empty list is what makes GetOdFeat take its default copy path.
    if (zvop_get_batch_string_value(h, node, "/param/det", det_names_) != 0) {
        ZVIVS_SDK_Printf("\33[1;33mnot support /param/det check nnx json config \n\33[m");
        det_names_.clear();
    }
    if (zvop_get_batch_string_value(h, node, "/param/feat", feat_names_) != 0) {
        ZVIVS_SDK_Printf("\33[1;33mnot support /param/feat please check nnx json config\n\33[m");
        feat_names_.clear();
    }
    // A missing value is not an error: zero leaves both steps of BusinessLogic switched off.
    if (zvop_get_value(h, node, "/param/business_logic", ZVOP_ValueInt, &business_logic_, 0) != 0) {
        ZVIVS_SDK_Printf(
            "\33[1;33m/param/business_logic please check nnx json config default set "
            "business_logic_=0\n\33[m");
        business_logic_ = 0;
    }
    if (zvop_get_value(h, node, "/param/ignore_check", ZVOP_ValueInt, &ignore_check_, 0) != 0) {
        ZVIVS_SDK_Printf("\33[1;33m/param/ignore_check not set, default set ignore_check=0\n\33[m");
        ignore_check_ = 0;
    }
    // Both class tables must have class_num_ entries unless ignore_check_ is set. The casts turn a
    // negative class_num_ into a huge number, which then fails the comparison.
    if (!ignore_check_ && (static_cast<size_t>(class_num_) != obj_type_.size() ||
                           static_cast<size_t>(class_num_) != sub_type_.size())) {
        ZOO_LOGE(BALG_OD_MODULE, "obj_type_ %d or sub_type_ %d size not match class_num_ %d\n",
                 static_cast<int32_t>(obj_type_.size()), static_cast<int32_t>(sub_type_.size()),
                 class_num_);
        return BALG_OX_EFAIL;
    }
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_model_src_thresh(nnx_model_->hEngine, bottom_names_, src_thresh_)",
             zvop_get_model_src_thresh(nnx_model_->hEngine, bottom_names_, src_thresh_));
    // This applies even when ignore_check_ skipped the test above, because the loop below uses an
    // index bounded by obj_type_ to write into sub_type_.
    if (obj_type_.size() != sub_type_.size()) {
        ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n", "(obj_type_.size() == sub_type_.size())",
                 "obj_type_ size not equal to sub_type_ size");
        ZOO_LOG_RET(BALG_OD_MODULE, "nomotor_to_human_()", BALG_OX_EINVAL);
        ZOO_LOG_RET(BALG_OD_MODULE, "reset_type_map()", BALG_OX_EINVAL);
        ZOO_LOG_RET(BALG_OD_MODULE, "updata_param()", BALG_OX_EINVAL);
        return BALG_OX_EINVAL;
    }
    // Rewrites the tables once at load time. Types {1, 3} with sub types {0, 0} become {1, 1} and
    // {0, 10000}, so the second class is reported as a person that still carries the mark.
    for (size_t k = 0; k < obj_type_.size(); ++k)
        if (obj_type_[k] == kNonMotor) {
            obj_type_[k] = kPerson;
            sub_type_[k] = kFusedSubType;
        }
    // Clears bit 0 and keeps the others, so a configured 3 becomes 2: the rider step stays on and
    // the per-frame person merge is off. The tables above have already turned non-motors into
    // persons.
    business_logic_ &= ~1;
    // Printed last, so the log shows the remapped types and the reduced business_logic_, which can
    // differ from the configured values.
    Show();
    return 0;
}

// Confirms that indexing by bottom stays inside the per-layer lists. Longer lists are accepted,
// since only the first entries, one per bottom, are needed. It also limits the number of
// thresholds, one per class, that a head may have.
int32_t OdBase::check_layer_lists() const {
    const size_t n = bottom_names_.size();
    ZOO_CHECK_T(BALG_OD_MODULE,
                pre_class_num_.size() >= n && pre_layer_num_.size() >= n &&
                    max_num_scale_.size() >= n && detmode_.size() >= n,
                "(per-layer lists hold one entry per bottom)",
                "pre_class_num, pre_layer_num or max_object_num_scale is shorter than bottom",
                BALG_OX_EINVAL);
    for (const std::vector<float>& t : src_thresh_)
        ZOO_CHECK_T(BALG_OD_MODULE, t.size() <= BALG_OX_MAX_CLASS_PER_HEAD,
                    "(class_num <= BALG_OX_MAX_CLASS_PER_HEAD)",
                    "a detection head has more than 100 classes", BALG_OX_EINVAL);
    return 0;
}

// Gathers the settings the shared YOLO decoder needs. The lists are passed as pointers to this
// object's members, so the result must not outlive the detector. The plain values are copied, so a
// result kept for later would miss changes to them; both decode methods build a new one per call.
balg_yolo_rows_t OdBase::yolo_rows() const {
    balg_yolo_rows_t p;
    p.module = BALG_OD_MODULE;
    p.engine = nnx_model_ ? nnx_model_->hEngine : nullptr;
    p.bottoms = &bottom_names_;
    p.pre_class_num = &pre_class_num_;
    p.pre_layer_num = &pre_layer_num_;
    p.detmode = &detmode_;
    p.obj_type = &obj_type_;
    p.sub_type = &sub_type_;
    p.max_od_num = max_od_num_;
    p.keep_negative_types = keep_negative_types_;
    // True while the frame count is 0 to 6, false from 7 on.
    p.skip_motion = hid_frame_count_ <= 6;
    p.bad_rects = &bad_rects_;
    return p;
}

// Decodes count rows of a single layer, for detectors that have the row data in hand. It neither
// clears output nor returns a status, so the caller must clear output before the first layer.
void OdBase::decode_yolo_rows(const void* rows, size_t row_step, int32_t count, size_t layer,
                              balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                              int32_t bs) {
    balg_yolo_decode_rows(yolo_rows(), rows, row_step, count, layer, input, output, bs);
}

// Decodes all bottoms straight from the engine's nodes. Output is cleared first so that objects
// from an earlier batch do not mix with the new ones.
int32_t OdBase::yolo_base_post(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                               int32_t bs) {
    if (!nnx_model_ || !input || !output) return BALG_OX_EINVAL;
    ZOO_CALL(BALG_OD_MODULE, "output->clear(bs)", balg_ox::clear(output, bs));
    return balg_yolo_decode_nodes(yolo_rows(), input, output, bs);
}

// Applies the steps selected by business_logic_ to each result: bit 1 filters riders, bit 0 merges
// non-motors into persons. The input is not needed, hence the unnamed parameter.
int32_t OdBase::BusinessLogic(balg_ox_nnx_input_t*, balg_ox_nnx_output_t* output, int32_t bs) {
    if (!output) return BALG_OX_EINVAL;
    base_io_before_business(output, bs);
    for (int32_t b = 0; b < bs; ++b) {
        auto* result = static_cast<zvivs_od_output_v2_t*>(output[b].result);
        // The rider step has to run before the merge. The merge turns every remaining non-motor
        // into a person, after which riders would have nothing to match and would be dropped. With
        // both bits set, a non-motor first gets sub type 10000 here and then type 1 below.
        if (business_logic_ & 2)
            ZOO_CALL(BALG_OD_MODULE, "bond_rider_with_motor_fuse(result, business_logic_)",
                     bond_rider_with_motor_fuse(result, business_logic_));
        if (business_logic_ & 1) {
            // person_motor_merge reads result without a null check of its own at the relabelling
            // loop, so null is turned into an error code here.
            const int32_t r = result ? person_motor_merge(result) : BALG_OX_EINVAL;
            if (r < 0) {
                ZOO_LOG_RET(BALG_OD_MODULE, "person_motor_merge(result)", r);
                return r;
            }
        }
    }
    return 0;
}

// Copies the features of one layer for num images, where feature[i] receives those of image i.
// Without detection names it uses the default copy and does not test layer_id against a list.
int32_t OdBase::GetOdFeat(int32_t layer_id, zvivs_od_feature_t** feature, int32_t num) {
    if (!nnx_model_ || !feature) return BALG_OX_EINVAL;
    if (det_names_.empty()) {
        for (int32_t i = 0; i < num; ++i) {
            ZOO_LOGW(BALG_OD_MODULE, "det_names_.size()=0, img_idx(%d), layer_id(%d)\n", i,
                     layer_id);
            ZOO_CALL(BALG_OD_MODULE, "od_feat_default_copy(nnx_model_, layer_id, feature[i])",
                     od_feat_default_copy(nnx_model_, layer_id, feature[i]));
        }
        return 0;
    }
    // layer_id indexes det_names_ below, so with three names only 0, 1 and 2 are valid.
    ZOO_CHECK_T(BALG_OD_MODULE, layer_id >= 0 && layer_id < static_cast<int32_t>(det_names_.size()),
                "(layer_id < (int)det_names_.size())", "layer_id >= det_names_.size()",
                BALG_OX_EINVAL);
    for (int32_t i = 0; i < num; ++i) {
        ZOO_CALL(
            BALG_OD_MODULE,
            "od_feat_frame_copy(nnx_model_, det_names_[layer_id].c_str(), feature[i], i, layer_id, "
            "bottom_names_, "
            "obj_type_, sub_type_, business_logic_)",
            od_feat_frame_copy(nnx_model_, det_names_[layer_id].c_str(), feature[i], i, layer_id,
                               bottom_names_, obj_type_, sub_type_, business_logic_));
        // Works on the types and sub types inside feature[i], so it has to follow the copy that
        // fills them.
        ZOO_CALL(BALG_OD_MODULE,
                 "od_feat_reset_bold_sub_type(feature[i], obj_type_, sub_type_, business_logic_)",
                 od_feat_reset_bold_sub_type(feature[i], obj_type_, sub_type_, business_logic_));
    }
    return 0;
}

// Prints the settings as they stand now and changes nothing, so it can be called at any time;
// before parse_alg_param the lists are simply shown as they are.
int32_t OdBase::Show() {
    zoo_print(ZOO_YELLOW,
              "-----------------------------------------------------balg_od------------------------"
              "------------\n");
    zoo_print(ZOO_YELLOW, "\tnode_name:%s\n", node_name_.c_str());
    zoo_print(ZOO_YELLOW, "\talg_name:%s\n", alg_name_.c_str());
    zoo_print(ZOO_YELLOW, "\tbusiness_logic_:%d\n", business_logic_);
    zoo_print(ZOO_YELLOW, "\tmax_od_num:%d\n", max_od_num_);
    printInts("bold_type", obj_type_);
    printInts("sub_type", sub_type_);
    printInts("zvivs_od_detmode_e: detmode", detmode_);
    printInts("pre_class_num", pre_class_num_);
    printInts("pre_layer_num", pre_layer_num_);
    zoo_print(ZOO_YELLOW, "\t%s(%d)", "max_num_scale", static_cast<int32_t>(max_num_scale_.size()));
    for (float v : max_num_scale_) zoo_print(ZOO_YELLOW, "\t %f", static_cast<double>(v));
    zoo_print(ZOO_YELLOW, "\n");
    // One line per head follows, each starting with its number of thresholds, which makes a head
    // with an unexpected class count easy to spot.
    zoo_print(ZOO_YELLOW, "\t%s(%d):\n", "src_thresh", static_cast<int32_t>(src_thresh_.size()));
    for (const std::vector<float>& t : src_thresh_) {
        zoo_print(ZOO_YELLOW, "\t\t(size:%d):", static_cast<int32_t>(t.size()));
        for (float v : t) zoo_print(ZOO_YELLOW, "\t %f", static_cast<double>(v));
        zoo_print(ZOO_YELLOW, "\n");
    }
    printNames("det_names", det_names_);
    printNames("feat_names", feat_names_);
    printNames("bottom_name", bottom_names_);
    printNames("top_name", top_names_);
    return 0;
}
