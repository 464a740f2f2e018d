// The parking workflow ("PDS"), row 9 of the workflow table (workflow_park.h). Frames go to the
// traffic plug-in in the detection and recognition modes; the result thread tracks the plug-in's
// vehicles, judges parking, drive-in and drive-out and writes one analyse record per frame; on a
// channel with PTZ control the location service zooms onto a queued vehicle and its plate, and
// the plate and vehicle type are voted over up to 19 close views before the report.
//
// This file holds the module: its plug-in bring-up and teardown, the plug-in's callbacks and the
// result thread, Process and GetResult, and the descriptor. The steps are in their own files:
// workflow_park_frames.cpp (frames, slots, modes, vehicle objects, the hand-in), _detect.cpp
// (tracking, parking and drive-in/out), _recog.cpp (the close views and the report), _ptz.cpp
// (locating the car and its plate), _record.cpp (the analyse record's entries), _cmd.cpp (the
// configuration commands) and _console.cpp; workflow_park_steps.h has the object they share.
#include "app/workflows/workflow_park.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/dsp/llog.h"
#include "app/dsp/ls_loc.h"
#include "app/dsp/sot_tracker.h"
#include "app/workflows/pds_cfg.h"
#include "app/workflows/pds_ctrl.h"
#include "app/workflows/pds_drive.h"
#include "app/workflows/pds_recog.h"
#include "app/workflows/pds_record.h"
#include "app/workflows/traffic_country_map.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"
#include "app/workflows/workflow_park_steps.h"
#include "platform/algplugins/zvivs_traffic.h"
#include "platform/path/CameraPath.h"

using namespace park;

namespace {

// ---- plug-in callbacks and the result thread
// ------------------------------------------------------
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    // user is the Park given at registration. Each picture is traced back to its slot through priv
    // and loses one use; the lock is needed because feed and the result thread work on the same
    // slots.
    auto* p = static_cast<Park*>(user);
    if (p == nullptr) return -1;
    if (images == nullptr) return 0;
    OSA_mutexLock(p->f.lock);
    for (int32_t i = 0; i < count; ++i) {
        // A null picture, or one whose priv leads to no slot, is skipped and the rest are still
        // handled.
        WKFL_SLOT* s = images[i] != nullptr ? WKFL_frameSlotOf(&p->f, images[i]->priv) : nullptr;
        if (s != nullptr) unUseVideoData(p, s);
    }
    OSA_mutexUnlock(p->f.lock);
    return 0;
}

// Only wakes the result thread, which fetches the results itself. Called with no Park or before
// the semaphore exists, it returns -1.
int32_t processDoneCb(void* user) {
    auto* p = static_cast<Park*>(user);
    if (p == nullptr || p->f.comm.resultTask.hSem == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "OSA_semPost is null\n");
        return -1;
    }
    if (WKFL_framePostDone(&p->f) != 0) {
        PDS_LOG(OSA_LOG_ERR, "OSA_semPost failed !!!\n");
        return -1;
    }
    return 0;
}

// Gives the plug-in a target for this callback; the signal itself is ignored.
int32_t inputSignalCb(void*, void*) {
    return 0;
}

