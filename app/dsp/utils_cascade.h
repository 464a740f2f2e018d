// The result cascade: workflows register as nodes named by channel and scene, pass result packets
// to each other, keep a bind list of targets, store results by key and match a box against the
// objects of the bound nodes' stored results.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint16_t chn;
    uint16_t scene;
} UTILS_NODE_NAME;

typedef struct {
    uint16_t chn;
    uint16_t scene;
    uint16_t state;
} UTILS_NODE_INFO;

typedef int (*UTILS_CASCADE_CB)(void* user, void* data);

typedef struct {
    UTILS_NODE_NAME name;
    UTILS_CASCADE_CB matchCb;
    void* matchUser;
    UTILS_CASCADE_CB recvCb;
    void* recvUser;
} UTILS_CASCADE_PARAM;

/* Result packet: a 24-byte head with the object count at byte 20, then 16-byte objects. */
typedef struct {
    uint32_t objId;
    uint32_t unused;
    int16_t x, y, w, h;
} UTILS_CASCADE_OBJ;

/* Match query: key at byte 8 (low 32 bits compared), query object id at 20, box at 24. */
typedef struct {
    uint8_t reserved0[8];
    uint64_t key;
    uint8_t reserved1[4];
    uint32_t objId;
    int16_t x, y, w, h;
} UTILS_CASCADE_QUERY;

typedef struct {
    uint32_t matchedId;
    uint32_t queryId;
    int16_t x, y, w, h;
} UTILS_CASCADE_MATCH;

typedef struct UTILS_CASCADE_NODE UTILS_CASCADE_NODE;

int UTILS_CascadeCreate(const UTILS_CASCADE_PARAM* param, UTILS_CASCADE_NODE** node);
int UTILS_CascadeDelete(UTILS_CASCADE_NODE* node);
int UTILS_CascadeTransmit(UTILS_CASCADE_NODE* node, const UTILS_NODE_NAME* target, void* packet);
int UTILS_CascadeBind(UTILS_CASCADE_NODE* node, const UTILS_NODE_INFO* target);
int UTILS_CascadeUnBind(UTILS_CASCADE_NODE* node, const UTILS_NODE_INFO* target);
int UTILS_CascadeCheckBind(UTILS_CASCADE_NODE* node);
int UTILS_CascadeResultAdd(UTILS_CASCADE_NODE* node, uint64_t key, const void* packet);
int UTILS_CascadeResultCheck(UTILS_CASCADE_NODE* node);
int UTILS_CascadeResultDel(UTILS_CASCADE_NODE* node, uint64_t key);
int UTILS_CascadeMatchTarget(UTILS_CASCADE_NODE* node, const UTILS_CASCADE_QUERY* query);
int UTILS_NodeFind(const UTILS_NODE_NAME* name, UTILS_CASCADE_NODE** node);
int UTILS_NodeExist(const UTILS_NODE_NAME* name);
int UTILS_NodeInfoUpdate(const UTILS_NODE_INFO* info);
int UTILS_NodeCountActive(uint16_t chn, uint32_t* count);
int UTILS_NodeCenterMatch(const void* packet, const uint16_t frameSize[2], uint32_t* objId);
int UTILS_makeObjUuid(void* unused, uint32_t number, char* out);
int UTILS_makeSeqUuid(char* out);

#ifdef __cplusplus
}
#endif
