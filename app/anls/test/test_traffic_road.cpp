// The traffic services on the real workflow rows and their stand-in plug-ins: what the service
// sends for a rule reaches the workflow, and the rows the workflow makes from the plug-in's
// results come back as the service's packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>

#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/anls_services.h"
#include "app/anls/atc_vlm_service.h"
#include "app/anls/fod_service.h"
#include "app/anls/park_service.h"
#include "app/anls/rpsd_service.h"
#include "app/anls/tds_service.h"
#include "app/anls/test/SceneSvcSupport.h"
#include "app/anls/test/TrafficSceneSupport.h"
#include "app/anls/tfom_service.h"
#include "app/config/AlgRecords.h"
#include "app/workflows/wkfl_table.h"

namespace anlstest {
namespace {

// What the real-time callback saw of the last packet with events (its first event and object:
// the packet's records live during the callback only), and per packet with objects the first
// object's attribute words 1 and 2.
struct Seen {
    std::mutex m;
    std::atomic<int> withEvents{0};
    std::atomic<int> packets{0};
    uint32_t eventNum = 0, objectNum = 0, rawLen = 0;
    VideoAnalyseEvent event{};
    VideoAnalyseObject object{};
    std::vector<std::pair<uint32_t, uint32_t>> attrWords;
    std::vector<VideoAnalyseEvent> events;    // every event (its pointers are not to be followed)
    std::vector<VideoAnalyseObject> objects;  // every object of the packets with events
};

int onRt(void* user, VideoAnalysePacket* p) {
    auto* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->m);
    s->packets++;
    if (p->objectNum > 0 && p->objects[0].attr != nullptr)
        s->attrWords.emplace_back(anls::readAt<uint32_t>(p->objects[0].attr->bytes, 4),
                                  anls::readAt<uint32_t>(p->objects[0].attr->bytes, 8));
    if (p->eventNum == 0) return 0;
    s->eventNum = p->eventNum;
    s->objectNum = p->objectNum;
    s->rawLen = p->dataALen;
    s->event = p->events[0];
    s->events.insert(s->events.end(), p->events, p->events + p->eventNum);
    s->objects.insert(s->objects.end(), p->objects, p->objects + p->objectNum);
    s->object = p->objectNum > 0 ? p->objects[0] : VideoAnalyseObject{};
    s->withEvents++;
    return 0;
}

using Box = std::array<int32_t, 4>;
Box boxOf(const VideoAnalyseObject& o) {
    return {o.x1, o.y1, o.x2, o.y2};
}

// A file the row reads below "./alg/": a copy of a stand-in plug-in, or a text.
struct AlgFile {
    std::string name;
    const char* copyOf;  // the plug-in file, or null for the text
    std::string text;
};

class Anls_TrafficRoad : public AnlsCore {
protected:
    // The callbacks' records live with the fixture: TearDown releases a case's analysers before
    // they go, also when the case ends early at a failed assertion.
    Seen& seenRecord() { return m_seen.emplace_back(); }
    std::deque<Seen> m_seen;
#if defined(ANLS_TEST_ATC_PLUGIN) && defined(ANLS_TEST_ATC_VLM_PLUGIN)
    // The ATC row with a moved-object rule of one subtype; the detection plug-in raises a direct
    // alarm of the rule for object 32 on every image from the fifth on.
    VideoAnalyser* startAtc(Seen& seen, uint32_t subtype) {
        std::vector<uint8_t> sc = scene(96);
        anls::writeAt<uint32_t>(sc.data(), 40, 0xabcd);
        VideoAnalyser* a = startRow(
            "videoAnalyseSceneObjectMonitor", 96, "Atc", WKFL_ROW_ATC, WKFL_atcRow(),
            R"("algLibPath": "./alg/libzvivs_sdk_atc_debug.so", "algCfgFilePath": "./alg/atcCfg/cfg.json",
               "vlmAlgLibPath": "./alg/libzvivs_sdk_atc_vlm_debug.so", "vlmAlgCfgPath": "./alg/atcCfg/vlm.json")",
            {{"libzvivs_sdk_atc_debug.so", ANLS_TEST_ATC_PLUGIN, ""},
             {"libzvivs_sdk_atc_vlm_debug.so", ANLS_TEST_ATC_VLM_PLUGIN, ""},
             {"atcCfg/vlm.json", nullptr, R"({"vlm": true})"},
             {"atcCfg/cfg.json", nullptr,
              R"({"byIndex": [{"from": 5, "to": 1000000, "alarms": [{"rule": 1, "status": 4096,
                "objects": [{"id": 32, "type": 2, "rect": [500, 500, 600, 600]}]}]}]})"}},
            &seen, sc);
        if (a == nullptr) return nullptr;
        using Zorvan::Intelli::AlgPoint;
        const std::vector<AlgPoint> pts = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
        const std::vector<uint32_t> types = {subtype};
        auto r = ruleBlocks(1, ATC_RULE_MOVE);
        anls::writeAt<uint32_t>(r.data(), 32, 4);
        anls::writeAt<const void*>(r.data(), 40, pts.data());
        r[50] = 5;
        r[51] = 1;
        anls::writeAt<const void*>(r.data(), 72, types.data());
        return a->setRuleConfig(a, 1, r.data()) == 0 ? a : nullptr;
    }
