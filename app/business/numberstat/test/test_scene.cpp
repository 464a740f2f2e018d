// The people-counting scene: the statistics timer and count maps at start, events stamped with
// the rule's preset, the split between notifications and frame events, the 500 ms track frames
// and the stereo element.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "app/business/numberstat/test/LineTestEnv.h"
#include "app/config/AppDefinition.h"
#include "app/framework/IntelliHandler.h"
#include "shared/base/Base64.h"
#include "shared/base/Log.h"
#include "shared/base/ScopedLogLevel.h"
#include "shared/base/TimerManager.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using nstest::LineTest;
using stattest::parse;

namespace {

const char* kSupported = R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["NumberStat"]}})";

// A handler that answers every event with three events of its rule.
class ThreeEvents : public IIntelliHandler {
public:
    using IIntelliHandler::IIntelliHandler;
    void handleEvent(const CEventRef& event, bool, Json::Value& doc, Json::Value&) override {
        doc = Json::Value(Json::arrayValue);
        for (int i = 0; i < 3; ++i) {
            Json::Value e;
            e["Code"] = "ManNumDetection";
            e["Data"]["RuleId"] = event.getEvent()->ruleId;
            e["Data"]["Index"] = i;
            doc.append(e);
        }
    }
};

class NumberStat_Scene : public LineTest {
protected:
    // The track-frame timer's row of the timer table, and the manager's time of the table.
    struct TimerRow {
        unsigned long elapsed = 0, next = 0, running = 0, period = 0, timeout = 0;
        int used = 0;
    };
    static bool trackFrameTimer(TimerRow& row) {
        const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelInfo);
        const std::string table =
            kv::test::captured([] { Zorvan::Infra::CTimerManager::instance()->dumpTimers(); });
        const size_t head = table.find("Timers: ( ");
        const size_t at = table.find("SendNumtrackFrame ");
        return head != std::string::npos && at != std::string::npos &&
               std::sscanf(table.c_str() + head, "Timers: ( %lu", &row.elapsed) == 1 &&
               std::sscanf(table.c_str() + at + std::strlen("SendNumtrackFrame "),
                           "%lu %lu %lu %d/%lu", &row.next, &row.running, &row.period, &row.used,
                           &row.timeout) == 5;
    }
    int lines(const std::string& file) {
        std::ifstream in(root() + "/scenario/out/" + file);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(NumberStat_Scene, startRunsTheStatisticsTimerOnlyWithACountingLineAndFillsTheMaps) {
    struct Case {
        const char* definition;
        const char* rules;
        bool timer;
    } const cases[] = {
        {kSupported, R"([{"Type": "ManNumDetection", "Config": {"AreaID": 3}}])", false},
        {kSupported, R"([{"Type": "QueueDetection", "Config": {"AreaID": 4}}])", false},
        {kSupported,
         R"([{"Type": "NumberStat", "PtzPresetId": 1, "Config": {"AreaID": 2}},
             {"Type": "NumberStat", "Config": {"AreaID": 6}},
             {"Type": "QueueDetection", "PtzPresetId": 5, "Config": {"AreaID": 300}},
             {"Type": "ManNumDetection", "PtzPresetId": -1, "Config": {"AreaID": 3}}])",
         true},
        // A product without people counting touches no server: the running timer runs on.
        {"{}", R"([{"Type": "ManNumDetection", "Config": {"AreaID": 2}}])", true},
    };
    for (const Case& c : cases) {
        start(c.definition, c.rules);
        // Running from an earlier start, so that a stop is seen.
        ASSERT_TRUE(m_server->start());
        m_scene->beforeStartSettingInter();
        EXPECT_EQ(m_server->isTimerRunning(), c.timer) << c.rules;
        EXPECT_TRUE(m_scene->isSendTimerRunning());
        if (c.timer && std::strcmp(c.definition, kSupported) == 0) {
            const AreaCountMap lines = m_scene->numberStatAreas();
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines.at(1).count(2), 1u);
            EXPECT_EQ(lines.at(0).count(6), 1u);
            const AreaCountMap queues = m_scene->queueCounts();
            ASSERT_EQ(queues.count(5), 1u);
            EXPECT_EQ(queues.at(5).at(300).areaId, 300 % 256);
            // A preset that is not unsigned enters the rule under plan 0.
            EXPECT_EQ(m_scene->manNumCounts().at(0).count(3), 1u);
            // A count made before the next start is kept.
            m_scene->setAreaCount(29, 7, 5, 300);
            m_scene->initAreaMaps();
            EXPECT_EQ(m_scene->queueCounts().at(5).at(300).count, 7u);
        }
        m_scene->deinitInter();
        EXPECT_FALSE(m_server->isTimerRunning());
        TearDown();
        SetUp();
    }
}

