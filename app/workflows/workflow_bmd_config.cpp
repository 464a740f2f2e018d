// The body and vehicle detection workflow's configuration commands ("ISCE", "SPSG", "GNRL",
// "ISCN", "IVEN", "ICLS", "ISET", "SFMT"), the records they give the plug-in and its debug console.
#include <cstdlib>
#include <string>

#include "app/workflows/workflow_bmd_ctx.h"

namespace wkfl_bmd {

// ---- commands ---------------------------------------------------------------------------------
namespace {

// The object type of a rule type: 1 human, 2 vehicle, 17 non-motor vehicle, 0 another.
uint32_t objTypeOfRule(uint32_t ruleType) {
    // sendDirection uses other numbers for the same rules: 2 for a human, 4 for a vehicle and
    // 0x20000 for the rest. The two sets must not be mixed.
    return ruleType == 151 ? 1 : (ruleType == 152 ? 2 : (ruleType == 153 ? 17 : 0));
}

int sendSizeFilter(Bmd* b) {
    // The record is built from the stored list, so buildSizeList has to run first when rules
    // change. sendAllRegions sends the same list again after each region update.
    WKFL_BMD_SIZE_FILTER rec = wkfl::bmd::sizeFilter(b->sizeList, b->sizeNum, b->cameraId);
    return WKFL_frameAlgCmd(b->f.handle, &rec);
}

// Sends one detect list and one mask list for one object type. The mask is an untyped pointer so
// that a caller without mask regions can pass a bare zero count instead of a whole list.
int sendRegions(Bmd* b, const WKFL_BMD_REGIONS* detect, const void* mask, uint32_t objType) {
    WKFL_REGION_FILTER rec;
    WKFL_frameRegionFilter(&rec, detect, mask);
    WKFL_BMD_REGION_MORE more{};
    more.camera = b->cameraId, more.objType = objType;
    // Camera and object type travel in the record's extra bytes. Copying them in bytewise avoids
    // any demand on the alignment of `more`.
    std::memcpy(rec.more, &more, sizeof more);
    return WKFL_frameAlgCmd(b->f.handle, &rec);
}

// A region list whose counts fit: at most `max` regions of at most 30 points.
bool listFits(const WKFL_BMD_REGIONS& list, uint32_t max) {
    // The count is tested before the loop, which would otherwise index past the region array with
    // a count taken from a command body.
    if (list.count > max) return false;
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.regions[i].pointNum > 30) return false;
    return true;
}

// Per-rule mode: each enabled rule's regions for its object type (a vehicle rule's for plates
// too), then the human and non-motor rules' detect regions (at most 10) for faces.
int sendRuleRegions(Bmd* b) {
    int rc = 0;
    WKFL_BMD_REGIONS face{};
    uint32_t faceN = 0;
    // The first refused record ends the loop, and its code is returned, so the caller knows the
    // set did not arrive whole.
    for (uint32_t i = 0; i < kRules && rc == 0; ++i) {
        const Rule& r = b->rules[i];
        if (!r.enable) continue;
        rc = sendRegions(b, &r.body.detect, &r.body.mask, objTypeOfRule(r.type));
        // A vehicle rule is sent a second time under type 5, which objTypeOfRule never returns;
        // faces likewise get their own 6 at the end.
        if (rc == 0 && r.type == 152) rc = sendRegions(b, &r.body.detect, &r.body.mask, 5);
        if (r.type != 151 && r.type != 153) continue;
        const uint32_t n = r.body.detect.count;
        // faceN runs on across rules, so the limit of 10 covers human and non-motor regions
        // together. With 6 regions in the first rule and 7 in the second, all 6 and then the first
        // 4 are taken.
        for (uint32_t k = 0; k < n && k < 10 && faceN < 10; ++k, ++faceN) {
            const WKFL_BMD_REGION& g = face.regions[faceN] = r.body.detect.regions[k];
            for (uint32_t p = 0; p < g.pointNum && p < 30; ++p)
                BMD_LOG(OSA_LOG_DBG,
                        "[chId:%u]faceDetectRegion regionIndex[%d], point [%d]: [%d, %d]\n",
                        b->chnId, static_cast<int>(faceN), static_cast<int>(p), g.points[p][0],
                        g.points[p][1]);
        }
    }
    face.count = faceN;
    // Faces have no mask, and a lone zero stands for an empty list: with a count of 0 there is no
    // region behind it to read.
    const uint32_t noMask = 0;
    // Sent even when no rule contributed a region; the face list then goes out with a count of 0.
    if (rc == 0) rc = sendRegions(b, &face, &noMask, 6);
    return rc;
}

}  // namespace

