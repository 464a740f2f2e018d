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
#include "app/framework/Locales.h"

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
        for (const Json::Value& l : overlayLines(5)) out.push_back(l["text"]["Text"].asString());
        return out;
    }

    // The title the adapter got with the last text of kind 5.
    Json::Value lastWidget() {
        const std::vector<Json::Value> lines = overlayLines(5);
        return lines.empty() ? Json::Value() : lines.back()["widget"];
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
    // Each number after its translated label: cars, then remaining spaces.
    EXPECT_EQ(text, std::string(Zorvan::Manager::CLocales::translate("&com.CarNum")) + ": 5|" +
                        Zorvan::Manager::CLocales::translate("&RemainingParkSpace") + ": 3");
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

    // A change of a channel it has reaches that channel's counts.
    CIntelliParkingFlowStat* channel = CIntelliParkingFlowStat::instance(0);
    ASSERT_NE(channel, nullptr);
    channel->onConfigVideoWidget(
        "VideoWidget",
        std::make_shared<Json::Value>(parse(R"([{"ParkingFlowTitle": {"EncodeBlend": true,
            "ShowTotalNum": true, "ShowRemainderNum": true}}])")));
    EXPECT_TRUE(service.changeFlowStat(FlowStatChange{0, 6u | (2u << 16), 1, 0}));
    const std::string text = channel->getParkingFlowStatTitleString();
    EXPECT_NE(text.find(": 6|"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), ": 2") << text;
    // The process's channel shows nothing in the next cases.
    channel->onConfigVideoWidget("VideoWidget",
                                 std::make_shared<Json::Value>(Json::Value(Json::arrayValue)));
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

// A change shows at the next tick, once; with blending off no tick shows counts, also not the
// midnight one.
TEST_F(ParkingOverlay, aChangeShowsAtTheNextTickOnlyWhileBlendingIsOn) {
    m_overlay->onTimer(0);
    const size_t before = texts().size();
    ASSERT_TRUE(m_overlay->changeFlowStat(FlowStatChange{0, 5u | (3u << 16), 1, 0}));
    m_overlay->onTimer(0);
    std::vector<std::string> sent = texts();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back(), m_overlay->getParkingFlowStatTitleString());
    EXPECT_NE(sent.back().find(": 5|"), std::string::npos) << sent.back();
    // The text goes with the channel's title.
    EXPECT_EQ(lastWidget(),
              parse(R"({"EncodeBlend": true, "ShowTotalNum": true, "ShowRemainderNum": true})"));
    m_overlay->onTimer(0);
    EXPECT_EQ(texts().size(), before + 1);

    push("VideoWidget", parse(R"([{"ParkingFlowTitle": {"EncodeBlend": false, "ShowTotalNum": true,
                                                         "ShowRemainderNum": true}}])"));
    ASSERT_TRUE(m_overlay->changeFlowStat(FlowStatChange{0, 7u | (1u << 16), 1, 0}));
    EXPECT_EQ(m_overlay->getParkingFlowStatTitleString(), "");
    m_overlay->onTimer(0);
    m_now = seconds("2026-05-23 00:00:01");
    m_overlay->onTimer(0);
    sent = texts();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "");
}

// Each shown number has its part: cars, then remaining spaces.
TEST_F(ParkingOverlay, eachShownNumberHasItsPart) {
    ASSERT_TRUE(m_overlay->changeFlowStat(FlowStatChange{0, 5u | (3u << 16), 1, 0}));
    struct {
        bool total, remainder;
        const char* numbers;  // the numbers of the parts, in order
    } const cases[] = {
        {true, true, "5 3"}, {true, false, "5"}, {false, true, "3"}, {false, false, ""}};
    for (const auto& c : cases) {
        Json::Value widget(Json::arrayValue);
        widget[0]["ParkingFlowTitle"]["EncodeBlend"] = true;
        widget[0]["ParkingFlowTitle"]["ShowTotalNum"] = c.total;
        widget[0]["ParkingFlowTitle"]["ShowRemainderNum"] = c.remainder;
        push("VideoWidget", widget);
        const std::string text = m_overlay->getParkingFlowStatTitleString();
        std::string numbers;
        for (size_t at = text.find(": "); at != std::string::npos; at = text.find(": ", at + 1))
            numbers +=
                (numbers.empty() ? "" : " ") + std::to_string(std::stoi(text.substr(at + 2)));
        EXPECT_EQ(numbers, c.numbers) << text;
    }
    // A document without the channel's element leaves no title: the overlay goes.
    push("VideoWidget",
         parse(R"([{"ParkingFlowTitle": {"EncodeBlend": true, "ShowTotalNum": true}}])"));
    ASSERT_NE(m_overlay->getParkingFlowStatTitleString(), "");
    push("VideoWidget", Json::Value(Json::arrayValue));
    EXPECT_EQ(m_overlay->getParkingFlowStatTitleString(), "");
    EXPECT_EQ(texts().back(), "");
}

