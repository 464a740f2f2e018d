// Business utilities of an instance or business operator: the attached cameras with their image
// information, and the operator tables read from the pipe information and "alg_conf.json"
// (operators by type and camera, operator types by control command, creation parameters).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugins/ids/host/PipeInfo.h"

namespace zvai {

struct CameraEntry {
    int32_t enable = 0;
    uint8_t image_info[128] = {};
};

struct CameraOpEntry {
    int32_t camera_id = -1;
    std::string op_name;
};

class BusinessUtils {
public:
    BusinessUtils();
    ~BusinessUtils();
    BusinessUtils(const BusinessUtils&) = delete;
    BusinessUtils& operator=(const BusinessUtils&) = delete;

    int32_t Init(const std::shared_ptr<PipeInfo>& pipe_info);
    bool IsCameraIdAttached(int32_t camera_id) const;
    int32_t AttachCameraId(int32_t camera_id, int32_t enable);
    void DetachCameraId(int32_t camera_id);
    // picture: the application's picture record, its first 128 bytes the image information.
    int32_t SetImageInfo(const void* picture, int32_t camera_id);
    int32_t GetImageInfo(int32_t camera_id, uint8_t out[128]) const;
    // 1 unchanged, 2 no entry, 3 changed.
    int32_t CheckImageInfo(const void* picture, int32_t camera_id) const;
    std::set<std::string> GetTypeByControl(int32_t cmd) const;
    std::string GetOpNameByOpType(const std::string& op_type, int32_t camera_id) const;
    std::vector<std::string> GetOpNamesByOpCategory(const std::string& category,
                                                    int32_t camera_id) const;
    std::vector<std::string> GetAllOpNameByCameraId(int32_t camera_id) const;
    // The "create" member of the operator's configuration as compact JSON; "" when none.
    std::string GetCreateJson(const std::string& op_name) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zvai
