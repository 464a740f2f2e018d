// The behaviour link object's state, shared with its bridge: the bridge takes extension objects and
// attribute data from the queues named here while it packs a frame result.
#pragma once

#include <cstdint>

#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"

namespace zvivs_alg {

// One attribute queue (24 bytes): free elements of one attribute type; type 0 marks a free slot.
struct zvivs_tba_attr_que_t {
    ZVIVS_SDK_Osa_QueHndl que;
    uint8_t* elems;
    uint32_t count;
    int32_t type;
};
static_assert(sizeof(zvivs_tba_attr_que_t) == 24, "attribute-queue slot is 24 bytes");

constexpr int kArticleAttrQues = 5;

struct zvivs_sdk_article_obj_t {
    void* engine;  // the bridge handle
    zvivs_sdk_list_node_t node;
    ZVIVS_SDK_Osa_MutexHndl lock;
    ZVIVS_SDK_Utils_MemHndl mem;
    zvivs_tba_frame_result_t* results;
    ZVIVS_SDK_Osa_QueHndl resultQue;
    int32_t depth;
    uint8_t* extObjs;  // 216-byte object records
    ZVIVS_SDK_Osa_QueHndl extQue;
    int32_t extNum;
    zvivs_tba_attr_que_t attrQue[kArticleAttrQues];
    zvivs_tba_create_t rec;
    uint8_t* detIn;  // detected-object capacity x 116 bytes
    uint8_t* trkIn;  // tracked-object capacity x 256 bytes
    // Leading entries of the two arrays the last frame may have written; the rest are zero.
    int32_t detUsed, trkUsed;
};

// Returns an object record's attribute data to their queues (each datum once).
int32_t ZVIVS_SDK_ALG_Article_ReleaseObjAttrResult(zvivs_sdk_article_obj_t* o, uint8_t* objRecord);

}  // namespace zvivs_alg
