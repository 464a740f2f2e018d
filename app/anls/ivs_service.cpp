// The IVS service object: creator, private record, the commands of its methods, console and
// release. The rule conversion is IvsRules.cpp, the result intake IvsResult.cpp.
#include "app/anls/ivs_service.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/anls/AnlsLog.h"
#include "app/dsp/anls_cfg.h"

namespace {

using anls::Cmd;

// Application records read here, by their byte positions.
// Scene record: disturbance and jitter are the two option bytes; scene type 0 points to its
// three-byte tracking record.
constexpr uint32_t kSceneOpt1 = 2, kSceneOpt2 = 3, kSceneTrack = 40;
// Module record (200 bytes).
constexpr uint32_t kModSens = 1, kModOptA = 2, kModOptB = 3, kModOptC = 88, kModOptD = 89;
// Each count is a 32-bit value and each list a pointer eight bytes further on, so these offsets
// assume 64-bit pointers.
constexpr uint32_t kModDetectNum = 8, kModDetectPts = 16, kModMaskNum = 24, kModMasks = 32;
// The size values are read from the module record itself. The pointer at kModSizeRecord is only
// tested for null, to decide whether the filter applies.
constexpr uint32_t kModSizeType = 56, kModSizeValues = 60, kModSizeRecord = 104;
constexpr uint32_t kModExtraFlag = 147, kModExtra = 160, kModClass = 178, kModSize = 200;
// Calibration area (88 bytes) and its staffs (32 bytes).
constexpr uint32_t kCaliNum = 8, kCaliPts = 16, kCaliStaffNum = 24, kCaliStaffs = 32,
                   kCaliSize = 88;
// A staff record starts with four 32-bit coordinates at bytes 0, 4, 8 and 12, followed by its
// length and its type byte.
constexpr uint32_t kStaffLen = 16, kStaffType = 20, kStaffSize = 32;
// Staff type codes of the scene's calibration record (0 ground, 3 any: not sent).
constexpr uint8_t kStaffHorizontal = 1, kStaffVertical = 2;

ivsVdsPriv* privOf(VideoAnalyser* thiz) {
    return anls::privLogged<ivsVdsPriv>(thiz, "Parameter is NULL!\n", "thiz->priv is null!\n");
}

// Keeps the low 16 bits without a range check, so coordinates must lie within -32768 to 32767. A
// value of 40000 would come out as -25536.
int16_t narrow(int32_t v) {
    return static_cast<int16_t>(v);
}

// Reports only whether the message could be sent. The result code in the message header is not
// looked at, so a command whose answer matters goes through execute instead.
template <typename Body>
int post(ivsVdsPriv* p, uint32_t t, Cmd<Body>& msg) {
    if (anls::cmdPost(p->node, t, &msg, sizeof msg.body) != 0) {
        ANLS_ERR("IVF_nodeExecute(%s) failed!\n", anls::TagText(t).text);
        return -1;
    }
    return 0;
}

// Execute: -1 for a failed send or a non-zero result code.
template <typename Body>
int execute(ivsVdsPriv* p, uint32_t t, Cmd<Body>& msg) {
    // The order matters: the result code is looked at only once the send has succeeded. Callers
    // read answers from the same msg after a return of 0.
    if (anls::cmdExecute(p->node, t, &msg, sizeof msg.body) != 0 || msg.hdr.result != 0) {
        ANLS_ERR("IVF_nodeExecute(%s) failed!\n", anls::TagText(t).text);
        return -1;
    }
    return 0;
}

bool copyRegion(IvsRegion30& r, uint32_t num, const void* pts) {
    return anls::copyRegion30(r, num, pts);
}

// Also cleans up after a creation that failed halfway, so it must cope with members that are still
// null. The record is read without privOf because a table without a private record still has to be
// freed.
int ANLS_ivsVdsRelease(VideoAnalyser* thiz) {
    if (thiz == nullptr) {
        ANLS_ERR("thiz is NULL!\n");
        return -1;
    }
    ANLS_INFO("%s\n", "ANLS_ivsVdsRelease");
    auto* p = static_cast<ivsVdsPriv*>(thiz->priv);
    if (p != nullptr) {
        // The arrays and the lock go before the record that holds their pointers, and the table
        // goes last because the record was reached through it.
        OSA_memUFree(p->events);
        OSA_memUFree(p->eventExtras);
        OSA_memUFree(p->objects);
        OSA_memUFree(p->objectExtras);
        OSA_memUFree(p->objIdLists);
        OSA_memUFree(p->trajectories);
        OSA_memUFree(p->rawData);
        OSA_memUFree(p->extraObjInfo);
        if (p->lock != nullptr) OSA_mutexDelete(p->lock);
        OSA_memUFree(p);
    }
    anls::freeServiceTable(thiz);
    return 0;
}

// Sends the scene part of the configuration. It fills param entries 1 and 5, and for scene type 0
// also 7 to 9, which are disjoint from those ANLS_ivsVdsSetModuleConfig sends in the same body
// type.
int ANLS_ivsVdsSetScene(VideoAnalyser* thiz, const void* scene) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (scene == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    Cmd<ivsVdsSceneCfg> msg;
    ivsVdsSceneCfg& b = msg.body;
    b.size = 2352;
    b.partMask = 0x1;
    b.sceneType = anls::readAt<uint8_t>(scene, 0);
    b.param[1] = anls::readAt<uint8_t>(scene, kSceneOpt1);
    b.param[5] = anls::readAt<uint8_t>(scene, kSceneOpt2);
    // Each bit marks the param entry of the same index as filled: 0x22 is bits 1 and 5. A new
    // entry needs its bit here as well.
    b.paramMask = 0x22;
    // The pointer is read for scene type 0 only. For other types the field is not touched and the
    // mask stays 0x22.
    const uint8_t* track =
        b.sceneType == 0 ? anls::readAt<const uint8_t*>(scene, kSceneTrack) : nullptr;
    if (track != nullptr) {
        b.param[7] = track[0];
        b.param[8] = track[1];
        b.param[9] = track[2];
        // The earlier bits 1 and 5 plus bits 7, 8 and 9 for the three tracking bytes: 0x22 | 0x380
        // = 0x3A2.
        b.paramMask = 0x3A2;
    }
    post(p, IVF_TAG('I', 'S', 'C', 'E'), msg);
    return 0;  // the workflow answers this one as unsupported; nothing to report
}

// Collects the calibration areas into one message, with set i taken from area i. Any invalid area
// returns before the send, so a call is either sent whole or not at all.
int ANLS_ivsVdsSetStaffs(VideoAnalyser* thiz, uint32_t count, const void* areas) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (count < 1 || count > IVS_STAFF_SETS || areas == nullptr) {
        ANLS_ERR("Invalid staff number(%d)!\n", static_cast<int>(count));
        return -1;
    }
    Cmd<ivsVdsStaffCfg> msg;
    ivsVdsStaffCfg& b = msg.body;
    b.staff.size = 1952;
    b.staff.kind = 11;
    b.staff.setNum = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Areas lie kCaliSize bytes apart, so area 2 starts at byte 176.
        const uint8_t* area = static_cast<const uint8_t*>(areas) + i * kCaliSize;
        IvsStaffSet& set = b.staff.sets[i];
        uint32_t num = anls::readAt<uint32_t>(area, kCaliNum);
        const void* pts = anls::readAt<const void*>(area, kCaliPts);
        // The stated number is checked before the pointer, so an oversized number is refused even
        // when the point list is null.
        if (num > IVS_REGION_POINTS) {
            ANLS_ERR("Invalid staff polygon point num(%u)\n", num);
            return -1;
        }
        // With no list the polygon is empty, which keeps the loop below from reading through a
        // null pointer.
        set.polyNum = pts == nullptr ? 0 : num;
        for (uint32_t k = 0; k < set.polyNum; ++k) {
            // A point is two 32-bit values, eight bytes in all, so point 3 has x at byte 24 and y
            // at byte 28.
            set.poly[k].x = narrow(anls::readAt<int32_t>(pts, k * 8));
            set.poly[k].y = narrow(anls::readAt<int32_t>(pts, k * 8 + 4));
        }
        uint32_t staffs = anls::readAt<uint32_t>(area, kCaliStaffNum);
        const uint8_t* st = anls::readAt<const uint8_t*>(area, kCaliStaffs);
        for (uint32_t k = 0; st != nullptr && k < staffs; ++k) {
            const uint8_t* s = st + k * kStaffSize;
            IvsLine16 line{narrow(anls::readAt<int32_t>(s, 0)), narrow(anls::readAt<int32_t>(s, 4)),
                           narrow(anls::readAt<int32_t>(s, 8)),
                           narrow(anls::readAt<int32_t>(s, 12))};
            uint32_t len = static_cast<uint32_t>(anls::readAt<int32_t>(s, kStaffLen));
            uint8_t type = anls::readAt<uint8_t>(s, kStaffType);
            // A staff whose type is neither horizontal nor vertical is passed over without an
            // error and takes no slot.
            if (type == kStaffHorizontal) {
                set.horiz = line;  // the last horizontal staff wins
                set.horizLen = len;
            } else if (type == kStaffVertical) {
                // Tested before the store, so vertNum never exceeds the array. The limit applies
                // to vertical staffs only, and counting relies on the message body starting out
                // zeroed.
                if (set.vertNum == IVS_VERT_STAFFS) {
                    ANLS_ERR("Invalid vertical staff number(%u)\n", set.vertNum + 1);
                    return -1;
                }
                set.vert[set.vertNum] = line;
                // The line and its length share one index, so vertNum may advance only after both
                // are stored.
                set.vertLen[set.vertNum++] = len;
            }
        }
        // A set is marked valid even if its area held no staffs or no polygon.
        set.valid = 1;
    }
    // The workflow's result code decides the return value here, so the caller learns when the
    // calibration was not accepted.
    return execute(p, IVF_TAG('S', 'C', 'A', 'L'), msg);
}

