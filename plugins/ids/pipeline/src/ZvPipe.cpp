// The pipeline facade: one calculator graph from a graph file, the operator table its nodes run,
// data input with per-camera frame accounting, flushing, typed control and the console.
#include "plugins/ids/pipeline/ZvPipe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <mutex>
#include <new>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_tracer.h"
#include "plugins/ids/pipeline/BuiltinCalculators.h"
#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/ConfigPrinter.h"
#include "plugins/ids/pipeline/ConsoleFile.h"
#include "plugins/ids/pipeline/CustomizeOp.h"
#include "plugins/ids/pipeline/GraphConfigCopy.h"
#include "plugins/ids/pipeline/GraphFile.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/OpIOLog.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/Profiler.h"
#include "plugins/ids/pipeline/StreamOutput.h"
#include "plugins/ids/pipeline/TableUtil.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"

namespace zvpipe {

namespace pipe_release {

// Where release hooks report. A sink is never freed: a pipeline that ends hands it on with a new
// generation, so a packet that outlives its pipeline reports nowhere, and the hook (a pointer and a
// number) fits inside its function object without an allocation of its own.
struct ReleaseSink {
    // Release hooks hold this mutex while they run inside the pipeline, so ReturnSink, which locks
    // it to clear impl, waits for a hook in progress. It is not recursive: code reached from a
    // hook must not drop the last io_ref of an input of the same pipeline, because that destructor
    // locks it again.
    std::mutex mutex;
    ZvPipe::Impl* impl = nullptr;
    // Raised on each acquire and each return, so every owner has a number of its own. A new sink
    // is handed out with 1, comes back as 2 and is handed out again with 3; a hook still carrying
    // 1 finds a mismatch and does nothing.
    uint64_t generation = 0;
    // Next in the free list, under SinkPoolMutex.
    ReleaseSink* next_free = nullptr;
};

// One ownership of a sink: the pointer and the generation it had when it was acquired. It is
// copied by value into the release hooks and input references, which compare the number before
// they use the sink. A null sink reports nowhere.
struct SinkRef {
    ReleaseSink* sink = nullptr;
    uint64_t generation = 0;
};

// A static inside the function exists from the first call on, so it is ready even for a pipeline
// made while other static objects are still being set up.
std::mutex& SinkPoolMutex() {
    static std::mutex m;
    return m;
}
// Sinks are kept for the process: hooks of packets still alive may point into any sink. The
// first ones sit in static storage, so unloading the library leaves nothing on the heap unless
// more pipelines than that were alive at once.
constexpr size_t kStaticSinks = 64;
// Head of a singly linked list; the sink returned last is reused first. The list and the counter
// below are touched only under SinkPoolMutex.
ReleaseSink* g_free_sinks = nullptr;
size_t g_static_sinks_used = 0;

// The caller holds SinkPoolMutex, which protects the slot counter. A slot is used up for good;
// sinks come back through the free list, not through this function.
ReleaseSink* NewSink() {
    // Raw bytes with the right alignment, not an array of sinks: no destructor runs at process
    // exit, so a packet released very late still finds a usable mutex.
    alignas(ReleaseSink) static unsigned char storage[kStaticSinks][sizeof(ReleaseSink)];
    if (g_static_sinks_used < kStaticSinks)
        return new (storage[g_static_sinks_used++]) ReleaseSink();
    return new ReleaseSink();
}

// Takes a returned sink if there is one, else a new one, and ties it to this pipeline. The pool
// lock is given up before the sink's own lock is taken, so the two are not held together.
SinkRef AcquireSink(ZvPipe::Impl* impl) {
    ReleaseSink* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(SinkPoolMutex());
        if (g_free_sinks) {
            sink = g_free_sinks;
            g_free_sinks = sink->next_free;
            sink->next_free = nullptr;
        } else {
            sink = NewSink();
        }
    }
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->impl = impl;
    return {sink, ++sink->generation};
}

// Disconnects first and lists second. Once the sink is in the free list another pipeline may take
// it, and clearing impl after that would cut off the new owner.
void ReturnSink(SinkRef ref) {
    {
        std::lock_guard<std::mutex> lock(ref.sink->mutex);
        ref.sink->impl = nullptr;
        ++ref.sink->generation;
    }
    std::lock_guard<std::mutex> lock(SinkPoolMutex());
    ref.sink->next_free = g_free_sinks;
    g_free_sinks = ref.sink;
}

}  // namespace pipe_release

// One input of the pipeline; whatever shares it keeps the input unreleased. The last holder's
// release is the input's release.
struct io_ref_s {
    // The ids are copies of those in the record, because this object may outlive the record it was
    // made for.
    int32_t camera_id = 0;
    int32_t frame_id = 0;
    int64_t value = 0;
    // Where the release is counted; empty for a record made elsewhere.
    pipe_release::SinkRef sink;
    // Defined after the pipeline's implementation struct, since it calls into it.
    ~io_ref_s();
};

namespace {

constexpr uint32_t kLibMajor = 9;
constexpr uint32_t kLibMinor = 0;
constexpr uint32_t kLibPatch = 0;
// Inputs still in the graph at DeInitialize get this long to come back.
constexpr int32_t kDeInitFlushLimitMs = 30000;

#ifndef KV_GIT_HASH
#define KV_GIT_HASH "0000000000000000000000000000000000000000"
#endif
#ifndef KV_GIT_DATE
#define KV_GIT_DATE "1970-01-01 00:00:00 +0000"
#endif

// Unpacks a version stored as one byte each for major, minor and patch from the top down; the
// lowest byte is not looked at. 0x09010200 reads as 9.1.2. The major number must equal the
// library's, while another minor number only logs a warning, and 0 counts as a field the caller
// forgot to fill.
Status CheckApiVersion(uint32_t api_version) {
    if (api_version == 0)
        return Status(kInvalidArgument,
                      " please fill api_version of InitParam with ZVPIPE_VERSION");
    const uint32_t major = (api_version >> 24) & 0xffu;
    const uint32_t minor = (api_version >> 16) & 0xffu;
    const uint32_t patch = (api_version >> 8) & 0xffu;
    if (major != kLibMajor) {
        std::ostringstream os;
        os << " zvpipe check version failed, lib[zvpipe]" << kLibMajor << " != header[caller]"
           << major;
        return Status(kUnavailable, os.str());
    }
    if (minor != kLibMinor) {
        ZVPIPE_LOG(WARN) << " lib[" << kLibMajor << "." << kLibMinor << "." << kLibPatch
                         << "] is older than header[" << major << "." << minor << "." << patch
                         << "] some feature maybe don't support, so update zvpipe lib first!";
    }
    return Status();
}

void WriteBanner() {
    const std::string hash = KV_GIT_HASH;
    ZVPIPE_LOG(INFO) << "zvpipe Compiled @" << __DATE__ << " " << __TIME__;
    ZVPIPE_LOG(INFO) << "zvpipe version: " << kLibMajor << "." << kLibMinor << "." << kLibPatch
                     << "." << hash;
    ZVPIPE_LOG(INFO) << "zvpipe git commit abbreviated hash : " << hash.substr(0, 7);
    ZVPIPE_LOG(INFO) << "zvpipe git commit hash : " << hash;
    ZVPIPE_LOG(INFO) << "zvpipe git commit date : " << KV_GIT_DATE;
    ZVPIPE_LOG(INFO) << "zvpipe compile@date : " << __DATE__ << " " << __TIME__;
}

// An empty handler stands for "no such command": Debug and PrintAllCmd start with an empty one and
// copy the table entry over it if the name exists. DebugRegister therefore refuses to add a
// command without a handler.
struct DebugCommand {
    DebugCmdHandler handler;
    std::string usage;
};

// Pipelines whose tracer is on; the SDK thread tracer lives while one is.
std::mutex& tracer_mutex() {
    static std::mutex m;
    return m;
}
// Holds the addresses of the pipelines that switched tracing on, for the whole process. Access
// needs tracer_mutex, which also covers starting and stopping the SDK tracer, so that the set and
// the tracer change together.
std::set<const void*>& tracer_users() {
    static std::set<const void*> users;
    return users;
}

// The fallback stands in for a missing word only. A word that is present but not a number yields
// 0, and one like 12ab yields 12, because strtol reads the leading digits and stops.
int32_t DecimalArg(int argc, char** argv, int i, int32_t fallback) {
    if (argc <= i || !argv[i]) return fallback;
    return static_cast<int32_t>(std::strtol(argv[i], nullptr, 10));
}

// A missing word and an empty one look the same to the callers: both come back as an empty string.
// argv may be null when argc is 0, which the internal callers use to print without a file.
std::string TextArg(int argc, char** argv, int i) {
    return argc > i && argv[i] ? std::string(argv[i]) : std::string();
}

// The shared answer for a file word that ConsoleDumpFile turned down; the word is quoted so the
// user sees which one it was.
Status Refused(const std::string& word) {
    return Status(kInvalidArgument, " file must stay inside the dump directory: " + word);
}

// Usage texts of the console, line by line with their indentation.
struct UsageLine {
    // Number of spaces printed in front of the text; UsageText adds them, so the strings below
    // carry no indentation.
    int blanks;
    const char* text;
};
struct UsageEntry {
    const char* name;
    std::vector<UsageLine> lines;
};

// Built once, on first use, and shared by all pipelines. An entry is found by comparing its name
// with the registered command name, so renaming a command means changing both places.
const std::vector<UsageEntry>& UsageTable() {
    static const std::vector<UsageEntry> table = {
        {"help",
         {{2, "help:       print all debug cmd info;"}, {20, "usage: help [full_path_log_file]"}}},
        {"version",
         {{2, "version:       print framework version info;"},
          {20, "usage: version [full_path_log_file]"}}},
        {"all",
         {{2, "PrintAllCmd:    print all zvpipe general cmd result;"},
          {20, "usage: \t  1.<all> [full_path_log_file]"},
          {20, "example:  all ./debug.log"}}},
        {"data",
         {{2, "data:             print input data information of each op;"},
          {19, "usage: <data> [full_path_log_file] [log_file_size]"},
          {19, "example: data ./data.txt"}}},
        {"pl data",
         {{2, "pl data:       print input data information of each op;"},
          {19, "usage: <pl data> [full_path_log_file] [log_file_size]"},
          {19, "example: pl data ./data.txt"}}},
        {"remain_packet",
         {{2, "remain_packet:             print remain_packet info;"},
          {19, "usage: <remain_packet> [full_path_log_file] [log_file_size]"},
          {19, "example: remain_packet ./remain_packet.txt"}}},
        {"shard_queue",
         {{2, "shard_queue:             print shard_queue info;"},
          {19, "usage: <shard_queue> [full_path_log_file]"},
          {19, "example: shard_queue ./shard_queue.txt"}}},
        {"using_packet",
         {{2, "using_packet:    print packet hold by zvpipe;"},
          {19, "usage: <using_packet> [full_path_log_file] [log_file_size]"}}},
        {"frame_cnt",
         {{2, "frame_cnt:       print each camera recv and release frame cnt;"},
          {20, "usage: <frame_cnt> [full_path_log_file] [log_file_size]"}}},
        {"op_cnt",
         {{2, "op_cnt:           print each op runing cnt;"},
          {20, "usage: <op_cnt> [full_path_log_file] [log_file_size]"},
          {16, "]"}}},
        {"thread",
         {{3, "thread:          print thread pool scheduler information;"},
          {20, "usage: <thread> [full_path_log_file] [log_file_size]"}}},
        {"thread_use_en",
         {{3, "thread_use_en:   enable or reset thread pool thread use ratio;"},
          {20, "usage: <thread_use_en> [epoch] [full_path_log_file] [log_file_size]"}}},
        {"thread_use_print",
         {{3, "thread_use_print:print thread pool thread use ratio information;"},
          {20, "usage: <thread_use_print> [full_path_log_file]"}}},
        {"proto",
         {{4, "proto:          get proto cfg;"},
          {20, "usage: <proto> [full_path_log_file] [log_file_size]"}}},
        {"pl df",
         {{4, "pl df:          get proto cfg;"},
          {20, "usage: <pl df> [full_path_log_file] [log_file_size]"}}},
        {"input_check",
         {{2, "input_check:   print op's input check fail info;"},
          {20, "usage: <input_check> [full_path_log_file] [log_file_size]"}}},
        {"call_alg_api_cnt",
         {{2, "call_alg_api_cnt:  print call alg api create/control/process/destroy count;"},
          {21, "usage: <call_alg_api_cnt> <full_path_log_file>"}}},
        {"loglevel",
         {{4, "loglevel:       set loglevel;"},
          {20, "usage: <loglevel> <alg/fw> <alg_module_name> <level_value>"},
          {36,
           "alg  alg_module_name: AlgBaseFunc(default)  level_value: 0(silent) 1(fatal) 2(error) "
           "3(warning) 4(info) 5(debug) 6(verbose)"},
          {36,
           "fw  level_value: 8(dbg) 4(info) 2(warn) 1(err), used by bit or, `-1` print all, `0`"},
          {19, "print nothing"}}},
        {"profiler_en",
         {{2, "profiler_en:      profiler each op;"},
          {20,
           "usage: <profiler_en> <op_name> <0/1> [epoch] [print_each_epoch] [full_path_log_file] "
           "[log_file_size]"},
          {20, "which \"epoch\" and \"print_each_epoch\" valid only when <0/1> is 1"},
          {20, "\"epoch\":  profiler period, value type is int;"},
          {20, "\"print_each_epoch\" : print consume time when each epoch done, value is 0/1;"},
          {20, "example: profiler_en all 1 10 1 ./log.txt"}}},
        {"profiler_print",
         {{2,
           "profiler_print:   print op's profiler infomation which is enable, set \"proifler_en "
           "1\" first;"},
          {20, "usage: <profiler_print>  [full_path_log_file]"}}},
        {"alg_io",
         {{2, "alg_io:           alg_io each op;"},
          {20,
           "usage: alg_io <op_name> [output_name ...] <0/1> [full_path_log_file] [log_file_size]"},
          {20, "example: alg_io all 1 ./log.txt"}}},
        {"tracer_en",
         {{2, "tracer_en:        enable tracer of each time point along pipeline;"},
          {20, "usage: <tracer_en> <0/1>"}}},
        {"tracer en",
         {{2, "tracer en:        enable tracer of each time point along pipeline;"},
          {20, "usage: <tracer en> <0/1>"}}},
        {"tracer_print",
         {{2, "tracer_print:      print timepoint of frame each epoch, set \"tracer_en 1\" first;"},
          {20, "usage: <tracer_print> <full_path_log_file>"},
          {17, "output the tracer log_file"}}},
        {"tracer",
         {{2, "tracer:            print timepoint of frame each epoch, set \"tracer_en 1\" first;"},
          {20, "usage: <tracer> <full_path_log_file>"},
          {17, "output the tracer log_file"}}},
        {"time_en",
         {{2,
           "time_en:          enable tracer of each time point along pipeline about each frame;"},
          {20, "usage: <time_en> <0/1>"}}},
        {"pl en",
         {{2, "pl en:          enable tracer of each time point along pipeline about each frame;"},
          {20, "usage: <pl en> <0/1>"}}},
        {"time_print",
         {{2, "time_print:      print timepoint of frame each epoch, set \"time_en 1\" first;"},
          {20, "usage: 1.<time_print> <en> <epoch> [full_path_log_file]"},
          {24, "\"en\"   :  enable,value is 0/1"},
          {24, "\"epoch\":  print when every epoch frame, value type is int, valid when en=1;"}}},
        {"perf_rep",
         {{2, "save_performance_report:    save performance report to PerformanceDataResult/;"},
          {20, "usage: \t  1.<perf_rep> [report_file_full_path]"},
          {20, "example:  perf_rep ./PerformanceDataResult/"}}},
        {"pipeline_visual",
         {{2, "pipeline_visual:  print current node of pipeLine json info;"},
          {20, "usage: \t  1. start/end           //enable on/off"},
          {30,
           "2. <record_time_interval> [full_path_log_file]  //set time interval and position of "
           "save file"},
          {30, "3. interval <value>  \t\t//set time interval"},
          {20, "example:  First step:pipeline_visual start;"},
          {30, "Second step:pipeline_visual 20 ./debug.json;"},
          {30, "Third step:waiting sometime, and input: pipeline_visual end"}}},
    };
    return table;
}

// Joins the lines of one command with newlines, between a leading newline and a closing newline
// with two blanks. For a command without an entry just that frame remains, so a missing usage text
// is not an error.
std::string UsageText(const std::string& name) {
    std::string text = "\n";
    for (const UsageEntry& e : UsageTable()) {
        if (name != e.name) continue;
        for (size_t i = 0; i < e.lines.size(); ++i) {
            if (i) text += '\n';
            text += std::string(static_cast<size_t>(e.lines[i].blanks), ' ') + e.lines[i].text;
        }
        break;
    }
    return text + "\n  ";
}

}  // namespace

