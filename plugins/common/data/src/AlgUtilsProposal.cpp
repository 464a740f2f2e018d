// Region proposals: the anchors are generated once per handle; the units decode per call.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/AlgUtilsProposalHandle.h"
#include "plugins/common/data/HandleRegistry.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

using ProposalHandle = AlgUtilsProposalHandle;
// ZVIVS_ALG_Proposal_Create allocates a fixed 128 bytes, so a record that outgrows the block has
// to stop the build here instead of running past the allocation.
static_assert(sizeof(ProposalHandle) <= 128, "the handle block holds the record");

// The function name in the log is fixed to ZVIVS_ALG_Proposal_Create, so a use in another function
// would be logged under the wrong name.
#define BASEFUNC_LOGE(...)                                             \
    do {                                                               \
        if (alg_log_get_level("alg_basefunc") > 1)                     \
            alg_log_print("alg_basefunc", "Error", __FILE__, __LINE__, \
                          "ZVIVS_ALG_Proposal_Create", __VA_ARGS__);   \
    } while (0)

// Unregisters the record first, so proposalOf stops accepting the pointer before its matrices go
// away. It also serves a half-built record: slots that creation never reached are still null from
// calloc and are skipped.
void destroyHandle(ProposalHandle* p) {
    kvdata::unregisterHandle(p);
    for (zvop_matrix_t m : {p->ratios, p->scales, p->anchors, p->keep, p->work})
        if (m) ZVOP_Matrix_Destroy(m);
    std::free(p);
}

// Creates one matrix in a slot of the record and adds its bytes to mem_size. A failed creation
// adds nothing and returns false, which ends the chain of calls in ZVIVS_ALG_Proposal_Create.
bool addMatrix(ProposalHandle* p, zvop_matrix_t* slot, int ndims, const int32_t* sizes,
               uint32_t type) {
    if (ZVOP_Matrix_Create2(slot, ndims, sizes, nullptr, type, nullptr, nullptr, 0) != 0)
        return false;
    // Rows times the byte step of a row: nine anchors of four floats, without row padding, add 9 *
    // 16 = 144.
    p->mem_size += ZVOP_Matrix_Size(*slot, 0) * ZVOP_Matrix_Stepi(*slot, 0);
    return true;
}

// Halves go up, since the sum is cut toward zero: 11.5 becomes 12 and 22.6 becomes 23. This is
// nearest rounding only for values that are not negative.
inline float roundHalf(float v) {
    return std::trunc(v + 0.5f);
}

// The pointer is cast only once the registry knows it as a live proposal handle. A stale pointer
// or a handle of another kind gives null and is never dereferenced.
ProposalHandle* proposalOf(void* h) {
    return kvdata::isLiveHandle(h, kvdata::HandleKind::Proposal) ? static_cast<ProposalHandle*>(h)
                                                                 : nullptr;
}

}  // namespace