TEST_F(NumberStat_Scene, eventsCarryTheRulesPresetAndOnlyABatchWithEventsIsCalledBack) {
    start(kSupported,
          R"([{"Type": "ManNumDetection", "PtzPresetId": 4, "Config": {"AreaID": 1}},
              {"Type": "QueueDetection", "Config": {"AreaID": 2}}])");
    // The first rule's handler answers with three events.
    ThreeEvents scripted(m_component.get(), m_scene->m_handlers[1]->getRuleCapSetting(), 142);
    scripted.bindRule(m_scene, m_scene->getRule(1));
    struct Swap {
        CNumberStatScene* scene;
        IIntelliHandler* original;
        ~Swap() { scene->m_handlers[1] = original; }
    } swap{m_scene, m_scene->m_handlers[1]};
    m_scene->m_handlers[1] = &scripted;

    nstest::ResultBuilder result(1, 1700000000);
    result.event(1, 142);
    result.event(9, 142);  // no handler: ignored
    AnalyseResultItem item{1, *result.get()};
    Json::Value events, extra;
    CallbackDocs docs;
    m_scene->proccessEventPacket(&item, events, docs, extra, false);
    ASSERT_EQ(events.size(), 3u);
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i]["PtzPresetId"].asInt(), 4);
        EXPECT_EQ(events[i]["Data"]["Index"].asInt(), static_cast<int>(i));
    }
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ((*docs[0])["AnalyseEvents"].size(), 3u);
    EXPECT_TRUE(extra.isNull());

    nstest::ResultBuilder empty(2, 1700000001);
    empty.event(9, 142);
    AnalyseResultItem none{1, *empty.get()};
    Json::Value noEvents;
    CallbackDocs noDocs;
    m_scene->proccessEventPacket(&none, noEvents, noDocs, extra, false);
    EXPECT_TRUE(noDocs.empty());
}

TEST_F(NumberStat_Scene, notificationsAndFrameEventsFollowTheRulesOutputBits) {
    start(kSupported, R"([{"Type": "ManNumDetection", "Config": {"AreaID": 1}}])");
    const Json::Value events = parse(R"([
        {"Code": "HumanTrait", "Data": {"RuleId": 1}},
        {"Code": "ManNumDetection", "Data": {"RuleId": 1}},
        {"Code": "ManNumDetection", "CtrlMask": 1, "Data": {"RuleId": 1}},
        {"Code": "ManNumDetection", "CtrlMask": 2, "Data": {"RuleId": 1}},
        {"Code": "ManNumDetection", "Data": {"RuleId": -1}},
        {"Code": "ManNumDetection", "Data": {"RuleId": 8}},
        {"Code": "ManNumDetection", "Data": {"Mark": 7, "RuleId": 1}},
        {"Code": "ManNumDetection"}])");
    Json::Value notify, frame;
    m_scene->splitNotifyEvents(events, notify, frame);
    // Unlike the base scene, a mark of 7 is not filtered here.
    // Bit 0 of "CtrlMask" alone keeps an event back.
    ASSERT_EQ(notify.size(), 4u);
    EXPECT_EQ(notify[0]["Code"].asString(), "HumanTrait");
    EXPECT_EQ(notify[2]["CtrlMask"].asInt(), 2);
    ASSERT_EQ(frame["Event"].size(), 3u);
    EXPECT_EQ(frame["Event"][0]["Code"].asString(), "ManNumDetection");
    EXPECT_FALSE(m_scene->isRealTimeEnabled());
}

