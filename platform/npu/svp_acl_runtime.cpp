// The NPU runtime on the CPU: bring-up and tear-down.
#include "platform/npu/svp_acl.h"

#include <atomic>

namespace {
std::atomic<int> g_initCount{0};
}

extern "C" svp_acl_error svp_acl_init(const char*)
{
    g_initCount++;
    return SVP_ACL_SUCCESS;
}

extern "C" svp_acl_error svp_acl_finalize(void)
{
    if (g_initCount > 0) g_initCount--;
    return SVP_ACL_SUCCESS;
}
