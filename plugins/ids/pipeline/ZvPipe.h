// The pipeline's front end as the AI host calls it: typed control of a running pipeline, the
// registration of the host's own console commands and the frame accounting of released frames.
// Declared here for the host; the front end defines these members.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/ids/pipeline/Packet.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

struct Config;
struct GraphConfig;
class ZvpipeUtil;

// Interface version of the front end: major in bits 31..24, minor 23..16, patch 15..8.
constexpr uint32_t ZVPIPE_VERSION = 0x09000000u;

// One frame handed to an operator: item name -> shared data.
using OperatorFrame = std::unordered_map<std::string, std::shared_ptr<void>>;
using OperatorFrameList = std::vector<OperatorFrame>;

// The entry points of one operator type, in slot order; slots 6 to 15 stay null.
struct OperatorFunc {
    int32_t (*Init)() = nullptr;
    int32_t (*Create)(void** handle, void* param) = nullptr;
    int32_t (*Control)(void* handle, int32_t cmd, void* param) = nullptr;
    int32_t (*Process)(void* handle, const OperatorFrameList& inputs,
                       OperatorFrameList& outputs) = nullptr;
    int32_t (*Destroy)(void* handle) = nullptr;
    int32_t (*DeInit)() = nullptr;
    void* reserved[10] = {};
};

// Operator command asking an operator for its version record.
constexpr int32_t ZVPIPE_CMD_COMM_GET_VERSION = 1;
// Operator command asking an operator for the header versions it was built against.
constexpr int32_t ZVPIPE_CMD_COMM_GET_DEPEND_VERSION = 18;

// Control codes of ZvPipe::Control.
enum ZvPipeCtrlCode : int32_t {
    ZVPIPE_CTRL_ATTACH_CAMERA = 1,
    ZVPIPE_CTRL_DEATTACH_CAMERA = 2,
    ZVPIPE_CTRL_FLUSH = 3,
    ZVPIPE_CTRL_DUMP_CONFIG = 4,  // arg: std::string* (written: the graph as JSON text)
    ZVPIPE_CTRL_GET_CONFIG = 5,   // arg: PipeCtrlParam* (config written)
    ZVPIPE_CTRL_CREATE_OPERATOR = 6,
    ZVPIPE_CTRL_DESTROY_OPERATOR = 7,
    ZVPIPE_CTRL_GET_CONF_FILES = 8,  // arg: std::map<std::string, std::string>* (type -> path)
    ZVPIPE_CTRL_GET_UTIL = 9,        // arg: ZvpipeUtil**
    ZVPIPE_CTRL_OPERATOR = 10,
    ZVPIPE_CTRL_NODE = 11,
    ZVPIPE_CTRL_BYPASS_OPERATOR = 12,
    ZVPIPE_CTRL_SET_UNOPERATED_STREAM = 13,
    ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL = 14,
};

// Argument of the commands 1, 2, 3, 5, 13 and 14. The first field is one storage read by the
// command's type: discard (3), camera (13), config (5, written).
struct PipeCtrlParam {
    union First {
        bool discard;
        int32_t camera;
        const GraphConfig* config;
    } first = {};
    int32_t camera_id = 0;         // 14; -1 all cameras
    std::set<int32_t> camera_ids;  // 1, 2, 3: cameras; 13: graph-wide input stream indices
    bool wait = false;             // 3
    // 3 and 14: how long the wait for released inputs may take before it fails.
    int32_t wait_limit_ms = 60000;
};

// Former flush argument of the host; the front end reads PipeCtrlParam for command 3.
struct FlushParam {
    uint8_t flushing = 0;  // set by the pipeline
    std::set<int32_t> camera_ids;
    bool flush_cameras = false;
};

// Argument of the node commands: the node, its command and the command's record (handed on).
struct NodeCtrlParam {
    std::string node_name;
    int32_t cmd = 0;
    void* param = nullptr;
};

// A callback installed in an operator node: the function (its form is the node kind's) and the
// shared user data handed back to it.
struct OpCallback {
    void* func = nullptr;
    std::shared_ptr<void> user;
};
// Node name (or "all" for the operator-API kind) -> callback.
using OpCallbackMap = std::map<std::string, OpCallback>;
enum class OpCallbackKind { PRE_PROCESS, POST_PROCESS, OP_API };

// A console command of the host: (word count, words) -> status.
using DebugCmdHandler = std::function<Status(int argc, char** argv)>;

class ZvPipe {
public:
    using OutputCallback = void (*)(std::shared_ptr<void> user, const Packet& packet);
    using ErrorCallback = void (*)(std::shared_ptr<void> user, const std::string& message);
    struct CustomParam {
        int32_t max_camera_count = 0;  // above 0 replaces the graph's
        int32_t async_depth = 0;       // above 0 replaces the graph's
        std::map<std::string, int32_t> instance_count;
    };
    struct InitParam {
        std::string proto_file;
        std::string graph_name;
        std::map<std::string, OperatorFunc> func_table;
        OutputCallback output_callback = nullptr;
        std::shared_ptr<void> output_user_data;
        ErrorCallback error_callback = nullptr;
        std::shared_ptr<void> error_user_data;
        uint32_t api_version = 0;
        CustomParam custom_param;
    };

    ZvPipe();
    ~ZvPipe();
    ZvPipe(const ZvPipe&) = delete;
    ZvPipe& operator=(const ZvPipe&) = delete;

    Status Initialize(const InitParam* param);
    Status DeInitialize();
    // Adds every packet to the named graph input streams (all of them when the first name is
    // empty); the first failing add is returned.
    Status PutData(const std::vector<std::string>& stream_names, std::vector<Packet> packets);
    Status Control(int32_t cmd, void* arg);
    // Whether a PutData call waits for room in the graph's full input queues.
    bool PutWaitsForRoom();
    // The operator instance of a node, or null.
    void* GetNodeHandle(const std::string& node_name);
    // Installs each callback in the node of its name; a name without a node is logged and skipped.
    Status RegOpCbFunc(OpCallbackKind kind, const OpCallbackMap& callbacks);
    Status Debug(int argc, char** argv);
    // Whether the pipeline console has a command of that name.
    bool HasDebugCmd(const std::string& name);
    // The frame accounting of a camera: one frame in, or (release) one frame handed back.
    void RecordFrameCnt(int32_t camera_id, bool release);
    // flag true files the command, false removes it.
    Status DebugRegister(const std::string& name, DebugCmdHandler handler, std::string usage,
                         bool flag);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The graph named graph_name of a graph file; Not found when the file cannot be read or has no
// such graph.
Status GetGraphConfig(const std::string& proto_file, const std::string& graph_name,
                      GraphConfig* out);
// Reads a whole graph file into config (string replacements, parse, camera expansion).
Status LoadPipelinesConfig(const std::string& proto_file, Config* config);

}  // namespace zvpipe
