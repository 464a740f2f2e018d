// The pre-processing node at the head of a net: in one operator call per run it turns the batch
// of camera images of its input blob into the network input tensor of its output blob (region of
// interest, resize, colour format, mean, normalisation, element type), and then tells the
// detector heads registered with it the geometry of the images.
#ifndef KV_PLUGIN_NN_NODE_PREPROC_NODE_H
#define KV_PLUGIN_NN_NODE_PREPROC_NODE_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/nn/Node.h"

namespace ZVOP {
namespace NNX {

class CPreprocNode : public INode {
public:
    CPreprocNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CPreprocNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    int32_t m_colorSpace = 188;
    int32_t m_resize_width = 0;
    int32_t m_resize_height = 0;
    int32_t m_depth = 1;
    zvop_image_t* m_pInput = nullptr;
    void* m_pstInImg = nullptr;
    void* m_pstOutImg = nullptr;
    void* m_pstInRect = nullptr;
    int32_t m_initialised = 0;
    int32_t m_pass_through = 0;
    std::string m_infer_engine;
    zvivs_platform_config_t m_platform{};
    zvivs_csc_param_t m_csc{};
    CNNPreProcessParam m_param{};
    zvivs_alg_utils_cnnpre_param_tag m_ctrl{};
    // Destination regions (command 0x106).
    std::vector<ZVOP_Rect_t> m_dst_rects;
    int32_t m_dst_roi_num = 0;
    int32_t m_dst_fill_flag = 0;
    struct Listener {
        int32_t code;
        INode* node;
    };
    std::vector<Listener> m_listeners;

private:
    int32_t InitParam();
    int32_t InitMem();
    int32_t prepare_inout(int32_t n);
    int32_t output_w_h_check(int32_t n);
    int32_t check_dst_roi_param(int32_t n);
    int32_t set_dst_roi(int32_t n);
    int32_t align_rect(zvop_image_t image, const ZVOP_Rect_t& in, ZVOP_Rect_t* out, uint32_t mode);
    void print_runtime_params() const;
    int32_t platform() const { return static_cast<int32_t>(m_platform.platform_type); }

    void* m_alg_utils = nullptr;
    zvop_matrix_t m_output = nullptr;
    std::vector<zvop_image_t> m_images;
    std::vector<ZVOP_Rect_t> m_rects;
    // What commands 0x100 and 0x105 answer, as create found it.
    struct Cache {
        int32_t mean_mode = 0, norm_mode = 0, dest_data_type = 0;
        int32_t mean_count = 0, norm_count = 0;
        float mean[3] = {0, 0, 0}, norm[3] = {0, 0, 0};
    } m_cache;
    int32_t m_fixed_scale = 0;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
