#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/rules/CountingRules.h"
#include "app/rules/FaceRules.h"
#include "app/rules/RuleEvent.h"
#include "app/rules/test/BlockExpect.h"
#include "app/rules/test/RuleTestCamera.h"

using namespace Zorvan::Intelli;
using namespace rulestest;

namespace {

class Rules_Face : public RuleCamera {};
class Rules_Counting : public RuleCamera {};

// Face analysis at a chosen time of day.
class ClockedFaceAnalysis : public CFaceAnalysisRule {
public:
    int now = 0;

protected:
    int secondOfDay() override { return now; }
};

}  // namespace

TEST_F(Rules_Face, blocks) {
    struct Case {
        const char* doc;
        std::vector<At> fields;
    } cases[] = {
        {R"({"Type": "FaceDetection", "Config": {"DetectRegion": [[8, 8], [16, 16]],
            "HumanFaceTypes": ["Normal", "HideMouth"], "TriggerTargets": 2, "MinDuration": 10,
            "FeatureEnable": true, "MinQuality": 70, "FeatureFilter": true,
            "FilterUnAliveEnable": 1, "SnapThreshold": 50, "snapObjRectEnable": 1,
            "FeatureExtractEnable": false}})",
         {{2, 1, 23},
          {32, 4, 2},
          {48, 8, 9},
          {56, -4, 10},
          {60, 2, 2},
          {62, 2, 30},
          {80, 1, 1},
          {81, 1, 1},
          {82, 1, 70},
          {96, 1, 1},
          {97, 1, 50},
          {98, 1, 1},
          {99, 1, 1}}},
        // An empty region writes nothing; an unknown face type ends the fill.
        {R"({"Type": "FaceDetection", "Config": {"DetectRegion": [], "TriggerTargets": 2,
            "HumanFaceTypes": ["HideEye", "Sideways"], "MinQuality": 70}})",
         {{32, 4, 0}, {48, 8, 2}, {60, 2, 0}, {82, 1, 0}, {99, 1, 0}}},
        // The other face types, one bit each.
        {R"({"Type": "FaceDetection", "Config": {"HumanFaceTypes": ["HideNose", "AdjacentFace",
            "AbnormalFace"]}})",
         {{48, 8, 52}}},
        {R"({"Type": "FaceAnalysis", "Config": {"FeatureExtractEnable": true,
            "FaceAnalysisMode": 2, "FilterUnAliveEnable": 1, "FeatureEnable": true,
            "MinQuality": 60}})",
         {{2, 1, 127}, {99, 1, 1}, {112, 1, 2}, {96, 1, 0}, {80, 1, 1}, {82, 1, 60}, {62, 2, 0}}},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(parse(c.doc));
        expectBlock(rule->getRuleBlock(), c.fields, c.doc);
    }
}

