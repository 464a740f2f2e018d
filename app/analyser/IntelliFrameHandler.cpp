#include "app/analyser/IntelliFrameHandler.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/EventRef.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Guard.h"
#include "shared/base/LastError.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {
namespace Frame {

namespace {

const uint8_t frameType = 0xF1;
const uint8_t frameSubType = 0x15;
const uint16_t ruleStatBlockType = 0x0051;

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void putTail(uint8_t* p, uint32_t frameLength) {
    std::memcpy(p, "zvav", 4);
    put32(p + 4, frameLength);
}

bool unsupported() {
    Infra::setLastError(errorReservedOperation);
    return false;
}

// The statistics of a rule event: the service hands one object per rule region, its id the
// rule id, whose attribute block holds the vehicle number (uint32 at 4) and the queue length
// (uint32 at 8).
bool findStatistics(const VideoAnalysePacket* packet, uint32_t ruleId, uint32_t& vehicles,
                    uint32_t& queue) {
    if (packet->objects == nullptr) return false;
    for (uint32_t i = 0; i < packet->objectNum; ++i) {
        const VideoAnalyseObject& o = packet->objects[i];
        if (o.id != ruleId || o.attr == nullptr) continue;
        std::memcpy(&vehicles, o.attr->bytes + 4, sizeof vehicles);
        std::memcpy(&queue, o.attr->bytes + 8, sizeof queue);
        return true;
    }
    return false;
}

}  // namespace

// ---- IIntelliFrameHandler ----

bool IIntelliFrameHandler::makePacketFrame(IntelliFrameResult&, const Memory::CPacket&) {
    return unsupported();
}

bool IIntelliFrameHandler::makeRuleStatFrame(IntelliFrameResult&, const VideoAnalysePacket*) {
    return unsupported();
}

bool IIntelliFrameHandler::makeFrame(const Memory::CPacket&, std::list<Memory::CPacket>&, int) {
    return unsupported();
}

// ---- CIntelliFrameHandler ----

CIntelliFrameHandler* CIntelliFrameHandler::instance(int32_t channel) {
    static std::mutex* mutex = new std::mutex;
    static auto* handlers = new std::map<int32_t, std::unique_ptr<CIntelliFrameHandler>>;
    std::lock_guard<std::mutex> lock(*mutex);
    std::unique_ptr<CIntelliFrameHandler>& handler = (*handlers)[channel];
    if (!handler) handler.reset(new CIntelliFrameHandler(channel));
    if (!handler) {
        APP_WARN("The CIntelliFrameHandler create failed!\n");
        return nullptr;
    }
    return handler.get();
}

CIntelliFrameHandler::CIntelliFrameHandler(int32_t channel)
    : m_channel(channel), m_counters{0, 0}, m_svac(false), m_framePtsNotCheck(0) {
    Json::Value svac;
    if (CAppDefinition::instance()->getProductDefinitionFromRemote("SVACModule", svac)) {
        const Json::Value& support = jsonMember(svac, "Support");
        if (support.isBool()) m_svac = support.asBool();
    }
    Json::Value caps;
    if (CAppDefinition::instance()->getValue("IntelliFrameCaps", caps) && caps.isObject()) {
        const Json::Value& notCheck = jsonMember(caps, "PtsNotCheck");
        if (notCheck.isInt()) m_framePtsNotCheck = notCheck.asInt();
    }
    APP_INFO("appinfo m_framePtsNotCheck:%d status:%s\n", m_framePtsNotCheck,
             m_framePtsNotCheck == 1 ? "notCheck" : "needCheck");
}

CIntelliFrameHandler::~CIntelliFrameHandler() {}

void CIntelliFrameHandler::destroy() {}

Infra::CVersion CIntelliFrameHandler::getVersion() {
    return Infra::CVersion("CIntelliFrameHandler", 1, 0, 0, "", __DATE__);
}

uint32_t CIntelliFrameHandler::packDateTime(int year, int month, int day, int hour, int minute,
                                            int second) {
    return (static_cast<uint32_t>(second) & 0x3F) | ((static_cast<uint32_t>(minute) & 0x3F) << 6) |
           ((static_cast<uint32_t>(hour) & 0x1F) << 12) |
           ((static_cast<uint32_t>(day) & 0x1F) << 17) |
           ((static_cast<uint32_t>(month) & 0x0F) << 22) |
           ((static_cast<uint32_t>(year - 2000) & 0x3F) << 26);
}

bool CIntelliFrameHandler::isPtsUsable(uint64_t pts) const {
    if (m_framePtsNotCheck == 1) return true;
    uint64_t now = Infra::getCurrentMilliSecond();
    uint64_t diff = now > pts ? now - pts : pts - now;
    return diff < 3600000;
}

uint32_t CIntelliFrameHandler::fillHeader(uint8_t* header, FrameKind kind, uint32_t frameLength) {
    std::memset(header, 0, frameHeaderSize);
    std::memcpy(header, "ZVAV", 4);
    header[4] = frameType;
    header[5] = frameSubType;
    header[6] = static_cast<uint8_t>(m_channel);
    uint64_t sequence;
    {
        Infra::CGuard guard(m_mutex);
        sequence = m_counters[kind]++;
    }
    put32(header + 8, static_cast<uint32_t>(sequence));
    put32(header + 12, frameLength);
    return static_cast<uint32_t>(sequence);
}

void CIntelliFrameHandler::fillResultTime(uint8_t* header, int64_t utc, uint64_t pts) {
    Infra::CTime t(static_cast<uint64_t>(utc < 0 ? 0 : utc));
    put32(header + 16, packDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second));
    put16(header + 20, static_cast<uint16_t>(m_svac ? pts / 1000 : pts));
}

