// The business of the face detection line for one channel: the basic business, with the face
// flow statistics following its start and stop.
#pragma once

#include <string>

#include "app/framework/IntelliBusiness.h"

namespace Zorvan {
namespace Intelli {

class CFaceDetectionBusiness : public CIntelliBasicBusiness {
public:
    CFaceDetectionBusiness(int channel, const std::string& sceneTypeName);
    ~CFaceDetectionBusiness() override;

    bool start() override;
    void stop() override;
};

}  // namespace Intelli
}  // namespace Zorvan
