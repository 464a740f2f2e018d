/*
 * Shared base of detection heads: it owns the record buffer, the thresholds and the per-image
 * geometry, while decode() does the actual decoding. setRectify() must have registered the images
 * before runGroups() works. A run fills the call geometry, decodes one group of images at a time
 * into m_decoded, copies the records to the output buffer and maps their boxes from the region of
 * interest to the whole image. makeBuffers() creates or replaces the buffers when the detection
 * limit changes, and destroyCommon() releases everything.
 */
#include "plugins/common/nn/src/node/DetHeadNode.h"

#include <algorithm>
#include <cstring>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/RegisterOpUtil.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace ZVOP {
namespace NNX {

// The buffers have rows of kRecordSize bytes, and correct() copies a whole struct out of such a
// row, so the two sizes have to agree.
static_assert(sizeof(zvop_nnx_head_record_t) == CDetHeadNode::kRecordSize, "detection record");

namespace {

ZVIVS_SDK_Utils_MemHndl memOf(void* h) {
    return static_cast<ZVIVS_SDK_Utils_MemHndl>(h);
}

}  // namespace

CDetHeadNode::CDetHeadNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    m_mem_type = 2;
}

// Nothing is released here; the buffers and matrices are given back by destroyCommon().
CDetHeadNode::~CDetHeadNode() = default;

// Per image, 4 bytes hold the width and height as two uint16 values, and 16 bytes hold the region
// of interest as four int32 values. Both blocks start out zeroed, and a batch below 1 is treated
// as 1.
int32_t CDetHeadNode::allocGeometry() {
    const char* fn = "create";
    const int32_t batch = std::max(m_batch_size, 1);
    m_pOrignInput = static_cast<uint16_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(memOf(m_hMem), static_cast<size_t>(batch) * 4));
    if (!m_pOrignInput) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_pOrignInput))");
        return ZVOP_NNX_EFAIL;
    }
    m_host_mem_size += static_cast<uint64_t>(batch) * 4;
    m_pOrignRoi = static_cast<int32_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(memOf(m_hMem), static_cast<size_t>(batch) * 16));
    if (!m_pOrignRoi) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_pOrignRoi))");
        return ZVOP_NNX_EFAIL;
    }
    m_host_mem_size += static_cast<uint64_t>(batch) * 16;
    return 0;
}

