// The parking-space (RPSD) workflow, row 24 of the workflow table, scene 64: the plug-in finds
// and tracks vehicles; the workflow keeps the vehicles it trusts, counts them per parking space,
// calls a space's count stable when it has not changed for a time that follows the rule's
// sensitivity, and reports status changes, threshold conditions and periodic polls per rule.
// Rule table and result block: workflow_rpsd.h.
#include "app/workflows/workflow_rpsd.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"
#include "platform/path/CameraPath.h"

// Carries a frame from the camera to a parking report in two halves that meet at the plug-in. On
// the way in, feed copies the frame record into a free slot and handIn passes it as a picture;
// releaseImgCb later gives back both frame and slot. On the way out, processDoneCb wakes
// resultThread, where buildResult lists the vehicles, has WKFL_rpsdCountSpaces count them, and
// writes the status, threshold and poll events. Both halves share one Rpsd object: config and
// resultThread serialise on its lock, while counters and switches are atomics. The kPlugin and
// kRpsd tables at the end hook these functions into the common frame code.
#define RPSD_LOG(level, ...) OSA_logWriteV2((level), "libdsp-rpsd", __FILE__, __LINE__, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x10341800u;
constexpr uint16_t kSlots = 10;
// Bits of Rpsd::print. The console ORs them in one word at a time, so "print cost" and then "print
// list" leaves 0x2 | 0x8 = 0xa, and "print off" is what clears them.
constexpr uint32_t kPrProc = 0x1, kPrCost = 0x2, kPrResult = 0x4, kPrList = 0x8, kPrAttr = 0x10;
constexpr uint16_t kParkedFreeState = 4;  // the track state of a vehicle outside every space
constexpr uint16_t kShowMark = 4224;      // the extension's word of a shown track item

// A track item; with a show flag set it takes its extension (the confidence) too.
struct TrackItem {
    // The plain object takes the first 36 bytes. Without a show flag the next item starts right
    // behind it, and the fields below belong to no item.
    WKFL_OBJ obj;
    uint16_t showMark; /* 36 */
    uint8_t reserved38[12];
    uint8_t conf; /* 50 */
    uint8_t reserved51;
};
// These offsets are the layout that readers of the result see, so a moved field must stop the
// build.
static_assert(sizeof(TrackItem) == 52 && offsetof(TrackItem, conf) == 50, "track item");

// The vehicle-box attribute (58): the two flags that distrust the vehicle.
struct VehicleBox {
    zvivs_obj_attr_t head;
    uint8_t reserved8[20];
    // The value 1 here, or in fitsize, keeps the vehicle out of both the track block and the car
    // list.
    uint32_t flag28;  // 28
    uint8_t reserved32[8];
    uint32_t fitsize;  // 40
};
static_assert(sizeof(VehicleBox) == 44 && offsetof(VehicleBox, fitsize) == 40, "vehicle box");
constexpr uint32_t kVehicleBox = 58;

// What one frame needs while the plug-in holds it: the copied record, its per-frame configuration
// and mask, and the picture built over them. It must stay unchanged until releaseImgCb puts it
// back on yuvQue, because the plug-in works from these members and not from copies on a stack.
struct FrameSlot {
    // Zeroed by feed. releaseImgCb counts it down if it is above zero and frees the slot once it
    // is zero, so a slot that nobody raised is freed by its first release.
    uint32_t refs;
    WKFL_FRAME_REC desc;
    zvivs_vds_per_frame_cfg_t cfg;
    WKFL_FUNC_MASK mask;
    zvivs_pic_v2_t image;
};

// A vehicle as last seen. The entry outlives short gaps in detection, so a car missed for a few
// results still counts in its space.
struct Car {
    uint8_t state, attr28, fitsize, used;
    uint32_t id;
    int16_t cx, cy;
    int16_t rect[4];
    int32_t conf;
    // Results built since the vehicle was last seen; listCar brings it back to 0 by copying a
    // fresh Car over the entry.
    uint32_t age;
};

// The whole state of one channel's workflow. Commands in it point at sibling members, such as
// sizeCmd at sizeFilter, and slotOf compares addresses with frames, so the object must not be
// copied or moved while it is in use.
struct Rpsd {
    WKFL_FRAME f;  // first: its magic is the module's
    // Counted on the data, result and plug-in threads and dumped from the data thread and the
    // console: each a word of its own, read and written whole.
    std::atomic<uint32_t> recvTotalCnt, releaseTotalCnt, processInCnt, processDoneCnt, releaseCbCnt,
        releaseImgCnt, getResultCnt, releaseResultCnt;
    uint32_t rateCount, rateLast;
    uint64_t rateStart;
    uint64_t lastResultTime;  // of the previous result, for the cost line
    // Set by the console, read by the data and result threads.
    std::atomic<uint32_t> show, print;
    std::atomic<uint8_t> isSaveYUV, realTimeSpace;
    // Free frame slots. A slot is either on this queue or in the hands of feed or the plug-in;
    // putting one back twice would let two frames share it.
    OSA_QueHndl yuvQue;
    FrameSlot frames[kSlots];
    uint64_t capValue;
    // Geometry of the last frame handed in. handIn compares each frame with it to decide whether
    // the filters must be sent again.
    uint16_t lastW, lastH, lastStride;
    zvivs_vds_init_cmd_t initCmd;
    RpsdSizeCmd sizeCmd;
    RpsdSizeFilter sizeFilter;
    WKFL_REGION_FILTER regionCmd;
    RpsdModuleBody iscn;
    std::atomic<uint8_t> setModuleCfg;  // set by the configuration, taken on the data thread
    uint8_t confThreshold, overlay;
    uint32_t spaceMode, spaceParkingType;
    std::atomic<uint32_t> enable;
    uint32_t sfmtW, sfmtH, sfmtFlip;
    Car cars[RPSD_CARS_MAX];
    // The first carNum entries are indexes into cars. Cars keep their place in the array while
    // this list is compacted, so the used entries of cars need not be adjacent.
    uint16_t order[RPSD_CARS_MAX];  // listed cars, oldest first
    uint32_t carNum;
    // Written by the ISET command and by the counting, both under f.lock. It holds the rules and
    // also the running counts of their spaces.
    RpsdTable* table;
};

// Limits the count to the array, so that loops over rules stay inside the table whatever its count
// word says.
uint32_t ruleCount(const RpsdTable& t) {
    return t.count < RPSD_RULES_MAX ? t.count : RPSD_RULES_MAX;
}
uint32_t capped(uint32_t n) {
    return n < RPSD_SPACES_MAX ? n : RPSD_SPACES_MAX;
}

// The cast relies on the table's polygon having the same layout as WKFL_POLYGON. The point count
// is not checked here; tableValid has already refused tables with more than RPSD_POINTS_MAX
// points.
bool inSpace(const RpsdSpace& space, int16_t x, int16_t y) {
    WKFL_POINT pt{x, y};
    return SDCom_isPointInRegion(&pt, reinterpret_cast<const WKFL_POLYGON*>(&space.polygon)) != 0;
}

// Gives one frame back to the video service by its sequence number. Every accepted or dropped
// frame must come through here once, or the service runs short of buffers. A missing hook is
// logged like a failing one, and the caller is not told.
void releaseFrame(Rpsd* o, uint32_t seq) {
    const SubIliParam& sp = o->f.param;
    if (sp.OpReleaseData == nullptr || sp.OpReleaseData(sp.service, seq) != 0)
        RPSD_LOG(OSA_LOG_ERR, "[RPSD] Release video failed.\n");
}

int setDefaultFormat(Rpsd* o) {
    RPSD_LOG(OSA_LOG_INFO, "[RPSD][chn:%d] setDefaultFormat fps:%d.\n", o->f.chn,
             static_cast<int>(o->f.svcCfg.viGrpCfg.fixedFps));
    return WKFL_frameSetSvcFormat(&o->f);
}

// Rebuilds the size filter from the module configuration. The command keeps a pointer to
// o->sizeFilter, and handIn sends the same command again later, which is why both live in the
// object and not on the stack. The caller holds f.lock.
void buildSizeCmd(Rpsd* o) {
    const RpsdModuleBody& m = o->iscn;
    o->sizeFilter = RpsdSizeFilter{2, m.minW, m.maxW, m.minH, m.maxH};
    o->sizeCmd = RpsdSizeCmd{};
    WKFL_frameAlgHead(&o->sizeCmd, sizeof o->sizeCmd, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SIZE_FILTER);
    o->sizeCmd.filter = &o->sizeFilter;
    o->sizeCmd.count = 1;
}

void dump(Rpsd* o) {
    RPSD_LOG(OSA_LOG_INFO,
             "[chId:%u]rpsd Dump: recvTotalCnt=%u, releaseTotalCnt=%u, processInCnt=%u, "
             "processDoneCnt=%u,"
             "releaseCbCnt=%u, releaseImgCnt=%u,getResultCnt=%u, "
             "releaseResultCnt=%u,hQueResult=%u, hQueBuffer=%u.\n",
             o->f.chn, o->recvTotalCnt.load(), o->releaseTotalCnt.load(), o->processInCnt.load(),
             o->processDoneCnt.load(), o->releaseCbCnt.load(), o->releaseImgCnt.load(),
             o->getResultCnt.load(), o->releaseResultCnt.load(),
             static_cast<unsigned>(OSA_queGetCount(o->f.comm.hFrameQueFull)),
             static_cast<unsigned>(OSA_queGetCount(o->yuvQue)));
}