// false ends the batch.
bool handleItem(Park* p, const zvivs_vds_result_t* item) {
    // Runs under p->f.lock, which resultThread holds for the whole batch. A picture or slot that
    // cannot be used returns false, and the batch's remaining items are left unread; a frame with
    // no vehicles still returns true and goes on to the mode step.
    p->algOut++;
    if (p->printResult)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d],GetResults: OutputframeSeq:%d, ObjNum:%d,CurTime:%u\n",
                chnOf(p), static_cast<int>(item->frame_id), item->obj_nr, nowMs());
    if (item->image == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] pImg is null!\n", chnOf(p));
        return false;
    }
    WKFL_SLOT* s = WKFL_frameSlotOf(&p->f, item->image->priv);
    if (s == nullptr || s->desc == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] pPrivData is null!\n", chnOf(p));
        return false;
    }
    if (s->result == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] pVehicleDetResult is null\n", chnOf(p));
        return false;
    }
    if (p->printYuv)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] pObj->algOutputCnt:%u\n", chnOf(p), p->algOut.load());
    if (p->printResult)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d], GetResults: %llu\n", chnOf(p),
                static_cast<unsigned long long>(OSA_getTimeOfJiffies() - descOf(s)->timeStamp));
    // det is refilled for each item, so detection and recognition find only the vehicles of the
    // current frame there.
    p->detNum = p->detPlates = 0;
    // A missing array counts as zero objects whatever obj_nr says.
    const int32_t n = item->obj_ptr != nullptr && item->obj_nr > 0 ? item->obj_nr : 0;
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_pub_obj_info_t& o = item->obj_ptr[i];
        if (o.type != ZVTRF_CLASS_VEHICLE) continue;
        if (p->printResult)
            PDS_LOG(
                OSA_LOG_INFO,
                "PDS[chn:%d] objId:%d, state:%d, subType:%d, rect:ul(%d,%d),lr(%d,%d), conf:%d\n",
                chnOf(p), static_cast<int>(o.id), o.state, o.sub_type, o.rect[0], o.rect[1],
                o.rect[2], o.rect[3], o.conf);
        // det holds PDS_DET_OBJS records. The first vehicle beyond that logs the warning and ends
        // the scan, while those already taken are still used.
        if (p->detNum >= PDS_DET_OBJS) {
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] Too Much Obj.\n", chnOf(p));
            break;
        }
        if (fillAlgResult(&p->det[p->detNum++], &o)) p->detPlates++;
    }
    // feed stored the mode with the slot when the frame came in. The answer is used only if the
    // mode is still the same: a frame fed in mode 4 whose answer arrives in mode 5 goes to neither
    // step.
    const uint32_t taken = extOf(s)->mode;
    if (p->printResultEx)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] getResultFunc priv pdsMode %d, pdsMode %d\n", chnOf(p),
                static_cast<int>(taken), static_cast<int>(p->mode));
    if (taken == PDS_MODE_DETECT && p->mode == PDS_MODE_DETECT)
        detection(p, s);
    else if ((taken == 4 || taken == 5 || taken == 7) && p->mode == taken)
        recognition(p, s);
    return true;
}

