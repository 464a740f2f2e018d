// The object-detection service's result intake and getPacket: a snapshot-event block becomes
// events and objects with their attribute blocks, features, plate texts and uuids; a
// track-information block becomes human events and the overlay bytes. Everything the packet
// points to is the service's own copy, one per record.
#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/object_service.h"
#include "app/workflows/workflow_bmd_v2_result.h"

namespace {

using anls::CSection;

void box32(uint8_t* at, const void* rec, uint32_t off) {
    for (int i = 0; i < 4; ++i)
        anls::writeAt<int32_t>(at, 4 * i, anls::readAt<int16_t>(rec, off + 2 * i));
}

uint8_t releasedOf(uint8_t state) {
    switch (state) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 4;
        case 4:
            return 3;
        default:
            return 1;
    }
}

// Human bits of the record {0-1 gender, 2-3 bag, 4-5 umbrella, 6-7 carried, 8-9 hat} as the
// packet wants them {0-1 bag, 2-3 umbrella, 4-5 carried, 6-7 hat, 10-11 gender}.
uint16_t personBits(uint16_t r) {
    return static_cast<uint16_t>(((r >> 2) & 0xffu) | ((r & 3u) << 10));
}

void version(uint8_t* at, const BMDV2_RZT_FEATURE* f) {
    size_t n = strnlen(f->version, sizeof f->version);
    if (n > 31) n = 31;
    std::memset(at, 0, 32);
    std::memcpy(at, f->version, n);
}

struct Intake {
    objPriv* p;
    const CSection* features;
    uint32_t featuresTaken = 0;

    const BMDV2_RZT_FEATURE* featureOf(uint32_t id) const {
        const uint8_t* c = features->at<uint8_t>(0);
        if (c == nullptr) return nullptr;
        uint32_t num = features->fit(8, sizeof(BMDV2_RZT_FEATURE), *c);
        for (uint32_t i = 0; i < num; ++i) {
            const auto* f = features->at<BMDV2_RZT_FEATURE>(8 + i * sizeof(BMDV2_RZT_FEATURE));
            if (f->id == id) return f;
        }
        return nullptr;
    }

