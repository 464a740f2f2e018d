// The vehicle-distribution (TDS) workflow, row 27 of the workflow table, scene 69: it counts the
// vehicles in up to ten regions (rule types 197 and 198, each with an optional second rule),
// reports per region a smoothed vehicle number and the alarm marks, and answers how many vehicles
// stand in a region the caller draws ("TCAL"). Result section: workflow_tds.h.
#include "app/workflows/workflow_tds.h"

#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"

#define TDS_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x10340e00u;
// Also the capacity of yuvQue, so that setup can put each element of frames on that queue without
// running out of room.
constexpr uint16_t kSlots = 16;
// Bits of the print mask. They combine: "print proc" followed by "print alarm" leaves 1 | 2 = 3,
// and both kinds of trace run until "print off" clears the mask.
constexpr uint32_t kPrProc = 1, kPrAlarm = 2, kPrObj = 4;
// Used when the product configuration gives a vehicle limit of 0.
constexpr uint32_t kDefaultMaxVeh = 150;

// One video frame lent to the plug-in. The picture's priv field leads back to its slot, which is
// how the release callback and the result thread get from a picture to the frame's record. A slot
// is either on yuvQue, free, or out with the plug-in.
struct FrameSlot {
    // Nonzero while the plug-in holds the picture. Whoever brings it to 0 under the lock returns
    // the slot, so a slot goes back once.
    uint32_t refs;
    WKFL_FRAME_REC desc;
    zvivs_pic_v2_t image;
};

// An accepted rule entry with its running vehicle estimate. It lives in the table until the next
// "ISET", which clears both.
struct Region {
    TDS_RULE_ENTRY entry;
    // Kept as a fraction between results. Storing the rounded number instead would lose small
    // changes: a step of 0.4 would round away each time.
    float estimate;
};

// The state of one channel. The lock in f covers the region table, the rule arrays, the enable
// flag and the slots' reference counts, which the command, feed and result paths share.
struct Tds {
    WKFL_FRAME f;  // first: its magic is the module's
    // Upper limit of vehicles. It sizes dynObjs, caps the objects of a region rule and replaces
    // the plug-in's alert limit in amendCaps, so it must be fixed in setup before those uses.
    uint32_t maxVeh;
    // rules, regions and funcs run in parallel: rules[n] points to regions[n] and funcs[n]. The
    // three arrays stay inside this object so that those addresses remain valid after cmdRules
    // returns.
    zvivs_rule_cfg_t rules[TDS_RULE_CAP];
    zvivs_alert_region_info_t regions[TDS_RULE_CAP];
    zvivs_funcfg_iaa_alert_region_t funcs[TDS_RULE_CAP];
    // Used entries of the three rule arrays, whereas regionNum counts rows of the table. Three
    // regions of which one has a second rule give regionNum 3 and ruleSent 4.
    uint32_t ruleSent;
    uint32_t regionNum;
    Region table[TDS_EVENTS_MAX];
    uint32_t heightCamera;
    uint32_t enable;
    // Output buffer of the "TCAL" query, maxVeh records of 216 bytes, allocated in setup and freed
    // in release.
    uint8_t* dynObjs;
    // The free frame slots. feed takes from it; releaseImgCb, or feed itself after a refused
    // picture, puts back.
    OSA_QueHndl yuvQue;
    FrameSlot frames[kSlots];
    uint32_t resultSize;
    // Written by the console and read by the feed and result paths without the lock; volatile
    // makes them reread it.
    volatile uint32_t print;
    // Time of the last frame logged under "print proc", not of the last frame fed; it stands still
    // while that trace is off.
    uint64_t lastTime;
};

// Gives a frame back to the service by its sequence number. A missing callback counts as a failure
// like a refused release. Callers here do not hold the lock, so the service is not entered with it
// taken.
int releaseFrame(Tds* t, uint32_t seq) {
    const SubIliParam& sp = t->f.param;
    if (sp.OpReleaseData == nullptr || sp.OpReleaseData(sp.service, seq) != 0) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] OpReleaseData err, frmSeq:%d\n", t->f.chn,
                static_cast<int>(seq));
        return -1;
    }
    return 0;
}

// Starts or pauses the channel's video through the service. Whatever nonzero status the service
// returns becomes -1. cmdEnable calls it after unlocking, and stop uses it to pause the input
// before teardown.
int ctrlVideoData(Tds* t, uint32_t code) {
    const SubIliParam& sp = t->f.param;
    if (sp.OpControl == nullptr) {
        TDS_LOG(OSA_LOG_WARN, "TDS[chn:%d] TDS_ctrlVideoData opControl is Null\n", t->f.chn);
        return -1;
    }
    TDS_LOG(OSA_LOG_INFO, "TDS[chn:%d] video ctrl:%d.\n", t->f.chn, static_cast<int>(code));
    int st = sp.OpControl(sp.service, code);
    if (st != 0) {
        TDS_LOG(OSA_LOG_ERR, "TDS[chn:%d] OpControl fail, cmd:%d, status:%d.\n", t->f.chn,
                static_cast<int>(code), st);
        return -1;
    }
    return 0;
}

// Only a missing OpSetFormat fails the bring-up. A format the service refuses is logged, and 0 is
// still returned.
int setDefaultFormat(Tds* t) {
    if (t->f.param.OpSetFormat == nullptr) {
        TDS_LOG(OSA_LOG_WARN, "TDS[%u] OpSetFormat is Null\n", t->f.chn);
        return -1;
    }
    TDS_LOG(OSA_LOG_INFO, "TDS[chn:%d] setDefaultFormat fps:%d.\n", t->f.chn,
            static_cast<int>(t->f.svcCfg.viGrpCfg.fixedFps));
    if (WKFL_frameSetSvcFormat(&t->f) != 0)
        TDS_LOG(OSA_LOG_ERR, "TDS[chn:%d] SetFormat failed.\n", t->f.chn);
    return 0;
}

// ---- callbacks ------------------------------------------------------------------------------
FrameSlot* slotOf(Tds* t, const void* priv) {
    // Compares the addresses as integers, because priv comes back from the plug-in and may not
    // point into frames at all. It must lie inside the array and exactly on an element: base + 2 *
    // sizeof(FrameSlot) gives slot 2, one byte further gives null.
    auto p = reinterpret_cast<uintptr_t>(priv), base = reinterpret_cast<uintptr_t>(t->frames);
    if (priv == nullptr || p < base || p >= base + sizeof t->frames ||
        (p - base) % sizeof(FrameSlot) != 0)
        return nullptr;
    return static_cast<FrameSlot*>(const_cast<void*>(priv));
}

