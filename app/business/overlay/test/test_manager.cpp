// The overlay manager: channels, settings from "OSD"/"MergeOSD", order strings, prefixes,
// postfixes and separators, time tokens, the category filter, the red-light flags, single texts
// and the time title.
#include <atomic>
#include <functional>
#include <thread>

#include "app/business/overlay/OSDManager.h"
#include "app/business/overlay/test/OverlayTestEnv.h"
#include "shared/base/Time.h"

using namespace Zorvan::Intelli;
using ovtest::captureLog;
using ovtest::OverlayTest;
using ovtest::parse;

namespace {

// A customize sort whose elements decorate each token with "<token" and ">".
Json::Value decorating(const std::vector<std::string>& tokens, unsigned separators = 0) {
    Json::Value sort(Json::arrayValue);
    Json::Value& elements = sort[0]["Element"];
    for (const std::string& token : tokens) {
        Json::Value e;
        e["Name"] = token;
        e["Prefix"] = "<" + token;
        e["Postfix"] = ">";
        e["SeperaterCount"] = separators;
        elements.append(e);
    }
    return sort;
}

std::vector<std::string> pieces(COSDManager& m, const Json::Value& sort,
                                const std::vector<std::string>& orders, const Json::Value& data,
                                const Json::Value& extra = Json::Value(),
                                const std::string& separator = ";") {
    std::vector<std::string> out;
    m.getOSDStrVec(out, sort, orders, separator, Json::Value(), data, extra, 0);
    return out;
}

typedef std::vector<std::string> Pieces;

const char* const kVehicleData = R"({"Object": {"Text": "AB123"}, "Vehicle": {"Speed": 66}})";

}  // namespace

