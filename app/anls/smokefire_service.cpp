// The smoke and fire service object: scene, staffs, rules, locating control and console as
// commands; result blocks into packets, with alarms still in PTZ confirmation suppressed and
// repeated smoke and fire alarms limited by their report intervals (one clock: anls::nowMs).
#include "app/anls/smokefire_service.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/anls/AnlsLog.h"
#include "app/anls/SceneRecords.h"
#include "app/dsp/anls_cfg.h"

namespace {

using anls::Cmd;

// Passes scene, staff, rule and locating settings to the workflow as commands and turns each
// accepted result block into one packet for the getter. Rule settings do double duty: most go out
// in the command, while the report intervals and locating switches are kept here for the result
// path. That path fills events and objects from the alarm records, holds back alarms that are not
// yet confirmed, then drops repeats inside the interval. Result and getter share the packet under
// one lock, and its resultData marks a packet that has not been fetched yet.
constexpr uint32_t kPrintPacket = 0x20;

// State of one service object. The events, objects and objIdLists arrays are separate allocations
// owned by this block and freed in freePriv; the packet only points to them.
struct SfPriv {
    ANLS_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    uint32_t videoSource = 0;
    OSA_MutexHndl lock = nullptr;
    VideoAnalysePacket packet{};
    VideoAnalyseEvent* events = nullptr;
    VideoAnalyseObject* objects = nullptr;
    uint32_t* objIdLists = nullptr;
    uint8_t rawData[SF_RAW_BYTES] = {};
    // Set per kind from byte 18 of a rule. While one is on, takeBlock holds back alarms of that
    // kind until the group index is 3.
    uint32_t smokeLocate = 0, fireLocate = 0;
    // Time of the last alarm let through for each kind, on the clock of anls::nowMs. Alarms that
    // are filtered out do not move it.
    uint64_t lastSmokeTime = 0, lastFireTime = 0;
    // Report intervals in milliseconds. There is one per kind, so among several rules of a kind
    // the last one decides.
    uint32_t smokeInterval = 0, fireInterval = 0;
    uint32_t printFlags = 0;
    // Capacity of events and of objects, and the number of rows in objIdLists. It must not change
    // once the arrays are allocated, because clearRecords and the bounds in takeBlock use it.
    uint32_t elemPerChn = 24;
    VideoAnalyser* table = nullptr;
};

SfPriv* privOf(VideoAnalyser* thiz) {
    return anls::privLogged<SfPriv>(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
}

// Also called by a failed create on a half-built block, so the lock may not exist yet. The
// function table is left alone: release frees it separately, and a failed create has none.
void freePriv(SfPriv* p) {
    if (p->lock != nullptr) OSA_mutexDelete(p->lock);
    OSA_memUFree(p->events);
    OSA_memUFree(p->objects);
    OSA_memUFree(p->objIdLists);
    delete p;
}

int ANLS_smokeFireRelease(VideoAnalyser* thiz) {
    SfPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    ANLS_INFO("%s\n", "ANLS_smokeFireRelease");
    freePriv(p);
    anls::freeServiceTable(thiz);
    return 0;
}

// Only scene words 0 and 1 are accepted; they go out as 0 and 16 in the first word of the body.
// Any other value is refused before a message is built, and a post error is returned as it came.
int ANLS_smokeFireSetScene(VideoAnalyser* thiz, const void* scene) {
    if (thiz == nullptr || scene == nullptr) {
        ANLS_ERR("null pointer, [thiz: %p][scene: %p]\n", static_cast<void*>(thiz), scene);
        return -1;
    }
    SfPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    uint32_t word = anls::readAt<uint32_t>(scene, 40);
    if (word > 1) {
        ANLS_ERR("Unsupport scene type: %d\n", static_cast<int>(word));
        return -1;
    }
    Cmd<uint32_t[4]> msg;
    msg.body[0] = word == 0 ? 0 : 16;
    int rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'C', 'E'), &msg, sizeof msg.body);
    if (rc != 0)
        ANLS_ERR("IVF_nodeTransmit(ISCE) failed with [%d]\n", rc);
    else
        ANLS_INFO("%s succeed\n", "ANLS_smokeFireSetScene");
    return rc;
}

