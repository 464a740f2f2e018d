// The pipeline's camera utility: inner camera slots and, per camera, the graph input streams its
// packets do not enter. Shared with every node; guarded by its own mutex.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

struct GraphConfig;

class ZvpipeUtil {
public:
    // Slots 0 .. max_camera_count - 1 exist and are free afterwards; slots above stay as they are.
    Status Init(const GraphConfig& graph_config);
    // 0 with the camera's slot (first come first served), -1 when every slot is taken; then
    // inner_camera_id is left as the caller set it.
    int GetInnerCameraId(int32_t camera_id, int32_t* inner_camera_id);
    // Frees the camera's slot and drops its set of unoperated streams.
    Status RemoveCamera(int32_t camera_id);
    int SetUnoperatedSteamIndexSet(int32_t camera_id, const std::set<int32_t>& stream_indices);
    // 0 with the camera's set copied out, -1 when the camera has no entry.
    int GetUnoperatedSteamIndexSet(int32_t camera_id, std::set<int32_t>* stream_indices) const;
    int GetUnoperatedStreams(int32_t camera_id, std::set<int32_t>* out) const {
        return GetUnoperatedSteamIndexSet(camera_id, out);
    }
    std::map<int32_t, int32_t> CameraSlots() const;

private:
    mutable std::mutex mutex_;
    std::map<int32_t, int32_t> inner_camera_slots_;
    std::map<int32_t, std::set<int32_t>> unoperated_stream_indices_;
};

}  // namespace zvpipe
