// The pipe information of an instance (or of a graph file) and the rectangle scaling helper.
#include "plugins/ids/host/PipeInfo.h"

#include "plugins/ids/pipeline/GraphConfigCopy.h"
#include "plugins/ids/pipeline/GraphFile.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvai {

struct PipeInfo::Impl {
    std::unique_ptr<zvpipe::GraphConfig> graph;
    std::unique_ptr<zvpipe::GraphConfig> ori_graph;
    std::map<std::string, std::string> model_dirs;
    std::vector<ExpandNodeInfo> expand_nodes;
    std::map<std::string, int32_t> expand_counters;
    std::map<std::string, OpInfo> op_infos;
    std::string model_dir;
    zvpipe::ZvpipeUtil* util = nullptr;
    zvpipe::ZvPipe* pipe = nullptr;
    bool inited = false;

    int32_t GetModelDir(const std::string& type, std::string* out) const {
        auto it = model_dirs.find(type);
        if (it == model_dirs.end()) {
            ZVAI_LOG(WARN) << "Can't find model/conf dir of op_type:" << type;
            return ZVAI_EFAIL;
        }
        *out = it->second;
        return 0;
    }

    int32_t ResetOpModelDirMap(const std::string& dir) {
        for (auto& entry : model_dirs) {
            const size_t i = entry.second.rfind("/model/");
            entry.second = dir + (i == std::string::npos ? entry.second : entry.second.substr(i));
        }
        for (auto& info : op_infos) GetModelDir(info.second.op_type, &info.second.model_dir);
        ZVAI_LOG(INFO) << "model_dir change to " << dir << " success !";
        return 0;
    }

    // Walks the whole expand-node list with counters that are never reset: a second reset
    // carries on where the first one stopped.
    void ResetOpInfo() {
        for (const ExpandNodeInfo& e : expand_nodes) {
            for (auto& info : op_infos) {
                OpInfo& r = info.second;
                if (r.op_type != e.op_type) continue;
                int32_t& i = expand_counters[e.op_type];
                if (i < static_cast<int32_t>(e.model_map.size())) {
                    if (!e.model_map[i].value.empty()) r.op_conf_file = e.model_map[i].value;
                    r.device_id = e.model_map[i].device_id;
                    ++i;
                } else {
                    ZVAI_LOG(WARN) << "expand_node info miss!";
                }
            }
        }
    }

    void InitOpOpInfoMap() {
        for (const zvpipe::GraphConfig_Node& node : graph->node) {
            if (node.calculator != "CustomizeOp") continue;
            zvpipe::OperatorOptions defaults;
            const zvpipe::OperatorOptions& o =
                node.operator_options ? *node.operator_options : defaults;
            OpInfo r;
            r.op_name = node.name;
            r.op_type = o.type;
            r.support_multicam =
                o.support_multicam && node.name.find("pelk_sp") == std::string::npos;
            r.op_conf_file = o.op_conf_file;
            GetModelDir(r.op_type, &r.model_dir);
            r.op_category = o.op_category;
            r.device_id = 0;
            r.frame_size = r.min_frame_size = o.frame_size;
            r.inout_different = o.inout_different;
            r.bypass = o.bypass;
            if (o.camera_id_set) r.camera_id_set = o.camera_id_set->id;
            if (r.model_dir.empty())
                ZVAI_LOG(ERROR) << "Can't find model dir of op_name:" << r.op_name;
            op_infos.emplace(r.op_name, r);
        }
    }
};

namespace {
int32_t notInited() {
    ZVAI_LOG(ERROR) << "ERROR ret:" << -1;
    return ZVAI_EFAIL;
}
// The record copy would share the nodes' sub-records with the caller's graph (and the running
// graph's with the original's); the pipe information keeps records of its own.
std::unique_ptr<zvpipe::GraphConfig> deepCopy(const zvpipe::GraphConfig& g) {
    auto copy = std::make_unique<zvpipe::GraphConfig>();
    zvpipe::DeepCopyGraphConfig(g, copy.get());
    return copy;
}
}  // namespace

