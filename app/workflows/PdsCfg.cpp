#include "app/workflows/pds_cfg.h"

#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/workflows/wkfl_bytes.h"

extern "C" {

int PDS_cfgSetRules(PDS_CFG* c, int32_t chn, const uint8_t* body, uint32_t len) {
    if (!body || len < 4) return -1;
    const uint32_t n = WKFL_rd32(body);
    if (n > PDS_MAX_RULES) {
        DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] rules Out of range:%u.\n", chn, n);
        return -1;
    }
    if (len - 4 < n * PDS_RULE_BYTES) {
        DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] ISET body of %u bytes holds fewer than %u rules\n", chn,
                len, n);
        return -1;
    }
    PDS_RULE rules[PDS_MAX_RULES] = {};
    for (uint32_t i = 0; i < n; ++i) {
        PDS_RULE_REC e;
        memcpy(&e, body + 4 + i * sizeof e, sizeof e);
        PDS_RULE& r = rules[i];
        r.enable = e.enable;
        r.ruleId = e.ruleId;
        r.ruleType = e.ruleType;
        r.sensitivity = e.sensitivity;
        r.noMove = e.noMove;
        r.link = e.link;
        r.pointNum = e.pointNum;
        if (r.pointNum > PDS_RULE_POINTS) {
            DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] RuleCfg[%u] pointNum %u out of range\n", chn, i,
                    r.pointNum);
            return -1;
        }
        for (uint32_t p = 0; p < r.pointNum; ++p)
            r.pts[p][0] = e.pts[p][0], r.pts[p][1] = e.pts[p][1];
        DSP_LOG(OSA_LOG_INFO,
                "PDS[chn:%d] RuleCfg[%u] ruleId:%d enable:%d ruleType:%d pointNum:%u\n", chn, i,
                r.ruleId, r.enable, r.ruleType, r.pointNum);
    }
    memcpy(c->rules, rules, sizeof rules);
    c->ruleNum = n;
    DSP_LOG(OSA_LOG_INFO, "PDS[chn:%d]: rulesTotal: %u.\n", chn, n);
    return 0;
}

int PDS_cfgSetPlans(PDS_CFG* c, int32_t chn, const uint8_t* body, uint32_t len) {
    if (!body || len < 4) return -1;
    const uint32_t n = WKFL_rd32(body);
    if (n > PDS_MAX_RULES) {
        DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] snapShot param out of range:%u.", chn, n);
        return -1;
    }
    if (len - 4 < n * PDS_PLAN_BYTES) {
        DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] SHOT body of %u bytes holds fewer than %u plans\n", chn,
                len, n);
        return -1;
    }
    PDS_PLAN plans[PDS_MAX_RULES] = {};
    for (uint32_t i = 0; i < n; ++i) {
        PDS_PLAN_REC e;
        memcpy(&e, body + 4 + i * sizeof e, sizeof e);
        PDS_PLAN& p = plans[i];
        p.shotCount = e.shotCount;
        if (p.shotCount > PDS_PLAN_SHOTS) {
            DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] SnapCfg[%u] shot count %u out of range\n", chn, i,
                    p.shotCount);
            return -1;
        }
        for (uint32_t s = 0; s < PDS_PLAN_SHOTS; ++s) {
            p.interval[s] = e.interval[s];
            p.shotType[s] = e.shotType[s];
        }
        p.middleScale = e.middleScale;
        p.scalerNum = e.scalerNum;
        p.scalerDen = e.scalerDen;
        p.ruleId = e.ruleId;
        p.ruleType = e.ruleType;
        p.mediumZoom = e.mediumZoom;
    }
    memcpy(c->plans, plans, sizeof plans);
    c->planNum = n;
    DSP_LOG(OSA_LOG_INFO, "PDS[chn:%d] snapShotTotal:%u.\n", chn, n);
    return 0;
}

uint32_t PDS_cfgRegions(const PDS_CFG* c, int32_t chn, PDS_REGION out[PDS_MAX_RULES + 1],
                        int* link) {
    uint32_t n = 0;
    *link = 0;
    for (uint32_t i = 0; i < c->ruleNum && i < PDS_MAX_RULES; ++i) {
        const PDS_RULE& r = c->rules[i];
        if (r.pts[0][0] == 0 && r.pts[0][1] == 0 && r.pts[1][0] == 0 && r.pts[1][1] == 0) {
            DSP_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_cmdIsetFunc point0(%d, %d), point1(%d, %d)\n",
                    chn, r.pts[0][0], r.pts[0][1], r.pts[1][0], r.pts[1][1]);
            continue;
        }
        PDS_REGION& g = out[n++];
        g.ruleId = r.ruleId;
        g.pointNum = r.pointNum;
        memcpy(g.pts, r.pts, sizeof g.pts);
        if (r.link) *link = 1;
    }
    if (*link) {
        PDS_REGION& g = out[n++];
        memset(&g, 0, sizeof g);
        g.ruleId = PDS_LINK_RULE_ID;
        g.pointNum = 4;
        const int16_t frame[4][2] = {{0, 0}, {0, 1023}, {1023, 1023}, {1023, 0}};
        memcpy(g.pts, frame, sizeof frame);
    }
    return n;
}

const PDS_RULE* PDS_cfgRule(const PDS_CFG* c, uint32_t ruleId) {
    for (uint32_t i = 0; i < c->ruleNum && i < PDS_MAX_RULES; ++i)
        if (c->rules[i].ruleId == ruleId) return &c->rules[i];
    return nullptr;
}

const PDS_PLAN* PDS_cfgPlan(const PDS_CFG* c, uint32_t ruleId) {
    for (uint32_t i = 0; i < c->planNum && i < PDS_MAX_RULES; ++i)
        if (c->plans[i].ruleId == ruleId) return &c->plans[i];
    return nullptr;
}

}  // extern "C"
