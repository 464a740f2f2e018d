// The control side of an instance: the control entry, the application of the business operator's
// option lists (serial and parallel), operator activation and the per-camera switches.
#include <cstring>

#include "plugins/ids/host/BusinessUtils.h"
#include "plugins/ids/host/HostUtils.h"
#include "plugins/ids/host/PipeInfo.h"
#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"

namespace zvai {

namespace {

constexpr int32_t kDetachCmd = 0x8014;
constexpr int32_t kCacheOutCmd = 34;
constexpr int32_t kNodeStop = 3, kNodeResume = 4, kNodeBypass = 10;
constexpr int32_t kOpFlush = 4;

struct CameraParam {
    int32_t camera_id;
    int32_t reserved[15];
};
struct BypassParam {
    bool enable;
    int32_t camera_id;
    int32_t reserved[14];
};
struct OpFlushRecord {
    uint32_t size;
    int32_t camera_id;
    int32_t kind;
    uint8_t reserved[116];
};
static_assert(sizeof(OpFlushRecord) == 128, "operator flush record is 128 bytes");
struct BusinessClearRecord {
    int32_t words[4];
    uint8_t reserved[48];
};

int32_t firstWord(const void* p) {
    int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// An operator is created only from its creation record: the business answers an activation
// without one when its filler failed, and the activation is refused.
zvpipe::Status RefuseWithoutRecord(const BusinessOpActive& a) {
    if ((a.cmd != 1 && a.cmd != 3) || a.op_param) return zvpipe::OkStatus;
    ZVAI_LOG(ERROR) << "op_name:" << a.op_name << " has no creation record, not created";
    return zvpipe::Status(zvpipe::kInvalidArgument,
                          zvpipe::StrCat("op_name:", a.op_name, " has no creation record"));
}

}  // namespace

zvpipe::Status ZVAI::Control(int32_t cmd, void* param) {
    if (IsInstanceCommand(cmd)) return ZvaiCtrlProcess(this, cmd, param);
    std::vector<BusinessOpOption> options;
    bool v2 = false;
    ZVPIPE_RETURN_IF_ERROR(business_op_->DistributeCtrlV2(cmd, param, options, v2));
    pre_destroy_camera_ids_.clear();
    std::vector<BusinessOpCtrl> ctrls;
    if (v2) {
        ZVPIPE_RETURN_IF_ERROR(ProcessOpOption(options));
        for (const BusinessOpOption& o : options)
            if (o.type == 2) ctrls.push_back(o.ctrl);
    } else {
        ZVPIPE_RETURN_IF_ERROR(business_op_->DistributeCtrl(cmd, param, ctrls));
        std::set<std::string> detach;
        int32_t camera = -1;
        for (const BusinessOpCtrl& c : ctrls) {
            if (c.cmd == kDetachCmd) {
                if (c.op_param)
                    camera = firstWord(c.op_param.get());
                else if (param)
                    camera = static_cast<const int32_t*>(param)[3];
                detach.insert(c.op_name);
                continue;
            }
            ZVPIPE_RETURN_IF_ERROR(ProcessOpCtrl({c.op_name, c.cmd, c.op_param.get()}));
        }
        if (!detach.empty()) ZVPIPE_RETURN_IF_ERROR(DetachOpAndCamera(detach, camera));
    }
    return business_op_->PostDistributeCtrl(ctrls, cmd, param);
}

zvpipe::Status ZVAI::ProcessOpOption(std::vector<BusinessOpOption>& options) {
    int32_t camera = -1;
    std::set<std::string> detach;
    std::vector<BusinessOpActive> created, destroyed;
    for (BusinessOpOption& o : options) {
        if (o.type == 1) {
            ZVPIPE_RETURN_IF_ERROR(ProcessOpActive(o.active));
            ZVPIPE_RETURN_IF_ERROR(FillOpActiveList(o.active, created, destroyed));
            continue;
        }
        if (o.type != 2) continue;
        BusinessOpCtrl& c = o.ctrl;
        if (c.cmd == kDetachCmd) {
            if (c.op_param) camera = firstWord(c.op_param.get());
            detach.insert(c.op_name);
            continue;
        }
        if (IsInstanceCommand(c.cmd)) {
            ZvaiCtrlProcess(this, c.cmd, c.op_param.get()).IgnoreError();
            continue;
        }
        if (c.cmd == kCacheOutCmd) {
            ZVPIPE_RETURN_IF_ERROR(CacheOut(c));
            continue;
        }
        const zvpipe::Status st = ProcessOpCtrl({c.op_name, c.cmd, c.op_param.get()});
        if (st.ok()) {
            c.op_ret = 0;
            c.op_ret_valid = true;
            continue;
        }
        if (c.op_is_cont_ctrl == 0) return st;
        if (c.op_is_cont_ctrl != 1 && c.op_is_cont_ctrl != 2)
            return zvpipe::Status(zvpipe::kInvalidArgument,
                                  "the value op_ctrl_op_is_cont_ctrl of ctrl is invalid");
        if (st.raw_error() != 0) {
            c.op_ret = st.raw_error();
            c.op_ret_valid = true;
        } else {
            c.op_ret_valid = false;
        }
        if (c.op_is_cont_ctrl == 2) break;
    }
    ZVPIPE_RETURN_IF_ERROR(ProcessPostDestroyList(destroyed));
    ZVPIPE_RETURN_IF_ERROR(ProcessPostCreateList(created));
    if (!detach.empty()) ZVPIPE_RETURN_IF_ERROR(DetachOpAndCamera(detach, camera));
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::CacheOut(const BusinessOpCtrl& c) {
    if (!pipe_->GetNodeHandle(c.op_name) || !c.op_param) return zvpipe::OkStatus;
    // op_param: {word, descriptor*}; the descriptor's second word is the camera, its fifth the
    // mode.
    const int32_t* desc = nullptr;
    std::memcpy(&desc, static_cast<const uint8_t*>(c.op_param.get()) + sizeof(void*), sizeof desc);
    if (!desc) return zvpipe::OkStatus;
    const int32_t camera = desc[1];
    CameraParam cam{camera, {}};
    if (static_cast<uint32_t>(desc[4]) <= 1) {
        SetOpEnableBypass(camera, true).IgnoreError();
        ZVAI_LOG(INFO) << "unenable ctrl op_name:" << c.op_name << "cmd:" << kNodeStop;
        zvpipe::NodeCtrlParam stop{c.op_name, kNodeStop, &cam};
        pipe_->Control(zvpipe::ZVPIPE_CTRL_NODE, &stop).IgnoreError();
    }
    ZVAI_LOG(INFO) << "sp_cache_out ctrl.op_name:" << c.op_name << "cmd:" << kCacheOutCmd;
    zvpipe::NodeCtrlParam out{c.op_name, kCacheOutCmd, c.op_param.get()};
    pipe_->Control(zvpipe::ZVPIPE_CTRL_OPERATOR, &out).IgnoreError();
    if (static_cast<uint32_t>(desc[4]) <= 1) {
        zvpipe::PipeCtrlParam wait;
        wait.camera_id = camera;
        ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait));
        ZVAI_LOG(INFO) << "enable ctrl op_name:" << c.op_name << "cmd:" << kNodeResume;
        zvpipe::NodeCtrlParam resume{c.op_name, kNodeResume, &cam};
        pipe_->Control(zvpipe::ZVPIPE_CTRL_NODE, &resume).IgnoreError();
        SetOpEnableBypass(camera, false).IgnoreError();
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::ParallelProcessOpOption(const std::vector<BusinessOpOption>& options) {
    std::vector<BusinessOpActive> actives;
    std::vector<BusinessOpCtrl> ctrls;
    for (const BusinessOpOption& o : options) {
        if (o.type == 1) actives.push_back(o.active);
        if (o.type == 2) ctrls.push_back(o.ctrl);
    }
    // The parallel tasks only log their failures: a refused activation fails the list first.
    for (const BusinessOpActive& a : actives) ZVPIPE_RETURN_IF_ERROR(RefuseWithoutRecord(a));
    std::vector<BusinessOpActive> created, destroyed;
    if (actives.size() <= 1) {
        for (BusinessOpActive& a : actives) {
            ZVPIPE_RETURN_IF_ERROR(ProcessOpActive(a));
            ZVPIPE_RETURN_IF_ERROR(FillOpActiveList(a, created, destroyed));
        }
    } else {
        auto failed = std::make_shared<std::atomic<int32_t>>(0);
        std::vector<ThreadPool::Task> tasks;
        for (BusinessOpActive& a : actives)
            tasks.push_back([this, &a, failed](std::string& name) {
                name = a.op_name;
                const zvpipe::Status st = ProcessOpActive(a);
                if (!st.ok()) {
                    ZVAI_LOG(ERROR) << st.ToString();
                    failed->store(-1);
                }
            });
        const int32_t r = ParallelTaskRun(tasks);
        if (r != 0)
            ZVAI_LOG(ERROR) << "Parraller Create Alg Op error: "
                            << "thread ret:" << r << " Create Alg Op ret: " << failed->load();
        ZVPIPE_RETURN_IF_ERROR(ProcessPostCreateList(actives));
        ZVAI_LOG(INFO) << "ParallelProcessOpOption done!";
    }
    std::set<std::string> detach;
    int32_t camera = -1;
    for (const BusinessOpCtrl& c : ctrls) {
        if (c.cmd == kDetachCmd) {
            if (c.op_param) camera = firstWord(c.op_param.get());
            detach.insert(c.op_name);
            continue;
        }
        ZVPIPE_RETURN_IF_ERROR(ProcessOpCtrl({c.op_name, c.cmd, c.op_param.get()}));
    }
    ZVPIPE_RETURN_IF_ERROR(ProcessPostDestroyList(destroyed));
    ZVPIPE_RETURN_IF_ERROR(ProcessPostCreateList(created));
    if (!detach.empty()) ZVPIPE_RETURN_IF_ERROR(DetachOpAndCamera(detach, camera));
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::RegisterCallbacks() {
    ZVPIPE_RETURN_IF_ERROR(pipe_->RegOpCbFunc(zvpipe::OpCallbackKind::POST_PROCESS,
                                              business_op_->GetPostProcessCallbacks()));
    ZVPIPE_RETURN_IF_ERROR(
        pipe_->RegOpCbFunc(zvpipe::OpCallbackKind::OP_API, business_op_->GetOpApiCallbacks()));
    return pipe_->RegOpCbFunc(zvpipe::OpCallbackKind::PRE_PROCESS,
                              business_op_->GetPreProcessCallbacks());
}

zvpipe::Status ZVAI::CreateBusinessOP(const BusinessOpCreate& create) {
    std::vector<BusinessOpOption> options;
    bool v2 = false;
    ZVPIPE_RETURN_IF_ERROR(business_op_->CreateV2(&create, options, v2));
    if (v2) {
        ZVPIPE_RETURN_IF_ERROR(RegisterCallbacks());
        return parallel_create_ == 1 ? ParallelProcessOpOption(options) : ProcessOpOption(options);
    }
    std::vector<BusinessOpActive> actives;
    ZVPIPE_RETURN_IF_ERROR(business_op_->Create(&create, actives));
    ZVPIPE_RETURN_IF_ERROR(RegisterCallbacks());
    if (parallel_create_ == 1 && actives.size() >= 2) {
        auto failed = std::make_shared<std::atomic<int32_t>>(0);
        std::vector<ThreadPool::Task> tasks;
        for (BusinessOpActive& a : actives)
            tasks.push_back([this, &a, failed](std::string& name) {
                name = a.op_name;
                const zvpipe::Status st = ProcessOpActive(a);
                if (!st.ok()) {
                    ZVAI_LOG(ERROR) << st.ToString();
                    failed->store(-1);
                }
            });
        const int32_t r = ParallelTaskRun(tasks);
        if (r != 0 || failed->load() != 0)
            ZVAI_LOG(ERROR) << "Parallel Create Alg Op error: "
                            << "thread ret: " << r << " Create Alg Op ret: " << failed->load();
    } else {
        for (BusinessOpActive& a : actives) ZVPIPE_RETURN_IF_ERROR(ProcessOpActive(a));
    }
    return ProcessPostCreateList(actives);
}

zvpipe::Status ZVAI::ProcessOpActive(BusinessOpActive& a) {
    ZVPIPE_RETURN_IF_ERROR(RefuseWithoutRecord(a));
    zvpipe::NodeCtrlParam op{a.op_name, 0, a.op_param.get()};
    zvpipe::PipeCtrlParam cameras;
    cameras.camera_ids = {a.camera_id};
    auto destroy = [&]() -> zvpipe::Status {
        PreOpActiveDestroy(a.camera_id).IgnoreError();
        ZVPIPE_RETURN_IF_ERROR(PreDestroy(a.op_name));
        ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_DESTROY_OPERATOR, &op));
        return ProcessPostDestroy(a);
    };
    switch (a.cmd) {
        case 1:
            ZVAI_LOG(INFO) << "active.op_name:" << a.op_name;
            ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_CREATE_OPERATOR, &op));
            ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_ATTACH_CAMERA, &cameras));
            return PostCreate(a);
        case 2:
            return destroy();
        case 3:
            ZVPIPE_RETURN_IF_ERROR(destroy());
            ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_CREATE_OPERATOR, &op));
            return PostCreate(a);
        case 4:
            ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_BYPASS_OPERATOR, &op));
            return pipe_->Control(zvpipe::ZVPIPE_CTRL_ATTACH_CAMERA, &cameras);
        default:
            ZVAI_LOG(ERROR) << "Invalid cmd:" << a.cmd;
            return zvpipe::Status(zvpipe::kInvalidArgument, zvpipe::StrCat("Invalid cmd:", a.cmd));
    }
}