// Sends one command per module of class IVS_MODULE_CLASS and skips the others. Since each goes out
// inside the loop, a refused module returns -1 after the earlier ones have already been sent. A
// count of 0, or a list without a matching class, returns 0 with nothing sent.
int ANLS_ivsVdsSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (configs == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* m = static_cast<const uint8_t*>(configs) + i * kModSize;
        uint8_t cls = anls::readAt<uint8_t>(m, kModClass);
        if (cls != IVS_MODULE_CLASS) {
            ANLS_INFO("count = %d classType[%d]=%d not ivs, continue!\n", static_cast<int>(count),
                      static_cast<int>(i), cls);
            continue;
        }
        // Declared inside the loop so that masks, size filter and extra fields of one module
        // cannot carry over into the next.
        Cmd<ivsVdsSceneCfg> msg;
        ivsVdsSceneCfg& b = msg.body;
        b.size = 2352;
        // The module's sensitivity is sent in tenfold steps, so 5 becomes 50.
        b.param[0] = anls::readAt<uint8_t>(m, kModSens) * 10u;
        b.param[2] = anls::readAt<uint8_t>(m, kModOptA);
        b.param[3] = anls::readAt<uint8_t>(m, kModOptB);
        b.param[4] = anls::readAt<uint8_t>(m, kModOptC);
        b.param[6] = anls::readAt<uint8_t>(m, kModOptD);
        // Bits 0, 2, 3, 4 and 6, matching the param entries filled above. Bits 1 and 5 stay clear
        // because the scene command owns those entries.
        b.paramMask = 0x5D;
        uint32_t n = anls::readAt<uint32_t>(m, kModDetectNum);
        if (!copyRegion(b.detect, n, anls::readAt<const void*>(m, kModDetectPts))) {
            ANLS_ERR("Invalid detect region point num(%u)\n", n);
            return -1;
        }
        uint32_t masks = anls::readAt<uint32_t>(m, kModMaskNum);
        const uint8_t* mr = anls::readAt<const uint8_t*>(m, kModMasks);
        // Checked before the list pointer is considered, and before maskNum is used as the bound
        // for b.masks.
        if (masks > IVS_MASK_REGIONS) {
            ANLS_ERR("Invalid mask region number(%d)!\n", static_cast<int>(masks));
            return -1;
        }
        b.maskNum = mr == nullptr ? 0 : masks;
        for (uint32_t r = 0; r < b.maskNum; ++r) {
            // A mask entry takes 16 bytes: the point count at byte 0 and the pointer to the points
            // at byte 8. Entry 1 therefore has them at 16 and 24.
            uint32_t pn = anls::readAt<uint32_t>(mr, r * 16);
            if (!copyRegion(b.masks[r], pn, anls::readAt<const void*>(mr, r * 16 + 8))) {
                ANLS_ERR("Invalid mask region point num(%u)\n", pn);
                return -1;
            }
            for (uint32_t k = 0; k < b.masks[r].num; ++k)
                ANLS_DBG("[%d]maskRegionsPnts[%d](%d, %d)\n", static_cast<int>(r),
                         static_cast<int>(k), b.masks[r].pts[k].x, b.masks[r].pts[k].y);
        }
        // Names the parts of the body that this command carries, apart from bit 0, which the scene
        // command sets. An accepted size filter adds bit 3 below and makes it 0xE.
        b.partMask = 0x6;
        // A module with a size-filter record carries a filter of its type.
        if (anls::readAt<const void*>(m, kModSizeRecord) != nullptr) {
            uint32_t type = anls::readAt<uint32_t>(m, kModSizeType);
            int32_t v[4];
            for (int k = 0; k < 4; ++k) v[k] = anls::readAt<int32_t>(m, kModSizeValues + 4 * k);
            // Type 0 sends all four values as a 16-bit box. Type 1 sends a range made of the first
            // and third values, and the other two are dropped.
            if (type == 0) {
                b.sizeKind = 1;
                for (int k = 0; k < 4; ++k) b.sizeBox[k] = narrow(v[k]);
            } else if (type == 1) {
                b.sizeKind = 2;
                b.sizeRangeA = static_cast<uint32_t>(v[0]);
                b.sizeRangeB = static_cast<uint32_t>(v[2]);
            } else {
                // An unknown type does not refuse the module: sizeKind stays 0, so the block below
                // leaves the filter off and the rest is still sent.
                ANLS_ERR("Sizefilter Type Set Error: %d!\n", static_cast<int>(type));
            }
            if (b.sizeKind != 0) {
                b.sizeFilterOn = 1;
                b.partMask = 0xE;
            }
        }
        uint8_t extraFlag = anls::readAt<uint8_t>(m, kModExtraFlag);
        const uint8_t* ex = anls::readAt<const uint8_t*>(m, kModExtra);
        // Both the flag and the pointer are required. Otherwise the extra fields, including
        // extraFlag, are left unset.
        if (extraFlag != 0 && ex != nullptr) {
            b.extraX = narrow(anls::readAt<int32_t>(ex, 0));
            b.extraY = narrow(anls::readAt<int32_t>(ex, 4));
            b.extraC = static_cast<uint32_t>(anls::readAt<int32_t>(ex, 8));
            b.extraD = static_cast<uint32_t>(anls::readAt<int32_t>(ex, 12));
            b.extraFlag = extraFlag;
            b.extraE = static_cast<uint16_t>(anls::readAt<int32_t>(ex, 16));
        }
        post(p, IVF_TAG('I', 'S', 'C', 'N'), msg);  // a failure is logged; the next module goes on
    }
    return 0;
}

