// The TopN op: per batch element the best-scoring entries of the input features, in one or more
// splits with optional per-split thresholds, as 64-byte records {batch, split, entry, score}.
#define KV_SOURCE_NAME "src/node/TopNNode"

#include <cstdint>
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

constexpr int32_t MAX_SPLIT_NUM = 100;
constexpr int32_t TOPN_MAX_INPUT_NUM = 10;
constexpr int32_t kTopNRecordBytes = 64;

struct TopNHandle {
    std::vector<int32_t> m_split_num;
    std::vector<int32_t> m_top_num;
    std::vector<float> m_threshold;
    std::vector<zvop_matrix_t> m_created;
    uint32_t top_array[MAX_SPLIT_NUM];
    uint32_t split_array[MAX_SPLIT_NUM];
    float thresh_array[MAX_SPLIT_NUM];
    zvop_matrix_t result = nullptr;
    uint8_t* out_ptr[MAX_SPLIT_NUM];
};

template <class T, class V>
void appendValues(const NodeParamValue& v, std::vector<T>& out) {
    const V* p = reinterpret_cast<const V*>(v.value.ptr);
    for (uint32_t i = 0; p && i < v.num; ++i) out.push_back(static_cast<T>(p[i]));
}

int32_t TopNNode_NodeParse(RegisterNodeShare* s) {
    const char* fn = "TopNNode_NodeParse";
    TopNHandle* h = new (std::nothrow) TopNHandle;
    if (!h) return ZVOP_NNX_EFAIL;
    NodeParamValue v{};
    // Integers only: a single number or floats would be read as something else.
    if (s->get_param(s->param_ctx, "/top_num", &v) != 0 || v.type != ZVOP_ValueArrayInt ||
        !v.value.s32_array) {
        NNX_LOGE_FN(fn, "get_param_value /top_num failed!!!!!!  value.value.array:%p\n",
                    v.value.ptr);
        delete h;
        return ZVOP_NNX_EFAIL;
    }
    appendValues<int32_t, int32_t>(v, h->m_top_num);
    v = NodeParamValue{};
    if (s->get_param(s->param_ctx, "/split_num", &v) == 0 && v.type == ZVOP_ValueArrayInt)
        appendValues<int32_t, int32_t>(v, h->m_split_num);
    v = NodeParamValue{};
    if (s->get_param(s->param_ctx, "/threshold", &v) == 0) {
        if (v.type == ZVOP_ValueArrayFloat)
            appendValues<float, float>(v, h->m_threshold);
        else if (v.type == ZVOP_ValueArrayInt)
            appendValues<float, int32_t>(v, h->m_threshold);
    }
    s->handle = h;
    return 0;
}

