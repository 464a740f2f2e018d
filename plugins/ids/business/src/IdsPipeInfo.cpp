// Reading of the pipeline file and of the rule capability of its graphs.
#include "plugins/ids/business/IdsPipeInfo.h"

#include <fstream>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/pipeline/JsonNumber.h"

namespace zvai {

namespace {

using json = nlohmann::json;

// The elements of a JSON list as the pipeline's readers walk it: an array's elements, an object's
// values, nothing for null, any other single value as one element.
std::vector<const json*> listOf(const json& v) {
    std::vector<const json*> out;
    if (v.is_null()) return out;
    if (v.is_array() || v.is_object()) {
        for (const json& e : v) out.push_back(&e);
        return out;
    }
    out.push_back(&v);
    return out;
}

template <class T>
void readIf(const json& obj, const char* key, T& out) {
    auto it = obj.find(key);
    if (it != obj.end()) out = it->template get<T>();
}

void readInt(const json& obj, const char* key, int32_t& out) {
    auto it = obj.find(key);
    if (it != obj.end()) out = zvpipe::JsonNumber<int32_t>(*it);
}

IdsNodeInfo readNode(const json& j) {
    IdsNodeInfo n;
    if (!j.is_object()) return n;
    readIf(j, "name", n.name);
    auto o = j.find("operator_options");
    if (o != j.end() && o->is_object()) {
        readIf(*o, "type", n.op_type);
        readIf(*o, "op_category", n.op_category);
        readIf(*o, "op_conf_file", n.op_conf_file);
        readIf(*o, "op_conf_path", n.op_conf_path);
        readIf(*o, "support_multicam", n.support_multicam);
    }
    return n;
}

IdsGraphInfo readGraph(const json& j) {
    IdsGraphInfo g;
    if (!j.is_object()) return g;
    readIf(j, "graph_name", g.graph_name);
    readIf(j, "business_op_name", g.business_op_name);
    auto b = j.find("business_op_info");
    if (b != j.end() && b->is_object()) {
        readIf(*b, "business_op_name", g.business_op_info.business_op_name);
        readIf(*b, "business_op_type", g.business_op_info.business_op_type);
        readIf(*b, "business_op_conf_file", g.business_op_info.business_op_conf_file);
        readIf(*b, "business_op_conf_path", g.business_op_info.business_op_conf_path);
    }
    readInt(j, "async_depth", g.async_depth);
    readInt(j, "max_camera_count", g.max_camera_count);
    auto n = j.find("node");
    if (n != j.end()) {
        const auto& arr = n->get<json::array_t>();
        for (const json& e : arr) g.nodes.push_back(readNode(e));
    }
    return g;
}

void readPrefix(const json& p, zvpipe::LogPrefixConfig& c) {
    readIf(p, "keyword", c.keyword);
    readIf(p, "module", c.module);
    readIf(p, "level", c.level);
    readIf(p, "time", c.time);
    readIf(p, "pid", c.pid);
    readIf(p, "tid", c.tid);
    readIf(p, "filename", c.filename);
    readIf(p, "func", c.func);
    readIf(p, "line", c.line);
}

}  // namespace

int32_t IdsPipelineInfo::Parse(const std::string& path, json& doc) {
    doc = nullptr;
    std::ifstream in(path);
    if (!in.is_open()) {
        IDS_LOG(ERROR) << path << "open failed!";
        return IDS_EFAIL;
    }
    try {
        doc = json::parse(in, nullptr, true, false);
    } catch (const json::exception& e) {
        doc = nullptr;
        IDS_LOG(ERROR) << "parse json error id:" << e.id << "message:" << e.what();
        return IDS_EFAIL;
    }
    IDS_LOG(INFO) << path << "parse json :\n" << doc.dump(4);
    return 0;
}

int32_t IdsPipelineInfo::Init(const std::string& path) {
    if (Parse(path, pipeline_doc) != 0) {
        IDS_LOG(ERROR) << path << "parse pipeline file failed!";
        return IDS_EFAIL;
    }
    if (pipeline_doc.is_object()) {
        try {
            auto g = pipeline_doc.find("graph");
            if (g != pipeline_doc.end()) {
                std::vector<IdsGraphInfo> list;
                for (const json& e : g->get<json::array_t>()) list.push_back(readGraph(e));
                graphs = std::move(list);
            }
            auto m = pipeline_doc.find("model");
            if (m != pipeline_doc.end()) {
                std::vector<IdsModelInfo> list;
                for (const json& e : m->get<json::array_t>()) {
                    IdsModelInfo mi;
                    if (e.is_object()) {
                        readIf(e, "type", mi.type);
                        readIf(e, "path", mi.path);
                    }
                    list.push_back(mi);
                }
                models = std::move(list);
            }
            auto c = pipeline_doc.find("config");
            if (c != pipeline_doc.end() && c->is_object()) {
                auto l = c->find("log");
                if (l != c->end()) {
                    // "log" is one object here, while the graph reader takes a list of them: a
                    // list gives its first entry, so one file serves both readers. Any other
                    // value (or a first entry that is not an object) is a type error that fails
                    // the file like the other sections' wrong types.
                    const json* first = l->is_array() ? (l->empty() ? nullptr : &l->front()) : &*l;
                    if (first) {
                        const json e = first->get<json::object_t>();
                        readIf(e, "module", log_module);
                        readInt(e, "level", log_level);
                        auto p = e.find("prefix");
                        if (p != e.end() && p->is_object()) readPrefix(*p, log_prefix);
                    }
                }
            }
        } catch (const json::exception& e) {
            IDS_LOG(ERROR) << path << "parse pipeline failed:" << e.what();
            return IDS_EFAIL;
        }
    }
    const size_t slash = path.rfind('/');
    pipeline_dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    InitRuleCapability();
    return 0;
}

int32_t IdsPipelineInfo::InitAlgConf() {
    const IdsModelInfo* io = nullptr;
    for (const IdsModelInfo& m : models)
        if (m.type == "integration_io") {
            io = &m;
            break;
        }
    if (io == nullptr) return 0;
    std::string path = io->path + "/" + "alg_conf.json";
    if (io->path.empty() || io->path[0] != '/') path = pipeline_dir + path;
    if (Parse(path, alg_conf_doc) != 0) {
        IDS_LOG(ERROR) << path << "open failed!";
        return IDS_EFAIL;
    }
    return 0;
}

int32_t IdsPipelineInfo::InitRuleCapability() {
    InitAlgConf();
    for (const IdsGraphInfo& g : graphs) {
        IdsRuleCapability& cap = rule_capabilities[g.graph_name];
        cap.max_camera_count = g.max_camera_count;
        cap.max_camera_count2 = g.max_camera_count;
        json node;
        GetNodeConf(g.graph_name, "tba", node);
        ParseRuleCapability(node, cap);
    }
    return 0;
}

int32_t IdsPipelineInfo::GetNodeConf(const std::string& graph, const std::string& op_type,
                                     json& out) const {
    out = nullptr;
    if (!alg_conf_doc.is_object()) return IDS_EFAIL;
    auto g = alg_conf_doc.find(graph);
    if (g == alg_conf_doc.end() || !g->is_object()) return IDS_EFAIL;
    auto list = g->find("node_list");
    if (list == g->end()) return IDS_EFAIL;
    try {
        for (const json* e : listOf(*list)) {
            const std::string name = e->get<std::string>();
            auto node = alg_conf_doc.find(name);
            if (node == alg_conf_doc.end() || !node->is_object()) continue;
            auto t = node->find("op_type");
            if (t != node->end() && *t == json(op_type)) {
                out = *node;
                return 0;
            }
        }
    } catch (const json::exception& e) {
        IDS_LOG(ERROR) << "parse capability error id:" << e.id << "message:" << e.what();
        return IDS_EFAIL;
    }
    return IDS_EFAIL;
}

int32_t IdsPipelineInfo::ParseRuleCapability(const json& node, IdsRuleCapability& cap) const {
    if (!node.is_object()) return 0;
    try {
        auto c = node.find("create");
        if (c == node.end() || !c->is_object()) return 0;
        auto p = c->find("pcapability");
        if (p == c->end() || !p->is_object()) return 0;
        readInt(*p, "max_ruleno", cap.max_ruleno);
        readInt(*p, "max_alarmno", cap.max_alarmno);
    } catch (const json::exception& e) {
        IDS_LOG(ERROR) << "parse rule capability error id:" << e.id << "message:" << e.what();
        return IDS_EFAIL;
    }
    return 0;
}

int32_t ParsePipeline(const std::string& path, IdsPipelineInfo& info) {
    return info.Init(path);
}

namespace {
// The first value of `key` in document order (depth first).
const nlohmann::ordered_json* findFirst(const nlohmann::ordered_json& v, const std::string& key) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.key() == key) return &it.value();
            if (const auto* f = findFirst(it.value(), key)) return f;
        }
    } else if (v.is_array()) {
        for (const auto& e : v)
            if (const auto* f = findFirst(e, key)) return f;
    }
    return nullptr;
}

