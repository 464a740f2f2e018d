#include "app/config/ConfigSplitFuncMgr.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace Zorvan::Intelli;

namespace {

std::shared_ptr<Json::Value> doc(const char* text) {
    auto v = std::make_shared<Json::Value>();
    EXPECT_TRUE(jsonParse(text, *v, nullptr)) << text;
    return v;
}

Json::Value key(const char* text) {
    Json::Value v;
    EXPECT_TRUE(jsonParse(text, v, nullptr)) << text;
    return v;
}

struct SplitCase {
    const char* name;
    const char* key;
    bool ok;
    const char* expected;  // compact JSON of out when ok
};

void runCases(const std::shared_ptr<Json::Value>& whole, const SplitCase* cases, size_t count) {
    Zorvan::Infra::CMutex lock;
    for (size_t i = 0; i < count; ++i) {
        const SplitCase& c = cases[i];
        const ConfigSplitFuncMgr::SplitFunc& split = ConfigSplitFuncMgr::getSplitFunc(c.name);
        ASSERT_FALSE(split.empty()) << c.name;
        Json::Value out = "untouched";
        EXPECT_EQ(split(whole, key(c.key), lock, out), c.ok) << c.name << " " << c.key;
        if (c.ok)
            EXPECT_EQ(jsonCompact(out), c.expected) << c.name << " " << c.key;
        else
            EXPECT_EQ(out.asString(), "untouched") << c.name << " " << c.key;
    }
}

}  // namespace

TEST(Config_Split, unknownNameHasEmptyFunction) {
    EXPECT_TRUE(ConfigSplitFuncMgr::getSplitFunc("VideoAnalyseRule").empty());
}

TEST(Config_Split, presetAndRuleLookups) {
    auto whole = doc(R"([
      {"NamingFormat": {"Format": "F", "FormatEx": "X", "PreAlarmFTPFormat": "P"},
       "PresetImage": [{"PtzPresetId": 1, "Images": [{"RuleId": 9}]},
                       {"PtzPresetId": 2},
                       {"PtzPresetId": 2, "Images": [{"RuleId": 3, "A": 1}]},
                       {"PtzPresetId": 2, "Images": [{"RuleId": 4}]}],
       "VideoNamingFormat": {"Format": "V"},
       "PresetRecord": [{"PtzPresetId": 2, "Records": [{"RuleId": 3}]}]}
    ])");
    const SplitCase cases[] = {
        {"TrafficImage", R"({"Channel":0,"PtzPresetId":2,"RuleId":3})", true,
         R"({"A":1,"Format":"F","FormatEx":"X","PreAlarmFTPFormat":"P","RuleId":3})"},
        // The first preset 2 with images lacks rule 4: the search ends there.
        {"TrafficImage", R"({"Channel":0,"PtzPresetId":2,"RuleId":4})", false, nullptr},
        {"TrafficImage", R"({"Channel":1,"PtzPresetId":2,"RuleId":3})", false, nullptr},
        {"MultiSceneRecord", R"({"Channel":0,"PtzPresetId":2,"RuleId":3})", true,
         R"({"Format":"V","RuleId":3})"},
        {"MultiSceneRecord", R"({"Channel":0,"PtzPresetId":1,"RuleId":3})", false, nullptr},
    };
    runCases(whole, cases, sizeof(cases) / sizeof(cases[0]));
    // A naming without its pre-alarm FTP format gives the part an empty one.
    auto bare = doc(R"([
      {"NamingFormat": {"Format": "F", "FormatEx": "X"},
       "PresetImage": [{"PtzPresetId": 2, "Images": [{"RuleId": 3}]}]}
    ])");
    const SplitCase bareCases[] = {
        {"TrafficImage", R"({"Channel":0,"PtzPresetId":2,"RuleId":3})", true,
         R"({"Format":"F","FormatEx":"X","PreAlarmFTPFormat":"","RuleId":3})"},
    };
    runCases(bare, bareCases, sizeof(bareCases) / sizeof(bareCases[0]));
}

