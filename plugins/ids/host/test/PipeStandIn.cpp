// A stand-in of the pipeline front end for the host's tests. A pipe that was never initialised
// only records what the host asks and answers as its PipeLog says; an initialised one runs the
// graph file's operator nodes in node order on one worker thread over a bounded input queue and
// hands every packet to the output callback.
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "plugins/ids/host/test/PipeLog.h"
#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"

namespace zvpipe {

// The state of one pipe. "mutex" guards the queue, in_flight, stop, flushing and stopped, with
// "cv" signalling their changes. The nodes, the graph and the parameters are filled before the
// worker starts and are read without a lock after that.
struct ZvPipe::Impl {
    struct Node {
        std::string name, type;
        std::vector<std::string> outputs;
        OperatorFunc func;
        void* handle = nullptr;
    };
    // Set at the end of a successful Initialize; until then Control records the command and
    // returns the log's control_answer.
    bool running = false;
    GraphConfig graph;
    InitParam param;
    std::map<std::string, std::string> model_dirs;
    ZvpipeUtil util;
    std::vector<Node> nodes;
    std::map<std::string, DebugCmdHandler> console;
    std::set<int32_t> stopped;  // cameras whose packets the nodes skip

    // The host creates operators side by side (parallel creation), so what is recorded and the
    // console table take a lock of their own; it is never held while an operator is called.
    std::mutex record;

    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Packet> queue;
    size_t capacity = 1;
    // Packets the worker has taken but not finished. An empty queue alone does not mean the work
    // is done, so a flush waits for this to reach 0 as well.
    int in_flight = 0;
    bool stop = false;
    bool flushing = false;
    std::thread worker;

    Node* find(const std::string& name) {
        for (Node& n : nodes)
            if (n.name == name) return &n;
        return nullptr;
    }

    // Runs the operator nodes in node order over one packet and hands it to the output.
    void Process(Packet& p) {
        OperatorIO& io = p.Get();
        bool skip;
        {
            // Read once per packet, so a camera stopped while its packet is being processed is
            // skipped from the next packet on. A skipped packet still reaches the output callback.
            std::lock_guard<std::mutex> lock(mutex);
            skip = stopped.count(io.camera_id) != 0;
        }
        for (Node& n : nodes) {
            if (skip || io.bypass_op_types.count(n.type) || io.bypass_op_types.count("all") || !n.func.Process)
                continue;
            OperatorFrameList in(1), out(1);
            {
                // Every node gets the packet's own inputs: results of earlier nodes go to
                // io.outputs and are not added here. The lock ends before the operator is called.
                std::lock_guard<std::mutex> lock(io.mutex);
                for (const MetaBufEntry& e : io.inputs) in[0][e.name] = e.data;
            }
            // The operator finds its output names already present with null data; a name still
            // null afterwards is not published.
            for (const std::string& o : n.outputs) out[0][o] = nullptr;
            n.func.Process(n.handle, in, out);
            std::lock_guard<std::mutex> lock(io.mutex);
            for (const std::string& o : n.outputs) {
                if (!out[0][o]) continue;
                io.outputs.push_back({o, out[0][o]});
                // The index of the entry just added: with two outputs already there, the new one
                // is registered as 2.
                p.InsertOutputIndex(static_cast<int32_t>(io.outputs.size() - 1));
            }
        }
        param.output_callback(param.output_user_data, p);
    }