zvpipe::Status ZVAI::FillOpActiveList(const BusinessOpActive& a,
                                      std::vector<BusinessOpActive>& created,
                                      std::vector<BusinessOpActive>& destroyed) {
    switch (a.cmd) {
        case 1:
            created.push_back(a);
            return zvpipe::OkStatus;
        case 2:
            destroyed.push_back(a);
            return zvpipe::OkStatus;
        case 3:
            created.push_back(a);
            destroyed.push_back(a);
            return zvpipe::OkStatus;
        case 4:
            return zvpipe::OkStatus;
        default:
            ZVAI_LOG(ERROR) << "Invalid cmd:" << a.cmd;
            return zvpipe::Status(zvpipe::kInvalidArgument, zvpipe::StrCat("Invalid cmd:", a.cmd));
    }
}

zvpipe::Status ZVAI::PostCreate(BusinessOpActive& a) {
    a.op_handle = pipe_->GetNodeHandle(a.op_name);
    if (!a.op_handle)
        ZVAI_LOG(WARN) << "op_name:" << a.op_name << "  op hndl is nullptr please focus on!";
    std::vector<BusinessOpOption> options;
    bool v2 = false;
    ZVPIPE_RETURN_IF_ERROR(business_op_->PostCreateV2(a, options, v2));
    if (v2) {
        ZVPIPE_RETURN_IF_ERROR(ProcessOpOption(options));
    } else {
        std::vector<BusinessOpCtrl> ctrls;
        ZVPIPE_RETURN_IF_ERROR(business_op_->PostCreate(a, ctrls));
        for (const BusinessOpCtrl& c : ctrls) {
            ZVAI_LOG(INFO) << "ctrl.op_name:" << c.op_name << "cmd:" << c.cmd;
            zvpipe::NodeCtrlParam p{c.op_name, c.cmd, c.op_param.get()};
            ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_OPERATOR, &p));
        }
    }
    if (a.op_handle) DebugCmdRegFunc(pipe_.get(), a.op_name).IgnoreError();
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::ProcessPostCreateList(const std::vector<BusinessOpActive>& actives) {
    if (actives.empty()) return zvpipe::OkStatus;
    std::vector<BusinessOpOption> options;
    ZVPIPE_RETURN_IF_ERROR(business_op_->PostCreateList(actives, options));
    return ProcessOpOption(options);
}

