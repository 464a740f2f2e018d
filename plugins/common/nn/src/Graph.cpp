#include "plugins/common/nn/Graph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "plugins/common/data/src/HandleRegistry.h"
#include "plugins/common/nn/DSGraph.h"
#include "plugins/common/nn/ModelParser.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/Switches.h"

namespace ZVOP {
namespace NNX {

namespace {

// Beyond this many vertex visits a neighbour search of a pathological model gives up: the number
// of paths through a model can grow exponentially with its size.
constexpr int32_t kMaxSearchSteps = 1 << 16;

thread_local int32_t t_search_steps = 0;

struct BlobUse {
    std::string blob;
    bool passthrough;
    size_t position;
};

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

void appendUnique(std::vector<std::string>& list, const std::string& s) {
    if (!contains(list, s)) list.push_back(s);
}

}  // namespace

IGraph::IGraph() : m_transpose_suffix("_transpose89757") {}

IGraph::~IGraph() {
    destroy();
    m_magic = kGraphMagicDead;
}

int32_t IGraph::registerParams(const graph_register_node_param_t* params, int32_t num) {
    if (!params) return 0;
    if (num < 1) {
        NNX_LOGE_FN("register_normal_param",
                    "graph_register_node_param_t is not null, but num:%d < 1\n", num);
        return ZVOP_NNX_EFAIL;
    }
    for (int32_t i = 0; i < num; ++i) {
        const graph_register_node_param_t& p = params[i];
        std::string name(p.name, strnlen(p.name, sizeof p.name));
        if (m_registered_map.count(name)) continue;
        m_registered.push_back(p);
        m_registered_map.emplace(name, p);
    }
    return 0;
}

int32_t IGraph::create(const char* model_file, const char* key, const void* mem, uint64_t size,
                       const graph_register_node_param_t* params, int32_t num) {
    const char* fn = "create";
    m_registered.clear();
    m_registered_map.clear();
    if (registerParams(params, num) != 0) {
        NNX_LOGE_FN(fn, "register_normal_param failed!!!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    for (const auto& e : m_registered_map) {
        const graph_register_node_param_t& p = e.second;
        if (!p.create || !p.destroy || !p.process) {
            NNX_LOGE_FN(fn,
                        "m_registerNodeMap[%s] value someone is null create:%p destroy:%p "
                        "process:%p\n",
                        e.first.c_str(), reinterpret_cast<void*>(p.create),
                        reinterpret_cast<void*>(p.destroy), reinterpret_cast<void*>(p.process));
            return ZVOP_NNX_EFAIL;
        }
    }
    m_parser.reset(new (std::nothrow) ZVModelParser);
    if (!m_parser) return ZVOP_NNX_EFAIL;
    int32_t ret = m_parser->create(model_file, mem, size, key);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "create parser failed\n");
        m_parser.reset();
        return ret < 0 ? ret : ZVOP_NNX_EFAIL;
    }
    ret = m_parser->parse(m_all_defs, m_registered_map);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "model parse failed\n");
        for (INodeDef* d : m_all_defs) delete d;
        m_all_defs.clear();
        m_parser.reset();
        return ret < 0 ? ret : ZVOP_NNX_EFAIL;
    }
    m_model_size = m_parser->modelSize();
    m_node_defs = m_parser->nodeMap();
    const std::vector<std::string> names = m_parser->nodeNames();

    std::vector<BlobUse> bottoms, tops;
    std::vector<INodeDef*> defs;
    size_t position = 0;
    for (const std::string& name : names) {
        INodeDef* def = nodeDef(name);
        if (!def) continue;
        const size_t i = position++;
        if (def->m_type == NodeTypeToolConfig) {
            if (CCnnProfileNodeDef* tool = dynamic_cast<CCnnProfileNodeDef*>(def)) {
                m_alg_name = tool->m_alg_name;
                m_alg_version = tool->m_alg_version;
            }
            continue;
        }
        if (def->m_type == NodeTypeConstants) {
            m_constants_nodes.push_back(name);
            continue;
        }
        const bool passthrough = def->m_type == NodeTypePreproc && !def->m_bottom.empty() &&
                                 !def->m_top.empty() && def->m_bottom[0] == def->m_top[0];
        for (const std::string& b : def->m_bottom) {
            m_all_bottoms.push_back(b);
            bottoms.push_back({b, passthrough, i});
            if (!passthrough) m_bottom_map.emplace(b, name);
        }
        for (const std::string& t : def->m_top) {
            m_all_tops.push_back(t);
            tops.push_back({t, passthrough, i});
            m_top_map.emplace(t, name);
        }
        m_node_names.push_back(name);
        defs.push_back(def);
    }
    m_pgraph.reset(new (std::nothrow) CDSGraph(defs));
    if (!m_pgraph || m_pgraph->m_status != 0) {
        NNX_LOGE_FN(fn, "a model of %d nodes does not fit the graph of %d nodes\n",
                    static_cast<int>(defs.size()), kMaxGraphVertices);
        return ZVOP_NNX_EFAIL;
    }
    for (INodeDef* def : defs)
        if (def->m_type == NodeTypeSplit)
            for (const std::string& t : def->m_top) appendUnique(m_output_blobs, t);
    for (const BlobUse& t : tops) {
        if (t.passthrough) continue;
        bool consumed = false;
        for (const BlobUse& b : bottoms)
            if (!b.passthrough && b.position != t.position && b.blob == t.blob) consumed = true;
        if (!consumed) appendUnique(m_output_blobs, t.blob);
    }
    for (const BlobUse& b : bottoms) {
        if (b.passthrough) continue;
        bool produced = false;
        for (const BlobUse& t : tops)
            if (!t.passthrough && t.position != b.position && t.blob == b.blob) produced = true;
        if (!produced) appendUnique(m_input_blobs, b.blob);
    }
    return 0;
}

