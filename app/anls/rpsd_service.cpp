// The parking-space status service object: the parking mode, detect and mask regions with the
// vehicle filter, status, poll and threshold rules in slots of one command, and the three result
// sections into one event per rule and one object per space.
#include "app/anls/rpsd_service.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/anls/AnlsLog.h"
#include "app/anls/ModuleRecords.h"

namespace {

using anls::Cmd;

// Turns scene, region and rule settings into workflow commands, and the workflow's result blocks
// into one packet of events and objects. The create call fills a function table; the scene, module
// and rule setters check their input and post one message to the node; the result callback
// rebuilds the packet that the getter hands out. The packet points into the arrays of this private
// block, so the block must outlive its readers, and the result path holds the lock while it
// rewrites them. The three result sections share running event and object counts, so the order in
// which they are taken is their order in the packet.
struct RpsdPriv : anls::SvcCore {
    VideoAnalyseEvent events[RPSD_MAX_EVENTS];
    VideoAnalyseObject objects[RPSD_MAX_OBJECTS];
    uint8_t raw[RPSD_RAW_BYTES];
    // Entry o belongs to objects[o] and is what that object's attr points to, so both arrays need
    // the same length and index.
    uint8_t spaceBlocks[RPSD_MAX_OBJECTS][256];
    // Row ev belongs to events[ev], and entry j of a row here and in objLists names the same
    // space. A row holds RPSD_MAX_SPACES entries, which is why a rule's space count is cut before
    // the loop that fills it.
    uint32_t idLists[RPSD_MAX_EVENTS][RPSD_MAX_SPACES];
    VideoAnalyseObject* objLists[RPSD_MAX_EVENTS][RPSD_MAX_SPACES];
    uint32_t isPrintIvaDebug = 0;
};

RpsdPriv* privOf(VideoAnalyser* t) {
    return anls::privAs<RpsdPriv>(t);
}

// Reads the scene record by byte offset. The mode comes from the record itself and the other three
// settings from a sub-record it points to, so with a null sub-record the command still goes out
// with the mode.
int ANLS_rpsdSetScene(VideoAnalyser* thiz, const void* scene) {
    if (thiz == nullptr || scene == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    RpsdPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    Cmd<RpsdSceneBody> msg;
    RpsdSceneBody& b = msg.body;
    b.mode = static_cast<const uint8_t*>(scene)[127];
    const auto* sub = anls::readAt<const uint8_t*>(scene, 128);
    if (sub != nullptr) {
        b.overlay = sub[0];
        b.parkingType = sub[8];
        b.confidence = sub[52];
    }
    ANLS_INFO(
        "set scene(%d): parkingSpaceMode:%u overlayParkingSpace:%u spaceParkingType:%u "
        "confidence:%u\n",
        *static_cast<const uint8_t*>(scene), b.mode, b.overlay, b.parkingType, b.confidence);
    return anls::postCmd(p->node, IVF_TAG('I', 'S', 'C', 'E'), msg,
                         "IVF_nodeExecute(ISCE) failed\n") == 0
               ? 0
               : -1;
}

// Builds one ISCN command from the first ModuleStruct; count only has to be non-zero, as later
// entries are not read. Too many masks or detection points refuse the call before a message is
// built, while an oversized mask drops just that mask.
int ANLS_rpsdSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    if (configs == nullptr || thiz == nullptr || count == 0) {
        ANLS_ERR("Param is wrong, Configs:%p, thiz:%p, count:%d!\n", configs,
                 static_cast<void*>(thiz), static_cast<int>(count));
        return -1;
    }
    const auto* m = static_cast<const Zorvan::Intelli::ModuleStruct*>(configs);
    // A null region pointer counts as zero regions whatever the count field says, so the loops
    // below can index without another null test.
    uint32_t masks = m->maskRegions == nullptr ? 0 : m->maskRegionCount;
    if (masks > RPSD_MAX_MASKS) {
        ANLS_ERR("Invalid maskRegionNumber %d\n", static_cast<int>(masks));
        return -1;
    }
    RpsdPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_WARN("thiz->priv is null!\n");
        return -1;
    }
    // The body has room for 309 points, but the plug-in reads the detection region as a region
    // of 30 points: a longer one would be cut to its first 30 without a word.
    uint32_t dn = m->detectRegionPoints == nullptr ? 0 : m->detectRegionPointNumber;
    if (dn > ANLS_REGION_POINTS) {
        ANLS_ERR("rpsd detectRegion of %u points, at most %d\n", dn, ANLS_REGION_POINTS);
        return -1;
    }
    Cmd<RpsdModuleBody> msg;
    RpsdModuleBody& b = msg.body;
    b.regionNum = 1;
    b.detectNum = dn;
    ANLS_INFO("rpsd detectRegion pointnumber:%d\n", static_cast<int>(dn));
    for (uint32_t i = 0; i < dn; ++i) {
        b.detect[i].x = static_cast<int16_t>(m->detectRegionPoints[i].x);
        b.detect[i].y = static_cast<int16_t>(m->detectRegionPoints[i].y);
        ANLS_DBG("rpsd DetectRegion point[%d][%d, %d]\n", static_cast<int>(i), b.detect[i].x,
                 b.detect[i].y);
    }
    b.maskNum = masks;
    ANLS_INFO("rpsd maskRegionNumber:%d\n", static_cast<int>(masks));
    for (uint32_t j = 0; j < masks; ++j) {
        ANLS_DBG("rpsd mask region number[%u]\n", j);
        const auto& mr = m->maskRegions[j];
        if (mr.count > ANLS_REGION_POINTS) {
            ANLS_WARN("rpsd maskRegion(%u) pointNum %u is more than limit %d\n", j, mr.count,
                      ANLS_REGION_POINTS);
            // Masks are stored under their own index and maskNum was set beforehand, so the masks
            // after a skipped one keep their places.
            continue;
        }
        anls::copyRegion30(b.masks[j], mr.count, mr.points);
        for (uint32_t i = 0; i < b.masks[j].point_num; ++i)
            ANLS_DBG("rpsd maskRegion[%u] point[%d][%d, %d]\n", j, static_cast<int>(i),
                     b.masks[j].points[i].x, b.masks[j].points[i].y);
    }
    const int32_t* mn = m->sizeFilterMinSize;
    const int32_t* mx = m->sizeFilterMaxSize;
    bool valid = true;
    // The cast makes a negative size a huge number, so one comparison refuses both ends: -1
    // becomes 4294967295 and fails, 8192 passes. A single bad value rejects the whole filter.
    for (int32_t v : {mn[0], mn[1], mx[0], mx[1]})
        valid = valid && static_cast<uint32_t>(v) <= 8192;
    if (valid) {
        b.filterWord = m->sizeFilterType;
        // Sizes go out in units of eight with the remainder dropped: 1920 becomes 240 and 100
        // becomes 12.
        b.minW = static_cast<uint32_t>(mn[0]) / 8, b.minH = static_cast<uint32_t>(mn[1]) / 8;
        b.maxW = static_cast<uint32_t>(mx[0]) / 8, b.maxH = static_cast<uint32_t>(mx[1]) / 8;
    } else {
        // With a rejected filter only the upper bounds are written, and the command is still
        // posted so that the regions are delivered.
        b.maxW = b.maxH = 1023;
    }
    ANLS_INFO("Vehicle filter max[%d, %d], min[%d, %d] \n", static_cast<int>(b.maxW),
              static_cast<int>(b.maxH), static_cast<int>(b.minW), static_cast<int>(b.minH));
    return anls::postCmd(p->node, IVF_TAG('I', 'S', 'C', 'N'), msg,
                         "IVF_nodeExecute(ISCN) failed!\n") == 0
               ? 0
               : -1;
}

