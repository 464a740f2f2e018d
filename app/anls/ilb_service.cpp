// The illegal-building detection service object: all building rules in one command, the raw result
// records into a packet with one event per detected object.
#include "app/anls/ilb_service.h"

#include <cstring>

#include "app/anls/AnlsLog.h"

namespace {

using anls::CodePair;

// Application object type <-> algorithm object type.
const CodePair kIlbTypes[] = {{108, 72}, {131, 160}, {107, 158}, {109, 159},
                              {106, 73}, {132, 49},  {133, 31}};
// Algorithm state -> application state.
const uint8_t kIlbStates[] = {0, 0, 1, 4, 3};

// One row turns an algorithm type and sub-type pair into an application sub-type. ilbSubType
// searches the rows in order and takes the first match, so a pair must not appear twice with
// different results.
struct IlbSubRow {
    int32_t algType, algSub;
    uint8_t appSub;
};
// The mapping is one-way: two algorithm sub-types may share an application one, as {159, 1} and
// {159, 7} both give 1. Types 49 and 73 have no rows because ilbSubType answers them before it
// searches.
const IlbSubRow kIlbSubTypes[] = {
    {72, 3, 1},  {72, 4, 2},  {72, 5, 3},  {160, 1, 1}, {160, 2, 2}, {158, 2, 2},
    {158, 4, 4}, {158, 5, 5}, {158, 7, 7}, {158, 8, 8}, {158, 9, 9}, {159, 1, 1},
    {159, 7, 1}, {159, 2, 2}, {159, 3, 3}, {159, 4, 4}, {159, 5, 5}, {159, 6, 6},
    {31, 2, 1},  {31, 11, 1}, {31, 8, 2},  {31, 7, 3},
};

// The packet's object, event and raw data pointers refer to these arrays, so their contents last
// only until the next result overwrites them.
struct IlbPriv : anls::SvcCore {
    VideoAnalyseEvent events[ILB_MAX_OBJECTS];
    VideoAnalyseObject objects[ILB_MAX_OBJECTS];
    uint8_t raw[ILB_RAW_BYTES];
};

IlbPriv* privOf(VideoAnalyser* t) {
    return anls::privAs<IlbPriv>(t);
}

// Builds the whole rule set in one message and sends it once after the loop. An invalid region or
// object type therefore returns -1 with nothing sent, while a rule of another type is just left
// out.
int ANLS_ilbSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    if (thiz == nullptr) {
        ANLS_ERR("Parameter [thiz] is Null, return\n");
        return -1;
    }
    // A count of 0 is valid even with null rules: the loop does not run and an empty rule set is
    // sent.
    if (count > ILB_MAX_RULES || (count > 0 && rules == nullptr)) {
        ANLS_ERR("Parameter count and rules are invalid!\n");
        return -1;
    }
    IlbPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("Parameter [pPriv] is Null, return\n");
        return -1;
    }
    anls::Cmd<IlbRuleSet> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Rule records lie 512 bytes apart and their fields are read by byte offset, so a change
        // of the application's record layout must be carried into these numbers.
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * i;
        ANLS_INFO("%s, rule type: [%d]\n", "ANLS_ilbSetRuleConfig", r[2]);
        // The slot index n moves on only for an accepted rule, so the next rule reuses a skipped
        // one's slot. With types 227, 5, 227 the first and third rules land in slots 0 and 1, and
        // the count is 2.
        IlbRuleEntry& w = msg.body.rules[n];
        w.ruleId = r[0];
        w.enable = r[1];
        if (r[2] != ILB_RULE_TYPE) {
            ANLS_WARN("Wrong rule type: [%d]\n", r[2]);
            continue;
        }
        w.ruleType = ILB_FUNCTION_TYPE;
        w.sensitivity = anls::readAt<uint32_t>(r, 32);
        w.firstAlarmTime = anls::readAt<uint32_t>(r, 36);
        w.repeatAlarmTime = anls::readAt<uint32_t>(r, 40);
        uint32_t pts = anls::readAt<uint32_t>(r, 56);
        AnlsRegion30 region{};
        // Too many points refuse the whole command, unlike too many object types below, which are
        // only cut.
        if (!anls::copyRegion30(region, pts, anls::readAt<const void*>(r, 64))) {
            ANLS_ERR("region of %u points, at most %d\n", pts, ANLS_REGION_POINTS);
            return -1;
        }
        // The copy below takes the size of the destination, so both point arrays must have the
        // same size.
        static_assert(sizeof w.points == sizeof region.pts, "30 points");
        w.pointNum = region.num;
        std::memcpy(w.points, region.pts, sizeof w.points);
        uint32_t types = anls::readAt<uint32_t>(r, 72);
        const auto* list = anls::readAt<const uint32_t*>(r, 80);
        // A missing list counts as no types, whatever number the record states.
        if (list == nullptr) types = 0;
        if (types > ILB_MAX_OBJ_TYPES) {
            ANLS_WARN("The number of objects is incorrect\n");
            types = ILB_MAX_OBJ_TYPES;
        }
        for (uint32_t k = 0; k < types; ++k) {
            // Turns the application's code into the algorithm's, for example 108 into 72. A code
            // without a table row gives -1, which must not reach the unsigned objTypes array.
            int32_t alg = anls::codeAtoB(kIlbTypes, static_cast<int32_t>(list[k]), -1);
            if (alg < 0) {
                ANLS_ERR("Mapping parameter is invalid\n");
                ANLS_ERR("ANLS_SetRuleBuildingDetection: Fail [%d], return\n", -1);
                return -1;
            }
            w.objTypes[k] = static_cast<uint32_t>(alg);
        }
        w.objTypeNum = types;
        ++n;
    }
    msg.body.count = n;
    int rc = anls::cmdExecute(p->node, IVF_TAG('I', 'S', 'E', 'T'), &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("IVF_nodeTransmit(ISET) failed! status: %d\n", rc);
    return rc;
}

