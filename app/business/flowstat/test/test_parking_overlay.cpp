// The parking counts overlay of an intelligent-parking channel on the stand-in platform: the
// text, the scene that shows it, the midnight reset, as the adapter receives them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/flowstat/ParkingFlowStat.h"

using namespace Zorvan::Intelli;
using stattest::parse;
using stattest::seconds;

namespace {

class ParkingOverlay : public stattest::StatTest {
protected:
    void SetUp() override {
        StatTest::SetUp();
        Json::Value configs(Json::objectValue);
        configs["VideoWidget"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < 20; ++i)
            configs["VideoWidget"][i]["ParkingFlowTitle"] =
                parse(R"({"EncodeBlend": true, "ShowTotalNum": true, "ShowRemainderNum": true})");
        configs["VideoAnalyseGlobal"] =
            parse(R"([{"Scene": {"Type": "Normal", "TypeList": ["ParkingSpace"]}}])");
        platform(Json::Value(Json::objectValue), configs, 1);
        m_now = seconds("2026-05-22 23:59:58");
        m_overlay.reset(new CIntelliParkingFlowStat(
            0, [this] { return static_cast<std::time_t>(m_now.load()); }, false));
    }
    void TearDown() override {
        m_overlay.reset();
        StatTest::TearDown();
    }
    // The texts of overlay kind 5 on channel 0, in order.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        std::ifstream in(root() + "/scenario/out/platform.jsonl");
        std::string line;
        while (std::getline(in, line)) {
            const Json::Value l = parse(line);
            if (l["event"].asString() == "overlayText" && l["kind"].asInt() == 5)
                out.push_back(l["text"]["Text"].asString());
        }
        return out;
    }

    std::atomic<long long> m_now{0};
    std::unique_ptr<CIntelliParkingFlowStat> m_overlay;
};

}  // namespace

TEST_F(ParkingOverlay, countsShowWhileTheChannelParksAndClearAtMidnight) {
    EXPECT_EQ(m_overlay->currentScene(), 1);
    EXPECT_TRUE(m_overlay->isTimerRunning());
    FlowStatChange change{0, 5u | (3u << 16), 1, 0};
    ASSERT_TRUE(m_overlay->changeFlowStat(change));
    const std::string text = m_overlay->getParkingFlowStatTitleString();
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 1) << text;
    EXPECT_NE(text.find(": 5|"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), ": 3") << text;
    m_overlay->onTimer(0);
    m_overlay->onTimer(0);
    std::vector<std::string> sent = texts();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), text);
    const size_t afterChange = sent.size();
    // The first tick of the next day shows zeros.
    m_now = seconds("2026-05-23 00:00:01");
    m_overlay->onTimer(0);
    sent = texts();
    ASSERT_EQ(sent.size(), afterChange + 1);
    EXPECT_NE(sent.back().find(": 0|"), std::string::npos) << sent.back();
    // A new overlay configuration shows at once, without waiting for a tick.
    const std::string zeros = sent.back();
    push("VideoWidget", parse(R"([{"ParkingFlowTitle": {"EncodeBlend": true, "ShowTotalNum": true,
                                                         "ShowRemainderNum": false}}])"));
    sent = texts();
    // (The process's own parking service, when an earlier case made it, shows its channel too.)
    ASSERT_GE(sent.size(), afterChange + 2);
    EXPECT_EQ(sent.back(), zeros.substr(0, zeros.find('|')));
    // Another scene (listing none of the parking ones) removes the overlay and stops the timer.
    push("VideoAnalyseGlobal", parse(R"([{"Scene": {"Type": "Normal", "TypeList": ["Normal"]}}])"));
    EXPECT_FALSE(m_overlay->isTimerRunning());
    EXPECT_EQ(texts().back(), "");
}

// With its own timer (the first tick comes at once, from the timer's thread, while the channel is
// still being set up) a change shows at a later tick.
TEST_F(ParkingOverlay, theTimerOfAParkingChannelShowsAChangeAtItsNextTick) {
    m_overlay.reset(new CIntelliParkingFlowStat(
        0, [this] { return static_cast<std::time_t>(m_now.load()); }, true));
    EXPECT_TRUE(m_overlay->isTimerRunning());
    ASSERT_TRUE(m_overlay->changeFlowStat(FlowStatChange{0, 4u | (2u << 16), 1, 0}));
    const std::string text = m_overlay->getParkingFlowStatTitleString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> sent = texts();
        shown = !sent.empty() && sent.back() == text;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << text;
    m_overlay.reset();
}

