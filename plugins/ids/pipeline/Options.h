// Option records of graph nodes, stream handlers and executors, read from the graph file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zvpipe {

// Extension names compared by the code that looks extensions up.
extern const std::string kDistributionOptionsExt;  // "DistributionOptions::ext"
// Being `std::string` objects defined in some other source file, these names may not be
// constructed yet while another file's static initialisers run. Use them, and the default argument
// of `MutableExtensionISHDefault` that reads one of them, only once start-up of globals is over.
extern const std::string
    kDefaultInputStreamHandlerOptionsExt;  // "DefaultInputStreamHandlerOptions::ext"
extern const std::string kSyncSetInputStreamHandlerDefaultOptionsExt;
extern const std::string kThreadPoolExecutorOptionsExt;
extern const std::string kZvPipeOptionsUnused;

// Graph-file keys that name one extension by another spelling, rewritten before parsing.
const std::map<std::string, std::string>& ExtensionAliasTable();

// A default-built record is switched off with both counts at 0, so code that divides by or counts
// down from either number must test `enable` and the value first.
struct ExtractFrameConfig {
    bool enable = false;
    int32_t in_cnt = 0;
    int32_t out_cnt = 0;
    ExtractFrameConfig() = default;
    // Only `json_fwd.hpp` is included here, so the json type is incomplete: a source file that
    // builds any of these records from a value needs the full json header. `explicit` keeps a json
    // value from turning into a record unnoticed in a function call.
    explicit ExtractFrameConfig(const nlohmann::json& j);
};

struct OperatorOptions_camera_set {
    std::vector<int32_t> id;
    OperatorOptions_camera_set() = default;
    explicit OperatorOptions_camera_set(const nlohmann::json& j);
};

struct OperatorOptions_camera_expand {
    int32_t expand_cnt = 1;
    std::vector<int32_t> group_set;
    OperatorOptions_camera_expand() = default;
    explicit OperatorOptions_camera_expand(const nlohmann::json& j);
};

// The compiler-made copy duplicates strings and vectors but shares the three pointed-to records.
// After `a = b`, pushing 7 into `a.camera_id_set->id` also shows up in `b`; use `CopyFrom` when
// the two must change independently. A new plain field is covered by assignment at once, but
// `CopyFrom` has to be kept in step by hand if it lists its fields.
struct OperatorOptions {
    std::string type;
    std::vector<std::string> input_name;
    std::vector<std::string> output_name;
    bool support_multicam = false;
    int32_t instance_cnt = 1;
    std::string api_name;
    std::string op_conf_file;
    std::string op_category;
    int32_t frame_size = 1;
    int32_t min_frame_size = 1;
    int32_t schedule_priority = 0;
    bool related = false;
    std::vector<int32_t> cpu_id;
    bool inout_different = false;
    bool bypass = false;
    bool input_batch = false;
    bool output_batch = false;
    int32_t expand_mode = 0;
    // Null until a record is attached, as are the next two, so a missing setting differs from one
    // present with an empty list. Test the pointer before reading through it.
    std::shared_ptr<OperatorOptions_camera_set> camera_id_set;
    std::shared_ptr<OperatorOptions_camera_expand> camera_expand_set;
    std::shared_ptr<ExtractFrameConfig> extract_frame;

    OperatorOptions() = default;
    explicit OperatorOptions(const nlohmann::json& j);
    // Copies every field; camera sets and frame extraction into records of this one's own.
    void CopyFrom(const OperatorOptions& other);
};

// All numbers start at 0 and have no separate "not set" state: `num_threads` given as 0 looks the
// same as `num_threads` left out.
struct ThreadPoolExecutorOptions {
    std::vector<int32_t> cpu_id;
    std::string thread_name_prefix;
    std::string thread_policy;
    int32_t num_threads = 0;
    int32_t stack_size = 0;
    int32_t nice_priority_level = 0;
    int32_t thread_priority = 0;
    int32_t self_adaption = 0;
    int32_t require_processor_performance = 0;
    ThreadPoolExecutorOptions() = default;
    explicit ThreadPoolExecutorOptions(const nlohmann::json& j);
};

