// Utilities of the AI host that its instance operations share: the memory pool holder, the
// dispatcher of the host's own control commands, the removal of an operator's console commands
// and the version-row print.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/ZvPipe.h"

namespace zvai {

class ZVAI;

// A pool of the plug-in's memory utility, released with its last owner; empty when the SDK
// refuses it.
std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> CommCreateMemHndl(const zvivs_mem_cfg_t& cfg);

// The host's control commands: a handler per code, filed by the host's control table.
using HostCtrlHandler = std::function<zvpipe::Status(ZVAI* instance, void* param)>;
void RegisterHostCtrlHandler(int32_t cmd, HostCtrlHandler handler);
void UnregisterHostCtrlHandler(int32_t cmd);
// Runs the handler of cmd (OK when there is none); a failure is logged " Zvai Ctrl Proc Fail".
zvpipe::Status ZvaiCtrlProc(ZVAI* instance, int32_t cmd, void* param);

// The operator command that removes an operator's console commands.
constexpr int32_t kOpCmdDebugUnregister = 23;
constexpr int32_t kOpCmdDebugRegister = 2;
// What an operator is handed to file (or remove) its own SDK console commands with.
struct DebugCmdRegParam {
    uint32_t size = 128;
    uint32_t reserved0 = 0;
    const void* cbFunc = nullptr;  // ZVIVS_SDK_DebugCmdReg or ZVIVS_SDK_DebugCmdUnReg
    uint8_t reserved[112] = {};
};
static_assert(sizeof(DebugCmdRegParam) == 128, "console registration record is 128 bytes");
// Asks the operator op_name to file its console commands (pipeline control 10, command 2).
zvpipe::Status DebugCmdRegFunc(zvpipe::ZvPipe* pipe, const std::string& op_name);
// Asks the operator op_name to remove its console commands (pipeline control 10, command 23).
zvpipe::Status DebugCmdUnRegFunc(zvpipe::ZvPipe* pipe, const std::string& op_name);

}  // namespace zvai