TEST(Config_Split, snapshotAndMosaicRules) {
    auto whole = doc(R"([[{"PresetID": 1, "SnapShotWithRule": [{"RuleId": 1, "S": 1}],
                           "MosaicWithRule": [{"RuleId": 2, "M": 1}]}], {"not": "array"}])");
    const SplitCase cases[] = {
        {"SceneSnapShotWithRule2", R"({"Channel":0,"PtzPresetId":1,"RuleId":1})", true,
         R"({"RuleId":1,"S":1})"},
        {"TrafficSnapMosaic2", R"({"Channel":0,"PtzPresetId":1,"RuleId":2})", true,
         R"({"M":1,"RuleId":2})"},
        {"TrafficSnapMosaic2", R"({"Channel":0,"PtzPresetId":1,"RuleId":1})", false, nullptr},
        {"SceneSnapShotWithRule2", R"({"Channel":1,"PtzPresetId":1,"RuleId":1})", false, nullptr},
        {"SceneSnapShotWithRule2", R"({"Channel":2,"PtzPresetId":1,"RuleId":1})", false, nullptr},
    };
    runCases(whole, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(Config_Split, ptzPresets) {
    auto whole = doc(R"([[{"n": 1}, {"n": 2}, {"n": 3}]])");
    const SplitCase cases[] = {
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":3})", true, R"({"n":3})"},
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":1})", true, R"({"n":1})"},
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":4})", false, nullptr},
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":1001})", true, "{}"},
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":10000})", true, "{}"},
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":1000})", true, "{}"},
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":1002})", false, nullptr},
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":0})", false, nullptr},
        {"PtzPreset", R"({"Channel":1,"PtzPresetId":1})", false, nullptr},
        {"PtzPreset", R"({"Channel":"zero","PtzPresetId":"x"})", false, nullptr},
    };
    runCases(whole, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(Config_Split, osdAndViolationCodes) {
    auto whole = doc(R"([[{"OSDWithClass": [{"RuleType": "A", "Class": "X", "v": 1},
                                            {"RuleType": "A", "Class": "Y", "v": 2}],
                           "ViolationCode": {"YellowInRoute": "1625", "YellowInRouteDesc": "d",
                                             "Traffic": "7", "Red": "1302",
                                             "RedShowName": "Run red"}}]])");
    const SplitCase cases[] = {
        {"SnapOSD", R"({"Channel":0,"SceneType":"Y","RuleType":"A"})", true,
         R"({"Class":"Y","RuleType":"A","v":2})"},
        {"SnapOSD", R"({"Channel":0,"SceneType":"Z","RuleType":"A"})", false, nullptr},
        {"TrafficViolationCode", R"({"Channel":0,"Code":"TrafficYellowPlateInLane"})", true,
         R"({"Code":"1625","Desc":"d","ShowName":""})"},
        {"TrafficViolationCode", R"({"Channel":0,"Code":"Traffic"})", true,
         R"({"Code":"7","Desc":"","ShowName":""})"},
        {"TrafficViolationCode", R"({"Channel":0,"Code":"TrafficRed"})", true,
         R"({"Code":"1302","Desc":"","ShowName":"Run red"})"},
        {"TrafficViolationCode", R"({"Channel":0,"Code":"Speeding"})", false, nullptr},
        {"TrafficViolationCode", R"({"Channel":1,"Code":"TrafficRed"})", false, nullptr},
    };
    runCases(whole, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(Config_Split, absentOrMalformedWholeDocuments) {
    const char* names[] = {"TrafficImage",        "SceneSnapShotWithRule2",
                           "TrafficSnapMosaic2",  "MultiSceneRecord",
                           "PtzPreset",           "SnapOSD",
                           "TrafficViolationCode"};
    std::shared_ptr<Json::Value> documents[] = {nullptr, doc("5"), doc(R"({"a": 1})"),
                                                doc("[[], 3, \"x\"]")};
    Zorvan::Infra::CMutex lock;
    for (const auto& whole : documents) {
        for (const char* name : names) {
            Json::Value out = "untouched";
            EXPECT_FALSE(ConfigSplitFuncMgr::getSplitFunc(name)(
                whole, key(R"({"Channel":0,"PtzPresetId":1,"RuleId":1,"Code":"x"})"), lock, out))
                << name;
            EXPECT_EQ(out.asString(), "untouched");
        }
    }
    // A channel equal to the number of channels fails everywhere, and the failure report leaves
    // the document as it was.
    const char* full = R"([[{"PresetID": 1, "SnapShotWithRule": [{"RuleId": 1}],
        "MosaicWithRule": [{"RuleId": 1}], "OSDWithClass": [], "ViolationCode": {"x": "1"}}]])";
    for (const char* name : names) {
        std::shared_ptr<Json::Value> whole = doc(full);
        const Json::Value before = *whole;
        Json::Value out = "untouched";
        EXPECT_FALSE(ConfigSplitFuncMgr::getSplitFunc(name)(
            whole, key(R"({"Channel":1,"PtzPresetId":1,"RuleId":1,"Code":"x"})"), lock, out))
            << name;
        EXPECT_EQ(out.asString(), "untouched") << name;
        EXPECT_EQ(*whole, before) << name;
    }
}