// Passes the two control words on unchanged. The locating switches in the private block are not
// touched; those come from the rules.
int ANLS_smokeFirePtzLocCtrl(VideoAnalyser* thiz, const void* ctrl) {
    if (thiz == nullptr || ctrl == nullptr) {
        ANLS_ERR("param is NULL, thiz %p, locCtrl %p\n", static_cast<void*>(thiz), ctrl);
        return -1;
    }
    auto* p = static_cast<SfPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("pPriv is NULL\n");
        return -1;
    }
    Cmd<uint32_t[2]> msg;
    msg.body[0] = anls::readAt<uint32_t>(ctrl, 0);
    msg.body[1] = anls::readAt<uint32_t>(ctrl, 4);
    ANLS_INFO("setPtzLocCtrl enable:%u, id:%d\n", msg.body[0], static_cast<int32_t>(msg.body[1]));
    int rc = anls::cmdPost(p->node, IVF_TAG('S', 'E', 'L', 'C'), &msg, sizeof msg.body);
    if (rc != 0)
        ANLS_ERR("IVF_nodeTransmit(SELC) failed with [%d]\n", rc);
    else
        ANLS_INFO("%s succeed\n", "ANLS_smokeFirePtzLocCtrl");
    return rc;
}

// Keeps the low 16 bits without a range check, so coordinates must fit: 1000 stays 1000, but 70000
// becomes 4464.
int16_t n16(int32_t v) {
    return static_cast<int16_t>(v);
}

// Translates up to four calibration areas into one SCAL command. The body is completed before
// anything is sent, so an area that does not fit ends the call with no command issued. A count of
// zero is valid and sends a set number of 0.
int ANLS_smokeFireSetStaffs(VideoAnalyser* thiz, uint32_t count, const void* staffs) {
    ANLS_INFO("%s\n", "ANLS_smokeFireSetStaffs");
    SfPriv* p = thiz == nullptr ? nullptr : static_cast<SfPriv*>(thiz->priv);
    if (p == nullptr || (staffs == nullptr && count != 0)) {
        ANLS_ERR("Parameter is NULL. thiz[%p] area[%p] count[%d]!\n", static_cast<void*>(thiz),
                 staffs, static_cast<int>(count));
        return -1;
    }
    if (count >= 5) {
        ANLS_ERR("Invalid staff number(%d)!\n", static_cast<int>(count));
        return -1;
    }
    Cmd<SmokeFireCaliBody> msg;
    SmokeFireCaliBody& b = msg.body;
    b.staff.size = 1952;
    b.staff.kind = 11;
    b.staff.setNum = count;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& c = static_cast<const Zorvan::Intelli::CalibrateAreaStruct*>(staffs)[i];
        SmokeFireStaff& s = b.staff.sets[i];
        // Only the points and the type-1 lines have a bound in the body; lines of type 0 and of
        // other types take no room, however many there are.
        if (c.pointNumber > 30) {
            ANLS_ERR("staff %u: %u points do not fit\n", i, c.pointNumber);
            return -1;
        }
        // A null point list gives an empty polygon. The limit was tested on the stated count, so a
        // count above 30 is refused even when the list is null.
        s.polyNum = c.points == nullptr ? 0 : c.pointNumber;
        for (uint32_t k = 0; k < s.polyNum; ++k)
            s.poly[k] = WKFL_POINT16{n16(c.points[k].x), n16(c.points[k].y)};
        s.valid = 1;
        for (uint32_t k = 0; k < c.staffNumber && c.staffs != nullptr; ++k) {
            const auto& l = c.staffs[k];
            const WKFL_LINE16 line{n16(l.startX), n16(l.startY), n16(l.endX), n16(l.endY)};
            // An area keeps one type-0 line, so a later one replaces an earlier one. Type-1 lines
            // are collected in order, and other types are ignored.
            if (l.type == 0) {
                s.horiz = line;
                s.horizLen = static_cast<uint32_t>(l.length);
            } else if (l.type == 1) {
                // vertNum is the index of the next free entry, so it is checked before the write.
                // One line too many fails the call instead of being cut off.
                if (s.vertNum >= SF_STAFF_LINES) {
                    ANLS_ERR("staff %u: more than %d type-1 lines\n", i, SF_STAFF_LINES);
                    return -1;
                }
                s.vert[s.vertNum] = line;
                s.vertLen[s.vertNum++] = static_cast<uint32_t>(l.length);
            }
        }
        const auto* raw = reinterpret_cast<const uint8_t*>(&c);
        // Scale and image size exist once in the body, not per staff, so with several areas the
        // values of the last one go out.
        b.objScale = raw[48];
        b.imageWidth = anls::readAt<uint32_t>(raw, 68);
        b.imageHeight = anls::readAt<uint32_t>(raw, 72);
        ANLS_INFO("objScale:%d  defaultImgWidth:%d defaultImgHeight:%d.\n", b.objScale,
                  static_cast<int>(b.imageWidth), static_cast<int>(b.imageHeight));
    }
    int rc = anls::cmdExecute(p->node, IVF_TAG('S', 'C', 'A', 'L'), &msg, sizeof msg.body);
    // Failure can show in two places: the call itself can return an error, or the command can
    // leave one in the result field of its header.
    if (rc != 0 || msg.hdr.result != 0) {
        ANLS_ERR("IVF_nodeExecute(SCAL) failed!\n");
        return -1;
    }
    return 0;
}