// Reads the privacy settings from the first record only, since count is merely checked for zero.
// The other fields of the body are not filled, as the command has a tag of its own.
int ANLS_ivsVdsSetModuleConfigEx(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (count == 0 || configs == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    Cmd<ivsVdsSceneCfg> msg;
    msg.body.privacyEnable = anls::readAt<uint8_t>(configs, 4);
    msg.body.privacyTypeMask = anls::readAt<uint32_t>(configs, 8);
    ANLS_INFO("%s privacyMask enable %d typeMask %#x\n", "ANLS_ivsVdsSetModuleConfigEx",
              msg.body.privacyEnable, msg.body.privacyTypeMask);
    return post(p, IVF_TAG('I', 'C', 'E', 'X'), msg);
}

// Hands out each result once. A non-null resultData marks a packet as waiting, so a second call
// before the next result returns -1.
int ANLS_ivsVdsGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (packet == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    int rc = -1;
    if (p->packet.resultData != nullptr) {
        *packet = p->packet;
        // Cleared only after the copy, so the caller's packet keeps the pointer while the
        // service's own copy counts as taken. The structure is copied, not the data its pointers
        // refer to.
        p->packet.resultData = nullptr;
        // A packet with events gets both flags, one without gets only ANLS_PACKET_RT. The flags
        // are added to those already set, as nothing is cleared here.
        p->head.packetFlags |=
            p->packet.eventNum != 0 ? (ANLS_PACKET_RT | ANLS_PACKET_NRT) : ANLS_PACKET_RT;
        rc = 0;
    }
    OSA_mutexUnlock(p->lock);
    return rc;
}

// Shared body of the commands that carry a single 32-bit word. onFail is the return value for a
// failed send only. A missing object gives -1 regardless.
template <typename T>
int postWord(VideoAnalyser* thiz, uint32_t t, T value, int onFail) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    Cmd<uint32_t> msg;
    msg.body = static_cast<uint32_t>(value);
    return post(p, t, msg) == 0 ? 0 : onFail;
}

