// The water-affairs service object: water rules, level calibration, snapshot and PTZ lock settings
// as commands; the water result block into a packet with at most one event.
#include "app/anls/was_service.h"

#include <cstring>
#include <new>
#include <string>

#include "app/anls/AnlsLog.h"
#include "app/anls/SceneRecords.h"

namespace {

using anls::Cmd;

// Turns the application's water settings into tagged commands for a workflow node, and the node's
// result blocks into packets. A setter that has something to send checks its arguments, fills a
// command body and hands it to post; rules pass through fillRule first. In the other direction
// wasOnResult checks the framing, takeBlock rebuilds the packet under the lock, and wasGetPacket
// copies it out once and raises the delivery flags. The packet points into buffers of this same
// struct, so a copy of it holds good only until the next result or the release.
struct WasPriv {
    ANLS_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    uint8_t videoSource = 0;
    OSA_MutexHndl lock = nullptr;
    VideoAnalysePacket packet{};
    VideoAnalyseEvent event{};
    VideoAnalyseEventExtra eventEx{};
    VideoAnalyseObject object{};
    VideoAnalyseAttr objectEx{};
    uint8_t track[WAS_TRACK_BYTES] = {};
    VideoAnalyser* table = nullptr;
};

WasPriv* privOf(VideoAnalyser* thiz) {
    return thiz == nullptr ? nullptr : static_cast<WasPriv*>(thiz->priv);
}

// The length handed to cmdPost is that of the body alone, so a body type must match what the
// workflow reads under the tag. A nonzero code is logged with failText and becomes -1, whatever
// its value.
template <typename Body>
int post(WasPriv* p, uint32_t tag, Cmd<Body>& msg, const char* failText) {
    int rc = anls::cmdPost(p->node, tag, &msg, sizeof msg.body);
    if (rc != 0) {
        ANLS_ERR("%s", failText);
        return -1;
    }
    return 0;
}

// The lock handle lives in the private data, so the mutex goes before p, and the table that led to
// p goes last. The node belongs to the creator's caller and is left alone. Packets copied out
// earlier lose their buffers here.
int wasRelease(VideoAnalyser* thiz) {
    WasPriv* p = privOf(thiz);
    if (thiz == nullptr || p == nullptr) {
        ANLS_ERR("thiz is NULL!\n");
        return -1;
    }
    if (p->lock != nullptr) OSA_mutexDelete(p->lock);
    delete p;
    anls::freeServiceTable(thiz);
    return 0;
}

int wasNotImplemented(VideoAnalyser*) {
    ANLS_WARN("function is not implemented\n");
    return 0;
}
int wasSetScene(VideoAnalyser* t, const void*) {
    return wasNotImplemented(t);
}
int wasSetModuleConfig(VideoAnalyser* t, uint32_t, const void*) {
    return wasNotImplemented(t);
}
int wasSetClass(VideoAnalyser* t, const void*) {
    return wasNotImplemented(t);
}

// Narrows interleaved x, y pairs to 16 bits: in[2] and in[3] become out[1]. The caller must have
// cut n to the size of out; a null source leaves out unchanged.
void points16(int16_t (*out)[2], const int32_t* in, uint32_t n) {
    for (uint32_t i = 0; i < n && in != nullptr; ++i) {
        out[i][0] = static_cast<int16_t>(in[2 * i]);
        out[i][1] = static_cast<int16_t>(in[2 * i + 1]);
    }
}

// Cuts a count to what the command may carry instead of refusing the rule: 40 region points with a
// max of 30 give 30, and the loss is logged.
uint32_t atMost(uint32_t n, uint32_t max, const char* what) {
    if (n <= max) return n;
    ANLS_WARN("%s of %u points, %u sent\n", what, n, max);
    return max;
}

// Fills the rule record of an enabled rule; false for a type this service does not know.
bool fillRule(const uint8_t* r, WasRuleEntry& w) {
    // The type is spread over two bytes, class byte 17 times 256 plus type byte 2: class 1 with
    // type 8 gives 264, class 1 with type 166 gives 422. takeBlock reports types split in the same
    // way.
    uint32_t type = static_cast<uint32_t>(r[17]) * 256 + r[2];
    w.enable = r[1];
    w.ruleId = r[0];
    const uint8_t* d = r + ANLS_WAS_RULE_DETAIL;
    if (type == 165 || type == 264) {
        WasLevelDetail l;
        // Copied into a typed local because the raw record promises no alignment. The copy is
        // shallow: caliPoints and caliLevels still lead to the caller's arrays, which must stay
        // readable during this call.
        std::memcpy(&l, d, sizeof l);
        bool virt = type == 264;
        w.kind = virt ? 4 : 1;
        // Both kinds write their limits through the level arm of the union, and the virtual branch
        // later adds just its own fields. Both arms must therefore keep these values at the same
        // place.
        auto& v = w.u.level.v;
        v.high = l.high, v.low = l.low, v.drown = l.drown, v.expose = l.expose;
        v.minDuration = l.minDuration, v.alarmInterval = l.alarmInterval;
        // A null point array counts as zero points whatever caliNum says. The limit depends on the
        // kind: 7 points go out whole as type 165 but lose the last one as type 264.
        uint32_t n = atMost(l.caliPoints == nullptr ? 0 : l.caliNum, virt ? 6 : 8, "calibration");
        if (!virt) {
            auto& lv = w.u.level;
            lv.caliNum = n;
            points16(lv.caliPts, l.caliPoints, n);
            for (uint32_t i = 0; i < n && l.caliLevels != nullptr; ++i)
                lv.caliLevels[i] = l.caliLevels[i];
            ANLS_INFO(
                "wl highLevel:%f lowLevel:%f drownLevel:%f exposeLevel:%f minDuration:%u "
                "alarmInterval:%u\n",
                v.high, v.low, v.drown, v.expose, v.minDuration, v.alarmInterval);
            for (uint32_t i = 0; i < n; ++i)
                ANLS_INFO("wl caliPoint[%d]:(%d,%d) level:%f\n", static_cast<int>(i),
                          lv.caliPts[i][0], lv.caliPts[i][1],
                          static_cast<double>(lv.caliLevels[i]));
        } else {
            auto& vv = w.u.virtualLevel;
            for (int i = 0; i < 4; ++i) vv.line[i] = static_cast<int16_t>(l.line[i]);
            vv.startLevel = l.startLevel;
            vv.endLevel = l.endLevel;
            vv.caliNum = n;
            points16(vv.caliPts, l.caliPoints, n);
            for (uint32_t i = 0; i < n && l.caliLevels != nullptr; ++i)
                vv.caliLevels[i] = l.caliLevels[i];
            ANLS_INFO(
                "vwl minDuration:%u alarmInterval:%u calLine:(%d,%d)->(%d,%d) startLevel:%f "
                "endLevel:%f "
                "highLevel:%f lowLevel:%f drownLevel:%f exposeLevel:%f\n",
                v.minDuration, v.alarmInterval, vv.line[0], vv.line[1], vv.line[2], vv.line[3],
                vv.startLevel, vv.endLevel, v.high, v.low, v.drown, v.expose);
            for (uint32_t i = 0; i < n; ++i)
                ANLS_INFO("wl caliPoint[%d]:(%d,%d) level:%f\n", static_cast<int>(i),
                          vv.caliPts[i][0], vv.caliPts[i][1],
                          static_cast<double>(vv.caliLevels[i]));
        }
        return true;
    }
    if (type == 171 || type == 263 || type == 422) {
        WasRegionDetail g;
        std::memcpy(&g, d, sizeof g);
        auto& v = w.u.region;
        uint32_t n = atMost(g.points == nullptr ? 0 : g.pointCount, 30, "region");
        v.pointCount = static_cast<uint16_t>(n);
        points16(v.pts, g.points, n);
        // the application's float ratios are truncated
        if (type == 171) {
            w.kind = 2;
            // The cast goes through int32_t because converting a negative float straight to an
            // unsigned type is undefined. 12.7 becomes 12; -1.5 becomes -1 and then 4294967295.
            v.k.deposit.ratio = static_cast<uint32_t>(static_cast<int32_t>(g.ratio));
            v.k.deposit.interval = g.alarmInterval;
            ANLS_INFO("deposit alarmInterval:%u alarmRatio:%u\n", g.alarmInterval,
                      v.k.deposit.ratio);
            for (uint32_t i = 0; i < n; ++i)
                ANLS_INFO("deposit point[%d]:(%d,%d)\n", static_cast<int>(i), v.pts[i][0],
                          v.pts[i][1]);
        } else if (type == 263) {
            w.kind = 3;
            v.k.sewage.sensitivity = g.sensitivity;
            v.k.sewage.interval = g.alarmInterval;
            // A raw byte copy, which needs the same element type on both sides; the line of a
            // virtual level is narrowed element by element instead.
            std::memcpy(v.k.sewage.line, g.line, sizeof v.k.sewage.line);
            ANLS_INFO("sewage sensitivity:%d alarmInterval:%u detectLine:(%d,%d)->(%d,%d)\n",
                      g.sensitivity, g.alarmInterval, g.line[0], g.line[1], g.line[2], g.line[3]);
            for (uint32_t i = 0; i < n; ++i)
                ANLS_INFO("sewage point[%d]:(%d,%d)\n", static_cast<int>(i), v.pts[i][0],
                          v.pts[i][1]);
        } else {
            w.kind = 5;
            // The application supplies just the lower bound for foam; the upper one is fixed.
            v.k.foam.ratioMax = 100;
            v.k.foam.ratioMin = static_cast<uint32_t>(static_cast<int32_t>(g.ratio));
            v.k.foam.interval = g.alarmInterval;
            ANLS_INFO("foam alarmIntervel:%d alarmRatioMin:%d alarmRatioMax:%d\n",
                      static_cast<int>(g.alarmInterval), static_cast<int32_t>(v.k.foam.ratioMin),
                      100);
            for (uint32_t i = 0; i < n; ++i)
                ANLS_INFO("foam rule dect.pt[%d]:%d %d\n", static_cast<int>(i), v.pts[i][0],
                          v.pts[i][1]);
        }
        return true;
    }
    ANLS_WARN("unsupport ruleType %d\n", static_cast<int>(type));
    return false;
}

// Takes one rule per call, as raw bytes. A count of 0, a disabled rule and a type that fillRule
// refuses all end the same way: no command is sent and -1 is returned.
int wasSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    WasPriv* p = privOf(thiz);
    if (p == nullptr || rules == nullptr) {
        ANLS_ERR("Parameter is NULL, thiz:%p rules:%p\n", static_cast<void*>(thiz), rules);
        return -1;
    }
    if (count > 1) {
        ANLS_ERR("Rule count %d > %d\n", static_cast<int>(count), 1);
        return -1;
    }
    Cmd<WasRuleBody> msg;
    const auto* r = static_cast<const uint8_t*>(rules);
    uint32_t set = 0;
    if (count == 1) {
        ANLS_INFO("Set rule[%d], enable %d, ruleId %d, ruleType %d\n", 0, r[1], r[0],
                  r[17] * 256 + r[2]);
        if (r[1] != 0 && fillRule(r, msg.body.rule)) ++set;
    }
    if (set == 0) {
        ANLS_WARN("No rule to set!\n");
        return -1;
    }
    msg.body.count = set;
    return post(p, IVF_TAG('I', 'S', 'E', 'T'), msg, "IVF_nodeExecute(ISET) failed!\n");
}

