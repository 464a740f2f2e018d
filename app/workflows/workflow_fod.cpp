// The foreign-object workflow, row 20 of the workflow table, scene 88. Its plug-in reports
// objects on the road; the workflow keeps a record per object and raises an alarm when one has
// stayed for the rule's duration, then again every repeat interval. One pool of 24 slots serves
// frames and results: the plug-in's release puts a frame's slot on the result queue, so get-result
// gives frames back to the channel in the order the plug-in released them, between the results.
#include "app/workflows/workflow_fod.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"
#include "platform/path/Environment.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#define FOD_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x10341200u;
// The longest path in characters; cfgPath has one more byte for the terminator. A product path
// beyond this is cut by snprintf, a longer debug path is refused whole.
constexpr size_t kCfgPathMax = 99;
constexpr uint32_t kPrFrame = 1, kPrCost = 2, kPrAlarm = 4, kPrTrack = 8;

// The state of a slot, kept in rztFlags. result() tests the values as bits, so 1 and 2 must stay
// distinct bits; 0 matches neither test, and such a slot would just go back to the pool.
enum SlotStatus : uint32_t { kInPlugin = 0, kFrameBack = 1, kResult = 2 };

struct Fod {
    WKFL_FRAME f;  // first: its magic is the module's
    char cfgPath[kCfgPathMax + 1];
    alignas(8) uint8_t initCmd[128];
    FOD_RULE_BODY savedRule;
    // 0 until a rule with index 0 has arrived, then 1. It also scales the length that goes into
    // the CRC, so with 0 the CRC covers no bytes and updateRule refuses.
    uint32_t savedCount;
    uint32_t crc;
    // Tells "no set remembered" from a remembered CRC that happens to be 0.
    uint8_t crcSet;
    std::atomic<uint32_t> rulesValid;  // set by the configuration, read on the data thread
    WKFL_REGIONS regionSet;
    WKFL_REGIONS maskSet;
    WKFL_REGION_FILTER filterCmd;
    zvivs_rule_cfg_t rule;
    zvivs_alert_region_info_t ruleRegion;
    zvivs_funcfg_iaa_common_region_t ruleParam;
    uint32_t sensitivity, threshold;
    OSA_MutexHndl recLock;  // the records; f.lock: the configuration
    FOD_RECORDS_T records;
    // Indices into records.rec, written by WKFL_fodRecordsUpdate and read by buildBlock. They mean
    // something only while recLock is held across both, because a clear in between would empty the
    // records they point to.
    uint16_t alarmList[FOD_RECORDS];
    std::atomic<uint32_t> enable;
    volatile uint32_t print;
    // One picture per slot, picked by the slot's index. The plug-in holds a pointer to it after
    // feed has returned, so it has to live here and not on the stack, and it may be refilled only
    // once its slot has come back to the pool.
    zvivs_pic_v2_t images[FOD_SLOTS];
};

// Guards the single computation of g_size. buildBlock reads g_size directly, so WKFL_fodResultSize
// must have run before the first result; blockSize, the hook for the slots' result size, calls it.
std::once_flag g_sizeOnce;
uint32_t g_size = 0;

// Gives one frame back to the channel. feed uses it for frames it turns away and release() for
// those left in the queue at teardown. A missing hook or a failing call is logged and not reported
// to the caller.
void releaseFrame(Fod* o, uint32_t seq) {
    const SubIliParam& sp = o->f.param;
    if (o->print & kPrFrame) FOD_LOG(OSA_LOG_INFO, "release frame seq:%u\n", seq);
    if (sp.OpReleaseData == nullptr || sp.OpReleaseData(sp.service, seq) != 0)
        FOD_LOG(OSA_LOG_ERR, "OpReleaseData err !!!\n");
}

// Works for both kinds of slot: feed copies the frame record into a frame's slot, and handleItem
// copies that same record into the result's slot, so a result carries the sequence number of its
// frame.
uint32_t seqOf(const WKFL_SLOT* s) {
    return reinterpret_cast<const WKFL_FRAME_REC*>(s->desc)->frmSeq;
}

int setDefaultFormat(Fod* o) {
    int st = WKFL_frameSetSvcFormat(&o->f);
    if (st != 0) FOD_LOG(OSA_LOG_ERR, "SetFormat fail! ret:%d\n", st);
    return st;
}

// A channel without OpControl yields -1, so callers see it in the same way as a refused command.
int ctrlVideoData(Fod* o, uint32_t code) {
    const SubIliParam& sp = o->f.param;
    int st = sp.OpControl != nullptr ? sp.OpControl(sp.service, code) : -1;
    if (st != 0)
        FOD_LOG(OSA_LOG_ERR, "OpControl fail! ret:%d cmd:%d\n", st, static_cast<int>(code));
    return st;
}

// The region filter 0x2002 with the two sets (the mask set stays empty).
int sendFilter(Fod* o) {
    WKFL_frameRegionFilter(&o->filterCmd, &o->regionSet, &o->maskSet);
    return WKFL_frameAlgCmd(o->f.handle, &o->filterCmd);
}

// Replaces the region with one polygon of n points, given as x,y pairs of 16 bits, hence 4 bytes a
// point: 4 points copy 16 bytes. The caller must keep n within FOD_REGION_POINTS, as nothing is
// checked here. Both sets are wiped first so that no points of a longer earlier polygon stay
// behind. The plug-in learns of the change when sendFilter follows.
void setRegion(Fod* o, const int16_t* pts, uint32_t n) {
    o->regionSet = WKFL_REGIONS{};
    o->maskSet = WKFL_REGIONS{};
    o->regionSet.count = 1;
    o->regionSet.regions[0].num = n;
    std::memcpy(o->regionSet.regions[0].pts, pts, 4u * n);
}

// ---- plug-in callbacks ----------------------------------------------------------------------
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    // The plug-in calls this when it has finished with pictures. Null entries and pictures without
    // a slot of ours are skipped, and the rest of the batch is still handled; a count of 0 or less
    // does nothing and returns 0.
    auto* o = static_cast<Fod*>(user);
    if (o == nullptr || images == nullptr) return -1;
    for (int32_t i = 0; i < count; ++i) {
        if (images[i] == nullptr) continue;
        WKFL_SLOT* s = WKFL_frameSlotOf(&o->f, images[i]->priv);
        if (s == nullptr) {
            FOD_LOG(OSA_LOG_ERR, "release image is not ours\n");
            continue;
        }
        // The flag has to be set before the put: once the slot is in the queue, result() may take
        // it at once and decides by this flag whether a frame goes back to the channel.
        s->rztFlags = kFrameBack;
        if (o->print & kPrFrame) FOD_LOG(OSA_LOG_INFO, "put frame to free seq:%u\n", seqOf(s));
        OSA_quePut(o->f.comm.hFrameQueFull, s, OSA_TIMEOUT_FOREVER);
    }
    return 0;
}