TEST_F(Rules_Face, sizeFilterDefaultsWhenCrossed) {
    const char* sizes = R"("SizeFilter": {"Type": "ByLength", "MinSize": [800, 800],
                                          "MaxSize": [800, 800]})";
    auto detection =
        makeRule(parse(std::string(R"({"Type": "FaceDetection", "Config": {)") + sizes + "}}"));
    const RuleSizeFilter* d = blockOf(*detection).detail.face.sizeFilter;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->minSize.w, 100);
    EXPECT_EQ(d->maxSize.h, 100);
    // Width and height each from their own element.
    auto sized = makeRule(parse(R"({"Type": "FaceDetection", "Config": {"SizeFilter":
        {"Type": "ByLength", "MinSize": [800, 400], "MaxSize": [1600, 1200]}}})"));
    const RuleSizeFilter* s = blockOf(*sized).detail.face.sizeFilter;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->minSize.w, 100);
    EXPECT_EQ(s->minSize.h, 50);
    EXPECT_EQ(s->maxSize.w, 200);
    EXPECT_EQ(s->maxSize.h, 150);
    auto analysis =
        makeRule(parse(std::string(R"({"Type": "FaceAnalysis", "Config": {)") + sizes + "}}"));
    const RuleSizeFilter* a = blockOf(*analysis).detail.face.sizeFilter;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->minSize.w, 25);
    EXPECT_EQ(a->minSize.h, 25);
    EXPECT_EQ(a->maxSize.w, 1023);
    EXPECT_EQ(a->maxSize.h, 1023);
    auto bad = makeRule(parse(R"({"Type": "FaceDetection", "Config": {"SizeFilter":
        {"Type": "Round"}, "MinDuration": 4}})"));
    EXPECT_NE(blockOf(*bad).detail.face.sizeFilter, nullptr);
    EXPECT_EQ(blockOf(*bad).detail.face.minDuration, 0);
    auto badAnalysis = makeRule(parse(R"({"Type": "FaceAnalysis", "Config": {"SizeFilter":
        {"Type": "Round"}}})"));
    EXPECT_FALSE(
        badAnalysis->fillDetailRuleStruct(badAnalysis->getConfig(), badAnalysis->getRuleStruct()));
    // Only the widths tell whether the sizes are crossed.
    auto wide = makeRule(parse(R"({"Type": "FaceDetection", "Config": {"SizeFilter":
        {"Type": "ByLength", "MinSize": [800, 100], "MaxSize": [400, 1600]}}})"));
    EXPECT_TRUE(wide->fillDetailRuleStruct(wide->getConfig(), wide->getRuleStruct()));
    EXPECT_EQ(blockOf(*wide).detail.face.sizeFilter->minSize.w, 25);
    auto narrow = makeRule(parse(R"({"Type": "FaceAnalysis", "Config": {"SizeFilter":
        {"Type": "ByLength", "MinSize": [400, 1600], "MaxSize": [800, 100]}}})"));
    EXPECT_EQ(blockOf(*narrow).detail.face.sizeFilter->minSize.w, 50);
    // The analysis rule fills again on one object: its reused record starts from zero.
    auto again = makeRule(parse(R"({"Type": "FaceAnalysis", "Config": {"SizeFilter":
        {"Type": "ByArea"}}})"));
    EXPECT_EQ(blockOf(*again).detail.face.sizeFilter->type, 1u);
    const Json::Value untyped =
        parse(R"({"Type": "FaceAnalysis", "Config": {"SizeFilter": {"MinSize": [8, 8]}}})");
    EXPECT_TRUE(again->fillDetailRuleStruct(untyped, again->getRuleStruct()));
    EXPECT_EQ(blockOf(*again).detail.face.sizeFilter->type, 0u);
    // A face type the table does not hold ends the fill there: what comes after stays 0.
    auto unknownType = makeRule(parse(R"({"Type": "FaceDetection", "Config": {"HumanFaceTypes":
        ["HideEye", "Sleepy"], "TriggerTargets": 3, "MinDuration": 4}})"));
    EXPECT_FALSE(
        unknownType->fillDetailRuleStruct(unknownType->getConfig(), unknownType->getRuleStruct()));
    EXPECT_EQ(blockOf(*unknownType).detail.face.faceTypeMask, 2u);
    EXPECT_EQ(blockOf(*unknownType).detail.face.minDuration, 0);
    EXPECT_EQ(blockOf(*unknownType).detail.face.featureExtractEnable, 0);
}

