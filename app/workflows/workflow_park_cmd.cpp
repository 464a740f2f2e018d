// The parking workflow's configuration commands: enable, scene and country, rules, snapshot plans,
// user targets, the location service's scales, the cascade's track states, format and modes.
#include "app/workflows/workflow_park_steps.h"

#include <cstring>

#include "app/workflows/traffic_country_map.h"

namespace park {

// ---- configuration
// ---------------------------------------------------------------------------------

static int cmdIven(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 4) return -1;
    p->enable = word0(b);
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Analyser enable %d\n", chnOf(p),
             static_cast<int>(p->enable));
    // Capture follows the flag: any nonzero value starts it, zero pauses it. A failing start or
    // pause is only logged; enable keeps its new value and the command still returns 0.
    int st = ctrlVideoData(p, p->enable ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0)
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] PDS_cmdIvenFunc ctrlVideoData fail, status %d\n",
                chnOf(p), st);
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] update (IVEN) success. Enable:%d\n", chnOf(p),
            static_cast<int>(p->enable));
    return 0;
}

// Takes over the scene body, then passes on either a country area or the chnChar, depending on
// which area the channel already has. Both go to the algorithm only while enable is zero; with the
// analyser enabled the command ends in -1, so the sender has to disable it first.
static int cmdIsce(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 48) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ISCE body too short:%u\n", chnOf(p), len);
        return -1;
    }
    p->scene = bodyOf<PDS_ISCE_BODY>(b, len);
    char code[7] = {};
    std::memcpy(code, p->scene.country, 6);  // a code the sender did not end stays within its field
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] %s countryCode %s\n", chnOf(p), "PDS_cmdIsceFunc", code);
    if (p->enable) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] %s pdsEnable %d\n", chnOf(p), "PDS_algHotSwap",
                static_cast<int>(p->enable));
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] %s algHotSwap fail\n", chnOf(p), "PDS_algHotSwap");
        return -1;
    }
    // A channel outside TRAFFIC_AREA_CN never gets past this block: it can only move to another
    // non-CN area, so the return at its end is taken. A lookup that yields CN or the area already
    // set sends nothing. The chnChar record further down is therefore for channels that were CN on
    // entry.
    if (p->area != TRAFFIC_AREA_CN) {
        const uint32_t a = Traffic_getCountryArea(code);
        PDS_LOG(OSA_LOG_INFO, "set countryArea:%d\n", static_cast<int>(a));
        if (a != TRAFFIC_AREA_CN && a != p->area) {
            p->area = a;
            PDS_ALG_AREA rec{};
            WKFL_frameAlgHead(&rec, sizeof rec, 0x2027);
            rec.area = a;
            int st = WKFL_frameAlgCmd(p->f.handle, &rec);
            if (st != 0)
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] set country code to alg fail, status:%d.\n",
                        chnOf(p), st);
            PDS_LOG(OSA_LOG_INFO, "set country code done.\n");
        }
        if (p->area != TRAFFIC_AREA_CN) return 0;
    }
    PDS_ALG_CHNCHAR rec{};
    WKFL_frameAlgHead(&rec, sizeof rec, 0x2013);
    rec.chnChar = p->scene.chnChar;
    int st = WKFL_frameAlgCmd(p->f.handle, &rec);
    if (st != 0) PDS_LOG(OSA_LOG_WARN, "PDS set chnchar to alg fail, ErrorCode:%d.\n", st);
    return 0;
}