// Just signals that work is done. Fetching the results is left to resultThread, so GetResults is
// not called from inside the plug-in's own callback.
int32_t processDoneCb(void* user) {
    auto* o = static_cast<Fod*>(user);
    int st = o != nullptr ? WKFL_framePostDone(&o->f) : -1;
    if (st != 0) FOD_LOG(OSA_LOG_ERR, "OSA_semPost fail! ret:%d\n", st);
    return st;
}

// ---- results --------------------------------------------------------------------------------
// The block of one result item into the slot; false when it holds neither alarms nor objects.
bool buildBlock(Fod* o, WKFL_SLOT* r, const zvivs_vds_result_t* item, uint32_t alarmNum) {
    // A null list counts as no objects, a negative count becomes 0, and a large one is cut to
    // FOD_OBJS_MAX, which is also the size of the array so[] below.
    int32_t objNr = item->obj_ptr != nullptr ? item->obj_nr : 0;
    if (objNr < 0) objNr = 0;
    if (objNr > static_cast<int32_t>(FOD_OBJS_MAX)) {
        FOD_LOG(OSA_LOG_WARN, "fod objNum:%d cut to %u\n", static_cast<int>(objNr), FOD_OBJS_MAX);
        objNr = FOD_OBJS_MAX;
    }
    // With nothing to tell, false makes handleItem return the slot to the pool, so an empty
    // picture produces no result for the reader.
    if (alarmNum == 0 && objNr == 0) return false;
    IVF_FMM_HANDLE fmm = nullptr;
    if (WKFL_comm_fmmBind(&fmm, r->result, g_size, 2, FOD_AREA_TYPE) != 0) return false;
    // The object segment is 32 bytes plus 36 for each object: 3 objects need 140 bytes. With no
    // objects the length is 0 and the second segment is not requested, so a null s1 is a failure
    // only when objLen is above 0.
    const uint32_t objLen = objNr > 0 ? 32 + 36 * static_cast<uint32_t>(objNr) : 0;
    auto* s0 = static_cast<uint8_t*>(
        WKFL_comm_fmmGet(fmm, FOD_HEAD_BYTES + FOD_ALARM_BYTES * alarmNum, 0));
    uint8_t* s1 = s0 != nullptr && objLen > 0
                      ? static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, objLen, 1))
                      : nullptr;
    // The fmm handle was bound above, so this way out must unbind it too. Nothing has been written
    // to the segments yet.
    if (s0 == nullptr || (objLen > 0 && s1 == nullptr)) {
        FOD_LOG(OSA_LOG_ERR, "memory not enough\n");
        WKFL_comm_fmmUnBind(fmm);
        return false;
    }
    const uint32_t s0Len = FOD_HEAD_BYTES + FOD_ALARM_BYTES * alarmNum;
    FOD_HEAD head = {};
    // length covers both segments, and objLen tells how much of it is the object segment; it is 0
    // when the block holds alarms alone.
    head.length = s0Len + objLen, head.objLen = objLen, head.alarmNum = alarmNum;
    head.timeMs = OSA_getCurTimeInMsec(), head.frameSeq = seqOf(r);
    std::memcpy(s0, &head, sizeof head);
    for (uint32_t i = 0; i < alarmNum; ++i) {
        // Alarms are built from the stored records, not from the item's object list, which is why
        // the caller must still hold recLock here.
        const FOD_RECORD& rec = o->records.rec[o->alarmList[i]];
        const FOD_ALARM a{0,
                          o->savedRule.ruleType,
                          o->savedRule.ruleId,
                          1,
                          rec.id,
                          rec.cls,
                          {rec.rect[0], rec.rect[1], rec.rect[2], rec.rect[3]}};
        std::memcpy(s0 + FOD_HEAD_BYTES + FOD_ALARM_BYTES * i, &a, sizeof a);
    }
    if (s1 != nullptr) {
        WKFL_SCENE_OBJ so[FOD_OBJS_MAX];
        for (int32_t i = 0; i < objNr; ++i) {
            const zvivs_pub_obj_info_t& ob = item->obj_ptr[i];
            const int l = ob.rect[0], t = ob.rect[1], rr = ob.rect[2], b = ob.rect[3];
            // Turns left, top, right, bottom into centre and half size. For 100,200,301,400 the
            // centre is 200,300 and the half size 100,100: the odd width of 201 loses its last
            // pixel to integer division.
            so[i] = WKFL_SCENE_OBJ{ob.id,
                                   static_cast<uint32_t>(ob.type),
                                   static_cast<uint32_t>(ob.state),
                                   static_cast<int16_t>(l + (rr - l) / 2),
                                   static_cast<int16_t>(t + (b - t) / 2),
                                   static_cast<int16_t>((rr - l) / 2),
                                   static_cast<int16_t>((b - t) / 2)};
        }
        WKFL_sceneObjects(FOD_OBJ_KIND, so, static_cast<uint32_t>(objNr), s1);
    }
    // The length runs from the start of the block to the header memory of segment 0, plus the tail
    // size. Both values are asked from fmm, so this must come before the unbind.
    r->resultLen = static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                         static_cast<uint8_t*>(r->result)) +
                   IVF_fmmGetTailSize(fmm);
    WKFL_comm_fmmUnBind(fmm);
    return true;
}

