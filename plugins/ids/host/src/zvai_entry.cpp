// The host's outer shell: library start and stop, instance creation with its set-up (expansion
// file, pipeline, version checks, business operator, pipe information) and the teardown.
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/host/BusinessUtils.h"
#include "plugins/ids/host/PipeInfo.h"
#include "plugins/ids/host/SolutionOperatorMap.h"
#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/pipeline/JsonNumber.h"

namespace zvai {

namespace {

std::string textOr(const char* s) {
    return s ? std::string(s) : std::string();
}

}  // namespace

zvpipe::Status ZVAI::Initialize(const zvai_create_t* create) {
    if (!create || !create->pipeline_file)
        return zvpipe::Status(zvpipe::kInvalidArgument, "pipeline_file must be non-null!");
    ZVPIPE_RETURN_IF_ERROR(InitMemPool());
    ZVPIPE_RETURN_IF_ERROR(InitializePipe(create));
    ZVAI_LOG(INFO) << "Initialize pipe ok!";
    zvpipe::PipeCtrlParam query;
    ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_GET_CONFIG, &query));
    const zvpipe::GraphConfig* running = query.first.config;
    if (!running)
        return zvpipe::Status(zvpipe::kInternal, "the pipeline has no graph configuration");
    graph_config_ = running;
    ZVPIPE_RETURN_IF_ERROR(CheckVersionCompatibility());
    ZVPIPE_RETURN_IF_ERROR(InitializeBusinessOp(*graph_config_));
    ZVAI_LOG(INFO) << "Initialize BusinessOp ok!";
    ZVPIPE_RETURN_IF_ERROR(DebugInit());
    parallel_create_ = create->parallel_create == 1 ? 1 : (graph_config_->parallel_create ? 1 : 0);
    ZVAI_LOG(INFO) << "parallel_create_:" << parallel_create_;
    disable_lock_ = create->disable_lock == 1 ? 1 : 0;
    ZVAI_LOG(INFO) << "disable_lock_:" << disable_lock_;
    nnruntime_ = graph_config_->nnruntime;
    // A graph without depth or cameras cannot serve: the only pipe information failure that ends
    // the set-up.
    ZVPIPE_RETURN_IF_ERROR(InitPipeInfo());
    business_utils_ = std::make_shared<BusinessUtils>();
    business_utils_->Init(pipe_info_);
    BusinessOpCreate record;
    record.pipe_info = pipe_info_;
    record.create = create;
    record.debug_register = RegisterDebugCommand();
    record.op_map = op_map_;
    ZVPIPE_RETURN_IF_ERROR(CreateBusinessOP(record));
    ZVAI_LOG(INFO) << "Create BusinessOp ok!";
    ZVPIPE_RETURN_IF_ERROR(InitProcessPolicySem());
    if (exec_mode_ == 0) ZVPIPE_RETURN_IF_ERROR(CreateProcessDoneThread());
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::InitializePipe(const zvai_create_t* create) {
    pipe_ = std::make_shared<zvpipe::ZvPipe>();
    zvpipe::ZvPipe::InitParam param;
    param.proto_file = create->pipeline_file;
    param.graph_name = textOr(create->pipeline_name);
    auto solutions = GetSolutionOperatorMap();
    if (!param.graph_name.empty()) {
        param.func_table = solutions[param.graph_name];
    } else if (!solutions.empty()) {
        param.func_table = solutions.begin()->second;
    }
    op_map_ = param.func_table;
    auto weak = std::make_shared<std::weak_ptr<ZVAI>>(weak_from_this());
    param.output_callback = &ZVAI::ResultCallback;
    param.output_user_data = weak;
    param.error_callback = &ZVAI::PipeErrorCallback;
    param.error_user_data = weak;
    param.api_version = zvpipe::ZVPIPE_VERSION;
    if (create->model_dir) {
        model_dir_ = create->model_dir;
        if (ProcExpandJson(model_dir_ + "/model/expand.json") == 0)
            for (const ExpandNodeInfo& e : expand_list_)
                param.custom_param.instance_count[e.op_type] = e.instance_cnt;
    }
    param.custom_param.max_camera_count =
        create->max_camera_count < 0 ? 0 : create->max_camera_count;
    param.custom_param.async_depth = create->async_depth < 0 ? 0 : create->async_depth;
    graph_copy_ = std::make_shared<zvpipe::GraphConfig>();
    ZVPIPE_RETURN_IF_ERROR(
        zvpipe::GetGraphConfig(param.proto_file, param.graph_name, graph_copy_.get()));
    ZVPIPE_RETURN_IF_ERROR(pipe_->Initialize(&param));
    if (graph_copy_->exec_mode == "no_thread") exec_mode_ = 1;
    all_op_types_.clear();
    extract_frame_info_.clear();
    for (const zvpipe::GraphConfig_Node& node : graph_copy_->node) {
        if (!node.operator_options ||
            node.operator_options->op_category == "integration_op_result_pelk")
            continue;
        all_op_types_.insert(node.operator_options->type);
    }
    for (const std::string& t : all_op_types_)
        ZVAI_LOG(INFO) << "all op_type exclude result op:" << t;
    if (graph_copy_->extract_frame)
        extract_frame_info_[-1].op_type_configs.emplace("", *graph_copy_->extract_frame);
    for (const zvpipe::GraphConfig_Node& node : graph_copy_->node) {
        if (!node.operator_options || !node.operator_options->extract_frame) continue;
        extract_frame_info_[-1].op_type_configs.emplace(node.operator_options->type,
                                                        *node.operator_options->extract_frame);
    }
    return zvpipe::OkStatus;
}

