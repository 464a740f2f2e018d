/*
 * Runs one operator as a graph node: it finds the operator's function table by type name, feeds it
 * the buffers of queued packets and sends the results on. Open reads the node's options, Create
 * makes the instance, Process may then run repeatedly, and Destroy allows another Create while
 * Close ends the cycle. state_ guards this order and mutex_ lets one of these calls work at a
 * time. Process drains the input queues into frames, calls the operator, and either appends
 * results to the same packets or wraps new records. Camera and bypass switches have their own
 * mutexes, so Control can change them during a Process call.
 */
#include "plugins/ids/pipeline/CustomizeOp.h"

#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

#include "plugins/common/os/zvivs_utils_tracer.h"
#include "plugins/ids/pipeline/ConfigPrinter.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/Profiler.h"

namespace zvpipe {

namespace {

// The position in the table is the api code, so a new code needs its name at the matching place
// and a higher bound. Other values give an empty string, never null.
const char* ApiName(int32_t api) {
    static const char* const kNames[] = {"OP_INIT",    "OP_CREATE",  "OP_PROCESS",
                                         "OP_CONTROL", "OP_DESTROY", "OP_DEINIT"};
    return api >= 0 && api < 6 ? kNames[api] : "";
}

// A steady clock keeps measured durations right when the wall clock is changed. Create divides the
// difference by 1000000 for milliseconds, Process by 1000 for microseconds.
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first item of exactly that name, inputs before outputs.
const MetaBufEntry* FindItem(const OperatorIO& io, const std::string& name) {
    // The result points into the record's own list, where a later push_back may move the entries.
    // Callers therefore hold io.mutex for as long as they use the pointer.
    for (const auto& e : io.inputs)
        if (e.name == name) return &e;
    for (const auto& e : io.outputs)
        if (e.name == name) return &e;
    return nullptr;
}

void Stamp(const Packet& packet, const std::string& point) {
    AddPacketTracePoint(packet, point, 0);
}

// The node's own operator options (a context's record carries only the frame sizes).
std::shared_ptr<OperatorOptions>& NodeOperatorOptions(CalculatorContext* cc) {
    // This is a reference into the node's configuration, so a record created here stays with the
    // node and later calls find the same one. A node without options thus reaches Open as one with
    // an empty type and gets its error there.
    auto& options = cc->State()->MutableNodeConfig().operator_options;
    if (!options) options = std::make_shared<OperatorOptions>();
    return options;
}

}  // namespace

// Close and a successful Destroy both set handle_ to null, so a handle found here means that
// neither has succeeded since the last Create.
CustomizeOp::~CustomizeOp() {
    // The instance belongs to the operator: a leak is reported, never destroyed behind its back.
    if (handle_) ZVPIPE_LOG_MOD("PIPE", kLogFatal) << op_name_ << " handle leak...\n";
}

const OperatorFunc* CustomizeOp::FindOperatorFunc(const std::string& type) {
    return OperatorRegistry::FindOperatorFunc(type);
}

// Removes at most one entry, the first whose name contains the text anywhere: "detect_result" also
// matches "face_detect_result". It returns right after the erase, which has made the iterator
// invalid. No lock is taken, so the record has to be one that no other thread uses, such as the
// fresh copy made in FillOperatorInputs.
void CustomizeOp::FilterAlgResult(OperatorIO* io, const std::string& text) {
    // The record's items in order: its inputs, then the results appended behind them.
    for (auto* list : {&io->inputs, &io->outputs}) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (it->name.find(text) == std::string::npos) continue;
            list->erase(it);
            ZVPIPE_LOG(INFO) << "FilterAlgResult: " << text << " success";
            return;
        }
    }
}

// Requires at least one input stream and exactly one output stream. The sending code relies on the
// second condition, since it always writes to Outputs().Get(0).
Status CustomizeOp::GetContract(CalculatorContract* cc) {
    ZVPIPE_LOG(TRACE) << cc->GetNodeName()
                      << "cc->Outputs().NumEntries()=" << cc->Outputs().NumEntries();
    ZVPIPE_RET_CHECK(cc->Inputs().NumEntries() > 0);
    if (cc->Outputs().NumEntries() != 1)
        return RetCheckFailSlowPath(__LINE__, __FILE__, "cc->Outputs().NumEntries()==1");
    for (int32_t i = 0; i < cc->Inputs().NumEntries(); ++i) cc->Inputs().Get(i).SetPayloadType();
    cc->Outputs().Get(0).SetPayloadType();
    // The level test comes first so that the options are not turned into JSON when nobody will see
    // them. A node without options is printed with the defaults of an empty record.
    if (!IsLogLevelOff("PIPE", kLogTrace)) {
        const GraphConfig_Node& node = cc->GetNodeConfig();
        const OperatorOptions none;
        ZVPIPE_LOG(TRACE) << cc->GetNodeName()
                          << OperatorOptionsToJson(node.operator_options ? *node.operator_options
                                                                         : none)
                                 .dump(4, ' ');
    }
    return Status();
}

// The allowed names are the ones Open collected from the options. On a mismatch they are logged
// one by one, because the returned status carries only the rejected name.
Status CustomizeOp::CheckOutputName(const std::string& name) const {
    if (output_name_.count(name)) return Status();
    for (const std::string& n : output_name_) ZVPIPE_LOG(ERROR) << op_name_ << " output: " << n;
    return StatusBuilder(kInvalidArgument, __LINE__, __FILE__) << " invalid output name:" << name;
}

// Phase 0 announces a call into the operator and phase 1 its end. Create, Process and the other
// callers here hold mutex_, so a callback that enters one of them again on the same operator would
// block on itself.
Status CustomizeOp::OpApiCallback(int32_t api, int32_t phase) {
    if (!op_api_cb_) return Status();
    OpApiInfo info;
    info.api = api;
    info.phase = phase;
    info.op_name = op_name_;
    info.op_type = op_type_;
    // The info record lives on this stack frame, so the callback may use the pointer only until it
    // returns.
    op_api_cb_(op_api_user_, &info);
    ZVPIPE_LOG(INFO) << "Operator: " << op_name_ << " of type: " << op_type_
                     << (phase == 0 ? " call op_api_callback before "
                                    : " call op_api_callback after ")
                     << ApiName(api);
    return Status();
}

