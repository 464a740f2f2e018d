// Turns the raw output maps of a YOLO-style network into one packed list of detection records for
// the batch. create allocates the buffers and fills the operator configuration; control must then
// supply the image regions before run is accepted. run calls the operator for the whole batch or
// image by image, appends each result from a scratch matrix to the output buffer, and maps the
// coordinates from the region back to the full image. The configuration holds pointers to the
// node's own threshold buffers, so updates made in place reach the next run. A new detection limit
// swaps the output buffer and matrices and notifies registered listeners.
#define KV_SOURCE_NAME "src/node/YoloPostprocNode"

#include "plugins/common/nn/src/node/YoloPostprocNode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/NodeTypes.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace ZVOP {
namespace NNX {

namespace {

// These records cross the control interface as untyped pointers, so a change in size or field
// offset would be misread without any error. The assertions turn such a change into a build
// failure.
static_assert(sizeof(yolo_det_params) == 64, "detection parameters of 64 bytes");
static_assert(offsetof(yolo_rectify_param, pImage) == 8, "rectification record layout");
static_assert(offsetof(yolo_rectify_param, correct_align_size) == 16,
              "rectification record layout");
static_assert(offsetof(yolo_thresh_param, thresh) == 8, "threshold record layout");

// A polygon record has eight coordinates where the others have four, and the four extra floats are
// the 16 bytes. They push the image index from offset 24 to 40.
constexpr int32_t kRecordBytes = 76, kPolyExtra = 16;
// The polygon image index and the angle share offset 40, so which of the two lives there depends
// on the variant. Code that writes the angle must rule out polygon records first.
constexpr int32_t kImageField = 24, kPolyImageField = 40, kAngleField = 40;

// Ties the name used in a model definition to the operator's code and to the number of coordinate
// values per box.
struct Variant {
    const char* text;
    uint32_t code;
    int32_t coords;
};

const Variant kVariants[] = {
    {"v2", ZVIVS_ALG_UTILS_YOLOPOST_YoloV2, 4},
    {"v3", ZVIVS_ALG_UTILS_YOLOPOST_YoloV3, 4},
    {"v2_gaussian", ZVIVS_ALG_UTILS_YOLOPOST_YoloV2_Gaussian, 8},
    {"v3_gaussian", ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Gaussian, 8},
    {"v4", ZVIVS_ALG_UTILS_YOLOPOST_YoloV4, 4},
    {"v5", ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 4},
    {"v5_rot180", ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180, 4},
    {"poly", ZVIVS_ALG_UTILS_YOLOPOST_Yolo_Poly, 8},
    {"v7", ZVIVS_ALG_UTILS_YOLOPOST_YoloV7, 4},
    {"x", ZVIVS_ALG_UTILS_YOLOPOST_YoloX, 4},
    {"v8", ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, 4},
    {"v10", ZVIVS_ALG_UTILS_YOLOPOST_YoloV10, 4},
    {"v3_softmax", ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Softmax, 4},
    {"v8_obb", ZVIVS_ALG_UTILS_YOLOPOST_YoloV8_OBB, 4},
    {"v26", ZVIVS_ALG_UTILS_YOLOPOST_YoloV26, 4},
};

float* floats(const CYoloPostProcNode::Block& b) {
    return static_cast<float*>(b.virt);
}

}  // namespace

CYoloPostProcNode::CYoloPostProcNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {}

CYoloPostProcNode::~CYoloPostProcNode() {
    destroy();
}

// Gets zeroed, 128-byte aligned memory of the given type and fills the block only on success, so a
// failed call leaves it empty and release has nothing to do. The memory counters are not touched
// here; callers add their own amounts.
bool CYoloPostProcNode::alloc(Block* b, size_t bytes, int32_t type) {
    ZVIVS_SDK_Utils_MemAllocPrm prm;
    std::memset(&prm, 0, sizeof prm);
    // Zero bytes are refused, so callers with possibly empty tables have to skip the call or ask
    // for a minimum. The upper limit exists because the request carries its size as a signed
    // 32-bit value.
    if (bytes == 0 || bytes > 0x7FFFFFFFu) return false;
    prm.size = static_cast<int32_t>(bytes);
    prm.align = 128;
    prm.cacheEn = 1;
    prm.memType = type;
    if (ZVIVS_SDK_Utils_Mem_Alloc(static_cast<ZVIVS_SDK_Utils_MemHndl>(m_hMem), &prm) != 0 ||
        !prm.virt)
        return false;
    std::memset(prm.virt, 0, bytes);
    b->virt = prm.virt;
    b->phys = prm.phys;
    b->type = type;
    b->bytes = bytes;
    return true;
}

// An empty block counts as success, and a freed block is reset to empty, so releasing twice does
// no harm. If the free fails, the block keeps its address and the call can be repeated.
int32_t CYoloPostProcNode::release(Block* b) {
    if (!b->virt) return 0;
    if (ZVIVS_SDK_Utils_Mem_FreeExt(static_cast<ZVIVS_SDK_Utils_MemHndl>(m_hMem), b->virt, b->phys,
                                    b->type) != 0)
        return ZVOP_NNX_EFAIL;
    *b = Block();
    return 0;
}

// Allocates the per-image geometry, copies the basic settings and leaves the rest to init_params.
// Buffers obtained before a failure stay in their members, where destroy picks them up.
int32_t CYoloPostProcNode::create() {
    const char* fn = "create";
    const size_t images = static_cast<size_t>(std::max(m_batch_size, 0));
    ZVIVS_SDK_Utils_MemHndl mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(m_hMem);
    // Two 16-bit values per image, width and height, make 4 bytes. The region array below takes
    // four 32-bit corners, 16 bytes, so a batch of 4 adds 80 bytes to the host counter.
    m_pOrignInput = static_cast<uint16_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, 4 * images));
    if (!m_pOrignInput) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_pOrignInput))");
        return ZVOP_NNX_EFAIL;
    }
    m_pOrignRoi = static_cast<int32_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, 16 * images));
    if (!m_pOrignRoi) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_pOrignRoi))");
        return ZVOP_NNX_EFAIL;
    }
    m_host_mem_size += 20 * images;
    const CYoloPostNodeDef* d = dynamic_cast<const CYoloPostNodeDef*>(m_node_def);
    if (!d) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (pNodeDef))");
        return ZVOP_NNX_EFAIL;
    }
    m_layer_num = static_cast<int32_t>(m_bottom_name.size());
    m_max_obj_num = d->m_max_obj_num;
    m_user_data_chn_num = d->m_user_data_chn_num > 0 ? d->m_user_data_chn_num : 0;
    m_alg_utils = m_workspace ? m_workspace->algUtils() : nullptr;
    if (init_params() != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// The three steps depend on their order. init_workspace allocates the slot arrays that
// init_layer_params fills, and init_config_params reads the strings copied here. The first failing
// step prevents the later ones.
int32_t CYoloPostProcNode::init_params() {
    const char* fn = "init_params";
    const CYoloPostNodeDef* d = dynamic_cast<const CYoloPostNodeDef*>(m_node_def);
    m_str_proc_type = d->m_str_proc_type;
    m_input_protocol = d->m_input_protocol;
    m_opt_mode = d->m_opt_mode;
    if (init_workspace() != 0 || init_config_params() != 0 || init_layer_params() != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// The scratch matrix the operator writes per call and the published output matrix over the
// output buffer, both of batch x max_obj records.
int32_t CYoloPostProcNode::createMatrices(int32_t max_obj, uint32_t out_flags) {
    // Both callers have already limited batch * records * record size to 0x7FFFFFFF bytes, so the
    // row count fits the 32-bit size below.
    const int64_t rows = static_cast<int64_t>(m_batch_size) * max_obj;
    const int32_t sizes[2] = {static_cast<int32_t>(rows), m_record_size};
    zvop_matrix_t scratch = nullptr, out = nullptr;
    if (ZVOP_Matrix_Create2(&scratch, 2, sizes, nullptr, ZVOP_MATRIX_8U, nullptr, nullptr, 0) !=
            0 ||
        ZVOP_Matrix_AddMemHandle(scratch, m_hMem) != 0) {
        // Until it is in m_created_matrices a matrix has no other owner, so a failure here has to
        // destroy it on the spot. Once listed, it is left to destroyAll.
        if (scratch) ZVOP_Matrix_Destroy(scratch);
        NNX_LOGE_FN("init_workspace", "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    m_created_matrices.push_back(scratch);
    m_scratch = scratch;
    // This matrix is laid over m_output and not given storage of its own: run writes records
    // through m_output.virt, and readers of the top blob see the same bytes.
    if (ZVOP_Matrix_Create2(&out, 2, sizes, nullptr, ZVOP_MATRIX_8U, m_output.virt,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(m_output.phys)),
                            out_flags) != 0 ||
        ZVOP_Matrix_AddMemHandle(out, m_hMem) != 0) {
        if (out) ZVOP_Matrix_Destroy(out);
        NNX_LOGE_FN("init_workspace", "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    m_created_matrices.push_back(out);
    m_out_matrix = out;
    if (m_workspace->set_buffer_matrix(m_top_name[0], m_name, out) != 0) {
        NNX_LOGE_FN("init_workspace", "%s\n", "s32Ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Checks the counts, fixes the record size and allocates what depends on it. m_record_size must be
// set before createMatrices, which uses it as the row length.
int32_t CYoloPostProcNode::init_workspace() {
    const char* fn = "init_workspace";
    if (m_layer_num <= 0) {
        NNX_LOGE_FN(fn, "%s\n", "m_layer_num > 0");
        return ZVOP_NNX_EFAIL;
    }
    if (m_top_name.empty()) {
        NNX_LOGE_FN(fn, "%s\n", "m_top_name.size() == 1");
        return ZVOP_NNX_EFAIL;
    }
    if (m_max_obj_num < 1 || m_batch_size < 1) {
        NNX_LOGE_FN(fn, "max_object_num:%d and batch:%d must be over than 0\n", m_max_obj_num,
                    m_batch_size);
        return ZVOP_NNX_EFAIL;
    }
    // Each user channel adds one 4-byte value. With two channels a record takes 76 + 8 = 84 bytes,
    // and a polygon record 76 + 8 + 16 = 100.
    m_record_size = kRecordBytes + 4 * m_user_data_chn_num + (isPoly() ? kPolyExtra : 0);
    // Formed in 64 bits so that a large batch and detection limit cannot wrap around before the
    // size check. A batch of 8 with 300 objects and 76-byte records needs 182400 bytes.
    const uint64_t outBytes = static_cast<uint64_t>(m_batch_size) *
                              static_cast<uint64_t>(m_max_obj_num) *
                              static_cast<uint64_t>(m_record_size);
    const size_t layers = static_cast<size_t>(m_layer_num);
    // Layer and anchor slots hold one 8-byte pointer per layer, the box counts one 4-byte integer.
    // The anchor slots are always of memory type 0, so they are added to the host counter on their
    // own.
    if (outBytes > 0x7FFFFFFFu || !alloc(&m_output, static_cast<size_t>(outBytes), m_mem_type) ||
        !alloc(&m_layer_slots, 8 * layers, m_mem_type) || !alloc(&m_anchor_slots, 8 * layers, 0) ||
        !alloc(&m_numboxes, 4 * layers, m_mem_type)) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    m_host_mem_size += 8 * layers;
    if (createMatrices(m_max_obj_num, 0) != 0) return ZVOP_NNX_EFAIL;
    // The 12 bytes per layer are the 8-byte layer slot and the 4-byte box count. reinit_workspace
    // has to use the same factor of three for the output size, or the counters drift with each
    // change of the limit.
    const uint64_t added = static_cast<uint64_t>(outBytes) * 3 + 12 * layers;
    if (m_mem_type == 0)
        m_host_mem_size += added;
    else
        m_dev_mem_size += added;
    return 0;
}

// Translates the definition's texts and numbers into the operator's configuration. Unknown texts
// are errors and do not fall back to a default, while an empty protocol or optimisation mode
// selects the value 0.
int32_t CYoloPostProcNode::init_config_params() {
    const char* fn = "init_config_params";
    const CYoloPostNodeDef* d = dynamic_cast<const CYoloPostNodeDef*>(m_node_def);
    zvivs_alg_utils_yolopost_config_tag& cfg = m_stParam.alg_utils_yolo_cfg;
    std::memset(&cfg, 0, sizeof cfg);
    const Variant* v = nullptr;
    // The loop does not stop at a match, which changes nothing because each text occurs once. The
    // comparison is exact, so "V5" is not found.
    for (const Variant& e : kVariants)
        if (m_str_proc_type == e.text) v = &e;
    if (!v) {
        NNX_LOGE_FN(fn, "Unknown proc_type (%s)\n", m_str_proc_type.c_str());
        return ZVOP_NNX_EFAIL;
    }
    cfg.proc_type = v->code;
    if (m_input_protocol.empty() || m_input_protocol == "general") {
        cfg.input_protocol = 0;
    } else if (m_input_protocol == "pico") {
        cfg.input_protocol = 1;
    } else {
        NNX_LOGE_FN(fn, "Unknown input_protocol (%s)\n", m_input_protocol.c_str());
        return ZVOP_NNX_EFAIL;
    }
    cfg.user_data_chn_num = m_user_data_chn_num;
    if (d->m_str_activate_type == "logistic") {
        cfg.activate_type = ZVIVS_ALG_UTILS_YOLOPOST_ACT_LOGISTIC;
    } else if (d->m_str_activate_type == "smooth_logistic") {
        cfg.activate_type = ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC;
    } else {
        NNX_LOGE_FN(fn, "Unknown ActivateType (%s)\n", d->m_str_activate_type.c_str());
        return ZVOP_NNX_EFAIL;
    }
    // The forced size is taken only when both values are positive. run relies on this: it tests
    // the forced width alone and then uses the forced height too.
    if (d->m_net_w > 0 && d->m_net_h > 0) {
        m_force_net_w = d->m_net_w;
        m_force_net_h = d->m_net_h;
        NNX_LOGI_FN(fn, "m_force_net_w:%d m_force_net_h:%d\n", m_force_net_w, m_force_net_h);
    }
    cfg.multi_objects = static_cast<uint32_t>(d->m_multi_objects);
    // The operator reads one score threshold (and, when given, one overlap threshold) per class.
    const int32_t classes = d->m_class_num;
    m_thresh_num = static_cast<int32_t>(d->m_thresh.size());
    m_nms_num = static_cast<int32_t>(d->m_nms_class_thresh.size());
    // More thresholds than classes are accepted, fewer are not. With 80 classes, 80 scores and no
    // overlap list pass, but a single overlap value is refused, because a list that is present
    // must cover every class.
    if (classes < 1 || m_thresh_num < classes || (m_nms_num > 0 && m_nms_num < classes)) {
        NNX_LOGE_FN(fn, "classes num:%d needs as many activation_thresh(%d) and nms_thresh(%d)\n",
                    classes, m_thresh_num, m_nms_num);
        return ZVOP_NNX_EFAIL;
    }
    const size_t tb = sizeof(float) * static_cast<size_t>(m_thresh_num);
    // The second buffer is only for answering GET_DET_PARAMS, so callers get a copy and not the
    // values the operator reads.
    if (!alloc(&m_thresh, tb, 0) || !alloc(&m_thresh_copy, tb, 0)) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    std::copy(d->m_thresh.begin(), d->m_thresh.end(), floats(m_thresh));
    m_host_mem_size += 2 * tb;
    if (m_nms_num > 0) {
        const size_t nb = sizeof(float) * static_cast<size_t>(m_nms_num);
        if (!alloc(&m_nms, nb, 0)) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        std::copy(d->m_nms_class_thresh.begin(), d->m_nms_class_thresh.end(), floats(m_nms));
        m_host_mem_size += nb;
    }
    // The configuration keeps the addresses and not the values. UPDATE_THRESH can therefore
    // overwrite the buffer in place, but replacing the buffer would mean setting these pointers
    // again.
    cfg.nms_class = m_nms_num > 0 ? floats(m_nms) : nullptr;
    cfg.thresh = floats(m_thresh);
    cfg.nms_all = d->m_nms_all;
    cfg.maxObjectNum = m_max_obj_num;
    cfg.batch_group_size = d->m_batch_group_size == -1 ? 1 : d->m_batch_group_size;
    cfg.classes = classes;
    cfg.correct_align_size = 0;
    cfg.coords = v->coords;
    // Sizes of 1 stand in until run writes the real ones before each operator call.
    cfg.orig_width = cfg.orig_height = cfg.net_width = cfg.net_height = 1;
    // This has to come after the thresholds, cfg.nms_all and cfg.classes are set, since
    // fill_rpn_data reads all of them.
    if (isPico() && fill_rpn_data(nullptr) != 0) return ZVOP_NNX_EFAIL;
    if (m_opt_mode.empty() || m_opt_mode == "common") {
        cfg.opt_mode = 0;
    } else if (m_opt_mode == "nms-near") {
        cfg.opt_mode = 1;
    } else {
        NNX_LOGE_FN(fn, "Unknown opt_mode (%s)\n", m_opt_mode.c_str());
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// The pico protocol's parameter rows in the attribute matrix "rpn_data": per group of four rows
// and class, the overlap threshold, the score threshold and two ones. With `thresh` only the
// score rows' first class follows a threshold update.
int32_t CYoloPostProcNode::fill_rpn_data(const float* thresh) {
    // A null argument selects the full fill during create; otherwise only one value is updated.
    // The same test picks the function name shown in the log.
    const char* fn = thresh ? "control" : "init_config_params";
    const zvivs_alg_utils_yolopost_config_tag& cfg = m_stParam.alg_utils_yolo_cfg;
    zvop_matrix_t rpn = nullptr;
    if (m_workspace->get_attr_matrix("rpn_data", &rpn) != 0) return ZVOP_NNX_EFAIL;
    ZVOP_Matrix_Write(rpn);
    if (ZVOP_Matrix_Ndims(rpn) < 2 || ZVOP_Matrix_ElementSize(rpn) != 4) {
        NNX_LOGE_FN(fn, "%s\n", "rpn data is a matrix of floats");
        return ZVOP_NNX_EFAIL;
    }
    // Row and column are followed by zeros so that the index array is long enough for a matrix of
    // up to five dimensions.
    auto at = [&](int32_t row, int32_t col) {
        int32_t idx[5] = {row, col, 0, 0, 0};
        return static_cast<float*>(ZVOP_Matrix_Ptr2(rpn, idx));
    };
    if (thresh) {
        // Row 1 is the score row of the first group of four. Just its first column is changed,
        // with the first value of the new list.
        float* second = at(1, 0);
        if (!second) return ZVOP_NNX_EFAIL;
        NNX_LOGW_FN(fn, "Update thresh(%f-->%f) for all classes\n", static_cast<double>(*second),
                    static_cast<double>(thresh[0]));
        *second = thresh[0];
        return 0;
    }
    if (ZVOP_Matrix_Size(rpn, 1) != cfg.classes) {
        NNX_LOGE_FN(fn, "rpn data input class num %d must be same as net config class num %d\n",
                    ZVOP_Matrix_Size(rpn, 1), cfg.classes);
        return ZVOP_NNX_EFAIL;
    }
    // Only complete groups of four are filled. A matrix with 10 rows has 2 groups, and rows 8 and
    // 9 keep what they had.
    const int32_t groups = ZVOP_Matrix_Size(rpn, 0) / 4;
    for (int32_t g = 0; g < groups; ++g) {
        for (int32_t j = 0; j < cfg.classes; ++j) {
            // The overlap threshold is the stricter of the class value and the general one: 0.5
            // for the class with 0.45 in general gives 0.45. Classes without a value of their own
            // use the general one.
            float* rows[4] = {at(4 * g, j), at(4 * g + 1, j), at(4 * g + 2, j), at(4 * g + 3, j)};
            if (!rows[0] || !rows[1] || !rows[2] || !rows[3]) return ZVOP_NNX_EFAIL;
            *rows[0] = j < m_nms_num ? std::min(floats(m_nms)[j], cfg.nms_all) : cfg.nms_all;
            *rows[1] = floats(m_thresh)[j];
            *rows[2] = 1.0f;
            *rows[3] = 1.0f;
        }
    }
    return 0;
}

// Copies each layer's anchor list into its own block and records its address and box count at the
// layer's index, as the operator reads both arrays in parallel. The last two buffers serve
// GET_DET_PARAMS, so that the command does not have to allocate.
int32_t CYoloPostProcNode::init_layer_params() {
    const char* fn = "init_layer_params";
    const CYoloPostNodeDef* d = dynamic_cast<const CYoloPostNodeDef*>(m_node_def);
    if (d->m_anchors.size() < static_cast<size_t>(m_layer_num)) {
        NNX_LOGE_FN(fn, "anchors/boxes has %d lists, fewer than the %d layers\n",
                    static_cast<int>(d->m_anchors.size()), m_layer_num);
        return ZVOP_NNX_EFAIL;
    }
    // Starts from empty blocks, so destroy can go over the whole vector even if a later allocation
    // fails halfway.
    m_anchor_tables.assign(static_cast<size_t>(m_layer_num), Block());
    int32_t* numboxes = static_cast<int32_t*>(m_numboxes.virt);
    void** slots = static_cast<void**>(m_anchor_slots.virt);
    m_total_anchors = 0;
    for (int32_t i = 0; i < m_layer_num; ++i) {
        const std::vector<float>& a = d->m_anchors[static_cast<size_t>(i)];
        // Anchors are width and height pairs of floats. Six values make 3 boxes and 24 bytes; a
        // seventh value without a partner is dropped.
        numboxes[i] = static_cast<int32_t>(a.size() / 2);
        const size_t bytes = 8 * static_cast<size_t>(numboxes[i]);
        Block& table = m_anchor_tables[static_cast<size_t>(i)];
        // A layer without anchors gets no block, because alloc refuses zero bytes. Its slot then
        // holds null and its box count is 0.
        if (bytes > 0) {
            if (!alloc(&table, bytes, 0)) {
                NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
                return ZVOP_NNX_EFAIL;
            }
            std::copy(a.begin(), a.begin() + 2 * numboxes[i], floats(table));
        }
        slots[i] = table.virt;
        m_total_anchors += numboxes[i];
        m_host_mem_size += bytes;
        zvop_matrix_t m = nullptr;
        if (m_workspace->get_buffer_matrix(m_bottom_name[static_cast<size_t>(i)], m_name, &m) !=
                0 ||
            ZVOP_Matrix_Ndims(m) != 4) {
            NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Ndims(nodeMatrix) == 4");
            return ZVOP_NNX_EFAIL;
        }
    }
    // At least one pair is requested, so that a model with no anchors at all does not fail in
    // alloc.
    const size_t anchorBytes = 8 * static_cast<size_t>(std::max(m_total_anchors, 1));
    if (!alloc(&m_numboxes_copy, 4 * static_cast<size_t>(m_layer_num), 0) ||
        !alloc(&m_anchor_copy, anchorBytes, 0)) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    m_host_mem_size +=
        4 * static_cast<uint64_t>(m_layer_num) + 8 * static_cast<uint64_t>(m_total_anchors);
    return 0;
}

// Rewrites one output record in place. The operator's coordinates are fractions of the image
// region, and this turns them into fractions of the full image. Records for which no usable
// geometry exists are left as they are.
void CYoloPostProcNode::correct(uint8_t* rec) const {
    int32_t k = 0;
    // Fields are moved with memcpy because the record is a plain byte array with no declared type.
    std::memcpy(&k, rec + (isPoly() ? kPolyImageField : kImageField), sizeof k);
    const uint32_t proc = m_stParam.alg_utils_yolo_cfg.proc_type;
    // Only the rotated variants carry an angle, so for the others the field is set to zero. This
    // happens before any early return, so it also applies to records whose coordinates stay
    // unchanged.
    if (!isPoly() && proc != ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180 &&
        proc != ZVIVS_ALG_UTILS_YOLOPOST_YoloV8_OBB) {
        const float zero = 0.0f;
        std::memcpy(rec + kAngleField, &zero, sizeof zero);
    }
    // With a single image described, its geometry serves every record, whatever image index the
    // record carries. Otherwise the index selects the region.
    const int32_t i = m_img_num == 1 ? 0 : k;
    // A record of an image the geometry does not describe keeps the operator's coordinates.
    if (i < 0 || i >= m_img_num) return;
    const int32_t* roi = m_pOrignRoi + 4 * i;
    const float W = m_pOrignInput[2 * i], H = m_pOrignInput[2 * i + 1];
    // The region's corners are inclusive, so columns 100 to 299 are 200 wide.
    const float Wr = static_cast<float>(roi[2] - roi[0] + 1);
    const float Hr = static_cast<float>(roi[3] - roi[1] + 1);
    // A region as large as the image needs no mapping. The check for zero sizes protects the
    // divisions below.
    if ((Wr == W && Hr == H) || W <= 0 || H <= 0) return;
    const float L = static_cast<float>(roi[0]), T = static_cast<float>(roi[1]);
    float v[8];
    std::memcpy(v, rec, sizeof v);
    if (isPoly()) {
        // Each corner is scaled to region pixels, shifted by the region's origin and divided by
        // the image size. With an image 1000 wide and a region from 200 to 699, x = 0.5 becomes
        // (500 * 0.5 + 200) / 1000 = 0.45.
        for (int p = 0; p < 8; p += 2) {
            v[p] = (Wr * v[p] + L) / W;
            v[p + 1] = (Hr * v[p + 1] + T) / H;
        }
        std::memcpy(rec, v, sizeof v);
        return;
    }
    v[0] = (Wr * v[0] + L) / W;
    v[1] = (Hr * v[1] + T) / H;
    // Width and height are only scaled, since an offset moves a box but does not resize it. In a
    // region half as wide as the image, 0.2 becomes 0.1.
    v[2] = Wr * v[2] / W;
    v[3] = Hr * v[3] / H;
    // Only the first four floats go back. The other values read into v belong to different fields
    // here, among them the image index at offset 24.
    std::memcpy(rec, v, 4 * sizeof(float));
}

void CYoloPostProcNode::print_params() const {
    const zvivs_alg_utils_yolopost_config_tag& c = m_stParam.alg_utils_yolo_cfg;
    const float* t = c.thresh;
    // Yields 0.0 for a class that has no threshold, so the fixed format with three values also
    // works for models with one or two classes.
    auto th = [&](int k) { return k < m_thresh_num ? static_cast<double>(t[k]) : 0.0; };
    std::printf("***************yolopost(%s) runtime params**************\n", m_name.c_str());
    std::printf("m_use_algutils_flag:1\n");
    std::printf(
        "yolo config : proc_type:%d obj thresh[0]:%f [1]:%f [2]:%f maxObjectNum:%d "
        "multi_objects:%d nms_all:%f net_w:%d net_h:%d orig_w:%d orig_h:%d correct_align_size:%d",
        static_cast<int>(c.proc_type), th(0), th(1), th(2), c.maxObjectNum,
        static_cast<int>(c.multi_objects), static_cast<double>(c.nms_all), c.net_width,
        c.net_height, c.orig_width, c.orig_height, c.correct_align_size);
    for (int k = 0; k < m_nms_num && k < 3; ++k)
        std::printf(" nms[%d]:%f", k, static_cast<double>(c.nms_class[k]));
    std::printf("\n");
    const int32_t* numboxes = static_cast<const int32_t*>(m_numboxes.virt);
    for (int32_t i = 0; i < m_layer_num; ++i) {
        std::printf("yolo layer[%d] : classes:%d numboxes:%d %s", i, c.classes, numboxes[i],
                    m_bottom_name[static_cast<size_t>(i)].c_str());
        const float* a = floats(m_anchor_tables[static_cast<size_t>(i)]);
        // At most three anchors are shown per layer. A layer without anchors has a null table,
        // which is not read because its count is 0.
        for (int32_t k = 0; k < numboxes[i] && k < 3; ++k)
            std::printf(" (%f,%f)", static_cast<double>(a[2 * k]),
                        static_cast<double>(a[2 * k + 1]));
        std::printf("\n");
    }
    std::printf("****************************************************\n");
}

// Collects the detections of the current batch in m_output and publishes how many there are. It
// needs the rectification parameters from control first, because without them neither the grouping
// nor the mapping back is defined.
int32_t CYoloPostProcNode::run() {
    const char* fn = "run";
    NNX_CHECK_RET(m_top_name.size() == 1, ZVOP_NNX_EFAIL);
    if (!m_out_matrix || !m_scratch) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_pOutMatrix))");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t batch = get_bottom_batch();
    if (batch < 0) {
        NNX_LOGE_FN(fn, "get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    if (!m_rectify_set) {
        NNX_LOGE_FN(fn, "please call control api with cmd yolo_set_rectify_params first\n");
        return ZVOP_NNX_EFAIL;
    }
    zvivs_alg_utils_yolopost_config_tag& cfg = m_stParam.alg_utils_yolo_cfg;
    if (cfg.proc_type == ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180 && m_fix_mode == 0) {
        NNX_LOGE_FN(fn,
                    "YoloV5_Rot180 only support fix_scale!!!!!! please check your json's preproc "
                    "node's param <fixed_scale> , can't be 0 !!!\n");
        return ZVOP_NNX_EFAIL;
    }
    // One configuration carries one original size, so the batch can go in a single call only if
    // all regions have the same size or the scale mode does not use it. Otherwise each image gets
    // its own call: a batch of 4 with mixed regions means 4 calls.
    const int32_t group = (m_same_roi || m_fix_mode == 0) ? batch : 1;
    if (m_print_params) print_params();
    ZVOP_Matrix_Read(m_scratch);
    // The output buffer is shared by the whole batch. Images have no fixed share, so one image may
    // use more than m_max_obj_num records if others use fewer.
    const int64_t capacity = static_cast<int64_t>(m_batch_size) * m_max_obj_num;
    int64_t count = 0;
    zvop_matrix_t* layers = static_cast<zvop_matrix_t*>(m_layer_slots.virt);
    const void* const* anchors = static_cast<const void* const*>(m_anchor_slots.virt);
    uint8_t* out = static_cast<uint8_t*>(m_output.virt);
    const int32_t origin[2] = {0, 0};
    for (int32_t start = 0; start < batch && group > 0; start += group) {
        // The matrices are fetched anew for each pass, so handles left from an earlier run are not
        // used.
        for (int32_t i = 0; i < m_layer_num; ++i) {
            zvop_matrix_t m = nullptr;
            if (m_workspace->get_buffer_matrix(m_bottom_name[static_cast<size_t>(i)], m_name, &m) !=
                    0 ||
                ZVOP_Matrix_Ndims(m) != 4) {
                NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Ndims(nodeMatrix) == 4");
                return ZVOP_NNX_EFAIL;
            }
            layers[i] = m;
        }
        cfg.net_width = m_force_net_w ? m_force_net_w : m_net_w;
        cfg.net_height = m_force_net_w ? m_force_net_h : m_net_h;
        // The region of the group's first image gives the original size, which holds for the whole
        // group because a larger group has equal regions in this mode. Images beyond the described
        // ones use the network size.
        if (m_fix_mode != 0 && start < m_img_num) {
            const int32_t* roi = m_pOrignRoi + 4 * start;
            cfg.orig_width = roi[2] - roi[0] + 1;
            cfg.orig_height = roi[3] - roi[1] + 1;
        } else {
            cfg.orig_width = cfg.net_width;
            cfg.orig_height = cfg.net_height;
        }
        cfg.batch_current = std::min(group, batch - start);
        // The start index tells the operator which part of the batch this pass covers, as the
        // layer matrices themselves hold the full batch.
        cfg.batch_start = start;
        cfg.fixed_scale = m_fix_mode;
        if (ZVIVS_ALG_Utils_YoloPostProcess(m_alg_utils, &cfg, layers, anchors,
                                            static_cast<uint32_t>(m_layer_num), m_numboxes.virt,
                                            m_scratch) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        // The active length of the scratch matrix is the number of records from this pass alone.
        // The next pass starts it over, which is why the records are moved out right away.
        const int32_t n = nodeutil::activeLength(m_scratch);
        if (n < 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        // Records are copied in one block and never past the output buffer.
        const int64_t kept = std::min<int64_t>(n, capacity - count);
        if (kept > 0) {
            const uint8_t* src = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(m_scratch, origin));
            uint8_t* dst = out + count * m_record_size;
            std::memcpy(dst, src, static_cast<size_t>(kept) * static_cast<size_t>(m_record_size));
            // Coordinates are mapped in the output copy, after the move, so the scratch matrix
            // keeps the operator's own values.
            for (int64_t j = 0; j < kept; ++j) correct(dst + j * m_record_size);
        }
        // With room for 600 records, 590 already stored and 20 new ones, 10 are kept, the count is
        // set to 600 and the remaining images are left out. This ends with a warning and still
        // publishes a valid result.
        if (count + n > capacity) {
            NNX_LOGW_FN(fn, "Never should not come here(detect num:%d, max:%d)\n",
                        static_cast<int>(count + n), static_cast<int>(capacity));
            count = capacity;
            break;
        }
        count += n;
    }
    ZVOP_Matrix_Write(m_out_matrix);
    // The count becomes the active length of the published matrix, since the buffer past it may
    // hold records of an earlier run. A run without detections sets it to 0.
    if (nodeutil::setBatch(m_out_matrix, static_cast<int32_t>(count)) != 0) {
        NNX_LOGE_FN("update_result", "%s\n", "s32Ret == 0");
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Frees what create and reinit_workspace obtained. After an early return the call can be repeated,
// because released blocks are empty and freed pointers are null. With m_thresh and m_out_matrix
// gone, control treats the node as not created.
int32_t CYoloPostProcNode::destroy() {
    const char* fn = "destroy";
    Block* blocks[] = {&m_nms, &m_thresh, &m_output, &m_layer_slots, &m_numboxes};
    for (Block* b : blocks) release(b);
    for (Block& t : m_anchor_tables) release(&t);
    m_anchor_tables.clear();
    release(&m_anchor_slots);
    ZVIVS_SDK_Utils_MemHndl mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(m_hMem);
    if (m_pOrignInput) {
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(mem, m_pOrignInput) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(m_hMem, m_pOrignInput)");
            return ZVOP_NNX_EFAIL;
        }
        m_pOrignInput = nullptr;
    }
    if (m_pOrignRoi) {
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(mem, m_pOrignRoi) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(m_hMem, m_pOrignRoi)");
            return ZVOP_NNX_EFAIL;
        }
        m_pOrignRoi = nullptr;
    }
    if (nodeutil::destroyAll(m_created_matrices, fn) != 0) return ZVOP_NNX_EFAIL;
    m_scratch = m_out_matrix = nullptr;
    release(&m_thresh_copy);
    release(&m_numboxes_copy);
    release(&m_anchor_copy);
    return 0;
}

// Replaces the output buffer and both matrices for a limit of n detections per image. Matrices
// made for the old limit are destroyed before their buffer is released, since the output matrix
// lies over it.
int32_t CYoloPostProcNode::reinit_workspace(int32_t n) {
    const char* fn = "reinit_workspace";
    const uint64_t bytes = static_cast<uint64_t>(m_batch_size) *
                           static_cast<uint64_t>(m_record_size) * static_cast<uint64_t>(n);
    // The new buffer first: when it cannot be had the node keeps the old one and its maximum.
    Block fresh;
    if (bytes > 0x7FFFFFFFu || !alloc(&fresh, static_cast<size_t>(bytes), m_mem_type)) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    // Taken while m_max_obj_num still holds the old limit; the member is changed only after the
    // counters have been adjusted.
    const int64_t oldScratch =
        static_cast<int64_t>(m_batch_size) * m_max_obj_num * static_cast<int64_t>(m_record_size);
    if (nodeutil::destroyAll(m_created_matrices, fn) != 0) {
        Block tmp = fresh;
        release(&tmp);
        return ZVOP_NNX_EFAIL;
    }
    // If creating the new matrices fails, these stay null and run refuses to work, instead of
    // using handles that were just destroyed.
    m_scratch = m_out_matrix = nullptr;
    Block old = m_output;
    m_output = fresh;
    if (release(&old) != 0) NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
    if (createMatrices(n, 0x20) != 0) return ZVOP_NNX_EFAIL;
    // This adds up to three times the change in output size, matching init_workspace. For batch 1,
    // 76-byte records and a limit going from 100 to 150, it is 2 * 3800 + 3800 = 11400 bytes. A
    // lower limit gives a negative value, hence the signed types.
    const int64_t delta = 2 * static_cast<int64_t>(m_batch_size) * m_record_size *
                              (static_cast<int64_t>(n) - m_max_obj_num) +
                          static_cast<int64_t>(bytes) - oldScratch;
    uint64_t& counter = m_mem_type == 0 ? m_host_mem_size : m_dev_mem_size;
    counter = static_cast<uint64_t>(static_cast<int64_t>(counter) + delta);
    m_max_obj_num = n;
    m_stParam.alg_utils_yolo_cfg.maxObjectNum = n;
    // The top blob now refers to a different matrix, so nodes that registered for this event are
    // told its name and can fetch it again. If one of them fails, the call reports failure
    // although the new limit is already in force.
    for (const Listener& l : m_listeners) {
        if (static_cast<uint32_t>(l.code) != NODE_CMD_UPDATE_INPUT) continue;
        if (l.node->control(NODE_CMD_UPDATE_INPUT, const_cast<char*>(m_top_name[0].c_str())) !=
            ZVOP_NNX_SOK) {
            NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == s32Ret");
            return ZVOP_NNX_EFAIL;
        }
    }
    return 0;
}

// Settings are checked before they are stored, and each command returns directly from its case. A
// null parameter goes to the common handler first, because the cases read through it.
int32_t CYoloPostProcNode::control(uint32_t cmd, void* param) {
    const char* fn = "control";
    if (!param) return nodeutil::answerCommon(*this, cmd, param, false);
    zvivs_alg_utils_yolopost_config_tag& cfg = m_stParam.alg_utils_yolo_cfg;
    // Stands for a finished create: output matrix, thresholds and region array must all exist. The
    // test below compares command codes as numbers, so it covers each code up to that of the
    // detection limit command.
    const bool created = m_out_matrix && m_thresh.virt && m_pOrignRoi;
    if (cmd <= ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM && !created) {
        NNX_LOGE_FN(fn, "yolo node %s is not created, cmd : %d\n", m_name.c_str(),
                    static_cast<int>(cmd));
        return ZVOP_NNX_EFAIL;
    }
    switch (cmd) {
        case ZVOP_NNX_NODE_YOLO_SET_RECTIFY_PARAMS: {
            const yolo_rectify_param* p = static_cast<const yolo_rectify_param*>(param);
            if (p->fix_mode > 3) {
                NNX_LOGE_FN(fn, "unsupport pParam->fix_mode : %d\n", static_cast<int>(p->fix_mode));
                return ZVOP_NNX_EFAIL;
            }
            if (p->correct_align_size > 2) {
                NNX_LOGE_FN(fn, "correct_align_size(%d) should be less than %d\n",
                            p->correct_align_size, 3);
                return ZVOP_NNX_EFAIL;
            }
            // The geometry arrays were sized for m_batch_size images in create, so a larger count
            // would write past their end.
            if (p->imgNum == 0 || p->imgNum > static_cast<uint32_t>(std::max(m_batch_size, 0))) {
                NNX_LOGE_FN(fn,
                            "error pParam->imgNum : %d  shold less than %d and more than zero\n",
                            static_cast<int>(p->imgNum), m_batch_size);
                return ZVOP_NNX_EFAIL;
            }
            if (!p->pImage) {
                NNX_LOGE_FN(fn, "error pParam->pImage is null\n");
                return ZVOP_NNX_EFAIL;
            }
            m_same_roi = 1;
            m_img_num = static_cast<int32_t>(p->imgNum);
            for (uint32_t i = 0; i < p->imgNum; ++i) {
                m_pOrignInput[2 * i] = static_cast<uint16_t>(ZVOP_Image_Width(p->pImage[i]));
                m_pOrignInput[2 * i + 1] = static_cast<uint16_t>(ZVOP_Image_Height(p->pImage[i]));
                if (ZVOP_Image_GetROI(p->pImage[i], m_pOrignRoi + 4 * i) != 0) {
                    NNX_LOGE_FN(fn, "%s\n", "((ret) == (0))");
                    return ZVOP_NNX_EFAIL;
                }
            }
            // Only the extents are compared, not the positions. Regions 0, 0, 99, 99 and 50, 50,
            // 149, 149 count as equal, because correct applies each image's own offset afterwards.
            for (int32_t i = 1; i < m_img_num && m_same_roi; ++i) {
                const int32_t* a = m_pOrignRoi;
                const int32_t* b = m_pOrignRoi + 4 * i;
                if (b[2] - b[0] != a[2] - a[0] || b[3] - b[1] != a[3] - a[1]) m_same_roi = 0;
            }
            m_fix_mode = convertScaleModeToNode(static_cast<int32_t>(p->fix_mode));
            // Set only after every image has delivered its region, so a failed first attempt does
            // not open the way for run.
            m_rectify_set = 1;
            cfg.correct_align_size = p->correct_align_size;
            return 0;
        }
        // The reply points into buffers of this node. They are copies, so changing them does not
        // affect detection, but the next such call overwrites them and destroy frees them.
        case ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS: {
            yolo_det_params* p = static_cast<yolo_det_params*>(param);
            std::copy(floats(m_thresh), floats(m_thresh) + cfg.classes, floats(m_thresh_copy));
            int32_t* numboxes = static_cast<int32_t*>(m_numboxes_copy.virt);
            float* anchors = floats(m_anchor_copy);
            const int32_t* own = static_cast<const int32_t*>(m_numboxes.virt);
            for (int32_t i = 0; i < m_layer_num; ++i) {
                numboxes[i] = own[i];
                const float* a = floats(m_anchor_tables[static_cast<size_t>(i)]);
                // The layers' anchors are written one after another without gaps. With 3 boxes in
                // each layer, layer 1 starts at float 6 and layer 2 at float 12, so a reader needs
                // the box counts to find them.
                if (a) anchors = std::copy(a, a + 2 * own[i], anchors);
            }
            p->layer_num = m_layer_num;
            p->max_obj_num = m_max_obj_num;
            p->coords = cfg.coords;
            p->classes = cfg.classes;
            p->thresh = floats(m_thresh_copy);
            p->numboxes = numboxes;
            p->anchors = floats(m_anchor_copy);
            p->activate_type = static_cast<int32_t>(cfg.activate_type);
            return 0;
        }
        case ZVOP_NNX_NODE_YOLO_UPDATE_THRESH: {
            const yolo_thresh_param* p = static_cast<const yolo_thresh_param*>(param);
            if (!p->thresh) {
                NNX_LOGE_FN(fn, "%s\n", "(NULL != (pParam->thresh))");
                return ZVOP_NNX_EFAIL;
            }
            // The count must match exactly, because the copy below replaces one value per class
            // and the operator reads as many.
            if (p->classNum != static_cast<uint32_t>(cfg.classes)) {
                NNX_LOGE_FN(fn, "%s\n",
                            "((pParam->classNum) == "
                            "((zvop_uint32_t)m_stParam.alg_utils_yolo_cfg.classes))");
                return ZVOP_NNX_EFAIL;
            }
            std::copy(p->thresh, p->thresh + p->classNum, floats(m_thresh));
            // In the pico protocol the score threshold is also kept in the attribute matrix, which
            // has to follow the update.
            if (isPico()) fill_rpn_data(p->thresh);
            return 0;
        }
        case ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM: {
            uint32_t n = 0;
            std::memcpy(&n, param, sizeof n);
            if (n == 0) {
                NNX_LOGE_FN(fn, "yolo max detect obj num must be over than 0\n");
                return ZVOP_NNX_EFAIL;
            }
            // An unchanged limit is answered before the pico check, so a pico node accepts its
            // present value and refuses only a real change. It also saves a rebuild and the
            // notification of the listeners.
            if (static_cast<int64_t>(n) == m_max_obj_num) {
                NNX_LOGW_FN(fn, "set the same max_obj_num:%d\n", static_cast<int>(n));
                return 0;
            }
            if (isPico()) {
                NNX_LOGE_FN(fn, "pico yolo not support set max_obj_num:%d\n", static_cast<int>(n));
                return ZVOP_NNX_EFAIL;
            }
            if (n > 0x7FFFFFFFu || reinit_workspace(static_cast<int32_t>(n)) != 0) {
                NNX_LOGE_FN(fn, "%s\n", "ret == 0");
                return ZVOP_NNX_EFAIL;
            }
            return 0;
        }
        case ZVOP_NNX_NODE_YOLO_SET_ACTIVE_CLASS_NUM: {
            uint32_t n = 0;
            std::memcpy(&n, param, sizeof n);
            // The limit is the length of the per-class overlap list. A node configured without
            // that list has a length of 0 and refuses every value.
            if (n == 0 || n > static_cast<uint32_t>(m_nms_num)) {
                NNX_LOGE_FN(
                    fn, "yolo max detect obj num must be over than 0  &&  <= max_class_num:%d\n",
                    m_nms_num);
                return ZVOP_NNX_EFAIL;
            }
            if (isPico()) {
                NNX_LOGE_FN(fn, "pico yolo not support set active_class_num:%d\n",
                            static_cast<int>(n));
                return ZVOP_NNX_EFAIL;
            }
            cfg.active_class_num = static_cast<int32_t>(n);
            return 0;
        }
        case ZVOP_NNX_NODE_YOLO_SET_OPT_MODE: {
            uint32_t n = 0;
            std::memcpy(&n, param, sizeof n);
            if (n > 1) {
                NNX_LOGE_FN(fn, "not support opt_mode:%d\n", static_cast<int>(n));
                return ZVOP_NNX_EFAIL;
            }
            cfg.opt_mode = n;
            return 0;
        }
        // Stores who wants to hear about which event. The node pointer is kept and used later by
        // reinit_workspace, so the registered node has to outlive its entry here.
        case NODE_CMD_REGISTER_NODE: {
            const RegisterNodeRecord* r = static_cast<const RegisterNodeRecord*>(param);
            m_listeners.push_back(Listener{r->sub_code, r->node});
            return 0;
        }
        case ZVOP_NNX_NODE_SET_NET_SIZE: {
            // The parameter is two 16-bit values, width then height. run uses them only when the
            // definition did not force a network size.
            uint16_t size[2];
            std::memcpy(size, param, sizeof size);
            m_net_w = size[0];
            m_net_h = size[1];
            return 0;
        }
        default:
            return nodeutil::answerCommon(*this, cmd, param, false);
    }
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeYolo, CYoloPostProcNode)
