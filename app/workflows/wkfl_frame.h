// The frame every workflow module is built on. A module is one constant WKFL_MODULE (its data:
// identity, texts, slots, thread, the tags it answers) and the hooks where it really differs
// (its own set-up, the plug-in's records, handing a frame to its plug-in, reading a result); the
// frame runs the six operations of its row: creation with the plug-in's bring-up, the slots, the
// result thread and the debug registration, deletion, the configuration commands, the result
// size, frame processing and GetResult's {length + 8, 0, block}, each with its checks. A module
// embeds one WKFL_FRAME at the start of its object. The steps the frame runs stay callable on
// their own (below) for the modules' hooks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/dsp/adl.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/ivf_debug.h"
#include "app/dsp/wkf_box.h"
#include "app/dsp/wkfl_comm.h"
#include "app/workflows/wkfl_records.h"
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

struct WKFL_MODULE;

typedef struct {
    uint32_t magic; /* first word of every module object */
    const WKFL_FRAME_CONST* k;
    const struct WKFL_MODULE* mod; /* the module's descriptor (its k is the constants above) */
    OSA_MutexHndl lock;            /* the module lock: Config's commands and the module's state */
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
 * block from the start; every slot on the free queue. 0, -2 when the queues could not be made,
 * -1 for the slots (nothing left behind). */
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
/* The head of GetResult's out record; the block follows it. */
typedef struct {
    uint32_t length; /* the block's length + 8; 0 for no result */
    uint32_t reserved;
} WKFL_RESULT_HEAD;
/* GetResult's out record {length + 8, 0, block} (block may be NULL when length is 0). */
void WKFL_frameResultOut(void* out, const void* block, uint32_t length);
/* Only the head {length + 8, 0}, for a block a module built in place at out + 8. */
void WKFL_frameResultHead(void* out, uint32_t length);
/* GetResult's out record of a frame without a result: {0, 0}, which the core posts as nothing. */
void WKFL_frameNoResult(void* out);
/* Copies {length + 8, 0, block} of the next done slot into out and frees the slot; -1 when none
 * arrived within waitMs. */
int WKFL_frameGetResult(WKFL_FRAME* f, void* out, int32_t waitMs);

/* ---- result thread -------------------------------------------------------------------------- */
/* A workflow thread: policy 1, priority midway between the policy's minimum and maximum. */
int WKFL_frameThread(OSA_ThrEntry entry, void* arg, const char* name, OSA_ThrHndl* out);
/* The result semaphore and the result thread. */
int WKFL_frameStartThread(WKFL_FRAME* f, OSA_ThrEntry entry, void* arg);
/* Asks the thread to leave, wakes it and waits until it has ended; the semaphore stays. */
int WKFL_frameStopThread(WKFL_FRAME* f, int* deleteRc = nullptr);  // deleteRc: OSA_thrDelete's
int WKFL_frameDeleteSem(WKFL_FRAME* f);                            // OSA_semDelete's; 0 without
/* The exit request of the result thread (the common base keeps it as a plain byte). */
int WKFL_frameQuitting(const WKFL_FRAME* f);
/* Process-done: posts the result semaphore. */
int WKFL_framePostDone(WKFL_FRAME* f);

/* ---- pictures and per-frame records ----------------------------------------------------- */
/* The function-mask record a per-frame configuration points to (func_mask): byte size 64 and the
 * 64-bit function mask at 8. */
typedef struct {
    uint32_t byte_size;
    uint32_t reserved0;
    uint64_t mask; /* 8 */
    uint8_t reserved1[48];
} WKFL_FUNC_MASK;
static_assert(sizeof(WKFL_FUNC_MASK) == 64, "function-mask record is 64 bytes");
static_assert(offsetof(WKFL_FUNC_MASK, mask) == 8, "function mask at 8");

/* Fills the function-mask record with its size and the mask. */
void WKFL_frameFuncMask(WKFL_FUNC_MASK* m, uint64_t mask);
/* The per-frame configuration of the object-list kind, zeroed, pointing at the mask record. */
void WKFL_framePerFrame(zvivs_vds_per_frame_cfg_t* c, WKFL_FUNC_MASK* m);

/* A rule record with one function block: size, identity, base type (0 line, 1 region, 3 fence),
 * enable flag and the geometry; the other words stay as they were. */
void WKFL_frameRule(zvivs_rule_cfg_t* r, uint32_t id, uint32_t type, uint32_t enable,
                    void* geometry, void* function);
/* A region geometry: its size word 160 and the 124-byte point list (count, then up to 30 points).
 */
void WKFL_frameRegion(zvivs_alert_region_info_t* g, const void* polyline);

/* Writes a command record's head (zvivs_vds_algorithm_t): its byte size (64, 128 or 256) and
 * its command code; the payload follows at 8. */
void WKFL_frameAlgHead(void* rec, uint32_t size, uint32_t type);
/* UpdateAlgorithmInfo with a command record (its head first); -1 without a handle or entry. */
int WKFL_frameAlgCmd(ivs_handle_t* h, void* rec);

/* "IVEN": the enable word ("SFMT" is WKFL_SFMT_BODY of wkfl_records.h). */
typedef struct {
    uint32_t enable;
} WKFL_IVEN_BODY;
static_assert(sizeof(WKFL_IVEN_BODY) == 4, "enable");

/* A command of one payload word (128 bytes): the sensitivity (0x200d), the snapshot match mode
 * (0x2008). */
typedef struct {
    zvivs_vds_algorithm_t head; /* 128, the command code */
    uint32_t value;             /* 8 */
    uint8_t reserved[116];
} WKFL_ALG_WORD;
static_assert(sizeof(WKFL_ALG_WORD) == 128 && offsetof(WKFL_ALG_WORD, value) == 8,
              "one-word command is 128 bytes, its word at 8");
/* UpdateAlgorithmInfo with a one-word command of the code type. */
int WKFL_frameAlgWord(ivs_handle_t* h, uint32_t type, uint32_t value);

/* A region list of at most 10 regions (the count, then the regions), as the region filter takes
 * it. */
typedef struct {
    uint32_t count;
    WKFL_REGION30 regions[10];
} WKFL_REGIONS;
static_assert(sizeof(WKFL_REGIONS) == 1244, "region list");

/* The region-filter command (0x2002): the region lists the plug-in looks in and leaves out, each
 * {count, then regions of 124 bytes: point count and up to 30 points}. */
typedef struct {
    zvivs_vds_algorithm_t head; /* 128, 0x2002 */
    const void* regions;        /* 8 */
    const void* masks;          /* 16: none when null */
    uint8_t more[104];          /* 24: the module's own words */
} WKFL_REGION_FILTER;
static_assert(sizeof(WKFL_REGION_FILTER) == 128, "region-filter command is 128 bytes");
static_assert(offsetof(WKFL_REGION_FILTER, regions) == 8, "region list at 8");
static_assert(offsetof(WKFL_REGION_FILTER, masks) == 16, "mask list at 16");
static_assert(offsetof(WKFL_REGION_FILTER, more) == 24, "module words from 24");

/* The command zeroed, its head and the two lists. */
void WKFL_frameRegionFilter(WKFL_REGION_FILTER* r, const void* regions, const void* masks);
/* A region list of one region, the whole picture: 4 points on the 0..1023 grid (the list's first
 * 24 bytes; the rest stays as it was). */
void WKFL_frameWholeRegion(void* list);

/* The video-information record of UpdateVideoInfo, the plug-in's and the calibration's: the
 * picture's size and strides, its plane count, its colour code (12 NV12, 15 NV21) and the frame
 * rate in hundredths. */
typedef struct {
    uint32_t width, height, stride, planes, colour, uvStride; /* 0 .. 20 */
    uint8_t reserved0[12];
    uint32_t rate; /* 36 */
    uint8_t reserved1[24];
} WKFL_VIDEO_INFO;
static_assert(sizeof(WKFL_VIDEO_INFO) == 64, "video-information record is 64 bytes");
static_assert(offsetof(WKFL_VIDEO_INFO, colour) == 16, "colour code at 16");
static_assert(offsetof(WKFL_VIDEO_INFO, uvStride) == 20, "chroma stride at 20");
static_assert(offsetof(WKFL_VIDEO_INFO, rate) == 36, "frame rate at 36");

/* The record of the largest picture, 3840 x 2160 in two planes, in the colour of pixel format
 * `format` (3 NV12, else NV21), at `rate`. */
void WKFL_frameVideoMax(WKFL_VIDEO_INFO* v, uint16_t format, uint32_t rate);
/* UpdateVideoInfo with the record; -1 without a handle or entry. */
int WKFL_frameVideoInfo(ivs_handle_t* h, WKFL_VIDEO_INFO* v);

/* ---- formats, console, dumps ------------------------------------------------------------ */

/* The plug-in picture of a frame: size and stride, the plane count, the colour code (12 for pixel
 * format 3 NV12, 15 for 4 NV21), the chroma stride, the rate word (0 leaves it 0), both planes'
 * addresses (the chroma plane follows height x stride; a missing physical address stays 0), the
 * host's private word, the per-frame record, the record size and the frame sequence. The colour
 * code, or 0 for another pixel format (colour code and plane addresses then stay 0). */
uint32_t WKFL_framePicture(const WKFL_FRAME_REC* d, int32_t planes, uint32_t rate, void* priv,
                           void* perFrame, zvivs_pic_v2_t* img);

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

#include <initializer_list>
#include <new>
#include <type_traits>

#include "app/dsp/ivf.h"

struct WKFL_FACE_ALG;

/* The byte of a plug-in handle's entry, by its name. */
#define WKFL_HANDLE_SLOT(member) offsetof(ivs_handle_t, member)

namespace wkfl {

// What a line of the frame's steps is given besides its printf format.
enum class Args : uint8_t {
    Code,       // (code)
    ChnCode,    // (channel, code)
    Tag,        // (tag text)
    ChnTag,     // (channel, tag text)
    TagLen,     // (tag text, body length, length needed)
    ChnTagLen,  // (channel, tag text, body length, length needed)
    TagWord,    // (tag as a number)
    ChnText,    // (channel, text)
    TextCode,   // (text, code)
    Ptrs,       // (handle, argument)
};
constexpr Args kChn = Args::ChnCode;

// A line the frame logs for a module at one of its steps; without a format the step says nothing.
// A second format (then) follows it with the same arguments.
struct Line {
    int level = 0;
    Args args = Args::Code;
    const char* fmt = nullptr;
    const char* more = nullptr;
    constexpr Line then(const char* next) const { return {level, args, fmt, next}; }
};
constexpr Line err(const char* fmt, Args a = Args::Code) {
    return {OSA_LOG_ERR, a, fmt, nullptr};
}
constexpr Line warn(const char* fmt, Args a = Args::Code) {
    return {OSA_LOG_WARN, a, fmt, nullptr};
}
constexpr Line info(const char* fmt, Args a = Args::Code) {
    return {OSA_LOG_INFO, a, fmt, nullptr};
}
constexpr Line dbg(const char* fmt, Args a = Args::Code) {
    return {OSA_LOG_DBG, a, fmt, nullptr};
}
// Logs the line for the module of f (its channel where the line takes one).
void say(const WKFL_FRAME* f, const Line& l, int code = 0, const char* text = "", uint32_t have = 0,
         uint32_t need = 0, const void* ptr = nullptr);

// A configuration command the module answers: shorter bodies are refused (its short-body line),
// no handler answers 0; an unlocked command runs without the module lock; a quiet one is not
// followed by the module's line after a command.
struct Cmd {
    uint32_t tag = 0;
    uint32_t minBody = 0;
    int (*run)(WKFL_FRAME* f, uint8_t* body, uint32_t len) = nullptr;
    bool unlocked = false;
    bool quiet = false;
};

// A plug-in callback: the handle entry that takes it, the function (its user is the module
// object), the line of a failed registration (with the text and the plug-in's code where it takes
// them); a soft one only logs its line.
struct Callback {
    size_t slot = 0;
    void* fn = nullptr;
    Line fail{};
    bool soft = false;
};
// Registers the callbacks in order on h (the frame's handle when null): 0, or the code of the
// first failure that is not soft (its line logged, the rest not registered).
int callbacks(WKFL_FRAME* f, const Callback* cbs, size_t count, const char* text = "",
              ivs_handle_t* h = nullptr);
template <size_t N>
int callbacks(WKFL_FRAME* f, const Callback (&cbs)[N], const char* text = "",
              ivs_handle_t* h = nullptr) {
    return callbacks(f, cbs, N, text, h);
}

// The same on any plug-in handle (a face handle too), with the registrations' user given.
int callbacksOn(WKFL_FRAME* f, const void* h, const Callback* cbs, size_t count, const char* text,
                void* user);

// WKFL_vdsHasSlots for any handle of the module: true when h is set and so is every entry listed.
bool hasSlots(const ivs_handle_t* h, const size_t* slots, size_t count);
// The same on any plug-in handle, the entries by their byte in it.
bool entriesSet(const void* h, const size_t* slots, size_t count);
inline bool hasSlots(const ivs_handle_t* h, std::initializer_list<size_t> slots) {
    return hasSlots(h, slots.begin(), slots.size());
}

// How the plug-in's configuration file reaches it.
enum class CfgMode : uint8_t {
    Call,          // SetCfgFile(path)
    CallOrAbsent,  // SetCfgFile(path), where -2 (no such file) is accepted
    InCaps,        // the resolved path in the capability record's pcfg_file instead
    None,          // the module passes it itself (in its caps hook)
    Env,           // the resolved path in "IVS_CFG_FILE", open to CreateHandle under its lock
                   // (the face contract: Init under it)
};
struct Files {
    const char* lib = nullptr;
    const char* cfg = nullptr;
    bool dlopen = true;  // false: the program's built-in entries of the same names
    CfgMode mode = CfgMode::Call;
};

// What a failed CreateHandle does.
enum class Create : uint8_t {
    Fails,      // a code or no handle fails (the create line)
    CodeFails,  // a code fails; no handle fails at the entries' check (the missing line)
    Warns,      // a code is only said (the create line); no handle fails at the entries' check
};

// A second handle of the same plug-in, made right after the first from the capability record as
// its hook amends it; its entries and callbacks are checked and set after the first's.
struct Second {
    ivs_handle_t** (*at)(WKFL_FRAME* f) = nullptr;  // where the module keeps it
    int (*caps)(WKFL_FRAME* f) = nullptr;           // non-zero fails (logged there)
    Line create{}, missing{};
    Line failed{};  // after the line of any failed step of this handle
    Line made{};    // made, its callbacks set
    const size_t* needs = nullptr;
    size_t needNum = 0;
    const Callback* cbs = nullptr;
    size_t cbNum = 0;
};

// The bring-up of a plug-in of the VDS contract: open, configuration file, Init, GetCap, the
// module's amendments of the capability record, CreateHandle, the entries it must offer, the
// three callbacks in the order release, done, signal (each with the module object as user), and
// the module's records once the callbacks are set. Each step's line has the plug-in's code.
// On the face contract (face) the same steps run on the module's face record: open, Init under
// the variable's lock, GetCap, caps, CreateHandle, needs, created, the callbacks of `more`, ready.
struct Plugin {
    Files (*files)(const WKFL_FRAME* f) = nullptr;
    Line open{}, cfgCall{}, cfgInCaps{}, setCfg{}, init{}, getCap{}, create{}, missing{};
    Line regRelease{}, regDone{}, regSignal{};
    Line cfgEnv{};        // CfgMode::Env: the variable could not be set
    Line handleFailed{};  // after the line of a failed CreateHandle, entries' check or callback
    Line made{};          // the handle made, its callbacks set
    Line failed{};        // after the line of any failed step
    size_t releaseSlot = WKFL_HANDLE_SLOT(RegReleaseImageCallBack);
    size_t doneSlot = WKFL_HANDLE_SLOT(RegProcessDoneCallBack);
    size_t signalSlot = WKFL_HANDLE_SLOT(RegInputSignalCallback);
    bool doneFirst = false;   // process-done is registered before release-image
    void* release = nullptr;  // null: that callback is not registered
    void* done = nullptr;
    void* signal = nullptr;
    const Callback* more = nullptr;  // callbacks of the module's own after the three
    size_t moreNum = 0;
    const size_t* needs = nullptr;  // handle entries that must be set
    size_t needNum = 0;
    int (*caps)(WKFL_FRAME* f) = nullptr;     // before CreateHandle; non-zero fails (logged there)
    int (*created)(WKFL_FRAME* f) = nullptr;  // the handle made, before its callbacks are set
    int (*ready)(WKFL_FRAME* f) = nullptr;    // after the callbacks: records, rules, enable
    Create createFail = Create::Fails;
    const Second* second = nullptr;
    WKFL_FACE_ALG* (*face)(WKFL_FRAME* f) = nullptr;  // the face contract, on the module's record
    void* (*user)(WKFL_FRAME* f) = nullptr;  // the callbacks' user when not the frame's object
    const char* (*text)(const WKFL_FRAME* f) = nullptr;  // every line's text (else open: the file)
};

// The lines of one operation's check of its handle: a null handle, and one that is not a live
// module of this kind; a line left out is the constants' text.
struct Check {
    Line null{}, magic{};
};

// Where the frame's slots and their queues are made.
enum class SlotsAt : uint8_t { None, BeforePlugin, AfterPlugin };

// The frame's result thread: it waits for process-done, takes the plug-in's results, hands them to
// the module's batch hook under the module lock and gives them back.
struct Results {
    void (*batch)(WKFL_FRAME* f, int32_t count, zvivs_vds_result_t** list) = nullptr;
    Line pendFail{}, leaving{}, getFail{}, releaseFail{}, left{};
};

}  // namespace wkfl

// A workflow module: one constant record and its hooks. The frame's six operations run the row;
// a hook left out is a step the module does not have.
struct WKFL_MODULE {
    WKFL_FRAME_CONST k{};  // identity: console prefix, debug name, magic, slots, thread, texts
    const char* logModule = "libdsp";  // the log's module name of the frame's lines
    const char* logSource = nullptr;   // the source name of those lines (null: the frame's file)
    void* (*alloc)(void) = nullptr;    // the zeroed, constructed module object
    void (*free)(void* obj) = nullptr;
    // ---- creation, in this order
    wkfl::Line enter{}, nullParam{}, nullHandle{}, noObject{}, noLock{};
    bool readCfg = true;        // service configuration, then product configuration
    bool pdBySvcScene = false;  // the product entry by the service's scene, not the creation's
    bool pdByChannel = true;    // the product entry of the service's channel, else of channel 0
    uint32_t pdScene = 0;       // a fixed product entry's scene (0: by the rules above)
    wkfl::Line svcCfg{}, pdCfg{};
    bool findPush = false;  // ZVOP_INTER_AI_pushResult (may stay null)
    wkfl::Line noPush{};
    int (*setup)(WKFL_FRAME* f) = nullptr;  // the module's own set-up before the plug-in
    wkfl::SlotsAt slots = wkfl::SlotsAt::None;
    uint32_t slotResult = 0;  // bytes of each slot's own result block (0: taken per result)
    uint32_t (*slotResultOf)(const WKFL_FRAME* f) = nullptr;
    uint32_t slotDesc = WKFL_FRAME_REC_SIZE;  // bytes of each slot's frame copy
    wkfl::Line slotsQueFail{}, slotsFail{};
    const wkfl::Plugin* plugin = nullptr;
    int (*start)(WKFL_FRAME* f) = nullptr;   // after the plug-in: format, cascade, buffers
    OSA_ThrEntry resultLoop = nullptr;       // the module's own result thread, else...
    const wkfl::Results* results = nullptr;  // ...the frame's with the module's batch hook
    wkfl::Line noSem{}, noThread{};
    IVF_DebugCmdFunc console = nullptr;
    wkfl::Line consoleFail{};
    bool consoleSoft = false;  // a failed registration only warns
    wkfl::Line created{}, createFailed{};
    // ---- deletion: the module's stop, then the frame's teardown
    int (*stop)(WKFL_FRAME* f) = nullptr;      // stop the video, wait for frames in flight
    int (*detach)(WKFL_FRAME* f) = nullptr;    // before the plug-in goes; non-zero keeps the object
    void (*kept)(WKFL_FRAME* f) = nullptr;     // the object stays for the plug-in
    void (*release)(WKFL_FRAME* f) = nullptr;  // the module's own resources
    wkfl::Line threadStop{}, unregisterFail{}, destroyFail{}, destroyFail2{}, keptLine{},
        uninitFail{}, uninitOk{}, deleted{};
    wkfl::Line destroyOk{};   // a handle there was is destroyed
    wkfl::Line deinitFail{};  // after the line of a failed Destroy or UnInit
    // While the result thread has not ended yet: up to 10 times this line (with deleteName) and
    // 50 ms; the thread is joined after it either way.
    wkfl::Line threadWait{};
    const char* deleteName = "";
    wkfl::Line thrDeleteFail{}, semDeleteFail{};  // the OS layer refused to delete them
    bool deleteOrs = false;  // Delete returns the OR of the failed steps' codes
    // ---- configuration
    wkfl::Line nullMsg{}, noPlugin{}, received{}, shortBody{}, unknown{};
    wkfl::Line configured{}, configFail{};  // after the command; with configFail only on success
    const wkfl::Cmd* cmds = nullptr;
    size_t cmdNum = 0;
    int (*command)(WKFL_FRAME* f, IVF_CMD_HDR* hdr) = nullptr;  // instead of the table
    bool cfgLocked = true;  // commands run under the module lock
    // ---- frames and results
    wkfl::Line nullFrame{}, nullOut{};
    int (*feed)(WKFL_FRAME* f, const WKFL_FRAME_REC* d) = nullptr;
    int (*result)(WKFL_FRAME* f, void* out, int32_t waitMs) = nullptr;  // else the done queue
    int (*size)(WKFL_FRAME* f) = nullptr;
    int32_t resultSize = 0;   // without a size hook
    int32_t badSize = 0;      // what the size answers for a null or foreign handle
    wkfl::Check sizeCheck{};  // the size's own lines for such a handle
    // The frame's get-result (without a result hook): a slot without buffer, a slot that cannot
    // go back to the free queue (with the channel and resultFn).
    wkfl::Line resultNoBuf{}, resultPutFail{};
    const char* resultFn = "";
    int (*nonRt)(WKFL_FRAME* f, uint32_t seq) = nullptr;
    wkfl::Line nullNonRt{};     // the non-real-time hook called without a handle
    bool foreignFatal = false;  // a live object of another kind is a broken invariant: abort
    // Operations whose handle check says its own lines (GetResult's gets the output as well).
    wkfl::Check deleteCheck{}, configCheck{}, processCheck{}, resultCheck{};
    // ---- the row
    uint16_t cpuMask = 0;
    uint64_t modeWord = 0;
    uint16_t inputs = 1;  // video inputs of the service (0: the module takes no frames)
};

extern "C" {
/* The six operations of a module's row. */
int WKFL_moduleCreate(const WKFL_MODULE* m, const SubIliParam* param, void** handle);
int WKFL_moduleDelete(const WKFL_MODULE* m, void* handle);
int WKFL_moduleConfig(const WKFL_MODULE* m, void* handle, void* msg);
int WKFL_moduleResultSize(const WKFL_MODULE* m, void* handle);
int WKFL_moduleProcess(const WKFL_MODULE* m, void* handle, void* frame);
int WKFL_moduleGetResult(const WKFL_MODULE* m, void* handle, void* out, int32_t waitMs);
int WKFL_moduleNonRt(const WKFL_MODULE* m, void* handle, uint32_t seq);
/* The plug-in bring-up of the module's Plugin record: 0 or -1 (logged). */
int WKFL_modulePlugin(WKFL_FRAME* f, const wkfl::Plugin* p);
}
namespace wkfl {
// The same with the files the module chose at its call (the record's files hook is not asked).
int plugin(WKFL_FRAME* f, const Plugin& p, const Files& files);
}  // namespace wkfl
extern "C" {
/* The "GNRL" command: its words to the module's console. */
int WKFL_moduleConsole(WKFL_FRAME* f, uint8_t* body, uint32_t len);
/* The frame's result thread (arg: the module object). */
int WKFL_moduleResultLoop(void* arg);
/* Process-done of a plug-in: posts the result semaphore; -1 for a foreign or stopped object. */
int32_t WKFL_moduleDoneCb(void* user);
/* Input signal of a plug-in: nothing to do. */
int32_t WKFL_moduleSignalCb(void* user, void* arg);
/* OpControl of the service: 1 start, 2 stop; -1 without it. */
int WKFL_frameVideo(WKFL_FRAME* f, uint32_t code);
}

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
// The descriptor's object hooks of M.
template <class M>
void* allocOf() {
    return newModule<M>();
}
template <class M>
void freeOf(void* obj) {
    freeModule(static_cast<M*>(obj));
}
// The module object behind its frame (the frame is its first member).
template <class M>
M* as(WKFL_FRAME* f) {
    return reinterpret_cast<M*>(f);
}
template <class M>
const M* as(const WKFL_FRAME* f) {
    return reinterpret_cast<const M*>(f);
}
// A command handler F(M*, body) or F(M*, body, length) of module M as the frame's Cmd handler.
template <class M, class B>
M* moduleOfHandler(int (*)(M*, B));
template <class M, class B>
M* moduleOfHandler(int (*)(M*, B, uint32_t));
template <auto F>
int cmd(WKFL_FRAME* f, uint8_t* body, uint32_t len) {
    using M = std::remove_pointer_t<decltype(moduleOfHandler(F))>;
    if constexpr (std::is_invocable_v<decltype(F), M*, uint8_t*, uint32_t>)
        return F(as<M>(f), body, len);
    else
        return F(as<M>(f), body);
}
// The handle as a live module of the constants' kind, NULL (logged) otherwise.
template <class M>
M* checkedAs(void* h, const WKFL_FRAME_CONST* k) {
    return WKFL_frameCheck(h, k) == 0 ? static_cast<M*>(h) : nullptr;
}

// The row of module D: its six operations, the data thread pinned by D.cpuMask, one video input.
template <const WKFL_MODULE& D>
struct Row {
    static int create(const SubIliParam* p, void** h) { return WKFL_moduleCreate(&D, p, h); }
    static int del(void* h) { return WKFL_moduleDelete(&D, h); }
    static int config(void* h, void* msg) { return WKFL_moduleConfig(&D, h, msg); }
    static int size(void* h) { return WKFL_moduleResultSize(&D, h); }
    static int process(void* h, void* frame) { return WKFL_moduleProcess(&D, h, frame); }
    static int result(void* h, void* out, int32_t waitMs) {
        return WKFL_moduleGetResult(&D, h, out, waitMs);
    }
    static int nonRt(void* h, uint32_t seq) { return WKFL_moduleNonRt(&D, h, seq); }
    static const WkfBox* get() {
        static const WkfBox row = make();
        return &row;
    }
    static WkfBox make() {
        WkfBox r = WKFL_frameRow(create, del, config, size, process, result, D.cpuMask);
        r.param = D.modeWord;
        r.viGrp.inDataNum = D.inputs;
        if (D.nonRt != nullptr) r.OpFrameReleaseHook = nonRt;
        return r;
    }
};
template <const WKFL_MODULE& D>
const WkfBox* rowOf() {
    return Row<D>::get();
}
}  // namespace wkfl
#endif
