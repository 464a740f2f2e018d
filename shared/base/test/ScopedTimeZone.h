// Sets the process's time zone for one test and puts the earlier one back, so that no later case
// of the binary runs in a zone it did not choose.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace kv {
namespace test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* before = std::getenv("TZ");
        m_had = before != nullptr;
        if (m_had) m_before = before;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had)
            setenv("TZ", m_before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had = false;
    std::string m_before;
};

}  // namespace test
}  // namespace kv