// Replaces the rules and rebuilds what depends on them, in a fixed order: parse, derive the
// regions, hand them to the tracker, reset it, drop the vehicles, then choose the mode. The result
// is the status of dropping the vehicles; a failed tracker reset or preset query is only logged.
static int cmdIset(Park* p, const uint8_t* b, uint32_t len) {
    // The first word is the rule count. A body too short to hold it passes this test and is left
    // to PDS_cfgSetRules to judge.
    if (len >= 4 && word0(b) > PDS_MAX_RULES) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] rules Out of range:%d.\n", chnOf(p),
                static_cast<int>(word0(b)));
        return -1;
    }
    if (PDS_cfgSetRules(&p->cfg, chnOf(p), b, len) != 0) return -1;
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d]: rulesTotal: %d.\n", chnOf(p),
             static_cast<int>(p->cfg.ruleNum));
    for (uint32_t i = 0; i < p->cfg.ruleNum; ++i) {
        const PDS_RULE& r = p->cfg.rules[i];
        PDS_LLOG(p, OSA_LOG_INFO,
                 "PDS[chn:%d] RuleCfg[%d] ruleId:%d enable:%d ruleType:%d pointNum:%d\n", chnOf(p),
                 static_cast<int>(i), r.ruleId, r.enable, r.ruleType, static_cast<int>(r.pointNum));
        // pointNum comes from the parsed rule, so the second bound keeps the log within the pts
        // array.
        for (uint32_t k = 0; k < r.pointNum && k < PDS_RULE_POINTS; ++k)
            PDS_LLOG(p, OSA_LOG_DBG, "PDS[chn:%d] RuleCfg[%d] (%d,%d)\n", chnOf(p),
                     static_cast<int>(i), r.pts[k][0], r.pts[k][1]);
    }
    PDS_REGION* regions = p->regions;
    int link = 0;
    const uint32_t n = PDS_cfgRegions(&p->cfg, chnOf(p), regions, &link);
    p->ruleLink = static_cast<uint32_t>(link);
    // Without a tracker the command fails here, but the rules, regions and ruleLink set above stay
    // in place.
    if (p->sot == nullptr) return -1;
    SOT_REGION* sr = p->sotRegions;
    for (uint32_t i = 0; i < n; ++i) {
        std::memset(&sr[i], 0, sizeof sr[i]);
        sr[i].id = static_cast<int32_t>(regions[i].ruleId);
        sr[i].pointNum = regions[i].pointNum;
        // At most 30 points are copied for each region; the memset above leaves the entries that
        // are not filled at zero.
        for (uint32_t k = 0; k < regions[i].pointNum && k < 30; ++k)
            sr[i].points[k].x = regions[i].pts[k][0], sr[i].points[k].y = regions[i].pts[k][1];
    }
    if (SOT_setRegions(p->sot, n, sr) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to SetRegionInfo\n", chnOf(p));
        return -1;
    }
    if (SOT_reset(p->sot) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to resetScene\n", chnOf(p));
    // Vehicles carry rule ids and their alarms point to a rule, so none judged under the old rules
    // may live on beside the new ones.
    const int st = vehClearAll(p);
    if (st != 0) PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Clear Intermediate product failed.\n", chnOf(p));
    // The same choice as SWST makes: only a channel with cascade 2 and slaveWait set goes back to
    // waiting, all others return to detection.
    setMode(p, p->cascade == 2 && p->slaveWait ? PDS_MODE_SLAVE_WAIT : PDS_MODE_DETECT);
    if (p->ls != nullptr) {
        // The position held while the rules arrive becomes the preset. The query fills a local
        // copy, so when it fails the earlier preset is kept.
        LS_PTZ ptz{};
        ptz.zoomType = 1;
        if (LS_getPtz(p->ls, &ptz) == 0)
            p->preset = ptz;
        else
            PDS_LOG(OSA_LOG_WARN, "PDS get preset ptz fail\n");
    }
    p->newVec = 1;
    return st;
}

static int cmdShot(Park* p, const uint8_t* b, uint32_t len) {
    if (len >= 4 && word0(b) > PDS_MAX_RULES) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] snapShot param out of range:%d.", chnOf(p),
                static_cast<int>(word0(b)));
        return -1;
    }
    if (PDS_cfgSetPlans(&p->cfg, chnOf(p), b, len) != 0) return -1;
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] snapShotTotal:%d.\n", chnOf(p),
             static_cast<int>(p->cfg.planNum));
    for (uint32_t i = 0; i < p->cfg.planNum; ++i) {
        const PDS_PLAN& pl = p->cfg.plans[i];
        // A plan without shots stays in the configuration and is merely left out of the log.
        if (pl.shotCount == 0) continue;
        PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] SnapCfg[%d] ruleId:%d ruleType:%d scaler:%d/%d\n",
                 chnOf(p), static_cast<int>(i), pl.ruleId, pl.ruleType, pl.scalerNum, pl.scalerDen);
        for (uint32_t k = 0; k < pl.shotCount && k < PDS_PLAN_SHOTS; ++k)
            PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] SnapCfg[%d] snapType:%d interval:%d\n", chnOf(p),
                     static_cast<int>(i), pl.shotType[k], static_cast<int>(pl.interval[k]));
    }
    return 0;
}

