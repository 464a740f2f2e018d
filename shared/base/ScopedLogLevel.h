// For tests: the log level for one scope. A case that reads the reason of a refusal (the warning
// it logs) shows warnings while it runs, whatever level its binary keeps the log at.
#pragma once

#include "shared/base/Log.h"

namespace kv::test {

class ScopedLogLevel {
public:
    explicit ScopedLogLevel(int level) { Zorvan::Infra::setLogLevel(level); }
    ~ScopedLogLevel() { Zorvan::Infra::setLogLevel(m_before); }
    ScopedLogLevel(const ScopedLogLevel&) = delete;
    ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

private:
    const int m_before = Zorvan::Infra::getLogLevel();
};

}  // namespace kv::test
