// The frame every workflow module is built on: the creation parameters and the configuration
// reads, the plug-in bring-up steps, the frame and result slots with their free and done queues,
// the result thread, GetResult's {length + 8, 0, block}, the console words of "GNRL", the debug
// registration, the video format and the checked path of a debug dump. A module embeds one
// WKFL_FRAME at the start of its object and passes its constants record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/dsp/adl.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/ivf_debug.h"
#include "app/dsp/wkf_box.h"
#include "app/dsp/wkfl_comm.h"
#include "platform/algplugins/zvivs_vds_ext.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_inter_ai.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WKFL_FRAME_REC_SIZE 112
#define WKFL_WORDS_MAX 10
#define WKFL_WORD_LEN 16

/* What differs between modules that share the frame. */
typedef struct {
    const char* module;       /* debug-console prefix: "ivs", "bmd", "wsm" */
    const char* debugNameFmt; /* "%s_%d" or "%s_%u", with the prefix and the channel */
    uint32_t magic;
    uint16_t slotNum;         /* result slots and queue depth */
    const char* resultThread; /* name of the result thread */
    int32_t unknownTagResult; /* what Config answers to a tag it does not know */
    const char* txtNullObj;   /* a null object */
    const char* txtMagic;     /* a wrong magic; gets the channel */
} WKFL_FRAME_CONST;

/* A frame or result slot. */
typedef struct {
    uint32_t rztFlags;    /* bit 1: carries a result; 2: result block, 0: frame only */
    uint32_t holders;     /* plug-in calls still holding the frame */
    uint8_t* desc;        /* frame descriptor copy, allocated once */
    uint32_t resultLen;   /* bytes of the result block */
    void* result;         /* the result block (IVF_memAlloc) */
    uint8_t preallocated; /* the block lives with the slot */
    uint16_t index;
    void* ext; /* the module's own per-slot data */
} WKFL_SLOT;

/* The frame descriptor fields the workflows read (the 112-byte record of the core). */
typedef struct {
    uint64_t timeStamp; /* 0: the workflow's hand-in time in its own copy */
    uint8_t reserved0[8];
    uint32_t frmSeq; /* 16 */
    uint32_t reserved1;
    uint16_t width, height, stride, format; /* 24: format 3 NV12, 4 NV21 */
    uint64_t phyAddr;                       /* 32 */
    uint64_t virAddr;                       /* 40: luma; chroma follows height x stride later */
    uint64_t ptsUs;                         /* 48: capture time of the platform */
    uint8_t platform[56];
} WKFL_FRAME_REC;

typedef struct {
    uint32_t magic; /* first word of every module object */
    const WKFL_FRAME_CONST* k;
    WKFL_COMM_BASE comm;
    SubIliParam param;
    ANLS_PD_INFO pdInfo;
    ANLS_PD_ALG_CFG pdCfg;
    ANLS_SVC_CFG svcCfg;
    uint16_t chn;
    /* the plug-in */
    ADL_VDS_OPS ops;
    char libPath[ADL_SO_PATH_MAX];
    char cfgPath[256]; /* the resolved configuration path when it goes in the capability record */
    uint8_t libOpen;
    uint8_t inited; /* Init succeeded: UnInit is owed */
    ivs_handle_t* handle;
    zvivs_caps_t caps;
    /* slots */
    WKFL_SLOT* slots;
    uint16_t slotNum;
    OSA_MutexHndl relMutex; /* serialises the holder counts of the release path */
    /* result thread: the semaphore and thread of comm.resultTask */
    uint8_t threadStarted;
    /* debug console */
    char dbgName[32];
    uint8_t dbgRegistered;
    ZVOP_INTER_AI_pushResultFn pushResult;
} WKFL_FRAME;

/* ---- checks and set-up ---------------------------------------------------------------------- */
/* 0 when the object is a live module of the constants' kind (logs the constants' texts). */
int WKFL_frameCheck(const void* obj, const WKFL_FRAME_CONST* k);
/* Sets magic and constants and copies the creation parameters. */
void WKFL_frameInit(WKFL_FRAME* f, const WKFL_FRAME_CONST* k, const SubIliParam* param);
/* Service configuration by service id (the channel), then product configuration by scene type
 * and that channel.
 * 0, -1 for the product configuration, -2 for the service configuration. */
