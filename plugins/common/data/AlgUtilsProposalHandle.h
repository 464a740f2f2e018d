// The region-proposal handle of ZVIVS_ALG_Proposal_Create, as the proposal kernels read it: the
// parameters, the anchors and the scratch matrices appended to every process call.
#ifndef KV_PLUGIN_DATA_ALG_UTILS_PROPOSAL_HANDLE_H
#define KV_PLUGIN_DATA_ALG_UTILS_PROPOSAL_HANDLE_H

#include <cstdint>

#include "plugins/common/data/zvop_types.h"

struct AlgUtilsProposalHandle {
    int32_t ratio_size, scale_size, feat_stride, base_size, min_size, pre_nms_topn, post_nms_topn;
    float nms_thresh;
    uint32_t only_positive;
    zvop_matrix_t ratios, scales, anchors, keep, work;
    int32_t mem_size;
};

#endif
