#include "app/business/faceanalysis/FaceAnalysisBusiness.h"

#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/flowstat/FaceFlowStat.h"

namespace Zorvan {
namespace Intelli {

CFaceAnalysisBusiness::CFaceAnalysisBusiness(int channel, const std::string& sceneTypeName)
    : CIntelliBasicBusiness(channel, sceneTypeName) {}

CFaceAnalysisBusiness::~CFaceAnalysisBusiness() {}

bool CFaceAnalysisBusiness::start() {
    if (CFaceFlowStat* stat = CFaceFlowStat::instance())
        stat->process(static_cast<int>(m_channel), static_cast<int>(m_ptzStatus.Value),
                      m_sceneTypeName);
    if (CFacePasserbyHelper* passerby = CFacePasserbyHelper::instance(m_channel)) passerby->init();
    return CIntelliBasicBusiness::start();
}

void CFaceAnalysisBusiness::setStatusInfo(const PtzStatusInfo& status) {
    m_ptzStatus = status;
}

void CFaceAnalysisBusiness::stop() {
    if (CFaceFlowStat* stat = CFaceFlowStat::instance()) stat->stop();
    CIntelliBasicBusiness::stop();
}

}  // namespace Intelli
}  // namespace Zorvan
