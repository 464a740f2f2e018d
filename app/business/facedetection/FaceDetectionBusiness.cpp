#include "app/business/facedetection/FaceDetectionBusiness.h"

#include "app/business/flowstat/FaceFlowStat.h"

namespace Zorvan {
namespace Intelli {

CFaceDetectionBusiness::CFaceDetectionBusiness(int channel, const std::string& sceneTypeName)
    : CIntelliBasicBusiness(channel, sceneTypeName) {}

CFaceDetectionBusiness::~CFaceDetectionBusiness() {}

CFaceFlowStat* CFaceDetectionBusiness::faceFlowStat() const {
    return m_faceFlowStat != nullptr ? m_faceFlowStat : CFaceFlowStat::instance();
}

bool CFaceDetectionBusiness::start() {
    if (CFaceFlowStat* stat = faceFlowStat())
        stat->process(static_cast<int>(m_channel), m_config.getPresetId(), m_sceneTypeName);
    return CIntelliBasicBusiness::start();
}

void CFaceDetectionBusiness::stop() {
    if (CFaceFlowStat* stat = faceFlowStat()) stat->stop();
    CIntelliBasicBusiness::stop();
}

}  // namespace Intelli
}  // namespace Zorvan