int sendAllRegions(Bmd* b) {
    // feed calls this under the frame lock when the picture size or the regions change, and clears
    // regionsChanged only on 0. The size filter follows the regions and is skipped when they
    // failed, so 0 means that both arrived.
    int rc = 0;
    if (!b->pd->multiDetMaskRegionSup) {
        rc = sendRegions(b, &b->iscn.detect, &b->iscn.mask, 0);
        BMD_LOG(OSA_LOG_INFO, "[chId:%u] detect regions:%u mask regions:%u\n", b->chnId,
                b->iscn.detect.count, b->iscn.mask.count);
    } else {
        rc = sendRuleRegions(b);
    }
    if (rc == 0) {
        rc = sendSizeFilter(b);
        if (rc == 0) BMD_LOG(OSA_LOG_INFO, "%s UpdateAlgorithmInfo done\n", "bmd_vds_regions");
    }
    if (rc != 0) BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateAlgorithmInfo]:fail![%d]\n", b->chnId, rc);
    return rc;
}

int setFormat(Bmd* b) {
    return WKFL_frameSetSvcFormat(&b->f);
}

namespace {

int cfgIsce(Bmd* b, const uint8_t* body) {
    const auto s = wkfl::bmd::bodyAs<BMD_CFG_SCENE>(body);
    b->isce = s;
    b->dedupEnable = s.dedupEnable;
    // A linear step: a threshold of 0 gives 500, and 8 gives 900. The faceFilter console command
    // stores its number without this conversion.
    b->dedupThr = s.dedupThreshold * 50 + 500;
    b->angleEnable = s.angleEnable;
    // Integer division comes first, which rounds down to whole tens: 47 becomes 40.
    b->angle = s.angle / 10 * 10;
    b->minFaceSize = s.minFaceSize;
    b->minQuality = s.minQuality;
    BMD_LOG(OSA_LOG_INFO, "Deduplicate enable:%d, threshold:%d, time:%d\n", b->dedupEnable,
            static_cast<int>(b->dedupThr), static_cast<int>(s.dedupTime));
    BMD_LOG(OSA_LOG_INFO, "angle filter enable :%d, angle :%d\n", b->angleEnable,
            static_cast<int>(b->angle));
    // The bit is added, not assigned, so the starting mask and the bits asked for by rules stay in
    // place. feed puts the result on the next frame.
    if (b->dedupEnable) b->funcMask |= 1ull << 56;
    // The first four bytes of the country field are read as one word, so the prefix hint is sent
    // only when all four are zero.
    if (wkfl::bmd::bodyAs<uint32_t>(s.country) == 0) {
        BMD_LOG(OSA_LOG_INFO, "provPrefix: 0x%x 0x%x 0x%x 0x%x\n", s.prefix[0], s.prefix[1],
                s.prefix[2], s.prefix[3]);
        WKFL_BMD_PLATE_HINT rec = wkfl::bmd::plateHint(b->cameraId, s.prefix, 4);
        int st = WKFL_frameAlgCmd(b->f.handle, &rec);
        // The scene settings are already stored by now, so a refused hint is logged and the
        // command still answers 0.
        if (st != 0)
            BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateAlgorithmInfo]:fail![%d]\n", b->chnId, st);
    }
    return 0;
}

