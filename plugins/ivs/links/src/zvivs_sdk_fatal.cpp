// The one fatal path of the link framework and the business layer.
#include <cstdio>
#include <cstdlib>

#include "plugins/ivs/links/zvivs_sdk_core_log.h"

extern "C" void ZVIVS_SDK_Fatal(const char* tag, const char* func, int line) {
    // Nothing safe is left to return to: the state the caller relies on is broken.
    ZVIVS_SDK_Utils_LogPrint(0, 1, "%s ASSERT (%s|%d)\r\n", tag, func, line);
    fflush(stdout);
    abort();
}
