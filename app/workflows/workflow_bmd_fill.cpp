// The body and vehicle detection workflow's result block of a frame: track elements, features
// and face de-duplication, the records and the pairing of related objects, linked events and the
// platform's face boxes.
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/workflow_bmd_ctx.h"

namespace wkfl_bmd {

// Computes an address without a bounds check, so callers compare f.rec with N before they write.
BMD_RZT_RECORD* recAt(Fill& f, uint32_t k) {
    return reinterpret_cast<BMD_RZT_RECORD*>(f.sec + BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * k);
}
// Features start at a fixed offset that does not depend on N, unlike the track area in front of
// them.
BMD_RZT_FEATURE* featAt(Fill& f, uint32_t j) {
    return reinterpret_cast<BMD_RZT_FEATURE*>(f.sec + BMD_RZT_FEATURE_OFFSET +
                                              BMD_RZT_FEATURE_SIZE * j);
}
uint8_t* trackArea(Fill& f) {
    return f.sec + BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * f.b->N;
}
// The track area fills the gap between the N records and the fixed feature offset. The subtraction
// is unsigned, so the header and N records must end at or before that offset.
uint32_t trackRoom(Fill& f) {
    return BMD_RZT_FEATURE_OFFSET - (BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * f.b->N);
}

// Finds the first attribute of a kind. The size is written on a match alone, so on a null return
// it still holds what the caller had in it. A negative attr_num counts as zero.
const uint8_t* attrOf(const zvivs_pub_obj_info_t* o, uint32_t kind, uint32_t* size) {
    for (uint32_t i = 0;
         i < static_cast<uint32_t>(o->attr_num > 0 ? o->attr_num : 0) && i < ZVIVS_OBJ_ATTR_MAX;
         ++i) {
        const zvivs_obj_attr_t* a = o->attr_data[i];
        if (a != nullptr && a->attrType == kind) {
            *size = a->byte_size;
            return reinterpret_cast<const uint8_t*>(a);
        }
    }
    return nullptr;
}

// Multiplies by 8 within 16 bits: 100 becomes 800, and -1 becomes 8191 after the mask, 65528 after
// the shift and -8 as int16_t, so small negative values keep their sign.
int16_t to8192(int v) {
    return static_cast<int16_t>((v & 0x1FFF) << 3);
}
// Turns left, top, right, bottom into centre and half size, then scales. {100, 200, 300, 400} has
// its centre at (200, 300) and half size (100, 100), which gives {1600, 2400, 800, 800}.
void toTrack(const int16_t r[4], int16_t out[4]) {
    out[0] = to8192((r[0] + r[2]) >> 1), out[1] = to8192((r[1] + r[3]) >> 1);
    out[2] = to8192((r[2] - r[0]) >> 1), out[3] = to8192((r[3] - r[1]) >> 1);
}

// One object's track elements for the attribute that started the track step.
void saveTrack(Fill& f, const zvivs_pub_obj_info_t* o, uint32_t kind, const uint8_t* a,
               uint32_t asz) {
    Bmd* b = f.b;
    int16_t rect[4];
    uint32_t skipA, skipB, descType, id;
    bool longDesc;
    switch (kind) {
        case ZVIVS_OBJ_ATTR_FACE_BOX:
            if (!b->faceTrack) return;
            for (int k = 0; k < 4; ++k) rect[k] = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT + 2 * k);
            skipA = zvbmd_u32(a, asz, ZVBMD_FACEBOX_SKIP_A),
            skipB = zvbmd_u32(a, asz, ZVBMD_FACEBOX_SKIP_B);
            // The same offset that outputId adds to a face record, so a face has one id in the
            // track area and in the records.
            descType = 6, id = o->id + BMD_RZT_ID_OFFSET, longDesc = false;
            break;
        case ZVIVS_OBJ_ATTR_VEHICLE_TRACK:
            for (int k = 0; k < 4; ++k) rect[k] = zvbmd_i16(a, asz, ZVBMD_TRACK_RECT + 2 * k);
            skipA = zvbmd_u32(a, asz, ZVBMD_TRACK_SKIP_A),
            skipB = zvbmd_u32(a, asz, ZVBMD_TRACK_SKIP_B);
            descType = 2, id = o->id + BMD_RZT_ID_OFFSET, longDesc = true;
            break;
        case ZVIVS_OBJ_ATTR_HUMAN_TRACK:
        case ZVIVS_OBJ_ATTR_NONMOTOR_TRACK:
            for (int k = 0; k < 4; ++k) rect[k] = zvbmd_i16(a, asz, ZVBMD_TRACK_RECT + 2 * k);
            skipA = zvbmd_u32(a, asz, ZVBMD_TRACK_SKIP_A);
            skipB = zvbmd_u32(
                a, asz,
                kind == ZVIVS_OBJ_ATTR_HUMAN_TRACK ? ZVBMD_TRACK59_SKIP_B : ZVBMD_TRACK_SKIP_B);
            descType = kind == ZVIVS_OBJ_ATTR_HUMAN_TRACK ? 1 : 17, id = o->id, longDesc = false;
            break;
        case ZVIVS_OBJ_ATTR_PLATE_TRACK:
            if (b->plateTrack != 1) return;
            for (int k = 0; k < 4; ++k) rect[k] = zvbmd_i16(a, asz, ZVBMD_PTRACK_RECT + 2 * k);
            skipA = zvbmd_u32(a, asz, ZVBMD_PTRACK_SKIP_A),
            skipB = zvbmd_u32(a, asz, ZVBMD_PTRACK_SKIP_B);
            descType = 5, id = o->id, longDesc = true;
            break;
        default:
            BMD_LOG(OSA_LOG_ERR, "unknow obj type!\n");
            return;
    }
    if (skipA == 1 || skipB == 1) return;  // a skipped element leaves no object header behind
    // The full size is worked out before anything is written, so an object is stored whole or not
    // at all. The first object also pays for the area header.
    uint32_t need = BMD_RZT_TRACK_OBJ_HEADER +
                    (longDesc ? BMD_RZT_TRACK_LONG_DESC : BMD_RZT_TRACK_DESC) + BMD_RZT_TRACK_POS;
    if (f.trackLen == 0) need += BMD_RZT_TRACK_HEADER;
    // The object count is a single byte, so a 256th object would wrap it to 0.
    if (f.trackLen + need > trackRoom(f) || f.trackObjs == 255) {
        BMD_LOG(OSA_LOG_ERR, "save track error!\n");
        return;
    }
    uint8_t* area = trackArea(f);
    BMD_RZT_TRACK_AREA_HEAD head{};
    // The first object reserves the header by starting the cursor behind it; later objects read
    // the header back. It goes through a local copy and memcpy, so the area needs no particular
    // alignment.
    if (f.trackLen == 0) {
        head.tag = BMD_RZT_TRACK_TAG;
        f.trackLen = sizeof head;
    } else {
        std::memcpy(&head, area, sizeof head);
    }
    uint8_t* p = area + f.trackLen;
    BMD_RZT_TRACK_OBJECT obj{};
    obj.one = 1;
    std::memcpy(p, &obj, sizeof obj);
    p += sizeof obj;
    int16_t pos[4];
    toTrack(rect, pos);
    if (longDesc) {
        BMD_RZT_TRACK_BOXED d{};
        d.type = static_cast<uint8_t>(descType), d.length = 36, d.id = id;
        std::memcpy(d.pos, pos, sizeof pos);
        d.one = 1, d.state = static_cast<uint8_t>(o->state);
        std::memcpy(p, &d, sizeof d);
        p += sizeof d;
    } else {
        BMD_RZT_TRACK_BRIEF d{};
        d.type = static_cast<uint8_t>(descType), d.length = 28, d.id = id;
        d.state = static_cast<uint8_t>(o->state);
        std::memcpy(p, &d, sizeof d);
        p += sizeof d;
    }
    BMD_RZT_TRACK_POSITION at{};
    at.kind = 0x84, at.size = sizeof at, at.one = 1;
    std::memcpy(at.pos, pos, sizeof pos);
    std::memcpy(p, &at, sizeof at);
    // The cursor moves by the named sizes while p moved by sizeof. The two must agree, or the next
    // object would overlap this one or leave a gap.
    f.trackLen += BMD_RZT_TRACK_OBJ_HEADER +
                  (longDesc ? BMD_RZT_TRACK_LONG_DESC : BMD_RZT_TRACK_DESC) + BMD_RZT_TRACK_POS;
    f.trackObjs++;
    // The header is rewritten after each object, so length and count match the stored objects
    // whenever the frame ends.
    head.length = static_cast<uint16_t>(f.trackLen), head.count = f.trackObjs;
    std::memcpy(area, &head, sizeof head);
}

