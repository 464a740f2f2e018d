/*
 * Checks the perimeter rules in both directions: a JSON rule document goes through makeRule and is
 * read back as a binary block, and an EventBuilder's event goes through pack and is read back as a
 * JSON event document. Block tests compare raw offsets, named detail fields or the result of
 * fillDetailRuleStruct; event tests compare members of the packed document. The product
 * definition, the remote items and the mail settings form the surroundings of a test, so they are
 * set before the rule is made or the policy is asked for. Coordinates of lines, regions and size
 * filters are divided by eight on the way into the block, smart-motion polygons are not, and event
 * documents repeat the configured geometry unscaled.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "app/framework/RuleManager.h"
#include "app/rules/AreaStayRules.h"
#include "app/rules/CrossFenceDetectionRule.h"
#include "app/rules/CrossLineDetectionRule.h"
#include "app/rules/CrossRegionDetectionRule.h"
#include "app/rules/MoveDetectionRule.h"
#include "app/rules/RioterDetectionRule.h"
#include "app/rules/RuleEvent.h"
#include "app/rules/SmartMotionDetectionRule.h"
#include "app/rules/WanderDetectionRule.h"
#include "app/rules/test/BlockExpect.h"
#include "app/rules/test/RuleTestCamera.h"

using namespace Zorvan::Intelli;
using namespace rulestest;

namespace {

// Adds nothing to its base; it gives these tests a suite name of their own, and gtest builds a
// fresh fixture object for each test.
class Rules_Perimeter : public RuleCamera {};

// Pastes the text in as the value of "Config", so the argument has to be one complete JSON value:
// "{}" ends the document with "Config": {}}, while a missing brace would spoil the whole document
// rather than just the configuration.
Json::Value crossLine(const std::string& config) {
    return parse(R"({"Type": "CrossLineDetection", "Name": "line", "Enable": true,
                     "Class": "Normal", "PtzPresetId": 3, "Config": )" +
                 config + "}");
}

}  // namespace

// The cross-line block at the offsets the service layer and the scene dump read.
TEST_F(Rules_Perimeter, crossLineBlockBytes) {
    // The line values are picked for the division by eight: 8191 gives 1023, 800 gives 100 and 16
    // gives 2, while -7 and -8 fall on either side of the step from 0 to -1.
    auto rule = makeRule(crossLine(R"({"DetectLine": [[8191, -7], [-8, 800], [16, 24]],
        "TriggerPosition": ["Center", "BottomCenter"], "Direction": "RightToLeft",
        "TrackDuration": 70000, "Sensitivity": 7,
        "SizeFilter": {"Type": "ByArea", "MinSize": [80, 16], "MaxSize": [8191, 4000]}})"),
                         2);
    IIntelliRule& r = *rule;
    // The second argument of makeRule comes back as the first byte of the block.
    EXPECT_EQ(blockAt<uint8_t>(r, 0), 2);
    EXPECT_EQ(blockAt<uint8_t>(r, 1), 1);
    // Byte 2 holds the code of the rule type, 0 for a cross line; the table-driven block test
    // expects 1 for a region at the same place and 19 for a fence.
    EXPECT_EQ(blockAt<uint8_t>(r, 2), 0);
    // The number of points, 3 for the three pairs of "DetectLine"; the pointer to them follows at
    // offset 40.
    EXPECT_EQ(blockAt<uint32_t>(r, 32), 3u);
    const AlgPoint* points = blockAt<const AlgPoint*>(r, 40);
    // Asserted rather than expected, because the lines below read through the pointer and a null
    // one would crash the test program instead of failing the test.
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points[0].x, 1023);
    EXPECT_EQ(points[0].y, 0);  // -7 / 8 truncates toward zero
    EXPECT_EQ(points[1].x, -1);
    EXPECT_EQ(points[1].y, 100);
    EXPECT_EQ(points[2].x, 2);
    // The mask has one bit per trigger position: "Center" is 1 and "BottomCenter" is 16, together
    // 17.
    EXPECT_EQ(blockAt<uint64_t>(r, 48), 17u);
    // "RightToLeft" has code 1; "LeftToRight" is 0, which a field nobody wrote would show as well,
    // so the test uses the other one.
    EXPECT_EQ(blockAt<uint8_t>(r, 56), 1);
    const RuleSizeFilter* filter = blockAt<const RuleSizeFilter*>(r, 64);
    ASSERT_NE(filter, nullptr);
    // Sizes are divided by eight like the points: [80, 16] becomes 10 by 2, and [8191, 4000]
    // becomes 1023 by 500.
    EXPECT_EQ(filter->type, 1u);
    EXPECT_EQ(filter->minSize.w, 10);
    EXPECT_EQ(filter->minSize.h, 2);
    EXPECT_EQ(filter->maxSize.w, 1023);
    EXPECT_EQ(filter->maxSize.h, 500);
    // "ByArea" is no type of the newer filter: its record stays null.
    EXPECT_EQ(blockAt<const void*>(r, 72), nullptr);
    // 70000 is 65536 + 4464, so the two-byte field keeps 4464; a longer duration wraps around
    // instead of stopping at the maximum.
    EXPECT_EQ(blockAt<uint16_t>(r, 80), 70000 & 0xFFFF);  // truncated to the field
    // This 5 comes from no key of the document. It is the regression field, which follows the
    // track duration and is expected to be 5 even when the fill fails.
    EXPECT_EQ(blockAt<uint16_t>(r, 82), 5);
    EXPECT_EQ(blockOf(r).detail.crossLine.sensitivity, 7);

    // A filter of type "ByLength" does reach the newer record at offset 72, the one that stays
    // null for "ByArea" above.
    auto byLength =
        makeRule(crossLine(R"({"SizeFilter": {"Type": "ByLength", "MeasureMode": "Pixel",
        "MinSize": [0, 0], "MaxSize": [800, 800]}})"));
    const AlgSizeFilter* newer = blockAt<const AlgSizeFilter*>(*byLength, 72);
    ASSERT_NE(newer, nullptr);
    // 800 / 8, so the newer record is scaled in the same way as the older one.
    EXPECT_EQ(newer->maxWidth, 100);
}

// A failing lookup ends the fill: what comes after it stays zero, what came before stays.
TEST_F(Rules_Perimeter, lookupFailuresLeaveLaterFieldsZero) {
    // The rows pin down the order of the fill: track duration, trigger positions, direction, size
    // filter. In the first row the 5 in the position list ends the fill, so the duration of 9 and
    // the bit of "Center" stand, while "Both" and the filter are not reached.
    struct Case {
        const char* config;
        // What the fill returns; false means that a name was not in its table or an entry was not
        // a string.
        bool ok;
        // Bits gathered up to the failure: "Center", "Middle", "TopCenter" leaves 1, because the
        // unknown second name stops the list before the third is looked at.
        uint64_t mask;
        // "LeftToRight" is 0, "RightToLeft" 1 and "Both" 2. A 0 can therefore also mean that the
        // direction was absent or not reached.
        uint8_t direction;
        // Whether the older filter record exists. It is true for the type "Huge" although that
        // lookup fails: the record is already attached to the block when its type turns out to be
        // unknown.
        bool sizeFilter;
        uint16_t trackDuration;
    } cases[] = {
        {R"({"TrackDuration": 9, "TriggerPosition": ["Center", 5], "Direction": "Both",
             "SizeFilter": {"Type": "ByLength"}})",
         false, 1, 0, false, 9},
        {R"({"TriggerPosition": ["Center", "Middle", "TopCenter"], "Direction": "Both"})", false, 1,
         0, false, 0},
        {R"({"TriggerPosition": ["TopCenter"], "Direction": "Up",
             "SizeFilter": {"Type": "ByLength"}})",
         false, 4, 0, false, 0},
        {R"({"Direction": "Both", "SizeFilter": {"Type": "Huge"}})", false, 0, 2, true, 0},
        // Every name known: the codes of the direction and trigger-position tables.
        {R"({"Direction": "LeftToRight", "TriggerPosition": ["LeftCenter", "RightCenter"]})", true,
         10, 0, false, 0},
        {R"({"Direction": "RightToLeft", "TriggerPosition": ["TopCenter", "BottomCenter"]})", true,
         20, 1, false, 0},
        // Keys of the wrong type count as absent.
        {R"({"Direction": 1, "TrackDuration": "30", "TriggerPosition": "Center",
             "SizeFilter": [1]})",
         true, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(crossLine(c.config));
        // Called directly because the rule that makeRule hands back does not tell how its fill
        // went; the fields are read after this call.
        EXPECT_EQ(rule->fillDetailRuleStruct(rule->getConfig(), rule->getRuleStruct()), c.ok)
            << c.config;
        const CrossLineRuleDetail& d = blockOf(*rule).detail.crossLine;
        EXPECT_EQ(d.triggerPositionMask, c.mask) << c.config;
        EXPECT_EQ(d.direction, c.direction) << c.config;
        EXPECT_EQ(d.sizeFilter != nullptr, c.sizeFilter) << c.config;
        // Two rows ask for "ByLength", the type that would set this record, but their fills end at
        // an earlier name. A pointer here would mean that the fill had run on past the failure.
        EXPECT_EQ(d.newSizeFilter, nullptr) << c.config;
        EXPECT_EQ(d.trackDuration, c.trackDuration) << c.config;
        // Expected in the failing rows too, so the constant does not depend on how far the fill
        // gets.
        EXPECT_EQ(d.regression, 5) << c.config;
    }
}

// Per type: a well-formed configuration fills its block, a name its table lacks ends the fill
// with false.
TEST_F(Rules_Perimeter, fillsTakeGoodConfigurationsAndRefuseUnknownNames) {
    // Only the result counts here, not the bytes; each refused row has a name that the rule's
    // tables lack, or a list entry that is not a string, except the gathering rule's row with a
    // null "Config".
    const struct {
        const char* type;
        // Pasted in as the value of "Config", so the text "null" gives a document whose "Config"
        // is present but null.
        const char* config;
        bool ok;
    } cases[] = {
        {"CrossFenceDetection", R"({"UpstairsLine": [[1, 0], [9, 9]], "Direction": "Both"})", true},
        {"CrossFenceDetection", R"({"Direction": "Up"})", false},
        {"CrossFenceDetection", R"({"TriggerPosition": ["Middle"]})", false},
        {"CrossFenceDetection", R"({"SizeFilter": {"Type": "Huge"}})", false},
        {"CrossRegionDetection", R"({"Action": ["Cross", "Sneak"], "Direction": "Both"})", false},
        // The cross direction is looked up only for a region that reports crossings.
        {"CrossRegionDetection", R"({"Action": ["Cross"], "Direction": "Sideways"})", false},
        {"CrossRegionDetection", R"({"Action": ["Appear"], "Direction": "Sideways"})", true},
        {"CrossRegionDetection", R"({"Action": ["Cross", 5]})", false},
        {"CrossRegionDetection", R"({"SizeFilter": {"Type": "Huge"}})", false},
        {"CrossRegionDetection", "null", true},
        {"WanderDetection", R"({"DetectRegion": [[0, 0], [9, 0], [9, 9]],
                                "TriggerPosition": ["Center"]})",
         true},
        {"WanderDetection", R"({"TriggerPosition": ["Middle"]})", false},
        {"WanderDetection", R"({"SizeFilter": {"Type": "Huge"}})", false},
        {"WanderDetection", "null", true},
        {"LeftDetection", R"({"TriggerPosition": ["Center"]})", true},
        {"LeftDetection", R"({"TriggerPosition": ["Middle"]})", false},
        {"TakenAwayDetection", R"({"TriggerPosition": ["Middle"]})", false},
        {"ParkingDetection", R"({"TriggerPosition": ["Middle"]})", false},
        {"ParkingDetection", R"({"SizeFilter": {"Type": "Huge"}, "ParkingNumThreshold": 3})",
         false},
        {"MoveDetection", R"({"TriggerPosition": ["Middle"]})", false},
        {"MoveDetection", R"({"DetectType": ["FastMove"], "MinDuration": 2})", true},
        {"MoveDetection", R"({"SizeFilter": {"Type": "Huge"}})", false},
        {"RioterDetection", R"({"MinDuration": 3, "MinDetectRect": [[0, 0], [8, 8]]})", true},
        // Without a "Config" there is nothing to fill: only the gathering rule says so.
        {"CrossFenceDetection", "null", true},
        {"MoveDetection", "null", true},
        {"SmartMotionDetection", "null", true},
        {"SmartMotionDetection", R"({"enable": true, "polygons": []})", true},
        {"RioterDetection", "null", false},
        {"LeftDetection", "null", true},
        {"TakenAwayDetection", "null", true},
        {"ParkingDetection", "null", true},
    };
    for (const auto& c : cases) {
        auto rule = makeRule(parse(std::string(R"({"Type": ")") + c.type +
                                   R"(", "Name": "r", "Id": 1, "Config": )" + c.config + "}"));
        // Stops the test before the dereference below if no rule could be made for the type.
        ASSERT_TRUE(rule) << c.type;
        EXPECT_EQ(rule->fillDetailRuleStruct(rule->getConfig(), rule->getRuleStruct()), c.ok)
            << c.type << " " << c.config;
    }
}

// A frame is refused when its geometry is still the undrawn default: two points at the origin for
// a line, four for a region. One coordinate other than 0 is enough to pass, and so is another
// number of points, as the line of three zero points shows. A key that is absent is not an undrawn
// shape, so a loitering rule with an empty "Config" passes, whereas a smart-motion rule without
// polygons does not.
TEST_F(Rules_Perimeter, geometryValidity) {
    struct Case {
        const char* doc;
        bool valid;
    } cases[] = {
        {R"({"Type": "CrossLineDetection", "Config": {"DetectLine": [[0, 0], [0, 0]]}})", false},
        {R"({"Type": "CrossLineDetection", "Config": {"DetectLine": [[0, 0], [0, 1]]}})", true},
        {R"({"Type": "CrossLineDetection", "Config": {"DetectLine": [[0,0],[0,0],[0,0]]}})", true},
        {R"({"Type": "CrossRegionDetection",
             "Config": {"DetectRegion": [[0,0],[0,0],[0,0],[0,0]]}})",
         false},
        {R"({"Type": "CrossRegionDetection",
             "Config": {"DetectRegion": [[0,0],[0,0],[0,0],[1,0]]}})",
         true},
        {R"({"Type": "CrossFenceDetection", "Config": {"UpstairsLine": [[0,0],[0,0]],
             "DownstairsLine": [[5,5],[9,9]]}})",
         false},
        {R"({"Type": "CrossFenceDetection", "Config": {"UpstairsLine": [[1,0],[0,0]],
             "DownstairsLine": [[5,5],[9,9]]}})",
         true},
        {R"({"Type": "ParkingDetection", "Config": {"DetectRegion": [[0,0],[0,0],[0,0],[0,0]]}})",
         false},
        {R"({"Type": "WanderDetection", "Config": {}})", true},
        {R"({"Type": "SmartMotionDetection", "Config": {"enable": true}})", false},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(parse(c.doc));
        EXPECT_EQ(rule->isValidRuleFrame(), c.valid) << c.doc;
    }
    // The default documents: left and taken objects have a drawn region, the others not.
    // Their "Config" as each rule's table gives it (the default size filter aside).
    const char* const zero4 = "[[0,0],[0,0],[0,0],[0,0]]";
    // Both texts are left without their closing brace, and the rows below append the remaining
    // members and close it. That works because jsoncpp keeps members sorted by key and
    // "DetectRegion" comes first in those rules; the region rule has "Action" before it and spells
    // out its text itself.
    const std::string region = std::string(R"({"DetectRegion":)") + zero4;
    const std::string drawn = R"({"DetectRegion":[[500,500],[7690,500],[7690,7690],[500,7690]])";
    struct Default {
        // The rules' static getDefaultConfig functions share this signature, so a table of
        // function pointers can run them without a rule object. The tests pass null as the first
        // argument.
        bool (*fill)(void*, Json::Value&);
        // Whether the default document already passes isValidRuleFrame; false means that the user
        // has to draw the geometry first.
        bool valid;
        // The expected "Config" in compact form with its keys in sorted order, so a new default
        // key has to be added at its sorted place.
        std::string config;
    } defaults[] = {
        {&CCrossLineDetectionRule::getDefaultConfig, false,
         R"({"DetectLine":[[0,0],[0,0]],"Direction":"Both","Sensitivity":5,"TrackDuration":30,)"
         R"("TriggerPosition":["Center"]})"},
        {&CCrossFenceDetectionRule::getDefaultConfig, false,
         R"({"Direction":"Both","DownstairsLine":[[0,0],[0,0]],"TrackDuration":30,)"
         R"("TriggerPosition":["Center"],"UpstairsLine":[[0,0],[0,0]]})"},
        {&CCrossRegionDetectionRule::getDefaultConfig, false,
         R"({"Action":["Cross"],"DetectRegion":)" + std::string(zero4) +
             R"(,"Direction":"Both","MaxTargets":15,"MinDuration":1,"MinTargets":1,)"
             R"("ReportInterval":0,"Sensitivity":5,"TrackDuration":30})"},
        {&CLeftDetectionRule::getDefaultConfig, true,
         drawn + R"(,"MinDuration":30,"Sensitivity":5,"TrackDuration":30,)"
                 R"("TriggerPosition":["Center"]})"},
        {&CTakeAwayDetectionRule::getDefaultConfig, true,
         drawn + R"(,"MinDuration":30,"Sensitivity":5,"TriggerPosition":["Center"]})"},
        {&CParkingDetectionRule::getDefaultConfig, false,
         region + R"(,"LaneNumber":0,"MinDuration":6,"Sensitivity":5,)"
                  R"("TriggerPosition":["Center"]})"},
        {&CWanderDetectionRule::getDefaultConfig, false,
         region + R"(,"MinDuration":5,"ReportInterval":0,"Sensitivity":5,)"
                  R"("TriggerPosition":["Center"],"TriggerTargetsNumber":1})"},
        {&CMoveDetectionRule::getDefaultConfig, false,
         region + R"(,"DetectType":["FastMove"],"MinDuration":1,"Sensitivity":5,)"
                  R"("TrackDuration":30,"TriggerPosition":["Center"],"TriggerSpeed":0})"},
        {&CRioterDetectionRule::getDefaultConfig, false,
         region + R"(,"MinDetectRect":[[0,0],[0,0]],"MinDuration":10,"ReportInterval":0,)"
                  R"("Sensitivity":5})"},
    };
    for (const Default& d : defaults) {
        Json::Value doc;
        // Nothing after this makes sense without the document, so a failure ends the test here.
        ASSERT_TRUE(d.fill(nullptr, doc));
        auto rule = makeRule(doc);
        EXPECT_EQ(rule->isValidRuleFrame(), d.valid) << compact(doc);
        // A copy, so that taking the size filter out for the comparison leaves the document whole
        // for the checks and messages that follow.
        Json::Value config = doc["Config"];
        // Of the size filter only its presence as an object is checked; its contents are left out
        // of the expected texts.
        EXPECT_TRUE(config["SizeFilter"].isObject()) << compact(doc);
        config.removeMember("SizeFilter");
        EXPECT_EQ(compact(config), d.config) << doc["Type"].asString();
        // The default name is the type followed by 0, for example "LeftDetection0".
        EXPECT_EQ(doc["Name"].asString(), doc["Type"].asString() + "0");
        EXPECT_EQ(compact(doc["ObjectTypes"]), R"(["Unknown"])");
        EXPECT_TRUE(doc["EventHandler"]["SnapshotEnable"].asBool());
    }
    Json::Value smart;
    // Success does not promise a document: this function returns true and leaves the value null,
    // which is why the smart-motion rule has no row in the table above.
    EXPECT_TRUE(CSmartMotionDetectionRule::getDefaultConfig(nullptr, smart));
    EXPECT_TRUE(smart.isNull());
}

// Slave tracking needs the rule's class, the product's "Normal" item and the tracker capability
// of the rule's channel ("IntelliTrackerMulti" when it has an entry for it, else
// "IntelliTracker"); patrol linkage needs the product's support and an enabled patrol.
TEST_F(Rules_Perimeter, trackingAndPatrolCapabilities) {
    // Has to come before the rules are made, since they take the product's support from it.
    // "SupportTrack" and "PatrolLinkage" are separate entries, so a rule can have the one without
    // the other.
    setProductDefinition(R"({"Normal": {"CrossLineDetection": {"SupportTrack": true,
        "PatrolLinkage": {"Support": true}}}})");
    // The general item says no and the per-channel list says yes for its one entry, channel 0.
    // Tracking is therefore expected on channel 0 and not on channel 1, which has no entry and
    // falls back to the general item.
    setRemoteItem("IntelliTracker", parse(R"({"Support": false})"));
    setRemoteItem("IntelliTrackerMulti", parse(R"([{"Support": true}])"));
    // Left open after "PatrolLinkage": the loop appends the value and the two braces that close
    // "Config" and the document.
    const std::string base = R"({"Type": "CrossLineDetection", "TrackEnable": true,
        "Class": "Normal", "Config": {"PatrolLinkage": )";
    // A patrol counts when it is enabled, is of a known type and has a target of that type: a
    // preset list that is not empty, or a scan index of 0 or more. Index 0 is a real target and -1
    // is none.
    struct Case {
        const char* patrol;
        unsigned channel;
        // Follows the channel and not the patrol: on channel 1 it is 0 even in the row whose
        // patrol flag is 1, and on channel 0 it is 1 even where the patrol is refused.
        uint8_t track;
        uint8_t flag;
    } cases[] = {
        {R"({"Enable": true, "PatrolType": "Preset", "Preset": {"List": [1]}})", 0, 1, 1},
        {R"({"Enable": true, "PatrolType": "Preset", "Preset": {"List": []}})", 0, 1, 0},
        {R"({"Enable": true, "PatrolType": "AutoScan", "AutoScan": {"Index": 0}})", 1, 0, 1},
        {R"({"Enable": true, "PatrolType": "AutoScan", "AutoScan": {"Index": -1}})", 1, 0, 0},
        {R"({"Enable": false, "PatrolType": "AutoScan", "AutoScan": {"Index": 2}})", 0, 1, 0},
        {R"("Preset")", 0, 1, 0},
        // Another patrol type, though both kinds of target are given.
        {R"({"Enable": true, "PatrolType": "Tour", "Preset": {"List": [1]},
            "AutoScan": {"Index": 0}})",
         0, 1, 0},
    };
    for (const Case& c : cases) {
        // The third argument is the channel, which selects the entry of "IntelliTrackerMulti".
        auto rule = makeRule(parse(base + c.patrol + "}}"), 1, c.channel);
        EXPECT_EQ(blockOf(*rule).trackEnable, c.track) << c.patrol;
        EXPECT_EQ(blockOf(*rule).detail.crossLine.patrolLinkage, c.flag) << c.patrol;
    }
    // Another class, or a rule type the "Normal" item does not name: no tracking, no patrol.
    auto other = makeRule(parse(R"({"Type": "CrossLineDetection", "TrackEnable": true,
        "Class": "Traffic", "Config": {}})"));
    // Channel support alone is not enough: the document asks for tracking, but its class is not
    // the one the product definition lists.
    EXPECT_EQ(blockOf(*other).trackEnable, 0);
    auto region = makeRule(parse(R"({"Type": "CrossRegionDetection", "TrackEnable": true,
        "Class": "Normal", "Config": {"PatrolLinkage": {"Enable": true, "PatrolType": "Preset",
        "Preset": {"List": [1]}}}})"));
    // The class fits here, but the "Normal" item has no entry for the region rule, so the tracking
    // request and the complete patrol are both dropped.
    EXPECT_EQ(blockOf(*region).trackEnable, 0);
    EXPECT_EQ(blockOf(*region).detail.crossRegion.patrolLinkage, 0);
    // A channel past the end of "IntelliTrackerMulti" goes by "IntelliTracker".
    setRemoteItem("IntelliTracker", parse(R"({"Support": true})"));
    // The answers are now swapped. Channel 0 has an entry, and its false wins over the general
    // true; channel 1 has none and takes the general true. A fallback that also applied to a false
    // entry would give 1 for both.
    setRemoteItem("IntelliTrackerMulti", parse(R"([{"Support": false}])"));
    const std::string tracked = R"({"Type": "CrossLineDetection", "TrackEnable": true,
        "Class": "Normal", "Config": {}})";
    // The rule is a temporary that lives until the end of the full expression, so its block can
    // still be read inside the comparison.
    EXPECT_EQ(blockOf(*makeRule(parse(tracked), 1, 0)).trackEnable, 0);
    EXPECT_EQ(blockOf(*makeRule(parse(tracked), 1, 1)).trackEnable, 1);
}

// Every perimeter rule that the product offers patrol linkage for writes the flag into its block.
TEST_F(Rules_Perimeter, everyPerimeterRuleWritesItsPatrolFlag) {
    using Detail = decltype(VideoAnalyseRuleConfig{}.detail);
    // One reader per rule type, because the flag lies in a different detail member for each. Left
    // and taken objects share areaStay. The lambdas capture nothing, which lets them convert to
    // plain function pointers.
    const struct {
        const char* type;
        uint8_t (*flag)(const Detail&);
    } cases[] = {
        {"CrossLineDetection", [](const Detail& d) { return d.crossLine.patrolLinkage; }},
        {"CrossFenceDetection", [](const Detail& d) { return d.crossFence.patrolLinkage; }},
        {"CrossRegionDetection", [](const Detail& d) { return d.crossRegion.patrolLinkage; }},
        {"LeftDetection", [](const Detail& d) { return d.areaStay.patrolLinkage; }},
        {"TakenAwayDetection", [](const Detail& d) { return d.areaStay.patrolLinkage; }},
        {"MoveDetection", [](const Detail& d) { return d.move.patrolLinkage; }},
        {"WanderDetection", [](const Detail& d) { return d.wander.patrolLinkage; }},
        {"RioterDetection", [](const Detail& d) { return d.rioter.patrolLinkage; }},
    };
    std::string product = R"({"Normal": {)";
    // Builds one "Normal" item that offers patrol linkage to every type in the table. Comparing
    // the address of the element with the start of the array finds the first row, which gets no
    // comma in front.
    for (const auto& c : cases)
        product += std::string(&c == cases ? "" : ",") + "\"" + c.type +
                   R"(": {"PatrolLinkage": {"Support": true}})";
    // Closes "Normal" and the outer object; it has to be in place before the loop below makes its
    // rules.
    setProductDefinition(product + "}}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto rule = makeRule(parse(std::string(R"({"Type": ")") + c.type +
                                   R"(", "Class": "Normal", "Config": {"PatrolLinkage": {"Enable":
            true, "PatrolType": "Preset", "Preset": {"List": [1]}}}})"));
        // The patrol itself is the same for each type, enabled with one preset, so a 0 here points
        // at the rule's own writing of the flag.
        EXPECT_EQ(c.flag(blockOf(*rule).detail), 1);
    }
}

// The policy becomes "custom" when two things hold together: the event code is in the remote list,
// and the mail settings ask for at least two snapshots at an interval of at least 1. Otherwise it
// is "default".
TEST_F(Rules_Perimeter, emailSendPolicy) {
    // Neither the list nor the mail settings have been set at this point.
    EXPECT_EQ(IIntelliNormalRule::getEmailSendPolicy("CrossLineDetection"), "default");
    // The 5 in front checks that an entry that is not a string is passed over and the search goes
    // on to the names behind it.
    setRemoteItem("SupportMultiEmailPicAttachsEvents",
                  parse(R"([5, "CrossRegionDetection", "CrossLineDetection"])"));
    // Being listed is not enough while there are no mail settings.
    EXPECT_EQ(IIntelliNormalRule::getEmailSendPolicy("CrossLineDetection"), "default");
    // Two pictures at interval 1 are accepted; one picture, or an interval of 0, is not. A count
    // given as the text "3" is not converted to a number, and settings that are no object are
    // ignored.
    struct Case {
        const char* attachment;
        const char* policy;
    } cases[] = {
        {R"({"SnapshotNum": 2, "SnapInterv": 1})", "custom"},
        {R"({"SnapshotNum": 1, "SnapInterv": 1})", "default"},
        {R"({"SnapshotNum": 3, "SnapInterv": 0})", "default"},
        {R"({"SnapshotNum": "3", "SnapInterv": 2})", "default"},
        {R"([2, 1])", "default"},
    };
    for (const Case& c : cases) {
        // Replaces the settings for each row, and the next call has to reflect them, so the answer
        // cannot be worked out once and kept.
        pushConfig("EmailAttachment", parse(c.attachment));
        EXPECT_EQ(IIntelliNormalRule::getEmailSendPolicy("CrossLineDetection"), c.policy)
            << c.attachment;
        // This type is not in the list, so it stays at "default" even in the row that gives the
        // cross line "custom".
        EXPECT_EQ(IIntelliNormalRule::getEmailSendPolicy("LeftDetection"), "default");
    }
}

// The event documents of the cross-line rule, the family's reference member.
TEST_F(Rules_Perimeter, crossLineEvents) {
    // This list and the mail settings below are what make the event's "MailSendPolicy" come out as
    // "custom".
    setRemoteItem("SupportMultiEmailPicAttachsEvents", parse(R"(["CrossLineDetection"])"));
    pushConfig("EmailAttachment", parse(R"({"SnapshotNum": 2, "SnapInterv": 1})"));
    auto rule = makeRule(parse(R"({"Type": "CrossLineDetection", "Name": "gate",
        "PtzPresetId": 4, "ObjectTypes": ["Human"], "EventHandler": {"SnapshotTimes": 3},
        "Config": {"DetectLine": [[0, 0], [8191, 8191]]}})"));

    EventBuilder one;
    // addObject puts an object into the analysis result, while eventObjects names the ids that the
    // event refers to. They are set apart so that a test can name an id that the result does not
    // hold.
    one.addObject(7);
    one.eventObjects({7});
    // For a line the action word is the index of the crossing direction: 1 is "RightToLeft".
    one.event.action = 1;
    Json::Value doc = one.pack(*rule);
    // Refers into doc, so it is good only until doc is assigned again by the next pack; the later
    // checks go through doc itself.
    const Json::Value& data = doc["Data"];
    EXPECT_EQ(doc["Code"].asString(), "CrossLineDetection");
    EXPECT_EQ(doc["Action"].asString(), "Start");
    // The line as configured: 8191 stays 8191 here, although the block holds it as 1023.
    EXPECT_EQ(compact(data["DetectLine"]), "[[0,0],[8191,8191]]");
    EXPECT_EQ(data["PresetID"].asInt(), 4);
    // Taken from "SnapshotTimes" of the event handler.
    EXPECT_EQ(data["CountInGroup"].asInt(), 3);
    EXPECT_EQ(doc["Paramter"]["MailSendPolicy"].asString(), "custom");
    EXPECT_EQ(data["Object"]["ObjectID"].asUInt(), 7u);
    EXPECT_EQ(data["Object"]["ObjectType"].asString(), "Human");  // the rule filters types
    // The object has no trajectory, yet the key is written, as an empty list.
    EXPECT_TRUE(data["Track"].isArray());
    EXPECT_EQ(data["Direction"].asString(), "RightToLeft");
    EXPECT_FALSE(data.isMember("IndexInGroup"));

    // Two ids, only the second in the result: it becomes entry 0; the single track stays empty.
    EventBuilder two;
    two.addObject(9);
    two.addObject(6);
    // With the count at 2, ids 5 and 9 belong to the event. 5 is not in the result and is skipped,
    // 9 is written, and 6 is left out although the result holds it.
    two.eventObjects({5, 9, 6});
    two.event.objNumOfEvent = 2;  // the id past the count is no object of the event
    // Outside the table of directions, so no "Direction" is written at all.
    two.event.action = 3;
    doc = two.pack(*rule);
    EXPECT_EQ(doc["Data"]["Objects"].size(), 1u);
    EXPECT_EQ(doc["Data"]["Objects"][0]["ObjectID"].asUInt(), 9u);
    EXPECT_EQ(doc["Data"]["Tracks"].size(), 1u);
    EXPECT_EQ(compact(doc["Data"]["Track"]), "[]");
    EXPECT_FALSE(doc["Data"].isMember("Direction"));

    // A count without its id list, an object that is not in the result, no event record.
    EventBuilder missing;
    missing.addObject(1);
    // The false withholds the id list while the event still counts its objects, so the packing
    // must cope with a count that has nothing behind it.
    missing.eventObjects({1, 2}, false);
    doc = missing.pack(*rule);
    EXPECT_FALSE(doc["Data"].isMember("Objects"));
    EventBuilder notFound;
    notFound.addObject(1);
    // Id 8 is not among the result's objects, so the event has nothing to describe.
    notFound.eventObjects({8});
    doc = notFound.pack(*rule);
    EXPECT_FALSE(doc["Data"].isMember("Object"));
    // The mask is there with the value 0: an event record was given, but its snapshot mark was not
    // set.
    EXPECT_EQ(doc["CtrlMask"].asUInt(), 0u);
    // Without the record there is no mark to report, so the key is missing instead of 0, and the
    // action still falls back to "Start".
    doc = notFound.packWithoutRecord(*rule);
    EXPECT_EQ(doc["Action"].asString(), "Start");
    EXPECT_FALSE(doc.isMember("CtrlMask"));
}

// Without an object-type filter the objects read "Unknown"; "NonMotor" is a "Human" always.
TEST_F(Rules_Perimeter, objectTypeNormalisation) {
    // The type written depends on the rule's filter as well as on the detected kind. Kind 17 reads
    // "Human" with category "NonMotor" under a "Human" filter, but "Unknown" in both as soon as
    // the filter also lists "Unknown".
    struct Case {
        // Pasted in as the value of "ObjectTypes"; the text "null" stands for a rule without a
        // filter.
        const char* types;
        uint8_t kind;
        const char* objectType;
        const char* category;
    } cases[] = {
        {R"(["Human"])", 17, "Human", "NonMotor"},
        {R"(["Human", "Unknown"])", 17, "Unknown", "Unknown"},
        {"null", 1, "Unknown", "Unknown"},
        {R"(["NonMotor"])", 1, "Human", "Human"},
        {R"(["Vehicle"])", 2, "Vehicle", "Unknown"},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(parse(std::string(R"({"Type": "CrossRegionDetection",
            "Config": {}, "ObjectTypes": )") +
                                   c.types + "}"));
        EventBuilder e;
        e.addObject(3, c.kind);
        e.eventObjects({3});
        Json::Value doc = e.pack(*rule);
        const Json::Value& object = doc["Data"]["Object"];
        EXPECT_EQ(object["ObjectType"].asString(), c.objectType) << c.types;
        // The category is compared only where the object carries one, so the last column of the
        // table does not say that the key must exist.
        if (object.isMember("Category")) {
            EXPECT_EQ(object["Category"].asString(), c.category) << c.types;
        }
    }
}

// Events of one snapshot group share their "GroupID", of the tripwire as of the region rule; the
// speed of a fused object is in km/h.
TEST_F(Rules_Perimeter, groupsAndFusionSpeed) {
    for (const char* type : {"CrossRegionDetection", "CrossLineDetection"}) {
        SCOPED_TRACE(type);
        // Made once for both events, because the counter behind the group id belongs to the rule;
        // a new rule per event would start again at 1.
        auto rule = makeRule(parse(std::string(R"({"Type": ")") + type + R"(", "PtzPresetId": 2,
            "Config": {"Action": ["Cross"]}})"));
        Json::Value first, second;
        // Two snapshots of one group, in order. At the second the counter is 2 and the index is 2,
        // yet the group id has to stay 1, the number of the group's first event.
        for (int index : {1, 2}) {
            EventBuilder e;
            e.addObject(1);
            e.eventObjects({1});
            e.event.indexInGroup = static_cast<int8_t>(index);
            // For a region 8 is the action "Cross". For a line the same word lies outside the
            // direction table, which is why the direction is checked for the region alone.
            e.event.action = 8;
            // The crossing direction of a region, separate from its action: 1 is "Leave".
            e.event.direction = 1;
            (index == 1 ? first : second) = e.pack(*rule);
        }
        // The rule's first two events: its counter stands at 1, then 2.
        EXPECT_EQ(first["Data"]["GroupID"], 1) << first;
        EXPECT_EQ(second["Data"]["GroupID"], 1) << second;
        EXPECT_EQ(first["Data"]["IndexInGroup"].asInt(), 1);
        EXPECT_EQ(second["Data"]["IndexInGroup"].asInt(), 2);
        EXPECT_EQ(second["Data"]["PresetID"].asInt(), 2);
        EXPECT_EQ(second["Action"].asString(), "Start");
        if (std::string(type) == "CrossRegionDetection") {
            EXPECT_EQ(second["Data"]["Action"].asString(), "Cross");
            EXPECT_EQ(second["Data"]["Direction"].asString(), "Leave");
        }
    }

    // The speed is converted in place from metres per second: 10 * 3.6 = 36.
    Json::Value fused = parse(R"({"FusionInfo": {"Speed": 10}})");
    convertFusionSpeed(fused);
    EXPECT_DOUBLE_EQ(fused["FusionInfo"]["Speed"].asDouble(), 36.0);
    // A speed given as text is left as it was, not parsed or replaced by a number.
    Json::Value text = parse(R"({"FusionInfo": {"Speed": "10"}, "Speed": 4})");
    convertFusionSpeed(text);
    EXPECT_EQ(text["FusionInfo"]["Speed"].asString(), "10");
    // The conversion must not add a speed to an object that had none.
    Json::Value still = parse(R"({"FusionInfo": {"Lane": 2}})");
    convertFusionSpeed(still);
    EXPECT_FALSE(still["FusionInfo"].isMember("Speed"));

    // An event handler without "SnapshotTimes" gives the event no "CountInGroup".
    auto line = makeRule(parse(R"({"Type": "CrossLineDetection", "EventHandler": {"Dejitter": 1},
        "Config": {"DetectLine": [[0, 0], [8191, 8191]]}})"));
    EventBuilder plain;
    plain.addObject(1);
    plain.eventObjects({1});
    const Json::Value lineDoc = plain.pack(*line);
    // "Paramter" carries the rule's event handler along, including keys that the event itself does
    // not use.
    EXPECT_EQ(lineDoc["Paramter"]["Dejitter"].asInt(), 1);
    EXPECT_FALSE(lineDoc["Data"].isMember("CountInGroup"));
}

// The event's words as the documents name them: the crossing direction of a line and of a fence,
// the action and cross direction of a region; a value outside the table writes nothing.
TEST_F(Rules_Perimeter, eventWordsBecomeTheirNames) {
    auto line = makeRule(parse(R"({"Type": "CrossLineDetection",
        "Config": {"DetectLine": [[0, 0], [8191, 8191]]}})"));
    auto fence = makeRule(parse(R"({"Type": "CrossFenceDetection",
        "Config": {"UpstairsLine": [[0, 0], [9, 9]], "DownstairsLine": [[5, 5], [9, 0]]}})"));
    // Indexed by the action word; an empty text means that no direction is written. The fence has
    // no word for 2, where the line has "Both".
    const char* const lineNames[] = {"LeftToRight", "RightToLeft", "Both", ""};
    const char* const fenceNames[] = {"LeftToRight", "RightToLeft", "", ""};
    // Runs one step past the last name of the line's table, to reach a value that has no name.
    for (uint32_t d = 0; d < 4; ++d) {
        for (auto* r : {line.get(), fence.get()}) {
            EventBuilder e;
            e.addObject(1);
            e.eventObjects({1});
            e.event.action = d;
            // Const on purpose: on a non-const value, jsoncpp's operator[] would insert the
            // missing "Direction" as null, and the isMember check below would then find it.
            const Json::Value doc = e.pack(*r);
            const char* want = r == line.get() ? lineNames[d] : fenceNames[d];
            EXPECT_EQ(jsonText(doc["Data"]["Direction"]), want) << doc["Code"] << " " << d;
            // An absent key and a key with an empty text look alike in the comparison above, so
            // the presence is checked on its own.
            EXPECT_EQ(doc["Data"].isMember("Direction"), *want != 0) << doc["Code"] << " " << d;
        }
    }
    auto region = makeRule(parse(R"({"Type": "CrossRegionDetection",
        "Config": {"Action": ["Cross"]}})"));
    // The action is one bit: 1, 2, 4 or 8, and 16 has no name. The crossing is named with "Cross"
    // alone, so action 4 with direction 1 writes "Inside" and no direction, and direction 3 writes
    // none even for a crossing.
    const struct {
        uint32_t action;
        uint8_t direction;
        const char* name;
        const char* crossing;
    } actions[] = {{1, 0, "Appear", ""},     {2, 0, "Disappear", ""},  {4, 1, "Inside", ""},
                   {8, 0, "Cross", "Enter"}, {8, 1, "Cross", "Leave"}, {8, 2, "Cross", "Both"},
                   {8, 3, "Cross", ""},      {16, 0, "", ""}};
    for (const auto& a : actions) {
        EventBuilder e;
        e.addObject(1);
        e.eventObjects({1});
        e.event.action = a.action;
        e.event.direction = a.direction;
        const Json::Value doc = e.pack(*region);
        EXPECT_EQ(jsonText(doc["Data"]["Action"]), a.name) << a.action;
        EXPECT_EQ(jsonText(doc["Data"]["Direction"]), a.crossing) << a.action;
        // The outer "Action" tells the state of the event and stays "Start" whatever the region's
        // own action is.
        EXPECT_EQ(doc["Action"].asString(), "Start");
    }
    // Without the event's record there is neither a control mask nor an action to name.
    EventBuilder bare;
    bare.addObject(1);
    bare.eventObjects({1});
    // Set although the record is not handed over, to show that the action is not taken from
    // elsewhere.
    bare.event.action = 8;
    const Json::Value doc = bare.packWithoutRecord(*region);
    EXPECT_FALSE(doc.isMember("CtrlMask"));
    EXPECT_FALSE(doc["Data"].isMember("Action"));
    EXPECT_FALSE(doc["Data"].isMember("Object"));
    EXPECT_EQ(doc["Action"].asString(), "Start");
}

// Per rule type: documents against the values at their block offsets.
TEST_F(Rules_Perimeter, blockTables) {
    // Each row lists fields as offset, width and value. In the first region row "Inside" is 4 and
    // "Cross" is 8, so the mask at 56 is 12, and 800 becomes 100 in the points. The smart-motion
    // rows show how "level" is translated at offset 52: 1, 2 and 3 become 2, 5 and 8.
    struct Case {
        const char* doc;
        // The gathering rows use the width -4 for the corner coordinates, which can be negative:
        // the -8 in the document is expected as -1. Rows with a value of the wrong type expect 0,
        // such as "MinDuration" given as text or "RemoveDuplication" given as 1 instead of true.
        std::vector<At> fields;
        size_t pointsOffset;
        // The count, a colon and then the points, so "2:1,2;3,4;" is two points and "0:" is none.
        // It is null for smart motion, whose words at offset 32 are no point list.
        const char* points;
    } cases[] = {
        {R"({"Type": "CrossFenceDetection", "Config": {"UpstairsLine": [[8, 16], [24, 32]],
            "DownstairsLine": [[80, 88], [96, 104], [8191, 0]], "TriggerPosition": ["LeftCenter",
            "RightCenter"], "Direction": "Both", "TrackDuration": 12, "Sensitivity": 9}})",
         {{2, 1, 19}, {48, 4, 3}, {64, 8, 10}, {72, 1, 2}, {96, 2, 12}, {98, 1, 0}},
         32,
         "2:1,2;3,4;"},
        {R"({"Type": "CrossRegionDetection", "Config": {"DetectRegion": [[0,0],[800,0],[800,800]],
            "Action": ["Inside", "Cross"], "Direction": "Leave", "MinDuration": 4,
            "ReportInterval": 6, "MinTargets": 2, "MaxTargets": 9, "TrackDuration": 40,
            "Sensitivity": 3}})",
         {{2, 1, 1},
          {48, 2, 4},
          {50, 2, 6},
          {56, 8, 12},
          {64, 1, 1},
          {66, 2, 2},
          {68, 2, 9},
          {88, 2, 40},
          {90, 2, 5},
          {92, 1, 3},
          {96, 8, 0}},
         32,
         "3:0,0;100,0;100,100;"},
        {R"({"Type": "CrossRegionDetection", "Config": {"Action": ["Disappear", "Appear"]}})",
         {{56, 8, 3}},
         32,
         "0:"},
        {R"({"Type": "CrossRegionDetection", "Config": {"Action": ["Cross"],
            "Direction": "Enter"}})",
         {{56, 8, 8}, {64, 1, 0}},
         32,
         "0:"},
        // "Appear" alone reads neither the inside keys nor the direction.
        {R"({"Type": "CrossRegionDetection", "Config": {"Action": ["Appear"], "MinDuration": 4,
            "Direction": "Leave"}})",
         {{56, 8, 1}, {48, 2, 0}, {64, 1, 0}},
         32,
         "0:"},
        {R"({"Type": "CrossRegionDetection", "Config": {"Action": ["Disappear"],
            "Direction": "Leave"}})",
         {{56, 8, 2}, {64, 1, 0}},
         32,
         "0:"},
        {R"({"Type": "LeftDetection", "Config": {"DetectRegion": [[8,8]], "MinDuration": 30,
            "TriggerPosition": ["TopCenter"], "TrackDuration": 15, "Sensitivity": 5,
            "RemoveDuplication": true, "LaneNumber": 2}})",
         {{2, 1, 3},
          {48, 2, 30},
          {56, 8, 4},
          {80, 2, 15},
          {82, 2, 5},
          {84, 1, 5},
          {85, 1, 0},
          {86, 1, 0}},
         32,
         "1:1,1;"},
        {R"({"Type": "TakenAwayDetection", "Config": {"MinDuration": "30"}})",
         {{2, 1, 20}, {48, 2, 0}, {82, 2, 5}},
         32,
         "0:"},
        {R"({"Type": "ParkingDetection", "Config": {"LaneNumber": 3, "RemoveDuplication": 1,
            "MovedCarFlag": 1, "ParkingAgainFlag": 2, "ReduceReport": 3,
            "ParkingNumThreshold": 300, "DisappearThresholdSecond": 70}})",
         {{2, 1, 21},
          {85, 1, 3},
          {86, 1, 0},
          {87, 1, 1},
          {88, 1, 2},
          {89, 1, 3},
          {90, 2, 300},
          {92, 2, 70}},
         32,
         "0:"},
        {R"({"Type": "ParkingDetection", "Config": {"RemoveDuplication": true}})",
         {{86, 1, 1}},
         32,
         "0:"},
        {R"({"Type": "WanderDetection", "Config": {"TriggerTargetsNumber": 3, "MinDuration": 5,
            "ReportInterval": 7, "Sensitivity": 2, "TriggerPosition": ["Center"],
            "TrackDuration": 11}})",
         {{2, 1, 6},
          {48, 2, 5},
          {50, 2, 7},
          {56, 8, 1},
          {64, 2, 3},
          {88, 2, 11},
          {90, 2, 5},
          {92, 1, 2}},
         32,
         "0:"},
        {R"({"Type": "MoveDetection", "Config": {"DetectType": ["FastMove", "AbruptSlowdown"],
            "TriggerSpeed": 20, "Sensitivity": 4, "MinDuration": 2, "TrackDuration": 30}})",
         {{2, 1, 7}, {48, 2, 2}, {64, 8, 5}, {72, 1, 20}, {73, 1, 4}, {96, 2, 30}, {98, 2, 5}},
         32,
         "0:"},
        {R"({"Type": "RioterDetection", "Config": {"DetectRegion": [[0,0],[8,0],[8,8],[0,8]],
            "MinDetectRect": [[80, 160], [-8, 8191]], "MinDuration": 10, "Sensitivity": 5,
            "ReportInterval": 3, "TrackDuration": 8}})",
         {{2, 1, 9},
          {48, 2, 10},
          {50, 1, 5},
          {52, -4, 10},
          {56, -4, 20},
          {60, -4, -1},
          {64, -4, 1023},
          {68, 2, 3},
          {70, 2, 8},
          {72, 2, 5}},
         32,
         "4:0,0;1,0;1,1;0,1;"},
        // A minimum rectangle of three points stays zero.
        {R"({"Type": "RioterDetection", "Config": {"MinDetectRect": [[80,160],[8,8],[16,16]]}})",
         {{52, -4, 0}, {64, -4, 0}, {72, 2, 5}},
         32,
         "0:"},
        {R"({"Type": "SmartMotionDetection", "Config": {"enable": true, "level": 3,
            "smartMotionType": 3}})",
         {{2, 1, 186}, {4, 4, 3}, {32, 4, 1}, {36, 4, 3}, {52, 1, 8}, {72, 4, 0}},
         32,
         nullptr},
        {R"({"Type": "SmartMotionDetection", "Config": {"enable": 1, "level": 1}})",
         {{32, 4, 0}, {52, 1, 2}},
         32,
         nullptr},
        {R"({"Type": "SmartMotionDetection", "Config": {"level": 2}})", {{52, 1, 5}}, 32, nullptr},
        {R"({"Type": "SmartMotionDetection", "Config": {"enable": false}})",
         {{32, 4, 0}},
         32,
         nullptr},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(parse(c.doc));
        // The document goes along as the label of a failure, since many rows share the same
        // offsets.
        expectBlock(rule->getRuleBlock(), c.fields, c.doc);
        if (c.points != nullptr) {
            EXPECT_EQ(pointsAt(rule->getRuleBlock(), c.pointsOffset), c.points) << c.doc;
        }
    }
}

// Covers the parts of two blocks that lie behind pointers, where a plain offset table cannot reach
// them.
TEST_F(Rules_Perimeter, regionAccuracySnapAndSmartMotionPolygons) {
    const struct {
        const char* snap;
        uint8_t normal, humanBody;
    } snaps[] = {{R"({"HumanBody": true})", 0, 1},
                 {R"({"Normal": true, "HumanBody": false})", 1, 0}};
    // Each row sets one flag, and the other must read 0 whether it is false or missing.
    for (const auto& c : snaps) {
        auto region = makeRule(parse(std::string(R"({"Type": "CrossRegionDetection",
            "Config": {"AccuracySnap": )") +
                                     c.snap + "}}"));
        // The record is separate from the block and reached through a pointer, so it is asserted
        // before its fields are read.
        const RuleAccuracySnap* snap = blockOf(*region).detail.crossRegion.accuracySnap;
        ASSERT_NE(snap, nullptr) << c.snap;
        EXPECT_EQ(snap->normal, c.normal) << c.snap;
        EXPECT_EQ(snap->reserved, 0) << c.snap;
        EXPECT_EQ(snap->humanBody, c.humanBody) << c.snap;
    }

    // Points are taken unscaled; a polygon short of its "pointNumber" gets (0, 0) points.
    auto smart = makeRule(parse(R"({"Type": "SmartMotionDetection", "Config": {"polygons": [
        {"pointNumber": 4, "points": [{"x": 100, "y": 200}, {"x": 8191, "y": -8}]},
        {"pointNumber": 1, "points": [{"x": "a"}]},
        {"points": [{"x": 5, "y": 5}]}]}})"));
    const SmartMotionRuleDetail& d = blockOf(*smart).detail.smartMotion;
    // The entry without "pointNumber" still counts as a polygon; it keeps its place with no
    // points.
    ASSERT_EQ(d.polygonCount, 3u);
    EXPECT_EQ(d.polygons[2].count, 0u);  // no "pointNumber": no points
    EXPECT_EQ(d.polygons[2].points, nullptr);
    // Asserted because the checks below index up to point 3, which exists only through the
    // padding: the document gives two points for a "pointNumber" of 4.
    ASSERT_EQ(d.polygons[0].count, 4u);
    EXPECT_EQ(d.polygons[0].points[0].x, 100);
    EXPECT_EQ(d.polygons[0].points[1].x, 8191);
    EXPECT_EQ(d.polygons[0].points[1].y, -8);
    EXPECT_EQ(d.polygons[0].points[3].x, 0);
    // The "a" is no number, so the coordinate reads 0 instead of ending the fill.
    EXPECT_EQ(d.polygons[1].points[0].x, 0);
    // No polygon array, or an empty one, allocates nothing.
    for (const char* polygons : {"[]", "5", "{}"}) {
        auto none = makeRule(parse(std::string(R"({"Type": "SmartMotionDetection", "Config": {)"
                                               R"("polygons": )") +
                                   polygons + "}}"));
        // A missing or empty list is an accepted configuration, not a failure, even though such a
        // rule does not pass as a valid frame.
        EXPECT_TRUE(none->fillDetailRuleStruct(none->getConfig(), none->getRuleStruct()))
            << polygons;
        EXPECT_EQ(blockOf(*none).detail.smartMotion.polygons, nullptr) << polygons;
        EXPECT_EQ(blockOf(*none).detail.smartMotion.polygonCount, 0u) << polygons;
    }
    auto drawn = makeRule(parse(R"({"Type": "SmartMotionDetection", "Config": {"polygons": [
        {"pointNumber": 1, "points": [{"x": 1, "y": 2}]}]}})"));
    // The fill is called on the finished rule, and the polygon it leaves behind must still be
    // readable.
    EXPECT_TRUE(drawn->fillDetailRuleStruct(drawn->getConfig(), drawn->getRuleStruct()));
    EXPECT_EQ(blockOf(*drawn).detail.smartMotion.polygons[0].points[0].y, 2);

    // The gathering rule needs its "Config".
    auto rioter = makeRule(parse(R"({"Type": "RioterDetection"})"));
    // The result is false, but the regression constant below is in the block all the same.
    EXPECT_FALSE(rioter->fillDetailRuleStruct(rioter->getConfig(), rioter->getRuleStruct()));
    EXPECT_EQ(blockOf(*rioter).detail.rioter.regression, 5);
    auto line = makeRule(parse(R"({"Type": "CrossLineDetection"})"));
    // For a cross line the same missing "Config" counts as success.
    EXPECT_TRUE(line->fillDetailRuleStruct(line->getConfig(), line->getRuleStruct()));
}

// A smart-motion rule takes up to 255 polygons; one more and it takes none and says so.
TEST_F(Rules_Perimeter, smartMotionTakesPolygonsUpToTheLimit) {
    // The two values on either side of the limit.
    for (unsigned count : {255u, 256u}) {
        SCOPED_TRACE(count);
        std::string polygons;
        for (unsigned i = 0; i < count; ++i)
            polygons += std::string(i == 0 ? "" : ",") +
                        R"({"pointNumber": 1, "points": [{"x": 1, "y": 1}]})";
        auto rule = makeRule(parse(R"({"Type": "SmartMotionDetection", "Config": {"polygons": [)" +
                                   polygons + "]}}"));
        // The refusal covers the whole list: with 256 polygons the count is 0 and the pointer
        // null, and not the first 255 are kept.
        const bool taken = count == 255;
        EXPECT_EQ(rule->fillDetailRuleStruct(rule->getConfig(), rule->getRuleStruct()), taken);
        const SmartMotionRuleDetail& d = blockOf(*rule).detail.smartMotion;
        EXPECT_EQ(d.polygonCount, taken ? count : 0u);
        EXPECT_EQ(d.polygons != nullptr, taken);
    }
}

// The snapshot mark of the event record is every perimeter event's "CtrlMask"; the fence's
// events carry none.
TEST_F(Rules_Perimeter, perimeterEventsCarryTheSnapshotMark) {
    for (const char* type :
         {"CrossLineDetection", "CrossRegionDetection", "LeftDetection", "TakenAwayDetection",
          "MoveDetection", "WanderDetection", "RioterDetection"}) {
        SCOPED_TRACE(type);
        auto rule = makeRule(parse(std::string(R"({"Type": ")") + type + R"(", "Config": {}})"));
        EventBuilder e;
        e.addObject(1);
        e.eventObjects({1});
        // Not 0, so that a mask that is merely left at its default cannot pass.
        e.event.snapMark = 5;
        const Json::Value doc = e.pack(*rule);
        // Asserted first because asUInt throws on a value it cannot convert; the whole document is
        // printed to show what was packed.
        ASSERT_TRUE(doc["CtrlMask"].isIntegral()) << doc;
        EXPECT_EQ(doc["CtrlMask"].asUInt(), 5u);
    }
}

// The trajectory of an event's one object is its "Track" ("Tracks"[0] where a single object is
// written as a list), in every perimeter rule that writes tracks.
TEST_F(Rules_Perimeter, singleObjectEventsCarryTheObjectsTrack) {
    // The points and the track are locals of the test and are reached through a pointer, so they
    // have to outlive each pack in the loop.
    AlgPoint trackPoints[3] = {{1, 2}, {3, 4}, {5, 6}};
    AlgTrack track{3, trackPoints};
    // The flag tells where to look: the loitering rule writes even a single object's track as the
    // first entry of "Tracks".
    const struct {
        const char* type;
        bool list;
    } cases[] = {{"CrossLineDetection", false},
                 {"CrossRegionDetection", false},
                 {"MoveDetection", false},
                 {"RioterDetection", false},
                 {"WanderDetection", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto rule = makeRule(parse(std::string(R"({"Type": ")") + c.type + R"(", "Config": {}})"));
        EventBuilder e;
        e.addObject(4);
        // The object declares this word with another pointer type, while the rules read an
        // AlgTrack through it; the cast stores the address without converting anything.
        e.objects[0].points = reinterpret_cast<VideoAnalysePoints*>(&track);
        e.eventObjects({4});
        // Copied by value, because operator[] returns a reference into the temporary document,
        // which is gone at the end of this statement.
        const Json::Value data = e.pack(*rule)["Data"];
        EXPECT_EQ(compact(c.list ? data["Tracks"][0] : data["Track"]), "[[1,2],[3,4],[5,6]]");
    }
}

// The fast-motion rule: a detect type its table does not hold ends the fill there, the later
// fields stay 0; its events' objects are normalised (no type filter: "Unknown"). A loitering
// event without its record still carries one empty track.
TEST_F(Rules_Perimeter, fastMotionFillStopsAtAnUnknownDetectTypeAndNormalisesItsObjects) {
    // "AbruptSlowdown" is 4 and stays in the mask; "Bogus" ends the fill, so the duration of 9 and
    // the speed of 3 are not copied.
    auto move = makeRule(parse(R"({"Type": "MoveDetection", "Config": {"DetectType":
        ["AbruptSlowdown", "Bogus"], "MinDuration": 9, "TriggerSpeed": 3}})"));
    EXPECT_FALSE(move->fillDetailRuleStruct(move->getConfig(), move->getRuleStruct()));
    const MoveRuleDetail& d = blockOf(*move).detail.move;
    EXPECT_EQ(d.detectTypeMask, 4u);
    EXPECT_EQ(d.minDuration, 0);
    EXPECT_EQ(d.triggerSpeed, 0);
    EventBuilder e;
    e.addObject(3);
    e.eventObjects({3});
    EXPECT_EQ(e.pack(*move)["Data"]["Object"]["ObjectType"].asString(), "Unknown");

    auto wander = makeRule(parse(R"({"Type": "WanderDetection", "Config": {}})"));
    EventBuilder bare;
    bare.addObject(1);
    bare.eventObjects({1});
    // One list that is itself empty, which is different from having no tracks at all.
    EXPECT_EQ(compact(bare.packWithoutRecord(*wander)["Data"]["Tracks"]), "[[]]");
}

// The area rules differ in how they name objects. The left-object rule describes an event of one
// object and names none for two, parking uses "Object" for one and "Objects" for several, and
// loitering writes a list even for one.
TEST_F(Rules_Perimeter, areaRuleEvents) {
    auto left = makeRule(parse(R"({"Type": "LeftDetection", "PtzPresetId": 1,
        "EventHandler": {"SnapshotTimes": 2},
        "Config": {"DetectRegion": [[1, 2], [3, 4], [5, 6], [7, 8]]}})"));
    // Both objects are in the result, so their absence from the document comes from the number of
    // objects and not from a failed search.
    EventBuilder two;
    two.addObject(1);
    two.addObject(2);
    two.eventObjects({1, 2});
    two.event.snapMark = 6;
    Json::Value doc = two.pack(*left);
    EXPECT_EQ(doc["CtrlMask"].asUInt(), 6u);
    EXPECT_EQ(doc["Data"]["PresetID"].asInt(), 1);
    EXPECT_TRUE(doc["Paramter"].isObject());
    EXPECT_TRUE(doc["Data"]["DetectRegion"].isArray());
    // Asked with isMember because doc is not const here: reading the missing key with operator[]
    // would add it as null.
    EXPECT_FALSE(doc["Data"].isMember("Object"));
    EXPECT_FALSE(doc["Data"].isMember("Objects"));
    // One object: its document as it is, with no track and no object-type normalisation.
    EventBuilder single;
    single.addObject(3);
    single.eventObjects({3});
    doc = single.pack(*left);
    EXPECT_EQ(doc["Data"]["Object"]["ObjectID"].asUInt(), 3u);
    EXPECT_EQ(doc["Data"]["Object"]["ObjectType"].asString(), "Human");
    EXPECT_FALSE(doc["Data"].isMember("Track"));
    // An event that counts no object names none, even when its object id is a known one.
    EventBuilder none;
    none.addObject(3);
    none.eventObjects({3});
    // Set after eventObjects, which names the id; the count alone decides that the event has no
    // object.
    none.event.objNumOfEvent = 0;
    doc = none.pack(*left);
    EXPECT_FALSE(doc["Data"].isMember("Object"));

    // Parking: the group is named after the first id; every event is a group of one.
    auto parking = makeRule(parse(R"({"Type": "ParkingDetection", "Name": "P7",
        "EventHandler": {"SnapshotTimes": 4}, "PtzPresetId": 6, "Config": {}})"));
    EventBuilder cars;
    cars.addObject(7, 2);
    cars.addObject(9, 2);
    cars.addObject(8, 2);
    // The order matters: the group takes the first id, 7, and the count of 2 set below leaves out
    // the last one, 8.
    cars.eventObjects({7, 9, 8});
    cars.event.objNumOfEvent = 2;  // the id past the count is no car of the event
    cars.event.detail[3] = 88;     // confidence, the ninth byte of the rule-type part
    doc = cars.pack(*parking);
    const Json::Value& data = doc["Data"];
    EXPECT_EQ(data["GroupID"].asUInt(), 7u);
    EXPECT_EQ(data["Objects"].size(), 2u);
    // No object-type filter: the cars read "Unknown".
    EXPECT_EQ(data["Objects"][1]["ObjectType"].asString(), "Unknown");
    EXPECT_EQ(data["Confidence"].asInt(), 88);
    EXPECT_EQ(data["OptNum"].asString(), "NoSerial-");
    // The rule's own name serves as the number of the parking space.
    EXPECT_EQ(data["CustomParkNo"].asString(), "P7");
    // Stays 1 although the event handler asks for four snapshots, unlike the other rules, which
    // copy "SnapshotTimes" here.
    EXPECT_EQ(data["CountInGroup"].asInt(), 1);
    EXPECT_EQ(data["IndexInGroup"].asInt(), 1);
    EXPECT_EQ(data["PresetID"].asInt(), 6);
    EXPECT_FALSE(doc["Paramter"].isNull());
    // One car: the group is named after it.
    EventBuilder car;
    car.addObject(7, 2);
    car.eventObjects({7});
    doc = car.pack(*parking);
    EXPECT_EQ(doc["Data"]["GroupID"].asUInt(), 7u);
    EXPECT_EQ(doc["Data"]["Object"]["ObjectID"].asUInt(), 7u);
    EXPECT_EQ(doc["Data"]["Object"]["ObjectType"].asString(), "Unknown");
    // An event without its record has no control mask to give.
    EventBuilder bare;
    bare.addObject(1);
    bare.eventObjects({1});
    EXPECT_FALSE(bare.packWithoutRecord(*left).isMember("CtrlMask"));

    // Loitering writes a single object as a list; fast motion as "Object".
    auto wander = makeRule(parse(R"({"Type": "WanderDetection", "Config": {}})"));
    EventBuilder one;
    one.addObject(5);
    one.eventObjects({5});
    doc = one.pack(*wander);
    EXPECT_EQ(doc["Data"]["Objects"].size(), 1u);
    EXPECT_EQ(doc["Data"]["Tracks"].size(), 1u);
    EXPECT_FALSE(doc["Data"].isMember("Object"));
    auto move = makeRule(parse(R"({"Type": "MoveDetection", "Config": {}})"));
    EventBuilder gone;
    gone.addObject(4);
    // The result holds object 4 and the event names 5, so no object may be written, and 4 must not
    // be taken in its place.
    gone.eventObjects({5});
    doc = gone.pack(*move);
    EXPECT_FALSE(doc["Data"].isMember("Object"));
}

// The gathering rule adds source fields from the packet to its events, and the fence writes both
// of its lines. They also treat several objects differently: the gathering rule lists them, the
// fence names none.
TEST_F(Rules_Perimeter, gatheringAndFenceEvents) {
    auto rioter = makeRule(parse(R"({"Type": "RioterDetection", "PtzPresetId": 8,
        "EventHandler": {"SnapshotTimes": 2}, "Config": {}})"));
    RuleSourceRecord source{};
    // Fills the id to its last byte, so the reader has to stop at the width of the field. The '7'
    // placed behind it would show up as a 23rd character if it read on.
    std::memcpy(source.sourceId, "0123456789012345678901", 22);  // no terminator
    source.reserved22[0] = '7';                                  // nor part of the id
    EventBuilder e;
    e.addObject(1);
    e.addObject(3);
    e.eventObjects({1, 2, 3});
    // The packet holds a pointer to the local record, so a change to the record shows up in the
    // next pack without setting it again.
    e.packet.extBlock = &source;
    // The top bits are set, so the value also checks that it is written as an unsigned 64-bit
    // number.
    e.packet.svcWord0 = 0xfffffffffffffff0ull;  // the numeric source word, never followed
    Json::Value doc = e.pack(*rioter);
    EXPECT_EQ(doc["Data"]["EventID"].asInt(), 0);
    EXPECT_EQ(doc["Data"]["PresetID"].asInt(), 8);
    EXPECT_EQ(doc["Paramter"]["SnapshotTimes"].asInt(), 2);
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 2);
    EXPECT_EQ(doc["Data"]["SourceID"].asString(), "0123456789012345678901");
    EXPECT_EQ(doc["Data"]["Source"].asUInt64(), 0xfffffffffffffff0ull);
    // Id 2 is missing, and the list ends there even though 3 is in the result. The cross-line rule
    // acts differently: it skips a missing id and goes on.
    EXPECT_EQ(doc["Data"]["Objects"].size(), 1u);  // stops at the missing second object
    // With a terminator inside the field the id ends there: index 4 leaves "0123".
    source.sourceId[4] = '\0';
    doc = e.pack(*rioter);
    EXPECT_EQ(doc["Data"]["SourceID"].asString(), "0123");
    // Without the record the key is left out, not written as an empty text.
    e.packet.extBlock = nullptr;
    EXPECT_FALSE(e.pack(*rioter)["Data"].isMember("SourceID"));
    EventBuilder counted;
    for (uint32_t id : {1u, 3u, 4u}) counted.addObject(id);
    counted.eventObjects({1, 3, 4});
    counted.event.objNumOfEvent = 2;  // the id past the count is no object of the event
    EXPECT_EQ(counted.pack(*rioter)["Data"]["Objects"].size(), 2u);
    // One object that the result does not hold: no object nor track is written.
    EventBuilder gone;
    gone.addObject(4);
    gone.eventObjects({5});
    doc = gone.pack(*rioter);
    EXPECT_FALSE(doc["Data"].isMember("Object"));
    EXPECT_FALSE(doc["Data"].isMember("Track"));
    EXPECT_EQ(doc["Data"]["EventID"].asInt(), 0);

    auto fence = makeRule(parse(R"({"Type": "CrossFenceDetection", "PtzPresetId": 3,
        "EventHandler": {"SnapshotTimes": 4}, "Config": {"UpstairsLine": [[1, 1], [2, 2]],
        "DownstairsLine": [[5, 5], [6, 9]]}})"));
    EventBuilder one;
    one.addObject(2);
    // The object's trajectory, in the word the rules read it from: the event's "Track".
    AlgPoint trackPoints[2] = {{11, 12}, {13, 14}};
    AlgTrack track{2, trackPoints};
    static_assert(offsetof(AlgObjectRecord, track) == offsetof(VideoAnalyseObject, points),
                  "the trajectory word");
    one.objects[0].points = reinterpret_cast<VideoAnalysePoints*>(&track);
    one.eventObjects({2});
    // "Both" for a line, but no word of the fence's table, so the event has no direction.
    one.event.action = 2;
    doc = one.pack(*fence);
    EXPECT_EQ(doc["Data"]["Object"]["ObjectID"].asUInt(), 2u);
    EXPECT_EQ(compact(doc["Data"]["Track"]), "[[11,12],[13,14]]");
    EXPECT_FALSE(doc["Data"].isMember("Direction"));
    EXPECT_FALSE(doc.isMember("CtrlMask"));
    // Both lines are repeated as configured, without the division by eight.
    EXPECT_EQ(compact(doc["Data"]["UpstairsLine"]), "[[1,1],[2,2]]");
    EXPECT_EQ(compact(doc["Data"]["DownstairsLine"]), "[[5,5],[6,9]]");
    EXPECT_EQ(doc["Data"]["PresetID"].asInt(), 3);
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 4);
    EXPECT_EQ(doc["Paramter"]["SnapshotTimes"].asInt(), 4);
    EventBuilder pair;
    pair.addObject(2);
    pair.addObject(3);
    pair.eventObjects({2, 3});
    doc = pair.pack(*fence);
    // Both objects are in the result, yet the fence describes an object only when the event has
    // exactly one.
    EXPECT_FALSE(doc["Data"].isMember("Object"));
    EXPECT_FALSE(doc["Data"].isMember("Objects"));
    // An event that counts no object is no crossing either: no object and no direction.
    EventBuilder none;
    none.addObject(2);
    none.eventObjects({2});
    none.event.objNumOfEvent = 0;
    // Action 0 would be "LeftToRight" for an event with an object, so the missing direction below
    // is due to the count.
    none.event.action = 0;
    doc = none.pack(*fence);
    EXPECT_FALSE(doc["Data"].isMember("Object"));
    EXPECT_FALSE(doc["Data"].isMember("Direction"));
    EXPECT_EQ(compact(doc["Data"]["Track"]), "[]");
}

// A region rule raises only the actions its document names. The platform keeps the document as
// it was sent: a document that names only its region asks for no action and the algorithm gets
// an alarm mask of 0; drawn into the rule's default document, the same region reports crossings
// both ways.
TEST_F(Rules_Perimeter, regionActionsComeOnlyFromTheDocument) {
    const char* const region = "[[5120, 1365], [8191, 1365], [8191, 7281], [5120, 7281]]";
    Json::Value drawn;
    // Starts from the rule's own default, which names "Cross" and "Both"; only the region is then
    // replaced, since the default one is undrawn.
    ASSERT_TRUE(CCrossRegionDetectionRule::getDefaultConfig(nullptr, drawn));
    drawn["Config"]["DetectRegion"] = parse(region);
    struct Case {
        Json::Value doc;
        // 8 is "Cross" alone; 0 means that the document names no action.
        uint64_t actionMask;
        uint8_t direction;
        // 0 in both rows, although the default document has "MinTargets" 1: the target limits are
        // read for the action "Inside", which neither document names.
        int32_t minTargets;
    } cases[] = {
        {parse(std::string(R"({"Type": "CrossRegionDetection", "Config": {"DetectRegion": )") +
               region + "}}"),
         0, 0, 0},
        {drawn, 8, 2, 0},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(c.doc);
        // Validity looks at the drawn region and not at the actions, so the document that asks for
        // no action passes too.
        ASSERT_TRUE(rule->isValidRuleFrame()) << compact(c.doc);
        const CrossRegionRuleDetail& d = blockOf(*rule).detail.crossRegion;
        EXPECT_EQ(d.actionMask, c.actionMask) << compact(c.doc);
        EXPECT_EQ(d.direction, c.direction) << compact(c.doc);
        EXPECT_EQ(d.minTargets, c.minTargets) << compact(c.doc);
        ASSERT_EQ(d.region.count, 4u);
        // The division by eight drops the remainder: 5120 gives 640, 1365 gives 170, 8191 gives
        // 1023 and 7281 gives 910.
        EXPECT_EQ(d.region.points[0].x, 640);
        EXPECT_EQ(d.region.points[0].y, 170);
        EXPECT_EQ(d.region.points[2].x, 1023);
        EXPECT_EQ(d.region.points[2].y, 910);
    }
}
