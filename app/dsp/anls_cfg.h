// The analysis stack's configuration (platcfg): the product configuration "./pd/sys_ai_pd_cfg"
// with its per-algorithm blocks, the service configuration "./pd/sys_ai_svc_cfg", the workflow
// rows, the service-interface table and the video-source records.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ANLS_CFG_BUF_SIZE 8192
#define ANLS_PD_CFG_FILE "./pd/sys_ai_pd_cfg"
#define ANLS_SVC_CFG_FILE "./pd/sys_ai_svc_cfg"
#define ANLS_ALG_CFG_MAX 32
#define ANLS_SVC_CFG_MAX 32
#define ANLS_WKF_ROWS 28
#define ANLS_IF_SLOTS 31
#define ANLS_CHN_ANY 0xffffu
#define ANLS_TEXT_MAX 128

/* Name tables of ANLS_cfgNameToValue. */
enum {
    ANLS_NAME_SCENE = 0,
    ANLS_NAME_DEVICE = 1,
    ANLS_NAME_PRODUCT_LINE = 2,
    ANLS_NAME_IMG_FORMAT = 3,
    ANLS_NAME_RATE_POLICY = 4,
    ANLS_NAME_MODE = 5,
    ANLS_NAME_MEDIA = 6,
};

/* Video group modes. */
#define SI_DATA_CAP_METHOD_POLLING 0
#define SI_DATA_CAP_METHOD_PUSH 1
#define SI_DATA_CAP_METHOD_DIRECT 2
#define SI_DATA_CAP_METHOD_POUR 3
#define ANLS_RATE_FIXED 128
#define ANLS_RATE_FLEXIBLE 129

typedef struct {
    uint16_t imgWidth;
    uint16_t imgHeight;
    uint16_t imgFormat;
    uint16_t reserved;
    uint8_t id;
    uint8_t pad[3];
} ANLS_DATA_FMT;

typedef struct {
    uint16_t mode;
    uint16_t inDataNum;
    uint16_t ratePolicy;
    uint16_t fixedFps;
    uint16_t frameIntervalMs;
    uint16_t halfIntervalMs;
    uint32_t bufMaxNum;
    ANLS_DATA_FMT fmt[6];
} ANLS_VIGRP_CFG;

typedef struct {
    uint32_t media;
    uint32_t word1;
    uint32_t word2;
} ANLS_VC_CFG;

typedef struct {
    uint32_t svc;
    uint8_t chip, core, proc, pad;
    uint32_t chnId;
    uint32_t sceneType;
    uint32_t ifIndex;
    uint32_t wkflIndex;
    ANLS_VIGRP_CFG viGrpCfg;
    ANLS_VC_CFG vcCfg;
    int64_t sceneParam;
    uint8_t cost[32];
} ANLS_SVC_CFG;

typedef struct {
    uint32_t analyserNum;
    uint32_t channelNum;
    uint64_t supportScene[10];
    uint16_t deviceType;
    uint16_t productLineType;
    uint32_t coprocFlag; /* 1: a scene may be set only with the coprocessor present and ready */
    uint32_t notRealTimeMode;
    uint32_t decParam;
    uint32_t packetSize;
    uint32_t packetNum;
    uint8_t featureCmpMode; /* the multi-instance flag: set, the library loads go out in batches */
    uint8_t noTracker;
    uint8_t reserved1;
    uint8_t supWorkImgDec;
    uint8_t supportSvac;
    uint8_t dspSums;
    uint8_t dspGrade;
    uint8_t pad;
    uint16_t reserved2; /* 512 */
    char countryCode[4];
} ANLS_PD_INFO;

/* ---- per-algorithm blocks ------------------------------------------------------------------ */
typedef struct {
    uint8_t rulesMaxNum, alertMaxNum, snapModeMask, snapWaitFrames, algCfgSetEn, dlopenAlgLibEn;
    const char* pAlgLibPath;
    const char* pCfgFilePath;
    const char* pModelFilePath;
    uint16_t elemPerChn, detectMaxNum;
    uint32_t algSolution;
    uint8_t motionStatusEn, linkedEventEn, linkedEventUpMode, isSetDefaultRule, isAlgDefaultEnable;
    uint32_t truckTypeStrategy;
    char vlmAlgCfgPath[ANLS_TEXT_MAX];
    char vlmAlgLibPath[ANLS_TEXT_MAX];
    uint8_t vlmAlgNotInit;
} ANLS_PD_IVS_CFG;

typedef struct {
    uint32_t funMask[6];
    uint8_t funMaskNum, workState;
    uint16_t bufferFrames, maxFaceNum, maxLiveFaceNum, maxFdrFaceNum, resourceLimit, resultBuffSize,
        maxObjNum, mallocSize;
    uint8_t supSnapResCfg, dlopenAlgLibEn, featureTransEn, noCutPic, supCapExcept, needAdapter,
        supportFocus, isFilterPitch, isFilterRoll, algShareChId, snapLineEnable, snapRegionEnable,
        supTransFll, featureType, lowQualityMode, supMeasureTemp, snapLoadBalanceEn;
    const char* pCfgFilePath;
    const char* pAlgLibPath;
    uint32_t algShareODMode, algShareSceneType, algCamType;
    uint8_t fastSnapEnable, intervalSnapEnable; /* snapshot modes 2 and 0 of the face workflow */
} ANLS_PD_FACE_CFG;