// Runs as the service's result callback. It checks the block before taking the lock, then rebuilds
// the shared packet in place, with events[i] and objects[i] describing the same record.
int ANLS_ilbRestructResult(VideoAnalyser* thiz, void* body) {
    if (thiz == nullptr) {
        ANLS_ERR("Parameter [thiz] is Null, return\n");
        return -1;
    }
    if (body == nullptr) {
        ANLS_ERR("Parameter [pResult] is Null, return\n");
        return -1;
    }
    IlbPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("Parameter [pPriv] is Null, return\n");
        return -1;
    }
    anls::CSection v = anls::rawResult(body);
    // The head is usable only if the received bytes cover it, so the null check must come before
    // any read of h.
    const auto* h = v.at<IlbResultHead>(0);
    if (h == nullptr) {
        ANLS_ERR("building result of %u bytes refused\n", v.length());
        return -1;
    }
    // From here to the unlock the packet and its arrays are partly written, so no return may be
    // added in between without releasing the lock.
    OSA_mutexLock(p->lock);
    VideoAnalysePacket& pk = p->packet;
    anls::beginPacket(pk, h->frameSeq, anls::nowMs());
    pk.dataA = p->raw;
    pk.dataALen = anls::copyTail(v, sizeof *h, h->payloadLen, h->objLen, p->raw, sizeof p->raw,
                                 "building raw data");
    pk.snapFlag = 1;
    pk.objects = p->objects;
    pk.events = p->events;
    // The count is cut twice: first to the array size, then to the records that really fit behind
    // the head. If 40 are claimed but the data holds 5, n goes from 40 to 32 to 5.
    uint32_t n = anls::cutCount(h->alarmNum, ILB_MAX_OBJECTS, "building objects");
    n = anls::cutCount(n, v.fit(sizeof *h, sizeof(IlbAlarmRecord), n),
                       "building objects in the data");
    for (uint32_t i = 0; i < n; ++i) {
        IlbAlarmRecord so;
        // The record is copied out of the byte buffer, so its position there need not meet the
        // structure's alignment.
        std::memcpy(&so, v.data() + sizeof *h + sizeof so * i, sizeof so);
        VideoAnalyseEvent& e = p->events[i];
        // The arrays are reused for each result, so the entry is cleared to keep fields not set
        // below from showing older values.
        std::memset(&e, 0, sizeof e);
        e.ruleId = static_cast<uint8_t>(so.ruleId);
        e.ruleType = ILB_RULE_TYPE;
        e.indexInGroup = static_cast<int8_t>(so.index);
        e.svc3 = static_cast<uint8_t>(so.reverseIndex);
        e.objectId = so.objectId;
        e.objNumOfEvent = 1;
        e.snapMark = 1;
        VideoAnalyseObject& o = p->objects[i];
        std::memset(&o, 0, sizeof o);
        o.id = so.objectId;
        o.x1 = so.box[0], o.y1 = so.box[1], o.x2 = so.box[2], o.y2 = so.box[3];
        const auto algType = static_cast<int32_t>(so.objectType);
        // Algorithm type 160 is reported as 131. A type without a table row is logged and reported
        // as 255, but its event and object stay in the packet.
        int app = anls::ilbAppType(algType);
        if (app < 0) ANLS_ERR("Mapping parameter is invalid\n");
        o.kind = static_cast<uint8_t>(app < 0 ? 255 : app);
        o.released = anls::ilbState(so.state);
        // The raw algorithm type is passed, not the mapped one, because ilbSubType keys its rows
        // by it and treats -1 as a case of its own.
        o.subType = anls::ilbSubType(algType, static_cast<int32_t>(so.subType));
        ANLS_INFO(
            "%s, object information: [Id: %d] [Type: %d] [subType: %d] [ul: (%d,%d) lr: (%d,%d)] "
            "[state: %d]\n",
            "ANLS_ilbRestructResult", so.objectId, o.kind, o.subType, o.x1, o.y1, o.x2, o.y2,
            o.released);
    }
    pk.objectNum = pk.eventNum = n;
    OSA_mutexUnlock(p->lock);
    return 0;
}

