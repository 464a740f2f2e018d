#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/EventRef.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/roadDamage/RoadDamageLine.h"
#include "app/business/roadDamage/RoadDamageSnap.h"
#include "app/framework/RuleManager.h"
#include "app/rules/RoadDamageDetectionRule.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;

namespace {

class RoadDamage_Line : public antest::AnalyserTest {
protected:
    void SetUp() override {
        antest::AnalyserTest::SetUp();
        m_component = std::make_shared<CRoadDamageComponent>(g_roadDamageSceneName);
        m_component->initComponent();
    }
    void TearDown() override {
        for (IIntelliScene* s : m_scenes) m_component->destroyScene(s);
        m_scenes.clear();
        m_component.reset();
        antest::AnalyserTest::TearDown();
    }
    CRoadDamageScene* scene(unsigned channel,
                            const Json::Value& rules = Json::Value(Json::arrayValue),
                            int preset = 0) {
        auto* s = static_cast<CRoadDamageScene*>(m_component->createScene());
        s->setChannel(channel);
        s->initConfigHandlers();
        CBusinessConfig config(static_cast<int>(channel), preset, g_roadDamageSceneName);
        config.setGlobalConfig(antest::parse(R"({"Scene": {}})"));
        config.setModuleConfig(Json::Value(Json::arrayValue));
        config.setRuleConfig(rules);
        s->updateConfig(config, std::make_shared<Json::Value>(rules));
        m_scenes.push_back(s);
        return s;
    }

    std::shared_ptr<CRoadDamageComponent> m_component;
    std::vector<IIntelliScene*> m_scenes;
};

// An event with its objects in a result (ids of objects missing from the result allowed).
struct Event {
    Event(std::initializer_list<uint32_t> objectIds, std::initializer_list<uint32_t> present)
        : ids(objectIds) {
        record = VideoAnalyseEvent{};
        record.ruleType = 29;
        record.eventKind = 1;
        record.attribute = 4;
        record.indexInGroup = 2;
        record.svc3 = static_cast<uint8_t>(-3);
        record.objNumOfEvent = static_cast<uint16_t>(ids.size());
        record.objIds = ids.data();
        for (uint32_t id : present) {
            VideoAnalyseObject o{};
            o.id = id;
            o.x1 = 100 * id;
            o.y1 = 10;
            o.x2 = 100 * id + 50;
            o.y2 = 60;
            objects.push_back(o);
        }
        result = VideoAnalysePacket{};
        result.objectNum = static_cast<uint32_t>(objects.size());
        result.objects = objects.data();
        result.eventNum = 1;
        result.events = &record;
    }
    std::vector<uint32_t> ids;
    std::vector<VideoAnalyseObject> objects;
    VideoAnalyseEvent record;
    VideoAnalysePacket result;
};

}  // namespace

TEST_F(RoadDamage_Line, snapshotCountTableCoversRuleTypesUpTo548) {
    CRoadDamageScene* s = scene(0);
    EXPECT_EQ(s->getSceneType(), 131);
    EXPECT_TRUE(s->setSnapCase(548, 3));
    EXPECT_EQ(s->getSnapCase(548), 3);
    EXPECT_TRUE(s->setSnapCase(0, 4));  // the first rule type is one too
    EXPECT_EQ(s->getSnapCase(0), 4);
    EXPECT_TRUE(s->setSnapCase(285, 0x1FF));  // the low 8 bits
    EXPECT_EQ(s->getSnapCase(285), 0xFF);
    EXPECT_FALSE(s->setSnapCase(549, 3));
    EXPECT_EQ(s->getSnapCase(549), 0);
    EXPECT_FALSE(s->setSnapCase(-1, 3));
    EXPECT_EQ(s->getSnapCase(-1), 0);

    // A new scene counts no picture for any rule type, whatever its memory held before.
    alignas(CRoadDamageScene) unsigned char place[sizeof(CRoadDamageScene)];
    std::memset(place, 0xA5, sizeof place);
    auto* fresh = new (place) CRoadDamageScene(m_component.get());
    for (int type = 0; type <= 548; ++type) ASSERT_EQ(fresh->getSnapCase(type), 0) << type;
    fresh->~CRoadDamageScene();
}

// Events are processed on both paths, the scene needs no analyser configuration of its own
// and has calibration and video-format settings.
TEST_F(RoadDamage_Line, sceneCapabilities) {
    const CSceneCapSetting& cap = m_component->getSceneCapSetting();
    const struct {
        unsigned bit;
        bool set;
    } bits[] = {{0, false}, {1, true}, {2, false}, {4, true}, {6, false}, {7, true}};
    for (const auto& b : bits) EXPECT_EQ(cap.test(b.bit), b.set) << b.bit;
    // The detection rule's handler neither notifies nor has frame events or defaults.
    IIntelliHandler* handler = m_component->createHandler(285);
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(handler->getRuleCapSetting(), nullptr);
    for (unsigned bit = 0; bit < 3; ++bit)
        EXPECT_FALSE(handler->getRuleCapSetting()->test(bit)) << bit;
    m_component->releaseHandler(285, handler);
}