struct ZvPipe::Impl {
    // Guards registered_ops_ while operator types are registered or handed back.
    std::mutex op_mutex_;
    // Guards the three camera sets below. NodeCommand holds it as well while most node commands
    // run, so PutData's admission check waits for such a command to end.
    std::mutex camera_mutex_;
    std::vector<std::string> input_stream_names_;
    std::vector<std::string> output_stream_names_;
    OutputCallback output_callback_ = nullptr;
    std::shared_ptr<void> output_user_data_;
    ErrorCallback error_callback_ = nullptr;
    std::shared_ptr<void> error_user_data_;
    // Cameras whose data is accepted. -1 as the sole entry admits every camera; see AdmitsAll for
    // what it means beside others.
    std::set<int32_t> attached_camera_id_;
    // Cameras detached one by one while {-1} admitted every camera: they stay refused until they
    // are attached again.
    std::set<int32_t> detached_from_all_;
    // Cameras under a waiting flush; CheckPutData refuses their packets as long as they are
    // listed.
    std::set<int32_t> flush_camera_id_;
    std::atomic<bool> is_flush_all_{false};
    // Inputs taken in and given back over the life of the object. The pipeline is empty when the
    // two are equal; the flush and wait calls test just that.
    std::atomic<int32_t> total_recv_cnt_{0};
    std::atomic<int32_t> total_release_cnt_{0};
    // The same counts by camera. recv_cnt_ belongs to recv_mutex_ and release_cnt_ to
    // release_mutex_.
    std::map<int32_t, int32_t> recv_cnt_;
    std::map<int32_t, int32_t> release_cnt_;
    // Raised by the graph's error callback, with or without a callback from the host. Any value
    // above zero makes the waits give up, see RunFailed.
    std::atomic<int32_t> error_cnt_{0};
    std::shared_ptr<Profiler> profiler_;
    // Set nodes come from a pool of the pipeline's own: a warm road allocates none. Both are
    // guarded by io_mutex_.
    std::pmr::unsynchronized_pool_resource using_io_pool_;
    // Addresses of records on their way through the graph, not owners of them. A record leaves the
    // set in its release hook, before its memory goes, so an address found here under io_mutex_ is
    // still valid. The set is declared after its pool so that it is destroyed first.
    std::pmr::set<const OperatorIO*> using_io_{&using_io_pool_};
    // Taken inside the sink's mutex by the release hooks; the count locks and a record's own mutex
    // are taken inside it. So it must not be locked by code that already holds recv_mutex_ or
    // release_mutex_.
    std::mutex io_mutex_;
    std::map<std::string, OperatorFunc> registered_ops_;
    std::shared_ptr<ZvpipeUtil> util_;
    std::unordered_map<std::string, std::string> conf_files_;
    // Guards the command table and all_cmds_. Handlers run without it, because the help command
    // takes it again.
    std::mutex debug_mutex_;
    std::map<std::string, DebugCommand> debug_cmds_;
    // Names of the commands that the "all" command runs, in alphabetical order.
    std::set<std::string> all_cmds_;
    // Set from the graph's configuration after the start. While it is on, the host counts releases
    // through RecordFrameCnt and OnInputReleased counts nothing.
    bool nnruntime_ = false;
    // True between a complete Initialize and the next DeInitialize; the destructor uses it to
    // decide whether there is a run to end.
    bool initialized_ = false;
    bool thr_inited_ = false;
    // Guards release_cnt_ and goes with release_cv_. Waiting code reads the receive counts while
    // holding it, so the order is this lock first, recv_mutex_ second.
    std::mutex release_mutex_;
    std::mutex recv_mutex_;
    // The graph's input shards take one writer at a time; feeders of several threads queue here.
    std::mutex input_mutex_;
    // Signalled on every release, so waits for balanced counts need no polling.
    std::condition_variable release_cv_;
    // Made with the object, so node lookups before Initialize meet a graph and not a null pointer.
    std::unique_ptr<CalculatorGraph> graph_ = std::make_unique<CalculatorGraph>();
    // Acquired once per object and returned in the destructor. It spans several uses of PutData,
    // and all hooks set by this object carry the same generation.
    pipe_release::SinkRef release_sink_ = pipe_release::AcquireSink(this);
    // Node-state dump: the thread samples every interval while visual profiling is on.
    // The node-state dump: written by the console thread only while no dump runs; `running` is
    // the dump thread's.
    struct NodeVisualInfo {
        std::string graph_name;
        std::string log_file;
        int32_t interval = 10;
        int32_t file_size = 0;
        std::atomic<bool> running{false};
        // Handle of the dump thread; null when there is nothing to join.
        ZVIVS_SDK_Osa_ThrHndl thread = nullptr;
    } node_visual_info_;

    Impl() = default;
    ~Impl() {
        // A pipeline dropped while still running (its owner's own set-up failed after this one
        // succeeded) gives back its run, its operator types and the thread layer it took.
        if (initialized_) DeInitialize().IgnoreError();
        StopVisual();
        // Done before the graph goes: packets dropped by the teardown below then find no pipeline
        // behind their sink and do not reach into a half-destroyed object.
        pipe_release::ReturnSink(release_sink_);
        registered_ops_.clear();
        util_.reset();
        conf_files_.clear();
        debug_cmds_.clear();
        graph_.reset();
    }

    Status Initialize(const InitParam* param);
    Status InitializeConfig(const InitParam* param);
    Status SetCallback(const InitParam* param);
    Status RegisterOperators(const InitParam* param);
    void ReleaseOperators();
    Status InitializeUtil();
    Status DeInitialize();

    Status CheckPutData(const std::vector<std::string>& names, const std::vector<Packet>& packets);
    Status PutData(const std::vector<std::string>& names, std::vector<Packet> packets);
    void RecordFrameCnt(int32_t camera_id, bool release);
    void OnRelease(OperatorIO* io);
    void OnInputReleased(const io_ref_s& ref);

    Status FlushNodes(bool discard, const std::set<int32_t>& cameras);
    Status Flush(PipeCtrlParam* param);
    Status FlushAllCamera(int32_t limit_ms);
    // Aborted once the run has failed (an error was recorded), else OK: the waits for releases
    // give up then.
    Status RunFailed(const char* who) const;
    Status FlushSomeCamera(const PipeCtrlParam& param);
    Status WaitCameraReleased(int32_t camera, int32_t limit_ms, const PipeCtrlParam* flush);
    Status WaitInOutEqual(const PipeCtrlParam* param);

    Status Control(int32_t cmd, void* arg);
    Status DumpConfig(std::string* param);
    Status GetConfFiles(std::map<std::string, std::string>* param);
    Status AttachCamera(const PipeCtrlParam* param);
    Status DeAttachCamera(const PipeCtrlParam* param);
    // {-1} alone admits every camera; -1 beside other ids admits only those (caller holds
    // camera_mutex_).
    bool AdmitsAll() const {
        return attached_camera_id_.size() == 1 && *attached_camera_id_.begin() == -1;
    }
    Status NodeCommand(int32_t cmd, NodeCtrlParam* param);

    Status DebugInit();
    // One registration method per built-in command family, run by DebugInit in this order.
    Status PrintProto(int argc, char** argv);
    Status PrintTracer(int argc, char** argv);
    Status SetTimeEn(int argc, char** argv);
    Status PrintTime(int argc, char** argv);
    static Status SetLoglevel(int argc, char** argv);
    Status DebugRegisterHelp();
    Status DebugRegisterPrintCameraCnt();
    Status DebugRegisterPrintInputSteamQueInfo();
    Status DebugRegisterPrintOpProfiler();
    Status DebugRegisterPrintOpRunningCnt();
    Status DebugRegisterPrintProto();
    Status DebugRegisterPrintTaskInfo();
    Status DebugRegisterPrintUsingPacket();
    Status DebugRegisterPrintVersion();
    Status DebugRegisterSetOpProfiler();
    Status DebugRegisterSetTracerEn();
    Status DebugRegisterSetThreadUseEn();
    Status DebugRegisterPrintThreadUse();
    Status DebugRegisterPrintTracer();
    Status DebugRegisterSetTimeEn();
    Status DebugRegisterPrintTime();
    Status DebugRegisterSetLoglevel();
    Status DebugRegisterSavePerformanceReport();
    Status DebugRegisterAllCmd();
    Status DebugRegisterSetOpIOLog();
    Status DebugRegisterNodeVisualInfoCmd();
    Status DebugRegisterPrintStreamRemainQueInfo();
    Status DebugRegisterPrintStreamShardQueueInfo();
    Status DebugRegisterPrintOpInputCheckFailInfo();
    Status DebugRegisterPrintCallAlgApiCnt();
    Status RegisterBuiltin(const char* name, DebugCmdHandler handler, bool in_all,
                           const char* second = nullptr);
    DebugCmdHandler GraphTable(Status (CalculatorGraph::*print)(const std::string&, int32_t));
    DebugCmdHandler GraphRelay(void (CalculatorGraph::*print)(const std::string&, int32_t));
    DebugCmdHandler Pools(int file_at);
    void ApplyDebugBypass();
    Status Register(const std::string& name, DebugCmdHandler handler, std::string usage,
                    bool in_all);
    Status Debug(int argc, char** argv);
    Status Output(const std::string& text, int argc, char** argv);
    // The file word and size of a printing command; false when the word leaves the dump directory.
    bool FileArgs(int argc, char** argv, std::string* path, int32_t* size);
    Status SetTracerEn(int argc, char** argv);
    Status SetOpProfiler(int argc, char** argv);
    Status SavePerformanceReport(int argc, char** argv);
    void SetTracerEnOfNodes(bool on);
    void LeaveTracer();
    Status saveNodeVisualInfo(int argc, char** argv);
    void StartNodeInfosThread();
    Status destroyNodeInfosThr();
    void StopVisual();
    void saveNodeInfos();
    static void* VisualEntry(void* arg);
    Status PrintHelp(int argc, char** argv);
    Status PrintAllCmd(int argc, char** argv);
    Status PrintCameraCnt(int argc, char** argv);
    void FillCameraCnt(TableUtil* table);
    void LogCameraCnt();
    Status PrintUsingPacket(int argc, char** argv);
    void PrintOperatorIO(const OperatorIO& io);
    Status SetOpIOLog(int argc, char** argv);
};