// Writes a rule's size filter in one of two forms. Kind 0 uses four values cut to 16 bits, while
// kind 1 takes only the first and third as 32-bit values. A null pointer means no filter and sets
// mode 0; the none text is merely the log line for that case.
void sizeFilter(SmokeFireRuleBody& b, const uint8_t* f, const char* none) {
    if (f == nullptr) {
        ANLS_INFO("%s", none);
        b.mode = 0;
        return;
    }
    b.mode = 1;
    uint32_t kind = anls::readAt<uint32_t>(f, 0);
    int32_t v[4];
    std::memcpy(v, f + 4, sizeof v);
    if (kind == 0) {
        b.filterKind = 1;
        for (int i = 0; i < 4; ++i) b.filter0[i] = static_cast<uint16_t>(v[i]);
    } else if (kind == 1) {
        b.filterKind = 2;
        b.filter1a = static_cast<uint32_t>(v[0]);
        b.filter1c = static_cast<uint32_t>(v[2]);
    }
}

// Sends an ISET whose body is left as Cmd starts it. ANLS_smokeFireSetRules uses it for an empty
// rule list and after a set that was cut short.
int postEmptySet(SfPriv* p) {
    Cmd<SmokeFireRuleBody> empty;
    int rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), &empty, sizeof empty.body);
    if (rc != 0) ANLS_ERR("IVF_nodeExecute(ISET) failed!\n");
    return rc;
}