    void Run() {
        for (;;) {
            Packet p;
            {
                std::unique_lock<std::mutex> lock(mutex);
                cv.wait(lock, [this] { return stop || !queue.empty(); });
                // The wait also ends on stop, but the loop returns only once the queue is empty,
                // so packets queued before the stop are still processed.
                if (queue.empty()) return;
                p = std::move(queue.front());
                queue.pop_front();
                // Counted under the same lock as the pop; otherwise a flush could see an empty
                // queue and nothing in flight while this thread holds a packet.
                ++in_flight;
            }
            // Wakes a PutData call that waits for room in the queue.
            cv.notify_all();
            Process(p);
            // Lets go of the packet before it stops counting as in flight, so a finished flush
            // means the worker no longer holds it.
            p = Packet();
            {
                std::lock_guard<std::mutex> lock(mutex);
                --in_flight;
            }
            cv.notify_all();
        }
    }
};

ZvPipe::ZvPipe() : impl_(std::make_unique<Impl>()) {}

ZvPipe::~ZvPipe() {
    // The worker has to be joined first, as destroying a joinable std::thread ends the process.
    // The log is forgotten last because DeInitialize reads it and would create a new entry.
    if (impl_->worker.joinable()) DeInitialize().IgnoreError();
    hosttest::ForgetPipe(this);
}

Status GetGraphConfig(const std::string& proto_file, const std::string& graph_name, GraphConfig* out) {
    std::ifstream in(proto_file);
    if (!in.is_open()) return Status(kNotFound, "open proto_file:" + proto_file + " failed!");
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested below.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    Config config;
    if (doc.is_discarded() || !config.Initialize(doc).ok())
        return Status(kNotFound, "proto_file:" + proto_file + " parse error!");
    for (const GraphConfig& g : config.graph) {
        // An empty graph name takes the first graph in the file.
        if (g.graph_name != graph_name && !graph_name.empty()) continue;
        out->CopyFrom(g);
        return OkStatus;
    }
    return Status(kNotFound, "invalid graph_name: " + graph_name);
}

Status ZvPipe::Initialize(const InitParam* param) {
    Impl& d = *impl_;
    // Recorded before the graph is loaded, so a failed start shows up in the log too.
    hosttest::LogOf(this).init_params.push_back(*param);
    ZVPIPE_RETURN_IF_ERROR(GetGraphConfig(param->proto_file, param->graph_name, &d.graph));
    d.param = *param;
    // Only positive values override the graph file; 0 or less keeps what the file says.
    if (param->custom_param.async_depth > 0) d.graph.async_depth = param->custom_param.async_depth;
    if (param->custom_param.max_camera_count > 0)
        d.graph.max_camera_count = param->custom_param.max_camera_count;
    for (const GraphConfig_Node& n : d.graph.node) {
        // Other calculators and nodes without options are passed over; an operator type missing
        // from the function table fails the start before a worker exists.
        if (n.calculator != "CustomizeOp" || !n.operator_options) continue;
        auto it = param->func_table.find(n.operator_options->type);
        if (it == param->func_table.end())
            return Status(kNotFound, "operator type not registered: " + n.operator_options->type);
        d.nodes.push_back({n.name, n.operator_options->type, n.operator_options->output_name, it->second});
    }
    d.model_dirs["integration_io"] = hosttest::GraphDir();
    d.model_dirs["od"] = "/models/model/od";  // the file's "model" list
    // At least 1: a depth of 4 gives room for four packets and 0 gives room for one. With no room
    // at all, every queued put would run into its timeout.
    d.capacity = static_cast<size_t>(std::max(1, d.graph.async_depth));
    d.running = true;
    // Started last, since the worker reads the nodes and the parameters without a lock.
    d.worker = std::thread([&d] { d.Run(); });
    return OkStatus;
}

Status ZvPipe::DeInitialize() {
    Impl& d = *impl_;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.stop = true;
    }
    d.cv.notify_all();
    // The worker may still be running operators on queued packets, so it must end before their
    // handles are destroyed. A second call finds no worker and no nodes and only returns the
    // answer.
    if (d.worker.joinable()) d.worker.join();
    for (Impl::Node& n : d.nodes)
        if (n.handle && n.func.Destroy) n.func.Destroy(n.handle);
    d.nodes.clear();
    return hosttest::LogOf(this).deinit_answer;
}