// Brings the pipeline up in dependency order: configuration, callbacks, operator types, run,
// console, camera utility and thread layer. A failure after the operators are registered gives
// them back, and one after the start also ends the run. initialized_ is set last, so a failed call
// leaves nothing for DeInitialize.
Status ZvPipe::Impl::Initialize(const InitParam* param) {
    ZVPIPE_RET_CHECK(param);
    // Refused before anything is touched: the observers call it without a check.
    if (!param->output_callback)
        return Status(kInvalidArgument, " output_callback of InitParam must be set");
    // Comes before the configuration is read, because building the graph looks its calculators up
    // by name.
    RegisterBuiltinCalculators();
    ZVPIPE_RETURN_IF_ERROR(InitializeConfig(param));
    input_stream_names_ = graph_->GetGraphInputStreamNames();
    // The expanded configuration of the graph, not the file's text, decides which outputs get an
    // observer in SetCallback.
    output_stream_names_ = graph_->Config()->Config().output_stream;
    // Observers and the error callback are in place before the run starts, so that neither the
    // first packet nor an early error is missed.
    ZVPIPE_RETURN_IF_ERROR(SetCallback(param));
    // Comes before StartRun, so the operator functions are already registered when the nodes open.
    ZVPIPE_RETURN_IF_ERROR(RegisterOperators(param));
    profiler_ = Profiler::Get();
    Status st = graph_->StartRun({});
    if (!st.ok()) {
        ReleaseOperators();
        return st;
    }
    nnruntime_ = graph_->Config()->Config().nnruntime;
    if (nnruntime_) {
        struct {
            bool flag;
            int32_t camera;
        } arg{true, -1};
        // Nodes that refuse the command do not stop the start: their answers are dropped.
        for (const std::string& name : graph_->GetNodeNames()) {
            if (CalculatorNode* node = graph_->FindNode(name))
                node->ControlNode(7, &arg).IgnoreError();
        }
    }
    st = DebugInit();
    if (st.ok()) st = InitializeUtil();
    // The run has started by now, so it has to be closed and waited for before the operator types
    // are handed back.
    if (!st.ok()) {
        graph_->CloseAllInputStreams().IgnoreError();
        graph_->WaitUntilDone().IgnoreError();
        ReleaseOperators();
        return st;
    }
    // The thread layer is taken after the last step that can fail, so none of the failure returns
    // above has to give it back.
    ZVIVS_SDK_Osa_ThrInit();
    thr_inited_ = true;
    initialized_ = true;
    return Status();
}

// Reads the pipeline file and builds the graph the caller named, or the first one in the file if
// no name was given. An unknown name logs the names that exist before the call fails; of two
// graphs with the same name the first is taken.
Status ZvPipe::Impl::InitializeConfig(const InitParam* param) {
    Config pipelines;
    ZVPIPE_RETURN_IF_ERROR(GetPipelines(param->proto_file, &pipelines));
    // Points into the local list of pipelines, so it is good for this call only.
    const GraphConfig* chosen = nullptr;
    if (!param->graph_name.empty()) {
        for (const GraphConfig& g : pipelines.graph) {
            if (g.graph_name == param->graph_name) {
                chosen = &g;
                break;
            }
        }
        if (!chosen) {
            ZVPIPE_LOG(ERROR) << "valid graph_name:";
            for (const GraphConfig& g : pipelines.graph)
                ZVPIPE_LOG(ERROR) << "graph_name:" << g.graph_name;
            return Status(kNotFound, "invalid graph_name:" + param->graph_name);
        }
    } else {
        if (pipelines.graph.empty())
            return RetCheckFailSlowPath(__LINE__, __FILE__, "pipelines.graph_size() >= 1");
        chosen = &pipelines.graph.front();
    }
    ::zvpipe::CustomParam custom;
    custom.max_camera_count = param->custom_param.max_camera_count;
    custom.async_depth = param->custom_param.async_depth;
    custom.op_instance_cnt = param->custom_param.instance_count;
    ZVPIPE_RETURN_IF_ERROR(graph_->Initialize(*chosen, custom));
    ZVPIPE_LOG(INFO) << "Pipeline: " << GraphConfigToJson(graph_->Config()->Config()).dump(4);
    for (const ModelConfig& m : pipelines.model) {
        // A type listed twice keeps the path of its last entry. GetConfFiles hands this map to the
        // host.
        conf_files_[m.type] = m.path;
        ZVPIPE_LOG(INFO) << "name:" << m.type << "path:" << m.path;
    }
    return Status();
}

// Stores the host's callbacks and hooks up the graph. The lambdas keep a bare pointer to this
// object, which owns the graph that calls them.
Status ZvPipe::Impl::SetCallback(const InitParam* param) {
    output_callback_ = param->output_callback;
    output_user_data_ = param->output_user_data;
    error_callback_ = param->error_callback;
    error_user_data_ = param->error_user_data;
    ZVPIPE_RETURN_IF_ERROR(graph_->SetErrorCallback([this](const std::string& message) {
        // Counted before the host is told, so a wait that runs at the same time can give up even
        // if the host's callback takes long.
        error_cnt_.fetch_add(1);
        if (error_callback_) error_callback_(error_user_data_, message);
    }));
    for (const std::string& name : output_stream_names_) {
        ZVPIPE_LOG(INFO) << "set callback for output: " << name;
        graph_
            ->ObserveOutputStream(name,
                                  [this](const Packet& packet) {
                                      // The packet comes in as const, yet the trace point has to
                                      // be written into it before the host sees it; the cast is
                                      // there for that.
                                      const_cast<Packet&>(packet).AddTracePoint("pipe_out", 0);
                                      // The table text itself is not used here; the call is made
                                      // for what PrintPacketTrace does while timing is on.
                                      if (Profiler::TimeEnabled()) {
                                          const std::string table = PrintPacketTrace(packet);
                                          (void)table;
                                      }
                                      // Called without a check for null, which is why Initialize
                                      // refuses a missing output callback.
                                      output_callback_(output_user_data_, packet);
                                      return Status();
                                  })
            .IgnoreError();
    }
    return Status();
}

// Registers each operator type of the caller's table with the process-wide registry.
// registered_ops_ lists exactly the types this pipeline has to give back, so an entry goes in only
// after its registration succeeded; a failure in the middle undoes the ones before it.
Status ZvPipe::Impl::RegisterOperators(const InitParam* param) {
    ZVPIPE_RET_CHECK(!param->func_table.empty()) << " operator table must be non-null\n";
    std::lock_guard<std::mutex> lock(op_mutex_);
    registered_ops_.clear();
    for (const auto& entry : param->func_table) {
        OperatorRegistry::Register(entry.first).IgnoreError();
        const Status st = OperatorRegistry::Register(entry.first, entry.second);
        if (!st.ok()) {
            // Hand back what this call counted, so a later Initialize runs Init again and the
            // last DeInitialize still runs DeInit.
            // The table in force is another's: only the count goes.
            OperatorRegistry::GetFuncCount(entry.first);
            for (const auto& done : registered_ops_) OperatorRegistry::Release(done.first);
            registered_ops_.clear();
            return st;
        }
        registered_ops_.insert(entry);
    }
    return Status();
}

// Gives back each operator type this pipeline registered. The map is emptied afterwards, so a
// second call does nothing, and the failure paths of Initialize and the normal teardown can share
// it.
void ZvPipe::Impl::ReleaseOperators() {
    std::lock_guard<std::mutex> lock(op_mutex_);
    // Check and removal are one step: a pipeline registering the type between them would keep
    // a count without a table (its nodes could not open, or would hold a freed one).
    for (const auto& entry : registered_ops_) OperatorRegistry::Release(entry.first);
    registered_ops_.clear();
}

// Creates the utility object and passes its bare address to the nodes, while util_ keeps it alive.
// Control hands out the same address to the host, and answers with null before this step has run.
Status ZvPipe::Impl::InitializeUtil() {
    util_ = std::make_shared<ZvpipeUtil>();
    util_->Init(graph_->Config()->Config()).IgnoreError();
    // Every node gets the camera slots, whatever an earlier one answered; a failure is not
    // hidden by the nodes after it: the first one is reported.
    Status result;
    for (const std::string& name : graph_->GetNodeNames()) {
        CalculatorNode* node = graph_->FindNode(name);
        if (!node) continue;
        const Status st = node->ControlNode(5, util_.get());
        if (result.ok()) result = st;
    }
    return result;
}

// Ends the run and gives back what Initialize took. The order counts: helper threads first, then a
// last flush, closing the inputs, waiting for the nodes, and only then the operators those nodes
// were using and the executors.
Status ZvPipe::Impl::DeInitialize() {
    if (!initialized_) return Status(kFailedPrecondition, " pipeline is not initialized");
    // Cleared at once, not at the end, so a second call is refused even if this one returns early,
    // and the destructor does not try again.
    initialized_ = false;
    StopVisual();
    LeaveTracer();
    if (thr_inited_) {
        ZVIVS_SDK_Osa_ThrDeInit();
        thr_inited_ = false;
    }
    // Unequal totals mean inputs are still inside the graph. They get up to 30000 ms, which is 30
    // seconds, to come back; the answer is dropped because the teardown goes on in either case.
    if (total_recv_cnt_.load() != total_release_cnt_.load()) {
        LogCameraCnt();
        FlushAllCamera(kDeInitFlushLimitMs).IgnoreError();
    }
    graph_->PrintOpProfiler("", 0).IgnoreError();
    ZVPIPE_RETURN_IF_ERROR(graph_->CloseAllInputStreams());
    // A run that ended with errors (each one already went to the error callback) is over all
    // the same: the teardown goes on, or the pipeline, its operators and executor threads could
    // never be given back (a second DeInitialize finds it uninitialised).
    const Status run = graph_->WaitUntilDone();
    if (!run.ok()) ZVPIPE_LOG(ERROR) << " the run ended with errors: " << run.ToString();
    // The closing reports, at DEBUG: what is still held, the queues, counters and scheduling.
    PrintUsingPacket(0, nullptr).IgnoreError();
    graph_->PrintStreamRemainQueInfo("", 0);
    graph_->GetCounterFactory()->PrintCounters("", 0);
    LogCameraCnt();
    graph_->PrintTaskInfo("", 0).IgnoreError();
    graph_->PrintInputSteamQueInfo("", 0).IgnoreError();
    {
        const char* thread_word[] = {"thread"};
        graph_->ExecutorsDebug(1, thread_word).IgnoreError();
    }
    ReleaseOperators();
    ZVPIPE_RETURN_IF_ERROR(graph_->DeInitExecutor());
    size_t using_count = 0;
    {
        // Read under the lock, since packets held outside the graph can still be released from
        // other threads.
        std::lock_guard<std::mutex> lock(io_mutex_);
        using_count = using_io_.size();
    }
    ZVPIPE_LOG(WARN) << " using packet: " << using_count;
    return Status();
}

// Decides for the whole batch before PutData touches any packet, so a refusal leaves the counts
// and streams as they were. One empty stream name stands for all graph inputs; in a list of
// several names each has to exist.
Status ZvPipe::Impl::CheckPutData(const std::vector<std::string>& names,
                                  const std::vector<Packet>& packets) {
    if (names.empty())
        return Status(kFailedPrecondition, " frame.input_stream_names not been setted!");
    auto has = [this](const std::string& n) {
        return std::find(input_stream_names_.begin(), input_stream_names_.end(), n) !=
               input_stream_names_.end();
    };
    if (names.size() > 1) {
        for (const std::string& input_stream : names) {
            if (!has(input_stream))
                return RetCheckFailSlowPath(__LINE__, __FILE__,
                                            "graph_->HasInputStream(input_stream)")
                       << " invalid input_stream: " << input_stream;
        }
    } else if (!names[0].empty() && !has(names[0])) {
        return RetCheckFailSlowPath(__LINE__, __FILE__, "graph_->HasInputStream(input_streams[0])")
               << " invalid input_stream: " << names[0];
    }
    std::lock_guard<std::mutex> lock(camera_mutex_);
    // While all cameras are being flushed no new input may come in, or the receive total would
    // keep running ahead of the release total.
    ZVPIPE_RET_CHECK(false == is_flush_all_)
        << " all cameraid flushed,don't receive packet! total_recv_cnt_: " << total_recv_cnt_.load()
        << " total_release_cnt_: " << total_release_cnt_.load() << "\n";
    // With {-1} attached, camera 5 passes unless it was detached by itself. With {-1, 3} attached,
    // camera 3 passes and camera 5 is refused, because -1 loses its meaning beside other ids.
    const bool all = AdmitsAll();
    for (const Packet& p : packets) {
        const int32_t c = p.camera_id();
        const bool attached =
            all ? detached_from_all_.count(c) == 0 : attached_camera_id_.count(c) > 0;
        if (!attached)
            return RetCheckFailSlowPath(__LINE__, __FILE__, "search != attached_camera_id_.end()")
                   << " cameraId: " << c << " should attached first!\n";
        if (!flush_camera_id_.empty() && flush_camera_id_.count(c)) {
            std::ostringstream os;
            os << " camera_id: " << c << " need flushed, don't put this camera!";
            return Status(kFailedPrecondition, os.str());
        }
    }
    return Status();
}