// The analysis fill runs again on one object: the section of the time of day decides.
TEST_F(Rules_Face, analysisTimeSections) {
    // Without time sections the removal is on as configured.
    auto untimed = makeRule(parse(R"({"Type": "FaceAnalysis", "Config": {"FaceAnalysisMode": 0,
        "DuplicateRemoval": {"Enable": true, "Time": 30, "Accuracy": 90}}})"));
    const RuleDuplicateRemoval* on = blockOf(*untimed).detail.face.duplicateRemoval;
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->enable, 1);
    EXPECT_EQ(on->time, 30u);

    // Time sections need both product switches.
    struct SupportCase {
        const char* item;
        bool sections;
    } supportCases[] = {
        {R"({"DuplicateRemovalSupport": true, "SupportDuplicateByTimeSection": {"Support": true}})",
         true},
        {R"({"DuplicateRemovalSupport": true, "SupportDuplicateByTimeSection": {"Support": 0}})",
         false},
        {R"({"DuplicateRemovalSupport": false, "SupportDuplicateByTimeSection": {"Support": true}})",
         false},
        {R"({"SupportDuplicateByTimeSection": {"Support": true}})", false},
    };
    for (const SupportCase& c : supportCases) {
        setProductDefinition(std::string(R"({"FaceAnalysis": )") + c.item + "}");
        EXPECT_EQ(CFaceAnalysisRule().hasTimeSectionSupport(), c.sections) << c.item;
    }

    setProductDefinition(R"({"FaceAnalysis": {"DuplicateRemovalSupport": true,
        "SupportDuplicateByTimeSection": {"Support": true}}})");
    ClockedFaceAnalysis rule;
    ASSERT_TRUE(rule.hasTimeSectionSupport());
    const Json::Value doc = parse(R"({"Type": "FaceAnalysis", "Config": {"FaceAnalysisMode": 0,
        "DetectRegion": [[8, 8], [16, 16], [24, 24]],
        "DuplicateRemoval": {"Enable": true, "Time": 30, "Accuracy": 90, "Mode": 2,
                             "TimePeriod": ["bad", "08:00:00-12:00:00"]}}})");
    rule.now = 9 * 3600 + 30 * 60;
    rule.updateConfig(doc);
    const FaceRuleDetail& d = blockOf(rule).detail.face;
    ASSERT_NE(d.duplicateRemoval, nullptr);
    const RuleDuplicateRemoval* record = d.duplicateRemoval;
    EXPECT_EQ(d.duplicateRemoval->enable, 1);
    EXPECT_EQ(d.duplicateRemoval->time, 1440u);
    EXPECT_EQ(d.duplicateRemoval->accuracy, 90u);
    EXPECT_EQ(rule.lastSection(), "08:00:00-12:00:00");

    // Leaving the section: the change turns the removal off; the records are reused.
    rule.now = 12 * 3600;
    EXPECT_TRUE(rule.fillDetailRuleStruct(doc, rule.getRuleStruct()));
    EXPECT_EQ(d.duplicateRemoval, record);
    EXPECT_EQ(d.duplicateRemoval->enable, 0);
    EXPECT_EQ(d.duplicateRemoval->time, 30u);
    EXPECT_EQ(d.region.count, 3u);
    EXPECT_EQ(rule.lastSection(), "");

    // Outside every section without a change; then another mode than the stored one.
    EXPECT_TRUE(rule.fillDetailRuleStruct(doc, rule.getRuleStruct()));
    EXPECT_EQ(d.duplicateRemoval->enable, 0);
    EXPECT_EQ(d.duplicateRemoval->time, 1440u);
    Json::Value other = doc;
    other["Config"]["DuplicateRemoval"]["Mode"] = 1;
    EXPECT_TRUE(rule.fillDetailRuleStruct(other, rule.getRuleStruct()));
    EXPECT_EQ(d.duplicateRemoval->enable, 0);
    EXPECT_EQ(d.duplicateRemoval->time, 30u);
    // A document without the removal leaves no reference.
    EXPECT_TRUE(rule.fillDetailRuleStruct(parse(R"({"Config": {}})"), rule.getRuleStruct()));
    EXPECT_EQ(d.duplicateRemoval, nullptr);
    EXPECT_EQ(d.region.count, 0u);

    // A section's start and end count their minutes and seconds.
    ClockedFaceAnalysis clocked;
    Json::Value timed = doc;
    timed["Config"]["DuplicateRemoval"]["TimePeriod"] = parse(R"(["08:30:15-12:30:15"])");
    clocked.now = 8 * 3600 + 30 * 60 + 10;
    clocked.updateConfig(timed);
    ASSERT_NE(blockOf(clocked).detail.face.duplicateRemoval, nullptr);
    EXPECT_EQ(blockOf(clocked).detail.face.duplicateRemoval->enable, 0);
    clocked.now = 12 * 3600 + 30 * 60 + 10;
    EXPECT_TRUE(clocked.fillDetailRuleStruct(timed, clocked.getRuleStruct()));
    EXPECT_EQ(blockOf(clocked).detail.face.duplicateRemoval->enable, 1);
    clocked.now = 8 * 3600 + 30 * 60 + 15;  // the start itself is inside
    EXPECT_TRUE(clocked.fillDetailRuleStruct(timed, clocked.getRuleStruct()));
    EXPECT_EQ(blockOf(clocked).detail.face.duplicateRemoval->enable, 1);

    // Mode 1 kept: on with its own time, inside a section or not; the first section that holds
    // the time is the current one. A removal turned off stays off and leaves the section alone.
    ClockedFaceAnalysis kept;
    Json::Value modeOne = doc;
    modeOne["Config"]["DuplicateRemoval"]["Mode"] = 1;
    modeOne["Config"]["DuplicateRemoval"]["TimePeriod"] =
        parse(R"(["09:00:00-10:00:00", "08:00:00-12:00:00"])");
    kept.now = 9 * 3600 + 30 * 60;
    kept.updateConfig(modeOne);
    const RuleDuplicateRemoval* k = blockOf(kept).detail.face.duplicateRemoval;
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->enable, 1);
    EXPECT_EQ(k->time, 30u);
    EXPECT_EQ(kept.lastSection(), "09:00:00-10:00:00");
    Json::Value off = modeOne;
    off["Config"]["DuplicateRemoval"]["Enable"] = false;
    kept.now = 11 * 3600;
    EXPECT_TRUE(kept.fillDetailRuleStruct(off, kept.getRuleStruct()));
    k = blockOf(kept).detail.face.duplicateRemoval;
    EXPECT_EQ(k->enable, 0);
    EXPECT_EQ(k->time, 30u);
    EXPECT_EQ(kept.lastSection(), "09:00:00-10:00:00");

    // No "Mode" on either side counts as mode 1 on both: on with its own time.
    ClockedFaceAnalysis unmoded;
    Json::Value noMode = doc;
    noMode["Config"]["DuplicateRemoval"].removeMember("Mode");
    unmoded.now = 20 * 3600;
    unmoded.updateConfig(noMode);
    ASSERT_NE(blockOf(unmoded).detail.face.duplicateRemoval, nullptr);
    EXPECT_EQ(blockOf(unmoded).detail.face.duplicateRemoval->enable, 1);
    EXPECT_EQ(blockOf(unmoded).detail.face.duplicateRemoval->time, 30u);

    // Without the product's support, or with a mode other than 0.
    setProductDefinition("{}");
    auto plain = makeRule(parse(R"({"Type": "FaceAnalysis", "Config": {"FaceAnalysisMode": 1,
        "DuplicateRemoval": {"Enable": true, "Time": 30, "Accuracy": 90}}})"));
    EXPECT_EQ(blockOf(*plain).detail.face.duplicateRemoval->enable, 0);
    EXPECT_EQ(blockOf(*plain).detail.face.duplicateRemoval->time, 30u);

    // Face detection takes the record as it is given; one that does not qualify gives none.
    struct GivenCase {
        const char* removal;
        bool made;
        uint8_t enable;
    } givenCases[] = {
        {R"({"Enable": true, "Time": 30, "Accuracy": 90})", true, 1},
        {R"({"Enable": false, "Time": 30, "Accuracy": 90})", true, 0},
        {R"({"Enable": 1, "Time": 30, "Accuracy": 90})", false, 0},
        {R"({"Enable": true, "Accuracy": 90})", false, 0},
        {R"({"Enable": true, "Time": 30, "Accuracy": -1})", false, 0},
    };
    for (const GivenCase& c : givenCases) {
        auto detection = makeRule(parse(std::string(R"({"Type": "FaceDetection", "Config": {
            "DuplicateRemoval": )") + c.removal +
                                        "}}"));
        const RuleDuplicateRemoval* given = blockOf(*detection).detail.face.duplicateRemoval;
        ASSERT_EQ(given != nullptr, c.made) << c.removal;
        if (given == nullptr) continue;
        EXPECT_EQ(given->enable, c.enable) << c.removal;
        EXPECT_EQ(given->time, 30u) << c.removal;
        EXPECT_EQ(given->accuracy, 90u) << c.removal;
    }
}