int ANLS_ivsVdsSetMode(VideoAnalyser* thiz, uint32_t mode) {
    return postWord(thiz, IVF_TAG('S', 'T', 'M', 'D'), mode, -1);
}
int ANLS_ivsVdsSetWorkState(VideoAnalyser* thiz, uint32_t s) {
    return postWord(thiz, IVF_TAG('S', 'W', 'S', 'T'), s, -1);
}
int ANLS_ivsVdsSetClass(VideoAnalyser* thiz, const void* rec) {
    if (rec == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    // The last argument makes a failed send return 0, so it shows up in the log alone.
    return postWord(thiz, IVF_TAG('I', 'C', 'L', 'S'), anls::readAt<uint32_t>(rec, 0), 0);
}

int ANLS_ivsVdsGetState(VideoAnalyser* thiz, uint32_t* state) {
    ivsVdsPriv* p = privOf(thiz);
    return p == nullptr ? -1 : anls::stateByStat(p->node, state);
}

int ANLS_ivsVdsSetVideoSource(VideoAnalyser* thiz, uint32_t value) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    // Only remembered in the private record. No command goes to the workflow.
    p->videoSource = value;
    return 0;
}

// Sends the first object only, as count is just checked for zero. The fields are copied one by one
// into the message, so a field added to IvsUserObject must be added here too.
int ANLS_ivsVdsSetUserObj(VideoAnalyser* thiz, const void* obj, uint32_t count) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (obj == nullptr || count == 0) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    Cmd<IvsUserObject> msg;
    const auto* in = static_cast<const IvsUserObject*>(obj);
    msg.body.ruleId = in->ruleId;
    msg.body.indexInGroup = in->indexInGroup;
    std::memcpy(msg.body.uuid, in->uuid, 22);
    msg.body.minZoom = in->minZoom;
    ANLS_INFO("set user obj: ruleId:%d indexInGroup:%d minZoom:%d uuid:%s\n",
              static_cast<int>(msg.body.ruleId), static_cast<int>(msg.body.indexInGroup),
              static_cast<int>(msg.body.minZoom), msg.body.uuid);
    return post(p, IVF_TAG('S', 'N', 'P', 'O'), msg);
}