int32_t ZVAI::ProcExpandJson(const std::string& path) {
    std::ifstream in(path);
    if (!in.is_open()) {
        ZVAI_LOG(WARN) << "file" << path << " not exist or open failed !";
        return ZVAI_EFAIL;
    }
    ZVAI_LOG(INFO) << "open " << path << "ok!";
    // A malformed file or a value of the wrong kind is refused like a missing key.
    nlohmann::json doc;
    try {
        in >> doc;
    } catch (const nlohmann::json::exception& e) {
        ZVAI_LOG(ERROR) << "expand_json parse error: " << e.what();
        return ZVAI_EFAIL;
    }
    if (!doc.is_object() || !doc.contains("expand")) {
        ZVAI_LOG(ERROR) << "lack of keyWord: expand in Json";
        return ZVAI_EFAIL;
    }
    const nlohmann::json& expand = doc["expand"];
    if (!expand.is_array()) {
        ZVAI_LOG(ERROR) << "expand_json type error: expand is not an array";
        return ZVAI_EFAIL;
    }
    expand_list_.clear();
    auto intOf = [](const nlohmann::json& v, int32_t* out) {
        if (!v.is_number_integer()) return false;
        try {
            *out = zvpipe::JsonNumber<int32_t>(v);
        } catch (const nlohmann::json::exception&) {
            return false;
        }
        return true;
    };
    for (const nlohmann::json& el : expand) {
        ExpandNodeInfo node;
        if (!el.is_object() || !el.contains("op_type")) {
            ZVAI_LOG(ERROR) << "lack of keyWord: op_type in Json";
            return ZVAI_EFAIL;
        }
        if (!el.contains("instance_cnt")) {
            ZVAI_LOG(ERROR) << "lack of keyWord: instance_cnt in Json";
            return ZVAI_EFAIL;
        }
        if (!el.contains("model_map")) {
            ZVAI_LOG(ERROR) << "lack of keyWord: model_map in Json";
            return ZVAI_EFAIL;
        }
        if (!el["op_type"].is_string() || !intOf(el["instance_cnt"], &node.instance_cnt) ||
            !el["model_map"].is_array()) {
            ZVAI_LOG(ERROR) << "expand_json type error in op_type, instance_cnt or model_map";
            return ZVAI_EFAIL;
        }
        node.op_type = el["op_type"].get<std::string>();
        for (const nlohmann::json& m : el["model_map"]) {
            ExpandModelEntry entry;
            if (!m.is_object()) {
                ZVAI_LOG(ERROR) << "expand_json type error: model_map entry is not an object";
                return ZVAI_EFAIL;
            }
            if (!m.contains("key")) {
                ZVAI_LOG(WARN) << "lack of keyWord: key in Json, set to 0 for default value";
            } else if (!intOf(m["key"], &entry.key)) {
                ZVAI_LOG(ERROR) << "expand_json type error: key";
                return ZVAI_EFAIL;
            }
            if (!m.contains("value")) {
                ZVAI_LOG(ERROR) << "lack of keyWord: value in Json";
                return ZVAI_EFAIL;
            }
            if (!m["value"].is_string()) {
                ZVAI_LOG(ERROR) << "expand_json type error: value";
                return ZVAI_EFAIL;
            }
            entry.value = m["value"].get<std::string>();
            if (!m.contains("device_id")) {
                ZVAI_LOG(WARN) << "lack of keyWord: device_id in Json, set to 0 for default value";
            } else if (!intOf(m["device_id"], &entry.device_id)) {
                ZVAI_LOG(ERROR) << "expand_json type error: device_id";
                return ZVAI_EFAIL;
            }
            node.model_map.push_back(entry);
        }
        expand_list_.push_back(std::move(node));
    }
    ZVAI_LOG(INFO) << "parse expand_json success";
    return 0;
}