// Called by the plug-in when it has finished with pictures. Each one drops a reference of its
// slot, and the last reference sends the frame back to the service and the slot back to yuvQue. A
// count of 0 or less does nothing and returns 0.
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* t = static_cast<Tds*>(user);
    if (t == nullptr || images == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS release img pObj is null.\n");
        return -1;
    }
    int rc = 0;
    for (int32_t i = 0; i < count; ++i) {
        FrameSlot* s = images[i] != nullptr ? slotOf(t, images[i]->priv) : nullptr;
        // A null picture, or one whose priv is not a slot of this channel, is passed over; the
        // rest of the list is still handled.
        if (s == nullptr) continue;
        OSA_mutexLock(t->f.lock);
        // The test for refs > 0 comes first so that a picture returned twice cannot wrap the
        // unsigned counter from 0 to its maximum, and is not queued a second time either.
        const bool last = s->refs > 0 && --s->refs == 0;
        OSA_mutexUnlock(t->f.lock);
        if (!last) continue;
        rc = 0;
        // Release before queueing: once the slot is on yuvQue, feed may take it and clear desc,
        // and the sequence number needed here would be gone.
        if (releaseFrame(t, s->desc.frmSeq) != 0) {
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] Release video failed.\n", t->f.chn);
            rc = -1;
        }
        if (OSA_quePut(t->yuvQue, s, OSA_TIMEOUT_NONE) != 0) {
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] put frameInfo failed.\n", t->f.chn);
            rc = -1;
        }
    }
    return rc;
}

// The plug-in's signal that results are ready. It only posts the semaphore; the conversion runs in
// resultThread, so the plug-in's own thread is not held up by it.
int32_t processDoneCb(void* user) {
    auto* t = static_cast<Tds*>(user);
    if (t == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS pObj is NULL.\n");
        return -1;
    }
    if (t->f.comm.resultTask.hSem == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] hGetResultSem is null.\n", t->f.chn);
        return -1;
    }
    if (WKFL_framePostDone(&t->f) != 0) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] OSA_semPost fail.\n", t->f.chn);
        return -1;
    }
    return 0;
}

// Nothing here depends on the input signal. The function exists because the plug-in description
// registers a callback for it, and 0 reports success.
int32_t inputSignalCb(void*, void*) {
    return 0;
}

// ---- result thread --------------------------------------------------------------------------
// The alerts of one item into the record's events.
void collectEvents(Tds* t, const zvivs_vds_result_t* item, TDS_RECORD& rec, uint32_t seq) {
    // Merges the alerts of one picture into one event per region. A region's first rule brings the
    // vehicle number and its second rule the alarm mark, in either order; whichever comes first
    // creates the event and the other finds it again by the reduced rule id.
    uint32_t events = 0;
    // An item without an alert list is valid and gives a record with eventNum 0.
    const int32_t alertNr = item->alert_info_ptr != nullptr ? item->alert_nr : 0;
    for (int32_t a = 0; a < alertNr; ++a) {
        const zvivs_alert_info_t& al = item->alert_info_ptr[a];
        if (al.alarm == 0 || al.function_nr == 0) {
            TDS_LOG(OSA_LOG_WARN, "TDS[%u] pAlertInfo error alarm:%d function_nr:%d \n", t->f.chn,
                    static_cast<int>(al.alarm), static_cast<int>(al.function_nr));
            continue;
        }
        const auto* fn = static_cast<const uint8_t*>(al.function_info_ptr[0]);
        if (fn == nullptr || al.rule == nullptr) {
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] function_info_ptr is null:%p \n", t->f.chn,
                    static_cast<const void*>(fn));
            continue;
        }
        const auto head = wkfl::bodyOf<zvivs_iaa_func_head_t>(fn, sizeof(zvivs_iaa_func_head_t));
        // Passes over function results of another type or status without a log line, since they
        // carry no region count.
        if (head.func_type != 0x10002u || head.status != 16) continue;
        uint32_t r = al.rule->rule_id;
        // cmdRules sends a second rule under the entry's id plus TDS_SECOND_ID, and this test
        // tells the two apart by id alone. It relies on the configured ids staying at 99 or below.
        // After the subtraction both rules of a region share one id.
        const bool second = r > 99;
        if (second) {
            r -= TDS_SECOND_ID;
            if (t->print & kPrAlarm)
                TDS_LOG(OSA_LOG_INFO, "TDS[%u] Alg result ALARM! :ruleID = %d, obj_nr = %d  \n",
                        t->f.chn, static_cast<int>(r), static_cast<int>(al.obj_nr));
        }
        // Held until the event is filled, because cmdRules may clear and rebuild the table at any
        // moment and reg points into it. It is taken per alert, so a command waits for one alert
        // at most, not for the whole item.
        OSA_mutexLock(t->f.lock);
        Region* reg = nullptr;
        for (uint32_t i = 0; i < t->regionNum; ++i)
            if ((t->table[i].entry.ruleId & 0xff) == (r & 0xff)) {
                reg = &t->table[i];
                break;
            }
        // Possible when the rules were replaced between the analysis and this lookup: the alert
        // then names a region that is no longer configured and is dropped.
        if (reg == nullptr) {
            OSA_mutexUnlock(t->f.lock);
            TDS_LOG(OSA_LOG_WARN, "TDS[%u] can't find alert rule id %d\n", t->f.chn,
                    static_cast<int>(r));
            continue;
        }
        TDS_EVENT* ev = nullptr;
        // Ids are unique among the events collected so far, so at most one matches and the missing
        // break does not matter.
        for (uint32_t i = 0; i < events; ++i)
            if (rec.events[i].ruleId == r) ev = &rec.events[i];
        if (ev == nullptr) {
            // Keeps the write inside rec.events. Alerts for regions that already have an event are
            // still merged, since they do not reach this test.
            if (events >= TDS_EVENTS_MAX) {
                OSA_mutexUnlock(t->f.lock);
                TDS_LOG(OSA_LOG_ERR, "TDS[%u] eventNum %d beyond the maxRules!\n", t->f.chn,
                        static_cast<int>(events));
                continue;
            }
            ev = &rec.events[events];
            ev->ruleId = r;
            ev->ruleType = reg->entry.ruleType;
            ++events;
            if (t->print & kPrAlarm)
                TDS_LOG(OSA_LOG_INFO, "TDS[%u] detect alert ruleID %d type is 0x%x \n", t->f.chn,
                        static_cast<int>(r), reg->entry.ruleType);
        }
        // Says that the region has a second rule configured, whether or not it raised an alarm in
        // this picture; secondAlarm below tells that.
        if (reg->entry.carNumberEnable != 0) ev->secondRule = 1;
        // The estimate moves only with the first rule. Were the second rule's alert to feed it
        // too, a picture in which both report would be smoothed twice.
        if (!second) {
            int32_t lastNum = 0;
            // The fraction goes back into the region for the next picture, and the rounded number
            // into the event.
            reg->estimate = WKFL_tdsSmooth(reg->estimate, al.obj_nr, &lastNum);
            ev->lastNum = static_cast<uint32_t>(lastNum);
            if (t->print & kPrAlarm)
                TDS_LOG(OSA_LOG_INFO, "TDS[%u] ruleID %d obj_nr_ext:%d numVeh:%d lastNum:%f \n",
                        t->f.chn, static_cast<int>(r), static_cast<int>(al.obj_nr_ext),
                        static_cast<int>(al.obj_nr), static_cast<double>(reg->estimate));
            // Two limits on the loop: obj_nr is the plug-in's count and may exceed the pointer
            // array, which has ZVIVS_ALERT_OBJ_MAX places.
            if (t->print & kPrObj)
                for (int32_t k = 0; k < al.obj_nr && k < ZVIVS_ALERT_OBJ_MAX; ++k)
                    if (al.obj_info[k] != nullptr)
                        TDS_LOG(OSA_LOG_INFO,
                                "TDS[%u] frame[%d] AlarmInfo:Rule{ id.%d, ruleType.%d} Obj{ id.%d "
                                "type.%d "
                                "AlertRect(%d,%d)(%d,%d) }\n",
                                t->f.chn, static_cast<int>(seq), static_cast<int>(r),
                                static_cast<int>(reg->entry.ruleType),
                                static_cast<int>(al.obj_info[k]->id), al.obj_info[k]->type,
                                al.obj_info[k]->rect[0], al.obj_info[k]->rect[1],
                                al.obj_info[k]->rect[2], al.obj_info[k]->rect[3]);
        } else {
            ev->secondAlarm = 1;
        }
        OSA_mutexUnlock(t->f.lock);
    }
    rec.eventNum = events;
}