// Splits a packed point with x in the low 32 bits and y in the high 32 bits. For example
// 0x0000006400000032 gives x = 50 and y = 100.
void unpack(uint64_t point, int16_t& x, int16_t& y) {
    x = narrow(static_cast<int32_t>(static_cast<uint32_t>(point)));
    y = narrow(static_cast<int32_t>(static_cast<uint32_t>(point >> 32)));
}

// Has the workflow measure the distance between two screen points using the calibration command's
// body. It needs execute because the answer comes back in the lengthCm field of the same message.
int ANLS_ivsVdsStaffsGetLength(VideoAnalyser* thiz, uint32_t type, uint64_t a, uint64_t b,
                               float* metres, uint32_t) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (metres == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    if (type > 1) {
        ANLS_ERR("Unsupport type:%d\n", static_cast<int>(type));
        return -1;
    }
    Cmd<ivsVdsStaffCfg> msg;
    msg.body.staff.size = 1952;
    msg.body.staff.kind = 11;
    // The interface's types 0 and 1 become test modes 1 and 2, because mode 0 is the end-point
    // request of ANLS_ivsVdsStaffsGetEndPoint.
    msg.body.testMode = type == 0 ? 1 : 2;
    unpack(a, msg.body.sx, msg.body.sy);
    unpack(b, msg.body.ex, msg.body.ey);
    if (execute(p, IVF_TAG('T', 'C', 'A', 'L'), msg) != 0) return -1;
    ANLS_INFO("The distance between point[%d,%d] and point[%d,%d] is %dcm\n", msg.body.sx,
              msg.body.sy, msg.body.ex, msg.body.ey, static_cast<int>(msg.body.lengthCm));
    *metres = static_cast<float>(msg.body.lengthCm / 100.0);
    return 0;
}