#endif
    // Runs the service of the scene on the real workflow row; `caps` holds the members of the
    // scene's algorithm entry (the plug-in and configuration paths), `files` what they name.
    VideoAnalyser* startRow(const std::string& sceneName, uint8_t code, const std::string& svc,
                            uint32_t row, const WkfBox* box, const std::string& caps,
                            const std::vector<AlgFile>& files, Seen* seen,
                            const std::vector<uint8_t>& sceneRecord = {},
                            const std::string& pdMembers = "") {
        configure(R"({"supportScene": [")" + sceneName + "\"]" + pdMembers +
                      R"(, "algCfg": [{"chnId": 0, "algCaps": [{"sceneType": ")" + sceneName +
                      "\"" + (caps.empty() ? "" : ", " + caps) + "}]}]}",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": ")" + sceneName +
                      R"(", "service": ")" + svc + R"(", "cost": [1], "vigrp": "v"}]}],
                 "videoCfg": [{"tag": "v", "video": {"mode": "polling", "fps": 25, "dataFormat": [
                 {"id": 0, "imgWidth": 320, "imgHeight": 180, "imgFormat": "NV21"}]}}]})");
        std::filesystem::create_directories(m_root.path() + "/app/alg");
        for (const AlgFile& f : files) {
            const std::string at = m_root.path() + "/app/alg/" + f.name;
            if (f.copyOf != nullptr)
                std::filesystem::copy_file(f.copyOf, at,
                                           std::filesystem::copy_options::overwrite_existing);
            else
                writeFile(at, f.text);
        }
        ANLS_wkfTableSet(row, box);
        for (uint32_t i = 0; i < ANLS_ifRowNum; ++i)
            ANLS_ifTableSet(ANLS_ifRows[i].slot, ANLS_ifRows[i].creator);
        m_ownTables = true;
        start();
        VideoAnalyser* a = create(0, onRt, nullptr, seen);
        if (a == nullptr) return nullptr;
        std::vector<uint8_t> s = sceneRecord.empty() ? scene(code) : sceneRecord;
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
};