// Each 512-byte rule record goes out as its own ISET with its index and the total count. Only a
// missing pointer returns -1; a failed post shows in the log and in the empty set that follows it.
int ANLS_smokeFireSetRules(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    ANLS_INFO("%s count:%d\n", "ANLS_smokeFireSetRules", static_cast<int>(count));
    SfPriv* p = thiz == nullptr ? nullptr : static_cast<SfPriv*>(thiz->priv);
    if (p == nullptr || (rules == nullptr && count != 0)) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    uint32_t sent = 0;
    // An empty list starts out as failed, which skips the loop and leads straight to the empty set
    // at the end.
    bool failed = count == 0;
    for (uint32_t i = 0; i < count && !failed; ++i) {
        const uint8_t* r = static_cast<const uint8_t*>(rules) + 512ull * i;
        Cmd<SmokeFireRuleBody> msg;
        SmokeFireRuleBody& b = msg.body;
        b.index = static_cast<uint8_t>(i);
        b.count = static_cast<uint8_t>(count);
        b.ruleId = r[0];
        b.enable = r[1];
        b.five = 5;
        b.one = 1;
        b.ruleType = r[2];
        b.zoomMs = r[19] * 1000u;
        // The record starts and the function's fixed words go out with every rule, one of a type
        // this service does not know included.
        b.regionStart = 160;
        b.byteSize = 296;
        b.funcEnable = 1;
        b.repeatAlarmSecond = 5;
        uint32_t points = anls::readAt<uint32_t>(r, 32);
        const auto* pts = anls::readAt<const int32_t*>(r, 40);
        if (r[2] == 10 || r[2] == 11) {
            if (points > 30) {
                ANLS_ERR("rule %u: %u region points, at most 30\n", b.ruleId, points);
                // The outcome depends on the rules before this one. If none went out, the loop
                // ends and the empty set is sent. If some did, they are left in place and the call
                // returns at once: with three rules and 31 points in the second, only the first is
                // sent.
                failed = sent == 0;
                if (!failed) return 0;
                break;
            }
            b.pointCount = pts == nullptr ? 0 : points;
            for (uint32_t k = 0; k < b.pointCount; ++k)
                b.pts[k][0] = n16(pts[2 * k]), b.pts[k][1] = n16(pts[2 * k + 1]);
            b.trackEnable = r[13];
            if (r[2] == 10) {
                b.funcType = 0x10008;
                b.sensibility = anls::readAt<uint32_t>(r, 56);
                b.minAlarmSecond = anls::readAt<uint32_t>(r, 48);
                // Seconds become milliseconds for the repeat filter, so 10 is kept as 10000. The
                // workflow is not told this interval; its repeat field carries the fixed 5 set
                // above.
                p->fireInterval = anls::readAt<uint32_t>(r, 52) * 1000u;
                sizeFilter(b, anls::readAt<const uint8_t*>(r, 64), "smoke_size_filter_mode\n");
                b.fireLocate = r[18];
                p->fireLocate = r[18] != 0;
                ANLS_INFO(
                    "ANLS_smokeFireSetRules|%d - fireDetect byte_size:%u type:%#x id:%u enable:%u "
                    "mode:%u "
                    "sensibility:%u min_alarm_second:%u repeat_alarm_second:%u\n",
                    static_cast<int>(i), b.byteSize, b.funcType, b.id, b.funcEnable, b.mode,
                    b.sensibility, b.minAlarmSecond, b.repeatAlarmSecond);
            } else {
                // Smoke rules lay out their settings differently: the sensitivity is a byte at 68,
                // the times are 16-bit words at 64 and 66, and the filter pointer sits at 48,
                // where a fire rule has its minimum alarm time. Using one kind's offsets for the
                // other would turn plain numbers into a pointer.
                b.funcType = 0x10009;
                b.sensibility = r[68];
                b.minAlarmSecond = anls::readAt<uint16_t>(r, 64);
                p->smokeInterval = anls::readAt<uint16_t>(r, 66) * 1000u;
                sizeFilter(b, anls::readAt<const uint8_t*>(r, 48), "smoke_size_filter disable!!\n");
                b.smokeLocate = r[18];
                p->smokeLocate = r[18] != 0;
                ANLS_INFO(
                    "ANLS_smokeFireSetRules|%d - smokeDetect byte_size:%u type:%#x id:%u enable:%u "
                    "mode:%u "
                    "sensibility:%u min_alarm_second:%u repeat_alarm_second:%u reportInterval:%u\n",
                    static_cast<int>(i), b.byteSize, b.funcType, b.id, b.funcEnable, b.mode,
                    b.sensibility, b.minAlarmSecond, b.repeatAlarmSecond, p->smokeInterval / 1000);
            }
        } else {
            ANLS_WARN("do not support this ruleType:%d\n", r[2]);
        }
        ANLS_INFO(
            "ANLS_smokeFireSetRules (%d) ruleId:%u enable:%u ruleType:%u zoomDetTime:%u "
            "trackEnable:%u "
            "locatEnable:%u\n",
            static_cast<int>(i), b.ruleId, b.enable, b.ruleType, r[19], b.trackEnable, r[18]);
        if (anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), &msg, sizeof msg.body) != 0) {
            ANLS_ERR("IVF_nodeExecute(ISET) failed!\n");
            // Rules after a failed post are not tried, and the empty set follows those already
            // delivered.
            failed = true;
            break;
        }
        ++sent;
        // The wait falls between rules and not after the last, so three rules block the caller for
        // about 200 ms.
        if (i + 1 < count) OSA_msleep(100);
    }
    if (failed) postEmptySet(p);
    return 0;
}

