// Diagnostics of the serial net that act on single nodes: debug input matrices and the node
// information file.
#define KV_SOURCE_NAME "src/core/Net"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Net.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxDump.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/Node.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/Workspace.h"

namespace ZVOP {
namespace NNX {

namespace {

constexpr uint32_t kDebugSlots = 8;

// The workspace blobs behind one input of a node: for an inference node the engine blobs its
// input maps to, for every other node the input itself.
std::vector<std::string> blobsOf(const INode* node, const std::string& input) {
    if (node->m_node_type == NodeTypeInference) {
        const CInferenceNodeDef* def = dynamic_cast<const CInferenceNodeDef*>(node->m_node_def);
        if (!def) return {};
        auto it = def->m_map_input_name.find(input);
        return it == def->m_map_input_name.end() ? std::vector<std::string>() : it->second;
    }
    return {input};
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    for (const std::string& e : list)
        if (e == s) return true;
    return false;
}

}  // namespace

int32_t CSerialNet::fill_debug_bottom_matrix(INode* node) {
    const char* fn = "fill_debug_bottom_matrix";
    for (auto& entry : node->m_debug_bottom_matrix) {
        zvop_matrix_t target = nullptr;
        if (m_workspace->get_buffer_matrix(entry.first, node->m_name, &target) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        NNX_LOGI_FN(fn, "fill_debug_bottom_matrix dataCVT name:%s\n", entry.first.c_str());
        zvop_matrix_t src = entry.second;
        if (ZVIVS_ALG_Utils_DataTypeConvert(m_alg_utils, &src, 1, &target) != 0) {
            NNX_LOGE_FN(fn, "data Convert error\n");
            return ZVOP_NNX_EFAIL;
        }
    }
    return 0;
}

int32_t CSerialNet::control_get_debug_bottom_matrix(INode* node, void* param) {
    const char* fn = "control_get_debug_bottom_matrix";
    zvop_nnx_debug_matrix_t* p = static_cast<zvop_nnx_debug_matrix_t*>(param);
    if (!p) {
        NNX_LOGE_FN(fn, "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed param is null\n");
        return ZVOP_NNX_EFAIL;
    }
    if (node->m_node_type == NodeTypePreproc) {
        NNX_LOGE_FN(fn,
                    "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed error node_type:Preproc is not "
                    "support \n");
        return ZVOP_NNX_EFAIL;
    }
    if (!p->infos) {
        NNX_LOGE_FN(fn, "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed infos is null\n");
        return ZVOP_NNX_EFAIL;
    }
    if (p->num == 0) {
        NNX_LOGE_FN(fn, "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed num is == 0\n");
        return ZVOP_NNX_EFAIL;
    }
    const std::vector<std::string>& bottoms = node->m_bottom_name;
    uint32_t name_cnt = 0;
    while (name_cnt < p->num && p->infos[name_cnt].name[0] != '\0') ++name_cnt;

    auto handlesClear = [&](uint32_t v) {
        for (uint32_t k = 0; k < kDebugSlots; ++k) {
            if (p->infos[v].matrix[k]) {
                NNX_LOGE_FN(fn,
                            "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed pParam->num:%u infos[%u]."
                            "matrix[%u] is not null should be clear !!!\n",
                            p->num, v, k);
                return false;
            }
        }
        return true;
    };
    // The debug matrix of one blob: made like the blob's workspace matrix when it has none yet.
    auto debugMatrix = [&](const std::string& blob, zvop_matrix_t* out, bool* made) {
        *made = false;
        auto it = node->m_debug_bottom_matrix.find(blob);
        if (it != node->m_debug_bottom_matrix.end()) {
            *out = it->second;
            return 0;
        }
        zvop_matrix_t m = nullptr;
        if (m_workspace->get_buffer_matrix(blob, node->m_name, &m) != 0) return ZVOP_NNX_EFAIL;
        zvop_matrix_t d = nullptr;
        if (ZVOP_Matrix_Create2(&d, ZVOP_Matrix_Ndims(m), ZVOP_Matrix_Sizes(m),
                                ZVOP_Matrix_Steps(m), static_cast<uint32_t>(ZVOP_Matrix_Type(m)),
                                nullptr, nullptr, 0) != 0)
            return ZVOP_NNX_EFAIL;
        node->m_debug_bottom_matrix[blob] = d;
        *out = d;
        *made = true;
        return 0;
    };
    auto tooMany = [&](const std::vector<std::string>& blobs) {
        if (blobs.size() <= kDebugSlots) return false;
        NNX_LOGE_FN(fn,
                    "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed an input stands for %d blobs, at most "
                    "%u fit a record\n",
                    static_cast<int>(blobs.size()), kDebugSlots);
        return true;
    };

    if (name_cnt == 0) {
        NNX_LOGI_FN(fn, "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX get all bottom bottom_name.size():%lu\n",
                    static_cast<unsigned long>(bottoms.size()));
        if (p->num < bottoms.size()) {
            NNX_LOGE_FN(fn,
                        "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed pParam->num:%u should more than  "
                        "m_bottom_name num:%lu\n",
                        p->num, static_cast<unsigned long>(bottoms.size()));
            return ZVOP_NNX_EFAIL;
        }
        for (uint32_t v = 0; v < bottoms.size(); ++v) {
            if (!handlesClear(v)) return ZVOP_NNX_EFAIL;
            const std::vector<std::string> blobs = blobsOf(node, bottoms[v]);
            if (tooMany(blobs)) return ZVOP_NNX_EFAIL;
            for (size_t k = 0; k < blobs.size(); ++k) {
                if (node->m_debug_bottom_matrix.count(blobs[k])) continue;
                zvop_matrix_t d = nullptr;
                bool made = false;
                if (debugMatrix(blobs[k], &d, &made) != 0) {
                    NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
                    return ZVOP_NNX_EFAIL;
                }
                p->infos[v].matrix[k] = d;
                std::snprintf(p->infos[v].name, sizeof p->infos[v].name, "%s", blobs[k].c_str());
            }
        }
        p->num = static_cast<uint32_t>(bottoms.size());
        return 0;
    }
    if (name_cnt > bottoms.size()) {
        NNX_LOGE_FN(fn,
                    "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed name_cnt:%d should not more than  "
                    "m_bottom_name num:%lu\n",
                    static_cast<int>(name_cnt), static_cast<unsigned long>(bottoms.size()));
        return ZVOP_NNX_EFAIL;
    }
    for (uint32_t i = 0; i < name_cnt; ++i) {
        if (!handlesClear(i)) return ZVOP_NNX_EFAIL;
        const std::string name(p->infos[i].name, strnlen(p->infos[i].name, 128));
        NNX_LOGI_FN(
            fn, "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX name_cnt:%u  bottom_name.size():%lu [%u]:%s\n",
            name_cnt, static_cast<unsigned long>(bottoms.size()), i, name.c_str());
        if (!contains(bottoms, name)) {
            NNX_LOGE_FN(fn, "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed name:%s is not correct\n",
                        name.c_str());
            return ZVOP_NNX_EFAIL;
        }
        const std::vector<std::string> blobs = blobsOf(node, name);
        if (tooMany(blobs)) return ZVOP_NNX_EFAIL;
        for (size_t k = 0; k < blobs.size(); ++k) {
            zvop_matrix_t d = nullptr;
            bool made = false;
            if (debugMatrix(blobs[k], &d, &made) != 0) {
                NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
                return ZVOP_NNX_EFAIL;
            }
            p->infos[i].matrix[k] = d;
        }
    }
    p->num = name_cnt;
    return 0;
}

namespace {

struct Lists {
    std::vector<NameValueItem> items;
    uint32_t num = 0;
};

int32_t ask(INode* node, uint32_t cmd, Lists* out) {
    out->items.assign(80, NameValueItem{});
    NameValueList list{out->items.data(), 80};
    if (node->control(cmd, &list) != ZVOP_NNX_SOK) return ZVOP_NNX_EFAIL;
    out->num = list.num < 80 ? list.num : 80;
    return 0;
}

const NameValueItem* itemOf(const Lists& l, const std::string& name) {
    for (uint32_t k = 0; k < l.num; ++k)
        if (name == std::string(l.items[k].name, strnlen(l.items[k].name, 128))) return &l.items[k];
    return nullptr;
}

std::string joined(const int32_t* v, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += (k ? "_" : "") + std::to_string(v ? v[k] : 0);
    return out;
}

using Alloc = rapidjson::Document::AllocatorType;

rapidjson::Value text(const std::string& s, Alloc& a) {
    return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a);
}

// The "top" or "bottom" object of an inference node.
rapidjson::Value blobsObject(const std::vector<std::string>& names, const Lists& matrices,
                             const Lists& declared, Alloc& a) {
    rapidjson::Value obj(rapidjson::kObjectType);
    for (const std::string& n : names) {
        const NameValueItem* m = itemOf(matrices, n);
        if (!m || !ZVOP_Matrix_Is_Valid(m->matrix)) continue;
        const int nd = ZVOP_Matrix_Ndims(m->matrix);
        rapidjson::Value e(rapidjson::kObjectType);
        e.AddMember("matrix_type", text(convertMatDtToStr(ZVOP_Matrix_Type(m->matrix) & 0xF), a),
                    a);
        const NameValueItem* d = itemOf(declared, n);
        e.AddMember("json_data_type", text(d ? convertMatDtToStr(d->value) : "", a), a);
        e.AddMember("sizes", text(joined(ZVOP_Matrix_Sizes(m->matrix), nd), a), a);
        e.AddMember("steps", text(joined(ZVOP_Matrix_Steps(m->matrix), nd), a), a);
        obj.AddMember(text(n, a), e, a);
    }
    return obj;
}

}  // namespace

int32_t CSerialNet::dump_node_info(const std::vector<INode*>& nodes) {
    const char* fn = "dump_node_info";
    rapidjson::Document doc(rapidjson::kObjectType);
    Alloc& a = doc.GetAllocator();
    rapidjson::Value pre(rapidjson::kObjectType), infer(rapidjson::kObjectType);
    auto failed = [&] {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    };
    for (INode* node : nodes) {
        if (node->m_node_type == NodeTypePreproc) {
            InputCsParam cs{};
            int32_t scale = 0;
            uint16_t reso[2] = {0, 0};
            if (node->control(NNX_NODE_PREPROC_GET_OUTPUT_CS, &cs) != 0 ||
                node->control(ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE, &scale) != 0 ||
                node->control(ZVOP_NNX_NODE_PREPROC_GET_RESO, reso) != 0)
                return failed();
            rapidjson::Value e(rapidjson::kObjectType);
            e.AddMember("fix_scale", scale, a);
            e.AddMember("dst_cs", text(convertCsToStr(cs.cs), a), a);
            e.AddMember("reso_width", static_cast<unsigned>(reso[0]), a);
            e.AddMember("reso_height", static_cast<unsigned>(reso[1]), a);
            pre.AddMember(text(node->m_name, a), e, a);
        } else if (node->m_node_type == NodeTypeInference) {
            Lists json_bottom, bottom_mats, json_top, top_mats;
            char engine[64] = {}, infer_type[64] = {}, version[192] = {};
            uint64_t model_size = 0;
            int32_t batch = 0;
            if (ask(node, NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE, &json_bottom) ||
                ask(node, NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_MARTIX, &bottom_mats) ||
                ask(node, NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE, &json_top) ||
                ask(node, NODE_CMD_INFER_GET_TOP_DATA_NAME_AND_MARTIX, &top_mats) ||
                node->control(NODE_CMD_INFER_GET_ENGINE_NAME, engine) != 0 ||
                node->control(NODE_CMD_INFER_GET_INFER_TYPE, infer_type) != 0 ||
                node->control(NODE_CMD_INFER_GET_MODEL_SIZE, &model_size) != 0 ||
                node->control(NODE_CMD_INFER_GET_BATCH, &batch) != 0 ||
                node->control(NODE_CMD_INFER_GET_MODEL_VERSION, version) != 0)
                return failed();
            rapidjson::Value e(rapidjson::kObjectType);
            e.AddMember("ai_sdk_version", text(std::string(version, strnlen(version, 128)), a), a);
            e.AddMember("cfg_version", text(m_cfg_version, a), a);
            e.AddMember("engine", text(std::string(engine, strnlen(engine, 32)), a), a);
            e.AddMember("infer_type", text(std::string(infer_type, strnlen(infer_type, 32)), a), a);
            e.AddMember("weight_size", static_cast<uint64_t>(model_size), a);
            e.AddMember("batch_size", batch, a);
            e.AddMember("top", blobsObject(node->m_top_name, top_mats, json_top, a), a);
            e.AddMember("bottom", blobsObject(node->m_bottom_name, bottom_mats, json_bottom, a), a);
            infer.AddMember(text(node->m_name, a), e, a);
        }
    }
    if (pre.MemberCount() > 0) doc.AddMember("Preproc", pre, a);
    if (infer.MemberCount() > 0) doc.AddMember("Inference", infer, a);
    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    FILE* f = openDumpFile(m_dump_path.c_str(),
                           m_dump_path + "/node_info." + m_graph_name + ".json", "w");
    if (!f) return 0;
    std::fwrite(out.GetString(), 1, out.GetSize(), f);
    std::fclose(f);
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP
