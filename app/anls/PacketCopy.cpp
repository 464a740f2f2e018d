#include "app/anls/PacketCopy.h"

#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/AnlsService.h"
#include "app/anls/cdm_service.h"

namespace anls {

namespace {

constexpr uint32_t kCrowdScene = 37;
constexpr uint8_t kCrowdStaffEvent = 157, kCrowdCoverEvent = 5;  // rule types 157 and 517

}  // namespace

uint8_t* CPacketCopier::take(uint64_t len) {
    uint64_t at = (static_cast<uint64_t>(m_used) + 7u) & ~7ull;
    if (m_full || at > m_size || len > m_size - at) {
        if (!m_full) ANLS_ERR("buffer size is too small\n");
        m_full = true;
        return nullptr;
    }
    m_used = static_cast<uint32_t>(at + len);
    return m_buf + at;
}

void* CPacketCopier::dup(const void* src, uint64_t len) {
    if (src == nullptr) return nullptr;
    uint8_t* p = take(len);
    if (p != nullptr && len != 0) std::memcpy(p, src, len);
    return p;
}

void CPacketCopier::copyImage(VideoAnalyseImage*& img) {
    img = static_cast<VideoAnalyseImage*>(dup(img, sizeof(VideoAnalyseImage)));
    if (img == nullptr) return;
    img->data = img->length == 0 ? nullptr : dup(img->data, img->length);
    if (img->data == nullptr) img->length = 0;
}

void CPacketCopier::copyAttr(VideoAnalyseObject& o) {
    o.attr = static_cast<VideoAnalyseAttr*>(dup(o.attr, sizeof(VideoAnalyseAttr)));
    if (o.attr == nullptr) return;
    uint8_t* a = o.attr->bytes;
    auto follow = [&](uint32_t off, uint64_t len) {
        void* p = anls::readAt<void*>(a, off);
        anls::writeAt<void*>(a, off, len == 0 ? nullptr : dup(p, len));
    };
    switch (o.kind) {
        case ANLS_OBJ_VEHICLE:
            follow(ANLS_ATTR_VEH_BLOCK64, 64);
            follow(ANLS_ATTR_VEH_WIDGETS,
                   64ull * anls::readAt<uint8_t>(a, ANLS_ATTR_VEH_WIDGET_NUM));
            follow(ANLS_ATTR_VEH_BLOCK256, 256);
            // The feature version is copied as well, so it does not lead into the service.
            follow(ANLS_ATTR_VEH_FEATURE_VER, 32);
            break;
        case 5: {
            const char* s = anls::readAt<const char*>(a, ANLS_ATTR_K5_TEXT);
            anls::writeAt<void*>(a, ANLS_ATTR_K5_TEXT,
                                 s == nullptr ? nullptr : dup(s, std::strlen(s) + 1));
            break;
        }
        case ANLS_OBJ_FACE:
            follow(ANLS_ATTR_FACE_ENTRIES,
                   32ull * anls::readAt<uint8_t>(a, ANLS_ATTR_FACE_ENTRY_NUM));
            follow(ANLS_ATTR_FACE_QUALITY, 32);
            follow(ANLS_ATTR_FACE_BODY_BOX, 40);
            break;
        case ANLS_OBJ_NON_MOTOR: {
            follow(ANLS_ATTR_NM_PLATE, 256);
            auto* plate = anls::readAt<uint8_t*>(a, ANLS_ATTR_NM_PLATE);
            if (plate != nullptr) {
                void* t = anls::readAt<void*>(plate, ANLS_ATTR_NM_PLATE_TEXT);
                anls::writeAt<void*>(plate, ANLS_ATTR_NM_PLATE_TEXT, dup(t, 64));
            }
            break;
        }
        default:
            break;
    }
}

void CPacketCopier::copyObject(VideoAnalyseObject& o, uint32_t algType) {
    copyImage(o.image);
    if (o.text != nullptr) {
        uint64_t len = o.textFixed == 1 ? 64 : std::strlen(o.text) + 1;
        o.text = static_cast<char*>(dup(o.text, len));
    }
    copyAttr(o);
    o.points = static_cast<VideoAnalysePoints*>(dup(o.points, sizeof(VideoAnalysePoints)));
    if (o.points != nullptr) {
        uint64_t n = o.points->num > 0 ? static_cast<uint64_t>(o.points->num) : 0;
        o.points->points = n == 0 ? nullptr : static_cast<int32_t*>(dup(o.points->points, n * 8));
    }
    copyImage(o.image2);
    o.extraData = o.extraLen == 0 ? nullptr : dup(o.extraData, o.extraLen);
    o.track = static_cast<VideoAnalyseTrack*>(dup(o.track, sizeof(VideoAnalyseTrack)));
    // The trajectory of the track block belongs to the intrusion service's layout (scene types 0
    // and 135); other services lay out their block themselves and keep it pointer-free.
    if (o.track != nullptr && (algType == 0 || algType == 135))
        o.track->boxes =
            o.track->count == 0
                ? nullptr
                : static_cast<VideoAnalyseBox*>(dup(o.track->boxes, 16ull * o.track->count));
}

// The crowd-map events carry their change entries and the packet's object boxes behind pointers
// in the event's own bytes; the service rewrites both at its next result while the line still
// reads them on the not-real-time thread, so they are copied too. The events of one packet share
// one box array, copied once.
void CPacketCopier::copyCrowdDetails(VideoAnalyseEvent* events, uint32_t count) {
    const void* boxesFrom = nullptr;
    uint64_t boxesLen = 0;
    const CdmBox32* boxesTo = nullptr;
    auto boxes = [&](const CdmBox32* from, uint32_t n) -> const CdmBox32* {
        const uint64_t len = sizeof(CdmBox32) * static_cast<uint64_t>(n);
        if (from == nullptr || n == 0) return nullptr;
        if (from != boxesFrom || len > boxesLen) {
            boxesFrom = from;
            boxesLen = len;
            boxesTo = static_cast<const CdmBox32*>(dup(from, len));
        }
        return boxesTo;
    };
    auto changes = [&](const CdmChange* from, uint8_t n) {
        return n == 0 ? nullptr
                      : static_cast<const CdmChange*>(dup(from, sizeof(CdmChange) * uint64_t{n}));
    };
    // Both kinds of event hold the same members, at their own places.
    auto follow = [&](auto detail, uint8_t* at) {
        std::memcpy(&detail, at, sizeof detail);
        detail.changes = changes(detail.changes, detail.changeNum);
        detail.boxes = boxes(detail.boxes, detail.objectNum);
        std::memcpy(at, &detail, sizeof detail);
    };
    for (uint32_t i = 0; i < count && !m_full; ++i) {
        uint8_t* at = reinterpret_cast<uint8_t*>(&events[i]) + CDM_EVENT_DETAIL_AT;
        if (events[i].ruleType == kCrowdStaffEvent)
            follow(CdmStaffEventDetail{}, at);
        else if (events[i].ruleType == kCrowdCoverEvent)
            follow(CdmCoverEventDetail{}, at);
    }
}

bool CPacketCopier::copy(const VideoAnalysePacket& src, VideoAnalysePacket& dst, uint32_t algType) {
    dst = src;
    dst.objects = nullptr;
    if (src.objectNum != 0 && src.objects != nullptr) {
        dst.objects = static_cast<VideoAnalyseObject*>(dup(src.objects, 168ull * src.objectNum));
        for (uint32_t i = 0; dst.objects != nullptr && i < src.objectNum && !m_full; ++i)
            copyObject(dst.objects[i], algType);
    }
    dst.events = nullptr;
    if (src.eventNum != 0 && src.events != nullptr && !m_full) {
        dst.events = static_cast<VideoAnalyseEvent*>(dup(src.events, 136ull * src.eventNum));
        uint32_t objIndex = 0;
        for (uint32_t i = 0; dst.events != nullptr && i < src.eventNum && !m_full; ++i) {
            VideoAnalyseEvent& e = dst.events[i];
            uint32_t n = e.objNumOfEvent;
            e.objIds = n == 0 ? nullptr : static_cast<uint32_t*>(dup(e.objIds, 4ull * n));
            if (e.objects != nullptr && n != 0) {
                auto** list = reinterpret_cast<VideoAnalyseObject**>(take(8ull * n));
                e.objects = nullptr;
                if (list != nullptr) {
                    if (dst.objects == nullptr || objIndex + n > src.objectNum) {
                        // The run would pass the objects: its room stays reserved, the event
                        // gets no list rather than pointers of an earlier packet.
                        ANLS_ERR("objIndex err! \n");
                    } else {
                        for (uint32_t k = 0; k < n; ++k) list[k] = &dst.objects[objIndex + k];
                        objIndex += n;
                        e.objects = list;
                    }
                }
            } else {
                e.objects = nullptr;
            }
            e.extra =
                static_cast<VideoAnalyseEventExtra*>(dup(e.extra, sizeof(VideoAnalyseEventExtra)));
        }
        if (dst.events != nullptr && algType == kCrowdScene)
            copyCrowdDetails(dst.events, src.eventNum);
    }
    dst.dataA = src.dataALen == 0 ? nullptr : dup(src.dataA, src.dataALen);
    dst.dataB = src.dataBLen <= 0 ? nullptr : dup(src.dataB, static_cast<uint64_t>(src.dataBLen));
    dst.listA = src.listNum == 0
                    ? nullptr
                    : dup(src.listA, static_cast<uint64_t>(ANLS_LIST_A_SIZE) * src.listNum);
    dst.listB = src.listNum == 0
                    ? nullptr
                    : dup(src.listB, static_cast<uint64_t>(ANLS_LIST_B_SIZE) * src.listNum);
    dst.statBlock = nullptr;
    if (src.statBlock != nullptr &&
        anls::readAt<int32_t>(static_cast<const uint8_t*>(src.statBlock), 0) > 0)
        dst.statBlock = dup(src.statBlock, ANLS_STAT_BLOCK_SIZE);
    dst.varBlock =
        static_cast<VideoAnalyseVarBlock*>(dup(src.varBlock, sizeof(VideoAnalyseVarBlock)));
    if (dst.varBlock != nullptr)
        dst.varBlock->data =
            dst.varBlock->length == 0 ? nullptr : dup(dst.varBlock->data, dst.varBlock->length);
    dst.extBlock = dup(src.extBlock, ANLS_EXT_BLOCK_SIZE);
    return !m_full;
}

}  // namespace anls
