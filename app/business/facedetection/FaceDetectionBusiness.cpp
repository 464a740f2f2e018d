#include "app/business/facedetection/FaceDetectionBusiness.h"

#include "app/business/flowstat/FaceFlowStat.h"

namespace Zorvan {
namespace Intelli {

CFaceDetectionBusiness::CFaceDetectionBusiness(int channel, const std::string& sceneTypeName)
    : CIntelliBasicBusiness(channel, sceneTypeName) {}

CFaceDetectionBusiness::~CFaceDetectionBusiness() {}

bool CFaceDetectionBusiness::start() {
    if (CFaceFlowStat* stat = CFaceFlowStat::instance())
        stat->process(static_cast<int>(m_channel), m_config.getPresetId(), m_sceneTypeName);
    return CIntelliBasicBusiness::start();
}

void CFaceDetectionBusiness::stop() {
    if (CFaceFlowStat* stat = CFaceFlowStat::instance()) stat->stop();
    CIntelliBasicBusiness::stop();
}

}  // namespace Intelli
}  // namespace Zorvan