// One rule of the body into r: its fields, its regions (refused when their counts do not fit)
// and the function-mask bits its features ask for with the module's extract bits.
void takeRule(Bmd* b, uint32_t i, const BMD_CFG_RULE& s, Rule& r) {
    // These bits come from the last stored ISCN body. An ISCN that arrives after the rules changes
    // no function bits until the next ISET runs through here.
    const uint8_t extract = b->iscn.extract;
    r.body = s;
    r.enable = s.enable, r.id = s.id, r.type = s.type;
    r.filterType = s.filterType, r.minW = s.minW, r.minH = s.minH, r.maxW = s.maxW, r.maxH = s.maxH;
    r.integrity = s.integrity;
    // Human and non-motor thresholds are scaled to three tenths: 50 becomes 15. Multiplying first
    // keeps precision, as 55 gives 165 / 10 = 16, while dividing first would give 15. Vehicle and
    // other rules keep the value as sent.
    r.snapThr =
        r.type == 151 || r.type == 153 ? static_cast<uint8_t>(s.snapThr * 3 / 10) : s.snapThr;
    r.snapMode = s.snapMode, r.snapDir = s.snapDir;
    std::memcpy(r.line, s.line, sizeof r.line);
    r.nonFaceFeat = s.nonFaceFeat, r.faceFeat = s.faceFeat, r.dirModel = s.dirModel;
    // The checks run on the copy in the rule. When either list does not fit, both are emptied,
    // which keeps later loops over regions and points inside their arrays. The rule's other fields
    // remain in force.
    if (!listFits(r.body.detect, 10) || !listFits(r.body.mask, 10)) {
        BMD_LOG(OSA_LOG_ERR, "[chId:%u] rule[%u] regions refused\n", b->chnId, i);
        r.body.detect = WKFL_BMD_REGIONS{}, r.body.mask = WKFL_BMD_REGIONS{};
    }
    // A feature bit is set when either the rule or the module asks for it. An extract value of 5
    // (1 and 4) adds bit 55 for a human rule and bits 55 and 58 for a non-motor rule, but nothing
    // for a vehicle rule. Bit 56, for faces, does not depend on the rule type.
    if (r.faceFeat || (extract & 8)) b->funcMask |= 1ull << 56;
    if (r.type == 151 && (r.nonFaceFeat || (extract & 1))) b->funcMask |= 1ull << 55;
    if (r.type == 153 && (r.nonFaceFeat || (extract & 4)))
        b->funcMask |= (1ull << 55) | (1ull << 58);
    if (r.type == 152 && (r.nonFaceFeat || (extract & 2))) b->funcMask |= 1ull << 57;
    if (r.type == 152) {
        int32_t nx = r.line[1] - r.line[3], ny = r.line[2] - r.line[0];
        r.nx = r.snapDir == 0 ? nx : -nx;
        r.ny = r.snapDir == 0 ? ny : -ny;
        r.vehWithPlate = s.vehWithPlate, r.invalidPlate = s.invalidPlate;
        // A new vehicle rule starts with an empty snapshot table, so no entry from the previous
        // rule carries over. snapLock keeps other holders of the lock away while it is wiped.
        OSA_mutexLock(b->snapLock);
        std::memset(b->snaps, 0, sizeof(SnapEntry) * kSnapEntries);
        OSA_mutexUnlock(b->snapLock);
    }
    BMD_LOG(OSA_LOG_INFO,
            "rule[%u] enable:%u id:%u type:%u filter:%u [%u,%u][%u,%u] integrity:%u snapThr:%u "
            "snapMode:%u dir:%u line:%d,%d,%d,%d "
            "faceSnap:%u bodySnap:%u nonMotorSnap:%u\n",
            i, r.enable, r.id, r.type, r.filterType, r.minW, r.minH, r.maxW, r.maxH, r.integrity,
            r.snapThr, r.snapMode, r.snapDir, r.line[0], r.line[1], r.line[2], r.line[3],
            s.faceSnap, s.bodySnap, s.nonMotorSnap);
}