// Each semaphore post leads to one GetResults call and a whole batch. After a missing entry or a
// failed GetResults the thread just waits for the next post, but a failed ReleaseResults ends it
// for good.
int resultThread(void* arg) {
    auto* p = static_cast<Park*>(arg);
    bool clean = true;
    while (!WKFL_frameQuitting(&p->f)) {
        if (OSA_semPend(p->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            PDS_LOG(OSA_LOG_ERR, "OSA_semPend failed %d!!!\n", -1);
            continue;
        }
        // The wake-up may have come with a request to stop, so the flag is read again before the
        // plug-in is touched.
        if (WKFL_frameQuitting(&p->f)) {
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_getResultFunc Exit.\n", chnOf(p));
            break;
        }
        ivs_handle_t* h = p->f.handle;
        if (h == nullptr || h->GetResults == nullptr || h->ReleaseResults == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] algHandle is null\n", chnOf(p));
            continue;
        }
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d],GetResults failed, ErrorCode:%d.\n", chnOf(p), st);
            continue;
        }
        // One lock for the whole batch: feed takes it as well, so it cannot change the mode or the
        // slots between two items.
        OSA_mutexLock(p->f.lock);
        for (int32_t i = 0; items != nullptr && i < nums; ++i)
            if (items[i] == nullptr || !handleItem(p, items[i])) break;
        OSA_mutexUnlock(p->f.lock);
        // Called without the lock, because releaseImgCb takes that lock itself and could be run by
        // the plug-in while the results go back. The batch goes back whole even if not all its
        // items were handled.
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ReleaseResults fail!\n", chnOf(p));
            clean = false;
            break;
        }
    }
    if (clean) PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] getResultFunc exit\n", chnOf(p));
    // The thread's last store to shared state; release order makes its earlier writes visible to a
    // reader that finds 0 with an acquire load.
    __atomic_store_n(&p->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- bring-up and teardown ----------------------------------------------------------------------
int amendCaps(WKFL_FRAME* f) {
    // Overrides three fields of the plug-in's capability record. 0x7F81 is bit 0 plus bits 7 to
    // 14; the masks preInit sets, 1 for detection and 0x7F81 for recognition, both stay within it,
    // so a function bit added there belongs here as well.
    f->caps.scene_mask = 256;
    f->caps.source_mode = ZVIVS_SOURCE_PICTURE;
    f->caps.func_mask = 0x7F81;
    return 0;
}

// Entries the module demands of the plug-in. The input signal entry is absent although kCallbacks
// registers a function for it.
const size_t kNeeds[] = {ZVIVS_SLOT_GET_RESULTS, ZVIVS_SLOT_PROCESS_IMAGE_MULTI,
                         ZVIVS_SLOT_REG_PROCESS_DONE, ZVIVS_SLOT_REG_RELEASE_IMAGE,
                         ZVIVS_SLOT_UPDATE_ALG_INFO};
// A callback the plug-in refuses is only logged: the module runs on without it.
const wkfl::Callback kCallbacks[] = {
    {ZVIVS_SLOT_REG_RELEASE_IMAGE, reinterpret_cast<void*>(releaseImgCb),
     wkfl::warn("PDS[chn:%d] RegReleaseImageCallBack Failed, ErrorCode=%d!\n", wkfl::kChn), true},
    {ZVIVS_SLOT_REG_PROCESS_DONE, reinterpret_cast<void*>(processDoneCb),
     wkfl::warn("PDS[chn:%d] RegProcessDoneCallBack Failed, ErrorCode=%d!\n", wkfl::kChn), true},
    {ZVIVS_SLOT_REG_INPUT_SIGNAL, reinterpret_cast<void*>(inputSignalCb),
     wkfl::warn("PDS[chn:%d] RegInputSignalCallback Failed, ErrorCode=%d!\n", wkfl::kChn), true},
};

// Open to CreateHandle while "IVS_CFG_FILE" holds this instance's file; a failed CreateHandle
// only warns (the missing handle fails at its entries).
const wkfl::Plugin kPlugin = {
    .open = wkfl::err("PDS[chn:%d] ALG DLOpen fail status:%d\n", wkfl::kChn),
    .init = wkfl::err("PDS[chn:%d] ZVIVS_VDS_Init failed. status:%d\n", wkfl::kChn),
    .getCap = wkfl::err("PDS[chn:%d] ZVIVS_VDS_GetCap failed. status:%d\n", wkfl::kChn),
    .create = wkfl::warn("PDS[chn:%d] ZVIVS_VDS_CreateHandle Failed, ErrorCode=%d!\n", wkfl::kChn),
    .missing = wkfl::err("PDS[chn:%d] ZVIVS_VDS_CreateHandle Handle is NULL!\n", wkfl::kChn),
    .cfgEnv = wkfl::err("PDS[chn:%d] Setting PDS_CFG_FILE failed!\n", wkfl::kChn),
    .made = wkfl::info("PDS[chn:%d] Create Handle Success.\n", wkfl::kChn),
    .more = kCallbacks,
    .moreNum = sizeof kCallbacks / sizeof kCallbacks[0],
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .createFail = wkfl::Create::Warns,
};

// Chooses library and configuration by the country area, which setup must have set, brings the
// plug-in up and then sends algorithm info, video info and the enable, in that order. Any failure
// returns -1 and leaves the clean-up to others.
int preInit(Park* p) {
    const ANLS_PD_PARK_CFG& pc = p->f.pdCfg.u.park;
    // Areas above 23 are not looked up and count as not overseas.
    const bool overseas = p->area <= 23 && Traffic_isOverseasArea(p->area);
    // One byte longer than what is copied, so the text ends in a zero even if the configured path
    // fills its field; lib below is built the same way.
    char base[ANLS_TEXT_MAX + 1] = {};
    std::memcpy(base, pc.cfgFilePath, ANLS_TEXT_MAX);
    std::string cfg = overseas ? std::string(base) + "_overseas" : std::string(base);
    const char* defLib =
        overseas ? "libzvivs_sdk_vds_traffic_overseas.so" : "libzvivs_sdk_vds_traffic.so";
    // This matters for an area that is neither CN nor overseas: its first choice is the plain
    // path, say /cfg/pds, and if that cannot be accessed it falls back to /cfg/pds_overseas. The
    // default library chosen above stays as it was.
    if (p->area != TRAFFIC_AREA_CN && OSA_fileAccess(kv::cameraPath(cfg).c_str(), 5) != 0) {
        PDS_LOG(OSA_LOG_WARN, "PDS alg cfg file not exist, use default cfg.\n");
        cfg = std::string(base) + "_overseas";
    }
    if (cfg.size() >= kPathMax) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] alg cfg path too long\n", chnOf(p));
        return -1;
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] %s countryArea %d\n", chnOf(p), "PDS_preInit",
            static_cast<int>(p->area));
    char lib[ANLS_TEXT_MAX + 1] = {};
    std::memcpy(lib, pc.algFilePath, ANLS_TEXT_MAX);
    // A configured library path goes before the default chosen by area.
    const std::string libFile = lib[0] != '\0' ? std::string(lib) : std::string(defLib);
    if (wkfl::plugin(&p->f, kPlugin, {libFile.c_str(), cfg.c_str(), true, wkfl::CfgMode::Env}) != 0)
        return -1;
    int st;
    std::memset(p->algInfo, 0, sizeof p->algInfo);
    WKFL_frameAlgHead(p->algInfo, 128, 0x2000);
    if ((st = WKFL_frameAlgCmd(p->f.handle, p->algInfo)) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] UpdateAlgorithmInfo Failed, ErrorCode:%d.\n", chnOf(p),
                st);
        return -1;
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Vds Alg Init Success.\n", chnOf(p));
    WKFL_frameVideoMax(&p->vinfo, p->f.svcCfg.viGrpCfg.fmt[0].imgFormat, 1000);
    ivs_handle_t* h = p->f.handle;
    st = WKFL_frameVideoInfo(h, &p->vinfo);
    if (st != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] UpdateVideoInfo falied,ErrorCode:%d.\n", chnOf(p), st);
        return -1;
    }
    st = h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, 1) : -1;
    if (st != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Enable Alg failed, status:%d!\n", chnOf(p), st);
        return -1;
    }
    // Detection asks for function bit 0 alone, recognition for the full set that amendCaps put
    // into the capability record.
    WKFL_frameFuncMask(&p->prmDet, 1);
    WKFL_frameFuncMask(&p->prmRec, 0x7F81);
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Preinit done.\n", chnOf(p));
    return 0;
}

