// The Algutils op's handle and its kinds, shared by the op's dispatch (AlgutilsNode.cpp) and the
// files of the larger kinds (the two-stage proposal kinds, the YOLO segmentation kind).
#ifndef KV_PLUGIN_NN_NODE_ALGUTILS_OP_H
#define KV_PLUGIN_NN_NODE_ALGUTILS_OP_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {
namespace algutils {

enum class Kind { Softmax, Tile, WeightsSum, MapLevel, BoxTopN, FeatureConcat, YoloSeg };

// The proposal kinds' work blocks hold this many candidates, and their tables this many pairs.
constexpr int32_t kMaxCandidates = 2100;
constexpr int32_t kMaxPairs = 5;
constexpr int32_t kSegChunk = 32;

struct SegRectInfo {
    int32_t x1, y1, x2, y2, flag;
};

struct Handle {
    std::string NodeType;
    Kind kind = Kind::Softmax;
    std::vector<zvop_matrix_t> created;
    int32_t calls = 0;
    // softmax, tile
    int32_t axis = 0, tiles = 0;
    zvop_matrix_t softmax_out = nullptr;
    zvop_matrix_t tile_in = nullptr;
    // weights_sum
    std::vector<float> weights;
    float* m_algutils_weights = nullptr;
    zvop_matrix_t ws_out = nullptr;
    uint32_t ws_option[8] = {};
    // proposal kinds: CPU blocks of the op's memory handle, made at create, never per run
    // (proposal_box_topN names them temp_fs = score, s_s = in_temp, temp_fb = box, s_sort = s_dst)
    float kmin = 0, kmax = 0, s0 = 0, topN = 0;
    float *s_dst = nullptr, *b_dst = nullptr, *score = nullptr, *in_temp = nullptr, *box = nullptr;
    int32_t *box_idx = nullptr, *levels = nullptr;
    zvop_matrix_t m_result_mat = nullptr;
    // matmul_with_yoloseg
    std::vector<int32_t> labels;
    std::vector<zvop_matrix_t> trans_feature_mask_mat;
    zvop_matrix_t yolo_seg_mat = nullptr, dst_mat = nullptr, max_rect_mat = nullptr,
                  tmp_yolo_seg_mat = nullptr;
    SegRectInfo* seg_rect_info = nullptr;  // a CPU block of the memory handle
    int32_t seg_rect_num = 0;              // its records
    std::vector<int32_t> max_rect_index;   // reserved at create; the per-run list
    std::vector<int32_t> pad_x, pad_y;     // likewise, one per image
    std::vector<int32_t> heights, widths;
    int32_t skip = 0;
    uint32_t mm_ctrl[8] = {};
    int32_t seg_batch = 0, Hp = 0, Wp = 0, C = 0;
};

// Adds the matrix's bytes to the device count when it has a hardware view, else to the host's.
void countMatrix(zvop_matrix_t m, uint64_t* host, uint64_t* dev);
// The common active length of dimension 0 of all inputs, or -1 after its line.
int32_t get_bottom_batch(RegisterNodeShare* s);
// A float32 matrix of the op's own, listed for the destroy; 0 or -1.
int32_t makeFloat(Handle* h, int32_t n, const int32_t* sizes, uint32_t type, zvop_matrix_t* out);

// A zeroed CPU block of the op's memory handle; null after "Alloc mem for <name> failed".
void* allocBlock(RegisterNodeShare* s, size_t bytes, const char* fn, const char* name);
// Gives a CPU block back to the op's memory handle (a null one: nothing to do) and clears the
// pointer; false when the memory handle refuses it.
bool freeBlock(RegisterNodeShare* s, void** block);

int32_t MP_Create(RegisterNodeShare* s, Handle* h, uint64_t* host, uint64_t* dev);
int32_t MP_Process(RegisterNodeShare* s, Handle* h);
int32_t BT_Create(RegisterNodeShare* s, Handle* h, uint64_t* host, uint64_t* dev);
int32_t BT_Process(RegisterNodeShare* s, Handle* h);
int32_t FC_Create(RegisterNodeShare* s, Handle* h, uint64_t* host, uint64_t* dev);
int32_t FC_Process(RegisterNodeShare* s, Handle* h);

int32_t SEG_Create(RegisterNodeShare* s, Handle* h, uint64_t* host, uint64_t* dev);
int32_t SEG_Process(RegisterNodeShare* s, Handle* h);
int32_t SEG_Control(RegisterNodeShare* s, Handle* h);

}  // namespace algutils
}  // namespace NNX
}  // namespace ZVOP

#endif