// The default documents as the face rules' table gives them: the type name without a suffix,
// no tracking, and only the keys that have a default.
TEST_F(Rules_Face, defaults) {
    Json::Value detection, analysis;
    ASSERT_TRUE(CFaceDetectionRule::getDefaultConfig(nullptr, detection));
    ASSERT_TRUE(CFaceAnalysisRule::getDefaultConfig(nullptr, analysis));
    const char* const common = R"("FeatureFilter":false,"FilterUnAliveEnable":false,)";
    const struct {
        Json::Value* doc;
        const char* type;
        std::string config;
    } cases[] = {
        {&detection, "FaceDetection",
         std::string(R"({"DetectRegion":null,)") + common +
             R"("HumanFaceTypes":["Normal"],"MinDuration":10,"MinQuality":70,)"
             R"("SnapThreshold":50,"TriggerTargets":1})"},
        {&analysis, "FaceAnalysis",
         std::string(R"({"DetectRegion":null,)") + common +
             R"("MinQuality":70,"SnapThreshold":50})"},
    };
    for (const auto& c : cases) {
        Json::Value& doc = *c.doc;
        EXPECT_TRUE(doc["EventHandler"].isObject()) << c.type;
        Json::Value config = doc["Config"];
        EXPECT_EQ(compact(config["SizeFilter"]["MinSize"]), "[200,200]") << c.type;
        EXPECT_EQ(compact(config["SizeFilter"]["MaxSize"]), "[8191,8191]") << c.type;
        config.removeMember("SizeFilter");
        EXPECT_EQ(compact(config), c.config) << c.type;
        doc.removeMember("Config");
        doc.removeMember("EventHandler");
        EXPECT_EQ(compact(doc), std::string(R"({"Enable":false,"Id":0,"Name":")") + c.type +
                                    R"(","ObjectTypes":["Human"],"PtzPresetId":0,)"
                                    R"("TrackEnable":false,"Type":")" +
                                    c.type + R"("})");
    }
}

