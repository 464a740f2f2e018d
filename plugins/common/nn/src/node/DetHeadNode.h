// What the vision-language fusion head and the DETR node share: the images of a run and the
// regions fed to the network, the detection buffer under the published top matrix, the decoder's
// output matrix, the loop over image groups, the mapping of boxes back into the source images and
// the commands for images, thresholds and the maximum detection count.
#ifndef KV_PLUGIN_NN_NODE_DET_HEAD_NODE_H
#define KV_PLUGIN_NN_NODE_DET_HEAD_NODE_H

#include <cstdint>
#include <vector>

#include "plugins/common/nn/Node.h"

namespace ZVOP {
namespace NNX {

class CDetHeadNode : public INode {
public:
    CDetHeadNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CDetHeadNode() override;

    static constexpr int32_t kRecordSize = 64;

    // Per image: source width and height; the region fed to the network (right, bottom inclusive).
    uint16_t* m_pOrignInput = nullptr;
    int32_t* m_pOrignRoi = nullptr;
    int32_t m_rectified = 0, m_fix_mode = 0, m_same_size = 1, m_img_num = 0;
    uint16_t m_net_size[2] = {1, 1};
    int32_t max_obj_num = 0;
    int32_t m_nms_num = 0;
    uint8_t* m_buffer = nullptr;        // the detection buffer, under the top matrix
    zvop_matrix_t m_top = nullptr;      // published under the top name
    zvop_matrix_t m_decoded = nullptr;  // the decoder's rows of one call
    zvop_matrix_t m_thresh = nullptr, m_nms = nullptr;
    std::vector<zvop_matrix_t> m_ws_list, m_param_list;

protected:
    // The decoder's configuration words the shared steps fill.
    struct CallGeometry {
        int32_t* orig_width;
        int32_t* orig_height;
        int32_t* net_width;
        int32_t* net_height;
        int32_t* maxObjectNum;
        int32_t* batch_current;
        int32_t* batch_start;
        int32_t* correct_align_size;
        int32_t* fix_mode;
    };
    virtual CallGeometry geometry() = 0;
    // One decoder call over the configuration as filled; 0 or -1.
    virtual int32_t decode() = 0;
    virtual void printRuntime() = 0;
    virtual int32_t checkRun() { return 0; }
    virtual const char* nodeKind() const = 0;

    int32_t allocGeometry();
    int32_t makeBuffers(int32_t count);
    int32_t runGroups();
    int32_t setRectify(const void* param);
    int32_t updateThresh(const void* param, int32_t classes, bool hex_warning);
    int32_t updateMaxDet(const void* param);
    int32_t destroyCommon();
    // The commands both heads answer alike, with their own codes for the first three; *handled
    // tells whether `cmd` was one of them. A null parameter is refused for every command.
    int32_t answerCommon(uint32_t cmd, void* param, uint32_t rectify, uint32_t thresh,
                         uint32_t max_det, int32_t classes, bool* handled);
    // Threshold i of row 0 for the runtime print (0 past the classes).
    double threshAt(int32_t i);
    // The overlap thresholds and the closing line of the runtime print.
    void printNmsAndEnd();
    // One threshold (and one overlap threshold, when given) per class.
    static bool classesFit(int32_t classes, size_t thresholds, size_t nms, const char* fn);
    // The thresholds (rows x C) and, with values, the overlap thresholds, in the parameter list.
    int32_t makeThresholds(int32_t rows, const std::vector<float>& row0,
                           const std::vector<float>* row1, const std::vector<float>& nms,
                           bool nms_2d);
    // Extra device bytes of a rebuild (the VL head counts its buffers there).
    virtual void countRebuild(int32_t old_count, int32_t count, uint64_t old_decoded_bytes) {
        (void)old_count;
        (void)count;
        (void)old_decoded_bytes;
    }
    int32_t reinit_workspace(int32_t count);
    void correct(uint8_t* record) const;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