// The spaces of a status rule into its slot; false for a space that does not fit.
bool fillSpaces(RpsdRule& s, const uint8_t* r, uint32_t n) {
    // The rule record holds a pointer to its entries at byte 32. A null pointer gives a rule
    // without spaces and is not an error. The caller has already limited n to RPSD_MAX_SPACES, on
    // which the indexing of s.spaces relies.
    const auto* entries = anls::readAt<const RpsdSpaceEntry*>(r, 32);
    if (entries == nullptr) n = 0;
    s.statusSpaces = static_cast<uint16_t>(n);
    for (uint32_t j = 0; j < n; ++j) {
        const RpsdSpaceEntry& e = entries[j];
        RpsdSpace& w = s.spaces[j];
        // A polygon that does not fit makes the caller give up the whole table, not just this
        // space.
        if (!anls::copyRegion30(w.polygon, e.pointNum, e.points)) {
            ANLS_ERR("parking rule %u: space %u of %u points, at most %d\n", r[0], j, e.pointNum,
                     ANLS_REGION_POINTS);
            return false;
        }
        w.id = e.regionId;
        w.regionType = r[49];
        for (uint32_t i = 0; i < w.polygon.point_num; ++i)
            ANLS_DBG("SpaceStatusRuleCfg[%d] (%d,%d)\n", static_cast<int>(i), w.polygon.points[i].x,
                     w.polygon.points[i].y);
        ANLS_DBG("SpaceStatusRuleCfg: region id[%u]. regionType[%u]\n", w.id, w.regionType);
    }
    return true;
}

