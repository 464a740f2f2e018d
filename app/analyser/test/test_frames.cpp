#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "app/analyser/IntelliFrameHandler.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/config/AppDefinition.h"
#include "app/config/PlatformComponents.h"
#include "shared/base/LastError.h"
#include "shared/base/Time.h"

using namespace Zorvan::Intelli::Frame;
using Zorvan::Memory::CPacket;

namespace {

uint32_t get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The frame as a reader of the video stream sees it.
struct ParsedFrame {
    bool ok = false;
    uint8_t type = 0, subType = 0, channel = 0;
    uint32_t sequence = 0, length = 0, dateTime = 0;
    uint16_t timeLow = 0;
    std::vector<uint8_t> payload;
};

ParsedFrame parseFrame(const std::vector<uint8_t>& bytes) {
    ParsedFrame f;
    if (bytes.size() < 32 || std::memcmp(bytes.data(), "ZVAV", 4) != 0) return f;
    const uint8_t* h = bytes.data();
    unsigned sum = 0;
    for (int i = 0; i < 23; ++i) sum += h[i];
    // Byte 7 is reserved and byte 22 the extension length: both 0.
    if (static_cast<uint8_t>(sum) != h[23] || h[7] != 0 || h[22] != 0) return f;
    f.type = h[4];
    f.subType = h[5];
    f.channel = h[6];
    f.sequence = get32(h + 8);
    f.length = get32(h + 12);
    f.dateTime = get32(h + 16);
    f.timeLow = get16(h + 20);
    if (f.length != bytes.size()) return f;
    const uint8_t* tail = h + f.length - 8;
    if (std::memcmp(tail, "zvav", 4) != 0 || get32(tail + 4) != f.length) return f;
    f.payload.assign(h + 24, tail);
    f.ok = true;
    return f;
}

std::vector<uint8_t> join(const std::list<CPacket>& pieces) {
    std::vector<uint8_t> bytes;
    for (const CPacket& p : pieces)
        bytes.insert(bytes.end(), p.getBuffer(), p.getBuffer() + p.getLength());
    return bytes;
}

IntelliFrameExtraInfo extraOf(const CPacket& p) {
    IntelliFrameExtraInfo info;
    std::memcpy(&info, p.getExtraData(), sizeof info);
    return info;
}

int yearOf(uint32_t dateTime) {
    return static_cast<int>(dateTime >> 26) + 2000;
}

class FrameTest : public antest::AnalyserTest {};

}  // namespace