int ANLS_ilbGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (thiz == nullptr) {
        ANLS_ERR("Parameter [thiz] is Null, return\n");
        return -1;
    }
    if (packet == nullptr) {
        ANLS_ERR("Parameter [packet] is Null, return\n");
        return -1;
    }
    IlbPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("Parameter [pPriv] is Null, return\n");
        return -1;
    }
    anls::handOutPacket(*p, packet, false);
    return 0;
}

int ANLS_ilbRelease(VideoAnalyser* thiz) {
    return anls::releaseSvc<IlbPriv>(thiz, "Parameter [thiz] is Null, return\n",
                                     "Parameter [pPriv] is Null, return\n");
}

}  // namespace

namespace anls {

int ilbAppType(int32_t algType) {
    return codeBtoA(kIlbTypes, algType, -1);
}
int ilbAlgType(uint32_t appType) {
    return codeAtoB(kIlbTypes, static_cast<int32_t>(appType), -1);
}

// Finds the application sub-type by the pair, for example (31, 8) gives 2. An unmatched pair is
// logged and also gives 0, so callers cannot tell it from a type without sub-types.
uint8_t ilbSubType(int32_t algType, int32_t subType) {
    if (algType == 49 || algType == 73) return 0;
    if (algType == -1) {
        // The sub-type is itself an algorithm type.
        int app = ilbAppType(subType);
        // With type -1, a sub-type of 160 gives 131, the application type itself.
        if (app >= 0) return static_cast<uint8_t>(app);
    } else {
        for (const IlbSubRow& r : kIlbSubTypes)
            if (r.algType == algType && r.algSub == subType) return r.appSub;
    }
    ANLS_ERR("Mapping parameter is invalid\n");
    return 0;
}

// The state is an index into the table: 3 gives 4 and 4 gives 3, while 0 and 1 both give 0. From 5
// upwards the result is 255. The table has one-byte elements, so its sizeof is also its length.
uint8_t ilbState(uint32_t state) {
    if (state < sizeof kIlbStates) return kIlbStates[state];
    ANLS_WARN("No supported state: [%d]\n", static_cast<int>(state));
    return 255;
}

}  // namespace anls

// The caller's pointer is written last, so a failed creation leaves it untouched.
extern "C" int ANLS_ilbCreate(void* node, void** object, void*) {
    if (object == nullptr) {
        ANLS_ERR("Parameter [ppAnalyser] is Null, return\n");
        return -1;
    }
    IlbPriv* p = anls::newSvc<IlbPriv>(node, "ANLS_ilbCreate: allocation failed\n", true);
    if (p == nullptr) return -1;
    p->head.onResult = ANLS_ilbRestructResult;
    p->videoSource = 1;
    VideoAnalyser* t = p->table;
    t->release = ANLS_ilbRelease;
    t->getPacket = ANLS_ilbGetPacket;
    t->setRuleConfig = ANLS_ilbSetRuleConfig;
    ANLS_INFO("%s accomplish\n", "ANLS_ilbCreate");
    *object = t;
    return 0;
}