// The buffer, the top matrix over it and the decoder's matrix for `count` detections per image,
// made before anything of the old ones is released, so that a failure leaves the old set whole.
int32_t CDetHeadNode::makeBuffers(int32_t count) {
    const char* fn = m_top ? "reinit_workspace" : "init_workspace";
    const int32_t batch = std::max(m_batch_size, 1);
    const int64_t rows = static_cast<int64_t>(batch) * count;
    // The limit keeps the byte size of the whole buffer within an int32, not just the row count. A
    // batch of 4 with 100 detections per image gives 400 rows.
    if (count < 1 || rows > INT32_MAX / kRecordSize) {
        NNX_LOGE_FN(fn, "max_obj_num:%d cannot be held for batch %d\n", count, batch);
        return ZVOP_NNX_EFAIL;
    }
    uint8_t* buffer = static_cast<uint8_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(memOf(m_hMem), static_cast<size_t>(rows) * kRecordSize));
    if (!buffer) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t decoded = nullptr, top = nullptr;
    // Undoes a partial build. The top matrix lies over the buffer, so it is destroyed before the
    // buffer is freed; the members still refer to the old set at this point.
    auto fail = [&]() {
        if (decoded) ZVOP_Matrix_Destroy(decoded);
        if (top) ZVOP_Matrix_Destroy(top);
        ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_hMem), buffer);
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    };
    if (ZVOP_Matrix_Create(&decoded, static_cast<int32_t>(rows), kRecordSize, 0, ZVOP_MATRIX_8U,
                           nullptr, nullptr, 0) != 0 ||
        !decoded || (m_hMem && ZVOP_Matrix_AddMemHandle(decoded, m_hMem) != 0))
        return fail();
    if (!m_top)
        std::printf("max_batch_size:%d max_od_object_num:%d m_alg_result_size:%d\n", batch, count,
                    kRecordSize);
    if (ZVOP_Matrix_Create(&top, static_cast<int32_t>(rows), kRecordSize, 0, ZVOP_MATRIX_8U, buffer,
                           nullptr, m_top ? 32 : 0) != 0 ||
        !top || (m_hMem && ZVOP_Matrix_AddMemHandle(top, m_hMem) != 0))
        return fail();
    // This is the last step that can still be rolled back. The workspace learns of the new matrix
    // while the old one is alive, so it is not left holding a destroyed handle.
    if (m_workspace->set_buffer_matrix(m_top_name[0], m_name, top) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == ZVOP_NNX_SOK");
        return fail();
    }
    // From here on the new set is in place.
    uint8_t* old_buffer = m_buffer;
    zvop_matrix_t old_top = m_top, old_decoded = m_decoded;
    m_buffer = buffer;
    m_top = top;
    m_decoded = decoded;
    m_ws_list.push_back(decoded);
    m_ws_list.push_back(top);
    int32_t ret = 0;
    // The old handles leave the list before they are destroyed, so destroyCommon() cannot destroy
    // them a second time. An error here is reported, but the new set stays in use.
    for (zvop_matrix_t m : {old_decoded, old_top}) {
        if (!m) continue;
        m_ws_list.erase(std::remove(m_ws_list.begin(), m_ws_list.end(), m), m_ws_list.end());
        if (ZVOP_Matrix_Destroy(m) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == s32Ret");
            ret = ZVOP_NNX_EFAIL;
        }
    }
    if (old_buffer && ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_hMem), old_buffer) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        ret = ZVOP_NNX_EFAIL;
    }
    return ret;
}

int32_t CDetHeadNode::reinit_workspace(int32_t count) {
    const int32_t old = max_obj_num;
    // The size has to be read now, because makeBuffers() destroys the old decoder matrix.
    const uint64_t old_decoded = m_decoded ? oputil::matrixBytes(m_decoded) : 0;
    if (makeBuffers(count) != 0) return ZVOP_NNX_EFAIL;
    countRebuild(old, count, old_decoded);
    max_obj_num = count;
    *geometry().maxObjectNum = count;
    return 0;
}

// Converts a box given as fractions of the region of interest into fractions of the full image.
// For a 1920 pixel wide image with a region from x = 480 to 1439, wR is 960, so cx 0.25 becomes
// (240 + 480) / 1920 = 0.375 and w 0.5 becomes 0.25.
void CDetHeadNode::correct(uint8_t* record) const {
    zvop_nnx_head_record_t r;
    std::memcpy(&r, record, sizeof r);
    const int32_t i = r.image;
    // A record of an image that was never registered keeps the decoder's coordinates.
    if (i < 0 || i >= m_img_num) return;
    const int32_t src = m_img_num == 1 ? 0 : i;
    const int32_t* roi = &m_pOrignRoi[i * 4];
    const int32_t* roi_src = &m_pOrignRoi[src * 4];
    // The corners of the region are inclusive, hence the + 1.
    const float wR = static_cast<float>(roi_src[2] - roi_src[0] + 1);
    const float hR = static_cast<float>(roi_src[3] - roi_src[1] + 1);
    const float W = m_pOrignInput[src * 2], H = m_pOrignInput[src * 2 + 1];
    // A zero size would lead to a division by zero, and a region as large as the image needs no
    // change.
    if (W <= 0 || H <= 0 || (wR == W && hR == H)) return;
    r.cx = (wR * r.cx + static_cast<float>(roi[0])) / W;
    r.cy = (hR * r.cy + static_cast<float>(roi[1])) / H;
    r.w = wR * r.w / W;
    r.h = hR * r.h / H;
    // Only the first 16 bytes, the box, go back; the rest of the record stays as decoded.
    std::memcpy(record, &r, 16);
}

