// The intrusion/behaviour (IVS) workflow inside the library: its object and what its files share
// (workflow_ivs.cpp: set-up, Config, Process, callbacks; workflow_ivs_result.cpp: the result
// thread, pushes, cascade and delayed snapshots; workflow_ivs_vlm.cpp: the second stage).
#pragma once

#include <stdint.h>

#include <atomic>

#include "app/dsp/ls_loc.h"
#include "app/dsp/sot_trace.h"
#include "app/dsp/utils_cascade.h"
#include "app/workflows/wkfl_frame.h"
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
    zvivs_vds_algorithm_cmd_t algParamCmd;
    uint8_t algParam[64];
    WKFL_REGION_FILTER filterCmd;
    uint8_t detectRegion[IVS_REGION_BLOCK];
    uint8_t maskRegion[IVS_REGION_BLOCK];
    zvivs_vds_algorithm_cmd_t sensCmd;
    IvsVlm* vlm;
    /* SMD and privacy push */
    ZVOP_INTER_AI_ENTRY* baseInfo; /* detectMaxNum entries */
    uint8_t* featureBuf;           /* detectMaxNum x 1025 */
    /* rules */
    uint32_t rulesMax;
    zvivs_iaa_alert_fense_info_t* ruleBase;
    uint8_t* ruleFunc; /* rulesMax x 320 */
    uint8_t* ruleSel;  /* rulesMax x 96 */
    IvsRuleIndex* ruleInfo;
    zvivs_rule_cfg_t* ruleCfg;
    uint64_t privacy;
    int32_t ruleNum;
    uint8_t staff[IVS_STAFF_SIZE];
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

#ifdef __cplusplus
extern "C" {
#endif

uint32_t ivs_vds_resultSize(const IvsWorkflow* w);
IvsRuleIndex* ivs_vds_getRuleIndex(IvsWorkflow* w, uint32_t ruleId, int* index);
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
/* The alert-object type and sub-type mappings. */
uint32_t ivs_vds_mapType(const zvivs_pub_obj_info_t* o);
uint32_t ivs_vds_mapSubType(const IvsWorkflow* w, const zvivs_pub_obj_info_t* o);
/* The object box as centre and size, and the 8192-space conversion of a value. */
void ivs_vds_fillAlertObj(IvsWorkflow* w, const zvivs_pub_obj_info_t* o, int track,
                          IVS_RZT_ALERT_OBJ* out);
/* 1 when the attribute filter drops the object. */
int ivs_vds_attrFilter(IvsWorkflow* w, const zvivs_vds_result_t* res, uint32_t id);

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