// ---- callbacks ------------------------------------------------------------------------------
FrameSlot* slotOf(Rpsd* o, const void* priv) {
    auto p = reinterpret_cast<uintptr_t>(priv), base = reinterpret_cast<uintptr_t>(o->frames);
    if (priv == nullptr || p < base || p >= base + sizeof o->frames ||
        (p - base) % sizeof(FrameSlot) != 0)
        return nullptr;
    return static_cast<FrameSlot*>(const_cast<void*>(priv));
}

// Called by the plug-in when it no longer needs pictures. For each picture that belongs to a slot
// it releases the video frame and makes the slot free for feed. Pictures without a valid slot are
// skipped and not counted in releaseImgCnt. The return code is that of the last slot put back, so
// an earlier failure shows only in the log.
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* o = static_cast<Rpsd*>(user);
    if (o == nullptr || images == nullptr) {
        RPSD_LOG(OSA_LOG_ERR, "param is null, cbCtx:%p, ppImage:%p\n", user,
                 static_cast<void*>(images));
        return -1;
    }
    o->releaseCbCnt++;
    int rc = 0;
    for (int32_t i = 0; i < count; ++i) {
        FrameSlot* s = images[i] != nullptr ? slotOf(o, images[i]->priv) : nullptr;
        if (s == nullptr) continue;
        if (s->refs > 0) s->refs--;
        if (s->refs == 0) {
            // The frame must go back before the slot does: once the slot is on yuvQue, feed can
            // take it on the data thread and overwrite desc.frmSeq.
            releaseFrame(o, s->desc.frmSeq);
            rc = OSA_quePut(o->yuvQue, s, OSA_TIMEOUT_NONE) == 0 ? 0 : -1;
            if (rc != 0) RPSD_LOG(OSA_LOG_ERR, "[RPSD] put frameInfo failed.\n");
        }
        o->releaseImgCnt++;
    }
    return rc;
}

// Does no result work itself; it only posts the semaphore on which resultThread waits, so the
// plug-in's thread is not held up by the counting or by the result queue.
int32_t processDoneCb(void* user) {
    auto* o = static_cast<Rpsd*>(user);
    if (o == nullptr) {
        RPSD_LOG(OSA_LOG_ERR, "[RPSD] pObj is null\n");
        return -1;
    }
    if (o->f.comm.resultTask.hSem == nullptr) {
        RPSD_LOG(OSA_LOG_ERR, "[RPSD] hGetResultSem is null\n");
        return -1;
    }
    o->processDoneCnt++;
    if (WKFL_framePostDone(&o->f) != 0) {
        RPSD_LOG(OSA_LOG_ERR, "[RPSD] OSA_semPost failed\n");
        return -1;
    }
    return 0;
}

// ---- results --------------------------------------------------------------------------------
// One kind of event: the rule part it reports, the space word that keeps the count it reported
// last, and its log texts.
struct EventKind {
    uint16_t RpsdRule::*id;
    uint16_t RpsdRule::*type;
    uint16_t RpsdRule::*spaces;
    uint32_t RpsdSpace::*seen;
    const char* fn;
    const char* what;
};
const EventKind kStatusChange = {&RpsdRule::statusId,         &RpsdRule::statusType,
                                 &RpsdRule::statusSpaces,     &RpsdSpace::status,
                                 "rpsd_fillStatusChangeInfo", "status change"};
const EventKind kThreshold = {&RpsdRule::thresholdId,     &RpsdRule::thresholdType,
                              &RpsdRule::thresholdSpaces, &RpsdSpace::threshold,
                              "rpsd_fillThresholdInfo",   "threshold limit"};
const EventKind kPoll = {&RpsdRule::pollId, &RpsdRule::pollType,       &RpsdRule::pollSpaces,
                         &RpsdSpace::poll,  "rpsd_fillStatusPollInfo", "status poll"};

// An event block of the kind for the rule; the count reported before becomes the stable count.
void eventBlock(RpsdEventBlock* blk, RpsdRule& rule, const EventKind& k, uint32_t chn,
                uint32_t seq) {
    *blk = RpsdEventBlock{};
    blk->ruleId = rule.*k.id;
    blk->ruleType = rule.*k.type;
    blk->spaceNum = capped(rule.*k.spaces);
    for (uint32_t j = 0; j < blk->spaceNum; ++j) {
        RpsdSpace& sp = rule.spaces[j];
        RpsdSpace& out = blk->spaces[j];
        out.id = sp.id;
        out.stable = sp.stable;
        // Example: a space with status 2 and stable 3 is reported as status 2, stable 3, and its
        // status then becomes 3. The remembered words of the other kinds stay 0 in the block.
        out.*k.seen = sp.*k.seen;
        RPSD_LOG(OSA_LOG_INFO,
                 "[chId:%u]%s - seq[%u] #Alarminfo park#  Parking %s: space-id[%u]. last car "
                 "num[%u] --> car num[%u]\n",
                 chn, k.fn, seq, k.what, sp.id, sp.*k.seen, sp.stable);
        // For status changes this also ends the event: WKFL_rpsdCountSpaces raises changed as long
        // as the stable count differs from status.
        sp.*k.seen = sp.stable;
    }
}

// Updates the entry with the same id or takes the first unused one. The search runs over the
// listed cars first, so an id is listed once. When all entries are taken the new car is dropped
// with a log line, and the cars already listed stay.
void listCar(Rpsd* o, const Car& c) {
    for (uint32_t k = 0; k < o->carNum; ++k) {
        Car& r = o->cars[o->order[k]];
        if (r.id == c.id) {
            // The fresh copy has used and age at 0: the zero age renews the car's stay in the
            // list, and used has to be set again.
            r = c;
            r.used = 1;
            return;
        }
    }
    for (uint16_t i = 0; i < RPSD_CARS_MAX; ++i) {
        if (o->cars[i].used) continue;
        o->cars[i] = c;
        o->cars[i].used = 1;
        o->order[o->carNum++] = i;
        return;
    }
    RPSD_LOG(OSA_LOG_ERR, "[chId:%u]No record can be used for new cars\n", o->f.chn);
}

// Drops cars not seen for about half a second of results. It must run after vehicles, which sets
// the age of seen cars to 0. At 25 frames per second half is 12: a car seen now leaves with age 1,
// reaches 12 after eleven more results without it, and is removed in the next one.
void ageCars(Rpsd* o) {
    const uint32_t half = o->f.svcCfg.viGrpCfg.fixedFps / 2u;
    uint32_t kept = 0;
    for (uint32_t k = 0; k < o->carNum; ++k) {
        Car& c = o->cars[o->order[k]];
        if (c.age < half) {
            c.age++;
            // Compacts the list in place; kept never exceeds k, so no unread entry is overwritten
            // and the oldest-first order stays.
            o->order[kept++] = o->order[k];
        } else {
            RPSD_LOG(OSA_LOG_DBG, "[chId:%u]del car from list carId[%u] \n!", o->f.chn, c.id);
            // Clearing the entry also clears used, which makes it free for listCar.
            std::memset(&c, 0, sizeof c);
        }
    }
    o->carNum = kept;
}

