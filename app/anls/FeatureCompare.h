// The compare objects of the library servers: the feature compare (scene 35, service "Fc") and the
// work-suit compare (service "Wsfc"). Each holds one scene on a node of its own and forwards its
// operations, under its mutex, to the service object behind it, whose table has the same words.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FTCMP_SCENE 35
#define FC_SLOT 7
#define WSFC_SLOT 20
#define FC_BATCH 1000
#define FC_FEATURE_BYTES 1024
#define FC_RESULT_MAX 127
#define FC_SCENES_MAX 79
#define WSFC_BATCH 100
#define WSFC_FEATURE_BYTES 3180
#define WSFC_SCENES_MAX 5

typedef struct FeatureCompare FeatureCompare;
struct FeatureCompare {
    void* priv;                                                                /* 0 */
    void* word1;                                                               /* 1 */
    int (*release)(FeatureCompare* thiz);                                      /* 2 */
    int (*getCompareCaps)(FeatureCompare* thiz, void* caps);                   /* 3 */
    int (*setCompareParams)(FeatureCompare* thiz, const void* params);         /* 4 */
    int (*setFeaturedb)(FeatureCompare* thiz, const void* db, uint32_t value); /* 5 */
    int (*executeFeaturedb)(FeatureCompare* thiz, uint32_t a, uint32_t b, const void* records,
                            uint32_t count); /* 6 */
    int (*featureCompare)(FeatureCompare* thiz, const void* a, uint32_t b, void* c,
                          uint32_t d);                                   /* 7 */
    int (*getChipInfo)(FeatureCompare* thiz, void* out);                 /* 8 */
    int (*stopCompare)(FeatureCompare* thiz, const void* a, uint32_t b); /* 9 */
    int (*featureCompareSync)(FeatureCompare* thiz, const void* a, void* b, uint32_t c,
                              void* d);                                                 /* 10 */
    int (*setFeaturedbScene)(FeatureCompare* thiz, const void* scenes, uint32_t count); /* 11 */
    void* word12;
    /* a: the comparison's argument; count: in the entries results holds, out the entries written */
    int (*featureCompareSyncOnce)(FeatureCompare* thiz, const void* a, uint32_t* count,
                                  void* results); /* 13 */
    void* word14[2];
};

/* A record of executeFeaturedb (feature compare), 32 bytes: the layout the comparison plug-in
 * reads, since the direct form hands the caller's list on as it is. */
typedef struct {
    uint32_t id;
    uint16_t length;
    uint8_t flag;
    uint8_t pad;
    const uint8_t* feature;
    uint8_t reserved[16];
} FcFeatureRecord;

/* A scene entry of setFeaturedbScene (feature compare), 16 bytes. */
typedef struct {
    uint8_t e[12];
    uint32_t e12;
} FcSceneEntry;

/* One comparison result, 64 bytes (the workflow's layout). */
typedef struct {
    uint8_t bytes[64];
} FcResultEntry;

/* Creation record of the feature compare, 80 bytes: the first word is the channel. */
typedef struct {
    uint32_t channel;
    uint8_t reserved[76];
} FeatureCompareDesc;

typedef struct WsCompare WsCompare;
struct WsCompare {
    void* priv;                      /* 0 */
    void* word1;                     /* 1 */
    int (*release)(WsCompare* thiz); /* 2 */
    int (*executeFeaturedb)(WsCompare* thiz, uint32_t a, uint32_t b, const void* records,
                            int32_t count);                                        /* 3 */
    int (*setFeaturedbScene)(WsCompare* thiz, const void* scenes, uint32_t count); /* 4 */
    void* word5[123];
};

/* A record of the work-suit executeFeaturedb, 64 bytes. */
typedef struct {
    uint64_t id;
    const uint8_t* feature;
    uint16_t length;
    uint8_t reserved[46];
} WsFeatureRecord;

/* Creation record of the work-suit compare, 128 bytes: channel, scene type. */
typedef struct {
    uint32_t channel;
    uint32_t sceneType;
    uint8_t reserved[120];
} WsCompareDesc;

int createFeatureCompare(const FeatureCompareDesc* desc, FeatureCompare** out);
int createFeatureCompare_Ex(const WsCompareDesc* desc, WsCompare** out);
/* Releases the compare objects and their services (shutdown, tests); the core must still run. */
int FTCMP_releaseAll(void);

/* The service creators (interface slots 7 and 20). */
int FTAL_featureCompareCreate(void* node, void** object, void* param);
int WS_featureCompareCreate(void* node, void** object, void* param);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(FeatureCompare) == 16 * sizeof(void*), "compare table");
static_assert(offsetof(FeatureCompare, featureCompareSyncOnce) == 13 * sizeof(void*),
              "compare word 13");
static_assert(sizeof(FcFeatureRecord) == 32 && offsetof(FcFeatureRecord, length) == 4 &&
                  offsetof(FcFeatureRecord, flag) == 6 && offsetof(FcFeatureRecord, feature) == 8,
              "compare record");
static_assert(sizeof(FcSceneEntry) == 16, "compare scene entry");
static_assert(sizeof(FeatureCompareDesc) == 80, "compare creation record");
static_assert(sizeof(WsCompare) == 128 * sizeof(void*), "work-suit compare table");
static_assert(sizeof(WsFeatureRecord) == 64, "work-suit record");
static_assert(sizeof(WsCompareDesc) == 128, "work-suit compare creation record");
#endif