TEST_F(RoadDamage_Line, snapshotConfigurationGivesPicturesPerEvent) {
    kv::platform::pushConfig("SceneSnapShotWithRule2",
                             antest::parse(R"([[{"PresetID": 0, "SnapShotWithRule": [
        {"RuleId": 1, "SnapShotType": ["a", "b", "c"]}, {"RuleId": 2, "SnapShotType": ["a"]}]}]])"));
    CRoadDamageScene* s = scene(0, antest::parse(R"([
        {"Id": 1, "Type": "RoadDamageDetection"}, {"Id": 2, "Type": "NoSuchRule"},
        {"Id": 3, "Type": "CrossLineDetection"}])"));
    EXPECT_TRUE(s->setSnapTimes());
    EXPECT_EQ(s->getSnapCase(285), 3);
    EXPECT_EQ(s->getSnapCase(0), 0);  // rule 3 has no snapshot configuration
    // A rule list that is not a list, or only rules of unknown types: nothing entered.
    EXPECT_FALSE(
        scene(0, antest::parse(R"({"Id": 1, "Type": "RoadDamageDetection"})"))->setSnapTimes());
    CRoadDamageScene* unknown = scene(0, antest::parse(R"([{"Id": 2, "Type": "NoSuchRule"}])"));
    EXPECT_FALSE(unknown->setSnapTimes());
    for (int type = 0; type <= 548; ++type) ASSERT_EQ(unknown->getSnapCase(type), 0) << type;
    // Only rules without a configuration: nothing entered.
    EXPECT_FALSE(
        scene(0, antest::parse(R"([{"Id": 3, "Type": "CrossLineDetection"}])"))->setSnapTimes());
    // The rule type of code 0 is counted like any other.
    kv::platform::pushConfig("SceneSnapShotWithRule2",
                             antest::parse(R"([[{"PresetID": 0, "SnapShotWithRule": [
        {"RuleId": 3, "SnapShotType": ["a", "b"]}]}]])"));
    CRoadDamageScene* crossLine =
        scene(0, antest::parse(R"([{"Id": 3, "Type": "CrossLineDetection"}])"));
    EXPECT_TRUE(crossLine->setSnapTimes());
    EXPECT_EQ(crossLine->getSnapCase(0), 2);

    // The configuration of the scene's own channel and preset counts.
    kv::platform::pushConfig("SceneSnapShotWithRule2", antest::parse(R"([
        [{"PresetID": 0, "SnapShotWithRule": [{"RuleId": 1, "SnapShotType": ["a"]}]},
         {"PresetID": 4, "SnapShotWithRule": [{"RuleId": 1, "SnapShotType": ["a", "b"]}]}],
        [{"PresetID": 0, "SnapShotWithRule": [{"RuleId": 1, "SnapShotType": ["a", "b", "c", "d"]}]},
         {"PresetID": 4, "SnapShotWithRule": [{"RuleId": 1, "SnapShotType": ["a", "b", "c", "d", "e"]}]}]])"));
    const Json::Value one = antest::parse(R"([{"Id": 1, "Type": "RoadDamageDetection"}])");
    const struct {
        unsigned channel;
        int preset;
        uint8_t pictures;
    } kPlaces[] = {{0, 0, 1}, {0, 4, 2}, {1, 0, 4}, {1, 4, 5}};
    for (const auto& p : kPlaces) {
        CRoadDamageScene* placed = scene(p.channel, one, p.preset);
        EXPECT_TRUE(placed->setSnapTimes());
        EXPECT_EQ(placed->getSnapCase(285), p.pictures) << p.channel << "/" << p.preset;
    }
    kv::platform::pushConfig("SceneSnapShotWithRule2",
                             antest::parse(R"([[{"PresetID": 0, "SnapShotWithRule": [
        {"RuleId": 1, "SnapShotType": ["a", "b", "c"]}, {"RuleId": 2, "SnapShotType": ["a"]}]}]])"));

    // Pushing the rules to the analyser refills the table first (no analyser here, so the push
    // itself fails, but the counts are taken).
    CRoadDamageScene* pushed =
        scene(0, antest::parse(R"([{"Id": 1, "Type": "RoadDamageDetection"}])"));
    ASSERT_EQ(pushed->getSnapCase(285), 0);
    std::shared_ptr<IConfigToSystemSingle> pusher = pushed->createConfigToSystemSingle();
    ASSERT_NE(pusher, nullptr);
    EXPECT_FALSE(pusher->setRuleToSystem());  // the push's own result, not the counts'
    EXPECT_EQ(pushed->getSnapCase(285), 3);

    Event ev({1}, {1});
    ev.record.extra = nullptr;
    CRoadDamageHandler handler(m_component.get(), nullptr, 285);
    handler.bindRule(s, nullptr);
    Json::Value doc;
    doc["Code"] = "RoadDamage";
    ev.record.ruleType = 29;
    VideoAnalyseEventExtra extra{};
    extra.svc0[0] = 1;
    ev.record.extra = &extra;
    handler.doBusiness(CEventRef(&ev.record, &ev.result), false, doc);
    EXPECT_EQ(roadDamageEventRuleType(ev.record), 285);
    EXPECT_EQ(doc["Data"]["CountInGroup"].asUInt(), 3u);
}

