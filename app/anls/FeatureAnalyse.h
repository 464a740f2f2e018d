// The feature analyser: feature extraction from still pictures outside any video channel, for the
// face and work-suit library servers. Its own node creates the scene's service on the pseudo
// channel 100; the feature service behind it (face "Fe" or work-suit "Wsfe") answers the picture
// requests. The service objects have the same word layout as the analyser's table.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FTAL_CHANNEL 100
#define FTAL_KEYED_MAX 2

typedef struct FeatureAnalyser FeatureAnalyser;
struct FeatureAnalyser {
    void* priv;                                                                    /* 0 */
    void* word1;                                                                   /* 1 */
    int (*release)(FeatureAnalyser* thiz);                                         /* 2 */
    int (*start)(FeatureAnalyser* thiz);                                           /* 3 */
    int (*stop)(FeatureAnalyser* thiz);                                            /* 4 */
    int (*processImage)(FeatureAnalyser* thiz, const void* request, void* output); /* 5 */
    int (*sendImage)(FeatureAnalyser* thiz, void* arg);                            /* 6 */
    int (*getFeatureInfo)(FeatureAnalyser* thiz, void* arg);                       /* 7 */
    int (*getFeatureVersion)(FeatureAnalyser* thiz, void* out);                    /* 8 */
    int (*setScene)(FeatureAnalyser* thiz, const void* scene);                     /* 9 */
    int (*setThreshold)(FeatureAnalyser* thiz, const void* threshold);             /* 10 */
    int (*getCaps)(FeatureAnalyser* thiz, void* caps);                             /* 11 */
    int (*processImageAndExtract)(FeatureAnalyser* thiz, const void* request,
                                  void* output); /* 12 */
};

/* Creation record, 128 bytes: the fourth word is the instance key (0 = the shared instance). */
typedef struct {
    uint32_t word[3];
    uint32_t key;
    uint8_t reserved[112];
} FeatureAnalyseDesc;

/* Scene record of FTAL_setScene: byte 0 the scene type (255 = none), byte 1 the image type. */
typedef struct {
    uint8_t type;
    uint8_t imageType;
    uint8_t reserved[6];
} FeatureAnalyseScene;

/* Capability answer, 32 bytes: byte 0 the output format (1 = raw feature bytes, else upper-case
 * hexadecimal text), byte 1 pauses every video analyser between start and stop. */
typedef struct {
    uint8_t format;
    uint8_t pauseVideo;
    uint8_t reserved[30];
} FeatureCaps;

/* Version answer, 64 bytes. */
typedef struct {
    uint16_t zero;
    uint16_t featureLen;
    uint32_t vendor;
    uint32_t version;
    uint8_t reserved[52];
} FeatureVersion;

/* Face threshold record (application). */
typedef struct {
    int8_t angle[3]; /* maximum pitch, yaw, roll */
    uint8_t minConfidence;
    uint8_t minAlignScore;
    uint8_t pad5[3];
    int32_t minFaceSize;
    uint8_t bytes[8];
    uint16_t value16;
    uint8_t value8;
    uint8_t pad27;
    uint32_t word;
} FeatureFaceThreshold;

/* Face picture request and answer. */
typedef struct {
    uint32_t requestId;
    uint32_t pad;
    const void* picture; /* JPEG bytes, or null to read path */
    const char* path;
    uint32_t pictureLen;
    uint32_t pad2;
} FeatureFaceRequest;

typedef struct {
    uint32_t requestId;
    uint32_t length; /* in: capacity of buffer; out: bytes written */
    uint8_t* buffer;
    int32_t status;
    uint8_t reserved[28];
} FeatureFaceOutput;

/* Work-suit picture request and answer. */
typedef struct {
    uint64_t requestId;
    const char* path;
    const void* picture;
    uint32_t pictureLen;
    uint8_t smallPicture;
    uint8_t personKind; /* non-zero: object type 3, else 5 */
    uint8_t pad[2];
} FeatureSuitRequest;

typedef struct {
    uint32_t zero;
    uint32_t length;
    const uint8_t* data;
} FeatureDesc;

typedef struct {
    const uint8_t* data;
    uint32_t length;
    uint8_t zero[20];
} FeaturePictureDesc;

#define FEATURE_SUIT_PERSONS 5
typedef struct {
    FeatureDesc* features;        /* FEATURE_SUIT_PERSONS entries, owned by the service */
    FeaturePictureDesc* pictures; /* FEATURE_SUIT_PERSONS entries */
    int32_t status;
    uint32_t count;
    uint64_t requestId;
    uint32_t picturesPresent;
    uint32_t pad;
} FeatureSuitOutput;

int createFeatureAnalyser(const FeatureAnalyseDesc* desc, FeatureAnalyser** out);
/* Releases every feature analyser and its service (shutdown, tests); the core must still run. */
int FTAL_releaseAll(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(FeatureAnalyser) == 13 * sizeof(void*), "feature analyser table");
static_assert(sizeof(FeatureAnalyseDesc) == 128, "feature analyser creation record");
static_assert(offsetof(FeatureAnalyseDesc, key) == 12, "instance key");
static_assert(sizeof(FeatureCaps) == 32, "capability answer");
static_assert(sizeof(FeatureVersion) == 64, "version answer");
static_assert(offsetof(FeatureFaceThreshold, minFaceSize) == 8, "threshold face size");
static_assert(offsetof(FeatureFaceThreshold, value16) == 20, "threshold 16-bit value");
static_assert(offsetof(FeatureFaceThreshold, word) == 24, "threshold word");
static_assert(sizeof(FeatureFaceRequest) == 32, "face request");
static_assert(offsetof(FeatureFaceOutput, status) == 16, "face output status");
static_assert(sizeof(FeatureFaceOutput) == 48, "face output");
static_assert(offsetof(FeatureSuitRequest, smallPicture) == 28, "work-suit request flags");
static_assert(sizeof(FeatureDesc) == 16, "feature descriptor");
static_assert(sizeof(FeaturePictureDesc) == 32, "picture descriptor");
static_assert(offsetof(FeatureSuitOutput, requestId) == 24, "work-suit output id");
#endif