TEST_F(FrameTest, packetFramesAreCutInto32KPieces) {
    CIntelliFrameHandler handler(2);
    struct Case {
        size_t source;
        std::vector<uint64_t> pieces;
    } cases[] = {{70000, {32768, 32768, 4496}}, {32736, {32768}}, {0, {32}}};
    for (const Case& c : cases) {
        CPacket source(c.source == 0 ? 1 : c.source);
        source.setLength(0);  // a new packet counts its whole size as used
        std::vector<uint8_t> bytes(c.source);
        for (size_t i = 0; i < c.source; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
        if (c.source != 0) source.putBuffer(bytes.data(), bytes.size());
        IntelliFrameResult result;
        const int64_t before = Zorvan::Infra::CTime::getCurrentTime().makeTime();
        ASSERT_TRUE(handler.makePacketFrame(result, source)) << c.source;
        const int64_t after = Zorvan::Infra::CTime::getCurrentTime().makeTime();
        ASSERT_EQ(result.pieces.size(), c.pieces.size()) << c.source;
        size_t i = 0;
        for (const CPacket& piece : result.pieces) {
            EXPECT_EQ(piece.getLength(), c.pieces[i]) << c.source << " " << i;
            IntelliFrameExtraInfo info = extraOf(piece);
            EXPECT_EQ(info.classType, 'X');
            EXPECT_EQ(info.subClass, 'S');
            EXPECT_EQ(info.firstPiece, i == 0 ? 1 : 0);
            EXPECT_EQ(info.lastPiece, i + 1 == c.pieces.size() ? 1 : 0);
            EXPECT_EQ(info.frameLength, c.source + 32);
            EXPECT_EQ(info.channel, 2u);
            // The local time in seconds since 1970.
            EXPECT_GE(info.utcSeconds, before);
            EXPECT_LE(info.utcSeconds, after);
            EXPECT_EQ(info.sequence, result.sequence);
            EXPECT_EQ(info.pts, result.pts);
            EXPECT_EQ(info.utcMilliseconds, static_cast<uint16_t>(result.pts));
            ++i;
        }
        ParsedFrame f = parseFrame(join(result.pieces));
        ASSERT_TRUE(f.ok) << c.source;
        EXPECT_EQ(f.type, 0xF1);
        EXPECT_EQ(f.subType, 0x15);
        EXPECT_EQ(f.channel, 2);
        EXPECT_EQ(f.payload, bytes);
        // The packet frame carries the current local date.
        EXPECT_EQ(yearOf(f.dateTime), Zorvan::Infra::CTime::getCurrentTime().year);
    }
    // Sequences of a kind follow one another.
    IntelliFrameResult a, b;
    CPacket one(4);
    std::memcpy(one.getBuffer(), "abcd", 4);
    ASSERT_TRUE(handler.makePacketFrame(a, one));
    ASSERT_TRUE(handler.makePacketFrame(b, one));
    EXPECT_EQ(b.sequence, a.sequence + 1);
    EXPECT_FALSE(handler.makePacketFrame(a, CPacket()));
}

TEST_F(FrameTest, ruleStatisticsFrames) {
    CIntelliFrameHandler handler(3);
    VideoAnalysePacket packet;
    std::memset(&packet, 0, sizeof packet);
    // 2021-06-15 10:20:30 UTC; a PTS two hours away from the clock.
    packet.utc = 1623752430;
    packet.utcMs = 250;
    uint64_t now = Zorvan::Infra::getCurrentMilliSecond();
    packet.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(now + 7200000));

    IntelliFrameResult empty;
    ASSERT_TRUE(handler.makeRuleStatFrame(empty, &packet));
    ASSERT_EQ(empty.pieces.size(), 1u);
    ParsedFrame f = parseFrame(join(empty.pieces));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.length, 40u);
    EXPECT_EQ(f.channel, 3);
    EXPECT_EQ(get16(f.payload.data()), 0x0051);
    EXPECT_EQ(get16(f.payload.data() + 2), 0);  // reserved
    EXPECT_EQ(get32(f.payload.data() + 4), 8u);
    EXPECT_EQ(yearOf(f.dateTime), Zorvan::Infra::CTime::getCurrentTime().year);  // PTS unusable

    // Two events; only the first has its region's statistics.
    VideoAnalyseEvent events[2];
    std::memset(events, 0, sizeof events);
    events[0].ruleId = 4;
    events[0].ruleType = 197;
    events[1].ruleId = 5;
    events[1].ruleType = 198;
    VideoAnalyseAttr attr;
    std::memset(&attr, 0, sizeof attr);
    uint32_t vehicles = 0x12345, queue = 9;
    std::memcpy(attr.bytes + 4, &vehicles, 4);
    std::memcpy(attr.bytes + 8, &queue, 4);
    VideoAnalyseObject region;
    std::memset(&region, 0, sizeof region);
    region.id = 4;
    region.attr = &attr;
    packet.events = events;
    packet.eventNum = 2;
    packet.objects = &region;
    packet.objectNum = 1;
    packet.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(now));  // usable now
    IntelliFrameResult result;
    result.pieces.emplace_back(8);  // what an earlier call left is replaced
    ASSERT_TRUE(handler.makeRuleStatFrame(result, &packet));
    ASSERT_EQ(result.pieces.size(), 1u);
    f = parseFrame(join(result.pieces));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.length, 72u);
    EXPECT_EQ(f.sequence, 1u);  // its own counter
    Zorvan::Infra::CTime local(static_cast<uint64_t>(packet.utc));
    EXPECT_EQ(f.dateTime,
              CIntelliFrameHandler::packDateTime(local.year, local.month, local.day, local.hour,
                                                 local.minute, local.second));
    EXPECT_EQ(f.timeLow, static_cast<uint16_t>(now));
    const uint8_t* r = f.payload.data() + 8;
    EXPECT_EQ(get16(r), 16);
    EXPECT_EQ(r[3], 4);
    EXPECT_EQ(get16(r + 4), 197);
    EXPECT_EQ(get16(r + 8), 0x2345);
    EXPECT_EQ(get16(r + 10), 9);
    EXPECT_EQ(r[16 + 3], 0x05);
    EXPECT_EQ(get16(r + 16 + 8), 0);
    EXPECT_EQ(get16(r + 16 + 10), 0);
    IntelliFrameExtraInfo info = extraOf(result.pieces.front());
    // The recorder puts the frame in step with the video by the result's own time stamp.
    EXPECT_EQ(info.pts, static_cast<uint64_t>(now));
    EXPECT_EQ(result.pts, static_cast<uint64_t>(now));
    EXPECT_EQ(result.sequence, 1u);
    EXPECT_EQ(info.utcSeconds, 1623752430u);
    EXPECT_EQ(info.utcMilliseconds, 250);
    EXPECT_EQ(info.frameLength, 72u);
    EXPECT_EQ(info.channel, 3u);
    EXPECT_EQ(info.sequence, 1u);
    EXPECT_EQ(info.classType, 'X');
    EXPECT_EQ(info.subClass, 'S');
    EXPECT_EQ(info.firstPiece, 1);
    EXPECT_EQ(info.lastPiece, 1);

    // The two kinds number their frames apart.
    IntelliFrameResult packetFrame;
    CPacket one(1);
    ASSERT_TRUE(handler.makePacketFrame(packetFrame, one));
    EXPECT_EQ(packetFrame.sequence, 0u);
    EXPECT_FALSE(handler.makeRuleStatFrame(result, nullptr));
}