// Counts one input in or one input out, by camera and in total. The public method of the same name
// leads here too, for hosts that count releases themselves.
void ZvPipe::Impl::RecordFrameCnt(int32_t camera_id, bool release) {
    if (camera_id < 0) {
        // Camera ids are 0 or above; such a frame passes an all-cameras admission but is not
        // counted, in either direction, so the totals stay comparable.
        ZVPIPE_LOG(ERROR) << " Invalid camera_id:" << camera_id << " "
                          << " relase " << release;
        return;
    }
    if (release) {
        {
            // The counts change under the lock the waiting code holds while it tests them. Without
            // it, a release could fall between a failed test and the start of the wait and its
            // signal would be lost.
            std::lock_guard<std::mutex> lock(release_mutex_);
            ++release_cnt_[camera_id];
            total_release_cnt_.fetch_add(1);
        }
        // Sent after the lock is dropped, so a woken thread does not run straight into it. All
        // waiters are woken because they may be waiting for different cameras.
        release_cv_.notify_all();
    } else {
        std::lock_guard<std::mutex> lock(recv_mutex_);
        ++recv_cnt_[camera_id];
        total_recv_cnt_.fetch_add(1);
    }
}

// Runs from a record's release hook, with the sink's mutex held, and takes the record off the list
// of those in use. The frame is not counted here but in OnInputReleased, once the last holder of
// the record's io_ref has gone.
void ZvPipe::Impl::OnRelease(OperatorIO* io) {
    {
        std::lock_guard<std::mutex> lock(io_mutex_);
        auto it = using_io_.find(io);
        if (it == using_io_.end()) {
            // Only PutData sets this hook, right after it listed the record: a record missing
            // here was released twice or freed behind the pipeline's back.
            PrintOperatorIO(*io);
            ZVPIPE_LOG_FATAL() << " Invalid packet ref!";
        }
        ZVPIPE_LOG(INFO) << "free operator_io: " << static_cast<const void*>(io)
                         << " frame id:" << io->frame_id << "camera_id:" << io->camera_id
                         << "ref_use_count: " << io->io_ref.use_count();
        using_io_.erase(it);
    }
}

// Runs when the last share of an input's io_ref goes and counts the frame as released. Whoever
// keeps a share, even after the record itself is gone, thereby keeps the input counted as still
// inside.
void ZvPipe::Impl::OnInputReleased(const io_ref_s& ref) {
    if (nnruntime_) {
        // The host counts these releases itself through RecordFrameCnt.
        ZVPIPE_LOG(INFO) << "nnruntime ref release!";
        return;
    }
    ZVPIPE_LOG(INFO) << "free sp_io inner ref: " << static_cast<const void*>(&ref)
                     << " frame id:" << ref.frame_id << "camera_id:" << ref.camera_id;
    std::lock_guard<std::mutex> lock(io_mutex_);
    RecordFrameCnt(ref.camera_id, true);
}

// Checks under the sink's mutex that the pipeline is still there and still the same one. Holding
// the lock during the call keeps ReturnSink, and with it the pipeline's destructor, waiting until
// the count is done.
io_ref_s::~io_ref_s() {
    if (!sink.sink) return;
    std::lock_guard<std::mutex> lock(sink.sink->mutex);
    if (sink.sink->impl && sink.sink->generation == sink.generation)
        sink.sink->impl->OnInputReleased(*this);
}

// Admits the batch, then gives each packet a fresh reference, lists its record, sets the release
// hook and feeds it to the target streams. If a stream refuses a packet, the call ends there:
// packets after it were not counted yet, and the refused one is released once its last copy goes.
Status ZvPipe::Impl::PutData(const std::vector<std::string>& names, std::vector<Packet> packets) {
    ZVPIPE_RETURN_IF_ERROR(CheckPutData(names, packets));
    for (Packet& p : packets) p.AddTracePoint("pipe_in", 0);
    // names has at least one entry here, since CheckPutData refuses an empty list.
    const std::vector<std::string>& targets = names[0].empty() ? input_stream_names_ : names;
    for (Packet& p : packets) {
        OperatorIO& io = p.Get();
        // Made anew for each input, so its destructor marks the release of this input and no
        // other.
        auto ref = std::make_shared<io_ref_s>();
        ref->camera_id = io.camera_id;
        ref->frame_id = io.frame_id;
        ref->value = io.pts;
        ref->sink = release_sink_;
        io.io_ref = std::move(ref);
        ZVPIPE_LOG(TRACE) << " before  to input_stream";
        {
            // Counted and listed before the graph sees the packet. Another thread could otherwise
            // release it first, and the release would be ahead of the receipt and find no entry in
            // using_io_.
            std::lock_guard<std::mutex> lock(io_mutex_);
            RecordFrameCnt(io.camera_id, false);
            using_io_.insert(&io);
        }
        // The holder is shared by every copy below; the hook runs when the last one goes.
        auto* holder = const_cast<packet_internal::Holder<OperatorIO>*>(
            static_cast<const packet_internal::Holder<OperatorIO>*>(p.Holder()));
        // The hook holds the sink reference, not this object, because packets may live longer than
        // the pipeline.
        holder->SetRelease([ref = release_sink_](OperatorIO* released) {
            std::lock_guard<std::mutex> lock(ref.sink->mutex);
            if (ref.sink->impl && ref.sink->generation == ref.generation)
                ref.sink->impl->OnRelease(released);
        });
        // Held while the packet goes to all its streams, so packets from two feeders do not mix
        // between streams. A feeder that has to wait in the graph keeps the others waiting too.
        std::lock_guard<std::mutex> lock(input_mutex_);
        for (const std::string& stream : targets) {
            ZVPIPE_RETURN_IF_ERROR(graph_->AddPacketToInputStream(stream, p));
        }
    }
    return Status();
}

Status ZvPipe::Impl::FlushNodes(bool discard, const std::set<int32_t>& cameras) {
    FlushRequest request;
    request.discard = discard;
    request.camera_ids = cameras;
    return graph_->FlushNodes(request);
}

// Asks the nodes to drop queued packets for the given cameras and, if wait is set, stays until
// those cameras have given everything back. An empty camera list leads to the wait for all
// cameras. The request is written back into the caller's parameter, so its discard field is true
// afterwards.
Status ZvPipe::Impl::Flush(PipeCtrlParam* param) {
    ZVPIPE_RET_CHECK(nullptr != param);
    // A flush always drops what is queued for its cameras, whatever the caller asked.
    param->first.discard = true;
    ZVPIPE_RETURN_IF_ERROR(FlushNodes(param->first.discard, param->camera_ids));
    ZVPIPE_LOG(INFO) << "flush total once "
                     << " recv: " << total_recv_cnt_.load()
                     << " release: " << total_release_cnt_.load();
    // Without wait the call returns once the requests are passed on; inputs may still be inside
    // the graph then.
    if (param->wait) {
        if (!param->camera_ids.empty()) {
            ZVPIPE_RETURN_IF_ERROR(FlushSomeCamera(*param));
        } else {
            ZVPIPE_RETURN_IF_ERROR(FlushAllCamera(param->wait_limit_ms));
        }
    }
    // A closing request without discard and without cameras, sent once the wait has succeeded; a
    // failed wait returns before it.
    return FlushNodes(false, {});
}

namespace {

// Pace the progress logs and reports of the waits: process-wide, over all calls, each starting
// with its first pass.
std::atomic<uint32_t> g_flush_all_sleeps{0};
std::atomic<uint32_t> g_flush_all_passes{0};
std::atomic<uint32_t> g_flush_some_reports{0};
std::atomic<uint32_t> g_flush_some_totals{0};
std::atomic<uint32_t> g_flush_some_camera{0};
std::atomic<uint32_t> g_wait_all_sleeps{0};
std::atomic<uint32_t> g_wait_camera_sleeps{0};

// True on the first call and then on every nth: with n = 10 on calls 1, 11, 21. The counters are
// shared by all pipelines of the process, so two of them waiting at once also share the pace.
bool EveryNth(std::atomic<uint32_t>& count, uint32_t n) {
    return count.fetch_add(1) % n == 0;
}

// Uses the steady clock, so a change of the system time does not show up in the logged durations.
int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

}  // namespace

// The callers test for equal counts before they ask, so a pipeline that has already given
// everything back still reports success after an error.
Status ZvPipe::Impl::RunFailed(const char* who) const {
    if (error_cnt_.load() == 0) return Status();
    // The failed run holds its packets until it ends (DeInitialize): no release can come sooner.
    return Status(kAborted,
                  StrCat(" ", who, ": the pipeline's run failed, recv: ", total_recv_cnt_.load(),
                         " release: ", total_release_cnt_.load()));
}

// Blocks new input, then repeats flush and short wait until the totals agree, the run has failed
// or the limit is over. The nodes are asked again on each pass, because packets move on between
// nodes while others are dropped.
Status ZvPipe::Impl::FlushAllCamera(int32_t limit_ms) {
    is_flush_all_.store(true);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(limit_ms);
    for (;;) {
        if (total_recv_cnt_.load() == total_release_cnt_.load()) {
            ZVPIPE_LOG(INFO) << "flush total ok, "
                             << " recv: " << total_recv_cnt_.load()
                             << " release: " << total_release_cnt_.load() << " consume "
                             << ElapsedMs(start) << " ms";
            is_flush_all_.store(false);
            return Status();
        }
        const Status failed = RunFailed("FlushAllCamera");
        if (!failed.ok()) {
            is_flush_all_.store(false);
            return failed;
        }
        ZVPIPE_RETURN_IF_ERROR(FlushNodes(true, {}));
        // Tested after the flush, so even a limit of 0 makes one attempt before the call times
        // out.
        if (std::chrono::steady_clock::now() >= deadline) {
            is_flush_all_.store(false);
            std::ostringstream os;
            os << " flush of all cameras timed out after " << limit_ms
               << " ms recv: " << total_recv_cnt_.load()
               << " release: " << total_release_cnt_.load();
            ZVPIPE_LOG(ERROR) << os.str();
            return Status(kDeadlineExceeded, os.str());
        }
        {
            // Held for the wait alone. Dropping queued packets can run release hooks on this very
            // thread, and these take the same lock, so FlushNodes has to be called without it.
            std::unique_lock<std::mutex> lock(release_mutex_);
            release_cv_.wait_for(lock, std::chrono::milliseconds(10), [this] {
                return total_recv_cnt_.load() == total_release_cnt_.load();
            });
        }
        if (EveryNth(g_flush_all_sleeps, 10))
            ZVPIPE_LOG(INFO) << "flush total "
                             << " recv: " << total_recv_cnt_.load()
                             << " release: " << total_release_cnt_.load();
        if (EveryNth(g_flush_all_passes, 10)) {
            graph_->PrintStreamRemainQueInfo("", 0);
            LogCameraCnt();
            PrintUsingPacket(0, nullptr).IgnoreError();
            ZVPIPE_RETURN_IF_ERROR(FlushNodes(true, {}));
        }
    }
}

// Waits until camera c has released what it received. With a flush argument the wait belongs to
// a flush: it reports and re-flushes the nodes now and then; without one it is WaitInOutEqual's.
Status ZvPipe::Impl::WaitCameraReleased(int32_t c, int32_t limit_ms, const PipeCtrlParam* flush) {
    // Names the calling operation in messages, since two of them share this loop.
    const char* who = flush ? "FlushSomeCamera" : "WaitInOutEqual";
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(limit_ms);
    {
        // A camera that has not delivered anything counts as released at once. The lookup uses
        // count so that it does not create an entry.
        std::lock_guard<std::mutex> rl(recv_mutex_);
        if (!recv_cnt_.count(c)) return Status();
    }
    // Must be called with release_mutex_ held, as it reads release_cnt_ directly; the receive lock
    // is taken inside just for its own map. A camera without a release so far reads as 0.
    auto counts = [this, c](int32_t* recv, int32_t* rel) {
        {
            std::lock_guard<std::mutex> rl(recv_mutex_);
            *recv = recv_cnt_[c];
        }
        *rel = release_cnt_[c];
    };
    int32_t recv = 0, rel = 0;
    std::unique_lock<std::mutex> lock(release_mutex_);
    for (;;) {
        counts(&recv, &rel);
        // Equal counts win over a failed run and over the deadline, both of which are looked at
        // afterwards.
        if (recv == rel) break;
        ZVPIPE_RETURN_IF_ERROR(RunFailed(who));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            std::ostringstream os;
            os << " " << who << " camera_id: " << c << " not released after " << limit_ms
               << " ms recv: " << recv << " release: " << rel;
            ZVPIPE_LOG(ERROR) << os.str();
            return Status(kDeadlineExceeded, os.str());
        }
        // Waits 50 ms at most, and less near the end: with 20 ms left the slice is 20 ms, so the
        // limit is not overrun by a full slice. Waking up regularly is also what lets the loop
        // notice a failed run, which sends no signal here.
        const auto slice = std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), deadline - now);
        if (release_cv_.wait_for(lock, slice, [&] {
                counts(&recv, &rel);
                return recv == rel;
            }))
            break;
        if (!flush) {
            // With slices of 50 ms, a thousand passes make this about one warning in 50 seconds
            // for a single waiter.
            if (EveryNth(g_wait_camera_sleeps, 1000))
                ZVPIPE_LOG(WARN) << "WaitInOutEqual "
                                 << " recv: " << recv << " release: " << rel;
            continue;
        }
        // Reports take the packet and count locks of their own: not under the release lock.
        lock.unlock();
        if (EveryNth(g_flush_some_reports, 10)) {
            PrintUsingPacket(0, nullptr).IgnoreError();
            LogCameraCnt();
            PrintUsingPacket(0, nullptr).IgnoreError();
            graph_->PrintStreamRemainQueInfo("", 0);
            // Repeated on the first pass and then on every tenth, for packets that reached a queue
            // after the earlier request.
            const Status st = FlushNodes(true, flush->camera_ids);
            if (!st.ok()) return st;
        }
        if (EveryNth(g_flush_some_totals, 10))
            ZVPIPE_LOG(INFO) << "flush total "
                             << " recv: " << total_recv_cnt_.load()
                             << " release: " << total_release_cnt_.load();
        if (EveryNth(g_flush_some_camera, 10))
            ZVPIPE_LOG(INFO) << " wait camera_id: " << c << " recv: " << recv
                             << " release: " << rel;
        // Taken again before the next pass, because counts and wait_for both need it held.
        lock.lock();
    }
    if (flush)
        ZVPIPE_LOG(INFO) << "flush ok, camera_id: " << c << " recv: " << recv << " release: " << rel
                         << " consume " << ElapsedMs(start) << " ms";
    return Status();
}

