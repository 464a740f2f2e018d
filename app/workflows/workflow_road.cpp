// The road-events workflow ("tred"), row 12 of the workflow table: scene 72 tracks the traffic
// plug-in's objects with the simple object tracker and judges the stay, approach and fog rules
// (tred_engine.h); scene 55 hands thrown-object rules to the article plug-in and turns its alerts
// into events. Alarms that want a close view drive the PTZ location service through the modes
// 1 (analyse), 2 (locate) and 3 (located), or, cascaded, wait for the other camera's verdict.
#include "app/workflows/workflow_road.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/dsp/ls_loc.h"
#include "app/dsp/sot_tracker.h"
#include "app/workflows/traffic_country_map.h"
#include "app/workflows/tred_engine.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"
#include "platform/algplugins/zvivs_traffic.h"
#include "platform/path/CameraPath.h"

#define TRED_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

// Shared by both uses of a slot: a frame handed to the plug-in holds one, and the result made from
// it takes a second from the same free queue. With 32 slots, frames in flight and results not yet
// fetched compete for the same pool.
constexpr uint32_t kSlots = 32;
constexpr uint32_t kPathMax = 4096;

// What this module adds to each framework slot. The picture description and its private data live
// here and not on the stack, because the plug-in may still use the image after ProcessImageMulti
// has returned.
struct SlotExt {
    // The engine mode at the moment the frame was fed. handleItem compares it with
    // TRED_MODE_ANALYSE, so a frame fed under another mode is not judged.
    uint32_t mode;
    // Holders of the channel's frame: feed counts one for itself and assignAlgProcPrms one for the
    // plug-in. A slot that carries a result stays at 0, because its frame record is a copy that
    // owns nothing.
    uint32_t refs;
    zvivs_vds_per_frame_cfg_t priv;
    zvivs_pic_v2_t img;
};

// The whole state of one channel's instance. The frame input, the plug-in's image release and the
// result handling touch it from different threads, and each takes f.lock first.
struct Tred {
    WKFL_FRAME f;  // first: its magic is the module's
    OSA_MutexHndl lock;
    WKFL_VIDEO_INFO vinfo;
    alignas(8) uint8_t algInfo[128];
    // Three parallel arrays for the thrown-object rules: entry n of the rules is built with the
    // addresses of entry n of the regions and details. They are members, so those addresses stay
    // valid after cmdIset returns.
    zvivs_rule_cfg_t iaaRules[TRED_MAX_RULES];
    zvivs_alert_region_info_t iaaRegions[TRED_MAX_RULES];
    zvivs_funcfg_iaa_object_surveillance_t iaaDetails[TRED_MAX_RULES];
    // Built once in amendCaps from the capability word and attached to each picture by
    // WKFL_framePerFrame, so the per-frame request matches what the handle was created for.
    WKFL_FUNC_MASK imgExt;
    LS_SERVICE* ls;
    LS_CFG lsCfg;
    SOT_TRACKER_IF* sot;
    uint32_t enable, kind;
    uint8_t scene[230];
    uint32_t fmtW, fmtH;
    uint8_t mirror, flip;
    volatile uint8_t printYuv, printAlgCost;
    // Set to 3 by "SFMT" when its flip byte is not zero, else 0, and passed along with the object
    // box when a location is started.
    uint32_t flipMode, area;
    uint8_t cascade, locEnabled;
    uint16_t fps;
    uint32_t algIn, algOut;
    // Runs parallel to f.slots: setup points slot i at ext[i], and release walks both with the
    // same index.
    SlotExt ext[kSlots];
    TRED_ENGINE eng;
    // From here to the alerts are work buffers that handleItem refills for each result under the
    // mutex. Their contents mean nothing between two results.
    TRED_DET dets[TRED_MAX_DETS];
    uint32_t detNum;
    SOT_DETECTION sotIn[TRED_MAX_OBJS];
    SOT_OUT_ITEM sotOut[TRED_MAX_OBJS];
    TRED_TRACK tracks[TRED_MAX_OBJS];
    TRED_ALERT_OBJ alerts[TRED_MAX_EVENTS];
    uint32_t resultSize;
    SOT_REGION sotRegions[TRED_MAX_RULES];  // scratch of "ISET" (under the mutex)
};

int chnOf(const Tred* t) {
    return static_cast<int>(t->f.chn);
}

SlotExt* extOf(WKFL_SLOT* s) {
    return static_cast<SlotExt*>(s->ext);
}
// The slot's desc is a plain buffer of WKFL_FRAME_REC_SIZE bytes that getQueBuffer fills by
// memcpy. It must hold a copied record before this view is read.
WKFL_FRAME_REC* descOf(WKFL_SLOT* s) {
    return reinterpret_cast<WKFL_FRAME_REC*>(s->desc);
}

// Gives one frame back to the channel, identified by its sequence number alone. The record may
// therefore be the caller's own or the copy in a slot, but each frame must pass through here just
// once.
int releaseVideoData(Tred* t, const WKFL_FRAME_REC* d) {
    const SubIliParam& sp = t->f.param;
    if (sp.OpReleaseData == nullptr) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] releaseVideoData OpReleaseData is Null\n", chnOf(t));
        return -1;
    }
    // assignAlgProcPrms stamps the slot's record just before the hand-in, so for an analysed frame
    // the difference is the time spent in the plug-in until the last holder let go.
    if (t->printAlgCost)
        TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] TRED_releaseVideoData [%d]Process pts:%llu ms.\n",
                 chnOf(t), static_cast<int>(d->frmSeq),
                 static_cast<unsigned long long>(OSA_getTimeOfJiffies() - d->timeStamp));
    if (sp.OpReleaseData(sp.service, d->frmSeq) != 0) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] OpReleaseData err !!!\n", chnOf(t));
        return -1;
    }
    return 0;
}

// One holder fewer; the last one gives the frame back to the channel and the slot to the queue.
void unUse(Tred* t, WKFL_SLOT* s) {
    // An analysed frame goes 1 (feed), 2 (handed in), 1 (feed done), 0 (plug-in done). Feed and
    // the release callback may finish in either order, and whichever comes second returns the
    // frame. Callers hold the mutex, since the count is a plain integer.
    SlotExt* e = extOf(s);
    if (e->refs > 1) {
        e->refs--;
        return;
    }
    e->refs = 0;
    if (releaseVideoData(t, descOf(s)) != 0) {
        TRED_LOG(OSA_LOG_ERR, "Release video failed.\n");
        return;
    }
    if (OSA_quePut(t->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0)
        TRED_LOG(OSA_LOG_ERR, "put frameInfo failed.\n");
}

// Takes a free slot without waiting and loads it with a copy of the frame record. It serves input
// frames and results alike; a null return means that the caller still owns the frame and has to
// deal with it.
WKFL_SLOT* getQueBuffer(Tred* t, const WKFL_FRAME_REC* d) {
    void* v = nullptr;
    int st = OSA_queGet(t->f.comm.hFrameQueFree, &v, OSA_TIMEOUT_NONE);
    if (st != 0 || v == nullptr) {
        TRED_LOG(OSA_LOG_WARN, "TRED[chn:%d] Get frame buffer failed, status:%d.\n", chnOf(t), st);
        return nullptr;
    }
    auto* s = static_cast<WKFL_SLOT*>(v);
    if (s->desc == nullptr || s->result == nullptr) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] Get frame buffer null\n", chnOf(t));
        OSA_quePut(t->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE);
        return nullptr;
    }
    // A slot comes back with the flags and result bytes of its last use. Clearing them keeps an
    // old record from being taken for a new one when the slot is queued.
    s->rztFlags = 0;
    std::memcpy(s->desc, d, WKFL_FRAME_REC_SIZE);
    s->resultLen = t->resultSize;
    std::memset(s->result, 0, t->resultSize);
    // 4 lies outside the modes 1 to 3, so a slot that carries a result does not pass for a fed
    // frame. feed overwrites both fields right after this call, while the result paths leave them
    // as they are.
    extOf(s)->mode = 4;
    extOf(s)->refs = 0;
    return s;
}

