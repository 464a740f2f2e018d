#include "plugins/ids/pipeline/ZvpipeUtil.h"

#include <string>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

void ZvpipeUtil::InitCameraSlots(int32_t max_camera_count) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int32_t slot = 0; slot < max_camera_count; ++slot) slots_.emplace(slot, -1);
}

void ZvpipeUtil::SetUnoperatedSteamIndexSet(int32_t camera_id, const std::set<int32_t>& indices) {
    std::lock_guard<std::mutex> lock(mutex_);
    unoperated_[camera_id] = indices;
    if (!IsLogLevelOff("PIPE", kLogInfo)) {
        std::string text;
        for (int32_t i : indices) text += " " + std::to_string(i);
        ZVPIPE_LOG(INFO) << "SetUnoperatedSteamIndexSet Info:"
                         << "camera_id:" << camera_id << text;
    }
}

int ZvpipeUtil::GetUnoperatedStreams(int32_t camera_id, std::set<int32_t>* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = unoperated_.find(camera_id);
    if (it == unoperated_.end()) return -1;
    *out = it->second;
    return 0;
}

std::map<int32_t, int32_t> ZvpipeUtil::CameraSlots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_;
}

}  // namespace zvpipe
