// End-to-end transformer detectors: the network gives Q object queries, each a row of class
// logits and one normalised box (centre x, centre y, width, height), so the decoding is an
// arg-max, a sigmoid, a threshold and an optional class-agnostic suppression.
#ifndef KV_PLUGIN_ZOO_DETR_H
#define KV_PLUGIN_ZOO_DETR_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/zoo/OdBase.h"

// One decoded query, in network-input pixels.
struct detr_candidate_t {
    float x1, y1, x2, y2;
    float score;
    int32_t cls;
};

struct detr_decode_opts_t {
    float score_thresh = 0.0f;
    bool score_sqrt = false;         // the score is the square root of the sigmoid
    bool fullscreen_filter = false;  // drop boxes whose normalised width and height both reach
    float fullscreen_thresh = 0.9f;  // this value
    int32_t active = 0;              // columns taking part in the arg-max; 0 = all C
};

// Appends the queries that pass the threshold to `out` (cleared first).
void detr_build_candidates(const float* logits, const float* boxes, int32_t queries,
                           int32_t classes, int32_t net_w, int32_t net_h,
                           const detr_decode_opts_t& opts, std::vector<detr_candidate_t>& out);
// Intersection over union without the +1 of pixel areas; 0 when the union is not positive.
float detr_iou(const detr_candidate_t& a, const detr_candidate_t& b);
// Highest score first; with `nms`, a later candidate whose IoU with a kept one exceeds `iou_thresh`
// is dropped, whatever its class.
void detr_order(std::vector<detr_candidate_t>& cands, bool nms, float iou_thresh);

// Writes the candidates in order into `res` until it holds `max_num` objects: network pixels
// (W x H) to the frame of size rw x rh at (rx, ry), corners truncated to 16 bits on both sides.
void detr_place(const std::vector<detr_candidate_t>& cands, int32_t net_w, int32_t net_h, float rx,
                float ry, float rw, float rh, const std::vector<int32_t>& obj_type,
                const std::vector<int32_t>& sub_type, int32_t max_num, zvivs_od_output_v2_t* res);
// Q and C of a logits blob [.., Q, C] with its boxes [.., Q, 4]; -15 for any other shape.
int32_t detr_result_shape(zvop_matrix_t logits, zvop_matrix_t boxes, int32_t* queries,
                          int32_t* classes);

class Detr : public OdBase {
public:
    ~Detr() override = default;
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override;
    int32_t Show() override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;
    virtual int32_t DetrDecode(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                               int32_t bs);

    std::vector<float> score_thresh_;
    std::vector<float> nms_thresh_;
    int32_t do_nms_ = 1;

protected:
    std::vector<detr_candidate_t> cands_;  // reused from frame to frame
};

class PromptManager;

// The open-vocabulary DETR detector: the engine's second input holds one feature row per concept
// prompt of "prompt_manager.json" beside the model, written once at Create; class column k of the
// logits is prompt record k.
class ConceptDetr : public OdBase {
public:
    ConceptDetr();
    ~ConceptDetr() override;
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;
    int32_t DetrDecode(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs);
    int32_t ModifyClassNames_();

    std::vector<float> src_score_thresh_;
    std::vector<float> src_nms_thresh_;
    int32_t do_score_scale_ = 1;
    int32_t do_nms_ = 1;
    int32_t fullscreen_filter_ = 1;
    float fullscreen_filter_threshold_ = 0.9f;
    int32_t class_base_ = 0;
    std::vector<int32_t> obj_index_;
    int32_t active_class_num_ = 0;
    std::string prompt_json_path_;
    zvop_matrix_t feature_mat_ = nullptr;
    PromptManager* prompt_manager_ = nullptr;

private:
    int32_t load_prompts();
    std::vector<detr_candidate_t> cands_;
};

#endif
