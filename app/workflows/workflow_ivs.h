// The intrusion/behaviour (IVS) workflow inside the library: its object and what its files share
// (workflow_ivs.cpp: set-up, Config, Process, callbacks; workflow_ivs_result.cpp: the result
// thread, pushes, cascade and delayed snapshots; workflow_ivs_vlm.cpp: the second stage).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "app/dsp/ls_loc.h"
#include "app/dsp/sot_trace.h"
#include "app/dsp/utils_cascade.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/workflow_ivs_cmd.h"
#include "app/workflows/workflow_ivs_result.h"

#define IVS_MAGIC 0x1034d420u
#define IVS_SLOTS 32
#define IVS_REGION_BLOCK 1244
#define IVS_RULE_REGION 268
#define IVS_RULE_FUNC 320
#define IVS_RULE_SEL 96
#define IVS_STAFF_SIZE 1968
#define IVS_BASE_INFO 88
#define IVS_FEATURE_SLOT 1025
#define IVS_FEATURE_MAX 1024
#define IVS_CASCADE_SCENE 29
#define IVS_SCENE_PARAM_VLM 193
#define IVS_FUNC_SMD 0x10049u

/* Print switches. */
#define IVS_PRINT_PROC (1u << 0)
#define IVS_PRINT_COST (1u << 1)
#define IVS_PRINT_RESULT (1u << 2)
#define IVS_PRINT_ALARM (1u << 3)
#define IVS_PRINT_TRACK (1u << 4)
#define IVS_PRINT_CONFIG (1u << 5)
#define IVS_PRINT_MOTION (1u << 6)
#define IVS_PRINT_SCAN (1u << 8)

/* ---- the records the workflow hands its plug-in ------------------------------------------- */
/* The algorithm parameters of the set-up command: {64, 0, the most objects}. */
typedef struct {
    uint32_t size; /* 64 */
    uint32_t zero;
    uint32_t detectMax; /* 8 */
    uint8_t reserved12[52];
} IvsAlgParam;
/* The set-up command (0x2000): the parameters, the word 1 and the model file when there is one. */
typedef struct {
    zvivs_vds_algorithm_t head; /* 128, 0x2000 */
    uint8_t reserved8[16];
    const IvsAlgParam* param; /* 24 */
    uint32_t one;             /* 32 */
    uint32_t reserved36;
    const char* modelPath; /* 40 */
    uint8_t reserved48[80];
} IvsInitCmd;
/* A command of words: the sensitivity (word 0), the scan mode's solution function {4097, 5,
 * enable}. */
typedef struct {
    zvivs_vds_algorithm_t head;
    uint32_t word[30];
} IvsWordsCmd;
/* The staff test (0x2005): the test line, the direction (1 horizontal), the plug-in's length. */
typedef struct {
    zvivs_vds_algorithm_t head; /* 64, 0x2005 */
    int16_t sx, sy, ex, ey;     /* 8 */
    uint32_t direction;         /* 16 */
    uint32_t length;            /* 20: the plug-in's answer, 0 for none */
    uint8_t reserved24[104];
} IvsStaffTestCmd;
/* A region list of the region-filter command: the count, then the regions. */
typedef struct {
    uint32_t num;
    WKFL_REGION30 regions[IVS_MASK_REGIONS];
} IvsRegionList;
/* The camera position that goes with a frame in the PTZ 3-D location mode, and the per-frame
 * record that points to it. */
typedef struct {
    uint32_t size; /* 64 */
    uint32_t reserved4;
    float pan, tilt, zoom; /* 8 */
    uint8_t reserved20[44];
} IvsPtzPosition;
typedef struct {
    uint32_t size; /* 128 */
    uint8_t reserved4[28];
    const IvsPtzPosition* position; /* 32 */
    uint8_t reserved40[88];
} IvsImageExt;

/* The pour-mode cascade message (command 2) to the object-detection workflow: the tracked and the
 * detected objects of a frame, their motion list and the frame's descriptor. */
typedef struct {
    uint32_t otNum, odNum;
    const void* ot;     /* 8: otNum objects */
    const void* od;     /* 16: odNum objects */
    const void* motion; /* 24: the address of the motion list */
    const void* desc;   /* 32: the frame's descriptor */
} IVS_POUR_MSG;

