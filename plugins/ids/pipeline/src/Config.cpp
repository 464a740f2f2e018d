#include "plugins/ids/pipeline/Config.h"

#include <iostream>

#include "plugins/ids/pipeline/ConfigPrinter.h"
#include "plugins/ids/pipeline/JsonNumber.h"
#include "plugins/ids/pipeline/src/ConfigJson.h"

namespace zvpipe {

using namespace config_internal;
using nlohmann::json;

namespace config_internal {

void Convert(const json& v, std::string* out) {
    *out = v.get<std::string>();
}

void Convert(const json& v, bool* out) {
    *out = v.get<bool>();
}

void Convert(const json& v, int32_t* out) {
    *out = JsonNumber<int32_t>(v);
}

void RequiredFailed(const std::string& key, const char* function) {
    LogMessage msg("IVS", "AI", kLogFatal, "config", function, __LINE__);
    msg << "pipeline required value : " << key << "not exist";
    msg.Flush();
    throw RequiredValueMissing(key);
}

}  // namespace config_internal

ModelConfig::ModelConfig(const json& j) {
    getValueFromJson(j, "path", &path, true);
    getValueFromJson(j, "type", &type, true);
}

InputStreamInfo::InputStreamInfo(const json& j) {
    getValueFromJson(j, "input_stream", &input_stream, true);
    getValueFromJson(j, "back_edge", &back_edge, true);
}

GraphConfig_BusinessOpInfo::GraphConfig_BusinessOpInfo(const json& j) {
    getValueFromJson(j, "business_op_name", &business_op_name, false);
    getValueFromJson(j, "business_op_type", &business_op_type, false);
    getValueFromJson(j, "business_op_conf_file", &business_op_conf_file, false);
}

void ExecutorConfig::CopyFrom(const ExecutorConfig& o) {
    name = o.name;
    type = o.type;
    if (o.options) {
        if (!options) options = std::make_shared<ZvPipeOptions>();
        options->CopyFrom(*o.options);
    }
}

GraphConfig_Node::GraphConfig_Node(const json& j) {
    getValueFromJson(j, "name", &name, true);
    getValueFromJson(j, "calculator", &calculator, true);
    getArrayVlaueFromJson(j, "input_stream", &input_stream, true);
    getArrayVlaueFromJson(j, "output_stream", &output_stream, true);
    if (Holds(j, "input_stream_info"))
        for (const auto& e : j["input_stream_info"]) input_stream_info.emplace_back(e);
    if (Holds(j, "input_stream_handler"))
        input_stream_handler =
            std::make_shared<InputStreamHandlerConfig>(j["input_stream_handler"]);
    if (Holds(j, "operator_options"))
        operator_options = std::make_shared<OperatorOptions>(j["operator_options"]);
    if (Holds(j, "calculator_options"))
        calculator_options = std::make_shared<CalculatorOptions>(j["calculator_options"]);
    if (TraceOn()) TraceDump("Initialize", "node input:\n", j, "node output:\n", NodeToJson(*this));
}

namespace {
bool HasAnyExtension(const ZvPipeOptions& o) {
    return o.HasExtension(kThreadPoolExecutorOptionsExt) ||
           o.HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt) ||
           o.HasExtension(kDefaultInputStreamHandlerOptionsExt);
}

template <typename Handler>
void CopyHandler(std::shared_ptr<Handler>& own, const std::shared_ptr<Handler>& src,
                 const char* check) {
    if (!src) return;
    if (check)
        config_internal::ObtainForCopy(own, check);
    else if (!own)
        own = std::make_shared<Handler>();
    auto keep = own->options;
    *own = *src;
    own->options = keep;
    // An input handler takes options of its own only when the source's have something to give;
    // the default handler's extension counts too, or a deep copy of a graph would run that
    // node's handler with the default value instead of the configured one.
    const bool gives = src->options && (!check || HasAnyExtension(*src->options));
    if (gives) {
        if (!own->options) own->options = std::make_shared<ZvPipeOptions>();
        own->options->CopyFrom(*src->options);
    }
}
}  // namespace

