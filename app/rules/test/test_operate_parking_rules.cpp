#include <gtest/gtest.h>

#include <thread>

#include "app/rules/ColorTable.h"
#include "app/rules/HelmetDetectionRule.h"
#include "app/rules/IntelliParkingRules.h"
#include "app/rules/WorkStatRule.h"
#include "app/rules/test/BlockExpect.h"
#include "app/rules/test/RuleTestCamera.h"

using namespace Zorvan::Intelli;
using namespace rulestest;

namespace {

class Rules_OperateMonitor : public RuleCamera {};
class Rules_Parking : public RuleCamera {};

const char* const kTooling = R"({"OperateMonitor": [{"ClassAlias": "ToolingInspection"},
    {"WorkClothesDetection": {"FeatureList": ["HelmetMultiColor"]}}]})";

std::string clothesRule(const std::string& config) {
    return R"({"Type": "WorkClothesDetection", "Id": 1, "Enable": true, "Config": )" + config + "}";
}

std::string rgb(const RuleColorEntry& c) {
    return std::to_string(c.rgb[0]) + "," + std::to_string(c.rgb[1]) + "," +
           std::to_string(c.rgb[2]) + "," + std::to_string(c.zero);
}

}  // namespace

TEST_F(Rules_OperateMonitor, colours) {
    // Every row of the colour table, by name and by code.
    struct Row {
        const char* name;
        uint8_t rgb[3];
    } rows[] = {{"White", {255, 255, 255}},
                {"Black", {0, 0, 0}},
                {"Red", {255, 0, 0}},
                {"Yellow", {255, 255, 0}},
                {"Gray", {128, 128, 128}},
                {"Blue", {0, 0, 255}},
                {"Green", {0, 255, 0}},
                {"Pink", {255, 192, 203}},
                {"Purple", {128, 0, 128}},
                {"Darkviolet", {148, 0, 211}},
                {"Brown", {165, 42, 42}},
                {"Maroon", {128, 0, 0}},
                {"Silver", {192, 192, 192}},
                {"Dimgray", {105, 105, 105}},
                {"Whitesmoke", {245, 245, 245}},
                {"Darkorange", {255, 69, 0}},
                {"Mistyrose", {255, 228, 225}},
                {"Tomato", {255, 99, 71}},
                {"Olive", {128, 128, 0}},
                {"Gold", {255, 215, 0}},
                {"Darkolivegreen", {85, 107, 47}},
                {"Chartreuse", {127, 255, 0}},
                {"Greenyellow", {173, 255, 47}},
                {"Forestgreen", {34, 139, 34}},
                {"Seagreen", {46, 138, 87}},
                {"Deepskyblue", {0, 191, 255}},
                {"Cyan", {0, 255, 255}},
                {"Orange", {255, 69, 0}},
                {"ShadowGreen", {144, 238, 144}},
                {"YellowGreen", {0, 0, 0}}};
    for (size_t code = 0; code < sizeof rows / sizeof rows[0]; ++code) {
        const Row& row = rows[code];
        uint8_t rgb[3] = {1, 1, 1};
        ASSERT_TRUE(colorNameToRgb(row.name, rgb)) << row.name;
        EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), std::vector<uint8_t>(row.rgb, row.rgb + 3))
            << row.name;
        if (code == 27) continue;  // "Orange" is read as "Darkorange"
        uint8_t r, g, b;
        colorCodeToRgb(static_cast<int>(code), r, g, b);
        EXPECT_EQ(std::vector<uint8_t>({r, g, b}), std::vector<uint8_t>(row.rgb, row.rgb + 3))
            << code;
    }
    uint8_t a[3], b[3];
    ASSERT_TRUE(colorNameToRgb("Orange", a));
    ASSERT_TRUE(colorNameToRgb("Darkorange", b));
    EXPECT_EQ(std::vector<uint8_t>(a, a + 3), (std::vector<uint8_t>{255, 69, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{255, 69, 0}));
    ASSERT_TRUE(colorNameToRgb("YellowGreen", a));
    EXPECT_EQ(a[0] + a[1] + a[2], 0);
    EXPECT_FALSE(colorNameToRgb("white", a));
    EXPECT_FALSE(colorNameToRgb("Azure", a));
    EXPECT_EQ(getColorMask(parse(R"(["White", "Orange"])")), 0x22u);
    EXPECT_EQ(getColorMask(parse(R"(["White", "Purple"])")), 0u);
    EXPECT_EQ(getColorMask(parse(R"(["Red", 3])")), 4u);
    EXPECT_EQ(getColorMask(parse(R"(["Unknown", "Yellow", "Blue"])")), 0x19u);
    EXPECT_EQ(getColorMask(parse("null")), 0u);
    uint8_t r, g, bl;
    colorCodeToRgb(28, r, g, bl);
    EXPECT_EQ(r, 144);
    colorCodeToRgb(29, r, g, bl);
    EXPECT_EQ(r + g + bl, 0);
    // The traffic line's direction: orange (27) is not recognised, unknown colours are black.
    EXPECT_EQ(RGB2Color(parse("[255, 69, 0, 7]")), 15);
    EXPECT_EQ(RGB2Color(parse("[255, 165, 0, 0]")), 1);
    EXPECT_EQ(RGB2Color(parse("[144, 238, 144, 0]")), 28);
    EXPECT_EQ(RGB2Color(parse("[511, 255, 255, 0]")), 0);  // taken modulo 256
    EXPECT_EQ(RGB2Color(parse("null")), 1);
}

