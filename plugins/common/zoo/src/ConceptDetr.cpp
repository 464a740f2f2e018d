// The concept (open-vocabulary DETR) detector.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/Detr.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/PromptManager.h"
#include "plugins/common/zoo/ZooLog.h"

ConceptDetr::ConceptDetr() = default;

// The detector owns prompt_manager_: load_prompts allocates it and swaps it for a newer one on a
// later call, and the last one is released here.
ConceptDetr::~ConceptDetr() {
    delete prompt_manager_;
}

// Reads the node's settings in order of how badly they are needed. The class count and the two
// threshold lists go through ZOO_CALL, the type lists are emptied when they cannot be read, and
// the switches fall back to fixed defaults. The checks that follow guarantee what DetrDecode
// relies on when it indexes the threshold lists without looking at their size.
int32_t ConceptDetr::parse_alg_param() {
    void* h = get_zvop_handle();
    const char* node = node_name_.c_str();
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/classes/num\", "
             "ZVOP_ValueInt, &class_num_, 0)",
             zvop_get_value(h, node, "/param/classes/num", ZVOP_ValueInt, &class_num_, 0));
    ZOO_CALL(
        BALG_OD_MODULE,
        "zvop_get_batch_float_value(get_zvop_handle(), node_name_.c_str(), "
        "\"/param/classes/activation_thresh\", src_score_thresh_)",
        zvop_get_batch_float_value(h, node, "/param/classes/activation_thresh", src_score_thresh_));
    ZOO_CALL(BALG_OD_MODULE,
             "zvop_get_batch_float_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/classes/nms_thresh\", src_nms_thresh_)",
             zvop_get_batch_float_value(h, node, "/param/classes/nms_thresh", src_nms_thresh_));
    // A list that cannot be read is emptied, so the size check further down sees 0 entries. With
    // class_num_ 5 that fails the parse unless ignore_check is set.
    if (zvop_get_batch_int_value(h, node, "/param/classes/obj_type", obj_type_) != 0) {
        obj_type_.clear();
        zoo_print(ZOO_YELLOW, "/param/classes/obj_type not set, clear obj_type_\n");
    }
    if (zvop_get_batch_int_value(h, node, "/param/classes/sub_type", sub_type_) != 0) {
        sub_type_.clear();
        zoo_print(ZOO_YELLOW, "/param/classes/sub_type not set, clear sub_type_\n");
    }
    // Ties a key to the member it fills, so one loop can serve several integer settings. The value
    // is read straight into the member, and the fallback overwrites it when the read fails.
    struct Opt {
        const char* key;
        int32_t* value;
        int32_t fallback;
        const char* notice;
    };
    const Opt opts[] = {
        {"/param/classes/do_score_scale", &do_score_scale_, 1,
         "/param/classes/do_score_scale not set, default set do_score_scale=1\n"},
        {"/param/classes/do_nms", &do_nms_, 1,
         "/param/classes/do_nms not set, default set do_nms=1\n"},
        {"/param/classes/fullscreen_filter", &fullscreen_filter_, 1,
         "/param/classes/fullscreen_filter not set, default set fullscreen_filter=1\n"},
    };
    for (const Opt& o : opts)
        if (zvop_get_value(h, node, o.key, ZVOP_ValueInt, o.value, 0) != 0) {
            zoo_print(ZOO_YELLOW, "%s", o.notice);
            *o.value = o.fallback;
        }
    // Read apart from the tables because Opt can only point at an int32_t, while this threshold is
    // a float.
    if (zvop_get_value(h, node, "/param/classes/fullscreen_filter_threshold", ZVOP_ValueFloat,
                       &fullscreen_filter_threshold_, 0) != 0) {
        zoo_print(ZOO_YELLOW,
                  "/param/classes/fullscreen_filter_threshold not set, default set "
                  "fullscreen_filter_threshold=0.9\n");
        fullscreen_filter_threshold_ = 0.9f;
    }
    // Both values must be in place before the code below: ignore_check_ decides whether the list
    // sizes are compared, and class_base_ goes into ModifyClassNames_.
    const Opt tail[] = {
        {"/param/ignore_check", &ignore_check_, 0,
         "/param/ignore_check not set, default set ignore_check=0\n"},
        {"/param/class_base", &class_base_, 0,
         "/param/class_base not set, default set class_base=0\n"},
    };
    for (const Opt& o : tail)
        if (zvop_get_value(h, node, o.key, ZVOP_ValueInt, o.value, 0) != 0) {
            zoo_print(ZOO_YELLOW, "%s", o.notice);
            *o.value = o.fallback;
        }
    // Both lists need one entry per class. With class_num_ 3, three object types and two sub types
    // are refused, since class 2 would have no sub type.
    if (!ignore_check_ && (class_num_ != static_cast<int32_t>(obj_type_.size()) ||
                           class_num_ != static_cast<int32_t>(sub_type_.size()))) {
        ZOO_LOGE(BALG_OD_MODULE, "obj_type_ %d or sub_type_ %d size not match class_num_ %d\n",
                 static_cast<int32_t>(obj_type_.size()), static_cast<int32_t>(sub_type_.size()),
                 class_num_);
        return BALG_OX_EFAIL;
    }
    // This list is optional and gets no notice; an empty one is handed on to od_map_class_slots.
    if (zvop_get_batch_int_value(h, node, "/param/classes/obj_index", obj_index_) != 0)
        obj_index_.clear();
    // DetrDecode reads element 0 of this list for each decoded picture, so an empty list has to
    // stop creation here.
    if (src_score_thresh_.empty()) {
        ZOO_LOGE(BALG_OD_MODULE, "activation_thresh is empty, Please check.\n");
        return BALG_OX_EFAIL;
    }
    // One score threshold serves all classes: a configured list of 0.3, 0.5 is cut to 0.3.
    if (src_score_thresh_.size() > 1) {
        ZOO_LOGW(BALG_OD_MODULE, "activation_thresh size > 1, only use the first one\n");
        src_score_thresh_.resize(1);
    }
    // The list may stay empty when do_nms_ is 0, because DetrDecode then passes 1.0 and does not
    // touch it.
    if (do_nms_ && src_nms_thresh_.empty()) {
        ZOO_LOGE(BALG_OD_MODULE, "do_nms is set, but nms_thresh is empty, Please check.\n");
        return BALG_OX_EFAIL;
    }
    if (do_nms_ && src_nms_thresh_.size() > 1) {
        ZOO_LOGW(BALG_OD_MODULE, "nms_thresh size > 1, only use the first one\n");
        src_nms_thresh_.resize(1);
    }
    // These lists get a single entry each. src_thresh_ copies the score list, so this has to stay
    // behind the cut to one value above.
    detmode_.assign(1, ZVIVS_OD_DETMODE_NORMAL);
    pre_class_num_.assign(1, 0);
    pre_layer_num_.assign(1, 0);
    max_num_scale_.assign(1, 1.0f);
    src_thresh_.assign(1, src_score_thresh_);
    // Placed last because the mapping works on the class count, the base and all three lists.
    // load_prompts later rebuilds obj_type_ and sub_type_ from the prompt records, so the values
    // mapped here do not last beyond a successful creation.
    ZOO_CALL(BALG_OD_MODULE, "ConceptDetr::ModifyClassNames_()", ModifyClassNames_());
    Show();
    return 0;
}

