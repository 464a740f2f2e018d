// The object-classification models: the shared flow, parameter reader and pre-processing of
// OcBase, and the post-processing and commands of the five classes.
#include "plugins/common/zoo/OcBase.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/DetUtils.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"

namespace {

constexpr uint64_t kItemArea = 1344;  // the item's picture (544 bytes) and room for 100 ROIs
constexpr uint64_t kRnnBlock = 1048576;
constexpr int32_t kTagWritten = 256;

uint64_t batchBytes(int32_t n) {
    uint64_t p = 0;
    const auto un = static_cast<uint64_t>(n);
    p = balg_align32(p) + un * sizeof(zvop_image_t);
    p = balg_align32(p) + un * sizeof(balg_ox_nnx_input_t);
    for (int32_t i = 0; i < n; ++i) p = balg_align32(p) + kItemArea;
    p = balg_align32(p) + un * sizeof(balg_ox_nnx_output_t);
    return p + 32;  // the block's own alignment
}

void printInts(const char* name, const std::vector<int32_t>& v) {
    zoo_print(ZOO_YELLOW, "\t%s(%d)", name, static_cast<int32_t>(v.size()));
    for (int32_t x : v) zoo_print(ZOO_YELLOW, "\t %d", x);
    zoo_print(ZOO_YELLOW, "\n");
}

void printNames(const char* name, const std::vector<std::string>& v) {
    zoo_print(ZOO_YELLOW, "\t%s:", name);
    for (const std::string& x : v) zoo_print(ZOO_YELLOW, "\t %s", x.c_str());
    zoo_print(ZOO_YELLOW, "\n");
}

zvivs_alg_oc_output_obj_t* objectOf(balg_ox_nnx_output_t* output, int32_t k) {
    return static_cast<zvivs_alg_oc_output_obj_t*>(output[k].result);
}

// Every item's object marked as written by a model.
int32_t tag_all(balg_ox_nnx_output_t* output, int32_t bs) {
    for (int32_t k = 0; k < bs; ++k) {
        if (!objectOf(output, k)) return BALG_OX_EINVAL;
        objectOf(output, k)->tag = kTagWritten;
    }
    return 0;
}

// Item k's slice of a bottom as the class choice reads it.
balg_cls_size_t sliceSize(const balg_ox_mat_info_t& m) {
    return balg_cls_size_t{0, m.size[1], m.size[2], m.size[3]};
}

int64_t sliceValues(const balg_ox_mat_info_t& m) {
    return static_cast<int64_t>(m.size[1]) * m.size[2] * m.size[3];
}

int32_t rowDistance(const balg_ox_mat_info_t& m) {
    return m.step[3] > 0 ? m.step[2] / m.step[3] : m.size[3];
}

// Items follow each other at the blob's item step (bytes of 32-bit floats): one packed slice
// apart unless the rows are padded, when a packed-slice distance would start item 1 inside item
// 0's rows.
const float* sliceOf(const balg_ox_mat_info_t& m, int32_t k) {
    int64_t item = m.dims > 0 ? m.step[0] / static_cast<int64_t>(sizeof(float)) : 0;
    if (item < sliceValues(m)) item = sliceValues(m);
    return static_cast<const float*>(m.data) + static_cast<int64_t>(k) * item;
}

}  // namespace

// ---- OcBase -----------------------------------------------------------------------------------

int32_t OcBase::Forward(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) {
    if (!nnx_model_) return BALG_OX_EINVAL;
    ZOO_CALL(BALG_OC_MODULE, "PreProcess(input, bs)", PreProcess(input, bs));
    ZOO_CALL(BALG_OC_MODULE, "ZVOP_NNX_Engine_Run(nnx_model_->hEngine)",
             ZVOP_NNX_Engine_Run(nnx_model_->hEngine));
    ZOO_CALL(BALG_OC_MODULE, "PostProcess(input, output, bs)", PostProcess(input, output, bs));
    return 0;
}

int32_t OcBase::Show() {
    zoo_print(ZOO_YELLOW, "------------------------------%s------------------------------\n",
              BALG_OC_MODULE);
    zoo_print(ZOO_YELLOW, "\tnode_name:%s\n", node_name_.c_str());
    zoo_print(ZOO_YELLOW, "\talg_name:%s\n", alg_name_.c_str());
    zoo_print(ZOO_YELLOW, "\tpad_mode:%d\n", pad_mode_);
    zoo_print(ZOO_YELLOW, "\tpad_w_scale:%f\n", static_cast<double>(pad_w_scale_));
    zoo_print(ZOO_YELLOW, "\tpad_h_scale:%f\n", static_cast<double>(pad_h_scale_));
    zoo_print(ZOO_YELLOW, "\toutput_mode:%d\n", output_mode_);
    zoo_print(ZOO_YELLOW, "\tsoftmax:%d\n", softmax_);
    zoo_print(ZOO_YELLOW, "\tbusiness_resverd:%d\n", business_resverd_);
    zoo_print(ZOO_YELLOW, "\toc_type:%d\n", oc_type_);
    printInts("bold_type", obj_type_);
    printInts("sub_type", sub_type_);
    printNames("bottom_name", bottom_names_);
    printNames("top_name", top_names_);
    if (has_groups_) show_groups();
    zoo_print(ZOO_YELLOW, "------------------------------------------------------------\n");
    return 0;
}