// The date and time field as a reader unpacks it.
TEST_F(FrameTest, dateAndTimePackIntoTheirBits) {
    EXPECT_EQ(CIntelliFrameHandler::packDateTime(2021, 6, 15, 10, 20, 30),
              30u | (20u << 6) | (10u << 12) | (15u << 17) | (6u << 22) | (21u << 26));
    EXPECT_EQ(CIntelliFrameHandler::packDateTime(2063, 12, 31, 23, 59, 59),
              59u | (59u << 6) | (23u << 12) | (31u << 17) | (12u << 22) | (63u << 26));
}

// With the SVAC module the time low part of a result's frame is the PTS in seconds.
TEST_F(FrameTest, theSvacModuleTakesThePtsInSeconds) {
    auto pd = Zorvan::Intelli::Platform::pdService();
    ASSERT_TRUE(pd);
    pd->setProductDefinition("SVACModule", antest::parse(R"({"Support": true})"));
    struct NoSvacAfterwards {
        std::shared_ptr<Zorvan::Intelli::IPdService> pd;
        ~NoSvacAfterwards() { pd->setProductDefinition("SVACModule", Json::Value()); }
    } restore{pd};
    CIntelliFrameHandler handler(0);
    VideoAnalysePacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.utc = 1623752430;
    const uint64_t now = Zorvan::Infra::getCurrentMilliSecond();
    packet.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(now));
    IntelliFrameResult result;
    ASSERT_TRUE(handler.makeRuleStatFrame(result, &packet));
    ParsedFrame f = parseFrame(join(result.pieces));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.timeLow, static_cast<uint16_t>(now / 1000));
}

