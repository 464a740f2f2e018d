// The capability record of a video channel: supported scenes, the rule types each offers and the
// feature flags, built once per channel from this board's built-in table.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t typeMask;
    uint8_t typeLo;
    uint8_t subMask;
    uint8_t flags;  /* low bits reserved; the ObjectDetect rules carry 4 */
    uint8_t typeHi; /* for rule types above 255 */
    uint8_t reserved[24];
} ANLS_CAPS_RULE; /* 32 bytes */

typedef struct {
    ANLS_CAPS_RULE* rules;
    uint8_t ruleCnt;
    uint8_t scene;
    uint8_t capacity;
    uint8_t snapMode;
    uint32_t sceneWord; /* 4 for the traffic scenes */
    uint8_t sceneFlag;  /* 1 for ObjectDetect */
    uint8_t reserved[23];
} ANLS_CAPS_SCENE; /* 40 bytes */

typedef struct {
    uint32_t typeMask;
    uint32_t feature;
    uint32_t limits;
    uint32_t ruleTypeMask[8];
    uint8_t fixed[3];
    uint8_t sceneCnt;
    ANLS_CAPS_SCENE* scenes;
    uint32_t flagA, flagB, flagC;
    uint32_t extraRuleCnt;
    ANLS_CAPS_RULE* extraRules;
    uint32_t flagD, flagE;
} VideoAnalyseCaps;

int ANLS_capsInit(const uint64_t* supportScene, VideoAnalyseCaps* caps);
/* Returns the blocks ANLS_capsInit took from the block pools. */
int ANLS_capsDeInit(VideoAnalyseCaps* caps);
int ANLS_capsSetScene(uint32_t scene, VideoAnalyseCaps* caps);
int ANLS_capsAddRule(VideoAnalyseCaps* caps, const uint16_t* types, uint32_t count, uint32_t capacity);

#ifdef __cplusplus
}
#endif
