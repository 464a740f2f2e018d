// From a business configuration to the scene's working state and records: the updater's scene,
// rule and module steps, and the gathered module and rule records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/config/AlgRecords.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/UpdateSingleCfg.h"
#include "app/framework/test/FakeExtConfigMgr.h"
#include "app/framework/test/FrameworkScene.h"
#include "app/framework/test/SceneDoubles.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using fwtest::parse;

namespace {

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SceneConfig : public ::testing::Test {
protected:
    void SetUp() override {
        fwtest::cameraRoot();
        kv::test::registerFakeExtConfigMgr();
        fwtest::standInComponents();
        m_level = Zorvan::Infra::getLogLevel();
        Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelDebug);
    }
    void TearDown() override { Zorvan::Infra::setLogLevel(m_level); }
    int m_level = 4;
};

// Counts the hooks of a business line's updater.
class HookedUpdater : public IUpdateSingleCfg {
public:
    using IUpdateSingleCfg::IUpdateSingleCfg;
    void updateCaps() override { ++caps; }
    void onRuleCreated(IIntelliRule* rule) override { created.push_back(rule->getRuleIndex()); }
    void modifyRuleFrame(Json::Value& frame) override {
        ++modified;
        frame.append("added by the business line");
    }
    int caps = 0;
    int modified = 0;
    std::vector<unsigned> created;
};

class HookedScene : public fwtest::TestScene {
public:
    using TestScene::TestScene;
    std::shared_ptr<IUpdateSingleCfg> createUpdateSingleCfg() override {
        updater = std::make_shared<HookedUpdater>(getOwner(), this);
        return updater;
    }
    std::shared_ptr<HookedUpdater> updater;
};

struct HookedSetup : fwtest::SceneSetup {
    HookedSetup() { scene.reset(new HookedScene(&component)); }
    HookedUpdater& updater() { return *static_cast<HookedScene&>(*scene).updater; }
};

}  // namespace

TEST_F(SceneConfig, sceneRecordFromTheGlobalDocument) {
    fwtest::SceneSetup s("Traffic");
    s.configure(R"({"Scene":{"Jitter":300,"Dejitter":true,"Disturbance":513,"Lanes":[1]},
                    "CalibrateArea":[{"Type":"Any"},{"Type":"Cross"}]})",
                "[]", "[]");
    const SceneStruct& r = s.scene->m_sceneStruct;
    EXPECT_EQ(r.type, 6);
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.jitter, 44);  // 300 in 8 bits
    EXPECT_EQ(r.dejitter, 1);
    EXPECT_EQ(r.disturbance, 1);
    EXPECT_EQ(s.scene->detail["Lanes"][0].asInt(), 1);
    EXPECT_EQ(s.scene->m_cfgCalibrateArea.size(), 2u);

    // A fresh step over a document without "CalibrateArea" keeps the areas; odd values read as 0.
    CBusinessConfig next(0, -1, "Traffic");
    next.setGlobalConfig(parse(R"({"Scene":{"Jitter":"x","Dejitter":"yes","Disturbance":-4}})"));
    s.scene->updateConfig(next, std::make_shared<Json::Value>());
    EXPECT_EQ(r.jitter, 0);
    EXPECT_EQ(r.dejitter, 0);
    EXPECT_EQ(r.disturbance, 0);
    EXPECT_EQ(s.scene->m_cfgCalibrateArea.size(), 2u);

    // A document that is no object is logged and read as empty.
    CBusinessConfig odd(0, -1, "Traffic");
    odd.setGlobalConfig(parse("[1,2]"));
    std::string out =
        kv::test::captured([&] { s.scene->updateConfig(odd, std::make_shared<Json::Value>()); });
    EXPECT_NE(out.find("appwarn config invalid currentScene:"), std::string::npos);
    EXPECT_EQ(r.type, 6);
}