zvpipe::Status ZVAI::InitializeBusinessOp(const zvpipe::GraphConfig& graph) {
    auto created = CreateBusinessOpByName(graph.business_op_name);
    if (!created.ok()) {
        ZVAI_LOG(ERROR) << " with name:" << graph.business_op_name
                        << "failed by:" << created.status().ToString();
        return created.status();
    }
    business_op_ = std::move(created).value();
    business_op_->BusinessBase::SetContext(handle_);
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::InitPipeInfo() {
    std::map<std::string, std::string> model_dirs;
    ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_GET_CONF_FILES, &model_dirs));
    ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_GET_UTIL, &pipe_util_));
    pipe_info_ = std::make_shared<PipeInfo>();
    PipeInfoInitParam init;
    init.graph = graph_config_;
    init.ori_graph = graph_copy_.get();
    init.model_dirs = &model_dirs;
    init.util = pipe_util_;
    init.pipe = pipe_.get();
    if (pipe_info_->Initialize(init) != 0) return zvpipe::OkStatus;
    if (!model_dir_.empty()) pipe_info_->ResetPipeInfo({1, model_dir_.c_str()});
    if (!expand_list_.empty()) pipe_info_->ResetPipeInfo({2, &expand_list_});
    GraphInfo info;
    if (pipe_info_->GetGraphInfo(&info) != 0)
        return zvpipe::Status(zvpipe::kInvalidArgument,
                              zvpipe::StrCat("graph ", info.graph_name,
                                             ": async_depth and max_camera_count must be above 0"));
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::DeInitialize() {
    StopAdmissions();
    auto waitActive = [this] {
        int64_t waited = 0;
        while (active_calls_.load() != 0) {
            if (waited >= active_wait_ms_) return false;
            ZVAI_LOG(WARN) << "Wait for other API run end! running api cnt: "
                           << active_calls_.load();
            ZVIVS_SDK_Osa_Msleep(5);
            waited += 5;
        }
        return true;
    };
    // Entries blocked in the pipeline on a full graph leave once the flush below drains it.
    waitActive();
    ZVAI_LOG(INFO) << "zvai DeInitialize!";
    PrintResultInfo(0, nullptr).IgnoreError();
    {
        std::lock_guard<std::mutex> lock(result_mutex_);
        accepting_ = false;
    }
    ClearZvaiResultQue(-1).IgnoreError();
    if (pipe_) OpEnableAlgOp(-1, false).IgnoreError();
    if (pipe_) {
        zvpipe::PipeCtrlParam flush;
        flush.wait = true;
        // A failed run holds its packets until the pipeline's DeInitialize ends it: its flush
        // gives up at once, and the teardown goes on to end it.
        const zvpipe::Status flushed = pipe_->Control(zvpipe::ZVPIPE_CTRL_FLUSH, &flush);
        if (!flushed.ok() && !pipe_failed_.load()) return flushed;
    }
    PrintResultInfo(0, nullptr).IgnoreError();
    if (!waitActive())
        return zvpipe::Status(zvpipe::kDeadlineExceeded,
                              zvpipe::StrCat("entries still running: ", active_calls_.load()));
    StopAsyncProcessTaskFunc();
    if (pipe_ && business_op_ && !business_destroyed_) FlushData(-1).IgnoreError();
    if (pipe_) {
        ZVPIPE_RETURN_IF_ERROR(pipe_->DeInitialize());
        pipe_.reset();
    }
    if (business_op_ && !business_destroyed_) {
        ZVPIPE_RETURN_IF_ERROR(business_op_->Destroy());
        business_destroyed_ = true;
    }
    ZVPIPE_RETURN_IF_ERROR(DeInitProcessPolicySem());
    if (exec_mode_ == 0) ZVPIPE_RETURN_IF_ERROR(DestroyProcessDoneThread());
    ZVAI_LOG(INFO) << " destroy business handle ";
    return zvpipe::OkStatus;
}

}  // namespace zvai