// false stops the batch.
bool convertItem(Tds* t, const zvivs_vds_result_t* item, int32_t index) {
    // Turns one plug-in result into a queued result buffer: finds the frame slot, takes a free
    // result slot, writes the record through the IVF writer and passes it to the full queue. A
    // failure before the queue returns false and ends the batch; a full queue loses this result
    // only.
    if (item == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] ppResult[%d] is null!\n", t->f.chn, static_cast<int>(index));
        return false;
    }
    if (item->image == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] pImg is null!\n", t->f.chn);
        return false;
    }
    // The picture leads back to its slot, whose desc tells which frame the result belongs to.
    const FrameSlot* fs = slotOf(t, item->image->priv);
    if (fs == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] img app_priv is null!\n", t->f.chn);
        return false;
    }
    // From here on the result slot is owned by this function and must either reach the full queue
    // or go back through WKFL_frameSlotGive.
    WKFL_SLOT* r = WKFL_frameSlotTake(&t->f, 0);
    if (r == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] Get frame buffer failed\n", t->f.chn);
        return false;
    }
    std::memcpy(r->desc, &fs->desc, WKFL_FRAME_REC_SIZE);
    IVF_FMM_DESC d{r->result, t->resultSize};
    IVF_FMM_HANDLE fmm = nullptr;
    bool ok = false;
    if (IVF_fmmCreate(&d, &fmm) != 0) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] IVF_fmmCreate Fail.\n", t->f.chn);
    } else {
        IVF_FMM_AHDR_INFO a{TDS_AREA_TYPE, 0, 1};
        const bool head = IVF_fmmAddAhdr(fmm, &a) == 0;
        auto* rec =
            head ? static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, t->resultSize - 128)) : nullptr;
        if (!head) {
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] IVF_fmmAddAhdr Fail.\n", t->f.chn);
        } else if (rec == nullptr) {
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] IVF_fmmGetShdrMem Fail.\n", t->f.chn);
        } else {
            TDS_RECORD out = {};
            out.eventArea = TDS_EVENT_AREA;
            // The time feed stored in the slot at hand-in, cut to its low 32 bits.
            out.inputTime = static_cast<uint32_t>(fs->desc.timeStamp);
            out.frameSeq = fs->desc.frmSeq;
            collectEvents(t, item, out, fs->desc.frmSeq);
            // The record is built on the stack, zero-initialised, and copied once, so fields that
            // no alert sets are 0 in the buffer.
            std::memcpy(rec, &out, sizeof out);
            // The event area behind the record is part of the section's length below. Clearing it
            // keeps bytes of an earlier result out of the reused buffer.
            std::memset(rec + sizeof out, 0, TDS_EVENT_AREA);
            IVF_FMM_SHDR_INFO sh{0, rec, TDS_EVENT_AREA + TDS_RECORD_BYTES};
            if (IVF_fmmAddShdr(fmm, &sh) != 0) {
                TDS_LOG(OSA_LOG_ERR, "TDS[%u] IVF_fmmAddShdr Fail.\n", t->f.chn);
            } else {
                // The write position is asked for again after the section was added, so the
                // distance from the buffer's start includes it; the tail is added on top. A
                // position 1100 bytes in with a tail of 4 gives 1104.
                r->resultLen =
                    static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                          static_cast<uint8_t*>(r->result)) +
                    IVF_fmmGetTailSize(fmm);
                ok = true;
            }
        }
        // The writer is closed before the buffer is queued, because the reader may take the buffer
        // as soon as it is on the queue.
        if (IVF_fmmDelete(fmm) != 0)
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] IVF_fmmDelete Fail.\n", t->f.chn);
    }
    // The two failures share the return of the slot but differ in the result: an unwritten record
    // returns false, a record the queue did not accept within the timeout returns true, so the
    // remaining items are still tried.
    if (!ok || OSA_quePut(t->f.comm.hFrameQueFull, r, 1000) != 0) {
        if (ok) TDS_LOG(OSA_LOG_ERR, "TDS[%u] OSA_quePut fail!\n", t->f.chn);
        WKFL_frameSlotGive(&t->f, r);
        return ok;
    }
    return true;
}

