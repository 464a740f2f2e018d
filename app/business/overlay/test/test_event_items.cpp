// The traffic event items and the cabin and equipment items.
#include <algorithm>
#include <cstdio>

#include "app/business/overlay/OSDManager.h"
#include "app/business/overlay/test/OverlayTestEnv.h"
#include "app/infra/Md5.h"
#include "shared/base/Time.h"

using ovtest::captureLog;
using ovtest::OverlayTest;
using ovtest::parse;

namespace {

// Type numbers of the catalogue, not the digits of the order tokens: the speed item is type 4,
// while its token is "%05".
enum {
    kSpeed = 4,
    kLimitForBig = 6,
    kLimitForSmall = 7,
    kOverSpeed = 8,
    kViolationCode = 9,
    kLaneNumber = 10,
    kRedLightTime = 14,
    kViolationType = 15,
    kRadarDirection = 16,
    kLaneDirection = 20,
    kLimitHigh = 23,
    kLimitLow = 24,
    kCounterfeit = 27,
    kLimitLowForSmall = 35,
    kLanesCustom = 41,
    kTriggerSource = 42,
    kRedLightPersist = 51,
    kUnderSpeed = 52,
    kJunctionDir = 53,
    kSafeBelt = 55,
    kSunShade = 56,
    kSmoke = 58,
    kCall = 59,
    kInspection = 107,
    kAttachment = 108,
    kPerfumebox = 109,
    kPaperbox = 110,
    kAttachment2 = 141,
    kCallType = 183,
};

// Like ItemCase, with the extra document added, which many event items read beside the data.
struct Case {
    int type;
    const char* data;
    const char* extra;
    std::string expected;
};

// Gets the fields from CTime instead of fixing a date text, so the expectations do not depend on
// the machine's time zone. The milliseconds are printed as given, padded to three digits: 7
// becomes "007".
std::string localStart(uint64_t seconds, unsigned ms) {
    const Zorvan::Infra::CTime t(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03u", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, ms);
    return text;
}

}  // namespace

class EventItems : public OverlayTest {
protected:
    // One picture kind applies to the whole list; cases of another kind need a call of their own.
    void check(const std::vector<Case>& cases, uint32_t kind = 0) {
        for (const Case& c : cases)
            EXPECT_EQ(textOf(c.type, c.data, c.extra, kind), c.expected)
                << c.type << " " << c.data << " " << c.extra;
    }
};

// The start time shows on a group's last picture, 3 of 3. On picture 2 of 3 it is empty unless
// "RedLightStartTimeOsdAll" is set. The yellow-light code takes its start from "RedTime" of the
// extra document, and an overspeed event shows none.
TEST_F(EventItems, redLight) {
    const std::string start = localStart(1700000000, 250);
    // The persistence item is the capture time less the red light's start: 1700000012.750 -
    // 1700000000.250 gives 12.5. A capture 10 ms before the start gives 0.0 and no negative time.
    // The cases that show a text have "LightColor" 2; the yellow-light code also needs
    // "RedLightTimeOsdAll", and then 3 - 1 gives 2.0.
    check({
        {kRedLightTime,
         R"({"Code": "TrafficRunRedLight", "IndexInGroup": 3, "CountInGroup": 3, "RedLightUTC": 1700000000, "RedLightUTCMS": 250})",
         "{}", start},
        {kRedLightTime,
         R"({"Code": "TrafficRunRedLight", "IndexInGroup": 2, "CountInGroup": 3, "RedLightUTC": 1700000000})",
         "{}", ""},
        {kRedLightTime,
         R"({"Code": "TrafficRunRedLight", "IndexInGroup": 2, "CountInGroup": 3, "RedLightUTC": 1700000000, "RedLightUTCMS": 250, "RedLightStartTimeOsdAll": true})",
         "{}", start},
        {kRedLightTime, R"({"Code": "TrafficRunYellowLight"})", R"({"RedTime": 1700000000.9996})",
         localStart(1700000001, 999)},
        // A "RedTime" below one second is no time: the start stays 0.
        {kRedLightTime, R"({"Code": "TrafficRunYellowLight"})", R"({"RedTime": 0.5})",
         localStart(0, 0)},
        {kRedLightTime, R"({"Code": "TrafficOverSpeed"})", "{}", ""},
        // Every red-light code shows on the group's last picture.
        {kRedLightTime,
         R"({"Code": "TrafficPedestrianRunRedLight", "RedLightUTC": 1700000000, "RedLightUTCMS": 250})",
         "{}", start},
        {kRedLightTime,
         R"({"Code": "TrafficNonMotorRunRedLight", "RedLightUTC": 1700000000, "RedLightUTCMS": 250})",
         "{}", start},
        {kRedLightPersist,
         R"({"Code": "TrafficRunRedLight", "UTC": 1700000012, "UTCMS": 750, "RedLightUTC": 1700000000, "RedLightUTCMS": 250})",
         R"({"LightColor": 2})", "red 12.5 s"},
        {kRedLightPersist,
         R"({"Code": "TrafficRunRedLight", "UTC": 1700000012, "UTCMS": 750, "RedLightUTC": 1700000000})",
         R"({"LightColor": 1})", ""},
        {kRedLightPersist,
         R"({"Code": "TrafficNonMotorRunRedLight", "UTC": 1700000012, "UTCMS": 750, "RedLightUTC": 1700000000, "RedLightUTCMS": 250})",
         R"({})", ""},
        {kRedLightPersist,
         R"({"Code": "TrafficPedestrianRunRedLight", "UTC": 1700000012, "UTCMS": 750, "RedLightUTC": 1700000000, "RedLightUTCMS": 250})",
         R"({"LightColor": 2})", "red 12.5 s"},
        {kRedLightPersist,
         R"({"Code": "TrafficRunRedLight", "UTC": 1700000000, "UTCMS": 240, "RedLightUTC": 1700000000, "RedLightUTCMS": 250})",
         R"({"LightColor": 2})", "red 0.0 s"},
        {kRedLightPersist, R"({"Code": "TrafficRunYellowLight", "RedLightUTC": 1})",
         R"({"LightColor": 2})", ""},
        {kRedLightPersist,
         R"({"Code": "TrafficRunYellowLight", "RedLightUTC": 1, "UTC": 3, "RedLightTimeOsdAll": true})",
         R"({"LightColor": 2})", "red 2.0 s"},
    });
    // No red-light time at all: the start is 0 seconds, with a warning.
    const std::string log = captureLog([&] {
        // The number in the warning is the document's "FrameSequence", which ties the log line to
        // the picture.
        EXPECT_EQ(textOf(kRedLightTime, R"({"Code": "TrafficRunRedLight", "FrameSequence": 77})"),
                  localStart(0, 0));
    });
    EXPECT_NE(log.find("CRedLightTime::getOSDString No RedLightTime! fq:77"), std::string::npos)
        << log;
}

// Lane numbers: with "RoadwayNumber" and "CustomLane" both 0, "Lane" 2 is shown counted from one,
// as 3. A "RoadwayNumber" of 4 or a "CustomLane" of 9 is shown in its place. A "CustomLane" of
// 4000000000 becomes -294967296 as a signed 32-bit number, and seven characters of it are shown.
// The custom lanes item prints "Lane" as it is.
TEST_F(EventItems, lanesSpeedsAndLimits) {
    // Percentages are relative to the limit that was broken: (66 - 60) / 60 gives 10%, and (40 -
    // 30) / 40 gives 25%. A speed equal to the upper limit gives no text, nor does a speed of 0
    // below the lower one. The lane direction takes the row of "GlobalLanes" that "Lane" points
    // to; 40 is past the end of the direction list and gives an empty text.
    check({
        {kLaneNumber, R"({"RoadwayNumber": 0, "Lane": 2})", R"({"CustomLane": 0})", "3"},
        {kLaneNumber, R"({"RoadwayNumber": 4, "Lane": 2})", "{}", "4"},
        {kLaneNumber, R"({"Lane": 2})", R"({"CustomLane": 9})", "9"},
        {kLaneNumber, R"({})", R"({"CustomLane": 4000000000})", "-294967"},
        {kLanesCustom, R"({"Lane": 7})", "{}", "7"},
        {kLaneDirection, R"({"Lane": 1, "GlobalLanes": [{}, {"RoadwayDirection": 3}]})", "{}",
         "dir3"},
        {kLaneDirection,
         R"({"Lane": 0, "GlobalLanes": [{"RoadwayDirection": 9, "CustomRoadwayDirection": "To town"}]})",
         "{}", "To town"},
        {kLaneDirection, R"({"Lane": 0, "GlobalLanes": [{"RoadwayDirection": 40}]})", "{}", ""},
        {kJunctionDir, R"({"JunctionDirection": "Reverse"})", "{}", "reverse"},
        {kJunctionDir, R"({})", "{}", ""},
        {kSpeed, R"({"Vehicle": {"Speed": 0}})", "{}", "0 km/h"},
        {kSpeed, R"({})", "{}", "0 km/h"},
        {kSpeed, R"({"Vehicle": {"Speed": 87}})", "{}", "87 km/h"},
        {kOverSpeed, R"({"Speed": 66, "SpeedLimit": [0, 60]})", "{}", "10%"},
        {kOverSpeed, R"({"Speed": 60, "SpeedLimit": [0, 60]})", "{}", ""},
        {kOverSpeed, R"({"Speed": 66})", "{}", ""},
        {kUnderSpeed, R"({"Speed": 30, "SpeedLimit": [40, 60]})", "{}", "25%"},
        {kUnderSpeed, R"({"Speed": 0, "SpeedLimit": [40, 60]})", "{}", ""},
        {kLimitHigh, R"({})", "{}", "nolimit"},
        {kLimitLow, R"({"SpeedLimit": [40, 60]})", "{}", "nolimit"},
        {kLimitForSmall, R"({})", "{}", "nolimit nolimit"},
        {kLimitForBig, R"({})", "{}", "nolimit nolimit"},
        {kLimitLowForSmall, R"({})", "{}", ""},
    });
    // Three lanes that point to no row: a negative one, one past the end of the array, and a
    // number given as a string. Each gives an empty text and a log line.
    for (const char* data : {R"({"Lane": -1, "GlobalLanes": [{"RoadwayDirection": 1}]})",
                             R"({"Lane": 1, "GlobalLanes": [{"RoadwayDirection": 1}]})",
                             R"({"Lane": "0", "GlobalLanes": [{"RoadwayDirection": 1}]})"}) {
        // The searched text is the log line as the item spells it, so it must be changed together
        // with the item.
        const std::string log = captureLog([&] { EXPECT_EQ(textOf(kLaneDirection, data), ""); });
        EXPECT_NE(log.find("Direction Protol Is Error"), std::string::npos) << data;
    }
    // A direction name that is not known is logged as 255. In the list above, a document without
    // the key gives the same empty text.
    const std::string log =
        captureLog([&] { EXPECT_EQ(textOf(kJunctionDir, R"({"JunctionDirection": "Up"})"), ""); });
    EXPECT_NE(log.find("COSDJunctionDir::getOSDString direction(255)"), std::string::npos) << log;
}

TEST_F(EventItems, radarTriggerAndViolation) {
    // A row covers the lanes from "StartLane" on, "LaneNumber" of them: 2 and 2 cover lanes 2 and
    // 3. The disabled row and the one with the protocol "Other" would both cover lanes 0 to 8, so
    // the empty results for lanes 1, 4 and 8 below show that neither counts.
    push(
        "Radar",
        parse(
            R"([{"Enable": false, "ProtocolName": "Zorvan", "Config": {"StartLane": 0, "LaneNumber": 9}},
                           {"Enable": true, "ProtocolName": "Other", "Config": {"StartLane": 0, "LaneNumber": 9}},
                           {"Enable": true, "ProtocolName": "SensortechST", "Config": {"StartLane": 2, "LaneNumber": 2}},
                           {"Enable": true, "ProtocolName": "Zorvan", "Config": {"StartLane": 6, "LaneNumber": 1}},
                           {"Enable": true, "ProtocolName": "Zorvan3D", "Config": {"StartLane": 7, "LaneNumber": 1}}])"));
    // Without "RadarDirection" the head is shown; 1 is the tail, 4 both and 2 ignore. The trigger
    // source is mapped and not used as the list index: 0 shows entry 3, 2 shows entry 1, and 5
    // keeps its number. A document without the key gives entry 0, so absent and 0 differ.
    check({
        {kRadarDirection, R"({"Lane": 2})", "{}", "head"},
        {kRadarDirection, R"({"Lane": 3})", R"({"RadarDirection": 1})", "tail"},
        {kRadarDirection, R"({"Lane": 3})", R"({"RadarDirection": 4})", "both"},
        {kRadarDirection, R"({"Lane": 3})", R"({"RadarDirection": 2})", "ignore"},
        {kRadarDirection, R"({"Lane": 4})", "{}", ""},
        {kRadarDirection, R"({"Lane": 6})", "{}", "head"},
        {kRadarDirection, R"({"Lane": 7})", "{}", "head"},
        {kRadarDirection, R"({"Lane": 8})", "{}", ""},
        {kRadarDirection, R"({"Lane": 1})", "{}", ""},
        {kTriggerSource, R"({"ViolationSnapSource": 0})", "{}", "src3"},
        {kTriggerSource, R"({"ViolationSnapSource": 2})", "{}", "src1"},
        {kTriggerSource, R"({"ViolationSnapSource": 5})", "{}", "src5"},
        {kTriggerSource, R"({"ViolationSnapSource": 9})", "{}", ""},
        {kTriggerSource, R"({})", "{}", "src0"},
    });
    // A null configuration takes the lane ranges away again: lane 2 showed "head" before.
    push("Radar", Json::Value());
    EXPECT_EQ(textOf(kRadarDirection, R"({"Lane": 2})"), "");

    // The outer array has one element per channel, so this table belongs to channel 0 alone. The
    // code item reads the plain key and the type item the same key with "ShowName" added.
    push("TrafficViolationCode", parse(R"([[{"ViolationCode": {
        "OverSpeed": "1302", "OverSpeedShowName": "Speeding",
        "PreParking": "1039", "PreParkingShowName": "Stopping",
        "YellowInRoute": "1018", "YellowInRouteShowName": "Yellow plate in lane"}}]])"));
    // "TrafficOverSpeed" leads to "OverSpeed", but "TrafficYellowPlateInLane" leads to
    // "YellowInRoute", so a key can't be made by cutting the prefix off. An unlisted code and a
    // code that is not a string both give an empty text.
    check({
        {kViolationCode, R"({"Code": "TrafficOverSpeed"})", "{}", "1302"},
        {kViolationType, R"({"Code": "TrafficOverSpeed"})", "{}", "Speeding"},
        {kViolationType, R"({"Code": "TrafficYellowPlateInLane"})", "{}", "Yellow plate in lane"},
        {kViolationType, R"({"Code": "TrafficNone"})", "{}", ""},
        {kViolationType, R"({"Code": 5})", "{}", ""},
    });
    // A pre-alarm picture asks for "PreParking" whatever the event's code.
    check({{kViolationCode, R"({"Code": "TrafficOverSpeed"})", "{}", "1039"},
           {kViolationType, R"({})", "{}", "Stopping"}},
          4);
    // Channel 1 has no table of its own.
    EXPECT_EQ(
        manager(1).getOneOSDInfoByType(kViolationCode, Json::Value(),
                                       parse(R"({"Code": "TrafficOverSpeed"})"), Json::Value(), 0),
        "");
}