// Reads just the first area of cali, whatever count says. count has to be positive as a signed
// number, so 0 and values from 2147483648 up are refused. A null point array still gives a
// command, with no points.
int wasSetWaterLevelCalibrate(VideoAnalyser* thiz, uint32_t count, const void* cali) {
    WasPriv* p = privOf(thiz);
    if (p == nullptr || cali == nullptr) {
        ANLS_ERR("Parameter is null, thiz:%p calibrateInfo:%p\n", static_cast<void*>(thiz), cali);
        return -1;
    }
    if (static_cast<int32_t>(count) <= 0) {
        ANLS_WARN("count of calibrate is zero!\n");
        return -1;
    }
    const auto* c = static_cast<const Zorvan::Intelli::CalibrateAreaStruct*>(cali);
    Cmd<WasCaliBody> msg;
    msg.body.first = c->type;
    uint32_t n = atMost(c->points == nullptr ? 0 : c->pointNumber, 30, "calibration");
    msg.body.pointCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        msg.body.pts[i][0] = static_cast<int16_t>(c->points[i].x);
        msg.body.pts[i][1] = static_cast<int16_t>(c->points[i].y);
        ANLS_DBG("calibratePoint[%d] x:%d y:%d\n", static_cast<int>(i), c->points[i].x,
                 c->points[i].y);
    }
    return post(p, IVF_TAG('I', 'S', 'C', 'N'), msg, "IVF_nodeExecute(ISCN) failed!\n");
}