// Marks the cameras so that PutData refuses them, then waits for one after another. The limit
// applies to each camera on its own: three cameras with 1000 ms may take up to 3000 ms.
Status ZvPipe::Impl::FlushSomeCamera(const PipeCtrlParam& param) {
    std::set<int32_t> cameras;
    {
        std::lock_guard<std::mutex> lock(camera_mutex_);
        flush_camera_id_ = param.camera_ids;
        // A copy to loop over, so that camera_mutex_ is free during the waits and other cameras
        // can still be fed.
        cameras = flush_camera_id_;
    }
    // A wait that fails leaves the cameras marked: their data stays refused until a flush of
    // them ends.
    for (int32_t c : cameras)
        ZVPIPE_RETURN_IF_ERROR(WaitCameraReleased(c, param.wait_limit_ms, &param));
    std::lock_guard<std::mutex> lock(camera_mutex_);
    flush_camera_id_.clear();
    return Status();
}

// Waits until what went in has come out, for one camera or, with -1, over the totals. Unlike a
// flush it neither drops packets nor refuses new ones, so steady input can keep it waiting until
// the limit.
Status ZvPipe::Impl::WaitInOutEqual(const PipeCtrlParam* param) {
    ZVPIPE_RET_CHECK(param);
    const int32_t c = param->camera_id;
    if (c != -1) return WaitCameraReleased(c, param->wait_limit_ms, nullptr);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(param->wait_limit_ms);
    auto balanced = [this] { return total_recv_cnt_.load() == total_release_cnt_.load(); };
    // Held from the test to the wait, so that a release between the two cannot go unnoticed.
    std::unique_lock<std::mutex> lock(release_mutex_);
    while (!balanced()) {
        ZVPIPE_RETURN_IF_ERROR(RunFailed("WaitInOutEqual"));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            std::ostringstream os;
            os << " WaitInOutEqual not released after " << param->wait_limit_ms
               << " ms recv: " << total_recv_cnt_.load()
               << " release: " << total_release_cnt_.load();
            ZVPIPE_LOG(WARN) << os.str();
            return Status(kDeadlineExceeded, os.str());
        }
        const auto slice = std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), deadline - now);
        // The balance is tested again on each wake-up, so the signal for another camera's release
        // does not end the wait too early.
        if (release_cv_.wait_for(lock, slice, balanced)) break;
        if (EveryNth(g_wait_all_sleeps, 1000))
            ZVPIPE_LOG(WARN) << "WaitInOutEqual "
                             << " recv: " << total_recv_cnt_.load()
                             << " release: " << total_release_cnt_.load();
    }
    return Status();
}

// Adds cameras to those admitted. Attaching one twice is logged and does no harm.
Status ZvPipe::Impl::AttachCamera(const PipeCtrlParam* param) {
    ZVPIPE_RET_CHECK(param);
    std::lock_guard<std::mutex> lock(camera_mutex_);
    for (int32_t id : param->camera_ids) {
        // Lifts an earlier single detach, so a camera refused under the all-cameras attach is
        // admitted again.
        detached_from_all_.erase(id);
        if (!attached_camera_id_.insert(id).second) {
            ZVPIPE_LOG(WARN) << " camera_id: " << id << " already attched!\n";
        } else {
            ZVPIPE_LOG(INFO) << " attach camera_id: " << id;
        }
    }
    return Status();
}

// Null detaches everything; otherwise the listed cameras go. The pipeline stops accepting their
// packets, but what is already in the graph stays there and comes out in the usual way.
Status ZvPipe::Impl::DeAttachCamera(const PipeCtrlParam* param) {
    std::lock_guard<std::mutex> lock(camera_mutex_);
    if (!param) {
        attached_camera_id_.clear();
        detached_from_all_.clear();
        ZVPIPE_LOG(INFO) << "DeAttch all camera_id";
        return Status();
    }
    for (int32_t id : param->camera_ids) {
        // Take {-1, 3} and detach 3: the set shrinks to {-1}, which would admit camera 3 again, so
        // 3 is noted as refused. Detaching -1 itself drops the notes, as there is no general
        // admission left to except from.
        if (attached_camera_id_.erase(id)) {
            // A camera detached is refused afterwards, also when what is left is the
            // all-cameras attach.
            if (id == -1)
                detached_from_all_.clear();
            else if (AdmitsAll())
                detached_from_all_.insert(id);
            ZVPIPE_LOG(INFO) << "DeAttch camera_id: " << id;
        } else if (id != -1 && AdmitsAll() && detached_from_all_.insert(id).second) {
            // Admitted through the all-cameras attach: detaching it must refuse it from now on.
            ZVPIPE_LOG(INFO) << "DeAttch camera_id: " << id;
        } else {
            ZVPIPE_LOG(WARN) << " Attache camera_id: " << id << " first\n";
        }
    }
    return Status();
}

// Runs one command on the node the parameter names. Apart from creating an operator, the commands
// hold camera_mutex_, which is not recursive: a node must not attach, detach or feed data to this
// pipeline from within such a command on the same thread.
Status ZvPipe::Impl::NodeCommand(int32_t cmd, NodeCtrlParam* param) {
    ZVPIPE_RET_CHECK(param);
    // May be null for an unknown name; each case checks it before use.
    CalculatorNode* pNode = graph_->FindNode(param->node_name);
    switch (cmd) {
        case ZVPIPE_CTRL_CREATE_OPERATOR:
            ZVPIPE_RET_CHECK(nullptr != pNode) << " find node " << param->node_name << " failed!\n";
            return pNode->CreateOperator(param->param);
        case ZVPIPE_CTRL_DESTROY_OPERATOR: {
            ZVPIPE_RET_CHECK(nullptr != pNode);
            std::lock_guard<std::mutex> lock(camera_mutex_);
            return pNode->DestroyOperator();
        }
        case ZVPIPE_CTRL_BYPASS_OPERATOR: {
            ZVPIPE_RET_CHECK(nullptr != pNode) << " find node " << param->node_name << " failed!\n";
            std::lock_guard<std::mutex> lock(camera_mutex_);
            return pNode->BypassOperator();
        }
        case ZVPIPE_CTRL_OPERATOR: {
            std::lock_guard<std::mutex> lock(camera_mutex_);
            CalculatorNode* op = pNode;
            ZVPIPE_RET_CHECK(op);
            return op->ControlOperator(param->cmd, param->param);
        }
        // Passes the caller's own command number and data through to the node without looking at
        // either.
        default: {
            std::lock_guard<std::mutex> lock(camera_mutex_);
            CalculatorNode* op = pNode;
            ZVPIPE_RET_CHECK(op);
            return op->ControlNode(param->cmd, param->param);
        }
    }
}

Status ZvPipe::Impl::DumpConfig(std::string* param) {
    ZVPIPE_RET_CHECK(param);
    *param = GraphConfigToJson(graph_->Config()->Config()).dump(4);
    return Status();
}

Status ZvPipe::Impl::GetConfFiles(std::map<std::string, std::string>* param) {
    ZVPIPE_RET_CHECK(param);
    // Cleared first, so the caller gets exactly the current entries and nothing left from an
    // earlier call.
    param->clear();
    param->insert(conf_files_.begin(), conf_files_.end());
    return Status();
}

// One entry point for all commands; the command number decides what type arg really points to. A
// caller that passes the wrong type is not noticed here.
Status ZvPipe::Impl::Control(int32_t cmd, void* arg) {
    // Merely a change of pointer type, done before the command is known. The cases that expect
    // another type cast arg again and leave this pointer alone.
    auto* param = static_cast<PipeCtrlParam*>(arg);
    switch (cmd) {
        case ZVPIPE_CTRL_ATTACH_CAMERA:
            return AttachCamera(param);
        case ZVPIPE_CTRL_DEATTACH_CAMERA:
            return DeAttachCamera(param);
        case ZVPIPE_CTRL_FLUSH:
            return Flush(param);
        case ZVPIPE_CTRL_DUMP_CONFIG:
            return DumpConfig(static_cast<std::string*>(arg));
        case ZVPIPE_CTRL_GET_CONFIG: {
            ZVPIPE_RET_CHECK(param);
            // Hands out a pointer to the graph's own configuration, not a copy; it is good as long
            // as the graph exists.
            param->first.config = &graph_->Config()->Config();
            return Status();
        }
        case ZVPIPE_CTRL_CREATE_OPERATOR:
        case ZVPIPE_CTRL_DESTROY_OPERATOR:
        case ZVPIPE_CTRL_OPERATOR:
        case ZVPIPE_CTRL_NODE:
        case ZVPIPE_CTRL_BYPASS_OPERATOR:
            return NodeCommand(cmd, static_cast<NodeCtrlParam*>(arg));
        case ZVPIPE_CTRL_GET_CONF_FILES:
            return GetConfFiles(static_cast<std::map<std::string, std::string>*>(arg));
        case ZVPIPE_CTRL_GET_UTIL:
            // Nowhere to write the address: refused rather than written through null.
            ZVPIPE_RET_CHECK(arg);
            *static_cast<ZvpipeUtil**>(arg) = util_.get();
            return Status();
        case ZVPIPE_CTRL_SET_UNOPERATED_STREAM:
            ZVPIPE_RET_CHECK(param);
            // Before the utility object exists this changes nothing and still answers OK.
            if (util_) util_->SetUnoperatedSteamIndexSet(param->first.camera, param->camera_ids);
            return Status();
        case ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL:
            return WaitInOutEqual(param);
        default:
            return Status(kInvalidArgument, " invalid cmd: " + std::to_string(cmd));
    }
}

// Adds a command under a name that must be free; an existing one is not replaced. in_all also
// enters it for the "all" command.
Status ZvPipe::Impl::Register(const std::string& name, DebugCmdHandler handler, std::string usage,
                              bool in_all) {
    std::lock_guard<std::mutex> lock(debug_mutex_);
    if (!debug_cmds_.emplace(name, DebugCommand{std::move(handler), std::move(usage)}).second)
        return Status(kAlreadyExists, "register " + name + " failed!");
    if (in_all) all_cmds_.insert(name);
    return Status();
}

// Console text goes to the log and, with a file word, to that file inside the dump directory.
Status ZvPipe::Impl::Output(const std::string& text, int argc, char** argv) {
    std::string path;
    // Word 1 is the file and word 2 the size limit, the layout shared by the simple printing
    // commands. Without a file word the text goes to the log alone.
    if (!ConsoleDumpFile(TextArg(argc, argv, 1), &path))
        return Status(kInvalidArgument,
                      " file must stay inside the dump directory: " + TextArg(argc, argv, 1));
    // A negative size is read as 0.
    const int32_t size = std::max<int32_t>(0, DecimalArg(argc, argv, 2, 0));
    if (StreamOutput(text, path, static_cast<uint64_t>(size), 0, 3) != 0)
        return Status(kInternal, " write failed: " + path);
    return Status();
}

bool ZvPipe::Impl::FileArgs(int argc, char** argv, std::string* path, int32_t* size) {
    *size = std::max<int32_t>(0, DecimalArg(argc, argv, 2, 0));
    return ConsoleDumpFile(TextArg(argc, argv, 1), path);
}

// Passes the switch to each node as a small buffer whose first byte is 0 or 1. The buffer lives on
// this stack, so it is valid only during the calls.
void ZvPipe::Impl::SetTracerEnOfNodes(bool on) {
    uint8_t flag[8] = {static_cast<uint8_t>(on ? 1 : 0)};
    for (const std::string& name : graph_->GetNodeNames()) {
        if (CalculatorNode* node = graph_->FindNode(name)) node->ControlNode(6, flag).IgnoreError();
    }
}

