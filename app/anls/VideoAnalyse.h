// The flat interface of the analysis service layer: the process-wide VideoAnalyseManager, one
// VideoAnalyser per channel, and the 128-word method table that analysers and the per-scene
// service objects share.
//
// Every table operation takes the table's own address first and returns 0 on success, -1 (or a
// callee's status) on failure. A null word is an absent operation: test it before calling.
// Results reach the application by callback (VideoAnalyseDesc) or by polling getPacket; see
// VideoAnalysePacket.h for the records.
#pragma once

#include <stdint.h>

#include "app/anls/VideoAnalysePacket.h"
#include "app/dsp/anls_caps.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ANLS_TABLE_WORDS 128
#define ANLS_MGR_WORDS 32
#define ANLS_SCENE_NONE 255

/* Scene record handed to setScene: the application's scene structure (216 bytes). This layer
 * reads the scene type, the 64-bit mask word and the extension pointer at these offsets. */
#define ANLS_SCENE_TYPE_OFFSET 0
#define ANLS_SCENE_EXT_OFFSET 40  /* scene type 37: pointer to the uint32 scene mask */
#define ANLS_SCENE_MASK_OFFSET 56 /* scene types 0 and 17: the 64-bit mask word */

/* Snapshot-strategy record handed to setSnapStrategy (the application's 256-byte record of the
 * face-snapshot configuration; the object-detection scene writes the object-type mask and the
 * black-region fields into it). */
#define ANLS_STRATEGY_TYPE_MASK_OFFSET 12     /* uint32 snapshot object-type mask */
#define ANLS_STRATEGY_WIDTH_TIMES_OFFSET 20   /* float32 image width multiplier */
#define ANLS_STRATEGY_FACE_HEIGHT_OFFSET 24   /* float32 face height multiplier */
#define ANLS_STRATEGY_BODY_HEIGHT_OFFSET 28   /* float32 body height multiplier */
#define ANLS_STRATEGY_BLACK_SUPPORT_OFFSET 48 /* uint8 black-region support */

/* Video format record handed to setFormat (the application's 128-byte record). */
#define ANLS_FORMAT_WIDTH_OFFSET 0
#define ANLS_FORMAT_HEIGHT_OFFSET 4
#define ANLS_FORMAT_MIRROR_OFFSET 12
#define ANLS_FORMAT_FLIP_OFFSET 13
#define ANLS_FORMAT_ROTATE_OFFSET 14

/* Creation record of an analyser, 176 bytes; copied by createVideoAnalyser. */
typedef struct {
    uint32_t id; /* the application's own number */
    int32_t channel;
    VideoAnalysePacketCallback callback; /* called when the packet carries resultData */
    void* user;                          /* handed back to every callback */
    VideoAnalysePacketCallback cbRealTime;
    VideoAnalysePacketCallback cbNotRealTime;
    uint32_t useExistFlag; /* reuse a live analyser of the same channel */
    uint8_t reserved[132];
} VideoAnalyseDesc;

/* Point arguments of the calibration tests: x in the low 32 bits, y in the high 32 bits. */
#define ANLS_PACK_POINT(x, y) (((uint64_t)(uint32_t)(y) << 32) | (uint32_t)(x))

struct VideoAnalyserEx;