// Turns one plug-in result into a queued slot. Two slots take part: fs, which holds the frame, is
// only read here and goes back through releaseImgCb, while r is a second slot from the same pool
// for the result. An item without a picture is ignored, since the frame's record is found through
// the picture's priv.
void handleItem(Fod* o, const zvivs_vds_result_t* item) {
    if (item == nullptr || item->image == nullptr) return;
    WKFL_SLOT* fs = WKFL_frameSlotOf(&o->f, item->image->priv);
    if (fs == nullptr) {
        FOD_LOG(OSA_LOG_ERR, "GetResult image without our slot\n");
        return;
    }
    if (o->print & kPrFrame)
        FOD_LOG(
            OSA_LOG_INFO, "GetResult seq:%u deltaTime:%llu\n", seqOf(fs),
            static_cast<unsigned long long>(
                OSA_getTimeOfJiffies() - reinterpret_cast<WKFL_FRAME_REC*>(fs->desc)->timeStamp));
    // Frames and results compete for this pool. When it yields no slot the item is dropped before
    // the records are touched, so no alarm is counted as raised; one that is due can still be
    // raised by a later item that reports the object.
    WKFL_SLOT* r = WKFL_frameSlotTake(&o->f, 0);
    if (r == nullptr) {
        FOD_LOG(OSA_LOG_ERR, "OSA_queGet fail! ret:%d\n", -1);
        return;
    }
    r->rztFlags = kResult;
    std::memcpy(r->desc, fs->desc, WKFL_FRAME_REC_SIZE);
    // the plug-in's objects, within their room
    FOD_OBJ objs[FOD_RECORDS];
    uint32_t n = 0;
    const int32_t nr = item->obj_ptr != nullptr ? item->obj_nr : 0;
    // Two limits differ on purpose of size: here up to FOD_RECORDS objects reach the records,
    // while buildBlock lists up to FOD_OBJS_MAX in the block.
    for (int32_t i = 0; i < nr && n < FOD_RECORDS; ++i) {
        const zvivs_pub_obj_info_t& ob = item->obj_ptr[i];
        objs[n].id = ob.id, objs[n].type = ob.type, objs[n].state = ob.state;
        std::memcpy(objs[n].rect, ob.rect, sizeof ob.rect);
        if (o->print & kPrAlarm)
            FOD_LOG(OSA_LOG_INFO, "record objId:%u state:%d objType:%d subType:%d\n", ob.id,
                    ob.state, ob.type, ob.sub_type);
        ++n;
    }
    // One lock spans the update and the building of the block. cmdRules clears the records under
    // the same lock; if it got in between, the indices in alarmList would lead to zeroed records
    // and the alarms would go out with id 0.
    OSA_mutexLock(o->recLock);
    uint32_t alarms = WKFL_fodRecordsUpdate(&o->records, objs, n, OSA_getCurTimeInMsec(),
                                            o->alarmList, FOD_ALARMS_MAX);
    const bool keep = buildBlock(o, r, item, alarms);
    OSA_mutexUnlock(o->recLock);
    // The hook comes before the put because r still belongs to this thread here. After the put,
    // result() may copy it out and return it to the pool, and seqOf(r) could then read another
    // frame's record. A failing hook is logged and the result is still queued.
    if (keep && alarms > 0) {
        const SubIliParam& sp = o->f.param;
        if (sp.OpNonRtResultHook == nullptr || sp.OpNonRtResultHook(sp.service, seqOf(r)) != 0)
            FOD_LOG(OSA_LOG_WARN, "OpNonRtResultHook ERROR!!!\n");
    }
    if (keep)
        OSA_quePut(o->f.comm.hFrameQueFull, r, OSA_TIMEOUT_FOREVER);
    else
        WKFL_frameSlotGive(&o->f, r);
}