int wasSetSnapShotConfig(VideoAnalyser* thiz, uint32_t count, const void* config) {
    WasPriv* p = privOf(thiz);
    if (p == nullptr || config == nullptr) {
        ANLS_ERR("Parameter is null, thiz:%p config:%p\n", static_cast<void*>(thiz), config);
        return -1;
    }
    if (count != 1) {
        ANLS_ERR("snap count %d is invalid\n", static_cast<int>(count));
        return -1;
    }
    const auto* s = static_cast<const WasSnapRecord*>(config);
    ANLS_INFO("snap param ruleId:%d ruleType:%d\n", s->ruleId, s->ruleType);
    Cmd<WasSnapBody> msg;
    WasSnapBody& b = msg.body;
    b.count = 1;
    b.ruleId = s->ruleId;
    b.ruleType = s->ruleType;
    uint8_t n = 0;
    // The bound of 2 is the size of kinds and holds even if kindNum is larger. n moves on only for
    // a known kind, so types stays packed: kinds {5, 1} gives types[0] = 2 and typeNum 1.
    for (uint32_t i = 0; i < s->kindNum && i < 2; ++i) {
        if (s->kinds[i] == 0) {
            ANLS_INFO("snap type [%d] near\n", static_cast<int>(i));
            b.types[n++] = 1;
        } else if (s->kinds[i] == 1) {
            ANLS_INFO("snap type [%d] far\n", static_cast<int>(i));
            b.types[n++] = 2;
        } else {
            ANLS_WARN("snap type %d is supported\n", s->kinds[i]);
        }
    }
    b.typeNum = n;
    return post(p, IVF_TAG('S', 'P', 'S', 'G'), msg, "IVF_nodeExecute(SPSG) failed!\n");
}

