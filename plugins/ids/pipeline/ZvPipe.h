// The pipeline's front end as the AI host calls it: typed control of a running pipeline, the
// registration of the host's own console commands and the frame accounting of released frames.
// Declared here for the host; the front end defines these members.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

// Control codes of ZvPipe::Control.
enum ZvPipeCtrlCode : int32_t {
    ZVPIPE_CTRL_ATTACH_CAMERA = 1,
    ZVPIPE_CTRL_DEATTACH_CAMERA = 2,
    ZVPIPE_CTRL_FLUSH = 3,
    ZVPIPE_CTRL_OPERATOR = 10,
    ZVPIPE_CTRL_NODE = 11,
};

// Argument of the node commands: the node, its command and the command's record (handed on).
struct NodeCtrlParam {
    std::string node_name;
    int32_t cmd = 0;
    void* param = nullptr;
};

// A console command of the host: (word count, words) -> status.
using DebugCmdHandler = std::function<Status(int argc, char** argv)>;

class ZvPipe {
public:
    Status Control(int32_t cmd, void* arg);
    // The frame accounting of a camera: one frame in, or (release) one frame handed back.
    void RecordFrameCnt(int32_t camera_id, bool release);
    // flag true files the command, false removes it.
    Status DebugRegister(const std::string& name, DebugCmdHandler handler, std::string usage,
                         bool flag);
};

}  // namespace zvpipe