void addFaceBox(Fill& f, const zvivs_pub_obj_info_t* o, const uint8_t* a, uint32_t asz) {
    if (o->state == 3 || o->state == 4) {
        BMD_LOG(OSA_LOG_DBG, "do not save obj baseinfo when delete or lost!\n");
        return;
    }
    int l = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT), t = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT + 2);
    int r = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT + 4),
        bt = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT + 6);
    // Each side grows by a quarter of the box: left 100 and right 300 give qw 50, so 50 to 350,
    // scaled to 400 to 2800. A right edge of 1050 would scale to 8400 and is held at 8192.
    int qw = (r - l) / 4, qh = (bt - t) / 4;
    auto lim = [](int v) { return v < 0 ? 0 : (v > 8192 ? 8192 : v); };
    uint32_t k = f.faces;
    // When the buffer is full the last entry is overwritten and the count stays at 64, so no write
    // goes past the array.
    if (k >= kFaceBoxes) {
        BMD_LOG(OSA_LOG_ERR, "detect rslt of face is too larger than memSpace.\n");
        k = kFaceBoxes - 1;
    } else {
        f.faces++;
    }
    ZVOP_INTER_AI_ENTRY& e = f.b->faceBoxes[k];
    std::memset(&e, 0, sizeof e);
    e.size = sizeof e;
    e.objKind = 1;
    e.objId = o->id;
    e.x1 = lim((l - qw) * 8), e.y1 = lim((t - qh) * 8), e.x2 = lim((r + qw) * 8),
    e.y2 = lim((bt + qh) * 8);
}

