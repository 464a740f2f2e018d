// The object-detection workflow (Bmd_V2): the attribute stage (each selected object to the RS), the
// pending snapshots and their life check, the cut-out boxes, the pairing of related objects and
// the snapshot-event block.

#include "app/dsp/ivf_fmm.h"
#include "app/dsp/wkfl_comm.h"
#include "app/workflows/workflow_bmd_v2_ctx.h"

namespace wkfl_bmdv2 {

// ---- the attribute stage -----------------------------------------------------------------------
struct RsCfg {
    zvivs_vds_per_frame_cfg_t cfg;
    WKFL_FUNC_MASK mask;
    BMDV2_EXT_OBJ obj;
};
// The RS reads the per-frame configuration while ProcessImageMulti runs: one set serves all.
thread_local RsCfg t_rsCfg;

namespace {

bool emptyBox(const BMDV2_RZT_BOX& b) {
    return b.x1 == 0 && b.y1 == 0 && b.x2 == 0 && b.y2 == 0;
}

void removePending(Ctx* c, Pending* p) {
    if (c->printSnap)
        OD_LOG(OSA_LOG_INFO, "[%d] %s objId:%u objType:%d seq:%u\n", chnOf(c),
               "SnapObj_removeFromRelList", p->rec.id, static_cast<int>(p->rec.type),
               seqOf(p->blk));
    putBlock(p->blk);
    if (p->feature != nullptr) IVF_memFree(p->feature);
    *p = Pending{};
    c->snapOut++;
}

// The object waits in the list before the RS sees it: the RS answers on its own thread, and an
// answer that came before its object would find nothing to complete and be lost. The pending
// object, null when the list is full (logged).
Pending* insertPending(Ctx* c, Blk* b, const BMDV2_RZT_RECORD* rec, uint64_t snapId) {
    OSA_mutexLock(c->snapMutex);
    Pending* p = nullptr;
    for (uint32_t i = 0; i < kSnapObjs && p == nullptr; ++i)
        if (!c->snaps[i].inUse) p = &c->snaps[i];
    if (p == nullptr) {
        OSA_mutexUnlock(c->snapMutex);
        OD_LOG(OSA_LOG_ERR, "[%d] insert snapobj id:%u fail\n", chnOf(c), rec->id);
        OD_LOG(OSA_LOG_ERR, "[%d] no snapobj\n", chnOf(c));
        return nullptr;
    }
    *p = Pending{};
    p->inUse = 1, p->insMs = WKFL_frameNowMs(), p->snapId = snapId, p->blk = b;
    p->rec = *rec;
    refBlock(c, b);
    c->snapIn++;
    if (c->printSnap)
        OD_LOG(OSA_LOG_INFO, "[%d] %s objId:%u objType:%d seq:%u  snapObjId:%llu\n", chnOf(c),
               "SnapObj_insertToRelList", rec->id, static_cast<int>(rec->type), seqOf(b),
               static_cast<unsigned long long>(snapId));
    OSA_mutexUnlock(c->snapMutex);
    return p;
}

}  // namespace

void Bmd_extractObjAttr(Ctx* c, Blk* b, const BMDV2_RZT_RECORD* rec, uint64_t functionMask) {
    RsCfg& k = t_rsCfg;
    std::memset(&k, 0, sizeof k);
    WKFL_frameFuncMask(&k.mask, functionMask);
    WKFL_framePerFrame(&k.cfg, &k.mask);
    k.cfg.ext_objs = &k.obj;
    k.cfg.ext_obj_nr = 1;
    const uint32_t t = rec->type;
    k.obj.size = sizeof k.obj;
    bool known = t == T_HUMAN || t == T_VEHICLE || t == T_PLATE || t == T_FACE || t == T_NONMOTOR;
    k.obj.type = t == T_PLATE ? T_VEHICLE : (known ? t : 0);
    const BMDV2_RZT_BOX& carBox = rec->plate.plate.carBox;
    std::memcpy(k.obj.box, t == T_PLATE && !emptyBox(carBox) ? &carBox : &rec->box, 8);
    k.obj.conf = rec->word24;
    const uint64_t snapId = ++c->snapCounter;
    k.obj.id = static_cast<uint32_t>(snapId);
    k.obj.state = rec->state;
    if (refBlock(c, b) != 0) return;
    if (!c->enable) {
        OD_LOG(OSA_LOG_INFO, "[%d] rs disable\n", chnOf(c));
        putBlock(b);
        return;
    }
    Pending* p = insertPending(c, b, rec, snapId);
    if (p == nullptr) {
        putBlock(b);
        return;
    }
    // Not submitted: the object leaves the list again (unless its life check took it already).
    auto withdraw = [c, p, snapId, b] {
        OSA_mutexLock(c->snapMutex);
        if (p->inUse && p->snapId == snapId) removePending(c, p);
        OSA_mutexUnlock(c->snapMutex);
        putBlock(b);
    };
    ImgRec* r = takeImage(c, b);
    if (r == nullptr) {
        withdraw();
        return;
    }
    r->img.per_frame_cfg = &k.cfg;
    auto* list = reinterpret_cast<ZVIVS_IMAGE_S*>(&r->img);
    int st = c->rs->OpProcessImage(c->rs, 1, &list, nullptr);
    if (st != 0) {
        giveImage(c, r);
        OD_LOG(OSA_LOG_ERR, "[%d] rs process fail, status:%d\n", chnOf(c), st);
        withdraw();
        return;
    }
    c->rsIn++;
    if (c->printProc)
        OD_LOG(OSA_LOG_INFO, "[%d] %s rs process seq:%u\n", chnOf(c), "Bmd_extractObjAttr",
               seqOf(b));
}

bool relatedTypes(uint32_t a, uint32_t b) {
    auto pairOf = [](uint32_t x, uint32_t y) {
        return ((x == T_HUMAN || x == T_NONMOTOR) && y == T_FACE) ||
               (x == T_VEHICLE && y == T_PLATE);
    };
    return pairOf(a, b) || pairOf(b, a);
}

namespace {

// At least 64 pixels wide and high, inside 0..1023.
void widen64(int16_t* box, uint32_t W, uint32_t H) {
    for (int axis = 0; axis < 2; ++axis) {
        const uint32_t size = axis == 0 ? W : H;
        if (size == 0) continue;
        const int32_t g = static_cast<int32_t>(65536 / size);
        int16_t& lo = box[axis];
        int16_t& hi = box[axis + 2];
        int32_t w = hi - lo + 1;
        if (w >= g) continue;
        int32_t start = lo - (g - w + 1) / 2;
        if (start < 0) start = 0;
        int32_t end = start + g;
        if (end > 1023) end = 1023, start = end - g < 0 ? 0 : end - g;
        lo = static_cast<int16_t>(start), hi = static_cast<int16_t>(end);
    }
}
void widen64(BMDV2_RZT_BOX* box, uint32_t W, uint32_t H) {
    int16_t b[4];
    std::memcpy(b, box, 8);
    widen64(b, W, H);
    std::memcpy(box, b, 8);
}

int16_t cl1023(int32_t v) {
    return static_cast<int16_t>(v < 0 ? 0 : (v > 1023 ? 1023 : v));
}

void cropBox(Ctx* c, BMDV2_RZT_RECORD* rec) {
    int16_t b[4];
    std::memcpy(b, &rec->box, 8);
    const uint32_t W = c->gw != 0 ? c->gw : 1, H = c->gh != 0 ? c->gh : 1;
    const uint32_t t = rec->type;
    if (t == T_HUMAN) {
        int32_t cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
        double ratio = 3.0 * W / H;  // 3 : 1 in pixels, in picture units
        double w = b[2] - b[0], h = b[3] - b[1];
        double l = w * ratio;
        if (h < l)
            h = l;
        else if (h > l)
            w = h / ratio;
        b[0] = cl1023(static_cast<int32_t>(cx - w / 2)),
        b[2] = cl1023(static_cast<int32_t>(cx + w / 2));
        b[1] = cl1023(static_cast<int32_t>(cy - h / 2)),
        b[3] = cl1023(static_cast<int32_t>(cy + h / 2));
    } else if (t == T_FACE) {
        int32_t w = b[2] - b[0], h = b[3] - b[1];
        const BMDV2_CFG_STRATEGY& s = c->strategy;
        float iw = s.widthTimes, fh = s.faceHeightTimes, bh = s.bodyHeightTimes;
        int32_t x1 = b[0], y1 = b[1], x2 = b[2], y2 = b[3];
        switch (s.cutMode) {
            case 1:
                x1 -= 5 * w / 6, x2 += 5 * w / 6, y1 -= h / 2, y2 += 5 * h / 2;
                break;
            case 2:
                x1 -= 9 * w / 10, x2 += 9 * w / 10, y1 -= h / 2, y2 += 13 * h / 2;
                break;
            case 3:
                x1 -= w / 2, x2 += w / 2, y1 -= h / 2, y2 += h / 2;
                break;
            case 4:
                x1 -= static_cast<int32_t>((iw - 1) * w / 2),
                    x2 += static_cast<int32_t>((iw - 1) * w / 2);
                y1 -= static_cast<int32_t>((fh - 1) * h), y2 += static_cast<int32_t>(bh * h);
                break;
            default:
                break;
        }
        if (w == 0 || h == 0)
            OD_LOG(OSA_LOG_WARN, "[%d] face size is zero\n", chnOf(c));
        else
            b[0] = cl1023(x1), b[1] = cl1023(y1), b[2] = cl1023(x2), b[3] = cl1023(y2);
    }
    widen64(b, W, H);
    std::memcpy(&rec->box, b, 8);
    // The partner's box the record carries is cut out the same way: a vehicle's plate, a plate's
    // car (which a paired vehicle then takes as its own), a non-motor vehicle's plate.
    BMDV2_RZT_BOX* partner = t == T_VEHICLE    ? &rec->vehicle.plateBox
                             : t == T_PLATE    ? &rec->plate.plate.carBox
                             : t == T_NONMOTOR ? &rec->nonMotor.plateBox
                                               : nullptr;
    if (partner != nullptr && !emptyBox(*partner)) widen64(partner, W, H);
}

void reportSnapEvent(Ctx* c, Pending** objs, uint32_t n);

// The face filter of the scene: faces less clear or turned further than it allows leave the list;
// false when none is left.
bool faceFilter(Ctx* c, const BMDV2_CFG_SCENE& scene, Pending** list, uint32_t* count) {
    uint32_t n = *count;
    for (uint32_t i = 0; i < n;) {
        const BMDV2_RZT_RECORD& r = list[i]->rec;
        bool drop = false;
        if (r.type == T_FACE) {
            float least = scene.minQuality, clarity = r.face.clarity;
            int8_t most = scene.maxYaw;
            int yaw = r.face.angles[1];
            if (least > 0 && clarity < least) {
                OD_LOG(OSA_LOG_INFO, "[%d] filter face clarityness(%f) < %f\n", chnOf(c),
                       static_cast<double>(clarity), static_cast<double>(least));
                drop = true;
            } else if (most > 0 && (yaw < 0 ? -yaw : yaw) > most) {
                OD_LOG(OSA_LOG_INFO, "[%d] filter face angle(%d) > %d\n", chnOf(c), yaw, most);
                drop = true;
            }
        }
        if (drop) {
            list[i] = list[n - 1];
            n--;
        } else {
            ++i;
        }
    }
    *count = n;
    if (n == 0) OD_LOG(OSA_LOG_INFO, "BMD[chn:%d] no obj need snap\n", chnOf(c));
    return n != 0;
}

// A vehicle takes its plate's record (the plate's box, time and frame, its car box as the
// vehicle's); false when the vehicle rule or its plate filters drop it.
bool composeVehicle(Ctx* c, Pending** list, uint32_t n) {
    BMDV2_RZT_RECORD& m = list[0]->rec;
    BMDV2_RZT_RECORD* pr = n == 2 ? &list[1]->rec : nullptr;
    if (pr != nullptr && !emptyBox(pr->plate.plate.carBox) && pr->plate.plate.text[0] != 0) {
        const BMDV2_RZT_PLATE_INFO plate = pr->plate.plate;
        m.vehicle.plateId = pr->id;
        m.vehicle.plateBox = pr->box;
        m.vehicle.plate = plate;
        m.box = plate.carBox;
        m.todSeconds = pr->todSeconds, m.todMicroseconds = pr->todMicroseconds;
        m.frmSeq = pr->frmSeq;
        std::swap(list[0]->blk, list[1]->blk);
    }
    const BMDV2_CFG_RULE vr = ruleAt(c, RULE_VEHICLE);
    if (vr.enable == 0) {
        OD_LOG(OSA_LOG_INFO, "[%d] filter vehicle rule is not enable\n", chnOf(c));
        return false;
    }
    bool plateBox = !emptyBox(m.vehicle.plateBox);
    if (vr.noPlate && !plateBox) {
        OD_LOG(OSA_LOG_INFO, "[%d] filter vehicle without plate\n", chnOf(c));
        return false;
    }
    if (vr.invalidPlate && plateBox && m.vehicle.plate.text[0] == 0) {
        OD_LOG(OSA_LOG_INFO, "[%d] filter vehicle invalid plate\n", chnOf(c));
        return false;
    }
    return true;
}

// A non-motor vehicle by its rule and orientation; one without a face reports its head and
// shoulders as the face when that is on (then true in *reported).
bool composeNonMotor(Ctx* c, Pending** list, uint32_t n, bool* reported) {
    const BMDV2_RZT_RECORD& m = list[0]->rec;
    if (!ruleOn(c, RULE_NONMOTOR)) {
        OD_LOG(OSA_LOG_INFO, "[%d] filter nonmotor rule is not enable\n", chnOf(c));
        return false;
    }
    if (c->nmbfilter && m.nonMotor.orientation == 3) {
        OD_LOG(OSA_LOG_INFO, "[%d] filter nonmotor orientation is back\n", chnOf(c));
        return false;
    }
    const bool hsOn = c->nmhsenable || (ruleAt(c, RULE_NONMOTOR).flags & 0x8) != 0;
    if (hsOn && n == 1 && m.nonMotor.orientation != 3 && !emptyBox(m.nonMotor.headBox)) {
        // A non-motor without a face gets its head and shoulders as the face.
        Pending face = *list[0];
        face.feature = nullptr;
        std::memset(face.rec.attr, 0, sizeof face.rec.attr);
        face.rec.id = m.id + 100000, face.rec.type = T_FACE;
        face.rec.box = m.nonMotor.headBox;
        OD_LOG(OSA_LOG_INFO, "[%d] snap non motor head shoulder faceId:%u\n", chnOf(c),
               face.rec.id);
        Pending* both[2] = {list[0], &face};
        reportSnapEvent(c, both, 2);
        *reported = true;
    }
    return true;
}

// Composes a pending object alone or with its related one (the main object first) and reports.
void compose(Ctx* c, Pending* a, Pending* b) {
    Pending* list[2] = {a, b};
    uint32_t n = b != nullptr ? 2 : 1;
    if (n == 2 && (a->rec.type == T_FACE || a->rec.type == T_PLATE)) list[0] = b, list[1] = a;
    const BMDV2_CFG_SCENE scene = sceneOf(c);
    if (scene.faceFilter != 0 && !faceFilter(c, scene, list, &n)) return;
    for (uint32_t i = 0; i < n; ++i) {
        BMDV2_RZT_RECORD& r = list[i]->rec;
        if (r.type == T_FACE) r.id += 100000;
        if (r.type == T_PLATE) r.id += 200000;
        cropBox(c, &r);
    }
    const uint32_t mt = list[0]->rec.type;
    if (mt == T_VEHICLE) {
        if (!composeVehicle(c, list, n)) return;
        n = 1;
    } else if (mt == T_NONMOTOR) {
        bool reported = false;
        if (!composeNonMotor(c, list, n, &reported) || reported) return;
    } else if (mt == T_HUMAN) {
        if (!ruleOn(c, RULE_HUMAN)) {
            OD_LOG(OSA_LOG_INFO, "[%d] filter human rule is not enable\n", chnOf(c));
            return;
        }
        if (c->hrffilter && n == 1) {
            OD_LOG(OSA_LOG_INFO, "[%d] filter human no rel face\n", chnOf(c));
            return;
        }
    }
    reportSnapEvent(c, list, n);
}

// The frames of the reported objects stay for the snapshot: the partner's (linked mode) or the
// core's non-real-time hook.
void holdFrames(Ctx* c, Pending** objs, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const Blk* b = objs[i]->blk;
        int st = 0;
        if (b->taskId == 2) {
            if (sceneParam(c) == kSceneLinked) {
                OSA_mutexLock(c->linkMutex);
                if (c->bound && c->partner.OpNonRtResultHook != nullptr)
                    st = c->partner.OpNonRtResultHook(c->partner.service, seqOf(b));
                OSA_mutexUnlock(c->linkMutex);
            }
        } else if (c->f.param.OpNonRtResultHook != nullptr) {
            st = c->f.param.OpNonRtResultHook(c->f.param.service, seqOf(b));
        }
        if (st != 0) OD_LOG(OSA_LOG_ERR, "[%d] OpNonRtResultHook fail, status:%d\n", chnOf(c), st);
        if (c->printSnap)
            OD_LOG(OSA_LOG_INFO, "[%d] %s objId:%u objType:%d seq:%u\n", chnOf(c), "SnapObj_doSnap",
                   objs[i]->rec.id, static_cast<int>(objs[i]->rec.type), seqOf(b));
    }
}

// The snapshot-event block of the objects in the slot's block: section 0 {header, records} and,
// with features, section 3 {count, features}. False when the frame memory refuses it (logged).
bool writeSnapBlock(Ctx* c, Pending** objs, uint32_t n, Slot* s) {
    IVF_FMM_HANDLE fmm = nullptr;
    const IVF_FMM_DESC d{s->block, WKFL_bmdVdsV2SharedResultSize()};
    if (IVF_fmmCreate(&d, &fmm) != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmCreate fail\n", chnOf(c));
        return false;
    }
    const IVF_FMM_AHDR_INFO area{BMDV2_AREA_TYPE, 0, 4};
    if (IVF_fmmAddAhdr(fmm, &area) != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmAddAhdr fail\n", chnOf(c));
        IVF_fmmDelete(fmm);
        return false;
    }
    bool ok = false;
    const uint32_t recs = n < c->attrNum ? n : c->attrNum;
    auto* s0 = static_cast<uint8_t*>(
        WKFL_comm_fmmGet(fmm, sizeof(BMDV2_RZT_HEADER) + sizeof(BMDV2_RZT_RECORD) * recs, 0));
    uint32_t feats = 0;
    for (uint32_t i = 0; i < recs; ++i) feats += objs[i]->feature != nullptr;
    auto* s3 =
        s0 != nullptr && feats > 0
            ? static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, 8 + sizeof(BMDV2_RZT_FEATURE) * feats, 3))
            : nullptr;
    if (s0 != nullptr && (feats == 0 || s3 != nullptr)) {
        BMDV2_RZT_HEADER h{};
        h.recordNum = static_cast<uint16_t>(recs);
        h.frmSeq = seqOf(objs[0]->blk), h.seconds = objs[0]->blk->sec;
        std::memcpy(s0, &h, sizeof h);
        uint32_t f = 0;
        for (uint32_t i = 0; i < recs; ++i) {
            const BMDV2_RZT_RECORD& r = objs[i]->rec;
            std::memcpy(s0 + sizeof h + sizeof r * i, &r, sizeof r);
            if (c->printResult)
                OD_LOG(OSA_LOG_INFO, "[%d] %s id:%u type:%d frmSeq:%u\n", chnOf(c),
                       "Bmd_reportSnapEvent", r.id, static_cast<int>(r.type), r.frmSeq);
            if (objs[i]->feature != nullptr) {
                // The feature goes out under the record's reported id.
                uint8_t* fr = s3 + 8 + sizeof(BMDV2_RZT_FEATURE) * f++;
                std::memcpy(fr, objs[i]->feature, sizeof(BMDV2_RZT_FEATURE));
                std::memcpy(fr + offsetof(BMDV2_RZT_FEATURE, id), &r.id, sizeof r.id);
            }
        }
        if (s3 != nullptr) std::memset(s3, 0, 8), s3[0] = static_cast<uint8_t>(feats);
        s->length =
            static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) - s->block) +
            IVF_fmmGetTailSize(fmm);
        ok = true;
    } else {
        OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmAddShdr fail\n", chnOf(c));
    }
    WKFL_comm_fmmUnBind(fmm);
    return ok;
}

