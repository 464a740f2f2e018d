// The AI light-mode control of the perimeter scene: requests from the packet thread, the
// platform call on "NormalUpdateLightModeThread".
#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/normal/NormalScene.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

void CNormalScene::appSetLightMode(const VideoAnalysePacket* result) {
    {
        Infra::CGuard guard(m_lightMutex);
        if (m_lightQueue.size() > CLightModeQueue::capacity - 1) {
            m_lightQueue.dropOldest();
            APP_ERROR("Queue is full, removing the oldest element.\n");
        }
    }
    int mode = lightModeRequest(static_cast<const uint8_t*>(result->dataA), result->dataALen);
    if (mode < 0) return;
    Infra::CGuard guard(m_lightMutex);
    if (m_lightQueue.push(static_cast<uint32_t>(mode)))
        APP_ERROR("Queue is full, removing the oldest element.\n");
}

size_t CNormalScene::lightQueueSize() {
    Infra::CGuard guard(m_lightMutex);
    return m_lightQueue.size();
}

void CNormalScene::sendLightMode(uint32_t mode, uint32_t& last) {
    AppIntelli::LightModeParam param{};
    param.type = static_cast<uint8_t>(lightParamType);
    param.mode = static_cast<uint8_t>(mode);
    APP_DEBUG("updateLightModeThread, LightModeParam.mode is %u.\n", mode);
    bool ok =
        m_intelliAppAdapter && m_intelliAppAdapter->setLightParams(m_hISP, m_channel, 1, &param);
    if (ok) {
        last = mode;
        APP_DEBUG("lastLightMode updated to %u.\n", mode);
    } else {
        APP_ERROR("Failed to set light mode, currentLightMode: %u.\n", mode);
    }
}

void CNormalScene::updateLightModeThread(Infra::CThreadLite& thread) {
    APP_INFO("appinfo CNormalScene::updateLightModeThread start, channal: %d\n",
             static_cast<int>(m_channel));
    uint32_t last = lightModeNone;
    if (m_hISP == nullptr) {
        APP_ERROR("m_hISP is NULL, cannot start updateLightModeThread!!!\n");
        return;
    }
    while (thread.looping()) {
        uint32_t mode;
        bool queued;
        {
            Infra::CGuard guard(m_lightMutex);
            queued = m_lightQueue.pop(mode);
        }
        if (!queued) {
            Infra::CThread::sleep(100);
            // A light left on by a refused switch-off is switched off again every idle tick.
            if (last == lightModeOn) {
                APP_DEBUG("astLightMode == 1, send light off cmd\n");
                sendLightMode(lightModeOff, last);
            }
            continue;
        }
        if (mode != last) sendLightMode(mode, last);
    }
}

void CNormalScene::stopLightModeThread() {
    if (!m_lightThread.isThreadOver()) m_lightThread.destroyThread();
}

}  // namespace Intelli
}  // namespace Zorvan
