// The face result record: a plug-in result's faces with their attributes and matches, the track
// section, the snapshot faces with their cut-out boxes, and the record entry points of the tests.
#include "app/workflows/workflow_fd_steps.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/dsp/ivf_fmm.h"

namespace fd {

// ---- face records -----------------------------------------------------------------------------
static const Db* dbOf(const Fd* o, uint32_t id) {
    for (uint32_t i = 0; i < o->dbNum; ++i)
        if (o->dbs[i].id == id) return &o->dbs[i];
    return nullptr;
}

// Two-bit codes of attribute word B: 1 for 0, 2 for 1, cleared for -1; false for another value.
static bool code01(int32_t v, uint32_t* word, uint32_t shift) {
    if (v == -1) {
        *word &= ~(0xFu << shift);
        return true;
    }
    if (v != 0 && v != 1) return false;
    *word = (*word & ~(0xFu << shift)) | (static_cast<uint32_t>(v == 0 ? 1 : 2) << shift);
    return true;
}

// The feature attribute, when it has the length the record holds.
static void putFeature(FD_FACE* f, const zvivs_attr_feature_t* fe) {
    if (fe->length != ZVIVS_FACE_FEATURE_LEN || fe->feature == nullptr) {
        FD_LOG(OSA_LOG_WARN, "feature size error: %d\n", fe->length);
        return;
    }
    static_assert(ZVIVS_FACE_FEATURE_LEN == FD_FEATURE_BYTES, "the record holds the feature");
    f->featureLen = ZVIVS_FACE_FEATURE_LEN;
    std::memcpy(f->feature, fe->feature, ZVIVS_FACE_FEATURE_LEN);
}

// The library comparison: up to 10 matches (in face analysis mode 1 only those of a registered
// library) and the send flag; false when the comparison has no result (the face is dropped).
static bool putMatches(const Fd* o, const zvivs_pub_obj_info_t& obj,
                       const zvivs_face_attr_qbic_t* q, FD_FACE* f, uint32_t* A) {
    if (q->result == nullptr) {
        FD_LOG(OSA_LOG_ERR, "pFqb->result is null\n");
        FD_LOG(OSA_LOG_ERR, "face_fd_fillFrInfo error\n");
        return false;
    }
    int32_t num = q->result->match_nr;
    FD_LOG(OSA_LOG_DBG,
           "QBIC result:  ResultFeatrueNumber:%d pstFeatureCompareResult:%p , faceId %d\n", num,
           static_cast<const void*>(q->result->matches), static_cast<int>(obj.id));
    uint32_t kept = 0;
    bool exclude = false;
    for (int32_t m = 0; m < num && q->result->matches != nullptr && kept < FD_MATCHES_MAX; ++m) {
        const zvivs_face_match_t& mt = q->result->matches[m];
        FD_LOG(OSA_LOG_DBG, "QBIC result: featureNum:%d, %d dbId:%u, id:%u, similarity:%f\n", num,
               static_cast<int>(m), mt.db_id, mt.face_id, static_cast<double>(mt.similarity));
        const Db* db = dbOf(o, mt.db_id);
        if (o->faceAnalysisMode == 1 && db == nullptr) {
            FD_LOG(OSA_LOG_WARN, "not find db %d\n", static_cast<int>(mt.db_id));
            FD_LOG(OSA_LOG_WARN, "face_fd_findDbInfo failed\n");
            continue;
        }
        FD_MATCH& e = f->matches[kept];
        float sim = mt.similarity < 0 ? 0 : (mt.similarity > 1 ? 1 : mt.similarity);
        e.dbId = mt.db_id;
        e.similarity = static_cast<uint8_t>(std::lround(sim * 100));
        e.dbType = db != nullptr ? db->type : 0;
        e.faceId = mt.face_id;
        if (db != nullptr && db->type == 1) f->noMatch = 0;
        if (db != nullptr && db->type == 2) exclude = true, f->exclude = 1;
        kept++;
    }
    f->matchNum = kept;
    *A |= 1u << 25;
    if (o->faceAnalysisMode == 1) {
        f->send = exclude;
        if (exclude)
            FD_LOG(OSA_LOG_INFO, "obj %d Compare successfully with Exclude DB\n",
                   static_cast<int>(obj.id));
    } else {
        f->send = 1;
    }
    return true;
}

static void putDetect(FD_FACE* f, const zvivs_face_attr_detect_t* d) {
    f->state = static_cast<uint32_t>(d->state);
    f->word24 = static_cast<uint32_t>(d->word8);
    f->confidence =
        static_cast<uint8_t>(d->confidence < 0 ? 0 : (d->confidence > 100 ? 100 : d->confidence));
}

// The face attributes into words A and B; a de-duplication report marks the face a duplicate.
static void putProps(const zvivs_pub_obj_info_t& obj, const zvivs_face_attr_props_t* p, FD_FACE* f,
                     uint32_t* A, uint32_t* B, bool* dup) {
    if (p->kind == 32) {
        FD_LOG(OSA_LOG_DBG,
               "fdrResult - id:%d, status:%d, derep_count:%d, rep_face_id:%d, rep_sim:%f, "
               "derep_recognition_success %c\n",
               static_cast<int>(obj.id), p->status, p->derepCount, static_cast<int>(p->repFaceId),
               static_cast<double>(p->repSim), p->recogSuccess ? '1' : '0');
        if (p->status != 0 && !(f->matchNum > 0 && p->recogSuccess == 0)) *dup = true;
        f->dup = *dup;
    }
    f->state = 1;
    f->send = 1;
    uint32_t a = *A, b = *B;
    a = (a & ~0xFFu) | static_cast<uint32_t>(p->age & 0xFF);
    a = (a & ~0xF00u) |
        (static_cast<uint32_t>(p->glasses == 0 ? 1 : (p->glasses == 1 ? 3 : 2)) << 8);
    a = (a & ~0xF000u) | (static_cast<uint32_t>(p->gender == 1 ? 1 : 2) << 12);
    if (p->expression >= 0 && p->expression <= 10)
        a = (a & ~(0x1Fu << 20)) | (static_cast<uint32_t>(p->expression + 1) << 20);
    else
        FD_LOG(OSA_LOG_WARN, "not support express\n");
    a |= 1u << 25;
    if (p->colour >= -1 && p->colour <= 2)
        b = (b & ~0xFFu) | static_cast<uint32_t>(p->colour + 1);
    else
        FD_LOG(OSA_LOG_WARN, "not support face colour\n");
    if (!code01(p->eye, &b, 8)) FD_LOG(OSA_LOG_WARN, "not support eye\n");
    if (!code01(p->mouth, &b, 12)) FD_LOG(OSA_LOG_WARN, "not support mouth_status\n");
    if (!code01(p->mask, &b, 16)) FD_LOG(OSA_LOG_WARN, "not support mask\n");
    if (!code01(p->beard, &b, 20)) FD_LOG(OSA_LOG_WARN, "not support beard\n");
    int32_t sc = p->score + 1;
    sc = sc < 0 ? 0 : (sc > 100 ? 100 : sc);
    b = (b & 0x00FFFFFFu) | (static_cast<uint32_t>(sc) << 24);
    *A = a, *B = b;
}

static uint8_t angleOf(int v) {
    return static_cast<uint8_t>(absi(v) > 255 ? 255 : absi(v));
}

static void putQuality(const zvivs_pub_obj_info_t& obj, const zvivs_face_attr_quality_t* q,
                       FD_FACE* f) {
    FD_LOG(OSA_LOG_DBG, "fdrResult - id:%d quality:%d pitch:%d yaw:%d roll:%d\n",
           static_cast<int>(obj.id), q->quality, static_cast<int>(q->pitch),
           static_cast<int>(q->yaw), static_cast<int>(q->roll));
    f->state = 1;
    f->send = 1;
    f->quality = static_cast<uint32_t>(q->quality);
    f->byte177 = q->byte12;
    int32_t n = q->landmarks != nullptr ? q->landmark_nr : 0;
    if (n < 0) n = 0;
    if (n > static_cast<int32_t>(FD_LANDMARKS_MAX)) n = FD_LANDMARKS_MAX;
    f->landmarkNum = static_cast<uint8_t>(n);
    for (int32_t k = 0; k < n; ++k)
        f->landmarks[k] = FD_LANDMARK{q->landmarks[2 * k] * 8, q->landmarks[2 * k + 1] * 8};
}

// Fills the face record from the object, attribute by attribute in their order; false when the
// face is to be dropped.
static bool fillFace(Fd* o, const zvivs_pub_obj_info_t& obj, FD_FACE* f, bool* dup) {
    std::memset(static_cast<void*>(f), 0, sizeof *f);
    f->id = obj.id;
    f->box[0] = obj.rect[0], f->box[1] = obj.rect[1];
    f->box[2] = obj.rect[2] - obj.rect[0], f->box[3] = obj.rect[3] - obj.rect[1];
    f->noMatch = o->faceAnalysisMode == 1 ? 1 : 0;
    uint32_t A = 0, B = 0;
    int na = WKFL_attrCount(&obj);
    *dup = false;
    for (int i = 0; i < na; ++i) {
        const zvivs_obj_attr_t* a = obj.attr_data[i];
        if (a == nullptr) continue;
        switch (a->attrType) {
            case ZVIVS_FACE_ATTR_FEATURE:
                putFeature(f, reinterpret_cast<const zvivs_attr_feature_t*>(a));
                break;
            case ZVIVS_FACE_ATTR_QBIC:
                if (!putMatches(o, obj, reinterpret_cast<const zvivs_face_attr_qbic_t*>(a), f, &A))
                    return false;
                break;
            case ZVIVS_FACE_ATTR_SNAP:
                f->state = 1;
                f->send = 1;
                break;
            case ZVIVS_FACE_ATTR_DETECT:
                putDetect(f, reinterpret_cast<const zvivs_face_attr_detect_t*>(a));
                break;
            case ZVIVS_FACE_ATTR_PROPS:
                putProps(obj, reinterpret_cast<const zvivs_face_attr_props_t*>(a), f, &A, &B, dup);
                break;
            case ZVIVS_FACE_ATTR_POSE: {
                const auto* p = reinterpret_cast<const zvivs_face_attr_pose_t*>(a);
                f->yaw = angleOf(p->yaw), f->pitch = angleOf(p->pitch), f->roll = angleOf(p->roll);
                break;
            }
            case ZVIVS_FACE_ATTR_QUALITY:
                putQuality(obj, reinterpret_cast<const zvivs_face_attr_quality_t*>(a), f);
                break;
            case ZVIVS_FACE_ATTR_FQS: {
                const auto* q = reinterpret_cast<const zvivs_face_attr_fqs_t*>(a);
                if (q->byte_size < offsetof(zvivs_face_attr_fqs_t, reserved)) break;
                FD_LOG(OSA_LOG_DBG,
                       "fqsResult - id:%d clarityness:%f saturation:%f completeness:%d "
                       "illumination:%d\nleft_eye:%f right_eye:%f nose:%f mouth:%f left_cheek:%f "
                       "right_cheek:%f chin_contour:%f brow:%f\n",
                       static_cast<int>(obj.id), static_cast<double>(q->clarity),
                       static_cast<double>(q->saturation), static_cast<int>(q->completeness),
                       static_cast<int>(q->illumination), static_cast<double>(q->leftEye),
                       static_cast<double>(q->rightEye), static_cast<double>(q->nose),
                       static_cast<double>(q->mouth), static_cast<double>(q->leftCheek),
                       static_cast<double>(q->rightCheek), static_cast<double>(q->chinContour),
                       static_cast<double>(q->brow));
                break;
            }
            default:
                break;
        }
    }
    f->attrA = A;
    f->attrB = B;
    return true;
}

// The track section of all faces at `out` (room bytes); its length (0 when nothing fits).
static uint32_t trackSection(Fd* o, const zvivs_vds_result_t* res, uint8_t* out, uint32_t room) {
    constexpr uint32_t kEntry = sizeof(FD_TRACK_ENTRY), kAttr = sizeof(FD_TRACK_ATTR);
    constexpr uint32_t kGroup = sizeof(FD_TRACK_GROUP);
    if (room < sizeof(FD_TRACK_HEAD) + kGroup) return 0;
    auto* head = reinterpret_cast<FD_TRACK_HEAD*>(out);
    std::memset(static_cast<void*>(head), 0, sizeof *head);
    head->kind = o->supFc ? 98 : 75;
    uint32_t len = sizeof(FD_TRACK_HEAD), groups = 0, inGroup = 0;
    FD_TRACK_GROUP* group = nullptr;
    const int32_t n = res->obj_ptr != nullptr ? res->obj_nr : 0;
    for (int32_t k = 0; k < n; ++k) {
        const zvivs_pub_obj_info_t& obj = res->obj_ptr[k];
        if (obj.type == 1) continue;
        const zvivs_face_attr_detect_t* det = nullptr;
        const zvivs_face_attr_props_t* props = nullptr;
        int na = WKFL_attrCount(&obj);
        for (int i = 0; i < na; ++i) {
            const zvivs_obj_attr_t* a = obj.attr_data[i];
            if (a == nullptr) continue;
            if (a->attrType == ZVIVS_FACE_ATTR_DETECT)
                det = reinterpret_cast<const zvivs_face_attr_detect_t*>(a);
            if (a->attrType == ZVIVS_FACE_ATTR_PROPS)
                props = reinterpret_cast<const zvivs_face_attr_props_t*>(a);
        }
        if (det == nullptr || det->state == 0) break;
        const uint32_t size = props != nullptr ? kEntry + kAttr : kEntry;
        uint32_t need = size + (group == nullptr || inGroup == kGroupMax ? kGroup : 0);
        if (len + need > room || len + need > 0xFFFF) break;
        if (group == nullptr || inGroup == kGroupMax) {
            group = reinterpret_cast<FD_TRACK_GROUP*>(out + len);
            std::memset(static_cast<void*>(group), 0, kGroup);
            group->number = ++groups;
            inGroup = 0;
            len += kGroup;
        }
        auto* e = reinterpret_cast<FD_TRACK_ENTRY*>(out + len);
        std::memset(static_cast<void*>(e), 0, size);
        e->kind = 6;
        e->length = static_cast<uint16_t>(size);
        e->id = obj.id;
        e->state = static_cast<uint8_t>(det->state);
        e->tag = 3207;
        auto c13 = [](int v) { return static_cast<uint16_t>((v * 8) & 0x1FFF); };
        e->cx = c13((obj.rect[0] + obj.rect[2]) / 2);
        e->cy = c13((obj.rect[1] + obj.rect[3]) / 2);
        e->halfW = c13((obj.rect[2] - obj.rect[0]) / 2);
        e->halfH = c13((obj.rect[3] - obj.rect[1]) / 2);
        if (props != nullptr) {
            auto* s = reinterpret_cast<FD_TRACK_ATTR*>(e + 1);
            s->tag = 6280;
            if (props->age > 0) s->age = static_cast<uint8_t>(props->age > 255 ? 255 : props->age);
            s->gender = props->gender == 1 ? 1 : 2;
            s->expression = static_cast<uint8_t>(props->expression + 1);
            s->glasses = props->glasses == 0 ? 1 : 0;
        }
        len += size;
        group->entryNum = static_cast<uint8_t>(++inGroup);
    }
    if (groups == 0) return 0;
    head->length = static_cast<uint16_t>(len);
    head->groupNum = static_cast<uint8_t>(groups);
    return len;
}

void appendSnap(Fd* o, uint8_t* dst, const FD_FACE* f) {
    FD_RZT_HEAD* h = headOf(dst);
    uint32_t n = h->faceNum;
    if (n >= o->pd->maxFaceNum) {
        FD_LOG(OSA_LOG_WARN, "too many face in one frame\n");
        return;
    }
    const int32_t* b = f->box;
    int32_t c[4];
    if (WKFL_fdCutOut(o->cutOutMode, o->imageWidthTimes, o->faceHeightTimes, o->bodyHeightTimes, b,
                      c) != 0)
        return;
    FD_FACE* d = faceAt(dst, n);
    *d = *f;
    std::memcpy(d->box, c, sizeof d->box);
    n++;
    if (o->needSnapBody && n < o->pd->maxFaceNum && WKFL_fdCutOut(2, 0, 0, 0, b, c) == 0) {
        FD_FACE* body = faceAt(dst, n);
        *body = *f;
        body->id = f->id + 100000;
        body->state = 1;
        body->matchNum = 0;
        std::memset(body->matches, 0, sizeof body->matches);
        std::memcpy(body->box, c, sizeof body->box);
        n++;
    }
    h->faceNum = n;
    h->dataLen = n * kFace + h->trackLen;
}

// The head, the face records and, when no face is a snapshot, the track section of one result;
// the number of faces kept.
uint32_t buildRecord(Fd* o, const zvivs_vds_result_t* res, uint8_t* rec, uint32_t seq,
                     uint8_t* snapOut, uint32_t* trackOut) {
    FD_RZT_HEAD* h = headOf(rec);
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    uint32_t kept = 0;
    uint8_t snap = 0;
    for (int32_t k = 0; k < res->obj_nr && kept < o->pd->maxFaceNum; ++k) {
        const zvivs_pub_obj_info_t& obj = res->obj_ptr[k];
        if (obj.type == 1) continue;
        bool dup = false;
        FD_FACE* f = faceAt(rec, kept);
        if (!fillFace(o, obj, f, &dup) || dup) continue;
        if (f->state != 0) snap |= f->send;
        kept++;
    }
    h->snap = snap;
    h->faceNum = kept;
    uint32_t track = 0;
    if (!snap) {
        uint32_t used = kHead + kFace * kept;
        uint32_t room = o->resultSize > used + 1056 ? o->resultSize - used - 1056 : 0;
        track = trackSection(o, res, rec + used, room);
    }
    const uint64_t tick = WKFL_frameNowMs();
    std::memcpy(h->tick, &tick, sizeof h->tick);
    h->objWidth = static_cast<uint16_t>(o->iscn.objWidth);
    h->objHeight = static_cast<uint16_t>(o->iscn.objHeight);
    h->sceneWord = o->sceneWord, h->alertThreshold = o->alertThreshold, h->ruleId = o->fdRuleId;
    h->frmSeq = seq;
    h->cutOutMode = static_cast<uint8_t>(o->cutOutMode);
    h->noSnapCtl = static_cast<uint8_t>(o->noSnapCtl);
    if (o->pd->featureTransEn && o->faceFeatureEnable)
        std::memcpy(h->featureVersion, o->featureVersion, sizeof h->featureVersion);
    h->trackLen = track;
    h->dataLen = kFace * kept + track;
    *snapOut = snap;
    *trackOut = track;
    return kept;
}

}  // namespace fd