// The bracket lines name the operation that called the operator (Create, Destroy, Close, ...),
// so that a hanging call can be told from the log.
#define KV_CALL_API_LOG(level, func)                                                     \
    (!::zvpipe::internal::LevelMaybeOn(level) || ::zvpipe::IsLogLevelOff("PIPE", level)) \
        ? (void)0                                                                        \
        : ::zvpipe::internal::Voidify() &                                                \
              ::zvpipe::internal::LogLine("PIPE", level, KV_SOURCE_NAME, func, __LINE__).msg

// Brackets one operator call with the callback, the profiler's count under key, and a log line on
// each side; an Enter line without its Leave line shows a call that has not returned. Callers run
// MakeProfiler first, since the profiler is used here without a null test. The callback's status
// is dropped, so it cannot stop the call. Process does the same steps by hand because it adds
// tracing and frame counts.
template <typename Call>
int32_t CustomizeOp::CallApi(const char* func, const char* key, int32_t code, const char* call_item,
                             const void* entry, int level, Call call) {
    OpApiCallback(code, 0).IgnoreError();
    OpProfiler* profiler = Profiler();
    const int32_t entered = profiler->Enter(key);
    KV_CALL_API_LOG(level, func) << "[ ALG_API ][" << op_type_ << "][" << op_name_ << call_item
                                 << entry << ") Enter ][" << entered << "]";
    const int32_t ret = call();
    const int32_t left = profiler->Leave(key);
    KV_CALL_API_LOG(level, func) << "[ ALG_API ][" << op_type_ << "][" << op_name_ << call_item
                                 << entry << ") Leave ][" << left << "]";
    OpApiCallback(code, 1).IgnoreError();
    return ret;
}

// Creates the profiler once and keeps it across Destroy, so its data carries on over a second
// Create. Callers hold mutex_. The raw pointer is stored last, so a reader that loads it without
// the mutex finds either null or a finished object.
void CustomizeOp::MakeProfiler() {
    if (profiler_) return;
    profiler_ = std::make_shared<OpProfiler>(op_name_);
    profiler_raw_.store(profiler_.get());
}

// Records which input names belong to which stream when the node uses sync sets. Every early
// return is an OK status that leaves input_mode_ alone, and GetInputNames then answers with
// input_name_ for each stream.
Status CustomizeOp::FillSyncSetInfo(CalculatorContext* cc) {
    GraphConfig_Node& node = cc->State()->MutableNodeConfig();
    if (!node.input_stream_handler)
        node.input_stream_handler = std::make_shared<InputStreamHandlerConfig>();
    const InputStreamHandlerConfig& ish = *node.input_stream_handler;
    if (ish.input_stream_sync_policy != "sync_set" &&
        ish.input_stream_sync_policy != "sync_set_sort")
        return Status();
    if (!ish.options || !ish.options->HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt))
        return Status();
    const auto& sets =
        ish.options->GetExtensionISHSyncSet(kSyncSetInputStreamHandlerDefaultOptionsExt);
    if (sets.sync_set.empty()) return Status();  // no sets: every stream takes input_name
    for (size_t k = 0; k < sets.sync_set.size(); ++k) {
        const auto& entry = sets.sync_set[k];
        for (const std::string& s : entry.input_stream) {
            ZVPIPE_LOG(INFO) << cc->NodeName() << " sync_set input_stream: " << s;
            // The set's index k links the two maps. With set 0 holding streams s1 and s2 with name
            // "image", and set 1 holding s3 with name "depth", input_sync_set_ becomes s1:0, s2:0,
            // s3:1 and sync_set_inputs_ becomes 0:{image}, 1:{depth}. A stream listed in two sets
            // keeps the later index.
            input_sync_set_[s] = static_cast<int32_t>(k);
        }
        std::set<std::string> names;
        for (const std::string& n : entry.input_name) {
            ZVPIPE_LOG(INFO) << cc->NodeName() << " sync_set input_name: " << n;
            names.insert(n);
        }
        sync_set_inputs_[static_cast<int32_t>(k)] = std::move(names);
    }
    // This is the value GetInputNames tests for, set only after both maps are filled.
    input_mode_ = 2;
    return Status();
}

// Collects the streams marked as back edges. FillOperatorInputs looks them up by the flat names of
// the tag map, so the strings in input_stream_info have to be spelled the same way.
Status CustomizeOp::FillBackEdge(CalculatorContext* cc) {
    for (const auto& info : cc->State()->NodeConfig().input_stream_info) {
        if (!info.back_edge) continue;
        back_edge_inputs_.insert(info.input_stream);
        ZVPIPE_LOG(INFO) << cc->NodeName() << "back stream:" << info.input_stream;
    }
    return Status();
}

// Copies what later calls need out of the node's options. An empty type, category or node name, or
// a type without a function table, ends the call early; state_ moves to STATE_OPEN only at the
// end, so a first Open that fails leaves Create refusing to run. Members set before the failure
// keep their values.
Status CustomizeOp::Open(CalculatorContext* cc) {
    std::lock_guard<std::mutex> lock(mutex_);
    FillSyncSetInfo(cc).IgnoreError();
    FillBackEdge(cc).IgnoreError();
    const OperatorOptions& options = *NodeOperatorOptions(cc);
    if (options.type.empty())
        return StatusBuilder(kNotFound, __LINE__, __FILE__) << " operator type must be provided!";
    op_type_ = options.type;
    if (options.op_category.empty())
        return StatusBuilder(kNotFound, __LINE__, __FILE__)
               << " operator category must be provided!";
    op_category_ = options.op_category;
    // The option can only switch the flag on; a value of false leaves the member as it was.
    if (options.inout_different) inout_different_ = true;
    if (cc->NodeName().empty())
        return StatusBuilder(kNotFound, __LINE__, __FILE__) << " Node name must be provided!";
    op_name_ = cc->NodeName();
    // The two trace point names are built once here because each packet is stamped with them on
    // its way in and out.
    operator_in_name_ = op_name_ + "_operator_in";
    operator_out_name_ = op_name_ + "_operator_out";
    // CheckBypass returns false at once for such an operator, so neither a camera setting nor a
    // record's bypass list can skip it.
    result_operator_ = op_category_ == "integration_op_result_pelk";
    output_batch_ = options.output_batch;
    ZVPIPE_LOG(INFO) << " Opening " << op_name_;
    for (const std::string& n : options.input_name) {
        input_name_.insert(n);
        ZVPIPE_LOG(INFO) << op_name_ << " input: " << n;
    }
    for (const std::string& n : options.output_name) {
        output_name_.insert(n);
        ZVPIPE_LOG(INFO) << op_name_ << " output: " << n;
    }
    if (options.camera_id_set) {
        // One id is kept, the last in the list: {3, 5} leaves 5. In this code it only serves the
        // answer of GetAlgCreateInfo.
        for (int32_t id : options.camera_id_set->id) camera_id_ = id;
    } else {
        camera_id_ = -1;
    }
    op_func_ = FindOperatorFunc(op_type_);
    if (!op_func_) {
        ZVPIPE_LOG_MOD("PIPE", kLogFatal) << "Can't find func of " << op_type_;
        return RetCheckFailSlowPath(__LINE__, __FILE__, "nullptr != op_func_")
               << " Can't find func of " << op_type_;
    }
    ZVPIPE_LOG(INFO) << "Open  operator: " << op_name_ << " of type: " << op_type_ << " Done!";
    // Until this object exists, the two I/O log commands of Control answer kUnavailable.
    io_log_ = std::make_shared<OpIOLog>(op_name_);
    state_ = STATE_OPEN;
    // ProcessFlushCacheOutCtrl sends packets outside a Process call and has no context of its own,
    // so it uses this one. The context must therefore stay alive while such commands can arrive.
    open_context_ = cc;
    return Status();
}