/* Rule index entry (12 bytes). */
typedef struct {
    uint32_t ruleId;
    uint32_t objMask;
    uint8_t track;
    uint8_t patrol;
    uint8_t pad[2];
} IvsRuleIndex;

typedef struct IvsNrSnap IvsNrSnap;
typedef struct IvsVlm IvsVlm;

typedef struct IvsWorkflow {
    WKFL_FRAME f; /* magic first */
    ANLS_PD_IVS_CFG* pd;
    /* switches that Config and the console set while frames and results run */
    std::atomic<uint8_t> vdsEnable;
    std::atomic<uint8_t> hiddenFrame;
    std::atomic<uint8_t> droprzlt;
    std::atomic<uint8_t> vlmEnable;
    std::atomic<uint8_t> smdSendFlag;
    std::atomic<uint32_t> printFlags;
    std::atomic<uint32_t> ruleEnable;
    /* algorithm-information records */
    IvsInitCmd algParamCmd;
    IvsAlgParam algParam;
    WKFL_REGION_FILTER filterCmd;
    IvsRegionList detectRegion;
    IvsRegionList maskRegion;
    IvsWordsCmd sensCmd;
    IvsVlm* vlm;
    /* SMD and privacy push */
    ZVOP_INTER_AI_ENTRY* baseInfo; /* detectMaxNum entries */
    uint8_t* featureBuf;           /* detectMaxNum x 1025 */
    /* rules */
    uint32_t rulesMax;
    zvivs_iaa_alert_fense_info_t* ruleBase;
    IvsRuleFunc* ruleFunc;    /* rulesMax */
    IvsRuleVehicles* ruleSel; /* rulesMax */
    IvsRuleIndex* ruleInfo;
    zvivs_rule_cfg_t* ruleCfg;
    uint64_t privacy;
    int32_t ruleNum;
    ivsVdsStaffCfg staff;
    /* object trace */
    SOT_TRACE* sot;
    SOT_TRACE_OBJ* traceBuf;
    /* cascade (pour mode) */
    UTILS_CASCADE_NODE* cascade;
    std::atomic<uint32_t> cascadePending;
    uint8_t* pourMotion;
    zvivs_pub_obj_info_t* pourOt;
    zvivs_pub_obj_info_t* pourOd;
    /* user snapshot */
    std::atomic<uint8_t> usrReq; /* set last (release): the request's fields are then visible */
    uint8_t lastFocus;
    uint16_t lastZoom;
    uint16_t sameZoomCnt;
    uint32_t usrRuleId, usrIndex;
    char usrUuid[24];
    int32_t minZoom;
    IvsNrSnap* nr;
    /* PTZ 3-D location */
    uint32_t algMode;
    std::atomic<uint32_t> algModeApplied;
    std::atomic<uint8_t> ptzSwap;
    std::atomic<LS_SERVICE*> ls;
    /* result thread scratch (second-stage candidate) */
    uint8_t candFlag;
    int32_t candAlert, candRecord, candBest;
    uint32_t resultSize;
} IvsWorkflow;

static_assert(sizeof(IVS_POUR_MSG) == 40 && offsetof(IVS_POUR_MSG, ot) == 8 &&
                  offsetof(IVS_POUR_MSG, desc) == 32,
              "pour message");
static_assert(sizeof(IvsAlgParam) == 64 && offsetof(IvsAlgParam, detectMax) == 8, "parameters");
static_assert(sizeof(IvsInitCmd) == 128 && offsetof(IvsInitCmd, param) == 24 &&
                  offsetof(IvsInitCmd, one) == 32 && offsetof(IvsInitCmd, modelPath) == 40,
              "set-up command");
static_assert(sizeof(IvsWordsCmd) == 128 && offsetof(IvsWordsCmd, word) == 8, "words command");
static_assert(sizeof(IvsStaffTestCmd) == 128 && offsetof(IvsStaffTestCmd, direction) == 16 &&
                  offsetof(IvsStaffTestCmd, length) == 20,
              "staff test command");