    // One snapshot record into object o and attribute block n; false for an unsupported type.
    bool record(const BMDV2_RZT_RECORD& r, uint32_t n, VideoAnalyseObject& o) {
        const uint8_t* rec = reinterpret_cast<const uint8_t*>(&r);
        uint8_t* a = p->attrBlocks[n].bytes;
        std::memset(a, 0, ANLS_ATTR_SIZE);
        uint32_t versionAt = 0;
        switch (r.type) {
            case BMDV2_RZT_HUMAN:
                o.kind = ANLS_OBJ_HUMAN;
                o.relatedId = r.relatedId;
                anls::writeAt<uint16_t>(a, 0,
                                        personBits(anls::readAt<uint16_t>(rec, BMDV2_HUM_BITS)));
                a[2] = rec[BMDV2_HUM_AGE];
                a[3] = rec[BMDV2_HUM_UPPER];
                a[4] = rec[BMDV2_HUM_LOWER];
                a[5] = rec[BMDV2_HUM_BYTE78];
                std::memcpy(a + 8, rec + BMDV2_HUM_UPPER_COLOR, 3);
                std::memcpy(a + 12, rec + BMDV2_HUM_LOWER_COLOR, 3);
                box32(a + 16, rec, 8);
                a[52] =
                    static_cast<uint8_t>((anls::readAt<uint16_t>(rec, BMDV2_HUM_BITS) >> 10) & 3u);
                a[55] = rec[BMDV2_HUM_HAIR];
                a[74] = rec[BMDV2_HUM_HAT_TYPE];
                versionAt = 76;
                break;
            case BMDV2_RZT_VEHICLE: {
                o.kind = ANLS_OBJ_VEHICLE;
                anls::writeAt<uint32_t>(a, 16, anls::readAt<uint16_t>(rec, BMDV2_VEH_TYPE));
                anls::writeAt<uint32_t>(a, 20, rec[BMDV2_VEH_DIRECTION]);
                anls::writeAt<uint16_t>(a, 24, anls::readAt<uint16_t>(rec, BMDV2_VEH_LOGO));
                anls::writeAt<uint16_t>(a, 26, anls::readAt<uint16_t>(rec, BMDV2_VEH_SERIES));
                a[28] = rec[BMDV2_VEH_BYTE84];
                a[29] = rec[BMDV2_VEH_SIDE_BITS];
                uint8_t widgets = rec[BMDV2_VEH_WIDGET_NUM] < OBJ_WIDGETS_MAX
                                      ? rec[BMDV2_VEH_WIDGET_NUM]
                                      : OBJ_WIDGETS_MAX;
                uint8_t* w = p->widgets + 64ull * OBJ_WIDGETS_MAX * n;
                std::memset(w, 0, 64 * OBJ_WIDGETS_MAX);
                for (uint8_t i = 0; i < widgets; ++i) {
                    box32(w + 64 * i, rec, BMDV2_VEH_WIDGET_BOXES + 8u * i);
                    anls::writeAt<uint32_t>(w + 64 * i, 16, rec[BMDV2_VEH_WIDGET_KINDS + i]);
                }
                a[31] = widgets;
                anls::writeAt<uint8_t*>(a, 32, w);
                anls::writeAt<uint16_t>(a, 40, anls::readAt<uint16_t>(rec, BMDV2_VEH_YEAR));
                a[76] = rec[BMDV2_VEH_BELT_VALID];
                a[77] = rec[BMDV2_VEH_BELT_MASK];
                a[78] = static_cast<uint8_t>((rec[BMDV2_VEH_SMOKE_VALID] & 3u) |
                                             ((rec[BMDV2_VEH_SMOKE_MASK] & 3u) << 2) |
                                             ((rec[BMDV2_VEH_PHONE_VALID] & 3u) << 4) |
                                             ((rec[BMDV2_VEH_PHONE_MASK] & 3u) << 6));
                box32(a + 80, rec, BMDV2_VEH_PLATE_BOX);
                anls::writeAt<int32_t>(a, 96,
                                       (anls::readAt<int16_t>(rec, BMDV2_VEH_PLATE_BOX) +
                                        anls::readAt<int16_t>(rec, BMDV2_VEH_PLATE_BOX + 4)) >>
                                           1);
                anls::writeAt<int32_t>(a, 100,
                                       (anls::readAt<int16_t>(rec, BMDV2_VEH_PLATE_BOX + 2) +
                                        anls::readAt<int16_t>(rec, BMDV2_VEH_PLATE_BOX + 6)) >>
                                           1);
                anls::writeAt<uint16_t>(a, 104, anls::readAt<uint16_t>(rec, BMDV2_VEH_PLATE_TYPE));
                std::memcpy(a + 108, rec + BMDV2_VEH_PLATE_COLOR, 3);
                anls::writeAt<uint32_t>(a, 124, anls::readAt<uint32_t>(rec, BMDV2_VEH_PLATE_ID));
                // The plate text: this record's own copy, not the message's.
                char* text = p->plateTexts + 64ull * n;
                std::memcpy(text, rec + BMDV2_VEH_PLATE_TEXT, 64);
                o.text = text;
                o.textFixed = rec[BMDV2_VEH_PLATE_ENCODING];
                std::memcpy(o.color, rec + BMDV2_VEH_COLOR, 3);
                versionAt = 128;  // a pointer to the version here
                break;
            }
            case BMDV2_RZT_NONMOTOR: {
                o.kind = ANLS_OBJ_NON_MOTOR;
                o.relatedId = r.relatedId;
                anls::writeAt<uint32_t>(a, 0, anls::readAt<uint16_t>(rec, BMDV2_NM_TYPE));
                uint16_t bits = anls::readAt<uint16_t>(rec, BMDV2_NM_RIDER_BITS);
                anls::writeAt<uint16_t>(a, 4, personBits(bits));
                a[6] = rec[BMDV2_NM_RIDER_AGE];
                a[7] = rec[BMDV2_NM_RIDER_UPPER];
                a[8] = rec[BMDV2_NM_RIDER_LOWER];
                a[9] = rec[BMDV2_NM_RIDERS];
                a[10] = rec[BMDV2_NM_RIDER_HAIR];
                a[11] = static_cast<uint8_t>((bits >> 10) & 3u);
                std::memcpy(a + 12, rec + BMDV2_NM_RIDER_UPPER_COLOR, 3);
                std::memcpy(a + 16, rec + BMDV2_NM_RIDER_LOWER_COLOR, 3);
                a[34] = rec[BMDV2_NM_RIDER_HAT_TYPE];
                versionAt = 36;
                uint8_t* plate = p->nonMotorPlates + 256ull * n;
                char* ptext = p->nonMotorPlateTexts + 64ull * n;
                std::memset(plate, 0, 256);
                std::memcpy(ptext, rec + BMDV2_NM_PLATE_TEXT, 64);
                plate[47] = rec[BMDV2_NM_PLATE_CODE + 1];
                anls::writeAt<uint32_t>(plate, 48, anls::readAt<uint32_t>(rec, BMDV2_NM_PLATE_ID));
                anls::writeAt<char*>(plate, 56, ptext);
                box32(plate + 64, rec, BMDV2_NM_PLATE_BOX);
                anls::writeAt<uint8_t*>(a, 200, plate);
                std::memcpy(o.color, rec + BMDV2_NM_COLOR, 3);
                break;
            }
            case BMDV2_RZT_FACE: {
                o.kind = ANLS_OBJ_FACE;
                o.relatedId = r.relatedId;
                uint8_t g = rec[BMDV2_FACE_GENDER];
                uint8_t bits = rec[BMDV2_FACE_BITS];
                a[0] = rec[BMDV2_FACE_GLASSES];
                a[1] = rec[BMDV2_FACE_AGE];
                a[2] = g == 1 ? 2 : g == 2 ? 1 : 0;
                a[3] = rec[BMDV2_FACE_SKIN];
                anls::writeAt<uint32_t>(a, 4, rec[BMDV2_FACE_EXPRESSION]);
                a[8] = bits & 3u;
                a[9] = (bits >> 2) & 3u;
                a[10] = rec[BMDV2_FACE_ATTRACTIVE];
                a[11] = (bits >> 4) & 3u;
                a[12] = (bits >> 6) & 3u;
                versionAt = ANLS_ATTR_FACE_FEATURE_VERSION;
                break;
            }
            default:
                ANLS_WARN("not support objType %d\n", static_cast<int>(r.type));
                return false;
        }
        o.attr = &p->attrBlocks[n];
        // Feature by id, while fewer than n features were taken.
        if (featuresTaken < p->n) {
            const BMDV2_RZT_FEATURE* f = featureOf(r.id);
            if (f != nullptr) {
                uint8_t* dst =
                    p->featureVectors + static_cast<size_t>(OBJ_FEATURE_BYTES) * featuresTaken;
                uint32_t len = f->length < OBJ_FEATURE_BYTES ? f->length : OBJ_FEATURE_BYTES;
                std::memcpy(dst, f->data, len);
                o.extraData = dst;
                o.extraLen = len;
                if (versionAt == 128) {
                    char* v = p->featureVersions + 32ull * n;
                    version(reinterpret_cast<uint8_t*>(v), f);
                    anls::writeAt<char*>(a, 128, v);
                } else {
                    version(a + versionAt, f);
                }
                ++featuresTaken;
            }
        }
        return true;
    }
};

}  // namespace

