// Intelligent-data frames: self-describing binary frames that a business line hands to the
// platform for insertion into the channel's video stream. A frame is a 24-byte header ("ZVAV"),
// a payload and an 8-byte tail ("zvav"); it is returned as packets of at most 32768 bytes, each
// with a 128-byte IntelliFrameExtraInfo record in its extra data. Multi-byte fields are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

#include "shared/base/Component.h"
#include "shared/base/Mutex.h"
#include "shared/base/Packet.h"

struct VideoAnalysePacket;

namespace Zorvan {
namespace Intelli {
namespace Frame {

// The extra-data record of every piece (128 bytes; bytes not named are 0).
struct IntelliFrameExtraInfo {
    uint8_t classType;   // 'X'
    uint8_t firstPiece;  // 1 on the piece that begins the frame
    uint8_t lastPiece;   // 1 on the piece that ends the frame
    uint8_t reserved3;
    uint32_t channel;
    uint64_t pts;
    uint16_t subClass;  // 'S'; 'M' for piece kind 1
    uint8_t reserved18[6];
    uint32_t frameLength;
    uint32_t utcSeconds;
    uint8_t reserved32[40];
    uint32_t sequence;
    uint16_t utcMilliseconds;
    uint8_t reserved78[50];
};
static_assert(sizeof(IntelliFrameExtraInfo) == 128, "frame extra-data record");
static_assert(offsetof(IntelliFrameExtraInfo, pts) == 8, "frame extra-data record");
static_assert(offsetof(IntelliFrameExtraInfo, subClass) == 16, "frame extra-data record");
static_assert(offsetof(IntelliFrameExtraInfo, frameLength) == 24, "frame extra-data record");
static_assert(offsetof(IntelliFrameExtraInfo, utcSeconds) == 28, "frame extra-data record");
static_assert(offsetof(IntelliFrameExtraInfo, sequence) == 72, "frame extra-data record");
static_assert(offsetof(IntelliFrameExtraInfo, utcMilliseconds) == 76, "frame extra-data record");

struct IntelliFrameResult {
    uint64_t sequence = 0;
    uint64_t pts = 0;
    std::list<Memory::CPacket> pieces;
};

enum {
    frameHeaderSize = 24,
    frameTailSize = 8,
    framePieceMax = 32768,
    frameExtraSize = 128,
};

class IIntelliFrameHandler : public Component::IUnknown {
public:
    // Each sets the last error 0x10030010 and returns false unless a handler provides it.
    virtual bool makePacketFrame(IntelliFrameResult& result, const Memory::CPacket& source);
    virtual bool makeRuleStatFrame(IntelliFrameResult& result, const VideoAnalysePacket* packet);
    virtual bool makeFrame(const Memory::CPacket& frame, std::list<Memory::CPacket>& pieces,
                           int kind);
};

class CIntelliFrameHandler : public IIntelliFrameHandler {
public:
    // One handler per channel, created on first request; never destroyed.
    static CIntelliFrameHandler* instance(int32_t channel);

    explicit CIntelliFrameHandler(int32_t channel);
    ~CIntelliFrameHandler() override;

    void destroy() override;
    Infra::CVersion getVersion() override;
    // Wraps the source packet's bytes as the payload of one frame, cut into pieces (kind 2).
    bool makePacketFrame(IntelliFrameResult& result, const Memory::CPacket& source) override;
    // One frame listing rule id, rule type, vehicle count and queue length per rule event.
    bool makeRuleStatFrame(IntelliFrameResult& result, const VideoAnalysePacket* packet) override;
    // Cuts a finished frame into pieces of kind 1, 2 or 3; false (no pieces) when it cannot.
    bool makeFrame(const Memory::CPacket& frame, std::list<Memory::CPacket>& pieces,
                   int kind) override;

    bool isPtsUsable(uint64_t pts) const;
    bool isSvac() const { return m_svac; }
    int32_t getFramePtsNotCheck() const { return m_framePtsNotCheck; }

    // Packs a calendar time into the header's date-and-time word.
    static uint32_t packDateTime(int year, int month, int day, int hour, int minute, int second);

private:
    enum FrameKind { kindPacket = 0, kindRuleStat = 1, kindCount = 2 };
    // Fills the header; the sequence is taken from the kind's counter.
    uint32_t fillHeader(uint8_t* header, FrameKind kind, uint32_t frameLength);
    void fillResultTime(uint8_t* header, int64_t utc, uint64_t pts);
    void fillCurrentTime(uint8_t* header);
    static void finishHeader(uint8_t* header);

    int32_t m_channel;
    uint64_t m_counters[kindCount];
    Infra::CMutex m_mutex;
    bool m_svac;
    int32_t m_framePtsNotCheck;
};

}  // namespace Frame
}  // namespace Intelli
}  // namespace Zorvan
