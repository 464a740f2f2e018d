// Prepares anchors, thresholds and configuration for a detection head once in create, then hands
// them with the current input maps to one operator call in decode. The base class supplies the
// shared machinery: run goes straight to runGroups, and control lets answerCommon try a command
// first. m_cfg is the shared state; geometry exposes some of its fields by address and decode
// passes the whole structure on. Class groups can be replaced between runs and are checked
// completely before the old ones are dropped.
#define KV_SOURCE_NAME "src/node/VLFusionHeadNode"

#include "plugins/common/nn/src/node/VLFusionHeadNode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/RegisterOpUtil.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

namespace {

// One entry per pyramid level, finest first. The base size is eight times the stride at every
// level, so an anchor spans eight cells on its own map.
constexpr int32_t kBaseSize[CVLFusionHeadNode::kLevels] = {64, 128, 256, 512, 1024};
constexpr int32_t kStride[CVLFusionHeadNode::kLevels] = {8, 16, 32, 64, 128};
// Fills the cells of the class-group table that hold no index, so a list shorter than the longest
// one can be told from real entries.
constexpr int32_t kNoIndex = -5555;

// Returns the one-based position in the table: "MEAN" gives 1, "MAX" 2 and "POWER2" 7. The order
// of the names is therefore part of the operator's configuration and must not change. The match is
// case-sensitive, and the caller detects an unknown name by a negative result.
int32_t scoreMethod(const std::string& name) {
    static const char* const names[] = {"MEAN",         "MAX",     "POWER", "SUM",
                                        "INDEX_SELECT", "NONZERO", "POWER2"};
    for (int32_t i = 0; i < 7; ++i)
        if (name == names[i]) return i + 1;
    return ZVOP_NNX_EFAIL;
}

}  // namespace

CVLFusionHeadNode::CVLFusionHeadNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : CDetHeadNode(def, graph, ctx, ws) {}

CVLFusionHeadNode::~CVLFusionHeadNode() {
    destroy();
}

// Hands out addresses inside m_cfg, so a value stored through them is what the next decode passes
// to the operator. The memset in init_config_params clears the values but leaves the addresses
// valid.
CDetHeadNode::CallGeometry CVLFusionHeadNode::geometry() {
    return {&m_cfg.orig_width,  &m_cfg.orig_height,        &m_cfg.net_width,
            &m_cfg.net_height,  &m_cfg.maxObjectNum,       &m_cfg.batch_current,
            &m_cfg.batch_start, &m_cfg.correct_align_size, &m_cfg.fix_mode};
}

