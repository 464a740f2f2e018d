#include "app/infra/CompatTimer.h"

#include <atomic>
#include <cstdlib>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"
#include "shared/base/Timer.h"
#include "shared/base/TimerManager.h"

namespace {
// Read without the creation mutex by every later call: the object must be complete when a
// reader sees the pointer.
std::atomic<CTimerManager*> g_compatTimerManager{nullptr};

void destroyCompatTimerManager() {
    delete g_compatTimerManager.exchange(nullptr);
}

// The type-name text a compatibility member procedure carries.
const char* const kMemberTypeName = "PKN10TFunction1IvmE1XE";
}  // namespace

CTimer::CTimer(const char* name) : m_timer(new Zorvan::Infra::CTimer(name)) {}

CTimer::~CTimer() {
    delete m_timer;
}

bool CTimer::Start(Proc proc, unsigned int delay, unsigned int period, unsigned long param,
                   unsigned int timeout) {
    Zorvan::Infra::CTimer::Proc converted;  // kind 0 for a null pointer
    if (proc != nullptr) converted = Zorvan::Infra::CTimer::Proc(proc);
    return m_timer->start(converted, delay, period, param, timeout);
}

bool CTimer::startMember(void* function, std::ptrdiff_t adjust, void* object, unsigned int delay,
                         unsigned int period, unsigned long param, unsigned int timeout) {
    Zorvan::Infra::CTimer::Proc converted(function, adjust, object, 1, kMemberTypeName);
    return m_timer->start(converted, delay, period, param, timeout);
}

bool CTimer::Stop(bool callNow) {
    return m_timer->stop(callNow);
}

bool CTimer::StopAndWait() {
    return m_timer->stopAndWait();
}

bool CTimer::IsStarted() {
    return m_timer->isStarted();
}

CTimerManager* CTimerManager::instance() {
    if (g_compatTimerManager.load(std::memory_order_acquire) == nullptr) {
        static Zorvan::Infra::CMutex* creation = new Zorvan::Infra::CMutex();
        Zorvan::Infra::CGuard guard(*creation);
        if (g_compatTimerManager.load(std::memory_order_relaxed) == nullptr) {
            g_compatTimerManager.store(new CTimerManager(), std::memory_order_release);
            if (std::atexit(destroyCompatTimerManager) != 0) INFRA_INFO("atexit failed!\n");
        }
    }
    return g_compatTimerManager.load(std::memory_order_acquire);
}

void CTimerManager::DumpTimers() {
    Zorvan::Infra::CTimerManager::instance()->dumpTimers();
}

CTimerManager::~CTimerManager() {}