void CIntelliFrameHandler::fillCurrentTime(uint8_t* header) {
    Infra::CTime t = Infra::CTime::getCurrentTime();
    put32(header + 16, packDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second));
    put16(header + 20, static_cast<uint16_t>(Infra::getCurrentMilliSecond()));
}

void CIntelliFrameHandler::finishHeader(uint8_t* header) {
    header[22] = 0;
    uint32_t sum = 0;
    for (int i = 0; i < 23; ++i) sum += header[i];
    header[23] = static_cast<uint8_t>(sum);
}

bool CIntelliFrameHandler::makePacketFrame(IntelliFrameResult& result,
                                           const Memory::CPacket& source) {
    if (!source.valid() || source.getBuffer() == nullptr) {
        APP_WARN("packet is not valid\n");
        return false;
    }
    uint64_t sourceLength = source.getLength();
    uint64_t length64 = sourceLength + frameHeaderSize + frameTailSize;
    if (length64 > 0xFFFFFFFFu) {
        APP_WARN("packet is not valid\n");
        return false;
    }
    uint32_t length = static_cast<uint32_t>(length64);
    uint8_t header[frameHeaderSize];
    uint32_t sequence = fillHeader(header, kindPacket, length);
    fillCurrentTime(header);
    finishHeader(header);

    Memory::CPacket frame(length, frameExtraSize);
    if (!frame.valid() || frame.getBuffer() == nullptr) {
        APP_WARN("framePacket is not valid\n");
        return false;
    }
    uint8_t* p = frame.getBuffer();
    std::memcpy(p, header, frameHeaderSize);
    if (sourceLength != 0) std::memcpy(p + frameHeaderSize, source.getBuffer(), sourceLength);
    putTail(p + frameHeaderSize + sourceLength, length);
    frame.setLength(length);

    uint64_t pts = Infra::getCurrentMilliSecond();
    IntelliFrameExtraInfo info;
    std::memset(&info, 0, sizeof info);
    info.pts = pts;
    info.utcSeconds = static_cast<uint32_t>(Infra::CTime::getCurrentTime().makeTime());
    info.utcMilliseconds = static_cast<uint16_t>(pts);
    info.sequence = sequence;
    if (frame.getExtraData() != nullptr) std::memcpy(frame.getExtraData(), &info, sizeof info);

    // Only a whole frame is handed out: a frame whose cutting failed is not sent in part.
    if (!makeFrame(frame, result.pieces, 2)) {
        result.pieces.clear();
        return false;
    }
    result.sequence = sequence;
    result.pts = pts;
    return true;
}