// Switches tracing for this pipeline and keeps the process-wide SDK tracer running while at least
// one pipeline uses it. Exactly one value is expected; numbers other than 0 and 1 change nothing
// and still answer OK.
Status ZvPipe::Impl::SetTracerEn(int argc, char** argv) {
    if (argc != 2) return Status(kInvalidArgument, "usage: <tracer_en>  <0/1> ");
    std::lock_guard<std::mutex> lock(tracer_mutex());
    const int32_t value = DecimalArg(argc, argv, 1, 0);
    std::set<const void*>& users = tracer_users();
    if (value == 1) {
        // The first user starts the tracer, before any node is told to write to it.
        if (users.empty()) {
            ZVIVS_SDK_Utils_ThrTracer_Init();
            ZVPIPE_LOG(DEBUG) << "ZVIVS_SDK_Utils_ThrTracer_Init";
        }
        // A second "on" from the same pipeline ends here, so it neither starts the tracer again
        // nor repeats the switch on the nodes.
        if (users.count(this)) {
            ZVPIPE_LOG(DEBUG) << "tracer_en:" << value << "ok!";
            return Status();
        }
        SetTracerEnOfNodes(true);
        users.insert(this);
        return Status();
    }
    if (value == 0) {
        if (users.count(this)) {
            SetTracerEnOfNodes(false);
            users.erase(this);
        }
        if (users.empty()) {
            ZVIVS_SDK_Utils_ThrTracer_DeInit();
            ZVPIPE_LOG(DEBUG) << "ZVIVS_SDK_Utils_ThrTracer_DeInit";
        }
    }
    ZVPIPE_LOG(DEBUG) << "tracer_en:" << value << "ok!";
    return Status();
}

// Switches profiling for one operator or all. Switching off needs just the name and 0; switching
// on also needs the epoch and the print flag, so "profiler_en all 1 10 1" is the shortest form.
Status ZvPipe::Impl::SetOpProfiler(int argc, char** argv) {
    if (argc < 3)
        return Status(kInvalidArgument,
                      "usage: <profiler_en> <op:name of op,all for all op> <en:0/1> <epoch> "
                      "<print_each_epoch> "
                      "[full_path_log_file]");
    // The word "all" is passed on as an empty name.
    const std::string op = std::string(argv[1]) == "all" ? std::string() : std::string(argv[1]);
    const bool enable = DecimalArg(argc, argv, 2, 0) != 0;
    int32_t epoch = 0, size = 0;
    bool each = false;
    std::string path;
    if (enable) {
        if (argc < 5)
            return Status(kInvalidArgument,
                          "usage: <profiler_en> <op:name of op,all for all op> <0/1> <epoch> "
                          "<print_each_epoch> "
                          "[full_path_log_file]");
        epoch = DecimalArg(argc, argv, 3, 0);
        each = DecimalArg(argc, argv, 4, 0) != 0;
        std::string checked;
        if (!ConsoleDumpFile(TextArg(argc, argv, 5), &checked))
            return Status(kInvalidArgument,
                          " file must stay inside the dump directory: " + TextArg(argc, argv, 5));
        // The profilers place the word in the dump directory themselves.
        path = TextArg(argc, argv, 5);
        size = DecimalArg(argc, argv, 6, 0);
    }
    // The graph's profiling switch follows: the node-state dump runs while it is on.
    return graph_->EnableProfiler(enable, op, epoch, each, path, size);
}

// The report goes to the directory in word 1, or to a default one when there is no such word. An
// empty word is refused and does not fall back to the default.
Status ZvPipe::Impl::SavePerformanceReport(int argc, char** argv) {
    const std::string word =
        argc >= 2 ? std::string(argv[1]) : std::string("PerformanceDataResult");
    const int32_t limit = std::max<int32_t>(0, DecimalArg(argc, argv, 2, 0));
    // The report goes where the command says, an absolute directory included; a relative one
    // lies below the working directory.
    if (word.empty()) return Status(kInvalidArgument, " no report directory given");
    return graph_->SavePerformanceReport(kv::cameraPath(word),
                                         graph_->Config()->Config().graph_name, limit);
}

// The thread layer wants a plain function with one pointer, so the object travels as arg.
void* ZvPipe::Impl::VisualEntry(void* arg) {
    static_cast<Impl*>(arg)->saveNodeInfos();
    return nullptr;
}

// Body of the dump thread. SampleNodeInfos does the sampling and returns when it is told to
// finish; the flag goes down after it, which is what the "end" command waits for.
void ZvPipe::Impl::saveNodeInfos() {
    ZVPIPE_LOG(WARN) << "enter in saveNodeInfos thread!";
    node_visual_info_.running.store(true);
    graph_
        ->SampleNodeInfos(node_visual_info_.log_file, node_visual_info_.graph_name,
                          node_visual_info_.interval, node_visual_info_.file_size)
        .IgnoreError();
    node_visual_info_.running.store(false);
}

// Joins the dump thread and forgets the handle, so calling it again, or without a thread, does
// nothing.
Status ZvPipe::Impl::destroyNodeInfosThr() {
    if (!node_visual_info_.thread) return Status();
    // Every caller has told the thread to finish (or it finished on its own): the join returns.
    ZVIVS_SDK_Osa_ThrJoin(node_visual_info_.thread);
    node_visual_info_.thread = nullptr;
    ZVPIPE_LOG(WARN) << "The zvpipe_virsual_thread have been destroyed";
    return Status();
}

// Tells the sampler to finish before joining; the join would otherwise wait for a loop nobody
// stops. It may be called when no dump was started, and the destructor relies on that.
void ZvPipe::Impl::StopVisual() {
    graph_->StopNodeInfos();
    destroyNodeInfosThr().IgnoreError();
}

// Starts the dump with the settings already stored in node_visual_info_. They are written before
// this call because the thread reads them without a lock.
void ZvPipe::Impl::StartNodeInfosThread() {
    node_visual_info_.graph_name = graph_->Config()->Config().graph_name;
    // A dump that ended by itself leaves its handle behind. It is joined here before the handle is
    // overwritten.
    destroyNodeInfosThr().IgnoreError();
    ZVIVS_SDK_Osa_ThrAttr attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.entry = &Impl::VisualEntry;
    attr.arg = this;
    std::snprintf(attr.name, sizeof(attr.name), "%s", "pipeline_visual_debug");
    // Marked running before the thread exists: a second start right after this one must find the
    // dump running, or it would join a thread that is still waiting for its first sample.
    node_visual_info_.running.store(true);
    const int32_t ret = ZVIVS_SDK_Osa_ThrCreate(&node_visual_info_.thread, &attr);
    if (ret != 0) {
        node_visual_info_.running.store(false);
        node_visual_info_.thread = nullptr;
        ZVPIPE_LOG(WARN) << "Thread create failed, ret=" << ret;
    }
}

// Console command for the node-state dump. "start" and "end" switch profiling, another word names
// the file to dump to, and an interval with a file, such as "20 ./debug.json", samples with
// interval 20.
Status ZvPipe::Impl::saveNodeVisualInfo(int argc, char** argv) {
    if (argc < 1) return Status(kInvalidArgument, " argc must be >= 1");
    // Looks at the first character only, which is enough to tell an interval from a file name or a
    // keyword.
    auto digit = [](const char* w) { return w && w[0] >= '0' && w[0] <= '9'; };
    // Stores the settings and starts the thread, unless a dump is running; that one keeps its
    // file. Unlike the printing commands, this one needs a file name.
    auto start = [this](int32_t interval, const std::string& word) -> Status {
        if (node_visual_info_.running.load()) return Status();
        std::string path;
        if (!ConsoleDumpFile(word, &path) || path.empty())
            return Status(kInvalidArgument, " file must stay inside the dump directory: " + word);
        node_visual_info_.interval = interval;
        node_visual_info_.log_file = path;
        node_visual_info_.file_size = 0;
        graph_->SetNodeInfoInterval(interval).IgnoreError();
        StartNodeInfosThread();
        return Status();
    };
    if (argc == 2) {
        const std::string word = argv[1];
        if (word == "start") {
            ZVPIPE_LOG(DEBUG) << "set enable: " << 1;
            return graph_->EnableProfiler(true, "", 1, true, "", 0);
        }
        if (word == "end") {
            ZVPIPE_LOG(DEBUG) << "set enable: " << 0;
            // Profiling off wakes the dump thread, which leaves its loop at once.
            const Status st = graph_->EnableProfiler(false, "", 1, true, "", 0);
            // Polls until the thread has left its sampling, then joins it, so that a new dump can
            // start as soon as the command returns.
            while (node_visual_info_.running.load()) {
                ZVPIPE_LOG(WARN) << "waiting thread exit ...";
                ZVIVS_SDK_Osa_Msleep(10);
            }
            destroyNodeInfosThr().IgnoreError();
            return st;
        }
        // A file name alone uses the interval 10.
        if (!digit(argv[1])) return start(10, word);
        return Status();
    }
    if (argc == 3) {
        ZVPIPE_RETURN_IF_ERROR(start(digit(argv[1]) ? DecimalArg(argc, argv, 1, 10) : 10, argv[2]));
        if (std::string(argv[1]) == "interval")
            return graph_->SetNodeInfoInterval(DecimalArg(argc, argv, 2, 10));
    }
    return Status();
}

// Takes this pipeline out of the tracer's users during teardown and stops the SDK tracer if it was
// the last.
void ZvPipe::Impl::LeaveTracer() {
    std::lock_guard<std::mutex> lock(tracer_mutex());
    std::set<const void*>& users = tracer_users();
    // erase tells whether this pipeline was a user at all; one that did not switch tracing on must
    // not stop it for others.
    if (!users.erase(this)) return;
    SetTracerEnOfNodes(false);
    if (users.empty()) ZVIVS_SDK_Utils_ThrTracer_DeInit();
}

// Workers of the console; each prints through StreamOutput to the log and the optional file.
Status ZvPipe::Impl::PrintHelp(int argc, char** argv) {
    std::string text;
    {
        // The text is put together under the lock and written after it, so a slow file does not
        // hold up other console calls.
        std::lock_guard<std::mutex> l(debug_mutex_);
        const std::string rule(129, '-');
        for (const auto& e : debug_cmds_)
            text += rule + "\ncmd :" + e.first + " \ndesc:" + e.second.usage + "\n" + rule + "\n\n";
    }
    return Output(text, argc, argv);
}

// Prints the counts to the log and, if a file word is given, to the file; a file that could not be
// written is reported as an error.
Status ZvPipe::Impl::PrintCameraCnt(int argc, char** argv) {
    std::string path;
    int32_t size = 0;
    if (!FileArgs(argc, argv, &path, &size)) return Refused(TextArg(argc, argv, 1));
    TableUtil table(path, size);
    FillCameraCnt(&table);
    table.Print(kLogDebug);
    if (!table.written()) return Status(kInternal, " write failed: " + path);
    return Status();
}

// Fills one row for the totals and one for each camera that has delivered something. The numbers
// are read at slightly different moments, so while data flows the rows need not add up exactly.
void ZvPipe::Impl::FillCameraCnt(TableUtil* table) {
    table->SetTitle("Camera Recv-Release Info");
    table->SetHeader("CameraId", "Recv", "Release");
    table->AddRow("All", total_recv_cnt_.load(), total_release_cnt_.load());
    // One map lock at a time: the waits of the flush hold the release lock while reading the
    // receive count.
    std::map<int32_t, int32_t> recv, release;
    {
        std::lock_guard<std::mutex> lock(recv_mutex_);
        recv = recv_cnt_;
    }
    {
        std::lock_guard<std::mutex> lock(release_mutex_);
        release = release_cnt_;
    }
    for (const auto& e : recv) {
        auto it = release.find(e.first);
        // A camera without any release has no entry in the second map and shows 0.
        table->AddRow(e.first, e.second, it == release.end() ? 0 : it->second);
    }
}

void ZvPipe::Impl::LogCameraCnt() {
    TableUtil table;
    FillCameraCnt(&table);
    table.Print(kLogDebug);
}

// Logs one record and its buffers. It takes the record's own mutex, and OnRelease calls it with
// io_mutex_ held, the same order as in PrintUsingPacket.
void ZvPipe::Impl::PrintOperatorIO(const OperatorIO& io) {
    if (IsLogLevelOff("PIPE", kLogDebug)) return;
    std::lock_guard<std::mutex> lock(io.mutex);
    ZVPIPE_LOG(DEBUG) << "camera_id:" << io.camera_id;
    ZVPIPE_LOG(DEBUG) << "frame_id :" << io.frame_id;
    int32_t idx = 0;
    for (const auto* list : {&io.inputs, &io.outputs})
        for (const MetaBufEntry& e : *list)
            ZVPIPE_LOG(DEBUG) << "idx:" << idx++ << e.name
                              << "use_count:" << (e.data ? e.data.use_count() : 0);
}