void ANLS_smokeFireHelp() {
    static const char* const kLines[] = {
        "help info:",
        "---------------------------------------------------",
        "echo videoAnalyse_xxx console start",
        "echo videoAnalyse_xxx console stop",
        "echo videoAnalyse_xxx console print [off|packet]:",
        "    off   : close all debug print info.",
        "    packet: ANLS_smokeFireResult packet info.",
        "---------------------------------------------------",
    };
    anls::printHelp(kLines, sizeof kLines / sizeof kLines[0], 51);
}

// Parsing is left to anls::sceneConsole; this function supplies the help and the handler for the
// print words. The handler has no captures and reaches the private block through its user
// argument.
int ANLS_smokeFireConsole(VideoAnalyser* thiz, int argc, char** argv) {
    SfPriv* p = thiz == nullptr ? nullptr : static_cast<SfPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is null!\n");
        return -1;
    }
    static const anls::SceneConsole kConsole{"ANLS_smokeFireConsole", ANLS_smokeFireHelp, true,
                                             false};
    auto print = [](void* user, const char* what) {
        auto* q = static_cast<SfPriv*>(user);
        const std::string w = what;
        if (w != "off" && w != "packet") return false;
        // "off" keeps bit 0 and clears the rest, so 0x21 becomes 1 and packet logging stops.
        if (w == "off")
            q->printFlags &= 1;
        else
            q->printFlags |= kPrintPacket;
        return true;
    };
    return anls::sceneConsole(thiz, p->node, argc, argv, kConsole, print, p);
}

// Wipes the records only. The packet's counts and the id lists keep their values, so a caller that
// wants an empty packet must zero the counts itself.
void clearRecords(SfPriv* p) {
    std::memset(p->events, 0, sizeof(VideoAnalyseEvent) * p->elemPerChn);
    std::memset(p->objects, 0, sizeof(VideoAnalyseObject) * p->elemPerChn);
}

// The repeat filter: the first smoke or fire record decides; a repeat inside its kind's
// interval empties the packet.
void ANLS_smokeFireRepeatTime(SfPriv* p, const SmokeFireResultHeader& h, uint64_t now) {
    VideoAnalysePacket& pk = p->packet;
    for (uint32_t a = 0; a < pk.eventNum; ++a) {
        uint8_t t = p->events[a].ruleType;
        if (t != 10 && t != 11) continue;
        uint64_t& last = t == 11 ? p->lastSmokeTime : p->lastFireTime;
        uint32_t interval = t == 11 ? p->smokeInterval : p->fireInterval;
        // The absolute difference makes a clock that jumped back count as a gap of that size; a
        // plain unsigned subtraction would wrap.
        uint64_t delta = now > last ? now - last : last - now;
        // Strictly greater: with an interval of 5000 ms a gap of 5000 is still a repeat and 5001
        // passes. The time moves only on a pass, so a continuous alarm comes through again after
        // each interval instead of being suppressed for good.
        if (delta > interval) {
            last = now;
            return;
        }
        if ((p->printFlags & kPrintPacket) != 0)
            ANLS_INFO(
                t == 11
                    ? "ANLS_smokeFireRepeatTime not valid smoke delta(%u,%u) %u !> %u\n"
                    : "ANLS_smokeFireRepeatTime repeatTime not valid fire delta(%u,%u) %u !> %u\n",
                static_cast<unsigned>(now), static_cast<unsigned>(last),
                static_cast<unsigned>(delta), interval);
        ANLS_INFO("ruleType:%d filter index(%d) [fire-10 smoke-11]\n", t,
                  static_cast<int>(h.indexInGroup));
        clearRecords(p);
        // resultData stays set, so the getter still delivers this packet with its raw data, just
        // without events and objects.
        pk.eventNum = 0;
        pk.objectNum = 0;
        return;
    }
}