// A scene or module value that cannot be taken is kept as the scene's refusal, naming where it
// stands, the member and the value; the first one wins, and a fresh configuration starts over.
TEST_F(SceneConfig, valuesThatCannotBeTakenAreTheScenesRefusal) {
    struct Case {
        const char* global;
        const char* modules;
        const char* refusal;
    } cases[] = {
        {R"({"Scene":{"Jitter":300}})", "[]",
         "scene: Scene.Jitter is 300, not an integer from 0 to 255"},
        {R"({"Scene":{"Disturbance":"x"}})", "[]",
         R"(scene: Scene.Disturbance is "x", not an integer from 0 to 255)"},
        {"{}", R"([{"ObjectType":"Human","DetectRegion":[[1,2],[3,"x"]]}])",
         R"(Module[0] (Human): DetectRegion[1] is [3,"x"], not a point [x, y] of the 0..8191 grid)"},
        {"{}", R"([{"ObjectType":"Human"},{"ObjectType":"Vehicle","Sensitivity":"NaN"}])",
         R"(Module[1] (Vehicle): Sensitivity is "NaN", not an integer from 0 to 255)"},
        {"{}", R"([{"ExcludeRegion":[[[1,2],[3,4],[1,9]],[[9000,2]]]}])",
         "Module[0] (): ExcludeRegion[1][0] is [9000,2], not a point [x, y] of the 0..8191 grid"},
        // A region of too few points, on one line or of no area: the detector took it and
        // watched nothing. An empty list, or one of zero points, is no region drawn.
        {"{}", R"([{"ObjectType":"Human","DetectRegion":[[0,0],[4000,4000],[8000,8000]]}])",
         "Module[0] (Human): DetectRegion is [[0,0],[4000,4000],[8000,8000]], not a region of at "
         "least 3 points [x, y] of the 0..8191 grid that do not all lie on one line"},
        {"{}", R"([{"ObjectType":"Human","DetectRegion":[[0,0],[8191,8191]]}])",
         "Module[0] (Human): DetectRegion is [[0,0],[8191,8191]], not a region of at least 3 "
         "points [x, y] of the 0..8191 grid"},
        {"{}", R"([{"ExcludeRegion":[[[0,0],[8191,0],[0,8191]],[[5,5],[5,5],[5,5],[5,5]]]}])",
         "Module[0] (): ExcludeRegion[1] is [[5,5],[5,5],[5,5],[5,5]], not a region of at least "
         "3 points [x, y] of the 0..8191 grid that do not all lie on one line"},
        {"{}", R"([{"ExcludeRegion":[[[100,100]]]}])",
         "Module[0] (): ExcludeRegion[0] is [[100,100]], not a region of at least 3 points [x, "
         "y] of the 0..8191 grid"},
        {"{}", R"([{"DetectRegion":[],"ExcludeRegion":[[],[[0,0],[0,0],[0,0],[0,0]]]},
                   {"DetectRegion":[[0,0],[0,0],[0,0],[0,0]],"ExcludeRegion":[]}])",
         ""},
        {"{}", R"([{"SizeClassifier":{"Number":2147483647}}])",
         "Module[0] (): SizeClassifier.Number is 2147483647, not an integer from 0 to 1024"},
        {"{}",
         R"([{"SizeClassifier":{"Number":0,"Values":[]}},{"SizeClassifier":{"Number":1024}}])", ""},
        // A name the module's tables do not hold (no size filter type at all): the filter was
        // dropped, the object type kept from before, and the module taken as configured.
        {"{}", R"([{"ObjectType":"Human","SizeFilter":{"Type":"Bogus","MinSize":[0,0]}}])",
         R"(Module[0] (Human): SizeFilter.Type is "Bogus", not one of ByLength, ByArea or )"
         R"(ByWidthHeight)"},
        {"{}", R"([{"ObjectType":"Human","SizeFilter":{"Type":5}}])",
         "Module[0] (Human): SizeFilter.Type is 5, not one of ByLength, ByArea or ByWidthHeight"},
        {"{}", R"([{"ObjectType":"Human","SizeFilter":{"MaxSize":[8191,8191],"MinSize":[0,0]}}])",
         R"(Module[0] (Human): SizeFilter is {"MaxSize":[8191,8191],"MinSize":[0,0]}, not a size )"
         R"(filter with its "Type" (one of ByLength, ByArea or ByWidthHeight))"},
        {"{}", R"([{"ObjectType":"Human"},{"ObjectType":"Person","Sensitivity":5}])",
         R"(Module[1] (Person): ObjectType is "Person", not a name of the object-type table)"},
        {"{}", R"([{"ObjectType":7}])",
         "Module[0] (): ObjectType is 7, not a name of the object-type table"},
        {"{}", R"([{"ObjectType":"Unknown","SizeFilter":{"Type":"ByArea","MinSize":[0,0]}},
                   {"SizeFilter":{"Type":"ByWidthHeight"}}])",
         ""},
        // A calibrate area's point or staff the analysis would take as 0.
        {R"({"CalibrateArea":[{"Area":[[0,0],[8191,0],[8191,8191]]},{"Area":[[1,1],["NaN",2]]}]})",
         "[]",
         R"(scene: CalibrateArea[1].Area[1] is ["NaN",2], not a point [x, y] of the 0..8191 grid)"},
        {R"({"CalibrateArea":[{"Staffs":[{"Start":[1,2],"End":[3,4],"Length":1.5},
             {"Start":["NaN",2000],"End":[1,1]}]}]})",
         "[]",
         R"(scene: CalibrateArea[0].Staffs[1].Start is ["NaN",2000], not a point [x, y] of the )"
         R"(0..8191 grid)"},
        {R"({"CalibrateArea":[{"Staffs":[{"Start":[1,2],"End":[3,4],"Length":"2m"}]}]})", "[]",
         R"(scene: CalibrateArea[0].Staffs[0].Length is "2m", not a number from 0 to )"
         R"(21474836.47)"},
        {R"({"CalibrateArea":[{"Type":"Cross","Area":[[80,8],[800,8],[80,800]],
             "Staffs":[{"Start":[0,0],"End":[8191,8191],"Length":0}]}]})",
         "[]", ""},
        // An area of no surface, a staff drawn without its length or of ends at one place, a type
        // no table holds: the analysis took them as 0. An empty or blank area is none.
        {R"({"CalibrateArea":[{"Area":[[80,8]]}]})", "[]",
         "scene: CalibrateArea[0].Area is [[80,8]], not a region of at least 3 points [x, y] of "
         "the 0..8191 grid"},
        {R"({"CalibrateArea":[{"Area":[[0,0],[80,80],[160,160],[0,0]]}]})", "[]",
         "scene: CalibrateArea[0].Area is [[0,0],[80,80],[160,160],[0,0]], not a region of at "
         "least 3 points [x, y] of the 0..8191 grid that do not all lie on one line"},
        {R"({"CalibrateArea":[{"Area":[]},{"Area":[[0,0],[0,0],[0,0],[0,0]]}]})", "[]", ""},
        {R"({"CalibrateArea":[{"Staffs":[{"Start":[1,2],"End":[3,4],"Lenght":1.5}]}]})", "[]",
         R"(scene: CalibrateArea[0].Staffs[0].Length is missing: a staff needs its "Start", )"
         R"("End" and "Length")"},
        {R"({"CalibrateArea":[{"Staffs":[{"Start":[1,2],"End":[1,2],"Length":1.5}]}]})", "[]",
         R"(scene: CalibrateArea[0].Staffs[0].End is [1,2], not a point [x, y] of the 0..8191 )"
         R"(grid other than "Start" (a staff of some length))"},
        {R"({"CalibrateArea":[{"Staffs":[{"Start":[1,2],"End":[3,4],"Length":1,
             "Type":"Diagonal"}]}]})",
         "[]",
         R"(scene: CalibrateArea[0].Staffs[0].Type is "Diagonal", not one of Groud, Horizontal, )"
         "Vertical or Any"},
        {R"({"CalibrateArea":[{"Type":"Diagonal"}]})", "[]",
         R"(scene: CalibrateArea[0].Type is "Diagonal", not one of Horizontal, Vertical, Any or )"
         "Cross"},
        {R"({"Scene":{"Jitter":"x"}})", R"([{"Sensitivity":"y"}])",
         R"(scene: Scene.Jitter is "x", not an integer from 0 to 255)"},
        {R"({"Scene":{"Jitter":3,"Disturbance":50}})",
         R"([{"ObjectType":"Human","Sensitivity":5,"DetectRegion":[[0,0],[8191,0],[8191,8191]]}])",
         ""},
    };
    for (const Case& c : cases) {
        fwtest::SceneSetup s;
        s.configure(c.global, c.modules, "[]");
        EXPECT_EQ(s.scene->m_configRefusal, c.refusal) << c.global << " " << c.modules;
    }
}

// A rule holding a value of its own that it cannot take (one its fill or its geometry check
// refuses, as a line of one point; a point list longer than the rules hold) is left out: no
// record, no frame entry, no handler, and its id stays taken, so the others' events keep theirs.
// The channel's other rules are taken as configured and the scene is not refused; a rule the
// geometry check only leaves undrawn is no refusal.
TEST_F(SceneConfig, aRuleRefusedForAValueOfItsOwnIsLeftOutAndTheOthersStay) {
    Json::Value rules = parse(R"([
        {"Type":"LeftDetection","Name":"bag","InvalidFrame":true},
        {"Type":"CrossRegionDetection","Name":"gate","FrameRefusal":[[1,1]],"InvalidFrame":true},
        {"Type":"WanderDetection","Name":"walk","FrameRefusal":"x"},
        {"Type":"MoveDetection","Name":"run","Id":"fast"},
        {"Type":"MoveDetection","Name":"long","Config":{"DetectRegion":[]}},
        {"Type":"CrossRegionDetection","Name":"door"}])");
    for (int i = 0; i < 1025; ++i) rules[4]["Config"]["DetectRegion"].append(parse("[1, 2]"));
    HookedSetup s;
    s.configure("{}", "[]", Json::writeString(Json::StreamWriterBuilder(), rules).c_str());
    EXPECT_EQ(s.scene->m_configRefusal, "");
    EXPECT_EQ(s.scene->m_ruleRefusals,
              (std::vector<std::string>{
                  R"(rule "gate" (CrossRegionDetection): FrameRefusal is [[1,1]], not drawn)",
                  R"(rule "walk" (WanderDetection): FrameRefusal is "x", not drawn)",
                  R"(rule "run" (MoveDetection): Id is "fast", not an integer from 0 to 65535)",
                  R"(rule "long" (MoveDetection): DetectRegion has 1025 points, more than 1024)"}));
    ASSERT_EQ(s.scene->m_rules.size(), 2u);
    EXPECT_EQ(s.scene->getRule(1)->getRuleName(), "bag");
    ASSERT_NE(s.scene->getRule(6), nullptr);
    EXPECT_EQ(s.scene->getRule(6)->getRuleName(), "door");
    EXPECT_EQ(s.scene->getRule(6)->getRuleBlock()[ruleBlockId], 6);
    EXPECT_EQ(s.updater().created, (std::vector<unsigned>{1, 6}));
    EXPECT_EQ(s.updater().caps, 1);  // the line adjusted its capacities once, when it was made
    ASSERT_EQ(s.scene->m_handlers.size(), 2u);
    EXPECT_EQ(s.scene->m_handlers.count(6), 1u);
    ASSERT_EQ(s.scene->m_cfgRulesCreated.size(), 2u);
    EXPECT_EQ(s.scene->m_cfgRulesCreated[1]["Id"].asInt(), 6);
    // The frame: the undrawn rule stays out as before, the business line's entry is added.
    const Json::Value& frame = *s.scene->getAppliedRulesDoc();
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0]["Name"].asString(), "door");
    EXPECT_EQ(frame[0]["Id"].asInt(), 6);
    // The analysis gets the records of the two rules taken.
    ASSERT_TRUE(s.start());
    EXPECT_EQ(s.analyser->ruleCount, 2u);

    // Each configuration gets a scene of its own (the adapter makes one per configuration, and
    // a scene configured twice would keep the first rules' handlers): one whose rules are all
    // taken holds no refusal.
    fwtest::SceneSetup taken;
    taken.configure("{}", "[]", R"([{"Type":"LeftDetection","Name":"bag","InvalidFrame":true}])");
    EXPECT_TRUE(taken.scene->m_ruleRefusals.empty());
    EXPECT_EQ(taken.scene->m_configRefusal, "");
}

