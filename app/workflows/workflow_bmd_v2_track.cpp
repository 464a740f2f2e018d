// The object-detection workflow (Bmd_V2): the base entries of a DS result, their pairs, the
// track-information block and the platform push.

#include "app/dsp/ivf_fmm.h"
#include "app/dsp/wkfl_comm.h"
#include "app/workflows/workflow_bmd_v2_ctx.h"

namespace wkfl_bmdv2 {

// The base entries of a DS result: every box relation of every object.
uint32_t baseEntries(const zvivs_vds_result_t* r, Entry* out) {
    uint32_t n = 0;
    const int32_t objs = r->obj_ptr != nullptr ? r->obj_nr : 0;
    for (int32_t k = 0; k < objs && n < kEntries; ++k) {
        const zvivs_pub_obj_info_t& o = r->obj_ptr[k];
        if (o.type == T_HUMAN && o.sub_type != 5) continue;
        int na = WKFL_attrCount(&o);
        for (int i = 0; i < na && n < kEntries; ++i) {
            const zvivs_obj_attr_t* a = o.attr_data[i];
            if (a == nullptr) continue;
            Entry e{o.id, 0, {}, static_cast<uint8_t>(o.state), static_cast<uint8_t>(o.conf)};
            bool ok = false;
            switch (a->attrType) {
                case 49:
                    e.type = T_FACE;
                    ok = relWord(a, ZVBMD_FACEBOX_SKIP_A) != 1 &&
                         relWord(a, ZVBMD_FACEBOX_SKIP_B) != 1 &&
                         relBox(a, ZVBMD_FACEBOX_RECT, e.box);
                    break;
                case 59:
                    e.type = T_HUMAN;
                    ok = relWord(a, 28) != 1 && relWord(a, 36) != 1 &&
                         relBox(a, ZVBMD_TRACK_RECT, e.box);
                    break;
                case 58:
                case 61:
                    e.type = a->attrType == 58 ? T_VEHICLE : T_NONMOTOR;
                    ok = relWord(a, 28) != 1 && relWord(a, 40) != 1 &&
                         relBox(a, ZVBMD_TRACK_RECT, e.box);
                    break;
                case 68:
                    e.type = T_PLATE;
                    ok = relWord(a, 24) != 1 && relWord(a, 32) != 1 &&
                         relBox(a, ZVBMD_PTRACK_RECT, e.box);
                    break;
                default:
                    break;
            }
            if (ok) out[n++] = e;
        }
    }
    return n;
}

// ---- track information and the platform push
// -----------------------------------------------------

namespace {

BMDV2_OV_BOX overlayBox(const int16_t* b) {
    return {static_cast<uint16_t>(4 * (b[0] + b[2])), static_cast<uint16_t>(4 * (b[1] + b[3])),
            static_cast<uint16_t>(4 * (b[2] - b[0])), static_cast<uint16_t>(4 * (b[3] - b[1]))};
}

// The overlay record under construction: its head and the bytes after it.
struct Overlay {
    BMDV2_OV_HEAD head;
    uint8_t* bytes;  // kOverlayMax
};

// Appends one overlay element; false when the record is full.
bool overlayAdd(Overlay& ov, const Entry& e, uint32_t type, uint32_t id, bool vehicleForm) {
    const uint16_t len = ov.head.length;
    const uint32_t size = vehicleForm ? sizeof(BMDV2_OV_VEHICLE) : sizeof(BMDV2_OV_ELEM);
    if (len + size > kOverlayMax) return false;
    BMDV2_OV_ELEM_HEAD h{};
    h.one = 1, h.type = static_cast<uint8_t>(type);
    h.length = static_cast<uint16_t>(size - 8);
    h.id = id;
    if (vehicleForm) {
        BMDV2_OV_VEHICLE el{};
        el.h = h, el.box = overlayBox(e.box), el.one = 1, el.state = e.state;
        el.form = 0x01001084u, el.box2 = el.box;
        std::memcpy(ov.bytes + len, &el, sizeof el);
    } else {
        BMDV2_OV_ELEM el{};
        el.h = h, el.state = e.state, el.form = 0x01001084u, el.box = overlayBox(e.box);
        std::memcpy(ov.bytes + len, &el, sizeof el);
    }
    ov.head.length = static_cast<uint16_t>(len + size);
    ov.head.count++;
    return true;
}

// The output id of a pair member: faces and plates are set apart from the main objects.
uint32_t idOf(const Entry& e) {
    return e.id + (e.type == T_FACE ? 100000u : e.type == T_PLATE ? 200000u : 0u);
}

}  // namespace

int32_t clamp8191(int32_t v) {
    return v < 0 ? 0 : (v > 8191 ? 8191 : v);
}

void pushBoxes(Ctx* c, const Blk* b, const zvivs_vds_result_t* r, const Entry* es,
               const Pair* pairs, uint32_t np) {
    if (c->f.pushResult == nullptr) {
        OD_LOG(OSA_LOG_DBG, "[%d] ZVOP_INTER_AI_pushResult not found\n", chnOf(c));
        return;
    }
    uint8_t privacy;
    uint32_t privacyMask;
    {
        std::lock_guard<std::mutex> l(c->cfgLock);
        privacy = c->privacyEnable, privacyMask = c->privacyMask;
    }
    uint32_t n = 0;
    // objType: a privacy box of an object of that type, widened by a quarter on each side; 0: a
    // face box, doubled about its centre.
    auto add = [&](uint32_t id, uint16_t part, const int16_t* box, int objType) {
        if (n >= kEntries) return;
        ZVOP_INTER_AI_ENTRY& e = c->privacy[n++];
        std::memset(&e, 0, sizeof e);
        int w = box[2] - box[0], h = box[3] - box[1];
        int dx = objType != 0 ? w / 4 : w / 2, dy = objType != 0 ? h / 4 : h / 2;
        e.size = 88, e.objKind = part, e.objId = id;
        e.x1 = clamp8191((box[0] - dx) * 8), e.y1 = clamp8191((box[1] - dy) * 8);
        e.x2 = clamp8191((box[2] + dx) * 8), e.y2 = clamp8191((box[3] + dy) * 8);
        if (c->printResult && objType != 0)
            OD_LOG(OSA_LOG_INFO, "[%d] privacy objId:%u objType:%d part:%u rect:%d,%d,%d,%d\n",
                   chnOf(c), id, objType, part, e.x1, e.y1, e.x2, e.y2);
    };
    ZVOP_INTER_AI_BLOCK blk{};
    blk.kind = ZVOP_INTER_AI_KIND_BOXES;
    if (!privacy) {
        blk.flag = 0;
        for (uint32_t i = 0; i < np; ++i) {
            int s = pairs[i].second;
            if (s < 0 || es[s].type != T_FACE || (es[s].state != 1 && es[s].state != 2)) continue;
            add(idOf(es[s]), 1, es[s].box, 0);
        }
    } else {
        blk.flag = 1;
        const int32_t objs = r->obj_ptr != nullptr ? r->obj_nr : 0;
        for (int32_t k = 0; k < objs && n < kEntries; ++k) {
            const zvivs_pub_obj_info_t& o = r->obj_ptr[k];
            if ((o.type != T_HUMAN && o.type != T_NONMOTOR) || o.state == 3) continue;
            int16_t face[4], body[4], part[3][4];
            bool hasFace = relBox(relation(o, 49), ZVBMD_FACEBOX_RECT, face);
            const zvivs_obj_attr_t* bodyRel = relation(o, 59);
            if (bodyRel == nullptr) bodyRel = relation(o, 61);
            bool hasBody = relBox(bodyRel, ZVBMD_TRACK_RECT, body);
            bool hasPart[3] = {false, false, false};
            int na = WKFL_attrCount(&o);
            for (int i = 0; i < na; ++i) {
                const zvivs_obj_attr_t* a = o.attr_data[i];
                if (a == nullptr || a->attrType != 92) continue;
                uint32_t sub = relWord(a, ZVBMD_PART_KIND);
                if (sub >= 1 && sub <= 3 && !hasPart[sub - 1])
                    hasPart[sub - 1] = relBox(a, ZVBMD_PART_RECT, part[sub - 1]);
            }
            const int16_t* pick = nullptr;
            uint16_t as = 0;
            if (privacyMask & 0x2) {
                pick = hasBody      ? body
                       : hasPart[2] ? part[2]
                       : hasPart[1] ? part[1]
                       : hasPart[0] ? part[0]
                       : hasFace    ? face
                                    : nullptr;
                as = 2;
            } else if (privacyMask & 0x40) {
                pick = hasFace      ? face
                       : hasPart[0] ? part[0]
                       : hasPart[1] ? part[1]
                       : hasPart[2] ? part[2]
                       : hasBody    ? body
                                    : nullptr;
                as = 1;
            }
            if (pick != nullptr) add(o.id, as, pick, static_cast<int>(o.type));
        }
    }
    blk.entryNum = static_cast<uint16_t>(n);
    blk.entries = c->privacy;
    ZVOP_INTER_AI_RESULT res{};
    res.size = 64, res.chn = c->chn, res.frmSeq = seqOf(b), res.blocks = &blk, res.blockNum = 1;
    if (c->f.pushResult(&res) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] ZVOP_INTER_AI_pushResult failed\n", chnOf(c));
}

// The base entries of a DS result and their pairs (a main object with its face or plate); the
// pair count.
uint32_t pairUp(const zvivs_vds_result_t* r, Entry* es, Pair* pairs) {
    const uint32_t ne = baseEntries(r, es);
    uint32_t np = 0;
    auto isMain = [](uint32_t t) { return t == T_HUMAN || t == T_VEHICLE || t == T_NONMOTOR; };
    for (uint32_t i = 0; i < ne; ++i) {
        int found = -1;
        for (uint32_t p = 0; p < np && found < 0; ++p) {
            int other = isMain(es[i].type) ? pairs[p].second : pairs[p].main;
            int self = isMain(es[i].type) ? pairs[p].main : pairs[p].second;
            if (self < 0 && other >= 0 && es[other].id == es[i].id) found = static_cast<int>(p);
        }
        if (found < 0) {
            if (np >= kEntries) continue;
            pairs[np] = Pair{-1, -1};
            found = static_cast<int>(np++);
        }
        (isMain(es[i].type) ? pairs[found].main : pairs[found].second) = static_cast<int>(i);
    }
    // Kept: pairs with a main, and faces alone; a lone plate is dropped.
    uint32_t kept = 0;
    for (uint32_t p = 0; p < np; ++p) {
        bool keep =
            pairs[p].main >= 0 || (pairs[p].second >= 0 && es[pairs[p].second].type == T_FACE);
        if (keep) pairs[kept++] = pairs[p];
    }
    np = kept;
    return np;
}

namespace {

// The overlay record of the pairs in c->trackBuf: humans and their faces, vehicles and plates,
// non-motors and faces, each as its rule is enabled; a lone face with the human or non-motor
// rule. A full record stops the list. Its length with the head.
uint16_t writeOverlay(Ctx* c, const Entry* es, const Pair* pairs, uint32_t np) {
    Overlay ov{};
    ov.head.tag = 103;
    ov.head.length = sizeof ov.head;
    ov.bytes = c->trackBuf;
    bool full = false;
    for (uint32_t p = 0; p < np && !full; ++p) {
        int m = pairs[p].main, sec = pairs[p].second;
        if (m < 0) {
            if (sec >= 0 && (ruleOn(c, RULE_HUMAN) || ruleOn(c, RULE_NONMOTOR)))
                full = !overlayAdd(ov, es[sec], T_FACE, idOf(es[sec]), false);
            continue;
        }
        uint32_t t = es[m].type;
        uint32_t rule = t == T_HUMAN ? RULE_HUMAN : t == T_VEHICLE ? RULE_VEHICLE : RULE_NONMOTOR;
        if (!ruleOn(c, rule)) continue;
        full = !overlayAdd(ov, es[m], t, es[m].id, t == T_VEHICLE);
        if (!full && sec >= 0)
            full = !overlayAdd(ov, es[sec], es[sec].type, idOf(es[sec]), es[sec].type == T_PLATE);
    }
    std::memcpy(c->trackBuf, &ov.head, sizeof ov.head);
    return ov.head.length;
}

// Section 1: {frame sequence, count} and the humans of the kept pairs with the human rule.
void writeHumans(Ctx* c, const Blk* b, const Entry* es, const Pair* pairs, uint32_t np,
                 uint32_t humans, uint8_t* s1) {
    const uint32_t head[2] = {seqOf(b), humans};
    std::memcpy(s1, head, sizeof head);
    const BMDV2_CFG_RULE hr = ruleAt(c, RULE_HUMAN);
    uint32_t h = 0;
    for (uint32_t p = 0; p < np && h < humans; ++p) {
        int m = pairs[p].main;
        if (m < 0 || es[m].type != T_HUMAN) continue;
        BMDV2_RZT_HUMAN_ENTRY e{};
        e.id = es[m].id, e.type = T_HUMAN;
        std::memcpy(&e.box, es[m].box, sizeof e.box);
        e.ruleId = hr.id, e.ruleType = hr.type;
        e.state = es[m].state;
        std::memcpy(s1 + sizeof head + sizeof e * h++, &e, sizeof e);
    }
}

}  // namespace

// The track-information block of the pairs in `block` (cap bytes); 0 and its length, or -1.
int writeTrackBlock(Ctx* c, const Blk* b, const Entry* es, const Pair* pairs, uint32_t np,
                    uint8_t* block, uint32_t cap, uint32_t* length) {
    int rc = -1;
    IVF_FMM_HANDLE fmm = nullptr;
    const IVF_FMM_DESC d{block, cap};
    if (IVF_fmmCreate(&d, &fmm) != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmCreate fail\n", chnOf(c));
        return rc;
    }
    const IVF_FMM_AHDR_INFO area{BMDV2_AREA_TYPE, 0, 4};
    if (IVF_fmmAddAhdr(fmm, &area) != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmAddAhdr fail\n", chnOf(c));
        IVF_fmmDelete(fmm);
        return rc;
    }
    auto* s0 = static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, sizeof(BMDV2_RZT_HEADER), 0));
    uint32_t humans = 0;
    if (ruleOn(c, RULE_HUMAN))
        for (uint32_t p = 0; p < np; ++p)
            if (pairs[p].main >= 0 && es[pairs[p].main].type == T_HUMAN) humans++;
    auto* s1 = s0 != nullptr ? static_cast<uint8_t*>(WKFL_comm_fmmGet(
                                   fmm, 8 + sizeof(BMDV2_RZT_HUMAN_ENTRY) * humans, 1))
                             : nullptr;
    const uint16_t ovLen = writeOverlay(c, es, pairs, np);
    const bool elements = ovLen > sizeof(BMDV2_OV_HEAD);
    // An overlay record without elements makes no section: the frame memory registers no
    // empty area (asking for one only logs its refusal), so it is not asked for.
    auto* s2 = s1 != nullptr && elements ? static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, ovLen, 2))
                                         : nullptr;
    if (s0 == nullptr || s1 == nullptr || (elements && s2 == nullptr)) {
        OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmAddShdr fail\n", chnOf(c));
    } else {
        BMDV2_RZT_HEADER h{};
        h.frmSeq = seqOf(b), h.seconds = b->sec, h.microseconds = b->usec;
        std::memcpy(s0, &h, sizeof h);
        writeHumans(c, b, es, pairs, np, humans, s1);
        if (elements) std::memcpy(s2, c->trackBuf, ovLen);
        *length = static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) - block) +
                  IVF_fmmGetTailSize(fmm);
        rc = 0;
    }
    WKFL_comm_fmmUnBind(fmm);
    return rc;
}

