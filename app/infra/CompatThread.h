// Global-namespace compatibility classes for threads and the thread manager; they forward to
// Zorvan::Infra (Thread.h, ThreadManager.h).
#pragma once

#include <string>

class CThread {
public:
    static int Sleep(int ms);
};

class IThreadManager {
public:
    virtual ~IThreadManager() {}
    virtual void RegisterMainThread() = 0;
    virtual void DumpThreads() = 0;
    virtual bool GetTimeOutThreads(std::string& text) = 0;
};

class CThreadManager : public IThreadManager {
public:
    static CThreadManager* instance();
    ~CThreadManager() override;
    void RegisterMainThread() override;
    void DumpThreads() override;
    bool GetTimeOutThreads(std::string& text) override;

private:
    CThreadManager();
};

// Global forms of the library's clocks.
unsigned long long getCurrentMilliSecond();
unsigned long long getCurrentMicroSecond();