void OcBase::show_groups() const {
    printInts("pre_class_num", pre_class_num_);
    printInts("attr_type", attr_type_);
}

#define OC_READ(text, expr) ZOO_CALL(BALG_OC_MODULE, text, expr)

int32_t OcBase::bind_model(const std::string& alg_type, const std::string& node_name,
                           balg_ox_model_t* model) {
    if (!model) return BALG_OX_EINVAL;
    alg_name_ = alg_type;
    node_name_ = node_name;
    nnx_model_ = model;
    return 0;
}

int32_t OcBase::read_class_lists(const char* module) {
    void* h = get_zvop_handle();
    const char* node = node_name_.c_str();
    ZOO_CALL(
        module,
        "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), \"/param/bottom\", "
        "bottom_names_)",
        zvop_get_batch_string_value(h, node, "/param/bottom", bottom_names_));
    ZOO_CALL(module,
             "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), \"/param/top\", "
             "top_names_)",
             zvop_get_batch_string_value(h, node, "/param/top", top_names_));
    ZOO_CALL(module,
             "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/classes/num\", "
             "ZVOP_ValueInt, &class_num_)",
             zvop_get_value(h, node, "/param/classes/num", ZVOP_ValueInt, &class_num_, 0));
    ZOO_CALL(module,
             "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/classes/obj_type\", obj_type_)",
             zvop_get_batch_int_value(h, node, "/param/classes/obj_type", obj_type_));
    ZOO_CALL(module,
             "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), "
             "\"/param/classes/sub_type\", sub_type_)",
             zvop_get_batch_int_value(h, node, "/param/classes/sub_type", sub_type_));
    return 0;
}

int32_t OcBase::parse_alg_param() {
    ZOO_CALL(BALG_OC_MODULE, "read_class_lists()", read_class_lists());
    void* h = get_zvop_handle();
    const char* node = node_name_.c_str();
    OC_READ(
        "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/pad_mode\", ZVOP_ValueInt, "
        "&pad_mode_)",
        zvop_get_value(h, node, "/param/pad_mode", ZVOP_ValueInt, &pad_mode_, 0));
    if (pad_mode_ > 0) {
        OC_READ(
            "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/pad_w_scale\", "
            "ZVOP_ValueFloat, "
            "&pad_w_scale_)",
            zvop_get_value(h, node, "/param/pad_w_scale", ZVOP_ValueFloat, &pad_w_scale_, 0));
        OC_READ(
            "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/pad_h_scale\", "
            "ZVOP_ValueFloat, "
            "&pad_h_scale_)",
            zvop_get_value(h, node, "/param/pad_h_scale", ZVOP_ValueFloat, &pad_h_scale_, 0));
    }
    OC_READ(
        "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/output_mode\", "
        "ZVOP_ValueInt, &output_mode_)",
        zvop_get_value(h, node, "/param/output_mode", ZVOP_ValueInt, &output_mode_, 0));
    OC_READ(
        "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/softmax\", ZVOP_ValueInt, "
        "&softmax_)",
        zvop_get_value(h, node, "/param/softmax", ZVOP_ValueInt, &softmax_, 0));
    OC_READ(
        "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/business_resverd\", "
        "ZVOP_ValueInt, "
        "&business_resverd_)",
        zvop_get_value(h, node, "/param/business_resverd", ZVOP_ValueInt, &business_resverd_, 0));
    if (zvop_get_value(h, node, "/param/oc_type", ZVOP_ValueInt, &oc_type_, 0) != 0) {
        ZOO_LOGW(BALG_OC_MODULE, "[balg_oc] model oc_type not exist, use default value 0\n");
        oc_type_ = 0;
    }
    Show();
    return 0;
}

int32_t OcBase::read_group_lists(bool always) {
    has_groups_ = true;
    attr_type_.assign(1, 0);
    pre_class_num_.assign(1, 0);
    const bool read = always ? !bottom_names_.empty() : bottom_names_.size() > 1;
    if (!read) return 0;
    void* h = get_zvop_handle();
    const char* node = node_name_.c_str();
    OC_READ(
        "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), \"/param/pre_class_num\", "
        "pre_class_num_)",
        zvop_get_batch_int_value(h, node, "/param/pre_class_num", pre_class_num_));
    OC_READ(
        "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), \"/param/attr_type\", "
        "attr_type_)",
        zvop_get_batch_int_value(h, node, "/param/attr_type", attr_type_));
    return 0;
}

int32_t OcBase::bottom(size_t i, balg_ox_mat_info_t* info, const char* module) {
    ZOO_CALL(module,
             "zvop_operator_marix_data(nnx_model_->hEngine, bottom_names_[i].c_str(), &cls_data)",
             zvop_operator_marix_data(nnx_model_->hEngine, bottom_names_[i].c_str(), info));
    ZOO_CHECK_T(module, info->data != NULL, "(cls_data.data != NULL)", "bottom without data",
                BALG_OX_EINVAL);
    return 0;
}

