// The process-wide crowd distribution map ("Intelli::CrowdDistriMap"): per crowd channel the
// last "CrowdStatData" of the analyser, real-time subscribers, and the channel's five-minute
// summaries to the statistics finder.
#pragma once

#include <json/value.h>

#include "shared/base/Component.h"
#include "shared/base/Function.h"

namespace Zorvan {
namespace Intelli {

class ICrowdDistriMap : public Component::IUnknown {
public:
    // (channel, "CrowdStatData" array)
    typedef Infra::TFunction2<void, int, const Json::Value&> CrowdProc;
    // (summary document {"Type": 1, "VideoStatSummary": {...}})
    typedef Infra::TFunction1<void, const Json::Value&> SummaryProc;

    virtual bool attach(int channel, const CrowdProc& proc) = 0;
    virtual bool detach(int channel, const CrowdProc& proc) = 0;
    // The channel's last "CrowdStatData" array (null before the first result).
    virtual bool getCrowdStatData(int channel, Json::Value& out) = 0;
    // {"CrowdCapsList": [{"channel", "Support"}, ...]}; always true.
    virtual bool getCrowdCaps(Json::Value& out) = 0;
    // The platform's reserved operations: last error 0x10030010, answer 0.
    virtual int reservedOperation();

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ICrowdDistriMap* create() = 0;
        static const char* iid() { return "Intelli::CrowdDistriMap"; }
    };
};

}  // namespace Intelli
}  // namespace Zorvan
