// Helper process of the failed-start test: an application that registers with the stand-in
// platform SDK and then, as one whose start failed, returns from main with status 3 without
// ZVOP_SYS_deInit.
#include <cstdio>

#include "platform/sdk/zvop_sys.h"

namespace {

void stop() {}

}  // namespace

int main() {
    ZVOP_SYS_INIT_PARAM param{};
    param.version = ZVOP_SYS_VERSION;
    param.stopCb = stop;
    if (ZVOP_SYS_init(&param) != 0) {
        std::fprintf(stderr, "ZVOP_SYS_init failed\n");
        return 1;
    }
    std::printf("the start failed\n");
    return 3;
}