// A model whose classes would reach past its type lists or past a group record is refused before
// it runs: the lists come from the model package.
int32_t OcBase::check_groups(int32_t max_classes) const {
    if (!nnx_model_) return BALG_OX_EINVAL;
    for (size_t a = 0; a < bottom_names_.size(); ++a) {
        balg_ox_mat_info_t m{};
        ZOO_CALL(
            BALG_OC_MODULE,
            "zvop_operator_marix_data(nnx_model_->hEngine, bottom_names_[i].c_str(), &cls_data)",
            zvop_operator_marix_data(nnx_model_->hEngine, bottom_names_[a].c_str(), &m));
        const int64_t values = sliceValues(m);
        ZOO_CHECK_T(BALG_OC_MODULE, values <= max_classes, "(class_num <= BALG_OC_MAX_ATTR_CLASS)",
                    "a bottom has more classes than a group record holds", BALG_OX_EINVAL);
        if (!has_groups_) {
            ZOO_CHECK_T(BALG_OC_MODULE,
                        values <= static_cast<int64_t>(obj_type_.size()) &&
                            values <= static_cast<int64_t>(sub_type_.size()),
                        "(class_num <= obj_type_.size())",
                        "the type lists are shorter than the classes", BALG_OX_EINVAL);
            continue;
        }
        ZOO_CHECK_T(BALG_OC_MODULE, a < pre_class_num_.size() && a < attr_type_.size(),
                    "(bottom_names_.size() <= pre_class_num_.size())",
                    "pre_class_num or attr_type shorter than the bottoms", BALG_OX_EINVAL);
        const int64_t c0 = pre_class_num_[a];
        ZOO_CHECK_T(BALG_OC_MODULE,
                    c0 >= 0 && c0 + values <= static_cast<int64_t>(obj_type_.size()) &&
                        c0 + values <= static_cast<int64_t>(sub_type_.size()),
                    "(pre_class_num_[i] + class_num <= obj_type_.size())",
                    "a group's classes reach past the type lists", BALG_OX_EINVAL);
    }
    return 0;
}

int32_t OcBase::carve_block(uint64_t fixed, uint64_t extra, const char* module) {
    const int32_t n = nnx_model_->batch_size;
    ZOO_CHECK_T(module, n > 0 && n <= BALG_OX_MAX_BATCH_SIZE, "(batch_size > 0)",
                "model batch size", BALG_OX_EINVAL);
    uint64_t size = batchBytes(n) + 1024 + extra;
    if (fixed > size) size = fixed;
    p_sys_mem_ = create_mem_handle_and_malloc(&p_mem_handle_, alg_name_.c_str(), size);
    ZOO_CHECK_T(module, p_sys_mem_ != NULL, "p_sys_mem_ != NULL",
                "create_mem_handle_and_malloc malloc fail!\n", BALG_OX_EINVAL);
    uint64_t p = reinterpret_cast<uintptr_t>(p_sys_mem_);
    nnx_model_->sync_image =
        balg_carve<zvop_image_t>(p, static_cast<uint64_t>(n) * sizeof(zvop_image_t));
    nnx_model_->input =
        balg_carve<balg_ox_nnx_input_t>(p, static_cast<uint64_t>(n) * sizeof(balg_ox_nnx_input_t));
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* area = balg_carve<uint8_t>(p, kItemArea);
        nnx_model_->input[i].pic_v2 = reinterpret_cast<zvivs_pic_v2_t*>(area);
        nnx_model_->input[i].roi_rect = reinterpret_cast<zvivs_rect_tag*>(area + BALG_OX_PIC_AREA);
    }
    nnx_model_->output = balg_carve<balg_ox_nnx_output_t>(
        p, static_cast<uint64_t>(n) * sizeof(balg_ox_nnx_output_t));
    carve_end_ = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(balg_align32(p)));
    return 0;
}

int32_t OcBase::destroy_common(const char* module) {
    ZOO_LOGW(module, "[%s]\n", "Destroy");
    if (!nnx_model_) return 0;
    if (nnx_model_->sync_image)
        ZOO_CALL(module, "zvop_image_destroy(nnx_model_->sync_image, nnx_model_->batch_size)",
                 zvop_image_destroy(nnx_model_->sync_image, nnx_model_->batch_size));
    if (utils_handle_) {
        ZOO_CALL(module, "base_mem_alg_utils_destory(utils_handle_)",
                 base_mem_alg_utils_destory(utils_handle_));
        utils_handle_ = nullptr;
    }
    if (p_sys_mem_) {
        ZOO_CALL(module, "base_mem_destroy(p_mem_handle_, p_sys_mem_)",
                 base_mem_destroy(p_mem_handle_, p_sys_mem_));
        p_sys_mem_ = nullptr;
        p_mem_handle_ = nullptr;
        nnx_model_->sync_image = nullptr;
        nnx_model_->input = nullptr;
        nnx_model_->output = nullptr;
    }
    return 0;
}