// The vehicles of the item into the track block and the list.
void vehicles(Rpsd* o, const zvivs_vds_result_t* item, uint8_t* s1, uint32_t seq) {
    auto* head = reinterpret_cast<RpsdStatusHead*>(s1);
    auto* track = reinterpret_cast<WKFL_OBJ_HEAD*>(s1 + RPSD_TRACK_AT);
    // Read once, because the item length, the extension and the step to the next item must agree
    // even if the console changes the flag meanwhile.
    const bool show = o->show != 0;
    uint32_t len = 0, items = 0, seen = 0;
    const int32_t n = item->obj_ptr != nullptr ? item->obj_nr : 0;
    for (int32_t i = 0; i < n && seen < RPSD_CARS_MAX; ++i) {
        const zvivs_pub_obj_info_t& ob = item->obj_ptr[i];
        if (ob.type != 2) continue;
        ++seen;
        // The block's head is set up at the first vehicle, so a result without vehicles reports a
        // track length of 0. If there are vehicles but none is trusted, the length is that of the
        // head alone and the item count is 0.
        if (len == 0) {
            track->kind = RPSD_TRACK_KIND;
            len = sizeof *track;
        }
        // The id stays 0 unless a vehicle box is found below, and an id of 0 keeps the object out
        // of the car list.
        Car c{};
        const int32_t attrs = ob.attr_num < ZVIVS_OBJ_ATTR_MAX ? ob.attr_num : ZVIVS_OBJ_ATTR_MAX;
        for (int32_t a = 0; a < attrs; ++a) {
            const zvivs_obj_attr_t* at = ob.attr_data[a];
            // The size test comes before the copy, so a shorter attribute is skipped and not read
            // past its end.
            if (at == nullptr || at->attrType != kVehicleBox || at->byte_size < sizeof(VehicleBox))
                continue;
            // Asks for room for the larger item even when the smaller one is written. A vehicle
            // for which there is no room is left out of the car list as well, since its fields
            // have not been copied into c yet.
            if (len + sizeof(TrackItem) > RPSD_SEC1_BYTES - RPSD_TRACK_AT) break;
            auto* it = reinterpret_cast<TrackItem*>(reinterpret_cast<uint8_t*>(track) + len);
            *it = TrackItem{};
            it->obj.one = 1, it->obj.type = 16;
            // The length is the item's size less 8 bytes: 52 - 8 = 44 with the extension, 36 - 8 =
            // 28 without it.
            it->obj.length = show ? 44 : 28;
            it->obj.id = ob.id;
            VehicleBox box;
            std::memcpy(&box, at, sizeof box);
            const uint32_t w28 = box.flag28, w40 = box.fitsize;
            const int16_t cx = static_cast<int16_t>((ob.rect[0] + ob.rect[2]) >> 1);
            const int16_t cy = static_cast<int16_t>((ob.rect[1] + ob.rect[3]) >> 1);
            // The item is already partly written at this point. If the vehicle fails the test, len
            // does not move, so the next vehicle overwrites it or it stays outside the reported
            // length.
            if (w28 != 1 && w40 != 1 && ob.conf >= o->confThreshold) {
                uint8_t state = kParkedFreeState;
                // Looks for the first space of region type 2 that contains the vehicle's centre.
                // Only then is the plug-in's own state shown; otherwise the item keeps the value
                // for a vehicle outside the spaces. The starting value doubles as the "not found
                // yet" condition of the loop.
                for (uint32_t r = 0; r < ruleCount(*o->table) && state == kParkedFreeState; ++r) {
                    const RpsdRule& rule = o->table->rules[r];
                    for (uint32_t j = 0; j < capped(rule.statusSpaces); ++j) {
                        const RpsdSpace& sp = rule.spaces[j];
                        if (sp.regionType == 2 && inSpace(sp, cx, cy)) {
                            state = static_cast<uint8_t>(ob.state);
                            break;
                        }
                    }
                }
                if (o->show & 0x1)
                    RPSD_LOG(OSA_LOG_INFO,
                             "seq[%u] vecAttrBase: id:%u state:%d conf:%d ul<%d %d> lr<%d %d> \n",
                             seq, ob.id, ob.state, ob.conf, ob.rect[0], ob.rect[1], ob.rect[2],
                             ob.rect[3]);
                it->obj.state = state;
                WKFL_objMark(&it->obj);
                // Centre and half extents, not corners. A rectangle from (100,200) to (300,400)
                // gives 200, 300, 100, 100.
                const int v[4] = {(ob.rect[0] + ob.rect[2]) >> 1, (ob.rect[1] + ob.rect[3]) >> 1,
                                  (ob.rect[2] - ob.rect[0]) >> 1, (ob.rect[3] - ob.rect[1]) >> 1};
                // Each value is cut to 13 bits and stored in the upper 13 of 16, so 200 becomes
                // 1600. The conversion to unsigned makes the mask well defined for a negative
                // centre.
                for (int k = 0; k < 4; ++k)
                    it->obj.box[k] =
                        static_cast<uint16_t>((static_cast<unsigned>(v[k]) & 0x1fffu) << 3);
                if (show) {
                    it->showMark = kShowMark;
                    it->conf = static_cast<uint8_t>(ob.conf);
                }
                len += show ? sizeof(TrackItem) : sizeof(WKFL_OBJ);
                ++items;
            }
            c.id = ob.id, c.conf = ob.conf, c.state = static_cast<uint8_t>(ob.state);
            c.attr28 = static_cast<uint8_t>(w28), c.fitsize = static_cast<uint8_t>(w40);
            c.cx = cx, c.cy = cy;
            std::memcpy(c.rect, ob.rect, sizeof c.rect);
        }
        if (o->print & kPrAttr)
            RPSD_LOG(OSA_LOG_INFO,
                     "[RPSD][chId:%u] sequence:%d, result info: [%d]carId:%u conf:%d fitsize:%d, "
                     "carCentroid(%d,%d)\n",
                     o->f.chn, static_cast<int>(seq), static_cast<int>(i), c.id, c.conf, c.fitsize,
                     c.cx, c.cy);
        // The same trust test as for the track item. It is repeated because c is also filled for
        // vehicles that failed it, so that the attribute print can show them.
        if (c.id != 0 && c.attr28 != 1 && c.fitsize != 1 && c.conf >= o->confThreshold)
            listCar(o, c);
    }
    if (len > 0) {
        track->length = static_cast<uint16_t>(len);
        track->count = static_cast<uint8_t>(items);
    }
    head->trackLen = len;
    head->trackNum = items;
}

// Builds the result of one item into the slot; true when it carries a track item or an event.
bool buildResult(Rpsd* o, WKFL_SLOT* r, const zvivs_vds_result_t* item, bool* snap) {
    *snap = false;
    const uint32_t seq = reinterpret_cast<WKFL_FRAME_REC*>(r->desc)->frmSeq;
    IVF_FMM_HANDLE fmm = nullptr;
    IVF_FMM_DESC desc{r->result, RPSD_RESULT_SIZE};
    if (IVF_fmmCreate(&desc, &fmm) != 0) {
        RPSD_LOG(OSA_LOG_ERR, "IVF_fmmCreate fail!\n");
        return false;
    }
    IVF_FMM_AHDR_INFO area{RPSD_AREA_TYPE, 0, 3};
    if (IVF_fmmAddAhdr(fmm, &area) != 0) {
        RPSD_LOG(OSA_LOG_ERR, "IVF_fmmAddAhdr fail!\n");
        IVF_fmmDelete(fmm);
        return false;
    }
    // The section starts with the status head, followed by the status event blocks; the track
    // block sits at the fixed offset RPSD_TRACK_AT.
    auto* s1 = static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, RPSD_SEC1_BYTES, 1));
    if (s1 == nullptr) {
        RPSD_LOG(OSA_LOG_ERR, "[chId:%u]IVF_fmmAddShdr Fail.\n", o->f.chn);
        IVF_fmmDelete(fmm);
        return false;
    }
    auto* h1 = reinterpret_cast<RpsdStatusHead*>(s1);
    h1->frameSeq = seq;
    vehicles(o, item, s1, seq);
    ageCars(o);
    if (o->print & kPrList) {
        RPSD_LOG(OSA_LOG_INFO, "%s|%d seq[%u] ", __func__, __LINE__, seq);
        std::printf("CarObjList = ");
        for (uint32_t k = 0; k < o->carNum; ++k)
            std::printf("[%u@%d] ", o->cars[o->order[k]].id,
                        static_cast<int>(o->cars[o->order[k]].conf));
        std::printf("Total num[%u]\n", o->carNum);
    }
    // A compact copy in list order. It holds just what the counting needs, which keeps
    // WKFL_rpsdCountSpaces independent of the Rpsd object.
    RPSD_CAR cars[RPSD_CARS_MAX];
    for (uint32_t k = 0; k < o->carNum; ++k) {
        const Car& c = o->cars[o->order[k]];
        cars[k] = RPSD_CAR{c.id, c.cx, c.cy};
    }
    RpsdTable& table = *o->table;
    const uint32_t rules = ruleCount(table);
    // The counting's own lines only when they are read: the count itself runs without them.
    const bool trace = OSA_logGetLevel() >= OSA_LOG_DBG;
    // Filled and read only when trace is set. It saves prev, which the counting overwrites with
    // the current count.
    uint32_t before[RPSD_RULES_MAX][RPSD_SPACES_MAX];
    if (trace) {
        for (uint32_t k = 0; k < o->carNum; ++k)
            if (cars[k].id == 0 || cars[k].cx <= 0 || cars[k].cy <= 0)
                RPSD_LOG(OSA_LOG_DBG, "[chId:%u]carinfo error! carId:%u x:%d y:%d\n", o->f.chn,
                         cars[k].id, cars[k].cx, cars[k].cy);
        for (uint32_t i = 0; i < rules; ++i)
            for (uint32_t j = 0; j < capped(table.rules[i].statusSpaces); ++j)
                before[i][j] = table.rules[i].spaces[j].prev;
    }
    WKFL_rpsdCountSpaces(reinterpret_cast<uint8_t*>(o->table), cars, o->carNum);
    for (uint32_t i = 0; trace && i < rules; ++i) {
        for (uint32_t j = 0; j < capped(table.rules[i].statusSpaces); ++j) {
            const RpsdSpace& sp = table.rules[i].spaces[j];
            if (sp.changed)
                RPSD_LOG(OSA_LOG_DBG,
                         "[chId:%u] rpsd_updateParkingSpaceState space-id[%u] carNum changed: "
                         "lastCarNum[%d] --> carNum[%u]\n",
                         o->f.chn, sp.id, static_cast<int>(sp.status), sp.stable);
            RPSD_LOG(OSA_LOG_DBG,
                     "[chId:%u] rpsd_updateParkingSpaceState space-id[%u] FrmCarNum[%u --> %u "
                     "@stable:%u] lastCarNum[%u] beforePollCarNum[%u] beforeThresholdCarNum[%u]\n",
                     o->f.chn, sp.id, before[i][j], sp.now, sp.frames, sp.status, sp.poll,
                     sp.threshold);
        }
    }
    // status changes
    h1->statusLen = 0;
    h1->timeMs = OSA_getCurTimeInMsec();
    auto* statusBlocks = reinterpret_cast<RpsdEventBlock*>(h1 + 1);
    uint32_t status = 0;
    for (uint32_t i = 0; i < rules; ++i) {
        RpsdRule& rule = table.rules[i];
        for (uint32_t j = 0; j < capped(rule.statusSpaces); ++j) {
            RpsdSpace& sp = rule.spaces[j];
            if (sp.changed) {
                // Consumes the mark that the counting left. One changed space is enough to report
                // the whole rule, with all its spaces in one block.
                sp.changed = 0;
                rule.statusChanged = 1;
                // A threshold condition is evaluated again only after a stable count has moved;
                // without this a condition that stays met would be reported with every result.
                rule.thresholdEvaluate = 1;
            }
        }
        if (rule.statusChanged) {
            eventBlock(statusBlocks + status, rule, kStatusChange, o->f.chn, seq);
            rule.statusChanged = 0;
            ++status;
            h1->statusNum = status;
            h1->statusLen = 8 * status;
        }
    }
    // threshold events
    auto* s2 = static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, RPSD_SEC23_BYTES, 2));
    auto* s3 =
        s2 != nullptr ? static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, RPSD_SEC23_BYTES, 3)) : nullptr;
    // A result is whole or nothing: without its event sections the status blocks go too.
    if (s2 == nullptr || s3 == nullptr) {
        RPSD_LOG(OSA_LOG_ERR, "[chId:%u]IVF_fmmAddShdr Fail.\n", o->f.chn);
        IVF_fmmDelete(fmm);
        return false;
    }
    uint32_t thresholds = 0, polls = 0;
    auto* h2 = reinterpret_cast<RpsdEventHead*>(s2);
    auto* h3 = reinterpret_cast<RpsdEventHead*>(s3);
    h2->timeMs = OSA_getCurTimeInMsec();
    h2->frameSeq = seq;
    for (uint32_t i = 0; i < rules; ++i) {
        RpsdRule& rule = table.rules[i];
        // Rules without a status change in this result are passed over, even if their condition is
        // met.
        if (rule.thresholdEnable == 0 || rule.thresholdEvaluate == 0) continue;
        // The condition applies to the sum over the rule's spaces and not to single spaces. Stable
        // counts are used, so a car passing through does not trigger it.
        uint32_t sum = 0;
        for (uint32_t j = 0; j < capped(rule.thresholdSpaces); ++j) sum += rule.spaces[j].stable;
        const uint32_t v = rule.thresholdValue;
        const uint16_t kind = rule.thresholdKind;
        // With stable counts 4 and 6 and a value of 10 the sum is 10: kinds 0, 1 and 3 are met,
        // kind 2 is not. An unknown kind is never met.
        const bool meets = kind == 0   ? sum >= v
                           : kind == 1 ? sum <= v
                           : kind == 2 ? sum != v
                                       : kind == 3 && sum == v;
        if (!meets) continue;
        eventBlock(reinterpret_cast<RpsdEventBlock*>(h2 + 1) + thresholds, rule, kThreshold,
                   o->f.chn, seq);
        rule.statusChanged = 0;
        ++thresholds;
        h2->blockNum = thresholds;
        h2->length = RPSD_BLOCK_BYTES * thresholds;
    }
    // Cleared for all rules, also those with the threshold off, so that a mark from this result
    // cannot carry over into a later one.
    for (uint32_t i = 0; i < rules; ++i) table.rules[i].thresholdEvaluate = 0;
    // polls
    h3->timeMs = OSA_getCurTimeInMsec();
    h3->frameSeq = seq;
    const uint64_t now = OSA_getTimeOfJiffies();
    for (uint32_t i = 0; i < rules; ++i) {
        RpsdRule& rule = table.rules[i];
        if (rule.pollEnable == 0) continue;
        // The difference is made signed, so a clock that has moved backwards gives a negative
        // value instead of a huge one, and the next line takes its size. Division drops the rest:
        // 59999 gives 59, which is not yet enough for an interval of 60.
        const int64_t elapsed = static_cast<int64_t>(now - rule.lastPoll) / 1000;
        const int64_t secs = elapsed < 0 ? -elapsed : elapsed;
        // Polls are looked at only while a result is being built, so a poll comes with the first
        // result at or after its interval. An interval of 0 reports with every result.
        if (static_cast<int64_t>(rule.pollInterval) > secs) continue;
        eventBlock(reinterpret_cast<RpsdEventBlock*>(h3 + 1) + polls, rule, kPoll, o->f.chn, seq);
        // Counts on from the actual report and not from the due time, so a late poll is not
        // followed by a shorter interval.
        rule.lastPoll = now;
        ++polls;
        h3->blockNum = polls;
        h3->length = RPSD_BLOCK_BYTES * polls;
    }
    // The used length is the distance from the start of the result to the position given by the
    // builder, plus the tail. It needs the handle and so must be taken before IVF_fmmDelete.
    r->resultLen = static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                         static_cast<uint8_t*>(r->result)) +
                   IVF_fmmGetTailSize(fmm);
    if (IVF_fmmDelete(fmm) != 0) {
        RPSD_LOG(OSA_LOG_ERR, "IVF_fmmDelete fail! \n");
        return false;
    }
    *snap = status > 0 || thresholds > 0;
    return h1->trackNum > 0 || status > 0 || thresholds > 0 || polls > 0;
}

