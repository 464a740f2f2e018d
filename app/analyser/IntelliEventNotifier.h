// The program's single path by which event documents reach the platform's event-frame manager
// ("IEventFrameMgr"). Sending is synchronous and takes no lock of its own.
#pragma once

#include <json/json.h>

#include <atomic>

#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"

namespace Zorvan {
namespace AppIntelli {

class CIntelliEventNotifier {
public:
    // Created on first use; never destroyed.
    static CIntelliEventNotifier* instance();

    CIntelliEventNotifier();
    ~CIntelliEventNotifier();
    CIntelliEventNotifier(const CIntelliEventNotifier&) = delete;
    CIntelliEventNotifier& operator=(const CIntelliEventNotifier&) = delete;

    // The manager's start hands over the device's video channel count; true.
    bool init(unsigned channelCount);
    unsigned channelCount() const { return m_channelCount; }
    // Both return true and do nothing else.
    bool start();
    bool stop();
    // The event-frame manager's result; -1 (and one log line per notifier) without the manager.
    int sendEvent(unsigned channel, const Json::Value& document);

private:
    Component::TComPtr<IEventFrameMgr> m_pEventManager;
    std::atomic<bool> m_missingLogged;
    std::atomic<unsigned> m_channelCount{0};
};

}  // namespace AppIntelli
}  // namespace Zorvan
