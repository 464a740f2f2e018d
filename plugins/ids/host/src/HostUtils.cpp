// Memory pool holder, the host's control dispatcher, console-command removal of an operator and
// the version-row print.
#include "plugins/ids/host/HostUtils.h"

#include <cstring>

#include "plugins/ids/host/Zvai.h"

#include <map>
#include <mutex>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvai {

namespace {

struct CtrlTable {
    std::mutex mutex;
    std::map<int32_t, HostCtrlHandler> handlers;
};
CtrlTable& ctrlTable() {
    static CtrlTable table;
    return table;
}

}  // namespace

std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> CommCreateMemHndl(const zvivs_mem_cfg_t& cfg) {
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    if (ZVIVS_SDK_Utils_Mem_Create(&h, &cfg) != 0 || !h) return nullptr;
    return std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj>(h, [](ZVIVS_SDK_Utils_MemHndl p) {
        ZVAI_LOG(INFO) << "Delete mem handle: ";
        ZVIVS_SDK_Utils_Mem_Delete(p);
    });
}

void RegisterHostCtrlHandler(int32_t cmd, HostCtrlHandler handler) {
    CtrlTable& t = ctrlTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.handlers[cmd] = std::move(handler);
}

void UnregisterHostCtrlHandler(int32_t cmd) {
    CtrlTable& t = ctrlTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.handlers.erase(cmd);
}

zvpipe::Status ZvaiCtrlProc(ZVAI* instance, int32_t cmd, void* param) {
    HostCtrlHandler handler;
    {
        CtrlTable& t = ctrlTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.handlers.find(cmd);
        if (it != t.handlers.end()) handler = it->second;
    }
    const zvpipe::Status st =
        handler ? handler(instance, param) : ZvaiCtrlProcess(instance, cmd, param);
    if (!st.ok()) ZVAI_LOG(ERROR) << " Zvai Ctrl Proc Fail";
    return st;
}

namespace {
zvpipe::Status askOperator(zvpipe::ZvPipe* pipe, const std::string& op_name, int32_t cmd,
                           const void* fn) {
    if (!pipe) return zvpipe::Status(zvpipe::kFailedPrecondition, "the instance has no pipe");
    DebugCmdRegParam param;
    param.cbFunc = fn;
    zvpipe::NodeCtrlParam ctrl{op_name, cmd, &param};
    return pipe->Control(zvpipe::ZVPIPE_CTRL_OPERATOR, &ctrl);
}
}  // namespace

zvpipe::Status DebugCmdRegFunc(zvpipe::ZvPipe* pipe, const std::string& op_name) {
    ZVAI_LOG(INFO) << "debug cmd reg func op_name:" << op_name;
    return askOperator(pipe, op_name, kOpCmdDebugRegister,
                       reinterpret_cast<const void*>(&ZVIVS_SDK_DebugCmdReg));
}

zvpipe::Status DebugCmdUnRegFunc(zvpipe::ZvPipe* pipe, const std::string& op_name) {
    ZVAI_LOG(INFO) << "debug cmd unreg func op_name:" << op_name;
    return askOperator(pipe, op_name, kOpCmdDebugUnregister,
                       reinterpret_cast<const void*>(&ZVIVS_SDK_DebugCmdUnReg));
}

}  // namespace zvai
