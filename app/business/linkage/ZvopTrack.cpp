#define KV_SOURCE_NAME "Src/business/zvopTrack/ZvopTrack"

#include "app/business/linkage/ZvopTrack.h"

#include <map>
#include <mutex>

#include "app/analyser/AnalyserCommon.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

std::shared_ptr<CZvopTrack> CZvopTrack::instance(int channel) {
    static std::mutex* mutex = new std::mutex;
    static auto* tracks = new std::map<int, std::shared_ptr<CZvopTrack>>;
    std::lock_guard<std::mutex> lock(*mutex);
    std::shared_ptr<CZvopTrack>& entry = (*tracks)[channel];
    if (!entry) entry = std::make_shared<CZvopTrack>(channel);
    return entry;
}

CZvopTrack::CZvopTrack(int channel) : m_channel(channel), m_ptzTrackHandle(nullptr) {
    m_intelliAppAdapter = localComponent<AppIntelli::IIntelliAppAdapter>();
    if (!m_intelliAppAdapter) APP_WARN("m_intelliAppAdapter is null\n");
    APP_DEBUG("m_channel:%d\n", m_channel);
    if (m_intelliAppAdapter) init();
}

CZvopTrack::~CZvopTrack() {
    uninit();
}

void CZvopTrack::init() {
    Infra::CGuard guard(m_mutex);
    if (!m_intelliAppAdapter || m_ptzTrackHandle != nullptr) return;
    AppIntelli::PtzOpenRecord record{};
    record.channel = static_cast<uint8_t>(m_channel);
    if (!m_intelliAppAdapter->PTZ_open(&record, &m_ptzTrackHandle) || m_ptzTrackHandle == nullptr) {
        m_ptzTrackHandle = nullptr;
        APP_WARN("PTZ_open failed, ptzTrackHand NULL\n");
    }
}

void CZvopTrack::uninit() {
    Infra::CGuard guard(m_mutex);
    if (m_ptzTrackHandle == nullptr) return;
    m_intelliAppAdapter->PTZ_close(&m_ptzTrackHandle);
    m_ptzTrackHandle = nullptr;
}

bool CZvopTrack::hasHandle() {
    Infra::CGuard guard(m_mutex);
    return m_ptzTrackHandle != nullptr;
}

bool CZvopTrack::getTrackBoundingBox(const Json::Value& box, AppIntelli::PtzTargetBounding& out) {
    if (box.isNull() || !box.isArray() || box.size() < 4) return false;
    int v[4];
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        if (!box[i].isInt()) return false;
        v[i] = box[i].asInt();
    }
    const int64_t width = static_cast<int64_t>(v[2]) - v[0];
    const int64_t height = static_cast<int64_t>(v[3]) - v[1];
    if (width <= 0 || height <= 0) return false;
    APP_DEBUG("before convert : %d, %d, %d, %d\n", v[0], v[1], v[2], v[3]);
    out.x = v[0];
    out.y = v[1];
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    APP_DEBUG("after convert : %d, %d, %d, %d\n", out.x, out.y, out.width, out.height);
    return true;
}

bool CZvopTrack::trackTarget(const TrackObjectRequest& request) {
    Infra::CGuard guard(m_mutex);
    if (m_ptzTrackHandle == nullptr) {
        APP_WARN("zvopPtzHandle null\n");
        return false;
    }
    AppIntelli::PtzTrackParam param{};
    param.trackTimeOut = request.trackTimeOut;
    param.staticTimeOut = request.staticTimeOut;
    param.nTargetBounding.objectType = request.objectType;
    APP_INFO("trackPara.nTargetBounding.objectType:%u\n",
             static_cast<unsigned>(param.nTargetBounding.objectType));
    if (!getTrackBoundingBox(request.boundingBox, param.nTargetBounding)) {
        APP_WARN("getTrackBoundingBox failed\n");
        return false;
    }
    return m_intelliAppAdapter->PTZ_trackTarget(m_ptzTrackHandle, &param);
}

bool CZvopTrack::trackTarget(const Json::Value& target) {
    Infra::CGuard guard(m_mutex);
    if (m_ptzTrackHandle == nullptr) {
        APP_WARN("zvopPtzHandle null\n");
        return false;
    }
    return m_intelliAppAdapter->PTZ_trackObject(m_ptzTrackHandle, target);
}

}  // namespace Intelli
}  // namespace Zorvan