TEST_F(ParkingOverlay, changesOfOtherKindsAreRefused) {
    CFlowStat service;
    FlowStatChange change{0, 1, 2, 0};
    EXPECT_FALSE(service.changeFlowStat(change));
    FlowStatQueryResult result{};
    EXPECT_FALSE(service.queryFlowStat(parse(R"({"class": "Other", "channel": 0})"), result));
}

// The service answers only for a product that counts parking, an intelligent-parking query and a
// channel it has; a change of a channel it has not is taken without effect.
TEST_F(ParkingOverlay, theServiceAnswersOnlyForParkingProductsAndChannels) {
    m_overlay.reset();
    CFlowStat unsupported;
    EXPECT_FALSE(unsupported.changeFlowStat(FlowStatChange{16, 1, 1, 0}));
    FlowStatQueryResult untouched{};
    untouched.bytes[0] = 9;
    EXPECT_FALSE(unsupported.queryFlowStat(parse(R"({"class": "IntelliParking", "channel": 0})"),
                                           untouched));
    EXPECT_EQ(untouched.bytes[0], 9);

    // A product that counts parking, on a channel that does not park (no timer is started).
    Json::Value configs(Json::objectValue);
    configs["VideoAnalyseGlobal"] = parse(R"([{"Scene": {"Type": "Normal"}}])");
    platform(parse(R"({"IntelliParkingFlowStat": {"SupportDetection": true}})"), configs, 1);
    CFlowStat service;
    struct {
        const char* info;
        bool answer;
    } queries[] = {
        {R"({"class": "IntelliParking", "channel": 0})", true},
        {R"({"class": "IntelliParking", "channel": 16})", false},
        {R"({"class": "IntelliParking", "channel": -1})", false},
        {R"({"class": "Other", "channel": 0})", false},
        {R"({"channel": 0})", false},
    };
    for (const auto& q : queries) {
        FlowStatQueryResult result{};
        std::memset(result.bytes, 7, sizeof result.bytes);
        EXPECT_EQ(service.queryFlowStat(parse(q.info), result), q.answer) << q.info;
        EXPECT_EQ(result.bytes[0], q.answer ? 3 : 7) << q.info;
        for (size_t i = 1; i < sizeof result.bytes; ++i)
            ASSERT_EQ(result.bytes[i], q.answer ? 0 : 7) << q.info << " byte " << i;
    }
    EXPECT_TRUE(service.changeFlowStat(FlowStatChange{16, 1, 1, 0}));
    EXPECT_TRUE(service.changeFlowStat(FlowStatChange{-1, 1, 1, 0}));
    EXPECT_FALSE(service.changeFlowStat(FlowStatChange{16, 1, 2, 0}));
}

TEST_F(ParkingOverlay, theServiceIsOnePerProcessReachedByItsRegisteredName) {
    registerFlowStatFactory();
    registerFlowStatFactory();
    CFlowStat* service = CFlowStat::instance();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(CFlowStat::instance(), service);
    Zorvan::Component::TComPtr<IFlowStat> found =
        Zorvan::Component::getComponentInstance<IFlowStat>(Zorvan::Component::ClassID::local,
                                                           Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(found);
    EXPECT_EQ(found.get(), static_cast<IFlowStat*>(service));
    EXPECT_TRUE(found->reservedCall());
}

// The configuration holds the titles of 16 channels: a 17th element is no channel's.
TEST_F(ParkingOverlay, onlyTheFirstSixteenTitlesAreKept) {
    for (int channel : {15, 16}) {
        CIntelliParkingFlowStat overlay(
            channel, [this] { return static_cast<std::time_t>(m_now.load()); }, false);
        ASSERT_TRUE(overlay.changeFlowStat(FlowStatChange{channel, 5u | (3u << 16), 1, 0}));
        EXPECT_EQ(overlay.getParkingFlowStatTitleString().empty(), channel == 16) << channel;
    }
}