// The product's "IntelliFrameCaps" decides whether a result's PTS is trusted without checking it
// against the clock; only the integer 1 does.
TEST_F(FrameTest, aProductThatDoesNotCheckThePtsTakesTheResultsTime) {
    struct Case {
        const char* definition;
        int32_t notCheck;
        bool resultTime;
    } cases[] = {
        {R"({"IntelliFrameCaps": {"PtsNotCheck": 1}})", 1, true},
        {R"({"IntelliFrameCaps": {"PtsNotCheck": 2}})", 2, false},
        {R"({"IntelliFrameCaps": {"PtsNotCheck": "1"}})", 0, false},
        {R"({"IntelliFrameCaps": [1]})", 0, false},
        {R"({})", 0, false},
    };
    struct FreshDefinitionAfterwards {
        ~FreshDefinitionAfterwards() { Zorvan::Intelli::CAppDefinition::destroyInstance(); }
    } restore;
    for (const Case& c : cases) {
        antest::writeUnder(m_root.path(), "app/pd/ProductDefinition", c.definition);
        Zorvan::Intelli::CAppDefinition::destroyInstance();
        CIntelliFrameHandler handler(0);
        EXPECT_EQ(handler.getFramePtsNotCheck(), c.notCheck) << c.definition;
        VideoAnalysePacket packet;
        std::memset(&packet, 0, sizeof packet);
        packet.utc = 1623752430;  // 2021
        const uint64_t far = Zorvan::Infra::getCurrentMilliSecond() + 7200000;
        packet.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(far));
        IntelliFrameResult result;
        ASSERT_TRUE(handler.makeRuleStatFrame(result, &packet));
        ParsedFrame f = parseFrame(join(result.pieces));
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(yearOf(f.dateTime) == 2021, c.resultTime) << c.definition;
        if (c.resultTime) {
            EXPECT_EQ(f.timeLow, static_cast<uint16_t>(far)) << c.definition;
        }
    }
}

TEST_F(FrameTest, cuttingRefusesWhatItCannotDo) {
    CIntelliFrameHandler handler(0);
    std::list<CPacket> pieces;
    CPacket noExtra(64);
    noExtra.setLength(64);
    pieces.emplace_back(8);
    EXPECT_FALSE(handler.makeFrame(noExtra, pieces, 2));
    CPacket frame(64, 128);
    frame.setLength(64);
    EXPECT_FALSE(handler.makeFrame(frame, pieces, 4));
    EXPECT_TRUE(pieces.empty());
    ASSERT_TRUE(handler.makeFrame(frame, pieces, 1));
    EXPECT_EQ(extraOf(pieces.front()).subClass, 'M');
    EXPECT_EQ(CIntelliFrameHandler::instance(5), CIntelliFrameHandler::instance(5));
    EXPECT_NE(CIntelliFrameHandler::instance(5), CIntelliFrameHandler::instance(6));
}

// A frame handler that provides none of the frame operations refuses each of them with the
// reserved-operation error, leaving the caller's pieces as they were.
TEST_F(FrameTest, operationsAHandlerDoesNotProvideAreRefused) {
    struct Bare : IIntelliFrameHandler {
        void destroy() override {}
        Zorvan::Infra::CVersion getVersion() override {
            return Zorvan::Infra::CVersion("Bare", 1, 0, 0, "", "");
        }
    } bare;
    IntelliFrameResult result;
    result.pieces.emplace_back(8);
    CPacket source(4);
    VideoAnalysePacket packet;
    std::memset(&packet, 0, sizeof packet);
    const std::function<bool()> calls[] = {
        [&] { return bare.makePacketFrame(result, source); },
        [&] { return bare.makeRuleStatFrame(result, &packet); },
        [&] { return bare.makeFrame(source, result.pieces, 2); },
    };
    for (const auto& call : calls) {
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(call());
        EXPECT_EQ(Zorvan::Infra::getLastError(), 0x10030010);
        EXPECT_EQ(result.pieces.size(), 1u);
    }
}

// An event count whose frame length would not fit the header's 32-bit field gives no frame; the
// events are not read.
TEST_F(FrameTest, anEventCountPastTheFrameLengthIsRefused) {
    CIntelliFrameHandler handler(0);
    VideoAnalysePacket packet;
    std::memset(&packet, 0, sizeof packet);
    VideoAnalyseEvent one;
    std::memset(&one, 0, sizeof one);
    packet.events = &one;
    packet.eventNum = 0x10000000;  // 16 x count + 40 bytes: past 4 GiB
    IntelliFrameResult result;
    result.sequence = 77;
    EXPECT_FALSE(handler.makeRuleStatFrame(result, &packet));
    EXPECT_TRUE(result.pieces.empty());
    EXPECT_EQ(result.sequence, 77u);
    // The counter is untouched: the next frame is still the first of its kind.
    packet.eventNum = 1;
    ASSERT_TRUE(handler.makeRuleStatFrame(result, &packet));
    EXPECT_EQ(result.sequence, 0u);
}