// Sleeps until processDoneCb posts, fetches the finished batch, converts it item by item and hands
// it back to the plug-in. An error is logged and the loop waits for the next post, so a single
// failure does not end the thread.
int resultThread(void* arg) {
    auto* t = static_cast<Tds*>(arg);
    while (true) {
        int st = OSA_semPend(t->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER);
        if (st != 0) {
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] OSA_semPend failed, status:%d.\n", t->f.chn, st);
            continue;
        }
        // Tested right after waking and before the handle is touched. A stopping thread therefore
        // needs one more post to get out of the wait.
        if (WKFL_frameQuitting(&t->f)) {
            TDS_LOG(OSA_LOG_WARN, "TDS[%u] ALG_tdsGetResultThrFunc is already exit.\n", t->f.chn);
            break;
        }
        ivs_handle_t* h = t->f.handle;
        if (h == nullptr || h->GetResults == nullptr || h->ReleaseResults == nullptr) {
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] alg tds handle is null\n", t->f.chn);
            continue;
        }
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        if ((st = h->GetResults(h, &nums, &items)) != 0) {
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] GetResults fail, status:%d.\n", t->f.chn, st);
            continue;
        }
        for (int32_t i = 0; items != nullptr && i < nums; ++i)
            if (!convertItem(t, items[i], i)) break;
        // Returns the whole batch with the count GetResults gave, even if the conversion stopped
        // early, because the plug-in owns these items.
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0)
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] ReleaseResults fail!\n", t->f.chn);
    }
    TDS_LOG(OSA_LOG_INFO, "TDS[%u] get result task exit\n", t->f.chn);
    // The last access to the object. The release order makes the thread's earlier writes visible
    // to whoever reads 0 with acquire order and then takes the object down.
    __atomic_store_n(&t->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- configuration --------------------------------------------------------------------------
void logRule(Tds* t, uint32_t n, const zvivs_rule_cfg_t& rule,
             const zvivs_alert_region_info_t& region, const zvivs_funcfg_iaa_alert_region_t& fn) {
    TDS_LOG(
        OSA_LOG_INFO,
        "TDS[%u] setrule ruleNum:%d  {id:%d type:%d en:%d pointnum:%d}\nfunc{min_num:%d max_num:%d "
        "first:%d repeat:%d sensity:%d alarm_flag:%d}\n",
        t->f.chn, static_cast<int>(n), static_cast<int>(rule.rule_id),
        static_cast<int>(fn.head.func_type), static_cast<int>(rule.rule_en),
        static_cast<int>(region.alert_region.point_num), fn.min_obj_nr, fn.max_obj_nr,
        fn.thresh_sec, fn.repeat_sec, fn.sensity, fn.every_flag);
}

// Replaces the whole rule set. Accepted entries go into the region table for the result thread
// and, as one or two rules each, into the arrays given to the plug-in. An entry that is disabled
// or of another type is skipped without failing the command.
int cmdRules(Tds* t, const uint8_t* b, uint32_t len) {
    if (len < 8) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] ISET body too short:%u\n", t->f.chn, len);
        return -1;
    }
    // Held over the rebuild and the update of the plug-in, so collectEvents cannot look up a
    // region in a half-filled table.
    OSA_mutexLock(t->f.lock);
    t->ruleSent = 0;
    std::memset(t->rules, 0, sizeof t->rules);
    std::memset(t->regions, 0, sizeof t->regions);
    std::memset(t->funcs, 0, sizeof t->funcs);
    std::memset(t->table, 0, sizeof t->table);
    t->regionNum = 0;
    const int32_t sum = wkfl::bodyOf<TDS_ISET_HEAD>(b, len).ruleSum;
    // The sign is tested before the cast, so a negative count cannot turn into a huge length. With
    // 3 entries the body must hold 8 + 3 * TDS_ENTRY_BYTES bytes, disabled entries included.
    if (sum > TDS_RULES_MAX || sum < 0 || len < 8 + static_cast<uint32_t>(sum) * TDS_ENTRY_BYTES) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] ruleSum %d is error.\n", t->f.chn, static_cast<int>(sum));
        OSA_mutexUnlock(t->f.lock);
        return -1;
    }
    const uint32_t maxNum = t->maxVeh;
    for (int32_t i = 0; i < sum; ++i) {
        const auto e = wkfl::bodyOf<TDS_RULE_ENTRY>(
            b + 8 + static_cast<size_t>(i) * TDS_ENTRY_BYTES, TDS_ENTRY_BYTES);
        const uint32_t id = e.ruleId, type = e.ruleType, en = e.enable;
        if (!en) {
            TDS_LOG(OSA_LOG_INFO, "TDS[%u] id %d enable:%d not enable!\n", t->f.chn,
                    static_cast<int>(id), static_cast<int>(en));
            continue;
        }
        if (type != 197 && type != 198) {
            TDS_LOG(OSA_LOG_WARN, "TDS[%u] id %d not support ruleType:%d !\n", t->f.chn,
                    static_cast<int>(id), static_cast<int>(type));
            continue;
        }
        // One row per accepted entry, even if two rules are sent for it, because both rules report
        // into the same event.
        t->table[t->regionNum].entry = e;
        // Smoothing starts again from 0 after each "ISET", so the reported number climbs towards
        // the real count over several results.
        t->table[t->regionNum].estimate = 0.0f;
        t->regionNum++;
        const uint32_t n = t->ruleSent;
        zvivs_rule_cfg_t& rule = t->rules[n];
        zvivs_alert_region_info_t& region = t->regions[n];
        zvivs_funcfg_iaa_alert_region_t& fn = t->funcs[n];
        uint32_t pts = e.roiNum;
        // A longer outline is cut to the first TDS_REGION_POINTS points rather than refused; the
        // limit also keeps the loop inside both point arrays.
        if (pts > TDS_REGION_POINTS) {
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] Invalid detect region point num(%u),use :%d\n", t->f.chn,
                    pts, static_cast<int>(TDS_REGION_POINTS));
            pts = TDS_REGION_POINTS;
        }
        region.word0 = sizeof region;
        region.alert_region.point_num = pts;
        for (uint32_t p = 0; p < pts; ++p) {
            // The shift divides the configured coordinates by 8 for the plug-in: 800 becomes 100,
            // and 807 does too.
            const int16_t x = static_cast<int16_t>(e.roi[p][0] >> 3);
            const int16_t y = static_cast<int16_t>(e.roi[p][1] >> 3);
            region.alert_region.points[p] = {x, y};
            TDS_LOG(OSA_LOG_DBG, "setRules|%d - points[%d] (%d, %d)\n", static_cast<int>(n),
                    static_cast<int>(p), x, y);
        }
        // The first rule is the counting rule. Its minimum, threshold and repeat times keep the 0
        // from the memset above, in contrast to the second rule, which sets them.
        fn.head = {sizeof fn, ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0, 1, 16};
        fn.iaa_type = 4;
        fn.max_obj_nr = static_cast<int32_t>(maxNum);
        fn.sensity = 50;
        fn.every_flag = 1;
        WKFL_frameRule(&rule, id, 1, en, &region, &fn);
        logRule(t, n, rule, region, fn);
        t->ruleSent++;
        // The optional second rule watches the same region for the alarm. It needs its own rule,
        // region and function entry, so an entry with it uses two places in the arrays.
        if (e.carNumberEnable != 0) {
            const uint32_t m = t->ruleSent;
            zvivs_rule_cfg_t& r2 = t->rules[m];
            zvivs_alert_region_info_t& g2 = t->regions[m];
            zvivs_funcfg_iaa_alert_region_t& f2 = t->funcs[m];
            r2 = rule, g2 = region, f2 = fn;
            r2.rule_id = id + TDS_SECOND_ID;
            // The copy still carries the first rule's addresses. Without these two assignments the
            // second rule would be evaluated with the first one's function settings.
            r2.base_info = &g2;
            r2.function_info_ptr[0] = &f2;
            f2.min_obj_nr = e.carNumberThreshold;
            f2.every_flag = 0;
            // Type 198 alarms without a waiting time and repeats after alarmInterval. Type 197
            // must hold for minDuration first, given in minutes and sent in seconds, so 5 becomes
            // 300, and it has its own repeat interval.
            if (type == 198) {
                f2.thresh_sec = 0;
                f2.repeat_sec = static_cast<int32_t>(e.alarmInterval);
            } else {
                f2.thresh_sec = static_cast<int32_t>(e.road.minDuration * 60u);
                f2.repeat_sec = static_cast<int32_t>(e.roadAlarmInterval);
            }
            logRule(t, m, r2, g2, f2);
            t->ruleSent++;
        }
    }
    // No entry was accepted, so the plug-in's earlier rules have to go. The update below passes a
    // count of 0 together with this prepared first element.
    if (t->ruleSent == 0) {
        t->funcs[0].head.byte_size = 32;  // a bare function head: no rule but the dynamic areas
        t->funcs[0].head.func_type = 0x10000;
        t->rules[0].byte_size = sizeof t->rules[0];
        t->rules[0].function_nr = 1;
        t->rules[0].function_info_ptr[0] = &t->funcs[0];
        TDS_LOG(OSA_LOG_INFO, "TDS[%u] camera_id:%d Only DynamicRoiNum clear other rule\n",
                t->f.chn, 0);
    }
    ivs_handle_t* h = t->f.handle;
    int st = h->common.UpdateRuleInfo != nullptr
                 ? h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(t->ruleSent), t->rules)
                 : -1;
    if (st != 0) TDS_LOG(OSA_LOG_ERR, "TDS[%u] UpdateRuleInfo fail! ret=%d\n", t->f.chn, st);
    OSA_mutexUnlock(t->f.lock);
    return st;
}