// The direction model (0x2011) and, when it is on, one line rule per rule to UpdateRuleInfo;
// -1 when the plug-in refuses the rules.
int sendDirection(Bmd* b, uint32_t count) {
    const bool dirModel = b->dirModel != 0;
    // The block is a member because the record only points to it. It is sent in both cases: with
    // model 3 when some rule wants the direction, and with 0 otherwise, so that switching it off
    // also reaches the plug-in.
    b->dirBlock = BMD_DIRECTION_BLOCK{};
    b->dirBlock.size = sizeof b->dirBlock;
    if (dirModel) b->dirBlock.model = 3;
    BMD_CMD_DIRECTION rec{};
    rec.head.byte_size = sizeof rec;
    rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_DIRECTION_MODEL;
    rec.block = &b->dirBlock, rec.one = 1;
    int st = WKFL_frameAlgCmd(b->f.handle, &rec);
    if (st != 0) BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateAlgorithmInfo]:fail![%d]\n", b->chnId, st);
    // A refused model is only logged. With the model off there are no line rules to send, and the
    // method ends with 0.
    if (!dirModel) return 0;
    // The rule records, their lines and their function blocks are parallel arrays in the object,
    // linked by pointers below. Each index must stay below kRules, which cfgIset ensures by
    // cutting the count.
    for (uint32_t i = 0; i < count; ++i) {
        const Rule& r = b->rules[i];
        zvivs_rule_cfg_t& rc = b->dirRules[i];
        std::memset(&rc, 0, sizeof rc);
        std::memset(&b->dirBase[i], 0, sizeof b->dirBase[i]);
        std::memset(b->dirFunc[i], 0, sizeof b->dirFunc[i]);
        zvivs_polyline_t& line = b->dirBase[i].above_line;
        b->dirBase[i].word0 = 160;
        line.point_num = 2;
        line.points[0].x = r.line[0], line.points[0].y = r.line[1];
        line.points[1].x = r.line[2], line.points[1].y = r.line[3];
        // Direction 0 becomes 1, direction 1 becomes 4, and any other value becomes 5.
        uint32_t alarm = r.snapDir == 0 ? 1 : (r.snapDir == 1 ? 4 : 5);
        uint32_t obj = r.type == 151 ? 2 : (r.type == 152 ? 4 : 0x20000);
        zvivs_iaa_std_func_head_t fh{};
        fh.head = zvivs_iaa_func_head_t{292, ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION, 0,
                                        static_cast<int32_t>(r.enable), alarm};
        fh.iaa_type = obj;
        // The function block is raw storage, so the head is built as a typed local and copied in.
        // What lies behind it keeps the zeros written by the memset above.
        std::memcpy(b->dirFunc[i], &fh, sizeof fh);
        rc.byte_size = sizeof rc;
        rc.rule_id = r.id;
        // Disabled rules are passed along with their flag at 0 rather than left out, so the count
        // sent matches the rule table.
        rc.rule_en = r.enable;
        rc.base_info = &b->dirBase[i];
        rc.function_nr = 1;
        rc.function_info_ptr[0] = b->dirFunc[i];
    }
    ivs_handle_t* h = b->f.handle;
    // A plug-in without UpdateRuleInfo fails like one that refuses. The -1 makes cfgIset end
    // before it rebuilds the size list.
    st = h->common.UpdateRuleInfo != nullptr
             ? h->common.UpdateRuleInfo((&(h)->common), static_cast<int32_t>(count), b->dirRules)
             : -1;
    if (st != 0) {
        BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateRuleInfo]:fail![%d]\n", b->chnId, st);
        return -1;
    }
    return 0;
}

// The size-filter list: one entry per rule, and the faces' when the angle filter has a size.
void buildSizeList(Bmd* b, uint32_t count) {
    // Built from nothing each time, so entries of rules that are gone do not linger.
    std::memset(b->sizeList, 0, sizeof b->sizeList);
    b->sizeNum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Rule& r = b->rules[i];
        // The entry takes both widths and then both heights, while the rule's fields run minimum
        // pair first. The initialiser goes by position, so this order matters.
        b->sizeList[b->sizeNum++].e = {objTypeOfRule(r.type), r.minW, r.maxW, r.minH, r.maxH};
    }
    // The face entry is worked out from the picture size, so it is left out while width or height
    // is still 0. It comes on top of one entry per rule, and sizeList must have room for kRules +
    // 1.
    if (b->angleEnable && b->minFaceSize > 0 && b->width > 0 && b->height > 0) {
        const WKFL_BMD_SIZE_ENTRY e = wkfl::bmd::faceSizeEntry(b->minFaceSize, b->width, b->height);
        b->sizeList[b->sizeNum++].e = e;
        BMD_LOG(OSA_LOG_INFO, "objRectFilterNum = %d, face minw_h[%u,%u], qua %f\n",
                static_cast<int>(b->sizeNum), e.minW, e.minH, static_cast<double>(b->minQuality));
    }
}