// Both parking scene names count, in the scene list or as the scene type; a channel that stops
// parking stops its timer, and a change of the counts starts it again.
TEST_F(ParkingOverlay, bothParkingScenesCountAndAChangeStartsTheTimer) {
    struct {
        const char* scene;
        int parking;
    } const cases[] = {
        {R"({"Type": "IntelliParking"})", 1},
        {R"({"Type": "Normal"})", 0},
        {R"({"Type": "ParkingSpace"})", 1},
        {R"({"TypeList": ["Normal"]})", 0},
        {R"({"Type": "", "TypeList": ["Normal", "IntelliParking"]})", 1},
        {R"({"Type": "Normal", "TypeList": ["ParkingSpace"]})", 1},
        {R"({"Type": "Parking", "TypeList": ["parkingspace"]})", 0},
    };
    for (const auto& c : cases) {
        Json::Value global(Json::arrayValue);
        global[0]["Scene"] = parse(c.scene);
        push("VideoAnalyseGlobal", global);
        EXPECT_EQ(m_overlay->currentScene(), c.parking) << c.scene;
        EXPECT_EQ(m_overlay->isTimerRunning(), c.parking == 1) << c.scene;
        // The overlay shows or goes at once, without waiting for a tick.
        ASSERT_FALSE(texts().empty());
        EXPECT_EQ(texts().back(), c.parking == 1 ? m_overlay->getParkingFlowStatTitleString() : "")
            << c.scene;
    }
    ASSERT_TRUE(m_overlay->changeFlowStat(FlowStatChange{0, 1, 1, 0}));
    EXPECT_TRUE(m_overlay->isTimerRunning());
}

// Only the first tick of a new day clears: counts that come after it stay.
TEST_F(ParkingOverlay, countsOfTheNewDayStayAfterItsFirstTick) {
    ASSERT_TRUE(m_overlay->changeFlowStat(FlowStatChange{0, 5u | (3u << 16), 1, 0}));
    m_overlay->onTimer(0);
    m_now = seconds("2026-05-23 00:00:01");
    m_overlay->onTimer(0);
    ASSERT_TRUE(m_overlay->changeFlowStat(FlowStatChange{0, 4u | (2u << 16), 1, 0}));
    m_now = seconds("2026-05-23 00:00:03");
    m_overlay->onTimer(0);
    m_now = seconds("2026-05-23 00:00:05");
    m_overlay->onTimer(0);
    const std::string text = m_overlay->getParkingFlowStatTitleString();
    EXPECT_NE(text.find(": 4|"), std::string::npos) << text;
    ASSERT_FALSE(texts().empty());
    EXPECT_EQ(texts().back(), text);
}

// The day the channel was made on is its first day at any hour: its first tick clears nothing.
TEST_F(ParkingOverlay, theFirstTickOnTheDayOfMakingKeepsTheCounts) {
    for (const char* made : {"2026-05-22 00:00:00", "2026-05-22 01:30:00", "2026-05-22 12:00:00",
                             "2026-05-22 23:59:59"}) {
        m_now = seconds(made);
        CIntelliParkingFlowStat overlay(
            0, [this] { return static_cast<std::time_t>(m_now.load()); }, false);
        ASSERT_TRUE(overlay.changeFlowStat(FlowStatChange{0, 5u | (3u << 16), 1, 0}));
        overlay.onTimer(0);
        const std::string text = overlay.getParkingFlowStatTitleString();
        EXPECT_NE(text.find(": 5|"), std::string::npos) << made << " " << text;
    }
}

// A channel that does not park shows no counts, whatever a new overlay configuration says.
TEST_F(ParkingOverlay, aChannelThatDoesNotParkShowsNoCountsOnAWidgetChange) {
    push("VideoAnalyseGlobal", parse(R"([{"Scene": {"Type": "Normal"}}])"));
    push("VideoWidget", parse(R"([{"ParkingFlowTitle": {"EncodeBlend": true, "ShowTotalNum": true,
                                                         "ShowRemainderNum": true}}])"));
    ASSERT_FALSE(texts().empty());
    EXPECT_EQ(texts().back(), "");
}