// Sleeps until a post arrives, then fetches, handles and releases what the plug-in has ready,
// until the workflow is quitting.
int resultThread(void* arg) {
    auto* o = static_cast<Fod*>(arg);
    FOD_LOG(OSA_LOG_INFO, "%s pid=%d tid=%d\n", "FOD_vds_getResultFunc", OSA_thrGetPid(),
            OSA_thrGetTid());
    ivs_handle_t* h = o->f.handle;
    while (!WKFL_frameQuitting(&o->f)) {
        if (OSA_semPend(o->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            FOD_LOG(OSA_LOG_WARN, "OSA_semPend failed !!!\n");
            continue;
        }
        // The quit state is tested again after waking, since the post may have come from a stop
        // and not from a finished picture; the plug-in should then not be asked for results.
        if (WKFL_frameQuitting(&o->f)) break;
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        // The items stay the plug-in's until ReleaseResults. handleItem copies the objects and the
        // frame record out of them, so nothing queued points into an item afterwards.
        int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            FOD_LOG(OSA_LOG_ERR, "GetResult fail! ret:%d\n", st);
            continue;
        }
        // Another count than 1 is merely logged; the loop below handles whatever number came,
        // including 0.
        if (nums != 1) FOD_LOG(OSA_LOG_DBG, "imageNum error. %d\n", static_cast<int>(nums));
        for (int32_t i = 0; items != nullptr && i < nums; ++i) handleItem(o, items[i]);
        // A failed fetch leaves the loop running, but a failed release ends the thread, and from
        // then on no more results are collected.
        if (nums > 0 && (st = h->ReleaseResults(h, nums, items)) != 0) {
            FOD_LOG(OSA_LOG_ERR, "ReleaseResults fail! ret:%d\n", st);
            break;
        }
    }
    // Stored last and with release order, so a thread that reads 0 with acquire order also sees
    // everything this thread wrote before.
    __atomic_store_n(&o->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- configuration --------------------------------------------------------------------------
const char* const kHelp[] = {
    "print    [off|frame|cost|alarm|track|all]",
    "alg      [cmd]   : alg (*Debug), cmd[help, que, mem, sys, pl, logView] ",
    "algParam [param] : alg (*SetParamConsole), param[DebugApp/DebugOD...]  ",
};

// Serves both the debug console and the "GNRL" command. The magic and each argv entry are checked
// before the first strcmp, so a null word gives -1.
int debugCmd(int argc, char** argv, void* user) {
    auto* o = static_cast<Fod*>(user);
    if (o == nullptr || o->f.magic != kMagic || argc < 0 || (argc > 0 && argv == nullptr))
        return -1;
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc >= 2 && std::strcmp(argv[0], "print") == 0) {
        static const struct {
            const char* w;
            uint32_t bits;
        } kWords[] = {
            {"frame", kPrFrame}, {"cost", kPrCost}, {"alarm", kPrAlarm}, {"track", kPrTrack}};
        if (std::strcmp(argv[1], "off") == 0) {
            o->print = 0;
        } else if (std::strcmp(argv[1], "all") == 0) {
            o->print = kPrFrame | kPrCost | kPrAlarm | kPrTrack;
        } else {
            bool found = false;
            // Words add up: "print frame" and then "print alarm" leave bits 1 and 4, that is 5.
            // Switching a single one off again takes "print off" followed by the words still
            // wanted.
            for (const auto& w : kWords)
                if (std::strcmp(argv[1], w.w) == 0) o->print |= w.bits, found = true;
            if (!found) {
                FOD_LOG(OSA_LOG_ERR, "Unsupported print cmd[%s]\n", argv[1]);
                return 0;
            }
        }
        FOD_LOG(OSA_LOG_INFO, "set print %s.\n", argv[1]);
        return 0;
    }
    // Logs the parameter and falls through on purpose: the command itself is carried out, like all
    // other words and a bare "print", by WKFL_trafficDebug.
    if (argc >= 1 && std::strcmp(argv[0], "alg") == 0)
        FOD_LOG(OSA_LOG_INFO, "SetParamConsole debug executed param: %s\n",
                argc > 1 ? argv[1] : "");
    // The 3 is the number of lines in kHelp and must change together with that array.
    return WKFL_trafficDebug(&o->f, argc, argv, "fod", nullptr, 0, kHelp, 3,
                             "hAlgHandle is NULL\n");
}

// Sends the saved rule when it is enabled and of type 1; false otherwise.
bool updateRule(Fod* o) {
    const FOD_RULE_BODY& r = o->savedRule;
    if (o->savedCount == 0 || r.enable == 0 || r.ruleType != 1) {
        FOD_LOG(OSA_LOG_ERR, "FOD_vds_updateRule don't have valid rule. %u\n", o->savedCount);
        return false;
    }
    // The rule gives seconds and the records count milliseconds: a duration of 30 becomes 30000.
    o->records.durationMs = r.duration * 1000u;
    o->records.repeatMs = r.repeatInterval * 1000u;
    o->sensitivity = r.sensitivity;
    // Sensitivity 5 gives threshold 49, and 1 gives 9.
    o->threshold = o->sensitivity * 10 - 1;
    // Rule, region and parameter are members, not locals, so the addresses passed to
    // WKFL_frameRule outlive this call. They are wiped before filling so that fields not set below
    // are zero and not left over from the previous rule.
    std::memset(&o->rule, 0, sizeof o->rule);
    std::memset(&o->ruleRegion, 0, sizeof o->ruleRegion);
    o->ruleRegion.word0 = sizeof o->ruleRegion;
    o->ruleRegion.alert_region.point_num = 4;
    // The rule itself covers the full square from 0 to 1023. A smaller area comes from "ISCN" and
    // reaches the plug-in through the filter, so changing the area does not need the rule to be
    // sent again.
    const zvivs_point_t pts[4] = {{0, 0}, {0, 1023}, {1023, 1023}, {1023, 0}};
    std::memcpy(o->ruleRegion.alert_region.points, pts, sizeof pts);
    zvivs_funcfg_iaa_common_region_t& param = o->ruleParam;
    std::memset(&param, 0, sizeof param);
    param.head.byte_size = sizeof param;
    param.head.func_type = ZVIVS_IAA_FUNC_TYPE_COMMON_REGION_RULE;
    param.head.func_en = 1;
    param.thresh_sec = static_cast<int32_t>(o->records.durationMs);
    param.repeat_sec = static_cast<int32_t>(o->records.repeatMs);
    param.sensity = static_cast<int32_t>(o->sensitivity);
    param.word172 = 48;  // the plug-in's own
    WKFL_frameRule(&o->rule, 0, 1, 1, &o->ruleRegion, &o->ruleParam);
    ivs_handle_t* h = o->f.handle;
    // UpdateRuleInfo is not among kNeeds, so a plug-in may lack it; that is treated as a refusal.
    int st = h->common.UpdateRuleInfo != nullptr ? h->common.UpdateRuleInfo(&h->common, 1, &o->rule)
                                                 : -1;
    if (st != 0) {
        FOD_LOG(OSA_LOG_ERR, "UpdateRuleInfo fail! ret=%d\n", st);
        return false;
    }
    // The threshold travels apart from the rule. If this second step fails, the whole update
    // counts as failed although the rule was accepted; cmdRules then forgets the CRC, and sending
    // the same set again repeats both steps.
    if ((st = WKFL_frameAlgWord(o->f.handle, 0x200d, o->threshold)) != 0) {
        FOD_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo sensitivity fail! ret:%d\n", st);
        return false;
    }
    FOD_LOG(OSA_LOG_INFO, "updateRule duration:%d repeatInterval:%d sensitive:%d threshold:%d\n",
            static_cast<int>(o->records.durationMs), static_cast<int>(o->records.repeatMs),
            static_cast<int>(o->sensitivity), static_cast<int>(o->threshold));
    return true;
}

// A set of rules arrives as one message per rule, with index and total in the first two bytes.
// Just the rule with index 0 is kept, and the set takes effect with its last message. With total
// 3, index 0 is saved, index 1 changes no rule, and index 2 triggers the CRC check and the update
// with the rule saved from index 0.
int cmdRules(Fod* o, const uint8_t* b, uint32_t len) {
    if (len < FOD_RULE_BYTES) {
        FOD_LOG(OSA_LOG_ERR, "fod ISET body too short:%u\n", len);
        return -1;
    }
    const uint8_t index = b[0], total = b[1];
    // An empty set makes feed turn frames away. Forgetting the CRC matters: the same rules sent
    // later then go to the plug-in again and are not taken for a repeat.
    if (total == 0) {
        o->rulesValid = 0;
        o->crc = 0, o->crcSet = 0;
        FOD_LOG(OSA_LOG_INFO, "fod ISET total 0: processing stops\n");
    } else {
        // This only warns. An index of 4 with total 3 is neither saved nor seen as the last
        // message, so the rule in force stays.
        if (index >= total)
            FOD_LOG(OSA_LOG_WARN, "rule index err, index:%d total:%d ruleId:%d, max:%d\n", index,
                    total, b[3], 1);
        if (index == 0) {
            std::memcpy(&o->savedRule, b, FOD_RULE_BYTES);
            o->savedCount = 1;
            FOD_LOG(OSA_LOG_INFO, "save rule, index:%d total:%d ruleId:%d enable:%d ruleType:%d\n",
                    index, total, b[3], b[2], static_cast<int>(o->savedRule.ruleType));
        }
        if (index + 1 == total) {
            // The CRC covers the saved message from its first byte, index and total included, so
            // the same rule in a set of another size counts as a new configuration.
            const uint32_t crc = SDCom_crc32c(&o->savedRule, FOD_RULE_BYTES * o->savedCount);
            if (o->crcSet && crc == o->crc) {
                // The plug-in already holds this set, so it is not sent again.
                o->rulesValid = 1;
                FOD_LOG(OSA_LOG_INFO, "fod recieved the same rule configuration, crc32=%08x\n",
                        crc);
            } else {
                o->crc = crc, o->crcSet = 1;
                if (updateRule(o)) {
                    o->rulesValid = 1;
                    FOD_LOG(OSA_LOG_INFO, "update (ISET) success!\n");
                } else {
                    // A set the plug-in never took is no set to match: sent again, it is tried
                    // again rather than made valid unsent (a disabled rule would then run).
                    o->rulesValid = 0;
                    o->crc = 0, o->crcSet = 0;
                    FOD_LOG(OSA_LOG_ERR, "update (ISET) fail! ret:%d\n", -1);
                }
            }
        }
    }
    // Reached by each message that was long enough, even a repeat of the same set or a middle one.
    // The objects' times start afresh: one that had stayed 50 of 60 seconds must stay the full 60
    // again. The lock is needed because the result thread may be updating the records.
    OSA_mutexLock(o->recLock);
    WKFL_fodRecordsClear(&o->records);
    OSA_mutexUnlock(o->recLock);
    return 0;
}

// The body is a 4-byte point count and 8 bytes per point, so 4 points need 36 bytes.
int cmdScene(Fod* o, const uint8_t* b, uint32_t len) {
    if (len < 4) {
        FOD_LOG(OSA_LOG_ERR, "fod ISCN body too short:%u\n", len);
        return -1;
    }
    const auto body = wkfl::bodyOf<FOD_ISCN_BODY>(b, len);
    const uint32_t n = body.pointNum;
    // The order of the two tests matters. In 32 bits 8 * n can wrap, for example to 0 for n =
    // 0x20000000, and would pass the length test; the limit on n rules that out first.
    if (n > FOD_REGION_POINTS || len < 4 + 8 * n) {
        FOD_LOG(OSA_LOG_ERR, "fod ISCN %u points refused (at most %u, body %u bytes)\n", n,
                FOD_REGION_POINTS, len);
        return -1;
    }
    int16_t pts[2 * FOD_REGION_POINTS];
    for (uint32_t i = 0; i < n; ++i) {
        // The low 16 bits of each coordinate are kept and read as signed: 1023 stays 1023, 65535
        // becomes -1.
        pts[2 * i] = static_cast<int16_t>(body.points[i][0] & 0xffff);
        pts[2 * i + 1] = static_cast<int16_t>(body.points[i][1] & 0xffff);
        FOD_LOG(OSA_LOG_INFO, "[%d] (%d,%d)\n", static_cast<int>(i), pts[2 * i], pts[2 * i + 1]);
    }
    setRegion(o, pts, n);
    int st = sendFilter(o);
    if (st != 0)
        FOD_LOG(OSA_LOG_ERR, "update filter fail! ret=%d\n", st);
    else
        FOD_LOG(OSA_LOG_INFO, "update (ISCN) success!\n");
    return st;
}

int cmdEnable(Fod* o, const uint8_t* b, uint32_t len) {
    if (len < 4) return -1;
    // feed reads this flag for each frame and hands frames straight back while it is 0.
    o->enable = wkfl::bodyOf<WKFL_IVEN_BODY>(b, len).enable;
    ivs_handle_t* h = o->f.handle;
    int st =
        h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, o->enable & 0xff) : -1;
    if (st != 0)
        FOD_LOG(OSA_LOG_ERR, "update (IVEN) fail! Enable:%d, ret:%d\n", static_cast<int>(o->enable),
                st);
    else
        FOD_LOG(OSA_LOG_INFO, "update (IVEN) success. Enable:%d\n", static_cast<int>(o->enable));
    // The channel is started or paused whatever SetEnable returned, and the value returned is the
    // channel's; a refusal by the plug-in shows in the log alone.
    st = ctrlVideoData(o, o->enable ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0) FOD_LOG(OSA_LOG_ERR, "FOD_vds_ctrlVideoData fail! ret=%d\n", st);
    return st;
}