// ---- set-up and teardown ------------------------------------------------------------------------
// The modes of the product entry, the slots, the vehicle buffers, the plug-in (chosen by the
// country area), the location service, the tracker, the first format and the local log.
int setup(WKFL_FRAME* f) {
    // A step that fails returns -1 without undoing the earlier ones. A handle whose creation
    // failed is set back to null, because detach and release decide by the pointers what there is
    // to remove.
    auto* p = wkfl::as<Park>(f);
    // The channel is passed with each message, even one without a %d; printf-style formatting
    // ignores a surplus argument.
    auto fail = [&](const char* msg) {
        PDS_LOG(OSA_LOG_ERR, msg, chnOf(p));
        return -1;
    };
    const ANLS_PD_PARK_CFG& pc = f->pdCfg.u.park;
    p->cascade = pc.cascadeType;
    PDS_LOG(OSA_LOG_INFO,
            "Create Park Service: chnId:%d, ptzCtrlchnMask:%d, cascadeType:%d, "
            "ptzCoordinateSysType:%d, enVehiclePosComp:%d\n",
            chnOf(p), pc.ptzCtrlChnMask, pc.cascadeType, pc.ptzCoordinateSysType,
            pc.enVehiclePosComp);
    // One mask bit per channel for channels 0 to 7: with mask 5, channel 2 gives (5 >> 2) & 1 = 1
    // and channel 1 gives 0. Higher channels get no PTZ control.
    p->ptzCtrl = f->chn < 8 ? (pc.ptzCtrlChnMask >> f->chn) & 1u : 0u;
    p->mode = 0xffffffffu;
    p->fps = static_cast<uint16_t>(pc.detectFps);
    // In cascade type 2 a channel with PTZ control starts out waiting as a slave; one without it
    // detects at once, as channels of the other types do.
    if (pc.cascadeType == 2) {
        p->slaveWait = p->ptzCtrl;
        p->mode = p->slaveWait ? PDS_MODE_SLAVE_WAIT : PDS_MODE_DETECT;
    } else {
        p->mode = PDS_MODE_DETECT;
    }
    // Makes feed drop the first frame that gets as far as its skip test.
    p->skip = 1;
    listInit(&p->detHead);
    listInit(&p->locHead);
    listInit(&p->userHead);
    // Keep this sum in step with resultSize and with the bound given in result, which repeat it
    // for the buffer the record is finally written to.
    const uint32_t rsize = IVF_fmmCalcSize(1) + PDS_RESULT_EXTRA;
    const int slotsRc = WKFL_frameSlotsInit(f, WKFL_FRAME_REC_SIZE, rsize);
    if (slotsRc == -2) {
        PDS_LOG(OSA_LOG_ERR, "create hQueBuffer fail! ret:%d\n", slotsRc);
        return -1;
    }
    if (slotsRc != 0) return fail("malloc fail!\n");
    // ext runs parallel to slots. Through this link feed stores a frame's mode and use count, and
    // handleItem reads the mode back.
    for (uint16_t i = 0; i < f->slotNum; ++i) f->slots[i].ext = &p->ext[i];
    OSA_QueAttrs qa{};
    // The queue holds the free vehicle objects. Its capacity equals their number, so all of them
    // can be put in below without waiting.
    qa.maxElems = PDS_DET_OBJS;
    if (OSA_queCreate(&qa, &p->detQue) != 0) {
        p->detQue = nullptr;
        PDS_LOG(OSA_LOG_ERR, "create hQueDetObjBuffer fail! ret:%d\n", -1);
        return -1;
    }
    p->objs = static_cast<Veh*>(OSA_memUCallocAlign(sizeof(Veh) * PDS_DET_OBJS, 0));
    if (p->objs == nullptr) return fail("PDS,Vehicle Detect Objs memAlloc Failed.\n");
    for (uint32_t i = 0; i < PDS_DET_OBJS; ++i)
        if (OSA_quePut(p->detQue, &p->objs[i], OSA_TIMEOUT_NONE) != 0)
            return fail("PDS,put que failed.\n");
    p->det = static_cast<PDS_VEHICLE_REC*>(
        OSA_memUCallocAlign(sizeof(PDS_VEHICLE_REC) * PDS_DET_OBJS, 0));
    p->sotIn =
        static_cast<SOT_DETECTION*>(OSA_memUCallocAlign(sizeof(SOT_DETECTION) * PDS_DET_OBJS, 0));
    p->sotOut =
        static_cast<SOT_OUT_ITEM*>(OSA_memUCallocAlign(sizeof(SOT_OUT_ITEM) * PDS_DET_OBJS, 0));
    if (p->det == nullptr || p->sotIn == nullptr || p->sotOut == nullptr)
        return fail("PDS,VehicleDetResult memalloc failed.\n");
    char code[4] = {};
    // Three letters and a closing zero. The area has to be known before preInit, which picks
    // library and configuration by it.
    std::memcpy(code, f->pdInfo.countryCode, 3);
    p->area = Traffic_getCountryArea(code);
    if (preInit(p) != 0) return fail("Pds PreInit failed\n");
    // Channels without PTZ control keep ls null; feed looks at it only when ptzCtrl is set.
    if (p->ptzCtrl) {
        LS_CREATE_PARAM lp{};
        lp.ptzChn = f->chn;
        lp.mounting = pc.ptzCoordinateSysType == 1 ? 1 : 0;
        if (LS_locCreate(&lp, &p->ls) != 0) {
            p->ls = nullptr;
            return fail("PDS[chn:%d] LS_locCreate failed\n");
        }
    }
    // maxTracks equals the number of entries in sotIn and sotOut; change them together.
    SOT_TRACKER_PARAM tp{};
    tp.frameRate = 10;
    tp.trackerId = f->chn;
    tp.maxTracks = PDS_DET_OBJS;
    if (SOT_createHandle(&p->sot, &tp) != 0) {
        p->sot = nullptr;
        return fail("PDS[chn:%d] SD_OT_Create failed\n");
    }
    if (setDefaultFormat(p) != 0) return fail("PDS SetFormat failed\n");
    p->nextUserId = PDS_USER_ID_FIRST;
    p->modeSw[0] = 9;
    // The local log is optional: with no path, or if its creation fails, llog stays null and setup
    // still succeeds.
    if (pc.localLogPath[0] != '\0') {
        LLOG_PARAM lp{};
        std::memcpy(lp.dir, pc.localLogPath, sizeof lp.dir - 1);
        lp.maxFileCnt = 14;
        if (LLog_create(&lp, &p->llog) == 0)
            LLog_enable(p->llog, 0);
        else
            p->llog = nullptr;
    }
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Analyser create\n", chnOf(p));
    return 0;
}

