/*
 * Builds the pipeline's option structs from JSON and gives access to their optional parts by name.
 * The constructors read the plain fields through shared helpers and create a nested struct when
 * its key is present, so a null pointer stands for a part that was not configured. The mutable
 * accessors create a missing part on demand, and a wrong extension name ends in a fatal log. The
 * two CopyFrom methods differ: OperatorOptions mirrors its source, whereas ZvPipeOptions merges
 * the source into what it already has.
 */
#include "plugins/ids/pipeline/Options.h"

#include "plugins/ids/pipeline/ConfigPrinter.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/src/ConfigJson.h"

namespace zvpipe {

using namespace config_internal;
using nlohmann::json;

// These names are what the accessors compare against. They are not the JSON keys, which are
// spelled like "zvpipe.ThreadPoolExecutorOptions.ext".
const std::string kDistributionOptionsExt = "DistributionOptions::ext";
const std::string kDefaultInputStreamHandlerOptionsExt = "DefaultInputStreamHandlerOptions::ext";
const std::string kSyncSetInputStreamHandlerDefaultOptionsExt =
    "SyncSetInputStreamHandlerDefaultOptions::ext";
const std::string kThreadPoolExecutorOptionsExt = "ThreadPoolExecutorOptions::ext";
const std::string kZvPipeOptionsUnused = "ZvPipeOptions::unused";

// Pairs an alias key with the key that the ZvPipeOptions constructor looks up. Being a local
// static, the table is built on first use and so does not depend on the order in which globals are
// initialised.
const std::map<std::string, std::string>& ExtensionAliasTable() {
    static const std::map<std::string, std::string> table{
        {"pelk.SyncSetOptions.ext", "zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext"}};
    return table;
}

namespace {
// Adds to the list and leaves it as it is when the key is absent.
void AppendInts(const json& j, const char* key, std::vector<int32_t>* out) {
    if (Holds(j, key)) AppendWalked(j[key], out);
}

// A sync set's lists must be whole arrays of strings, unlike the graph's stream lists.
void ReadStringArray(const json& j, const char* key, std::vector<std::string>* out) {
    if (!Holds(j, key)) return;
    const json& v = j[key];
    // Without this check a lone string would pass as a list of one, because iterating over a JSON
    // scalar visits the scalar itself. The id 302 is the one the JSON library uses for its own
    // type mismatches.
    if (!v.is_array())
        throw json::type_error::create(
            302, std::string("type must be array, but is ") + v.type_name(), &v);
    for (const auto& e : v) {
        std::string s;
        Convert(e, &s);
        out->push_back(s);
    }
}
}  // namespace

ExtractFrameConfig::ExtractFrameConfig(const json& j) {
    getValueFromJson(j, "enable", &enable, false);
    getValueFromJson(j, "in_cnt", &in_cnt, false);
    getValueFromJson(j, "out_cnt", &out_cnt, false);
    // The struct is turned back into JSON inside the condition, so that work is skipped when
    // tracing is off. The other readers do the same.
    if (TraceOn())
        TraceDump("ExtractFrameConfig", "ExtractFrame input: \n", j, "ExtractFrame output:\n",
                  ExtractFrameConfigToJson(*this));
}

OperatorOptions_camera_set::OperatorOptions_camera_set(const json& j) {
    AppendInts(j, "id", &id);
}

OperatorOptions_camera_expand::OperatorOptions_camera_expand(const json& j) {
    getValueFromJson(j, "expand_cnt", &expand_cnt, true);
    AppendInts(j, "group_set", &group_set);
}

OperatorOptions::OperatorOptions(const json& j) {
    getValueFromJson(j, "support_multicam", &support_multicam, false);
    getValueFromJson(j, "api_name", &api_name, false);
    getValueFromJson(j, "op_conf_file", &op_conf_file, false);
    getValueFromJson(j, "op_category", &op_category, false);
    getValueFromJson(j, "type", &type, false);
    getValueFromJson(j, "instance_cnt", &instance_cnt, false);
    getValueFromJson(j, "frame_size", &frame_size, false);
    getValueFromJson(j, "min_frame_size", &min_frame_size, false);
    getValueFromJson(j, "schedule_priority", &schedule_priority, false);
    getValueFromJson(j, "related", &related, false);
    getValueFromJson(j, "inout_different", &inout_different, false);
    getValueFromJson(j, "bypass", &bypass, false);
    getValueFromJson(j, "input_batch", &input_batch, false);
    getValueFromJson(j, "output_batch", &output_batch, false);
    getArrayVlaueFromJson(j, "input_name", &input_name, false);
    getArrayVlaueFromJson(j, "output_name", &output_name, false);
    AppendInts(j, "cpu_id", &cpu_id);
    // The three nested parts stay null without their key, and an empty object still creates one.
    // CopyFrom keeps that difference.
    if (Holds(j, "camera_id_set"))
        camera_id_set = std::make_shared<OperatorOptions_camera_set>(j["camera_id_set"]);
    if (Holds(j, "camera_expand_set"))
        camera_expand_set = std::make_shared<OperatorOptions_camera_expand>(j["camera_expand_set"]);
    if (Holds(j, "extract_frame"))
        extract_frame = std::make_shared<ExtractFrameConfig>(j["extract_frame"]);
    if (TraceOn())
        TraceDump("OperatorOptions", "input ", j, "output", OperatorOptionsToJson(*this));
}

// Copies the nested parts by value, so that the two objects do not share them afterwards. A part
// that exists on both sides keeps its own object and gets new contents, which means pointers to it
// taken earlier see the new values.
void OperatorOptions::CopyFrom(const OperatorOptions& o) {
    // Held here because the plain assignment below overwrites the three pointers with those of the
    // source. Without these copies, a later change through one object would show up in the other.
    auto ownSet = camera_id_set;
    auto ownExpand = camera_expand_set;
    auto ownExtract = extract_frame;
    *this = o;
    auto deep = [](auto& own, const auto& src) {
        using T = typename std::decay_t<decltype(*src)>;
        // A part missing in the source is removed here as well, so nothing of the old
        // configuration survives the copy.
        if (!src) {
            own.reset();
            return;
        }
        if (!own) own = std::make_shared<T>();
        *own = *src;
    };
    // The object's own pointers must be back in place before anything is copied through them;
    // otherwise the source's parts would be written onto themselves and stay shared.
    camera_id_set = ownSet;
    camera_expand_set = ownExpand;
    extract_frame = ownExtract;
    deep(camera_id_set, o.camera_id_set);
    if (o.camera_expand_set)
        config_internal::ObtainForCopy(camera_expand_set, "Check failed: camera_expand_set_ ") =
            *o.camera_expand_set;
    else
        camera_expand_set.reset();
    if (o.extract_frame)
        config_internal::ObtainForCopy(extract_frame, "Check failed: extract_frame_ ") =
            *o.extract_frame;
    else
        extract_frame.reset();
}

ThreadPoolExecutorOptions::ThreadPoolExecutorOptions(const json& j) {
    getValueFromJson(j, "num_threads", &num_threads, false);
    getValueFromJson(j, "stack_size", &stack_size, false);
    getValueFromJson(j, "thread_policy", &thread_policy, false);
    if (TraceOn())
        TraceDump("ThreadPoolExecutorOptions", "threadpool input: \n", j, "threadpool output:\n",
                  ThreadPoolExecutorOptionsToJson(*this));
}

SyncSetInputStreamHandlerDefaultOptions_SyncSet::SyncSetInputStreamHandlerDefaultOptions_SyncSet(
    const json& j) {
    // Both lists must be arrays when present; any other type throws out of this constructor, and
    // so out of the readers that nest it.
    ReadStringArray(j, "input_stream", &input_stream);
    ReadStringArray(j, "input_name", &input_name);
    if (TraceOn())
        TraceDump("SyncSetInputStreamHandlerDefaultOptions_SyncSet", "SyncSet input: \n", j,
                  "SyncSet output:\n",
                  json{{"input_name", input_name}, {"input_stream", input_stream}});
}

SyncSetInputStreamHandlerDefaultOptions::SyncSetInputStreamHandlerDefaultOptions(const json& j) {
    const bool has = Holds(j, "sync_set");
    // One of the reader's trace lines: under the same sub-module as its dumps.
    ZVAI_LOG(TRACE) << "syncSet.size=" << (has ? 1 : 0);
    if (has)
        for (const auto& e : j["sync_set"]) sync_set.emplace_back(e);
    if (TraceOn())
        TraceDump("SyncSetInputStreamHandlerDefaultOptions", "ISH SncSet option input: \n", j,
                  "ISH SyncSet option output:\n", SyncSetOptionsToJson(*this));
}

// Reads one extension at most. If both keys are present the sync set wins and the thread pool
// settings are not read. With neither key, a log line is written and the object stays without
// either part. ish_default is not filled from JSON here.
ZvPipeOptions::ZvPipeOptions(const json& j) {
    if (Holds(j, "zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext")) {
        sync_set = std::make_shared<SyncSetInputStreamHandlerDefaultOptions>(
            j["zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext"]);
    } else if (Holds(j, "zvpipe.ThreadPoolExecutorOptions.ext")) {
        thread_pool =
            std::make_shared<ThreadPoolExecutorOptions>(j["zvpipe.ThreadPoolExecutorOptions.ext"]);
    } else {
        ZVPIPE_LOG(INFO) << "invalid ZvPipeOption";
    }
    if (TraceOn())
        TraceDump("ZvPipeOptions", "zvpipeOption input: \n", j, "zvpipeOption output:\n",
                  ZvPipeOptionsToJson(*this));
}

// A sync set counts as present once it holds at least one entry, while the other two count as soon
// as they exist. An unknown name does not give false but a fatal log, so pass one of the three
// names tested here.
bool ZvPipeOptions::HasExtension(const std::string& name) const {
    if (name == kThreadPoolExecutorOptionsExt) return thread_pool != nullptr;
    if (name == kSyncSetInputStreamHandlerDefaultOptionsExt)
        return sync_set && !sync_set->sync_set.empty();
    if (name == kDefaultInputStreamHandlerOptionsExt) return ish_default != nullptr;
    ZVPIPE_LOG_FATAL() << "invalid extension:" << name;
}

// Creates the part if it is missing, so after this call HasExtension reports the thread pool as
// present. The pointer is still owned by this object; do not delete it.
ThreadPoolExecutorOptions* ZvPipeOptions::MutableExtension(const std::string& name) {
    if (name != kThreadPoolExecutorOptionsExt)
        ZVPIPE_LOG_FATAL() << "Check failed: name == \"ThreadPoolExecutorOptions::ext\" ";
    if (!thread_pool) thread_pool = std::make_shared<ThreadPoolExecutorOptions>();
    return thread_pool.get();
}

// Reads like a plain getter but adds a default thread pool when there is none, which is why it is
// not const. Test with HasExtension first if absence matters.
const ThreadPoolExecutorOptions& ZvPipeOptions::GetExtensionThreadPool(const std::string& name) {
    // Checked here too, so that the fatal line names the accessor the caller used.
    if (name != kThreadPoolExecutorOptionsExt)
        ZVPIPE_LOG_FATAL() << "Check failed: name == \"ThreadPoolExecutorOptions::ext\" ";
    return *MutableExtension(name);
}

// Asking for the sync set does not by itself make HasExtension true; that takes an entry in its
// list.
SyncSetInputStreamHandlerDefaultOptions* ZvPipeOptions::MutableExtensionSyncSet(
    const std::string& name) {
    if (name != kSyncSetInputStreamHandlerDefaultOptionsExt)
        ZVPIPE_LOG_FATAL()
            << "Check failed: name == \"SyncSetInputStreamHandlerDefaultOptions::ext\" ";
    return &config_internal::ObtainForCopy(
        sync_set, "Check failed: name == \"SyncSetInputStreamHandlerDefaultOptions::ext\" ");
}

// Goes through the mutable accessor and therefore cannot be called on a const object.
const SyncSetInputStreamHandlerDefaultOptions& ZvPipeOptions::GetExtensionISHSyncSet(
    const std::string& name) {
    if (name != kSyncSetInputStreamHandlerDefaultOptionsExt)
        ZVPIPE_LOG_FATAL()
            << "Check failed: name == \"SyncSetInputStreamHandlerDefaultOptions::ext\" ";
    return *MutableExtensionSyncSet(name);
}

// Creates nothing, unlike the two getters above: the result is null when the part is absent, so
// check it before use. The caller shares ownership and may keep it longer than this object lives.
std::shared_ptr<DefaultInputStreamHandlerOptions> ZvPipeOptions::GetExtensionISHDefault(
    const std::string& name) const {
    if (name != kDefaultInputStreamHandlerOptionsExt)
        ZVPIPE_LOG_FATAL() << "Check failed: name == \"DefaultInputStreamHandlerOptions::ext\" ";
    return ish_default;
}

DefaultInputStreamHandlerOptions* ZvPipeOptions::MutableExtensionISHDefault(
    const std::string& name) {
    // One text serves both the name check and the call below, so the two messages cannot drift
    // apart.
    static const char kCheck[] = "Check failed: name == \"DefaultInputStreamHandlerOptions::ext\" ";
    if (name != kDefaultInputStreamHandlerOptionsExt) ZVPIPE_LOG_FATAL() << kCheck;
    return &config_internal::ObtainForCopy(ish_default, kCheck);
}

// Merges: a part that the source lacks stays as it is here. If this object has a thread pool and
// the source just a sync set, the result has both. A source sync set without entries counts as
// absent and does not clear the one here. The HasExtension tests also ensure that the source
// pointers are not null when they are dereferenced.
void ZvPipeOptions::CopyFrom(const ZvPipeOptions& o) {
    if (o.HasExtension(kThreadPoolExecutorOptionsExt))
        *MutableExtension(kThreadPoolExecutorOptionsExt) = *o.thread_pool;
    if (o.HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt))
        *MutableExtensionSyncSet(kSyncSetInputStreamHandlerDefaultOptionsExt) = *o.sync_set;
    // Carries over batch_size alone, field by field, instead of assigning the whole struct.
    if (o.HasExtension(kDefaultInputStreamHandlerOptionsExt))
        MutableExtensionISHDefault(kDefaultInputStreamHandlerOptionsExt)->batch_size =
            o.ish_default->batch_size;
}