/* The method table (1024 bytes). Word 0 points to the owner's private part. */
typedef struct VideoAnalyser VideoAnalyser;
struct VideoAnalyser {
    void* priv;                                                                       /* 0 */
    int (*addRef)(VideoAnalyser* thiz);                                               /* 1 */
    int (*release)(VideoAnalyser* thiz);                                              /* 2 */
    int (*getChannelCaps)(VideoAnalyser* thiz, VideoAnalyseCaps* caps);               /* 3 */
    int (*setScene)(VideoAnalyser* thiz, const void* scene);                          /* 4 */
    int (*setCalibrateArea)(VideoAnalyser* thiz, uint32_t count, const void* areas);  /* 5 */
    int (*setModuleConfig)(VideoAnalyser* thiz, uint32_t count, const void* configs); /* 6 */
    int (*start)(VideoAnalyser* thiz);                                                /* 7 */
    int (*stop)(VideoAnalyser* thiz);                                                 /* 8 */
    int (*getPacket)(VideoAnalyser* thiz, VideoAnalysePacket* packet);                /* 9 */
    int (*releasePacket)(VideoAnalyser* thiz);                                        /* 10 */
    int (*console)(VideoAnalyser* thiz, int argc, char** argv);                       /* 11 */
    int (*getResource)(VideoAnalyser* thiz, void* a, void* b, void* c);               /* 12 */
    int (*setFormat)(VideoAnalyser* thiz, const void* format);                        /* 13 */
    int (*setTime)(VideoAnalyser* thiz, const void* time);                            /* 14 */
    int (*setMode)(VideoAnalyser* thiz, uint32_t mode);                               /* 15 */
    int (*setRuleConfig)(VideoAnalyser* thiz, uint32_t count, const void* rules);     /* 16 */
    void* word17;
    int (*setModuleState)(VideoAnalyser* thiz, int32_t module, int32_t state);          /* 18 */
    int (*setTrafficSnapTimes)(VideoAnalyser* thiz, uint32_t count, const void* times); /* 19 */
    void* word20[2];
    int (*setMatchMode)(VideoAnalyser* thiz, uint32_t mode);             /* 22 */
    int (*setAdvancedOptions)(VideoAnalyser* thiz, const void* options); /* 23 */
    void* word24;
    /* 25, 26: the chn argument is ignored by the analyser, which passes its own channel on. */
    int (*testCalibrateWithScreenPoints)(VideoAnalyser* thiz, uint32_t type, uint64_t a, uint64_t b,
                                         float* lengthMetres, uint32_t chn); /* 25 */
    int (*testCalibrateWithMetricLength)(VideoAnalyser* thiz, uint32_t type, uint64_t start,
                                         uint64_t direction, int32_t* endPoint, float metres,
                                         uint32_t chn); /* 26 */
    void* word27[14];
    int (*setAnalyserFrameCaps)(VideoAnalyser* thiz, const void* caps); /* 41 */
    void* word42[2];
    int (*setVideoSource)(VideoAnalyser* thiz, uint32_t source);                      /* 44 */
    int (*setAnalyseObject)(VideoAnalyser* thiz, const void* object, uint32_t count); /* 45 */
    void* word46;
    int (*setSnapShotConfig)(VideoAnalyser* thiz, uint32_t count, const void* configs); /* 47 */
    int (*setFramePeriod)(VideoAnalyser* thiz, uint32_t period);                        /* 48 */
    int (*clearAlarmState)(VideoAnalyser* thiz, uint32_t ruleId);                       /* 49 */
    int (*setSpeedSource)(VideoAnalyser* thiz, const void* source);                     /* 50 */
    int (*setSpeedMatch)(VideoAnalyser* thiz, const void* match);                       /* 51 */
    void* word52[5];
    int (*getWideViewPoints)(VideoAnalyser* thiz, void* out); /* 57 */
    int (*getPtzCoordinate)(VideoAnalyser* thiz, void* out);  /* 58 */
    int (*getWideViewState)(VideoAnalyser* thiz, void* out);  /* 59 */
    void* word60;
    int (*setLightColorRecover)(VideoAnalyser* thiz, uint32_t value); /* 61 */
    int (*setDayNightMode)(VideoAnalyser* thiz, uint32_t mode);       /* 62 */
    void* word63[4];
    int (*setCalibratePixel)(VideoAnalyser* thiz, uint32_t pixel); /* 67 */
    void* word68[2];
    int (*setClass)(VideoAnalyser* thiz, const void* classRecord); /* 70 */
    void* word71[2];
    int (*setEvent)(VideoAnalyser* thiz, const void* event); /* 73 */
    void* word74;
    int (*getCamHeightAngle)(VideoAnalyser* thiz, void* out);          /* 75 */
    int (*setSnapStrategy)(VideoAnalyser* thiz, const void* strategy); /* 76 */
    void* word77[2];
    int (*detailSnapShot)(VideoAnalyser* thiz, uint32_t a, uint32_t b); /* 79 */
    void* word80[4];
    int (*setSDTrafficSnapCtrl)(VideoAnalyser* thiz, const void* ctrl); /* 84 */
    void* word85[2];
    int (*findFace)(VideoAnalyser* thiz, void* a, void* b); /* 87 */
    void (*releaseFace)(VideoAnalyser* thiz, void* face);   /* 88 */
    void* word89;
    int (*setObjDectectMode)(VideoAnalyser* thiz, uint32_t mode);                         /* 90 */
    int (*setGangedTrackState)(VideoAnalyser* thiz, const void* state);                   /* 91 */
    int (*setWorkState)(VideoAnalyser* thiz, uint32_t state);                             /* 92 */
    int (*setWaterLevelCalibrate)(VideoAnalyser* thiz, uint32_t count, const void* cali); /* 93 */
    int (*detailSnapShotEx)(VideoAnalyser* thiz, const void* request);                    /* 94 */
    void* word95[2];
    int (*setTrafficLocCtrl)(VideoAnalyser* thiz, const void* ctrl); /* 97 */
    void* word98;
    int (*getCaliResult)(VideoAnalyser* thiz, uint32_t type, void* out); /* 99 */
    void* word100;
    int (*setCalibrateVerify)(VideoAnalyser* thiz, const void* area);         /* 101 */
    int (*getCalibrateVerify)(VideoAnalyser* thiz, uint32_t type, void* out); /* 102 */
    void* word103;
    int (*enableOptiSnap)(VideoAnalyser* thiz, uint8_t enable);   /* 104 */
    int (*getServiceParam)(VideoAnalyser* thiz, uint64_t* param); /* 105 */
    void* word106[3];
    int (*setTdsRoiRegion)(VideoAnalyser* thiz, void* a, void* b, void* c);   /* 109 */
    int (*getVideoAnalyseState)(VideoAnalyser* thiz, uint32_t* state);        /* 110 */
    int (*setVideoAnalysePicConfig)(VideoAnalyser* thiz, const void* config); /* 111 */
    void* word112;
    int (*setFaceFocus)(VideoAnalyser* thiz, const void* focus);         /* 113 */
    int (*setPtzLockCtrl)(VideoAnalyser* thiz, const void* ctrl);        /* 114 */
    int (*getFeature)(VideoAnalyser* thiz, void* a, void* b);            /* 115 */
    int (*ftCmpProcess)(VideoAnalyser* thiz, void* a, void* b, void* c); /* 116 */
    int (*setRelayTrackInfo)(VideoAnalyser* thiz, const void* info);     /* 117 */
    int (*setFaceCalibrate)(VideoAnalyser* thiz, const void* cali);      /* 118 */
    void* word119[7];
    int (*enableParkingDetect)(VideoAnalyser* thiz, uint32_t enable); /* 126 */
    struct VideoAnalyserEx* videoanalyserEx;                          /* 127 */
};