TEST_F(OverlayTest, Manager_channelsOutsideTheDeviceOrTheTableGetNull) {
    for (int channel : {-1, 32, 33, static_cast<int>(ovtest::kDeviceChannels), 1000}) {
        const std::string log =
            captureLog([&] { EXPECT_EQ(COSDManager::instance(channel), nullptr); });
        EXPECT_NE(log.find("COSDManager::instance() The channel[" + std::to_string(channel) +
                           "] is illegal!"),
                  std::string::npos)
            << log;
    }
    EXPECT_NE(COSDManager::instance(0), nullptr);
    EXPECT_EQ(COSDManager::instance(0), COSDManager::instance(0));

    // Below the table's size the device's channel count is the bound.
    {
        struct Channels {
            std::function<void()> back;
            ~Channels() { back(); }
        } restore{[this] { deviceChannels(ovtest::kDeviceChannels); }};
        deviceChannels(8);
        const std::string log = captureLog([&] { EXPECT_EQ(COSDManager::instance(8), nullptr); });
        EXPECT_NE(log.find("COSDManager::instance() The channel[8] is illegal!"), std::string::npos)
            << log;
        EXPECT_NE(COSDManager::instance(7), nullptr);
    }
    EXPECT_NE(COSDManager::instance(1), COSDManager::instance(0));

    // Two threads asking for a channel not made yet get one manager.
    std::atomic<bool> go(false);
    COSDManager* seen[2] = {nullptr, nullptr};
    std::thread a([&] {
        while (!go) std::this_thread::yield();
        seen[0] = COSDManager::instance(31);
    });
    std::thread b([&] {
        while (!go) std::this_thread::yield();
        seen[1] = COSDManager::instance(31);
    });
    go = true;
    a.join();
    b.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(OverlayTest, Manager_orderStringsGivePiecesPrefixesAndSeparators) {
    COSDManager& m = manager();
    const Json::Value data = parse(kVehicleData);
    const Json::Value sort = decorating({"%09", "%05"}, 2);
    EXPECT_EQ(pieces(m, sort, {"%09|%05"}, data), (Pieces{"<%09AB123>;;", "\n",
                                                          "<%05"
                                                          "66 km/h>"}));
    EXPECT_EQ(pieces(m, sort, {"%09%~%05"}, data), (Pieces{"<%09AB123>;;", "  ",
                                                           "<%05"
                                                           "66 km/h>"}));
    EXPECT_EQ(pieces(m, sort, {"%09%05"}, data), (Pieces{"<%09AB123>;;",
                                                         "<%05"
                                                         "66 km/h>"}));
    EXPECT_EQ(pieces(m, sort, {"%|%"}, data), (Pieces{"\n"}));  // "%" alone gives nothing
    // Each order string is a line of its own: the last token of each has no separator.
    EXPECT_EQ(pieces(m, sort, {"%09", "%05"}, data), (Pieces{"<%09AB123>",
                                                             "<%05"
                                                             "66 km/h>"}));

    // A leading letter stops the split with a warning: no pieces at all.
    std::string log = captureLog([&] { EXPECT_TRUE(pieces(m, sort, {"A%09"}, data).empty()); });
    EXPECT_NE(log.find("getOsdNames, parm wrong, order:A%09"), std::string::npos) << log;

    // Letters after a token belong to it: not found, it keeps only the decoration of an element
    // whose name contains it.
    Json::Value named = decorating({"%09", "x%09abc"});
    log = captureLog([&] { EXPECT_EQ(pieces(m, named, {"%09abc"}, data), (Pieces{"<x%09abc>"})); });
    EXPECT_NE(log.find("OSDTypeAttr not find vecOsdNames:%09abc"), std::string::npos) << log;

    // An element named "%121" listed before "%12" decorates "%12".
    Json::Value contained = decorating({"%121", "%12"});
    EXPECT_EQ(pieces(m, contained, {"%12"}, parse(R"({"Vehicle": {"MainColor": [0, 0, 0, 0]}})")),
              (Pieces{"<%121pc1>"}));

    // A token without an item shows only its decoration; a speed over the limit that is empty
    // leaves no piece and no separator, an empty address keeps its decoration.
    Json::Value both = decorating({"%06", "%32", "%19"}, 1);
    log = captureLog([&] {
        EXPECT_EQ(pieces(m, both, {"%06%32%19"}, data), (Pieces{"<%06>;", "<%19>"}));
    });
    EXPECT_NE(log.find("can't find the osdName[%06] in m_mapOSDObject"), std::string::npos) << log;

    // Element lookups on malformed sorts: warning, no decoration.
    for (const char* sortJson :
         {"[]", "{}", "[{\"Element\": 5}]", "[{\"Element\": [{\"Name\": 9}]}]"}) {
        log = captureLog(
            [&] { EXPECT_EQ(pieces(m, parse(sortJson), {"%09"}, data), (Pieces{"AB123"})); });
        const bool warned = log.find("getOsdfix, parm wrong, osdName:%09") != std::string::npos;
        EXPECT_EQ(warned, std::string(sortJson).find("Name") == std::string::npos) << sortJson;
    }
}

TEST_F(OverlayTest, Manager_splitsOrderStringsIntoTokens) {
    COSDManager& m = manager();
    struct Case {
        const char* order;
        Pieces tokens;
    } cases[] = {
        {"%09|%05", {"%09", "|", "%05"}},
        {"%y-%M-%d %h:%m:%s.%S", {"%y-", "%M-", "%d ", "%h:", "%m:", "%s.", "%S"}},
        {"||%~", {"|", "|", "%~"}},
        {"%%", {"%", "%"}},
        {"%09 km x", {"%09 km x"}},
        {"%05|x%09", {"%05", "|"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Pieces tokens;
        m.getOsdNames(tokens, c.order);
        EXPECT_EQ(tokens, c.tokens) << c.order;
    }
}

TEST_F(OverlayTest, Manager_timeTokensMakeOneCaptureTime) {
    COSDManager& m = manager();
    const uint64_t utc = 1705314030;  // any time: the expectation is computed from it
    Json::Value data;
    data["UTC"] = static_cast<Json::UInt64>(utc);
    data["UTCMS"] = 7;
    const Zorvan::Infra::CTime local(utc);
    char plain[64] = {};
    local.format(plain, "yyyy-MM-dd HH:mm:ss", 0);
    const std::string capture = std::string(plain) + ".007";

    const Json::Value none = decorating({});
    EXPECT_EQ(pieces(m, none, {"%y-%M-%d %h:%m:%s.%S"}, data), (Pieces{capture}));
    // A second order string continues the run: its time tokens show nothing ...
    EXPECT_EQ(pieces(m, none, {"%y-%M-%d", "%h:%m:%s"}, data), (Pieces{capture}));
    // ... unless it holds the run's first token again.
    EXPECT_EQ(pieces(m, none, {"%y-%M-%d", "%h:%y-"}, data), (Pieces{capture, capture}));
    EXPECT_EQ(pieces(m, none, {"%S%y"}, data), (Pieces{capture}));

    // A postfix on the element of the first token is the pattern of the time.
    Json::Value sort = decorating({});
    Json::Value e;
    e["Name"] = "%y-";
    e["Prefix"] = "T=";
    e["Postfix"] = "%y/%M/%d%~%h.%m.%s,%S";
    sort[0]["Element"].append(e);
    char formatted[64] = {};
    local.format(formatted, "yyyy/MM/dd HH.mm.ss", 7);
    EXPECT_EQ(pieces(m, sort, {"%y-%M-%d %h:%m:%s.%S"}, data),
              (Pieces{std::string("T=") + formatted + ",007"}));
    // A pattern whose time is longer than the text's 63 bytes ("H." gives three characters
    // each) is cut, never written past a buffer.
    std::string pattern;
    for (int i = 0; i < 150; ++i) pattern += "H.";
    sort[0]["Element"][0]["Postfix"] = pattern;
    char longText[1024] = {};
    local.format(longText, pattern.c_str(), 7);
    ASSERT_GT(std::string(longText).size(), 300u);
    EXPECT_EQ(pieces(m, sort, {"%y-"}, data), (Pieces{"T=" + std::string(longText).substr(0, 63)}));
}

TEST_F(OverlayTest, Manager_categoryFilterDropsGroups) {
    COSDManager& m = manager();
    Json::Value sort;
    // "%06" names a vehicle type without an item: it goes with the vehicle items.
    for (const char* token : {"%12", "%116", "%142", "%19", "%06"}) {
        Json::Value e;
        e["Name"] = token;
        e["Prefix"] = std::string("[") + token + "]";
        sort[0]["Element"].append(e);
    }
    struct Case {
        const char* category;
        Pieces kept;
    } cases[] = {
        {"Passerby", {"%116", "%19"}},
        {"Bicycle", {"%116", "%142", "%19"}},
        {"Bus", {"%12", "%19", "%06"}},
        {nullptr, {"%12", "%116", "%142", "%19", "%06"}},
        {"", {"%12", "%116", "%142", "%19", "%06"}},
    };
    for (const Case& c : cases) {
        Json::Value data(Json::objectValue);
        if (c.category != nullptr) data["Vehicle"]["Category"] = c.category;
        Pieces kept;
        for (const std::string& piece : pieces(m, sort, {"%12%116%142%19%06"}, data))
            kept.push_back(piece.substr(1, piece.find(']') - 1));
        EXPECT_EQ(kept, c.kept) << (c.category ? c.category : "(none)");
    }
}

TEST_F(OverlayTest, Manager_takesSettingsOfBothSections) {
    COSDManager& m = manager();
    Json::Value config = parse(R"({
        "OSD": {"OSDCustomizeSort": [{"Element": [{"Name": "%09", "Prefix": "single:"}]}],
                "Seperater": ";", "OSDAttrScheme": "Every Item",
                "OSDItemAttr": [{"OSDOrder": "%09"}, {"OSDOrder": "%05"}, {"OSDOrder": "%09%05"}]},
        "MergeOSD": {"OSDCustomizeSort": [{"Element": [{"Name": "%09", "Prefix": "merged:",
                                                          "SeperaterCount": 1}]}],
                     "Seperater": "/", "OSDAttrScheme": "Whole", "OSDOrder": "%09%05",
                     "OSDItemAttr": [{"OSDOrder": "%05"}]}})");
    m.updateOsdParm(config);
    auto event =
        std::make_shared<Json::Value>(parse(std::string("{\"Data\": ") + kVehicleData + "}"));
    Pieces out{"stale"};
    m.getEventOSDStrVec(out, event, 0);
    EXPECT_EQ(out, (Pieces{"single:AB123", "66 km/h", "single:AB123", "66 km/h"}));
    m.getEventOSDStrVec(out, event, 1);
    EXPECT_EQ(out, (Pieces{"merged:AB123/", "66 km/h"}));
    // An event without "Data" or "ExtraData" gets both made empty.
    auto bare = std::make_shared<Json::Value>(Json::objectValue);
    m.getEventOSDStrVec(out, bare, 0);
    EXPECT_TRUE(bare->isMember("Data") && bare->isMember("ExtraData"));
    m.getEventOSDStrVec(out, nullptr, 0);
    m.getEventOSDStrVec(out, std::make_shared<Json::Value>("text"), 0);

    // A sort that is no array keeps the previous sort and separator; the orders are new. The
    // same configuration a second time is not taken over again (no second warning).
    Json::Value broken = config;
    broken["OSD"]["OSDCustomizeSort"] = "none";
    broken["OSD"]["Seperater"] = "#";
    broken["OSD"]["OSDAttrScheme"] = 3;
    broken["OSD"]["OSDOrder"] = "%09";
    std::string log = captureLog([&] { m.updateOsdParm(broken); });
    EXPECT_NE(log.find("updateOsdParm 2, para wrong"), std::string::npos) << log;
    m.getEventOSDStrVec(out, event, 0);
    EXPECT_EQ(out, (Pieces{"single:AB123"}));
    log = captureLog([&] { m.updateOsdParm(broken); });
    EXPECT_EQ(log.find("updateOsdParm 2, para wrong"), std::string::npos) << log;

    // Without "MergeOSD" the merged picture has no order; without "OSD" nothing changes.
    Json::Value single = parse(R"({"OSD": {"OSDCustomizeSort": [], "OSDOrder": "%05"}})");
    log = captureLog([&] { m.updateOsdParm(single); });
    EXPECT_NE(log.find("updateOsdParm 1, para wrong"), std::string::npos) << log;
    m.getEventOSDStrVec(out, event, 1);
    EXPECT_TRUE(out.empty());
    log = captureLog([&] {
        m.updateOsdParm(parse(R"({"MergeOSD": {"OSDOrder": "%09"}})"));
        m.updateOsdParm(Json::Value("not an object"));
        m.setOsdType("", std::make_shared<Json::Value>(config));
        m.setOsdType("Traffic", nullptr);
    });
    EXPECT_NE(log.find("setOsdType, para wrong"), std::string::npos) << log;
    m.getEventOSDStrVec(out, event, 0);
    EXPECT_EQ(out, (Pieces{"66 km/h"}));
    m.setOsdType("Traffic", std::make_shared<Json::Value>(config));
    m.getEventOSDStrVec(out, event, 1);
    EXPECT_EQ(out, (Pieces{"merged:AB123/", "66 km/h"}));
}

TEST_F(OverlayTest, Manager_redLightFlagsOfTheEvent) {
    // A manager that was never configured (no test configures channel 30) shows the red-light
    // times on the merged picture only, and has no order to give pieces for.
    for (uint32_t kind : {0u, 1u, 4u}) {
        auto event = std::make_shared<Json::Value>(
            parse(R"({"Data": {"Code": "TrafficRunYellowLight", "RedLightUTC": 10}})"));
        Pieces out{"stale"};
        manager(30).getEventOSDStrVec(out, event, kind);
        EXPECT_EQ((*event)["Data"]["RedLightTimeOsdAll"], Json::Value(kind == 1)) << kind;
        EXPECT_EQ((*event)["Data"]["RedLightStartTimeOsdAll"], Json::Value(kind == 1)) << kind;
        EXPECT_TRUE(out.empty()) << kind;
    }

    COSDManager& m = manager();
    Json::Value config = parse(R"({"OSD": {"OSDCustomizeSort": [], "OSDOrder": "%25",
                                           "RedLightTimeDisplay": "One",
                                           "RedLightStartTimeDisplay": "All"},
                                   "MergeOSD": {"OSDCustomizeSort": [], "OSDOrder": "%25"}})");
    m.updateOsdParm(config);
    Pieces out;
    for (uint32_t kind : {0u, 1u}) {
        auto event = std::make_shared<Json::Value>(
            parse(R"({"Data": {"Code": "TrafficRunRedLight", "IndexInGroup": 1, "CountInGroup": 3,
                               "RedLightUTC": 10}})"));
        m.getEventOSDStrVec(out, event, kind);
        EXPECT_EQ((*event)["Data"]["RedLightTimeOsdAll"].asBool(), kind == 1);
        EXPECT_TRUE((*event)["Data"]["RedLightStartTimeOsdAll"].asBool());
        EXPECT_EQ(out.size(), 1u);  // the start time shows on every picture
    }
    config["OSD"]["RedLightStartTimeDisplay"] = "One";
    m.updateOsdParm(config);
    auto event = std::make_shared<Json::Value>(
        parse(R"({"Data": {"Code": "TrafficRunRedLight", "IndexInGroup": 1, "CountInGroup": 3}})"));
    m.getEventOSDStrVec(out, event, 0);
    EXPECT_FALSE((*event)["Data"]["RedLightStartTimeOsdAll"].asBool());
    EXPECT_TRUE(out.empty());  // not the last picture: no red-light piece at all
    auto other = std::make_shared<Json::Value>(parse(R"({"Data": {"Code": "TrafficOverSpeed"}})"));
    m.getEventOSDStrVec(out, other, 1);
    EXPECT_FALSE((*other)["Data"].isMember("RedLightTimeOsdAll"));
    // "All" of the red-light time shows it on every picture too.
    config["OSD"]["RedLightTimeDisplay"] = "All";
    m.updateOsdParm(config);
    m.getEventOSDStrVec(out, event, 0);
    EXPECT_TRUE((*event)["Data"]["RedLightTimeOsdAll"].asBool());
    EXPECT_FALSE((*event)["Data"]["RedLightStartTimeOsdAll"].asBool());
}