// The face de-duplication ring: true when the feature is close to one of the last faces.
bool faceDuplicate(Bmd* b, uint32_t id, const uint8_t* data, uint32_t len) {
    auto match = reinterpret_cast<ZVIVS_CBIR_FeatMatchFn>(b->f.ops.CBIR_FeatMatch);
    // Without a matcher or feature data the face counts as new and is not stored in the ring, so
    // it is not suppressed.
    if (match == nullptr || data == nullptr || len == 0) return false;
    // The lock covers both the search and the insertion, so the ring cannot change between the
    // comparison and the write that depends on it.
    OSA_mutexLock(b->ftLock);
    int best = -1;
    uint32_t bestId = 0;
    for (uint32_t i = 0; i < b->ringNum; ++i) {
        zvivs_feat_match_t x{}, y{};
        x.size = y.size = sizeof x;
        x.data = data, x.length = len;
        y.data = b->ring[i].data, y.length = b->ring[i].len;
        int score = match(&x, &y, nullptr);
        // best starts at -1, so a negative score from the matcher is ignored. The strict
        // comparison keeps the first of several equal scores.
        if (score > best) best = score, bestId = b->ring[i].id;
    }
    if (best >= 0)
        BMD_LOG(OSA_LOG_DBG, "cmp result: base_id = %u, target_id = %u, score = %d\n", bestId, id,
                best);
    // With an empty ring best is still -1, so the first face is new and gets stored.
    bool dup = best > static_cast<int>(b->dedupThr);
    if (dup) {
        BMD_LOG(OSA_LOG_INFO, "====> id:<%d>, get the same obj ,ftcmpscore = %d\n",
                static_cast<int>(id), best);
    } else {
        // Only a new face enters the ring; a duplicate leaves the stored one in place, and later
        // faces are compared with that.
        FaceFeat& e = b->ring[b->ringWr];
        e.id = id;
        e.len = len > BMD_RZT_FEATURE_DATA ? BMD_RZT_FEATURE_DATA : len;
        std::memcpy(e.data, data, e.len);
        e.kind = ZVBMD_FEAT_KIND_FACE;
        uint32_t at = b->ringWr;
        // With a ringMax of 500, index 499 is followed by 0 and the oldest face is replaced.
        // ringMax must not be 0, as it is the divisor.
        b->ringWr = (b->ringWr + 1) % b->ringMax;
        if (b->ringNum < b->ringMax) b->ringNum++;
        BMD_LOG(OSA_LOG_INFO,
                "====> id:<%d>, is a new obj, join in ftList, wrIndex = <%d> , ftNum = <%d>\n",
                static_cast<int>(id), static_cast<int>(at), static_cast<int>(b->ringNum));
    }
    OSA_mutexUnlock(b->ftLock);
    return dup;
}

// Decides whether features of a record type go out. A type without a rule gets none, and faces
// depend on the human rule because that is where their switch is read.
bool featureEnabled(Bmd* b, uint32_t recType) {
    if (recType == BMD_RZT_FACE) {
        const Rule* h = ruleOf(b, BMD_RZT_HUMAN);
        return h != nullptr && h->faceFeat;
    }
    const Rule* r = ruleOf(b, recType == 16 ? BMD_RZT_VEHICLE : recType);
    if (r == nullptr) {
        BMD_LOG(OSA_LOG_DBG, "%s filter rule error!!\n", "bmd_vds_featureOut");
        return false;
    }
    if (!r->nonFaceFeat)
        BMD_LOG(OSA_LOG_DBG, "%s nonFaceFeatureEnable is not enable!!\n", "bmd_vds_featureOut");
    return r->nonFaceFeat != 0;
}

void outputFeature(Fill& f, const BMD_RZT_FEATURE& feat) {
    // When the feature area is full the feature is dropped and its record stays.
    if (f.feat >= f.b->N) return;
    BMD_RZT_FEATURE* dst = featAt(f, f.feat);
    // fillObject builds the feature right at the cursor, so source and destination are often the
    // same block; memcpy must not be given overlapping memory.
    if (dst != &feat) std::memcpy(dst, &feat, sizeof feat);
    f.feat++;
    f.hdr->numOfFeature++;
    f.hdr->featureBytes += BMD_RZT_FEATURE_SIZE;
}

// Works from the type and id the record has now, so it has to see the plug-in id: a second call on
// a rewritten face id would add the offset twice.
uint32_t outputId(const Bmd* b, const BMD_RZT_RECORD& r) {
    if (r.type == BMD_RZT_FACE) return r.id + BMD_RZT_ID_OFFSET;
    if (r.type == BMD_RZT_VEHICLE && (b->snapObjMask & (1u << 4))) return r.id + BMD_RZT_ID_OFFSET;
    return r.id;
}

void releaseEntry(Bmd* b, ReEntry& e) {
    // The reference is given back first, because the memset wipes both the hooked flag and the
    // frame sequence needed for it. Both callers hold reLock; the function does not take it.
    if (e.hooked) bmd_vds_releaseVideoData(b, e.rec.frmSeq);
    std::memset(&e, 0, sizeof e);
}

// The vehicle keeps its type, id and other attributes and takes the frame, rectangle and plate
// fields from the plate. With the relative fields cleared, it stands as a single record.
void bmd_vds_mergeVecAndPlateInfo(BMD_RZT_RECORD& veh, const BMD_RZT_RECORD& plate) {
    veh.frmSeq = plate.frmSeq;
    veh.rect = plate.rect;
    veh.plateColor = plate.plateColor;
    veh.plateRect = plate.plateRect;
    std::memcpy(veh.plateText, plate.plateText, sizeof veh.plateText);
    std::memcpy(veh.country, plate.country, sizeof veh.country);
    veh.relativeId = 0;
    veh.relativeFlag = 0;
}