void GraphConfig_Node::CopyFrom(const GraphConfig_Node& o) {
    if (this == &o) return;
    name = o.name;
    calculator = o.calculator;
    executor = o.executor;
    input_stream = o.input_stream;
    output_stream = o.output_stream;
    input_stream_info = o.input_stream_info;
    CopyHandler(input_stream_handler, o.input_stream_handler,
                "Check failed: input_stream_handler_ ");
    CopyHandler(output_stream_handler, o.output_stream_handler, nullptr);
    if (o.operator_options) {
        if (!operator_options) operator_options = std::make_shared<OperatorOptions>();
        operator_options->CopyFrom(*o.operator_options);
    }
}

GraphConfig::GraphConfig(const json& j) {
    if (j.is_object()) {
        if (j.contains("node"))
            for (const auto& e : j["node"]) node.emplace_back(e);
        if (j.contains("business_op_info"))
            business_op_info = std::make_shared<GraphConfig_BusinessOpInfo>(j["business_op_info"]);
        if (j.contains("input_stream_handler"))
            input_stream_handler =
                std::make_shared<InputStreamHandlerConfig>(j["input_stream_handler"]);
    }
    getValueFromJson(j, "graph_name", &graph_name, true);
    getValueFromJson(j, "business_op_name", &business_op_name, true);
    getArrayVlaueFromJson(j, "input_stream", &input_stream, true);
    getArrayVlaueFromJson(j, "output_stream", &output_stream, true);
    getValueFromJson(j, "async_depth", &async_depth, false);
    getValueFromJson(j, "max_camera_count", &max_camera_count, false);
    getValueFromJson(j, "thread_policy", &thread_policy, false);
    getValueFromJson(j, "thread_priority", &thread_priority, false);
    getValueFromJson(j, "num_threads", &num_threads, false);
    getValueFromJson(j, "num_threads_per_cpu", &num_threads_per_cpu, false);
    getValueFromJson(j, "debug", &debug, false);
    getValueFromJson(j, "parallel_create", &parallel_create, false);
    getValueFromJson(j, "threadpool_policy", &threadpool_policy, false);
    getValueFromJson(j, "alg_conf_file", &alg_conf_file, false);
    getValueFromJson(j, "nnruntime", &nnruntime, false);
    getValueFromJson(j, "exec_mode", &exec_mode, false);
    getValueFromJson(j, "exclusive_thread", &exclusive_thread, false);
    if (Holds(j, "extract_frame"))
        extract_frame = std::make_shared<ExtractFrameConfig>(j["extract_frame"]);
    if (TraceOn())
        TraceDump("Initialize", "graph input:", j, "graph output: ", GraphConfigToJson(*this));
}

void GraphConfig::CopyFrom(const GraphConfig& o) {
    if (this == &o) return;
    graph_name = o.graph_name;
    business_op_name = o.business_op_name;
    input_stream = o.input_stream;
    output_stream = o.output_stream;
    threadpool_policy = o.threadpool_policy;
    alg_conf_file = o.alg_conf_file;
    thread_policy = o.thread_policy;
    registry_namespace = o.registry_namespace;
    max_camera_count = o.max_camera_count;
    async_depth = o.async_depth;
    thread_priority = o.thread_priority;
    num_threads = o.num_threads;
    num_threads_per_cpu = o.num_threads_per_cpu;
    debug = o.debug;
    parallel_create = o.parallel_create;
    max_queue_size = o.max_queue_size;
    report_deadlock = o.report_deadlock;
    nnruntime = o.nnruntime;
    exec_mode = o.exec_mode;
    exclusive_thread = o.exclusive_thread;
    if (o.business_op_info) {
        if (!business_op_info) business_op_info = std::make_shared<GraphConfig_BusinessOpInfo>();
        *business_op_info = *o.business_op_info;
    }
    if (o.extract_frame)
        config_internal::ObtainForCopy(extract_frame, "Check failed: extract_frame_ ") =
            *o.extract_frame;
    if (o.input_stream_handler) {
        config_internal::ObtainForCopy(input_stream_handler,
                                       "Check failed: input_stream_handler_ ");
        auto keep = input_stream_handler->options;
        *input_stream_handler = *o.input_stream_handler;
        input_stream_handler->options = keep;
        const auto& src = o.input_stream_handler->options;
        if (src && (src->HasExtension(kThreadPoolExecutorOptionsExt) ||
                    src->HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt))) {
            if (!input_stream_handler->options)
                input_stream_handler->options = std::make_shared<ZvPipeOptions>();
            input_stream_handler->options->CopyFrom(*src);
        }
    }
    // Sequence assignment: elements that fit the storage held are updated in place (deep), the
    // rest, or all when the storage must grow, are copy-constructed (sharing).
    node = o.node;
    executor = o.executor;
}