TEST_F(OverlayTest, Manager_singleTextsByType) {
    COSDManager& m = manager();
    m.updateOsdParm(parse(R"({"OSD": {"OSDCustomizeSort": [{"Element": [{"Name": "%09",
                                 "Prefix": "never"}]}], "MainSlaveSafeBeltIdentify": 0},
                              "MergeOSD": {"MainSlaveSafeBeltIdentify": 1}})"));
    auto event = std::make_shared<Json::Value>(
        parse(R"({"Data": {"Object": {"Text": "AB123"}, "Class": "Other"}})"));
    std::string text;
    EXPECT_TRUE(m.getOneOSDStrByType(text, 2, event, 0));
    EXPECT_EQ(text, "AB123");  // no prefix, postfix or separator
    // The section of the picture kind reaches the item.
    std::string single, merged;
    EXPECT_TRUE(m.getOneOSDStrByType(single, 55, event, 0));
    EXPECT_TRUE(m.getOneOSDStrByType(merged, 55, event, 1));
    EXPECT_EQ(single, "Driver(belted) ");
    EXPECT_EQ(merged, " CoDriver(belted)");
    text.clear();
    EXPECT_FALSE(m.getOneOSDStrByType(text, 5, event, 0));
    EXPECT_TRUE(text.empty());

    Json::Value section = parse(R"({"MainSlaveSafeBeltIdentify": 2})");
    EXPECT_EQ(m.getOneOSDInfoByType(55, section, (*event)["Data"], Json::Value(), 0),
              "Driver(belted) CoDriver(belted)");
    const std::string log = captureLog([&] {
        EXPECT_EQ(m.getOneOSDInfoByType(99, section, Json::Value(), Json::Value(), 0), "");
    });
    EXPECT_NE(log.find("can't find the osdType[99] in m_mapOSDObject"), std::string::npos) << log;
}

