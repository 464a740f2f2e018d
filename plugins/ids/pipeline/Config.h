// The graph configuration file in memory: graphs, their nodes and executors, models and log
// settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/Options.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

struct ModelConfig {
    std::string path;
    std::string type;
    ModelConfig() = default;
    explicit ModelConfig(const nlohmann::json& j);
};

struct LogConfig {
    std::string module;
    std::shared_ptr<LogPrefixConfig> prefix;
    int32_t level = 0;
};

struct InputStreamInfo {
    std::string input_stream;
    bool back_edge = false;
    InputStreamInfo() = default;
    explicit InputStreamInfo(const nlohmann::json& j);
};

struct GraphConfig_BusinessOpInfo {
    std::string business_op_name;
    std::string business_op_type;
    std::string business_op_conf_file;
    GraphConfig_BusinessOpInfo() = default;
    explicit GraphConfig_BusinessOpInfo(const nlohmann::json& j);
};

struct ExecutorConfig {
    std::string name;
    std::string type;
    std::shared_ptr<ZvPipeOptions> options;
    ExecutorConfig() = default;
    // Copy construction shares the options; assignment gives this entry a copy of its own.
    ExecutorConfig(const ExecutorConfig&) = default;
    ExecutorConfig& operator=(const ExecutorConfig& other) {
        CopyFrom(other);
        return *this;
    }
    void CopyFrom(const ExecutorConfig& other);
};

struct GraphConfig_Node {
    std::string name;
    std::string calculator;
    int32_t max_in_flight = 0;
    std::string executor;
    int32_t source_layer = 0;
    int32_t buffer_size_hint = 0;
    std::vector<std::string> input_stream;
    std::vector<std::string> output_stream;
    std::vector<InputStreamInfo> input_stream_info;
    std::shared_ptr<InputStreamHandlerConfig> input_stream_handler;
    std::shared_ptr<OutputStreamHandlerConfig> output_stream_handler;
    std::shared_ptr<OperatorOptions> operator_options;
    std::shared_ptr<CalculatorOptions> calculator_options;

    GraphConfig_Node() = default;
    explicit GraphConfig_Node(const nlohmann::json& j);
    // Copy construction shares the sub-records; CopyFrom gives this node deep copies of its own.
    GraphConfig_Node(const GraphConfig_Node&) = default;
    GraphConfig_Node& operator=(const GraphConfig_Node& other) {
        CopyFrom(other);
        return *this;
    }
    void CopyFrom(const GraphConfig_Node& other);
};

struct GraphConfig {
    std::string graph_name;
    std::string business_op_name;
    std::vector<std::string> input_stream;
    std::vector<std::string> output_stream;
    std::string threadpool_policy;
    std::string alg_conf_file;
    std::string thread_policy;
    std::string registry_namespace;
    int32_t max_camera_count = 0;
    int32_t async_depth = 0;
    int32_t thread_priority = 0;
    int32_t num_threads = 0;
    int32_t num_threads_per_cpu = 0;
    bool debug = false;
    bool parallel_create = false;
    int32_t max_queue_size = 0;
    bool report_deadlock = false;
    bool nnruntime = false;
    std::string exec_mode;
    bool exclusive_thread = false;
    std::vector<GraphConfig_Node> node;
    std::shared_ptr<GraphConfig_BusinessOpInfo> business_op_info;
    std::vector<ExecutorConfig> executor;
    std::shared_ptr<InputStreamHandlerConfig> input_stream_handler;
    std::shared_ptr<ExtractFrameConfig> extract_frame;

    GraphConfig() = default;
    explicit GraphConfig(const nlohmann::json& j);
    // A copy starts empty and takes the source through CopyFrom, so its graph-level sub-records
    // (business information, input handler, frame extraction) are records of its own.
    GraphConfig(const GraphConfig& other) { CopyFrom(other); }
    GraphConfig(GraphConfig&&) = default;
    GraphConfig& operator=(const GraphConfig&) = default;
    GraphConfig& operator=(GraphConfig&&) = default;
    void CopyFrom(const GraphConfig& other);
};

struct Config {
    std::vector<GraphConfig> graph;
    std::vector<ModelConfig> model;
    std::shared_ptr<std::vector<LogConfig>> config;

    // Appends what the document holds. A missing required key or a value of the wrong type gives an
    // error status and a log line; the records read up to the failure are not kept.
    Status Initialize(const nlohmann::json& document);
};

// Reads the log-setting list (the value of "config"); a bad element ends the list, keeping the
// rest.
std::shared_ptr<std::vector<LogConfig>> ReadLogConfigList(const nlohmann::json& j);

}  // namespace zvpipe
