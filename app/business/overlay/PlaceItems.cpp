// The time, place and device items: capture time and weekday, channel title, machine name, GPS
// position, preset place, address, calibration data and the custom label.
#include <string>

#include "app/analyser/FrameworkLog.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDCatalogue.h"
#include "app/business/overlay/OSDText.h"
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

using namespace OSDText;

namespace {

// Writes the capture time in a form set by the layout flag: with milliseconds in the traffic
// layout, behind a translated label in the object-detection layout, and as the bare time in the
// others.
class COSDTime : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        // The calendar time and the milliseconds come from one call. Asking for them separately
        // could join values from two different moments when the system clock is the source.
        const CaptureTime capture = getCapTime(data, extraData);
        // The fixed pattern formats to 19 characters.
        char buffer[64] = {};
        capture.time.format(buffer, "yyyy-MM-dd HH:mm:ss", 0);
        const std::string time = buffer;
        const Json::Value& noMs = jsonMember(extraData, "NoNeedMs");
        // Milliseconds are dropped only for a non-empty object whose "NoNeedMs" is a boolean true.
        // A missing member, or a number or text in its place, keeps them.
        const bool wantMs =
            !(extraData.isObject() && !extraData.empty() && noMs.isBool() && noMs.asBool());
        const uint32_t flag = getChannelFlag();
        // The padding to three digits keeps the fraction right: 7 ms must read ".007", since ".7"
        // would mean 700 ms.
        if (flag == osdLayoutTraffic)
            text += time + (wantMs ? format(".%03d", capture.milliSecond) : std::string());
        else if (flag == osdLayoutObjectDetect)
            text += tr("&com.Time") + ":" + time;
        else
            text += time;
    }
};

// The weekday number of the capture time is the field index into the translated list, so every
// language must list the days in the order in which wday counts them.
class COSDWeek : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        appendListField("&traffic_title.week_time", getCapTime(data, extraData).time.wday, text);
    }
};

class CChannelTitle : public COSDBase {
public:
    // The row of the title table comes from "Index" in the extra data, not from the channel given
    // here.
    explicit CChannelTitle(int channel) : COSDBase(channel), m_configMgr(configManager()) {}
    void getOSDString(std::string& text, const Json::Value&,
                      const Json::Value& extraData) override {
        // This branch comes before the test for "Index", so the label is written for documents
        // without one too. The title itself is left out.
        if (getChannelFlag() == osdLayoutObjectDetect && titleLabelOnly()) {
            text += tr("&com.ChannelTitle") + ":";
            return;
        }
        if (!jsonHas(extraData, "Index")) return;
        const int index = jsonInt(jsonMember(extraData, "Index"), -1);
        const Json::Value titles = currentConfig(m_configMgr, "ChannelTitle");
        // The negative test must stand before the cast below, because Json::ArrayIndex is unsigned
        // and -1 would become a huge index. With 4 titles, 0 to 3 pass, while 4 and -1 leave the
        // text unchanged.
        if (!titles.isArray() || index < 0 || index >= static_cast<int>(titles.size())) return;
        const Json::Value& title = titles[static_cast<Json::ArrayIndex>(index)];
        if (jsonHas(title, "Name")) text += jsonText(jsonMember(title, "Name"));
    }

private:
    // The product's black-setting support of the object-detection scene (spelled so).
    static bool titleLabelOnly() {
        Json::Value setting;
        if (!CAppDefinition::instance()->getValue("SupportBlackSetting", setting)) return false;
        // These keys have to match the product definition letter for letter. A changed letter
        // makes the lookup miss, and the object-detection layout then goes on to the full title.
        const Json::Value& support = jsonMember(
            jsonMember(jsonMember(setting, "SupportScenes"), "ObjectDeteect"), "Support");
        return jsonBool(support);
    }

    // Obtained once in the constructor and held for the life of the item. The title table is read
    // through it on each call that gets as far as needing a title.
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

// The text is the "MachineName" of the "General" configuration. Neither the event data nor the
// extra data has a part in it.
class CDeviceSerialNumber : public COSDBase {
public:
    explicit CDeviceSerialNumber(int channel) : COSDBase(channel), m_configMgr(configManager()) {}
    void getOSDString(std::string& text, const Json::Value&, const Json::Value&) override {
        const Json::Value general = currentConfig(m_configMgr, "General");
        if (!general.isNull()) text += jsonText(jsonMember(general, "MachineName"));
    }

private:
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

// The position is kept but never fed: no part of the system reports one.
class CGPSLocation : public COSDBase {
public:
    explicit CGPSLocation(int channel) : COSDBase(channel), m_latitude(0), m_longitude(0) {
        // Builds the text of a zero position from the translated degree, minute and second signs.
        // The strings behind the c_str() pointers must live until format() returns, which holds
        // because everything is one expression.
        const std::string zero =
            format("0%s0%s0.0000%s", load("traffic_title.degree").c_str(),
                   load("traffic_title.minute").c_str(), load("traffic_title.second").c_str());
        m_latitudeText = zero;
        // With both texts cut to 29, the pair joined by ", " comes to at most 29 + 2 + 29 = 60, so
        // the cut to 99 in getOSDString() does not shorten it.
        cutUtf8(m_latitudeText, 29);
        m_longitudeText = m_latitudeText;
    }
    void getOSDString(std::string& text, const Json::Value&, const Json::Value&) override {
        std::string value;
        // Both values are set to 0 in the constructor, so this test holds and the text loaded
        // under "Unknow" is written.
        if (m_latitude < 0.0001 && m_longitude < 0.0001) {
            value = load("Unknow");
        } else {
            value = m_latitudeText + ", " + m_longitudeText;
            cutUtf8(value, 99);
            APP_DEBUG("appdebug3 gps getOSDString buf[%s]\n", value.c_str());
        }
        text += value;
        APP_DEBUG("appdebug3 getOSDString, osd: %s\n", text.c_str());
    }

private:
    double m_latitude;
    double m_longitude;
    std::string m_latitudeText;
    std::string m_longitudeText;
};

// The object-detection layout gets the place label alone, the traffic layout gets the name of the
// preset if "Index" is given, and any other case adds nothing.
class CAddress : public COSDBase {
public:
    explicit CAddress(int channel) : COSDBase(channel), m_configMgr(configManager()) {}
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        const uint32_t flag = getChannelFlag();
        if (flag == osdLayoutObjectDetect) {
            text += " " + tr("&com.Place") + ":";
        } else if (flag == osdLayoutTraffic && jsonHas(extraData, "Index")) {
            // "PtzID" in the data takes precedence by being present, even when it is unusable.
            // PtzID 5 beside PtzPresetId 7 gives 5, and a PtzID that holds text gives 0 without a
            // look at PtzPresetId. With neither member, 0 is still passed to presetName().
            int64_t preset = 0;
            const Json::Value& fromData = jsonMember(data, "PtzID");
            const Json::Value& fromExtra = jsonMember(extraData, "PtzPresetId");
            if (jsonHas(data, "PtzID"))
                preset = fromData.isIntegral() ? jsonInt64(fromData) : 0;
            else if (fromExtra.isIntegral())
                preset = jsonInt64(fromExtra);
            text += presetName(m_configMgr, jsonInt(jsonMember(extraData, "Index"), -1), preset);
        }
    }

private:
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

// Holds number 76 in the item map and leaves the text as it is.
class CKmPileNumber : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string&, const Json::Value&, const Json::Value&) override {}
};