#ifdef ANLS_TEST_FOD_PLUGIN
// A foreign-object rule: the plug-in sees one object all along; once the rule's duration has
// passed the workflow raises the alarm and the service hands it out with the rule and the object.
TEST_F(Anls_TrafficRoad, foreignObjectRuleGivesThePluginsObjectAsAnAlarm) {
    Seen& seen = seenRecord();
    VideoAnalyser* a = startRow(
        "videoAnalyseSceneForeignDetect", 88, "Fod", WKFL_ROW_FOD, WKFL_fodRow(),
        R"("algLibPath": "./alg/libzvivs_sdk_fod_debug.so", "cfgFilePath": "./alg/fodCfg/cfg.json")",
        {{"libzvivs_sdk_fod_debug.so", ANLS_TEST_FOD_PLUGIN, ""},
         {"fodCfg/cfg.json", nullptr, R"({"byIndex": [{"from": 0, "to": 1000000,
            "objects": [{"id": 31, "type": 54, "state": 2, "rect": [100, 200, 300, 400]}]}]})"}},
        &seen);
    ASSERT_NE(a, nullptr);
    auto r = ruleBlocks(1, 233);
    r[0] = 9;
    r[32] = 5;
    anls::writeAt<uint16_t>(r.data(), 56, 1);
    anls::writeAt<uint16_t>(r.data(), 58, 1);
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(waitFor([&] { return seen.withEvents.load() >= 1; }, 20000));
    {
        std::lock_guard<std::mutex> lock(seen.m);
        EXPECT_EQ(seen.event.ruleId, 9);
        EXPECT_EQ(seen.event.ruleType, FOD_RULE_TYPE);
        EXPECT_EQ(seen.event.objectId, 31u);
        EXPECT_EQ(seen.object.kind, 44);  // the workflow's class of plug-in type 54
        EXPECT_EQ(boxOf(seen.object), (Box{100, 200, 300, 400}));
        EXPECT_GT(seen.rawLen, 0u);  // the object section travels as raw data
    }
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}
#endif

#ifdef ANLS_TEST_TDS_PLUGIN
// A parking-area density rule with its vehicle-number check: the plug-in counts ten vehicles in the
// region and alerts the check's second rule; the workflow smooths the number and marks the alarm,
// and the service hands out the region as an object with that number and a vehicle-number event.
TEST_F(Anls_TrafficRoad, densityRuleGivesTheSmoothedVehicleNumberAndItsAlarm) {
    Seen& seen = seenRecord();
    VideoAnalyser* a = startRow(
        "videoAnalyseSceneVehiclesDistri", 69, "Tds", WKFL_ROW_TDS, WKFL_tdsRow(),
        R"("algLibPath": "./alg/libzvivs_sdk_tds_debug.so", "cfgFilePath": "./alg/tdsCfg/cfg.json",
            "detectMaxNum": 0)",
        {{"libzvivs_sdk_tds_debug.so", ANLS_TEST_TDS_PLUGIN, ""},
         {"tdsCfg/cfg.json", nullptr,
          R"({"byIndex": [{"from": 0, "to": 1000000, "alerts": [{"rule": 1, "objNr": 10},
            {"rule": 101, "objNr": 3}]}]})"}},
        &seen);
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> pts = {0, 4000, 800, 4000, 1600, 4000, 2400, 4000};
    auto r = ruleBlocks(1, TDS_RULE_PARK);
    anls::writeAt<uint32_t>(r.data(), 32, 4);
    anls::writeAt<const void*>(r.data(), 40, pts.data());
    anls::writeAt<uint32_t>(r.data(), 48, 4);
    anls::writeAt<const void*>(r.data(), 56, pts.data());
    anls::writeAt<uint16_t>(r.data(), 72, 1);  // the vehicle-number check
    anls::writeAt<uint16_t>(r.data(), 74, 2);  // at two vehicles
    anls::writeAt<uint32_t>(r.data(), 76, 30);
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(seen.m);
            return seen.withEvents.load() >= 1 && seen.attrWords.size() >= 3;
        },
        20000));
    {
        std::lock_guard<std::mutex> lock(seen.m);
        EXPECT_EQ(seen.event.ruleId, 1);
        EXPECT_EQ(seen.event.ruleType, TDS_RULE_PARK);
        EXPECT_EQ(anls::readAt<uint8_t>(&seen.event, TDS_EVENT_VEH_FLAG), 1);
        // 0.2 x 10 + 0.8 x the last estimate, from zero
        std::vector<uint32_t> numbers;
        for (size_t i = 0; i < 3; ++i) numbers.push_back(seen.attrWords[i].first);
        EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 4, 5}));
    }
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}
#endif