// A window onto the slot's own result buffer, not a copy: what the engine writes through it is
// what result later packs. The second value is the room for the head plus the record.
TRED_SEC secOf(WKFL_SLOT* s) {
    return TRED_SEC{static_cast<uint8_t*>(s->result), TRED_HEAD_BYTES + TRED_RESULT_BYTES};
}

// Asks the channel for the format in entry 0 of the service configuration, so "SFMT" has to write
// its size there before calling. A missing hook is an error; a refused format is logged and still
// returns 0, which lets setup and the command go on.
int setDefaultFormat(Tred* t) {
    if (t->f.param.OpSetFormat == nullptr) return -1;
    const ANLS_DATA_FMT& fm = t->f.svcCfg.viGrpCfg.fmt[0];
    TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] setDefaultFormat fps %d\n", chnOf(t),
             static_cast<int>(t->fps));
    if (WKFL_frameSetFormat(&t->f, fm.imgFormat, t->fps, fm.imgWidth, fm.imgHeight) != 0)
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] SetFormat failed \n", chnOf(t));
    return 0;
}

// Folds whatever error code the channel returns into -1, and treats a missing hook the same way.
int ctrlVideoData(Tred* t, uint32_t cmd) {
    const SubIliParam& sp = t->f.param;
    if (sp.OpControl == nullptr) return -1;
    return sp.OpControl(sp.service, cmd) != 0 ? -1 : 0;
}

// Asks the channel for a snapshot of the frame when the finished record wants one. It must run
// after the engine has written the section and before putResult, because a queued slot belongs to
// the reader. A failure is logged and the result still goes out.
void snapHook(Tred* t, WKFL_SLOT* s) {
    TRED_SEC sec = secOf(s);
    if (!TRED_wantsSnap(&sec)) return;
    const SubIliParam& sp = t->f.param;
    const uint32_t seq = descOf(s)->frmSeq;
    if (sp.OpNonRtResultHook == nullptr) {
        TRED_LOG(OSA_LOG_WARN, "TRED[chn:%d] TRED_ctrlVideoData OpNonRtResultHook is Null\n",
                 chnOf(t));
        TRED_LOG(OSA_LOG_WARN, "TRED[chn:%d] hook result fail.\n", chnOf(t));
    } else if (sp.OpNonRtResultHook(sp.service, seq) != 0) {
        TRED_LOG(OSA_LOG_WARN, "TRED[chn:%d] OpNonRtResultHook failed.\n", chnOf(t));
        TRED_LOG(OSA_LOG_WARN, "TRED[chn:%d] hook result fail.\n", chnOf(t));
    } else {
        TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] Send Snap, frameSeq:%d.\n", chnOf(t),
                 static_cast<int>(seq));
    }
}

void putResult(Tred* t, WKFL_SLOT* s) {
    // Bit 2 marks the slot as holding a record. result tests it and returns an empty block without
    // it.
    s->rztFlags = 2;
    // Waits up to 1000 for room. On a timeout this result is dropped and the slot goes back to the
    // free queue, so the pool does not shrink.
    if (OSA_quePut(t->f.comm.hFrameQueFull, s, 1000) != 0) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] OSA_quePut fail!\n", chnOf(t));
        OSA_quePut(t->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE);
    }
}

// ---- Process -----------------------------------------------------------------------------------
int assignAlgProcPrms(Tred* t, WKFL_SLOT* s) {
    WKFL_FRAME_REC* d = descOf(s);
    SlotExt* e = extOf(s);
    zvivs_pic_v2_t* img = &e->img;
    // Fills the slot's picture and returns its colour space, with 0 for a format it cannot map.
    // The slot itself goes in as the private pointer, which is how results and released images
    // find their way back to it. The rate is given times 100, so 25 fps becomes 2500.
    const uint32_t cs =
        WKFL_framePicture(d, 2, static_cast<uint32_t>(t->fps) * 100u, s, &e->priv, img);
    if (cs == 0) {
        TRED_LOG(OSA_LOG_ERR, "algorithm do not support this format[%u]!\n", d->format);
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] TRED_assignAlgProcPrms fail![%d]\n", chnOf(t), -1);
        return -1;
    }
    ivs_handle_t* h = t->f.handle;
    // The plug-in hears about the picture layout just when this check says so, not with each
    // frame. It has to be told before the first picture of the new layout is handed in.
    if (WKFL_trafficVideoInfo(&t->vinfo, d, cs, 1)) {
        TRED_LOG(OSA_LOG_INFO,
                 "TRED[chn:%d] updateVideoInfo wh(%d, %d), stride %d, color_space %d, fps:%d.\n",
                 chnOf(t), d->width, d->height, d->stride, static_cast<int>(cs),
                 static_cast<int>(t->fps));
        const int st = WKFL_frameVideoInfo(h, &t->vinfo);
        if (st != 0) {
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] UpdateVideoInfo falied,ret:%d.\n", chnOf(t), st);
            return st;
        }
    }
    // The second plane starts stride * height bytes after the first, for example 1920 * 1080 =
    // 2073600. The stride is widened to 64 bits first, so the product is not computed in 32 bits.
    if (t->printYuv)
        TRED_LOG(OSA_LOG_INFO,
                 "TRED[chn:%d] width=%u,height=%u,stride=%u,sequence=%u,color_space=%u,yAddrV=%p,"
                 "uAddrV=%p,vAddrV=%p,yAddrP=%p,uAddrP=%p,vAddrP=%p.\n",
                 chnOf(t), d->width, d->height, d->stride, d->frmSeq, cs,
                 reinterpret_cast<void*>(d->virAddr),
                 reinterpret_cast<void*>(d->virAddr + static_cast<uint64_t>(d->stride) * d->height),
                 nullptr, reinterpret_cast<void*>(d->phyAddr),
                 reinterpret_cast<void*>(d->phyAddr + static_cast<uint64_t>(d->stride) * d->height),
                 nullptr);
    WKFL_framePerFrame(&e->priv, &t->imgExt);
    // Restarts the clock in the slot's copy of the record, so that the cost line in
    // releaseVideoData measures from the hand-in and not from the frame's arrival.
    d->timeStamp = OSA_getTimeOfJiffies();
    zvivs_pic_v2_t* list[1] = {img};
    e->refs++;  // before the hand-in: the plug-in gives the image back from its own thread
    const int st = h->ProcessImageMulti(h, 1, list, nullptr);
    if (st != 0) {
        // The plug-in did not take the image, so its share is withdrawn here: 2 goes back to 1 and
        // feed's unUse then frees the frame.
        e->refs--;
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] ProcessImageMulti failed,ret[%d]\n", chnOf(t), st);
        return st;
    }
    t->algIn++;
    return 0;
}

