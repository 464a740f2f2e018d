// The Algutils op: small operators chosen per node by "/alg_type". Built here: softmax along an
// axis, tile (the input repeated along dimension 0) and the weighted sum of several inputs.
#define KV_SOURCE_NAME "src/node/AlgutilsNode"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/src/node/AlgutilsOp.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/RegisterOpUtil.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace ZVOP {
namespace NNX {

namespace algutils {

// Adds to one of the two totals and never resets them, so the caller starts both at 0. The whole
// matrix goes to dev if it has a hardware pointer, else to host.
void countMatrix(zvop_matrix_t m, uint64_t* host, uint64_t* dev) {
    if (ZVOP_Matrix_Has_Ptr_HW(m))
        *dev += oputil::matrixBytes(m);
    else
        *host += oputil::matrixBytes(m);
}

// Returns the active length along dimension 0 that all inputs share. Lengths 8, 8 give 8; lengths
// 8, 6 fail, and so does a null input. With no inputs the result is -1, which the process
// functions treat as a failure.
int32_t get_bottom_batch(RegisterNodeShare* s) {
    const char* fn = "get_bottom_batch";
    int32_t first = -1;
    for (int32_t i = 0; i < s->input_num; ++i) {
        int32_t start = 0, len = 0;
        if (!s->input_blob[i] ||
            ZVOP_Matrix_GetActiveRange(s->input_blob[i], 0, &start, &len) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        if (i == 0) {
            first = len;
        } else if (len != first) {
            NNX_LOGE_FN(fn,
                        "verify the ndim failed(preN:%d, current bottom(%d):%d!!! please make sure "
                        "bottom 's ndim is equal\n",
                        first, i, len);
            return ZVOP_NNX_EFAIL;
        }
    }
    return first;
}

// The element type is whatever the type argument says, whatever the function's name suggests. On
// failure *out is null.
int32_t makeFloat(Handle* h, int32_t n, const int32_t* sizes, uint32_t type, zvop_matrix_t* out) {
    *out = nullptr;
    if (ZVOP_Matrix_Create2(out, n, sizes, nullptr, type, nullptr, nullptr, 0) != 0 || !*out) {
        *out = nullptr;
        return ZVOP_NNX_EFAIL;
    }
    // The handle's created list takes over the matrix: it is destroyed by the next
    // AlgutilsNode_Create or by AlgutilsNode_Destroy, so the caller must not destroy it as well.
    h->created.push_back(*out);
    return 0;
}

// The block comes from the node's memory handle and has to go back through freeBlock with the same
// handle. A failure is logged and returned as null, so the caller must test the result.
void* allocBlock(RegisterNodeShare* s, size_t bytes, const char* fn, const char* name) {
    void* p = ZVIVS_SDK_Utils_Mem_CallocCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(s->memory_handle),
                                            bytes);
    if (!p) NNX_LOGE_FN(fn, "Alloc mem for %s failed\n", name);
    return p;
}

// A null block counts as freed, so kinds that stopped halfway through their allocations need no
// special case. The pointer is cleared only after a successful free, and a refused block can
// therefore be tried again.
bool freeBlock(RegisterNodeShare* s, void** block) {
    if (!*block) return true;
    if (ZVIVS_SDK_Utils_Mem_FreeCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(s->memory_handle),
                                    *block) != 0)
        return false;
    *block = nullptr;
    return true;
}

}  // namespace algutils