// The reverse of the length test: from a start point, a direction and a length it gets the end
// point. The fields ex and ey carry the direction out and the end point back.
int ANLS_ivsVdsStaffsGetEndPoint(VideoAnalyser* thiz, uint32_t type, uint64_t start, uint64_t dir,
                                 int32_t* end, float metres, uint32_t) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (end == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    if (type > 1) {
        ANLS_ERR("Unsupport type.\n");
        return -1;
    }
    Cmd<ivsVdsStaffCfg> msg;
    msg.body.staff.size = 1952;
    msg.body.staff.kind = 11;
    msg.body.testMode = 0;
    msg.body.testType = type == 1 ? 1 : 0;
    double cm = static_cast<double>(metres) * 100.0;
    // The range test keeps the conversion to an unsigned integer defined. 2.5 metres becomes 250,
    // and a fraction of a centimetre is dropped. Zero, negative, oversized and not-a-number
    // lengths all become 0.
    msg.body.lengthCm = cm > 0 && cm < 4294967295.0 ? static_cast<uint32_t>(cm) : 0;
    unpack(start, msg.body.sx, msg.body.sy);
    unpack(dir, msg.body.ex, msg.body.ey);
    if (execute(p, IVF_TAG('T', 'C', 'A', 'L'), msg) != 0) return -1;
    int16_t dx, dy;
    // The direction is unpacked again for the log because the answer has replaced it in ex and ey.
    unpack(dir, dx, dy);
    ANLS_INFO("From point[%d,%d] go along direction[%d,%d] %dcm reach point[%d,%d]\n", msg.body.sx,
              msg.body.sy, dx, dy, static_cast<int>(msg.body.lengthCm), msg.body.ex, msg.body.ey);
    end[0] = msg.body.ex;
    end[1] = msg.body.ey;
    return 0;
}

int ANLS_ivsVdsConsole(VideoAnalyser* thiz, int argc, char** argv) {
    ivsVdsPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    static const anls::SceneConsole kConsole{"ANLS_ivsVdsConsole", ANLS_ivsVdsHelp, true, true};
    // Captures nothing and gets the record through user. Returning false tells the caller that the
    // word is not a print option of this service.
    auto print = [](void* user, const char* what) {
        auto* q = static_cast<ivsVdsPriv*>(user);
        const std::string w = what;
        if (w != "off" && w != "packet") return false;
        if (w == "off")
            q->printFlags = 0;
        else
            q->printFlags |= IVS_PRINT_PACKET;
        // Reached by both words: "off" clears every print flag, while "packet" adds its bit and
        // leaves the others alone.
        return true;
    };
    return anls::sceneConsole(thiz, p->node, argc, argv, kConsole, print, p);
}

// Returns zeroed memory or null, and logs the name of the array that failed. Creation depends on
// the zeroing, since release tests and frees members that may never have been set.
template <typename T>
T* calloc0(size_t n, const char* what) {
    auto* v = static_cast<T*>(OSA_memUCallocAlign(sizeof(T) * n, 0));
    if (v == nullptr) ANLS_ERR("OSA_memCalloc %s Fail.\n", what);
    return v;
}

}  // namespace