// Runs for a frame fed in mode 2. It starts the camera move for the object at the head of the
// engine's list and switches to mode 3, which takes effect with the next frame.
void locateStart(Tred* t) {
    TRED_OBJ* h = TRED_locHead(&t->eng);
    // The list can be empty by the time this frame arrives. Going back to mode 1 is what lets
    // analysis resume.
    if (h == nullptr) {
        TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] loclist is Empty\n", chnOf(t));
        t->eng.mode = TRED_MODE_ANALYSE;
        TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] Change mode = %d success\n", chnOf(t), 1);
        return;
    }
    // A rule may ask to be reported without a close view. Mode 3 is then entered directly, and the
    // record is made from a frame of the current view.
    const bool noLoc = h->cur != nullptr && h->cur->rule != nullptr && h->cur->rule->noLocate;
    if (!noLoc) {
        // Without a location service the alarm reports from the current view instead of waiting
        // in mode 2 for a move that can never start.
        if (t->ls != nullptr) {
            TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] start location,obj pos: ul(%d %d),lr(%d %d)\n",
                     chnOf(t), h->box[0], h->box[1], h->box[2], h->box[3]);
            LS_INPUT in{{h->box[0], h->box[1], h->box[2], h->box[3]}, t->flipMode, 0, 0, 0};
            LS_RESULT res{};
            // The mode stays at 2 when the move is refused, so the next frame that feed lets
            // through tries the same head object again.
            if (LS_locCarProcess(t->ls, &in, &res) != 0) return;
        } else {
            TRED_LOG(OSA_LOG_WARN, "TRED[chn:%d] no location service, report without moving\n",
                     chnOf(t));
        }
    }
    t->eng.mode = TRED_MODE_LOCATED;
    TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] Change mode = %d success\n", chnOf(t), 3);
}

// Runs for a frame fed in mode 3. feed drops frames while the location service is busy, so after a
// move the first frame to get here is one taken when it no longer reports busy. The engine writes
// its report into a fresh result slot.
void locateDone(Tred* t, const WKFL_FRAME_REC* d) {
    WKFL_SLOT* s = getQueBuffer(t, d);
    if (s == nullptr) return;  // tried again with the next frame
    TRED_SEC sec = secOf(s);
    TRED_secInit(&sec, d->frmSeq);
    const int off = TRED_located(&t->eng, &sec);
    // The engine had nothing to report. The unused slot goes back and analysis resumes, or the
    // channel would stay in mode 3.
    if (off < 0) {
        OSA_quePut(t->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE);
        t->eng.mode = TRED_MODE_ANALYSE;
        return;
    }
    s->rztFlags = 2;
    snapHook(t, s);
    // On a return of 1 the module switches itself off: feed then drops each frame until an "IVEN"
    // command sets enable again.
    if (off == 1) t->enable = 0;
    putResult(t, s);
}

// ---- result thread -----------------------------------------------------------------------------
void handleItem(Tred* t, const zvivs_vds_result_t* item, bool* stop) {
    t->algOut++;
    // The image's private pointer was set to the slot at hand-in. The frame layer maps it back,
    // and a null slot is rejected below before its fields are touched.
    WKFL_SLOT* fs = item->image != nullptr ? WKFL_frameSlotOf(&t->f, item->image->priv) : nullptr;
    if (item->image == nullptr) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] pImg is null!\n", chnOf(t));
        *stop = true;
        return;
    }
    if (fs == nullptr || fs->desc == nullptr || fs->result == nullptr) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] pPrivData is null!\n", chnOf(t));
        *stop = true;
        return;
    }
    const bool road = t->kind == TRED_KIND_ROAD;
    t->detNum = 0;
    const int32_t n = item->obj_ptr != nullptr && item->obj_nr > 0 ? item->obj_nr : 0;
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_pub_obj_info_t& o = item->obj_ptr[i];
        const uint32_t ty = static_cast<uint32_t>(o.type);
        // For the road scene the listed types are kept and the rest are skipped before they can
        // use up room in dets. The thrown-object scene keeps each type.
        if (road && ty != 1 && ty != 2 && ty != 5 && ty != 17 && ty != 27 && ty != 28 && ty != 80)
            continue;
        // Detections beyond the buffer are dropped and the frame is judged with the ones already
        // stored.
        if (t->detNum >= TRED_MAX_DETS) {
            TRED_LOG(OSA_LOG_WARN, "TRED[chn:%d] Too Much Obj.\n", chnOf(t));
            break;
        }
        TRED_DET& d = t->dets[t->detNum++];
        d.id = o.id, d.type = ty, d.state = static_cast<uint32_t>(o.state);
        std::memcpy(d.box, o.rect, sizeof d.box);
    }
    // Results lag behind the input. An earlier result may have moved the engine to mode 2 while
    // this frame was in the plug-in, and judging it now would disturb the alarm being located, so
    // both the frame's mode and the current one must be analyse.
    if (extOf(fs)->mode != TRED_MODE_ANALYSE || t->eng.mode != TRED_MODE_ANALYSE) return;
    // The report gets a slot of its own, since the frame's slot goes back to the free queue when
    // its last holder lets go, whether or not the reader has fetched the report. The copied record
    // gives it the same sequence number.
    WKFL_SLOT* s = getQueBuffer(t, descOf(fs));
    if (s == nullptr) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] dectProcess failed.\n", chnOf(t));
        return;
    }
    TRED_SEC sec = secOf(s);
    TRED_secInit(&sec, descOf(fs)->frmSeq);
    const uint32_t now = OSA_getCurTimeInMsec();
    if (!road) {
        uint32_t na = 0;
        const int32_t nal = item->alert_info_ptr != nullptr ? item->alert_nr : 0;
        // Flattens the alerts to one entry per object. An alert of rule 7 with two objects becomes
        // two entries that both carry ruleId 7, and the total stops at TRED_MAX_EVENTS.
        for (int32_t i = 0; i < nal && na < TRED_MAX_EVENTS; ++i) {
            const zvivs_alert_info_t& al = item->alert_info_ptr[i];
            TRED_LOG(OSA_LOG_DBG, "TRED[chn:%d] pAlertInfo->alarm:%d.\n", chnOf(t),
                     static_cast<int>(al.alarm));
            if (al.alarm == 0 || al.rule == nullptr) continue;
            // The count comes from the plug-in, so it is limited to the range from 0 to the length
            // of the obj_info array before it is used as a loop bound.
            const int32_t no =
                al.obj_nr < 0 ? 0
                              : (al.obj_nr > ZVIVS_ALERT_OBJ_MAX ? ZVIVS_ALERT_OBJ_MAX : al.obj_nr);
            for (int32_t k = 0; k < no && na < TRED_MAX_EVENTS; ++k) {
                const zvivs_pub_obj_info_t* o = al.obj_info[k];
                if (o == nullptr) continue;
                TRED_ALERT_OBJ& a = t->alerts[na++];
                a.ruleId = al.rule->rule_id, a.id = o->id, a.type = static_cast<uint32_t>(o->type);
                a.state = static_cast<uint32_t>(o->state);
                std::memcpy(a.box, o->rect, sizeof a.box);
                TRED_LOG(OSA_LOG_DBG,
                         "TRED[chn:%d] AlertObjInfo: id:%d, type:%d, attrnum:%d, "
                         "Rect(%d,%d),(%d,%d), state:%d.\n",
                         chnOf(t), static_cast<int>(o->id), o->type, o->attr_num, o->rect[0],
                         o->rect[1], o->rect[2], o->rect[3], o->state);
            }
        }
        TRED_thrownAlerts(&t->eng, t->alerts, na, t->dets, t->detNum, &sec);
    } else {
        // -1 tells the engine that this result carries no visibility figure, which differs from
        // level 0, the lowest measured one.
        int level = -1;
        const zvivs_scene_info_t* si = item->scene_info_ptr;
        const int32_t ne =
            si != nullptr
                ? (si->entry_nr > ZVIVS_SCENE_ENTRY_MAX ? ZVIVS_SCENE_ENTRY_MAX : si->entry_nr)
                : 0;
        for (int32_t i = 0; i < ne; ++i) {
            // The entries are untyped pointers. The size is tested before type and code, so a
            // shorter entry of another kind is not read past its end. If several entries match,
            // the last one decides the level.
            const auto* v = static_cast<const zvtrf_visibility_t*>(si->entries[i]);
            if (v == nullptr || v->byte_size < sizeof *v || v->type != ZVTRF_SCENE_VISIBILITY ||
                v->code != ZVTRF_VISIBILITY_CODE)
                continue;
            // After limiting to 0..100, whole steps of 25 give the level: 24 gives 0, 25 gives 1,
            // 99 gives 3, and just 100 gives 4.
            const int32_t fig = v->value < 0 ? 0 : (v->value > 100 ? 100 : v->value);
            level = fig / 25;
        }
        TRED_fog(&t->eng, level, now, &sec);
        uint32_t nin = 0;
        for (uint32_t i = 0; i < t->detNum && nin < TRED_MAX_OBJS; ++i) {
            // Detections in other states are not tracked, but they stay in dets and still reach
            // the object part below.
            if (t->dets[i].state != 1 && t->dets[i].state != 2) continue;
            SOT_DETECTION& d = t->sotIn[nin++];
            std::memset(&d, 0, sizeof d);
            d.box = SOT_RECT{t->dets[i].box[0], t->dets[i].box[1], t->dets[i].box[2],
                             t->dets[i].box[3]};
            // The tracker's input has no type field, so the type travels as the first 8 bytes of
            // the payload and is read back from the output item below.
            const uint64_t ty = t->dets[i].type;
            std::memcpy(d.payload, &ty, 8);
        }
        SOT_DETECTIONS in{nin, t->sotIn};
        SOT_OUTPUT out{0, t->sotOut};
        // Without a tracker, or when it fails, nt stays 0 and the engine is still called with an
        // empty track list and the current time, so its frame-by-frame judgement is not skipped.
        const int st = t->sot != nullptr ? SOT_process(t->sot, &in, &out) : -1;
        uint32_t nt = 0;
        if (st != 0) {
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] getObjIdProcess fail, status %d\n", chnOf(t), st);
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] obj alarm check fail.\n", chnOf(t));
        } else {
            for (uint32_t i = 0; i < out.count && nt < TRED_MAX_OBJS; ++i) {
                const SOT_OUT_ITEM& o = t->sotOut[i];
                TRED_TRACK& tr = t->tracks[nt++];
                std::memset(&tr, 0, sizeof tr);
                tr.id = o.objId;
                tr.box[0] = o.box.left, tr.box[1] = o.box.top, tr.box[2] = o.box.right,
                tr.box[3] = o.box.bottom;
                tr.state = o.state;
                // The whole id array is copied whatever the count, so ruleNum is what says how
                // many entries are valid. The ids are those that cmdIset gave to the regions,
                // which are rule ids.
                tr.ruleNum = o.rgnCount > 32 ? 32 : o.rgnCount;
                std::memcpy(tr.ruleIds, o.rgnIds, sizeof tr.ruleIds);
                if (o.payload != nullptr) std::memcpy(&tr.type, o.payload, 8);
            }
        }
        TRED_trackFrame(&t->eng, t->tracks, nt, now, &sec);
    }
    // The calls from here on share the section filled above. The snapshot check comes after the
    // last writer, and queueing comes last because the reader may take the slot at once.
    TRED_idle(&t->eng, &sec);
    TRED_objectPart(&sec, t->kind, t->dets, t->detNum);
    s->rztFlags = 2;
    snapHook(t, s);
    putResult(t, s);
}

