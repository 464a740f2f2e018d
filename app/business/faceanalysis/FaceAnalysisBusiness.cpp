#include "app/business/faceanalysis/FaceAnalysisBusiness.h"

#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/flowstat/FaceFlowStat.h"

namespace Zorvan {
namespace Intelli {

CFaceAnalysisBusiness::CFaceAnalysisBusiness(int channel, const std::string& sceneTypeName)
    : CIntelliBasicBusiness(channel, sceneTypeName) {}

CFaceAnalysisBusiness::~CFaceAnalysisBusiness() {}

CFaceFlowStat* CFaceAnalysisBusiness::faceFlowStat() const {
    return m_faceFlowStat != nullptr ? m_faceFlowStat : CFaceFlowStat::instance();
}

bool CFaceAnalysisBusiness::start() {
    if (CFaceFlowStat* stat = faceFlowStat())
        stat->process(static_cast<int>(m_channel), static_cast<int>(m_ptzStatus.Value),
                      m_sceneTypeName);
    CFacePasserbyHelper* passerby =
        m_passerby != nullptr ? m_passerby : CFacePasserbyHelper::instance(m_channel);
    if (passerby != nullptr) passerby->init();
    return CIntelliBasicBusiness::start();
}

void CFaceAnalysisBusiness::setStatusInfo(const PtzStatusInfo& status) {
    m_ptzStatus = status;
}

void CFaceAnalysisBusiness::stop() {
    if (CFaceFlowStat* stat = faceFlowStat()) stat->stop();
    CIntelliBasicBusiness::stop();
}

}  // namespace Intelli
}  // namespace Zorvan