int cmdFormat(Fod* o, const uint8_t* b, uint32_t len) {
    if (len < 8) return -1;
    ANLS_DATA_FMT& fm = o->f.svcCfg.viGrpCfg.fmt[0];
    const auto body = wkfl::bodyOf<WKFL_SFMT_BODY>(b, len);
    // The size is written into the service configuration, from which start() and this command set
    // the channel's format. It stays there even when setting the format fails.
    fm.imgWidth = static_cast<uint16_t>(body.width & 0xffff);
    fm.imgHeight = static_cast<uint16_t>(body.height & 0xffff);
    int st = setDefaultFormat(o);
    if (st != 0) FOD_LOG(OSA_LOG_WARN, "ivs:set video format failed.\n");
    return st;
}

int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* o = wkfl::as<Fod>(f);
    // The body follows the header directly. Each handler checks len itself before it reads from b.
    const auto* b = reinterpret_cast<const uint8_t*>(hdr + 1);
    const uint32_t len = hdr->bodyLen;
    switch (hdr->tag) {
        case IVF_TAG('G', 'N', 'R', 'L'): {
            char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
            char* argv[WKFL_WORDS_MAX];
            int n = WKFL_frameWords(b, len, words, argv);
            if (n < 0) return -1;
            // The result of the debug command is dropped on purpose: an unknown word does not make
            // "GNRL" fail, whereas text that cannot be split into words does.
            debugCmd(n, argv, o);
            return 0;
        }
        case IVF_TAG('I', 'S', 'C', 'N'):
            return cmdScene(o, b, len);
        case IVF_TAG('I', 'V', 'E', 'N'):
            return cmdEnable(o, b, len);
        case IVF_TAG('I', 'S', 'E', 'T'):
            return cmdRules(o, b, len);
        case IVF_TAG('S', 'F', 'M', 'T'):
            return cmdFormat(o, b, len);
        case IVF_TAG('S', 'W', 'S', 'T'):
            return 0;
        default: {
            char t[5];
            WKFL_frameTagText(hdr->tag, t);
            FOD_LOG(OSA_LOG_ERR, "unsupported cmd type(%s) for fod!\n", t);
            return -1;
        }
    }
}

// ---- bring-up and teardown ------------------------------------------------------------------
int setup(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fod>(f);
    FOD_LOG(OSA_LOG_INFO, "fod scene:%u inDataNum:%u fixedFps:%u bufMaxNum:%u\n",
            f->svcCfg.sceneType, f->svcCfg.viGrpCfg.inDataNum, f->svcCfg.viGrpCfg.fixedFps,
            f->svcCfg.viGrpCfg.bufMaxNum);
    if (OSA_mutexCreate(0, &o->recLock) != 0) {
        // Null marks the lock as absent, so that release() does not delete one that was not
        // created.
        o->recLock = nullptr;
        FOD_LOG(OSA_LOG_ERR, "OSA_mutexCreate fail!\n");
        return -1;
    }
    WKFL_fodRecordsClear(&o->records);
    return 0;
}

uint32_t blockSize(const WKFL_FRAME*) {
    return WKFL_fodResultSize();
}