// A member of a rule's "Config" that no rule reads (a misspelt "DetectLnie" leaves "DetectLine"
// undrawn) is named with the rule and the known member closest to it, and the rule is taken. An
// entry of "ObjectTypes" that is no name of the object-type table, first or among known ones,
// left the rule watching the names before it only in a run that counted as configured: that rule
// is refused, naming the entry, and the others are taken.
TEST_F(SceneConfig, unknownConfigMembersAreNamedAndUnknownObjectTypesRefuseTheRule) {
    fwtest::SceneSetup s;
    const std::string out = kv::test::captured([&] {
        s.configure("{}", "[]", R"([
            {"Type":"CrossRegionDetection","Name":"gate","ObjectTypes":["Human","Vehicle"],
             "Config":{"DetectLnie":[[0,0],[8191,8191]],"Sensitivity":5,"SizeFilter":{}}},
            {"Type":"LeftDetection","Name":"bag","ObjectTypes":["Human","Person","Vehicle"]},
            {"Type":"WanderDetection","Name":"walk","ObjectTypes":["Person"],
             "Config":{"MinDuration":3}},
            {"Type":"LeftDetection","Name":"seven","ObjectTypes":["Human",7]},
            {"Type":"LeftDetection","Name":"text","ObjectTypes":"Human"}])");
    });
    EXPECT_NE(out.find(R"(appwarn channel 0 rule "gate" (CrossRegionDetection): Config: unknown )"
                       R"(member "DetectLnie" (the known member closest to it is "DetectLine"): )"
                       R"(no rule reads it)"),
              std::string::npos)
        << out;
    EXPECT_EQ(occurrences(out, "unknown member"), 1u) << out;
    const std::string name = ", not a name of the object-type table";
    EXPECT_EQ(s.scene->m_ruleRefusals,
              (std::vector<std::string>{
                  R"(rule "bag" (LeftDetection): ObjectTypes[1] is "Person")" + name,
                  R"(rule "walk" (WanderDetection): ObjectTypes[0] is "Person")" + name,
                  R"(rule "seven" (LeftDetection): ObjectTypes[1] is 7)" + name,
                  R"(rule "text" (LeftDetection): ObjectTypes is "Human", not a list of names of )"
                  "the object-type table"}));
    ASSERT_EQ(s.scene->m_rules.size(), 1u);
    EXPECT_EQ(s.scene->getRule(1)->getRuleName(), "gate");
    EXPECT_EQ(s.scene->getRule(1)->getObjectTypeMask(), 6u);
    EXPECT_TRUE(s.scene->m_configRefusal.empty()) << s.scene->m_configRefusal;
}

// A misspelt member outside "Config" (the rule's own "Confg", "ObjectTypse"), inside an object of
// "Config" or in a module is named the same way, with where it stands and the known member
// closest to it; the event handler, which the platform reads, is not looked into. Nothing of it
// is refused. A module's object type the table does not hold is: its refusal is the one line that
// names it (no bare lookup lines before it), and the module keeps the type it had.
TEST_F(SceneConfig, unknownMembersAtEveryLevelAreNamedAndAModulesUnknownTypeIsRefused) {
    fwtest::SceneSetup s;
    const std::string out = kv::test::captured([&] {
        s.configure("{}", R"([
            {"ObjectType":"Human","Sensitivty":5,"SizeFilter":{"Type":"ByLength","MaxSzie":[1,1]},
             "ObjectFilter":[{"ObjectType":"Human","SizeFilter":{"Typ":"ByArea"}}],
             "FisheyeDetectRegion":{"X":1,"HAngel":2}},
            {"ObjectType":"Person","DetectRegion":[[0,0],[8191,0],[8191,8191]]}])",
                    R"([
            {"Type":"CrossRegionDetection","Name":"gate","Confg":{"DetectRegion":[]},
             "ObjectTypse":["Human"],"EventHandler":{"SnapshotEnabel":true},
             "Config":{"SizeFilter":{"MinSzie":[0,0],"CalibrateBoxs":[{"Ratio":1,"CenterPnt":[1,1]}]},
                       "PeopleStatRegions":[{"Name":"a"},{"Nmae":"b"}]}}])");
    });
    const std::string rule = R"(appwarn channel 0 rule "gate" (CrossRegionDetection): )";
    const std::string module = "appwarn channel 0 Module[0] (Human): ";
    const char* const lines[][2] = {
        {"", R"(unknown member "Confg" (the known member closest to it is "Config"): no rule )"
             R"(reads it)"},
        {"", R"(unknown member "ObjectTypse" (the known member closest to it is "ObjectTypes"): )"
             R"(no rule reads it)"},
        {"", R"(Config.SizeFilter: unknown member "MinSzie" (the known member closest to it is )"
             R"("MinSize"): no rule reads it)"},
        {"", R"(Config.SizeFilter.CalibrateBoxs[0]: unknown member "CenterPnt" (the known member )"
             R"(closest to it is "CenterPoint"): no rule reads it)"},
        {"", R"(Config.PeopleStatRegions[1]: unknown member "Nmae" (the known member closest to )"
             R"(it is "Name"): no rule reads it)"},
        {"m", R"(unknown member "Sensitivty" (the known member closest to it is "Sensitivity"): )"
              R"(no module reads it)"},
        {"m", R"(SizeFilter: unknown member "MaxSzie" (the known member closest to it is )"
              R"("MaxSize"): no module reads it)"},
        {"m", R"(ObjectFilter[0].SizeFilter: unknown member "Typ" (the known member closest to )"
              R"(it is "Type"): no module reads it)"},
        {"m", R"(FisheyeDetectRegion: unknown member "HAngel" (the known member closest to it is )"
              R"("HAngle"): no module reads it)"},
    };
    for (const auto& line : lines) {
        const std::string want = (line[0][0] == 'm' ? module : rule) + line[1] + "\n";
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    }
    const size_t unknown = occurrences(out, "unknown member");
    EXPECT_EQ(unknown, 9u) << out;
    EXPECT_EQ(out.find("get value error"), std::string::npos) << out;
    EXPECT_EQ(out.find("VideoAnalyseObjectType"), std::string::npos) << out;
    ASSERT_EQ(s.scene->m_modules.size(), 2u);
    EXPECT_FALSE(s.scene->m_modules[0]->refusal().refused());
    EXPECT_EQ(s.scene->m_modules[1]->getObjectType(), 2u);
    EXPECT_EQ(s.scene->m_configRefusal,
              R"(Module[1] (Person): ObjectType is "Person", not a name of the object-type table)");
    // "Unknown" is a name of the table (type 0); an unknown name after it keeps it.
    IIntelliModule& second = *s.scene->m_modules[1];
    second.setConfig(parse(R"({"ObjectType":"Unknown"})"));
    EXPECT_EQ(second.getObjectType(), 0u);
    EXPECT_FALSE(second.refusal().refused());
    second.setConfig(parse(R"({"ObjectType":"Persons"})"));
    EXPECT_EQ(second.getObjectType(), 0u);
    EXPECT_EQ(second.refusal().text(),
              R"(ObjectType is "Persons", not a name of the object-type table)");
}