/* The second table (1024 bytes); its operations take the main table first. Word 0 is empty. */
typedef struct VideoAnalyserEx {
    void* word0[6];
    int (*setRecordPlate)(VideoAnalyser* thiz, uint32_t count, const void* requests); /* 6 */
    void* word7[9];
    int (*setModuleConfigEx)(VideoAnalyser* thiz, uint32_t count, const void* configs); /* 16 */
    void* word17[111];
} VideoAnalyserEx;

/* Word numbers of the table, for tables walked by index. */
enum {
    ANLS_OP_ADDREF = 1,
    ANLS_OP_RELEASE = 2,
    ANLS_OP_GET_CHANNEL_CAPS = 3,
    ANLS_OP_SET_SCENE = 4,
    ANLS_OP_SET_CALIBRATE_AREA = 5,
    ANLS_OP_SET_MODULE_CONFIG = 6,
    ANLS_OP_START = 7,
    ANLS_OP_STOP = 8,
    ANLS_OP_GET_PACKET = 9,
    ANLS_OP_RELEASE_PACKET = 10,
    ANLS_OP_CONSOLE = 11,
    ANLS_OP_GET_RESOURCE = 12,
    ANLS_OP_SET_FORMAT = 13,
    ANLS_OP_SET_TIME = 14,
    ANLS_OP_SET_MODE = 15,
    ANLS_OP_SET_RULE_CONFIG = 16,
    ANLS_OP_SET_MODULE_STATE = 18,
    ANLS_OP_SET_TRAFFIC_SNAP_TIMES = 19,
    ANLS_OP_SET_MATCH_MODE = 22,
    ANLS_OP_SET_ADVANCED_OPTIONS = 23,
    ANLS_OP_TEST_CALI_SCREEN_POINTS = 25,
    ANLS_OP_TEST_CALI_METRIC_LENGTH = 26,
    ANLS_OP_SET_ANALYSER_FRAME_CAPS = 41,
    ANLS_OP_SET_VIDEO_SOURCE = 44,
    ANLS_OP_SET_ANALYSE_OBJECT = 45,
    ANLS_OP_SET_SNAPSHOT_CONFIG = 47,
    ANLS_OP_SET_FRAME_PERIOD = 48,
    ANLS_OP_CLEAR_ALARM_STATE = 49,
    ANLS_OP_SET_SPEED_SOURCE = 50,
    ANLS_OP_SET_SPEED_MATCH = 51,
    ANLS_OP_GET_WIDE_VIEW_POINTS = 57,
    ANLS_OP_GET_PTZ_COORDINATE = 58,
    ANLS_OP_GET_WIDE_VIEW_STATE = 59,
    ANLS_OP_SET_LIGHT_COLOR_RECOVER = 61,
    ANLS_OP_SET_DAY_NIGHT_MODE = 62,
    ANLS_OP_SET_CALIBRATE_PIXEL = 67,
    ANLS_OP_SET_CLASS = 70,
    ANLS_OP_SET_EVENT = 73,
    ANLS_OP_GET_CAM_HEIGHT_ANGLE = 75,
    ANLS_OP_SET_SNAP_STRATEGY = 76,
    ANLS_OP_DETAIL_SNAPSHOT = 79,
    ANLS_OP_SET_SD_TRAFFIC_SNAP_CTRL = 84,
    ANLS_OP_FIND_FACE = 87,
    ANLS_OP_RELEASE_FACE = 88,
    ANLS_OP_SET_OBJ_DETECT_MODE = 90,
    ANLS_OP_SET_GANGED_TRACK_STATE = 91,
    ANLS_OP_SET_WORK_STATE = 92,
    ANLS_OP_SET_WATER_LEVEL_CALIBRATE = 93,
    ANLS_OP_DETAIL_SNAPSHOT_EX = 94,
    ANLS_OP_SET_TRAFFIC_LOC_CTRL = 97,
    ANLS_OP_GET_CALI_RESULT = 99,
    ANLS_OP_SET_CALIBRATE_VERIFY = 101,
    ANLS_OP_GET_CALIBRATE_VERIFY = 102,
    ANLS_OP_ENABLE_OPTI_SNAP = 104,
    ANLS_OP_GET_SERVICE_PARAM = 105,
    ANLS_OP_SET_TDS_ROI_REGION = 109,
    ANLS_OP_GET_VIDEO_ANALYSE_STATE = 110,
    ANLS_OP_SET_VIDEO_ANALYSE_PIC_CONFIG = 111,
    ANLS_OP_SET_FACE_FOCUS = 113,
    ANLS_OP_SET_PTZ_LOCK_CTRL = 114,
    ANLS_OP_GET_FEATURE = 115,
    ANLS_OP_FT_CMP_PROCESS = 116,
    ANLS_OP_SET_RELAY_TRACK_INFO = 117,
    ANLS_OP_SET_FACE_CALIBRATE = 118,
    ANLS_OP_ENABLE_PARKING_DETECT = 126,
    ANLS_OP_VIDEOANALYSER_EX = 127,
    /* second table */
    ANLS_OPEX_SET_RECORD_PLATE = 6,
    ANLS_OPEX_SET_MODULE_CONFIG_EX = 16,
};