int Bmd_reportTrackInfo(Ctx* c, Blk* b, const zvivs_vds_result_t* r) {
    Entry es[kEntries];
    Pair pairs[kEntries];
    const uint32_t np = pairUp(r, es, pairs);
    int rc = -1;
    Slot* s = takeSlot(c);
    if (s != nullptr) {
        rc = writeTrackBlock(c, b, es, pairs, np, s->block, WKFL_bmdVdsV2SharedResultSize(),
                             &s->length);
        if (rc == 0)
            busySlot(c, s);
        else
            freeSlot(c, s);
    }
    if (rc != 0) OD_LOG(OSA_LOG_ERR, "[%d] Bmd_reportTrackInfo fail\n", chnOf(c));
    pushBoxes(c, b, r, es, pairs, np);
    return rc;
}

}  // namespace wkfl_bmdv2

extern "C" {

void* WKFL_bmdV2TrackCtx(void) {
    auto* c = static_cast<wkfl_bmdv2::Ctx*>(OSA_memUCallocAlign(sizeof(wkfl_bmdv2::Ctx), 0));
    if (c == nullptr) return nullptr;
    c->f.magic = wkfl_bmdv2::kMagic;
    for (uint32_t i = 0; i < 3; ++i)
        c->rules[i].enable = 1, c->rules[i].id = static_cast<uint8_t>(i + 1);
    c->rules[wkfl_bmdv2::RULE_HUMAN].type = 151, c->rules[wkfl_bmdv2::RULE_VEHICLE].type = 152,
    c->rules[wkfl_bmdv2::RULE_NONMOTOR].type = 153;
    c->privacy = static_cast<ZVOP_INTER_AI_ENTRY*>(
        OSA_memUCallocAlign(sizeof(ZVOP_INTER_AI_ENTRY) * wkfl_bmdv2::kEntries, 0));
    if (c->privacy == nullptr) {
        OSA_memUFree(c);
        return nullptr;
    }
    return c;
}

void WKFL_bmdV2TrackFree(void* ctx) {
    auto* c = static_cast<wkfl_bmdv2::Ctx*>(ctx);
    if (!wkfl_bmdv2::valid(c)) return;
    OSA_memUFree(c->privacy);
    OSA_memUFree(ctx);
}

uint32_t WKFL_bmdV2TrackBlockOf(void* ctx, const void* result, uint32_t seq, uint8_t* out,
                                uint32_t cap) {
    auto* c = static_cast<wkfl_bmdv2::Ctx*>(ctx);
    if (!wkfl_bmdv2::valid(c) || result == nullptr || out == nullptr) return 0;
    wkfl_bmdv2::Blk b{};
    b.taskId = 1;
    std::memcpy(b.desc + offsetof(WKFL_FRAME_REC, frmSeq), &seq, sizeof seq);
    wkfl_bmdv2::Entry es[wkfl_bmdv2::kEntries];
    wkfl_bmdv2::Pair pairs[wkfl_bmdv2::kEntries];
    const uint32_t np =
        wkfl_bmdv2::pairUp(static_cast<const zvivs_vds_result_t*>(result), es, pairs);
    uint32_t len = 0;
    return wkfl_bmdv2::writeTrackBlock(c, &b, es, pairs, np, out, cap, &len) == 0 ? len : 0;
}

int WKFL_bmdV2TrackPush(void* ctx, const void* result, uint32_t seq, uint8_t privacyEnable,
                        uint32_t typeMask, ZVOP_INTER_AI_pushResultFn push) {
    auto* c = static_cast<wkfl_bmdv2::Ctx*>(ctx);
    if (!wkfl_bmdv2::valid(c) || result == nullptr) return -1;
    c->privacyEnable = privacyEnable, c->privacyMask = typeMask;
    c->f.pushResult = push;
    wkfl_bmdv2::Blk b{};
    b.taskId = 1;
    std::memcpy(b.desc + offsetof(WKFL_FRAME_REC, frmSeq), &seq, sizeof seq);
    const auto* r = static_cast<const zvivs_vds_result_t*>(result);
    wkfl_bmdv2::Entry es[wkfl_bmdv2::kEntries];
    wkfl_bmdv2::Pair pairs[wkfl_bmdv2::kEntries];
    const uint32_t np = wkfl_bmdv2::pairUp(r, es, pairs);
    wkfl_bmdv2::pushBoxes(c, &b, r, es, pairs, np);
    return 0;
}

}  // extern "C"