typedef struct {
    uint32_t algCamType, algSceneType, algVersion;
    uint8_t numberStatMaxRules, queueDetectMaxRules, manNumMaxRules, generateGraphMaxRules;
    uint32_t maxManNum;
    uint8_t dlopenAlgLibEn;
    char pAlgLibPath[ANLS_TEXT_MAX];
    char cfgFilePath[ANLS_TEXT_MAX];
} ANLS_PD_NUMBERSTAT_CFG;

typedef struct {
    char cfgFilePath[ANLS_TEXT_MAX];
    char algFilePath[ANLS_TEXT_MAX];
} ANLS_PD_GATEP_CFG;

typedef struct {
    uint32_t detectFps, analyseFps;
    uint8_t cascadeType, ptzCtrlChnMask, ptzCoordinateSysType, enVehiclePosComp;
    char localLogPath[ANLS_TEXT_MAX];
    uint32_t algOaSceneMask;
    char cfgFilePath[ANLS_TEXT_MAX];
    char algFilePath[ANLS_TEXT_MAX];
} ANLS_PD_PARK_CFG;

typedef struct {
    uint8_t attrRstNumPerFrame, dlopenAlgLibEn, algCfgSetEn;
    const char* pAlgLibPath;
    const char* pCfgFilePath;
    uint8_t linkedEventEn, max_channel_nr, batch_size, nonsupFFMem, imgQueLength, resultQueLength,
        supCapExcept, multiDetMaskRegionSup, locusSaveSup, locusSaveLimit, locusOverlayPointNum,
        faceHumanAttrUnify;
} ANLS_PD_BMD_CFG;

typedef struct {
    uint32_t algCameraHgtMax, vlmRateNum, vlmRateDen, snapModeMask;
    char pAlgLibPath[ANLS_TEXT_MAX], pCfgFilePath[ANLS_TEXT_MAX], vlmAlgLibPath[ANLS_TEXT_MAX],
        vlmAlgCfgPath[ANLS_TEXT_MAX];
} ANLS_PD_CDM_CFG;

typedef struct {
    const char* pCfgFilePath;
    const char* pAlgLibName;
} ANLS_PD_WATER_CFG;

typedef struct {
    uint8_t alertMaxNum;
    uint32_t detectMaxNum;
    uint8_t resourceLimit;
    char pAlgLibPath[ANLS_TEXT_MAX], pCfgFilePath[ANLS_TEXT_MAX];
} ANLS_PD_WSM_CFG;

typedef struct {
    const char* pAlgLibName;
    const char* pCfgFilePath;
    uint32_t maxObjNr;
} ANLS_PD_TDS_CFG;

typedef struct {
    uint8_t cascadeType, ptzCtrlChnMask;
    char cfgFilePath[ANLS_TEXT_MAX], algFilePath[ANLS_TEXT_MAX];
} ANLS_PD_ROADEVENTS_CFG;

typedef struct {
    uint32_t rulesMaxNum, alertMaxNum, detectMaxNum;
    const char* pAlgLibPath;
    const char* pCfgFilePath;
    uint8_t elemPerChn, locateDisable;
} ANLS_PD_SMOKE_CFG;

typedef struct {
    const char* pCfgFilePath;
    const char* pAlgLibPath;
} ANLS_PD_FOREIGN_CFG;

typedef struct {
    uint8_t algFireEnable, algArticleEnable;
    char tidCfgFilePath[ANLS_TEXT_MAX], tidAlgFilePath[ANLS_TEXT_MAX];
    char smokeCfgFilePath[ANLS_TEXT_MAX], smokeAlgFilePath[ANLS_TEXT_MAX];
    char articleCfgFilePath[ANLS_TEXT_MAX], articleAlgFilePath[ANLS_TEXT_MAX];
} ANLS_PD_TID_CFG;

typedef struct {
    char algLibPath[ANLS_TEXT_MAX], algCfgFilePath[ANLS_TEXT_MAX], vlmAlgLibPath[ANLS_TEXT_MAX],
        vlmAlgCfgPath[ANLS_TEXT_MAX];
} ANLS_PD_ATC_CFG;

typedef struct {
    char pAlgLibPath[ANLS_TEXT_MAX], pCfgFilePath[ANLS_TEXT_MAX];
} ANLS_PD_WSFC_CFG;

typedef struct {
    char algFilePath[ANLS_TEXT_MAX], cfgFilePath[ANLS_TEXT_MAX];
} ANLS_PD_ILB_CFG;