// Turns each target of the body into a vehicle of its own, as if it had been tracked already
// (trackState 2). When no vehicle can be allocated the command returns -1 at once, and the targets
// handled before that one stay in their lists.
static int cmdSnpo(Park* p, const uint8_t* b, uint32_t len) {
    PDS_USER_TARGET* t = p->userTargets;
    uint32_t n = 0;
    if (PDS_parseUserTargets(b, len, t, PDS_DET_OBJS, &n) != 0) return -1;
    // Static because alarms keep a pointer to it after this function has returned.
    static const PDS_RULE kBuiltIn = {1, 1, 1, 10, 0, 0, 0, {}};
    const uint32_t now = nowMs();
    for (uint32_t i = 0; i < n; ++i) {
        Veh* v = vehAlloc(p);
        if (v == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS  User DetObjAlloc failed.\n ");
            return -1;
        }
        v->box = t[i].box;
        v->rules[0] = static_cast<uint8_t>(t[i].ruleId);
        v->ruleNum = 1;
        v->trackState = 2;
        v->time = now;
        // The user type decides list and id. Type 1 goes to userHead with id 0; the others go to
        // detHead with an id drawn from nextUserId. Type 2 also gets a ready alarm and a camera
        // position.
        if (t[i].userType == 1) {
            v->userType = 1;
            v->id = 0;
            listAddTail(&p->userHead, &v->lk);
        } else if (t[i].userType == 2) {
            v->userType = 2;
            v->taskType = t[i].taskType;
            std::memcpy(v->uuid, t[i].uuid, PDS_UUID_BYTES);
            Alarm* a = &v->alarms[1];
            a->shotIndex = t[i].shotIndex;
            // snapType also picks the location block below: alarmKind 1 uses locb[1], any other
            // kind uses locb[3].
            a->snapType = t[i].alarmKind == 1 ? 1 : 3;
            a->state = 1;
            a->rule = &kBuiltIn;
            v->cur = a;
            LocBlock& lb = v->locb[a->snapType];
            lb.presetMove = 1;
            lb.res.target =
                LS_PTZ{1, static_cast<int32_t>(t[i].pan), static_cast<int32_t>(t[i].tilt),
                       static_cast<int32_t>(t[i].zoom), 1};
            v->id = PDS_nextUserTargetId(&p->nextUserId);
            listAddTail(&p->detHead, &v->lk);
        } else {
            // Any remaining type is stored as 3, so a target sent with type 7 is handled as type
            // 3.
            v->userType = 3;
            v->id = PDS_nextUserTargetId(&p->nextUserId);
            listAddTail(&p->detHead, &v->lk);
        }
        PDS_LLOG(
            p, OSA_LOG_INFO,
            "PDS[chn:%d] UserTarget usrType:%d taskType:%d, id:%d ruleId:%d rect:(%d,%d,%d,%d)\n",
            chnOf(p), static_cast<int>(t[i].userType), t[i].taskType, static_cast<int>(v->id),
            static_cast<int>(t[i].ruleId), v->box.left, v->box.top, v->box.right, v->box.bottom);
    }
    return 0;
}

// Updates the location service's scales. A short body is ignored with 0, and without a running
// service the values are only kept in lsCfg.
static int cmdScal(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 13) return 0;
    const auto sc = bodyOf<PDS_SCAL_BODY>(b, len);
    const uint32_t staff = sc.staffType, w = sc.width, h = sc.height;
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_cmdScalFunc staffType:%d\n", chnOf(p),
            static_cast<int>(staff));
    // Type 0 sets a fixed 30 percent, type 1 takes plateScale from the body, and both store
    // staffType 1. Any other type leaves the scale and staffType as they were.
    if (staff == 0)
        p->lsCfg.scalePercent = 30, p->lsCfg.staffType = 1;
    else if (staff == 1)
        p->lsCfg.scalePercent = sc.plateScale, p->lsCfg.staffType = 1;
    // The check size changes only as a pair: 1920 by 0 leaves both old values in place.
    if (w != 0 && h != 0) p->lsCfg.checkWidth = w, p->lsCfg.checkHeight = h;
    if (p->ls != nullptr && LS_locCfg(p->ls, &p->lsCfg) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to LS_locCfg\n", chnOf(p));
    return 0;
}