std::shared_ptr<std::vector<LogConfig>> ReadLogConfigList(const json& j) {
    auto list = std::make_shared<std::vector<LogConfig>>();
    try {
        if (Holds(j, "log")) {
            for (const auto& e : j["log"]) {
                LogConfig entry;
                getValueFromJson(e, "module", &entry.module, false);
                getValueFromJson(e, "level", &entry.level, false);
                // An element without "prefix" is rejected like every other bad element.
                const json& p = e.at("prefix");
                entry.prefix = std::make_shared<LogPrefixConfig>();
                LogPrefixConfig none;
                none.keyword = none.module = none.level = none.time = none.pid = none.tid =
                    none.filename = none.func = none.line = false;
                *entry.prefix = none;
                LogPrefixConfig& c = *entry.prefix;
                getValueFromJson(p, "keyword", &c.keyword, false);
                getValueFromJson(p, "module", &c.module, false);
                getValueFromJson(p, "level", &c.level, false);
                getValueFromJson(p, "time", &c.time, false);
                getValueFromJson(p, "pid", &c.pid, false);
                getValueFromJson(p, "tid", &c.tid, false);
                getValueFromJson(p, "filename", &c.filename, false);
                getValueFromJson(p, "func", &c.func, false);
                getValueFromJson(p, "line", &c.line, false);
                list->push_back(entry);
            }
        }
    } catch (const json::exception&) {
        // Named after the record it fills, as the other readers' lines are.
        if (!IsLogLevelOff("PIPE", kLogError)) {
            LogMessage msg("IVS", "PIPE", kLogError, "config", "Config", __LINE__);
            msg << "pipeline required value config not exist";
            msg.Flush();
        }
    }
    return list;
}

Status Config::Initialize(const json& document) {
    std::vector<GraphConfig> graphs;
    std::vector<ModelConfig> models;
    try {
        if (Holds(document, "graph")) {
            for (const auto& e : document["graph"]) graphs.emplace_back(e);
        } else {
            ZVPIPE_LOG(ERROR) << "Invalid json:" << document.dump(4);
        }
        if (Holds(document, "model"))
            for (const auto& e : document["model"]) models.emplace_back(e);
    } catch (const RequiredValueMissing& e) {
        return StatusBuilder(kInvalidArgument, __LINE__, __FILE__)
               << "pipeline required value " << e.what() << " not exist";
    } catch (const json::exception& e) {
        ZVPIPE_LOG(ERROR) << "graph file value of a wrong type:" << e.what();
        return StatusBuilder(kInvalidArgument, __LINE__, __FILE__) << "graph file: " << e.what();
    }
    if (Holds(document, "config")) config = ReadLogConfigList(document["config"]);
    graph.insert(graph.end(), graphs.begin(), graphs.end());
    model.insert(model.end(), models.begin(), models.end());
    for (const GraphConfig& g : graph)
        std::cout << "PipeLine : " << g.graph_name << "\n" << std::flush;
    if (TraceOn())
        TraceDump("Initialize", "pipeline input:\n", document, "pipeline output:\n",
                  ConfigToJson(*this));
    return OkStatus;
}

}  // namespace zvpipe