int32_t ConceptDetr::ModifyClassNames_() {
    // The decoder keeps no per-class record: any class count the lists can take.
    return od_map_class_slots(class_num_, class_base_, obj_index_, obj_type_, sub_type_,
                              std::numeric_limits<int32_t>::max());
}

// Fills the network's second input with the class features of prompt_manager.json and rebuilds the
// class tables to match. The size of that input sets class_num_, the feature count of the prompts
// sets active_class_num_, and DetrDecode later uses the latter to limit the classes it scans.
int32_t ConceptDetr::load_prompts() {
    // The model path is used as a directory here. Both "/m" and "/m/" give
    // "/m/prompt_manager.json", and an empty path gives a name relative to the working directory.
    const std::string dir = nnx_model_->nnx_param ? nnx_model_->nnx_param->p_model_path : "";
    prompt_json_path_ = dir.empty() || dir.back() == '/' ? dir + "prompt_manager.json"
                                                         : dir + "/prompt_manager.json";
    std::ifstream probe(prompt_json_path_);
    const bool found = probe.good();
    probe.close();
    ZOO_CHECK_T(BALG_OD_MODULE, nnx_model_->input_names.size() >= 2, "(input_names.size() >= 2)",
                "a concept model needs a class-feature input", BALG_OX_EFAIL);
    ZOO_CALL_NZ(
        BALG_OD_MODULE,
        "ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, input_names[1].c_str(), &feature_mat_)",
        ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, nnx_model_->input_names[1].c_str(),
                                 &feature_mat_));
    // Called before the CPU touches the matrix, with ZVOP_Matrix_Read_HW following the last write.
    // Keep any new write through ptr between the two calls.
    ZVOP_Matrix_Write(feature_mat_);
    const int32_t nd = ZVOP_Matrix_Ndims(feature_mat_);
    // The last two dimensions are taken as class rows and feature length, whatever comes before
    // them. A 1x80x512 input gives B = 80 and D = 512.
    if (nd < 2 || nd > 4) {
        ZOO_LOGE(BALG_OD_MODULE, "Unrecognize ndims: %d, not support!\n", nd);
        return BALG_OX_EFAIL;
    }
    const int32_t B = ZVOP_Matrix_Size(feature_mat_, nd - 2),
                  D = ZVOP_Matrix_Size(feature_mat_, nd - 1);
    // The model's input wins over the configured count, because the feature rows and the class
    // tables below are laid out for B classes.
    if (class_num_ != B) {
        ZOO_LOGW(
            BALG_OD_MODULE,
            "class_num_ is %d, but modle supoprt input_feature_batch  is %d, please check it!\n",
            class_num_, B);
        class_num_ = B;
    }
    void* ptr = ZVOP_Matrix_Ptr2(feature_mat_, nullptr);
    ZOO_CHECK_T(BALG_OD_MODULE, ptr != nullptr, "ptr != NULL", "feature_mat_ is NULL!!!!\n",
                BALG_OX_EINVAL);
    // The size is the element size times all dimensions, built up in 64 bits. For 1x80x512 with
    // 4-byte elements that is 163840 bytes.
    int64_t bytes = ZVOP_Matrix_ElementSize(feature_mat_);
    for (int32_t d = 0; d < nd; ++d) bytes *= ZVOP_Matrix_Size(feature_mat_, d);
    // Clearing the whole matrix first means that whatever CopyFeatures does not write holds zeros
    // and not old memory. It also happens before the missing file is reported, so that failure
    // leaves a zeroed input behind.
    std::memset(ptr, 0, static_cast<size_t>(bytes));
    if (!found) {
        ZOO_LOGE(BALG_OD_MODULE, "Prompt json file %s does not exist, please check it!\n",
                 prompt_json_path_.c_str());
        return BALG_OX_EFAIL;
    }
    zoo_print("\033[0;32m", "Found prompt_manager.json: %s, will creating prompt_manager.\n",
              prompt_json_path_.c_str());
    auto* pm = new (std::nothrow) PromptManager;
    if (!pm) return BALG_OX_EINVAL;
    std::ifstream in(dir + "/prompt_manager.json");
    int32_t parsed = 0;
    if (!in) {
        zoo_print("\033[1;31m", "Failed to open file: %s\n",
                  (dir + "/prompt_manager.json").c_str());
    } else {
        std::stringstream text;
        text << in.rdbuf();
        parsed = pm->Parse(text.str());
    }
    // The new manager is handed to the member before the parse result is looked at. The early
    // return below therefore leaks nothing, and pm stays valid for reading its error text.
    delete prompt_manager_;
    prompt_manager_ = pm;
    if (parsed != 0) {
        ZOO_LOGE(BALG_OD_MODULE, "prompt_manager.json: %s\n", pm->error().c_str());
        return BALG_OX_EFAIL;
    }
    ZOO_CALL(BALG_OD_MODULE, "prompt_manager_->autoCheck()", prompt_manager_->autoCheck());
    // The count is capped by the rows of the input: 100 features on an 80-row input leave N = 80.
    int32_t N = prompt_manager_->base_feature_count_;
    if (class_num_ < N) {
        ZOO_LOGW(BALG_OD_MODULE,
                 "Feature counts of prompt_manager is %d, but support class_num_ is %d, will "
                 "truncate it to %d.\n",
                 N, class_num_, class_num_);
        N = class_num_;
    }
    active_class_num_ = N;
    // The lists from the configuration are dropped here, since the classes are now those of the
    // prompt records, in record order.
    obj_type_.clear();
    sub_type_.clear();
    for (const PromptRecord& r : prompt_manager_->prompts_) {
        obj_type_.push_back(r.key);
        sub_type_.push_back(r.sub_key);
    }
    // Zero types fill the slots without a feature. With 3 features, 3 prompt records and 80 rows,
    // 77 pairs are added and both tables end at 80 entries.
    for (int32_t k = N; k < class_num_; ++k) {
        obj_type_.push_back(0);
        sub_type_.push_back(0);
    }
    // The second bound covers a prompt list shorter than N. Checking obj_type_ is enough, because
    // both tables grow in step.
    for (int32_t j = 0; j < N && j < static_cast<int32_t>(obj_type_.size()); ++j)
        zoo_print(ZOO_YELLOW, "Index: %d, obj_type[%d]: %d, sub_type[%d]: %d\n", j, j,
                  obj_type_[static_cast<size_t>(j)], j, sub_type_[static_cast<size_t>(j)]);
    // A table the input cannot take leaves the detector without its classes: creation fails.
    ZOO_CALL(BALG_OD_MODULE, "prompt_manager_->CopyFeatures(ptr, B, D)",
             prompt_manager_->CopyFeatures(static_cast<float*>(ptr), B, D));
    ZVOP_Matrix_Read_HW(feature_mat_);
    ZOO_CALL(BALG_OD_MODULE, "ZVOP_Matrix_SetActiveRange(feature_mat_, 0, 0, 1)",
             ZVOP_Matrix_SetActiveRange(feature_mat_, 0, 0, 1));
    return 0;
}