TEST_F(NumberStat_Scene, trackFramesEveryHalfSecondCarryTheScenePacket) {
    start(
        kSupported,
        R"([{"Type": "ManNumDetection", "PtzPresetId": 2, "Config": {"AreaID": 3, "PlanId": 2}}])");
    m_scene->setAreaCount(142, 5, 2, 3);
    m_scene->setAreaCount(14, 9, 2, 3);  // not a counted kind: ignored
    Zorvan::Memory::CPacket packet;
    ASSERT_TRUE(m_scene->constructScenePacket(packet));
    const uint8_t expected[24] = {13, 0, 0,  0, 24, 0, 0, 0, 2, 0, 0x0E, 0x02,
                                  0,  0, 16, 0, 3,  3, 0, 0, 5, 0, 0,    0};
    ASSERT_EQ(packet.getLength(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(packet.getBuffer(), packet.getBuffer() + 24),
              std::vector<uint8_t>(expected, expected + 24));

    m_scene->beforeStartSettingInter();
    // Started without delay: the first run is handed over at once, the next one is due within a
    // period.
    TimerRow started;
    ASSERT_TRUE(trackFrameTimer(started));
    EXPECT_LE(started.next, started.elapsed + 500);
    // The timer table shows the track-frame timer with its period and time-out; a wrong period
    // ends the case here rather than after a long wait for frames.
    ASSERT_EQ(started.period, 500u);
    ASSERT_EQ(started.timeout, 60000u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lines("insertedFrames.jsonl") < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(lines("insertedFrames.jsonl"), 3);
    std::ifstream in(root() + "/scenario/out/insertedFrames.jsonl");
    std::string first;
    std::getline(in, first);
    const Json::Value line = parse(first);
    EXPECT_EQ(line["doc"]["TrackType"].asString(), "ZvopTrack");
    EXPECT_EQ(line["doc"]["IntelliFrame"].asString(), "Track");
    EXPECT_EQ(line["extraBytes"].asUInt(), 128u);
    // Frame head, the 24-byte packet, frame tail.
    EXPECT_EQ(line["dataBytes"].asUInt(), 24u + 24u + 8u);
    std::string raw;
    ASSERT_TRUE(Zorvan::Infra::base64Decode(line["raw"].asString(),
                                            Zorvan::Infra::Base64Mode::strict, raw));
    ASSERT_EQ(raw.size(), 24u + 24u + 8u);
    EXPECT_EQ(raw.substr(0, 4), "ZVAV");
    EXPECT_EQ(raw[6], 0);  // made by the frame handler of index 0, which names channel 0
    EXPECT_EQ(raw.substr(24, 24), std::string(expected, expected + 24));
    TimerRow row;
    ASSERT_TRUE(trackFrameTimer(row));
    EXPECT_EQ(row.period, 500u);
    EXPECT_EQ(row.timeout, 60000u);
}

TEST_F(NumberStat_Scene, aTrackFrameGoesToTheScenesChannelFromTheHandlerOfIndexZero) {
    start(kSupported, R"([{"Type": "ManNumDetection", "Config": {"AreaID": 3}}])");
    m_scene->setChannel(2);
    m_scene->setAreaCount(142, 4, 0, 3);
    m_scene->sendNumtrackFrame();
    ASSERT_EQ(lines("insertedFrames.jsonl"), 1);
    std::ifstream in(root() + "/scenario/out/insertedFrames.jsonl");
    std::string first;
    std::getline(in, first);
    const Json::Value line = parse(first);
    EXPECT_EQ(line["channel"].asUInt(), 2u);
    std::string raw;
    ASSERT_TRUE(Zorvan::Infra::base64Decode(line["raw"].asString(),
                                            Zorvan::Infra::Base64Mode::strict, raw));
    ASSERT_GT(raw.size(), 6u);
    // The header names the channel of the frame handler, whatever the scene's channel.
    EXPECT_EQ(raw[6], 0);
    m_scene->setChannel(0);
}

TEST_F(NumberStat_Scene, noCountsMeansNoPacketAndNoFrame) {
    start(kSupported, R"([{"Type": "Unknown"}])");
    Zorvan::Memory::CPacket packet;
    EXPECT_FALSE(m_scene->constructScenePacket(packet));
    m_scene->sendNumtrackFrame();
    EXPECT_EQ(lines("insertedFrames.jsonl"), 0);
}

TEST_F(NumberStat_Scene, stereoElementSetsCameraHeightAngleAndHeightSwitch) {
    start(kSupported, "[]");
    StereoSceneDetail& d = m_scene->stereoDetail();
    d.cameraHeight = 111;
    d.cameraAngle = 0.5f;
    m_scene->fillDetailSceneStereoAnalyse(parse(R"({"CameraHeight": 250})"));
    EXPECT_EQ(d.cameraHeight, 111);
    EXPECT_FLOAT_EQ(d.cameraAngle, 0.5f);
    m_scene->fillDetailSceneStereoAnalyse(
        parse(R"({"CameraHeight": 300, "CameraAngle": 90, "HeightSuitableEnable": true})"));
    EXPECT_EQ(d.cameraHeight, 300);
    EXPECT_FLOAT_EQ(d.cameraAngle, 1.5707963f);
    EXPECT_TRUE(m_scene->isHeightSuitable());
    EXPECT_TRUE(m_scene->fillDetailSceneStruct(Json::Value()));
    EXPECT_EQ(d.cameraHeight, 300);
}

TEST_F(NumberStat_Scene, theProductsPeopleCountingAnswerIsAskedOnceAndKept) {
    start("{}", R"([{"Type": "NumberStat", "Config": {"AreaID": 2}}])");
    const int level = Zorvan::Infra::getLogLevel();
    Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelWarn);
    testing::internal::CaptureStdout();
    m_scene->beforeStartSettingInter();
    const std::string log = testing::internal::GetCapturedStdout();
    Zorvan::Infra::setLogLevel(level);
    EXPECT_NE(log.find("supportNumberStat = 0\n"), std::string::npos) << log;
    EXPECT_FALSE(m_server->isTimerRunning());
    // The product now counts people, but the answer of the first start is kept.
    std::ofstream(root() + "/app/pd/ProductDefinition") << kSupported;
    Zorvan::Intelli::CAppDefinition::destroyInstance();
    EXPECT_FALSE(CVideoStatServer::isNumberStatSupported());
    m_scene->beforeStartSettingInter();
    EXPECT_FALSE(m_server->isTimerRunning());
    CVideoStatServer::forgetPeopleCountingSwitches();
    ASSERT_TRUE(CVideoStatServer::isNumberStatSupported());
    m_scene->beforeStartSettingInter();
    EXPECT_FALSE(m_server->isTimerRunning());  // the scene keeps its own first answer too
    CNumberStatScene::forgetNumberStatSupport();
    m_scene->beforeStartSettingInter();
    EXPECT_TRUE(m_server->isTimerRunning());
    m_scene->deinitInter();
}