// Packs 512-byte rule records into one table and posts it as a single ISET. A count of zero with a
// null pointer is valid and posts a table of zero slots. Disabled, unknown and oversized rules are
// left out with a warning, but a space polygon that does not fit fails the call and nothing is
// posted.
int ANLS_rpsdSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    if (thiz == nullptr || (count != 0 && rules == nullptr)) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    RpsdPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    if (count > RPSD_MAX_RULES) {
        ANLS_ERR("count(%d) error! max limit:%d\n", static_cast<int>(count), RPSD_MAX_RULES);
        return -1;
    }
    auto* msg = new (std::nothrow) Cmd<RpsdTable>();
    if (msg == nullptr) {
        ANLS_ERR("parking rule message: no memory\n");
        return -1;
    }
    // A slot has separate fields for a status, a poll and a threshold rule, and only a status rule
    // moves on to the next slot. Poll and threshold records therefore share the slot of the status
    // rule that follows them: threshold, poll, status, status fills slot 0 with three kinds and
    // slot 1 with one. The slot number cannot pass i, so the limit on count bounds it too.
    uint32_t slot = 0;
    int rc = 0;
    for (uint32_t i = 0; i < count && rc == 0; ++i) {
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * i;
        uint8_t type = r[2];
        // A disabled record takes the same exit as an unknown type, so a zero enable byte does not
        // reach the table.
        if (r[1] == 0 ||
            (type != RPSD_RULE_STATUS && type != RPSD_RULE_POLL && type != RPSD_RULE_THRESHOLD)) {
            ANLS_WARN("unknow rule:%d\n", type);
            continue;
        }
        uint32_t spaces = anls::readAt<uint32_t>(r, 40);
        // Tested before the slot is touched, so a skipped record leaves nothing in it. The test
        // also supplies the bound that fillSpaces expects.
        if (spaces > RPSD_MAX_SPACES) {
            ANLS_WARN(
                type == RPSD_RULE_THRESHOLD ? "SpaceThresholdRuleCfg carNum[%d] is more than max "
                                              "threshold parking num, continue.\n"
                : type == RPSD_RULE_POLL
                    ? "SpacePollRuleCfg carNum[%d] is more than max poll parking num, continue.\n"
                    : "SpaceStatusRuleCfg carNum[%d] is more than max space parking num, "
                      "continue.\n",
                static_cast<int>(spaces));
            continue;
        }
        RpsdRule& s = msg->body.rules[slot];
        if (type == RPSD_RULE_THRESHOLD) {
            s.thresholdId = r[0], s.thresholdType = type, s.thresholdEnable = r[1];
            s.thresholdKind = r[52], s.thresholdValue = r[53],
            s.thresholdSpaces = static_cast<uint16_t>(spaces);
            ANLS_INFO(
                "SpaceThresholdRuleCfg: rule[%u]. ruleID[%u]. carNum[%u]. thresholdType[%u]. "
                "thresholdVal[%u]\n",
                i, r[0], spaces, r[52], r[53]);
        } else if (type == RPSD_RULE_POLL) {
            s.pollId = r[0], s.pollType = type, s.pollEnable = r[1],
            s.pollSpaces = static_cast<uint16_t>(spaces);
            s.pollInterval = anls::readAt<uint16_t>(r, 44);
            ANLS_INFO("SpacePollRuleCfg: rule[%u]. ruleID[%u]. carNum[%u]. reportingInterval[%u]\n",
                      i, r[0], spaces, s.pollInterval);
        } else {
            s.statusId = r[0], s.statusType = type, s.statusEnable = r[1];
            s.sensitivity = r[50];
            ANLS_INFO("SpaceStatusRuleCfg: rule[%u]. ruleID[%u]. carNum[%u]. sensitivity[%u]\n", i,
                      r[0], spaces, r[50]);
            if (!fillSpaces(s, r, spaces)) rc = -1;
            ++slot;
        }
    }
    if (rc == 0) {
        // The count is the number of slots closed by a status rule, not the number of records
        // passed in: five accepted records with two status rules among them give 2.
        msg->body.count = static_cast<uint8_t>(slot);
        rc = anls::postCmd(p->node, IVF_TAG('I', 'S', 'E', 'T'), *msg,
                           "IVF_nodeExecute(ISET) failed\n") == 0
                 ? 0
                 : -1;
    }
    delete msg;
    return rc;
}