// Pairs a record that carries a relative flag with its partner in the relative list.
void pair(Fill& f, BMD_RZT_RECORD rec, bool hooked, const BMD_RZT_FEATURE* feat) {
    Bmd* b = f.b;
    // When hooked is set the caller hands over one frame reference. Each path must store it in the
    // entry, release it, or leave it with a record that is output.
    OSA_mutexLock(b->reLock);
    ReEntry* e = nullptr;
    for (uint32_t i = 0; i < kReEntries && e == nullptr; ++i)
        if (b->re[i].inUse && b->re[i].rec.relativeId == rec.relativeId) e = &b->re[i];
    if (e == nullptr) {
        ReEntry* freeE = nullptr;
        for (uint32_t i = 0; i < kReEntries && freeE == nullptr; ++i)
            if (!b->re[i].inUse) freeE = &b->re[i];
        // With all 128 entries taken the record is lost, so its frame reference has to be given
        // back here.
        if (freeE == nullptr) {
            BMD_LOG(OSA_LOG_ERR, "pObjReInfo has no idle buffer!\n");
            BMD_LOG(OSA_LOG_ERR, "bmd_vds_objReGetInfoBuf fail!\n");
            if (hooked) bmd_vds_releaseVideoData(b, rec.frmSeq);
        } else {
            freeE->inUse = 1;
            freeE->timeMs = WKFL_frameNowMs();
            freeE->order = ++b->reOrder;
            freeE->hooked = hooked;
            freeE->rec = rec;
            freeE->hasFeature = feat != nullptr;
            // The feature is copied because its block in the result section is reused, and the
            // partner may come with a later frame.
            if (feat != nullptr) freeE->feat = *feat;
            BMD_LOG(OSA_LOG_INFO, "add relative obj to list, Id=%d relativeId=%d !\n",
                    static_cast<int>(rec.id), static_cast<int>(rec.relativeId));
        }
        OSA_mutexUnlock(b->reLock);
        return;
    }
    // Two records of one type cannot form a pair. Both are discarded, the stored one and the new
    // one, each with its reference.
    if (e->rec.type == rec.type) {
        BMD_LOG(OSA_LOG_INFO, "same type[%d] and obj_id[%d] !\n", static_cast<int>(rec.type),
                static_cast<int>(rec.relativeId));
        releaseEntry(b, *e);
        if (hooked) bmd_vds_releaseVideoData(b, rec.frmSeq);
        OSA_mutexUnlock(b->reLock);
        return;
    }
    BMD_LOG(OSA_LOG_INFO, "find relativeId success relativeId=%d, id1=%d, id2=%d, type=%d!\n",
            static_cast<int>(rec.relativeId), static_cast<int>(e->rec.id), static_cast<int>(rec.id),
            static_cast<int>(rec.type));
    // Works on copies, as the entry's own frame sequence is still needed for releasing. firstFeat
    // points into the entry, so the entry must not be cleared before that feature is written.
    BMD_RZT_RECORD first = e->rec, second = rec;
    bool firstHooked = e->hooked != 0;
    BMD_RZT_FEATURE* firstFeat = e->hasFeature ? &e->feat : nullptr;
    // An ordinary pair needs two free records; a merged vehicle needs one and makes its own check
    // below.
    bool room = f.rec + 2 <= b->N;
    if (first.type == BMD_RZT_VEHICLE || second.type == BMD_RZT_VEHICLE) {
        // Puts the vehicle in first, as the merge expects. The swap touches the copies alone:
        // firstHooked still belongs to the stored entry and hooked to the arriving record.
        if (second.type == BMD_RZT_VEHICLE) {
            BMD_LOG(OSA_LOG_INFO, "second type is vehicle, change side!\n");
            std::swap(first, second);
        }
        bmd_vds_mergeVecAndPlateInfo(first, second);
        first.id = outputId(b, first);
        BMD_LOG(OSA_LOG_INFO, "merge VecInfo And PlateInfo Success!\n");
        const Rule* vr = ruleOf(b, BMD_RZT_VEHICLE);
        bool drop = false;
        // These checks need the merged plate fields, so they follow the merge. A vehicle without a
        // plate is tested first; the invalid plate test applies when that one did not drop it.
        if (vr != nullptr && vr->vehWithPlate && plateMissing(&first)) {
            BMD_LOG(OSA_LOG_INFO, "merge vehicle info, vehicle id:%d, no plate\n ",
                    static_cast<int>(first.id));
            drop = true;
        } else if (vr != nullptr && vr->invalidPlate && plateInvalid(&first)) {
            BMD_LOG(OSA_LOG_INFO, "merge vehicle info, vehicle id:%d, drop invalid plate\n ",
                    static_cast<int>(first.id));
            drop = true;
        }
        if (!drop && f.rec < b->N) {
            *recAt(f, f.rec++) = first;
            // The plate's frame reference goes with the merged record (its frame sequence); the
            // vehicle's, when it had one, is not needed any more.
            uint32_t keepSeq = first.frmSeq;
            // If a plate hooked in frame 10 was stored and its vehicle arrives unhooked in frame
            // 12, keepSeq is 10 and nothing is released: the reference of frame 10 stays with the
            // merged record.
            if (firstHooked && e->rec.frmSeq != keepSeq) bmd_vds_releaseVideoData(b, e->rec.frmSeq);
            if (hooked && rec.frmSeq != keepSeq) bmd_vds_releaseVideoData(b, rec.frmSeq);
            // Two references to the same frame would be left for a single record, so one is given
            // back.
            if (firstHooked && hooked && e->rec.frmSeq == keepSeq && rec.frmSeq == keepSeq)
                bmd_vds_releaseVideoData(b, keepSeq);
        } else {
            if (!drop) BMD_LOG(OSA_LOG_ERR, "result num is overflow!!!!\n");
            if (firstHooked) bmd_vds_releaseVideoData(b, e->rec.frmSeq);
            if (hooked) bmd_vds_releaseVideoData(b, rec.frmSeq);
        }
        // A plain memset instead of releaseEntry, since the references are settled above and
        // releaseEntry would release the stored one a second time.
        std::memset(e, 0, sizeof *e);
        OSA_mutexUnlock(b->reLock);
        return;
    }
    // Each record gets its partner's output id. Both are computed before either id is rewritten
    // below; otherwise an offset could be added twice.
    first.relativeId = outputId(b, second);
    second.relativeId = outputId(b, first);
    first.id = outputId(b, first);
    second.id = outputId(b, second);
    // A face takes the body's gender, the body gives its gender to the face.
    BMD_RZT_RECORD& face = first.type == BMD_RZT_FACE ? first : second;
    // Without a face in the pair, the name face refers to the second record, so the condition
    // below tests its type again. With face bits 0x1400 and body bits 0x0823 the result is 0x1800:
    // just the two bits of 0x0C00 are taken over.
    BMD_RZT_RECORD& body = first.type == BMD_RZT_FACE ? second : first;
    if (face.type == BMD_RZT_FACE && face.relativeFlag != 2 && body.type == BMD_RZT_HUMAN)
        face.attrBits =
            static_cast<uint16_t>((face.attrBits & ~0x0C00u) | (body.attrBits & 0x0C00u));
    // A human in the pair decides the rule type before a non-motor vehicle does; 33 is used when
    // neither is present.
    uint32_t ruleType =
        first.type == BMD_RZT_HUMAN || second.type == BMD_RZT_HUMAN
            ? BMD_RZT_HUMAN
            : (first.type == BMD_RZT_NONMOTOR || second.type == BMD_RZT_NONMOTOR ? BMD_RZT_NONMOTOR
                                                                                 : 33);
    // Checked before anything is written, so a pair is output with both members or dropped with
    // both references released.
    if (ruleIndexOf(b, ruleType) < 0 || !room) {
        BMD_LOG(OSA_LOG_ERR,
                room ? "bmd_vds_findRuleIndexByObjType fail!\n" : "result num is overflow!!!!\n");
        if (firstHooked) bmd_vds_releaseVideoData(b, e->rec.frmSeq);
        if (hooked) bmd_vds_releaseVideoData(b, rec.frmSeq);
        std::memset(e, 0, sizeof *e);
        OSA_mutexUnlock(b->reLock);
        return;
    }
    BMD_RZT_FEATURE secondFeat;
    bool haveSecond = feat != nullptr;
    if (haveSecond) secondFeat = *feat;  // it sits where the first pair member's block goes
    *recAt(f, f.rec++) = first;
    *recAt(f, f.rec++) = second;
    // The type of the record stored earlier decides for both features.
    if (featureEnabled(b, first.type)) {
        if (firstFeat != nullptr) outputFeature(f, *firstFeat);
        if (haveSecond) outputFeature(f, secondFeat);
    } else {
        BMD_LOG(OSA_LOG_DBG, "Feature Info filter, type:%d!\n", static_cast<int>(first.type));
    }
    // The references are not released here: they now belong to the two records just output.
    std::memset(e, 0, sizeof *e);
    OSA_mutexUnlock(b->reLock);
}

