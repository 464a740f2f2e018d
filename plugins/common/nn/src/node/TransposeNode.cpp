// Carries blobs between a network's own names and suffixed twins, changing element type or storage
// layout on the way. The constructor seeds per-blob tables, control fills them with types, and
// create reads them to pick a mode for each blob, so types have to arrive before create. On the
// output side create publishes a suffixed top fed from the plain bottom; on the input side a
// suffixed bottom feeds the plain top. run then walks the stored modes in blob order, and
// GET_BLOB_NAME tells callers which suffixed name replaced a plain one. Matrices made here stay in
// m_own_matrices until destroy.
#define KV_SOURCE_NAME "src/node/TransposeNode"

#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/ShapeNodes.h"

namespace ZVOP {
namespace NNX {

namespace {

// One of these is stored per blob in m_convert_modes. run only tests for kModeConvert, which
// becomes the last argument of followBatch.
constexpr int32_t kModeSame = 1;
constexpr int32_t kModeConvert = 3;

// Storage orders list the logical axes from outermost to innermost in memory. With axes n c h w,
// {0, 2, 3, 1} means n h w c; the three-axis table is the same idea with one spatial axis. The
// plain table has five entries so that one array serves matrices of up to five axes.
const int32_t kPlainOrder[5] = {0, 1, 2, 3, 4};
const int32_t kChannelsLast4[4] = {0, 2, 3, 1};
const int32_t kChannelsLast3[3] = {0, 2, 1};

}  // namespace

CTransposeNode::CTransposeNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    if (graph) m_transpose_suffix = graph->transposeSuffix();
    // The keys entered here are the only blob names that setTypes and the input-matrix command
    // accept later, since both look a name up and never insert. A type of -1 means that nothing
    // was declared for the blob.
    for (const std::string& b : m_bottom_name) {
        m_map_infer_bottom_matrix_type[b] = -1;
        m_map_infer_json_bottom_data_type[b] = -1;
        m_map_infer_json_top_data_type[b] = -1;
        m_map_input_matrix_set[b] = 0;
    }
}

CTransposeNode::~CTransposeNode() {
    destroy();
}

// Builds one mode and one pair of suffixed names per blob, so m_convert_modes, m_suffixed_bottom
// and m_suffixed_top share the index of m_bottom_name. A failure on one blob ends the loop at
// once; matrices created for earlier blobs are already in m_own_matrices, where destroy finds
// them.
int32_t CTransposeNode::create() {
    m_alg_utils = m_workspace ? m_workspace->algUtils() : nullptr;
    if (!m_alg_utils) {
        NNX_LOGE("Please create algtuils handle first\n");
        return ZVOP_NNX_EFAIL;
    }
    // The net names the nodes it inserts with the suffix; a model cannot declare one.
    if (m_transpose_suffix.empty() || m_name.find(m_transpose_suffix) == std::string::npos) {
        NNX_LOGE("transpose node can't support admin set\n");
        return ZVOP_NNX_EFAIL;
    }
    // Blobs are paired by index from here on, so unequal counts would make m_top_name[i] run past
    // its end.
    if (m_top_name.size() != m_bottom_name.size()) {
        NNX_LOGE(" m_top_name.size():%lu can't != m_bottom_name.size():%lu\n",
                 static_cast<unsigned long>(m_top_name.size()),
                 static_cast<unsigned long>(m_bottom_name.size()));
        return ZVOP_NNX_EFAIL;
    }
    m_convert_modes.clear();
    m_suffixed_bottom.clear();
    m_suffixed_top.clear();
    for (size_t i = 0; i < m_bottom_name.size(); ++i) {
        m_suffixed_bottom.push_back(m_bottom_name[i] + m_transpose_suffix);
        m_suffixed_top.push_back(m_top_name[i] + m_transpose_suffix);
        const int32_t ret = m_is_output_transpose ? createOutputSide(i) : createInputSide(i);
        if (ret != 0) return ZVOP_NNX_EFAIL;
    }
    m_created = 1;
    return 0;
}

// Decides in a fixed order what to publish as the suffixed top: a declared type that differs from
// the bottom's forces a conversion, then a plain layout is passed through, then a channels-last
// layout is converted. Any other layout is refused. In the pass-through case the suffixed name
// refers to the bottom's own matrix and nothing is allocated.
int32_t CTransposeNode::createOutputSide(size_t i) {
    const std::string& t = m_top_name[i];
    zvop_matrix_t matrix1 = nullptr;
    if (nodeutil::firstMatrix(m_workspace, m_bottom_name[i], &matrix1) != 0) {
        NNX_LOGE_FN("create", "%s\n", "0 == s32Ret");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(matrix1)) {
        NNX_LOGE_FN("create", "%s\n", "ZVOP_Matrix_Is_Valid(matrix1)");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t n = ZVOP_Matrix_Ndims(matrix1);
    const int32_t m = ZVOP_Matrix_Type(matrix1);
    auto declared = m_map_infer_json_top_data_type.find(t);
    // A missing entry and an entry still at its initial value both give -1, so either way the
    // layout alone decides below.
    const int32_t d = declared == m_map_infer_json_top_data_type.end() ? -1 : declared->second;
    zvop_matrix_t published = matrix1;
    int32_t mode = kModeSame;
    if (d != -1 && d != m) {
        NNX_LOGI_FN("create", "infer_json_top_data_type:%d != infer_top_matrix_type:%d \n", d, m);
        mode = kModeConvert;
        m_bottom_dump_name_mode = 1;
        if (nodeutil::createLike(&published, matrix1, d, 32) != 0) {
            NNX_LOGE_FN("create", "%s\n", "s32Ret == ZVOP_NNX_SOK");
            return ZVOP_NNX_EFAIL;
        }
        // Recorded before the matrix is published, so a failing set_buffer_matrix still leaves it
        // where destroy can free it.
        m_own_matrices.push_back(published);
    } else if (n == 2 || ZVOP_Matrix_CheckStorageOrder(matrix1, kPlainOrder)) {
        m_dump_name_mode = -1;
    } else if ((n == 4 && ZVOP_Matrix_CheckStorageOrder(matrix1, kChannelsLast4)) ||
               (n == 3 && ZVOP_Matrix_CheckStorageOrder(matrix1, kChannelsLast3))) {
        mode = kModeConvert;
        m_dump_name_mode = 1;
        // The layout conversion asks for 32-bit floats whatever the bottom's type is. This branch
        // is reached only when no type was declared or the declared one equals the bottom's.
        if (nodeutil::createLike(&published, matrix1, ZVOP_MATRIX_32F, 32) != 0) {
            NNX_LOGE_FN("create", "%s\n", "s32Ret == ZVOP_NNX_SOK");
            return ZVOP_NNX_EFAIL;
        }
        m_own_matrices.push_back(published);
    } else {
        NNX_LOGE_FN("create",
                    "transpose bottom matrix order only support n c h w    or    n h w c\n");
        return ZVOP_NNX_EFAIL;
    }
    m_convert_modes.push_back(mode);
    if (m_workspace->set_buffer_matrix(m_suffixed_top[i], m_name, published) != 0) {
        NNX_LOGE_FN("create", "%s\n", "s32Ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    // Keyed by the plain top name, which is what a GET_BLOB_NAME query carries. The entry is
    // written last, so a blob whose publishing failed is not reported as renamed.
    m_map_suffixed_blob[t] = m_suffixed_top[i];
    return 0;
}

// Works backwards from the output side: the matrix already known under the top name is the model
// to follow. When the types differ, a matrix of the declared type is created after it and
// published as the suffixed bottom, and run later carries the data from there into the top.
int32_t CTransposeNode::createInputSide(size_t i) {
    const std::string& t = m_top_name[i];
    zvop_matrix_t matrix1 = nullptr;
    if (nodeutil::firstMatrix(m_workspace, t, &matrix1) != 0) {
        NNX_LOGE_FN("create", "%s\n", "0 == s32Ret");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(matrix1)) {
        NNX_LOGE_FN("create", "%s\n", "ZVOP_Matrix_Is_Valid(matrix1)");
        return ZVOP_NNX_EFAIL;
    }
    auto jt = m_map_infer_json_bottom_data_type.find(t);
    auto kt = m_map_infer_bottom_matrix_type.find(t);
    const int32_t j = jt == m_map_infer_json_bottom_data_type.end() ? -1 : jt->second;
    const int32_t k = kt == m_map_infer_bottom_matrix_type.end() ? -1 : kt->second;
    // Two types that were never set are both -1 and so count as equal, which leads to the
    // pass-through. No rename is recorded on this path, so a GET_BLOB_NAME query for the blob
    // answers found = 0.
    if (j == k) {
        NNX_LOGI_FN("create", "infer_json_bottom_data_type == infer_bottom_matrix_type:%d\n", j);
        m_convert_modes.push_back(kModeSame);
        m_bottom_dump_name_mode = -1;
        if (m_workspace->set_buffer_matrix(m_suffixed_top[i], m_name, matrix1) != 0) {
            NNX_LOGE_FN("create", "%s\n", "s32Ret == ZVOP_NNX_SOK");
            return ZVOP_NNX_EFAIL;
        }
        return 0;
    }
    NNX_LOGI_FN("create", "infer_json_bottom_data_type:%d != infer_bottom_matrix_type:%d \n", j, k);
    m_convert_modes.push_back(kModeConvert);
    m_bottom_dump_name_mode = 1;
    zvop_matrix_t own = nullptr;
    if (nodeutil::createLike(&own, matrix1, j, 32) != 0) {
        NNX_LOGE_FN("create", "%s\n", "s32Ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    m_own_matrices.push_back(own);
    if (m_workspace->set_buffer_matrix(m_suffixed_bottom[i], m_name, own) != 0) {
        NNX_LOGE_FN("create", "%s\n", "s32Ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    m_map_suffixed_blob[m_bottom_name[i]] = m_suffixed_bottom[i];
    return 0;
}

int32_t CTransposeNode::destroy() {
    return nodeutil::destroyAll(m_own_matrices, "destroy");
}

// Brings each destination in line with its source through followBatch, stopping at the first
// failure. The direction flag picks the name pair: plain bottom to suffixed top for outputs,
// suffixed bottom to plain top for inputs.
int32_t CTransposeNode::run() {
    for (size_t i = 0; i < m_convert_modes.size(); ++i) {
        if (!m_is_output_transpose) {
            auto set = m_map_input_matrix_set.find(m_bottom_name[i]);
            // An input whose matrix was set directly is skipped, since copying would write over
            // what the caller supplied. The flag is not cleared here, so the skip also holds for
            // later runs.
            if (set != m_map_input_matrix_set.end() && set->second != 0) continue;
        }
        const std::string& from = m_is_output_transpose ? m_bottom_name[i] : m_suffixed_bottom[i];
        const std::string& to = m_is_output_transpose ? m_suffixed_top[i] : m_top_name[i];
        if (nodeutil::followBatch(m_workspace, from, to, m_alg_utils,
                                  m_convert_modes[i] == kModeConvert) != 0)
            return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Shared by the three type commands, which differ only in the map and the texts for the log.
// Entries are applied one at a time: in a list of three whose second name is unknown, the first
// type stays written, the third is not reached and the call fails. An empty list succeeds, even
// with null items.
int32_t CTransposeNode::setTypes(const void* param, std::unordered_map<std::string, int32_t>& map,
                                 const char* what, const char* map_name) {
    const NameValueList* list = static_cast<const NameValueList*>(param);
    if (list->num > 0 && !list->items) {
        NNX_LOGE("%s\n", "(NULL != (pParam->items))");
        return ZVOP_NNX_EFAIL;
    }
    for (uint32_t k = 0; k < list->num; ++k) {
        const std::string name =
            nodeutil::fieldText(list->items[k].name, sizeof list->items[k].name);
        auto it = map.find(name);
        if (it == map.end()) {
            NNX_LOGE("[%s] %s failed can't match %s in %s\n", m_name.c_str(), what, name.c_str(),
                     map_name);
            return ZVOP_NNX_EFAIL;
        }
        it->second = list->items[k].value;
    }
    return 0;
}

int32_t CTransposeNode::control(uint32_t cmd, void* param) {
    // The cases below read through param, so a null one has to leave before the switch.
    if (!param) return nodeutil::answerCommon(*this, cmd, param, true);
    switch (cmd) {
        case NODE_CMD_INFER_SET_INPUT_MATRIX: {
            const InputMatrixParam* p = static_cast<const InputMatrixParam*>(param);
            NNX_LOGI(
                "[%s] IAT_SetInputMatrix , when trig inner transpose , send "
                "NODE_CMD_INFER_SET_INPUT_MATRIX to inferenceNode\n",
                m_name.c_str());
            const std::string name = nodeutil::fieldText(p->blob_name, sizeof p->blob_name);
            auto it = m_map_input_matrix_set.find(name);
            if (it == m_map_input_matrix_set.end()) {
                NNX_LOGE(
                    "transpose node control NODE_CMD_INFER_SET_INPUT_MATRIX failed, "
                    "pParam->blob_name:%s is not in the map\n",
                    name.c_str());
                return ZVOP_NNX_EFAIL;
            }
            it->second = 1;
            return 0;
        }
        case NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE:
            return setTypes(param, m_map_infer_bottom_matrix_type,
                            "NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE",
                            "m_map_infer_bottom_matrix_type");
        case NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE:
            return setTypes(param, m_map_infer_json_bottom_data_type,
                            "NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE",
                            "m_map_infer_json_bottom_data_type");
        case NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_TOP_DATA_TYPE:
            return setTypes(param, m_map_infer_json_top_data_type,
                            "NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_TOP_DATA_TYPE",
                            "m_map_infer_json_top_data_type");
        // The record is both question and answer: its name field is overwritten with the suffixed
        // name. An unknown blob is an ordinary answer, so callers have to look at found and not
        // just at the return value.
        case NODE_CMD_TRANSPOSE_GET_BLOB_NAME: {
            BlobRenameRecord* r = static_cast<BlobRenameRecord*>(param);
            auto it = m_map_suffixed_blob.find(nodeutil::fieldText(r->name, sizeof r->name));
            if (it == m_map_suffixed_blob.end()) {
                r->found = 0;
                return 0;
            }
            nodeutil::copyText(r->name, sizeof r->name, it->second);
            r->found = 1;
            return 0;
        }
        default:
            return nodeutil::answerCommon(*this, cmd, param, true);
    }
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeTranspose, CTransposeNode)