// One section's event blocks into events and their spaces into objects; a space's count reported
// before by this kind of event is its `prevOf` word.
void takeRules(RpsdPriv* p, const anls::CSection& sec, uint32_t countAt, uint32_t rulesAt,
               uint32_t RpsdSpace::*prevOf, const char* eventLog, const char* spaceLog) {
    // Runs once per section on the same packet, so eventNum and objectNum carry on from the
    // section before. The caller holds the lock and has cleared the arrays.
    VideoAnalysePacket& pk = p->packet;
    // A section too short for its count word reads as zero rules. The count is then cut to the
    // rule limit and to the blocks that fit in the section, so a count larger than the data cannot
    // lead the copy past the end.
    uint32_t n =
        anls::cutCount(sec.at<uint32_t>(countAt) != nullptr ? *sec.at<uint32_t>(countAt) : 0,
                       RPSD_MAX_RULES, "parking rules");
    n = anls::cutCount(n, sec.fit(rulesAt, RPSD_RESULT_RULE_BYTES, n),
                       "parking rules in the section");
    for (uint32_t k = 0; k < n; ++k) {
        // The event limit is shared by the three sections, so a later one can run out of room even
        // when its own count is small.
        if (pk.eventNum >= RPSD_MAX_EVENTS) {
            ANLS_WARN("parking events beyond %d dropped\n", RPSD_MAX_EVENTS);
            return;
        }
        RpsdEventBlock rec;
        // Copied out because the section is plain bytes without a promise of alignment. The stride
        // is sizeof rec, which has to equal the RPSD_RESULT_RULE_BYTES used for the fit above.
        std::memcpy(&rec, sec.data() + rulesAt + sizeof rec * k, sizeof rec);
        uint32_t ev = pk.eventNum++;
        VideoAnalyseEvent& e = p->events[ev];
        uint32_t spaces = anls::cutCount(rec.spaceNum, RPSD_MAX_SPACES, "parking spaces of a rule");
        e.ruleId = static_cast<uint8_t>(rec.ruleId);
        e.ruleType = static_cast<uint8_t>(rec.ruleType);
        e.svc3 = static_cast<uint8_t>(pk.frameSeq);
        e.objIds = p->idLists[ev];
        e.objects = p->objLists[ev];
        ANLS_INFO(eventLog, static_cast<unsigned>(pk.frameSeq), e.ruleId, e.ruleType, spaces);
        uint32_t taken = 0;
        // Stops when the object array is full. The event is kept and reports only the spaces taken
        // so far, possibly none.
        for (uint32_t j = 0; j < spaces && pk.objectNum < RPSD_MAX_OBJECTS; ++j) {
            const RpsdSpace& sp = rec.spaces[j];
            uint32_t car = sp.id, status = sp.stable, prev = sp.*prevOf;
            uint32_t o = pk.objectNum++;
            VideoAnalyseObject& ob = p->objects[o];
            ob.id = ob.relatedId = car;
            ob.kind = RPSD_OBJECT_KIND;
            ob.frameId = static_cast<uint32_t>(pk.frameSeq);
            uint8_t* blk = p->spaceBlocks[o];
            // The attribute block is laid out by hand: the space id at byte 0, the current status
            // at 4 and the direction of change at 8.
            anls::writeAt<uint32_t>(blk, 0, car);
            anls::writeAt<uint32_t>(blk, 4, status);
            // 0 means unchanged, 1 that the value went down and 2 that it went up: from 3 to 2
            // gives 1, from 0 to 1 gives 2.
            blk[8] = status == prev ? 0 : (status < prev ? 1 : 2);
            ob.attr = reinterpret_cast<VideoAnalyseAttr*>(blk);
            p->idLists[ev][taken] = car;
            p->objLists[ev][taken] = &ob;
            ++taken;
            ANLS_DBG(spaceLog, static_cast<unsigned>(pk.frameSeq), car, ob.kind, car, status,
                     blk[8]);
        }
        e.objNumOfEvent = static_cast<uint16_t>(taken);
        // The row was zeroed before the sections were taken, so an event without spaces gets
        // object id 0.
        e.objectId = p->idLists[ev][0];
    }
}