TEST_F(RoadDamage_Line, handlerCompletesNonRealTimeEvents) {
    CRoadDamageScene* s = scene(1);
    s->setSnapCase(29, 2);
    CRoadDamageHandler handler(m_component.get(), nullptr, 285);
    handler.bindRule(s, nullptr);

    Event ev({2, 3}, {2, 3});
    Json::Value doc;
    doc["Code"] = "RoadDamage";
    doc["Data"] = Json::Value(Json::objectValue);
    Json::Value before = doc;
    handler.doBusiness(CEventRef(&ev.record, &ev.result), true, doc);
    EXPECT_EQ(doc, before);  // the real-time path is left alone
    // A document, or a "Data", that is not an object is left as it is.
    for (const char* odd : {R"([1, 2])", R"({"Code": "RoadDamage", "Data": "text"})"}) {
        Json::Value oddDoc = antest::parse(odd);
        const Json::Value oddBefore = oddDoc;
        handler.doBusiness(CEventRef(&ev.record, &ev.result), false, oddDoc);
        EXPECT_EQ(oddDoc, oddBefore) << odd;
    }

    handler.doBusiness(CEventRef(&ev.record, &ev.result), false, doc);
    const Json::Value& d = doc["Data"];
    EXPECT_EQ(d["Code"].asString(), "RoadDamage");
    EXPECT_EQ(d["Mark"].asUInt(), 1u);
    EXPECT_EQ(doc["Mark"].asUInt(), 1u);
    EXPECT_EQ(d["Attribute"].asUInt(), 4u);
    EXPECT_EQ(d["CountInGroup"].asUInt(), 2u);  // no extension: rule type 29
    EXPECT_EQ(d["IndexInGroup"].asInt(), 2);
    EXPECT_EQ(d["Sequence"].asInt(), -3);
    ASSERT_TRUE(d.isMember("Object"));
    EXPECT_EQ(d["Object"]["ObjectID"].asUInt(), 3u);  // each object overwrites the one before
    EXPECT_EQ(d["DetectionBox"][0], d["Object"]["BoundingBox"]);  // the last object's
    EXPECT_EQ(d["DetectionBox"].size(), 1u);

    // Another mark writes no box; a missing first object stops the look-up.
    Event other({9, 2}, {2});
    other.record.eventKind = 2;
    Json::Value doc2;
    doc2["Data"] = Json::Value(Json::objectValue);
    handler.doBusiness(CEventRef(&other.record, &other.result), false, doc2);
    EXPECT_FALSE(doc2["Data"].isMember("Object"));
    EXPECT_FALSE(doc2["Data"].isMember("DetectionBox"));

    // A found object of an event with a mark other than 1 gets no box.
    Event marked({2}, {2});
    marked.record.eventKind = 2;
    Json::Value doc4;
    doc4["Data"] = Json::Value(Json::objectValue);
    handler.doBusiness(CEventRef(&marked.record, &marked.result), false, doc4);
    EXPECT_TRUE(doc4["Data"].isMember("Object"));
    EXPECT_EQ(doc4["Data"]["Mark"].asUInt(), 2u);
    EXPECT_FALSE(doc4["Data"].isMember("DetectionBox"));

    // A handler without a road-damage scene counts one picture.
    CRoadDamageHandler lone(m_component.get(), nullptr, 285);
    Json::Value doc3(Json::objectValue);
    lone.doBusiness(CEventRef(&ev.record, &ev.result), false, doc3);
    EXPECT_EQ(doc3["Data"]["CountInGroup"].asUInt(), 1u);
}

TEST_F(RoadDamage_Line, initialisationRegistersTheRuleAndItsSnapshotRule) {
    std::unique_ptr<IIntelliRule> rule(
        CRuleManager::instance()->createRule("RoadDamageDetection", 0));
    EXPECT_NE(dynamic_cast<CRoadDamageDetectionRule*>(rule.get()), nullptr);
    SnapRulePtr snap =
        CIntelliSnapMgr::instance()->getSnapRule("RoadDamage", "RoadDamageDetection");
    EXPECT_NE(dynamic_cast<CRoadDamageSnap*>(snap.get()), nullptr);
}