// Decodes the active batch in groups and gathers the results one after another in m_buffer. An
// empty batch skips the loop and publishes zero detections.
int32_t CDetHeadNode::runGroups() {
    const char* fn = "run";
    if (m_top_name.size() != 1) {
        NNX_LOGE_FN(fn, "%s\n", "m_top_name.size() == 1");
        return ZVOP_NNX_EFAIL;
    }
    if (checkRun() != 0) return ZVOP_NNX_EFAIL;
    if (!m_top || !m_decoded) {
        NNX_LOGE_FN(fn, "the node has no detection buffer\n");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t n = get_bottom_batch();
    if (n < 0) {
        NNX_LOGE_FN(fn, "get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    if (!m_rectified) {
        NNX_LOGE_FN(fn, "please call control api with cmd set_rectify_params first\n");
        return ZVOP_NNX_EFAIL;
    }
    // The geometry arrays hold the net's batch.
    if (n > std::max(m_batch_size, 1)) {
        NNX_LOGE_FN(fn, "batch %d > the net's batch %d\n", n, m_batch_size);
        return ZVOP_NNX_EFAIL;
    }
    // One decode call carries a single original size, so the whole batch goes in one call only if
    // all regions are equally large or fix_mode 0 ignores them. Otherwise the images go one by
    // one: four images of different sizes in mode 1 take four calls.
    const int32_t g = (m_same_size || m_fix_mode == 0) ? n : 1;
    if (m_print_params) printRuntime();
    const int64_t capacity = static_cast<int64_t>(std::max(m_batch_size, 1)) * max_obj_num;
    int64_t total = 0;
    CallGeometry cg = geometry();
    ZVOP_Matrix_Write(m_top);
    for (int32_t start = 0; start < n && g > 0; start += g) {
        *cg.net_width = m_net_size[0];
        *cg.net_height = m_net_size[1];
        // The region of the first image stands for the group, which holds because a group of
        // several images has equal region sizes. In mode 0 the net size is passed as the original
        // size.
        if (m_fix_mode != 0) {
            const int32_t* roi = &m_pOrignRoi[start * 4];
            *cg.orig_width = roi[2] - roi[0] + 1;
            *cg.orig_height = roi[3] - roi[1] + 1;
        } else {
            *cg.orig_width = m_net_size[0];
            *cg.orig_height = m_net_size[1];
        }
        *cg.batch_current = g;
        *cg.batch_start = start;
        *cg.fix_mode = m_fix_mode;
        if (decode() != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        int32_t s0 = 0, k = 0;
        if (ZVOP_Matrix_GetActiveRange(m_decoded, 0, &s0, &k) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        ZVOP_Matrix_Read(m_decoded);
        const int64_t room = capacity - total;
        // Copies no more than still fits. With a capacity of 400, 390 records stored and 20 new
        // ones, 10 are copied.
        const int64_t copy = std::min<int64_t>(k, std::max<int64_t>(room, 0));
        if (copy > 0) {
            const uint8_t* from = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(m_decoded, 0, 0));
            // The rows are walked by their real step, since the decoder's matrix may have padding
            // between rows, while the output is packed at kRecordSize.
            const int64_t step = ZVOP_Matrix_Stepi(m_decoded, 0);
            for (int64_t r = 0; r < copy; ++r) {
                uint8_t* rec = m_buffer + (total + r) * kRecordSize;
                std::memcpy(rec, from + r * step, kRecordSize);
                correct(rec);
            }
        }
        // The total counts what was decoded, not what was copied. In the example above it reaches
        // 410, which is how the overflow is noticed here and turned into a failure after the loop.
        total += k;
        if (total > capacity) {
            NNX_LOGW_FN(fn, "Never should not come here(detect num:%d, max:%d)\n",
                        static_cast<int32_t>(total), static_cast<int32_t>(capacity));
            break;
        }
    }
    NNX_LOGI_FN(fn, "detect_num:%d\n", static_cast<int32_t>(total));
    if (total > capacity || nodeutil::setBatch(m_top, static_cast<int32_t>(total)) != 0) {
        NNX_LOGE_FN("update_result", "%s\n", "s32Ret == 0");
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Stores the image sizes, the regions and the fix mode for later runs. The image count has to lie
// between 1 and the batch size of the net, because the geometry arrays have that many entries.
int32_t CDetHeadNode::setRectify(const void* param) {
    const char* fn = "control";
    const yolo_rectify_param* p = static_cast<const yolo_rectify_param*>(param);
    if (p->fix_mode > 3) {
        NNX_LOGE_FN(fn, "unsupport pParam->fix_mode : %d\n", static_cast<int>(p->fix_mode));
        return ZVOP_NNX_EFAIL;
    }
    if (p->correct_align_size > 2) {
        NNX_LOGE_FN(fn, "correct_align_size(%d) should be less than %d\n", p->correct_align_size,
                    3);
        return ZVOP_NNX_EFAIL;
    }
    const int32_t batch = std::max(m_batch_size, 1);
    if (p->imgNum == 0 || p->imgNum > static_cast<uint32_t>(batch)) {
        NNX_LOGE_FN(fn, "error pParam->imgNum : %d  shold less than %d and more than zero\n",
                    static_cast<int>(p->imgNum), batch);
        return ZVOP_NNX_EFAIL;
    }
    if (!p->pImage) {
        NNX_LOGE_FN(fn, "error pParam->pImage is null\n");
        return ZVOP_NNX_EFAIL;
    }
    if (!m_pOrignInput || !m_pOrignRoi) return ZVOP_NNX_EFAIL;
    m_same_size = 1;
    m_img_num = static_cast<int32_t>(p->imgNum);
    for (uint32_t i = 0; i < p->imgNum; ++i) {
        m_pOrignInput[i * 2] = static_cast<uint16_t>(ZVOP_Image_Width(p->pImage[i]));
        m_pOrignInput[i * 2 + 1] = static_cast<uint16_t>(ZVOP_Image_Height(p->pImage[i]));
        if (ZVOP_Image_GetROI(p->pImage[i], &m_pOrignRoi[i * 4]) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "((ret) == (0))");
            return ZVOP_NNX_EFAIL;
        }
    }
    // Compares extents, not positions: regions of equal size at different places still count as
    // the same size, because correct() applies the offset of each image separately.
    for (uint32_t i = 1; i < p->imgNum; ++i) {
        const int32_t* a = &m_pOrignRoi[0];
        const int32_t* b = &m_pOrignRoi[i * 4];
        if (b[2] - b[0] != a[2] - a[0] || b[3] - b[1] != a[3] - a[1]) m_same_size = 0;
    }
    m_fix_mode = static_cast<int32_t>(p->fix_mode);
    // Set after every image was read, since runGroups() refuses to run without this mark.
    m_rectified = 1;
    *geometry().correct_align_size = p->correct_align_size;
    return 0;
}

int32_t CDetHeadNode::updateThresh(const void* param, int32_t classes, bool) {
    const char* fn = "control";
    const yolo_thresh_param* p = static_cast<const yolo_thresh_param*>(param);
    if (!p->thresh) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (pParam->thresh))");
        return ZVOP_NNX_EFAIL;
    }
    // The caller's array is read for exactly this many floats, so a differing count is refused
    // instead of being cut or padded.
    if (p->classNum != static_cast<uint32_t>(classes)) {
        NNX_LOGE_FN(fn, "%s\n",
                    "((pParam->classNum) == ((zvop_uint32_t)m_stParam.alg_utils_cfg.classes))");
        return ZVOP_NNX_EFAIL;
    }
    // Read and write access is requested because only the first row is replaced and the remaining
    // contents have to survive.
    ZVOP_Matrix_ReadWrite(m_thresh);
    float* row = static_cast<float*>(ZVOP_Matrix_Ptr(m_thresh, 0, 0));
    if (!row || ZVOP_Matrix_Cols(m_thresh) < classes) return ZVOP_NNX_EFAIL;
    std::memcpy(row, p->thresh, static_cast<size_t>(classes) * 4);
    return 0;
}

int32_t CDetHeadNode::updateMaxDet(const void* param) {
    const char* fn = "control";
    const int32_t count = *static_cast<const int32_t*>(param);
    if (count <= 0) {
        NNX_LOGE_FN(fn, "max detect obj num must be over than 0\n");
        return ZVOP_NNX_EFAIL;
    }
    // An unchanged limit returns early, which avoids rebuilding the buffers and giving the
    // workspace a new matrix for nothing.
    if (count == max_obj_num) {
        NNX_LOGW_FN(fn, "set the same max_obj_num:%d\n", count);
        return 0;
    }
    if (reinit_workspace(count) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Creates the class thresholds and, if any are given, the overlap thresholds. The length of row0
// sets the class count, and rows has to be at least 2 when row1 is passed.
int32_t CDetHeadNode::makeThresholds(int32_t rows, const std::vector<float>& row0,
                                     const std::vector<float>* row1, const std::vector<float>& nms,
                                     bool nms_2d) {
    const char* fn = "init_config_params";
    const int32_t C = static_cast<int32_t>(row0.size());
    if (C < 1) {
        NNX_LOGE_FN(fn, "no class thresholds\n");
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP_Matrix_Create(&m_thresh, rows, C, 0, ZVOP_MATRIX_32F, nullptr, nullptr, 0) != 0 ||
        !m_thresh || (m_hMem && ZVOP_Matrix_AddMemHandle(m_thresh, m_hMem) != 0)) {
        // The matrix may exist even though attaching the memory handle failed; listing it lets
        // destroyCommon() release it.
        if (m_thresh) m_param_list.push_back(m_thresh);
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    m_param_list.push_back(m_thresh);
    ZVOP_Matrix_Write(m_thresh);
    std::memcpy(ZVOP_Matrix_Ptr(m_thresh, 0, 0), row0.data(), static_cast<size_t>(C) * 4);
    // The second row never falls below the first: 0.3 with 0.25 gives 0.3, and 0.3 with 0.5 gives
    // 0.5. Classes that row1 does not cover repeat the value of row0.
    if (row1) {
        float* r1 = static_cast<float*>(ZVOP_Matrix_Ptr(m_thresh, 1, 0));
        for (int32_t i = 0; i < C; ++i)
            r1[i] =
                std::max(row0[i], i < static_cast<int32_t>(row1->size()) ? (*row1)[i] : row0[i]);
    }
    m_nms_num = static_cast<int32_t>(nms.size());
    // An empty list creates no matrix, and printNmsAndEnd() leaves its line out while m_nms is
    // null.
    if (!nms.empty()) {
        // The same K values are stored either as a 1 x K matrix or as a one-dimensional one, as
        // nms_2d asks.
        const int32_t K = m_nms_num;
        const int ret =
            nms_2d
                ? ZVOP_Matrix_Create(&m_nms, 1, K, 0, ZVOP_MATRIX_32F, nullptr, nullptr, 0)
                : ZVOP_Matrix_Create2(&m_nms, 1, &K, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0);
        if (ret != 0 || !m_nms || (m_hMem && ZVOP_Matrix_AddMemHandle(m_nms, m_hMem) != 0)) {
            if (m_nms) m_param_list.push_back(m_nms);
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        m_param_list.push_back(m_nms);
        ZVOP_Matrix_Write(m_nms);
        std::memcpy(ZVOP_Matrix_Ptr2(m_nms, nullptr), nms.data(), static_cast<size_t>(K) * 4);
    }
    return 0;
}

int32_t CDetHeadNode::answerCommon(uint32_t cmd, void* param, uint32_t rectify, uint32_t thresh,
                                   uint32_t max_det, int32_t classes, bool* handled) {
    *handled = true;
    // A null parameter counts as handled and failed, whatever the command. Only an unknown command
    // clears the flag, which tells the caller to try its own commands; the return value alone
    // cannot tell the two apart.
    if (!param) {
        NNX_LOGE_FN("control", "%s\n", "(NULL != (param))");
        return ZVOP_NNX_EFAIL;
    }
    if (cmd == rectify) return setRectify(param);
    if (cmd == thresh) return updateThresh(param, classes, false);
    if (cmd == max_det) return updateMaxDet(param);
    if (cmd == ZVOP_NNX_NODE_GET_MEMINFO) {
        nodeMemInfo(m_host_mem_size, m_dev_mem_size, param);
        return 0;
    }
    // Two values are stored, the width first and then the height, and runGroups() passes them on
    // for each group.
    if (cmd == ZVOP_NNX_NODE_SET_NET_SIZE) {
        std::memcpy(m_net_size, param, sizeof m_net_size);
        return 0;
    }
    *handled = false;
    return ZVOP_NNX_EFAIL;
}

// Reads from the first row and gives 0.0 for an index past the last class. The index must not be
// negative.
double CDetHeadNode::threshAt(int32_t i) {
    ZVOP_Matrix_Read(m_thresh);
    const float* t = static_cast<const float*>(ZVOP_Matrix_Ptr(m_thresh, 0, 0));
    return t && i < ZVOP_Matrix_Cols(m_thresh) ? static_cast<double>(t[i]) : 0.0;
}

void CDetHeadNode::printNmsAndEnd() {
    if (m_nms) {
        ZVOP_Matrix_Read(m_nms);
        const float* n = static_cast<const float*>(ZVOP_Matrix_Ptr2(m_nms, nullptr));
        // At most the first three values are printed.
        for (int32_t i = 0; i < std::min(3, m_nms_num); ++i)
            std::printf(" nms[%d]:%f", i, static_cast<double>(n[i]));
        std::printf("\n");
    }
    std::printf("****************************************************\n");
}

// Lists longer than the class count are accepted. An overlap list of size 0 means there is none,
// and only a list that is present but too short is refused.
bool CDetHeadNode::classesFit(int32_t classes, size_t thresholds, size_t nms, const char* fn) {
    if (classes < 1 || thresholds < static_cast<size_t>(classes) ||
        (nms != 0 && nms < static_cast<size_t>(classes))) {
        NNX_LOGE_FN(fn, "classes:%d with %d thresholds and %d overlap thresholds\n", classes,
                    static_cast<int>(thresholds), static_cast<int>(nms));
        return false;
    }
    return true;
}

// Each pointer is cleared once its memory is gone, so a repeated call skips what was already
// released. An early return on failure leaves the remaining members set for another attempt.
int32_t CDetHeadNode::destroyCommon() {
    const char* fn = "destroy";
    if (m_buffer) {
        // The top matrix lies over the buffer: it goes first.
        for (zvop_matrix_t m : m_ws_list)
            if (m == m_top) {
                if (ZVOP_Matrix_Destroy(m) != 0) {
                    NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
                    return ZVOP_NNX_EFAIL;
                }
            }
        // The top matrix is gone by now and must leave the list before destroyAll() walks it
        // below.
        m_ws_list.erase(std::remove(m_ws_list.begin(), m_ws_list.end(), m_top), m_ws_list.end());
        m_top = nullptr;
        ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_hMem), m_buffer);
        m_buffer = nullptr;
    }
    if (m_pOrignInput) {
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_hMem), m_pOrignInput) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(m_hMem, m_pOrignInput)");
            return ZVOP_NNX_EFAIL;
        }
        m_pOrignInput = nullptr;
    }
    if (m_pOrignRoi) {
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_hMem), m_pOrignRoi) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(m_hMem, m_pOrignRoi)");
            return ZVOP_NNX_EFAIL;
        }
        m_pOrignRoi = nullptr;
    }
    if (nodeutil::destroyAll(m_ws_list, fn) != 0) return ZVOP_NNX_EFAIL;
    if (nodeutil::destroyAll(m_param_list, fn) != 0) return ZVOP_NNX_EFAIL;
    // These handles were also held in the two lists, so their matrices are already destroyed and
    // the members only have to be cleared.
    m_decoded = m_thresh = m_nms = nullptr;
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP
