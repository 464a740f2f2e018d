// An overlay item with one text for the traffic layout and one for the object-detection
// layout; any other layout flag shows nothing.
#pragma once

#include <json/json.h>

#include <string>

#include "app/business/overlay/OSDBase.h"

namespace Zorvan {
namespace Intelli {

class COSDLayoutItem : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        const uint32_t flag = getChannelFlag();
        if (flag == osdLayoutTraffic)
            text += traffic(data, extraData);
        else if (flag == osdLayoutObjectDetect)
            text += objectDetect(data, extraData);
    }

protected:
    virtual std::string traffic(const Json::Value& data, const Json::Value& extraData) = 0;
    virtual std::string objectDetect(const Json::Value& data, const Json::Value& extraData) = 0;
};

}  // namespace Intelli
}  // namespace Zorvan