TEST_F(Rules_Face, eventsAndFaceEntries) {
    auto rule = makeRule(parse(R"({"Type": "FaceDetection", "Name": "door",
        "Config": {"DetectRegion": [[1, 1], [2, 2]]}, "EventHandler": {"SnapshotTimes": 9}})"));
    EventBuilder one;
    one.addObject(11, 6);
    one.eventObjects({11});
    one.event.snapMark = 5;
    Json::Value doc = one.pack(*rule);
    const Json::Value& data = doc["Data"];
    EXPECT_EQ(doc["Action"].asString(), "Start");
    EXPECT_EQ(data["Name"].asString(), "door");
    EXPECT_EQ(compact(data["DetectRegion"]), "[[1,1],[2,2]]");
    EXPECT_EQ(doc["Paramter"]["SnapshotTimes"].asInt(), 9);
    EXPECT_EQ(doc["CtrlMask"].asUInt(), 5u);
    EXPECT_EQ(data["CountInGroup"].asInt(), 2);
    EXPECT_EQ(data["Object"]["ObjectID"].asUInt(), 11u);
    EXPECT_EQ(data["Objects"][0], data["Object"]);
    EXPECT_EQ(data["Faces"][0]["ObjectID"].asUInt(), 11u);
    EXPECT_FALSE(doc["Paramter"].isMember("MailSendPolicy"));
    // Without its record the event keeps only the rule's part.
    const Json::Value bare = one.packWithoutRecord(*rule);
    EXPECT_EQ(bare["Data"]["Name"].asString(), "door");
    EXPECT_FALSE(bare.isMember("CtrlMask"));
    EXPECT_FALSE(bare["Data"].isMember("CountInGroup"));
    EXPECT_FALSE(bare["Data"].isMember("Faces"));
    // Only face analysis names the source of the picture.
    RuleSourceRecord source{};
    std::memcpy(source.sourceId, "cam-7", 5);
    one.packet.extBlock = &source;
    EXPECT_FALSE(one.pack(*rule)["Data"].isMember("SourceID"));
    auto analysis = makeRule(parse(R"({"Type": "FaceAnalysis", "Config": {}})"));
    EXPECT_EQ(one.pack(*analysis)["Data"]["SourceID"].asString(), "cam-7");
    // Several ids: an entry and a face for each one found, counted over the found ones.
    EventBuilder three;
    three.addObject(11, 6);
    three.addObject(13, 6);
    three.eventObjects({11, 12, 13});
    doc = three.pack(*rule);
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 4);
    ASSERT_EQ(doc["Data"]["Objects"].size(), 2u);
    ASSERT_EQ(doc["Data"]["Faces"].size(), 2u);
    EXPECT_EQ(doc["Data"]["Faces"][1]["ObjectID"].asUInt(), 13u);

    setProductDefinition(R"({"FaceDetection": {"FeatureSupport": 1,
        "FeatureList": ["Glasses"]}})");
    CFaceDetectionRule glasses;
    const Json::Value object = parse(R"({"ObjectID": 1, "Feature": ["Smile", "SunGlasses"],
        "Age": 30})");
    EXPECT_EQ(compact(glasses.fillFaceInfo(object)["Feature"]), R"(["SunGlasses"])");
    EXPECT_FALSE(glasses.fillFaceInfo(object).isMember("Age"));
    setProductDefinition(R"({"FaceDetection": {"FeatureSupport": 1,
        "FeatureList": ["Emotion", "Age", "Frequency"]}})");
    CFaceDetectionRule emotion;
    Json::Value entry = emotion.fillFaceInfo(object);
    EXPECT_EQ(compact(entry["Feature"]), R"(["Smile"])");
    EXPECT_EQ(entry["Age"].asInt(), 30);
    EXPECT_FALSE(entry.isMember("Frequency"));
    // Each of the three glasses features belongs to "Glasses", not to "Emotion".
    const Json::Value plain = parse(R"({"ObjectID": 1, "Feature": ["NoGlasses", "WearGlasses",
        "SunGlasses", "Calm"]})");
    EXPECT_EQ(compact(emotion.fillFaceInfo(plain)["Feature"]), R"(["Calm"])");
    EXPECT_EQ(compact(glasses.fillFaceInfo(plain)["Feature"]),
              R"(["NoGlasses","WearGlasses","SunGlasses"])");
    // A face analysis writes "Frequency" as null where its list names it.
    setProductDefinition(
        R"({"FaceAnalysis": {"FeatureSupport": 1, "FeatureList": ["Frequency"]}})");
    CFaceAnalysisRule frequency;
    const Json::Value counted = frequency.fillFaceInfo(object);
    ASSERT_TRUE(counted.isMember("Frequency")) << counted;
    EXPECT_TRUE(counted["Frequency"].isNull());
    setProductDefinition(R"({"FaceAnalysis": {"FeatureSupport": 0, "FeatureList": ["Age"]}})");
    CFaceAnalysisRule none;
    EXPECT_FALSE(none.fillFaceInfo(object).isMember("Age"));
    setProductDefinition("{}");
    CFaceAnalysisRule all;
    EXPECT_EQ(all.fillFaceInfo(object)["Age"].asInt(), 30);

    // "Glass" goes with the glasses features of a face analysis only.
    const Json::Value glass = parse(R"({"ObjectID": 2, "Feature": ["SunGlasses"], "Glass": 3})");
    struct GlassCase {
        const char* item;
        const char* list;
        bool copied;
    } glassCases[] = {{"FaceAnalysis", R"(["Glasses"])", true},
                      {"FaceAnalysis", R"(["Emotion"])", false},
                      {"FaceDetection", R"(["Glasses"])", false}};
    for (const GlassCase& c : glassCases) {
        setProductDefinition(std::string(R"({")") + c.item +
                             R"(": {"FeatureSupport": 1, "FeatureList": )" + c.list + "}}");
        std::unique_ptr<CFaceRuleBase> rule;
        if (std::string(c.item) == "FaceAnalysis")
            rule.reset(new CFaceAnalysisRule);
        else
            rule.reset(new CFaceDetectionRule);
        EXPECT_EQ(rule->fillFaceInfo(glass).isMember("Glass"), c.copied) << c.item << c.list;
    }
}

