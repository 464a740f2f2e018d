// The platform's per-channel video analysis information ("Intelli::DevVideoAnalyse2"): its
// factory makes one instance per channel.
#pragma once

#include <cstdint>

#include "shared/base/Component.h"

namespace Zorvan {
namespace AppIntelli {

enum { algorithmInfoSize = 200 };

class IDevVideoAnalyse2 : public Component::IUnknown {
public:
    // Fills the zeroed algorithmInfoSize-byte record of the channel's analysis of a scene value;
    // its first 32-bit word is the analysis frame rate.
    virtual bool getAlgorithmInfo(int sceneType, uint8_t* info) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IDevVideoAnalyse2* create(int channel) = 0;
        static const char* iid() { return "Intelli::DevVideoAnalyse2"; }
    };
};

// The channel's instance through the registry (class "Local"); empty when the platform has none.
inline Component::TComPtr<IDevVideoAnalyse2> getDevVideoAnalyse2(int channel) {
    Component::IClient* client = nullptr;
    IDevVideoAnalyse2::IFactory* factory =
        Component::Detail::getComponentFactory<IDevVideoAnalyse2>(
            Component::ClassID::local, Component::ServerInfo::none, client);
    IDevVideoAnalyse2* made = factory != nullptr ? factory->create(channel) : nullptr;
    return Component::TComPtr<IDevVideoAnalyse2>(
        made != nullptr ? Component::Detail::CComponentHelper::makeComponentObject(made) : nullptr,
        client);
}

}  // namespace AppIntelli
}  // namespace Zorvan