int wasSetPtzLockCtrl(VideoAnalyser* thiz, const void* ctrl) {
    WasPriv* p = privOf(thiz);
    if (p == nullptr || ctrl == nullptr) {
        ANLS_ERR("Parameter is NULL, thiz:%p locCtrl:%p\n", static_cast<void*>(thiz), ctrl);
        return -1;
    }
    const auto* l = static_cast<const WasLockRecord*>(ctrl);
    ANLS_INFO("PtzLocCtrl id:%u, enable:%u\n", l->id, l->enable);
    Cmd<uint32_t[2]> msg;
    msg.body[0] = l->enable;
    msg.body[1] = l->id;
    return post(p, IVF_TAG('S', 'E', 'L', 'C'), msg, "IVF_nodeExecute(SELC) failed!\n");
}

// Sends nothing to the node. The value is kept in 8 bits, so 300 would become 44, and takeBlock
// stamps it on the next packet; one already waiting keeps the old source.
int wasSetVideoSource(VideoAnalyser* thiz, uint32_t v) {
    WasPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("Parameter is null, thiz:%p\n", static_cast<void*>(thiz));
        return -1;
    }
    p->videoSource = static_cast<uint8_t>(v);
    return 0;
}

// start and stop go through the table's own entries, and a null entry counts as done. An unknown
// word is logged and answered with 0, while a missing word gives -1.
int wasConsole(VideoAnalyser* thiz, int argc, char** argv) {
    WasPriv* p = privOf(thiz);
    if (p == nullptr || argc <= 0 || argv == nullptr || argv[0] == nullptr) {
        ANLS_ERR("argc %d is invalid!\n", argc);
        return -1;
    }
    ANLS_INFO("Console cmd is %s\n", argv[0]);
    std::string w = argv[0];
    if (w == "help") {
        ANLS_INFO("help info: cmd[start|stop|debug]\n");
        return 0;
    }
    if (w == "start" || w == "stop") {
        auto fn = w == "start" ? thiz->start : thiz->stop;
        return fn != nullptr ? fn(thiz) : 0;
    }
    if (w == "debug") {
        int n = argc - 1;
        if (n < 1 || n > 10) {
            ANLS_ERR("argc %d is invalid!\n", n);
            return -1;
        }
        // The arguments are checked before fillGnrl gets them: with its closing zero each one
        // takes at most 16 bytes. A single null or overlong argument stops the whole command.
        for (int i = 1; i < argc; ++i) {
            size_t len = argv[i] == nullptr ? 0 : std::strlen(argv[i]);
            if (argv[i] == nullptr || len > 15) {
                ANLS_ERR("argv[%d] length %d is invalid!\n", i, static_cast<int>(len));
                return -1;
            }
        }
        Cmd<anls::GnrlBody> msg;
        anls::fillGnrl(msg.body, n, argv + 1);
        return post(p, IVF_TAG('G', 'N', 'R', 'L'), msg, "IVF_nodeExecute(GNRL) failed!\n");
    }
    ANLS_WARN("Console unsupport cmd %s!\n", argv[0]);
    return 0;
}