void lifeCheck(Fill& f) {
    Bmd* b = f.b;
    // With a full block the check is put off, and expired entries stay in the list until a later
    // frame runs it.
    if (f.rec >= b->N) {
        BMD_LOG(OSA_LOG_ERR, "result num is overflow!!!!\n");
        return;
    }
    uint64_t now = WKFL_frameNowMs();
    OSA_mutexLock(b->reLock);
    for (uint32_t i = 0; i < kReEntries; ++i) {
        ReEntry& e = b->re[i];
        // Age is the difference to the time the entry was stored, so it does not depend on how
        // many frames were processed in between.
        if (!e.inUse || now - e.timeMs <= kReLifeMs) continue;
        BMD_LOG(OSA_LOG_INFO, "[%s][%d] delelet obj seq=%u, id=%d, relativeId=%d, type=%d\n",
                "bmd_vds_objLifeCycleCheckByTime", __LINE__, e.rec.frmSeq,
                static_cast<int>(e.rec.id), static_cast<int>(e.rec.relativeId),
                static_cast<int>(e.rec.type));
        releaseEntry(b, e);
    }
    OSA_mutexUnlock(b->reLock);
}

// Takes a reference that keeps to one frame sequence; a missing callback is treated as a failure.
// On true, the caller has to pass the reference on or release it with bmd_vds_releaseVideoData.
bool hookFrame(Bmd* b, uint32_t seq) {
    int st = b->f.param.OpNonRtResultHook != nullptr
                 ? b->f.param.OpNonRtResultHook(b->f.param.service, seq)
                 : -1;
    if (st != 0) {
        BMD_LOG(OSA_LOG_ERR, "OpNonRtResultHook ERROR!!!\n");
        BMD_LOG(OSA_LOG_ERR, "bmd_vds_hookNonRtResult failed\n");
        return false;
    }
    return true;
}

// Expects r to be the record at the cursor f.rec and feat, if given, the block at f.feat. Both are
// still provisional here and count once their cursors move.
void completeRecord(Fill& f, BMD_RZT_RECORD* r, const BMD_RZT_FEATURE* feat) {
    Bmd* b = f.b;
    r->frmSeq = f.seq;
    r->relativeId = r->id;  // the plug-in id that a partner carries too
    uint32_t oid = outputId(b, *r);
    BMD_RZT_FEATURE* block = feat != nullptr ? featAt(f, f.feat) : nullptr;
    // The feature carries the same output id as its record, so the two can be matched in the
    // result.
    if (block != nullptr) block->id = oid;
    if (r->relativeFlag != 0) {
        // A vehicle waits for its plate without a frame reference of its own.
        bool hooked = r->type != BMD_RZT_VEHICLE && hookFrame(b, f.seq);
        // pair writes its output at the record cursor, which is where r points, so it must work
        // from a copy.
        BMD_RZT_RECORD copy = *r;
        uint32_t at = f.rec;
        pair(f, copy, hooked, block);
        // If pair output nothing, the half-finished record is wiped, so no remains of it are left
        // in a slot that does not count.
        if (f.rec == at) std::memset(recAt(f, at), 0, BMD_RZT_RECORD_SIZE);
        return;
    }
    hookFrame(b, f.seq);
    r->relativeId = 0;
    // A plate without a partner is output as a vehicle: id 7 becomes 7 plus the offset, and the
    // rule id is that of the vehicle rule or -1 without one. The feature block gets the new id as
    // well.
    if (r->type == 16) {
        const Rule* vr = ruleOf(b, BMD_RZT_VEHICLE);
        BMD_LOG(OSA_LOG_INFO,
                "[%s]Trans no relative Plate result, seq[%u] objID[%d],to VechID[%d]\n",
                "bmd_vds_fillRzlt", f.seq, static_cast<int>(r->id),
                static_cast<int>(r->id + BMD_RZT_ID_OFFSET));
        r->type = BMD_RZT_VEHICLE;
        r->id += BMD_RZT_ID_OFFSET;
        r->ruleId = vr != nullptr ? static_cast<int16_t>(vr->id) : -1;
        r->cutMode = 0;
        if (block != nullptr) block->id = r->id;
    } else {
        r->id = oid;
    }
    // When features are off for the type, the cursor stays put and the next object with a feature
    // reuses the block.
    if (block != nullptr && featureEnabled(b, r->type)) outputFeature(f, *block);
    f.rec++;
}

