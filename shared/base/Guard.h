// Scope guards: enter in the constructor, leave in the destructor.
#pragma once

#include "shared/base/Mutex.h"
#include "shared/base/RecursiveMutex.h"

namespace Zorvan {
namespace Infra {

class CGuard {
public:
    explicit CGuard(CMutex& mutex);
    ~CGuard();
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    CMutex& m_mutex;
};

class CRecursiveGuard {
public:
    explicit CRecursiveGuard(CRecursiveMutex& mutex);
    ~CRecursiveGuard();
    CRecursiveGuard(const CRecursiveGuard&) = delete;
    CRecursiveGuard& operator=(const CRecursiveGuard&) = delete;

private:
    CRecursiveMutex& m_mutex;
};

}  // namespace Infra
}  // namespace Zorvan
