// The platform's PTZ component for the intelligent applications ("IPtzIntelliAppMgr"): among its
// commands, pausing the PTZ tour at the current position and going back to it.
#pragma once

#include "shared/base/Component.h"

namespace Zorvan {
namespace PTZ {

enum {
    INTELLI_TOUR_RECORDPOS_AND_PAUSE = 15,     // remember the position, pause the tour
    INTELLI_TOUR_RESTOREPOS_AND_CONTINUE = 16  // back to that position, go on with the tour
};

class IPtzIntelliAppMgr : public Component::IUnknown {
public:
    // 0 when the command was taken, a negative value otherwise.
    virtual int intelliTourControl(int channel, int command) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IPtzIntelliAppMgr* create() = 0;
        static const char* iid() { return "IPtzIntelliAppMgr"; }
    };
};

}  // namespace PTZ
}  // namespace Zorvan