int stop(WKFL_FRAME* f) {
    // A failed pause is only logged, and the hook still returns 0.
    auto* p = wkfl::as<Park>(f);
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Analyser delete\n", chnOf(p));
    const int st = ctrlVideoData(p, SI_CTRL_PAUSE);
    if (st != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] stop vsf videoData fail! ret:%d\n", chnOf(p), st);
    return 0;
}

// The location service and the tracker go before the plug-in.
int detach(WKFL_FRAME* f) {
    auto* p = wkfl::as<Park>(f);
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] pds result task exit success\n", chnOf(p));
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Alg DeInit.\n", chnOf(p));
    // The pointer is cleared even if the removal fails, so the same handle is not deleted a second
    // time; the tracker below is handled the same way.
    if (p->ls != nullptr) {
        int st = LS_locDel(p->ls);
        if (st != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] LS_locDel fail! ret:%d\n", chnOf(p), st);
        else
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] LS_locDel success.\n", chnOf(p));
        p->ls = nullptr;
    }
    if (p->sot != nullptr) {
        int st = SOT_destroyHandle(p->sot);
        if (st != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] SD_OT destroy fail! ret:%d\n", chnOf(p), st);
        else
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] SOT_destroyHandle success.\n", chnOf(p));
        p->sot = nullptr;
    }
    return 0;
}

