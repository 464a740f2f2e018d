#include "plugins/ids/pipeline/GraphFile.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ids/pipeline/Expansion.h"
#include "plugins/ids/pipeline/GraphConfigCopy.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/ZvPipe.h"

namespace zvpipe {

namespace {

std::mutex& ReaderMutex() {
    static std::mutex mutex;
    return mutex;
}

bool log_settings_applied = false;  // guarded by ReaderMutex()

void SetUtilityLogMask(int mask) {
    uint32_t low = static_cast<uint32_t>(mask) & 0xfu;
    ZVIVS_SDK_Utils_LogCtrl ctrl{1, &low};
    ZVIVS_SDK_Utils_Log2File_init(&ctrl);
}

void ApplyLogSettings(const std::vector<LogConfig>& list) {
    for (const LogConfig& entry : list) {
        LogModuleEntry setting;  // every prefix switch on
        setting.level_mask = entry.level == 0 ? 15 : entry.level;
        if (!entry.module.empty()) {
            if (entry.module == "all") SetUtilityLogMask(setting.level_mask);
            SetModuleLogConfig(entry.module.c_str(), &setting);
        } else {
            SetUtilityLogMask(setting.level_mask);
            SetModuleLogConfig(nullptr, &setting);
        }
    }
}

bool ReadAll(std::ifstream& in, std::string* text) {
    if (!in.is_open()) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

}  // namespace

namespace graph_file_internal {
void ResetLogSettingsApplied() {
    std::lock_guard<std::mutex> lock(ReaderMutex());
    log_settings_applied = false;
}
}  // namespace graph_file_internal

Status GetPipelines(const std::string& proto_file, Config* pipelines) {
    std::lock_guard<std::mutex> lock(ReaderMutex());
    std::string text;
    std::ifstream config_file(proto_file);
    ZVPIPE_RET_CHECK(config_file.is_open()) << "file" << proto_file << " open failed!\n";
    ReadAll(config_file, &text);
    ReplaceStringUtil(text);
    // The file is outside input: a syntax error is a status, never an exception.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        ZVPIPE_LOG(ERROR) << "proto_file:" << proto_file << " parse error!";
        return StatusBuilder(kInvalidArgument, __LINE__, __FILE__)
               << "proto_file:" << proto_file << " parse error!";
    }
    Config parsed;
    Status status = parsed.Initialize(document);
    if (!status.ok()) {
        ZVPIPE_LOG(ERROR) << "proto_file:" << proto_file << " " << status.message();
        return StatusBuilder(status.code(), __LINE__, __FILE__)
               << "proto_file:" << proto_file << " " << status.message();
    }
    *pipelines = parsed;
    if (!log_settings_applied && pipelines->config) {
        ApplyLogSettings(*pipelines->config);
        log_settings_applied = true;
    }
    return OkStatus;
}

Status GetGraphConfig(const std::string& proto_file, const std::string& graph_name,
                      GraphConfig* graph_config) {
    std::string text;
    std::ifstream in(proto_file);
    if (!ReadAll(in, &text)) {
        ZVPIPE_LOG(ERROR) << "open proto_file:" << proto_file << " failed!";
        return StatusBuilder(kNotFound, __LINE__, __FILE__)
               << "open proto_file:" << proto_file << " failed!";
    }
    if (!nlohmann::json::accept(text)) {
        ZVPIPE_LOG(ERROR) << "proto_file:" << proto_file << " parse error!";
        return StatusBuilder(kNotFound, __LINE__, __FILE__)
               << "proto_file:" << proto_file << " parse error!";
    }
    Config pipelines_;
    const Status read = GetPipelines(proto_file, &pipelines_);
    if (!read.ok())
        return RetCheckFailSlowPath(__LINE__, __FILE__, "GetPipelines(proto_file,pipelines_)",
                                    read);
    for (const GraphConfig& graph : pipelines_.graph) {
        if (graph_name.empty() || graph.graph_name == graph_name) {
            DeepCopyGraphConfig(graph, graph_config);
            return OkStatus;
        }
    }
    ZVPIPE_LOG(ERROR) << "invalid graph_name: " << graph_name;
    for (const GraphConfig& graph : pipelines_.graph)
        ZVPIPE_LOG(ERROR) << "exist graph_name:" << graph.graph_name;
    return StatusBuilder(kNotFound, __LINE__, __FILE__) << "invalid graph_name:" << graph_name;
}

}  // namespace zvpipe
