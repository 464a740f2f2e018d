/* Base link: one stage of a container's pipeline. Its task serves link messages, copies the
 * headers of new meta buffers into its own output buffers, runs its algorithms (on the shared
 * thread pool "ThrPool_baselink", or on the task for synchronous links) and hands the buffers to
 * the next link. Created and driven by the container (zvivs_sdk_container.h). */
#ifndef ZVIVS_SDK_BASELINK_H
#define ZVIVS_SDK_BASELINK_H

#include <stdint.h>

#include "plugins/ivs/links/zvivs_sdk_container.h"
#include "plugins/ivs/links/zvivs_sdk_link.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zvivs_sdk_baselink_s zvivs_sdk_baselink_t; /* the link's state */
typedef struct zvivs_sdk_baselink_obj_s zvivs_sdk_baselink_obj_t;

/* The base-link record: the handle the container keeps. */
struct zvivs_sdk_baselink_obj_s {
    zvivs_sdk_baselink_t* state;
    zvivs_sdk_link_obj_t link;
    int32_t prevLinkId; /* -1: first link, reads its own input queue */
    int32_t nextLinkId; /* -1: none */
    uint32_t hostNext;  /* 1: the next link is the container's host link */
    int32_t (*AlgAttach)(zvivs_sdk_baselink_obj_t* link, const zvivs_sdk_alg_desc_t* desc,
                         const zvivs_sdk_alg_attach_prm_t* prm);
    int32_t (*Debug)(zvivs_sdk_baselink_obj_t* link, const zvivs_sdk_debug_req_t* req);
    int32_t (*FillStatItems)(zvivs_sdk_baselink_obj_t* link,
                             zvivs_sdk_baselink_stat_items_t* items);
};

int32_t ZVIVS_SDK_BaseLink_Create(const zvivs_sdk_baselink_create_prm_t* prm,
                                  zvivs_sdk_baselink_obj_t** out);
int32_t ZVIVS_SDK_BaseLink_Destroy(zvivs_sdk_baselink_obj_t* link);

#ifdef __cplusplus
}
#endif

#endif
