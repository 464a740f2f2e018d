// The traffic event items: lanes and directions, radar direction, speeds and limits, the red
// light, the violation, the trigger source and the anti-counterfeit code. None of them depends
// on the layout flag.
#include <algorithm>
#include <cctype>
#include <string>

#include "app/analyser/FrameworkLog.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDCatalogue.h"
#include "app/business/overlay/OSDText.h"
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "app/infra/Md5.h"
#include "app/infra/NameValue.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

using namespace OSDText;

namespace {

// The yellow-light code counts for CRedLightTime, which passes true, but not for
// CRedLightPersistTime, which passes false.
bool isRedLightCode(const std::string& code, bool withYellow) {
    return code == "TrafficRunRedLight" || (withYellow && code == "TrafficRunYellowLight") ||
           code == "TrafficPedestrianRunRedLight" || code == "TrafficNonMotorRunRedLight";
}

// Whether a red-light item shows on this picture: always with the manager's flag, else only on
// the last picture of a red-light snapshot group.
bool redLightShown(const Json::Value& data, const char* allFlag, bool withYellow) {
    // Each item passes the name of its own flag, so the two can be switched separately. A true
    // flag also skips the test of the event code.
    if (jsonBool(jsonMember(data, allFlag))) return true;
    // In a group of 3, the picture with index 3 goes on and 1 and 2 stop here. If both members are
    // missing, the two reads are equal and the event code decides.
    if (jsonUInt(jsonMember(data, "IndexInGroup")) != jsonUInt(jsonMember(data, "CountInGroup")))
        return false;
    return isRedLightCode(jsonText(jsonMember(data, "Code")), withYellow);
}

// Seconds and milliseconds are kept apart because the event gives them as two members. Both stay 0
// when no source has a time.
struct RedLightStart {
    uint64_t seconds = 0;
    unsigned milliSeconds = 0;
};

// When the light turned red: the data's time, else the extra data's "RedTime", else 0.
RedLightStart redLightStart(const Json::Value& data, const Json::Value& extraData, bool persist) {
    RedLightStart start;
    // Used for the log lines alone, to show which frame a time belongs to.
    const unsigned sequence = jsonUInt(jsonMember(data, "FrameSequence"));
    const unsigned utc = jsonUInt(jsonMember(data, "RedLightUTC"));
    const Json::Value& redTime = jsonMember(extraData, "RedTime");
    // A time of 0 counts as not given. The milliseconds are taken from the data only together with
    // its seconds, so the two sources are not mixed.
    if (utc != 0) {
        start.seconds = utc;
        start.milliSeconds = jsonUInt(jsonMember(data, "RedLightUTCMS"));
    } else if (present(redTime) && jsonUInt(redTime) != 0) {
        // "RedTime" is one real number that has to be split: 12.25 gives 12 seconds and 250 ms.
        const double r = jsonReal(redTime);
        start.seconds = static_cast<uint64_t>(r + 0.0005);
        start.milliSeconds =
            static_cast<unsigned>((r - static_cast<double>(static_cast<uint64_t>(r))) * 1000);
        // The persist argument selects which item's log text is written, here and in the warnings
        // below. The returned time does not depend on it.
        if (persist)
            APP_DEBUG("appdebug3 The RedLightTime is read RedTime!!! seq = %u\n ", sequence);
        else
            APP_DEBUG("appdebug3 The RedLightTime is read RedTime!!! fq:%u\n ", sequence);
    } else if (persist) {
        APP_WARN("appwarn [traffic]CRedLightPersistTime::getOSDString No RedLightTime!seq = %u\n",
                 sequence);
    } else {
        APP_WARN("appwarn [traffic]CRedLightTime::getOSDString No RedLightTime! fq:%u\n", sequence);
    }
    return start;
}

class CRedLightTime : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        // This test comes first, so pictures that do not show the item cause no log lines from
        // redLightStart().
        if (!redLightShown(data, "RedLightStartTimeOsdAll", true)) return;
        const RedLightStart start = redLightStart(data, extraData, false);
        const Infra::CTime time(start.seconds);
        // The milliseconds are padded to three digits, so 45 reads ".045". They are unsigned in
        // RedLightStart and are cast to fit the signed conversion in the format.
        std::string value =
            format("%s%04d-%02d-%02d %02d:%02d:%02d.%03d", "", time.year, time.month, time.day,
                   time.hour, time.minute, time.second, static_cast<int>(start.milliSeconds));
        cutUtf8(value, 255);
        text += value;
    }
};