#ifdef ANLS_TEST_RPSD_PLUGIN
// A parking-space status rule over two spaces, a car standing in each: once the counts have been
// stable for the sensitivity's frames the workflow reports the change, and the service hands it out
// as one status event with the two spaces as objects, each now taken where it was free.
TEST_F(Anls_TrafficRoad, parkingSpaceRuleReportsTheStableChangeOfBothSpaces) {
    PreloadedPlugin plugin(ANLS_TEST_RPSD_PLUGIN);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    Seen& seen = seenRecord();
    VideoAnalyser* a = startRow("videoAnalyseSceneParkingSpace", 64, "Rpsd", WKFL_ROW_RPSD,
                                WKFL_rpsdRow(), R"("x": 0)",
                                {{"libzvivs_rpsd_vds_debug.so", ANLS_TEST_RPSD_PLUGIN, ""},
                                 {"rpsdCfg/cfg/ivs_model_cfg", nullptr,
                                  R"({"byIndex": [{"from": 0, "to": 1000000, "cars": [
            {"id": 11, "rect": [100, 100, 200, 200], "conf": 80, "state": 6},
            {"id": 12, "rect": [500, 500, 600, 600], "conf": 80, "state": 6}]}]})"}},
                                &seen);
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> first = {50, 50, 300, 50, 300, 300, 50, 300};
    std::vector<int32_t> second = {400, 400, 700, 400, 700, 700, 400, 700};
    RpsdSpaceEntry spaces[2] = {{4, 0, first.data(), 7, 0}, {4, 0, second.data(), 8, 0}};
    auto r = ruleBlocks(1, RPSD_RULE_STATUS);
    anls::writeAt<const void*>(r.data(), 32, spaces);
    anls::writeAt<uint32_t>(r.data(), 40, 2);
    r[49] = 2;   // space type
    r[50] = 10;  // sensitivity: stable after a second at 25 frames a second
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(waitFor([&] { return seen.withEvents.load() >= 1; }, 20000));
    {
        std::lock_guard<std::mutex> lock(seen.m);
        ASSERT_EQ(seen.eventNum, 1u);
        EXPECT_EQ(seen.event.ruleId, 1);
        EXPECT_EQ(seen.event.ruleType, RPSD_RULE_STATUS);
        EXPECT_EQ(seen.event.objNumOfEvent, 2u);
        EXPECT_EQ(seen.event.objectId, 7u);
        EXPECT_EQ(seen.objectNum, 2u);
        EXPECT_EQ(seen.object.kind, RPSD_OBJECT_KIND);
        ASSERT_FALSE(seen.attrWords.empty());
        // one car now, and more than before
        EXPECT_EQ(seen.attrWords.back(), (std::pair<uint32_t, uint32_t>{1, 2}));
    }
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}
#endif

#if defined(ANLS_TEST_ATC_PLUGIN) && defined(ANLS_TEST_ATC_VLM_PLUGIN)
// A moved-object rule: the plug-in raises a direct alarm of the rule for one object; the workflow
// sends it on without asking the vision-language plug-in, and the service hands it out as an event
// of the rule's type with the object's box.
TEST_F(Anls_TrafficRoad, movedObjectRuleGivesThePluginsDirectAlarm) {
    Seen& seen = seenRecord();
    VideoAnalyser* a = startAtc(seen, 21);  // the subtype of an object no re-judge has named
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(waitFor([&] { return seen.withEvents.load() >= 1; }, 20000));
    {
        std::lock_guard<std::mutex> lock(seen.m);
        EXPECT_EQ(seen.event.ruleId, 1);
        EXPECT_EQ(seen.event.ruleType, ATC_RULE_MOVE);
        EXPECT_EQ(seen.event.objectId, 32u);
        EXPECT_EQ(boxOf(seen.object), (Box{500, 500, 600, 600}));
    }
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}

