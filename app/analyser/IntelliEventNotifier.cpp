#define KV_SOURCE_NAME "Src/public/IntelliEventNotifier"

#include "app/analyser/IntelliEventNotifier.h"

#include <atomic>
#include <mutex>

#include "app/analyser/AnalyserCommon.h"

namespace Zorvan {
namespace AppIntelli {

CIntelliEventNotifier* CIntelliEventNotifier::instance() {
    static std::atomic<CIntelliEventNotifier*> notifier{nullptr};
    static std::mutex mutex;
    CIntelliEventNotifier* n = notifier.load(std::memory_order_acquire);
    if (n == nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        n = notifier.load(std::memory_order_relaxed);
        if (n == nullptr) {
            n = new CIntelliEventNotifier;
            notifier.store(n, std::memory_order_release);
        }
    }
    return n;
}

CIntelliEventNotifier::CIntelliEventNotifier()
    : m_pEventManager(Intelli::localComponent<IEventFrameMgr>()), m_missingLogged(false) {
    // Without the platform's event-frame manager the program runs on and its events are dropped.
    if (!m_pEventManager) {
        APP_ERROR("apperror IEventFrameMgr is missing, events are not announced\n");
        m_missingLogged = true;
    }
}

CIntelliEventNotifier::~CIntelliEventNotifier() {}

bool CIntelliEventNotifier::init(unsigned channelCount) {
    m_channelCount = channelCount;
    return true;
}

bool CIntelliEventNotifier::start() {
    return true;
}

bool CIntelliEventNotifier::stop() {
    return true;
}

int CIntelliEventNotifier::sendEvent(unsigned channel, const Json::Value& document) {
    if (!m_pEventManager) {
        if (!m_missingLogged.exchange(true))
            APP_ERROR("apperror IEventFrameMgr is missing, events are not announced\n");
        return -1;
    }
    return m_pEventManager->event(channel, document);
}

}  // namespace AppIntelli
}  // namespace Zorvan
