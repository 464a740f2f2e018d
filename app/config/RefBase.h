// The reference-counted base of the analyser interface and the analyser adapter: each object has
// a process-unique id (the first is 2) and can be entered in a process-wide registry by that id.
#pragma once

#include "shared/base/RecursiveMutex.h"

#include <cstdint>
#include <string>

namespace Zorvan {
namespace Intelli {

class CRefBaseRegistry;

class CRefBase {
public:
    explicit CRefBase(bool registered);
    virtual ~CRefBase();
    CRefBase(const CRefBase&) = delete;
    CRefBase& operator=(const CRefBase&) = delete;

    virtual std::string getClassName() const { return std::string(); }
    virtual uint32_t getId() const { return m_id; }

    int addRef();
    // The release that brings the count from 1 to 0 destroys the object.
    int release();

    // The registered object of an id, or null.
    static CRefBase* findRegistered(uint32_t id);

private:
    uint32_t m_id;
    Infra::CRecursiveMutex m_mutex;
    CRefBaseRegistry* m_registry;
    int m_refCount;
    bool m_registered;
};

}  // namespace Intelli
}  // namespace Zorvan