// Answers how many vehicles stand in an outline the caller draws. The body is input and output:
// the number is written back into it. The query is independent of the configured regions and
// leaves their estimates alone.
int cmdQuery(Tds* t, uint8_t* b, uint32_t len) {
    if (len < sizeof(TDS_TCAL_BODY)) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] TCAL body too short:%u\n", t->f.chn, len);
        return -1;
    }
    TDS_TCAL_BODY q;
    std::memcpy(&q, b, sizeof q);
    if (t->dynObjs == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] pDynObjInfo is null, return fail.\n", t->f.chn);
        return -1;
    }
    // Drops the objects of the previous query before the plug-in fills the buffer again.
    std::memset(t->dynObjs, 0, static_cast<size_t>(t->maxVeh) * 216);
    if (q.pointNum < TDS_TCAL_MIN || q.pointNum > TDS_TCAL_MAX || q.points == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] roiRegion config error! pointNumber is %d\n", t->f.chn,
                static_cast<int>(q.pointNum));
        // A refused outline still answers with 0 vehicles, so the caller does not read a number
        // left in its body.
        q.vehicleNum = 0;
        std::memcpy(b, &q, sizeof q);
        return -1;
    }
    TDS_DYN_QUERY rec{};
    rec.byteSize = sizeof rec;
    rec.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_RT_OBJ_IN_REGION;
    rec.pointNum = q.pointNum;
    for (uint32_t i = 0; i < q.pointNum; ++i) {
        // The points come as a flat list, x at 2 * i and y at 2 * i + 1. Only the low 16 bits are
        // kept and read as signed, so 0xFFFF becomes -1. Unlike the rule outlines, these
        // coordinates are not divided by 8.
        rec.points[i][0] = static_cast<int16_t>(q.points[2 * i] & 0xffff);
        rec.points[i][1] = static_cast<int16_t>(q.points[2 * i + 1] & 0xffff);
    }
    rec.objType = 4;
    // Tells the plug-in how many records fit; it must match the size dynObjs was allocated with.
    rec.objMax = t->maxVeh;
    rec.objs = t->dynObjs;
    int st = WKFL_frameAlgCmd(t->f.handle, &rec);
    if (st != 0) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] UpdateAlgorithmInfo fail! ret=%d\n", t->f.chn, st);
        return -1;
    }
    q.vehicleNum = rec.vehicleNum;
    TDS_LOG(OSA_LOG_INFO, "TDS[%u] getDynamicRoiNum OK!!!VehNum:%d\n", t->f.chn,
            static_cast<int>(q.vehicleNum));
    std::memcpy(b, &q, sizeof q);
    return 0;
}

// Switches the analysis on or off. Switching off flushes the plug-in before the video is paused;
// switching on only sets the flag and starts the video.
int cmdEnable(Tds* t, const uint8_t* b, uint32_t len) {
    if (len < 4) return -1;
    const uint32_t en = wkfl::bodyOf<WKFL_IVEN_BODY>(b, len).enable;
    OSA_mutexLock(t->f.lock);
    // Set before the flush, so that feed, which reads the flag under the same lock, turns away new
    // frames from then on.
    t->enable = en;
    if (en == 0) {
        alignas(8) uint8_t flush[64] = {};
        WKFL_frameAlgHead(flush, 64, 0x200F);
        int st = WKFL_frameAlgCmd(t->f.handle, flush);
        if (st != 0) {
            OSA_mutexUnlock(t->f.lock);
            TDS_LOG(OSA_LOG_ERR, "TDS[%d] UpdateAlgorithmInfo fail![%d]\n", t->f.chn, st);
            return -1;
        }
        TDS_LOG(OSA_LOG_INFO, "TDS[%d] UpdateAlgorithmInfo flush ok\n", t->f.chn);
    }
    OSA_mutexUnlock(t->f.lock);
    int st = ctrlVideoData(t, en ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] TDS_ctrlVideoData fail, status:%d.\n", t->f.chn, st);
        return -1;
    }
    TDS_LOG(OSA_LOG_INFO, "TDS[%u] update (IVEN) success. Enable:%d.\n", t->f.chn,
            static_cast<int>(en));
    return 0;
}

int cmdScene(Tds* t, const uint8_t* b, uint32_t len) {
    if (len < 4) return -1;
    const int32_t cm = wkfl::bodyOf<TDS_ISCE_BODY>(b, len).cameraHeightCm;
    OSA_mutexLock(t->f.lock);
    // Whole metres, with the rest cut off: 650 cm gives 6.
    t->heightCamera = static_cast<uint32_t>(cm / 100);
    OSA_mutexUnlock(t->f.lock);
    TDS_LOG(OSA_LOG_INFO, "TDS[%u] CMD_TYPE_ISCE heightCamera = %u cameraHeight = %d\n", t->f.chn,
            t->heightCamera, static_cast<int>(cm));
    return 0;
}