// Lists the records still inside the pipeline with the use counts of their buffers, which shows
// who keeps an input from being released. Internal callers pass 0 and null and get the log output
// alone.
Status ZvPipe::Impl::PrintUsingPacket(int argc, char** argv) {
    std::ostringstream os;
    {
        // Keeps the records alive during the loop: a release hook needs this lock to take its
        // record off the list.
        std::lock_guard<std::mutex> l(io_mutex_);
        os << "Using packet information: " << using_io_.size() << "\n";
        for (const OperatorIO* io : using_io_) {
            std::lock_guard<std::mutex> io_lock(io->mutex);
            ZVPIPE_LOG(DEBUG) << "camera_id:" << io->camera_id << "frame_id:" << io->frame_id;
            os << "camera_id:" << io->camera_id << "\nframe_id :" << io->frame_id << "\n";
            int32_t idx = 0;
            // The index runs on over both lists: with 2 inputs the first output is number 2.
            for (const auto* list : {&io->inputs, &io->outputs}) {
                for (const MetaBufEntry& e : *list) {
                    const long uses = e.data ? e.data.use_count() : 0;
                    ZVPIPE_LOG(DEBUG)
                        << "idx:" << idx << "\"" << e.name << " use_count:" << uses << "\"";
                    os << "idx:" << idx << "\"" << e.name << " use_count:" << uses << "\"\n";
                    ++idx;
                }
            }
            ZVPIPE_LOG(DEBUG) << "";
            os << "\n";
        }
    }
    return Output(os.str(), argc, argv);
}

// The debug bypass: with the graph's debug switch on, operator nodes marked "bypass" start
// bypassed.
void ZvPipe::Impl::ApplyDebugBypass() {
    const GraphConfig& config = graph_->Config()->Config();
    if (!config.debug) return;
    for (const GraphConfig_Node& node : config.node) {
        if (node.calculator != "CustomizeOp") continue;
        if (!node.operator_options || !node.operator_options->bypass) continue;
        // The bypass goes through the same command the host would use, addressed by the node's
        // configured name. A failure is dropped and does not stop the start.
        NodeCtrlParam param{node.name, 0, nullptr};
        NodeCommand(ZVPIPE_CTRL_BYPASS_OPERATOR, &param).IgnoreError();
    }
}

// Applies the bypass marks, then registers the built-in commands. The first name that is already
// taken ends the call and with it Initialize, so a host must not register a built-in name
// beforehand.
Status ZvPipe::Impl::DebugInit() {
    ApplyDebugBypass();
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterHelp());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintCameraCnt());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintInputSteamQueInfo());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintOpProfiler());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintOpRunningCnt());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintProto());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintTaskInfo());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintUsingPacket());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintVersion());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterSetOpProfiler());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterSetTracerEn());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterSetThreadUseEn());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintThreadUse());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintTracer());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterSetTimeEn());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintTime());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterSetLoglevel());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterSavePerformanceReport());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterAllCmd());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterSetOpIOLog());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterNodeVisualInfoCmd());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintStreamRemainQueInfo());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintStreamShardQueueInfo());
    ZVPIPE_RETURN_IF_ERROR(DebugRegisterPrintOpInputCheckFailInfo());
    return DebugRegisterPrintCallAlgApiCnt();
}

// The first name, then the second one (same handler, its own usage text), and only then the
// first name joins the all-command set.
Status ZvPipe::Impl::RegisterBuiltin(const char* name, DebugCmdHandler handler, bool in_all,
                                     const char* second) {
    // The handler is copied here because a second name may need it as well.
    ZVPIPE_RETURN_IF_ERROR(Register(name, handler, UsageText(name), false));
    if (second) ZVPIPE_RETURN_IF_ERROR(Register(second, handler, UsageText(second), false));
    // Entered last, so that a failed registration does not leave the name in the set of the "all"
    // command.
    if (in_all) {
        std::lock_guard<std::mutex> l(debug_mutex_);
        all_cmds_.insert(name);
    }
    return Status();
}

// Printing commands of the graph: [full_path_log_file] [log_file_size].
DebugCmdHandler ZvPipe::Impl::GraphTable(Status (CalculatorGraph::*print)(const std::string&,
                                                                          int32_t)) {
    // Turns a printing method of the graph into a console command: it checks the file word and
    // passes on the resolved path and the size. The graph is looked up when the command runs, not
    // when it is registered.
    return [this, print](int argc, char** argv) {
        std::string path;
        int32_t size = 0;
        if (!FileArgs(argc, argv, &path, &size)) return Refused(TextArg(argc, argv, 1));
        return (graph_.get()->*print)(path, size);
    };
}

// The counterpart of GraphTable for printing methods that return nothing: once the file word is
// accepted, the command answers OK.
DebugCmdHandler ZvPipe::Impl::GraphRelay(void (CalculatorGraph::*print)(const std::string&,
                                                                        int32_t)) {
    return [this, print](int argc, char** argv) {
        std::string path;
        int32_t size = 0;
        if (!FileArgs(argc, argv, &path, &size)) return Refused(TextArg(argc, argv, 1));
        (graph_.get()->*print)(path, size);
        return Status();
    };
}

// Thread pools read the console words themselves; only the file word is checked here.
DebugCmdHandler ZvPipe::Impl::Pools(int file_at) {
    // file_at is the position of the file word, which differs between commands. The word is
    // resolved only to see whether it is allowed; the executors get the words unchanged.
    return [this, file_at](int argc, char** argv) {
        std::string path;
        if (!ConsoleDumpFile(TextArg(argc, argv, file_at), &path))
            return Refused(TextArg(argc, argv, file_at));
        return graph_->ExecutorsDebug(argc, argv);
    };
}

Status ZvPipe::Impl::DebugRegisterHelp() {
    return RegisterBuiltin(
        "help", [this](int argc, char** argv) { return PrintHelp(argc, argv); }, false);
}

Status ZvPipe::Impl::DebugRegisterPrintCameraCnt() {
    return RegisterBuiltin(
        "frame_cnt", [this](int argc, char** argv) { return PrintCameraCnt(argc, argv); }, true);
}

// Registered under two names, "data" and "pl data". The second contains a blank, so it has to
// arrive as one word in argv[0].
Status ZvPipe::Impl::DebugRegisterPrintInputSteamQueInfo() {
    // The queue table answers OK whatever its writer met: a lost file is in the log.
    return RegisterBuiltin(
        "data",
        [this](int argc, char** argv) {
            std::string path;
            int32_t size = 0;
            if (!FileArgs(argc, argv, &path, &size)) return Refused(TextArg(argc, argv, 1));
            graph_->PrintInputSteamQueInfo(path, size).IgnoreError();
            return Status();
        },
        true, "pl data");
}

Status ZvPipe::Impl::DebugRegisterPrintOpProfiler() {
    return RegisterBuiltin("profiler_print", GraphTable(&CalculatorGraph::PrintOpProfiler), false);
}

// Prints the counters kept by the graph's counter factory and takes part in the "all" command.
Status ZvPipe::Impl::DebugRegisterPrintOpRunningCnt() {
    const auto refused = [](const std::string& word) { return Refused(word); };
    return RegisterBuiltin(
        "op_cnt",
        [this, refused](int argc, char** argv) {
            std::string path;
            int32_t size = 0;
            if (!FileArgs(argc, argv, &path, &size)) return refused(TextArg(argc, argv, 1));
            graph_->GetCounterFactory()->PrintCounters(path, size);
            return Status();
        },
        true);
}

// Writes the configuration the graph runs with, after expansion, defaults and sorting, which can
// differ from the text of the graph file.
Status ZvPipe::Impl::PrintProto(int argc, char** argv) {
    return Output(GraphConfigToJson(graph_->Config()->Config()).dump(4), argc, argv);
}

Status ZvPipe::Impl::DebugRegisterPrintProto() {
    return RegisterBuiltin(
        "proto", [this](int argc, char** argv) { return PrintProto(argc, argv); }, true, "pl df");
}

Status ZvPipe::Impl::DebugRegisterPrintTaskInfo() {
    const auto refused = [](const std::string& word) { return Refused(word); };
    return RegisterBuiltin(
        "thread",
        [this, refused](int argc, char** argv) {
            std::string path;
            int32_t size = 0;
            if (!FileArgs(argc, argv, &path, &size)) return refused(TextArg(argc, argv, 1));
            // Two reports in one command: the executors' own view first, then the graph's task
            // table. The answer of the first is dropped and that of the second is returned.
            graph_->ExecutorsDebug(argc, argv).IgnoreError();
            return graph_->PrintTaskInfo(path, size);
        },
        true);
}

Status ZvPipe::Impl::DebugRegisterPrintUsingPacket() {
    return RegisterBuiltin(
        "using_packet", [this](int argc, char** argv) { return PrintUsingPacket(argc, argv); },
        true);
}

Status ZvPipe::Impl::DebugRegisterPrintVersion() {
    return RegisterBuiltin(
        "version",
        [this](int argc, char** argv) {
            std::ostringstream os;
            os << "zvpipe Compiled @" << __DATE__ << " " << __TIME__ << "\nversion: " << kLibMajor
               << "." << kLibMinor << "." << kLibPatch << "." << KV_GIT_HASH << "\n";
            return Output(os.str(), argc, argv);
        },
        true);
}

Status ZvPipe::Impl::DebugRegisterSetOpProfiler() {
    return RegisterBuiltin(
        "profiler_en", [this](int argc, char** argv) { return SetOpProfiler(argc, argv); }, false);
}

Status ZvPipe::Impl::DebugRegisterSetTracerEn() {
    return RegisterBuiltin(
        "tracer_en", [this](int argc, char** argv) { return SetTracerEn(argc, argv); }, false,
        "tracer en");
}

Status ZvPipe::Impl::DebugRegisterSetThreadUseEn() {
    // The file is word 2 here, because word 1 is the epoch.
    return RegisterBuiltin("thread_use_en", Pools(2), true);
}

Status ZvPipe::Impl::DebugRegisterPrintThreadUse() {
    // This command has no epoch, so the file is word 1.
    return RegisterBuiltin("thread_use_print", Pools(1), true);
}

// Needs exactly one file word. The tracer report goes to a file only, so an empty path is refused
// here while other commands would fall back to the log.
Status ZvPipe::Impl::PrintTracer(int argc, char** argv) {
    if (argc != 2) return Status(kInvalidArgument, "usage: <tracer_print> <full_path_log_file> ");
    std::string path;
    if (!ConsoleDumpFile(TextArg(argc, argv, 1), &path) || path.empty())
        return Refused(TextArg(argc, argv, 1));
    ZVIVS_SDK_Utils_ThrTracer_Report(path.c_str());
    ZVPIPE_LOG(DEBUG) << "tracer_print:   ok!";
    return Status();
}

Status ZvPipe::Impl::DebugRegisterPrintTracer() {
    return RegisterBuiltin(
        "tracer_print", [this](int argc, char** argv) { return PrintTracer(argc, argv); }, false,
        "tracer");
}

// Any number but 0 switches timing on. The setting is made on the profiler, which the output
// observer asks through TimeEnabled for each packet.
Status ZvPipe::Impl::SetTimeEn(int argc, char** argv) {
    if (argc != 2) return Status(kInvalidArgument, "usage: <time_en>  <0/1> ");
    const int32_t value = DecimalArg(argc, argv, 1, 0);
    profiler_->SetTimeEnable(value != 0);
    ZVPIPE_LOG(DEBUG) << "time_en:" << value << "ok!";
    return Status();
}

Status ZvPipe::Impl::DebugRegisterSetTimeEn() {
    return RegisterBuiltin(
        "time_en", [this](int argc, char** argv) { return SetTimeEn(argc, argv); }, false, "pl en");
}

// Takes the switch, the epoch, and optionally a file and a size. Both numbers have to be present
// even when switching off.
Status ZvPipe::Impl::PrintTime(int argc, char** argv) {
    if (argc < 3)
        return Status(kInvalidArgument,
                      "usage: <time_print>  <0/1> <epoch> [full_path_log_file] [log_file_size]");
    const int32_t en = DecimalArg(argc, argv, 1, 0);
    // The epoch has no effect when switching off, so 1 is passed whatever the user typed.
    const int32_t epoch = en != 0 ? DecimalArg(argc, argv, 2, 1) : 1;
    std::string path;
    if (!ConsoleDumpFile(TextArg(argc, argv, 3), &path)) return Refused(TextArg(argc, argv, 3));
    profiler_->SetTimePrint(en != 0, epoch, path, DecimalArg(argc, argv, 4, 0));
    ZVPIPE_LOG(DEBUG) << "time_print:   ok!";
    return Status();
}

Status ZvPipe::Impl::DebugRegisterPrintTime() {
    return RegisterBuiltin(
        "time_print", [this](int argc, char** argv) { return PrintTime(argc, argv); }, false);
}

// With a number first, as in "loglevel 4", the default level changes; with a name first, as in
// "loglevel PIPE 4", just that module. Wrong use is logged but answers OK. It is static because
// levels belong to the process and not to one pipeline.
Status ZvPipe::Impl::SetLoglevel(int argc, char** argv) {
    auto digit = [](const char* w) { return w && w[0] >= '0' && w[0] <= '9'; };
    if (argc < 2) {
        ZVPIPE_LOG(ERROR) << " argc[" << argc << "] must be >= 3, use <loglevel xxx xxx>";
    } else if (digit(argv[1])) {
        SetDefaultLogLevel(DecimalArg(argc, argv, 1, 0));
    } else if (argc >= 3) {
        SetModuleLogLevel(argv[1], DecimalArg(argc, argv, 2, 0));
    } else {
        ZVPIPE_LOG(ERROR) << " argc[" << 2 << "] must be >= 4, use <loglevel module xxx>";
    }
    return Status();
}