extern "C" {

// Builds the whole record before publishing it. The parameters are checked ahead of the
// allocation, so a rejected one leaves nothing to free, and *proposal_handle is written only on
// success.
int ZVIVS_ALG_Proposal_Create(ZVIVS_ALG_UTILS_HANDLE handle,
                              ZVIVS_ALG_PROPOSAL_HANDLE* proposal_handle,
                              const ZVIVS_ALG_Proposal_Param* param) {
    ALG_CHECK_TEXT(handle != NULL && proposal_handle != NULL, "handle != NULL");
    AlgUtilsPlatform* platform = algUtilsPlatformOf(handle);
    ALG_CHECK_TEXT(platform != NULL, "handle is a live operator handle");
    ALG_CHECK(param != NULL);
    const ZVIVS_ALG_Proposal_Param& proposal_param = *param;
    ALG_CHECK(proposal_param.base_size > 0);
    ALG_CHECK(proposal_param.feat_stride > 0);
    ALG_CHECK(proposal_param.pre_nms_topn > 0);
    ALG_CHECK(proposal_param.post_nms_topn > 0);
    ALG_CHECK(proposal_param.only_positive == 0 || proposal_param.only_positive == 1);
    ALG_CHECK(proposal_param.ratio_size > 0);
    ALG_CHECK(proposal_param.scale_size > 0);
    ALG_CHECK(proposal_param.bottom_item_w > 0);
    ALG_CHECK(proposal_param.bottom_item_h > 0);
    ALG_CHECK_TEXT(proposal_param.ratio != NULL && proposal_param.scale != NULL,
                   "proposal_param.ratio != NULL && proposal_param.scale != NULL");
    // Zeroed memory is required: destroyHandle relies on null slots, and addMatrix adds to
    // mem_size from zero.
    auto* p = static_cast<ProposalHandle*>(std::calloc(1, 128));
    if (!p) {
        BASEFUNC_LOGE("ALG_Proposal_Create create handle error!\n");
        return ZVOP_EFAIL;
    }
    p->ratio_size = param->ratio_size;
    p->scale_size = param->scale_size;
    p->feat_stride = param->feat_stride;
    p->base_size = param->base_size;
    p->min_size = param->min_size;
    p->pre_nms_topn = param->pre_nms_topn;
    p->post_nms_topn = param->post_nms_topn;
    p->nms_thresh = param->nms_thresh;
    p->only_positive = param->only_positive;
    const int nAnchors = param->ratio_size * param->scale_size;
    const int32_t rs[1] = {param->ratio_size}, ss[1] = {param->scale_size}, as[2] = {nAnchors, 4},
                  ks[1] = {param->post_nms_topn};
    // One work row for each anchor at each feature map cell, counted in 64 bits: a 50 by 38 map
    // with 9 anchors needs 17100 rows.
    const int64_t workRows =
        static_cast<int64_t>(param->bottom_item_h) * param->bottom_item_w * nAnchors;
    const int32_t ws[2] = {static_cast<int32_t>(workRows), 5};
    // A work row is five floats, 20 bytes, so this limit keeps the byte size of the matrix within
    // int32_t. It stands first in the chain, so the narrowed row count in ws is used only after it
    // has passed.
    bool ok = workRows <= INT32_MAX / 20 && addMatrix(p, &p->ratios, 1, rs, ZVOP_MATRIX_32FC1) &&
              addMatrix(p, &p->scales, 1, ss, ZVOP_MATRIX_32FC1) &&
              addMatrix(p, &p->anchors, 2, as, ZVOP_MATRIX_32FC1) &&
              addMatrix(p, &p->work, 2, ws, ZVOP_MATRIX_32FC1) &&
              addMatrix(p, &p->keep, 1, ks, ZVOP_MATRIX_32S);
    if (ok) {
        ZVOP_Matrix_Write(p->ratios);
        ZVOP_Matrix_Write(p->scales);
        ZVOP_Matrix_Write(p->anchors);
        auto* r = static_cast<float*>(ZVOP_Matrix_Ptr2(p->ratios, nullptr));
        auto* s = static_cast<float*>(ZVOP_Matrix_Ptr2(p->scales, nullptr));
        auto* a = static_cast<float*>(ZVOP_Matrix_Ptr2(p->anchors, nullptr));
        ok = r && s && a;
        if (ok) {
            std::memcpy(r, param->ratio, sizeof(float) * param->ratio_size);
            std::memcpy(s, param->scale, sizeof(float) * param->scale_size);
            // The anchors are centred on the base cell in pixel coordinates that start at 0:
            // base_size 16 gives a centre of 7.5 and an area of 256.
            const float ctr = (param->base_size - 1) * 0.5f;
            const float area = static_cast<float>(param->base_size) * param->base_size;
            for (int i = 0; i < param->ratio_size; ++i) {
                // The ratio is height over width, and the area stays roughly that of the base
                // cell. With area 256 and ratio 0.5, sqrt(512) = 22.6 rounds to a width of 23, and
                // 11.5 rounds to a height of 12.
                const float ws0 = roundHalf(std::sqrt(area / r[i]));
                const float hs0 = roundHalf(ws0 * r[i]);
                for (int j = 0; j < param->scale_size; ++j) {
                    // One is taken off because the corners are inclusive pixels. The 23 by 12
                    // shape at scale 8 gives w = 183 and h = 95, hence the row -84, -40, 99, 55,
                    // which covers 184 by 96 pixels.
                    const float w = std::fma(ws0, s[j], -1.0f), h = std::fma(hs0, s[j], -1.0f);
                    // Scales vary fastest within a ratio: with three scales, ratio 1 and scale 2
                    // land in row 5.
                    float* row = a + (i * param->scale_size + j) * 4;
                    row[0] = ctr - 0.5f * w;
                    row[1] = ctr - 0.5f * h;
                    row[2] = ctr + 0.5f * w;
                    row[3] = ctr + 0.5f * h;
                }
            }
        }
    }
    // Every failure after the allocation ends here, so destroyHandle may meet a record with only
    // some of its matrices.
    if (!ok) {
        BASEFUNC_LOGE("error!\n");
        destroyHandle(p);
        return ZVOP_EFAIL;
    }
    // Registered last, so proposalOf can't accept a record whose anchors are not filled in yet.
    kvdata::registerHandle(p, kvdata::HandleKind::Proposal);
    *proposal_handle = p;
    platform->ensure_Proposal();
    return 0;
}

// Resolves both handles, then passes the call on together with the matrices made at creation.
// Calls on the same proposal handle all get the same keep and work matrices, whose sizes were
// fixed from the creation parameters.
int ZVIVS_ALG_Proposal_Process(ZVIVS_ALG_UTILS_HANDLE handle,
                               ZVIVS_ALG_PROPOSAL_HANDLE proposal_handle,
                               zvop_matrix_t bottom_score, zvop_matrix_t bottom_anchor,
                               zvop_matrix_t bottom_im_info, zvop_matrix_t top_roi, void* aux) {
    ALG_CHECK(handle != NULL);
    AlgUtilsPlatform* platform = algUtilsPlatformOf(handle);
    ALG_CHECK_TEXT(platform != NULL, "handle is a live operator handle");
    ALG_CHECK(proposal_handle != NULL);
    ProposalHandle* p = proposalOf(proposal_handle);
    ALG_CHECK_TEXT(p != NULL, "proposal_handle is a live proposal handle");
    ALG_CHECK(bottom_score != NULL);
    ALG_CHECK(bottom_anchor != NULL);
    ALG_CHECK(bottom_im_info != NULL);
    ALG_CHECK(top_roi != NULL);
    return platform->Proposal(p, bottom_score, bottom_anchor, bottom_im_info, top_roi, aux,
                              p->anchors, p->keep, p->work);
}

// A pointer that the registry doesn't hold as a proposal handle returns ZVOP_EPARAM, and nothing
// is freed.
int ZVIVS_ALG_Proposal_Destroy(ZVIVS_ALG_PROPOSAL_HANDLE proposal_handle) {
    ProposalHandle* p = proposalOf(proposal_handle);
    if (!p) return ZVOP_EPARAM;
    destroyHandle(p);
    return 0;
}

// Reports the bytes of the five matrices without the 128-byte record itself. The error code comes
// back through the same int as the size, so the caller has to tell them apart.
int ZVIVS_ALG_Proposal_GetMemSize(ZVIVS_ALG_PROPOSAL_HANDLE proposal_handle) {
    ProposalHandle* p = proposalOf(proposal_handle);
    return p ? p->mem_size : ZVOP_EPARAM;
}

}  // extern "C"