const char* const kHelp[] = {
    "print [off|proc|cost|alarm|result]:",
    "    off   : close all debug print info.",
    "    proc  : WKFL_Process video info, process time.",
    "    obj   : result every objInfo.",
    "alg      [-cmd]  : alg (*Debug), cmd[help, que, mem, sys, pl, logView] ",
};

// The console handler. "print" needs a second word and "alg" passes the rest on to the plug-in;
// anything else, including either word alone, shows the help. Only null arguments return -1; an
// unknown word or a failing plug-in call is just logged.
int debugCmd(int argc, char** argv, void* user) {
    auto* t = static_cast<Tds*>(user);
    if (t == nullptr || argv == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "%s, input param is NULL\n", "TDS_debugCallback");
        return -1;
    }
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc >= 2 && std::strcmp(argv[0], "print") == 0) {
        TDS_LOG(OSA_LOG_INFO,
                "-------------------------------------------------------\nQue  (ImgFree:%d, "
                "ResFree:%d, "
                "ResFull:%d)  \n",
                OSA_queGetCount(t->yuvQue), OSA_queGetCount(t->f.comm.hFrameQueFree),
                OSA_queGetCount(t->f.comm.hFrameQueFull));
        const char* w = argv[1];
        if (std::strcmp(w, "off") == 0)
            t->print = 0;
        else if (std::strcmp(w, "proc") == 0)
            t->print |= kPrProc;
        else if (std::strcmp(w, "alarm") == 0)
            t->print |= kPrAlarm;
        else if (std::strcmp(w, "obj") == 0)
            t->print |= kPrObj;
        else {
            TDS_LOG(OSA_LOG_ERR, "Unsupport print cmd[%s]\n", w);
            return 0;
        }
        TDS_LOG(OSA_LOG_INFO, "set print %s.\n", w);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[0], "alg") == 0) {
        ivs_handle_t* h = t->f.handle;
        // argv[0] is the word "alg" itself and is not passed on. At most ten arguments go through:
        // 15 words leave 14, which are cut to 10.
        const int n = argc - 1 > 10 ? 10 : argc - 1;
        int st = h != nullptr && h->common.Debug != nullptr
                     ? h->common.Debug(&h->common, n, argv + 1)
                     : -1;
        if (st != 0) TDS_LOG(OSA_LOG_ERR, "TDS set Debug fail, status:%d.\n", st);
        return 0;
    }
    TDS_LOG(OSA_LOG_INFO, "Build on %s at %s\n", __DATE__, __TIME__);
    TDS_LOG(OSA_LOG_INFO, "%-71s\n", "help info:");
    TDS_LOG(OSA_LOG_INFO, "%s\n",
            "-----------------------------------------------------------------------");
    for (const char* l : kHelp) TDS_LOG(OSA_LOG_INFO, "%-71s\n", l);
    TDS_LOG(OSA_LOG_INFO, "%s\n",
            "-----------------------------------------------------------------------");
    return 0;
}

// ---- bring-up and teardown ------------------------------------------------------------------
// The vehicle limit, the first format, the frame slots on their queue, the result size and the
// dynamic objects.
int setup(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tds>(f);
    // Logs the message with the channel number and gives the -1 that ends the bring-up.
    auto fail = [&](const char* msg) {
        TDS_LOG(OSA_LOG_ERR, msg, f->chn);
        return -1;
    };
    t->maxVeh = f->pdCfg.u.tds.maxObjNr != 0 ? f->pdCfg.u.tds.maxObjNr : kDefaultMaxVeh;
    if (setDefaultFormat(t) != 0) return fail("TDS[%u] TDS_setDefaultFormat failed.\n");
    OSA_QueAttrs qa{};
    qa.maxElems = kSlots;
    if (OSA_queCreate(&qa, &t->yuvQue) != 0) {
        // Null marks the queue as not created, so that release does not try to delete it.
        t->yuvQue = nullptr;
        return fail("TDS[%u] create hYuvFrameQue fail! status:%d\n");
    }
    // The slots start out free. Failing here leaves a created queue behind, which release deletes.
    for (FrameSlot& s : t->frames)
        if (OSA_quePut(t->yuvQue, &s, 1000) != 0)
            return fail("TDS[%u] OSA_quePut hYuvFrameQue fail!\n");
    // Read later by resultBytes for the result slots and by convertItem as the writer's limit, so
    // both agree on the buffer's size. It must be set before the slots are allocated.
    t->resultSize = IVF_fmmCalcSize(1) + 1996;
    // 216 bytes for each possible vehicle, as cmdQuery clears them: the default limit of 150 takes
    // 32400 bytes.
    t->dynObjs =
        static_cast<uint8_t*>(OSA_memUCallocAlign(static_cast<size_t>(t->maxVeh) * 216, 0));
    if (t->dynObjs == nullptr) return fail("TDS[%u] pObj->pRuleFunc is null, return fail.\n");
    return 0;
}

uint32_t resultBytes(const WKFL_FRAME* f) {
    return wkfl::as<Tds>(f)->resultSize;
}

wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_TDS_CFG& pd = f->pdCfg.u.tds;
    return {pd.pAlgLibName, pd.pCfgFilePath};
}

// Lifts or lowers the alert limit in the plug-in's capabilities to this channel's vehicle limit,
// before the handle is created from them.
int amendCaps(WKFL_FRAME* f) {
    f->caps.max_alert_nr = static_cast<int32_t>(wkfl::as<Tds>(f)->maxVeh);
    return 0;
}

// The last steps once the handle exists: the algorithm's init command, then the console parameter.
// Either one failing fails the bring-up, and so does a plug-in that lacks SetParamConsole.
int ready(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tds>(f);
    TDS_LOG(OSA_LOG_INFO, "TDS[%u] create handle success.\n", f->chn);
    alignas(8) uint8_t init[128] = {};
    WKFL_frameAlgHead(init, 128, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT);
    int st = WKFL_frameAlgCmd(t->f.handle, init);
    if (st != 0) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] UpdateAlgorithmInfo fail, status:%d.\n", f->chn, st);
        return -1;
    }
    TDS_LOG(OSA_LOG_INFO, "TDS[%u] alg init success.\n", f->chn);
    ivs_handle_t* h = f->handle;
    st = h->common.SetParamConsole != nullptr ? h->common.SetParamConsole(&h->common, "0") : -1;
    if (st != 0) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] SetParamConsole fail! ret:%d\n", f->chn, st);
        return -1;
    }
    return 0;
}