static_assert(sizeof(IvsRegionList) == IVS_REGION_BLOCK, "region list");
static_assert(sizeof(IvsPtzPosition) == 64 && offsetof(IvsPtzPosition, pan) == 8, "position");
static_assert(sizeof(IvsImageExt) == 128 && offsetof(IvsImageExt, position) == 32, "image record");
static_assert(sizeof(ivsVdsStaffCfg) == IVS_STAFF_SIZE && sizeof(IvsRuleFunc) == IVS_RULE_FUNC &&
                  sizeof(IvsRuleVehicles) == IVS_RULE_SEL &&
                  sizeof(IvsRuleRegion) == IVS_RULE_REGION,
              "the service's records");

#ifdef __cplusplus
extern "C" {
#endif

uint32_t ivs_vds_resultSize(const IvsWorkflow* w);
IvsRuleIndex* ivs_vds_getRuleIndex(IvsWorkflow* w, uint32_t ruleId, int* index);
/* A free slot with zeroed result memory of one block (logged null when there is none). */
WKFL_SLOT* ivs_vds_dataQueGet(IvsWorkflow* w);
/* The release-image callback (also the second stage's). */
int ivs_vds_releaseImgCallback(void* user, zvivs_pic_v2_t** images, int32_t count);
/* The result thread "vds_GetResultFunc". */
int ivs_vds_getResultFunc(void* arg);
/* The non-real-time hook for one block (per the snapshot mode), and the delayed snapshots. */
int ivs_vds_nonRtResultHook(IvsWorkflow* w, WKFL_SLOT* slot, IVS_RZT_HEADER* hdr);
void ivs_vds_nonRtHandle(IvsWorkflow* w, WKFL_SLOT* slot, const zvivs_vds_result_t* res);
int ivs_vds_nrSnapInit(IvsWorkflow* w);
void ivs_vds_nrSnapFlush(IvsWorkflow* w);
void ivs_vds_nrSnapDeInit(IvsWorkflow* w);
/* Finds section id of a finished block; its data and length. */
void* ivs_vds_findSection(void* block, uint32_t len, uint16_t id, uint32_t* secLen);
int ivs_vds_transCallback(void* user, void* msg);
int ivs_vds_cascadeClose(IvsWorkflow* w);
/* The objects the cascade hands the object-detection node: persons (type 1, or 17 with sub type 0
 * for sub type 10000; others keep sub type 5), type 0x10000 with sub type 0 as 1, vehicles as
 * they are, no other type; at most cap, with each one's motion byte when motion is given. */
uint32_t ivs_vds_pourConvert(const zvivs_pub_obj_info_t* src, int32_t n, zvivs_pub_obj_info_t* dst,
                             uint32_t cap, uint8_t* motion);
/* The alert-object type and sub-type mappings. */
uint32_t ivs_vds_mapType(const zvivs_pub_obj_info_t* o);
uint32_t ivs_vds_mapSubType(const IvsWorkflow* w, const zvivs_pub_obj_info_t* o);
/* The object box as centre and size, and the 8192-space conversion of a value. */
void ivs_vds_fillAlertObj(IvsWorkflow* w, const zvivs_pub_obj_info_t* o, int track,
                          IVS_RZT_ALERT_OBJ* out);
/* 1 when the attribute filter drops the object. */
int ivs_vds_attrFilter(IvsWorkflow* w, const zvivs_vds_result_t* res, uint32_t id);
/* 1 when an alert object is dropped: by the vehicle-type selection of the rule at ruleIdx (its
 * index entry; -1: the rule is unknown, which drops it), then by the attribute filter. */
int ivs_vds_objFiltered(IvsWorkflow* w, const zvivs_vds_result_t* res, int ruleIdx,
                        const zvivs_pub_obj_info_t* o);

/* The second stage (workflow_ivs_vlm.cpp). */
int ivs_vlm_init(IvsWorkflow* w);
int ivs_vlm_deinit(IvsWorkflow* w);
/* After the main block is filled: notes the candidate's object ids. */
void ivs_vlm_noteCandidate(IvsWorkflow* w, const IVS_RZT_ALERT* rec);
/* Hands the candidate to the second plug-in when it is idle (main result thread). */
void ivs_vlm_handOff(IvsWorkflow* w, WKFL_SLOT* slot, const zvivs_vds_result_t* res);
/* 1 when an alert of the block waits for the second stage. */
int ivs_vlm_blockWaits(const IvsWorkflow* w, WKFL_SLOT* slot);
int ivs_vlm_debug(IvsWorkflow* w, int argc, char** argv);

#ifdef __cplusplus
}
#endif
