#include "app/database/DbLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "shared/base/LastError.h"
#include "shared/base/Log.h"

namespace Zorvan::Database {

namespace {
std::atomic<uint32_t> g_logControl{0x3fffffff};
}  // namespace

uint32_t getLogControl() {
    return g_logControl.load(std::memory_order_relaxed);
}
void setLogControl(uint32_t value) {
    g_logControl.store(value, std::memory_order_relaxed);
}

void dbLogWrite(int level, uint32_t bit, const char* file, const char* func, int line,
                const char* fmt, ...) {
    if (level > Infra::getLogLevel() || (getLogControl() & bit) == 0) return;
    const char* source = std::strstr(file, "app/database/");
    va_list args;
    va_start(args, fmt);
    Infra::logFilterV(level, "DataBasev2", source != nullptr ? source : file, func, line, "svnrev",
                      fmt, args);
    va_end(args);
}

void setLastError(uint32_t code) {
    Infra::setLastError(static_cast<int>(code));
}
uint32_t getLastError() {
    return static_cast<uint32_t>(Infra::getLastError());
}

namespace {
std::atomic<int64_t> g_heldClockMs{0};
}  // namespace

void dbSetClockForTest(int64_t ms) {
    g_heldClockMs = ms;
}

int64_t dbNowMs() {
    const int64_t held = g_heldClockMs.load();
    if (held != 0) return held;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

CTimeChecker::CTimeChecker(uint32_t bit, const char* text, const char* fileName)
    : m_bit(bit), m_text(text), m_fileName(fileName) {
    if ((getLogControl() & DB_LOG_TIMING) != 0) m_start = dbNowMs();
}

CTimeChecker::~CTimeChecker() {
    if (m_start < 0) return;
    DB_INFO(m_bit, "exec %s cost %fs [%s]\n", m_text != nullptr ? m_text : "",
            (dbNowMs() - m_start) / 1000.0, m_fileName != nullptr ? m_fileName : "");
}

}  // namespace Zorvan::Database