int32_t IGraph::destroy() {
    if (m_users != 0) {
        NNX_LOGE_FN("destroy", "call releaseRef first because there are still %d users\n", m_users);
        return ZVOP_NNX_EFAIL;
    }
    for (INodeDef* d : m_all_defs) delete d;
    m_all_defs.clear();
    m_node_defs.clear();
    if (m_parser) m_parser->destroy();
    m_parser.reset();
    m_pgraph.reset();
    return 0;
}

void IGraph::releaseCnn() {
    if (!m_parser) {
        NNX_LOGW_FN("releaseCnn", "pModel already have been released\n");
        return;
    }
    m_parser->releaseCnn();
}

const std::string& IGraph::cfgVersion() const {
    static const std::string kNone;
    return m_parser ? m_parser->cfgVersion() : kNone;
}

INodeDef* IGraph::nodeDef(const std::string& name) const {
    auto it = m_node_defs.find(name);
    return it == m_node_defs.end() ? nullptr : it->second;
}

bool IGraph::isInputBlob(const std::string& blob) const {
    return contains(m_input_blobs, blob);
}

bool IGraph::isOutputBlob(const std::string& blob) const {
    return contains(m_output_blobs, blob);
}

std::string IGraph::get_blob_node(const std::string& blob, bool consumer, bool exact) {
    auto& map = consumer ? m_bottom_map : m_top_map;
    if (exact) return map[blob];
    auto it = map.find(blob + m_transpose_suffix);
    if (it != map.end()) return it->second;
    it = map.find(blob);
    return it == map.end() ? std::string() : it->second;
}

void IGraph::add_bottom_blob(const std::string& blob, const std::string& node) {
    m_bottom_map.emplace(blob, node);
}

void IGraph::add_top_blob(const std::string& blob, const std::string& node) {
    m_top_map.emplace(blob, node);
}