typedef struct {
    uint16_t reserved;
    char cfgFilePath[ANLS_TEXT_MAX], algFilePath[ANLS_TEXT_MAX];
} ANLS_PD_RDD_CFG;

typedef struct {
    uint8_t debugState, rulesMaxNum, eachFrameAlert, sotEn, adjConfEn, skipFrmCnt, llmEnable;
    uint32_t elemPerChn;
    const char* pAlgLibPath;
    const char* pCfgFilePath;
} ANLS_PD_PTD_CFG;

typedef struct {
    char algFilePath[ANLS_TEXT_MAX], cfgFilePath[ANLS_TEXT_MAX];
} ANLS_PD_TFOM_CFG;

typedef struct {
    uint8_t reserved[3];
    char algLibPath[ANLS_TEXT_MAX], cfgFilePath[ANLS_TEXT_MAX];
} ANLS_PD_RPSD_CFG;

typedef struct {
    uint32_t algType;
    uint32_t chnId;
    uint32_t valid;
    union {
        ANLS_PD_IVS_CFG ivs;               /* 0, 135 */
        ANLS_PD_FACE_CFG face;             /* 8, 31 */
        ANLS_PD_NUMBERSTAT_CFG numberStat; /* 11 */
        ANLS_PD_GATEP_CFG gatep;           /* 6, 34 */
        ANLS_PD_PARK_CFG park;             /* 26 */
        ANLS_PD_BMD_CFG bmd;               /* 29 */
        ANLS_PD_CDM_CFG cdm;               /* 37 */
        ANLS_PD_WATER_CFG water;           /* 42 */
        ANLS_PD_WSM_CFG wsm;               /* 53 */
        ANLS_PD_RPSD_CFG rpsd;             /* 64, defaults only */
        ANLS_PD_TDS_CFG tds;               /* 69 */
        ANLS_PD_ROADEVENTS_CFG roadEvents; /* 72 */
        ANLS_PD_SMOKE_CFG smoke;           /* 79 */
        ANLS_PD_FOREIGN_CFG foreign;       /* 88 */
        ANLS_PD_TID_CFG tid;               /* 91 */
        ANLS_PD_ATC_CFG atc;               /* 96 */
        ANLS_PD_WSFC_CFG wsFc;             /* 100 */
        ANLS_PD_ILB_CFG ilb;               /* 106 */
        ANLS_PD_RDD_CFG roadDamage;        /* 131 */
        ANLS_PD_PTD_CFG ptd;               /* 191 */
        ANLS_PD_TFOM_CFG trafficFacility;  /* 193 */
    } u;
} ANLS_PD_ALG_CFG;

/* ---- operations ---------------------------------------------------------------------------- */
int ANLS_cfgInit(void);
int ANLS_cfgDeInit(void);
int ANLS_readCfgfile(const char* fileName, char* buf, uint32_t bufSize);
uint32_t ANLS_cfgNameToValue(const char* name, uint32_t table);
/* The name of a scene code in the scene-type table, NULL for a code without a row. */
const char* ANLS_sceneName(uint32_t code);

int ANLS_pdCfgInit(void);
int ANLS_pdCfgDeInit(void);
int ANLS_pdCfgGetInfo(ANLS_PD_INFO* info, ANLS_PD_ALG_CFG* alg);
int ANLS_pdCfgGetSupportSceneNum(const uint64_t* supportScene, uint32_t* count);
int ANLS_pdCfgSetDefault(uint32_t algType, ANLS_PD_ALG_CFG* alg);

int ANLS_svcGetFullCfg(void);
int ANLS_svcCfgRegister(uint32_t id, const ANLS_SVC_CFG* cfg);
int ANLS_svcCfgDelete(void);
typedef struct {
    uint32_t chnId;
    uint32_t sceneType;
} ANLS_IVA_KEY;
int ANLS_svcCfgGetByIva(const ANLS_IVA_KEY* key, ANLS_SVC_CFG* out);
int ANLS_svcCfgGet(uint32_t srvId, ANLS_SVC_CFG* out);
void ANLS_viGrpCfgDefault(ANLS_VIGRP_CFG* grp);

/* Service-layer interface creators (filled by the service layer before the core starts). */
typedef int (*ANLS_IF_CREATOR)(void* node, void** object, void* param);
int ANLS_ifTableSet(uint32_t index, ANLS_IF_CREATOR creator);
int ANLS_ifInit(void);
int ANLS_ifDeInit(void);
int ANLS_ifAdd(uint32_t index, ANLS_IF_CREATOR creator);
int ANLS_ifDel(uint32_t index);
int ANLS_ifGet(uint32_t index, ANLS_IF_CREATOR* creator);

int ANLS_vcAdd(uint32_t slot, const ANLS_VC_CFG* vc);
int ANLS_vcDel(uint32_t slot);
int ANLS_vcGet(uint32_t slot, ANLS_VC_CFG* vc);
int ANLS_vcGetByMedia(uint32_t media, ANLS_VC_CFG* vc);

#ifdef __cplusplus
}
#endif