// Installed as head.onResult. Opens the block, starts a packet from the head of the status
// section, then appends the events of the three sections. A block that does not open leaves the
// previous packet as it was.
int ANLS_rpsdResult(VideoAnalyser* thiz, void* body) {
    if (thiz == nullptr || body == nullptr) {
        ANLS_ERR("param is NULL!\n");
        return -1;
    }
    RpsdPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    anls::CFmmReader fmm;
    if (fmm.open(body) != 0) {
        // This path has to close the reader and unlock as well; returning with the lock held would
        // block the next result for good.
        fmm.close();
        OSA_mutexUnlock(p->lock);
        ANLS_ERR("parking result block refused\n");
        return -1;
    }
    anls::CSection status = fmm.view(RPSD_SEC_STATUS), thr = fmm.view(RPSD_SEC_THRESHOLD),
                   poll = fmm.view(RPSD_SEC_POLL);
    int rc = 0;
    // The status section gates the whole packet because its head carries the frame sequence.
    // Without that head the poll and threshold sections are not read either.
    if (status.at<uint32_t[6]>(0) != nullptr) {  // the head up to its track count
        RpsdStatusHead h{};
        std::memcpy(&h, status.data(), offsetof(RpsdStatusHead, reserved24));
        VideoAnalysePacket& pk = p->packet;
        // Has to come before the takeRules calls, which count on from the packet's eventNum and
        // objectNum and read its frameSeq.
        anls::beginPacket(pk, h.frameSeq, anls::platformJiffies());
        pk.videoSource = static_cast<uint8_t>(p->videoSource);
        pk.events = p->events;
        pk.objects = p->objects;
        pk.dataA = p->raw;
        if (h.trackNum != 0) {
            // The raw length is bounded by the buffer and then by what the section holds from
            // RPSD_STATUS_RAW_AT on. The subtraction is guarded because a shorter section would
            // wrap to a huge unsigned room.
            uint32_t len = anls::cutCount(h.trackLen, RPSD_RAW_BYTES, "parking raw data");
            uint32_t room =
                status.length() > RPSD_STATUS_RAW_AT ? status.length() - RPSD_STATUS_RAW_AT : 0;
            len = anls::cutCount(len, room, "parking raw data in the section");
            if (len != 0) std::memcpy(p->raw, status.data() + RPSD_STATUS_RAW_AT, len);
            pk.dataALen = len;
        }
        // takeRules writes only some fields of each record, so without this clearing values from
        // an earlier frame would show up in this one.
        std::memset(p->idLists, 0, sizeof p->idLists);
        std::memset(p->objLists, 0, sizeof p->objLists);
        std::memset(p->events, 0, sizeof p->events);
        std::memset(p->objects, 0, sizeof p->objects);
        std::memset(p->spaceBlocks, 0, sizeof p->spaceBlocks);
        // The order status, poll, threshold decides which section gets room first when the event
        // or object limit is reached.
        takeRules(p, status, offsetof(RpsdStatusHead, statusNum), sizeof(RpsdStatusHead),
                  &RpsdSpace::status,
                  "[%u]Parking Event: Parking status change: RuleId:%u RuleType:%u numOfSpace:%u\n",
                  "[%u]Parking Event: Parking status change: objectId[%u] type[%u] carIdNum:%u "
                  "spaceStatus:%u "
                  "carChangeStatus:%u\n");
        takeRules(p, poll, offsetof(RpsdEventHead, blockNum), sizeof(RpsdEventHead),
                  &RpsdSpace::poll,
                  "[%u]Parking Event: Parking status poll: RuleId:%u RuleType:%u numOfSpace:%u\n",
                  "[%u]Parking Event: Parking status poll: objectId[%u] type[%u] carIdNum:%u "
                  "spaceStatus:%u "
                  "carChangeStatus:%u\n");
        takeRules(
            p, thr, offsetof(RpsdEventHead, blockNum), sizeof(RpsdEventHead), &RpsdSpace::threshold,
            "[%u]Parking Event: Parking threshold limit: RuleId:%u RuleType:%u numOfSpace:%u\n",
            "[%u]Parking Event: Parking threshold limit: objectId[%u] type[%u] carIdNum:%u "
            "spaceStatus:%u "
            "carChangeStatus:%u\n");
    }
    rc = fmm.close();
    OSA_mutexUnlock(p->lock);
    return rc;
}