// Sleeps until the plug-in reports finished work, then fetches, handles and releases one batch.
// Teardown wakes it through the same semaphore, hence the second look at the quit flag after the
// wait.
int resultThread(void* arg) {
    auto* t = static_cast<Tred*>(arg);
    bool clean = true;
    while (!WKFL_frameQuitting(&t->f)) {
        if (OSA_semPend(t->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) continue;
        if (WKFL_frameQuitting(&t->f)) {
            TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] TRED_getResultFunc Exit.\n", chnOf(t));
            break;
        }
        ivs_handle_t* h = t->f.handle;
        if (h == nullptr || h->GetResults == nullptr || h->ReleaseResults == nullptr) {
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] algHandle is null\n", chnOf(t));
            continue;
        }
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] GetResults failed, ret:%d.\n", chnOf(t), st);
            continue;
        }
        bool stop = false;
        // The mutex is taken per item and not per batch, so feed and the image callback can get in
        // between two results.
        for (int32_t i = 0; items != nullptr && i < nums && !stop; ++i) {
            if (items[i] == nullptr) break;
            OSA_mutexLock(t->f.lock);
            handleItem(t, items[i], &stop);
            OSA_mutexUnlock(t->f.lock);
        }
        // The items and the objects they point to belong to the plug-in, so they are given back
        // after the last one has been handled, also when the loop stopped early. If that fails the
        // thread ends without its usual exit line.
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0) {
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] ReleaseResults fail!\n", chnOf(t));
            clean = false;
            break;
        }
    }
    if (clean) TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] getResultFunc exit\n", chnOf(t));
    // The thread's last write to the instance. The release order makes all its earlier writes
    // visible to whoever reads 0 here with acquire order, so teardown can rely on them being
    // finished.
    __atomic_store_n(&t->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// The plug-in's way of saying that it no longer needs these images. It drops the share taken in
// assignAlgProcPrms, under the mutex that feed also holds while it hands a picture in. Null images
// and images without a slot are skipped.
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* t = static_cast<Tred*>(user);
    if (t == nullptr) {
        TRED_LOG(OSA_LOG_ERR, "TRED,ReleaseImgCallBack, pObj is NULL.\n");
        return -1;
    }
    if (images == nullptr) return 0;
    OSA_mutexLock(t->f.lock);
    for (int32_t i = 0; i < count; ++i) {
        WKFL_SLOT* s = images[i] != nullptr ? WKFL_frameSlotOf(&t->f, images[i]->priv) : nullptr;
        if (s != nullptr) unUse(t, s);
    }
    OSA_mutexUnlock(t->f.lock);
    return 0;
}

// Called when a result is ready. It does no work on the plug-in's thread beyond posting to the
// result thread.
int32_t processDoneCb(void* user) {
    auto* t = static_cast<Tred*>(user);
    if (t == nullptr || WKFL_framePostDone(&t->f) != 0) {
        TRED_LOG(OSA_LOG_ERR, "TRED process done, pObj or sem is null\n");
        return -1;
    }
    return 0;
}

// Present so that there is something to register; the signal itself needs no action here.
int32_t inputSignalCb(void*, void*) {
    return 0;
}

// ---- configuration -----------------------------------------------------------------------------
int debugCallback(int argc, char** argv, void* user);

