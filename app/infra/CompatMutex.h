// Global-namespace compatibility mutex and semaphore. Their failures go straight to the C
// library's assertion routine.
#pragma once

struct CMutexInternal;
struct CSemaphoreInternal;

class CMutex {
public:
    enum Type { mutexFast = 0, mutexRecursive = 1 };

    explicit CMutex(Type type = mutexFast);
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    bool Enter();
    bool Leave();

private:
    CMutexInternal* m_internal;
};

class CSemaphore {
public:
    explicit CSemaphore(unsigned int count = 0);
    ~CSemaphore();
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

    // Waits (retrying interrupted waits) until a count can be taken; 0.
    int Pend();
    int Post();

private:
    CSemaphoreInternal* m_internal;
};