std::vector<std::string> IGraph::neighbours(const std::string& name, int32_t type,
                                            bool next) const {
    std::vector<std::string> out;
    if (!m_pgraph) {
        NNX_LOGE_FN(next ? "get_next_nodes" : "get_prev_nodes",
                    "m_pgraph is NULL, construct obj may failed\n");
        return out;
    }
    const int32_t index = nodeDef(name) ? m_pgraph->indexOf(name) : -1;
    if (index < 0) return out;
    for (int32_t v : next ? m_pgraph->getNextVertices(index) : m_pgraph->getPrevVertices(index)) {
        const INodeDef* d = m_pgraph->m_defs[static_cast<size_t>(v)];
        if (type == NodeTypeInvaild || static_cast<int32_t>(d->m_type) == type)
            out.push_back(d->m_name);
    }
    return out;
}

std::vector<std::string> IGraph::get_next_nodes(const std::string& name, int32_t type) const {
    return neighbours(name, type, true);
}

std::vector<std::string> IGraph::get_prev_nodes(const std::string& name, int32_t type) const {
    return neighbours(name, type, false);
}

void IGraph::walk(int32_t vertex, int32_t type, bool up, const std::vector<int32_t>* stop,
                  std::vector<bool>& on_path, std::vector<std::string>& out) const {
    if (++t_search_steps > kMaxSearchSteps) return;
    on_path[static_cast<size_t>(vertex)] = true;
    for (int32_t v : up ? m_pgraph->getPrevVertices(vertex) : m_pgraph->getNextVertices(vertex)) {
        if (on_path[static_cast<size_t>(v)]) continue;  // a cycle: never walk round it
        const INodeDef* d = m_pgraph->m_defs[static_cast<size_t>(v)];
        const int32_t t = static_cast<int32_t>(d->m_type);
        if (stop && std::find(stop->begin(), stop->end(), t) != stop->end()) continue;
        if (t == type)
            out.push_back(d->m_name);
        else
            walk(v, type, up, stop, on_path, out);
    }
    on_path[static_cast<size_t>(vertex)] = false;
}

std::vector<std::string> IGraph::get_upstream_nodes(const std::string& name, int32_t type) const {
    return get_upstream_nodes(name, type, {});
}

std::vector<std::string> IGraph::get_upstream_nodes(const std::string& name, int32_t type,
                                                    const std::vector<int32_t>& stop_types) const {
    std::vector<std::string> out;
    if (!m_pgraph) {
        NNX_LOGE_FN("get_upstream_nodes", "m_pgraph is NULL, construct obj may failed\n");
        return out;
    }
    const int32_t index = nodeDef(name) ? m_pgraph->indexOf(name) : -1;
    if (index < 0) return out;
    std::vector<bool> on_path(m_pgraph->m_defs.size(), false);
    t_search_steps = 0;
    walk(index, type, true, stop_types.empty() ? nullptr : &stop_types, on_path, out);
    if (t_search_steps > kMaxSearchSteps)
        NNX_LOGE_FN("get_upstream_nodes", "search from %s gave up after %d steps\n", name.c_str(),
                    kMaxSearchSteps);
    return out;
}

std::vector<std::string> IGraph::get_downstream_nodes(const std::string& name, int32_t type) const {
    std::vector<std::string> out;
    if (!m_pgraph) {
        NNX_LOGE_FN("get_downstream_nodes", "m_pgraph is NULL, construct obj may failed\n");
        return out;
    }
    const int32_t index = nodeDef(name) ? m_pgraph->indexOf(name) : -1;
    if (index < 0) return out;
    std::vector<bool> on_path(m_pgraph->m_defs.size(), false);
    t_search_steps = 0;
    walk(index, type, false, nullptr, on_path, out);
    if (t_search_steps > kMaxSearchSteps)
        NNX_LOGE_FN("get_downstream_nodes", "search from %s gave up after %d steps\n", name.c_str(),
                    kMaxSearchSteps);
    return out;
}

int32_t IGraph::setOpt(int32_t opt) {
    if (opt > 0) {
        NNX_LOGE_FN("ZVOP_NNX_Graph_SetOpt", "graph setopt param opt:%d is >= maxvalue:%d\n", opt,
                    1);
        return ZVOP_NNX_EFAIL;
    }
    m_options.push_back(opt);
    return 0;
}