// Expects the lock to be held and len to cover at least the header, both arranged by
// ANLS_smokeFireResult; a shorter len would wrap the room computed below. The packet is rebuilt
// from zero, so one that was not fetched in time is replaced.
void takeBlock(SfPriv* p, const uint8_t* blk, uint32_t len) {
    SmokeFireResultHeader h;
    std::memcpy(&h, blk, sizeof h);
    VideoAnalysePacket& pk = p->packet;
    std::memset(&pk, 0, sizeof pk);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    pk.utc = tv.tv_sec;
    pk.videoSource = static_cast<uint8_t>(p->videoSource);
    pk.snapFlag = 0;
    pk.utcMs = static_cast<uint16_t>(tv.tv_usec / 1000);
    uint64_t now = anls::nowMs();
    // Carries the time as a non-null marker and must not be dereferenced. The getter takes it as
    // the sign of a fresh packet.
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(now));
    pk.frameSeq = h.frameSeq;
    pk.events = p->events;
    pk.objects = p->objects;
    pk.svcWord1 = -1;
    pk.dataA = p->rawData;
    clearRecords(p);
    // Counts and lengths from the workflow are cut to the block and to the arrays.
    uint32_t room = (len - sizeof h) / sizeof(SmokeFireAlarmRecord);
    uint32_t alarms = h.alarmNum;
    // With 30 records declared, 30 present and an elemPerChn of 24, 24 are kept.
    if (alarms > room || alarms > p->elemPerChn) {
        uint32_t keep = room < p->elemPerChn ? room : p->elemPerChn;
        ANLS_WARN("%u alarm records, %u kept\n", alarms, keep);
        alarms = keep;
    }
    // The object block follows the declared records, kept or not, so the offset uses h.alarmNum:
    // in a block of 30 records with 24 kept it starts behind the thirtieth.
    uint32_t objAt = static_cast<uint32_t>(sizeof h) +
                     h.alarmNum * static_cast<uint32_t>(sizeof(SmokeFireAlarmRecord));
    uint32_t objLen = 0;
    // When more records are declared than the block can hold, the offset would lie past the end,
    // so no raw data is taken. The test also keeps the subtraction for avail from wrapping.
    if (h.alarmNum <= room) {
        objLen = h.objectBlockLen;
        uint32_t avail = len - objAt;
        if (objLen > avail || objLen > SF_RAW_BYTES) {
            uint32_t keep = avail < SF_RAW_BYTES ? avail : SF_RAW_BYTES;
            ANLS_WARN("object block of %u bytes, %u kept\n", objLen, keep);
            objLen = keep;
        }
        std::memcpy(p->rawData, blk + objAt, objLen);
    }
    pk.dataALen = objLen;
    SmokeFireAlarmRecord first{};
    for (uint32_t a = 0; a < alarms; ++a) {
        SmokeFireAlarmRecord al;
        std::memcpy(&al, blk + sizeof h + sizeof(SmokeFireAlarmRecord) * a, sizeof al);
        if (a == 0) first = al;
        VideoAnalyseEvent& e = p->events[pk.eventNum];
        e.ruleId = static_cast<uint8_t>(al.ruleId);
        // Results name the function as 8 or 9, while the packet uses rule types, 10 for fire and
        // 11 for smoke. Any other function gives type 0, on which neither the locating check nor
        // the repeat filter acts.
        e.ruleType = al.funcType == 9 ? 11 : (al.funcType == 8 ? 10 : 0);
        e.indexInGroup = static_cast<int8_t>(h.indexInGroup);
        uint32_t n = al.objectNum < SF_EVENT_OBJECTS ? al.objectNum : SF_EVENT_OBJECTS;
        // Each event has a fixed slice of SF_EVENT_OBJECTS ids, so event 2 starts at twice that
        // number. n is cut to the same size, which keeps the slices from overlapping.
        uint32_t* ids = p->objIdLists + SF_EVENT_OBJECTS * pk.eventNum;
        e.objIds = ids;
        uint32_t taken = 0;
        // The object array is shared by the events of a packet, so later events may get fewer
        // objects, or none, once it fills up.
        for (uint32_t k = 0; k < n && pk.objectNum < p->elemPerChn; ++k) {
            const SmokeFireObject& so = al.objects[k];
            VideoAnalyseObject& o = p->objects[pk.objectNum];
            o.id = so.id;
            // The type word is split by byte: 0x030201 gives kind 1, kindHi1 2 and kindHi2 3. The
            // top byte is dropped.
            o.kind = static_cast<uint8_t>(so.type & 0xff);
            o.kindHi1 = static_cast<uint8_t>((so.type >> 8) & 0xff);
            o.kindHi2 = static_cast<uint16_t>((so.type >> 16) & 0xff);
            // Centre and size become corners, with the half size rounded down: centre 100 and
            // width 31 give 85 and 115.
            o.x1 = so.cx - (so.w >> 1);
            o.y1 = so.cy - (so.h >> 1);
            o.x2 = so.cx + (so.w >> 1);
            o.y2 = so.cy + (so.h >> 1);
            o.cx = so.cx;
            o.cy = so.cy;
            o.frameId = h.frameSeq;
            ids[taken++] = so.id;
            pk.objectNum++;
        }
        e.objectId = taken != 0 ? ids[0] : 0;
        e.objNumOfEvent = static_cast<uint16_t>(taken);
        if ((p->printFlags & kPrintPacket) != 0) {
            ANLS_INFO("seq:[%d] packet eventNumber[%d] - ruleID[%d] numOfObj[%d] ruleType[%d]\n",
                      static_cast<int>(h.frameSeq), static_cast<int>(pk.eventNum), e.ruleId,
                      static_cast<int>(taken), e.ruleType);
            ANLS_INFO(
                "[%d]packet eventNumber[%d] - ctrlmask[%d] ruleID[%d] ruleType[%d] numOfObj[%d]\n",
                static_cast<int>(h.frameSeq), static_cast<int>(pk.eventNum),
                static_cast<int>(e.snapMark), e.ruleId, e.ruleType, static_cast<int>(taken));
        }
        pk.eventNum++;
    }
    ANLS_INFO("ANLS_smokeFireResult indexInGroup:%d\n", static_cast<int>(h.indexInGroup));
    // Without alarms there is nothing to filter, and the packet goes out with whatever raw data it
    // has.
    if (alarms == 0) return;
    // An alarm still in PTZ confirmation stands for a detection only.
    uint8_t firstType = first.funcType == 9 ? 11 : (first.funcType == 8 ? 10 : 0);
    bool locate =
        (firstType == 11 && p->smokeLocate != 0) || (firstType == 10 && p->fireLocate != 0);
    // Comes before the repeat filter so that an unconfirmed alarm does not use up the report
    // interval. Only the type and group index of the first event survive. The counts are left
    // alone, so the getter still raises the NRT flag.
    if (locate && h.indexInGroup != 3) {
        clearRecords(p);
        p->events[0].ruleType = firstType;
        p->events[0].indexInGroup = static_cast<int8_t>(h.indexInGroup);
        ANLS_INFO("ruleType:%d noAlert index(%d) [fire-10 smoke-11]\n", firstType,
                  static_cast<int>(h.indexInGroup));
        return;
    }
    ANLS_smokeFireRepeatTime(p, h, now);
}