// The events name their rule by its "Id", and the platform's notifications pair them with the
// rule of that "Id": both rules of one id were taken and an event of either named both. A rule of
// an id given before (by a rule the line takes, refuses or does not run) is refused naming that
// rule, and so is an id the 16 bits of the events do not hold (65537 was rule 1). Rules that leave
// their id out are not compared.
TEST_F(SceneConfig, aRuleOfAnIdGivenBeforeIsRefusedNamingTheRuleThatHasIt) {
    HookedSetup s;
    s.configure("{}", "[]", R"([
        {"Type":"CrossRegionDetection","Name":"tripwire","Id":1},
        {"Type":"CrossRegionDetection","Name":"intrusion","Id":1},
        {"Type":"TrafficJam","Name":"jam","Id":7},
        {"Type":"LeftDetection","Name":"bag","Id":7},
        {"Type":"MoveDetection","Name":"run","Id":65537},
        {"Type":"MoveDetection","Name":"fast","Id":-1},
        {"Type":"WanderDetection","Name":"walk","Id":65535},
        {"Type":"WanderDetection","Name":"again","Id":65535.0},
        {"Type":"LeftDetection","Name":"a"},
        {"Type":"LeftDetection","Name":"b"}])");
    EXPECT_EQ(s.scene->m_configRefusal, "");
    EXPECT_EQ(s.scene->m_ruleRefusals,
              (std::vector<std::string>{
                  R"(rule "intrusion" (CrossRegionDetection): Id is 1, the Id of rule "tripwire" )"
                  R"((CrossRegionDetection) already (each rule's events carry its own))",
                  R"(rule "bag" (LeftDetection): Id is 7, the Id of rule "jam" (TrafficJam) )"
                  R"(already (each rule's events carry its own))",
                  R"(rule "run" (MoveDetection): Id is 65537, not an integer from 0 to 65535)",
                  R"(rule "fast" (MoveDetection): Id is -1, not an integer from 0 to 65535)",
                  R"(rule "again" (WanderDetection): Id is 65535, the Id of rule "walk" )"
                  R"((WanderDetection) already (each rule's events carry its own))"}));
    std::vector<std::string> taken;
    for (const auto& rule : s.scene->m_rules) taken.push_back(rule.second->getRuleName());
    EXPECT_EQ(taken, (std::vector<std::string>{"tripwire", "walk", "a", "b"}));
    ASSERT_NE(s.scene->getRule(1), nullptr);
    EXPECT_EQ(s.scene->getRule(1)->getRuleId(), 1u);
    EXPECT_EQ(s.scene->m_handlers.size(), 4u);
}

// A member of a calibrate area or of its staffs that nothing reads is named with the scene, where
// it stands and the known member closest to it; a misspelt length leaves the staff without one,
// which refuses the scene.
TEST_F(SceneConfig, unknownMembersOfACalibrateAreaAreNamedWithTheScene) {
    fwtest::SceneSetup s;
    const std::string out = kv::test::captured([&] {
        s.configure(R"({"CalibrateArea":[{"Type":"Any","Methd":"ZoomRt"},
            {"Staffs":[{"Start":[1,2],"End":[3,4],"Length":1},
                       {"Start":[1,2],"End":[3,4],"Lenght":1}]}]})",
                    "[]", "[]");
    });
    for (const char* line :
         {R"(appwarn channel 0 scene: CalibrateArea[0]: unknown member "Methd" (the known )"
          R"(member closest to it is "Method"): no scene reads it)",
          R"(appwarn channel 0 scene: CalibrateArea[1].Staffs[1]: unknown member "Lenght" (the )"
          R"(known member closest to it is "Length"): no scene reads it)"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(occurrences(out, "unknown member"), 2u) << out;
    EXPECT_EQ(s.scene->m_configRefusal,
              R"(scene: CalibrateArea[1].Staffs[1].Length is missing: a staff needs its )"
              R"("Start", "End" and "Length")");
}

namespace {

std::vector<std::string> llmDetail(const std::string& level) {
    if (level.empty()) return {"Normal"};
    if (level == "Normal") return {"LLM"};
    if (level == "Normal.LLM") return {"Enable"};
    return {};
}

// A scene whose line names the members of its "Detail", or does not (`named` false).
class DetailScene : public fwtest::TestScene {
public:
    DetailScene(IIntelliComponent* owner, bool named) : TestScene(owner), m_named(named) {}
    std::vector<std::string> (*detailMembers() const)(const std::string&) override {
        return m_named ? &llmDetail : nullptr;
    }

private:
    bool m_named;
};

}  // namespace

// A member of "Global", of its "Scene" or of the scene's "Detail" that nothing reads ("Scen",
// "Jiter", "Enabel") is named with the known member closest to it, where it stands, and the
// member it was meant to be keeps its default; a line that does not give the members of its
// "Detail" names none there.
TEST_F(SceneConfig, unknownMembersOfTheGlobalItsSceneAndItsDetailAreNamedWithTheScene) {
    const char* global = R"({"Scen": {}, "CalibrateArea": [], "Scene": {"Type": "Normal",
        "PtzPresetId": 0, "Jiter": 3, "Dejitter": true, "Detail": {"Normal": {"LLM":
        {"Enabel": true}}, "Normall": {}}}})";
    for (bool named : {true, false}) {
        SCOPED_TRACE(named);
        fwtest::SceneSetup s;
        s.scene.reset(new DetailScene(&s.component, named));
        const std::string out = kv::test::captured([&] { s.configure(global, "[]", "[]"); });
        std::vector<std::string> lines = {
            R"(appwarn channel 0 scene: unknown member "Scen" (the known member closest to it is )"
            R"("Scene"): no scene reads it)",
            R"(appwarn channel 0 scene: Scene: unknown member "Jiter" (the known member closest )"
            R"(to it is "Jitter"): no scene reads it)"};
        if (named) {
            lines.push_back(
                R"(appwarn channel 0 scene: Scene.Detail: unknown member "Normall" (the known )"
                R"(member closest to it is "Normal"): no scene reads it)");
            lines.push_back(
                R"(appwarn channel 0 scene: Scene.Detail.Normal.LLM: unknown member "Enabel" )"
                R"((the known member closest to it is "Enable"): no scene reads it)");
        }
        for (const std::string& line : lines)
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_EQ(occurrences(out, "unknown member"), lines.size()) << out;
        EXPECT_EQ(s.scene->m_sceneStruct.jitter, 0);
        EXPECT_EQ(s.scene->m_sceneStruct.dejitter, 1);
        EXPECT_EQ(s.scene->m_configRefusal, "");
    }
}

// A "Module" that is no list (an object, a number) gives no module, and nothing throws.
TEST_F(SceneConfig, aModuleListThatIsNoListGivesNoModule) {
    for (const char* modules : {R"({"ObjectType":"Human","Sensitivity":5})", "5", "null"}) {
        fwtest::SceneSetup s;
        s.configure("{}", modules, "[]");
        EXPECT_TRUE(s.scene->m_modules.empty()) << modules;
        EXPECT_TRUE(s.scene->m_configRefusal.empty()) << modules;
    }
}