PipeInfo::PipeInfo() : impl_(std::make_unique<Impl>()) {}
PipeInfo::~PipeInfo() = default;

int32_t PipeInfo::CheckPipeInfoInited(bool expected) const {
    if (impl_->inited == expected) {
        ZVAI_LOG(INFO) << "pipe_info check init success!";
        return 0;
    }
    ZVAI_LOG(ERROR) << (expected ? "pipe_info should be inited first!"
                                 : "pipe_info has been inited! this init fail!");
    return ZVAI_EFAIL;
}

int32_t PipeInfo::Initialize(const PipeInfoInitParam& param) {
    if (CheckPipeInfoInited(false) != 0 || !param.graph || !param.ori_graph) return notInited();
    impl_->graph = deepCopy(*param.graph);
    impl_->ori_graph = deepCopy(*param.ori_graph);
    if (param.model_dirs && param.model_dirs != &impl_->model_dirs)
        impl_->model_dirs = *param.model_dirs;
    impl_->util = param.util;
    impl_->pipe = param.pipe;
    impl_->inited = true;
    impl_->InitOpOpInfoMap();
    return 0;
}

int32_t PipeInfo::Initialize(const std::string& graph_file, const std::string& graph_name) {
    if (CheckPipeInfoInited(false) != 0) return notInited();
    zvpipe::GraphConfig graph;
    zvpipe::Status st = zvpipe::GetGraphConfig(graph_file, graph_name, &graph);
    if (!st.ok()) {
        ZVAI_LOG(ERROR) << st.ToString();
        return st.code();
    }
    impl_->graph = deepCopy(graph);
    impl_->ori_graph = deepCopy(graph);
    // The "model" list of the same file: type -> directory, a later entry of a type wins.
    zvpipe::Config whole;
    st = zvpipe::GetPipelines(graph_file, &whole);
    if (!st.ok()) {
        ZVAI_LOG(ERROR) << st.ToString();
        return st.code();
    }
    for (const zvpipe::ModelConfig& m : whole.model) {
        impl_->model_dirs[m.type] = m.path;
        ZVAI_LOG(INFO) << "name:" << m.type << "path:" << m.path;
    }
    impl_->inited = true;
    impl_->InitOpOpInfoMap();
    return 0;
}

int32_t PipeInfo::GetGraphInfo(GraphInfo* out) const {
    if (CheckPipeInfoInited(true) != 0) return notInited();
    out->max_camera_count = impl_->graph->max_camera_count;
    out->async_depth = impl_->graph->async_depth;
    out->graph_name = impl_->graph->graph_name;
    out->alg_conf_file = impl_->graph->alg_conf_file;
    // A graph without depth or cameras cannot serve: the caller's set-up fails on it.
    if (out->async_depth <= 0) {
        ZVAI_LOG(ERROR) << "graph_info get error graph_info.async_depth:" << out->async_depth
                        << "  please check proto version or graph.proto set";
        return ZVAI_EFAIL;
    }
    if (out->max_camera_count <= 0) {
        ZVAI_LOG(ERROR) << "graph_info get error graph_info.max_camera_count:"
                        << out->max_camera_count
                        << "  please check proto version or graph.proto set";
        return ZVAI_EFAIL;
    }
    return 0;
}

int32_t PipeInfo::GetZvpipeUtil(zvpipe::ZvpipeUtil** out) const {
    if (CheckPipeInfoInited(true) != 0) return notInited();
    if (!impl_->util) {
        ZVAI_LOG(ERROR) << "zvpipe_util is nullptr!! please init pipe_info!";
        return ZVAI_EFAIL;
    }
    *out = impl_->util;
    return 0;
}