// A return of 0 says that the arguments and the private block were present; it does not tell
// whether a new packet was waiting.
int ANLS_rpsdGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (thiz == nullptr || packet == nullptr) {
        ANLS_ERR("param is NULL!\n");
        return -1;
    }
    RpsdPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    anls::handOutPacket(*p, packet, false);
    return 0;
}

const char* const kRpsdHelp[] = {
    "-------------------------------------------------------",
    "this level cmd support list:",
    "debugiva         [on/off] ",
    "wkfl [pyuvin]    [on/off]",
    "wkfl [presult]   [on/off]",
    "wkfl [pcost]     [on/off]",
    "wkfl [psaverzt]  [on/off]",
    "wkfl [perf]      [help]",
    "wkfl [alg]       [help]",
    "-------------------------------------------------------",
};

// wkfl forwards its words to the workflow, debugiva switches a local flag, and anything else
// prints the help, as do both verbs when there is no private block. Only a missing first word
// returns -1; a refused or failed command still returns 0 and shows in the log.
int ANLS_rpsdConsole(VideoAnalyser* thiz, int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return -1;
    ANLS_INFO("ANLS_rpsdConsole debug .first para is <%s>....\n", argv[0]);
    RpsdPriv* p = privOf(thiz);
    std::string w = argv[0];
    if (w == "wkfl" && p != nullptr) {
        if (argc < 2) {
            ANLS_ERR("Parameter is NULL!\n");
        } else if (argc - 1 > 10) {
            ANLS_ERR("Parameter exceed %d\n", 10);
        } else {
            // The verb itself is not sent, so "wkfl perf help" passes on two words. Up to ten
            // words are accepted after it.
            Cmd<anls::GnrlBody> msg;
            anls::fillGnrl(msg.body, argc - 1, argv + 1);
            anls::postCmd(p->node, IVF_TAG('G', 'N', 'R', 'L'), msg,
                          "IVF_nodeExecute(GNRL) failed!\n");
        }
    } else if (w == "debugiva" && p != nullptr && argc >= 2 && argv[1] != nullptr) {
        // Only the exact word "on" enables; any other word switches the flag off.
        p->isPrintIvaDebug = std::string(argv[1]) == "on" ? 1 : 0;
        ANLS_INFO("<%s> isPrintIvaDebug = %d\n", "ANLS_rpsdConsole",
                  static_cast<int>(p->isPrintIvaDebug));
    } else {
        anls::printHelp(kRpsdHelp, sizeof kRpsdHelp / sizeof kRpsdHelp[0], 0);
    }
    ANLS_INFO("ANLS_rpsdConsole end\n");
    return 0;
}