TEST_F(EventItems, counterfeitCode) {
    // Second 5 and milliseconds 7 of the capture time, group 12, first picture, not merged.
    const uint64_t base = 1700000000;
    // CTime supplies the second within the minute. Taking it off and adding 5 gives a time whose
    // second is 5 without assuming where the minute starts.
    const Zorvan::Infra::CTime t(base);
    const uint64_t utc = base - t.second + 5;
    Json::Value data = parse(R"({"GroupID": 12, "IndexInGroup": 1, "UTCMS": 7})");
    // The cast names the JSON library's own 64-bit type, since uint64_t may be a different type
    // and make the assignment ambiguous.
    data["UTC"] = static_cast<Json::UInt64>(utc);
    // Repeats the item's rule on a given source text: the MD5 in hex, its middle 16 digits
    // (positions 8 to 23), in upper case.
    auto expected = [](const std::string& source) {
        Zorvan::Utils::CMd5 md5;
        // 32 hex digits and the closing null.
        char hex[33] = {};
        md5.init();
        md5.update(source.data(), static_cast<unsigned>(source.size()));
        md5.hex(hex);
        std::string code(hex + 8, 16);
        for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return code;
    };
    const std::string single = text(kCounterfeit, data);
    // The source text is the group in ten digits, the second in two, the milliseconds in three,
    // the picture index, and 1 for a picture that is not merged: 0000000012, 05, 007, 1, 1.
    EXPECT_EQ(single, expected("00000000120500711"));
    EXPECT_EQ(single.size(), 16u);
    EXPECT_EQ(single.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Kind 1 is the merged picture, which turns the last digit into 0.
    EXPECT_EQ(text(kCounterfeit, data, Json::Value(), 1), expected("00000000120500710"));
    // A group number of ten digits and a large index: the text is cut to 17 characters.
    data["GroupID"] = 4000000000u;
    // The parts 4000000000, 05, 007, 123 and 1 make 19 characters. The cut to 17 drops the last
    // digit of the index and the merge digit.
    data["IndexInGroup"] = 123;
    EXPECT_EQ(text(kCounterfeit, data), expected("40000000000500712"));
}

TEST_F(EventItems, seatItems) {
    // "MainSlaveSafeBeltIdentify" chooses the seats: absent shows the driver, 1 the co-driver and
    // 2 both. The blank between the seats stays when one is left out, so the text then ends or
    // begins with it.
    const Json::Value merged = parse(R"({"MainSlaveSafeBeltIdentify": 1})");
    const Json::Value both = parse(R"({"MainSlaveSafeBeltIdentify": 2})");
    const Json::Value traffic =
        parse(R"({"Class": "Traffic", "Vehicle": {"MainSeat": {"SafeBelt": "WithoutSafeBelt"}}})");
    EXPECT_EQ(text(kSafeBelt, traffic), "Driver(Belt:no) ");
    // The document has no co-driver's seat, and the item shows that seat as belted.
    EXPECT_EQ(text(kSafeBelt, traffic, Json::Value(), 0, merged), " CoDriver(Belt:belted)");
    EXPECT_EQ(text(kSafeBelt, traffic, Json::Value(), 0, both),
              "Driver(Belt:no) CoDriver(Belt:belted)");
    // These two documents have no "Class", so the "Belt:" label is absent. A state that is not
    // known leaves the brackets empty, while "unknow" is a known one with its own text.
    EXPECT_EQ(text(kSafeBelt, parse(R"({"Vehicle": {"MainSeat": {"SafeBelt": "Strange"}}})")),
              "Driver() ");
    EXPECT_EQ(text(kSafeBelt, parse(R"({"Vehicle": {"MainSeat": {"SafeBelt": "unknow"}}})")),
              "Driver(unknown) ");
    // A text that begins with "&" is the key itself, shown because the test language has no entry
    // for it. The call and smoke items look at the states of seats of type "Main": "Smoking" says
    // nothing about calls, and "DoCalling" counts as calling. The call type item passes over
    // "CallByEar" and shows the "CallHandHold" of the next driver's seat.
    check({
        {kSunShade, R"({"Class": "Traffic"})", "{}", "Driver(No) CoDriver(No)"},
        {kSunShade, R"({"Class": "Gate", "Vehicle": {"SlaveSeat": {"SunShade": "WithSunShade"}}})",
         "{}", "Driver(&ivs.SunLouver:No) CoDriver(&ivs.SunLouver:Yes)"},
        {kCall, R"({"CommInfo": {"Seat": [{"Type": "Main", "Status": ["Smoking", "DoCalling"]}]}})",
         "{}", "Driver(yes)"},
        {kCall, R"({"CommInfo": {"Seat": [{"Type": "Sub", "Status": ["Calling"]}]}})", "{}",
         "Driver(unknown)"},
        // The first driver's seat with a phoning state ends the search.
        {kCall,
         R"({"CommInfo": {"Seat": [{"Type": "Main", "Status": ["Calling"]}, {"Type": "Main", "Status": ["NotCalling"]}]}})",
         "{}", "Driver(yes)"},
        // Within the driver's seat the first phoning state wins; a seat of no type is not the
        // driver's.
        {kCall,
         R"({"CommInfo": {"Seat": [{"Type": "Main", "Status": ["NotCalling", "Calling"]}]}})", "{}",
         "Driver(no)"},
        {kCall, R"({"CommInfo": {"Seat": [{"Status": ["Calling"]}]}})", "{}", "Driver(unknown)"},
        // A driver's seat without one goes on to the next.
        {kCall,
         R"({"CommInfo": {"Seat": [{"Type": "Main", "Status": ["Smoking"]}, {"Type": "Main", "Status": ["NotCalling"]}]}})",
         "{}", "Driver(no)"},
        {kCall,
         R"({"Class": "ObjectArming", "CommInfo": {"Seat": [{"Type": "Main", "Status": ["NotCalling"]}]}})",
         "{}", "Driver(&ivs_osd.TitleBit60:no)"},
        {kSmoke,
         R"({"Class": "ObjectArming", "CommInfo": {"Seat": [{"Type": "Main", "Status": ["Smoking"]}]}})",
         "{}", "Driver(yes)"},
        {kSmoke,
         R"({"Class": "Gate", "CommInfo": {"Seat": [{"Type": "Main", "Status": ["DonotSmoking"]}]}})",
         "{}", "Driver(&ivs_osd.TitleBit59:no)"},
        {kCallType,
         R"({"CommInfo": {"Seat": [{"Type": "Main", "CallingType": "CallByEar"}, {"Type": "Main", "CallingType": "CallHandHold"}]}})",
         "{}", "Driver(&itc.CallHand)"},
        {kCallType, R"({})", "{}", "Driver(n.a.)"},
    });
}

// Each labelled cabin item has its own set of snapshot classes that get the label.
TEST_F(EventItems, cabinLabelsFollowTheSnapshotClass) {
    // One row per item: the label it may show and the snapshot classes that bring it out.
    struct Row {
        int type;
        const char* label;
        std::vector<std::string> labelled;
    } rows[] = {
        {kSafeBelt, "Belt:", {"ObjectDetect", "Gate", "ObjectArming", "Traffic"}},
        {kSunShade, "&ivs.SunLouver:", {"ObjectDetect", "Gate"}},
        {kCall, "&ivs_osd.TitleBit60:", {"ObjectDetect", "Gate", "ObjectArming", "Traffic"}},
        {kSmoke, "&ivs_osd.TitleBit59:", {"ObjectDetect", "Gate", "Traffic"}},
        {kInspection, "&ivs.InspectionSticker:", {"ObjectDetect", "Gate"}},
    };
    for (const Row& row : rows) {
        for (const char* kind : {"ObjectDetect", "Gate", "ObjectArming", "Traffic", "Other"}) {
            // The document holds nothing but its class, so the label can't depend on any seat or
            // vehicle data.
            Json::Value data;
            data["Class"] = kind;
            // "Other" is in no row's list, so each item is also checked for leaving the label out.
            const bool expected =
                std::find(row.labelled.begin(), row.labelled.end(), kind) != row.labelled.end();
            EXPECT_EQ(text(row.type, data).find(row.label) != std::string::npos, expected)
                << row.type << " " << kind << ": " << text(row.type, data);
        }
    }
}

// In the traffic layout the "BoundingBox" key decides: an empty array still counts as "Have",
// while an attachment without the key is "No". The inspection item wants an array with an element;
// an object in its place gives "No".
TEST_F(EventItems, equipmentItems) {
    check({
        {kAttachment, R"({"Vehicle": {"Attachment": {"BoundingBox": [1, 2, 3, 4]}}})", "{}",
         "Have"},
        {kAttachment2, R"({"Vehicle": {"Attachment": {}}})", "{}", "No"},
        {kPaperbox, R"({"Vehicle": {"Paperbox": {"BoundingBox": []}}})", "{}", "Have"},
        {kPerfumebox, R"({})", "{}", "No"},
        {kPerfumebox, R"({"Vehicle": {"Perfumebox": {"BoundingBox": []}}})", "{}", "Have"},
        {kPaperbox, R"({"Vehicle": {"Perfumebox": {"BoundingBox": []}}})", "{}", "No"},
        {kInspection, R"({"Class": "Gate", "CommInfo": {"AnnualInspection": [{}]}})", "{}",
         "&ivs.InspectionSticker:Have"},
        {kInspection, R"({"CommInfo": {"AnnualInspection": {"Count": 1}}})", "{}", "No"},
    });
    layout(1);
    // Under this flag the attachment items list the types found in "CommInfo", separated by
    // commas. A type that is not known shows as unknown, and an empty array gives the text for
    // none. The paper box item answers as before.
    check({
        {kAttachment, R"({"CommInfo": {"Attachment": [{"Type": "Pendant"}, {"Type": "Sticker"}]}})",
         "{}", "&ivs.CarItems: &ivs.Pendant, unknown"},
        {kAttachment2, R"({"CommInfo": {"Attachment": []}})", "{}", "&ivs.CarItems:&None"},
        {kPaperbox, R"({})", "{}", "No"},
    });
    // Flag 3 is neither layout, so the text is empty although the document has the box that gave
    // "Have" under flag 0.
    layout(3);
    EXPECT_EQ(textOf(kAttachment, R"({"Vehicle": {"Attachment": {"BoundingBox": []}}})"), "");

    // The cached names follow the language.
    Json::Value texts = ovtest::englishTexts();
    // This key had no entry before, which is why the list above shows "&ivs.Pendant".
    texts["ivs.Pendant"] = "charm";
    texts["trafficOSDMainSeat"] = "Pilot";
    // Writes the file and then pushes the language; the push is what makes the items renew the
    // names they hold.
    setEnglish(texts);
    // Back from flag 3, under which the attachment item gives no text.
    layout(1);
    EXPECT_EQ(textOf(kAttachment2, R"({"CommInfo": {"Attachment": [{"Type": "Pendant"}]}})"),
              "&ivs.CarItems: charm");
    // The seat name comes from the new table, while "n.a." is unchanged because its key was left
    // alone.
    EXPECT_EQ(textOf(kCallType, "{}"), "Pilot(n.a.)");
}