// Installed as head.onResult. The body starts with its total size and an offset, and the offset
// counts from byte 8.
int ANLS_smokeFireResult(VideoAnalyser* thiz, void* body) {
    SfPriv* p = privOf(thiz);
    if (p == nullptr || body == nullptr) return -1;
    uint32_t total = anls::readAt<uint32_t>(body, 0), offset = anls::readAt<uint32_t>(body, 4);
    // The tests run left to right so that no unsigned subtraction wraps: total is known to be at
    // least 8 before 8 is taken off, and offset to fit before it is subtracted. With total 108 and
    // offset 20, 80 bytes remain for the header and records.
    if (total < 8 || offset > total - 8 || total - 8 - offset < sizeof(SmokeFireResultHeader)) {
        ANLS_ERR("smoke and fire result of %u bytes refused\n", total);
        return -1;
    }
    OSA_mutexLock(p->lock);
    takeBlock(p, static_cast<const uint8_t*>(body) + 8 + offset, total - 8 - offset);
    OSA_mutexUnlock(p->lock);
    return 0;
}

// Hands out each packet once; another call before the next result returns -1. The copy is shallow:
// events, objects, ids and raw data stay in the service's arrays, which the next result
// overwrites.
int ANLS_smokeFireGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* out) {
    SfPriv* p = privOf(thiz);
    if (p == nullptr || out == nullptr) return -1;
    OSA_mutexLock(p->lock);
    int rc = -1;
    if (p->packet.resultData != nullptr) {
        *out = p->packet;
        p->head.packetFlags |= ANLS_PACKET_RT;
        // RT is raised for each packet handed out, NRT only when it has events or a non-zero word.
        if (p->packet.eventNum != 0 || p->packet.word != 0) p->head.packetFlags |= ANLS_PACKET_NRT;
        p->packet.resultData = nullptr;
        rc = 0;
    }
    OSA_mutexUnlock(p->lock);
    return rc;
}

}  // namespace