// Sleeps on the semaphore that processDoneCb posts, then fetches what the plug-in has finished,
// builds one result per item and queues it for the reader. It looks at the quit flag only after a
// wake-up, so teardown must post the semaphore as well as set the flag.
int resultThread(void* arg) {
    auto* o = static_cast<Rpsd*>(arg);
    RPSD_LOG(OSA_LOG_INFO, "[chId:%u]rpsd_GetResultFunc Task pid=%d tid=%d\n", o->f.chn,
             OSA_thrGetPid(), OSA_thrGetTid());
    while (true) {
        if (OSA_semPend(o->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            RPSD_LOG(OSA_LOG_ERR, "OSA_semPend failed !!!\n");
            continue;
        }
        const uint64_t now = OSA_getTimeOfJiffies();
        // The first wake-up is left out because no window has been started. After that the count
        // of handled items is taken over whenever more than 999 ticks have passed.
        if (o->getResultCnt++ > 0 && now - o->rateStart > 999) {
            o->rateLast = o->rateCount;
            if (o->print & kPrCost)
                RPSD_LOG(OSA_LOG_INFO, "[chId:%u][%s] - algRztFpsCount[%d]\n", o->f.chn,
                         "rpsd_getResultFunc", static_cast<int>(o->rateLast));
            o->rateCount = 0;
            o->rateStart = now;
        }
        if (WKFL_frameQuitting(&o->f)) {
            RPSD_LOG(OSA_LOG_WARN, "[chId:%u]getResultTask Exit.\n", o->f.chn);
            break;
        }
        ivs_handle_t* h = o->f.handle;
        // Held from GetResults to ReleaseResults, so commands that take the lock cannot change the
        // rules, the threshold or the plug-in's filters while a batch is being evaluated. Every
        // way out of the block below has to unlock it.
        OSA_mutexLock(o->f.lock);
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            RPSD_LOG(OSA_LOG_ERR, "[RPSD][chId:%u] GetResults fail, ret:%d\n", o->f.chn, st);
            OSA_mutexUnlock(o->f.lock);
            continue;
        }
        // An unusable item, or a lack of result slots, ends the batch with break and not with
        // return, because the results fetched must still be released below.
        for (int32_t i = 0; items != nullptr && i < nums; ++i) {
            const zvivs_vds_result_t* item = items[i];
            if (item == nullptr) {
                RPSD_LOG(OSA_LOG_ERR, "pAlgResult is NULL !\n");
                break;
            }
            if (item->image == nullptr) {
                RPSD_LOG(OSA_LOG_ERR, "[RPSD] get alg result, pPic is null\n");
                break;
            }
            const FrameSlot* fs = slotOf(o, item->image->priv);
            if (fs == nullptr) {
                RPSD_LOG(OSA_LOG_ERR, "[RPSD] pic app_priv is Null\n");
                break;
            }
            if (o->print & kPrCost) {
                const uint64_t at = OSA_getTimeOfJiffies();
                RPSD_LOG(OSA_LOG_INFO,
                         "[chId:%u] sequence:[%u], alert_nr:%d, obj_nr:%d, processInCnt:%u "
                         "releaseImgCnt:%u, lastTime:%lldms cost:%lldms\n",
                         o->f.chn, fs->desc.frmSeq, static_cast<int>(item->alert_nr),
                         static_cast<int>(item->obj_nr), o->processInCnt.load(),
                         o->releaseImgCnt.load(), static_cast<long long>(at - o->lastResultTime),
                         static_cast<long long>(at - fs->desc.timeStamp));
                o->lastResultTime = at;
            }
            // Does not wait for a free slot: if the reader has fallen behind, this result is lost
            // and the thread goes on.
            WKFL_SLOT* r = WKFL_frameSlotTake(&o->f, 0);
            if (r == nullptr) {
                RPSD_LOG(OSA_LOG_ERR, "[chId:%u] get free result que fail\n", o->f.chn);
                break;
            }
            // Must come before buildResult, which takes the frame's sequence number from this
            // copy.
            std::memcpy(r->desc, &fs->desc, WKFL_FRAME_REC_SIZE);
            std::memset(r->result, 0, RPSD_RESULT_SIZE);
            bool snap = false;
            const bool busy = buildResult(o, r, item, &snap);
            // Asked for before the result is queued, and therefore also when the queue then
            // refuses the result.
            if (snap) {
                const SubIliParam& sp = o->f.param;
                if (sp.OpNonRtResultHook != nullptr)
                    sp.OpNonRtResultHook(sp.service, fs->desc.frmSeq);
                RPSD_LOG(OSA_LOG_INFO, "[RPSD] Send Snap, frmSeq:%d\n",
                         static_cast<int>(fs->desc.frmSeq));
            }
            // Once queued, the slot belongs to the reader. In the other cases, nothing to report
            // or a queue still full after the wait, it must be given back here or it would be
            // lost. The wait happens with f.lock held, so commands that need the lock can be
            // delayed by it.
            if (!busy || OSA_quePut(o->f.comm.hFrameQueFull, r, 1000) != 0) {
                if (busy) RPSD_LOG(OSA_LOG_ERR, "[chId:%u][OSA_quePut]:fail!\n", o->f.chn);
                WKFL_frameSlotGive(&o->f, r);
            }
            o->rateCount++;
        }
        o->releaseResultCnt++;
        // The whole batch is returned in one call, including items that were skipped after a
        // break.
        if (nums > 0 && (st = h->ReleaseResults(h, nums, items)) != 0) {
            RPSD_LOG(OSA_LOG_ERR, "[RPSD][chId:%u] ReleaseResults fail, ret:%d\n", o->f.chn, st);
            RPSD_LOG(OSA_LOG_ERR, "rpsd_defaultParkingGetResultFunc  fail!!!!\n");
        }
        OSA_mutexUnlock(o->f.lock);
    }
    // The thread's last write to the object. Release order makes everything it did before visible
    // to whoever reads the flag as 0 with acquire order.
    __atomic_store_n(&o->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- configuration --------------------------------------------------------------------------
// Refuses a rule table whose rules, spaces or polygons lie beyond their rooms.
bool tableValid(Rpsd* o, const uint8_t* b, uint32_t len) {
    if (len < 8) return false;
    const uint32_t rules = b[0];
    // The rule count is limited first, which keeps the multiplication small; the body must then
    // hold the 8 leading bytes and all the rules it announces.
    if (rules > RPSD_RULES_MAX || len < 8 + rules * RPSD_RULE_BYTES) {
        RPSD_LOG(OSA_LOG_ERR, "[chId:%u]rpsd ISET %u rules in %u bytes refused (at most %u)\n",
                 o->f.chn, rules, len, RPSD_RULES_MAX);
        return false;
    }
    for (uint32_t i = 0; i < rules; ++i) {
        // Works on a copy of each rule, because a rule in a command body need not be aligned for
        // direct access.
        const auto rule = wkfl::bodyOf<RpsdRule>(
            b + offsetof(RpsdTable, rules) + i * sizeof(RpsdRule), sizeof(RpsdRule));
        const uint32_t counts[3] = {rule.statusSpaces, rule.pollSpaces, rule.thresholdSpaces};
        for (uint32_t c : counts)
            if (c > RPSD_SPACES_MAX) {
                RPSD_LOG(OSA_LOG_ERR, "[chId:%u]rpsd ISET rule %u with %u spaces refused\n",
                         o->f.chn, i, c);
                return false;
            }
        // Goes through all the spaces, not just the counted ones, so a bad point count in an
        // unused space refuses the table as well.
        for (uint32_t j = 0; j < RPSD_SPACES_MAX; ++j)
            if (rule.spaces[j].polygon.point_num > RPSD_POINTS_MAX) {
                RPSD_LOG(OSA_LOG_ERR, "[chId:%u]rpsd ISET rule %u space %u polygon refused\n",
                         o->f.chn, i, j);
                return false;
            }
    }
    return true;
}

// Applies one command, chosen by its four-letter tag. The lock is taken here, case by case, and
// the log lines stay outside it where possible. Bodies are checked for length before they are
// read, and a return of -1 means the command was refused or the plug-in did not accept it.
int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* o = wkfl::as<Rpsd>(f);
    const auto* b = reinterpret_cast<const uint8_t*>(hdr + 1);
    const uint32_t len = hdr->bodyLen;
    auto need = [&](uint32_t n) {
        if (len >= n) return true;
        RPSD_LOG(OSA_LOG_ERR, "[chId:%u]rpsd body too short (%u < %u)\n", o->f.chn, len, n);
        return false;
    };
    switch (hdr->tag) {
        case IVF_TAG('I', 'S', 'C', 'E'): {
            if (!need(sizeof(RpsdSceneBody))) return -1;
            const auto body = wkfl::bodyOf<RpsdSceneBody>(b, len);
            OSA_mutexLock(o->f.lock);
            // Limited to 99, so a vehicle with a confidence of 99 or more still passes whatever
            // was configured.
            o->confThreshold = body.confidence > 99 ? 99 : body.confidence;
            o->overlay = body.overlay;
            o->spaceMode = body.mode;
            o->spaceParkingType = body.parkingType;
            OSA_mutexUnlock(o->f.lock);
            RPSD_LOG(OSA_LOG_INFO,
                     "[chId:%u]rpsd set scene success, parkingSpaceMode(%d) "
                     "overlayParkingSpace(%d) spaceParkingType(%d)!\n",
                     o->f.chn, static_cast<int>(o->spaceMode), o->overlay,
                     static_cast<int>(o->spaceParkingType));
            RPSD_LOG(OSA_LOG_INFO, "[chId:%u]rpsd confidence threshold:%u\n", o->f.chn,
                     o->confThreshold);
            return 0;
        }
        case IVF_TAG('I', 'S', 'C', 'N'): {
            if (!need(sizeof(RpsdModuleBody))) return -1;
            OSA_mutexLock(o->f.lock);
            std::memcpy(&o->iscn, b, sizeof o->iscn);
            buildSizeCmd(o);
            // Makes handIn build and send the region filter with the next frame, along with the
            // size filter. As it is set before the command is sent, the size filter is tried again
            // there even if the call below fails.
            o->setModuleCfg = 1;
            int st = WKFL_frameAlgCmd(o->f.handle, &o->sizeCmd);
            OSA_mutexUnlock(o->f.lock);
            if (st != 0) {
                RPSD_LOG(OSA_LOG_ERR,
                         "[RPSD][chId:%u] UpdateAlgorithmInfo[SIZE_FILTER] fail ret:%d\n", o->f.chn,
                         st);
                return -1;
            }
            return 0;
        }
        case IVF_TAG('I', 'V', 'E', 'N'): {
            if (!need(4)) return -1;
            // Stored before the video is started or paused: feed drops frames as long as this is
            // 0. A failing control call is logged and the new value stays.
            o->enable = wkfl::bodyOf<uint32_t>(b, len);
            RPSD_LOG(OSA_LOG_INFO, "[RPSD][chId:%u]rpsd service enable = %u\n", o->f.chn,
                     o->enable.load());
            const SubIliParam& sp = o->f.param;
            if (sp.OpControl == nullptr ||
                sp.OpControl(sp.service, o->enable ? SI_CTRL_START : SI_CTRL_PAUSE) != 0)
                RPSD_LOG(OSA_LOG_ERR, "[RPSD][chId:%u]rpsd_ctrlVideoData fail\n", o->f.chn);
            RPSD_LOG(OSA_LOG_INFO, "[RPSD][chn:%d] IVEN success enable:%d\n", o->f.chn,
                     static_cast<int>(o->enable));
            return 0;
        }
        case IVF_TAG('I', 'C', 'L', 'S'):
            RPSD_LOG(OSA_LOG_INFO, "[chId:%u]rpsd service classType = %d\n", o->f.chn,
                     len >= 4 ? static_cast<int>(wkfl::bodyOf<uint32_t>(b, len)) : 0);
            return 0;
        case IVF_TAG('I', 'S', 'E', 'T'): {
            if (!tableValid(o, b, len)) return -1;  // the old rules stay
            OSA_mutexLock(o->f.lock);
            // A body may carry fewer rules than the table has room for. Zeroing first removes the
            // old rules and their counts behind the new ones.
            std::memset(o->table, 0, sizeof *o->table);
            std::memcpy(o->table, b, len < sizeof *o->table ? len : sizeof *o->table);
            const uint64_t now = OSA_getTimeOfJiffies();
            for (uint32_t i = 0; i < ruleCount(*o->table); ++i) {
                RpsdRule& rule = o->table->rules[i];
                // The first poll then comes one full interval after the rules were set, not at
                // once.
                rule.lastPoll = now;
                const uint32_t sens = rule.sensitivity;
                // Turns the sensitivity into a number of results, about 1 to 11 seconds' worth. At
                // 25 frames per second, sensitivity 10 gives 25, 5 gives 150 and 0 gives 275.
                // Values above 10 count as 10, which keeps the subtraction from wrapping.
                rule.stableFrames = o->f.svcCfg.viGrpCfg.fixedFps * (11u - (sens > 10 ? 10 : sens));
                RPSD_LOG(OSA_LOG_INFO,
                         "transformSensitivity ruleID[%u]. sensitivity[%u]. stableThreshold[%u]\n",
                         rule.statusId, sens, rule.stableFrames);
            }
            OSA_mutexUnlock(o->f.lock);
            return 0;
        }
        case IVF_TAG('S', 'F', 'M', 'T'): {
            // The body may end right after flip, so the length is checked up to that byte and not
            // against the padded size of the structure.
            if (!need(offsetof(RpsdFormatBody, flip) + 1)) return -1;
            const auto body = wkfl::bodyOf<RpsdFormatBody>(b, len);
            o->sfmtW = body.width, o->sfmtH = body.height;
            // Mirror goes into the low byte and flip into the next: both set to 1 gives 0x101.
            o->sfmtFlip = static_cast<uint32_t>(body.mirror | body.flip << 8);
            RPSD_LOG(OSA_LOG_INFO,
                     "[RPSD] recv video format: width:%d, height:%d, flip:%d, mirror:%d.\n",
                     static_cast<int>(o->sfmtW), static_cast<int>(o->sfmtH), body.flip,
                     body.mirror);
            // The format in the service configuration is changed first, because setDefaultFormat
            // takes nothing but the object.
            ANLS_DATA_FMT& fm = o->f.svcCfg.viGrpCfg.fmt[0];
            fm.imgWidth = static_cast<uint16_t>(o->sfmtW);
            fm.imgHeight = static_cast<uint16_t>(o->sfmtH);
            if (setDefaultFormat(o) != 0)
                RPSD_LOG(OSA_LOG_ERR, "[RPSD][chId:%d] set video format fail\n", o->f.chn);
            return 0;
        }
        default: {
            char t[5];
            WKFL_frameTagText(hdr->tag, t);
            RPSD_LOG(OSA_LOG_ERR, "[chId:%u]Unsupport cmd type(%s) for rpsd !\n", o->f.chn, t);
            return -1;
        }
    }
}

const char* const kHelp[] = {
    "print [off|proc|cost|result|list|attr|all]:",
    "    off     : close all debug print info.",
    "    proc    : WKFL_Process video info, process time.",
    "    cost    : getResultFunc Thr process, cost, state.",
    "    result  : WKFL_GetResult frame hook, free, report.",
    "    list    : print vehicle list info.",
    "    attr    : alg attr info for each frame.",
    "    all     : switch on all debug print",
    "show [off|track|3d|plate|all]:",
    "    off     : close all show info.",
    "    track   : show vehicle track info.",
    "    3d      : show vehicle 3d info.",
    "    plate   : show vehicle plate info.",
    "    part    : show vehicle part info.",
    "    all     : switch on all info show",
    "set        [1|0]   : 1:debug space real time tatus / 0:disable",
    "save       [1|0]   : 1:save one frame / 0:disable",
    "alg        [cmd]   : alg (*Debug), cmd[help, que, mem, sys, pl, logView] ",
    "algParam   [param] : alg (*SetParamConsole), param[DebugApp/DebugOD...]  ",
};

void help() {
    RPSD_LOG(OSA_LOG_INFO, "Build on %s at %s SVN NUM: %d\n", __DATE__, __TIME__, 0);
    RPSD_LOG(OSA_LOG_INFO, "help info:\n");
    RPSD_LOG(OSA_LOG_INFO, "%s\n",
             "-------------------------------------------------------------------------");
    for (const char* l : kHelp) RPSD_LOG(OSA_LOG_INFO, "%-73s\n", l);
    RPSD_LOG(OSA_LOG_INFO, "%s\n",
             "-------------------------------------------------------------------------");
}

// Console commands on argv[0], with their value in argv[1]. Unknown words end in the help text and
// still return 0; -1 is kept for missing pointers.
int debugCmd(int argc, char** argv, void* user) {
    auto* o = static_cast<Rpsd*>(user);
    if (argv == nullptr || o == nullptr || o->f.handle == nullptr) {
        RPSD_LOG(OSA_LOG_ERR, "input param is NULL\n");
        return -1;
    }
    // Has to come before the strings are made, since building a std::string from a null pointer is
    // undefined.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc < 2) {
        help();
        return 0;
    }
    const std::string w0 = argv[0], w1 = argv[1];
    ivs_handle_t* h = o->f.handle;
    if (w0 == "print") {
        static const struct {
            const char* w;
            uint32_t v;
        } kP[] = {{"proc", kPrProc},
                  {"cost", kPrCost},
                  {"result", kPrResult},
                  {"list", kPrList},
                  {"attr", kPrAttr}};
        if (w1 == "off") {
            o->print = 0;
        } else if (w1 == "all") {
            o->print = 0xFFFF;
        } else {
            bool found = false;
            for (const auto& p : kP)
                if (w1 == p.w) o->print |= p.v, found = true;
            if (!found) {
                RPSD_LOG(OSA_LOG_ERR, "[chId:%u]Unsupport print cmd[%s]\n", o->f.chn, argv[1]);
                return 0;
            }
        }
        RPSD_LOG(OSA_LOG_INFO, "[chId:%u]set print %s. debugState:0x%x\n", o->f.chn, argv[1],
                 o->print.load());
        dump(o);
        help();
        return 0;
    }
    if (w0 == "show") {
        static const struct {
            const char* w;
            uint32_t v;
        } kS[] = {{"track", 0x1}, {"3d", 0x2}, {"plate", 0x4}, {"part", 0x8}};
        // Words add up here as they do for print; an unknown word leaves the flags as they are,
        // and the current value is logged in each case.
        if (w1 == "off") o->show = 0;
        if (w1 == "all") o->show = 0xFFFF;
        for (const auto& s : kS)
            if (w1 == s.w) o->show |= s.v;
        RPSD_LOG(OSA_LOG_INFO, "[chId:%u]rpsd showAllTrack:%d\n", o->f.chn,
                 static_cast<int>(o->show));
        help();
        return 0;
    }
    if (w0 == "set") {
        o->realTimeSpace = static_cast<uint8_t>(std::atoi(argv[1]));
        RPSD_LOG(OSA_LOG_INFO, "[chId:%u]rpsd realTimeSpace:%d\n", o->f.chn,
                 o->realTimeSpace.load());
        return 0;
    }
    // Compares only the first four letters, so longer words that begin with "save" are taken too.
    // Text that is not a number counts as 0.
    if (w0.compare(0, 4, "save") == 0) {
        o->isSaveYUV = static_cast<uint8_t>(std::atoi(argv[1]));
        RPSD_LOG(OSA_LOG_INFO, "[chId:%u]rpsd isSaveYUV:%d\n", o->f.chn, o->isSaveYUV.load());
        return 0;
    }
    // Must be tested before "alg", whose three-letter comparison matches this word as well.
    if (w0.compare(0, 8, "algParam") == 0) {
        int st = h->common.SetParamConsole != nullptr
                     ? h->common.SetParamConsole(&h->common, argv[1])
                     : -1;
        if (st != 0)
            RPSD_LOG(OSA_LOG_ERR, "[chId:%u]alg SetParamConsole [%s] fail! ret:%d\n", o->f.chn,
                     argv[1], st);
        return 0;
    }
    if (w0.compare(0, 3, "alg") == 0) {
        RPSD_LOG(OSA_LOG_INFO, "[chId:%u]SetParamConsole debug executed param: %s\n", o->f.chn,
                 argv[1]);
        // Passes on the words after the command, at most ten. As argc is at least 2 here, there is
        // at least one.
        const int n = argc - 1 > 10 ? 10 : argc - 1;
        int st = h->common.Debug != nullptr ? h->common.Debug(&h->common, n, argv + 1) : -1;
        if (st != 0)
            RPSD_LOG(OSA_LOG_ERR, "[chId:%u]alg Debug [%s] fail! ret:%d\n", o->f.chn, argv[1], st);
        return 0;
    }
    help();
    return 0;
}