int32_t IGraph::nodeNamesByType(const char* type, const char** names, uint32_t* num) {
    if (!type || !num || (names && *num == 0)) return ZVOP_NNX_EFAIL;
    m_name_scratch.clear();
    if (std::strcmp(type, "Constants") == 0) {
        m_name_scratch = m_constants_nodes;
    } else {
        const int32_t code = convertStringToNodeType(type);
        if (code != NodeTypeInvaild)
            for (const std::string& n : m_node_names) {
                INodeDef* d = nodeDef(n);
                if (d && static_cast<int32_t>(d->m_type) == code) m_name_scratch.push_back(n);
            }
    }
    if (!names) {
        *num = static_cast<uint32_t>(m_name_scratch.size());
        return 0;
    }
    uint32_t k = 0;
    for (; k < *num && k < m_name_scratch.size(); ++k) names[k] = m_name_scratch[k].c_str();
    *num = k;
    return 0;
}

int32_t IGraph::nodeValue(const char* node_name, const char* key, zvop_nnx_value_t* value) {
    if (!m_parser) {
        std::printf("m_pmodel is null ");
        return ZVOP_NNX_EFAIL;
    }
    INodeDef* def = nodeDef(node_name);
    if (!def) {
        std::printf("can't get this node. node name: %s\n", node_name);
        return ZVOP_NNX_EFAIL;
    }
    if (def->m_type != NodeTypeConstants || !def->CfgValue) {
        std::printf("unsupport get this node value. now only support Constants node.");
        return ZVOP_NNX_EFAIL;
    }
    int32_t ret = get_nodedef_value(def, *def->CfgValue, key, value, 0);
    if (ret != 0) NNX_LOGW_FN("ZVOP_NNX_Graph_GetNodeValue", "get node value fail, don't worry~\n");
    return ret;
}

void IGraph::print() const {
    std::printf("\n===============%s================\n", m_alg_name.c_str());
    std::printf("nodes\t\t:");
    for (const std::string& n : m_node_names) std::printf("%s,", n.c_str());
    std::printf("\nbottom blobs\t:");
    for (const std::string& n : m_input_blobs) std::printf("%s,", n.c_str());
    std::printf("\ntop blobs\t:");
    for (const std::string& n : m_output_blobs) std::printf("%s,", n.c_str());
    std::printf("\n");
    for (const std::string& n : m_node_names) {
        const INodeDef* d = nodeDef(n);
        if (!d) continue;
        dump_params(d);
        switch (d->m_type) {
            case NodeTypeAlgutils:
            case NodeTypeSplit:
            case NodeTypeTranspose:
                break;
            case NodeTypeToolConfig:
            case NodeTypePreproc:
            case NodeTypeInference:
            case NodeTypeYolo:
            case NodeTypeResize:
            case NodeTypeConvert:
            case NodeTypeNorm:
            case NodeTypeMean:
            case NodeTypePermute:
            case NodeTypeFlatten:
            case NodeTypeSTN:
            case NodeTypeResultTransform:
            case NodeTypeCustom:
            case NodeTypeVLFusionHead:
            case NodeTypeDetr:
            case NodeTypeTopN:
            case NodeTypeRegister:
            case NodeTypeProposal:
            case NodeTypeROIAlign:
                d->print_params();
                break;
            default:
                std::printf("unsupport node type: %d\n", static_cast<int>(d->m_type));
        }
    }
}

}  // namespace NNX
}  // namespace ZVOP

using ZVOP::NNX::IGraph;

namespace {

IGraph* graphOf(zvop_graph_t handle) {
    IGraph* g = static_cast<IGraph*>(handle);
    return kvdata::isLiveHandle(g, kvdata::HandleKind::NnGraph) && g->isValid() ? g : nullptr;
}

int32_t blobNames(zvop_graph_t handle, const char** names, uint32_t* num, bool inputs) {
    IGraph* g = graphOf(handle);
    if (!g || !num || (names && *num == 0)) return ZVOP_NNX_EFAIL;
    const std::vector<std::string>& list = inputs ? g->inputBlobs() : g->outputBlobs();
    if (!names) {
        *num = static_cast<uint32_t>(list.size());
        return 0;
    }
    uint32_t k = 0;
    for (; k < *num && k < list.size(); ++k) names[k] = list[k].c_str();
    *num = k;
    return 0;
}

}  // namespace