// Allowed only from STATE_OPEN, which Open and Destroy set. A second Create without a Destroy in
// between is refused, which keeps it from overwriting a live handle_. The param goes to the
// operator as it is.
Status CustomizeOp::Create(void* param) {
    if (state_ != STATE_OPEN) {
        return RetCheckFailSlowPath(__LINE__, __FILE__, "State::STATE_OPEN == state_")
               << op_name_ << " of type: " << op_type_ << " open first!!";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    MakeProfiler();
    if (!op_func_) {
        return RetCheckFailSlowPath(__LINE__, __FILE__, "nullptr != op_func_")
               << " state: " << state_.load();
    }
    const int64_t t0 = SteadyNs();
    // The value stays -1 when the table has no Create function, so that case ends in the same
    // error as a failed creation.
    int32_t ret = -1;
    if (op_func_->Create) {
        ret = CallApi(__func__, "create", OP_CREATE, "][ create(",
                      reinterpret_cast<const void*>(op_func_->Create), kLogInfo,
                      [&] { return op_func_->Create(&handle_, param); });
    }
    // Whole milliseconds, cut down: 2999999 ns gives 2. The time includes the callbacks and log
    // lines of CallApi.
    create_time_ms_ = (SteadyNs() - t0) / 1000000;
    // Both conditions count, since an operator can return 0 and still leave the handle null, and
    // Process could not work with that.
    if (ret != 0 || handle_ == nullptr) {
        return RetCheckFailSlowPath(__LINE__, __FILE__, "0 == ret && nullptr != handle_")
               << " Create " << op_name_ << " of type: " << op_type_ << " failed: ret: " << ret
               << " handle: " << handle_;
    }
    state_ = STATE_CREATE;
    ZVPIPE_LOG(INFO) << "Create  operator: " << op_name_ << " of type: " << op_type_
                     << " handle:" << handle_ << " Ok!";
    return Status();
}

// Ends the instance but not the node: the state goes back to STATE_OPEN, so Create may follow
// without another Open. After Close it is refused.
Status CustomizeOp::Destroy() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == STATE_CLOSE)
        return StatusBuilder(kUnavailable, __LINE__, __FILE__)
               << op_name_ << " of type: " << op_type_
               << " Already Destroy! state:" << state_.load();
    MakeProfiler();
    int32_t ret = -1;
    if (op_func_ && op_func_->Destroy)
        ret = CallApi(__func__, "destroy", OP_DESTROY, "][ destroy(",
                      reinterpret_cast<const void*>(op_func_->Destroy), kLogInfo,
                      [&] { return op_func_->Destroy(handle_); });
    // On failure handle_ and state_ keep their values, so the instance is still known and the call
    // can be repeated.
    if (ret != 0) {
        return RetCheckFailSlowPath(__LINE__, __FILE__, "0 == ret")
               << " Destroy " << op_name_ << " of type: " << op_type_ << " failed: ret: " << ret;
    }
    state_ = STATE_OPEN;
    handle_ = nullptr;
    ZVPIPE_LOG(INFO) << "Destroy  operator: " << op_name_ << " of type: " << op_type_ << " Done!";
    return Status();
}

// The final step: after STATE_CLOSE a second Close, a Destroy, a Create and a Process all return
// an error, and only another Open leaves that state.
Status CustomizeOp::Close(CalculatorContext*) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == STATE_CLOSE)
        return StatusBuilder(kUnavailable, __LINE__, __FILE__)
               << op_name_ << " of type: " << op_type_ << " Already Closed!";
    // After a successful Destroy the handle is null and the operator is not called again, so an
    // instance is not destroyed twice.
    if (handle_) {
        MakeProfiler();
        int32_t ret = -1;
        if (op_func_ && op_func_->Destroy)
            ret = CallApi(__func__, "destroy", OP_DESTROY, "][ destroy(",
                          reinterpret_cast<const void*>(op_func_->Destroy), kLogInfo,
                          [&] { return op_func_->Destroy(handle_); });
        // Returning before the state changes leaves the node as it was, with its handle, so Close
        // can be tried again.
        if (ret != 0) {
            return RetCheckFailSlowPath(__LINE__, __FILE__, "0 == ret")
                   << " Destroy " << op_name_ << " of type: " << op_type_
                   << " failed: ret: " << ret;
        }
        handle_ = nullptr;
    }
    state_ = STATE_CLOSE;
    return Status();
}

// The callback and its user object change together under mutex_, so a running Process finishes
// with the old pair before the new one takes effect. The shared pointer keeps the user object
// alive while it is registered. The other two overloads work the same way for their own pair.
Status CustomizeOp::RegOperatorCb(OpPreProcessCb cb, std::shared_ptr<void> user) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pre_process_cb_ = cb;
        pre_process_user_ = std::move(user);
    }
    ZVPIPE_LOG(INFO) << "Reg Op:" << op_name_ << " PRE_PROCESS Cb Func End!";
    return Status();
}
Status CustomizeOp::RegOperatorCb(OpPostProcessCb cb, std::shared_ptr<void> user) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        post_process_cb_ = cb;
        post_process_user_ = std::move(user);
    }
    ZVPIPE_LOG(INFO) << "Reg Op:" << op_name_ << " POST_PROCESS Cb Func End!";
    return Status();
}
Status CustomizeOp::RegOperatorCb(OpApiCb cb, std::shared_ptr<void> user) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        op_api_cb_ = cb;
        op_api_user_ = std::move(user);
    }
    ZVPIPE_LOG(INFO) << "Reg Op:" << op_name_ << " OP_API Cb Func End!";
    return Status();
}