TEST_F(Rules_Counting, blocksAndValidity) {
    struct Case {
        const char* doc;
        std::vector<At> fields;
        size_t pointsOffset;
        const char* points;
        bool valid;
    } cases[] = {
        {R"({"Type": "NumberStat", "Config": {"DetectRegion": [[8, 8], [16, 8], [16, 16]],
            "Type": "Entrance", "Direction": [[0, 0], [800, 800]], "RecordInterval": 60,
            "DetectLine": [[8, 16], [24, 32]]}})",
         {{2, 1, 14},
          {48, 4, 1},
          {52, -4, 0},
          {60, -4, 100},
          {68, 2, 60},
          {80, -4, 1},
          {92, -4, 4}},
         32,
         "3:1,1;2,1;2,2;",
         true},
        {R"({"Type": "NumberStat", "Config": {"Type": "Exit",
            "Direction": [[0, 0], [8, 8], [16, 16]]}})",
         {{48, 4, 0}, {56, -4, 0}},
         32,
         "0:",
         true},
        {R"({"Type": "NumberStat", "Config": {"DetectRegion": [[0,0],[0,0],[0,0],[0,0]]}})",
         {{48, 4, 0}},
         32,
         "4:0,0;0,0;0,0;0,0;",
         false},
        {R"({"Type": "ManNumDetection", "Config": {"DetectRegion": [[8, 8], [16, 8], [16, 16]]}})",
         {{2, 1, 142}},
         32,
         "3:1,1;2,1;2,2;",
         true},
        {R"({"Type": "ManNumDetection", "Config": {"DetectRegion": [[8, 8], [16, 8]]}})",
         {},
         32,
         "0:",
         true},
        {R"({"Type": "QueueDetection", "Config": {"DetectRegion": [[8, 8], [16, 8], [16, 16]]}})",
         {{2, 1, 29}},
         48,
         "3:1,1;2,1;2,2;",
         true},
        {R"({"Type": "QueueDetection", "Config": {"DetectRegion": [[0,0],[0,0],[0,0],[0,0]]}})",
         {},
         48,
         "4:0,0;0,0;0,0;0,0;",
         false},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(parse(c.doc));
        expectBlock(rule->getRuleBlock(), c.fields, c.doc);
        EXPECT_EQ(pointsAt(rule->getRuleBlock(), c.pointsOffset), c.points) << c.doc;
        EXPECT_EQ(rule->isValidRuleFrame(), c.valid) << c.doc;
        // No counting key ends a fill: each reports success.
        EXPECT_TRUE(rule->fillDetailRuleStruct(rule->getConfig(), rule->getRuleStruct())) << c.doc;
    }
    // The counting rule always refers to a size-filter record, zeroed without "SizeFilter".
    auto bare = makeRule(parse(R"({"Type": "NumberStat"})"));
    const AlgSizeFilter* zero = blockOf(*bare).detail.numberStat.sizeFilter;
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->maxWidth, 0);
    auto sized = makeRule(parse(R"({"Type": "NumberStat", "Config": {"SizeFilter":
        {"Type": "ByWidthHeight", "MinSize": [200, 160], "MaxSize": [8191, 800]}}})"));
    const AlgSizeFilter* f = blockOf(*sized).detail.numberStat.sizeFilter;
    EXPECT_EQ(f->type, 0);
    EXPECT_EQ(f->minWidth, 25);
    EXPECT_EQ(f->minHeight, 20);
    EXPECT_EQ(f->maxWidth, 1023);
    EXPECT_EQ(f->maxHeight, 100);
}

