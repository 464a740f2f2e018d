#include "shared/base/LastError.h"

#include <cstdint>
#include <cstdlib>
#include <map>

#include "shared/base/Function.h"
#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"
#include "shared/base/ThreadSpecific.h"

namespace Zorvan {
namespace Infra {

namespace {

// Built during static initialisation, before any thread can ask.
CThreadSpecific g_lastErrorSlot;
CThreadSpecific g_functionReuseSlot;

struct ErrorTexts {
    CMutex mutex;
    std::map<int, std::string> texts;
};
ErrorTexts* g_errorTexts = nullptr;

void destroyErrorTexts() {
    delete g_errorTexts;
    g_errorTexts = nullptr;
}

ErrorTexts* errorTexts() {
    if (g_errorTexts == nullptr) {
        static CMutex creation;
        CGuard guard(creation);
        if (g_errorTexts == nullptr) {
            g_errorTexts = new ErrorTexts();
            if (std::atexit(destroyErrorTexts) != 0) INFRA_INFO("atexit failed!\n");
        }
    }
    return g_errorTexts;
}

}  // namespace

void setLastError(int code) {
    g_lastErrorSlot.set(reinterpret_cast<void*>(static_cast<intptr_t>(code)));
}

int getLastError() {
    void* value = nullptr;
    if (!g_lastErrorSlot.get(value)) return 0;
    return static_cast<int>(reinterpret_cast<intptr_t>(value));
}

std::string getErrorMessage(int code) {
    ErrorTexts* registry = errorTexts();
    CGuard guard(registry->mutex);
    auto it = registry->texts.find(code);
    return it != registry->texts.end() ? it->second : std::string();
}

void setErrorMessage(int code, const char* text) {
    ErrorTexts* registry = errorTexts();
    CGuard guard(registry->mutex);
    registry->texts[code] = text != nullptr ? text : "";
}

namespace Detail {
void setCurrentFunctionReuse(unsigned int kind) {
    g_functionReuseSlot.set(reinterpret_cast<void*>(static_cast<uintptr_t>(kind)));
}
}  // namespace Detail

}  // namespace Infra
}  // namespace Zorvan
