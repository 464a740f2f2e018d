// The business of the face detection line for one channel: the basic business, with the face
// flow statistics following its start and stop.
#pragma once

#include <string>

#include "app/framework/IntelliBusiness.h"

namespace Zorvan {
namespace Intelli {

class CFaceFlowStat;

class CFaceDetectionBusiness : public CIntelliBasicBusiness {
public:
    CFaceDetectionBusiness(int channel, const std::string& sceneTypeName);
    ~CFaceDetectionBusiness() override;

    bool start() override;
    void stop() override;

    // For tests: the face flow statistics the business follows (null: the process's service).
    void setFaceFlowStat(CFaceFlowStat* stat) { m_faceFlowStat = stat; }

private:
    CFaceFlowStat* faceFlowStat() const;

    CFaceFlowStat* m_faceFlowStat = nullptr;
};

}  // namespace Intelli
}  // namespace Zorvan