int WKFL_frameReadCfg(WKFL_FRAME* f);
/* Looks up ZVOP_INTER_AI_pushResult (may stay null). */
void WKFL_frameFindPush(WKFL_FRAME* f);

/* ---- plug-in bring-up: each returns the plug-in's code (or -1) ----------------------------- */
/* Binds the entry points: the file with `dlopen`, else the program's built-in stubs. The five
 * mandatory entries must exist; -1 otherwise (the file is closed again). */
int WKFL_vdsOpen(WKFL_FRAME* f, const char* libPath, int dlopen);
int WKFL_vdsSetCfgFile(WKFL_FRAME* f, const char* path);
/* Puts the resolved path into the capability record's pcfg_file instead; -1 when too long. */
int WKFL_vdsCfgInCaps(WKFL_FRAME* f, const char* path);
int WKFL_vdsInit(WKFL_FRAME* f);
/* Zeroes the capability record, sets its size and calls GetCap. */
int WKFL_vdsGetCap(WKFL_FRAME* f);
int WKFL_vdsCreateHandle(WKFL_FRAME* f);
/* Registers {fn, user = f} through the handle slot at byte `slot` (528, 536, 544, 584). */
int WKFL_vdsRegister(WKFL_FRAME* f, size_t slot, void* fn);
/* 1 when the handle is set and every slot offset of the list is set. */
int WKFL_vdsHasSlots(const WKFL_FRAME* f, const size_t* slots, size_t count);
/* Destroys the handle (0 when there is none). A failed Destroy keeps the handle and returns its
 * code: the caller must then keep everything the plug-in can still reach. */
int WKFL_vdsDestroy(WKFL_FRAME* f);
/* UnInit when owed, then closes the file. */
int WKFL_vdsUnInit(WKFL_FRAME* f);

/* ---- slots and queues --------------------------------------------------------------------- */
/* The queues and k->slotNum slots, each with a descBytes copy and, with resultBytes > 0, its
 * block from the start; every slot on the free queue. 0 or -1 (nothing left behind). */
int WKFL_frameSlotsInit(WKFL_FRAME* f, uint32_t descBytes, uint32_t resultBytes);
void WKFL_frameSlotsFree(WKFL_FRAME* f);
/* A free slot without waiting; with resultBytes > 0 a zeroed block of that size (taken now
 * unless the slot has its own). NULL when none. */
WKFL_SLOT* WKFL_frameSlotTake(WKFL_FRAME* f, uint32_t resultBytes);
/* Back to the free queue; a block taken by WKFL_frameSlotTake is given back. */
int WKFL_frameSlotGive(WKFL_FRAME* f, WKFL_SLOT* slot);
/* The slot of a plug-in image (its private reference), NULL when it is not one of ours. */
WKFL_SLOT* WKFL_frameSlotOf(const WKFL_FRAME* f, const void* priv);
/* One more plug-in call holds the slot's frame: 0, or -1 when its frame is gone already. */
int WKFL_frameHold(WKFL_FRAME* f, WKFL_SLOT* slot);
/* One holder fewer; the last one returns the frame (OpReleaseData; its code in *releaseRc),
 * clears bit 0 of rztFlags and puts the slot on the free queue (waiting; its code in *putRc).
 * Returns 1 when the frame went back, 0 when it is still held, -1 when no holder was left (the
 * slot is then not touched: every slot is on the free queue at most once). */
int WKFL_frameUnhold(WKFL_FRAME* f, WKFL_SLOT* slot, int* releaseRc, int* putRc);
/* Copies {length + 8, 0, block} of the next done slot into out and frees the slot; -1 when none
 * arrived within waitMs. */
int WKFL_frameGetResult(WKFL_FRAME* f, void* out, int32_t waitMs);