// ---- frames ---------------------------------------------------------------------------------
void saveYuv(Rpsd* o, const WKFL_FRAME_REC* d) {
    // Cleared first, so one request saves one frame, and a failing attempt is not repeated with
    // every frame.
    o->isSaveYUV = 0;
    uint64_t bytes = static_cast<uint64_t>(d->stride) * d->height;
    if (d->format == 1 || d->format == 3 || d->format == 4) {
        // These formats carry half as many colour bytes as luma bytes: a stride of 1920 and a
        // height of 1080 give 2073600 * 3 / 2 = 3110400. Format 0 is written as luma alone.
        bytes = bytes * 3 / 2;
    } else if (d->format != 0) {
        RPSD_LOG(OSA_LOG_ERR, "rpsd's algorithm don't support this format[%u]!\n", d->format);
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "image[%u]_%dx%d.yuv", d->frmSeq, d->stride, d->height);
    char path[4096];
    if (WKFL_frameDumpPath("/mnt/appdata", name, path, sizeof path) != 0) {
        RPSD_LOG(OSA_LOG_ERR, "fopen %s failed\n", name);
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        RPSD_LOG(OSA_LOG_ERR, "fopen %s failed\n", path);
        return;
    }
    // Reads the planes as one run from virAddr, so the colour data must follow the luma directly.
    // The log line shows the wanted and the written size, which is how a short write can be seen.
    const ssize_t n = ::write(fd, reinterpret_cast<const void*>(d->virAddr), bytes);
    ::close(fd);
    RPSD_LOG(OSA_LOG_INFO, "%s size=%d ret=%d\n", path, static_cast<int>(bytes),
             static_cast<int>(n));
}