// Frames still counted as used (a kept best frame) go back to the channel.
void release(WKFL_FRAME* f) {
    auto* p = wkfl::as<Park>(f);
    // Needs the slots and their frame records. Each count is cleared and the frame returned once,
    // however many uses were left.
    if (f->slots != nullptr)
        for (uint16_t i = 0; i < f->slotNum; ++i)
            if (p->ext[i].useCnt > 0) {
                p->ext[i].useCnt = 0;
                releaseVideoData(p, reinterpret_cast<WKFL_FRAME_REC*>(f->slots[i].desc));
            }
    // The queue goes before objs, since its entries point into that array.
    if (p->detQue != nullptr) OSA_queDelete(p->detQue);
    if (p->objs != nullptr) OSA_memUFree(p->objs);
    if (p->det != nullptr) OSA_memUFree(p->det);
    if (p->sotIn != nullptr) OSA_memUFree(p->sotIn);
    if (p->sotOut != nullptr) OSA_memUFree(p->sotOut);
    if (p->llog != nullptr && LLog_destroy(p->llog) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS_logDeInit fail, status %d\n", -1);
}

// The command's body follows directly after its header, so hdr + 1 is its first byte.
int command(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    return handleCmd(wkfl::as<Park>(f), hdr->tag, reinterpret_cast<uint8_t*>(hdr + 1),
                     hdr->bodyLen);
}

// A channel without input data gets 0; result makes the same test and then writes nothing to the
// caller's buffer.
int resultSize(WKFL_FRAME* f) {
    if (f->svcCfg.viGrpCfg.inDataNum == 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ViGrp config error \n", f->chn);
        return 0;
    }
    return static_cast<int>(IVF_fmmCalcSize(1) + PDS_RESULT_EXTRA);
}

}  // namespace

extern "C" {

// Gives 1 only if both types match. Plate type 2 with vehicle 5 or 205 gives 1, with vehicle 6 it
// gives 0, and plate type 1 gives 0 for any vehicle. The range 202 to 211 includes both ends.
int PDS_isDropPlate(uint32_t plateType, uint32_t vehicleType) {
    if (plateType != 2 && plateType != 3 && plateType != 47) return 0;
    switch (vehicleType) {
        case 0:
        case 4:
        case 5:
        case 7:
        case 8:
        case 10:
        case 13:
        case 14:
        case 16:
        case 17:
            return 1;
        default:
            return vehicleType >= 202 && vehicleType <= 211 ? 1 : 0;
    }
}

}  // extern "C"