// Shows how long the light had been red when the picture was taken, as the capture time less the
// start from redLightStart().
class CRedLightPersistTime : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        if (!redLightShown(data, "RedLightTimeOsdAll", false)) return;
        const RedLightStart start = redLightStart(data, extraData, true);
        // redLightStart() has already run, so its log lines appear even when the colour ends the
        // method here.
        if (jsonUInt(jsonMember(extraData, "LightColor")) != 2) return;
        // The capture time is read from the data's "UTC" and "UTCMS" and not through getCapTime(),
        // so "CapTime" has no effect on the duration. UTC 100 with 500 ms, less a start of 97 s
        // and 200 ms, gives 3.3.
        const double seconds =
            jsonReal(jsonMember(data, "UTCMS")) / 1000 + jsonReal(jsonMember(data, "UTC")) -
            static_cast<double>(start.seconds) - static_cast<double>(start.milliSeconds) / 1000;
        std::string number = format("%.1f", static_cast<double>(static_cast<float>(seconds)));
        // A tiny negative difference such as -0.04 is formatted as "-0.0", and the sign is removed
        // here. A larger one keeps it: -0.06 stays "-0.1".
        if (number == "-0.0") number = "0.0";
        text += tr("&traffic_title.red_light_persist") + number + tr("&w_Second");
    }
};

class CLaneNumber : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        // The sources are tried in the order CustomLane, RoadwayNumber, Lane, and 0 in the first
        // two means not set. "Lane" counts from 0, so 1 is added to it alone: Lane 2 with no other
        // source shows 3.
        unsigned lane = jsonUInt(jsonMember(extraData, "CustomLane"));
        if (lane == 0) {
            APP_DEBUG("appdebug3 \n");
            lane = jsonUInt(jsonMember(data, "RoadwayNumber"));
            if (lane == 0) lane = jsonUInt(jsonMember(data, "Lane")) + 1;
        }
        std::string value = format("%d", static_cast<int>(lane));
        cutUtf8(value, 7);
        text += value;
    }
};

class CLanesCustom : public COSDBase {
public:
    using COSDBase::COSDBase;
    void setOsdConfig(const Json::Value& section) override {
        m_seperater = jsonText(jsonMember(section, "Seperater"));
        m_lanes = jsonMember(jsonMember(section, "OSDCustom"), "Lanes");
    }
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        // Writes "Lane" as the event counts it, from 0, so the same event can show 2 here and 3 in
        // CLaneNumber.
        std::string value = format("%u", jsonUInt(jsonMember(data, "Lane")));
        cutUtf8(value, 30);
        text += value;
    }

private:
    std::string m_seperater;
    Json::Value m_lanes;
};

// "Lane" is the index of the event's entry in "GlobalLanes", and the direction number in that
// entry selects the text.
class CLaneDirection : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const Json::Value& laneValue = jsonMember(data, "Lane");
        const Json::Value& lanes = jsonMember(data, "GlobalLanes");
        // A lane that is missing or not an integer becomes -1, which fails the range test below
        // and so leads to the warning.
        const int64_t lane = laneValue.isIntegral() ? jsonInt64(laneValue) : -1;
        // The reference is bound to an array element or to JsonCpp's static null value. Both
        // outlive this method, so nothing is copied and the test below needs no separate case for
        // a bad lane.
        const Json::Value& element =
            lane >= 0 && lanes.isArray() && lane < static_cast<int64_t>(lanes.size())
                ? lanes[static_cast<Json::ArrayIndex>(lane)]
                : Json::Value::nullSingleton();
        if (!jsonHas(element, "RoadwayDirection")) {
            Infra::logLibName(Infra::logLevelWarn, "IntelliApp", "Direction Protol Is Error\n");
            return;
        }
        const int direction = jsonInt(jsonMember(element, "RoadwayDirection"), -1);
        // For 9 the event brings its own text, and the translated list is not consulted.
        if (direction == 9) {
            text += jsonText(jsonMember(element, "CustomRoadwayDirection"));
            return;
        }
        const std::string list = tr("&traffic_title.direction_type");
        // The direction is used directly as the field index, so the translated list must keep its
        // order in every language. If the lookup fails, the list is logged to show what was
        // searched.
        if (!appendField(list, direction, text))
            Infra::logLibName(Infra::logLevelError, "IntelliApp",
                              "parse parsedCStringArray:%s fail\n", list.c_str());
    }
};

class COSDJunctionDir : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        if (!jsonHas(data, "JunctionDirection")) return;
        const std::string direction = jsonText(jsonMember(data, "JunctionDirection"));
        // 255 stands for an unknown direction and relies on the list having no such field: the
        // lookup fails, nothing is shown and the warning is logged.
        const int field = direction == "Obverse" ? 0 : direction == "Reverse" ? 1 : 255;
        if (!appendListField("&traffic_title.junction_dir_type", field, text))
            APP_WARN("appwarn COSDJunctionDir::getOSDString direction(%d)\n", field);
    }
};

