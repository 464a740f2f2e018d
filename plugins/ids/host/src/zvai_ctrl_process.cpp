// The host's own control commands: log level, camera counts, version text, asynchronous depth,
// flush, post-process callbacks and frame-extraction rules.
#define KV_SOURCE_NAME "src/zvai_ctrl_process"

#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/host/SolutionOperatorMap.h"
#include "plugins/ids/host/Zvai.h"

namespace zvai {

namespace {

int32_t ZvaiCtrlSetLogLevel(void* param) {
    if (!param) return ZVAI_EFAIL;
    return SetLogLevel(static_cast<zvai_ctrl_log_level_tag*>(param)->level);
}

int32_t ZvaiCtrlGetMaxCameraCnt(void* param) {
    auto* p = static_cast<zvai_ctrl_max_camera_tag*>(param);
    if (!p || !p->graph_file || !p->max_camera_cnt) return ZVAI_EFAIL;
    std::ifstream in(p->graph_file);
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (!in.is_open() || doc.is_discarded()) {
        ZVAI_LOG(ERROR) << "open or parse " << p->graph_file << " failed!";
        return ZVAI_EFAIL;
    }
    zvpipe::Config config;
    config.Initialize(doc).IgnoreError();
    const zvpipe::Status st = zvpipe::LoadPipelinesConfig(p->graph_file, &config);
    if (!st.ok()) {
        ZVAI_LOG(ERROR) << st.ToString();
        return StatusToResult(st);
    }
    int32_t most = 0;
    for (const zvpipe::GraphConfig& g : config.graph) most = std::max(most, g.max_camera_count);
    *p->max_camera_cnt = most;
    return 0;
}

// Filled once per process; concurrent first calls meet at the mutex.
std::mutex g_version_mutex;
std::string g_version_text;

int32_t ZvaiCtrlGetVersionString(void* param) {
    auto* p = static_cast<zvai_ctrl_version_tag*>(param);
    if (!p) return ZVAI_EFAIL;
    std::lock_guard<std::mutex> lock(g_version_mutex);
    if (g_version_text.empty()) {
        std::set<int32_t (*)(void*, int32_t, void*)> asked;
        for (const auto& solution : GetSolutionOperatorMap()) {
            for (const auto& op : solution.second) {
                auto control = op.second.Control;
                if (!control || !asked.insert(control).second) continue;
                zvai_ctrl_version_tag record{128, 0, nullptr};
                uint8_t block[128] = {};
                std::memcpy(block, &record, sizeof record);
                const int32_t r = control(nullptr, zvpipe::ZVPIPE_CMD_COMM_GET_VERSION, block);
                std::memcpy(&record, block, sizeof record);
                if (r != 0) {
                    ZVAI_LOG(WARN) << "pipeline:" << solution.first << "alg:" << op.first
                                   << "Control(ZVPIPE_CMD_COMM_GET_VERSION) error:" << r;
                } else if (record.version) {
                    if (!g_version_text.empty()) g_version_text += "\n";
                    g_version_text += record.version;
                } else {
                    ZVAI_LOG(WARN) << "pipeline:" << solution.first << "alg:" << op.first
                                   << "Control(ZVPIPE_CMD_COMM_GET_VERSION) is none!";
                }
            }
        }
        if (g_version_text.empty()) {
            ZVAI_LOG(WARN) << "AlgVersionString is none!";
            return ZVAI_EFAIL;
        }
    }
    p->version = g_version_text.c_str();
    return 0;
}

}  // namespace

int32_t SetLogLevel(int32_t level) {
    zvpipe::SetDefaultLogLevel(level);
    std::string text = std::to_string(level);
    char name[] = "loglevel";
    char* argv[] = {name, &text[0]};
    const int32_t r = ZVIVS_SDK_DebugRt(2, argv);
    if (r != 0)
        ZVAI_LOG(ERROR) << "SetLoglevel fail "
                        << "ret: " << r;
    return 0;
}

int32_t ZvaiCtrlProcessNoInstance(int32_t cmd, void* param) {
    switch (cmd) {
        case ZVAI_CTRL_SET_LOG_LEVEL:
            return ZvaiCtrlSetLogLevel(param);
        case ZVAI_CTRL_GET_MAX_CAMERA_CNT:
            return ZvaiCtrlGetMaxCameraCnt(param);
        case ZVAI_CTRL_GET_VERSION_STRING:
            return ZvaiCtrlGetVersionString(param);
        default:
            return 0;
    }
}

zvpipe::Status ZvaiCtrlProcess(ZVAI* ai, int32_t cmd, void* param) {
    switch (cmd) {
        case ZVAI_CTRL_GET_ASYNC_DEPTH:
            return ai->ZvaiCtrlGetAsyncDepth(param);
        case ZVAI_CTRL_SET_FLUSH:
            return ai->ZvaiCtrlSetFlush(param);
        case ZVAI_CTRL_GET_GRAPH_MAX_CAMERA_CNT:
            return ai->ZvaiCtrlGetGraphMaxCameraCnt(param);
        case ZVAI_CTRL_REG_OP_POST_PROCESS_CB:
            return ai->ZvaiCtrlRegOpPostProcessCb(param);
        case ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM:
            return ai->ZvaiCtrlSetExtractFrameParam(param);
        default:
            break;
    }
    if (!IsNoInstanceCommand(cmd)) return zvpipe::OkStatus;
    if (ZvaiCtrlProcessNoInstance(cmd, param) != 0)
        return zvpipe::Status(zvpipe::kUnknown, " Zvai Ctrl Proc Fail");
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::ZvaiCtrlGetAsyncDepth(void* param) {
    if (!param || !graph_config_)
        return zvpipe::Status(zvpipe::kInvalidArgument, "param is nullptr!!!");
    *static_cast<int32_t*>(param) = graph_config_->async_depth;
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::ZvaiCtrlGetGraphMaxCameraCnt(void* param) {
    if (!param || !graph_config_)
        return zvpipe::Status(zvpipe::kInvalidArgument, "param is nullptr!!!");
    *static_cast<int32_t*>(param) = graph_config_->max_camera_count;
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::ZvaiCtrlRegOpPostProcessCb(void* param) {
    if (!param) return zvpipe::Status(zvpipe::kInvalidArgument, "param is nullptr!!!");
    return pipe_->RegOpCbFunc(zvpipe::OpCallbackKind::POST_PROCESS,
                              *static_cast<const zvpipe::OpCallbackMap*>(param));
}

zvpipe::Status ZVAI::ZvaiCtrlSetFlush(void* param) {
    if (!param) return zvpipe::Status(zvpipe::kInvalidArgument, "param is nullptr!!!");
    const auto* p = static_cast<const zvai_ctrl_flush_tag*>(param);
    const int32_t c = p->camera_id;
    // Only the two modes there are: a flush that did nothing must not answer as one that flushed,
    // so anything else is refused before any camera is touched.
    if (p->mode != 0 && p->mode != 1) {
        ZVAI_LOG(ERROR) << "param value\xa3\xba " << p->mode << " is Invalid";
        return zvpipe::Status(zvpipe::kInvalidArgument,
                              zvpipe::StrCat("flush mode ", p->mode, " is invalid"));
    }
    ZVPIPE_RETURN_IF_ERROR(ConfigExtractFrameInfo(c, 1));
    if (p->mode == 1) {
        FlushData(c).IgnoreError();
        return zvpipe::OkStatus;
    }
    zvpipe::PipeCtrlParam flush;
    if (c != -1) flush.camera_ids.insert(c);
    OpEnableAlgOp(c, false).IgnoreError();
    ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_FLUSH, &flush));
    FlushData(c).IgnoreError();
    // A result an operator finished before it was stopped may still be on its way: from the
    // clear until the wait is over, such results are dropped as they arrive.
    DropResultsOfFlush(c, true);
    ClearZvaiResultQue(c).IgnoreError();
    flush.wait = true;
    const zvpipe::Status waited = pipe_->Control(zvpipe::ZVPIPE_CTRL_FLUSH, &flush);
    DropResultsOfFlush(c, false);
    ZVPIPE_RETURN_IF_ERROR(waited);
    OpEnableAlgOp(c, true).IgnoreError();
    return EraseCameraId(c);
}

zvpipe::Status ZVAI::ZvaiCtrlSetExtractFrameParam(void* param) {
    if (!param) return zvpipe::RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME, "param");
    const auto* p = static_cast<const zvai_ctrl_extract_frame_tag*>(param);
    zvpipe::ExtractFrameConfig config;
    config.enable = p->enable != 0;
    config.in_cnt = p->in_cnt;
    config.out_cnt = p->out_cnt;
    const std::string key = p->op_type ? p->op_type : "";
    std::vector<int32_t> cameras;
    if (p->camera_id == -1)
        cameras.assign(input_camera_ids_.begin(), input_camera_ids_.end());
    else
        cameras.push_back(p->camera_id);
    for (int32_t cam : cameras) extract_frame_info_[cam].op_type_configs[key] = config;
    ZVAI_LOG(INFO) << "Config extract frame param success, "
                   << "camera_id:" << p->camera_id
                   << "op_type:" << (p->op_type ? p->op_type : "nullptr") << "enable:" << p->enable
                   << "in_cnt:" << p->in_cnt << "out_cnt:" << p->out_cnt;
    return zvpipe::OkStatus;
}

}  // namespace zvai
