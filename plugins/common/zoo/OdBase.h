// The detector base class and the YOLO detectors of the model zoo. OdBase gives every detector
// the detection flow of Forward (pre-process, engine run, post-process, business steps), the
// parsing of its graph parameters, the generic picture pre-processing, the decoding of YOLO
// result rows into OD objects and the per-layer feature copy; the YOLO classes differ in how they
// prepare the engine's inputs and in the commands they answer.
#ifndef KV_PLUGIN_ZOO_OD_BASE_H
#define KV_PLUGIN_ZOO_OD_BASE_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plugins/common/imgproc/YoloPostProc_c.h"
#include "plugins/common/zoo/AlgBase.h"
#include "plugins/common/zoo/YoloRows.h"
#include "plugins/common/zoo/zv_od_ivs_cnn.h"

enum zvivs_od_detmode_e { ZVIVS_OD_DETMODE_NORMAL = 0, ZVIVS_OD_DETMODE_MOTION = 2 };

class OdBase : public AlgBase {
public:
    int32_t Forward(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) override;
    int32_t Destroy() override { return 0; }
    int32_t Show() override;
    int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) override;
    virtual int32_t parse_alg_param();
    virtual int32_t BusinessLogic(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                                  int32_t bs);

    int32_t yolo_base_post(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs);
    // The decoding parameters of this detector (motion layers skipped during the warm-up).
    balg_yolo_rows_t yolo_rows() const;
    // Decodes `count` result rows, `row_step` bytes apart, of output layer `layer` into the
    // outputs (the per-row part of yolo_base_post).
    void decode_yolo_rows(const void* rows, size_t row_step, int32_t count, size_t layer,
                          balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs);
    // The per-layer lists hold an entry for every output layer and no head has more classes
    // than the threshold room: a model package that breaks either is refused at Create.
    int32_t check_layer_lists() const;
    int32_t GetOdFeat(int32_t layer_id, zvivs_od_feature_t** feature, int32_t num);

    std::vector<std::string> det_names_;
    std::vector<std::string> feat_names_;
    std::vector<int32_t> pre_class_num_;
    std::vector<int32_t> pre_layer_num_;
    std::vector<int32_t> detmode_;
    std::vector<float> max_num_scale_;
    std::vector<std::vector<float>> src_thresh_;
    int32_t business_logic_ = 0;
    int32_t ignore_check_ = 0;
    int32_t max_od_num_ = 0;
    int32_t hid_frame_count_ = 0;
    // Rows whose class maps to a negative type or sub type give objects with those values instead
    // of being dropped (the multi-camera detector).
    bool keep_negative_types_ = false;
    // The decoded boxes that were no box, told once per run (the decoding's own record).
    mutable balg_yolo_bad_rects_t bad_rects_;

protected:
    // The generic pre-processing without the binding: pictures to image handles with their ROIs.
    int32_t prepare_images(balg_ox_nnx_input_t* input, int32_t bs, bool reference);
    // One picture into `image` with the ROIs of `in`; the failure texts of the three steps are
    // the caller's (conversion, image handle, ROIs).
    int32_t prepare_image(const zvivs_pic_v2_t* src, zvop_image_t* image,
                          const balg_ox_nnx_input_t& in, const char* const texts[3]);
    int32_t bind_images(int32_t bs, bool reference);
    // The shared commands of the YOLO classes (2049 only when feature_sizes).
    int32_t yolo_control(int32_t cmd, void* prm, bool feature_sizes);
    // The memory plan of Create: plan B adds the reference pictures.
    int32_t carve_block(bool two_pictures);
    int32_t yolo_destroy(bool two_pictures, bool utils);

    // Command 2053's answer, per object: the per-class thresholds of every layer.
    std::vector<std::array<float, BALG_OX_MAX_CLASS_PER_HEAD>> src_thresh_buf_;
};

// The class lists of open-vocabulary models: with no obj_index, class_num entries class_base + k
// (sub type 0) unless both lists already have class_num entries; else class slot obj_index[j]
// takes the j-th configured pair and the others -1. -1 for a slot outside the classes, and for a
// class count below 0 or above max_class_num (what the model's per-class records can hold).
int32_t od_map_class_slots(int32_t class_num, int32_t class_base,
                           const std::vector<int32_t>& obj_index, std::vector<int32_t>& obj_type,
                           std::vector<int32_t>& sub_type, int32_t max_class_num);