int32_t limitOf(const nlohmann::ordered_json& doc, const char* key, int32_t max,
                const char* label) {
    const auto* v = findFirst(doc, key);
    int32_t n = max;
    if (v == nullptr) {
        IDS_LOG(WARN) << key << "not found, default" << max;
    } else if (!v->is_number()) {
        IDS_LOG(ERROR) << key << "is not a number:" << v->dump() << ", default" << max;
    } else {
        const double d = v->get<double>();
        n = (d >= 1 && d <= max) ? static_cast<int32_t>(d) : max;
    }
    IDS_LOG(INFO) << label << n;
    return n;
}
}  // namespace

int32_t ReadIdsCapsLimits(const std::string& path, int32_t* max_rule_nr, int32_t* max_alert_nr) {
    if (max_rule_nr == nullptr || max_alert_nr == nullptr) return IDS_EFAIL;
    *max_rule_nr = 20;
    *max_alert_nr = 128;
    std::ifstream in(path);
    if (!in.is_open()) {
        IDS_LOG(ERROR) << path << "open failed!";
        return IDS_EFAIL;
    }
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(in, nullptr, true, false);
    } catch (const nlohmann::ordered_json::exception& e) {
        IDS_LOG(ERROR) << "parse json error id:" << e.id << "message:" << e.what();
        return IDS_EFAIL;
    }
    *max_rule_nr = limitOf(doc, "max_ruleno", 20, "pCap->max_rule_nr:");
    *max_alert_nr = limitOf(doc, "max_alarmno", 128, "pCap->max_alert_nr:");
    return 0;
}

}  // namespace zvai