TEST_F(Rules_OperateMonitor, standardLayout) {
    setProductDefinition(R"({"OperateMonitor": [{"SupportLinkDB": true}]})");
    auto rule = makeRule(parse(clothesRule(R"({"RuleType": ["Helmet", "WorkClothes"],
        "DetectRegion": [[8, 8], [16, 8], [16, 16]],
        "WorkClothesDescription": [{"Helmet": {"MultiColor": ["Red", "Sky", "Orange"]},
            "AlarmTime": 5, "AlarmRepeatTime": 70000, "Sensitivity": 3, "ObjectRectEnable": 1},
            {"Sensitivity": 4}, {"Sensitivity": 9}]})")));
    const WorkClothesRuleDetail& d = blockOf(*rule).detail.workClothes;
    EXPECT_EQ(blockAt<uint8_t>(*rule, 2), 182);
    EXPECT_EQ(d.itemCount, 2u);
    EXPECT_EQ(d.itemLayout, 1);
    ASSERT_NE(d.items, nullptr);
    EXPECT_EQ(d.items[0].kind, workItemHelmet);
    EXPECT_EQ(d.items[0].alarmTime, 5);
    EXPECT_EQ(d.items[0].alarmRepeatTime, 70000u);
    EXPECT_EQ(d.items[0].sensitivity, 3);
    EXPECT_EQ(d.items[0].objectRectEnable, 1);
    ASSERT_EQ(d.items[0].helmet.colorCount, 3);  // the count keeps the list's size
    EXPECT_EQ(rgb(d.items[0].helmet.colors[0]), "255,0,0,0");
    EXPECT_EQ(rgb(d.items[0].helmet.colors[1]), "255,69,0,0");
    EXPECT_EQ(rgb(d.items[0].helmet.colors[2]), "0,0,0,0");
    EXPECT_EQ(d.items[1].kind, workItemClothes);
    EXPECT_EQ(d.items[1].sensitivity, 4);
    EXPECT_EQ(d.description, blockOf(*rule).detail.workClothes.description);
    EXPECT_EQ(pointsAt(rule->getRuleBlock(), 32), "3:1,1;2,1;2,2;");
    // Every item legal: the fill succeeds, and a second fill makes the same items.
    EXPECT_TRUE(rule->fillDetailRuleStruct(rule->getConfig(), rule->getRuleStruct()));
    EXPECT_EQ(blockOf(*rule).detail.workClothes.itemCount, 2u);
    EXPECT_EQ(blockOf(*rule).detail.workClothes.items[1].kind, workItemClothes);

    // A "MultiColor" that is no list makes no colour entries.
    auto textColour = makeRule(parse(clothesRule(R"({"RuleType": ["Helmet"],
        "WorkClothesDescription": [{"Helmet": {"MultiColor": "Red"}}]})")));
    const WorkClothesRuleDetail& tc = blockOf(*textColour).detail.workClothes;
    ASSERT_EQ(tc.itemCount, 1u);
    EXPECT_EQ(tc.items[0].helmet.colors, nullptr);
    EXPECT_EQ(tc.items[0].helmet.colorCount, 0);

    // The description object: the last "RuleType" name decides which flag it sets.
    auto helmet = makeRule(parse(clothesRule(R"({"RuleType": ["WorkClothes", "Helmet"],
        "WorkClothesDescription": {"Helmet": {"DetectMultiColor": true,
            "MultiColor": ["White", "Orange"]}, "AlarmTime": 3, "AlarmRepeatTime": 4}})")));
    const WorkClothesDescription* w = blockOf(*helmet).detail.workClothes.description;
    EXPECT_EQ(w->multiColorHelmet, 1);
    EXPECT_EQ(w->workClothes, 0);
    EXPECT_EQ(w->detectMultiColor, 1);
    EXPECT_EQ(w->helmetColorMask, 0x22u);
    EXPECT_EQ(w->alarmTime, 3u);
    EXPECT_EQ(w->alarmRepeatTime, 4u);
    // A "DetectMultiColor" that is no boolean leaves the helmet description alone.
    auto numeric = makeRule(parse(clothesRule(R"({"RuleType": ["Helmet"],
        "WorkClothesDescription": {"Helmet": {"DetectMultiColor": 1, "MultiColor": ["White"]}}})")));
    const WorkClothesDescription* nw = blockOf(*numeric).detail.workClothes.description;
    EXPECT_EQ(nw->multiColorHelmet, 0);
    EXPECT_EQ(nw->detectMultiColor, 0);
    EXPECT_EQ(nw->helmetColorMask, 0u);

    // A name that is neither "Helmet" nor "WorkClothes" stops after the items before it.
    auto bad = makeRule(parse(clothesRule(R"({"RuleType": ["Helmet", "Gloves"],
        "WorkClothesDescription": [{"Sensitivity": 1}, {"Sensitivity": 2}]})")));
    EXPECT_FALSE(bad->fillDetailRuleStruct(bad->getConfig(), bad->getRuleStruct()));
    EXPECT_EQ(blockOf(*bad).detail.workClothes.items[0].kind, workItemHelmet);
    EXPECT_EQ(blockOf(*bad).detail.workClothes.items[1].kind, 0);
    auto noId = makeRule(parse(R"({"Type": "WorkClothesDetection", "Config": {}})"));
    EXPECT_FALSE(noId->fillDetailRuleStruct(noId->getConfig(), noId->getRuleStruct()));
    auto noConfig = makeRule(parse(R"({"Type": "WorkClothesDetection", "Id": 1, "Config": 5})"));
    EXPECT_FALSE(noConfig->fillDetailRuleStruct(noConfig->getConfig(), noConfig->getRuleStruct()));

    // The description's switches follow the rule's "Enable"; its two times are taken together
    // or not at all.
    auto off = makeRule(parse(R"({"Type": "WorkClothesDetection", "Id": 1, "Enable": false,
        "Config": {"RuleType": ["Helmet"], "WorkClothesDescription": {"Helmet":
        {"DetectMultiColor": true, "MultiColor": ["White"]}, "AlarmRepeatTime": 4}}})"));
    const WorkClothesDescription* o = blockOf(*off).detail.workClothes.description;
    EXPECT_EQ(o->multiColorHelmet, 0);
    EXPECT_EQ(o->detectMultiColor, 1);
    EXPECT_EQ(o->helmetColorMask, 0x2u);
    EXPECT_EQ(o->alarmRepeatTime, 0u);
    for (bool enable : {true, false}) {
        Json::Value doc = parse(clothesRule(R"({"RuleType": ["WorkClothes"],
            "WorkClothesDescription": {}})"));
        doc["Enable"] = enable;
        auto clothes = makeRule(doc);
        EXPECT_EQ(blockOf(*clothes).detail.workClothes.description->workClothes, enable ? 1 : 0);
    }

    // Only a boolean true makes a link-database product: otherwise the items are counted but
    // none is made.
    for (const char* product : {R"({"OperateMonitor": [{"SupportLinkDB": 1}]})",
                                R"({"OperateMonitor": [{"SupportLinkDB": false}]})",
                                R"({"OperateMonitor": {"SupportLinkDB": true}})"}) {
        setProductDefinition(product);
        auto plain = makeRule(parse(clothesRule(R"({"RuleType": ["Helmet", "WorkClothes"],
            "WorkClothesDescription": [{"Sensitivity": 1}, {"Sensitivity": 2}]})")));
        const WorkClothesRuleDetail& p = blockOf(*plain).detail.workClothes;
        EXPECT_EQ(p.itemCount, 2u) << product;
        EXPECT_EQ(p.itemLayout, 0) << product;
        EXPECT_EQ(p.items, nullptr) << product;
    }
}

TEST_F(Rules_OperateMonitor, toolingLayout) {
    setProductDefinition(kTooling);
    CHelmetDetectionRule probe;
    ASSERT_TRUE(probe.toolingInspection());
    ASSERT_TRUE(probe.helmetMultiColor());
    auto rule = makeRule(parse(clothesRule(R"({"HatDetectEnable": true, "LegalAlarmType": 2,
        "MinDuration": 4, "ReportInterval": 5, "Sensitivity": 6, "ObjectRectEnable": true,
        "WorkClothesDescription": [
            {"Helmet": {"Enable": true, "DetectMultiColor": true, "MultiColor": ["Red"]},
             "Mask": {"Enable": true, "DetectType": 3, "TypeLegal": 1, "Sensitivity": 7}},
            {"WorkClothes": {"Enable": true, "TypeLegal": 1, "CutoutPolicy": -2,
              "DetectMode": "Attribute", "MultiColor": ["Blue", "Teal"],
              "LinkGroup": [{"GroupID": "12"}, {"GroupID": "x7"}, {"GroupID": 5}]}},
            {"NormalHat": {"Enable": true, "TypeLegal": 2}},
            {"Helmet": {"Enable": true, "DetectMultiColor": true, "MultiColor": ["Red"],
              "TypeLegal": 3}}]})")));
    const WorkClothesRuleDetail& d = blockOf(*rule).detail.workClothes;
    ASSERT_EQ(d.itemCount, 4u);
    EXPECT_EQ(d.itemLayout, 2);
    EXPECT_EQ(d.legalAlarmType, 2);
    EXPECT_EQ(d.minDuration, 4u);
    EXPECT_EQ(d.reportInterval, 5u);
    EXPECT_EQ(d.sensitivity, 6);
    EXPECT_EQ(d.objectRectEnable, 1);
    // The later member wins; the earlier helmet's colour list goes with it.
    EXPECT_EQ(d.items[0].kind, workItemMask);
    EXPECT_EQ(d.items[0].equipment.variant, 3);
    EXPECT_EQ(d.items[0].sensitivity, 7);
    const WorkClothesItem& clothes = d.items[1];
    EXPECT_EQ(clothes.kind, workItemClothes);
    EXPECT_EQ(clothes.clothes.cutoutPolicy, -2);
    EXPECT_EQ(clothes.clothes.detectMode, 1);
    EXPECT_EQ(clothes.clothes.worn, 1);
    ASSERT_EQ(clothes.clothes.colorCount, 2);
    EXPECT_EQ(rgb(clothes.clothes.colors[0]), "0,0,255,0");
    ASSERT_NE(d.linkGroup, nullptr);
    ASSERT_EQ(d.linkGroup->count, 3);
    EXPECT_EQ(d.linkGroup->ids[0], 12u);
    EXPECT_EQ(d.linkGroup->ids[1], 0u);  // not a number
    EXPECT_EQ(d.linkGroup->ids[2], 0u);
    EXPECT_EQ(d.items[2].kind, workItemHat);
    EXPECT_EQ(d.items[2].equipment.variant, 1);
    EXPECT_EQ(d.items[3].kind, workItemHelmet);
    EXPECT_EQ(d.items[3].helmet.colorCount, 1);
    EXPECT_EQ(d.items[3].helmet.hasColorList, 1);
    EXPECT_EQ(d.items[3].helmet.typeLegal, 3);
    EXPECT_EQ(d.items[3].helmet.typeLegalAgain, 3);

    // Colour and group lists longer than their count bytes are refused, not stored wrapped.
    std::string colours = "[", groups = "[";
    for (int i = 0; i < 256; ++i) {
        colours += std::string(i ? "," : "") + "\"Red\"";
        groups += std::string(i ? "," : "") + "{\"GroupID\": \"1\"}";
    }
    colours += "]";
    groups += "]";
    auto longLists = makeRule(parse(clothesRule(R"({"WorkClothesDescription": [{"WorkClothes":
        {"DetectMode": "Attribute", "MultiColor": )" +
                                                colours + R"(, "LinkGroup": )" + groups + "}}]}")));
    const WorkClothesRuleDetail& l = blockOf(*longLists).detail.workClothes;
    EXPECT_EQ(l.items[0].clothes.colorCount, 0);
    EXPECT_EQ(l.items[0].clothes.colors, nullptr);
    EXPECT_EQ(l.linkGroup->count, 0);
    EXPECT_EQ(l.linkGroup->ids, nullptr);

    // A "NoHat" description strips the helmet colours and turns every hat into "no hat".
    auto noHat = makeRule(parse(clothesRule(R"({"HatDetectEnable": true,
        "WorkClothesDescription": [
            {"Helmet": {"Enable": true, "DetectMultiColor": true, "MultiColor": ["Red"]}},
            {"NormalHat": {"Enable": true}}, {"NoHat": {"Enable": true}}]})")));
    const WorkClothesRuleDetail& n = blockOf(*noHat).detail.workClothes;
    EXPECT_EQ(n.items[0].helmet.colors, nullptr);
    EXPECT_EQ(n.items[0].helmet.colorCount, 0);
    EXPECT_EQ(n.items[0].helmet.enable, 1);
    EXPECT_EQ(n.items[0].helmet.hasColorList, 0);
    EXPECT_EQ(n.items[1].equipment.variant, 2);
    EXPECT_EQ(n.items[2].kind, workItemHat);
    EXPECT_EQ(n.items[2].equipment.variant, 2);

    // A helmet without colours is a hat of the helmet variant, on by "HatDetectEnable"; work
    // clothes by registration take their worn flag; a "Config" that is no object fails.
    auto plain = makeRule(parse(clothesRule(R"({"HatDetectEnable": true,
        "WorkClothesDescription": [{"Helmet": {"Enable": true, "TypeLegal": 2}},
            {"WorkClothes": {"DetectMode": "Registration", "Weared": true}}]})")));
    const WorkClothesRuleDetail& p = blockOf(*plain).detail.workClothes;
    EXPECT_EQ(p.items[0].kind, workItemHat);
    EXPECT_EQ(p.items[0].equipment.enable, 1);
    EXPECT_EQ(p.items[0].equipment.variant, 0);
    EXPECT_EQ(p.items[0].equipment.typeLegal, 2);
    EXPECT_EQ(p.items[1].clothes.detectMode, 0);
    EXPECT_EQ(p.items[1].clothes.worn, 1);
    // Without "HatDetectEnable" a "NoHat" description makes no hat item.
    auto noHatOff = makeRule(parse(clothesRule(R"({"WorkClothesDescription": [
        {"NoHat": {"Enable": true}}, {"Helmet": {"Enable": true}},
        {"NormalHat": {"Enable": true}}]})")));
    const WorkClothesRuleDetail& off = blockOf(*noHatOff).detail.workClothes;
    ASSERT_EQ(off.itemCount, 3u);
    EXPECT_EQ(off.items[0].kind, 0);
    EXPECT_EQ(off.items[1].kind, 0);
    EXPECT_EQ(off.items[2].kind, 0);
    auto noConfig = makeRule(parse(R"({"Type": "WorkClothesDetection", "Id": 1, "Config": []})"));
    EXPECT_FALSE(noConfig->fillDetailRuleStruct(noConfig->getConfig(), noConfig->getRuleStruct()));
}

TEST_F(Rules_OperateMonitor, clothesEvents) {
    setProductDefinition(kTooling);
    Json::Value ruleDoc = parse(clothesRule(R"({"WorkClothesDescription": [
        {"NoHat": {"Enable": true}}]})"));
    ruleDoc["PtzPresetId"] = 6;
    auto rule = makeRule(ruleDoc);
    EventBuilder e;
    e.addObject(8);
    e.eventObjects({8});
    e.event.indexInGroup = 2;
    uint8_t* detail = reinterpret_cast<uint8_t*>(&e.event.action);
    detail[0] = static_cast<uint8_t>(-3);  // group id
    const uint32_t helmetState = 2, clothesLegal = 1, tooling = 0x2 | 0x4 | 0x8 | 0x20 | 0x1000;
    std::memcpy(detail + 4, &helmetState, 4);  // helmet state
    std::memcpy(detail + 16, &clothesLegal, 4);
    detail[20] = 0x1;  // standard: helmet
    detail[23] = 4;    // legal alarm type
    std::memcpy(detail + 24, &tooling, 4);
    const uint8_t white[4] = {255, 255, 255, 0};
    std::memcpy(detail + 28, white, 4);  // clothes colour
    const uint32_t hatState = 3, mask[2] = {1, 0};
    std::memcpy(detail + 32, &hatState, 4);
    std::memcpy(detail + 48, mask, 8);  // mask present, legal
    const uint64_t groups[2] = {7, 900};
    WorkClothesEventExt ext{};
    ext.groupIds = groups;
    ext.groupCount = 2;
    ext.safeBeltPresent = 1;
    ext.trousersColor[2] = 255;  // blue
    ext.cutoutPolicy = 4;
    const WorkClothesEventExt* extPointer = &ext;
    std::memcpy(detail + 80, &extPointer, sizeof extPointer);
    Json::Value doc = e.pack(*rule);
    const Json::Value& data = doc["Data"];
    EXPECT_EQ(data["GroupID"].asInt(), -3);
    EXPECT_EQ(data["IndexInGroup"].asInt(), 2);
    EXPECT_EQ(data["PresetID"].asInt(), 6);
    EXPECT_EQ(data["ObjectID"].asUInt(), 8u);
    ASSERT_EQ(data["Objects"].size(), 1u);
    EXPECT_EQ(data["Objects"][0]["ObjectID"].asUInt(), 8u);
    EXPECT_EQ(data["CountInGroup"].asInt(), 2);
    EXPECT_EQ(data["LegalAlarmType"].asInt(), 4);
    EXPECT_EQ(data["Clothes"]["ClothesColor"].asString(), "White");
    EXPECT_EQ(data["Clothes"]["TrousersColor"].asString(), "Blue");
    EXPECT_EQ(data["Clothes"]["CutoutPolicy"].asUInt(), 4u);
    EXPECT_EQ(data["Clothes"]["LinkGroupInfo"][1]["GroupID"].asString(), "900");
    EXPECT_EQ(data["Helmet"]["HelmetColor"].asString(), "Unknown");  // black
    EXPECT_EQ(data["Helmet"]["HasHelmet"].asUInt(), 2u);
    EXPECT_EQ(data["NoHat"]["HasHat"].asInt(), 1);
    EXPECT_EQ(data["Mask"]["HasMask"].asUInt(), 1u);
    EXPECT_EQ(data["SafeBelt"]["HasSafeBelt"].asUInt(), 1u);
    EXPECT_EQ(data["Type"].asString(), "SafeBelt");
    EXPECT_EQ(doc["Action"].asString(), "Start");

    // A helmet colour is named from state 2 on; a lower state names none.
    const uint8_t red[4] = {255, 0, 0, 0};
    std::memcpy(detail + 8, red, 4);
    for (uint32_t state : {0u, 2u}) {
        std::memcpy(detail + 4, &state, 4);
        EXPECT_EQ(e.pack(*rule)["Data"]["Helmet"]["HelmetColor"].asString(),
                  state == 2 ? "Red" : "Unknown");
    }
    std::memcpy(detail + 4, &helmetState, 4);
    std::memset(detail + 8, 0, 4);

    // Without an extension record: the default group and no safety belt.
    std::memset(detail + 80, 0, 8);
    doc = e.pack(*rule);
    EXPECT_EQ(doc["Data"]["Clothes"]["LinkGroupInfo"][0]["GroupID"].asString(), "-1");
    EXPECT_EQ(doc["Data"]["Clothes"]["TrousersColor"].asString(), "Unknown");
    EXPECT_FALSE(doc["Data"]["Clothes"].isMember("CutoutPolicy"));
    EXPECT_FALSE(doc["Data"].isMember("SafeBelt"));
    EXPECT_EQ(doc["Data"]["Type"].asString(), "Mask");

    // The standard results alone: bit 0 the helmet, bit 1 the clothes (which names the type).
    const uint32_t noTooling = 0;
    std::memcpy(detail + 24, &noTooling, 4);
    const struct {
        uint8_t standard;
        bool helmet;
        const char* type;
    } standards[] = {{0x1, true, "Helmet"}, {0x2, false, "Clothes"}, {0x3, true, "Clothes"}};
    for (const auto& c : standards) {
        detail[20] = c.standard;
        const Json::Value d = e.pack(*rule)["Data"];
        EXPECT_EQ(d.isMember("Helmet"), c.helmet) << int(c.standard);
        if (c.helmet) {
            EXPECT_EQ(d["Helmet"]["HasHelmet"].asUInt(), 2u) << int(c.standard);
        }
        EXPECT_EQ(d["Clothes"].isMember("HasLegalClothes"), (c.standard & 2) != 0)
            << int(c.standard);
        EXPECT_EQ(jsonText(d["Type"]), c.type) << int(c.standard);
    }
    // The standard helmet result of state 1 names no colour, a red one neither.
    detail[20] = 0x1;
    const uint32_t stateOne = 1;
    std::memcpy(detail + 4, &stateOne, 4);
    std::memcpy(detail + 8, red, 4);
    EXPECT_EQ(e.pack(*rule)["Data"]["Helmet"]["HelmetColor"].asString(), "Unknown");
    std::memcpy(detail + 4, &helmetState, 4);
    std::memset(detail + 8, 0, 4);

    // Any object count but one is refused: the document keeps the common part alone.
    EventBuilder two;
    two.addObject(1);
    two.addObject(2);
    two.eventObjects({1, 2});
    EventBuilder none;
    none.eventObjects({});
    for (EventBuilder* refused : {&two, &none}) {
        doc = refused->pack(*rule);
        EXPECT_FALSE(doc["Data"].isMember("ObjectID"));
        EXPECT_FALSE(doc["Data"].isMember("LegalAlarmType"));
        EXPECT_EQ(doc["Action"].asString(), "Pulse");
    }
}

// A hat alarm is named after the first description that decides (an enabled "Helmet" before an
// enabled "NoHat"); a vest alarm needs the extension record.
TEST_F(Rules_OperateMonitor, hatNameAndVest) {
    setProductDefinition(kTooling);
    auto rule = makeRule(parse(clothesRule(R"({"WorkClothesDescription": [{"Mask": {}},
        {"Helmet": {"Enable": true}}, {"NoHat": {"Enable": true}}]})")));
    EventBuilder e;
    e.addObject(8);
    e.eventObjects({8});
    uint8_t* detail = reinterpret_cast<uint8_t*>(&e.event.action);
    const uint32_t tooling = 0x8 | 0x2000, hatState = 1, hatLegal = 1;
    std::memcpy(detail + 24, &tooling, 4);
    std::memcpy(detail + 32, &hatState, 4);
    std::memcpy(detail + 36, &hatLegal, 4);
    WorkClothesEventExt ext{};
    ext.vestPresent = 1;
    ext.vestLegal = 0;
    const WorkClothesEventExt* extPointer = &ext;
    std::memcpy(detail + 80, &extPointer, sizeof extPointer);
    Json::Value data = e.pack(*rule)["Data"];
    EXPECT_EQ(data["Helmet"]["HasHelmet"].asInt(), 2);
    EXPECT_EQ(data["Helmet"]["HasLegalHat"].asUInt(), 1u);
    EXPECT_FALSE(data.isMember("NoHat"));
    EXPECT_EQ(data["Vest"]["HasVest"].asUInt(), 1u);
    EXPECT_EQ(data["Vest"]["HasLegalVest"].asUInt(), 0u);
    EXPECT_EQ(data["Type"].asString(), "Vest");
    std::memset(detail + 80, 0, 8);
    data = e.pack(*rule)["Data"];
    EXPECT_FALSE(data.isMember("Vest"));
    EXPECT_EQ(data["Type"].asString(), "Helmet");
    // The hat's state: 1 and 2 say it is worn (2), 3 that it is not (1), any other nothing (0).
    const struct {
        uint32_t state;
        int has;
    } hats[] = {{0, 0}, {2, 2}, {3, 1}, {4, 0}};
    for (const auto& h : hats) {
        std::memcpy(detail + 32, &h.state, 4);
        EXPECT_EQ(e.pack(*rule)["Data"]["Helmet"]["HasHelmet"].asInt(), h.has) << h.state;
    }
    std::memcpy(detail + 32, &hatState, 4);

    // A helmet alarm of a product without multi-colour helmets: a helmet is there, its colour
    // named whatever the state.
    setProductDefinition(R"({"OperateMonitor": [{"ClassAlias": "ToolingInspection"}]})");
    auto plain = makeRule(parse(clothesRule(R"({"WorkClothesDescription": [{"Mask": {}}]})")));
    const uint32_t helmetAlarm = 0x4, helmetState = 1;
    std::memcpy(detail + 24, &helmetAlarm, 4);
    std::memcpy(detail + 4, &helmetState, 4);
    data = e.pack(*plain)["Data"];
    EXPECT_EQ(data["Helmet"]["HasHelmet"].asInt(), 1);
    EXPECT_EQ(data["Helmet"]["HelmetColor"].asString(), "Unknown");
    EXPECT_EQ(data["Helmet"]["HasLegalHat"].asUInt(), 1u);
    EXPECT_EQ(data["Type"].asString(), "Helmet");
    const uint32_t illegal = 0;  // the hat's legality, not its state
    std::memcpy(detail + 36, &illegal, 4);
    data = e.pack(*plain)["Data"];
    EXPECT_EQ(data["Helmet"]["HasLegalHat"].asUInt(), 0u);
    EXPECT_EQ(data["Helmet"]["HasHelmet"].asInt(), 1);
}

// Each protective-equipment member of a tooling description makes an item of its own kind with
// its detection type, legality, enable and sensitivity.
TEST_F(Rules_OperateMonitor, toolingEquipmentKinds) {
    setProductDefinition(kTooling);
    const struct {
        const char* member;
        uint8_t kind;
    } rows[] = {{"Mask", workItemMask},
                {"Apron", workItemApron},
                {"Glove", workItemGlove},
                {"Cover", workItemShoeCover},
                {"ShoesCover", workItemShoeCover},
                {"Boot", workItemBoot},
                {"SafeBelt", workItemSafeBelt},
                {"Vest", workItemVest}};
    for (const auto& r : rows) {
        auto rule =
            makeRule(parse(clothesRule(R"({"WorkClothesDescription": [{")" + std::string(r.member) +
                                       R"(": {"Enable": true, "DetectType": 2,
            "TypeLegal": 1, "Sensitivity": 5}}]})")));
        const WorkClothesRuleDetail& d = blockOf(*rule).detail.workClothes;
        ASSERT_EQ(d.itemCount, 1u) << r.member;
        EXPECT_EQ(d.items[0].kind, r.kind) << r.member;
        EXPECT_EQ(d.items[0].equipment.enable, 1) << r.member;
        EXPECT_EQ(d.items[0].equipment.variant, 2) << r.member;
        EXPECT_EQ(d.items[0].equipment.typeLegal, 1) << r.member;
        EXPECT_EQ(d.items[0].sensitivity, 5) << r.member;
    }
}

TEST_F(Rules_OperateMonitor, workStatistics) {
    auto listed = makeRule(parse(R"({"Type": "WorkStatDetection", "Id": 2, "Enable": true,
        "PtzPresetId": 7, "Config": {"RuleType": ["NoWorker", "SingleWorker"], "DetectRegion": [[8, 8]],
        "WorkStatDescription": [{"AlarmTime": 10, "AlarmRepeatTime": 20, "TriggerNum": -1,
        "ConditionExpr": 3}]}})"));
    const WorkStatRuleDetail& d = blockOf(*listed).detail.workStat;
    EXPECT_EQ(blockAt<uint8_t>(*listed, 2), 184);
    EXPECT_EQ(d.descriptionCount, 1u);
    ASSERT_NE(d.record, nullptr);
    EXPECT_EQ(d.record->alarmTime, 10u);
    EXPECT_EQ(d.record->triggerNum, 0u);
    EXPECT_EQ(d.record->conditionExpr, 3u);
    EXPECT_EQ(d.record->noWorker, 1);
    EXPECT_EQ(d.record->singleWorker, 1);
    auto object = makeRule(parse(R"({"Type": "WorkStatDetection", "Id": 2, "Enable": true,
        "Config": {"RuleType": ["SingleWorker"], "WorkStatDescription": {"AlarmTime": 1,
        "AlarmRepeatTime": 2, "TriggerNum": 3, "ConditionExpr": 4}}})"));
    EXPECT_EQ(blockOf(*object).detail.workStat.record->singleWorker, 1);
    EXPECT_EQ(blockOf(*object).detail.workStat.record->noWorker, 0);
    EXPECT_EQ(blockOf(*object).detail.workStat.record->triggerNum, 3u);

    // The object form needs all four numbers; the flags follow the rule's "Enable"; the list
    // form counts the shorter list; a "Config" that is no object, or a rule without "Id", fails.
    const struct {
        const char* rule;
        bool ok;
        uint32_t count, alarm;
        uint8_t noWorker, singleWorker;
    } cases[] = {
        {R"({"Id": 2, "Enable": true, "Config": {"RuleType": ["NoWorker"], "WorkStatDescription":
            {"AlarmTime": 1, "AlarmRepeatTime": 2, "TriggerNum": 3}}})",
         true, 0, 0, 0, 0},
        {R"({"Id": 2, "Enable": true, "Config": {"RuleType": ["NoWorker"], "WorkStatDescription":
            {"AlarmRepeatTime": 2, "TriggerNum": 3, "ConditionExpr": 4}}})",
         true, 0, 0, 0, 0},
        {R"({"Id": 2, "Enable": true, "Config": {"RuleType": ["NoWorker"], "WorkStatDescription":
            {"AlarmTime": 1, "TriggerNum": 3, "ConditionExpr": 4}}})",
         true, 0, 0, 0, 0},
        {R"({"Id": 2, "Enable": true, "Config": {"RuleType": ["NoWorker"], "WorkStatDescription":
            {"AlarmTime": 1, "AlarmRepeatTime": 2, "ConditionExpr": 4}}})",
         true, 0, 0, 0, 0},
        {R"({"Id": 2, "Enable": false, "Config": {"RuleType": ["NoWorker", "SingleWorker"],
            "WorkStatDescription": [{"AlarmTime": 7}, {}, {}]}})",
         true, 2, 7, 0, 0},
        {R"({"Id": 2, "Config": 1})", false, 0, 0, 0, 0},
        {R"({"Id": 2, "Enable": true, "Config": {"RuleType": ["NoWorker"],
            "WorkStatDescription": []}})",
         true, 0, 0, 0, 0},
        {R"({"Enable": true, "Config": {"RuleType": ["NoWorker"], "WorkStatDescription":
            [{"AlarmTime": 7}]}})",
         false, 1, 7, 1, 0},
    };
    for (const auto& c : cases) {
        Json::Value doc = parse(c.rule);
        doc["Type"] = "WorkStatDetection";
        auto rule = makeRule(doc);
        EXPECT_EQ(rule->fillDetailRuleStruct(rule->getConfig(), rule->getRuleStruct()), c.ok)
            << c.rule;
        const WorkStatRuleDetail& w = blockOf(*rule).detail.workStat;
        EXPECT_EQ(w.descriptionCount, c.count) << c.rule;
        EXPECT_EQ(w.record->alarmTime, c.alarm) << c.rule;
        EXPECT_EQ(w.record->noWorker, c.noWorker) << c.rule;
        EXPECT_EQ(w.record->singleWorker, c.singleWorker) << c.rule;
    }

    EventBuilder e;
    e.eventObjects({});
    e.event.action = 0;
    uint8_t* detail = reinterpret_cast<uint8_t*>(&e.event.action);
    const uint32_t single = 2;
    std::memcpy(detail + 4, &single, 4);
    Json::Value doc = e.pack(*listed);
    EXPECT_EQ(compact(doc["Data"]["Action"]), R"(["SingleWorker"])");
    EXPECT_EQ(doc["Data"]["PresetID"].asInt(), 7);
    EXPECT_EQ(doc["Data"]["Type"].asString(), "SingleWorker");
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 1);
    EXPECT_EQ(doc["Data"]["ObjectID"].asUInt(), 0u);
    EXPECT_FALSE(doc["Data"].isMember("Objects"));
    const uint32_t other = 3;
    std::memcpy(detail + 4, &other, 4);
    doc = e.pack(*listed);
    EXPECT_EQ(doc["Data"]["statType"].asUInt(), 3u);
    EXPECT_FALSE(doc["Data"].isMember("Type"));
    EventBuilder one;
    one.addObject(5);
    one.eventObjects({5});
    doc = one.pack(*listed);
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 2);
    EXPECT_EQ(doc["Data"]["ObjectID"].asUInt(), 5u);
    EXPECT_EQ(doc["Data"]["Objects"][0]["ObjectID"].asUInt(), 5u);
    // More than one object is refused: no statistic is added.
    EventBuilder two;
    two.addObject(5);
    two.addObject(6);
    two.eventObjects({5, 6});
    std::memcpy(reinterpret_cast<uint8_t*>(&two.event.action) + 4, &single, 4);
    doc = two.pack(*listed);
    EXPECT_FALSE(doc["Data"].isMember("statType"));
    EXPECT_FALSE(doc["Data"].isMember("ObjectID"));

    Json::Value def;
    ASSERT_TRUE(CWorkStatRule::getDefaultConfig(nullptr, def));
    EXPECT_EQ(def["Type"].asString(), "WorkStatDescription");
    EXPECT_EQ(def["Config"]["DectRegionNumber"].asInt(), 0);
}