// The configuration file of the product entry, or the debug path of the environment.
wkfl::Files files(const WKFL_FRAME* f) {
    // The cast is needed because the path is stored in the object: the returned Files points at
    // cfgPath, which therefore has to outlive this call.
    auto* o = const_cast<Fod*>(wkfl::as<Fod>(f));
    const ANLS_PD_FOREIGN_CFG& pd = f->pdCfg.u.foreign;
    std::snprintf(o->cfgPath, sizeof o->cfgPath, "%s",
                  pd.pCfgFilePath != nullptr ? pd.pCfgFilePath : "");
    // The environment wins over the product entry. A path of 99 characters still fits; a longer
    // one is refused and the product's path stays in place, since a cut path would name another
    // file.
    if (std::string dbg; kv::environmentValue("FOD_DEBUG_PATH", &dbg)) {
        if (dbg.size() > kCfgPathMax)
            FOD_LOG(OSA_LOG_ERR, "FOD_DEBUG_PATH longer than %zu characters, refused\n",
                    kCfgPathMax);
        else
            std::snprintf(o->cfgPath, sizeof o->cfgPath, "%s", dbg.c_str());
    }
    FOD_LOG(OSA_LOG_INFO, "FOD cfgFilePath:%s\n", o->cfgPath);
    const char* lib = pd.pAlgLibPath != nullptr ? pd.pAlgLibPath : "";
    FOD_LOG(OSA_LOG_INFO, "FOD algLibName:%s\n", lib);
    return {lib, o->cfgPath, true, wkfl::CfgMode::CallOrAbsent};
}

int amendCaps(WKFL_FRAME*) {
    FOD_LOG(OSA_LOG_INFO, "pVdsSetCfgFile success\n");
    return 0;
}

// The set-up record, the whole picture as the region, and the plug-in disabled until "IVEN".
int ready(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fod>(f);
    auto fail = [&](const char* msg, int st) {
        FOD_LOG(OSA_LOG_ERR, msg, st);
        return -1;
    };
    FOD_LOG(OSA_LOG_INFO, "pVdsCreateHandle success\n");
    std::memset(o->initCmd, 0, sizeof o->initCmd);
    WKFL_frameAlgHead(o->initCmd, 128, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT);
    int st = WKFL_frameAlgCmd(o->f.handle, o->initCmd);
    if (st != 0) return fail("UpdateAlgorithmInfo algParam fail! ret:%d\n", st);
    // The corners in x,y pairs, going round the picture; "ISCN" replaces them later.
    const int16_t full[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    setRegion(o, full, 4);
    if ((st = sendFilter(o)) != 0) return fail("UpdateAlgorithmInfo filter fail! ret:%d\n", st);
    ivs_handle_t* h = f->handle;
    st = h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, 0) : -1;
    if (st != 0) return fail("SetEnable fail! ret:%d\n", st);
    FOD_LOG(OSA_LOG_INFO, "FOD_vds_algInit done.\n");
    return 0;
}

int start(WKFL_FRAME* f) {
    return setDefaultFormat(wkfl::as<Fod>(f));
}

int stop(WKFL_FRAME* f) {
    FOD_LOG(OSA_LOG_INFO, "WKFL_fod_vdsDelete\n");
    // The channel is paused, but a failure does not change the return value, so teardown is not
    // held up by it.
    const int st = ctrlVideoData(wkfl::as<Fod>(f), SI_CTRL_PAUSE);
    if (st != 0) FOD_LOG(OSA_LOG_ERR, "FOD_vds_ctrlVideoData fail! ret:%d\n", st);
    return 0;
}

// Frames the plug-in gave back that get-result has not handed on yet go back now.
void release(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fod>(f);
    if (f->comm.hFrameQueFull != nullptr) {
        void* e = nullptr;
        while (OSA_queGet(f->comm.hFrameQueFull, &e, OSA_TIMEOUT_NONE) == 0 && e != nullptr) {
            auto* s = static_cast<WKFL_SLOT*>(e);
            if (s->rztFlags & kFrameBack) releaseFrame(o, seqOf(s));
        }
    }
    if (o->recLock != nullptr) OSA_mutexDelete(o->recLock);
}

int resultSize(WKFL_FRAME* f) {
    // Without an input the size reported is 0, and result() tests the same field before it copies
    // a block out.
    if (f->svcCfg.viGrpCfg.inDataNum == 0) {
        FOD_LOG(OSA_LOG_ERR, "ViGrp config error \n");
        return 0;
    }
    FOD_LOG(OSA_LOG_INFO, "fod mem caps:%d\n", static_cast<int>(WKFL_fodResultSize()));
    return static_cast<int>(WKFL_fodResultSize());
}

}  // namespace

