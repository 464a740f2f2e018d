#include "app/infra/CompatThread.h"

#include <cstdlib>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"
#include "shared/base/Thread.h"
#include "shared/base/ThreadManager.h"
#include "shared/base/Time.h"

namespace {
CThreadManager* g_compatThreadManager = nullptr;

void destroyCompatThreadManager() {
    delete g_compatThreadManager;
    g_compatThreadManager = nullptr;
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
    if (g_compatThreadManager == nullptr) {
        static Zorvan::Infra::CMutex* creation = new Zorvan::Infra::CMutex();
        Zorvan::Infra::CGuard guard(*creation);
        if (g_compatThreadManager == nullptr) {
            g_compatThreadManager = new CThreadManager();
            if (std::atexit(destroyCompatThreadManager) != 0) INFRA_INFO("atexit failed!\n");
        }
    }
    return g_compatThreadManager;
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
