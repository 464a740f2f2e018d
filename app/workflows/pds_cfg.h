// The parking workflow's rule table ("ISET") and snapshot plans ("SHOT"): bodies read within
// their length, refused whole (old tables kept) when a count passes what the tables hold, and
// the tracker regions built from the rules.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PDS_MAX_RULES 18u
#define PDS_RULE_BYTES 136u
#define PDS_RULE_POINTS 30u
#define PDS_PLAN_BYTES 64u
#define PDS_PLAN_SHOTS 10u
#define PDS_LINK_RULE_ID 100u

#ifdef __cplusplus
#define PDS_CFG_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define PDS_CFG_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* A rule of the "ISET" body (after its 32-bit count), as it lies in the body. */
typedef struct {
    uint8_t enable, ruleId, ruleType, sensitivity, noMove; /* 0 .. 4 */
    uint8_t reserved5[2];
    uint8_t link;                    /* 7 */
    uint32_t pointNum;               /* 8 */
    int16_t pts[PDS_RULE_POINTS][2]; /* 12: x, y */
    uint8_t reserved132[4];
} PDS_RULE_REC;
PDS_CFG_ASSERT(sizeof(PDS_RULE_REC) == PDS_RULE_BYTES, "rule record");
PDS_CFG_ASSERT(offsetof(PDS_RULE_REC, link) == 7, "link flag at 7");
PDS_CFG_ASSERT(offsetof(PDS_RULE_REC, pointNum) == 8, "point count at 8");
PDS_CFG_ASSERT(offsetof(PDS_RULE_REC, pts) == 12, "points at 12");

/* A snapshot plan of the "SHOT" body (after its 32-bit count). */
typedef struct {
    uint32_t shotCount;                                                      /* 0 */
    uint32_t interval[PDS_PLAN_SHOTS];                                       /* 4 */
    uint8_t shotType[PDS_PLAN_SHOTS];                                        /* 44 */
    uint8_t middleScale, scalerNum, scalerDen, ruleId, ruleType, mediumZoom; /* 54 .. 59 */
    uint8_t reserved60[4];
} PDS_PLAN_REC;
PDS_CFG_ASSERT(sizeof(PDS_PLAN_REC) == PDS_PLAN_BYTES, "plan record");
PDS_CFG_ASSERT(offsetof(PDS_PLAN_REC, shotType) == 44, "shot types at 44");
PDS_CFG_ASSERT(offsetof(PDS_PLAN_REC, middleScale) == 54, "middle scale at 54");
PDS_CFG_ASSERT(offsetof(PDS_PLAN_REC, mediumZoom) == 59, "medium zoom at 59");

typedef struct {
    uint8_t enable, ruleId, ruleType, sensitivity, noMove, link;
    uint32_t pointNum;
    int16_t pts[PDS_RULE_POINTS][2];
} PDS_RULE;

typedef struct {
    uint32_t shotCount;
    uint32_t interval[PDS_PLAN_SHOTS];
    uint8_t shotType[PDS_PLAN_SHOTS];
    uint8_t middleScale, scalerNum, scalerDen, ruleId, ruleType, mediumZoom;
} PDS_PLAN;

typedef struct {
    uint32_t ruleNum;
    PDS_RULE rules[PDS_MAX_RULES];
    uint32_t planNum;
    PDS_PLAN plans[PDS_MAX_RULES];
} PDS_CFG;

/* A tracker region: rule id and points (rule id 100 is the whole frame of the link rules). */
typedef struct {
    uint32_t ruleId;
    uint32_t pointNum;
    int16_t pts[PDS_RULE_POINTS][2];
} PDS_REGION;

/* "ISET": a 32-bit count (at most 18) and its 136-byte entries within len; more than 30 points in
 * a rule refused. -1 keeps the old rules. */
int PDS_cfgSetRules(PDS_CFG* c, int32_t chn, const uint8_t* body, uint32_t len);

/* "SHOT": a 32-bit count (at most 18) and its 64-byte plans within len; more than 10 shots in a
 * plan refused. -1 keeps the old plans. */
int PDS_cfgSetPlans(PDS_CFG* c, int32_t chn, const uint8_t* body, uint32_t len);

/* The tracker regions of the rules: every rule whose first two points are not all zero, and the
 * whole-frame region 100 when one of them has the link flag (*link). Returns the region count
 * (at most 19). */
uint32_t PDS_cfgRegions(const PDS_CFG* c, int32_t chn, PDS_REGION out[PDS_MAX_RULES + 1],
                        int* link);

/* The rule / plan of a rule id, or NULL. */
const PDS_RULE* PDS_cfgRule(const PDS_CFG* c, uint32_t ruleId);
const PDS_PLAN* PDS_cfgPlan(const PDS_CFG* c, uint32_t ruleId);

#ifdef __cplusplus
}
#endif
