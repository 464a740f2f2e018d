// The object-detection workflow (Bmd_V2): the ganged shot of picture mode and the linked mode with
// the intrusion workflow of the channel.

#include "app/workflows/workflow_bmd_v2_ctx.h"

namespace wkfl_bmdv2 {

// A partner frame's block went: the frame goes back to the partner, unless the unbind gave it
// back already (task 3).
void Trovix_onReleaseImage(Ctx* c, Blk* b) {
    if (sceneParam(c) != kSceneLinked) return;
    const uint32_t seq = seqOf(b);
    OSA_mutexLock(c->linkMutex);
    bool owed = b->taskId == 2;
    for (uint32_t i = 0; i < c->heldNum; ++i)
        if (c->held[i] == b) {
            c->held[i] = c->held[--c->heldNum];
            break;
        }
    if (owed && c->bound && c->partner.OpReleaseData != nullptr) {
        int st = c->partner.OpReleaseData(c->partner.service, seq);
        if (st != 0)
            OD_LOG(OSA_LOG_WARN, "[%d] partner OpReleaseData fail, status:%d\n", chnOf(c), st);
    }
    OSA_mutexUnlock(c->linkMutex);
    if (c->printProc && owed)
        OD_LOG(OSA_LOG_INFO, "[%d] %s seq:%u\n", chnOf(c), "Trovix_onReleaseImage", seq);
}

// ---- ganged shot -------------------------------------------------------------------------------
namespace {

bool inPolygon(const int16_t* pts, uint32_t n, int x, int y) {
    bool in = false;
    for (uint32_t i = 0, j = n - 1; i < n; j = i++) {
        int xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
        if (((yi > y) != (yj > y)) && x < (xj - xi) * (y - yi) / (yj - yi != 0 ? yj - yi : 1) + xi)
            in = !in;
    }
    return in;
}

// The snapshot record of a ganged entry: the ganged id, the entry and the request's uuid.
void gangedRecord(const Blk* b, const BMDV2_CFG_SNAPSHOT& req, uint32_t gid, const Entry& x,
                  BMDV2_RZT_RECORD* rec) {
    std::memset(rec, 0, sizeof *rec);
    rec->id = gid, rec->type = x.type;
    std::memcpy(&rec->box, x.box, 8);
    rec->state = x.state, rec->word24 = x.word24;
    rec->todSeconds = b->sec, rec->todMicroseconds = b->usec;
    std::memcpy(rec->uuid, req.uuid, strnlen(req.uuid, sizeof req.uuid));
    rec->frmSeq = seqOf(b);
}

}  // namespace

void Ganged_onGetDetectResult(Ctx* c, Blk* b, const zvivs_vds_result_t* r) {
    const BMDV2_CFG_SNAPSHOT req = c->snps;
    uint32_t cnt = 0;
    OSA_semGetCnt(c->gangSem, &cnt);
    if (cnt == 0) OSA_semPost(c->gangSem);
    Entry es[kEntries];
    const uint32_t ne = baseEntries(r, es);
    uint32_t pn = req.pointNum;
    if (pn > 30) pn = 30;
    int16_t pts[60];
    std::memcpy(pts, req.points, 4 * pn);
    int bx = 512, by = 512;
    const bool polygon = pn >= 3;
    if (polygon) {
        int sx = 0, sy = 0;
        for (uint32_t i = 0; i < pn; ++i) sx += pts[2 * i], sy += pts[2 * i + 1];
        bx = sx / static_cast<int>(pn), by = sy / static_cast<int>(pn);
    }
    const uint32_t want = req.objType;
    int best = -1;
    long bestD = 0;
    for (uint32_t i = 0; i < ne; ++i) {
        uint32_t t = es[i].type == T_NONMOTOR ? T_HUMAN : es[i].type;
        if (t != want) continue;
        int cx = (es[i].box[0] + es[i].box[2]) / 2, cy = (es[i].box[1] + es[i].box[3]) / 2;
        if (polygon && !inPolygon(pts, pn, cx, cy)) continue;
        long d = static_cast<long>(cx - bx) * (cx - bx) + static_cast<long>(cy - by) * (cy - by);
        if (best < 0 || d < bestD) best = static_cast<int>(i), bestD = d;
    }
    OD_LOG(OSA_LOG_INFO, "[%d] %s basePoint:%d,%d\n", chnOf(c), "Ganged_onGetDetectResult", bx, by);
    if (best < 0) {
        OD_LOG(OSA_LOG_INFO, "[%d] no obj in region\n", chnOf(c));
        return;
    }
    if (c->gangedId >= 0x7FFFFFFFu) c->gangedId = 0;
    const uint32_t gid = ++c->gangedId;
    const Entry& e = es[best];
    BMDV2_RZT_RECORD rec, relRec;
    gangedRecord(b, req, gid, e, &rec);
    int rel = -1;
    for (uint32_t i = 0; i < ne && rel < 0; ++i) {
        if (static_cast<int>(i) == best || !relatedTypes(e.type, es[i].type)) continue;
        int cx = (es[i].box[0] + es[i].box[2]) / 2, cy = (es[i].box[1] + es[i].box[3]) / 2;
        if (cx > e.box[0] && cx < e.box[2] && cy > e.box[1] && cy < e.box[3])
            rel = static_cast<int>(i);
    }
    if (rel >= 0) {
        gangedRecord(b, req, gid, es[rel], &relRec);
        rec.relationNum = 1, relRec.relationNum = 1;
    }
    uint32_t which = e.type == T_HUMAN     ? RULE_HUMAN
                     : e.type == T_VEHICLE ? RULE_VEHICLE
                                           : RULE_NONMOTOR;
    if (!ruleOn(c, which)) {
        OD_LOG(OSA_LOG_INFO,
               which == RULE_HUMAN     ? "human rule is not enable\n"
               : which == RULE_VEHICLE ? "vehicle rule is not enable\n"
                                       : "[%d] nonmotor rule is not enable\n",
               chnOf(c));
        return;
    }
    setRule(c, &rec, which);
    if (rel >= 0) {
        setRule(c, &relRec, which);
        if (e.type == T_VEHICLE) std::memcpy(&relRec.plate.plate.carBox, e.box, 8);
    }
    if (c->printResult)
        OD_LOG(OSA_LOG_INFO,
               "[%d] %s objInfo id:%u type:%d rect:%d,%d,%d,%d rel:%d ruleId:%d ruleType:%d\n",
               chnOf(c), "Ganged_onGetDetectResult", gid, static_cast<int>(e.type), e.box[0],
               e.box[1], e.box[2], e.box[3], rec.relationNum, rec.ruleId, rec.ruleType);
    Bmd_extractObjAttr(c, b, &rec, c->rsMask);
    if (rel >= 0) Bmd_extractObjAttr(c, b, &relRec, c->rsMask);
    if (c->printResult && rel >= 0)
        OD_LOG(OSA_LOG_INFO,
               "[%d] %s relObjInfo id:%u type:%d rect:%d,%d,%d,%d rel:%d ruleId:%d "
               "ruleType:%d\n",
               chnOf(c), "Ganged_onGetDetectResult", gid, static_cast<int>(relRec.type),
               relRec.box.x1, relRec.box.y1, relRec.box.x2, relRec.box.y2, relRec.relationNum,
               relRec.ruleId, relRec.ruleType);
}

// ---- linked mode ---------------------------------------------------------------------------
// Waits (checks 100 ms apart, at most ten times) until the service has every image back.
void waitReturned(Ctx* c, const std::atomic<uint32_t>& in, const std::atomic<uint32_t>& out,
                  const char* fmt) {
    for (int i = 0; i < 10 && in.load() != out.load(); ++i) {
        OD_LOG(OSA_LOG_INFO, fmt, chnOf(c), in.load(), out.load());
        OSA_msleep(100);
    }
}

namespace {

// Bind (command 0): the sender's create record becomes the partner; its buffer count goes to the
// DS. 0 when bound to this sender, -1 when bound to another or refused.
int linkBind(Ctx* c, const uint8_t* m, uint16_t sChn, uint16_t sScene) {
    OSA_mutexLock(c->linkMutex);
    int rc = 0;
    if (c->bound && c->boundChn == sChn && c->boundScene == sScene) {
        rc = 0;
    } else if (c->bound) {
        OD_LOG(OSA_LOG_ERR, "[%d] bind fail, bmd bind with scene:%u chn:%u\n", chnOf(c),
               c->boundScene, c->boundChn);
        rc = -1;
    } else {
        SubIliParam partner;
        std::memcpy(&partner, m + sizeof(BMDV2_LINK_CMD), sizeof partner);
        OD_LOG(OSA_LOG_INFO, "trovix info vbNum:%d\n", static_cast<int>(partner.bufDepth));
        BMDV2_CMD_BIND rec{};
        WKFL_frameAlgHead(&rec, sizeof rec, 0x2019);
        rec.chn = c->ds->chnIndex, rec.mode = c->dsMode, rec.buffers = partner.bufDepth;
        rc = c->ds->OpUpdateAlgorithmInfo(c->ds, &rec);
        if (rc == 0) {
            c->partner = partner;
            c->boundChn = sChn, c->boundScene = sScene, c->bound = 1;
            OD_LOG(OSA_LOG_INFO, "trovix bind scene:%u chn:%u\n", sScene, sChn);
        } else {
            rc = -1;
        }
    }
    OSA_mutexUnlock(c->linkMutex);
    return rc;
}

// Unbind (command 1): the partner's frames all go back before the binding does. 0.
int linkUnbind(Ctx* c, uint16_t sChn, uint16_t sScene) {
    OSA_mutexLock(c->linkMutex);
    bool mine = c->bound && c->boundChn == sChn && c->boundScene == sScene;
    if (!c->bound)
        OD_LOG(OSA_LOG_WARN, "[%d] bmd not bind\n", chnOf(c));
    else if (!mine)
        OD_LOG(OSA_LOG_WARN, "[%d] user not match, bmd bind with scene:%u chn:%u\n", chnOf(c),
               c->boundScene, c->boundChn);
    OSA_mutexUnlock(c->linkMutex);
    if (!mine) return 0;
    // On the sender's thread: the data thread reads the run state under the context mutex.
    setRunState(c, 0, 0);
    if (c->ds->OpSetChnParam(c->ds, 0) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] flush ds fail, status:%d\n", chnOf(c), -1);
    waitReturned(c, c->dsIn, c->dsOut, "[%d] wait ds flush, dsProcessFrame:%u dsReleaseFrame:%u\n");
    if (c->rs->OpSetChnParam(c->rs, 0) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] flush rs fail, status:%d\n", chnOf(c), -1);
    waitReturned(c, c->rsIn, c->rsOut, "[%d] wait rs flush, rsProcessFrame:%u rsReleaseFrame:%u\n");
    // The snapshots still waiting for attributes hold partner frames; their attributes no longer
    // come (the RS is flushed), and a frame released past the binding would never go back.
    dropPending(c);
    OSA_mutexLock(c->linkMutex);
    if (c->heldNum != 0) {
        // A frame a service still keeps past the waits would never go back to the partner once
        // the binding is gone: it goes back now, and its block, when the service finally
        // returns it, owes the partner nothing more (task 3).
        OD_LOG(OSA_LOG_ERR, "[%d] %u partner frames still held at unbind, given back\n", chnOf(c),
               c->heldNum);
        for (uint32_t i = 0; i < c->heldNum; ++i) {
            if (c->partner.OpReleaseData != nullptr)
                c->partner.OpReleaseData(c->partner.service, seqOf(c->held[i]));
            c->held[i]->taskId = 3;
        }
        c->heldNum = 0;
    }
    c->bound = 0;
    OSA_mutexUnlock(c->linkMutex);
    OD_LOG(OSA_LOG_INFO, "trovix unbind\n");
    return 0;
}

// The per-frame configuration of a partner frame: the sender's detected objects (at most 100,
// with their motion bytes) and, as the further record, its scene objects.
void linkFrameCfg(LinkCfg* k, const BMDV2_LINK_FRAME& p) {
    std::memset(&k->cfg, 0, sizeof k->cfg);
    std::memset(&k->further, 0, sizeof k->further);
    const uint32_t n1 = p.firstNum > 100 ? 100 : p.firstNum;
    const uint32_t n2 = p.secondNum > 100 ? 100 : p.secondNum;
    const uint8_t* moves = p.motion != nullptr ? *p.motion : nullptr;
    for (uint32_t i = 0; i < n2; ++i) {
        zvivs_pub_obj_info_t s;
        std::memcpy(&s, p.second + sizeof s * i, sizeof s);
        BMDV2_EXT_OBJ& o = k->objs[i];
        std::memset(&o, 0, sizeof o);
        o.size = sizeof s, o.type = static_cast<uint32_t>(s.type);
        std::memcpy(o.box, s.rect, sizeof o.box);
        o.conf = static_cast<uint32_t>(s.conf), o.id = s.id;
        o.state = static_cast<uint32_t>(s.state), o.subType = static_cast<uint32_t>(s.sub_type);
        if (moves != nullptr) o.motion = moves[i];
    }
    k->cfg.byte_size = sizeof k->cfg, k->cfg.type = ZVIVS_PER_FRAME_CFG_TYPE;
    k->cfg.ext_objs = k->objs, k->cfg.ext_obj_nr = static_cast<int32_t>(n2);
    k->furtherList[0] = &k->further;
    k->cfg.in_alg_results = k->furtherList, k->cfg.in_alg_result_nr = 1;
    k->further.size = sizeof k->further, k->further.kind = 5;
    k->further.objs = p.first, k->further.count = n1;
}

// Frame (command 2): the partner's frame with its detections goes to the DS as a block of task 2,
// which the partner keeps until the block goes. 0 or -1.
int linkFrame(Ctx* c, const uint8_t* m, uint16_t sChn, uint16_t sScene) {
    OSA_mutexLock(c->linkMutex);
    const uint8_t bound = c->bound;
    bool ok = bound && c->boundChn == sChn && c->boundScene == sScene;
    OSA_mutexUnlock(c->linkMutex);
    if (!ok) {
        OD_LOG(OSA_LOG_ERR, "[%d] bindState:%u scene:%u chn:%u\n", chnOf(c), bound, sScene, sChn);
        return -1;
    }
    const auto p = wkfl::bmd::bodyAs<BMDV2_LINK_FRAME>(m + sizeof(BMDV2_LINK_CMD));
    if (p.first == nullptr || p.second == nullptr || p.desc == nullptr) {
        OD_LOG(OSA_LOG_ERR, "[%d] no detectInfo, odInfo:%p otInfo:%p\n", chnOf(c),
               static_cast<const void*>(p.first), static_cast<const void*>(p.second));
        return -1;
    }
    OSA_mutexLock(c->f.lock);
    Blk* b = Bmd_getFrameInfo(c, p.desc);
    if (b == nullptr) {
        OSA_mutexUnlock(c->f.lock);
        OD_LOG(OSA_LOG_ERR, "[%d] Bmd_getFrameInfo fail\n", chnOf(c));
        return -1;
    }
    int st = c->partner.OpNonRtResultHook != nullptr
                 ? c->partner.OpNonRtResultHook(c->partner.service, p.desc->frmSeq)
                 : -1;
    if (st != 0) OD_LOG(OSA_LOG_ERR, "[%d] OpNonRtResultHook fail, status:%d\n", chnOf(c), st);
    b->taskId = 2;
    OSA_mutexLock(c->linkMutex);
    if (c->heldNum < UTILS_BLK_MAX) c->held[c->heldNum++] = b;
    OSA_mutexUnlock(c->linkMutex);
    LinkCfg* k = c->linkCfg;
    int rc = -1;
    if (k != nullptr) {
        linkFrameCfg(k, p);
        rc = Bmd_dsSubmit(c, b, &k->cfg);
    }
    OSA_mutexUnlock(c->f.lock);
    if (rc != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] processImageMulti fail\n", chnOf(c));
        putBlock(b);  // goes back to the partner
        return -1;
    }
    return 0;
}

}  // namespace

