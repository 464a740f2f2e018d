// What the two picture feature services share: the head of their private part (the feature
// analyser hands results to its third word), the "SFEP" message that pours a picture into the
// scene's workflow, and the loading of the picture into it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/FeatureAnalyse.h"
#include "app/dsp/dsp_core.h"
#include "app/dsp/ivf.h"

extern "C" {

#define FE_SLOT 8
#define WSFE_SLOT 21
#define FEATURE_PICTURE_MAX 1048576u

/* First words of a feature service's private part. */
typedef struct {
    void* word0;
    void* word1;
    /* body: the result message body behind the 32-byte header; msg: the whole payload */
    int (*onResult)(FeatureAnalyser* svc, void* body, void* msg);
} FTAL_SVC_HEAD;

/* "SFEP" body, the scheduling core's layout with the request id in its reserved bytes. */
typedef struct {
    uint8_t picture[FEATURE_PICTURE_MAX];
    uint32_t length;
    uint32_t imageType;
    uint32_t decode;
    uint32_t pad;
    uint64_t requestId;
} FeatureSfepBody;

typedef struct {
    IVF_CMD_HDR hdr;
    FeatureSfepBody body;
} FeatureSfepMsg;

int FTAL_FaceFeatureCreate(void* node, void** object, void* param);
int FTAL_WorksuitFeatureCreate(void* node, void** object, void* param);

}  // extern "C"

static_assert(sizeof(FeatureSfepBody) == sizeof(SI_SFEP_BODY), "picture body");
static_assert(offsetof(FeatureSfepBody, length) == offsetof(SI_SFEP_BODY, picSize),
              "picture length");
static_assert(offsetof(FeatureSfepBody, decode) == offsetof(SI_SFEP_BODY, decMode), "decode flag");
static_assert(offsetof(FeatureSfepBody, requestId) == 1048592, "request id");
static_assert(sizeof(FeatureSfepBody) == 1048600, "picture body size");

namespace anls {

// Puts the picture of a buffer or a file into body.picture and body.length; -1 (logged) for a
// picture over 1 MiB, a file that cannot be read whole, or neither given.
int loadFeaturePicture(FeatureSfepBody& body, const void* picture, uint32_t length,
                       const char* path);

// The longest wait for a workflow's answer: the service's own value, or the one a test set
// (0 restores the services' values).
int32_t featureWaitMs(int32_t serviceMs);
void setFeatureWaitMs(int32_t ms);

// The result record behind the {total, offset} head of a result body, bounded by the message:
// null when the head or the message disagree; len receives the bytes available.
const uint8_t* featureResult(const void* body, const void* msg, uint32_t* len);

}  // namespace anls