// A rule whose subtype none of the alarmed objects has: the plug-in's alarms give no event, the
// packets with the frame's objects keep coming, and the analyser stops and is released cleanly.
TEST_F(Anls_TrafficRoad, movedObjectRuleOfAnotherSubtypeGivesNoEventAndStops) {
    Seen& seen = seenRecord();
    VideoAnalyser* a = startAtc(seen, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(waitFor([&] { return seen.packets.load() >= 200; }, 20000));
    EXPECT_EQ(seen.withEvents.load(), 0);
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}
#endif

#ifdef ANLS_TEST_TFOM_PLUGIN
// A traffic-facility rule of the first kind: the plug-in, given every tenth frame with the rule
// list, raises an alarm of the rule for one object; the service hands it out as an event of the
// rule's application type with the object's box.
TEST_F(Anls_TrafficRoad, facilityRuleGivesThePluginsAlarmWithItsObject) {
    Seen& seen = seenRecord();
    const std::vector<uint8_t> base = encodeJpeg(64, 48);
    ASSERT_FALSE(base.empty());
    VideoAnalyser* a = startRow(
        "videoAnalyseSceneTrafficFacility", 193, "Tfom", WKFL_ROW_TFOM, WKFL_tfomRow(),
        R"("algFilePath": "./alg/libzvivs_sdk_tfom_debug.so", "cfgFilePath": "./alg/tfomCfg/cfg.json")",
        {{"libzvivs_sdk_tfom_debug.so", ANLS_TEST_TFOM_PLUGIN, ""},
         {"tfomCfg/base.jpg", nullptr, std::string(base.begin(), base.end())},
         {"tfomCfg/cfg.json", nullptr,
          R"({"script": [{"from": 1, "to": 100000000, "alarms": [{"rule": 4,
            "objects": [{"id": 5, "type": 2, "rect": [100, 200, 300, 400]}]}]}]})"}},
        &seen);
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> pts = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    auto r = ruleBlocks(1, 0);
    r[0] = 4;
    r[2] = 0xF3, r[17] = 0x01;  // type 499
    anls::writeAt<uint32_t>(r.data(), 32, 4);
    anls::writeAt<const void*>(r.data(), 40, pts.data());
    anls::writeAt<uint16_t>(r.data(), 48, 60);
    anls::writeAt<uint16_t>(r.data(), 50, 5);
    anls::writeAt<uint16_t>(r.data(), 52, 70);
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    // the base picture the frames are compared with: {width, height} and its path
    TfomPicConfig pic{1, uint64_t{48} << 32 | 64, "./alg/tfomCfg/base.jpg"};
    ASSERT_EQ(a->setVideoAnalysePicConfig(a, &pic), 0);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(waitFor([&] { return seen.withEvents.load() >= 1; }, 20000));
    {
        std::lock_guard<std::mutex> lock(seen.m);
        EXPECT_EQ(seen.event.ruleId, 4);
        EXPECT_EQ(seen.event.ruleType, 0xF3);
        EXPECT_EQ(seen.event.objNumOfEvent, 1u);
        EXPECT_EQ(seen.event.objectId, 5u);
        EXPECT_EQ(seen.object.kind, 2);
        EXPECT_EQ(boxOf(seen.object), (Box{100, 200, 300, 400}));
    }
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}
#endif