int cfgIset(Bmd* b, const uint8_t* body) {
    uint32_t count = wkfl::bmd::bodyAs<uint32_t>(body);
    BMD_LOG(OSA_LOG_INFO, "Bmd service rulesCnt[%d]\n", static_cast<int>(count));
    if (count > kRules) {
        BMD_LOG(OSA_LOG_ERR, "count is error.\n");
        // Too many rules are cut, not refused: the first kRules are still taken. config has
        // already checked that the body holds a complete rule set.
        count = kRules;
    }
    // Rules beyond the new count end up disabled and with type 0, so sendRuleRegions and
    // ruleIndexOf pass over them.
    std::memset(b->rules, 0, sizeof b->rules);
    b->ruleCount = count;
    bool dirModel = false;
    for (uint32_t i = 0; i < count; ++i) {
        // Each rule is copied out of the body at its computed offset, so takeRule works on a
        // record of its own.
        const auto s = wkfl::bmd::bodyAs<BMD_CFG_RULE>(body + offsetof(BMD_CFG_RULE_SET, rules) +
                                                       sizeof(BMD_CFG_RULE) * i);
        takeRule(b, i, s, b->rules[i]);
        if (b->rules[i].dirModel) dirModel = true;
    }
    // One rule that wants the direction model switches it on for the module. It must be stored
    // before sendDirection, which reads it from b.
    b->dirModel = dirModel;
    // In per-rule mode the regions are part of the rules, so the next frame in feed has to send
    // them again. In the other mode they come from ISCN and are not touched here.
    if (b->pd->multiDetMaskRegionSup) b->regionsChanged = 1;
    if (sendDirection(b, count) != 0) return -1;
    const Rule* human = nullptr;
    const Rule* nonMotor = nullptr;
    // The last rule of a type wins here, whereas ruleIndexOf returns the first.
    for (uint32_t i = 0; i < count; ++i) {
        if (b->rules[i].type == 151) human = &b->rules[i];
        if (b->rules[i].type == 153) nonMotor = &b->rules[i];
    }
    // Faces take the human rule's threshold, then the non-motor one, then 15. These are the values
    // already scaled by takeRule, so a human rule sent with 50 gives 15.
    b->faceSnapThr =
        human != nullptr ? human->snapThr : (nonMotor != nullptr ? nonMotor->snapThr : 15);
    BMD_LOG(OSA_LOG_INFO, "Bmd service snapThreshold: %d\n", static_cast<int>(b->faceSnapThr));
    buildSizeList(b, count);
    const int st = sendSizeFilter(b);
    if (st != 0) {
        BMD_LOG(OSA_LOG_ERR, "[UpdateAlgorithmInfo]:fail![%d]\n", st);
        return -1;
    }
    return 0;
}

}  // namespace

int debugCmd(int argc, char** argv, void* user);

