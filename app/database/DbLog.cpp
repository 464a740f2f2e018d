#include "app/database/DbLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Zorvan::Database {

namespace {

std::atomic<uint32_t> g_logControl{0x3fffffff};

// Until the foundation log is linked in, the level comes from KV_DB_LOG_LEVEL (default: errors
// and warnings) and lines go to standard error in the foundation's layout.
int globalLogLevel() {
    static const int level = [] {
        const char* text = std::getenv("KV_DB_LOG_LEVEL");
        return text != nullptr ? std::atoi(text) : 3;
    }();
    return level;
}

const char* levelName(int level) {
    switch (level) {
        case DB_LEVEL_ERROR: return "error";
        case DB_LEVEL_WARN: return "warn";
        case DB_LEVEL_INFO: return "info";
        default: return "debug";
    }
}

}  // namespace

uint32_t getLogControl() { return g_logControl.load(std::memory_order_relaxed); }
void setLogControl(uint32_t value) { g_logControl.store(value, std::memory_order_relaxed); }

void dbLogWrite(int level, uint32_t bit, const char* file, const char* func, int line, const char* fmt, ...) {
    if (globalLogLevel() < level || (getLogControl() & bit) == 0) return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    const char* source = std::strstr(file, "app/database/");
    std::fprintf(stderr, "[DataBasev2 %s][%s:%d %s] %s", levelName(level), source != nullptr ? source : file, line,
                 func, text);
}

namespace {
thread_local uint32_t t_lastError = 0;
}

void setLastError(uint32_t code) { t_lastError = code; }
uint32_t getLastError() { return t_lastError; }

int64_t dbNowMs() {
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
    DB_INFO(m_bit, "exec %s cost %fs [%s]\n", m_text != nullptr ? m_text : "", (dbNowMs() - m_start) / 1000.0,
            m_fileName != nullptr ? m_fileName : "");
}

}  // namespace Zorvan::Database
