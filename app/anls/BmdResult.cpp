// The body and vehicle detection service's result intake and getPacket: section 0 of the
// workflow's block becomes the packet with its objects, events, attribute blocks, face-quality
// entries and features, all copied into the service's own arrays.
#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/bmd_service.h"
#include "app/workflows/workflow_bmd_result.h"

namespace {

using anls::CSection;

constexpr uint64_t kStatPeriodMs = 20000;

uint8_t byteAt(const BMD_RZT_RECORD& r, uint32_t off) {
    return reinterpret_cast<const uint8_t*>(&r)[off];
}

// A 24-bit colour as uint16, uint8, 0.
void colour(uint8_t* at, uint32_t c) {
    anls::writeAt<uint16_t>(at, 0, static_cast<uint16_t>(c));
    at[2] = static_cast<uint8_t>(c >> 16);
    at[3] = 0;
}

void rect32(uint8_t* at, const BMD_RZT_RECT& r) {
    anls::writeAt<int32_t>(at, 0, r.left);
    anls::writeAt<int32_t>(at, 4, r.top);
    anls::writeAt<int32_t>(at, 8, r.right);
    anls::writeAt<int32_t>(at, 12, r.bottom);
}

uint8_t crossLine(uint32_t v) {
    return v == 1 ? 1 : v == 4 ? 2 : 0;
}

uint8_t kindOf(uint32_t type) {
    switch (type) {
        case BMD_RZT_FACE:
            return ANLS_OBJ_FACE;
        case BMD_RZT_HUMAN:
            return ANLS_OBJ_HUMAN;
        case BMD_RZT_VEHICLE:
            return ANLS_OBJ_VEHICLE;
        case BMD_RZT_NONMOTOR:
            return ANLS_OBJ_NON_MOTOR;
        default:
            return 0;
    }
}

void human(uint8_t* a, const BMD_RZT_RECORD& r) {
    uint32_t bits;
    std::memcpy(&bits, reinterpret_cast<const uint8_t*>(&r) + 112, 4);
    anls::writeAt<uint16_t>(a, 0, static_cast<uint16_t>(bits & 0x3fffu));
    a[2] = byteAt(r, BMD_RZT_AGE);
    a[3] = byteAt(r, BMD_RZT_UPPER);
    a[4] = byteAt(r, BMD_RZT_LOWER);
    a[5] = byteAt(r, 146);
    a[6] = byteAt(r, 147);
    colour(a + 8, r.upperColor);
    colour(a + 12, r.lowerColor);
    rect32(a + 16, r.bodyRect);
    BMD_RZT_RECT face;
    std::memcpy(&face, r.faceRect, sizeof face);
    rect32(a + 32, face);
    anls::writeAt<uint32_t>(a, 48, byteAt(r, 148));
    a[52] = byteAt(r, 125);
    a[55] = byteAt(r, 124);
    a[74] = r.hatType;
    a[112] = static_cast<uint8_t>((a[112] & 0xf0u) | ((bits >> 16) & 0x3u) |
                                  (((bits >> 18) & 0x3u) << 2));
    a[151] = crossLine(r.crossLine);
}

void nonMotor(uint8_t* a, const BMD_RZT_RECORD& r) {
    uint32_t bits;
    std::memcpy(&bits, reinterpret_cast<const uint8_t*>(&r) + 112, 4);
    uint32_t type, rider;
    std::memcpy(&type, r.typeInfo, 4);
    std::memcpy(&rider, r.typeInfo + 4, 4);
    anls::writeAt<uint32_t>(a, 0, type);
    anls::writeAt<uint16_t>(a, 4,
                            static_cast<uint16_t>((bits & 0xfffu) | (((bits >> 16) & 0x3u) << 12) |
                                                  (((bits >> 18) & 0x3u) << 14)));
    a[6] = byteAt(r, BMD_RZT_AGE);
    a[7] = byteAt(r, BMD_RZT_UPPER);
    a[8] = byteAt(r, BMD_RZT_LOWER);
    a[9] = static_cast<uint8_t>(rider);
    a[10] = byteAt(r, 124);
    a[11] = byteAt(r, 125);
    colour(a + 12, r.upperColor);
    colour(a + 16, r.lowerColor);
    a[34] = r.hatType;
    a[81] = crossLine(r.crossLine);
}

void face(uint8_t* a, const BMD_RZT_RECORD& r, uint8_t* quality) {
    uint8_t gender = static_cast<uint8_t>((r.attrBits >> 10) & 0x3u);
    a[0] = byteAt(r, BMD_RZT_GLASSES);
    a[1] = byteAt(r, BMD_RZT_AGE);
    a[2] = gender == 1 ? 2 : gender == 2 ? 1 : gender;
    a[3] = r.face[0];
    anls::writeAt<uint32_t>(a, 4, byteAt(r, BMD_RZT_EXPRESSION));
    for (int i = 0; i < 5; ++i) a[8 + i] = r.face[1 + i];
    quality[15] = byteAt(r, 141);
    anls::writeAt<uint8_t*>(a, 72, quality);
    a[80] = byteAt(r, 123);
    a[81] = byteAt(r, 122);
    std::memcpy(a + 84, reinterpret_cast<const uint8_t*>(&r) + 128, 8);
    std::memcpy(a + 92, reinterpret_cast<const uint8_t*>(&r) + 136, 4);
    anls::writeAt<uint32_t>(a, 96, byteAt(r, 140));
}

void vehicle(uint8_t* a, const BMD_RZT_RECORD& r, uint8_t* decorations) {
    int16_t info[4];
    std::memcpy(info, r.typeInfo, sizeof info);
    anls::writeAt<uint32_t>(a, 16, static_cast<uint32_t>(static_cast<uint16_t>(info[3])));
    anls::writeAt<int16_t>(a, 24, info[0]);
    anls::writeAt<int16_t>(a, 26, info[1]);
    anls::writeAt<int16_t>(a, 40, info[2]);
    a[28] = byteAt(r, 157);
    a[29] = byteAt(r, 156);
    uint32_t decoNum;
    std::memcpy(&decoNum, reinterpret_cast<const uint8_t*>(&r) + BMD_RZT_DECO_NUM, 4);
    if (decoNum > BMD_DECO_MAX) decoNum = BMD_DECO_MAX;
    for (uint32_t i = 0; i < decoNum; ++i) {
        uint8_t* e = decorations + 64 * i;
        rect32(e, r.decoRect[i]);
        uint32_t code = 0;
        switch (r.decoType[i]) {
            case 1:
                code = 0;
                break;
            case 4:
                code = 2;
                break;
            case 5:
                code = 3;
                break;
            case 7:
                code = 5;
                break;
            default:
                ANLS_WARN("unkown something found! ObjType: %d\n", r.decoType[i]);
                break;
        }
        anls::writeAt<uint32_t>(e, 16, code);
    }
    a[31] = static_cast<uint8_t>(decoNum);
    anls::writeAt<uint8_t*>(a, 32, decorations);
    a[76] = r.phoneMask;
    a[77] = r.phone;
    a[78] = static_cast<uint8_t>((r.smokingMask & 3u) | ((r.smoking & 3u) << 2) |
                                 ((r.beltMask & 3u) << 4) | ((r.belt & 3u) << 6));
    a[79] = byteAt(r, 116);
    rect32(a + 80, r.plateRect);
    anls::writeAt<int32_t>(a, 96, (r.plateRect.left + r.plateRect.right) >> 1);
    anls::writeAt<int32_t>(a, 100, (r.plateRect.top + r.plateRect.bottom) >> 1);
    anls::writeAt<int16_t>(a, 104, r.plateType);
    colour(a + 108, r.plateColor);
    anls::writeAt<uint32_t>(a, 124, r.plateId);
    a[173] = byteAt(r, 114);
    a[174] = byteAt(r, 115);
    a[185] = crossLine(r.crossLine);
}

void stats(bmdPriv* p, uint32_t kind) {
    __atomic_fetch_add(&p->objCnt, 1u, __ATOMIC_SEQ_CST);
    uint64_t now = anls::nowMs();
    if (p->statStart == 0) p->statStart = now;
    if (now - p->statStart >= kStatPeriodMs) {
        ANLS_bmdVdsStats(p);
        p->statStart = now;
    }
    uint32_t* c = kind == ANLS_OBJ_HUMAN       ? &p->humanCnt
                  : kind == ANLS_OBJ_NON_MOTOR ? &p->nonVechCnt
                  : kind == ANLS_OBJ_FACE      ? &p->faceCnt
                                               : &p->vechCnt;
    __atomic_fetch_add(c, 1u, __ATOMIC_SEQ_CST);
}

}  // namespace