static int cmdPcal(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 4) return 0;
    p->lsCfg.plateWidth = word0(b);
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] CMD_TYPE_PCAL pixel:%d\n", chnOf(p),
            static_cast<int>(p->lsCfg.plateWidth));
    if (p->ls != nullptr && LS_locCfg(p->ls, &p->lsCfg) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to LS_locCfg\n", chnOf(p));
    return 0;
}

// Handles a track state on a channel with cascade 2, in one of three ways. With PTZ control the
// message names a target to take over. Without it, state 10 confirms an alarm on any known
// vehicle, found by its id, while every other state is noted on the vehicle at the head of the
// location list.
static int cmdSgts(Park* p, const uint8_t* b, uint32_t len) {
    if (p->cascade != 2) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] unsupport cmd:SGTS.\n", chnOf(p));
        return -1;
    }
    if (len < 20 + PDS_UUID_BYTES) return -1;
    const auto g = bodyOf<PDS_SGTS_BODY>(b, len);
    const uint32_t id = g.objId, ruleId = g.ruleId, ruleType = g.ruleType;
    const uint32_t group = g.indexInGroup, state = g.state;
    if (p->ptzCtrl) {
        // Only states 1 and 4 bring a new target; the others are accepted without effect.
        if (state != 1 && state != 4) return 0;
        // A target still being located gives way to the new one. The clearing has to come before
        // the allocation below, or the new vehicle would be swept away with the old ones.
        if (!listEmpty(&p->locHead)) {
            if (p->sot != nullptr) SOT_reset(p->sot);
            if (vehClearAll(p) != 0) PDS_LOG(OSA_LOG_ERR, "PDS clear detect obj failed.\n");
        }
        Veh* v = vehAlloc(p);
        if (v == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS  User DetObjAlloc failed.\n ");
            return -1;
        }
        v->id = id;
        // The rule type is the index of the alarm; types of 10 and above share slot 0, so type 12
        // uses alarms[0].
        Alarm* a = &v->alarms[ruleType < 10 ? ruleType : 0];
        a->shotIndex = group;
        v->cur = a;
        std::memcpy(v->uuid, g.uuid, PDS_UUID_BYTES);
        p->trackObj.objId = id, p->trackObj.ruleId = ruleId, p->trackObj.ruleType = ruleType;
        p->trackObj.indexInGroup = group, p->trackObj.state = state;
        std::memcpy(p->trackObj.uuid, g.uuid, PDS_UUID_BYTES);
        // The field has one byte more than the uuid, and this terminator is what lets the log
        // below print it as a string.
        p->trackObj.uuid[PDS_UUID_BYTES] = '\0';
        // One vehicle sits in two lists at once, through separate links: loc for the location
        // list, lk for the detection list.
        listAddTail(&p->locHead, &v->loc);
        listAddTail(&p->detHead, &v->lk);
        PDS_LOG(
            OSA_LOG_INFO,
            "PDS[chn:%d] recv trackObj: id:%d, ruleId:%d, ruleType:%d, indexInGroup:%d, uuid:%s.\n",
            chnOf(p), static_cast<int>(id), static_cast<int>(ruleId), static_cast<int>(ruleType),
            static_cast<int>(group), p->trackObj.uuid);
        // The mode changes last, once the target is in both lists.
        setMode(p, PDS_MODE_ONE_OFF);
        return 0;
    }
    if (state == 10) {
        Veh* v = findVeh(p, id);
        if (v == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] can't find obj id:%d.\n", chnOf(p),
                    static_cast<int>(id));
            return -1;
        }
        if (group == PDS_DRIVE_IN_INDEX) {
            // A drive-in confirmation for another rule is dropped with 0, whereas the same
            // mismatch on an alarm below returns -1.
            if (v->linkedRule == ruleId) v->driveConfirmed = 1;
            return 0;
        }
        if (v->cur == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] obj no alarm, id:%d.\n", chnOf(p),
                    static_cast<int>(id));
            return -1;
        }
        // An alarm without a rule counts as rule id 0.
        const uint32_t have = v->cur->rule != nullptr ? v->cur->rule->ruleId : 0;
        if (have != ruleId) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ruleId wrong, recv ruleId:%d, alarm ruleId:%d.\n",
                    chnOf(p), static_cast<int>(ruleId), static_cast<int>(have));
            return -1;
        }
        v->cur->linkConfirmed = 1;
        return 0;
    }
    Veh* h = locHeadVeh(p);
    if (h == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] loclist is Empty,maybe time out.\n", chnOf(p));
        return -1;
    }
    // A differing id is only warned about; the rule and index checks below decide whether the
    // state is taken.
    if (h->id != id)
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] can't find obj, objId:%d.\n", chnOf(p),
                static_cast<int>(id));
    if (group == PDS_DRIVE_IN_INDEX || group == PDS_DRIVE_OUT_INDEX) {
        const bool in = group == PDS_DRIVE_IN_INDEX;
        // The drive kind and its flag must both fit: kind 3 with driveIn for the way in, kind 4
        // with driveOut for the way out.
        if (in ? !(h->driveKind == 3 && h->driveIn) : !(h->driveKind == 4 && h->driveOut)) {
            PDS_LOG(OSA_LOG_ERR,
                    in ? "PDS[chn:%d] no drive in alarm, objId:%d.\n"
                       : "PDS[chn:%d] no drive out alarm, objId:%d.\n",
                    chnOf(p), static_cast<int>(id));
            return -1;
        }
        if (ruleId != h->linkedRule) {
            PDS_LOG(
                OSA_LOG_ERR,
                in ? "PDS[chn:%d] drive in alarm ruleId wrong, recv ruleId:%d, alarm ruleId:%d.\n"
                   : "PDS[chn:%d] drive out alarm ruleId wrong recv ruleId:%d, alarm ruleId:%d.\n",
                chnOf(p), static_cast<int>(ruleId), static_cast<int>(h->linkedRule));
            return -1;
        }
        h->linkTrackState = state;
        return 0;
    }
    if (h->cur == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] set track state failed, pAlarmInfo is NULL.", chnOf(p));
        return -1;
    }
    const uint32_t have = h->cur->rule != nullptr ? h->cur->rule->ruleId : 0;
    // The index must match as well as the rule, so a state for shot 1 is refused once the
    // vehicle's current alarm is at shot 2.
    if (have != ruleId || h->cur->shotIndex != group) {
        PDS_LOG(OSA_LOG_ERR,
                "PDS[chn:%d] track obj doesn't exit, objId:%d, alarm ruleId:%d, indexInGroup:%d.\n",
                chnOf(p), static_cast<int>(id), static_cast<int>(have),
                static_cast<int>(h->cur->shotIndex));
        return -1;
    }
    h->linkTrackState = state;
    return 0;
}