#if defined(ANLS_TEST_VDS_TRAFFIC_PLUGIN) && defined(ANLS_TEST_VDS_TRAFFIC_OVERSEAS_PLUGIN)
// An over-speed rule of a two-lane gate, and of the electronic police, with three pictures: the
// traffic plug-in follows one vehicle and alerts the rule on three frames; the workflow numbers the
// pictures and the service hands out the alarms as over-speed events of the rule with the vehicle
// and its plate.
TEST_F(Anls_TrafficRoad, gateAndPoliceOverSpeedRuleGiveThreeAlarmsOfTheVehicle) {
    PreloadedPlugin domestic(ANLS_TEST_VDS_TRAFFIC_PLUGIN);
    ASSERT_TRUE(domestic.loaded()) << domestic.error();
    PreloadedPlugin overseas(ANLS_TEST_VDS_TRAFFIC_OVERSEAS_PLUGIN);
    ASSERT_TRUE(overseas.loaded()) << overseas.error();
    auto vehicle = [](int speed) {
        return R"({"id": 5, "type": 2, "rect": [300, 200, 400, 300], "state": 2, "vehicle": {"speed": )" +
               std::to_string(speed) +
               R"(, "centre": [350, 250, 50, 50], "plate": [350, 280, 20, 8], "text": "G123"}})";
    };
    std::string script = R"({"recog": {"vehicleType": 15}, "byIndex": [)";
    script += R"({"from": 0, "to": 9, "objects": [)" + vehicle(50) + "]},";
    for (int k = 0; k < 3; ++k)
        script += R"({"from": )" + std::to_string(10 + k) + R"(, "to": )" + std::to_string(10 + k) +
                  R"(, "objects": [)" + vehicle(70 + 10 * k) +
                  R"(], "alerts": [{"rule": 1, "picture": )" + std::to_string(3 - k) +
                  R"(, "objects": [5]}]},)";
    script += R"({"from": 13, "to": 100000000, "objects": []}]})";
    struct Row {
        const char* sceneName;
        uint8_t code;
        const char* service;
        uint32_t row;
        const WkfBox* box;
    } rows[] = {{"videoAnalyseSceneTraffic", 6, "Gate", WKFL_ROW_GATE, WKFL_gateRow()},
                {"videoAnalyseSceneElecPolice", 34, "Ep", WKFL_ROW_EP, WKFL_epRow()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.service);
        TrafficScene sc(row.code, 2, false);
        std::vector<uint8_t> record(sizeof sc.s);
        std::memcpy(record.data(), &sc.s, sizeof sc.s);
        Seen& seen = seenRecord();
        VideoAnalyser* a =
            startRow(row.sceneName, row.code, row.service, row.row, row.box, "",
                     {{"pdsConfig/cfg/ivs_model_cfg_ds_its", nullptr, script},
                      {"pdsConfig/cfg/ivs_model_cfg_ds_its_overseas", nullptr, script}},
                     &seen, record, R"(, "countryCode": "CN")");
        ASSERT_NE(a, nullptr);
        Zorvan::Intelli::SnapTimesRecord times[] = {{48, 3}};
        ASSERT_EQ(a->setTrafficSnapTimes(a, 1, times), 0);
        auto r = ruleBlocks(1, 48);
        r[32] = 1;  // the lane
        ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
        ASSERT_EQ(a->start(a), 0);
        // the three alarms, then idle records of the rule once the vehicle has gone
        auto alarms = [&] {
            std::vector<VideoAnalyseEvent> v;
            std::lock_guard<std::mutex> lock(seen.m);
            for (const VideoAnalyseEvent& e : seen.events)
                if (e.objectId == 5) v.push_back(e);
            return v;
        };
        ASSERT_TRUE(waitFor(
            [&] {
                if (alarms().size() < 3) return false;
                std::lock_guard<std::mutex> lock(seen.m);
                return seen.event.objectId == 0;
            },
            20000));
        const std::vector<VideoAnalyseEvent> got = alarms();
        ASSERT_EQ(got.size(), 3u);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].ruleId, 1);
            EXPECT_EQ(got[i].ruleType, 48);
            EXPECT_EQ(got[i].indexInGroup, static_cast<int8_t>(i + 1)) << "pictures one to three";
            EXPECT_EQ(got[i].objNumOfEvent, 2u) << "the vehicle and its plate";
        }
        ASSERT_EQ(a->stop(a), 0);
        EXPECT_EQ(release(a), 0);
        TearDown();  // the next service on a fresh core
        SetUp();
    }
}
#endif