TEST_F(SceneConfig, createdRulesFrameAndHandlers) {
    HookedSetup s;
    s.configure("{}", "[]", R"([
        {"Type":"CrossRegionDetection","Id":11,"EventHandler":{"Delay":3}},
        {"Type":"TrafficJam"},
        {"Type":"TrafficRetrograde"},
        {"Type":"LeftDetection","Id":12},
        {"Type":"PasteDetection","InvalidFrame":true}])");
    ASSERT_EQ(s.scene->m_rules.size(), 3u);
    EXPECT_EQ(s.updater().created, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(s.updater().modified, 1);
    IIntelliRule* second = s.scene->getRule(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getType(), "LeftDetection");
    EXPECT_EQ(second->getRuleBlock()[ruleBlockId], 2);
    EXPECT_EQ(s.scene->getRule(4), nullptr);
    ASSERT_EQ(s.scene->m_handlers.size(), 3u);
    EXPECT_EQ(s.scene->m_handlers[2]->getRule(), second);
    EXPECT_EQ(s.scene->m_handlers[2]->getScene(), s.scene.get());
    EXPECT_EQ(s.scene->m_handlers[3]->getRuleType(), 2);

    const Json::Value& created = s.scene->m_cfgRulesCreated;
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(created[0]["Id"].asInt(), 1);
    EXPECT_EQ(created[1]["Id"].asInt(), 2);
    EXPECT_FALSE(created[0].isMember("EventHandler"));
    // The effective rules keep it; the frame leaves out the invalid rule and got the hook's entry.
    EXPECT_EQ((*s.scene->m_cfgRulesEffective)[0]["EventHandler"]["Delay"].asInt(), 3);
    const Json::Value& frame = *s.scene->getAppliedRulesDoc();
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[1]["Type"].asString(), "LeftDetection");
    EXPECT_EQ(frame[2].asString(), "added by the business line");

    // A "Type" that is no text, or a name the rule-type table lacks, ends the step: the rules
    // before it stay, and modifyRuleFrame is not called.
    for (const char* odd : {R"({"Type":5})", R"({"Type":"NoSuchRule"})", R"("CrossLine")"}) {
        HookedSetup t;
        std::string rules = std::string(R"([{"Type":"CrossRegionDetection"},)") + odd +
                            R"(,{"Type":"LeftDetection"}])";
        t.configure("{}", "[]", rules.c_str());
        EXPECT_EQ(t.scene->m_rules.size(), 1u) << odd;
        EXPECT_EQ(t.updater().modified, 0) << odd;
        EXPECT_EQ(t.scene->getAppliedRulesDoc()->size(), 1u) << odd;
    }

    // A rules document that is no list holds no rule: the step completes with nothing created.
    for (const char* none : {"null", R"({"Type":"CrossRegionDetection"})"}) {
        HookedSetup t;
        t.configure("{}", "[]", none);
        EXPECT_TRUE(t.scene->m_rules.empty()) << none;
        EXPECT_EQ(t.updater().modified, 1) << none;
        EXPECT_EQ(t.scene->m_cfgRulesCreated, Json::Value(Json::arrayValue)) << none;
    }
}

// A rule type the business line did not register is no rule of its scene, even when the rule
// manager could make it.
TEST_F(SceneConfig, ruleTypesTheLineDoesNotRegisterAreLeftOut) {
    fwtest::SceneSetup s("Highway", {{98, false, false}});  // TrafficRoadBlock only
    s.configure(
        "{}", "[]",
        R"([{"Type":"FireDetection","Name":"fire"},{"Type":"TrafficRoadBlock","Name":"cone"}])");
    ASSERT_EQ(s.scene->m_rules.size(), 1u);
    ASSERT_NE(s.scene->getRule(1), nullptr);
    EXPECT_EQ(s.scene->getRule(1)->getRuleName(), "cone");
    EXPECT_EQ(s.scene->m_handlers.size(), 1u);
}

TEST_F(SceneConfig, ruleIdsEndAt255) {
    fwtest::SceneSetup s;
    Json::Value rules(Json::arrayValue);
    for (int i = 0; i < 260; ++i) rules.append(parse(R"({"Type":"MoveDetection"})"));
    CBusinessConfig config(0, -1, "Normal");
    s.scene->initConfigHandlers();
    std::string out = kv::test::captured(
        [&] { s.scene->updateConfig(config, std::make_shared<Json::Value>(rules)); });
    EXPECT_NE(out.find("appwarn more than 255 rules: rule 255 and later are left out"),
              std::string::npos);
    EXPECT_EQ(s.scene->m_rules.size(), 255u);
    EXPECT_EQ(s.scene->getRule(255)->getRuleBlock()[ruleBlockId], 255);
}

TEST_F(SceneConfig, modulesAndTheirRecords) {
    fwtest::SceneSetup s;
    s.configure("{}",
                R"([{"Type":"Vehicle","Sensitivity":5,"VehTypeConfidenceThresh":42},"odd",
                    {"Type":"Human","PlateConfidenceThresh":61}])",
                "[]");
    ASSERT_EQ(s.scene->m_modules.size(), 3u);
    // A null entry in the middle: three records allocated, two filled.
    delete s.scene->m_modules[1];
    s.scene->m_modules[1] = nullptr;
    ModuleStruct* modules = nullptr;
    ModuleExStruct* extended = nullptr;
    uint32_t count = 7, countEx = 7;
    {
        // A freed block of the extended array's size, full of stale bytes, that the allocator
        // hands out again: the records left over must still be zero.
        auto* stale = new uint8_t[3 * sizeof(ModuleExStruct)];
        std::memset(stale, 0xa5, 3 * sizeof(ModuleExStruct));
        delete[] stale;
    }
    std::string out = kv::test::captured([&] {
        EXPECT_TRUE(s.scene->getStructModules(modules, count));
        EXPECT_TRUE(s.scene->getStructModuleExs(extended, countEx));
    });
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(countEx, 2u);
    EXPECT_EQ(modules[0].type, s.scene->m_modules[0]->getModuleStruct().type);
    EXPECT_EQ(modules[1].type, s.scene->m_modules[2]->getModuleStruct().type);
    EXPECT_EQ(modules[2].type, 0);
    // Whole records, pointers included: the array shares the modules' own memory.
    const ModuleStruct& own = s.scene->m_modules[2]->getModuleStruct();
    ASSERT_NE(own.objectImageSize, nullptr);
    EXPECT_EQ(std::memcmp(&modules[1], &own, sizeof own), 0);
    EXPECT_EQ(std::memcmp(&extended[1], &s.scene->m_modules[2]->getModuleExStruct(),
                          sizeof(ModuleExStruct)),
              0);
    // The extended records follow the same walk.
    EXPECT_EQ(extended[0].vehTypeConfidenceThresh, 42);
    EXPECT_EQ(extended[1].plateConfidenceThresh, 61);
    EXPECT_EQ(extended[2].plateConfidenceThresh, 0);
    const uint8_t* left = reinterpret_cast<const uint8_t*>(&extended[2]);
    for (size_t i = 0; i < sizeof(ModuleExStruct); ++i) ASSERT_EQ(left[i], 0) << i;
    // Each gathered record is logged field by field, under its position in the arrays.
    for (const char* line :
         {"getStructModules channel[0] size[3]", "getStructModuleExs channel[0] size[3]",
          "appdebug3 index:1\n", "appdebug3 vehTypeConfidenceThresh:\t\t42\n",
          "appdebug3 plateConfidenceThresh:\t\t\t61\n", "end getStructModules--",
          "end getStructModuleExs--"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(out.find("appdebug3 index:2\n"), std::string::npos);
    const std::string sensitivity =
        "appdebug3 sensitivity:\t\t" + std::to_string(modules[0].sensitivity) + "\n";
    EXPECT_NE(out.find(sensitivity), std::string::npos);
    const std::string closing =
        "appdebug3 closeTrackFrame:\t\t" + std::to_string(modules[1].closeTrackFrame) + "\n";
    size_t at = out.find(closing), seen = 0;
    for (; at != std::string::npos; at = out.find(closing, at + 1)) ++seen;
    EXPECT_EQ(seen, modules[0].closeTrackFrame == modules[1].closeTrackFrame ? 2u : 1u);
    delete[] modules;
    delete[] extended;

    fwtest::SceneSetup empty;
    EXPECT_TRUE(empty.scene->getStructModules(modules, count));
    EXPECT_EQ(modules, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(empty.scene->getStructModuleExs(extended, countEx));
    EXPECT_EQ(extended, nullptr);
}

// The field-by-field log of a gathered module: every point of its detection region and of its
// excluded areas under its own position, and the size filter as the record holds it.
TEST_F(SceneConfig, gatheredModuleRegionsAreLoggedPointByPoint) {
    fwtest::SceneSetup s;
    s.configure("{}", R"([{"Type":"Vehicle","DetectRegion":[[16,8],[24,32],[40,48]],
        "ExcludeRegion":[[[80,80],[160,120]]],
        "SizeFilter":{"Type":"ByArea","MinSize":[10,20],"MaxSize":[300,400]}}])",
                "[]");
    ModuleStruct* modules = nullptr;
    uint32_t count = 0;
    std::string out =
        kv::test::captured([&] { EXPECT_TRUE(s.scene->getStructModules(modules, count)); });
    ASSERT_EQ(count, 1u);
    const ModuleStruct& m = modules[0];
    ASSERT_NE(m.detectRegionPoints, nullptr);
    ASSERT_NE(m.maskRegions, nullptr);
    ASSERT_NE(m.maskRegions->points, nullptr);
    ASSERT_NE(m.sizeFilterMaxSize[0], m.sizeFilterMaxSize[1]);
    char line[160];
    std::vector<std::string> want, unwanted;
    for (uint32_t i = 0; i < m.detectRegionPointNumber; ++i) {
        std::snprintf(line, sizeof line, "appdebug3 detectRegion.points[%u]:\t\t(%d, %d)\n", i,
                      m.detectRegionPoints[i].x, m.detectRegionPoints[i].y);
        want.push_back(line);
    }
    for (uint32_t i = 0; i < m.maskRegions->count; ++i) {
        std::snprintf(line, sizeof line, "appdebug3 maskRegions.points[%u]:\t\t(%d, %d)\n", i,
                      m.maskRegions->points[i].x, m.maskRegions->points[i].y);
        want.push_back(line);
    }
    std::snprintf(line, sizeof line,
                  "appdebug3 sizeFilter.type:%u minSize:(%d, %d) maxSize:(%d, %d)\n",
                  m.sizeFilterType, m.sizeFilterMinSize[0], m.sizeFilterMinSize[1],
                  m.sizeFilterMaxSize[0], m.sizeFilterMaxSize[1]);
    want.push_back(line);
    EXPECT_EQ(want.size(), 3u + m.maskRegions->count + 1);
    for (const std::string& w : want) EXPECT_NE(out.find(w), std::string::npos) << w;
    std::snprintf(line, sizeof line, "detectRegion.points[%u]", m.detectRegionPointNumber);
    EXPECT_EQ(out.find(line), std::string::npos);
    std::snprintf(line, sizeof line, "maskRegions.points[%u]", m.maskRegions->count);
    EXPECT_EQ(out.find(line), std::string::npos);
    delete[] modules;  // the records share the module's own points
}

