// The IDS build's bring-up and take-down entries of the classification library.
#include <cstdio>

#include "plugins/common/zoo/zvivs_balg_oc.h"

extern "C" int32_t ZVIVS_BALG_OC_Init(void) {
    return 0;
}

extern "C" int32_t ZVIVS_BALG_OC_DeInit(void) {
    std::printf("call %s success\n", "ZVIVS_BALG_OC_DeInit");
    return 0;
}