extern "C" int ANLS_bmdResult(VideoAnalyser* thiz, void* body) {
    if (thiz == nullptr || body == nullptr) {
        ANLS_ERR("invalid args, thiz:%p pResult:%p\n", static_cast<void*>(thiz), body);
        return -1;
    }
    auto* p = static_cast<objPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is null\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    anls::CFmmReader rdr;
    int rc = rdr.open(body);
    if (rc != 0) {
        if (rdr.headerStatus() != 0)
            ANLS_ERR("IVF_fmmGetAhdr fail, status:%d\n", rdr.headerStatus());
        else if (rdr.sectionStatus() != 0)
            ANLS_ERR("IVF_fmmGetShdr fail, status:%d\n", rdr.sectionStatus());
        else
            ANLS_ERR("IVF_fmmCreate fail, status:%d\n", rc);
        rdr.close();
        OSA_mutexUnlock(p->lock);
        return -1;
    }
    CSection s0 = rdr.view(BMDV2_RZT_SEC_HEAD);
    CSection s1 = rdr.view(BMDV2_RZT_SEC_HUMANS);
    CSection s2 = rdr.view(BMDV2_RZT_SEC_OVERLAY);
    CSection s3 = rdr.view(BMDV2_RZT_SEC_FEATURES);
    const auto* hdr = s0.at<BMDV2_RZT_HEADER>(0);
    if (hdr == nullptr) {
        ANLS_ERR("pAlyRzt is null\n");
        rdr.close();
        OSA_mutexUnlock(p->lock);
        return 0;
    }
    VideoAnalysePacket& pk = p->packet;
    std::memset(&pk, 0, sizeof pk);
    std::memset(p->events, 0, sizeof(VideoAnalyseEvent) * OBJ_ARRAY);
    std::memset(p->objects, 0, sizeof(VideoAnalyseObject) * OBJ_ARRAY);
    std::memset(p->attrBlocks, 0, sizeof(VideoAnalyseAttr) * p->n);
    std::memset(p->uuidBlocks, 0, sizeof(VideoAnalyseTrack) * p->n);
    std::memset(p->nonMotorPlates, 0, 256ull * p->n);
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(anls::nowMs()));
    pk.frameSeq = hdr->frmSeq;
    pk.utc = static_cast<int32_t>(hdr->seconds);
    pk.videoSource = static_cast<uint8_t>(p->videoSource);
    pk.snapFlag = 1;
    pk.utcMs = static_cast<uint16_t>(hdr->microseconds / 1000);
    pk.objects = p->objects;
    pk.events = p->events;
    pk.svcWord1 = -1;
    pk.dataA = p->track;
    if (s2.valid() && s2.length() != 0) {
        if (s2.length() > OBJ_TRACK_BYTES) {
            ANLS_WARN("track buf is over size 8KB\n");
        } else {
            std::memcpy(p->track, s2.data(), s2.length());
            pk.dataALen = s2.length();
        }
    }
    // Humans of a track frame.
    const uint32_t* hc = s1.at<uint32_t>(4);
    uint32_t frm1 = s1.valid() && s1.length() >= 4 ? *s1.at<uint32_t>(0) : 0;
    uint32_t humans = hc == nullptr ? 0 : s1.fit(8, sizeof(BMDV2_RZT_HUMAN_ENTRY), *hc);
    for (uint32_t i = 0; i < humans && pk.eventNum < OBJ_ARRAY && pk.objectNum < OBJ_ARRAY; ++i) {
        const auto* h = s1.at<BMDV2_RZT_HUMAN_ENTRY>(8 + i * sizeof(BMDV2_RZT_HUMAN_ENTRY));
        VideoAnalyseEvent& e = p->events[pk.eventNum++];
        e.ruleId = static_cast<uint8_t>(h->ruleId);
        e.ruleType = static_cast<uint8_t>(h->ruleType);
        e.svc3 = static_cast<uint8_t>(frm1);
        e.objectId = h->id;
        e.objNumOfEvent = 1;
        e.attribute = 1;
        VideoAnalyseObject& o = p->objects[pk.objectNum++];
        o.id = h->id;
        o.kind = ANLS_OBJ_HUMAN;
        o.released = releasedOf(h->state);
        o.x1 = h->box.x1;
        o.y1 = h->box.y1;
        o.x2 = h->box.x2;
        o.y2 = h->box.y2;
        o.cx = (o.x1 + o.x2) >> 1;
        o.cy = (o.y1 + o.y2) >> 1;
        o.frameId = frm1;
    }
    // Snapshot records.
    Intake in{p, &s3};
    uint32_t recs = s0.fit(sizeof(BMDV2_RZT_HEADER), sizeof(BMDV2_RZT_RECORD), hdr->recordNum);
    for (uint32_t k = 0; k < recs; ++k) {
        const auto* r =
            s0.at<BMDV2_RZT_RECORD>(sizeof(BMDV2_RZT_HEADER) + k * sizeof(BMDV2_RZT_RECORD));
        ANLS_DBG("%s event objId:%u objType:%d frmSeq:%u relId:%u timeStamp:%u\n", "ANLS_bmdResult",
                 r->id, static_cast<int>(r->type), r->frmSeq, r->relatedId, r->todSeconds);
        if (pk.objectNum >= p->n || pk.eventNum >= p->n || k >= p->n || pk.objectNum >= OBJ_ARRAY) {
            ANLS_WARN("packet alert over size, objectNum:%u extraNum:%u\n", pk.objectNum, k);
            break;
        }
        VideoAnalyseObject& o = p->objects[pk.objectNum];
        std::memset(&o, 0, sizeof o);
        if (!in.record(*r, k, o)) {
            std::memset(&o, 0, sizeof o);
            continue;
        }
        o.id = r->id;
        o.frameId = r->frmSeq;
        o.released = 0;
        o.x1 = r->box.x1;
        o.y1 = r->box.y1;
        o.x2 = r->box.x2;
        o.y2 = r->box.y2;
        o.cx = (o.x1 + o.x2) >> 1;
        o.cy = (o.y1 + o.y2) >> 1;
        if (r->uuid[0] != '\0') {
            VideoAnalyseTrack& u = p->uuidBlocks[k];
            std::memcpy(u.uuid, r->uuid, 22);
            o.track = &u;
        }
        VideoAnalyseEvent& e = p->events[pk.eventNum];
        e.ruleId = r->ruleId;
        e.ruleType = r->ruleType;
        e.svc3 = static_cast<uint8_t>(r->frmSeq);
        e.objectId = r->id;
        e.objNumOfEvent = 1;
        e.snapMark = 1;
        e.action = r->todSeconds;
        pk.objectNum++;
        pk.eventNum++;
    }
    if (rdr.close() != 0) ANLS_ERR("IVF_fmmDelete fail, status:%d\n", -1);
    OSA_mutexUnlock(p->lock);
    return 0;
}

extern "C" int ANLS_bmdGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (thiz == nullptr || packet == nullptr) {
        ANLS_ERR("Param input error! thiz:%p, packet:%p\n", static_cast<void*>(thiz),
                 static_cast<void*>(packet));
        return -1;
    }
    auto* p = static_cast<objPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    return anls::takePacket(p->lock, p->packet, p->head, packet);
}