TEST_F(SceneConfig, gatheredRuleRecordsAndTheirDump) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", R"([{"Type":"FireDetection","AlgType":300},
        {"Type":"WanderDetection","NoBlock":true},{"Type":"TrafficRoadBlock"}])");
    // The detail area travels with the head: the whole 512 bytes of each record are copied.
    uint8_t* third = s.scene->getRule(3)->getRuleBlock();
    third[100] = 7;
    third[511] = 0x5a;
    VideoAnalyseRuleConfig* records = nullptr;
    uint32_t count = 0;
    std::string out =
        kv::test::captured([&] { EXPECT_TRUE(s.scene->getStructRules(records, count)); });
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].id, 1);
    EXPECT_EQ(records[0].ruleType, 44);  // 300: low byte 44, high byte 1
    EXPECT_EQ(records[0].ruleTypeHigh, 1);
    EXPECT_EQ(records[1].id, 3);
    EXPECT_EQ(std::memcmp(&records[1], third, sizeof records[1]), 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records);
    for (int i = 1024; i < 1536; ++i) ASSERT_EQ(bytes[i], 0) << i;
    delete[] records;
    EXPECT_NE(out.find("size[3]"), std::string::npos);
    EXPECT_NE(out.find("ruleType:\t\t\t300\n"), std::string::npos);
    EXPECT_NE(out.find("appdebug3 trafficRoadBlock minDuration: 0"), std::string::npos);
    EXPECT_EQ(out.find("eventRoadcone"), std::string::npos);

    fwtest::SceneSetup highway("Highway", {{98, false, false}});
    highway.configure("{}", "[]", R"([{"Type":"TrafficRoadBlock"}])");
    out = kv::test::captured([&] { highway.scene->getStructRules(records, count); });
    delete[] records;
    EXPECT_NE(out.find("appdebug3 eventRoadcone delayTime: 0"), std::string::npos);
    EXPECT_EQ(out.find("trafficRoadBlock"), std::string::npos);

    fwtest::SceneSetup none;
    EXPECT_TRUE(none.scene->getStructRules(records, count));
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(SceneConfig, classRecord) {
    struct Case {
        const char* rules;
        bool ok;
        uint32_t code;
        const char* line;
    } cases[] = {
        {R"([{"Type":"MoveDetection","Class":"SmokeDetection"}])", true, 55, "setClass[55]"},
        {R"([{"Type":"MoveDetection","Class":"Traffic"},{"Class":"Normal"}])", true, 2, nullptr},
        {R"([{"Type":"MoveDetection","Class":"Normal"}])", true, 7, "setClass[7]"},  // first row
        {R"([{"Type":"MoveDetection","Class":5}])", false, 0, "appwarn index error\n"},
        {R"([{"Type":"MoveDetection","Class":"Nowhere"}])", false, 0,
         "appwarn index error: Nowhere"},
        {R"([{"Type":"MoveDetection"}])", false, 0, "appwarn index error\n"},
        {"[]", false, 0, nullptr},
        {"null", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        fwtest::SceneSetup s;
        s.configure("{}", "[]", c.rules);
        ClassStruct* record = reinterpret_cast<ClassStruct*>(1);
        bool ok = false;
        std::string out = kv::test::captured([&] { ok = s.scene->getStructClass(record); });
        EXPECT_EQ(ok, c.ok) << c.rules;
        if (c.line != nullptr) {
            EXPECT_NE(out.find(c.line), std::string::npos) << c.rules;
        }
        if (!c.ok) {
            EXPECT_EQ(record, nullptr) << c.rules;
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->classCode, c.code) << c.rules;
        delete record;
    }
}

TEST_F(SceneConfig, sceneRecordDumpFollowsTheType) {
    fwtest::SceneSetup s;
    SceneStruct& r = s.scene->m_sceneStruct;
    r.type = 0;
    std::string out = kv::test::captured([&] { EXPECT_EQ(s.scene->getStructScene(), &r); });
    EXPECT_NE(out.find("getStructScene channel[0]"), std::string::npos);
    EXPECT_NE(out.find("trackFrameMode"), std::string::npos);
    EXPECT_EQ(out.find("trackTimeLimit"), std::string::npos);
    EXPECT_NE(out.find("end getStructScene"), std::string::npos);

    SceneTrackBlock track{1, 2, 3};
    r.detail.tracking = &track;
    out = kv::test::captured([&] { s.scene->getStructScene(); });
    EXPECT_NE(out.find("trackTimeLimit: 3"), std::string::npos);

    // A traffic record with lanes, speed limits and areas.
    std::memset(&r, 0, sizeof r);
    r.type = 91;
    AlgPoint points[2] = {{1, 2}, {3, 4}};
    SceneLane lane{};
    lane.stopLine = {2, points};
    SceneLaneExtended ex{};
    ex.waitingLine = {1, points};
    SceneSpeedLimit speed{};
    speed.maxSpeed = 80;
    ScenePolyline box{2, points};
    r.detail.traffic.laneNumber = 1;
    r.detail.traffic.lanes = &lane;
    r.detail.traffic.laneExtended = &ex;
    r.detail.traffic.speedLimits = &speed;
    r.detail.traffic.YellowBoxDetectRegion = &box;
    out = kv::test::captured([&] { s.scene->getStructScene(); });
    EXPECT_NE(out.find("VideoAnalyseScene"), std::string::npos);
    EXPECT_NE(out.find("stopLine[1]: (3, 4)"), std::string::npos);
    EXPECT_NE(out.find("waitingLine[0]: (1, 2)"), std::string::npos);
    EXPECT_NE(out.find("maxSpeed: 80"), std::string::npos);
    EXPECT_NE(out.find("YellowBoxDetectRegion[1]: (3, 4)"), std::string::npos);

    // Only the traffic codes read the detail as the traffic view.
    const struct {
        uint8_t type;
        bool traffic;
    } views[] = {{6, true},  {26, true}, {34, true},  {72, true}, {91, true},
                 {4, false}, {7, false}, {31, false}, {92, false}};
    for (const auto& v : views) {
        std::memset(&r, 0, sizeof r);
        r.type = v.type;
        out = kv::test::captured([&] { s.scene->getStructScene(); });
        EXPECT_EQ(out.find("VideoAnalyseScene") != std::string::npos, v.traffic) << int(v.type);
    }
    std::memset(&r, 0, sizeof r);
}

// The dump names each head member from its own place in the record, and the point lists of the
// two line-style rule types from their count and pointer.
TEST_F(SceneConfig, ruleDumpReadsEachMemberFromItsPlace) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", R"([{"Type": "FireDetection"}])");
    uint8_t* b = s.scene->getRule(1)->getRuleBlock();
    auto put = [&](size_t at, const void* v, size_t n) { std::memcpy(b + at, v, n); };
    const uint32_t typeMask = 70001, categoryMask = 70002;
    const uint16_t detectMode = 515;
    put(4, &typeMask, 4);
    put(8, &categoryMask, 4);
    put(14, &detectMode, 2);
    b[3] = 33;   // trigSource
    b[12] = 44;  // priority
    b[13] = 55;  // trackEnable
    b[16] = 66;  // snapEnable
    Zorvan::Intelli::AlgPoint points[2] = {{11, 12}, {13, 14}};
    const Zorvan::Intelli::AlgPoint* at = points;
    struct Case {
        unsigned type;
        size_t countAt, pointerAt;
        std::vector<std::string> lines;
    } cases[] = {
        {152, 88, 96, {"appdebug3 pointNumber: 2\n", "appdebug3 point: (11, 12)\n"}},
        {517,
         32,
         40,
         {"appdebug3 pointNumber: 2\n", "appdebug3 points:\n", "appdebug3 (11, 12)\n",
          "appdebug3 (13, 14)\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        b[2] = static_cast<uint8_t>(c.type & 0xff);
        b[17] = static_cast<uint8_t>(c.type >> 8);
        std::memset(b + 32, 0, 80);
        const uint32_t two = 2;
        put(c.countAt, &two, 4);
        put(c.pointerAt, &at, sizeof at);
        VideoAnalyseRuleConfig* records = nullptr;
        uint32_t count = 0;
        std::string out = kv::test::captured([&] { s.scene->getStructRules(records, count); });
        delete[] records;
        for (const char* line :
             {"detectModeMask:\t\t515\n", "objectCategoryMask: 70002\n",
              "objectTypeMask:\t\t70001\n", "priority:\t\t\t44\n", "trackEnable:\t\t55\n",
              "snapEnable:\t\t66\n", "trigSource:\t\t33\n"})
            EXPECT_NE(out.find(std::string("appdebug3 ") + line), std::string::npos) << line;
        size_t from = 0;
        for (const std::string& line : c.lines) {
            from = out.find(line, from);
            EXPECT_NE(from, std::string::npos) << line;
        }
        // As many points as the count says, not one past the array.
        size_t listed = 0;
        for (size_t at = out.find("appdebug3 ("); at != std::string::npos;
             at = out.find("appdebug3 (", at + 1))
            ++listed;
        EXPECT_EQ(listed, c.type == 517 ? 2u : 0u);
    }
    std::memset(b + 32, 0, 80);  // the rule keeps no pointer into this case's points
}

// Every rule type's detail members come from their own offsets with their own widths: the detail
// area holds byte i at offset i (the pointer members of the point lists and size filters null), so
// each printed number names the bytes it was read from.
TEST_F(SceneConfig, ruleDumpDetailMembersOfEachRuleType) {
    auto value = [](size_t at, int bytes) {
        uint64_t v = 0;
        for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | (at + k);
        return std::to_string(v);
    };
    auto u8 = [&](size_t at) { return value(at, 1); };
    auto u16 = [&](size_t at) { return value(at, 2); };
    auto u32 = [&](size_t at) { return value(at, 4); };
    auto u64 = [&](size_t at) { return value(at, 8); };
    struct Row {
        unsigned type;
        bool highway;
        std::vector<std::string> lines;
    };
    const std::string F = "videoAnalyseFireDetection ", S = "videoAnalyseSmokeDetection ";
    const Row rows[] = {
        {0,
         false,
         {"pointNumber: " + u32(32), "triggerPositionMask: " + u64(48), "direction: " + u8(56),
          "trackDuration: " + u16(80), "regression: " + u16(82)}},
        {10,
         false,
         {F + "minDuration: " + u32(48), F + "repeatAlarmTime: " + u32(52),
          F + "sensitivity: " + u32(56), F + "IouRatio: " + u32(60),
          F + "SameAlarmEnable: " + u32(72)}},
        {11,
         false,
         {S + "minDuration: " + u16(64), S + "sensitivity: " + u8(68),
          S + "reportInterval: " + u16(66), S + "zoomFocusEnable: " + u8(18),
          S + "zoomDetectTime: " + u8(19)}},
        {70, false, {"videoAnalyseTrafficWithoutSafeBelt confidence: " + u8(91)}},
        {71, false, {"videoAnalyseTrafficDriverSmoking confidence: " + u8(58)}},
        {72, false, {"videoAnalyseTrafficDriverCalling confidence: " + u8(37)}},
        {94, false, {"nonMotorOverloadConfig.riderLimit: " + u8(66)}},
        {98,
         true,
         {"eventRoadcone delayTime: " + u32(56), "eventRoadcone repeatAlarmTime: " + u32(60),
          "eventRoadcone sensitivity: " + u8(33),
          "eventRoadcone disappearThresholdSecond: " + u32(64)}},
        {98,
         false,
         {"trafficRoadBlock minDuration: " + u16(56), "trafficRoadBlock noZoom: " + u8(33),
          "trafficRoadBlock sensitivity: " + u8(34)}},
        {99,
         true,
         {"eventConstruct delayTime: " + u32(56), "eventConstruct repeatAlarmTime: " + u32(60),
          "eventConstruct sensitivity: " + u32(64),
          "eventConstruct disappearThresholdSecond: " + u32(68)}},
        {99,
         false,
         {"trafficRoadConstruction minDuration: " + u16(56),
          "trafficRoadConstruction noZoom: " + u8(33),
          "trafficRoadConstruction sensitivity: " + u8(34)}},
        {149,
         false,
         {"stereoManNumDetection.detectype: " + u8(65),
          "stereoManNumDetection.closeUpMode: " + u8(66)}},
        {151,
         false,
         {"videoAnalyseHumanTrait.faceSnapEnable: " + u8(52),
          "videoAnalyseHumanTrait.bodySnapEnable: " + u8(53)}},
        {152, false, {"pointNumber: " + u32(88), "snapMode: " + u8(105), "direction: " + u8(106)}},
        {153, false, {"nonMotorDetectnConfig.faceSnapEnable: " + u8(82)}},
        {285,
         false,
         {"videoAnalyseRoadDamageBroken minDuration: " + u16(48),
          "videoAnalyseRoadDamageBroken reportInterval: " + u16(50),
          "videoAnalyseRoadDamageBroken sensitivity: " + u16(52),
          "videoAnalyseRoadDamageBroken detectionTypeMask: " + u64(64),
          "videoAnalyseRoadDamageBroken disappearThresholdSecond: " + u16(72)}},
        {460,
         false,
         {"videoAnalyseTrafficVisibilityDetection confTh: " + u8(48) + ", alarmThresholdSecond: " +
          u32(52) + ", alarmRepeatSecond: " + u32(56) + ", ruleSensitivity: " + u32(60) +
          ", disarmAlarmSnapFlag: " + u8(49) + ", disappearThresholdSecond: " + u32(64)}},
        {499,
         false,
         {"videoAnalyseTrafficFacilitiesAbnormal minDuration: " + u16(52) +
          ", sensitivity: " + u16(50) + ", repeatAlarmTime: " + u16(48)}},
        {514,
         false,
         {"videoAnalyseRoadSurfaceCollapse minDuration: " + u16(52) + ", sensitivity: " + u16(50) +
          ", repeatAlarmTime: " + u16(48)}},
        {517,
         false,
         {"pointNumber: " + u32(32), "minDuration: " + u32(48), "reportInterval: " + u32(52),
          "sensitivity: " + u32(56)}},
    };
    fwtest::SceneSetup normal;
    normal.configure("{}", "[]", R"([{"Type": "FireDetection"}])");
    fwtest::SceneSetup highway("Highway", {{98, false, false}});
    highway.configure("{}", "[]", R"([{"Type": "TrafficRoadBlock"}])");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + (row.highway ? " Highway" : ""));
        fwtest::SceneSetup& s = row.highway ? highway : normal;
        uint8_t* b = s.scene->getRule(1)->getRuleBlock();
        for (size_t i = 18; i < 128; ++i) b[i] = static_cast<uint8_t>(i);
        // The pointer members stay null.
        if (row.type == 0)
            for (size_t at : {40, 64, 72}) std::memset(b + at, 0, 8);
        if (row.type == 152) std::memset(b + 96, 0, 8);
        if (row.type == 517) std::memset(b + 40, 0, 8);
        b[2] = static_cast<uint8_t>(row.type & 0xff);
        b[17] = static_cast<uint8_t>(row.type >> 8);
        VideoAnalyseRuleConfig* records = nullptr;
        uint32_t count = 0;
        std::string out = kv::test::captured([&] { s.scene->getStructRules(records, count); });
        delete[] records;
        std::memset(b + 18, 0, 110);
        size_t from = 0;
        for (const std::string& line : row.lines) {
            from = out.find("appdebug3 " + line + "\n", from);
            EXPECT_NE(from, std::string::npos) << line << "\n" << out;
        }
    }
}