// The track step of a face box or track attribute: plates and faces always, other objects only
// when a rule asks for their type.
void trackStep(Fill& f, const zvivs_pub_obj_info_t* o, uint32_t kind, const uint8_t* a,
               uint32_t asz) {
    if (o->type != ZVBMD_OBJ_PLATE && o->type != ZVBMD_OBJ_FACE &&
        ruleOf(f.b, recTypeOf(o->type)) == nullptr) {
        BMD_LOG(OSA_LOG_DBG, "obj[%u] type[%u] is not match rules\n", o->id, o->type);
        return;
    }
    saveTrack(f, o, kind, a, asz);
    // Counts the step even when saveTrack stored nothing, for instance with face tracking switched
    // off. pushFaces sends only when this count is not 0.
    f.numOfDetect++;
}

void fillObject(Fill& f, const zvivs_pub_obj_info_t* o, uint32_t index) {
    Bmd* b = f.b;
    // Feature pre-pass.
    uint32_t sz = 0;
    // Changes the mode for this object and those after it; objects handled earlier may already
    // have written tracks, which fillResult then hides by setting the track length to 0.
    if (attrOf(o, ZVIVS_OBJ_ATTR_SELECT_OUT, &sz) != nullptr) f.featureFrame = true;
    bool duplicate = false, haveFeature = false;
    if (f.featureFrame && f.feat < b->N) {
        BMD_RZT_FEATURE* block = featAt(f, f.feat);
        // An earlier object may have left its feature at this position without claiming it, so the
        // block is cleared first.
        std::memset(block, 0, sizeof *block);
        const uint8_t* fa = attrOf(o, ZVIVS_OBJ_ATTR_FEATURE, &sz);
        if (fa != nullptr) {
            const auto* data = static_cast<const uint8_t*>(zvbmd_ptr(fa, sz, ZVBMD_FEAT_DATA));
            // Read as signed, so a length above the int32_t range shows up as negative and is
            // refused with the oversized ones.
            int32_t len = static_cast<int32_t>(zvbmd_u32(fa, sz, ZVBMD_FEAT_LEN));
            block->id = o->id;
            block->valid = 1;
            // On a bad length the block keeps length 0, so nothing is copied and the duplicate
            // check is passed over, but it still goes along with the record.
            if (len > static_cast<int32_t>(BMD_RZT_FEATURE_DATA) || len < 0) {
                BMD_LOG(OSA_LOG_ERR, "feature_size[%d] excceed 8k!!!\n", len);
            } else if (data != nullptr) {
                block->length = static_cast<uint32_t>(len);
                std::memcpy(block->data, data, static_cast<size_t>(len));
            }
            haveFeature = true;
            if (zvbmd_u32(fa, sz, ZVBMD_FEAT_KIND) == ZVBMD_FEAT_KIND_FACE && b->dedupEnable &&
                block->length > 0)
                duplicate = faceDuplicate(b, o->id, block->data, block->length);
        }
    }
    const uint8_t* q = attrOf(o, ZVIVS_OBJ_ATTR_QUALITY, &sz);
    // Without a quality attribute the clarity is 0, so the check below drops the face whenever
    // angleEnable is set and minQuality is above 0.
    float clarity = q != nullptr ? zvbmd_f32(q, sz, ZVBMD_QUALITY_CLARITY) : 0.0f;
    for (uint32_t i = 0;
         i < static_cast<uint32_t>(o->attr_num > 0 ? o->attr_num : 0) && i < ZVIVS_OBJ_ATTR_MAX;
         ++i) {
        const auto* a = reinterpret_cast<const uint8_t*>(o->attr_data[i]);
        if (a == nullptr) {
            BMD_LOG(OSA_LOG_ERR, "obj[%u] attr[%u] is null\n", index, i);
            continue;
        }
        const uint32_t kind = o->attr_data[i]->attrType, asz = o->attr_data[i]->byte_size;
        switch (kind) {
            // Feature, quality and select-out were read before the loop; listing these kinds keeps
            // them from being logged as unsupported.
            case ZVIVS_OBJ_ATTR_FEATURE:
            case ZVIVS_OBJ_ATTR_MOTION:
            case ZVIVS_OBJ_ATTR_QUALITY:
            case ZVIVS_OBJ_ATTR_SELECT_OUT:
                break;
            case ZVIVS_OBJ_ATTR_FACE_BOX:
                if (f.featureFrame) break;
                addFaceBox(f, o, a, asz);
                trackStep(f, o, kind, a, asz);
                break;
            case ZVIVS_OBJ_ATTR_VEHICLE_TRACK:
            case ZVIVS_OBJ_ATTR_HUMAN_TRACK:
            case ZVIVS_OBJ_ATTR_NONMOTOR_TRACK:
            case ZVIVS_OBJ_ATTR_PLATE_TRACK:
                if (f.featureFrame) {
                    // Cancels detections counted before the frame became a feature frame. No track
                    // step runs after that, so the count stays 0 and pushFaces sends nothing.
                    f.numOfDetect = 0;
                    break;
                }
                trackStep(f, o, kind, a, asz);
                break;
            case ZVIVS_OBJ_ATTR_FACE:
            case ZVIVS_OBJ_ATTR_VEHICLE:
            case ZVIVS_OBJ_ATTR_NONMOTOR:
            case ZVIVS_OBJ_ATTR_PLATE:
            case ZVIVS_OBJ_ATTR_HUMAN: {
                // Drops just the face record; other attributes of the same object are still
                // handled.
                if (kind == ZVIVS_OBJ_ATTR_FACE && duplicate) break;
                if (kind == ZVIVS_OBJ_ATTR_FACE && b->angleEnable && b->minQuality > 0 &&
                    clarity < b->minQuality) {
                    BMD_LOG(OSA_LOG_INFO,
                            "face obj id: %u, seq:%u, clarityness:%f is lower than set(%f) \n",
                            o->id, f.seq, static_cast<double>(clarity),
                            static_cast<double>(b->minQuality));
                    break;
                }
                // Tested for each attribute, since one object can add several records and recAt
                // does no check.
                if (f.rec >= b->N) {
                    BMD_LOG(OSA_LOG_ERR, "result num is overflow!!!!\n");
                    break;
                }
                BMD_RZT_RECORD* r = recAt(f, f.rec);
                if (!buildRecord(f, o, kind, a, asz, r)) {
                    // A refused record may be partly filled, and the next one is built in the same
                    // slot.
                    std::memset(r, 0, sizeof *r);
                    break;
                }
                completeRecord(f, r, haveFeature ? featAt(f, f.feat) : nullptr);
                break;
            }
            default:
                BMD_LOG(OSA_LOG_DBG, "Don't support the attr type[%u]!\n", kind);
                break;
        }
    }
}

