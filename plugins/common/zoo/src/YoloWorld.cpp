// The open-vocabulary YOLO detector.
#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/ZooLog.h"

// Reads the node's blob names and class lists, fills in defaults, checks the lists against the
// class count and finally arranges them by class slot. The order matters, since the last step
// needs the count, the base, both lists and the index list.
int32_t YoloWorld::parse_alg_param() {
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
    // Nothing is read for the per-layer settings: one neutral entry is appended to each list, with
    // no class count, no layer count and a scale of 1.
    detmode_.push_back(ZVIVS_OD_DETMODE_NORMAL);
    pre_class_num_.push_back(0);
    pre_layer_num_.push_back(0);
    max_num_scale_.push_back(1.0f);
    // This key and class_base are optional. A failed read sets 0 explicitly and is not an error.
    if (zvop_get_value(h, node, "/param/ignore_check", ZVOP_ValueInt, &ignore_check_, 0) != 0) {
        ZVIVS_SDK_Printf("\33[1;33m/param/ignore_check not set, default set ignore_check=0\n\33[m");
        ignore_check_ = 0;
    }
    if (zvop_get_value(h, node, "/param/class_base", ZVOP_ValueInt, &class_base_, 0) != 0) {
        ZVIVS_SDK_Printf("\33[1;33m/param/class_base not set, default set class_base=0\n\33[m");
        class_base_ = 0;
    }
    // Normally both lists need one entry per class. A nonzero ignore_check lets other lengths
    // through, which is needed when obj_index names only some classes: 80 classes with three
    // configured types would otherwise be refused here.
    if (!ignore_check_ && (class_num_ != static_cast<int32_t>(obj_type_.size()) ||
                           class_num_ != static_cast<int32_t>(sub_type_.size()))) {
        ZOO_LOGE(BALG_OD_MODULE, "obj_type_ %d or sub_type_ %d size not match class_num_ %d\n",
                 static_cast<int32_t>(obj_type_.size()), static_cast<int32_t>(sub_type_.size()),
                 class_num_);
        return BALG_OX_EFAIL;
    }
    if (nnx_model_ && nnx_model_->hEngine)
        ZOO_CALL(BALG_OD_MODULE,
                 "zvop_get_model_src_thresh(nnx_model_->hEngine, bottom_names_, src_thresh_)",
                 zvop_get_model_src_thresh(nnx_model_->hEngine, bottom_names_, src_thresh_));
    // An absent index list is not an error. Clearing it selects the branch of od_map_class_slots
    // that works without one.
    if (zvop_get_batch_int_value(h, node, "/param/classes/obj_index", obj_index_) != 0)
        obj_index_.clear();
    ZOO_CALL(BALG_OD_MODULE, "YoloWorld::ModidiedClassName_()", ModidiedClassName_());
    Show();
    return 0;
}