zvpipe::Status ZVAI::ProcessPostDestroy(const BusinessOpActive& a) {
    std::vector<BusinessOpOption> options;
    ZVPIPE_RETURN_IF_ERROR(business_op_->PostDestroy(a, options));
    return ProcessOpOption(options);
}

std::vector<std::string> ZVAI::CameraOpList(int32_t camera_id) {
    std::vector<std::string> names;
    if (camera_id == -1) {
        if (pipe_info_) pipe_info_->GetOpList(names);
        return names;
    }
    if (!business_utils_) return names;
    names = business_utils_->GetAllOpNameByCameraId(camera_id);
    const std::vector<std::string> all = business_utils_->GetAllOpNameByCameraId(-1);
    names.insert(names.end(), all.begin(), all.end());
    return names;
}

zvpipe::Status ZVAI::PreOpActiveDestroy(int32_t camera_id) {
    {
        std::lock_guard<std::mutex> lock(pre_destroy_mutex_);
        if (!pre_destroy_camera_ids_.insert(camera_id).second) return zvpipe::OkStatus;
    }
    const std::vector<std::string> ops = CameraOpList(camera_id);
    CameraParam cam{camera_id, {}};
    for (const std::string& name : ops) {
        if (!pipe_->GetNodeHandle(name)) continue;
        ZVAI_LOG(INFO) << "unenable ctrl op_name:" << name << "cmd:" << kNodeStop;
        zvpipe::NodeCtrlParam p{name, kNodeStop, &cam};
        pipe_->Control(zvpipe::ZVPIPE_CTRL_NODE, &p).IgnoreError();
    }
    zvpipe::PipeCtrlParam flush;
    if (camera_id != -1) flush.camera_ids.insert(camera_id);
    ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_FLUSH, &flush));
    for (const std::string& name : ops) {
        if (!pipe_->GetNodeHandle(name)) continue;
        ZVAI_LOG(INFO) << "flush ctrl op_name:" << name << "cmd:" << kOpFlush;
        OpFlushRecord rec{128, camera_id, 2, {}};
        zvpipe::NodeCtrlParam p{name, kOpFlush, &rec};
        pipe_->Control(zvpipe::ZVPIPE_CTRL_OPERATOR, &p).IgnoreError();
    }
    const bool cleared = camera_id != -1;
    if (cleared) {
        BusinessClearRecord clear{{0, 0, 0, camera_id}, {}};
        ZVPIPE_RETURN_IF_ERROR(business_op_->BusinessCtrl(5, &clear));
        // As in the flush command: results still on their way are dropped until the wait ends.
        DropResultsOfFlush(camera_id, true);
        ClearZvaiResultQue(camera_id).IgnoreError();
    }
    flush.wait = true;
    const zvpipe::Status waited = pipe_->Control(zvpipe::ZVPIPE_CTRL_FLUSH, &flush);
    if (cleared) DropResultsOfFlush(camera_id, false);
    ZVPIPE_RETURN_IF_ERROR(waited);
    for (const std::string& name : ops) {
        ZVAI_LOG(INFO) << "enable ctrl op_name:" << name << "cmd:" << kNodeResume;
        zvpipe::NodeCtrlParam p{name, kNodeResume, &cam};
        pipe_->Control(zvpipe::ZVPIPE_CTRL_NODE, &p).IgnoreError();
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::DetachOpAndCamera(const std::set<std::string>& op_names, int32_t camera_id) {
    ZVPIPE_RETURN_IF_ERROR(ConfigExtractFrameInfo(camera_id, 0));
    ZVPIPE_RETURN_IF_ERROR(EraseCameraId(camera_id));
    if (op_names.empty()) return ReleaseCameraSlot(camera_id);
    if (camera_id == -1)
        ZVAI_LOG(ERROR)
            << "DEATACH INVALID CAMERA ID ,please check if op_ctrl.op_param = correct camera_id?";
    PreOpActiveDestroy(camera_id).IgnoreError();
    zvpipe::PipeCtrlParam flush;
    flush.camera_ids.insert(camera_id);
    flush.wait = true;
    ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_FLUSH, &flush));
    std::vector<BusinessOpActive> destroyed;
    for (const std::string& name : op_names) {
        BusinessOpActive rec;
        if (pipe_->GetNodeHandle(name)) {
            rec.op_name = name;
            rec.camera_id = camera_id;
            rec.cmd = 2;
            ZVPIPE_RETURN_IF_ERROR(PreDestroy(name));
            zvpipe::NodeCtrlParam op{name, 0, nullptr};
            ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_DESTROY_OPERATOR, &op));
        }
        destroyed.push_back(rec);
        ZVPIPE_RETURN_IF_ERROR(ProcessPostDestroy(rec));
    }
    ZVPIPE_RETURN_IF_ERROR(ProcessPostDestroyList(destroyed));
    zvpipe::PipeCtrlParam cameras;
    cameras.camera_ids = {camera_id};
    ZVPIPE_RETURN_IF_ERROR(pipe_->Control(zvpipe::ZVPIPE_CTRL_DEATTACH_CAMERA, &cameras));
    return ReleaseCameraSlot(camera_id);
}