// False without the attribute or when its first skip flag is 1, so linked sections leave out
// humans whose track element is skipped by that flag.
bool hasHumanTrack(const zvivs_pub_obj_info_t* o) {
    uint32_t sz = 0;
    const uint8_t* a = attrOf(o, ZVIVS_OBJ_ATTR_HUMAN_TRACK, &sz);
    return a != nullptr && zvbmd_u32(a, sz, ZVBMD_TRACK_SKIP_A) != 1;
}

void pushFaces(Fill& f) {
    Bmd* b = f.b;
    // The count covers all track steps, not just faces: a frame with a tracked vehicle and no face
    // still pushes a block with zero entries.
    if (f.numOfDetect == 0) return;
    if (b->f.pushResult == nullptr) {
        BMD_LOG(OSA_LOG_ERR, "ZVOP_INTER_AI_pushResult not found\n");
        return;
    }
    ZVOP_INTER_AI_BLOCK blk{};
    blk.kind = ZVOP_INTER_AI_KIND_BOXES;
    blk.entryNum = static_cast<uint16_t>(f.faces);
    // The entries stay in the object's buffer, which the next frame overwrites, while the block
    // and result structs live on this stack frame.
    blk.entries = b->faceBoxes;
    ZVOP_INTER_AI_RESULT r{};
    r.size = sizeof r;
    r.chn = static_cast<uint16_t>(b->chnId);
    r.frmSeq = f.seq;
    r.blocks = &blk;
    r.blockNum = 1;
    int st = b->f.pushResult(&r);
    if (st != 0) BMD_LOG(OSA_LOG_ERR, "ZVOP_INTER_AI_pushResult ERROR!!!, status:%d\n", st);
}

// A linked section {uint32 count, at most 100 entries of E}: `entry` fills the entry of an object
// and answers 1 to keep it, 0 to pass it over, -1 to end the list. False when the frame memory
// refuses the section.
template <class E, class F>
bool addLinked(IVF_FMM_HANDLE fmm, uint16_t section, const zvivs_vds_result_t* res,
               const char* what, F entry) {
    // Reserves room for the full list, but the section is added with the size in use: with 3
    // entries that is 4 + 3 * sizeof(E) bytes.
    auto* mem = static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 4 + sizeof(E) * BMD_RZT_LINKED_MAX));
    if (mem == nullptr) return false;
    uint32_t n = 0;
    for (int32_t i = 0; res->obj_ptr != nullptr && i < res->obj_nr; ++i) {
        E e{};
        const int take = entry(res->obj_ptr[i], &e);
        if (take < 0) break;
        if (take == 0) continue;
        // Tested after the entry was accepted, so the warning appears for the first object that no
        // longer fits, not for a list that is exactly full.
        if (n >= BMD_RZT_LINKED_MAX) {
            BMD_LOG(OSA_LOG_WARN, "%s index:%d >= 100", what, static_cast<int>(n));
            break;
        }
        // Entries begin 4 bytes in, which may not suit the alignment of E, hence the copy from a
        // local.
        std::memcpy(mem + 4 + sizeof e * n++, &e, sizeof e);
    }
    // The count is known only after the loop. A list without entries still becomes a section, with
    // a count of 0.
    std::memcpy(mem, &n, sizeof n);
    IVF_FMM_SHDR_INFO si{section, mem, static_cast<uint32_t>(4 + sizeof(E) * n)};
    return IVF_fmmAddShdr(fmm, &si) == 0;
}