// Stores the rules in the engine first, then passes on the part that another component has to
// evaluate: thrown-object rules to the plug-in, areas to the tracker. A body that the engine
// rejects leaves both of them untouched.
int cmdIset(Tred* t, const uint8_t* b, uint32_t len) {
    if (TRED_setRules(&t->eng, b, len) != 0) return -1;
    ivs_handle_t* h = t->f.handle;
    if (t->kind == TRED_KIND_THROW) {
        std::memset(t->iaaRules, 0, sizeof t->iaaRules);
        std::memset(t->iaaRegions, 0, sizeof t->iaaRegions);
        std::memset(t->iaaDetails, 0, sizeof t->iaaDetails);
        uint32_t n = 0;
        for (uint32_t i = 0; i < t->eng.rulesTotal; ++i) {
            const TRED_RULE& r = t->eng.rules[i];
            // n advances for accepted rules and i for each rule, so the plug-in gets a list
            // without gaps: the types 5, 2, 5 fill entries 0 and 1. When none match, it is sent an
            // empty list.
            if (r.ruleType != 5) continue;
            zvivs_funcfg_iaa_object_surveillance_t& dt = t->iaaDetails[n];
            WKFL_frameRule(&t->iaaRules[n], r.ruleId, 1, r.enable, &t->iaaRegions[n], &dt);
            // The outline is taken from the rule's raw bytes, starting at offset 8, and not from
            // the parsed points, which serve the log here.
            WKFL_frameRegion(&t->iaaRegions[n], r.raw + 8);
            for (uint32_t k = 0; k < r.pointNum; ++k)
                TRED_LOG(OSA_LOG_DBG, "iaa region point[%d]:(%d,%d)\n", static_cast<int>(k),
                         r.pts[k][0], r.pts[k][1]);
            dt.head = {sizeof dt, ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE, 1,
                       static_cast<int32_t>(r.enable), 0x800};
            dt.iaa_type = 0x2000;
            dt.thresh_sec = static_cast<int32_t>(r.param1);
            dt.repeat_sec = static_cast<int32_t>(r.param2);
            dt.sensity = static_cast<int32_t>(r.throwParam);
            ++n;
        }
        TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] IAA ruleNum:%d.\n", chnOf(t), static_cast<int>(n));
        // A missing handle or entry counts as a failed update. The engine already holds the new
        // rules at this point, and the sender is told of the failure by the -1.
        const int st =
            h != nullptr && h->common.UpdateRuleInfo != nullptr
                ? h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(n), t->iaaRules)
                : -1;
        if (st != 0) {
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d], update iaa Rule failed, status:%d.\n", chnOf(t),
                     st);
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] update rule fail\n", chnOf(t));
            return -1;
        }
        return 0;
    }
    SOT_REGION* regions = t->sotRegions;
    uint32_t n = 0;
    for (uint32_t i = 0; i < t->eng.rulesTotal; ++i) {
        const TRED_RULE& r = t->eng.rules[i];
        // Rules of types 1 to 4 become tracker regions, provided they have at least three points,
        // since fewer enclose no area.
        if (r.ruleType < 1 || r.ruleType > 4 || r.pointNum <= 2) continue;
        SOT_REGION& g = regions[n++];
        std::memset(&g, 0, sizeof g);
        // The region carries the rule's id, which is how the tracker's list of regions per object
        // can be read as a list of rules in handleItem.
        g.id = r.ruleId;
        g.pointNum = r.pointNum;
        for (uint32_t k = 0; k < r.pointNum; ++k)
            g.points[k].x = r.pts[k][0], g.points[k].y = r.pts[k][1];
    }
    if (t->sot == nullptr || SOT_setRegions(t->sot, n, regions) != 0) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] failed to SetRegionInfo\n", chnOf(t));
        return -1;
    }
    // Tracks made under the old regions are cleared once the new ones are in place. A failed reset
    // is logged and the command still succeeds.
    if (SOT_reset(t->sot) != 0)
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] failed to resetScene\n", chnOf(t));
    return 0;
}

// Applies one command, with b at its body and len the body's length. Bodies are checked for length
// before their words are read, and an unknown tag returns 0, so it is ignored without an error.
int handleCmd(Tred* t, uint32_t tag, uint8_t* b, uint32_t len) {
    switch (tag) {
        case IVF_TAG('I', 'V', 'E', 'N'): {
            if (len < 4) return -1;
            // The flag is changed before the channel is asked to start or pause, and it stays
            // changed if that request fails. feed goes by the flag alone.
            t->enable = WKFL_rd32(b);
            const int st = ctrlVideoData(t, t->enable ? SI_CTRL_START : SI_CTRL_PAUSE);
            if (st != 0)
                TRED_LOG(OSA_LOG_WARN,
                         "TRED[chn:%d] TRED_cmdIvenFunc ctrlVideoData fail, status %d\n", chnOf(t),
                         st);
            TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] update (IVEN) success. Enable:%d\n", chnOf(t),
                     static_cast<int>(t->enable));
            return 0;
        }
        case IVF_TAG('I', 'S', 'C', 'E'):
            // Copies at most the 230 bytes there is room for. After a shorter body the rest keeps
            // its earlier content: 100 bytes leave positions 100 to 229 unchanged.
            std::memcpy(t->scene, b, len < sizeof t->scene ? len : sizeof t->scene);
            return 0;
        case IVF_TAG('I', 'S', 'E', 'T'):
            return cmdIset(t, b, len);
        case IVF_TAG('I', 'C', 'L', 'S'):
            return 0;
        // A console line sent as a command: the body is split into words and run through the same
        // handler as the debug console. A body that cannot be split gives -1.
        case IVF_TAG('G', 'N', 'R', 'L'): {
            char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
            char* argv[WKFL_WORDS_MAX];
            const int n = WKFL_frameWords(b, len, words, argv);
            const int st = n < 0 ? -1 : debugCallback(n, argv, &t->f);
            if (st != 0)
                TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] update (GNRL) fail! ret:%d\n", chnOf(t), st);
            else
                TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] update (GNRL) success.\n", chnOf(t));
            return st;
        }
        case IVF_TAG('S', 'H', 'O', 'T'):
            return TRED_setShots(&t->eng, b, len);
        case IVF_TAG('S', 'C', 'A', 'L'): {
            // A short body is accepted and changes nothing.
            if (len < 16) return 0;
            const uint32_t staff = WKFL_rd32(b), w = WKFL_rd32(b + 4), hgt = WKFL_rd32(b + 8),
                           val = WKFL_rd32(b + 12);
            // Staff 0 means a fixed scale of 30 percent and staff 1 takes the scale from the
            // command; other values keep the current one. Likewise, a zero width or height keeps
            // the earlier check size.
            if (staff == 0)
                t->lsCfg.staffType = 1, t->lsCfg.scalePercent = 30;
            else if (staff == 1)
                t->lsCfg.staffType = 1, t->lsCfg.scalePercent = static_cast<uint8_t>(val);
            if (w != 0 && hgt != 0) t->lsCfg.checkWidth = w, t->lsCfg.checkHeight = hgt;
            if (t->ls != nullptr && LS_locCfg(t->ls, &t->lsCfg) != 0)
                TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] failed to LS_locCfg\n", chnOf(t));
            return 0;
        }
        case IVF_TAG('S', 'G', 'T', 'S'):
            if (len < 16) return -1;
            return TRED_linkState(&t->eng, WKFL_rd32(b), WKFL_rd32(b + 4), WKFL_rd32(b + 8),
                                  WKFL_rd32(b + 12));
        case IVF_TAG('S', 'F', 'M', 'T'):
            // The body is two 4-byte sizes followed by the mirror and flip bytes, 10 in all.
            if (len < 10) return -1;
            t->fmtW = WKFL_rd32(b), t->fmtH = WKFL_rd32(b + 4), t->mirror = b[8], t->flip = b[9];
            // Must be stored before setDefaultFormat, which reads the size from this entry. The
            // entry's fields are 16 bits wide.
            t->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(t->fmtW);
            t->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(t->fmtH);
            t->flipMode = t->flip ? 3 : 0;
            return setDefaultFormat(t);
        default:
            return 0;
    }
}

