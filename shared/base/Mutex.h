// A plain (not recursive) mutex: a thread that enters it twice blocks.
// Failing system calls in constructor or destructor end the process; destroying a locked mutex
// is fatal.
#pragma once

#include <pthread.h>

namespace Zorvan {
namespace Infra {

class CMutex {
public:
    CMutex();
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    bool enter();
    bool leave();

private:
    pthread_mutex_t* m_handle;
};

}  // namespace Infra
}  // namespace Zorvan