extern "C" {

// Reads the array size from the product configuration, allocates everything, and only then fills
// the method table. The caller's pointer is written last, so it stays untouched on failure.
int ANLS_ivsVdsCreate(void* node, void** object, void* params) {
    if (node == nullptr || object == nullptr || params == nullptr) {
        ANLS_ERR("Param is wrong, pNode:%p, ppAnalyser:%p, pParams:%p\n", node,
                 static_cast<void*>(object), params);
        return -1;
    }
    ANLS_PD_INFO info{};
    ANLS_PD_ALG_CFG alg{};
    // The lookup is keyed by the algorithm type in the caller's parameters, and its answer is read
    // from the same structure.
    alg.algType = static_cast<uint32_t>(static_cast<ANLS_SVC_PARAM*>(params)->algType);
    if (ANLS_pdCfgGetInfo(&info, &alg) != 0) {
        ANLS_ERR("ANLS_pdCfgGetInfo failed!\n");
        return -1;
    }
    // A configured value of 0 means the default of 24. The arrays grow with it: 24 elements give
    // 240 object ids, 864 trajectory boxes and 25 extra object records.
    uint32_t elem = alg.u.ivs.elemPerChn == 0 ? IVS_ELEM_DEFAULT : alg.u.ivs.elemPerChn;
    ANLS_INFO("pd control elemPerChn = %u\n", elem);
    auto* p = calloc0<ivsVdsPriv>(1, "pPriv");
    if (p == nullptr) return -1;
    VideoAnalyser* t = anls::newServiceTable("OSA_memCalloc anlyz Fail.\n",
                                             "OSA_memCalloc anlyz->videoanalyserEx Fail.\n");
    // Without a table ANLS_ivsVdsRelease cannot be used, so the record is freed by hand. Once
    // t->priv is set below, later failures can go through the release method.
    if (t == nullptr) {
        OSA_memUFree(p);
        return -1;
    }
    t->priv = p;
    // The chain stops at the first failed allocation. The members after it keep the null of the
    // zeroed record, which is what the release method then finds.
    bool ok = (p->events = calloc0<VideoAnalyseEvent>(elem, "pEvent")) != nullptr &&
              (p->eventExtras = calloc0<VideoAnalyseEventExtra>(elem, "pEventEx")) != nullptr &&
              (p->objects = calloc0<VideoAnalyseObject>(elem, "pObj")) != nullptr &&
              (p->objectExtras = calloc0<VideoAnalyseAttr>(elem, "pExtraInfo")) != nullptr &&
              (p->objIdLists = calloc0<uint32_t>(static_cast<size_t>(elem) * IVS_EVENT_IDS,
                                                 "pObjIdList")) != nullptr &&
              (p->extraObjInfo = calloc0<VideoAnalyseTrack>(elem + 1, "pObjInfo")) != nullptr &&
              (p->trajectories = calloc0<VideoAnalyseBox>(
                   static_cast<size_t>(elem) * IVS_TRAJ_BOXES, "pTrajectory")) != nullptr &&
              (p->rawData = calloc0<uint8_t>(IVS_RAW_MAX, "pRawData")) != nullptr;
    if (ok && OSA_mutexCreate(0, &p->lock) != 0) {
        // Release deletes any lock that is not null, so the handle is reset after a failed
        // creation.
        p->lock = nullptr;
        ANLS_ERR("OSA_mutexCreate failed.\n");
        ok = false;
    }
    if (!ok) {
        ANLS_ivsVdsRelease(t);
        return -1;
    }
    // The callback and the methods are installed only now, when the arrays and the lock they work
    // on exist.
    p->head.onResult = ANLS_ivsVdsResult;
    p->node = static_cast<IVF_NODE*>(node);
    p->elemPerChn = elem;
    p->table = t;
    t->priv = p;
    t->release = ANLS_ivsVdsRelease;
    t->setScene = ANLS_ivsVdsSetScene;
    t->setCalibrateArea = ANLS_ivsVdsSetStaffs;
    t->setModuleConfig = ANLS_ivsVdsSetModuleConfig;
    t->getPacket = ANLS_ivsVdsGetPacket;
    t->console = ANLS_ivsVdsConsole;
    t->setMode = ANLS_ivsVdsSetMode;
    t->setRuleConfig = ANLS_ivsVdsSetRules;
    t->testCalibrateWithScreenPoints = ANLS_ivsVdsStaffsGetLength;
    t->testCalibrateWithMetricLength = ANLS_ivsVdsStaffsGetEndPoint;
    t->setVideoSource = ANLS_ivsVdsSetVideoSource;
    t->setAnalyseObject = ANLS_ivsVdsSetUserObj;
    t->setClass = ANLS_ivsVdsSetClass;
    t->setWorkState = ANLS_ivsVdsSetWorkState;
    t->getVideoAnalyseState = ANLS_ivsVdsGetState;
    t->videoanalyserEx->setModuleConfigEx = ANLS_ivsVdsSetModuleConfigEx;
    ANLS_INFO("ivsVds create OK!!!\n");
    *object = t;
    return 0;
}

}  // extern "C"

// The console help of the IVS service; the PTD service prints the same.
extern "C" void ANLS_ivsVdsHelp(void) {
    static const char* const kLines[] = {
        "help info:",
        "---------------------------------------------------",
        "echo videoAnalyse_xxx console start",
        "echo videoAnalyse_xxx console stop",
        "echo videoAnalyse_xxx console print [off|packet]:",
        "    off   : close all debug print info.",
        "    packet: ANLS_ivsVdsResult packet info.",
        "---------------------------------------------------",
    };
    // The number of lines is computed from the array, so help lines can be added without touching
    // the call.
    anls::printHelp(kLines, sizeof kLines / sizeof kLines[0], 51);
}