// The default documents whole: the three parking rules write only "Enable" and their "Config";
// the work-statistics default (both operate-monitor types) has the common keys of its own type
// name and no size filter.
TEST_F(Rules_Parking, defaultDocuments) {
    const struct {
        bool (*fill)(void*, Json::Value&);
        const char* doc;
    } cases[] = {
        {&CParkingStatusChangeDetectionRule::getDefaultConfig,
         R"({"Config":{"Sensitivity":5},"Enable":false})"},
        {&CParkingLotStatusDetectionRule::getDefaultConfig,
         R"({"Config":{"ConfirmTime":5,"ReportInterval":30,"Sensitivity":5,)"
         R"("SubscribePicture":false},"Enable":false})"},
        {&CParkingLimitDetectionRule::getDefaultConfig,
         R"({"Config":{"Sensitivity":5},"Enable":false})"},
    };
    for (const auto& c : cases) {
        Json::Value doc;
        ASSERT_TRUE(c.fill(nullptr, doc));
        EXPECT_EQ(compact(doc), c.doc);
    }
    Json::Value work;
    ASSERT_TRUE(CWorkStatRule::getDefaultConfig(nullptr, work));
    EXPECT_TRUE(work["EventHandler"].isObject());
    work.removeMember("EventHandler");
    EXPECT_EQ(compact(work),
              R"({"Config":{"DectRegionNumber":0,"DetectRegion":[[0,0],[0,0],[0,0],[0,0]]},)"
              R"("Enable":false,"Id":0,"Name":"WorkStatDescription0","ObjectTypes":["Unknown"],)"
              R"("PtzPresetId":0,"TrackEnable":false,"Type":"WorkStatDescription"})");
}