bool CIntelliFrameHandler::makeRuleStatFrame(IntelliFrameResult& result,
                                             const VideoAnalysePacket* packet) {
    if (packet == nullptr) return false;
    uint32_t count = packet->events != nullptr ? packet->eventNum : 0;
    uint64_t length64 = 16ull * count + 40;
    if (length64 > 0xFFFFFFFFu) return false;
    uint32_t length = static_cast<uint32_t>(length64);
    uint64_t pts = packetPts(*packet);
    uint8_t header[frameHeaderSize];
    uint32_t sequence = fillHeader(header, kindRuleStat, length);
    if (isPtsUsable(pts))
        fillResultTime(header, packet->utc, pts);
    else
        fillCurrentTime(header);
    finishHeader(header);

    Memory::CPacket frame(length, frameExtraSize);
    if (!frame.valid() || frame.getBuffer() == nullptr) return false;
    uint8_t* p = frame.getBuffer();
    std::memcpy(p, header, frameHeaderSize);
    uint8_t* block = p + frameHeaderSize;
    put16(block, ruleStatBlockType);
    put16(block + 2, 0);
    put32(block + 4, 16 * count + 8);
    for (uint32_t i = 0; i < count; ++i) {
        const VideoAnalyseEvent& e = packet->events[i];
        uint8_t* r = block + 8 + 16 * static_cast<size_t>(i);
        std::memset(r, 0, 16);
        put16(r, 16);
        r[3] = e.ruleId;
        put16(r + 4, e.ruleType);
        uint32_t vehicles = 0, queue = 0;
        if (findStatistics(packet, e.ruleId, vehicles, queue)) {
            put16(r + 8, static_cast<uint16_t>(vehicles));
            put16(r + 10, static_cast<uint16_t>(queue));
        }
    }
    putTail(block + 8 + 16 * static_cast<size_t>(count), length);
    frame.setLength(length);

    IntelliFrameExtraInfo info;
    std::memset(&info, 0, sizeof info);
    info.classType = 'X';
    info.subClass = 'S';
    info.firstPiece = 1;
    info.lastPiece = 1;
    info.channel = static_cast<uint32_t>(m_channel);
    info.pts = pts;
    info.utcSeconds = static_cast<uint32_t>(packet->utc);
    info.utcMilliseconds = packet->utcMs;
    info.sequence = sequence;
    info.frameLength = length;
    if (frame.getExtraData() != nullptr) std::memcpy(frame.getExtraData(), &info, sizeof info);

    result.pieces.clear();
    result.pieces.push_back(frame);
    result.sequence = sequence;
    result.pts = pts;
    return true;
}

bool CIntelliFrameHandler::makeFrame(const Memory::CPacket& frame,
                                     std::list<Memory::CPacket>& pieces, int kind) {
    const uint8_t* extra = frame.getExtraData();
    if (extra == nullptr || frame.getExtraSize() < sizeof(IntelliFrameExtraInfo)) {
        APP_ERROR("apperror getExtraData() is NULL\n");
        return false;
    }
    IntelliFrameExtraInfo source;
    std::memcpy(&source, extra, sizeof source);
    pieces.clear();
    if (kind < 1 || kind > 3) {
        APP_WARN("CIntelliFrameHandler::makeFrame=%d is NOT support\n", kind);
        return false;
    }
    uint64_t total = frame.getLength();
    uint64_t remaining = total;
    const uint8_t* position = frame.getBuffer();
    while (remaining != 0) {
        uint64_t size = std::min<uint64_t>(remaining, framePieceMax);
        Memory::CPacket piece(size, frameExtraSize);
        if (!piece.valid() || piece.getBuffer() == nullptr) {
            APP_WARN("CIntelliFrameHandler::makeFrame CPacket failed\n");
            pieces.clear();
            return false;
        }
        if (piece.getExtraData() == nullptr) {
            APP_WARN("CIntelliFrameHandler::makeFrame info is NULL\n");
            pieces.clear();
            return false;
        }
        IntelliFrameExtraInfo info;
        std::memset(&info, 0, sizeof info);
        info.classType = 'X';
        info.subClass = kind == 1 ? 'M' : 'S';
        info.channel = static_cast<uint32_t>(m_channel);
        info.pts = source.pts;
        info.utcSeconds = source.utcSeconds;
        info.utcMilliseconds = source.utcMilliseconds;
        info.sequence = source.sequence;
        info.frameLength = static_cast<uint32_t>(total);
        info.firstPiece = remaining == total ? 1 : 0;
        info.lastPiece = remaining <= framePieceMax ? 1 : 0;
        std::memcpy(piece.getExtraData(), &info, sizeof info);
        std::memcpy(piece.getBuffer(), position, size);
        piece.setLength(size);
        pieces.push_back(piece);
        position += size;
        remaining -= size;
    }
    return true;
}

}  // namespace Frame
}  // namespace Intelli
}  // namespace Zorvan