// Hands one filled slot to the plug-in. On true the slot belongs to the plug-in until
// releaseImgCb; on false the caller still owns both slot and frame and must give them back.
bool handIn(Rpsd* o, FrameSlot* s) {
    const WKFL_FRAME_REC* d = &s->desc;
    if (o->isSaveYUV == 1) saveYuv(o, d);
    // The filters are sent again when the frame's size or stride changes or when a new module
    // configuration has arrived, and always before the picture that they are to apply to.
    if (d->width != o->lastW || d->height != o->lastH || d->stride != o->lastStride ||
        o->setModuleCfg) {
        o->lastW = d->width, o->lastH = d->height, o->lastStride = d->stride;
        WKFL_frameRegionFilter(&o->regionCmd, &o->iscn, &o->iscn.maskNum);
        int st = WKFL_frameAlgCmd(o->f.handle, &o->regionCmd);
        if (st == 0) st = WKFL_frameAlgCmd(o->f.handle, &o->sizeCmd);
        if (st != 0) {
            RPSD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateAlgorithmInfo]:fail![%d]\n", o->f.chn, st);
            return false;
        }
        RPSD_LOG(OSA_LOG_INFO, "[chId:%u]rpsd_updateRegionFilterInfo done, setModuleCfg:%d\n",
                 o->f.chn, o->setModuleCfg.load());
        // Cleared only after both filters were accepted, so a refused configuration is tried again
        // with the next frame.
        o->setModuleCfg = 0;
    }
    // Replaces the frame's own time stamp while the cost print is on, so that resultThread can
    // subtract it to log the time from hand-in to result.
    if (o->print & kPrCost) s->desc.timeStamp = OSA_getTimeOfJiffies();
    // The mask comes first, then the per-frame configuration that refers to it, then the picture
    // that refers to the configuration. All three are members of the slot and stay valid as long
    // as the plug-in has the picture.
    WKFL_frameFuncMask(&s->mask, o->capValue);
    WKFL_framePerFrame(&s->cfg, &s->mask);
    zvivs_pic_v2_t* img = &s->image;
    // The frame rate is passed in hundredths, 25 as 2500. The slot goes along as the private
    // pointer that slotOf later checks and turns back.
    const uint32_t colour = WKFL_framePicture(
        d, 0, static_cast<uint32_t>(o->f.svcCfg.viGrpCfg.fixedFps) * 100u, s, &s->cfg, img);
    if (colour == 0) RPSD_LOG(OSA_LOG_ERR, "[RPSD] img format:%d wrong.\n", d->format);
    if (o->print & kPrProc)
        RPSD_LOG(OSA_LOG_INFO,
                 "[chId:%u]ProcessImageMulti [seq:%u]  w&h=%u*%u stride=%u color_space=%u "
                 "yAddrV=%p uAddrV=%p yAddrP=%p uAddrP=%p\n",
                 o->f.chn, d->frmSeq, d->width, d->height, d->stride, colour,
                 reinterpret_cast<void*>(d->virAddr),
                 reinterpret_cast<void*>(d->virAddr + uint64_t(d->height) * d->stride),
                 reinterpret_cast<void*>(d->phyAddr),
                 reinterpret_cast<void*>(d->phyAddr + uint64_t(d->height) * d->stride));
    zvivs_pic_v2_t* list[1] = {img};
    int st = o->f.handle->ProcessImageMulti(o->f.handle, 1, list, nullptr);
    if (st != 0) {
        RPSD_LOG(OSA_LOG_ERR, "[RPSD][chId:%u] ProcessImageMulti fail, ret:%d\n", o->f.chn, st);
        return false;
    }
    o->processInCnt++;
    return true;
}