int32_t TopNNode_Create(RegisterNodeShare* s) {
    const char* fn = "TopNNode_Create";
    TopNHandle* h = static_cast<TopNHandle*>(s->handle);
    if (!h) return ZVOP_NNX_EFAIL;
    oputil::storeMemory(s, 0, 0);
    // Matrices of an earlier failed attempt are kept for the destroy; a new attempt starts over.
    if (nodeutil::destroyAll(h->m_created, fn) != 0) return ZVOP_NNX_EFAIL;
    h->result = nullptr;
    std::memset(h->top_array, 0, sizeof h->top_array);
    std::memset(h->split_array, 0, sizeof h->split_array);
    std::memset(h->thresh_array, 0, sizeof h->thresh_array);
    std::memset(h->out_ptr, 0, sizeof h->out_ptr);
    const size_t n = h->m_top_num.size();
    if (n == 0) {
        NNX_LOGE_FN(fn, "m_top_num.size():%lu <=0\n", static_cast<unsigned long>(n));
        return ZVOP_NNX_EFAIL;
    }
    if (!h->m_threshold.empty() && h->m_threshold.size() != n) {
        NNX_LOGE_FN(fn, "m_top_num.size():%lu != m_threshold.size():%lu\n",
                    static_cast<unsigned long>(n),
                    static_cast<unsigned long>(h->m_threshold.size()));
        return ZVOP_NNX_EFAIL;
    }
    if (h->m_split_num.empty()) {
        NNX_LOGI_FN(fn,
                    "m_top_num.size():%lu  m_split_num.size() is 0, now expand to "
                    "m_top_num.size():%lu\n",
                    static_cast<unsigned long>(n), static_cast<unsigned long>(n));
        h->m_split_num.assign(n, 1);
    } else if (h->m_split_num.size() != n) {
        NNX_LOGE_FN(fn, "m_top_num.size():%lu != m_split_num.size():%lu\n",
                    static_cast<unsigned long>(n),
                    static_cast<unsigned long>(h->m_split_num.size()));
        return ZVOP_NNX_EFAIL;
    }
    if (!(s->output_num == 1 || static_cast<uint32_t>(s->output_num) == h->m_split_num.size())) {
        NNX_LOGE_FN(fn, "%s\n",
                    "(p_shared->output_num == 1) || ((zvop_uint32_t)p_shared->output_num == "
                    "algHandle->m_split_num.size())");
        return ZVOP_NNX_EFAIL;
    }
    if (n > static_cast<size_t>(MAX_SPLIT_NUM)) {
        NNX_LOGE_FN(fn, "m_top_num.size():%lu  > MAX_SPLIT_NUM:%d\n", static_cast<unsigned long>(n),
                    MAX_SPLIT_NUM);
        return ZVOP_NNX_EFAIL;
    }
    // Negative counts would size the matrices below zero and index the records backwards.
    int64_t sum = 0, max_top = 0;
    for (size_t i = 0; i < n; ++i) {
        if (h->m_top_num[i] < 0 || h->m_split_num[i] < 0) {
            NNX_LOGE_FN(fn, "top_num[%lu]:%d or split_num:%d < 0\n", static_cast<unsigned long>(i),
                        h->m_top_num[i], h->m_split_num[i]);
            return ZVOP_NNX_EFAIL;
        }
        sum += h->m_top_num[i];
        if (h->m_top_num[i] > max_top) max_top = h->m_top_num[i];
    }
    const int64_t batch = s->batch;
    const int64_t splits = static_cast<int64_t>(n);
    if (batch < 1 || sum * batch > INT32_MAX || batch * splits > INT32_MAX ||
        (max_top + 2) * 8 > INT32_MAX) {
        NNX_LOGE_FN(fn, "batch:%d with %lld top entries cannot be held\n", s->batch,
                    static_cast<long long>(sum));
        return ZVOP_NNX_EFAIL;
    }
    uint64_t host = 0;
    for (int32_t k = 0; k < s->output_num; ++k) {
        const int64_t rows = s->output_num == 1 ? sum * batch : h->m_top_num[k] * batch;
        const int32_t sizes[2] = {static_cast<int32_t>(rows > 0 ? rows : 1), kTopNRecordBytes};
        zvop_matrix_t m = nullptr;
        if (ZVOP_Matrix_Create2(&m, 2, sizes, nullptr, ZVOP_MATRIX_8U, nullptr, nullptr, 0) != 0 ||
            !m) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        h->m_created.push_back(m);
        h->out_ptr[k] = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
        s->output_blob[k] = m;
        host += static_cast<uint64_t>(sizes[0]) * kTopNRecordBytes;
    }
    const int32_t rrows = static_cast<int32_t>(batch * splits);
    const int32_t rcols = static_cast<int32_t>((max_top + 2) * 8);
    zvop_matrix_t result = nullptr;
    if (ZVOP_Matrix_Create(&result, rrows, rcols, 0, ZVOP_MATRIX_8U, nullptr, nullptr, 0) != 0 ||
        !result) {
        NNX_LOGE_FN(fn, "Matrix_Create failed\n");
        return ZVOP_NNX_EFAIL;
    }
    host += static_cast<uint64_t>(rrows) * static_cast<uint64_t>(rcols);
    oputil::storeMemory(s, host, 0);
    h->result = result;
    h->m_created.push_back(result);
    s->created = 1;
    return 0;
}