// Returns 0 even if the pause fails, so that teardown goes on.
int stop(WKFL_FRAME* f) {
    const int st = ctrlVideoData(wkfl::as<Tds>(f), SI_CTRL_PAUSE);
    if (st != 0) TDS_LOG(OSA_LOG_ERR, "TDS[%u] TDS_ctrlVideoData fail, status:%d.\n", f->chn, st);
    return 0;
}

int detach(WKFL_FRAME* f) {
    TDS_LOG(OSA_LOG_INFO, "TDS[%u] alg deinit.\n", f->chn);
    return 0;
}

// A frame the plug-in kept through its destruction still goes back to the channel.
void release(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tds>(f);
    // Slots waiting on yuvQue have refs 0, so this finds just the ones still lent out.
    for (FrameSlot& s : t->frames)
        if (s.refs > 0) {
            s.refs = 0;
            releaseFrame(t, s.desc.frmSeq);
        }
    // Both tests matter after a setup that failed half way, when the queue or the buffer may not
    // exist.
    if (t->yuvQue != nullptr) OSA_queDelete(t->yuvQue);
    if (t->dynObjs != nullptr) OSA_memUFree(t->dynObjs);
}

// Command tags and their handlers. Each handler checks the body's length itself before reading it.
// "TCAL" is the one that also writes into the body, to return its answer.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'V', 'E', 'N'), 0, wkfl::cmd<cmdEnable>},
    {IVF_TAG('I', 'S', 'E', 'T'), 0, wkfl::cmd<cmdRules>},
    {IVF_TAG('T', 'C', 'A', 'L'), 0, wkfl::cmd<cmdQuery>},
    {IVF_TAG('I', 'S', 'C', 'E'), 0, wkfl::cmd<cmdScene>},
};

}  // namespace

extern "C" {

// Exponential smoothing: a new count weighs 0.2, the history 0.8. From 0 with 10 vehicles counted
// each time the estimate goes 2.0, 3.6, 4.88, and lastNum 2, 4, 5. Halves round away from zero.
// The caller must pass the returned value in again as previous, not the rounded number.
float WKFL_tdsSmooth(float previous, int32_t counted, int32_t* lastNum) {
    const double est = 0.2 * static_cast<double>(counted) + 0.8 * static_cast<double>(previous);
    const float kept = static_cast<float>(est);
    *lastNum = static_cast<int32_t>(kept >= 0 ? kept + 0.5f : kept - 0.5f);
    return kept;
}

}  // extern "C"

namespace {

// Hands one frame to the plug-in. The frame's record is copied into a free slot, the picture is
// built there, and the result comes back later through the callbacks. 0 means that the plug-in has
// accepted the frame.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* t = wkfl::as<Tds>(f);
    OSA_mutexLock(t->f.lock);
    const uint32_t en = t->enable;
    OSA_mutexUnlock(t->f.lock);
    // A frame arriving while the analysis is off goes straight back to the service, without using
    // a slot.
    if (!en) {
        releaseFrame(t, d->frmSeq);
        return -1;
    }
    void* v = nullptr;
    // Does not wait: with all slots out at the plug-in the frame is dropped and returned, so a
    // slow analysis does not block the video input.
    if (OSA_queGet(t->yuvQue, &v, OSA_TIMEOUT_NONE) != 0 || v == nullptr) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] OSA_queGet fail! ret:%d hQueImgFreeCnt:%u \n", t->f.chn, -1,
                0u);
        releaseFrame(t, d->frmSeq);
        return -1;
    }
    auto* s = static_cast<FrameSlot*>(v);
    // Clears what the previous frame left in the slot, the reference count included.
    std::memset(s, 0, sizeof *s);
    std::memcpy(&s->desc, d, sizeof s->desc);
    // Maps the two supported frame formats, 3 and 4, to the colour codes 12 and 15; 0 stands for a
    // format that cannot be analysed.
    const uint32_t colour = d->format == 3 ? 12u : (d->format == 4 ? 15u : 0u);
    int st = -1;
    if (colour == 0) {
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] algorithm capture don't support this format[%u]!\n", t->f.chn,
                d->format);
        TDS_LOG(OSA_LOG_ERR, "TDS[%u] tds_vds_assignAlgProcPrms fail! ret:%d\n", t->f.chn, -1);
    } else {
        zvivs_pic_v2_t* img = &s->image;
        // This plug-in takes the frame rate itself, not times 100 as the others do.
        WKFL_framePicture(d, 1, static_cast<uint32_t>(t->f.svcCfg.viGrpCfg.fixedFps), s, nullptr,
                          img);
        // Replaces the frame's own time stamp in the slot only; the caller's record keeps its
        // time. convertItem reports this value as the input time.
        s->desc.timeStamp = OSA_getTimeOfJiffies();
        s->refs = 1;  // before the hand-in: the plug-in may give it back at once
        zvivs_pic_v2_t* list[1] = {img};
        st = t->f.handle->ProcessImageMulti(t->f.handle, 1, list, nullptr);
        if (st != 0) TDS_LOG(OSA_LOG_ERR, "TDS[%u] ProcessImageMulti status:%d.\n", t->f.chn, st);
    }
    if (st == 0) {
        if (t->print & kPrProc) {
            const uint64_t now = s->desc.timeStamp;
            TDS_LOG(OSA_LOG_INFO,
                    "TDS[%u] [%u]Process - hQueImgFreeCnt:%u width:%d height:%d stride:%d, "
                    "lastTime:%lldms\n",
                    t->f.chn, d->frmSeq, static_cast<unsigned>(OSA_queGetCount(t->yuvQue)),
                    d->width, d->height, d->stride, static_cast<long long>(now - t->lastTime));
            t->lastTime = now;
        }
        return 0;
    }
    OSA_mutexLock(t->f.lock);
    // After a refused picture the slot may already have come back through releaseImgCb, which then
    // took refs to 0 and returned it. Only if the reference is still there does this path own the
    // slot; clearing it under the lock keeps the two from both returning it.
    const bool mine = s->refs > 0;
    s->refs = 0;
    OSA_mutexUnlock(t->f.lock);
    if (mine) {
        if (OSA_quePut(t->yuvQue, s, OSA_TIMEOUT_NONE) != 0)
            TDS_LOG(OSA_LOG_ERR, "TDS[%u] put frameInfo failed.\n", t->f.chn);
        releaseFrame(t, d->frmSeq);
    }
    return -1;
}

int resultSize(WKFL_FRAME* f) {
    return static_cast<int>(wkfl::as<Tds>(f)->resultSize);
}

// Functions the plug-in's handle must offer. feed calls ProcessImageMulti without a test of its
// own and relies on this list. Functions not listed, such as UpdateRuleInfo, SetParamConsole and
// Debug, are tested for null where they are used.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(GetResults),
                         WKFL_HANDLE_SLOT(ProcessImageMulti),
                         WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                         WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                         WKFL_HANDLE_SLOT(RegInputSignalCallback),
                         WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo)};