// Numbers match after both sides are read as unsigned numbers; an element named by the preset
// but without its rule list is passed over only where the layout says so.
TEST(Config_Split, matchingRules) {
    auto whole = doc(R"([
      [{"PresetID": 2.0},
       {"PresetID": 2, "SnapShotWithRule": [{"RuleId": "x", "S": 0}, {"RuleId": 5, "S": 5}],
        "MosaicWithRule": {"RuleId": 5}},
       {"PresetID": 2, "MosaicWithRule": [{"RuleId": null, "M": 0}, {"RuleId": 5, "M": 5}]},
       {"OSDWithClass": [{"RuleType": "A", "Class": "X", "v": 1}]}],
      {"PresetRecord": [{"PtzPresetId": 3}, {"PtzPresetId": 3, "Records": [{"RuleId": 1}]},
                        {"PtzPresetId": "7", "Records": [{"RuleId": 1}]}],
       "VideoNamingFormat": {"Format": 9}}
    ])");
    const SplitCase cases[] = {
        {"SceneSnapShotWithRule2", R"({"Channel":0,"PtzPresetId":2,"RuleId":5.0})", true,
         R"({"RuleId":5,"S":5})"},
        // A rule number that is no number reads as 0, like an absent key member.
        {"SceneSnapShotWithRule2", R"({"Channel":0,"PtzPresetId":2})", true,
         R"({"RuleId":"x","S":0})"},
        // A rule list that is no array is passed over like a missing one.
        {"TrafficSnapMosaic2", R"({"Channel":0,"PtzPresetId":2,"RuleId":5})", true,
         R"({"M":5,"RuleId":5})"},
        {"TrafficSnapMosaic2", R"({"Channel":0,"PtzPresetId":2})", true,
         R"({"M":0,"RuleId":null})"},
        // The first record preset with the number ends the search, rule list or not.
        {"MultiSceneRecord", R"({"Channel":1,"PtzPresetId":3,"RuleId":1})", false, nullptr},
        // A preset number in text reads as 0; a format that is no text gives the empty one.
        {"MultiSceneRecord", R"({"Channel":1,"RuleId":1})", true, R"({"Format":"","RuleId":1})"},
        {"MultiSceneRecord", R"({"Channel":1,"PtzPresetId":7,"RuleId":1})", false, nullptr},
        // The OSD list is that of the channel's first element only, and both texts must agree.
        {"SnapOSD", R"({"Channel":0,"SceneType":"X","RuleType":"A"})", false, nullptr},
        {"SnapOSD", R"({"Channel":1,"SceneType":"X","RuleType":"A"})", false, nullptr},
    };
    runCases(whole, cases, sizeof(cases) / sizeof(cases[0]));
    auto osd = doc(R"([[{"OSDWithClass": [{"RuleType": "A", "Class": "X", "v": 1},
                                          {"RuleType": "B", "Class": "Y", "v": 2},
                                          {"RuleType": "B", "Class": "X", "v": 3},
                                          {"RuleType": "B", "Class": "X", "v": 4}]}]])");
    const SplitCase osdCases[] = {
        {"SnapOSD", R"({"Channel":0,"SceneType":"X","RuleType":"B"})", true,
         R"({"Class":"X","RuleType":"B","v":3})"},
        {"SnapOSD", R"({"Channel":0,"SceneType":"Y","RuleType":"A"})", false, nullptr},
    };
    runCases(osd, osdCases, sizeof(osdCases) / sizeof(osdCases[0]));
}