int32_t OcBase::prepare_images(balg_ox_nnx_input_t* input, int32_t bs, bool pad,
                               const char* module) {
    if (bs > 0 && (!input || !nnx_model_ || !nnx_model_->sync_image)) return BALG_OX_EINVAL;
    if (bs > nnx_model_->batch_size) return BALG_OX_EINVAL;
    const char* pre = nnx_model_->preproc_names.empty() ? "" : nnx_model_->preproc_names[0].c_str();
    for (int32_t i = 0; i < bs; ++i) {
        zvivs_pic_t pic;
        std::memset(&pic, 0, sizeof pic);
        ZOO_CALL(module, "base_conver_picv2topicv1(&pic, input[i].pic_v2, 1)",
                 base_conver_picv2topicv1(&pic, input[i].pic_v2, 1));
        ZOO_CALL(module,
                 "ZVOP_Image_SmartCreate_FromZVivsPicImg(&nnx_model_->sync_image[i], &pic, "
                 "ZVOP_BUFFER_F_READ_KEEP)",
                 ZVOP_Image_SmartCreate_FromZVivsPicImg(&nnx_model_->sync_image[i], &pic,
                                                        ZVOP_BUFFER_F_READ_KEEP));
        zvivs_rect_tag* r = input[i].roi_rect;
        if (pad && r && input[i].roi_nr > 0) {
            ZOO_LOGI(module, "ori rect[(%d,%d),(%d,%d)]\n", r->ul.x, r->ul.y, r->lr.x, r->lr.y);
            const zvivs_rect_tag src = *r;
            ZOO_CALL(module, "utils_pad_rect(pad_mode_, pad_w_scale_, pad_h_scale_, ...)",
                     utils_pad_rect(pad_mode_, pad_w_scale_, pad_h_scale_, &src, r,
                                    pic.image_info.width, pic.image_info.height));
            ZOO_LOGI(module, "pad rect[(%d,%d),(%d,%d)]\n", r->ul.x, r->ul.y, r->lr.x, r->lr.y);
        }
        ZOO_CALL(module,
                 "zvop_image_roi_set(nnx_model_->hEngine, nnx_model_->preproc_names[0].c_str(), "
                 "&nnx_model_->sync_image[i], input[i].roi_nr, input[i].roi_rect, 1)",
                 zvop_image_roi_set(nnx_model_->hEngine, pre, &nnx_model_->sync_image[i],
                                    input[i].roi_nr, input[i].roi_rect, 1));
    }
    return 0;
}

int32_t OcBase::bind_images(int32_t bs, const char* module) {
    ZOO_CHECK_T(module, !nnx_model_->input_names.empty(), "(input_names.size() > 0)",
                "model without input", BALG_OX_EINVAL);
    ZOO_CALL(module,
             "ZVOP_NNX_Engine_SetInputImg(nnx_model_->hEngine, nnx_model_->input_names[0].c_str(), "
             "nnx_model_->sync_image, bs)",
             ZVOP_NNX_Engine_SetInputImg(nnx_model_->hEngine, nnx_model_->input_names[0].c_str(),
                                         nnx_model_->sync_image, bs));
    return 0;
}

int32_t OcBase::PreProcess(balg_ox_nnx_input_t* input, int32_t bs) {
    ZOO_CALL(BALG_OC_MODULE, "prepare_images(input, bs)", prepare_images(input, bs, true));
    return bind_images(bs);
}

int32_t OcBase::post_groups(balg_ox_nnx_output_t* output, int32_t bs, bool best, const char* tag) {
    for (int32_t k = 0; k < bs; ++k) {
        zvivs_alg_oc_output_obj_t* o = objectOf(output, k);
        if (!o) return BALG_OX_EINVAL;
        ZOO_CHECK_T(BALG_OC_MODULE,
                    !o->attr || o->attr_capacity <= 0 ||
                        o->attr_capacity >= static_cast<int32_t>(bottom_names_.size()),
                    "(bottom_names_.size() <= attr_capacity)",
                    "more groups than the caller's records", BALG_OX_EINVAL);
        o->tag = kTagWritten;
        if (o->attr && !bottom_names_.empty())
            std::memset(o->attr, 0, bottom_names_.size() * sizeof(zvivs_alg_oc_attr_t));
    }
    const auto groups = static_cast<int32_t>(bottom_names_.size());
    for (int32_t a = 0; a < groups; ++a) {
        balg_ox_mat_info_t m{};
        ZOO_CALL(BALG_OC_MODULE, "bottom(a)", bottom(static_cast<size_t>(a), &m));
        const int64_t values = sliceValues(m);
        // Checked at Create; a bottom whose shape changed since is refused here as well.
        ZOO_CHECK_T(BALG_OC_MODULE, values <= static_cast<int64_t>(scores_.size()),
                    "(class_num <= score list)", "bottom larger than at create", BALG_OX_EINVAL);
        const balg_cls_size_t size = sliceSize(m);
        const int32_t c0 = pre_class_num_[static_cast<size_t>(a)];
        for (int32_t k = 0; k < bs; ++k) {
            zvivs_alg_oc_output_obj_t* o = objectOf(output, k);
            const int32_t index =
                utils_get_max_cls_with_stride(sliceOf(m, k), &size, scores_.data(), rowDistance(m));
            ZOO_CHECK_T(BALG_OC_MODULE, index >= 0, "(cls_id >= 0)",
                        "get_max_cls_id return must >=0", BALG_OX_EINVAL);
            const size_t ci = static_cast<size_t>(c0 + index);
            if (best) {
                o->bold_type = obj_type_[ci];
                o->sub_type = sub_type_[ci];
                o->score = scores_[static_cast<size_t>(index)];
            }
            o->attr_num = groups;
            if (!o->attr) continue;  // the caller asked for no groups
            zvivs_alg_oc_attr_t& g = o->attr[a];
            g.attr_type = attr_type_[static_cast<size_t>(a)];
            g.bold_type = obj_type_[ci];
            g.sub_type = sub_type_[ci];
            g.conf = scores_[static_cast<size_t>(index)];
            g.class_num = m.size[1];
            ZOO_LOGI(BALG_OC_MODULE, "[%s]bi(%d) i(%d) class_num:%d\n", tag, k, a, m.size[1]);
            for (int32_t j = 0; j < m.size[1] && j < BALG_OC_MAX_ATTR_CLASS; ++j) {
                g.out_type[j] = obj_type_[static_cast<size_t>(c0 + j)];
                g.out_sub_type[j] = sub_type_[static_cast<size_t>(c0 + j)];
                g.out_conf[j] = scores_[static_cast<size_t>(j)];
            }
            if (best && business_resverd_ == 1) {
                std::swap(g.out_type[2], g.out_type[4]);
                std::swap(g.out_sub_type[2], g.out_sub_type[4]);
                std::swap(g.out_conf[2], g.out_conf[4]);
            }
            o->tag = kTagWritten;
        }
    }
    return 0;
}