TEST_F(Rules_Counting, defaults) {
    Json::Value stat, man, queue;
    ASSERT_TRUE(CNumberStatRule::getDefaultConfig(nullptr, stat));
    ASSERT_TRUE(CAreaManNumStatRule::getDefaultConfig(nullptr, man));
    ASSERT_TRUE(CQueueDetectionRule::getDefaultConfig(nullptr, queue));
    EXPECT_EQ(stat["Name"].asString(), "NumberStat0");
    EXPECT_EQ(compact(stat["ObjectTypes"]), R"(["Human"])");
    EXPECT_EQ(compact(stat["Config"]["SizeFilter"]["MinSize"]), "[200,200]");
    EXPECT_FALSE(stat.isMember("Class"));
    EXPECT_EQ(man["Class"].asString(), "NumberStat");
    EXPECT_EQ(queue["Config"]["Sensitivity"].asInt(), 6);
    EXPECT_FALSE(makeRule(stat)->isValidRuleFrame());
    EXPECT_TRUE(makeRule(man)->isValidRuleFrame());
    // Each "Config" as its table gives it (the size filter aside), keys the rules do not read
    // included.
    const struct {
        const Json::Value* doc;
        const char* config;
    } configs[] = {
        {&stat, R"({"DetectRegion":[[0,0],[0,0],[0,0],[0,0]],"Direction":[[0,0],[0,0]],)"
                R"("EnterThreshold":0,"ExitThreshold":0,"InsideThreshold":0,"ReportInterval":30,)"
                R"("Type":"Entrance","UpperLimit":10})"},
        {&man, R"({"AreaID":0,"DetectRegion":null,"DetectType":1,"ManNumAlarmEnable":true,)"
               R"("MaxHeight":230,"MinHeight":100,"PlanId":0,"Sensitivity":5,)"
               R"("StayDetectEnable":false,"StayMinDuration":30,"Threshold":30})"},
        {&queue, R"({"AreaID":0,"DetectRegion":null,"DetectType":1,"ManNumAlarmEnable":true,)"
                 R"("PlanId":0,"Sensitivity":6,"StayDetectEnable":false,"StayMinDuration":30,)"
                 R"("Threshold":30})"},
    };
    for (const auto& c : configs) {
        Json::Value config = (*c.doc)["Config"];
        EXPECT_TRUE(config["SizeFilter"].isObject()) << compact(*c.doc);
        config.removeMember("SizeFilter");
        EXPECT_EQ(compact(config), c.config) << (*c.doc)["Type"].asString();
        EXPECT_EQ(compact((*c.doc)["ObjectTypes"]), R"(["Human"])");
        EXPECT_EQ((*c.doc)["Name"].asString(), (*c.doc)["Type"].asString() + "0");
    }
    EXPECT_EQ(compact(stat["Config"]["SizeFilter"]["MaxSize"]), "[8191,8191]");
    EXPECT_EQ(queue["Class"].asString(), "NumberStat");
    // The counting rules add nothing to the common event part.
    auto rule = makeRule(man);
    EventBuilder e;
    e.addObject(1);
    e.eventObjects({1});
    Json::Value doc = e.pack(*rule);
    EXPECT_EQ(doc["Action"].asString(), "Pulse");
    EXPECT_FALSE(doc["Data"].isMember("Object"));
}
