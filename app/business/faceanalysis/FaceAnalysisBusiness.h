// The business of the face analysis line for one channel: the basic business, with the face flow
// statistics and the channel's passer-by library following its start.
#pragma once

#include <string>

#include "app/framework/IntelliBusiness.h"

namespace Zorvan {
namespace Intelli {

class CFaceFlowStat;
class CFacePasserbyHelper;

class CFaceAnalysisBusiness : public CIntelliBasicBusiness {
public:
    CFaceAnalysisBusiness(int channel, const std::string& sceneTypeName);
    ~CFaceAnalysisBusiness() override;

    bool start() override;
    void stop() override;
    // Kept as the business's PTZ status: the start counts under its preset.
    void setStatusInfo(const PtzStatusInfo& status) override;

    // For tests: the face flow statistics the business follows (null: the process's service).
    void setFaceFlowStat(CFaceFlowStat* stat) { m_faceFlowStat = stat; }
    // For tests: the passer-by helper the start initialises (null: the channel's own).
    void setPasserbyHelper(CFacePasserbyHelper* helper) { m_passerby = helper; }

private:
    CFaceFlowStat* faceFlowStat() const;

    CFaceFlowStat* m_faceFlowStat = nullptr;
    CFacePasserbyHelper* m_passerby = nullptr;
};

}  // namespace Intelli
}  // namespace Zorvan