TEST_F(Rules_Parking, spacesAndBlocks) {
    std::string groups = R"({"ParkingGroup": [{"ParkingType": 1, "RealParkingNum": 9,
        "ThresholdType": 2, "ThresholdVal": 80, "ParkingArray": [)";
    for (int i = 0; i < 4; ++i)
        groups += std::string(i ? "," : "") + R"({"ID": )" + std::to_string(i + 1) +
                  R"(, "Name": "A)" + std::to_string(i + 1) +
                  R"(", "Region": [[8, 8], [-7, 16], [24, 24], [32, 32]]})";
    groups += R"(, {"ID": 99}]}, {"ParkingArray": [)";
    for (int i = 0; i < 5; ++i)
        groups += std::string(i ? "," : "") + R"({"ID": )" + std::to_string(10 + i) +
                  R"(, "Name": "B", "Region": [[80, 80]]})";
    groups += R"(]}], "Sensitivity": 4, "ReportInterval": 30})";
    auto limit = makeRule(parse(R"({"Type": "ParkingLimitDetection", "Enable": true,
        "Config": )" + groups + "}"));
    expectBlock(limit->getRuleBlock(),
                {{1, 1, 1},
                 {2, 1, 246},
                 {40, 4, 9},
                 {44, 2, 0},
                 {49, 1, 1},
                 {50, 1, 4},
                 {51, 1, 9},
                 {52, 1, 2},
                 {53, 1, 80}},
                "limit");
    const ParkingRuleDetail& d = blockOf(*limit).detail.parking;
    EXPECT_EQ(d.spaces[0].id, 1u);
    EXPECT_EQ(d.spaces[0].region.points[1].x, 0);  // -7 / 8
    EXPECT_EQ(d.spaces[8].id, 14u);

    // The car-park status rule of another class sends six spaces.
    auto lot = makeRule(parse(R"({"Type": "ParkingLotStatusDetection", "Enable": true,
        "Class": "Normal", "Config": )" +
                              groups + "}"));
    expectBlock(lot->getRuleBlock(), {{40, 4, 6}, {44, 2, 30}, {52, 1, 0}}, "lot");
    // The status-change block has no report interval.
    auto change = makeRule(parse(R"({"Type": "ParkingStatusChangeDetection", "Enable": true,
        "Config": )" + groups + "}"));
    expectBlock(change->getRuleBlock(), {{2, 1, 245}, {40, 4, 9}, {44, 2, 0}, {49, 1, 1}},
                "change");
    auto lotOwn = makeRule(parse(R"({"Type": "ParkingLotStatusDetection", "Enable": true,
        "Class": "IntelliParking", "Config": )" +
                                 groups + "}"));
    EXPECT_EQ(blockOf(*lotOwn).detail.parking.spaceCount, 9u);
    // Seven spaces of another class are cut to six as well.
    std::string seven = R"({"ParkingGroup": [{"ParkingArray": [)";
    for (int i = 0; i < 7; ++i)
        seven += std::string(i ? "," : "") + R"({"ID": )" + std::to_string(i + 1) +
                 R"(, "Region": [[8, 8], [16, 16], [24, 8]]})";
    seven += "]}]}";
    auto lotSeven = makeRule(parse(R"({"Type": "ParkingLotStatusDetection", "Enable": true,
        "Class": "Normal", "Config": )" +
                                   seven + "}"));
    EXPECT_EQ(blockOf(*lotSeven).detail.parking.spaceCount, 6u);

    // Without spaces the rule goes to the algorithm disabled.
    auto empty = makeRule(parse(R"({"Type": "ParkingStatusChangeDetection", "Enable": true,
        "Config": {"ParkingGroup": [{"ParkingArray": [{"ID": 1}]}]}})"));
    EXPECT_EQ(blockAt<uint8_t>(*empty, 1), 0);
    EXPECT_EQ(blockAt<uint8_t>(*empty, 2), 245);
}