// A failure tells which part of the whole document was missing, with the key and the document.
TEST(Config_Split, failureLines) {
    struct Case {
        const char* name;
        const char* whole;  // nullptr: no document
        const char* key;
        const char* line;
    };
    const Case cases[] = {
        {"PtzPreset", nullptr, R"({"Channel":0,"PtzPresetId":1})",
         "appwarn PtzPreset split config failed[0][0][0][0], "},
        {"PtzPreset", "{}", R"({"Channel":0,"PtzPresetId":1})",
         "appwarn PtzPreset split config failed[1][0][0][0], "},
        {"PtzPreset", "[[]]", R"({"Channel":1,"PtzPresetId":1})",
         "appwarn PtzPreset split config failed[1][1][0][0], "},
        {"PtzPreset", "[{}]", R"({"Channel":0,"PtzPresetId":1})",
         "appwarn PtzPreset split config failed[1][1][1][0], "},
        {"TrafficViolationCode", "[[{}]]", R"({"Channel":0,"Code":"Red"})",
         "appwarn TrafficViolationCode split config failed[1][1][1][1], "},
        {"MultiSceneRecord", nullptr, R"({"Channel":0,"RuleId":4})",
         "appwarn MultiSceneRecord split config failed, "},
        {"MultiSceneRecord", "[7]", R"({"Channel":0,"RuleId":4})",
         "appwarn MultiSceneRecord split config failed, "},
        {"TrafficImage", nullptr, R"({"Channel":0,"RuleId":4})",
         "appwarn TrafficImage split config failed, "},
        {"SnapOSD", "[7]", R"({"Channel":0,"RuleType":"R"})",
         "appwarn SnapOSD split config failed, "},
    };
    // Failures are warnings: shown from the warning level on, not below it.
    struct LevelGuard {
        int level = Zorvan::Infra::getLogLevel();
        ~LevelGuard() { Zorvan::Infra::setLogLevel(level); }
    } levelGuard;
    Zorvan::Infra::CMutex lock;
    Zorvan::Infra::setLogLevel(2);
    for (const Case& c : cases) {
        Json::Value out;
        testing::internal::CaptureStdout();
        ConfigSplitFuncMgr::getSplitFunc(c.name)(nullptr, key(c.key), lock, out);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    }
    Zorvan::Infra::setLogLevel(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.key);
        std::shared_ptr<Json::Value> whole = c.whole != nullptr ? doc(c.whole) : nullptr;
        Json::Value out;
        testing::internal::CaptureStdout();
        const bool ok = ConfigSplitFuncMgr::getSplitFunc(c.name)(whole, key(c.key), lock, out);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        const size_t at = log.find(c.line);
        ASSERT_NE(at, std::string::npos) << log;
        // The key follows as styled text, then the document (null when there is none), except
        // for a record configuration without a document.
        const std::string rest = log.substr(at + strlen(c.line));
        EXPECT_EQ(rest.find(jsonStyled(key(c.key))), 0u) << rest;
        if (c.whole == nullptr && std::string(c.name) == "MultiSceneRecord")
            EXPECT_NE(rest.find("\n config ptr: nullptr"), std::string::npos) << rest;
        else
            EXPECT_NE(rest.find(jsonStyled(c.whole != nullptr ? *doc(c.whole) : Json::Value())),
                      std::string::npos)
                << rest;
    }
}

// Edges of the layouts: an empty preset list has no presets, even the spare numbers; a rule
// list that is an object holds no rules; an element without a rule number is no rule 0.
TEST(Config_Split, layoutEdges) {
    const SplitCase emptyCases[] = {
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":1001})", false, nullptr},
        {"PtzPreset", R"({"Channel":0,"PtzPresetId":10000})", false, nullptr},
    };
    runCases(doc("[[]]"), emptyCases, sizeof(emptyCases) / sizeof(emptyCases[0]));
    auto whole = doc(R"([
      {"NamingFormat": {"Format": "F"},
       "PresetImage": [{"PtzPresetId": 0, "Images": [{"x": 1}, {"RuleId": 0, "y": 2}]}],
       "PresetRecord": [{"PtzPresetId": 1, "Records": {"a": {"RuleId": 1}}}]}
    ])");
    const SplitCase cases[] = {
        {"TrafficImage", R"({"Channel":0})", true,
         R"({"Format":"F","FormatEx":"","PreAlarmFTPFormat":"","RuleId":0,"y":2})"},
        {"MultiSceneRecord", R"({"Channel":0,"PtzPresetId":1,"RuleId":1})", false, nullptr},
    };
    runCases(whole, cases, sizeof(cases) / sizeof(cases[0]));
}

// The component hands each function the lock of its document: a function must not read the
// document while another thread holds that lock, whether it finds the part or not.
TEST(Config_Split, readsUnderTheDocumentLock) {
    const char* names[] = {"TrafficImage",        "SceneSnapShotWithRule2",
                           "TrafficSnapMosaic2",  "MultiSceneRecord",
                           "PtzPreset",           "SnapOSD",
                           "TrafficViolationCode"};
    auto whole = doc(R"([[{"n": 1}]])");
    for (const char* name : names) {
        Zorvan::Infra::CMutex lock;
        std::mutex m;
        std::condition_variable cv;
        bool held = false;
        bool callReturned = false;
        std::atomic<bool> released{false};
        std::thread holder([&] {
            lock.enter();
            std::unique_lock<std::mutex> l(m);
            held = true;
            cv.notify_all();
            // Keeps the lock until the call returns or for a bounded time: a call that waits
            // for the lock returns only after the release below.
            cv.wait_for(l, std::chrono::milliseconds(200), [&] { return callReturned; });
            released = true;
            lock.leave();
        });
        {
            std::unique_lock<std::mutex> l(m);
            ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return held; }));
        }
        Json::Value out;
        ConfigSplitFuncMgr::getSplitFunc(name)(
            whole, key(R"({"Channel":0,"PtzPresetId":1,"RuleId":1,"Code":"x"})"), lock, out);
        const bool waited = released;
        {
            std::lock_guard<std::mutex> l(m);
            callReturned = true;
        }
        cv.notify_all();
        holder.join();
        EXPECT_TRUE(waited) << name;
    }
}
