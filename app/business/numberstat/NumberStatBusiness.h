// The people-counting business of a channel: the basic business, which in addition tells the
// channel's running analyser the line's global analysis setting (a 216-byte record whose first
// byte is 11) when it starts and whenever its configuration changes, and 255 before it stops.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "app/framework/IntelliBusiness.h"

namespace Zorvan {
namespace Intelli {

enum : uint8_t { numberStatGlobalRunning = 11, numberStatGlobalStopped = 255 };
enum { numberStatGlobalSize = 216 };

class CNumberStatBusiness : public CIntelliBasicBusiness {
public:
    CNumberStatBusiness(int channel, const std::string& sceneTypeName);
    ~CNumberStatBusiness() override;

    void updateConfig(const Json::Value& config) override;
    bool start() override;
    void stop() override;

private:
    // Nothing when the analyser is not running.
    void setGlobalSetting(uint8_t value);
};

}  // namespace Intelli
}  // namespace Zorvan
