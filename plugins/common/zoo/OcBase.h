// The object-classification models of the model zoo. Each object of a frame reaches a model as
// its region of the frame picture (OcFeaCls: a feature vector the caller supplies), and the model
// writes per object a best class, attribute groups with per-class scores, or feature layers.
// OcBase holds what the five classes share: the parameter reader, the picture pre-processing with
// ROI enlargement, the batch layout in the instance's one block and the bottom reader.
#ifndef KV_PLUGIN_ZOO_OC_BASE_H
#define KV_PLUGIN_ZOO_OC_BASE_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/zoo/AlgBase.h"

#define BALG_OC_MODULE "balg_oc"

// Classification commands of the service and its models.
#define ZVIVS_BALG_OC_CMD_SET_CLASSIFY_DISABLE 1281
#define ZVIVS_BALG_OC_CMD_GET_OUTPUT_CLASSIFY_LAYER_INFO 1286
#define ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION 1287
#define ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM 1288

// The record of command 1288 (128 bytes): the attribute groups of all models, the feature layers
// and the byte size of each layer.
typedef struct {
    balg_oc_output_mem_t mem;
    uint8_t reserved[88];
} zvivs_balg_oc_output_vx_mem_t;
static_assert(sizeof(zvivs_balg_oc_output_vx_mem_t) == 128, "output-memory record of 128 bytes");

// The record of command 1286 (128 bytes).
typedef struct {
    int32_t layer_num; /* attribute groups */
    int32_t oc_type;   /* the attribute model's type */
    uint8_t reserved[120];
} zvivs_balg_oc_classify_layer_t;
static_assert(sizeof(zvivs_balg_oc_classify_layer_t) == 128, "classify-layer record of 128 bytes");

class OcBase : public AlgBase {
public:
    int32_t Forward(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) override;
    int32_t Show() override;
    int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) override;
    virtual int32_t parse_alg_param();

    int32_t pad_mode_ = 0;
    float pad_w_scale_ = 0.0f;
    float pad_h_scale_ = 0.0f;
    int32_t output_mode_ = 0;
    int32_t softmax_ = 0;
    int32_t business_resverd_ = 0;
    int32_t oc_type_ = 0;

protected:
    // The block of Create (the batch areas, 1024 bytes and `extra` bytes, or `fixed` bytes when
    // larger) and the model record's batch pointers into it; carve_end_ is the first free byte.
    // The helpers log under `module`: the module of the model class that calls them.
    int32_t carve_block(uint64_t fixed, uint64_t extra = 0, const char* module = BALG_OC_MODULE);
    // Pictures to batch handles with their (enlarged, when pad) ROIs; then bound to the first
    // input blob.
    int32_t prepare_images(balg_ox_nnx_input_t* input, int32_t bs, bool pad,
                           const char* module = BALG_OC_MODULE);
    int32_t bind_images(int32_t bs, const char* module = BALG_OC_MODULE);
    int32_t destroy_common(const char* module = BALG_OC_MODULE);
    // Blobs and class lists: "/param/bottom", "/param/top", "/param/classes/...".
    int32_t read_class_lists(const char* module = BALG_OC_MODULE);
    int32_t bind_model(const std::string& alg_type, const std::string& node_name,
                       balg_ox_model_t* model);
    // The group lists of the group classes, and the checks that every class index stays inside
    // the type lists and the 32-entry group records.
    int32_t read_group_lists(bool always);
    int32_t check_groups(int32_t max_classes) const;
    // The bottom's data and shape; one slice per item.
    int32_t bottom(size_t i, balg_ox_mat_info_t* info, const char* module = BALG_OC_MODULE);
    // Groups and best class (group classes): best says whether the object's best class is set,
    // swap whether the business exchange of entries 2 and 4 applies.
    int32_t post_groups(balg_ox_nnx_output_t* output, int32_t bs, bool best, const char* tag);
    int32_t group_control(int32_t cmd, void* prm);
    // Command 1288 for feature layers: each bottom's byte size appended to the record.
    int32_t append_feature_sizes(void* prm, const char* module = BALG_OC_MODULE);
    static void print_ints(const char* name, const std::vector<int32_t>& v);
    static void print_names(const char* name, const std::vector<std::string>& v);
    void show_groups() const;

    std::vector<int32_t> pre_class_num_;
    std::vector<int32_t> attr_type_;
    bool has_groups_ = false;
    uint8_t* carve_end_ = nullptr;
    // The packed score list, sized at Create for the largest slice of the model.
    std::vector<float> scores_;
};

class OcCommon : public OcBase {
public:
    OcCommon() { has_groups_ = true; }  // its parameter print shows the group lists
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override { return destroy_common(); }
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;
};

class OcAttr : public OcBase {
public:
    OcAttr() { has_groups_ = true; }  // its parameter print shows the group lists
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override { return destroy_common(); }
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;
};

// OcCommon with a recurrent hidden state: one run from cleared hidden inputs, then 1999 runs that
// carry the previous outputs.
class OCRNN : public OcBase {
public:
    OCRNN() { has_groups_ = true; }  // its parameter print shows the group lists
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override;
    int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;

    int32_t hidx_ = 0;
    std::vector<std::string> hid_in_names_;
    std::vector<std::string> hid_out_names_;
};

class OcFeature : public OcBase {
public:
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override { return destroy_common(); }
    int32_t Show() override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;

    std::vector<int32_t> normalize_;
};

// A classifier over a feature vector given with each object.
class OcFeaCls : public OcBase {
public:
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override { return destroy_common(); }
    int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;

    zvop_matrix_t textualInMat_ = nullptr;
};

#endif