void reportSnapEvent(Ctx* c, Pending** objs, uint32_t n) {
    if (n != 1 && n != 2) {
        OD_LOG(OSA_LOG_ERR, "[%d] snapNum is not 1 or 2\n", chnOf(c));
        return;
    }
    BMDV2_RZT_RECORD& a = objs[0]->rec;
    if (n == 1) {
        a.relatedId = 0, a.relationNum = 0;
    } else {
        BMDV2_RZT_RECORD& b = objs[1]->rec;
        a.relatedId = b.id, a.relationNum = 1;
        b.relatedId = a.id, b.relationNum = 1;
        b.ruleId = a.ruleId, b.ruleType = a.ruleType;
    }
    holdFrames(c, objs, n);
    bool ok = false;
    Slot* s = takeSlot(c);
    if (s != nullptr) {
        ok = writeSnapBlock(c, objs, n, s);
        if (ok)
            busySlot(c, s);
        else
            freeSlot(c, s);
    }
    if (!ok) OD_LOG(OSA_LOG_ERR, "[%d] report snap event fail\n", chnOf(c));
}

// Merges an RS record into its pending object and pairs it; runs under the snapshot-list mutex.
void mergeAndPair(Ctx* c, Pending* S, BMDV2_RZT_RECORD* R) {
    const uint32_t t = S->rec.type;
    R->id = S->rec.id;
    if (t == T_FACE) std::memcpy(R->face.angles, S->rec.face.angles, sizeof R->face.angles);
    if (t == T_VEHICLE) R->vehicle.direction = S->rec.vehicle.direction;
    if (t == T_PLATE) {
        // The RS saw the plate as a vehicle: its plate goes where a plate record keeps it.
        std::memcpy(R, &S->rec, offsetof(BMDV2_RZT_RECORD, todSeconds));
        const BMDV2_RZT_PLATE_INFO plate = R->vehicle.plate;
        R->plate.plate = plate;
        R->plate.plate.carBox = S->rec.plate.plate.carBox;
    }
    std::memcpy(S->rec.attr, R->attr, sizeof R->attr);
    S->ready = 1;
    if (S->rec.relationNum == 0) {
        compose(c, S, nullptr);
        removePending(c, S);
        return;
    }
    for (uint32_t i = 0; i < kSnapObjs; ++i) {
        Pending* o = &c->snaps[i];
        if (o == S || !o->inUse || !o->ready) continue;
        if (o->rec.id != S->rec.id || !relatedTypes(o->rec.type, t)) continue;
        compose(c, S, o);
        removePending(c, o);
        removePending(c, S);
        return;
    }
}

