/*
 * Prints texts, hands failure messages to a hook kept separately for each thread, draws
 * pseudo-random numbers from a state held in each object, and turns doubles into integers that
 * stay in range.
 */
#include "app/calibration/CalibSupport.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Calib {

void CalibPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

namespace {
thread_local DiagnosticHook t_hook = nullptr;
thread_local void* t_hookUser = nullptr;
}  // namespace

void CalibSetDiagnosticHook(DiagnosticHook hook, void* user) {
    t_hook = hook;
    t_hookUser = user;
}

void CalibDiagnostic(const char* text) {
    if (t_hook != nullptr) t_hook(t_hookUser, text);
}

CalibRandom::CalibRandom(unsigned seed) {
    // initstate_r reads the old state pointer in m_data, so that has to be null first.
    std::memset(&m_data, 0, sizeof m_data);
    initstate_r(seed, m_state, sizeof m_state, &m_data);
}

int CalibRandom::next() {
    int32_t r = 0;
    random_r(&m_data, &r);
    return r;
}

int32_t TruncToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int16_t TruncToInt16(double v) {
    // Both bounds are tested before the cast: 40000.0 gives 32767, -1.7 gives -1.
    if (std::isnan(v)) return 0;
    if (v >= 32767.0) return INT16_MAX;
    if (v <= -32768.0) return INT16_MIN;
    return static_cast<int16_t>(v);
}

}  // namespace Calib