// Both texts take the same arguments in the same order, which lets cases 1 and 4 of takeBlock
// share one log call. A kind added to that case needs a text here.
const char* kindLog(uint8_t kind) {
    switch (kind) {
        case 1:
            return "wl event ruleId:%d wlLevel:%f wlStatus:%d ctrlMask:%d index:%d total:%d\n";
        case 4:
            return "vwl event ruleId:%d wlLevel:%f wlStatus:%d ctrlMask:%d index:%d total:%d\n";
        default:
            return nullptr;
    }
}

// The caller holds the lock and guarantees that len covers the block head; otherwise room would
// wrap. The first entry of a known kind becomes the event, and later entries are ignored. Without
// such an entry the result is -1, yet the packet is already marked as waiting and goes out with no
// event.
int takeBlock(WasPriv* p, const uint8_t* blk, uint32_t len) {
    const auto* h = reinterpret_cast<const WasBlockHead*>(blk);
    VideoAnalysePacket& pk = p->packet;
    std::memset(&pk, 0, sizeof pk);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    pk.utc = tv.tv_sec;
    pk.utcMs = static_cast<uint16_t>(tv.tv_usec / 1000);
    // Holds a time in milliseconds, not an address, so it must not be dereferenced. A nonzero
    // value tells wasGetPacket that a packet is waiting.
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(anls::nowMs()));
    pk.frameSeq = h->frameSeq;
    pk.events = &p->event;
    pk.svcWord0 = reinterpret_cast<uintptr_t>(&p->eventEx);
    pk.svcWord1 = 255;
    pk.videoSource = p->videoSource;
    pk.dataA = p->track;
    // The cases below fill only some fields, so without this clearing a deposit event could carry
    // the class flag of an earlier event. The track buffer keeps old bytes; dataALen tells how
    // many count.
    std::memset(&p->event, 0, sizeof p->event);
    std::memset(&p->eventEx, 0, sizeof p->eventEx);
    std::memset(&p->object, 0, sizeof p->object);
    std::memset(&p->objectEx, 0, sizeof p->objectEx);
    // The entries and the track data come from the workflow: both are read only inside the block.
    uint32_t room = len - sizeof(WasBlockHead);
    uint32_t n = h->entryNum;
    if (n > room / WAS_ENTRY_BYTES) {
        ANLS_WARN("%u water entries, the block holds %u\n", n, room / WAS_ENTRY_BYTES);
        n = room / WAS_ENTRY_BYTES;
    }
    // n is already cut to the room, so trackAt is at most len and the subtraction below cannot
    // wrap. If the track data is refused, dataALen stays 0 and the event is still delivered.
    uint32_t trackAt = sizeof(WasBlockHead) + n * WAS_ENTRY_BYTES;
    if (h->trackLen > WAS_TRACK_BYTES) {
        ANLS_WARN("track data length %d > %d\n", static_cast<int>(h->trackLen), WAS_TRACK_BYTES);
    } else if (h->trackLen > len - trackAt) {
        ANLS_WARN("track data of %u bytes lies outside the block\n", h->trackLen);
    } else {
        std::memcpy(p->track, blk + trackAt, h->trackLen);
        pk.dataALen = h->trackLen;
    }
    for (uint32_t i = 0; i < n; ++i) {
        WasEventRecord en;
        std::memcpy(&en, blk + sizeof(WasBlockHead) + WAS_ENTRY_BYTES * i, sizeof en);
        if (en.kind < 1 || en.kind > 5) {
            ANLS_WARN("invalid ruleType %d\n", en.kind);
            continue;
        }
        VideoAnalyseEvent& e = p->event;
        auto* eb = reinterpret_cast<uint8_t*>(&e);
        eb[0] = en.ruleId;
        eb[2] = en.index;
        // Counts what is left, this one included: index 1 of 3 gives 3, index 3 of 3 gives 1. A
        // total of 0 gives 0.
        eb[3] = static_cast<uint8_t>(en.total == 0 ? 0 : en.total - en.index + 1);
        e.objNumOfEvent = 1;
        anls::writeAt<uint32_t>(eb, 24, en.ctrlMask);
        switch (en.kind) {
            case 1:
            case 4: {
                // The type is split over two fields: kind 4 stores 8 here and 1 in svc0[0], and 1
                // * 256 + 8 is 264. Sewage stores 7 and 1 for 263, foam 166 and 1 for 422.
                e.ruleType = en.kind == 1 ? 165 : 8;
                anls::writeAt<uint32_t>(eb, 4, en.word24);
                // Byte 40 holds the status here but a float ratio for deposit and foam, so a
                // reader must look at the type first. The level itself travels in the object's
                // attribute.
                anls::writeAt<int32_t>(eb, 40, en.status);
                VideoAnalyseObject& o = p->object;
                o.x1 = en.box[0], o.y1 = en.box[1], o.x2 = en.box[2], o.y2 = en.box[3];
                anls::writeAt<float>(p->objectEx.bytes, 0, en.value);
                o.attr = &p->objectEx;
                pk.objects = &p->object;
                pk.objectNum = 1;
                if (en.kind == 4) p->eventEx.svc0[0] = 1;
                ANLS_INFO(kindLog(en.kind), en.ruleId, en.value, en.status, en.ctrlMask, en.index,
                          en.total);
                break;
            }
            case 2:
                e.ruleType = 171;
                anls::writeAt<float>(eb, 40, en.value);
                ANLS_INFO("deposit event ruleId:%d ratio:%f ctrlMask:%d index:%d total:%d\n",
                          en.ruleId, en.value, en.ctrlMask, en.index, en.total);
                break;
            case 3:
                e.ruleType = 7;
                anls::writeAt<uint32_t>(eb, 4, en.word24);
                p->eventEx.svc0[0] = 1;
                ANLS_INFO("sewage event ruleId:%d ctrlMask:%d index:%d total:%d\n", en.ruleId,
                          en.ctrlMask, en.index, en.total);
                break;
            default:
                e.ruleType = 166;
                anls::writeAt<uint32_t>(eb, 4, en.word24);
                anls::writeAt<float>(eb, 40, en.value);
                p->eventEx.svc0[0] = 1;
                ANLS_INFO("foam event ruleId:%d ratio:%f ctrlMask:%d index:%d total:%d\n",
                          en.ruleId, en.value, en.ctrlMask, en.index, en.total);
                break;
        }
        pk.eventNum = 1;
        pk.snapFlag = en.snap;
        return 0;
    }
    return -1;
}