#ifdef ANLS_TEST_TRAFFIC_DEBUG_PLUGIN
// A pedestrian-stay rule of the road events: the traffic plug-in sees a pedestrian standing in the
// picture; once the rule's trigger time has passed the workflow raises the stay alarm, and the
// service hands it out as a pedestrian-stay event of the rule with the pedestrian.
TEST_F(Anls_TrafficRoad, roadPedestrianStayRuleGivesTheStayAlarm) {
    PreloadedPlugin traffic(ANLS_TEST_TRAFFIC_DEBUG_PLUGIN);
    ASSERT_TRUE(traffic.loaded()) << traffic.error();
    const std::string script = R"({"byIndex": [{"from": 0, "to": 100000000, "visibility": 60,
        "objects": [{"id": 5, "class": 1, "state": 2, "rect": [480, 400, 540, 600]}]}]})";
    Seen& seen = seenRecord();
    VideoAnalyser* a = startRow(
        "videoAnalyseSceneRoadEvent", 72, "Tred", WKFL_ROW_TRED, WKFL_tredRow(),
        R"("cfgFilePath": "./alg/tredCfg/cfg.json", "ptzCtrlChnMask": 0, "cascadeType": 0)",
        {{"tredCfg/cfg.json", nullptr, script}, {"tredCfg/cfg.json_overseas", nullptr, script}},
        &seen);
    ASSERT_NE(a, nullptr);
    std::vector<Zorvan::Intelli::AlgPoint> pts = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
    auto r = ruleBlocks(1, 65);
    r[0] = 3;
    anls::writeAt<uint32_t>(r.data(), 40, 4);
    anls::writeAt<const void*>(r.data(), 48, pts.data());
    anls::writeAt<uint16_t>(r.data(), 56, 1);  // trigger time 1 s
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    Zorvan::Intelli::SnapShotConfigRecord shot{};
    shot.ruleType = 65, shot.total = 1, shot.ruleId = 3;
    ASSERT_EQ(a->setSnapShotConfig(a, 1, &shot), 0);
    ASSERT_EQ(a->start(a), 0);
    auto stays = [&] {
        std::vector<VideoAnalyseEvent> v;
        std::lock_guard<std::mutex> lock(seen.m);
        for (const VideoAnalyseEvent& e : seen.events)
            if (e.objectId != 0) v.push_back(e);  // not the rule's idle events
        return v;
    };
    ASSERT_TRUE(waitFor([&] { return !stays().empty(); }, 20000));
    const VideoAnalyseEvent e = stays().front();
    EXPECT_EQ(e.ruleId, 3);
    EXPECT_EQ(e.ruleType, 65);
    EXPECT_EQ(e.indexInGroup, 1) << "the first picture";
    ASSERT_EQ(e.objNumOfEvent, 1u);
    VideoAnalyseObject o{};
    {
        std::lock_guard<std::mutex> lock(seen.m);
        auto it = std::find_if(seen.objects.begin(), seen.objects.end(),
                               [&](const VideoAnalyseObject& x) { return x.id == e.objectId; });
        ASSERT_NE(it, seen.objects.end());
        o = *it;
    }
    EXPECT_EQ(o.kind, 1) << "a pedestrian";
    EXPECT_EQ(boxOf(o), (Box{480, 400, 540, 600}));
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}
#endif

#ifdef ANLS_TEST_TRAFFIC_DEBUG_PLUGIN
// An illegal-parking rule without PTZ control and a plan of two immediate shots: the traffic
// plug-in sees a parked vehicle with its plate; the workflow judges it parked and takes the two
// shots, and the service hands them out as parking events of the rule, pictures one and two.
TEST_F(Anls_TrafficRoad, parkingRuleGivesTheTwoShotsOfAParkedVehicle) {
    PreloadedPlugin traffic(ANLS_TEST_TRAFFIC_DEBUG_PLUGIN);
    ASSERT_TRUE(traffic.loaded()) << traffic.error();
    const std::string script = R"({"byIndex": [{"from": 0, "to": 100000000, "objects": [{"id": 7,
        "class": 2, "conf": 90, "rect": [400, 380, 624, 640], "vehicle": {"type": 3, "logo": 5},
        "plate": {"rect": [470, 560, 560, 600], "text": "AB1234", "type": 1, "color": 2}}]}]})";
    Seen& seen = seenRecord();
    VideoAnalyser* a = startRow(
        "videoAnalyseSceneSDTraffic", 26, "Park", WKFL_ROW_PARK, WKFL_pdsRow(),
        R"("cfgFilePath": "./alg/pdsCfg/cfg.json", "algFilePath": "libzvivs_sdk_traffic_debug.so",
           "localLogPath": "", "detectFps": 25, "analyseFps": 25, "ptzCtrlChnMask": 0, "cascadeType": 0)",
        {{"pdsCfg/cfg.json", nullptr, script}, {"pdsCfg/cfg.json_overseas", nullptr, script}},
        &seen, {}, R"(, "countryCode": "CN")");
    ASSERT_NE(a, nullptr);
    std::vector<Zorvan::Intelli::AlgPoint> pts = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
    auto r = ruleBlocks(1, 36);
    r[0] = 3;
    anls::writeAt<uint32_t>(r.data(), PARK_RULE_REGION_NUM, 4);
    anls::writeAt<const void*>(r.data(), PARK_RULE_REGION_PTS, pts.data());
    r[PARK_RULE_SENSITIVITY] = 10;
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    const uint32_t types[2] = {1, 1}, intervals[2] = {0, 200};  // written at once
    Zorvan::Intelli::SnapShotConfigRecord shot{};
    shot.ruleType = 36, shot.total = 2, shot.ruleId = 3;
    shot.shotTypes = types, shot.shotIntervals = intervals;
    ASSERT_EQ(a->setSnapShotConfig(a, 1, &shot), 0);
    ASSERT_EQ(a->start(a), 0);
    auto shots = [&] {
        std::vector<VideoAnalyseEvent> v;
        std::lock_guard<std::mutex> lock(seen.m);
        for (const VideoAnalyseEvent& e : seen.events)
            if (e.objectId != 0) v.push_back(e);  // not the rule's idle entries
        return v;
    };
    ASSERT_TRUE(waitFor([&] { return shots().size() >= 2; }, 20000));
    const std::vector<VideoAnalyseEvent> got = shots();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].ruleId, 3);
        EXPECT_EQ(got[i].ruleType, 36);
        EXPECT_EQ(got[i].indexInGroup, static_cast<int8_t>(i + 1)) << "the plan's shots in order";
    }
    EXPECT_EQ(got[0].objectId, got[1].objectId) << "one vehicle";
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}
#endif