/* ---- manager --------------------------------------------------------------------------------- */

/* getCaps answer. */
typedef struct {
    uint32_t channelNum;
    uint32_t analyserNum;
    uint32_t getPacketType; /* 2: callbacks with the not-real-time queue */
    uint8_t reserved[116];  /* the application's record is 128 bytes; the manager writes 12 */
} VideoAnalyseMgrCaps;

/* Cost table entry, 40 bytes. */
typedef struct {
    uint8_t channel;
    uint8_t sceneType;
    uint8_t zero[6];
    uint8_t costNum; /* cost values in use, the same in every entry */
    uint8_t cost[31];
} VideoAnalyseCost;

/* Version answer of Analyse_getVersions, 192 bytes per requested scene type. */
typedef struct {
    char sdkVersion[64];
    char version[64];
} VideoAnalyseVersionEx;

typedef struct {
    char name[32];
    uint32_t major;
    uint32_t minor;
    uint32_t reserved;
    uint32_t build;
    char text[64];    /* cleared */
    char version[64]; /* "V%01d.%03d.%07d.%d.%c.%8d.%d" */
    uint8_t mismatch; /* 1: the data-partition package cannot be used with the firmware one */
    uint8_t pad[7];
    VideoAnalyseVersionEx* ext; /* the application's record; may be null */
} VideoAnalyseVersion;

/* Feature-library entry handed to loadFeatureLib (layout of the face services). */
#define ANLS_FEATURE_LIB_ENTRY_SIZE 128
#define ANLS_FEATURE_LIB_CACHE 9