// The cross-line record's size filters print from the structures its pointers reach: the plain
// filter's four sizes, the extended filter's sizes, mode, switches, areas and ratios, and the
// first box of each of its three calibration lists.
TEST_F(SceneConfig, ruleDumpFollowsTheCrossLinesSizeFilters) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", R"([{"Type": "FireDetection"}])");
    uint8_t* b = s.scene->getRule(1)->getRuleBlock();
    Zorvan::Intelli::AlgPoint point{3, 4};
    Zorvan::Intelli::AlgSizeFilter plain{}, extended{};
    plain.minWidth = 1;
    plain.minHeight = 2;
    plain.maxWidth = 3;
    plain.maxHeight = 4;
    extended.measureMode = 2;
    extended.flags = 5;  // by size and by ratio
    extended.minWidth = 5;
    extended.minHeight = 6;
    extended.maxWidth = 7;
    extended.maxHeight = 8;
    extended.minAreaWidth = 9;
    extended.minAreaHeight = 10;
    extended.maxAreaWidth = 11;
    extended.maxAreaHeight = 12;
    extended.minArea = 1.5f;
    extended.maxArea = 2.5f;
    extended.minRatioWidth = 13;
    extended.minRatioHeight = 14;
    extended.maxRatioWidth = 15;
    extended.maxRatioHeight = 16;
    extended.minRatio = 0.25f;
    extended.maxRatio = 0.75f;
    Zorvan::Intelli::AlgCalibrateBox boxes[3][2] = {{{100, 101, 0.5f}, {1, 1, 1.0f}},
                                                    {{200, 201, 1.5f}, {2, 2, 2.0f}},
                                                    {{300, 301, 2.5f}, {3, 3, 3.0f}}};
    Zorvan::Intelli::AlgBoxList lists[3] = {{2, boxes[0]}, {2, boxes[1]}, {2, boxes[2]}};
    extended.calibrateBoxes = &lists[0];
    extended.areaCalibrateBoxes = &lists[1];
    extended.ratioCalibrateBoxes = &lists[2];
    auto put = [&](size_t at, const void* v, size_t n) { std::memcpy(b + at, v, n); };
    const uint32_t one = 1;
    const uint64_t mask = 0x1234567890ull;
    const Zorvan::Intelli::AlgPoint* pointAt = &point;
    const Zorvan::Intelli::AlgSizeFilter *plainAt = &plain, *extendedAt = &extended;
    b[2] = 0;
    b[17] = 0;
    put(32, &one, 4);
    put(40, &pointAt, sizeof pointAt);
    put(48, &mask, 8);
    b[56] = 3;
    put(64, &plainAt, sizeof plainAt);
    put(72, &extendedAt, sizeof extendedAt);
    VideoAnalyseRuleConfig* records = nullptr;
    uint32_t count = 0;
    std::string out = kv::test::captured([&] { s.scene->getStructRules(records, count); });
    delete[] records;
    std::memset(b + 32, 0, 48);  // the rule keeps no pointer into this case's structures
    size_t from = 0;
    for (const char* line :
         {"pointNumber: 1\n", "point: (3, 4)\n", "triggerPositionMask: 78187493520\n",
          "direction: 3\n", "sizeFilter minSize.w: 1 minSize.h: 2 maxSize.w: 3 maxSize.h: 4\n",
          "sizeFilterEx minSize.w: 5 minSize.h: 6 maxSize.w: 7 maxSize.h: 8\n",
          "sizeFilterEx measureMode: 2 bySize: 1 byArea: 0 byRatio: 1\n",
          "sizeFilterEx minAreaSize: 9 10 maxAreaSize: 11 12 minArea: 1.500000 maxArea: "
          "2.500000\n",
          "sizeFilterEx minRatioSize: 13 14 maxRatioSize: 15 16 minRatio: 0.250000 maxRatio: "
          "0.750000\n",
          "calibrateBoxs.number: 2\n",
          "calibrateBoxs centerPoint.x: 100 centerPoint.y: 101 ratio: 0.500000\n",
          "areaCalibrateBoxs.number: 2\n",
          "areaCalibrateBoxs centerPoint.x: 200 centerPoint.y: 201 ratio: 1.500000\n",
          "ratioCalibrateBoxs.number: 2\n",
          "ratioCalibrateBoxs centerPoint.x: 300 centerPoint.y: 301 ratio: 2.500000\n"}) {
        from = out.find(std::string("appdebug3 ") + line, from);
        EXPECT_NE(from, std::string::npos) << line << out;
        if (from == std::string::npos) from = 0;
    }
}