// Copies the address from the extra data. Unlike CAddress, it asks neither the layout flag nor the
// configuration.
class CSearchAddress : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value&,
                      const Json::Value& extraData) override {
        text += jsonText(jsonMember(extraData, "Address"));
    }
};

// Returns a reference that can point into extraData, so the result must not be used after that
// document changes or ends.
const Json::Value& calibrationOf(const Json::Value& extraData) {
    return jsonMember(extraData, "Calibration");
}

class CValidUntilTime : public COSDBase {
public:
    // The unit words are fields 0, 1 and 2 of one translated list and are read once, here. date()
    // then only joins them.
    explicit CValidUntilTime(int channel) : COSDBase(channel) {
        const std::string units = tr("&traffic_title.timeUint");
        // A unit the list lacks, and every later one, stays empty.
        if (appendField(units, 0, m_yearUnit) && appendField(units, 1, m_monthUnit))
            appendField(units, 2, m_dayUnit);
    }
    void getOSDString(std::string& text, const Json::Value&,
                      const Json::Value& extraData) override {
        const Json::Value& period = jsonMember(calibrationOf(extraData), "PeriodOfValidity");
        if (!period.isArray()) return;
        const std::string from = jsonText(jsonElement(period, 0));
        const std::string to = jsonText(jsonElement(period, 1));
        // date() cuts at fixed positions, and substr() throws when its start lies past the end of
        // the text. Each text must be longer than 10 characters, so a bare date of exactly 10 is
        // refused as well.
        if (from.size() <= 10 || to.size() <= 10) return;
        text += date(from) + "--" + date(to);
    }

private:
    // Takes characters 0 to 3, 5 to 6 and 8 to 9, and skips positions 4 and 7 whatever stands
    // there. From "YYYY-MM-DD hh:mm:ss" it makes YYYY, MM and DD, each followed by its unit.
    std::string date(const std::string& text) const {
        return text.substr(0, 4) + m_yearUnit + text.substr(5, 2) + m_monthUnit +
               text.substr(8, 2) + m_dayUnit;
    }

    std::string m_yearUnit;
    std::string m_monthUnit;
    std::string m_dayUnit;
};

class CCertificate : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value&,
                      const Json::Value& extraData) override {
        text += jsonText(jsonMember(calibrationOf(extraData), "Certificate"));
    }
};

class CCheckupUnit : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value&,
                      const Json::Value& extraData) override {
        text += jsonText(jsonMember(calibrationOf(extraData), "Unit"));
    }
};

// Outside the object-detection layout nothing is written. Within it the colon appears in both
// cases, and "NotNeedCustomOsd" removes just the label before it.
class CGeneralCustom : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value&,
                      const Json::Value& extraData) override {
        if (getChannelFlag() != osdLayoutObjectDetect) return;
        if (!jsonBool(jsonMember(extraData, "NotNeedCustomOsd"))) text += tr("&com.CustomOsd");
        text += ":";
    }
};

}  // namespace

// The numbers are the keys of the item map. They do not overlap those of addSceneItems() and
// addTrafficEventItems(), so all three can fill one map, and a new item needs a number that none
// of them uses.
void addPlaceItems(int channel, OSDItemMap& items) {
    addOSDItem<COSDTime>(items, 0, channel);
    addOSDItem<CAddress>(items, 1, channel);
    addOSDItem<CDeviceSerialNumber>(items, 17, channel);
    addOSDItem<CValidUntilTime>(items, 18, channel);
    addOSDItem<COSDWeek>(items, 22, channel);
    addOSDItem<CCertificate>(items, 28, channel);
    addOSDItem<CCheckupUnit>(items, 29, channel);
    addOSDItem<CSearchAddress>(items, 30, channel);
    addOSDItem<CGeneralCustom>(items, 40, channel);
    addOSDItem<CGPSLocation>(items, 60, channel);
    addOSDItem<CKmPileNumber>(items, 76, channel);
    addOSDItem<CChannelTitle>(items, 176, channel);
}

}  // namespace Intelli
}  // namespace Zorvan