// The direction is shown only if an enabled radar with one of the accepted protocols covers the
// event's lane. The configuration decides whether to write, and the extra data decides what.
class CRadarDirection : public COSDBase {
public:
    explicit CRadarDirection(int channel) : COSDBase(channel), m_configMgr(configManager()) {}
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        // The lane numbers are held in 64 bits so that the sum of start and count cannot wrap
        // around to a small number.
        const uint64_t lane = jsonUInt(jsonMember(data, "Lane"));
        const Json::Value radars = currentConfig(m_configMgr, "Radar");
        bool covered = false;
        if (radars.isArray()) {
            for (const Json::Value& radar : radars) {
                const std::string protocol = jsonText(jsonMember(radar, "ProtocolName"));
                const Json::Value& config = jsonMember(radar, "Config");
                const uint64_t first = jsonUInt(jsonMember(config, "StartLane"));
                const uint64_t count = jsonUInt(jsonMember(config, "LaneNumber"));
                // The range excludes its end: StartLane 1 with LaneNumber 2 covers lanes 1 and 2
                // but not 3, and a LaneNumber of 0 covers no lane.
                if (jsonBool(jsonMember(radar, "Enable")) &&
                    (protocol == "Zorvan" || protocol == "Zorvan3D" ||
                     protocol == "SensortechST") &&
                    lane >= first && lane < first + count) {
                    covered = true;
                    // One matching radar is enough, since the text does not depend on which one it
                    // was.
                    break;
                }
            }
        }
        if (!covered) return;
        // This text stays in force for every value of "RadarDirection" that has no case below.
        const char* key = "&traffic_title.ignore";
        switch (jsonUInt(jsonMember(extraData, "RadarDirection"))) {
            case 0:
                key = "&traffic_title.radarHead";
                break;
            case 1:
                key = "&traffic_title.radarTail";
                break;
            case 4:
                key = "&traffic_title.radarBoth";
                break;
            default:
                break;
        }
        std::string value = tr(key);
        cutUtf8(value, 63);
        text += value;
    }

private:
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

// Reads the speed of the "Vehicle" object, whereas COverSpeed and CUnderSpeed read the "Speed"
// member of the event itself.
class CSpeed : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        std::string value =
            format("%d km/h", jsonInt(jsonMember(jsonMember(data, "Vehicle"), "Speed")));
        cutUtf8(value, 31);
        text += value;
    }
};

// The speed limits come from the event only: no part of the system holds speed-limit settings
// for the line, so every limit they would give is 0 and the limit items show "no limit".
unsigned speedLimit(const Json::Value& data, Json::ArrayIndex which) {
    // Element 0 is the lower limit and element 1 the upper one. Both callers treat 0 as no limit,
    // so data without an array produces no percentage.
    const Json::Value& limits = jsonMember(data, "SpeedLimit");
    return limits.isArray() ? jsonUInt(jsonElement(limits, which)) : 0;
}

class COverSpeed : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const unsigned speed = jsonUInt(jsonMember(data, "Speed"));
        const unsigned limit = speedLimit(data, 1);
        // The first test also protects the division. Speed 75 with limit 60 gives 15 * 100 / 60 =
        // 25, shown as "25%". The fraction is cut, so 121 at a limit of 120 shows "0%".
        if (limit > 0 && limit < speed)
            text += format(
                "%u%%", static_cast<unsigned>((static_cast<double>(speed) - limit) * 100 / limit));
    }
};

class CUnderSpeed : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const unsigned speed = jsonUInt(jsonMember(data, "Speed"));
        const unsigned limit = speedLimit(data, 0);
        // A speed of 0 counts as not measured. With the speed above 0 and below the limit, the
        // limit cannot be 0 in the division: speed 45 with limit 60 gives "25%".
        if (speed > 0 && speed < limit)
            text += format(
                "%u%%", static_cast<unsigned>((static_cast<double>(limit) - speed) * 100 / limit));
    }
};