int wasOnResult(VideoAnalyser* thiz, void* body) {
    WasPriv* p = privOf(thiz);
    if (p == nullptr || body == nullptr) {
        ANLS_ERR("param is null, thiz:%p pResult:%p\n", static_cast<void*>(thiz), body);
        return -1;
    }
    uint32_t total = anls::readAt<uint32_t>(body, 0), offset = anls::readAt<uint32_t>(body, 4);
    // The block starts at byte 8 + offset and ends at total. The order of the tests keeps each
    // subtraction from wrapping: total 100 with offset 20 leaves 72 bytes, while total 4 is
    // refused before 8 is taken from it.
    if (total < 8 || offset > total - 8 || total - 8 - offset < sizeof(WasBlockHead)) {
        ANLS_ERR("water result of %u bytes refused\n", total);
        return -1;
    }
    OSA_mutexLock(p->lock);
    int rc = takeBlock(p, static_cast<const uint8_t*>(body) + 8 + offset, total - 8 - offset);
    OSA_mutexUnlock(p->lock);
    return rc;
}

// Hands each packet out once: clearing resultData makes further calls return -1 until a new result
// arrives. The copy is shallow, so its pointers lead into p.
int wasGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* out) {
    WasPriv* p = privOf(thiz);
    if (p == nullptr || out == nullptr) {
        ANLS_ERR("Parameter is NULL, thiz:%p packet:%p\n", static_cast<void*>(thiz),
                 static_cast<void*>(out));
        return -1;
    }
    OSA_mutexLock(p->lock);
    int rc = -1;
    if (p->packet.resultData != nullptr) {
        *out = p->packet;
        const VideoAnalyseEvent& e = p->event;
        uint32_t type = static_cast<uint32_t>(p->eventEx.svc0[0]) * 256 + e.ruleType;
        uint32_t mask = anls::readAt<uint32_t>(&e, 24);
        uint8_t index = anls::readAt<uint8_t>(&e, 2);
        // An event of type 264 sets RT on top of NRT, and so does a deposit event with a nonzero
        // mask and index 1; with index 2 it sets just NRT.
        if (type == 264 || (type == 171 && mask != 0 && index == 1))
            p->head.packetFlags |= ANLS_PACKET_RT;
        p->head.packetFlags |= ANLS_PACKET_NRT;
        p->packet.resultData = nullptr;
        rc = 0;
    }
    OSA_mutexUnlock(p->lock);
    return rc;
}

}  // namespace