using zvai::StatusToResult;

extern "C" int32_t ZVAI_Init() {
    ZVAI_LOG(INFO) << "zvai Compiled @" << __DATE__ << " " << __TIME__;
    const int32_t r = ZVIVS_SDK_Init();
    if (r != 0) {
        ZVAI_LOG(ERROR) << "ERROR ret:" << r;
        return r;
    }
    return 0;
}

extern "C" int32_t ZVAI_Create(zvai_interface_tag** out, const zvai_create_t* create) {
    if (!out) {
        ZVAI_LOG(ERROR) << "handle is null pls check!!";
        return ZVAI_EFAIL;
    }
    auto* table = new zvai_interface_tag{};
    table->ProcessImage = &zvai::ProcessImage;
    table->PutImage = &zvai::PutImage;
    table->PutMultiImage = &zvai::PutMultiImage;
    table->PutData = &zvai::PutData;
    table->GetZvaiResult = &zvai::GetZvaiResult;
    table->ReleaseZvaiResult = &zvai::ReleaseResult;
    table->RegResultCallBack = &zvai::RegResultCallBack;
    table->RegReleaseFrameCallBack = &zvai::RegReleaseFrameCallBack;
    table->Debug = &zvai::Debug;
    table->GetDetectResult = &zvai::GetDetectResult;
    table->ReleaseDetectResult = &zvai::ReleaseResult;
    table->RegisterLogWriteCb = &zvai::RegisterLogWriteCb;
    table->RegisterExceptionCb = &zvai::RegisterExceptionCb;
    table->GetCustomResult = &zvai::GetCustomResult;
    table->ReleaseCustomResult = &zvai::ReleaseResult;
    table->PutMultiData = &zvai::PutMultiData;
    table->ProcessData = &zvai::ProcessData;
    table->RegMaskAlgFuncCallBack = &zvai::RegMaskAlgFuncCallBack;
    table->AsyncProcessTaskFunc = &zvai::AsyncProcessTaskFunc;
    auto instance = std::make_shared<zvai::ZVAI>();
    instance->handle_ = table;
    table->holder = new std::shared_ptr<zvai::ZVAI>(instance);
    instance.reset();
    const zvpipe::Status st = (*table->holder)->Initialize(create);
    if (!st.ok()) {
        // The partly built instance goes with its last owner; no teardown step runs.
        delete table->holder;
        delete table;
        ZVAI_LOG(ERROR) << st.ToString();
        return StatusToResult(st);
    }
    *out = table;
    return 0;
}

extern "C" int32_t ZVAI_Destroy(zvai_interface_tag* handle) {
    zvai::ZVAI* ai = zvai::InstanceOf(handle);
    if (!ai) {
        ZVAI_LOG(ERROR) << "aihndl is null pls check!!";
        return ZVAI_EFAIL;
    }
    ZVAI_LOG(INFO) << " destroy pipe: " << ai->pipe_name_;
    const zvpipe::Status st = ai->DeInitialize();
    if (!st.ok()) {
        ZVAI_LOG(ERROR) << st.ToString();
        return StatusToResult(st);
    }
    delete handle->holder;
    handle->holder = nullptr;
    zvai::UnregisterExceptionCb(handle);
    delete handle;
    return 0;
}