/* ---- result thread -------------------------------------------------------------------------- */
/* A workflow thread: policy 1, priority midway between the policy's minimum and maximum. */
int WKFL_frameThread(OSA_ThrEntry entry, void* arg, const char* name, OSA_ThrHndl* out);
/* The result semaphore and the result thread. */
int WKFL_frameStartThread(WKFL_FRAME* f, OSA_ThrEntry entry, void* arg);
/* Asks the thread to leave, wakes it and waits until it has ended; the semaphore stays. */
int WKFL_frameStopThread(WKFL_FRAME* f);
void WKFL_frameDeleteSem(WKFL_FRAME* f);
/* The exit request of the result thread (the common base keeps it as a plain byte). */
int WKFL_frameQuitting(const WKFL_FRAME* f);
/* Process-done: posts the result semaphore. */
int WKFL_framePostDone(WKFL_FRAME* f);

/* ---- formats, console, dumps ------------------------------------------------------------ */
int WKFL_frameSetFormat(WKFL_FRAME* f, uint16_t format, uint16_t fps, uint16_t width,
                        uint16_t height);
/* The service's first video format at its fixed frame rate. */
int WKFL_frameSetSvcFormat(WKFL_FRAME* f);
/* The four tag characters, NUL-terminated. */
void WKFL_frameTagText(uint32_t tag, char out[5]);
/* Splits a "GNRL" body {uint32 count, 10 x char[16]}: at most 10 words, each ended within its 16
 * bytes, into words and argv (pointing into words). Returns the word count, -1 for a body too
 * short. */
int WKFL_frameWords(const void* body, uint32_t bodyLen, char words[WKFL_WORDS_MAX][WKFL_WORD_LEN],
                    char* argv[WKFL_WORDS_MAX]);
int WKFL_frameDebugRegister(WKFL_FRAME* f, IVF_DebugCmdFunc fn);
int WKFL_frameDebugUnRegister(WKFL_FRAME* f);
/* The path of a debug dump file `name` in directory `dir`: 0 and the resolved path when it lies
 * inside "/mnt/appdata" (after resolving "." and ".." and every link on the way, the file's own
 * included; the name holds no '/'), -1 otherwise. */
int WKFL_frameDumpPath(const char* dir, const char* name, char* out, size_t cap);
/* The hand-in time in milliseconds and the wall clock's seconds. */
uint64_t WKFL_frameNowMs(void);
/* The console help: the build line, then each of the lines as it is. */
void WKFL_frameHelp(const char* const* lines, size_t count);
/* The attributes of a plug-in object that its list holds (its count cut to 0..ZVIVS_OBJ_ATTR_MAX).
 */
static inline int32_t WKFL_attrCount(const zvivs_pub_obj_info_t* o) {
    return o->attr_num < 0 ? 0
                           : (o->attr_num > ZVIVS_OBJ_ATTR_MAX ? ZVIVS_OBJ_ATTR_MAX : o->attr_num);
}

/* A workflow row of the six operations with the data thread pinned by cpuMask (0: not pinned)
 * and one input of video. */
WkfBox WKFL_frameRow(int (*create)(const SubIliParam*, void**), int (*del)(void*),
                     int (*config)(void*, void*), int (*size)(void*), int (*process)(void*, void*),
                     int (*result)(void*, void*, int32_t), uint16_t cpuMask);

#ifdef __cplusplus
}

#include <new>

namespace wkfl {
// A module object M (its WKFL_FRAME first, as `f`): zeroed memory, constructed; NULL when none.
template <class M>
M* newModule() {
    void* mem = OSA_memUCallocAlign(sizeof(M), 0);
    return mem != nullptr ? new (mem) M() : nullptr;
}
// Clears the magic (a late call on a stale handle is refused), destroys and frees.
template <class M>
void freeModule(M* m) {
    m->f.magic = 0;
    m->~M();
    OSA_memUFree(m);
}
// The handle as a live module of the constants' kind, NULL (logged) otherwise.
template <class M>
M* checkedAs(void* h, const WKFL_FRAME_CONST* k) {
    return WKFL_frameCheck(h, k) == 0 ? static_cast<M*>(h) : nullptr;
}
}  // namespace wkfl
#endif
