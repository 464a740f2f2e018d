// The channel's own PTZ following a target: one object per channel opens the platform's PTZ track
// handle when it is made and forwards track commands to the platform, one at a time. The
// perimeter business uses it for its "trackObject" request and for tracking alarmed objects;
// following the target is the platform's work.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>

#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

// A target given as a box.
struct TrackObjectRequest {
    Json::Value boundingBox;  // [left, top, right, bottom], integers
    uint32_t trackTimeOut = 0;
    uint32_t staticTimeOut = 0;
    uint8_t objectType = 0;
};

class CZvopTrack {
public:
    // The channel's tracker, made on first use under a process-wide lock and kept until the
    // process ends.
    static std::shared_ptr<CZvopTrack> instance(int channel);

    // Opens the channel's PTZ track handle when the platform offers an application adapter.
    explicit CZvopTrack(int channel);
    // Closes the handle.
    ~CZvopTrack();
    CZvopTrack(const CZvopTrack&) = delete;
    CZvopTrack& operator=(const CZvopTrack&) = delete;

    void init();
    void uninit();

    // True when the platform accepted the track; false without a PTZ handle or for a box of no
    // width or height.
    bool trackTarget(const TrackObjectRequest& request);
    // A JSON target (a "trackObj" document with its "BoundingBox"), handed to the platform as it
    // is; false without a PTZ handle.
    bool trackTarget(const Json::Value& target);

    // The box [left, top, right, bottom] as x, y, width and height; false for a missing box or
    // one of no width or height.
    static bool getTrackBoundingBox(const Json::Value& box, AppIntelli::PtzTargetBounding& out);

    bool hasHandle();

private:
    int m_channel;
    Infra::CMutex m_mutex;
    void* m_ptzTrackHandle;
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
};

}  // namespace Intelli
}  // namespace Zorvan
