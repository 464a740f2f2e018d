// The YOLO post-processing node: the output tensors of a YOLO-family detector's layers decoded by
// the operator framework into one list of detection records for the whole batch, each box a
// fraction of the whole image it came from. The pre-processing node tells it the images' geometry
// before every run (command 0); the records lie in an output buffer made at create.
#ifndef KV_PLUGIN_NN_NODE_YOLO_POSTPROC_NODE_H
#define KV_PLUGIN_NN_NODE_YOLO_POSTPROC_NODE_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/imgproc/YoloPostProc_c.h"
#include "plugins/common/nn/Node.h"

namespace ZVOP {
namespace NNX {

class CYoloPostProcNode : public INode {
public:
    CYoloPostProcNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CYoloPostProcNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    // A block of the node's memory handle.
    struct Block {
        void* virt = nullptr;
        uint64_t phys = 0;
        int32_t type = 0;
        size_t bytes = 0;
    };

    std::string m_str_proc_type, m_input_protocol, m_opt_mode;
    int32_t m_layer_num = 0;
    int32_t m_max_obj_num = 0;
    int32_t m_user_data_chn_num = 0;
    int32_t m_record_size = 76;
    struct {
        zvivs_alg_utils_yolopost_config_tag alg_utils_yolo_cfg;
    } m_stParam{};
    int32_t m_nms_num = 0;
    int32_t m_thresh_num = 0;
    uint16_t* m_pOrignInput = nullptr;
    int32_t* m_pOrignRoi = nullptr;
    int32_t m_rectify_set = 0;
    int32_t m_fix_mode = 0;
    int32_t m_img_num = 0;
    int32_t m_same_roi = 1;
    int32_t m_force_net_w = 0, m_force_net_h = 0;
    uint16_t m_net_w = 1, m_net_h = 1;
    Block m_output;
    zvop_matrix_t m_scratch = nullptr;
    zvop_matrix_t m_out_matrix = nullptr;
    std::vector<zvop_matrix_t> m_created_matrices;
    struct Listener {
        int32_t code;
        INode* node;
    };
    std::vector<Listener> m_listeners;

private:
    int32_t init_params();
    int32_t init_workspace();
    int32_t init_config_params();
    int32_t init_layer_params();
    int32_t reinit_workspace(int32_t n);
    int32_t fill_rpn_data(const float* thresh);
    void correct(uint8_t* record) const;
    void print_params() const;
    bool alloc(Block* b, size_t bytes, int32_t type);
    int32_t release(Block* b);
    int32_t createMatrices(int32_t max_obj, uint32_t out_flags);
    bool isPoly() const { return m_str_proc_type == "poly"; }
    bool isPico() const { return m_stParam.alg_utils_yolo_cfg.input_protocol == 1; }

    void* m_alg_utils = nullptr;
    Block m_nms, m_thresh, m_thresh_copy, m_layer_slots, m_anchor_slots, m_numboxes;
    std::vector<Block> m_anchor_tables;
    Block m_numboxes_copy, m_anchor_copy;
    int32_t m_total_anchors = 0;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