static int cmdSfmt(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 10) return -1;
    const auto fm = bodyOf<PDS_SFMT_BODY>(b, len);
    p->fmtW = fm.width, p->fmtH = fm.height, p->mirror = fm.mirror, p->flip = fm.flip;
    PDS_LOG(OSA_LOG_INFO, "PDS recv video format: width:%d, height:%d, flip:%d, mirror:%d.\n",
            static_cast<int>(p->fmtW), static_cast<int>(p->fmtH), p->flip, p->mirror);
    // The first capture format takes the new size before setDefaultFormat is called. These fields
    // have 16 bits, while fmtW and fmtH keep the values as received.
    p->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(p->fmtW);
    p->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(p->fmtH);
    const int st = setDefaultFormat(p);
    if (st != 0) PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] set video format fail\n", chnOf(p));
    // The view depends on flip alone, and it is set even if the format could not be applied.
    p->view = p->flip ? 3 : 0;
    return st;
}

// Dispatches one command by its four-letter tag. 0 means carried out or ignored, which includes
// unknown tags; nonzero means failure. What a short body does differs by tag: some return -1,
// others leave the setting unchanged and return 0.
int handleCmd(Park* p, uint32_t tag, uint8_t* b, uint32_t len) {
    switch (tag) {
        case IVF_TAG('I', 'V', 'E', 'N'):
            return cmdIven(p, b, len);
        case IVF_TAG('I', 'S', 'C', 'E'):
            return cmdIsce(p, b, len);
        case IVF_TAG('I', 'S', 'C', 'N'):
            if (len >= 1) p->partFlag = b[0];
            return 0;
        case IVF_TAG('I', 'S', 'E', 'T'):
            return cmdIset(p, b, len);
        case IVF_TAG('I', 'C', 'L', 'S'):
            if (len < 4) return -1;
            p->classType = word0(b);
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] classType:%d\n", chnOf(p),
                    static_cast<int>(p->classType));
            return 0;
        case IVF_TAG('G', 'N', 'R', 'L'): {
            // The words live on this stack frame, so argv is valid only during the callback. A
            // negative word count skips the callback and counts as failure.
            char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
            char* argv[WKFL_WORDS_MAX];
            const int n = WKFL_frameWords(b, len, words, argv);
            const int st = n < 0 ? -1 : debugCallback(n, argv, &p->f);
            if (st != 0)
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] update (GNRL) fail! ret:%d\n", chnOf(p), st);
            else
                PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] update (GNRL) success.\n", chnOf(p));
            return st;
        }
        case IVF_TAG('S', 'H', 'O', 'T'):
            return cmdShot(p, b, len);
        case IVF_TAG('S', 'N', 'P', 'O'):
            return cmdSnpo(p, b, len);
        case IVF_TAG('S', 'N', 'C', 'T'):
            if (PDS_snapCtrlAdd(&p->snap, chnOf(p), b, len, nowMs()) != 0) return -1;
            return 0;
        case IVF_TAG('S', 'C', 'A', 'L'):
            return cmdScal(p, b, len);
        case IVF_TAG('P', 'C', 'A', 'L'):
            return cmdPcal(p, b, len);
        case IVF_TAG('S', 'E', 'L', 'C'):
            if (len < 4) return -1;
            // A selection matters only while the workflow waits for one: nonzero goes on to
            // locating the car, zero returns to detection. In any other mode it is ignored with 0.
            if (p->mode == PDS_MODE_WAIT_SELECT)
                setMode(p, word0(b) != 0 ? PDS_MODE_LOC_CAR : PDS_MODE_DETECT);
            return 0;
        case IVF_TAG('S', 'G', 'T', 'S'):
            return cmdSgts(p, b, len);
        case IVF_TAG('S', 'W', 'S', 'T'):
            if (len < 4) return -1;
            // The flag is kept whatever the cascade setting, but it changes the mode only with
            // cascade 2. cmdIset reads it again when new rules arrive.
            p->slaveWait = word0(b);
            if (p->cascade == 2) setMode(p, p->slaveWait ? PDS_MODE_SLAVE_WAIT : PDS_MODE_DETECT);
            return 0;
        case IVF_TAG('S', 'N', 'P', 'V'):
            if (len < 4) return 0;
            // Any nonzero word is stored as 1. A later ISET sets the flag back to 1, so a zero
            // sent here lasts only until then.
            p->newVec = word0(b) != 0;
            PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] NewVecEnable:%d\n", chnOf(p),
                     static_cast<int>(p->newVec));
            return 0;
        case IVF_TAG('S', 'F', 'M', 'T'):
            return cmdSfmt(p, b, len);
        case IVF_TAG('M', 'O', 'D', 'E'):
            if (len < 4) return -1;
            // All four switches are replaced at once. A first switch of 0 is turned into 9 after
            // the log line, so the log shows the value as sent.
            std::memcpy(p->modeSw, b, 4);
            PDS_LOG(OSA_LOG_INFO,
                    "PDS recv extend modulecfg, plateConfThr:%d, vehicleTypeConfThr:%d\n",
                    p->modeSw[0], p->modeSw[1]);
            if (p->modeSw[0] == 0) p->modeSw[0] = 9;
            return 0;
        default:
            return 0;
    }
}

}  // namespace park