// ---- bring-up and teardown ------------------------------------------------------------------
// The first format, the frame slots on their queue and the rule table.
int setup(WKFL_FRAME* f) {
    auto* o = wkfl::as<Rpsd>(f);
    RPSD_LOG(OSA_LOG_INFO, "WKFL_rpsdCreate chn[%u] scene[%u]\n", f->chn, f->svcCfg.sceneType);
    const ANLS_DATA_FMT& fm = f->svcCfg.viGrpCfg.fmt[0];
    // The configured width stands in for the stride, so a first frame with padded lines already
    // differs and makes handIn send the filters.
    o->lastW = fm.imgWidth, o->lastH = fm.imgHeight, o->lastStride = fm.imgWidth;
    if (setDefaultFormat(o) != 0) RPSD_LOG(OSA_LOG_ERR, "[chId:%u]rpsd SetFormat failed\n", f->chn);
    auto fail = [&](const char* msg) {
        RPSD_LOG(OSA_LOG_ERR, "%s", msg);
        return -1;
    };
    OSA_QueAttrs qa{};
    qa.maxElems = kSlots;
    if (OSA_queCreate(&qa, &o->yuvQue) != 0) {
        // Keeps release from deleting a queue that was never created.
        o->yuvQue = nullptr;
        return fail("[RPSD] create pObj->hYuvFrameQue fail! \n");
    }
    // The queue has room for exactly these slots, so putting a slot back finds room as long as no
    // slot is put twice.
    for (FrameSlot& s : o->frames)
        if (OSA_quePut(o->yuvQue, &s, 1000) != 0) return fail("OSA_quePut:fail!\n");
    o->table = static_cast<RpsdTable*>(OSA_memUCallocAlign(sizeof(RpsdTable), 0));
    if (o->table == nullptr) {
        RPSD_LOG(OSA_LOG_ERR, "OSA_memCalloc size<%u> fail!\n",
                 static_cast<unsigned>(sizeof(RpsdTable)));
        return -1;
    }
    return 0;
}

// The product configuration may name the plug-in library and its configuration file; a path that
// is not set falls back to the built-in one. The pointers refer to f or to literals, so they are
// valid as long as f is.
wkfl::Files files(const WKFL_FRAME* f) {
    RPSD_LOG(OSA_LOG_INFO, "[RPSD][chId:%u] rpsd_algInit in!\n", f->chn);
    const ANLS_PD_RPSD_CFG& pd = f->pdCfg.u.rpsd;
    return {pd.algLibPath[0] != '\0' ? pd.algLibPath : "libzvivs_rpsd_vds_debug.so",
            pd.cfgFilePath[0] != '\0' ? pd.cfgFilePath : "./alg/rpsdCfg/cfg/ivs_model_cfg"};
}

// The configuration file also goes into the capability record; the plug-in's own function mask
// is kept for the frames' per-frame records.
int amendCaps(WKFL_FRAME* f) {
    auto* o = wkfl::as<Rpsd>(f);
    if (WKFL_vdsCfgInCaps(f, files(f).cfg) != 0) return -1;
    RPSD_LOG(OSA_LOG_INFO, "[RPSD][chId:%u] set cfgfile path %s\n", f->chn, f->cfgPath);
    o->capValue = static_cast<uint64_t>(f->caps.func_mask);
    // Pictures are handed in and results fetched on different threads; the plug-in announces
    // finished work through processDoneCb.
    f->caps.schedule_mode = ZVIVS_SCHEDULE_ASYNC;
    f->caps.support_rel_coordinate = 1;
    // Matches handIn, which passes one picture per call.
    f->caps.batch_size = 1;
    return 0;
}

// Last step of bringing up the plug-in, once its handle exists: the init command goes first and
// the plug-in is enabled after that. Either failing fails the bring-up.
int ready(WKFL_FRAME* f) {
    auto* o = wkfl::as<Rpsd>(f);
    RPSD_LOG(OSA_LOG_INFO, "[RPSD][chId:%u] create alg handle success\n", f->chn);
    o->initCmd = zvivs_vds_init_cmd_t{};
    WKFL_frameAlgHead(&o->initCmd, sizeof o->initCmd, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT);
    int st = WKFL_frameAlgCmd(o->f.handle, &o->initCmd);
    if (st != 0) {
        RPSD_LOG(OSA_LOG_ERR, "[RPSD][chId:%u] UpdateAlgorithmInfo] fail, ret:%d\n", f->chn, st);
        return -1;
    }
    RPSD_LOG(OSA_LOG_INFO, "[RPSD][chId:%u] UpdateAlgorithmInfo(init) success\n", f->chn);
    ivs_handle_t* h = f->handle;
    // SetEnable is not in kNeeds, hence the test for null; a plug-in without it counts as failed.
    st = h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, 1) : -1;
    if (st != 0) {
        RPSD_LOG(OSA_LOG_ERR, "[RPSD][chId:%u] SetEnable fail, ret:%d\n", f->chn, st);
        return -1;
    }
    RPSD_LOG(OSA_LOG_INFO, "[RPSD][chId:%u] rpsd_algInit out!\n", f->chn);
    return 0;
}

// Pauses the video so that no new frames are asked for while the rest is taken down. The result of
// the pause is not looked at.
int stop(WKFL_FRAME* f) {
    RPSD_LOG(OSA_LOG_INFO, "[RPSD] WKFL_rpsdDelete\n");
    RPSD_LOG(OSA_LOG_INFO, "[RPSD][chId:%u]rpsd_ctrlVideoData cmd:%d\n", f->chn, 2);
    WKFL_frameVideo(f, SI_CTRL_PAUSE);
    return 0;
}

int detach(WKFL_FRAME* f) {
    RPSD_LOG(OSA_LOG_INFO, "[RPSD][chId:%u] alg deinit\n", f->chn);
    return 0;
}

// Also runs over a half-finished setup, so both members are tested. The slots are part of the
// object and need no freeing of their own.
void release(WKFL_FRAME* f) {
    auto* o = wkfl::as<Rpsd>(f);
    if (o->yuvQue != nullptr) OSA_queDelete(o->yuvQue);
    if (o->table != nullptr) OSA_memUFree(o->table);
}

}  // namespace