// The feature record of the first object with a feature (at most 8192 bytes); null when none.
BMDV2_RZT_FEATURE* featureOf(Ctx* c, const zvivs_vds_result_t* r) {
    const int32_t n = r->obj_ptr != nullptr ? r->obj_nr : 0;
    for (int32_t k = 0; k < n; ++k) {
        const zvivs_obj_attr_t* a = relation(r->obj_ptr[k], 44);
        const auto* f = reinterpret_cast<const zvivs_attr_feature_t*>(a);
        if (f == nullptr || f->feature == nullptr || f->length <= 0) continue;
        if (f->length > static_cast<int32_t>(BMDV2_FEATURE_MAX)) {
            OD_LOG(OSA_LOG_WARN, "feature len %d > %d\n", f->length, BMDV2_FEATURE_MAX);
            continue;
        }
        auto* feat = static_cast<BMDV2_RZT_FEATURE*>(IVF_memAlloc(sizeof(BMDV2_RZT_FEATURE)));
        if (feat == nullptr) {
            OD_LOG(OSA_LOG_ERR, "[%d] IVF_memAlloc pFeatureInfo fail\n", chnOf(c));
            return nullptr;
        }
        std::memset(feat, 0, sizeof *feat);
        feat->id = r->obj_ptr[k].id, feat->type = static_cast<uint16_t>(r->obj_ptr[k].type);
        feat->length = static_cast<uint16_t>(f->length);
        if (f->version != nullptr)
            std::memcpy(feat->version, f->version,
                        strnlen(reinterpret_cast<const char*>(f->version), 31));
        std::memcpy(feat->data, f->feature, static_cast<size_t>(f->length));
        if (c->printResult)
            OD_LOG(OSA_LOG_INFO, "[%d] objId:%u type:%u featureLen:%u version:%s\n", chnOf(c),
                   r->obj_ptr[k].id, static_cast<unsigned>(r->obj_ptr[k].type),
                   static_cast<unsigned>(f->length), feat->version);
        return feat;
    }
    return nullptr;
}

}  // namespace