class YoloCommon : public OdBase {
public:
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
};

// A YOLO detector with a recurrent hidden state; its motion layer (the first output layer) is
// decoded only after a warm-up.
class YoloMd : public OdBase {
public:
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override;
    int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;

    std::vector<std::string> hid_in_names_;
    std::vector<std::string> hid_out_names_;

protected:
    virtual size_t motion_layer() const { return 0; }
    virtual bool answers_feature_sizes() const { return false; }
    // The name of the operator-framework handle the class works with.
    virtual const char* utils_name() const { return "yolo_md"; }
};

// A YOLO detector for open-vocabulary models: the engine's second input takes the class text
// features of "text_feature.bin" beside the model, once at Create; the graph parameters map the
// model's classes onto object types (obj_index, or class_base + k).
class YoloWorld : public OdBase {
public:
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;
    int32_t ModidiedClassName_();

    zvop_matrix_t feature_mat = nullptr;
    std::string feature_path_;
    std::vector<int32_t> obj_index_;
    int32_t class_base_ = 0;

private:
    int32_t load_text_features();
};

// YoloMd over several cameras: one stored hidden state per camera slot (K = the model's batch
// size), swapped into the engine before a frame and out after it; a slot is freed by command 2055
// for its camera. One picture per call.
class YoloMMd : public YoloMd {
public:
    ~YoloMMd() override;
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override;
    int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;

    int32_t register_cameraid(int32_t camera_id);
    int32_t clear_feature(int32_t slot);
    int32_t feature_intoModel(int32_t slot);
    int32_t feature_fromModel(int32_t slot);
    int32_t Create_feature_Buffer();

    std::vector<int32_t> hid_reset_flags_;
    std::vector<int32_t> hid_frame_counts_;
    std::vector<std::vector<zvop_matrix_t>> feature_buffer_;
    std::map<int32_t, int32_t> cid_matchList;

protected:
    const char* utils_name() const override { return "yolo_mmd"; }

private:
    int32_t slots_ = 0;
    void destroy_buffers();
};

// As YoloMd with the motion layer second, and the feature sizes answered.
class YoloOdMd : public YoloMd {
protected:
    size_t motion_layer() const override { return 1; }
    bool answers_feature_sizes() const override { return true; }
};

// A two-picture detector: the current picture and a reference picture.
class YoloChange : public OdBase {
public:
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override;
    int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
};

// Feature export of the detectors.
int32_t od_feat_size_calc(zvivs_od_get_feature_size_t* feature_size, zvop_engine_t hEngine,
                          const std::vector<std::string>& v_det_name,
                          const std::vector<std::string>& v_feat_name);
int32_t get_engine_sizes(zvop_engine_t hEngine, const std::vector<std::string>& blob_names,
                         int32_t layer_id, int32_t sizes[4]);
zvop_matrix_t zvop_engine_get_mat(zvop_engine_t hEngine, const char* name);
int32_t od_feat_default_copy(balg_ox_model_t* model, int32_t layer_id, zvivs_od_feature_t* feature);
int32_t od_feat_frame_copy(balg_ox_model_t* model, const char* name, zvivs_od_feature_t* feature,
                           int32_t i, int32_t layer_id,
                           const std::vector<std::string>& bottom_names,
                           const std::vector<int32_t>& obj_type,
                           const std::vector<int32_t>& sub_type, int32_t business_logic);
// Frame `frame` of a layer's tensor packed into dst, in (c, h, w) order for channel-major
// storage (order 0) or (h, w, c) for pixel-major (order 1).
int32_t od_feat_copy_tensor(zvop_matrix_t mat, int32_t frame, float* dst, int32_t capacity,
                            int32_t* order, int32_t* written);
int32_t od_feat_reset_bold_sub_type(zvivs_od_feature_t* feature,
                                    const std::vector<int32_t>& obj_type,
                                    const std::vector<int32_t>& sub_type, int32_t business_logic);

#endif