int32_t OcBase::group_control(int32_t cmd, void* prm) {
    if (cmd == ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM) {
        ZOO_CHECK_T(BALG_OC_MODULE, prm != NULL, "(params != NULL)", "output memory record is null",
                    BALG_OX_EINVAL);
        static_cast<zvivs_balg_oc_output_vx_mem_t*>(prm)->mem.attr_num +=
            static_cast<int32_t>(bottom_names_.size());
        return 0;
    }
    ZOO_LOGW(BALG_OC_MODULE, "%s unsupport cmd(%d)\n", "Control", cmd);
    return 0;
}

int32_t OcBase::append_feature_sizes(void* prm, const char* module) {
    ZOO_CHECK_T(module, prm != NULL, "(params != NULL)", "output memory record is null",
                BALG_OX_EINVAL);
    balg_oc_output_mem_t& mem = static_cast<zvivs_balg_oc_output_vx_mem_t*>(prm)->mem;
    for (size_t i = 0; i < bottom_names_.size(); ++i) {
        balg_ox_mat_info_t m{};
        ZOO_CALL(
            module,
            "zvop_operator_marix_data(nnx_model_->hEngine, bottom_names_[i].c_str(), &cls_data)",
            zvop_operator_marix_data(nnx_model_->hEngine, bottom_names_[i].c_str(), &m));
        int64_t bytes = 4;
        for (int32_t d = 0; d < 4 && d < (m.dims > 0 ? m.dims : 1); ++d) bytes *= m.size[d];
        ZOO_CHECK_T(module, mem.feat_num < BALG_OC_MAX_FEAT_LAYER && bytes <= INT32_MAX,
                    "(feat_num < BALG_OC_MAX_FEAT_LAYER)", "feature layers do not fit the record",
                    BALG_OX_EINVAL);
        mem.feat_bytes[mem.feat_num++] = static_cast<int32_t>(bytes);
    }
    return 0;
}

void OcBase::print_ints(const char* name, const std::vector<int32_t>& v) {
    printInts(name, v);
}
void OcBase::print_names(const char* name, const std::vector<std::string>& v) {
    printNames(name, v);
}

// ---- OcCommon ---------------------------------------------------------------------------------

int32_t OcCommon::parse_alg_param() {
    OcBase::parse_alg_param();
    ZOO_CALL(BALG_OC_MODULE, "read_group_lists()", read_group_lists(false));
    Show();
    return 0;
}

int32_t OcCommon::Create(const std::string& alg_type, const std::string& node_name,
                         balg_ox_model_t* model) {
    ZOO_CALL(BALG_OC_MODULE, "bind_model()", bind_model(alg_type, node_name, model));
    ZOO_CALL(BALG_OC_MODULE, "parse_alg_param()", parse_alg_param());
    ZOO_CALL(BALG_OC_MODULE, "check_groups()", check_groups(BALG_OC_MAX_ATTR_CLASS));
    scores_.assign(obj_type_.size() + 1 > BALG_OC_MAX_ATTR_CLASS ? obj_type_.size() + 1
                                                                 : BALG_OC_MAX_ATTR_CLASS,
                   0.0f);
    return carve_block(0);
}

int32_t OcCommon::Control(int32_t cmd, void* prm) {
    return group_control(cmd, prm);
}

int32_t OcCommon::PostProcess(balg_ox_nnx_input_t*, balg_ox_nnx_output_t* output, int32_t bs) {
    return post_groups(output, bs, true, "OcCommon");
}

// ---- OcAttr -----------------------------------------------------------------------------------

