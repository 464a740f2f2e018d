// The input side of an instance: the business operator's check and distribution of each input,
// the host's operator mask, frame extraction and the packets given to the pipeline.
#include <cstring>

#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/pipeline/Timestamp.h"

namespace zvai {

namespace {

constexpr int kMaskTypes = 64;
constexpr int kMaskTypeLen = 128;

template <typename T>
std::vector<const T*> listOf(const std::vector<const void*>& many) {
    std::vector<const T*> out;
    out.reserve(many.size());
    for (const void* p : many) out.push_back(static_cast<const T*>(p));
    return out;
}

// The keep rule of frame extraction in 64 bits: M of every N inputs, the last of each period.
bool keepFrame(int32_t count, const zvpipe::ExtractFrameConfig& c) {
    const int64_t n = c.in_cnt, m = c.out_cnt;
    const int64_t k = count <= 0 ? 1 : count;
    return m > 0 && (k * m) / n > ((k - 1) * m) / n;
}

bool validConfig(const zvpipe::ExtractFrameConfig& c) {
    return c.in_cnt > 0 && c.out_cnt >= 0 && c.out_cnt < c.in_cnt;
}

}  // namespace

zvpipe::Status ZVAI::ProcessInputCheck(const HostInput& in) {
    std::vector<BusinessOpOption> options;
    bool handled = false;
    BusinessBase& b = *business_op_;
    switch (in.kind) {
        case InputKind::kData:
            ZVPIPE_RETURN_IF_ERROR(
                b.CheckInputV2(static_cast<const zvivs_input_tag*>(in.one), options, handled));
            break;
        case InputKind::kMultiData:
            ZVPIPE_RETURN_IF_ERROR(
                b.CheckInputV2(listOf<zvivs_input_tag>(in.many), options, handled));
            break;
        case InputKind::kImage:
            ZVPIPE_RETURN_IF_ERROR(
                b.CheckInputV2(static_cast<const zvvis_pic_v2_tag*>(in.one), options, handled));
            break;
        case InputKind::kMultiImage:
            ZVPIPE_RETURN_IF_ERROR(
                b.CheckInputV2(listOf<zvvis_pic_v2_tag>(in.many), options, handled));
            break;
    }
    pre_destroy_camera_ids_.clear();
    if (handled) return ProcessOpOption(options);
    std::vector<BusinessOpActive> actives;
    switch (in.kind) {
        case InputKind::kData:
            ZVPIPE_RETURN_IF_ERROR(
                b.CheckInput(static_cast<const zvivs_input_tag*>(in.one), actives));
            break;
        case InputKind::kMultiData:
            ZVPIPE_RETURN_IF_ERROR(b.CheckInput(listOf<zvivs_input_tag>(in.many), actives));
            break;
        case InputKind::kImage:
            ZVPIPE_RETURN_IF_ERROR(
                b.CheckInput(static_cast<const zvvis_pic_v2_tag*>(in.one), actives));
            break;
        case InputKind::kMultiImage:
            ZVPIPE_RETURN_IF_ERROR(b.CheckInput(listOf<zvvis_pic_v2_tag>(in.many), actives));
            break;
    }
    for (BusinessOpActive& a : actives) ZVPIPE_RETURN_IF_ERROR(ProcessOpActive(a));
    return ProcessPostCreateList(actives);
}

zvpipe::Status ZVAI::DistributeOne(BusinessOpInput& input, uint64_t batch_id, uint32_t batch_num,
                                   uint32_t batch_index) {
    if (!input.io) return zvpipe::Status(zvpipe::kInternal, "operator input without payload");
    ZVPIPE_RETURN_IF_ERROR(MaskAlgFuncCallBack(input));
    ZVPIPE_RETURN_IF_ERROR(ExtractFrameProcess(input));
    const int32_t camera = input.io->camera_id;
    const uint32_t frame = static_cast<uint32_t>(input.io->frame_id);
    input_camera_ids_.insert(camera);
    std::vector<zvpipe::Packet> packets;
    packets.push_back(zvpipe::Adopt(input.io.release())
                          .SetFrameId(frame)
                          .SetCameraId(camera)
                          .SetPriority(static_cast<int32_t>(input.priority))
                          .SetTimestamp(zvpipe::Timestamp::NextUnique())
                          .SetBatchId(batch_id ? batch_id : zvpipe::NextBatchId())
                          .SetBatchNum(batch_num)
                          .SetBatchIndex(batch_index));
    // A batch of a group is announced with its numbers; an input of its own is not.
    if (batch_id)
        ZVAI_LOG(INFO) << "camera:" << camera << "frame:" << frame
                       << "set batch id:" << static_cast<int64_t>(batch_id) << "num:" << batch_num
                       << "index:" << batch_index;
    return pipe_->PutData(input.stream_names, std::move(packets));
}

zvpipe::Status ZVAI::DistributeInput(const HostInput& in) {
    BusinessBase& b = *business_op_;
    if (in.kind == InputKind::kData || in.kind == InputKind::kImage) {
        BusinessOpInput input;
        if (in.kind == InputKind::kData)
            ZVPIPE_RETURN_IF_ERROR(
                b.DistributeInput(static_cast<const zvivs_input_tag*>(in.one), input));
        else
            ZVPIPE_RETURN_IF_ERROR(
                b.DistributeInput(static_cast<const zvvis_pic_v2_tag*>(in.one), input));
        return DistributeOne(input, 0, 1, 0);
    }
    std::vector<BusinessOpInput> inputs;
    if (in.kind == InputKind::kMultiData)
        ZVPIPE_RETURN_IF_ERROR(b.DistributeInput(listOf<zvivs_input_tag>(in.many), inputs));
    else
        ZVPIPE_RETURN_IF_ERROR(b.DistributeInput(listOf<zvvis_pic_v2_tag>(in.many), inputs));
    struct Group {
        uint32_t count = 0;
        uint64_t id = 0;
        uint32_t index = 0;
    };
    std::map<int32_t, Group> groups;
    for (const BusinessOpInput& r : inputs) {
        if (r.batch_group == 0) continue;
        auto it = groups.find(r.batch_group);
        if (it == groups.end())
            it = groups.emplace(r.batch_group, Group{0, zvpipe::NextBatchId(), 0}).first;
        ++it->second.count;
    }
    for (BusinessOpInput& r : inputs) {
        auto it = r.batch_group ? groups.find(r.batch_group) : groups.end();
        if (it == groups.end()) {
            ZVPIPE_RETURN_IF_ERROR(DistributeOne(r, 0, 1, 0));
            continue;
        }
        Group& g = it->second;
        ZVPIPE_RETURN_IF_ERROR(DistributeOne(r, g.id, g.count, g.index++));
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::CreateMaskInfoMem() {
    ZVIVS_SDK_Utils_MemHndl mem = mem_hndl_;
    if (!mem) return zvpipe::Status(zvpipe::kInternal, "the instance has no memory handle");
    auto* info = static_cast<zvai_mask_alg_info_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(mem, sizeof(zvai_mask_alg_info_t)));
    if (!info) return zvpipe::Status(zvpipe::kInternal, "mask info alloc failed");
    auto pool = mem_pool_;  // the record goes back to the pool, which outlives it
    std::shared_ptr<zvai_mask_alg_info_t> owner(info, [pool](zvai_mask_alg_info_t* p) {
        if (p->op_types) {
            for (int i = 0; i < kMaskTypes; ++i)
                if (p->op_types[i]) ZVIVS_SDK_Utils_Mem_FreeCpu(pool.get(), p->op_types[i]);
            ZVIVS_SDK_Utils_Mem_FreeCpu(pool.get(), p->op_types);
        }
        ZVIVS_SDK_Utils_Mem_FreeCpu(pool.get(), p);
    });
    info->op_types =
        static_cast<char**>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, sizeof(char*) * kMaskTypes));
    if (!info->op_types) return zvpipe::Status(zvpipe::kInternal, "mask info alloc failed");
    for (int i = 0; i < kMaskTypes; ++i) {
        info->op_types[i] = static_cast<char*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, kMaskTypeLen));
        if (!info->op_types[i]) return zvpipe::Status(zvpipe::kInternal, "mask info alloc failed");
    }
    mask_alg_info_ = std::move(owner);
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::MaskAlgFuncCallBack(BusinessOpInput& input) {
    if (!mask_alg_func_) return zvpipe::OkStatus;
    if (!mask_alg_info_) ZVPIPE_RETURN_IF_ERROR(CreateMaskInfoMem());
    zvpipe::OperatorIO& io = *input.io;
    if (io.inputs.empty()) {
        ZVAI_LOG(WARN) << "there is no frame in metabuf pls check";
        return zvpipe::OkStatus;
    }
    if (mask_pairs_.size() < io.inputs.size()) mask_pairs_.resize(io.inputs.size());
    void* frame = nullptr;
    for (size_t i = 0; i < io.inputs.size(); ++i) {
        const std::string& name = io.inputs[i].name;
        mask_pairs_[i] = {name.c_str(), io.inputs[i].data.get()};
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            return zvpipe::Status(zvpipe::kInternal, " there are no inputs info \n");
        if (name.compare(dot + 1, std::string::npos, "frame") == 0) frame = io.inputs[i].data.get();
    }
    zvai_mask_alg_info_t& m = *mask_alg_info_;
    m.frame = frame;
    m.op_type_num = kMaskTypes;
    m.input_num = static_cast<int32_t>(io.inputs.size());
    m.inputs = mask_pairs_.data();
    mask_alg_func_(mask_alg_user_, &m);
    // At most the 64 buffers there are, each read up to its last byte.
    const int32_t n = std::min(m.op_type_num, kMaskTypes);
    for (int32_t i = 0; i < n; ++i)
        io.bypass_op_types.insert(
            std::string(m.op_types[i], strnlen(m.op_types[i], kMaskTypeLen - 1)));
    m.frame = nullptr;
    m.op_type_num = 0;
    m.input_num = 0;
    m.inputs = nullptr;
    for (int i = 0; i < kMaskTypes; ++i) std::memset(m.op_types[i], 0, kMaskTypeLen);
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::ExtractFrameProcess(BusinessOpInput& input) {
    if (extract_frame_info_.empty()) return zvpipe::OkStatus;
    zvpipe::OperatorIO& io = *input.io;
    const int32_t cam = io.camera_id;
    auto it = extract_frame_info_.find(cam);
    if (it == extract_frame_info_.end()) {
        auto def = extract_frame_info_.find(-1);
        if (def == extract_frame_info_.end()) return zvpipe::OkStatus;
        it = extract_frame_info_.emplace(cam, def->second).first;
    }
    ExtractFrameCameraInfo& info = it->second;
    // Restarting at a period boundary would change the phase; the count saturates instead and
    // the rule is computed in 64 bits.
    if (info.frame_count < INT32_MAX) ++info.frame_count;
    const auto& configs = info.op_type_configs;
    if (configs.size() == 1 && configs.begin()->first.empty()) {
        const zvpipe::ExtractFrameConfig& c = configs.begin()->second;
        if (c.enable && validConfig(c) && !keepFrame(info.frame_count, c)) {
            io.bypass_op_types.insert(all_op_types_.begin(), all_op_types_.end());
            ZVAI_LOG(INFO) << "bypass frame, CID:" << cam << "FID:" << io.frame_id << "all op_type";
        }
        return zvpipe::OkStatus;
    }
    for (const auto& entry : configs) {
        if (entry.first.empty() || !entry.second.enable || !validConfig(entry.second)) continue;
        if (keepFrame(info.frame_count, entry.second)) continue;
        io.bypass_op_types.insert(entry.first);
        ZVAI_LOG(INFO) << "bypass frame, CID:" << cam << "FID:" << io.frame_id
                       << "op_type:" << entry.first;
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::ConfigExtractFrameInfo(int32_t camera_id, int32_t conf_action) {
    std::vector<int32_t> cameras;
    if (camera_id == -1) {
        cameras.assign(input_camera_ids_.begin(), input_camera_ids_.end());
    } else if (input_camera_ids_.count(camera_id)) {
        cameras.push_back(camera_id);
    } else {
        ZVAI_LOG(INFO) << "config extract frame camer_id: " << camera_id << " not exist!";
        return zvpipe::OkStatus;
    }
    for (int32_t cam : cameras) {
        auto it = extract_frame_info_.find(cam);
        if (it == extract_frame_info_.end()) {
            ZVAI_LOG(INFO) << "camera_id:" << cam << " has no extract frame info";
            continue;
        }
        if (conf_action == 0) {
            ZVAI_LOG(INFO) << "Del extract frame info success, conf_action:" << 0
                           << "camera_id:" << cam;
            extract_frame_info_.erase(it);
        } else if (conf_action == 1) {
            ZVAI_LOG(INFO) << "Clear extract frame info cache success, conf_action:" << 1
                           << "camera_id:" << cam;
            it->second.frame_count = 0;
        } else {
            ZVAI_LOG(WARN) << "Unsupported extract frame conf_action: " << conf_action
                           << "camera_id:" << cam;
        }
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::ProcessPostDestroyList(const std::vector<BusinessOpActive>& actives) {
    if (actives.empty()) return zvpipe::OkStatus;
    std::vector<BusinessOpOption> options;
    ZVPIPE_RETURN_IF_ERROR(business_op_->PostDestroyList(actives, options));
    return ProcessOpOption(options);
}

int32_t ZVAI::PutInput(const HostInput& in) {
    if (exec_mode_ == 1) {
        ZVAI_LOG(ERROR)
            << "execution mode is sync_mode, can not uses async interface, only use sync interface";
        return zvpipe::kFailedPrecondition;
    }
    std::unique_lock<std::timed_mutex> lock(input_mutex_, std::defer_lock);
    if (!disable_lock_) lock.lock();
    zvpipe::Status st = ProcessInputCheck(in);
    if (st.ok()) st = DistributeInput(in);
    if (!st.ok()) {
        ZVAI_LOG(ERROR) << st.ToString();
        return StatusToResult(st);
    }
    return 0;
}

int32_t ZVAI::ProcessData(uint32_t* count, const void** data, void** results) {
    {
        std::lock_guard<std::mutex> lock(policy_mutex_);
        process_data_used_ = true;
    }
    HostInput in{InputKind::kMultiData, nullptr, {}};
    if (*count) in.many.assign(data, data + *count);
    {
        std::lock_guard<std::timed_mutex> lock(input_mutex_);
        zvpipe::Status st = ProcessInputCheck(in);
        if (st.ok()) st = DistributeInput(in);
        if (!st.ok()) {
            ZVAI_LOG(ERROR) << st.ToString();
            return StatusToResult(st);
        }
    }
    uint32_t got = 0;
    while (got < *count) {
        ZVAI_LOG(INFO) << "wait for result! now get result num :[" << got
                       << "] remain result num :[" << *count - got << "]";
        // Every result wakes this wait once, and so does the error of a failed run, after which
        // no result comes.
        if (exec_mode_ == 0 && ZVIVS_SDK_Osa_SemPend(policy_sem_, static_cast<uint32_t>(-1)) != 0) {
            ZVAI_LOG(ERROR) << "ProcessData SemPend failed!";
            return ZVAI_EFAIL;
        }
        uint32_t one = 1;
        int32_t all = 0;
        if (GetResult("custom_result", 2, &one, results + got, &all) == 0) {
            got += one;
        } else if (exec_mode_ == 1 || pipe_failed_.load()) {
            // Synchronous graphs have produced everything by now, and a failed run gives nothing
            // more: no more results will come.
            ZVAI_LOG(ERROR) << "ProcessData got " << got << " results of " << *count;
            *count = got;
            return ZVAI_EFAIL;
        }
    }
    return 0;
}

namespace {

ZVAI* admit(zvai_interface_tag* handle) {
    ZVAI* ai = InstanceOf(handle);
    if (!ai) ZVAI_LOG(ERROR) << "aihndl is null pls check!!";
    return ai;
}

int32_t runInput(zvai_interface_tag* handle, const HostInput& in) {
    ZVAI* ai = admit(handle);
    if (!ai) return ZVAI_EFAIL;
    ActiveCallGuard guard(ai);
    if (!ai->Admitting()) {
        ZVAI_LOG(ERROR) << "the instance is being destroyed";
        return zvpipe::kUnavailable;
    }
    return ai->PutInput(in);
}

}  // namespace

int32_t PutImage(zvai_interface_tag* handle, const zvvis_pic_v2_tag* picture) {
    return runInput(handle, HostInput{InputKind::kImage, picture, {}});
}

int32_t PutMultiImage(zvai_interface_tag* handle, uint32_t count,
                      const zvvis_pic_v2_tag** pictures) {
    HostInput in{InputKind::kMultiImage, nullptr, {}};
    if (count && !pictures) return ZVAI_EFAIL;
    for (uint32_t i = 0; i < count; ++i) in.many.push_back(pictures[i]);
    return runInput(handle, in);
}

int32_t PutData(zvai_interface_tag* handle, const void* data) {
    return runInput(handle, HostInput{InputKind::kData, data, {}});
}

int32_t PutMultiData(zvai_interface_tag* handle, uint32_t count, const void** data) {
    HostInput in{InputKind::kMultiData, nullptr, {}};
    if (count && !data) return ZVAI_EFAIL;
    in.many.assign(data, data + count);
    return runInput(handle, in);
}

int32_t ProcessData(zvai_interface_tag* handle, uint32_t* count, const void** data,
                    void** results) {
    ZVAI* ai = admit(handle);
    if (!ai || !count || (*count && (!data || !results))) return ZVAI_EFAIL;
    ActiveCallGuard guard(ai);
    if (!ai->Admitting()) return zvpipe::kUnavailable;
    return ai->ProcessData(count, data, results);
}

int32_t Debug(zvai_interface_tag* handle, int32_t argc, char** argv) {
    ZVAI* ai = admit(handle);
    if (!ai) return ZVAI_EFAIL;
    const zvpipe::Status st = ai->Debug(argc, argv);
    if (st.ok()) return 0;
    ZVAI_LOG(ERROR) << st.ToString();
    return StatusToResult(st);
}

}  // namespace zvai