// Stores the names and the model first, as the steps below read them from the members.
// parse_alg_param has to run before load_prompts, which corrects class_num_ and replaces the type
// lists that the parse left. The model pointer is kept and used again for each decode, so the
// model must outlive the detector's use.
int32_t ConceptDetr::Create(const std::string& alg_type, const std::string& node_name,
                            balg_ox_model_t* model) {
    if (!model) return BALG_OX_EINVAL;
    alg_name_ = alg_type;
    node_name_ = node_name;
    nnx_model_ = model;
    max_od_num_ = model->max_obj_num;
    ZOO_CALL(BALG_OD_MODULE, "parse_alg_param()", parse_alg_param());
    ZOO_CALL(BALG_OD_MODULE, "carve_block", carve_block(false));
    ZOO_CALL(BALG_OD_MODULE, "load_prompts()", load_prompts());
    return 0;
}

// Accepts any command, ignores its argument and reports success.
int32_t ConceptDetr::Control(int32_t, void*) {
    return 0;
}

int32_t ConceptDetr::Destroy() {
    return yolo_destroy(false, false);
}

int32_t ConceptDetr::PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                                 int32_t bs) {
    DetrDecode(input, output, bs);  // logged inside; a decoding failure never fails the frame
    return 0;
}

// Turns the two network outputs into objects of the first output record. The records are cleared
// first, so the exits that return 0 further down leave an empty result and not that of an earlier
// frame. Candidates are built in model coordinates' terms with the model's width and height, then
// ordered, and finally placed into the picture or its region.
int32_t ConceptDetr::DetrDecode(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                                int32_t bs) {
    if (!nnx_model_ || !input || !output || !input[0].pic_v2) return BALG_OX_EINVAL;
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
    // The class count to scan is the smaller of the network's and the prompts' count. With C = 80,
    // 20 active classes give 20 and 100 give 80; a count below 1 means no limit and gives 80.
    const int32_t A = active_class_num_ < 1 || C < active_class_num_ ? C : active_class_num_;
    // detr_place looks types up in these tables, so each scanned class needs an entry. A short
    // table is logged and leaves the frame empty.
    if (static_cast<int32_t>(obj_type_.size()) < A) {
        ZOO_LOGE(BALG_OD_MODULE, "obj_types size: %d is less than active_class_num : %d\n",
                 static_cast<int32_t>(obj_type_.size()), A);
        return 0;
    }
    if (static_cast<int32_t>(sub_type_.size()) < A) {
        ZOO_LOGE(BALG_OD_MODULE, "sub_types size: %d is less than active_class_num : %d\n",
                 static_cast<int32_t>(sub_type_.size()), A);
        return 0;
    }
    const int32_t Wp = input[0].pic_v2->width, Hp = input[0].pic_v2->height;
    // Without a region the objects are placed over the whole picture. A single region moves the
    // origin and size: corners (100,50) and (740,410) give a 640x360 area at (100,50). A count of
    // 1 with a null rectangle pointer keeps the whole picture.
    float Rx = 0, Ry = 0, Rw = static_cast<float>(Wp), Rh = static_cast<float>(Hp);
    if (input[0].roi_nr > 1) {
        ZOO_LOGE(BALG_OD_MODULE, "roi_nr > 1, not support now");
        return 0;
    }
    if (input[0].roi_nr == 1 && input[0].roi_rect) {
        const zvivs_rect_tag& r = input[0].roi_rect[0];
        Rx = r.ul.x;
        Ry = r.ul.y;
        Rw = static_cast<float>(r.lr.x - r.ul.x);
        Rh = static_cast<float>(r.lr.y - r.ul.y);
    }
    // This also refuses a region whose corners coincide or are swapped, as its width or height is
    // then zero or negative.
    ZOO_CHECK_T(BALG_OD_MODULE, Rw > 0 && Rh > 0, "(placement width > 0 && height > 0)",
                "empty picture or ROI\n", BALG_OX_EINVAL);
    // Both matrices are read in before their pointers are taken for the decoding.
    ZVOP_Matrix_Read(lm);
    ZVOP_Matrix_Read(bm);
    detr_decode_opts_t opts;
    opts.score_thresh = src_score_thresh_[0];
    opts.score_sqrt = do_score_scale_ != 0;
    opts.fullscreen_filter = fullscreen_filter_ != 0;
    opts.fullscreen_thresh = fullscreen_filter_threshold_;
    opts.active = A;
    detr_build_candidates(static_cast<const float*>(ZVOP_Matrix_Ptr2(lm, nullptr)),
                          static_cast<const float*>(ZVOP_Matrix_Ptr2(bm, nullptr)), Q, C,
                          nnx_model_->width, nnx_model_->height, opts, cands_);
    // The 1.0 avoids indexing the threshold list, which is allowed to be empty when do_nms_ is 0.
    detr_order(cands_, do_nms_ != 0, do_nms_ ? src_nms_thresh_[0] : 1.0f);
    auto* res = static_cast<zvivs_od_output_v2_t*>(output[0].result);
    if (!res || !res->objects) return BALG_OX_EINVAL;
    detr_place(cands_, nnx_model_->width, nnx_model_->height, Rx, Ry, Rw, Rh, obj_type_, sub_type_,
               nnx_model_->max_obj_num, res);
    return 0;
}
