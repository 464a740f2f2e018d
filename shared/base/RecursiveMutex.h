// A mutex one thread may enter several times; it needs as many leaves before others can enter.
#pragma once

#include <pthread.h>

namespace Zorvan {
namespace Infra {

class CRecursiveMutex {
public:
    CRecursiveMutex();
    ~CRecursiveMutex();
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

    bool enter();
    bool leave();

private:
    pthread_mutex_t* m_handle;
};

}  // namespace Infra
}  // namespace Zorvan