int32_t OcAttr::parse_alg_param() {
    OcBase::parse_alg_param();
    ZOO_CALL(BALG_OC_MODULE, "read_group_lists()", read_group_lists(true));
    Show();
    return 0;
}

int32_t OcAttr::Create(const std::string& alg_type, const std::string& node_name,
                       balg_ox_model_t* model) {
    ZOO_CALL(BALG_OC_MODULE, "bind_model()", bind_model(alg_type, node_name, model));
    ZOO_CALL(BALG_OC_MODULE, "parse_alg_param()", parse_alg_param());
    ZOO_CALL(BALG_OC_MODULE, "check_groups()", check_groups(BALG_OC_MAX_ATTR_CLASS));
    scores_.assign(BALG_OC_MAX_ATTR_CLASS, 0.0f);
    return carve_block(0);
}

int32_t OcAttr::Control(int32_t cmd, void* prm) {
    switch (cmd) {
        case ZVIVS_BALG_OC_CMD_GET_OUTPUT_CLASSIFY_LAYER_INFO: {
            ZOO_CHECK_T(BALG_OC_MODULE, prm != NULL, "(params != NULL)",
                        "classify layer record is null", BALG_OX_EINVAL);
            auto* r = static_cast<zvivs_balg_oc_classify_layer_t*>(prm);
            r->layer_num = static_cast<int32_t>(bottom_names_.size());
            r->oc_type = oc_type_;
            return 0;
        }
        case ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION:
            ZOO_CALL(BALG_OC_MODULE,
                     "balg_ox_model_version(nnx_model_, (zvivs_feature_version_array_t*)params)",
                     balg_ox_model_version(nnx_model_, static_cast<zvivs_feature_version_t*>(prm)));
            return 0;
        default:
            return group_control(cmd, prm);
    }
}

int32_t OcAttr::PostProcess(balg_ox_nnx_input_t*, balg_ox_nnx_output_t* output, int32_t bs) {
    return post_groups(output, bs, false, "OcAttr");
}

// ---- OCRNN ------------------------------------------------------------------------------------

int32_t OCRNN::parse_alg_param() {
    OcBase::parse_alg_param();
    ZOO_CALL(BALG_OC_MODULE, "read_group_lists()", read_group_lists(false));
    void* h = get_zvop_handle();
    const char* node = node_name_.c_str();
    OC_READ(
        "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), \"/param/hid_in\", "
        "hid_in_names_)",
        zvop_get_batch_string_value(h, node, "/param/hid_in", hid_in_names_));
    OC_READ(
        "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), \"/param/hid_out\", "
        "hid_out_names_)",
        zvop_get_batch_string_value(h, node, "/param/hid_out", hid_out_names_));
    return 0;
}

int32_t OCRNN::Create(const std::string& alg_type, const std::string& node_name,
                      balg_ox_model_t* model) {
    ZOO_CALL(BALG_OC_MODULE, "bind_model()", bind_model(alg_type, node_name, model));
    // A failed read is logged by the reader; the lists that were read serve.
    parse_alg_param();
    ZOO_CALL(BALG_OC_MODULE, "check_groups()", check_groups(BALG_OC_MAX_ATTR_CLASS));
    scores_.assign(BALG_OC_MAX_ATTR_CLASS, 0.0f);
    ZOO_CALL(BALG_OC_MODULE, "carve_block()", carve_block(kRnnBlock));
    const int32_t r = base_mem_alg_utils_create(&utils_handle_, p_mem_handle_,
                                                &model->nnx_param->plat_config, "yolo_md");
    if (r < 0) {
        ZOO_LOG_RET(BALG_OC_MODULE,
                    "base_mem_alg_utils_create(&utils_handle_, p_mem_handle_, "
                    "&nnx_param->plat_config, \"yolo_md\")",
                    r);
        destroy_common();
        return r;
    }
    return 0;
}

int32_t OCRNN::Destroy() {
    return destroy_common();
}

int32_t OCRNN::Control(int32_t cmd, void* prm) {
    switch (cmd) {
        case ZVOP_CMD_GET_MULTI_DET_NUM:
            ZOO_CHECK_T(BALG_OC_MODULE, prm != NULL, "(params != NULL)", "parameter is null",
                        BALG_OX_EINVAL);
            *static_cast<int32_t*>(prm) = static_cast<int32_t>(bottom_names_.size());
            return 0;
        case ZVOP_CMD_GET_MODEL_DET_PARAMS:
            ZOO_CALL(BALG_OC_MODULE,
                     "zvop_yolo_det_params_operator(nnx_model_->hEngine, bottom_names_, "
                     "ZVOP_CMD_GET_MODEL_DET_PARAMS, params)",
                     zvop_yolo_det_params_operator(nnx_model_->hEngine, bottom_names_, cmd, prm));
            return 0;
        case ZVOP_CMD_SET_MODEL_THRESH:
            ZOO_CALL(BALG_OC_MODULE,
                     "zvop_yolo_det_params_operator(nnx_model_->hEngine, bottom_names_, "
                     "ZVOP_CMD_SET_MODEL_THRESH, params)",
                     zvop_yolo_det_params_operator(nnx_model_->hEngine, bottom_names_, cmd, prm));
            return 0;
        case ZVOP_CMD_GET_OBJ_TYPE:
            ZOO_CHECK_T(BALG_OC_MODULE, prm != NULL, "(params != NULL)", "parameter is null",
                        BALG_OX_EINVAL);
            if (!obj_type_.empty())
                std::memcpy(prm, obj_type_.data(), obj_type_.size() * sizeof(int32_t));
            return 0;
        case ZVOP_CMD_HIDX_RESET:
            hidx_ = 0;
            ZVIVS_SDK_Printf("\033[1;33m[%s][%s]hidx memset\n\033[m", BALG_OC_MODULE, "Control");
            return 0;
        default:
            return group_control(cmd, prm);
    }
}