namespace {

// The two constants belong together: 256 bytes at 4 bytes per float make 64 weights. Changing one
// means changing the other.
constexpr int32_t kMaxWeights = 64;  // the weight block holds 256 bytes
constexpr int32_t kWeightBlockBytes = 256;

using algutils::countMatrix;
using algutils::get_bottom_batch;
using algutils::Handle;
using algutils::Kind;
using AlgutilsHandle = algutils::Handle;

// On failure *out keeps its old value, so callers that go on to use it have to initialise it
// first.
int32_t readInt(RegisterNodeShare* s, const char* key, int32_t* out) {
    zvop_nnx_value_t v{};
    if (!oputil::readAs(s, key, ZVOP_ValueInt, &v)) {
        NNX_LOGE_FN("AlgutilsNode_NodeParse", "get_param_value %s failed!!!!!!\n", key);
        return ZVOP_NNX_EFAIL;
    }
    *out = v.value.s32;
    return 0;
}

// Reads "/alg_type" and that kind's parameters into a new handle. s->handle is set only once every
// check has passed, so a failed parse leaves nothing for AlgutilsNode_Destroy to release.
int32_t AlgutilsNode_NodeParse(RegisterNodeShare* s) {
    const char* fn = "AlgutilsNode_NodeParse";
    oputil::storeMemory(s, 0, 0);
    AlgutilsHandle* h = new (std::nothrow) AlgutilsHandle;
    if (!h) return ZVOP_NNX_EFAIL;
    zvop_nnx_value_t v{};
    if (!oputil::readAs(s, "/alg_type", ZVOP_ValueString, &v) || !v.value.str) {
        delete h;
        return ZVOP_NNX_EFAIL;
    }
    h->NodeType = v.value.str;
    NNX_LOGI_FN(fn, "algHandle->NodeType=%s\n", h->NodeType.c_str());
    int32_t ret = 0;
    if (h->NodeType == "softmax") {
        h->kind = Kind::Softmax;
        ret = readInt(s, "/axis", &h->axis);
    } else if (h->NodeType == "tile") {
        h->kind = Kind::Tile;
        // Any axis and tile count is accepted at this point; TILE_Create later insists on axis 0
        // and at least one tile.
        ret = readInt(s, "/axis", &h->axis);
        if (ret == 0) ret = readInt(s, "/tiles", &h->tiles);
    } else if (h->NodeType == "weights_sum") {
        h->kind = Kind::WeightsSum;
        // Only a float array is weights: an array of integers (or an empty one) is refused.
        if (!oputil::readAs(s, "/weights", ZVOP_ValueArrayFloat, &v) || !v.value.f32_array ||
            v.num == 0) {
            NNX_LOGE_FN(fn, "get_param_value /weights failed!!!!!!\n");
            ret = ZVOP_NNX_EFAIL;
        } else {
            // The weights are copied, so the handle does not depend on how long the parameter's
            // array lives.
            h->weights.assign(v.value.f32_array, v.value.f32_array + v.num);
            // Surplus weights are allowed: 3 inputs with 5 weights use the first 3, while 3 inputs
            // with 2 weights are refused. WS_Create relies on this check when it indexes both the
            // list and the fixed block.
            if (s->input_num > kMaxWeights ||
                static_cast<size_t>(s->input_num) > h->weights.size()) {
                // The weight block holds 64 and the operator reads one per input.
                NNX_LOGE_FN(fn, "weights_sum has %d inputs for %lu weights (at most %d)\n",
                            s->input_num, static_cast<unsigned long>(h->weights.size()),
                            kMaxWeights);
                ret = ZVOP_NNX_EFAIL;
            }
        }
    } else if (h->NodeType == "proposal_map_level") {
        h->kind = Kind::MapLevel;
        NNX_LOGI_FN(fn, "parse proposal_map_level\n");
        // Starting from zeros keeps the conversions below defined when a read fails and the
        // remaining ones are skipped.
        int32_t k[4] = {};
        ret = readInt(s, "/kmin", &k[0]);
        if (ret == 0) ret = readInt(s, "/kmax", &k[1]);
        if (ret == 0) ret = readInt(s, "/s0", &k[2]);
        if (ret == 0) ret = readInt(s, "/topN", &k[3]);
        h->kmin = static_cast<float>(k[0]);
        h->kmax = static_cast<float>(k[1]);
        h->s0 = static_cast<float>(k[2]);
        h->topN = static_cast<float>(k[3]);
        // The range test waits for ret == 0, so a missing parameter is not reported a second time
        // as a bad value.
        if (ret == 0 && (k[3] < 1 || k[2] < 1)) {
            NNX_LOGE_FN(fn, "proposal_map_level needs topN and s0 of at least 1\n");
            ret = ZVOP_NNX_EFAIL;
        }
    } else if (h->NodeType == "proposal_box_topN") {
        h->kind = Kind::BoxTopN;
        int32_t t = 0;
        // t stays 0 if the read fails; ret then already carries the error and the range message is
        // not printed.
        ret = readInt(s, "/topN", &t);
        h->topN = static_cast<float>(t);
        if (ret == 0 && t < 1) {
            NNX_LOGE_FN(fn, "proposal_box_topN needs topN of at least 1\n");
            ret = ZVOP_NNX_EFAIL;
        }
    } else if (h->NodeType == "roialign_feature_concat_with_level") {
        h->kind = Kind::FeatureConcat;
        NNX_LOGI_FN(fn, "parse roialign_feature_concat_with_level\n");
    } else if (h->NodeType == "matmul_with_yoloseg") {
        h->kind = Kind::YoloSeg;
        // The parameter is optional: if it is absent the label list stays empty and the parse
        // succeeds. If it is present with another type the parse fails. Calling get_param directly
        // keeps these two cases apart, which the single bool of readAs would not.
        if (s->get_param(s->param_ctx, "/class_label", &v) != 0) {
            NNX_LOGI_FN(fn, "get_param_value /class_label failed!!!!!!\n");
        } else if (v.type != ZVOP_ValueArrayInt) {
            NNX_LOGE_FN(fn, "get_param_value /class_label type failed!!!!!!, type is %d\n", v.type);
            ret = ZVOP_NNX_EFAIL;
        } else {
            for (uint32_t i = 0; i < v.num; ++i) {
                h->labels.push_back(v.value.s32_array[i]);
                NNX_LOGI_FN(fn, "labels[%d]:%d\n", static_cast<int>(i), v.value.s32_array[i]);
            }
        }
    } else {
        // A kind that no create serves would keep the net's creation waiting on the node.
        NNX_LOGE_FN(fn, "alg_type:%s is not supported\n", h->NodeType.c_str());
        ret = ZVOP_NNX_EFAIL;
    }
    // Boxes and scores come in pairs, so 2 or 4 inputs can be valid but 3 cannot. The upper limit
    // counts inputs, hence twice kMaxPairs.
    if (ret == 0 && (h->kind == Kind::MapLevel || h->kind == Kind::BoxTopN) &&
        (s->input_num > 2 * algutils::kMaxPairs || s->input_num % 2 != 0)) {
        NNX_LOGE_FN(fn, "%s takes up to %d pairs of boxes and scores, not %d inputs\n",
                    h->NodeType.c_str(), algutils::kMaxPairs, s->input_num);
        ret = ZVOP_NNX_EFAIL;
    }
    // One input is the index list and the rest are features, which is why the limit is kMaxPairs +
    // 1 and a single input is too few.
    if (ret == 0 && h->kind == Kind::FeatureConcat &&
        (s->input_num < 2 || s->input_num > algutils::kMaxPairs + 1)) {
        NNX_LOGE_FN(fn, "%s takes 1 to %d feature inputs and the index list, not %d inputs\n",
                    h->NodeType.c_str(), algutils::kMaxPairs, s->input_num);
        ret = ZVOP_NNX_EFAIL;
    }
    // Every failure after the kind was chosen ends here, so the handle is deleted in one place. A
    // new kind should set ret instead of returning early.
    if (ret != 0) {
        delete h;
        return ZVOP_NNX_EFAIL;
    }
    // From here on the handle belongs to the shared record, and AlgutilsNode_Destroy deletes it.
    s->handle = h;
    return 0;
}

int32_t SOFTMAX_Create(RegisterNodeShare* s, AlgutilsHandle* h, uint64_t* host, uint64_t* dev) {
    const char* fn = "SOFTMAX_Create";
    if (s->output_num != 1) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->output_num == 1");
        return ZVOP_NNX_EFAIL;
    }
    if (s->input_num != 1) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->input_num == 1");
        return ZVOP_NNX_EFAIL;
    }
    // An output that is already in the slot is used as it is and adds nothing to the memory
    // totals. Otherwise the new one copies the input's sizes, steps and type.
    if (!s->output_blob[0]) {
        zvop_matrix_t in = s->input_blob[0];
        zvop_matrix_t out = nullptr;
        if (ZVOP_Matrix_Create2(&out, ZVOP_Matrix_Ndims(in), ZVOP_Matrix_Sizes(in),
                                ZVOP_Matrix_Steps(in), static_cast<uint32_t>(ZVOP_Matrix_Type(in)),
                                nullptr, nullptr, 0) != 0 ||
            !out) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        h->created.push_back(out);
        h->softmax_out = out;
        countMatrix(out, host, dev);
        s->output_blob[0] = out;
    }
    return 0;
}