Status ZvPipe::PutData(const std::vector<std::string>&, std::vector<Packet> packets) {
    Impl& d = *impl_;
    for (Packet& p : packets) {
        // Noted before the packet is moved into the queue, so a packet that is then refused is in
        // the log as well. Packets after a refused one are neither logged nor queued.
        hosttest::LogOf(this).batches.push_back({p.batch_id(), p.batch_num(), p.batch_index()});
        if (d.graph.exec_mode == "no_thread") {  // synchronous graphs run on the caller
            d.Process(p);
            continue;
        }
        std::unique_lock<std::mutex> lock(d.mutex);
        // A flush or a stop ends the wait at once, and the put is then refused instead of sitting
        // out the ten seconds.
        if (!d.cv.wait_for(lock, std::chrono::seconds(10),
                           [&d] { return d.flushing || d.stop || d.queue.size() < d.capacity; }))
            return Status(kDeadlineExceeded, "stand-in queue stayed full");
        if (d.flushing || d.stop) return Status(kUnavailable, "pipeline is flushing");
        d.queue.push_back(std::move(p));
        d.cv.notify_all();
    }
    return OkStatus;
}

Status ZvPipe::Control(int32_t cmd, void* arg) {
    hosttest::PipeLog& log = hosttest::LogOf(this);
    Impl& d = *impl_;
    std::unique_lock<std::mutex> recording(d.record);
    log.control_types.push_back(cmd);
    if (cmd == ZVPIPE_CTRL_OPERATOR && arg) log.controls.push_back(*static_cast<NodeCtrlParam*>(arg));
    if (!d.running) return log.control_answer;
    switch (cmd) {
        case ZVPIPE_CTRL_GET_GRAPH_CONFIG:
            // Hands out a pointer to the pipe's own graph, not a copy, so it is valid only as long
            // as the pipe.
            static_cast<PipeCtrlParam*>(arg)->first.config = &d.graph;
            return OkStatus;
        case ZVPIPE_CTRL_GET_MODEL_DIR:
            *static_cast<std::map<std::string, std::string>*>(arg) = d.model_dirs;
            return OkStatus;
        case ZVPIPE_CTRL_GET_UTIL:
            *static_cast<ZvpipeUtil**>(arg) = &d.util;
            return OkStatus;
        case ZVPIPE_CTRL_ATTACH_CAMERA:
            for (int32_t c : static_cast<PipeCtrlParam*>(arg)->camera_ids) log.attached.insert(c);
            return OkStatus;
        case ZVPIPE_CTRL_DEATTACH_CAMERA:
            // A null argument detaches all cameras.
            if (!arg) {
                log.attached.clear();
            } else {
                for (int32_t c : static_cast<PipeCtrlParam*>(arg)->camera_ids) log.attached.erase(c);
            }
            return OkStatus;
        case ZVPIPE_CTRL_NODE: {
            auto* p = static_cast<NodeCtrlParam*>(arg);
            log.node_controls.push_back(*p);
            recording.unlock();
            if (!d.find(p->node_name)) return Status(kNotFound, " find node " + p->node_name + " failed!\n");
            std::lock_guard<std::mutex> lock(d.mutex);
            const int32_t camera = *static_cast<const int32_t*>(p->param);
            // Command 3 stops a camera and 4 resumes it. The node name only has to exist: the stop
            // is kept per camera and holds for all nodes.
            if (p->cmd == 3) d.stopped.insert(camera);
            if (p->cmd == 4) d.stopped.erase(camera);
            return OkStatus;
        }
        // Both commands wait for the whole queue to drain, whatever cameras are named; only a
        // flush records its camera set.
        case ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL:
        case ZVPIPE_CTRL_FLUSH: {
            if (cmd == ZVPIPE_CTRL_FLUSH) log.flushes.push_back(static_cast<PipeCtrlParam*>(arg)->camera_ids);
            recording.unlock();
            std::unique_lock<std::mutex> lock(d.mutex);
            // Makes waiting and new puts fail, so the queue can only shrink until the drain ends
            // or times out.
            d.flushing = true;
            d.cv.notify_all();
            const bool drained = d.cv.wait_for(lock, std::chrono::seconds(10),
                                               [&d] { return d.queue.empty() && d.in_flight == 0; });
            d.flushing = false;
            d.cv.notify_all();
            return drained ? OkStatus : Status(kDeadlineExceeded, "flush did not drain");
        }
        case ZVPIPE_CTRL_CREATE_OPERATOR:
        case ZVPIPE_CTRL_DESTROY_OPERATOR:
        case ZVPIPE_CTRL_OPERATOR: {
            // Released before the operator is called, so operators can be created in parallel and
            // may call back into the pipe.
            recording.unlock();
            auto* p = static_cast<NodeCtrlParam*>(arg);
            Impl::Node* n = p ? d.find(p->node_name) : nullptr;
            if (!n) return Status(kNotFound, " find node " + (p ? p->node_name : "") + " failed!\n");
            if (cmd == ZVPIPE_CTRL_CREATE_OPERATOR) {
                // A node without a Create function counts as created and keeps a null handle.
                if (n->func.Create && n->func.Create(&n->handle, p->param) != 0)
                    return Status(kInternal, "create failed");
                return OkStatus;
            }
            if (cmd == ZVPIPE_CTRL_DESTROY_OPERATOR) {
                if (n->handle && n->func.Destroy) n->func.Destroy(n->handle);
                // Cleared so that DeInitialize does not destroy the same handle again.
                n->handle = nullptr;
                return OkStatus;
            }
            if (!n->func.Control) return Status(kUnimplemented, "no control");
            const int32_t r = n->func.Control(n->handle, p->cmd, p->param);
            // An operator's non-zero code is passed on as it is, so the host sees the raw value.
            return r == 0 ? OkStatus : RawStatus(r, "operator control failed");
        }
        default:
            return log.control_answer;
    }
}