// Copies the settings from the definition first, because the three init steps read the members and
// not just the definition. Each step runs only if the one before succeeded.
int32_t CVLFusionHeadNode::create() {
    const char* fn = "create";
    const CVLFusionHeadNodeDef* d = dynamic_cast<const CVLFusionHeadNodeDef*>(m_node_def);
    if (!d || m_top_name.size() != 1) {
        NNX_LOGE_FN(fn, "%s\n", "m_top_name.size() == 1");
        return ZVOP_NNX_EFAIL;
    }
    if (allocGeometry() != 0) return ZVOP_NNX_EFAIL;
    max_obj_num = d->m_max_obj_num;
    // The division drops a remainder: 15 bottoms give 5 levels, but so do 16. That is why
    // init_workspace compares the number of bottoms as well as the number of levels.
    m_layer_num = static_cast<int32_t>(m_bottom_name.size() / 3);
    m_score_agg = d->m_score_agg;
    m_enable_centerness = d->m_enable_centerness;
    int32_t ret = init_workspace();
    if (ret == 0) ret = init_config_params();
    if (ret == 0) ret = init_layer_params();
    if (ret != 0) {
        NNX_LOGE_FN("init_params", "%s\n", "s32Ret == 0");
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Checks the shape of the node, computes the base anchors, then builds one grid per level that
// stays fixed until destroy. A grid takes its height and width from the box map of its level, so
// the box maps must already have their final size here.
int32_t CVLFusionHeadNode::init_workspace() {
    const char* fn = "init_workspace";
    if (m_layer_num <= 0) {
        NNX_LOGE_FN(fn, "%s\n", "m_layer_num > 0");
        return ZVOP_NNX_EFAIL;
    }
    // The anchor table has five levels; three maps per level.
    if (m_layer_num != kLevels || m_bottom_name.size() != 3u * kLevels) {
        NNX_LOGE_FN(fn, "%d bottoms: the head takes 3 x %d maps\n",
                    static_cast<int>(m_bottom_name.size()), kLevels);
        return ZVOP_NNX_EFAIL;
    }
    if (max_obj_num < 1) {
        NNX_LOGE_FN(fn, "max_object_num:%d must be over 0\n", max_obj_num);
        return ZVOP_NNX_EFAIL;
    }
    for (int32_t k = 0; k < kLevels; ++k) {
        // The box is centred on the first cell with inclusive corners. For level 0, c = (8 - 1) /
        // 2 = 3.5 and h = (64 - 1) / 2 = 31.5, so the corners are -28, -28, 35, 35.
        const float c = (kStride[k] - 1) / 2.0f, h = (kBaseSize[k] - 1) / 2.0f;
        const float a[4] = {c - h, c - h, c + h, c + h};
        std::memcpy(m_base_anchor[k], a, sizeof a);
        std::printf("anchor[%d] : %f %f %f %f\n", k, a[0], a[1], a[2], a[3]);
    }
    for (int32_t k = 0; k < kLevels; ++k) {
        zvop_matrix_t box = nullptr;
        if (m_workspace->get_buffer_matrix(m_bottom_name[k], m_name, &box) != 0 ||
            ZVOP_Matrix_Ndims(box) != 4) {
            NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Ndims(nodeMatrix) == 4");
            return ZVOP_NNX_EFAIL;
        }
        const int32_t H = ZVOP_Matrix_Size(box, 2), W = ZVOP_Matrix_Size(box, 3);
        const int64_t cells = static_cast<int64_t>(H) * W;
        // The product is formed in 64 bits, and the limit of a quarter of INT32_MAX keeps all four
        // planes together countable in a 32-bit integer.
        if (H < 1 || W < 1 || cells > INT32_MAX / 4) return ZVOP_NNX_EFAIL;
        const int32_t sizes[2] = {4, static_cast<int32_t>(cells)};
        zvop_matrix_t grid = nullptr;
        if (ZVOP_Matrix_Create2(&grid, 2, sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0) !=
                0 ||
            !grid) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        // Listed right after creation, so the grid is already on record if attaching the memory
        // handle fails.
        m_ws_list.push_back(grid);
        if (m_hMem && ZVOP_Matrix_AddMemHandle(grid, m_hMem) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        m_anchor[k] = grid;
        ZVOP_Matrix_Write(grid);
        const int32_t s = kStride[k];
        // Plane p holds one corner coordinate for every cell, row by row; even planes move with x
        // and odd ones with y. On level 0 with stride 8, the cell at y = 1, x = 2 gets -28 + 16 =
        // -12, -28 + 8 = -20, 35 + 16 = 51 and 35 + 8 = 43.
        for (int32_t p = 0; p < 4; ++p) {
            const int32_t at[2] = {p, 0};
            float* plane = static_cast<float*>(ZVOP_Matrix_Ptr2(grid, at));
            const float base = m_base_anchor[k][p];
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    plane[y * W + x] = base + static_cast<float>((p % 2 == 0 ? x : y) * s);
        }
    }
    return makeBuffers(max_obj_num);
}

// Clears m_cfg and fills it again, so anything put there earlier is lost. The thresholds have to
// be made before m_cfg.thresh and m_cfg.nms_class are assigned, and the class counts are checked
// before the thresholds are made.
int32_t CVLFusionHeadNode::init_config_params() {
    const char* fn = "init_config_params";
    const CVLFusionHeadNodeDef* d = dynamic_cast<const CVLFusionHeadNodeDef*>(m_node_def);
    const int32_t method = scoreMethod(m_score_agg);
    if (method < 0) {
        NNX_LOGE_FN(fn, "Unknown score_agg (%s)\n", m_score_agg.c_str());
        return ZVOP_NNX_EFAIL;
    }
    std::memset(&m_cfg, 0, sizeof m_cfg);
    m_cfg.score_agg = method;
    m_cfg.candidates_per_layer = d->m_pre_nms_top_n;
    if (!classesFit(d->m_class_num, d->m_thresh.size(), d->m_nms_class_thresh.size(), fn))
        return ZVOP_NNX_EFAIL;
    // An empty attribute threshold list is passed as a null pointer together with a first argument
    // of 1, a filled one by address together with a 2. The two arguments have to change together.
    if (makeThresholds(d->m_min_attr_thresh.empty() ? 1 : 2, d->m_thresh,
                       d->m_min_attr_thresh.empty() ? nullptr : &d->m_min_attr_thresh,
                       d->m_nms_class_thresh, true) != 0)
        return ZVOP_NNX_EFAIL;
    m_scratch.assign(d->m_thresh.size(), 0.0f);
    m_host_mem_size += d->m_thresh.size() * 4;
    m_cfg.nms_all = d->m_nms_all;
    m_cfg.nms_class = m_nms;
    m_cfg.thresh = m_thresh;
    m_cfg.maxObjectNum = max_obj_num;
    // A definition value of -1 stands for unset and becomes groups of one image.
    m_cfg.batch_group_size = d->m_batch_group_size == -1 ? 1 : d->m_batch_group_size;
    // Sizes start at 1 and not 0 until real geometry is stored through the pointers from geometry.
    m_cfg.orig_width = m_cfg.orig_height = m_cfg.net_width = m_cfg.net_height = 1;
    m_cfg.correct_align_size = 0;
    m_cfg.classes = d->m_class_num;
    m_cfg.zero_based_class_id = d->m_disable_minus_one;
    return 0;
}

// Looks at the first m_layer_num bottoms, which are the box maps in the order takeInputs uses, and
// only checks that they have four dimensions. Nothing is stored, as decode fetches the matrices
// again.
int32_t CVLFusionHeadNode::init_layer_params() {
    const char* fn = "init_layer_params";
    for (int32_t j = 0; j < m_layer_num; ++j) {
        zvop_matrix_t m = nullptr;
        if (m_workspace->get_buffer_matrix(m_bottom_name[j], m_name, &m) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        if (ZVOP_Matrix_Ndims(m) != 4) {
            NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Ndims(nodeMatrix) == 4");
            return ZVOP_NNX_EFAIL;
        }
    }
    return 0;
}

// The bottoms are grouped by kind and not by level: all box maps, then all centerness maps, then
// all logits. With five levels, bottom 7 is t = 1, j = 2, the centerness map of level 2. Fetching
// on each decode picks up a matrix that was replaced in the workspace since the last run.
int32_t CVLFusionHeadNode::takeInputs() {
    zvop_matrix_t* groups[3] = {m_box, m_center, m_logits};
    for (int32_t t = 0; t < 3; ++t)
        for (int32_t j = 0; j < m_layer_num; ++j) {
            zvop_matrix_t m = nullptr;
            if (m_workspace->get_buffer_matrix(m_bottom_name[t * m_layer_num + j], m_name, &m) !=
                    0 ||
                !m) {
                NNX_LOGE_FN("run", "%s\n", "s32Ret == 0");
                return ZVOP_NNX_EFAIL;
            }
            groups[t][j] = m;
        }
    return 0;
}

int32_t CVLFusionHeadNode::decode() {
    if (takeInputs() != 0) return ZVOP_NNX_EFAIL;
    // The group table is optional: the operator gets a null pointer until setClassGroups has
    // stored an id matrix.
    m_cfg.token_map = m_groups[0] ? m_groups : nullptr;
    // Centerness maps are looked up even when the option is off, so those bottoms must exist, but
    // the operator then gets null in their place.
    return ZVIVS_ALG_Utils_VL_Fusion_Head(m_workspace->algUtils(), &m_cfg, m_logits, nullptr, m_box,
                                          m_enable_centerness ? m_center : nullptr, m_anchor,
                                          static_cast<uint32_t>(m_layer_num), m_decoded) == 0
               ? 0
               : ZVOP_NNX_EFAIL;
}

int32_t CVLFusionHeadNode::run() {
    return runGroups();
}

// The configuration line is left without a line break, because printNmsAndEnd continues it.
void CVLFusionHeadNode::printRuntime() {
    std::printf("***************VL_fusion_head(%s) runtime params**************\n", m_name.c_str());
    std::printf(
        "VF_fusion_head config : score_cvt_method:%d obj thresh[0]:%f [1]:%f [2]:%f "
        "maxObjectNum:%d pre_nms_top_n:%d nms_all:%f net_w:%d net_h:%d orig_w:%d orig_h:%d "
        "correct_align_size:%d",
        m_cfg.score_agg, threshAt(0), threshAt(1), threshAt(2), m_cfg.maxObjectNum,
        m_cfg.candidates_per_layer, static_cast<double>(m_cfg.nms_all), m_cfg.net_width,
        m_cfg.net_height, m_cfg.orig_width, m_cfg.orig_height, m_cfg.correct_align_size);
    printNmsAndEnd();
}

// Adjusts the device memory total after the detection limit changed. Each 64-byte record is
// counted twice, and the change in size of m_decoded is added: with batch 2 and a limit raised
// from 100 to 150, the first part is 2 * 64 * 2 * 50 = 12800 bytes. The arithmetic is signed
// because a lower limit gives a negative change.
void CVLFusionHeadNode::countRebuild(int32_t old_count, int32_t count, uint64_t old_decoded) {
    const int64_t delta = 2 * 64 * static_cast<int64_t>(std::max(m_batch_size, 1)) *
                          (static_cast<int64_t>(count) - old_count);
    const int64_t dec =
        static_cast<int64_t>(oputil::matrixBytes(m_decoded)) - static_cast<int64_t>(old_decoded);
    // The creation counts nothing here, so a rebuild for fewer detections than at creation
    // would take the total below zero; it stops at zero rather than wrapping around.
    const int64_t total = static_cast<int64_t>(m_dev_mem_size) + delta + dec;
    m_dev_mem_size = total > 0 ? static_cast<uint64_t>(total) : 0;
}

// Turns the caller's nested lists into an id list and a dense table indexed by class, list and
// position. Until both new matrices are complete, any failure returns with the old groups still in
// use.
int32_t CVLFusionHeadNode::setClassGroups(const void* param) {
    const char* fn = "control";
    const zvop_nnx_class_groups_t* p = static_cast<const zvop_nnx_class_groups_t*>(param);
    const int32_t K = m_nms_num > 0 ? m_nms_num : m_cfg.classes;
    // Everything is checked before the old groups are given up: ids must fit the table's K + 1
    // rows and at most K of them fit the id list.
    if (p->count < 0 || (p->count > 0 && !p->entries)) {
        NNX_LOGE_FN(fn, "class groups: %d entries\n", p->count);
        return ZVOP_NNX_EFAIL;
    }
    std::map<int32_t, std::vector<std::vector<int32_t>>> groups;
    int32_t lmax = 0, nmax = 0;
    for (int32_t e = 0; e < p->count; ++e) {
        const zvop_nnx_class_group_t& g = p->entries[e];
        if (g.class_id < 0 || g.class_id > K || g.list_num < 0 ||
            (g.list_num > 0 && (!g.list_len || !g.lists))) {
            NNX_LOGE_FN(fn, "class group %d: class id %d (at most %d) with %d lists refused\n", e,
                        g.class_id, K, g.list_num);
            return ZVOP_NNX_EFAIL;
        }
        // An id that appears in several entries collects the lists of all of them under one key.
        // The map also sorts the ids, which fixes their order in the id matrix.
        auto& lists = groups[g.class_id];
        for (int32_t j = 0; j < g.list_num; ++j) {
            if (g.list_len[j] < 0 || (g.list_len[j] > 0 && !g.lists[j])) {
                NNX_LOGE_FN(fn, "class group %d list %d refused\n", e, j);
                return ZVOP_NNX_EFAIL;
            }
            // The indices are copied, so the caller's arrays are not needed after the call. A list
            // of length zero is kept as an empty one and later shows up as a table row of kNoIndex
            // only.
            lists.emplace_back(g.lists[j], g.lists[j] + g.list_len[j]);
            nmax = std::max(nmax, g.list_len[j]);
        }
        lmax = std::max(lmax, g.list_num);
    }
    if (static_cast<int32_t>(groups.size()) > K) {
        NNX_LOGE_FN(fn, "%d class ids, at most %d\n", static_cast<int>(groups.size()), K);
        return ZVOP_NNX_EFAIL;
    }
    // Merged entries can hold more lists than any single one: a class given once with 2 lists and
    // once with 3 needs 5 rows, while the loop above only saw 3. Without this second pass the fill
    // below would run into the next class.
    for (const auto& g : groups) lmax = std::max(lmax, static_cast<int32_t>(g.second.size()));
    const int32_t idSize = std::max(K, 1);
    // Sizes of at least 1 keep the matrices creatable when no groups are given. Zero entries then
    // produce a table of K + 1 cells, each holding kNoIndex.
    const int32_t tsizes[3] = {K + 1, std::max(lmax, 1), std::max(nmax, 1)};
    zvop_matrix_t ids = nullptr, table = nullptr;
    if (ZVOP_Matrix_Create2(&ids, 1, &idSize, nullptr, ZVOP_MATRIX_32S, nullptr, nullptr, 0) != 0 ||
        ZVOP_Matrix_Create2(&table, 3, tsizes, nullptr, ZVOP_MATRIX_32S, nullptr, nullptr, 0) !=
            0 ||
        (m_hMem && (ZVOP_Matrix_AddMemHandle(ids, m_hMem) != 0 ||
                    ZVOP_Matrix_AddMemHandle(table, m_hMem) != 0))) {
        if (ids) ZVOP_Matrix_Destroy(ids);
        if (table) ZVOP_Matrix_Destroy(table);
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    ZVOP_Matrix_Write(ids);
    ZVOP_Matrix_Write(table);
    int32_t* idp = static_cast<int32_t*>(ZVOP_Matrix_Ptr2(ids, nullptr));
    int32_t* tp = static_cast<int32_t*>(ZVOP_Matrix_Ptr2(table, nullptr));
    std::fill(idp, idp + idSize, 0);
    std::fill(tp, tp + static_cast<int64_t>(tsizes[0]) * tsizes[1] * tsizes[2], kNoIndex);
    int32_t d = 0;
    for (const auto& g : groups) {
        idp[d++] = g.first;
        // The offset is worked out in 64 bits. With 4 lists of up to 8 indices per class, class 2,
        // list 1, position 3 lands at (2 * 4 + 1) * 8 + 3 = 75.
        for (size_t j = 0; j < g.second.size(); ++j)
            for (size_t n = 0; n < g.second[j].size(); ++n)
                tp[(static_cast<int64_t>(g.first) * tsizes[1] + static_cast<int64_t>(j)) *
                       tsizes[2] +
                   static_cast<int64_t>(n)] = g.second[j][n];
    }
    // The unused tail of the id matrix holds 0, which is also a valid class id, so the active
    // range has to be cut to the d ids really written.
    ZVOP_Matrix_SetActiveRange(ids, 0, 0, d);
    // The old handles leave m_ws_list before they are destroyed, so the list is not left with a
    // dead matrix.
    for (zvop_matrix_t old : m_groups) {
        if (!old) continue;
        m_ws_list.erase(std::remove(m_ws_list.begin(), m_ws_list.end(), old), m_ws_list.end());
        ZVOP_Matrix_Destroy(old);
    }
    m_groups[0] = ids;
    m_groups[1] = table;
    m_ws_list.push_back(ids);
    m_ws_list.push_back(table);
    m_class_groups.swap(groups);
    m_cfg.token_map = m_groups;
    return 0;
}

// The shared commands are tried first under this node's own command codes. handled, and not the
// return value, tells whether one matched, because a matched command may also fail.
int32_t CVLFusionHeadNode::control(uint32_t cmd, void* param) {
    bool handled = false;
    const int32_t ret = answerCommon(cmd, param, ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS,
                                     ZVOP_NNX_NODE_VL_UPDATE_THRESH,
                                     ZVOP_NNX_NODE_VL_UPDATE_MAX_DET_NUM, m_cfg.classes, &handled);
    if (handled) return ret;
    if (cmd == ZVOP_NNX_NODE_VL_SET_CLASS_GROUPS) return setClassGroups(param);
    NNX_LOGE_FN("control", "unsupport cmd : %d\n", static_cast<int>(cmd));
    return ZVOP_NNX_EFAIL;
}

// These arrays are plain references: grids and group matrices are listed in m_ws_list, and the
// input maps come from the workspace. Clearing them first leaves no member pointing at a matrix
// that the shared cleanup may free.
int32_t CVLFusionHeadNode::destroy() {
    std::fill(std::begin(m_groups), std::end(m_groups), nullptr);
    for (int32_t k = 0; k < kLevels; ++k)
        m_logits[k] = m_center[k] = m_box[k] = m_anchor[k] = nullptr;
    return destroyCommon();
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeVLFusionHead, CVLFusionHeadNode)