namespace {

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    // Holds the lock from start to end, so no other holder of it can change the mode between
    // storing it with the slot and acting on it. Each early way out goes through drop, which
    // returns the frame to the channel and unlocks.
    auto* p = wkfl::as<Park>(f);
    OSA_mutexLock(p->f.lock);
    int st = 0;
    const auto drop = [&](int rc) {
        releaseVideoData(p, d);
        OSA_mutexUnlock(p->f.lock);
        return rc;
    };
    if (!p->enable) {
        PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] disable\n", chnOf(p));
        return drop(0);
    }
    // While the location service is busy, frames are returned unused with status 0; a failed query
    // hands its own status back.
    if (p->ptzCtrl) {
        if (p->ls == nullptr) {
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] hLsHandle is null\n", chnOf(p));
            return drop(0);
        }
        int busy = 0;
        if ((st = LS_locIsBusy(p->ls, &busy)) != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] LS_locIsBusy fail, status %d\n", chnOf(p), st);
            return drop(st);
        }
        if (busy) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] isBusy %u\n", chnOf(p), static_cast<unsigned>(busy));
            return drop(0);
        }
    }
    // Counts down one per frame: with skip at 2 the next two frames are returned and the third is
    // used.
    if (p->skip > 0) {
        PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] WKFL_pdsProcess skipCnt %d\n", chnOf(p),
                static_cast<int>(p->skip));
        p->skip--;
        return drop(0);
    }
    // Once a slot has been found, the frame is given up through the slot's use count and no longer
    // through drop.
    WKFL_SLOT* s = getQueBuffer(p, d);
    if (s == nullptr) return drop(-1);
    SlotExt* e = extOf(s);
    // handleItem later compares this with the current mode, so it must be stored before the frame
    // goes to the plug-in.
    e->mode = p->mode;
    // feed's own use, dropped after the switch. It covers the frame during the step; a step that
    // needs the frame for longer must add a use of its own.
    e->useCnt++;
    if (p->printResultEx)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] pdsMode %d\n", chnOf(p), static_cast<int>(p->mode));
    // The detection and recognition modes prepare the frame for the plug-in; the waiting, locating
    // and reporting modes only run their step. In a mode not listed, such as the slave's wait,
    // nothing is done and feed's use is simply dropped.
    switch (p->mode) {
        case PDS_MODE_DETECT:
        case PDS_MODE_RECOG_CAR:
        case PDS_MODE_RECOG_PLATE:
        case PDS_MODE_ONE_OFF:
            assignAlgProcPrms(p, s);
            break;
        case PDS_MODE_WAIT_SELECT:
            modeWaitSelect(p);
            break;
        case PDS_MODE_LOC_CAR:
            modeLocCar(p);
            break;
        case PDS_MODE_LOC_PLATE:
            modeLocPlate(p, d);
            break;
        case PDS_MODE_REPORT_POS:
            modeReportPos(p, d);
            break;
        default:
            break;
    }
    unUseVideoData(p, s);
    OSA_mutexUnlock(p->f.lock);
    return 0;
}

// The analyse record of a slot as the one section of an fmm block.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    // Waits up to waitMs for a finished slot and returns -1 if none comes. Once taken, the slot is
    // put back on the free queue even when nothing could be written, or the module would run out
    // of slots.
    auto* p = wkfl::as<Park>(f);
    void* v = nullptr;
    if (OSA_queGet(p->f.comm.hFrameQueFull, &v, waitMs) != 0 || v == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(v);
    auto* o = static_cast<uint8_t*>(out);
    if (s->result == nullptr || s->desc == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "pDataInfo is null, %p, %p\n", s->result,
                static_cast<void*>(s->desc));
    } else if (p->f.svcCfg.viGrpCfg.inDataNum == 0) {
        // The size told to the core is then 0: even the head would run past its buffer.
    } else {
        if (p->printYuv)
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] WKFL_pdsGetResult: seq %d, rztFlags %d\n", chnOf(p),
                    static_cast<int>(descOf(s)->frmSeq), static_cast<int>(s->rztFlags));
        // An empty head of 8 bytes goes in first, so a slot without a record still leaves a
        // defined start in the buffer; with a record, the fmm block is built in the same place.
        WKFL_wr32(o, 8);
        WKFL_wr32(o + 4, 0);
        if (s->rztFlags & 2u) {
            const auto* rec = static_cast<const uint8_t*>(s->result);
            // The record's first word gives the length behind its head. The sum is cut to kRecCap,
            // which limits what is copied when that word is too large.
            uint32_t len = WKFL_rd32(rec) + PDS_RZT_HEAD_BYTES;
            if (len > kRecCap) len = kRecCap;
            WKFL_trafficFmmResult(o, IVF_fmmCalcSize(1) + PDS_RESULT_EXTRA, PDS_AREA_TYPE, rec, len,
                                  "PDS");
        }
    }
    if (OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] [%s] OSA_quePut failed \n", chnOf(p),
                "WKFL_pdsGetResult");
        return -1;
    }
    return 0;
}