// How this workflow loads and sets up its plug-in: the log line for each step, the callbacks to
// register and the two hooks. The callbacks pass through void*, so the compiler does not check
// their signatures; a changed parameter list has to be matched by hand.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("TDS[%u] ALG_DLOpen fail![%d]\n", wkfl::kChn),
    .setCfg = wkfl::err("TDS[%u] set cfg file fail!\n", wkfl::kChn),
    .init = wkfl::err("TDS[%u] ZVIVS_VDS_Init fail, status:%d\n", wkfl::kChn),
    .getCap = wkfl::err("TDS[%u] ZVIVS_VDS_GetCap fail, status:%d\n", wkfl::kChn),
    .create = wkfl::warn("TDS[%u] ZVIVS_VDS_CreateHandle fail, status:%d!\n", wkfl::kChn),
    .missing = wkfl::err("TDS[%u] options func is NULL!\n", wkfl::kChn),
    .regRelease = wkfl::warn("TDS[%u] RegReleaseImageCallBack fail, status:%d!\n", wkfl::kChn),
    .regDone = wkfl::warn("TDS[%u] RegProcessDoneCallBack fail, status:%d!\n", wkfl::kChn),
    .regSignal = wkfl::warn("TDS[%u] RegInputSignalCallback fail, status:%d!\n", wkfl::kChn),
    .failed = wkfl::err("TDS[%u] TDS_algInit failed\n", wkfl::kChn),
    .release = reinterpret_cast<void*>(releaseImgCb),
    .done = reinterpret_cast<void*>(processDoneCb),
    .signal = reinterpret_cast<void*>(inputSignalCb),
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .ready = ready,
};

const wkfl::Line kNull = wkfl::err("input is null\n");

// Ties the functions above to the shared workflow module. setup has to run before the slots are
// allocated, since resultBytes returns the size it computed; BeforePlugin puts the slots ahead of
// the plug-in, whose results need them. The initialisers must stay in the order of the structure's
// members.
const WKFL_MODULE kTds = {
    .k = {"tds", "%s_%u", kMagic, kSlots, "ALG_tdsGetResultThrFunc", 0,
          "pObj is null, return fail.\n", "TDS[%u] magicNum error, return fail.\n"},
    .alloc = wkfl::allocOf<Tds>,
    .free = wkfl::freeOf<Tds>,
    .nullParam =
        wkfl::err("WKFL_tds_vdsCreate, input error, pParam:%p, phWkf:%p\n", wkfl::Args::Ptrs),
    .nullHandle =
        wkfl::err("WKFL_tds_vdsCreate, input error, pParam:%p, phWkf:%p\n", wkfl::Args::Ptrs),
    .noObject = wkfl::err("malloc WKFL_TdsVdsObject fail!\n"),
    .noLock = wkfl::err("TDS[%u] create mutex fail! status:%d\n", wkfl::kChn),
    .svcCfg = wkfl::err("GET SERVICE CFG FAILED \n"),
    .pdCfg = wkfl::err("TDS[%u] ANLS_pdCfgGetInfo failed!\n", wkfl::kChn),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResultOf = resultBytes,
    .slotsFail = wkfl::err("TDS[%u] pResultInfo malloc fail!\n", wkfl::kChn),
    .plugin = &kPlugin,
    .resultLoop = resultThread,
    .noSem = wkfl::err("TDS[%u] OSA_semCreate failed!\n", wkfl::kChn),
    .noThread = wkfl::err("TDS[%u] OSA_thrCreateEx failed, status:%d.\n", wkfl::kChn),
    .console = debugCmd,
    .consoleFail = wkfl::warn("TDS[%u] IVF_debugRegister fail!\n", wkfl::kChn),
    .consoleSoft = true,
    .stop = stop,
    .detach = detach,
    .release = release,
    .threadStop = wkfl::err("TDS[%u] OSA_semPost failed!\n", wkfl::kChn),
    .unregisterFail = wkfl::err("TDS[%u] IVF_debugUnRegister fail, %d\n", wkfl::kChn),
    .destroyFail = wkfl::err("TDS[%u] alg destroy fail, status:%d!\n", wkfl::kChn),
    .uninitFail = wkfl::err("TDS[%u] ZVIVS_VDS_UnInit fail, status:%d\n", wkfl::kChn)
                      .then("TDS[%u] TDS_algDeInit fail.\n"),
    .uninitOk = wkfl::info("TDS[%u] alg uninit success.\n", wkfl::kChn),
    .deleted = wkfl::info("TDS WKFL_tdsDelete Successful.\n"),
    .destroyOk = wkfl::info("TDS[%u] alg destroy success.\n", wkfl::kChn),
    .thrDeleteFail = wkfl::err("TDS[%u] hGetRresultTack delete fail, status:%d", wkfl::kChn),
    .semDeleteFail = wkfl::err("TDS[%u] OSA_semDelete fail, status:%d.\n", wkfl::kChn),
    .nullMsg = kNull,
    .noPlugin = kNull,
    .received = wkfl::info("TDS[%u] receive cmd = %s\n", wkfl::Args::ChnTag),
    .configured = wkfl::info("TDS[%u] config done cmd=%s\n", wkfl::Args::ChnTag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .cfgLocked = false,
    .nullFrame = wkfl::err("TDS[%u] input is null\n", wkfl::kChn),
    .nullOut = wkfl::err("TDS param error, pObj:%p, pData:%p.\n", wkfl::Args::Ptrs),
    .feed = feed,
    .size = resultSize,
    .resultNoBuf = wkfl::warn("TDS[%u] result buffer is null\n", wkfl::kChn),
    .resultPutFail = wkfl::err("TDS[%u] [%s] OSA_quePut failed.\n", wkfl::Args::ChnText),
    .resultFn = "WKFL_tdsGetResult",
    .deleteCheck = {wkfl::err("TDS pObj is Null.\n"),
                    wkfl::err("TDS[%u] magicNum wrong.\n", wkfl::kChn)},
    .configCheck = {kNull, {}},
    .processCheck = {wkfl::err("TDS pObj is null, return fail.\n"), {}},
    .resultCheck = {wkfl::err("TDS param error, pObj:%p, pData:%p.\n", wkfl::Args::Ptrs),
                    wkfl::err("TDS[%u] magicNum wrong.\n", wkfl::kChn)},
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

// The way in from the workflow table. Apart from this function and WKFL_tdsSmooth everything here
// has internal linkage and is reached through kTds.
extern "C" const WkfBox* WKFL_tdsRow(void) {
    return wkfl::rowOf<kTds>();
}
