// Helper process of the stop watchdog test: an application whose stop callback never returns.
// It registers with the stand-in platform SDK, says "ready" on stdout and then only waits; the
// test sends it SIGTERM.
#include <unistd.h>

#include <cstdio>

#include "platform/sdk/zvop_sys.h"

namespace {

void neverReturns() {
    for (;;) ::pause();
}

}  // namespace

int main() {
    ZVOP_SYS_INIT_PARAM param{};
    param.version = ZVOP_SYS_VERSION;
    param.stopCb = neverReturns;
    if (ZVOP_SYS_init(&param) != 0) {
        std::fprintf(stderr, "ZVOP_SYS_init failed\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}