// Joins the hooks above with their log texts. What setup makes is taken down in two places, the
// location service and tracker in detach, the buffers, queue and local log in release, so a new
// resource in Park needs its counterpart in one of them.
const WKFL_MODULE kPark = {
    .k = {"pds", "%s_%d", PDS_MAGIC, PDS_SLOTS, "PDS_getResultFunc", 0, "ASSERT\r\n", "ASSERT\r\n"},
    .alloc = wkfl::allocOf<Park>,
    .free = wkfl::freeOf<Park>,
    .nullParam =
        wkfl::err("Param err: create bmd object failed, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .nullHandle =
        wkfl::err("Param err: create bmd object failed, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .noObject = wkfl::err("Alloc err: create PPS object failed\n"),
    .noLock = wkfl::err("create mutex fail! ret:%d\n"),
    .svcCfg = wkfl::err("Get svc config failed \n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .setup = setup,
    .resultLoop = resultThread,
    .noSem = wkfl::err("OSA_semCreate failed!\n"),
    .noThread = wkfl::err("PDS[chn:%d] OSA_thrCreateEx failed, status=%d!\n", wkfl::kChn),
    .console = debugCallback,
    .consoleFail = wkfl::err("PDS[chn:%d] IVF_debugRegister fail!\n", wkfl::kChn),
    .consoleSoft = true,
    .createFailed = wkfl::err("WKFL_parkCreate fail!\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .threadStop = wkfl::err("OSA_semPost failed!\n"),
    .unregisterFail = wkfl::err("PDS[chn:%d] IVF_debugUnRegister fail\n", wkfl::kChn),
    .destroyFail = wkfl::err("PDS[chn:%d] Vds Destroy failed, status:%d!\n", wkfl::kChn),
    .keptLine = wkfl::err("PDS plug-in kept: it could not be destroyed\n"),
    .uninitFail = wkfl::err("PDS[chn:%d] ZVIVS_VDS_UnInit fail! status:%d\n", wkfl::kChn)
                      .then("PDS[chn:%d] Alg DeInit success.\n"),
    .uninitOk = wkfl::info("PDS[chn:%d] Vds Uninit success.\n", wkfl::kChn)
                    .then("PDS[chn:%d] Alg DeInit success.\n"),
    .deleted = wkfl::info("WKFL_pdsDelete Successful.\n"),
    .destroyOk = wkfl::info("PDS[chn:%d] Vds Destroy Success.\n", wkfl::kChn),
    .thrDeleteFail = wkfl::err("hGetRresultTack delete fail, status %d"),
    .semDeleteFail = wkfl::err("OSA_semDelete fail! ret:%d\n"),
    .nullMsg = wkfl::err("PDS[chn:%d] param invaild\n", wkfl::kChn),
    .received = wkfl::info("PDS[chn:%d] pds config receive cmd=%s\n", wkfl::Args::ChnTag),
    .configured = wkfl::info("PDS[chn:%d] config done cmd=%s\n", wkfl::Args::ChnTag),
    .command = command,
    .feed = feed,
    .result = result,
    .size = resultSize,
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

// rowOf takes kPark as a template argument, so the descriptor must be an object with static
// storage; one put together at run time would not do.
extern "C" const WkfBox* WKFL_pdsRow(void) {
    return wkfl::rowOf<kPark>();
}
