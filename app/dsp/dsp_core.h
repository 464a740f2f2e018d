// The analysis scheduling core: DSP_start starts the analysis stack (node framework,
// configuration, system node, picture decoder, debug console); services are created by "ICRT"
// and deleted by "IDLT" messages to the system node.
#pragma once

#include <stdint.h>

#include "app/dsp/ivf.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SI_TAG_ICRT IVF_TAG('I', 'C', 'R', 'T')
#define SI_TAG_IDLT IVF_TAG('I', 'D', 'L', 'T')
#define SI_TAG_SPCP IVF_TAG('S', 'P', 'C', 'P')
#define SI_TAG_SFEP IVF_TAG('S', 'F', 'E', 'P')
#define SI_TAG_IRST IVF_TAG('I', 'R', 'S', 'T')

#define SI_SYS_NODE_ID 0x1000ffffu

/* "ICRT" body, 32 bytes. The answer sets bAnswered to 1 and srvNodeId to the service node. */
typedef struct {
    uint64_t bAnswered;
    uint32_t chnId;
    uint32_t sceneType;
    uint64_t sceneMask;
    uint64_t reserved;
} SI_ICRT_BODY;
#define SI_ICRT_SRV_NODE_ID(body) (*(uint32_t*)((uint8_t*)(body) + 8))

/* "IDLT" body, 32 bytes. */
typedef struct {
    uint32_t chnId;
    uint32_t sceneType;
    uint8_t reserved[24];
} SI_IDLT_BODY;

/* "SPCP" body: two frame sequences, 0 = none. */
typedef struct {
    uint32_t frmSeq[2];
} SI_SPCP_BODY;

/* "SFEP" body. */
#define SI_SFEP_PIC_MAX 1048576u
typedef struct {
    uint8_t picture[SI_SFEP_PIC_MAX];
    uint32_t picSize;
    uint32_t unused;
    uint32_t decMode;
    uint8_t reserved[12];
} SI_SFEP_BODY;

/* "IRST" result area head, then the result (a frame memory block). */
typedef struct {
    uint32_t length; /* the body length, this head included */
    uint32_t offset; /* of the result behind the head */
} SI_RESULT_HEAD;

int DSP_start(void);
/* -1 when a service was left parked at the stop (a thread of it never returned from its
 * workflow): it, the plug-ins and the node module stay for that thread. */
int DSP_stop(void);
/* The program stops: waits for a handler that has not returned from one call in the time a
 * handler may take give up from now on (IVF_requestStop), so the stop cannot hang on it. */
void DSP_requestStop(void);

/* The system node's and every service node's handler. */
int SI_sysNodeProc(uint32_t srcId, void* user, void* payload, IVF_MSG_HDR* hdr);
int SI_serviceNodeProc(uint32_t srcId, void* user, void* payload, IVF_MSG_HDR* hdr);

uint32_t SI_makeSrvId(uint32_t chn, uint32_t sceneType);

#ifdef __cplusplus
}
#endif
