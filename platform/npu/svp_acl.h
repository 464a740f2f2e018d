/* Stand-in of the chip's NPU runtime, executed on the CPU. Our own declarations. */
#ifndef KV_PLATFORM_NPU_SVP_ACL_H
#define KV_PLATFORM_NPU_SVP_ACL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int svp_acl_error;
#define SVP_ACL_SUCCESS 0

__attribute__((visibility("default"))) svp_acl_error svp_acl_init(const char* config_path);
__attribute__((visibility("default"))) svp_acl_error svp_acl_finalize(void);

#ifdef __cplusplus
}
#endif

#endif
