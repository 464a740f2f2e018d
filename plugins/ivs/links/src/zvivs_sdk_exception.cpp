// The host's exception callback behind the thread pool's monitor.
#include "plugins/ivs/links/zvivs_sdk_exception.h"

#include <cstring>

#include "plugins/common/zvivs_vds_api.h"
#include "plugins/ivs/links/zvivs_sdk_core_log.h"

static_assert(sizeof(zvivs_exception_reg_t) == 128, "registration layout");
static_assert(sizeof(zvivs_exception_report_t) == 136, "report layout");

namespace {

zvivs_exception_reg_t s_reg;

}  // namespace

extern "C" {

const zvivs_exception_reg_t* ZVIVS_SDK_GetExceptionCbReg(void) {
    return &s_reg;
}

int32_t ZVIVS_SDK_ForwardException(void* user, ZVIVS_SDK_Utils_ThrPoolTimeoutInfo* info) {
    (void)user;
    zvivs_exception_cb_fn cb = __atomic_load_n(&s_reg.callback, __ATOMIC_ACQUIRE);
    if (!cb || !info) return 0;
    zvivs_exception_report_t report;
    memset(&report, 0, sizeof(report));
    report.pid = (uint32_t)info->pid;
    report.tid = (uint32_t)info->tid;
    report.taskId = (uint32_t)info->algId;
    report.taskName = info->algName;
    report.elapsedMs = info->consumeMs;
    int32_t r = cb(s_reg.user, &report);
    // The host's answer is its own business: a refusal is reported, the monitor goes on.
    if (r != 0)
        ZVIVS_IDS_WARN("host exception callback returned %d for task %s\n", r,
                       info->algName ? info->algName : "");
    return 0;
}

int32_t ZVIVS_Debug_RegCb(const zvivs_exception_reg_t* reg) {
    if (!reg) {
        ZVIVS_IDS_ERR("Param is error!\n");
        return ZVIVS_VDS_EPARAM;
    }
    s_reg.user = reg->user;
    s_reg.periodMs = reg->periodMs;
    s_reg.thresholdMs = reg->thresholdMs;
    memcpy(s_reg.reserved, reg->reserved, sizeof(s_reg.reserved));
    __atomic_store_n(&s_reg.callback, reg->callback, __ATOMIC_RELEASE);
    ZVIVS_IDS_WARN("Please Use zvivs_common_interface_t::RegisterExceptionCb() instead!\n");
    ZVIVS_SDK_Utils_ThrPoolExceptCb cb;
    memset(&cb, 0, sizeof(cb));
    cb.callback = ZVIVS_SDK_ForwardException;
    cb.user = nullptr;
    cb.periodMs = reg->periodMs < 10 ? 10 : reg->periodMs;
    cb.thresholdMs = reg->thresholdMs < 10 ? 10 : reg->thresholdMs;
    return ZVIVS_SDK_Utils_ThrPool_RegExceptCb(&cb);
}

}  // extern "C"
