// The node and message framework of the analysis stack (libivf): module start and stop, the
// block pools, nodes with a receive queue and thread, bindings and message transmission.
//
// A message is a 24-byte node header followed by the payload; every payload begins with the
// 32-byte command header. Messages never leave the process; fields are in machine byte order.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IVF_MSG_MARKER 0xdeadbeefu
#define IVF_SYS_NODE_INDEX 0xffffu

/* A four-character tag in memory order: IVF_TAG('I','C','R','T') reads as 0x54524349. */
#define IVF_TAG(a, b, c, d)                                                                    \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
     ((uint32_t)(uint8_t)(d) << 24))

typedef struct {
    uint8_t a, b, c;
    uint8_t unused;    /* set to 1, not read */
    uint32_t maxNodes; /* must be non-zero */
} IVF_INIT_PARAM;

typedef struct {
    uint32_t magic; /* 0xdeadbeef */
    uint32_t srcId;
    uint32_t dstId;
    uint32_t bNeedAck;
    uint32_t bIsAck;
    uint32_t length; /* payload bytes */
} IVF_MSG_HDR;       /* 24 bytes */

typedef struct {
    uint32_t tag;
    uint32_t bodyLen; /* bytes behind this header */
    uint32_t bufSize; /* bytes the pool block must hold for the payload; 0 = payload length */
    int32_t result;   /* written by the receiving handler */
    uint8_t reserved[16];
} IVF_CMD_HDR; /* 32 bytes */

typedef int (*IVF_EvtHandler)(uint32_t srcId, void* user, void* payload, IVF_MSG_HDR* hdr);

typedef struct {
    uint32_t id;        /* 0xffff: the system node; 0: a free slot */
    uint8_t queDepth;   /* 0 becomes 8 */
    uint8_t bindMaxNum; /* 0 becomes 1, more than 4 becomes 4 */
    uint8_t reserved[6];
    uint64_t createVal; /* kept, not read */
    void* user;
    IVF_EvtHandler OpEvtHandler;
} IVF_NODE_PARAM;

typedef struct {
    uint32_t noCopyBack;
    uint32_t needAck;
} IVF_TRANS_OPT;

typedef struct IVF_NODE IVF_NODE;

#define IVF_NODE_PARKED (-2)

int IVF_init(const IVF_INIT_PARAM* param);
/* IVF_NODE_PARKED when a node was left parked (see IVF_nodeDelete): the module stays up. */
int IVF_deInit(void);
/* The program stops: from now on a wait for a handler that has been in one call for longer than
 * a handler may take gives up (the command fails), messages to it fail at once, and its node's
 * deletion leaves it parked. Cleared by IVF_init and a complete IVF_deInit. */
void IVF_requestStop(void);

void* IVF_memAlloc(uint32_t size);
int IVF_memFree(void* block);
int IVF_memPrint(void);

int IVF_nodeCreate(const IVF_NODE_PARAM* param, IVF_NODE** node);
/* IVF_NODE_PARKED when, after IVF_requestStop, the node's handler never returned: the node is
 * out of reach but its memory and thread stay for the thread that may still come back. */
int IVF_nodeDelete(IVF_NODE* node);
int IVF_nodeBind(IVF_NODE* node, uint32_t dstId);
int IVF_nodeUnBind(IVF_NODE* node, uint32_t dstId);
int IVF_nodeUnBindAll(IVF_NODE* node);
int IVF_nodeBindSysNode(IVF_NODE* node, uint8_t a);
int IVF_nodeTransmit(IVF_NODE* node, void* payload, uint32_t len, const IVF_TRANS_OPT* opt);
/* Send, wait for the answer and find it (result code included) copied over the payload. */
int IVF_nodeExecute(IVF_NODE* node, void* payload, uint32_t len);
/* Post without waiting. */
int IVF_nodePost(IVF_NODE* node, void* payload, uint32_t len);
int IVF_nodeFlush(IVF_NODE* node);
int IVF_nodeGetId(IVF_NODE* node, uint32_t* id);
int IVF_nodeGetBindNum(IVF_NODE* node, uint32_t* num);
int IVF_nodePrint(void);

#ifdef __cplusplus
}
#endif
