// The workflow operation row (one per workflow number) and what a workflow receives at its
// creation. The workflow modules fill the 28-row table with ANLS_wkfTableSet before the core
// starts; ANLS_wkfRegister files the rows that have a create operation.
#pragma once

#include <stdint.h>

#include "app/dsp/anls_cfg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint16_t policy;
    uint16_t thrPriType; /* 0 minimum, 1 midpoint, 2 maximum, 3 thrPriVal */
    uint16_t thrPriVal;
    uint16_t cpuMask; /* bit i = CPU i, 0 = no pinning */
    uint8_t reserved[8];
} SI_THR_ATTR;

/* Format request of OpSetFormat. */
typedef struct {
    uint32_t reserved;
    uint16_t format;
    uint16_t fps;
    uint16_t width;
    uint16_t height;
} SI_FORMAT_REQ;

struct SI_SERVICE;

typedef struct {
    struct SI_SERVICE* service;
    uint64_t param;
    void* vsf;
    uint32_t srvId;
    uint32_t sceneType;
    uint64_t sceneMask;
    uint16_t bufDepth;
    int (*OpSetFormat)(struct SI_SERVICE* service, const SI_FORMAT_REQ* req);
    int (*OpReleaseData)(struct SI_SERVICE* service, uint32_t frmSeq);
    int (*OpControl)(struct SI_SERVICE* service, uint32_t code);
    int (*OpNonRtResultHook)(struct SI_SERVICE* service, uint32_t frmSeq);
} SubIliParam;

#define SI_CTRL_START 1
#define SI_CTRL_PAUSE 2
#define SI_CTRL_START_ALL 5

typedef struct WkfBox {
    uint64_t param; /* handed to OpCreate inside the creation parameters */
    int (*OpCreate)(const SubIliParam* param, void** handle);
    int (*OpDelete)(void* handle);
    int (*OpConfig)(void* handle, void* payload);
    int (*OpGetResultSize)(void* handle);
    int (*OpProcess)(void* handle, void* frame); /* the 112-byte frame record (ZVOP_YUV_FRAME) */
    int (*OpGetResult)(void* handle, void* area, int32_t waitMs);
    void* OpReserved; /* never called */
    int (*OpFrameReleaseHook)(void* handle, uint32_t frmSeq);
    SI_THR_ATTR dataThrAttr;
    SI_THR_ATTR resultThrAttr;
    ANLS_VIGRP_CFG viGrp;
} WkfBox;

int ANLS_wkfTableSet(uint32_t index, const WkfBox* row);
int ANLS_wkfRegister(void);
int ANLS_wkfUnRegister(void);
int ANLS_wkfGet(uint32_t index, WkfBox* row);

#ifdef __cplusplus
}
#endif
