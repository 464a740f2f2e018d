// The console command "ids": help, the current handle's capabilities, the frame counters of every
// camera, and the log level of a sub-module.
#include <cstdio>
#include <cstdlib>

#include "plugins/ids/api/zvivs_ids_api.h"

namespace ids_api {

void ZVIVS_IDS_Debug_Help() {
    static const char* const kLines[] = {
        "| -----------------------------------------------------------------|",
        "| IDS debug command list:",
        "|  0: help     --> show help info",
        "|  1: print    --> show info by channel",
        "|    1.1: print frames --> show frame(in,get,release) info",
        "|    1.2: print caps   --> show caps info",
        "|  2: loglevel --> config loglevel as module",
        "|    2.1: loglevel IDS 15  --> change ids business loglevel to 15",
        "|    2.2: loglevel AI 15   --> change zvai loglevel to 15",
        "|    2.3: loglevel PIPE 15 --> change zvpipe loglevel to 15",
        "| -----------------------------------------------------------------|",
    };
    for (const char* l : kLines) IDS_API_LOG(DEBUG) << l;
}

void ZVIVS_IDS_Debug_PrintCaps() {
    IdsModule& m = Module();
    IdsObj* obj = nullptr;
    int32_t maxObj = 0;
    {
        std::lock_guard<std::mutex> lock(m.lock);
        obj = m.debugInfo.pIdsObj;
        maxObj = m.maxObj;
    }
    if (!obj) {
        IDS_API_LOG(ERROR)
            << "rIdsModule.debugInfo.pIdsObj is nullptr, can't print debug info here!";
        return;
    }
    const char* title =
        "|-------------------------------IDS Handle Caps ---------------------------------------|";
    IDS_API_LOG(DEBUG) << title;
    IDS_API_LOG(DEBUG) << "|batch |cameras |rel_coordinate |schedule_mode |source_mode |maxAlert "
                          "|maxRule |maxObj |";
    {
        std::lock_guard<std::mutex> lock(m.debugMutex);
        const zvivs_caps_t& c = obj->caps;
        Logf(zvpipe::LogLevelOf::DEBUG, __func__, __LINE__,
             "|%-6d|%-8d|%-15d|%-14d|%-12d|%-9d|%-8d|%-7d|", c.batch_size, c.max_channel_nr,
             c.support_rel_coordinate, c.schedule_mode, c.source_mode, c.max_alert_nr,
             c.max_rule_nr, maxObj);
    }
    IDS_API_LOG(DEBUG) << title;
}

void ZVIVS_IDS_Debug_PrintFrames() {
    IdsModule& m = Module();
    {
        std::lock_guard<std::mutex> lock(m.lock);
        if (!m.debugInfo.pIdsObj) {
            IDS_API_LOG(ERROR)
                << "rIdsModule.debugInfo.pIdsObj is nullptr, can't print debug info here!";
            return;
        }
    }
    const char* title =
        "|--------------------------------Channel Frames Info ------------------------------|";
    IDS_API_LOG(DEBUG) << title;
    IDS_API_LOG(DEBUG)
        << "|camId |frameWidth |frameHeight |cameraFps |inputFrames |resultGot |resultReleased |";
    {
        std::lock_guard<std::mutex> lock(m.debugMutex);
        for (const auto& kv : m.frameInfos) {
            const FrameStat& s = kv.second;
            Logf(zvpipe::LogLevelOf::DEBUG, __func__, __LINE__,
                 "|%-6d|%-11d|%-12d|%-10d|%-12d|%-10d|%-15d|", kv.first, s.frameWidth,
                 s.frameHeight, s.cameraFps, s.inputFrames, s.resultGot, s.resultReleased);
        }
    }
    IDS_API_LOG(DEBUG) << title;
}

int32_t ZVIVS_IDS_LocalDebug(int32_t argc, char** argv) {
    if (argc >= 2 && argv && argv[0] && argv[1] && std::strcmp(argv[0], "ids") == 0) {
        const char* w = argv[1];
        if (std::strcmp(w, "help") == 0) {
            ZVIVS_IDS_Debug_Help();
            return 0;
        }
        if (std::strcmp(w, "print") == 0 && argc >= 3 && argv[2]) {
            if (std::strcmp(argv[2], "caps") == 0) {
                ZVIVS_IDS_Debug_PrintCaps();
                return 0;
            }
            if (std::strcmp(argv[2], "frames") == 0) {
                ZVIVS_IDS_Debug_PrintFrames();
                return 0;
            }
        }
        if (std::strcmp(w, "loglevel") == 0 && argc >= 4 && argv[2] && argv[3]) {
            IDS_API_LOG(DEBUG) << "Set module loglevel, module name:" << argv[2]
                               << ", loglevel:" << argv[3];
            zvpipe::SetModuleLogLevel(argv[2], static_cast<int>(std::strtol(argv[3], nullptr, 10)));
            return 0;
        }
    }
    IDS_API_LOG(ERROR) << "The Cmd is illegal, please refer the help information!";
    ZVIVS_IDS_Debug_Help();
    return 0;
}

}  // namespace ids_api