void Bmd_rsResult(Ctx* c, Blk* b, const zvivs_vds_result_t* r, bool withFeature) {
    BMDV2_RZT_RECORD R;
    if (!Bmd_resolveAttrAlgResult(c, b, r, &R)) return;
    BMDV2_RZT_FEATURE* feat = withFeature ? featureOf(c, r) : nullptr;
    OSA_mutexLock(c->snapMutex);
    Pending* S = nullptr;
    for (uint32_t i = 0; i < kSnapObjs && S == nullptr; ++i)
        if (c->snaps[i].inUse && c->snaps[i].snapId == R.id) S = &c->snaps[i];
    if (S != nullptr) {
        if (feat != nullptr) S->feature = feat, feat = nullptr;
        mergeAndPair(c, S, &R);
    }
    OSA_mutexUnlock(c->snapMutex);
    if (feat != nullptr) IVF_memFree(feat);
}

void Bmd_resolveSelection(Ctx* c, Blk* b, const zvivs_vds_result_t* r) {
    BMDV2_RZT_RECORD rec;
    if (!Bmd_resolveAttrAlgResult(c, b, r, &rec)) return;
    const uint32_t t = rec.type;
    if (t == T_VEHICLE) {
        OSA_mutexLock(c->recMutex);
        Track* tr = trackOf(c, rec.id, T_VEHICLE);
        rec.vehicle.direction = tr != nullptr ? vehicleDirection(tr) : 0;
        OSA_mutexUnlock(c->recMutex);
    }
    bool pass = true;
    if (t == T_HUMAN) pass = ruleOn(c, RULE_HUMAN);
    if (t == T_VEHICLE) pass = ruleOn(c, RULE_VEHICLE);
    if (t == T_NONMOTOR) pass = ruleOn(c, RULE_NONMOTOR);
    if (t == T_PLATE)
        pass = rec.ruleType == 152 ? ruleOn(c, RULE_VEHICLE)
                                   : rec.ruleType == 153 && ruleOn(c, RULE_NONMOTOR);
    if (t == T_FACE)
        pass = rec.ruleType == 151 ? ruleOn(c, RULE_HUMAN)
                                   : rec.ruleType == 153 && ruleOn(c, RULE_NONMOTOR);
    if (pass) Bmd_extractObjAttr(c, b, &rec, c->rsMask);
}

