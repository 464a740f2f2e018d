// The traffic-facility and road-collapse service object ("Tfom", interface slot 26): its rule and
// reference-picture commands and the raw result it reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_tfom.h"

extern "C" {

#define TFOM_SLOT 26
#define TFOM_MAX_RULES 24
#define TFOM_MAX_EVENTS 24
#define TFOM_MAX_OBJECTS 64
#define TFOM_EVENT_OBJECTS 32
#define TFOM_RAW_BYTES 8192
#define TFOM_RULE_FACILITY 499
#define TFOM_RULE_COLLAPSE 514
#define TFOM_PATH_MAX 127

/* The reference-picture record of setVideoAnalysePicConfig. */
typedef struct {
    uint64_t word0;
    uint64_t word1;
    const char* picturePath;
} TfomPicConfig;

/* The picture and rule bodies and the result data are those of app/workflows/workflow_tfom.h
 * (TfomPictureBody, TfomRuleSet, TfomDataHead, TfomSection, TfomAlarmObject). */

int ANLS_tfomCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(offsetof(TfomPicConfig, picturePath) == 16, "Tfom picture record");