#if defined(ANLS_TEST_TID_PLUGIN) && defined(ANLS_TEST_ARTICLE_PLUGIN) && \
    defined(ANLS_TEST_SMOKEFIRE_PLUGIN)
// An incident rule: the incident plug-in (beside the article and fire sub-algorithms the workflow
// shares its frames with) alerts the rule with two objects; the service hands it out as one event
// of the rule's application type with both objects.
TEST_F(Anls_TrafficRoad, incidentRuleGivesOneEventWithBothObjects) {
    PreloadedPlugin tid(ANLS_TEST_TID_PLUGIN), article(ANLS_TEST_ARTICLE_PLUGIN),
        fire(ANLS_TEST_SMOKEFIRE_PLUGIN);
    ASSERT_TRUE(tid.loaded() && article.loaded() && fire.loaded())
        << tid.error() << article.error() << fire.error();
    const std::string script = R"({"byIndex": [{"from": 0, "to": 100000000,
        "objects": [{"id": 40, "type": 2, "rect": [150, 400, 250, 500], "state": 2}],
        "alerts": [{"rule": 12, "objects": [{"id": 41, "type": 2}, {"id": 42, "type": 1}]}]}]})";
    Seen& seen = seenRecord();
    VideoAnalyser* a = startRow("videoAnalyseSceneTrafficEventCheck", 91, "Tid", WKFL_ROW_TID,
                                WKFL_tidRow(), R"("x": 0)",
                                {{"libzvivs_sdk_tid_debug.so", ANLS_TEST_TID_PLUGIN, ""},
                                 {"tidCfg/cfg/cfg.json", nullptr, script},
                                 {"tidCfg/cfg/ivs_model_cfg", nullptr, script},
                                 {"articleCfg/cfg/article_config.json", nullptr, "{}"},
                                 {"smokeCfg/cfg/ivs_model_cfg_smoke_fire", nullptr, "{}"}},
                                &seen);
    ASSERT_NE(a, nullptr);
    std::vector<Zorvan::Intelli::AlgPoint> pts = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
    auto r = ruleBlocks(1, 98);
    r[0] = 12;
    anls::writeAt<uint32_t>(r.data(), 32, 4);
    anls::writeAt<const void*>(r.data(), 40, pts.data());
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(waitFor([&] { return seen.withEvents.load() >= 1; }, 20000));
    {
        std::lock_guard<std::mutex> lock(seen.m);
        EXPECT_EQ(seen.event.ruleId, 12);
        EXPECT_EQ(seen.event.ruleType, 98);
        EXPECT_EQ(seen.event.objNumOfEvent, 2u);
        EXPECT_EQ(seen.event.objectId, 41u);
    }
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}
#endif

}  // namespace
}  // namespace anlstest
