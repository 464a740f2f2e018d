#include "app/infra/CompatThread.h"

#include <atomic>
#include <cstdlib>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"
#include "shared/base/Thread.h"
#include "shared/base/ThreadManager.h"
#include "shared/base/Time.h"

namespace {
// Read without the creation mutex by every later call: the object must be complete when a
// reader sees the pointer.
std::atomic<CThreadManager*> g_compatThreadManager{nullptr};

void destroyCompatThreadManager() {
    delete g_compatThreadManager.exchange(nullptr);
}
}  // namespace

int CThread::Sleep(int ms) {
    return Zorvan::Infra::CThread::sleep(ms);
}

CThreadManager::CThreadManager() {
    logLibName(5, "Infra", "CThreadManager::CThreadManager()>>>>>>>>>\n");
}

CThreadManager::~CThreadManager() {}

CThreadManager* CThreadManager::instance() {
    if (g_compatThreadManager.load(std::memory_order_acquire) == nullptr) {
        static Zorvan::Infra::CMutex* creation = new Zorvan::Infra::CMutex();
        Zorvan::Infra::CGuard guard(*creation);
        if (g_compatThreadManager.load(std::memory_order_relaxed) == nullptr) {
            g_compatThreadManager.store(new CThreadManager(), std::memory_order_release);
            if (std::atexit(destroyCompatThreadManager) != 0) INFRA_INFO("atexit failed!\n");
        }
    }
    return g_compatThreadManager.load(std::memory_order_acquire);
}

void CThreadManager::RegisterMainThread() {
    Zorvan::Infra::ThreadManagerInternal::instance()->registerMainThread();
}

void CThreadManager::DumpThreads() {
    Zorvan::Infra::ThreadManagerInternal::instance()->dumpThreads();
}

bool CThreadManager::GetTimeOutThreads(std::string& text) {
    return Zorvan::Infra::ThreadManagerInternal::instance()->getTimeoutThreads(text);
}

unsigned long long getCurrentMilliSecond() {
    return Zorvan::Infra::getCurrentMilliSecond();
}

unsigned long long getCurrentMicroSecond() {
    return Zorvan::Infra::getCurrentMicroSecond();
}