// The order is fixed, camera id first and then the creation time in milliseconds. Both are
// appended, so whatever the vector held before stays in front.
Status CustomizeOp::GetAlgCreateInfo(std::vector<int64_t>* out) const {
    out->push_back(camera_id_);
    out->push_back(create_time_ms_);
    return Status();
}

// Takes no mutex_, so the profiler can be switched while Process is running. The pointer is null
// until a call such as Create or OpControl has run MakeProfiler.
Status CustomizeOp::EnableProfiler(int32_t on, int32_t epoch, bool print_each_epoch,
                                   const std::string& file, int32_t size) {
    OpProfiler* profiler = Profiler();
    if (!profiler)
        return Status(kUnavailable, op_name_ + " has no profiler before its first Create");
    return profiler->Enable(on != 0, epoch, print_each_epoch, file, size);
}

Status CustomizeOp::GetProfilerData(std::vector<int64_t>* out) const {
    OpProfiler* profiler = Profiler();
    if (!profiler)
        return Status(kUnavailable, op_name_ + " has no profiler before its first Create");
    return profiler->GetProfilerData(out);
}

Status CustomizeOp::GetInputCheckFailInfo(std::unordered_map<std::string, int32_t>* out) const {
    OpProfiler* profiler = Profiler();
    if (!profiler)
        return Status(kUnavailable, op_name_ + " has no profiler before its first Create");
    return profiler->GetInputCheckFailInfo(out);
}

Status CustomizeOp::PrintCallAlgApiCnt(const std::string& file, int32_t size) {
    OpProfiler* profiler = Profiler();
    if (!profiler)
        return Status(kUnavailable, op_name_ + " has no profiler before its first Create");
    return profiler->PrintCallAlgApiCnt(file, size);
}

// Unlike the getters above, a missing profiler is no error here and gives two zeros.
std::pair<int32_t, int32_t> CustomizeOp::ApiCount(const std::string& api) const {
    OpProfiler* profiler = Profiler();
    return profiler ? profiler->ApiCount(api) : std::pair<int32_t, int32_t>(0, 0);
}

// The entry -1 stands for all cameras: with {-1} in the set, camera 7 counts as disabled too.
// Callers hold disabled_mutex_.
bool CustomizeOp::CameraDisabled(int32_t camera_id) const {
    return disabled_cameras_.count(camera_id) || disabled_cameras_.count(-1);
}

// Hands out a pointer to a member set instead of a copy, since it is asked for each packet. The
// fallback to input_name_ covers both nodes without sync sets and streams that belong to no set.
void CustomizeOp::GetInputNames(const std::string& stream,
                                const std::set<std::string>** names) const {
    if (input_mode_ == 2) {
        auto it = input_sync_set_.find(stream);
        if (it != input_sync_set_.end()) {
            auto set = sync_set_inputs_.find(it->second);
            if (set != sync_set_inputs_.end()) {
                *names = &set->second;
                return;
            }
        }
    }
    *names = &input_name_;
}

// Takes the queued packets from every input stream and builds one input frame and one output frame
// for each packet it keeps. The three lists grow together, so index k means the same packet in all
// of them, and FillOperatorOutputs relies on that. A frame holds either the "nnruntime" buffers
// alone, a whole copied record as "sp_input", or the buffers named for the stream.
Status CustomizeOp::FillOperatorInputs(CalculatorContext* cc, std::vector<Packet>* packets,
                                       OperatorFrameList* inputs, OperatorFrameList* outputs,
                                       bool* back_edge) {
    InputStreamShardSet& shards = cc->Inputs();
    const OperatorOptions& options = *NodeOperatorOptions(cc);
    // Process uses the same condition to choose FillSpOperatorOutputs. The two have to agree, or
    // results would be read in the wrong form.
    const bool new_record = op_category_ == "sp" || inout_different_;
    const bool logging = io_log_ && io_log_->active();
    for (int32_t i = 0; i < shards.NumEntries(); ++i) {
        InputStreamShard& shard = shards.Get(i);
        const std::string& stream = cc->Inputs().TagMap()->flat_names()[static_cast<size_t>(i)];
        // The count is read before the loop because each pass removes a packet. Against the live
        // size, four queued packets would end the loop after two: at rep 2 only two are left.
        const size_t n = shard.QueueSize();
        for (size_t rep = 0; rep < n; ++rep) {
            Packet p = shard.Value();
            if (p.IsEmpty()) {
                ZVPIPE_LOG(TRACE) << op_name_ << " stream: " << stream << " have empty packet!";
                // An empty packet has no record to read, so it is removed and left out of all
                // three lists.
                if (shard.QueueSize() > 0) shard.ClearFrontPacket();
                continue;
            }
            OperatorIO& io = p.Get();
            {
                // Locked for each packet and not for the whole loop, so a camera switch from
                // Control can take effect between two packets. A disabled camera's packet is
                // removed and goes neither to the operator nor downstream.
                std::lock_guard<std::mutex> lock(disabled_mutex_);
                if (CameraDisabled(io.camera_id)) {
                    ZVPIPE_LOG(WARN) << "op_name_: " << op_name_ << " camera_id: " << io.camera_id
                                     << " has been unable! pop packet!";
                    shard.ClearFrontPacket();
                    continue;
                }
            }
            OperatorFrame frame;
            if (nnruntime_only_) {
                Stamp(p, operator_in_name_);
                *back_edge = back_edge_inputs_.count(stream) != 0;
                std::lock_guard<std::mutex> lock(io.mutex);
                for (auto* list : {&io.inputs, &io.outputs})
                    for (const auto& e : *list)
                        if (e.name == "nnruntime") frame.emplace(e.name, e.data);
            } else if (new_record) {
                Stamp(p, operator_in_name_);
                PrintPacketTrace(p);
                // The operator gets its own copy of the record, so the three removals below change
                // the copy's lists and leave those of the packet, which other holders may still
                // read, as they were.
                auto copy = std::make_shared<OperatorIO>(io);  // the copy takes io's mutex
                FilterAlgResult(copy.get(), "detect_result");
                FilterAlgResult(copy.get(), "zvai_result");
                FilterAlgResult(copy.get(), "custom_result");
                frame.emplace("sp_input", std::static_pointer_cast<void>(copy));
                // The log entry is taken from the packet's record and not from the filtered copy,
                // and lists just the configured names that are found there.
                if (logging) {
                    const std::set<std::string>* names = nullptr;
                    GetInputNames(stream, &names);
                    OperatorFrame logged;
                    std::lock_guard<std::mutex> lock(io.mutex);
                    for (const std::string& name : *names)
                        if (const MetaBufEntry* e = FindItem(io, name))
                            logged.emplace(name, e->data);
                    io_log_->Update(io.camera_id, io.frame_id, logged, true).IgnoreError();
                }
            } else {
                Stamp(p, operator_in_name_);
                const std::set<std::string>* names = nullptr;
                GetInputNames(stream, &names);
                *back_edge = back_edge_inputs_.count(stream) != 0;
                {
                    std::lock_guard<std::mutex> lock(io.mutex);
                    for (const std::string& name : *names) {
                        // A missing input does not stop the packet. It is counted in the profiler
                        // under its name, and the operator receives a frame without that entry.
                        if (const MetaBufEntry* e = FindItem(io, name)) {
                            frame.emplace(name, e->data);
                            ZVPIPE_LOG(TRACE) << op_name_ << " prepare input: " << name
                                              << " ok for cameraId: " << p.camera_id();
                        } else {
                            Profiler()->InputCheckFailOp(name);
                        }
                    }
                }
                if (logging) io_log_->Update(io.camera_id, io.frame_id, frame, true).IgnoreError();
            }
            OperatorFrame out;
            // Every expected output starts as null. An operator that leaves one untouched still
            // returns a frame of the right size, which FillOperatorOutputs checks, and the null
            // goes on under that name.
            for (const std::string& name : options.output_name) out.emplace(name, nullptr);
            inputs->push_back(std::move(frame));
            outputs->push_back(std::move(out));
            packets->push_back(std::move(p));
            shard.ClearFrontPacket();
        }
    }
    // The callback sees all frames of this call at once and can supply others through replacement;
    // leaving it empty keeps the originals. Only the inputs are exchanged, so packets and outputs
    // keep their number.
    if (pre_process_cb_) {
        OperatorFrameList replacement;
        pre_process_cb_(pre_process_user_, *inputs, replacement);
        if (!replacement.empty()) *inputs = std::move(replacement);
    }
    return Status();
}

