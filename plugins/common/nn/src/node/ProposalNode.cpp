// The Proposal op: the region-proposal stage of a two-stage detector. From the score map and the
// box-delta map of a proposal network it keeps at most post_nms_topn proposals of five floats
// (image index, x1, y1, x2, y2), the ROI rows that the RoiAlign op takes.
#define KV_SOURCE_NAME "src/node/ProposalNode"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/RegisterOpUtil.h"

namespace ZVOP {
namespace NNX {

namespace {

constexpr int32_t kRoiFloats = 5;

struct ProposalHandle {
    ZVIVS_ALG_Proposal_Param param;  // handed to the operator as it stands
    uint32_t param_words[5];
    std::vector<float> ratio, scale;
    zvop_matrix_t score = nullptr, delta = nullptr, im_info = nullptr;
    zvop_matrix_t rois = nullptr, second = nullptr;
    int32_t calls = 0;
    ZVIVS_ALG_PROPOSAL_HANDLE op = nullptr;
    std::vector<zvop_matrix_t> created;
    zvop_matrix_t work = nullptr;
};

int32_t ProposalNode_dump_params(RegisterNodeShare* s) {
    const ProposalHandle* h = static_cast<const ProposalHandle*>(s->handle);
    if (!h) return ZVOP_NNX_EFAIL;
    const ZVIVS_ALG_Proposal_Param& p = h->param;
    std::printf("feat_stride\t:%d\n", p.feat_stride);
    std::printf("base_size\t:%d\n", p.base_size);
    std::printf("min_size\t:%d\n", p.min_size);
    std::printf("pre_nms_topn\t:%d\n", p.pre_nms_topn);
    std::printf("post_nms_topn\t:%d\n", p.post_nms_topn);
    std::printf("nms_thresh\t:%f\n", p.nms_thresh);
    std::printf("only_positive\t:%d\n", static_cast<int>(p.only_positive));
    std::printf("ratio\t\t:");
    for (float r : h->ratio) std::printf("%0.2f,", r);
    std::printf("\n");
    std::printf("scale:\t\t:");
    for (float c : h->scale) std::printf("%0.2f,", c);
    std::printf("\n");
    return 0;
}

int32_t ProposalNode_NodeParse(RegisterNodeShare* s) {
    const char* fn = "ProposalNode_NodeParse";
    ProposalHandle* h = new (std::nothrow) ProposalHandle;
    if (!h) return ZVOP_NNX_EFAIL;
    std::memset(&h->param, 0, sizeof h->param);
    std::memset(h->param_words, 0, sizeof h->param_words);
    if (!oputil::readFloats(s, "/ratio", &h->ratio) || h->ratio.empty()) {
        NNX_LOGE_FN(fn, "has no param ratio!\n");
        delete h;
        return ZVOP_NNX_EFAIL;
    }
    if (!oputil::readFloats(s, "/scale", &h->scale) || h->scale.empty()) {
        NNX_LOGE_FN(fn, "has no param scale!\n");
        delete h;
        return ZVOP_NNX_EFAIL;
    }
    ZVIVS_ALG_Proposal_Param& p = h->param;
    p.ratio_size = static_cast<int32_t>(h->ratio.size());
    p.scale_size = static_cast<int32_t>(h->scale.size());
    p.ratio = h->ratio.data();
    p.scale = h->scale.data();
    p.feat_stride = 16;
    p.base_size = 8;
    p.min_size = 16;
    p.pre_nms_topn = 6000;
    p.post_nms_topn = 300;
    p.nms_thresh = 0.7f;
    p.only_positive = 0;
    zvop_nnx_value_t v{};
    if (oputil::readAs(s, "/feat_stride", ZVOP_ValueInt, &v))
        p.feat_stride = v.value.s32 < 1 ? 16 : v.value.s32;
    if (oputil::readAs(s, "/pre_nms_topn", ZVOP_ValueInt, &v))
        p.pre_nms_topn = v.value.s32 < 1 ? 6000 : v.value.s32;
    if (oputil::readAs(s, "/post_nms_topn", ZVOP_ValueInt, &v))
        p.post_nms_topn = v.value.s32 < 1 ? 300 : v.value.s32;
    if (oputil::readAs(s, "/base_size", ZVOP_ValueInt, &v)) p.base_size = v.value.s32;
    if (oputil::readAs(s, "/min_size", ZVOP_ValueInt, &v)) p.min_size = v.value.s32;
    if (oputil::readAs(s, "/only_positive", ZVOP_ValueInt, &v))
        p.only_positive = static_cast<uint32_t>(v.value.s32);
    if (oputil::readAs(s, "/nms_thresh", ZVOP_ValueFloat, &v)) p.nms_thresh = v.value.f32;
    s->handle = h;
    oputil::storeMemory(s, 4ull * (h->ratio.size() + h->scale.size()), 0);
    return 0;
}

int32_t makeMatrix(zvop_matrix_t* out, int32_t n, const int32_t* sizes, ProposalHandle* h) {
    *out = nullptr;
    if (ZVOP_Matrix_Create2(out, n, sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0) != 0 ||
        !*out) {
        *out = nullptr;
        return ZVOP_NNX_EFAIL;
    }
    h->created.push_back(*out);
    return 0;
}

int32_t ProposalNode_Create(RegisterNodeShare* s) {
    const char* fn = "ProposalNode_Create";
    ProposalHandle* h = static_cast<ProposalHandle*>(s->handle);
    if (!h) return ZVOP_NNX_EFAIL;
    ++h->calls;
    const int32_t nin = s->input_num;
    int32_t present = 0, empty_slot = -1;
    for (int32_t i = 0; i < nin; ++i) {
        if (s->input_blob[i])
            ++present;
        else if (empty_slot < 0)
            empty_slot = i;
    }
    const bool all_three = nin >= 3 && s->input_blob[0] && s->input_blob[1] && s->input_blob[2];
    if (h->calls <= 4 && !all_three) {
        s->created = 0;
        return 0;
    }
    s->created = 1;
    if (nin < 1 || present < 2) {
        NNX_LOGE_FN(fn, "Proposal cant find score and box,check bottom!\n");
        return ZVOP_NNX_EFAIL;
    }
    // The image information is made here and goes into the one empty slot. A model that hands
    // its own (all three present) or a node of two bottoms has no such slot: the operator would
    // be called without score or box map.
    zvop_matrix_t pair[2] = {nullptr, nullptr};
    for (int32_t i = 0, k = 0; i < nin && k < 2; ++i)
        if (s->input_blob[i]) pair[k++] = s->input_blob[i];
    if (present != 2 || empty_slot < 0 || ZVOP_Matrix_Stepi(pair[0], 0) == 3 ||
        ZVOP_Matrix_Stepi(pair[1], 0) == 3) {
        NNX_LOGE_FN(fn,
                    "Proposal takes a score map and a box map and one empty bottom for the image "
                    "information (%d bottoms, %d present)\n",
                    nin, present);
        return ZVOP_NNX_EFAIL;
    }
    uint64_t host = oputil::hostBytes(s);
    const int32_t batch = s->batch > 0 ? s->batch : 1;
    const int32_t info_sizes[4] = {batch, 4, 1, 1};
    if (makeMatrix(&h->im_info, 4, info_sizes, h) != 0) {
        NNX_LOGE_FN(fn, "create Proposal node im_info failed! batch %d sz [%d %d %d %d]\n", batch,
                    info_sizes[0], info_sizes[1], info_sizes[2], info_sizes[3]);
        return ZVOP_NNX_EMATRIX;
    }
    host += oputil::matrixBytes(h->im_info);
    s->input_blob[empty_slot] = h->im_info;
    const int64_t st0 = ZVOP_Matrix_Stepi(pair[0], 0), st1 = ZVOP_Matrix_Stepi(pair[1], 0);
    if (st1 > 0 && st0 / st1 == 2) {
        h->delta = pair[0];
        h->score = pair[1];
    } else {
        h->score = pair[0];
        h->delta = pair[1];
    }
    if (ZVOP_Matrix_Ndims(h->score) != 4 || ZVOP_Matrix_Ndims(h->delta) != 4) {
        NNX_LOGE_FN(fn, "score and box maps must be 4-D\n");
        return ZVOP_NNX_EFAIL;
    }
    // The operator reads 4 deltas and 2 scores (1 with only_positive) per anchor at every cell of
    // the box map, and one image information row per score batch item, without looking at the
    // sizes: maps of a model that does not match its anchors are refused here instead of read
    // past their ends.
    const int64_t anchors = static_cast<int64_t>(h->param.ratio_size) * h->param.scale_size;
    const int64_t scoreChannels = h->param.only_positive == 1 ? anchors : 2 * anchors;
    const int32_t sb = ZVOP_Matrix_Size(h->score, 0);
    if (ZVOP_Matrix_Size(h->delta, 1) < 4 * anchors ||
        ZVOP_Matrix_Size(h->score, 1) < scoreChannels ||
        ZVOP_Matrix_Size(h->score, 2) < ZVOP_Matrix_Size(h->delta, 2) ||
        ZVOP_Matrix_Size(h->score, 3) < ZVOP_Matrix_Size(h->delta, 3) ||
        ZVOP_Matrix_Size(h->delta, 0) < sb || batch < sb) {
        NNX_LOGE_FN(fn,
                    "score map [%d %d %d %d] and box map [%d %d %d %d] do not fit %lld anchors "
                    "of a batch of %d\n",
                    sb, ZVOP_Matrix_Size(h->score, 1), ZVOP_Matrix_Size(h->score, 2),
                    ZVOP_Matrix_Size(h->score, 3), ZVOP_Matrix_Size(h->delta, 0),
                    ZVOP_Matrix_Size(h->delta, 1), ZVOP_Matrix_Size(h->delta, 2),
                    ZVOP_Matrix_Size(h->delta, 3), static_cast<long long>(anchors), batch);
        return ZVOP_NNX_EFAIL;
    }
    // The image the feature map covers, unscaled: the operator clips to it and scales the
    // minimum size by 1.
    const float info[4] = {static_cast<float>(ZVOP_Matrix_Size(h->delta, 2)) * h->param.feat_stride,
                           static_cast<float>(ZVOP_Matrix_Size(h->delta, 3)) * h->param.feat_stride,
                           1.0f, 1.0f};
    ZVOP_Matrix_Write(h->im_info);
    for (int32_t b = 0; b < batch; ++b) {
        const int32_t at[4] = {b, 0, 0, 0};
        std::memcpy(ZVOP_Matrix_Ptr2(h->im_info, at), info, sizeof info);
    }
    const int32_t post = h->param.post_nms_topn;
    if (!s->output_blob[0]) {
        const int32_t sizes[4] = {post, kRoiFloats, 1, 1};
        if (makeMatrix(&s->output_blob[0], 4, sizes, h) != 0) {
            NNX_LOGE_FN(fn, "create Proposal matrix failed!!!\n");
            return ZVOP_NNX_EFAIL;
        }
        host += oputil::matrixBytes(s->output_blob[0]);
    }
    h->rois = s->output_blob[0];
    // The operator writes up to post_nms_topn rows and the run copies output 0 whole from here.
    const uint64_t out_bytes = oputil::matrixBytes(h->rois);
    const uint64_t need = (out_bytes + kRoiFloats * 4 - 1) / (kRoiFloats * 4);
    const int64_t rows = std::max<int64_t>(post, static_cast<int64_t>(need));
    if (rows > INT32_MAX) return ZVOP_NNX_EFAIL;
    if (!h->work) {
        const int32_t sizes[2] = {static_cast<int32_t>(rows), kRoiFloats};
        if (makeMatrix(&h->work, 2, sizes, h) != 0) {
            NNX_LOGE_FN(fn, "create Proposal matrix failed!!!\n");
            return ZVOP_NNX_EFAIL;
        }
        host += oputil::matrixBytes(h->work);
    }
    if (s->output_num > 1 && !s->output_blob[1]) {
        const int32_t sizes[4] = {static_cast<int32_t>(rows), 1, 1, 1};
        if (makeMatrix(&s->output_blob[1], 4, sizes, h) != 0) {
            NNX_LOGE_FN(fn, "create Proposal matrix failed!!!\n");
            return ZVOP_NNX_EFAIL;
        }
        host += oputil::matrixBytes(s->output_blob[1]);
    }
    if (s->output_num > 1) h->second = s->output_blob[1];
    h->param.bottom_item_h = ZVOP_Matrix_Size(h->score, 2);
    h->param.bottom_item_w = ZVOP_Matrix_Size(h->score, 3);
    if (ZVIVS_ALG_Proposal_Create(s->alg_utils, &h->op, &h->param) != 0) {
        NNX_LOGE_FN(fn, "ALG_Proposal_Create failed!\n");
        return ZVOP_NNX_EFAIL;
    }
    const int mem = ZVIVS_ALG_Proposal_GetMemSize(h->op);
    if (mem > 0) host += static_cast<uint64_t>(mem);
    oputil::storeMemory(s, host, oputil::devBytes(s));
    return 0;
}

int32_t ProposalNode_Process(RegisterNodeShare* s) {
    const char* fn = "ProposalNode_Process";
    ProposalHandle* h = static_cast<ProposalHandle*>(s->handle);
    if (!h || !h->op || !h->rois || !h->work) return ZVOP_NNX_EFAIL;
    if (s->print_params) {
        ProposalNode_dump_params(s);
        std::printf("bottom_item_w\t:%d\n", h->param.bottom_item_w);
        std::printf("bottom_item_h\t:%d\n", h->param.bottom_item_h);
    }
    int ret = ZVIVS_ALG_Proposal_Process(s->alg_utils, h->op, h->score, h->delta, h->im_info,
                                         h->work, h->second);
    if (ret < 0) {
        NNX_LOGE_FN(fn, "ALG_Utils_Proposal failed %d!!!!\n", ret);
        return ZVOP_NNX_EFAIL;
    }
    int32_t start = 0, n = 0;
    ret = ZVOP_Matrix_GetActiveRange(h->work, 0, &start, &n);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "Matrix_GetActiveRange :%p failed %d!!!!\n", static_cast<void*>(h->work),
                    ret);
        return ZVOP_NNX_EFAIL;
    }
    ZVOP_Matrix_Read(h->work);
    ZVOP_Matrix_Write(h->rois);
    const uint64_t bytes = std::min(oputil::matrixBytes(h->rois), oputil::matrixBytes(h->work));
    std::memcpy(ZVOP_Matrix_Ptr2(h->rois, nullptr), ZVOP_Matrix_Ptr2(h->work, nullptr), bytes);
    ret = nodeutil::setBatch(h->rois, n);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "Matrix_SetActiveRange :%p failed %d!!!!\n", static_cast<void*>(h->rois),
                    ret);
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t ProposalNode_Destroy(RegisterNodeShare* s) {
    const char* fn = "ProposalNode_Destroy";
    ProposalHandle* h = static_cast<ProposalHandle*>(s->handle);
    if (!h) return 0;
    if (nodeutil::destroyAll(h->created, fn) != 0) return ZVOP_NNX_EFAIL;
    if (h->op) ZVIVS_ALG_Proposal_Destroy(h->op);
    delete h;
    s->handle = nullptr;
    return 0;
}

}  // namespace

int32_t proposal_filler(RegisterNodeShare* share, RegisterNodeParam* param) {
    std::memset(share, 0, sizeof *share);
    std::memset(param, 0, sizeof *param);
    std::strncpy(param->name, "Proposal", sizeof param->name - 1);
    param->node_parse = ProposalNode_NodeParse;
    param->dump_params = ProposalNode_dump_params;
    param->create = ProposalNode_Create;
    param->destroy = ProposalNode_Destroy;
    param->process = ProposalNode_Process;
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_REGISTER_OP_ROW(NodeTypeProposal, proposal_filler)