int32_t SOFTMAX_Process(RegisterNodeShare* s, AlgutilsHandle* h) {
    const char* fn = "SOFTMAX_Process";
    (void)h;
    // The length itself is not used. The call serves as a check that the input exists and its
    // active range can be read.
    if (get_bottom_batch(s) < 0) {
        NNX_LOGE_FN(fn, "get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    if (s->input_num != 1) {
        NNX_LOGE_FN(fn,
                    "get_bottom num failed!softmax only has 1 bottom while this node get %d "
                    "bottom!\n",
                    s->input_num);
        return ZVOP_NNX_EFAIL;
    }
    // The output slot: the op's own matrix, or the one the workspace supplied.
    zvop_matrix_t out = s->output_blob[0];
    const int ret =
        ZVIVS_ALG_Utils_Approximate_SoftMax(s->alg_utils, s->input_blob, 1, &out, h->axis, 0);
    if (ret < 0) {
        NNX_LOGE_FN(fn, "ALG_Utils_Approximate_SoftMax failed %d!!!!!\n", ret);
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Works from the output back to the input: the output must exist, and the input is made with
// dimension 0 divided by the tile count, for the node before this one to fill.
int32_t TILE_Create(RegisterNodeShare* s, AlgutilsHandle* h, uint64_t* host, uint64_t* dev) {
    const char* fn = "TILE_Create";
    if (s->output_num != 1) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->output_num == 1");
        return ZVOP_NNX_EFAIL;
    }
    if (s->input_num != 1) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->input_num == 1");
        return ZVOP_NNX_EFAIL;
    }
    if (h->axis != 0) {
        NNX_LOGE_FN(fn, "%s\n", "(tile_Handle->axis == 0)");
        return ZVOP_NNX_EFAIL;
    }
    if (h->tiles < 1) {
        NNX_LOGE_FN(fn, "%s\n", "(tile_Handle->tiles > 0)");
        return ZVOP_NNX_EFAIL;
    }
    // A supplied input needs no matrix. The parameter checks above still apply to it, while the
    // size match is left to TILE_Process.
    if (s->input_blob[0]) return 0;
    zvop_matrix_t out = s->output_blob[0];
    if (!ZVOP_Matrix_Is_Valid(out)) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(outMat)");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t n = ZVOP_Matrix_Ndims(out);
    // sizes has room for five dimensions, so this test must stay ahead of the memcpy.
    if (n < 1 || n > 5) return ZVOP_NNX_EFAIL;
    int32_t sizes[5] = {};
    std::memcpy(sizes, ZVOP_Matrix_Sizes(out), static_cast<size_t>(n) * sizeof(int32_t));
    // An output of {12, 3} with 4 tiles gives an input of {3, 3}; 5 tiles are refused because 12 %
    // 5 is 2. The second test catches a size of 0, which passes the remainder test.
    if (sizes[h->axis] % h->tiles != 0 || sizes[h->axis] / h->tiles < 1) {
        NNX_LOGE_FN(fn, "output size %d is no multiple of tiles %d\n", sizes[h->axis], h->tiles);
        return ZVOP_NNX_EFAIL;
    }
    sizes[h->axis] /= h->tiles;
    zvop_matrix_t in = nullptr;
    if (ZVOP_Matrix_Create2(&in, n, sizes, nullptr, static_cast<uint32_t>(ZVOP_Matrix_Type(out)),
                            nullptr, nullptr, 0) != 0 ||
        !in) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    // Recorded before the memory handle is attached, so the matrix is still released later if that
    // step fails.
    h->created.push_back(in);
    if (s->memory_handle && ZVOP_Matrix_AddMemHandle(in, s->memory_handle) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    countMatrix(in, host, dev);
    h->tile_in = in;
    s->input_blob[0] = in;
    return 0;
}

int32_t TILE_Process(RegisterNodeShare* s, AlgutilsHandle* h) {
    const char* fn = "TILE_Process";
    zvop_matrix_t in = s->input_blob[0], out = s->output_blob[0];
    if (!ZVOP_Matrix_Is_Valid(in)) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(inputMat)");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(out)) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(outMat)");
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP_Matrix_Type(in) != ZVOP_Matrix_Type(out)) {
        NNX_LOGE_FN(fn, "%s\n", "type_in == type_out");
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP_Matrix_Ndims(in) != ZVOP_Matrix_Ndims(out)) {
        NNX_LOGE_FN(fn, "%s\n", "ndims_in == ndims_out");
        return ZVOP_NNX_EFAIL;
    }
    // Since g times tiles equals the output's bytes, the copies below fill the output exactly and
    // cannot run past it. The test for 0 is needed because 0 == 0 would pass the comparison.
    const uint64_t g = oputil::matrixBytes(in);
    if (g * static_cast<uint64_t>(h->tiles) != oputil::matrixBytes(out) || g == 0) {
        NNX_LOGE_FN(fn, "%s\n",
                    "sizes_in[0] * steps_in[0] * tile_Handle->tiles == sizes_out[0] * "
                    "steps_out[0]");
        return ZVOP_NNX_EFAIL;
    }
    ZVOP_Matrix_Read(in);
    ZVOP_Matrix_ReadWrite(out);
    uint8_t* src = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(in, nullptr));
    uint8_t* dst = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(out, nullptr));
    if (!src || !dst) {
        NNX_LOGE_FN(fn, "%s\n", "ret == OSA_SOK");
        return ZVOP_NNX_EFAIL;
    }
    // One block from the input, then the filled part doubled until every tile is there.
    std::memcpy(dst, src, g);
    // l counts the tiles already in place. With tiles = 5 it goes 1, 2, 4, 5, the last step
    // copying a single tile because min(4, 1) is 1. As k never exceeds l, source and target do not
    // overlap, which memcpy requires. With one tile the loop does not run.
    for (int64_t l = 1; l < h->tiles;) {
        const int64_t k = std::min<int64_t>(l, h->tiles - l);
        std::memcpy(dst + l * g, dst, static_cast<size_t>(k * g));
        l += k;
    }
    return 0;
}