/* The manager's function table: 32 words; words not named are empty. */
typedef struct {
    int (*getCaps)(VideoAnalyseMgrCaps* caps);                       /* 0 */
    int (*loadFeatureLib)(const void* entries, uint32_t count);      /* 1 */
    int (*getChannelCaps)(uint32_t channel, VideoAnalyseCaps* caps); /* 2 */
    void* word3[2];
    int (*getCostInfo)(uint32_t* count, const VideoAnalyseCost** table); /* 5 */
    int (*getCostNum)(uint32_t* count, void* record);                    /* 6 */
    void* word7[5];
    int (*Analyse_getVersions)(const uint16_t* sceneTypes, VideoAnalyseVersion* versions,
                               uint32_t* count); /* 12 */
    void* word13[19];
} VideoAnalyseManager;

int getVideoAnalyseManager(VideoAnalyseManager** manager);
/* The number of analysable channels. */
int getVideoAnalyseChannels(void);
/* One ability mask per channel; count must equal the channel count. */
int getVideoAnalyseAbility(uint32_t* ability, uint32_t count);
int createVideoAnalyser(const VideoAnalyseDesc* desc, VideoAnalyser** analyser);

/* Sends "IVEN" to every analyser whose service is enabled: 1 when pause is 0, else 0. */
int ANLS_enableAllAnalysers(uint32_t pause);
/* Hands the state of all analysers to every service that takes it. */
int ANLS_updateAnalyserState(void);

ANLS_STATIC_ASSERT(sizeof(VideoAnalyseDesc) == 176, "analyser creation record");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseDesc, callback) == 8, "desc callback");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseDesc, user) == 16, "desc user");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseDesc, cbRealTime) == 24, "desc real-time callback");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseDesc, cbNotRealTime) == 32, "desc not-real-time callback");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseDesc, useExistFlag) == 40, "desc reuse flag");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyser) == ANLS_TABLE_WORDS * 8, "method table");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyserEx) == ANLS_TABLE_WORDS * 8, "second table");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setScene) == ANLS_OP_SET_SCENE * 8, "word 4");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, getPacket) == ANLS_OP_GET_PACKET * 8, "word 9");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setRuleConfig) == ANLS_OP_SET_RULE_CONFIG * 8, "16");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setModuleState) == ANLS_OP_SET_MODULE_STATE * 8, "18");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setTrafficSnapTimes) == 19 * 8, "word 19");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setMatchMode) == 22 * 8, "word 22");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, testCalibrateWithScreenPoints) == 25 * 8, "word 25");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, testCalibrateWithMetricLength) == 26 * 8, "word 26");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setAnalyserFrameCaps) == 41 * 8, "word 41");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setVideoSource) == 44 * 8, "word 44");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setSnapShotConfig) == 47 * 8, "word 47");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setSpeedMatch) == 51 * 8, "word 51");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, getWideViewPoints) == 57 * 8, "word 57");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setLightColorRecover) == 61 * 8, "word 61");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setCalibratePixel) == 67 * 8, "word 67");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setClass) == 70 * 8, "word 70");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setEvent) == 73 * 8, "word 73");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, getCamHeightAngle) == 75 * 8, "word 75");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, detailSnapShot) == 79 * 8, "word 79");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setSDTrafficSnapCtrl) == 84 * 8, "word 84");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, findFace) == 87 * 8, "word 87");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setObjDectectMode) == 90 * 8, "word 90");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, detailSnapShotEx) == 94 * 8, "word 94");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setTrafficLocCtrl) == 97 * 8, "word 97");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, getCaliResult) == 99 * 8, "word 99");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setCalibrateVerify) == 101 * 8, "word 101");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, enableOptiSnap) == 104 * 8, "word 104");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setTdsRoiRegion) == 109 * 8, "word 109");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setFaceFocus) == 113 * 8, "word 113");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, setFaceCalibrate) == 118 * 8, "word 118");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, enableParkingDetect) == 126 * 8, "word 126");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyser, videoanalyserEx) == ANLS_OP_VIDEOANALYSER_EX * 8, "127");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyserEx, setRecordPlate) == ANLS_OPEX_SET_RECORD_PLATE * 8,
                   "x6");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyserEx, setModuleConfigEx) ==
                       ANLS_OPEX_SET_MODULE_CONFIG_EX * 8,
                   "ex word 16");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyseManager) == ANLS_MGR_WORDS * 8, "manager table");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseManager, getCostInfo) == 5 * 8, "manager word 5");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseManager, Analyse_getVersions) == 12 * 8, "manager 12");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyseCost) == 40, "cost entry");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyseVersion) == 192, "version record");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseVersion, mismatch) == 176, "version mismatch flag");

#ifdef __cplusplus
}
#endif
