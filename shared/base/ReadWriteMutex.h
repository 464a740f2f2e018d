// A read-write lock; readers are preferred unless writers are asked to be.
#pragma once

namespace Zorvan {
namespace Infra {

struct RWMutexInternal;

class CReadWriteMutex {
public:
    enum RWPriority {
        priorityDefault = 0,  // readers preferred
        priorityWriter = 1,
    };

    // A priority above 1 logs a warning and counts as the default.
    explicit CReadWriteMutex(RWPriority priority = priorityDefault);
    ~CReadWriteMutex();
    CReadWriteMutex(const CReadWriteMutex&) = delete;
    CReadWriteMutex& operator=(const CReadWriteMutex&) = delete;

    bool enterReading();
    bool enterWriting();
    bool leave();

private:
    RWMutexInternal* m_internal;
};

}  // namespace Infra
}  // namespace Zorvan