TEST_F(Rules_Parking, eventsAndTimeZone) {
    // Two spaces share id 5: the first one names it.
    const std::string config = R"({"ParkingGroup": [{"ParkingType": 3, "ParkingArray": [
        {"ID": 5, "Name": "P5", "Region": [[8, 8]]}, {"ID": 5, "Name": "Q5", "Region": [[8, 8]]}]}]})";
    auto change =
        makeRule(parse(R"({"Type": "ParkingStatusChangeDetection", "Config": )" + config + "}"));
    EventBuilder e;
    e.addObject(100, 0x22);
    e.addObject(101, 0x22);
    e.addObject(102, 0x22);  // no space record: passed over
    uint32_t spaces[2][3] = {{5, 1, 2}, {6, 0, 0}};
    VideoAnalyseAttr attr[2]{};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(attr[i].bytes, spaces[i], 12);
        e.object(i).attr = &attr[i];
    }
    e.eventObjects({100, 101, 102});
    e.ref();
    std::vector<VideoAnalyseObject*> refs = {&e.object(0), nullptr, &e.object(2), &e.object(1)};
    e.event.objects = refs.data();
    e.event.objNumOfEvent = 4;
    e.packet.frameSeq = 0x100000009ull;
    Json::Value doc;
    change->packetEvent(CEventRef(&e.event, &e.packet), doc);
    EXPECT_EQ(doc["Code"].asString(), "ParkingStatusChangeDetection");
    EXPECT_EQ(doc["Data"]["Sequence"].asUInt(), 9u);
    const Json::Value& status = doc["Data"]["ParkingStatus"];
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0]["Name"].asString(), "P5");
    EXPECT_EQ(status[0]["ParkedNumber"].asUInt(), 1u);
    EXPECT_EQ(status[0]["ChangeStatus"].asUInt(), 2u);
    EXPECT_TRUE(status[1]["ID"].isNull());  // a space the configuration lacks
    EXPECT_TRUE(status[1]["Name"].isNull());

    // A null reference list with a count reads nothing.
    e.event.objects = nullptr;
    Json::Value none;
    change->packetEvent(CEventRef(&e.event, &e.packet), none);
    EXPECT_EQ(none["Data"]["ParkingStatus"].size(), 0u);

    // Another version keeps the plain document.
    setProductDefinition(R"({"IntelliParkingMulti": [{"Version": "V1"}]})");
    auto v1 =
        makeRule(parse(R"({"Type": "ParkingStatusChangeDetection", "Config": )" + config + "}"));
    e.event.objects = refs.data();
    doc = Json::Value();
    v1->packetEvent(CEventRef(&e.event, &e.packet), doc);
    EXPECT_EQ(doc["Action"].asString(), "Start");
    EXPECT_EQ(doc["Code"].asString(), "ParkingStatusChangeDetection");

    setProductDefinition(R"({"IntelliParkingMulti": [{"Version": "V2"}]})");
    auto v2 =
        makeRule(parse(R"({"Type": "ParkingStatusChangeDetection", "Config": )" + config + "}"));
    e.event.objects = refs.data();
    doc = Json::Value();
    v2->packetEvent(CEventRef(&e.event, &e.packet), doc);
    EXPECT_EQ(doc["Action"].asString(), "Pulse");
    EXPECT_EQ(doc["Code"].asString(), "TrafficParkingStatistics");
    // Without its record the event lists no spaces.
    EventBuilder bare;
    EXPECT_FALSE(bare.packWithoutRecord(*v2)["Data"].isMember("ParkingStatus"));
    EXPECT_EQ(doc["Data"]["StatisticsMode"].asString(), "Unknow");
    EXPECT_EQ(doc["Data"]["SpaceModeInfo"][0]["ParkNo"].asString(), "P5");
    EXPECT_EQ(doc["Data"]["SpaceModeInfo"][0]["SpaceType"].asInt(), 0);
    EXPECT_TRUE(doc["Data"]["SpaceModeInfo"][0]["Used"].asBool());
    EXPECT_FALSE(doc["Data"]["SpaceModeInfo"][1]["Used"].asBool());
    // The statistics mode by parking type; the last group with a type decides.
    const struct {
        const char* groups;
        const char* mode;
    } modes[] = {{R"([{"ParkingType": 1}])", "SpaceMode"},
                 {R"([{"ParkingType": 2}])", "AreaMode"},
                 {R"([{"ParkingType": 2}, {}, {"ParkingType": 1}])", "SpaceMode"},
                 {R"([{"ParkingType": 1}, {"ParkingType": 7}])", "Unknow"},
                 {R"([{"ParkingType": 1}, {}])", "SpaceMode"}};
    for (const auto& m : modes) {
        auto typed = makeRule(parse(std::string(R"({"Type": "ParkingStatusChangeDetection",
            "Config": {"ParkingGroup": )") +
                                    m.groups + "}}"));
        doc = Json::Value();
        typed->packetEvent(CEventRef(&e.event, &e.packet), doc);
        EXPECT_EQ(doc["Data"]["StatisticsMode"].asString(), m.mode) << m.groups;
    }

    // The car-park status rule follows "NTP" while it lives, and detaches before it goes; an
    // "NTP" without a time zone leaves the rule at 13.
    pushConfig("NTP", parse("{}"));
    auto unzoned = makeRule(parse(R"({"Type": "ParkingLotStatusDetection", "Config": {}})"));
    EXPECT_EQ(static_cast<CParkingLotStatusDetectionRule*>(unzoned.get())->timeZone(), 13);
    pushConfig("NTP", parse(R"({"TimeZone": 21})"));
    auto lot =
        makeRule(parse(R"({"Type": "ParkingLotStatusDetection", "Config": )" + config + "}"));
    auto* lotRule = static_cast<CParkingLotStatusDetectionRule*>(lot.get());
    EXPECT_EQ(lotRule->timeZone(), 21);
    pushConfig("NTP", parse(R"({"TimeZone": 3})"));
    EXPECT_EQ(lotRule->timeZone(), 3);
    pushConfig("NTP", parse(R"({"TimeZone": "8"})"));
    EXPECT_EQ(lotRule->timeZone(), 3);
    e.event.action = 1234;
    doc = Json::Value();
    lot->packetEvent(CEventRef(&e.event, &e.packet), doc);
    EXPECT_EQ(doc["Data"]["TimeZone"].asInt(), 3);
    EXPECT_EQ(doc["Data"]["UTC"].asUInt(), 1234u);
    // Changes pushed from another thread while rules come and go.
    std::thread pusher([this] {
        for (int i = 0; i < 200; ++i) pushConfig("NTP", parse(R"({"TimeZone": 5})"));
    });
    for (int i = 0; i < 50; ++i)
        makeRule(parse(R"({"Type": "ParkingLotStatusDetection", "Config": {}})"));
    pusher.join();
    lot.reset();
    pushConfig("NTP", parse(R"({"TimeZone": 4})"));
    auto fresh = makeRule(parse(R"({"Type": "ParkingLotStatusDetection", "Config": {}})"));
    EXPECT_EQ(static_cast<CParkingLotStatusDetectionRule*>(fresh.get())->timeZone(), 4);
}