int32_t OCRNN::PreProcess(balg_ox_nnx_input_t* input, int32_t bs) {
    ZOO_CALL(BALG_OC_MODULE, "prepare_images(input, bs)", prepare_images(input, bs, false));
    if (hidx_ == 0)
        ZOO_CALL(BALG_OC_MODULE,
                 "balg_ox_model_init_hid(nnx_model_, hid_in_names_, hid_out_names_)",
                 balg_ox_model_init_hid(nnx_model_, hid_in_names_, hid_out_names_));
    else
        ZOO_CALL(BALG_OC_MODULE,
                 "balg_ox_model_set_hid(utils_handle_, nnx_model_, hid_in_names_, hid_out_names_)",
                 balg_ox_model_set_hid(utils_handle_, nnx_model_, hid_in_names_, hid_out_names_));
    if (hidx_ + 1 >= 2000) {
        hidx_ = 0;
        ZVIVS_SDK_Printf("\033[1;33m[%s][%s]hidx memset\n\033[m", BALG_OC_MODULE, "PreProcess");
    } else {
        ++hidx_;
    }
    return bind_images(bs);
}

int32_t OCRNN::PostProcess(balg_ox_nnx_input_t*, balg_ox_nnx_output_t* output, int32_t bs) {
    return post_groups(output, bs, true, "OcCommon");
}

// ---- OcFeature --------------------------------------------------------------------------------

int32_t OcFeature::parse_alg_param() {
    OcBase::parse_alg_param();
    normalize_.assign(1, 0);
    if (bottom_names_.size() > 1)
        OC_READ(
            "zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), \"/param/normalize\", "
            "normalize_)",
            zvop_get_batch_int_value(get_zvop_handle(), node_name_.c_str(), "/param/normalize",
                                     normalize_));
    Show();
    return 0;
}

int32_t OcFeature::Show() {
    OcBase::Show();
    printInts("normalize", normalize_);
    return 0;
}

int32_t OcFeature::Create(const std::string& alg_type, const std::string& node_name,
                          balg_ox_model_t* model) {
    ZOO_CALL(BALG_OC_MODULE, "bind_model()", bind_model(alg_type, node_name, model));
    ZOO_CALL(BALG_OC_MODULE, "parse_alg_param()", parse_alg_param());
    ZOO_CHECK_T(BALG_OC_MODULE, bottom_names_.size() <= BALG_OC_MAX_FEAT_LAYER,
                "(bottom_names_.size() <= 8)", "more feature layers than the output record holds",
                BALG_OX_EINVAL);
    return carve_block(0);
}

int32_t OcFeature::Control(int32_t cmd, void* prm) {
    switch (cmd) {
        case ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION:
            ZOO_CALL(BALG_OC_MODULE,
                     "balg_ox_model_version(nnx_model_, (zvivs_feature_version_array_t*)params)",
                     balg_ox_model_version(nnx_model_, static_cast<zvivs_feature_version_t*>(prm)));
            return 0;
        case ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM:
            return append_feature_sizes(prm);
        default:
            ZOO_LOGW(BALG_OC_MODULE, "%s unsupport cmd(%d)\n", "Control", cmd);
            return 0;
    }
}

int32_t OcFeature::PostProcess(balg_ox_nnx_input_t*, balg_ox_nnx_output_t* output, int32_t bs) {
    ZOO_CALL(BALG_OC_MODULE, "tag_all(output, bs)", tag_all(output, bs));
    for (size_t b = 0; b < bottom_names_.size(); ++b) {
        balg_ox_mat_info_t m{};
        ZOO_CALL(BALG_OC_MODULE, "bottom(b)", bottom(b, &m));
        const int32_t rowd = rowDistance(m);
        for (int32_t k = 0; k < bs; ++k) {
            zvivs_alg_oc_output_obj_t* o = objectOf(output, k);
            // The caller sized the layers with command 1288; an object without them gets none.
            if (!o->feat) continue;
            zvivs_alg_oc_feature_t& f = o->feat[b];
            const int64_t bytes = sliceValues(m) * static_cast<int64_t>(sizeof(float));
            ZOO_CHECK_T(BALG_OC_MODULE, f.capacity <= 0 || bytes <= f.capacity,
                        "(feature bytes <= capacity)",
                        "the feature layer is larger than the caller's buffer", BALG_OX_EINVAL);
            if (f.data) {
                const float* s = sliceOf(m, k);
                float* d = f.data;
                for (int32_t c = 0; c < m.size[1]; ++c)
                    for (int32_t r = 0; r < m.size[2]; ++r) {
                        const float* row = s + (static_cast<int64_t>(c) * m.size[2] + r) * rowd;
                        std::memcpy(d, row, static_cast<size_t>(m.size[3]) * sizeof(float));
                        d += m.size[3];
                    }
            }
            f.tag = 128;
            f.height = m.size[2];
            f.width = m.size[3];
            f.channels = m.size[1];
            f.feature_type = f.feature_norm = f.reserved1 = 0;
            o->feat_num = static_cast<int32_t>(bottom_names_.size());
        }
    }
    return 0;
}