int32_t WS_Create(RegisterNodeShare* s, AlgutilsHandle* h, uint64_t* host, uint64_t* dev) {
    const char* fn = "WS_Create";
    if (s->output_num != 1) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->output_num == 1");
        return ZVOP_NNX_EFAIL;
    }
    if (s->input_num <= 0) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->input_num > 0");
        return ZVOP_NNX_EFAIL;
    }
    for (int32_t i = 0; i < s->input_num; ++i) {
        if (!s->input_blob[i]) {
            NNX_LOGE_FN(fn, "input_blob[%d] is NULL\n", i);
            return ZVOP_NNX_EFAIL;
        }
    }
    // The block outlives a repeated create, which destroys just the matrices, so it is allocated
    // once and then refilled.
    if (!h->m_algutils_weights) {
        h->m_algutils_weights = static_cast<float*>(ZVIVS_SDK_Utils_Mem_CallocCpu(
            static_cast<ZVIVS_SDK_Utils_MemHndl>(s->memory_handle), kWeightBlockBytes));
        if (!h->m_algutils_weights) {
            NNX_LOGE_FN(fn, "Alloc mem for m_algutils_weights failed\n");
            return ZVOP_NNX_EFAIL;
        }
    }
    // One weight per input is copied; the parse has made sure that input_num exceeds neither the
    // list nor the block.
    for (int32_t i = 0; i < s->input_num; ++i) {
        h->m_algutils_weights[i] = h->weights[static_cast<size_t>(i)];
        NNX_LOGI_FN(fn, "weights_sum  m_algutils_weights[%d]:%f\n", i, h->m_algutils_weights[i]);
    }
    *host += kWeightBlockBytes;
    // With a supplied output no matrix is made, but the weight block has already been counted in
    // either case.
    if (s->output_blob[0]) return 0;
    zvop_matrix_t in = s->input_blob[0];
    zvop_matrix_t out = nullptr;
    // The first input is the model for the output's sizes, steps and type.
    if (ZVOP_Matrix_Create2(&out, ZVOP_Matrix_Ndims(in), ZVOP_Matrix_Sizes(in),
                            ZVOP_Matrix_Steps(in), static_cast<uint32_t>(ZVOP_Matrix_Type(in)),
                            nullptr, nullptr, 0) != 0 ||
        !out) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    h->created.push_back(out);
    h->ws_out = out;
    countMatrix(out, host, dev);
    s->output_blob[0] = out;
    return 0;
}

