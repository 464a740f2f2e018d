// The object-detection workflow (Bmd_V2): the tracking records of vehicles, the cross-line
// parameters and the select-picture decision of the DS.

#include "app/workflows/workflow_bmd_v2_ctx.h"

namespace wkfl_bmdv2 {

void crossLineParams(Ctx* c) {
    // The selection callback reads these under the records' mutex, on the DS's thread.
    const BMDV2_CFG_RULE v = ruleAt(c, RULE_VEHICLE);
    OSA_mutexLock(c->recMutex);
    c->moveThr = c->gh * 30 / 1024;
    if (v.enable == 0 || v.snapMode != 4) {
        OSA_mutexUnlock(c->recMutex);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        int32_t u = v.line[i];
        c->line[i] =
            static_cast<int16_t>(u * static_cast<int32_t>(i % 2 == 0 ? c->gw : c->gh) / 1024);
    }
    uint8_t dir = v.direction;
    int16_t x1 = c->line[0], y1 = c->line[1], x2 = c->line[2], y2 = c->line[3];
    if (dir == 0)
        c->dirV[0] = static_cast<int16_t>(y1 - y2), c->dirV[1] = static_cast<int16_t>(x2 - x1);
    else if (dir == 1)
        c->dirV[0] = static_cast<int16_t>(y2 - y1), c->dirV[1] = static_cast<int16_t>(x1 - x2);
    else
        c->dirV[0] = 0, c->dirV[1] = 0;
    const uint32_t moveThr = c->moveThr;
    const int16_t dx = c->dirV[0], dy = c->dirV[1];
    OSA_mutexUnlock(c->recMutex);
    OD_LOG(OSA_LOG_INFO,
           "[%d] CrossSnapLine moveThreshold:%u dir:(%d,%d) snapLine:(%d,%d)->(%d,%d)\n", chnOf(c),
           moveThr, dx, dy, x1, y1, x2, y2);
}

// ---- tracking records --------------------------------------------------------------------------
Track* trackOf(Ctx* c, uint32_t id, uint32_t type) {
    for (uint32_t i = 0; i < kTracks; ++i)
        if (c->tracks[i].inUse && c->tracks[i].id == id && c->tracks[i].type == type)
            return &c->tracks[i];
    return nullptr;
}
Track* trackNew(Ctx* c, uint32_t id, uint32_t type) {
    for (uint32_t i = 0; i < kTracks; ++i)
        if (!c->tracks[i].inUse) {
            c->tracks[i] = Track{};
            c->tracks[i].inUse = 1, c->tracks[i].id = id, c->tracks[i].type = type;
            if (c->printRecord) OD_LOG(OSA_LOG_INFO, "[%d] record objId:%u new\n", chnOf(c), id);
            return &c->tracks[i];
        }
    return nullptr;
}
// Record-deletion test after state 3.
void trackMaybeFree(Ctx* c, Track* t) {
    bool del = (t->selMask & 1) ? t->outputCnt > t->exportCnt : t->outputCnt >= t->exportCnt;
    if (!del) return;
    if (c->printRecord)
        OD_LOG(OSA_LOG_INFO,
               "[%d] record objId:%u del selectMask:%#x exportCnt:%d outputCnt:%d motion:%d\n",
               chnOf(c), t->id, t->selMask, t->exportCnt, t->outputCnt, t->motion);
    *t = Track{};
}
const int16_t* newestTrace(const Track* t) {
    if (t->len == 0) return nullptr;
    if (t->len == 1) return t->trace[0];
    return t->trace[t->idx ^ 1];
}
bool moved(const Ctx* c, const int16_t* box, const int16_t* tr) {
    auto far = [&](int a, int b) {
        return static_cast<uint32_t>(a > b ? a - b : b - a) >= c->moveThr;
    };
    return (far(box[0], tr[0]) || far(box[1], tr[1])) && (far(box[2], tr[2]) || far(box[3], tr[3]));
}
bool segCross(int ax, int ay, int bx, int by, int cx, int cy, int dx, int dy) {
    auto cross = [](long ox, long oy, long px, long py, long qx, long qy) {
        return (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
    };
    long d1 = cross(cx, cy, dx, dy, ax, ay), d2 = cross(cx, cy, dx, dy, bx, by);
    long d3 = cross(ax, ay, bx, by, cx, cy), d4 = cross(ax, ay, bx, by, dx, dy);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto on = [](long ox, long oy, long px, long py, long qx, long qy) {
        return qx >= (ox < px ? ox : px) && qx <= (ox > px ? ox : px) &&
               qy >= (oy < py ? oy : py) && qy <= (oy > py ? oy : py);
    };
    return (d1 == 0 && on(cx, cy, dx, dy, ax, ay)) || (d2 == 0 && on(cx, cy, dx, dy, bx, by)) ||
           (d3 == 0 && on(ax, ay, bx, by, cx, cy)) || (d4 == 0 && on(ax, ay, bx, by, dx, dy));
}
bool boxTouchesLine(const Ctx* c, const int16_t* b) {
    const int l = b[0], t = b[1], r = b[2], d = b[3];
    const int16_t* L = c->line;
    return segCross(l, t, l, d, L[0], L[1], L[2], L[3]) ||
           segCross(l, d, r, d, L[0], L[1], L[2], L[3]) ||
           segCross(r, t, r, d, L[0], L[1], L[2], L[3]) ||
           segCross(l, t, r, t, L[0], L[1], L[2], L[3]);
}
uint8_t vehicleDirection(const Track* t) {
    if (t->len < 2) return 0;
    const int16_t* n = t->trace[t->idx ^ 1];
    const int16_t* o = t->trace[t->idx];
    int dy = (n[1] + n[3]) - (o[1] + o[3]), dx = (n[0] + n[2]) - (o[0] + o[2]);
    if ((dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx)) return dx < 0 ? 3 : 4;
    return dy < 0 ? 1 : 2;
}

// ---- the select-picture decision ----------------------------------------------------------------
namespace {

uint32_t kindBit(uint32_t type) {
    switch (type) {
        case T_FACE:
            return 1;
        case T_PLATE:
            return 2;
        case T_HUMAN:
        case T_NONMOTOR:
            return 4;
        case T_VEHICLE:
            return 8;
        default:
            return 0;
    }
}

// Every thousand calls the selection nodes idle for more than three sweeps go.
void sweepNodes(Ctx* c) {
    OSA_mutexLock(c->spMutex);
    ++c->spCalls;  // every call counts, also while no node is in use
    if (c->spUsed > 0 && c->spCalls > 1000) {
        for (uint32_t i = 0; i < kSpNodes; ++i) {
            SpNode& n = c->sp[i];
            if (!n.inUse || ++n.idle <= 3) continue;
            OD_LOG(OSA_LOG_DBG, "BMD[chn:%d]delete sp node, id %d, yuvChnId %d, objSpNum %d\n",
                   chnOf(c), static_cast<int>(n.objId), chnOf(c), static_cast<int>(c->spUsed));
            n = SpNode{};
            c->spUsed--;
        }
        c->spCalls = 0;
    }
    OSA_mutexUnlock(c->spMutex);
}

// A vehicle under the vehicle rule: nothing for an incomplete one when the rule filters those; on
// the cross line, a snapshot (12) once its box touches the line, moved since its newest trace and
// went the rule's way.
uint64_t crossLineMask(const Ctx* c, const BMDV2_CFG_RULE& v, const Track* t,
                       const zvivs_select_pic_info_t* info, uint64_t mask) {
    if (v.integrity != 0 && info->incomplete != 0) return 0;
    if (v.snapMode != 4) return mask;
    const uint32_t state = info->state;
    const int16_t* tr = t != nullptr ? newestTrace(t) : nullptr;
    if (t == nullptr || (state != 1 && state != 2) || t->exportCnt != 0 || tr == nullptr ||
        !boxTouchesLine(c, info->rect) || !moved(c, info->rect, tr))
        return 0;
    if (v.direction == 2) return 12;
    int bx = (info->rect[0] + info->rect[2]) / 2, by = (info->rect[1] + info->rect[3]) / 2;
    int tx = (tr[0] + tr[2]) / 2, ty = (tr[1] + tr[3]) / 2;
    return (bx - tx) * c->dirV[0] + (by - ty) * c->dirV[1] > 0 ? 12 : 0;
}

// A vehicle's track: its newest two distinct positions, its state and the selections it had.
void trackVehicle(Ctx* c, Track* t, const zvivs_select_pic_info_t* info, uint64_t mask) {
    const uint32_t state = info->state;
    t->state = static_cast<uint8_t>(state), t->seen = 1;
    if (state == 1 || state == 2) {
        if (t->len == 0) {
            std::memcpy(t->trace[0], info->rect, 8);
            t->len = 1, t->idx = 1;
        } else if (moved(c, info->rect, newestTrace(t))) {
            t->motion = 1;
            if (t->len == 1) {
                std::memcpy(t->trace[1], info->rect, 8);
                t->len = 2, t->idx = 0;
            } else {
                std::memcpy(t->trace[t->idx], info->rect, 8);
                t->idx ^= 1;
            }
            if (c->printRecord)
                OD_LOG(OSA_LOG_INFO, "[%d] record objId:%u add trace:%d,%d,%d,%d len:%d\n",
                       chnOf(c), info->obj_id, info->rect[0], info->rect[1], info->rect[2],
                       info->rect[3], t->len);
        }
    }
    if ((mask & 1) && info->best == 1 && (state == 1 || state == 2)) t->selMask |= 1;
    if ((mask & 4) && (state == 1 || state == 2 || (t->selMask & 1))) {
        t->selMask &= static_cast<uint8_t>(~1u);
        t->exportCnt++;
    }
    t->selMask |= static_cast<uint8_t>(mask & 8);
    if (t->selMask & 8) t->selMask &= static_cast<uint8_t>(~1u);
    if (state == 3) trackMaybeFree(c, t);
}

// The plug-in's mask after the tracking records: vehicles by the cross line and their tracks,
// faces by quality and the scene's yaw limit.
uint64_t trackedMask(Ctx* c, const zvivs_select_pic_info_t* info, uint64_t mask) {
    const uint32_t id = info->obj_id, type = info->type;
    const BMDV2_CFG_RULE vr = ruleAt(c, RULE_VEHICLE);
    const BMDV2_CFG_SCENE scene = sceneOf(c);
    const uint16_t threshold = faceThreshold(c);
    OSA_mutexLock(c->recMutex);
    Track* t = trackOf(c, id, type);
    if (type == T_VEHICLE && vr.enable != 0) mask = crossLineMask(c, vr, t, info, mask);
    if (type == T_VEHICLE) {
        if (t == nullptr) t = trackNew(c, id, type);
        if (t != nullptr) trackVehicle(c, t, info, mask);
    }
    if (type == T_FACE) {
        const int8_t most = scene.maxYaw;
        if (info->quality_summary < static_cast<float>(threshold))
            mask = 0;
        else if (scene.faceFilter != 0 && most > 0 &&
                 (info->yaw < 0 ? -info->yaw : info->yaw) > most)
            mask = 0;
    }
    OSA_mutexUnlock(c->recMutex);
    return mask;
}

// The rule that selects an object of `type` with relation `rel`; -1 for none.
int selectionRule(uint32_t type, uint32_t rel) {
    int rule = -1;
    if ((type == T_HUMAN || type == T_FACE) && rel <= 1) rule = RULE_HUMAN;
    if ((type == T_VEHICLE || type == T_PLATE) && rel <= 1) rule = RULE_VEHICLE;
    if (type == T_NONMOTOR || (type == T_FACE && rel == 2) || (type == T_PLATE && rel == 3))
        rule = RULE_NONMOTOR;
    return rule;
}

// The selection node of an object, made when it has none; null when every node is taken
// (logged). Under the selection mutex.
SpNode* spNodeOf(Ctx* c, uint32_t id) {
    SpNode* n = nullptr;
    for (uint32_t i = 0; i < kSpNodes && n == nullptr; ++i)
        if (c->sp[i].inUse && c->sp[i].objId == id) n = &c->sp[i];
    if (n != nullptr) return n;
    for (uint32_t i = 0; i < kSpNodes && n == nullptr; ++i)
        if (!c->sp[i].inUse) n = &c->sp[i];
    if (n == nullptr) {
        OD_LOG(OSA_LOG_ERR, "BMD[chn:%d]pSnapInfo has no idle buffer!\n", chnOf(c));
        OD_LOG(OSA_LOG_ERR, "BMD[chn:%d]bmdVds_objSpGetInfoBuf fail, status: %d!\n", chnOf(c), -1);
        return nullptr;
    }
    *n = SpNode{};
    n->inUse = 1, n->objId = id;
    c->spUsed++;
    if (c->printRecord)
        OD_LOG(OSA_LOG_INFO, "BMD[chn:%d]add sp node, id %d(cur:%d), objSpNum %d\n", chnOf(c),
               static_cast<int>(id), static_cast<int>(id), static_cast<int>(c->spUsed));
    return n;
}

// The node's entry of the object's kind, made when it has none; null when the node is full
// (logged).
SpBase* spBaseOf(Ctx* c, SpNode* n, const zvivs_select_pic_info_t* info, uint32_t k,
                 bool plateMode) {
    const uint32_t type = info->type;
    SpBase* e = nullptr;
    for (uint32_t i = 0; i < n->spBaseInfoNum; ++i)
        if (n->base[i].kind == k) e = &n->base[i];
    if (e != nullptr) {
        if (e->type != type) {
            OD_LOG(OSA_LOG_INFO, "BMD[chn:%d]obj_type change oldtype %d, nowtype %d\n", chnOf(c),
                   static_cast<int>(e->type), static_cast<int>(type));
            e->type = type;
        }
        if (info->is_updated == 1) {
            e->isUpdated = 1;
            n->spObjMask |= k;
            if (plateMode) n->spExportMask = 0;
        }
        return e;
    }
    if (n->spBaseInfoNum >= 5) {
        OD_LOG(OSA_LOG_ERR, "spBaseInfo num is too larger than memSpace.\n");
        return nullptr;
    }
    e = &n->base[n->spBaseInfoNum++];
    *e = SpBase{k, type, info->is_updated, 0, 0};
    if (plateMode) n->spExportMask = 0;
    if (info->is_updated == 1) n->spObjMask |= k;
    return e;
}

// The optimal-time selection of an object under its rule (its optimal time in seconds):
// every optimal x fps updated frames, the object goes out, with its related objects once
// they were all seen. The plug-in's mask; under the selection mutex.
uint64_t optimalMask(Ctx* c, zvivs_select_pic_info_t* info, uint64_t mask, int rule,
                     uint32_t optimal) {
    const uint32_t id = info->obj_id, type = info->type, state = info->state;
    const uint32_t rel = info->obj_relate;
    SpNode* n = spNodeOf(c, id);
    if (n == nullptr) return mask;
    n->idle = 0;
    const uint32_t k = kindBit(type);
    const bool modesOn = notAu(c) && sceneParam(c) != kSceneLinked;
    const bool vehMode = k == 8 && modesOn, plateMode = k == 2 && modesOn;
    if (n->spExportMask & k) {
        // Already exported: stop selecting it, but a vehicle still waiting for its plate goes on.
        if (!(state != 3 && n->vehPending && vehMode)) mask = 8;
        if (c->printRecord)
            OD_LOG(OSA_LOG_INFO,
                   "BMD[chn:%d]delete obj_id %d, obj_type %d, camera_id %d, pProcessMsk 0x%x, "
                   "spObjMask 0x%x, spExportMask %d\n",
                   chnOf(c), static_cast<int>(id), static_cast<int>(type),
                   static_cast<int>(info->camera_id), static_cast<unsigned>(mask), n->spObjMask,
                   static_cast<int>(n->spExportMask));
        return mask;
    }
    if (state == 3 && n->vehPending && vehMode && (n->spObjMask & 2)) return mask | 12;
    SpBase* e = spBaseOf(c, n, info, k, plateMode);
    if (e == nullptr) return mask;
    if (e->isUpdated == 1) {
        e->spCount++;
        if (e->first == 0) e->first = WKFL_frameNowMs();
    }
    if (!(n->relateType != 0 && rel == 0)) n->relateType = rel;
    const uint32_t fps = c->f.svcCfg.viGrpCfg.fixedFps;
    const uint32_t H = (k == 8 && vehMode && rel == 0) ? fps * 300 : optimal * fps;
    if (c->printRecord)
        OD_LOG(OSA_LOG_INFO,
               "BMD[chn:%d] Optimal info\n  Alg: frame_id %d, obj_id %d, obj_type %d, obj_relate "
               "%d, camera_id %d, "
               "is_updated %d, count %d, quality_summary %d\n  Sys: spCount %d, isUpdated %d, "
               "spObjMask 0x%x, "
               "spExportMask 0x%x, spBaseInfoNum %d, relateType %d, ruleIndex %d, optimalTime %d, "
               "fixedFps %d, "
               "threshold %d\n",
               chnOf(c), static_cast<int>(info->frame_id), static_cast<int>(id),
               static_cast<int>(type), static_cast<int>(rel), static_cast<int>(info->camera_id),
               static_cast<int>(info->is_updated), static_cast<int>(info->count),
               static_cast<int>(info->quality_summary), static_cast<int>(e->spCount),
               static_cast<int>(e->isUpdated), n->spObjMask, n->spExportMask,
               static_cast<int>(n->spBaseInfoNum), static_cast<int>(n->relateType), rule,
               static_cast<int>(optimal), static_cast<int>(fps), static_cast<int>(H));
    if (H == 0 || e->spCount == 0 || e->spCount % H != 0) return mask;
    const uint32_t seen = n->spObjMask, exp = n->spExportMask;
    auto seenNot = [&](uint32_t bit) { return (seen & bit) && !(exp & bit); };
    bool wait = (type == T_HUMAN && seenNot(1)) || (type == T_VEHICLE && seenNot(2)) ||
                (type == T_NONMOTOR && ((rel == 2 && seenNot(1)) || (rel == 3 && seenNot(2)) ||
                                        (rel == 4 && (seen & 1) && !(exp & 2))));
    if (wait) {
        if (c->printRecord)
            OD_LOG(OSA_LOG_INFO, "BMD[chn:%d]jump result ObjType %d\n", chnOf(c),
                   static_cast<int>(type));
        return mask;
    }
    bool related = (type == T_PLATE && rel == 1 && seenNot(8)) ||
                   (type == T_PLATE && rel == 3 && seenNot(4)) || (type == T_FACE && seenNot(4));
    if (related) {
        info->out_all_relate_obj = 1;
        n->spExportMask = n->spObjMask;
    } else {
        info->out_all_relate_obj = 0;
        n->spExportMask |= k;
    }
    OD_LOG(OSA_LOG_DBG, "BMD[chn:%d]id=%d in sp flow, relate=%d, relateType=%d\n", chnOf(c),
           static_cast<int>(id), static_cast<int>(rel), static_cast<int>(n->relateType));
    if (c->printRecord) {
        static const char* const kNames[] = {"HUMAN", "VEHICLE", "PLATE", "FACE", "NONMOTOR"};
        const int at = type == T_HUMAN      ? 0
                       : type == T_VEHICLE  ? 1
                       : type == T_PLATE    ? 2
                       : type == T_FACE     ? 3
                       : type == T_NONMOTOR ? 4
                                            : -1;
        OD_LOG(OSA_LOG_INFO, "BMD[chn:%d]id=%d in sp flow, cost=%d\n", chnOf(c),
               static_cast<int>(id), static_cast<int>(WKFL_frameNowMs() - e->first));
        if (at >= 0) OD_LOG(OSA_LOG_INFO, "BMD[chn:%d]%s\n", chnOf(c), kNames[at]);
    }
    mask |= 4;
    if (rel != 0 || !vehMode) {
        mask |= 12;
        if (plateMode) n->vehPending = 0;
    } else {
        n->vehPending = 1;
    }
    if (c->printRecord)
        OD_LOG(OSA_LOG_INFO,
               "BMD[chn:%d]obj_id:%d, objtype:%d, camera_id:%d, export pProcessMsk 0x%x, "
               "out_all_relate_obj %d\n",
               chnOf(c), static_cast<int>(id), static_cast<int>(type),
               static_cast<int>(info->camera_id), static_cast<unsigned>(mask),
               info->out_all_relate_obj);
    return mask;
}

}  // namespace

int Bmd_selectPicture(void* user, void* rec, void*, int* flag) {
    auto* c = static_cast<Ctx*>(user);
    auto* info = static_cast<zvivs_select_pic_info_t*>(rec);
    if (c == nullptr || info == nullptr || flag == nullptr) {
        OD_LOG(OSA_LOG_ERR, "Invalid args, pUsrObj:%p cur:%p process:%p\n", user, rec,
               static_cast<void*>(flag));
        return -1;
    }
    // The service hands the plug-in's 64-bit mask through as an int pointer.
    uint64_t mask = 0;
    std::memcpy(&mask, flag, 4);
    sweepNodes(c);
    mask = trackedMask(c, info, mask);
    const int rule = mask != 0 ? selectionRule(info->type, info->obj_relate) : -1;
    if (rule >= 0) {
        const BMDV2_CFG_RULE rr = ruleAt(c, static_cast<uint32_t>(rule));
        if (rr.optimalTime != 0 && rr.snapMode == 1) {
            OSA_mutexLock(c->spMutex);
            mask = optimalMask(c, info, mask, rule, rr.optimalTime);
            OSA_mutexUnlock(c->spMutex);
        }
    }
    const auto w = static_cast<uint32_t>(mask);
    std::memcpy(flag, &w, 4);
    return 0;
}

}  // namespace wkfl_bmdv2