extern "C" int ANLS_bmdVdsResult(VideoAnalyser* thiz, void* body) {
    if (thiz == nullptr || thiz->priv == nullptr || body == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    auto* p = static_cast<bmdPriv*>(thiz->priv);
    OSA_mutexLock(p->lock);
    anls::CFmmReader rd;
    int rc = rd.open(body);
    if (rc != 0) {
        ANLS_ERR("%s", rd.headerStatus() != 0    ? "IVF_fmmGetAhdr Fail!\n"
                       : rd.sectionStatus() != 0 ? "IVF_fmmGetShdr Fail!\n"
                                                 : "IVF_fmmCreate Fail!\n");
        rd.close();
        OSA_mutexUnlock(p->lock);
        return -1;
    }
    uint32_t len = 0;
    const uint8_t* s0 = rd.section(BMD_RZT_SEC_ANALYSE, &len);
    CSection sec(s0, len);
    const auto* hdr = sec.at<BMD_RZT_HEADER>(0);
    if (hdr == nullptr) {
        ANLS_ERR("pAnlyRzt is NULL!\n");
        rd.close();
        OSA_mutexUnlock(p->lock);
        return -1;
    }
    const uint32_t n = p->n;
    VideoAnalysePacket& pk = p->packet;
    std::memset(&pk, 0, sizeof pk);
    uint64_t t64;
    std::memcpy(&t64, reinterpret_cast<const uint8_t*>(hdr) + 24, 8);
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(t64 != 0 ? t64 : anls::nowMs()));
    pk.frameSeq = hdr->frmSeq;
    pk.utc = hdr->timeMs;
    pk.videoSource = static_cast<uint8_t>(p->videoSource);
    pk.snapFlag = 1;
    uint32_t w36;
    std::memcpy(&w36, reinterpret_cast<const uint8_t*>(hdr) + 36, 4);
    pk.utcMs = static_cast<uint16_t>(w36 / 1000);
    pk.objects = p->objects;
    pk.events = p->events;
    // The service word right after the events (the result's source word) is all ones here.
    pk.svcWord0 = ~uint64_t{0};
    pk.dataA = p->extraData;
    if (hdr->numOfObject != 0) {
        std::memset(p->objects, 0, sizeof(VideoAnalyseObject) * n);
        std::memset(p->events, 0, sizeof(VideoAnalyseEvent) * n);
        std::memset(p->attrs, 0, sizeof(VideoAnalyseAttr) * n);
        std::memset(p->decorations, 0, 64 * BMD_DECO_MAX);
    }
    // The track area behind the N records, cut to the extra-data buffer.
    if (hdr->numOfDetect != 0 || (t64 != 0 && hdr->trackLen != 0)) {
        const uint32_t trackAt = BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * n;
        uint32_t want = hdr->trackLen < BMD_EXTRA_BYTES ? hdr->trackLen : BMD_EXTRA_BYTES;
        if (trackAt < sec.length()) {
            uint32_t got =
                anls::boundedCopy(p->extraData, want, sec.data() + trackAt, sec.length() - trackAt);
            pk.dataALen = got;
        }
    }
    uint32_t records = hdr->numOfObject < n ? hdr->numOfObject : n;
    records = sec.fit(BMD_RZT_HEADER_SIZE, BMD_RZT_RECORD_SIZE, records);
    uint32_t features = sec.fit(BMD_RZT_FEATURE_OFFSET, BMD_RZT_FEATURE_SIZE, hdr->numOfFeature);
    uint32_t looked = 0;
    for (uint32_t k = 0; k < records; ++k) {
        const auto* r = sec.at<BMD_RZT_RECORD>(BMD_RZT_HEADER_SIZE + k * BMD_RZT_RECORD_SIZE);
        if (r->id == 0) continue;
        uint32_t out = pk.objectNum;
        VideoAnalyseObject& o = p->objects[out];
        uint8_t kind = kindOf(r->type);
        o.id = r->id;
        o.relatedId = kind == ANLS_OBJ_VEHICLE ? 0 : r->relativeId;
        o.kind = kind;
        o.released = 0;
        o.objClass = static_cast<uint8_t>(r->type);
        o.x1 = r->rect.left;
        o.y1 = r->rect.top;
        o.x2 = r->rect.right;
        o.y2 = r->rect.bottom;
        o.cx = (r->rect.left + r->rect.right) >> 1;
        o.cy = (r->rect.top + r->rect.bottom) >> 1;
        colour(o.color, r->color);
        o.frameId = r->frmSeq;
        o.attr = &p->attrs[out];
        uint8_t* a = o.attr->bytes;
        if (p->isPrintIvaDebug) {
            ANLS_DBG("sequence[%u] objectType[%u] objectId[%u]\n", r->frmSeq, r->type, r->id);
            ANLS_DBG("boundingBox left[%d] top[%d] right[%d] bottom[%d]\n", r->rect.left,
                     r->rect.top, r->rect.right, r->rect.bottom);
        }
        switch (kind) {
            case ANLS_OBJ_HUMAN:
                human(a, *r);
                break;
            case ANLS_OBJ_NON_MOTOR:
                nonMotor(a, *r);
                break;
            case ANLS_OBJ_FACE:
                face(a, *r, p->faceQuality + 32 * out);
                break;
            case ANLS_OBJ_VEHICLE: {
                vehicle(a, *r, p->decorations);
                // The plate text is the service's copy: the message goes when the intake returns.
                char* text = p->plateTexts + 65 * out;
                std::memset(text, 0, 65);
                std::memcpy(text, r->plateText, r->twoRow ? 64 : 16);
                o.text = text;
                o.textFixed = r->twoRow ? 1 : 0;
                break;
            }
            default:
                break;
        }
        stats(p, kind);
        if (features != 0 && looked < n) {
            ++looked;
            // The object's feature buffer, whether or not a block of its own follows (length 0).
            uint8_t* dst = p->features + static_cast<size_t>(BMD_FEATURE_BYTES) * out;
            o.extraData = dst;
            for (uint32_t j = 0; j < features; ++j) {
                const auto* f =
                    sec.at<BMD_RZT_FEATURE>(BMD_RZT_FEATURE_OFFSET + j * BMD_RZT_FEATURE_SIZE);
                if (f->id != r->id) continue;
                o.extraLen = anls::boundedCopy(
                    dst, BMD_FEATURE_BYTES, f->data,
                    f->length < BMD_RZT_FEATURE_DATA ? f->length : BMD_RZT_FEATURE_DATA);
                ANLS_DBG("[%s][%d]id:%u featureInfo len:%u\n", "ANLS_bmdResult",
                         static_cast<int>(out), r->id, o.extraLen);
                break;
            }
        }
        VideoAnalyseEvent& e = p->events[pk.eventNum];
        e.ruleId = static_cast<uint8_t>(r->ruleId);
        e.ruleType = kind == ANLS_OBJ_HUMAN       ? 151
                     : kind == ANLS_OBJ_NON_MOTOR ? 153
                     : kind == ANLS_OBJ_VEHICLE   ? 152
                     : r->relativeFlag == 2       ? 153
                                                  : 151;
        e.svc3 = static_cast<uint8_t>(r->frmSeq);
        e.objectId = r->id;
        e.objNumOfEvent = 1;
        e.objIds = nullptr;
        e.snapMark = 1;
        e.eventKind = static_cast<uint8_t>(r->blackList);
        e.action = r->seconds;
        pk.objectNum++;
        pk.eventNum++;
        ANLS_DBG("objectNumber=%d,eventNumber=%d\n", static_cast<int>(pk.objectNum),
                 static_cast<int>(pk.eventNum));
    }
    if (rd.close() != 0) ANLS_ERR("IVF_fmmDelete Fail!\n");
    OSA_mutexUnlock(p->lock);
    return 0;
}

extern "C" int ANLS_bmdVdsGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (thiz == nullptr || packet == nullptr) {
        ANLS_ERR("Param input error! thiz:%p, packet:%p\n", static_cast<void*>(thiz),
                 static_cast<void*>(packet));
        return -1;
    }
    auto* p = static_cast<bmdPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    return anls::takePacket(p->lock, p->packet, p->head, packet);
}