int32_t WS_Process(RegisterNodeShare* s, AlgutilsHandle* h) {
    const char* fn = "WS_Process";
    const int32_t batch = get_bottom_batch(s);
    if (batch < 0) {
        NNX_LOGE_FN(fn, "get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    if (s->output_num != 1) return ZVOP_NNX_EFAIL;
    // Set on every run, so that the output follows the inputs' active length when the batch
    // changes between runs.
    if (nodeutil::setBatch(s->output_blob[0], batch) != 0)
        NNX_LOGE_FN("update_result", "%s\n", "s32Ret == 0");
    const int ret = ZVIVS_ALG_Utils_WeightedSum(
        s->alg_utils, s->input_blob, static_cast<uint32_t>(s->input_num), s->output_blob[0],
        h->m_algutils_weights, h->ws_option);
    if (ret < 0) {
        NNX_LOGE_FN(fn, "ALG_Utils_WeightedSum failed!!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// May be called several times for one node. Returning 0 with s->created at 0 means a blob is still
// awaited and the caller should come back; 0 with s->created at 1 means the node is ready. Any
// other result is an error.
int32_t AlgutilsNode_Create(RegisterNodeShare* s) {
    const char* fn = "AlgutilsNode_Create";
    AlgutilsHandle* h = static_cast<AlgutilsHandle*>(s->handle);
    if (!h) return ZVOP_NNX_EFAIL;
    oputil::storeMemory(s, 0, 0);
    // Matrices of an earlier call that did not finish are made again.
    if (nodeutil::destroyAll(h->created, fn) != 0) return ZVOP_NNX_EFAIL;
    // These fields point at matrices that were just destroyed, so they have to be cleared before a
    // kind's create function looks at them.
    h->softmax_out = h->tile_in = h->ws_out = nullptr;
    h->m_result_mat = h->yolo_seg_mat = h->dst_mat = h->max_rect_mat = h->tmp_yolo_seg_mat =
        nullptr;
    h->trans_feature_mask_mat.clear();
    ++h->calls;
    uint64_t host = 0, dev = 0;
    int32_t ret = 0;
    const char* done = "";
    // Tile waits for its outputs, because TILE_Create derives the input from the output. The other
    // kinds wait for their inputs.
    if (h->kind == Kind::Tile) {
        int32_t present = 0;
        for (int32_t k = 0; k < s->output_num; ++k) present += s->output_blob[k] ? 1 : 0;
        NNX_LOGI_FN(fn, "AlgutilsNode output_blob Not NULL number %d\n", present);
        if (present < s->output_num) {
            s->created = 0;
            NNX_LOGI_FN(fn, "create AlgutilsNode failed \n");
            return 0;
        }
        ret = TILE_Create(s, h, &host, &dev);
        done = "create tile sucess\n";
    } else {
        int32_t present = 0;
        for (int32_t i = 0; i < s->input_num; ++i) present += s->input_blob[i] ? 1 : 0;
        NNX_LOGI_FN(fn, "AlgutilsNode input_blob Not NULL number %d\n", present);
        if (present < s->input_num) {
            s->created = 0;
            NNX_LOGI_FN(fn, "create AlgutilsNode failed \n");
            return 0;
        }
        // Gives another node some calls to supply the output before WS_Create makes one. A waiting
        // call raises the counter twice: if it starts at 0 and the inputs are there at once, the
        // first call leaves 2, the second 4, and the third reaches 5 and goes on. Calls spent
        // waiting for inputs count once.
        if (h->kind == Kind::WeightsSum && !s->output_blob[0] && h->calls <= 3) {
            ++h->calls;
            s->created = 0;
            return 0;
        }
        switch (h->kind) {
            case Kind::WeightsSum:
                ret = WS_Create(s, h, &host, &dev);
                done = "create weights_sum sucess\n";
                break;
            case Kind::MapLevel:
                ret = algutils::MP_Create(s, h, &host, &dev);
                done = "create proposal_map_level sucess\n";
                break;
            case Kind::BoxTopN:
                ret = algutils::BT_Create(s, h, &host, &dev);
                done = "create proposal_box_topN sucess\n";
                break;
            case Kind::FeatureConcat:
                ret = algutils::FC_Create(s, h, &host, &dev);
                done = "create roialign_feature_concat_with_level sucess\n";
                break;
            case Kind::YoloSeg:
                ret = algutils::SEG_Create(s, h, &host, &dev);
                done = "create matmul_with_yoloseg success!\n";
                break;
            // Softmax is the kind that ends up here, as Tile was handled in the branch above. A
            // new kind without its own case would be created as a softmax.
            default:
                ret = SOFTMAX_Create(s, h, &host, &dev);
                done = "create softmax success!\n";
                break;
        }
    }
    // Stored before ret is tested, so the totals gathered so far are recorded on failure too. The
    // early returns for a missing blob leave the zeros stored at the start.
    oputil::storeMemory(s, host, dev);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    NNX_LOGI_FN(fn, "%s", done);
    s->created = 1;
    NNX_LOGI_FN(fn, " create  AlgutilsNode end and success \n");
    return 0;
}

int32_t AlgutilsNode_Process(RegisterNodeShare* s) {
    const char* fn = "AlgutilsNode_Process";
    AlgutilsHandle* h = static_cast<AlgutilsHandle*>(s->handle);
    if (!h) return ZVOP_NNX_EFAIL;
    // Starting with the error value makes a kind that has no case fail instead of passing as
    // processed.
    int32_t ret = ZVOP_NNX_EFAIL;
    switch (h->kind) {
        case Kind::Softmax:
            ret = SOFTMAX_Process(s, h);
            break;
        case Kind::Tile:
            ret = TILE_Process(s, h);
            break;
        case Kind::WeightsSum:
            ret = WS_Process(s, h);
            break;
        case Kind::MapLevel:
            ret = algutils::MP_Process(s, h);
            break;
        case Kind::BoxTopN:
            ret = algutils::BT_Process(s, h);
            break;
        case Kind::FeatureConcat:
            ret = algutils::FC_Process(s, h);
            break;
        case Kind::YoloSeg:
            ret = algutils::SEG_Process(s, h);
            break;
    }
    if (ret != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// A null handle succeeds, so a second call after a complete destroy does nothing.
int32_t AlgutilsNode_Destroy(RegisterNodeShare* s) {
    const char* fn = "AlgutilsNode_Destroy";
    AlgutilsHandle* h = static_cast<AlgutilsHandle*>(s->handle);
    if (!h) return 0;
    bool failed = false;
    // One refused matrix does not stop the others from being destroyed. The failure is remembered
    // and reported at the end, and the list is cleared regardless, so no matrix is tried twice.
    for (zvop_matrix_t m : h->created)
        if (ZVOP_Matrix_Destroy(m) != 0) failed = true;
    h->created.clear();
    // The kind's CPU blocks, in its order; the first the memory handle refuses ends the destroy.
    struct Block {
        // Holds the address of the handle's field, not the block's own address, so that freeBlock
        // can clear the field.
        void** block;
        const char* freed;
    };
    std::vector<Block> blocks;
    // The cast lets fields of different pointer types share one list.
    const auto add = [&blocks](auto** p, const char* freed) {
        blocks.push_back({reinterpret_cast<void**>(p), freed});
    };
    switch (h->kind) {
        case Kind::WeightsSum:
            add(&h->m_algutils_weights, "handle->m_algutils_weights");
            break;
        case Kind::MapLevel:
            add(&h->s_dst, "mp_Handle->s_dst");
            add(&h->b_dst, "mp_Handle->b_dst");
            add(&h->score, "mp_Handle->score");
            add(&h->box, "mp_Handle->box");
            add(&h->box_idx, "mp_Handle->box_idx");
            add(&h->in_temp, "mp_Handle->in_temp");
            add(&h->levels, "mp_Handle->levels");
            break;
        // Kinds reuse the same handle fields for different data, so the logged names differ from
        // the field names: box is the block that this kind reports as temp_fb.
        case Kind::BoxTopN:
            add(&h->box, "bt_Handle->temp_fb");
            add(&h->score, "bt_Handle->temp_fs");
            add(&h->in_temp, "bt_Handle->s_s");
            add(&h->s_dst, "bt_Handle->s_sort");
            break;
        case Kind::YoloSeg:
            add(&h->seg_rect_info, "seg_Handle->seg_rect_info");
            break;
        // Softmax, Tile and FeatureConcat have no CPU blocks to free in this list.
        default:
            break;
    }
    // A refused block returns with the handle still in place. Blocks freed before it are already
    // null and the matrix list is empty, so another destroy call resumes at the block that failed.
    for (const Block& b : blocks) {
        if (!algutils::freeBlock(s, b.block)) {
            NNX_LOGE_FN(fn, "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(hMem, %s)\n", b.freed);
            return ZVOP_NNX_EFAIL;
        }
    }
    // Reached once all blocks are gone. A matrix failure is reported after this point, so the node
    // counts as destroyed even though the call returns an error.
    delete h;
    s->handle = nullptr;
    if (failed) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t AlgutilsNode_Control(RegisterNodeShare* s) {
    const AlgutilsHandle* h = static_cast<const AlgutilsHandle*>(s->handle);
    if (!h) return ZVOP_NNX_EFAIL;
    // Matmul_with_yoloseg is the one kind that handles control calls. The others log a warning and
    // return 0, so the caller does not see a failure.
    if (h->kind == Kind::YoloSeg) return algutils::SEG_Control(s, const_cast<Handle*>(h));
    NNX_LOGW_FN("AlgutilsNode_Control", "algHandle type %s is not support control\n",
                h->NodeType.c_str());
    return 0;
}

// This op prints no parameters; returning 0 keeps a dump request from failing on it.
int32_t AlgutilsNode_DumpParams(RegisterNodeShare*) {
    return 0;
}

}  // namespace

// Clears both records completely before filling param, so it must run before anything is stored in
// share. The zeroed name field also guarantees the terminator that strncpy may leave out. The
// callbacks are then meant to run as node_parse, create until s->created is 1, process, and
// destroy.
int32_t algutils_filler(RegisterNodeShare* share, RegisterNodeParam* param) {
    std::memset(share, 0, sizeof *share);
    std::memset(param, 0, sizeof *param);
    std::strncpy(param->name, "Algutils", sizeof param->name - 1);
    param->node_parse = AlgutilsNode_NodeParse;
    param->dump_params = AlgutilsNode_DumpParams;
    param->create = AlgutilsNode_Create;
    param->destroy = AlgutilsNode_Destroy;
    param->process = AlgutilsNode_Process;
    param->control = AlgutilsNode_Control;
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_REGISTER_OP_ROW(NodeTypeAlgutils, algutils_filler)
