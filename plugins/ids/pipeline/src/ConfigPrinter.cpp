/*
 * Turns parsed graph configuration records back into JSON, and that JSON into indented text.
 * ConfigToJson walks down from the whole configuration through graphs, nodes and executors to
 * their option records, and each level embeds the value returned by the level below. A field
 * behind a test is left out when it is empty, zero, false or a null pointer, while the others are
 * written even with default values. The converters keep no state and only read their argument, so
 * one can be called alone, as CustomizeOp does with OperatorOptionsToJson.
 */
#include "plugins/ids/pipeline/ConfigPrinter.h"

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/src/ConfigJson.h"

namespace zvpipe {

using nlohmann::json;

namespace {
// A nested print qualifies only when it holds something.
bool NonEmpty(const json& j) {
    // A converter that sets no key returns a default-constructed json, which is null and not {},
    // so both forms are tested. A plain value such as 0 or false counts as content.
    return !j.is_null() && !((j.is_object() || j.is_array()) && j.empty());
}
}  // namespace

namespace config_internal {
// Asks about the same tag and level that TraceDump logs with, so the two have to change together.
bool TraceOn() {
    return !IsLogLevelOff("AI", kLogTrace);
}

void TraceDump(const char* function, const char* in_label, const json& in, const char* out_label,
               const json& out) {
    {
        // The inner block ends this message before the next one is built, so the input and the
        // result go out as two messages in that order.
        LogMessage msg("IVS", "AI", kLogTrace, "config", function, __LINE__);
        msg << in_label << DumpConfigJson(in);
        msg.Flush();
    }
    LogMessage msg("IVS", "AI", kLogTrace, "config", function, __LINE__);
    msg << out_label << DumpConfigJson(out);
    msg.Flush();
}
}  // namespace config_internal

std::string DumpConfigJson(const json& j) {
    // Indents by four spaces and leaves non-ASCII text unescaped. The strict handler makes dump
    // throw a json::type_error when a string is not valid UTF-8, so callers have to reckon with an
    // exception.
    return j.dump(4, ' ', false, json::error_handler_t::strict);
}

json LogPrefixConfigToJson(const LogPrefixConfig& p) {
    json j;
    j["keyword"] = p.keyword;
    j["module"] = p.module;
    j["level_"] = p.level;
    j["time"] = p.time;
    j["pid"] = p.pid;
    j["tid"] = p.tid;
    j["filename"] = p.filename;
    j["line"] = p.line;
    return j;
}

json ExtractFrameConfigToJson(const ExtractFrameConfig& e) {
    json j;
    j["enable"] = e.enable;
    j["in_cnt"] = e.in_cnt;
    j["out_cnt"] = e.out_cnt;
    return j;
}

// Every field here is conditional, so a record with nothing set returns null, which
// ZvPipeOptionsToJson then drops.
json ThreadPoolExecutorOptionsToJson(const ThreadPoolExecutorOptions& t) {
    json j;
    if (!t.cpu_id.empty()) j["cpu_id"] = t.cpu_id;
    if (!t.thread_name_prefix.empty()) j["thread_name_prefix"] = t.thread_name_prefix;
    if (!t.thread_policy.empty()) j["thread_policy"] = t.thread_policy;
    if (t.num_threads) j["num_thread"] = t.num_threads;
    if (t.stack_size) j["stack_size"] = t.stack_size;
    if (t.nice_priority_level) j["nice_priority_level"] = t.nice_priority_level;
    if (t.thread_priority) j["thread_priority"] = t.thread_priority;
    if (t.require_processor_performance)
        j["require_processor_performance"] = t.require_processor_performance;
    return j;
}

json SyncSetOptionsToJson(const SyncSetInputStreamHandlerDefaultOptions& s) {
    json j;
    for (const auto& set : s.sync_set) {
        json e;
        e["input_name"] = set.input_name;
        e["input_stream"] = set.input_stream;
        // The first push_back turns the missing key into an array. With no sets the loop never
        // runs and the result stays null.
        j["sync_set"].push_back(e);
    }
    return j;
}

json ZvPipeOptionsToJson(const ZvPipeOptions& o) {
    json j;
    if (o.thread_pool) {
        json t = ThreadPoolExecutorOptionsToJson(*o.thread_pool);
        if (NonEmpty(t)) j["zvpipe.ThreadPoolExecutorOptions.ext"] = t;
    }
    if (o.sync_set) {
        json s = SyncSetOptionsToJson(*o.sync_set);
        if (NonEmpty(s)) j["zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext"] = s;
    }
    return j;
}

json InputStreamHandlerConfigToJson(const InputStreamHandlerConfig& h) {
    json j;
    // Written even when empty, so the returned object always has at least this key.
    j["input_stream_sync_policy"] = h.input_stream_sync_policy;
    if (!h.input_stream_handler.empty()) j["input_stream_handler"] = h.input_stream_handler;
    if (h.options) {
        json o = ZvPipeOptionsToJson(*h.options);
        if (NonEmpty(o)) j["options"] = o;
    }
    return j;
}

// Every optional sub-record may be null here: GetContract passes a default-constructed record for
// a node that has no options.
json OperatorOptionsToJson(const OperatorOptions& o) {
    json j;
    j["type"] = o.type;
    j["input_name"] = o.input_name;
    j["output_name"] = o.output_name;
    j["support_multicam"] = o.support_multicam;
    j["instance_cnt"] = o.instance_cnt;
    j["api_name"] = o.api_name;
    j["op_conf_file"] = o.op_conf_file;
    j["op_category"] = o.op_category;
    j["frame_size"] = o.frame_size;
    j["min_frame_size"] = o.min_frame_size;
    j["input_batch"] = o.input_batch;
    j["output_batch"] = o.output_batch;
    if (o.schedule_priority) j["schedule_priority"] = o.schedule_priority;
    if (o.related) j["related"] = true;
    if (o.inout_different) j["inout_different"] = true;
    if (o.bypass) j["bypass"] = true;
    if (!o.cpu_id.empty()) j["cpu_id"] = o.cpu_id;
    // Indexing a missing key creates the nested object on the way. A set that exists without ids
    // prints an empty array, while a missing set prints nothing.
    if (o.camera_id_set) j["camera_id_set"]["id"] = o.camera_id_set->id;
    if (o.camera_expand_set) {
        j["camera_expand_set"]["expand_cnt"] = o.camera_expand_set->expand_cnt;
        j["camera_expand_set"]["group_set"] = o.camera_expand_set->group_set;
    }
    if (o.extract_frame) j["extract_frame"] = ExtractFrameConfigToJson(*o.extract_frame);
    return j;
}

json ExecutorConfigToJson(const ExecutorConfig& e) {
    json j;
    if (!e.name.empty()) j["name"] = e.name;
    if (!e.type.empty()) j["type_"] = e.type;
    // Options are stored without the NonEmpty test. A record with nothing set gives null under
    // this key, and the key alone is enough for GraphConfigToJson to keep the executor.
    if (e.options) j["options"] = ZvPipeOptionsToJson(*e.options);
    return j;
}

json NodeToJson(const GraphConfig_Node& n) {
    json j;
    j["name"] = n.name;
    j["calculator"] = n.calculator;
    if (n.max_in_flight) j["max_in_flight"] = n.max_in_flight;
    if (n.source_layer) j["source_layer"] = n.source_layer;
    if (n.buffer_size_hint) j["buffer_size_hint"] = n.buffer_size_hint;
    if (!n.executor.empty()) j["executor"] = n.executor;
    if (!n.input_stream.empty()) j["input_stream"] = n.input_stream;
    if (!n.output_stream.empty()) j["output_stream"] = n.output_stream;
    // Each element becomes an object with two keys, and back_edge is written as the text "true" or
    // "false", not as a JSON boolean.
    for (const InputStreamInfo& i : n.input_stream_info)
        j["input_stream_info"].push_back(
            {{"input_stream", i.input_stream}, {"back_edge", i.back_edge ? "true" : "false"}});
    if (n.input_stream_handler)
        j["input_stream_handler"] = InputStreamHandlerConfigToJson(*n.input_stream_handler);
    if (n.output_stream_handler) {
        json h;
        h["output_stream_handler"] = n.output_stream_handler->output_stream_handler;
        if (n.output_stream_handler->options) {
            json o = ZvPipeOptionsToJson(*n.output_stream_handler->options);
            if (NonEmpty(o)) h["options"] = o;
        }
        j["output_stream_handler"] = h;
    }
    if (n.operator_options) j["operator_options"] = OperatorOptionsToJson(*n.operator_options);
    // The calculator options can exist without a distribution record, so both pointers are tested
    // before the policy is read.
    if (n.calculator_options && n.calculator_options->distribution)
        j["calculator_options"]["DistributionOptions"]["policy"] =
            n.calculator_options->distribution->policy;
    return j;
}

json GraphConfigToJson(const GraphConfig& g) {
    json j;
    j["graph_name"] = g.graph_name;
    j["business_op_name"] = g.business_op_name;
    j["input_stream"] = g.input_stream;
    j["output_stream"] = g.output_stream;
    if (!g.threadpool_policy.empty()) j["threadpool_policy"] = g.threadpool_policy;
    if (!g.alg_conf_file.empty()) j["alg_conf_file"] = g.alg_conf_file;
    if (!g.thread_policy.empty()) j["thread_policy"] = g.thread_policy;
    if (g.max_camera_count) j["max_camera_count"] = g.max_camera_count;
    if (g.async_depth) j["async_depth"] = g.async_depth;
    if (g.thread_priority) j["thread_priority"] = g.thread_priority;
    if (g.num_threads) j["num_threads"] = g.num_threads;
    if (g.num_threads_per_cpu) j["num_threads_per_cpu"] = g.num_threads_per_cpu;
    if (g.max_queue_size) j["max_queue_size"] = g.max_queue_size;
    if (g.parallel_create) j["parallel_create"] = true;
    if (g.debug) j["debug"] = true;
    if (g.report_deadlock) j["report_deadlock"] = true;
    if (g.nnruntime) j["nnruntime"] = true;
    if (g.exclusive_thread) j["exclusive_thread"] = true;
    // A graph without nodes has no "node" key at all, rather than an empty array.
    for (const GraphConfig_Node& n : g.node) j["node"].push_back(NodeToJson(n));
    if (g.business_op_info)
        j["business_op_info"] = {
            {"business_op_name", g.business_op_info->business_op_name},
            {"business_op_type", g.business_op_info->business_op_type},
            {"business_op_conf_file", g.business_op_info->business_op_conf_file}};
    // An executor without name, type and options is skipped, so positions in the printed list can
    // differ from those in g.executor.
    for (const ExecutorConfig& e : g.executor) {
        json p = ExecutorConfigToJson(e);
        if (NonEmpty(p)) j["executor"].push_back(p);
    }
    if (g.extract_frame) j["extract_frame"] = ExtractFrameConfigToJson(*g.extract_frame);
    return j;
}

// A configuration with no graphs, no models and no config record returns null, which
// DumpConfigJson prints as the word null.
json ConfigToJson(const Config& c) {
    json j;
    for (const GraphConfig& g : c.graph) j["graph"].push_back(GraphConfigToJson(g));
    for (const ModelConfig& m : c.model) j["model"].push_back({{"path", m.path}, {"type", m.type}});
    if (c.config) {
        json log;
        // An entry without a prefix record still gets the "prefix" key with null, so all elements
        // have the same three keys.
        for (const LogConfig& l : *c.config)
            log["log"].push_back(
                {{"module", l.module},
                 {"level", l.level},
                 {"prefix", l.prefix ? LogPrefixConfigToJson(*l.prefix) : json()}});
        j["config"] = log;
    }
    return j;
}

}  // namespace zvpipe