// Rewrites obj_type_ and sub_type_ so that position c describes class c. With 5 classes, an index
// of {3, 1} and types {10, 11}, the types become {-1, 11, -1, 10, -1}. The lists are changed in
// place and may be half filled after a failure, so a caller must not use them then.
int32_t od_map_class_slots(int32_t class_num_, int32_t class_base_,
                           const std::vector<int32_t>& obj_index_, std::vector<int32_t>& obj_type_,
                           std::vector<int32_t>& sub_type_, int32_t max_class_num) {
    // A class count from the package that no list could hold is refused.
    ZOO_CHECK_T(BALG_OD_MODULE, class_num_ >= 0 && class_num_ <= max_class_num,
                "(0 <= class_num_ <= max_class_num)", "class count out of range", BALG_OX_EFAIL);
    const size_t n = static_cast<size_t>(class_num_);
    if (obj_index_.empty()) {
        // Lists that already hold one entry per class are kept as configured.
        if (obj_type_.size() == n && sub_type_.size() == n) return 0;
        obj_type_.assign(n, 0);
        sub_type_.assign(n, 0);
        // Otherwise types are numbered upwards from the base, with all subtypes 0: a base of 100
        // and three classes give 100, 101 and 102.
        for (size_t k = 0; k < n; ++k) obj_type_[k] = class_base_ + static_cast<int32_t>(k);
        return 0;
    }
    // Each index needs a configured type at its position.
    ZOO_CHECK_T(BALG_OD_MODULE,
                obj_index_.size() <= obj_type_.size() && obj_index_.size() <= sub_type_.size(),
                "(obj_index_.size() <= obj_type_.size())",
                "more obj_index entries than configured types", BALG_OX_EFAIL);
    // The configured values are copied first because the next two lines overwrite the lists they
    // come from.
    const std::vector<int32_t> types = obj_type_, subs = sub_type_;
    // A slot that no index names keeps -1 in both lists.
    obj_type_.assign(n, -1);
    sub_type_.assign(n, -1);
    for (size_t j = 0; j < obj_index_.size(); ++j) {
        const int32_t c = obj_index_[j];
        // The index is used as a position, so a value outside 0 to class_num_ - 1 must be refused.
        // If a value occurs twice, the later entry wins.
        if (c < 0 || c >= class_num_) {
            ZOO_LOGE(BALG_OD_MODULE,
                     "Modify class name failed, obj_index[%d] = %d, class_num_ = %d\n",
                     static_cast<int32_t>(j), c, class_num_);
            return BALG_OX_EFAIL;
        }
        obj_type_[static_cast<size_t>(c)] = types[j];
        sub_type_[static_cast<size_t>(c)] = subs[j];
    }
    return 0;
}

int32_t YoloWorld::ModidiedClassName_() {
    // A YOLO head keeps a threshold per class in a record of BALG_OX_MAX_CLASS_PER_HEAD.
    return od_map_class_slots(class_num_, class_base_, obj_index_, obj_type_, sub_type_,
                              BALG_OX_MAX_CLASS_PER_HEAD);
}

// Copies the text features from a file beside the model into the model's second input. Create
// calls it once, and PostProcess does not load them again. Each failure after the file is opened
// closes it before returning.
int32_t YoloWorld::load_text_features() {
    const std::string dir = nnx_model_->nnx_param ? nnx_model_->nnx_param->p_model_path : "";
    // Adds a slash only where one is needed: "models" and "models/" lead to the same file. An
    // empty directory gives a name relative to the working directory.
    feature_path_ =
        dir.empty() || dir.back() == '/' ? dir + "text_feature.bin" : dir + "/text_feature.bin";
    std::printf("Read Feature_path: %s \n", feature_path_.c_str());
    ZOO_CHECK_T(BALG_OD_MODULE, nnx_model_->input_names.size() >= 2, "(input_names.size() >= 2)",
                "an open-vocabulary model needs a text-feature input", BALG_OX_EFAIL);
    ZOO_CALL_NZ(
        BALG_OD_MODULE,
        "ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, input_names[1].c_str(), &feature_mat)",
        ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, nnx_model_->input_names[1].c_str(),
                                 &feature_mat));
    FILE* f = std::fopen(feature_path_.c_str(), "rb");
    if (!f) {
        ZOO_LOGE(BALG_OD_MODULE, "file: %s not found or not suit this sys, plasee check it!\n",
                 feature_path_.c_str());
        return BALG_OX_EFAIL;
    }
    // The length is found by seeking to the end. ftell returns -1 on failure, which has to be
    // caught before the cast to size_t would turn it into a huge count. The rewind puts the read
    // back at the first byte.
    std::fseek(f, 0, SEEK_END);
    const long len = std::ftell(f);
    if (len < 0) {
        ZOO_LOGE(BALG_OD_MODULE, " featureBin's input_size < 0, please checkit\n");
        std::fclose(f);
        return BALG_OX_EFAIL;
    }
    std::rewind(f);
    ZVOP_Matrix_Write(feature_mat);
    void* dst = ZVOP_Matrix_Ptr2(feature_mat, nullptr);
    if (!dst) {
        ZOO_LOGE(BALG_OD_MODULE, "feature_mat is NULL!!!!\n");
        std::fclose(f);
        return BALG_OX_EFAIL;
    }
    // The room in bytes is the element size times the first three dimensions, a missing dimension
    // counting as 1. A float input of 1x80x512 has 163,840 bytes.
    int64_t cap = ZVOP_Matrix_ElementSize(feature_mat);
    for (int32_t d = 0; d < 3; ++d)
        cap *= d < ZVOP_Matrix_Ndims(feature_mat) ? ZVOP_Matrix_Size(feature_mat, d) : 1;
    // A file longer than its blob would be read past the blob's end: refused.
    if (len > cap) {
        ZOO_LOGE(BALG_OD_MODULE,
                 "text feature file of %ld bytes is longer than its input of %ld bytes\n", len,
                 static_cast<long>(cap));
        std::fclose(f);
        return BALG_OX_EFAIL;
    }
    // A file may be shorter than the input. Clearing the whole room first leaves zeros after the
    // file's data instead of whatever was there: 100,000 bytes read into 163,840 leave 63,840
    // zeros.
    std::memset(dst, 0, static_cast<size_t>(cap));
    const size_t got = std::fread(dst, 1, static_cast<size_t>(len), f);
    std::fclose(f);
    // A short read means that part of the features is missing, so it fails the creation. The file
    // is already closed at this point.
    if (got != static_cast<size_t>(len)) {
        ZOO_LOGE(BALG_OD_MODULE,
                 "Failed to read feature file: expected %d bytes, but read %zu bytes\n",
                 static_cast<int32_t>(len), got);
        return BALG_OX_EFAIL;
    }
    // These calls follow the CPU's writing of the blob and must stay after the read check.
    ZVOP_Matrix_Read_HW(feature_mat);
    ZOO_CALL(BALG_OD_MODULE, "ZVOP_Matrix_SetActiveRange(feature_mat, 0, 0, 1)",
             ZVOP_Matrix_SetActiveRange(feature_mat, 0, 0, 1));
    return 0;
}