extern "C" {

int32_t ZVOP_NNX_Graph_Create_inner(zvop_graph_t* graph, const char* model_file, const char* key,
                                    const void* mem, uint64_t size,
                                    const graph_register_node_param_t* params, int32_t num) {
    const char* fn = "ZVOP_NNX_Graph_Create_inner";
    if (!model_file && (!mem || size == 0)) {
        NNX_LOGE_FN(fn, "model_file is null and mem:%p == null or size:%d == 0\n", mem,
                    static_cast<int>(size));
        return ZVOP_NNX_EFAIL;
    }
    const int32_t version = nnx_get_version(nullptr);
    if (version < 0) {
        NNX_LOGE_FN(fn, "version check failed\n");
        return version;
    }
    if (!graph || !key || key[0] == '\0') return ZVOP_NNX_EFAIL;
    *graph = nullptr;
    IGraph* g = new (std::nothrow) IGraph;
    if (!g) return ZVOP_NNX_EFAIL;
    int32_t ret = ZVOP_NNX_EFAIL;
    try {
        ret = g->create(model_file, key, mem, size, params, num);
    } catch (const std::exception& e) {
        // Memory for the documents of a package runs out: the package is refused.
        NNX_LOGE_FN(fn, "reading the model failed: %s\n", e.what());
        ret = ZVOP_NNX_EFAIL;
    }
    if (ret < 0) {
        delete g;
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP::NNX::get_graph_print_params_switch() != 0) g->print();
    kvdata::registerHandle(g, kvdata::HandleKind::NnGraph);
    *graph = g;
    return 0;
}

int32_t ZVOP_NNX_Graph_Create(zvop_graph_t* graph, const char* model_file, const char* key) {
    return ZVOP_NNX_Graph_Create_inner(graph, model_file, key, nullptr, 0, nullptr, 0);
}

int32_t ZVOP_NNX_Graph_Destroy(zvop_graph_t graph) {
    if (!graph) return ZVOP_NNX_EFAIL;
    IGraph* g = graphOf(graph);
    if (g && g->destroy() == 0) {
        kvdata::unregisterHandle(g);
        delete g;
        return 0;
    }
    NNX_LOGE_FN("ZVOP_NNX_Graph_Destroy", "Destroy graph(%p) failed, maybe it has been destroyed\n",
                graph);
    return ZVOP_NNX_EFAIL;
}

int32_t ZVOP_NNX_Graph_GetInputBlobNames(zvop_graph_t graph, const char** names, uint32_t* num) {
    return blobNames(graph, names, num, true);
}

int32_t ZVOP_NNX_Graph_GetOutputBlobNames(zvop_graph_t graph, const char** names, uint32_t* num) {
    return blobNames(graph, names, num, false);
}

int32_t ZVOP_NNX_Graph_GetNodeNamesByType(zvop_graph_t graph, const char* type, const char** names,
                                          uint32_t* num) {
    IGraph* g = graphOf(graph);
    return g ? g->nodeNamesByType(type, names, num) : ZVOP_NNX_EFAIL;
}

int32_t ZVOP_NNX_Graph_GetNodeValue(zvop_graph_t graph, const char* node_name, const char* key,
                                    zvop_nnx_value_t* value) {
    IGraph* g = graphOf(graph);
    if (!g || !node_name || !key || !value) return ZVOP_NNX_EFAIL;
    return g->nodeValue(node_name, key, value);
}

int32_t ZVOP_NNX_Graph_SetOpt(zvop_graph_t graph, int32_t opt) {
    IGraph* g = graphOf(graph);
    return g ? g->setOpt(opt) : ZVOP_NNX_EFAIL;
}

}  // extern "C"
