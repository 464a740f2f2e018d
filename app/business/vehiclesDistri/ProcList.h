// A bounded list of procedures: the signals of the statistics components, whose subscribers
// (the statistics finder, request threads) attach and detach while producers call them.
#pragma once

#include <array>
#include <mutex>

namespace Zorvan {
namespace Intelli {

enum { procListPlaces = 16 };

// A bounded list of procedures (16 places) called in place order.
template <class Proc>
class TProcList {
public:
    // > 0: the number attached after the call; 0: no free place; < 0: already attached.
    int attach(const Proc& proc) {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const Proc& p : m_procs)
            if (!p.empty() && p == proc) return -1;
        for (Proc& p : m_procs)
            if (p.empty()) {
                p = proc;
                return count();
            }
        return 0;
    }
    // >= 0 detached; < 0 not attached.
    int detach(const Proc& proc) {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (Proc& p : m_procs)
            if (!p.empty() && p == proc) {
                p = Proc();
                return count();
            }
        return -1;
    }
    bool has(const Proc& proc) {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const Proc& p : m_procs)
            if (!p.empty() && p == proc) return true;
        return false;
    }
    // The number of procedures attached.
    int attached() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return count();
    }
    // The procedures run on the caller's thread, outside the list's lock.
    template <class... A>
    void operator()(const A&... args) {
        std::array<Proc, procListPlaces> copy;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            copy = m_procs;
        }
        for (const Proc& p : copy)
            if (!p.empty()) p(args...);
    }

private:
    int count() const {
        int n = 0;
        for (const Proc& p : m_procs) n += p.empty() ? 0 : 1;
        return n;
    }
    std::mutex m_mutex;
    std::array<Proc, procListPlaces> m_procs;
};

}  // namespace Intelli
}  // namespace Zorvan