extern "C" {

// Leaves durationMs and repeatMs alone: updateRule sets them just before cmdRules clears the
// records, so wiping the whole table would lose the new rule's times.
void WKFL_fodRecordsClear(FOD_RECORDS_T* t) {
    std::memset(t->rec, 0, sizeof t->rec);
    t->count = 0;
}

// Applies one picture's objects to the records, then decides on alarms. Object state 1 opens a
// record, 2 refreshes it, 3 closes it. The indices of records to alarm go into alarms, at most
// maxAlarms, and their number is returned. The function takes no lock, so the caller guards the
// table. Time advances only through these calls: with no results coming in, no record alarms or
// expires.
uint32_t WKFL_fodRecordsUpdate(FOD_RECORDS_T* t, const FOD_OBJ* objs, uint32_t n, uint32_t nowMs,
                               uint16_t* alarms, uint32_t maxAlarms) {
    // The used test is essential, because drop() leaves the old id in a freed record.
    auto find = [&](uint32_t id) -> FOD_RECORD* {
        for (FOD_RECORD& r : t->rec)
            if (r.used && r.id == id) return &r;
        return nullptr;
    };
    auto create = [&](const FOD_OBJ& o) -> FOD_RECORD* {
        for (FOD_RECORD& r : t->rec) {
            if (r.used) continue;
            // Wipes what the previous user of the record left, above all its alarm count, which
            // would otherwise make a new object follow the repeat interval and not the duration.
            std::memset(&r, 0, sizeof r);
            r.used = 1;
            r.id = o.id;
            r.cls = (o.type == 53 || o.type == 54) ? 44 : 0;
            // The stay is measured from here, the first time the id is seen.
            r.created = r.updated = nowMs;
            r.state = 1;
            t->count++;
            FOD_LOG(OSA_LOG_DBG, "record created @%u objId:%u num:%d\n", nowMs, o.id,
                    static_cast<int>(t->count));
            return &r;
        }
        FOD_LOG(OSA_LOG_WARN, "record free list is empty\n");
        return nullptr;
    };
    auto drop = [&](FOD_RECORD& r) {
        r.used = 0;
        if (t->count > 0) t->count--;
    };
    // After the object loop the state says what this call saw: 0 nothing new, 1 just created, 2
    // refreshed. Only 2 can alarm and only 0 can expire.
    for (FOD_RECORD& r : t->rec) r.state = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const FOD_OBJ& o = objs[i];
        if (o.state == 1) {
            // A second announcement of a known id changes nothing, so its starting time is kept.
            if (find(o.id) == nullptr) create(o);
        } else if (o.state == 2) {
            FOD_RECORD* r = find(o.id);
            // An object can be reported as present without a record, for instance after cmdRules
            // has cleared the table. It gets one now, and its stay counts from this moment.
            if (r == nullptr) r = create(o);
            if (r == nullptr) continue;
            r->state = 2;
            for (int k = 0; k < 4; ++k) r->rect[k] = o.rect[k];
            r->updated = nowMs;
            FOD_LOG(OSA_LOG_DBG, "record updated @%u objId:%u\n", nowMs, o.id);
        } else if (o.state == 3) {
            FOD_RECORD* r = find(o.id);
            if (r == nullptr) {
                FOD_LOG(OSA_LOG_DBG, "%s record is not found objId:%u\n", "fod", o.id);
                continue;
            }
            FOD_LOG(OSA_LOG_DBG, "record deleted @%u objId:%u count:%d\n", nowMs, o.id,
                    static_cast<int>(r->alarms));
            drop(*r);
        }
    }
    uint32_t k = 0;
    for (uint16_t i = 0; i < FOD_RECORDS; ++i) {
        FOD_RECORD& r = t->rec[i];
        if (!r.used) continue;
        if (r.state == 2) {
            // Example with duration 10000 and repeat 5000: created at 1000, the object first
            // alarms in an update at 11000 and next at 16000. The unsigned difference also holds
            // when the clock wraps: from 4294967000 to 704 is 1000 ms.
            const bool due = r.alarms == 0 ? (r.updated - r.created) >= t->durationMs
                                           : (r.updated - r.lastAlarm) >= t->repeatMs;
            // When the list is full the record is not marked, so it stays due and is tried again
            // in the next call that refreshes it.
            if (due && k < maxAlarms) {
                r.alarms++;
                // The next interval counts from the actual alarm, not from when it was due, so a
                // late picture shifts the following repeats as well.
                r.lastAlarm = nowMs;
                alarms[k++] = i;
                FOD_LOG(OSA_LOG_INFO, "record alarm @%u objId:%u repeat:%d\n", nowMs, r.id,
                        static_cast<int>(r.alarms));
            }
        } else if (r.state == 0 && nowMs - r.updated > FOD_FORGET_MS) {
            FOD_LOG(OSA_LOG_DBG, "record deleted @%u objId:%u num:%d\n", nowMs, r.id,
                    static_cast<int>(t->count));
            // Frees the record of an object that vanished without a state 3 report. It goes once
            // more than FOD_FORGET_MS has passed since its last update; at exactly that age it is
            // still kept.
            drop(r);
        }
    }
    return k;
}

uint32_t WKFL_fodResultSize(void) {
    // Rounds up to a multiple of 1024. If the fmm part were 100 bytes, 7800 would become 8192. The
    // 2 is the number of segments and must match the bind in buildBlock.
    std::call_once(g_sizeOnce,
                   [] { g_size = (7700u + IVF_fmmCalcSize(2) + 1023u) / 1024u * 1024u; });
    return g_size;
}

}  // extern "C"

namespace {

// Takes charge of the frame in every case. On each path that returns -1 it has already gone back
// to the channel, so the caller must not release it again; on 0 the plug-in has it, and it returns
// through releaseImgCb and result().
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* o = wkfl::as<Fod>(f);
    if (!o->enable || !o->rulesValid) {
        if (o->print & kPrFrame)
            FOD_LOG(OSA_LOG_INFO, "%s enable:%d ruleEnable:%d\n", "WKFL_fod_vdsProcess",
                    static_cast<int>(o->enable), static_cast<int>(o->rulesValid));
        releaseFrame(o, d->frmSeq);
        return -1;
    }
    ivs_handle_t* h = o->f.handle;
    if (h == nullptr) {
        FOD_LOG(OSA_LOG_ERR, "hAlgHandle = %p\n", static_cast<void*>(h));
        releaseFrame(o, d->frmSeq);
        return -1;
    }
    WKFL_SLOT* s = WKFL_frameSlotTake(&o->f, 0);
    if (s == nullptr) {
        FOD_LOG(OSA_LOG_WARN, "OSA_queGet fail! ret=%d\n", -1);
        releaseFrame(o, d->frmSeq);
        return -1;
    }
    s->rztFlags = kInPlugin;
    // The record is copied because the sequence number is needed long after this call, when the
    // picture is released and when its result is built.
    std::memcpy(s->desc, d, WKFL_FRAME_REC_SIZE);
    // Formats 3 and 4 are the two accepted; 0 marks all others. From here on a refusal has to
    // return the slot as well as the frame.
    const uint32_t colour = d->format == 3 ? 12u : (d->format == 4 ? 15u : 0u);
    if (colour == 0) {
        FOD_LOG(OSA_LOG_ERR, "### ivs_vds's algorithm capture don't support this format[%u]!\n",
                d->format);
        WKFL_frameSlotGive(&o->f, s);
        releaseFrame(o, d->frmSeq);
        return -1;
    }
    zvivs_pic_v2_t* img = &o->images[s->index];
    // This plug-in takes the frame rate itself, not times 100 as the others do.
    WKFL_framePicture(d, 1, static_cast<uint32_t>(o->f.svcCfg.viGrpCfg.fixedFps), s, nullptr, img);
    img->stride = d->width;  // this record carries the width again where the others the stride
    // Widened to 64 bits before multiplying. It is the distance to the second plane, used for the
    // addresses in the log: 1080 rows of 1920 bytes give 2073600.
    const uint64_t plane = static_cast<uint64_t>(d->height) * d->stride;
    if (o->print & kPrFrame)
        FOD_LOG(OSA_LOG_INFO,
                "assign img width:%d height:%d color_space:%d uv_stride:%daddr1_1:%p addr1_2:%p "
                "addr2_1:%p addr2_2:%p index:%u\n",
                d->width, d->height, static_cast<int>(colour), d->stride,
                reinterpret_cast<void*>(d->virAddr), reinterpret_cast<void*>(d->virAddr + plane),
                reinterpret_cast<void*>(d->phyAddr), reinterpret_cast<void*>(d->phyAddr + plane),
                d->frmSeq);
    const uint64_t t0 = OSA_getTimeOfJiffies();
    // Set before the picture is handed over, since the result thread may read this stamp for its
    // delay log before ProcessImageMulti has returned.
    reinterpret_cast<WKFL_FRAME_REC*>(s->desc)->timeStamp = t0;
    zvivs_pic_v2_t* list[1] = {img};
    int st = h->ProcessImageMulti(h, 1, list, nullptr);
    // After success the slot may already have been released and reused, so nothing below touches s
    // or img; the cost is taken from the local t0.
    if (st == 0) {
        if (o->print & kPrCost)
            FOD_LOG(OSA_LOG_INFO, "fod ProcessImageMulti cost %u\n",
                    static_cast<unsigned>(OSA_getTimeOfJiffies() - t0));
        return 0;
    }
    FOD_LOG(OSA_LOG_ERR, "ProcessImageMulti fail! ret:%d\n", st);
    // A refused picture is taken not to come back through releaseImgCb, so both the slot and the
    // frame are returned here.
    WKFL_frameSlotGive(&o->f, s);
    releaseFrame(o, d->frmSeq);
    return -1;
}