extern "C" {

// Counts the cars in each space and decides when a count is stable. A count is taken over only
// after it has repeated for more than stableFrames results; until then stable keeps its old value.
// The function takes no lock, so the caller must keep the table from changing. Events are not
// produced here: changed is left for buildResult to consume.
void WKFL_rpsdCountSpaces(uint8_t* tableBytes, const RPSD_CAR* cars, uint32_t carNum) {
    RpsdTable& table = *reinterpret_cast<RpsdTable*>(tableBytes);
    const uint32_t rules = ruleCount(table);
    for (uint32_t i = 0; i < rules; ++i) {
        RpsdRule& rule = table.rules[i];
        const uint32_t threshold = rule.stableFrames;
        for (uint32_t j = 0; j < capped(rule.statusSpaces); ++j) {
            RpsdSpace& sp = rule.spaces[j];
            // the polygon's bounding box first: most cars lie outside most spaces
            const uint32_t pn =
                sp.polygon.point_num < RPSD_POINTS_MAX ? sp.polygon.point_num : RPSD_POINTS_MAX;
            // Starting from the opposite extremes makes the box empty for a polygon without
            // points, and every car is then skipped.
            int16_t x0 = INT16_MAX, y0 = INT16_MAX, x1 = INT16_MIN, y1 = INT16_MIN;
            for (uint32_t p = 0; p < pn; ++p) {
                const int16_t x = sp.polygon.points[p].x, y = sp.polygon.points[p].y;
                x0 = x < x0 ? x : x0, x1 = x > x1 ? x : x1, y0 = y < y0 ? y : y0,
                y1 = y > y1 ? y : y1;
            }
            uint32_t now = 0;
            for (uint32_t k = 0; k < carNum; ++k) {
                const RPSD_CAR& c = cars[k];
                // Leaves out cars without an id or with a centre at or below 0 in either axis,
                // then those outside the box. Cars exactly on the edge of the box go on to the
                // polygon test, which decides.
                if (c.id == 0 || c.cx <= 0 || c.cy <= 0 || c.cx < x0 || c.cx > x1 || c.cy < y0 ||
                    c.cy > y1)
                    continue;
                if (inSpace(sp, c.cx, c.cy)) ++now;
            }
            sp.now = now;
            // With stableFrames at 25 and a count going from 0 to 1, the first result with 1 sets
            // frames to 0, the next 25 raise it to 25, and the one after that reaches 26 and makes
            // 1 the stable count. Any other count in between starts the wait again.
            if (now == sp.prev) {
                sp.frames++;
                if (sp.frames > threshold) {
                    sp.stable = now;
                    // Compared with the count last reported and not with the previous stable one,
                    // so a count that returns to the reported value raises nothing.
                    if (now != sp.status) sp.changed = 1;
                }
            } else {
                sp.frames = 0;
            }
            sp.prev = now;
        }
    }
}

}  // extern "C"

namespace {

// Takes one frame from the data thread. On 0 the frame is with the plug-in and releaseImgCb will
// release it; on each way out with -1 it has been released here, so the caller must not release it
// again.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* o = wkfl::as<Rpsd>(f);
    o->recvTotalCnt++;
    if (!o->enable) {
        RPSD_LOG(OSA_LOG_DBG, "[chId:%u]rpsdEnable:%u, sequence:%u\n", o->f.chn, o->enable.load(),
                 d->frmSeq);
        releaseFrame(o, d->frmSeq);
        return -1;
    }
    void* v = nullptr;
    // Does not wait. When all ten slots are with the plug-in, the new frame is dropped and the
    // counters are dumped to show where frames are held.
    if (OSA_queGet(o->yuvQue, &v, OSA_TIMEOUT_NONE) != 0 || v == nullptr) {
        dump(o);
        RPSD_LOG(OSA_LOG_ERR, "[RPSD] get yuv buffer fail\n");
        releaseFrame(o, d->frmSeq);
        return -1;
    }
    auto* s = static_cast<FrameSlot*>(v);
    // A reused slot still holds the pointers and counts of its last frame; all of them, refs
    // included, have to start from zero.
    std::memset(s, 0, sizeof *s);
    std::memcpy(&s->desc, d, sizeof s->desc);
    if (handIn(o, s)) return 0;
    // The plug-in did not take the picture, so slot and frame are returned here instead of in
    // releaseImgCb.
    if (OSA_quePut(o->yuvQue, s, OSA_TIMEOUT_NONE) != 0)
        RPSD_LOG(OSA_LOG_ERR, "[RPSD] put que to hYuvFrameQue fail\n");
    releaseFrame(o, d->frmSeq);
    return -1;
}

// Handle functions the workflow cannot do without. GetResults, ReleaseResults and
// ProcessImageMulti are called above without a test for null and therefore must stay in this list;
// the optional console and enable functions are tested where they are used.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(GetResults),
                         WKFL_HANDLE_SLOT(ProcessImageMulti),
                         WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                         WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                         WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo),
                         WKFL_HANDLE_SLOT(ReleaseResults)};

// What the common code needs to load and open the plug-in: the callbacks, the required functions,
// the hooks that adjust the capabilities and finish the start, and a log text for each step that
// can fail. The callbacks are stored as plain pointers, so the compiler does not check their
// signatures against the plug-in's.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("[RPSD][chId:%u]dlopen  fail!\n", wkfl::kChn),
    .setCfg = wkfl::err("[RPSD][chId:%u] set cfg file fail, ret:%d\n", wkfl::kChn),
    .init = wkfl::err("[RPSD][chId:%u] ZVIVS_VDS_Init fail, ret:%d\n", wkfl::kChn),
    .getCap = wkfl::err("[RPSD][chId:%u] ZVIVS_VDS_GetCap fail, ret:%d\n", wkfl::kChn),
    .create = wkfl::err("[RPSD][chId:%u] ZVIVS_VDS_CreateHandle failed, ret:%d\n", wkfl::kChn),
    .missing = wkfl::err("[RPSD] options func is NULL!\n"),
    .regRelease = wkfl::err("[RPSD][chId:%u] RegReleaseImageCallBack fail, ret\n", wkfl::kChn),
    .regDone = wkfl::err("[RPSD][chId:%u] RegProcessDoneCallBack fail, ret:%d\n", wkfl::kChn),
    .failed = wkfl::err("rpsd create fail\n"),
    .doneFirst = true,
    .release = reinterpret_cast<void*>(releaseImgCb),
    .done = reinterpret_cast<void*>(processDoneCb),
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .ready = ready,
};

// The module's description for the common frame code. That code works with a WKFL_FRAME, which is
// the first member of Rpsd, and the hooks cast it back. The slot size given here must stay the
// RPSD_RESULT_SIZE that resultThread clears and buildResult fills.
const WKFL_MODULE kRpsd = {
    .k = {"rpsd", "%s_%u", kMagic, kSlots, "rpsd_GetResultFunc", -1, "[RPSD] param error\n",
          "[RPSD] param error\n"},
    .logModule = "libdsp-rpsd",
    .alloc = wkfl::allocOf<Rpsd>,
    .free = wkfl::freeOf<Rpsd>,
    .noObject = wkfl::err("[RPSD] WKFL_RpsdObject malloc fail!\n"),
    .noLock = wkfl::err("create mutex failed\n").then("rpsd create fail\n"),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n").then("rpsd create fail\n"),
    .pdCfg =
        wkfl::err("[chId:%u] ANLS_pdCfgGetInfo failed.\n", wkfl::kChn).then("rpsd create fail\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResult = RPSD_RESULT_SIZE,
    .slotsFail = wkfl::err("pObj->pDataInfos[i].pResultInfo is null, return fail.\n")
                     .then("rpsd create fail\n"),
    .plugin = &kPlugin,
    .resultLoop = resultThread,
    .noSem = wkfl::err("OSA_semCreate failed!\n").then("rpsd create fail\n"),
    .noThread = wkfl::err("OSA_thrCreateEx failed, ret:%d!\n").then("rpsd create fail\n"),
    .console = debugCmd,
    .consoleSoft = true,
    .stop = stop,
    .detach = detach,
    .release = release,
    .threadStop = wkfl::err("[RPSD][chId:%u] OSA_semPost failed!\n", wkfl::kChn),
    .destroyFail = wkfl::err("[RPSD][chId:%u] Destroy fail, ret:%d\n", wkfl::kChn),
    .uninitFail = wkfl::err("[chId:%u]ZVIVS_VDS_UnInit fail! ret:%d\n", wkfl::kChn),
    .deleted = wkfl::info("[RPSD] WKFL_rpsdDelete success\n"),
    .destroyOk = wkfl::info("[RPSD][chId:%u] alg destroy success.\n", wkfl::kChn),
    .thrDeleteFail = wkfl::err("[RPSD] del ResultTask failed, ret:%d\n"),
    .semDeleteFail = wkfl::err("OSA_semDelete failed, ret:%d\n"),
    .nullMsg = wkfl::err("WKFL_rpsdConfig fail!\n"),
    .received = wkfl::info("[RPSD][chId:%u]config receive cmd=%s\n", wkfl::Args::ChnTag),
    .command = config,
    .cfgLocked = false,
    .nullFrame = wkfl::err("input param error, pObj:%p, pData:%p\n", wkfl::Args::Ptrs),
    .nullOut = wkfl::err("input param is NULL\n"),
    .feed = feed,
    .resultSize = RPSD_RESULT_SIZE,
    .badSize = RPSD_RESULT_SIZE,
    .sizeCheck = {wkfl::err("WKFL_rpsdGetRstCapacity error\n"),
                  wkfl::err("WKFL_rpsdGetRstCapacity error\n")},
    .resultPutFail = wkfl::err("[RPSD][chId:%u] put que to hResultQueFree fail\n", wkfl::kChn),
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

extern "C" const WkfBox* WKFL_rpsdRow(void) {
    return wkfl::rowOf<kRpsd>();
}