int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* b = wkfl::as<Bmd>(f);
    // Room for the four tag characters and the terminating zero.
    char t[5];
    WKFL_frameTagText(hdr->tag, t);
    BMD_LOG(OSA_LOG_INFO, "bmd config receive cmd=%s\n", t);
    auto* body = reinterpret_cast<uint8_t*>(hdr + 1);
    const uint32_t len = hdr->bodyLen;
    // Only a lower limit: a longer body is accepted and its tail ignored. It has to pass before a
    // body is read, because bodyAs is given a pointer and no length.
    auto fits = [&](uint32_t need) {
        if (len >= need) return true;
        BMD_LOG(OSA_LOG_ERR, "cmd %s body too short(%u < %u)\n", t, len, need);
        return false;
    };
    switch (hdr->tag) {
        case tag('I', 'S', 'C', 'E'):
            return fits(92) ? cfgIsce(b, body) : -1;
        case tag('S', 'P', 'S', 'G'):
            if (!fits(36)) return -1;
            {
                const auto sg = wkfl::bmd::bodyAs<BMD_CFG_STRATEGY>(body);
                // These values are only stored. Nothing is sent to the plug-in and no region
                // update is asked for.
                b->snapMode = sg.snapMode, b->cutMode = sg.cutMode, b->snapObjMask = sg.snapObjMask;
                b->rw = sg.widthRatio, b->rh = sg.heightRatio, b->rb = sg.bodyRatio;
            }
            BMD_LOG(OSA_LOG_INFO, "snapMode:%u cutMode:%u snapObjMask:%#x ratio:%f,%f,%f\n",
                    b->snapMode, b->cutMode, b->snapObjMask, static_cast<double>(b->rw),
                    static_cast<double>(b->rh), static_cast<double>(b->rb));
            return 0;
        case tag('G', 'N', 'R', 'L'): {
            char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
            // One element more than the number of words, so the array ends in a null pointer even
            // when every word is used.
            char* argv[WKFL_WORDS_MAX + 1] = {};
            int argc = WKFL_frameWords(body, len, words, argv);
            // A text that cannot be split never reaches the console. A console failure is logged,
            // and the command itself still answers 0.
            int rc = argc < 0 ? -1 : debugCmd(argc, argv, b);
            if (rc != 0)
                BMD_LOG(OSA_LOG_ERR, "update (GNRL)fail! ret:%d\n", rc);
            else
                BMD_LOG(OSA_LOG_INFO, "update (GNRL)success.\n");
            return 0;
        }
        case tag('I', 'S', 'C', 'N'): {
            // Per-rule mode takes its regions from the rules, so the command is accepted without
            // effect, before its length is even checked.
            if (b->pd->multiDetMaskRegionSup) return 0;
            if (!fits(sizeof b->iscn)) return -1;
            const auto m = wkfl::bmd::bodyAs<BMD_CFG_MODULE>(body);
            // At most one detect region and ten mask regions. The test runs on a local copy, so a
            // refused body leaves the stored module settings as they were.
            if (!listFits(m.detect, 1) || !listFits(m.mask, 10)) {
                BMD_LOG(OSA_LOG_ERR, "Invalid maskRegionNumber %d\n",
                        static_cast<int>(m.mask.count));
                return -1;
            }
            b->iscn = m;
            // Nothing is sent here; feed sees the flag and sends the regions before it submits its
            // next frame.
            b->regionsChanged = 1;
            return 0;
        }
        case tag('I', 'V', 'E', 'N'): {
            if (!fits(4)) return -1;
            const auto enable = wkfl::bmd::bodyAs<uint32_t>(body);
            // Compared with 0 before narrowing: a value of 256 cut to eight bits would read as
            // off. The flag is stored before the flush, so feed already turns new frames away when
            // the flush record goes out.
            b->bmdEnable = static_cast<uint8_t>(enable != 0);
            BMD_LOG(OSA_LOG_INFO, "Bmd service enable=%u\n", enable);
            if (!b->bmdEnable) {
                BMD_CMD_FLUSH rec{};
                rec.head.byte_size = sizeof rec;
                rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_FLUSH;
                rec.camera = b->cameraId, rec.one = 1;
                // A refused flush ends the command before the video is paused, although the flag
                // already says off.
                if (WKFL_frameAlgCmd(b->f.handle, &rec) != 0) return -1;
                BMD_LOG(OSA_LOG_INFO, "bmd UpdateAlgorithmInfo flush ok\n");
            }
            // The video source follows the switch. A missing or failing OpControl is logged and
            // does not change the answer.
            int st = b->f.param.OpControl != nullptr
                         ? b->f.param.OpControl(b->f.param.service,
                                                b->bmdEnable ? SI_CTRL_START : SI_CTRL_PAUSE)
                         : -1;
            if (st != 0) BMD_LOG(OSA_LOG_ERR, "OpControl fail! ret:%d\n", st);
            return 0;
        }
        case tag('I', 'C', 'L', 'S'):
            if (!fits(4)) return -1;
            BMD_LOG(OSA_LOG_INFO, "Bmd service classType=%d\n",
                    static_cast<int>(wkfl::bmd::bodyAs<uint32_t>(body)));
            return 0;
        case tag('I', 'S', 'E', 'T'):
            // The body must have the size of a full rule set, even when its count names fewer
            // rules.
            return fits(sizeof(BMD_CFG_RULE_SET)) ? cfgIset(b, body) : -1;
        case tag('S', 'F', 'M', 'T'): {
            if (!fits(8)) return -1;
            // The new format must be stored in the frame first, since setFormat gets no values of
            // its own and works from the object. Unlike start, this command reports the failure to
            // its sender.
            wkfl::bmd::takeFormat(&b->f, body);
            int st = setFormat(b);
            if (st != 0) BMD_LOG(OSA_LOG_ERR, "bmd:set video format failed.\n");
            return st;
        }
        default:
            BMD_LOG(OSA_LOG_ERR, "Unsupport cmd type(%s) for BMD!\n", t);
            return kBmd.k.unknownTagResult;
    }
}