// The upper or lower limit of the line: "no limit" (there are no settings).
class CSpeedLimitBound : public COSDBase {
public:
    // The key is kept as a pointer and not copied, so it must outlive the item. The derived
    // classes pass string literals, which do.
    CSpeedLimitBound(int channel, const char* titleKey) : COSDBase(channel), m_titleKey(titleKey) {}
    // The translations are kept so that getOSDString() need not look them up for each picture.
    // They change only when this method runs again.
    void reloadLanguage() override {
        m_limitTitle = tr(m_titleKey);
        m_noLimitText = tr("&traffic_title.limit_none");
    }
    void getOSDString(std::string& text, const Json::Value&, const Json::Value&) override {
        text += m_noLimitText;
    }

private:
    const char* m_titleKey;
    std::string m_limitTitle;
    std::string m_noLimitText;
};

class CSpeedLimitHigh : public CSpeedLimitBound {
public:
    explicit CSpeedLimitHigh(int channel)
        : CSpeedLimitBound(channel, "&traffic_title.limit_speedTop") {
        // The base constructor stores the key but loads no text. Without this call the item would
        // write an empty string until the language is reloaded.
        reloadLanguage();
    }
};

class CSpeedLimitLow : public CSpeedLimitBound {
public:
    explicit CSpeedLimitLow(int channel)
        : CSpeedLimitBound(channel, "&traffic_title.limit_speedBottom") {
        reloadLanguage();
    }
};

// Both limits of one vehicle size: "no limit" twice.
class CSpeedLimitForSize : public COSDBase {
public:
    using COSDBase::COSDBase;
    // Translates on each call and keeps no text, so it needs no reloadLanguage() of its own.
    void getOSDString(std::string& text, const Json::Value&, const Json::Value&) override {
        text += tr("&traffic_title.limit_none") + " " + tr("&traffic_title.limit_none");
    }
};

// Behaves like CSpeedLimitForBig. The separate type gives each size its own number in
// addTrafficEventItems().
class CSpeedLimitForSmall : public CSpeedLimitForSize {
public:
    using CSpeedLimitForSize::CSpeedLimitForSize;
};

class CSpeedLimitForBig : public CSpeedLimitForSize {
public:
    using CSpeedLimitForSize::CSpeedLimitForSize;
};

// One limit of one vehicle size: shown only with limits by size, which are never set.
class CSpeedLimitOfSize : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string&, const Json::Value&, const Json::Value&) override {}
};

// This type and the next three share the empty getOSDString() of their base and are registered
// under 35 to 38.
class CSpeedLimitLowForSmall : public CSpeedLimitOfSize {
public:
    using CSpeedLimitOfSize::CSpeedLimitOfSize;
};

class CSpeedLimitLowForBig : public CSpeedLimitOfSize {
public:
    using CSpeedLimitOfSize::CSpeedLimitOfSize;
};

class CSpeedLimitHighForSmall : public CSpeedLimitOfSize {
public:
    using CSpeedLimitOfSize::CSpeedLimitOfSize;
};

class CSpeedLimitHighForBig : public CSpeedLimitOfSize {
public:
    using CSpeedLimitOfSize::CSpeedLimitOfSize;
};

// The violation of the event's code in the channel's violation-code table.
class CViolationItem : public COSDBase {
public:
    // The member names the part of the table entry to show: "Code" or "ShowName". It is kept as a
    // pointer, so it must last as long as the item.
    CViolationItem(int channel, const char* member)
        : COSDBase(channel), m_member(member), m_configMgr(configManager()) {}
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        Json::Value selector;
        selector["Channel"] = static_cast<unsigned>(m_channel);
        // A pre-alarm picture is looked up under "PreParking" whatever code its event carries, so
        // the table needs an entry of that name for the channel.
        selector["Code"] =
            isPreAlarmPicture() ? std::string("PreParking") : jsonText(jsonMember(data, "Code"));
        Json::Value result;
        // Without an entry the text is left unchanged.
        if (AppIntelli::getSplitConfig(m_configMgr, "TrafficViolationCode", selector, result))
            text += jsonText(jsonMember(result, m_member));
    }

private:
    const char* m_member;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

class CViolationCode : public CViolationItem {
public:
    explicit CViolationCode(int channel) : CViolationItem(channel, "Code") {}
};

class CViolationType : public CViolationItem {
public:
    explicit CViolationType(int channel) : CViolationItem(channel, "ShowName") {}
};

// Gives the event's source numbers their names, and the table below gives each name its field in
// the translated list. Both must hold the same names, because the index found in the second table
// is used without a test.
const Infra::NameValue kTriggerSourceNames[] = {
    {"Video", 0}, {"Radar", 1}, {"Coil", 2}, {nullptr, 0}};
const Infra::NameValue kTriggerSourceFields[] = {
    {"Video", 3}, {"Radar", 2}, {"Coil", 1}, {nullptr, 0}};