// Each parking rule fills its block successfully with spaces and without them (then the block
// goes disabled).
TEST_F(Rules_Parking, fillingSucceedsWithOrWithoutSpaces) {
    const std::string spaces = R"({"ParkingGroup": [{"ParkingArray": [
        {"ID": 1, "Region": [[8, 8], [16, 16], [24, 8]]}]}]})";
    // More spaces than a rule takes: none is taken; as many as it takes: all are.
    const auto spacesOf = [](int n) {
        std::string list = R"({"ParkingGroup": [{"ParkingArray": [)";
        for (int i = 0; i < n; ++i)
            list += std::string(i == 0 ? "" : ",") +
                    R"({"ID": 1, "Region": [[8, 8], [16, 16], [24, 8]]})";
        return list + "]}]}";
    };
    const std::string many = spacesOf(1025);
    const std::string full = spacesOf(1024);
    const struct {
        const char* type;
        const char* config;
        uint8_t enable;
        uint32_t count;
    } cases[] = {
        {"ParkingStatusChangeDetection", spaces.c_str(), 1, 1},
        {"ParkingLotStatusDetection", spaces.c_str(), 1, 1},
        {"ParkingLimitDetection", spaces.c_str(), 1, 1},
        {"ParkingLimitDetection", R"({"ParkingGroup": []})", 0, 0},
        {"ParkingLotStatusDetection", "{}", 0, 0},
        {"ParkingLimitDetection", many.c_str(), 0, 0},
        {"ParkingLimitDetection", full.c_str(), 1, 1024},
    };
    for (const auto& c : cases) {
        auto rule = makeRule(parse(std::string(R"({"Type": ")") + c.type +
                                   R"(", "Enable": true, "Config": )" + c.config + "}"));
        EXPECT_TRUE(rule->fillDetailRuleStruct(rule->getConfig(), rule->getRuleStruct()))
            << c.type << " " << c.config;
        EXPECT_EQ(blockAt<uint8_t>(*rule, 1), c.enable) << c.type << " " << c.config;
        EXPECT_EQ(blockOf(*rule).detail.parking.spaceCount, c.count) << c.type << " " << c.config;
    }
}
