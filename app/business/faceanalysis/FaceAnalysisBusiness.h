// The business of the face analysis line for one channel: the basic business, with the face flow
// statistics and the channel's passer-by library following its start.
#pragma once

#include <string>

#include "app/framework/IntelliBusiness.h"

namespace Zorvan {
namespace Intelli {

class CFaceAnalysisBusiness : public CIntelliBasicBusiness {
public:
    CFaceAnalysisBusiness(int channel, const std::string& sceneTypeName);
    ~CFaceAnalysisBusiness() override;

    bool start() override;
    void stop() override;
    // Kept as the business's PTZ status: the start counts under its preset.
    void setStatusInfo(const PtzStatusInfo& status) override;
};

}  // namespace Intelli
}  // namespace Zorvan
