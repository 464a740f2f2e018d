// The pipeline's camera utility: inner camera slots and, per camera, the graph input streams its
// packets do not enter. Shared with every node; guarded by its own mutex.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace zvpipe {

class ZvpipeUtil {
public:
    // Adds the slots 0 .. max_camera_count - 1 not yet present, free (external id -1).
    void InitCameraSlots(int32_t max_camera_count);
    void SetUnoperatedSteamIndexSet(int32_t camera_id, const std::set<int32_t>& indices);
    // 0 with the camera's set copied out, -1 when the camera has no entry.
    int GetUnoperatedStreams(int32_t camera_id, std::set<int32_t>* out) const;
    std::map<int32_t, int32_t> CameraSlots() const;

private:
    mutable std::mutex mutex_;
    std::map<int32_t, int32_t> slots_;
    std::map<int32_t, std::set<int32_t>> unoperated_;
};

}  // namespace zvpipe