// ---- debug console -------------------------------------------------------------------------
void help() {
    static const char* const lines[] = {
        "help info:",
        "shot [on|off]              : switch the analysis on or off",
        "humanfilter [on|off]       : drop humans without a related face",
        "set snap|faceDup|faceYaw [on|off], faceFilter|faceYawFilter <n>, ftbufferlen <1..500>",
        "save <n>                   : 1 logs the next input image",
        "alg <words>                : the plug-in's Debug",
        "algParam <words>           : the plug-in's SetParamConsole",
        "show <n>                   : bit 0 face tracks, bit 1 plate tracks",
        "print proc|cost|result|track|algfilt|algattr|config|ft|off|all|information [on|off]",
    };
    for (const char* l : lines) BMD_LOG(OSA_LOG_INFO, "%s\n", l);
}

// 0 means an unknown word. debugCmd relies on this to tell a bad name from a known one, so no
// entry may use 0 as its bit.
uint32_t printBit(const std::string& w) {
    static const struct {
        const char* n;
        uint32_t b;
    } kBits[] = {{"proc", 1},       {"cost", 2},       {"result", 4},    {"track", 8},
                 {"algfilt", 0x20}, {"algattr", 0x10}, {"config", 0x40}, {"ft", 0x80}};
    for (const auto& b : kBits)
        if (w == b.n) return b.b;
    return 0;
}