// One pool of slots for frames and results: a frame the plug-in gave back goes to the channel in
// the order of the done queue, a result is copied out.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* o = wkfl::as<Fod>(f);
    void* e = nullptr;
    // Each call handles one queue entry. A timeout gives -1, but 0 does not by itself mean that
    // out was filled: an entry that was a returned frame also ends in 0 and leaves out untouched.
    if (OSA_queGet(o->f.comm.hFrameQueFull, &e, waitMs) != 0 || e == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(e);
    if (s->rztFlags & kFrameBack) {
        const SubIliParam& sp = o->f.param;
        if (sp.OpReleaseData == nullptr || sp.OpReleaseData(sp.service, seqOf(s)) != 0)
            FOD_LOG(OSA_LOG_ERR, "Release video failed.\n");
    }
    // With no input format the size told to the core is 0: a block would run past its buffer.
    if ((s->rztFlags & kResult) && o->f.svcCfg.viGrpCfg.inDataNum != 0) {
        WKFL_frameResultOut(out, s->result, s->resultLen);
    }
    // The slot goes back to the pool last, after its sequence number and block have been used,
    // because feed or handleItem may take it again at once.
    s->rztFlags = kInPlugin;
    if (WKFL_frameSlotGive(&o->f, s) != 0) {
        FOD_LOG(OSA_LOG_ERR, "OSA_quePut fail! ret:%d\n", -1);
        return -1;
    }
    return 0;
}

// The plug-in functions that are called here without a null test belong in this list. SetEnable
// and UpdateRuleInfo are missing from it because each call to them tests the pointer first.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(GetResults), WKFL_HANDLE_SLOT(ReleaseResults),
                         WKFL_HANDLE_SLOT(ProcessImageMulti),
                         WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo)};
constexpr const char* kAlgInit = "FOD_vds_algInit fail!\n";

// What the shared plug-in bring-up needs to know: the hooks above and the log lines for each
// failing step. The two callbacks are passed as plain pointers, so the compiler does not check
// their signatures; they must match what the plug-in calls.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("ADL_vdsOpen fail! ret:%d\n").then(kAlgInit),
    .setCfg = wkfl::err("pVdsSetCfgFile fail! ret:%d\n").then(kAlgInit),
    .init = wkfl::err("pVdsInit fail! ret:%d\n").then(kAlgInit),
    .getCap = wkfl::err("pVdsGetCap fail! ret:%d\n").then(kAlgInit),
    .create = wkfl::err("pVdsCreateHandle fail! ret:%d\n").then(kAlgInit),
    .missing = wkfl::err("pVdsCreateHandle fail! ret:%d\n").then(kAlgInit),
    .regRelease = wkfl::err("RegReleaseImageCallBack fail! ret:%d\n").then(kAlgInit),
    .regDone = wkfl::err("RegProcessDoneCallBack fail! ret:%d\n").then(kAlgInit),
    .doneFirst = true,
    .release = reinterpret_cast<void*>(releaseImgCb),
    .done = reinterpret_cast<void*>(processDoneCb),
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .ready = ready,
};

// Ties the functions above to the workflow core: config takes commands, feed takes frames, result
// hands out queue entries and resultThread collects from the plug-in. Designated initialisers must
// follow the order in which WKFL_MODULE declares its members, so a new entry cannot simply be
// added at the end.
const WKFL_MODULE kFod = {
    .k = {"fod", "%s", kMagic, FOD_SLOTS, "FOD_vds_getResultFunc", -1, "ASSERT\r\n", "ASSERT\r\n"},
    .alloc = wkfl::allocOf<Fod>,
    .free = wkfl::freeOf<Fod>,
    .enter = wkfl::info("WKFL_fod_vdsCreate\n"),
    .nullParam = wkfl::err("ASSERT\r\n"),
    .nullHandle = wkfl::err("ASSERT\r\n"),
    .noLock = wkfl::err("OSA_mutexCreate fail!\n"),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo fail!\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResultOf = blockSize,
    .slotsFail = wkfl::err("IVF_memAlloc result memory fail!\n"),
    .plugin = &kPlugin,
    .start = start,
    .resultLoop = resultThread,
    .noSem = wkfl::err("OSA_thrCreateEx fail!\n"),
    .noThread = wkfl::err("OSA_thrCreateEx fail!\n"),
    .console = debugCmd,
    .consoleFail = wkfl::warn("IVF_debugRegister fod fail (a second instance)\n"),
    .consoleSoft = true,
    .created = wkfl::info("WKFL_fod_vdsCreate success\n"),
    .stop = stop,
    .release = release,
    .threadStop = wkfl::err("OSA_semPost failed!\n"),
    .unregisterFail = wkfl::err("IVF_debugUnRegister fail!\n"),
    .destroyFail = wkfl::err("Destroy fail! ret:%d\n"),
    .uninitFail = wkfl::err("pVdsUnInit fail! ret:%d\n"),
    .noPlugin = wkfl::err("hAlgHandle is NULL\n"),
    .received = wkfl::info("fod receive cmd=%s\n", wkfl::Args::Tag),
    .command = config,
    .nullOut = wkfl::err("ASSERT\r\n"),
    .feed = feed,
    .result = result,
    .size = resultSize,
    .foreignFatal = true,
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

// The way into this module from outside: everything in kFod has internal linkage and is reached
// through the row returned here.
extern "C" const WkfBox* WKFL_fodRow(void) {
    return wkfl::rowOf<kFod>();
}
