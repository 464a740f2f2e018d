// The container's records, shared by the container and its debug console.
#pragma once

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"
#include "plugins/ivs/links/src/zvivs_core_util.h"
#include "plugins/ivs/links/zvivs_sdk_baselink.h"
#include "plugins/ivs/links/zvivs_sdk_hostlink.h"

namespace zvivs {

// Holds the state of a container and of the links in it as records chained through list nodes
// embedded in them. A walk over such a list yields plain nodes, and the two inline helpers turn a
// node back into the record around it.
struct LinkNode {
    ListNode node;
    uint32_t linkMode;
    uint32_t runFlags;
    zvivs_sdk_baselink_obj_t* link;
    uint32_t algCount;
    uint32_t algIds[ZVIVS_SDK_CONTAINER_MAX_ALGS];
};

struct Container {
    char name[128];
    uint32_t bufFactorA, bufFactorB, bufFactorBSync, debug, poolThreads, perCpuThreads, poolPolicy,
        poolPriority;
    uint32_t maxBatch, minBatch, perHandleTracking, linkTskPolicy, linkTskPriority;
    zvivs_sdk_thr_monitor_t thrMonitor;
    zvivs_sdk_out_data_cb outDataCb;
    uint32_t algCount;
    uint32_t multiCam;
    ListNode links;
    uint32_t linkCount;
    uint32_t hostLinkId;
    zvivs_sdk_hostlink_t* hostLink;
    ZVIVS_SDK_Utils_RbTreeHndl chnTable;
    ZVIVS_SDK_Osa_MutexHndl chnMutex;
    ZVIVS_SDK_Osa_MutexHndl outQMutex;
    // This container's own place in a list of containers, whereas links above is the head of its
    // list of LinkNode records.
    ListNode node;
    uint32_t timeSwitch;
    ZVIVS_SDK_Utils_MemHndl mem;
    zvivs_sdk_container_ops_t* ops;
};

// Valid only for a node embedded in a LinkNode; the list head in Container is not one, so a walk
// must stop before converting it.
inline LinkNode* linkNodeOf(ListNode* n) {
    return containerOf(n, &LinkNode::node);
}
inline Container* containerOfNode(ListNode* n) {
    return containerOf(n, &Container::node);
}

// The container module: containers in creation order under the module mutex.
CoreModule& containerModule();
LinkNode* ZVIVS_Container_FindLink(Container* c, uint32_t algId);

}  // namespace zvivs
