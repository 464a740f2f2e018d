#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/osa/osa.h"

namespace {

int initialLevel() {
    const char* v = std::getenv("KESTRAVO_OSA_LOG_LEVEL");
    if (v == nullptr || *v == '\0') return OSA_LOG_WARN;
    return std::atoi(v);
}

std::atomic<int> g_level{initialLevel()};
std::mutex g_hookMutex;  // held while a hook runs, so removing it waits for the call in progress
std::atomic<OSA_LogHook> g_hook{nullptr};
void* g_hookUser = nullptr;

const char* levelWord(int level) {
    switch (level) {
        case 1:
            return "ERR";
        case 2:
            return "WRN";
        case 3:
            return "INF";
        case 4:
        case 5:
            return "DBG";
        default:
            return "TRC";
    }
}

const char* baseName(const char* file) {
    if (file == nullptr) return "";
    const char* slash = std::strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}

}  // namespace

extern "C" {

void OSA_logSetLevel(int level) {
    g_level.store(level);
}
int OSA_logGetLevel(void) {
    return g_level.load();
}

void OSA_logSetHook(OSA_LogHook hook, void* user) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hookUser = user;
    g_hook.store(hook);
}

void OSA_logWriteV2(int level, const char* module, const char* file, int line, const char* fmt,
                    ...) {
    if (fmt == nullptr) return;
    bool print = level <= g_level.load();
    if (!print && g_hook.load(std::memory_order_relaxed) == nullptr)
        return;  // the common case: no lock

    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);

    if (g_hook.load() != nullptr) {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (OSA_LogHook h = g_hook.load())
            h(g_hookUser, level, module != nullptr ? module : "", text);
    }
    if (print) {
        size_t n = std::strlen(text);
        const char* nl = (n > 0 && text[n - 1] == '\n') ? "" : "\n";
        std::fprintf(stderr, "[%s][%s] %s:%d %s%s", module != nullptr ? module : "",
                     levelWord(level), baseName(file), line, text, nl);
    }
}

}  // extern "C"