int ANLS_rpsdSetVideoSource(VideoAnalyser* thiz, uint32_t value) {
    if (thiz == nullptr) {
        ANLS_ERR("thiz is null!\n");
        return -1;
    }
    RpsdPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is null!\n");
        return -1;
    }
    // Takes effect with the next result, which copies the value into the packet cut to eight bits.
    p->videoSource = value;
    return 0;
}

int ANLS_rpsdSetClass(VideoAnalyser*, const void*) {
    ANLS_INFO("ANLS_rpsdSetClass success\n");
    return 0;
}

int ANLS_rpsdRelease(VideoAnalyser* thiz) {
    return anls::releaseSvc<RpsdPriv>(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
}

}  // namespace

// Builds the private block, the lock and the function table in that order, and undoes what exists
// when a later step fails. The caller's pointer is written last, so a failed call leaves it as it
// was. The third argument is ignored.
extern "C" int ANLS_rpsdCreate(void* node, void** object, void*) {
    if (object == nullptr) return -1;
    auto* p = new (std::nothrow) RpsdPriv();
    if (p == nullptr) {
        ANLS_ERR("OSA_memCalloc size<%zu> fail.\n", sizeof(RpsdPriv));
        return -1;
    }
    p->node = static_cast<IVF_NODE*>(node);
    p->head.onResult = ANLS_rpsdResult;
    if (OSA_mutexCreate(0, &p->lock) != 0) {
        p->lock = nullptr;
        ANLS_ERR("OSA_mutexCreate fail.\n");
        delete p;
        return -1;
    }
    char tableFail[64];
    std::snprintf(tableFail, sizeof tableFail, "OSA_memCalloc size<%zu> fail.\n",
                  sizeof(VideoAnalyser));
    VideoAnalyser* t = anls::newServiceTable(tableFail, tableFail);
    if (t == nullptr) {
        // There is no table to release through yet, so the lock and the block are taken down by
        // hand, the lock first because its handle lives in the block.
        OSA_mutexDelete(p->lock);
        delete p;
        return -1;
    }
    p->table = t;
    t->priv = p;
    t->release = ANLS_rpsdRelease;
    t->setScene = ANLS_rpsdSetScene;
    t->setModuleConfig = ANLS_rpsdSetModuleConfig;
    t->getPacket = ANLS_rpsdGetPacket;
    t->console = ANLS_rpsdConsole;
    t->setRuleConfig = ANLS_rpsdSetRuleConfig;
    t->setVideoSource = ANLS_rpsdSetVideoSource;
    t->setClass = ANLS_rpsdSetClass;
    ANLS_INFO("ANLS_rpsdCreate create success \n");
    *object = t;
    return 0;
}
