// The capability record of a video channel: supported scenes, the rule types each offers and the
// feature flags, built once per channel from this board's built-in table.
#pragma once

#include <stddef.h>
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
    uint8_t reserved17[11];
    uint32_t maxDbFaceNum; /* library faces of a feature-extraction entry (31); 0: no limit */
    uint8_t reserved32[8];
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
    uint8_t reserved88[48]; /* the application's record is 136 bytes; nothing fills the rest */
} VideoAnalyseCaps;

#ifdef __cplusplus
#define ANLS_CAPS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ANLS_CAPS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
ANLS_CAPS_STATIC_ASSERT(sizeof(ANLS_CAPS_RULE) == 32, "rule entry");
ANLS_CAPS_STATIC_ASSERT(sizeof(ANLS_CAPS_SCENE) == 40, "scene entry");
ANLS_CAPS_STATIC_ASSERT(offsetof(ANLS_CAPS_SCENE, ruleCnt) == 8, "scene rule count");
ANLS_CAPS_STATIC_ASSERT(offsetof(ANLS_CAPS_SCENE, scene) == 9, "scene type");
ANLS_CAPS_STATIC_ASSERT(offsetof(ANLS_CAPS_SCENE, snapMode) == 11, "scene snap mode mask");
ANLS_CAPS_STATIC_ASSERT(offsetof(ANLS_CAPS_SCENE, sceneWord) == 12, "scene word");
ANLS_CAPS_STATIC_ASSERT(offsetof(ANLS_CAPS_SCENE, maxDbFaceNum) == 28, "scene library faces");
ANLS_CAPS_STATIC_ASSERT(sizeof(VideoAnalyseCaps) == 136, "channel capability record");
ANLS_CAPS_STATIC_ASSERT(offsetof(VideoAnalyseCaps, limits) == 8, "caps limits word");
ANLS_CAPS_STATIC_ASSERT(offsetof(VideoAnalyseCaps, ruleTypeMask) == 12, "caps rule type mask");
ANLS_CAPS_STATIC_ASSERT(offsetof(VideoAnalyseCaps, fixed) == 44, "caps fixed bytes");
ANLS_CAPS_STATIC_ASSERT(offsetof(VideoAnalyseCaps, sceneCnt) == 47, "caps scene count");
ANLS_CAPS_STATIC_ASSERT(offsetof(VideoAnalyseCaps, scenes) == 48, "caps scene entries");
ANLS_CAPS_STATIC_ASSERT(offsetof(VideoAnalyseCaps, flagA) == 56, "caps flag A");
ANLS_CAPS_STATIC_ASSERT(offsetof(VideoAnalyseCaps, extraRuleCnt) == 68, "caps extra rule count");
ANLS_CAPS_STATIC_ASSERT(offsetof(VideoAnalyseCaps, extraRules) == 72, "caps extra rules");
ANLS_CAPS_STATIC_ASSERT(offsetof(VideoAnalyseCaps, flagD) == 80, "caps flag D");
#undef ANLS_CAPS_STATIC_ASSERT

int ANLS_capsInit(const uint64_t* supportScene, VideoAnalyseCaps* caps);
/* Returns the blocks ANLS_capsInit took from the block pools. */
int ANLS_capsDeInit(VideoAnalyseCaps* caps);
int ANLS_capsSetScene(uint32_t scene, VideoAnalyseCaps* caps);
int ANLS_capsAddRule(VideoAnalyseCaps* caps, const uint16_t* types, uint32_t count,
                     uint32_t capacity);

#ifdef __cplusplus
}
#endif