class CSnapTriggerSource : public COSDBase {
public:
    // A virtual call in a constructor runs this class's own version, which is enough to fill the
    // list before the first picture.
    explicit CSnapTriggerSource(int channel) : COSDBase(channel) { reloadLanguage(); }
    void reloadLanguage() override { m_sourceNames = tr("&traffic_title.trigger_source_type"); }
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const Json::Value& source = jsonMember(data, "ViolationSnapSource");
        int n = 0;
        // Only a source the event names is mapped to its field; without one, field 0.
        if (source.isInt()) {
            n = source.asInt();
            APP_DEBUG("appdebug3 the iTriggerSource:%d\n", n);
            // The number leads to a name and the name to a field: 0 is "Video" and field 3, 1 is
            // "Radar" and field 2, 2 is "Coil" and field 1. A number without a row is used as the
            // field index unchanged.
            const int row = Infra::getIndex(kTriggerSourceNames, n);
            if (row >= 0)
                n = kTriggerSourceFields[Infra::getIndex(kTriggerSourceFields,
                                                         kTriggerSourceNames[row].name)]
                        .value;
        }
        appendField(m_sourceNames, n, text);
    }

private:
    std::string m_sourceNames;
};

// Derives 16 hexadecimal digits from the picture's group, capture second, milliseconds, index and
// merge state. Equal values give an equal code, so changing the order or width of any part changes
// the codes of all pictures.
class CCounterfeitCode : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        const CaptureTime capture = getCapTime(data, extraData);
        const unsigned group = jsonUInt(jsonMember(data, "GroupID"));
        const unsigned index = jsonUInt(jsonMember(data, "IndexInGroup"));
        const unsigned single = isNotMergePicture() ? 1 : 0;
        // Group 1234, second 9, 45 ms, index 2 and a picture that is not merged give
        // "00000012340904521", which is 10 + 2 + 3 + 1 + 1 = 17 characters.
        std::string source =
            format("%010u%02u%03u%u%u", group, static_cast<unsigned>(capture.time.second),
                   static_cast<unsigned>(capture.milliSecond), index, single);
        // An index of two digits makes 18 characters, and the cut then drops the last one, the
        // merge digit.
        source.resize(std::min<size_t>(source.size(), 17));
        // An MD5 digest is 16 bytes, so its text needs 32 characters and a terminator.
        char digest[33] = {};
        // The hash object is a member used again for each picture. It has to be reset first, or
        // the code would also depend on the pictures before.
        m_md5.init();
        m_md5.update(source.data(), static_cast<unsigned>(source.size()));
        m_md5.hex(digest);
        // Keeps digits 8 to 23, the middle half of the 32.
        std::string code(digest + 8, 16);
        // The cast to unsigned char is required because toupper() is undefined for negative values
        // other than EOF.
        for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text += code;
    }

private:
    Utils::CMd5 m_md5;
};

}  // namespace

// Take care with the size pairs when editing: 6 is the big and 7 the small vehicle, while in 35 to
// 38 the small one comes first in each pair.
void addTrafficEventItems(int channel, OSDItemMap& items) {
    addOSDItem<CSpeed>(items, 4, channel);
    addOSDItem<CSpeedLimitForBig>(items, 6, channel);
    addOSDItem<CSpeedLimitForSmall>(items, 7, channel);
    addOSDItem<COverSpeed>(items, 8, channel);
    addOSDItem<CViolationCode>(items, 9, channel);
    addOSDItem<CLaneNumber>(items, 10, channel);
    addOSDItem<CRedLightTime>(items, 14, channel);
    addOSDItem<CViolationType>(items, 15, channel);
    addOSDItem<CRadarDirection>(items, 16, channel);
    addOSDItem<CLaneDirection>(items, 20, channel);
    addOSDItem<CSpeedLimitHigh>(items, 23, channel);
    addOSDItem<CSpeedLimitLow>(items, 24, channel);
    addOSDItem<CCounterfeitCode>(items, 27, channel);
    addOSDItem<CSpeedLimitLowForSmall>(items, 35, channel);
    addOSDItem<CSpeedLimitLowForBig>(items, 36, channel);
    addOSDItem<CSpeedLimitHighForSmall>(items, 37, channel);
    addOSDItem<CSpeedLimitHighForBig>(items, 38, channel);
    addOSDItem<CLanesCustom>(items, 41, channel);
    addOSDItem<CSnapTriggerSource>(items, 42, channel);
    addOSDItem<CRedLightPersistTime>(items, 51, channel);
    addOSDItem<CUnderSpeed>(items, 52, channel);
    addOSDItem<COSDJunctionDir>(items, 53, channel);
}

}  // namespace Intelli
}  // namespace Zorvan