// Reads the capacity from the platform configuration, then builds the private block, its arrays,
// the lock and the table. The caller's pointer is set only after all of this succeeded.
extern "C" int ANLS_smokeFireCreate(void* node, void** object, void*) {
    if (node == nullptr || object == nullptr) return -1;
    ANLS_PD_INFO info{};
    ANLS_PD_ALG_CFG alg{};
    alg.algType = 79;
    alg.chnId = 0;
    if (ANLS_pdCfgGetInfo(&info, &alg) != 0) {
        ANLS_ERR("ANLS_pdCfgGetInfo failed!\n");
        return -1;
    }
    auto* p = new (std::nothrow) SfPriv();
    if (p == nullptr) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    // A configured 0 selects 24. The value has to be settled before the allocations below, which
    // are sized by it.
    p->elemPerChn = alg.u.smoke.elemPerChn == 0 ? 24 : alg.u.smoke.elemPerChn;
    ANLS_INFO("pd control algCfgInfo.config.smoke.elemPerChn = %u\n", p->elemPerChn);
    p->events = static_cast<VideoAnalyseEvent*>(
        OSA_memUCallocAlign(sizeof(VideoAnalyseEvent) * p->elemPerChn, 0));
    p->objects = static_cast<VideoAnalyseObject*>(
        OSA_memUCallocAlign(sizeof(VideoAnalyseObject) * p->elemPerChn, 0));
    p->objIdLists =
        static_cast<uint32_t*>(OSA_memUCallocAlign(4ull * SF_EVENT_OBJECTS * p->elemPerChn, 0));
    VideoAnalyser* t = nullptr;
    // The order matters: the arrays are tested, then the lock is created, then the table. As the
    // table comes last, a failure at any step leaves t null, and freePriv covers what there is to
    // undo.
    if (p->events == nullptr || p->objects == nullptr || p->objIdLists == nullptr ||
        OSA_mutexCreate(0, &p->lock) != 0 ||
        (t = anls::newServiceTable("ASSERT\r\n", "ASSERT\r\n")) == nullptr) {
        ANLS_ASSERT_LOG();
        freePriv(p);
        return -1;
    }
    OSA_memUFree(t->videoanalyserEx);  // the service has no extension table
    // Cleared so that later users of the table, freeServiceTable at release included, do not find
    // a pointer to freed memory.
    t->videoanalyserEx = nullptr;
    p->node = static_cast<IVF_NODE*>(node);
    p->head.onResult = ANLS_smokeFireResult;
    p->table = t;
    t->priv = p;
    t->release = ANLS_smokeFireRelease;
    t->setScene = ANLS_smokeFireSetScene;
    t->setCalibrateArea = ANLS_smokeFireSetStaffs;
    t->getPacket = ANLS_smokeFireGetPacket;
    t->console = ANLS_smokeFireConsole;
    t->setRuleConfig = ANLS_smokeFireSetRules;
    t->setPtzLockCtrl = ANLS_smokeFirePtzLocCtrl;
    ANLS_INFO("smokeFire service create OK!!!\n");
    *object = t;
    return 0;
}