Status ZvPipe::Impl::DebugRegisterSetLoglevel() {
    return RegisterBuiltin(
        "loglevel", [](int argc, char** argv) { return SetLoglevel(argc, argv); }, false);
}

Status ZvPipe::Impl::DebugRegisterSavePerformanceReport() {
    return RegisterBuiltin(
        "perf_rep", [this](int argc, char** argv) { return SavePerformanceReport(argc, argv); },
        false);
}

// "all" is not entered in its own set, since it would otherwise call itself without end.
Status ZvPipe::Impl::DebugRegisterAllCmd() {
    return RegisterBuiltin(
        "all", [this](int argc, char** argv) { return PrintAllCmd(argc, argv); }, false);
}

Status ZvPipe::Impl::DebugRegisterSetOpIOLog() {
    return RegisterBuiltin(
        "alg_io", [this](int argc, char** argv) { return SetOpIOLog(argc, argv); }, false);
}

Status ZvPipe::Impl::DebugRegisterNodeVisualInfoCmd() {
    return RegisterBuiltin(
        "pipeline_visual", [this](int argc, char** argv) { return saveNodeVisualInfo(argc, argv); },
        false);
}

Status ZvPipe::Impl::DebugRegisterPrintStreamRemainQueInfo() {
    return RegisterBuiltin("remain_packet", GraphRelay(&CalculatorGraph::PrintStreamRemainQueInfo),
                           true);
}

Status ZvPipe::Impl::DebugRegisterPrintStreamShardQueueInfo() {
    return RegisterBuiltin("shard_queue", GraphRelay(&CalculatorGraph::PrintStreamShardQueueInfo),
                           true);
}

Status ZvPipe::Impl::DebugRegisterPrintOpInputCheckFailInfo() {
    return RegisterBuiltin("input_check", GraphTable(&CalculatorGraph::PrintOpInputCheckFailInfo),
                           true);
}

// Asks each operator node in turn for its call counts and stops at the first one that fails. It is
// left out of the "all" command.
Status ZvPipe::Impl::DebugRegisterPrintCallAlgApiCnt() {
    const auto refused = [](const std::string& word) { return Refused(word); };
    return RegisterBuiltin(
        "call_alg_api_cnt",
        [this, refused](int argc, char** argv) -> Status {
            std::string path;
            int32_t size = 0;
            if (!FileArgs(argc, argv, &path, &size)) return refused(TextArg(argc, argv, 1));
            for (const std::string& name : graph_->GetNodeNames()) {
                CalculatorNode* node = graph_->FindNode(name);
                // Nodes without an operator have no API to count. The profilers place the word
                // in the dump directory themselves.
                if (node && dynamic_cast<CustomizeOp*>(node->GetCalculator()))
                    ZVPIPE_RETURN_IF_ERROR(node->PrintCallAlgApiCnt(TextArg(argc, argv, 1), size));
            }
            return Status();
        },
        false);
}

// Configures input and output logging of operators. "alg_io det out0 1 ./log.txt 100" means
// operators with det in their name, output out0, on, this file and size 100.
Status ZvPipe::Impl::SetOpIOLog(int argc, char** argv) {
    if (argc < 3)
        return Status(kInvalidArgument,
                      "usage: alg_io <op_name> [output_name ...] <0/1> "
                      "[full_path_log_file] [log_file_size]");
    auto digit = [](const char* w) { return w && w[0] >= '0' && w[0] <= '9'; };
    IOLogParam settings;
    // An empty name matches every operator node in the loop below.
    settings.op_name = std::string(argv[1]) == "all" ? std::string() : std::string(argv[1]);
    bool flag_seen = false;
    // The first word that starts with a digit is the switch; words before it are output names.
    // After it a text word is the file, where a later one replaces an earlier one, and a number is
    // the size and ends the reading. An output name therefore cannot start with a digit.
    for (int i = 2; i < argc; ++i) {
        if (!flag_seen) {
            if (digit(argv[i])) {
                settings.en = std::strtol(argv[i], nullptr, 10) != 0;
                flag_seen = true;
            } else {
                settings.output_name.push_back(argv[i]);
            }
        } else if (digit(argv[i])) {
            settings.log_file_size = static_cast<int32_t>(std::strtol(argv[i], nullptr, 10));
            break;
        } else {
            settings.log_file = argv[i];
        }
    }
    // Used only to check the word; the settings carry it as typed.
    std::string checked;
    if (!ConsoleDumpFile(settings.log_file, &checked)) return Refused(settings.log_file);
    for (const std::string& name : graph_->GetNodeNames()) {
        // The name is matched as a part of the node name, so det also reaches a node called
        // detect_1.
        if (!settings.op_name.empty() && name.find(settings.op_name) == std::string::npos) continue;
        CalculatorNode* node = graph_->FindNode(name);
        if (node && dynamic_cast<CustomizeOp*>(node->GetCalculator()))
            ZVPIPE_RETURN_IF_ERROR(node->ControlNode(kOpCmdIOLogSet, &settings));
    }
    return Status();
}

// Runs each command of the set with the words given to "all", so "all ./debug.log" runs "frame_cnt
// ./debug.log" and so on. The first failing command ends the run and its usage text is added to
// the error.
Status ZvPipe::Impl::PrintAllCmd(int argc, char** argv) {
    if (argc < 1 || !argv || !argv[0]) {
        PrintHelp(0, nullptr).IgnoreError();
        return Status(kInvalidArgument, " argc must be >= 1");
    }
    std::set<std::string> names;
    {
        std::lock_guard<std::mutex> l(debug_mutex_);
        // A copy of the names, so the lock is not held while the commands run and take it
        // themselves.
        names = all_cmds_;
    }
    // The pointers are copied so that word 0 can be exchanged without changing the caller's array.
    std::vector<char*> copy(argv, argv + argc);
    for (const std::string& name : names) {
        ZVPIPE_LOG(DEBUG) << "zvpipe debug all cmd:" << name;
        DebugCommand cmd;
        {
            std::lock_guard<std::mutex> l(debug_mutex_);
            auto it = debug_cmds_.find(name);
            if (it != debug_cmds_.end()) cmd = it->second;
        }
        // A command the host removed stays in the set and ends the run here.
        if (!cmd.handler) {
            ZVPIPE_LOG(ERROR) << "invalid cmd:" << argv[0];
            PrintHelp(0, nullptr).IgnoreError();
            return Status(kInvalidArgument, std::string(" invalid cmd ") + argv[0]);
        }
        // Handlers take writable text, and the names in a set cannot be changed, so each command
        // gets its own copy of its name.
        std::string word = name;
        copy[0] = &word[0];
        const Status st = cmd.handler(argc, copy.data());
        if (!st.ok())
            return StatusBuilder(st, __FILE__, __LINE__).SetAppend()
                   << " failed, use:" << cmd.usage;
    }
    return Status();
}

// Finds the command in argv[0] and runs it with all words, its own name included, so arguments
// start at index 1. An unknown name prints the help and fails; a failing command gets its usage
// text added to the error.
Status ZvPipe::Impl::Debug(int argc, char** argv) {
    if (argc < 1 || !argv || !argv[0]) {
        PrintHelp(0, nullptr).IgnoreError();
        return Status(kInvalidArgument, " argc must be >= 1");
    }
    DebugCommand cmd;
    {
        std::lock_guard<std::mutex> lock(debug_mutex_);
        auto it = debug_cmds_.find(argv[0]);
        // Copied out so that the handler runs without the lock. "help" takes that lock itself, and
        // a command may be removed while it runs.
        if (it != debug_cmds_.end()) cmd = it->second;
    }
    if (!cmd.handler) {
        ZVPIPE_LOG(ERROR) << "invalid cmd:" << argv[0];
        PrintHelp(0, nullptr).IgnoreError();
        return Status(kInvalidArgument, std::string(" invalid cmd ") + argv[0]);
    }
    const Status st = cmd.handler(argc, argv);
    if (!st.ok())
        return StatusBuilder(st, __FILE__, __LINE__).SetAppend() << " failed, use:" << cmd.usage;
    return Status();
}

ZvPipe::ZvPipe() : impl_(std::make_unique<Impl>()) {}
ZvPipe::~ZvPipe() = default;

// The version is checked before anything else in the parameter is read, because a caller built
// against another major version may have laid the structure out differently.
Status ZvPipe::Initialize(const InitParam* param) {
    WriteBanner();
    ZVPIPE_RET_CHECK(param);
    ZVPIPE_RETURN_IF_ERROR(CheckApiVersion(param->api_version));
    return impl_->Initialize(param);
}

Status ZvPipe::DeInitialize() {
    return impl_->DeInitialize();
}

Status ZvPipe::PutData(const std::vector<std::string>& stream_names, std::vector<Packet> packets) {
    return impl_->PutData(stream_names, std::move(packets));
}

Status ZvPipe::Control(int32_t cmd, void* arg) {
    return impl_->Control(cmd, arg);
}

// Gives the handle of the node's calculator side as an untyped pointer; an unknown name is logged
// and yields null.
void* ZvPipe::GetNodeHandle(const std::string& node_name) {
    CalculatorNode* node = impl_->graph_->FindNode(node_name);
    if (!node) {
        ZVPIPE_LOG(ERROR) << "find node " << node_name << " failed!";
        return nullptr;
    }
    return node->GetNodeHandle();
}

// Sets host callbacks on operator nodes, one kind per call. Entries that name an unknown node, or
// a node that is not a CustomizeOp, are passed over with OK, so success does not prove that each
// callback was placed.
Status ZvPipe::RegOpCbFunc(OpCallbackKind kind, const OpCallbackMap& callbacks) {
    auto apply = [&](const std::string& name, const OpCallback& cb) -> Status {
        CalculatorNode* node = impl_->graph_->FindNode(name);
        if (!node) {
            ZVPIPE_LOG(ERROR) << " find node " << name
                              << " failed! RegNodeCb Failed  please check pipeline!";
            return Status();
        }
        auto* op = dynamic_cast<CustomizeOp*>(node->GetCalculator());
        if (!op) return Status();
        // The map stores functions without their real type, and kind says which one to cast back
        // to. The caller must pass functions that match the kind, as nothing here can check it.
        switch (kind) {
            case OpCallbackKind::PRE_PROCESS:
                return op->RegOperatorCb(reinterpret_cast<OpPreProcessCb>(cb.func), cb.user);
            case OpCallbackKind::POST_PROCESS:
                return op->RegOperatorCb(reinterpret_cast<OpPostProcessCb>(cb.func), cb.user);
            case OpCallbackKind::OP_API:
                return op->RegOperatorCb(reinterpret_cast<OpApiCb>(cb.func), cb.user);
        }
        return Status();
    };
    // For this kind an entry called "all" goes to each operator node, and other entries in the
    // same map are then ignored. For the other kinds "all" is an ordinary node name.
    if (kind == OpCallbackKind::OP_API) {
        auto all = callbacks.find("all");
        if (all != callbacks.end()) {
            for (const std::string& name : impl_->graph_->GetNodeNames())
                ZVPIPE_RETURN_IF_ERROR(apply(name, all->second));
            return Status();
        }
    }
    for (const auto& e : callbacks) ZVPIPE_RETURN_IF_ERROR(apply(e.first, e.second));
    return Status();
}

Status ZvPipe::Debug(int argc, char** argv) {
    return impl_->Debug(argc, argv);
}

bool ZvPipe::HasDebugCmd(const std::string& name) {
    std::lock_guard<std::mutex> lock(impl_->debug_mutex_);
    return impl_->debug_cmds_.count(name) > 0;
}

// Takes no lock of the pipeline, so it can answer while a feeder is held up inside PutData with
// input_mutex_ locked.
bool ZvPipe::PutWaitsForRoom() {
    return impl_->graph_ && impl_->graph_->HasFeederWaiting();
}

// For hosts that count on their own, above all in nnruntime mode, where the pipeline does not
// count releases. Each receipt needs one matching release, or the waits will not see equal counts.
void ZvPipe::RecordFrameCnt(int32_t camera_id, bool release) {
    impl_->RecordFrameCnt(camera_id, release);
}

// With flag set it adds a host command, without it it removes one; built-in commands can be
// removed too. Host commands do not join the "all" set.
Status ZvPipe::DebugRegister(const std::string& name, DebugCmdHandler handler, std::string usage,
                             bool flag) {
    {
        // The block ends before Register is called, which locks the same mutex again.
        std::lock_guard<std::mutex> lock(impl_->debug_mutex_);
        ZVPIPE_LOG(INFO) << name << "count:" << impl_->debug_cmds_.count(name);
    }
    if (flag) {
        if (name.empty() || !handler)
            return Status(kInvalidArgument, " debug command needs a name and a handler");
        return impl_->Register(name, std::move(handler), std::move(usage), false);
    }
    std::lock_guard<std::mutex> lock(impl_->debug_mutex_);
    if (!impl_->debug_cmds_.erase(name))
        return Status(kUnavailable, "invalid cmd:" + name + "register first!");
    return Status();
}

}  // namespace zvpipe

namespace zvpipe {

// Reads the pipeline file without building a pipeline, through the same reader InitializeConfig
// uses, so a host sees the same graphs and models.
Status LoadPipelinesConfig(const std::string& proto_file, Config* config) {
    ZVPIPE_RET_CHECK(config);
    return GetPipelines(proto_file, config);
}

}  // namespace zvpipe
