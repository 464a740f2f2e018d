// The platform's device information ("IDevInfoMgr"). Registered under its interface name with
// the local class id.
#pragma once

#include "shared/base/Component.h"

namespace Zorvan {
namespace Intelli {

class IDevInfoMgr : public Component::IUnknown {
public:
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IDevInfoMgr* create() = 0;
        static const char* iid() { return "IDevInfoMgr"; }
    };

    virtual ~IDevInfoMgr() = default;
    virtual int getVideoChannelCount() = 0;
};

}  // namespace Intelli
}  // namespace Zorvan