// One frame's result block in the slot; false on an fmm failure (a broken invariant).
bool fillResult(Bmd* b, WKFL_SLOT* slot, const zvivs_vds_result_t* res, const SlotExt& imgExt,
                Fill& f) {
    // Cursors and counters start from zero for each frame, whereas the relative list and the face
    // ring in b live on across frames.
    f = Fill{};
    f.b = b;
    f.res = res;
    const auto* desc = reinterpret_cast<const WKFL_FRAME_REC*>(slot->desc);
    f.seq = desc->frmSeq;
    f.seconds = imgExt.wallSec;
    IVF_FMM_HANDLE fmm = nullptr;
    const uint32_t sections = b->pd->linkedEventEn ? 4 : 1;
    if (WKFL_comm_fmmBind(&fmm, slot->result, b->resultSize, sections, BMD_RZT_AREA_TYPE) != 0)
        return false;
    // Leaves 1024 bytes of the result memory outside this section. The subtraction is unsigned, so
    // resultSize must be larger than that.
    f.secCap = b->resultSize - 1024;
    f.sec = static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, f.secCap));
    if (f.sec == nullptr) {
        WKFL_comm_fmmUnBind(fmm);
        return false;
    }
    // The header counters for features are incremented in place and records are filled field by
    // field, so leftovers in the slot would end up in the result.
    std::memset(f.sec, 0, f.secCap);
    f.hdr = reinterpret_cast<BMD_RZT_HEADER*>(f.sec);
    // Held until the sections are complete, so all objects of a frame see the same rules and
    // settings. The list and ring locks are taken inside it.
    OSA_mutexLock(b->f.lock);
    for (int32_t i = 0; res->obj_ptr != nullptr && i < res->obj_nr; ++i)
        fillObject(f, &res->obj_ptr[i], static_cast<uint32_t>(i));
    // Runs after the objects, so a partner arriving in this frame can still meet an entry whose
    // time has just run out. It also runs for a frame without objects.
    lifeCheck(f);
    pushFaces(f);
    BMD_RZT_HEADER* h = f.hdr;
    h->frmSeq = f.seq;
    // Divides by 1000 and keeps the low 32 bits: a time stamp of 1234567 is stored as 1234.
    h->timeMs = static_cast<uint32_t>(desc->timeStamp / 1000);
    h->numOfObject = f.rec;
    h->recordBytes = f.rec * BMD_RZT_RECORD_SIZE;
    // Tracks written before the frame turned into a feature frame are disowned by the zero length,
    // though their bytes remain in the area.
    if (f.featureFrame) {
        h->trackLen = 0;
        h->numOfDetect = 0;
        f.numOfDetect = 0;
    } else {
        h->trackLen = f.trackLen;
        h->numOfDetect = f.numOfDetect;
    }
    // With features the section must reach past the fixed feature offset: two features give that
    // offset plus two feature sizes. Without them it ends after the track data, and the space of
    // all N records is included even when few are used.
    uint32_t len = h->numOfFeature > 0
                       ? BMD_RZT_FEATURE_OFFSET + BMD_RZT_FEATURE_SIZE * h->numOfFeature
                       : BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * b->N + h->trackLen;
    IVF_FMM_SHDR_INFO si{BMD_RZT_SEC_ANALYSE, f.sec, len};
    bool ok = IVF_fmmAddShdr(fmm, &si) == 0;
    if (ok && b->pd->linkedEventEn) {
        const int humanRule = ruleIndexOf(b, BMD_RZT_HUMAN);
        ok = addLinked<BMD_RZT_EVENT>(
            fmm, BMD_RZT_SEC_EVENT, res, "event",
            [&](const zvivs_pub_obj_info_t& o, BMD_RZT_EVENT* e) {
                if (o.type != ZVBMD_OBJ_HUMAN || !hasHumanTrack(&o)) return 0;
                // Without a human rule the list ends at once, but the section is still added with
                // no entries and the result stays valid.
                if (humanRule < 0) {
                    BMD_LOG(OSA_LOG_ERR, "bmd_vds_saveRstEventInfo failed!\n");
                    return -1;
                }
                *e = BMD_RZT_EVENT{static_cast<int16_t>(b->rules[humanRule].id), 151,
                                   static_cast<uint32_t>(o.type), o.id, res->frame_id};
                return 1;
            });
        // Attempted only after the event section was added; a failure in either makes the whole
        // result fail.
        if (ok && !addLinked<BMD_RZT_OBJECT>(
                      fmm, BMD_RZT_SEC_OBJECT, res, "obj",
                      [&](const zvivs_pub_obj_info_t& o, BMD_RZT_OBJECT* e) {
                          if (!hasHumanTrack(&o) || ruleOf(b, recTypeOf(o.type)) == nullptr)
                              return 0;
                          e->freq = res->frame_id, e->id = o.id, e->objType = o.type;
                          e->left = o.rect[0], e->top = o.rect[1];
                          e->right = o.rect[2], e->bottom = o.rect[3];
                          // The centre is the mean of opposite edges: left 100 and right 300 give
                          // 200.
                          e->cx = (o.rect[0] + o.rect[2]) / 2, e->cy = (o.rect[1] + o.rect[3]) / 2;
                          e->state = static_cast<uint8_t>(o.state);
                          return 1;
                      })) {
            BMD_LOG(OSA_LOG_ERR, "bmd_vds_saveRstObjectInfo failed!\n");
            ok = false;
        }
    }
    OSA_mutexUnlock(b->f.lock);
    if (ok) {
        // The length is the distance from the start of the slot's result to the position returned
        // for a request of 0 bytes, plus the tail. It is read before the unbind, while the handle
        // is still bound, and is left unchanged on failure.
        slot->resultLen = static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                                static_cast<uint8_t*>(slot->result)) +
                          IVF_fmmGetTailSize(fmm);
    }
    // Reached on success and on failure, so a handle that was bound does not stay bound.
    WKFL_comm_fmmUnBind(fmm);
    if (!ok) DSP_ASSERT_LOG(DSP_MOD_DSP);
    return ok;
}

}  // namespace wkfl_bmd