Status ZvPipe::RegOpCbFunc(OpCallbackKind kind, const OpCallbackMap& callbacks) {
    std::lock_guard<std::mutex> recording(impl_->record);
    // Only the kind and the number of callbacks are kept; the callbacks themselves are not stored.
    hosttest::LogOf(this).callback_regs.emplace_back(kind, callbacks.size());
    return OkStatus;
}

Status LoadPipelinesConfig(const std::string& proto_file, Config* config) {
    std::ifstream in(proto_file);
    if (!in.is_open()) return Status(kInternal, proto_file + " open failed!");
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) return Status(kInvalidArgument, proto_file + " parse error!");
    return config->Initialize(doc);
}

void* ZvPipe::GetNodeHandle(const std::string& node_name) {
    Impl::Node* n = impl_->find(node_name);
    // Null stands both for an unknown node and for one whose operator has not been created.
    return n ? n->handle : nullptr;
}

Status ZvPipe::Debug(int argc, char** argv) {
    DebugCmdHandler handler;
    {
        std::lock_guard<std::mutex> recording(impl_->record);
        hosttest::LogOf(this).debug_words.emplace_back(argv, argv + argc);
        auto it = impl_->console.find(argv[0]);
        if (it == impl_->console.end()) return OkStatus;  // the pipeline's own commands
        // Copied under the lock and called after it, so a handler may register or remove commands
        // without blocking on the record lock.
        handler = it->second;
    }
    return handler(argc, argv);
}

bool ZvPipe::HasDebugCommand(const std::string& name) {
    std::lock_guard<std::mutex> recording(impl_->record);
    // The three fixed names count as known without a handler; Debug records them and returns OK.
    return impl_->console.count(name) != 0 || name == "help" || name == "all" || name == "thread";
}

Status ZvPipe::DebugRegister(const std::string& name, DebugCmdHandler handler, std::string usage,
                             bool flag) {
    std::lock_guard<std::mutex> recording(impl_->record);
    hosttest::PipeLog& log = hosttest::LogOf(this);
    // Has to come before the move below, which would leave the handler unfit for the has_handler
    // test.
    log.registrations.push_back({name, usage, flag, static_cast<bool>(handler)});
    // A true flag adds or replaces the command, a false one removes it; the answer comes from the
    // log in both cases.
    if (flag)
        impl_->console[name] = std::move(handler);
    else
        impl_->console.erase(name);
    return log.register_answer;
}

void ZvPipe::RecordFrameCnt(int32_t camera_id, bool release) {
    std::lock_guard<std::mutex> recording(impl_->record);
    hosttest::LogOf(this).frame_counts.emplace_back(camera_id, release);
}

}  // namespace zvpipe