// A detached camera gives its pipeline slot back, so the next new camera can take it.
zvpipe::Status ZVAI::ReleaseCameraSlot(int32_t camera_id) {
    if (pipe_util_ == nullptr) return zvpipe::OkStatus;
    return pipe_util_->RemoveCamera(camera_id);
}

zvpipe::Status ZVAI::OpEnableAlgOp(int32_t camera_id, bool enable) {
    CameraParam cam{camera_id, {}};
    const int32_t cmd = enable ? kNodeResume : kNodeStop;
    for (const std::string& name : CameraOpList(camera_id)) {
        if (!pipe_->GetNodeHandle(name)) continue;
        ZVAI_LOG(INFO) << "ctrl.op_name:" << name << "cmd:" << cmd;
        zvpipe::NodeCtrlParam p{name, cmd, &cam};
        pipe_->Control(zvpipe::ZVPIPE_CTRL_NODE, &p).IgnoreError();
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::SetOpEnableBypass(int32_t camera_id, bool enable) {
    BypassParam bypass{enable, camera_id, {}};
    for (const std::string& name : CameraOpList(camera_id)) {
        ZVAI_LOG(INFO) << "set enable/unenable bypass ctrl op_name:" << name
                       << "cmd:" << kNodeBypass << " camera_id:" << camera_id;
        zvpipe::NodeCtrlParam p{name, kNodeBypass, &bypass};
        pipe_->Control(zvpipe::ZVPIPE_CTRL_NODE, &p).IgnoreError();
    }
    return zvpipe::OkStatus;
}

// The full flush discards the flushed cameras' queued packets first thing, so doing that ahead
// of the lock loses nothing it would keep; the other cameras keep theirs, and a data-only flush
// never reaches the pipeline. A put that is merely slow gets the lock without any of it.
void ZVAI::FlushAheadOfBlockedPut(const void* param) {
    const auto* p = static_cast<const zvai_ctrl_flush_tag*>(param);
    if (!p || p->mode != 0 || !pipe_ || !pipe_->PutWaitsForRoom()) return;
    zvpipe::PipeCtrlParam drain;
    if (p->camera_id != -1) drain.camera_ids.insert(p->camera_id);
    ZVAI_LOG(INFO) << "a put waits for room, flush camera_id:" << p->camera_id << "ahead";
    pipe_->Control(zvpipe::ZVPIPE_CTRL_FLUSH, &drain).IgnoreError();
}

zvpipe::Status ZVAI::FlushData(int32_t camera_id) {
    for (const std::string& name : CameraOpList(camera_id)) {
        if (!pipe_->GetNodeHandle(name)) continue;
        ZVAI_LOG(INFO) << "ctrl.op_name:" << name << "cmd:" << kOpFlush;
        OpFlushRecord rec{128, camera_id, 2, {}};
        zvpipe::NodeCtrlParam p{name, kOpFlush, &rec};
        pipe_->Control(zvpipe::ZVPIPE_CTRL_OPERATOR, &p).IgnoreError();
    }
    BusinessClearRecord clear{{0, 0, 0, camera_id}, {}};
    return business_op_->BusinessCtrl(5, &clear);
}

}  // namespace zvai

extern "C" int32_t ZVAI_Control(zvai_interface_tag* handle, int32_t cmd, void* param) {
    if (zvai::IsNoInstanceCommand(cmd)) return zvai::ZvaiCtrlProcessNoInstance(cmd, param);
    zvai::ZVAI* ai = zvai::InstanceOf(handle);
    if (!ai) {
        ZVAI_LOG(ERROR) << "aihndl is null pls check!!";
        return ZVAI_EFAIL;
    }
    zvai::ActiveCallGuard guard(ai);
    zvpipe::Status st;
    if (ai->disable_lock_) {
        st = ai->Control(cmd, param);
    } else {
        std::unique_lock<std::timed_mutex> lock(ai->input_mutex_, std::defer_lock);
        if (cmd == zvai::ZVAI_CTRL_SET_FLUSH) {
            // A put blocked on a full graph holds the input lock: while the flush waits for it,
            // the flushed cameras are drained ahead so that the put can finish.
            while (!lock.try_lock_for(std::chrono::milliseconds(100)))
                ai->FlushAheadOfBlockedPut(param);
            st = ai->Control(cmd, param);
        } else {
            lock.lock();
            st = ai->Control(cmd, param);
        }
    }
    if (st.ok()) return 0;
    ZVAI_LOG(WARN) << st.ToString();
    return zvai::StatusToResult(st);
}