// The numbering runs on from inputs to outputs: with two inputs and three outputs the lines carry
// 0 to 4, and the outputs start at 2. It locks io.mutex itself, so a caller must not hold it.
void CustomizeOp::PrintOperatorIO(const OperatorIO& io) const {
    ZVPIPE_LOG(WARN) << " camera_id: " << io.camera_id << " frame_id: " << io.frame_id;
    ZVPIPE_LOG(WARN) << " time_stamp: " << io.pts;
    std::lock_guard<std::mutex> lock(io.mutex);
    size_t j = 0;
    for (auto* list : {&io.inputs, &io.outputs})
        for (const auto& e : *list) ZVPIPE_LOG(WARN) << j++ << ": " << e.name;
}

// Handles everything queued at the inputs with one call into the operator. mutex_ is held to the
// end, so Create, Destroy, Close and OpControl wait until the operator has returned and its
// results are sent.
Status CustomizeOp::Process(CalculatorContext* cc) {
    if (state_ != STATE_CREATE) {
        return RetCheckFailSlowPath(__LINE__, __FILE__, "State::STATE_CREATE == state_")
               << op_name_ << " of type: " << op_type_ << " create first!!";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    OpProfiler* profiler = Profiler();
    profiler->SetBusy();
    if (cc->Inputs().NumEntries() == 0)
        return StatusBuilder(kInternal, __LINE__, __FILE__) << " input NumEntries is 0!";
    ZVPIPE_LOG(INFO) << op_name_ << " running cnt: " << running_count_;
    if (!handle_) {
        return RetCheckFailSlowPath(__LINE__, __FILE__, "nullptr != handle_")
               << " state: " << state_.load();
    }
    // These packets keep their records alive for the whole call; the failure dump, the profiler
    // and the output step all read them again after the queues have been emptied.
    std::vector<Packet> packets;
    OperatorFrameList inputs, outputs;
    bool back_edge = false;
    ZVPIPE_RETURN_IF_ERROR(FillOperatorInputs(cc, &packets, &inputs, &outputs, &back_edge));
    // Happens when the queues held nothing, only empty packets or only packets of disabled
    // cameras. The call ends with OK before the operator is touched, and running_count_ does not
    // change.
    if (packets.empty()) {
        ZVPIPE_LOG(WARN) << " input 0 packet! Processing End";
        ZVPIPE_LOG(WARN) << op_name_ << " running cnt: " << running_count_;
        return Status();
    }
    ZVPIPE_LOG(INFO) << "op_name : " << op_name_ << "  input frame_size: " << inputs.size();
    // Counts packets, not calls: one call that takes four packets adds 4.
    running_count_ += static_cast<int64_t>(packets.size());
    const int64_t t0 = SteadyNs();
    // One trace record describes the whole call, labelled with the frame and camera of the first
    // packet, which exists because the empty case has returned above.
    ZVIVS_SDK_Utils_ThrTracerInfo tracer{static_cast<int32_t>(inputs.size()),
                                         static_cast<int32_t>(packets[0].frame_id()),
                                         op_name_.c_str(), handle_, packets[0].camera_id()};
    // Read once, so the "B" and "E" stamps stay paired even if Control switches the tracer while
    // the operator is running.
    const bool tracing = profiler->TracerEnabled();
    if (tracing) ZVIVS_SDK_Utils_ThrTracer_Stamp("generic", "B", &tracer);
    profiler->MarkStarted();
    OpApiCallback(OP_PROCESS, 0).IgnoreError();
    const int32_t entered = profiler->Enter("process");
    ZVPIPE_LOG(TRACE) << "[ ALG_API ][" << op_type_ << "][" << op_name_ << "][ process("
                      << reinterpret_cast<const void*>(op_func_->Process) << ") Enter ][" << entered
                      << "]"
                      << "inputs:" << inputs.size();
    // A missing Process function gives -1 and is then reported like a failed call.
    const int32_t ret = op_func_->Process ? op_func_->Process(handle_, inputs, outputs) : -1;
    ZVPIPE_LOG(INFO) << op_name_ << " Process End";
    const int32_t left = profiler->Leave("process");
    ZVPIPE_LOG(TRACE) << "[ ALG_API ][" << op_type_ << "][" << op_name_ << "][ process("
                      << reinterpret_cast<const void*>(op_func_->Process) << ") Leave ][" << left
                      << "]"
                      << "outputs:" << outputs.size();
    OpApiCallback(OP_PROCESS, 1).IgnoreError();
    if (tracing) ZVIVS_SDK_Utils_ThrTracer_Stamp("generic", "E", &tracer);
    // A failure is logged together with the contents of each packet, but it does not end the call:
    // the output step below still runs with whatever the operator left in the frames.
    if (ret != 0) {
        ZVPIPE_LOG(ERROR) << "op name : " << op_name_ << " of type: " << op_type_
                          << " Process failed, ret: " << ret;
        for (size_t k = 0; k < packets.size(); ++k) {
            ZVPIPE_LOG(WARN) << " index :" << k + 1 << ". packet info :";
            PrintOperatorIO(packets[k].Get());
        }
    }
    // The time is in microseconds, so 2500000 ns is passed as 2500. It runs from before the
    // callbacks and includes the failure dump, and the first packet stands for the whole call.
    profiler->Update((SteadyNs() - t0) / 1000, packets.size(), packets[0].camera_id(),
                     packets[0].frame_id(), static_cast<uint64_t>(packets[0].Get().pts));
    // Nothing goes downstream when the flag is set, because a back-edge input only feeds data back
    // to the operator. FillOperatorInputs sets it for each packet, so the last one decides; the
    // new-record branch leaves it false.
    if (!back_edge) {
        if (op_category_ == "sp" || inout_different_) {
            ZVPIPE_RETURN_IF_ERROR(FillSpOperatorOutputs(cc, &outputs));
        } else {
            // A difference is only logged at this point. With fewer frames than packets the
            // remaining packets are not sent; with more, FillOperatorOutputs stops at the first
            // frame that has no packet.
            if (inputs.size() != outputs.size() || outputs.size() != packets.size())
                ZVPIPE_LOG(INFO) << " every frame must have result!";
            ZVPIPE_RETURN_IF_ERROR(FillOperatorOutputs(cc, &packets, &outputs));
        }
    }
    if (io_log_) io_log_->WriteRecords().IgnoreError();
    return Status();
}

// Appends the results to the record of the packet with the same index and sends that packet on, so
// the next node sees the earlier entries and the new ones together. An error in one frame ends the
// loop, while the packets before it have already left.
Status CustomizeOp::FillOperatorOutputs(CalculatorContext* cc, std::vector<Packet>* packets,
                                        OperatorFrameList* outputs) {
    const bool logging = io_log_ && io_log_->active();
    for (size_t k = 0; k < outputs->size(); ++k) {
        // A result frame without its packet breaks the operator's contract: the frames before it
        // have gone on, this one ends the call with an error instead of a crash.
        if (k >= packets->size())
            return StatusBuilder(kOutOfRange, __LINE__, __FILE__)
                   << op_name_ << " of type: " << op_type_ << " returned " << outputs->size()
                   << " output frames for " << packets->size() << " input packets";
        Packet& packet = (*packets)[k];
        OperatorIO& io = packet.Get();
        Stamp(packet, operator_out_name_);
        std::lock_guard<std::mutex> lock(disabled_mutex_);
        // The indices name the outputs added by this node alone, so those left by an earlier node
        // are removed first.
        packet.ClearOutputIndices();
        // Tested a second time because the camera may have been switched off while the operator
        // was running. Its result is then dropped.
        if (CameraDisabled(io.camera_id)) {
            ZVPIPE_LOG(WARN) << "op_name_: " << op_name_ << " camera_id: " << io.camera_id
                             << " has been unabled pop packet!";
            continue;
        }
        const OperatorFrame& frame = (*outputs)[k];
        // The number of entries is compared first, then each name is checked, so a frame with an
        // unknown name is refused even when its size fits.
        if (frame.size() != output_name_.size())
            return RetCheckFailSlowPath(__LINE__, __FILE__,
                                        "(name_result_map.size())==(output_name_.size())");
        for (const auto& item : frame) {
            ZVPIPE_RETURN_IF_ERROR(CheckOutputName(item.first));
            {
                std::lock_guard<std::mutex> io_lock(io.mutex);
                // The size before the push is the index of the new entry: with three outputs
                // present it is 3. Both steps need the same lock, or another thread could append
                // in between and shift the position.
                packet.InsertOutputIndex(static_cast<int32_t>(io.outputs.size()));
                io.outputs.push_back(MetaBufEntry{item.first, item.second});
            }
            ZVPIPE_LOG(TRACE) << op_name_ << ": put output: " << item.first << " to "
                              << cc->Outputs().Get(0).Spec()->name;
        }
        if (logging) io_log_->Update(io.camera_id, io.frame_id, frame, false).IgnoreError();
        {
            // The callback gets the packet with its new outputs already in place and before the
            // next node can receive it.
            std::lock_guard<std::mutex> out_lock(output_mutex_);
            if (post_process_cb_) post_process_cb_(post_process_user_, packet);
        }
        cc->Outputs().Get(0).AddPacket(packet);
    }
    return Status();
}

// Wraps a copy of the operator's record in a new packet, so the operator may go on using or drop
// its own. The packet takes camera and frame from the record but a fresh unique timestamp, since
// it does not continue an input packet. The batch values tell the receiver how many packets belong
// together and which one this is.
Packet CustomizeOp::NewRecordPacket(const std::shared_ptr<OperatorIO>& record, uint64_t batch_id,
                                    uint32_t batch_num, uint32_t batch_index) {
    OperatorIO* copy = new OperatorIO(*record);  // the copy takes the record's mutex
    ZVPIPE_LOG(INFO) << "sp_out_addr: " << static_cast<const void*>(record.get())
                     << "camera_id:" << record->camera_id << "frame_id: " << record->frame_id
                     << "packet_sp_use_count: " << record.use_count();
    Packet packet = Adopt(copy)
                        .SetCameraId(copy->camera_id)
                        .SetFrameId(static_cast<uint32_t>(copy->frame_id))
                        .SetTimestamp(Timestamp::NextUnique())
                        .SetBatchId(batch_id)
                        .SetBatchNum(batch_num)
                        .SetBatchIndex(batch_index);
    // The downcast holds because Adopt has just built this packet around an OperatorIO, and const
    // is cast away so that the release hook can be attached.
    auto* holder = const_cast<packet_internal::Holder<OperatorIO>*>(
        static_cast<const packet_internal::Holder<OperatorIO>*>(packet.Holder()));
    holder->SetRelease([](OperatorIO* io) {
        ZVPIPE_LOG(INFO) << "free sp_io: " << static_cast<const void*>(io)
                         << " frame id:" << io->frame_id << " camera_id:" << io->camera_id;
    });
    Stamp(packet, operator_out_name_);
    return packet;
}

// Sends each record the operator returned as a packet of its own. The records need not match the
// input packets, so the camera test looks at the whole set: one disabled id holds back all results
// of this call.
Status CustomizeOp::FillSpOperatorOutputs(CalculatorContext* cc, OperatorFrameList* outputs) {
    std::lock_guard<std::mutex> lock(disabled_mutex_);
    if (!disabled_cameras_.empty()) {
        ZVPIPE_LOG(INFO) << "NODE: " << op_name_ << "has been unenable! pop packet data";
        return Status();
    }
    uint64_t batch_id = 0;
    uint32_t batch_num = 0;
    // The frames are counted before any is sent, because every packet carries the size of the
    // whole batch. With three frames of which the second has only null entries, and one record in
    // each of the others, batch_num is 2 and the indices are 0 and 1.
    if (output_batch_) {
        for (const OperatorFrame& frame : *outputs) {
            ZVPIPE_RET_CHECK((frame.size()) == (output_name_.size()));
            for (const auto& item : frame) {
                ZVPIPE_RETURN_IF_ERROR(CheckOutputName(item.first));
                if (item.second) {
                    ++batch_num;
                    break;
                }
            }
        }
        // A batch id is drawn only when there is something to send.
        if (batch_num != 0) batch_id = NextBatchId();
        ZVPIPE_LOG(TRACE) << "node_name: " << op_name_
                          << " output_batch enable ! batch_id:" << batch_id
                          << "  batch_num:" << batch_num;
    }
    const bool logging = io_log_ && io_log_->active();
    uint32_t batch_index = 0;
    for (const OperatorFrame& frame : *outputs) {
        ZVPIPE_RET_CHECK((frame.size()) == (output_name_.size()));
        Packet packet;
        for (const auto& item : frame) {
            if (!item.second) continue;
            // The cast back from void is unchecked, so an operator of this kind has to store
            // shared pointers to OperatorIO in its output frame.
            auto record = std::static_pointer_cast<OperatorIO>(item.second);
            if (output_batch_)
                packet = NewRecordPacket(record, batch_id, batch_num, batch_index++);
            else
                packet = NewRecordPacket(record, NextBatchId(), 1, 0);
        }
        if (packet.IsEmpty()) {
            ZVPIPE_LOG(INFO) << op_name_ << "sp output is null";
            continue;
        }
        if (logging) {
            OperatorIO& io = packet.Get();
            OperatorFrame logged;
            {
                std::lock_guard<std::mutex> io_lock(io.mutex);
                for (const std::string& out : output_name_) {
                    for (auto* list : {&io.inputs, &io.outputs}) {
                        for (const auto& e : *list) {
                            // The match runs from the entry to the output: the configured name
                            // must contain the entry's name, so output "sp_detect_result" finds an
                            // entry called "detect_result".
                            if (out.find(e.name) == std::string::npos) continue;
                            logged.emplace(e.name, e.data);
                            // Leaves both inner loops at once, so each configured output logs its
                            // first match only, with inputs searched before outputs.
                            goto next_name;
                        }
                    }
                next_name:;
                }
            }
            io_log_->Update(io.camera_id, io.frame_id, logged, false).IgnoreError();
        }
        {
            std::lock_guard<std::mutex> out_lock(output_mutex_);
            if (post_process_cb_) post_process_cb_(post_process_user_, packet);
        }
        cc->Outputs().Get(0).AddPacket(packet);
    }
    return Status();
}

// Tells whether the operator is to be skipped for this packet and, if so, fills in its outputs as
// null. Either the camera is in the set that Control maintains, where -1 means all, or the record
// itself lists this operator type or "all".
bool CustomizeOp::CheckBypass(const Packet& packet) {
    if (result_operator_ || packet.IsEmpty()) return false;
    OperatorIO& io = packet.Get();
    {
        std::lock_guard<std::mutex> lock(bypass_mutex_);
        for (int32_t camera : bypass_cameras_) {
            if (camera == -1 || camera == io.camera_id) {
                FillBypassOutputs(packet).IgnoreError();
                return true;
            }
        }
    }
    bool skip = false;
    {
        // The lock ends with this block because FillBypassOutputs locks io.mutex again, and a
        // std::mutex cannot be taken twice by one thread.
        std::lock_guard<std::mutex> lock(io.mutex);
        skip = io.bypass_op_types.count(op_type_) || io.bypass_op_types.count("all");
    }
    if (skip) FillBypassOutputs(packet).IgnoreError();
    return skip;
}

// Adds an entry with a null buffer for every output name, so later nodes still find the names they
// look for, only without data.
Status CustomizeOp::FillBypassOutputs(const Packet& packet) {
    if (packet.IsEmpty()) return Status();
    OperatorIO& io = packet.Get();
    if (op_category_ == "sp" || inout_different_) {
        // The node hands this packet on as its own: it leaves as a new record would.
        Packet& own = const_cast<Packet&>(packet);
        own = own.SetTimestamp(Timestamp::NextUnique())
                  .SetBatchId(NextBatchId())
                  .SetBatchNum(1)
                  .SetBatchIndex(0);
        ZVPIPE_LOG(INFO) << op_name_ << " fillbypass Outputs";
    }
    for (const std::string& name : output_name_)
        ZVPIPE_LOG(INFO) << op_name_ << "bypass output name:" << name << "IO CID:" << io.camera_id
                         << "FID:" << io.frame_id;
    std::lock_guard<std::mutex> lock(io.mutex);
    for (const std::string& name : output_name_) io.outputs.push_back(MetaBufEntry{name, nullptr});
    return Status();
}

// Changes settings of the node itself and never calls the operator; OpControl does that. It does
// not take mutex_, so it need not wait for a running Process. What param must point to depends on
// the command.
Status CustomizeOp::Control(int command, void* param) {
    ZVPIPE_LOG(INFO) << "CustomizeOp Control:" << command;
    // Tested before param, so an unknown command is reported as such even with a null pointer. It
    // also leaves kOpCmdBypass as the one command that reaches the default branch below.
    const bool known = command == kOpCmdIOLogCallback || command == kOpCmdIOLogSet ||
                       command == kOpCmdCameraOff || command == kOpCmdCameraOn ||
                       command == kOpCmdTracer || command == kOpCmdNnruntimeOnly ||
                       command == kOpCmdBypass;
    if (!known) {
        ZVPIPE_LOG(WARN) << "CMD_PIPE_CTRL_OP invalid:" << command;
        return StatusBuilder(kInvalidArgument, __LINE__, __FILE__) << " invalid cmd: " << command;
    }
    ZVPIPE_RET_CHECK(param);
    switch (command) {
        case kOpCmdIOLogCallback:
            if (!io_log_) return Status(kUnavailable, op_name_ + " is not open");
            return io_log_->SetLogCallback(*static_cast<const OpIOLogCallback*>(param));
        case kOpCmdIOLogSet:
            ZVPIPE_LOG(DEBUG2) << "node_name:" << op_name_ << "set io log";
            if (!io_log_) return Status(kUnavailable, op_name_ + " is not open");
            return io_log_->set(*static_cast<const IOLogParam*>(param));
        case kOpCmdCameraOff:
        case kOpCmdCameraOn: {
            int32_t camera = 0;
            // Copying the bytes means that param needs no particular alignment.
            std::memcpy(&camera, param, sizeof(camera));
            std::lock_guard<std::mutex> lock(disabled_mutex_);
            // Ids are added and removed exactly as given: switching on camera 3 does not lift an
            // earlier -1, which has to be switched on as -1 itself.
            if (command == kOpCmdCameraOff) {
                if (disabled_cameras_.insert(camera).second)
                    ZVPIPE_LOG(INFO) << "node_name:" << op_name_ << "  camera_id: " << camera
                                     << " has been unenable success!";
                else
                    ZVPIPE_LOG(INFO) << "node_name:" << op_name_ << "  camera_id: " << camera
                                     << " had been unenabled!";
            } else if (disabled_cameras_.erase(camera)) {
                ZVPIPE_LOG(INFO) << "node_name:" << op_name_ << "  camera_id: " << camera
                                 << " has been enable success!";
            } else {
                ZVPIPE_LOG(INFO) << "node_name:" << op_name_ << "  camera_id: " << camera
                                 << "did not been setted unenable!";
            }
            return Status();
        }
        case kOpCmdTracer: {
            OpProfiler* profiler = Profiler();
            if (!profiler)
                return Status(kUnavailable, op_name_ + " has no profiler before its first Create");
            const bool on = *static_cast<const uint8_t*>(param) != 0;
            profiler->SetTracer(on);
            ZVPIPE_LOG(INFO) << "op_name : " << op_name_ << " tracer_enable has been set to "
                             << (on ? "enable" : "unenable");
            return Status();
        }
        case kOpCmdNnruntimeOnly:
            nnruntime_only_ = *static_cast<const uint8_t*>(param) != 0;
            return Status();
        default: {
            // Byte 0 is the on/off flag and bytes 4 to 7 hold the camera id in the machine's byte
            // order, so param must cover at least 8 bytes. Bytes 1 to 3 are not read.
            const auto* bytes = static_cast<const uint8_t*>(param);
            int32_t camera = 0;
            std::memcpy(&camera, bytes + 4, sizeof(camera));
            std::lock_guard<std::mutex> lock(bypass_mutex_);
            if (bytes[0] != 0) {
                bypass_cameras_.insert(camera);
                ZVPIPE_LOG(INFO) << "op_name: " << op_name_
                                 << " set bypass enable camera_id: " << camera;
            } else if (bypass_cameras_.erase(camera)) {
                ZVPIPE_LOG(INFO) << "op_name: " << op_name_
                                 << " set bypass unenable camera_id: " << camera;
            }
            return Status();
        }
    }
}

// Passes the command and param on to the operator's own Control function. It holds mutex_, so it
// waits for a running Process, and the operator does not see both calls at once.
Status CustomizeOp::OpControl(int32_t command, void* param) {
    ZVPIPE_LOG(INFO) << "CustomizeOp OpControl:" << command;
    std::lock_guard<std::mutex> lock(mutex_);
    MakeProfiler();
    int32_t ret = -1;
    if (op_func_ && op_func_->Control)
        ret = CallApi(__func__, "control", OP_CONTROL, "][ control(",
                      reinterpret_cast<const void*>(op_func_->Control), kLogInfo,
                      [&] { return op_func_->Control(handle_, command, param); });
    if (ret == 0) {
        // Only after the operator has accepted the command can its cached records be in the list.
        // The status of sending them is dropped, so the caller gets OK for the command itself.
        if (command == kOpCmdFlushCacheOut && param) ProcessFlushCacheOutCtrl(param).IgnoreError();
        return Status();
    }
    ZVPIPE_LOG(WARN) << op_name_ << "of type: " << op_type_ << "Control failed, ret:" << ret;
    // The operator's own return value goes into the status, so the caller can tell its error codes
    // apart; a missing Control function shows as -1.
    return RawStatus(ret, StrCat(op_name_, "of type:", op_type_, "Control failed, ret:", ret));
}

// Sends the records that the operator handed over from its cache, in the same way as
// FillSpOperatorOutputs but through the context remembered by Open. Without a list or before the
// first successful Open there is nothing to do.
Status CustomizeOp::ProcessFlushCacheOutCtrl(void* param) {
    auto* record = static_cast<OpCacheOutParam*>(param);
    if (!record->outputs || !open_context_) return Status();
    std::vector<std::shared_ptr<OperatorIO>>& list = *record->outputs;
    uint64_t batch_id = 0;
    const uint32_t batch_num = static_cast<uint32_t>(list.size());
    if (output_batch_) {
        if (batch_num != 0) batch_id = NextBatchId();
        ZVPIPE_LOG(TRACE) << "node_name: " << op_name_
                          << " output_batch enable ! batch_id:" << batch_id
                          << "  batch_num:" << batch_num;
    }
    uint32_t batch_index = 0;
    for (const auto& entry : list) {
        if (!entry) {
            ZVPIPE_LOG(INFO) << op_name_ << "sp output is null";
            continue;
        }
        Packet packet = output_batch_ ? NewRecordPacket(entry, batch_id, batch_num, batch_index++)
                                      : NewRecordPacket(entry, NextBatchId(), 1, 0);
        {
            std::lock_guard<std::mutex> out_lock(output_mutex_);
            if (post_process_cb_) post_process_cb_(post_process_user_, packet);
        }
        open_context_->Outputs().Get(0).AddPacket(packet);
    }
    // The list belongs to the caller of OpControl. The packets hold copies, so the records can be
    // let go here, and using the list again does not send them twice.
    list.clear();
    return Status();
}

}  // namespace zvpipe