int32_t PipeInfo::GetGraphOriConfig(const zvpipe::GraphConfig** out) const {
    if (CheckPipeInfoInited(true) != 0) return notInited();
    *out = impl_->ori_graph.get();
    return 0;
}

int32_t PipeInfo::GetZvpipeHandle(zvpipe::ZvPipe** out) const {
    if (CheckPipeInfoInited(true) != 0) return notInited();
    if (!impl_->pipe) {
        ZVAI_LOG(ERROR) << "zvpipe_util is nullptr!! please init pipe_info!";
        return ZVAI_EFAIL;
    }
    *out = impl_->pipe;
    return 0;
}

int32_t PipeInfo::GetOpList(std::vector<std::string>& out) const {
    if (CheckPipeInfoInited(true) != 0) return notInited();
    for (const zvpipe::GraphConfig_Node& node : impl_->graph->node) {
        if (node.calculator != "CustomizeOp") continue;
        out.push_back(node.name);
        ZVAI_LOG(INFO) << "op_name:  " << node.name;
    }
    if (out.empty()) {
        ZVAI_LOG(ERROR) << "graph have no op info!";
        return ZVAI_EFAIL;
    }
    return 0;
}

int32_t PipeInfo::GetModelDir(const std::string& op_type, std::string* out) const {
    if (CheckPipeInfoInited(true) != 0) return notInited();
    return impl_->GetModelDir(op_type, out);
}

int32_t PipeInfo::GetBusinessOpInfo(BusinessOpInfo* out) const {
    if (CheckPipeInfoInited(true) != 0) return notInited();
    const zvpipe::GraphConfig& g = *impl_->graph;
    out->business_op_name = g.business_op_name;
    if (g.business_op_info) {
        out->business_op_type = g.business_op_info->business_op_type;
        out->business_op_conf_file = g.business_op_info->business_op_conf_file;
    } else {
        ZVAI_LOG(TRACE) << "business_op_name:" << g.business_op_name << "has not business_op_info";
    }
    impl_->GetModelDir(out->business_op_type, &out->business_op_conf_dir);
    if (out->business_op_conf_dir.empty())
        ZVAI_LOG(WARN) << "Not set conf dir of business_op_name:" << g.business_op_name
                       << " in graph.proto";
    return 0;
}

int32_t PipeInfo::GetOpInfo(const std::string& op_name, OpInfo* out) const {
    if (CheckPipeInfoInited(true) != 0) return notInited();
    auto it = impl_->op_infos.find(op_name);
    if (it == impl_->op_infos.end()) {
        ZVAI_LOG(ERROR) << "Can not find OpInfo by this op_name " << op_name;
        return ZVAI_EFAIL;
    }
    *out = it->second;
    return 0;
}

int32_t PipeInfo::ResetPipeInfo(const PipeInfoResetParam& param) {
    if (CheckPipeInfoInited(true) != 0) return notInited();
    if (param.reset_opinfo_type == 1 && param.payload) {
        const std::string dir = static_cast<const char*>(param.payload);
        impl_->model_dir = dir;
        impl_->ResetOpModelDirMap(dir);
    } else if (param.reset_opinfo_type == 2 && param.payload) {
        const auto& list = *static_cast<const std::vector<ExpandNodeInfo>*>(param.payload);
        impl_->expand_nodes.insert(impl_->expand_nodes.end(), list.begin(), list.end());
        impl_->ResetOpInfo();
    }
    return 0;
}

int32_t ScaleRectTo1024(int16_t rect[4], int32_t width, int32_t height) {
    auto scale = [](int32_t v, int32_t size) -> int16_t {
        if (size == 0) return 0;
        return static_cast<int16_t>(((size >> 1) + v * 1024) / size);
    };
    rect[0] = scale(rect[0], width);
    rect[2] = scale(rect[2], width);
    rect[1] = scale(rect[1], height);
    rect[3] = scale(rect[3], height);
    return 0;
}

}  // namespace zvai