// Console entry, also used by "GNRL". The user pointer is the address of the frame part; it can be
// read as Tred because that part is the first member.
int debugCallback(int argc, char** argv, void* user) {
    auto* t = static_cast<Tred*>(user);
    if (argv == nullptr || t == nullptr) {
        TRED_LOG(OSA_LOG_ERR, "%s, input param is NULL\n", "TRED_debugCallback");
        return -1;
    }
    // Checked once for all words, so the comparisons below need no tests of their own.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    const std::string cmd = argc > 0 ? argv[0] : "";
    if (cmd == "print") {
        if (argc < 3) return 0;
        // Any word other than "on" switches the item off. The full form has three words, such as
        // "print yuvinfo on".
        const bool on = std::strcmp(argv[2], "on") == 0;
        if (std::strcmp(argv[1], "yuvinfo") == 0) {
            t->printYuv = on;
            TRED_LOG(OSA_LOG_INFO, "TRED Set Debug Config: printYuv = %d\n", t->printYuv);
        } else if (std::strcmp(argv[1], "result") == 0) {
            t->eng.printResult = on;
            TRED_LOG(OSA_LOG_INFO, "TRED Set Debug Config: printResult = %d\n", t->eng.printResult);
        } else if (std::strcmp(argv[1], "ot") == 0) {
            const uint8_t flag = on ? 1 : 0;
            if (t->sot != nullptr) SOT_control(t->sot, 0, &flag);
        }
        return 0;
    }
    if (cmd == "cost" && argc >= 2) {
        t->printAlgCost = std::strcmp(argv[1], "on") == 0;
        TRED_LOG(OSA_LOG_INFO, "TRED Set Debug Config: printAlgCost = %d\n", t->printAlgCost);
        return 0;
    }
    ivs_handle_t* h = t->f.handle;
    if (cmd == "alg" && argc >= 2) {
        // Passes on at most 10 words after the command itself: 4 words in total give 3, and 14
        // give 10.
        const int n = argc - 1 > 10 ? 10 : argc - 1;
        TRED_LOG(OSA_LOG_INFO, "<%s> alg argc %d, argv %s\n", "TRED", n, argv[1]);
        const int st = h != nullptr && h->common.Debug != nullptr
                           ? h->common.Debug(&h->common, n, argv + 1)
                           : -1;
        if (st != 0) TRED_LOG(OSA_LOG_ERR, "failed to input debug param, errorCode:%d.\n", st);
        return st;
    }
    if (cmd == "algParam" && argc >= 2) {
        TRED_LOG(OSA_LOG_INFO, "TRED, SetParamConsole\n");
        const int st = h != nullptr && h->common.SetParamConsole != nullptr
                           ? h->common.SetParamConsole(&h->common, argv[1])
                           : -1;
        if (st != 0)
            TRED_LOG(OSA_LOG_ERR, "failed to input debug param to alg console,errorCode:%d.\n", st);
        return st;
    }
    // Reached by unknown commands, by an empty line, and by "cost", "alg" or "algParam" without an
    // argument. Printing the help counts as success.
    static const char* const kHelp[] = {
        "help info:",
        "------------------------------------------------------------------------",
        "print    [on/off] : print debug info.",
        "cost     [on/off] : print alg cost.",
        "alg      [cmd]  : alg (*Debug), cmd[help, que, mem, sys, pl, logView]",
        "algParam [param]: alg (*SetParamConsole), param[DebugApp/DebugOD...]",
        "------------------------------------------------------------------------",
    };
    TRED_LOG(OSA_LOG_INFO, "TRED build %s %s\n", __DATE__, __TIME__);
    for (const char* l : kHelp) TRED_LOG(OSA_LOG_INFO, "%-72s\n", l);
    return 0;
}

// ---- bring-up and teardown ---------------------------------------------------------------------
int amendCaps(WKFL_FRAME* f) {
    Tred* t = wkfl::as<Tred>(f);
    zvivs_caps_t& caps = f->caps;
    uint64_t word;
    if (t->kind == TRED_KIND_THROW) {
        caps.max_rule_nr = 24;
        caps.max_alert_nr = 100;
        caps.scene_mask = 16;
        // Sets bit 0 and bit 50, since 0x40000 is bit 18 and moves up by 32. The road scene below
        // uses bit 51 in the same way.
        word = 1ull | (0x40000ull << 32);
    } else {
        caps.scene_mask = 256;
        word = 1ull | (0x80000ull << 32);
    }
    caps.source_mode = ZVIVS_SOURCE_VIDEO;
    caps.func_mask = static_cast<int64_t>(word);
    WKFL_frameFuncMask(&t->imgExt, word);
    return 0;
}

// Entries the module counts on. Those missing from this list, such as UpdateRuleInfo, SetEnable
// and Debug, are tested for null where they are used.
const size_t kNeeds[] = {ZVIVS_SLOT_GET_RESULTS, ZVIVS_SLOT_PROCESS_IMAGE_MULTI,
                         ZVIVS_SLOT_REG_PROCESS_DONE, ZVIVS_SLOT_REG_RELEASE_IMAGE,
                         ZVIVS_SLOT_UPDATE_ALG_INFO};
// Without the input-signal callback the module still runs.
constexpr wkfl::Line kRegFail =
    wkfl::err("TRED[chn:%d] register callback failed, ret:%d.\n", wkfl::kChn);
// The casts drop the function types, so the compiler cannot check them: each signature has to
// match what the plug-in calls.
const wkfl::Callback kCallbacks[] = {
    {ZVIVS_SLOT_REG_RELEASE_IMAGE, reinterpret_cast<void*>(releaseImgCb), kRegFail},
    {ZVIVS_SLOT_REG_PROCESS_DONE, reinterpret_cast<void*>(processDoneCb), kRegFail},
    {ZVIVS_SLOT_REG_INPUT_SIGNAL, reinterpret_cast<void*>(inputSignalCb),
     wkfl::warn("TRED[chn:%d] RegInputSignalCallback Failed, ret:%d!\n", wkfl::kChn), true},
};

// Open to CreateHandle while "IVS_CFG_FILE" holds the instance's file; a handle that is not
// there fails at its entries.
const wkfl::Plugin kPlugin = {
    .open = wkfl::err("TRED[chn:%d] ALG DLOpen fail status:%d\n", wkfl::kChn),
    .init = wkfl::err("TRED[chn:%d] ZVIVS_VDS_Init failed. status:%d\n", wkfl::kChn),
    .getCap = wkfl::err("TRED[chn:%d] ZVIVS_VDS_GetCap failed. status:%d\n", wkfl::kChn),
    .create = wkfl::err("TRED[chn:%d] ZVIVS_VDS_CreateHandle failed, ret:%d.\n", wkfl::kChn),
    .missing = wkfl::err("TRED[chn:%d] ZVIVS_VDS_CreateHandle Handle is NULL!\n", wkfl::kChn),
    .cfgEnv = wkfl::err("TRED[chn:%d] Setting TRED_CFG_FILE failed!\n", wkfl::kChn),
    .more = kCallbacks,
    .moreNum = sizeof kCallbacks / sizeof kCallbacks[0],
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .createFail = wkfl::Create::CodeFails,
};