struct SyncSetInputStreamHandlerDefaultOptions_SyncSet {
    std::vector<std::string> input_stream;
    std::vector<std::string> input_name;
    SyncSetInputStreamHandlerDefaultOptions_SyncSet() = default;
    explicit SyncSetInputStreamHandlerDefaultOptions_SyncSet(const nlohmann::json& j);
};

struct SyncSetInputStreamHandlerDefaultOptions {
    std::vector<SyncSetInputStreamHandlerDefaultOptions_SyncSet> sync_set;
    SyncSetInputStreamHandlerDefaultOptions() = default;
    explicit SyncSetInputStreamHandlerDefaultOptions(const nlohmann::json& j);
};

struct DefaultInputStreamHandlerOptions {
    int32_t batch_size = 1;
};

// Each of the three kinds of extension has one slot, null while absent, so one record holds at
// most one thread pool, one sync set and one default handler. A plain copy shares the records
// behind the slots: a field changed through one copy's `thread_pool` is seen through the other's.
class ZvPipeOptions {
public:
    ZvPipeOptions() = default;
    explicit ZvPipeOptions(const nlohmann::json& j);

    bool HasExtension(const std::string& name) const;
    // Not const, unlike `HasExtension`, so it can't be called through a `const ZvPipeOptions&`;
    // such a caller needs a copy of its own or must read the public pointer after a null test.
    const ThreadPoolExecutorOptions& GetExtensionThreadPool(const std::string& name);
    ThreadPoolExecutorOptions* MutableExtension(const std::string& name);
    const SyncSetInputStreamHandlerDefaultOptions& GetExtensionISHSyncSet(const std::string& name);
    SyncSetInputStreamHandlerDefaultOptions* MutableExtensionSyncSet(const std::string& name);
    // Hands back the shared pointer itself, so the record outlives these options for as long as
    // the caller keeps the result.
    std::shared_ptr<DefaultInputStreamHandlerOptions> GetExtensionISHDefault(
        const std::string& name) const;
    // Gives this record a default-handler extension (code-built options only; the file has no key).
    DefaultInputStreamHandlerOptions* MutableExtensionISHDefault(
        const std::string& name = kDefaultInputStreamHandlerOptionsExt);

    void CopyFrom(const ZvPipeOptions& other);

    std::shared_ptr<ThreadPoolExecutorOptions> thread_pool;
    std::shared_ptr<SyncSetInputStreamHandlerDefaultOptions> sync_set;
    std::shared_ptr<DefaultInputStreamHandlerOptions> ish_default;
};

// A default-built record already names a policy and a handler, but `options` is null and must be
// tested before use.
struct InputStreamHandlerConfig {
    std::string input_stream_sync_policy = "sync_set";
    std::shared_ptr<ZvPipeOptions> options;
    std::string input_stream_handler = "IntraFrameSyncSet";
    InputStreamHandlerConfig() = default;
    explicit InputStreamHandlerConfig(const nlohmann::json& j);
};

struct OutputStreamHandlerConfig {
    std::string output_stream_handler = "InOrderOutputStreamHandler";
    std::shared_ptr<ZvPipeOptions> options;
};

struct DistributionOptions {
    std::string policy = "ByCameraId";
};

class CalculatorOptions {
public:
    CalculatorOptions() = default;
    explicit CalculatorOptions(const nlohmann::json& j);
    const DistributionOptions& GetExtensionDis(const std::string& name);
    DistributionOptions* MutableExtension(const std::string& name);
    // Tells whether a record is attached, not whether its policy was changed: a fresh
    // `DistributionOptions` holding "ByCameraId" already gives true.
    bool HasDistribution() const { return distribution != nullptr; }

    std::shared_ptr<DistributionOptions> distribution;
};

}  // namespace zvpipe