TEST_F(OverlayTest, Manager_replacesText) {
    std::string text = "aaa";
    strReplace(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");  // inserted text is not searched again
    text = "%y-%y";
    strReplace(text, "%y", "yyyy");
    EXPECT_EQ(text, "yyyy-yyyy");
    const std::string log = captureLog([&] { strReplace(text, "", "x"); });
    EXPECT_EQ(text, "yyyy-yyyy");
    EXPECT_NE(log.find("strReplace failed: src empty"), std::string::npos);
}

TEST_F(OverlayTest, Manager_timeTitleWithWeekday) {
    const int utc = 1705314030;
    const Zorvan::Infra::CTime local(static_cast<uint64_t>(utc));
    char plain[64] = {};
    local.format(plain, "yyyy-MM-dd HH:mm:ss", 0);
    const std::string whole = plain;
    const std::string date = whole.substr(0, whole.find(' '));
    const std::string clock = whole.substr(whole.find(' ') + 1);
    static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
    const std::string day = days[local.wday];

    struct Case {
        const char* titles;
        std::string expected;
    } cases[] = {
        {R"([{"TimeTitle": {"ShowWeek": true, "WeekPosition": "Mid"}}])", date + " " + day + clock},
        {R"([{"TimeTitle": {"ShowWeek": true, "WeekPosition": "TopLeft"}}])", day + " " + whole},
        {R"([{"TimeTitle": {"ShowWeek": true, "WeekPosition": "Newline"}}])", whole + "|" + day},
        {R"([{"TimeTitle": {"ShowWeek": true, "WeekPosition": "Right"}}])", whole + " " + day},
        {R"([{"TimeTitle": {"ShowWeek": true}}])", whole + " " + day},
        {R"([{"TimeTitle": {"ShowWeek": false, "WeekPosition": "Mid"}}])", whole},
        {R"([{"TimeTitle": {"ShowWeek": "yes"}}])", whole},
        {R"([{"Name": "gate"}])", whole},
        {R"([])", whole},
        {R"({"TimeTitle": {}})", whole},
    };
    for (const Case& c : cases) {
        Json::Value title;
        std::string text;
        COSDManager::getTimeTitleText(0, parse(c.titles), utc, title, text);
        EXPECT_EQ(text, c.expected) << c.titles;
    }
    Json::Value title;
    std::string text;
    COSDManager::getTimeTitleText(1, parse(R"([{}, {"TimeTitle": {"ShowWeek": false, "X": 1}}])"),
                                  utc, title, text);
    EXPECT_EQ(title, parse(R"({"ShowWeek": false, "X": 1})"));
    COSDManager::getTimeTitleText(-1, parse(R"([{"TimeTitle": {"ShowWeek": true}}])"), utc, title,
                                  text);
    EXPECT_EQ(text, whole);
}