// Chooses the plug-in and its configuration by scene, loads it, then sends algorithm info and
// video info and enables it, in that order. A failing step returns at once with -1.
int preInit(Tred* t) {
    // One byte longer than the three copied, so the code is terminated whatever it contains.
    char code[4] = {};
    std::memcpy(code, t->f.pdInfo.countryCode, 3);
    t->area = Traffic_getCountryArea(code);
    std::string cfg, lib;
    if (t->f.param.sceneType == 55) {
        t->kind = TRED_KIND_THROW;
        cfg = "./alg/articleCfg/cfg/article_config.json";
        lib = "libzvivs_sdk_article_debug.so";
    } else {
        t->kind = TRED_KIND_ROAD;
        char path[ANLS_TEXT_MAX + 1] = {};
        // Copies the full field into a zeroed buffer that is one byte longer, so a path that fills
        // the field still ends in a zero.
        std::memcpy(path, t->f.pdCfg.u.roadEvents.cfgFilePath, ANLS_TEXT_MAX);
        if (path[0] != '\0') {
            TRED_LOG(OSA_LOG_INFO, "tred use specified config file path\n");
            cfg = path;
        } else {
            cfg = "./alg/pdsConfig/cfg/ivs_model_cfg";
        }
        // The suffix goes onto a configured path as well as onto the default, which becomes
        // "./alg/pdsConfig/cfg/ivs_model_cfg_overseas".
        if (t->area != TRAFFIC_AREA_CN) cfg += "_overseas";
        lib = "libzvivs_sdk_traffic_debug.so";
    }
    // Resolved here just to check its length; the plug-in loader gets the unresolved path.
    const std::string resolved = kv::cameraPath(cfg);
    if (resolved.size() >= kPathMax) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] cfg path too long\n", chnOf(t));
        return -1;
    }
    TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] algfile:%s, cfgfile:%s.\n", chnOf(t), lib.c_str(),
             cfg.c_str());
    if (wkfl::plugin(&t->f, kPlugin, {lib.c_str(), cfg.c_str(), true, wkfl::CfgMode::Env}) != 0)
        return -1;
    int st;
    std::memset(t->algInfo, 0, sizeof t->algInfo);
    WKFL_frameAlgHead(t->algInfo, 128, 0x2000);
    if ((st = WKFL_frameAlgCmd(t->f.handle, t->algInfo)) != 0) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] UpdateAlgorithmInfo Failed, ret:%d.\n", chnOf(t), st);
        return -1;
    }
    TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] Vds Alg Init Success.\n", chnOf(t));
    WKFL_frameVideoMax(&t->vinfo, t->f.svcCfg.viGrpCfg.fmt[0].imgFormat,
                       static_cast<uint32_t>(t->fps) * 100u);
    ivs_handle_t* h = t->f.handle;
    st = WKFL_frameVideoInfo(h, &t->vinfo);
    if (st != 0) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] UpdateVideoInfo Failed, ret:%d.\n", chnOf(t), st);
        return -1;
    }
    // A handle without this entry is treated as a failure, because the plug-in would not have been
    // enabled.
    st = h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, 1) : -1;
    if (st != 0) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] SetEnable Failed, ret:%d.\n", chnOf(t), st);
        return -1;
    }
    TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] Preinit done.\n", chnOf(t));
    return 0;
}

// ---- set-up and teardown ------------------------------------------------------------------------
// The judgement engine, the slots, the plug-in, the location service, the tracker and the first
// format.
int setup(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tred>(f);
    auto fail = [&](const char* msg) {
        TRED_LOG(OSA_LOG_ERR, msg, chnOf(t));
        return -1;
    };
    const ANLS_PD_ROADEVENTS_CFG& pc = f->pdCfg.u.roadEvents;
    t->cascade = pc.cascadeType;
    // One mask bit per channel, counted modulo 8: channel 10 uses bit 2, so a mask of 4 enables
    // location for it.
    t->locEnabled = static_cast<uint8_t>((pc.ptzCtrlChnMask >> (f->chn % 8)) & 1u);
    TRED_LOG(OSA_LOG_INFO,
             "Create RoadEvent Service,chnId:%d, scene:%d, ptcCtrlChnMask:%d, cascadeType:%d.\n",
             chnOf(t), static_cast<int>(f->param.sceneType), pc.ptzCtrlChnMask, pc.cascadeType);
    // A configured rate of 0 falls back to 25. It is set before its users, which are the engine,
    // the plug-in's video info, the tracker and the format request.
    t->fps = f->svcCfg.viGrpCfg.fixedFps != 0 ? f->svcCfg.viGrpCfg.fixedFps : 25;
    TRED_engineInit(&t->eng, chnOf(t), t->cascade, t->locEnabled, t->fps);
    t->resultSize = IVF_fmmCalcSize(1) + TRED_RESULT_BYTES;
    if (WKFL_frameSlotsInit(f, WKFL_FRAME_REC_SIZE, t->resultSize) != 0)
        return fail("TRED[chn:%d] create hQueBuffer fail!\n");
    // Has to be done before the first frame, because getQueBuffer writes through this pointer
    // without testing it.
    for (uint16_t i = 0; i < f->slotNum; ++i) f->slots[i].ext = &t->ext[i];
    if (preInit(t) != 0) return fail("TRED[chn:%d] TRED PreInit failed\n");
    if (t->locEnabled) {
        LS_CREATE_PARAM lp{};
        if (LS_locCreate(&lp, &t->ls) != 0) {
            // Cleared so that detach does not try to delete a service that was not created. The
            // tracker below is treated the same way.
            t->ls = nullptr;
            return fail("TRED[chn:%d] TRED LS_locCreate failed\n");
        }
    }
    SOT_TRACKER_PARAM tp{};
    tp.frameRate = t->fps;
    tp.trackerId = f->chn;
    tp.maxTracks = TRED_MAX_OBJS;
    if (SOT_createHandle(&t->sot, &tp) != 0) {
        t->sot = nullptr;
        return fail("TRED[chn:%d] TRED SD_OT_Create failed\n");
    }
    if (setDefaultFormat(t) != 0) return fail("TRED[chn:%d] setDefaultFormat failed\n");
    return 0;
}

// Pauses the channel's video. A failure is logged and not returned, so teardown can go on.
int stop(WKFL_FRAME* f) {
    if (ctrlVideoData(wkfl::as<Tred>(f), SI_CTRL_PAUSE) != 0)
        TRED_LOG(OSA_LOG_ERR, "stop vsf videoData fail! ret:%d\n", -1);
    return 0;
}

// The location service and the tracker go before the plug-in.
int detach(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tred>(f);
    TRED_LOG(OSA_LOG_INFO, "TRED[chn:%d] result task exit success\n", chnOf(t));
    if (t->ls != nullptr) {
        const int st = LS_locDel(t->ls);
        if (st != 0) TRED_LOG(OSA_LOG_ERR, "TRED[chn%d] LS_locDel fail! ret:%d\n", chnOf(t), st);
        t->ls = nullptr;
    }
    if (t->sot != nullptr) {
        const int st = SOT_destroyHandle(t->sot);
        if (st != 0)
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] SD_OT destroy fail! ret:%d\n", chnOf(t), st);
        t->sot = nullptr;
    }
    return 0;
}