// A failure undoes what was built before it and leaves *object untouched, so the caller owns
// nothing until 0 comes back. The mutex is made before the table, hence the table failure deletes
// both mutex and p.
extern "C" int ANLS_wasCreate(void* node, void** object, void*) {
    if (node == nullptr || object == nullptr) {
        ANLS_ERR("Parameter is NULL, pNode:%p ppAnalyser:%p\n", node, static_cast<void*>(object));
        return -1;
    }
    auto* p = new (std::nothrow) WasPriv();
    if (p == nullptr) {
        ANLS_ERR("ANLS_wasCreate fail, pPriv is null!\n");
        ANLS_ERR("ANLS_wasCreate create fail!!!\n");
        return -1;
    }
    if (OSA_mutexCreate(0, &p->lock) != 0) {
        p->lock = nullptr;
        ANLS_ERR("ANLS_wasCreate fail, OSA_mutexCreate fail!\n");
        ANLS_ERR("ANLS_wasCreate create fail!!!\n");
        delete p;
        return -1;
    }
    VideoAnalyser* t = anls::newServiceTable("ANLS_wasCreate fail, anlyz is null!\n",
                                             "ANLS_wasCreate fail, anlyz is null!\n");
    if (t == nullptr) {
        ANLS_ERR("ANLS_wasCreate create fail!!!\n");
        OSA_mutexDelete(p->lock);
        delete p;
        return -1;
    }
    p->node = static_cast<IVF_NODE*>(node);
    p->head.onResult = wasOnResult;
    p->table = t;
    t->priv = p;
    t->release = wasRelease;
    t->setScene = wasSetScene;
    t->setModuleConfig = wasSetModuleConfig;
    t->setClass = wasSetClass;
    t->getPacket = wasGetPacket;
    t->console = wasConsole;
    t->setRuleConfig = wasSetRuleConfig;
    t->setVideoSource = wasSetVideoSource;
    t->setSnapShotConfig = wasSetSnapShotConfig;
    t->setWaterLevelCalibrate = wasSetWaterLevelCalibrate;
    t->setPtzLockCtrl = wasSetPtzLockCtrl;
    ANLS_INFO("ANLS_wasCreate create success!!!\n");
    *object = t;
    return 0;
}