InputStreamHandlerConfig::InputStreamHandlerConfig(const json& j) {
    getValueFromJson(j, "input_stream_sync_policy", &input_stream_sync_policy, false);
    getValueFromJson(j, "input_stream_handler", &input_stream_handler, false);
    // Without the key the pointer stays null, so users of options have to test it.
    if (Holds(j, "options")) options = std::make_shared<ZvPipeOptions>(j["options"]);
    if (TraceOn())
        TraceDump("InputStreamHandlerConfig", "ISH input: \n", j, "ISH output:\n",
                  InputStreamHandlerConfigToJson(*this));
}

CalculatorOptions::CalculatorOptions(const json& j) {
    // Leaves distribution null when the key is absent. When it is present the struct is created
    // before policy is read, so an empty object still counts as configured.
    if (!Holds(j, "zvpipe.DistributionOptions.ext")) return;
    distribution = std::make_shared<DistributionOptions>();
    getValueFromJson(j["zvpipe.DistributionOptions.ext"], "policy", &distribution->policy, false);
}

// Same pattern as for the thread pool: created on first request, owned by this object.
DistributionOptions* CalculatorOptions::MutableExtension(const std::string& name) {
    if (name != kDistributionOptionsExt)
        ZVPIPE_LOG_FATAL() << "Check failed: name == \"DistributionOptions::ext\" ";
    if (!distribution) distribution = std::make_shared<DistributionOptions>();
    return distribution.get();
}

// Adds default distribution options when there are none, so distribution is no longer null after a
// mere read.
const DistributionOptions& CalculatorOptions::GetExtensionDis(const std::string& name) {
    if (name != kDistributionOptionsExt)
        ZVPIPE_LOG_FATAL() << "Check failed: name == \"DistributionOptions::ext\" ";
    return *MutableExtension(name);
}

}  // namespace zvpipe
