/*
 * Maps external camera ids onto a fixed pool of inner slots numbered from 0, and keeps a set of
 * stream indices per camera. Init creates the slots, so it has to run before GetInnerCameraId can
 * place a camera. One mutex guards both maps, and RemoveCamera clears a camera from both.
 */
#include "plugins/ids/pipeline/ZvpipeUtil.h"

#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

Status ZvpipeUtil::Init(const GraphConfig& graph_config) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Keys are set only here; later calls change just the values, where -1 marks a free slot.
        for (int32_t slot = 0; slot < graph_config.max_camera_count; ++slot)
            inner_camera_slots_[slot] = -1;
    }
    ZVPIPE_LOG(INFO) << "Init zvpipe_util ok graph_name:" << graph_config.graph_name;
    return OkStatus;
}

int ZvpipeUtil::GetInnerCameraId(int32_t camera_id, int32_t* inner_camera_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Searching for an existing owner first keeps a repeated camera id from claiming a second
    // slot.
    for (const auto& slot : inner_camera_slots_) {
        if (slot.second != camera_id) continue;
        ZVPIPE_LOG(INFO) << "camera_id:" << camera_id << "inner_camera_id" << slot.first;
        *inner_camera_id = slot.first;
        return 0;
    }
    // Map order hands out the lowest free slot: with slots 0 to 2 held by 40, 41 and 50, removing
    // 41 gives the next new camera slot 1.
    for (auto& slot : inner_camera_slots_) {
        if (slot.second != -1) continue;
        slot.second = camera_id;
        ZVPIPE_LOG(INFO) << "add camera_id:" << camera_id << "inner_camera_id" << slot.first;
        *inner_camera_id = slot.first;
        return 0;
    }
    // With every slot taken, *inner_camera_id keeps the caller's value, which the next line reads
    // for the log.
    ZVPIPE_LOG(WARN) << "input camera_id num more than max_camera_count in graph!!! reutrn -1";
    ZVPIPE_LOG(INFO) << "default camera_id:" << camera_id << "inner_camera_id" << *inner_camera_id;
    return -1;
}

Status ZvpipeUtil::RemoveCamera(int32_t camera_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& slot : inner_camera_slots_)
        if (slot.second == camera_id) slot.second = -1;
    unoperated_stream_indices_.erase(camera_id);
    return OkStatus;
}

int ZvpipeUtil::SetUnoperatedSteamIndexSet(int32_t camera_id,
                                           const std::set<int32_t>& stream_indices) {
    std::lock_guard<std::mutex> lock(mutex_);
    unoperated_stream_indices_[camera_id] = stream_indices;
    if (IsLogLevelOff("PIPE", kLogInfo)) return 0;
    ZVPIPE_LOG(INFO) << "SetUnoperatedSteamIndexSet Info:";
    for (const auto& camera : unoperated_stream_indices_)
        for (int32_t index : camera.second)
            ZVPIPE_LOG(INFO) << "camera_id: " << camera.first << "  stream_index: " << index;
    return 0;
}

int ZvpipeUtil::GetUnoperatedSteamIndexSet(int32_t camera_id,
                                           std::set<int32_t>* stream_indices) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = unoperated_stream_indices_.find(camera_id);
    // -1 means nothing was stored for the camera; a stored empty set returns 0.
    if (it == unoperated_stream_indices_.end()) return -1;
    *stream_indices = it->second;
    return 0;
}

// Returns a copy, so callers can iterate it without the lock.
std::map<int32_t, int32_t> ZvpipeUtil::CameraSlots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inner_camera_slots_;
}

}  // namespace zvpipe
