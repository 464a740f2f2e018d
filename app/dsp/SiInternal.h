// What the scheduling core's files share: the service record, the channel operation tables and
// the core state.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/dsp/anls_cfg.h"
#include "app/dsp/common_dec.h"
#include "app/dsp/dsp_core.h"
#include "app/dsp/ivf.h"
#include "app/dsp/wkf_box.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_yuv.h"

struct SI_SERVICE;

// The six operations of a video source.
struct SI_CHAN_OPT {
    int (*OpCreate)(SI_SERVICE* service, void** vsf);
    int (*OpSetFormat)(void* vsf, const SI_FORMAT_REQ* req);
    int (*OpGetData)(void* vsf, ZVOP_YUV_FRAME* slot);
    int (*OpReleaseData)(void* vsf, uint32_t frmSeq);
    int (*OpDelete)(void* vsf);
    int (*OpAddRef)(void* vsf, uint32_t frmSeq);
};

enum { SI_THR_NOT_STARTED = 0, SI_THR_RUNNING = 1, SI_THR_PAUSED = 2, SI_THR_ENDED = 3 };

struct SI_SERVICE {
    SI_SERVICE* next;
    uint32_t srvId;
    uint32_t sceneType;
    uint64_t sceneMask;
    uint32_t wkflIndex;
    uint32_t bufDepth;
    ANLS_PD_INFO pdInfo;
    ANLS_VIGRP_CFG viGrpCfg;
    ANLS_VC_CFG vcCfg;
    void* wkfHandle;
    WkfBox wkfBox;
    void* vsf;
    const SI_CHAN_OPT* chanOpt;
    std::atomic<IVF_NODE*> node;  // read by the result thread
    OSA_ThrHndl dataThr;
    std::atomic<uint8_t> dataRun;
    std::atomic<uint8_t> dataEnable;
    std::atomic<uint32_t> dataThrStatus;
    OSA_ThrHndl resultThr;
    std::atomic<uint8_t> resultRun;
    std::atomic<uint8_t> resultEnable;
    std::atomic<uint32_t> resultThrStatus;
    std::atomic<uint16_t> fixedFps;  // rewritten by OpSetFormat while the data thread runs
};

#define SI_CAPS_CHANNELS 6

struct SI_CORE {
    bool started;
    IVF_NODE* sysNode;
    SI_SERVICE* services;
    OSA_MutexHndl listLock;
    int chnNum;
    ZVOP_YUV_CHN_CAPS caps[SI_CAPS_CHANNELS];
    COMMON_DEC_HANDLE decoder;
    std::atomic<uint32_t> decSeq;
};

SI_CORE& SI_core();
const SI_CHAN_OPT* SI_pollingChanOpt();
const SI_CHAN_OPT* SI_pourChanOpt();

int SI_startThreads(SI_SERVICE* service);
// False when, at a stop, a thread did not end in the time a handler may take: it still runs in
// the service, which must then stay.
bool SI_stopThreads(SI_SERVICE* service);
int SI_cmdSfepFunc(SI_SERVICE* service, void* payload);

// The callbacks handed to workflows in SubIliParam.
int SI_OpSetFormat(SI_SERVICE* service, const SI_FORMAT_REQ* req);
int SI_OpReleaseData(SI_SERVICE* service, uint32_t frmSeq);
int SI_OpControl(SI_SERVICE* service, uint32_t code);
int SI_OpNonRtResultHook(SI_SERVICE* service, uint32_t frmSeq);
