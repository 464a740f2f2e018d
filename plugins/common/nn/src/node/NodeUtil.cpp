/*
 * Helpers for the node classes, most of them working on blobs that the workspace knows by name. A
 * blob's buffer may hold several matrices, and the first one that is not null stands for the blob
 * here: firstMatrix finds it and followBatch builds on that for source and target. Failures are
 * logged where they are noticed and come back as a negative code, so callers need no more than a
 * test of the result.
 */
#include "plugins/common/nn/src/node/NodeUtil.h"

#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/Node.h"
#include "plugins/common/nn/Workspace.h"

namespace ZVOP {
namespace NNX {
namespace nodeutil {

// A null workspace is treated like a blob without a buffer. On failure *out is left as it was, so
// callers preset it to null.
int32_t firstMatrix(const CWorkspace* ws, const std::string& blob, zvop_matrix_t* out) {
    BufferInfo* buf = ws ? ws->get_buffer(blob) : nullptr;
    if (!buf) {
        NNX_LOGE_FN("get_buffer_info", "get_buffer_info %s 's buff is null\n", blob.c_str());
        return ZVOP_NNX_EFAIL;
    }
    for (zvop_matrix_t m : buf->mats) {
        // Null entries are skipped: with the list {null, A, B} the answer is A.
        if (m) {
            *out = m;
            return 0;
        }
    }
    NNX_LOGE_FN("get_matrix", "m_mats is empty, please call set_matrix first (node_name:%s)\n", "");
    return ZVOP_NNX_EFAIL;
}

bool hasMatrix(const CWorkspace* ws, const std::string& blob) {
    // Existence is asked first, so that get_buffer is called just for blobs that have a buffer.
    if (!ws || !ws->has_buffer(blob)) return false;
    for (zvop_matrix_t m : ws->get_buffer(blob)->mats)
        if (m) return true;
    return false;
}

int32_t createLike(zvop_matrix_t* out, zvop_matrix_t like, int32_t type, uint32_t flags) {
    const int32_t n = ZVOP_Matrix_Ndims(like);
    const int32_t* sizes = ZVOP_Matrix_Sizes(like);
    // Refused here, *out is not touched; past this line it is cleared first, so a failed creation
    // does not leave an old handle in it.
    if (n < 1 || n > 5 || !sizes) return ZVOP_NNX_EMATRIX;
    *out = nullptr;
    return ZVOP_Matrix_Create2(out, n, sizes, nullptr, static_cast<uint32_t>(type), nullptr,
                               nullptr, flags);
}

int32_t destroyAll(std::vector<zvop_matrix_t>& list, const char* fn) {
    while (!list.empty()) {
        if (ZVOP_Matrix_Destroy(list.front()) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
            return ZVOP_NNX_EFAIL;
        }
        // Erasing right after the destroy keeps the list equal to what is still alive, so a later
        // call resumes at the matrix that refused and destroys nothing twice.
        list.erase(list.begin());
    }
    return 0;
}

int32_t setBatch(zvop_matrix_t m, int32_t length) {
    return ZVOP_Matrix_SetActiveRange(m, 0, 0, length);
}

int32_t activeLength(zvop_matrix_t m) {
    int32_t start = 0, length = 0;
    // The start of the range is dropped; a negative result can be told from an empty batch, which
    // gives 0.
    return ZVOP_Matrix_GetActiveRange(m, 0, &start, &length) == 0 ? length : ZVOP_NNX_EFAIL;
}

int32_t answerCommon(const INode& node, uint32_t cmd, void* param, bool hex_code) {
    const char* fn = "control";
    if (!param) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (param))");
        return ZVOP_NNX_EFAIL;
    }
    if (cmd == ZVOP_NNX_NODE_GET_MEMINFO) {
        nodeMemInfo(node.m_host_mem_size, node.m_dev_mem_size, param);
        return 0;
    }
    if (hex_code)
        NNX_LOGE_FN(fn, "unsupport cmd : 0x%x\n", cmd);
    else
        NNX_LOGE_FN(fn, "unsupport cmd : %d\n", static_cast<int32_t>(cmd));
    return ZVOP_NNX_EFAIL;
}

int32_t followBatch(const CWorkspace* ws, const std::string& from, const std::string& to,
                    void* alg_utils, bool convert) {
    const char* fn = "run";
    zvop_matrix_t bottom = nullptr, top = nullptr;
    if (firstMatrix(ws, from, &bottom) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "0 == s32Ret");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(bottom)) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(matrixBottom)");
        return ZVOP_NNX_EFAIL;
    }
    int32_t start = 0, length = 0;
    if (ZVOP_Matrix_GetActiveRange(bottom, 0, &start, &length) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (firstMatrix(ws, to, &top) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "0 == s32Ret");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(top)) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(matrixTop)");
        return ZVOP_NNX_EFAIL;
    }
    // Just the length is carried over, the target's range starts at 0. It is set before the
    // conversion, so a failed conversion leaves the target with the new batch.
    if (setBatch(top, length) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (!convert) return 0;
    zvop_matrix_t src[1] = {bottom}, dst[1] = {top};
    if (ZVIVS_ALG_Utils_DataTypeConvert(alg_utils, src, 1, dst) != 0) {
        NNX_LOGE_FN(fn, "ALG_Utils_DataTypeConvert error\n");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

void copyText(char* dst, size_t cap, const std::string& text) {
    if (!dst || cap == 0) return;
    // Room for the terminator is kept: with cap 8 a text of 10 bytes gives 7 bytes and the zero at
    // index 7.
    const size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

std::string fieldText(const char* field, size_t cap) {
    // The length search stops at cap, so a field filled to its last byte needs no terminator.
    return std::string(field, strnlen(field, cap));
}

}  // namespace nodeutil
}  // namespace NNX
}  // namespace ZVOP