// Frames still held by a slot go back to the channel.
void release(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tred>(f);
    if (f->slots != nullptr)
        for (uint16_t i = 0; i < f->slotNum; ++i)
            if (t->ext[i].refs > 0) {
                t->ext[i].refs = 0;
                releaseVideoData(t, reinterpret_cast<WKFL_FRAME_REC*>(f->slots[i].desc));
            }
}

// The body follows the header directly in memory, so one header past hdr is its first byte.
int command(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    return handleCmd(wkfl::as<Tred>(f), hdr->tag, reinterpret_cast<uint8_t*>(hdr + 1),
                     hdr->bodyLen);
}

// Takes one frame from the channel and owns it from then on. It leaves either through drop, when
// no slot has taken it, or through the slot's count. Both ways return 0, so the caller does not
// see a dropped frame as an error.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* t = wkfl::as<Tred>(f);
    OSA_mutexLock(t->f.lock);
    // Valid just until a slot holds the frame. Afterwards the frame has to go through unUse, or it
    // would be given back twice.
    const auto drop = [&]() {
        releaseVideoData(t, d);
        OSA_mutexUnlock(t->f.lock);
        return 0;
    };
    if (!t->enable) {
        TRED_LOG(OSA_LOG_DBG, "TRED[chn:%d] enable=%u\n", chnOf(t), t->enable);
        return drop();
    }
    if (t->locEnabled) {
        if (t->ls == nullptr) {
            TRED_LOG(OSA_LOG_WARN, "TRED[chn:%d] hLsHandle is null\n", chnOf(t));
            return drop();
        }
        int busy = 0;
        const int st = LS_locIsBusy(t->ls, &busy);
        if (st != 0) {
            TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] LS_locIsBusy fail, status %d\n", chnOf(t), st);
            return drop();
        }
        // While the location service is busy the picture does not show a settled view, so frames
        // are neither analysed nor reported. This also makes mode 3 wait for the end of the move.
        if (busy) {
            TRED_LOG(OSA_LOG_DBG, "TRED[chn:%d] enable=%u, ptzIsBusy %u\n", chnOf(t), t->enable,
                     static_cast<unsigned>(busy));
            return drop();
        }
    }
    WKFL_SLOT* s = getQueBuffer(t, d);
    if (s == nullptr) return drop();
    // Recorded before the switch, because the handlers may change the engine's mode and the slot
    // has to keep the one it was fed under.
    extOf(s)->mode = t->eng.mode;
    extOf(s)->refs = 1;
    switch (t->eng.mode) {
        case TRED_MODE_ANALYSE:
            assignAlgProcPrms(t, s);
            break;
        case TRED_MODE_LOCATE:
            locateStart(t);
            break;
        case TRED_MODE_LOCATED:
            locateDone(t, d);
            break;
        default:
            break;
    }
    // Drops feed's own share. In modes 2 and 3 this is the last one and the frame goes back now;
    // in mode 1 an accepted picture stays with the plug-in until releaseImgCb.
    unUse(t, s);
    OSA_mutexUnlock(t->f.lock);
    return 0;
}

// The result record of a slot as the one section of an fmm block.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* t = wkfl::as<Tred>(f);
    void* v = nullptr;
    if (OSA_queGet(t->f.comm.hFrameQueFull, &v, waitMs) != 0 || v == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(v);
    auto* o = static_cast<uint8_t*>(out);
    // Starts with an 8-byte block that has no section, so a slot without a record still yields
    // something the reader can parse.
    WKFL_wr32(o, 8);
    WKFL_wr32(o + 4, 0);
    if (s->result == nullptr || s->desc == nullptr) {
        TRED_LOG(OSA_LOG_WARN, "pFrameInfo is null, %p, %p\n", s->result,
                 static_cast<void*>(s->desc));
    } else if (s->rztFlags & 2u) {
        const auto* rec = static_cast<const uint8_t*>(s->result);
        // The record's first word gives the length after the head. The sum is limited to what the
        // section can hold, so a wrong word cannot make the copy run past the record.
        uint32_t len = WKFL_rd32(rec) + TRED_HEAD_BYTES;
        if (len > TRED_HEAD_BYTES + TRED_RESULT_BYTES) len = TRED_HEAD_BYTES + TRED_RESULT_BYTES;
        // a failing fmm step cannot come from outside input: the block is sized for the section
        if (WKFL_trafficFmmResult(o, t->resultSize, 4, rec, len, "TRED") != 0)
            TRED_LOG(OSA_LOG_ERR, "ASSERT\r\n");
    }
    // The slot goes back to the free queue in each case, also after a packing error.
    if (OSA_quePut(t->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0) {
        TRED_LOG(OSA_LOG_ERR, "TRED[chn:%d] [%s] OSA_quePut failed \n", chnOf(t),
                 "WKFL_tredGetResult");
        return -1;
    }
    return 0;
}

// The same sum that setup stores in resultSize, which result uses as the size of the output block,
// so the two must change together. It needs no instance.
int resultSizeOf(WKFL_FRAME*) {
    return static_cast<int>(IVF_fmmCalcSize(1) + TRED_RESULT_BYTES);
}

// Ties the functions above to the shared framework. alloc and free are typed on Tred, which is
// what allows the hooks to turn their WKFL_FRAME back into it with wkfl::as.
const WKFL_MODULE kTred = {
    .k = {"tred", "%s_%d", TRED_MAGIC, kSlots, "TRED_getResultFunc", 0, "ASSERT\r\n", "ASSERT\r\n"},
    .alloc = wkfl::allocOf<Tred>,
    .free = wkfl::freeOf<Tred>,
    .enter = wkfl::info("WKFL_tredCreate\n"),
    .nullParam =
        wkfl::err("WKFL_tredCreate,invalid input, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .nullHandle =
        wkfl::err("WKFL_tredCreate,invalid input, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .noObject = wkfl::err("global object malloc failed.\n"),
    .noLock = wkfl::err("TRED[chn:%d] create mutex fail!\n", wkfl::kChn),
    .svcCfg = wkfl::err("Get svc config failed \n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .setup = setup,
    .resultLoop = resultThread,
    .noSem = wkfl::err("TRED[chn:%d] OSA_thrCreateEx failed\n", wkfl::kChn),
    .noThread = wkfl::err("TRED[chn:%d] OSA_thrCreateEx failed\n", wkfl::kChn),
    .console = debugCallback,
    .consoleFail = wkfl::err("TRED[chn:%d] IVF_debugRegister fail!\n", wkfl::kChn),
    .created = wkfl::info("TRED[chn:%d] Change mode = 1 success\n", wkfl::kChn),
    .createFailed = wkfl::err("WKFL_tredCreate fail!\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .threadStop = wkfl::err("OSA_semPost failed!\n"),
    .destroyFail = wkfl::err("TRED[chn:%d] Vds Destroy failed, status:%d!\n", wkfl::kChn),
    .keptLine = wkfl::err("TRED plug-in kept: it could not be destroyed\n"),
    .uninitFail = wkfl::err("TRED[chn:%d] ZVIVS_VDS_UnInit fail! status:%d\n", wkfl::kChn),
    .deleted = wkfl::info("WKFL_tredDelete Successful.\n"),
    .thrDeleteFail = wkfl::err("hGetRresultTack delete fail, status %d"),
    .command = command,
    .feed = feed,
    .result = result,
    .size = resultSizeOf,
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

// The one name here with external linkage; the rest sits in the unnamed namespace and is reached
// through this row.
extern "C" const WkfBox* WKFL_tredRow(void) {
    return wkfl::rowOf<kTred>();
}