int debugCmd(int argc, char** argv, void* user) {
    auto* b = static_cast<Bmd*>(user);
    // `user` arrives untyped, so the magic number is compared before anything else of the object
    // is used.
    if (argv == nullptr || b == nullptr || b->f.magic != kMagic) return -1;
    // The words become std::string objects below, and building one from a null pointer is
    // undefined.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc < 2) {
        help();
        return 0;
    }
    std::string cmd = argv[0], a1 = argv[1];
    std::string a2 = argc > 2 ? argv[2] : "";
    ivs_handle_t* h = b->f.handle;
    // Changes only the flag feed tests; unlike IVEN it neither flushes the plug-in nor starts or
    // pauses the video.
    if (cmd == "shot") {
        if (a1 == "on") {
            b->bmdEnable = 1;
        } else {
            // Frames that arrive during these 125 ms are still taken, because the flag falls only
            // afterwards.
            OSA_msleep(125);
            b->bmdEnable = 0;
        }
    } else if (cmd == "humanfilter") {
        b->humanFilter = a1 == "on";
    } else if (cmd == "set" && a1 == "snap") {
        b->bmdEnable = 1;
        BMD_LOG(OSA_LOG_INFO, "setConfig: bmdEnable = %d\n", b->bmdEnable.load());
    } else if (cmd == "set" && a1 == "faceDup") {
        b->dedupEnable = a2 == "on";
    } else if (cmd == "set" && a1 == "faceYaw") {
        b->angleEnable = a2 == "on";
    } else if (cmd == "set" && a1 == "faceFilter" && argc > 2) {
        // Stored as typed, so 900 here equals an ISCE threshold of 8. Base 0 also accepts
        // hexadecimal with 0x and octal with a leading 0.
        b->dedupThr = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
        BMD_LOG(OSA_LOG_INFO, "faceFilterthreshold = %d\n", static_cast<int>(b->dedupThr));
    } else if (cmd == "set" && a1 == "faceYawFilter" && argc > 2) {
        // Not rounded to tens as ISCE does: 47 stays 47.
        b->angle = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
        BMD_LOG(OSA_LOG_INFO, "faceFilteryawFilter = %d\n", static_cast<int>(b->angle));
    } else if (cmd == "set" && a1 == "ftbufferlen" && argc > 2) {
        unsigned long n = std::strtoul(argv[2], nullptr, 0);
        // The upper limit is the number of entries setup allocated, so a larger length would let
        // the ring run past its buffer.
        if (n >= 1 && n <= kFaceRingMax) {
            OSA_mutexLock(b->ftLock);
            b->ringMax = static_cast<uint32_t>(n);
            // Write position and fill count restart with the new length, since a position from a
            // longer ring could lie beyond the shorter one. Features held so far are given up.
            b->ringWr = b->ringNum = 0;
            OSA_mutexUnlock(b->ftLock);
            BMD_LOG(OSA_LOG_INFO, "input faceFtBufMaxLen = %d\n", static_cast<int>(n));
        }
    } else if (cmd == "save") {
        // Any number but 1 withdraws the request. feed clears it after logging one picture.
        b->saveOnce = std::strtoul(argv[1], nullptr, 0) == 1;
    } else if (cmd == "alg") {
        // The command word is dropped, so the plug-in sees its own first word as argv[0].
        int rc =
            h->common.Debug != nullptr ? h->common.Debug((&(h)->common), argc - 1, argv + 1) : -1;
        if (rc != 0) BMD_LOG(OSA_LOG_ERR, "alg Debug [%s] fail! ret:%d\n", argv[1], rc);
        return rc;
    } else if (cmd == "algParam") {
        // The split words are joined again with single spaces, as SetParamConsole takes one text.
        // Up to 1022 characters pass; 1023 are refused.
        std::string text;
        for (int i = 1; i < argc; ++i) {
            if (i > 1) text += ' ';
            text += argv[i];
        }
        if (text.size() > 1022) {
            BMD_LOG(OSA_LOG_ERR, "algParam debug info too long");
            return -1;
        }
        return h->common.SetParamConsole != nullptr
                   ? h->common.SetParamConsole((&(h)->common), text.c_str())
                   : -1;
    } else if (cmd == "show") {
        // 3 shows both kinds of track, 2 only plates and 0 neither.
        unsigned long v = std::strtoul(argv[1], nullptr, 0);
        b->faceTrack = v & 1, b->plateTrack = (v >> 1) & 1;
    } else if (cmd == "print") {
        // A known word sets its bit only when "on" follows; any other second word, or none, clears
        // it. "print track on" sets 8, and "print track" removes it again. Except for an unknown
        // word, each form goes on to list the records that wait for a partner.
        if (a1 == "off")
            b->printMask = 0;
        else if (a1 == "all")
            b->printMask = 0xffffffffu;
        else if (a1 == "information")
            BMD_LOG(OSA_LOG_INFO,
                    "[chId:%u] bmdEnable:%u funcMask:%#llx N:%u rules:%u faceSnapThr:%u dedup:%u "
                    "thr:%u angle:%u\n",
                    b->chnId, b->bmdEnable.load(), static_cast<unsigned long long>(b->funcMask),
                    b->N, b->ruleCount, b->faceSnapThr, b->dedupEnable, b->dedupThr, b->angle);
        else if (printBit(a1) != 0 && a2 == "on")
            b->printMask |= printBit(a1);
        else if (printBit(a1) != 0)
            b->printMask &= ~printBit(a1);
        else {
            BMD_LOG(OSA_LOG_INFO, "Unsupport print cmd[%s]\n", a1.c_str());
            return 0;
        }
        // Held over the whole listing, because release and other holders of reLock may empty
        // entries while they are being printed.
        OSA_mutexLock(b->reLock);
        for (uint32_t i = 0; i < kReEntries; ++i)
            if (b->re[i].inUse)
                BMD_LOG(
                    OSA_LOG_INFO,
                    "bmd_vds_objReList seq %u, id %d, type %d, relativeId=%d, relativeFlag %d\n",
                    b->re[i].rec.frmSeq, static_cast<int>(b->re[i].rec.id),
                    static_cast<int>(b->re[i].rec.type), static_cast<int>(b->re[i].rec.relativeId),
                    static_cast<int>(b->re[i].rec.relativeFlag));
        OSA_mutexUnlock(b->reLock);
    } else {
        help();
    }
    return 0;
}

}  // namespace wkfl_bmd