// ---- OcFeaCls ---------------------------------------------------------------------------------

int32_t OcFeaCls::parse_alg_param() {
    ZOO_CALL(BALG_OC_MODULE, "read_class_lists()", read_class_lists());
    Show();
    return 0;
}

int32_t OcFeaCls::Create(const std::string& alg_type, const std::string& node_name,
                         balg_ox_model_t* model) {
    ZOO_CALL(BALG_OC_MODULE, "bind_model()", bind_model(alg_type, node_name, model));
    ZOO_CALL(BALG_OC_MODULE, "parse_alg_param()", parse_alg_param());
    ZOO_CALL(BALG_OC_MODULE, "check_groups()", check_groups(BALG_OC_MAX_ATTR_CLASS));
    scores_.assign(BALG_OC_MAX_ATTR_CLASS, 0.0f);
    ZOO_CALL(BALG_OC_MODULE, "carve_block()", carve_block(0));
    ZOO_CHECK_T(BALG_OC_MODULE, !model->input_names.empty(), "(input_names.size() > 0)",
                "model without input", BALG_OX_EINVAL);
    ZOO_CALL_NZ(
        BALG_OC_MODULE,
        "ZVOP_NNX_Engine_GetInput(nnx_model_->hEngine, input_names[0].c_str(), &textualInMat_)",
        ZVOP_NNX_Engine_GetInput(model->hEngine, model->input_names[0].c_str(), &textualInMat_));
    return 0;
}

int32_t OcFeaCls::PreProcess(balg_ox_nnx_input_t* input, int32_t bs) {
    ZOO_CHECK_T(BALG_OC_MODULE, textualInMat_ != NULL, "(textualInMat_ != NULL)", "no text input",
                BALG_OX_EINVAL);
    ZVOP_Matrix_Write(textualInMat_);
    void* dst = ZVOP_Matrix_Ptr2(textualInMat_, nullptr);
    const int32_t* sizes = ZVOP_Matrix_Sizes(textualInMat_);
    int64_t buffer_size = ZVOP_Matrix_ElementSize(textualInMat_);
    for (int32_t d = 0; d < 4 && d < ZVOP_Matrix_Ndims(textualInMat_); ++d) buffer_size *= sizes[d];
    ZOO_LOGI(BALG_OC_MODULE, "buffer_size:%d\n", static_cast<int32_t>(buffer_size));
    for (int32_t i = 0; i < bs; ++i) {
        ZOO_CHECK_T(BALG_OC_MODULE, input[i].extinput != NULL, "(input[i].extinput!=NULL)",
                    "text is null", BALG_OX_EINVAL);
        ZOO_CALL(
            BALG_OC_MODULE,
            "ZVIVS_SDK_Utils_Mem_CopyExt(p_mem_handle_, input[i].extinput, dst, buffer_size, ...)",
            ZVIVS_SDK_Utils_Mem_CopyExt(
                p_mem_handle_, input[i].extinput, dst, static_cast<size_t>(buffer_size),
                ZVIVS_SDK_COPY_DIRECT_HTOH, ZVIVS_SDK_MEMORY_TYPE_HOST_CPU));
    }
    ZVOP_Matrix_Read_HW(textualInMat_);
    return 0;
}

int32_t OcFeaCls::PostProcess(balg_ox_nnx_input_t*, balg_ox_nnx_output_t* output, int32_t bs) {
    ZOO_CALL(BALG_OC_MODULE, "tag_all(output, bs)", tag_all(output, bs));
    for (size_t b = 0; b < bottom_names_.size(); ++b) {
        balg_ox_mat_info_t m{};
        ZOO_CALL(BALG_OC_MODULE, "bottom(b)", bottom(b, &m));
        const balg_cls_size_t size = sliceSize(m);
        for (int32_t k = 0; k < bs; ++k) {
            zvivs_alg_oc_output_obj_t* o = objectOf(output, k);
            const int32_t index =
                utils_get_max_cls_with_stride(sliceOf(m, k), &size, scores_.data(), rowDistance(m));
            ZOO_CHECK_T(BALG_OC_MODULE, index >= 0, "(cls_id >= 0)",
                        "get_max_cls_id return must >=0", BALG_OX_EINVAL);
            o->bold_type = obj_type_[static_cast<size_t>(index)];
            o->sub_type = sub_type_[static_cast<size_t>(index)];
            o->score = scores_[static_cast<size_t>(index)];
            o->tag = kTagWritten;
        }
    }
    return 0;
}