int32_t TopNNode_Process(RegisterNodeShare* s) {
    const char* fn = "TopNNode_Process";
    TopNHandle* h = static_cast<TopNHandle*>(s->handle);
    if (!h || !h->result) return ZVOP_NNX_EFAIL;
    if (s->input_num == 0) {
        NNX_LOGE_FN(fn, "get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    int32_t batch = -1;
    for (int32_t i = 0; i < s->input_num; ++i) {
        int32_t start = 0, len = 0;
        if (!s->input_blob[i] ||
            ZVOP_Matrix_GetActiveRange(s->input_blob[i], 0, &start, &len) != 0) {
            NNX_LOGE_FN("get_bottom_batch", "%s\n", "s32Ret == 0");
            NNX_LOGE_FN(fn, "get_bottom_ndim Failed.\n");
            return ZVOP_NNX_EFAIL;
        }
        if (i > 0 && len != batch) {
            NNX_LOGE_FN("get_bottom_batch",
                        "verify the ndim failed(preN:%d, current bottom(%d):%d!!! please make sure "
                        "bottom 's ndim is equal\n",
                        batch, i, len);
            NNX_LOGE_FN(fn, "get_bottom_ndim Failed.\n");
            return ZVOP_NNX_EFAIL;
        }
        batch = len;
    }
    if (s->input_num > TOPN_MAX_INPUT_NUM) {
        NNX_LOGE_FN(fn, "input num:%d is > TOPN_MAX_INPUT_NUM:%d\n", s->input_num,
                    TOPN_MAX_INPUT_NUM);
        return ZVOP_NNX_EFAIL;
    }
    // The result matrix and the outputs were sized for the net's batch.
    if (batch > s->batch) {
        NNX_LOGE_FN(fn, "batch:%d > created batch:%d\n", batch, s->batch);
        return ZVOP_NNX_EFAIL;
    }
    const size_t splits = h->m_split_num.size();
    for (size_t i = 0; i < splits; ++i) {
        h->split_array[i] = static_cast<uint32_t>(h->m_split_num[i]);
        h->top_array[i] = static_cast<uint32_t>(h->m_top_num[i]);
        if (!h->m_threshold.empty()) h->thresh_array[i] = h->m_threshold[i];
    }
    const int ret = ZVIVS_ALG_Utils_TopN_process(
        s->alg_utils, s->input_blob, static_cast<uint32_t>(s->input_num),
        static_cast<uint32_t>(splits), h->split_array, h->top_array,
        h->m_threshold.empty() ? nullptr : h->thresh_array, h->result);
    if (ret < 0) {
        NNX_LOGE_FN(fn, "ALG_Utils_TopN_process failed!!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    ZVOP_Matrix_Read(h->result);
    int32_t written[MAX_SPLIT_NUM] = {};
    for (int32_t b = 0; b < batch; ++b) {
        for (size_t sp = 0; sp < splits; ++sp) {
            int32_t count = 0;
            const float* scores = nullptr;
            const int32_t* index = nullptr;
            if (ZVIVS_ALG_Utils_TopN_result(h->result, b, static_cast<int32_t>(sp), &count, &scores,
                                            &index) < 0) {
                NNX_LOGE_FN(fn, "ALG_Utils_TopN_result failed.\n");
                return ZVOP_NNX_EFAIL;
            }
            const int32_t k = s->output_num == 1 ? 0 : static_cast<int32_t>(sp);
            const int32_t rows = ZVOP_Matrix_Size(s->output_blob[k], 0);
            // The operator never gives more than the split's number; a count past the
            // output's rows is cut rather than written past it.
            if (count > h->m_top_num[sp]) count = h->m_top_num[sp];
            for (int32_t i = 0; i < count && written[k] < rows; ++i) {
                uint8_t* rec = h->out_ptr[k] + static_cast<size_t>(written[k]) * kTopNRecordBytes;
                const int32_t words[3] = {b, static_cast<int32_t>(sp), index[i]};
                std::memcpy(rec, words, sizeof words);
                std::memcpy(rec + 12, &scores[i], 4);
                ++written[k];
            }
        }
    }
    for (int32_t k = 0; k < s->output_num; ++k) {
        ZVOP_Matrix_Write(s->output_blob[k]);
        if (nodeutil::setBatch(s->output_blob[k], written[k]) != 0) {
            NNX_LOGE_FN("update_result", "%s\n", "s32Ret == 0");
            return 0;
        }
    }
    return 0;
}

int32_t TopNNode_Destroy(RegisterNodeShare* s) {
    const char* fn = "TopNNode_Destroy";
    TopNHandle* h = static_cast<TopNHandle*>(s->handle);
    if (!h) return 0;
    if (nodeutil::destroyAll(h->m_created, fn) != 0) return ZVOP_NNX_EFAIL;
    delete h;
    s->handle = nullptr;
    return 0;
}

}  // namespace

int32_t topn_filler(RegisterNodeShare* share, RegisterNodeParam* param) {
    std::memset(share, 0, sizeof *share);
    std::memset(param, 0, sizeof *param);
    std::strncpy(param->name, "TopN", sizeof param->name - 1);
    param->node_parse = TopNNode_NodeParse;
    param->create = TopNNode_Create;
    param->destroy = TopNNode_Destroy;
    param->process = TopNNode_Process;
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_REGISTER_OP_ROW(NodeTypeTopN, topn_filler)