// The names, the model pointer and the object limit are stored first because the steps below read
// them as members. The text features come last; a missing or unsuitable file makes the whole
// creation fail.
int32_t YoloWorld::Create(const std::string& alg_type, const std::string& node_name,
                          balg_ox_model_t* model) {
    if (!model) return BALG_OX_EINVAL;
    alg_name_ = alg_type;
    node_name_ = node_name;
    nnx_model_ = model;
    max_od_num_ = model->max_obj_num;
    ZOO_CALL(BALG_OD_MODULE, "parse_alg_param()", parse_alg_param());
    ZOO_CALL(BALG_OD_MODULE, "check_layer_lists()", check_layer_lists());
    // Passes on the first scales, one per bottom. The range needs max_num_scale_ to be at least as
    // long as bottom_names_, so the layer lists are checked before it.
    ZOO_CALL(
        BALG_OD_MODULE,
        "zvop_yolo_det_num_update(nnx_model_->hEngine, bottom_names_, max_num_scale_, max_od_num_)",
        zvop_yolo_det_num_update(
            model->hEngine, bottom_names_,
            std::vector<float>(
                max_num_scale_.begin(),
                max_num_scale_.begin() + static_cast<ptrdiff_t>(bottom_names_.size())),
            max_od_num_));
    ZOO_CALL(BALG_OD_MODULE, "carve_block", carve_block(false));
    ZOO_CALL(BALG_OD_MODULE, "load_text_features()", load_text_features());
    return 0;
}

// Accepts no commands. Each one is logged and answered with 0, and its parameter is not read.
int32_t YoloWorld::Control(int32_t cmd, void*) {
    ZOO_LOGW(BALG_OD_MODULE, "%s unsupport cmd(%d)\n", "Control", cmd);
    return 0;
}

int32_t YoloWorld::Destroy() {
    return yolo_destroy(false, false);
}

// Decoding is left entirely to the base class. The text features play no part here, as they were
// put into the model's input during creation.
int32_t YoloWorld::PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                               int32_t bs) {
    ZOO_CALL(BALG_OD_MODULE, "OdBase::yolo_base_post(input, output,bs)",
             yolo_base_post(input, output, bs));
    return 0;
}
