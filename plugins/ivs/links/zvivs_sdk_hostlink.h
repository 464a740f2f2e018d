/* Host link: the end of a container's chain of base links. Its task hands every finished meta
 * buffer to the container's out data callback, gives it back to the last base link (which releases
 * the algorithms' results) and counts the frame out on its channel and camera. */
#ifndef ZVIVS_SDK_HOSTLINK_H
#define ZVIVS_SDK_HOSTLINK_H

#include <stdint.h>

#include "plugins/ivs/links/zvivs_sdk_container.h"
#include "plugins/ivs/links/zvivs_sdk_link.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zvivs_sdk_hostlink_s zvivs_sdk_hostlink_t;

int32_t ZVIVS_SDK_HostLink_Create(const zvivs_sdk_hostlink_create_prm_t* prm,
                                  zvivs_sdk_hostlink_t** out);
int32_t ZVIVS_SDK_HostLink_Destroy(zvivs_sdk_hostlink_t* link);
int32_t ZVIVS_SDK_HostLink_Process(zvivs_sdk_hostlink_t* link);
int32_t ZVIVS_SDK_HostLink_Debug(zvivs_sdk_hostlink_t* link, const zvivs_sdk_debug_req_t* req);
uint32_t ZVIVS_SDK_HostLink_GetLinkId(const zvivs_sdk_hostlink_t* link);
const char* ZVIVS_SDK_HostLink_GetName(const zvivs_sdk_hostlink_t* link);
/* The last base link; -1 until one is attached. */
void ZVIVS_SDK_HostLink_SetPrevLinkId(zvivs_sdk_hostlink_t* link, int32_t prevLinkId);

#ifdef __cplusplus
}
#endif

#endif
