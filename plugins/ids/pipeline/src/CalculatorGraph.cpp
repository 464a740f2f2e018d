#include "plugins/ids/pipeline/CalculatorGraph.h"

#include <unistd.h>

#include <algorithm>
#include <new>

#include "plugins/ids/pipeline/CustomizeOp.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/OpIOLog.h"

namespace zvpipe {
namespace {

struct PoolEntry {
    std::shared_ptr<Executor> executor;
    int32_t use_count = 0;
};

// Shared by every graph with the "Default" policy. In static storage and never destroyed: the
// executors in it are released by the last graph that lets go of them, so once no graph holds one
// it is empty and unloading the library leaves nothing behind.
std::mutex& PoolMutex() {
    static std::mutex m;
    return m;
}
using PoolMap = std::map<Executor*, PoolEntry>;
PoolMap& Pool() {
    alignas(PoolMap) static unsigned char storage[sizeof(PoolMap)];
    static PoolMap* p = new (storage) PoolMap();
    return *p;
}

std::atomic<int32_t> g_deadlock_cycle{0};

const int kMaxRecordedErrors = 1000;

}  // namespace

size_t CalculatorGraph::DefaultPoolSizeForTest() {
    std::lock_guard<std::mutex> lock(PoolMutex());
    return Pool().size();
}

CalculatorGraph::CalculatorGraph() : scheduler_(this) {}

CalculatorGraph::~CalculatorGraph() {
    // The front end ends a run and gives the executors back first. A graph dropped without that
    // stops its run while the executors still exist, then returns its share of the default pool.
    scheduler_.CancelAndWait();
    DeInitExecutor().IgnoreError();
}

Status CalculatorGraph::Initialize(const GraphConfig& config, const CustomParam& custom_param) {
    std::unique_ptr<ValidatedGraphConfig> validated(new ValidatedGraphConfig());
    ZVPIPE_RETURN_IF_ERROR(validated->Initialize(config, custom_param));
    return Initialize(std::move(validated));
}

Status CalculatorGraph::Initialize(std::unique_ptr<ValidatedGraphConfig> validated_graph) {
    ZVPIPE_RET_CHECK(!initialized_) << "CalculatorGraph can be initialized only once.";
    ZVPIPE_RET_CHECK(validated_graph->Initialized()) << "validated_graph is not initialized.";
    validated_graph_ = std::move(validated_graph);
    if (validated_graph_->Config().exec_mode != "no_thread")
        ZVPIPE_RETURN_IF_ERROR(InitializeExecutors());
    ZVPIPE_RETURN_IF_ERROR(InitializeStreams());
    ZVPIPE_RETURN_IF_ERROR(InitializeCalculatorNodes());
    initialized_ = true;
    return Status();
}

// ---- Executors ----

Status CalculatorGraph::SetExecutorInternal(const std::string& name,
                                            std::shared_ptr<Executor> executor) {
    if (!executors_.emplace(name, executor).second)
        return Status(kAlreadyExists,
                      "SetExecutor must be called only once for the executor \"" + name + "\"");
    if (name == validated_graph_->Config().graph_name) {
        scheduler_.SetExecutor(executor.get());
        return Status();
    }
    return scheduler_.SetNonDefaultExecutor(name, executor.get());
}

Status CalculatorGraph::MakeCpuSetExecutor(const std::string& name,
                                           const ThreadPoolExecutorOptions& tmpl,
                                           const std::set<int32_t>& cpus) {
    const ExecutorThreadSettings& ts = validated_graph_->ThreadSettings();
    ZvPipeOptions options;
    ThreadPoolExecutorOptions& o = *options.MutableExtension(kThreadPoolExecutorOptionsExt);
    o = tmpl;
    o.num_threads = (ts.num_threads_per_cpu != 0 && ts.num_threads_per_cpu != -1)
                        ? static_cast<int32_t>(ts.num_threads_per_cpu)
                        : static_cast<int32_t>(2 * cpus.size() + 1);
    o.thread_policy = ts.thread_policy;
    o.thread_priority = static_cast<int32_t>(ts.thread_priority);
    for (int32_t c : cpus) o.cpu_id.push_back(c);
    auto made = ThreadPoolExecutor::Create(options);
    if (!made.ok()) return made.status();
    return SetExecutorInternal(name, std::shared_ptr<Executor>(made.value()));
}

Status CalculatorGraph::InitializeDefaultExecutor(const ThreadPoolExecutorOptions& tmpl) {
    const ExecutorThreadSettings& ts = validated_graph_->ThreadSettings();
    const GraphConfig& config = validated_graph_->Config();
    int64_t count;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int64_t n = online > 0 ? online : 1;
    if (ts.num_threads != 0 && ts.num_threads != -1) {
        count = ts.num_threads;
    } else if (ts.threadpool_policy != "SelfAdaption") {
        count = std::min<int64_t>(2 * n + 1, 64);
    } else {
        count = std::min<int64_t>({2 * n + 1, static_cast<int64_t>(config.node.size()), 64});
        if (count < 1) count = 1;
    }
    std::unique_lock<std::mutex> lock(PoolMutex());
    if (ts.threadpool_policy == "Default") {
        for (auto& entry : Pool()) {
            auto* tp = static_cast<ThreadPoolExecutor*>(entry.second.executor.get());
            const ThreadOptions& to = tp->Pool().GetThreadOptions();
            if (tp->NumThreads() == count && to.thread_policy == ts.thread_policy &&
                to.thread_priority == ts.thread_priority) {
                ++entry.second.use_count;
                return SetExecutorInternal(config.graph_name, entry.second.executor);
            }
        }
    }
    lock.unlock();
    ZvPipeOptions options;
    ThreadPoolExecutorOptions& o = *options.MutableExtension(kThreadPoolExecutorOptionsExt);
    o = tmpl;
    o.num_threads = static_cast<int32_t>(count);
    o.thread_policy = ts.thread_policy;
    o.thread_priority = static_cast<int32_t>(ts.thread_priority);
    if (ts.threadpool_policy == "SelfAdaption") o.self_adaption = 1;
    auto made = ThreadPoolExecutor::Create(options);
    if (!made.ok()) return made.status();
    std::shared_ptr<Executor> executor(made.value());
    lock.lock();
    Pool()[executor.get()] = PoolEntry{executor, 1};
    lock.unlock();
    return SetExecutorInternal(config.graph_name, executor);
}

Status CalculatorGraph::InitializeExecutors() {
    const GraphConfig& config = validated_graph_->Config();
    if (config.exclusive_thread) {
        for (const auto& node : config.node) {
            // The node asks for the executor of its canonical name; without a name of its own
            // there is no executor it could find.
            if (node.name.empty())
                return Status(kInvalidArgument,
                              "exclusive_thread needs a name on every node; a \"" +
                                  node.calculator + "\" node has none");
            ThreadPoolExecutorOptions tmpl;
            tmpl.thread_name_prefix = node.name;
            tmpl.num_threads = 1;
            ZVPIPE_RETURN_IF_ERROR(MakeCpuSetExecutor(node.name, tmpl, {}));
        }
        return Status();
    }
    bool has_default = false;
    const ExecutorConfig* default_config = nullptr;
    for (const auto& e : config.executor)
        if (e.name.empty()) default_config = &e;
    ThreadPoolExecutorOptions default_options;
    if (default_config && default_config->options && default_config->options->thread_pool)
        default_options = *default_config->options->thread_pool;
    for (const auto& cpus : validated_graph_->CpuIdSets()) {
        ZVPIPE_LOG(TRACE) << "Executor size= " << config.executor.size();
        std::string name;
        for (int32_t c : cpus) {
            if (c == -1)
                name.clear();
            else
                name += std::to_string(c);
        }
        if (!name.empty())
            ZVPIPE_RETURN_IF_ERROR(MakeCpuSetExecutor(name, default_options, cpus));
        else
            has_default = true;
    }
    // A node without operator options adds no CPU set, yet it runs on the default executor: the
    // default executor is made whenever such a node exists.
    for (const auto& node : config.node) {
        const bool pinned = node.operator_options && !node.operator_options->cpu_id.empty();
        if (!pinned && node.executor.empty()) has_default = true;
    }
    // Named executors of the configuration: every executor a node can name exists.
    for (const auto& e : config.executor) {
        if (e.name.empty()) continue;
        if (e.type == "ApplicationThreadExecutor") {
            ZVPIPE_RETURN_IF_ERROR(SetExecutorInternal(
                e.name, std::make_shared<internal::DelegatingExecutor>([this](Executor::Task t) {
                    scheduler_.AddApplicationThreadTask(std::move(t));
                })));
            continue;
        }
        auto* r = ExecutorRegistry::Global();
        const std::string type = e.type.empty() ? "ThreadPoolExecutor" : e.type;
        auto made = r->CreateByName(r->ResolveName(config.registry_namespace, type),
                                    e.options ? *e.options : ZvPipeOptions());
        if (!made.ok())
            return Status(kNotFound, "executor type \"" + type + "\" is not registered");
        if (!made.value().ok()) return made.value().status();
        ZVPIPE_RETURN_IF_ERROR(
            SetExecutorInternal(e.name, std::shared_ptr<Executor>(made.value().value())));
    }
    if (default_config && default_config->type == "ApplicationThreadExecutor") {
        return SetExecutorInternal(
            config.graph_name,
            std::make_shared<internal::DelegatingExecutor>(
                [this](Executor::Task t) { scheduler_.AddApplicationThreadTask(std::move(t)); }));
    }
    if (has_default) return InitializeDefaultExecutor(default_options);
    return Status();
}

Status CalculatorGraph::DeInitExecutor() {
    std::lock_guard<std::mutex> lock(PoolMutex());
    if (validated_graph_) {
        auto mine = executors_.find(validated_graph_->Config().graph_name);
        if (mine != executors_.end()) {
            auto it = Pool().find(mine->second.get());
            if (it != Pool().end()) {
                --it->second.use_count;
                ZVPIPE_LOG(INFO) << "now executor use count = " << it->second.use_count;
                if (it->second.use_count == 0) Pool().erase(it);
                ZVPIPE_LOG(INFO) << "executor : " + validated_graph_->Config().graph_name +
                                        " DeInit!";
            }
        }
    }
    executors_.clear();
    return Status();
}

// ---- Streams and nodes ----

Status CalculatorGraph::InitializeStreams() {
    any_packet_type_.SetAny();
    const auto& ins = validated_graph_->InputStreamInfos();
    const auto& outs = validated_graph_->OutputStreamInfos();
    num_input_managers_ = ins.size();
    input_stream_managers_.reset(new InputStreamManager[ins.size()]);
    for (size_t i = 0; i < ins.size(); ++i)
        ZVPIPE_RETURN_IF_ERROR(input_stream_managers_[i].Initialize(ins[i].name, ins[i].packet_type,
                                                                    ins[i].back_edge));
    output_stream_managers_.reset(new OutputStreamManager[outs.size()]);
    for (size_t i = 0; i < outs.size(); ++i)
        ZVPIPE_RETURN_IF_ERROR(
            output_stream_managers_[i].Initialize(outs[i].name, outs[i].packet_type));
    auto map = tool::TagMap::Create(validated_graph_->Config().input_stream);
    if (!map.ok()) return map.status();
    const int32_t c = static_cast<int32_t>(validated_graph_->CalculatorInfos().size());
    int32_t ordinal = 0;
    for (const std::string& stream_name : map.value()->flat_names()) {
        ZVPIPE_RET_CHECK(!::zvpipe::ContainsKey(graph_input_streams_, stream_name))
            << "CalculatorGraph Initialization failed, graph input stream \"" << stream_name
            << "\" was specified twice.";
        const int32_t output_stream_index = validated_graph_->OutputStreamIndex(stream_name);
        if (!(0 <= output_stream_index))
            return RetCheckFailSlowPath(__LINE__, __FILE__, "(0)<=(output_stream_index)");
        const EdgeInfo& edge_info = outs[static_cast<size_t>(output_stream_index)];
        ZVPIPE_RET_CHECK(NodeTypeInfo::NodeType::GRAPH_INPUT_STREAM == edge_info.parent_node.type);
        std::unique_ptr<GraphInputStream> in(new GraphInputStream());
        in->manager = &output_stream_managers_[static_cast<size_t>(output_stream_index)];
        in->shard.SetSpec(in->manager->Spec());
        in->node_id = c + ordinal++;
        graph_input_streams_.emplace(stream_name, std::move(in));
        graph_input_stream_order_.push_back(stream_name);
    }
    return Status();
}

Status CalculatorGraph::InitializeCalculatorNodes() {
    const GraphConfig& config = validated_graph_->Config();
    max_queue_size_ = config.max_queue_size == 0 ? 100 : config.max_queue_size;
    const size_t count = validated_graph_->CalculatorInfos().size();
    nodes_.clear();
    std::vector<Status> failures;
    for (size_t id = 0; id < count; ++id) {
        nodes_.emplace_back(new CalculatorNode());
        int32_t hint = 0;
        const Status st = nodes_.back()->Initialize(
            validated_graph_.get(), static_cast<int32_t>(id), input_stream_managers_.get(),
            output_stream_managers_.get(), &hint);
        if (hint > 0) max_queue_size_ = std::max(max_queue_size_, hint);
        if (!st.ok()) failures.push_back(st);
        if (config.exclusive_thread)
            nodes_.back()->SetExecutor(
                ValidatedGraphConfig::UniqueNodeName(config, static_cast<int32_t>(id)));
    }
    if (!failures.empty())
        return tool::CombinedStatus("CalculatorGraph::InitializeCalculatorNodes failed: ",
                                    failures);
    ZVPIPE_LOG(TRACE) << "Maximum input stream queue size based on graph config: "
                      << max_queue_size_;
    return Status();
}

// ---- Observers and runs ----

Status CalculatorGraph::ObserveOutputStream(const std::string& stream_name,
                                            std::function<Status(const Packet&)> packet_callback) {
    ZVPIPE_RET_CHECK(initialized_) << "CalculatorGraph is not initialized.";
    const int32_t index = validated_graph_->OutputStreamIndex(stream_name);
    if (index < 0)
        return Status(kNotFound, "Unable to attach observer to output stream \"" + stream_name +
                                     "\" because it doesn't exist.");
    auto observer = std::make_shared<internal::OutputStreamObserver>();
    ZVPIPE_RETURN_IF_ERROR(
        observer->Initialize(stream_name, &any_packet_type_, std::move(packet_callback),
                             &output_stream_managers_[static_cast<size_t>(index)]));
    graph_output_streams_.push_back(observer);
    return Status();
}

Status CalculatorGraph::SetErrorCallback(std::function<void(const std::string&)> callback) {
    if (!callback)
        return StatusBuilder(kInvalidArgument, __LINE__, __FILE__) << " error_callback is null!\n";
    error_callback_ = std::move(callback);
    return Status();
}

Status CalculatorGraph::StartRun(const std::map<std::string, Packet>& stream_headers) {
    ZVPIPE_RET_CHECK(initialized_) << "CalculatorGraph is not initialized.";
    ZVPIPE_RETURN_IF_ERROR(PrepareForRun(stream_headers));
    scheduler_.Start();
    return Status();
}

Status CalculatorGraph::PrepareForRun(const std::map<std::string, Packet>& stream_headers) {
    {
        std::lock_guard<std::mutex> lock(error_mutex_);
        errors_.clear();
        has_error_ = false;
        runaway_ = false;
    }
    num_closed_graph_input_streams_ = 0;
    scheduler_.ResetForRun();
    {
        std::lock_guard<AdaptiveMutex> lock(full_input_streams_mutex_);
        const size_t n = nodes_.size() + graph_input_streams_.size();
        full_input_streams_.assign(n, {});
        if (num_throttled_ != n) {
            throttled_.reset(new std::atomic<bool>[n]);
            num_throttled_ = n;
        }
        for (size_t i = 0; i < n; ++i) throttled_[i].store(false, std::memory_order_relaxed);
        upstream_sources_.clear();
    }
    for (auto& kv : graph_input_streams_)
        kv.second->manager->PrepareForRun([this](const Status& s) { RecordError(s); });
    for (auto& node : nodes_) {
        CalculatorNode* n = node.get();
        auto update = [this](InputStreamManager* m, bool* was_full) {
            UpdateThrottledNodes(m, was_full);
        };
        n->SetQueueSizeCallbacks(update, update);
        scheduler_.AssignNodeToSchedulerQueue(n);
        const Status st = n->PrepareForRun(
            service_packets_, [this, n] { scheduler_.ScheduleNodeForOpen(n); },
            [this, n] { scheduler_.QueueOpenedSourceNode(n); },
            [this, n](CalculatorContext* cc) { scheduler_.ScheduleNodeIfNotThrottled(n, cc); },
            [this](Status s) { RecordError(s); }, &counter_factory_);
        if (!st.ok()) RecordError(st);
    }
    for (auto& out : graph_output_streams_) {
        internal::GraphOutputStream* o = out.get();
        o->PrepareForRun(
            [this, o] {
                const Status st = o->Notify();
                if (!st.ok()) RecordError(st);
                scheduler_.NoteObservedOutputEmitted();
            },
            [this](Status s) { RecordError(s); });
    }
    for (auto& node : nodes_) node->SetMaxInputStreamQueueSize(max_queue_size_);
    for (auto& node : nodes_) {
        if (!node->IsSource()) continue;
        scheduler_.AddUnopenedSourceNode(node.get());
        // Opened inside PrepareForRun: queue it for its layer.
        if (!node->Closed()) node->NodeOpened();
    }
    for (auto& kv : graph_input_streams_) {
        auto it = stream_headers.find(kv.first);
        kv.second->shard.AcceptHeader(it != stream_headers.end() ? it->second : Packet());
        kv.second->manager->Spec()->locked_intro_data = true;
        kv.second->manager->HeaderReady();
        kv.second->manager->PrepareShard(&kv.second->shard);
    }
    return Status();
}

void CalculatorGraph::PropagateGraphInput(GraphInputStream& in, Timestamp bound) {
    // Every caller has just added a packet or found one waiting.
    if (in.shard.OutputQueue().empty())
        ZVPIPE_LOG_FATAL() << "Check failed: !shard_.IsEmpty() "
                           << "Shard with name \"" + in.manager->Name() + "\" failed";
    in.manager->PropagateUpdatesToMirrors(bound, &in.shard);
}

Status CalculatorGraph::AddPacketToInputStream(const std::string& stream_name,
                                               const Packet& packet) {
    ZVPIPE_LOG(TRACE) << " use right reference";
    auto it = graph_input_streams_.find(stream_name);
    if (it == graph_input_streams_.end()) {
        std::string msg =
            "AddPacketToInputStream called on input stream \"$0\" which is not a graph input "
            "stream.";
        msg.replace(msg.find("$0"), 2, stream_name);
        return RetCheckFailSlowPath(__LINE__, __FILE__, "stream") << msg;
    }
    GraphInputStream& in = *it->second;
    const int32_t node_id = in.node_id;
    // An input that is not throttled (the flag is set under the lock with its set) and a graph
    // without errors go straight on.
    if (has_error_.load() || static_cast<size_t>(node_id) >= num_throttled_ ||
        throttled_[static_cast<size_t>(node_id)].load(std::memory_order_acquire)) {
        std::unique_lock<AdaptiveMutex> lock(full_input_streams_mutex_);
        while (!has_error_.load() && static_cast<size_t>(node_id) < full_input_streams_.size() &&
               !full_input_streams_[static_cast<size_t>(node_id)].empty()) {
            if (add_mode_ == GraphInputStreamAddMode::ADD_IF_NOT_FULL)
                return Status(kUnavailable, "Graph is throttled.");
            if (scheduler_.GetState() == internal::Scheduler::STATE_TERMINATED) break;
            scheduler_.WaitUntilGraphInputStreamUnthrottled(lock);
        }
        if (has_error_.load()) {
            Status combined;
            GetCombinedErrors("Graph has errors: ", &combined);
            return combined;
        }
    }
    in.shard.AddPacket(packet);
    if (has_error_.load()) {
        ZVPIPE_LOG(INFO) << __FILE__ << ":" << __LINE__;
        // The packet is taken back: a caller that resends it after the failure sends it once.
        in.shard.ClearQueue();
        Status combined;
        GetCombinedErrors("Graph has errors: ", &combined);
        return combined;
    }
    PropagateGraphInput(in, in.shard.LastAddedPacketTimestamp().NextAllowedInStream());
    ZVPIPE_LOG(TRACE) << "Packet added directly to: " + stream_name;
    scheduler_.NoteGraphInputPacketAdded();
    return Status();
}

Status CalculatorGraph::CloseAllInputStreams() {
    for (auto& name : graph_input_stream_order_) {
        GraphInputStream& in = *graph_input_streams_.at(name);
        if (!in.shard.OutputQueue().empty())
            PropagateGraphInput(in,
                                Timestamp(Timestamp::Done().Value(), Timestamp::CurrentEpoch()));
        in.manager->Close();
    }
    num_closed_graph_input_streams_ = NumGraphInputStreams();
    scheduler_.NoteAllGraphInputStreamsClosed();
    return Status();
}

Status CalculatorGraph::WaitUntilDone() {
    ZVPIPE_LOG(TRACE) << "Waiting for scheduler to terminate...";
    ZVPIPE_RETURN_IF_ERROR(scheduler_.WaitUntilDone());
    ZVPIPE_LOG(TRACE) << "Scheduler terminated.";
    Status result;
    GetCombinedErrors("CalculatorGraph::Run() failed in Run: ", &result);
    CleanupAfterRun(result);
    return result;
}

Status CalculatorGraph::Run() {
    ZVPIPE_RET_CHECK(graph_input_streams_.empty())
        << "When using graph input streams, call StartRun() instead of Run() so that "
           "AddPacketToInputStream() and CloseInputStream() can be called.";
    ZVPIPE_RETURN_IF_ERROR(StartRun({}));
    return WaitUntilDone();
}

void CalculatorGraph::CleanupAfterRun(const Status& result) {
    for (auto& name : graph_input_stream_order_) {
        GraphInputStream& in = *graph_input_streams_.at(name);
        if (!in.shard.OutputQueue().empty())
            PropagateGraphInput(in,
                                Timestamp(Timestamp::Done().Value(), Timestamp::CurrentEpoch()));
        in.manager->Close();
    }
    for (auto& node : nodes_) node->CleanupAfterRun(result);
    for (auto& out : graph_output_streams_) out->input_stream()->Close();
    scheduler_.CleanupAfterRun();
    {
        std::lock_guard<std::mutex> lock(error_mutex_);
        errors_.clear();
        has_error_ = false;
    }
    std::lock_guard<AdaptiveMutex> lock(full_input_streams_mutex_);
    full_input_streams_.clear();
    for (size_t i = 0; i < num_throttled_; ++i)
        throttled_[i].store(false, std::memory_order_relaxed);
    upstream_sources_.clear();
}

// ---- Errors ----

void CalculatorGraph::RecordError(const Status& error) {
    ZVPIPE_LOG(TRACE) << "RecordError called with " << error.ToString();
    std::vector<Status> runaway;
    {
        std::lock_guard<std::mutex> lock(error_mutex_);
        if (runaway_) return;
        errors_.push_back(error);
        has_error_ = true;
        scheduler_.Shared().has_error.store(true);
        if (error_callback_) error_callback_(error.ToString());
        for (auto& out : graph_output_streams_) out->NotifyError();
        if (errors_.size() > static_cast<size_t>(kMaxRecordedErrors)) {
            // Runaway: logged once, and no further error is kept; the recorded errors already
            // stop the run.
            runaway_ = true;
            runaway = errors_;
        }
    }
    if (!runaway.empty()) {
        for (const auto& e : runaway) ZVPIPE_LOG(ERROR) << e.ToString();
        // A FATAL line without the fatal end: the run is stopped by the recorded errors, and the
        // host goes on.
        LogMessage msg("IVS", "PIPE", kLogFatal, "calculator_graph", "RecordError", __LINE__);
        msg << "Forcefully aborting to prevent the framework running out of memory.";
        msg.Flush();
    }
}

bool CalculatorGraph::GetCombinedErrors(const std::string& prefix, Status* error_status) {
    std::lock_guard<std::mutex> lock(error_mutex_);
    if (errors_.empty()) return false;
    *error_status = tool::CombinedStatus(prefix, errors_);
    return true;
}

// ---- Throttling ----

std::vector<int32_t> CalculatorGraph::UpstreamSources(InputStreamManager* stream) const {
    const int32_t index = validated_graph_->OutputStreamIndex(stream->Name());
    if (index < 0) return {};
    const EdgeInfo& edge = validated_graph_->OutputStreamInfos()[static_cast<size_t>(index)];
    if (edge.parent_node.type == NodeTypeInfo::NodeType::GRAPH_INPUT_STREAM)
        return {edge.parent_node.index};
    const auto& ancestors =
        validated_graph_->CalculatorInfos()[static_cast<size_t>(edge.parent_node.index)]
            .AncestorSources();
    std::vector<int32_t> out(ancestors.begin(), ancestors.end());
    std::sort(out.begin(), out.end());
    return out;
}

const std::vector<int32_t>& CalculatorGraph::CachedUpstreamSources(InputStreamManager* stream) {
    auto it = upstream_sources_.find(stream);
    if (it == upstream_sources_.end())
        it = upstream_sources_.emplace(stream, UpstreamSources(stream)).first;
    return it->second;
}

void CalculatorGraph::UpdateThrottledNodes(InputStreamManager* stream, bool* stream_was_full) {
    std::vector<CalculatorNode*> nodes_to_schedule;
    bool unthrottled_input = false;
    {
        std::lock_guard<AdaptiveMutex> lock(full_input_streams_mutex_);
        if (full_input_streams_.empty()) return;  // between runs
        const bool is_full = stream->IsFull();
        if (is_full != *stream_was_full) {
            const std::vector<int32_t>& sources = CachedUpstreamSources(stream);
            const int32_t c = static_cast<int32_t>(nodes_.size());
            for (int32_t node_id : sources) {
                auto& set = full_input_streams_[static_cast<size_t>(node_id)];
                ZVPIPE_LOG(TRACE) << "Stream \"" + stream->Name() + "\" is " +
                                         (is_full ? "throttling" : "no longer throttling") +
                                         " node with node ID " + std::to_string(node_id);
                const bool was_empty = set.empty();
                const auto at = std::find(set.begin(), set.end(), stream);
                if (is_full) {
                    if (at != set.end())
                        ZVPIPE_LOG_FATAL()
                            << "Check failed: (full_input_streams_[node_id].count(stream))==(0) ";
                    set.push_back(stream);
                } else {
                    if (at == set.end())
                        ZVPIPE_LOG_FATAL()
                            << "Check failed: (full_input_streams_[node_id].count(stream))==(1) ";
                    *at = set.back();
                    set.pop_back();
                }
                throttled_[static_cast<size_t>(node_id)].store(!set.empty(),
                                                               std::memory_order_release);
                if (node_id >= c) {
                    if (set.empty()) {
                        scheduler_.NoteGraphInputStreamUnthrottled();
                        unthrottled_input = true;
                    } else if (was_empty)
                        scheduler_.NoteGraphInputStreamThrottled();
                } else if (set.empty()) {
                    CalculatorNode* n = nodes_[static_cast<size_t>(node_id)].get();
                    if (n->Activated() && !n->Closed()) nodes_to_schedule.push_back(n);
                }
            }
        }
        *stream_was_full = is_full;
    }
    if (unthrottled_input) scheduler_.WakeGraphInputWaiters();
    if (!nodes_to_schedule.empty()) scheduler_.ScheduleUnthrottledReadyNodes(nodes_to_schedule);
}

bool CalculatorGraph::IsNodeThrottled(int32_t node_id) {
    // The flag is what the lock would show: a set that changes right after the test changes the
    // answer either way, and every change that empties a set reschedules the node itself.
    if (max_queue_size_ == -1 || node_id < 0 || static_cast<size_t>(node_id) >= num_throttled_)
        return false;
    return throttled_[static_cast<size_t>(node_id)].load(std::memory_order_acquire);
}

bool CalculatorGraph::UnthrottleSources() {
    std::set<InputStreamManager*> full;
    {
        std::lock_guard<AdaptiveMutex> lock(full_input_streams_mutex_);
        for (const auto& set : full_input_streams_) full.insert(set.begin(), set.end());
        for (const auto& out : graph_output_streams_) full.erase(out->input_stream());
    }
    const bool report = validated_graph_->Config().report_deadlock;
    for (InputStreamManager* stream : full) {
        if (report) {
            RecordError(Status(
                kUnavailable, "Detected a deadlock due to input throttling for: \"" +
                                  stream->Name() +
                                  "\". All calculators are idle while packet sources remain active "
                                  "and throttled.  Consider adjusting \"max_queue_size\" or "
                                  "\"resolve_deadlock\"."));
            continue;
        }
        const int new_max = stream->MaxQueueSize() + 1;
        stream->SetMaxQueueSize(new_max);
        int32_t cycle = g_deadlock_cycle.load();
        int32_t next;
        do {
            next = cycle + 1 > 100 ? cycle - 99 : cycle + 1;
        } while (!g_deadlock_cycle.compare_exchange_weak(cycle, next));
        if (next == 1)
            ZVPIPE_LOG(WARN)
                << "Resolved a deadlock by increasing max_queue_size of input stream: " +
                       stream->Name() + " to: " + std::to_string(new_max) +
                       ". Consider increasing max_queue_size for better performance.";
    }
    return !full.empty();
}

// ---- Look-ups ----

CalculatorNode* CalculatorGraph::FindNode(const std::string& name) {
    for (auto& n : nodes_)
        if (n->Name() == name) return n.get();
    return nullptr;
}

std::vector<std::string> CalculatorGraph::GetGraphInputStreamNames() const {
    return graph_input_stream_order_;
}

std::vector<std::string> CalculatorGraph::GetGraphOutputStreamNames() const {
    return validated_graph_ ? validated_graph_->Config().output_stream : std::vector<std::string>();
}

std::vector<std::string> CalculatorGraph::GetNodeNames() const {
    std::vector<std::string> names;
    for (const auto& n : nodes_) names.push_back(n->Name());
    return names;
}

Status CalculatorGraph::FlushNodes(const FlushRequest& request) {
    for (auto& n : nodes_) ZVPIPE_RETURN_IF_ERROR(n->Flush(request));
    return Status();
}

Status CalculatorGraph::PrintCallAlgApiCnt(const std::string& file, int32_t size) {
    for (auto& n : nodes_) ZVPIPE_RETURN_IF_ERROR(n->PrintCallAlgApiCnt(file, size));
    return Status();
}

Status CalculatorGraph::EnableProfiler(bool enable, const std::string& op_name, int32_t epoch,
                                       bool print_each_epoch, const std::string& log_file,
                                       int32_t size) {
    const std::string en = "En:" + std::to_string(enable ? 1 : 0);
    const std::string ep = "epoch:" + std::to_string(epoch);
    const std::string each = "print_each epoch:" + std::to_string(print_each_epoch ? 1 : 0);
    if (!op_name.empty()) {
        for (auto& n : nodes_) {
            if (n->Name().find(op_name) == std::string::npos) continue;
            ZVPIPE_RETURN_IF_ERROR(
                n->EnableProfiler(enable ? 1 : 0, epoch, print_each_epoch, log_file, size));
            ZVPIPE_LOG(INFO) << "Profiler Set Op:" + op_name << en << ep << each;
            break;
        }
    } else {
        for (auto& n : nodes_)
            ZVPIPE_RETURN_IF_ERROR(
                n->EnableProfiler(enable ? 1 : 0, epoch, print_each_epoch, log_file, size));
        ZVPIPE_LOG(INFO) << "Profiler Set All Op:" << en << ep << each;
    }
    {
        std::lock_guard<std::mutex> lock(sample_mutex_);
        profiler_enabled_ = enable;
        if (enable) profiler_start_time_ = std::chrono::steady_clock::now();
    }
    if (!enable) sample_cv_.notify_all();
    return Status();
}

Status CalculatorGraph::SetIOLog(const IOLogParam& request) {
    IOLogParam param = request;
    const std::string en = "En:" + std::to_string(request.en ? 1 : 0);
    const std::string file = "log_file:" + request.log_file;
    const std::string size = "log_file_size:" + std::to_string(request.log_file_size);
    for (auto& n : nodes_) {
        if (!request.op_name.empty() && n->Name().find(request.op_name) == std::string::npos)
            continue;
        ZVPIPE_RETURN_IF_ERROR(n->ControlNode(kOpCmdIOLogSet, &param));
        if (!request.op_name.empty())
            ZVPIPE_LOG(INFO) << "IO Log Set Op:" + request.op_name << en << file << size;
    }
    if (request.op_name.empty()) ZVPIPE_LOG(INFO) << "IO Log Set All Op:" << en << file << size;
    return Status();
}

}  // namespace zvpipe