using namespace fd;

extern "C" {

int WKFL_fdCutOut(uint32_t mode, float iw, float fh, float bh, const int32_t in[4],
                  int32_t out[4]) {
    int32_t x = in[0], y = in[1], w = in[2], h = in[3];
    if (w == 0 || h == 0) {
        FD_LOG(OSA_LOG_WARN, "Conver fail! inRect x:%d, y:%d, %u x %u\n", x, y,
               static_cast<unsigned>(w), static_cast<unsigned>(h));
        return -1;
    }
    switch (mode) {
        case 1:
            x -= 5 * w / 6, y -= h / 2, w = 8 * w / 3, h = 4 * h;
            break;
        case 2:
            x -= 9 * w / 10, y -= h / 2, w = 14 * w / 5, h = 8 * h;
            break;
        case 3:
            x -= w / 2, y -= h / 2, w = 2 * w, h = 2 * h;
            break;
        case 4: {
            float hm = bh + 1 > fh ? bh + 1 : fh;
            int32_t nx =
                static_cast<int32_t>(static_cast<float>(x) - (iw - 1) * static_cast<float>(w) / 2);
            int32_t ny =
                static_cast<int32_t>(static_cast<float>(y) - (fh - 1) * static_cast<float>(h) / 2);
            w = static_cast<int32_t>(static_cast<float>(w) * iw);
            h = static_cast<int32_t>(static_cast<float>(h) * hm);
            x = nx, y = ny;
            break;
        }
        default:
            break;
    }
    if (w <= 0 || h <= 0) return -1;
    auto cl = [](int32_t v) { return v < 0 ? 0 : (v > 1023 ? 1023 : v); };
    int32_t x0 = cl(x), y0 = cl(y), x1 = cl(x + w), y1 = cl(y + h);
    out[0] = x0, out[1] = y0;
    out[2] = x1 - x0 < 4 ? 4 : x1 - x0;
    out[3] = y1 - y0 < 4 ? 4 : y1 - y0;
    return 0;
}

void* WKFL_fdRecordCtx(uint16_t maxFaceNum) {
    auto* o = static_cast<Fd*>(OSA_memUCallocAlign(sizeof(Fd), 0));
    if (o == nullptr) return nullptr;
    o->f.magic = kMagic;
    o->pd = &o->f.pdCfg.u.face;
    o->pd->maxFaceNum = maxFaceNum;
    o->resultSize = static_cast<uint32_t>(maxFaceNum) * 1956 + 1208 + IVF_fmmCalcSize(2);
    return o;
}

void WKFL_fdRecordFree(void* ctx) {
    if (valid(static_cast<Fd*>(ctx))) OSA_memUFree(ctx);
}

uint32_t WKFL_fdRecordOf(void* ctx, const void* result, uint8_t* out, uint32_t cap) {
    auto* o = static_cast<Fd*>(ctx);
    if (!valid(o) || result == nullptr || out == nullptr || cap < o->resultSize) return 0;
    uint8_t snap = 0;
    uint32_t track = 0;
    buildRecord(o, static_cast<const zvivs_vds_result_t*>(result), out, 0, &snap, &track);
    return kHead + headOf(out)->dataLen;
}

}  // extern "C"