int Bmd_linkMessage(void* user, void* data) {
    auto* c = static_cast<Ctx*>(user);
    auto* m = static_cast<const uint8_t*>(data);
    if (c == nullptr || m == nullptr) {
        OD_LOG(OSA_LOG_ERR, "invalid args, cbCtx:%p pPacket:%p\n", user, data);
        return -1;
    }
    // The head first: a notice (type 10) is no longer than it.
    const auto head = wkfl::bmd::bodyAs<BMDV2_LINK_HEAD>(m);
    if (head.type != kMsgCascade) {
        OD_LOG(OSA_LOG_ERR, "not support msgType %d\n", static_cast<int>(head.type));
        return -1;
    }
    if (sceneParam(c) != kSceneLinked) {
        OD_LOG(OSA_LOG_ERR, "[%d] bmd is not in trovix mode\n", chnOf(c));
        return -1;
    }
    const uint16_t sChn = head.fromChn, sScene = head.fromScene;
    const auto msg = wkfl::bmd::bodyAs<BMDV2_LINK_CMD>(m);
    switch (msg.cmd) {
        case 0:
            return linkBind(c, m, sChn, sScene);
        case 1:
            return linkUnbind(c, sChn, sScene);
        case 2:
            return linkFrame(c, m, sChn, sScene);
        default:
            OD_LOG(OSA_LOG_ERR, "unsupported trovix cmd %d\n", static_cast<int>(msg.cmd));
            return -1;
    }
}

// The unbind notice to the bound partner at teardown.
void sendUnbind(Ctx* c) {
    BMDV2_LINK_HEAD msg{};
    msg.fromChn = c->chn, msg.fromScene = static_cast<uint16_t>(c->f.svcCfg.sceneType);
    msg.toChn = c->boundChn, msg.toScene = c->boundScene;
    msg.type = 10;
    UTILS_NODE_NAME target{c->boundChn, c->boundScene};
    if (UTILS_CascadeTransmit(c->cascade, &target, &msg) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] UTILS_CascadeTransmit fail\n", chnOf(c));
}

}  // namespace wkfl_bmdv2