// ---- life check --------------------------------------------------------------------------------
int Bmd_lifeCheckProcess(void* arg) {
    auto* c = static_cast<Ctx*>(arg);
    OD_LOG(OSA_LOG_INFO, "[%d] %s running...\n", chnOf(c), "Bmd_lifeCheckProcess");
    while (c->lifeRun) {
        OSA_msleep(50);
        const uint64_t now = WKFL_frameNowMs();
        OSA_mutexLock(c->snapMutex);
        for (uint32_t i = 0; i < kSnapObjs; ++i)
            if (c->snaps[i].inUse && now - c->snaps[i].insMs >= kSnapLifeMs)
                removePending(c, &c->snaps[i]);
        OSA_mutexUnlock(c->snapMutex);
        OSA_mutexLock(c->recMutex);
        for (uint32_t i = 0; i < kTracks; ++i) {
            Track& t = c->tracks[i];
            if (!t.inUse) continue;
            if (t.seen) {
                t.seen = 0, t.unseen = 0;
            } else if (t.unseen++ > 599) {
                t = Track{};
            }
        }
        OSA_mutexUnlock(c->recMutex);
    }
    OD_LOG(OSA_LOG_INFO, "[%d] %s exit...\n", chnOf(c), "Bmd_lifeCheckProcess");
    c->lifeExited = 1;
    return 0;
}

void dropPending(Ctx* c) {
    OSA_mutexLock(c->snapMutex);
    for (uint32_t i = 0; i < kSnapObjs; ++i)
        if (c->snaps[i].inUse) removePending(c, &c->snaps[i]);
    OSA_mutexUnlock(c->snapMutex);
}

}  // namespace wkfl_bmdv2
